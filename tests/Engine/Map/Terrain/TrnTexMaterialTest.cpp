/*
 * Tests how the terrain turns a chunk's working images into textures and a material, over a device
 * whose back end is a GrBackEndDouble that records packets and whose replies the fixture can
 * script. Each test sets the device capability word with Caps, puts working images in place and
 * calls TrnFinishNear or TrnFinishFar with a cost budget. It then inspects the pending material
 * through its texture ids, its shader flags and its passes' stage records. Preload packets are
 * counted on the back end, and refusePreload makes the answer hook refuse them, so tests can see a
 * shader path being marked failed.
 */
#include "GrBackEndDouble.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrImage.h"
#include "GrMatShader.h"
#include "GrMaterial.h"
#include "GrPacket.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "LiveObjectCheck.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Size, mip level count and level-0 format of one device texture, as read back by InfoOfData.
struct TextureInfo {
    ImgSize size;
    uint32_t levels;
    uint32_t format;
};

// Reads through the driver interface by data id rather than by handle; the flags and bit-count
// outputs are discarded.
TextureInfo InfoOfData(uint32_t id) {
    TextureInfo t{};
    uint32_t flags = 0, bits = 0;
    DdiTextureGetInfo(id, &t.size, &t.levels, &flags);
    DdiTextureGetFormat(id, 0, &t.format, &bits);
    return t;
}

