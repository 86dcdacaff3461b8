/*
 * Checks the composite data tables: a CpsDataFile writer builds a byte image, CpsDataParse turns
 * it into module-level id lists keyed by race, profession and kind plus a table of records, and
 * the getters read these back. Lists answer through a profession's chapter race when a race has
 * none of its own. A corrupt image is refused whole and the tables parsed before stay in place.
 * Death tests cover the getters' asserts. A scratch archive then covers the load through CpsInit,
 * including the deletion of a corrupt copy.
 */
#include "CpsData.h"
#include "Cps.h"
#include "CpsDataWriter.h"
#include "ExeArchive.h"
#include "ExeArchiveFormat.h"
#include "ExeFileArchive.h"
#include "LogLines.h"
#include "MdlArchiveTest.h"
#include <gtest/gtest.h>

namespace {

// The tables are module state: every test starts and ends without them.
class CpsData : public testing::Test {
protected:
    // Clearing on both sides keeps one test's tables from being seen by the next, since the tables
    // outlive any single test.
    void SetUp() override { CpsDataFree(); }
    void TearDown() override { CpsDataFree(); }
    static bool Parse(const std::string& bytes) { return CpsDataParse(bytes.data(), uint32_t(bytes.size())); }
    // In these tests the count is one more than the records added (two Add calls give 3), and id 0
    // names no record.
    static uint32_t Records() {
        uint32_t n = 0;
        CpsDataGetAll(&n);
        return n;
    }
    static std::vector<uint16_t> Ids(uint32_t kind, uint32_t race, uint32_t profession) {
        // n starts at 99 so the check below shows that a null answer also writes a count of 0, and
        // a non-null one never comes with 0.
        uint32_t n = 99;
        const uint16_t* ids = CpsDataGetList(kind, race, profession, &n);
        EXPECT_EQ(n == 0, ids == nullptr);
        return ids ? std::vector<uint16_t>(ids, ids + n) : std::vector<uint16_t>{};
    }
};

// The single zero byte is read as a file of no races and no records.
TEST_F(CpsData, AFileOfOneZeroByteHoldsNothing) {
    ASSERT_TRUE(Parse(std::string(1, '\0')));
    EXPECT_EQ(0u, CpsDataRaceCount());
    EXPECT_EQ(0u, Records());
    for (uint32_t race : {0u, 1u, 2u, 3u})
        for (uint32_t profession = 0; profession <= 10; ++profession)
            for (uint32_t kind = 0; kind < kCpsKinds; ++kind)
                EXPECT_TRUE(Ids(kind, race, profession).empty());
    // An id with no record answers kCpsClassNone rather than failing.
    EXPECT_EQ(kCpsClassNone, CpsGetCompositeClass(1));
}

TEST_F(CpsData, ListsAndRecordsReadBackAsWritten) {
    CpsDataFile f;
    // List takes race, profession, kind and ids, so this list is read back as Ids(3, 0, 1).
    f.List(0, 1, 3, {1, 2});
    f.List(1, 10, 19, {2});
    // Add returns the new record's id, 1 here and 2 for b, in the order of the calls.
    uint32_t a = f.Add(CpsTestHeader(14, 1), {{0, 100}, {5, 200}, {10, 300}});
    uint32_t b = f.Add(CpsTestHeader(19, 10, kCpsHeaderKeepBase), {{1, 7}, {9, 9}});
    ASSERT_TRUE(Parse(f.Bytes()));
    EXPECT_EQ(2u, CpsDataRaceCount());
    EXPECT_EQ(3u, Records());
    EXPECT_EQ((std::vector<uint16_t>{1, 2}), Ids(3, 0, 1));
    EXPECT_EQ((std::vector<uint16_t>{2}), Ids(19, 1, 10));
    const uint32_t* r = CpsDataGetRecord(a);
    // Parsing adds a presence bit for each field written: fields 0, 5 and 10 give 0x1 | 0x20 |
    // 0x400 = 0x421.
    EXPECT_EQ(CpsTestHeader(14, 1, 0x421), r[0]);
    // A record is the header and one word per field, field i at word i + 1, with absent fields
    // read as 0.
    const uint32_t wantA[12] = {CpsTestHeader(14, 1, 0x421), 100, 0, 0, 0, 0, 200, 0, 0, 0, 0, 300};
    EXPECT_EQ(0, memcmp(wantA, r, sizeof wantA));
    r = CpsDataGetRecord(b);
    // Fields 1 and 9 give presence bits 0x2 | 0x200 = 0x202, kept next to the header's own
    // kCpsHeaderKeepBase.
    const uint32_t wantB[12] = {CpsTestHeader(19, 10, kCpsHeaderKeepBase | 0x202), 0, 7, 0, 0, 0, 0, 0, 0, 0, 9, 0};
    EXPECT_EQ(0, memcmp(wantB, r, sizeof wantB));
    EXPECT_EQ(14u, CpsGetCompositeClass(a));
    EXPECT_EQ(19u, CpsGetCompositeClass(b));
    // Id 0 and id 3, one past the two records, both have no class.
    EXPECT_EQ(kCpsClassNone, CpsGetCompositeClass(0));
    EXPECT_EQ(kCpsClassNone, CpsGetCompositeClass(3));
}

// A header whose bits 11-31 are set but no presence bit is a record of one
// word: the next header follows at once.
TEST_F(CpsData, HeaderBitsOtherThanFieldsTakeNoData) {
    // None of these values has a bit in 0-10, so each header takes no data words and keeps its
    // bits as written.
    for (uint32_t extra : {uint32_t(kCpsHeaderColorTexture2), uint32_t(kCpsHeaderKeepBase), uint32_t(kCpsHeaderDev), 0xFFFFF800u}) {
        SCOPED_TRACE(extra);
        CpsDataFile f;
        f.Add(extra);
        uint32_t next = f.Add(CpsTestHeader(3, 2), {{0, 55}});
        ASSERT_TRUE(Parse(f.Bytes()));
        ASSERT_EQ(3u, Records());
        EXPECT_EQ(extra, CpsDataGetRecord(1)[0]);
        // The bare header is record 1, so the next record is 2 and its field 0 sits at word 1.
        EXPECT_EQ(55u, CpsDataGetRecord(next)[1]);
    }
}

TEST_F(CpsData, FewerThanFourTrailingBytesAreIgnored) {
    static const struct {
        std::string tail;
        uint32_t records;
    } kCases[] = {{"", 2}, {"\x01", 2}, {"\x01\x02", 2}, {"\x01\x02\x03", 2}, {std::string(4, '\0'), 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tail.size());
        CpsDataFile f;
        f.Add(CpsTestHeader(3, 1), {{0, 42}});
        f.trailing = c.tail;
        ASSERT_TRUE(Parse(f.Bytes()));
        EXPECT_EQ(c.records, Records());
        EXPECT_EQ(42u, CpsDataGetRecord(1)[1]);
    }
}

// Professions that a later chapter added keep their lists under that
// chapter's race: 7 and 8 under race 1, 9 and 10 under race 2.
TEST_F(CpsData, AnEmptyListAnswersTheChaptersRace) {
    CpsDataFile f;
    f.List(0, 1, 11, {10});
    f.List(1, 7, 11, {11});
    f.List(1, 8, 11, {12});
    f.List(2, 9, 11, {13});
    f.List(2, 10, 11, {14});
    // Race 0 has its own list only here, so race 1 gets nothing for kind 4, profession 9: its
    // chapter race 2 has no such list either.
    f.List(0, 9, 4, {15});  // race 0's own list answers for race 0
    ASSERT_TRUE(Parse(f.Bytes()));
    static const struct {
        uint32_t kind, race, profession;
        std::vector<uint16_t> ids;
    } kCases[] = {
        {11, 0, 7, {11}}, {11, 2, 8, {12}}, {11, 0, 9, {13}}, {11, 1, 10, {14}},
        {11, 1, 7, {11}},  // its own
        {11, 1, 1, {10}},  // chapter 0: race 0
        {11, 0, 2, {}},    // nothing anywhere
        {4, 0, 9, {15}},   {4, 1, 9, {}},
        {11, 3, 7, {}},  // no such race: nothing, not even the chapter's
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.race << " " << c.profession);
        EXPECT_EQ(c.ids, Ids(c.kind, c.race, c.profession));
    }
}

