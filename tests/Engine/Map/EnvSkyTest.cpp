/*
 * Tests the sky, cloud and light parts of an environment on the null back end, reading the results
 * back through device constants, models and textures. A fixture test builds a context with Create,
 * adds regions with AddRegion and sets weights with SkyWeights. It then runs EnvSkyUpdate or
 * EnvCloudUpdate and inspects the constants, models or materials those produce. Caps writes device
 * setting 19 before Create, because whether program materials exist changes what the sky builds.
 * Regions added by tests are owned by the test, so TearDown and the tests that loop over cases
 * release their names and delete them before EnvDestroy.
 */
#include "EnvLight.h"
#include "EnvSky.h"
#include "GrBackEndDouble.h"
#include "GrDdi.h"
#include "GrDevice.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrLight.h"
#include "GrLightLocal.h"
#include "GrMatConst.h"
#include "GrMatShader.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"
#include "GrModel.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "Trn.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <string>
#include <vector>

// The sky, the clouds and the sun on the null back end: which sources
// stay, the constants they give, the geometry and when clouds show.

namespace {

// These are all the capability bits the tests toggle. In PreloadWithoutShadersReadsA565Chain,
// 0x80000 alone is the setting described as having no vertex or pixel programs.
constexpr uint32_t kAllCaps = 0x200 | 0x8000 | 0x80000 | 0x800000;
// A square map of 12288 units, four times 3072.
const float kRect[4] = {0, 0, 4 * 3072, 4 * 3072};

class EnvSkyTest : public LiveCheckedTest {
protected:
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    EnvContext* context = nullptr;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, 1);
        Caps(kAllCaps);
    }
    // The regions were created with new and their names were referenced by AddRegion. They are
    // released and deleted and the list is cleared before EnvDestroy sees the context.
    void TearDown() override {
        if (context) {
            for (EnvRegion* region : context->regions) {
                EnvRecordReleaseNames(&region->record);
                delete region;
            }
            context->regions.Clear();
            EnvDestroy(context);
        }
        if (device)
            HandleClose(device);
        LiveCheckedTest::TearDown();
    }
    // The setting is applied and read back, and the test stops if the device did not take it.
    void Caps(uint32_t caps) {
        GrDeviceSetSetting(device, 1, 19, caps);
        GrDeviceApplySettings(device);
        ASSERT_EQ(caps, GrDeviceGetCurrentSetting(device, 19));
    }
    // Fails the test unless the sky, clouds and light all exist, since later steps dereference
    // each of them.
    void Create() {
        context = EnvCreate(kRect);
        ASSERT_TRUE(context && context->sky && context->clouds && context->light);
    }
    // A region (not in the partition: the tests hand the weights in) with
    // a sky of its own.
    int32_t AddRegion(const wchar_t* skyTexture, float cloudAltitude = 2000) {
        // The default record is copied first, then the sky, cloud and presence fields are
        // overwritten. EnvRecordAddRefs then takes references on the names, so the release in
        // TearDown balances them.
        auto* region = new EnvRegion();
        region->record = context->defaultRegion.record;
        region->record.presence = kEnvHasSky | kEnvHasCloud;
        region->record.sky.textures[0] = skyTexture;
        region->record.cloud.altitude = cloudAltitude;
        region->record.cloud.texture = L"clouds\\grey.tga";
        region->record.cloud.opacity = 1;
        EnvRecordAddRefs(&region->record);
        // The index is the region's place in the list, which is the key the weight lists use.
        region->index = int32_t(context->regions.Count());
        context->regions.Add(region);
        return region->index;
    }
    void SkyWeights(std::vector<EnvWeight> weights) {
        context->skyWeights.Clear();
        for (const EnvWeight& w : weights)
            context->skyWeights.Add(w);
    }
    // Looks up the name's id in the device's constant table and copies its four floats. It answers
    // empty when there is no table or the id is past its count, so a comparison with a four-float
    // vector fails instead of reading out of range.
    std::vector<float> Constant(const char* name) {
        uint32_t count = 0;
        const GrDeviceConstant* constants = GrDdiGetConstants(GrDeviceGetId(device), &count);
        const uint32_t id = GrMatConstFind(name);
        if (!constants || id >= count)
            return {};
        return std::vector<float>(constants[id].v, constants[id].v + 4);
    }
    // Writes 9 into all four floats, so a constant that the update leaves alone reads back as 9s.
    void Sentinel(const char* name) {
        const float v[4] = {9, 9, 9, 9};
        GrDeviceSetConstant(device, GrMatConstRegister(name, 1), v);
    }
};

}  // namespace

