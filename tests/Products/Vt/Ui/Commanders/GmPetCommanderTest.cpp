#include "FrCodes.h"
#include "GmViewCodes.h"
#include "GmCommanderTestSupport.h"
#include "ChCliHero.h"
#include "LogLines.h"
#include "GameMsgRecvRow.h"
#include <cstring>
#include <vector>

using namespace CommanderTest;

namespace {

constexpr uint32_t kOwnAgent = 40, kPet = 333, kHeroPet = 444, kFoe = 777, kOther = 778;
constexpr uint32_t kHeroA = 10, kHeroB = 20, kAgentA = 100, kAgentB = 200;
constexpr uint32_t kRowPlayer = 30;

struct GmPetCommander : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        s_controlled = kOwnAgent;
        s_names = {{kPet, L"Rex"}};
        s_pets[kPet] = {kOwnAgent, 2, 0, L"Rex"};
    }
    HFrame OpenOwn() {
        const uint32_t pet[1] = {kPet};
        FrBroadcast(kPtEvtAgentCommanderOpen.code, uintptr_t(pet), 0);
        return Row(kRowPlayer);
    }
    uint32_t Heard(uint32_t code) const {
        uint32_t count = 0;
        for (const auto& h : heard)
            count += h.first == code ? 1 : 0;
        return count;
    }
    static uint32_t Mode(HFrame window) {
        uint32_t mode = 99, target = 99;
        EXPECT_TRUE(GmPetCommanderGetState(window, &mode, &target));
        return mode;
    }
    static uint32_t Target(HFrame window) {
        uint32_t mode = 99, target = 99;
        EXPECT_TRUE(GmPetCommanderGetState(window, &mode, &target));
        return target;
    }
};

}  // namespace

// The controlled agent's pet opens in the player's row, a hero's pet in
// the row of its owner's slot; opening tells the others.
TEST_F(GmPetCommander, PetsOpenInTheirOwnersRows) {
    s_party = {{kPlayer, kHeroA}, {kPlayer, kHeroB}};
    s_heroAgents = {{kHeroA, kAgentA}, {kHeroB, kAgentB}};
    s_heroes[kAgentA] = {kHeroA, 1, 0};
    s_heroes[kAgentB] = {kHeroB, 1, 0};
    GmHeroSlotAssign(kHeroA);
    GmHeroSlotAssign(kHeroB);
    s_pets[kHeroPet] = {kAgentB, 1, 0, L"Fang"};
    HFrame own = OpenOwn();
    ASSERT_TRUE(own);
    EXPECT_EQ(kPet, GmPetCommanderGetPet(own));
    EXPECT_EQ(2u, Mode(own));
    EXPECT_EQ(L"Pet 0 Rex", Caption(own));
    const uint32_t heroPet[1] = {kHeroPet};
    FrBroadcast(kPtEvtAgentCommanderOpen.code, uintptr_t(heroPet), 0);
    EXPECT_EQ(kHeroPet, GmPetCommanderGetPet(Row(31 + 1)));
    EXPECT_EQ(2u, Heard(kGmEvtPetShows.code));
}

// The toggle asks whether a window shows the pet: closes it if so, else
// opens it; the close event closes the window that shows the pet.
TEST_F(GmPetCommander, ToggleAndCloseEvents) {
    const uint32_t pet[1] = {kPet};
    FrBroadcast(kGmEvtPetToggle.code, uintptr_t(pet), 0);
    ASSERT_TRUE(Row(kRowPlayer));
    FrBroadcast(kGmEvtPetToggle.code, uintptr_t(pet), 0);
    EXPECT_FALSE(Row(kRowPlayer));
    FrBroadcast(kGmEvtPetToggle.code, uintptr_t(pet), 0);
    ASSERT_TRUE(Row(kRowPlayer));
    const uint32_t other[1] = {kOther};
    FrBroadcast(kPtEvtAgentCommanderClose.code, uintptr_t(other), 0);
    EXPECT_TRUE(Row(kRowPlayer));
    FrBroadcast(kPtEvtAgentCommanderClose.code, uintptr_t(pet), 0);
    EXPECT_FALSE(Row(kRowPlayer));
}

// A pet the client does not know opens nothing.
TEST_F(GmPetCommander, UnknownPetOpensNothing) {
    LogLines log;
    const uint32_t pet[1] = {kOther};
    FrBroadcast(kPtEvtAgentCommanderOpen.code, uintptr_t(pet), 0);
    for (uint32_t row = 30; row <= 37; ++row)
        EXPECT_FALSE(Row(row));
    EXPECT_EQ(1, log.Count(L"GmViewOnCommanderEvent(): pet 778 has no record", 2));
}

