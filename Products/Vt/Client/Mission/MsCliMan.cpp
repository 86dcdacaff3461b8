/*
 * Keeps the client's record of which map manifests it already holds and drives the exchange that
 * brings the rest. MsCliManifestQuery loads the store and sends either the validity bits or the
 * next queued map. The server's 1A4 reply sorts maps into matching ones, marked valid, and changed
 * ones, queued. The 19D and 19B messages then fill the two phase buffers, and 19C decodes them
 * into a file list for the download system. MsCliManifestDone records the version and saves; after
 * a kind 3 download it also asks for the next map, so the queue, the phases and the pending
 * request are state shared across these calls.
 */
#include "Cps.h"
#include "DnApi.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "Handle.h"
#include "Log.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "Riff.h"
#include "Time.h"
#include <cstring>

using namespace MissionMsg;

// The mission manifest: the game server names the content files a map
// needs, in two phase buffers sent a message at a time, and the client fetches them
// in the background. The versions of the manifests downloaded in full are
// kept per map in archive file 5, so that a known manifest is not asked
// for again; the store forgets which of them are valid after a day or
// when a language changes.

namespace {

// Archive file id and RIFF form type of the store; ReadStoreFile refuses a file whose type
// differs.
constexpr uint32_t kStoreFileId = 5;
constexpr uint32_t kStoreRiffType = 4;
constexpr uint64_t kStoreMaxAge = 864000000000ull;  // 24 hours in 100 ns
// Largest byte count one 19B message may carry; larger counts are logged and ignored.
constexpr uint32_t kMessageBytesMax = 1024;

// One row per request kind: what the download system is asked and how a
// running request of one kind meets a new one.
struct CKind {
    uint32_t flags;
    // Compared in StartDownload: a new request of higher value cancels the running one, a new one
    // of lower value is dropped.
    uint32_t priority;
    // Whether MsCliManifestDone is registered to run once the download system is idle.
    bool callsBack;
    uint32_t list;  // the download system's callback list
};
// Indexed by the kind a 19C message names, 0 to 3. Kinds 0 and 2 share the top priority; kind 3 is
// the only low-priority one and the only one whose completion sends the next queued query.
const CKind kKinds[4] = {
    {kDnTrackA | kDnSendNow, 3, true, 2},
    {kDnTrackA | kDnUrgent, 2, true, 2},
    {kDnTrackA, 3, false, 2},
    {kDnTrackA | kDnLowPriority, 1, true, 1},
};

void AddManifest(uint32_t count, const uint32_t* ids, Array<uint32_t>* files) { CpsAddManifest(count, ids, files); }

// Default call table, used whenever MsCliSetManifestCalls is given null.
const MsCliManifestCalls kOwnCalls = {
    DnRequestFileList, DnAddCallback, DnRemoveCallback, [] { DnCancelTracked(0); }, DnLowPriorityForbidden,
    CpsAddCurrentModelFiles,
    AddManifest,
};
const MsCliManifestCalls* s_calls = &kOwnCalls;

// ---- Store ---------------------------------------------------------------

void ClearStore(MsCli::CManifestStore* s) {
    // Leaves versions unallocated and flags untouched; callers set flags themselves.
    s->versions.Free();
    memset(s->bits, 0, sizeof s->bits);
    s->age = 0;
}

// The store file's three chunks, or false when the file is not one.
bool ReadStoreFile(MsCli::CManifestStore* s) {
    HFile file = FileOpenId(kStoreFileId, kFileRead, nullptr);
    if (!file)
        return false;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    bool used = false;
    if (data && RiffIdentify(size, data) == kStoreRiffType) {
        HRiff riff = RiffOpen(kRiffBorrowed, size, data);
        uint32_t sizes[3] = {};
        const uint8_t* chunks[3];
        for (uint32_t id = 0; id < 3; ++id)
            chunks[id] = static_cast<const uint8_t*>(RiffFindChunk(riff, id, &sizes[id]));
        uint32_t words[3] = {};
        // Chunk 0 holds the age as low and high words, then the map count; a store written for
        // another number of maps is refused as a whole.
        if (sizes[0] == 12)
            memcpy(words, chunks[0], 12);
        used = sizes[0] == 12 && words[2] == MsCli::kManifestMaps && sizes[1] == MsCli::kManifestBitBytes &&
               sizes[2] == 4 * MsCli::kManifestMaps;
        if (used) {
            s->age = uint64_t(words[1]) << 32 | words[0];
            memcpy(s->bits, chunks[1], MsCli::kManifestBitBytes);
            s->versions.Make(MsCli::kManifestMaps);
            memcpy(s->versions.Data(), chunks[2], 4 * MsCli::kManifestMaps);
        }
        // Each chunk found is released, taken or not, before the riff is closed.
        for (uint32_t id = 0; id < 3; ++id) {
            if (chunks[id])
                RiffReleaseChunk(riff, id);
        }
        HandleClose(riff);
    }
    FileFreeData(file, data);
    HandleClose(file);
    return used;
}

// Runs once: later calls return at once until MsCliManifestForget drops kStoreLoaded. The store
// starts dirty, so a fresh or expired store is written back on the next save.
void LoadStore(MsCli::CManifestStore* s) {
    if (s->flags & MsCli::kStoreLoaded)
        return;
    // A missing, damaged or foreign file is an empty store.
    ClearStore(s);
    s->flags = MsCli::kStoreDirty;
    if (ReadStoreFile(s)) {
        uint64_t now = TimeGetFileTime();
        // A file at most a day old, and not dated in the future, is taken as it is and clean. An
        // older one keeps its versions but loses every validity bit and is dated now: a store two
        // days old still answers MsCliManifestHasVersion, but no map is valid.
        if (now >= s->age && now - s->age <= kStoreMaxAge) {
            s->flags = 0;
        } else {
            memset(s->bits, 0, sizeof s->bits);
            s->age = now;
        }
    } else {
        // No usable file: all versions zero, all bits clear, age zero.
        ClearStore(s);
        s->versions.Make(MsCli::kManifestMaps);
        memset(s->versions.Data(), 0, 4 * MsCli::kManifestMaps);
    }
    s->flags |= MsCli::kStoreLoaded;
}

// Writes only a store that is both loaded and dirty, as the three chunks ReadStoreFile checks.
void SaveStore(MsCli::CManifestStore* s) {
    if ((s->flags & (MsCli::kStoreLoaded | MsCli::kStoreDirty)) != (MsCli::kStoreLoaded | MsCli::kStoreDirty))
        return;
    s->flags &= ~MsCli::kStoreDirty;
    HRiff riff = RiffCreate(kStoreRiffType);
    const uint32_t head[3] = {uint32_t(s->age), uint32_t(s->age >> 32), MsCli::kManifestMaps};
    RiffBeginChunk(riff, 0)->AddRange(reinterpret_cast<const uint8_t*>(head), sizeof head);
    RiffEndChunk(riff, 0);
    RiffBeginChunk(riff, 1)->AddRange(s->bits, sizeof s->bits);
    RiffEndChunk(riff, 1);
    RiffBeginChunk(riff, 2)->AddRange(reinterpret_cast<const uint8_t*>(s->versions.Data()), 4 * MsCli::kManifestMaps);
    RiffEndChunk(riff, 2);
    Array<uint8_t> bytes(4096);
    RiffWrite(riff, &bytes);
    HandleClose(riff);
    HFile file = FileOpenId(kStoreFileId, kFileWrite, nullptr);
    if (!file)
        return;
    FileWrite(file, bytes.Data(), bytes.Count());
    HandleClose(file);
}

// Bit map&7 of byte map>>3 marks the map valid: map 13 uses byte 1, mask 0x20. The store turns
// dirty only when the bit or the version changes, so repeated confirmations cause no write.
void SetVersion(MsCli::CManifestStore* s, uint32_t map, uint32_t version) {
    ASSERT(map < MsCli::kManifestMaps && (s->flags & MsCli::kStoreLoaded));
    uint8_t bit = uint8_t(1u << (map & 7));
    if ((s->bits[map >> 3] & bit) && s->versions[map] == version)
        return;
    s->bits[map >> 3] |= bit;
    s->versions[map] = version;
    s->flags |= MsCli::kStoreDirty;
}

// With the queue empty, sends the whole validity bitmap as 99; otherwise sends 9A for one queued
// map. MsCliManifestDone calls this again after each kind 3 download, so the queue drains one map
// at a time.
void SendNext(MsCli::CManifest* m) {
    if (!m->queue.Count())
        MsCliSend99(MsCli::kManifestBitBytes, m->store.bits);
    else
        MsCliSend9A(m->queue.Pop());
}

// ---- Requests ------------------------------------------------------------

void NoRequest(MsCli::CManifest* m) {
    m->kind = MsCli::kManifestNoKind;
    m->pendingMap = kMsCliNoMap;
    m->pendingVersion = 0;
}

// Drops the registered MsCliManifestDone callback and the tracked downloads, then forgets the
// request without recording a version.
void CancelRequest(MsCli::CManifest* m) {
    s_calls->cancelCallback(MsCliManifestDone);
    s_calls->cancelPending();
    NoRequest(m);
}

void FreePhases(MsCli::CManifest* m) {
    m->phases[0].Free();
    m->phases[1].Free();
}

// Binary search, so skillFiles must be sorted ascending. With {3, 8, 20} and file 8: mid 1 holds
// 8, high becomes 1; mid 0 holds 3, low becomes 1; skillFiles[1] is 8, found.
bool InSkillFiles(const MsCli::CContext* c, uint32_t file) {
    uint32_t low = 0, high = c->skillFiles.Count();
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (c->skillFiles[mid] < file)
            low = mid + 1;
        else
            high = mid;
    }
    return low < c->skillFiles.Count() && c->skillFiles[low] == file;
}

