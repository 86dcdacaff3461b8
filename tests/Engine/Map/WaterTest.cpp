/*
 * Tests the map water against a recording null back end: which technique the device capabilities
 * and the surface parameters select, the resources and shader stages each technique uses, the
 * reflection target's size, the reflects result, the water level, the generated textures and disc
 * model, and the import of a water chunk. The fixture creates a device, installs a back-end answer
 * that can refuse shader preloads, and applies its own capability, screen and memory settings. A
 * test then creates a water, calls Update, which runs MapWaterUpdate with a fixed sun and specular
 * colour, and inspects the water's fields or the device. TearDown destroys any water still held by
 * the fixture before it closes the device.
 */
#include "GrBackEndDouble.h"
#include "GrDdi.h"
#include "GrDevice.h"
#include "GrGeoset.h"
#include "GrModel.h"
#include "GrImage.h"
#include "GrMatConst.h"
#include "GrMatShader.h"
#include "GrMaterial.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "WaterLocal.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The water on the null back end: the technique that capabilities and
// parameters give, the reflection target's size, the reflects flag, the
// level and the chunk import. The device's settings are the test's.

#include "WaterTexCases.inc"

namespace {

// The capability bits the fixture starts from; cases clear single bits from this set to steer the
// technique choice.
constexpr uint32_t kAllCaps = 0x200 | 0x8000 | 0x80000 | 0x800000;

// Baseline parameters: pattern and absorption colours with alphas 100 and 128, unit scales and
// wind along x. Fresnel, bump scale and specular scale stay zero until a case raises them.
EnvWaterParams Params() {
    EnvWaterParams p = {};
    p.altitude = 100;
    p.radius = 33941.0f;
    p.detailScale = 1;
    p.patternScale = 1;
    p.reflectionScale = 1;
    p.windX = 1;
    const uint8_t absorption[4] = {40, 60, 80, 128}, pattern[4] = {200, 180, 160, 100};
    memcpy(p.absorption, absorption, 4);
    memcpy(p.pattern, pattern, 4);
    return p;
}

// Texel (0, 0) of level 0 as blue, green, red, alpha.
std::vector<int> FirstTexel(HHandle texture) {
    // A 4 x 4 buffer at four bytes per texel. The blit writes rows 16 bytes apart, and only the
    // first texel's four bytes are returned.
    uint8_t bits[4 * 4 * 4] = {};
    DdiTextureBlt(GrTextureGetDataId(texture), bits, IMG_FORMAT_ARGB_8888, 16, 0);
    return {bits[0], bits[1], bits[2], bits[3]};
}

class WaterTest : public LiveCheckedTest {
protected:
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    MapWater* water = nullptr;
    bool refusePreload = false;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        WaterResetClocks();
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, 1);
        // The hook answers a batch itself only when it holds a shader preload while refusePreload
        // is set, and reports that batch as unsupported; for any other batch it returns false.
        backEnd.answer = [this](uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t* result) {
            for (const auto& p : packets)
                if (p.Type() == kGrPacketPreloadShader && refusePreload) {
                    *result = kGrResultUnsupported;
                    return true;
                }
            return false;
        };
        Settings(kAllCaps, 1024, 768, 0x8000000);
    }
    void TearDown() override {
        if (water)
            MapWaterDestroy(water);
        if (device)
            HandleClose(device);
        LiveCheckedTest::TearDown();
    }
    // Applies capabilities, screen size and video memory as device settings and asserts that they
    // took effect, since the tests' expectations depend on them.
    void Settings(uint32_t caps, uint32_t width, uint32_t height, uint32_t memory) {
        GrDeviceSetSetting(device, 1, 19, caps);
        GrDeviceSetSetting(device, 1, 10, width);
        GrDeviceSetSetting(device, 1, 11, height);
        GrDeviceSetSetting(device, 1, 25, memory);
        GrDeviceApplySettings(device);
        ASSERT_EQ(caps, GrDeviceGetCurrentSetting(device, 19));
        ASSERT_EQ(width, GrDeviceGetCurrentSetting(device, 10));
        ASSERT_EQ(memory, GrDeviceGetCurrentSetting(device, 25));
    }
    uint32_t Update(const EnvWaterParams& p, float timeStep = 0.1f) {
        const float target[3] = {0, 0, 0}, sun[3] = {0.6f, 0, 0.8f};
        const uint8_t specular[3] = {255, 255, 255};
        // Seeded with 7, a value no case expects, so the equality check below catches an out-value
        // that was left unwritten.
        uint32_t reflects = 7;
        const uint32_t result = MapWaterUpdate(water, target, timeStep, sun, specular, &p, &reflects);
        EXPECT_EQ(result, reflects);
        return result;
    }
    // The value the device holds for a named constant.
    std::vector<float> Constant(const char* name) {
        uint32_t count = 0;
        const GrDeviceConstant* constants = GrDdiGetConstants(GrDeviceGetId(device), &count);
        const uint32_t id = GrMatConstFind(name);
        if (!constants || id >= count)
            return {};
        return std::vector<float>(constants[id].v, constants[id].v + 4);
    }
};

}  // namespace