// The weights are sorted strongest first, only two are kept, and those two are renormalised. For
// example, 0.5 and 0.3 become 0.5 / 0.8 = 0.625 and 0.3 / 0.8 = 0.375. The key folds the first key
// into the high byte and the second into the low byte, so 5 then 2 gives 0x0502. Any -1 in the
// kept pair gives -1.
TEST(EnvKeepStrongest, SortsKeepsTwoAndFoldsTheKey) {
    static const struct {
        std::vector<EnvWeight> in;
        std::vector<EnvWeight> out;
        int32_t key;
    } kCases[] = {
        {{{-1, 1.0f}}, {{-1, 1.0f}}, -1},
        {{{2, 0.3f}, {5, 0.7f}}, {{5, 0.7f}, {2, 0.3f}}, 0x0502},
        {{{1, 0.2f}, {3, 0.5f}, {4, 0.3f}}, {{3, 0.625f}, {4, 0.375f}}, 0x0304},
        {{{7, 0.1f}, {0, 0.1f}, {2, 0.6f}, {9, 0.2f}}, {{2, 0.75f}, {9, 0.25f}}, 0x0209},
        {{{-1, 0.4f}, {6, 0.6f}}, {{6, 0.6f}, {-1, 0.4f}}, -1},  // -1 sets every bit
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in.size());
        Array<EnvWeight> list(32);
        for (const EnvWeight& w : c.in)
            list.Add(w);
        // -2 differs from every key the cases fold to, so the first call reports a change (1).
        int32_t key = -2;
        EXPECT_EQ(1u, EnvKeepStrongest(&list, &key));
        EXPECT_EQ(c.key, key);
        ASSERT_EQ(c.out.size(), list.Count());
        for (uint32_t i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(c.out[i].key, list[i].key) << i;
            EXPECT_FLOAT_EQ(c.out[i].weight, list[i].weight) << i;
        }
        EXPECT_EQ(0u, EnvKeepStrongest(&list, &key));  // the same pair: nothing to rebuild
    }
}

// With only the default source, the blend-weight constants are never written and keep the sentinel
// 9s. The dome, the haze and the dome material are still built.
TEST_F(EnvSkyTest, OneSourceSetsNoBlendWeights) {
    Create();
    Sentinel("skyBlendWeights0");
    Sentinel("skyBlendWeights1");
    SkyWeights({{-1, 1}});
    EnvSkyUpdate(context->sky, 0.1f, context, &context->current);
    EXPECT_EQ((std::vector<float>{9, 9, 9, 9}), Constant("skyBlendWeights0"));
    EXPECT_EQ((std::vector<float>{9, 9, 9, 9}), Constant("skyBlendWeights1"));
    EXPECT_TRUE(context->sky->dome);
    EXPECT_TRUE(context->sky->haze);
    EXPECT_TRUE(context->sky->domeMaterial);
}

// Each weight lands in the w component, the stronger region first, then the default.
TEST_F(EnvSkyTest, TwoSourcesGiveTheirWeights) {
    Create();
    const int32_t region = AddRegion(L"sky\\evening.tga");
    SkyWeights({{-1, 0.3f}, {region, 0.7f}});
    EnvSkyUpdate(context->sky, 0.1f, context, &context->current);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0.7f}), Constant("skyBlendWeights0"));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0.3f}), Constant("skyBlendWeights1"));
}

// EnvSkyUpdate trims the context's own list to the two strongest, b (0.5) then a (0.3). The
// dropped 0.2 is folded away by renormalising: 0.5 / 0.8 and 0.3 / 0.8.
TEST_F(EnvSkyTest, ThreeSourcesDropTheWeakest) {
    Create();
    const int32_t a = AddRegion(L"sky\\a.tga"), b = AddRegion(L"sky\\b.tga");
    SkyWeights({{a, 0.3f}, {-1, 0.2f}, {b, 0.5f}});
    EnvSkyUpdate(context->sky, 0.1f, context, &context->current);
    ASSERT_EQ(2u, context->skyWeights.Count());
    EXPECT_EQ(b, context->skyWeights[0].key);
    EXPECT_EQ(a, context->skyWeights[1].key);
    const std::vector<float> w0 = Constant("skyBlendWeights0"), w1 = Constant("skyBlendWeights1");
    ASSERT_EQ(4u, w0.size());
    ASSERT_EQ(4u, w1.size());
    EXPECT_FLOAT_EQ(0.625f, w0[3]);
    EXPECT_FLOAT_EQ(0.375f, w1[3]);
    EXPECT_EQ(0.0f, w0[0] + w0[1] + w0[2]);
}

