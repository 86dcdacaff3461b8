/*
 * Drives the skill tooltip frame without drawing, reading the encoded source text of its children
 * and comparing it with encodings built by AtRank. The fixture swaps in three skill rows and five
 * attribute rows and serves a 60000-entry string file of "x". It also replaces the preference
 * lookup with one backed by s_flags, whose concise-text entry starts at 1. Tip creates the frame
 * from a GmTipSkillRecord, and tests change ranks or broadcast preference changes to see what the
 * frame rebuilds. A separate rule test calls GmTipSkillWidth with a measuring callback, and a last
 * test reads the upkeep frame's three texts.
 */
#include "GmTipSkill.h"
#include "GmSkHelpers.h"
#include "GmSkHelpersLocal.h"
#include "Array.h"
#include "ChCliAttrib.h"
#include "ConstItem.h"
#include "ConstKey.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EncodedWords.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrTime.h"
#include "FrRect.h"
#include "LiveObjectCheck.h"
#include "PrApi.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <map>

namespace {

// kOtherAgent's rank changes must leave a tip for kAgent unchanged.
constexpr AgentId kAgent = 7, kOtherAgent = 8;
constexpr uint32_t kAttrib = 4;
// Every id is written as "x", so any text the tip asks for below 60000 exists.
constexpr uint32_t kStrings = 60000;  // the hint texts lie below
constexpr uint32_t kName = 801, kLong = 802, kShort = 803;

// Preference values by flag id for the stubbed lookup; a flag not in the map reads 0.
std::map<uint32_t, uint32_t> s_flags;

ConstSkill::CSkill Skill(uint32_t id) {
    ConstSkill::CSkill s = {};
    s.id = id;
    s.type = 3;
    s.attribute = kAttrib;
    s.title = kConstSkillTitleNone;
    s.word23 = kConstSkillCount;
    // The value is 5 at rank 0 and 20 at rank 15: rank 3 gives 8, rank 12 gives 17, rank 15 gives
    // 20.
    s.scaled[0] = 5, s.scaled[1] = 20;
    s.nameId = kName;
    s.descriptionIds[0] = kLong, s.descriptionIds[1] = kShort;
    return s;
}

class GmTipSkillFixture : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;
    // Members initialize in declaration order, so rows and attribRows are filled before the swaps
    // that take them.
    std::vector<ConstSkill::CSkill> rows = MakeRows();
    ConstTableSwap<ConstSkill::CSkill> skills{ConstSkillTable(), rows};
    const std::vector<ConstItem::CAttrib> attribRows = {
        {1, 0, 810, 811, 1}, {1, 1, 812, 813, 0}, {1, 2, 814, 815, 0}, {1, 3, 816, 817, 0}, {1, 4, 818, 819, 0}};
    ConstTableSwap<ConstItem::CAttrib> attribs{ConstAttribTable(), attribRows};

