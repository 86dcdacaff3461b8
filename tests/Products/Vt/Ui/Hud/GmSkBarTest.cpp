/*
 * Tests for the skill bar. Three pure rules are checked first: how the grid fits a shape, which
 * side the bar faces, and the recharge clock. A fixture then swaps the bar's and the skill
 * picture's services for doubles that keep bars per agent in s_bars and record each command as
 * text in s_calls. Mouse drags and clicks are driven through the UiBars helpers, and results are
 * read back with Bar(). Every write the doubles make broadcasts the bar-changed event, so a bar
 * rereads its slots as it would after a server echo. SetUp installs the doubles and the skill
 * table before any bar exists, and TearDown destroys the bars before putting the real services
 * back.
 */
#include "FrCodes.h"
#include "UiBarTestSupport.h"
#include "UiFrameTest.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include "GmSkBar.h"
#include "GmSkBarLocal.h"
#include "ChCliSkillBar.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "LogLines.h"
#include "Prop.h"
#include "Random.h"
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace UiBarTest;

// The 8 slots are packed to suit the shape, and the cell is the smaller of width/columns and
// height/rows. For example, 100 x 100 as 2 x 4 gives min(50, 25) = 25. One row forces 8 x 1: 300
// wide gives 300/8 = 37.5, which is under the height of 100. A zero height gives 8 x 1 with cell
// 0.
TEST(GmSkBarRules, GridByShape) {
    static const struct {
        float w, h;
        bool oneRow;
        uint32_t columns, rows;
        float cell;
    } kCases[] = {
        {400, 50, false, 8, 1, 50},  {200, 100, false, 4, 2, 50}, {50, 400, false, 1, 8, 50},
        {100, 200, false, 2, 4, 50}, {100, 100, false, 2, 4, 25}, {300, 100, true, 8, 1, 37.5f},
        {800, 40, true, 8, 1, 40},   {60, 400, true, 8, 1, 7.5f}, {100, 0, false, 8, 1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.oneRow ? " one row" : ""));
        const GmSkBarGrid g = GmSkBarGetGrid(c.w, c.h, c.oneRow);
        EXPECT_EQ(c.columns, g.columns);
        EXPECT_EQ(c.rows, g.rows);
        EXPECT_FLOAT_EQ(c.cell, g.cell);
    }
}

// On an 800 x 800 area, a wide bar gets 0 or 3 by its vertical half and a tall bar gets 1 or 2 by
// its horizontal half. A square bar centred on the midline counts as wide and lands on the same
// side as y = 10.
TEST(GmSkBarRules, OrientationByHalf) {
    static const struct {
        float x, y, w, h;
        uint32_t orientation;
    } kCases[] = {
        {100, 10, 400, 50, 0}, {100, 700, 400, 50, 3}, {10, 100, 50, 400, 1}, {900, 100, 50, 400, 2},
        {375, 375, 50, 50, 0},  // square and centred: horizontal, lower half
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.orientation, GmSkBarOrientation(c.x, c.y, c.w, c.h, 800, 800)) << c.x << "," << c.y;
}

// Milliseconds left become seconds. The total is raised to the time left, so 12000 ms against a 10
// s recharge gives 12 and 12. 0x7FFFFFFF left gives infinity for both values. As a recharge,
// 0x7FFFFFFF makes the total fall back to the time left. Nothing left gives 0 and 0 whatever the
// recharge.
TEST(GmSkBarRules, RechargeClock) {
    const float inf = std::numeric_limits<float>::infinity();
    static const struct {
        uint32_t left, recharge;
        float remaining, total;
    } kCases[] = {
        {0, 10, 0, 0},          {0x7FFFFFFF, 10, inf, inf}, {4000, 10, 4, 10},
        {12000, 10, 12, 12},    {4000, 0x7FFFFFFF, 4, 4},   {500, 0, 0.5f, 0.5f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.left);
        // Both values start at -1 so that one the function fails to write can never pass.
        float out[2] = {-1, -1};
        GmSkBarRecharge(c.left, c.recharge, out);
        EXPECT_FLOAT_EQ(c.remaining, out[0]);
        EXPECT_FLOAT_EQ(c.total, out[1]);
    }
}

