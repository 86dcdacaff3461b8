/*
 * Runs the pre-game screen as a CPregame frame object that owns the login, character select and
 * create-preview children, plus one connection indicator. It opens on the login frame when created
 * with an email and on character select otherwise. It moves between these screens as the children
 * notify it, and passes other notifications up to its own parent under new codes. UiPregameProc
 * answers the product's codes (state queries, auto login, character data, camera mode, refreshes)
 * on the live object and routes library messages to the class. Only one instance is live at a
 * time, and s_live points to it so that its camera can be looked up.
 */
#include "UiPregame.h"
#include "MdlTex.h"
#include "ActFrLogin.h"
#include "UiChSelect.h"
#include "UiCardPage.h"
#include "UiConnIndicator.h"
#include "UiCtlInstance.h"
#include "UiRootLocal.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "Log.h"

namespace {

enum : uint32_t {
    kEvtRatingStart = 0x10000142,
    kEvtLoginShown = 0x10000143,
};

// Mutable through UiPregameGetServices; each FrCreate reads the entry that is current at that
// moment.
UiPregameServices s_services = {ActFrLoginProc, CharSelectProc, UiCardPageProc, UiConnIndicatorProc};

class CPregame;
CPregame* s_live = nullptr;  // one pre-game frame at a time
constexpr float kLoginFadeSeconds = 0.25f;

// A child that exists but is being destroyed counts as absent, so a fading or dying screen is
// never reused or queried.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CPregame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // Creating a second pre-game frame while one is live fails the assertion.
        ASSERT(!s_live);
        s_live = this;
        // The scene's own lighting: models lit under it take half the
        // light (the previews and dolls read the mode).
        ModelSetLightingMode(1);
        UiPregameCameraInit(&camera);
        // The first word of the create argument is the email; a null email skips the login screen.
        const wchar_t* email = reinterpret_cast<const wchar_t*>(create[0]);
        if (email) {
            FrCreate(frame, 0x80, kUiPregameChildLogin, s_services.loginFrame, uintptr_t(email), nullptr);
            LogPrintfA(0, "UiPregame: the login screen");
        } else
            ShowSelect();
        // The indicator is created in either case, after the first screen.
        FrCreate(frame, 0, kUiPregameChildIndicator, s_services.connIndicator, 0, L"DnStat");
    }
    void OnDestroy() override {
        s_live = nullptr;
        ModelSetLightingMode(0);
    }
    void OnEnableChanged(uintptr_t enabled) override {
        // Walks every id from login to indicator and skips any id that has no live child.
        for (int32_t id = kUiPregameChildLogin; id <= kUiPregameChildIndicator; ++id)
            if (HFrame child = Live(frame, id))
                FrEnable(child, int(enabled));
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Codes from the login and create children are renumbered and passed up; codes from select
        // either switch screens or are passed up.
        switch (n->childId) {
            case kUiPregameChildLogin:
                if (n->code == 6)
                    FrNotifyParent(frame, 11, n->wparam, 0);
                else if (n->code == 7)
                    FrNotifyParent(frame, 6, n->wparam, 0);
                else if (n->code == 8)
                    FrNotifyParent(frame, 9, 0, 0);
                return;
            case kUiPregameChildSelect:
                switch (n->code) {
                    case 6: FrNotifyParent(frame, 7, 0, 0); return;
                    case 8: ShowCreateView(); return;
                    case 11: ShowLogin(0); return;
                    case 12: FrNotifyParent(frame, 10, n->wparam, 0); return;
                    case 14: FrNotifyParent(frame, 12, n->wparam, 0); return;
                    case 16: FrNotifyParent(frame, 13, n->wparam, 0); return;
                    default: return;  // the character slots come with the scene's models
                }
            case kUiPregameChildCreate:
                if (n->code == 6)
                    BackToSelect();
                else if (n->code == 7)
                    FrNotifyParent(frame, 14, n->wparam, 0);
                return;
            default:
                return;
        }
    }
    // Create is checked before select because the select frame stays alive, hidden, under the
    // create view; 5 means no screen child is live.
    uint32_t State() const {
        if (Live(frame, kUiPregameChildCreate))
            return 3;
        if (Live(frame, kUiPregameChildSelect))
            return 2;
        if (Live(frame, kUiPregameChildLogin))
            return 1;
        return 5;
    }
    void ShowSelect() {
        FrBroadcast(kEvtRatingStart, 0, 0);
        FrCreate(frame, 0x80, kUiPregameChildSelect, s_services.charSelect, 0, nullptr);
        UiPregameSetMode(&camera, 3);
        LogPrintfA(0, "UiPregame: the character select screen");
    }
    // The old select and login frames go first, so only one child holds each id when the new login
    // is created.
    void ShowLogin(uint32_t style) {
        if (HFrame select = Live(frame, kUiPregameChildSelect))
            FrDestroy(select);
        if (HFrame old = Live(frame, kUiPregameChildLogin))
            FrDestroy(old);
        FrCreate(frame, style | 0x80, kUiPregameChildLogin, s_services.loginFrame, 0, nullptr);
        UiPregameSetMode(&camera, 0);
        FrBroadcast(kEvtLoginShown, 0, 0);
        LogPrintfA(0, "UiPregame: the login screen");
    }
    void ShowCreateView() {
        // Select is hidden and disabled rather than destroyed, so that BackToSelect can show it
        // again.
        if (HFrame select = Live(frame, kUiPregameChildSelect)) {
            FrShow(select, 0);
            FrEnable(select, 0);
        }
        FrCreate(frame, 0x80, kUiPregameChildCreate, s_services.createPreview, 0, nullptr);
        UiPregameSetMode(&camera, 0);
    }
    void BackToSelect() {
        if (HFrame preview = Live(frame, kUiPregameChildCreate))
            FrDestroy(preview);
        // Without a live select frame, the camera mode stays as it is.
        if (HFrame select = Live(frame, kUiPregameChildSelect)) {
            FrShow(select, 1);
            FrEnable(select, 1);
            UiPregameSetMode(&camera, 3);
        }
    }
    void OnCharacterData() {
        // Any current select list is destroyed, so each call rebuilds it through ShowSelect.
        if (HFrame select = Live(frame, kUiPregameChildSelect))
            FrDestroy(select);
        // The login frame gives way to the select list: disabled at once,
        // then faded out and gone, so that it neither shows through the
        // list nor takes its clicks.
        if (HFrame login = Live(frame, kUiPregameChildLogin)) {
            FrEnable(login, 0);
            FrFade(login, 1.0f, 0.0f, kLoginFadeSeconds, kFrFadeDestroy);
        }
        ShowSelect();
    }
    void AutoLogin(uintptr_t record) {
        HFrame login = Live(frame, kUiPregameChildLogin);
        ASSERT(login);
        HFrame form = FrGetChild(login, kUiPregameLoginChildForm);
        // A missing form is logged and ignored, whereas a missing login frame fails the assertion.
        if (!form) {
            LogPrintfA(2, "UiPregameProc(): the login frame has no login form");
            return;
        }
        // The login form takes the password alone: the account is what its
        // page shows (the "email" switch filled it).
        const UiLoginRecord* given = reinterpret_cast<const UiLoginRecord*>(record);
        // A null record sends a null password.
        FrSendMessage(form, kUiLoginFrameLogin, uintptr_t(given ? given->password : nullptr), 0);
    }
    UiPregameCamera camera{};
};

}  // namespace

