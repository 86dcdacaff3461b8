/*
 * CAuthDialog hosts a login form filled in with the current account and character and submits it
 * with portalLoginStart. From Submit until the posted login event arrives, a wait dialog shows,
 * the dialog is disabled and it listens for posted broadcasts. The reply's result then notifies
 * done, re-enables the dialog or opens one of three error children, whose OK re-enables it and
 * refocuses the form. CCodeEntryDialog sends a typed code with the remember choice and closes on
 * cancel or on any login event. Both procedures use CtlDefDialogProc as the base and return 0 for
 * control codes.
 */
#include "ActDlgLogin.h"
#include "ActLocal.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiShellCodes.h"
#include "UiCtlInstance.h"
#include "Url.h"
#include <cstring>

// The re-authentication dialog and the code-entry dialog of the portal's
// second step.

namespace {

const ActLoginServices& S() { return *ActGetServices(); }

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

void Wipe(void* p, size_t size) {
    volatile auto* b = static_cast<volatile uint8_t*>(p);
    while (size--)
        *b++ = 0;
}

// Results that OnPostedEvent treats apart from the general error; 3039 is shown to the player as
// 247.
constexpr uint32_t kResultCancelled = 1;
constexpr uint32_t kResultSessionGone = 8;
constexpr uint32_t kResultNoAccount = 11;
constexpr uint32_t kResultShownAs247 = 3039;

class CAuthDialog : public UiClassWindow {
public:
    // The LoginDefaults given to the form points into these members, which are filled from the
    // services during creation.
    wchar_t account[64] = {};
    wchar_t character[20] = {};

    void OnCreate(const uintptr_t*) override {
        HFrame title = FrCreate(frame, 0, kActDlgAuthChildTitle, CtlTextProc, uintptr_t(TextEncodeString(343)),
                                L"TxtTitle");
        FrSetFont(title, 1);
        S().getAccountName(account, 64);
        S().currentCharacter(character, 20);
        LoginDefaults defaults = {account, character};
        FrCreate(frame, character[0] ? 0x7000 : 0x5000, kActDlgAuthChildLogin, ActCtlLoginHostProc,
                 uintptr_t(&defaults), L"CtlLogin");
        FrCreate(frame, 0x224002, kActDlgAuthChildOk, UiCtlButtonProc, uintptr_t(TextEncodeString(344)),
                 L"BtnLogin");
        FrCreate(frame, 0x222000, kActDlgAuthChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(345)),
                 L"BtnCancel");
        FrSetLayoutName(frame, L"ActDlgAuth");
    }
    HFrame Host() const { return Live(frame, kActDlgAuthChildLogin); }
    // The record is wiped after the call because it held the password. Registering before the
    // start ensures the reply is seen, and disabling blocks a second submit until it comes.
    void Submit() {
        LoginRecord record;
        memset(&record, 0, sizeof record);
        if (HFrame host = Host())
            FrSend(host, kActLoginFillRecord, &record);
        if (HFrame old = Live(frame, kActDlgAuthChildWait))
            FrDestroy(old);
        FrCreate(frame, 0, kActDlgAuthChildWait, S().waitDialog, 0, nullptr);
        FrRegisterBroadcast(frame, kFrCodePosted);
        FrEnable(frame, 0);
        S().portalLoginStart(record.account, record.password, nullptr, record.security);
        Wipe(&record, sizeof record);
    }
    // The caller picks the focus request that the hosted form receives.
    void Reenable(FrCode<> focusCode) {
        FrEnable(frame, 1);
        if (HFrame host = Host())
            FrSend(host, focusCode);
    }
    // Any earlier dialog in the same slot is removed before showEventError creates one there.
    void Error(int32_t child, const LoginReply& reply) {
        if (HFrame old = Live(frame, child))
            FrDestroy(old);
        S().showEventError(frame, child, kGcEvtLogin, &reply);
    }
    void OnPostedEvent(const FrPostedRecord* posted) override {
        if (posted->code != kGcEvtLogin)
            return;
        LoginReply reply;
        // An unreadable event returns early and leaves the wait dialog and the registration in
        // place.
        if (!GcLoginEventRead("ActDlgAuthProc()", posted->code, static_cast<const uint8_t*>(posted->data),
                              posted->size, &reply))
            return;
        if (HFrame wait = Live(frame, kActDlgAuthChildWait))
            FrDestroy(wait);
        FrUnregisterBroadcast(frame, kFrCodePosted);
        switch (reply.result) {
            case 0:
                S().resetChapterMasks();
                FrNotify(frame, kActDlgAuthNotifyDone);
                return;
            // Cancelled only re-enables, with no error and no focus change.
            case kResultCancelled: FrEnable(frame, 1); return;
            // Error 5's OK later refocuses the form as a whole; errors 6 and 7 refocus the account
            // only.
            case kResultNoAccount: Error(kActDlgAuthChildError5, reply); return;
            case kResultShownAs247: {
                LoginReply shown = reply;
                shown.result = 247;
                Error(kActDlgAuthChildError6, shown);
                return;
            }
            // The session is reset and then the general error is shown.
            case kResultSessionGone:
                S().sessionReset();
                [[fallthrough]];
            default: Error(kActDlgAuthChildError7, reply); return;
        }
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kActDlgAuthChildLogin:
                if (n->code == kActLoginNotifyComplete.code)
                    if (HFrame ok = Live(frame, kActDlgAuthChildOk))
                        FrEnable(ok, FrWParam(kActLoginNotifyComplete, n) ? 1 : 0);
                return;
            case kActDlgAuthChildOk:
                if (n->code == kCtlBtnNotifyClicked.code)
                    Submit();
                return;
            case kActDlgAuthChildCancel:
                if (n->code == kCtlBtnNotifyClicked.code)
                    FrNotify(frame, kActDlgAuthNotifyCancel);
                return;
            case kActDlgAuthChildWait:
                if (n->code == kDlgMsgNotifyButton2.code) {
                    // Only the requests are cancelled here; the wait dialog is disabled and stays
                    // until the login event removes it.
                    S().cancelRequests(1);
                    FrEnable(n->frame, 0);
                }
                return;
            case kActDlgAuthChildError5:
            case kActDlgAuthChildError6:
            case kActDlgAuthChildError7:
                if (n->code == kUiErrNotifyOk.code) {
                    if (HFrame error = Live(frame, n->childId))
                        FrDestroy(error);
                    Reenable(n->childId == kActDlgAuthChildError5 ? kActLoginFocus : kActLoginFocusAccount);
                }
                return;
            default:
                return;
        }
    }
};

