/*
 * Tests for the character client's receive handlers and getters: the account record, the NPC and
 * player reference tables, agent names, minions, leader groups, composite ids, and the refusals at
 * each table's bound. Each test calls the ChCliRecv handlers directly, or once through the
 * connection's own receive rows, and then reads the result through the ChCliGet functions or
 * straight from the Context() tables. Events come back as text lines from ChCliHeard::Take(),
 * which also empties them, and refusals are counted in the log through LogWatch. The handlers work
 * in a set order: a record must exist before a rename, a values message or a leave can change it.
 */
#include "ChCliTestSupport.h"
#include "CharMsgLocal.h"
#include "GameMsg.h"
#include "ItemMsgRecord.h"
#include "EncodedWords.h"
#include "File.h"
#include "GameMsgRecvRow.h"
#include "TextApi.h"

namespace {

using Lines = std::vector<std::string>;

// Registered for agent type 2 in ServerDataThatIsRefused so that agent 30 exists but is not a
// character; the callback ignores every notification and the user pointer is left null.
void GadgetType(AgentId, uint32_t, AgNotifyCallback* callback, void** user) {
    *callback = [](const AgNotification*, int32_t) {};
    *user = nullptr;
}

// Five zero appearance words, for ChCliRecvNpc calls that only need an NPC entry to exist.
const uint32_t kNoWords[5] = {};
// Nine ids, one more than a composite list may hold, so the refusal logged is the count check and
// not a check of any single id.
const uint32_t kNineIds[9] = {};

// The two value sets differ in every word, so each event line shows which set the record carries
// at that point.
TEST_F(ChCliTest, AccountRecordOnceThenRenamedAndRevalued) {
    LogWatch log;
    const uint32_t first[6] = {10, 11, 12, 13, 14, 15};
    const uint32_t second[6] = {20, 21, 22, 23, 24, 25};
    // Before the record exists nothing can change it.
    EXPECT_FALSE(ChCliRecvAccountRename(L"Early"));
    EXPECT_FALSE(ChCliRecvAccountValues(second));
    // Each refused call logs exactly one line naming its own handler, and neither call creates a
    // record.
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvAccountRename(): no account record"));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvAccountValues(): no account record"));
    EXPECT_EQ(nullptr, ChCliGetAccountRecord());

    EXPECT_TRUE(ChCliRecvAccountCreate(L"Mira", first));
    // The second create is refused whole: neither its name nor its values reach the record, as the
    // later event lines show.
    EXPECT_FALSE(ChCliRecvAccountCreate(L"Other", second));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvAccountCreate(): the account record exists already"));
    EXPECT_TRUE(ChCliRecvAccountRename(L"Mira Vale"));
    EXPECT_TRUE(ChCliRecvAccountValues(second));
    // Create, rename and values each announce the whole record: the rename keeps the first values,
    // and the values message keeps the new name.
    EXPECT_EQ((Lines{"event 1000002a Mira 10 11 12 13 14 15", "event 1000002b Mira Vale 10 11 12 13 14 15",
                     "event 1000002c Mira Vale 20 21 22 23 24 25"}),
              ChCliHeard::Take());
    const ChCliAccountRec* record = ChCliGetAccountRecord();
    ASSERT_NE(nullptr, record);
    // The record's text field compares equal to its name after the rename, and the reserved field
    // stays 0.
    EXPECT_EQ(record->text, record->name);
    EXPECT_EQ(0u, record->reserved);
}

