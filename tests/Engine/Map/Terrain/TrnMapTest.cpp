/*
 * Tests for terrain import, default creation and the map grids read from an imported terrain. Each
 * test builds chunk bytes with TrnTestWorking, passes them through TrnImport (usually through the
 * fixture's Import) or makes a flat terrain with TrnCreateDefault, and checks what the result
 * holds: heights, surface indices, intensity, the blend bits, shadow entries, lighting and view
 * radius. Other tests check the iterator, tile bounds, the size chosen from a rectangle and the
 * Terrain kind entry points. Every terrain a test makes is released with TrnDestroy before the
 * test ends.
 */
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "MapData.h"
#include "MapLocal.h"
#include "TrnChunkWriter.h"
#include "TrnLocal.h"
#include <cmath>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <limits>

// A name list with no names in it: an explicit terminator followed by the string's own.
static const wchar_t kNoNames[] = L"\0";

class TrnMapTest : public LiveCheckedTest {
protected:
    // Shared by every Import call. After MsProgressInit the stack holds one entry, and the
    // malformed-chunk test expects to find exactly that one again after each failed import.
    MsProgress progress;
    void SetUp() override { LiveCheckedTest::SetUp(); MsProgressInit(&progress, nullptr, nullptr); }

    TrnTerrain* Import(const std::string& bytes, uint32_t flags = 0, const wchar_t* names = kNoNames,
                       const float* rect = nullptr) {
        // 6144 x 3072 is the default 64 x 32 working chunk at 96 units a sample. Larger chunks
        // imported over it keep the top edge and extend downward, which is why tile (1, 1) of a 64
        // x 64 import sits below y = 0.
        static const float kRect[4] = {0, 0, 6144, 3072};
        // A null rect falls back to kRect.
        return TrnImport(rect ? rect : kRect, flags, uint32_t(bytes.size()),
                         reinterpret_cast<const uint8_t*>(bytes.data()), names, &progress);
    }
};

// A working chunk whose heights say where they are: i + 1000 j.
static TrnTestWorking Numbered(uint32_t width = 64, uint32_t height = 64) {
    TrnTestWorking w;
    w.width = width;
    w.height = height;
    // Resize sizes the sample arrays to the new width and height, so it must come before any write
    // through At.
    w.Resize();
    for (uint32_t j = 0; j < height; ++j)
        for (uint32_t i = 0; i < width; ++i)
            w.heights[w.At(i, j)] = float(i + 1000 * j);
    return w;
}

// ---- Grids and iterator -------------------------------------------------

TEST_F(TrnMapTest, ApronRepeatsTheLastColumnAndRow) {
    TrnTerrain* t = Import(Numbered().Bytes());
    ASSERT_TRUE(t);
    const TrnTileGrid<float>* g = &t->map.heights;
    // Column 64 and row 64 are the apron. Each apron sample must equal sample 63 of its row or
    // column.
    for (uint32_t j = 0; j < 64; ++j) {
        EXPECT_EQ(float(63 + 1000 * j), TrnTileGridAt(g, 64, j));
        EXPECT_EQ(float(j + 1000 * 63), TrnTileGridAt(g, j, 64));
    }
    // The apron corner repeats the last real sample, (63, 63) = 63063.
    EXPECT_EQ(float(63 + 63000), TrnTileGridAt(g, 64, 64));
    TrnDestroy(t);
}