// create[0] picks the intro text: 4 gives one text, any other value another.
class CCodeEntryDialog : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const uint32_t word = uint32_t(create[0]);
        FrCreate(frame, 0, kActCodeChildIntro, CtlTextMlProc,
                 uintptr_t(TextEncodeString(word == 4 ? 99707 : 88922)), nullptr);
        char address[256];
        // The address is built into 256 bytes, then widened character by character to at most 255
        // plus terminator.
        UrlBuild(10, sizeof address, address);
        wchar_t wide[256];
        uint32_t n = 0;
        // The address is ASCII; anything else is shown as a question mark.
        for (; address[n] && n + 1 < 256; ++n)
            wide[n] = uint8_t(address[n]) < 128 ? wchar_t(address[n]) : L'?';
        wide[n] = 0;
        FrCreate(frame, 0, kActCodeChildLink, CtlTextMlProc, uintptr_t(TextEncodeStringArgs(100278, 7, wide, 0)),
                 nullptr);
        FrCreate(frame, 0, kActCodeChildPrompt, CtlTextProc, uintptr_t(TextEncodeString(100276)), nullptr);
        HFrame edit = FrCreate(frame, 0, kActCodeChildEdit, UiCtlEditProc, 0, nullptr);
        FrSend(edit, kCtlEditSetMaximum, 8);
        HFrame remember = FrCreate(frame, 0x8000, kActCodeChildRemember, UiCtlButtonProc,
                                   uintptr_t(TextEncodeString(100277)), nullptr);
        FrSend(remember, kCtlBtnSetChecked, 1);
        FrCreate(frame, 0x24100, kActCodeChildSubmit, UiCtlButtonProc, uintptr_t(TextEncodeString(173)), nullptr);
        FrCreate(frame, 0x22100, kActCodeChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(24)), nullptr);
        FrRegisterBroadcast(frame, kFrCodePosted);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kActCodeChildLink:
                if (n->code == kCtlTextMlNotifyLink.code && FrWParam(kCtlTextMlNotifyLink, n) == 1)
                    S().openUrl(10);
                return;
            case kActCodeChildSubmit:
                if (n->code == kCtlBtnNotifyClicked.code) {
                    // Submit stays disabled afterwards; the dialog waits for the login event to
                    // close it.
                    FrEnable(n->frame, 0);
                    wchar_t code[8];
                    CtlEditGetText(FrGetChild(frame, kActCodeChildEdit), code, 8);
                    uint32_t checked = 0;
                    FrSend(FrGetChild(frame, kActCodeChildRemember), kCtlBtnGetChecked, {}, &checked);
                    S().submitCode(code, checked);
                    Wipe(code, sizeof code);
                    // Sent: the typed code leaves the field too.
                    CtlEditSetText(FrGetChild(frame, kActCodeChildEdit), L"");
                }
                return;
            case kActCodeChildCancel:
                if (n->code == kCtlBtnNotifyClicked.code) {
                    FrEnable(n->frame, 0);
                    FrNotify(frame, kActCodeEntryNotifyDone);
                }
                return;
            default:
                return;
        }
    }
    // Whatever the login's result, the login dialog handles it; this
    // dialog only steps aside.
    void OnPostedEvent(const FrPostedRecord* posted) override {
        if (posted->code == kGcEvtLogin)
            FrNotify(frame, kActCodeEntryNotifyDone);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override { Arrange(r->clientWidth, r->clientHeight); }
    // A fixed 400 by 200 size, matching the centring in ActFrLoginCodeEntryProc.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {400, 200}; }

    // Top down: the intro, the prompt, the edit (at most 100 wide) and the
    // check box, a line between blocks and half a line before the check
    // box; then the two buttons side by side; the link text takes the rest.
    void Arrange(float width, float height) {
        // Rectangles are placed downward from the top, each at top minus its height, and a child
        // that measures no height gets one line. Example: width 300 gives button width 100, cancel
        // at x 100 and submit at x 200. Width 150 gives button width 75, with cancel at 0 and
        // submit at 75.
        const float line = FrGetFontHeight(frame);
        float top = height;
        auto Block = [&](int32_t id, float maxWidth, float gapAfter) {
            HFrame child = FrGetChild(frame, id);
            if (!child)
                return;
            Vec2 size = {0, 0};
            FrMeasure(&size, child, {maxWidth, top});
            const float h = size.y > 0 ? size.y : line;
            FrSetRect(child, {0, top - h}, {maxWidth, h});
            top -= h + gapAfter;
        };
        Block(kActCodeChildIntro, width, line);
        Block(kActCodeChildPrompt, width, line);
        Block(kActCodeChildEdit, width < 100 ? width : 100, line / 2);
        Block(kActCodeChildRemember, width, line);
        const float buttonWidth = width / 2 < 100 ? width / 2 : 100;
        float buttonHeight = line;
        if (HFrame submit = FrGetChild(frame, kActCodeChildSubmit)) {
            Vec2 size = {0, 0};
            FrMeasure(&size, submit, {buttonWidth, top});
            buttonHeight = size.y > 0 ? size.y : line;
        }
        if (HFrame cancel = FrGetChild(frame, kActCodeChildCancel))
            FrSetRect(cancel, {width - 2 * buttonWidth, top - buttonHeight}, {buttonWidth, buttonHeight});
        if (HFrame submit = FrGetChild(frame, kActCodeChildSubmit))
            FrSetRect(submit, {width - buttonWidth, top - buttonHeight}, {buttonWidth, buttonHeight});
        top -= buttonHeight;
        if (HFrame link = FrGetChild(frame, kActCodeChildLink))
            FrSetRect(link, {0, 0}, {width, top > 0 ? top : 0});
    }
};

}  // namespace

uintptr_t ActDlgAuthProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        FrCreateRecord* r = FrWParam(kFrCodePreCreate, w);
        *r->base = CtlDefDialogProc;
        *r->style |= 0x30;
        return 0;
    }
    // Control codes are not answered by either dialog; they return 0.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAuthDialog>(m, w, l);
}

uintptr_t ActFrLoginCodeEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    uintptr_t result = UiCtlInstance<CCodeEntryDialog>(m, w, l);
    // Centred on its parent once it knows its size.
    if (m->code == kFrCodeCreate.code) {
        Vec2 parent = {0, 0};
        FrGetPlacementInfo(m->frame, nullptr, nullptr, &parent, nullptr);
        FrSetRect(m->frame, {(parent.x - 400) / 2, (parent.y - 200) / 2}, {400, 200});
    }
    return result;
}
