/*
 * Tests the locations chunk code. LocImport parses a Bloated chunk into a record of two point
 * lists, which LocDestroy frees. LocBloat appends the Bloated form of a Stripped chunk to a byte
 * array. MapFileBloat and the map loader run the same paths inside whole files. Every malformed
 * input must give null or zero and exactly one log line naming the failing function, and LocBloat
 * must add nothing to its output on failure.
 */
#include "LogWatch.h"
#include "Loc.h"
#include "MapFileWriter.h"
#include "MapSmallChunkTest.h"
#include "MapSmallChunkWriter.h"
#include "Riff.h"
#include <gtest/gtest.h>

using LocTest = MapSmallChunkTest;

// Each row pairs the integer angle and value codes of a Stripped entry with the floats LocBloat
// must expand them to; rows come from LocCases.inc.
static const struct {
    uint8_t angleCode;
    uint16_t valueCode;
    float angle;
    float value;
} kLocCases[] = {
#include "LocCases.inc"
};

// Passes a test string to LocImport; a non-null result belongs to the caller and must go to
// LocDestroy.
static LocRecord* Import(const std::string& chunk) {
    return LocImport(uint32_t(chunk.size()), reinterpret_cast<const uint8_t*>(chunk.data()));
}

TEST_F(LocTest, BloatedListsAreRead) {
    // Sub-chunks are grouped by their tag, so the two tag-1 runs, split by a tag-0 one, join into
    // one list of two in lists[1]. Tuples read x, y, value, angle: {-9, -10, 11, 12} gives y -10
    // and value 11, and {1, 2, 3, 4} gives angle 4.
    LocRecord* record = Import(MapLocationsBloated({
        {1, {{1, 2, 3, 4}}},
        {0, {{5, 6, 7, 8}, {-9, -10, 11, 12}}},
        {1, {{13, 14, 15, 16}}},
    }));
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(2u, record->lists[0].Count());
    ASSERT_EQ(2u, record->lists[1].Count());
    EXPECT_EQ(5.0f, record->lists[0][0].x);
    EXPECT_EQ(-10.0f, record->lists[0][1].y);
    EXPECT_EQ(11.0f, record->lists[0][1].value);
    EXPECT_EQ(4.0f, record->lists[1][0].angle);
    EXPECT_EQ(13.0f, record->lists[1][1].x);
    LocDestroy(record);
}

TEST_F(LocTest, MalformedChunksAreRefused) {
    const std::string good = MapLocationsBloated({{0, {{1, 2, 3, 4}}}});
    // Copies the good chunk and replaces one byte, so each case breaks a single field while the
    // rest stays valid.
    auto with = [&](size_t at, char byte) {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    // Cases cover an unknown tag, altered header bytes, truncations at several points, and sizes
    // or counts that reach past their bounds.
    const struct {
        const char* name;
        std::string chunk;
    } kCases[] = {
        {"tag 2", MapLocationsBloated({{0, {}}, {2, {}}})},
        {"signature", with(0, 0)},
        {"second word", with(4, 1)},
        {"seven bytes", good.substr(0, 7)},
        {"no end", good.substr(0, good.size() - 5)},
        {"end header cut short", good.substr(0, good.size() - 1)},
        {"sub-chunk past the chunk", with(9, char(200))},
        {"count past the sub-chunk", with(13, 2)},
        {"sub-chunk of one byte", MapLocationsBloated({}).substr(0, 8) + std::string("\0\1\0\0\0\0", 6)},
    };
    // A refused chunk must give null and exactly one LocImport log line, neither silent nor logged
    // twice.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        EXPECT_EQ(nullptr, Import(c.chunk));
        EXPECT_EQ(1, log.Count(L"LocImport()"));
    }
    // The same tag-2 chunk inside a full client file makes the whole load fail, logged as a
    // corrupt 'Locations Bloated Data' chunk of Small.map.
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(10, 2), MapLocationsBloated({{2, {}}}));
    LogWatch log;
    EXPECT_EQ(nullptr, Load(file.Bytes()));
    EXPECT_EQ(1, log.Count(L"Map 'Small.map' corrupt chunk 'Locations Bloated Data'"));
}