// The test writer names samples as the terrain reads them: the apron
// included through AtApron, and At refusing what lies outside the grid.
TEST_F(TrnMapTest, TheWritersSamplesAreTheTerrainsOwn) {
    TrnTestWorking w = Numbered(64, 32);
    for (uint32_t j = 0; j < 32; ++j)
        for (uint32_t i = 0; i < 64; ++i)
            w.surface[w.At(i, j)] = uint8_t((i * 7 + j * 3) % 5);
    w.textures = {0, 1, 2, 3, 4};
    // The flags list is as long as the textures list; the malformed-chunk test shows unequal lists
    // are refused.
    w.flags = {0, 0, 0, 0, 0};
    TrnTerrain* t = Import(w.Bytes());
    ASSERT_TRUE(t);
    // The inclusive bounds reach the apron; AtApron maps apron positions onto the writer's own
    // stored samples.
    for (uint32_t j = 0; j <= 32; ++j)
        for (uint32_t i = 0; i <= 64; ++i)
            ASSERT_EQ(w.surface[w.AtApron(i, j)], TrnTileGridAt(&t->map.surface, i, j)) << i << ", " << j;
    TrnDestroy(t);
    // Positions one past the last column, the last row, or both.
    static const struct { uint32_t i, j; const char* said; } kOutside[] = {
        {64, 0, "sample (64, 0) lies outside the 64 x 32 grid"},
        {0, 32, "sample (0, 32) lies outside the 64 x 32 grid"},
        {64, 32, "sample (64, 32) lies outside the 64 x 32 grid"},
    };
    for (const auto& c : kOutside) {
        // Preset to all ones, so the check below proves At returned 0 after recording the nonfatal
        // failure.
        size_t index = ~size_t(0);
        EXPECT_NONFATAL_FAILURE(index = w.At(c.i, c.j), c.said);
        EXPECT_EQ(0u, index);
    }
}

TEST_F(TrnMapTest, IteratorWalksRectanglesInRunsOfATileRow) {
    TrnTerrain* t = Import(Numbered().Bytes());
    ASSERT_TRUE(t);
    // Rectangles are {i0, j0, i1, j1} with i1 and j1 exclusive. The first covers the whole 65 x 65
    // grid, apron included. {31, 31, 34, 34} straddles the tile seam at 32, and the last reads
    // only apron samples.
    static const MapIterRect kRects[] = {{0, 0, 65, 65}, {5, 7, 40, 9}, {31, 31, 34, 34}, {64, 60, 65, 65}};
    for (const auto& r : kRects) {
        SCOPED_TRACE(r.i0 * 1000 + r.j0);
        MapIter<float> it = TrnMapIterHeights(t, r);
        for (uint32_t j = r.j0; j < r.j1; ++j)
            for (uint32_t i = r.i0; i < r.i1; ++i) {
                // The iterator hands out runs no longer than one 32-sample tile row, even inside a
                // rectangle that spans tiles.
                ASSERT_LE(it.runLength, 32u);
                // Apron positions read back the clamped sample; for example, (64, 60) yields
                // 60063.
                const float expected = float((i < 64 ? i : 63) + 1000 * (j < 64 ? j : 63));
                ASSERT_EQ(expected, MapIterNext(&it)) << i << "," << j;
            }
    }
    TrnDestroy(t);
}

TEST_F(TrnMapTest, SeekBeyondThePointerTableRestartsAtTheOrigin) {
    TrnTerrain* t = Import(Numbered().Bytes());
    ASSERT_TRUE(t);
    MapIter<float> it = TrnMapIterHeights(t, {0, 0, 65, 65});
    MapIterSeek(&it, 10, 96);  // tile row 3 of a grid with 3 pointer rows
    EXPECT_EQ(0u, it.i);
    EXPECT_EQ(0u, it.j);
    // Back at the origin, the cursor points at sample (0, 0), whose encoded height is 0.
    EXPECT_EQ(0.0f, *it.cursor);
    MapIterSeek(&it, 5, 64);  // the apron row exists
    EXPECT_EQ(float(5 + 63000), *it.cursor);
    TrnDestroy(t);
}