// ---- the bar over a bar model of the test's ----

constexpr uint32_t kOwn = 7, kHero = 11;

// One slot of a test bar; Bar() prints a non-zero copy as a trailing prime.
struct Slot {
    uint32_t skill, copy;
};
// getSlot reads an absent agent as all zeros, but setSlot and moveSlot create the entry through
// operator[].
std::map<uint32_t, std::array<Slot, 8>> s_bars;
std::vector<std::string> s_calls;
uint32_t s_mission, s_marked;
uint32_t s_unlocked;  // bit n: skill n is unlocked on the account
std::map<uint32_t, uint32_t> s_copies;
std::map<uint32_t, uint32_t> s_recharge;  // slot -> ms left

// Passes a pointer to a local AgentId, as the bar-changed event carries it, so a bar showing this
// agent reads its slots again.
void Changed(uint32_t agent) {
    AgentId a = agent;
    FrBroadcast(kSkillEventBarChanged.code, uintptr_t(&a), 0);
}

// Starts from the real services, so any member not replaced here keeps its real behaviour.
GmSkBarServices BarDouble() {
    GmSkBarServices d = GmSkBarRealServices();
    d.tipSkill = nullptr;  // the skill tooltip is tested on its own
    d.getSlot = [](uint32_t agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
        auto at = s_bars.find(agent);
        *skill = at == s_bars.end() ? 0 : at->second[slot].skill;
        *copy = at == s_bars.end() ? 0 : at->second[slot].copy;
    };
    // Records "set slot skill copy", stores the pair, then echoes the change so the bar refreshes
    // from the double.
    d.setSlot = [](uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
        s_calls.push_back("set " + std::to_string(slot) + " " + std::to_string(skill) + " " + std::to_string(copy));
        s_bars[agent][slot] = {skill, copy};
        Changed(agent);
    };
    // Records "move from to" and swaps the two slots; a drag within one bar ends here.
    d.moveSlot = [](uint32_t agent, uint32_t from, uint32_t to) {
        s_calls.push_back("move " + std::to_string(from) + " " + std::to_string(to));
        std::swap(s_bars[agent][from], s_bars[agent][to]);
        Changed(agent);
    };
    d.missionMap = [] { return s_mission; };
    d.mapId = [] { return 100u; };
    d.adrenaline = [](uint32_t, uint32_t) { return 0u; };
    d.slotBit = [](uint32_t, uint32_t) { return 0u; };
    d.pending = [](uint32_t, uint32_t) { return 0u; };
    // Bit n of s_marked marks slot n as activating; a click on a marked hero slot cancels it
    // instead of using it.
    d.activating = [](uint32_t, uint32_t slot) { return s_marked >> slot & 1; };
    d.rechargeLeft = [](uint32_t, uint32_t slot) { return s_recharge.count(slot) ? s_recharge[slot] : 0u; };
    d.usableHere = [](uint32_t) { return 1u; };
    d.controlledAgent = [] { return kOwn; };
    d.isHero = [](uint32_t agent) { return agent == kHero ? 1u : 0u; };
    // 42 is the target that shows up in "hero use 1 on 42".
    d.selectedOrHover = [] { return 42u; };
    d.actionKeyDown = [] { return 0u; };
    // A count of 0 means no copy is owned, which is how a drag from a window gets refused.
    d.skillCopies = [](uint32_t skill) { return s_copies.count(skill) ? s_copies[skill] : 0u; };
    d.prefFlag = [](uint32_t) { return 0u; };
    d.prefNumber = [](uint32_t) { return 0u; };
    d.useSlot = [](uint32_t agent, uint32_t slot) {
        s_calls.push_back("use " + std::to_string(agent) + " " + std::to_string(slot));
    };
    d.heroToggle = [](uint32_t, uint32_t slot) { s_calls.push_back("toggle " + std::to_string(slot)); };
    d.heroCancel = [](uint32_t, uint32_t slot) { s_calls.push_back("cancel " + std::to_string(slot)); };
    d.heroUse = [](uint32_t, uint32_t slot, uint32_t target) {
        s_calls.push_back("hero use " + std::to_string(slot) + " on " + std::to_string(target));
    };
    d.agentAction = [](uint32_t, uint32_t) { s_calls.push_back("action"); };
    d.showMessage = [](uint32_t channel, const uint16_t*) { s_calls.push_back("chat " + std::to_string(channel)); };
    // Only ids below 32 have a bit; any higher skill reads as not unlocked.
    d.skillUnlocked = [](uint32_t skill) { return skill < 32 ? s_unlocked >> skill & 1 : 0u; };
    return d;
}

