/*
 * Tests the terrain light-map step on chunk (0, 0) of an imported 96 x 32-cell terrain.
 * TrnLightMapStep turns cell intensities and shadow bits into light texels over budgeted passes,
 * then compresses them into a DXT5 image and advances the task's stage. The ring sets the texels
 * per cell side (8 >> ring) and the image side (256 >> ring). The tests cover reference texels,
 * hand-worked interpolation and shadow cases, pass and compression costs, block contents of flat,
 * dark and lower levels, and TrnGetLightMap's per-cell lookup. They also cover the asserts on bad
 * task words, a pending image and bad lookups.
 */
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrImage.h"
#include "GrTex.h"
#include "LiveObjectCheck.h"
#include "MapData.h"
#include "TrnChunkWriter.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include "TrnTexLight.h"
#include <gtest/gtest.h>
#include <vector>

#include "TrnBlendCases.inc"

namespace {

// A fixed pattern kept within a byte by mod 256: cell (1, 1) gives 37 + 91 + 13 = 141.
uint32_t IntensityAt(uint32_t x, uint32_t y) { return (x * 37 + y * 91 + x * y * 13) % 256; }

// Chunk (0, 0) of a 96 x 32 terrain; its texture task at stage 2.
class TrnTexLight : public LiveCheckedTest {
protected:
    MsProgress progress;
    TrnTerrain* terrain = nullptr;
    TrnTestWorking w;
    TrnChunk* chunk = nullptr;
    // The step reads and advances task.stage and task.word; this task starts at stage 2, the
    // light-map stage.
    ITerrain::TextureTask task = {1, nullptr, 0, 0, 2, 0};

    void SetUp() override {
        LiveCheckedTest::SetUp();
        MsProgressInit(&progress, nullptr, nullptr);
        // Resize sizes the working data for 96 cells a row; 0xA5C3 is the light colour that
        // appears in every block's colour half.
        w.width = 96;
        w.Resize();
        w.colour = 0xA5C3;
    }
    void TearDown() override {
        if (terrain) {
            // The task is the fixture's own member, so the terrain's pointer to it is cleared
            // before the terrain is destroyed.
            terrain->update.textureTask = nullptr;
            TrnDestroy(terrain);
        }
        LiveCheckedTest::TearDown();
    }
    void Import(uint32_t ring) {
        const std::string bytes = w.Bytes();
        // Each cell spans 96 world units.
        const float rect[4] = {0, 0, 96.0f * float(w.width), 96.0f * float(w.height)};
        terrain = TrnImport(rect, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), L"\0",
                            &progress);
        ASSERT_TRUE(terrain);
        chunk = TrnChunkGet(&terrain->chunks, 0, 0);
        // texturedRing picks the ring the step works at for this chunk.
        chunk->texturedRing = int32_t(ring);
        terrain->update.textureTask = &task;
        // The terrain's shadow image starts empty; tests fill it by hand or from a seed.
        memset(terrain->tex.shadow, 0, sizeof(terrain->tex.shadow));
    }
    void FormulaIntensity() {
        for (uint32_t j = 0; j < w.height; ++j)
            for (uint32_t i = 0; i < w.width; ++i)
                w.intensity[w.At(i, j)] = uint8_t(IntensityAt(i, j));
    }
    // The shadow image from the generator the reference script shares.
    void ShadowsFromSeed(uint32_t seed) {
        // The linear congruential constants must match the reference generator. The byte & (byte
        // >> 1) & (byte >> 3) mask sets a bit only where three source bits are set, so shadows
        // stay sparse.
        uint32_t state = seed;
        for (uint32_t k = 0; k < kTrnShadowBytes; ++k) {
            state = state * 1103515245u + 12345u;
            const uint32_t byte = (state >> 16) & 0xFF;
            terrain->tex.shadow[k] = uint8_t(byte & (byte >> 1) & (byte >> 3));
        }
    }
    void RunPasses() {
        // Word reaches 0x10000 once every pass is done, and each step with budget 1000 must finish
        // a pass.
        while (task.word < 0x10000) {
            int32_t budget = 1000;
            ASSERT_EQ(1u, TrnLightMapStep(terrain, &budget));
        }
    }
    void RunAll() {
        RunPasses();
        int32_t budget = 1000;
        // One more step compresses the texels into lightImage.
        ASSERT_EQ(1u, TrnLightMapStep(terrain, &budget));
    }
    uint8_t Texel(uint32_t ring, uint32_t c, uint32_t r, uint32_t i, uint32_t j) const {
        // Texels form rows 32 n wide. Ring 1, cell (2, 1), texel (3, 0) is at (4 + 0) x 128 + 8 +
        // 3 = 523.
        const uint32_t n = 8 >> ring;
        return terrain->tex.work.lightTexels[(r * n + j) * 32 * n + c * n + i];
    }
};