// x is 1 / range²: a range of 2 gives 0.25, 0.5 gives 4 and -4 gives 0.0625. A zero range gives
// 1e8 instead. y is -bias.
TEST_F(EnvSkyTest, HazeConstant) {
    static const struct { float range, bias; float x; } kCases[] = {
        {0, 3, 1e8f}, {2, 0, 0.25f}, {0.5f, -1, 4}, {-4, 0.5f, 0.0625f},
    };
    Create();
    SkyWeights({{-1, 1}});
    EnvSkyUpdate(context->sky, 0.1f, context, &context->current);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.range);
        EnvSkyBlock block = context->current.sky;
        block.hazeRange = c.range;
        block.hazeBias = c.bias;
        Array<HGrModel> list(4);
        EnvSkyRender(context->sky, &block, &list);
        const std::vector<float> haze = Constant("skyHazeScale");
        ASSERT_EQ(4u, haze.size());
        // The dome is always first in the render list.
        EXPECT_FLOAT_EQ(c.x, haze[0]);
        EXPECT_EQ(-c.bias, haze[1]);
        ASSERT_GE(list.Count(), 1u);
        EXPECT_EQ(context->sky->dome, list[0]);
    }
}

// The sun is built only with a nonzero size and a texture, and when it is built it is the last
// model rendered.
TEST_F(EnvSkyTest, SunOnlyWithSizeAndTexture) {
    static const struct { float size; const wchar_t* texture; bool sun; } kCases[] = {
        {0.01f, L"sky\\sun.tga", true}, {0, L"sky\\sun.tga", false}, {0.01f, nullptr, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sun);
        Create();
        EnvRecord result = context->current;
        result.sky.sunSize = c.size;
        result.sky.sunTexture = c.texture;
        SkyWeights({{-1, 1}});
        EnvSkyUpdate(context->sky, 0.1f, context, &result);
        EXPECT_EQ(c.sun, context->sky->sun != nullptr);
        Array<HGrModel> list(4);
        EnvSkyRender(context->sky, &result.sky, &list);
        EXPECT_EQ(c.sun, list.Count() > 0 && list[list.Count() - 1] == context->sky->sun);
        // Each case gets a fresh context, which is destroyed and nulled here so TearDown does not
        // destroy it again.
        EnvDestroy(context);
        context = nullptr;
    }
}

TEST(EnvSkySun, QuadFacesTheWorldFromTheSunSide) {
    // Sun angle pi/4: d = (c, 0, s); n = -d; h = (0, 1, 0); w = (s, 0, -c).
    const float c = std::sqrt(0.5f);
    const float d[3] = {c, 0, c};
    EnvSkyVertex quad[4];
    // The quad is centred at -1000 d = (-707, 0, -707). Vertex 0 is that centre - 250 h + 250 w.
    // Vertices 2 and 3 take -250 w instead, and u follows h while v follows w.
    EnvSkySunQuad(1000, 0.01f, d, quad);
    const float expected[4][5] = {
        {-1000 * c + 250 * c, -250, -1000 * c - 250 * c, 0, 0},
        {-1000 * c + 250 * c, 250, -1000 * c - 250 * c, 1, 0},
        {-1000 * c - 250 * c, -250, -1000 * c + 250 * c, 0, 1},
        {-1000 * c - 250 * c, 250, -1000 * c + 250 * c, 1, 1},
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(expected[k][0], quad[k].x, 0.5f);
        EXPECT_NEAR(expected[k][1], quad[k].y, 0.5f);
        EXPECT_NEAR(expected[k][2], quad[k].z, 0.5f);
        EXPECT_EQ(expected[k][3], quad[k].u);
        EXPECT_EQ(expected[k][4], quad[k].v);
        EXPECT_EQ(0xFFFFFFFFu, quad[k].colour);
    }
}

// A zero radius ends the process with code 1 and output naming EnvSky.cpp.
TEST_F(EnvSkyTest, RadiusZeroAtFirstUpdateIsFatal) {
    Create();
    context->skyRadius = 0;
    SkyWeights({{-1, 1}});
    EXPECT_EXIT(EnvSkyUpdate(context->sky, 0.1f, context, &context->current), testing::ExitedWithCode(1),
                "EnvSky.cpp");
}

