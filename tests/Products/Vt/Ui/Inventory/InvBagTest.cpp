#include "FrRect.h"
#include "GmViewCodes.h"
#include "FrCodes.h"
#include "InvBag.h"
#include "InvSlot.h"
#include "InvTestSupport.h"
#include "LogLines.h"
#include "CtlFrameList.h"
#include "FrKey.h"
#include "ChCliHero.h"
#include "GmViewLocal.h"
#include "PrApi.h"

// Bag panes, the Inventory window and the all-bags window over the item
// client's bags.

namespace {

using namespace InvTest;

// Bags 0 to 4 of the player; bag 0 holds 12 slots, bag 1 ten, bag 2 has no
// bag item.
class InvBags : public InvFixture {
protected:
    enum : uint32_t { kBagId = 60 };  // bag b has id kBagId + b
    enum : uint32_t { kBagItem = 40 };  // bag b's bag item is kBagItem + b
    static constexpr uint32_t kSlots[5] = {12, 10, 5, 5, 5};
    void SetUp() override {
        InvFixture::SetUp();
        for (uint32_t b = 0; b < 5; ++b) {
            const uint32_t bagItem = b == 2 ? 0 : kBagItem + b;
            if (bagItem)
                Item(bagItem, 3);
            AddBag(kKindCarried, b, kBagId + b, kSlots[b], bagItem);
        }
        Item(20, 11);
        Item(21, 11, 0, 5);
        Place(20, kBagId + 0, 0);
        Place(21, kBagId + 1, 3);
    }
    static HFrame SlotOf(HFrame pane, uint32_t i) { return FrGetChild(pane, kInvBagFirstSlot + int32_t(i)); }
};

TEST_F(InvBags, GridSizesByStyle) {
    static const struct {
        const char* name;
        uint32_t style;
        float width;
        uint32_t bag, count;
        InvBagGrid grid;
    } kCases[] = {
        {"12 slots, 5 columns", 0, 0, 0, 12, {5, 0, 3, 211, 156}},
        {"columns from the width", kInvBagFitColumns, 300, 0, 12, {7, 0, 2, 293, 106}},
        {"never below 5 columns", kInvBagFitColumns, 100, 0, 12, {5, 0, 3, 211, 156}},
        {"bag 1 continues bag 0's last row", kInvBagFitColumns | kInvBagContinued, 211, 1, 10, {5, 2, 2, 211, 100}},
        {"bag 1 on its own rows", kInvBagFitColumns, 211, 1, 10, {5, 0, 2, 211, 106}},
        {"a continued bag that fits the row", kInvBagContinued, 0, 1, 3, {5, 2, 0, 211, 1}},
        {"an empty bag", 0, 0, 0, 0, {5, 0, 0, 211, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const InvBagGrid g = InvBagMeasureGrid(c.style, c.width, c.bag, c.count);
        EXPECT_EQ(c.grid.columns, g.columns);
        EXPECT_EQ(c.grid.offset, g.offset);
        EXPECT_EQ(c.grid.rows, g.rows);
        EXPECT_FLOAT_EQ(c.grid.width, g.width);
        EXPECT_FLOAT_EQ(c.grid.height, g.height);
    }
}

TEST_F(InvBags, APaneMeasuresItsGridAndPlacesItsSlots) {
    HFrame pane = Put(InvBagProc, 0, {0, 100, 211, 256}, 2, kInvBagNoPanel);
    Vec2 size;
    FrMeasure(&size, pane, {0, 0});
    EXPECT_FLOAT_EQ(211, size.x);
    EXPECT_FLOAT_EQ(156, size.y);
    EXPECT_EQ(20u, ItemShown(SlotOf(pane, 0)));
    EXPECT_EQ(0u, ItemShown(SlotOf(pane, 1)));
    EXPECT_FALSE(SlotOf(pane, 12));
    // Five to a row from the top, 41 apart, rows 50 apart.
    static const struct {
        uint32_t slot;
        float x, y;
    } kPlaces[] = {{0, 4, 104}, {4, 168, 104}, {5, 4, 54}, {11, 45, 4}};
    for (const auto& c : kPlaces) {
        SCOPED_TRACE(c.slot);
        CtlTest::ExpectRect({c.x, c.y, c.x + 39, c.y + 48}, Placed(SlotOf(pane, c.slot)));
    }
}

TEST_F(InvBags, ContinuedPaneStartsInTheLastRowOfTheBagAbove) {
    HFrame pane = Put(InvBagProc, 1, {0, 100, 211, 200}, 2, kInvBagNoPanel | kInvBagFitColumns | kInvBagContinued);
    // Columns 2 to 4 at the pane's top edge, the rest in rows below it.
    CtlTest::ExpectRect({86, 100, 125, 148}, Placed(SlotOf(pane, 0)));
    CtlTest::ExpectRect({168, 100, 207, 148}, Placed(SlotOf(pane, 2)));
    CtlTest::ExpectRect({4, 50, 43, 98}, Placed(SlotOf(pane, 3)));
    // Without continuing, the first row starts at column 0 below a margin.
    HFrame alone = Put(InvBagProc, 1, {300, 100, 511, 206}, 3, kInvBagNoPanel | kInvBagFitColumns);
    CtlTest::ExpectRect({4, 54, 43, 102}, Placed(SlotOf(alone, 0)));
}

TEST_F(InvBags, EventsOfOtherBagsNeverTouchAPane) {
    HFrame pane = Put(InvBagProc, 0, {0, 100, 211, 256}, 2, kInvBagNoPanel);
    Item(22, 11);
    Item(23, 11);
    Place(22, kBagId + 1, 5);  // bag 1, slot 5
    EXPECT_EQ(0u, ItemShown(SlotOf(pane, 5)));
    Place(23, kBagId + 0, 5);
    EXPECT_EQ(23u, ItemShown(SlotOf(pane, 5)));
    const uint32_t otherGone[4] = {kInv, 21, 1, 3};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(otherGone), 0);
    EXPECT_EQ(20u, ItemShown(SlotOf(pane, 0)));
    const uint32_t gone[4] = {kInv, 20, 0, 0};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(gone), 0);
    EXPECT_EQ(0u, ItemShown(SlotOf(pane, 0)));
    // Bags 2 and 3 swapping leave it; bag 0 swapped away closes it.
    const uint32_t swapOthers[3] = {kInv, 2, 3};
    FrBroadcast(kItCliEventBagsSwapped.code, uintptr_t(swapOthers), 0);
    EXPECT_TRUE(FrIsValid(pane));
    const uint32_t swapMine[3] = {kInv, 3, 0};
    FrBroadcast(kItCliEventBagsSwapped.code, uintptr_t(swapMine), 0);
    EXPECT_FALSE(FrIsValid(pane));
}

TEST_F(InvBags, ADropOnASlotAsksToMoveTheItemThere) {
    HFrame pane = Put(InvBagProc, 0, {0, 100, 211, 256}, 2, kInvBagNoPanel);
    static const struct {
        uint32_t item, split;
        std::vector<uint32_t> record;
    } kCases[] = {{21, 0, {21, 0, 7, 0}}, {21, 1, {21, 0, 7, 1}}, {20, 1, {20, 0, 7, 0}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.item << " split " << c.split);
        s_heard.clear();
        const InvSlotDrop drop = {c.item, c.split};
        FrNotify(SlotOf(pane, 7), kInvSlotNotifyDrop, &drop);
        EXPECT_EQ((std::vector<Heard>{{kInvEvtMoveItem.code, c.record}}), s_heard);
    }
    // Onto the pane itself: any free slot.
    s_heard.clear();
    const InvSlotDrop drop = {21, 1};
    FrSend(pane, kInvBagDeposit, &drop);
    EXPECT_EQ((std::vector<Heard>{{kInvEvtMoveItem.code, {21, 0, kInvAnySlot, 1}}}), s_heard);
}

TEST_F(InvBags, ADoubleClickUsesTheItemByItsKind) {
    constexpr uint32_t kByType = 0x1000000;
    Item(24, 2);                                   // a weapon: worn
    Item(25, 9, kByType);                          // used at once
    Item(26, 8, kByType);                          // a kit: used on another item
    Item(27, 3);                                   // a bag item not in use: installed
    Item(28, 11);                                  // nothing to do
    Item(29, 29, kByType, 1, {Modifier(606, 7)});  // a component used at once
    Item(30, 29, kByType, 1, {Modifier(606, 1)});  // a component used on another item
    static const struct {
        uint32_t item;
        std::vector<uint32_t> sent;  // the first two words of the one message, or none
        std::vector<Heard> heard;
        bool targeting;
        std::vector<uint32_t> sounds;
    } kCases[] = {
        {24, {}, {}, false, {}},  // no agent named yet: see below
        {25, {0x84, 25}, {}, false, {}},
        {26, {}, {}, true, {}},
        {27, {0x71, 27}, {}, false, {}},
        {28, {}, {}, false, {}},
        {29, {0x84, 29}, {}, false, {}},
        {30, {}, {}, true, {91621}},
    };
    HFrame pane = Put(InvBagProc, 0, {0, 100, 211, 256}, 2, kInvBagNoPanel);
    uint32_t slot = 5;  // one slot each, from the second row
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.item);
        s_sent.clear();
        s_heard.clear();
        s_sounds.clear();
        Place(c.item, kBagId + 0, slot);
        ASSERT_EQ(c.item, ItemShown(SlotOf(pane, slot)));
        // The pane's rows from its top, 50 apart, below a margin of 4.
        const float x = 4 + 41.0f * float(slot % 5) + 19, y = 100 + 156 - 4 - 50.0f * float(slot / 5) - 24;
        const Vec2 p = OnScreen({x, y});
        Down(CtlTest::kLeft, p, CtlTest::kLeftBit, 1);
        Up(CtlTest::kLeft, p, 0);
        if (c.sent.empty()) {
            EXPECT_TRUE(s_sent.empty());
        } else {
            ASSERT_EQ(1u, s_sent.size());
            ASSERT_LE(2u, s_sent[0].size());
            EXPECT_EQ(c.sent, std::vector<uint32_t>(s_sent[0].begin(), s_sent[0].begin() + 2));
        }
        EXPECT_EQ(c.heard, s_heard);
        EXPECT_EQ(c.targeting, FrIsDragging() != 0);
        EXPECT_EQ(c.sounds, s_sounds);
        if (FrIsDragging())
            FrDragCancel();
        ++slot;
    }
}