    static std::vector<ConstSkill::CSkill> MakeRows() {
        std::vector<ConstSkill::CSkill> r = {Skill(0), Skill(1), Skill(2)};
        r[2].recharge = 20;   // statistic 6
        r[2].time = 1.5f;     // statistic 5
        r[2].adrenaline = 0;  // no statistic 1
        return r;
    }
    void SetUp() override {
        // The property context is made and set on the thread before the text file and framework
        // start, and destroyed last in TearDown.
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TestTextFile::ServeOneFile(7103, kStrings);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id)
            writer.Packed(L"x");
        TestTextFile::s_file = {writer.Bytes(), true};
        // The live-object check starts before FrInitialize and finishes only after FrShutdown.
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        // Gives the framework a 1280 x 960 window before any frame is made.
        FrOnWindowSize(&info, size);
        s_flags.clear();
        s_flags[kGmSkPrefConciseText] = 1;  // the concise form unless a test says otherwise
        GmSkHelpersServices d = GmSkHelpersRealServices();
        d.prefFlag = [](uint32_t i) { return s_flags.count(i) ? s_flags[i] : 0u; };
        *GmSkHelpersGetServices() = d;
    }
    // Restores the services and clears the attributes before shutting the framework, then undoes
    // the rest of SetUp in reverse.
    void TearDown() override {
        *GmSkHelpersGetServices() = GmSkHelpersRealServices();
        ChCliAttribClearAll();
        FrShutdown();
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    static HFrame Tip(const GmTipSkillRecord& record) {
        return FrCreate(0, 0, 3, GmTipSkillProc, uintptr_t(&record), nullptr);
    }
    // Widens each source character to a 16-bit word so it compares with the encoded expectation.
    static Words Shown(HFrame tip, int32_t child) {
        Array<wchar_t> text;
        CtlTextMlGetSource(FrGetChild(tip, child), &text);
        Words words;
        for (wchar_t c : text)
            words.push_back(uint16_t(c));
        return words;
    }
    // The expected description: the value wrapped in green colour markup as argument 10 of the
    // description text with 11 and 12 zero, placed as argument 11 of text 876 beside text 956 and
    // the attribute's name in text 878.
    static const uint16_t* AtRank(uint32_t id, uint32_t value) {
        const uint16_t* v = TextEncodeConcat(
            TextEncodeConcat(TextEncodeStringArgs(8, 7, L"<c=#8fff8f>", 0), TextEncodeStringArgs(4, 1, value, 0)),
            TextEncodeStringArgs(8, 7, L"</c>", 0));
        const uint16_t* zero = TextEncodeStringArgs(4, 1, 0u, 0);
        const uint16_t* description = TextEncodeStringArgs(id, 10, v, 11, zero, 12, zero, 0);
        return TextEncodeStringArgs(876, 10, TextEncodeString(956), 11, description, 12,
                                    TextEncodeStringArgs(878, 10, TextEncodeString(ConstAttribNameId(kAttrib)), 0),
                                    0);
    }
};

// Name and description only: the width is the name's + 2, or the
// description's at 200 when wider; the name sits above the description.
TEST_F(GmTipSkillFixture, WithoutStatisticsNameAndDescriptionOnly) {
    HFrame tip = Tip({1, 0, kGmTipSkillOverRanks, 0, 0});
    for (int32_t id = 0; id <= 10; ++id)
        EXPECT_EQ(0u, FrGetChild(tip, id)) << "statistic child " << id;
    ASSERT_NE(0u, FrGetChild(tip, kGmTipSkillName));
    EXPECT_EQ(WordsOf(TextEncodeString(kName)), Shown(tip, kGmTipSkillName));
    FrDestroy(tip);
}

TEST_F(GmTipSkillFixture, StatisticIconsBySkillRecord) {
    // Skill 2 has a recharge and an activation time but no adrenaline, so only children 5 and 6
    // exist.
    HFrame tip = Tip({2, 0, kGmTipSkillOverRanks, 0, 0});
    for (int32_t id : {1, 3, 4, 7, 9})
        EXPECT_EQ(0u, FrGetChild(tip, id)) << "statistic child " << id;
    EXPECT_NE(0u, FrGetChild(tip, 5));
    EXPECT_NE(0u, FrGetChild(tip, 6));
    FrDestroy(tip);
}

