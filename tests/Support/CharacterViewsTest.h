#pragma once
#include "AvAgent.h"
#include "AvApi.h"
#include "AvManager.h"
#include "ChCli.h"
#include "ChCliCharacterAgents.h"
#include "FreshPropsTest.h"

// The character client and the agent views running together, as in the
// world: a character agent that enters makes its record in the client and,
// through it, a real character view, whose relation, event byte, state
// and record flags the UI then reads through the views' API. The own
// player's number is the test's (the mission client is not part of it).
// Agents, records and views go with the property set at the end.
// The character client's links with only the own player's number, which
// the test sets (0 for none).
struct ChCliOwnPlayerLinks {
    static inline uint32_t ownPlayer = 0;
    static ChCliLinks OwnPlayerOnly() {
        ChCliLinks links{};
        links.playerNumber = [] { return ownPlayer; };
        return links;
    }
    static inline const ChCliLinks kLinks = OwnPlayerOnly();
};

class CharacterViewsTest : public FreshPropsTest, protected ChCliOwnPlayerLinks {
protected:
    // An allegiance word other than the own group's (0): the client reads
    // its agents as hostile.
    static constexpr uint32_t kEnemyGroup = 0x796D6E65;

    void SetUp() override {
        FreshPropsTest::SetUp();
        ownPlayer = 0;
        ChCliSetLinks(&kLinks);
        ChCliTestSetMapBounds();
        AgentViewInit();
    }
    void TearDown() override {
        AgentViewShutdown();
        ChCliSetLinks(nullptr);
        ownPlayer = 0;
        FreshPropsTest::TearDown();
    }

    // NPC record npc with the flags word of its appearance block.
    static void Npc(uint32_t npc, uint32_t flags) {
        const uint32_t words[5] = {0, 0, 0, 0, flags};
        ASSERT_TRUE(ChCliRecvNpc(npc, words, 0, 0, L"Npc"));
    }
    // A character agent of the NPC record, in the allegiance group; it
    // enters the world with its character view when the engine delivers
    // its creation, as the server's creation message has it do.
    static void NpcAgent(AgentId agent, uint32_t npc, uint32_t group = 0) {
        ChCliTestMakeCharacter(agent, kChCliRefNpc + npc, 1, group);
        AgNotifyFlush();
        ASSERT_EQ(kAvTypeChar, AvGetViewType(agent)) << "the client made no character view";
    }
    // One frame of the views: what the client queued on a view runs.
    static void Frame() { AvTimeStep(0.02f); }
};
