#include "AvModelSupport.h"
#include "AvShadowLocal.h"
#include "AvTestSupport.h"
#include "GrDevice.h"
#include "MdlAnim.h"
#include <cmath>
#include <string>
#include <vector>

namespace {

// Shadows over real models on the agents' test map, with a null-back-end
// device that does or does not report rendering into textures. Every
// shadow and model goes before what the models left is counted.
class AvShadow : public AvTest {
protected:
    AvModelFiles files;
    std::vector<HShadow> shadows;
    std::vector<HModel> shadowModels;  // the model of each shadow
    std::vector<HModel> models;
    uint32_t modelNumber = 0;

    void SetUp() override { SetUpWith(0x80000); }
    void SetUpWith(uint32_t caps) {
        AvTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvShadow"));
        GrDeviceSetSetting(nullptr, 2, 19, caps);
        AvShadowSetQuality(3);
        // The views started before the device existed: start the shadows
        // again over it.
        AvShadowInit();
    }
    void TearDown() override {
        for (HShadow h : shadows)
            HandleCloseIfSet(h);
        for (HModel m : models)
            HandleCloseIfSet(m);
        AvShadowShutdown();
        AvShadowSetPreferenceReader(nullptr);
        AvShadowSetQuality(3);
        AvManagerShutdown();
        files.End();
        AvTest::TearDown();
    }
    // A model whose bounds record 0 is (radius, height, 0) and record 1
    // (blobRadius, 0, 0), scaled by scale.
    HModel Model(float radius = 30, float height = 70, float scale = 1, float blobRadius = 40) {
        MdlModelData data;
        data.flags = kMdlDataTracks;
        data.tracks = {MdlBoneTrack()};
        data.sequences = {{0, 1, 0, 100000}};
        data.bounds = {{0, radius, height, 0}, {1, blobRadius, 0, 0}};
        HModel m = files.Create((L"shadow" + std::to_wstring(++modelNumber) + L".mdl").c_str(), data);
        EXPECT_TRUE(m && ModelIsLoaded(m));
        if (scale != 1)
            ModelSetScale(m, scale);
        models.push_back(m);
        return m;
    }
    HShadow Create(HModel m, Vec3 at, uint32_t priority = 0) {
        HShadow h = AvShadowCreate(m, at, priority);
        EXPECT_TRUE(h);
        shadows.push_back(h);
        shadowModels.push_back(m);
        return h;
    }
    void CloseShadows() {
        for (HShadow h : shadows)
            HandleClose(h);
        shadows.clear();
        shadowModels.clear();
    }
    static CAvShadow* Of(HShadow h) { return AvShadowOf(h); }
    static bool Silhouette(HShadow h) { return Of(h)->row >= 0 && AvShadowTestTexture(h); }
    // The texture object behind a handle: every duplicate is a handle of
    // its own.
    static const CRefObject* Object(HHandle texture) {
        return texture ? HandleGetObject(texture, HandleKey('g', 'r', 't', 'x')) : nullptr;
    }
    static const CRefObject* OverlayTexture(HShadow h) {
        HHandle t = MapOverlayGetTexture(Of(h)->overlay, 0);
        const CRefObject* o = Object(t);
        HandleClose(t);
        return o;
    }
    static const CRefObject* Blob() { return Object(AvShadowTestBlobTexture()); }
    static const CRefObject* Own(HShadow h) { return Object(AvShadowTestTexture(h)); }
    // One frame of every shadow with the elapsed time, then the swap.
    void Frame(float elapsed) {
        for (size_t k = 0; k < shadows.size(); ++k) {
            uint32_t drawn = 0;
            AvShadowUpdate(shadows[k], shadowModels[k], Of(shadows[k])->position, 0, elapsed, 1, 100, &drawn);
        }
        AvShadowCommit();
    }
    AvShadowPoolInfo Pool() {
        AvShadowPoolInfo info;
        AvShadowTestPool(&info);
        return info;
    }
};

class AvShadowNoTargets : public AvShadow {
protected:
    void SetUp() override { SetUpWith(0); }
};

TEST_F(AvShadow, QualityChoosesThePool) {
    static const struct {
        uint32_t quality, rows, count, side;
        bool shared;
    } kCases[] = {
        {4, 1, 32, 256, true}, {0, 0, 0, 0, false}, {2, 1, 1, 128, true},
        {1, 0, 0, 0, false},   {3, 1, 9, 128, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.quality);
        AvShadowSetQuality(c.quality);
        EXPECT_EQ(c.quality, AvShadowGetQuality());
        EXPECT_EQ(c.quality, AvPrefsGetShadows(0));
        const AvShadowPoolInfo p = Pool();
        EXPECT_EQ(c.rows, p.rows);
        EXPECT_EQ(c.count, p.count[0]);
        EXPECT_EQ(c.side, p.width[0]);
        EXPECT_EQ(c.side, p.height[0]);
        EXPECT_EQ(c.count, p.freeCount[0]);
        EXPECT_EQ(c.shared, p.hasSharedTarget != 0);
    }
}

// Twelve characters around the focus at quality 3: the nine nearest draw
// silhouettes, and the controlled agent's shadow is always among them.
TEST_F(AvShadow, TheNineNearestOfTwelveTakeSilhouettes) {
    static const struct {
        const char* name;
        int priority;  // which of the twelve is the controlled agent's, -1 none
        std::vector<int> silhouettes;
    } kCases[] = {
        {"by distance alone", -1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"the farthest is the controlled agent's", 11, {0, 1, 2, 3, 4, 5, 6, 7, 11}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 12; ++k) {
            if (k == c.priority)
                continue;
            Create(Model(), {100.0f * float(k + 1), 0, 0});
        }
        if (c.priority >= 0) {
            // Made last, it takes its place at once.
            HShadow h = Create(Model(), {100.0f * float(c.priority + 1), 0, 0}, 1);
            std::swap(shadows[size_t(c.priority)], shadows.back());
            std::swap(shadowModels[size_t(c.priority)], shadowModels.back());
            EXPECT_TRUE(Silhouette(h));
        }
        AvShadowUpdateFocus({0, 0, 0});
        for (int frame = 0; frame < 4; ++frame)
            Frame(0.25f);
        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE(k);
            const bool expected =
                std::find(c.silhouettes.begin(), c.silhouettes.end(), k) != c.silhouettes.end();
            EXPECT_EQ(expected, Silhouette(shadows[size_t(k)]));
            EXPECT_EQ(expected ? Own(shadows[size_t(k)]) : Blob(),
                      OverlayTexture(shadows[size_t(k)]));
        }
        EXPECT_EQ(0u, Pool().freeCount[0]);
        CloseShadows();
        EXPECT_EQ(9u, Pool().freeCount[0]);
        EXPECT_EQ(0u, Pool().registered);
    }
}