UiPregameServices* UiPregameGetServices() { return &s_services; }

const UiPregameCamera* UiPregameGetCamera(HFrame pregame) {
    // Returns null for any frame other than the live one, including after that frame is destroyed.
    return s_live && s_live->frame == pregame ? &s_live->camera : nullptr;
}

uintptr_t UiPregameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodePreCreate:
            *reinterpret_cast<FrCreateRecord*>(w)->style |= 0x40;
            return 0;
        case kUiPregameGetState:
        case kUiCodeScreenState:  // the screen manager's name for the same question
            return UiCtlInstanceGetObject<CPregame>(m)->State();
        case kUiPregameAutoLogin:
            UiCtlInstanceGetObject<CPregame>(m)->AutoLogin(w);
            return 0;
        case kUiPregameCharacterData:
            UiCtlInstanceGetObject<CPregame>(m)->OnCharacterData();
            return 0;
        case kUiPregameSetModeCode:
            UiPregameSetMode(&UiCtlInstanceGetObject<CPregame>(m)->camera, uint32_t(w));
            return 0;
        case kUiPregameSelectRefresh:
            if (HFrame select = Live(m->frame, kUiPregameChildSelect))
                FrSendMessage(select, kUiSelectRefresh, 0, 0);
            return 0;
        case kUiPregameCreateEnded:
            UiCtlInstanceGetObject<CPregame>(m)->BackToSelect();
            return 0;
        default:
            // Codes from kFrFirstControlCode up are answered with 0 without reaching the object.
            if (m->code >= kFrFirstControlCode)
                return 0;
            return UiCtlInstance<CPregame>(m, w, l);
    }
}
