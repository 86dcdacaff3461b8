#include "FrCodes.h"
#include "GmEffect.h"
#include "GmHelpGuide.h"
#include "GmCtlSkImageLocal.h"
#include "Random.h"
#include "UiOptionsTestSupport.h"
#include "ChCli.h"
#include "ChCliBuff.h"
#include "ChCliMorale.h"
#include "CtlImage.h"
#include "CtlProgress.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "TextApi.h"
#include "UiIcon.h"
#include "UiTestNames.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "ExeTime.h"
#include "Prop.h"
#include "FrLocal.h"
#include "FrContent.h"
#include "FrTime.h"
#include "FrTip.h"
#include "FrMouse.h"
#include "LogLines.h"
#include "PrApi.h"
#include "ConstMission.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr AgentId kAgent = 12, kOther = 13;

uint32_t SkillIcon(uint32_t skill) { return kGmEffectChildSkillFirst + skill; }
uint32_t UpkeepIcon(uint32_t buff) { return kGmEffectChildUpkeepFirst + buff; }

// The monitor on the frame fixture with the character client's buff lists
// real and skill rows of the test's own types.
struct GmEffectFixture : UiOptionsFixture {
    ChCliContext* character = nullptr;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    HFrame root = 0;
    HFrame monitor = 0;

    RandomMwc random = {};  // the skill pictures' animated sheets start at random frames