TEST_F(AvShadow, ShadowsFadeBeyondAThousandUnits) {
    static const struct {
        int32_t preference;
        float distance, alpha;
    } kCases[] = {
        {0, 500, 1.0f},     {0, 1000, 1.0f},       {0, 1250, 0.5f},  {0, 1499, 1.0f / 500},
        {4, 1000, 1.0f},    {4, 1750, 0.5f},       {4, 2000, 1.0f / 3}, {3, 1250, 0.5f},
    };
    static int32_t s_preference = 0;
    AvShadowSetPreferenceReader([](uint32_t index) { return index == 4 ? s_preference : 0; });
    HModel m = Model();
    HShadow h = Create(m, {0, 0, 0});
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.preference << " at " << c.distance);
        s_preference = c.preference;
        EXPECT_EQ(c.preference == 4 ? 2500.0f : 1500.0f, AvShadowGetFarDistance());
        AvShadowUpdate(h, m, {0, 0, 0}, 0, 0.1f, 1, c.distance, nullptr);
        EXPECT_NEAR(c.alpha, Of(h)->alpha, 1e-5f);
    }
}

// A model as large as a shadow texture can hold stays a blob and is never
// ranked, whatever the focus.
TEST_F(AvShadow, LargeModelsKeepBlobs) {
    static const struct {
        const char* name;
        float radius, height, scale;
        bool large;
    } kCases[] = {
        {"radius 150", 150, 70, 1, true},      {"radius 149", 149, 70, 1, false},
        {"height 200", 30, 200, 1, true},      {"height 199", 30, 199, 1, false},
        {"radius 100 at scale 1.5", 100, 70, 1.5f, true},
        {"height 100 at scale 2", 30, 100, 2, true},
    };
    AvShadowSetQuality(2);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HShadow h = Create(Model(c.radius, c.height, c.scale), {0, 0, 0}, 1);
        EXPECT_EQ(!c.large, Silhouette(h));
        EXPECT_EQ(c.large ? 0u : 1u, Pool().registered);
        EXPECT_TRUE(Of(h)->overlay);
        if (c.large)
            EXPECT_EQ(Blob(), OverlayTexture(h));
        AvShadowUpdateFocus({0, 0, 0});
        EXPECT_EQ(0u, Pool().pending);
        CloseShadows();
    }
}