// Each skill gets its own icon file id and every file exists, so pictures always build.
GmCtlSkImageServices ImageDouble() {
    GmCtlSkImageServices d = GmCtlSkImageRealServices();
    d.controlledAgent = [] { return kOwn; };
    d.selectedOrHover = [] { return 0u; };
    d.skillIconFile = [](uint32_t skill) { return 0x50000 + skill; };
    d.fileExists = [](uint32_t) { return true; };
    d.deviceSetting19 = [] { return 0x8000u; };
    return d;
}

// Skills 1-4 plain, 5 and 6 elite, 7 with a recharge of 10 s.
std::vector<ConstSkill::CSkill> Rows() {
    // Row index equals skill id. Row 0 stays default as the empty slot. The recharge of 0x7FFFFFFF
    // is the same value RechargeClock uses as a recharge.
    std::vector<ConstSkill::CSkill> rows(10);
    for (uint32_t i = 1; i < 10; ++i) {
        rows[i].id = i;
        rows[i].type = 4;
        rows[i].word23 = kConstSkillCount;
        rows[i].recharge = 0x7FFFFFFF;
    }
    // With the one-per-bar flag on 5 and 6, placing one of them removes the other from the bar.
    rows[5].flags = rows[6].flags = kConstSkillFlagOnePerBar;
    rows[7].recharge = 10;
    return rows;
}

// Hands out the drag of a skill window: a press starts it.
uint32_t s_windowSkill, s_windowAgent;
uintptr_t SkillWindowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMouseDown.code) {
        const GmSkDragData data = {s_windowSkill, s_windowAgent, kGmSkDragFromOutside};
        FrDragBegin(m->frame, 0, 0, kGmSkDrag, data);
        return 0;
    }
    return FrDefProc(m, w, l);
}