// With only races 0 and 1 in the file, profession 9's chapter race 2 is absent, so race 0's list
// answers.
TEST_F(CpsData, AChaptersRaceBeyondTheFileFallsBackToRaceZero) {
    CpsDataFile f;
    f.List(0, 9, 11, {20});
    f.List(1, 1, 1, {21});  // two races: chapter 3's race 2 is missing
    ASSERT_TRUE(Parse(f.Bytes()));
    EXPECT_EQ((std::vector<uint16_t>{20}), Ids(11, 1, 9));
}

// A corrupt file is refused whole and the tables loaded before stay.
TEST_F(CpsData, CorruptFilesAreRefusedAndTheOldTablesKept) {
    // One race and two records, the baseline every refused case below must leave untouched.
    CpsDataFile good;
    good.List(0, 1, 3, {1});
    good.Add(CpsTestHeader(3, 1), {{0, 77}});
    ASSERT_TRUE(Parse(good.Bytes()));

    CpsDataFile lists;
    lists.List(0, 0, 0, {1, 2, 3});
    const std::string listBytes = lists.Bytes();
    CpsDataFile fields;
    fields.Add(CpsTestHeader(14, 1), {{0, 1}, {3, 2}, {10, 3}});
    const std::string fieldBytes = fields.Bytes();
    CpsDataFile big;
    // 0x7FFFFFFF fits in a field word but is refused as a file id, which the "names no file" case
    // relies on.
    big.Add(CpsTestHeader(14, 1), {{0, 1}, {4, 0x7FFFFFFF}});
    const std::string badField = big.Bytes();
    const struct {
        const char* name;
        std::string bytes;
        const wchar_t* why;
    } kCases[] = {
        {"empty", "", L"empty"},
        {"no room for a count", std::string(1, '\x01') + '\0', L"list count"},
        {"a count past the end", listBytes.substr(0, 1 + 2 + 4), L"list runs"},
        {"one id short", listBytes.substr(0, 1 + 2 + 5), L"list runs"},
        // The writer ends with record 0: its four bytes and one of the last count.
        {"a later count past the end", listBytes.substr(0, listBytes.size() - 5), L"list count"},
        {"a record's last field short", fieldBytes.substr(0, fieldBytes.size() - 1), L"fields run"},
        {"a record's fields all missing", fieldBytes.substr(0, fieldBytes.size() - 12), L"fields run"},
        {"a field that is no file id", badField, L"names no file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        EXPECT_FALSE(Parse(c.bytes));
        // Each refusal logs the parser's prefix once and its specific reason once.
        EXPECT_EQ(1, log.Count(L"CpsDataParse(): ", 2));
        EXPECT_EQ(1, log.Count(c.why, 2));
        // The earlier tables still answer exactly as before the refused parse.
        EXPECT_EQ(1u, CpsDataRaceCount());
        ASSERT_EQ(2u, Records());
        EXPECT_EQ(77u, CpsDataGetRecord(1)[1]);
        EXPECT_EQ((std::vector<uint16_t>{1}), Ids(3, 0, 1));
    }
}

TEST_F(CpsData, TextureFieldsAndPresenceBits) {
    for (uint32_t field = 0; field < kCpsFields; ++field) {
        SCOPED_TRACE(field);
        // Fields 0, 5 and 10 are the only non-texture fields.
        const bool texture = field != 0 && field != 5 && field != 10;
        EXPECT_EQ(texture ? 1u : 0u, CpsDataIsTextureField(field));
        // CpsDataFieldOfBit is the inverse of 1 << field for every field.
        EXPECT_EQ(field, CpsDataFieldOfBit(1u << field));
    }
    wchar_t name[4] = {};
    CpsDataFileName(kCpsDataFileId, name);
    wchar_t want[4] = {};
    FileIdToName(kCpsDataFileId, want);
    EXPECT_EQ(std::wstring(want), std::wstring(name));
}

// What a record names, for the preloads: every field's file, a texture
// field as its low-resolution file (the next id) when asked.
TEST_F(CpsData, RecordsListTheirFiles) {
    CpsDataFile f;
    // Field 7 holds 0, which names no file, so it adds nothing to either list below.
    f.Add(CpsTestHeader(3, 2), {{0, 100}, {1, 200}, {5, 300}, {6, 400}, {7, 0}});
    f.Add(CpsTestHeader(15, 2, kCpsHeaderDev), {{0, 500}});
    f.Add(CpsTestHeader(16, 4), {{10, 600}, {4, 700}});
    ASSERT_TRUE(Parse(f.Bytes()));
    Array<uint32_t> files;
    // Files come record by record in field order, and texture fields give the next id: 200 becomes
    // 201, 400 becomes 401 and 700 becomes 701. The record marked kCpsHeaderDev adds nothing.
    CpsEnumAllFiles(&files);
    EXPECT_EQ((std::vector<uint32_t>{100, 201, 300, 401, 701, 600}),
              std::vector<uint32_t>(files.begin(), files.end()));
    files.Free();
    LogLines log;
    const CompositeId ids[5] = {3, 1, 2, 0, 4};
    // The manifest keeps the ids' order (3, then 1) and full-resolution files, not the next ids.
    // Non-item id 1 is logged yet still adds its files, while ids 0 and 4 are logged as having no
    // record.
    CpsAddManifest(5, ids, &files);
    EXPECT_EQ((std::vector<uint32_t>{700, 600, 100, 200, 300, 400}),
              std::vector<uint32_t>(files.begin(), files.end()));
    EXPECT_EQ(1, log.Count(L"Non-item composite 1 requested for manifest", 1));
    EXPECT_EQ(1, log.Count(L"Non-item composite", 1));
    EXPECT_EQ(1, log.Count(L"CpsAddManifest(): composite 0 has no record", 2));
    EXPECT_EQ(1, log.Count(L"CpsAddManifest(): composite 4 has no record", 2));

    static const struct {
        CompositeId id;
        bool item;
        uint32_t compositeClass;
    } kCases[] = {{0, false, 20}, {1, false, 3}, {2, true, 15}, {3, true, 16}, {4, false, 20}, {999, false, 20}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(k.item, CpsIsItemComposite(k.id));
        EXPECT_EQ(k.compositeClass, CpsGetCompositeClass(k.id));
    }
    // The match needs both the record's race and its class to agree, and an id with no record
    // never matches.
    EXPECT_TRUE(CpsCompositeMatches(3, 4, 16));
    EXPECT_FALSE(CpsCompositeMatches(3, 4, 15));
    EXPECT_FALSE(CpsCompositeMatches(3, 2, 16));
    EXPECT_FALSE(CpsCompositeMatches(4, 0, 20));
}

using CpsDataDeathTest = CpsData;

TEST_F(CpsDataDeathTest, RecordZeroIsNoRecord) {
    // The zero race count and two zero header words give records 0 and 1, so 0 and 2 are the edges
    // the next two tests reach.
    ASSERT_TRUE(Parse(std::string(1, '\0') + std::string(8, '\0')));
    EXPECT_DEATH(CpsDataGetRecord(0), "CpsData\\.cpp");
}

TEST_F(CpsDataDeathTest, ARecordPastTheTable) {
    ASSERT_TRUE(Parse(std::string(1, '\0') + std::string(8, '\0')));
    EXPECT_DEATH(CpsDataGetRecord(2), "CpsData\\.cpp");
}

TEST_F(CpsDataDeathTest, AValueOfMoreThanOneBit) {
    EXPECT_DEATH(CpsDataFieldOfBit(3), "CpsData\\.cpp");
}

// Professions run 0 to 10, and anything above asserts.
TEST_F(CpsDataDeathTest, AProfessionAboveTen) {
    uint32_t n;
    EXPECT_DEATH(CpsDataGetList(0, 0, 11, &n), "CpsData\\.cpp");
}

// The load from the archive: content file 13290 in a scratch archive.
class CpsDataLoad : public MdlArchiveTest {
protected:
    CpsDataLoad() : MdlArchiveTest(L"CpsDataLoad") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        CpsDataFree();
    }
    void TearDown() override {
        CpsDataFree();
        MdlArchiveTest::TearDown();
    }
    // Reads the archive's header flags so the tests can see whether kHeaderRepair was set for the
    // next open.
    static uint32_t HeaderFlags() {
        ExeArchiveState state{};
        ExeFileArchiveGetState(FileArchiveGetExe(nullptr), &state);
        return state.headerFlags;
    }
};