TEST_F(TrnMapTest, TileRangeTakesTheNeighboursFirstColumnAndRow) {
    TrnTestWorking w = Numbered();
    // These two writes are the tile's lowest value and a value below its maximum. Tile (0, 0)'s
    // range therefore spans samples 0..32 inclusive, taking the right and lower neighbours' first
    // column and row.
    w.heights[w.At(32, 5)] = -5000;  // tile (1, 0), first column
    w.heights[w.At(7, 32)] = 9000;   // tile (0, 1), first row
    TrnTerrain* t = Import(w.Bytes());
    ASSERT_TRUE(t);
    float b[6];
    // b receives x0, y0, x1, y1 of the tile and then its minimum and maximum height.
    TrnMapTileBounds(t, 0, 0, b);
    EXPECT_EQ(-5000.0f, b[4]);
    EXPECT_EQ(32032.0f, b[5]);  // sample (32, 32)
    TrnMapTileBounds(t, 1, 1, b);
    EXPECT_EQ(32032.0f, b[4]);
    EXPECT_EQ(63063.0f, b[5]);  // apron included
    // Tile (1, 1) is the lower right of 2 x 2 tiles. With the top edge at 3072 and 64 rows of 96,
    // it spans y from 3072 - 6144 = -3072 up to 0.
    EXPECT_EQ(3072.0f, b[0]);
    EXPECT_EQ(6144.0f, b[2]);
    EXPECT_EQ(-3072.0f, b[1]);
    EXPECT_EQ(0.0f, b[3]);
    TrnDestroy(t);
}

TEST_F(TrnMapTest, BlendBitsScatterFromTilesToRows) {
    TrnTestWorking w;  // 64 x 32
    // Tile (1, 0), row 3, its third byte: samples 40-43 of row 3.
    w.blend[1 * 256 + 3 * 8 + 2] = 0xE4;  // samples 40..43 = 0, 1, 2, 3
    TrnTerrain* t = Import(w.Bytes());
    ASSERT_TRUE(t);
    const TrnBlendBits& bb = t->map.blend;
    EXPECT_EQ(64u, bb.width);
    for (uint32_t i = 40; i < 44; ++i) {
        // The terrain stores them by grid row instead: 16 bytes per 64-sample row, 2 bits per
        // sample, lowest pair first. Sample 41 of row 3 is byte 58, shift 2, giving 1.
        const uint32_t value = bb.bytes[3 * 16 + i / 4] >> (2 * (i % 4)) & 3;
        EXPECT_EQ(i - 40, value);
    }
    uint32_t set = 0;
    for (uint32_t k = 0; k < 16 * 32; ++k)
        set += bb.bytes[k] != 0;
    // Exactly one nonzero byte across all 32 rows proves the four samples landed together and
    // nothing else was written.
    EXPECT_EQ(1u, set);
    TrnDestroy(t);
}

TEST(TrnDeathTest, IteratorRectangleOutsideTheGrid) {
    const float rect[4] = {0, 0, 3072, 3072};
    // 3072 x 3072 gives one 32 x 32 tile, so the iterator's grid is 33 samples wide with the
    // apron.
    TrnTerrain* t = TrnCreateDefault(rect, 0);
    ASSERT_TRUE(t);
    // An end column of 34 lies past that grid, and a start of 5 with an end of 4 is inverted. Both
    // abort inside MapIter.h.
    EXPECT_DEATH(TrnMapIterHeights(t, {0, 0, 34, 10}), "MapIter.h");
    EXPECT_DEATH(TrnMapIterHeights(t, {5, 0, 4, 10}), "MapIter.h");
    TrnDestroy(t);
}

// ---- Default terrain ----------------------------------------------------

TEST(Trn, SizeFromRect) {
    // Sample counts round up to multiples of 32, the left and top edges are kept, and the rect
    // grows right and down. For example, 9600 / 96 = 100 becomes 128 and 4800 / 96 = 50 becomes
    // 64, giving x1 = 100 + 128 x 96 and y0 = 5000 - 64 x 96. An empty rect comes out 64 x 64.
    static const struct { float rect[4]; uint32_t w, h; float out[4]; } kCases[] = {
        {{0, 0, 0, 0}, 64, 64, {0, -6144, 6144, 0}},
        {{-3072, -3072, 3072, 3072}, 64, 64, {-3072, -3072, 3072, 3072}},
        {{100, 200, 100 + 9600, 200 + 4800}, 128, 64, {100, 5000 - 6144, 100 + 12288, 5000}},
        {{0, 0, 3072, 96 * 33}, 32, 64, {0, 3168 - 6144, 3072, 3168}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rect[2]);
        uint32_t size[2];
        float out[4];
        ASSERT_TRUE(TrnSizeFromRect(c.rect, size, out));
        EXPECT_EQ(c.w, size[0]);
        EXPECT_EQ(c.h, size[1]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.out[k], out[k]);
    }
}

