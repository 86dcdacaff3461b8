/*
 * Tests the character info panel built by CharInfoProc. The fixture puts test rows in place of the
 * map, chapter and profession tables, with each row's text id being a base plus its index, so
 * every expected text shows which row was read. It also installs Entry as the panel's source of
 * character entries, backed by s_entries. Show() creates the panel on its first call and sends
 * kCharInfoShow after that. The tests compare each child's encoded text source, the set of shown
 * children and the values answered to query messages, covering unusable and usable summaries,
 * location and chapter fallbacks, profession texts, a mismatched entry and the layout.
 */
#include "UiChInfo.h"
#include "CharData.h"
#include "ConstChapter.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlText.h"
#include "EncodedWords.h"
#include "LogLines.h"
#include "SummaryDataWriter.h"
#include "TextApi.h"
#include "UiAllStrings.h"
#include <map>
#include <string>

// The panel reads the character list through a double holding the test's
// entries, and the map, chapter and profession tables through the test's
// rows, whose name ids say which row they came from.
namespace {

using namespace UiTest;

// Entries keyed by the name asked for: Put fills the map, Entry reads it, and SetUp clears it.
std::map<std::wstring, GcApi::CCharacter> s_entries;

// The output is zeroed first, so an unknown name yields an empty entry. A null name is looked up
// as the empty string.
void Entry(const wchar_t* name, GcApi::CCharacter* out) {
    *out = {};
    auto it = s_entries.find(name ? name : L"");
    if (it != s_entries.end())
        *out = it->second;
}

// entryName lets the stored record carry a different name from the key, as the refusal test needs.
void Put(const wchar_t* name, const std::vector<uint8_t>& data, const wchar_t* entryName = nullptr) {
    GcApi::CCharacter c = {};
    const wchar_t* stored = entryName ? entryName : name;
    // Copies at most 20 characters, stopping at the terminator.
    for (uint32_t i = 0; stored[i] && i < 20; ++i)
        c.name[i] = stored[i];
    c.dataSize = uint32_t(data.size());
    // The bytes copied are capped at c.data's size, but dataSize keeps the full vector length.
    for (size_t i = 0; i < data.size() && i < sizeof c.data; ++i)
        c.data[i] = data[i];
    s_entries[name] = c;
}

// A row i has text id base + i; for example, map 30 shows text 9030.
constexpr uint32_t kMapName = 9000, kChapterName = 3000, kProfessionName = 1000, kProfessionAbbrev = 2000;

std::vector<ConstMission::CMap> Maps() {
    // The rows run from 0 through the hall's map, so any map past it has no row.
    std::vector<ConstMission::CMap> rows(kCharInfoGuildHallMap + 1);
    for (uint32_t i = 0; i < rows.size(); ++i)
        rows[i].nameId = kMapName + i;
    return rows;
}
std::vector<ConstChapter::CChapter> Chapters() {
    // Chapters 0 to 5 have rows, so chapter 9 has none.
    std::vector<ConstChapter::CChapter> rows(6);
    for (uint32_t i = 0; i < rows.size(); ++i)
        rows[i].name = kChapterName + i;
    return rows;
}
std::vector<ConstChar::CProfession> Professions() {
    // Professions 0 to 10 have rows.
    std::vector<ConstChar::CProfession> rows(11);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        rows[i].nameId = kProfessionName + i;
        rows[i].abbrevId = kProfessionAbbrev + i;
    }
    return rows;
}

// An appearance word with the profession and sex.
uint32_t Look(uint32_t profession, uint32_t sex) {
    // Fields 3 and 6 of the appearance word.
    return CharDataAppearanceSet(3, profession) | CharDataAppearanceSet(6, sex);
}
std::vector<uint8_t> Summary(uint32_t map, uint32_t appearance, uint32_t guild0, uint32_t chapter, uint32_t level,
                             uint32_t kind, uint32_t secondary) {
    // A version-6 header. The first test shows versions 5 and 7 being refused.
    return SummaryHeader(6, map, 0, appearance, guild0, SummaryPacked(chapter, level, kind, secondary, 0), 0).bytes;
}

