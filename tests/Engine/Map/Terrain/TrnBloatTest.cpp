/*
 * Tests that TrnBloat turns a stored terrain chunk, built by TrnTestStored, into the working form,
 * and that TrnImport and the map loader accept what it writes. Parse splits the output, after its
 * first 8 bytes, into records of a tag byte, a 4-byte size and a payload; F32 and U32 read fields
 * out of those payloads. The fixture holds the progress object, the output array and the map rect.
 * Bloat clears the output and runs TrnBloat, and Import reads that output, so Bloat must run
 * first. The tests cover header fields, the sun and light codes, packed tables, shadows, refusals,
 * the TrnKindBloat wrapper and a whole map file bloated and then loaded.
 */
#include "LogWatch.h"
#include "MapData.h"
#include "MapLocal.h"
#include "Riff.h"
#include "TrnChunkWriter.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>
#include <map>

// One record of the working form: the tag is a single byte, the size is the four bytes after it in
// host order, and the payload is the next size bytes.
struct SubChunk {
    uint32_t tag;
    uint32_t size;
    std::string payload;
};

// The working form's sub-chunks in order, each size checked to fit.
static std::vector<SubChunk> Parse(const Array<uint8_t>& out) {
    std::vector<SubChunk> list;
    const std::string bytes(reinterpret_cast<const char*>(out.Data()), out.Count());
    // Skips the 8 leading bytes, which StoredChunkBecomesTheWorkingForm reads as two 32-bit words.
    // A record needs at least 5 bytes for its tag and size, so a tail shorter than that ends the
    // loop and then fails the check at the end.
    size_t p = 8;
    while (p + 5 <= bytes.size()) {
        SubChunk c;
        c.tag = uint8_t(bytes[p]);
        memcpy(&c.size, bytes.data() + p + 1, 4);
        p += 5;
        // Tag 3 after tag 7 is the shiny record; sizes are trusted here only
        // for tags whose payload the bloat knows in advance or patches.
        if (c.size > bytes.size() - p) {
            ADD_FAILURE() << "sub-chunk " << c.tag << " of " << c.size << " bytes runs past the end";
            break;
        }
        c.payload = bytes.substr(p, c.size);
        p += c.size;
        list.push_back(c);
    }
    // The records must end exactly at the last byte; an early break or a leftover tail fails here.
    EXPECT_EQ(bytes.size(), p);
    return list;
}

// Reads 4 bytes through memcpy, so the offset need not be aligned; offset + 4 must lie within s,
// since nothing checks it.
static float F32(const std::string& s, size_t offset) {
    float v;
    memcpy(&v, s.data() + offset, 4);
    return v;
}

static uint32_t U32(const std::string& s, size_t offset) {
    uint32_t v;
    memcpy(&v, s.data() + offset, 4);
    return v;
}

class TrnBloatTest : public testing::Test {
protected:
    MsProgress progress;
    Array<uint8_t> out{256};
    // The default rect fits the default 2 x 1 tile chunk: 64 x 32 samples at 96 units each gives
    // 6144 x 3072.
    float rect[4] = {0, 0, 6144, 3072};
    void SetUp() override { MsProgressInit(&progress, nullptr, nullptr); }

    // Sets the rect's far corner from the chunk's Width and Height times 96; a Height of 0 gives a
    // rect of zero height.
    void FitRect(const TrnTestStored& s) {
        rect[2] = float(s.Width()) * 96;
        rect[3] = float(s.Height()) * 96;
    }
    bool Bloat(const TrnTestStored& s) {
        const std::string bytes = s.Bytes();
        // Clearing first means Parse and Import see only this run's output.
        out.Clear();
        return TrnBloat(rect, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), &progress, &out);
    }
    // The default names literal holds only terminators, so no name comes before the list ends.
    TrnTerrain* Import(const wchar_t* names = L"\0") {
        return TrnImport(rect, 0, out.Count(), out.Data(), names, &progress);
    }
};