// The attribute window shows the account's name as a plain text argument:
// a create (0x31) or a rename (0x32) whose name holds a character below
// U+000A is refused by the connection's own receive rows, and the record
// stays as it was.
TEST_F(ChCliTest, AccountNamesATextArgumentCannotCarryAreRefused) {
    // Looks up the handler that the connection registered under the CharMsg group for a message
    // id; both ids must have one, or the later calls would go through a null pointer.
    const auto handler = [](uint32_t id) { return GameMsgFindRecvHandler("CharMsg", id); };
    ASSERT_TRUE(handler(0x31) && handler(0x32));
    // Both names hold a character below U+000A: kInside has U+0001 after the first letter, and
    // kFirst begins with U+0009.
    static const uint16_t kInside[] = {'M', 1, 'i', 'r', 'a', 0};
    static const uint16_t kFirst[] = {9, 'M', 'i', 'r', 'a', 0};
    LogWatch log;
    // A 0x31 record with a leading 0 and the six values 10 to 15, and kInside as text field 1; the
    // handler refuses it, so no record is made.
    handler(0x31)(ItemMsgRecord(CharMsgRecv::k31, {0, 10, 11, 12, 13, 14, 15}).Text(1, kInside).Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvAccountCreate(): the account's name holds a character below U+000A"));
    EXPECT_EQ(nullptr, ChCliGetAccountRecord());
    const uint32_t values[6] = {10, 11, 12, 13, 14, 15};
    // A record made directly, so that the 0x32 refusal is checked against an existing name and not
    // against a missing record.
    ASSERT_TRUE(ChCliRecvAccountCreate(L"Mira", values));
    // Empties the create's event, so the final check sees only what the refused rename produced,
    // which is nothing.
    ChCliHeard::Take();
    handler(0x32)(ItemMsgRecord(CharMsgRecv::k32).Text(1, kFirst).Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvAccountRename(): the account's name holds a character below U+000A"));
    ASSERT_NE(nullptr, ChCliGetAccountRecord());
    EXPECT_STREQ(L"Mira", ChCliGetAccountRecord()->name);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// NPC 0 is the agent's own entry and NPC 2 its disguise; each gets its own composite list, so the
// enumeration shows which entry is read.
TEST_F(ChCliTest, NameReferencesPickTheirEntryAndTheDisguiseWins) {
    const uint32_t npcWords[5] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    const uint32_t disguiseWords[5] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4};
    ASSERT_TRUE(ChCliRecvNpc(0, npcWords, 5, 7, L"Guard"));
    ASSERT_TRUE(ChCliRecvNpc(2, disguiseWords, 0, 0, L"Wolf"));
    const uint32_t ids0[2] = {900, 901};
    const uint32_t ids2[1] = {950};
    ASSERT_TRUE(ChCliRecvNpcComposites(0, 2, ids0));
    ASSERT_TRUE(ChCliRecvNpcComposites(2, 1, ids2));
    ASSERT_TRUE(ChCliRecvPlayer(0, 0, 0x00300000, 0, 0, 0, L"Zero"));

    const uint32_t* player = ChCliGetRefAppearance(kChCliRefPlayer);
    ASSERT_NE(nullptr, player);
    // Word 3 of a player's block holds the appearance word passed to ChCliRecvPlayer.
    EXPECT_EQ(0x00300000u, player[3]);
    const uint32_t* npc = ChCliGetRefAppearance(kChCliRefNpc);
    ASSERT_NE(nullptr, npc);
    // An NPC block holds its five words, then the two numbers from the message in words 5 and 7,
    // with word 6 left 0.
    EXPECT_EQ((std::vector<uint32_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 5, 0, 7}), std::vector<uint32_t>(npc, npc + 8));

    // Agent 40 takes NPC 0 as its reference, so its model word is word 2 of npcWords, 0xA2.
    MakeCharacter(40, kChCliRefNpc);
    EXPECT_EQ(0xA2u, ChCliGetAgentModelWord(40));
    // The disguise changes what the agent shows: appearance, model word and composites (950 only,
    // not 900 and 901) come from NPC 2, while its own appearance still reads NPC 0.
    ASSERT_TRUE(ChCliRecvAgentDisguise(40, 2));
    EXPECT_EQ(disguiseWords[2], ChCliGetAgentAppearance(40)[2]);
    EXPECT_EQ(npcWords[2], ChCliGetAgentOwnAppearance(40)[2]);
    EXPECT_EQ(0xB2u, ChCliGetAgentModelWord(40));
    uint32_t cursor = 0, id = 0;
    ASSERT_EQ(1u, CharCliCharacterEnumCompositeData(40, &cursor, &id));
    EXPECT_EQ(950u, id);
    EXPECT_EQ(0u, CharCliCharacterEnumCompositeData(40, &cursor, &id));
    // Disguise number 0 leaves overrideRef at 0, so the agent reads NPC 0's words again.
    ASSERT_TRUE(ChCliRecvAgentDisguise(40, 0));
    EXPECT_EQ(0xA2u, ChCliGetAgentAppearance(40)[2]);
    EXPECT_EQ(0u, Character(40)->overrideRef);

    // A display word with its top byte set stands for the NPC's model word.
    ASSERT_TRUE(ChCliRecvAgentLevel(40, 3));
    // The level message gave agent 40 a record, so its displayWord can be set. With top byte 0x01
    // the word 0x01000055 is returned as it is; with the top byte clear the model word falls back
    // to the NPC's 0xA2.
    Context()->agents[40].displayWord = 0x01000055;
    EXPECT_EQ(0x01000055u, ChCliGetAgentModelWord(40));
    Context()->agents[40].displayWord = 0x00000055;
    EXPECT_EQ(0xA2u, ChCliGetAgentModelWord(40));
}

// Each case reuses player 6 and agent 77, so every call overwrites the same block.
TEST_F(ChCliTest, PlayerAppearanceBlockAndNames) {
    static const struct {
        uint32_t appearance, secondary, flags;
        // Worked: 0x12345678 >> 20 is 0x123, and its low four bits give 3; 0x00A00000 gives 10 and
        // 0xFFFFFFFF gives 15.
        uint32_t primary;  // bits 20-23 of the appearance word
        // The stored flags are the message's flags with 0x08 added: 0 gives 0x08, 0x100 gives
        // 0x108, and 0x08 stays 0x08.
        uint32_t storedFlags;
    } kCases[] = {
        {0x00A00000, 3, 0x00000000, 10, 0x08},
        {0x12345678, 0, 0x00000100, 3, 0x108},
        {0xFFFFFFFF, 11, 0x00000008, 15, 0x08},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.appearance);
        ASSERT_TRUE(ChCliRecvPlayer(6, 77, c.appearance, c.secondary, c.flags, 0xDEAD, L"Ryn"));
        const uint32_t* block = ChCliGetRefAppearance(kChCliRefPlayer + 6);
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, c.appearance, c.storedFlags, c.primary, c.secondary, 0}),
                  std::vector<uint32_t>(block, block + 8));
        EXPECT_EQ(77u, ChCliGetPlayerAgentId(6));
        uint32_t primary = 0, secondary = 0;
        // The professions the views report for agent 77 are the ones derived from the block.
        AvGetCharProfessions(77, &primary, &secondary);
        EXPECT_EQ(c.primary, primary);
        EXPECT_EQ(c.secondary, secondary);
    }
    const ChCli::CPlayer& p = Context()->players[6];
    EXPECT_STREQ(L"Ryn", p.name);
    // The display name is compared word by word with the encoding built from the same arguments
    // and the stored name.
    const Words expected = WordsOf(TextEncodeStringArgs(2729, 7, L"Ryn", 0));
    EXPECT_EQ(expected, WordsOf(reinterpret_cast<const uint16_t*>(p.displayName)));

    // 0x58 names a player who is not in this map.
    ASSERT_TRUE(ChCliRecvPlayerName(6, L"Tal"));
    const uint32_t* block = ChCliGetRefAppearance(kChCliRefPlayer + 6);
    EXPECT_EQ(std::vector<uint32_t>(8, 0), std::vector<uint32_t>(block, block + 8));
    EXPECT_EQ(0u, ChCliGetPlayerAgentId(6));
    EXPECT_STREQ(L"Tal", Context()->players[6].name);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(2729, 7, L"Tal", 0)),
              WordsOf(reinterpret_cast<const uint16_t*>(Context()->players[6].displayName)));
}

