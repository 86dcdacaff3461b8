#include "FrCodes.h"
#include "FrLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrModel.h"
#include "FrRect.h"
#include "GrBuild.h"
#include "IdMgr.h"
#include "Mem.h"
#include "Str.h"
#include <iterator>
#include <new>

namespace {

// The frame table. An entry holds a record, null (free) or kDestroyed: a
// frame destroyed in this turn keeps its index out of use until the next
// time step, so a stale handle cannot name a newer frame within one turn.
IdMgr s_ids;
Array<uint32_t> s_pending{64};
uint32_t s_live;
FrFrame* s_root;

void* const kDestroyed = reinterpret_cast<void*>(~uintptr_t(0));

// Builds the record's parts in their order. The handle is taken, the frame
// counted and linked under its parent; no procedure has run yet.
FrFrame* Build(FrFrame* parent, uint32_t style, int32_t childId, uint32_t nameHash) {
    void* block = MEM_ALLOC(sizeof(FrFrame), kMemZero);
    FrFrame* frame = new (block) FrFrame;
    FrCacheOnFrameCreate(frame);
    FrContentInit(frame);
    FrCursorOnFrameCreate(frame);
    FrFormOnFrameCreate(frame);
    FrKeyOnFrameCreate(frame);
    FrMouseOnFrameCreate(frame);
    frame->chain.childId = childId;
    frame->chain.handle = IdMgrAdd(&s_ids, frame);
    ++s_live;
    FrNonclientOnFrameCreate(frame);
    FrRectOnFrameCreate(frame);
    FrRelationsLink(frame, parent, childId, nameHash);
    frame->state = kFrStateAtCreation;
    frame->style = style;
    FrTextOnFrameCreate(frame, parent);
    FrTimerOnFrameCreate(frame);
    frame->tip = nullptr;
    frame->userData = 0;
    return frame;
}

void ReleaseHandle(FrFrame* frame) {
    HFrame handle = frame->chain.handle;
    ASSERT(s_ids.slots[handle] == frame);
    s_ids.slots[handle] = kDestroyed;
    s_pending.Add(handle);
    FrBroadcastOnFrameDestroy(frame);
    ASSERT(s_live);
    --s_live;
}

void Destroy(FrFrame* frame) {
    ASSERT(FrStateTest(frame, kFrStateCreated));
    HFrame handle = frame->chain.handle;
    // A procedure may destroy the frame itself while it hears of the
    // destruction; that inner call finishes the job without a second
    // notification, and this one finds the handle gone.
    if (!FrStateTest(frame, kFrStateDestroying)) {
        FrStateUpdate(frame, kFrStateDestroying, 0, 0);
        FrNotify(frame, kFrNotifyDestroyed.code, 0, 0);
    }
    if (!FrIsValid(handle))
        return;
    while (FrFrame* child = FrRelationsLastChild(frame)) {
        Destroy(child);
        if (!FrIsValid(handle))
            return;
    }
    if (!FrRelationsLeaveWindows(frame))
        return;
    if (!FrChainDestroy(frame))
        return;
    FrKeyDropRegistrations(frame);
    FrMouseDropCaptures(frame);
    FrTextOnFrameDestroy(frame);
    FrTipOnFrameDestroy(frame);
    FrTimerOnFrameDestroy(frame);
    FrRelationsRelease(frame);
    FrRectOnFrameDestroy(frame);
    FrNonclientOnFrameDestroy(frame);
    ReleaseHandle(frame);
    FrMouseOnFrameDestroy(frame);
    FrLayoutOnFrameDestroy(frame);
    FrKeyOnFrameDestroy(frame);
    FrCursorOnFrameDestroy(frame);
    FrContentDestroy(frame);
    FrCacheOnFrameDestroy(frame);
    if (frame == s_root)
        s_root = nullptr;
    frame->~FrFrame();
    MemFree(frame);
    if (!s_live)
        FrProcReleaseAll();
}

}  // namespace

FrFrame* FrGetRecord(HFrame frame) {
    ASSERT(FrIsValid(frame));
    return static_cast<FrFrame*>(s_ids.slots[frame]);
}

FrFrame* FrGetRecordOrRoot(HFrame frame) {
    if (frame)
        return FrGetRecord(frame);
    ASSERT(s_root);
    return s_root;
}

FrFrame* FrGetRoot() { return s_root; }

uint32_t FrLiveCount() { return s_live; }

int FrIsValid(HFrame frame) {
    if (frame >= s_ids.slots.Count())
        return 0;
    void* entry = s_ids.slots[frame];
    return entry && entry != kDestroyed;
}

int FrIsDestroying(HFrame frame) { return FrStateTest(FrGetRecord(frame), kFrStateDestroying) ? 1 : 0; }