class UiChInfoTest : public UiAllTexts {
protected:
    // The test's rows stand in for the real tables while the fixture lives.
    ConstTableSwap<ConstMission::CMap> maps{ConstMissionTable(), Maps()};
    ConstTableSwap<ConstChapter::CChapter> chapters{ConstChapterTable(), Chapters()};
    ConstTableSwap<ConstChar::CProfession> professions{ConstCharProfessionTable(), Professions()};
    HFrame info = 0;

    void SetUp() override {
        UiAllTexts::SetUp();
        s_entries.clear();
        CharInfoSetEntrySource(Entry);
    }
    void TearDown() override {
        // The panel is destroyed before the entry source is removed.
        if (info)
            FrDestroy(info);
        CharInfoSetEntrySource(nullptr);
        UiAllTexts::TearDown();
    }
    HFrame Show(const wchar_t* name) {
        if (!info) {
            // The name goes in as the creation parameter, so the panel shows it as it is made.
            info = FrCreate(parent, 0, 14, CharInfoProc, uintptr_t(name), L"Info");
            FrSetRect(info, {10, 10}, {300, 200});
            FrLayoutAll();
        } else {
            FrSend(info, kCharInfoShow, name);
        }
        return info;
    }
    Words Text(int32_t child) const {
        Array<wchar_t> source;
        // Each wchar_t of the source is narrowed to a 16-bit word so it can be compared with
        // encoded texts.
        FrSend(FrGetChild(info, child), kCtlTextGetSource, {}, &source);
        Words words;
        for (wchar_t c : source)
            words.push_back(uint16_t(c));
        return words;
    }
    // A text as the panel finishes it, with the character's gender word.
    static Words Gendered(const uint16_t* text, uint32_t sex) { return WordsOf(TextEncodeAppend(text, sex ? 10 : 11)); }
    // The children shown, by id.
    std::string ShownChildren() const {
        std::string shown;
        // Child ids 0 to 6; for example, "35" means only children 3 and 5 are shown.
        for (int32_t id = 0; id <= 6; ++id)
            if (FrIsShown(FrGetChild(info, id)))
                shown += std::to_string(id);
        return shown;
    }
    template <class T>
    T Ask(uint32_t code) const {
        // 0x5A5A marks a query the panel left unanswered.
        T value = T(0x5A5A);
        FrSendMessage(info, code, 0, uintptr_t(&value));
        return value;
    }
};

}  // namespace

// Covers an empty summary, versions 7 and 5, and a single stray byte.
TEST_F(UiChInfoTest, UnusableSummaryShowsOnlyTheNameAndTheNote) {
    SummaryData outdated = SummaryHeader(5, 4, 0, Look(3, 0), 0, SummaryPacked(1, 5, 0, 0, 0), 0);
    SummaryData future = SummaryHeader(7, 4, 0, Look(3, 0), 0, 0, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> data;
    } kCases[] = {
        {"no summary data", {}},
        {"an unknown version", future.bytes},
        {"an older version", outdated.bytes},
        {"a single non-zero byte", {7}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Put(L"Aria", c.data);
        Show(L"Aria");
        // Only the name and the unusable note are shown.
        EXPECT_EQ("35", ShownChildren());
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, L"Aria", 0)), Text(kCharInfoChildName));
        EXPECT_EQ(Gendered(TextEncodeString(460), 0), Text(kCharInfoChildUnusable));
        // Chapter -1, and 11 for both professions, which is one past the last row of the 11-row
        // table.
        EXPECT_EQ(-1, Ask<int32_t>(kCharInfoGetChapter.code));
        EXPECT_EQ(11u, Ask<uint32_t>(kCharInfoGetPrimary.code));
        EXPECT_EQ(11u, Ask<uint32_t>(kCharInfoGetSecondary.code));
        EXPECT_EQ(0u, Ask<uint32_t>(kCharInfoGetUsable.code));
        EXPECT_EQ(0u, Ask<uint32_t>(kCharInfoGetKind.code));
    }
}