TEST_F(TrnBloatTest, StoredChunkBecomesTheWorkingForm) {
    TrnTestStored s;  // 2 x 1 tiles
    s.tiles[0] = TrnTestFlatTile(-250);
    s.tiles[1] = TrnTestFlatTile(40);
    s.tiles[1].blocks[0][4] = 3;  // c[4] = 3: rows of the first block -3, -3, 3, 3 around 40
    for (uint32_t k = 0; k < s.surface.size(); ++k)
        s.surface[k] = char(k % 5);
    s.textures = TrnTestPackedTable({1, 2, 3, 4, 5}, 3);
    s.flags = TrnTestPackedTable({0x7f, 0x3c, 0x00, 0x41, 0x02}, 7);
    s.blend[300] = '\x1b';
    s.shadows[1] = std::string("\x02\0\0\0\xff\x12", 6) + std::string(128, '\x33');
    ASSERT_TRUE(Bloat(s));
    const std::vector<SubChunk> list = Parse(out);
    std::vector<uint32_t> tags;
    for (const auto& c : list)
        tags.push_back(c.tag);
    // Records in order: header, tag 1, surface, textures (4), flags (5), blend (3), intensity (9),
    // shadows (7), end (255). Tag 3 appears again after 7 only for a shiny record.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 4, 5, 3, 9, 7, 255}), tags);
    EXPECT_EQ(0x87821134u, U32(std::string(reinterpret_cast<const char*>(out.Data()), 8), 0));
    EXPECT_EQ(17u, U32(std::string(reinterpret_cast<const char*>(out.Data()), 8), 4));
    const std::string& h = list[0].payload;
    ASSERT_EQ(26u, h.size());
    EXPECT_EQ(64u, U32(h, 0));
    EXPECT_EQ(32u, U32(h, 4));
    EXPECT_EQ(8 * 3072.0f, F32(h, 8));
    // The default elevation code of 127 becomes pi / 4; SunAndLightCodes shows the code scaled by
    // pi / 508.
    EXPECT_EQ(0.78539818f, F32(h, 12));
    EXPECT_EQ(0xBEEF, uint8_t(h[16]) | uint8_t(h[17]) << 8);
    EXPECT_EQ(51 * 0.007843138f, F32(h, 18));
    EXPECT_EQ(102 * 0.007843138f, F32(h, 22));
    // Each packed table is unpacked to its count byte followed by one byte per value.
    EXPECT_EQ(std::string("\x05\x01\x02\x03\x04\x05", 6), list[3].payload);
    EXPECT_EQ(std::string("\x05\x7f\x3c\x00\x41\x02", 6), list[4].payload);
    EXPECT_EQ(s.surface, list[2].payload);
    EXPECT_EQ(s.blend, list[5].payload);
    // The two shadow blobs are written one after the other.
    EXPECT_EQ(s.shadows[0] + s.shadows[1], list[7].payload);

    TrnTerrain* t = Import();
    ASSERT_TRUE(t);
    EXPECT_EQ(-250.0f, TrnTileGridAt(&t->map.heights, 31, 31));
    // Tile 1 starts at column 32. Its first block has c[4] = 3, so rows 0 and 1 are 40 - 3 = 37
    // and rows 2 and 3 are 43; column 36 is the next block, which stays flat at 40.
    EXPECT_EQ(37.0f, TrnTileGridAt(&t->map.heights, 32, 0));
    EXPECT_EQ(37.0f, TrnTileGridAt(&t->map.heights, 35, 1));
    EXPECT_EQ(43.0f, TrnTileGridAt(&t->map.heights, 33, 2));
    EXPECT_EQ(40.0f, TrnTileGridAt(&t->map.heights, 36, 0));
    EXPECT_EQ(8u, t->update.viewRadius);
    EXPECT_EQ(2u, t->map.shadows.entries[1].size);
    EXPECT_EQ(0x33, t->map.shadows.entries[1].block[0]);
    EXPECT_EQ(3u, TrnMapSurfaceFlagsAt(t, 3, 0) ? 3u : 0u);
    // surface[3] = 3 % 5 = 3, and entry 3 of the flag table is 0x41, so this cell reads 0x41.
    EXPECT_EQ(0x41u, TrnMapSurfaceFlagsAt(t, 3, 0));
    TrnDestroy(t);
}