// An item to wear goes to the agent the equipment windows name, or to the
// controlled one; with neither named yet it is refused with a line. The
// game view, hearing the request, wears it only on an agent the character
// client holds as a wearer: agent 77 is refused there with a line and
// nothing is sent until the server activates it as a hero, then the hero's
// equip request goes out.
TEST_F(InvBags, ADoubleClickWearsOnlyOnANamedAgent) {
    Item(24, 2);
    HFrame pane = Put(InvBagProc, 0, {0, 100, 211, 256}, 2, kInvBagNoPanel);
    Place(24, kBagId + 0, 5);
    ASSERT_EQ(24u, ItemShown(SlotOf(pane, 5)));
    const Vec2 p = OnScreen({4 + 19, 100 + 156 - 4 - 50.0f - 24});
    static uint32_t s_named;
    const FrReceiver name = [](uint32_t, uintptr_t w, uintptr_t) { *reinterpret_cast<uint32_t*>(w) = s_named; };
    FrRegisterBroadcast(name, kInvEvtEquipAgent);
    // The game view's part, over a character client of the test's own
    // whose messages are written down.
    const FrReceiver view = [](uint32_t, uintptr_t w, uintptr_t) {
        GmViewOnItemEquip(reinterpret_cast<const GmEquipRequest*>(w));
    };
    FrRegisterBroadcast(view, kGmEvtItemEquip);
    ASSERT_FALSE(PropGet(kPropSlotCharacter));
    PropSet(kPropSlotCharacter, ChCliContextCreate());
    static std::vector<std::vector<uint32_t>> s_worn;
    s_worn.clear();
    ChCliAttach([](uint32_t id, uint32_t size, const void* fields) {
        std::vector<uint32_t> words(1 + size / 4, id);
        std::memcpy(words.data() + 1, fields, size / 4 * 4);
        s_worn.push_back(words);
    });
    static const struct {
        const char* what;
        uint32_t agent;
        bool activated;  // the server made agent 77 a hero first
        std::vector<std::vector<uint32_t>> worn;
        const wchar_t* line;
    } kCases[] = {
        {"no agent named", 0, false, {}, L"InvBagProc(): item 24: no agent to equip it on"},
        {"an agent that is no hero", 77, false, {},
         L"GmViewOnItemEquip(): item 24: agent 77 is neither the controlled character nor a hero"},
        {"a hero", 77, true, {{0x37, 77, 24}}, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.activated)
            HeroActivate(5, 77, 901, 0);
        s_named = c.agent;
        s_heard.clear();
        s_worn.clear();
        LogLines log;
        Down(CtlTest::kLeft, p, CtlTest::kLeftBit, 1);
        Up(CtlTest::kLeft, p, 0);
        if (c.agent)
            EXPECT_EQ((std::vector<Heard>{{kGmEvtItemEquip.code, {24, c.agent}}}), s_heard);
        else
            EXPECT_TRUE(s_heard.empty());
        EXPECT_EQ(c.worn, s_worn);
        if (c.line)
            EXPECT_EQ(1, log.Count(c.line, 2));
    }
    ChCliDetach();
    ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
    PropSet(kPropSlotCharacter, nullptr);
    FrUnregisterBroadcast(view, kGmEvtItemEquip);
    FrUnregisterBroadcast(name, kInvEvtEquipAgent);
}

