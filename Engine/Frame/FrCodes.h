#pragma once
#include <cstdint>

#include "FrApi.h"
#include "FrCache.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrPayload.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "FrTimer.h"

// The framework's own codes (below 70) that it sends to one frame, with
// what they carry. A procedure answers them as it answers its own codes:
// `case kFrCodeMeasure.code:` and FrWParam(kFrCodeMeasure, wparam).

// Creation and destruction.
inline constexpr FrCode<FrCreateRecord*> kFrCodePreCreate{4};  // a procedure call, frame 0
inline constexpr FrCode<> kFrCodeFirstUse{5};                    // a procedure call: the procedure is new
inline constexpr FrCode<> kFrCodeLastFrame{6};                   // a procedure call: no frame is left
// Each handler: wparam points at its initial user data (FrCreateData).
inline constexpr FrCode<const uintptr_t*> kFrCodeCreate{9};
inline constexpr FrCode<> kFrCodeCreated{10};
inline constexpr FrCode<> kFrCodeDestroy{11};  // each handler
// The veto word starts 0; nonzero keeps the frame.
inline constexpr FrCode<FrNone, uint32_t*> kFrCodeMayClose{7};

// State.
inline constexpr FrCode<uint32_t> kFrCodeActivate{2};  // 1 activated, 0 deactivated
inline constexpr FrCode<int32_t> kFrCodeEnable{12};    // the new enable argument; the answer is FrEnable's
inline constexpr FrCode<int32_t> kFrCodeShow{50};      // the new show argument; the answer is FrShow's

// Notifications: code 46 to the parent, code 47 to the frame itself first
// (a nonzero result word there is the answer).
inline constexpr FrCode<FrNotifyRecord*> kFrCodeChildNotify{46};
inline constexpr FrCode<FrNotifyRecord*, uintptr_t*> kFrCodeOwnNotify{47};

// The framework's notifications; a frame's own start above these.
inline constexpr FrNotice<FrNone, uint32_t*> kFrNotifyMayClose{1};  // the veto word
inline constexpr FrNotice<> kFrNotifyCreated{2};
inline constexpr FrNotice<> kFrNotifyDestroyed{3};
inline constexpr FrNotice<> kFrNotifyMeasure{4};
inline constexpr FrNotice<const FrMouseMsg*> kFrNotifyPressed{5};
// What the mouse helpers tell a frame's parent (FrMouse.h); a frame that
// uses them has these as its own first notifications.
inline constexpr FrNotice<> kFrNotifyPressedLeft{6};    // FrNotifyParentOnPress
inline constexpr FrNotice<> kFrNotifyCloseAsked{6};     // FrNotifyParentClose: a page or dialog asks to go
inline constexpr FrNotice<> kFrNotifyClicked{7};        // FrNotifyParentClick, a single click
inline constexpr FrNotice<> kFrNotifyDoubleClicked{8};  // FrNotifyParentClick, a double click

// Content.
inline constexpr FrCode<FrBoxRequest*> kFrCodeBoxRequest{1};  // the background of layer 0
inline constexpr FrCode<const FrPaintInfo*> kFrCodePaint{8};
inline constexpr FrCode<const float*> kFrCodeAlpha{33};  // to a frame with state 0x400: the effective alpha
// To a frame created with style 0x40 at every draw, between setting its
// client viewport and drawing its client-space layers, unless it has state
// 0x1000.
inline constexpr FrCode<const FrRenderInfo*> kFrCodeRender{49};

// Rects.
inline constexpr FrCode<FrNone, float*> kFrCodeInsets{19};  // {left, bottom, right, top}, zeroed
inline constexpr FrCode<FrHitRecord*> kFrCodeHitClient{20};  // in client coordinates
inline constexpr FrCode<FrHitRecord*> kFrCodeHitFrame{21};   // in frame coordinates
inline constexpr FrCode<const FrMovedRecord*> kFrCodeMoved{48};
inline constexpr FrCode<const FrLaidOutRecord*> kFrCodeLaidOut{51};
inline constexpr FrCode<const FrMeasureRecord*> kFrCodeMeasure{52};

