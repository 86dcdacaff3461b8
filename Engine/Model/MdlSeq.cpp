/*
 * Each instance has a main slot, a blend slot and a list of deformer slots, each a row index and a
 * time in units of 1/100000 s. ModelPlayRow switches the main slot and may move the outgoing slot
 * into the blend slot for a fade. ModelAdvanceSequences is called with a time step u and moves
 * every slot forward through ModelAdvanceSlot. For each span of time crossed, that method fires
 * the row's sound keys and attachment keys, and it returns the blend slot's weight. A process-wide
 * fallback table, set once by ModelSetSequenceFallbacks, lets ModelFindRow replace ids a model
 * lacks. ModelBeginCreate and ModelEndCreate must bracket each model creation so that attachments
 * cannot recurse.
 */
#include "MdlAnim.h"
#include "MdlFrame.h"
#include "EdError.h"
#include "Hash.h"
#include "Log.h"
#include "MdlChunkLocal.h"
#include "MdlDecompBloat.h"
#include "MdlDetail.h"
#include "SndApi.h"
#include "Str.h"
#include <cstring>

// Sequences of an instance: playing, cross-fades and blend envelopes, the
// clock with its loops, per-bone deformer layers and the timed keys that
// start sounds and attach models.

namespace {

constexpr uint32_t kMaxPath = 260;
// Set by ModelBlendSequence while an explicit blend runs; ModelPlayRow with a cut and the end of a
// fade clear it.
constexpr uint32_t kStateBlend = 0x10000;
constexpr uint32_t kStateFollowSequences = 0x4000;
// A following child with this bit is replayed with kModelPlayKeep, so its current row is not
// restarted.
constexpr uint32_t kStateUntilDone = 0x80000;
// Set once any key sound has been started and stored in m->sounds.
constexpr uint32_t kStateSounds = 0x400000;
// Children linked at a location with this key are always replayed with kModelPlayKeep.
constexpr uint32_t kLinkKeyKeepFlags = 36543;
// An attachment key at this time is linked with flags 0 instead of 1. Such a key sorts last among
// ascending key times.
constexpr int32_t kPermanentTime = 0x7FFFFFFF;
// Record layout: u32 time at 0, u32 name index at 4, float range bits at 8, and three int16 local
// coordinates at 12.
constexpr uint32_t kSoundRecordSize = 18;

// Maps a sequence id (code) to the id to look up instead when a model has no row of that id.
struct FallbackEntry {
    HashLink link;
    uint32_t code;
    uint32_t fallback;
};

// Made once, freed at process exit.
struct FallbackTable {
    Hash<FallbackEntry> table;
    // ModelFindRow consults the table only once ModelSetSequenceFallbacks has set this.
    bool made = false;
    // Also run explicitly by ModelResetSequenceFallbacks, which then rebuilds the object in place.
    ~FallbackTable() {
        // The next entry is taken before Remove and MemFree, because e is gone afterwards.
        for (FallbackEntry* e = table.First(); e;) {
            FallbackEntry* next = table.Next(e);
            table.Remove(e);
            MemFree(e);
            e = next;
        }
    }
};
FallbackTable s_fallbacks;

void LinkByKey(ModelInstance* parent, HModel child, uint32_t key, uint32_t flags) {
    ModelLink(parent, key, child, flags);
}
// The default hook; ModelSetLinkHook puts it back when given null.
ModelLinkHook s_linkHook = LinkByKey;

void Dirty(ModelInstance* m) { m->flags |= kMdlDirty; }

const wchar_t* NameOf(const ModelInstance* m) { return m->name.Empty() ? L"" : m->name.Data(); }

void Shown(const ModelInstance* m, wchar_t* out) { ModelDisplayName(NameOf(m), out, kMaxPath); }

const IMdl::CSequence& Row(const ModelInstance* m, int32_t row) {
    ASSERT(row >= 0 && uint32_t(row) < m->data->sequences.Count());
    return m->data->sequences[uint32_t(row)];
}

// The part of a loop after its start: a loop start past the row's length
// (a file's) loops the whole row.
int32_t LoopStartOf(const IMdl::CSequence& row) {
    // Computed in 64 bits so that a large valueB cannot overflow. Example: start 1000, end 5000,
    // valueB 500 gives loop 1500. A valueB of 6000 gives 7000, which is at or past end, so the
    // loop is 1000.
    const int32_t start = int32_t(row.start), end = int32_t(row.end);
    const int64_t loop = int64_t(start) + int32_t(row.valueB);
    return loop < start || loop >= end ? start : int32_t(loop);
}

// Where a local key position lands in the world, through the placement.
void WorldPoint(const ModelInstance* m, const float local[3], float out[3]) {
    // Oriented instances use the full matrix, with translation in r[i][3]. Otherwise only the
    // scale and position apply: position (10,0,0), scale 2 and local (1,2,3) give (12,4,6).
    if (m->flags & kMdlOriented) {
        float r[3][4];
        ModelBuildMatrix(Vec3{m->position[0], m->position[1], m->position[2]},
                         Vec3{m->forward[0], m->forward[1], m->forward[2]}, Vec3{m->up[0], m->up[1], m->up[2]},
                         m->scale, r[0], r[1], r[2]);
        for (int i = 0; i < 3; ++i)
            out[i] = r[i][0] * local[0] + r[i][1] * local[1] + r[i][2] * local[2] + r[i][3];
    } else {
        for (int i = 0; i < 3; ++i)
            out[i] = m->position[i] + local[i] * m->scale;
    }
}

// soundBytes holds soundCount u32 row indices in ascending order, then the same number of 18-byte
// records in the same order. Keys fire when their time, taken relative to row start, lies in [a,
// b).
void FireSounds(ModelInstance* m, uint32_t rowIndex, int32_t a, int32_t b) {
    const ModelData* d = m->data;
    if ((m->flags & kMdlSilent) || !d->soundCount)
        return;
    const uint8_t* indices = d->soundBytes.Data();
    const uint8_t* records = indices + 4 * d->soundCount;
    uint32_t lo = 0, hi = d->soundCount;
    // Lower bound on the row index. Example: indices {0,2,2,5} with rowIndex 2 give lo = 1.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (MdlGet32(indices + 4 * mid) < rowIndex)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t k = lo; k < d->soundCount && MdlGet32(indices + 4 * k) == rowIndex; ++k) {
        const uint8_t* r = records + kSoundRecordSize * k;
        const int32_t time = int32_t(MdlGet32(r));
        // Keys of a row are walked in time order: past b nothing later can fire, and keys before a
        // are skipped.
        if (time >= b)
            break;
        if (time < a)
            continue;
        const uint32_t nameIndex = MdlGet32(r + 4);
        wchar_t path[kMaxPath];
        // A bad name index or a refused name skips only this key; the rest of the row still fires.
        if (nameIndex >= d->names.count) {
            LogReportThrottled(2, __FILE__, __LINE__, "ModelAdvanceSequences(): sound key names entry %u of %u",
                               nameIndex, d->names.count);
            continue;
        }
        if (!ModelResolveName(NameOf(m), d->names.strings[nameIndex], path)) {
            LogReportThrottled(2, __FILE__, __LINE__, "ModelAdvanceSequences(): sound name '%S' refused",
                               d->names.strings[nameIndex]);
            continue;
        }
        float local[3];
        for (int i = 0; i < 3; ++i)
            local[i] = float(int16_t(MdlGet16(r + 12 + 2 * i)));
        float world[3];
        WorldPoint(m, local, world);
        const uint32_t parameter = MdlGet32(r + 8);
        float range;
        // The range is stored as raw float bits; memcpy reinterprets them without aliasing issues.
        memcpy(&range, &parameter, 4);
        HSound sound = SndPlay3D(path, (m->flags & kModelRaisedSounds) ? 0x2801u : 0x801u, world, range);
        if (!sound)
            continue;
        // Every instance sound parameter is sent to each new sound before it is recorded.
        for (const ModelSoundParam& p : m->soundParams)
            SndScriptEvent(sound, p.key, int32_t(p.value));
        // The local offset is stored with the handle rather than the world point.
        m->sounds.Add({sound, {local[0], local[1], local[2]}});
        m->flags |= kStateSounds;
    }
}

