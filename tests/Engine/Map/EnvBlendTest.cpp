/*
 * Tests the per-frame environment blend, built from maps that EnvChunkWriter serialises and
 * EnvImport loads into an EnvContext. Each case places circular or polygonal regions around the
 * origin, calls EnvUpdateFrame through Env::Frame at a target, and compares the blended record,
 * the cloud and sky weight lists, fades between tagged regions, wind, fog packets sent to a null
 * device, post-processing callbacks and light records with weighted means worked out by hand. The
 * Env helper owns the context for one test scope. Frame returns a reference to context->current,
 * so each frame's record has to be checked before the next call to Frame.
 */
#include "Env.h"
#include "EnvChunkWriter.h"
#include "ExeTime.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrPacket.h"
#include "LogWatch.h"
#include "MdlWind.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

// The per-frame blend over small maps written by the test writer. The
// expected values are the weighted means the blend is defined to give,
// worked out by hand from round numbers: circles of outer radius 100
// (outer squared 10,000) around the target weigh (10,000 - d^2) / 10,000.

namespace {

constexpr double kPi = 3.14159265358979323846;
// Map bounds handed to EnvImport for every map; all region centres used below lie well inside
// them.
const float kRect[4] = {-3072, -3072, 3072, 3072};

// The colour bytes and the four distances given to EnvChunkWriter::Fog; the second pair is signed.
struct FogEntry {
    uint8_t colour[3];
    uint32_t start, end;
    int32_t secondStart, secondEnd;
};

// Puts the fog into entry table 2 and returns its index, which a region's or the default's
// indices[2] then points at.
uint16_t AddFog(EnvChunkWriter* w, const FogEntry& f) {
    return w->AddEntry(2, EnvChunkWriter::Fog(f.colour, f.start, f.end, f.secondStart, f.secondEnd));
}

// Value-initialising zeroes every index, so a region made here has no entries of its own until a
// test sets some.
EnvChunkWriter::Region Circle(float x, float y, uint32_t outer, uint32_t inner = 0) {
    EnvChunkWriter::Region r = {};
    r.x = x, r.y = y, r.inner = inner, r.outer = outer;
    return r;
}

// Owns the imported context: it is built from the writer's bytes and destroyed when the test scope
// ends.
struct Env {
    EnvContext* context = nullptr;
    // A names string of one character or fewer is passed as null; the string and the serialised
    // bytes only need to live through the EnvImport call.
    explicit Env(const EnvChunkWriter& writer, const std::wstring& names = EnvDependencyList({})) {
        std::string bytes = writer.Write();
        context = EnvImport(kRect, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                            names.size() > 1 ? names.data() : nullptr, nullptr, nullptr);
    }
    // EnvImport may fail and leave context null, so destruction is skipped then; tests check with
    // ASSERT_TRUE(env.context) first.
    ~Env() {
        if (context)
            EnvDestroy(context);
    }
    // The target sits at height 0 looking along +z. The returned reference aliases
    // context->current, so the next Frame overwrites it.
    const EnvRecord& Frame(float x, float y, float timeStep = 0.05f) {
        const float target[3] = {x, y, 0}, direction[3] = {0, 0, 1};
        EnvUpdateFrame(context, nullptr, timeStep, target, direction);
        return context->current;
    }
};

std::vector<std::pair<int32_t, float>> Weights(const Array<EnvWeight>& list) {
    std::vector<std::pair<int32_t, float>> out;
    for (const EnvWeight& w : list)
        out.push_back({w.key, w.weight});
    return out;
}

// Compares (key, weight) pairs in order, where key -1 is the default in every expectation here;
// the size is asserted first so the loop can't read past either list.
void ExpectWeights(const std::vector<std::pair<int32_t, float>>& expected, const Array<EnvWeight>& list) {
    auto got = Weights(list);
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].first, got[i].first);
        EXPECT_NEAR(expected[i].second, got[i].second, 1e-5);
    }
}

// The distance tolerances scale with the expected value, e.g. 5000 allows 0.05, so large fog
// distances aren't held to an absolute bound.
void ExpectFog(const uint8_t colour[3], float start, float end, const EnvFogBlock& fog) {
    EXPECT_EQ(colour[0], fog.colour[0]);
    EXPECT_EQ(colour[1], fog.colour[1]);
    EXPECT_EQ(colour[2], fog.colour[2]);
    EXPECT_NEAR(start, fog.start, start * 1e-5);
    EXPECT_NEAR(end, fog.end, end * 1e-5);
}

// A default fog and two region fogs of round values.
const FogEntry kDefaultFog = {{0, 0, 100}, 5000, 10000, 100, 200};
// Each region fog has a single colour channel at 100 (A red, B green, the default blue), so a
// blended colour shows every source's weight directly.
const FogEntry kFogA = {{100, 0, 0}, 1000, 3000, 300, 400};
const FogEntry kFogB = {{0, 100, 0}, 2000, 4000, 500, 600};