// The display name carries the player's name as a plain text argument: a
// name with a character that such an argument cannot carry is refused with
// a line, and the player's record stays as it was.
TEST_F(ChCliTest, PlayerNamesThatTextArgumentsCannotCarryAreRefused) {
    ASSERT_TRUE(ChCliRecvPlayer(6, 77, 0x00A00000, 3, 0, 0, L"Ryn"));
    const Words display = WordsOf(TextEncodeStringArgs(2729, 7, L"Ryn", 0));
    static const wchar_t kStopped[] = {L'A', 0x0001, L'z', 0};
    static const wchar_t kSegment[] = {L'[', L'[', 0x0002, 0x0003, 0};
    static const wchar_t kTab[] = {L'T', 0x0009, 0};
    // The bad character sits in the middle, after an opening pair of brackets, and at the end.
    for (const wchar_t* name : {kStopped, kSegment, kTab}) {
        SCOPED_TRACE(testing::PrintToString(WordsOf(reinterpret_cast<const uint16_t*>(name))));
        LogWatch log;
        // This call would set agent 78 and a zero appearance if it were taken, so the checks below
        // show that nothing from it was applied.
        EXPECT_FALSE(ChCliRecvPlayer(6, 78, 0, 0, 0, 0, name));
        EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvPlayer(): the name holds a character below U+000A"));
        EXPECT_FALSE(ChCliRecvPlayerName(6, name));
        EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvPlayerName(): the name holds a character below U+000A"));
        const ChCli::CPlayer& p = Context()->players[6];
        EXPECT_STREQ(L"Ryn", p.name);
        EXPECT_EQ(display, WordsOf(reinterpret_cast<const uint16_t*>(p.displayName)));
        EXPECT_EQ(77u, ChCliGetPlayerAgentId(6));
    }
}

TEST_F(ChCliTest, AgentNameEventOnlyForAChangedMinionName) {
    // Only agent 50 is a minion; agent 51 never is.
    ASSERT_TRUE(ChCliRecvMinionAdd(50, 1, kChCliRefNpc + 1));
    static const struct {
        AgentId agent;
        const wchar_t* name;
        const char* heard;  // null: nothing
    } kCases[] = {
        {50, L"Pet", "event 1000001e 50 Pet"},
        {50, L"Pet", nullptr},  // the same name again
        {50, L"Pal", "event 1000001e 50 Pal"},
        {51, L"Stray", nullptr},  // not a minion
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(ChCliHeard::Narrow(c.name));
        // The name is stored for any agent; only a minion whose name differs from the one it had
        // produces event 1000001e.
        ASSERT_TRUE(ChCliRecvAgentName(c.agent, c.name));
        EXPECT_EQ(c.heard ? Lines{c.heard} : Lines{}, ChCliHeard::Take());
        EXPECT_STREQ(c.name, Context()->agents[c.agent].name);
    }
}

