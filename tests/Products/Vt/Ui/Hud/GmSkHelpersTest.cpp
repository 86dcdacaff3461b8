/*
 * Tests the skill helpers: value, seconds and type-line text, descriptions, attribute ranks,
 * whether a skill is usable on the current map, bar-slot use, and the assertions that end the
 * process on bad input. Double copies the real services table and overrides each game query with a
 * lambda that reads one of the file's static s_ variables. Each case therefore sets those statics
 * and calls the helper directly. Skill and map rows are supplied per test through ConstTableSwap,
 * with row 0 a dummy so case i is skill i+1. GmSkHelpersBase clears every static and installs the
 * double in SetUp, and puts the real services back in TearDown.
 */
#include "GmSkHelpers.h"
#include "GmSkHelpersLocal.h"
#include "GmTipSkill.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "EncodedWords.h"
#include "ExeTime.h"
#include "LogLines.h"
#include "Prop.h"
#include "TextApi.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// localAgent always answers kPlayer; the other ids are only targets or foreign bar owners.
constexpr AgentId kPlayer = 5, kOther = 6, kFoe = 9, kFriend = 10;

// Keys not present read as 0 through the services.
std::map<uint32_t, uint32_t> s_flags, s_numbers;
std::map<uint32_t, int32_t> s_ranks;  // by attribute
uint32_t s_map = 0, s_chapterMask = 0, s_chapterMask2 = 0, s_instance = 0, s_profession = 0;
AgentId s_selected = 0, s_hovered = 0, s_newlySelected = 0;
std::vector<AgentId> s_viewed, s_validTargets;
// Each useSkill call as "agent slot N on target", so target choices compare as plain strings.
std::vector<std::string> s_used;
uint32_t s_barSkill = 0;

// Starts from GmSkHelpersRealServices, so anything not overridden here stays real.
GmSkHelpersServices Double() {
    GmSkHelpersServices d = GmSkHelpersRealServices();
    d.prefFlag = [](uint32_t i) { return s_flags.count(i) ? s_flags[i] : 0u; };
    d.prefNumber = [](uint32_t i) { return s_numbers.count(i) ? s_numbers[i] : 0u; };
    d.mapId = [] { return s_map; };
    d.mapKindFive = [] { return 0u; };
    d.instanceFlag = [] { return s_instance; };
    d.altChapterMask = [] { return 0u; };
    d.chapterMask = [] { return s_chapterMask; };
    d.chapterMask2 = [] { return s_chapterMask2; };
    d.primaryProfession = [](AgentId) { return s_profession; };
    d.localAgent = [] { return kPlayer; };
    d.isHero = [](AgentId) { return 0u; };
    // An attribute with no rank set reads as -1.
    d.attributeRank = [](AgentId, uint32_t a) { return s_ranks.count(a) ? s_ranks[a] : -1; };
    // No title points ever, so a skill that needs a title ranks 0.
    d.titlePoints = [](uint32_t, uint32_t*, uint32_t*) { return false; };
    // Every slot holds s_barSkill with copy 0, whatever slot is asked for.
    d.barSlot = [](AgentId, uint32_t, uint32_t* skill, uint32_t* copy) {
        *skill = s_barSkill;
        *copy = 0;
    };
    d.calloutKeyHeld = [] { return 0u; };
    d.selected = [] { return s_selected; };
    d.hovered = [] { return s_hovered; };
    d.hasView = [](AgentId a) { return std::find(s_viewed.begin(), s_viewed.end(), a) != s_viewed.end(); };
    d.validTarget = [](uint32_t, AgentId a) {
        return uint32_t(std::find(s_validTargets.begin(), s_validTargets.end(), a) != s_validTargets.end());
    };
    d.select = [](AgentId a) { s_newlySelected = a; };
    // The last argument is ignored and every use reports success with 1.
    d.useSkill = [](AgentId agent, uint32_t slot, AgentId target, uint32_t) {
        s_used.push_back(std::to_string(agent) + " slot " + std::to_string(slot) + " on " + std::to_string(target));
        return 1u;
    };
    return d;
}

