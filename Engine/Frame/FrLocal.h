#pragma once
#include <cstddef>
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "Hash.h"
#include "List.h"
#include "FrRect.h"
#include "RtlMath.h"
#include "EvtApi.h"
#include "GrDevice.h"

// The frame record and the calls between the framework's own modules.
// Callers outside Engine/Frame hold HFrame handles only.

struct FrLayoutItem;
struct FrTip;

// The parts of modules that have no per-frame state yet. Each grows with
// its module; set-up, state reaction and release already call into it.
struct FrCachePart {
    int32_t drawLevel;  // valid while the frame is in the draw list
};
constexpr uint32_t kFrContentLayers = 10;
// The models of one layer, each handle owned by the layer.
using FrContentLayer = Array<HHandle>;
// A frame's drawn content: models in ten layers, repainted lazily, and its
// opacity with the fade that moves it.
struct FrContent {
    float fadeDuration;  // 0: no fade running
    float fadeElapsed;
    uint32_t fadeFlags;  // kFrFadeDestroy | kFrFadeFocus | kFrFadeFromStart
    float fadeStart;
    float fadeEnd;
    uint32_t invalid;    // layers waiting for a repaint
    struct FrDimmer* dimmer;  // a modal frame's (style 0x10), else null
    FrContentLayer layers[kFrContentLayers]{FrContentLayer(64), FrContentLayer(64), FrContentLayer(64),
                                            FrContentLayer(64), FrContentLayer(64), FrContentLayer(64),
                                            FrContentLayer(64), FrContentLayer(64), FrContentLayer(64),
                                            FrContentLayer(64)};
    float alpha;         // own opacity, 0..1
    ListLink fadeLink;   // in the fade list, or the destroy-after-fade list
    ListLink repaintLink;  // in the repaint queue
    uint32_t layerCount;   // layers 0 to layerCount - 1 exist: up to the highest ever filled
};
struct FrCursorImage;
struct FrCursorPart {
    FrCursorImage* image;  // the frame's own cursor, or null
};
// The control record that places the frame (-1 none), and the form applied
// to the frame as a parent (kFrNoForm none).
struct FrFormKeys {
    int32_t control;
    uint32_t formHash;
};
constexpr uint32_t kFrNoForm = 0xffffffffu;
// The keys the frame holds pressed and its key registrations (FrKey.cpp).
struct FrKeyPart {
    List pressed;
    List registrations;
    struct FrKeyRegistration* character;  // its character registration, or null
};
// Bit n of pressed: the frame holds a press of button n (FrMouse.cpp).
struct FrMousePart {
    uint32_t pressed;
    uint32_t flags;
    List presses;
};
struct FrNonclientPart {};
struct FrRectPart {
    ListLink queueLink;  // in the layout queue
    FrPlacement placement;
    FrRect client;  // the frame rect less the insets (code 19)
    FrRect clip;    // what the frame's children and content are clipped to
    FrRect frame;
    uint16_t maxSize[2];  // 0 = none
    uint16_t minSize[2];  // 0 = the form control's
    int16_t scroll[2];
};
struct FrTextPart {
    uint32_t style;  // text style id
};
// The frame's pending timers in the order set, and its place in the list
// of frames that have any (FrTimer.cpp).
struct FrTimerPart {
    List nodes;
    ListLink frameLink;
};

struct FrHandler {
    FrProc proc;         // null: an empty slot that delivery skips
    uintptr_t userData;  // the procedure's own word (a control keeps its object here)
    uint32_t flags;      // kFrHandlerCreated between code 9 and code 11
};

struct FrChain {
    Array<FrHandler> handlers{21};  // index 0 is the most basic procedure
    int32_t childId;
    HFrame handle;
    List subscriptions;  // broadcasts the frame registered for
};

// A frame's place in the tree. A relations part without a parent is the
// root's, or a placeholder that a walk links among the children as its
// cursor: every walk skips entries without a parent.
struct FrRelations {
    FrRelations* parent;  // with childId: the key of the child-id hash
    int32_t childId;
    FrRelations* nameParent;  // with nameHash: the key of the name hash
    uint32_t nameHash;        // 0 without a layout name
    List children;            // creation order, over childLink
    List order;               // priority order, over orderLink
    int32_t priority;
    ListLink childLink;
    ListLink orderLink;
    HashLink idLink;
    HashLink nameLink;
};