// The model files being created, innermost last: an attachment may not
// name one of them, or creation would never end.
Array<const wchar_t*> s_creating{8};

}  // namespace

// A null hook restores LinkByKey, so s_linkHook is never null after this call.
void ModelSetLinkHook(ModelLinkHook hook) { s_linkHook = hook ? hook : LinkByKey; }

// Each call must be matched by ModelEndCreate, which pops the innermost name.
void ModelBeginCreate(const wchar_t* name) { s_creating.Add(name); }

void ModelEndCreate() { s_creating.Pop(); }

// One attachment key: a model made from the entry, linked to this one at
// its own link key until done (or for good); the link holds the only
// reference afterwards.
void ModelAttach(ModelInstance* m, const ModelData* source, uint32_t key) {
    // attachments holds attachmentCount u32 times in ascending order, then 8-byte {type, name
    // index} pairs. Only type 0 makes a model.
    const uint8_t* pairs = source->attachments.Data() + 4 * source->attachmentCount;
    const uint32_t type = MdlGet32(pairs + 8 * key);
    const uint32_t index = MdlGet32(pairs + 8 * key + 4);
    const int32_t time = int32_t(MdlGet32(source->attachments.Data() + 4 * key));
    if (type != 0)
        return;
    if (index >= source->names.count) {
        LogReportThrottled(2, __FILE__, __LINE__, "ModelAdvanceSequences(): attachment names entry %u of %u", index,
                           source->names.count);
        return;
    }
    wchar_t path[kMaxPath];
    if (!ModelResolveName(NameOf(m), source->names.strings[index], path)) {
        LogReportThrottled(2, __FILE__, __LINE__, "ModelAdvanceSequences(): attachment name '%S' refused",
                           source->names.strings[index]);
        return;
    }
    // The name is compared case-insensitively against every model still being created. A self or
    // cyclic attachment returns here instead of recursing into ModelCreate forever.
    for (const wchar_t* other : s_creating)
        if (!StrCompareNoCaseW(other, path)) {
            wchar_t shown[kMaxPath];
            ModelDisplayName(path, shown, kMaxPath);
            LogPrintfA(2, "ModelCreate(): '%S' attaches itself through its own attachment keys; not attached", shown);
            return;
        }
    // A permanent key links with flags 0, any other key with 1. A child whose data has no link key
    // is not linked.
    HModel child = ModelCreate(path, Vec3{0, 0, 0}, 0, nullptr);
    const uint32_t linkKey = ModelFromHandle(child)->data->linkKey;
    if (linkKey && s_linkHook)
        s_linkHook(m, child, linkKey, time == kPermanentTime ? 0u : 1u);
    HandleClose(child);
}