// Turns the buffered phases into one file list and hands it to the download system. Phase 1 holds
// file ids, phase 0 ids passed with the list to addManifest. Both buffers are freed whether the
// request starts or is refused, so each 19C consumes the bytes sent before it.
void StartDownload(MsCli::CContext* c, uint32_t kind, uint32_t map, uint32_t version) {
    MsCli::CManifest* m = &c->manifest;
    const CKind& k = kKinds[kind];
    // A background request may not run while the loading screen holds the
    // download system.
    if ((k.flags & kDnLowPriority) && s_calls->isLoadingScreenMode()) {
        FreePhases(m);
        return;
    }
    // Running kind 1 (priority 2) meets kind 0 (3): kind 1 is cancelled. Running kind 0 meets kind
    // 3 (1): the new one is dropped with its phases.
    if (m->kind != MsCli::kManifestNoKind) {
        uint32_t running = kKinds[m->kind].priority;
        if (running < k.priority) {
            CancelRequest(m);
        } else if (running > k.priority) {
            FreePhases(m);
            return;
        }
        // Equal priorities: the running request goes on and this one is
        // started over it.
    }
    Array<uint32_t> files(64), composites(64);
    if (m->phases[1].Count())
        MsCliManifestDecode(m->phases[1].Data(), m->phases[1].Count(), &files, "MsCliOnMsg19C()");
    if (m->phases[0].Count())
        MsCliManifestDecode(m->phases[0].Data(), m->phases[0].Count(), &composites, "MsCliOnMsg19C()");
    // Only kind 0 with missionMap 0 adds the current model files.
    if (kind == 0 && c->missionMap == 0 && s_calls->addCurrentModelFiles)
        s_calls->addCurrentModelFiles(&files);
    if (composites.Count())
        s_calls->addManifest(composites.Count(), composites.Data(), &files);
    // On missionMap 1, files also in skillFiles are collected for the broadcast MsCliManifestDone
    // sends after a kind 0 download.
    if (kind != 2 && c->missionMap == 1) {
        for (uint32_t file : files) {
            if (InSkillFiles(c, file))
                m->skillList.Add(file);
        }
    }
    m->pendingMap = map;
    m->pendingVersion = version;
    // With no phase current, further 19B bytes are refused until a 19D picks a phase again.
    m->phase = MsCli::kManifestNoPhase;
    m->kind = kind;
    FreePhases(m);
    // The download system may call back at once when nothing is pending.
    s_calls->requestFileList(files.Count(), files.Data(), k.flags);
    if (k.callsBack)
        s_calls->callWhenIdle(MsCliManifestDone, k.list);
}

}  // namespace

