#include "AvModelSupport.h"
#include "AvUtil.h"
#include <gtest/gtest.h>
#include <cmath>

constexpr uint32_t kNone = kAvSeqNone;

TEST(AvUtil, SequenceFallbacks) {
    static const struct {
        uint32_t key, first, second;
    } kCases[] = {
        {0x34D2901F, 0x337C96C1, 0x3712868A},  // two fallbacks
        {0x337C96C1, 0x3712868A, kNone},       // one
        {0x33E47BF0, kNone, kNone},            // a row without any
        {0x365BE353, 0x365BEA51, 0x337428C9},  // the last row
        {0x12345678, kNone, kNone},            // no row at all
        {kNone, kNone, kNone},                 // the empty slots' marker is no key
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.key, AvSeqFallback(c.key, 0));
        EXPECT_EQ(c.first, AvSeqFallback(c.key, 1));
        EXPECT_EQ(c.second, AvSeqFallback(c.key, 2));
    }
}

TEST(AvUtil, SuffixCodesAreRegisteredWithTheModelLayer) {
    // Index rule: c - 'a', one less past each of j, u and y.
    static const struct {
        char letter;
        int32_t index;
    } kLetters[] = {{'b', 1}, {'h', 7}, {'w', 20}, {'s', 17}, {'u', 19}, {'t', 18}, {'p', 14}, {'d', 3}, {0, -0x61}};
    for (const auto& c : kLetters) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(c.index, AvSeqSuffixIndex(c.letter));
        // 0x337C96C1 has the suffix class; 0x33E47BF0 has none.
        const uint32_t code = 0x337C96C1u * 23u + uint32_t(c.index) - 0x20000000u;
        EXPECT_EQ(code, AvSeqSuffixCode(0x337C96C1, c.letter));
        EXPECT_EQ(kAvSeqSuffixClass, ModelGetSequenceCodeClass(code));
        EXPECT_EQ(0xFFFFFFFFu, ModelGetSequenceCodeClass(AvSeqSuffixCode(0x33E47BF0, c.letter)));
    }
    EXPECT_EQ(0, AvSeqSuffixIndex('a'));
    EXPECT_EQ(21, AvSeqSuffixIndex('z'));  // 25, less j, u and y, and one more
    EXPECT_EQ(15, AvSeqSuffixIndex('v'));  // 21, less j and u, and four more
}