TEST_F(ChCliTest, PlayerLeaveClearsTheRecordButKeepsTheNames) {
    ASSERT_TRUE(ChCliRecvPlayer(3, 0, 0x00200000, 1, 0, 0, L"Ash"));
    ASSERT_TRUE(ChCliRecvPlayerLeader(3, 5));
    ASSERT_TRUE(ChCliRecvPlayerRank(3, 9));
    // The pointer is kept so the test can show after the leave that the display name was neither
    // freed nor rebuilt.
    const wchar_t* displayName = Context()->players[3].displayName;
    ChCliHeard::Take();

    ASSERT_TRUE(ChCliRecvPlayerLeave(3));
    const ChCli::CPlayer& p = Context()->players[3];
    // A leave clears the agent, leader, rank and appearance words, and removes the player from
    // leader 5's member list.
    EXPECT_EQ(0u, p.agent);
    EXPECT_EQ(0u, p.leader);
    EXPECT_EQ(0u, p.rank);
    EXPECT_EQ(std::vector<uint32_t>(8, 0), std::vector<uint32_t>(p.appearance, p.appearance + 8));
    EXPECT_STREQ(L"Ash", p.name);
    EXPECT_EQ(displayName, p.displayName);
    EXPECT_EQ(0u, Context()->players[5].group.members.count);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());  // its agent was 0: nothing to forget

    // The same player number can be filled again after a leave.
    ASSERT_TRUE(ChCliRecvPlayer(3, 33, 0x00200000, 1, 0, 0, L"Ash"));
    EXPECT_EQ(33u, ChCliGetPlayerAgentId(3));
}

TEST_F(ChCliTest, MinionAddOnceAndIntoItsTeamsParties) {
    ChCliHeard::missionMap = 1;
    ChCliHeard::teamParties = {4, 9};
    // In a mission map each of the team's parties is asked in turn: a team query by index, the add
    // for each party found, and a final query, at index 2, that finds none.
    ASSERT_TRUE(ChCliRecvMinionAdd(60, 2, kChCliRefNpc + 8));
    EXPECT_EQ((Lines{"team 2 party 0", "party 4 add 60", "team 2 party 1", "party 9 add 60", "team 2 party 2"}),
              ChCliHeard::Take());
    // Known already: nothing, even with another team.
    ASSERT_TRUE(ChCliRecvMinionAdd(60, 3, kChCliRefNpc + 9));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    ASSERT_EQ(1u, Context()->minions.count);
    EXPECT_EQ(2u, Context()->minions[0].team);
    EXPECT_EQ(kChCliRefNpc + 8, Context()->minions[0].npcRef);
    // Outside a mission instance no party is asked.
    ChCliHeard::missionMap = 0;
    // The minion is still recorded outside a mission map; only the party queries are skipped.
    ASSERT_TRUE(ChCliRecvMinionAdd(61, 2, kChCliRefNpc + 8));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_EQ(2u, Context()->minions.count);
}

TEST_F(ChCliTest, ForgetAgentInItsOrder) {
    ChCliHeard::missionMap = 1;
    ChCliHeard::teamParties = {4};
    ASSERT_TRUE(ChCliRecvMinionAdd(70, 2, kChCliRefNpc + 1));
    ASSERT_TRUE(ChCliRecvMinionAvailable(70));
    ASSERT_TRUE(ChCliRecvAgentName(70, L"Hired"));
    AvSetCharProfessions(70, 4, 5);
    ChCliHeard::Take();
    // What each step sees of the others.
    std::vector<std::string> seen;
    // Each heard line is tagged with what is still present at that moment: the minion entry, the
    // professions the views report, and the agent's name.
    ChCliHeard::onLine = [&](const std::string& line) {
        uint32_t primary = 0, secondary = 0;
        AvGetCharProfessions(70, &primary, &secondary);
        const ChCli::CAgentRec& r = Context()->agents[70];
        seen.push_back(line + (Context()->minions.count ? " minion" : "") + (primary ? " view" : "") +
                       (r.name ? " named" : ""));
    };
    ASSERT_TRUE(ChCliRecvAgentForget(70));
    // The party removal and both team queries run while the minion entry, professions and name all
    // remain; the available-minion event 10000037 comes last, after all three are gone.
    EXPECT_EQ((Lines{"team 2 party 0 minion view named", "party 4 remove 70 minion view named",
                     "team 2 party 1 minion view named", "event 10000037 70"}),
              seen);
    EXPECT_EQ(0u, Context()->availableMinions.count);

    // Not available: no event; a player leaving forgets its agent too.
    seen.clear();
    ASSERT_TRUE(ChCliRecvPlayer(8, 71, 0, 0, 0, 0, L"Fen"));
    // The level gives agent 71 a record, so the zero level after the leave shows the agent was
    // forgotten.
    ASSERT_TRUE(ChCliRecvAgentLevel(71, 20));
    ASSERT_TRUE(ChCliRecvPlayerLeave(8));
    // Agent 71 was never an available minion and has no team, so forgetting it produces no lines.
    EXPECT_EQ(Lines{}, seen);
    EXPECT_EQ(0u, Context()->agents[71].level);
}