// Copies the driver's id list for the material's texture set, keeping slot order, e.g. colour then
// light map on a far chunk.
std::vector<uint32_t> TextureIds(HHandle material) {
    GrMaterialInfo info{};
    GrMaterialGetInfo(material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    return std::vector<uint32_t>(ids, ids + count);
}

uint32_t ShaderFlags(HHandle material) {
    GrMaterialInfo info{};
    GrMaterialGetInfo(material, &info);
    return info.shaderFlags;
}

// Tests mask shaderFlags with this bit: it is set on the program materials and clear on the staged
// and compiled ones.
constexpr uint32_t kPrograms = 0x10000000;

// The stage records of one pass of the material's shader.
std::vector<GrMatStageRecord> Pass(HHandle material, uint32_t pass) {
    // Each counts entry starts at 16 as the capacity of the records array, and counts[pass] is
    // read afterwards as the number of records returned.
    GrMatStageRecord records[16];
    uint32_t counts[4] = {16, 16, 16, 16}, flags = 0, last = 0;
    // Every pass up to the requested one is fetched in turn, each call expected to return 1;
    // records is refilled each time, so only the requested pass's records are returned.
    for (uint32_t p = 0; p <= pass; ++p)
        EXPECT_EQ(1u, DdiShaderGetPass(GrMaterialGetShaderId(material), p, counts, records, &flags, &last));
    return std::vector<GrMatStageRecord>(records, records + counts[pass]);
}

// Texel (0, 0) of a texture's level 0, as blue, green, red, alpha bytes.
std::vector<int> FirstTexel(HHandle texture) {
    // Room for one 4 x 4 block at 4 bytes a texel; the pitch of 16 bytes is one row of four
    // texels, so bits[0..3] is texel (0, 0).
    uint8_t bits[4 * 4 * 4] = {};
    DdiTextureBlt(GrTextureGetDataId(texture), bits, IMG_FORMAT_ARGB_8888, 16, 0);
    return {bits[0], bits[1], bits[2], bits[3]};
}

// Compares the four bytes one by one, within 4 of the expected value, and reports the channel
// index on failure.
void ExpectTexel(const std::vector<int>& expected, const std::vector<int>& got) {
    // The solid textures are block-compressed: 5 and 6 bits a channel.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(expected[k], got[k], 4) << k;
}

// Ignores its three arguments and builds a new solid grey cube texture on each call; SetUp
// installs it and TearDown removes it, so no later test keeps it.
HHandle SolidCube(float, float, float) { return GrBuildSolidCubeTexture(0xFF808080u, 0); }

// A flat terrain of 4 x 4 chunks over a null-back-end device whose
// capability word the test sets, with chunk (0, 0) near at ring 0 and
// chunk (1, 0) far; the working images are put in place by the test.
class TrnTexMaterialTest : public LiveCheckedTest {
protected:
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    TrnTerrain* terrain = nullptr;
    TrnChunk* near = nullptr;
    TrnChunk* far = nullptr;
    // Read by the answer hook at the time of each packet batch, so a test can switch refusal on
    // and off between finishes.
    bool refusePreload = false;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        TrnTexResetCapturedFlags();
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, 1);
        // Answers with kGrResultUnsupported only for a batch holding a preload-shader packet while
        // refusePreload is set; for any other batch it returns false and supplies no result.
        backEnd.answer = [this](uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t* result) {
            for (const auto& p : packets)
                if (p.Type() == kGrPacketPreloadShader && refusePreload) {
                    *result = kGrResultUnsupported;
                    return true;
                }
            return false;
        };
        // Four chunks of 3072 units each way, giving the 4 x 4 chunk grid.
        const float rect[4] = {0, 0, 4 * 3072, 4 * 3072};
        terrain = TrnCreateDefault(rect, 0);
        ASSERT_TRUE(terrain);
        near = TrnChunkGet(&terrain->chunks, 0, 0);
        near->state |= kTrnChunkNear;
        near->texturedRing = 0;
        // A maximum height of -100 is above the shiny height of 500 that ShinyMaterials sets, so
        // shiny materials apply; that test lowers it to -600 to fall below.
        near->heightMax = -100;
        far = TrnChunkGet(&terrain->chunks, 1, 0);
        far->heightMax = -100;
        TrnSetCubeMapSource(SolidCube);
    }
    // Undoes SetUp in reverse: the cube source is cleared first, the terrain is destroyed before
    // its device is closed, and the base check runs last, after everything has been released.
    void TearDown() override {
        TrnSetCubeMapSource(nullptr);
        if (terrain)
            TrnDestroy(terrain);
        if (device)
            HandleClose(device);
        TrnTexResetCapturedFlags();
        LiveCheckedTest::TearDown();
    }
    // Writes the word as device setting 19, applies it and asserts it reads back unchanged, so a
    // value the device would alter stops the test.
    void Caps(uint32_t caps) {
        GrDeviceSetSetting(device, 1, 19, caps);
        GrDeviceApplySettings(device);
        ASSERT_EQ(caps, GrDeviceGetCurrentSetting(device, 19));
    }
    // A near finish needs only a 256 x 256 DXT5 light image.
    void NearImages() { terrain->tex.work.lightImage = GrImageAlloc(IMG_FORMAT_DXT5, {256, 256}, 0, nullptr); }
    // The side halves with each ring: 1024 at ring 0, 256 at ring 2. The light image is a quarter
    // of that, 256 and 64.
    void FarImages(uint32_t ring) {
        const uint32_t side = 1024 >> ring;
        terrain->tex.work.colourImage = GrImageAlloc(IMG_FORMAT_DXT1, {side, side}, 0, nullptr);
        terrain->tex.work.lightImage = GrImageAlloc(IMG_FORMAT_DXT5, {side / 4, side / 4}, 0, nullptr);
    }
    // A budget of 1000 covers the near cost of 500.
    HHandle FinishNear() {
        NearImages();
        int32_t budget = 1000;
        EXPECT_EQ(1u, TrnFinishNear(terrain, near, &budget));
        return near->pendingMaterial;
    }
    // The budget of 1000 lets even ring 0 run, although ring 0 costs 1300.
    HHandle FinishFar(uint32_t ring = 0) {
        far->texturedRing = int32_t(ring);
        FarImages(ring);
        int32_t budget = 1000;
        EXPECT_EQ(1u, TrnFinishFar(terrain, far, &budget));
        return far->pendingMaterial;
    }
    // Counts preload packets over the whole test, not since the last finish.
    uint32_t Preloads() const { return backEnd.Count(kGrPacketPreloadShader); }
};

}  // namespace