// Only the last key can be permanent, because times are ascending and kPermanentTime is the
// largest int32. At most one key is attached here.
void ModelAttachPermanent(ModelInstance* m) {
    const ModelData* d = m->data;
    if (!d->attachmentCount)
        return;
    const uint32_t last = d->attachmentCount - 1;
    if (int32_t(MdlGet32(d->attachments.Data() + 4 * last)) == kPermanentTime)
        ModelAttach(m, d, last);
}

namespace {

// Unlike sounds, attachment times are absolute row times. The lower bound on a, then the walk
// while the time is below b, fire exactly the keys in [a, b).
void FireAttachments(ModelInstance* m, const ModelData* source, int32_t a, int32_t b) {
    const uint32_t n = source->attachmentCount;
    const uint8_t* times = source->attachments.Data();
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (int32_t(MdlGet32(times + 4 * mid)) < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t k = lo; k < n && int32_t(MdlGet32(times + 4 * k)) < b; ++k)
        ModelAttach(m, source, k);
}

// Sounds get times relative to row start and attachments absolute ones, so both pairs span the
// same interval.
void Fire(ModelInstance* m, const ModelSequenceSlot& slot, int32_t soundFrom, int32_t soundTo, int32_t from,
          int32_t to) {
    const IMdl::CSequence& row = Row(m, slot.sequence);
    FireSounds(m, uint32_t(slot.sequence), soundFrom, soundTo);
    FireAttachments(m, ModelSequenceSource(m, row), from, to);
}

// Every child with the follow bit and any sequences plays the row of the same id, found through
// ModelFindRow with fallbacks. The child keeps its own main-slot flags. ModelPlayRow then repeats
// this for the child's own followers.
void PlayOnFollowers(ModelInstance* m, uint32_t id) {
    for (ModelLinkLocation& location : m->linkLocations) {
        if (!location.children)
            continue;
        for (HHandle handle : *location.children) {
            ModelInstance* child = ModelFromHandle(handle);
            if (!(child->flags & kStateFollowSequences) || child->data->sequences.Empty())
                continue;
            const uint8_t keep =
                (location.key == kLinkKeyKeepFlags || (child->flags & kStateUntilDone)) ? kModelPlayKeep : 0;
            ModelPlayRow(child, ModelFindRow(child->data, id), uint8_t(keep | child->mainSlot.flags));
        }
    }
}

// The first row of an id, or -1.
int32_t FirstRowOf(const ModelData* d, uint32_t id) {
    uint32_t first, count;
    ModelDataSequenceRange(d, id, &first, &count);
    return count ? int32_t(first) : -1;
}

// Deformer records hold the id at +4, the variant at +8, the bone count at +12 and 1-based bone
// numbers from +16. The first match wins.
const uint8_t* FindDeformer(const ModelData* source, uint32_t id, uint32_t variant) {
    for (const uint8_t* p : source->deformers)
        if (MdlGet32(p + 4) == id && MdlGet32(p + 8) == variant)
            return p;
    return nullptr;
}

}  // namespace

