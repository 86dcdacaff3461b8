#include "Cmp.h"
#include "Crc.h"
#include "EdError.h"
#include "EvtApi.h"
#include "ExeFile.h"
#include "ExeFileArchive.h"
#include "ExeTime.h"
#include "ExeTimer.h"
#include "FcLocal.h"
#include "Hash.h"
#include "List.h"
#include "Log.h"
#include "Mem.h"
#include "OsLock.h"
#include "OsThread.h"
#include <algorithm>
#include <cstring>
#include <new>

// The store: turns every file that arrives into its stored form. Received
// bytes are kept in memory, or parked raw in stream 255 of the file id
// while the file is not wanted yet (or the client shuts down); they are
// decompressed against the previous version, verified, bloated and written
// as stream 0, and the base id is made an alias of the new version. The
// previous content of an id is kept under id | 0x80000000 as the preset
// data of deltas.

namespace {

constexpr uint32_t kDeltaBit = 0x80000000u;
constexpr uint32_t kParkStream = 255;
constexpr uint32_t kTrailerSize = 12;
// Ids up to this one are the client's own records, never versions.
constexpr uint32_t kLastRecordId = 8191;
constexpr uint32_t kMaxFileSize = 0x3F00000;

struct FcStoreJob {
    HashLink hashLink;  // by file id; markers are not in the table
    ListLink listLink;
    bool marker;
    bool onMain;
    uint32_t fileId;
    uint32_t baseId;
    uint32_t priority;
    uint32_t haveId;      // its delta copy is haveId | kDeltaBit; 0 none
    uintptr_t deltaToken; // the open delta copy
    uintptr_t parkToken;  // the open parked stream
    bool parked;
    bool kindKnown;
    uint32_t kind;        // bit 0 main context only, bit 1 may be deferred
    uint32_t checksum;
    uint32_t size;        // after decompression
    uint32_t storedSize;  // 0 once decompressed
    uint8_t* data;        // received bytes, later the decompressed ones
    void* bloat;          // continuation of a bloat in progress
};

// A list ordered by priority: markers[p] heads the section of priority p,
// the sections running from 2 down to 0.
struct CJobList {
    List list;
    FcStoreJob markers[3];
};

enum : uint32_t { kBackground = 0, kMain = 1 };

enum Outcome : uint32_t {
    kStop = 0,       // nothing more to do now
    kFinished = 1,   // stored or parked: the job goes
    kBusy = 2,       // waiting for a load or a bloat
    kToMain = 3,     // must be stored on the main event context
    kGoOn = 4,       // a step is done: work on
};

struct CStore {
    OsLock lock;
    ExeArchiveFile* archive;
    EvtContext* main;
    volatile int32_t busy;
    uint32_t lowest;  // priorities below are parked
    bool defer;
    HExeTimer timer;
    Hash<FcStoreJob> jobs;
    CJobList lists[2];
    FcStoreJob cursors[2];
    Array<uint32_t> finished{64};
    FcBloatProcs bloat;
    FcDepContext* dep;
};

CStore s_store;
const bool s_initialized = [] {
    OsLockInit(&s_store.lock);
    s_store.jobs.Init(HASH_OFFSET(FcStoreJob, hashLink), 2048, 65536);
    for (CJobList& l : s_store.lists) {
        ListInit(&l.list, LIST_OFFSET(FcStoreJob, listLink));
        for (uint32_t p = 3; p-- > 0;) {
            ListLinkConstruct(&l.markers[p].listLink, LIST_OFFSET(FcStoreJob, listLink));
            l.markers[p].marker = true;
            l.markers[p].priority = p;
            ListInsert(&l.list, &l.markers[p], kListBefore, nullptr);
        }
    }
    for (FcStoreJob& c : s_store.cursors) {
        ListLinkConstruct(&c.listLink, LIST_OFFSET(FcStoreJob, listLink));
        c.marker = true;
    }
    return true;
}();

}  // namespace

// The calling thread's event context; null on a thread without a property
// set (which has none).
static EvtContext* CallerContext() {
    return ExeThreadGetSlots() ? EvtGetContext() : nullptr;
}