// The game view's part: a stand-in view that answers its children as the
// view does, with the registry opening the windows.
uintptr_t ViewStandIn(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code)
        return GmViewOnChildNotify(m->frame, reinterpret_cast<const FrNotifyRecord*>(w));
    return FrDefProc(m, w, l);
}

TEST_F(InvBags, TheViewKeepsTheInventoryBesideTheAllBagsWindow) {
    constexpr uint32_t kRowInventory = 17, kRowAllBags = 19;
    HFrame view = Put(ViewStandIn, 0, {0, 0, 1280, 880}, 6);
    PrSetNumber(kInvPrefBag, 1);
    HFrame inventory = GmViewOpenWindow(view, kRowInventory, 1, 0);
    ASSERT_TRUE(inventory);
    auto openBag = [&] {
        uint32_t bag = 99;
        FrSend(inventory, kInvGetOpenBag, {}, &bag);
        return bag;
    };
    EXPECT_EQ(0u, openBag());
    HFrame allBags = GmViewOpenWindow(view, kRowAllBags, 1, 0);
    ASSERT_TRUE(allBags);
    EXPECT_EQ(4u, openBag()) << "the others are in the all-bags window";
    FrSend(inventory, kInvOpenBag, InvBagIndex(1));
    EXPECT_EQ(4u, openBag()) << "not while the all-bags window is open";
    // The player's own choice closes the all-bags window.
    FrNotifyParent(FrGetChild(inventory, kInvChildBagBar), kInvBagsNotifyClicked.code, 1, 0);
    EXPECT_FALSE(FrIsValid(allBags));
    EXPECT_EQ(1u, openBag());
}

