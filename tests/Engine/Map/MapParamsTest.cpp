/*
 * Tests the import of the map parameters chunk and the mission chunk, plus the defaults each one
 * gets without a chunk. MapParamsImport returns 1 on success. On failure it returns 0, logs one
 * line naming the function and leaves the params unchanged. MapParamsApply copies the version's
 * map format and lighting mode into the model globals, and MapParamsRelease sets the lighting mode
 * back to 0. A mission holds a start position and direction plus three point lists; a short or
 * oversized list is dropped without failing the import.
 */
#include "LogWatch.h"
#include "MapFileWriter.h"
#include "MapParams.h"
#include "MdlMapFormat.h"
#include "MdlTex.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

#include "MapGuidCases.inc"

// Views the string's bytes without copying them; the pointer is valid only while the string lives
// and is unchanged.
static const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// A valid rectangle 15360 wide and 6144 tall, well within the grid limit.
static const float kRect[4] = {-6144, -3072, 9216, 3072};

TEST(MapParams, DefaultIsCentredOnTheOrigin) {
    static const struct {
        float width, height;
        float rect[4];
    } kCases[] = {
        {6144, 6144, {-3072, -3072, 3072, 3072}},
        {9216, 3072, {-3072, 0, 6144, 3072}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.width);
        // The format is cleared first so that the check at the end shows MapParamsCreate sets it
        // to 1.
        ModelSetMapFormat(0);
        MapParams params;
        MapSize size = {c.width, c.height};
        MapParamsCreate(&params, &size);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.rect[i], params.rect[i]);
        EXPECT_EQ(0x03000020u, params.flags);
        for (uint32_t w : params.guid)
            EXPECT_EQ(0u, w);
        EXPECT_EQ(1u, ModelGetMapFormat());
    }
}

// The top byte of the flags holds the version. A stored 0 becomes 1 (0x00000001 to 0x01000001),
// and version 3 gains bit 5 (0x03000000 to 0x03000020). Only the version 3 case turns on map
// format 1 and lighting mode 1.
TEST(MapParams, VersionByteZeroBecomesOneWithoutBitFive) {
    static const uint32_t guid[4] = {};
    static const struct {
        uint32_t flags, expected, format;
    } kCases[] = {
        {0x00000001, 0x01000001, 0},
        {0x02000000, 0x02000000, 0},
        {0x03000000, 0x03000020, 1},
        {0x00000020, 0x01000020, 0},  // a bit 5 that was stored stays
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        // Both globals start at the opposite of the expected value, so MapParamsApply must
        // actually set them.
        ModelSetMapFormat(1 - c.format);
        ModelSetLightingMode(1 - c.format);
        std::string chunk = MapParamsChunk(kRect, c.flags, guid);
        MapParams params = {};
        ASSERT_EQ(1u, MapParamsImport(&params, L"m", uint32_t(chunk.size()), Bytes(chunk)));
        EXPECT_EQ(c.expected, params.flags);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(kRect[i], params.rect[i]);
        MapParamsApply(&params);
        EXPECT_EQ(c.format, ModelGetMapFormat());
        // Lit models halve their lights on maps of version 3 and up.
        EXPECT_EQ(c.format, ModelGetLightingMode());
        MapParamsRelease();
        EXPECT_EQ(0u, ModelGetLightingMode());
    }
}

// One chunk with one stored guid yields a different guid for each name in kMapGuidCases.
TEST(MapParams, NameIsMixedIntoTheGuid) {
    std::string chunk = MapParamsChunk(kRect, 0x03000000, kMapGuidStored);
    for (const auto& c : kMapGuidCases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).size());
        MapParams params = {};
        ASSERT_EQ(1u, MapParamsImport(&params, c.name, uint32_t(chunk.size()), Bytes(chunk)));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.guid[i], params.guid[i]);
    }
}

// 255 cells of 768 units is 195840 units, so a width of 196000.5 is too large by 160.5 units.
static const float kWide[4] = {-98000, 0, 98000.5f, 3072};
static const float kTall[4] = {0, -1e30f, 3072, 1e30f};
static const float kInfinite[4] = {0, 0, INFINITY, 3072};
static const float kNotANumber[4] = {NAN, 0, 3072, 3072};

