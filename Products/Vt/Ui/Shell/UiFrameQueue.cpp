#include "UiFrameQueue.h"
#include "FrCodes.h"
#include "UiFrameQueueLocal.h"
#include "Array.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"

namespace {

constexpr uintptr_t kNotQueued = uintptr_t(-1);
constexpr uint32_t kNoStamp = 0xFFFFFFFFu;

// One per queue container, sorted by key ascending (unsigned). The key is
// the complement of the priority, so higher priorities come first and a
// negative priority, whose complement is small, before all of them.
struct Queue {
    HFrame container;
    uint32_t key;
};

// One set of queues for the whole program: pop-ups of different layers
// compete for the one place on screen.
Array<Queue> s_queues{32};
HFrame s_shown;
uint32_t s_stamp;

bool IsQueued(HFrame child) { return FrGetUserData(child) != kNotQueued; }

// Stamps are never -1, which marks a child that is not queued.
uint32_t NextStamp() {
    if (++s_stamp == kNoStamp)
        s_stamp = 0;
    return s_stamp;
}

void Show(HFrame child) {
    s_shown = child;
    FrShow(child, 1);
    FrSend(child, kUiFrameQueueChildShown);
    FrBroadcast(kUiEvtFrameQueueShow, 1);
    HFrame container = FrGetParent(child);
    FrInvalidateSize(container);
    FrRequestLayout(container);
}

// The queue's first queued child in child order: children are moved to the
// end when queued, so this is the one queued earliest.
HFrame Candidate(HFrame container) {
    for (HFrame child = FrGetChildByOrder(container, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(container, kFrNextChild, child))
        if (IsQueued(child))
            return child;
    return 0;
}

// Only the highest priority that has a candidate competes; among its
// queues the candidate with the smallest stamp wins.
void Pick() {
    if (s_shown)
        return;
    HFrame best = 0;
    uint32_t bestStamp = 0;
    for (uint32_t i = 0; i < s_queues.Count(); ++i) {
        if (best && s_queues[i].key != s_queues[i - 1].key)
            break;
        HFrame container = s_queues[i].container;
        if (FrIsDestroying(container))
            continue;
        HFrame candidate = Candidate(container);
        if (!candidate)
            continue;
        uint32_t stamp = uint32_t(FrGetUserData(candidate));
        if (!best || stamp < bestStamp) {
            best = candidate;
            bestStamp = stamp;
        }
    }
    if (best)
        Show(best);
}

void Enqueue(HFrame child) {
    if (child == s_shown || IsQueued(child))
        return;
    FrSetUserData(child, NextStamp());
    FrMoveInOrder(child, 1, 0);
    Pick();
}

void Dequeue(HFrame child, bool hide) {
    FrSetUserData(child, kNotQueued);
    FrMoveInOrder(child, 1, 0);
    if (hide) {
        FrShow(child, 0);
        FrBroadcast(kUiEvtFrameQueueShow);
    }
    if (child == s_shown) {
        s_shown = 0;
        Pick();
    }
}

uint32_t FindQueue(HFrame container) {
    for (uint32_t i = 0; i < s_queues.Count(); ++i)
        if (s_queues[i].container == container)
            return i;
    return s_queues.Count();
}

// A new queue goes before older ones of its priority.
void Register(HFrame container, int32_t priority) {
    if (s_queues.Empty())
        s_stamp = 0;
    uint32_t key = ~uint32_t(priority);
    uint32_t low = 0, high = s_queues.Count();
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (s_queues[mid].key < key)
            low = mid + 1;
        else
            high = mid;
    }
    s_queues.Insert(low, {container, key});
}

void Unregister(HFrame container) {
    uint32_t at = FindQueue(container);
    ASSERT(at < s_queues.Count());
    s_queues.RemoveAt(at);
    // The shown child went with its queue: another pop-up takes its place.
    if (s_shown && (!FrIsValid(s_shown) || FrGetParent(s_shown) == container)) {
        s_shown = 0;
        Pick();
    }
}

HFrame CreateQueued(HFrame container, const UiPlacementChildRecord* record) {
    HFrame child = 0;
    FrSend(container, kUiPlacementCreateChild, record, &child);
    FrShow(child, 0);
    FrSetUserData(child, record->param);
    if (record->param == kNotQueued)
        return child;
    FrSetUserData(child, NextStamp());
    if (!s_shown)
        Show(child);
    else if (FrGetParent(s_shown) == container)
        FrSend(s_shown, kUiFrameQueueChildWaiting);
    return child;
}

// A hidden child is closed at once; a shown one that is not queued is not
// the queue's to close; a shown and queued one is asked whether it may go
// from the screen, and leaves the queue either way.
void Close(HFrame container, int32_t childId) {
    HFrame child = FrGetChild(container, childId);
    if (!child)
        return;
    if (!FrIsShown(child)) {
        FrDestroy(child);
        return;
    }
    if (!IsQueued(child))
        return;
    uint32_t mayHide = 1;
    FrSend(child, kUiFrameQueueChildMayHide, {}, &mayHide);
    if (FrIsValid(child))
        Dequeue(child, mayHide != 0);
}

bool HasLaterQueued(HFrame container, HFrame child) {
    for (HFrame c = FrGetChildByOrder(container, kFrNextChild, child); c;
         c = FrGetChildByOrder(container, kFrNextChild, c))
        if (IsQueued(c))
            return true;
    return false;
}

bool OnlyChild(HFrame container, HFrame child) {
    return FrGetChildByOrder(container, kFrFirstChild, 0) == child &&
           !FrGetChildByOrder(container, kFrNextChild, child);
}

uintptr_t OnChild(const FrMessage* m, const FrNotifyRecord* r) {
    HFrame child = r->frame;
    switch (r->code) {
    case kFrNotifyDestroyed.code:
        Dequeue(child, true);
        if ((m->style & kUiFrameQueueStyleSelfDestroy) && !FrIsDestroying(m->frame) && OnlyChild(m->frame, child))
            FrDestroy(m->frame);
        return 0;
    case kUiFrameQueueDequeueHide.code:
        Dequeue(child, true);
        return 0;
    case kUiFrameQueueDequeue.code:
        Dequeue(child, false);
        return 0;
    case kUiFrameQueueHide.code:
        FrShow(child, 0);
        FrBroadcast(kUiEvtFrameQueueShow);
        return 0;
    case kUiFrameQueueEnqueue.code:
        Enqueue(child);
        return 0;
    case kUiFrameQueueIsShown.code:
        return child == s_shown ? 1 : 0;
    case kUiFrameQueueHasLater.code:
        return HasLaterQueued(m->frame, child) ? 1 : 0;
    default:
        return 0;
    }
}

}  // namespace

