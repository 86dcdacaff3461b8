#include "PyCliTestSupport.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "PyCliLocal.h"
#include "TextApi.h"
#include <gtest/gtest.h>

// The party client against records built from the party formats: parties,
// members and their order, targets, the state words, requests and results.

using namespace PartyMsg;
using Lines = std::vector<std::string>;

namespace {

class PyCliTest : public FreshPropsTest {
protected:
    void SetUp() override {
        FreshPropsTest::SetUp();
        PyCliHeard::Start();
    }
    void TearDown() override {
        PyCliHeard::Stop();
        FreshPropsTest::TearDown();
    }
    static Lines Take() { return PyCliHeard::Take(); }
    // A party the server reported whole, with its players.
    static void Party(uint32_t id, std::initializer_list<uint32_t> players = {}) {
        PyCliDeliver(PyCliOnMsg1D7, kS1D7, {id});
        for (uint32_t p : players)
            PyCliDeliver(PyCliOnMsg1D0, kS1D0, {id, p, 0});
        PyCliDeliver(PyCliOnMsg1D8, kS1D8, {id});
    }
    static void Own(uint32_t id, uint32_t leader = 1) { PyCliDeliver(PyCliOnMsg1B7, kS1B7, {id, leader}); }
    static std::vector<uint16_t> Words(const uint16_t* t) {
        size_t n = 0;
        while (t[n])
            ++n;
        return std::vector<uint16_t>(t, t + n + 1);
    }
};

std::vector<uint32_t> Players(uint32_t party) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < PyCliGetPartyPlayerCount(party); ++i)
        out.push_back(PyCliGetPartyPlayer(party, i)->number);
    return out;
}

}  // namespace

// Between 0x1D7 and 0x1D8 the record being assembled changes without a
// word to the windows or the views; the commit makes it held, and only the
// views hear of it.
TEST_F(PyCliTest, ThePendingPartyChangesSilently) {
    PyCliDeliver(PyCliOnMsg1D7, kS1D7, {5});
    PyCliDeliver(PyCliOnMsg1D0, kS1D0, {5, 100, 3});
    PyCliDeliver(PyCliOnMsg1C4, kS1C4, {5, 200, L"Hench", 3, 4});
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 300, 7, 9});
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(0u, PyCliGetPartyPlayerCount(5));
    PyCliDeliver(PyCliOnMsg1D8, kS1D8, {5});
    EXPECT_EQ(Lines{"refresh all"}, Take());
    EXPECT_EQ(std::vector<uint32_t>{100}, Players(5));
    EXPECT_EQ(3u, PyCliGetPartyPlayer(5, 0)->flags);
    ASSERT_EQ(1u, PyCliGetPartyHenchmanCount(5));
    EXPECT_STREQ(L"Hench", PyCliGetPartyHenchman(5, 0)->name);
    uint32_t owner = 0;
    EXPECT_EQ(1u, PyCliFindPartyHero(5, 300, &owner));
    EXPECT_EQ(100u, owner);
}

// A whole party sent again for a held one replaces its players, henchmen
// and heroes; its minions, status and offer list stay, and no party event
// goes out.
TEST_F(PyCliTest, ACommitIntoAHeldPartyKeepsMinionsStatusAndOffer) {
    Party(5, {100});
    PyCliAddMinion(5, 900);
    PyCliDeliver(PyCliOnMsg1DF, kS1DF, {5, 3});
    PyCliDeliver(PyCliOnMsg1CA, kS1CA, {5});
    Take();
    PyCliDeliver(PyCliOnMsg1D7, kS1D7, {5});
    PyCliDeliver(PyCliOnMsg1D0, kS1D0, {5, 101, 0});
    PyCliDeliver(PyCliOnMsg1D8, kS1D8, {5});
    EXPECT_EQ(Lines{"refresh all"}, Take());
    EXPECT_EQ(std::vector<uint32_t>{101}, Players(5));
    ASSERT_EQ(1u, PyCliGetPartyMinionCount(5));
    EXPECT_EQ(900u, *PyCliGetPartyMinion(5, 0));
    EXPECT_EQ(3u, PyCliGetPartyStatus(5));
    Array<uint32_t> ids;
    PyCliCopyIncomingOffers(&ids);
    ASSERT_EQ(1u, ids.count);
    EXPECT_EQ(5u, ids[0]);
}

