#include "../../Client/Server/GcGameTestSupport.h"
#include "ChCli.h"
#include "CommCli.h"
#include "CtlButton.h"
#include "DlgMsg.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrTime.h"
#include "GmGold.h"
#include "GmItemHelpers.h"
#include "GmTrade.h"
#include "GmTradeCart.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "LogLines.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include "TrdCli.h"
#include <map>

// The trade window driving the trade client over a game connection to the
// game server double: what the window asks for arrives as the server reads
// the trade messages, and the server's replies move the window through its
// states. The item helpers' item messages go the same way. Waits are
// bounded pumps, never timed checks.

namespace {

constexpr uint32_t kPartner = 4, kInv = 1, kBag0 = 101, kBag1 = 102;
constexpr uint32_t kStrings = 131072, kStringFile = 7103;

class GmTradeWire : public GcGame {
protected:
    // The connection's set makes no contexts: the client libraries come
    // from a full set made beside it.
    PropContext* full = nullptr;
    std::vector<uint32_t> borrowed;
    HFrame parent = 0, window = 0;

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterTradeRows();
        GameServerDouble::RegisterItemRows();
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(props);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        StringFileWriter writer;
        for (uint32_t i = 0; i < kStrings; ++i)
            writer.Empty();
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        ItCliDownload& d = ItCliGetDownload();
        d.request = [](uint32_t, const uint32_t*, uint32_t) {};
        d.callWhenIdle = [](void (*)(), uint32_t) {};
        d.cancel = [](void (*)()) {};
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        FrRegisterBroadcast(HeardOffer, kTrdCliEventPartnerGold.code);
        FrRegisterBroadcast(HeardAnswer, kTrdCliEventDone.code);
        FrRegisterBroadcast(HeardAnswer, kTrdCliEventRefused.code);
        parent = FrCreate(0, 0x20, 1, FrDefProc, 0, nullptr);
        FrSetRect(parent, {0, 0}, {1280, 960});
        ChCliRecvPlayerName(kPartner, L"Wren");
        // The player's inventory: two carried bags.
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        for (uint32_t i = 0; i < 2; ++i)
            ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {kInv, 1, i, kBag0 + i, 10, 0}).Data(), nullptr);
    }
    void TearDown() override {
        FrUnregisterBroadcast(HeardOffer, kTrdCliEventPartnerGold.code);
        FrUnregisterBroadcast(HeardAnswer, kTrdCliEventDone.code);
        FrUnregisterBroadcast(HeardAnswer, kTrdCliEventRefused.code);
        FrShutdown();
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        ItCliResetDownload();
        Stop();
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        GcGame::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
    }

    static void Item(uint32_t id, uint32_t quantity, uint32_t bagId, uint32_t slot, uint32_t flags = 0,
                     uint32_t name = 5) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, 1, 0, 0, 0, 0, flags, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, quantity});
        r.Text(4, TextEncodeString(name));
        ItCliOnMsg164(r.Data(), nullptr);
        if (bagId)
            ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, id, bagId, slot}).Data(), nullptr);
    }

    // Connected, a trade open with the partner and its window made.
    void Open(uint32_t request = 0) {
        StartWith();
        Connect();
        OpenTrade(request);
    }
    void OpenTrade(uint32_t request) {
        game->Send({0x05, 77});
        ASSERT_TRUE(Pump([] { return (TrdCliGetContext()->flags & kTrdCliOpen) != 0; }));
        const GmTradeCreate create = {request, kPartner};
        window = FrCreate(parent, 0x20, 71, GmTradeProc, uintptr_t(&create), L"DlgTrade");
        FrLayoutAll();
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    int32_t State() const {
        GmTradeStateAnswer s = {-1, -1, -1};
        FrSend(window, kGmTradeAskState, {}, &s);
        return s.state;
    }
    int32_t Request() const {
        GmTradeStateAnswer s = {-1, -1, -1};
        FrSend(window, kGmTradeAskState, {}, &s);
        return s.request;
    }
    // The trade messages the double decoded, ids only, since the last call.
    std::vector<uint32_t> Trade() {
        std::vector<uint32_t> ids;
        const std::vector<AuthMessage> all = game->Messages();
        for (size_t i = seen; i < all.size(); ++i)
            if (all[i].id <= 0x07)
                ids.push_back(all[i].id);
        seen = all.size();
        return ids;
    }
    // Waits until the double has the trade message, then replies with the
    // code (0 done, 1 refused) and waits until the client took the answer.
    void Answer(uint32_t id, uint32_t code) {
        ASSERT_TRUE(PumpFor(id, ++asked[id]));
        const uint32_t before = s_answers;
        game->Send({0x01, code});
        ASSERT_TRUE(Pump([&] { return s_answers > before; }));
    }
    void Click(int32_t id) { FrNotifyParent(Child(id), kCtlBtnNotifyClicked.code, 0, 0); }
    void Gold(uint32_t gold) { FrNotify(Child(kGmTradeChildGoldPlayer), kGmGoldEditNotifyValue, gold); }
    // The partner submits an offer of gold and items.
    static inline uint32_t s_partnerOffers = 0;
    static void HeardOffer(uint32_t, uintptr_t, uintptr_t) { ++s_partnerOffers; }
    static inline uint32_t s_answers = 0;  // replies the trade client took
    static void HeardAnswer(uint32_t, uintptr_t, uintptr_t) { ++s_answers; }
    void PartnerOffers(uint32_t gold, std::vector<std::pair<uint32_t, uint32_t>> items = {}) {
        for (const auto& [item, quantity] : items)
            game->Send({0x04, item, quantity});
        game->Send({0x03, gold});
        const uint32_t before = s_partnerOffers;
        ASSERT_TRUE(Pump([&] { return s_partnerOffers > before; }));
    }
    // Submitted and answered: state 2.
    void Submit(uint32_t gold) {
        FrSend(Child(kGmTradeChildGoldPlayer), kGmGoldEditSetMax, gold);
        FrSend(Child(kGmTradeChildGoldPlayer), kGmGoldEditSetValue, gold);
        Click(kGmTradeChildModify);
        Answer(0x03, 0);
        ASSERT_EQ(kGmTradeSubmitted, State());
    }
    size_t seen = 0;
    std::map<uint32_t, uint32_t> asked;
};