// The dome has 24 vertices per ring over 11 rings (264 vertices), with z growing downward, so the
// zenith is at z = -1000. Vertex k of a ring has u = 1 - k / 23, and vertex 23 repeats vertex 0 to
// close the seam. The grey is (1 - v)² x 255, kept at 1 or more at the horizon. The alpha is
// always 255 and red equals blue.
TEST(EnvSkyDome, RingsAndTriangles) {
    std::vector<EnvSkyVertex> v(kEnvDomeVertices);
    std::vector<uint16_t> i(kEnvDomeIndices);
    EnvSkyBuildDome(1000, v.data(), i.data());
    static const struct { uint32_t index; float x, y, z; uint8_t grey; float u, v; } kCases[] = {
        {0, 1000, 0, 0, 1, 1, 1},                   // horizon, no haze colour left: at least 1
        {23, 1000, 0, 0, 1, 0, 1},                  // the seam repeats vertex 0
        {24 * 3, 1000, 0, -125, 3, 1, 0.875f},      // (1 - 0.875)^2 x 255 = 3.98
        {24 * 5, 1000, 0, -1000, 143, 1, 0.25f},    // 0.75^2 x 255 = 143.4
        {24 * 6, 500, 0, -1000, 195, 1, 0.125f},    // 0.875^2 x 255 = 195.2
        {24 * 10, 0, 0, -1000, 254, 1, 0.001953f},  // the zenith
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        const EnvSkyVertex& x = v[c.index];
        EXPECT_NEAR(c.x, x.x, 0.01f);
        EXPECT_NEAR(c.y, x.y, 0.01f);
        EXPECT_NEAR(c.z, x.z, 0.01f);
        EXPECT_NEAR(c.grey, x.colour & 0xFF, 1);
        EXPECT_EQ(x.colour & 0xFF, x.colour >> 16 & 0xFF);
        EXPECT_EQ(0xFFu, x.colour >> 24);
        EXPECT_FLOAT_EQ(c.u, x.u);
        EXPECT_FLOAT_EQ(c.v, x.v);
    }
    // A quarter of the way round: theta = (6 / 23) 2 pi.
    const float theta = 6.0f / 23.0f * 6.2831853f;
    EXPECT_NEAR(1000 * std::cos(theta), v[6].x, 0.01f);
    EXPECT_NEAR(1000 * std::sin(theta), v[6].y, 0.01f);
    EXPECT_FLOAT_EQ(1 - 6.0f / 23.0f, v[6].u);
    // Each quad is two triangles joining ring r's vertices k and k + 1 to ring r + 1's. The last
    // quad joins 238 = 9 x 24 + 22 to 263, the final vertex.
    EXPECT_EQ((std::vector<uint16_t>{0, 25, 1, 0, 24, 25}), std::vector<uint16_t>(i.begin(), i.begin() + 6));
    EXPECT_EQ((std::vector<uint16_t>{238, 263, 239, 238, 262, 263}), std::vector<uint16_t>(i.end() - 6, i.end()));
}

// Vertex 0 is the centre, and each of the 7 rings after it has 24 vertices. Ring r lies at f = r /
// 6 of the rim radius 28072, with u = f / 2 and alpha (1 - f²) x 255, truncated.
TEST(EnvCloudDisc, RingsAndTriangles) {
    std::vector<EnvSkyVertex> v(kEnvDiscVertices);
    std::vector<uint16_t> i(kEnvDiscIndices);
    EnvCloudBuildDisc(v.data(), i.data());
    EXPECT_EQ(0xFFFFFFFFu, v[0].colour);
    static const struct { uint32_t index; float x, u; uint32_t alpha; } kCases[] = {
        {1, 0, 0, 255},                      // ring 0 sits on the centre
        {1 + 24 * 3, 14036, 0.25f, 191},     // f = 0.5: (1 - 0.25) x 255 = 191.25
        {1 + 24 * 6, 28072, 0.5f, 0},        // the rim fades out
        {1 + 24 * 2 + 23, 28072.0f / 3, 1.0f / 6, 226},  // f = 1/3: 226.67
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_NEAR(c.x, v[c.index].x, 0.05f);
        EXPECT_NEAR(c.u, v[c.index].u, 1e-5f);
        EXPECT_EQ(c.alpha, v[c.index].colour >> 24);
        EXPECT_EQ(0xFFFFFFu, v[c.index].colour & 0xFFFFFF);
    }
    // A fan of 24 triangles from the centre to ring 0 comes first, closing with 0, 24, 1. The
    // quads between rings start at index 72.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), std::vector<uint16_t>(i.begin(), i.begin() + 3));
    EXPECT_EQ((std::vector<uint16_t>{0, 24, 1}), std::vector<uint16_t>(i.begin() + 69, i.begin() + 72));
    EXPECT_EQ((std::vector<uint16_t>{1, 26, 2, 1, 25, 26}), std::vector<uint16_t>(i.begin() + 72, i.begin() + 78));
}