// Byte runs as ints make gtest print readable numbers on mismatch.
std::vector<int> Bytes(const uint8_t* p, size_t n) { return std::vector<int>(p, p + n); }

}  // namespace

TEST_F(TrnTexLight, TexelsMatchTheReference) {
    FormulaIntensity();
    // Import fixes the ring, so the terrain is rebuilt for each one.
    for (uint32_t ring = 0; ring < 4; ++ring) {
        SCOPED_TRACE(ring);
        if (terrain) {
            terrain->update.textureTask = nullptr;
            TrnDestroy(terrain);
        }
        Import(ring);
        ShadowsFromSeed(kLightSeed);
        task.word = 0;
        RunPasses();
        EXPECT_EQ(0x10000u, task.word);
        for (const auto& c : kLightCases) {
            if (c.ring != ring)
                continue;
            SCOPED_TRACE(testing::Message() << c.c << ", " << c.r);
            const uint32_t n = 8 >> ring;
            for (uint32_t j = 0; j < n; ++j)
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(c.texels[j * n + i], Texel(ring, c.c, c.r, i, j)) << i << ", " << j;
        }
    }
}

TEST_F(TrnTexLight, RingTwoInterpolatesAcrossTheDiagonal) {
    // NW 10, NE 21, SW 40, SE 99: (NW + NE + 1) / 2 = 16,
    // (NW + SW + 1) / 2 = 25, (NE + SW + 1) / 2 = 31.
    w.intensity[w.At(0, 0)] = 10;
    w.intensity[w.At(1, 0)] = 21;
    w.intensity[w.At(0, 1)] = 40;
    w.intensity[w.At(1, 1)] = 99;
    Import(2);
    RunPasses();
    EXPECT_EQ(10, Texel(2, 0, 0, 0, 0));
    EXPECT_EQ(16, Texel(2, 0, 0, 1, 0));
    EXPECT_EQ(25, Texel(2, 0, 0, 0, 1));
    // Texel (1, 1) takes the NE–SW diagonal mean; SE's 99 never enters any texel.
    EXPECT_EQ(31, Texel(2, 0, 0, 1, 1));
}

