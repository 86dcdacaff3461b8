#include "CtlButton.h"
#include "FrCodes.h"
#include "VnTestSupport.h"
#include "CtlText.h"
#include "FrTip.h"

// The bag switches and the pane of the player's items: which bags show,
// the rows the item client's events add and remove, the one selection and
// where it goes, and the headings.

namespace {

// What the pane told its page: the code and the item (for 8 the item the
// wparam points at, 0 for none).
struct Told {
    uint32_t code;
    uint32_t item;
    bool operator==(const Told&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Told& t) { return out << t.code << ":" << t.item; }
std::vector<Told> s_told;
uintptr_t PageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        const auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        if (n->code == kVnInventoryNotifySelected.code)
            s_told.push_back({n->code, n->wparam ? *reinterpret_cast<const uint32_t*>(n->wparam) : 0});
        else if (n->code >= 6)
            s_told.push_back({n->code, uint32_t(n->wparam)});
    }
    return FrDefProc(m, w, l);
}

class VnInventory : public VnTest {
protected:
    static constexpr uint32_t kBagItem0 = 900, kBagItem1 = 901, kBagItem2 = 902;
    static constexpr uint32_t kBagId0 = 201, kBagId1 = 202, kBagId2 = 203;
    HFrame page = 0, pane = 0;

    void SetUp() override {
        VnTest::SetUp();
        s_told.clear();
        // Equipment, bags 0 to 2 with their bag items; no bag in 3 and 4.
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        AddBag(kInv, 2, 0, kEquipBag, 9);
        const uint32_t bags[3][2] = {{kBagItem0, kBagId0}, {kBagItem1, kBagId1}, {kBagItem2, kBagId2}};
        for (uint32_t b = 0; b < 3; ++b) {
            PutValued(bags[b][0], 0, 1, 3);
            InstallBag(kInv, bags[b][0], b, bags[b][1]);
        }
        for (uint32_t flag : {61u, 62u, 64u, 79u})
            prefs[flag] = 1;
        page = FrCreate(0, 0x20, 1, PageProc, 0, nullptr);
        FrSetRect(page, {100, 100}, {400, 500});
    }
    void Open(uint32_t selectorStyle = 0, VnInventoryFilter filter = nullptr) {
        const VnPlayerInventoryParam param = {selectorStyle, filter, 0, VnItemProc};
        pane = FrCreate(page, 0, 3, VnPlayerInventoryProc, uintptr_t(&param), nullptr);
        FrSetRect(pane, {0, 0}, {400, 500});
        FrLayoutAll();
    }
    static void Item(uint32_t id, uint32_t bagId, uint32_t slot, uint32_t value = 10, uint32_t quantity = 1) {
        PutValued(id, value, quantity);
        Place(kInv, id, bagId, slot);
    }
    static void Move(uint32_t id, uint32_t bagId, uint32_t slot) {
        ItCliOnMsg14E(ItemMsgRecord(ItemMsgFormat::kRecv14E, {kInv, id, bagId, slot}).Data(), nullptr);
    }
    static std::vector<Told> TakeTold() {
        std::vector<Told> out;
        out.swap(s_told);
        return out;
    }
    HFrame Selector() const { return FrGetChild(pane, kVnInventoryChildBags); }
    HFrame Button(uint32_t bag) const { return FrGetChild(Selector(), int32_t(bag)); }
    bool Checked(uint32_t bag) const {
        uint32_t on = 0;
        FrSend(Button(bag), kCtlBtnGetChecked, {}, &on);
        return on != 0;
    }
    HFrame List() const { return CtlViewGetContent(FrGetChild(pane, kVnInventoryChildList)); }
    HFrame SubList(uint32_t bag) const { return CtlFrameListGetItem(List(), VnInventoryListId(bag)); }
    HFrame Heading(uint32_t bag) const { return CtlFrameListGetItem(List(), VnInventoryHeadingId(bag)); }
    bool BagShown(uint32_t bag) const { return FrIsShown(SubList(bag)) && FrIsShown(Heading(bag)); }
    HFrame Row(uint32_t bag, uint32_t item) const { return CtlFrameListGetItem(SubList(bag), int32_t(item)); }
    uint32_t Rows(uint32_t bag) const {
        uint32_t n = 0;
        for (HFrame f = FrGetChildByOrder(SubList(bag), kFrFirstChild, 0); f; f = FrGetChildByOrder(SubList(bag), kFrNextChild, f))
            ++n;
        return n;
    }
    // The last selection the page was told of.
    static uint32_t Selected(const std::vector<Told>& told) {
        uint32_t item = ~0u;
        for (const Told& t : told)
            if (t.code == kVnInventoryNotifySelected.code)
                item = t.item;
        return item;
    }
    // A heading's source words without the closing 0.
    static Words HeadingWords(HFrame heading) {
        Words words = LabelWords(heading);
        while (!words.empty() && !words.back())
            words.pop_back();
        return words;
    }
    void Toggle(uint32_t bag) const { FrSend(Button(bag), kCtlBtnClick); }
};

}  // namespace

