#pragma once
#include <cstdint>
#include "Array.h"
#include "Handle.h"

// Frames: the framework's window objects. A frame is a record behind an
// HFrame, a chain of frame procedures that answer its messages, and a place
// in one tree under the root frame. Every call turns its handle back into
// the record and asserts that it is live. Main event context only.

// An index into the frame table. 0 never names a frame: calls that take a
// parent read 0 as the root frame, which has an ordinary handle of its own.
using HFrame = uint32_t;

// One delivery, built on the sender's stack for each call.
struct FrMessage {
    HFrame frame;         // 0 for codes 4, 5 and 6
    uint32_t code;
    uintptr_t* userData;  // the handler's own word in its chain entry
    uint32_t style;       // the frame's style flags
    uint32_t flags;       // the handler's flags; bit 31 = created
    uint32_t index;       // the handler's place in the chain, 0 = bottom
};

using FrProc = uintptr_t (*)(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The framework's codes are below 70 (FrCodes.h declares those it sends to
// one frame, with what they carry). Codes from 70 up are the controls' own
// and travel through FrSend (FrPayload.h) and FrSendTextRequest.
enum : uint32_t {
    kFrCodeLanguage = 64,    // broadcast: wparam FrLanguageRecord* (kFrEvtLanguage, FrCodes.h)
    kFrFirstControlCode = 70,
};

// Style flags, fixed at creation (a procedure may add bits on code 4).
enum : uint32_t {
    kFrStyleHidden = 0x1,
    kFrStyleDisabled = 0x2,
    kFrStylePopupMenu = 0x8,
    kFrStyleModal = 0x10,
    kFrStyleWindow = 0x20,
    kFrStyleViewport = 0x40,
    kFrStyleFillParent = 0x80,
    kFrStyleLayoutParent = 0x100,
    kFrStyleMeasureParent = 0x200,
    kFrStyleOverlay = 0x400,
};

// State flags.
enum : uint32_t {
    kFrStateScrolled = 0x1,
    kFrStateEmptyRect = 0x2,
    kFrStateCreated = 0x4,
    kFrStateDestroying = 0x8,
    kFrStateDisabled = 0x10,
    kFrStateFocus = 0x20,
    kFrStateMouseOver = 0x40,
    kFrStateDropTarget = 0x80,
    kFrStateInitial = 0x100,
    kFrStateHidden = 0x200,
    kFrStateOwnAlpha = 0x400,
    kFrStateLaidOut = 0x800,
    kFrStateNoRenderPass = 0x1000,
    kFrStateLayoutForced = 0x2000,
    kFrStateHideWithUi = 0x4000,
    kFrStateNcDrag1 = 0x8000,
    kFrStateNcDrag2 = 0x10000,
    kFrStateTransparent = 0x20000,
    kFrStateNotDrawable = 0x20202,
    kFrStateAtCreation = 0x4100,
};

constexpr uint32_t kFrHandlerCreated = 0x80000000u;

// Code 4's wparam. The procedure may add style bits, and name the base
// procedure that goes below it with the flags and user data of its entry.
struct FrCreateRecord {
    HFrame parent;           // 0 for the root
    uint32_t* style;
    uintptr_t userData;      // given to this procedure
    FrProc* base;            // out, starts null
    uint32_t* baseFlags;     // out, starts 0; bit 31 stays clear
    uintptr_t* baseUserData; // out, starts as userData
};

// The wparam of codes 46 and 47.
struct FrNotifyRecord {
    HFrame frame;
    int32_t childId;
    uint32_t code;
    uintptr_t wparam;
    uintptr_t lparam;
    uintptr_t result;
};

// {left, bottom, right, top}, y growing upward.
struct FrRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

struct FrTextOutput;

// The wparam of a text request, built on the sender's stack.
struct FrTextRequest {
    const wchar_t* text;
    int32_t length;           // -1: up to the terminating zero
    FrRect rect;              // content coordinates of the frame
    uint32_t align;
    uint32_t effects;
    uint32_t senderWord;      // the sending control's own; passed through
    FrTextOutput* output;     // or null
    Array<HHandle>* models;   // receives the line models (HGrModel), or null
};

// FrInitialize (FrTime.h) makes the root frame; FrShutdown destroys it and
// with it every frame.

// parent 0 = the root. The child id is the caller's key for FrGetChild; the
// layout name (or null) is kept only as a hash under the parent.
HFrame FrCreate(HFrame parent, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData,
                const wchar_t* layoutName);
// Destroys the frame and everything under it. A handle that is no longer
// valid is ignored; 0 asserts.
void FrDestroy(HFrame frame);
// 1 when the frame is gone, 0 when a procedure vetoed.
int FrClose(HFrame frame);
void FrDestroyChildren(HFrame frame);
// 0 for a frame destroyed in this turn, whose index is reused only after
// the next time step.
int FrIsValid(HFrame frame);
int FrIsDestroying(HFrame frame);
// 1 when the drawable status (no bit of 0x20202) differs between the old
// state word (newState ^ changed) and the new one.
int FrDrawableChanged(uint32_t newState, uint32_t changed);

// Messages. FrSendMessage goes to the top live handler: code >= 70.
uintptr_t FrSendMessage(HFrame frame, uint32_t code, uintptr_t wparam, uintptr_t lparam);
// Passes a message to the next lower procedure of the chain; 0 without one,
// for codes 9 and 11 and for a frame that is gone.
uintptr_t FrDefProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// code > 5. Offered to the frame itself first (code 47): a nonzero result
// word there is the answer; else the parent's answer to code 46. 0 without
// a parent or when the frame went away on code 47.
uintptr_t FrNotifyParent(HFrame frame, uint32_t code, uintptr_t wparam, uintptr_t lparam);
// Pushes a procedure on top of the chain: it receives messages first.
uint32_t FrAddHandler(HFrame frame, FrProc proc, uint32_t flags);
// index below the chain length; the entry's user data must be 0. A
// procedure it replaces gets code 11; the new one code 9. proc may be null.
void FrSetHandler(HFrame frame, uint32_t index, FrProc proc, uint32_t flags);
int FrHasHandler(HFrame frame, FrProc proc);
void FrSetHandlerFlags(HFrame frame, FrProc proc, uint32_t set, uint32_t clear);
// Only the top entry; nothing is sent to it.
uint32_t FrRemoveHandler(HFrame frame, uint32_t index);
// code >= 70, text required; rect is copied. The request goes to the top
// live handler, which draws it itself or answers with FrDrawTextRequest.
uintptr_t FrSendTextRequest(HFrame frame, uint32_t code, const wchar_t* text, int32_t length, const FrRect* rect,
                            uint32_t align, uint32_t effects, uint32_t senderWord, FrTextOutput* output,
                            Array<HHandle>* models);
// The default answer to a text request: the text on content layer 6.
void FrDrawTextRequest(HFrame frame, const FrTextRequest* request);

// Relations. Kinds of FrGetChildByOrder: 0 first in priority order, 1
// first created, 2 next after R by priority, 3 last created, 4 previous
// before R by priority, 5 next created after R, 6 previous created before
// R, 7 last in priority order.
enum : uint32_t {
    kFrFirstByPriority = 0,
    kFrFirstChild = 1,
    kFrNextByPriority = 2,
    kFrLastChild = 3,
    kFrPrevByPriority = 4,
    kFrNextChild = 5,
    kFrPrevChild = 6,
    kFrLastByPriority = 7,
};

// parent 0 = the root; 0 when no child has the id.
HFrame FrGetChild(HFrame parent, int32_t childId);
HFrame FrGetChildByOrder(HFrame parent, uint32_t kind, HFrame sibling);
// 0 for the root.
HFrame FrGetParent(HFrame frame);
int32_t FrGetChildId(HFrame frame);
// 1 when a is b or an ancestor of b; 0 when either is 0.
int FrIsDescendant(HFrame a, HFrame b);
// Lower priorities draw first; siblings of one priority in creation order.
void FrSetPriority(HFrame frame, int32_t priority);
int32_t FrGetPriority(HFrame frame);
// Moves the frame in its parent's creation order only: where 0 = directly
// after the sibling (first without one), 1 = directly before it (last
// without one); other values do nothing.
void FrMoveInOrder(HFrame frame, uint32_t where, HFrame sibling);
// Activates the frame's top-level window (the nearest frame of style 0x20).
void FrActivateWindow(HFrame frame);
// By StrHashNoCaseW of the layout name; 0 when none.
HFrame FrFindChildByName(HFrame parent, uint32_t nameHash);
// Append the windows back to front, the overlays in creation order.
void FrGetWindows(Array<HFrame>* windows);
void FrGetOverlays(Array<HFrame>* overlays);
// The frame related to the frame by kind among its siblings (2, 4, 5 or 6
// take it as the reference); differs = 1 when its priority differs.
HFrame FrGetNextInOrder(uint32_t kind, HFrame frame, int* differs);

// State calls. FrEnable and FrShow do nothing when the frame already is in
// the asked state (and answer 1 enabled or shown, else 0); otherwise the
// state changes and the frame's answer to code 12 or 50 is returned.
int FrEnable(HFrame frame, int enable);
int FrShow(HFrame frame, int show);
int FrIsEnabled(HFrame frame);
int FrIsShown(HFrame frame);
int FrIsFocus(HFrame frame);
int FrIsMouseOver(HFrame frame);
uint32_t FrTestStyle(HFrame frame, uint32_t mask);
// 0 when the frame or an ancestor up to and including its window or
// overlay is disabled.
int FrIsEnabledInTree(HFrame frame);
// Nonzero: the frame disappears while the UI is hidden.
void FrSetHideWithUi(HFrame frame, int hide);
// 0: the frame gets no render-pass code.
void FrEnableRenderPass(HFrame frame, int enable);
// Nonzero: the frame tints itself on code 33 instead of its models' alpha.
void FrSetOwnAlpha(HFrame frame, int on);
void FrSetUserData(HFrame frame, uintptr_t value);
uintptr_t FrGetUserData(HFrame frame);
void FrCheckHandle(HFrame frame);

// The user-interface language. Flags bit 0: keep the fonts and the layout
// (only the captions are decoded again); bit 1 travels in code 64.
void FrSetLanguage(uint32_t language, uint32_t flags);
// The font size level: the screen size and every frame's layout follow.
void FrSetFontSize(int32_t level);
int32_t FrGetFontSize();

// The frame procedure controls name as their base: it answers box
// requests (code 1) with a solid quad of the layer's colour and passes
// every other code on.
uintptr_t FrDefBoxProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Code 1 to the frame. Only while the layer is being painted; out (or
// null) receives the model with a reference of the caller's.
void FrSendBoxRequest(HFrame frame, uint32_t kind, uint32_t state, const FrRect* rect, uint32_t layer,
                      HHandle* out);

// Input state as the event system dispatched it. Keys 0 to 116, buttons 0
// left, 1 right, 2 middle, 3 and 4. FrIsKeyDownNow asks the system and
// knows only Caps Lock (key 5), whose toggle it answers.
int FrIsKeyDown(uint32_t key);
int FrIsKeyDownNow(uint32_t key);
int FrIsButtonDown(uint32_t button);