// With all capabilities, no extra parameters give technique 1, bump scale gives 2, fresnel gives
// 3, and fresnel with specular gives 4. Each case creates a fresh water, so the choice is made
// again under that case's capabilities and refusal setting.
TEST_F(WaterTest, TechniqueFromCapabilitiesAndParameters) {
    static const struct {
        uint32_t caps;
        float fresnel, bumpScale, specularScale;
        bool refuse;
        uint32_t technique;
    } kCases[] = {
        {kAllCaps, 0, 0, 0, false, 1},
        {kAllCaps, 0, 0.5f, 0, false, 2},
        {kAllCaps, 0.5f, 0, 0, false, 3},
        {kAllCaps, 0.5f, 0, 2, false, 4},
        {kAllCaps & ~0x200u, 0.5f, 0, 2, false, 4},            // the fixed-function form of 4
        {kAllCaps & ~0x80000u, 0.5f, 0.5f, 2, false, 0},       // no bump mapping: only the plain texture
        {kAllCaps & ~0x80000u, 0, 0, 0, false, 0},
        {0x80000, 0.5f, 0, 2, false, 2},                        // no programs: the best of the rest
        {kAllCaps & ~0x800000u, 0.5f, 0, 0, false, 2},
        {kAllCaps, 0.5f, 0, 2, true, 0},                        // every material refused
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << std::dec << " fresnel " << c.fresnel << " bump "
                                        << c.bumpScale << " specular " << c.specularScale);
        Settings(c.caps, 1024, 768, 0x8000000);
        refusePreload = c.refuse;
        water = MapWaterCreate();
        EnvWaterParams p = Params();
        p.fresnel = c.fresnel;
        p.bumpScale = c.bumpScale;
        p.specularScale = c.specularScale;
        Update(p);
        EXPECT_EQ(c.technique, water->technique);
        ASSERT_TRUE(water->model);
        EXPECT_TRUE(water->materials[0]);
        // The textures a technique holds must match its uses bits exactly, present when a bit is
        // set and absent otherwise; frameTextures[31] stands in for the whole frame set.
        const uint32_t uses = WaterTechniqueUses(water->technique);
        EXPECT_EQ(bool(uses & kWaterUsesFresnel), water->fresnelTexture != nullptr);
        EXPECT_EQ(bool(uses & kWaterUsesHighlight), water->highlightTexture != nullptr);
        EXPECT_EQ(bool(uses & kWaterUsesFrames), water->frameTextures[31] != nullptr);
        EXPECT_EQ(bool(uses & kWaterUsesBump), water->bumpMap != nullptr);
        MapWaterDestroy(water);
        water = nullptr;
    }
}

