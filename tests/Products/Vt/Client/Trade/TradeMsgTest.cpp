#include "FrBroadcast.h"
#include "GcGameTestSupport.h"
#include "Prop.h"
#include "TradeMsg.h"
#include "TrdCli.h"

// The trade formats end to end: what the trade client sends arrives as the
// game server reads it, quantities as bytes; what the server sends reaches
// the trade client's routines.

namespace {

using Bytes = std::vector<uint8_t>;

// A record in the server's form: every field a little-endian word.
Bytes Words(const std::vector<uint32_t>& words) {
    Bytes b;
    for (uint32_t w : words)
        for (uint32_t i = 0; i < 4; ++i)
            b.push_back(uint8_t(w >> (8 * i)));
    return b;
}

class TradeMsgWire : public GcGame {
protected:
    // The connection's set makes no contexts; the trade client comes from a
    // full set made beside it.
    PropContext* full = nullptr;

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterTradeRows();
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        void* trade = PropGet(kPropSlotTrade);
        ExeThreadSetSlots(props);
        PropSet(kPropSlotTrade, trade);
    }
    void TearDown() override {
        Stop();
        PropSet(kPropSlotTrade, nullptr);
        GcGame::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
    }
    std::vector<AuthMessage> Trade() {
        std::vector<AuthMessage> got;
        for (const AuthMessage& m : game->Messages())
            if (m.id <= 0x07)
                got.push_back(m);
        return got;
    }
};

}  // namespace

// Every send function's record as the server parses it (each field widened
// to a word): the quantity of 0x02 and 0x05 travels as one byte.
TEST_F(TradeMsgWire, EverySentFormatArrivesWhole) {
    const struct {
        uint32_t id;
        void (*send)();
        std::vector<uint32_t> fields;
    } kCases[] = {
        {0x00, [] { TrdCliSend00(0x12345678); }, {0x12345678}},
        {0x01, TrdCliSend01, {}},
        {0x02, [] { TrdCliSend02(0xAABBCCDD, 0x1FE); }, {0xAABBCCDD, 0xFE}},
        {0x03, [] { TrdCliSend03(1000000); }, {1000000}},
        {0x04, TrdCliSend04, {}},
        {0x05, [] { TrdCliSend05(77, 255); }, {77, 255}},
        {0x06, TrdCliSend06, {}},
        {0x07, TrdCliSend07, {}},
    };
    StartWith();
    Connect();
    for (const auto& k : kCases)
        k.send();
    ASSERT_TRUE(PumpFor(0x07));
    ASSERT_FALSE(game->ParseFailed());
    const std::vector<AuthMessage> got = Trade();
    ASSERT_EQ(std::size(kCases), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(kCases[i].id);
        EXPECT_EQ(kCases[i].id, got[i].id);
        std::vector<uint32_t> words = {kCases[i].id};
        words.insert(words.end(), kCases[i].fields.begin(), kCases[i].fields.end());
        EXPECT_EQ(Words(words), got[i].record);
    }
}

// A trade the partner opens is answered with the agent's id; the partner's
// items arrive with byte quantities; a reply and the end reach the client.
TEST_F(TradeMsgWire, TheServersMessagesReachTheTradeClient) {
    StartWith();
    Connect();
    game->Send({0x00, 31});
    ASSERT_TRUE(PumpFor(0x00));
    std::vector<AuthMessage> got = Trade();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(Words({0x00, 31}), got[0].record);

    ASSERT_EQ(1u, TrdCliAddItem(40, 200));
    ASSERT_TRUE(PumpFor(0x02));
    game->Send({0x04, 90, 200});
    game->Send({0x03, 5000});
    game->Send({0x01, 0});
    ASSERT_TRUE(Pump([] { return TrdCliIsBusy() == 0; }));
    uint32_t gold = 0, count = 0;
    const TrdCliEntry* entries = nullptr;
    TrdCliGetPartnerOffer(&gold, &count, &entries);
    EXPECT_EQ(5000u, gold);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(90u, entries[0].item);
    EXPECT_EQ(200u, entries[0].quantity);
    TrdCliGetOwnOffer(&gold, &count, &entries);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(40u, entries[0].item);
    EXPECT_EQ(200u, entries[0].quantity);

    game->Send({0x09});
    ASSERT_TRUE(Pump([] { return !(TrdCliGetContext()->flags & kTrdCliOpen); }));
    TrdCliGetOwnOffer(&gold, &count, &entries);
    EXPECT_EQ(0u, count);
}