TEST_F(ChCliTest, LeaderChangesAndGroupMembers) {
    static const struct {
        uint32_t player, leader;
        const char* heard;  // null: nothing
        // The member lists of leaders 5 and 6 after each step, in the order the members joined.
        std::vector<uint32_t> membersOf5, membersOf6;
    } kCases[] = {
        {3, 5, "event 10000048 3", {3}, {}},
        {4, 5, "event 10000048 4", {3, 4}, {}},
        {3, 5, nullptr, {3, 4}, {}},  // the same leader
        {3, 6, "event 10000048 3", {4}, {3}},
        {4, 0, "event 10000048 4", {}, {3}},  // no leader: on no list
    };
    EXPECT_EQ(0u, ChCliGetPlayerAgentId(7));  // the table has players 0-7 now
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.player) + " to " + std::to_string(c.leader));
        // A change of leader removes the player from the old leader's list before it is added to
        // the new one's; the same leader again changes nothing and sends no event.
        ASSERT_TRUE(ChCliRecvPlayerLeader(c.player, c.leader));
        EXPECT_EQ(c.heard ? Lines{c.heard} : Lines{}, ChCliHeard::Take());
        const Array<uint32_t>& five = Context()->players[5].group.members;
        const Array<uint32_t>& six = Context()->players[6].group.members;
        EXPECT_EQ(c.membersOf5, std::vector<uint32_t>(five.begin(), five.end()));
        EXPECT_EQ(c.membersOf6, std::vector<uint32_t>(six.begin(), six.end()));
    }
    // A group message names the group's owner and value and tells about every member.
    ASSERT_TRUE(ChCliRecvPlayerLeader(7, 6));
    ChCliHeard::Take();
    // The group message stores owner and value and sends one event per member of player 6, in list
    // order: 3 joined before 7.
    ASSERT_TRUE(ChCliRecvPlayerGroup(6, 200));
    EXPECT_EQ((Lines{"event 10000048 3", "event 10000048 7"}), ChCliHeard::Take());
    EXPECT_EQ(6u, Context()->players[6].group.owner);
    EXPECT_EQ(200u, Context()->players[6].group.value);
}

TEST_F(ChCliTest, SmallHandlersAndTheirEvents) {
    // Player 9 is beyond every player used so far; the rank message stores the rank there and
    // announces player and rank.
    ASSERT_TRUE(ChCliRecvPlayerRank(9, 1234));
    EXPECT_EQ(Lines{"event 10000064 9 1234"}, ChCliHeard::Take());
    EXPECT_EQ(1234u, Context()->players[9].rank);

    ASSERT_TRUE(ChCliRecvMinionAvailable(80));
    // A second availability message for agent 80 is not announced again.
    ASSERT_TRUE(ChCliRecvMinionAvailable(80));
    ASSERT_TRUE(ChCliRecvMinionAvailable(79));
    EXPECT_EQ((Lines{"event 10000036 80", "event 10000036 79"}), ChCliHeard::Take());
    // The available list is kept in ascending order, so 79, added last, comes first.
    EXPECT_EQ((std::vector<uint32_t>{79, 80}),
              std::vector<uint32_t>(Context()->availableMinions.begin(), Context()->availableMinions.end()));

    ASSERT_TRUE(ChCliRecvPartyPlayerAgent(4, 81));
    EXPECT_EQ(Lines{"member 4 agent 81"}, ChCliHeard::Take());

    // The refresh event is for the controlled agent only.
    ASSERT_TRUE(ChCliRecvPlayer(2, 90, 0, 0, 0, 0, L"Me"));
    ASSERT_TRUE(ChCliRecvAgentRefresh(90));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    // Player 2's agent is 90, so only a refresh of agent 90 is announced, once; agents 91 and 0
    // send nothing.
    ChCliHeard::playerNumber = 2;
    EXPECT_EQ(90u, ChCliGetControlledAgentId());
    ASSERT_TRUE(ChCliRecvAgentRefresh(90));
    ASSERT_TRUE(ChCliRecvAgentRefresh(91));
    ASSERT_TRUE(ChCliRecvAgentRefresh(0));
    EXPECT_EQ(Lines{"event 10000007 90"}, ChCliHeard::Take());
}