// row.source is a 1-based index into animEntries; 0 means the instance's own data.
const ModelData* ModelSequenceSource(const ModelInstance* m, const IMdl::CSequence& row) {
    if (!row.source)
        return m->data;
    ASSERT(row.source <= m->data->animEntries.Count() && m->data->animEntries[row.source - 1]);
    return m->data->animEntries[row.source - 1];
}

// The fallback id is used only when the model has no row of id and the table exists; otherwise
// 0xFFFFFFFF is passed. A row must result.
uint32_t ModelFindRow(const ModelData* d, uint32_t id) {
    uint32_t fallback = 0xFFFFFFFFu;
    if (FirstRowOf(d, id) < 0 && s_fallbacks.made)
        if (const FallbackEntry* e = HashFindCode(&s_fallbacks.table, id))
            fallback = e->fallback;
    const int32_t row = ModelDataFindSequence(d, id, fallback);
    ASSERT(row >= 0);
    return uint32_t(row);
}

// Destroying and reconstructing frees every entry and clears made, so ModelSetSequenceFallbacks
// may run again.
void ModelResetSequenceFallbacks() {
    s_fallbacks.~FallbackTable();
    new (&s_fallbacks) FallbackTable();
}

// Example: fadeIn 2000 at c 500 gives 1 - 1500/2000 = 0.25. With total 20000, fadeOut 20000 and
// fadeIn 0, c 5000 gives 1 - 5000/20000 = 0.75. The 64-bit sum avoids overflow.
float ModelEnvelope(int32_t c, int32_t total, int32_t fadeIn, int32_t fadeOut) {
    if (c < fadeIn)
        return 1.0f - float(fadeIn - c) / float(fadeIn);
    if (total - fadeOut < c)
        return fadeOut ? 1.0f - float(int64_t(c) + fadeOut - total) / float(fadeOut) : 0.0f;
    return 1.0f;
}

