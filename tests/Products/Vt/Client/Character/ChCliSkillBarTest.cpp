#include "ChCliSkillBar.h"
#include "ChCliTestSupport.h"
#include "ConstEffect.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "ExeFileLocal.h"
#include "MdlArchiveTest.h"
#include "MdlCluster.h"
#include "Time.h"
#include <cmath>

// The skill bars, the skill inventory and pending skills: what each
// message and request leaves in the store and announces, in order with the
// messages sent.

namespace {

using Lines = std::vector<std::string>;

constexpr uint64_t kFileTime2001 = 126227808000000000ull;

// Skill rows of the tests: 10 and 7 take up to 30 charge, 4 and 5 take
// none; skill 9 takes 40. Every effect id is "none".
std::vector<ConstSkill::CSkill> SkillRows() {
    std::vector<ConstSkill::CSkill> rows(12);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        rows[i].id = i;
        for (uint32_t& effect : rows[i].modelIds)
            effect = kSkillEffectNone;
    }
    rows[10].adrenaline = 30;
    rows[7].adrenaline = 30;
    rows[9].adrenaline = 40;
    return rows;
}

std::string Float(float value) {
    if (std::isinf(value))
        return "inf";
    char text[32];
    snprintf(text, sizeof text, "%g", double(value));
    return text;
}

class ChCliSkillBarTest : public ChCliTest {
protected:
    ConstTableSwap<ConstSkill::CSkill> skills{ConstSkillTable(), SkillRows()};
    static constexpr uint32_t kCodes[] = {kSkillEventCopiesAdded.code, kSkillEventChargesGrew.code, kSkillEventCharges.code,
                                          kSkillEventSlotBit.code,     kSkillEventPending.code,     kSkillEventActivation.code,
                                          kSkillEventRecharge.code,    kSkillEventBarChanged.code,  kSkillEventInventory.code,
                                          kSkillEventCopyGone.code,    kChCliEventSkillBit.code,    kChCliEventSkillList.code};

    void SetUp() override {
        ChCliTest::SetUp();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Heard, code);
    }
    void TearDown() override {
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Heard, code);
        TimeUseRealClock();
        ChCliTest::TearDown();
    }
    static void Heard(uint32_t code, uintptr_t wparam, uintptr_t) {
        const auto* w = reinterpret_cast<const uint32_t*>(wparam);
        std::string line = "event " + ChCliHeard::Hex(code & 0xFFF);
        auto words = [&](uint32_t n) {
            for (uint32_t i = 0; i < n; ++i)
                line += " " + std::to_string(w[i]);
        };
        switch (code) {
        case kSkillEventCharges.code:
        case kSkillEventBarChanged.code:
            words(1);
            break;
        case kSkillEventSlotBit.code:
        case kSkillEventCopiesAdded.code:
        case kChCliEventSkillBit.code:
            words(3);
            break;
        case kSkillEventCopyGone.code:
            words(2);
            break;
        case kSkillEventPending.code:
        case kSkillEventActivation.code:
            words(4);
            break;
        case kSkillEventChargesGrew.code: {
            const auto* e = reinterpret_cast<const SkillChargesGrewEvent*>(wparam);
            line += " " + std::to_string(e->agent) + " " + Float(e->amount);
            break;
        }
        case kSkillEventRecharge.code: {
            const auto* e = reinterpret_cast<const SkillRechargeEvent*>(wparam);
            line += " " + std::to_string(e->agent) + " " + std::to_string(e->skill) + " " + std::to_string(e->copy) +
                    " " + Float(e->secondsLeft) + " " + Float(e->totalSeconds) + " " + std::to_string(e->total) +
                    " " + std::to_string(e->zero);
            break;
        }
        case kChCliEventSkillList.code:
            line += " " + std::to_string(wparam);
            break;
        case kSkillEventInventory.code:
            line += wparam ? " ?" : "";
            break;
        }
        ChCliHeard::Add(line);
    }

    // A bar made by the server with these skills, copy 0 each unless given.
    static void MakeBar(AgentId agent, std::vector<uint32_t> skills, std::vector<uint32_t> copies = {}) {
        copies.resize(skills.size());
        ASSERT_TRUE(SkillBarSetAll(agent, uint32_t(skills.size()), skills.data(), copies.data(), 1));
        ChCliHeard::Take();
    }
    // Each slot as "skill/copy".
    static std::string Bar(AgentId agent) {
        std::string out;
        for (uint32_t slot = 0; slot < kChCliSkillBarSlots; ++slot) {
            uint32_t skill, copy;
            SkillBarGetSlot(agent, slot, &skill, &copy);
            out += (slot ? " " : "") + std::to_string(skill) + "/" + std::to_string(copy);
        }
        return out;
    }
    static std::vector<uint32_t> Shown(AgentId agent, uint32_t slots) {
        std::vector<uint32_t> out;
        for (uint32_t slot = 0; slot < slots; ++slot)
            out.push_back(SkillBarGetShownCharge(agent, slot));
        return out;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> Inventory() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        uint32_t cursor = 0, skill, count;
        while (SkillInventoryNext(&cursor, &skill, &count))
            out.emplace_back(skill, count);
        return out;
    }
    // The player's character is agent 8 (player 2).
    static void ControlAgent8() {
        ASSERT_TRUE(ChCliRecvPlayer(2, 8, 0, 0, 0, 0, L"Me"));
        ChCliHeard::playerNumber = 2;
        ASSERT_EQ(8u, ChCliGetControlledAgentId());
        ChCliHeard::Take();
    }
    static void UseTestClock(uint32_t ms) {
        TimeUseContextClock();
        TimeOverrideSet(ms, kFileTime2001);
    }
};