// g is the eye's distance from the layer / 500, capped at 1, and alpha is g² x opacity x weight x
// 255, truncated. For example, 250 above at half opacity gives 0.25 x 0.5 x 255 = 31.9, which
// becomes 31.
TEST(EnvCloudAlpha, FadesNearTheLayer) {
    static const struct { float eyeZ, altitude, opacity, weight; uint8_t alpha; } kCases[] = {
        {-2000, 2000, 1, 1, 0},      // in the layer
        {-1000, 2000, 1, 1, 255},    // 1000 below: full
        {-1750, 2000, 1, 1, 63},     // 250 off: g = 0.5, 0.25 x 255
        {-2250, 2000, 0.5f, 1, 31},  // above it likewise, at half opacity
        {0, 2000, 0.8f, 0.5f, 102},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.eyeZ);
        const float eye[3] = {0, 0, c.eyeZ};
        EXPECT_EQ(c.alpha, EnvCloudAlpha(eye, c.altitude, c.opacity, c.weight));
    }
}

// Layers sit at z = -1000 and -3000 with weights 0.6 and 0.4.
TEST_F(EnvSkyTest, CameraInTheCloudLayerSeesNoCloudAtAll) {
    Create();
    const int32_t low = AddRegion(L"sky\\a.tga", 1000), high = AddRegion(L"sky\\b.tga", 3000);
    context->cloudWeights.Clear();
    context->cloudWeights.Add({low, 0.6f});
    context->cloudWeights.Add({high, 0.4f});
    const float wind[3] = {1, 0, 0};
    EnvCloudUpdate(context->clouds, 0.1f, wind);
    ASSERT_TRUE(context->clouds->models[0]);
    ASSERT_TRUE(context->clouds->models[1]);
    Array<HGrModel> list(4);
    const float below[3] = {100, 100, -500};
    EnvCloudRender(context->clouds, below, kRect, &list);
    EXPECT_EQ(2u, list.Count());
    list.Clear();
    const float inside[3] = {100, 100, -1000};  // at the stronger layer's altitude
    // Inside the stronger layer, the weaker layer 2000 units away is dropped too.
    EnvCloudRender(context->clouds, inside, kRect, &list);
    EXPECT_TRUE(list.Empty());
}

// Seven regions at 1000, 1100 ... 1500 and 1000 again make six distinct altitudes. Only the five
// lowest get a texture, in rising order, and one log line reports the limit.
TEST_F(EnvSkyTest, AtMostFiveCloudAlphaTextures) {
    Create();
    for (int k = 0; k < 7; ++k)
        AddRegion(L"sky\\a.tga", 1000.0f + 100 * (k % 6));  // six distinct altitudes, one twice
    for (EnvRegion* region : context->regions)
        region->record.cloud.band = 0.25f;
    TrnTerrain* terrain = TrnCreateDefault(kRect, 0);
    ASSERT_TRUE(terrain);
    LogWatch log;
    EnvCloudBuildAlphaTextures(context->clouds, terrain);
    EXPECT_EQ(1, log.Count(L"Maps can have a maximum of 5 cloud alpha textures."));
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(context->clouds->alpha[k].texture);
        EXPECT_EQ(1000.0f + 100 * k, context->clouds->alpha[k].altitude);
    }
    // Building the textures leaves the cloud key at -2.
    EXPECT_EQ(-2, context->cloudKey);
    TrnDestroy(terrain);
}

