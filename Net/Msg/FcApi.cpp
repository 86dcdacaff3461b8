/*
 * Tracks batches of file requests from callers and drives their download through the server layer
 * (FcSrv) and the local store (FcStore). A batch's base ids are resolved through the dependency
 * list into records. Each record points to one FcRequest, which is shared by every batch wanting
 * that file id and kept alive by a reference count. SendLocked walks batches in priority order and
 * sends wanted files to the server. FcFileArrived hands arrivals to the store, and CheckLocked
 * drops records the store finished and completes empty batches. All shared state sits in s_client
 * under one lock, and FcInit must run before any request.
 */
#include "FcApi.h"
#include "EdError.h"
#include "EvtApi.h"
#include "ExeFileArchive.h"
#include "ExeTime.h"
#include "ExeTimer.h"
#include "FcLocal.h"
#include "FcSrv.h"
#include "File.h"
#include "Hash.h"
#include "List.h"
#include "Log.h"
#include "Mem.h"
#include "OsLock.h"
#include "Profile.h"
#include "Prop.h"
#include "Url.h"
#include <new>

namespace {

enum : uint32_t {
    kReqDone = 0x80000000u,    // counted as done
    kReqWhole = 0x40000000u,   // failed verification once: ask for the whole file
    kReqStored = 0x20000000u,  // the store finished it
};

struct FcBatch;

// Lives until refs reaches zero: each batch record holding it counts one, and sitting in the
// flight list counts one more.
struct FcRequest {
    HashLink hashLink;  // by file id; markers are not in the table
    ListLink flightLink;
    uint32_t fileId;    // 0: the cancel marker
    uint32_t baseId;
    // The store's copy, sent with the request; it is sent as 0 once kReqWhole is set.
    uint32_t haveId;
    uint32_t flags;
    uint32_t refs;
    Array<FcBatch*> batches{4};  // every batch holding it, once per record
};

enum : uint32_t {
    kBatchNoDeps = 1,
    kBatchPost = 2,
    kBatchWholeList = 4,
};

// Sits in s_client.batches by descending priority and completes once start reaches the end of
// records.
struct FcBatch {
    ListLink link;
    uint32_t priority;
    // Comes from the owner's property-slot counter, so ids repeat across owners. Internal batches
    // use 0, which FindBatch callers never pass and ContextEnd never removes.
    uint32_t id;
    uint32_t flags;
    // Signalled (and posted to, with kBatchPost) on completion; null for internal batches, which
    // end silently.
    EvtContext* requester;
    void* owner;                  // the caller's property set (null: the default one)
    Array<uint32_t> baseIds{64};  // emptied once resolved
    // Records [start, count) are live; the ones before start were removed
    // once stored. cursor is an index into the same array.
    Array<FcRequest*> records{64};
    uint32_t start;
    // The next record SendLocked considers. It is reset to start when the server is lost or drops
    // requests, so records not in flight get sent again.
    uint32_t cursor;
    uint32_t stored;              // records the store finished and the batch still holds
};

enum : uint32_t {
    kServerActive = 1,
    kServerIdsKnown = 2,
    kRequested = 4,
    kListLoading = 8,
    kListReady = 16,
    kListParsed = 64,
};

// Caps real requests in flight; cancel markers are not counted in flightCount.
constexpr uint32_t kMaxInFlight = 32;
// Entries per request message; a new message is opened only if a full one fits under kMaxInFlight.
constexpr uint32_t kPerMessage = 16;

struct CClient {
    OsLock lock;
    List batches;
    List flight;
    uint32_t flightCount;
    Hash<FcRequest> requests;
    uint32_t flags;
    bool valuesKept;
    uint32_t values[3];  // executable file id, list file id, third
    ExeArchiveFile* archive;
    PropContext* slots;
    HExeTimer listTimer;
    FcDepContext* dep;
    // Reported by FcGetProgress. created and released count only real requests, never markers, so
    // the two match once nothing is left.
    uint32_t created, released, done, doneWithoutDownload;
    // Set by FcInit and cleared by FcShutdown; while it is false, the entry points that check it
    // change nothing.
    bool started;
};

CClient s_client;
// Sets up the lock, both intrusive lists and the request table during static initialisation,
// before any entry point can take the lock.
const bool s_initialized = [] {
    OsLockInit(&s_client.lock);
    ListInit(&s_client.batches, LIST_OFFSET(FcBatch, link));
    ListInit(&s_client.flight, LIST_OFFSET(FcRequest, flightLink));
    s_client.requests.Init(HASH_OFFSET(FcRequest, hashLink), 2048, 2048);
    return true;
}();

}  // namespace