// ---- Bars the server sets ---------------------------------------------------

TEST_F(ChCliSkillBarTest, SetAllMakesABarOnlyWithTheResetFlag) {
    const uint32_t skills[2] = {10, 7}, copies[2] = {0, 0};
    EXPECT_TRUE(SkillBarSetAll(20, 2, skills, copies, 0));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_FALSE(SkillBarFindSlot(20, 10, 0, nullptr));

    EXPECT_TRUE(SkillBarSetAll(20, 2, skills, copies, 1));
    EXPECT_EQ(Lines{"event 5e 20"}, ChCliHeard::Take());
    EXPECT_EQ("10/0 7/0 0/0 0/0 0/0 0/0 0/0 0/0", Bar(20));

    // A reset of a bar with charges, a recharge, bits and an activation
    // clears them all.
    ASSERT_TRUE(SkillBarSetCharge(20, 10, 0, 12));
    ASSERT_TRUE(SkillBarDisable(20, 7, 0));
    ASSERT_TRUE(SkillBarSetSlotBits(20, 0xFF));
    ASSERT_TRUE(SkillBarActivationStart(20, 10, 0));
    ChCliHeard::Take();
    EXPECT_TRUE(SkillBarSetAll(20, 2, skills, copies, 1));
    EXPECT_EQ(Lines{"event 5e 20"}, ChCliHeard::Take());
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), Shown(20, 2));
    EXPECT_EQ(0u, SkillBarGetRechargeLeft(20, 1));
    EXPECT_EQ(0u, SkillBarTestSlotBit(20, 0));
    EXPECT_EQ(0u, SkillBarIsActivating(20, 0));
    EXPECT_EQ(1u, SkillBarIsActivating(20, kSkillBarNoSlot));
}

// Without the reset a skill that stays keeps its charge and recharge
// wherever it moves; one that left the bar is gone with them.
TEST_F(ChCliSkillBarTest, SetAllWithoutResetKeepsWhatStaysOnTheBar) {
    UseTestClock(1000);
    MakeBar(20, {1, 4, 2, 3, 6, 8, 10});
    ASSERT_TRUE(SkillBarSetCharge(20, 10, 0, 12));
    ASSERT_TRUE(SkillBarRechargeRemaining(20, 10, 0, 9, 3.0f));
    ASSERT_TRUE(SkillBarSetCharge(20, 4, 0, 3));
    ChCliHeard::Take();
    const uint32_t skills[3] = {10, 1, 4}, copies[3] = {0, 0, 1};
    EXPECT_TRUE(SkillBarSetAll(20, 3, skills, copies, 0));
    EXPECT_EQ(Lines{"event 5e 20"}, ChCliHeard::Take());
    EXPECT_EQ("10/0 1/0 4/1 0/0 0/0 0/0 0/0 0/0", Bar(20));
    EXPECT_EQ(12u, SkillBarGetShownCharge(20, 0));
    EXPECT_EQ(3000u, SkillBarGetRechargeLeft(20, 0));
    // Skill 4 copy 0 left the bar; its copy 1 is another skill on the bar.
    EXPECT_EQ(0u, SkillBarGetShownCharge(20, 2));
    uint32_t slot = 9;
    EXPECT_FALSE(SkillBarFindSlot(20, 4, 0, &slot));
    EXPECT_FALSE(SkillBarFindSlot(20, 8, 0, &slot));
}

TEST_F(ChCliSkillBarTest, SlotsAndBitsFromTheServer) {
    MakeBar(20, {10, 7});
    EXPECT_TRUE(SkillBarSetSlot(20, 3, 9, 2));
    EXPECT_TRUE(SkillBarSetSlot(21, 3, 9, 2));  // no bar: nothing
    EXPECT_TRUE(SkillBarSetSlotBit(20, 2, 5));
    EXPECT_TRUE(SkillBarSetSlotBit(20, 2, 0));
    EXPECT_TRUE(SkillBarSetSlotBits(20, 0x81));
    EXPECT_TRUE(SkillBarSetSlotBits(20, 0x03));
    EXPECT_EQ((Lines{"event 5e 20", "event 5a 20 2 1", "event 5a 20 2 0", "event 5a 20 0 1", "event 5a 20 7 1",
                     "event 5a 20 1 1", "event 5a 20 7 0"}),
              ChCliHeard::Take());
    EXPECT_EQ("10/0 7/0 0/0 9/2 0/0 0/0 0/0 0/0", Bar(20));
    EXPECT_EQ(1u, SkillBarTestSlotBit(20, 1));
    EXPECT_EQ(0u, SkillBarTestSlotBit(20, 7));
}

TEST_F(ChCliSkillBarTest, ActivationMovesAndStops) {
    MakeBar(20, {10, 7});
    EXPECT_TRUE(SkillBarActivationStart(20, 10, 0));
    EXPECT_TRUE(SkillBarActivationStart(20, 10, 0));  // already: nothing
    EXPECT_TRUE(SkillBarActivationStart(20, 7, 0));
    EXPECT_TRUE(SkillBarActivationStart(20, 7, 5));  // no such copy: nothing
    EXPECT_EQ(1u, SkillBarIsActivating(20, 1));
    EXPECT_TRUE(SkillBarActivationStop(20));
    EXPECT_TRUE(SkillBarActivationStop(20));  // none: nothing
    EXPECT_EQ((Lines{"event 5c 20 10 0 1", "event 5c 20 10 0 0", "event 5c 20 7 0 1", "event 5c 20 7 0 0"}),
              ChCliHeard::Take());
    EXPECT_EQ(0u, SkillBarIsActivating(20, 1));
}