// Only a text context and the services: what the death statements need.
class GmSkHelpersBase : public testing::Test {
protected:
    PropContext* props = nullptr;
    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        s_flags.clear();
        s_numbers.clear();
        s_ranks.clear();
        // The map id starts at kConstMissionCount, past the end of the mission table, until a case
        // sets one.
        s_map = kConstMissionCount;
        s_chapterMask = s_chapterMask2 = s_instance = s_profession = 0;
        s_selected = s_hovered = s_newlySelected = 0;
        s_viewed.clear();
        s_validTargets.clear();
        s_used.clear();
        s_barSkill = 0;
        *GmSkHelpersGetServices() = Double();
    }
    void TearDown() override {
        *GmSkHelpersGetServices() = GmSkHelpersRealServices();
        // Releases the encoded strings built during the test.
        TextReleaseBuffers();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
};

// A bare row: attribute 51, no title, word23 set to kConstSkillCount and every other field zero.
ConstSkill::CSkill Skill(uint32_t id, uint32_t type, uint32_t flags) {
    ConstSkill::CSkill s = {};
    s.id = id;
    s.type = type;
    s.flags = flags;
    s.attribute = 51;
    s.title = kConstSkillTitleNone;
    s.word23 = kConstSkillCount;
    return s;
}

class GmSkHelpersText : public GmSkHelpersBase {};
class GmSkHelpersDeathTest : public GmSkHelpersBase {};

// The markup expected around a value that changes with rank.
const uint16_t* Green(const uint16_t* inner) {
    return TextEncodeConcat(TextEncodeConcat(TextEncodeStringArgs(8, 7, L"<c=#8fff8f>", 0), inner),
                            TextEncodeStringArgs(8, 7, L"</c>", 0));
}

// The expected numbers match a straight line from base at rank 0 to top at rank 15: (5, 20) at 12
// gives 5 + 15 * 12 / 15 = 17, over 0-12 the range 5 to 17, and (20, 5) at 15 reaches 5. Equal
// ends give one plain number at any rank.
TEST_F(GmSkHelpersText, ValuesPlainOrGreenAtARankOrOverARange) {
    const struct {
        const char* what;
        uint32_t base, top, r1, r2;
        const uint16_t* want;
    } kCases[] = {
        {"(5, 5) plain", 5, 5, 12, 12, TextEncodeStringArgs(4, 1, 5u, 0)},
        {"(5, 5) over 0-12 stays one number", 5, 5, 0, 12, TextEncodeStringArgs(4, 1, 5u, 0)},
        {"(5, 20) at rank 12", 5, 20, 12, 12, Green(TextEncodeStringArgs(4, 1, 17u, 0))},
        {"(5, 20) over 0-12", 5, 20, 0, 12, Green(TextEncodeStringArgs(859, 1, 5u, 2, 17u, 0))},
        {"(20, 5) falls with the rank", 20, 5, 15, 15, Green(TextEncodeStringArgs(4, 1, 5u, 0))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WordsOf(c.want), WordsOf(GmSkFormatValue(c.base, c.top, c.r1, c.r2)));
    }
}