void FcSetBloat(const FcBloatProcs* procs) {
    OsLockEnter(&s_store.lock);
    s_store.bloat = procs ? *procs : FcBloatProcs{};
    OsLockLeave(&s_store.lock);
}

static FcStoreJob* Find(uint32_t fileId) {
    return s_store.jobs.Find(HashU32(fileId), [&](FcStoreJob* j) { return j->fileId == fileId; });
}

// At the end of its priority's section.
static void Place(FcStoreJob* job, uint32_t list) {
    CJobList& l = s_store.lists[list];
    job->onMain = list == kMain;
    ListInsert(&l.list, job, kListBefore, job->priority ? &l.markers[job->priority - 1] : nullptr);
}

static void RunNow() {
    if (s_store.timer)
        ExeTimerSet(s_store.timer, 0, kExeTimerOnlyEarlier);
}

static void CloseDelta(FcStoreJob* job) {
    if (job->deltaToken)
        ExeFileArchiveCloseEntry(s_store.archive, job->haveId | kDeltaBit, 0, &job->deltaToken);
}

static void ClosePark(FcStoreJob* job) {
    if (job->parkToken)
        ExeFileArchiveCloseEntry(s_store.archive, job->fileId, kParkStream, &job->parkToken);
}

static void Destroy(FcStoreJob* job) {
    CloseDelta(job);
    ClosePark(job);
    ListUnlink(&job->listLink);
    s_store.jobs.Remove(job);
    MemFree(job->data);
    job->~FcStoreJob();
    MemFree(job);
}

static void Demote(uint32_t id) {
    ExeFileArchiveAlias(s_store.archive, id | kDeltaBit, id);
    ExeFileArchiveDelete(s_store.archive, id);
}

// Cleans the base id's group and names the version the client still has
// (as a delta copy), or 0. Bounded: an archive that refuses a change (read
// only, say) must not keep this loop going.
static uint32_t FindDeltaSource(uint32_t fileId, uint32_t baseId) {
    ExeArchiveFile* a = s_store.archive;
    for (uint32_t round = 0; round < 64; ++round) {
        uint32_t lo = 0, hi = 0;
        if (!ExeFileArchiveGetIdRange(a, baseId, &lo, &hi) &&
            !ExeFileArchiveGetIdRange(a, baseId | kDeltaBit, &lo, &hi))
            return 0;
        uint32_t l = lo & ~kDeltaBit, h = hi & ~kDeltaBit;
        if (l < baseId) {
            ExeFileArchiveDelete(a, lo);
            continue;
        }
        if (h > fileId) {
            ExeFileArchiveDelete(a, hi);
            continue;
        }
        bool demoted = false;
        if (lo != fileId && !(lo & kDeltaBit)) {
            Demote(lo);
            demoted = true;
        }
        if (hi != lo && hi != fileId && !(hi & kDeltaBit)) {
            Demote(hi);
            demoted = true;
        }
        if (demoted)
            continue;
        if (hi == fileId)
            return 0;
        if (!ExeFileArchiveExists(a, hi, 0)) {
            ExeFileArchiveDelete(a, hi);
            continue;
        }
        return h < fileId ? h : l < fileId ? l : 0;
    }
    return 0;
}

static void Raise(FcStoreJob* job, uint32_t priority) {
    if (job->priority >= priority)
        return;
    job->priority = priority;
    Place(job, job->onMain ? kMain : kBackground);
}