// The close request broadcasts and leaves the query unanswered; the
// pet's going destroys the window, which broadcasts nothing more.
TEST_F(GmPetCommander, CloseRequestAndPetGone) {
    HFrame window = OpenOwn();
    ASSERT_TRUE(window);
    uint32_t veto = 0x55;
    Fixture::Deliver(window, kFrCodeMayClose.code, 0, uintptr_t(&veto));
    EXPECT_EQ(0x55u, veto);
    EXPECT_EQ(1u, Heard(kGmEvtPetClosing.code));
    FrBroadcast(kChCliEventPetRemoved.code, kOther, 0);
    EXPECT_TRUE(Row(kRowPlayer));
    FrBroadcast(kChCliEventPetRemoved.code, kPet, 0);
    EXPECT_FALSE(Row(kRowPlayer));
    EXPECT_EQ(1u, Heard(kGmEvtPetClosing.code));
}

// Mode 0 with a new selection makes it the target; with the current target
// selected, or nothing selected, the target is cleared and the window's
// mode sent. The window hears the target first, then the two commands go
// out, target before mode.
TEST_F(GmPetCommander, ModeZeroClicks) {
    static const struct {
        const char* name;
        uint32_t current, selection;
        const char* target;
        const char* mode;
        uint32_t stored;
    } kCases[] = {
        {"a new selection", 0, kFoe, "setAiTarget 333 777", "setAiMode 333 0", kFoe},
        {"another selection", kOther, kFoe, "setAiTarget 333 777", "setAiMode 333 0", kFoe},
        {"the target selected", kFoe, kFoe, "setAiTarget 333 0", "setAiMode 333 2", 0},
        {"nothing selected", kFoe, 0, "setAiTarget 333 0", "setAiMode 333 2", 0},
    };
    HFrame window = OpenOwn();
    ASSERT_TRUE(window);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const uint32_t target[2] = {kPet, c.current};
        FrBroadcast(kChCliEventPetTarget.code, uintptr_t(target), 0);
        s_selection = c.selection;
        s_calls.clear();
        Click(FrGetChild(window, 0));
        EXPECT_EQ((std::vector<std::string>{c.target, c.mode}), s_calls);
        EXPECT_EQ(c.stored, Target(window));
    }
    s_calls.clear();
    FrSend(FrGetChild(window, 1), kGmPetModeClick);
    EXPECT_EQ((std::vector<std::string>{"setAiTarget 333 0", "setAiMode 333 1"}), s_calls);
    s_calls.clear();
    Click(FrGetChild(window, 2), 1);
    EXPECT_TRUE(s_calls.empty());
}

// A window made before its pet's record came holds no mode: mode 0 with the
// target selected sends the cleared target but no mode, with a line, until
// the server reports one.
TEST_F(GmPetCommander, AModeNeverHeardIsNotSentBack) {
    LogLines log;
    HFrame window = FrCreate(view, 0x20, 99, GmPetCommanderProc, kOther, nullptr);
    ASSERT_TRUE(window);
    EXPECT_EQ(1, log.Count(L"GmPetCommanderProc(): pet 778 has no record", 2));
    s_pets[kOther] = {kOwnAgent, 2, kFoe, L"Bo"};
    const uint32_t target[2] = {kOther, kFoe};
    FrBroadcast(kChCliEventPetTarget.code, uintptr_t(target), 0);
    s_selection = kFoe;
    s_calls.clear();
    Click(FrGetChild(window, 0));
    EXPECT_EQ((std::vector<std::string>{"setAiTarget 778 0"}), s_calls);
    EXPECT_EQ(1, log.Count(L"GmPetModeButtonProc(): pet 778 has no AI mode to send", 2));
    const uint32_t report[2] = {kOther, 1};
    FrBroadcast(kChCliEventPetAiMode.code, uintptr_t(report), 0);
    s_selection = 0;
    s_calls.clear();
    Click(FrGetChild(window, 0));
    EXPECT_EQ((std::vector<std::string>{"setAiTarget 778 0", "setAiMode 778 1"}), s_calls);
    FrDestroy(window);
}