TEST_F(TrnBloatTest, HeaderSizes) {
    {
        SCOPED_TRACE("one tile");
        TrnTestStored s;
        s.tilesDown = 1;
        s.tilesAcross = 1;
        s.Resize();
        FitRect(s);
        ASSERT_TRUE(Bloat(s));
        const std::vector<SubChunk> list = Parse(out);
        const std::string& h = list[0].payload;
        // One tile gives a 32 x 32 header.
        EXPECT_EQ(32u, U32(h, 0));
        EXPECT_EQ(32u, U32(h, 4));
        TrnTerrain* t = Import();
        ASSERT_TRUE(t);
        EXPECT_EQ(1u, t->tilesX * t->tilesY);
        TrnDestroy(t);
    }
    {
        // A count of 256 tiles down wraps to 0, while 256 across gives 256 x 32 = 8192 samples.
        SCOPED_TRACE("256 tiles down wrap to none, 256 across");
        TrnTestStored s;
        s.tilesDown = 256;
        s.tilesAcross = 256;
        s.Resize();
        FitRect(s);
        EXPECT_EQ(0.0f, rect[3]);
        ASSERT_TRUE(Bloat(s));
        const std::vector<SubChunk> list = Parse(out);
        const std::string& h = list[0].payload;
        EXPECT_EQ(8192u, U32(h, 0));
        EXPECT_EQ(0u, U32(h, 4));
        LogWatch log;
        // The import refuses a terrain with no rows of samples and logs it; the LogWatch takes
        // that message.
        EXPECT_EQ(nullptr, Import());  // a terrain without samples
    }
}

TEST_F(TrnBloatTest, SunAndLightCodes) {
    static const struct { uint8_t a; float e; bool imports; } kCases[] = {
        {0, 0.0f, true}, {127, 0.78539818f, true}, {254, 1.5707964f, true}, {255, 1.5769806f, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.a);
        TrnTestStored s;
        s.elevation = c.a;
        s.ambient = 0;
        s.sunLevel = 0;
        ASSERT_TRUE(Bloat(s));
        const std::vector<SubChunk> list = Parse(out);
        EXPECT_EQ(c.e, F32(list[0].payload, 12));
        EXPECT_EQ(0.0f, F32(list[0].payload, 18));
        EXPECT_EQ(0.0f, F32(list[0].payload, 22));
        // Flat ground: full light from straight above, none from the horizon.
        if (c.a == 254 || c.a == 0) {
            ASSERT_EQ(9u, list[6].tag);
            // One intensity byte per sample of the 64 x 32 default grid: 255 for a sun straight
            // overhead, 0 for a sun on the horizon.
            ASSERT_EQ(64u * 32, list[6].payload.size());
            for (char v : list[6].payload)
                ASSERT_EQ(c.a ? 255 : 0, uint8_t(v));
        }
        LogWatch log;
        TrnTerrain* t = Import();
        EXPECT_EQ(c.imports, t != nullptr);
        if (t) {
            // The header carries 0 for both levels, yet the import reports 0.01, so a zero level
            // does not come back as zero.
            EXPECT_EQ(0.01f, t->tex.ambient);
            EXPECT_EQ(0.01f, t->tex.sunLevel);
            TrnDestroy(t);
        }
    }
}