void ModelPlayRow(ModelInstance* m, uint32_t rowIndex, uint8_t f) {
    const ModelData* d = m->data;
    ASSERT(rowIndex < d->sequences.Count());
    const IMdl::CSequence& row = d->sequences[rowIndex];
    // Replaying the current row with kModelPlayKeep only replaces its flags; its time runs on.
    if ((f & kModelPlayKeep) && m->mainSlot.sequence == int32_t(rowIndex)) {
        m->mainSlot.flags = f;
        Dirty(m);
        return;
    }
    // A cut drops any fade, so the new row shows at once.
    if (f & kModelPlayCut) {
        m->fadeElapsed = m->fadeTotal = 0;
        m->fadeWeight = 0;
        m->flags &= ~kStateBlend;
    } else if (m->flags & kStateBlend) {
        const float e = ModelEnvelope(m->fadeElapsed, m->fadeTotal, m->fadeIn, m->fadeOut) * m->fadeWeight;
        if (e < 0.5f) {
            m->blendSlot = m->mainSlot;
            m->fadeWeight = 1 - e;
            m->fadeTotal = m->fadeOut = int32_t(int64_t(e * 0.2 * 100000));
            m->fadeIn = 0;
        }
    } else if (m->fadeElapsed >= m->fadeTotal ||
               ModelEnvelope(m->fadeElapsed, m->fadeTotal, m->fadeIn, m->fadeOut) * m->fadeWeight < 0.5f) {
        m->blendSlot = m->mainSlot;
        m->fadeWeight = 1;
        m->fadeTotal = m->fadeOut = 20000;
        m->fadeIn = 0;
        m->fadeElapsed = 0;
    }
    m->mainSlot.flags = f;
    m->mainSlot.sequence = int32_t(rowIndex);
    // kModelPlayAtEnd starts the row at its end, as for playing backwards with negative steps.
    m->mainSlot.time = int32_t((f & kModelPlayAtEnd) ? row.end : row.start);
    Dirty(m);
    if (ModelIsAnimDebugShown())
        LogPrintfW(0, L"Model %ls plays sequence 0x%08x (row %u)", m->name.Count() ? m->name.Data() : L"(unnamed)",
                   row.id, rowIndex);
    PlayOnFollowers(m, row.id);
}

// Returns 0 when the slot has nothing left to play; ModelAdvanceSequences drops deformer slots on
// 0. A frozen slot stays put and returns 1 unless its row has zero length.
uint32_t ModelAdvanceSlot(ModelInstance* m, ModelSequenceSlot* slot, int32_t u) {
    const IMdl::CSequence& row = Row(m, slot->sequence);
    const int32_t start = int32_t(row.start), end = int32_t(row.end);
    if (slot->flags & kModelPlayFrozen)
        return start != end;
    const int32_t old = slot->time;
    const int32_t now = int32_t(uint32_t(old) + uint32_t(u));  // wraps rather than overflowing
    slot->time = now;
    if (start <= now && now < end) {
        Fire(m, *slot, old - start, now - start, old, now);
        return 1;
    }
    if (start == end)
        return 0;
    // Example: start 0, end 10000, loop 2000, old 9000 and u 3000 give now 12000 and length 8000.
    // The time becomes 2000 + 10000 % 8000 = 4000, and keys fire in [9000,10000) and then
    // [2000,4000).
    if (!(slot->flags & kModelPlayClamp)) {
        const int32_t loop = LoopStartOf(row);
        const int64_t length = int64_t(end) - loop;
        if (now > end)
            slot->time = int32_t(loop + (int64_t(now) - loop) % length);
        else if (now < loop)
            slot->time = int32_t(end - (int64_t(end) - now) % length);
        Fire(m, *slot, old - start, end - start, old, end);
        Fire(m, *slot, loop - start, slot->time - start, loop, slot->time);
        return 1;
    }
    // A clamped slot holds at end, fires the last stretch once, and returns 0 on the next step, so
    // a clamped deformer is removed then.
    slot->time = end;
    if (old >= end)
        return 0;
    Fire(m, *slot, old - start, end - start, old, end);
    return 1;
}