// ---- Charges ----------------------------------------------------------------

TEST_F(ChCliSkillBarTest, UsingAChargeTakesTwentyFiveFromTheOthers) {
    static const struct {
        const char* name;
        uint32_t skill;
        std::vector<uint32_t> shown;
    } kCases[] = {
        {"slot 0 used", 10, {0, 0, 1, 0}},
        {"slot 3 used: an unused 30 becomes 5", 5, {5, 0, 1, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeBar(20, {10, 7, 9, 5});
        ASSERT_TRUE(SkillBarSetCharge(20, 10, 0, 30));
        ASSERT_TRUE(SkillBarSetCharge(20, 7, 0, 25));
        ASSERT_TRUE(SkillBarSetCharge(20, 9, 0, 26));
        ChCliHeard::Take();
        EXPECT_TRUE(SkillBarUseCharge(20, c.skill, 0));
        EXPECT_EQ(Lines{"event 59 20"}, ChCliHeard::Take());
        EXPECT_EQ(c.shown, Shown(20, 4));
    }
}

// Charges grow up to each skill's cap on ready slots only; the shown
// charges catch up when the views run the queued callback (at once here,
// with nothing queued in them).
TEST_F(ChCliSkillBarTest, ChargesGrowToTheCapAndTheShownOnesCatchUp) {
    MakeBar(20, {10, 7, 5, 9});
    ASSERT_TRUE(SkillBarSetCharge(20, 10, 0, 20));
    ASSERT_TRUE(SkillBarDisable(20, 9, 0));
    ChCliHeard::Take();
    EXPECT_TRUE(SkillBarAddCharge(20, 15));
    EXPECT_EQ((Lines{"event 58 20 25", "event 59 20"}), ChCliHeard::Take());
    EXPECT_EQ((std::vector<uint32_t>{30, 15, 0, 0}), Shown(20, 4));
    EXPECT_EQ(0u, Context()->skills.chargeQueue.count);
    // A huge amount stops at the cap; at the cap nothing changes and
    // nothing is announced.
    EXPECT_TRUE(SkillBarAddCharge(20, 0xFFFFFFF0));
    EXPECT_EQ((std::vector<uint32_t>{30, 30, 0, 0}), Shown(20, 4));
    ChCliHeard::Take();
    EXPECT_TRUE(SkillBarAddCharge(20, 5));
    EXPECT_TRUE(SkillBarAddCharge(21, 5));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_TRUE(SkillBarClearCharges(20));
    EXPECT_EQ(Lines{"event 59 20"}, ChCliHeard::Take());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), Shown(20, 4));
}

// ---- Recharge ---------------------------------------------------------------

// The HUD redraws the controlled character's charges whoever's bar was
// recharged, and only when a shown charge went.
TEST_F(ChCliSkillBarTest, RechargeAnnouncesChargesOfTheControlledCharacter) {
    ControlAgent8();
    MakeBar(20, {10, 7});
    ASSERT_TRUE(SkillBarSetCharge(20, 10, 0, 12));
    ChCliHeard::Take();
    EXPECT_TRUE(SkillBarRecharge(20, 10, 0, 4));
    EXPECT_TRUE(SkillBarRecharge(20, 7, 0, 0));
    EXPECT_EQ((Lines{"event 59 8", "event 5d 20 10 0 4 4 4 0", "event 5d 20 7 0 0 0 0 0"}), ChCliHeard::Take());
    EXPECT_EQ(0u, SkillBarGetShownCharge(20, 0));
    EXPECT_EQ(0u, SkillBarGetRechargeLeft(20, 1));  // 0 seconds: ready at once
}

TEST_F(ChCliSkillBarTest, RechargeTimesByTheClock) {
    UseTestClock(5000);
    MakeBar(20, {10, 7, 9});
    EXPECT_TRUE(SkillBarRecharge(20, 10, 0, 3));
    EXPECT_EQ(3000u, SkillBarGetRechargeLeft(20, 0));
    TimeOverrideAdvance(1000);
    EXPECT_EQ(2000u, SkillBarGetRechargeLeft(20, 0));
    // Past the end the slot waits for the server's word.
    TimeOverrideAdvance(5000);
    EXPECT_EQ(1u, SkillBarGetRechargeLeft(20, 0));
    EXPECT_TRUE(SkillBarRecharged(20, 10, 0));
    EXPECT_EQ(0u, SkillBarGetRechargeLeft(20, 0));

    EXPECT_TRUE(SkillBarRechargeRemaining(20, 7, 0, 8, 1.5f));
    EXPECT_EQ(1500u, SkillBarGetRechargeLeft(20, 1));
    EXPECT_TRUE(SkillBarRechargeRemaining(20, 7, 0, 8, 0.0f));
    EXPECT_EQ(0u, SkillBarGetRechargeLeft(20, 1));
    EXPECT_TRUE(SkillBarDisable(20, 9, 0));
    EXPECT_EQ(uint32_t(kSkillRechargeLeftDisabled), SkillBarGetRechargeLeft(20, 2));
    EXPECT_EQ((Lines{"event 5d 20 10 0 3 3 3 0", "event 5d 20 7 0 1.5 8 8 0", "event 5d 20 7 0 0 8 8 0",
                     "event 5d 20 9 0 inf inf 0 0"}),
              ChCliHeard::Take());
}

