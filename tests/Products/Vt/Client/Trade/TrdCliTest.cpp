#include "FrBroadcast.h"
#include "FreshPropsTest.h"
#include "GameMsg.h"
#include "LogWatch.h"
#include "TradeMsg.h"
#include "TrdCli.h"
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// The trade client against its record in slot 22: what each request sends
// and sets at once, what the server's answers change and announce. With no
// game connection every sent message is dropped with a log line naming its
// id, which the test turns into a "sent" line in the same order as the
// events.

static bool operator==(const TrdCliEntry& a, const TrdCliEntry& b) { return a.item == b.item && a.quantity == b.quantity; }

namespace {

using Lines = std::vector<std::string>;

struct Heard {
    static inline Lines lines;
    static std::string Hex(uint32_t v) {
        char text[16];
        snprintf(text, sizeof text, "%x", v);
        return text;
    }
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
        std::string line = "event " + Hex(code & 0xFFFF);
        const auto* w = reinterpret_cast<const uint32_t*>(wparam);
        switch (code) {
        case kTrdCliEventOpened.code:
            line += " " + std::to_string(w[0]) + " " + std::to_string(w[1]);
            break;
        case kTrdCliEventItemAdded.code:
        case kTrdCliEventItemRemoved.code:
        case kTrdCliEventNotice.code:
            line += " " + std::to_string(w[0]);
            break;
        default:
            if (wparam || lparam)
                line += " payload";
        }
        lines.push_back(line);
    }
    static void Log(int, const wchar_t* text) {
        const std::wstring t = text;
        const size_t at = t.find(L"no game connection, message 0x");
        if (at == std::wstring::npos)
            return;
        std::string id;
        for (size_t i = at + 30; i < t.size() && t[i] != L' '; ++i)
            id += char(t[i]);
        lines.push_back("sent " + id);
    }
    static constexpr uint32_t kCodes[] = {
        kTrdCliEventItemAdded.code,     kTrdCliEventItemRemoved.code, kTrdCliEventClosed.code,   kTrdCliEventPartnerGold.code,
        kTrdCliEventEnded.code,         kTrdCliEventOpened.code,      kTrdCliEventPartnerSignal.code, kTrdCliEventPartnerCleared.code,
        kTrdCliEventLocked.code,    kTrdCliEventNotice.code,      kTrdCliEventRefused.code,  kTrdCliEventDone.code,
    };
    static Lines Take() {
        Lines out;
        out.swap(lines);
        return out;
    }
};

// A server record in the connection's record form: the id, then each field
// as a word.
template <size_t N>
uint32_t Deliver(MsgRecvHandler routine, const uint32_t (&format)[N], std::initializer_list<uint32_t> fields) {
    std::vector<uint8_t> record(GameMsgRecordSize(format));
    memcpy(record.data(), &format[0], 4);
    uint32_t n = 1;
    for (uint32_t f : fields)
        memcpy(record.data() + GameMsgFieldOffset(format, n++), &f, 4);
    return routine(record.data(), nullptr);
}

class TrdCliTest : public FreshPropsTest {
protected:
    LogWatch log;
    TrdCliSess* trade = nullptr;

    void SetUp() override {
        FreshPropsTest::SetUp();
        trade = TrdCliGetContext();
        Heard::lines.clear();
        for (uint32_t code : Heard::kCodes)
            FrRegisterBroadcast(Heard::Receive, code);
        LogAddSink(Heard::Log);
    }
    void TearDown() override {
        LogRemoveSink(Heard::Log);
        for (uint32_t code : Heard::kCodes)
            FrUnregisterBroadcast(Heard::Receive, code);
        Heard::lines.clear();
        FreshPropsTest::TearDown();
    }

    void Open(uint32_t agent = 7) {
        ASSERT_EQ(1u, Deliver(TrdCliOnMsg05, TradeMsg::kS05, {agent}));
        Heard::Take();
    }
    void Reply(uint32_t code) { ASSERT_EQ(1u, Deliver(TrdCliOnMsg01, TradeMsg::kS01, {code})); }
    // Adds an item to the own offer through an accepted reply.
    void AddAccepted(uint32_t item, uint32_t quantity) {
        ASSERT_EQ(1u, TrdCliAddItem(item, quantity));
        Reply(0);
        Heard::Take();
    }
    std::vector<TrdCliEntry> Own() {
        uint32_t gold = 0, count = 0;
        const TrdCliEntry* entries = nullptr;
        TrdCliGetOwnOffer(&gold, &count, &entries);
        return std::vector<TrdCliEntry>(entries, entries + count);
    }
    std::vector<TrdCliEntry> Partner(uint32_t* gold = nullptr) {
        uint32_t g = 0, count = 0;
        const TrdCliEntry* entries = nullptr;
        TrdCliGetPartnerOffer(&g, &count, &entries);
        if (gold)
            *gold = g;
        return std::vector<TrdCliEntry>(entries, entries + count);
    }
};

}  // namespace

