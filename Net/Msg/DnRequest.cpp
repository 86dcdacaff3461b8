/*
 * Turns the client's file requests into file-client batches. In a nonzero mode, ids with the same
 * flags are collected and sent as one request when the flags change, when kFlagSend arrives, or
 * when a pump, poll or mode change flushes them. Requests tracked in list A or B keep their ids,
 * flags and batch, so suspension can cancel them and a resume can send them again. Callbacks wait
 * until a poll sees everything done, and DnPoll also drives the shared tracker that screens read.
 */
#include "DnLocal.h"
#include "ConstManifest.h"
#include "ConstText.h"
#include "EdError.h"
#include "EvtApi.h"
#include "ExeTime.h"
#include "FcApi.h"
#include "Mem.h"
#include "OsPatch.h"
#include "OsSingleInstance.h"
#include "Path.h"
#include "Prop.h"
#include <cstring>

// What the rest of the client sees of content download: requests with
// priorities, collected while a screen asks for many lists at once,
// tracked so that a cinematic can suspend them, and callbacks once
// everything asked for is there. Main event context and start-up thread
// only; nothing here is locked.

static_assert(sizeof(FcProgress) == sizeof(Dn::CProgress));

enum : uint32_t {
    kFlagTrackA = kDnTrackA,
    kFlagSend = kDnSendNow,
    kFlagNoExpand = kDnNoExpand,
    kFlagLowPriority = kDnLowPriority,
    kFlagUrgent = kDnUrgent,
    kFlagWholeList = kDnWholeList,
    kFlagTrackB = kDnTrackB,
};

namespace {
// Batch ~0u also marks a record that was cancelled or refused while suspended; its ids are kept so
// it can be requested again.
struct CTracked {
    Array<uint32_t> ids{64};
    uint32_t flags = 0;
    uint32_t batch = ~0u;  // not sent
};
using CallbackList = Array<void (*)()>;
}  // namespace

static bool s_enabled;
static bool s_suspended;
static uint32_t s_mode;
// Set by every request actually sent and cleared by Complete; while it is false, DnAddCallback
// runs callbacks at once.
static bool s_requested;
static Array<uint32_t> s_collected{64};
static uint32_t s_collectedFlags;
static Array<CTracked*> s_lists[2] = {Array<CTracked*>(64), Array<CTracked*>(64)};  // A, B
// Index 0 holds callbacks for list 1, which run on every completion; index 1 holds those for list
// 2, which run only in state 3. Each list is sorted by function address.
static CallbackList s_callbacks[2] = {CallbackList(64), CallbackList(64)};
static Dn::CTracker s_tracker;

// Whether the calling thread runs an event context (the start-up thread
// has none, and no property set either).
bool DnInEventContext() { return ExeThreadGetSlots() && PropGet(kPropSlotEventContext); }

static Dn::CProgress Progress(uint32_t* state) {
    FcProgress fc;
    uint32_t s = FcGetProgress(&fc);
    if (state)
        *state = s;
    Dn::CProgress p;
    // A bytewise copy: the two structs share size and field order.
    memcpy(&p, &fc, sizeof p);
    return p;
}

static void FreeList(uint32_t list) {
    for (CTracked* record : s_lists[list])
        delete record;
    // Records are deleted without cancelling their batches; callers that need a cancel do it
    // first.
    s_lists[list].Free();
}

void DnInit(uint32_t enable) {
    s_enabled = enable != 0;
    if (!s_enabled) {
        FreeList(0);
        FreeList(1);
    }
}

uint32_t DnIsEnabled() { return s_enabled ? 1 : 0; }

uint32_t DnStart() {
    ASSERT(!DnInEventContext());
    if (!OsPatchFinish()) {
        DnArchiveOpen(0);  // this run only finished an update
        return 0;
    }
    bool timedOut = false;
    if (SingleInstanceCheck(PathGetProductName(), &timedOut)) {
        if (timedOut)
            DnErrorShow(ConstTxtEmbGet(11));
        DnArchiveOpen(0);
        return 0;
    }
    return DnArchiveOpen(1);
}

uint32_t DnRequest(uint32_t count, const uint32_t* ids, uint32_t flags) {
    ASSERT(count && ids && s_enabled);
    ASSERT(!(flags & kFlagLowPriority) || (flags & (kFlagTrackA | kFlagTrackB)));
    ASSERT(!(flags & kFlagLowPriority) || !(s_tracker.flags & Dn::kTrackNoLowPriority));
    if (s_suspended && (flags & (kFlagTrackA | kFlagTrackB)))
        return ~0u;  // sent again when the cinematic ends
    // Urgent wins over low priority, and plain requests get 1. For example, urgent, low priority
    // and whole list together give 2 | 0x40 = 0x42.
    uint32_t fcFlags = (flags & kFlagUrgent) ? 2 : (flags & kFlagLowPriority) ? 0 : 1;
    if (flags & kFlagNoExpand)
        fcFlags |= 0x20;
    if (flags & kFlagWholeList)
        fcFlags |= 0x40;
    uint32_t batch = FcRequestFiles(ids, count, fcFlags);
    s_requested = true;
    return batch;
}

