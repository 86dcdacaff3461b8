#include "MdlPoseSupport.h"
#include <cmath>

namespace {

// A track as stored: the times, then the values.
std::vector<uint8_t> Track(const std::vector<uint32_t>& times, const std::vector<float>& values) {
    std::vector<uint8_t> out(4 * times.size() + 4 * values.size());
    memcpy(out.data(), times.data(), 4 * times.size());
    memcpy(out.data() + 4 * times.size(), values.data(), 4 * values.size());
    return out;
}

std::vector<uint8_t> ByteTrack(const std::vector<uint32_t>& times, const std::vector<uint8_t>& values) {
    std::vector<uint8_t> out(4 * times.size());
    memcpy(out.data(), times.data(), 4 * times.size());
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

void ExpectRows(const float want[3][4], const GrXform* got) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(want[r][c], got->m[r][c], 1e-4) << "row " << r << " column " << c;
}

TEST(MdlAnim, PositionTracksSampleByTheirKeys) {
    const auto two = Track({0, 100000}, {0, 0, 0, 10, 0, 0});
    const auto three = Track({0, 100, 300}, {0, 0, 0, 1, 2, 3, 5, 6, 7});
    const auto one = Track({500}, {4, 5, 6});
    const auto equal = Track({0, 50, 50, 100}, {0, 0, 0, 1, 0, 0, 7, 0, 0, 9, 0, 0});
    static const struct {
        const std::vector<uint8_t>* track;
        uint32_t n;
        int32_t t;
        Vec3 want;
    } kCases[] = {
        {&two, 2, 50000, {5, 0, 0}},   {&two, 2, -1, {0, 0, 0}},      {&two, 2, 200000, {10, 0, 0}},
        {&two, 2, 100000, {10, 0, 0}}, {&three, 3, 100, {1, 2, 3}},   {&three, 3, 200, {3, 4, 5}},
        {&three, 3, 50, {0.5f, 1, 1.5f}}, {&one, 1, 0, {4, 5, 6}},    {&one, 1, 9999, {4, 5, 6}},
        // Equal neighbouring times: the later key's value, never a division by zero.
        {&equal, 4, 50, {7, 0, 0}},    {&equal, 4, 75, {8, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " t " << c.t);
        Vec3 v;
        ModelTrackSample(c.track->data(), c.n, c.t, &v);
        EXPECT_FLOAT_EQ(c.want.x, v.x);
        EXPECT_FLOAT_EQ(c.want.y, v.y);
        EXPECT_FLOAT_EQ(c.want.z, v.z);
    }
}

// The weight between two keys is the exact quotient (t - a) / (b - a)
// rounded once to float, for keys close together and far apart alike
// (a track of 0 and 1 samples as its weight).
TEST(MdlAnim, KeyWeightIsTheQuotientRoundedOnce) {
    static const struct {
        int32_t a, b, t;
    } kCases[] = {
        {0, 3, 1},         {-7, 4, 2},        {100, 1000103, 333367},      {0, 16777215, 5592406},
        {0, 16777216, 1},  {0, 16777217, 5592406}, {0, 16777219, 16777218}, {-1000000000, 1000000001, 3},
        {5, 1073741832, 715827888}, {0, 99999989, 33333331},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b << " at " << c.t);
        const auto track = Track({uint32_t(c.a), uint32_t(c.b)}, {0, 0, 0, 1, 0, 0});
        Vec3 v;
        ModelTrackSample(track.data(), 2, c.t, &v);
        const float want = float(double(int64_t(c.t) - c.a) / double(int64_t(c.b) - c.a));
        EXPECT_EQ(want, v.x);
    }
}

TEST(MdlAnim, ScalarAndByteKindsInterpolateAndTruncate) {
    const auto colours = ByteTrack({0, 100}, {0, 0, 0, 255, 255, 255, 255, 255});
    ModelColour c;
    ModelTrackSample(colours.data(), 2, 50, &c, 1.0f);
    EXPECT_EQ(127, c.b[0]);
    EXPECT_EQ(127, c.b[1]);
    EXPECT_EQ(127, c.b[2]);
    EXPECT_EQ(255, c.b[3]);
    ModelTrackSample(colours.data(), 2, 50, &c, 0.3f);
    EXPECT_EQ(76, c.b[3]);  // 255 x 0.3 = 76.5, truncated

    const auto light = ByteTrack({0, 10}, {10, 20, 30, 13, 20, 255});
    ModelLightColour l;
    ModelTrackSample(light.data(), 2, 5, &l);
    EXPECT_EQ(11, l.b[0]);  // 11.5
    EXPECT_EQ(20, l.b[1]);
    EXPECT_EQ(142, l.b[2]);  // 142.5

    const auto bytes = ByteTrack({0, 4}, {0, 3});
    uint8_t b = 0;
    ModelTrackSample(bytes.data(), 2, 3, &b);
    EXPECT_EQ(2, b);  // 2.25

    const auto floats = Track({0, 10}, {1, 3});
    float f = 0;
    ModelTrackSample(floats.data(), 2, 5, &f);
    EXPECT_FLOAT_EQ(2.0f, f);

    const auto fours = Track({0, 10}, {0, 0, 0, 0, 4, 8, -4, 1});
    ModelFour four;
    ModelTrackSample(fours.data(), 2, 5, &four);
    EXPECT_FLOAT_EQ(2, four.v[0]);
    EXPECT_FLOAT_EQ(4, four.v[1]);
    EXPECT_FLOAT_EQ(-2, four.v[2]);
    EXPECT_FLOAT_EQ(0.5f, four.v[3]);
}

TEST(MdlAnim, QuaternionBlendTakesTheShorterArc) {
    const float s = std::sqrt(0.5f);
    // A rotation and its negation are the same rotation: the blend is the
    // first rotation, not a zero quaternion.
    const ModelQuat q = {0.0f, 0.0f, s, s};
    ModelQuat r = ModelQuatBlend(q, {-q.x, -q.y, -q.z, -q.w}, 0.5f);
    EXPECT_NEAR(0.0f, r.x, 1e-6);
    EXPECT_NEAR(s, r.z, 1e-6);
    EXPECT_NEAR(s, r.w, 1e-6);
    // Identity to a quarter turn about z, half way: (0, 0, 0.5 s, 0.5 + 0.5 s)
    // normalised, that is the eighth turn (0, 0, sin 22.5, cos 22.5).
    r = ModelQuatBlend({0, 0, 0, 1}, q, 0.5f);
    EXPECT_NEAR(0.38268343f, r.z, 1e-6);
    EXPECT_NEAR(0.92387953f, r.w, 1e-6);
    // Rotation keys blend the same way between two keys.
    const auto rot = Track({0, 100}, {0, 0, 0, 1, 0, 0, s, s});
    ModelQuat k;
    ModelTrackSample(rot.data(), 2, 50, &k);
    EXPECT_NEAR(0.38268343f, k.z, 1e-6);
    EXPECT_NEAR(0.92387953f, k.w, 1e-6);
}

TEST(MdlAnim, QuaternionMatrixRows) {
    const float s = std::sqrt(0.5f);
    // A quarter turn about z: x = y = 0, z = w = s. Row 0 = (1 - 2z^2,
    // 2zw, -2yw..) = (0, 1, 0), row 1 = (-2zw, 1 - 2z^2, 0) = (-1, 0, 0).
    float rows[3][4];
    ModelQuatMatrix({0, 0, s, s}, Vec3{7, 8, 9}, rows);
    const float want[3][4] = {{0, 1, 0, 7}, {-1, 0, 0, 8}, {0, 0, 1, 9}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(want[r][c], rows[r][c], 1e-6) << r << "," << c;
    // Half a turn about x: x = 1: rows (1, 0, 0), (0, -1, 0), (0, 0, -1).
    ModelQuatBlendMatrix({1, 0, 0, 0}, {1, 0, 0, 0}, 0.25f, rows);
    const float flip[3][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(flip[r][c], rows[r][c], 1e-6) << r << "," << c;
}

class MdlPose : public MdlTexTest {
protected:
    MdlPose() : MdlTexTest(L"MdlPose") {}
    void TearDown() override {
        ModelSetPoseHooks(nullptr);
        ModelSetGlobalTime(0);
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
};

// Four bones: 0 at the root, 1 its child (turned a quarter about z about its
// pivot), 2 with level count 1 (a sibling of 1) and not handed over, 3 with
// level count 2 (a sibling of 0).
MdlModelData Skeleton() {
    const float s = std::sqrt(0.5f);
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.sequences = {{0, 1, 0, 100000}};
    d.tracks = {
        MdlBone({0, 0, 0}, 0, MdlFloatKeys({0, 100000}, {10, 0, 0, 10, 0, 0})),
        MdlBone({1, 0, 0}, 0, MdlFloatKeys({0}, {0, 5, 0}), {0}, {0, 0, s, s}),
        MdlBone({0, 0, 2}, 1 | 0x10000000, MdlFloatKeys({0}, {0, 0, 3})),
        MdlBone({0, 0, 0}, 2, MdlFloatKeys({0}, {0, 7, 0})),
    };
    return d;
}

TEST_F(MdlPose, BonesFollowTheirLevelCountsIntoTheGraphicsModel) {
    MdlPoseModel model(Path(L"M.mdl"), Skeleton(), 3);
    ASSERT_EQ(0, model.readCode);
    auto m = model.Instance(50000);
    m->position[0] = 100;
    m->position[1] = 200;
    m->position[2] = 300;
    const uint32_t depth = GrTransformGetDepth(kGrTransformWorld);
    MdlPoseOnWorld(m.get(), 0);
    // Bone 0: the world translation and (10, 0, 0).
    const float b0[3][4] = {{1, 0, 0, 110}, {0, 1, 0, 200}, {0, 0, 1, 300}};
    ExpectRows(b0, MdlBoneMatrix(m.get(), 0));
    // Bone 1: bone 0 x T(pivot + (0, 5, 0)) x R x T(-pivot); R takes v to
    // (v.y, -v.x, v.z), so the local part maps v to (v.y + 1, 6 - v.x, v.z).
    const float b1[3][4] = {{0, 1, 0, 111}, {-1, 0, 0, 206}, {0, 0, 1, 300}};
    ExpectRows(b1, MdlBoneMatrix(m.get(), 1));
    // Bone 2 is not handed over; bone 3, a sibling of bone 0, takes index 2.
    const float b3[3][4] = {{1, 0, 0, 100}, {0, 1, 0, 207}, {0, 0, 1, 300}};
    ExpectRows(b3, MdlBoneMatrix(m.get(), 2));
    EXPECT_EQ(depth, GrTransformGetDepth(kGrTransformWorld));
}

// The pose as slot 2 composes it, one slot operation per step, from the
// tracks as written: the matrices the pose must hand over, bit for bit.
// The blend slot's keys come from blend (the same bones), and a kind of key
// a track lacks leaves its default: no move, no turn, no stretch.
std::vector<GrXform> SlotPose(const MdlModelData& d, const MdlModelData& blend, const float world[3], int32_t t1,
                              int32_t t2, float w) {
    auto sample = [](const MdlKeys& k, int32_t t, Vec3 none) {
        if (k.times.empty())
            return none;
        std::vector<float> values(k.values.size() / 4);
        memcpy(values.data(), k.values.data(), k.values.size());
        Vec3 v;
        ModelTrackSample(Track(k.times, values).data(), uint32_t(k.times.size()), t, &v);
        return v;
    };
    auto rotation = [](const MdlBoneTrack& b, int32_t t) {
        ModelQuat q = {0, 0, 0, 1};
        if (!b.rotationTimes.empty())
            ModelTrackSample(Track(b.rotationTimes, b.rotations).data(), uint32_t(b.rotationTimes.size()), t, &q);
        return q;
    };
    const Vec3 zero = {0, 0, 0}, one = {1, 1, 1};
    std::vector<GrXform> out;
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, Vec3{world[0], world[1], world[2]});
    const uint32_t depth = GrTransformGetDepth(kGrTransformWorld);
    for (size_t j = 0; j < d.tracks.size(); ++j) {
        const MdlBoneTrack& b = d.tracks[j];
        const MdlBoneTrack& b2 = blend.tracks[j];
        GrTransformRestore(kGrTransformWorld, b.flags & 0xFF);
        const Vec3 pivot = {b.pivot[0], b.pivot[1], b.pivot[2]};
        // Without a blend the main slot's keys stand as sampled.
        Vec3 p = b.positions.times.empty() ? pivot : Vec3Add(pivot, sample(b.positions, t1, zero));
        Vec3 s = sample(b.scales, t1, one);
        bool scaled = !b.scales.times.empty();
        ModelQuat q = rotation(b, t1);
        if (w != 0) {
            p = pivot;
            if (!b.positions.times.empty())
                p = Vec3Add(p, Vec3Scale(sample(b.positions, t1, zero), 1 - w));
            if (!b2.positions.times.empty())
                p = Vec3Add(p, Vec3Scale(sample(b2.positions, t2, zero), w));
            scaled = scaled || !b2.scales.times.empty();
            s = Vec3Add(Vec3Scale(s, 1 - w), Vec3Scale(sample(b2.scales, t2, one), w));
            if (!b.rotationTimes.empty() || !b2.rotationTimes.empty())
                q = ModelQuatBlend(q, rotation(b2, t2), w);
        }
        float rows[3][4];
        ModelQuatMatrix(q, p, rows);
        for (auto& row : rows) {
            if (!scaled)
                break;
            row[0] *= s.x;
            row[1] *= s.y;
            row[2] *= s.z;
        }
        GrTransformMultiply(kGrTransformWorld, rows[0], rows[1], rows[2]);
        GrTransformTranslate(kGrTransformWorld, Vec3Scale(pivot, -1.0f));
        out.push_back(*GrTransformGetCurrent(kGrTransformWorld));
    }
    GrTransformPop(kGrTransformWorld, GrTransformGetDepth(kGrTransformWorld) - depth + 1);
    return out;
}

void ExpectSlotPose(const std::vector<GrXform>& want, const ModelInstance* m) {
    for (uint32_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(0, memcmp(want[k].m, MdlBoneMatrix(m, k)->m, sizeof want[k].m));
        EXPECT_EQ(want[k].flags, MdlBoneMatrix(m, k)->flags);
    }
}

// Bones turning, moving and stretched unevenly, with level counts that
// climb back up the chain, keys far apart on one bone, a bone whose tracks
// have times of their own, and a bone with link locations (posed through
// slot 2 itself).
TEST_F(MdlPose, MatricesAreTheSlotsOwnBitForBit) {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.sequences = {{0, 1, 0, 90000}};
    // More bones than the pose samples in one batch.
    const uint32_t kLevels[20] = {0, 0, 0, 1, 2, 0, 3, 0, 1, 0, 1, 0, 1, 0, 0, 2, 0, 1, 0, 1};
    for (uint32_t b = 0; b < 20; ++b) {
        const float a = 0.7f * float(b + 1);
        const std::vector<uint32_t> times = b == 5 ? std::vector<uint32_t>{0, 50000000} : std::vector<uint32_t>{0, 30000, 90000};
        // Bone 1's scale keys fall at times of their own.
        const std::vector<uint32_t> scaleTimes = b == 1 ? std::vector<uint32_t>{10000, 60000} : times;
        std::vector<float> pos, rot, scale;
        for (uint32_t k = 0; k < times.size(); ++k) {
            const float h = a * float(k + 1);
            pos.insert(pos.end(), {std::sin(h) * 3, std::cos(h), 0.3f * h});
            rot.insert(rot.end(), {0.2f * std::sin(h), std::sin(0.5f * h), 0.1f, std::cos(0.5f * h)});
            if (k < scaleTimes.size())
                scale.insert(scale.end(), {1 + 0.3f * std::sin(h), 0.8f, 1.1f + 0.01f * h});
        }
        d.tracks.push_back(MdlBone({0.5f * float(b), 0.25f, -0.125f * float(b)}, kLevels[b] | (b == 2 ? 1u << 8 : 0u),
                                   MdlFloatKeys(times, pos), times, rot, MdlFloatKeys(scaleTimes, scale)));
    }
    MdlPoseModel model(Path(L"M.mdl"), d, 20);
    ASSERT_EQ(0, model.readCode);
    ModelPoseHooks hooks = {};
    hooks.placeLinks = [](ModelInstance*, uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) {};
    ModelSetPoseHooks(&hooks);
    static const struct {
        int32_t main, blend;
        float w;
    } kCases[] = {{0, 0, 0}, {12345, 0, 0}, {77777, 0, 0}, {45000, 88000, 0.5f}, {1000, 29999, 0.3f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.main << " " << c.blend << " " << c.w);
        auto m = model.Instance(c.main);
        m->position[0] = 17;
        m->position[1] = -3.5f;
        m->position[2] = 250;
        m->blendSlot = {0, c.blend, 0};
        const uint32_t depth = GrTransformGetDepth(kGrTransformWorld);
        MdlPoseOnWorld(m.get(), c.w);
        EXPECT_EQ(depth, GrTransformGetDepth(kGrTransformWorld));
        ExpectSlotPose(SlotPose(d, d, m->position, c.main, c.blend, c.w), m.get());
    }
}

// Bones posed side by side, four at a time, each with its own kinds of
// keys: none at all, one kind only, a single key, a zero rotation key (no
// turn), pivots of negative zero, times of their own per kind, and in the
// blend slot's animation other kinds than in the main slot's; eleven bones,
// so the last group is not full. One instance is posed at times before,
// on, between and after the keys, in no order.
TEST_F(MdlPose, BonesWithDifferentKindsOfKeysMatchTheSlotBitForBit) {
    const float s = std::sqrt(0.5f), nz = -0.0f;
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.sequences = {{0, 1, 0, 90000}, {0, 2, 0, 90000}};
    const std::vector<uint32_t> times = {0, 40000, 90000};
    const MdlKeys moves = MdlFloatKeys(times, {7.1f, 2, 3, 0.01f, 5, 0.5f, 7, -1, 2});
    const MdlKeys stretches = MdlFloatKeys(times, {1, 2, 1, 0.5f, 1, 3, 2, 2, 0.25f});
    const std::vector<float> turns = {0, 0, s, s, 0.3f, 0.1f, -0.2f, 0.9f, s, 0, 0, -s};
    d.tracks = {
        MdlBone({1, 2, 3}, 0, moves, times, turns, stretches),
        MdlBone({0.5f, 0, 0}, 0),
        MdlBone({0, 1, 0}, 1, {}, {20000}, {0, s, 0, s}),
        MdlBone({nz, nz, nz}, 0, {}, {}, {}, stretches),
        MdlBone({nz, 2, nz}, 2, moves),
        MdlBone({3, 0, 1}, 0, moves, {0, 90000}, {0, 0, 0, 0, 0, 0, 0, 0}),
        MdlBone({1, 1, 1}, 1, MdlFloatKeys({5000, 7000}, {1, 1, 1, 2, 2, 2}), {0, 30000, 60000},
                {0, 0, 0, 1, 0, s, 0, s, s, 0, 0, s}, MdlFloatKeys({70000}, {2, 3, 4})),
        MdlBone({0, nz, 4}, 0, moves, times, turns),
        MdlBone({2, 2, 2}, 3, {}, times, turns, stretches),
        MdlBone({nz, 1, 0}, 0, MdlFloatKeys({45000}, {nz, nz, nz})),
        MdlBone({1, 0, nz}, 1, moves, {}, {}, stretches),
    };
    // The animation of row 1 has keys where the model's bones have none and
    // none where they have some.
    MdlModelData a = d;
    for (size_t j = 0; j < a.tracks.size(); ++j) {
        MdlBoneTrack& t = a.tracks[j];
        if (j % 2 == 0)
            t.positions = t.positions.times.empty() ? moves : MdlKeys();
        if (j % 3 == 0)
            t.scales = t.scales.times.empty() ? stretches : MdlKeys();
        if (j % 3 == 1) {
            t.rotationTimes = t.rotationTimes.empty() ? times : std::vector<uint32_t>();
            t.rotations = t.rotations.empty() ? turns : std::vector<float>();
        }
    }
    MdlPoseModel model(Path(L"M.mdl"), d, uint32_t(d.tracks.size()));
    ASSERT_EQ(0, model.readCode);
    ModelData anim;
    model.UseAnimationFile(&anim, a);
    ASSERT_FALSE(HasFailure());
    static const struct {
        int32_t main, blend;
        float w;
    } kCases[] = {{0, 0, 0},           {-5, 0, 0},         {33333, 0, 0},          {95000, 0, 0},
                  {40000, 0, 0},       {39999, 0, 0},      {21111, 61234, 0.35f},  {61234, 21111, 0.35f},
                  {90000, 1, 0.9f},    {33333, 0, 0},      {6000, 89999, 0.5f},    {6001, 89998, 0.5f}};
    // One instance for all the times: a pose starts its key searches where
    // the last one found its keys, forwards, backwards or far away.
    auto m = model.Instance(0);
    m->position[0] = -6;
    m->position[1] = 0.5f;
    m->position[2] = 40;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.main << " " << c.blend << " " << c.w);
        m->mainSlot.time = c.main;
        m->blendSlot = {0, c.blend, 1};
        MdlPoseOnWorld(m.get(), c.w);
        ExpectSlotPose(SlotPose(d, a, m->position, c.main, c.blend, c.w), m.get());
    }
    model.DropAnimationFile(&anim);
}

// What the pose hands over passes the graphics model's checks: a bone
// moved a million units or stretched until its rows' lengths overflow is
// handed over as the identity, the bones around it as posed.
TEST_F(MdlPose, BonesBeyondTheGraphicsModelsLimitsAreHandedOverAsTheIdentity) {
    static const struct {
        Vec3 move, stretch;
        bool kept;
    } kCases[] = {
        {{999999, 0, 0}, {1, 1, 1}, true},     {{0, 0, -999999}, {1, 1, 1}, true},
        {{1000000, 0, 0}, {1, 1, 1}, false},   {{0, -1000000, 0}, {1, 1, 1}, false},
        {{0, 0, 0}, {1e19f, 1, 1}, true},      {{0, 0, 0}, {1, 1, 2e19f}, false},
        {{std::nanf(""), 0, 0}, {1, 1, 1}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.move.x << " " << c.move.y << " " << c.move.z << " / " << c.stretch.x
                                        << " " << c.stretch.y << " " << c.stretch.z);
        MdlModelData d;
        d.flags = kMdlDataTracks;
        d.sequences = {{0, 1, 0, 100}};
        for (uint32_t b = 0; b < 3; ++b)
            d.tracks.push_back(MdlBone({0, 0, 0}, 1, MdlFloatKeys({0}, {float(b), 0, 0})));
        d.tracks[1] = MdlBone({0, 0, 0}, 1, MdlFloatKeys({0}, {c.move.x, c.move.y, c.move.z}), {}, {},
                              MdlFloatKeys({0}, {c.stretch.x, c.stretch.y, c.stretch.z}));
        MdlPoseModel model(Path(L"M.mdl"), d, 3);
        ASSERT_EQ(0, model.readCode);
        auto m = model.Instance(0);
        MdlPoseOnWorld(m.get(), 0);
        const std::vector<GrXform> slot = SlotPose(d, d, m->position, 0, 0, 0);
        GrXform identity;
        GrMatrixIdentity(&identity);
        const GrXform& want = c.kept ? slot[1] : identity;
        EXPECT_EQ(0, memcmp(&want, MdlBoneMatrix(m.get(), 1), sizeof want));
        EXPECT_EQ(0, memcmp(&slot[0], MdlBoneMatrix(m.get(), 0), sizeof slot[0]));
        EXPECT_EQ(0, memcmp(&slot[2], MdlBoneMatrix(m.get(), 2), sizeof slot[2]));
    }
}

TEST_F(MdlPose, TheDeepestSkeletonTheReaderTakesPoses) {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.sequences = {{0, 1, 0, 100}};
    for (int k = 0; k < 27; ++k)
        d.tracks.push_back(MdlBone({0, 0, 0}, 0, MdlFloatKeys({0}, {1, 0, 0}), {0}, {0, 0, 0, 1},
                                   MdlFloatKeys({0}, {1, 1, 1})));
    d.tracks.push_back(MdlBone({0, 0, 0}, 27, MdlFloatKeys({0}, {0, 2, 0})));
    MdlPoseModel model(Path(L"M.mdl"), d, 28);
    ASSERT_EQ(0, model.readCode);
    auto m = model.Instance(0);
    MdlPoseOnWorld(m.get(), 0);
    // Each nested bone adds (1, 0, 0); the last is a sibling of the first.
    EXPECT_NEAR(27.0f, MdlBoneMatrix(m.get(), 26)->m[0][3], 1e-4);
    EXPECT_NEAR(0.0f, MdlBoneMatrix(m.get(), 27)->m[0][3], 1e-4);
    EXPECT_NEAR(2.0f, MdlBoneMatrix(m.get(), 27)->m[1][3], 1e-4);
}

TEST_F(MdlPose, LinkPlacementSeesTheBoneBeforeItsPivotIsTakenOff) {
    MdlModelData data = Skeleton();
    data.tracks[2].flags |= 2 << 8;  // two link locations on bone 2
    MdlPoseModel model(Path(L"M.mdl"), data, 3);
    ASSERT_EQ(0, model.readCode);
    auto m = model.Instance(0);
    static std::vector<std::vector<float>> seen;
    seen.clear();
    ModelPoseHooks hooks = {};
    hooks.placeLinks = [](ModelInstance*, uint32_t bone, uint32_t first, uint32_t count, uint32_t*, uint32_t*) {
        const GrXform* x = GrTransformGetCurrent(kGrTransformWorld);
        seen.push_back({float(bone), float(first), float(count), x->m[0][3], x->m[1][3], x->m[2][3]});
    };
    ModelSetPoseHooks(&hooks);
    MdlPoseOnWorld(m.get(), 0);
    ASSERT_EQ(1u, seen.size());
    // Bone 2 is a child of bone 0 at (10, 0, 0): T(pivot + (0, 0, 3)) = (10, 0, 5).
    EXPECT_EQ((std::vector<float>{2, 0, 2, 10, 0, 5}), seen[0]);
}

TEST_F(MdlPose, BlendSlotAndDeformersMixTheTracks) {
    // The model's own tracks: position 10 on bone 0, nothing on bone 1.
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.sequences = {{0, 1, 0, 100000}, {0, 2, 200000, 300000}};
    d.tracks = {MdlBone({0, 0, 0}, 0, MdlFloatKeys({0}, {10, 0, 0})), MdlBone({0, 0, 0}, 1)};
    // An animation file for row 1: position 30 on bone 0, scale 3 on bone 1.
    MdlModelData a = d;
    a.tracks = {MdlBone({0, 0, 0}, 0, MdlFloatKeys({0}, {30, 0, 0})),
                MdlBone({0, 0, 0}, 1, {}, {}, {}, MdlFloatKeys({200000}, {3, 3, 3}))};
    MdlPoseModel model(Path(L"M.mdl"), d, 2);
    ASSERT_EQ(0, model.readCode);
    ModelData anim;
    model.UseAnimationFile(&anim, a);
    ASSERT_FALSE(HasFailure());
    auto m = model.Instance(50000);
    m->blendSlot = {0, 250000, 1};
    MdlPoseOnWorld(m.get(), 0.25f);
    // 0.75 x 10 + 0.25 x 30 = 15.
    const float b0[3][4] = {{1, 0, 0, 15}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    ExpectRows(b0, MdlBoneMatrix(m.get(), 0));
    // The model's bone 1 has no scale keys and adds (1, 1, 1): 0.75 x 1 +
    // 0.25 x 3 = 1.5; neither has position keys.
    const float b1[3][4] = {{1.5f, 0, 0, 0}, {0, 1.5f, 0, 0}, {0, 0, 1.5f, 0}};
    ExpectRows(b1, MdlBoneMatrix(m.get(), 1));

    // A deformer slot on bone 0 takes precedence over the blend slot there.
    ModelSequenceSlot layer;
    layer.sequence = 1;
    layer.time = 250000;
    layer.bone = 0;
    layer.weight = 0.5f;
    m->deformers.Add(layer);
    MdlPoseOnWorld(m.get(), 0.25f);
    const float layered[3][4] = {{1, 0, 0, 20}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    ExpectRows(layered, MdlBoneMatrix(m.get(), 0));
    ExpectRows(b1, MdlBoneMatrix(m.get(), 1));
    model.DropAnimationFile(&anim);
}

TEST_F(MdlPose, TextureTransformOnTheGlobalTimeRepeatsEveryTrackLength) {
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataTransforms;
    d.sequences = {{0, 1, 0, 100000}};
    d.tracks = {MdlBone({0, 0, 0}, 0)};
    MdlTexTransform looping;
    const uint32_t flags = 0x8000000;
    memcpy(looping.head + 12, &flags, 4);
    looping.offsets = MdlFloatKeys({0, 300000}, {0, 0, 0, 3, 0, 0});
    MdlTexTransform plain;
    const float base[3] = {0.25f, 0, 0};
    memcpy(plain.head, base, 12);
    plain.offsets = MdlFloatKeys({0, 100000}, {0, 0, 0, 0, 2, 0});
    d.transforms = {looping, plain};
    MdlPoseModel model(Path(L"M.mdl"), d, 1);
    ASSERT_EQ(0, model.readCode);
    auto m = model.Instance(50000);
    for (int32_t global : {100000, 400000, 700000, -200000}) {
        SCOPED_TRACE(global);
        ModelSetGlobalTime(global);
        MdlPoseOnWorld(m.get(), 0);
        uint32_t count = 0;
        const GrXform* records = nullptr;
        GrModelGetTextureTransforms(GrModelFromHandle(m->grModel), &count, &records);
        ASSERT_LE(2u, count);
        // Offset 1 at a third of the loop, then (-0.5, -0.5).
        EXPECT_NEAR(0.5f, records[0].m[0][3], 1e-5);
        EXPECT_NEAR(-0.5f, records[0].m[1][3], 1e-5);
        // The other follows the main slot: base 0.25, offset (0, 1).
        EXPECT_NEAR(-0.25f, records[1].m[0][3], 1e-5);
        EXPECT_NEAR(0.5f, records[1].m[1][3], 1e-5);
    }
}

TEST(MdlAnimRead, TrackDataThatWouldAssertIsRefused) {
    struct Case {
        const char* what;
        MdlModelData data;
        int code;
    };
    std::vector<Case> cases;
    MdlModelData falling = Skeleton();
    falling.tracks[0].positions = MdlFloatKeys({100, 50}, {0, 0, 0, 1, 1, 1});
    cases.push_back({"falling position times", falling, kMdlLoadTracks});
    MdlModelData fallingRotation = Skeleton();
    fallingRotation.tracks[1].rotationTimes = {10, 5};
    fallingRotation.tracks[1].rotations = {0, 0, 0, 1, 0, 0, 0, 1};
    cases.push_back({"falling rotation times", fallingRotation, kMdlLoadTracks});
    MdlModelData below = Skeleton();
    below.tracks[0].flags = 2;  // the first bone cannot go above its own push
    cases.push_back({"unwinding below the bottom", below, kMdlLoadTracks});
    MdlModelData deep;
    deep.flags = kMdlDataTracks;
    deep.sequences = {{0, 1, 0, 100}};
    for (int k = 0; k < 29; ++k)
        deep.tracks.push_back(MdlBone({0, 0, 0}, 0));
    cases.push_back({"29 nested bones", deep, kMdlLoadTracks});
    MdlModelData colours = Skeleton();
    colours.flags |= kMdlDataColours;
    MdlKeyedTrack colour;
    colour.keys.times = {20, 10};
    colour.keys.values = {1, 2, 3, 4, 5, 6, 7, 8};
    colours.colours = {colour};
    cases.push_back({"falling colour times", colours, kMdlLoadColours});
    MdlModelData transforms = Skeleton();
    transforms.flags |= kMdlDataTransforms;
    MdlTexTransform t;
    t.scales = MdlFloatKeys({5, 4}, {1, 1, 1, 1, 1, 1});
    transforms.transforms = {t};
    cases.push_back({"falling texture transform times", transforms, kMdlLoadTransforms});
    // Limits that hold: 27 nested bones, then a sibling of the first.
    MdlModelData deepest = deep;
    deepest.tracks.resize(27);
    deepest.tracks.push_back(MdlBone({0, 0, 0}, 27));
    cases.push_back({"27 nested bones and a sibling of the first", deepest, kMdlLoadOk});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelData d;
        MdlBytes bytes = MdlWorkingData(c.data);
        MdlTestLog log;
        EXPECT_EQ(c.code, ModelReadData(&d, bytes.bytes.data(), bytes.Size()));
        EXPECT_EQ(c.code ? 1 : 0, log.Count(L"ModelReadData()", 2));
        ModelDataDestroy(&d);
    }
}

}  // namespace