    void SetUp() override {
        UiOptionsFixture::SetUp();
        RandomMwcSeed(&random, 1, 2);
        PropSet(kPropSlotRandom, &random);
        GmCtlSkImageServices image = GmCtlSkImageRealServices();
        image.controlledAgent = [] { return 0u; };
        image.selectedOrHover = [] { return 0u; };
        image.hasView = [](uint32_t) { return 0u; };
        image.skillIconFile = [](uint32_t skill) { return 0x50000 + skill; };
        image.fileExists = [](uint32_t) { return false; };
        image.deviceSetting19 = [] { return 0x8000u; };
        *GmCtlSkImageGetServices() = image;
        character = ChCliContextCreate();
        PropSet(kPropSlotCharacter, character);
        std::vector<ConstSkill::CSkill> rows(2855);  // up to the called-out skill 2854
        for (uint32_t i = 0; i < rows.size(); ++i)
            rows[i].id = i, rows[i].type = 3;
        rows[20].type = rows[21].type = 8;
        rows[30].type = 0;
        rows[31].type = 30;
        rows[40].type = 4;
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
        GmHelpGuideCreateHistory();
        root = FrCreate(0, kFrStyleFillParent, 40, FrDefProc, 0, nullptr);
    }
    void TearDown() override {
        if (FrIsValid(root))
            FrDestroy(root);
        GmHelpGuideDestroyHistory();
        PropSet(kPropSlotCharacter, nullptr);
        ChCliContextDestroy(character);
        skills.reset();
        PropSet(kPropSlotRandom, nullptr);
        UiIconExit();  // the icon cells' frame sheet
        UiOptionsFixture::TearDown();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
    }
    // A monitor at {x, y} of the 1280 x 960 screen.
    HFrame Make(uint32_t style, Vec2 at, Vec2 size = {200, 104}) {
        monitor = FrCreate(root, style, 1, GmEffectProc, 0, nullptr);
        FrSetRect(monitor, at, size);
        FrLayoutAll();
        return monitor;
    }
    std::vector<uint32_t> Icons() const {
        std::vector<uint32_t> out;
        for (HFrame c = FrGetChildByOrder(monitor, kFrFirstChild, 0); c; c = FrGetChildByOrder(monitor, kFrNextChild, c))
            out.push_back(uint32_t(FrGetChildId(c)));
        return out;
    }
    HFrame Icon(uint32_t id) const { return FrGetChild(monitor, int32_t(id)); }
    static std::vector<uint32_t> Noted() {
        std::vector<uint32_t> out;
        uint32_t cursor = 0, skill = 0;
        while (GmHelpGuideNextSkill(&cursor, &skill))
            out.push_back(skill);
        return out;
    }
    static GmEffectSkillIconState StateOf(HFrame icon) {
        GmEffectSkillIconState s{};
        GmEffectSkillIconGetState(icon, &s);
        return s;
    }
    static void Step(float dt) {
        const FrTimeStepRecord step = {dt, dt, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    }
    static void Renew(uint32_t buff, uint32_t level, uint32_t seconds) {
        const uint32_t record[3] = {buff, level, seconds};
        FrBroadcast(kBuffEventTargetExtended.code, uintptr_t(record), 0);
    }
};

// No effects and neutral morale: no child; the whole-area style measures
// to the area, the other to nothing across, and along to nothing or, when
// only one cell fits along, one cell.
TEST_F(GmEffectFixture, EmptyMonitorMeasures) {
    static const struct {
        uint32_t style;
        float w, h, outW, outH;
    } kCases[] = {
        {kGmEffectWholeArea, 300, 52, 300, 52}, {0, 300, 52, 0, 0}, {0, 52, 52, 52, 0},
        {0, 52, 300, 0, 0},                     {0, 40, 30, 30, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.w << " x " << c.h);
        Make(c.style, {100, 100});
        FrSend(monitor, kGmEffectSetAgent, kAgent);
        EXPECT_TRUE(Icons().empty());
        Vec2 size{};
        FrMeasure(&size, monitor, {c.w, c.h});
        EXPECT_FLOAT_EQ(c.outW, size.x);
        EXPECT_FLOAT_EQ(c.outH, size.y);
        FrDestroy(monitor);
    }
}

// Icons of skill type 8 come before type 3 whatever the arrival order;
// within a group in order of arrival; a second buff of a shown skill is an
// instance of its icon; types no group takes go last, with a log line.
TEST_F(GmEffectFixture, IconsByGroupThenArrival) {
    Make(0, {100, 700});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    LogLines log;
    BuffTargetAdd(kAgent, 5, 22, 0, 1);  // type 3
    BuffTargetAdd(kAgent, 5, 31, 0, 2);  // type 30: unsorted
    BuffTargetAdd(kAgent, 5, 21, 0, 3);  // type 8
    BuffTargetAdd(kAgent, 5, 40, 0, 4);  // type 4
    BuffTargetAdd(kAgent, 5, 20, 0, 5);  // type 8
    BuffTargetAdd(kAgent, 5, 22, 0, 6);  // again: an instance
    BuffTargetAdd(kOther, 5, 23, 0, 7);  // another agent
    EXPECT_EQ((std::vector<uint32_t>{SkillIcon(21), SkillIcon(20), SkillIcon(40), SkillIcon(22), SkillIcon(31)}),
              Icons());
    EXPECT_EQ(2u, StateOf(Icon(SkillIcon(22))).instances);
    // Still unsorted when its first instance asks to be sorted in: the line
    // again.
    EXPECT_EQ(2, log.Count(L"GmEffect::ActivateEffect() ERROR: Skill type 30 could not be assigned to a sort "
                           L"group. (Skill: 31)",
                           2));
    EXPECT_EQ(kGmEffectUnsorted, FrGetUserData(Icon(SkillIcon(31))));
    EXPECT_EQ(4u, FrGetUserData(Icon(SkillIcon(20))));
    // Every effect but those of type 8 is one the help guide remembers.
    EXPECT_EQ((std::vector<uint32_t>{22, 40, 31}), Noted());
}

// A new agent rebuilds from the lists, noting every effect for the help
// guide (skill 1912 too); the same agent again does nothing, agent 0 clears.
TEST_F(GmEffectFixture, AgentChangesRebuild) {
    BuffTargetAdd(kAgent, 5, 22, 0, 1);
    BuffTargetAdd(kAgent, 5, 20, 0, 2);
    BuffTargetAdd(kAgent, 5, 1912, 0, 3);
    Make(0, {100, 700});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    EXPECT_EQ((std::vector<uint32_t>{kGmEffectChildProgress, SkillIcon(20), SkillIcon(22)}), Icons());
    EXPECT_EQ((std::vector<uint32_t>{1912, 22}), Noted());
    HFrame first = Icon(SkillIcon(20));
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    EXPECT_EQ(first, Icon(SkillIcon(20))) << "the same agent: nothing made again";
    FrSend(monitor, kGmEffectSetAgent, 0);
    EXPECT_TRUE(Icons().empty());
}

// Upkeep mode shows the buffs the agent keeps up and ignores effects; the
// effect mode ignores upkeep; an ended upkeep buff takes its icon away.
TEST_F(GmEffectFixture, ModesTakeTheirOwnEvents) {
    Make(kGmEffectUpkeep, {100, 700});
    HFrame effects = FrCreate(root, 0, 2, GmEffectProc, 0, nullptr);
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    FrSend(effects, kGmEffectSetAgent, kAgent);
    BuffSourceAdd(30, kAgent, 22, 0, 9);
    BuffTargetAdd(kAgent, 5, 23, 0, 1);
    EXPECT_EQ(std::vector<uint32_t>{UpkeepIcon(9)}, Icons());
    EXPECT_EQ(0u, FrGetChild(effects, int32_t(UpkeepIcon(9))));
    EXPECT_NE(0u, FrGetChild(effects, int32_t(SkillIcon(23))));
    EXPECT_EQ(std::vector<uint32_t>{23}, Noted()) << "upkeep icons note nothing";
    EXPECT_TRUE(FrHasTip(Icon(UpkeepIcon(9))));
    BuffSourceRemove(kAgent, 9);
    EXPECT_TRUE(Icons().empty());
}

// Instances of levels 10 and 12 show 12; without 12, 10; without both the
// icon goes. A level of 100 or more shows 100 less. Unknown buff ids are
// ignored.
TEST_F(GmEffectFixture, ShownLevelIsTheLastInstances) {
    Make(0, {100, 700});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    BuffTargetAdd(kAgent, 5, 22, 12, 1);
    BuffTargetAdd(kAgent, 5, 22, 10, 2);
    HFrame icon = Icon(SkillIcon(22));
    EXPECT_EQ(12u, StateOf(icon).shownLevel);
    FrBroadcast(kBuffEventTargetRemoved.code, 77, 0);
    Renew(77, 3, 10);
    EXPECT_EQ(2u, StateOf(icon).instances);
    EXPECT_EQ(0u, StateOf(icon).timing);
    BuffTargetRemove(kAgent, 1);
    EXPECT_EQ(10u, StateOf(icon).shownLevel);
    BuffTargetAdd(kAgent, 5, 22, 105, 3);
    EXPECT_EQ(5u, StateOf(icon).shownLevel);
    BuffTargetRemove(kAgent, 3);
    BuffTargetRemove(kAgent, 2);
    EXPECT_EQ(0u, Icon(SkillIcon(22)));
}

// A duration sets the timer and its first blink: lead t x 0.2 within 2
// to 4 s; a shorter renewal keeps the timer but takes the level; past the
// end the icon stays at 25% until its buff goes.
TEST_F(GmEffectFixture, TimerBlinkAndExpiry) {
    Make(0, {100, 700});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    static const struct {
        uint32_t seconds;
        float blink;
    } kCases[] = {{19, 15.2f}, {30, 26.0f}, {5, 3.0f}};
    uint32_t buff = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        BuffTargetAdd(kAgent, 5, 50 + buff, 0, buff);
        HFrame icon = Icon(SkillIcon(50 + buff));
        Renew(buff, 0, c.seconds);
        const GmEffectSkillIconState s = StateOf(icon);
        EXPECT_FLOAT_EQ(float(c.seconds), s.duration);
        EXPECT_NEAR(c.blink, s.nextBlink, 1e-4f);
        EXPECT_EQ(1u, s.timing);
        ++buff;
    }
    HFrame icon = Icon(SkillIcon(53));  // 5 s, blinking from 3 s
    Renew(3, 7, 4);                    // 4 s < 5 s left: the timer stays
    EXPECT_FLOAT_EQ(5.0f, StateOf(icon).duration);
    EXPECT_EQ(7u, StateOf(icon).shownLevel);
    HFrame image = FrGetChild(icon, 0);
    Step(2.0f);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(image));
    Step(1.5f);  // past 3 s: the first blink dims it
    EXPECT_FLOAT_EQ(0.25f, FrGetAlpha(image));
    EXPECT_NEAR(3.25f, StateOf(icon).nextBlink, 1e-4f) << "a step of (5 - 3) / 8";
    Step(0.1f);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(image));
    Step(2.0f);  // past the end
    EXPECT_FLOAT_EQ(0.25f, FrGetAlpha(image));
    EXPECT_EQ(0u, StateOf(icon).timing);
    Step(1.0f);
    EXPECT_FLOAT_EQ(0.25f, FrGetAlpha(image));
    EXPECT_NE(0u, Icon(SkillIcon(53)));
    BuffTargetRemove(kAgent, 3);
    EXPECT_EQ(0u, Icon(SkillIcon(53)));
}

