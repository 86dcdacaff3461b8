/*
 * Builds and runs the reconnect dialog. UiReconnectScreenProc turns a screen's creation data into
 * a UiReconnectRecord and hands creation over to UiReconnectDialogProc. That procedure loads the
 * shared icon list on first use, frees it on the last frame, and passes every other message to a
 * CReconnect instance. CReconnect builds its children from the record. When asked for a
 * count-down, it keeps yes disabled while countdown climbs from -3 to 0 on time-step broadcasts.
 */
#include "UiReconnect.h"
#include "FrCodes.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiRootLocal.h"
#include "CtlButton.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "FrTime.h"
#include "Handle.h"
#include "Log.h"
#include "TextApi.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>

static constexpr const char* kSource = "../Ui/UiReconnect";

namespace {

// The icons of every reconnect dialog, made when the procedure is first used.
HFrameImageList s_icons = 0;

class CReconnect : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // The record's address arrives as the first creation word. Its text goes straight to the
        // message child, and its countdown flag decides whether the timer part exists at all.
        const UiReconnectRecord* record = reinterpret_cast<const UiReconnectRecord*>(create[0]);
        if (!record)
            AssertFail("", kSource, 114);
        FrAddHandler(frame, UiCtlDialogProc, 0);
        FrCreate(frame, 0x224000, kUiReconnectYes, UiCtlButtonProc, uintptr_t(TextEncodeString(25)), L"BtnYes");
        FrCreate(frame, 0x222000, kUiReconnectNo, UiCtlButtonProc, uintptr_t(TextEncodeString(26)), L"BtnNo");
        FrCreate(frame, 0x20000, kUiReconnectMessage, CtlTextProc, uintptr_t(record->text), L"TxtMessage");
        FrCodePair icon = {uintptr_t(s_icons), 1};
        FrCreate(frame, 0, kUiReconnectIcon, CtlImageListProc, s_icons ? uintptr_t(&icon) : 0, L"ImgIcon");
        // With a count-down, yes starts disabled and the frame listens to time steps until zero.
        // Without one, countdown stays 0 and nothing is registered.
        if (record->countdown) {
            countdown = kUiReconnectCountdown;
            FrEnable(FrGetChild(frame, kUiReconnectYes), 0);
            FrCreate(frame, 0x28000, kUiReconnectTimer, CtlTextProc, uintptr_t(TimerText()), L"TxtTimer");
            FrRegisterBroadcast(frame, kFrCodeTimeStep);
        }
        Layout();
    }
    void OnDestroy() override {
        // A still-negative countdown means the time-step registration is in place; on reaching
        // zero, OnTimeStep drops it itself.
        if (countdown < 0)
            FrUnregisterBroadcast(frame, kFrCodeTimeStep);
    }
    void OnTimeStep(const FrTimeStepRecord* step) override {
        if (countdown >= 0)
            return;
        // Text changes only when the whole-second floor changes. From -3.0, a step of 0.4 gives
        // -2.6, whose floor is still -3, so there is no update. Passing -2.0 makes the floor -2
        // and refreshes the timer. A floor of 0 removes the timer part and enables yes.
        float before = floorf(countdown);
        countdown += step->smoothed;
        if (floorf(countdown) >= 0) {
            countdown = 0;
            if (HFrame timer = FrGetChild(frame, kUiReconnectTimer))
                FrDestroy(timer);
            FrEnable(FrGetChild(frame, kUiReconnectYes), 1);
            FrUnregisterBroadcast(frame, kFrCodeTimeStep);
        } else if (floorf(countdown) != before) {
            if (HFrame timer = FrGetChild(frame, kUiReconnectTimer))
                FrSend(timer, kCtlTextSetEncoded, TimerText());
        }
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->code != kCtlBtnNotifyClicked.code)
            return;
        if (notify->childId == kUiReconnectYes)
            FrNotify(frame, kUiReconnectNotifyReconnect);
        else if (notify->childId == kUiReconnectNo)
            FrNotify(frame, kUiReconnectNotifyCancel);
    }
    // Minutes and seconds of what is left, "%02i" each.
    const uint16_t* TimerText() const {
        // Example: -2.6 floors to -3, so minutes 0 and seconds 3 become "00" and "03".
        int left = abs(int(floorf(countdown)));
        wchar_t minutes[8], seconds[8];
        swprintf(minutes, 8, L"%02i", left / 60);
        swprintf(seconds, 8, L"%02i", left % 60);
        return TextEncodeStringArgs(1130, 7, minutes, 8, seconds, 0);
    }
    // The content's layout by name; without one, the dialog in the middle
    // of its parent, its parts inside the dialog frame's borders: the icon
    // at the left, the message beside it, the timer under the message and
    // the two buttons along the bottom.
    void Layout() {
        // Y grows upward: the buttons at y 12 are the bottom row, and the message from 76 to 164
        // is the top.
        if (FrSetLayoutName(frame, L"DlgReconnect"))
            return;
        const FrPlacement middle = {0, kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2};
        FrSetPlacement(frame, &middle);
        FrSetRect(FrGetChild(frame, kUiReconnectIcon), {12, 92}, {64, 64});
        FrSetRect(FrGetChild(frame, kUiReconnectMessage), {88, 76}, {316, 88});
        if (HFrame timer = FrGetChild(frame, kUiReconnectTimer))
            FrSetRect(timer, {88, 52}, {316, 20});
        FrSetRect(FrGetChild(frame, kUiReconnectYes), {88, 12}, {120, 28});
        FrSetRect(FrGetChild(frame, kUiReconnectNo), {284, 12}, {120, 28});
    }
    // Room for the parts (412 by 164) inside the dialog frame's borders.
    static constexpr float kWidth = 448, kHeight = 200;
    float countdown = 0;
};

}  // namespace

