#include "ChCliTestSupport.h"
#include "ChCliQuery.h"

namespace {

using Lines = std::vector<std::string>;
using Members = std::vector<uint32_t>;

Members MembersOf(uint32_t player) {
    const Array<uint32_t>& list = static_cast<ChCliContext*>(PropGet(kPropSlotCharacter))->players[player].group.members;
    return Members(list.begin(), list.end());
}

TEST_F(ChCliTest, GroupRemovalMovesTheLastMemberIntoTheGap) {
    static const struct {
        const char* name;
        Members before;
        uint32_t removed;
        bool found;
        Members after;
    } kCases[] = {
        {"from the middle", {2, 4, 6, 8}, 4, true, {2, 8, 6}},
        {"the first", {2, 4, 6, 8}, 2, true, {8, 4, 6}},
        {"the last", {2, 4, 6, 8}, 8, true, {2, 4, 6}},
        {"the only one", {2}, 2, true, {}},
        {"only the first of two", {3, 5, 3}, 3, true, {3, 5}},
        {"not a member", {2, 4, 6}, 7, false, {2, 4, 6}},
        {"from no members", {}, 1, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ChCli::CGroup group{0, 0, Array<uint32_t>(64)};
        for (uint32_t player : c.before)
            PlayerGroupAddMember(&group, player);
        EXPECT_EQ(c.found, PlayerGroupRemoveMember(&group, c.removed));
        EXPECT_EQ(c.after, Members(group.members.begin(), group.members.end()));
    }
}

// The group-move message takes a player off its old group's list (the last
// member filling the gap), puts it on the new one and announces it; the
// group message then announces the remaining members in their new order.
TEST_F(ChCliTest, GroupMoveAndGroupInfoThroughTheMessages) {
    for (uint32_t player : {2u, 4u, 6u, 8u})
        ASSERT_TRUE(ChCliRecvPlayerLeader(player, 5));
    ASSERT_EQ((Members{2, 4, 6, 8}), MembersOf(5));
    ChCliHeard::Take();

    ASSERT_TRUE(ChCliRecvPlayerLeader(4, 9));
    EXPECT_EQ((Members{2, 8, 6}), MembersOf(5));
    EXPECT_EQ((Members{4}), MembersOf(9));
    EXPECT_EQ(Lines{"event 10000048 4"}, ChCliHeard::Take());

    ASSERT_TRUE(ChCliRecvPlayerGroup(5, 77));
    EXPECT_EQ((Lines{"event 10000048 2", "event 10000048 8", "event 10000048 6"}), ChCliHeard::Take());
    const ChCli::CGroup& group = Context()->players[5].group;
    EXPECT_EQ(5u, group.owner);
    EXPECT_EQ(77u, group.value);
}

// A player's party as the party markers read it: the record of its
// leader's group, whose number names the player who heads it.
TEST_F(ChCliTest, APlayersLeaderGroupRecord) {
    ASSERT_TRUE(ChCliRecvPlayerLeader(5, 5));
    ASSERT_TRUE(ChCliRecvPlayerLeader(2, 5));
    ASSERT_TRUE(ChCliRecvPlayerGroup(5, 3));
    ASSERT_TRUE(ChCliRecvPlayerLeader(7, 9));
    static const struct {
        const char* name;
        uint32_t player;
        bool found;
        uint32_t number, value;
    } kCases[] = {
        {"the head", 5, true, 5, 3},
        {"a member", 2, true, 5, 3},
        {"a leader without a group message", 7, true, 0, 0},
        {"no leader", 4, false, 0, 0},
        {"beyond the table", 100000, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t number = 99, value = 99;
        EXPECT_EQ(c.found, ChCliGetPlayerLeaderGroupInfo(c.player, &number, &value));
        EXPECT_EQ(c.number, number);
        EXPECT_EQ(c.value, value);
    }
}

// A receiver of the announcement that grows the player table moves every
// record; the rest of the members are still announced, from the moved list.
TEST_F(ChCliTest, GroupInfoSurvivesAReceiverGrowingThePlayerTable) {
    for (uint32_t player : {1u, 3u})
        ASSERT_TRUE(ChCliRecvPlayerLeader(player, 2));
    ChCliHeard::Take();
    ChCliHeard::onLine = [](const std::string& line) {
        if (line == "event 10000048 1") {
            ASSERT_TRUE(ChCliRecvPlayerName(900, L"Far"));
        }
    };
    ASSERT_TRUE(ChCliRecvPlayerGroup(2, 1));
    EXPECT_EQ((Lines{"event 10000048 1", "event 10000048 3"}), ChCliHeard::Take());
    EXPECT_LE(901u, Context()->players.count);
}

}  // namespace