TEST_F(AvShadow, QualityOneTurnsEverySilhouetteIntoABlobAtOnce) {
    for (int k = 0; k < 3; ++k)
        Create(Model(), {100.0f * float(k), 0, 0}, k == 0);
    AvShadowUpdateFocus({0, 0, 0});
    Frame(0.25f);
    Frame(0.25f);
    for (HShadow h : shadows)
        ASSERT_TRUE(Silhouette(h));
    AvShadowSetQuality(1);
    for (HShadow h : shadows) {
        EXPECT_FALSE(Silhouette(h));
        EXPECT_EQ(-1, Of(h)->index);
        EXPECT_EQ(Blob(), OverlayTexture(h));
    }
    EXPECT_EQ(0u, Pool().rows);
    EXPECT_EQ(0u, Pool().hasSharedTarget);
    // Back up: the next ranking hands the new pool out.
    AvShadowSetQuality(3);
    EXPECT_EQ(1u, Pool().hasSharedTarget);
    AvShadowUpdateFocus({0, 0, 0});
    Frame(0.25f);
    for (HShadow h : shadows)
        EXPECT_TRUE(Silhouette(h));
}

// One texture, two shadows: the focus moving from one to the other fades
// the holder out for a quarter of a second, swaps, and fades both in.
TEST_F(AvShadow, ASwapFadesOutSwapsAndFadesIn) {
    AvShadowSetQuality(2);
    HShadow a = Create(Model(), {0, 0, 0});
    HShadow b = Create(Model(), {1000, 0, 0});
    AvShadowUpdateFocus({0, 0, 0});
    Frame(0.25f);
    ASSERT_TRUE(Silhouette(a));
    Frame(0.25f);
    ASSERT_EQ(1.0f, Of(a)->fade);

    AvShadowUpdateFocus({1000, 0, 0});
    EXPECT_EQ(2u, Pool().pending);
    EXPECT_EQ(1u, Pool().reserved[0]);
    EXPECT_EQ(-1, Of(a)->target);
    EXPECT_EQ(0, Of(b)->target);
    // Ranking waits while swaps are pending.
    AvShadowUpdateFocus({0, 0, 0});
    EXPECT_EQ(-1, Of(a)->target);
    EXPECT_EQ(0, Of(b)->target);

    static const struct {
        float elapsed;
        float fadeA, fadeB;
        bool aHolds;
    } kSteps[] = {
        {0.1f, 0.6f, 0.6f, true},    // fading out
        {0.15f, 0.0f, 0.0f, false},  // out: swapped, fading in
        {0.125f, 0.5f, 0.5f, false},
        {0.125f, 1.0f, 1.0f, false},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.fadeA);
        Frame(s.elapsed);
        EXPECT_NEAR(s.fadeA, Of(a)->fade, 1e-5f);
        EXPECT_NEAR(s.fadeB, Of(b)->fade, 1e-5f);
        EXPECT_EQ(s.aHolds, Silhouette(a));
        EXPECT_EQ(!s.aHolds, Silhouette(b));
    }
    EXPECT_EQ(0.0f, Of(a)->fadeRate);
    EXPECT_EQ(0u, Pool().pending);
}

// The swap waits for the first pending shadow's fade, whatever the others
// have done.
TEST_F(AvShadow, TheSwapWaitsForTheFirstPendingShadow) {
    AvShadowSetQuality(2);
    HModel ma = Model(), mb = Model();
    HShadow a = Create(ma, {0, 0, 0});
    HShadow b = Create(mb, {1000, 0, 0});
    AvShadowUpdateFocus({0, 0, 0});
    Frame(0.25f);
    Frame(0.25f);
    AvShadowUpdateFocus({1000, 0, 0});
    // b, ranked first, is the first pending; only a fades out.
    AvShadowUpdate(a, ma, {0, 0, 0}, 0, 0.25f, 1, 100, nullptr);
    EXPECT_EQ(0u, Of(a)->pending);
    AvShadowCommit();
    EXPECT_TRUE(Silhouette(a));
    EXPECT_EQ(2u, Pool().pending);
    AvShadowUpdate(b, mb, {1000, 0, 0}, 0, 0.25f, 1, 100, nullptr);
    AvShadowCommit();
    EXPECT_TRUE(Silhouette(b));
    EXPECT_FALSE(Silhouette(a));
}