// Region a gets kFogA and b gets kFogB; the default fog is entry 0 of table 2, which later tests
// use when they set a region's index back to 0.
EnvChunkWriter TwoFogRegions(EnvChunkWriter::Region a, EnvChunkWriter::Region b) {
    EnvChunkWriter w;
    w.defaultIndices[2] = AddFog(&w, kDefaultFog);
    a.indices[2] = AddFog(&w, kFogA);
    b.indices[2] = AddFog(&w, kFogB);
    w.regions = {a, b};
    return w;
}

}  // namespace

// Both circles lie about 1414 from the origin, far beyond radius 100, so only the default takes
// part and light and wind must match its record byte for byte.
TEST(EnvBlend, NoRegionAtTheTargetGivesTheDefault) {
    EnvChunkWriter w = TwoFogRegions(Circle(1000, 1000, 100), Circle(-1000, -1000, 100));
    Env env(w);
    ASSERT_TRUE(env.context);
    const EnvRecord& r = env.Frame(0, 0);
    ExpectFog(kDefaultFog.colour, 5000, 10000, r.fog);
    EXPECT_EQ(0, memcmp(&env.context->defaultRegion.record.light, &r.light, sizeof r.light));
    EXPECT_EQ(0, memcmp(&env.context->defaultRegion.record.wind, &r.wind, sizeof r.wind));
    ExpectWeights({{-1, 1}}, env.context->cloudWeights);
    ExpectWeights({{-1, 1}}, env.context->skyWeights);
}

TEST(EnvBlend, WeightsOfOneTotalLeaveTheDefaultOut) {
    // d^2 = 5,000 from both centres: weight 0.5 each.
    EnvChunkWriter w = TwoFogRegions(Circle(50, 50, 100), Circle(-50, -50, 100));
    Env env(w);
    ASSERT_TRUE(env.context);
    const EnvRecord& r = env.Frame(0, 0);
    const uint8_t colour[3] = {50, 50, 0};
    // Half of each: start 0.5·1000 + 0.5·2000 = 1500 and end 0.5·3000 + 0.5·4000 = 3500; the
    // second distances give 0.5·300 + 0.5·500 = 400 and 0.5·400 + 0.5·600 = 500.
    ExpectFog(colour, 1500, 3500, r.fog);
    EXPECT_NEAR(400, r.fog.secondStart, 1e-3);
    EXPECT_NEAR(500, r.fog.secondEnd, 1e-3);
    // Neither region has a cloud or sky of its own: both weigh under -1.
    ExpectWeights({{-1, 1}}, env.context->cloudWeights);
}

TEST(EnvBlend, WeightsBelowOneLeaveTheRestToTheDefault) {
    // d^2 = 7,000: weight 0.3 each, 0.4 for the default.
    const float x = std::sqrt(7000.0f);
    // Each centre is sqrt(7000) away, so each weighs (10,000 - 7,000) / 10,000 = 0.3.
    EnvChunkWriter w = TwoFogRegions(Circle(x, 0, 100), Circle(0, -x, 100));
    const uint16_t cloud = w.AddEntry(0, EnvChunkWriter::Cloud(1, 2, 3, 4, 5, 0xffff));
    w.regions[0].indices[0] = cloud;
    // Adds a copy of the first sky entry, so region 1 has a sky of its own under a new index; this
    // is the key 1 that skyWeights expects.
    w.regions[1].indices[5] = w.AddEntry(5, w.tables[5][0]);
    Env env(w);
    ASSERT_TRUE(env.context);
    const EnvRecord& r = env.Frame(0, 0);
    // Red 0.3·100 from A, green 0.3·100 from B, blue 0.4·100 from the default.
    const uint8_t colour[3] = {30, 30, 40};
    ExpectFog(colour, 0.3f * 1000 + 0.3f * 2000 + 0.4f * 5000, 0.3f * 3000 + 0.3f * 4000 + 0.4f * 10000, r.fog);
    ExpectWeights({{0, 0.3f}, {-1, 0.7f}}, env.context->cloudWeights);
    ExpectWeights({{-1, 0.7f}, {1, 0.3f}}, env.context->skyWeights);
}

TEST(EnvBlend, ARegionWithNoPresencePullsTowardsTheDefault) {
    EnvChunkWriter w = TwoFogRegions(Circle(50, 50, 100), Circle(-50, -50, 100));
    w.regions[1].indices[2] = 0;  // the second region has nothing of its own
    Env env(w);
    ASSERT_TRUE(env.context);
    // With fog index 0 and no other entry, the import gives the region a presence of 0.
    EXPECT_EQ(0u, env.context->regions[1]->record.presence);
    const EnvRecord& r = env.Frame(0, 0);
    const uint8_t colour[3] = {50, 0, 50};
    // Region 0 gives half of A and region 1 stands in for half of the default: colour (50, 0, 50),
    // start 0.5·1000 + 0.5·5000 = 3000, end 0.5·3000 + 0.5·10,000 = 6500.
    ExpectFog(colour, 3000, 6500, r.fog);
    ExpectWeights({{-1, 1}}, env.context->skyWeights);

    // Alone at full weight it gives the default, not its entry 0.
    EnvChunkWriter alone;
    alone.defaultIndices[2] = AddFog(&alone, kDefaultFog);
    alone.regions = {Circle(0, 0, 100, 50)};
    Env single(alone);
    ASSERT_TRUE(single.context);
    // At (10, 10), d² = 200 lies inside the inner radius 50, so the region weighs 1, yet the
    // default is what comes out.
    ExpectFog(kDefaultFog.colour, 5000, 10000, single.Frame(10, 10).fog);
    ExpectWeights({{-1, 1}}, single.context->cloudWeights);
}