// A henchman and a hero are one per agent, a player one per number: the
// windows key them so. A second henchman is taken silently (as sent before
// any check), a second hero or player is refused with a line.
TEST_F(PyCliTest, MembersAreKeptOncePerAgentOrNumber) {
    static const struct {
        const char* name;
        void (*add)();
        uint32_t (*count)(uint32_t party);
        uint32_t expected;
        const wchar_t* line;  // what the second add logs
    } kCases[] = {
        {"henchman", [] { PyCliDeliver(PyCliOnMsg1C4, kS1C4, {5, 200, L"Hench", 1, 2}); },
         PyCliGetPartyHenchmanCount, 1, nullptr},
        {"hero", [] { PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 300, 7, 9}); }, PyCliGetPartyHeroCount, 1,
         L"PyCliOnMsg1C7(): party 5, hero 300: already in the party; ignored"},
        {"player", [] { PyCliDeliver(PyCliOnMsg1D0, kS1D0, {5, 101, 2}); }, PyCliGetPartyPlayerCount, 2,
         L"PyCliOnMsg1D0(): party 5, player 101: already in the party; ignored"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        PyCliReset();
        Party(5, {100});
        Take();
        k.add();
        EXPECT_FALSE(Take().empty());
        LogWatch log;
        k.add();
        EXPECT_EQ(Lines{}, Take());
        EXPECT_EQ(k.line ? 1 : 0, k.line ? log.Count(k.line) : 0);
        EXPECT_EQ(k.expected, k.count(5));
    }
}

// A hero of agent 0 is refused with a line; one of hero id 0 is held but
// not told (no window lists it). Players and heroes stop at the bound, each
// add past it refused with a line.
TEST_F(PyCliTest, HeroesOfAgentZeroAndMembersPastTheBoundAreRefused) {
    Party(5, {100});
    Take();
    LogWatch log;
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 0, 7, 9});
    EXPECT_EQ(1, log.Count(L"PyCliOnMsg1C7(): party 5: a hero of agent 0; ignored"));
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(0u, PyCliGetPartyHeroCount(5));
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 300, 0, 9});
    EXPECT_EQ(Lines{"refresh 300"}, Take());
    EXPECT_EQ(1u, PyCliGetPartyHeroCount(5));

    for (uint32_t i = 1; i < kPyCliPartyMembersMax; ++i) {
        PyCliDeliver(PyCliOnMsg1D0, kS1D0, {5, 100 + i, 0});
        PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 300 + i, 7, 0});
    }
    Take();
    EXPECT_EQ(kPyCliPartyMembersMax, PyCliGetPartyPlayerCount(5));
    EXPECT_EQ(kPyCliPartyMembersMax, PyCliGetPartyHeroCount(5));
    PyCliDeliver(PyCliOnMsg1D0, kS1D0, {5, 0xFFFF, 0});
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 0xFFFF, 7, 0});
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(1, log.Count(L"PyCliOnMsg1D0(): party 5, player 65535: the party holds 64 players already; ignored"));
    EXPECT_EQ(1, log.Count(L"PyCliOnMsg1C7(): party 5, hero 65535: the party holds 64 heroes already; ignored"));
    EXPECT_EQ(kPyCliPartyMembersMax, PyCliGetPartyPlayerCount(5));
    EXPECT_EQ(kPyCliPartyMembersMax, PyCliGetPartyHeroCount(5));
}

// A hero with hero id 0 leaves without an event, but its view is refreshed
// as every other hero's; an unknown hero still refreshes.
TEST_F(PyCliTest, RemovingAHeroWithIdZeroSendsNoEvent) {
    Party(5, {100});
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 300, 0, 1});
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 301, 7, 1});
    Take();
    static const struct {
        uint32_t agent;
        Lines heard;
    } kCases[] = {
        {300, {"refresh 300"}},
        {301, {"event 11d 5 301 100 7", "refresh 301"}},
        {302, {"refresh 302"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.agent);
        PyCliDeliver(PyCliOnMsg1C8, kS1C8, {5, 100, k.agent});
        EXPECT_EQ(k.heard, Take());
    }
    EXPECT_EQ(0u, PyCliGetPartyHeroCount(5));
}

// Each player comes directly before the heroes it owns; henchmen and then
// minions follow all players; the lookups find members by agent or number.
TEST_F(PyCliTest, MembersListPlayersWithTheirHeroesThenTheRest) {
    Party(5, {101, 100});
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 302, 1, 0});
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 101, 301, 2, 0});
    PyCliDeliver(PyCliOnMsg1C4, kS1C4, {5, 200, L"H", 0, 0});
    PyCliDeliver(PyCliOnMsg1C7, kS1C7, {5, 100, 300, 3, 0});
    PyCliAddMinion(5, 900);
    static const struct {
        uint32_t kind, id;
    } kOrder[] = {{0, 101}, {1, 301}, {0, 100}, {1, 302}, {1, 300}, {1, 200}, {1, 900}};
    for (uint32_t i = 0; i < std::size(kOrder); ++i) {
        SCOPED_TRACE(i);
        const PartyClient::Member* m = PyCliGetPartyMember(5, i);
        ASSERT_TRUE(m);
        EXPECT_EQ(i, m->position);
        EXPECT_EQ(kOrder[i].kind, m->kind);
        EXPECT_EQ(kOrder[i].id, m->id);
        const PartyClient::Member* found = kOrder[i].kind ? PyCliFindPartyOtherMember(5, kOrder[i].id)
                                                          : PyCliFindPartyPlayerMember(5, kOrder[i].id);
        EXPECT_EQ(m, found);
    }
    EXPECT_EQ(nullptr, PyCliGetPartyMember(5, std::size(kOrder)));
    EXPECT_EQ(nullptr, PyCliFindPartyOtherMember(5, 100));  // a player number is no agent
    EXPECT_EQ(nullptr, PyCliFindPartyPlayerMember(5, 300));

    // The order follows a change: without player 101 its hero has no place.
    PyCliDeliver(PyCliOnMsg1D5, kS1D5, {5, 101});
    ASSERT_TRUE(PyCliGetPartyMember(5, 0));
    EXPECT_EQ(100u, PyCliGetPartyMember(5, 0)->id);
    EXPECT_EQ(nullptr, PyCliFindPartyOtherMember(5, 301));
    EXPECT_EQ(4u, PyCliFindPartyOtherMember(5, 900)->position);
}