// One heap block per frame; its parts in this order.
struct FrFrame {
    FrCachePart cache;
    FrContent content;
    FrCursorPart cursor;
    FrFormKeys form;
    FrKeyPart keys;
    Array<FrLayoutItem*> layoutItems{64};
    FrMousePart mouse;
    FrChain chain;
    FrNonclientPart nonclient;
    FrRectPart rect;
    FrRelations relations;
    uint32_t state;
    uint32_t style;
    FrTextPart text;
    FrTimerPart timers;
    FrTip* tip;
    uintptr_t userData;
};

// Asserts a live handle.
FrFrame* FrGetRecord(HFrame frame);
// 0 reads as the root.
FrFrame* FrGetRecordOrRoot(HFrame frame);
FrFrame* FrGetRoot();

// Every change of the state word goes through here: new = toggle XOR (set
// OR (old AND NOT clear)). The render cache, content, keys, mouse and text
// hear of the new word and the changed bits, in this order.
void FrStateUpdate(FrFrame* frame, uint32_t set, uint32_t clear, uint32_t toggle);
inline uint32_t FrStateTest(const FrFrame* frame, uint32_t mask) { return frame->state & mask; }

// The frame table's turn: handles of frames destroyed since the last time
// step become free for reuse.
void FrReleaseDestroyedHandles();
// The same when the framework stops; with no frame left the handle table
// is freed, and a new start numbers its frames from the first handle again.
void FrReleaseAllHandles();
// FrInitialize's and FrShutdown's share: the root is built like any frame
// but without parent, procedure or name, and is created at once.
void FrCreateRoot();
void FrDestroyRoot();
// Frames alive, the root among them: for diagnostics and tests.
uint32_t FrLiveCount();

// Handler chains (FrMsg.cpp).
// Codes 5 and 4 to each procedure while the chain is named, base below;
// initial receives the user data each entry's code 9 will carry.
void FrChainName(FrFrame* frame, FrProc proc, uintptr_t userData, HFrame parent, Array<uintptr_t>* initial);
// Code 9 to each entry from index 0 up.
void FrChainCreate(FrFrame* frame, const Array<uintptr_t>& initial);
// Code 11 to each live entry from the top down, then frees the chain.
// False when a procedure destroyed the frame meanwhile.
bool FrChainDestroy(FrFrame* frame);
// To the top live handler; codes 9 and 11 never travel this way.
uintptr_t FrSendToFrame(FrFrame* frame, uint32_t code, uintptr_t wparam, uintptr_t lparam);
// The framework's own notifications too (codes 1 to 5).
uintptr_t FrNotify(FrFrame* frame, uint32_t code, uintptr_t wparam, uintptr_t lparam);
// Code 6 to every procedure ever used, highest address first; the set empties.
void FrProcReleaseAll();

// Relations (FrRelation.cpp).
FrFrame* FrFrameOfRelations(FrRelations* relations);
// parent null: the root.
void FrRelationsLink(FrFrame* frame, FrFrame* parent, int32_t childId, uint32_t nameHash);
// Creation set-up: the overlay set (style 0x400); refuses 0x20 with 0x400.
void FrRelationsSetUp(FrFrame* frame);
// Style 0x20, after the handlers have had code 9: joins the window list as
// the active window.
void FrRelationsRegisterWindow(FrFrame* frame);
// Leaves the window list (activating the window behind a front-most one)
// and the overlay set. False when a procedure destroyed the frame meanwhile.
bool FrRelationsLeaveWindows(FrFrame* frame);
void FrRelationsRelease(FrFrame* frame);
// With no frame left (the framework stopped), the lookup tables go back to
// their first size: their buckets grew with where frames happened to lie
// in memory, and a new start builds them again.
void FrRelationsShrink();
// The buckets of the tables together, for tests.
uint32_t FrRelationsBucketCount();
// The last child in creation order, or null.
FrFrame* FrRelationsLastChild(FrFrame* frame);
// A walk's cursor: no parent, no frame. Unlink it when the walk ends.
void FrRelationsInitPlaceholder(FrRelations* placeholder);
void FrRelationsUnlinkPlaceholder(FrRelations* placeholder);
// The kind-neighbour of entry among parent's children (kinds as
// FrGetChildByOrder), after moving entry next to it on the far side: after
// it for kinds 0, 1, 2 and 5, before it for 3, 4, 6 and 7. Kinds 0, 2, 4 and
// 7 move in the order list, the others in the child list. Null, and nothing
// moved, without a neighbour.
FrRelations* FrMoveRelative(FrRelations* parent, uint32_t kind, FrRelations* entry);