// A budget of 499 is one short of the near cost of 500: nothing is charged or consumed and the
// working image stays. A budget of 1000 runs the finish and leaves 500.
TEST_F(TrnTexMaterialTest, NearFinishCostsAndLightTexture) {
    Caps(0);
    NearImages();
    int32_t budget = 499;
    EXPECT_EQ(0u, TrnFinishNear(terrain, near, &budget));
    EXPECT_EQ(499, budget);
    EXPECT_TRUE(terrain->tex.work.lightImage);
    EXPECT_FALSE(near->lightTexture);
    budget = 1000;
    EXPECT_EQ(1u, TrnFinishNear(terrain, near, &budget));
    EXPECT_EQ(500, budget);
    EXPECT_FALSE(terrain->tex.work.lightImage);
    ASSERT_TRUE(near->lightTexture);
    const TextureInfo light = InfoOfData(GrTextureGetDataId(near->lightTexture));
    EXPECT_EQ(256u, light.size.width);
    // 256 wide down to 1 is 9 levels: 256, 128, 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(9u, light.levels);
    EXPECT_EQ(uint32_t(IMG_FORMAT_DXT5), light.format);
    ASSERT_TRUE(near->pendingMaterial);
    EXPECT_TRUE(near->state & kTrnChunkNearMaterial);
}

// Ring 0 runs only from a budget of 1000 and charges 1300, leaving -300. Ring 1 charges 900. Rings
// 2 and 3 need exactly their costs of 90 and 50. A refused finish leaves both the budget and the
// images untouched.
TEST_F(TrnTexMaterialTest, FarFinishCostsByRing) {
    Caps(0);
    static const struct { uint32_t ring; int32_t budget, left; bool runs; } kCases[] = {
        {0, 1000, -300, true}, {0, 999, 999, false}, {1, 1000, 100, true}, {2, 90, 0, true},
        {2, 89, 89, false},    {3, 50, 0, true},     {3, 49, 49, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.ring << " " << c.budget);
        far->texturedRing = int32_t(c.ring);
        FarImages(c.ring);
        int32_t budget = c.budget;
        EXPECT_EQ(c.runs ? 1u : 0u, TrnFinishFar(terrain, far, &budget));
        EXPECT_EQ(c.left, budget);
        if (!c.runs) {
            // Frees the images a refused finish left behind, before the next case allocates new
            // ones.
            TrnReleaseWorkImages(terrain);
            continue;
        }
        EXPECT_FALSE(terrain->tex.work.colourImage);
        EXPECT_FALSE(terrain->tex.work.lightImage);
        // The compiled material holds the colour texture, then the light map.
        const std::vector<uint32_t> ids = TextureIds(far->pendingMaterial);
        ASSERT_EQ(2u, ids.size());
        const uint32_t side = 1024 >> c.ring;
        const TextureInfo colour = InfoOfData(ids[0]), light = InfoOfData(ids[1]);
        EXPECT_EQ(side, colour.size.width);
        EXPECT_EQ(uint32_t(IMG_FORMAT_DXT1), colour.format);
        // The levels run down to 1 texel: 1024 gives 11 at ring 0, and each ring drops one level.
        EXPECT_EQ(11u - c.ring, colour.levels);
        EXPECT_EQ(side / 4, light.size.width);
        EXPECT_EQ(uint32_t(IMG_FORMAT_DXT5), light.format);
        EXPECT_EQ(9u - c.ring, light.levels);
        EXPECT_EQ(ids[1], GrTextureGetDataId(far->lightTexture));
    }
}

