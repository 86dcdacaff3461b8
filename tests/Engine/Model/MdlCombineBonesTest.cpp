#include "MdlCombineLocal.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Keys are only carried along: distinct addresses tell them apart.
const uint8_t kModelKeys[8] = {}, kSubKeys[8] = {};

IMdl::CTrack Bone(uint32_t flags, float pivot, const uint8_t* keys) {
    IMdl::CTrack t{};
    memcpy(&t.head[0], &pivot, 4);
    t.head[3] = flags;
    t.keys = keys;
    return t;
}

// Depth first with unwind counts in the low byte:
//   0 root
//   1   child of 0, a leaf nothing uses
//   2   child of 0 (unwinds past 1)
//   3     child of 2
//   4       child of 3
void Skeleton(ModelData* d, const uint8_t* keys) {
    const uint32_t flags[] = {0x0000, 0x0000, 0x0001, 0x04000000, 0xC0000000};
    for (uint32_t j = 0; j < 5; ++j)
        d->tracks.Add(Bone(flags[j], float(j), keys + j));
}

void Deformers(ModelData* d, const std::vector<uint32_t>& bones) {
    uint32_t head[4] = {0, 0x55, 0, uint32_t(bones.size())};
    d->deformerBytes.AddRange(reinterpret_cast<const uint8_t*>(head), 16);
    d->deformerBytes.AddRange(reinterpret_cast<const uint8_t*>(bones.data()), 4 * uint32_t(bones.size()));
    d->deformers.Add(d->deformerBytes.Data());
}

std::vector<uint32_t> DeformerBones(const ModelData* d) {
    const uint8_t* p = d->deformers[0];
    uint32_t n;
    memcpy(&n, p + 12, 4);
    std::vector<uint32_t> out(n);
    memcpy(out.data(), p + 16, 4 * n);
    return out;
}

}  // namespace

TEST(MdlCombineBones, UnusedBonesGoAndParentsOfUsedOnesStay) {
    ModelData d, sub;
    Skeleton(&d, kModelKeys);
    Skeleton(&sub, kSubKeys);
    d.animEntries.Add(&sub);
    d.trackWord = 0x1200;
    Deformers(&d, {2, 3, 5});
    MdlCombineContext c(5);
    c.bones[2].state = kMdlBoneUsed;
    c.bones[4].state = kMdlBoneUsed;
    c.bones[2].attachments = 3;
    MdlCombineBones(&c, &d);

    static const struct {
        int32_t newIndex, skin;
    } kBones[] = {{0, -1}, {-1, -1}, {1, 0}, {2, -1}, {3, 1}};
    for (uint32_t j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(kBones[j].newIndex, c.bones[j].newIndex);
        EXPECT_EQ(kBones[j].skin, c.bones[j].skin);
    }
    // Kept bones: root, 2 under it, 3 under 2, 4 under 3, each unwinding
    // nothing; bones kept only for others are no model transforms; the
    // attachments of a bone sit in bits 8 to 12; bits 30 and 31 stay.
    const uint32_t flags[] = {0x10000000, 0x0300, 0x10000000, 0xC0000000};
    const float pivots[] = {0, 2, 3, 4};
    ASSERT_EQ(4u, d.tracks.Count());
    ASSERT_EQ(4u, sub.tracks.Count());
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(flags[k], d.tracks[k].head[3]);
        float pivot;
        memcpy(&pivot, &d.tracks[k].head[0], 4);
        EXPECT_EQ(pivots[k], pivot);
        EXPECT_EQ(kModelKeys + int(pivots[k]), d.tracks[k].keys);
        // The sub-file gets the same records with its own keys.
        EXPECT_EQ(flags[k], sub.tracks[k].head[3]);
        EXPECT_EQ(kSubKeys + int(pivots[k]), sub.tracks[k].keys);
    }
    // Four kept bones remain on the ancestor stack after the last one.
    EXPECT_EQ(0x1204u, d.trackWord);
    // Deformer bones (from 1) renumbered; a bone that went gives 0.
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 4}), DeformerBones(&d));
    d.animEntries.Clear();
}

TEST(MdlCombineBones, SiblingsUnwindToTheirCommonParent) {
    // 0 root; 1 and 2 children of 0; 3 child of 2; 4 a second root.
    ModelData d;
    const uint32_t flags[] = {0, 0, 1, 0, 3};
    for (uint32_t j = 0; j < 5; ++j)
        d.tracks.Add(Bone(flags[j], float(j), kModelKeys));
    MdlCombineContext c(5);
    for (uint32_t j : {1u, 3u, 4u})
        c.bones[j].state = kMdlBoneUsed;
    MdlCombineBones(&c, &d);
    ASSERT_EQ(5u, d.tracks.Count());
    // 0 kept as the parent: root, unwinds 0; 1 under 0: 0; 2 kept, a
    // sibling of 1: 1; 3 under 2: 0; 4 a root: unwinds the whole stack (3).
    const uint32_t expected[] = {0x10000000, 0, 0x10000001, 0, 3};
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k], d.tracks[k].head[3]);
    }
    EXPECT_EQ(1u, d.trackWord & 0xFF);
    const int32_t skins[] = {-1, 0, -1, 1, 2};
    for (uint32_t j = 0; j < 5; ++j)
        EXPECT_EQ(skins[j], c.bones[j].skin);
}

TEST(MdlCombineBones, ASubFileOfAnotherSkeletonAsserts) {
    ModelData d, sub;
    Skeleton(&d, kModelKeys);
    sub.tracks.Add(Bone(0, 0, kSubKeys));
    d.animEntries.Add(&sub);
    MdlCombineContext c(5);
    c.bones[0].state = kMdlBoneUsed;
    EXPECT_DEATH(MdlCombineBones(&c, &d), "MdlCombineBones\\.cpp");
    d.animEntries.Clear();
}