// The controlled agent's shadow, made while swaps wait, cancels them and
// takes its texture at once.
TEST_F(AvShadow, APriorityShadowCancelsPendingSwaps) {
    AvShadowSetQuality(2);
    HShadow a = Create(Model(), {0, 0, 0});
    HShadow b = Create(Model(), {1000, 0, 0});
    AvShadowUpdateFocus({0, 0, 0});
    Frame(0.25f);
    Frame(0.25f);
    AvShadowUpdateFocus({1000, 0, 0});
    Frame(0.1f);
    ASSERT_EQ(2u, Pool().pending);
    HShadow c = Create(Model(), {5000, 0, 0}, 1);
    EXPECT_EQ(0u, Pool().pending);
    EXPECT_TRUE(Silhouette(c));
    for (HShadow h : {a, b}) {
        EXPECT_FALSE(Silhouette(h));
        EXPECT_EQ(0u, Of(h)->pending);
        EXPECT_EQ(-1, Of(h)->target);
        EXPECT_EQ(1.0f, Of(h)->fade);
        EXPECT_EQ(0.0f, Of(h)->fadeRate);
        EXPECT_EQ(Blob(), OverlayTexture(h));
    }
    EXPECT_EQ(Own(c), OverlayTexture(c));
}

// A silhouette render advances the model itself, by elapsed x rate; a
// shadow faded to nothing renders nothing and leaves the model alone.
TEST_F(AvShadow, ARenderedSilhouetteAdvancesTheModel) {
    static const struct {
        const char* name;
        float distance;
        uint32_t drawn;
        int32_t units;  // of 1e-5 s
    } kCases[] = {
        {"near", 100, 1, 50000},
        {"faded out", 1500, 0, 0},
    };
    AvShadowSetQuality(2);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HModel m = Model();
        HShadow h = Create(m, {0, 0, 0}, 1);
        ASSERT_TRUE(Silhouette(h));
        ModelPlaySequence(m, 0, 0);
        const int32_t before = ModelFromHandle(m)->mainSlot.time;
        const uint32_t renders = AvShadowTestRenderCount();
        uint32_t drawn = 7;
        AvShadowUpdate(h, m, {0, 0, 0}, 0, 0.25f, 2.0f, c.distance, &drawn);
        EXPECT_EQ(c.drawn, drawn);
        EXPECT_EQ(renders + c.drawn, AvShadowTestRenderCount());
        EXPECT_EQ(c.units, ModelFromHandle(m)->mainSlot.time - before);
        CloseShadows();
    }
}

// A silhouette's overlay is a rectangle cast away from the sun, its bounds
// grown past the model by 10 units.
TEST_F(AvShadow, ASilhouetteCoversTheModelsBounds) {
    AvShadowSetQuality(2);
    HModel m = Model();
    HShadow h = Create(m, {0, 0, 0}, 1);
    ASSERT_TRUE(Silhouette(h));
    uint32_t drawn = 0;
    AvShadowUpdate(h, m, {0, 0, 0}, 0, 0.1f, 1, 100, &drawn);
    ASSERT_EQ(1u, drawn);
    const CAvShadow* s = Of(h);
    EXPECT_GT(s->boundRadius, 0.0f);
    float radius = 0, extents[4] = {}, scale[2] = {};
    uint32_t flags = 0;
    MapOverlayTestGetShape(s->overlay, &radius, extents, scale, &flags);
    EXPECT_EQ(-s->boundRadius, extents[0]);
    EXPECT_EQ(-s->boundRadius, extents[1]);
    EXPECT_EQ(s->boundRadius, extents[3]);
    EXPECT_GE(extents[2], s->boundRadius);
}

TEST_F(AvShadow, TheFocusFollowsTheControlledAgent) {
    AvShadowSetQuality(2);
    HShadow a = Create(Model(), {0, 0, 0});
    HShadow b = Create(Model(), {1000, 0, 0});
    View(5, 1000, 0);
    AvSetControlledAgent(5);
    AvTimeStep(0.01f);
    Array<HHandle> list;
    uint32_t first = 0, count = 0;
    AvDraw(0.25f, &list, &first, &count);
    EXPECT_EQ(0, Of(b)->target);
    Frame(0.25f);
    EXPECT_TRUE(Silhouette(b));
    EXPECT_FALSE(Silhouette(a));
}

TEST_F(AvShadowNoTargets, EveryShadowIsABlob) {
    EXPECT_EQ(0u, Pool().rows);
    EXPECT_EQ(0u, Pool().hasSharedTarget);
    HShadow a = Create(Model(), {0, 0, 0}, 1);
    HShadow b = Create(Model(), {10, 0, 0});
    AvShadowUpdateFocus({0, 0, 0});
    Frame(0.25f);
    for (HShadow h : {a, b}) {
        EXPECT_FALSE(Silhouette(h));
        EXPECT_EQ(Blob(), OverlayTexture(h));
    }
    EXPECT_EQ(0u, AvShadowTestRenderCount());
}

TEST(AvShadowDeathTest, AQualityAboveFour) { EXPECT_DEATH(AvShadowSetQuality(5), "AvShadow\\.cpp"); }

}  // namespace
