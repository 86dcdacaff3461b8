#include "FrCodes.h"
#include "UiOptions.h"
#include "UiCtlDialog.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrKey.h"
#include "FrTimer.h"
#include "Param.h"
#include "TextApi.h"

// The wait dialog stays hidden for the first three seconds of a request, so
// that a quick answer never flashes a box on the screen.

namespace {
constexpr const char* kSource = "UiNetWait";
constexpr uint32_t kStyleBits = 0x101001;  // hidden, one button, stays open
constexpr uint32_t kTextButton = 24;
constexpr uint32_t kTextMessage = 342;
constexpr uint32_t kSwitchNoWait = 7;  // switch flag: show the dialog at once
constexpr float kDelaySeconds = 3.0f;
}  // namespace

uintptr_t UiNetWaitProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->style |= kStyleBits;
        *record->base = UiCtlMsgBoxProc;
        return 0;
    }
    case kFrCodeCreate.code:
        FrSend(m->frame, kDlgMsgSetCaption2, TextEncodeString(kTextButton));
        FrSend(m->frame, kDlgMsgSetText, TextEncodeString(kTextMessage));
        FrAddHandler(m->frame, UiCtlDialogProc, 0);
        FrTimerSet(m->frame, 0, ParamGetFlag(kSwitchNoWait) ? 0.0f : kDelaySeconds);
        break;
    case kFrCodeTimer.code:
        if (FrWParam(kFrCodeTimer, w)->id != 0)
            AssertFail("", kSource, 48);
        FrShow(m->frame, 1);
        FrSetFocus(m->frame);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