static void ContextEnd(void* counter);
static const bool s_registered = [] {
    // ContextEnd is registered against the file-client slot; it removes the batches of the
    // property set that ends.
    PropRegisterDestroy(kPropSlotFileClient, ContextEnd);
    return true;
}();

// The calling thread's event context; null on a thread without a property
// set (which has none).
static EvtContext* CallerContext() {
    return ExeThreadGetSlots() ? EvtGetContext() : nullptr;
}

// Everything below with "Locked" runs under the client's lock.

static FcRequest* FindRequest(uint32_t fileId) {
    return s_client.requests.Find(HashU32(fileId), [&](FcRequest* r) { return r->fileId == fileId; });
}

// The last reference removes a real request from the table, counts it as released and frees it.
// The request must already be out of the flight list, which holds a reference of its own.
static void Release(FcRequest* r) {
    ASSERT(r->refs);
    if (--r->refs)
        return;
    ASSERT(!ListLinkIsLinked(&r->flightLink));
    if (r->fileId) {
        s_client.requests.Remove(r);
        ++s_client.released;
    }
    r->~FcRequest();
    MemFree(r);
}

// Starts with refs 0; the caller adds the first reference (MakeRecord for a batch record,
// PutInFlight for a marker). Markers stay out of the table and out of created.
static FcRequest* NewRequest(uint32_t fileId, uint32_t baseId) {
    auto* r = new (MEM_ALLOC(sizeof(FcRequest), kMemZero)) FcRequest;
    ListLinkConstruct(&r->flightLink, LIST_OFFSET(FcRequest, flightLink));
    r->fileId = fileId;
    r->baseId = baseId;
    if (fileId) {
        s_client.requests.Insert(r, HashU32(fileId));
        ++s_client.created;
    }
    return r;
}

static void PutInFlight(FcRequest* r) {
    // Appends at the tail, so the flight list keeps send order, which FcRequeueAfter relies on.
    ListInsert(&s_client.flight, r, kListBefore, nullptr);
    ++r->refs;
    // The first real request in flight marks the server layer busy; markers never do.
    if (r->fileId && ++s_client.flightCount == 1)
        FcSrvSetBusy(true);
}

static void TakeOutOfFlight(FcRequest* r) {
    ASSERT(ListLinkIsLinked(&r->flightLink));
    ListUnlink(&r->flightLink);
    // The last real request leaving clears busy; then the flight reference is dropped, which may
    // free the request.
    if (r->fileId && --s_client.flightCount == 0)
        FcSrvSetBusy(false);
    Release(r);
}

// Removes one occurrence of b by swapping in the last entry, so the order is not kept. A request
// held twice by one batch keeps its other entry. The reference that record held is then dropped.
static void DropBatchRef(FcBatch* b, FcRequest* r) {
    for (uint32_t k = r->batches.Count(); k--;) {
        if (r->batches[k] == b) {
            r->batches[k] = r->batches.Last();
            r->batches.SetCount(r->batches.Count() - 1);
            break;
        }
    }
    Release(r);
}

static void DestroyBatch(FcBatch* b) {
    ListUnlink(&b->link);
    // Only records from start on still hold references; those before start were released when they
    // were stored.
    for (uint32_t k = b->start; k < b->records.Count(); ++k) {
        if (FcRequest* r = b->records[k])
            DropBatchRef(b, r);
    }
    b->~FcBatch();
    MemFree(b);
}

// With front, the batch goes ahead of every other one. Otherwise it goes before the first batch of
// lower priority: for priorities 2,1,1,0, a new 1 lands between the last 1 and the 0.
static FcBatch* NewBatch(uint32_t priority, uint32_t id, uint32_t flags, bool front) {
    auto* b = new (MEM_ALLOC(sizeof(FcBatch), kMemZero)) FcBatch;
    ListLinkConstruct(&b->link, LIST_OFFSET(FcBatch, link));
    b->priority = priority;
    b->id = id;
    b->flags = flags;
    b->requester = CallerContext();
    b->owner = ExeThreadGetSlots();
    if (front) {
        ListInsert(&s_client.batches, b, kListAfter, nullptr);
        return b;
    }
    FcBatch* before = nullptr;
    for (auto* o = ListFirstAs<FcBatch>(&s_client.batches); o; o = ListNextAs(&s_client.batches, o)) {
        if (o->priority < priority) {
            before = o;
            break;
        }
    }
    ListInsert(&s_client.batches, b, kListBefore, before);
    return b;
}