TEST_F(UiChInfoTest, UsableSummaryShowsEveryLine) {
    // Map 30, profession 4 with sex 1, chapter 2, level 17, kind 0 and secondary profession 7.
    Put(L"Brenn", Summary(30, Look(4, 1), 0, 2, 17, 0, 7));
    Show(L"Brenn");
    EXPECT_EQ("012346", ShownChildren());
    EXPECT_EQ(1u, Ask<uint32_t>(kCharInfoGetUsable.code));
    EXPECT_EQ(2, Ask<int32_t>(kCharInfoGetChapter.code));
    EXPECT_EQ(4u, Ask<uint32_t>(kCharInfoGetPrimary.code));
    EXPECT_EQ(7u, Ask<uint32_t>(kCharInfoGetSecondary.code));
    EXPECT_EQ(0u, Ask<uint32_t>(kCharInfoGetKind.code));
    // Chapter row 2 gives text 3002. The location wraps map text 9030 in string 455, and the
    // profession joins 1004 and 1007 with string 767.
    EXPECT_EQ(Gendered(TextEncodeString(kChapterName + 2), 1), Text(kCharInfoChildChapter));
    EXPECT_EQ(Gendered(TextEncodeStringArgs(458, 1, 17u, 0), 1), Text(kCharInfoChildLevel));
    EXPECT_EQ(Gendered(TextEncodeStringArgs(455, 10, TextEncodeString(kMapName + 30), 0), 1),
              Text(kCharInfoChildLocation));
    EXPECT_EQ(Gendered(TextEncodeString(456), 1), Text(kCharInfoChildKind));
    EXPECT_EQ(Gendered(TextEncodeStringArgs(767, 10, TextEncodeString(kProfessionName + 4), 11,
                                            TextEncodeString(kProfessionName + 7), 0),
                       1),
              Text(kCharInfoChildProfession));
}

TEST_F(UiChInfoTest, GuildHallPvpAndLocationsWithoutAName) {
    // A character in its guild's hall is shown at the hall's map.
    Put(L"Cato", Summary(30, Look(1, 0), 0x42, 1, 3, 0, 0));
    Show(L"Cato");
    EXPECT_EQ(Gendered(TextEncodeStringArgs(455, 10, TextEncodeString(kMapName + 511), 0), 0),
              Text(kCharInfoChildLocation));

    // A PvP character has no chapter line.
    Put(L"Dara", Summary(30, Look(1, 0), 0, 1, 20, 1, 0));
    Show(L"Dara");
    EXPECT_EQ("12346", ShownChildren());
    EXPECT_EQ(1u, Ask<uint32_t>(kCharInfoGetKind.code));
    EXPECT_EQ(Gendered(TextEncodeString(457), 0), Text(kCharInfoChildKind));

    // Map 0 and maps past the table have no name: the line keeps its text.
    const Words before = Text(kCharInfoChildLocation);
    // Map 0, map 900 and the map just past the hall keep Dara's location text, while the summary
    // still counts as usable.
    for (uint32_t map : {0u, 900u, uint32_t(kCharInfoGuildHallMap + 1)}) {
        SCOPED_TRACE(map);
        Put(L"Eli", Summary(map, Look(1, 0), 0, 1, 3, 0, 0));
        Show(L"Eli");
        EXPECT_EQ(1u, Ask<uint32_t>(kCharInfoGetUsable.code));
        EXPECT_EQ(before, Text(kCharInfoChildLocation));
    }

    // A chapter without a name of its own shows no chapter line.
    Put(L"Fen", Summary(30, Look(1, 0), 0, 9, 3, 0, 0));
    Show(L"Fen");
    EXPECT_EQ("12346", ShownChildren());
}