TEST_F(TrnTexLight, PassesAndCostsByRing) {
    // rowCost is what one pass charges, and compression is what the final step charges; ring 0
    // alone needs two passes.
    static const struct { uint32_t ring, passes; int32_t rowCost, compression; } kRings[] = {
        {0, 2, 1000, 1000}, {1, 1, 1000, 601}, {2, 1, 210, 151}, {3, 1, 125, 38}};
    for (const auto& r : kRings) {
        SCOPED_TRACE(r.ring);
        for (bool near : {true, false}) {
            if (terrain) {
                terrain->update.textureTask = nullptr;
                TrnDestroy(terrain);
            }
            Import(r.ring);
            if (near)
                chunk->state |= kTrnChunkNear;
            task.stage = 2;
            task.word = 0;
            for (uint32_t p = 0; p < r.passes; ++p) {
                // One short of the cost, the step does nothing: it returns 0 and leaves budget and
                // word unchanged.
                int32_t budget = r.rowCost - 1;
                EXPECT_EQ(0u, TrnLightMapStep(terrain, &budget));
                EXPECT_EQ(r.rowCost - 1, budget);
                EXPECT_EQ(p, task.word);
                // With seven to spare, the pass runs and charges exactly rowCost; between ring 0's
                // two passes, word is 1.
                budget = r.rowCost + 7;
                EXPECT_EQ(1u, TrnLightMapStep(terrain, &budget));
                EXPECT_EQ(7, budget);
            }
            EXPECT_EQ(0x10000u, task.word);
            int32_t budget = r.compression - 1;
            // Below its cost, compression does nothing and makes no image; given exactly its cost,
            // it leaves a budget of 0.
            EXPECT_EQ(0u, TrnLightMapStep(terrain, &budget));
            EXPECT_FALSE(terrain->tex.work.lightImage);
            budget = r.compression;
            EXPECT_EQ(1u, TrnLightMapStep(terrain, &budget));
            EXPECT_EQ(0, budget);
            // Near chunks go on to stage 5, which TrnFinishNear handles, and others to stage 3;
            // word restarts at 0.
            EXPECT_EQ(near ? 5u : 3u, task.stage);
            EXPECT_EQ(0u, task.word);
            const uint32_t side = 256 >> r.ring;
            EXPECT_TRUE(ImgIsValid(terrain->tex.work.lightImage, IMG_FORMAT_DXT5, {side, side}, 0, 0));
        }
    }
}

TEST_F(TrnTexLight, FlatCellsGiveFlatBlocksWithTheLightColourTwice) {
    // Intensity 200 everywhere, no shadow: alpha 55 in every block of
    // every level, colour half 0xA5C3 twice with all indices 0.
    for (uint32_t ring = 0; ring < 4; ++ring) {
        SCOPED_TRACE(ring);
        if (terrain) {
            terrain->update.textureTask = nullptr;
            TrnDestroy(terrain);
        }
        Import(ring);
        task.word = 0;
        RunPasses();
        const uint32_t n = 8 >> ring;
        for (uint32_t k = 0; k < 32 * n * 32 * n; ++k)
            ASSERT_EQ(200, terrain->tex.work.lightTexels[k]) << k;
        int32_t budget = 1000;
        ASSERT_EQ(1u, TrnLightMapStep(terrain, &budget));
        ImgBuffer image = terrain->tex.work.lightImage;
        const uint32_t side = 256 >> ring;
        for (uint32_t level = 0; image[level]; ++level) {
            // Levels smaller than 4 texels still hold one block.
            const uint32_t blocks = (side >> level) >= 4 ? (side >> level) / 4 : 1;
            for (uint32_t b = 0; b < blocks * blocks; ++b) {
                const uint8_t* block = image[level] + 16 * b;
                // The DXT5 alpha endpoints store darkness, 255 - 200 = 55, the inverse of
                // intensity.
                ASSERT_EQ(55, block[0]) << level << " " << b;
                ASSERT_EQ(55, block[1]);
                // 0xA5C3 appears little-endian twice as both endpoints, with all indices 0.
                const std::vector<int> colour = {0xC3, 0xA5, 0xC3, 0xA5, 0, 0, 0, 0};
                ASSERT_EQ(colour, Bytes(block + 8, 8));
            }
        }
    }
}

