/*
 * Decodes a model's data chunk into a ModelData and answers queries about its sequences. Read
 * takes an 88-byte header through an MdlCursor; the header's flag word and counts decide which
 * sections follow and how large they are. The sections are taken in a fixed order. Each one is
 * checked for length, key order and cross references, then copied into arrays that ModelData owns.
 * Where records vary in size, pointer tables are built into those copies. The first failure logs
 * once and returns that section's load code, leaving the sections read before it filled. After the
 * sections, Read derives the impostor distance and the animated flag, and the sequence queries
 * binary-search the sequences by id.
 */
#include "MdlChunkLocal.h"
#include "MdlLoad.h"
#include "MdlDataLocal.h"
#include "Log.h"
#include <cstring>
#include <new>

// Header offsets read from h reach byte 87, the last one.
constexpr uint32_t kHeaderSize = 88;
constexpr uint32_t kSequenceSize = 23;

// Each bounds kind starts at 36, 72, 0 and keeps those values unless a bounds record of that kind
// is read. When the header gives no positive distance, the impostor fallback in Read works from
// kind 0. So a chunk without bounds records gets 72 times both factors, about 489, which is then
// raised to 3000.
ModelData::ModelData() {
    for (auto& slot : bounds) {
        slot[0] = 36.0f;
        slot[1] = 72.0f;
        slot[2] = 0.0f;
    }
}

namespace {

// The pose unwinds a bone's level count off transform slot 2 after one
// push: it may not pop below the matrix it started from, and the pushes may
// not outgrow the stack (30 levels, one of them the world matrix's and one
// kept free).
constexpr int32_t kMaxBoneDepth = 28;

// Key times of a track never fall; equal neighbours are allowed (the later
// key wins).
bool Ascending(const uint8_t* times, uint32_t n) {
    for (uint32_t k = 1; k < n; ++k)
        if (int32_t(MdlGet32(times + 4 * k)) < int32_t(MdlGet32(times + 4 * (k - 1))))
            return false;
    return true;
}

int Fail(int code, const char* what) {
    LogPrintfA(2, "ModelReadData(): %s", what);
    return code;
}

// Records of a per-kind size rule, copied into one block with a table of
// record pointers.
template <class SizeOf>
bool CopyRecords(MdlCursor* c, uint32_t n, uint32_t headSize, SizeOf sizeOf, Array<uint8_t>* block,
                 Array<const uint8_t*>* table) {
    // Every record is measured through the cursor before anything is copied, so a record running
    // past the chunk fails with block and table untouched. Offsets are kept relative to start and
    // become pointers only after the single AddRange, so the table points into block's copy rather
    // than into the chunk.
    const uint8_t* start = c->p;
    Array<uint32_t> offsets;
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* head = c->Take(headSize);
        if (!head || !c->Take(sizeOf(head)))
            return false;
        offsets.Add(uint32_t(head - start));
    }
    block->AddRange(start, uint32_t(c->p - start));
    for (uint32_t offset : offsets)
        table->Add(block->Data() + offset);
    return true;
}