// One version of a file for the batch, unless the archive has it.
static void MakeRecord(FcBatch* b, uint32_t fileId, uint32_t baseId) {
    // Pairs left with file id 0 (for example, unexpanded ones) make no record.
    if (!fileId)
        return;
    uint32_t haveId = 0;
    bool parked = false;
    // A true return from the store means no record is made; parked is counted below as done
    // without a download.
    if (FcStoreRegister(&s_client.dep, b->priority, fileId, baseId, &haveId, &parked))
        return;
    // Reuses a request another batch already made, so one file is fetched once however many
    // batches need it.
    FcRequest* r = FindRequest(fileId);
    if (!r)
        r = NewRequest(fileId, baseId);
    if (r->flags & kReqStored) {
        // Stored once and since deleted (a list that failed to parse): the
        // store has a job for it again.
        r->flags &= ~kReqStored;
        for (FcBatch* o : r->batches)
            --o->stored;
    }
    // Counts a parked file as done once, even when several batches reach it.
    if (parked && !(r->flags & kReqDone)) {
        r->flags |= kReqDone;
        ++s_client.done;
        ++s_client.doneWithoutDownload;
    }
    // One reference per record, and the batch is listed in r->batches once per record, so
    // DropBatchRef can undo exactly one.
    ++r->refs;
    *r->batches.Grow(1) = b;
    *b->records.Grow(1) = r;
}

// Resolves the batch's base ids into records; false while the dependency
// list is not ready.
static bool Resolve(FcBatch* b) {
    // Resolve empties baseIds after making the records, so the resolution runs once per batch; a
    // batch made with no ids is resolved from the start.
    if (b->baseIds.Empty())
        return true;
    if (!(s_client.flags & kListReady))
        return false;
    Array<FcPair> pairs{64};
    // A whole-list batch takes every pair the list holds, ignoring its own base ids, including the
    // kFcBaseDepList placeholder. Other batches start each pair with file id 0 and the base id.
    if (b->flags & kBatchWholeList) {
        FcDepListAll(&pairs);
    } else {
        for (uint32_t id : b->baseIds)
            *pairs.Grow(1) = FcPair{0, id};
    }
    FcDepExpand(&pairs, &s_client.dep, (b->flags & kBatchNoDeps) != 0);
    for (const FcPair& p : pairs)
        MakeRecord(b, p.fileId, p.baseId);
    b->baseIds.Free();
    return true;
}

static void SendLocked() {
    // Nothing is sent without an active server; the cursors stay where they are until then.
    if (!(s_client.flags & kServerActive))
        return;
    FcRequestEntry entries[kPerMessage];
    uint32_t n = 0;
    for (auto* b = ListFirstAs<FcBatch>(&s_client.batches); b; b = ListNextAs(&s_client.batches, b)) {
        // An unresolved batch stops the whole walk, so lower-priority batches also wait for the
        // list.
        if (!Resolve(b))
            break;
        // CheckLocked compaction can move start past the cursor.
        if (b->cursor < b->start)
            b->cursor = b->start;
        for (; b->cursor < b->records.Count(); ++b->cursor) {
            FcRequest* r = b->records[b->cursor];
            // Skips null slots, files already stored, and requests already in flight, for example
            // those sent earlier for another batch.
            if (!r || (r->flags & kReqStored) || ListLinkIsLinked(&r->flightLink))
                continue;
            uint32_t haveId = 0;
            if (FcStoreQuery(r->fileId, &haveId) != kFcStoreWanted)
                continue;
            // Stops once 32 are in flight, and opens no new message unless a full 16 fit. With 20
            // in flight, 12 slots remain and nothing new starts, but a message already begun keeps
            // filling up to the cap. The cursor stays on this record for the next call.
            if (s_client.flightCount >= kMaxInFlight || (!n && kMaxInFlight - s_client.flightCount < kPerMessage))
                break;
            // A request that failed verification asks for the whole file by sending have-id 0.
            r->haveId = (r->flags & kReqWhole) ? 0 : haveId;
            PutInFlight(r);
            entries[n++] = FcRequestEntry{r->fileId, r->haveId};
            // A full message goes out at once, and the next entries start a new one.
            if (n == kPerMessage) {
                FcSrvSendRequest(entries, n);
                n = 0;
            }
        }
    }
    if (n)
        FcSrvSendRequest(entries, n);
}