TEST_F(ChCliTest, ControlledAgentAndPlayerTableGrowth) {
    // The first lookup of player 1000 grows the table to 1001 entries, each empty, with a member
    // list step of 64.
    EXPECT_EQ(0u, ChCliGetControlledAgentId());  // no player number yet
    EXPECT_EQ(0u, ChCliGetPlayerAgentId(1000));
    EXPECT_EQ(1001u, Context()->players.count);
    for (const ChCli::CPlayer& p : Context()->players)
        EXPECT_TRUE(!p.agent && !p.name && !p.leader && p.group.members.step == 64);
    ASSERT_TRUE(ChCliRecvPlayer(12, 120, 0, 0, 0, 0, L"Own"));
    // The controlled agent is the agent of the player whose number is set in
    // ChCliHeard::playerNumber.
    ChCliHeard::playerNumber = 12;
    EXPECT_EQ(120u, ChCliGetControlledAgentId());
    // The views ask the same.
    EXPECT_EQ(120u, AvGetGameState().playerAgent());
}

TEST_F(ChCliTest, CompositeIdsSkipMaskedOnesAndPlayersHaveNone) {
    const uint32_t ids[8] = {100, 101, 102, 103, 104, 105, 106, 107};
    // Eight ids, the most a list holds, give a capacity of exactly 8.
    ASSERT_TRUE(ChCliRecvNpcComposites(1, 8, ids));
    EXPECT_EQ(8u, Context()->npcs[1].composites.capacity);
    MakeCharacter(20, kChCliRefNpc + 1);
    MakeCharacter(21, kChCliRefPlayer + 1);
    static const struct {
        uint32_t mask;
        std::vector<uint32_t> ids;
    } kCases[] = {
        {0x00000000, {100, 101, 102, 103, 104, 105, 106, 107}},
        {0x000000A5, {101, 103, 104, 106}},
        {0xFFFFFFFF, {}},
    };
    // Bit i of the mask skips id i: 0xA5 is binary 10100101, so bits 0, 2, 5 and 7 drop 100, 102,
    // 105 and 107.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mask);
        Character(20)->compositeMask = c.mask;
        std::vector<uint32_t> got;
        uint32_t cursor = 0, id = 0;
        while (CharCliCharacterEnumCompositeData(20, &cursor, &id))
            got.push_back(id);
        EXPECT_EQ(c.ids, got);
    }
    uint32_t cursor = 0, id = 0;
    // Agent 21 refers to a player entry, and players have no composite list.
    EXPECT_EQ(0u, CharCliCharacterEnumCompositeData(21, &cursor, &id));
    // A new NPC message empties the ids.
    ASSERT_TRUE(ChCliRecvNpc(1, kNoWords, 0, 0, L"Plain"));
    // With the mask clear, the zero result shows the new NPC message emptied the list and not the
    // mask.
    Character(20)->compositeMask = 0;
    EXPECT_EQ(0u, CharCliCharacterEnumCompositeData(20, &cursor, &id));
}