class GmSkBarFixture : public UiBars {
protected:
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    RandomMwc random = {};
    uint32_t parentAnswer = 0;  // what the parent answers a drag over it
    void SetUp() override {
        UiBars::SetUp();
        // A fixed seed keeps any random choice the bar makes repeatable; the prop slot is cleared
        // again in TearDown.
        RandomMwcSeed(&random, 7, 8);
        PropSet(kPropSlotRandom, &random);
        s_bars.clear();
        s_calls.clear();
        s_copies.clear();
        s_recharge.clear();
        s_mission = 1;
        s_marked = 0;
        s_unlocked = 0;
        s_windowAgent = kOwn;
        *GmSkBarGetServices() = BarDouble();
        *GmCtlSkImageGetServices() = ImageDouble();
        // The table swap lasts the whole fixture and is reset only after every bar has been
        // destroyed.
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), Rows());
        FrMouseSetFlags(parent, 8, 0);  // the parent takes drops, as the game view does
        // Wraps the parent's hook, keeping the earlier one, and answers every drag over the parent
        // with parentAnswer. An answer of 0 means the drop was not taken.
        auto before = s_behaviour[0].hook;
        s_behaviour[0].hook = [this, before](const FrMessage* m, uintptr_t w, uintptr_t l) {
            before(m, w, l);
            if (m->code == kFrCodeDragOver.code)
                FrDragAnswer(FrWParam(kFrCodeDragOver, w), parentAnswer);
        };
    }
    void TearDown() override {
        // Bars go first, while the doubles, the prop and the skill table they may read are still
        // in place.
        FrDestroyChildren(parent);
        PropSet(kPropSlotRandom, nullptr);
        UiBars::TearDown();
        skills.reset();
        *GmSkBarGetServices() = GmSkBarRealServices();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
    }
    // A bar of 8 x 1 cells of 50 at (100, 350) of the parent.
    HFrame MakeBar(uint32_t style, uint32_t agent = kOwn) {
        // A 400 x 50 rect gives 8 x 1 cells of 50 by the grid rule. Layout runs before the agent
        // is set.
        HFrame bar = FrCreate(parent, style, 1, GmSkBarProc, 0, nullptr);
        FrSetRect(bar, {100, 350}, {400, 50});
        FrLayoutAll();
        FrSend(bar, kGmSkBarSetAgent, agent);
        return bar;
    }
    // The middle of slot i on the screen.
    static Vec2 At(uint32_t slot) { return {100 + 50.0f * float(slot) + 25, 80 + 350 + 25}; }
    // The 3-pixel move after the press starts the drag, and the release with no buttons held drops
    // it.
    void Drag(Vec2 from, Vec2 to) {
        Down(kLeft, from, kLeftBit);
        Move({from.x + 3, from.y + 3}, kLeftBit);
        Move(to, kLeftBit);
        Up(kLeft, to, 0);
    }
    // For example, skills 3, 2 and 1 in the first slots print as "3 2 1 0 0 0 0 0 ".
    static std::string Bar(uint32_t agent = kOwn) {
        std::string text;
        for (const Slot& s : s_bars[agent])
            text += std::to_string(s.skill) + (s.copy ? "'" : "") + " ";
        return text;
    }
};

// A 200 x 100 bar is 4 x 2 with cells of 50; slot 5, for example, sits at (50, 0).
TEST_F(GmSkBarFixture, SlotsLieInTheirGrid) {
    HFrame bar = FrCreate(parent, 0, 1, GmSkBarProc, 0, nullptr);
    FrSetRect(bar, {100, 300}, {200, 100});
    FrLayoutAll();
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const Vec2 p = UiFrameTest::PositionOf(FrGetChild(bar, int32_t(i)));
        EXPECT_FLOAT_EQ(50.0f * float(i % 4), p.x);
        EXPECT_FLOAT_EQ(50.0f - 50.0f * float(i / 4), p.y) << "slot 0 first in the top row";
        EXPECT_FLOAT_EQ(50, UiFrameTest::SizeOf(FrGetChild(bar, int32_t(i))).x);
    }
}

// Swapping slots 0 and 2 turns "1 2 3" into "3 2 1". An accepted drop off the bar empties the
// source slot, and a refused one leaves it untouched.
TEST_F(GmSkBarFixture, DraggingOffEmptiesOntoAnotherSlotSwaps) {
    s_mission = 0;
    s_bars[kOwn] = {{{1, 0}, {2, 0}, {3, 0}}};
    MakeBar(0x4000);
    Drag(At(0), At(2));
    EXPECT_EQ("3 2 1 0 0 0 0 0 ", Bar());
    parentAnswer = 5;  // off the bar, where the game view takes it
    Drag(At(1), {700, 200});
    EXPECT_EQ("3 0 1 0 0 0 0 0 ", Bar());
    parentAnswer = 0;  // nothing took it: the slot keeps its skill
    Drag(At(0), {700, 200});
    EXPECT_EQ("3 0 1 0 0 0 0 0 ", Bar());
}

