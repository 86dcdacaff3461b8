#include "FrCodes.h"
#include "InvSlot.h"
#include "GmBundle.h"
#include "GmItemSplit.h"
#include "GmTradeCart.h"
#include "CtlTextMl.h"
#include "EvtApi.h"
#include "FrContent.h"
#include "FrTip.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "GmItemsTestSupport.h"
#include "LogLines.h"
#include "UiSpinner.h"

// The trade cart as the player fills and empties it with the mouse, and
// the bundle button.

namespace {

constexpr uint32_t kLeft = 0, kLeftBit = 1;

// A drag source standing in for the inventory's slots: a press drags the
// item (kind and id as the test sets them); it keeps the answers it saw.
FrDragWord<uint32_t> s_dragKind = kInvDragItem;
uint32_t s_dragItem = 0;
uint32_t s_lastAnswer = ~0u;
uintptr_t SourceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMouseDown.code) {
        FrDragBegin(m->frame, 0, 0, s_dragKind, s_dragItem);
        return 0;
    }
    if (m->code == kFrCodeDragUpdate.code || m->code == kFrCodeDragEnd.code)
        s_lastAnswer = uint32_t(reinterpret_cast<const FrDragMsg*>(w)->answer);
    return FrDefProc(m, w, l);
}

class GmCart : public GmItemsTest {
protected:
    HFrame parent = 0, source = 0;
    void SetUp() override {
        GmItemsTest::SetUp();
        parent = MakeParent();
        recordWords = 2;
        OwnInventory();
        source = FrCreate(parent, 0, 20, SourceProc, 0, nullptr);
        FrSetRect(source, {10, 400}, {40, 40});
        s_dragKind = kInvDragItem;
        s_lastAnswer = ~0u;
    }
    HFrame Cart(uint32_t style = 0) {
        HFrame cart = FrCreate(parent, style, 8, GmTradeCartProc, 0, nullptr);
        FrSetRect(cart, {20, 20}, {520, 140});
        FrLayoutAll();
        return cart;
    }
    static void Mouse(uint32_t kind, Vec2 p, uint32_t held, uint32_t dbl = 0) {
        EvtMouseInfo m = {kLeft, dbl, p.x / 1280, p.y / 960, held, 0};
        EvtInfo info = {0, kind, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    // The middle of a frame in root units.
    static Vec2 Middle(HFrame frame) {
        Vec2 size{}, out{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&out, frame, {size.x / 2, size.y / 2}, 0);
        return out;
    }
    static Vec2 SlotAt(HFrame cart, uint32_t i) { return Middle(GmTradeCartGetSlot(cart, i)); }
    // Drags the item from the source onto the point and lets go there.
    void DragOnto(uint32_t item, Vec2 to) {
        s_dragItem = item;
        DragFrom(source, to);
    }
    // Presses on the frame, pulls away far enough to start a drag, and lets
    // go over the point.
    static void DragFrom(HFrame from_, Vec2 to) {
        const Vec2 from = Middle(from_);
        Mouse(kEvtMouseMove, from, 0);
        Mouse(kEvtMouseDown, from, kLeftBit);
        Mouse(kEvtMouseMove, {from.x + 5, from.y + 5}, kLeftBit);
        Mouse(kEvtMouseMove, to, kLeftBit);
        Mouse(kEvtMouseUp, to, 0);
    }
    static void Put(HFrame cart, uint32_t item, uint32_t quantity) {
        const GmTradeCartEntry entry = {item, quantity};
        FrSend(cart, kGmTradeCartPut, &entry);
    }
    static std::vector<std::pair<uint32_t, uint32_t>> Slots(HFrame cart) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < kGmTradeCartSlots; ++i) {
            const GmTradeCartEntry e = GmTradeCartGetEntry(cart, i);
            out.push_back({e.item, e.quantity});
        }
        return out;
    }
    using SlotList = std::vector<std::pair<uint32_t, uint32_t>>;
};