bool FcStoreRegister(FcDepContext** context, uint32_t priority, uint32_t fileId, uint32_t baseId,
                     uint32_t* haveId, bool* parked) {
    ASSERT(priority <= 2 && fileId && baseId && haveId && parked);
    OsLockEnter(&s_store.lock);
    ASSERT(s_store.archive);
    if (FcStoreJob* job = Find(fileId)) {
        if (job->priority < priority) {
            // What it needs is needed as urgently.
            Array<FcPair> pairs{64};
            *pairs.Grow(1) = FcPair{0, baseId};
            FcDepExpand(&pairs, context, false);
            for (const FcPair& p : pairs) {
                if (FcStoreJob* j = Find(p.fileId))
                    Raise(j, priority);
            }
            Raise(job, priority);
            RunNow();
        }
        *haveId = job->haveId;
        *parked = job->data || job->parked;
        OsLockLeave(&s_store.lock);
        return false;
    }
    uint32_t lo = 0, hi = 0;
    if (ExeFileArchiveExists(s_store.archive, fileId, 0) &&
        ExeFileArchiveGetIdRange(s_store.archive, fileId, &lo, &hi) && lo == baseId && hi == fileId) {
        OsLockLeave(&s_store.lock);
        return true;
    }
    auto* job = new (MEM_ALLOC(sizeof(FcStoreJob), kMemZero)) FcStoreJob;
    ListLinkConstruct(&job->listLink, LIST_OFFSET(FcStoreJob, listLink));
    job->fileId = fileId;
    job->baseId = baseId;
    job->priority = priority;
    job->haveId = FindDeltaSource(fileId, baseId);
    job->parked = ExeFileArchiveExists(s_store.archive, fileId, kParkStream);
    s_store.jobs.Insert(job, HashU32(fileId));
    Place(job, kBackground);
    if (job->parked && priority >= s_store.lowest)
        RunNow();
    *haveId = job->haveId;
    *parked = job->parked;
    OsLockLeave(&s_store.lock);
    return false;
}

uint32_t FcStoreQuery(uint32_t fileId, uint32_t* haveId) {
    OsLockEnter(&s_store.lock);
    FcStoreJob* job = Find(fileId);
    uint32_t state = !job ? kFcStoreDone : (job->data || job->parked) ? kFcStoreParked : kFcStoreWanted;
    *haveId = job ? job->haveId : 0;
    OsLockLeave(&s_store.lock);
    return state;
}

void FcStoreTakeFinished(Array<uint32_t>* fileIds) {
    OsLockEnter(&s_store.lock);
    if (s_store.finished.Count())
        fileIds->AddRange(s_store.finished.Data(), s_store.finished.Count());
    s_store.finished.Clear();
    OsLockLeave(&s_store.lock);
}

// Writes the bytes in memory to stream 255 (raw) with their trailer and
// lets them go. Store lock held.
static void Park(FcStoreJob* job) {
    CloseDelta(job);
    ClosePark(job);
    if (!job->parked && job->data) {
        uint32_t count = job->storedSize ? job->storedSize : job->size;
        uint32_t padded = (count + 3) & ~3u;
        auto* form = static_cast<uint8_t*>(MEM_ALLOC(padded + kTrailerSize, kMemZero));
        memcpy(form, job->data, count);
        uint32_t trailer[3] = {job->checksum, job->size, job->storedSize};
        memcpy(form + padded, trailer, kTrailerSize);
        uintptr_t token = 0;
        ExeFileArchiveWrite(s_store.archive, job->fileId, kParkStream, form, padded + kTrailerSize,
                            kExeArchiveStoreRaw, &token);
        ExeFileArchiveCloseEntry(s_store.archive, job->fileId, kParkStream, &token);
        MemFree(form);
        job->parked = true;
    }
    MemFree(job->data);
    job->data = nullptr;
}

bool FcStoreArrived(uint32_t fileId, uint32_t haveId, uint32_t checksum, uint32_t size, uint32_t storedSize,
                    uint8_t* data) {
    OsLockEnter(&s_store.lock);
    if (!s_store.archive) {
        MemFree(data);
        OsLockLeave(&s_store.lock);
        return true;
    }
    FcStoreJob* job = Find(fileId);
    if (!job || job->data || job->parked || job->parkToken || job->bloat) {
        MemFree(data);
        OsLockLeave(&s_store.lock);
        return false;
    }
    if (haveId != job->haveId) {
        CloseDelta(job);
        job->haveId = haveId;
    }
    if (job->haveId && !job->deltaToken)
        ExeFileArchiveOpenEntry(s_store.archive, job->haveId | kDeltaBit, 0, kExeArchiveEntryRead,
                                &job->deltaToken);
    job->checksum = checksum;
    job->size = size;
    job->storedSize = storedSize;
    job->data = data;
    if (job->priority < s_store.lowest)
        Park(job);
    else
        RunNow();
    OsLockLeave(&s_store.lock);
    return true;
}