// A pet the server adds with an AI mode the game does not know is there
// all the same: its commander opens on the character client's record with
// no mode chosen, and the first mode reported is taken.
TEST_F(GmPetCommander, APetAddedWithAnUnknownModeOpensWithNoModeChosen) {
    GmCommanderSetServices(nullptr);
    static GmCommanderServices mixed;
    mixed = kDouble;
    mixed.pet = GmCommanderGetServices()->pet;
    GmCommanderSetServices(&mixed);
    s_pets.clear();
    // 0xB3 {agent, owner, name, two values, AI mode} through its row.
    const MsgRecvRow* row = GameMsgFindRecvRow("CharMsg", 0xB3);
    ASSERT_TRUE(row);
    std::vector<uint8_t> record(GameMsgRecordSize(row->format, row->wordCount));
    const uint32_t words[] = {0xB3, kPet, kOwnAgent, 0, 1, 2, 7};
    for (uint32_t n = 0; n < 7; ++n) {
        if (n != 3)
            memcpy(record.data() + (n ? GameMsgFieldOffset(row->format, row->wordCount, n) : 0), &words[n], 4);
    }
    memcpy(record.data() + GameMsgFieldOffset(row->format, row->wordCount, 3), L"Rex", 8);
    LogLines log;
    row->handler(record.data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ChCliRecvPetAdd(): AI mode 7 is none of 0 to 2", 2));
    HFrame own = OpenOwn();
    ASSERT_TRUE(own);
    EXPECT_EQ(kPet, GmPetCommanderGetPet(own));
    EXPECT_EQ(0, log.Count(L"has no record"));
    EXPECT_EQ(kChCliAiModeUnheard, Mode(own));
    EXPECT_EQ(L"Pet 0 Rex", Caption(own));
    const uint32_t report[2] = {kPet, 1};
    FrBroadcast(kChCliEventPetAiMode.code, uintptr_t(report), 0);
    EXPECT_EQ(1u, Mode(own));
}

// While a target is set the mode-0 button draws as current, and a mode
// report keeps the stored mode; without a target the report is taken.
TEST_F(GmPetCommander, TargetHoldsModeZero) {
    HFrame window = OpenOwn();
    ASSERT_TRUE(window);
    HFrame mode0 = FrGetChild(window, 0), mode2 = FrGetChild(window, 2);
    EXPECT_EQ(0u, State(mode0).image);
    EXPECT_EQ(5u, State(mode2).image);
    const uint32_t target[2] = {kPet, kFoe};
    FrBroadcast(kChCliEventPetTarget.code, uintptr_t(target), 0);
    EXPECT_EQ(1u, State(mode0).image);
    EXPECT_EQ(4u, State(mode2).image);
    const uint32_t report[2] = {kPet, 1};
    FrBroadcast(kChCliEventPetAiMode.code, uintptr_t(report), 0);
    EXPECT_EQ(2u, Mode(window));
    const uint32_t cleared[2] = {kPet, 0};
    FrBroadcast(kChCliEventPetTarget.code, uintptr_t(cleared), 0);
    FrBroadcast(kChCliEventPetAiMode.code, uintptr_t(report), 0);
    EXPECT_EQ(1u, Mode(window));
    EXPECT_EQ(3u, State(FrGetChild(window, 1)).image);
}

// The mode-0 button is enabled while the pet has a target or a foe is
// selected, with the matching tip; modes 1 and 2 have fixed tips.
TEST_F(GmPetCommander, ModeZeroEnableStateAndTips) {
    static const struct {
        const char* name;
        uint32_t target, selection;
        uint32_t enabled, tip;
    } kCases[] = {
        {"target", kFoe, 0, 1, 56286},
        {"foe selected", 0, kFoe, 1, 56285},
        {"nothing", 0, kOther, 0, 56287},
    };
    s_targetable = {kFoe};
    s_charViews = {kPet, kFoe};
    HFrame window = OpenOwn();
    ASSERT_TRUE(window);
    HFrame mode0 = FrGetChild(window, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_pets[kPet].target = c.target;
        s_selection = c.selection;
        FrBroadcast(kAvEventSelection.code, 0, 0);
        EXPECT_EQ(c.enabled, State(mode0).enabled);
        EXPECT_EQ(c.tip, State(mode0).tipText);
    }
    EXPECT_EQ(58775u, State(FrGetChild(window, 1)).tipText);
    EXPECT_EQ(58776u, State(FrGetChild(window, 2)).tipText);
}

// The commander keys toggle the window of the hero in their slot and of
// the pet of the controlled agent or of the slot's hero; a key of a free
// slot does nothing, and other keys are not theirs.
TEST_F(GmPetCommander, CommanderKeysToggleTheirWindows) {
    s_party = {{kPlayer, kHeroA}, {kPlayer, kHeroB}};
    s_heroAgents = {{kHeroA, kAgentA}, {kHeroB, kAgentB}};
    s_heroes[kAgentA] = {kHeroA, 1, 0};
    s_heroes[kAgentB] = {kHeroB, 1, 0};
    GmHeroSlotAssign(kHeroA);
    GmHeroSlotAssign(kHeroB);
    s_pets[kHeroPet] = {kAgentA, 1, 0, L"Fang"};
    static const struct {
        uint32_t action, row;
    } kCases[] = {{221, 1}, {223, kRowPlayer}, {224, 31}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.action);
        EXPECT_TRUE(GmViewCommanderKey(c.action));
        EXPECT_TRUE(Row(c.row));
        EXPECT_TRUE(GmViewCommanderKey(c.action));
        EXPECT_FALSE(Row(c.row));
    }
    EXPECT_TRUE(GmViewCommanderKey(294));
    EXPECT_TRUE(GmViewCommanderKey(254));
    for (uint32_t row : {3u, 34u})
        EXPECT_FALSE(Row(row));
    EXPECT_FALSE(GmViewCommanderKey(227));
}