// With flag preference 51 only upkeep icons have tooltips.
TEST_F(GmEffectFixture, PreferenceTakesTheEffectTooltips) {
    Make(0, {100, 700});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    BuffTargetAdd(kAgent, 5, 22, 0, 1);
    EXPECT_TRUE(FrHasTip(Icon(SkillIcon(22))));
    PrSetFlag(51, 1);
    EXPECT_FALSE(FrHasTip(Icon(SkillIcon(22))));
    PrSetFlag(51, 0);
    EXPECT_TRUE(FrHasTip(Icon(SkillIcon(22))));
}

// Icons grow from the corner nearest to the monitor: in the bottom-right
// quarter the first sits in the bottom-right cell; moved to the top-left
// the icons hear the new corners and lay out from the top-left.
TEST_F(GmEffectFixture, IconsGrowFromTheNearestCorner) {
    Make(0, {1000, 100}, {156, 104});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    for (uint32_t b = 1; b <= 4; ++b)
        BuffTargetAdd(kAgent, 5, 60 + b, 0, b);
    FrLayoutAll();
    auto at = [&](uint32_t skill) {
        Vec2 p{};
        FrGetPlacementInfo(Icon(SkillIcon(skill)), &p, nullptr, nullptr, nullptr);
        return p;
    };
    EXPECT_FLOAT_EQ(104.0f, at(61).x);
    EXPECT_FLOAT_EQ(0.0f, at(61).y);
    EXPECT_FLOAT_EQ(52.0f, at(62).x);
    EXPECT_FLOAT_EQ(52.0f, at(64).y) << "a second row above";
    FrSetRect(monitor, {20, 800}, {156, 104});
    FrLayoutAll();
    EXPECT_FLOAT_EQ(0.0f, at(61).x);
    EXPECT_FLOAT_EQ(52.0f, at(61).y);
    EXPECT_FLOAT_EQ(52.0f, at(62).x);
    EXPECT_FLOAT_EQ(0.0f, at(64).y);
}

