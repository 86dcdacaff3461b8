#include "ExeTime.h"
#include "GrDevice.h"
#include "GrTransform.h"
#include "LogWatch.h"
#include "Map.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "MapVisDataWriter.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// A map of 32 x 32 chunks of 3072 units, centred on the origin. With the
// eye at (0, 0) it stands in chunk (16, 16), 512 cells from the west and
// north edges: the window starts 128 cells (4 chunks) in, so the eye's
// block is (192, 192) and window block i lies 192 i units east of
// -36864. Window chunk 10 (blocks 160-175) is map chunk 14.
constexpr float kHalf = 16 * 3072;
constexpr uint32_t kChunks = 32;

static uint32_t s_ridgeColumn = ~0u;  // map chunk column of a ridge 3000 units high

static bool RidgeHeights(const MapRecord*, uint32_t column, uint32_t, float heights[33 * 33]) {
    for (uint32_t i = 0; i < 33 * 33; ++i)
        heights[i] = column == s_ridgeColumn ? -3000.0f : 0.0f;
    return true;
}

static std::string MapFile(const std::string* visData) {
    const float rect[4] = {-kHalf, -kHalf, kHalf, kHalf};
    static const uint32_t guid[4] = {1, 2, 3, 4};
    MapFileWriter file;
    file.Add(MapTestId(0, 2), MapHeaderChunk()).Add(MapTestId(12, 2), MapParamsChunk(rect, 3u << 24, guid));
    if (visData)
        file.Add(MapTestId(20, 2), *visData);
    return file.Bytes();
}

static MapRecord* LoadFile(const std::string& file) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    return MapFileLoad(0, L"vis", 0, uint32_t(file.size()), reinterpret_cast<const uint8_t*>(file.data()),
                       &progress);
}

static void* MapRecordVisData() {
    return static_cast<MapRecord*>(PropGet(kPropSlotMap))->visData;
}

class MapVis : public testing::Test {
protected:
    PropContext* props = nullptr;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        s_ridgeColumn = ~0u;
        MapVisSetHeightSource(RidgeHeights);
        MapVisSetRowCulling(nullptr);
        MapVisSetVisDataEnabled(1);
    }
    void TearDown() override {
        MapSetCurrent(nullptr);
        MapVisSetHeightSource(nullptr);
        MapVisSetRowCulling(nullptr);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    void Load(const std::string* visData = nullptr) {
        MapRecord* map = LoadFile(MapFile(visData));
        ASSERT_TRUE(map);
        MapSetCurrent(map);
    }
    static bool Bit(uint32_t set, uint32_t level, uint32_t x, uint32_t y) {
        const uint32_t* words = MapVisGetLevel(set, level, nullptr);
        return words[y * MapVisRowWords(level) + x / 32] >> (x % 32) & 1;
    }
    static uint32_t Update(float x, float y, float z, float threshold, uint32_t* water = nullptr) {
        uint32_t changed = 2, visible = 2;
        uint32_t answer = MapVisUpdate(&changed, &visible, x, y, z, threshold);
        EXPECT_EQ(answer, visible);
        if (water)
            *water = visible;
        return changed;
    }
};

TEST_F(MapVis, AStillCameraRecomputesNothing) {
    Load();
    EXPECT_EQ(1u, Update(0, 0, -100, 1));
    EXPECT_EQ(0u, Update(0, 0, -100, 1));
    EXPECT_EQ(0u, Update(50, -50, -100, 1));  // within the eye's block
    // Descending never sweeps; rising more than 50 units does.
    EXPECT_EQ(0u, Update(0, 0, -20, 1));
    EXPECT_EQ(0u, Update(0, 0, -149, 1));  // 49 above the last sweep
    EXPECT_EQ(1u, Update(0, 0, -151, 1));  // 51 above it
    EXPECT_EQ(0u, Update(0, 0, -151, 1));
    // Another block, another water level, or a reset.
    EXPECT_EQ(1u, Update(200, 0, -151, 1));
    EXPECT_EQ(1u, Update(200, 0, -151, 0));
    MapVisReset();
    EXPECT_EQ(1u, Update(200, 0, -151, 0));
    EXPECT_EQ(0u, Update(200, 0, -151, 0));
}