// With inner radius r and outer R, the expected weight is 1 inside r and (R² - d²) / (R² - r²)
// between them; for example (10,000 - 3,600) / (10,000 - 2,500) = 0.8533 at d = 60 with r = 50.
TEST(EnvBlend, CircleWeights) {
    static const struct {
        const char* what;
        float x, y;  // the target; the circle is at the origin
        uint32_t inner;
        bool inside;
        float weight;
    } kCases[] = {
        {"centre, inner 0", 0, 0, 0, true, 1},
        {"d^2 2500, inner 0", 30, 40, 0, true, 0.75f},
        {"on the outer circle", 60, 80, 0, true, 0},
        {"just outside", 60, 80.01f, 0, false, 0},
        {"inside the inner circle", 30, 0, 50, true, 1},
        {"between the circles", 60, 0, 50, true, (10000 - 3600) / 7500.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EnvChunkWriter w;
        w.regions = {Circle(0, 0, 100, c.inner)};
        Env env(w);
        ASSERT_TRUE(env.context);
        const float point[2] = {c.x, c.y};
        float weight = -1;
        // EnvRegionWeight returns whether the point lies in the region and writes the weight; the
        // weight is only compared when the point is inside.
        EXPECT_EQ(c.inside ? 1u : 0u, EnvRegionWeight(point, env.context->regions[0], &weight));
        if (c.inside) {
            EXPECT_NEAR(c.weight, weight, 1e-6);
        }
    }
    // Equal radii: the one circle counts as inside with weight 0.
    EnvChunkWriter w;
    w.regions = {Circle(0, 0, 100, 100)};
    Env env(w);
    const float on[2] = {60, 80};
    float weight = -1;
    // With inner and outer radii equal, the expected weight at the rim is exactly 0 rather than a
    // division by R² - r² = 0.
    EXPECT_EQ(1u, EnvRegionWeight(on, env.context->regions[0], &weight));
    EXPECT_EQ(0.0f, weight);
}

// In the square of half-side 100, the expected weight is the squared distance to the nearest edge
// over the inner radius squared, capped at 1: (0, 70) lies 30 from y = 100, giving 900 / 2500 =
// 0.36.
TEST(EnvBlend, PolygonWeights) {
    static const struct {
        const char* what;
        float x, y;
        uint32_t inner;
        bool inside;
        float weight;
    } kCases[] = {
        {"inside, inner 0", 90, 90, 0, true, 1},
        {"30 from an edge, inner 50", 0, 70, 50, true, 900 / 2500.0f},
        {"far from every edge", 0, 0, 50, true, 1},
        {"in the circle, out of the square", 120, 0, 0, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EnvChunkWriter w;
        // The circle of the regions lies elsewhere: only the polygon counts.
        w.regions = {Circle(2000, 2000, 10, c.inner)};
        w.withPolygons = true;
        // Setting withPolygons makes the writer emit the polygon, which the second case block
        // shows taking over from the far-off circle.
        w.polygons = {{0, {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}}};
        Env env(w);
        ASSERT_TRUE(env.context);
        const float point[2] = {c.x, c.y};
        float weight = -1;
        EXPECT_EQ(c.inside ? 1u : 0u, EnvRegionWeight(point, env.context->regions[0], &weight));
        if (c.inside) {
            EXPECT_NEAR(c.weight, weight, 1e-6);
        }
    }
}

TEST(EnvBlend, EachRegionIsCountedOnceAcrossCells) {
    // The target's square reaches over the cell edge at x = 0: the large
    // region lies in both cells, and must weigh once, as the small one,
    // which lies west of the edge (x -115 to -5) alone.
    EnvChunkWriter w = TwoFogRegions(Circle(0, 0, 3000, 2000), Circle(-60, 0, 55, 53));
    Env env(w);
    ASSERT_TRUE(env.context);
    // At (-8, 0) the large region has d² = 64, inside its inner radius, and the small one has d =
    // 52 < 53, so each weighs 1. Counting the large one twice would give 2/3 and 1/3 instead of
    // the expected half and half.
    const EnvRecord& r = env.Frame(-8, 0);
    const uint8_t colour[3] = {50, 50, 0};
    ExpectFog(colour, 1500, 3500, r.fog);
    ExpectWeights({{-1, 1}}, env.context->cloudWeights);
}

TEST(EnvBlend, WholeBlocksComeFromTheStrongestSource) {
    EnvChunkWriter w;
    const uint16_t cloudA = w.AddEntry(0, EnvChunkWriter::Cloud(128, 0, 100, 0, 0, 0xffff));
    const uint16_t cloudB = w.AddEntry(0, EnvChunkWriter::Cloud(64, 0, 200, 0, 0, 0xffff));
    const uint16_t none[3] = {0xffff, 0xffff, 0xffff};
    const uint16_t skyA = w.AddEntry(5, EnvChunkWriter::Sky(0, none, 0, 0, 0, 0, 0, 0));
    const uint16_t skyB = w.AddEntry(5, EnvChunkWriter::Sky(0, none, 1, 0, 0, 0, 0, 0));
    const uint8_t grey[4] = {9, 9, 9, 9};
    const float floats[10] = {-40, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const uint16_t waterA = w.AddEntry(6, EnvChunkWriter::Water(2, 1, floats, grey, grey, 0xffff, 1));
    const uint16_t waterDefault = w.AddEntry(6, EnvChunkWriter::Water(0, 4, floats, grey, grey, 2, 2));
    w.defaultIndices[6] = waterDefault;
    EnvChunkWriter::Region a = Circle(50, 50, 100), b = Circle(-50, -50, 100);
    a.indices[0] = cloudA, b.indices[0] = cloudB;
    a.indices[5] = skyA, b.indices[5] = skyB;
    a.indices[6] = waterA;
    w.regions = {a, b};
    // Name indices follow list order: 0 is sun0.dds, 1 is sun1.dds and 2 is default.dds, matching
    // the sky and water entries' texture arguments.
    Env env(w, EnvDependencyList({L"sun0.dds", L"sun1.dds", L"default.dds"}));
    ASSERT_TRUE(env.context);

    // Equal weights: the earlier region wins every tie.
    const EnvRecord& tie = env.Frame(0, 0);
    EXPECT_EQ(100.0f, tie.cloud.altitude);
    EXPECT_STREQ(L"sun0.dds", tie.sky.sunTexture);
    EXPECT_EQ(2u, tie.water.kind);
    EXPECT_EQ(1u, tie.water.flags);
    EXPECT_EQ(-40.0f, tie.water.altitude);
    // waterA names no texture (0xffff), so the texture comes from the default water entry's index
    // 2, while its bump index 1 is used.
    EXPECT_STREQ(L"default.dds", tie.water.texture);  // the source has none
    EXPECT_STREQ(L"sun1.dds", tie.water.bumpTexture);
    ExpectWeights({{0, 0.5f}, {1, 0.5f}}, env.context->cloudWeights);

    // Nearer the second: its cloud and sky; the water stays the first's,
    // the only region with one.
    const EnvRecord& second = env.Frame(-10, -10);  // weights 0.28 and 0.68
    EXPECT_EQ(200.0f, second.cloud.altitude);
    EXPECT_STREQ(L"sun1.dds", second.sky.sunTexture);
    EXPECT_EQ(2u, second.water.kind);

    // Outside both: the default's water, whole.
    const EnvRecord& outside = env.Frame(900, 900);
    EXPECT_EQ(0u, outside.water.kind);
    EXPECT_EQ(4u, outside.water.flags);
    EXPECT_STREQ(L"default.dds", outside.water.texture);
    // Neither the regions' clouds nor a default cloud entry apply here, so the altitude is not one
    // of the two cloud entries' 100 or 200.
    EXPECT_EQ(1600.0f, outside.cloud.altitude);
    EXPECT_EQ(4u, EnvGetWaterFlags(env.context));
    EXPECT_EQ(0u, EnvGetWaterKind(env.context));
}

TEST(EnvBlend, ATemplateNeverTakesPart) {
    EnvChunkWriter w = TwoFogRegions(Circle(0, 0, 100, 50), Circle(2000, 2000, 100, 50));
    // Each tag entry holds a tag, a region index and a last field; region 0 here is tagged 5 with
    // a last field of 1, region 1 is tagged 6.
    w.tags = {{5, 0, 1}, {6, 1, 0}};
    Env env(w);
    ASSERT_TRUE(env.context);
    // The target is at the centre of region 0, yet only the default comes out: a region with a
    // last tag field of 1 takes no part in the blend.
    ExpectFog(kDefaultFog.colour, 5000, 10000, env.Frame(0, 0).fog);
    ExpectWeights({{-1, 1}}, env.context->cloudWeights);
    // The visible region made to look like the template: from the next
    // frame on, its blend is the template's.
    ExpectFog(kFogB.colour, 2000, 4000, env.Frame(2000, 2000).fog);
    // Arguments are the target tag, then the source tag, then the fade time: region 1 (tag 6)
    // takes region 0's fog A.
    EnvFade(env.context, 6, 5, 3.0f);
    ExpectFog(kFogA.colour, 1000, 3000, env.Frame(2000, 2000).fog);
}

TEST(EnvFade, IntoARegionWithoutTheBlockCopiesItButTheBlendKeepsTheDefault) {
    EnvChunkWriter w = TwoFogRegions(Circle(0, 0, 100, 50), Circle(2000, 2000, 100, 50));
    const uint8_t ambient[3] = {10, 20, 30};
    w.regions[0].indices[3] = w.AddEntry(3, EnvChunkWriter::Light(ambient, 128, ambient, 64));
    w.regions[1].indices[2] = 0;  // the target region has no fog of its own
    w.tags = {{1, 0, 1}, {2, 1, 0}};
    Env env(w);
    ASSERT_TRUE(env.context);
    // Both keys start at 3 so that the change to -2 can only come from the fade.
    env.context->cloudKey = env.context->skyKey = 3;
    EnvFade(env.context, 2, 1, 0.5f);
    const EnvRecord& target = env.context->regions[1]->record;
    // The fade copies the source's fog and light into the target record, but the target's position
    // and presence of 0 stay, so the blend at (2000, 2000) still gives the default.
    EXPECT_EQ(1000.0f, target.fog.start);
    EXPECT_EQ(0, memcmp(ambient, target.light.ambient, 3));
    EXPECT_EQ(2000.0f, target.x);              // placement stays
    EXPECT_EQ(0u, target.presence);
    EXPECT_EQ(-2, env.context->cloudKey);
    EXPECT_EQ(-2, env.context->skyKey);
    const EnvRecord& r = env.Frame(2000, 2000);
    ExpectFog(kDefaultFog.colour, 5000, 10000, r.fog);
    EXPECT_EQ(0, memcmp(env.context->defaultRegion.record.light.ambient, r.light.ambient, 3));
}

TEST(EnvFade, AnAbsentTargetCopiesIntoTheDefault) {
    EnvChunkWriter w = TwoFogRegions(Circle(0, 0, 100, 50), Circle(2000, 2000, 100, 50));
    w.tags = {{1, 0, 1}};
    Env env(w, EnvDependencyList({L"a.dds"}));
    ASSERT_TRUE(env.context);
    // Tag 99 matches no region; the test expects the fade to copy region 0's fog into the default,
    // which then shows at (-1000, -1000), outside both circles.
    EnvFade(env.context, 99, 1, 0);
    ExpectFog(kFogA.colour, 1000, 3000, env.Frame(-1000, -1000).fog);
}

TEST(EnvFade, AnAbsentSourceIsLoggedAndChangesNothing) {
    EnvChunkWriter w = TwoFogRegions(Circle(0, 0, 100, 50), Circle(2000, 2000, 100, 50));
    w.tags = {{1, 0, 0}};
    Env env(w);
    ASSERT_TRUE(env.context);
    // A value the fade would change if it ran; it must stay 4 when the source tag is missing.
    env.context->cloudKey = 4;
    // LogWatch is made before the call so that the message EnvFade logs is counted.
    LogWatch log;
    EnvFade(env.context, 1, 77, 1);
    EXPECT_EQ(1, log.Count(L"EnvFade() could not find tagged environment 77"));
    EXPECT_EQ(4, env.context->cloudKey);
    ExpectFog(kDefaultFog.colour, 5000, 10000, env.Frame(-1000, -1000).fog);
}

TEST(EnvFade, FromTheDefaultAndBetweenNamesKeepsTheCounts) {
    EnvChunkWriter w = TwoFogRegions(Circle(0, 0, 100, 50), Circle(2000, 2000, 100, 50));
    const uint16_t cloud = w.AddEntry(0, EnvChunkWriter::Cloud(1, 1, 1, 1, 1, 0));
    w.regions[0].indices[0] = cloud;
    // Tag 2 names region 0xffff, which stands for the default, as the fade from it below shows.
    w.tags = {{1, 0, 0}, {2, 0xffff, 0}, {3, 1, 0}};
    Env env(w, EnvDependencyList({L"c.dds"}));
    ASSERT_TRUE(env.context);
    const wchar_t* name = env.context->regions[0]->record.cloud.texture;
    ASSERT_TRUE(name);
    // The cloud texture name is reference counted: copying it into region 1 adds one, and
    // replacing region 0's cloud with the default's, which has none, takes one away.
    EXPECT_EQ(1u, EnvNameReferences(name));
    EnvFade(env.context, 3, 1, 0);  // region 1 takes region 0's cloud
    EXPECT_EQ(2u, EnvNameReferences(name));
    EnvFade(env.context, 1, 2, 0);  // a source bound to the default
    EXPECT_EQ(nullptr, env.context->regions[0]->record.cloud.texture);
    EXPECT_EQ(1u, EnvNameReferences(name));
    EXPECT_EQ(kDefaultFog.start, uint32_t(env.context->regions[0]->record.fog.start));
    // Source and target are the same tag, so the count must not change.
    EnvFade(env.context, 1, 1, 0);  // the same tag: nothing to copy
    EXPECT_EQ(1u, EnvNameReferences(name));
}

// Angles are blended on the circle.
TEST(EnvBlend, WindAnglesAverageAsDirections) {
    static const struct {
        const char* what;
        uint8_t azimuth[2], elevation[2];
        double expectAzimuth, expectElevation;
    } kCases[] = {
        {"azimuths either side of zero", {4, 252}, {0, 0}, 0, 0},
        {"elevations either side of the wrap", {0, 0}, {64, 65}, 0, 64.5 * 2 * kPi / 256},
        {"azimuths a quarter apart", {0, 64}, {0, 0}, kPi / 4, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EnvChunkWriter w;
        EnvChunkWriter::Region a = Circle(50, 50, 100), b = Circle(-50, -50, 100);
        a.indices[7] = w.AddEntry(7, EnvChunkWriter::Wind(c.azimuth[0], c.elevation[0], 0, 100));
        b.indices[7] = w.AddEntry(7, EnvChunkWriter::Wind(c.azimuth[1], c.elevation[1], 0, 100));
        w.regions = {a, b};
        Env env(w);
        ASSERT_TRUE(env.context);
        const EnvWindBlock wind = env.Frame(0, 0).wind;
        // Angles are compared through cos and sin so that 0 and 2π count as equal; the range
        // checks after them pin the azimuth to [0, 2π).
        EXPECT_NEAR(std::cos(c.expectAzimuth), std::cos(wind.azimuth), 1e-5);
        EXPECT_NEAR(std::sin(c.expectAzimuth), std::sin(wind.azimuth), 1e-5);
        EXPECT_NEAR(std::cos(c.expectElevation), std::cos(wind.elevation), 1e-5);
        EXPECT_NEAR(std::sin(c.expectElevation), std::sin(wind.elevation), 1e-5);
        EXPECT_GE(wind.azimuth, 0.0f);
        EXPECT_LT(wind.azimuth, float(2 * kPi));
        EXPECT_LE(wind.elevation, float(kPi / 2));
        // Both regions weigh 0.5 with speed byte 100 and the default has none, so 390.625 follows
        // the 128 → 500 scale used in TheModelWindFollowsTheBlend: 100 · 500 / 128.
        EXPECT_NEAR(390.625, wind.speed, 1e-3);
    }
}

TEST(EnvBlend, OppositeWindsOfEqualWeightKeepTheDefaultAngle) {
    EnvChunkWriter w;
    w.defaultIndices[7] = w.AddEntry(7, EnvChunkWriter::Wind(16, 8, 0, 0));
    EnvChunkWriter::Region a = Circle(50, 50, 100), b = Circle(-50, -50, 100);
    a.indices[7] = w.AddEntry(7, EnvChunkWriter::Wind(64, 0, 0, 10));
    // Azimuths 64 and 192 are opposite, as are elevations 0 and 128, so at equal weights the
    // direction sums vanish and the default's 16 and 8 steps give π/8 and π/16.
    b.indices[7] = w.AddEntry(7, EnvChunkWriter::Wind(192, 128, 0, 10));
    w.regions = {a, b};
    Env env(w);
    ASSERT_TRUE(env.context);
    const EnvWindBlock first = env.Frame(0, 0).wind;
    EXPECT_NEAR(kPi / 8, first.azimuth, 1e-6);
    // Elevations 0 and pi are opposite as well.
    EXPECT_NEAR(kPi / 16, first.elevation, 1e-6);
    const EnvWindBlock again = env.Frame(0, 0).wind;
    // A second frame with the same input must give the same bytes, so the fallback to the default
    // angle is repeatable.
    EXPECT_EQ(0, memcmp(&first, &again, sizeof first));
}

TEST(EnvBlend, TheModelWindFollowsTheBlend) {
    EnvChunkWriter w;
    w.defaultIndices[7] = w.AddEntry(7, EnvChunkWriter::Wind(64, 0, 0, 128));
    Env env(w);
    ASSERT_TRUE(env.context);
    const float zero[3] = {};
    // Zeroing the model wind first makes sure the values read back come from this frame's blend.
    ModelSetWind(zero);
    env.Frame(0, 0);
    float wind[3];
    ModelGetWind(wind);
    // Azimuth a quarter turn, level, speed 500, no gust; the normalising
    // estimate is good to about 8 bits.
    EXPECT_NEAR(0, wind[0], 1e-3);
    EXPECT_NEAR(500, wind[1], 5);
    EXPECT_NEAR(0, wind[2], 1e-3);
    EXPECT_NEAR(0.625f, EnvGetWindFactor(env.context), 1e-6);
    EXPECT_NEAR(0, env.context->windDirection[0], 1e-6);
    EXPECT_NEAR(1, env.context->windDirection[1], 1e-6);
}

// The fog goes to the device: through a null back end, whose packets the
// double keeps.
class EnvFog : public testing::Test {
protected:
    // Created in SetUp and bound to the thread's slots; TearDown unbinds them before destroying.
    PropContext* props = nullptr;
    HGrDevice device = nullptr;
    GrBackEndDouble backEnd;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetDefault(device);
        // The fog scale is reset in both SetUp and TearDown so that a scale set by one test never
        // reaches the next.
        EnvSetFogScale(1);
    }
    void TearDown() override {
        EnvSetFogScale(1);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        GrDeviceSetDefault(nullptr);
        HandleClose(device);
    }
    // Flushes the device so that pending packets reach the double before they are read.
    std::vector<GrPacketFogRecord> Fogs() {
        GrDeviceFlush(nullptr);
        std::vector<GrPacketFogRecord> out;
        for (const auto& p : backEnd.packets)
            if (p.Type() == kGrPacketFog)
                out.push_back(p.As<GrPacketFogRecord>());
        return out;
    }
    // Does not flush, so it only sees range packets already flushed, e.g. by a Fogs call made
    // before it.
    std::vector<GrPacketFogRangeRecord> Ranges() {
        std::vector<GrPacketFogRangeRecord> out;
        for (const auto& p : backEnd.packets)
            if (p.Type() == kGrPacketFogRange)
                out.push_back(p.As<GrPacketFogRangeRecord>());
        return out;
    }
};

TEST_F(EnvFog, ActivationSendsTheDefaultFogWithOnlyTheEndScaled) {
    EnvSetFogScale(2);
    EnvChunkWriter w;
    w.defaultIndices[2] = AddFog(&w, kDefaultFog);
    Env env(w);
    ASSERT_TRUE(env.context);
    auto fogs = Fogs();
    auto ranges = Ranges();
    ASSERT_EQ(1u, fogs.size());
    // With scale 2 the end doubles to 20,000 while the start stays 5000, and the range packet
    // carries the second distances negated.
    EXPECT_EQ(0xff640000u, fogs[0].colour);  // bytes 0, 0, 100 and alpha 255
    EXPECT_EQ(5000.0f, fogs[0].start);
    EXPECT_EQ(20000.0f, fogs[0].end);
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(-100.0f, ranges[0].start);
    EXPECT_EQ(-200.0f, ranges[0].end);
    // The prop distance here is the unscaled end times scale plus 0.5: 10,000 · (2 + 0.5).
    EXPECT_EQ(10000.0f * 2.5f, EnvGetPropDistance(env.context));
}

TEST_F(EnvFog, ChangingOnlyTheScaleSendsTheFogAgain) {
    EnvChunkWriter w;
    w.defaultIndices[2] = AddFog(&w, kDefaultFog);
    Env env(w);
    ASSERT_TRUE(env.context);
    env.Frame(0, 0);
    // Drains the packets from activation and the first frame, so the next frame's packets can be
    // told apart.
    Fogs();
    backEnd.packets.clear();
    env.Frame(0, 0);
    // The same target and scale again send no fog and no range, so packets go out only on a
    // change.
    EXPECT_TRUE(Fogs().empty());  // nothing changed, nothing sent
    EXPECT_TRUE(Ranges().empty());

    EnvSetFogScale(1.55f);
    env.Frame(0, 0);
    auto fogs = Fogs();
    ASSERT_EQ(1u, fogs.size());
    EXPECT_EQ(5000.0f, fogs[0].start);
    EXPECT_EQ(10000.0f * 1.55f, fogs[0].end);
    // The range doesn't depend on the scale, so a scale change resends only the fog.
    EXPECT_TRUE(Ranges().empty());
    EXPECT_EQ(10000.0f * (1.55f + 0.5f), EnvGetPropDistance(env.context));

    backEnd.packets.clear();
    // The scale is clamped to 0.1, so the end becomes 1000 and the prop distance expected here is
    // also 1000.
    EnvSetFogScale(0.01f);  // held at 0.1
    env.Frame(0, 0);
    fogs = Fogs();
    ASSERT_EQ(1u, fogs.size());
    EXPECT_EQ(10000.0f * 0.1f, fogs[0].end);
    EXPECT_EQ(10000.0f * 0.1f, EnvGetPropDistance(env.context));
}

TEST_F(EnvFog, EnteringARegionSendsItsFogAndRange) {
    EnvChunkWriter w = TwoFogRegions(Circle(0, 0, 100, 50), Circle(2000, 2000, 100, 50));
    Env env(w);
    ASSERT_TRUE(env.context);
    env.Frame(-1000, -1000);
    Fogs();
    backEnd.packets.clear();
    env.Frame(0, 0);
    auto fogs = Fogs();
    auto ranges = Ranges();
    ASSERT_EQ(1u, fogs.size());
    // Fog A's bytes 100, 0, 0 show as 0x64 in the lowest byte, the reverse of the default's 0, 0,
    // 100 in activation.
    EXPECT_EQ(0xff000064u, fogs[0].colour);
    EXPECT_EQ(1000.0f, fogs[0].start);
    EXPECT_EQ(3000.0f, fogs[0].end);
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(-300.0f, ranges[0].start);
    EXPECT_EQ(-400.0f, ranges[0].end);
    // The getter returns the same packed colour without the alpha byte.
    EXPECT_EQ(0x000064u, EnvGetFogColor(env.context));
}

TEST_F(EnvFog, DestroyClearsTheFog) {
    EnvChunkWriter w;
    // Allocated so that deleting it destroys the context at a chosen point, after the earlier
    // packets are cleared.
    auto* env = new Env(w);
    ASSERT_TRUE(env->context);
    Fogs();
    backEnd.packets.clear();
    delete env;
    auto fogs = Fogs();
    auto ranges = Ranges();
    ASSERT_EQ(1u, fogs.size());
    EXPECT_EQ(0u, fogs[0].colour);
    EXPECT_EQ(0.0f, fogs[0].end);
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(0.0f, ranges[0].start);
}

namespace {

// Records what the post-processing callbacks receive, in call order.
struct PostCalls {
    std::vector<std::string> calls;
    float level = -1, second = -1, third = -1, timeStep = -1;
    uint8_t tint[3] = {};
};
// The callbacks are lambdas without captures, so they can only reach the test's record through
// this global.
PostCalls* s_post;

}  // namespace

// The post-processing fills the seam; the blend feeds it every frame and
// the end of the environment resets it.
TEST(EnvPostProc, TheBlendFeedsThePostProcessingInputs) {
    PostCalls post;
    s_post = &post;
    EnvPostProcOps* ops = EnvGetPostProcOps();
    // The whole ops table is saved and put back at the end, so the test's callbacks don't outlive
    // it.
    const EnvPostProcOps saved = *ops;
    ops->setEnvLevel = [](uint32_t slot, float level) {
        s_post->calls.push_back("level " + std::to_string(slot));
        s_post->level = level;
    };
    ops->setEnvTint = [](const uint8_t tint[3], float third, float second) {
        s_post->calls.push_back("tint");
        memcpy(s_post->tint, tint, 3);
        s_post->third = third;
        s_post->second = second;
    };
    ops->updateEnv = [](float timeStep) {
        s_post->calls.push_back("update");
        s_post->timeStep = timeStep;
    };
    ops->resetEnv = [] { s_post->calls.push_back("reset"); };
    {
        EnvChunkWriter w;
        const uint8_t tint[3] = {10, 20, 30}, other[3] = {30, 40, 50};
        w.defaultIndices[1] = w.AddEntry(1, EnvChunkWriter::Post(64, 128, 192, tint));
        // The target at the origin is d² = 5,000 from (50, 50), giving weight 0.5 against the
        // default's 0.5.
        EnvChunkWriter::Region r = Circle(50, 50, 100);  // weight 0.5 at the origin
        r.indices[1] = w.AddEntry(1, EnvChunkWriter::Post(128, 0, 64, other));
        w.regions = {r};
        Env env(w);
        ASSERT_TRUE(env.context);
        env.Frame(0, 0, 0.25f);
        EXPECT_EQ((std::vector<std::string>{"level 0", "tint", "update"}), post.calls);
        EXPECT_FLOAT_EQ(0.375f, post.level);   // (0.25 + 0.5) / 2
        EXPECT_FLOAT_EQ(0.25f, post.second);   // (0.5 + 0) / 2
        EXPECT_FLOAT_EQ(0.5f, post.third);     // (0.75 + 0.25) / 2
        // Each channel is the plain mean: (10 + 30) / 2 = 20, (20 + 40) / 2 = 30, (30 + 50) / 2 =
        // 40.
        EXPECT_EQ(20, post.tint[0]);
        EXPECT_EQ(30, post.tint[1]);
        EXPECT_EQ(40, post.tint[2]);
        EXPECT_FLOAT_EQ(0.25f, post.timeStep);
        post.calls.clear();
    }
    // Leaving the scope destroys the Env, and that alone calls resetEnv.
    EXPECT_EQ(std::vector<std::string>{"reset"}, post.calls);
    *ops = saved;
    s_post = nullptr;
}

TEST(EnvBlend, LightRecordsOfTheBlendAndOfTheDefault) {
    EnvChunkWriter w;
    const uint8_t a[3] = {100, 100, 100}, b[3] = {200, 0, 50};
    w.defaultIndices[3] = w.AddEntry(3, EnvChunkWriter::Light(a, 128, a, 64));
    w.sunAngle = 128;
    EnvChunkWriter::Region r = Circle(50, 50, 100);
    r.indices[3] = w.AddEntry(3, EnvChunkWriter::Light(b, 0, b, 192));
    w.regions = {r};
    Env env(w);
    ASSERT_TRUE(env.context);
    env.Frame(0, 0);
    EnvLightRecord blended, plain;
    EnvGetLightRecord(env.context, &blended);
    EnvGetDefaultLightRecord(env.context, &plain);
    // At weight 0.5 each: (100 + 200) / 2 = 150, (100 + 0) / 2 = 50, (100 + 50) / 2 = 75.
    EXPECT_EQ(150, blended.ambient[0]);
    EXPECT_EQ(50, blended.ambient[1]);
    EXPECT_EQ(75, blended.ambient[2]);
    // Intensity bytes are over 256: ambient (128 + 0) / 2 = 64 gives 0.25, sun (64 + 192) / 2 =
    // 128 gives 0.5, and the sun angle 128 is half a turn, π.
    EXPECT_FLOAT_EQ(0.25f, blended.ambientIntensity);
    EXPECT_FLOAT_EQ(0.5f, blended.sunIntensity);
    EXPECT_NEAR(kPi, blended.sunAngle, 1e-6);
    // The default record ignores the region: blue stays 100 and the sun intensity 64 / 256 = 0.25.
    EXPECT_EQ(100, plain.ambient[2]);
    EXPECT_FLOAT_EQ(0.25f, plain.sunIntensity);
}