// Skills 1, 6 and 3 each have one copy owned, while 2 has none.
TEST_F(GmSkBarFixture, SkillsFromAWindow) {
    s_mission = 0;
    s_bars[kOwn] = {{{1, 0}, {5, 0}, {0, 0}, {0, 0}}};
    s_copies[1] = 1;
    s_copies[6] = 1;
    s_copies[3] = 1;
    MakeBar(0);  // no use on click: a press starts a drag on any map
    // The window is a 50-pixel square, and from is its middle in the same screen terms At() uses.
    HFrame window = FrCreate(parent, 0, 3, SkillWindowProc, 0, nullptr);
    FrSetRect(window, {700, 100}, {50, 50});
    FrLayoutAll();
    const Vec2 from = {725, 80 + 125};
    s_windowSkill = 1;  // at its allowed count: moves
    Drag(from, At(3));
    EXPECT_EQ("0 5 0 1 0 0 0 0 ", Bar());
    s_windowSkill = 6;  // a second elite: the first one goes
    Drag(from, At(4));
    EXPECT_EQ("0 0 0 1 6 0 0 0 ", Bar());
    s_windowSkill = 2;  // no copy owned: nothing
    Drag(from, At(5));
    EXPECT_EQ("0 0 0 1 6 0 0 0 ", Bar());
    // On a mission map only drags from the bar itself are taken.
    s_mission = 1;
    s_windowSkill = 3;
    Drag(from, At(6));
    EXPECT_EQ("0 0 0 1 6 0 0 0 ", Bar());
    Drag(At(3), At(6));
    EXPECT_EQ("0 0 0 0 6 0 1 0 ", Bar());
}

// A hero may take one copy of a skill the account has unlocked; the
// unlocks are the server's, so a skill without one is refused and logged.
TEST_F(GmSkBarFixture, AHerosBarTakesOnlyTheAccountsUnlockedSkills) {
    // The hero's bar starts empty, and only skill 3 is unlocked.
    s_mission = 0;
    s_bars[kHero] = {};
    s_unlocked = 1u << 3;
    s_windowAgent = kHero;
    MakeBar(0, kHero);
    HFrame window = FrCreate(parent, 0, 3, SkillWindowProc, 0, nullptr);
    FrSetRect(window, {700, 100}, {50, 50});
    FrLayoutAll();
    const Vec2 from = {725, 80 + 125};
    LogLines log;
    s_windowSkill = 2;
    Drag(from, At(0));
    EXPECT_EQ("0 0 0 0 0 0 0 0 ", Bar(kHero));
    EXPECT_EQ(1, log.Count(L"skill 2 is not unlocked on the account", 2));
    s_windowSkill = 3;
    Drag(from, At(1));
    EXPECT_EQ("0 3 0 0 0 0 0 0 ", Bar(kHero));
    Drag(from, At(2));  // one copy only: it moves
    EXPECT_EQ("0 0 3 0 0 0 0 0 ", Bar(kHero));
    EXPECT_EQ(1, log.Count(L"is not unlocked", 2));
}

// The hero commands and the call-out action reach the character client's
// senders (refused and logged here, with no game connection).
TEST_F(GmSkBarFixture, HeroCommandsHaveTheirSenders) {
    // The real senders are called directly; with no game connection each one logs its refusal
    // once.
    const GmSkBarServices& real = GmSkBarRealServices();
    LogLines log;
    real.heroToggle(kHero, 2);
    real.agentAction(9, kHero);
    EXPECT_EQ(1, log.Count(L"ChCliCommandHeroSkillSlot"));
    EXPECT_EQ(1, log.Count(L"ChCliSend28"));
}

// Collects the wParam of each open-skills broadcast, which carries the agent.
std::vector<uintptr_t> s_opened;
void Opened(uint32_t, uintptr_t w, uintptr_t) { s_opened.push_back(w); }