// Each request's local check, what it sends and what it sets before the
// reply; queries send nothing.
TEST_F(TrdCliTest, RequestsSendTheirMessageOrNothing) {
    // No trade open: cancel answers 1 and sends nothing.
    EXPECT_EQ(1u, TrdCliCancel());
    EXPECT_EQ(Lines{}, Heard::Take());
    EXPECT_EQ(0u, trade->pending);

    Open();
    // The queries send nothing.
    uint32_t gold = 0, count = 0;
    const TrdCliEntry* entries = nullptr;
    TrdCliGetOwnOffer(&gold, &count, &entries);
    TrdCliGetPartnerOffer(&gold, &count, &entries);
    EXPECT_EQ(0u, TrdCliIsBusy());
    EXPECT_EQ(0u, TrdCliIsPartnerName(L"Aria"));
    EXPECT_EQ(Lines{}, Heard::Take());
    EXPECT_EQ(0u, TrdCliUnaccept());  // not accepted yet
    EXPECT_EQ(0u, TrdCliWithdrawOffer());  // not submitted
    EXPECT_EQ(0u, TrdCliRemoveItem(40));   // not in the offer
    EXPECT_EQ(Lines{}, Heard::Take());

    EXPECT_EQ(1u, TrdCliAccept());
    EXPECT_EQ(kTrdCliOpen | kTrdCliAccepted, trade->flags);  // before any reply
    EXPECT_EQ(kTrdCliReqAccept, trade->pending);
    EXPECT_NE(0u, TrdCliIsBusy());
    EXPECT_EQ(Lines{"sent 7"}, Heard::Take());
    // While it waits every request is refused.
    EXPECT_EQ(0u, TrdCliCancel());
    EXPECT_EQ(0u, TrdCliAccept());
    EXPECT_EQ(0u, TrdCliAddItem(40, 1));
    EXPECT_EQ(0u, TrdCliUnaccept());
    EXPECT_EQ(0u, TrdCliSubmitOffer(10));
    EXPECT_EQ(Lines{}, Heard::Take());
    // A refusal clears the acceptance again.
    Reply(1);
    EXPECT_EQ(kTrdCliOpen, trade->flags);
    EXPECT_EQ(0u, TrdCliIsBusy());
    EXPECT_EQ(Lines{"event 165"}, Heard::Take());

    const struct {
        const char* name;
        uint32_t (*request)();
        const char* sent;
        uint32_t pending;
    } kCases[] = {
        {"cancel", TrdCliCancel, "sent 1", kTrdCliReqCancel},
        {"add", [] { return TrdCliAddItem(40, 3); }, "sent 2", kTrdCliReqAddItem},
        {"submit", [] { return TrdCliSubmitOffer(500); }, "sent 3", kTrdCliReqSubmitOffer},
        {"accept", TrdCliAccept, "sent 7", kTrdCliReqAccept},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(1u, k.request());
        EXPECT_EQ(k.pending, trade->pending);
        EXPECT_EQ(Lines{k.sent}, Heard::Take());
        Reply(3);  // changes nothing
        EXPECT_EQ(Lines{"event 163"}, Heard::Take());
        EXPECT_EQ(k.pending, trade->pending);
        trade->pending = 0;
    }
    // The submission showed at once and refuses a second one; the gold
    // waits for an accepting reply.
    EXPECT_EQ(kTrdCliOpen | kTrdCliSubmitted | kTrdCliAccepted, trade->flags);
    EXPECT_EQ(0u, TrdCliSubmitOffer(600));
    EXPECT_EQ(0u, trade->ownOffer.gold);
    EXPECT_EQ(1u, TrdCliUnaccept());
    EXPECT_EQ(Lines{"sent 4"}, Heard::Take());
    trade->pending = 0;
    EXPECT_EQ(1u, TrdCliWithdrawOffer());
    EXPECT_EQ(Lines{"sent 6"}, Heard::Take());
}