// Morale above neutral shows "+10%" on cell 0, below "-15%" on cell 1;
// neutral takes the icon away. It comes before every skill icon, only in
// effect mode, and only for its agent.
TEST_F(GmEffectFixture, MoraleIconShowsTheSignedPercentage) {
    Make(0, {100, 700});
    HFrame upkeep = FrCreate(root, kGmEffectUpkeep, 2, GmEffectProc, 0, nullptr);
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    FrSend(upkeep, kGmEffectSetAgent, kAgent);
    BuffTargetAdd(kAgent, 5, 20, 0, 1);
    MoraleSet(kOther, 90);
    EXPECT_EQ(std::vector<uint32_t>{SkillIcon(20)}, Icons());
    static const struct {
        uint32_t morale;
        const wchar_t* shown;
        uint32_t cell;
    } kCases[] = {{110, L"+10%", 0}, {85, L"-15%", 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.morale);
        MoraleSet(kAgent, c.morale);
        EXPECT_EQ((std::vector<uint32_t>{kGmEffectChildMorale, SkillIcon(20)}), Icons());
        HFrame icon = Icon(kGmEffectChildMorale);
        Array<wchar_t> text;
        FrSend(FrGetChild(icon, 2), kCtlTextGetSource, {}, &text);
        const auto* want = reinterpret_cast<const wchar_t*>(TextEncodeStringArgs(8, 7, c.shown, 0));
        EXPECT_EQ(std::wstring(want), std::wstring(text.Count() ? text.Data() : L"")) << "text 8 with the literal";
        text.Free();
        uint32_t cell = 9;
        FrSend(FrGetChild(icon, 1), kCtlImageListGetIndex, {}, &cell);
        EXPECT_EQ(c.cell, cell);
    }
    EXPECT_EQ(0u, FrGetChild(upkeep, kGmEffectChildMorale));
    MoraleSet(kAgent, 100);
    EXPECT_EQ(std::vector<uint32_t>{SkillIcon(20)}, Icons());
}