// Marks what the store finished since the last look.
static void CollectStored() {
    // Each finished id is marked once, and every batch holding it gets its stored count raised;
    // ids with no request are ignored.
    Array<uint32_t> ids{64};
    FcStoreTakeFinished(&ids);
    for (uint32_t id : ids) {
        FcRequest* r = FindRequest(id);
        if (!r || (r->flags & kReqStored))
            continue;
        r->flags |= kReqStored;
        for (FcBatch* b : r->batches)
            ++b->stored;
    }
}

static void Complete(FcBatch* b) {
    // Reads everything it needs before DestroyBatch frees the batch; a batch with no requester
    // ends without a signal.
    uint32_t id = b->id;
    EvtContext* requester = b->requester;
    bool post = (b->flags & kBatchPost) != 0;
    DestroyBatch(b);
    if (requester) {
        EvtSignal(requester, id);
        if (post)
            EvtPost(requester, 0, kFcBatchDoneCode, &id, 4);
    }
}

// all: look at every record, not only those already considered for sending.
static void CheckLocked(bool all) {
    // Collects first, so stored counts are current; unresolved batches are skipped below.
    CollectStored();
    FcBatch* next;
    for (auto* b = ListFirstAs<FcBatch>(&s_client.batches); b; b = next) {
        next = ListNextAs(&s_client.batches, b);
        if (!b->baseIds.Empty())
            continue;
        // Without all, only records the cursor has passed are checked: start 3 and cursor 10 give
        // end 10, and cursor 1 gives end 3.
        uint32_t end = all ? b->records.Count() : (b->cursor > b->start ? b->cursor : b->start);
        if (b->stored && end > b->start) {
            // Files are mostly stored in request order, so the stored
            // records sit near the front: look only as far as the last of
            // them, then move the survivors of that stretch to its back,
            // keeping their order (the cursor keeps its index).
            uint32_t i = b->start;
            // Stops just past the last stored record within end: with start 0, stored 2 and
            // records S,U,S,U, i becomes 3.
            for (uint32_t left = b->stored; i < end && left; ++i) {
                FcRequest* r = b->records[i];
                if (r && (r->flags & kReqStored))
                    --left;
            }
            uint32_t w = i;
            // Walks back from i, moving unstored records to the back of [start, i) and releasing
            // stored ones. For S,U,S,U with i 3, both S are dropped, U moves to index 2, and start
            // becomes 2.
            for (uint32_t k = i; k-- > b->start;) {
                FcRequest* r = b->records[k];
                if (r && !(r->flags & kReqStored)) {
                    b->records[--w] = r;
                } else if (r) {
                    --b->stored;
                    DropBatchRef(b, r);
                }
            }
            b->start = w;
        }
        // Completes a batch whose records are all gone, including one that resolved to no records.
        if (b->start == b->records.Count())
            Complete(b);
    }
}

void FcKick(bool check) {
    OsLockEnter(&s_client.lock);
    // Does nothing before FcInit; with check it also collects stored files and completes batches.
    if (s_client.started) {
        SendLocked();
        if (check)
            CheckLocked(false);
    }
    OsLockLeave(&s_client.lock);
}

static int32_t ListTimer(uintptr_t);

static void ArmListLoad() {
    uint32_t f = s_client.flags;
    // Arms the list load once, after the server ids are known and a caller has asked for files;
    // kListLoading keeps it from being armed again.
    if ((f & kServerIdsKnown) && (f & kRequested) && !(f & kListLoading)) {
        s_client.flags |= kListLoading;
        ExeTimerCreate(&s_client.listTimer, ListTimer, 0, 0, s_client.slots);
    }
}

// A new internal batch at the very front for one file version.
static FcBatch* Internal(uint32_t fileId, uint32_t baseId) {
    // Priority 2 at the very front, with id 0 and no requester or owner, so no caller can find or
    // cancel it.
    FcBatch* b = NewBatch(2, 0, 0, true);
    b->requester = nullptr;
    b->owner = nullptr;
    MakeRecord(b, fileId, baseId);
    return b;
}