// Null restores kOwnCalls.
void MsCliSetManifestCalls(const MsCliManifestCalls* calls) {
    s_calls = calls ? calls : &kOwnCalls;
}

// Layout: a 16-bit count, a 32-bit first id, then one step per further id. A byte below 254 adds
// byte+1; 254 is followed by a 16-bit delta adding delta+255; 255 by a 32-bit delta added as it
// is. First id 100 with steps 0, 4, then 254 and delta 10 gives 100, 101, 106, 371. Ids are
// appended, so on failure those read so far stay in out.
bool MsCliManifestDecode(const uint8_t* bytes, uint32_t size, Array<uint32_t>* out, const char* caller) {
    ASSERT((bytes || !size) && out && caller);
    uint16_t count = 0;
    if (size >= 2)
        memcpy(&count, bytes, 2);
    if (size >= 2 && !count)  // the count is a size hint, 0 an empty list
        return true;
    // Fewer than two bytes also land here and fail.
    if (size < 6) {
        LogPrintfA(2, "%s: a manifest list of %u bytes has no room for its header", caller, size);
        return false;
    }
    uint32_t id;
    memcpy(&id, bytes + 2, 4);
    out->Add(id);
    // The count is not checked against the steps read; the list ends where the bytes do.
    for (uint32_t at = 6; at < size;) {
        uint8_t code = bytes[at++];
        if (code < 254) {
            id += code + 1u;
        } else {
            uint32_t width = code == 254 ? 2 : 4;
            if (size - at < width) {
                LogPrintfA(2, "%s: a manifest list ends inside an escaped step at byte %u", caller, at - 1);
                return false;
            }
            uint32_t delta = 0;
            memcpy(&delta, bytes + at, width);
            at += width;
            id += code == 254 ? delta + 255 : delta;
        }
        out->Add(id);
    }
    return true;
}