// Submitting, the partner's offer and accepting: an offer without items
// is accepted at once; one with marked items asks first.
TEST_F(GmTradeWire, AcceptingAnOfferWithoutItemsNeedsNoConfirmation) {
    Open();
    EXPECT_EQ(kGmTradeEditing, State());
    EXPECT_FALSE(FrIsEnabled(Child(kGmTradeChildAccept)));
    Submit(1500);
    EXPECT_FALSE(FrIsEnabled(Child(kGmTradeChildAccept))) << "the partner has offered nothing yet";
    PartnerOffers(700);
    EXPECT_TRUE(FrIsEnabled(Child(kGmTradeChildAccept)));
    Click(kGmTradeChildAccept);
    EXPECT_EQ(0u, Child(kGmTradeChildConfirm));
    Answer(0x07, 0);
    EXPECT_EQ(kGmTradeAccepted, State());
    EXPECT_EQ((std::vector<uint32_t>{0x03, 0x07}), Trade());
    ASSERT_FALSE(game->ParseFailed());
    const AuthMessage submit = game->Messages()[0].id == 0x03 ? game->Messages()[0] : game->Messages()[1];
    EXPECT_EQ(1500u, submit.U32(0));
}

// A completed trade tells the chat log what each side gave: the partner's
// name in the line's first text and the offer in its second, for the
// partner's offer and then the player's.
std::vector<std::vector<uint16_t>> s_lines;
std::vector<uint16_t> Words(const uint16_t* text) {
    std::vector<uint16_t> words;
    while (text && *text)
        words.push_back(*text++);
    return words;
}
void HeardLine(uint32_t, uintptr_t w, uintptr_t) {
    const auto* line = reinterpret_cast<const CommCliChatLine*>(w);
    if (line && line->channel == 10)
        s_lines.push_back(Words(line->text));
}