// The own party is reported as 0 in every event, although it has its id;
// another party by its id.
TEST_F(PyCliTest, EventsForTheOwnPartyCarryPartyIdZero) {
    Party(5, {100});
    Party(6, {110});
    Take();
    Own(5, 0);
    EXPECT_EQ((Lines{"event 112 5 0", "refresh all"}), Take());
    EXPECT_EQ(5u, PyCliGetOwnPartyId());
    for (uint32_t id : {5u, 6u}) {
        SCOPED_TRACE(id);
        const std::string reported = id == 5 ? "0" : "6";
        PyCliDeliver(PyCliOnMsg1D0, kS1D0, {id, 120, 1});
        PyCliDeliver(PyCliOnMsg1DF, kS1DF, {id, 4});
        PyCliDeliver(PyCliOnMsg1C6, kS1C6, {id});
        PyCliAddMinion(id, 900);
        EXPECT_EQ((Lines{"event 121 " + reported + " 120 flags 1", "event 130 " + reported + " 4",
                         "event 11b " + reported, "refresh all", "event 139 " + reported + " 900", "refresh 900"}),
                  Take());
    }
    // Party 0 reads the own party.
    EXPECT_EQ(Players(5), Players(0));
}

// A commit into the held own party (fewer players, in another order)
// keeps the targets of the players still there, in their order, at their
// new positions; the players gone leave the order.
TEST_F(PyCliTest, ACommitIntoTheOwnPartyKeepsTheTargetOrder) {
    Party(5, {100, 101, 102});
    Own(5);
    PyCliSetPlayerTarget(102, 902);
    PyCliSetPlayerTarget(100, 900);
    PyCliSetPlayerTarget(101, 901);
    Take();
    Party(5, {101, 103});
    EXPECT_EQ((std::vector<uint32_t>{101, 103}), Players(5));
    ASSERT_TRUE(PyCliGetTargetingPlayer(0));
    EXPECT_EQ(101u, PyCliGetTargetingPlayer(0)->number);
    EXPECT_EQ(901u, PyCliGetTargetingPlayer(0)->target);
    EXPECT_EQ(nullptr, PyCliGetTargetingPlayer(1));
    // Emptied: no one targets, and every later read stays inside.
    Party(5, {});
    EXPECT_EQ(nullptr, PyCliGetTargetingPlayer(0));
    PyCliSetPlayerTarget(101, 0);
    EXPECT_EQ((Lines{"refresh all", "refresh all"}), Take());
}

// The most recent target setter comes first; clearing it makes the one
// before current and the event names that one.
TEST_F(PyCliTest, TargetingPlayersInOrderOfTheirLastTarget) {
    Party(5, {100, 101, 102});
    Own(5);
    Take();
    PyCliSetPlayerTarget(100, 900);
    PyCliSetPlayerTarget(101, 901);
    EXPECT_EQ((Lines{"event 113 100 900 0", "event 113 101 901 0"}), Take());
    ASSERT_TRUE(PyCliGetTargetingPlayer(0));
    EXPECT_EQ(101u, PyCliGetTargetingPlayer(0)->number);
    EXPECT_EQ(100u, PyCliGetTargetingPlayer(1)->number);
    EXPECT_EQ(nullptr, PyCliGetTargetingPlayer(2));

    PyCliSetPlayerTarget(101, 0);
    EXPECT_EQ(Lines{"event 113 100 900 101"}, Take());
    EXPECT_EQ(100u, PyCliGetTargetingPlayer(0)->number);
    EXPECT_EQ(nullptr, PyCliGetTargetingPlayer(1));

    // Clearing a target that was not the latest names nobody new.
    PyCliSetPlayerTarget(102, 902);
    PyCliSetPlayerTarget(100, 0);
    EXPECT_EQ((Lines{"event 113 102 902 0", "event 113 0 0 100"}), Take());
    PyCliSetPlayerTarget(102, 0);
    EXPECT_EQ(Lines{"event 113 0 0 102"}, Take());
    EXPECT_EQ(nullptr, PyCliGetTargetingPlayer(0));
    // A player outside the own party changes nothing.
    PyCliSetPlayerTarget(555, 900);
    EXPECT_EQ(Lines{}, Take());
}

