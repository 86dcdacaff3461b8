/*
 * Checks the character summary record: decoding each stored form (a bare eight-byte appearance, a
 * single zero byte, and versions 3 to 6), refusing data it cannot read, and encoding back to
 * version 6 without loss. It also checks which value changes ChSummaryUpdate reports as a change,
 * when it takes the map, location and guild key, and how the profession and items are read back.
 * Expected bytes are built field by field with SummaryHeader, SummaryPacked and SummaryData, so
 * the decoder is never checked against its own encoder. Update tests swap in a ten-row map table
 * in which only map 6 carries flag 0x400.
 */
#include "ChSummary.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "LogLines.h"
#include "SummaryDataWriter.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

// Summary data written byte by byte as the account service stores it, so
// that the expected fields never come from the encoder under test.
namespace {

using Bytes = std::vector<uint8_t>;

// The fields follow the order of the aggregate initializers in the cases: appearance, chapter,
// level, map, location, kind, secondary, flag, the first guild word, then the items.
struct Expected {
    uint32_t appearance, chapter, level, map, location, kind, secondary, flag, guild0;
    std::vector<ChSummaryItem> items;
};

void ExpectFields(const UiChSummary& s, const Expected& e) {
    EXPECT_EQ(e.appearance, s.appearance);
    EXPECT_EQ(e.chapter, s.chapter);
    EXPECT_EQ(e.level, s.level);
    EXPECT_EQ(e.map, s.mapId);
    EXPECT_EQ(e.location, s.locationCode);
    EXPECT_EQ(e.kind, s.kind);
    EXPECT_EQ(e.secondary, s.secondary);
    EXPECT_EQ(e.flag, s.flag);
    EXPECT_EQ(e.guild0, s.guildKey[0]);
    // Only the first guild word comes from the expectation; OR-ing the other three checks that all
    // of them are zero in one comparison.
    EXPECT_EQ(0u, s.guildKey[1] | s.guildKey[2] | s.guildKey[3]);
    // ASSERT leaves this helper when the counts differ, so the loop below never indexes e.items
    // past its end.
    ASSERT_EQ(e.items.size(), s.itemCount);
    for (uint32_t i = 0; i < s.itemCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e.items[i].id, s.items[i].id);
        EXPECT_EQ(e.items[i].colour, s.items[i].colour);
        EXPECT_EQ(e.items[i].variant, s.items[i].variant);
    }
}

// The version argument is 6, the map 250, the location 0x11223344, the appearance 0xCAFEF00D and
// the first guild word 77. SummaryPacked(3, 20, 1, 7, 1) carries chapter 3, level 20, kind 1,
// secondary 7 and flag 1. The count is 2, and each Item gives an id, a colour and a variant.
Bytes Version6() {
    return SummaryHeader(6, 250, 0x11223344, 0xCAFEF00D, 77, SummaryPacked(3, 20, 1, 7, 1), 2)
        .Item(0x1234, 9, 4)
        .Item(0x0BCD, 2, 1)
        .bytes;
}
// The single item carries no variant, so it decodes with variant 0. The record is reported as
// outdated.
Bytes Version5() {  // items of four bytes, no variant
    return SummaryHeader(5, 30, 5, 0x00300000, 0, SummaryPacked(2, 9, 0, 0, 0), 1).Item(600, 3).bytes;
}
// The packed flag is 0 here, yet the case expects flag 1 after decoding, because the upgrade from
// version 4 to 5 sets it.
Bytes Version4() {  // the step to 5 marks the record
    return SummaryHeader(4, 31, 6, 0x00100000, 0, SummaryPacked(4, 0, 1, 0, 0), 0).bytes;
}
// Put writes a value of the given byte width at a byte offset. The record holds version 3 at 0,
// map 12 at 2, location 0x99 at 4, appearance at 8, guild word 5 at 16, item count 1 at byte 32,
// then id 700 and colour 8.
Bytes Version3() {  // guild key at 16, count at 32, items of four bytes from 33
    SummaryData d;
    d.bytes.assign(37, 0);
    d.Put(0, 2, 3).Put(2, 2, 12).Put(4, 4, 0x99);
    d.Put(8, 4, 0x00700000);  // profession 7: the step to 4 makes it chapter 2
    d.Put(16, 4, 5);
    d.bytes[32] = 1;
    d.Put(33, 2, 700).Put(35, 2, 8);
    return d.bytes;
}

}  // namespace