TEST_F(GmTradeWire, ACompletedTradeNamesBothOffersInTheLog) {
    s_lines.clear();
    FrRegisterBroadcast(HeardLine, kCommCliEventChatLine.code);
    Open();
    Submit(1500);
    PartnerOffers(700);
    Click(kGmTradeChildAccept);
    Answer(0x07, 0);
    game->Send({0x09});
    EXPECT_TRUE(Pump([&] { return !FrIsValid(window); }));
    FrUnregisterBroadcast(HeardLine, kCommCliEventChatLine.code);
    const std::vector<std::vector<uint16_t>> expected = {
        Words(TextEncodeStringArgs(1100, 7, L"Wren", 11, ItCliFormatGold(700, 0), 0)),
        Words(TextEncodeStringArgs(1101, 7, L"Wren", 11, ItCliFormatGold(1500, 0), 0)),
    };
    EXPECT_EQ(expected, s_lines);
}

// Each item of an offer keeps its own name in the log's line: the list
// does not hold on to the words of a name built before the next one.
TEST_F(GmTradeWire, TheLogNamesEachItemGiven) {
    s_lines.clear();
    FrRegisterBroadcast(HeardLine, kCommCliEventChatLine.code);
    Open();
    Item(10, 1, kBag0, 0, 0, 5);
    Item(11, 1, kBag0, 1, 0, 6);
    HFrame cart = Child(kGmTradeChildCartPlayer);
    for (uint32_t item : {10u, 11u}) {
        FrNotifyParent(GmTradeCartGetSlot(cart, 0), kGmTradeCartSlotTake.code, item, 0);
        Answer(0x02, 0);
    }
    Submit(0);
    PartnerOffers(700);
    Click(kGmTradeChildAccept);
    Answer(0x07, 0);
    // The names as the item client builds them, each copied at once.
    std::vector<uint16_t> first = Words(ItCliGetItemName(10, 1, 0)), second = Words(ItCliGetItemName(11, 1, 0));
    ASSERT_NE(first, second);
    first.push_back(0);
    second.push_back(0);
    game->Send({0x09});
    EXPECT_TRUE(Pump([&] { return !FrIsValid(window); }));
    FrUnregisterBroadcast(HeardLine, kCommCliEventChatLine.code);
    const uint16_t* list = TextEncodeConcat(TextEncodeConcat(first.data(), TextEncodeString(9)), second.data());
    ASSERT_EQ(2u, s_lines.size());
    EXPECT_EQ(Words(TextEncodeStringArgs(1101, 7, L"Wren", 11, list, 0)), s_lines[1]);
}

TEST_F(GmTradeWire, MarkedItemsAreNamedBeforeAccepting) {
    Open();
    Item(60, 1, 0, 0, 0x40000000);  // bound to its owner, as the partner's items come
    Submit(0);
    PartnerOffers(0, {{60, 1}});
    Click(kGmTradeChildAccept);
    HFrame confirm = Child(kGmTradeChildConfirm);
    ASSERT_NE(0u, confirm);
    EXPECT_EQ((std::vector<uint32_t>{0x03}), Trade()) << "nothing goes out before the player agrees";
    FrNotify(confirm, kDlgMsgNotifyButton6);
    Answer(0x07, 0);
    EXPECT_EQ(kGmTradeAccepted, State());
}

// Gold below what was submitted takes the offer back (or the acceptance);
// gold at or above it changes nothing.
TEST_F(GmTradeWire, LessGoldWithdrawsTheOffer) {
    static const struct {
        const char* name;
        bool accepted;
        uint32_t gold;
        std::vector<uint32_t> sent;
        int32_t state;
    } kCases[] = {
        {"submitted, less", false, 999, {0x06}, kGmTradeEditing},
        {"submitted, the same", false, 1000, {}, kGmTradeSubmitted},
        {"submitted, more", false, 5000, {}, kGmTradeSubmitted},
        {"accepted, less", true, 10, {0x04}, kGmTradeEditing},
        {"accepted, the same", true, 1000, {}, kGmTradeAccepted},
    };
    Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (State() == kGmTradeEditing)
            Submit(1000);
        if (c.accepted && State() != kGmTradeAccepted) {
            PartnerOffers(5);
            Click(kGmTradeChildAccept);
            Answer(0x07, 0);
        }
        Trade();
        Gold(c.gold);
        for (uint32_t id : c.sent)
            Answer(id, 0);
        EXPECT_EQ(c.sent, Trade());
        EXPECT_EQ(c.state, State());
    }
}