static void RequestNow(uint32_t count, const uint32_t* ids, uint32_t flags) {
    uint32_t batch = DnRequest(count, ids, flags);
    // B wins when both track flags are set; untracked requests are not recorded.
    uint32_t list = (flags & kFlagTrackB) ? 1 : (flags & kFlagTrackA) ? 0 : 2;
    if (list < 2) {
        auto* record = new CTracked;
        record->ids.AddRange(ids, count);
        record->flags = flags;
        record->batch = batch;
        s_lists[list].Add(record);
    }
    if (flags & kFlagSend)
        s_tracker.flags &= ~Dn::kTrackFrozen;
}

static void SendCollected() {
    if (s_collected.Empty())
        return;
    RequestNow(s_collected.Count(), s_collected.Data(), s_collectedFlags);
    s_collected.Clear();
}

void DnRequestFileList(uint32_t count, const uint32_t* ids, uint32_t flags) {
    if (!count || !s_enabled)
        return;
    ASSERT(ids);
    // A batch carries a single set of flags. For example, in a collecting mode, a call with flags
    // 0 followed by one with kFlagTrackB sends the first call's ids when the second arrives. With
    // kFlagSend, the ids just added go out at once.
    if (!s_collected.Empty() && (s_mode == 0 || flags != s_collectedFlags))
        SendCollected();
    if (s_mode) {
        s_collected.AddRange(ids, count);
        s_collectedFlags = flags;
        if (flags & kFlagSend)
            SendCollected();
        return;
    }
    RequestNow(count, ids, flags);
}

void DnSetMode(uint32_t mode) {
    // Collected ids are sent under the file-client mode they were gathered in before it changes.
    SendCollected();
    static const uint32_t kFcModes[5] = {1, 0x40000002u, 0x40000002u, 1, 0xC0000002u};
    ASSERT(mode <= 4);
    s_mode = mode;
    FcSetMode(kFcModes[mode]);
}

void DnCancelTracked(uint32_t list) {
    ASSERT(list < 2);
    Array<CTracked*>& records = s_lists[list];
    // Walked backwards so RemoveAt skips nothing. Batches below state 3 are cancelled but their
    // records are kept for a later resend; records in any other state are dropped.
    for (uint32_t i = records.Count(); i-- > 0;) {
        CTracked* record = records[i];
        if (record->batch == ~0u)
            continue;
        if (FcGetState(record->batch) < 3) {
            FcCancel(record->batch);
            record->batch = ~0u;
        } else {
            delete record;
            records.RemoveAt(i);
        }
    }
}

void DnCancelAll() {
    // Collected ids are sent first, so tracked ones among them are recorded and cancelled with the
    // rest.
    SendCollected();
    for (uint32_t list = 0; list < 2; ++list) {
        for (CTracked* record : s_lists[list]) {
            if (record->batch != ~0u && FcGetState(record->batch) < 3)
                FcCancel(record->batch);
        }
        FreeList(list);
    }
}

void DnSetSuspended(uint32_t suspended) {
    s_suspended = suspended != 0;
    if (s_suspended) {
        DnCancelTracked(0);
        DnCancelTracked(1);
        return;
    }
    for (uint32_t list = 0; list < 2; ++list) {
        for (CTracked* record : s_lists[list])
            record->batch = DnRequest(record->ids.Count(), record->ids.Data(), record->flags);
    }
}

uint32_t DnIsSuspended() { return s_suspended ? 1 : 0; }
uint32_t DnLowPriorityForbidden() { return (s_tracker.flags & Dn::kTrackNoLowPriority) ? 1 : 0; }

void DnRequestStartLists(uint32_t which) {
    for (CTracked* record : s_lists[1]) {
        if (record->batch != ~0u && FcGetState(record->batch) < 3)
            FcCancel(record->batch);
    }
    FreeList(1);
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(1, &count);
    // Only 1 and 2 request anything. With 2, both manifests are tracked in list B, which lets the
    // second be low priority.
    if (which == 1) {
        DnRequestFileList(count, ids, 0);
    } else if (which == 2) {
        DnRequestFileList(count, ids, kFlagTrackB);
        ids = ConstManifestGet(2, &count);
        DnRequestFileList(count, ids, kFlagTrackB | kFlagLowPriority);
    }
}

void DnAddCallback(void (*function)(), uint32_t list) {
    ASSERT(function && (list == 1 || list == 2));
    if (!s_requested) {
        function();
        return;
    }
    CallbackList& callbacks = s_callbacks[list - 1];
    uint32_t at = 0;
    // Insertion by address keeps the list sorted, and a function already queued for that list is
    // not added twice.
    while (at < callbacks.Count() && reinterpret_cast<uintptr_t>(callbacks[at]) < reinterpret_cast<uintptr_t>(function))
        ++at;
    if (at == callbacks.Count() || callbacks[at] != function)
        callbacks.Insert(at, function);
}