// A stack asks how many first; a single item goes in at once.
TEST_F(GmCart, DroppedItemsGoInWithTheirQuantity) {
    Carried(10, 5, kBag0, 0);
    Carried(11, 1, kBag0, 1);
    HFrame cart = Cart();
    DragOnto(10, SlotAt(cart, 0));
    HFrame split = FrGetChild(cart, kGmTradeCartChildSplit);
    ASSERT_TRUE(split);
    EXPECT_EQ((SlotList{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}), Slots(cart));
    EXPECT_EQ(std::vector<Heard>{}, TakeHeard());
    FrNotifyParent(FrGetChild(split, kGmItemSplitChildSpinner), kUiSpinnerNotifyUp.code, 0, 0);
    FrNotifyParent(FrGetChild(split, kGmItemSplitChildSpinner), kUiSpinnerNotifyUp.code, 0, 0);
    Click(FrGetChild(split, kGmItemSplitChildOk));
    EXPECT_EQ((std::vector<Heard>{{8, 6, {10, 3}}}), TakeHeard());
    DragOnto(11, SlotAt(cart, 3));
    EXPECT_EQ((std::vector<Heard>{{8, 6, {11, 1}}}), TakeHeard());
    EXPECT_EQ((SlotList{{10, 3}, {11, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}), Slots(cart));
    EXPECT_EQ(3u, s_lastAnswer) << "the cart's acceptance as the drag ended";
}

// A slot's picture shows at most 250 of a stack: a larger stack is split
// with 250 as the most to offer, and its Max offers that many.
TEST_F(GmCart, StacksPastWhatASlotShowsAreOfferedInParts) {
    Carried(10, 300, kBag0, 0);
    HFrame cart = Cart();
    DragOnto(10, SlotAt(cart, 0));
    HFrame split = FrGetChild(cart, kGmTradeCartChildSplit);
    ASSERT_TRUE(split);
    const GmItemSplitState state = FrAsk(split, kGmItemSplitGetState);
    EXPECT_EQ(250u, state.largest);
    Click(FrGetChild(split, kGmItemSplitChildMax));
    Click(FrGetChild(split, kGmItemSplitChildOk));
    EXPECT_EQ((std::vector<Heard>{{8, 6, {10, 250}}}), TakeHeard());
    EXPECT_EQ((SlotList{{10, 250}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}), Slots(cart));
}

// Taking an item out closes the gap behind it; the parent hears which.
TEST_F(GmCart, TakingOutKeepsTheItemsPacked) {
    HFrame cart = Cart();
    for (uint32_t i = 0; i < 4; ++i)
        Carried(10 + i, i + 1, kBag0, i);
    for (uint32_t i = 0; i < 4; ++i)
        Put(cart, 10 + i, i + 1);
    EXPECT_EQ(std::vector<Heard>{}, TakeHeard());
    const Vec2 second = SlotAt(cart, 1);
    Mouse(kEvtMouseMove, second, 0);
    Mouse(kEvtMouseDown, second, kLeftBit, 1);
    Mouse(kEvtMouseUp, second, 0);
    EXPECT_EQ((std::vector<Heard>{{8, 7, {11, 2}}}), TakeHeard());
    EXPECT_EQ((SlotList{{10, 1}, {12, 3}, {13, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}), Slots(cart));
    EXPECT_EQ(3u, GmTradeCartGetCount(cart));

    // Emptied, last first; what comes next fills slot 0.
    FrSend(cart, kGmTradeCartEmpty);
    EXPECT_EQ((std::vector<Heard>{{8, 7, {13, 4}}, {8, 7, {12, 3}}, {8, 7, {10, 1}}}), TakeHeard());
    Put(cart, 13, 4);
    EXPECT_EQ((SlotList{{13, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}), Slots(cart));
}

// A read-only cart takes nothing out on a double click and takes no drop.
TEST_F(GmCart, AReadOnlyCartStaysAsItIs) {
    Carried(10, 1, kBag0, 0);
    Carried(11, 1, kBag0, 1);
    HFrame cart = Cart(kGmTradeCartReadOnly);
    Put(cart, 10, 1);
    const Vec2 first = SlotAt(cart, 0);
    Mouse(kEvtMouseMove, first, 0);
    Mouse(kEvtMouseDown, first, kLeftBit, 1);
    Mouse(kEvtMouseUp, first, 0);
    DragOnto(11, SlotAt(cart, 1));
    EXPECT_EQ(0u, s_lastAnswer);
    EXPECT_EQ(std::vector<Heard>{}, TakeHeard());
    EXPECT_EQ((SlotList{{10, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}), Slots(cart));

    // Writable again, the same double click takes it out.
    FrSend(cart, kGmTradeCartSetReadOnly);
    Mouse(kEvtMouseDown, first, kLeftBit, 1);
    Mouse(kEvtMouseUp, first, 0);
    EXPECT_EQ((std::vector<Heard>{{8, 7, {10, 1}}}), TakeHeard());
}

// The inventory's own bag slot as the source: its drag carries the item id
// itself, and the cart takes that item (a loose item and a bag item alike).
TEST_F(GmCart, ItemsFromARealBagSlotGoIn) {
    Carried(10, 1, kBag0, 0);
    Carried(14, 1, kBag1, 0, 3);  // a bag item lying in a bag
    static const struct {
        const char* name;
        uint32_t item;
    } kCases[] = {{"an item", 10}, {"a bag item", 14}};
    HFrame slot = FrCreate(parent, 0, 21, InvSlotProc, 0, nullptr);
    FrSetRect(slot, {100, 400}, {40, 48});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame cart = Cart();
        TakeHeard();
        FrSend(slot, kInvSlotSetItem, c.item);
        DragFrom(slot, SlotAt(cart, 0));
        std::vector<Heard> fromCart;
        for (const Heard& h : TakeHeard())
            if (h.child == 8)
                fromCart.push_back(h);
        EXPECT_EQ((std::vector<Heard>{{8, 6, {c.item, 1}}}), fromCart);
        FrDestroy(cart);
    }
}

// What the cart refuses at the drag-over stage never drops; a full cart
// still answers yes but adds nothing.
TEST_F(GmCart, WhatTheCartRefuses) {
    Carried(10, 1, kBag0, 0);
    Carried(11, 1, kStorageBag, 0);                // outside the carried bags
    Carried(12, 1, kBag0, 2, 1, 0x100);            // never changes hands
    PutItem(13, 1, 3);
    InstallBag(kInv, 13, 2, 103);                  // an installed bag
    Carried(14, 1, kBag1, 0, 3);                   // a bag item lying in a bag
    HFrame cart = Cart();
    Put(cart, 10, 1);
    static const struct {
        const char* name;
        FrDragWord<uint32_t> kind;
        uint32_t item, answer;
    } kCases[] = {
        {"already in the cart", kInvDragItem, 10, 0},
        {"outside the inventory bags", kInvDragItem, 11, 0},
        {"class flag 0x100", kInvDragItem, 12, 0},
        {"an installed bag", kInvDragBag, 13, 0},
        {"a bag item not installed", kInvDragBag, 14, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_dragKind = c.kind;
        DragOnto(c.item, SlotAt(cart, 1));
        EXPECT_EQ(c.answer, s_lastAnswer);
    }
    EXPECT_EQ((std::vector<Heard>{{8, 6, {14, 1}}}), TakeHeard());

    s_dragKind = kInvDragItem;
    for (uint32_t i = 0; i < 5; ++i) {
        Carried(20 + i, 1, kBag1, 1 + i);
        Put(cart, 20 + i, 1);
    }
    ASSERT_EQ(7u, GmTradeCartGetCount(cart));
    Carried(30, 1, kBag1, 8);
    DragOnto(30, SlotAt(cart, 6));
    EXPECT_EQ(3u, s_lastAnswer) << "accepted by the slot";
    EXPECT_EQ(std::vector<Heard>{}, TakeHeard());
    EXPECT_EQ(24u, GmTradeCartGetEntry(cart, 6).item) << "the last slot keeps its item";
}

// A press moved less than 3 units is a click; from 3 units on the slot's
// item is dragged out of the cart.
TEST_F(GmCart, ADragNeedsThreeUnits) {
    Carried(10, 2, kBag0, 0);
    HFrame cart = Cart();
    Put(cart, 10, 2);
    const Vec2 at = SlotAt(cart, 0);
    Mouse(kEvtMouseMove, at, 0);
    Mouse(kEvtMouseDown, at, kLeftBit);
    Mouse(kEvtMouseMove, {at.x + 2, at.y}, kLeftBit);
    EXPECT_FALSE(FrIsDragging());
    Mouse(kEvtMouseMove, {at.x + 2, at.y + 2.3f}, kLeftBit);
    EXPECT_TRUE(FrIsDragging());
    // Let go over the cart itself: nobody takes it, the item stays.
    Mouse(kEvtMouseUp, {at.x + 2, at.y + 2.3f}, 0);
    EXPECT_FALSE(FrIsDragging());
    EXPECT_EQ(10u, GmTradeCartGetEntry(cart, 0).item);
}

// The caption names the items in order: a single item through text 75295,
// a stack with its quantity, joined by ". ".
TEST_F(GmCart, TheCaptionListsTheItems) {
    Carried(10, 1, kBag0, 0);
    Carried(11, 4, kBag0, 1);
    HFrame cart = Cart();
    Put(cart, 10, 1);
    Put(cart, 11, 4);
    // The names live in the item client's builder until its next build:
    // each is encoded before the next is built.
    const uint16_t *single = nullptr, *stack = nullptr;
    ItCliBuildItemText(10, 0xFF, 1, 0, &single, nullptr);
    const uint16_t* expected = TextEncodeConcat(TextEncodeString(1), TextEncodeStringArgs(75295, 10, single, 0));
    expected = TextEncodeConcat(expected, TextEncodeStringArgs(8, 7, L". ", 0));
    ItCliBuildItemText(11, 0xFF, 4, 0, &stack, nullptr);
    expected = TextEncodeConcat(expected, stack);
    Array<wchar_t> text;
    CtlTextMlGetSource(FrGetChild(cart, kGmTradeCartChildCaption), &text);
    Words got;
    for (wchar_t c : text)
        got.push_back(uint16_t(c));
    EXPECT_EQ(WordsOf(expected), got);
}

// The parent keeps or drops what the cart reported; an item that leaves
// its bag leaves the cart.
TEST_F(GmCart, TheParentConfirmsOrRefusesAnAddition) {
    Carried(10, 1, kBag0, 0);
    Carried(11, 1, kBag0, 1);
    HFrame cart = Cart();
    DragOnto(10, SlotAt(cart, 0));
    FrSend(cart, kGmTradeCartConfirm);
    DragOnto(11, SlotAt(cart, 1));
    FrSend(cart, kGmTradeCartRefuse);
    EXPECT_EQ((std::vector<Heard>{{8, 6, {10, 1}}, {8, 6, {11, 1}}}), TakeHeard());
    EXPECT_EQ((SlotList{{10, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}), Slots(cart));
    const uint32_t gone[4] = {kInv, 10, kBag0, 0};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(gone), 0);
    EXPECT_EQ((std::vector<Heard>{{8, 7, {10, 1}}}), TakeHeard());
    EXPECT_EQ(0u, GmTradeCartGetCount(cart));
}

// ---- The bundle button ------------------------------------------------------

constexpr uint32_t kPlayer = 50;
uint32_t s_drops = 0;
const GmBundleServices kBundleDouble = {[] { return kPlayer; }, [](uint32_t) { return 0u; },
                                        [] { return ++s_drops; }};

class GmBundleButton : public GmItemsTest {
protected:
    void SetUp() override {
        GmItemsTest::SetUp();
        s_drops = 0;
        GmBundleSetServices(&kBundleDouble);
    }
    void TearDown() override {
        GmBundleSetServices(nullptr);
        GmItemsTest::TearDown();
    }
    static void Event(uint32_t code, uint32_t agent, uint32_t item) {
        const uint32_t record[2] = {agent, item};
        FrBroadcast(code, uintptr_t(record), 0);
    }
};

TEST_F(GmBundleButton, FollowsTheControlledCharactersBundle) {
    HFrame bundle = FrCreate(MakeParent(), 0, 11, GmBundleProc, 0, L"Bundle");
    HFrame button = FrGetChild(bundle, kGmBundleChildButton);
    EXPECT_FALSE(FrIsEnabled(button));
    EXPECT_EQ(0.0f, FrGetAlpha(button));
    static const struct {
        const char* name;
        uint32_t code, agent, item;
        bool enabled;
    } kSteps[] = {
        {"another agent takes one up", kChCliEventMainItemSet.code, 51, 900, false},
        {"the player takes one up", kChCliEventMainItemSet.code, kPlayer, 900, true},
        {"another agent puts one down", kChCliEventMainItemCleared.code, 51, 0, true},
        {"the player puts it down", kChCliEventMainItemCleared.code, kPlayer, 0, false},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.name);
        Event(s.code, s.agent, s.item);
        EXPECT_EQ(s.enabled, FrIsEnabled(button) != 0);
    }
    Event(kChCliEventMainItemSet.code, kPlayer, 901);
    Click(button);
    EXPECT_EQ(1u, s_drops);
}

}  // namespace

namespace {

// A slot shows its item's tooltip with the quantity on offer; an item
// whose texts have not come yet gets it with its next change, an emptied
// slot has none.
TEST_F(GmCart, SlotsShowTheirItemsTooltips) {
    Carried(10, 5, kBag0, 0);
    // The partner's item: its looks first, its names later.
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {60, 100, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
    HFrame cart = Cart(kGmTradeCartReadOnly);
    Put(cart, 10, 3);
    Put(cart, 60, 1);
    EXPECT_TRUE(FrHasTip(GmTradeCartGetSlot(cart, 0)));
    EXPECT_FALSE(FrHasTip(GmTradeCartGetSlot(cart, 1)));
    ItemMsgRecord names(ItemMsgFormat::kRecv164, {60, 0, 1});
    names.Text(4, TextEncodeString(5));
    ItCliOnMsg164(names.Data(), nullptr);
    ItCliOnMsg13C(ItemMsgRecord(ItemMsgFormat::kRecv13C, {60, 1}).Data(), nullptr);
    EXPECT_TRUE(FrHasTip(GmTradeCartGetSlot(cart, 1)));
    FrShowTip(GmTradeCartGetSlot(cart, 0));
    EXPECT_NE(0u, FrGetChild(0, -1)) << "the tip frame is made";
    FrShowTip(0);
    FrSend(cart, kGmTradeCartEmpty);
    EXPECT_FALSE(FrHasTip(GmTradeCartGetSlot(cart, 0)));
    EXPECT_FALSE(FrHasTip(GmTradeCartGetSlot(cart, 1)));
}

}  // namespace

namespace {

// The partner's offer comes from the server: an item the client does not
// hold, or a quantity no slot can show, is left out with a log line.
TEST_F(GmCart, AnOfferTheCartCannotShowIsLeftOut) {
    Carried(10, 1, kBag0, 0);
    HFrame cart = Cart(kGmTradeCartReadOnly);
    static const struct {
        uint32_t item, quantity;
        const wchar_t* line;
    } kCases[] = {
        {99, 1, L"GmTradeCartProc(): item 99 with quantity 1 cannot be shown; left out"},
        {10, 0, L"GmTradeCartProc(): item 10 with quantity 0 cannot be shown; left out"},
        {10, 251, L"GmTradeCartProc(): item 10 with quantity 251 cannot be shown; left out"},
    };
    for (const auto& c : kCases) {
        struct LogLines lines;
        Put(cart, c.item, c.quantity);
        EXPECT_EQ(1, lines.Count(c.line, 2));
        EXPECT_EQ(0u, GmTradeCartGetCount(cart));
    }
    Put(cart, 10, 250);
    EXPECT_EQ(10u, GmTradeCartGetEntry(cart, 0).item);
}

}  // namespace