TEST_F(TrnTexLight, FullShadowGivesZeroTexelsAndOpaqueDarkness) {
    // Every cell's full-shadow bit set, over bright ground.
    w.intensity.assign(w.intensity.size(), 255);
    // 128 bytes of 0xff set every full-shadow bit of the tile's block, 32 rows of 4 bytes.
    w.blocks[0] = std::string(128, '\xff');
    for (uint32_t ring : {0u, 3u}) {
        SCOPED_TRACE(ring);
        if (terrain) {
            terrain->update.textureTask = nullptr;
            TrnDestroy(terrain);
        }
        Import(ring);
        task.word = 0;
        RunAll();
        const uint32_t n = 8 >> ring;
        for (uint32_t k = 0; k < 32 * n * 32 * n; ++k)
            ASSERT_EQ(0, terrain->tex.work.lightTexels[k]) << k;
        ImgBuffer image = terrain->tex.work.lightImage;
        const uint32_t side = 256 >> ring;
        for (uint32_t level = 0; image[level]; ++level) {
            const uint32_t blocks = (side >> level) >= 4 ? (side >> level) / 4 : 1;
            for (uint32_t b = 0; b < blocks * blocks; ++b) {
                // Zero light gives alpha endpoints of 255 - 0 = 255.
                ASSERT_EQ(255, image[level][16 * b]) << level << " " << b;
                ASSERT_EQ(255, image[level][16 * b + 1]);
            }
        }
    }
}

TEST_F(TrnTexLight, OneFullyShadowedCellIsBlackAtEveryRing) {
    // Cell (9, 3): bit 6 of byte 4 x 3 + 1 of the tile's block.
    w.blocks[0][13] = '\x40';
    for (uint32_t ring = 0; ring < 4; ++ring) {
        SCOPED_TRACE(ring);
        if (terrain) {
            terrain->update.textureTask = nullptr;
            TrnDestroy(terrain);
        }
        Import(ring);
        task.word = 0;
        RunPasses();
        const uint32_t n = 8 >> ring;
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(0, Texel(ring, 9, 3, i, j));
                // The neighbouring cell keeps 200, so a full-shadow bit darkens its own cell only.
                ASSERT_EQ(200, Texel(ring, 10, 3, i, j));
            }
    }
}

TEST_F(TrnTexLight, RingThreeLevelsAreTheMeansOfTheLevelAbove) {
    // Ring 3: one texel per cell, its NW intensity (no shadow), darkened
    // in cell (4, 6) by 16 shadow bits: texel x 48 / 64.
    FormulaIntensity();
    Import(3);
    for (uint32_t j = 0; j < 4; ++j)
        terrain->tex.shadow[(8 + 8 * 6 + j) * kTrnShadowStride + 1 + 4] = 0xF0;
    RunAll();
    std::vector<std::vector<uint32_t>> levels(1, std::vector<uint32_t>(32 * 32));
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            levels[0][y * 32 + x] = IntensityAt(x, y) * (x == 4 && y == 6 ? 48 : 64) / 64;
    for (uint32_t side = 16; side >= 1; side /= 2) {
        const std::vector<uint32_t>& above = levels.back();
        std::vector<uint32_t> next(side * side);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const uint32_t* a = &above[2 * y * 2 * side + 2 * x];
                // Each lower level is the truncated mean of the 2 x 2 texels above: 10, 20, 30 and
                // 41 give 25.
                next[y * side + x] = (a[0] + a[1] + a[2 * side] + a[2 * side + 1]) / 4;
            }
        levels.push_back(next);
    }
    ImgBuffer image = terrain->tex.work.lightImage;
    ASSERT_TRUE(ImgIsValid(image, IMG_FORMAT_DXT5, {32, 32}, 0, 0));
    for (uint32_t level = 0; level < levels.size(); ++level) {
        const uint32_t side = 32 >> level;
        const uint32_t blocks = side >= 4 ? side / 4 : 1;
        // Below 4 texels a level is one block covering side x side texels.
        const uint32_t span = side >= 4 ? 4 : side;
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx) {
                uint32_t lo = 255, hi = 0;
                for (uint32_t y = 0; y < span; ++y)
                    for (uint32_t x = 0; x < span; ++x) {
                        const uint32_t v = levels[level][(4 * by + y) * side + 4 * bx + x];
                        lo = v < lo ? v : lo;
                        hi = v > hi ? v : hi;
                    }
                const uint8_t* block = image[level] + 16 * (by * blocks + bx);
                // Endpoint 0 is 255 minus the block's lowest light and endpoint 1 is 255 minus its
                // highest.
                ASSERT_EQ(255 - lo, block[0]) << level << ": " << bx << ", " << by;
                ASSERT_EQ(255 - hi, block[1]) << level << ": " << bx << ", " << by;
            }
    }
}