void DnRemoveCallback(void (*function)()) {
    SendCollected();
    for (CallbackList& callbacks : s_callbacks) {
        for (uint32_t i = callbacks.Count(); i-- > 0;) {
            if (callbacks[i] == function)
                callbacks.RemoveAt(i);
        }
    }
}

uint32_t DnWasRequested() { return s_requested ? 1 : 0; }

// Unlike DnPump, collected ids stay unsent.
uint32_t DnPumpNoSend() { return FcPumpArchive(); }

uint32_t DnPump() {
    ASSERT(PropIsInteractive());
    SendCollected();
    return FcPumpArchive();
}

void DnTrackBegin(uint32_t freeze, uint32_t forbidLowPriority) {
    SendCollected();
    DnArchiveSetAutoCommit(0);  // no commit while a screen tracks a download
    FcPumpArchive();
    uint32_t flags = (freeze ? uint32_t(Dn::kTrackFrozen) : 0u) | (forbidLowPriority ? uint32_t(Dn::kTrackNoLowPriority) : 0u);
    uint32_t now = ExeTimeGetMs();
    // The baseline is taken after flushing and pumping, so progress and bytes count from this
    // point.
    DnTrackReset(&s_tracker, flags, Progress(nullptr), now);
    s_tracker.lastCommitMs = now;
}

void DnTrackEnd() {
    DnArchiveSetAutoCommit(1);
    s_tracker.flags = 0;
}

static void RunCallbacks(CallbackList& callbacks) {
    // From the last to the first; each runs once and is gone.
    while (!callbacks.Empty())
        callbacks.Pop()();
}

static void Complete(uint32_t state, const Dn::CProgress& p) {
    // Until the request is resolved nothing is created yet, which is not
    // the same as everything being done.
    if (p.done != p.created || p.waiting)
        return;
    // Cleared before the callbacks run, so a callback added from inside one runs at once.
    s_requested = false;
    RunCallbacks(s_callbacks[0]);
    if (state == 3) {
        // While suspended, the records stay for the resend.
        if (!s_suspended) {
            FreeList(0);
            FreeList(1);
        }
        RunCallbacks(s_callbacks[1]);
    }
}

void DnPoll(uint32_t* key, uint32_t* percent, uint32_t* units, uint32_t* phase, uint32_t* bytes, uint32_t* rate,
            int32_t* remaining) {
    Dn::CPoll poll = {};
    poll.remaining = -1;
    if (!s_enabled) {
        // Disabled downloads report fixed figures: frozen 0 and 0, otherwise 100 percent and 4096
        // units, phase 4.
        bool frozen = s_tracker.flags & Dn::kTrackFrozen;
        poll.percent = frozen ? 0 : 100;
        poll.units = frozen ? 0 : 4096;
        poll.key = poll.percent;
        poll.phase = 4;
    } else {
        SendCollected();
        uint32_t now = ExeTimeGetMs();
        // The signed difference survives the millisecond counter wrapping: last 4294967000 and now
        // 4800 differ by 5096, so the call is made.
        if (int32_t(now - s_tracker.lastCommitMs) >= 5000) {
            s_tracker.lastCommitMs = now;
            DnArchiveSetAutoCommit(0);
        }
        uint32_t state = 0;
        Dn::CProgress p = Progress(&state);
        DnTrackPoll(&s_tracker, state, p, now, &poll);
        Complete(state, p);
    }
    if (key)
        *key = poll.key;
    if (percent)
        *percent = poll.percent;
    if (units)
        *units = poll.units;
    if (phase)
        *phase = poll.phase;
    if (bytes)
        *bytes = poll.bytes;
    if (rate)
        *rate = poll.rate;
    if (remaining)
        *remaining = poll.remaining;
}

uint32_t DnPollBytes(uint32_t* bytes) {
    SendCollected();
    FcPumpArchive();
    uint32_t state = 0;
    Dn::CProgress p = Progress(&state);
    if (bytes)
        *bytes = state == 2 || state == 3 ? p.totalBytes - s_tracker.baseline.totalBytes : 0;
    // Returns the done count while incomplete; 0 once complete and the callbacks have run.
    if (p.done != p.created || p.waiting)
        return p.done;
    Complete(state, p);
    return 0;
}

void DnShutdown() {
    ASSERT(!DnInEventContext());
    DnCloseSplash();
    FcShutdown();
    DnArchiveClose();
    FreeList(0);
    FreeList(1);
    s_collected.Free();
    s_callbacks[0].Free();
    s_callbacks[1].Free();
    s_requested = false;
    s_suspended = false;
    s_mode = 0;
    // s_enabled is left as it was.
    s_tracker = {};
}

uint32_t DnTrackedCount(uint32_t list) {
    ASSERT(list < 2);
    return s_lists[list].Count();
}

uint32_t DnTrackedBatch(uint32_t list, uint32_t index) {
    ASSERT(list < 2 && index < s_lists[list].Count());
    return s_lists[list][index]->batch;
}

uint32_t DnTrackedIds(uint32_t list, uint32_t index) {
    ASSERT(list < 2 && index < s_lists[list].Count());
    return s_lists[list][index]->ids.Count();
}