static void RefetchLocked(uint32_t fileId, uint32_t baseId) {
    FcRequest* r = FindRequest(fileId);
    // A file already marked whole that needs refetching again means the server's second copy also
    // failed, so the active server is dropped.
    if (r && (r->flags & kReqWhole)) {
        LogPrintfA(2, "FcRefetch(): file %#x:%#x failed again; dropping the server", fileId, baseId);
        FcSrvDropActive();
    }
    Internal(fileId, baseId);
    // Looked up again: Internal may have created the request, or made none if the store took the
    // file.
    r = FindRequest(fileId);
    if (r)
        r->flags |= kReqWhole;
}

// A list from the archive or the server that does not parse: the table is
// left empty, the list leaves the archive (or a re-fetch would find it
// present) and comes again whole; a second bad copy drops the server.
static void ListRefused(uint32_t fileId, uint32_t baseId, uint32_t code) {
    LogPrintfA(2, "FcApi: dependency list %#x:%#x refused (%u); fetching it again", fileId, baseId, code);
    ExeFileArchiveDelete(s_client.archive, fileId);
    ExeFileArchiveDelete(s_client.archive, baseId);
    RefetchLocked(fileId, baseId);
}

static uint32_t ParseListLocked(uint32_t fileId, uint32_t baseId, const void* bytes, uint32_t size) {
    uint32_t code = FcDepParse(bytes, size);
    // Both flags are cleared first, so a refused list leaves SendLocked waiting at unresolved
    // batches.
    s_client.flags &= ~(kListReady | kListParsed);
    if (code) {
        ListRefused(fileId, baseId, code);
        return code;
    }
    s_client.flags |= kListParsed;
    FcStoreCleanup();
    // kListReady is set only after FcStoreCleanup returns.
    s_client.flags |= kListReady | kListParsed;
    return 0;
}

void FcListStored(uint32_t fileId, uint32_t baseId, const void* bytes, uint32_t size) {
    OsLockEnter(&s_client.lock);
    // Calls for other base ids change nothing.
    if (baseId == kFcBaseDepList) {
        // Marked stored first, so that a refused list is wanted again.
        CollectStored();
        ParseListLocked(fileId, baseId, bytes, size);
        SendLocked();
        CheckLocked(false);
    }
    OsLockLeave(&s_client.lock);
}

static int32_t ListTimer(uintptr_t) {
    OsLockEnter(&s_client.lock);
    uint32_t listId = s_client.values[1];
    // Without a list id or an archive, only the send and check run.
    if (listId && s_client.archive) {
        uintptr_t token = 0;
        if (ExeFileArchiveOpenEntry(s_client.archive, listId, 0, kExeArchiveEntryRead, &token)) {
            uint32_t size = 0;
            const void* bytes = ExeFileArchiveGetData(s_client.archive, listId, 0, &size);
            ExeFileArchiveCloseEntry(s_client.archive, listId, 0, &token);
            ParseListLocked(listId, kFcBaseDepList, bytes, size);
            // The data is freed only when the archive returned some.
            if (bytes)
                ExeFileFreeData(bytes);
        } else {
            // The list is not in the archive, so an internal front batch fetches it.
            Internal(listId, kFcBaseDepList);
        }
    }
    SendLocked();
    CheckLocked(false);
    OsLockLeave(&s_client.lock);
    // The timer is not rescheduled after this run.
    return kExeTimerUnscheduled;
}

void FcServerChanged(uint32_t exeId, uint32_t listId, uint32_t third) {
    OsLockEnter(&s_client.lock);
    if (!s_client.started) {
        OsLockLeave(&s_client.lock);
        return;
    }
    // A nonzero exeId means a server is active. The first server's three ids are kept until
    // FcShutdown, and a zero exeId means the server was lost.
    if (exeId) {
        if (!s_client.valuesKept) {
            s_client.valuesKept = true;
            s_client.values[0] = exeId;
            s_client.values[1] = listId;
            s_client.values[2] = third;
        }
        s_client.flags |= kServerActive | kServerIdsKnown;
        ArmListLoad();
        SendLocked();
        CheckLocked(false);
    } else {
        // Whatever was asked of the lost server is asked of the next.
        s_client.flags &= ~kServerActive;
        for (auto* b = ListFirstAs<FcBatch>(&s_client.batches); b; b = ListNextAs(&s_client.batches, b))
            b->cursor = b->start;
        // Emptying the flight list also frees markers, since it holds their only reference.
        while (auto* r = ListFirstAs<FcRequest>(&s_client.flight))
            TakeOutOfFlight(r);
    }
    OsLockLeave(&s_client.lock);
}