// The clock wraps within a run: an end time past the wrap still leaves the
// whole wait, and one that lands on the disabled mark moves past it and 0.
TEST_F(ChCliSkillBarTest, RechargeAcrossTheClocksWrap) {
    UseTestClock(0xFFFFF000u);
    MakeBar(20, {10, 7});
    EXPECT_TRUE(SkillBarRecharge(20, 10, 0, 10));
    EXPECT_EQ(10000u, SkillBarGetRechargeLeft(20, 0));
    EXPECT_TRUE(SkillBarRechargeRemaining(20, 7, 0, 9, 4.095f));  // ends at 0xFFFFFFFF
    EXPECT_EQ(4097u, SkillBarGetRechargeLeft(20, 1));
    TimeOverrideAdvance(0x2000);
    EXPECT_EQ(10000u - 0x2000u, SkillBarGetRechargeLeft(20, 0));
}

// ---- Pending skills -----------------------------------------------------------

TEST_F(ChCliSkillBarTest, PendingSkillsCountTheirUses) {
    MakeBar(20, {10, 7});
    EXPECT_TRUE(PendingSkillAdd(20, 10, 0));
    EXPECT_TRUE(PendingSkillAdd(20, 10, 0));
    EXPECT_TRUE(PendingSkillRemove(20, 10, 0));
    EXPECT_EQ(Lines{"event 5b 20 10 0 1"}, ChCliHeard::Take());
    EXPECT_EQ(1u, SkillBarIsPending(20, 0));
    EXPECT_TRUE(PendingSkillRemove(20, 10, 0));
    EXPECT_EQ(Lines{"event 5b 20 10 0 0"}, ChCliHeard::Take());
    EXPECT_EQ(0u, SkillBarIsPending(20, 0));

    LogWatch log;
    EXPECT_TRUE(PendingSkillRemove(20, 10, 0));
    EXPECT_EQ(1, log.Count(L"Pending skill 10 copy 0 not found"));
    EXPECT_TRUE(PendingSkillRemove(21, 10, 0));  // no bar: silent
    EXPECT_EQ(1, log.Count(L"not found"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());

    // The player's own use waits as a pending skill of its slot.
    ChCliSkillMarkUsed(20, 1);
    EXPECT_EQ(Lines{"event 5b 20 7 0 1"}, ChCliHeard::Take());
    EXPECT_EQ(1u, SkillBarIsPending(20, 1));
}

// ---- Requests of the UI --------------------------------------------------------

TEST_F(ChCliSkillBarTest, ABarSetByTheUiNumbersTheCopiesOfEachSkill) {
    ChCliHeard::missionMap = 0;
    MakeBar(20, {1});
    ASSERT_TRUE(SkillBarSetSlotBits(20, 0xFF));
    ChCliHeard::Take();
    const uint32_t skills[3] = {10, 10, 7};
    SkillBarRequestAll(20, 3, skills);
    EXPECT_EQ((Lines{"send 63 20 3 10 10 7", "event 5e 20"}), ChCliHeard::Take());
    EXPECT_EQ("10/0 10/1 7/0 0/0 0/0 0/0 0/0 0/0", Bar(20));
    EXPECT_EQ(0u, SkillBarTestSlotBit(20, 0));
    SkillBarRequestSlot(20, 4, 9, 2);
    EXPECT_EQ((Lines{"send 62 20 4 9 2", "event 5e 20"}), ChCliHeard::Take());
    EXPECT_EQ("10/0 10/1 7/0 0/0 9/2 0/0 0/0 0/0", Bar(20));
}

// Bar changes wait for an outpost or town, unless the character flags'
// bit 1 allows them anywhere.
TEST_F(ChCliSkillBarTest, BarChangesInAnExplorableAreaNeedTheFlag) {
    static const struct {
        const char* name;
        uint32_t map, flags;
        bool changes;
    } kCases[] = {
        {"outpost", 0, 0, true},
        {"explorable", 1, 0, false},
        {"explorable with the flag", 1, kChCliDisplayNoViews, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeBar(20, {1, 2});
        ChCliHeard::missionMap = c.map;
        Context()->displayFlags = c.flags;
        const uint32_t skills[1] = {10};
        SkillBarRequestAll(20, 1, skills);
        SkillBarRequestSlot(20, 1, 7, 0);
        const Lines sent = {"send 63 20 1 10", "event 5e 20", "send 62 20 1 7 0", "event 5e 20"};
        EXPECT_EQ(c.changes ? sent : Lines{}, ChCliHeard::Take());
        EXPECT_EQ(c.changes ? "10/0 7/0 0/0 0/0 0/0 0/0 0/0 0/0" : "1/0 2/0 0/0 0/0 0/0 0/0 0/0 0/0", Bar(20));
        Context()->displayFlags = 0;
    }
}

TEST_F(ChCliSkillBarTest, UsesSendOnlyInAnInstanceAndChangeNothing) {
    for (uint32_t map : {0u, 1u, 2u}) {
        SCOPED_TRACE(map);
        MakeBar(20, {10, 7}, {3, 0});
        ChCliHeard::missionMap = map;
        SkillBarUseSkill(20, 0, 55);
        SkillBarUseSkillNoTarget(20, 1);
        const Lines expected = map == 1 ? Lines{"send 20 20 10 3 55", "send 21 20 7 0"} : Lines{};
        EXPECT_EQ(expected, ChCliHeard::Take());
        EXPECT_EQ(0u, SkillBarIsPending(20, 0));
        EXPECT_EQ("10/3 7/0 0/0 0/0 0/0 0/0 0/0 0/0", Bar(20));
    }
}

// A swap has no map check; it tells the server which skills moved, and the
// slots (with their bits) trade places even when both are empty.
TEST_F(ChCliSkillBarTest, SwapsTellWhatMovedAndAlwaysSwap) {
    static const struct {
        const char* name;
        uint32_t a, b;
        Lines heard;
        const char* bar;
    } kCases[] = {
        {"both held", 0, 1, {"send 64 20 10 2 7 0", "event 5e 20"}, "7/0 10/2 0/0 0/0 0/0 0/0 0/0 0/0"},
        {"only a", 0, 5, {"send 65 20 10 2 5", "event 5e 20"}, "0/0 7/0 0/0 0/0 0/0 10/2 0/0 0/0"},
        {"only b", 4, 1, {"send 65 20 7 0 4", "event 5e 20"}, "10/2 0/0 0/0 0/0 7/0 0/0 0/0 0/0"},
        {"both empty", 2, 3, {"event 5e 20"}, "10/2 7/0 0/0 0/0 0/0 0/0 0/0 0/0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeBar(20, {10, 7}, {2, 0});
        ASSERT_TRUE(SkillBarSetSlotBits(20, 1u << c.a));
        ChCliHeard::Take();
        ChCliHeard::missionMap = 1;
        SkillBarRequestSwap(20, c.a, c.b);
        EXPECT_EQ(c.heard, ChCliHeard::Take());
        EXPECT_EQ(c.bar, Bar(20));
        EXPECT_EQ(0u, SkillBarTestSlotBit(20, c.a));
        EXPECT_EQ(1u, SkillBarTestSlotBit(20, c.b));
    }
}

// ---- Inventory ------------------------------------------------------------------

TEST_F(ChCliSkillBarTest, InventoryCopiesComeAndGo) {
    const uint32_t words[2] = {0x00000402, 0x1};  // skills 1, 10, 32
    EXPECT_TRUE(SkillInventorySetAll(2, words));
    EXPECT_TRUE(SkillInventoryAddCopies(7, 3));
    EXPECT_TRUE(SkillInventorySetCount(10, 2));
    EXPECT_EQ((Lines{"event 5f", "event 51 7 2 4294967295"}), ChCliHeard::Take());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {7, 3}, {10, 2}, {32, 1}}), Inventory());
    EXPECT_EQ(1u, ChCliIsSkillListed(32));
    EXPECT_EQ(0u, SkillInventoryCount(2));

    EXPECT_TRUE(SkillInventoryRemove(7));
    EXPECT_EQ((Lines{"event 60 7 2", "event 60 7 1", "event 60 7 0"}), ChCliHeard::Take());
    EXPECT_TRUE(SkillInventorySetCount(10, 1));
    EXPECT_TRUE(SkillInventorySetCount(32, 0));
    EXPECT_TRUE(SkillInventoryRemove(2));  // not held: nothing to announce
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {10, 1}}), Inventory());
    // The trailing word went with skill 32's bit.
    EXPECT_EQ(1u, Context()->skills.bits.count);

    // The list form of the same: {skill, copies}, the list number kept at 0.
    uint32_t list = 0, index = 0, entry[2];
    ASSERT_EQ(1u, ChCliNextSkillListEntry(&list, &index, entry));
    EXPECT_EQ(1u, entry[0]);
    ASSERT_EQ(1u, ChCliNextSkillListEntry(&list, &index, entry));
    EXPECT_EQ(10u, entry[0]);
    EXPECT_EQ(0u, ChCliNextSkillListEntry(&list, &index, entry));
    EXPECT_EQ(0u, list);
}

