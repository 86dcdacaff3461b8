/*
 * Shows a login button above an explanation text, and opens a re-login dialog as a child when the
 * button is clicked. The button stays disabled while the dialog is open and is enabled again when
 * the dialog reports that the player gave up. UiReauthSetDialogProc chooses the dialog procedure
 * for later clicks, and null restores the error screen's one. Each size change lays both children
 * out again.
 */
#include "UiCtlSmall.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "FrRect.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiShellCodes.h"
#include "UiCtlInstance.h"
#include "UiError.h"

namespace {

constexpr uint32_t kButtonText = 485;
constexpr uint32_t kExplanationText = 484;

// The error screen's re-login dialog; the button comes back when the
// player gave the login up.
FrProc s_dialogProc = UiErrorReloginDialogProc;

class Reauth : public UiClassWindow {
public:
    HFrame button = 0;
    HFrame text = 0;

    void OnCreate(const uintptr_t*) override {
        button = FrCreate(frame, 0x324000, kUiReauthChildButton, UiCtlButtonProc,
                          uintptr_t(TextEncodeString(kButtonText)), L"BtnLogin");
        text = FrCreate(frame, 0x24000, kUiReauthChildText, CtlTextProc, uintptr_t(TextEncodeString(kExplanationText)),
                        L"TxtLogin");
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->frame == button && n->code == kCtlBtnNotifyClicked.code) {
            FrEnable(button, 0);
            // The dialog's handle is not kept; its notifications are matched by child id in the
            // branch below.
            FrCreate(frame, 0x80, kUiReauthChildDialog, s_dialogProc, 0, L"DlgRelogin");
        } else if (FrGetChildId(n->frame) == kUiReauthChildDialog && n->code == kUiReloginNotifyGaveUp.code) {
            FrEnable(button, 1);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        FrSetRect(text, {0.125f * w, 0.45f * h}, {0.75f * w, 0.5f * h});
        Vec2 size = {0, 0};
        FrMeasure(&size, button, {0, 0});
        // Centred horizontally: with w = 800 and a measured width of 120 the button starts at x =
        // 340.
        FrSetRect(button, {(w - size.x) / 2, 0.25f * h}, size);
    }
};

}  // namespace

void UiReauthSetDialogProc(FrProc proc) { s_dialogProc = proc ? proc : UiErrorReloginDialogProc; }

uintptr_t UiReauthProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return UiCtlInstance<Reauth>(m, w, l); }