// The Inventory window under the parent, whose answer to every
// notification says whether the all-bags window is open.
class InvInventory : public InvBags {
protected:
    HFrame window = 0;
    uint32_t keyMap[kFrKeyMapCount] = {};
    void SetUp() override {
        InvBags::SetUp();
        FrGetKeyMap(kFrKeyMapCount, keyMap);
    }
    void TearDown() override {
        FrSetKeyMap(kFrKeyMapCount, keyMap);
        FrTest::s_behaviour[0].answer = 0;
        InvBags::TearDown();
    }
    void Open(uint32_t allBagsOpen) {
        FrTest::s_behaviour[0].answer = allBagsOpen;
        window = Put(InventoryProc, 0, {100, 100, 500, 700}, 17, 0x20);
    }
    uint32_t OpenBag() const {
        uint32_t bag = 99;
        FrSend(window, kInvGetOpenBag, {}, &bag);
        return bag;
    }
    void BarClick(uint32_t bag) { FrNotifyParent(FrGetChild(window, kInvChildBagBar), kInvBagsNotifyClicked.code, bag, 0); }
    void BarRest(uint32_t bag) { FrNotifyParent(FrGetChild(window, kInvChildBagBar), kInvBagsNotifyHover.code, bag, 0); }
};

TEST_F(InvInventory, OpeningABagWithoutBagItemClosesTheOpenOne) {
    Open(0);
    EXPECT_EQ(kInvNoBag, OpenBag());
    FrSend(window, kInvOpenBag, InvBagIndex(1));
    EXPECT_EQ(1u, OpenBag());
    EXPECT_TRUE(FrGetChild(window, 1));
    EXPECT_EQ(2u, PrGetNumber(kInvPrefBag));
    FrSend(window, kInvOpenBag, InvBagIndex(2));
    EXPECT_EQ(kInvNoBag, OpenBag());
    EXPECT_FALSE(FrGetChild(window, 1));
    EXPECT_EQ(2u, PrGetNumber(kInvPrefBag)) << "unchanged";
}

