#pragma once
#include <cstdint>
#include "FrApi.h"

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

// The view's codes, at the top of the code space.
enum : uint32_t {
    kCtlViewGetHeader = 0x7fffffff,         // lparam uintptr_t* : the header or 0
    kCtlViewGetHScroll = 0x7ffffffe,        // lparam CtlViewScrollState*
    kCtlViewAskBarProc = 0x7ffffffd,        // lparam uintptr_t* : a FrProc for every new bar, or 0
    kCtlViewGetContent = 0x7ffffffc,        // lparam uintptr_t* : the content or 0
    kCtlViewGetVScroll = 0x7ffffffb,        // lparam CtlViewScrollState*
    kCtlViewShowBars = 0x7ffffffa,          // wparam flag
    kCtlViewEnsureVisible = 0x7ffffff9,     // wparam const FrRect* in content coordinates
    kCtlViewSetHeader = 0x7ffffff8,         // wparam const CtlViewChild*
    kCtlViewSetHScrollPos = 0x7ffffff7,     // wparam position
    kCtlViewSetStep = 0x7ffffff6,           // wparam step
    kCtlViewSetContent = 0x7ffffff5,        // wparam const CtlViewChild*
    kCtlViewSetVScrollPos = 0x7ffffff4,     // wparam position
    kCtlViewShowHeader = 0x7ffffff3,        // wparam flag
};

// The notification to the parent when the content's size changed
// (code kCtlViewGetHeader's value, 0x7fffffff): wparam CtlViewChange*.
constexpr uint32_t kCtlViewNotifyResized = 0x7fffffffu;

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