TEST_F(CpsDataLoad, AGoodFileLoads) {
    CpsDataFile f;
    f.List(0, 2, 11, {1});
    f.Add(CpsTestHeader(11, 2), {{0, 500}});
    Put(kCpsDataFileId, 0, f.Bytes());
    LogLines log;
    EXPECT_TRUE(CpsInit());
    // An empty text counts every line at that level, so none was logged.
    EXPECT_EQ(0, log.Count(L"", 2));
    EXPECT_EQ(500u, CpsDataGetRecord(1)[1]);
    EXPECT_TRUE(FileExistsId(nullptr, kCpsDataFileId, 0));
    EXPECT_EQ(0u, HeaderFlags() & ExeArchive::kHeaderRepair);
}

// Without the file, both the loader and CpsInit log, and the archive is not flagged for repair.
TEST_F(CpsDataLoad, AMissingFileFailsTheStart) {
    LogLines log;
    EXPECT_FALSE(CpsInit());
    EXPECT_EQ(1, log.Count(L"CpsDataLoad(): Failed to open composite data file", 2));
    EXPECT_EQ(1, log.Count(L"CpsInit()", 2));
    EXPECT_EQ(0u, HeaderFlags() & ExeArchive::kHeaderRepair);
}

// A corrupt copy goes from the archive, and the archive is checked at its
// next open, so that the file is fetched again; nothing of it is used.
TEST_F(CpsDataLoad, ACorruptFileIsDeletedAndTheArchiveFlagged) {
    CpsDataFile f;
    f.Add(CpsTestHeader(11, 2), {{0, 500}, {1, 501}});
    std::string bytes = f.Bytes();
    // Cutting two bytes leaves the last field short, the "fields run" refusal, so the parse fails
    // inside CpsInit.
    Put(kCpsDataFileId, 0, bytes.substr(0, bytes.size() - 2));
    LogLines log;
    EXPECT_FALSE(CpsInit());
    EXPECT_EQ(1, log.Count(L"CpsDataLoad(): Failed to parse composite data file (corrupt)", 2));
    EXPECT_EQ(1, log.Count(L"CpsInit()", 2));
    EXPECT_FALSE(FileExistsId(nullptr, kCpsDataFileId, 0));
    EXPECT_EQ(ExeArchive::kHeaderRepair, HeaderFlags() & ExeArchive::kHeaderRepair);
    // No tables are left after the refused load, since the fixture cleared them first.
    EXPECT_EQ(0u, CpsDataRaceCount());
    uint32_t n = 0;
    CpsDataGetAll(&n);
    EXPECT_EQ(0u, n);
}

}  // namespace