TEST(VnBagSwitch, PreferenceFlagsAndImageCells) {
    const uint32_t kFlags[][2] = {{0, 61}, {1, 62}, {2, 63}, {3, 64}, {4, 79}, {21, 93}, {5, 93}, {20, 93}};
    for (const auto& f : kFlags)
        EXPECT_EQ(f[1], VnBagPrefFlag(f[0])) << f[0];
    const struct {
        uint32_t bag;
        bool enabled, pressed, checked;
        int32_t cell;
    } kCells[] = {
        {0, true, false, false, 0},  {4, true, false, false, 0},  {0, true, false, true, 2},  {4, true, true, true, 3},
        {1, true, true, false, 5},   {2, false, false, true, 9},  {3, true, false, true, 14}, {21, true, false, false, 16},
        {21, false, true, true, 17}, {5, true, false, false, -1}, {20, true, true, true, -1},
    };
    for (const auto& c : kCells) {
        SCOPED_TRACE(testing::Message() << c.bag << " " << c.enabled << c.pressed << c.checked);
        EXPECT_EQ(c.cell, VnBagButtonImage(c.bag, c.enabled, c.pressed, c.checked));
    }
}

// Bag 2's flag is off: the pane opens without it; switching it on keeps
// the flag and shows the bag. A slot without a bag has a dead switch.
TEST_F(VnInventory, SwitchesFollowTheFlagsAndTheBags) {
    Item(10, kBagId2, 0);
    Open();
    EXPECT_TRUE(BagShown(0));
    EXPECT_TRUE(BagShown(1));
    EXPECT_FALSE(BagShown(2));
    EXPECT_FALSE(Checked(2));
    EXPECT_TRUE(FrIsEnabled(Button(2)));
    EXPECT_TRUE(FrHasTip(Button(2)));
    EXPECT_TRUE(FrHasTip(Button(kVnBagEquipped)));
    for (uint32_t bag : {3u, 4u}) {
        SCOPED_TRACE(bag);
        EXPECT_FALSE(FrIsEnabled(Button(bag)));
        EXPECT_FALSE(Checked(bag));
        EXPECT_FALSE(FrHasTip(Button(bag)));
        EXPECT_FALSE(BagShown(bag));
    }
    Toggle(2);
    EXPECT_EQ(1u, prefs[63]);
    EXPECT_TRUE(BagShown(2));
    Toggle(2);
    EXPECT_EQ(0u, prefs[63]);
    EXPECT_FALSE(BagShown(2));
}

TEST_F(VnInventory, EquippedSwitchIsNeverKept) {
    Open();
    EXPECT_FALSE(Checked(kVnBagEquipped));
    EXPECT_FALSE(BagShown(kVnBagEquipped));
    const auto before = prefs;
    Toggle(kVnBagEquipped);
    EXPECT_TRUE(BagShown(kVnBagEquipped));
    Toggle(kVnBagEquipped);
    EXPECT_EQ(before, prefs);
    FrDestroy(pane);
    Open(kVnBagSelectEquippedOn);
    EXPECT_TRUE(Checked(kVnBagEquipped));
    EXPECT_TRUE(BagShown(kVnBagEquipped));
}