TEST_F(LocTest, BloatExpandsTheCodes) {
    std::vector<MapTestStrippedLocation> list1;
    // List 1 stores each row's value code as x and its negated angle code as y, so every bloated
    // entry still shows which row it came from.
    for (const auto& c : kLocCases)
        list1.push_back({float(c.valueCode), -float(c.angleCode), c.angleCode, c.valueCode});
    const std::string stripped = MapLocationsStripped({{1, list1}, {0, {{7.5f, -8.25f, 1, 1}}}});
    Array<uint8_t> out;
    out.Add(0xaa);  // what was there stays
    // LocBloat appends rather than replaces: the marker byte stays at out[0], and the expected
    // Bloated bytes are compared from offset 1 on.
    ASSERT_EQ(1u, LocBloat(uint32_t(stripped.size()), reinterpret_cast<const uint8_t*>(stripped.data()), &out));
    ASSERT_EQ(0xaa, out[0]);
    // The same lists written in the Bloated layout directly.
    std::vector<MapTestLocation> expected1;
    for (const auto& c : kLocCases)
        expected1.push_back({float(c.valueCode), -float(c.angleCode), c.value, c.angle});
    // The list-0 entry with both codes 1 must expand to value 0.99998474 and angle 0.024543693.
    const std::string expected = MapLocationsBloated({{1, expected1}, {0, {{7.5f, -8.25f, 0.99998474f, 0.024543693f}}}});
    EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(out.Data()) + 1, out.Count() - 1));

    // Reading the expanded bytes back with LocImport checks that every float survives exactly,
    // with no tolerance.
    LocRecord* record = LocImport(out.Count() - 1, out.Data() + 1);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(std::size(kLocCases), record->lists[1].Count());
    for (uint32_t i = 0; i < record->lists[1].Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kLocCases[i].value, record->lists[1][i].value);
        EXPECT_EQ(kLocCases[i].angle, record->lists[1][i].angle);
    }
    LocDestroy(record);
}

TEST_F(LocTest, BloatRefusesMalformedChunksAndLeavesOutAlone) {
    const std::string good = MapLocationsStripped({{0, {{1, 2, 3, 4}}}});
    const struct {
        const char* name;
        std::string chunk;
    } kCases[] = {
        {"tag 2", MapLocationsStripped({{0, {}}, {2, {}}})},
        {"seven bytes", good.substr(0, 7)},
        {"no end", good.substr(0, good.size() - 1)},
        {"entry cut short", good.substr(0, good.size() - 2)},
        {"no count", good.substr(0, 10)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        Array<uint8_t> out;
        out.Add(0x55);
        // On each malformed input LocBloat returns 0, logs once under its own name and leaves out
        // holding only the byte put there before.
        EXPECT_EQ(0u, LocBloat(uint32_t(c.chunk.size()), reinterpret_cast<const uint8_t*>(c.chunk.data()), &out));
        EXPECT_EQ(1u, out.Count());
        EXPECT_EQ(1, log.Count(L"LocBloat()"));
    }
}

TEST_F(LocTest, ShippedMapBloatsAndLoadsItsLocations) {
    const float rect[4] = {-3072, -3072, 3072, 3072};
    static const uint32_t guid[4] = {1, 1, 1, 1};
    MapFileWriter file(1);
    file.Add(MapTestId(0, 1), MapHeaderChunk()).Add(MapTestId(12, 1), MapParamsChunk(rect, 3u << 24, guid));
    file.Add(MapTestId(10, 1), MapLocationsStripped({{0, {{100, 200, 128, 32768}}}}));
    const std::string shipped = file.Bytes();
    Array<uint8_t> out;
    // Bloating the whole shipped file turns codes 128 and 32768 into angle 3.1415927 and value
    // 32767.5 once the result loads.
    ASSERT_EQ(1u, MapFileBloat(L"s.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               0, 2, &progress, &out, nullptr, nullptr));
    MsProgressInit(&progress, nullptr, nullptr);
    MapRecord* map = MapFileLoad(0, L"s.map", 0, out.Count(), out.Data(), &progress);
    ASSERT_NE(nullptr, map);
    auto* record = static_cast<LocRecord*>(map->locations);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(1u, record->lists[0].Count());
    // Only list 0 had entries in the shipped chunk, so list 1 comes back empty rather than
    // missing.
    EXPECT_EQ(0u, record->lists[1].Count());
    EXPECT_EQ(100.0f, record->lists[0][0].x);
    EXPECT_EQ(32767.5f, record->lists[0][0].value);
    EXPECT_EQ(3.1415927f, record->lists[0][0].angle);
    MapDestroy(map);
}

TEST_F(LocTest, MapWithoutChunkHasEmptyLists) {
    // A file with no locations chunk still yields a non-null record whose two lists are empty.
    MapRecord* map = Load(MapMinimalClientFile().Bytes());
    ASSERT_NE(nullptr, map);
    auto* record = static_cast<LocRecord*>(map->locations);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record->lists[0].Count());
    EXPECT_EQ(0u, record->lists[1].Count());
    MapDestroy(map);
}

TEST(LocDeathTest, MisuseAsserts) {
    // LocDestroy on null and LocKindBloat with a first argument of 2 both end the process with
    // exit code 1 and a message naming Loc.cpp.
    EXPECT_EXIT(LocDestroy(nullptr), testing::ExitedWithCode(1), "Loc.cpp");
    Array<uint8_t> out;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const std::string chunk = MapLocationsStripped({});
    EXPECT_EXIT(LocKindBloat(2, kMapContextServer, uint32_t(chunk.size()),
                             reinterpret_cast<const uint8_t*>(chunk.data()), nullptr, nullptr, &progress, &out),
                testing::ExitedWithCode(1), "Loc.cpp");
}