// Two items taken out of the offer go one at a time: the second remove
// leaves only after the first was answered.
TEST_F(GmTradeWire, RemovalsWaitForEachOther) {
    Open();
    Item(10, 1, kBag0, 0);
    Item(11, 1, kBag0, 1);
    HFrame cart = Child(kGmTradeChildCartPlayer);
    for (uint32_t item : {10u, 11u}) {
        FrNotifyParent(GmTradeCartGetSlot(cart, 0), kGmTradeCartSlotTake.code, item, 0);
        Answer(0x02, 0);
    }
    EXPECT_EQ((std::vector<uint32_t>{0x02, 0x02}), Trade());
    FrSend(cart, kGmTradeCartEmpty);
    ASSERT_TRUE(PumpFor(0x05, 1));
    EXPECT_EQ(kGmTradeRemoveItem, Request());
    EXPECT_EQ((std::vector<uint32_t>{0x05}), Trade());
    EXPECT_EQ(11u, TrdCliGetContext()->pendingArg1) << "the last slot first";
    Answer(0x05, 0);
    ASSERT_TRUE(PumpFor(0x05, 2));
    EXPECT_EQ((std::vector<uint32_t>{0x05}), Trade()) << "the second after the first's answer";
    EXPECT_EQ(10u, TrdCliGetContext()->pendingArg1);
    Answer(0x05, 0);
    EXPECT_EQ(kGmTradeNone, Request());
    EXPECT_TRUE(FrIsEnabled(Child(kGmTradeChildModify)));
}

// The partner changing a submitted offer while the player has accepted:
// back to state 2, and the red warning once the partner submits again.
TEST_F(GmTradeWire, APartnerChangeUndoesTheAcceptanceAndWarns) {
    Open();
    Submit(0);
    PartnerOffers(300);
    Click(kGmTradeChildAccept);
    Answer(0x07, 0);
    ASSERT_EQ(kGmTradeAccepted, State());
    EXPECT_FALSE(FrIsShown(Child(kGmTradeChildWarnModified)));
    game->Send({0x07});
    ASSERT_TRUE(Pump([&] { return State() == kGmTradeSubmitted; }));
    EXPECT_FALSE(FrIsShown(Child(kGmTradeChildWarnModified)));
    EXPECT_TRUE(FrIsShown(Child(kGmTradeChildPartnerModifying)));
    PartnerOffers(200);
    EXPECT_TRUE(FrIsShown(Child(kGmTradeChildWarnModified)));
    EXPECT_TRUE(FrIsShown(Child(kGmTradeChildCartPartner)));
    uint32_t colour = 0;
    FrSend(Child(kGmTradeChildWarnModified), kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFFC423Bu, colour);
}