void FrStateUpdate(FrFrame* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    uint32_t old = frame->state;
    uint32_t state = toggle ^ (set | (old & ~clear));
    uint32_t changed = old ^ state;
    frame->state = state;
    FrCacheOnStateChange(frame, state, changed);
    FrContentOnStateChange(frame, state, changed);
    FrKeyOnStateChange(frame, state, changed);
    FrMouseOnStateChange(frame, state, changed);
    FrTextOnStateChange(frame, state, changed);
}

int FrDrawableChanged(uint32_t newState, uint32_t changed) {
    uint32_t oldState = newState ^ changed;
    bool was = !(oldState & kFrStateNotDrawable);
    bool is = !(newState & kFrStateNotDrawable);
    return was != is ? 1 : 0;
}

void FrReleaseDestroyedHandles() {
    // In the order they were destroyed, so the last one destroyed is the
    // first one reused.
    for (uint32_t handle : s_pending) {
        ASSERT(s_ids.slots[handle] == kDestroyed);
        IdMgrRemove(&s_ids, handle);
    }
    s_pending.Clear();
}

void FrReleaseAllHandles() {
    FrReleaseDestroyedHandles();
    // With no frame left the table starts afresh: what it grew to is the
    // busiest moment of the run that ended.
    if (!s_live) {
        IdMgrDestroy(&s_ids);
        s_pending.Free();
    }
}

// The root: no parent, no procedure, no name, no notifications.
void FrCreateRoot() {
    s_root = Build(nullptr, 0, 0, 0);
    FrStateUpdate(s_root, kFrStateCreated, 0, 0);
}

void FrDestroyRoot() {
    if (s_root)
        Destroy(s_root);
}

HFrame FrCreate(HFrame parent, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData,
                const wchar_t* layoutName) {
    FrFrame* parentRecord = FrGetRecordOrRoot(parent);
    ASSERT(proc);
    uint32_t nameHash = layoutName && *layoutName ? StrHashNoCaseW(layoutName) : 0;
    FrFrame* frame = Build(parentRecord, style, childId, nameHash);
    HFrame handle = frame->chain.handle;

    Array<uintptr_t> initial{8};
    FrChainName(frame, proc, userData, parentRecord->chain.handle, &initial);
    // The parts' own set-up sees the style with the bits the procedures added.
    FrContentOnSetUp(frame);
    FrKeyOnSetUp(frame);
    FrMouseOnSetUp(frame);
    FrRectOnSetUp(frame);
    FrRelationsSetUp(frame);
    uint32_t initialState = 0;
    if (frame->style & kFrStyleHidden)
        initialState |= kFrStateHidden;
    if (frame->style & kFrStyleDisabled)
        initialState |= kFrStateDisabled;
    if (initialState)
        FrStateUpdate(frame, initialState, 0, 0);
    FrChainCreate(frame, initial);
    // A window is activated only once its handlers are live, so that they
    // hear both halves of their own activation.
    if (frame->style & kFrStyleWindow)
        FrRelationsRegisterWindow(frame);
    if (!FrIsValid(handle))
        return handle;
    FrStateUpdate(frame, kFrStateCreated, 0, 0);
    FrNotify(frame, kFrNotifyCreated.code, 0, 0);
    if (FrIsValid(handle))
        FrSendToFrame(frame, kFrCodeCreated.code, 0, 0);
    return handle;
}

void FrDestroy(HFrame frame) {
    ASSERT(frame);
    if (FrIsValid(frame))
        Destroy(FrGetRecord(frame));
}

int FrClose(HFrame handle) {
    FrFrame* frame = FrGetRecord(handle);
    uint32_t veto = 0;
    FrSendToFrame(frame, kFrCodeMayClose.code, 0, uintptr_t(&veto));
    if (!FrIsValid(handle))
        return 1;
    if (veto)
        return 0;
    FrNotify(frame, kFrNotifyMayClose.code, 0, uintptr_t(&veto));
    if (!FrIsValid(handle))
        return 1;
    if (veto)
        return 0;
    Destroy(frame);
    return 1;
}

void FrDestroyChildren(HFrame handle) {
    FrFrame* frame = FrGetRecord(handle);
    while (FrIsValid(handle)) {
        FrFrame* child = FrRelationsLastChild(frame);
        if (!child)
            break;
        Destroy(child);
    }
}

namespace {

// A frame already in the asked state hears nothing; otherwise the bit
// flips and the frame's answer to the code is the result.
int SetStateBit(HFrame handle, uint32_t bit, uint32_t code, int on) {
    FrFrame* frame = FrGetRecord(handle);
    bool isOn = !FrStateTest(frame, bit);
    if (isOn == (on != 0))
        return isOn ? 1 : 0;
    FrStateUpdate(frame, 0, 0, bit);
    return int(FrSendToFrame(frame, code, uintptr_t(on), 0));
}

void SetOrClear(HFrame handle, uint32_t bit, bool set) {
    FrStateUpdate(FrGetRecord(handle), set ? bit : 0, set ? 0 : bit, 0);
}

// One colour per content layer: grey level and alpha. The two top layers
// darken what lies below them.
struct BoxColour {
    uint8_t grey;
    uint8_t alpha;
};
constexpr BoxColour kBoxColours[] = {{0, 255},   {32, 255},  {128, 255}, {255, 255}, {128, 255},
                                     {128, 255}, {255, 255}, {255, 255}, {0, 32},    {0, 32}};
static_assert(std::size(kBoxColours) == kFrContentLayers);

}  // namespace