// The near material is chosen by capabilities. The program path gives 4 textures, the staged path
// 3, and the compiled path 4, whose stages show which textures are drawn.
TEST_F(TrnTexMaterialTest, PlainNearByCapabilities) {
    // Shaders with both features: the program material, preloaded once.
    Caps(0x200 | 0x8000 | 0x400000);
    HHandle m = FinishNear();
    ASSERT_TRUE(m);
    EXPECT_EQ(kPrograms, ShaderFlags(m) & kPrograms);
    EXPECT_EQ(4u, TextureIds(m).size());
    EXPECT_EQ(uint32_t(kTrnPathWorks), terrain->tex.work.paths[kTrnPathNearShader]);
    EXPECT_EQ(1u, Preloads());
    FinishNear();
    // The path's state is remembered on the terrain, so the second finish sends no second preload.
    EXPECT_EQ(1u, Preloads());  // tried once only

    // Without the pixel shader features: the staged material.
    Caps(0x200);
    m = FinishNear();
    EXPECT_EQ(0u, ShaderFlags(m) & kPrograms);
    EXPECT_EQ(3u, TextureIds(m).size());
    EXPECT_EQ(uint32_t(kTrnPathWorks), terrain->tex.work.paths[kTrnPathNearStaged]);

    // Without material programs: the compiled material of the variant's
    // size, over the near vertices' four coordinate sets. Its texture
    // stages (what a device without pixel shaders draws) lay the three
    // layers, and in the larger variant the light map after them.
    Caps(0);
    for (uint32_t variant : {0u, 1u}) {
        SCOPED_TRACE(variant);
        terrain->tex.materialVariant = variant;
        m = FinishNear();
        EXPECT_EQ(4u, TextureIds(m).size());
        EXPECT_EQ(4u, GrMaterialGetTexCoordCount(m));
        EXPECT_EQ(0u, ShaderFlags(m) & kPrograms);
        std::vector<int32_t> textures;
        GrMatStageRecord records[16];
        uint32_t counts[4] = {16, 16, 16, 16}, flags = 0, last = 0;
        // Passes are read until the driver reports the last one, or four passes have been read.
        // The final record of each pass is left out, and records with a negative texture index
        // name no texture.
        for (uint32_t p = 0; !last && p < 4; ++p) {
            ASSERT_EQ(1u, DdiShaderGetPass(GrMaterialGetShaderId(m), p, counts, records, &flags, &last));
            for (uint32_t r = 0; r + 1 < counts[p]; ++r)
                if (records[r].texture >= 0)
                    textures.push_back(records[r].texture);
        }
        // Both variants hold four textures, but only variant 1's stages draw the fourth, the light
        // map.
        EXPECT_EQ(variant ? std::vector<int32_t>({0, 1, 2, 3}) : std::vector<int32_t>({0, 1, 2}), textures);
    }
}

// With preloads refused, the near shader path and then the near staged path each send one preload
// and are marked failed. The far shader path keeps its own state and preloads on its first use.
TEST_F(TrnTexMaterialTest, AFailedPreloadTurnsThePathOff) {
    Caps(0x200 | 0x8000 | 0x400000);
    refusePreload = true;
    HHandle m = FinishNear();
    // Both shader paths failed: the stage colour material of three layers.
    EXPECT_EQ(uint32_t(kTrnPathFailed), terrain->tex.work.paths[kTrnPathNearShader]);
    EXPECT_EQ(uint32_t(kTrnPathFailed), terrain->tex.work.paths[kTrnPathNearStaged]);
    EXPECT_EQ(2u, Preloads());
    EXPECT_EQ(0u, ShaderFlags(m) & kPrograms);
    EXPECT_EQ(3u, TextureIds(m).size());
    refusePreload = false;
    m = FinishNear();
    EXPECT_EQ(2u, Preloads());  // never tried again
    EXPECT_EQ(0u, ShaderFlags(m) & kPrograms);
    // The far path is its own.
    m = FinishFar();
    EXPECT_EQ(kPrograms, ShaderFlags(m) & kPrograms);
    EXPECT_EQ(3u, Preloads());
}