// The return value is the blend slot's weight for the pose, or 0 when no blend applies.
float ModelAdvanceSequences(ModelInstance* m, int32_t u) {
    if (m->mainSlot.sequence < 0)
        return 0;
    float w = 0;
    if (ModelAdvanceSlot(m, &m->mainSlot, u))
        Dirty(m);
    // While elapsed lies strictly inside (0, fadeTotal), the blend slot advances too. Reaching the
    // total ends the fade and clears kStateBlend.
    if ((m->flags & kStateBlend) || m->fadeTotal) {
        m->fadeElapsed = int32_t(uint32_t(m->fadeElapsed) + uint32_t(u));
        if (0 < m->fadeElapsed && m->fadeElapsed < m->fadeTotal) {
            w = ModelEnvelope(m->fadeElapsed, m->fadeTotal, m->fadeIn, m->fadeOut) * m->fadeWeight;
            if (ModelAdvanceSlot(m, &m->blendSlot, u))
                Dirty(m);
        } else {
            m->fadeElapsed = m->fadeTotal = 0;
            m->flags &= ~kStateBlend;
        }
    } else {
        const IMdl::CSequence& row = Row(m, m->mainSlot.sequence);
        const int32_t start = int32_t(row.start), end = int32_t(row.end), time = m->mainSlot.time;
        // A long looping row with no loop offset blends with its own other end near the wrap.
        // Example: 4000 units past start gives w = 0.5 - 4000 × 0.00005 = 0.3, falling to 0 at
        // 10000.
        if (!(m->mainSlot.flags & (kModelPlayCut | kModelPlayClamp)) && row.valueB == 0 &&
            int64_t(end) - start > 20000) {
            if (int64_t(time) - start < 10000) {
                m->blendSlot = {m->mainSlot.flags, end, m->mainSlot.sequence};
                w = 0.5f - float(time - start) * 0.00005f;
                m->fadeWeight = 0;
            } else if (int64_t(end) - time < 10000) {
                m->blendSlot = {m->mainSlot.flags, start, m->mainSlot.sequence};
                w = 0.5f - float(end - time) * 0.00005f;
                m->fadeWeight = 0;
            }
        }
    }
    bool played = false;
    // k advances only when a slot is kept, because RemoveAt shifts the next slot into place k.
    for (uint32_t k = 0; k < m->deformers.Count();) {
        if (ModelAdvanceSlot(m, &m->deformers[k], u)) {
            played = true;
            ++k;
        } else {
            m->deformers.RemoveAt(k);
        }
    }
    if (played)
        Dirty(m);
    return w;
}

void ModelPlaySequence(HModel model, uint32_t row, uint8_t flags) {
    ModelInstance* m = ModelFromHandle(model);
    if (m->data->sequences.Empty())
        return;
    ASSERT(row < m->data->sequences.Count());
    ModelPlayRow(m, row, flags);
}

void ModelPlaySequenceId(HModel model, uint32_t id, uint8_t flags) {
    ModelInstance* m = ModelFromHandle(model);
    if (m->data->sequences.Empty())
        return;
    ModelPlayRow(m, ModelFindRow(m->data, id), flags);
}