// Each texture stage of the first pass reads the transform the surface
// update fills for it: 0 the pattern scroll, 1 the screen projection of the
// reflection target, 2 the bump and frame scroll, none for the absorption.
// A stage that drops its number samples the target at the raw view-space
// position, which shows as a fine pattern instead of the reflection.
TEST_F(WaterTest, EveryStageReadsItsSurfaceTransform) {
    static const struct {
        uint32_t caps;
        float fresnel, bumpScale;
        uint32_t technique;
        std::vector<int32_t> transforms;
    } kCases[] = {
        {kAllCaps & ~0x80000u, 0, 0, 0, {0}},
        {kAllCaps, 0, 0, 1, {1, 2, -1}},
        {kAllCaps, 0, 0.5f, 2, {1, -1}},
        {kAllCaps & ~0x200u, 0.5f, 0.5f, 3, {1}},
        {kAllCaps, 0.5f, 0.5f, 3, {2, 1, -1, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "technique " << c.technique << " caps " << std::hex << c.caps);
        Settings(c.caps, 1024, 768, 0x8000000);
        water = MapWaterCreate();
        EnvWaterParams p = Params();
        p.fresnel = c.fresnel;
        p.bumpScale = c.bumpScale;
        Update(p);
        ASSERT_EQ(c.technique, water->technique);
        // Room for 8 stage records. The single pass must report its stages plus one closing
        // record, and a transform of -1 means the stage reads none.
        GrMatStageRecord records[8];
        uint32_t counts[1] = {8}, flags = 0, last = 0;
        ASSERT_EQ(1u, DdiShaderGetPass(GrMaterialGetShaderId(water->materials[0]), 0, counts, records, &flags, &last));
        ASSERT_EQ(c.transforms.size() + 1, counts[0]);  // the stages and the pass end
        for (uint32_t i = 0; i < c.transforms.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "stage " << i);
            EXPECT_EQ(c.transforms[i], records[i].transform);
        }
        MapWaterDestroy(water);
        water = nullptr;
    }
}

TEST_F(WaterTest, RefusedTechniqueStaysOffAndTheNextLowerIsTried) {
    water = MapWaterCreate();
    EnvWaterParams p = Params();
    p.fresnel = 0.5f;
    p.specularScale = 2;
    refusePreload = true;
    Update(p);
    EXPECT_EQ(0u, water->technique);
    // Every shader technique was tried and refused, so each stays disabled and the plain technique
    // 0 is used.
    for (uint32_t t = 1; t <= 4; ++t)
        EXPECT_EQ(0u, water->enabled[t]) << t;
    // The device would take them now, but a refused technique is not tried again.
    refusePreload = false;
    // Resetting the texture and updating again, now with preloads accepted, still leaves technique
    // 0.
    MapWaterSetTexture(water, nullptr);
    Update(p);
    EXPECT_EQ(0u, water->technique);
}

TEST_F(WaterTest, TechniqueTableOfResources) {
    static const uint32_t kExpected[5] = {
        0,
        kWaterUsesTarget | kWaterUsesAbsorption | kWaterUsesFrames,
        kWaterUsesTarget | kWaterUsesAbsorption | kWaterUsesBump,
        kWaterUsesTarget | kWaterUsesBump | kWaterUsesFresnel | kWaterUsesConstants,
        kWaterUsesTarget | kWaterUsesBump | kWaterUsesFresnel | kWaterUsesHighlight | kWaterUsesConstants,
    };
    for (uint32_t t = 0; t < 5; ++t)
        EXPECT_EQ(kExpected[t], WaterTechniqueUses(t)) << t;
}