// Flat land on the water plane hides nothing: every block of the map in
// the window but its outermost ring is seen, and with the water at the
// ground the water is seen wherever the land is.
TEST_F(MapVis, AMapWithoutVisDataYieldsBothSetsFromTheTerrain) {
    MapVisSetHeightSource(nullptr);
    Load();
    ASSERT_EQ(nullptr, MapRecordVisData());
    uint32_t water = 0;
    Update(0, 0, -100, 0, &water);
    EXPECT_EQ(1u, water);
    for (uint32_t y = 1; y < 399; ++y)
        for (uint32_t x = 1; x < 399; ++x) {
            ASSERT_TRUE(Bit(0, 0, x, y)) << x << ", " << y;
            ASSERT_TRUE(Bit(1, 0, x, y)) << x << ", " << y;
        }
    for (uint32_t i = 0; i < 400; ++i) {
        EXPECT_FALSE(Bit(0, 0, i, 0));
        EXPECT_FALSE(Bit(0, 0, 0, i));
        EXPECT_FALSE(Bit(0, 0, i, 399));
        EXPECT_FALSE(Bit(0, 0, 399, i));
    }
    // Water below the land (a positive threshold) is never seen.
    Update(0, 0, -100, 1, &water);
    EXPECT_EQ(0u, water);
    const uint32_t* end;
    const uint32_t* words = MapVisGetLevel(1, 0, &end);
    EXPECT_EQ(400u * 13u, uint32_t(end - words));
    for (; words < end; ++words)
        ASSERT_EQ(0u, *words);
}

// Near the map's south-west corner the window reaches past the map: the
// blocks out there are a wall, never seen.
TEST_F(MapVis, BlocksOffTheMapAreNeverSeen) {
    Load();
    // Eye cell (10, 1013): chunk (0, 31); window origin cell (-384, 608),
    // so the map's columns start at window block 192 and its rows end
    // before window block 208.
    Update(-kHalf + 10 * 96 + 1, -kHalf + 10 * 96 + 1, -100, 1);
    for (uint32_t x = 1; x < 399; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(x >= 192, Bit(0, 0, x, 200));
    }
    for (uint32_t y = 1; y < 399; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(y < 208, Bit(0, 0, 250, y));
    }
}

// A ridge 3000 units high in map chunk 14 (window blocks 160-175), the eye
// 100 units up at window block 192: the ridge's face is seen, the land
// behind it is not, the land before it is.
TEST_F(MapVis, ARidgeHidesTheLandBehindIt) {
    s_ridgeColumn = 14;
    Load();
    Update(0, 0, -100, 1);
    for (uint32_t x = 1; x < 160; ++x)
        EXPECT_FALSE(Bit(0, 0, x, 192)) << x;
    EXPECT_TRUE(Bit(0, 0, 175, 192));
    for (uint32_t x = 176; x < 399; ++x)
        EXPECT_TRUE(Bit(0, 0, x, 192)) << x;
    // East of the eye nothing stands in the way.
    EXPECT_TRUE(Bit(0, 0, 398, 192));
}