// The other modules' share of a frame's life. Each is called in the order
// the frame record lists the parts; those of modules not yet grown do nothing.
void FrCacheOnFrameCreate(FrFrame* frame);
void FrCacheOnStateChange(FrFrame* frame, uint32_t state, uint32_t changed);
void FrCacheOnFrameDestroy(FrFrame* frame);
// The drawing order changed: the draw list is rebuilt before its next use.
void FrCacheInvalidate();
// How often the draw list was dropped since the process started.
uint32_t FrCacheInvalidations();
// Some frame's layer models changed: the steps are built again before the
// next draw, and the models give back their render references.
void FrCacheResetSteps();

void FrContentInit(FrFrame* frame);
void FrContentOnSetUp(FrFrame* frame);
void FrContentOnStateChange(FrFrame* frame, uint32_t state, uint32_t changed);
void FrContentDestroy(FrFrame* frame);
// The layout's requests when a frame's rects change.
void FrContentRepaintAll(FrFrame* frame);
void FrContentAttachTransforms(FrFrame* frame);
// By reason: 0 and 2 repaint every layer; 1 and 3 attach the current
// transforms (the frame moved); 4 repaints the layers of the mask.
void FrContentInvalidate(FrFrame* frame, uint32_t reason, uint32_t mask);
// Only while the layer is being painted. take: the layer takes the handles
// over; else it holds duplicates.
void FrContentAddModels(FrFrame* frame, uint32_t count, const HHandle* models, uint32_t layer, bool take);
// Appends the layer's models (for layer 0 the dimmer's first); 0 when the
// frame has no such layer.
int FrContentGatherLayer(FrFrame* frame, uint32_t layer, Array<HHandle>* models);

void FrCursorOnFrameCreate(FrFrame* frame);
void FrCursorOnFrameDestroy(FrFrame* frame);
// The frame that follows the mouse: the root's child with id -2.
int FrCursorIsCursorFrame(HFrame frame);
// The mouse routing's calls: the hover frame's image shows (null: none);
// the mouse moved to fractions of the window; a drag ended.
void FrCursorSetOwner(FrFrame* frame);
void FrCursorOnMouseMove(float x, float y);
void FrCursorOnDragEnd();
// The nonclient module's shape (standard index 0-5) for when no frame owns
// the cursor.
void FrCursorSetNoOwnerShape(uint32_t index);
// What the cursor module holds, for the framework's tests: the image that
// shows, a standard image, the owner, the names loaded, and 1 when the
// cursor is drawn (the device shows no hardware cursor).
const FrCursorImage* FrCursorCurrent();
const FrCursorImage* FrCursorStandard(uint32_t index);
FrFrame* FrCursorOwner();
uint32_t FrCursorCacheCount();
int FrCursorIsDrawn();
// The drawn cursor's placement (palette entry 0), null without one.
const struct GrXform* FrCursorModelTransform();

void FrFormOnFrameCreate(FrFrame* frame);
// The store of forms emptied and its memory given back, for the fuzzer,
// whose inputs each start from no forms; no frame may hold a control of
// the store then.
void FrFormResetForTest();
// The placement's questions to the form (FrForm.cpp). Sizes and offsets in
// whole layout units; the form's y runs down from the parent's top edge.
// The design size of the form applied to the frame, (0, 0) without one.
void FrFormGetDefSize(const FrFrame* frame, uint32_t* width, uint32_t* height);
// Of the control that places the frame; (0, 0) without one.
void FrFormGetMinSize(const FrFrame* frame, uint32_t* width, uint32_t* height);
// parentOffset: the parent's client top-left corner from the screen's
// top-left. The frame's top-left corner from the parent's.
void FrFormGetPosition(const FrFrame* frame, const int32_t parentOffset[2], const int32_t parentSize[2],
                       const int32_t ownSize[2], int32_t position[2]);
// 0 on an axis leaves it to the frame's own measuring.
void FrFormGetSize(const FrFrame* frame, const int32_t parentSize[2], int32_t size[2]);

void FrKeyOnFrameCreate(FrFrame* frame);
void FrKeyOnSetUp(FrFrame* frame);
void FrKeyOnStateChange(FrFrame* frame, uint32_t state, uint32_t changed);
void FrKeyDropRegistrations(FrFrame* frame);
void FrKeyOnFrameDestroy(FrFrame* frame);
// The keyboard focus moves to the frame (state 0x20, code 31) unless it
// cannot take it: not drawable or being destroyed. False when refused.
bool FrKeySetFocus(FrFrame* frame);