// The whole part is a number and a remaining quarter is a glyph appended to it, so 2.75 gives 2
// then ¾. With no whole part the glyph follows string 1, which is also all that 0.0 yields.
TEST_F(GmSkHelpersText, SecondsInQuarterGlyphs) {
    const struct {
        float seconds;
        const uint16_t* want;
    } kCases[] = {
        {0.25f, TextEncodeAppendArgs(TextEncodeString(1), 8, 7, L"\u00BC", 0)},
        {1.5f, TextEncodeAppendArgs(TextEncodeStringArgs(4, 1, 1u, 0), 8, 7, L"\u00BD", 0)},
        {3.0f, TextEncodeStringArgs(4, 1, 3u, 0)},
        {2.75f, TextEncodeAppendArgs(TextEncodeStringArgs(4, 1, 2u, 0), 8, 7, L"\u00BE", 0)},
        {0.05f, TextEncodeAppendArgs(TextEncodeString(1), 8, 7, L"\u00BC", 0)},  // never rounds to nothing
        {0.0f, TextEncodeString(1)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(WordsOf(c.want), WordsOf(GmSkFormatSeconds(c.seconds)));
    }
}

// The type line by type and flags, with and without the long-text
// preference; the short form never shows the variants.
TEST_F(GmSkHelpersText, TypeTextIds) {
    const struct {
        const char* what;
        uint32_t type, flags, longText, shortId, longId;
    } kCases[] = {
        {"elite 4 with Y, long", 4, 0x2 | 0x4, 1, 948, 64889},
        {"4 with Y, long", 4, 0x2, 1, 948, 64891},
        {"elite 4 with Y, plain", 4, 0x2 | 0x4, 0, 948, 949},
        {"4 with Y, plain", 4, 0x2, 0, 948, 948},
        {"4 with X, long", 4, 0x8, 1, 948, 64890},
        {"elite 3", 3, 0x4, 1, 956, 957},
        {"6 second pair, elite", 6, 0x800000 | 0x4, 1, 92313, 92312},
        {"26 elite", 26, 0x4, 0, 38863, 39729},
        {"17 no line", 17, 0x4, 1, 1, 1},
        {"1", 1, 0, 1, 34036, 34036},
    };
    // The dummy row 0 keeps case i at skill id i+1.
    std::vector<ConstSkill::CSkill> rows;
    rows.push_back(Skill(0, 0, 0));
    for (const auto& c : kCases)
        rows.push_back(Skill(uint32_t(rows.size()), c.type, c.flags));
    ConstTableSwap skills(ConstSkillTable(), rows);
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(c.what);
        // The long-text cases turn the concise preference off.
        s_flags[kGmSkPrefConciseText] = !c.longText;
        // The second argument asks for the short form, and GmSkGetTypeName must give the short
        // id's text.
        EXPECT_EQ(c.longId, GmSkGetTypeTextId(i + 1, false));
        EXPECT_EQ(c.shortId, GmSkGetTypeTextId(i + 1, true));
        EXPECT_EQ(WordsOf(TextEncodeString(c.shortId)), WordsOf(GmSkGetTypeName(i + 1)));
    }
}

TEST_F(GmSkHelpersText, AttackAndGlobalTypes) {
    const struct {
        const char* what;
        uint32_t type, flags, attack, combo, profession, title, want;
        const wchar_t* log;
    } kCases[] = {
        {"attack 255", 14, 0, 255, 0, 0, 48, 911, nullptr},
        {"attack 2 X, elite", 14, 0x8 | 0x4, 2, 0, 0, 48, 71973, nullptr},
        {"attack 64 Y", 14, 0x2, 64, 0, 0, 48, 71975, nullptr},
        {"combo 3 after 8", 14, 0, 8, 3, 0, 48, 925, nullptr},
        {"combo 2 after 8, elite", 14, 0x4, 8, 2, 0, 48, 930, nullptr},
        {"combo 1, 185", 14, 0, 185, 1, 0, 48, 919, nullptr},
        {"attack 3 unknown", 14, 0, 3, 0, 0, 48, 3, L"attackCompat flags of 0x0003. (skill "},
        {"combo 4", 14, 0, 8, 4, 0, 48, 3, L"combo state 4 and has attackCompat flags of 0x0008."},
        {"global title 40", 22, 0x4, 0, 0, 3, 40, 73527, nullptr},
        {"global profession 8", 22, 0, 0, 0, 8, 48, 934, nullptr},
        {"global profession 3", 22, 0, 0, 0, 3, 48, 3, L"profession 3 and title 48"},
        {"type 0", 0, 0, 0, 0, 0, 48, 3, L"There is no string to describe skill 12's type."},
    };
    std::vector<ConstSkill::CSkill> rows;
    rows.push_back(Skill(0, 0, 0));
    for (const auto& c : kCases) {
        ConstSkill::CSkill s = Skill(uint32_t(rows.size()), c.type, c.flags);
        // The attack value goes in values0[0] and the combo state in small[2].
        s.values0[0] = c.attack;
        s.small[2] = uint8_t(c.combo);
        s.profession = uint8_t(c.profession);
        s.title = uint8_t(c.title);
        rows.push_back(s);
    }
    ConstTableSwap skills(ConstSkillTable(), rows);
    s_flags[kGmSkPrefConciseText] = 0;
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(c.what);
        // A fresh capture per case, so the count covers only this call.
        LogLines log;
        EXPECT_EQ(c.want, GmSkGetTypeTextId(i + 1, false));
        // Unknown combinations return id 3 and log exactly one line containing the given text;
        // known ones log nothing.
        if (c.log) {
            EXPECT_EQ(1, log.Count(c.log, 2));
        } else {
            EXPECT_TRUE(LogLines::lines.empty());
        }
    }
}