// Keys and the input method; the records' pointers live as long as the
// delivery.
inline constexpr FrCode<const FrCharMsg*> kFrCodeChar{3};
inline constexpr FrCode<const FrImeListMsg*> kFrCodeImeCandidates{22};
inline constexpr FrCode<> kFrCodeImeCandidatesClosed{23};
inline constexpr FrCode<const FrImeListMsg*> kFrCodeImeCandidatesChanged{24};
inline constexpr FrCode<const FrImeModeMsg*> kFrCodeImeModeEvent{25};
inline constexpr FrCode<> kFrCodeImeReadingClosed{26};
inline constexpr FrCode<const FrImeReadingMsg*> kFrCodeImeReading{27};
inline constexpr FrCode<const FrImeStateMsg*> kFrCodeImeState{28};
inline constexpr FrCode<const FrImeCompositionMsg*> kFrCodeImeComposition{29};
inline constexpr FrCode<const FrKeyMsg*> kFrCodeKeyDown{30};
inline constexpr FrCode<uint32_t> kFrCodeFocus{31};  // 1 gained, 0 lost
inline constexpr FrCode<const FrKeyMsg*> kFrCodeKeyUp{32};

// The mouse.
inline constexpr FrCode<const FrMouseMsg*> kFrCodeMouseDown{34};
inline constexpr FrCode<uint32_t> kFrCodeMouseOver{35};  // 1 became the hover frame, 0 stopped being it
inline constexpr FrCode<const FrMouseMsg*> kFrCodeMouseMove{42};
inline constexpr FrCode<const FrMouseMsg*> kFrCodeMouseCaptured{43};  // x, y the motion, times the UI scale
inline constexpr FrCode<const FrMouseMsg*> kFrCodeMouseUp{44};
inline constexpr FrCode<const FrMouseMsg*> kFrCodeMouseWheel{45};  // button = the wheel's delta

// Drags: the source hears 36 and 37 with the answer's value in the record;
// the target hears 40, answering through FrDragAnswer, and 38 when it
// answered non-zero.
inline constexpr FrCode<const FrDragMsg*> kFrCodeDragEnd{36};
inline constexpr FrCode<const FrDragMsg*> kFrCodeDragUpdate{37};
inline constexpr FrCode<const FrDragMsg*> kFrCodeDrop{38};
inline constexpr FrCode<uint32_t> kFrCodeDropTarget{39};  // 1 became the drop target, 0 stopped being it
inline constexpr FrCode<const FrDragMsg*> kFrCodeDragOver{40};

// The nonclient area.
inline constexpr FrCode<const FrNcStateMsg*> kFrCodeNcState{41};  // the pressed or hover part changed
inline constexpr FrCode<> kFrCodeNcMoveStart{56};  // the title drag passed its threshold (state 0x8000 set)
inline constexpr FrCode<> kFrCodeNcMoveEnd{57};
inline constexpr FrCode<> kFrCodeNcSizeStart{58};  // the border drag passed its threshold (state 0x10000 set)
inline constexpr FrCode<> kFrCodeNcSizeEnd{59};

// Text and timers.
inline constexpr FrCode<> kFrCodeFontChanged{53};
inline constexpr FrCode<const FrDecodedText*> kFrCodeTextDecoded{54};
inline constexpr FrCode<const FrTimerMsg*> kFrCodeTimer{55};

// The framework's broadcasts about time and drawing (their numbers in
// FrTime.h) with what they carry; receivers read them through these.
inline constexpr FrEvent<const FrTimeStepRecord*> kFrEvtDrawStart{kFrCodeDrawStart};
inline constexpr FrEvent<const FrTimeStepRecord*> kFrEvtTimeStep{kFrCodeTimeStep};
inline constexpr FrEvent<uint32_t, uint32_t> kFrEvtImeMode{kFrCodeImeMode};  // the old mode, the new
inline constexpr FrEvent<const FrPostedRecord*> kFrEvtPosted{kFrCodePosted};
inline constexpr FrEvent<const float*> kFrEvtDrawUpdate{kFrCodeDrawUpdate};  // t in seconds, at most 1
inline constexpr FrEvent<> kFrEvtDrawEnd{kFrCodeDrawEnd};

// FrSetLanguage's broadcast: the language and bit 1 of the caller's flags,
// with which the text controls decode their texts again.
struct FrLanguageRecord {
    uint32_t language;
    uint32_t flag;
};
static_assert(sizeof(FrLanguageRecord) == 8);
inline constexpr FrEvent<const FrLanguageRecord*> kFrEvtLanguage{kFrCodeLanguage};

// The initial user data of code 9 as the type its creator gave FrCreate.
template <class T>
T FrCreateData(uintptr_t wparam) {
    return IFrame::Word<T>::From(*FrWParam(kFrCodeCreate, wparam));
}