// The counter shows its value as a number; morale comes before the counter,
// the counter before every skill icon; a counter back at 0 goes.
TEST_F(GmEffectFixture, CounterIconAfterMoraleBeforeSkills) {
    BuffTargetAdd(kAgent, 5, 20, 0, 1);
    ChCliRecvTaggedValue(kAgent, 3);
    Make(0, {100, 700});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    EXPECT_EQ((std::vector<uint32_t>{kGmEffectChildCount, SkillIcon(20)}), Icons());
    MoraleSet(kAgent, 95);
    EXPECT_EQ((std::vector<uint32_t>{kGmEffectChildMorale, kGmEffectChildCount, SkillIcon(20)}), Icons());
    ChCliRecvTaggedValue(kAgent, 7);
    Array<wchar_t> text;
    FrSend(FrGetChild(Icon(kGmEffectChildCount), 2), kCtlTextGetSource, {}, &text);
    const auto* want = reinterpret_cast<const wchar_t*>(TextEncodeStringArgs(4, 1, 7u, 0));
    EXPECT_EQ(std::wstring(want), std::wstring(text.Count() ? text.Data() : L""));
    text.Free();
    ChCliRecvTaggedValue(kOther, 0);
    EXPECT_NE(0u, Icon(kGmEffectChildCount)) << "another agent's counter";
    ChCliRecvTaggedValue(kAgent, 0);
    EXPECT_EQ((std::vector<uint32_t>{kGmEffectChildMorale, SkillIcon(20)}), Icons());
}

// The morale and counter tips of another agent name it with the character
// client's encoded name, as an encoded argument.
TEST_F(GmEffectFixture, TipsNameTheAgentWithItsEncodedName) {
    const auto* name = reinterpret_cast<const uint16_t*>(UiTestEncodedName(L"Koss"));
    ASSERT_TRUE(ChCliRecvAgentName(kAgent, reinterpret_cast<const wchar_t*>(name)));
    MoraleSet(kAgent, 110);
    ChCliRecvTaggedValue(kAgent, 7);
    Make(0, {100, 700});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    static const struct {
        int32_t child;
        const char* what;
    } kCases[] = {{kGmEffectChildMorale, "morale"}, {kGmEffectChildCount, "counter"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FrShowTip(Icon(c.child));
        HFrame tip = FrGetChild(0, -1);
        ASSERT_NE(0u, tip);
        Array<wchar_t> text;
        CtlTextMlGetSource(FrGetChild(tip, 0), &text);
        const uint16_t* want = c.child == kGmEffectChildMorale ? TextEncodeStringArgs(50500, 10, name, 0)
                                                               : TextEncodeStringArgs(50498, 1, 7u, 10, name, 0);
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(want)), std::wstring(text.Count() ? text.Data() : L""));
        text.Free();
        FrShowTip(0);
    }
}