// The bag of a checked switch goes away: the switch goes off and dead and
// the bag's part hides, but its flag stays on. A bag that comes back
// switches itself on.
TEST_F(VnInventory, ARemovedBagHidesButKeepsItsFlag) {
    Item(10, kBagId1, 0);
    Open();
    ASSERT_TRUE(BagShown(1));
    ItCliOnMsg151(ItemMsgRecord(ItemMsgFormat::kRecv151, {kInv, kBagId1}).Data(), nullptr);
    EXPECT_FALSE(Checked(1));
    EXPECT_FALSE(FrIsEnabled(Button(1)));
    EXPECT_FALSE(BagShown(1));
    EXPECT_EQ(1u, prefs[62]);
    PutValued(905, 0, 1, 3);
    InstallBag(kInv, 905, 3, 206);
    EXPECT_TRUE(Checked(3));
    EXPECT_TRUE(FrIsEnabled(Button(3)));
    EXPECT_TRUE(BagShown(3));
}

// The first shown row is selected at once; a move between bags arrives as
// a removal and an addition: the selection goes on to the next row and is
// not given back.
TEST_F(VnInventory, AMovedSelectionGoesOnAndStaysThere) {
    Item(10, kBagId0, 0);
    Item(11, kBagId0, 1);
    Open();
    EXPECT_EQ(10u, Selected(TakeTold()));
    Move(10, kBagId1, 0);
    EXPECT_EQ((std::vector<Told>{{kVnInventoryNotifySelected.code, 11}, {kVnInventoryNotifyAdded.code, 10}}), TakeTold());
    EXPECT_FALSE(Row(0, 10));
    EXPECT_TRUE(Row(1, 10));
    // Into a bag that is off: the selection goes to the row in bag 1.
    Move(11, kBagId2, 0);
    EXPECT_EQ((std::vector<Told>{{kVnInventoryNotifySelected.code, 10}, {kVnInventoryNotifyAdded.code, 11}}), TakeTold());
}

TEST_F(VnInventory, AnItemPlacedAgainIsNotDoubled) {
    Item(10, kBagId0, 0);
    Item(11, kBagId0, 1);
    Open();
    TakeTold();
    const uint32_t placed[4] = {kInv, 10, 0, 0};
    FrBroadcast(kItCliEventItemPlaced.code, uintptr_t(placed), 0);
    EXPECT_EQ(2u, Rows(0));
    EXPECT_EQ((std::vector<Told>{{kVnInventoryNotifyAdded.code, 10}}), TakeTold());
    // Events of other inventories and of bags past 4 change nothing.
    const uint32_t other[4] = {kInv + 1, 12, 0, 0}, storage[4] = {kInv, 12, 7, 0};
    FrBroadcast(kItCliEventItemPlaced.code, uintptr_t(other), 0);
    FrBroadcast(kItCliEventItemPlaced.code, uintptr_t(storage), 0);
    EXPECT_EQ(2u, Rows(0));
    EXPECT_TRUE(TakeTold().empty());
}

// Hiding the selected row's bag selects the first row of the next bag
// that is on; with none after it, the last row of one before it.
TEST_F(VnInventory, HidingTheSelectedBagMovesTheSelection) {
    prefs[63] = 1;
    Item(10, kBagId0, 0);
    Item(11, kBagId0, 1);
    Item(20, kBagId1, 0);
    Item(30, kBagId2, 0);
    Open();
    EXPECT_EQ(10u, Selected(TakeTold()));
    Toggle(0);
    EXPECT_EQ(20u, Selected(TakeTold()));
    Toggle(0);
    MouseClick(Row(2, 30));
    EXPECT_EQ(30u, Selected(TakeTold()));
    Toggle(2);  // nothing on after bag 2: back to bag 1's last row
    EXPECT_EQ(20u, Selected(TakeTold()));
    Toggle(1);
    EXPECT_EQ(11u, Selected(TakeTold()));
    Toggle(0);  // nothing on at all
    EXPECT_EQ(0u, Selected(TakeTold()));
    Toggle(1);  // a bag with rows shows while nothing is selected
    EXPECT_EQ(20u, Selected(TakeTold()));
}

