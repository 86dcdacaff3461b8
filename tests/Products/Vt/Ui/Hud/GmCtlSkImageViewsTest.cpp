#include "CharacterViewsTest.h"
#include "AvSelect.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include <memory>

// The skill picture's target check over the real character views: the
// selected character's relation, event byte and state come from its view,
// as the character client's messages set them.
namespace {

constexpr AgentId kOwn = 8, kFoe = 30, kFriend = 31;
constexpr uint32_t kOwnPlayer = 2;
// Skill 1 wants a target whose event byte is 1 (condition 0x2, shown as
// requirement 1); skill 2 one whose state has bit 0x80 (condition 0x8,
// shown as requirement 3).
constexpr uint32_t kOnEventByte = 1, kOnState = 2;

ConstSkill::CSkill Conditions(uint32_t bits) {
    ConstSkill::CSkill s = {};
    s.word1 = bits;
    return s;
}

class GmCtlSkImageViews : public CharacterViewsTest {
protected:
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;

    void SetUp() override {
        CharacterViewsTest::SetUp();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(
            ConstSkillTable(), std::vector<ConstSkill::CSkill>{{}, Conditions(0x2), Conditions(0x8)});
        ownPlayer = kOwnPlayer;
        ASSERT_TRUE(ChCliRecvPlayer(kOwnPlayer, kOwn, 0, 0, 0, 0, L"Me"));
        ASSERT_EQ(kOwn, ChCliGetControlledAgentId());
    }
    void TearDown() override {
        skills.reset();
        CharacterViewsTest::TearDown();
    }
    // The event byte as message 0xa0 sets it (the NPC marker, kind 11).
    static void EventByte(AgentId agent, uint32_t value) {
        ASSERT_TRUE(ChCliAgentValue(11, agent, 0, value));
        Frame();
        ASSERT_EQ(value, AvGetCharEventByte(agent));
    }
    static void State(AgentId agent, uint32_t flags) {
        ASSERT_TRUE(ChCliRecvAgentState(agent, flags));
        Frame();
        ASSERT_EQ(flags, AvGetCharState(agent));
    }
    static uint32_t Unmet(uint32_t skill) { return GmCtlSkImageTargetRequirement(skill, kOwn).unmet; }
};

// A hostile target meets a condition while its view's event byte or state
// says so, and fails it again when the next message changes them.
TEST_F(GmCtlSkImageViews, AHostileTargetMeetsAndFailsByItsView) {
    Npc(1, 0);
    NpcAgent(kFoe, 1, kEnemyGroup);
    ASSERT_EQ(3u, AvGetAllegiance(kFoe)) << "the client reads the other group as hostile";
    AvSelectAgent(kFoe);
    ASSERT_EQ(kFoe, AvGetSelectedOrAuto());
    EXPECT_EQ(1u, GmCtlSkImageTargetRequirement(kOnEventByte, kOwn).value);
    EXPECT_EQ(3u, GmCtlSkImageTargetRequirement(kOnState, kOwn).value);
    static const struct {
        const char* step;
        bool eventByte;  // else the state
        uint32_t value;
        uint32_t unmetOnEventByte, unmetOnState;
    } kSteps[] = {
        {"as it entered", true, 0, 1, 1},
        {"event byte 1", true, 1, 0, 1},
        {"state 0x80", false, 0x80, 0, 0},
        {"event byte 3", true, 3, 1, 0},
        {"state 0x800", false, 0x800, 1, 1},
        {"event byte 1 again", true, 1, 0, 1},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.step);
        if (s.eventByte)
            EventByte(kFoe, s.value);
        else
            State(kFoe, s.value);
        EXPECT_EQ(s.unmetOnEventByte, Unmet(kOnEventByte));
        EXPECT_EQ(s.unmetOnState, Unmet(kOnState));
    }
}

// A target of the own group is no foe: its event byte meets nothing, and
// without a selection nothing is met either.
TEST_F(GmCtlSkImageViews, OnlyAHostileTargetMeetsAnything) {
    Npc(1, 0);
    NpcAgent(kFriend, 1);
    ASSERT_EQ(4u, AvGetAllegiance(kFriend));
    EventByte(kFriend, 1);
    State(kFriend, 0x80);
    AvSelectAgent(kFriend);
    ASSERT_EQ(kFriend, AvGetSelectedOrAuto());
    EXPECT_EQ(1u, Unmet(kOnEventByte));
    EXPECT_EQ(1u, Unmet(kOnState));
    AvSelectAgent(0);
    EXPECT_EQ(1u, Unmet(kOnEventByte));
}

}  // namespace