// Each case builds and tears down its own context, region and terrain.
TEST_F(EnvSkyTest, CloudAlphaTextureOverFlatGround) {
    // The default ground lies 100 up (height -100). Below the band the
    // clouds stay (255); a band that reaches the ground fades them to
    // 1 - (100 - lower) / (2 A k): with A = 1000 and k = 0.75, lower = -500
    // and 1 - 600 / 1500 = 0.6.
    static const struct { float band; uint32_t alpha; } kCases[] = {{0.25f, 255}, {0.75f, 153}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.band);
        Create();
        AddRegion(L"sky\\a.tga", 1000);
        context->regions[0]->record.cloud.band = c.band;
        TrnTerrain* terrain = TrnCreateDefault(kRect, 0);
        ASSERT_TRUE(terrain);
        EnvCloudBuildAlphaTextures(context->clouds, terrain);
        HHandle texture = context->clouds->alpha[0].texture;
        ASSERT_TRUE(texture);
        uint32_t levels = 0, flags = 0, format = 0, bits = 0;
        ImgSize size = {};
        DdiTextureGetInfo(GrTextureGetDataId(texture), &size, &levels, &flags);
        DdiTextureGetFormat(GrTextureGetDataId(texture), 0, &format, &bits);
        EXPECT_EQ(uint32_t(IMG_FORMAT_DXT5), format);
        uint32_t samples[2] = {};
        TrnGetSize(terrain, samples);
        uint32_t side = 1;
        // side is the smallest power of two above the terrain's sample count, and the texture is
        // half that wide.
        while (side < samples[0] + 1)
            side <<= 1;
        EXPECT_EQ(side / 2, size.width);
        std::vector<uint8_t> texels(size.width * size.height * 4);
        DdiTextureBlt(GrTextureGetDataId(texture), texels.data(), IMG_FORMAT_ARGB_8888, size.width * 4, 0);
        // Read back as ARGB, each texel's bytes are blue, green, red, alpha. Byte 3 is therefore
        // the first texel's alpha, and byte 0 is its blue, which stays white.
        EXPECT_EQ(c.alpha, texels[3]);
        EXPECT_EQ(c.alpha, texels[texels.size() - 1]);
        EXPECT_EQ(255, texels[0]);
        TrnDestroy(terrain);
        for (EnvRegion* region : context->regions) {
            EnvRecordReleaseNames(&region->record);
            delete region;
        }
        context->regions.Clear();
        EnvDestroy(context);
        context = nullptr;
    }
}

// One whole frame update followed by EnvRender has to list the dome among its models.
TEST_F(EnvSkyTest, FrameRendersCloudsSkyAndWater) {
    Create();
    const float target[3] = {1000, 1000, 0}, direction[3] = {0.6f, 0, 0.8f};
    EnvUpdateFrame(context, nullptr, 0.1f, target, direction);
    Array<HGrModel> list(8);
    const float eye[3] = {1000, 1000, -800};
    EnvRender(context, eye, &list);
    ASSERT_FALSE(list.Empty());
    bool dome = false;
    for (HGrModel model : list)
        dome = dome || model == context->sky->dome;
    EXPECT_TRUE(dome);
}

// Zone 1 is the light's zone0, zone 2 is its zone1 and zone 0 is the global default. Any other
// zone ends the process with output naming EnvLight.cpp.
TEST_F(EnvSkyTest, LightZones) {
    Create();
    EnvLight* light = context->light;
    EXPECT_EQ(light->zone0, EnvLightGet(light, 1));
    EXPECT_EQ(light->zone1, EnvLightGet(light, 2));
    EXPECT_EQ(GrLightZoneGetDefault(), EnvLightGet(light, 0));
    EXPECT_EXIT(EnvLightGet(light, 3), testing::ExitedWithCode(1), "EnvLight.cpp");
}