// A request waits for its answer: a second 0x9F reports code 2 and sends
// nothing; while entering, 0x9F does not fit (42) and 0xA0 goes out.
TEST_F(PyCliTest, ASecondRequestWhileTheFirstIsUnansweredReportsCode2) {
    Party(5, {100});
    Own(5);
    Take();
    LogWatch log;
    PyCliRequest9F();
    EXPECT_EQ(1, PyCliSentCount(log, 0x9F));
    EXPECT_EQ(1u, PyCliIsRequestPending());
    PyCliRequest9F();
    EXPECT_EQ(1, PyCliSentCount(log, 0x9F));
    EXPECT_EQ((Lines{"chat 10 text0", "event 117 2 text1"}), Take());

    PyCliDeliver(PyCliOnMsg1BE, kS1BE, {});
    EXPECT_EQ((Lines{"event 128 1", "event 116 1"}), Take());
    EXPECT_EQ(1u, PyCliIsEntering());
    PyCliRequest9F();
    EXPECT_EQ(1, PyCliSentCount(log, 0x9F));
    EXPECT_EQ((Lines{"chat 10 text2", "event 117 42 text3"}), Take());
    EXPECT_EQ(PyCliHeard::texts[2], Words(TextEncodeString(2599)));
    PyCliRequestA0();
    EXPECT_EQ(1, PyCliSentCount(log, 0xA0));
    EXPECT_EQ(Lines{}, Take());
}

// Entering locks the party; a state of its own is a second reason, so the
// party stays locked until both are undone. None of it is sent.
TEST_F(PyCliTest, EnteringAndAPartyStateEachHoldTheLock) {
    Party(5, {100});
    Own(5);
    Take();
    LogWatch log;
    PyCliDeliver(PyCliOnMsg1BE, kS1BE, {});
    EXPECT_EQ((Lines{"event 128 1", "event 116 1"}), Take());
    const std::wstring waiting = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    PyCliDeliver(PyCliOnMsg1DE, kS1DE, {2, 1, waiting.c_str()});
    EXPECT_EQ((Lines{"event 12e 1", "event 12b " + PyCliHeard::Narrow(waiting.c_str()) + " 1 0", "reminder"}), Take());
    EXPECT_EQ(2u, PyCliGetLockCount());
    PyCliDeliver(PyCliOnMsg1BF, kS1BF, {});
    EXPECT_EQ((Lines{"event 114", "event 116 0"}), Take());
    EXPECT_EQ(1u, PyCliIsPartyLocked());
    PyCliDeliver(PyCliOnMsg1DE, kS1DE, {0, 0, L""});
    EXPECT_EQ((Lines{"event 12e 0", "event 128 0", "reminder"}), Take());
    EXPECT_EQ(0u, PyCliIsPartyLocked());
    EXPECT_EQ(0, log.Count(L"no game connection"));
}

// The notice texts are shown as encoded strings: a plain or broken one is
// refused with a line. The on/off word of 0x1C0 and the state of 0x1DE
// still hold; 0x1C0's notice is told without the text.
TEST_F(PyCliTest, NoticeTextsThatAreNoEncodedStringsAreRefused) {
    Party(5, {100});
    Own(5);
    Take();
    const wchar_t broken[] = {0xFFFF, 0};
    for (const wchar_t* bad : {L"Notice", broken}) {
        SCOPED_TRACE(PyCliHeard::Narrow(bad));
        LogWatch log;
        PyCliDeliver(PyCliOnMsg1C0, kS1C0, {9, 1, bad});
        EXPECT_EQ(Lines{"event 12b (null) 1 9"}, Take());
        EXPECT_EQ(1, log.Count(L"PyCliOnMsg1C0(): the notice's text is not a valid encoded string"));
        EXPECT_EQ(8u, PyCliGetPartyFlags() & 8u);
        PyCliDeliver(PyCliOnMsg1C0, kS1C0, {0, 0, bad});
        EXPECT_EQ(Lines{"event 12b (null) 0 0"}, Take());
        EXPECT_EQ(0u, PyCliGetPartyFlags() & 8u);
        PyCliDeliver(PyCliOnMsg1DE, kS1DE, {2, 1, bad});
        EXPECT_EQ((Lines{"event 128 1", "event 12e 1", "reminder"}), Take());
        EXPECT_EQ(1, log.Count(L"PyCliOnMsg1DE(): the notice's text is not a valid encoded string"));
        EXPECT_EQ(1u, PyCliHasPartyState());
        PyCliDeliver(PyCliOnMsg1DE, kS1DE, {0, 0, L""});
        Take();
    }
}

// 0x1DE with the state it already has only changes bits 1 to 3.
TEST_F(PyCliTest, TheSameStateAgainChangesOnlyBits1To3) {
    Party(5, {100});
    Own(5);
    PyCliDeliver(PyCliOnMsg1DE, kS1DE, {2, 1, L""});
    EXPECT_EQ(1u, PyCliGetLockCount());
    PyCliRequestAA();  // sets bit 1
    const uint32_t before = PyCliGetPartyFlags();
    ASSERT_EQ(0xAu, before & 0xE);
    Take();
    PyCliDeliver(PyCliOnMsg1DE, kS1DE, {2, 0, L"ignored"});
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(before & ~0xEu, PyCliGetPartyFlags());
    EXPECT_EQ(1u, PyCliGetLockCount());
    EXPECT_EQ(1u, PyCliHasPartyState());
}