uintptr_t UiReconnectDialogProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodePreCreate.code:
            *FrWParam(kFrCodePreCreate, w)->style |= 0x10;
            return 0;
        case kFrCodeFirstUse.code: {
            // The icons are made once; a repeated first use while they exist fails the assertion.
            // A 256 by 64 texture cut into 64 by 64 cells gives the 4 images. On failure s_icons
            // stays 0, and OnCreate gives the icon part no list.
            if (s_icons)
                AssertFail("", kSource, 91);
            wchar_t name[4];
            FileIdToName(kUiReconnectIconFileId, name);
            s_icons = FrImageListCreateFromTexture(0, 0, 0, {64, 64}, {256, 64}, name, 4);
            if (!s_icons)
                LogPrintfA(2, "UiReconnectDialogProc(): icon texture %u did not load", kUiReconnectIconFileId);
            return 0;
        }
        case kFrCodeLastFrame.code:
            if (s_icons)
                HandleClose(s_icons);
            // Zeroing lets a later first use load again without tripping the assertion.
            s_icons = 0;
            return 0;
        default:
            return UiCtlInstance<CReconnect>(m, w, l);
    }
}

uintptr_t UiReconnectScreenProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code != kFrCodePreCreate.code)
        return FrDefProc(m, w, l);
    // The record lives while FrCreate runs the dialog's code 9.
    static UiReconnectRecord s_record;
    FrCreateRecord* create = FrWParam(kFrCodePreCreate, w);
    const UiReconnectData* data = reinterpret_cast<const UiReconnectData*>(create->userData);
    if (!data) {
        LogPrintfA(2, "UiReconnectScreenProc(): no reconnect record");
        s_record = {0, TextEncodeString(47342)};
    } else {
        s_record = {data->countdown, TextEncodeString(data->textId)};
    }
    *create->base = UiReconnectDialogProc;
    *create->baseUserData = uintptr_t(&s_record);
    return 0;
}
