/*
 * Checks, marks and rewrites the particle emitters and cloth pieces of the parts being combined.
 * MdlCombineCheckEffects bounds-checks each part's emitter block and cloth pieces against its
 * skeleton and materials and reports the first problem. MdlCombineReferenceGroups then marks every
 * bone these effects hang on as used and flags the bone groups cloth needs as referenced, so group
 * numbering keeps them even without vertices. MdlCombineWriteEffects copies every entry's
 * emitters, attachment shapes and cloth pieces into one combined geometry, rewriting bones,
 * materials and source geosets. It reads the skin and newIndex values of the bone pass, so it must
 * run after that pass.
 */
#include "MdlChunkLocal.h"
#include "MdlCombineLocal.h"
#include <algorithm>
#include <cstring>

// Cloud emitters and cloth pieces of the composite model: the bones they
// hang on and the groups they reference join their material's combined
// geoset, and their records are written into the combined geometry with
// every index moved to the combined numbering.

using namespace MdlCombine;

namespace {

// Bytes of a cloth piece's fixed head; the group bone counts start right after it, so group k's
// count is at head + 46 + 4k.
constexpr uint32_t kClothHead = 46;
// Byte offset in the head of the piece's material index, which is checked against the part's
// materials and then overwritten with the entry's material.
constexpr uint32_t kClothMaterial = 8;
// Each collider record after the piece's variable arrays is this many bytes, so record k starts
// 36k bytes past MdlCombineClothRecords.
constexpr uint32_t kClothRecordSize = 36;
constexpr uint32_t kClothRecordBone = 4;  // the graphics layer takes the kind first
// A cloth group names 1 to 4 bones; MdlCombineReferenceGroups copies them into a buffer of this
// size and MdlCombineFindGroup asserts the same range.
constexpr uint32_t kMaxGroupBones = 4;

// The index is a word number, not a byte offset, so the kMdlCombineEmit and kMdlCombineShape
// constants passed here count 4-byte words.
uint32_t Word(const uint8_t* record, uint32_t index) { return MdlGet32(record + 4 * index); }

// Word k of the arrays after a cloth piece's head: the group table's bone
// counts, then its bones.
uint32_t ClothWord(const uint8_t* head, uint32_t k) { return MdlGet32(head + kClothHead + 4 * k); }

// Both material lists share one index space, so a valid material index is below their summed
// count.
uint32_t MaterialCount(const ModelGeometry* p) { return p->materialsA.Count() + p->materialsB.Count(); }

// Bytes before the 36-byte records and the piece's whole size, walked with
// the loader's rule.
uint64_t RecordsOffset(const uint8_t* head) {
    // Worked example: g = 2, h = 5, v = 10, texSets = 1, i = 6, bit 0x40 clear and locked = 3
    // gives 46 + 8 + 20 + 12 + 200 + 12 = 298 bytes before the records.
    const uint64_t g = MdlGet32(head), h = MdlGet32(head + 4), texSets = head[19], v = MdlGet16(head + 20);
    const uint64_t i = MdlGet32(head + 22), locked = MdlGet32(head + 26);
    // Bit 0x40 of byte 12 decides whether the values array has v words or the count stored at head
    // + 26.
    const uint64_t values = (head[12] & 0x40) ? v : locked;
    // All terms are 64-bit, so counts read from the head cannot wrap while they are summed.
    return kClothHead + 4 * g + 4 * h + 4 * values + v * (12 + 8 * texSets) + 2 * i;
}

// Stores the reason and returns false, so each check can end with a single return statement.
bool Fail(const char** why, const char* text) {
    *why = text;
    return false;
}

// Stops at the first failure in this order: material, group sizes, group total against listed
// bones, group bones, collider bones.
bool CheckCloth(const ModelGeometry* p, uint32_t bones, const char** why) {
    for (const uint8_t* head : p->cloth) {
        if (MdlGet32(head + kClothMaterial) >= MaterialCount(p))
            return Fail(why, "a cloth piece names a material past the materials");
        const uint32_t groups = MdlGet32(head), listed = MdlGet32(head + 4);
        uint64_t total = 0;
        for (uint32_t k = 0; k < groups; ++k) {
            const uint32_t n = ClothWord(head, k);
            if (n < 1 || n > kMaxGroupBones)
                return Fail(why, "a cloth group of no bones or more than four");
            total += n;
        }
        // A piece may list more bones than its groups use; only the first total listed bones are
        // checked here and rewritten later.
        if (total > listed)
            return Fail(why, "a cloth piece's groups need more bones than it lists");
        for (uint32_t k = 0; k < total; ++k)
            if (ClothWord(head, groups + k) >= bones)
                return Fail(why, "a cloth piece on a bone outside the skeleton");
        const uint8_t* records = MdlCombineClothRecords(head);
        // The word at head + 30 is the number of collider records.
        for (uint32_t k = 0; k < MdlGet32(head + 30); ++k)
            if (MdlGet32(records + kClothRecordSize * k + kClothRecordBone) >= bones)
                return Fail(why, "a cloth collider on a bone outside the skeleton");
    }
    return true;
}

// The bone's new skinning index; -1 stays the model itself.
uint32_t Skin(const MdlCombineContext* c, uint32_t bone) {
    // All bits set means the effect hangs on the model itself rather than a bone, so it passes
    // through unchanged.
    if (bone == 0xFFFFFFFFu)
        return bone;
    // The bone must have received a skinning index, which only bones marked used get;
    // MdlCombineReferenceGroups marks every bone an effect names.
    ASSERT(bone < c->bones.Count() && c->bones[bone].skin >= 0);
    return uint32_t(c->bones[bone].skin);
}

void Put(uint8_t* record, uint32_t index, uint32_t value) { MdlSet32(record + 4 * index, value); }

// The combined geoset a part's geoset went into, or -1 when it was dropped.
int32_t OutputOf(const MdlCombineContext* c, const IMdl::CGeoset* geoset) {
    // Scans every entry's geosets and returns the first match, so the cost grows with the total
    // number of combined source geosets.
    for (const MdlCombineEntry* e : c->entries)
        for (const IMdl::CGeoset* g : e->geosets)
            if (g == geoset)
                return e->output;
    return -1;
}

}  // namespace