// Accepted replies apply the pending request; refused ones undo what the
// request set at once.
TEST_F(TrdCliTest, RepliesApplyOrDropThePendingRequest) {
    Open();
    AddAccepted(40, 3);
    AddAccepted(41, 1);
    AddAccepted(40, 5);
    EXPECT_EQ((std::vector<TrdCliEntry>{{40, 3}, {41, 1}, {40, 5}}), Own());

    // Removing takes the quantity of the item's first entry and removes only
    // the entry equal to both.
    ASSERT_EQ(1u, TrdCliRemoveItem(40));
    EXPECT_EQ(40u, trade->pendingArg1);
    EXPECT_EQ(3u, trade->pendingArg2);
    EXPECT_EQ(Lines{"sent 5"}, Heard::Take());
    Reply(0);
    EXPECT_EQ((Lines{"event 103 40", "event 166"}), Heard::Take());
    EXPECT_EQ((std::vector<TrdCliEntry>{{41, 1}, {40, 5}}), Own());
    EXPECT_EQ(0u, trade->pendingArg1);
    EXPECT_EQ(0u, trade->pendingArg2);

    // A refused add leaves the offer and clears its arguments.
    ASSERT_EQ(1u, TrdCliAddItem(42, 2));
    Heard::Take();
    Reply(1);
    EXPECT_EQ(Lines{"event 165"}, Heard::Take());
    EXPECT_EQ((std::vector<TrdCliEntry>{{41, 1}, {40, 5}}), Own());
    EXPECT_EQ(0u, trade->pendingArg1);

    // The gold changes only when the reply accepts it; a refusal clears the
    // submission.
    ASSERT_EQ(1u, TrdCliSubmitOffer(250));
    Reply(1);
    EXPECT_EQ(kTrdCliOpen, trade->flags);
    EXPECT_EQ(0u, trade->ownOffer.gold);
    ASSERT_EQ(1u, TrdCliSubmitOffer(300));
    Reply(0);
    EXPECT_EQ(300u, trade->ownOffer.gold);
    EXPECT_EQ(kTrdCliOpen | kTrdCliSubmitted, trade->flags);

    // An accepted withdrawal of acceptance clears acceptance and submission.
    ASSERT_EQ(1u, TrdCliAccept());
    Reply(0);
    EXPECT_EQ(kTrdCliOpen | kTrdCliSubmitted | kTrdCliAccepted, trade->flags);
    ASSERT_EQ(1u, TrdCliUnaccept());
    Reply(0);
    EXPECT_EQ(kTrdCliOpen, trade->flags);

    // An accepted withdrawal of the offer clears the submission alone.
    ASSERT_EQ(1u, TrdCliSubmitOffer(300));
    Reply(0);
    ASSERT_EQ(1u, TrdCliAccept());
    Reply(0);
    ASSERT_EQ(1u, TrdCliWithdrawOffer());
    Reply(0);
    EXPECT_EQ(kTrdCliOpen | kTrdCliAccepted, trade->flags);
    EXPECT_EQ(0u, trade->pending);
}