// Closing cancels the trade in any state, unless a request waits: the
// window may close at once, and the cancel goes out behind it.
TEST_F(GmTradeWire, ClosingCancelsUnlessARequestWaits) {
    static const struct {
        const char* name;
        uint32_t request;
        int32_t state;
        bool pending;
        std::vector<uint32_t> sent;
    } kCases[] = {
        {"prompt", 1, kGmTradePrompt, false, {0x01}},
        {"editing", 0, kGmTradeEditing, false, {0x01}},
        {"submitted", 0, kGmTradeSubmitted, false, {0x03, 0x01}},
        {"accepted", 0, kGmTradeAccepted, false, {0x03, 0x07, 0x01}},
        {"a request waits", 0, kGmTradeEditing, true, {0x03}},
    };
    StartWith();
    Connect();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        OpenTrade(c.request);
        EXPECT_EQ(c.state == kGmTradePrompt, Child(kGmTradeChildView) != 0);
        if (c.state >= kGmTradeSubmitted)
            Submit(0);
        if (c.state == kGmTradeAccepted) {
            PartnerOffers(1);
            Click(kGmTradeChildAccept);
            Answer(0x07, 0);
        }
        if (c.pending) {
            Click(kGmTradeChildModify);
            ASSERT_TRUE(PumpFor(0x03, ++asked[0x03]));
        }
        EXPECT_EQ(c.state, State());
        EXPECT_EQ(1, FrClose(window));
        EXPECT_FALSE(FrIsValid(window));
        if (!c.pending) {
            Answer(0x01, 0);
        } else {
            const uint32_t before = s_answers;
            game->Send({0x01, 0});
            ASSERT_TRUE(Pump([&] { return s_answers > before; }));
        }
        EXPECT_EQ(c.sent, Trade());
        TrdCliClose();
    }
}

// While a request waits nothing else goes out: accept does nothing, a
// dropped item goes back out of the cart, gold and removals queue.
TEST_F(GmTradeWire, OneRequestAtATime) {
    Open();
    Item(10, 1, kBag0, 0);
    Item(11, 1, kBag0, 1);
    HFrame cart = Child(kGmTradeChildCartPlayer);
    FrNotifyParent(GmTradeCartGetSlot(cart, 0), kGmTradeCartSlotTake.code, 10, 0);
    ASSERT_TRUE(PumpFor(0x02, ++asked[0x02]));
    Click(kGmTradeChildAccept);
    FrNotifyParent(GmTradeCartGetSlot(cart, 1), kGmTradeCartSlotTake.code, 11, 0);
    EXPECT_EQ(0u, GmTradeCartGetEntry(cart, 1).item) << "the drop is undone";
    game->Send({0x01, 0});
    ASSERT_TRUE(Pump([] { return TrdCliIsBusy() == 0; }));
    EXPECT_EQ((std::vector<uint32_t>{0x02}), Trade());
    EXPECT_EQ(10u, GmTradeCartGetEntry(cart, 0).item);
}

// A stack the trade client cannot offer (here one of no items) goes back
// out of the cart with the client's line; nothing is sent and the window
// takes the next drop.
TEST_F(GmTradeWire, AStackTheTradeCannotTakeGoesBackOut) {
    Open();
    // The item client refuses a quantity of 0 from the server; one held
    // anyway (the cart's own defence) is set here.
    Item(12, 1, kBag0, 0);
    ItCliItemFind(ItCliGetContext(), 12)->quantity = 0;
    Item(11, 1, kBag0, 1);
    struct LogLines lines;
    HFrame cart = Child(kGmTradeChildCartPlayer);
    FrNotifyParent(GmTradeCartGetSlot(cart, 0), kGmTradeCartSlotTake.code, 12, 0);
    EXPECT_EQ(1, lines.Count(L"TrdCliSessAddItem(): item 12 with quantity 0, not 1 to 255", 2));
    EXPECT_EQ(0u, GmTradeCartGetEntry(cart, 0).item);
    EXPECT_EQ(kGmTradeNone, Request());
    FrNotifyParent(GmTradeCartGetSlot(cart, 0), kGmTradeCartSlotTake.code, 11, 0);
    Answer(0x02, 0);
    EXPECT_EQ(11u, GmTradeCartGetEntry(cart, 0).item);
    EXPECT_EQ((std::vector<uint32_t>{0x02}), Trade());
}