// Width and height start at 9, so an output the call leaves untouched would show. A screen one
// texel wide or tall gives 0 x 0.
TEST(WaterTargetSize, FromScreenAndDetail) {
    static const struct { uint32_t w, h, high, width, height; } kCases[] = {
        {1024, 768, 0, 512, 256}, {1024, 768, 1, 1024, 512}, {800, 600, 0, 256, 256}, {800, 600, 1, 512, 512},
        {1920, 1080, 1, 1024, 512}, {1920, 1080, 0, 512, 256}, {4096, 64, 1, 512, 64},  // at most 8 to 1
        {64, 4096, 1, 64, 64},  // never taller than wide
        {1, 768, 1, 0, 0}, {1024, 1, 0, 0, 0}, {2, 2, 1, 2, 2}, {2, 2, 0, 1, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " high " << c.high);
        uint32_t width = 9, height = 9;
        WaterTargetSize(c.w, c.h, c.high, &width, &height);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
    }
}

TEST_F(WaterTest, ReflectionTargetFollowsScreenAndVideoMemory) {
    water = MapWaterCreate();
    water->highDetail = 0;
    // Returns 1 when it made a new target and 0 when the current size already matches, as the
    // repeated call shows.
    EXPECT_EQ(1u, MapWaterSetReflectionTexture(water));
    EXPECT_EQ(512u, water->targetWidth);
    EXPECT_EQ(256u, water->targetHeight);
    ASSERT_TRUE(water->target);
    uint32_t levels = 0, flags = 0;
    ImgSize size = {};
    DdiTextureGetInfo(GrTextureGetDataId(water->target), &size, &levels, &flags);
    EXPECT_EQ(512u, size.width);
    EXPECT_EQ(256u, size.height);
    EXPECT_EQ(0u, MapWaterSetReflectionTexture(water));  // same size: kept

    water->highDetail = 1;
    EXPECT_EQ(1u, MapWaterSetReflectionTexture(water));
    EXPECT_EQ(1024u, water->targetWidth);
    EXPECT_EQ(512u, water->targetHeight);

    // Just below 64 MiB the high detail goes for good.
    Settings(kAllCaps, 1024, 768, 0x4000000 - 1);
    EXPECT_EQ(1u, MapWaterSetReflectionTexture(water));
    EXPECT_EQ(512u, water->targetWidth);
    EXPECT_EQ(256u, water->targetHeight);
    // Restoring 128 MiB keeps the low-detail target: highDetail stays 0 and nothing is rebuilt.
    Settings(kAllCaps, 1024, 768, 0x8000000);
    EXPECT_EQ(0u, MapWaterSetReflectionTexture(water));
    EXPECT_EQ(512u, water->targetWidth);
    EXPECT_EQ(0u, water->highDetail);
}

TEST_F(WaterTest, ReflectsFlag) {
    static const struct {
        uint8_t absorptionAlpha, patternAlpha;
        float fresnel;
        uint32_t caps, reflects;
    } kCases[] = {
        {128, 100, 0, kAllCaps, 1},
        {0, 100, 0, kAllCaps, 0},     // no absorption: nothing to reflect into
        {128, 255, 0, kAllCaps, 0},   // an opaque pattern hides the reflection
        {128, 254, 0.5f, kAllCaps, 1},
        {0, 100, 0.5f, kAllCaps, 0},
        {128, 100, 0, 0x8000, 0},     // technique 0 has no reflection
    };
    // Each case recreates the water so that the technique follows that case's capabilities; only
    // the two alphas and fresnel change from the baseline.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.absorptionAlpha) << " " << int(c.patternAlpha) << " " << c.fresnel);
        Settings(c.caps, 1024, 768, 0x8000000);
        water = MapWaterCreate();
        EnvWaterParams p = Params();
        p.absorption[3] = c.absorptionAlpha;
        p.pattern[3] = c.patternAlpha;
        p.fresnel = c.fresnel;
        EXPECT_EQ(c.reflects, Update(p));
        MapWaterDestroy(water);
        water = nullptr;
    }
}