// VisData entries with very high block tops (20000 units up) in map chunk
// 12 (window blocks 128-143) make that land visible over the ridge; the
// switch turns them off.
TEST_F(MapVis, VisDataTopsShowLandOverTheRidge) {
    s_ridgeColumn = 14;
    std::vector<MapVisDataEntry> entries(kChunks * kChunks);
    const std::string highEverywhere = std::string("\x01\x01\xfe", 3);  // 1 + 1 + 254 blocks of value 1
    for (uint32_t row = 0; row < kChunks; ++row)
        entries[12 + kChunks * row] = {0, -20000, highEverywhere};
    std::string chunk = MapVisDataChunk(300, entries);
    Load(&chunk);
    ASSERT_NE(nullptr, MapRecordVisData());
    EXPECT_EQ(300, MapVisGetMargin());
    Update(0, 0, -100, 1);
    for (uint32_t x = 128; x < 144; ++x)
        EXPECT_TRUE(Bit(0, 0, x, 192)) << x;
    for (uint32_t x = 144; x < 160; ++x)
        EXPECT_FALSE(Bit(0, 0, x, 192)) << x;
    MapToggleVisDebug();
    EXPECT_EQ(1u, Update(0, 0, -100, 1));
    for (uint32_t x = 128; x < 160; ++x)
        EXPECT_FALSE(Bit(0, 0, x, 192)) << x;
    // The margin stays the map's; the facade reads the same words.
    EXPECT_EQ(300, MapVisGetMargin());
    const uint32_t *end, *visEnd;
    EXPECT_EQ(MapVisGetLevel(1, 2, &visEnd), MapGetVisibility(1, 2, &end));
    EXPECT_EQ(visEnd, end);
    MapToggleVisDebug();
    EXPECT_EQ(1u, Update(0, 0, -100, 1));
    for (uint32_t x = 128; x < 144; ++x)
        EXPECT_TRUE(Bit(0, 0, x, 192)) << x;
}

TEST_F(MapVis, EachLevelOrsTwoByTwoBlocksOfTheOneBelow) {
    s_ridgeColumn = 14;
    Load();
    Update(0, 0, -100, 0);
    for (uint32_t set = 0; set < 2; ++set)
        for (uint32_t level = 1; level < kMapVisLevels; ++level) {
            uint32_t side = 400 >> level;
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x) {
                    bool any = Bit(set, level - 1, 2 * x, 2 * y) || Bit(set, level - 1, 2 * x + 1, 2 * y) ||
                               Bit(set, level - 1, 2 * x, 2 * y + 1) || Bit(set, level - 1, 2 * x + 1, 2 * y + 1);
                    ASSERT_EQ(any, Bit(set, level, x, y)) << set << " " << level << " " << x << " " << y;
                }
            // Padding bits past the side stay clear.
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = side; x < MapVisRowWords(level) * 32; ++x)
                    ASSERT_FALSE(Bit(set, level, x, y));
        }
    EXPECT_TRUE(Bit(0, 4, 12, 12));
    EXPECT_FALSE(Bit(0, 4, 0, 12));  // behind the ridge and the border
}

// The culling's rows count from the south of the window; only window row
// 200 (the culling's row 199) is in view, and of it the cells 190 to 194.
static int32_t s_originColumn, s_firstRow, s_endRow;
static void OneRowInView(int32_t originColumn, int32_t firstRow, int32_t endRow, int32_t (*spans)[2]) {
    s_originColumn = originColumn;
    s_firstRow = firstRow;
    s_endRow = endRow;
    for (int32_t i = 0; i < 400; ++i)
        spans[i][0] = spans[i][1] = 0;
    spans[199][0] = originColumn + 190;
    spans[199][1] = originColumn + 195;
}

TEST_F(MapVis, RowCullingKeepsTheSpansInView) {
    Load();
    MapVisSetRowCulling(OneRowInView);
    Update(0, 0, -100, 1);
    // The window's west edge is -36864 (cell column 128), its north edge
    // 36864: 192-unit cells -192 and 192.
    EXPECT_EQ(-192, s_originColumn);
    EXPECT_EQ(-208, s_firstRow);
    EXPECT_EQ(192, s_endRow);
    for (uint32_t y = 0; y < 400; ++y)
        for (uint32_t x = 0; x < 400; ++x)
            ASSERT_EQ(y == 200 && x >= 190 && x < 195, Bit(0, 0, x, y)) << x << ", " << y;
}