uintptr_t UiFrameQueueProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->base = UiPlacementContainerProc;
        // The placement's alignment starts centred: the creation parameter
        // is the queue's record, not alignment flags.
        *record->baseUserData = 0;
        break;
    }
    case kFrCodeCreate.code: {
        auto* record = FrCreateData<const UiFrameQueueCreateRecord*>(w);
        ASSERT(record);
        Register(m->frame, record->priority);
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        break;
    }
    case kFrCodeDestroy.code:
        Unregister(m->frame);
        break;
    case kFrCodeChildNotify.code: {
        auto* r = FrWParam(kFrCodeChildNotify, w);
        if (r->code == kFrNotifyDestroyed.code || (r->code >= kUiFrameQueueDequeueHide.code && r->code <= kUiFrameQueueHasLater.code)) {
            uintptr_t answer = OnChild(m, r);
            FrDefProc(m, w, l);
            return answer;
        }
        break;
    }
    case kUiFrameQueueDestroyAll.code:
        FrDestroyChildren(m->frame);
        break;
    case kUiFrameQueueClose.code:
        Close(m->frame, FrWParam(kUiFrameQueueClose, w));
        break;
    case kUiFrameQueueCreateChild.code: {
        HFrame child = CreateQueued(m->frame, FrWParam(kUiFrameQueueCreateChild, w));
        if (HFrame* out = FrLParam(kUiFrameQueueCreateChild, l))
            *out = child;
        return child;
    }
    case kUiFrameQueueGetChild.code: {
        HFrame child = FrGetChild(m->frame, FrWParam(kUiFrameQueueGetChild, w));
        if (HFrame* out = FrLParam(kUiFrameQueueGetChild, l))
            *out = child;
        return child;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

HFrame UiFrameQueueGetShown() { return s_shown; }

HFrame UiFrameQueueCreateChild(HFrame queue, uint32_t style, int32_t childId, FrProc proc, uintptr_t param) {
    UiPlacementChildRecord record = {style, childId, proc, param};
    HFrame child = 0;
    FrSend(queue, kUiFrameQueueCreateChild, &record, &child);
    return child;
}

uint32_t UiFrameQueueGetStamp() { return s_stamp; }
void UiFrameQueueSetStamp(uint32_t stamp) { s_stamp = stamp; }
HFrame UiFrameQueueAt(uint32_t index) { return index < s_queues.Count() ? s_queues[index].container : 0; }