// Skill 1912's effect is the progress icon, first of all: the number done
// while something is left, a bar of done over done + left while either is
// not 0; with nothing left after something done it pops again.
TEST_F(GmEffectFixture, ProgressIconFollowsTheCounterPair) {
    Make(0, {100, 700});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    BuffTargetAdd(kAgent, 5, 20, 0, 1);
    BuffTargetAdd(kAgent, 5, 1912, 0, 2);
    EXPECT_EQ((std::vector<uint32_t>{kGmEffectChildProgress, SkillIcon(20)}), Icons());
    HFrame icon = Icon(kGmEffectChildProgress);
    for (int i = 0; i < 6; ++i)
        Step(0.1f);  // the pop ends
    ASSERT_EQ(0u, FrGetChild(icon, 0));
    ChCliRecvValuePair(3, 2);
    HFrame bar = FrGetChild(icon, 2), number = FrGetChild(icon, 3);
    EXPECT_TRUE(FrIsShown(number));
    EXPECT_TRUE(FrIsShown(bar));
    uint32_t value = 0, maximum = 0;
    FrSend(bar, kCtlProgressGetValue, {}, &value);
    FrSend(bar, kCtlProgressGetMaximum, {}, &maximum);
    EXPECT_EQ(3u, value);
    EXPECT_EQ(5u, maximum);
    Array<wchar_t> text;
    FrSend(number, kCtlTextGetSource, {}, &text);
    const auto* want = reinterpret_cast<const wchar_t*>(TextEncodeStringArgs(4, 1, 3u, 0));
    EXPECT_EQ(std::wstring(want), std::wstring(text.Count() ? text.Data() : L""));
    text.Free();
    ChCliRecvValuePair(5, 0);
    EXPECT_NE(0u, FrGetChild(icon, 0)) << "all done: it pops";
    EXPECT_FALSE(FrIsShown(number));
    for (int i = 0; i < 6; ++i)
        Step(0.1f);
    EXPECT_FALSE(FrIsShown(number)) << "nothing left";
    EXPECT_TRUE(FrIsShown(bar));
    ChCliRecvValuePair(0, 0);
    EXPECT_FALSE(FrIsShown(bar));
    EXPECT_NE(0u, Icon(kGmEffectChildProgress)) << "it stays until the agent changes";
}

// The progress icon's picture by the map's standing: on a counted map only
// whether nothing is left; on maps of type 5 and 6 whether the map's bits
// are set in both of the second pair of map bit sets; elsewhere always
// the good picture.
TEST_F(GmEffectFixture, ProgressIconPictureByTheMap) {
    std::vector<ConstMission::CMap> rows(kConstMissionCount);
    rows[100].flags = 0x10000000;            // counted
    rows[101].type = 5, rows[101].world = 0;  // its bits in both sets
    rows[102].type = 6, rows[102].world = 2;  // a sub-kind of its own: the same test
    rows[103].type = 1;
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    auto* mission = MsCliContextCreate();
    PropSet(kPropSlotMission, mission);
    Make(0, {100, 700});
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    BuffTargetAdd(kAgent, 5, 1912, 0, 1);
    HFrame image = FrGetChild(Icon(kGmEffectChildProgress), 1);
    ASSERT_NE(0u, image);
    static const struct {
        uint32_t map;
        std::vector<std::pair<uint32_t, uint32_t>> bits;  // {set 0-4, map}
        uint32_t left;
        uint32_t cell;
        uint32_t tip;     // its text id; with the number done on counted maps
        bool withDone;
    } kCases[] = {
        {100, {}, 2, 0, 64880, true},
        {100, {}, 0, 1, 64879, true},
        {101, {{2, 101}, {3, 101}}, 2, 1, 64875, false},
        {101, {{2, 101}}, 0, 0, 64877, false},
        {101, {{0, 101}, {1, 101}}, 0, 0, 64877, false},  // the first pair does not count
        {102, {{2, 102}, {3, 102}}, 0, 1, 64875, false},
        {102, {{3, 102}}, 0, 0, 64876, false},
        {103, {}, 2, 1, 64878, false},
        {kMsCliNoMap, {}, 2, 1, 64878, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.map << " left " << c.left << " cell " << c.cell);
        mission->mapId = c.map;
        std::vector<uint32_t> sets[kChCliMapBitSets];
        for (auto& words : sets)
            words.assign(32, 0);
        for (auto [which, map] : c.bits)
            sets[which][map / 32] |= 1u << map % 32;
        uint32_t counts[kChCliMapBitSets];
        const uint32_t* data[kChCliMapBitSets];
        for (uint32_t i = 0; i < kChCliMapBitSets; ++i)
            counts[i] = 32, data[i] = sets[i].data();
        ASSERT_TRUE(ChCliRecvMapBits(counts, data));
        ChCliRecvValuePair(3, c.left);
        uint32_t cell = 9;
        FrSend(image, kCtlImageListGetIndex, {}, &cell);
        EXPECT_EQ(c.cell, cell);
        // The tooltip's text, as the tip shows it.
        FrShowTip(Icon(kGmEffectChildProgress));
        HFrame tip = FrGetChild(0, -1);
        ASSERT_NE(0u, tip);
        Array<wchar_t> text;
        CtlTextMlGetSource(FrGetChild(tip, 0), &text);
        const uint16_t* want = c.withDone ? TextEncodeStringArgs(c.tip, 1, 3u, 0) : TextEncodeString(c.tip);
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(want)), std::wstring(text.Count() ? text.Data() : L""));
        text.Free();
        FrShowTip(0);
    }
    FrDestroy(monitor);
    PropSet(kPropSlotMission, nullptr);
    MsCliContextDestroy(mission);
}