TEST_F(PyCliTest, LeavingAPartyOfOneSendsNothing) {
    Party(5, {100});
    Own(5);
    LogWatch log;
    PyCliRequestA9();
    EXPECT_EQ(0, PyCliSentCount(log, 0xA9));
    PyCliDeliver(PyCliOnMsg1C4, kS1C4, {0, 200, L"H", 0, 0});
    PyCliRequestA9();
    EXPECT_EQ(1, PyCliSentCount(log, 0xA9));
}

// Result codes without a text of their own show the shared text 2599, in the
// event and on the party's chat channel; sub-results their own entries.
TEST_F(PyCliTest, ResultAndSubResultTexts) {
    static const struct {
        uint32_t code, text;
    } kResults[] = {{2, 2599}, {33, 2599}, {40, 2599}, {41, 2599}, {0, 59896}, {3, 2582}, {42, 2599}, {79, 89156}};
    for (const auto& k : kResults) {
        SCOPED_TRACE(k.code);
        PyCliHeard::texts.clear();
        PyCliDeliver(PyCliOnMsg1BD, kS1BD, {k.code});
        EXPECT_EQ((Lines{"chat 10 text0", "event 117 " + std::to_string(k.code) + " text1"}), Take());
        ASSERT_EQ(2u, PyCliHeard::texts.size());
        EXPECT_EQ(Words(TextEncodeString(k.text)), PyCliHeard::texts[0]);
        EXPECT_EQ(PyCliHeard::texts[0], PyCliHeard::texts[1]);
    }
    static const struct {
        uint32_t n, text;
    } kSubResults[] = {{0, 33746}, {1, 2620}, {6, 2625}, {7, 51804}};
    for (const auto& k : kSubResults) {
        SCOPED_TRACE(k.n);
        PyCliHeard::texts.clear();
        PyCliDeliver(PyCliOnMsg1EB, kS1EB, {k.n});
        EXPECT_EQ(Lines{"event 13c " + std::to_string(k.n) + " text0"}, Take());
        EXPECT_EQ(Words(TextEncodeString(k.text)), PyCliHeard::texts.at(0));
    }
}

// Codes 46, 47 and 68 carry numbers of the current map's row; 70 an inner
// text. Without a map the numbers are 0.
TEST_F(PyCliTest, ResultTextsWithArgumentsOfTheCurrentMap) {
    std::vector<ConstMission::CMap> rows(4);
    rows[3].range[0] = 12;
    rows[3].range[1] = 20;
    rows[3].partyMax = 8;
    rows[3].partyShown = 6;
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    PyCliHeard::mapId = 3;
    static const struct {
        uint32_t code;
        const uint16_t* (*expected)();
    } kCases[] = {
        {46, [] { return TextEncodeStringArgs(2601, 1, 12u, 2, 20u, 0); }},
        {47, [] { return TextEncodeStringArgs(2602, 1, 12u, 2, 20u, 0); }},
        {68, [] { return TextEncodeStringArgs(57809, 1, 2u, 0); }},
        {70, [] { return TextEncodeStringArgs(82876, 10, TextEncodeString(82779), 0); }},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(Words(k.expected()), Words(PyCliResultText(k.code)));
    }
    PyCliHeard::mapId = kPyCliNoMap;
    EXPECT_EQ(Words(TextEncodeStringArgs(2601, 1, 0u, 2, 0u, 0)), Words(PyCliResultText(46)));
}

