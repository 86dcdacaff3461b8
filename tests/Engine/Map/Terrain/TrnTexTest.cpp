/*
 * Checks terrain texture intensity and shadow unpacking. It tests single-sample shading against a
 * case table, and whole-grid and single-tile builds against expected grids. It also tests in-place
 * rectangle updates with and without neighbouring samples, and the budgeted shadow step. A 64 x 64
 * grid is held as four 32 x 32 tiles, so row-major expectations are mapped through the same tile
 * index the builder writes. The fixture imports a working-form chunk at 96 units per sample and
 * destroys the terrain in TearDown. The absent-versus-corrupt shadow test destroys each terrain
 * itself and nulls the pointer so TearDown skips it.
 */
#include "LogWatch.h"
#include "TrnChunkWriter.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>

#include "TrnIntensityCases.inc"

TEST(Trn, IntensityOfOneSample) {
    for (const auto& c : kIntensityCases) {
        // The trace prints the centre height, the left neighbour and the light's x, so a failing
        // row of the table can be found.
        SCOPED_TRACE(testing::Message() << c.h0 << " " << c.left << " " << c.light[0]);
        EXPECT_EQ(c.expected, TrnTexIntensity(c.h0, c.up, c.down, c.left, c.right, c.light));
    }
}

// kGridHeights (row by row) in the tiled order of the chunk.
static std::vector<float> TiledGrid() {
    // Sample (i, j) goes to tile (j / 32) * 2 + i / 32 at offset (j % 32) * 32 + i % 32; for
    // example (33, 1) lands in tile 1 at offset 33, index 1057.
    std::vector<float> tiled(64 * 64);
    for (uint32_t j = 0; j < 64; ++j)
        for (uint32_t i = 0; i < 64; ++i)
            tiled[((j / 32) * 2 + i / 32) * 1024 + (j % 32) * 32 + i % 32] = kGridHeights[j * 64 + i];
    return tiled;
}

TEST(Trn, IntensityOfAWholeGrid) {
    const std::vector<float> heights = TiledGrid();
    Array<uint8_t> out(64);
    // The constructor argument adds no entries, so the count is 1 here. The build must append its
    // 4096 bytes behind this marker and leave it at index 0.
    out.Add(0xAB);  // appended after what is there
    const uint32_t size[2] = {64, 64};
    TrnTexIntensityBuild(size, kGridLight, heights.data(), &out);
    ASSERT_EQ(1u + 64 * 64, out.Count());
    EXPECT_EQ(0xAB, out[0]);
    // Expectations are row-major, while the output is tiled and shifted by the one marker byte.
    for (uint32_t j = 0; j < 64; ++j)
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ(kGridIntensity[j * 64 + i], out[1 + ((j / 32) * 2 + i / 32) * 1024 + (j % 32) * 32 + i % 32])
                << i << "," << j;
}

TEST(Trn, IntensityOfOneTile) {
    // The top-left 32 x 32 of the grid alone: its corner (0, 0) has no
    // upper or left neighbour in either terrain, so it matches the grid's.
    std::vector<float> heights(1024);
    for (uint32_t j = 0; j < 32; ++j)
        for (uint32_t i = 0; i < 32; ++i)
            heights[j * 32 + i] = kGridHeights[j * 64 + i];
    Array<uint8_t> out(64);
    const uint32_t size[2] = {32, 32};
    TrnTexIntensityBuild(size, kGridLight, heights.data(), &out);
    ASSERT_EQ(1024u, out.Count());
    EXPECT_EQ(kGridIntensity[0], out[0]);
    // Samples away from the tile's right and bottom edges see the same neighbours as in the grid,
    // so (7, 5) matches too.
    EXPECT_EQ(kGridIntensity[5 * 64 + 7], out[5 * 32 + 7]);
    const float h = kGridHeights[0];
    // A missing neighbour takes the centre height: up and left are h itself, down is grid sample
    // (0, 1) at index 64, and right is sample (1, 0).
    EXPECT_EQ(TrnTexIntensity(h, h, kGridHeights[64], h, kGridHeights[1], kGridLight), out[0]);
    // Flat ground lit from straight above, and from the horizon.
    std::vector<float> flat(1024, -100.0f);
    // Light straight down the z axis gives flat ground full intensity 255, and light along x at
    // the horizon gives 0.
    static const struct { float light[3]; uint8_t expected; } kLights[] = {{{0, 0, 1}, 255}, {{1, 0, 0}, 0}};
    for (const auto& l : kLights) {
        // Clearing empties the output, so each light's 1024 bytes start at index 0.
        out.Clear();
        TrnTexIntensityBuild(size, l.light, flat.data(), &out);
        for (uint32_t k = 0; k < 1024; ++k)
            ASSERT_EQ(l.expected, out[k]);
    }
}