TEST(Trn, SizeFromRectRefusesWhatTheTerrainCannotHold) {
    LogWatch log;
    // The refused rects are a negative width, 4097 samples wide, 1e30 tall, and a NaN edge.
    static const float kCases[][4] = {
        {0, 0, -96, 100},
        {0, 0, 96 * 4097, 100},
        {0, 0, 100, 1e30f},
        {0, 0, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& rect : kCases) {
        uint32_t size[2] = {7, 7};
        float out[4] = {};
        EXPECT_FALSE(TrnSizeFromRect(rect, size, out));
        // On refusal, size is left as it was.
        EXPECT_EQ(7u, size[0]);
        EXPECT_EQ(nullptr, TrnCreateDefault(rect, 0));
    }
    // Four rects, each refused twice: once directly and once through TrnCreateDefault.
    EXPECT_EQ(8, log.Count(L"TrnSizeFromRect()"));
    // 4096 samples each way is the largest size accepted.
    const float largest[4] = {0, 0, 96 * 4096, 96 * 4096};
    uint32_t size[2];
    float out[4];
    EXPECT_TRUE(TrnSizeFromRect(largest, size, out));
    EXPECT_EQ(4096u, size[0]);
}

TEST(Trn, DefaultTerrainIsFlat) {
    const float rect[4] = {-3072, -3072, 3072, 3072};
    TrnTerrain* t = TrnCreateDefault(rect, 0x20);
    ASSERT_TRUE(t);
    EXPECT_EQ(64u, t->width);
    EXPECT_EQ(2u, t->tilesX);
    EXPECT_EQ(0x20u, t->flags);
    EXPECT_EQ(1u, t->tex.materialVariant);
    for (uint32_t j = 0; j <= 64; ++j)
        for (uint32_t i = 0; i <= 64; ++i) {
            ASSERT_EQ(-100.0f, TrnTileGridAt(&t->map.heights, i, j));
            ASSERT_EQ(0, TrnTileGridAt(&t->map.surface, i, j));
            // 0.55 + 0.7 sin 40 degrees reaches full light.
            ASSERT_EQ(255, TrnTileGridAt(&t->map.intensity, i, j));
        }
    // A 64 x 64 terrain has 2 x 2 tiles, and each tile's height range collapses to the flat
    // height.
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(-100.0f, t->map.heights.ranges[k].min);
        EXPECT_EQ(-100.0f, t->map.heights.ranges[k].max);
    }
    uint32_t count = 0;
    const uint32_t* flags = TrnMapGetSurfaceTable(t, &count);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0u, flags[0]);
    EXPECT_EQ(0, t->map.surfaceTextures[0]);
    // The apron corner also resolves to surface entry 0.
    EXPECT_EQ(0u, TrnMapSurfaceFlagsAt(t, 64, 64));
    // One blank image for every tile: 255, 18 per row.
    const TrnShadowEntry* e = t->map.shadows.entries;
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(544u, e[k].size);
        // All four tiles point at one image instead of holding copies, so the store below holds
        // 544 bytes, the size of a single image.
        EXPECT_EQ(e[0].data, e[k].data);
        for (uint32_t b = 0; b < 128; ++b)
            ASSERT_EQ(0, e[k].block[b]);
    }
    EXPECT_EQ(255, e[0].data[0]);
    EXPECT_EQ(18, e[0].data[543]);
    EXPECT_EQ(544u, t->map.shadows.store.Count());
    // 64 samples at 2 bits each make 16 bytes per row, across 64 rows.
    for (uint32_t k = 0; k < 16 * 64; ++k)
        ASSERT_EQ(0, t->map.blend.bytes[k]);
    EXPECT_EQ(0u, t->tex.textureCount);
    EXPECT_EQ(0, t->tex.lightColour);
    TrnDestroy(t);
}