// The whole description: type line, description with its three numbers and
// attribute line; a skill without a type line uses the shorter frame.
TEST_F(GmSkHelpersText, DescriptionAtARankAndOverTheRanks) {
    // Skill 1 is type 3, which has a type line; skill 2 is type 17, which has none. All three
    // share the same value pairs.
    ConstSkill::CSkill rows[3] = {Skill(0, 0, 0), Skill(1, 3, 0), Skill(2, 17, 0)};
    for (auto& s : rows) {
        s.scaled[0] = 5, s.scaled[1] = 20, s.scaled[2] = 7, s.scaled[3] = 7;
        s.thirdPair[0] = 0, s.thirdPair[1] = 15;
        s.descriptionIds[0] = 500, s.descriptionIds[1] = 501;
    }
    ConstTableSwap skills(ConstSkillTable(), rows);
    s_flags[kGmSkPrefConciseText] = 0;
    const uint16_t* seven = TextEncodeStringArgs(4, 1, 7u, 0);
    const uint16_t* atTwelve =
        TextEncodeStringArgs(500, 10, Green(TextEncodeStringArgs(4, 1, 17u, 0)), 11, seven, 12,
                             Green(TextEncodeStringArgs(4, 1, 12u, 0)), 0);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(876, 10, TextEncodeString(956), 11, atTwelve, 12, TextEncodeString(1), 0)),
              WordsOf(GmSkDescribeAtRank(1, 12)));
    s_flags[kGmSkPrefConciseText] = 1;
    const uint16_t* range = TextEncodeStringArgs(501, 10, Green(TextEncodeStringArgs(859, 1, 5u, 2, 17u, 0)), 11,
                                                 seven, 12, Green(TextEncodeStringArgs(859, 1, 0u, 2, 12u, 0)), 0);
    // GmSkDescribe shows each changing pair as a range from its rank-0 to its rank-12 value, 5 to
    // 17 and 0 to 12. With no type line, frame 877 has two arguments.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(877, 10, range, 11, TextEncodeString(1), 0)), WordsOf(GmSkDescribe(2)));
}

TEST_F(GmSkHelpersText, RanksByAttributeOrTitle) {
    ConstSkill::CSkill rows[4] = {Skill(0, 0, 0), Skill(1, 3, 0), Skill(2, 3, 0), Skill(3, 3, 0)};
    rows[1].attribute = 4;
    rows[3].title = 7;  // a title the character lacks
    ConstTableSwap skills(ConstSkillTable(), rows);
    s_ranks[4] = 11;
    // The rank is the one held in the skill's own attribute, 4 here.
    EXPECT_EQ(11u, GmSkGetAttributeRank(1, kPlayer));
    s_ranks[4] = -2;
    EXPECT_EQ(0u, GmSkGetAttributeRank(1, kPlayer)) << "a negative rank counts as 0";
    s_ranks[51] = 9;
    // Attribute 51, the default from Skill, counts as no attribute, so a rank set for it is not
    // used.
    EXPECT_EQ(0u, GmSkGetAttributeRank(2, kPlayer)) << "no attribute";
    EXPECT_EQ(0u, GmSkGetAttributeRank(3, kPlayer)) << "a title the character lacks";
}