// The ids are the files of the body's parts: a message with an id that
// names no file is refused whole, and the entry keeps its earlier ids.
TEST_F(ChCliTest, CompositeIdsThatNameNoFileAreRefused) {
    const uint32_t earlier[2] = {100, 101};
    // The earlier ids must still be enumerated after every refused message.
    ASSERT_TRUE(ChCliRecvNpcComposites(1, 2, earlier));
    MakeCharacter(20, kChCliRefNpc + 1);
    static const struct {
        const char* what;
        std::vector<uint32_t> ids;
        const wchar_t* line;
    } kCases[] = {
        {"an id of 0 after a good one", {500, 0}, L"ChCliApi: ChCliRecvNpcComposites(): composite id 0 names no file"},
        {"an id past the largest named", {kFileIdMax + 1},
         L"ChCliApi: ChCliRecvNpcComposites(): composite id 4261478401 names no file"},
        {"the largest id, then the last word", {kFileIdMax, 0xFFFFFFFF},
         L"ChCliApi: ChCliRecvNpcComposites(): composite id 4294967295 names no file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        // A list is refused whole even when a good id, such as 500, comes before the bad one.
        EXPECT_FALSE(ChCliRecvNpcComposites(1, uint32_t(c.ids.size()), c.ids.data()));
        EXPECT_EQ(1, log.Count(c.line));
        std::vector<uint32_t> got;
        uint32_t cursor = 0, id = 0;
        while (CharCliCharacterEnumCompositeData(20, &cursor, &id))
            got.push_back(id);
        EXPECT_EQ((std::vector<uint32_t>{100, 101}), got);
    }
    // The largest id that has a name is taken.
    const uint32_t largest[1] = {kFileIdMax};
    // kFileIdMax itself is taken; one above it is refused, as the second case shows.
    EXPECT_TRUE(ChCliRecvNpcComposites(1, 1, largest));
}

TEST_F(ChCliTest, ItemWordsAndTheMainItem) {
    MakeCharacter(22, kChCliRefNpc + 1);
    // Agent 22 is a character but has no agent record yet, so the item word is 0.
    EXPECT_EQ(0u, ChCliGetAgentItemWord(22));  // no agent record
    ASSERT_TRUE(ChCliRecvAgentLevel(22, 1));
    Context()->agents[22].itemWord = 0x77;
    EXPECT_EQ(0x77u, ChCliGetAgentItemWord(22));
    CharBase* r = Character(22);
    r->slots[0] = 5005;
    r->kind = 5;
    // The first slot is returned as the main item only for kind 6; kind 5 gives 0.
    EXPECT_EQ(0u, ChCliGetAgentMainItem(22));
    r->kind = 6;
    EXPECT_EQ(5005u, ChCliGetAgentMainItem(22));
    EXPECT_EQ(0u, ChCliGetAgentMainItem(23));  // not an agent
}

// What the server sends that the tables cannot take: refused with a line
// naming the handler, nothing stored changes.
TEST_F(ChCliTest, ServerDataThatIsRefused) {
    // Agent 30 has type 2 through GadgetType, and agent 31 has a reference that names no table.
    AgRegisterType(2, GadgetType);
    MakeCharacter(30, 2, 2);             // a gadget
    MakeCharacter(31, 0x40000001);       // a character of no table
    static const struct {
        const char* what;
        bool (*call)();
        const wchar_t* line;
    } kCases[] = {
        {"player at the bound", [] { return ChCliRecvPlayer(kChCliPlayerMax, 1, 0, 0, 0, 0, L"X"); },
         L"ChCliApi: ChCliRecvPlayer(): player number 4096 beyond the table's bound 4096"},
        {"player name at the bound", [] { return ChCliRecvPlayerName(kChCliPlayerMax, L"X"); },
         L"ChCliApi: ChCliRecvPlayerName(): player number 4096"},
        {"leader at the bound", [] { return ChCliRecvPlayerLeader(1, kChCliPlayerMax); },
         L"ChCliApi: ChCliRecvPlayerLeader(): player number 4096"},
        {"rank at the bound", [] { return ChCliRecvPlayerRank(0xFFFF, 1); },
         L"ChCliApi: ChCliRecvPlayerRank(): player number 65535"},
        {"group at the bound", [] { return ChCliRecvPlayerGroup(kChCliPlayerMax, 1); },
         L"ChCliApi: ChCliRecvPlayerGroup(): player number 4096"},
        {"leave at the bound", [] { return ChCliRecvPlayerLeave(kChCliPlayerMax); },
         L"ChCliApi: ChCliRecvPlayerLeave(): player number 4096"},
        {"NPC at the bound", [] { return ChCliRecvNpc(kChCliNpcMax, kNoWords, 0, 0, L"X"); },
         L"ChCliApi: ChCliRecvNpc(): NPC number 4096 beyond the table's bound 4096"},
        {"composites at the bound", [] { return ChCliRecvNpcComposites(kChCliNpcMax, 0, nullptr); },
         L"ChCliApi: ChCliRecvNpcComposites(): NPC number 4096"},
        {"nine composites", [] { return ChCliRecvNpcComposites(1, 9, kNineIds); },
         L"ChCliApi: ChCliRecvNpcComposites(): 9 composite ids, at most 8"},
        {"player of an agent at the bound", [] { return ChCliRecvPlayer(1, kChCliAgentMax, 0, 0, 0, 0, L"X"); },
         L"ChCliApi: ChCliRecvPlayer(): agent number 65536 beyond the table's bound 65536"},
        {"player of an agent that wraps", [] { return ChCliRecvPlayer(1, 0xFFFFFFF0, 0, 0, 0, 0, L"X"); },
         L"ChCliApi: ChCliRecvPlayer(): agent number 4294967280 beyond the table's bound 65536"},
        {"forget at the bound", [] { return ChCliRecvAgentForget(kChCliAgentMax); },
         L"ChCliApi: ChCliRecvAgentForget(): agent number 65536 beyond the table's bound 65536"},
        {"professions at the bound", [] { return ChCliRecvAgentProfessions(0xFFFFFFF0, 1, 2); },
         L"ChCliApi: ChCliRecvAgentProfessions(): agent number 4294967280 beyond the table's bound 65536"},
        {"level at the bound", [] { return ChCliRecvAgentLevel(kChCliAgentMax, 1); },
         L"ChCliApi: ChCliRecvAgentLevel(): agent number 65536 beyond the table's bound 65536"},
        {"name at the bound", [] { return ChCliRecvAgentName(kChCliAgentMax, L"X"); },
         L"ChCliApi: ChCliRecvAgentName(): agent number 65536"},
        {"disguise of a gadget", [] { return ChCliRecvAgentDisguise(30, 1); },
         L"ChCliApi: ChCliRecvAgentDisguise(): agent 30 is not a character"},
        {"disguise of no agent", [] { return ChCliRecvAgentDisguise(99, 1); },
         L"ChCliApi: ChCliRecvAgentDisguise(): agent 99 is not a character"},
        {"disguise beyond a reference", [] { return ChCliRecvAgentDisguise(31, 0x10000000); },
         L"ChCliApi: ChCliRecvAgentDisguise(): NPC number 268435456 out of range"},
        {"composites of a gadget",
         [] {
             uint32_t cursor = 0, id = 0;
             return CharCliCharacterEnumCompositeData(30, &cursor, &id) != 0;
         },
         L"ChCliApi: CharCliCharacterEnumCompositeData(): agent 30 is not a character"},
        {"composites of no table",
         [] {
             uint32_t cursor = 0, id = 0;
             return CharCliCharacterEnumCompositeData(31, &cursor, &id) != 0;
         },
         L"ChCliApi: CharCliCharacterEnumCompositeData(): agent 31 has name reference 40000001"},
        {"model word of a gadget", [] { return ChCliGetAgentModelWord(30) != 0; },
         L"ChCliApi: ChCliGetAgentModelWord(): agent 30 is not a character"},
        {"model word of no table", [] { return ChCliGetAgentModelWord(31) != 0; },
         L"ChCliApi: ChCliGetAgentModelWord(): agent 31 has name reference 40000001"},
        {"appearance of no table", [] { return ChCliGetRefAppearance(0x10000002) != nullptr; },
         L"ChCliApi: ChCliGetRefAppearance(): name reference 10000002 is of no table"},
        {"controlled agent at the bound",
         [] {
             ChCliHeard::playerNumber = kChCliPlayerMax;
             // The player number is set to the bound so that the controlled-agent lookup fails
             // inside ChCliGetPlayerAgentId, and is reset at once so the checks after the call see
             // no player number.
             bool got = ChCliGetControlledAgentId() != 0;
             ChCliHeard::playerNumber = 0;
             return got;
         },
         L"ChCliApi: ChCliGetPlayerAgentId(): player number 4096"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        // Every case returns false or 0, logs exactly one line naming its handler, sends no event
        // and grows no table: each count stays 0, so the bound is checked before any entry is
        // made.
        EXPECT_FALSE(c.call());
        EXPECT_EQ(1, log.Count(c.line));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(0u, Context()->players.count);
        EXPECT_EQ(0u, Context()->npcs.count);
        EXPECT_EQ(0u, Context()->agents.count);
        EXPECT_EQ(0u, Character(31)->overrideRef);
    }
}

TEST_F(ChCliTest, IndexedTablesStopAtTheirBounds) {
    ChCliContext* c = Context();
    static const struct {
        const char* what;
        void* (*at)(ChCliContext* c, uint32_t n);
        uint32_t bound;
        const wchar_t* line;
    } kCases[] = {
        {"markers", [](ChCliContext* c, uint32_t n) -> void* { return ChCliMarkerAt(c, n, "Markers"); },
         kChCliMarkerMax, L"ChCliApi: Markers(): marker number 256 beyond the table's bound 256"},
        {"titles", [](ChCliContext* c, uint32_t n) -> void* { return ChCliTitleAt(c, n, "Titles"); },
         kChCliTitleMax, L"ChCliApi: Titles(): title number 256 beyond the table's bound 256"},
        {"notes", [](ChCliContext* c, uint32_t n) -> void* { return ChCliNoteAt(c, n, "Notes"); },
         kChCliNoteMax, L"ChCliApi: Notes(): note number 1024 beyond the table's bound 1024"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        LogWatch log;
        // Asking for the last index fills the table to its full size; the bound itself returns
        // null and logs one line.
        EXPECT_NE(nullptr, k.at(c, k.bound - 1));
        EXPECT_EQ(nullptr, k.at(c, k.bound));
        EXPECT_EQ(1, log.Count(k.line));
    }
    EXPECT_EQ(kChCliMarkerMax, c->markers.count);
    EXPECT_EQ(kChCliTitleMax, c->titles.count);
    EXPECT_EQ(kChCliNoteMax, c->notes.count);
}

TEST(ChCliDeathTest, PlayerNumberBeyondAReference) {
    // A player number of 0x10000000 does not return a logged refusal: the process exits with code
    // 1 and output matching ChCliNames.cpp.
    EXPECT_EXIT(ChCliGetPlayerAgentId(0x10000000), testing::ExitedWithCode(1), "ChCliNames.cpp");
}

}  // namespace
