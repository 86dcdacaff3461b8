#include "MdlChunkLocal.h"
#include "MdlCombineLocal.h"
#include <cstring>

// The skeleton of a combined model keeps only the bones its parts move,
// carry attachments on, or hang other kept bones from.

namespace {

constexpr uint32_t kUnwindMask = 0xFF;
constexpr uint32_t kNotTransform = 0x10000000;
constexpr uint32_t kCarried = 0xC0000000;
constexpr uint32_t kMaxAttachments = 31;

// The combined model data holds arrays of its own: what it had before is
// freed. (A model data that shares its arrays with another must give them
// up without freeing before this runs.)
template <class T>
void Replace(Array<T>* mine, Array<T>* fresh) {
    mine->Free();
    memcpy(static_cast<void*>(mine), fresh, sizeof *mine);
    memset(static_cast<void*>(fresh), 0, sizeof *fresh);
}

// Each bone's parent from the unwind counts of the depth-first order: a
// bone unwinds that many entries of the chain above the bone before it and
// hangs from what is left on top.
void Parents(const ModelData* d, Array<int32_t>* parent) {
    Array<uint32_t> chain;
    parent->Make(d->tracks.Count());
    for (uint32_t j = 0; j < d->tracks.Count(); ++j) {
        uint32_t unwind = d->tracks[j].head[3] & kUnwindMask;
        chain.SetCount(unwind < chain.Count() ? chain.Count() - unwind : 0);
        (*parent)[j] = chain.Empty() ? -1 : int32_t(chain.Last());
        chain.Add(j);
    }
}

// Bone numbers of a deformer table (counted from 1) moved to the new
// numbering; a bone that went gives 0.
void RenumberDeformers(const MdlCombineContext* c, ModelData* d) {
    if (d->deformers.Empty())
        return;
    Array<uint8_t> bytes;
    Array<const uint8_t*> table;
    uint32_t total = 0;
    for (const uint8_t* p : d->deformers)
        total += 16 + 4 * MdlGet32(p + 12);
    bytes.Make(total);
    uint32_t at = 0;
    for (const uint8_t* p : d->deformers) {
        uint32_t n = MdlGet32(p + 12), size = 16 + 4 * n;
        memcpy(bytes.Data() + at, p, size);
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t* entry = bytes.Data() + at + 16 + 4 * k;
            uint32_t bone = MdlGet32(entry);
            int32_t moved = bone && bone <= c->bones.Count() ? c->bones[bone - 1].newIndex : -1;
            MdlSet32(entry, uint32_t(moved + 1));
        }
        at += size;
    }
    at = 0;
    for (const uint8_t* p : d->deformers) {
        table.Add(bytes.Data() + at);
        at += 16 + 4 * MdlGet32(p + 12);
    }
    Replace(&d->deformerBytes, &bytes);
    Replace(&d->deformers, &table);
}

}  // namespace

void MdlCombineBones(MdlCombineContext* c, ModelData* d) {
    const uint32_t n = d->tracks.Count();
    ASSERT(c->bones.Count() == n);
    Array<int32_t> parent;
    Parents(d, &parent);

    // A bone in use keeps its parent; walking from the last bone up, kept
    // parents keep theirs in turn.
    for (uint32_t j = n; j-- > 0;) {
        int32_t p = parent[j];
        if (c->bones[j].state != kMdlBoneUnused && p >= 0 && c->bones[uint32_t(p)].state == kMdlBoneUnused)
            c->bones[uint32_t(p)].state = kMdlBoneKept;
    }

    Array<IMdl::CTrack> fresh;
    Array<uint32_t> ancestors;  // input indices of kept bones, root first
    int32_t next = 0, skin = 0;
    for (uint32_t j = 0; j < n; ++j) {
        MdlCombineBone& b = c->bones[j];
        if (b.state == kMdlBoneUnused) {
            b.newIndex = -1;
            continue;
        }
        b.newIndex = next++;
        b.skin = b.state == kMdlBoneUsed ? skin++ : -1;
        uint32_t unwind = ancestors.Count();
        if (parent[j] >= 0) {
            uint32_t k = ancestors.Count();
            while (k && ancestors[k - 1] != uint32_t(parent[j]))
                --k;
            ASSERT(k);  // a kept bone's parent is kept and comes before it
            unwind = ancestors.Count() - k;
        }
        ASSERT(unwind < 256 && b.attachments < kMaxAttachments);
        ancestors.SetCount(ancestors.Count() - unwind);
        ancestors.Add(j);
        IMdl::CTrack track = d->tracks[j];
        track.head[3] = unwind | b.attachments << 8 | (d->tracks[j].head[3] & kCarried) |
                        (b.state == kMdlBoneKept ? kNotTransform : 0);
        fresh.Add(track);
    }
    ASSERT(ancestors.Count() < 256);

    for (ModelData* sub : d->animEntries) {
        if (!sub)
            continue;
        ASSERT(sub->tracks.Count() == n);
        // The same bones, each with the sub-file's own keys.
        Array<IMdl::CTrack> mine;
        mine.Make(fresh.Count());
        for (uint32_t j = 0; j < n; ++j) {
            int32_t k = c->bones[j].newIndex;
            if (k < 0)
                continue;
            mine[uint32_t(k)] = fresh[uint32_t(k)];
            mine[uint32_t(k)].keys = sub->tracks[j].keys;
            mine[uint32_t(k)].sameTimes = sub->tracks[j].sameTimes;
        }
        Replace(&sub->tracks, &mine);
        RenumberDeformers(c, sub);
    }
    Replace(&d->tracks, &fresh);
    d->trackWord = (d->trackWord & ~kUnwindMask) | ancestors.Count();
    RenumberDeformers(c, d);
}