// The whole byte length of a cloth piece: the bytes before the records, the records and the
// trailing arrays.
uint32_t MdlCombineClothSize(const uint8_t* head) {
    const uint64_t v = MdlGet16(head + 20), r = MdlGet32(head + 30), f = MdlGet16(head + 34);
    const uint64_t s = MdlGet16(head + 36), q = MdlGet16(head + 38), m = MdlGet16(head + 40);
    const uint64_t j = MdlGet32(head + 42);
    // The trailing 18-byte block counts only when bit 0x02 of byte 12 is clear and m does not
    // exceed v; otherwise it is zero, so v - m cannot underflow.
    const uint64_t bound = !(head[12] & 0x02) && m <= v ? v - m : 0;
    // Continuing the example above with r = 2, f = 3 and s, q, j and the bound all zero: 298 + 72
    // + 12 = 382 bytes.
    return uint32_t(RecordsOffset(head) + kClothRecordSize * r + 4 * f + 8 * s + 8 * q + 2 * j + 18 * bound);
}

const uint8_t* MdlCombineClothRecords(const uint8_t* head) { return head + RecordsOffset(head); }

// The emitter block holds emitterCount fixed-size records followed by shapeCount shape records,
// the same layout MdlCombineWriteEffects builds.
bool MdlCombineCheckEffects(const ModelGeometry* p, uint32_t bones, const char** why) {
    const uint8_t* block = p->emitterBytes.Data();
    if (p->emitterCount) {
        // Computed in 64 bits so large counts still compare correctly against the block length.
        const uint64_t need = uint64_t(kMdlCombineEmitterSize) * p->emitterCount +
                              uint64_t(kMdlCombineShapeSize) * p->shapeCount;
        if (need > p->emitterBytes.Count())
            return Fail(why, "an emitter block shorter than its counts");
        uint64_t owned = 0;
        for (uint32_t e = 0; e < p->emitterCount; ++e) {
            const uint8_t* r = block + kMdlCombineEmitterSize * e;
            const uint32_t bone = Word(r, kMdlCombineEmitBone);
            if (bone != 0xFFFFFFFFu && bone >= bones)
                return Fail(why, "an emitter on a bone outside the skeleton");
            if (Word(r, kMdlCombineEmitMaterial) >= MaterialCount(p))
                return Fail(why, "an emitter names a material past the materials");
            // Written as a negated comparison so a NaN size fails as well.
            if (!(MdlGetF32(r + 4 * kMdlCombineEmitSize) >= 0.0f))
                return Fail(why, "an emitter with a negative particle size");
            // The source geoset is only checked when the sources word is nonzero; an emitter
            // without sources may hold any value there.
            if (Word(r, kMdlCombineEmitSources) && Word(r, kMdlCombineEmitSourceGeoset) >= p->geosets.Count())
                return Fail(why, "an emitter spawns from a geoset past the geosets");
            owned += Word(r, kMdlCombineEmitShapeCount);
        }
        // The emitters' shape counts must add up to exactly the shape records, because the writer
        // hands shapes out to emitters in sequence.
        if (owned != p->shapeCount)
            return Fail(why, "emitters that do not own their attachment records");
        const uint8_t* shapes = block + kMdlCombineEmitterSize * p->emitterCount;
        for (uint32_t k = 0; k < p->shapeCount; ++k)
            if (Word(shapes + kMdlCombineShapeSize * k, kMdlCombineShapeBone) >= bones)
                return Fail(why, "an emitter attachment on a bone outside the skeleton");
    }
    return CheckCloth(p, bones, why);
}