TEST_F(TrnBloatTest, IntensityComesFromTheDecodedHeightsAndTheSun) {
    // Flat heights lit at 45 degrees: d = sin 45 = 0.7071 and
    // (1 - (1 - d)^4) x 255 = 253.1; one raised block darkens its edges.
    TrnTestStored s;
    s.tilesAcross = 1;
    // A single flat tile at height 0.
    s.Resize(0);
    FitRect(s);
    s.tiles[0].blocks[27][0] = -500;  // block row 3, column 3: samples 12-15
    ASSERT_TRUE(Bloat(s));
    const std::vector<SubChunk> list = Parse(out);
    // 32 x 32 samples, one byte each.
    ASSERT_EQ(1024u, list[6].payload.size());
    EXPECT_EQ(253, uint8_t(list[6].payload[0]));
    EXPECT_EQ(253, uint8_t(list[6].payload[31 * 32 + 31]));
    EXPECT_EQ(253, uint8_t(list[6].payload[13 * 32 + 13]));  // inside the raised block
    // Column 11 sits just outside the block's columns 12 to 15, so the height step tilts it; the
    // block's flat top stays at 253.
    EXPECT_NE(253, uint8_t(list[6].payload[13 * 32 + 11]));  // beside it
}

TEST_F(TrnBloatTest, ShadowsAndShinyRecord) {
    {
        SCOPED_TRACE("no shiny record");
        TrnTestStored s;
        ASSERT_TRUE(Bloat(s));
        const std::vector<SubChunk> list = Parse(out);
        ASSERT_EQ(9u, list.size());
        EXPECT_EQ(7u, list[7].tag);
        // Two shadow entries of 132 bytes each for the default two tiles.
        EXPECT_EQ(2u * 132, list[7].size);
        EXPECT_EQ(255u, list[8].tag);
    }
    {
        SCOPED_TRACE("shiny record");
        TrnTestStored s;
        s.shiny = true;
        for (uint32_t k = 0; k < 17; ++k)
            s.shinyBytes[k] = char(k * 7);
        ASSERT_TRUE(Bloat(s));
        const std::vector<SubChunk> list = Parse(out);
        // The shiny record adds a tenth record, tag 3 at index 8, just before the end tag.
        ASSERT_EQ(10u, list.size());
        EXPECT_EQ(3u, list[8].tag);
        EXPECT_EQ(17u, list[8].size);
        EXPECT_EQ(s.shinyBytes, list[8].payload);
        TrnTerrain* t = Import();
        ASSERT_TRUE(t);
        // The import takes the strength from the float at offset 13 of the 17-byte record.
        EXPECT_EQ(F32(s.shinyBytes, 13), t->tex.shiny.strength);
        TrnDestroy(t);
    }
    {
        SCOPED_TRACE("no shadow tag: an empty table");
        TrnTestStored s;
        s.hasShadows = false;
        ASSERT_TRUE(Bloat(s));
        const std::vector<SubChunk> list = Parse(out);
        // Without a shadow tag the bloat still writes the table at full size, filled with zeros.
        EXPECT_EQ(std::string(2 * 132, '\0'), list[7].payload);
    }
}

TEST_F(TrnBloatTest, PackedTables) {
    static const struct { std::vector<uint8_t> values; uint32_t w; } kCases[] = {
        {{1}, 1}, {{0, 1, 2, 3, 4, 5, 6, 7, 7, 6}, 3}, {{0x7f, 0x00, 0x55}, 7}, {std::vector<uint8_t>(255, 1), 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.values.size());
        TrnTestStored s;
        s.textures = TrnTestPackedTable(c.values, c.w);
        s.flags = TrnTestPackedTable(c.values, c.w);
        ASSERT_TRUE(Bloat(s));
        const std::vector<SubChunk> list = Parse(out);
        // Widths 1, 3 and 7 all unpack to one byte per value; a count of 255 still fits the count
        // byte.
        const std::string expected = std::string(1, char(c.values.size())) + TrnTestBytesOf(c.values);
        EXPECT_EQ(expected, list[3].payload);
        EXPECT_EQ(expected, list[4].payload);
    }
    // A count of 0 takes one byte and writes nothing.
    TrnTestStored s;
    s.textures = TrnTestPackedTable({}, 0);
    ASSERT_TRUE(Bloat(s));
    std::vector<uint32_t> tags;
    for (const auto& c : Parse(out))
        tags.push_back(c.tag);
    // With a count of 0 no textures record (tag 4) is written.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 5, 3, 9, 7, 255}), tags);
}