TEST(Trn, LightColourFromBytes) {
    const float rect[4] = {0, 0, 3072, 3072};
    TrnTerrain* t = TrnCreateDefault(rect, 0);
    ASSERT_TRUE(t);
    // (255, 255, 255) dims to (38, 38, 38): 5:6:5 of (5, 9, 5).
    const uint8_t white[3] = {255, 255, 255};
    TrnSetLightColourRgb(t, white);
    // The value is packed 5:6:5 with red in the top five bits.
    EXPECT_EQ(5 << 11 | 9 << 5 | 5, t->tex.lightColour);
    // Below the limit: blue 20, green 30, red 10 stay; r5 1, g6 7, b5 2.
    const uint8_t dim[3] = {20, 30, 10};
    TrnSetLightColourRgb(t, dim);
    EXPECT_EQ(1 << 11 | 7 << 5 | 2, t->tex.lightColour);
    TrnDestroy(t);
}

// ---- Import -------------------------------------------------------------

TEST_F(TrnMapTest, ImportReadsEveryPart) {
    TrnTestWorking w = Numbered(64, 32);
    for (uint32_t j = 0; j < 32; ++j)
        for (uint32_t i = 0; i < 64; ++i) {
            w.surface[w.At(i, j)] = uint8_t((i + j) % 3);
            w.intensity[w.At(i, j)] = uint8_t(i * 3 + j);
        }
    w.textures = {9, 8, 7};
    // The imported flags below come back with the top bit cleared: 0xff becomes 0x7f and 0x81
    // becomes 0x01, while 0x3c is unchanged.
    w.flags = {0xff, 0x3c, 0x81};
    w.shadows[1] = "\x05\x06\x07";
    w.blocks[1] = std::string(128, '\x42');
    w.ambient = 0;
    // Zero ambient and sun level are read back as 0.01, as the checks below show.
    w.sunLevel = 0;
    TrnTerrain* t = Import(w.Bytes());
    ASSERT_TRUE(t);
    EXPECT_EQ(64u, t->width);
    EXPECT_EQ(32u, t->height);
    EXPECT_EQ(8u, t->update.viewRadius);  // 25000 / 3072 rounded
    EXPECT_EQ(0.01f, t->tex.ambient);
    EXPECT_EQ(0.01f, t->tex.sunLevel);
    EXPECT_EQ(0.5f, t->tex.sunElevation);
    // The light vector is built from the sun elevation: cosine in x, sine in z.
    EXPECT_EQ(std::cos(0.5f), t->tex.light[0]);
    EXPECT_EQ(std::sin(0.5f), t->tex.light[2]);
    EXPECT_EQ(0x1234, t->tex.lightColour);
    EXPECT_EQ(0.0f, t->tex.shiny.strength);  // no shiny record
    EXPECT_EQ(0.0f, t->rect[0]);
    EXPECT_EQ(6144.0f, t->rect[2]);
    for (uint32_t j = 0; j <= 32; ++j)
        for (uint32_t i = 0; i <= 64; ++i) {
            // Apron positions clamp to the last column (63) and the last row (31) of this 64 x 32
            // chunk.
            const uint32_t ci = i < 64 ? i : 63, cj = j < 32 ? j : 31;
            ASSERT_EQ(float(ci + 1000 * cj), TrnTileGridAt(&t->map.heights, i, j));
            ASSERT_EQ((ci + cj) % 3, TrnTileGridAt(&t->map.surface, i, j));
            ASSERT_EQ(uint8_t(ci * 3 + cj), TrnTileGridAt(&t->map.intensity, i, j));
        }
    uint32_t count = 0;
    const uint32_t* flags = TrnMapGetSurfaceTable(t, &count);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(0x7fu, flags[0]);
    EXPECT_EQ(0x3cu, flags[1]);
    EXPECT_EQ(0x01u, flags[2]);
    EXPECT_EQ(7, t->map.surfaceTextures[2]);
    // Sample (1, 0) has surface index (1 + 0) mod 3 = 1, so it reads flags entry 1.
    EXPECT_EQ(0x3cu, TrnMapSurfaceFlagsAt(t, 1, 0));
    const TrnShadowEntry* e = t->map.shadows.entries;
    // Shadow entry 0 was left empty. Entry 1 carries the three bytes written and its 128-byte
    // block.
    EXPECT_EQ(0u, e[0].size);
    EXPECT_EQ(3u, e[1].size);
    EXPECT_EQ(0, memcmp("\x05\x06\x07", e[1].data, 3));
    EXPECT_EQ(0x42, e[1].block[127]);
    EXPECT_EQ(0, e[0].block[0]);
    TrnDestroy(t);
}