TEST_F(TrnTexMaterialTest, ShinyMaterials) {
    Caps(0x200 | 0x8000 | 0x400000 | 0x800000);
    // Strength 0.5, scale 4, normal scale 1, height 500, with no texture name.
    TrnSetShiny(terrain, nullptr, 0.5f, 4.0f, 1.0f, 500.0f);
    // Texture detail 2: the reflection without the shiny texture, in two
    // passes (4 textures, then the cube).
    HHandle m = FinishNear();
    EXPECT_EQ(kPrograms, ShaderFlags(m) & kPrograms);
    EXPECT_EQ(5u, TextureIds(m).size());
    EXPECT_FALSE(terrain->tex.work.shiny);
    // From detail 3 the shiny texture, made solid {255, 0, 0, 255} by the
    // near chunk first, and kept for the far one.
    TrnSetTextureDetail(terrain, 3);
    m = FinishNear();
    // Detail 3 adds the shiny texture, so the near material grows from 5 to 8 textures; the far
    // one holds 6.
    EXPECT_EQ(8u, TextureIds(m).size());
    const HHandle shiny = terrain->tex.work.shiny;
    ASSERT_TRUE(shiny);
    ExpectTexel({255, 0, 0, 255}, FirstTexel(shiny));
    m = FinishFar();
    EXPECT_EQ(shiny, terrain->tex.work.shiny);
    EXPECT_EQ(6u, TextureIds(m).size());
    // Ground lower than the shiny height, or no strength: plain.
    near->heightMax = -600;
    m = FinishNear();
    EXPECT_EQ(4u, TextureIds(m).size());
    near->heightMax = -100;
    TrnSetShiny(terrain, nullptr, 0, 4.0f, 1.0f, 500.0f);
    m = FinishNear();
    EXPECT_EQ(4u, TextureIds(m).size());
    TrnSetTextureDetail(terrain, 2);
}

TEST_F(TrnTexMaterialTest, FarShinyMakesItsOwnSolidTexture) {
    // This word leaves out 0x400000, and detail 4 with a far chunk first makes the shiny texture
    // the {255, 128, 128, 255} solid, not the near chunk's {255, 0, 0, 255}.
    Caps(0x200 | 0x8000 | 0x800000);
    TrnSetShiny(terrain, nullptr, 0.5f, 4.0f, 1.0f, 500.0f);
    TrnSetTextureDetail(terrain, 4);
    HHandle m = FinishFar();
    ASSERT_TRUE(terrain->tex.work.shiny);
    ExpectTexel({255, 128, 128, 255}, FirstTexel(terrain->tex.work.shiny));
    const std::vector<uint32_t> ids = TextureIds(m);
    ASSERT_EQ(6u, ids.size());
    // Without shaders the compiled materials: four textures and the cube
    // (near: six with the shiny texture).
    Caps(0x8000 | 0x800000);
    m = FinishNear();
    EXPECT_EQ(6u, TextureIds(m).size());
    TrnSetTextureDetail(terrain, 2);
    m = FinishNear();
    EXPECT_EQ(5u, TextureIds(m).size());
}