// Secondary 0 or 11 gives the primary alone, and primary 0 or 12 gives string 3. The last case
// expects row 0's name for primary 15, as the table lists. Abbreviating swaps name ids for
// abbreviation ids.
TEST_F(UiChInfoTest, ProfessionTexts) {
    const uint16_t* none = TextEncodeString(3);
    const struct {
        uint32_t primary, secondary;
        bool abbreviate;
        Words expected;
    } kCases[] = {
        {4, 0, false, WordsOf(TextEncodeString(kProfessionName + 4))},
        {4, 0, true, WordsOf(TextEncodeString(kProfessionAbbrev + 4))},
        {0, 0, false, WordsOf(none)},
        {12, 0, false, WordsOf(none)},
        {4, 11, false, WordsOf(TextEncodeString(kProfessionName + 4))},
        {4, 7, false,
         WordsOf(TextEncodeStringArgs(767, 10, TextEncodeString(kProfessionName + 4), 11,
                                      TextEncodeString(kProfessionName + 7), 0))},
        {10, 1, true,
         WordsOf(TextEncodeStringArgs(767, 10, TextEncodeString(kProfessionAbbrev + 10), 11,
                                      TextEncodeString(kProfessionAbbrev + 1), 0))},
        {15, 2, false,
         WordsOf(TextEncodeStringArgs(767, 10, TextEncodeString(kProfessionName + 0), 11,
                                      TextEncodeString(kProfessionName + 2), 0))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.primary << "/" << c.secondary << (c.abbreviate ? " short" : ""));
        EXPECT_EQ(c.expected, WordsOf(CharInfoProfessionText(c.primary, c.secondary, c.abbreviate)));
    }
}

TEST_F(UiChInfoTest, EntryOfAnotherCharacterIsRefusedWithALogLineAndADialog) {
    // The entry is stored under "Gil" but names "Someone".
    Put(L"Gil", Summary(30, Look(1, 0), 0, 2, 3, 0, 0), L"Someone");
    LogLines log;
    Show(L"Gil");
    // Exactly one refusal line is logged, and an error child is created.
    EXPECT_EQ(1, log.Count(L"CharInfoRefresh(): the account's entry for the character is another character's", 2));
    EXPECT_NE(0u, FrGetChild(info, kCharInfoChildError));
    EXPECT_EQ(0u, Ask<uint32_t>(kCharInfoGetUsable.code));
    EXPECT_EQ("35", ShownChildren());
}

namespace {
// Lines with words in them, so that each has a height.
class UiChInfoLayoutTest : public UiChInfoTest {
protected:
    UiChInfoLayoutTest() {
        // Text 8 becomes just the name argument, and each listed line gets words, so every line
        // laid out has a height.
        texts[8] = L"%str1%";
        for (uint32_t id : {455u, 456u, 458u, 767u, kChapterName + 2})
            texts[id] = L"Words of line " + std::to_wstring(id);
    }
};
}  // namespace

TEST_F(UiChInfoLayoutTest, LayoutStacksTheShownLinesFromTheTop) {
    Put(L"Hana", Summary(30, Look(4, 0), 0, 2, 17, 0, 7));
    Show(L"Hana");
    for (int i = 0; i < 4; ++i) {
        // Four rounds of text-cache ticks and layout run before measuring.
        TextCacheTick(32);
        FrLayoutAll();
    }
    Vec2 size = {0, 0};
    FrMeasure(&size, info, {0, 0});
    EXPECT_GE(size.x, 256.0f);
    EXPECT_GE(size.y, 140.0f);
    // Each shown line lies below the one before it, 15 units in from the left.
    float above = 1e9f;
    for (int32_t id : {kCharInfoChildName, kCharInfoChildProfession, kCharInfoChildKind, kCharInfoChildChapter,
                       kCharInfoChildLevel, kCharInfoChildLocation}) {
        SCOPED_TRACE(id);
        Vec2 at = {0, 0}, extent = {0, 0};
        FrGetPlacementInfo(FrGetChild(info, id), &at, &extent, nullptr, nullptr);
        EXPECT_FLOAT_EQ(15.0f, at.x);
        EXPECT_LE(at.y + extent.y, above);
        EXPECT_GT(extent.y, 0.0f);
        above = at.y;
    }
}