// Drops the request state, the phases and the queue without cancelling downloads or touching the
// store.
void MsCliManifestReset(MsCli::CContext* context) {
    MsCli::CManifest* m = &context->manifest;
    NoRequest(m);
    m->phase = MsCli::kManifestNoPhase;
    FreePhases(m);
    m->queue.Clear();
}

void MsCliManifestSave() {
    SaveStore(&MsCliMainContext()->manifest.store);
}

// Saves any pending change, then empties the store and clears kStoreLoaded, so the next LoadStore
// reads the file again.
void MsCliManifestForget() {
    MsCli::CManifest* m = &MsCliMainContext()->manifest;
    if (m->kind != MsCli::kManifestNoKind)
        CancelRequest(m);
    SaveStore(&m->store);
    ClearStore(&m->store);
    m->store.flags = MsCli::kStoreDirty;
}

void MsCliManifestQuery() {
    MsCli::CManifest* m = &MsCliMainContext()->manifest;
    LoadStore(&m->store);
    SendNext(m);
}

// Does nothing without a context from MsCliFind. Only kinds 0 and 3 record the pending version as
// valid; kind 0 does so only on missionMap 1 and always sends 8E.
void MsCliManifestDone() {
    MsCli::CContext* c = MsCliFind();
    if (!c)
        return;
    MsCli::CManifest* m = &c->manifest;
    switch (m->kind) {
    case 3:
        LoadStore(&m->store);
        SetVersion(&m->store, m->pendingMap, m->pendingVersion);
        SaveStore(&m->store);
        SendNext(m);
        break;
    case 0:
        if (c->missionMap == 1) {
            LoadStore(&m->store);
            SetVersion(&m->store, m->pendingMap, m->pendingVersion);
            SaveStore(&m->store);
            if (m->skillList.Count()) {
                FrBroadcast(kMsCliEventSkillFiles, m->skillList.Count(), m->skillList.Data());
                m->skillList.Free();
            }
        }
        MsCliSend8E();
        break;
    default:
        break;
    }
    NoRequest(m);
}

// Languages above 10 are ignored. The server hears of the change only in game, but the validity
// bits are cleared either way.
void MsCliSendLanguage(uint32_t language) {
    if (language > 10)
        return;
    MsCli::CContext* c = MsCliFind();
    if (!c)
        return;
    if (c->stateFlags & MsCli::kStateInGame)
        MsCliSend9B(language);
    MsCliManifestInvalidate();
}

void MsCliSendAudioLanguage(uint32_t language) {
    if (language > 10)
        return;
    MsCli::CContext* c = MsCliFind();
    if (!c)
        return;
    if (c->stateFlags & MsCli::kStateInGame)
        MsCliSend9C(language);
    MsCliManifestInvalidate();
}

// Keeps the versions but clears every validity bit and dates the store now, then saves at once.
void MsCliManifestInvalidate() {
    MsCli::CManifestStore* s = &MsCliMainContext()->manifest.store;
    LoadStore(s);
    memset(s->bits, 0, sizeof s->bits);
    s->age = TimeGetFileTime();
    s->flags |= MsCli::kStoreDirty;
    SaveStore(s);
}

// Compares the stored version only; the validity bit is not read, so an invalidated map still
// matches.
uint32_t MsCliManifestHasVersion(uint32_t map, uint32_t version) {
    MsCli::CManifestStore* s = &MsCliMainContext()->manifest.store;
    LoadStore(s);
    return map < MsCli::kManifestMaps && s->versions[map] == version;
}