TEST_F(WaterTest, AbsorptionAlphaZeroBecomesOne) {
    water = MapWaterCreate();
    EnvWaterParams p = Params();
    p.absorption[3] = 0;
    // Absorption alpha 0 still selects technique 1 but returns reflects 0, and the stored texel
    // carries alpha 1 instead of 0.
    EXPECT_EQ(0u, Update(p));
    ASSERT_EQ(1u, water->technique);
    ASSERT_TRUE(water->absorptionTexture);
    EXPECT_EQ((std::vector<int>{40, 60, 80, 1}), FirstTexel(water->absorptionTexture));
    // A new colour is written into the same texture.
    const HHandle texture = water->absorptionTexture;
    p.absorption[0] = 90;
    p.absorption[3] = 255;
    Update(p);
    EXPECT_EQ(texture, water->absorptionTexture);
    // The rewritten texel is read back only after GrTexFrameWork, and alpha 255 reads back as 254.
    GrTexFrameWork();
    EXPECT_EQ((std::vector<int>{90, 60, 80, 254}), FirstTexel(water->absorptionTexture));
    MapWaterDestroy(water);

    // The shader techniques take it into their constant too.
    water = MapWaterCreate();
    p = Params();
    p.fresnel = 0.25f;
    p.absorption[3] = 0;
    EXPECT_EQ(0u, Update(p));
    ASSERT_EQ(3u, water->technique);
    // The constant holds red, green, blue and alpha as fractions of 255, the reverse of the
    // parameter's byte order: bytes 40, 60, 80 give 80/255, 60/255, 40/255, and the zero alpha is
    // raised to 1/255.
    const std::vector<float> absorption = Constant("waterAbsorption");
    ASSERT_EQ(4u, absorption.size());
    EXPECT_FLOAT_EQ(80 / 255.0f, absorption[0]);
    EXPECT_FLOAT_EQ(60 / 255.0f, absorption[1]);
    EXPECT_FLOAT_EQ(40 / 255.0f, absorption[2]);
    EXPECT_FLOAT_EQ(1 / 255.0f, absorption[3]);
    // Fresnel is spread across all four lanes, and the pattern constant is reordered the same way
    // as the absorption.
    EXPECT_EQ((std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}), Constant("waterFresnel"));
    EXPECT_EQ((std::vector<float>{160 / 255.0f, 180 / 255.0f, 200 / 255.0f, 100 / 255.0f}), Constant("waterPattern"));
}

TEST_F(WaterTest, SpecularConstantOfTechniqueFour) {
    water = MapWaterCreate();
    EnvWaterParams p = Params();
    p.fresnel = 0.25f;
    p.specularScale = 0.5f;
    const float target[3] = {0, 0, 0}, sun[3] = {0.6f, 0, 0.8f};
    const uint8_t specular[3] = {10, 20, 40};  // blue, green, red
    uint32_t reflects = 0;
    MapWaterUpdate(water, target, 0.1f, sun, specular, &p, &reflects);
    ASSERT_EQ(4u, water->technique);
    const std::vector<float> c = Constant("waterSpecularColor");
    ASSERT_EQ(4u, c.size());
    // Each channel is scaled by specularScale, so red is 40 x 0.5 / 255 and so on; w is fixed at
    // 1.
    EXPECT_FLOAT_EQ(40 * 0.5f / 255.0f, c[0]);
    EXPECT_FLOAT_EQ(20 * 0.5f / 255.0f, c[1]);
    EXPECT_FLOAT_EQ(10 * 0.5f / 255.0f, c[2]);
    EXPECT_FLOAT_EQ(1.0f, c[3]);
}

TEST_F(WaterTest, CalmWaterLevelIsMinusAltitude) {
    water = MapWaterCreate();
    EnvWaterParams p = Params();
    p.waveAmplitude = 0;
    // With no waves the level equals the negated altitude exactly on every frame, for whatever
    // time step.
    for (const float altitude : {100.0f, -37.25f, 0.0f, 1234.5f}) {
        p.altitude = altitude;
        for (int frame = 0; frame < 5; ++frame) {
            Update(p, 0.37f);
            EXPECT_EQ(-altitude, MapWaterGetLevel(water));
        }
    }
    // With waves the level moves about the calm plane, at most by the sum
    // of the weights, 1.5 x 2 x amplitude.
    p.altitude = 100;
    p.waveAmplitude = 10;
    bool moved = false;
    for (int frame = 0; frame < 20; ++frame) {
        Update(p, 0.5f);
        const float level = MapWaterGetLevel(water);
        // Amplitude 10 keeps the level within 30 of -100, and moved checks that the level leaves
        // the plane at least once in 20 frames.
        EXPECT_LE(std::abs(level + 100), 30.0f);
        moved = moved || level != -100.0f;
    }
    EXPECT_TRUE(moved);
}