// What the icons' clicks send, with the call-out key held or not.
struct GmEffectClicks : GmEffectFixture {
    static inline std::vector<std::vector<uint32_t>> s_sent;
    static inline uint32_t s_held = 0;
    static inline std::set<AgentId> s_viewed;  // agents with a view; a selection is written {0, agent}
    GmEffectServices services = {};

    void SetUp() override {
        GmEffectFixture::SetUp();
        s_sent.clear();
        s_held = 0;
        s_viewed.clear();
        services = {[](AgentId agent) { return s_viewed.count(agent) != 0; },
                    [](AgentId agent) { Sent({0, agent}); },
                    [] { return s_held; },
                    [](uint32_t kind, AgentId agent) { return Sent({40, kind, agent}); },
                    [](AgentId agent, uint32_t skill) { return Sent({39, agent, skill}); },
                    [](AgentId agent, uint32_t buff) { return Sent({38, agent, buff}); },
                    [](uint32_t buff) { return Sent({47, buff}); }};
        GmEffectSetServices(&services);
        FrRegisterBroadcast(Heard, 0x100000B1);
    }
    void TearDown() override {
        FrUnregisterBroadcast(Heard, 0x100000B1);
        GmEffectSetServices(nullptr);
        GmEffectFixture::TearDown();
    }
    static uint32_t Sent(std::vector<uint32_t> words) {
        s_sent.push_back(std::move(words));
        return 1;
    }
    static void Heard(uint32_t code, uintptr_t w, uintptr_t) {
        const auto* r = reinterpret_cast<const uint32_t*>(w);
        s_sent.push_back({code, r[0], r[1]});
    }
    static void Press(HFrame icon, uint32_t button, uint32_t twice) {
        FrMouseMsg press = {button, twice, 5, 5, 1, 1, 0};
        FrSendToFrame(FrGetRecord(icon), kFrCodeMouseDown.code, uintptr_t(&press), 0);
    }
};

// A skill icon calls its effect out (skill 2854 as call-out kind 8) only
// with the key held; an upkeep icon's double click asks for the buff's end
// and nothing else; the other icons call their kind out (4, 6, 7).
TEST_F(GmEffectClicks, CalloutsAndUpkeepDoubleClick) {
    Make(0, {100, 700});
    HFrame upkeep = FrCreate(root, kGmEffectUpkeep, 2, GmEffectProc, 0, nullptr);
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    FrSend(upkeep, kGmEffectSetAgent, kAgent);
    BuffTargetAdd(kAgent, 5, 22, 0, 1);
    BuffTargetAdd(kAgent, 5, 2854, 0, 2);
    BuffTargetAdd(kAgent, 5, 1912, 0, 3);
    BuffSourceAdd(30, kAgent, 21, 0, 9);
    MoraleSet(kAgent, 110);
    ChCliRecvTaggedValue(kAgent, 3);
    HFrame kept = FrGetChild(upkeep, int32_t(UpkeepIcon(9)));
    ASSERT_NE(0u, kept);
    Press(Icon(SkillIcon(22)), 0, 0);
    Press(Icon(kGmEffectChildMorale), 0, 0);
    EXPECT_TRUE(s_sent.empty()) << "no key, no caster with a view: nothing";
    s_held = 1;
    Press(Icon(SkillIcon(22)), 1, 0);
    EXPECT_TRUE(s_sent.empty()) << "only the left button";
    Press(Icon(SkillIcon(22)), 0, 0);
    Press(Icon(SkillIcon(2854)), 0, 0);
    Press(Icon(kGmEffectChildProgress), 0, 0);
    Press(Icon(kGmEffectChildCount), 0, 0);
    Press(Icon(kGmEffectChildMorale), 0, 0);
    Press(kept, 0, 1);
    s_held = 0;
    Press(kept, 0, 1);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{39, kAgent, 22},
                                                   {40, 8, kAgent},
                                                   {40, 4, kAgent},
                                                   {40, 6, kAgent},
                                                   {40, 7, kAgent},
                                                   {47, 9},
                                                   {47, 9}}),
              s_sent);
}