class TrnTexTest : public testing::Test {
protected:
    MsProgress progress;
    TrnTerrain* terrain = nullptr;
    void SetUp() override { MsProgressInit(&progress, nullptr, nullptr); }
    void TearDown() override {
        if (terrain)
            TrnDestroy(terrain);
    }
    void Import(const TrnTestWorking& w) {
        const std::string bytes = w.Bytes();
        // At 96 units per sample the rectangle spans exactly the working form's samples.
        const float rect[4] = {0, 0, 96.0f * float(w.width), 96.0f * float(w.height)};
        terrain = TrnImport(rect, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), L"\0",
                            &progress);
        ASSERT_TRUE(terrain);
    }
    void ImportGrid() {
        TrnTestWorking w;
        w.width = 64;
        w.height = 64;
        w.Resize();
        for (uint32_t j = 0; j < 64; ++j)
            for (uint32_t i = 0; i < 64; ++i)
                w.heights[w.At(i, j)] = kGridHeights[j * 64 + i];
        Import(w);
    }
    void Update(const uint32_t edges[4]) {
        MapIter<uint8_t> it;
        // The iterator covers only kRect within the intensity map, so the update cannot write
        // outside it.
        MapIterInit(&it, &terrain->map.intensity, {kRect[0], kRect[1], kRect[2], kRect[3]});
        // With all four edge flags 0 the result must match kRectAlone, shaded as if the rectangle
        // were a terrain of its own. With all four set to 1 it must match the whole grid.
        TrnTexIntensityUpdateRect(kRect, edges, kGridLight, &terrain->map.heights, &it);
    }
};

TEST_F(TrnTexTest, RectangleWithoutNeighboursIsATerrainOfItsOwn) {
    ImportGrid();
    static const uint32_t kNone[4] = {0, 0, 0, 0};
    Update(kNone);
    // w is the rectangle's width, the row stride of kRectAlone.
    const uint32_t w = kRect[2] - kRect[0];
    for (uint32_t j = kRect[1]; j < kRect[3]; ++j)
        for (uint32_t i = kRect[0]; i < kRect[2]; ++i)
            ASSERT_EQ(kRectAlone[(j - kRect[1]) * w + i - kRect[0]], TrnTileGridAt(&terrain->map.intensity, i, j))
                << i << "," << j;
    // Outside the rectangle nothing moved.
    EXPECT_EQ(200, TrnTileGridAt(&terrain->map.intensity, kRect[0] - 1, kRect[1]));
    EXPECT_EQ(200, TrnTileGridAt(&terrain->map.intensity, kRect[2], kRect[3] - 1));
}

TEST_F(TrnTexTest, RectangleWithNeighboursReadsAcrossTiles) {
    ImportGrid();
    static const uint32_t kAll[4] = {1, 1, 1, 1};
    Update(kAll);
    // The rectangle crosses the tile edges at 32: every sample as in the
    // whole grid.
    for (uint32_t j = kRect[1]; j < kRect[3]; ++j)
        for (uint32_t i = kRect[0]; i < kRect[2]; ++i)
            ASSERT_EQ(kGridIntensity[j * 64 + i], TrnTileGridAt(&terrain->map.intensity, i, j)) << i << "," << j;
}

TEST_F(TrnTexTest, ShadowStepUnpacksTheChunksImage) {
    TrnTestWorking w;  // 2 x 1 tiles
    // Tile (1, 0): row 0 starts with 10 ones, every other row is blank.
    std::string image = std::string("\x00\x0a\xff\x08", 4);
    for (uint32_t r = 1; r < 272; ++r)
        image += "\xff\x12";
    w.shadows[1] = image;
    Import(w);
    // The third field picks tile x, here 1, the tile holding the image.
    ITerrain::TextureTask task = {7, nullptr, 1, 0, 1, 99};
    terrain->update.textureTask = &task;
    // Filling the buffer with 0x5a shows which bytes the step writes.
    memset(terrain->tex.shadow, 0x5a, sizeof(terrain->tex.shadow));
    uint32_t budget = 299;
    // With 299 units, less than the 300 charged below, the step returns 0. It charges nothing and
    // leaves the buffer untouched, with the stage reading 1.
    EXPECT_EQ(0u, TrnTexShadowStep(terrain, &budget));
    EXPECT_EQ(299u, budget);
    EXPECT_EQ(1u, task.stage);
    EXPECT_EQ(0x5a, terrain->tex.shadow[0]);
    budget = 1000;
    // With 1000 units it unpacks the whole image and charges 300. It returns 1 and moves to stage
    // 2 with the word index back at 0.
    EXPECT_EQ(1u, TrnTexShadowStep(terrain, &budget));
    EXPECT_EQ(700u, budget);
    EXPECT_EQ(2u, task.stage);
    EXPECT_EQ(0u, task.word);
    // Ten leading ones fill byte 0 and the top two bits of byte 1, giving 0xc0, and every later
    // byte is 0.
    EXPECT_EQ(0xff, terrain->tex.shadow[0]);
    EXPECT_EQ(0xc0, terrain->tex.shadow[1]);
    for (uint32_t k = 2; k < kTrnShadowBytes; ++k)
        ASSERT_EQ(0, terrain->tex.shadow[k]) << k;
}