// Cloth groups are flagged referenced so they get a number even when no vertex uses them, and each
// collider gets a one-bone group; emitters only mark their bone used. Bone values are used as
// indices unchecked, so MdlCombineCheckEffects must have passed first.
void MdlCombineReferenceGroups(MdlCombineContext* c, MdlCombineEntry* e) {
    for (const uint8_t* head : e->cloth) {
        const uint32_t groups = MdlGet32(head);
        // The bones follow the group counts, so the cursor starts groups words into the arrays and
        // advances across all groups.
        uint32_t at = groups;
        for (uint32_t k = 0; k < groups; ++k) {
            uint32_t bones[kMaxGroupBones];
            const uint32_t n = ClothWord(head, k);
            for (uint32_t b = 0; b < n; ++b) {
                bones[b] = ClothWord(head, at++);
                c->bones[bones[b]].state = kMdlBoneUsed;
            }
            MdlCombineFindGroup(c, e, n, bones)->flags |= kGroupReferenced;
        }
        const uint8_t* records = MdlCombineClothRecords(head);
        for (uint32_t k = 0; k < MdlGet32(head + 30); ++k) {
            const uint32_t bone = MdlGet32(records + kClothRecordSize * k + kClothRecordBone);
            MdlCombineFindGroup(c, e, 1, &bone)->flags |= kGroupReferenced;
            c->bones[bone].state = kMdlBoneUsed;
        }
    }
    for (const MdlCombineEmitter& m : e->emitters) {
        const uint32_t bone = Word(m.record, kMdlCombineEmitBone);
        if (bone != 0xFFFFFFFFu)
            c->bones[bone].state = kMdlBoneUsed;
    }
}