// Three bars in turn: unlocked with no map lock, locked on a mission map, and a locked hero bar.
TEST_F(GmSkBarFixture, ClicksByBarKindAndMap) {
    s_bars[kOwn] = {{{1, 0}}};
    s_bars[kHero] = {{{1, 0}, {2, 0}}};
    s_marked = 0x1;  // the hero's slot 0 is marked
    s_mission = 0;
    HFrame unlocked = MakeBar(0x6000);
    s_opened.clear();
    std::vector<uintptr_t>& opened = s_opened;
    FrRegisterBroadcast(Opened, kGmSkEvtOpenSkills.code);
    Click(At(0));
    Click(At(5));  // empty
    EXPECT_EQ((std::vector<uintptr_t>{kOwn, kOwn}), opened) << "any slot of an unlocked bar asks for the skills";
    EXPECT_TRUE(s_calls.empty());
    FrDestroy(unlocked);
    opened.clear();

    s_mission = 1;
    MakeBar(0x4000);
    Click(At(5));
    EXPECT_TRUE(s_calls.empty()) << "an empty slot of a locked bar does nothing";
    Click(At(0));
    EXPECT_EQ((std::vector<std::string>{"use 7 0"}), s_calls);
    FrDestroyChildren(parent);
    s_calls.clear();

    MakeBar(0x4000, kHero);
    Click(At(0));
    Click(At(1));
    EXPECT_EQ((std::vector<std::string>{"cancel 0", "hero use 1 on 42"}), s_calls);
    EXPECT_TRUE(opened.empty());
    FrUnregisterBroadcast(Opened, kGmSkEvtOpenSkills.code);
}

TEST_F(GmSkBarFixture, KeyLabelsAndRechargeReachThePictures) {
    s_bars[kOwn] = {{{7, 0}, {1, 0}}};
    s_recharge[0] = 4000;
    s_recharge[1] = 0x7FFFFFFF;
    // Slot 0's key label needs some key mapped to 164, and the map is reset to identity at the end
    // so later tests start clean.
    uint32_t map[kFrKeyMapCount] = {};
    for (uint32_t k = 0; k < kFrKeyMapCount; ++k)
        map[k] = k;
    map[49] = 164;  // "1" uses slot 0; nothing uses slot 1
    FrSetKeyMap(kFrKeyMapCount, map);
    HFrame bar = MakeBar(0x4000);
    HFrame image0 = FrGetChild(FrGetChild(bar, 0), kGmSkSlotImage);
    HFrame image1 = FrGetChild(FrGetChild(bar, 1), kGmSkSlotImage);
    EXPECT_TRUE(FrGetChild(image0, kGmSkChildKey));
    EXPECT_FALSE(FrGetChild(image1, kGmSkChildKey));
    EXPECT_TRUE(FrGetChild(image0, kGmSkChildRecharge));
    EXPECT_TRUE(FrGetChild(image1, kGmSkChildRecharge)) << "disabled: a clock that never runs out";
    // After 5 s, the 4000 ms on slot 0 has run out, while the 0x7FFFFFFF on slot 1 never does.
    Run(5.0f);
    EXPECT_FALSE(FrGetChild(image0, kGmSkChildRecharge));
    EXPECT_TRUE(FrGetChild(image1, kGmSkChildRecharge));
    for (uint32_t k = 0; k < kFrKeyMapCount; ++k)
        map[k] = k;
    FrSetKeyMap(kFrKeyMapCount, map);
}

// A slot that shows a skill its bar no longer holds (its agent left and
// the bar went without a word) is read again and refreshed, with a log line.
TEST_F(GmSkBarFixture, AStaleSlotIsReadAgain) {
    // The hero's bar vanishes from the double with no bar-changed event, so the slot still shows
    // skill 1.
    s_mission = 0;
    s_bars[kHero] = {{{1, 0}, {2, 0}}};
    HFrame bar = MakeBar(0x4000, kHero);
    s_bars.erase(kHero);
    LogLines log;
    Click(At(0));
    EXPECT_EQ(1, log.Count(L"GmSkBarSlotProc(): slot 0 of agent 11 shows skill 1 copy 0, the bar holds 0 copy 0", 2));
    EXPECT_FALSE(FrIsDragging()) << "nothing left to drag";
    HFrame image = FrGetChild(FrGetChild(bar, 0), kGmSkSlotImage);
    GmSkImageModelOut out = {};
    // The clone comes back as a handle the caller owns, and the test closes it.
    FrSend(image, kGmSkImageCloneModel, {}, &out);
    ASSERT_TRUE(out.model);
    HandleClose(out.model);
}

}  // namespace