// A map made without shadows (the stored chunk with no shadow block, or
// with entries that hold no image) shows no shadow and logs nothing; a
// stream that does not decode logs once and falls back to no shadow.
TEST_F(TrnTexTest, ShadowStepTellsAnAbsentImageFromACorruptOne) {
    enum Source { kStoredWithoutBlock, kStoredEmptyEntries, kWorking };
    // Each case builds a fresh 2 x 1 tile terrain. Stored cases go through TrnBloat into working
    // form first, and hasShadows chooses empty shadow entries over no shadow block at all.
    static const struct {
        const char* name;
        Source source;
        std::string tile0;  // the working form's image of tile (0, 0)
        int failures;       // logged for tile (0, 0); tile (1, 0) holds no image
    } kCases[] = {
        {"stored, no shadow block", kStoredWithoutBlock, "", 0},
        {"stored, entries without an image", kStoredEmptyEntries, "", 0},
        {"working, no image", kWorking, "", 0},
        {"working, runs overshoot the first row", kWorking, "\xff\x13", 1},
        {"working, data ends after the first row", kWorking, "\xff\x12", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.source == kWorking) {
            TrnTestWorking w;  // 2 x 1 tiles
            w.shadows[0] = c.tile0;
            Import(w);
        } else {
            TrnTestStored stored;  // 2 x 1 tiles
            stored.hasShadows = c.source == kStoredEmptyEntries;
            const std::string bytes = stored.Bytes();
            const float rect[4] = {0, 0, 96.0f * float(stored.Width()), 96.0f * float(stored.Height())};
            Array<uint8_t> working(256);
            ASSERT_TRUE(TrnBloat(rect, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                                 &progress, &working));
            terrain = TrnImport(rect, 0, working.Count(), working.Data(), L"\0", &progress);
            ASSERT_TRUE(terrain);
        }
        for (uint32_t cx = 0; cx < 2; ++cx) {
            SCOPED_TRACE(cx);
            // Both tiles are stepped. Tile 1 never has an image, so any failure may be logged only
            // for tile 0.
            ITerrain::TextureTask task = {7, nullptr, cx, 0, 1, 99};
            terrain->update.textureTask = &task;
            memset(terrain->tex.shadow, 0x5a, sizeof(terrain->tex.shadow));
            uint32_t budget = 300;
            LogWatch log;
            EXPECT_EQ(1u, TrnTexShadowStep(terrain, &budget));
            // Absent and corrupt images alike take the whole 300-unit budget and leave every
            // shadow byte 0.
            EXPECT_EQ(0u, budget);
            EXPECT_EQ(cx == 0 ? c.failures : 0, log.Count(L"Shadow decompression failure"));
            EXPECT_EQ(2u, task.stage);
            EXPECT_EQ(0u, task.word);
            for (uint32_t k = 0; k < kTrnShadowBytes; ++k)
                ASSERT_EQ(0, terrain->tex.shadow[k]) << k;
        }
        // The task lives in the loop's stack frame, so its pointer is dropped before the terrain
        // goes. Resetting terrain to null keeps TearDown from destroying it again.
        terrain->update.textureTask = nullptr;
        TrnDestroy(terrain);
        terrain = nullptr;
    }
}

TEST(TrnDeathTest, IntensityLightMustLieInTheXzPlane) {
    std::vector<float> flat(1024, 0.0f);
    Array<uint8_t> out(16);
    const uint32_t size[2] = {32, 32};
    // The light's y component of 0.1 puts it off the xz plane, and the build aborts with a message
    // naming TrnTex.cpp.
    const float light[3] = {0.6f, 0.1f, 0.8f};
    EXPECT_DEATH(TrnTexIntensityBuild(size, light, flat.data(), &out), "TrnTex.cpp");
}