// Seconds become units at ×100000, so 0.5 s is 50000. The call is ignored while a blend already
// runs. The blend slot starts start seconds into the row, but never past its end.
void ModelBlendSequence(HModel model, uint32_t rowIndex, float start, float total, float fadeIn, float fadeOut,
                        float weight) {
    ASSERT(weight > 0 && weight <= 1);
    const int32_t s = int32_t(int64_t(start * 100000)), t = int32_t(int64_t(total * 100000));
    const int32_t i = int32_t(int64_t(fadeIn * 100000)), o = int32_t(int64_t(fadeOut * 100000));
    ASSERT(int64_t(t) >= int64_t(i) + o);
    ModelInstance* m = ModelFromHandle(model);
    const ModelData* d = m->data;
    if (d->sequences.Empty() || (m->flags & kStateBlend))
        return;
    ASSERT(rowIndex < d->sequences.Count());
    const IMdl::CSequence& row = d->sequences[rowIndex];
    m->fadeElapsed = 0;
    const int64_t at = int64_t(int32_t(row.start)) + s;
    m->blendSlot = {0, int32_t(at < int32_t(row.end) ? at : int32_t(row.end)), int32_t(rowIndex)};
    m->fadeTotal = t;
    m->fadeIn = i;
    m->fadeOut = o;
    m->fadeWeight = weight;
    m->flags |= 0x4010000;
    PlayOnFollowers(m, row.id);
}

// The out parameters come in count, first order, the reverse of ModelDataSequenceRange.
void ModelGetSequence(HModel model, uint32_t id, uint32_t* count, uint32_t* first) {
    ASSERT(count && first);
    ModelInstance* m = ModelFromHandle(model);
    ModelDataSequenceRange(m->data, id, first, count);
}

// out[1] holds float seconds as raw bits; duration 150000 gives 1.5. On failure out is left
// untouched.
void ModelGetSequenceInfo(HModel model, uint32_t row, uint32_t out[3]) {
    ASSERT(out);
    ModelInstance* m = ModelFromHandle(model);
    wchar_t shown[kMaxPath];
    Shown(m, shown);
    uint32_t id, duration, valueA;
    if (!ModelDataSequenceInfo(m->data, int32_t(row), shown, &id, &duration, &valueA))
        return;
    const float seconds = float(int32_t(duration)) * 0.00001f;
    out[0] = id;
    memcpy(&out[1], &seconds, 4);
    out[2] = valueA;
}

void ModelGetSequenceIds(HModel model, Array<uint32_t>* ids) {
    ASSERT(ids);
    ModelInstance* m = ModelFromHandle(model);
    const uint32_t n = m->data->sequences.Count();
    // Capacity is raised at most once, for up to n more ids, before appending.
    if (ids->capacity < ids->Count() + n)
        ids->SetCapacity(ids->Count() + n);
    ModelDataListSequences(m->data, ids);
}

const IMdl::CEvent* ModelGetSequenceEvents(HModel model, uint32_t row, uint32_t* count) {
    ASSERT(count);
    ModelInstance* m = ModelFromHandle(model);
    // A row out of range gives null with a count of 0 instead of asserting.
    if (row >= m->data->sequences.Count()) {
        *count = 0;
        return nullptr;
    }
    const IMdl::CSequence& s = m->data->sequences[row];
    *count = s.eventCount;
    return s.events;
}

// Allowed once per reset. A repeated id keeps the fallback of its last row, since FindOrAdd reuses
// the entry.
void ModelSetSequenceFallbacks(uint32_t count, const ModelSequenceFallback* rows) {
    ASSERT(!s_fallbacks.made);
    ASSERT(rows || !count);
    s_fallbacks.made = true;
    for (uint32_t k = 0; k < count; ++k)
        HashFindOrAddCode(&s_fallbacks.table, rows[k].id, HASH_OFFSET(FallbackEntry, link))->fallback =
            rows[k].fallback;
}