// With a graphics device and no stand-in, the current view culls the rows:
// straight down from 5000 units up onto a far rectangle of 3600 units a
// side centred on the origin, the view reaches 192-unit cells -10 to 9 each
// way (floor(-1800 / 192) to ceil(1800 / 192) - 1): window blocks 182 to
// 201 in both directions, the window's west edge being cell -192 and its
// north edge cell 192.
TEST_F(MapVis, TheViewCullingKeepsWhatTheViewReaches) {
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetDefault(device);
    const float far[4] = {-1800, -1800, 1800, 1800};
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {0, 0, -5000}, {0, 0, 0}, {0, 1, 0});
    GrTransformIdentity(kGrTransformProjection);
    GrTransformFrustum(kGrTransformProjection, far, 5000);
    Load();
    Update(0, 0, -100, 1);
    for (uint32_t y = 1; y < 399; ++y)
        for (uint32_t x = 1; x < 399; ++x)
            ASSERT_EQ(x >= 182 && x <= 201 && y >= 182 && y <= 201, Bit(0, 0, x, y)) << x << ", " << y;
    GrDeviceSetDefault(nullptr);
    HandleClose(device);
    GrTransformIdentity(kGrTransformView);
    GrTransformIdentity(kGrTransformProjection);
}

// ---- The VisData chunk ----

static const float kOneChunk[4] = {0, 0, 3072, 3072};

static MapVisData* Import(const std::string& chunk, bool* refused, const float* rect = kOneChunk) {
    return MapVisDataImport(rect, uint32_t(chunk.size()), reinterpret_cast<const uint8_t*>(chunk.data()), refused);
}

static std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(char(v));
    return out;
}