// The geometry must hold no effects yet. rows gives one location row per attachment shape, in
// entry then emitter order, and every row is consumed exactly once.
void MdlCombineWriteEffects(const MdlCombineContext* c, const Array<uint32_t>& rows, ModelGeometry* g) {
    ASSERT(!g->emitterCount && g->emitterBytes.Empty() && g->cloth.Empty() && g->clothBytes.Empty());
    uint32_t emitters = 0, shapes = 0;
    for (const MdlCombineEntry* e : c->entries) {
        emitters += e->emitters.Count();
        for (const MdlCombineEmitter& m : e->emitters)
            shapes += m.shapeCount;
    }
    if (emitters) {
        // One block: all emitter records first, then all shapes, the layout MdlCombineCheckEffects
        // expects.
        g->emitterBytes.Make(kMdlCombineEmitterSize * emitters + kMdlCombineShapeSize * shapes);
        uint8_t* record = g->emitterBytes.Data();
        uint8_t* shape = record + kMdlCombineEmitterSize * emitters;
        uint32_t attachment = 0, emitter = 0;
        for (const MdlCombineEntry* e : c->entries) {
            for (const MdlCombineEmitter& m : e->emitters) {
                memcpy(record, m.record, kMdlCombineEmitterSize);
                // Emitter bones become skinning indices, while the shapes below use the new bone
                // track numbering from newIndex.
                Put(record, kMdlCombineEmitBone, Skin(c, Word(m.record, kMdlCombineEmitBone)));
                Put(record, kMdlCombineEmitMaterial, e->material);
                // The geoset particles spawn from is a combined geoset now;
                // one that was dropped leaves the emitter spawning from its
                // shapes alone.
                const int32_t source = m.source ? OutputOf(c, m.source) : -1;
                if (source >= 0)
                    Put(record, kMdlCombineEmitSourceGeoset, uint32_t(source));
                else
                    memset(record + 4 * kMdlCombineEmitSources, 0, 4 * 5);
                for (uint32_t k = 0; k < m.shapeCount; ++k, ++attachment) {
                    // Stored as an offset from the block start rather than a pointer into it.
                    const uint32_t offset = uint32_t(shape - g->emitterBytes.Data());
                    memcpy(shape, m.shapes + kMdlCombineShapeSize * k, kMdlCombineShapeSize);
                    ASSERT(rows[attachment] < kMdlCombineMaxRows);
                    // The location row is stored in a single byte, hence the bound asserted just
                    // above.
                    shape[kMdlCombineShapeLocation] = uint8_t(rows[attachment]);
                    const int32_t bone = c->bones[Word(shape, kMdlCombineShapeBone)].newIndex;
                    ASSERT(bone >= 0);
                    Put(shape, kMdlCombineShapeBone, uint32_t(bone));
                    // The ordinal stays 0 here and is set after the sort.
                    g->shapes.Add({offset, emitter, rows[attachment], 0});
                    shape += kMdlCombineShapeSize;
                }
                record += kMdlCombineEmitterSize;
                ++emitter;
            }
        }
        // Every row passed in must belong to exactly one written shape.
        ASSERT(attachment == rows.Count());
        g->emitterCount = emitters;
        g->shapeCount = shapes;
        g->obstacleCount = 0;
        // Sorted by their location as the loader keeps them, with their
        // ordinal among the shapes of one location.
        std::stable_sort(g->shapes.begin(), g->shapes.end(),
                         [](const IMdl::CShape& a, const IMdl::CShape& b) { return a.key < b.key; });
        // Example: keys 3, 3, 5 after the sort give ordinals 0, 1, 0. The stable sort keeps shapes
        // of one key in their written order.
        for (uint32_t k = 0; k < g->shapes.Count(); ++k)
            g->shapes[k].ordinal =
                k && g->shapes[k - 1].key == g->shapes[k].key ? g->shapes[k - 1].ordinal + 1 : 0;
    }

    // Offsets rather than pointers, because AddRange may move clothBytes while pieces are
    // appended; pointers are taken only once the buffer is complete.
    Array<uint32_t> offsets;
    for (const MdlCombineEntry* e : c->entries) {
        for (const uint8_t* head : e->cloth) {
            const uint32_t at = g->clothBytes.Count();
            offsets.Add(at);
            g->clothBytes.AddRange(head, MdlCombineClothSize(head));
            uint8_t* piece = g->clothBytes.Data() + at;
            MdlSet32(piece + kClothMaterial, e->material);
            const uint32_t groups = MdlGet32(piece);
            uint8_t* counts = piece + kClothHead;
            uint32_t total = 0;
            // The group counts of the copy decide how many listed bones are rewritten; any listed
            // bones past them keep their values.
            for (uint32_t k = 0; k < groups; ++k)
                total += MdlGet32(counts + 4 * k);
            uint8_t* bones = counts + 4 * groups;
            for (uint32_t k = 0; k < total; ++k)
                MdlSet32(bones + 4 * k, Skin(c, MdlGet32(bones + 4 * k)));
            uint8_t* records = piece + RecordsOffset(piece);
            for (uint32_t k = 0; k < MdlGet32(piece + 30); ++k) {
                uint8_t* bone = records + kClothRecordSize * k + kClothRecordBone;
                MdlSet32(bone, Skin(c, MdlGet32(bone)));
            }
        }
    }
    // Every piece's pointer is taken only after the last append, so none points into a buffer that
    // was moved.
    for (uint32_t at : offsets)
        g->cloth.Add(g->clothBytes.Data() + at);
}
