#include "FrLocal.h"
#include "EdError.h"
#include "IdMgr.h"
#include "Mem.h"
#include "Str.h"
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
    FrContentOnFrameCreate(frame);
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
        FrNotify(frame, kFrNotifyDestroyed, 0, 0);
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
    FrContentOnFrameDestroy(frame);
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
    FrNotify(frame, kFrNotifyCreated, 0, 0);
    if (FrIsValid(handle))
        FrSendToFrame(frame, kFrCodeCreated, 0, 0);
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
    FrSendToFrame(frame, kFrCodeMayClose, 0, uintptr_t(&veto));
    if (!FrIsValid(handle))
        return 1;
    if (veto)
        return 0;
    FrNotify(frame, kFrNotifyMayClose, 0, uintptr_t(&veto));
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