TEST_F(InvInventory, TheKeyKeepsABagOpenTogglingClosesIt) {
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    map[49] = 178;  // "1" opens bag 0
    FrSetKeyMap(kFrKeyMapCount, map);
    Open(0);
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        notes.clear();
        KeyDown(49);
        KeyUp(49);
        EXPECT_EQ(0u, OpenBag());
        const std::vector<uint32_t> told = NotesOf(window);
        EXPECT_EQ(1, std::count(told.begin(), told.end(), kInvNotifyPlayerOpened.code));
    }
    FrSend(window, kInvToggleBag, InvBagIndex(0));
    EXPECT_EQ(kInvNoBag, OpenBag());
    // The bag bar toggles too: its click opens the bag and closes it again.
    BarClick(3);
    EXPECT_EQ(3u, OpenBag());
    BarClick(3);
    EXPECT_EQ(kInvNoBag, OpenBag());
    BarClick(3);
    EXPECT_EQ(3u, OpenBag());
}

TEST_F(InvInventory, WhichBagShowsOnOpening) {
    static const struct {
        const char* name;
        uint32_t allBags, preferred, shown;
    } kCases[] = {
        {"all-bags window open", 1, 2, 4},
        {"the last bag opened", 0, 2, 1},
        {"none opened yet", 0, 0, kInvNoBag},
        {"the last bag lost its bag item", 0, 3, kInvNoBag},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PrSetNumber(kInvPrefBag, c.preferred);
        Open(c.allBags);
        EXPECT_EQ(c.shown, OpenBag());
        FrDestroy(window);
    }
}

TEST_F(InvInventory, ABagSwappedOrRemovedClosesItsPane) {
    Open(0);
    FrSend(window, kInvOpenBag, InvBagIndex(0));
    const uint32_t others[3] = {kInv, 1, 3};
    FrBroadcast(kItCliEventBagsSwapped.code, uintptr_t(others), 0);
    EXPECT_EQ(0u, OpenBag());
    const uint32_t mine[3] = {kInv, 1, 0};
    FrBroadcast(kItCliEventBagsSwapped.code, uintptr_t(mine), 0);
    EXPECT_EQ(kInvNoBag, OpenBag());
    EXPECT_FALSE(FrGetChild(window, 0));

    FrSend(window, kInvOpenBag, InvBagIndex(3));
    const uint32_t removed[2] = {kInv, 3};
    FrBroadcast(kItCliEventBagRemoved.code, uintptr_t(removed), 0);
    EXPECT_EQ(kInvNoBag, OpenBag());
}

TEST_F(InvInventory, ARestingDragKeepsTheOldPaneHiddenUntilItEnds) {
    Open(0);
    FrSend(window, kInvOpenBag, InvBagIndex(0));
    HFrame first = FrGetChild(window, 0);
    BarRest(1);
    EXPECT_EQ(1u, OpenBag());
    ASSERT_TRUE(FrIsValid(first));
    EXPECT_FALSE(FrIsShown(first));
    // The drag from one of its slots ended: the hidden pane goes.
    FrNotifyParent(FrGetChild(window, 1), kInvBagNotifyDragEnded.code, 0, 0);
    EXPECT_FALSE(FrIsValid(first));
    EXPECT_TRUE(FrGetChild(window, 1));
}

// The all-bags window opens at least 240 x 200 when nothing sizes it, and a
// resize leaves it no smaller.
TEST_F(InvBags, TheAllBagsWindowHasItsDefaultSize) {
    HFrame window = Put(InvAggregateProc, 0, {0, 0, 0, 0}, 19, 0x20);
    Vec2 least{}, size{};
    FrGetMinSize(&least, window);
    EXPECT_EQ(240.0f, least.x);
    EXPECT_EQ(200.0f, least.y);
    FrGetPlacementInfo(window, nullptr, &size, nullptr, nullptr);
    EXPECT_GE(size.x, 240.0f);
    EXPECT_GE(size.y, 200.0f);
    FrDestroy(window);
}

TEST_F(InvBags, TheCompactAllBagsListContinuesRows) {
    for (uint32_t compact : {0u, 1u}) {
        SCOPED_TRACE(compact);
        PrSetFlag(kInvPrefCompact, compact);
        HFrame window = Put(InvAggregateProc, 0, {0, 0, 211, 600}, 19, 0x20);
        HFrame list = InvAggregateGetList(window);
        HFrame bag0 = CtlFrameListGetItem(list, 0);
        HFrame bag1 = CtlFrameListGetItem(list, 1);
        ASSERT_TRUE(bag0 && bag1);
        const InvBagGrid g = InvBagMeasureGrid(FrTestStyle(bag1, ~0u), 211, 1, kSlots[1]);
        EXPECT_EQ(compact ? 2u : 0u, g.offset);
        FrDestroy(window);
    }
}

}  // namespace