int Read(ModelData* d, const uint8_t* data, uint32_t size) {
    MdlCursor c(data, size);
    const uint8_t* h = c.Take(kHeaderSize);
    if (!h)
        return Fail(kMdlLoadHeader, "header runs past the chunk");
    uint32_t flags = MdlGet32(h + 8);
    d->skeletonSignature = MdlGet32(h + 12);
    d->visibilitySignature = MdlGet32(h + 16);
    d->flagWord = MdlGet32(h + 28);

    uint32_t boundsCount = MdlGet32(h + 20);
    // The 64-bit product stops a huge count from wrapping into a small size that Take would
    // accept. Each record is a kind word followed by three floats; a later record of a kind
    // overwrites an earlier one.
    const uint8_t* bounds = c.Take(16ull * boundsCount);
    if (!bounds)
        return Fail(kMdlLoadBounds, "bounds run past the chunk");
    for (uint32_t k = 0; k < boundsCount; ++k) {
        const uint8_t* b = bounds + 16 * k;
        uint32_t kind = MdlGet32(b);
        if (kind > 2) {
            LogPrintfA(2, "ModelReadData(): bounds record of kind %u skipped", kind);
            continue;
        }
        for (int i = 0; i < 3; ++i)
            d->bounds[kind][i] = MdlGetF32(b + 4 + 4 * i);
    }
    if (flags & kSecLinks) {
        d->linkCount = MdlGet32(h + 52);
        const uint8_t* links = c.Take(24ull * d->linkCount);
        if (!links)
            return Fail(kMdlLoadLinks, "link locations run past the chunk");
        d->links.AddRange(links, 24 * d->linkCount);
    }
    d->linkKey = MdlGet32(h + 36);
    d->trackWord = MdlGet32(h + 48);
    d->instanceValue = MdlGetF32(h + 40);
    uint32_t trackCount = MdlGet32(h + 44);
    // This is checked before the section bit, so even a chunk without the track section needs a
    // nonzero track count.
    if (!trackCount)
        return Fail(kMdlLoadTracks, "no bone tracks");
    if (flags & kSecTracks) {
        // First pass: the heads and the key blocks by their counts.
        const uint8_t* heads = c.Take(16ull * trackCount);
        if (!heads)
            return Fail(kMdlLoadTracks, "bone tracks run past the chunk");
        // Key blocks follow all the 16-byte heads. Each block starts with three 16-bit counts
        // (positions, rotations, scales), followed by the keys of each group at 16, 20 and 16
        // bytes a key. keys marks where the blocks begin, so keys - heads finds them again in the
        // copy.
        const uint8_t* keys = c.p;
        for (uint32_t t = 0; t < trackCount; ++t) {
            const uint8_t* k = c.Take(6);
            if (!k || !c.Take(16ull * MdlGet16(k) + 20ull * MdlGet16(k + 2) + 16ull * MdlGet16(k + 4)))
                return Fail(kMdlLoadTracks, "bone tracks run past the chunk");
        }
        d->trackBytes.AddRange(heads, uint32_t(c.p - heads));
        d->tracks.Make(trackCount);
        const uint8_t* block = d->trackBytes.Data() + (keys - heads);
        for (uint32_t t = 0; t < trackCount; ++t) {
            IMdl::CTrack& track = d->tracks[t];
            for (int w = 0; w < 4; ++w)
                track.head[w] = MdlGet32(d->trackBytes.Data() + 16 * t + 4 * w);
            track.keys = block;
            // Each group opens with its four-byte key times, which is what Ascending reads; the
            // scales start 20 bytes per rotation key past rot.
            const uint32_t np = MdlGet16(block), nr = MdlGet16(block + 2), ns = MdlGet16(block + 4);
            const uint8_t* pos = block + 6;
            const uint8_t* rot = pos + 16 * np;
            if (!Ascending(pos, np) || !Ascending(rot, nr) || !Ascending(rot + 20 * nr, ns))
                return Fail(kMdlLoadTracks, "bone key times fall");
            // sameTimes is set only when all three groups have the same nonzero count and
            // identical time arrays, for example three keys each at 0, 500 and 900. Any other
            // track gets nullptr.
            const bool same = np && np == nr && np == ns && !memcmp(pos, rot, 4 * np) && !memcmp(pos, rot + 20 * nr, 4 * np);
            track.sameTimes = same ? block : nullptr;
            block += 6 + 16 * np + 20 * nr + 16 * ns;
        }
        // Tracks are walked in order as a stack: each one pushes a level, then pops the low byte
        // of head[3]. With levels 0, 0, 2 the depth goes 1, 2, then back to 1; levels 4 at depth 2
        // would fail.
        int32_t depth = 0;
        for (const IMdl::CTrack& track : d->tracks) {
            const int32_t levels = int32_t(track.head[3] & 0xFF);
            if (levels > depth + 1 || depth + 1 > kMaxBoneDepth)
                return Fail(kMdlLoadTracks, "bone levels leave the transform stack");
            depth += 1 - levels;
        }
    }
    if (flags & kSecVisibility) {
        // A visibility record is a 12-byte head whose word at offset 4 counts the four-byte keys
        // after it.
        auto sizeOf = [](const uint8_t* p) { return 4ull * MdlGet32(p + 4); };
        if (!CopyRecords(&c, MdlGet32(h + 56), 12, sizeOf, &d->visibilityBytes, &d->visibility))
            return Fail(kMdlLoadVisTracks, "visibility tracks run past the chunk");
        // A track switches between its keys: one key has nothing to switch.
        for (const uint8_t* t : d->visibility)
            if (MdlGet32(t + 4) == 1)
                return Fail(kMdlLoadVisTracks, "visibility track with a single key");
    }
    if (flags & kSecEvents) {
        uint32_t n = MdlGet16(h + 60);
        const uint8_t* times = c.Take(5ull * n);
        if (!times)
            return Fail(kMdlLoadEvents, "events run past the chunk");
        d->events.Make(n);
        // Events take 5 bytes each: first n 32-bit times, then n single bytes. A time of 150000
        // becomes 1.5.
        for (uint32_t k = 0; k < n; ++k)
            d->events[k] = {times[4 * n + k], float(MdlGet32(times + 4 * k)) * 0.00001f};
    }
    uint32_t sequenceCount = MdlGet32(h + 24);
    const uint8_t* sequences = c.Take(uint64_t(kSequenceSize) * sequenceCount);
    if (!sequences || !sequenceCount)
        return Fail(kMdlLoadSequences, "no sequences, or sequences past the chunk");
    d->sequences.Make(sequenceCount);
    for (uint32_t k = 0; k < sequenceCount; ++k) {
        const uint8_t* s = sequences + kSequenceSize * k;
        // An event range [first, end) must lie inside the events: first 2 and end 5 gives 3 events
        // starting at events[2]. The source byte is checked against the anim file list already
        // held in d.
        uint32_t first = s[13], end = s[14];
        if (s[0] > d->animFiles.count || first > end || end > d->events.Count())
            return Fail(kMdlLoadSequences, "sequence source or events out of range");
        d->sequences[k] = {MdlGet32(s + 1),  s[0], MdlGet32(s + 5), MdlGet32(s + 9), MdlGet32(s + 19),
                           MdlGet32(s + 15), end - first, d->events.Data() + first};
    }
    if (flags & kSecDeformers) {
        auto sizeOf = [](const uint8_t* p) { return 4ull * MdlGet32(p + 12); };
        if (!CopyRecords(&c, MdlGet16(h + 82), 16, sizeOf, &d->deformerBytes, &d->deformers))
            return Fail(kMdlLoadDeformers, "deformers run past the chunk");
        // Bone numbers count from 1 and index the tracks.
        for (const uint8_t* p : d->deformers)
            for (uint32_t k = 0; k < MdlGet32(p + 12); ++k) {
                uint32_t bone = MdlGet32(p + 16 + 4 * k);
                if (!bone || bone > trackCount)
                    return Fail(kMdlLoadDeformers, "deformer names no bone");
            }
    }
    if (flags & kSecSounds) {
        d->soundCount = MdlGet32(h + 64);
        d->soundExtra = MdlGet32(h + 68);
        // soundCount 22-byte records and soundExtra 12-byte records are taken as one span. Its
        // first soundCount words are checked as sequence indices, and kAnySequenceIndex stands in
        // for any sequence.
        const uint8_t* sounds = c.Take(22ull * d->soundCount + 12ull * d->soundExtra);
        if (!sounds)
            return Fail(kMdlLoadSounds, "sounds run past the chunk");
        for (uint32_t k = 0; k < d->soundCount; ++k) {
            uint32_t index = MdlGet32(sounds + 4 * k);
            if (index >= sequenceCount && index != kAnySequenceIndex)
                return Fail(kMdlLoadSounds, "sound names no sequence");
        }
        d->soundBytes.AddRange(sounds, 22 * d->soundCount + 12 * d->soundExtra);
    }
    if (flags & kSecTexTransforms) {
        uint32_t n = MdlGet32(h + 72);
        const uint8_t* heads = c.Take(20ull * n);
        if (!heads)
            return Fail(kMdlLoadTransforms, "texture transforms run past the chunk");
        Array<uint32_t> offsets;
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* block = c.Take(4);
            if (!block || !c.Take(16ull * MdlGet16(block) + 16ull * MdlGet16(block + 2)))
                return Fail(kMdlLoadTransforms, "texture transforms run past the chunk");
            // The offsets are measured from heads, the start of what gets copied, so they hold
            // both in the chunk for the time check and in transformBytes afterwards.
            offsets.Add(uint32_t(block - heads));
        }
        for (uint32_t offset : offsets) {
            const uint8_t* block = heads + offset;
            const uint32_t n1 = MdlGet16(block), n2 = MdlGet16(block + 2);
            if (!Ascending(block + 4, n1) || !Ascending(block + 4 + 16 * n1, n2))
                return Fail(kMdlLoadTransforms, "texture transform key times fall");
        }
        d->transformBytes.AddRange(heads, uint32_t(c.p - heads));
        for (uint32_t offset : offsets)
            d->transformKeys.Add(d->transformBytes.Data() + offset);
        d->transformCount = n;
    }
    // The five keyed-track sections share one layout and are read in this table's order. Each
    // record is an 8-byte head whose word at offset 4 counts keys, then that many four-byte times,
    // then that many values of valueSize bytes. With valueSize 16 and 3 keys, a record takes 8 +
    // 60 bytes.
    const struct {
        uint32_t flag, count;
        uint32_t valueSize;
        Array<uint8_t>* block;
        Array<const uint8_t*>* table;
        int code;
    } kTracks[] = {
        {kSecColours, MdlGet16(h + 80), 4, &d->colourBytes, &d->colours, kMdlLoadColours},
        {kSecScales, h[84], 4, &d->scaleBytes, &d->scales, kMdlLoadScales},
        {kSecFloats, h[85], 4, &d->floatBytes, &d->floats, kMdlLoadFloats},
        {kSecBytes, h[86], 1, &d->byteBytes, &d->bytes, kMdlLoadBytes},
        {kSecFours, h[87], 16, &d->fourBytes, &d->fours, kMdlLoadFours},
    };
    for (const auto& t : kTracks) {
        if (!(flags & t.flag))
            continue;
        uint32_t valueSize = t.valueSize;
        auto sizeOf = [valueSize](const uint8_t* p) { return (4ull + valueSize) * MdlGet32(p + 4); };
        if (!CopyRecords(&c, t.count, 8, sizeOf, t.block, t.table))
            return Fail(t.code, "keyed tracks run past the chunk");
        for (const uint8_t* p : *t.table)
            if (!Ascending(p + 8, MdlGet32(p + 4)))
                return Fail(t.code, "keyed track times fall");
    }
    if (flags & kSecAttachments) {
        d->attachmentCount = MdlGet16(h + 62);
        const uint8_t* a = c.Take(12ull * d->attachmentCount);
        if (!a)
            return Fail(kMdlLoadAttachments, "attachment keys run past the chunk");
        d->attachments.AddRange(a, 12 * d->attachmentCount);
    }

    if (flags & 0x0001)
        d->flags |= kMdlDataFlag04;
    if (flags & 0x0006)
        d->flags |= kMdlDataImpostor;
    float distance = MdlGetF32(h + 32);
    // Only a positive header distance is used as given; zero, negative or NaN falls back to a size
    // from bounds kind 0. That size is the larger of twice the first value and the second, scaled,
    // then clamped to [3000, 16000]. Bounds 400 and 500 give 800 times about 6.79, roughly 5430,
    // which is kept.
    if (distance > 0) {
        d->impostorDistance = distance;
    } else {
        float a = d->bounds[0][0], b = d->bounds[0][1];
        float v = (2 * a > b ? 2 * a : b) * 5.2083335f * 1.3032253f;
        d->impostorDistance = v > 16000 ? 16000 : v >= 3000 ? v : 3000;
    }
    d->flags |= kMdlDataAnimated;
    // A model counts as still only with one sequence, one bone track holding no keys, no
    // visibility or colour tracks, no texture transforms and the top bit of trackWord clear.
    bool still = sequenceCount == 1 && d->visibility.Empty() && trackCount == 1 && int32_t(d->trackWord) >= 0 &&
                 d->colours.Empty() && !d->transformCount;
    if (still && !d->tracks.Empty()) {
        const uint8_t* k = d->tracks[0].keys;
        still = !MdlGet16(k) && !MdlGet16(k + 2) && !MdlGet16(k + 4);
    }
    if (still)
        d->flags &= ~kMdlDataAnimated;
    return 0;
}

}  // namespace