TEST_F(GmSkHelpersText, UsableHereByMapAndChapter) {
    ConstSkill::CSkill rows[4] = {Skill(0, 0, 0), Skill(1, 3, 0), Skill(2, 3, 0x4), Skill(3, 3, 0x80000)};
    // Chapter n is tested against bit n of the mask: chapter 2 passes with mask 4 and fails with
    // mask 2. With the instance flag set, the second mask is read instead.
    rows[1].small[1] = 2;  // chapter 2
    rows[2].small[1] = 0;
    rows[2].profession = 3;
    // Map 1 carries the flag that refuses skill 3's 0x80000 flag. Maps 2 and 3 are type 1 and
    // differ only in range[0]: 19 refuses the elite skill and 20 allows it.
    std::vector<ConstMission::CMap> maps(5);
    maps[1].flags = 0x40000;
    maps[2].type = 1;
    maps[2].range[0] = 19;
    maps[3].type = 1;
    maps[3].range[0] = 20;
    ConstTableSwap skills(ConstSkillTable(), rows);
    ConstTableSwap missions(ConstMissionTable(), maps);
    const struct {
        const char* what;
        uint32_t skill, map, mask, mask2, instance, seed, want;
    } kCases[] = {
        {"no skill", 0, 1, 0, 0, 0, 0, 1},
        {"chapter 2 in mask", 1, 0, 4, 0, 0, 0, 1},
        {"chapter 2 not in mask", 1, 0, 2, 4, 0, 0, 0},
        {"instance reads the second mask", 1, 0, 0, 4, 1, 0, 1},
        {"forbidden flag on a map that forbids", 3, 1, 0, 0, 0, 0, 0},
        {"forbidden flag elsewhere", 3, 0, 0, 0, 0, 0, 1},
        {"elite on type 1 without word 20", 2, 2, 0, 0, 0, 0, 0},
        {"elite on type 1 with word 20", 2, 3, 0, 0, 0, 0, 1},
        {"open map", 1, 722, 0, 0, 0, 0, 1},
        {"sealed map, seed 0: the chapter rule", 1, 796, 0, 0, 0, 0, 0},
        {"sealed map, seed 0, chapter allowed", 1, 796, 4, 0, 0, 0, 1},
        {"sealed map, seed, elite of another profession", 2, 796, 0, 0, 0, 9, 0},
    };
    // The player is profession 1, so skill 2, of profession 3, is another profession's elite.
    s_profession = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_map = c.map;
        s_chapterMask = c.mask;
        s_chapterMask2 = c.mask2;
        s_instance = c.instance;
        s_numbers[kGmSkPrefSealedSeed] = c.seed;
        EXPECT_EQ(c.want, GmSkIsUsableHere(c.skill));
    }
}

