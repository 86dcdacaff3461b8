#include "CharacterViewsTest.h"
#include "GmCoreAction.h"
#include "LogLines.h"
#include <vector>

// The action menu over the real character views: whether an NPC is talked
// to comes from its name record's flag 0x10, read through its view.
namespace {

constexpr AgentId kHelper = 41, kStranger = 42;

class GmCoreActionViews : public CharacterViewsTest {
protected:
    static inline uint32_t missionMap = 0;
    GmCoreActionServices services{};

    // The real services, but for the kind of map entered, which is the
    // mission client's.
    void SetUp() override {
        CharacterViewsTest::SetUp();
        GmCoreActionSetServices(nullptr);
        services = *GmCoreActionGetServices();
        services.missionMap = [] { return missionMap; };
        GmCoreActionSetServices(&services);
    }
    void TearDown() override {
        GmCoreActionSetServices(nullptr);
        CharacterViewsTest::TearDown();
    }
    static std::vector<uint32_t> List(AgentId agent) {
        uint32_t out[kGmCoreMenuMax];
        const uint32_t n = GmCoreActionBuildList(agent, out);
        return std::vector<uint32_t>(out, out + n);
    }
};

// An NPC whose record has flag 0x10 is talked to in a town, and followed in
// an instance; one without it is followed everywhere.
TEST_F(GmCoreActionViews, AnNpcFlaggedInItsRecordIsOfferedTalkInATown) {
    Npc(3, 0x10);
    Npc(4, 0);
    NpcAgent(kHelper, 3);
    NpcAgent(kStranger, 4);
    EXPECT_EQ(1u, services.recordFlag4(kHelper));
    EXPECT_EQ(0u, services.recordFlag4(kStranger));
    constexpr uint32_t kTalk = kGmCoreMenuFirst + kGmCoreTalk, kFollow = kGmCoreMenuFirst + kGmCoreFollow;
    static const struct {
        AgentId agent;
        uint32_t missionMap;
        uint32_t action;
        std::vector<uint32_t> list;
    } kCases[] = {
        {kHelper, 0, kGmCoreTalk, {kTalk, kFollow, kGmCoreMenuCallout}},
        {kHelper, 1, kGmCoreFollow, {kFollow, kGmCoreMenuCallout}},
        {kStranger, 0, kGmCoreFollow, {kFollow, kGmCoreMenuCallout}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "agent " << c.agent << " map kind " << c.missionMap);
        missionMap = c.missionMap;
        EXPECT_EQ(c.action, GmCoreActionGetDefault(c.agent));
        EXPECT_EQ(c.list, List(c.agent));
    }
}

// The menu lists what the agent offered when it opened; the server may take
// the agent out of the world before the player chooses. Each action chosen
// then is refused, once logged, and nothing is asked of the game.
TEST_F(GmCoreActionViews, AnActionChosenAfterTheAgentLeftIsRefused) {
    static std::vector<std::string> asked;
    asked.clear();
    services.attack = [](AgentId a, uint32_t) { asked.push_back("attack " + std::to_string(a)); };
    services.follow = [](AgentId a) { asked.push_back("follow " + std::to_string(a)); };
    services.talk = [](AgentId a, uint32_t) { asked.push_back("talk " + std::to_string(a)); };
    services.pickUp = [](AgentId a, uint32_t) { asked.push_back("pick up " + std::to_string(a)); };
    services.use = [](AgentId a, uint32_t) { asked.push_back("use " + std::to_string(a)); };
    GmCoreActionSetServices(&services);
    Npc(3, 0x10);
    NpcAgent(kHelper, 3, kEnemyGroup);
    const std::vector<uint32_t> offered = List(kHelper);
    ASSERT_GE(offered.size(), 2u) << "an action besides the call-out";
    AgRemoveAgent(kHelper);
    AgNotifyFlush();
    ASSERT_EQ(0u, AvGetViewType(kHelper)) << "the view went with the agent";
    for (uint32_t value : offered) {
        if (value == kGmCoreMenuCallout)
            continue;
        SCOPED_TRACE(testing::Message() << "menu value " << value);
        LogLines log;
        GmCoreActionRunEntry(value, kHelper);
        EXPECT_EQ(1, log.Count(L"GmCoreActionDo(): agent 41 has no view", 2));
    }
    EXPECT_TRUE(asked.empty());
}

}  // namespace