TEST_F(TrnTexLight, LookupGivesTheChunksTextureAndRing) {
    GrBackEndDouble backEnd;
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, 1);
    Import(0);
    chunk->state |= kTrnChunkNear;
    RunAll();
    ASSERT_EQ(5u, task.stage);
    int32_t budget = 1000;
    // TrnFinishNear turns the stage-5 image into the chunk's lightTexture.
    ASSERT_EQ(1u, TrnFinishNear(terrain, chunk, &budget));
    ASSERT_TRUE(chunk->lightTexture);
    // Chunk (1, 0) has a record and no light map; chunk (2, 0) no record.
    TrnChunk* bare = TrnChunkGet(&terrain->chunks, 1, 0);
    ASSERT_EQ(-1, bare->texturedRing);
    int32_t ring = 99;
    // Cell (31, 31) is the last of chunk (0, 0). The handle has the chunk texture's data id and
    // must be closed by the caller.
    HHandle light = TrnGetLightMap(terrain, 31, 31, &ring);
    ASSERT_TRUE(light);
    EXPECT_EQ(0, ring);
    EXPECT_EQ(GrTextureGetDataId(chunk->lightTexture), GrTextureGetDataId(light));
    HandleClose(light);
    ring = 99;
    // Cell (32, 0) lies in chunk (1, 0): no texture is returned, and ring -1 is passed back.
    EXPECT_FALSE(TrnGetLightMap(terrain, 32, 0, &ring));
    EXPECT_EQ(-1, ring);
    bare->texturedRing = 2;
    // A ring without a light texture still gives null, but the ring is reported.
    EXPECT_FALSE(TrnGetLightMap(terrain, 40, 31, &ring));
    EXPECT_EQ(2, ring);
    ring = 99;
    // Chunk (2, 0) reports ring 0 and no texture.
    EXPECT_FALSE(TrnGetLightMap(terrain, 95, 31, &ring));
    EXPECT_EQ(0, ring);
    // A null ring pointer is accepted.
    EXPECT_FALSE(TrnGetLightMap(terrain, 64, 0, nullptr));
    // The terrain is destroyed before the device is closed; setting it to null stops TearDown
    // destroying it again.
    TrnDestroy(terrain);
    terrain = nullptr;
    HandleClose(device);
}

using TrnTexLightDeathTest = TrnTexLight;

TEST_F(TrnTexLightDeathTest, StepWordsAboveTheCompressionAssert) {
    Import(1);
    // 0x20000 is above the 0x10000 that ends the passes.
    task.word = 0x20000;
    int32_t budget = 1000;
    EXPECT_DEATH(TrnLightMapStep(terrain, &budget), "TrnTexLight.cpp");
}

TEST_F(TrnTexLightDeathTest, AWaitingLightImageAssertsAtCompression) {
    Import(3);
    RunPasses();
    // An image already waiting when compression runs makes the step assert.
    terrain->tex.work.lightImage = GrImageAlloc(IMG_FORMAT_DXT5, {32, 32}, 0, nullptr);
    int32_t budget = 1000;
    EXPECT_DEATH(TrnLightMapStep(terrain, &budget), "TrnTexLight.cpp");
}

TEST_F(TrnTexLightDeathTest, LookupsOutsideTheTerrainOrOnAServerMapAssert) {
    Import(0);
    // x 96 and y 32 are one past the terrain's last cell; a server-context map asserts even inside
    // it.
    EXPECT_DEATH(TrnGetLightMap(terrain, 96, 0, nullptr), "TrnTexLight.cpp");
    EXPECT_DEATH(TrnGetLightMap(terrain, 0, 32, nullptr), "TrnTexLight.cpp");
    terrain->context = kMapContextServer;
    EXPECT_DEATH(TrnGetLightMap(terrain, 0, 0, nullptr), "TrnTexLight.cpp");
}