// Chunks under 41 bytes, with a bad signature or version, or with an oversized or non-finite
// rectangle are refused.
TEST(MapParams, BadChunksAreRefusedAndChangeNothing) {
    static const uint32_t guid[4] = {5, 6, 7, 8};
    std::string good = MapParamsChunk(kRect, 0x03000000, guid);
    static const struct {
        const char* what;
        std::string chunk;
    } kCases[] = {
        {"16 bytes", good.substr(0, 16)},
        {"40 bytes", good.substr(0, 40)},
        {"signature", MapParamsChunk(kRect, 0x03000000, guid, 2, 0x5943eeee)},
        {"version", MapParamsChunk(kRect, 0x03000000, guid, 3)},
        // The grids over the map hold at most 255 cells of 768 units a side.
        {"too wide", MapParamsChunk(kWide, 0x03000000, guid)},
        {"too tall", MapParamsChunk(kTall, 0x03000000, guid)},
        {"infinite", MapParamsChunk(kInfinite, 0x03000000, guid)},
        {"not a number", MapParamsChunk(kNotANumber, 0x03000000, guid)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        // These sentinel values must survive every refused import.
        MapParams params = {{1, 2, 3, 4}, 9, {10, 11, 12, 13}};
        EXPECT_EQ(0u, MapParamsImport(&params, L"m", uint32_t(c.chunk.size()), Bytes(c.chunk)));
        EXPECT_EQ(1, log.Count(L"MapParamsImport()"));
        EXPECT_EQ(2.0f, params.rect[1]);
        EXPECT_EQ(9u, params.flags);
        EXPECT_EQ(12u, params.guid[2]);
    }
    // The largest rectangle the grids hold is taken.
    static const float kLargest[4] = {-97920, -97920, 97920, 97920};
    std::string largest = MapParamsChunk(kLargest, 0x03000000, guid);
    MapParams widest = {};
    EXPECT_EQ(1u, MapParamsImport(&widest, L"m", uint32_t(largest.size()), Bytes(largest)));
    EXPECT_EQ(97920.0f, widest.rect[2]);
    // A longer chunk is read for its first 41 bytes.
    MapParams params = {};
    std::string longer = good + "tail";
    // The four extra bytes after byte 41 are ignored.
    EXPECT_EQ(1u, MapParamsImport(&params, L"m", uint32_t(longer.size()), Bytes(longer)));
}

static const double kPi = 3.14159265358979;
static const float kStart[3] = {100, -200, -50};
static const float kDir[3] = {0, -1, 0};

// With no chunk, each of the three lists holds one all-zero point, and the start is (0, 0, -7000)
// facing (0, 1, 0).
TEST(MapMission, DefaultHasOneZeroPointPerListAndStartsAbove) {
    MapMission mission;
    MapMissionCreate(&mission);
    for (uint32_t list = 0; list < 3; ++list) {
        SCOPED_TRACE(list);
        ASSERT_EQ(1u, MapMissionGetCount(&mission, list));
        const MapMissionPoint* p = MapMissionGetPoint(&mission, list, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(0.0f, p->x);
        EXPECT_EQ(0.0f, p->y);
        EXPECT_EQ(0.0f, p->angle);
        EXPECT_EQ(0u, p->word);
        // An index past the count gives null rather than a point.
        EXPECT_EQ(nullptr, MapMissionGetPoint(&mission, list, 1));
    }
    float position[3];
    float direction[3];
    MapMissionGetStart(&mission, position, direction);
    EXPECT_EQ(0.0f, position[0]);
    EXPECT_EQ(0.0f, position[1]);
    EXPECT_EQ(-7000.0f, position[2]);
    EXPECT_EQ(0.0f, direction[0]);
    EXPECT_EQ(1.0f, direction[1]);
    EXPECT_EQ(0.0f, direction[2]);
}

// Lists 0 and 1 hold {x, y, angle code, word} entries. List 2 holds only x and y, so its angle and
// word read as 0.
TEST(MapMission, ReadsStartAndThreeLists) {
    std::string chunk = MapMissionChunk(kStart, kDir, {{10, -20, 127, 7}, {-3, 4, -127, 0xABCDEF01}},
                                        {{5, 6, 0, 1}}, {{1.5f, -2.5f}});
    MapMission mission;
    ASSERT_EQ(1u, MapMissionImport(&mission, uint32_t(chunk.size()), Bytes(chunk)));
    float position[3];
    float direction[3];
    MapMissionGetStart(&mission, position, direction);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kStart[i], position[i]);
        EXPECT_EQ(kDir[i], direction[i]);
    }
    ASSERT_EQ(2u, MapMissionGetCount(&mission, 0));
    const MapMissionPoint* p = MapMissionGetPoint(&mission, 0, 0);
    EXPECT_EQ(10.0f, p->x);
    EXPECT_EQ(-20.0f, p->y);
    // Angle codes step by 2 pi / 254: 127 is half a turn.
    EXPECT_NEAR(kPi, p->angle, 1e-5);
    EXPECT_EQ(7u, p->word);
    p = MapMissionGetPoint(&mission, 0, 1);
    EXPECT_NEAR(-kPi, p->angle, 1e-5);
    EXPECT_EQ(0xABCDEF01u, p->word);
    ASSERT_EQ(1u, MapMissionGetCount(&mission, 1));
    ASSERT_EQ(1u, MapMissionGetCount(&mission, 2));
    p = MapMissionGetPoint(&mission, 2, 0);
    EXPECT_EQ(1.5f, p->x);
    EXPECT_EQ(-2.5f, p->y);
    EXPECT_EQ(0.0f, p->angle);
    EXPECT_EQ(0u, p->word);
}