uint32_t FcFileArrived(uint32_t fileId, uint32_t checksum, uint32_t size, uint32_t storedSize, uint8_t* data) {
    OsLockEnter(&s_client.lock);
    // Before FcInit, every file is refused.
    FcRequest* r = s_client.started ? FindRequest(fileId) : nullptr;
    // A file not asked of this server now (never, or already delivered)
    // is refused, which drops the server; nothing stored is touched.
    if (!r || !ListLinkIsLinked(&r->flightLink)) {
        LogPrintfA(2, "FcFileArrived(): file %#x was not asked for", fileId);
        MemFree(data);
        OsLockLeave(&s_client.lock);
        return 0;
    }
    // When the store refuses, the request stays in flight and nothing is counted; 0 is returned.
    if (!FcStoreArrived(fileId, r->haveId, checksum, size, storedSize, data)) {
        LogPrintfA(2, "FcFileArrived(): file %#x arrived while its earlier copy was being stored", fileId);
        OsLockLeave(&s_client.lock);
        return 0;
    }
    // done counts each request once, however often it is fetched.
    if (!(r->flags & kReqDone)) {
        r->flags |= kReqDone;
        ++s_client.done;
    }
    TakeOutOfFlight(r);
    SendLocked();
    CheckLocked(false);
    OsLockLeave(&s_client.lock);
    return 1;
}

void FcRequeueAfter(uint32_t fileId) {
    OsLockEnter(&s_client.lock);
    FcRequest* found = nullptr;
    // The search stops at the first marker, so the named file is looked for only among requests
    // sent before the next cancel.
    for (auto* r = ListFirstAs<FcRequest>(&s_client.flight); r && r->fileId; r = ListNextAs(&s_client.flight, r)) {
        if (r->fileId == fileId) {
            found = r;
            break;
        }
    }
    // The server dropped everything after the named file, through the next
    // marker; without it, everything through the first marker.
    FcRequest* r = found ? ListNextAs(&s_client.flight, found) : ListFirstAs<FcRequest>(&s_client.flight);
    while (r) {
        FcRequest* next = ListNextAs(&s_client.flight, r);
        bool marker = !r->fileId;
        TakeOutOfFlight(r);
        if (marker)
            break;
        r = next;
    }
    // Requests taken out are still in their batches; rewinding the cursors lets SendLocked send
    // them again.
    for (auto* b = ListFirstAs<FcBatch>(&s_client.batches); b; b = ListNextAs(&s_client.batches, b))
        b->cursor = b->start;
    SendLocked();
    OsLockLeave(&s_client.lock);
}

void FcRefetch(uint32_t fileId, uint32_t baseId) {
    OsLockEnter(&s_client.lock);
    if (s_client.started) {
        RefetchLocked(fileId, baseId);
        SendLocked();
        CheckLocked(false);
    }
    OsLockLeave(&s_client.lock);
}

// The property set of a context that ends takes its batches with it.
static void ContextEnd(void*) {
    // The owner is the property set of the thread running the callback; batches with id 0 are
    // never removed here.
    void* owner = ExeThreadGetSlots();
    OsLockEnter(&s_client.lock);
    FcBatch* next;
    for (auto* b = ListFirstAs<FcBatch>(&s_client.batches); b; b = next) {
        next = ListNextAs(&s_client.batches, b);
        if (b->owner == owner && b->id)
            DestroyBatch(b);
    }
    OsLockLeave(&s_client.lock);
}

static void HostName(uint32_t number, uint32_t flags, wchar_t* out, uint32_t capacity) {
    HostNameFormat(0, L"File", number, 1, capacity, out, flags);
}

// The port that worked last, kept in the profile stored as file id 1.
static uint32_t ReadPort() {
    wchar_t name[4];
    FileIdToName(1, name);
    HProfile profile = ProfileCreate();
    // Returns 0 when the profile cannot be loaded or holds no ClientPort.
    uint32_t port = ProfileLoadFile(profile, name) ? ProfileGetUint(profile, L"File", L"ClientPort", 0, 0) : 0;
    HandleClose(profile);
    return port;
}

static void WritePort(uint32_t port) {
    wchar_t name[4];
    FileIdToName(1, name);
    HProfile profile = ProfileCreate();
    // The existing profile is loaded first, so its other values are saved back along with the
    // port.
    ProfileLoadFile(profile, name);
    ProfileSetUint(profile, L"File", L"ClientPort", port, 0);
    if (!ProfileSaveFile(profile, name))
        LogPrintfA(2, "FcSrvTick(): the client port could not be kept");
    HandleClose(profile);
}