// An item that changes while its add waits leaves the cart (and is queued
// for removal); when the add is then refused, the entries before it stay and
// the removal of what the offer never held is dropped with a line.
TEST_F(GmTradeWire, ARefusedAddOfAnItemThatChangedTakesOutNothingElse) {
    Open();
    Item(10, 1, kBag0, 0);
    Item(11, 1, kBag0, 1);
    HFrame cart = Child(kGmTradeChildCartPlayer);
    FrNotifyParent(GmTradeCartGetSlot(cart, 0), kGmTradeCartSlotTake.code, 11, 0);
    Answer(0x02, 0);
    FrNotifyParent(GmTradeCartGetSlot(cart, 1), kGmTradeCartSlotTake.code, 10, 0);
    ASSERT_TRUE(PumpFor(0x02, ++asked[0x02]));
    ASSERT_EQ(10u, GmTradeCartGetEntry(cart, 1).item);
    ItCliOnMsg13C(ItemMsgRecord(ItemMsgFormat::kRecv13C, {10, 2}).Data(), nullptr);
    EXPECT_EQ(0u, GmTradeCartGetEntry(cart, 1).item) << "the changed item left the cart";
    struct LogLines lines;
    const uint32_t before = s_answers;
    game->Send({0x01, 1});  // the add waiting above is refused
    ASSERT_TRUE(Pump([&] { return s_answers > before; }));
    EXPECT_EQ(11u, GmTradeCartGetEntry(cart, 0).item) << "the confirmed entry stays";
    EXPECT_EQ(1, lines.Count(L"GmTradeProc(): item 10 is not in the offer; its removal is dropped", 2));
    EXPECT_EQ(kGmTradeEditing, State());
    EXPECT_EQ(kGmTradeNone, Request());
    EXPECT_EQ((std::vector<uint32_t>{0x02, 0x02}), Trade());
}

// A refusal leaves the state as it was and gives the controls back.
TEST_F(GmTradeWire, ARefusalLeavesTheState) {
    Open();
    FrSend(Child(kGmTradeChildGoldPlayer), kGmGoldEditSetMax, 50);
    Click(kGmTradeChildModify);
    EXPECT_FALSE(FrIsEnabled(Child(kGmTradeChildModify)));
    EXPECT_FALSE(FrIsEnabled(Child(kGmTradeChildGoldPlayer)));
    Answer(0x03, 1);
    EXPECT_EQ(kGmTradeEditing, State());
    EXPECT_EQ(kGmTradeNone, Request());
    for (int32_t id : {kGmTradeChildModify, kGmTradeChildCancel, kGmTradeChildGoldPlayer})
        EXPECT_TRUE(FrIsEnabled(Child(id))) << id;
    EXPECT_FALSE(FrIsEnabled(Child(kGmTradeChildAccept)));
}

// The server's lock may come at any moment: a removal queued before it and
// the modify button after it do nothing, instead of breaking the window,
// and the answer that comes after the lock leaves it locked.
TEST_F(GmTradeWire, ALockedTradeTakesNoMoreRequests) {
    Open();
    Item(10, 1, kBag0, 0);
    HFrame cart = Child(kGmTradeChildCartPlayer);
    FrNotifyParent(GmTradeCartGetSlot(cart, 0), kGmTradeCartSlotTake.code, 10, 0);
    Answer(0x02, 0);
    Click(kGmTradeChildModify);
    ASSERT_TRUE(PumpFor(0x03, ++asked[0x03]));
    // Taken out while the submit waits: the removal queues behind it.
    const GmTradeCartEntry out = {10, 1};
    FrNotify(cart, kGmTradeCartNotifyRemoved, &out);
    GmTradeStateAnswer s = {};
    FrSend(window, kGmTradeAskState, {}, &s);
    ASSERT_EQ(1, s.removals);
    game->Send({0x01, 3});  // the lock
    ASSERT_TRUE(Pump([&] { return State() == kGmTradeLocked; }));
    struct LogLines lines;
    const uint32_t before = s_answers;
    game->Send({0x01, 0});
    ASSERT_TRUE(Pump([&] { return s_answers > before; }));
    FrSend(window, kGmTradeAskState, {}, &s);
    EXPECT_EQ(kGmTradeLocked, s.state);
    EXPECT_EQ(kGmTradeNone, s.request);
    EXPECT_EQ(0, s.removals) << "the queued removal is dropped";
    EXPECT_EQ(1, lines.Count(L"GmTradeProc(): the trade is locked; 1 queued removals dropped", 2));
    Click(kGmTradeChildModify);
    EXPECT_EQ(1, lines.Count(L"GmTradeProc(): the trade is locked; the offer stays as it is", 2));
    FrSend(cart, kGmTradeCartEmpty);
    EXPECT_EQ(10u, GmTradeCartGetEntry(cart, 0).item) << "a locked cart keeps its items";
    EXPECT_EQ(kGmTradeLocked, State());
    EXPECT_EQ((std::vector<uint32_t>{0x02, 0x03}), Trade());
}