// The first four stages of the program material keep the flag bits they had at detail 2, even
// after the change to detail 3. The one-texture far material picks up each detail change.
TEST_F(TrnTexMaterialTest, FlagsAreTakenOncePerKind) {
    Caps(0x200 | 0x8000 | 0x400000);
    HHandle m = FinishNear();
    std::vector<GrMatStageRecord> pass = Pass(m, 0);
    ASSERT_GE(pass.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(0x180, pass[k].flags & 0x2180) << k;
    // A later detail change does not reach this kind of material...
    TrnSetTextureDetail(terrain, 3);
    m = FinishNear();
    pass = Pass(m, 0);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(0x180, pass[k].flags & 0x2180) << k;
    // ...but the one-texture material reads the word each time.
    Caps(0x200);
    // Marking the far shader path failed makes FinishFar fall back to the one-texture material
    // under this capability word.
    terrain->tex.work.paths[kTrnPathFarShader] = kTrnPathFailed;
    m = FinishFar();
    pass = Pass(m, 0);
    ASSERT_GE(pass.size(), 1u);
    EXPECT_EQ(0x2180 | 0x62, pass[0].flags & 0x21E2);
    TrnSetTextureDetail(terrain, 2);
    m = FinishFar();
    EXPECT_EQ(0x180 | 0x62, Pass(m, 0)[0].flags & 0x21E2);
}

// Every mode gives 4 near and 2 far textures; only the texture in near slot 3 (and, in mode 3, far
// slot 1) differs: the overlay in mode 1, the black texture in mode 3, the near light map in mode
// 4.
TEST_F(TrnTexMaterialTest, ModesChooseTheirMaterials) {
    Caps(0);
    HHandle overlay = GrBuildSolidTexture(0xFF00FF00u, 0);
    TrnSetOverlayTexture(terrain, overlay);
    struct Case { uint32_t mode; uint32_t nearTextures, farTextures; };
    static const Case kCases[] = {{1, 4, 2}, {2, 4, 2}, {3, 4, 2}, {4, 4, 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        TrnSetTextureMode(terrain, c.mode);
        const std::vector<uint32_t> nearIds = TextureIds(FinishNear());
        ASSERT_EQ(c.nearTextures, nearIds.size());
        const std::vector<uint32_t> farIds = TextureIds(FinishFar());
        ASSERT_EQ(c.farTextures, farIds.size());
        if (c.mode == 1) {
            EXPECT_EQ(GrTextureGetDataId(overlay), nearIds[3]);
        }
        if (c.mode == 3) {
            ASSERT_TRUE(terrain->tex.work.black);
            EXPECT_EQ(GrTextureGetDataId(terrain->tex.work.black), nearIds[3]);
            EXPECT_EQ(GrTextureGetDataId(terrain->tex.work.black), farIds[1]);
        }
        if (c.mode == 4) {
            EXPECT_EQ(GrTextureGetDataId(near->lightTexture), nearIds[3]);
        }
    }
    HandleClose(overlay);
}

// The third and fourth task fields pick chunk (1, 0), the far chunk, which is set at ring 2 and
// marked loaded and due for texturing.
TEST_F(TrnTexMaterialTest, TextureStartAndFinish) {
    Caps(0);
    ITerrain::TextureTask task = {0, nullptr, 1, 0, 0, 0};
    terrain->update.textureTask = &task;
    far->ring = 2;
    TrnChunkSetPosition(far, 1, 0, terrain->rect);
    far->state |= uint32_t(kTrnTaskTexture) | uint32_t(kTrnChunkLoaded);
    TrnTextureStart(terrain);
    EXPECT_EQ(1u, task.stage);
    EXPECT_EQ(2, far->texturedRing);
    EXPECT_FALSE(far->state & kTrnTaskTexture);
    EXPECT_TRUE(far->state & kTrnChunkTexturing);
    EXPECT_EQ(1, terrain->tex.work.prepared[0]);
    task.stage = 5;
    FarImages(2);
    // Ten is below ring 2's cost of 90, so the finish is refused and the stage is untouched; 100
    // then runs it and leaves 10.
    int32_t budget = 10;
    EXPECT_EQ(0u, TrnTextureFinish(&terrain->update, terrain, &budget));
    EXPECT_EQ(5u, task.stage);
    budget = 100;
    EXPECT_EQ(1u, TrnTextureFinish(&terrain->update, terrain, &budget));
    EXPECT_EQ(10, budget);
    EXPECT_EQ(uint32_t(kTrnTextureDone), task.stage);
    EXPECT_FALSE(far->state & kTrnChunkTexturing);
    EXPECT_TRUE(far->state & kTrnChunkCommitDue);
    ASSERT_EQ(1u, terrain->update.dirty.Count());
    EXPECT_EQ(1u, terrain->update.dirty[0].cx);
    EXPECT_EQ(0u, terrain->update.dirty[0].cy);
    // A task whose chunk is gone is done at once.
    ITerrain::TextureTask gone = {0, nullptr, 3, 3, 0, 0};
    terrain->update.textureTask = &gone;
    TrnTextureStart(terrain);
    EXPECT_EQ(uint32_t(kTrnTextureDone), gone.stage);
    terrain->update.textureTask = nullptr;
}

using TrnTexMaterialDeathTest = TrnTexMaterialTest;

// Each case must assert inside TrnTexMaterial.cpp: mode 1 with no overlay texture set, mode 5, and
// a near chunk at ring 1.
TEST_F(TrnTexMaterialDeathTest, BadModesAssert) {
    Caps(0);
    auto inMode = [this](uint32_t mode) {
        terrain->tex.textureMode = mode;
        FinishNear();
    };
    EXPECT_DEATH(inMode(1), "TrnTexMaterial.cpp");  // no overlay texture
    EXPECT_DEATH(inMode(5), "TrnTexMaterial.cpp");
    auto atRing = [this](int32_t ring) {
        near->texturedRing = ring;
        FinishNear();
    };
    EXPECT_DEATH(atRing(1), "TrnTexMaterial.cpp");
}