// The ends of a trade: reply code 2 and message 0x9 announce each own item
// as removed first; both offers are empty after.
TEST_F(TrdCliTest, EndingTheTradeAnnouncesTheOwnItemsFirst) {
    const struct {
        const char* name;
        void (*end)();
        const char* last;
    } kCases[] = {
        {"reply code 2", [] { Deliver(TrdCliOnMsg01, TradeMsg::kS01, {2}); }, "event 15d"},
        {"message 0x9", [] { Deliver(TrdCliOnMsg09, TradeMsg::kS09, {}); }, "event 15f"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        Open();
        AddAccepted(40, 3);
        AddAccepted(41, 1);
        Deliver(TrdCliOnMsg04, TradeMsg::kS04, {90, 2});
        Deliver(TrdCliOnMsg03, TradeMsg::kS03, {1000});
        ASSERT_EQ(1u, TrdCliSubmitOffer(30));
        Heard::Take();
        k.end();
        EXPECT_EQ((Lines{"event 103 40", "event 103 41", k.last}), Heard::Take());
        EXPECT_EQ(0u, trade->flags);
        EXPECT_EQ(0u, trade->pending);
        EXPECT_TRUE(Own().empty());
        uint32_t gold = 1;
        EXPECT_TRUE(Partner(&gold).empty());
        EXPECT_EQ(0u, gold);
    }
    // Without an open trade a reply is ignored.
    Reply(0);
    Reply(2);
    EXPECT_EQ(Lines{}, Heard::Take());
    EXPECT_EQ(2, log.Count(L"TrdCliOnReply(): reply code"));
}

// The partner's side: gold, items in order, the two ways its offer is
// cleared, and the signal.
TEST_F(TrdCliTest, ThePartnersMessages) {
    Open();
    Deliver(TrdCliOnMsg04, TradeMsg::kS04, {90, 2});
    Deliver(TrdCliOnMsg04, TradeMsg::kS04, {91, 255});
    Deliver(TrdCliOnMsg03, TradeMsg::kS03, {1000});
    Deliver(TrdCliOnMsg06, TradeMsg::kS06, {});
    EXPECT_EQ((Lines{"event 15e", "event 161"}), Heard::Take());
    uint32_t gold = 0;
    EXPECT_EQ((std::vector<TrdCliEntry>{{90, 2}, {91, 255}}), Partner(&gold));
    EXPECT_EQ(1000u, gold);

    ASSERT_EQ(1u, TrdCliAccept());
    Reply(0);
    Heard::Take();
    // 0x8 clears the partner's offer and leaves the acceptance.
    Deliver(TrdCliOnMsg08, TradeMsg::kS08, {});
    EXPECT_EQ(Lines{"event 162"}, Heard::Take());
    EXPECT_TRUE(Partner(&gold).empty());
    EXPECT_EQ(0u, gold);
    EXPECT_EQ(kTrdCliOpen | kTrdCliAccepted, trade->flags);
    // 0x7 clears it and the player's acceptance.
    Deliver(TrdCliOnMsg04, TradeMsg::kS04, {92, 1});
    Deliver(TrdCliOnMsg07, TradeMsg::kS07, {});
    EXPECT_EQ(Lines{"event 162"}, Heard::Take());
    EXPECT_TRUE(Partner().empty());
    EXPECT_EQ(kTrdCliOpen, trade->flags);
}

// The partner's items come only into an open trade, and up to the offer's
// bound: the others are refused with a line and leave the offer as it was.
TEST_F(TrdCliTest, PartnerItemsWithNoTradeOrPastTheBoundAreRefused) {
    Deliver(TrdCliOnMsg04, TradeMsg::kS04, {90, 2});
    EXPECT_EQ(1, log.Count(L"TrdCliOnPartnerItem(): item 90 with no trade open"));
    EXPECT_TRUE(Partner().empty());
    Open();
    for (uint32_t i = 0; i < kTrdCliPartnerItemsMax; ++i)
        Deliver(TrdCliOnMsg04, TradeMsg::kS04, {100 + i, 1});
    EXPECT_EQ(kTrdCliPartnerItemsMax, Partner().size());
    Deliver(TrdCliOnMsg04, TradeMsg::kS04, {0xFFFFFFFF, 1});
    EXPECT_EQ(1, log.Count(L"TrdCliOnPartnerItem(): item 4294967295 past the offer's 64 entries"));
    const std::vector<TrdCliEntry> held = Partner();
    ASSERT_EQ(kTrdCliPartnerItemsMax, held.size());
    EXPECT_EQ(100u + kTrdCliPartnerItemsMax - 1, held.back().item);
    // Once the trade ends, the partner's items are refused again.
    Deliver(TrdCliOnMsg09, TradeMsg::kS09, {});
    Deliver(TrdCliOnMsg04, TradeMsg::kS04, {91, 2});
    EXPECT_EQ(1, log.Count(L"TrdCliOnPartnerItem(): item 91 with no trade open"));
    EXPECT_TRUE(Partner().empty());
    EXPECT_EQ(Lines{"event 15f"}, Heard::Take());
}

// A trade the partner opens is answered at once with 0x0 naming the agent,
// then announced; one the player opened is announced alone.
TEST_F(TrdCliTest, OpeningAnswersThePartnerFirst) {
    EXPECT_EQ(1u, Deliver(TrdCliOnMsg00, TradeMsg::kS00, {31}));
    EXPECT_EQ((Lines{"sent 0", "event 160 1 31"}), Heard::Take());
    EXPECT_EQ(kTrdCliOpen, trade->flags);
    TrdCliClose();
    EXPECT_EQ(1u, Deliver(TrdCliOnMsg05, TradeMsg::kS05, {32}));
    EXPECT_EQ(Lines{"event 160 0 32"}, Heard::Take());
    EXPECT_EQ(kTrdCliOpen, trade->flags);
}

// Notices from the server carry code 0; another code is its mistake: logged,
// nothing announced.
TEST_F(TrdCliTest, ANoticeWithANonZeroCodeIsRefused) {
    Open();
    Deliver(TrdCliOnMsg02, TradeMsg::kS02, {0, 77});
    EXPECT_EQ(Lines{"event 164 77"}, Heard::Take());
    Deliver(TrdCliOnMsg02, TradeMsg::kS02, {3, 78});
    EXPECT_EQ(Lines{}, Heard::Take());
    EXPECT_EQ(1, log.Count(L"TrdCliOnNotice(): notice code 3 with value 78, not 0"));
}

// Closing at game end is silent and leaves the partner's name.
TEST_F(TrdCliTest, CloseEmptiesSilentlyAndKeepsThePartnerName) {
    TrdCliSetPartnerName(L"Aria Vel");
    Open();
    AddAccepted(40, 3);
    Deliver(TrdCliOnMsg04, TradeMsg::kS04, {90, 2});
    ASSERT_EQ(1u, TrdCliSubmitOffer(10));
    Heard::Take();
    TrdCliClose();
    EXPECT_EQ(Lines{}, Heard::Take());
    EXPECT_EQ(0u, trade->flags);
    EXPECT_EQ(0u, trade->pending);
    EXPECT_EQ(0u, trade->pendingArg1);
    EXPECT_TRUE(Own().empty());
    EXPECT_TRUE(Partner().empty());
    EXPECT_EQ(1u, TrdCliIsPartnerName(L"Aria Vel"));
}

TEST_F(TrdCliTest, PartnerNameComparesExactly) {
    EXPECT_EQ(0u, TrdCliIsPartnerName(L"Aria"));
    TrdCliSetPartnerName(L"Aria");
    EXPECT_EQ(1u, TrdCliIsPartnerName(L"Aria"));
    EXPECT_EQ(0u, TrdCliIsPartnerName(L"aria"));
    EXPECT_EQ(0u, TrdCliIsPartnerName(L"Aria "));
    EXPECT_EQ(0u, TrdCliIsPartnerName(nullptr));
    TrdCliSetPartnerName(L"");
    EXPECT_EQ(1u, TrdCliIsPartnerName(L""));
    TrdCliSetPartnerName(nullptr);
    EXPECT_EQ(0u, TrdCliIsPartnerName(L""));
}

// Quantities travel as bytes: the request refuses one that would not
// arrive whole.
TEST_F(TrdCliTest, AddingRefusesQuantitiesThatDoNotFitAByte) {
    Open();
    EXPECT_EQ(0u, TrdCliAddItem(40, 0));
    EXPECT_EQ(0u, TrdCliAddItem(40, 256));
    EXPECT_EQ(Lines{}, Heard::Take());
    EXPECT_EQ(0u, trade->pending);
    EXPECT_EQ(1, log.Count(L"TrdCliSessAddItem(): item 40 with quantity 256, not 1 to 255"));
    EXPECT_EQ(1u, TrdCliAddItem(40, 255));
    EXPECT_EQ(Lines{"sent 2"}, Heard::Take());
}

// The offer operations keep the order the entries came in.
TEST(TrdCliOffer, OperationsKeepTheOrder) {
    TrdCliOffer offer = {};
    EXPECT_EQ(1u, TrdCliOfferAppendPair(&offer, {5, 1}));
    TrdCliOfferAppend(&offer, 6, 2);
    EXPECT_EQ(3u, TrdCliOfferAppendPair(&offer, {5, 3}));
    EXPECT_EQ(&offer.items[0], TrdCliOfferFind(&offer, 5));
    EXPECT_EQ(nullptr, TrdCliOfferFind(&offer, 7));
    EXPECT_EQ(2, TrdCliOfferIndexOf(&offer, 5, 3));
    EXPECT_EQ(-1, TrdCliOfferIndexOf(&offer, 6, 3));
    TrdCliOfferRemoveAt(&offer, 0);
    ASSERT_EQ(2u, offer.items.count);
    EXPECT_EQ(6u, offer.items[0].item);
    EXPECT_EQ(5u, offer.items[1].item);
    offer.gold = 9;
    TrdCliOfferClear(&offer);
    EXPECT_EQ(0u, offer.gold);
    EXPECT_EQ(0u, offer.items.count);
}