// Codes past the 88-entry table come from the server too: one log line and
// no text.
TEST_F(PyCliTest, CodesPastTheResultTableShowNoText) {
    static const struct {
        const char* name;
        void (*deliver)();
        const wchar_t* logged;
        Lines heard;
    } kCases[] = {
        {"0x1E8 code 80", [] { PyCliDeliver(PyCliOnMsg1E8, kS1E8, {80}); },
         L"PyCliResultText(): code 80 is past the result table", {"event 138 80 8 (null)"}},
        {"0x1BD code 255", [] { PyCliDeliver(PyCliOnMsg1BD, kS1BD, {255}); },
         L"PyCliResultText(): code 255 is past the result table", {"event 117 255 none"}},
        {"0x1EA sub-result 8", [] { PyCliDeliver(PyCliOnMsg1EA, kS1EA, {8}); },
         L"PyCliSubResultText(): sub-result 8 is past the result table", {"event 138 80 8 (null)"}},
        {"0x1EB sub-result 200", [] { PyCliDeliver(PyCliOnMsg1EB, kS1EB, {200}); },
         L"PyCliSubResultText(): sub-result 200 is past the result table", {"event 13c 200 none"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        LogWatch log;
        k.deliver();
        EXPECT_EQ(1, log.Count(k.logged));
        EXPECT_EQ(k.heard, Take());
    }
}

// What the server names but the client does not hold is logged with the
// routine and its arguments and changes nothing.
TEST_F(PyCliTest, MessagesThatDoNotFitTheStateAreLoggedAndIgnored) {
    static const struct {
        const char* name;
        void (*deliver)();
        const wchar_t* logged;
    } kCases[] = {
        {"henchman of a party not held", [] { PyCliDeliver(PyCliOnMsg1C4, kS1C4, {9, 200, L"H", 0, 0}); },
         L"PyCliOnMsg1C4(): party 9, henchman 200: the party is not held; ignored"},
        {"removing from a party not held", [] { PyCliDeliver(PyCliOnMsg1C5, kS1C5, {9, 200}); },
         L"PyCliOnMsg1C5(): party 9, henchman 200: the party is not held; ignored"},
        {"player not in the party", [] { PyCliDeliver(PyCliOnMsg1D2, kS1D2, {5, 999}); },
         L"PyCliOnMsg1D2(): party 5, player 999: no such player; ignored"},
        {"removing a player not in the party", [] { PyCliDeliver(PyCliOnMsg1D5, kS1D5, {5, 999}); },
         L"PyCliOnMsg1D5(): party 5, player 999: no such player; ignored"},
        {"empty guide slot", [] { PyCliDeliver(PyCliOnMsg1BC, kS1BC, {3}); },
         L"PyCliOnMsg1BC(): guide slot 3 is empty; ignored"},
        {"own party not held", [] { PyCliDeliver(PyCliOnMsg1B7, kS1B7, {9, 1}); },
         L"PyCliOnMsg1B7(): party 9, leader 1: the party is not held; ignored"},
        {"a second 0x1D7", [] {
             PyCliDeliver(PyCliOnMsg1D7, kS1D7, {7});
             PyCliDeliver(PyCliOnMsg1D7, kS1D7, {8});
         },
         L"PyCliOnMsg1D7(): party 8 while party 7 is still being assembled; ignored"},
        {"0x1D8 with another id", [] {
             PyCliDeliver(PyCliOnMsg1D7, kS1D7, {7});
             PyCliDeliver(PyCliOnMsg1D8, kS1D8, {8});
         },
         L"PyCliOnMsg1D8(): party 8 is not the one being assembled; ignored"},
        {"0x1D8 with nothing assembled", [] { PyCliDeliver(PyCliOnMsg1D8, kS1D8, {5}); },
         L"PyCliOnMsg1D8(): party 5 is not the one being assembled; ignored"},
        {"linking a listed party", [] { PyCliDeliver(PyCliOnMsg1C9, kS1C9, {6}); },
         L"PyCliOnMsg1C9(): party 6 is already in an offer list; ignored"},
        {"unlinking from the wrong list", [] { PyCliDeliver(PyCliOnMsg1CB, kS1CB, {6}); },
         L"PyCliOnMsg1CB(): party 6 is not in the outgoing offers; ignored"},
        {"accepting an offer not listed", [] { PyCliRequestA3(5); },
         L"PyCliRequestA3(): party 5 is not in the incoming offers; not sent"},
        {"answering an offer of a party not held", [] { PyCliRequestA5(9); },
         L"PyCliRequestA5(): party 9 is not in the incoming offers; not sent"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        PyCliReset();
        Party(5, {100});
        Party(6, {110});
        Own(5);
        PyCliDeliver(PyCliOnMsg1CA, kS1CA, {6});
        Take();
        LogWatch log;
        k.deliver();
        EXPECT_EQ(1, log.Count(k.logged));
        EXPECT_EQ(0, log.Count(L"no game connection"));
        EXPECT_EQ(Lines{}, Take());
        EXPECT_EQ(std::vector<uint32_t>{100}, Players(5));
        EXPECT_EQ(0u, PyCliGetPartyHenchmanCount(5));
        EXPECT_EQ(5u, PyCliGetOwnPartyId());
        Array<uint32_t> incoming, outgoing;
        PyCliCopyIncomingOffers(&incoming);
        PyCliCopyOutgoingOffers(&outgoing);
        EXPECT_EQ(1u, incoming.count);
        EXPECT_EQ(0u, outgoing.count);
    }
}

// An unlock with nothing locked is the server's error: logged, the count
// stays 0 and no lock event goes out.
TEST_F(PyCliTest, AnUnlockBelowZeroIsLoggedAndIgnored) {
    LogWatch log;
    PyCliDeliver(PyCliOnMsg1BF, kS1BF, {});
    EXPECT_EQ(1, log.Count(L"PyCliOnMsg1BF(): the party is not locked; ignored"));
    EXPECT_EQ((Lines{"event 114", "event 116 0"}), Take());
    EXPECT_EQ(0u, PyCliGetLockCount());
}

// The formation lists answer a later request at once, without a message.
TEST_F(PyCliTest, FormationListsAreHeldOnceSent) {
    LogWatch log;
    PyCliRequestFormation();
    EXPECT_EQ(1, PyCliSentCount(log, 0xA1));
    std::vector<uint8_t> record(GameMsgRecordSize(kS1DC));
    const uint32_t words[] = {0x1DC, 2};
    memcpy(record.data(), words, 8);
    const uint16_t values[] = {7, 0xFFFF};
    memcpy(record.data() + GameMsgFieldOffset(kS1DC, 1) + 4, values, 4);
    const uint32_t group[] = {1, 1, 2, 3};  // one triple
    memcpy(record.data() + GameMsgFieldOffset(kS1DC, 3), group, 16);
    PyCliOnMsg1DC(record.data(), nullptr);
    EXPECT_EQ(Lines{"event 12c 7 65535 / 1,2,3"}, Take());
    PyCliRequestFormation();
    EXPECT_EQ(Lines{"event 12c 7 65535 / 1,2,3"}, Take());
    EXPECT_EQ(1, PyCliSentCount(log, 0xA1));
}

// A formation message whose counts pass the lists' 16 is refused with a
// line: the lists held before stay, nothing is told, and they still answer.
TEST_F(PyCliTest, FormationListsPastSixteenAreRefused) {
    const auto send = [](uint32_t valueCount, uint32_t tripleCount) {
        std::vector<uint8_t> record(GameMsgRecordSize(kS1DC));
        const uint32_t words[] = {0x1DC, valueCount};
        memcpy(record.data(), words, 8);
        const uint16_t values[] = {7, 0xFFFF};
        memcpy(record.data() + GameMsgFieldOffset(kS1DC, 1) + 4, values, 4);
        const uint32_t group[] = {tripleCount, 1, 2, 3};
        memcpy(record.data() + GameMsgFieldOffset(kS1DC, 3), group, 16);
        PyCliOnMsg1DC(record.data(), nullptr);
    };
    send(2, 1);
    EXPECT_EQ(Lines{"event 12c 7 65535 / 1,2,3"}, Take());
    static const struct {
        uint32_t values, triples;
        const wchar_t* line;
    } kCases[] = {
        {17, 1, L"PyCliOnMsg1DC(): 17 values and 1 triples pass the lists' 16; ignored"},
        {2, 17, L"PyCliOnMsg1DC(): 2 values and 17 triples pass the lists' 16; ignored"},
        {0xFFFFFFFF, 0xFFFFFFFF, L"PyCliOnMsg1DC(): 4294967295 values and 4294967295 triples pass"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.values);
        LogWatch log;
        send(k.values, k.triples);
        EXPECT_EQ(1, log.Count(k.line));
        EXPECT_EQ(Lines{}, Take());
        PyCliRequestFormation();
        EXPECT_EQ(Lines{"event 12c 7 65535 / 1,2,3"}, Take());
    }
}

// Guide entries fill their slots; kinds 6 to 8 and entries of a tournament
// show only with the tournament's record and its flag word.
TEST_F(PyCliTest, GuideEntriesShowByKindAndTournament) {
    PyCliHeard::tournaments = {{40, 0}, {41, 1}};
    static const struct {
        uint32_t index, kind, tournament;
        bool visible;
    } kEntries[] = {
        {1, 0, 0, true},  {2, 6, 40, true},  {3, 6, 41, false}, {4, 7, 41, true},
        {5, 8, 40, false}, {6, 2, 99, false}, {7, 2, 41, true},  {8, 6, 0, false},
    };
    for (const auto& e : kEntries)
        PyCliDeliver(PyCliOnMsg1BA, kS1BA, {e.index, e.kind, L"Entry", 1, 2, e.tournament});
    EXPECT_EQ(Lines{}, Take());
    std::vector<uint32_t> shown, expected;
    for (const auto& e : kEntries) {
        if (e.visible)
            expected.push_back(e.index);
    }
    uint32_t cursor = 0;
    while (const PartyClient::GuideEntry* entry = PyCliNextGuideEntry(&cursor)) {
        EXPECT_EQ(entry->index + 1, cursor);
        shown.push_back(entry->index);
    }
    EXPECT_EQ(expected, shown);
    EXPECT_EQ(nullptr, PyCliGetGuideEntry(0));
    EXPECT_STREQ(L"Entry", PyCliGetGuideEntry(3)->name);
    // 0x1B8 announces every kind but 6.
    PyCliDeliver(PyCliOnMsg1B8, kS1B8, {2, 6, L"x", 0, 0, 40});
    PyCliDeliver(PyCliOnMsg1B8, kS1B8, {2, 1, L"x", 0, 0, 40});
    PyCliDeliver(PyCliOnMsg1BC, kS1BC, {2});
    EXPECT_EQ((Lines{"event 114", "event 114"}), Take());
    EXPECT_EQ(nullptr, PyCliGetGuideEntry(2));
}

// The battle guide shows an entry's name as a plain text argument: an entry
// whose name holds a character below 10 is refused by both messages, told
// to no window, and the entry held in its slot stays.
TEST_F(PyCliTest, GuideEntriesWithANameAnArgumentCannotCarryAreRefused) {
    static const struct {
        MsgRecvHandler routine;
        const char* name;
        const wchar_t* entryName;
    } kCases[] = {
        {PyCliOnMsg1B8, "PyCliOnMsg1B8", L"Ba\x01ttle"},
        {PyCliOnMsg1BA, "PyCliOnMsg1BA", L"\x09" L"Battle"},
    };
    PyCliDeliver(PyCliOnMsg1BA, kS1BA, {3, 1, L"Kept", 0, 0, 0});
    Take();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        PyCliDeliver(c.routine, kS1B8, {3, 2, c.entryName, 0, 0, 0});
        const std::string line = std::string(c.name) + "(): guide slot 3: the name holds a character below U+000A; ignored";
        EXPECT_EQ(1, log.Count(std::wstring(line.begin(), line.end()).c_str()));
        EXPECT_EQ(Lines{}, Take());
        ASSERT_NE(nullptr, PyCliGetGuideEntry(3));
        EXPECT_STREQ(L"Kept", PyCliGetGuideEntry(3)->name);
        EXPECT_EQ(1u, PyCliGetGuideEntry(3)->kind);
    }
}

// Going back to the start keeps nothing of the parties, and the mode.
TEST_F(PyCliTest, ResetEmptiesEverythingButTheMode) {
    Party(5, {100});
    Own(5);
    PyCliDeliver(PyCliOnMsg1CA, kS1CA, {5});
    PyCliDeliver(PyCliOnMsg1C2, kS1C2, {1});
    PyCliDeliver(PyCliOnMsg1BE, kS1BE, {});
    PyCliDeliver(PyCliOnMsg1BA, kS1BA, {1, 0, L"E", 0, 0, 0});
    Take();
    PyCliReset();
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(0u, PyCliGetOwnPartyId());
    EXPECT_EQ(0u, PyCliGetPartyPlayerCount(5));
    EXPECT_EQ(0u, PyCliGetPartyFlags());
    EXPECT_EQ(0u, PyCliGetLockCount());
    EXPECT_EQ(nullptr, PyCliGetGuideEntry(1));
    EXPECT_EQ(1u, PyCliGetModeFlag());
    Array<uint32_t> ids;
    PyCliCopyIncomingOffers(&ids);
    EXPECT_EQ(0u, ids.count);
}

// A map's first messages report parties before 0x1B7 names the own one:
// a party window's request that needs the own party before then sends
// nothing and says so; once it is named, the same requests go out.
TEST_F(PyCliTest, RequestsBeforeTheServerNamesTheOwnPartyAreRefused) {
    Party(5, {100, 101});
    Take();
    static const struct {
        const char* name;
        void (*request)();
        uint32_t id;
        int sentOnceNamed;  // -1: other checks of the request decide
    } kCases[] = {
        {"PyCliRequest9F", [] { PyCliRequest9F(); }, 0x9F, 1},
        {"PyCliRequestA0", [] { PyCliRequestA0(); }, 0xA0, -1},
        {"PyCliRequestA2", [] { PyCliRequestA2(1); }, 0xA2, 1},
        {"PyCliRequestA3", [] { PyCliRequestA3(9); }, 0xA3, -1},
        {"PyCliRequestA4", [] { PyCliRequestA4(9); }, 0xA4, -1},
        {"PyCliRequestA5", [] { PyCliRequestA5(9); }, 0xA5, -1},
        {"PyCliRequestA6", [] { PyCliRequestA6(3); }, 0xA6, 1},
        {"PyCliRequestA7", [] { PyCliRequestA7(3); }, 0xA7, 1},
        {"PyCliInvitePlayerByName", [] { PyCliInvitePlayerByName(L"Ana"); }, 0xA8, 1},
        {"PyCliRequestA9", [] { PyCliRequestA9(); }, 0xA9, 1},
        {"PyCliRequestAA", [] { PyCliRequestAA(); }, 0xAA, -1},
        {"PyCliRequestAB", [] { PyCliRequestAB(1, L""); }, 0xAB, -1},
        {"PyCliRequestABForTournament", [] { PyCliRequestABForTournament(4); }, 0xAB, -1},
        {"PyCliRequestAF", [] { PyCliRequestAF(3); }, 0xAF, 1},
        {"PyCliRequestB0", [] { PyCliRequestB0(101); }, 0xB0, 1},
        {"PyCliRequestB6", [] { PyCliRequestB6(1); }, 0xB6, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        c.request();
        EXPECT_EQ(0, PyCliSentCount(log, c.id));
        const std::wstring line = std::wstring(c.name, c.name + strlen(c.name)) + L"(): no own party is held; not sent";
        EXPECT_EQ(1, log.Count(line.c_str()));
        EXPECT_EQ(Lines{}, Take());
    }
    Own(5);
    Take();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        c.request();
        if (c.sentOnceNamed >= 0)
            EXPECT_EQ(c.sentOnceNamed, PyCliSentCount(log, c.id));
        EXPECT_EQ(0, log.Count(L"no own party is held"));
        Take();
    }
}