// A conversion moves one copy to a new skill, and the controlled
// character's bar follows: the converted copy becomes the new skill, the
// higher copies move down.
TEST_F(ChCliSkillBarTest, ConversionRenumbersTheControlledBar) {
    ControlAgent8();
    ASSERT_TRUE(SkillInventoryAddCopies(7, 3));
    MakeBar(8, {7, 7, 7, 5}, {0, 1, 2, 0});
    ASSERT_TRUE(SkillBarSetCharge(8, 7, 2, 9));
    ChCliHeard::Take();
    EXPECT_TRUE(ChCliRecvSkillListD7(9, 7, 1));
    EXPECT_EQ((Lines{"event 51 9 0 4294967295", "event 60 7 1", "event 5e 8", "event 54 9"}), ChCliHeard::Take());
    EXPECT_EQ("7/0 9/0 7/1 5/0 0/0 0/0 0/0 0/0", Bar(8));
    EXPECT_EQ(9u, SkillBarGetShownCharge(8, 2));  // moved down with its charge
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{7, 2}, {9, 1}}), Inventory());
    // From two copies to one: the count entry goes, the bit stays.
    EXPECT_TRUE(SkillInventoryConvert(10, 7, 0));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{7, 1}, {9, 1}, {10, 1}}), Inventory());
    EXPECT_EQ(0u, Context()->skills.counts.count);
    ChCliHeard::Take();
    // A refused conversion is not announced.
    EXPECT_FALSE(ChCliRecvSkillListD7(11, 7, 1));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// The second bit set is kept for message 0x82, which asks it for a bit.