// The target of a bar skill: the selected agent, the caster, the agent
// under the pointer (then selected), else the selected one with a view.
TEST_F(GmSkHelpersText, BarSlotTargets) {
    ConstSkill::CSkill rows[3] = {Skill(0, 0, 0), Skill(1, 3, 0), Skill(2, 3, 0)};
    // Skill 1 has no target kind, so its use goes to target 0.
    rows[2].values0[1] = 4;  // a target kind
    ConstTableSwap skills(ConstSkillTable(), rows);
    // When no candidate is valid, the selected agent is still used if it has a view, else target
    // 0. Without a view the caster is taken when it is valid, and an agent taken from under the
    // pointer is also selected.
    const struct {
        const char* what;
        uint32_t skill;
        AgentId selected, hovered;
        std::vector<AgentId> viewed, valid;
        std::string want;
        AgentId newlySelected;
    } kCases[] = {
        {"empty slot", 0, kFoe, 0, {kFoe}, {kFoe}, "", 0},
        {"no target kind", 1, kFoe, 0, {kFoe}, {kFoe}, "5 slot 3 on 0", 0},
        {"the selected agent", 2, kFoe, kFriend, {kFoe, kFriend}, {kFoe, kFriend, kPlayer}, "5 slot 3 on 9", 0},
        {"selected without a view", 2, kFoe, 0, {}, {kFoe, kPlayer}, "5 slot 3 on 5", 0},
        {"the caster", 2, kFoe, kFriend, {kFoe, kFriend}, {kPlayer, kFriend}, "5 slot 3 on 5", 0},
        {"under the pointer", 2, kFoe, kFriend, {kFoe, kFriend}, {kFriend}, "5 slot 3 on 10", kFriend},
        {"none valid: the selected", 2, kFoe, kFriend, {kFoe, kFriend}, {}, "5 slot 3 on 9", 0},
        {"none valid, no view: nothing", 2, kFoe, 0, {}, {}, "5 slot 3 on 0", 0},
    };
    // s_used and s_newlySelected are reset for each case so only this call is compared. Every case
    // uses slot 3 of kPlayer.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_barSkill = c.skill;
        s_selected = c.selected;
        s_hovered = c.hovered;
        s_viewed = c.viewed;
        s_validTargets = c.valid;
        s_used.clear();
        s_newlySelected = 0;
        GmSkUseBarSlot(kPlayer, 3);
        // An empty want means useSkill was never called, as for skill 0.
        EXPECT_EQ(c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.want}, s_used);
        EXPECT_EQ(c.newlySelected, s_newlySelected);
    }
}

// A bar may still show an agent that is no longer the player's own nor a
// hero: its slot is not used, and its title rank is 0, each said once.
TEST_F(GmSkHelpersText, AnotherAgentsSlotAndTitleAreRefused) {
    ConstSkill::CSkill rows[3] = {Skill(0, 0, 0), Skill(1, 3, 0), Skill(2, 3, 0)};
    rows[2].title = 7;
    ConstTableSwap skills(ConstSkillTable(), rows);
    s_barSkill = 1;
    LogLines log;
    EXPECT_EQ(0u, GmSkUseBarSlot(kOther, 0));
    EXPECT_TRUE(s_used.empty());
    EXPECT_EQ(1, log.Count(L"GmSkUseBarSlot(): agent 6 is not the player's", 2));
    EXPECT_EQ(0u, GmSkGetAttributeRank(2, kOther));
    EXPECT_EQ(1, log.Count(L"GmSkGetAttributeRank(): agent 6", 2));
    // Once the refusals are logged, the player's own slot still works; the target is 0 because
    // skill 1 has no target kind.
    GmSkUseBarSlot(kPlayer, 0);
    EXPECT_EQ(std::vector<std::string>{"5 slot 0 on 0"}, s_used) << "the player's own slot is used";
}

// Slot 8 must end the process with an assertion from GmSkHelpers.cpp.
TEST_F(GmSkHelpersDeathTest, SlotAboveSeven) { EXPECT_DEATH(GmSkUseBarSlot(kPlayer, 8), "GmSkHelpers\\.cpp"); }
TEST_F(GmSkHelpersDeathTest, TipModeOutsideTheThree) {
    // The regex names the source file whose assertion must end the process.
    EXPECT_DEATH(GmTipSkillDescription({1, 0, 3, kPlayer, 0}), "GmTipSkill\\.cpp");
}
TEST_F(GmSkHelpersDeathTest, TipOfNoSkill) { EXPECT_DEATH(GmTipSkillDescription({0, 0, 1, 0, 0}), "GmTipSkill\\.cpp"); }
TEST_F(GmSkHelpersDeathTest, TipWithBothHints) {
    EXPECT_DEATH(GmTipSkillDescription({1, 3, 1, 0, 0}), "GmTipSkill\\.cpp");
}
// A negative duration must end the process with an assertion rather than format a value.
TEST_F(GmSkHelpersDeathTest, NegativeSeconds) { EXPECT_DEATH(GmSkFormatSeconds(-1.0f), "GmSkHelpers\\.cpp"); }

}  // namespace
