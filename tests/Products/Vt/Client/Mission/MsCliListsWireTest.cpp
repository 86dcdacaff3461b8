/*
 * Tests that the mission client's tournament, match and feat list requests reach the game server
 * with the right fields, and that the server's list messages land intact where the lookup routines
 * read them. The fixture stores a fresh mission context in the property slot for each test and
 * destroys it in TearDown. Fields flattens the game double's recorded messages of chosen ids into
 * word vectors, so a whole request sequence is checked in one assertion. Each test starts the game
 * double and connects before it sends or feeds messages.
 */
#include "GcGameTestSupport.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "MsCliTestSupport.h"
#include "Time.h"
#include <vector>

using namespace MissionMsg;

namespace {

// The requests of the tournament, match and feat windows as the game
// server reads them.
class MsCliListsWire : public GcGame {
protected:
    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterMissionRows();
        PropSet(kPropSlotMission, MsCliContextCreate());
    }
    void TearDown() override {
        // Stop runs first, so the context is destroyed only after the game double has stopped.
        Stop();
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        GcGame::TearDown();
    }
    // The fields of every message of the ids, in order: the id, then the
    // record's words.
    std::vector<std::vector<uint32_t>> Fields(std::initializer_list<uint32_t> ids) {
        std::vector<std::vector<uint32_t>> out;
        for (const AuthMessage& m : game->Messages()) {
            if (std::find(ids.begin(), ids.end(), m.id) == ids.end())
                continue;
            std::vector<uint32_t> words = {m.id};
            // The bound counts four leading bytes plus one word per slot, so a 16-byte record
            // yields slots 0 to 2.
            for (uint32_t slot = 0; 4 + 4 * (slot + 1) <= m.record.size(); ++slot)
                words.push_back(m.U32(slot));
            out.push_back(words);
        }
        return out;
    }
};

TEST_F(MsCliListsWire, RequestsCarryTheirFields) {
    StartWith();
    Connect();
    MsCliRecord t(k176);
    t.U32(1, 4).U32(23, 2);
    MsCliOnMsg176(t.Data(), nullptr);
    // Tournament 4, list 1 with version 0x1234; the first request below carries its low byte,
    // 0x34.
    MsCliOnMsg17E(MsCliRecord(k17E).U32(1, 4).U32(2, 1).U32(3, 0x1234).Data(), nullptr);
    MsCli::CMatchList* list = MsCliMainContext()->tournaments.shown->slots[4]->lists[1];
    // A list kept but never fetched goes back with its version's low byte;
    // one fetched more than a minute ago is asked for whole.
    list->receiveTime = 0;
    MsCliRequestTournamentList(4, 1);
    // 61000 ms is past the one-minute limit, so version 0 is sent.
    list->receiveTime = MsCliNowMs() - 61000;
    MsCliRequestTournamentList(4, 1);
    MsCliRequestTournamentList(4, 2);  // no such list yet: version 0

    MsCliOnMsg1A2(MsCliRecord(k1A2).U32(1, 0xABCDEF01).Data(), nullptr);
    MsCliOnMsg1A3(MsCliRecord(k1A3).Data(), nullptr);
    MsCliRequestObserveMatch(0xABCDEF01);
    MsCliRefreshObservedMatches();
    MsCliRequestFeatList(0x1234, 0x56);
    // The feat request is the last one made, so waiting for 0x93 lets the earlier requests show up
    // too.
    ASSERT_TRUE(PumpFor(0x93));
    ASSERT_FALSE(game->ParseFailed());
    // The expected order is the order of the calls above. 0x94 carries the match id fed through
    // 0x1A2, and the refresh's 0x96 has no fields.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0x9D, 4, 1, 0x34},
                                                  {0x9D, 4, 1, 0},
                                                  {0x9D, 4, 2, 0},
                                                  {0x94, 0xABCDEF01},
                                                  {0x96},
                                                  {0x93, 0x1234, 0x56}}),
              Fields({0x93, 0x94, 0x96, 0x9D}));
}

