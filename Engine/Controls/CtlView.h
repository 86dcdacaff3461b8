#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// A view: one content frame, possibly larger than the view, shown through
// a clip frame and scrolled by up to two scroll bars, with an optional
// header strip along the top. Children by id: 0 the clip frame (its child
// 0 is the content), 1 the header, 2 the horizontal bar, 3 the vertical bar.

// Creation style bits of the view.
enum : uint32_t {
    kCtlViewVScrollLeft = 0x10000,
    kCtlViewVScrollRight = 0x20000,
    kCtlViewHScrollBottom = 0x8000,
    kCtlViewHScrollTop = 0x40000,
    kCtlViewKeepBars = 0x80000,      // the bars stay when the content fits
    kCtlViewAlignRight = 0x4000,     // a narrow content sits at the right
    kCtlViewAlignBottom = 0x2000,    // a short content sits at the bottom
};

struct CtlViewScrollState;
struct CtlViewChange;
struct CtlViewChild;

// The view's codes, at the top of the code space.
inline constexpr FrCode<FrNone, HFrame*> kCtlViewGetHeader{0x7fffffff};  // the header or 0
inline constexpr FrCode<FrNone, CtlViewScrollState*> kCtlViewGetHScroll{0x7ffffffe};
inline constexpr FrCode<FrNone, FrProc*> kCtlViewAskBarProc{0x7ffffffd};  // a procedure for every new bar, or null
inline constexpr FrCode<FrNone, HFrame*> kCtlViewGetContent{0x7ffffffc};  // the content or 0
inline constexpr FrCode<FrNone, CtlViewScrollState*> kCtlViewGetVScroll{0x7ffffffb};
inline constexpr FrCode<uint32_t> kCtlViewShowBars{0x7ffffffa};
inline constexpr FrCode<const FrRect*> kCtlViewEnsureVisible{0x7ffffff9};  // in content coordinates
inline constexpr FrCode<const CtlViewChild*> kCtlViewSetHeader{0x7ffffff8};
inline constexpr FrCode<int32_t> kCtlViewSetHScrollPos{0x7ffffff7};
inline constexpr FrCode<uint32_t> kCtlViewSetStep{0x7ffffff6};
inline constexpr FrCode<const CtlViewChild*> kCtlViewSetContent{0x7ffffff5};
inline constexpr FrCode<int32_t> kCtlViewSetVScrollPos{0x7ffffff4};
inline constexpr FrCode<uint32_t> kCtlViewShowHeader{0x7ffffff3};

// The notification to the parent when the content's size changed (the
// value of code kCtlViewGetHeader).
inline constexpr FrNotice<const CtlViewChange*> kCtlViewNotifyResized{0x7fffffff};

// A bar's page, range and position; all 0 without the bar.
struct CtlViewScrollState {
    uint32_t page;
    uint32_t min;
    uint32_t max;
    uint32_t position;
};
struct CtlViewChange {
    float oldWidth;
    float oldHeight;
    CtlViewScrollState oldH;
    CtlViewScrollState oldV;
    float newWidth;
    float newHeight;
    CtlViewScrollState newH;
    CtlViewScrollState newV;
};
// A child to create: its style (0x300 is added), procedure and user data.
struct CtlViewChild {
    uint32_t style;
    FrProc proc;
    uintptr_t param;
};

// The creation parameter (FrCreate's user data) is a const CtlViewChild*
// for the content, or 0.
uintptr_t CtlViewProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

HFrame CtlViewGetHeader(HFrame view);
HFrame CtlViewGetContent(HFrame view);
void CtlViewGetHScroll(HFrame view, CtlViewScrollState* state);
void CtlViewGetVScroll(HFrame view, CtlViewScrollState* state);
void CtlViewShowScrollBars(HFrame view, int show);
void CtlViewEnsureVisible(HFrame view, const FrRect* rect);
void CtlViewSetHeader(HFrame view, const CtlViewChild* header);
void CtlViewSetContent(HFrame view, const CtlViewChild* content);
void CtlViewSetHScrollPos(HFrame view, int32_t position);
void CtlViewSetScrollPos(HFrame view, int32_t position);
void CtlViewSetScrollStep(HFrame view, uint32_t step);
void CtlViewShowHeader(HFrame view, int show);