TEST_F(TrnMapTest, ImportHandsTheShinyRecordOver) {
    TrnTestWorking w;
    w.shiny = true;
    TrnTerrain* t = Import(w.Bytes());
    ASSERT_TRUE(t);
    const TrnShiny& s = t->tex.shiny;
    EXPECT_EQ(1.5f, s.normalScale);
    EXPECT_EQ(-20.0f, s.height);
    EXPECT_EQ(0.25f, s.scale);
    EXPECT_EQ(0.75f, s.strength);
    // No name list was given, so the shiny record keeps its values but gets no texture name.
    EXPECT_EQ(0u, s.texture.Count());
    TrnDestroy(t);
}

TEST_F(TrnMapTest, ImportNamesTexturesAndTheShinyOne) {
    TrnTestWorking w;
    w.shiny = true;
    static const wchar_t kNames[] = L"shine.tex\0grass.tex\0rock.tex\0";
    for (uint32_t flags : {0u, 8u}) {
        SCOPED_TRACE(flags);
        TrnTerrain* t = Import(w.Bytes(), flags, kNames);
        ASSERT_TRUE(t);
        const TrnTexState& tex = t->tex;
        const std::wstring list(tex.textureNames.Data(), tex.textureNames.Count());
        // With flag 8, the first name becomes the shiny texture and leaves the list. That leaves
        // two names, 10 + 9 = 19 characters with their terminators. Without the flag, all three
        // names stay and the shiny texture is unnamed.
        if (flags) {
            EXPECT_EQ(2u, tex.textureCount);
            EXPECT_EQ(std::wstring(L"grass.tex\0rock.tex\0", 19), list);
            EXPECT_STREQ(L"shine.tex", tex.shiny.texture.Data());
            EXPECT_EQ(0.75f, tex.shiny.strength);  // the values already held
        } else {
            EXPECT_EQ(3u, tex.textureCount);
            EXPECT_EQ(0u, tex.shiny.texture.Count());
        }
        TrnDestroy(t);
    }
    // An empty list with the flag: no first name to take.
    TrnTerrain* t = Import(w.Bytes(), 8, kNoNames);
    ASSERT_TRUE(t);
    EXPECT_EQ(0u, t->tex.textureCount);
    EXPECT_EQ(0u, t->tex.shiny.texture.Count());
    TrnDestroy(t);
}

TEST_F(TrnMapTest, ImportViewDistance) {
    // The radius is the distance divided by 3072, rounded: 25000 gives 8.14, so 8, and 10752 gives
    // 3.5, so 4. These cases never go below 3, and huge or infinite distances stop at 4194303.
    static const struct { float distance; uint32_t radius; } kCases[] = {
        {0, 3}, {9215, 3}, {10752, 4}, {25000, 8}, {1e30f, 4194303}, {std::numeric_limits<float>::infinity(), 4194303},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        TrnTestWorking w;
        w.viewDistance = c.distance;
        TrnTerrain* t = Import(w.Bytes());
        ASSERT_TRUE(t);
        EXPECT_EQ(c.radius, t->update.viewRadius);
        TrnDestroy(t);
    }
}

static std::vector<float> g_reports;
// Records each reported value so the test can compare them with the expected step ends.
static void OnProgress(uint32_t, void*, float current) {
    g_reports.push_back(current);
}