// Each byte b is one block of b x scale + base (0 none); a byte equal to
// the one before is one block and then a count of further blocks; the byte
// after a count is never a repetition.
TEST(MapVisData, RunLengthEntries) {
    static const struct {
        const char* what;
        std::string bytes;
        std::vector<std::pair<uint32_t, float>> runs;  // {blocks, value} in order; 0 means untouched
    } kCases[] = {
        {"one run of all blocks", Bytes({4, 4, 254}), {{256, 4 * 10 - 1000}}},
        {"a lone byte, then a run", Bytes({2, 3, 3, 253}), {{1, 2 * 10 - 1000}, {255, 3 * 10 - 1000}}},
        {"zero bytes skip blocks", Bytes({0, 0, 200, 9, 9, 52}), {{202, 0}, {54, 9 * 10 - 1000}}},
        {"a byte after a count is no repetition",
         Bytes({7, 7, 0, 7, 7, 252}),
         {{2, 7 * 10 - 1000}, {254, 7 * 10 - 1000}}},
        {"bytes after the 256th block are not read", Bytes({1, 1, 254, 99, 99}), {{256, 1 * 10 - 1000}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        bool refused = true;
        MapVisData* data = Import(MapVisDataChunk(100, {{-1000, 10, c.bytes}}), &refused);
        ASSERT_TRUE(data);
        EXPECT_FALSE(refused);
        EXPECT_EQ(100, MapVisDataMargin(data));
        float tops[256];
        for (float& t : tops)
            t = -50;  // any entry value here is higher
        MapVisDataMerge(data, 0, 0, tops);
        uint32_t block = 0;
        for (const auto& run : c.runs)
            for (uint32_t i = 0; i < run.first; ++i, ++block)
                ASSERT_EQ(run.second ? run.second : -50, tops[block]) << block;
        EXPECT_EQ(256u, block);
        // Only where the entry is higher (smaller z).
        for (float& t : tops)
            t = -5000;
        MapVisDataMerge(data, 0, 0, tops);
        for (float t : tops)
            EXPECT_EQ(-5000, t);
        // Chunks outside the table are left alone.
        MapVisDataMerge(data, 1, 0, tops);
        MapVisDataMerge(data, 0, 1, tops);
        MapVisDataDestroy(data);
    }
}

TEST(MapVisData, NoEntryLeavesTheChunkAlone) {
    const float rect[4] = {0, 0, 6144, 3072};  // two chunks
    bool refused = true;
    MapVisData* data = Import(MapVisDataChunk(240, {{}, {0, -1, Bytes({5, 5, 254})}}), &refused, rect);
    ASSERT_TRUE(data);
    float tops[256] = {};
    MapVisDataMerge(data, 0, 0, tops);
    for (float t : tops)
        EXPECT_EQ(0, t);
    MapVisDataMerge(data, 1, 0, tops);
    for (float t : tops)
        EXPECT_EQ(-5, t);
    MapVisDataDestroy(data);
}

// A chunk that is not VisData at all is refused (the chunk is corrupt); one
// whose entries do not hold together is refused with refused set, so that
// the map loads without it.
TEST(MapVisData, Refusals) {
    const std::string good = Bytes({1, 1, 254});
    const std::string chunk = MapVisDataChunk(240, {{0, 1, good}});
    std::string shortTable = chunk;
    shortTable[12] = char(shortTable[12] + 1);  // a table one byte longer than the chunk
    std::string nan = chunk;
    MapPutF32(&nan, 0);  // keep the size honest
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    memcpy(&nan[8], &notANumber, 4);
    const std::vector<uint32_t> past = {13};   // the entry's bytes would start past the table
    const std::vector<uint32_t> beyond = {100};
    static const struct {
        const char* what;
        std::string bytes;
        bool refused;  // else a corrupt chunk
        const char* log;
    } kCases[] = {
        {"short", chunk.substr(0, 15), false, "MapVisDataImport(): chunk of 15 bytes"},
        {"signature", "VISE" + chunk.substr(4), false, "MapVisDataImport(): signature"},
        {"version", MapVisDataChunk(240, {{0, 1, good}}, nullptr, 1), false, "MapVisDataImport(): signature"},
        {"table past the chunk", shortTable, false, "runs past the chunk"},
        {"margin not a number", nan, false, "margin is not a number"},
        {"255 blocks", MapVisDataChunk(240, {{0, 1, Bytes({1, 1, 253})}}), true, "does not describe 256 blocks"},
        {"257 blocks", MapVisDataChunk(240, {{0, 1, Bytes({1, 1, 255})}}), true, "does not describe 256 blocks"},
        {"count byte missing", MapVisDataChunk(240, {{0, 1, Bytes({1, 1})}}), true, "does not describe 256 blocks"},
        {"offset at the table's end", MapVisDataChunk(240, {{0, 1, good}}, &past), true, "does not describe"},
        {"offset beyond the table", MapVisDataChunk(240, {{0, 1, good}}, &beyond), true, "does not describe"},
        {"no room for the offsets", MapVisDataChunk(240, {}), true, "no offset table"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        bool refused = !c.refused;
        float margin = MapVisGetMargin();
        EXPECT_EQ(nullptr, Import(c.bytes, &refused));
        EXPECT_EQ(c.refused, refused);
        EXPECT_EQ(margin, MapVisGetMargin());
        std::wstring wide(c.log, c.log + strlen(c.log));
        EXPECT_EQ(1, log.Count(wide.c_str()));
    }
}

TEST_F(MapVis, AMapWithBadVisDataEntriesLoadsWithout) {
    std::vector<MapVisDataEntry> entries(kChunks * kChunks);
    entries[5] = {0, -1, Bytes({1, 1, 200})};
    std::string chunk = MapVisDataChunk(240, entries);
    {
        LogWatch log;
        Load(&chunk);
        EXPECT_EQ(nullptr, MapRecordVisData());
        EXPECT_EQ(1, log.Count(L"MapVisDataImport(): entry 5"));
        EXPECT_EQ(240, MapVisGetMargin());
    }
    // A chunk that is not VisData fails the load.
    std::string wrong = "VISX" + chunk.substr(4);
    EXPECT_EQ(nullptr, LoadFile(MapFile(&wrong)));
}