// With programs off the sky has no shaders, and a texture it preloads comes back as RGB 565 with a
// full mip chain: 8, 4, 2, 1, which is 4 levels.
TEST_F(EnvSkyTest, PreloadWithoutShadersReadsA565Chain) {
    Caps(0x80000);  // no vertex or pixel programs
    Create();
    SkyWeights({{-1, 1}});
    EnvSkyUpdate(context->sky, 0.1f, context, &context->current);
    ASSERT_EQ(0u, context->sky->shaders);
    // An 8 x 8 picture file in the test's own folder.
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {8, 8}, 1, nullptr);
    // Red ramps by 4 per texel, over fixed green 0x80 and blue 0x40.
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t texel = 0xFF000000u | (i * 4) << 16 | 0x8040;
        memcpy(image[0] + 4 * i, &texel, 4);
    }
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"\\EnvSkyPreload.tga";
    Array<uint8_t> bytes(4096);
    ASSERT_EQ(1, GrImageWriteMemory(&bytes, path.c_str(), image, nullptr, IMG_FORMAT_ARGB_8888, {8, 8}, 1));
    GrImageFree(image);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.Data(), bytes.Count(), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(bytes.Count(), written);

    const uint32_t before = context->sky->textures.Count();
    EnvSkyPreloadTexture(context->sky, path.c_str());
    // A name already held adds nothing, and null adds nothing either. A name that cannot be read
    // still gets an entry, holding the sky's default texture, so the count rises by 2.
    EnvSkyPreloadTexture(context->sky, path.c_str());  // held already: nothing more
    EnvSkyPreloadTexture(context->sky, nullptr);
    EnvSkyPreloadTexture(context->sky, L"sky\\missing.tga");
    DeleteFileW(path.c_str());
    ASSERT_EQ(before + 2, context->sky->textures.Count());
    const EnvSkyTexture& read = context->sky->textures[before];
    const EnvSkyTexture& missing = context->sky->textures[before + 1];
    EXPECT_EQ(0, wcscmp(path.c_str(), read.name));
    uint32_t format = 0, bits = 0, levels = 0, flags = 0;
    ImgSize size = {};
    DdiTextureGetFormat(GrTextureGetDataId(read.texture), 0, &format, &bits);
    DdiTextureGetInfo(GrTextureGetDataId(read.texture), &size, &levels, &flags);
    EXPECT_EQ(uint32_t(IMG_FORMAT_RGB_565), format);
    EXPECT_EQ(8u, size.width);
    EXPECT_EQ(4u, levels);
    EXPECT_EQ(context->sky->defaultTexture, missing.texture);
}

// The sun shines its own colour along its vector and carries the
// environment's ambient as the term the device adds to every face; the fill
// light shines white. Colours are each byte / 255 x the intensity.
TEST_F(EnvSkyTest, SunShinesItsColourAndCarriesTheAmbient) {
    // Checks a light's first or second colour against each byte / 255 x intensity.
    auto expect = [](HGrLight handle, const uint8_t bytes[3], float intensity, bool second) {
        const CIGrLight* light = GrLightFromHandle(handle);
        const Vec3& c = second ? light->color2 : light->color;
        EXPECT_NEAR(bytes[0] / 255.0f * intensity, c.x, 1e-5f);
        EXPECT_NEAR(bytes[1] / 255.0f * intensity, c.y, 1e-5f);
        EXPECT_NEAR(bytes[2] / 255.0f * intensity, c.z, 1e-5f);
    };
    static const uint8_t kWhite[3] = {255, 255, 255};
    // The fields are ambient, ambient intensity, sun, sun intensity and sun angle.
    EnvLightRecord record = {{20, 40, 60}, 0.5f, {250, 200, 100}, 1.5f, 0.7f};
    EnvLight* light = EnvLightCreate(&record, kRect);
    for (HGrLight sun : {light->sun, light->zone1Sun}) {
        expect(sun, record.sun, 1.5f, false);
        expect(sun, record.ambient, 0.5f, true);
    }
    // The fill light is white at 0.35 of the sun's intensity: 1.5 x 0.35 = 0.525.
    expect(light->fill, kWhite, 1.5f * 0.35f, false);
    // A new sun and a new ambient reach the same terms.
    EnvLightRecord later = {{90, 80, 70}, 0.25f, {10, 30, 200}, 2.0f, 0.7f};
    const float direction[3] = {1, 0, 0};
    EnvLightUpdate(light, direction, &later);
    for (HGrLight sun : {light->sun, light->zone1Sun}) {
        expect(sun, later.sun, 2.0f, false);
        expect(sun, later.ambient, 0.25f, true);
    }
    expect(light->fill, kWhite, 2.0f * 0.35f, false);
    EnvLightDestroy(light);
}

// For d = (0.6, 0, 0.8), -d = (-0.6, 0, -0.8) and the axis is (0, -1, 0). Then -d cos 60 + (axis x
// -d) sin 60 = (-0.3, 0, -0.4) + (0.8, 0, -0.6) x 0.866 = (0.3928, 0, -0.9196).
TEST(EnvLightFill, FromBehindTurnedUp) {
    // -d turned by 60 degrees about normalise(d.y, -d.x, 0): worked by hand
    // with cos 0.5 and sin 0.8660254.
    static const struct { float d[3], out[3]; } kCases[] = {
        {{1, 0, 0}, {-0.5f, 0, -0.8660254f}},
        {{0, 1, 0}, {0, -0.5f, -0.8660254f}},
        {{0.6f, 0, 0.8f}, {0.3928203f, 0, -0.9196152f}},
        {{0, 0, 1}, {0, 0, -1}},  // straight down: no axis, -d as it is
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.d[0] << " " << c.d[1] << " " << c.d[2]);
        float out[3];
        EnvLightFillDirection(c.d, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.out[k], out[k], 1e-4f) << k;
    }
}