// Every base id of the old list that the new one lacks leaves the archive
// with its versions and delta copies.
static void DropUnlisted(const void* oldList, uint32_t oldSize, const void* newList, uint32_t newSize) {
    Array<FcPair> before{64}, after{64};
    if (FcDepParseSorted(oldList, oldSize, &before) || FcDepParseSorted(newList, newSize, &after))
        return;
    uint32_t k = 0;
    for (const FcPair& p : before) {
        if (p.baseId == 0xFFFFFFFFu)
            break;
        while (after[k].baseId < p.baseId)
            ++k;
        if (after[k].baseId == p.baseId)
            continue;
        for (uint32_t id : {p.fileId, p.baseId, p.fileId | kDeltaBit, p.baseId | kDeltaBit})
            ExeFileArchiveDelete(s_store.archive, id);
    }
}

// Lock left. The job belongs to the pass while it holds bytes; state the
// arrival path reads changes under the lock.
static void VerifyFailed(FcStoreJob* job, const char* what) {
    LogPrintfA(2, "FcStoreArrived(): file %#x:%#x %s (delta %#x); fetching it whole", job->fileId, job->baseId,
               what, job->haveId);
    OsLockEnter(&s_store.lock);
    CloseDelta(job);
    MemFree(job->data);
    job->data = nullptr;
    if (job->parked) {
        job->parked = false;
        ExeFileArchiveDelete(s_store.archive, job->fileId);  // the parked copy is bad too
    }
    uint32_t fileId = job->fileId, baseId = job->baseId;
    OsLockLeave(&s_store.lock);
    FcRefetch(fileId, baseId);
}