// Taking 1 to 16 bytes off the end only damages list 2: a partly missing list is dropped whole,
// the import still succeeds, and lists 0 and 1 keep their entries.
TEST(MapMission, ListTwoCutShortKeepsListsZeroAndOne) {
    std::string chunk = MapMissionChunk(kStart, kDir, {{1, 1, 0, 0}}, {{2, 2, 0, 0}}, {{3, 3}, {4, 4}});
    for (size_t cut : {size_t(1), size_t(8), size_t(9), size_t(16)}) {
        SCOPED_TRACE(cut);
        MapMission mission;
        ASSERT_EQ(1u, MapMissionImport(&mission, uint32_t(chunk.size() - cut), Bytes(chunk)));
        EXPECT_EQ(1u, MapMissionGetCount(&mission, 0));
        EXPECT_EQ(1u, MapMissionGetCount(&mission, 1));
        EXPECT_EQ(0u, MapMissionGetCount(&mission, 2));
    }
}

TEST(MapMission, ListThatDoesNotFitIsSkippedFromItsCount) {
    // List 1 claims three entries but the bytes after its count are list
    // 2's: count 2 of {f32 x, f32 y}, 18 bytes, less than three entries of
    // 13. List 1 gets nothing and list 2 is read from just past list 1's
    // count.
    std::string chunk = MapMissionChunk(kStart, kDir, {{1, 1, 0, 0}}, {}, {{3, 3}, {4, 4}});
    // 29 header bytes, list 0's 2-byte count and its one 13-byte entry put list 1's count at
    // offset 44.
    const size_t list1Count = 29 + 2 + 13;
    chunk[list1Count] = 3;
    MapMission mission;
    ASSERT_EQ(1u, MapMissionImport(&mission, uint32_t(chunk.size()), Bytes(chunk)));
    EXPECT_EQ(1u, MapMissionGetCount(&mission, 0));
    EXPECT_EQ(0u, MapMissionGetCount(&mission, 1));
    ASSERT_EQ(2u, MapMissionGetCount(&mission, 2));
    EXPECT_EQ(4.0f, MapMissionGetPoint(&mission, 2, 1)->x);
}

TEST(MapMission, BadHeadersAreRefused) {
    // The signature is at byte 0 and the version at byte 4 of the 29-byte start.
    std::string good = MapMissionChunk(kStart, kDir, {}, {}, {});
    std::string signature = good;
    signature[0] = 0x21;
    std::string version = good;
    version[4] = 9;
    static const struct {
        const char* what;
        std::string chunk;
    } kCases[] = {{"28 bytes", good.substr(0, 28)}, {"signature", signature}, {"version", version}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        MapMission mission;
        EXPECT_EQ(0u, MapMissionImport(&mission, uint32_t(c.chunk.size()), Bytes(c.chunk)));
    }
    // 29 bytes is a start without lists: it loads with empty lists.
    MapMission mission;
    // Only the first 29 bytes of good are read.
    EXPECT_EQ(1u, MapMissionImport(&mission, 29, Bytes(good)));
    EXPECT_EQ(0u, MapMissionGetCount(&mission, 0));
}

// A list index of 3 ends the process with exit code 1 and a message naming MapParams.cpp.
TEST(MapMissionDeathTest, ListAboveTwoAsserts) {
    MapMission mission;
    EXPECT_EXIT(MapMissionGetCount(&mission, 3), testing::ExitedWithCode(1), "MapParams.cpp");
}