TEST_F(ChCliSkillBarTest, TheSecondBitSetAnswersItsNotice) {
    const uint32_t words[2] = {0, 0x10};
    EXPECT_TRUE(SkillSetStoreSecond(8, words));
    EXPECT_TRUE(ChCliRecvSkillBitNotice(20, 36));
    EXPECT_TRUE(ChCliRecvSkillBitNotice(20, 35));
    EXPECT_TRUE(ChCliRecvSkillBitNotice(20, 900));
    EXPECT_EQ((Lines{"event a3 20 36 1", "event a3 20 35 0", "event a3 20 900 0"}), ChCliHeard::Take());
    EXPECT_EQ(Inventory().size(), 0u);
}

// ---- Refusals ---------------------------------------------------------------------

// What breaks the server's own limits is logged and leaves the store as it
// was; skills, agents and copies the client does not know are ignored
// silently.
TEST_F(ChCliSkillBarTest, MessagesBreakingTheServersLimitsAreRefused) {
    static const struct {
        const char* name;
        std::function<bool()> run;
        const wchar_t* line;
    } kCases[] = {
        {"0xda slot 8", [] { return SkillBarSetSlot(20, 8, 9, 0); }, L"ChCliApi: SkillBarSetSlot(): slot 8 above 7"},
        {"0x64 slot 9", [] { return SkillBarSetSlotBit(20, 9, 1); },
         L"ChCliApi: SkillBarSetSlotBit(): slot 9 above 7"},
        {"0xd2 skill 0", [] { return SkillBarSetCharge(20, 0, 0, 5); },
         L"ChCliApi: SkillBarSetCharge(): agent 20: a charge for skill 0"},
        {"0xd3 skill 0", [] { return SkillBarUseCharge(20, 0, 0); },
         L"ChCliApi: SkillBarUseCharge(): agent 20: a charge for skill 0"},
        {"0xe9 negative seconds", [] { return SkillBarRechargeRemaining(20, 10, 0, 5, -1.0f); },
         L"ChCliApi: SkillBarRechargeRemaining(): agent 20 skill 10: -1 seconds left"},
        {"0xdc bit 0", [] {
             const uint32_t words[1] = {3};
             return SkillInventorySetAll(1, words);
         }, L"ChCliApi: SkillInventorySetAll(): skill 0 in the inventory"},
        {"0xdd skill 0", [] { return SkillInventoryAddCopies(0, 1); },
         L"ChCliApi: SkillInventoryAddCopies(): skill 0 in the inventory"},
        {"0xdd no copies", [] { return SkillInventoryAddCopies(9, 0); },
         L"ChCliApi: SkillInventoryAddCopies(): skill 9: an add of no copies"},
        {"0xde skill 0", [] { return SkillInventorySetCount(0, 2); },
         L"ChCliApi: SkillInventorySetCount(): skill 0 in the inventory"},
        // Each copy is announced when the skill goes (0xdf): the count is held
        // to a bound.
        {"0xdd the largest count", [] { return SkillInventoryAddCopies(9, 0xFFFFFFFF); },
         L"ChCliApi: SkillInventoryAddCopies(): skill 9: 4294967295 copies, at most 256"},
        {"0xdd one past the bound", [] { return SkillInventoryAddCopies(9, kChCliSkillCopiesMax + 1); },
         L"ChCliApi: SkillInventoryAddCopies(): skill 9: 257 copies, at most 256"},
        {"0xde the largest count", [] { return SkillInventorySetCount(7, 0xFFFFFFFF); },
         L"ChCliApi: SkillInventorySetCount(): skill 7: 4294967295 copies, at most 256"},
        {"0xd7 missing copy", [] { return SkillInventoryConvert(9, 7, 2); },
         L"ChCliApi: SkillInventoryConvert(): skill 7 has no copy 2"},
        {"0xd7 new skill held", [] { return SkillInventoryConvert(10, 7, 0); },
         L"ChCliApi: SkillInventoryConvert(): skill 10 already has copies"},
        {"0xd7 into itself", [] { return SkillInventoryConvert(7, 7, 0); },
         L"ChCliApi: SkillInventoryConvert(): skill 7 converted into itself"},
        {"0xd7 into skill 0", [] { return SkillInventoryConvert(0, 7, 0); },
         L"ChCliApi: SkillInventoryConvert(): skill 0 in the inventory"},
    };
    ControlAgent8();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeBar(20, {10, 7});
        MakeBar(8, {7, 7}, {0, 1});
        ASSERT_TRUE(SkillBarSetCharge(20, 10, 0, 6));
        ASSERT_TRUE(SkillBarSetSlotBits(20, 0x80));
        const uint32_t held[1] = {0x480};  // skills 7 and 10
        ASSERT_TRUE(SkillInventorySetAll(1, held));
        ASSERT_TRUE(SkillInventoryAddCopies(7, 2));
        ChCliHeard::Take();
        LogWatch log;
        EXPECT_FALSE(c.run());
        EXPECT_EQ(1, log.Count(c.line));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ("10/0 7/0 0/0 0/0 0/0 0/0 0/0 0/0", Bar(20));
        EXPECT_EQ("7/0 7/1 0/0 0/0 0/0 0/0 0/0 0/0", Bar(8));
        EXPECT_EQ(6u, SkillBarGetShownCharge(20, 0));
        EXPECT_EQ(1u, SkillBarTestSlotBit(20, 7));
        EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{7, 2}, {10, 1}}), Inventory());
    }
}