TEST_F(TrnBloatTest, RefusesMalformedChunks) {
    struct Case {
        const char* name;
        void (*edit)(TrnTestStored*);
        // Number of bytes cut from the end of the encoded chunk; a cut of 1 drops the end tag.
        size_t cut;
    };
    static const Case kCases[] = {
        {"signature", [](TrnTestStored* s) { s->signature = 1; }, 0},
        {"version", [](TrnTestStored* s) { s->version = 18; }, 0},
        {"bits 6-7 of 0", [](TrnTestStored* s) { s->check = 0; }, 0},
        {"bits 6-7 of 1", [](TrnTestStored* s) { s->check = 1; }, 0},
        {"bits 6-7 of 3", [](TrnTestStored* s) { s->check = 3; }, 0},
        {"spacing 95", [](TrnTestStored* s) { s->spacing = 95; }, 0},
        {"wider than the map", [](TrnTestStored* s) { s->tilesAcross = 3; }, 0},
        {"higher than the map", [](TrnTestStored* s) { s->tilesDown = 2; }, 0},
        {"table of 0-bit values", [](TrnTestStored* s) { s->flags = std::string("\x03\x00", 2); }, 0},
        {"table cut", [](TrnTestStored* s) { s->flags = TrnTestPackedTable({1, 2, 3, 4, 5, 6, 7, 8, 9}, 7).substr(0, 8); }, 0},
        {"heights cut", [](TrnTestStored* s) { s->tiles.pop_back(); s->surface.clear(); s->textures.clear(); s->flags.clear(); s->blend.clear(); s->hasShadows = false; }, 0},
        {"surface cut", [](TrnTestStored* s) { s->surface.resize(100); s->textures.clear(); s->flags.clear(); s->blend.clear(); s->hasShadows = false; }, 0},
        {"blend cut", [](TrnTestStored* s) { s->blend.resize(511); s->hasShadows = false; }, 0},
        {"shadow blob past the end", [](TrnTestStored* s) { s->shadows[1] = std::string("\xff\0\0\0", 4) + "ab"; }, 0},
        {"shadow block short", [](TrnTestStored* s) { s->shadows[1] = std::string(4, '\0') + std::string(100, 'x'); }, 0},
        {"shiny cut", [](TrnTestStored* s) { s->shiny = true, s->shinyBytes = std::string(10, 'x'); }, 1},
        {"no end tag", [](TrnTestStored*) {}, 1},
        {"wrong tag", [](TrnTestStored* s) { s->textures = std::string("\x01\x20", 2) + std::string(1, '\x09'); }, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TrnTestStored s;
        c.edit(&s);
        std::string bytes = s.Bytes();
        bytes = bytes.substr(0, bytes.size() - c.cut);
        // Cases whose contents stop early lose their end tag as well.
        if (std::string(c.name) == "heights cut" || std::string(c.name) == "surface cut" ||
            std::string(c.name) == "blend cut" || std::string(c.name) == "table cut" ||
            std::string(c.name).find("shadow") != std::string::npos)
            bytes = bytes.substr(0, bytes.size() - 1);  // no end tag either: what is there is all there is
        out.Clear();
        LogWatch log;
        EXPECT_FALSE(TrnBloat(rect, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), &progress,
                              &out));
        // Either the bloat itself or the height decoder it calls must log the refusal.
        EXPECT_GE(log.Count(L"TrnBloat()") + log.Count(L"TrnCodecHeightDecode()"), 1);
        // A failed bloat must leave exactly one entry on the progress stack.
        EXPECT_EQ(1u, progress.stack.Count());
    }
}