void FrLayoutOnFrameDestroy(FrFrame* frame);
// The frame's dock items: arranged in its client size once its rect is set,
// and measured when nothing else gives it a size.
void FrDockArrangeAll(FrFrame* frame, Vec2 clientSize);
Vec2 FrDockMeasureAll(FrFrame* frame, Vec2 available);

void FrMouseOnFrameCreate(FrFrame* frame);
void FrMouseOnSetUp(FrFrame* frame);
void FrMouseOnStateChange(FrFrame* frame, uint32_t state, uint32_t changed);
void FrMouseDropCaptures(FrFrame* frame);
void FrMouseOnFrameDestroy(FrFrame* frame);
// Escape's first stop: cancels the drag in progress, else closes the open
// popup. True when it did either, and the key is then consumed.
bool FrMouseOnEscape();
// The frame whose nonclient parts the mouse works on, or null.
FrFrame* FrMouseTracked();
// The extra mouse buttons (3 and up) arrive as key code 107 + button.
void FrKeyOnMouseButton(uint32_t button, bool down, uint32_t modifiers);

void FrNonclientOnFrameCreate(FrFrame* frame);
void FrNonclientOnFrameDestroy(FrFrame* frame);
struct FrMouseEvent;
// The mouse routing's tracked frame (null: none) and what happens over it:
// part is the nonclient part under the mouse, 0 when another frame is there.
void FrNonclientSetTracked(FrFrame* frame);
void FrNonclientOnPress(const FrMouseEvent* event, int32_t part);
void FrNonclientOnMove(const FrMouseEvent* event, int32_t part);
void FrNonclientOnRelease(const FrMouseEvent* event, int32_t part);
// Every caption is cut back to its source and decoded again.
void FrNonclientDecodeAll();
// The paint's two state words: (pressed part, hover part) for the tracked
// frame, (0, 0) for any other.
void FrNonclientGetState(const FrFrame* frame, uint32_t words[2]);

void FrRectOnFrameCreate(FrFrame* frame);
void FrRectOnSetUp(FrFrame* frame);
void FrRectOnFrameDestroy(FrFrame* frame);
// Appends the frame at the tail of the layout queue (moving it there when
// it is queued); forced sets state 0x2000 first.
void FrRectQueue(FrFrame* frame, bool forced);
// The clip rect the parent gives: its clip rect snapped outward to whole
// pixels; the screen for a window, an overlay or the root.
FrRect FrRectParentClip(const FrFrame* frame);
// The screen size in layout units (FrRectScreen.cpp).
Vec2 FrScreenSize();
// The screen size worked out again from the window's last pixel size, for
// a new font size level.
void FrScreenSizeReapply();

// parent null for the root.
void FrTextOnFrameCreate(FrFrame* frame, FrFrame* parent);
void FrTextOnStateChange(FrFrame* frame, uint32_t state, uint32_t changed);
void FrTextOnFrameDestroy(FrFrame* frame);
void FrTextDrawRequest(FrFrame* frame, const FrTextRequest* request);
// Cancels the frame's pending decode requests (FrTextDecode.cpp).
void FrDecodeCancelFrame(HFrame frame);

void FrTimerOnFrameCreate(FrFrame* frame);
void FrTimerOnFrameDestroy(FrFrame* frame);

void FrTipOnFrameDestroy(FrFrame* frame);
// The frame under the mouse as the mouse routing found it, or null.
void FrTipOnMouseOver(FrFrame* frame);
// The tip frame: the root's child with id -1.
int FrIsTipFrame(HFrame frame);

// Drops the frame's broadcast subscriptions.
void FrBroadcastOnFrameDestroy(FrFrame* frame);
// The framework's own codes (below 70), which FrBroadcast refuses.
void FrBroadcastFramework(uint32_t code, uintptr_t wparam, uintptr_t lparam);

// The draw sequence's calls into the modules (FrTime.cpp). Each does
// nothing until its module holds what it works on.
void FrTimerRun(float rawSeconds);
void FrMouseRefresh();
void FrMouseOnEvent(const EvtInfo* info, const void* payload);
void FrKeyOnEvent(const EvtInfo* info, const void* payload);
void FrContentUpdate(float t);
void FrCacheDraw(float t);
// The device the framework draws through (null: the default device).
HGrDevice FrDrawDevice();
void FrCursorUpdate();
void FrCursorDraw(float t);
void FrCursorRebuild();
// Event 5's word: 0 the mouse is locked, 1 released.
void FrCursorOnLock(uint32_t word);
void FrCursorSetShown(int shown);
// The content models' loaded textures are released.
void FrFlushTextureCache();
// The font module's cached handles are closed.
void FrFontCloseAll();
