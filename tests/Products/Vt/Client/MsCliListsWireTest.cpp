#include "GcGameTestSupport.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "MsCliTestSupport.h"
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
    MsCliOnMsg17E(MsCliRecord(k17E).U32(1, 4).U32(2, 1).U32(3, 0x1234).Data(), nullptr);
    MsCli::CMatchList* list = MsCliMainContext()->tournaments.shown->slots[4]->lists[1];
    // A list kept but never fetched goes back with its version's low byte;
    // one fetched more than a minute ago is asked for whole.
    list->receiveTime = 0;
    MsCliRequestTournamentList(4, 1);
    list->receiveTime = MsCliNowMs() - 61000;
    MsCliRequestTournamentList(4, 1);
    MsCliRequestTournamentList(4, 2);  // no such list yet: version 0

    MsCliOnMsg1A2(MsCliRecord(k1A2).U32(1, 0xABCDEF01).Data(), nullptr);
    MsCliOnMsg1A3(MsCliRecord(k1A3).Data(), nullptr);
    MsCliRequestObserveMatch(0xABCDEF01);
    MsCliRefreshObservedMatches();
    MsCliRequestFeatList(0x1234, 0x56);
    ASSERT_TRUE(PumpFor(0x93));
    ASSERT_FALSE(game->ParseFailed());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0x9D, 4, 1, 0x34},
                                                  {0x9D, 4, 1, 0},
                                                  {0x9D, 4, 2, 0},
                                                  {0x94, 0xABCDEF01},
                                                  {0x96},
                                                  {0x93, 0x1234, 0x56}}),
              Fields({0x93, 0x94, 0x96, 0x9D}));
}

}  // namespace