TEST_F(WaterTest, InvisibleWhenBothAlphasAreZero) {
    water = MapWaterCreate();
    EnvWaterParams p = Params();
    p.absorption[3] = 0;
    p.pattern[3] = 0;
    // With both alphas 0 nothing is drawn. The list is reused without clearing, which works
    // because it is still empty.
    Update(p);
    Array<HGrModel> list(4);
    MapWaterRender(water, &list);
    EXPECT_TRUE(list.Empty());
    p.pattern[3] = 1;
    Update(p);
    MapWaterRender(water, &list);
    ASSERT_EQ(1u, list.Count());
    EXPECT_EQ(water->model, list[0]);
}

TEST_F(WaterTest, ChunkPayloadGivesReflectionDetail) {
    // The cases read byte 0 as a version that must be 1, and byte 4 as the detail flag, where any
    // nonzero value gives 1. An empty payload keeps the default of 1, while another version or a
    // 4-byte payload gives 0.
    static const struct { std::vector<uint8_t> payload; uint32_t high; } kCases[] = {
        {{}, 1},
        {{1, 0, 0, 0, 0}, 0},
        {{1, 0, 0, 0, 1}, 1},
        {{1, 0, 0, 0, 7, 9}, 1},
        {{2, 0, 0, 0, 1}, 0},  // another version
        {{1, 0, 0, 0}, 0},     // short
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.payload.size());
        MapWater* w = MapWaterImport(uint32_t(c.payload.size()), c.payload.data(), nullptr);
        ASSERT_TRUE(w);
        EXPECT_EQ(c.high, w->highDetail);
        MapWaterDestroy(w);
    }
}

namespace {

// Builds a wide list of count frame names, each ending in a null, with one more null closing the
// list. The entry at emptyAt has no name, which leaves an empty string in its place.
std::wstring FrameList(uint32_t count, int emptyAt = -1) {
    std::wstring list;
    for (uint32_t i = 0; i < count; ++i) {
        if (int(i) != emptyAt)
            list += L"water\\frame" + std::to_wstring(i) + L".tga";
        list += L'\0';
    }
    list += L'\0';
    return list;
}

}  // namespace

TEST_F(WaterTest, FrameListWithout32NamesFallsBackToGrey) {
    // Lists of 32 or 40 names with none empty are good. A short list, an empty entry or an empty
    // list logs once, and the frames fall back to grey.
    static const struct { uint32_t count; int emptyAt; bool good; } kCases[] = {
        {32, -1, true}, {40, -1, true}, {31, -1, false}, {32, 5, false}, {32, 0, false}, {0, -1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.count << " names, empty at " << c.emptyAt);
        LogWatch log;
        const std::wstring list = FrameList(c.count, c.emptyAt);
        const uint8_t payload[5] = {1, 0, 0, 0, 0};
        water = MapWaterImport(5, payload, list.c_str());
        ASSERT_TRUE(water);
        EXPECT_EQ(c.good ? 0 : 1, log.Count(L"MapWaterImport()"));
        if (c.good)
            EXPECT_EQ(0, wcscmp(L"water\\frame0.tga", water->dependencies));
        else
            EXPECT_EQ(0, water->dependencies[0]);
        Update(Params());
        ASSERT_EQ(1u, water->technique);
        // Even with a bad list every one of the kWaterFrames frame textures exists, so technique 1
        // still runs.
        for (uint32_t f = 0; f < kWaterFrames; ++f)
            ASSERT_TRUE(water->frameTextures[f]) << f;
        if (!c.good)
            EXPECT_EQ((std::vector<int>{128, 128, 128, 255}), FirstTexel(water->frameTextures[31]));
        MapWaterDestroy(water);
        water = nullptr;
    }
    // A chunk without a Dependencies chunk has no list at all.
    LogWatch log;
    // An import with neither payload nor list logs once. A water from MapWaterCreate adds no
    // message, so the same watcher still counts 1.
    water = MapWaterImport(0, nullptr, nullptr);
    EXPECT_EQ(1, log.Count(L"MapWaterImport()"));
    EXPECT_EQ(0, water->dependencies[0]);
    // A created water is quiet about its empty list.
    MapWaterDestroy(water);
    water = MapWaterCreate();
    EXPECT_EQ(1, log.Count(L"MapWaterImport()"));
    Update(Params());
    EXPECT_EQ((std::vector<int>{128, 128, 128, 255}), FirstTexel(water->frameTextures[0]));
}