TEST(ChSummary, DecodesEveryForm) {
    // The first four bytes read as 0x12345678, low byte first. Every other field decodes to its
    // default: chapter 1, no location and no items.
    Bytes eight = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const char* name;
        Bytes bytes;
        bool outdated;
        Expected e;
    } kCases[] = {
        {"eight bytes: the appearance alone", eight, false,
         {0x12345678, 1, 0, 0, kChSummaryNoLocation, 0, 0, 0, 0, {}}},
        {"a single zero byte", {0}, false, {0, 1, 0, 0, kChSummaryNoLocation, 0, 0, 0, 0, {}}},
        {"version 6", Version6(), false,
         {0xCAFEF00D, 3, 20, 250, 0x11223344, 1, 7, 1, 77, {{0x1234, 9, 4}, {0x0BCD, 2, 1}}}},
        {"version 5", Version5(), true, {0x00300000, 2, 9, 30, 5, 0, 0, 0, 0, {{600, 3, 0}}}},
        {"version 4", Version4(), true, {0x00100000, 4, 0, 31, 6, 1, 0, 1, 0, {}}},
        {"version 3", Version3(), true, {0x00700000, 2, 0, 12, 0x99, 0, 0, 1, 5, {{700, 8, 0}}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        UiChSummary s;
        // Preset to the opposite of the expected value, so a decoder that never writes the flag
        // fails the check.
        bool outdated = !c.outdated;
        ASSERT_TRUE(ChSummaryDecode(&s, uint32_t(c.bytes.size()), c.bytes.data(), &outdated));
        EXPECT_EQ(c.outdated, outdated);
        ExpectFields(s, c.e);
    }
}

// Each case starts from a record holding non-default values, with outdated set to true. A refusal
// must return false, clear outdated, log exactly one matching line, and leave the record at its
// defaults.
TEST(ChSummary, RefusesDataItCannotReadAndResetsTheRecord) {
    Bytes tooLong = Version6();
    tooLong.resize(65);
    Bytes future = Version6();
    future[0] = 7;
    // Version 6 with two items takes 37 + 5 × 2 = 47 bytes; dropping the last byte leaves the 46
    // that the log line names.
    Bytes cut = Version6();
    cut.pop_back();
    // The header claims six items, which need 37 + 30 = 67 bytes. The 64 bytes the log line
    // reports hold only 37 + 25 = 62, which is room for five.
    Bytes tooMany = SummaryHeader(6, 1, 2, 3, 0, 0, 6).bytes;
    tooMany.resize(kChSummaryDataMax);  // room for five items, not six
    const struct {
        const char* name;
        Bytes bytes;
        const wchar_t* log;
    } kCases[] = {
        {"no data", {}, L"MsnSummaryDecode(): a record of 0 bytes"},
        {"one non-zero byte", {5}, L"MsnSummaryDecode(): a record of 1 bytes"},
        {"more than the entry holds", tooLong, L"ChSummaryDecode(): 65 bytes of summary data"},
        {"a version from the future", future, L"MsnSummaryDecode(): unknown version 7"},
        {"items cut short", cut, L"MsnSummaryDecode(): 46 bytes do not hold the record"},
        {"more items than a record holds", tooMany, L"MsnSummaryDecode(): 64 bytes do not hold the record"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        UiChSummary s;
        s.appearance = 0xDEAD;
        s.chapter = 9;
        s.itemCount = 3;
        bool outdated = true;
        EXPECT_FALSE(ChSummaryDecode(&s, uint32_t(c.bytes.size()), c.bytes.data(), &outdated));
        EXPECT_FALSE(outdated);
        EXPECT_EQ(1, log.Count(c.log, 2));
        ExpectFields(s, {0, 1, 0, 0, kChSummaryNoLocation, 0, 0, 0, 0, {}});
    }
}

TEST(ChSummary, EncodeWritesTheCurrentVersionAndDecodesToTheSameValues) {
    UiChSummary s;
    // The second argument becomes the map, which the encoder writes to bytes 2 and 3 (checked
    // below as 612).
    ChSummaryReset(&s, 612);
    s.appearance = 0x89ABCDEF;
    s.chapter = 15;
    s.guildKey[0] = 1;
    // Setting the last guild word to all ones checks that every guild word survives the round
    // trip, not only the first.
    s.guildKey[3] = 0xFFFFFFFF;
    s.level = 31;
    s.locationCode = 0x01020304;
    s.kind = 1;
    s.secondary = 10;
    s.flag = 1;
    s.itemCount = kChSummaryItemMax;
    // Each item gets a different id, colour and variant, so a misplaced or swapped item changes
    // the bytes.
    for (uint32_t i = 0; i < kChSummaryItemMax; ++i)
        s.items[i] = {0xFFFF - i, 13 - i, 200 + i};
    Array<uint8_t> data;
    ChSummaryEncode(&s, &data);
    // 37 header bytes plus 5 bytes per item.
    ASSERT_EQ(37u + 5 * kChSummaryItemMax, data.Count());
    EXPECT_LE(data.Count(), kChSummaryDataMax);
    EXPECT_EQ(6, data[0] | data[1] << 8);
    EXPECT_EQ(612, data[2] | data[3] << 8);
    EXPECT_EQ(0u, uint32_t(data[33] | data[34] | data[35] | data[36]));  // reserved

    UiChSummary back;
    bool outdated = true;
    ASSERT_TRUE(ChSummaryDecode(&back, data.Count(), data.Data(), &outdated));
    EXPECT_FALSE(outdated);
    // Comparing the whole struct requires every field, including each item and each guild word, to
    // come back identical.
    EXPECT_EQ(0, memcmp(&s, &back, sizeof s));
}

namespace {

// The value block points into this object's own arrays, so a case can edit guild, colours or
// variants and the change is seen through v. A copy would keep pointers into the source object's
// arrays, which is why each case builds a fresh UpdateArgs instead of copying one.
struct UpdateArgs {
    uint32_t guild[4] = {0, 0, 0, 0};
    uint32_t ids[2] = {100, 200};
    uint32_t colours[2] = {3, 4};
    uint32_t variants[2] = {1, 1};
    // The tests below rely on these defaults: appearance 0x00200000, location 0x4242, chapter 1
    // and two items.
    ChSummaryValues v = {0, 1, 5, 0x4242, guild, 0x00200000, 1, 2, ids, colours, variants, 3, 12, 0};
    UpdateArgs() {
        v.guildKey = guild;
        v.itemIds = ids;
        v.colours = colours;
        v.variants = variants;
    }
};

// Maps 0-9; map 6 is never remembered as a character's location.
std::vector<ConstMission::CMap> Maps() {
    std::vector<ConstMission::CMap> rows(10);
    rows[6].flags = 0x400;
    return rows;
}

}  // namespace

TEST(ChSummary, UpdateReportsOnlyRealChanges) {
    ConstTableSwap maps(ConstMissionTable(), Maps());
    UpdateArgs a;
    UiChSummary s;
    ChSummaryInit(&s);
    // The first update from a freshly initialised record reports a change.
    ASSERT_TRUE(ChSummaryUpdate(&s, &a.v));
    EXPECT_FALSE(ChSummaryUpdate(&s, &a.v)) << "the same values again: nothing to send";

    const struct {
        const char* name;
        void (*change)(UpdateArgs&);
        bool changed;
    } kCases[] = {
        {"appearance", [](UpdateArgs& u) { u.v.appearance ^= 1; }, true},
        {"level", [](UpdateArgs& u) { u.v.level = 13; }, true},
        {"chapter", [](UpdateArgs& u) { u.v.chapter = 2; }, true},
        {"secondary profession", [](UpdateArgs& u) { u.v.secondary = 0; }, true},
        {"kind", [](UpdateArgs& u) { u.v.kind = 1; }, true},
        {"an item's colour", [](UpdateArgs& u) { u.colours[1] = 5; }, true},
        {"an item's variant", [](UpdateArgs& u) { u.variants[0] = 2; }, true},
        {"one item fewer", [](UpdateArgs& u) { u.v.itemCount = 1; }, true},
        {"map", [](UpdateArgs& u) { u.v.mapId = 7; }, true},
        {"location code", [](UpdateArgs& u) { u.v.locationCode = 1; }, true},
        {"guild key", [](UpdateArgs& u) { u.guild[2] = 9; }, true},
        {"the flag alone", [](UpdateArgs& u) { u.v.flag = 1; }, false},
        {"map without taking the location",
         [](UpdateArgs& u) {
             u.v.takeLocation = 0;
             u.v.mapId = 8;
         },
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a copy of the stored record and applies one edited value set, so
        // only that single edit can cause a reported change.
        UiChSummary at = s;
        UpdateArgs changed;
        c.change(changed);
        EXPECT_EQ(c.changed, ChSummaryUpdate(&at, &changed.v));
    }
}

// The location is refused only for a map whose row carries flag 0x400. Map 900 lies past the
// ten-row table and is still taken. When the location is refused, the record keeps map 3 from
// Reset and kChSummaryNoLocation, and it gets no guild key despite guild word 0x55.
TEST(ChSummary, UpdateTakesTheLocationOnlyWhereACharacterMayBeRemembered) {
    ConstTableSwap maps(ConstMissionTable(), Maps());
    const struct {
        const char* name;
        uint32_t map;
        bool taken;
    } kCases[] = {
        {"an ordinary map", 7, true},
        {"a map never remembered", 6, false},
        {"a map the table has no row for", 900, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        UiChSummary s;
        ChSummaryReset(&s, 3);
        UpdateArgs a;
        a.v.mapId = c.map;
        a.guild[0] = 0x55;
        EXPECT_TRUE(ChSummaryUpdate(&s, &a.v));
        EXPECT_EQ(c.taken ? c.map : 3u, s.mapId);
        EXPECT_EQ(c.taken ? 0x4242u : kChSummaryNoLocation, s.locationCode);
        EXPECT_EQ(c.taken, ChSummaryHasGuildKey(&s));
        EXPECT_EQ(0x00200000u, s.appearance) << "the other values are taken all the same";
        EXPECT_EQ(2u, s.itemCount);
    }
}

// For kind 1, chapter 1 is stored as 0, while chapter 2 is stored as given.
TEST(ChSummary, PvpCharacterOfChapterOneIsStoredWithoutChapter) {
    ConstTableSwap maps(ConstMissionTable(), Maps());
    UpdateArgs a;
    a.v.kind = 1;
    UiChSummary s;
    ChSummaryInit(&s);
    ASSERT_TRUE(ChSummaryUpdate(&s, &a.v));
    EXPECT_EQ(0u, s.chapter);
    EXPECT_FALSE(ChSummaryUpdate(&s, &a.v)) << "chapter 1 against the stored 0 is no change";
    a.v.chapter = 2;
    ASSERT_TRUE(ChSummaryUpdate(&s, &a.v));
    EXPECT_EQ(2u, s.chapter);
}

TEST(ChSummary, ProfessionAndItemsReadSafely) {
    UiChSummary s;
    ChSummaryInit(&s);
    const struct {
        uint32_t field;
        uint32_t profession;
    } kCases[] = {{0, 0}, {1, 1}, {10, 10}, {11, 0}, {15, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.field);
        // The profession sits from bit 20 up. The low twenty bits are all set to show they do not
        // affect the result. Values 0 to 10 come back unchanged, while 11 and 15 read as 0.
        s.appearance = c.field << 20 | 0x000FFFFF;  // other fields set around it
        EXPECT_EQ(c.profession, ChSummaryGetProfession(&s));
    }
    s.itemCount = 1;
    s.items[0] = {17, 2, 3};
    uint32_t id = 1, colour = 1, variant = 1;
    EXPECT_TRUE(ChSummaryGetItem(&s, 0, &id, &colour, &variant));
    EXPECT_EQ(17u, id);
    EXPECT_EQ(2u, colour);
    EXPECT_EQ(3u, variant);
    // An index past the item count returns false and sets all three outputs to zero. Index
    // 0xFFFFFFFF does not wrap around to a valid item.
    EXPECT_FALSE(ChSummaryGetItem(&s, 1, &id, &colour, &variant));
    EXPECT_EQ(0u, id | colour | variant);
    EXPECT_FALSE(ChSummaryGetItem(&s, 0xFFFFFFFF, &id, &colour, &variant));
}