namespace {

// The transform number and the 0x800 flag of every stage of a material's
// first pass, as "t:f" (f 1 with the flag), space separated.
std::string StageTransforms(HGrMaterial material) {
    // Up to 8 stage records of pass 0 are read, and counts[0] comes back as the number filled.
    GrMatStageRecord records[8];
    uint32_t counts[1] = {8}, flags = 0, last = 0;
    EXPECT_EQ(1u, DdiShaderGetPass(GrMaterialGetShaderId(material), 0, counts, records, &flags, &last));
    std::string out;
    // The loop stops one short, so the pass's closing record is not printed.
    for (uint32_t i = 0; i + 1 < counts[0]; ++i)  // the last record ends the pass
        out += (i ? " " : "") + std::to_string(records[i].transform) + ":" +
               std::to_string((records[i].flags & 0x800) ? 1 : 0);
    return out;
}

}  // namespace

// Without program materials the dome's second layers read texture
// transform 0 (the scroll the programs add to them), the haze's layers too,
// and the first layers none; the cloud's one stage reads transform 0, the
// wind scroll. A stage uses its number only with flag 0x800.
TEST_F(EnvSkyTest, FixedFunctionStagesReadTheirScrolls) {
    // dome and haze are the expected StageTransforms strings for each cap setting, with one or two
    // sky sources.
    static const struct {
        uint32_t caps;
        bool twoSources;
        const char* dome;
        const char* haze;  // empty: no haze model
    } kCases[] = {
        {0x80000, false, "-1:0 0:1", ""},
        {0x80000, true, "-1:0 -1:0 0:1 0:1", ""},
        {kAllCaps & ~0x200u, false, "-1:0 0:1", "0:1"},
        {kAllCaps & ~0x200u, true, "-1:0 -1:0 0:1 0:1", "0:1 0:1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << (c.twoSources ? " two sources" : " one source"));
        Caps(c.caps);
        Create();
        // Regions whose skies have all three layers.
        int32_t regions[2];
        // Each region gets all three sky layers, so both the dome and the haze have second layers
        // whose stages can be checked.
        for (int32_t& index : regions) {
            auto* r = new EnvRegion();
            r->record = context->defaultRegion.record;
            r->record.presence = kEnvHasSky | kEnvHasCloud;
            r->record.sky.textures[0] = L"sky\\low.tga";
            r->record.sky.textures[1] = L"sky\\high.tga";
            r->record.sky.textures[2] = L"sky\\haze.tga";
            r->record.cloud.altitude = 2000;
            r->record.cloud.texture = L"clouds\\grey.tga";
            r->record.cloud.opacity = 1;
            EnvRecordAddRefs(&r->record);
            index = r->index = int32_t(context->regions.Count());
            context->regions.Add(r);
        }
        const int32_t region = regions[0];
        if (c.twoSources)
            SkyWeights({{regions[1], 0.3f}, {region, 0.7f}});
        else
            SkyWeights({{region, 1.0f}});
        EnvSkyUpdate(context->sky, 0.1f, context, &context->current);
        ASSERT_TRUE(context->sky->domeMaterial);
        EXPECT_EQ(c.dome, StageTransforms(context->sky->domeMaterial));
        // An empty haze string means the case expects no haze model at all.
        if (*c.haze) {
            ASSERT_TRUE(context->sky->hazeMaterial);
            EXPECT_EQ(c.haze, StageTransforms(context->sky->hazeMaterial));
        } else {
            EXPECT_FALSE(context->sky->haze);
        }
        // One cloud source is enough for the cloud model's single stage.
        context->cloudWeights.Clear();
        context->cloudWeights.Add({region, 1.0f});
        const float wind[3] = {1, 0, 0};
        EnvCloudUpdate(context->clouds, 0.1f, wind);
        ASSERT_TRUE(context->clouds->models[0]);
        EXPECT_EQ("0:1", StageTransforms(GrModelFromHandle(context->clouds->models[0])->parts[0].material));
        // The regions are freed per case, as TearDown does, before the context is destroyed and
        // nulled.
        for (EnvRegion* r : context->regions) {
            EnvRecordReleaseNames(&r->record);
            delete r;
        }
        context->regions.Clear();
        EnvDestroy(context);
        context = nullptr;
    }
}
