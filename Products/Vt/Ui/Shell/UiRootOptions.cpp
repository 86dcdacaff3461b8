#include "FrCodes.h"
#include "DlgMsg.h"
#include "UiCtlDialog.h"
#include "UiOptions.h"
#include "UiOptionsCodes.h"
#include "UiApi.h"
#include "UiRootLocal.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrKey.h"
#include "Log.h"
#include "TextApi.h"

// The options window and the leave-game dialog: children 0 and 1 of the
// root, owned by this handler on the root's chain so that the keys that
// open them work on every screen.

enum : uint32_t {
    kActionLeave = 135,
    kActionOptions = 141,
    kActionOptionsInGame = 193,
    kTextLeaveQuestion = 1145,
    kTextOptionsTitle = 1345,
};

static const UiShellServices* S() { return UiShellGetServices(); }

static void Destroy(HFrame root, int32_t childId) {
    if (HFrame child = FrGetChild(root, childId))
        FrDestroy(child);
}

static void ShowLeave(HFrame root) {
    uint32_t state = UiGetScreenState();
    if (state == kUiStateAccount || state == kUiStateLogin || state == kUiStateLoading ||
        state == kUiStateGameLeaving)
        return;
    Destroy(root, kUiRootChildLeave);
    bool inGame = state == kUiStateGame;
    HFrame dialog = FrCreate(root, inGame ? 0x355000 : 0x354000, kUiRootChildLeave, S()->procs.dialog,
                             0, L"LeaveGame");
    // The message box itself draws only its text and buttons: the product
    // dialog's handler gives it the panel they stand on.
    FrAddHandler(dialog, UiCtlDialogProc, 0);
    FrSend(dialog, kDlgMsgSetText, TextEncodeString(kTextLeaveQuestion));
    FrSend(dialog, kDlgMsgSetCaption6, TextEncodeString(25));
    if (inGame) {
        FrSend(dialog, kDlgMsgSetCaption4, TextEncodeString(58772));
        FrSend(dialog, kDlgMsgSetCaption2, TextEncodeString(26));
    } else {
        FrSend(dialog, kDlgMsgSetCaption4, TextEncodeString(26));
    }
}

static void OnLeaveAnswer(HFrame root, const FrNotifyRecord* n) {
    uint32_t state = UiGetScreenState();
    if (state == kUiStateLogin || state == kUiStateLoading || state == kUiStateGameLeaving)
        return;
    const bool quit = n->code == kDlgMsgNotifyButton6.code;
    if (quit || (n->code == kDlgMsgNotifyButton4.code && state == kUiStateGame)) {
        FrDestroy(n->frame);
        if (!quit)
            S()->msCliMarkChaptersStale();
        const UiWorldReadyEvent request = {1, !quit};
        FrBroadcastVia(S()->frBroadcast, kUiEvtWorldReady, &request);
        Destroy(root, kUiRootChildOptions);
        // The answer that leaves the game and goes to no screen of it is
        // the player's quit: the world has been left (the game server told
        // goodbye), so the client ends, as its close box ends it.
        if (quit)
            S()->evtRequestQuit();
        return;
    }
    if (n->code == kDlgMsgNotifyButton2.code || n->code == kDlgMsgNotifyButton4.code)
        FrDestroy(n->frame);
}

static void ToggleOptions(HFrame root, uint32_t action) {
    uint32_t state = UiGetScreenState();
    if (state == kUiStateLoading || state == kUiStateNone)
        return;
    if (action == kActionOptionsInGame && state != kUiStateGame)
        return;
    if (HFrame open = FrGetChild(root, kUiRootChildOptions)) {
        FrDestroy(open);
        return;
    }
    uint32_t style = 0x1020;
    if (state == kUiStateGame)
        style = action == kActionOptionsInGame ? 0x2020 : 0x20;
    HFrame options = FrCreate(root, style, kUiRootChildOptions, S()->procs.options, 0, L"Options");
    const uint16_t* title = TextEncodeString(kTextOptionsTitle);
    FrSend(options, kUiOptionsSetCaption, title);
    uint32_t position = 0, key = 0;
    if (FrFindKeyAction(kActionOptions, &position, &key))
        FrSend(options, kUiOptionsActionKey, key);
    if (!FrSetLayoutName(root, L"UiOptions")) {
        // Without its form the window has no place and no size of its own:
        // it would shrink to its frame in the corner while its tabs spill
        // over the screen and take every click meant for what lies below.
        LogPrintfA(2, "UiOptionsHandlerProc(): no layout 'UiOptions' places the options window; not opened");
        FrDestroy(options);
    }
}

uintptr_t UiOptionsHandlerProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame root = message->frame;
    const UiShellServices* s = S();
    switch (message->code) {
        case kFrCodeCreate.code:
            for (uint32_t action : {kActionOptionsInGame, kActionOptions, kActionLeave})
                s->frKeyRegister(root, action, 4);
            FrRegisterBroadcast(root, kMsCliEventConnectStart.code);
            FrRegisterBroadcast(root, kUiEvtLeaveGame.code);
            FrRegisterBroadcast(root, kUiEvtOptions.code);
            return 0;
        case kFrCodeDestroy.code:
            for (uint32_t action : {kActionOptionsInGame, kActionOptions, kActionLeave})
                s->frKeyUnregister(root, action, 4);
            return 0;
        case kFrCodeKeyDown.code: {
            uint32_t action = FrWParam(kFrCodeKeyDown, wparam)->code;
            if (action == kActionLeave) {
                ShowLeave(root);
                return 1;
            }
            if (action == kActionOptions || action == kActionOptionsInGame) {
                ToggleOptions(root, action);
                return 1;
            }
            break;
        }
        case kFrCodeChildNotify.code: {
            auto* n = FrWParam(kFrCodeChildNotify, wparam);
            if (n->childId == kUiRootChildLeave) {
                OnLeaveAnswer(root, n);
                return 0;
            }
            break;
        }
        case kUiEvtLeaveGame.code:
            ShowLeave(root);
            return 0;
        case kUiEvtOptions.code:
            ToggleOptions(root, kActionOptions);
            return 0;
        case kMsCliEventConnectStart.code:
            Destroy(root, kUiRootChildOptions);
            Destroy(root, kUiRootChildLeave);
            break;  // the screen manager hears it too, but the root's own procedure does not
        default:
            break;
    }
    return FrDefProc(message, wparam, lparam);
}