int ModelReadData(ModelData* data, const void* chunk, uint32_t size) {
    return Read(data, static_cast<const uint8_t*>(chunk), size);
}

// Frees the string lists, then rebuilds the object in place so every field, bounds included,
// returns to its constructed state; only the cache entry pointer is carried over.
void ModelDataDestroy(ModelData* d) {
    ModelFreeStringList(&d->names);
    ModelFreeStringList(&d->animFiles);
    ModelFreeStringList(&d->otherNames);
    ModelCacheEntry* entry = d->cacheEntry;
    d->~ModelData();
    new (d) ModelData();
    d->cacheEntry = entry;
}

// Returns the first index holding id, else the first holding fallbackId unless that is 0xFFFFFFFF,
// else 0. It returns -1 only when there are no sequences.
int32_t ModelDataFindSequence(const ModelData* d, uint32_t id, uint32_t fallbackId) {
    if (d->sequences.Empty())
        return -1;
    uint32_t first, count;
    ModelDataSequenceRange(d, id, &first, &count);
    if (count)
        return int32_t(first);
    if (fallbackId != 0xFFFFFFFFu) {
        ModelDataSequenceRange(d, fallbackId, &first, &count);
        if (count)
            return int32_t(first);
    }
    return 0;
}

// A lower-bound binary search followed by a forward scan over equal ids, relying on ids in
// ascending order. With ids 1, 4, 4, 7, id 4 gives first 1 and count 2, and id 5 gives first 3 and
// count 0.
void ModelDataSequenceRange(const ModelData* d, uint32_t id, uint32_t* first, uint32_t* count) {
    uint32_t lo = 0, hi = d->sequences.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (d->sequences[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    uint32_t end = lo;
    while (end < d->sequences.Count() && d->sequences[end].id == id)
        ++end;
    *first = lo;
    *count = end - lo;
}

// An index out of range is logged and replaced by 0; only an empty sequence list returns false.
bool ModelDataSequenceInfo(const ModelData* d, int32_t index, const wchar_t* displayName, uint32_t* id,
                           uint32_t* duration, uint32_t* valueA) {
    if (d->sequences.Empty())
        return false;
    if (index < 0 || uint32_t(index) >= d->sequences.Count()) {
        LogPrintfA(2, "Attempt to query invalid sequence %d on model %S", index, displayName);
        index = 0;
    }
    const IMdl::CSequence& s = d->sequences[uint32_t(index)];
    *id = s.id;
    *duration = s.end - s.start;
    *valueA = s.valueA;
    return true;
}

void ModelDataListSequences(const ModelData* d, Array<uint32_t>* ids) {
    for (const IMdl::CSequence& s : d->sequences)
        ids->Add(s.id);
}