int FrEnable(HFrame frame, int enable) { return SetStateBit(frame, kFrStateDisabled, kFrCodeEnable.code, enable); }

int FrShow(HFrame frame, int show) { return SetStateBit(frame, kFrStateHidden, kFrCodeShow.code, show); }

int FrIsEnabled(HFrame frame) { return FrStateTest(FrGetRecord(frame), kFrStateDisabled) ? 0 : 1; }

int FrIsShown(HFrame frame) { return FrStateTest(FrGetRecord(frame), kFrStateHidden) ? 0 : 1; }

int FrIsFocus(HFrame frame) { return FrStateTest(FrGetRecord(frame), kFrStateFocus) ? 1 : 0; }

int FrIsMouseOver(HFrame frame) { return FrStateTest(FrGetRecord(frame), kFrStateMouseOver) ? 1 : 0; }

uint32_t FrTestStyle(HFrame frame, uint32_t mask) { return FrGetRecord(frame)->style & mask; }

int FrIsEnabledInTree(HFrame handle) {
    for (FrFrame* frame = FrGetRecord(handle); frame;
         frame = frame->relations.parent ? FrFrameOfRelations(frame->relations.parent) : nullptr) {
        if (FrStateTest(frame, kFrStateDisabled))
            return 0;
        if (frame->style & (kFrStyleWindow | kFrStyleOverlay))
            break;
    }
    return 1;
}

void FrSetHideWithUi(HFrame frame, int hide) { SetOrClear(frame, kFrStateHideWithUi, hide != 0); }

void FrEnableRenderPass(HFrame frame, int enable) { SetOrClear(frame, kFrStateNoRenderPass, enable == 0); }

void FrSetOwnAlpha(HFrame frame, int on) { SetOrClear(frame, kFrStateOwnAlpha, on != 0); }

void FrSetUserData(HFrame frame, uintptr_t value) { FrGetRecord(frame)->userData = value; }

uintptr_t FrGetUserData(HFrame frame) { return FrGetRecord(frame)->userData; }

void FrCheckHandle(HFrame frame) { FrGetRecord(frame); }

void FrSetLanguage(uint32_t language, uint32_t flags) {
    if (!(flags & 1)) {
        FrFontSetLanguage(language);
        FrScreenSizeReapply();
        FrRelayoutAll();
    }
    FrNonclientDecodeAll();
    // The controls decode their texts again with the record's flag.
    const FrLanguageRecord record = {language, (flags >> 1) & 1};
    FrBroadcastVia(FrBroadcastFramework, kFrEvtLanguage, &record);
}

void FrSetFontSize(int32_t level) {
    FrFontSetSizeLevel(level);
    FrScreenSizeReapply();
    FrRelayoutAll();
}

int32_t FrGetFontSize() { return FrFontGetSizeLevel(); }

uintptr_t FrDefBoxProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code != kFrCodeBoxRequest.code)
        return FrDefProc(message, wparam, lparam);
    auto* request = FrWParam(kFrCodeBoxRequest, wparam);
    ASSERT(request);
    ASSERT(request->layer < kFrContentLayers);
    const BoxColour& c = kBoxColours[request->layer];
    uint32_t argb = uint32_t(c.alpha) << 24 | uint32_t(c.grey) * 0x010101u;
    HGrMaterial material = GrBuildSolidMaterial(argb, 0, 0);
    ASSERT(material);
    FrAddModel(message->frame, request->rect, material, {1, 1}, {0, 0}, request->layer, request->model);
    HandleClose(material);
    return 0;
}

void FrSendBoxRequest(HFrame frame, uint32_t kind, uint32_t state, const FrRect* rect, uint32_t layer,
                      HHandle* out) {
    FrFrame* record = FrGetRecord(frame);
    ASSERT(rect);
    FrBoxRequest request = {kind, state, *rect, layer, out};
    FrSendToFrame(record, kFrCodeBoxRequest.code, uintptr_t(&request), 0);
}

int FrIsKeyDown(uint32_t key) {
    ASSERT(key < kFrKeyMapCount);
    return EvtIsKeyDown(key) ? 1 : 0;
}

int FrIsKeyDownNow(uint32_t key) {
    ASSERT(key < kFrKeyMapCount);
    return EvtIsKeyToggled(key) ? 1 : 0;
}

int FrIsButtonDown(uint32_t button) {
    ASSERT(button <= 4);
    // The event system counts 1 middle and 2 right.
    uint32_t event = button == 1 ? 2 : button == 2 ? 1 : button;
    return EvtIsMouseButtonDown(event) ? 1 : 0;
}