static bool Decompress(FcStoreJob* job) {
    const void* preset = nullptr;
    uint32_t presetSize = 0;
    if (job->deltaToken)
        preset = ExeFileArchiveGetData(s_store.archive, job->haveId | kDeltaBit, 0, &presetSize);
    auto* out = static_cast<uint8_t*>(MEM_ALLOC(job->size, 0));
    // CmpDecompress refuses a stored size above the size, and any stream
    // that would run outside the buffers.
    bool ok = CmpDecompress(out, job->size, job->data, job->storedSize, preset, presetSize);
    const char* what = "failed to decompress";
    if (ok) {
        uint32_t id = job->fileId;
        uint8_t idBytes[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
        ok = CrcCompute(CrcCompute(0, out, job->size), idBytes, 4) == job->checksum;
        what = "failed its checksum";
    }
    if (ok && preset && (job->baseId == kFcBaseDepList || job->baseId == kFcBaseDepListOld))
        DropUnlisted(preset, presetSize, out, job->size);
    if (preset)
        ExeFileFreeData(preset);
    if (!ok) {
        MemFree(out);
        VerifyFailed(job, what);
        return false;
    }
    OsLockEnter(&s_store.lock);
    CloseDelta(job);
    job->haveId = 0;
    MemFree(job->data);
    job->data = out;
    job->storedSize = 0;
    OsLockLeave(&s_store.lock);
    return true;
}

// Reads the parked form back into memory.
static Outcome Unpark(FcStoreJob* job) {
    ExeArchiveFile* a = s_store.archive;
    if (!job->parkToken && !ExeFileArchiveOpenEntry(a, job->fileId, kParkStream, kExeArchiveEntryRead, &job->parkToken)) {
        OsLockEnter(&s_store.lock);
        job->parked = false;
        OsLockLeave(&s_store.lock);
        return kStop;
    }
    if (!ExeFileArchiveIsReady(a, job->fileId, kParkStream))
        return kBusy;
    uint32_t length = 0;
    const auto* bytes = static_cast<const uint8_t*>(ExeFileArchiveGetData(a, job->fileId, kParkStream, &length));
    uint32_t trailer[3] = {};
    if (bytes && length > kTrailerSize)
        memcpy(trailer, bytes + length - kTrailerSize, kTrailerSize);
    uint32_t count = trailer[2] ? trailer[2] : trailer[1];
    bool good = bytes && length > kTrailerSize && count && count <= length - kTrailerSize &&
                trailer[1] <= kMaxFileSize;
    uint8_t* copy = good ? static_cast<uint8_t*>(MEM_ALLOC_COPY(bytes, count, 0)) : nullptr;
    if (bytes)
        ExeFileFreeData(bytes);
    OsLockEnter(&s_store.lock);
    ClosePark(job);
    if (good) {
        job->checksum = trailer[0];
        job->size = trailer[1];
        job->storedSize = trailer[2];
        job->data = copy;
        if (job->haveId && !job->deltaToken)
            ExeFileArchiveOpenEntry(a, job->haveId | kDeltaBit, 0, kExeArchiveEntryRead, &job->deltaToken);
    }
    OsLockLeave(&s_store.lock);
    if (!good) {
        LogPrintfA(2, "FcStoreArrived(): parked file %#x:%#x is damaged; fetching it again", job->fileId,
                   job->baseId);
        OsLockEnter(&s_store.lock);
        job->parked = false;
        ExeFileArchiveDelete(a, job->fileId);
        OsLockLeave(&s_store.lock);
        FcRefetch(job->fileId, job->baseId);
        return kStop;
    }
    return kGoOn;
}

// Writes the verified file as stream 0 and makes the base id name it.
// listBytes: a dependency list the caller parses once the job is gone.
static Outcome Store(FcStoreJob* job, bool draining, bool defer, uint8_t** listBytes) {
    ExeArchiveFile* a = s_store.archive;
    if (!job->bloat) {
        OsLockEnter(&s_store.lock);
        CloseDelta(job);
        job->haveId = 0;
        job->parked = false;
        OsLockLeave(&s_store.lock);
        ExeFileArchiveDelete(a, job->fileId);
    }
    Array<uint8_t> form{4096};
    if (s_store.bloat.bloat) {
        uint32_t failed = 0;
        for (;;) {
            void* more = s_store.bloat.bloat(job->fileId, job->size, job->data, &failed, &form,
                                             (job->bloat || defer) ? &job->bloat : nullptr);
            if (!more)
                break;
            job->bloat = more;
            if (!draining)
                return kBusy;
        }
        job->bloat = nullptr;
        if (failed) {
            VerifyFailed(job, "failed to bloat");
            return kStop;
        }
    }
    const void* bytes = form.Count() ? static_cast<const void*>(form.Data()) : job->data;
    uint32_t size = form.Count() ? form.Count() : job->size;
    uintptr_t token = 0;
    ExeFileArchiveWrite(a, job->fileId, 0, bytes, size, 0, &token);
    ExeFileArchiveCloseEntry(a, job->fileId, 0, &token);
    uint32_t lo = 0, hi = 0;
    for (uint32_t round = 0; round < 64 && ExeFileArchiveGetIdRange(a, job->baseId | kDeltaBit, &lo, &hi) &&
                             hi > job->fileId;
         ++round)
        ExeFileArchiveDelete(a, hi);
    if (job->baseId != job->fileId && !ExeFileArchiveAlias(a, job->baseId, job->fileId)) {
        // The base id still names something else: that is outdated now.
        ExeFileArchiveDelete(a, job->baseId);
        if (!ExeFileArchiveAlias(a, job->baseId, job->fileId))
            LogPrintfA(2, "FcStoreArrived(): %#x cannot name %#x", job->baseId, job->fileId);
    }
    OsLockEnter(&s_store.lock);
    if (job->baseId == kFcBaseDepList || job->baseId == kFcBaseDepListOld) {
        *listBytes = job->data;
        job->data = nullptr;
    }
    *s_store.finished.Grow(1) = job->fileId;
    OsLockLeave(&s_store.lock);
    return kFinished;
}

static Outcome Work(FcStoreJob* job, bool draining, bool defer, uint8_t** listBytes) {
    if (draining && !job->bloat) {
        OsLockEnter(&s_store.lock);
        Park(job);
        OsLockLeave(&s_store.lock);
        return kFinished;
    }
    // An arrival may hand an idle job its bytes meanwhile: look under the
    // lock, which also makes the fields written with them visible.
    OsLockEnter(&s_store.lock);
    bool held = job->data != nullptr, parked = job->parked;
    OsLockLeave(&s_store.lock);
    if (!held) {
        if (!parked)
            return kStop;
        Outcome o = Unpark(job);
        if (o != kGoOn)
            return o;
    }
    if (job->data && job->storedSize) {
        if (job->deltaToken && !ExeFileArchiveIsReady(s_store.archive, job->haveId | kDeltaBit, 0))
            return kBusy;
        if (!Decompress(job))
            return kStop;
    }
    if (!job->data)
        return kStop;
    if (!job->kindKnown) {
        job->kind = s_store.bloat.storeKind ? s_store.bloat.storeKind(job->size, job->data) : 0;
        job->kindKnown = true;
    }
    if (job->kind & 1) {
        if (!s_store.main) {
            OsLockEnter(&s_store.lock);
            Park(job);
            OsLockLeave(&s_store.lock);
            return kFinished;
        }
        if (CallerContext() != s_store.main)
            return kToMain;
    }
    if (defer && (job->kind & 2))
        return kStop;
    return Store(job, draining, defer, listBytes);
}

// One pass over a list: 0 nothing more now, 2 waiting, 3 a job finished.
static uint32_t Pass(uint32_t list, bool draining) {
    CJobList& l = s_store.lists[list];
    FcStoreJob* cursor = &s_store.cursors[list];
    OsLockEnter(&s_store.lock);
    ListInsert(&l.list, cursor, kListAfter, nullptr);
    uint32_t report = 0;
    for (;;) {
        FcStoreJob* job = ListNextAs(&l.list, cursor);
        while (job && job->marker)
            job = ListNextAs(&l.list, job);
        if (!job)
            break;
        ListInsert(&l.list, cursor, kListAfter, job);
        if (!draining && (job->priority < s_store.lowest || (job->kindKnown && (job->kind & 2) && s_store.defer)))
            break;
        bool defer = s_store.defer && !draining;
        OsLockLeave(&s_store.lock);
        uint8_t* listBytes = nullptr;
        Outcome o = Work(job, draining, defer, &listBytes);
        OsLockEnter(&s_store.lock);
        if (o == kToMain && list == kBackground) {
            Place(job, kMain);
            continue;
        }
        if (o == kStop && !draining)
            break;
        if (o == kBusy || o == kToMain) {
            report = 2;
            break;
        }
        uint32_t fileId = job->fileId, baseId = job->baseId, size = job->size;
        Destroy(job);
        report = 3;
        if (listBytes) {
            OsLockLeave(&s_store.lock);
            FcListStored(fileId, baseId, listBytes, size);
            MemFree(listBytes);
            OsLockEnter(&s_store.lock);
        }
        break;
    }
    ListUnlink(&cursor->listLink);
    OsLockLeave(&s_store.lock);
    return report;
}

static int32_t StoreTimer(uintptr_t) {
    if (OsInterlockedExchange(&s_store.busy, 1))
        return 1;
    uint32_t report = Pass(kBackground, false);
    OsInterlockedExchange(&s_store.busy, 0);
    if (report == 3)
        FcKick(true);
    if (report == 2 || report == 3)
        return s_store.defer ? 1 : 0;
    return kExeTimerUnscheduled;
}

static void MainShutdown(const EvtInfo*, const void*) {
    while (OsInterlockedExchange(&s_store.busy, 1))
        OsSleep(1);
    while (Pass(kMain, true)) {
    }
    OsInterlockedExchange(&s_store.busy, 0);
    OsLockEnter(&s_store.lock);
    s_store.main = nullptr;
    OsLockLeave(&s_store.lock);
}

void FcStoreBind() {
    EvtContext* main = CallerContext();
    OsLockEnter(&s_store.lock);
    s_store.main = main;
    OsLockLeave(&s_store.lock);
    if (main)
        EvtHookEvent(kEvtShutdown, MainShutdown, 0);
}

void FcStoreStart(ExeArchiveFile* archive, void* slots) {
    OsLockEnter(&s_store.lock);
    ASSERT(!s_store.archive);
    s_store.archive = archive;
    s_store.lowest = 0;
    s_store.defer = false;
    s_store.busy = 0;
    s_store.finished.Clear();
    ExeTimerCreate(&s_store.timer, StoreTimer, 0, 0, slots);
    OsLockLeave(&s_store.lock);
}

uint32_t FcStorePump() {
    if (!s_store.archive || OsInterlockedExchange(&s_store.busy, 1))
        return 0;
    ASSERT(CallerContext() == s_store.main);
    uint32_t report = Pass(kMain, false);
    OsInterlockedExchange(&s_store.busy, 0);
    return report == 3 ? 1 : 0;
}

void FcStoreSetMode(uint32_t lowestPriority, bool defer) {
    OsLockEnter(&s_store.lock);
    if (s_store.timer) {
        s_store.lowest = lowestPriority;
        s_store.defer = defer;
        RunNow();
    }
    OsLockLeave(&s_store.lock);
}

void FcStoreResetPriorities() {
    OsLockEnter(&s_store.lock);
    for (uint32_t list = 0; list < 2; ++list) {
        CJobList& l = s_store.lists[list];
        // Moving a job to the back of section 0 would meet it again: take
        // the ones before that section's marker only.
        FcStoreJob* next;
        for (FcStoreJob* j = ListFirstAs<FcStoreJob>(&l.list); j && j != &l.markers[0]; j = next) {
            next = ListNextAs(&l.list, j);
            if (j->marker)
                continue;
            j->priority = 0;
            Place(j, list);
        }
    }
    OsLockLeave(&s_store.lock);
}

void FcStoreCleanup() {
    ExeArchiveFile* a = s_store.archive;
    if (!a)
        return;
    ExeFileArchiveSetAutoCommit(a, false);
    Array<FcPair> listed{64};
    FcDepListAll(&listed);
    std::sort(listed.begin(), listed.end(), [](const FcPair& x, const FcPair& y) { return x.baseId < y.baseId; });
    Array<ExeArchiveStreamRecord> records{64};
    ExeFileArchiveEnumerate(a, &records);
    std::sort(records.begin(), records.end(),
              [](const ExeArchiveStreamRecord& x, const ExeArchiveStreamRecord& y) { return x.lowestId < y.lowestId; });
    uint32_t previous = 0;
    for (const ExeArchiveStreamRecord& r : records) {
        uint32_t lo = r.lowestId;
        if (lo >= kDeltaBit || lo <= kLastRecordId || lo == previous)
            continue;
        previous = lo;
        const FcPair* p = std::lower_bound(listed.begin(), listed.end(), lo,
                                           [](const FcPair& x, uint32_t id) { return x.baseId < id; });
        if (p == listed.end() || p->baseId != lo || p->fileId == r.highestId)
            continue;
        Demote(lo);
        if (r.highestId != lo)
            Demote(r.highestId);
    }
    ExeFileArchiveSetAutoCommit(a, true);
}

void FcStoreStop() {
    OsLockEnter(&s_store.lock);
    HExeTimer timer = s_store.timer;
    s_store.timer = nullptr;
    EvtContext* main = s_store.main;
    OsLockLeave(&s_store.lock);
    if (main) {
        // The main context never ended (a test, or an early exit): its
        // files are parked below like the others.
        OsLockEnter(&s_store.lock);
        s_store.main = nullptr;
        OsLockLeave(&s_store.lock);
    }
    if (timer)
        ExeTimerDestroy(timer, kExeTimerWait);
    while (OsInterlockedExchange(&s_store.busy, 1))
        OsSleep(1);
    while (Pass(kBackground, true)) {
    }
    while (Pass(kMain, true)) {
    }
    OsInterlockedExchange(&s_store.busy, 0);
    OsLockEnter(&s_store.lock);
    ASSERT(!s_store.jobs.Count());
    s_store.archive = nullptr;
    s_store.finished.Free();
    OsLockLeave(&s_store.lock);
    FcDepFreeContext(s_store.dep);
    s_store.dep = nullptr;
}