// Shared with OnProgress and cleared before the test that reads it.
static std::vector<float> g_reports;
static void OnProgress(uint32_t, void*, float current) {
    g_reports.push_back(current);
}

TEST_F(TrnBloatTest, KindBloatThenImportsIntoTheState) {
    TrnTestStored s;
    const std::string bytes = s.Bytes();
    MapBloatState state = {};
    state.params.rect[2] = 6144;
    state.params.rect[3] = 3072;
    MsProgressInit(&progress, OnProgress, nullptr);
    g_reports.clear();
    // Kind 2 bloats and imports into state.terrain, with one name, so one texture.
    ASSERT_EQ(1u, TrnKindBloat(2, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), L"a.tex\0",
                               &state, &progress, &out));
    ASSERT_TRUE(state.terrain);
    EXPECT_EQ(64u, state.terrain->width);
    EXPECT_EQ(1u, state.terrain->tex.textureCount);
    // 11 bloat steps, the bloat's half, 11 import steps, the import's half.
    ASSERT_EQ(24u, g_reports.size());
    // The bloat's steps stay within the first half of the progress range.
    for (uint32_t k = 0; k < 11; ++k)
        EXPECT_LE(g_reports[k], 0.5f);
    EXPECT_NEAR(0.5f, g_reports[11], 1e-6);
    EXPECT_GT(g_reports[12], 0.5f);
    EXPECT_NEAR(1.0f, g_reports[23], 1e-6);
    TrnDestroy(state.terrain);
    // Another target form is left alone; no list is a corrupt chunk.
    out.Clear();
    state.terrain = nullptr;
    EXPECT_EQ(1u, TrnKindBloat(1, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), L"a\0",
                               &state, &progress, &out));
    // Kind 1 returns 1 but writes nothing.
    EXPECT_EQ(0u, out.Count());
    LogWatch log;
    // A null name list returns 0 and leaves state.terrain null.
    EXPECT_EQ(0u, TrnKindBloat(2, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), nullptr,
                               &state, &progress, &out));
    EXPECT_EQ(nullptr, state.terrain);
}

TEST_F(TrnBloatTest, ShippedMapBloatsAndLoadsWithItsTerrain) {
    static const float mapRect[4] = {-3072, -3072, 6144, 3072};  // 96 x 64 samples
    static const uint32_t guid[4] = {9, 8, 7, 6};
    TrnTestStored s;
    s.tilesAcross = 3;
    s.tilesDown = 2;
    s.Resize(-321);
    MapFileWriter file(1);
    // The terrain chunk goes in with the params that carry mapRect and a dependency chunk with two
    // texture names.
    file.Add(MapTestId(0, 1), MapHeaderChunk())
        .Add(MapTestId(12, 1), MapParamsChunk(mapRect, 3u << 24, guid))
        .Add(MapTestId(2, 1), s.Bytes())
        .Add(MapTestId(2, 1, true), MapDependenciesChunk({L"grass.tex", L"rock.tex"}));
    const std::string shipped = file.Bytes();
    Array<uint8_t> bloated;
    // The shipped file is bloated to kind 2 before loading.
    ASSERT_EQ(1u, MapFileBloat(L"s.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()), 0,
                               2, &progress, &bloated, nullptr, nullptr));
    // The progress object is reset so the load starts from a clean stack.
    MsProgressInit(&progress, nullptr, nullptr);
    MapRecord* map = MapFileLoad(0, L"s.map", 0, bloated.Count(), bloated.Data(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->terrain);
    EXPECT_EQ(96u, map->terrain->width);
    // The last sample, column 95 and row 63, holds the height given to Resize.
    EXPECT_EQ(-321.0f, TrnTileGridAt(&map->terrain->map.heights, 95, 63));
    // The two dependency names become two textures.
    EXPECT_EQ(2u, map->terrain->tex.textureCount);
    MapDestroy(map);
}