// Name + statistics + 2, widened to the description's width at 200 only
// while narrower than 200 (and the description is measured only then).
TEST(GmTipSkillRules, Width) {
    // Static, because the callback is a lambda without captures passed as a plain function.
    static bool s_measured;
    const struct {
        const char* what;
        float name, stats, description, want;
        bool measured;
    } kCases[] = {
        {"no statistics, description wider", 40, 0, 180, 180, true},
        {"no statistics, name wider", 190, 0, 150, 192, true},
        {"statistics reach 200", 128, 70, 250, 200, false},
        {"wide name", 300, 35, 250, 337, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_measured = false;
        const float got = GmTipSkillWidth(
            c.name, c.stats,
            [](const void* user) {
                s_measured = true;
                return *static_cast<const float*>(user);
            },
            &c.description);
        EXPECT_FLOAT_EQ(c.want, got);
        EXPECT_EQ(c.measured, s_measured);
    }
}

// Mode 0 follows its agent's rank for the skill's attribute and the
// long-text preference while shown.
TEST_F(GmTipSkillFixture, OwnRankDescriptionFollowsChanges) {
    ASSERT_TRUE(ChCliAttribCreate(kAgent, 0, 0));
    ASSERT_TRUE(ChCliAttribCreate(kOtherAgent, 0, 0));
    // Rank 3 gives 5 + 15 x 3 / 15 = 8 in the short text, concise being on.
    ASSERT_TRUE(ChCliAttribSetOne(kAgent, kAttrib, 3, 3));
    HFrame tip = Tip({1, 0, kGmTipSkillAtOwnRank, kAgent, 0});
    EXPECT_EQ(WordsOf(AtRank(kShort, 8)), Shown(tip, kGmTipSkillDescription));  // 5 + 15 x 3 / 15
    // A rank change of another agent leaves the value at 8.
    ASSERT_TRUE(ChCliAttribSetOne(kOtherAgent, kAttrib, 9, 9));
    EXPECT_EQ(WordsOf(AtRank(kShort, 8)), Shown(tip, kGmTipSkillDescription)) << "another agent's rank";
    ASSERT_TRUE(ChCliAttribSetOne(kAgent, kAttrib, 12, 12));
    EXPECT_EQ(WordsOf(AtRank(kShort, 17)), Shown(tip, kGmTipSkillDescription));
    // Clearing the flag alone changes nothing until its change is broadcast; a broadcast for flag
    // 49 must not switch the text either.
    s_flags[kGmSkPrefConciseText] = 0;
    const PrChange other = {49, 1};
    FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(&other), 0);
    EXPECT_EQ(WordsOf(AtRank(kShort, 17)), Shown(tip, kGmTipSkillDescription)) << "another preference";
    const PrChange change = {kGmSkPrefConciseText, 0};
    FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(&change), 0);
    // Only the concise flag's own change switches to the long text at the same value 17.
    EXPECT_EQ(WordsOf(AtRank(kLong, 17)), Shown(tip, kGmTipSkillDescription));
    FrDestroy(tip);
}

TEST_F(GmTipSkillFixture, HintLineNamesTheKey) {
    // Every button name row is set to 900 and 901.
    std::vector<std::array<uint32_t, 2>> buttons(kConstKeyButtonCount, std::array<uint32_t, 2>{900, 901});
    ConstTableSwap buttonNames(ConstKeyButtonNameTable(), buttons);
    // Whichever key an earlier binding left on the action, its name is one
    // of these.
    std::vector<uint32_t> keys(ConstKeyNameTable().Count(), 902);
    ConstTableSwap keyNames(ConstKeyNameTable(), keys);
    // At level 15 the value is 5 + 15 x 15 / 15 = 20.
    HFrame tip = Tip({1, kGmTipSkillHintOther, kGmTipSkillAtLevel, 0, 15});
    const uint16_t* want = TextEncodeAppend(AtRank(kShort, 20), 7);
    uint32_t position = 0, key = 0;
    // The key is whatever is bound to action 208, or 208 itself when nothing is bound.
    if (!FrFindKeyAction(208, &position, &key))
        key = 208;
    // The hint line is text 56680 with the key's name as argument 10.
    want = TextEncodeAppendArgs(want, 56680, 10, ConstKeyGetName(key), 0);
    EXPECT_EQ(WordsOf(want), Shown(tip, kGmTipSkillDescription));
    FrDestroy(tip);
}

TEST_F(GmTipSkillFixture, UpkeepOnANonCharacterNamesNoOne) {
    const GmUpkeepInfoRecord record = {3, 1, 44};
    HFrame tip = FrCreate(0, 0, 3, GmUpkeepInfoProc, uintptr_t(&record), nullptr);
    auto encoded = [&](int32_t child) {
        Array<wchar_t> text;
        // Each child's source is read through the kCtlTextGetSource message.
        FrSend(FrGetChild(tip, child), kCtlTextGetSource, {}, &text);
        Words words;
        for (wchar_t c : text)
            words.push_back(uint16_t(c));
        return words;
    };
    EXPECT_EQ(WordsOf(TextEncodeString(kName)), encoded(0));
    EXPECT_EQ(WordsOf(TextEncodeString(704)), encoded(1));
    EXPECT_EQ(WordsOf(TextEncodeString(1114)), encoded(2));
    FrDestroy(tip);
}

}  // namespace