void ModelAddDeformers(HModel model, uint32_t id, uint8_t flags, float weight) {
    ModelInstance* m = ModelFromHandle(model);
    const ModelData* d = m->data;
    if (d->sequences.Empty())
        return;
    wchar_t shown[kMaxPath];
    const int32_t rowIndex = FirstRowOf(d, id);
    if (rowIndex < 0) {
        Shown(m, shown);
        LogPrintfA(0, "model %S has no deformers for sequence 0x%x", shown, id);
        return;
    }
    weight = weight < 0 ? 0.0f : weight > 1 ? 1.0f : weight;
    const IMdl::CSequence& row = d->sequences[uint32_t(rowIndex)];
    bool found = false;
    // Slots already present for this row take the new flags and restart unless kModelPlayKeep is
    // given; no new slots are added.
    for (ModelSequenceSlot& s : m->deformers)
        if (s.sequence == rowIndex) {
            found = true;
            s.flags = flags;
            if (!(flags & kModelPlayKeep))
                s.time = int32_t(row.start);
        }
    if (found) {
        Dirty(m);
        return;
    }
    const uint8_t* record = FindDeformer(ModelSequenceSource(m, row), id, 0);
    if (!record) {
        Shown(m, shown);
        LogPrintfA(0, "model %S has no deformers for sequence 0x%x:%d", shown, id, 0);
        return;
    }
    const uint32_t n = MdlGet32(record + 12);
    for (uint32_t k = 0; k < n; ++k) {
        ModelSequenceSlot s;
        s.flags = flags;
        s.time = int32_t(row.start);
        s.sequence = rowIndex;
        s.bone = int32_t(MdlGet32(record + 16 + 4 * k)) - 1;
        s.weight = weight;
        // A bone number outside the skeleton (0 names a bone that a
        // combined skeleton dropped) would stall the pose's walk of the
        // slots by bone: such an entry is skipped.
        if (s.bone < 0 || uint32_t(s.bone) >= m->data->tracks.Count())
            continue;
        // Stable by bone: slots of equal bones keep their order.
        uint32_t at = m->deformers.Count();
        // Example: bones {1,3,3,5} with a new bone 3 give at = 3, after the existing 3s.
        while (at > 0 && m->deformers[at - 1].bone > s.bone)
            --at;
        m->deformers.Insert(at, s);
    }
    Dirty(m);
}

void ModelRemoveDeformers(HModel model, uint32_t id) {
    ModelInstance* m = ModelFromHandle(model);
    const int32_t rowIndex = FirstRowOf(m->data, id);
    if (rowIndex < 0)
        return;
    // Removes only slots of the id's first row; an unknown id does nothing.
    for (uint32_t k = 0; k < m->deformers.Count();)
        if (m->deformers[k].sequence == rowIndex)
            m->deformers.RemoveAt(k);
        else
            ++k;
}

void ModelSetDeformerWeight(HModel model, uint32_t id, float weight) {
    ModelInstance* m = ModelFromHandle(model);
    const int32_t rowIndex = FirstRowOf(m->data, id);
    if (rowIndex < 0)
        return;
    // A weight from a sound's level or a caller's fade may be out of range
    // or not a number: the pose blend takes only 0..1.
    weight = weight > 0 ? (weight < 1 ? weight : 1.0f) : 0.0f;
    for (ModelSequenceSlot& s : m->deformers)
        if (s.sequence == rowIndex)
            s.weight = weight;
}

void ModelSetDeformerPhase(HModel model, uint32_t id, float phase) {
    ModelInstance* m = ModelFromHandle(model);
    const int32_t rowIndex = FirstRowOf(m->data, id);
    if (rowIndex < 0)
        return;
    phase = phase < 0 ? 0.0f : phase > 1 ? 1.0f : phase;
    const IMdl::CSequence& row = m->data->sequences[uint32_t(rowIndex)];
    for (ModelSequenceSlot& s : m->deformers)
        if (s.sequence == rowIndex)
            s.time = int32_t(int32_t(row.start) + int64_t(phase * float(int64_t(int32_t(row.end)) - int32_t(row.start))));
}