TEST(AvUtil, RayAgainstTheCylinder) {
    // A cylinder of radius 10 around (0, 0) from z = -50 to 0 (z grows
    // downwards), rays along +x at height -20 unless the case says otherwise.
    static const struct {
        const char* name;
        Vec3 origin, direction;
        float reach;
        bool hit;
        float t;
    } kCases[] = {
        {"from outside", {-100, 0, -20}, {1, 0, 0}, 1000, true, 90},
        {"starting inside", {0, 0, -20}, {1, 0, 0}, 1000, true, -10},
        {"beyond the reach", {-100, 0, -20}, {1, 0, 0}, 80, false, 80},
        {"inside the reach at its far side", {-100, 0, -20}, {1, 0, 0}, 100, true, 90},
        {"above the top", {-100, 0, -60}, {1, 0, 0}, 1000, false, 1000},
        {"below the bottom", {-100, 0, 5}, {1, 0, 0}, 1000, false, 1000},
        {"passing beside", {-100, 11, -20}, {1, 0, 0}, 1000, false, 1000},
        {"straight down", {0, 0, -100}, {0, 0, 1}, 1000, false, 1000},
        {"sloping into the side", {-100, 0, -70}, {0.8f, 0, 0.6f}, 1000, true, 112.5f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        float t = c.reach;
        EXPECT_EQ(c.hit, AvRayHitsCylinder({0, 0}, c.origin, 10, -50, 0, c.direction, &t));
        EXPECT_NEAR(c.t, t, 1e-3f);
    }
}

TEST(AvUtil, AnglesWrapOneStep) {
    static const struct {
        float in, out;
    } kCases[] = {{4.0f, 4.0f - 6.2831853f}, {-4.0f, -4.0f + 6.2831853f}, {3.0f, 3.0f}, {-3.0f, -3.0f}, {0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        float a = c.in;
        AvWrapAngle(&a);
        EXPECT_NEAR(c.out, a, 1e-5f);
    }
}

TEST(AvUtil, TheCameraMeasuresFromItsEye) {
    AvCameraSet({100, 200, -300}, {100 + 30, 200 + 40, -300 + 120});
    EXPECT_FLOAT_EQ(100, AvCameraGetEye()->x);
    EXPECT_NEAR(0.6f, AvCameraGetFlatDirection()->x, 1e-6f);
    EXPECT_NEAR(0.8f, AvCameraGetFlatDirection()->y, 1e-6f);
    EXPECT_NEAR(120.0f / 130.0f, AvCameraGetDirection()->z, 1e-6f);
    EXPECT_FLOAT_EQ(5000, AvCameraDistance({100 + 3000, 200 + 4000, -300}));
    EXPECT_FLOAT_EQ(0, AvCameraDistance({100, 200, -300}));
}

namespace {

// Sequence rows sorted by key, as model files keep them: a key before the
// pair, the key with two variants, and a key with one whose sequence has
// two events (times in 1/100000 s).
constexpr uint32_t kBefore = 0x30213BC4, kPaired = 0x337C96C1, kSingle = 0x3712868A, kAbsent = 0x34D2901F;

MdlModelData VariantData() {
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataEvents;
    d.tracks = {MdlBoneTrack()};
    d.events = {{25000, 4}, {120000, 9}};
    d.sequences = {{0, kBefore, 0, 80000}, {0, kPaired, 0, 50000}, {0, kPaired, 0, 150000}, {0, kSingle, 0, 200000}};
    d.sequences[3].firstEvent = 0;
    d.sequences[3].endEvent = 2;
    return d;
}

class AvUtilModel : public testing::Test {
protected:
    AvModelFiles files;
    HModel model = nullptr;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvUtilModel"));
        model = files.Create(L"variants.mdl", VariantData());
        ASSERT_TRUE(model);
    }
    void TearDown() override {
        HandleCloseIfSet(model);
        files.End();
    }
};

}  // namespace

TEST_F(AvUtilModel, VariantsCountFromOneAndWrapAroundTheKeysSequences) {
    static const struct {
        uint32_t key, variant;
        int32_t sequence;
    } kCases[] = {
        {kPaired, 1, 1}, {kPaired, 2, 2},
        {kPaired, 3, 1},  // (3 - 1) mod 2 = 0: the first again
        {kPaired, 4, 2}, {kSingle, 3, 3}, {kBefore, 2, 0},
        {kAbsent, 1, -1},  // a key of the fallback table the model lacks
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " variant " << std::dec << c.variant);
        EXPECT_EQ(c.sequence, AvSeqPickVariant(model, c.key, c.variant));
    }
    // Variant 0 draws one of the key's own sequences.
    for (int i = 0; i < 8; ++i) {
        const int32_t drawn = AvSeqPickVariant(model, kPaired, 0);
        EXPECT_TRUE(drawn == 1 || drawn == 2) << drawn;
    }
    EXPECT_EQ(3, AvSeqPickVariant(model, kSingle, 0));
    EXPECT_EQ(-1, AvSeqPickVariant(model, kAbsent, 0));
}

TEST_F(AvUtilModel, DurationsAndEventTimesAreTheSequencesOwn) {
    static const struct {
        int32_t sequence;
        float seconds;
    } kDurations[] = {{-1, 1.0f}, {0, 0.8f}, {1, 0.5f}, {2, 1.5f}, {3, 2.0f}};
    for (const auto& c : kDurations) {
        SCOPED_TRACE(c.sequence);
        EXPECT_FLOAT_EQ(c.seconds, AvSeqDuration(model, c.sequence));
    }
    static const struct {
        int32_t sequence;
        uint32_t key;
        float seconds;
    } kEvents[] = {
        {3, 4, 0.25f}, {3, 9, 1.2f},
        {3, 7, INFINITY},   // no such event
        {2, 4, INFINITY},   // the event belongs to another sequence
        {-1, 4, INFINITY},  // no sequence
    };
    for (const auto& c : kEvents) {
        SCOPED_TRACE(testing::Message() << c.sequence << " key " << c.key);
        EXPECT_FLOAT_EQ(c.seconds, AvSeqEventTime(model, c.sequence, c.key));
    }
}