// Skill ids the skill table lacks (3422 and up in the shipped table) are no
// skill to look up: no charge, no effects, no assertion.
TEST_F(ChCliSkillBarTest, SkillsBeyondTheTableAreNeverLookedUp) {
    ChCliHeard::missionMap = 1;
    const uint32_t skills[2] = {3422, 12}, copies[2] = {0, 0};
    EXPECT_TRUE(SkillBarSetAll(20, 2, skills, copies, 1));
    EXPECT_TRUE(SkillBarSetSlot(20, 2, 0xFFFF, 0));
    EXPECT_TRUE(SkillBarAddCharge(20, 10));
    SkillPreloadEffects(5000);
    EXPECT_EQ((Lines{"event 5e 20", "event 5e 20"}), ChCliHeard::Take());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), Shown(20, 3));
}

// The windows read the controlled agent's bar with the id the character
// client gives, 0 until the server's player record names the player's
// agent: until then each read is an empty slot and a line, after it the
// bar the server sent.
TEST_F(ChCliSkillBarTest, ReadsBeforeTheControlledAgentIsNamedAreEmpty) {
    ChCliHeard::missionMap = 1;
    ChCliHeard::playerNumber = 1;
    MakeBar(10, {7});
    ASSERT_TRUE(SkillBarSetSlotBit(10, 0, 1));
    ASSERT_TRUE(SkillBarActivationStart(10, 7, 0));
    ASSERT_TRUE(SkillBarRecharge(10, 7, 0, 5));
    ASSERT_TRUE(SkillBarSetCharge(10, 7, 0, 25));
    ChCliSkillMarkUsed(10, 0);
    ChCliHeard::Take();
    static const struct {
        const char* name;
        uint32_t (*read)(AgentId);
        uint32_t named;  // once the agent is named
    } kCases[] = {
        {"ChCliGetSkillBarSlot",
         [](AgentId a) {
             uint32_t skill = 99, copy = 99;
             ChCliGetSkillBarSlot(a, 0, &skill, &copy);
             return skill * 100 + copy;
         },
         700},
        {"ChCliGetSkillBarSlotWord", [](AgentId a) { return ChCliGetSkillBarSlotWord(a, 0); }, 25},
        {"ChCliIsSkillBarSlotFlagged", [](AgentId a) { return ChCliIsSkillBarSlotFlagged(a, 0); }, 1},
        {"ChCliGetSkillBarSlotState", [](AgentId a) { return ChCliGetSkillBarSlotState(a, 0); }, 1},
        {"ChCliIsSkillBarMode", [](AgentId a) { return ChCliIsSkillBarMode(a, 0); }, 1},
        {"ChCliGetSkillBarSlotTimer", [](AgentId a) { return ChCliGetSkillBarSlotTimer(a, 0) ? 1u : 0u; }, 1},
    };
    LogWatch log;
    ASSERT_EQ(0u, ChCliGetControlledAgentId());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0u, c.read(ChCliGetControlledAgentId()));
        const std::wstring line = L"ChCliApi: " + std::wstring(c.name, c.name + strlen(c.name)) +
                                  L"(): agent 0 names no skill bar";
        EXPECT_EQ(1, log.Count(line.c_str()));
    }
    ChCliSkillMarkUsed(ChCliGetControlledAgentId(), 0);
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliSkillMarkUsed(): agent 0 names no skill bar"));

    ASSERT_TRUE(ChCliRecvPlayer(1, 10, 0, 0, 0, 0, L"Me"));
    ASSERT_EQ(10u, ChCliGetControlledAgentId());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.named, c.read(ChCliGetControlledAgentId()));
    }
}

// Unknown agents and copies: nothing changes, nothing is said.
TEST_F(ChCliSkillBarTest, UnknownAgentsAndCopiesAreIgnoredSilently) {
    MakeBar(20, {10});
    LogWatch log;
    const std::function<bool()> kCalls[] = {
        [] { return SkillBarSetCharge(21, 10, 0, 5); },   [] { return SkillBarSetCharge(20, 10, 1, 5); },
        [] { return SkillBarRecharge(20, 10, 1, 5); },    [] { return SkillBarDisable(21, 10, 0); },
        [] { return SkillBarUseCharge(21, 10, 0); },      [] { return SkillBarClearCharges(21); },
        [] { return SkillBarSetSlotBits(21, 1); },        [] { return PendingSkillAdd(21, 10, 0); },
        [] { return SkillBarRechargeRemaining(20, 10, 1, 2, 2.0f); },
    };
    for (const auto& call : kCalls)
        EXPECT_TRUE(call());
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_EQ(0, log.Count(L""));
    EXPECT_EQ(0u, SkillBarGetShownCharge(20, 0));
    EXPECT_EQ(0u, SkillBarGetRechargeLeft(20, 0));
}

// ---- Lifecycle ------------------------------------------------------------------------

TEST_F(ChCliSkillBarTest, TheGameEndResetEmptiesBarsAndInventory) {
    MakeBar(20, {10});
    ASSERT_TRUE(PendingSkillAdd(20, 10, 0));
    ASSERT_TRUE(SkillInventoryAddCopies(7, 2));
    const uint32_t second[1] = {4};
    ASSERT_TRUE(SkillSetStoreSecond(4, second));
    ChCliContextReset();
    EXPECT_FALSE(SkillBarFindSlot(20, 10, 0, nullptr));
    EXPECT_EQ(0u, SkillInventoryCount(7));
    const ChCliSkill::CSkillState& s = Context()->skills;
    EXPECT_EQ(0u, s.bars.capacity);
    EXPECT_EQ(0u, s.counts.capacity);
    EXPECT_EQ(0u, s.secondBits.capacity);
    // A bar the server sets afterwards starts empty.
    MakeBar(20, {10});
    EXPECT_EQ(0u, SkillBarIsPending(20, 0));
}