// The server's tournament, match and feat messages reach their routines
// with every field where the routines read it, groups and texts included.
TEST_F(MsCliListsWire, ServerListsArriveWhole) {
    StartWith();
    Connect();
    const uintptr_t now = TimeGetUnixSeconds();
    std::vector<uintptr_t> tournament = {0x176, 9, 1, 700, 4, now, 6, 7, now + 30, 9, 10, 11, 12, 13,
                                         14,    15, 16, 17, 18, 19, 20, 21, 22, 2};
    game->Send(tournament);
    game->Send({0x17D, 0x101, uintptr_t(L"Alpha"), uintptr_t(L"AL"), 0xFFFF, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                15, 16, 17, 18, 19, 20});
    game->Send({0x17E, 9, 3, 0x42});
    game->Send({0x1A2, 0xABC, 2, 3, 4, 5, 6, 2,                       //
                3, 21, 22, 23, 24, 25, 26, 0x1234, 27, uintptr_t(L"Red"),  //
                0, 31, 32, 33, 34, 35, 36, 0x4321, 37, uintptr_t(L"Blue")});
    game->Send({0x1A3});
    game->Send({0x197, 0x2345, 1, 7, 2, 0xDEADBEEF, uintptr_t(L"Main"), 2, uintptr_t(L"One"), uintptr_t(L"Two")});
    game->Send({0x198, 0x2345, 7});
    // Waits on the last feat message and on the observed match, since the other messages arrive
    // ahead of them.
    ASSERT_TRUE(Pump([] { return MsCliGetFeatEntry(0x2345, 7, 2) && MsCliGetObservedMatchCount(); }));

    const MsCliTournament* t = MsCliGetTournament(9);
    ASSERT_NE(nullptr, t);
    // The field at wire position 5 (now) is not in this range, and wire values 20 and 21 come out
    // swapped, so the check pins where each field lands.
    EXPECT_EQ((std::vector<uint32_t>{9, 1, 700, 4, 6, 7, uint32_t(now + 30), 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                     19, 21, 20, 22, 2}),
              std::vector<uint32_t>(&t->slot, &t->state + 1));
    const MsCliMatchEntry* e = MsCliGetTournamentEntry(9, 3, 0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0x101u, e->g1);
    EXPECT_STREQ(L"Alpha", e->name);
    EXPECT_STREQ(L"AL", e->tag);
    // The 0xFFFF wire value reads back as -1.
    EXPECT_EQ(-1, e->g4);
    // Wire pairs 9/10 and 15/16 land swapped, and a 1 that this message does not carry sits before
    // 20.
    EXPECT_EQ((std::vector<uint32_t>{5, 6, 7, 8, 10, 9, 11, 12, 13, 14, 16, 15, 17, 18, 19, 1, 20}),
              std::vector<uint32_t>(&e->g5, &e->g20 + 1));

    const MsCliObservedMatch* m = MsCliFindObservedMatch(0xABC);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ((std::vector<uint32_t>{0xABC, 2, 3, 4, 5, 6, 2}), std::vector<uint32_t>(&m->matchId, &m->teamCount + 1));
    const MsCliObservedTeam& red = m->teams[0];
    const MsCliObservedTeam& blue = m->teams[1];
    // Each team's leading wire word, 3 for red and 0 for blue, appears as the pair 1,1 or 0,0
    // after the first field.
    EXPECT_EQ((std::vector<uint32_t>{21, 1, 1, 22, 23, 24, 25, 26, 0x1234, 27}),
              std::vector<uint32_t>(&red.g2, &red.g9 + 1));
    EXPECT_EQ((std::vector<uint32_t>{31, 0, 0, 32, 33, 34, 35, 36, 0x4321, 37}),
              std::vector<uint32_t>(&blue.g2, &blue.g9 + 1));
    EXPECT_STREQ(L"Red", red.name);
    EXPECT_STREQ(L"Blue", blue.name);

    const MsCliFeatEntry* f = MsCliGetFeatEntry(0x2345, 7, 2);
    EXPECT_EQ((std::vector<uint32_t>{0x2345, 1, 7, 2, 0xDEADBEEF}), std::vector<uint32_t>(&f->a, &f->number + 1));
    EXPECT_STREQ(L"Main", f->text);
    ASSERT_EQ(2u, f->extraCount);
    EXPECT_STREQ(L"One", f->extras[0]);
    EXPECT_STREQ(L"Two", f->extras[1]);
    // The extras stop with a null entry after extraCount.
    EXPECT_EQ(nullptr, f->extras[2]);
}

}  // namespace