TEST_F(TrnMapTest, ImportStepsTakeTheirShareOfTheRange) {
    MsProgressInit(&progress, OnProgress, nullptr);
    // Imports in this test report into a range of 0.5 pushed on top of the initial entry.
    MsProgressPush(&progress, 0.5f);
    for (bool shiny : {false, true}) {
        SCOPED_TRACE(shiny);
        g_reports.clear();
        // Reset before each import so both runs report from the same starting point.
        progress.base = 0;
        TrnTestWorking w;
        w.shiny = shiny;
        TrnTerrain* t = Import(w.Bytes());
        ASSERT_TRUE(t);
        // Weights 0.04, 0.1 x 5, 0.12, 0.12, 0.04, 0.12 of a range of 0.5;
        // the optional step takes its share whether or not the record is there.
        static const float kEnds[] = {0.02f, 0.07f, 0.12f, 0.17f, 0.22f, 0.27f, 0.32f, 0.38f, 0.44f, 0.46f, 0.52f};
        ASSERT_EQ(std::size(kEnds), g_reports.size());
        for (size_t k = 0; k < std::size(kEnds); ++k)
            EXPECT_NEAR(kEnds[k], g_reports[k], 1e-6) << k;
        // The import popped everything it pushed, leaving the initial entry and the 0.5 range.
        EXPECT_EQ(2u, progress.stack.Count());
        TrnDestroy(t);
    }
}