namespace {

// The bar's lock and its art follow the map it was made on, however the map
// changes afterwards.
TEST_F(GmSkBarFixture, ItsModeIsSetOnceAtCreation) {
    // A bar made with no mission map draws the unlocked art.
    s_mission = 0;
    HFrame bar = MakeBar(0x8000);
    Paint();
    EXPECT_NE(0u, CachedTextureId(0x22EAF)) << "the unlocked horizontal art";
    s_mission = 1;
    FrSetRect(bar, {100, 700}, {400, 50});  // to the upper half: the art is drawn again
    FrLayoutAll();
    Paint();
    EXPECT_EQ(0u, CachedTextureId(0x22EAD)) << "never the locked art";
    FrDestroy(bar);
    s_mission = 1;
    MakeBar(0x8000);
    Paint();
    EXPECT_NE(0u, CachedTextureId(0x22EAD));
}

}  // namespace

namespace {

// The character client's events reach the picture of the slot they name,
// and only that one.
TEST_F(GmSkBarFixture, EventsReachTheirSlot) {
    // Slot 1 holds skill 2, so a recharge event for skill 2 of this agent reaches only picture 1.
    s_bars[kOwn] = {{{1, 0}, {2, 0}}};
    HFrame bar = MakeBar(0x4000);
    auto image = [&](uint32_t slot) { return FrGetChild(FrGetChild(bar, int32_t(slot)), kGmSkSlotImage); };
    // Only agent and skill are varied; the rest stays fixed between broadcasts.
    SkillRechargeEvent recharge = {kOwn, 2, 0, 5.0f, 10.0f, 10, 0};
    FrBroadcast(kSkillEventRecharge.code, uintptr_t(&recharge), 0);
    EXPECT_FALSE(FrGetChild(image(0), kGmSkChildRecharge));
    EXPECT_TRUE(FrGetChild(image(1), kGmSkChildRecharge));
    recharge.agent = kOwn + 1;
    recharge.skill = 1;
    FrBroadcast(kSkillEventRecharge.code, uintptr_t(&recharge), 0);
    EXPECT_FALSE(FrGetChild(image(0), kGmSkChildRecharge)) << "another agent's";

    // A new skill on a mission map flashes; the same one again does not.
    s_bars[kOwn][3] = {4, 0};
    // Slot 3 is written straight into the double, so this broadcast is what makes the bar notice
    // it.
    AgentId own = kOwn;
    FrBroadcast(kSkillEventBarChanged.code, uintptr_t(&own), 0);
    EXPECT_TRUE(FrGetChild(image(3), kGmSkChildCapture));
    EXPECT_FALSE(FrGetChild(image(0), kGmSkChildCapture));
    EXPECT_FALSE(FrGetChild(image(1), kGmSkChildRecharge)) << "the bar is read again: no recharge left";
}

// The same dim broadcast is sent to a locked bar and then an unlocked one, and dimming is turned
// off again with 0.
TEST_F(GmSkBarFixture, OnlyAnUnlockedBarDims) {
    s_bars[kOwn] = {{{1, 0}}};
    HFrame locked = MakeBar(0x4000);
    FrBroadcast(kGmSkEvtDim.code, 1, 0);
    EXPECT_FALSE(FrGetChild(FrGetChild(locked, 0), kGmSkSlotDimmer));
    FrDestroy(locked);
    HFrame unlocked = MakeBar(0x6000);
    FrBroadcast(kGmSkEvtDim.code, 1, 0);
    EXPECT_TRUE(FrGetChild(FrGetChild(unlocked, 0), kGmSkSlotDimmer));
    FrBroadcast(kGmSkEvtDim.code, 0, 0);
    EXPECT_FALSE(FrGetChild(FrGetChild(unlocked, 0), kGmSkSlotDimmer));
}

}  // namespace