// The suite's graphics objects are all gone when each test ends.
using WaterTextures = LiveCheckedTest;

TEST_F(WaterTextures, FresnelTexels) {
    uint32_t levels = 0;
    // Nine levels, from 256 texels wide down to 1.
    ImgBuffer image = WaterFresnelImage(&levels);
    EXPECT_EQ(9u, levels);
    for (const auto& c : kFresnelCases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.i);
        ASSERT_LT(c.level, levels);
        EXPECT_EQ(c.value, image[c.level][c.i]);
        // The level width halves from 256 but never falls below 1. The second-row check runs only
        // where 4 >> level exceeds 1, that is at levels 0 and 1.
        const uint32_t width = (256u >> c.level) ? 256u >> c.level : 1;
        if ((4u >> c.level) > 1)  // every row alike
            EXPECT_EQ(c.value, image[c.level][width + c.i]);
    }
    GrImageFree(image);
}

TEST_F(WaterTextures, HighlightTexels) {
    uint32_t levels = 0;
    ImgBuffer image = WaterHighlightImage(&levels);
    EXPECT_EQ(9u, levels);
    for (const auto& c : kHighlightCases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.i << " " << c.j);
        // Levels are square with n texels a side; checking (i, j) and (j, i) against the same
        // value confirms that the highlight is symmetric.
        const uint32_t n = 256 >> c.level;
        EXPECT_EQ(c.value, image[c.level][c.j * n + c.i]);
        EXPECT_EQ(c.value, image[c.level][c.i * n + c.j]);  // round
    }
    GrImageFree(image);
}

TEST_F(WaterTextures, BumpTexels) {
    uint32_t levels = 0;
    ImgBuffer image = WaterBumpImage(&levels);
    EXPECT_EQ(9u, levels);
    for (const auto& c : kBumpCases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.i << " " << c.j);
        const uint32_t n = 256 >> c.level;
        // Two bytes per texel, read as signed du and then dv.
        const uint8_t* texel = image[c.level] + 2 * (c.j * n + c.i);
        EXPECT_EQ(c.du, int8_t(texel[0]));
        EXPECT_EQ(c.dv, int8_t(texel[1]));
    }
    GrImageFree(image);
}