TEST_F(TrnMapTest, ImportRefusesMalformedChunks) {
    struct Case {
        const char* name;
        void (*edit)(TrnTestWorking*);
        size_t cut;  // bytes dropped from the end after the edit
    };
    // Each case edits a valid default working chunk, then drops cut bytes from the end. For
    // example, 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32 bits.
    static const Case kCases[] = {
        {"signature", [](TrnTestWorking* w) { w->signature = 0x87821135; }, 0},
        {"version", [](TrnTestWorking* w) { w->version = 16; }, 0},
        {"width not a multiple of 32", [](TrnTestWorking* w) { w->width = 48; }, 0},
        {"height not a multiple of 32", [](TrnTestWorking* w) { w->height = 40; }, 0},
        {"no samples", [](TrnTestWorking* w) { w->height = 0; }, 0},
        {"too many samples", [](TrnTestWorking* w) { w->width = 8192, w->height = 2080; }, 0},
        {"product wraps", [](TrnTestWorking* w) { w->width = 0x10000, w->height = 0x10000; }, 0},
        {"negative view distance", [](TrnTestWorking* w) { w->viewDistance = -1; }, 0},
        {"view distance NaN", [](TrnTestWorking* w) { w->viewDistance = std::numeric_limits<float>::quiet_NaN(); }, 0},
        {"sun above pi/2", [](TrnTestWorking* w) { w->elevation = std::nextafter(1.5707964f, 2.0f); }, 0},
        {"sun below 0", [](TrnTestWorking* w) { w->elevation = -0.001f; }, 0},
        {"height NaN", [](TrnTestWorking* w) { w->heights[77] = std::numeric_limits<float>::quiet_NaN(); }, 0},
        {"height infinite", [](TrnTestWorking* w) { w->heights[5] = -std::numeric_limits<float>::infinity(); }, 0},
        {"surface index past the table", [](TrnTestWorking* w) { w->surface[2000] = 1; }, 0},
        {"surface tables differ", [](TrnTestWorking* w) { w->flags = {0, 0}; }, 0},
        {"no surface entries", [](TrnTestWorking* w) { w->flags = {}, w->textures = {}; }, 0},
        {"blend bits short", [](TrnTestWorking* w) { w->blend.pop_back(); }, 0},
        {"intensity short", [](TrnTestWorking* w) { w->intensity.pop_back(); }, 0},
        {"shadow blob past its sub-chunk", [](TrnTestWorking* w) { w->shadows[1] = "abc", w->shadowSize = 132 + 4 + 2; }, 0},
        {"shadow block past its sub-chunk", [](TrnTestWorking* w) { w->shadowSize = 2 * 132 - 1; }, 0},
        {"no end tag", [](TrnTestWorking*) {}, 5},
        {"shiny cut", [](TrnTestWorking* w) { w->shiny = true; }, 5 + 3},
        {"header cut", [](TrnTestWorking*) {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TrnTestWorking w;
        c.edit(&w);
        std::string bytes = w.Bytes();
        if (std::string(c.name) == "header cut")
            bytes = bytes.substr(0, 8 + 5 + 20);
        bytes = bytes.substr(0, bytes.size() - c.cut);
        LogWatch log;
        EXPECT_EQ(nullptr, Import(bytes));
        // Every refusal leaves at least one log line naming TrnImport.
        EXPECT_GE(log.Count(L"TrnImport()"), 1);
        EXPECT_EQ(1u, progress.stack.Count());  // every step popped what it pushed
    }
}

// ---- The Terrain kind ---------------------------------------------------

TEST_F(TrnMapTest, KindImportLogsFailures) {
    MapRecord map;
    // 6144 x 3072 matches the default working chunk, so the good import and TrnKindCreate both
    // give 64 x 32.
    map.params.rect[2] = 6144;
    map.params.rect[3] = 3072;
    const std::string good = TrnTestWorking().Bytes();
    const auto* data = reinterpret_cast<const uint8_t*>(good.data());
    {
        LogWatch log;
        const std::string bad = good.substr(0, 40);
        // On failure the kind returns 0, leaves map.terrain null, and logs one failure line.
        EXPECT_EQ(0u, TrnKindImport(2, L"t.map", 0, 0, uint32_t(bad.size()), data, kNoNames, &progress, &map));
        EXPECT_EQ(nullptr, map.terrain);
        EXPECT_EQ(1, log.Count(L"Terrain: Failed to import data."));
    }
    {
        SCOPED_TRACE("no texture list");
        LogWatch log;
        // A null name list is refused even though the chunk itself is valid.
        EXPECT_EQ(0u, TrnKindImport(2, L"t.map", 0, 0, uint32_t(good.size()), data, nullptr, &progress, &map));
        EXPECT_EQ(1, log.Count(L"Terrain: Failed to import data."));
    }
    {
        SCOPED_TRACE("empty chunk beside a list");
        LogWatch log;
        EXPECT_EQ(0u, TrnKindImport(2, L"t.map", 0, 0, 0, nullptr, L"a\0", &progress, &map));
        EXPECT_EQ(1, log.Count(L"Terrain: Failed to import data."));
    }
    // The same good chunk with a third argument of 1 returns 0, while 0 succeeds on the next line.
    EXPECT_EQ(0u, TrnKindImport(2, L"t.map", 1, 0, uint32_t(good.size()), data, kNoNames, &progress, &map));
    ASSERT_EQ(1u, TrnKindImport(2, L"t.map", 0, 0, uint32_t(good.size()), data, kNoNames, &progress, &map));
    ASSERT_TRUE(map.terrain);
    TrnKindDestroy(2, &map);
    EXPECT_EQ(nullptr, map.terrain);
    MapSize size = {};
    // Create ignores size here and builds a default terrain from map.params.rect.
    ASSERT_EQ(1u, TrnKindCreate(&size, 0, 2, &progress, &map));
    EXPECT_EQ(64u, map.terrain->width);
    EXPECT_EQ(32u, map.terrain->height);
    TrnKindDestroy(2, &map);
    // 5000 samples across exceeds the 4096 limit, so creation fails and map.terrain stays null.
    map.params.rect[2] = 96.0f * 5000;
    // Catches the log line the refused size produces.
    LogWatch log;
    EXPECT_EQ(0u, TrnKindCreate(&size, 0, 2, &progress, &map));
    EXPECT_EQ(nullptr, map.terrain);
}

TEST(TrnDeathTest, KindServerContexts) {
    MapRecord map;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    MapSize size = {};
    // A third argument of 2 aborts in TrnKind.cpp for create, import and bloat alike.
    EXPECT_DEATH(TrnKindCreate(&size, 2, 2, &progress, &map), "Client cannot create server maps\\s+\\S*TrnKind\\.cpp");
    const uint8_t byte = 0;
    EXPECT_DEATH(TrnKindImport(2, L"t", 2, 0, 1, &byte, kNoNames, &progress, &map),
                 "Clients cannot create server maps\\s+\\S*TrnKind\\.cpp");
    MapBloatState state = {};
    Array<uint8_t> out(16);
    EXPECT_DEATH(TrnKindBloat(2, 1, 1, &byte, kNoNames, &state, &progress, &out),
                 "Clients cannot bloat server maps\\s+\\S*TrnKind\\.cpp");
}