// A skill icon targets the last instance's caster that has a view (the
// other targeting on a double click), then calls out; an upkeep icon
// selects its target when it has a view and calls the buff out.
TEST_F(GmEffectClicks, CastersAndTargetsWithViews) {
    Make(0, {100, 700});
    HFrame upkeep = FrCreate(root, kGmEffectUpkeep, 2, GmEffectProc, 0, nullptr);
    FrSend(monitor, kGmEffectSetAgent, kAgent);
    FrSend(upkeep, kGmEffectSetAgent, kAgent);
    BuffTargetAdd(kAgent, 31, 22, 1, 1);
    BuffTargetAdd(kAgent, 32, 22, 2, 2);
    BuffTargetAdd(kAgent, 33, 22, 3, 3);
    BuffSourceAdd(40, kAgent, 21, 0, 9);
    s_viewed = {31, 32, 40};
    s_held = 1;
    Press(Icon(SkillIcon(22)), 0, 0);
    Press(Icon(SkillIcon(22)), 0, 1);
    Press(FrGetChild(upkeep, int32_t(UpkeepIcon(9))), 0, 0);
    s_held = 0;
    Press(FrGetChild(upkeep, int32_t(UpkeepIcon(9))), 0, 0);
    s_viewed = {31, 32};
    Press(FrGetChild(upkeep, int32_t(UpkeepIcon(9))), 0, 0);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0x100000B1, 6, 32},
                                                   {39, kAgent, 22},
                                                   {0x100000B1, 7, 32},
                                                   {39, kAgent, 22},
                                                   {0, 40},
                                                   {38, kAgent, 9},
                                                   {0, 40}}),
              s_sent);
}

// The tooltip's placement by the corner flags (right half 1, lower half 2,
// taller than wide 4).
TEST(GmEffectTip, PlacementByCorners) {
    static const struct {
        uint32_t corners, anchor, align;
    } kCases[] = {{7, 10, 12}, {5, 3, 5}, {6, 12, 10}, {4, 5, 3}, {3, 10, 3}, {1, 3, 10}, {2, 12, 5}, {0, 5, 12}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.corners);
        uint32_t anchor = 0, align = 0;
        GmEffectTipPlacement(c.corners, &anchor, &align);
        EXPECT_EQ(c.anchor, anchor);
        EXPECT_EQ(c.align, align);
    }
}

// Only the frame framework: each statement makes one icon, or none.
class GmEffectDeathTest : public testing::Test {
protected:
    PropContext* props = nullptr;
    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        FrInitialize(nullptr);
    }
    void TearDown() override {
        FrShutdown();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
};

TEST_F(GmEffectDeathTest, SkillIconOfSkillZero) {
    static const GmEffectSkillIconRecord kRecord = {kAgent, 0};
    EXPECT_DEATH(FrCreate(0, 0, 4, GmEffectSkillIconProc, uintptr_t(&kRecord), nullptr), "GmEffectIcon\\.cpp");
}
TEST_F(GmEffectDeathTest, UpkeepIconOfBuffZero) {
    static const BuffSourceEntry kSource = {3, 0, 0, 9};
    static const GmEffectUpkeepIconRecord kRecord = {kAgent, &kSource};
    EXPECT_DEATH(FrCreate(0, 0, 4, GmEffectUpkeepIconProc, uintptr_t(&kRecord), nullptr), "GmEffectIcon\\.cpp");
}
TEST_F(GmEffectDeathTest, GroupOfKindZero) { EXPECT_DEATH(GmEffectGroupOf(0), "GmEffectMonitor\\.cpp"); }

}  // namespace