TEST_F(WaterTest, ModelIsTheRingedDisc) {
    water = MapWaterCreate();
    EnvWaterParams p = Params();
    p.radius = 1000;
    Update(p);
    ASSERT_TRUE(water->model);
    GrModel* model = GrModelFromHandle(water->model);
    auto* geoset = static_cast<const GrGeoset*>(GrModelGetPartGeometry(model, 0));
    ASSERT_TRUE(geoset);
    // 385 vertices are one centre vertex plus 16 rings of 24. Vertices are six floats apart, and
    // the check on index 5 reads the last normal component.
    EXPECT_EQ(385u, GrGeosetGetVertexCount(geoset));
    EXPECT_EQ(2142u, GrGeosetGetIndexCount(geoset));
    EXPECT_EQ(5u, GrGeosetGetFormat(geoset));
    const float* v = static_cast<const float*>(GrGeosetGetVertices(geoset));
    // The outermost ring at the plane radius, the normals up.
    const float* last = v + 6 * (1 + 15 * 24);
    EXPECT_NEAR(1000.0f, std::hypot(last[0], last[1]), 0.01f);
    EXPECT_EQ(-1.0f, last[5]);
    // Ring 1 at (1/15)^2 of it.
    const float* ring1 = v + 6 * (1 + 24 + 7);
    EXPECT_NEAR(1000.0f / 225.0f, std::hypot(ring1[0], ring1[1]), 0.001f);
    const uint16_t* i = GrGeosetGetIndices(geoset);
    // The first 72 indices form a fan of 24 triangles around the centre, whose last triangle
    // closes back to vertex 1 as 0, 1, 24. Index 72 starts the quads, the first joining vertices 1
    // and 2 to 25 and 26.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1}), std::vector<uint16_t>(i, i + 3));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 24}), std::vector<uint16_t>(i + 69, i + 72));
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 26, 1, 26, 25}), std::vector<uint16_t>(i + 72, i + 78));
    // A new radius rebuilds it.
    p.radius = 2000;
    // Updating with a new radius must rebuild the geometry, so vertex 361 now lies at 2000.
    Update(p);
    geoset = static_cast<const GrGeoset*>(GrModelGetPartGeometry(GrModelFromHandle(water->model), 0));
    v = static_cast<const float*>(GrGeosetGetVertices(geoset));
    EXPECT_NEAR(2000.0f, std::hypot(v[6 * 361], v[6 * 361 + 1]), 0.01f);
}

TEST_F(WaterTest, ReflectionPassDrawsIntoTheTargetClippedAtTheSurface) {
    water = MapWaterCreate();
    EnvWaterParams p = Params();
    p.altitude = 40;  // still water: level -40
    Update(p);
    ASSERT_TRUE(water->target);
    // Flushing first and then clearing the recorded packets leaves only those of the reflection
    // pass.
    GrDeviceFlush(device);
    backEnd.packets.clear();
    MapWaterRenderReflection(water, 0, nullptr);
    GrDeviceFlush(device);
    std::vector<GrBackEndDouble::Packet> seen;
    for (const auto& packet : backEnd.packets)
        if (packet.Type() == kGrPacketRenderTarget || packet.Type() == kGrPacketClipPlanes ||
            packet.Type() == kGrPacketClear)
            seen.push_back(packet);
    // Only render target, clip plane and clear packets are kept, in order: the target bound, one
    // clip plane, a depth clear, the target set back to the screen, and the clip planes turned
    // off.
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ(uint32_t(kGrPacketRenderTarget), seen[0].Type());
    EXPECT_EQ(GrTextureGetDataId(water->target), seen[0].Word(2));
    EXPECT_EQ(uint32_t(kGrPacketClipPlanes), seen[1].Type());
    EXPECT_EQ(1u, seen[1].Word(3));
    // The plane faces down and its last term is -39 for a level of -40.
    EXPECT_EQ((std::vector<float>{0, 0, -1, -39}),
              (std::vector<float>{seen[1].Float(4), seen[1].Float(5), seen[1].Float(6), seen[1].Float(7)}));
    EXPECT_EQ(uint32_t(kGrPacketClear), seen[2].Type());
    EXPECT_EQ(2u, seen[2].Word(2));  // depth only
    EXPECT_EQ(uint32_t(kGrPacketRenderTarget), seen[3].Type());
    EXPECT_EQ(0xFFFFFFFFu, seen[3].Word(2));  // back to the screen
    EXPECT_EQ(uint32_t(kGrPacketClipPlanes), seen[4].Type());
    EXPECT_EQ(0u, seen[4].Word(3));
}