static const FcSrvHooks kHooks = {FcServerChanged, FcFileArrived, FcRequeueAfter};
static const FcSrvPortStore kProfilePort = {ReadPort, WritePort};

// Must run once before any request. The store is bound and started under the lock, and the FcSrv
// calls come after the lock is released.
void FcInit(ExeArchiveFile* archive, uint32_t hostFlags) {
    ASSERT(archive);
    FcStoreBind();
    OsLockEnter(&s_client.lock);
    ASSERT(!s_client.started);
    s_client.started = true;
    s_client.archive = archive;
    s_client.slots = PropContextCreate(kPropNoCreate);
    s_client.flags = 0;
    s_client.valuesKept = false;
    s_client.created = s_client.released = s_client.done = s_client.doneWithoutDownload = 0;
    FcStoreStart(archive, s_client.slots);
    OsLockLeave(&s_client.lock);
    FcSrvSetHostNameProc(HostName);
    // A port store set earlier is kept; only when none is set is the profile used.
    if (!FcSrvHasPortStore())
        FcSrvSetPortStore(&kProfilePort);
    FcSrvStart(&kHooks, hostFlags, s_client.slots);
}

void FcShutdown() {
    OsLockEnter(&s_client.lock);
    bool started = s_client.started;
    OsLockLeave(&s_client.lock);
    if (!started)
        return;
    // FcSrvStop and the timer wait run without the lock, because ListTimer and the server hooks
    // take it; waiting while holding it would deadlock.
    FcSrvStop();
    OsLockEnter(&s_client.lock);
    HExeTimer timer = s_client.listTimer;
    s_client.listTimer = nullptr;
    OsLockLeave(&s_client.lock);
    if (timer)
        ExeTimerDestroy(timer, kExeTimerWait);
    FcStoreStop();
    OsLockEnter(&s_client.lock);
    // The flight references go first, then each batch drops its own, leaving no request alive.
    while (auto* r = ListFirstAs<FcRequest>(&s_client.flight))
        TakeOutOfFlight(r);
    while (auto* b = ListFirstAs<FcBatch>(&s_client.batches))
        DestroyBatch(b);
    PropContextDestroy(s_client.slots);
    s_client.slots = nullptr;
    FcDepFreeContext(s_client.dep);
    s_client.dep = nullptr;
    s_client.archive = nullptr;
    s_client.flags = 0;
    s_client.valuesKept = false;
    s_client.values[0] = s_client.values[1] = s_client.values[2] = 0;
    s_client.started = false;
    OsLockLeave(&s_client.lock);
    FcDepClear();
}

// Matches only batches of the calling thread's property set, so another owner's batch with the
// same id is never found.
static FcBatch* FindBatch(uint32_t id) {
    void* owner = ExeThreadGetSlots();
    for (auto* b = ListFirstAs<FcBatch>(&s_client.batches); b; b = ListNextAs(&s_client.batches, b)) {
        if (b->id == id && b->owner == owner)
            return b;
    }
    return nullptr;
}

uint32_t FcRequestFiles(const uint32_t* baseIds, uint32_t count, uint32_t flags) {
    ASSERT(baseIds || !count);
    OsLockEnter(&s_client.lock);
    ASSERT(s_client.started);
    s_client.flags |= kRequested;
    ArmListLoad();
    // The counter lives in the caller's slot; 0 is never issued.
    uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(PropGet(kPropSlotFileClient))) + 1;
    if (!id)
        id = 1;
    PropSet(kPropSlotFileClient, reinterpret_cast<void*>(uintptr_t(id)));
    ASSERT(!FindBatch(id));
    uint32_t batchFlags = ((flags & kFcNoDependencies) ? uint32_t(kBatchNoDeps) : 0u) |
                          ((flags & kFcPostCompletion) ? uint32_t(kBatchPost) : 0u) |
                          ((flags & kFcWholeList) ? uint32_t(kBatchWholeList) : 0u);
    uint32_t priority = flags & kFcPriorityMask;
    // The same top priority as internal batches, but those are placed ahead of everything.
    ASSERT(priority <= 2);
    FcBatch* b = NewBatch(priority, id, batchFlags, false);
    for (uint32_t k = 0; k < count; ++k) {
        ASSERT(baseIds[k]);
        *b->baseIds.Grow(1) = baseIds[k];
    }
    // A whole-list request without ids still needs one base id, so that Resolve waits for the
    // list.
    if (flags & kFcWholeList && !count)
        *b->baseIds.Grow(1) = kFcBaseDepList;  // unresolved until the list is ready
    SendLocked();
    CheckLocked(false);
    OsLockLeave(&s_client.lock);
    return id;
}