TEST_F(VnInventory, EquippedItemsAreListedButNotFoundByTheCodes) {
    Item(10, kBagId0, 0);
    PutValued(40, 10);
    Place(kInv, 40, kEquipBag, 2);
    Open(kVnBagSelectEquippedOn);
    EXPECT_TRUE(Row(kVnBagEquipped, 40));
    HFrame found = 1;
    FrSend(pane, kVnInventoryFindRow, 40, &found);
    EXPECT_EQ(0u, found);
    uint32_t shown = 1;
    FrSend(pane, kVnInventoryIsShown, 40, &shown);
    EXPECT_EQ(0u, shown);
    FrSend(pane, kVnInventoryFindRow, 10, &found);
    EXPECT_EQ(Row(0, 10), found);
    FrSend(pane, kVnInventoryIsShown, 10, &shown);
    EXPECT_EQ(1u, shown);
    // Unequipping takes its row away.
    ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, 40}).Data(), nullptr);
    EXPECT_FALSE(Row(kVnBagEquipped, 40));
}

// A bag without shown rows is headed by its name marked empty; the
// equipped heading is fixed.
TEST_F(VnInventory, HeadingsNameTheBagsAndMarkEmptyOnes) {
    Item(10, kBagId0, 0);
    Open(kVnBagSelectEquippedOn);
    auto name = [](uint32_t bagItem) { return Encoded(ItCliGetItemName(bagItem, 2, 0)); };
    auto empty = [](uint32_t bagItem) {
        return Encoded(TextEncodeStringArgs(1041, 10, ItCliGetItemName(bagItem, 2, 0), 0));
    };
    EXPECT_EQ(Encoded(TextEncodeString(1042)), HeadingWords(Heading(kVnBagEquipped)));
    EXPECT_EQ(name(kBagItem0), HeadingWords(Heading(0)));
    EXPECT_EQ(empty(kBagItem1), HeadingWords(Heading(1)));
    EXPECT_EQ(Words{}, HeadingWords(Heading(3)));  // no bag item: left as it was
    Move(10, kBagId1, 0);
    EXPECT_EQ(empty(kBagItem0), HeadingWords(Heading(0)));
    EXPECT_EQ(name(kBagItem1), HeadingWords(Heading(1)));
}

// Rows the page's filter hides stay in the list; a change shows them.
TEST_F(VnInventory, FilteredRowsCountAsEmptyAndShowWhenTheFilterLetsThem) {
    static uint32_t hidden = 10;
    Item(10, kBagId0, 0);
    Open(0, [](uint32_t item, uint32_t) { return uint32_t(item == hidden); });
    ASSERT_TRUE(Row(0, 10));
    EXPECT_FALSE(FrIsShown(Row(0, 10)));
    EXPECT_EQ(Encoded(TextEncodeStringArgs(1041, 10, ItCliGetItemName(kBagItem0, 2, 0), 0)), HeadingWords(Heading(0)));
    EXPECT_EQ(~0u, Selected(TakeTold()));  // nothing shown, nothing selected
    hidden = 0;
    const uint32_t changed[1] = {10};
    FrBroadcast(kItCliEventItemChanged.code, uintptr_t(changed), 0);
    EXPECT_TRUE(FrIsShown(Row(0, 10)));
}

TEST_F(VnInventory, ClicksSelectAndDoubleClicksGoToThePage) {
    Item(10, kBagId0, 0);
    Item(11, kBagId0, 1);
    Open();
    TakeTold();
    MouseClick(Row(0, 11));
    EXPECT_EQ((std::vector<Told>{{kVnInventoryNotifySelected.code, 11}}), TakeTold());
    MouseClick(Row(0, 11), 1);
    EXPECT_EQ((std::vector<Told>{{kVnInventoryNotifyDoubleClick.code, 11}}), TakeTold());
}