uint32_t MsCliManifestIsValid(uint32_t map) {
    MsCli::CManifestStore* s = &MsCliMainContext()->manifest.store;
    LoadStore(s);
    return map < MsCli::kManifestMaps && (s->bits[map >> 3] >> (map & 7) & 1);
}

// ---- Receive routines ----------------------------------------------------

uint32_t MsCliOnMsg19D(const void* record, void*) {
    MsCli::CManifest* m = &MsCliMainContext()->manifest;
    uint32_t phase = GameMsgReadU32(record, Field(k19D, 1));
    if (phase > 1) {
        LogPrintfA(2, "MsCliOnMsg19D(): Invalid manifest phase %u", phase);
        return 1;
    }
    m->phases[phase].Free();
    m->phase = phase;
    return 1;
}

// Appends count bytes to the current phase. Going past kManifestPhaseMax discards the whole phase
// and drops the phase selection, so the rest of that phase's bytes are refused too.
uint32_t MsCliOnMsg19B(const void* record, void*) {
    MsCli::CManifest* m = &MsCliMainContext()->manifest;
    uint32_t count = GameMsgReadU32(record, Field(k19B, 1));
    if (m->phase == MsCli::kManifestNoPhase) {
        LogPrintfA(2, "MsCliOnMsg19B(): %u manifest bytes while no phase is current", count);
        return 1;
    }
    if (count > kMessageBytesMax) {
        LogPrintfA(2, "MsCliOnMsg19B(): %u manifest bytes pass a message's %u", count, kMessageBytesMax);
        return 1;
    }
    Array<uint8_t>& buffer = m->phases[m->phase];
    if (buffer.Count() + count > MsCli::kManifestPhaseMax) {
        LogPrintfA(2, "MsCliOnMsg19B(): manifest phase %u would pass %u bytes; dropped", m->phase,
                   MsCli::kManifestPhaseMax);
        buffer.Free();
        m->phase = MsCli::kManifestNoPhase;
        return 1;
    }
    buffer.AddRange(static_cast<const uint8_t*>(record) + Field(k19B, 2), count);
    return 1;
}

// Starts a download only for kinds 0 to 3, an entered map and a map number below kManifestMaps.
uint32_t MsCliOnMsg19C(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    uint32_t kind = GameMsgReadU32(record, Field(k19C, 1));
    uint32_t map = GameMsgReadU32(record, Field(k19C, 2));
    uint32_t version = GameMsgReadU32(record, Field(k19C, 3));
    if (kind > 3) {
        LogPrintfA(2, "MsCliOnMsg19C(): manifest kind %u for map %u", kind, map);
        return 1;
    }
    if (c->missionMap == kMsCliNoMissionMap) {
        LogPrintfA(2, "MsCliOnMsg19C(): manifest of map %u while no map is entered", map);
        return 1;
    }
    if (map >= MsCli::kManifestMaps) {
        LogPrintfA(2, "MsCliOnMsg19C(): manifest of map %u, past the last map %u", map, MsCli::kManifestMaps - 1);
        return 1;
    }
    StartDownload(c, kind, map, version);
    return 1;
}

// Answers a query with up to 16 map and version pairs. A pair whose version matches the store
// marks the map valid; a differing one queues the map for a 9A query.
uint32_t MsCliOnMsg1A4(const void* record, void*) {
    MsCli::CManifest* m = &MsCliMainContext()->manifest;
    uint32_t count = GameMsgReadU32(record, Field(k1A4, 1));
    if (count > 16) {
        LogPrintfA(2, "MsCliOnMsg1A4(): %u maps pass the query's 16", count);
        return 1;
    }
    LoadStore(&m->store);
    // Pairs repeat at the spacing from field 2 to the end of field 3: with field 2 at 8 and field
    // 3 at 12, pairSize is 8 and pair i starts at 8 + 8i.
    const uint32_t pairSize = Field(k1A4, 3) + 4 - Field(k1A4, 2);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t map = GameMsgReadU32(record, Field(k1A4, 2) + i * pairSize);
        uint32_t version = GameMsgReadU32(record, Field(k1A4, 3) + i * pairSize);
        if (map >= MsCli::kManifestMaps) {
            LogPrintfA(2, "MsCliOnMsg1A4(): map %u is past the last map %u; skipped", map, MsCli::kManifestMaps - 1);
            continue;
        }
        if (m->store.versions[map] == version)
            SetVersion(&m->store, map, version);
        else
            m->queue.Push(map);
    }
    SaveStore(&m->store);
    SendNext(m);
    return 1;
}