// The lock may come while the request prompt shows, before the offer's
// controls exist: it is noted with a line and taken when the player views
// the trade, which then takes no more requests.
TEST_F(GmTradeWire, ALockWhileThePromptShowsIsTakenOnceViewed) {
    Open(1);
    ASSERT_EQ(kGmTradePrompt, State());
    static uint32_t s_locks;
    s_locks = 0;
    const FrReceiver heardLock = [](uint32_t, uintptr_t, uintptr_t) { ++s_locks; };
    FrRegisterBroadcast(heardLock, kTrdCliEventLocked);
    struct LogLines lines;
    game->Send({0x01, 3});
    ASSERT_TRUE(Pump([] { return s_locks > 0; }));
    FrUnregisterBroadcast(heardLock, kTrdCliEventLocked);
    EXPECT_EQ(kGmTradePrompt, State());
    EXPECT_EQ(1, lines.Count(L"GmTradeProc(): the trade is locked while its request prompt shows", 2));
    Click(kGmTradeChildView);
    EXPECT_EQ(kGmTradeLocked, State());
    Click(kGmTradeChildModify);
    EXPECT_EQ(1, lines.Count(L"GmTradeProc(): the trade is locked; the offer stays as it is", 2));
    EXPECT_EQ((std::vector<uint32_t>{}), Trade());
}

// A partner the client holds no name for: logged, and the trade is called
// off instead of shown.
TEST_F(GmTradeWire, APartnerWithoutANameCancelsTheTrade) {
    StartWith();
    Connect();
    game->Send({0x05, 77});
    ASSERT_TRUE(Pump([] { return (TrdCliGetContext()->flags & kTrdCliOpen) != 0; }));
    struct LogLines lines;
    const GmTradeCreate create = {0, 9};
    window = FrCreate(parent, 0x20, 71, GmTradeProc, uintptr_t(&create), L"DlgTrade");
    EXPECT_EQ(1, lines.Count(L"GmTradeProc(): partner 9 has no name; the trade is cancelled", 2));
    EXPECT_EQ(kGmTradeCancel, Request());
    const HFrame closing = window;
    Answer(0x01, 0);
    EXPECT_FALSE(FrIsValid(closing));
    EXPECT_EQ((std::vector<uint32_t>{0x01}), Trade());
}

// The item helpers' moves as the server reads them: the whole stack with
// 0x78, part of it with 0x7B and its quantity.
TEST_F(GmTradeWire, ItemMovesArriveWhole) {
    StartWith();
    Connect();
    Item(10, 5, kBag0, 0);
    EXPECT_EQ(1u, GmItemMove(10, 5, 1, 2));
    EXPECT_EQ(1u, GmItemMove(10, 3, 1, 4));
    ASSERT_TRUE(PumpFor(0x7B));
    ASSERT_FALSE(game->ParseFailed());
    std::vector<AuthMessage> moves;
    for (const AuthMessage& m : game->Messages())
        if (m.id == 0x78 || m.id == 0x7B)
            moves.push_back(m);
    ASSERT_EQ(2u, moves.size());
    EXPECT_EQ(0x78u, moves[0].id);
    EXPECT_EQ((std::vector<uint32_t>{10, kBag1, 2}), (std::vector<uint32_t>{moves[0].U32(0), moves[0].U32(1), moves[0].U32(2)}));
    EXPECT_EQ(0x7Bu, moves[1].id);
    EXPECT_EQ((std::vector<uint32_t>{10, 3, kBag1, 4}),
              (std::vector<uint32_t>{moves[1].U32(0), moves[1].U32(1), moves[1].U32(2), moves[1].U32(3)}));
}

}  // namespace