void FcCancel(uint32_t batchId) {
    OsLockEnter(&s_client.lock);
    // A zero or unknown id does nothing.
    if (FcBatch* b = batchId ? FindBatch(batchId) : nullptr) {
        DestroyBatch(b);
        if (ListEmpty(&s_client.batches)) {
            // The server answers with the last file it kept; the marker
            // bounds what its answer takes out of flight.
            PutInFlight(NewRequest(0, 0));  // the queue holds its only reference
            FcSrvSendCancel();
        }
        FcStoreResetPriorities();
        // With all, every live record is checked, not only those behind each cursor.
        CheckLocked(true);
    }
    OsLockLeave(&s_client.lock);
}

uint32_t FcGetState(uint32_t batchId) {
    OsLockEnter(&s_client.lock);
    // Id 0 asks whether any batch exists. A missing batch reports kFcStateGone; otherwise the
    // server layer's state is returned.
    bool exists = batchId ? FindBatch(batchId) != nullptr : !ListEmpty(&s_client.batches);
    OsLockLeave(&s_client.lock);
    return exists ? FcSrvGetState() : kFcStateGone;
}

uint32_t FcGetProgress(FcProgress* progress) {
    ASSERT(progress);
    FcSrvProgress pool = {};
    FcSrvGetProgress(&pool);
    OsLockEnter(&s_client.lock);
    progress->currentBytes = pool.received;
    progress->currentSize = pool.storedSize;
    progress->done = s_client.done;
    progress->doneWithoutDownload = s_client.doneWithoutDownload;
    progress->released = s_client.released;
    progress->created = s_client.created;
    progress->totalBytes = pool.total;
    bool unresolved = false;
    for (auto* b = ListFirstAs<FcBatch>(&s_client.batches); b && !unresolved; b = ListNextAs(&s_client.batches, b))
        unresolved = !b->baseIds.Empty();
    // waiting is 1 while any batch is unresolved or the server ids are still unknown.
    progress->waiting = (unresolved || !(s_client.flags & kServerIdsKnown)) ? 1 : 0;
    // A cancelled request is released without being done, so only the
    // release count has to match.
    bool finished = s_client.values[0] && ListEmpty(&s_client.batches) && !s_client.flightCount;
    if (finished)
        ASSERT(s_client.created == s_client.released);
    OsLockLeave(&s_client.lock);
    return finished ? kFcStateGone : FcSrvGetState();
}

uint32_t FcPumpArchive() {
    uint32_t stored = FcStorePump();
    // Checks only when the pump stored something, so finished batches can complete.
    if (stored)
        FcKick(true);
    return stored;
}

void FcSetMode(uint32_t mode) {
    OsLockEnter(&s_client.lock);
    // The low two bits and bit 30 go to the store, and bit 31 goes to the server's window mode.
    FcStoreSetMode(mode & 3, (mode & 0x40000000u) != 0);
    OsLockLeave(&s_client.lock);
    FcSrvSetWindowMode(mode >> 31);
}

uint32_t FcRequestExecutable() {
    OsLockEnter(&s_client.lock);
    // Needs the server ids already known.
    ASSERT(s_client.values[0]);
    // Made like an internal batch, then given an id, requester and owner, so the caller is
    // signalled, can cancel it and polls it like its own.
    FcBatch* b = Internal(s_client.values[0], kFcBaseExecutable);
    // The caller polls this batch: it belongs to the caller like its own.
    uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(PropGet(kPropSlotFileClient))) + 1;
    if (!id)
        id = 1;
    PropSet(kPropSlotFileClient, reinterpret_cast<void*>(uintptr_t(id)));
    b->id = id;
    b->requester = CallerContext();
    b->owner = ExeThreadGetSlots();
    SendLocked();
    CheckLocked(false);
    OsLockLeave(&s_client.lock);
    return id;
}

uint32_t FcGetExecutableId(uint32_t* id) {
    ASSERT(id);
    OsLockEnter(&s_client.lock);
    *id = s_client.values[0];
    OsLockLeave(&s_client.lock);
    // kFcStateGone once an executable id is known; otherwise the server layer's state.
    return *id ? kFcStateGone : FcSrvGetState();
}

uint32_t FcGetClientPort() {
    return FcSrvGetClientPort();
}