// The relays hand each message's fields to the store in message order.
TEST_F(ChCliSkillBarTest, RelaysReachTheStore) {
    MakeBar(20, {10, 7});
    EXPECT_TRUE(ChCliRecvSkillDA(20, 2, 9, 1));
    EXPECT_TRUE(ChCliRecvSkill64(20, 2, 1));
    EXPECT_TRUE(ChCliRecvSkill65(20, 0x05));
    EXPECT_TRUE(ChCliRecvSkill68(20, 9, 1));
    EXPECT_TRUE(ChCliRecvSkill69(20));
    EXPECT_TRUE(ChCliRecvSkillD2(20, 10, 0, 6));
    EXPECT_TRUE(ChCliRecvSkillD3(20, 10, 0));
    EXPECT_TRUE(ChCliRecvSkillD1(20));
    EXPECT_TRUE(ChCliRecvSkillE3(20, 10, 0));
    EXPECT_TRUE(ChCliRecvSkillE6(20, 10, 0, 0));
    EXPECT_TRUE(ChCliRecvSkillE8(20, 7, 0));
    EXPECT_TRUE(ChCliRecvSkillE7(20, 7, 0));
    const float left = 2.0f;
    uint32_t bits;
    memcpy(&bits, &left, sizeof bits);
    EXPECT_TRUE(ChCliRecvSkillE9(20, 7, 0, 6, bits));
    EXPECT_EQ((Lines{"event 5e 20", "event 5a 20 2 1", "event 5a 20 0 1", "event 5c 20 9 1 1",
                     "event 5c 20 9 1 0", "event 59 20", "event 59 20", "event 59 20", "event 5d 20 10 0 0 0 0 0",
                     "event 5d 20 7 0 inf inf 0 0", "event 5d 20 7 0 2 6 6 0"}),
              ChCliHeard::Take());
    EXPECT_EQ("10/0 7/0 9/1 0/0 0/0 0/0 0/0 0/0", Bar(20));
    EXPECT_EQ(1u, SkillBarTestSlotBit(20, 2));

    // 0xDB's copies beyond those the message carries are 0.
    const uint32_t skills[3] = {4, 5, 6}, copies[1] = {3};
    EXPECT_TRUE(ChCliRecvSkillDB(21, 3, skills, 1, copies, 1));
    EXPECT_EQ("4/3 5/0 6/0 0/0 0/0 0/0 0/0 0/0", Bar(21));

    const uint32_t words[1] = {0x80};
    EXPECT_TRUE(ChCliRecvSkillListDC(1, words));
    EXPECT_TRUE(ChCliRecvSkillListDD(9, 2));
    EXPECT_TRUE(ChCliRecvSkillListDE(7, 3));
    EXPECT_TRUE(ChCliRecvSkillListDF(9));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{7, 3}}), Inventory());
    EXPECT_TRUE(ChCliRecvSkillListD4(1, words));
    EXPECT_EQ(1u, Context()->skills.secondBits.count);
    EXPECT_TRUE(ChCliRecvAgentGone(21));
    EXPECT_FALSE(SkillBarFindSlot(21, 4, 3, nullptr));
}

// ---- Effect preload --------------------------------------------------------------

// Skill 10's second effect is the first effect of the table that names a
// model file; the scratch archive holds that file only. While the file
// layer is held no read completes, so a preload stays pending.
class ChCliSkillPreloadTest : public MdlArchiveTest {
protected:
    ChCliSkillPreloadTest() : MdlArchiveTest(L"ChCliSkillPreload") {}
    std::optional<ConstTableSwap<ConstSkill::CSkill>> skills;
    uint32_t fileId = 0;

    void SetUp() override {
        MdlArchiveTest::SetUp();
        ChCliHeard::Start();
        uint32_t effect = 0;
        while (effect < kConstEffectCount && !ConstEffectGet(effect)->fileId)
            ++effect;
        ASSERT_LT(effect, uint32_t(kConstEffectCount));
        fileId = ConstEffectGet(effect)->fileId;
        std::vector<ConstSkill::CSkill> rows = SkillRows();
        rows[10].modelIds[1] = effect;
        skills.emplace(ConstSkillTable(), rows);
        Put(fileId, 2, "a model file");
    }
    void TearDown() override {
        ModelPreloadClear();
        skills.reset();
        ChCliHeard::Stop();
        MdlArchiveTest::TearDown();
    }
};

TEST_F(ChCliSkillPreloadTest, AnInstanceReadsTheSkillsEffectModelsAhead) {
    const uint32_t bar[2] = {7, 10}, copies[2] = {0, 0};
    ExeFileLock();
    ChCliHeard::missionMap = 0;
    EXPECT_TRUE(SkillBarSetAll(20, 2, bar, copies, 1));
    EXPECT_TRUE(SkillBarSetSlot(20, 2, 10, 1));
    const uint32_t inTown = ModelPreloadCount();
    ChCliHeard::missionMap = 1;
    EXPECT_TRUE(SkillBarSetSlot(20, 3, 10, 2));
    const uint32_t inInstance = ModelPreloadCount();
    ExeFileUnlock();
    EXPECT_EQ(0u, inTown);
    EXPECT_EQ(1u, inInstance);
}

// The UI's own slot numbers are bugs when out of range.
class ChCliSkillBarDeathTest : public FreshPropsTest {};

TEST_F(ChCliSkillBarDeathTest, UiSlotBeyondTheBar) {
    EXPECT_DEATH(SkillBarRequestSwap(20, 8, 0), "ChCliSkillBar.cpp");
}

}  // namespace
