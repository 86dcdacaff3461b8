#include "CtlButton.h"
#include "VnTestSupport.h"
#include "FrForm.h"
#include "FrLocal.h"
#include "FrTip.h"
#include "Str.h"
#include "UiGroup.h"

// The item unlock page inside a vendor window: which group an offered item
// joins and which groups open, the replacement of an item, the unlocked
// rows, the price and the Unlock button for a selection, the filter and
// the requests the page sends.

namespace {

constexpr uint32_t kNoModifier = ~0u;

class VnUnlockItem : public VnTest {
protected:
    HFrame parent = 0, window = 0, page = 0;
    std::vector<uint32_t> offered;
    static inline std::vector<uint32_t> choices;
    static uint32_t Choice(uint32_t value) {
        choices.push_back(value);
        return 1;
    }

    void SetUp() override {
        VnTest::SetUp();
        choices.clear();
        VnSetDialogChoiceSender(Choice);
        parent = MakeParent();
        playerProfession = 4;
    }
    void TearDown() override {
        VnSetDialogChoiceSender(nullptr);
        VnTest::TearDown();
    }
    void Open() {
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {700, 700});
        const VnOpenRecord record = {kVnUnlockItem, 77, 0, 1};
        FrSend(window, kVnFrameAddPage, &record);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        FrLayoutAll();
    }
    // An offered item as the server describes it: its class, profession,
    // price (modifier 614, none for an unlocked item) and unlock type
    // (modifier 603's argument).
    static void Offer(uint32_t id, uint32_t profession, uint32_t price, uint32_t type = 0, uint32_t cls = 8) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, cls, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, 1});
        r.Text(4, TextEncodeString(5));
        std::vector<uint32_t> modifiers;
        if (price)
            modifiers.push_back(614u << 20 | price);
        if (type != kNoModifier)
            modifiers.push_back(603u << 20 | type << 8);
        if (!modifiers.empty())
            r.Group(5, 1, modifiers);
        ItCliOnMsg164(r.Data(), nullptr);
        ItCliOnMsg15E(ItemMsgRecord(ItemMsgFormat::kRecv15E, {id, profession}).Data(), nullptr);
    }
    void List(std::vector<uint32_t> ids, uint32_t kind = kVnUnlockItem) {
        offered = std::move(ids);
        const ChCliListsEvent event = {kind, uint32_t(offered.size()), offered.data()};
        FrBroadcast(kChCliEventOfferList.code, uintptr_t(&event), 0);
        FrLayoutAll();
    }
    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame Groups() const { return CtlViewGetContent(Child(kVnUnlockItemChildGroups)); }
    HFrame Group(uint32_t key) const { return CtlFrameListGetItem(Groups(), int32_t(key)); }
    static HFrame Items(HFrame group) { return FrGetChild(group, kVnUnlockGroupChildList); }
    HFrame Row(uint32_t key, uint32_t item) const { return CtlFrameListGetItem(Items(Group(key)), int32_t(item)); }
    HFrame Unlock() const { return Child(kVnUnlockItemChildUnlock); }
    HFrame Price() const { return Child(kVnUnlockItemChildPrice); }
    HFrame Detail() const { return Child(kVnUnlockItemChildDetail); }
    uint32_t DetailItem() const {
        uint32_t item = 9;
        FrSend(Detail(), kVnItemGetItemOut, {}, &item);
        return item;
    }
    void Click(uint32_t key, uint32_t item, FrNotice<> code = kVnItemNotifyClick) {
        HFrame row = Row(key, item);
        ASSERT_TRUE(row) << item;
        FrNotify(row, code);
    }
    static void SetBalance(int32_t points) {
        stats[kVnStatUnlockPoints] = points;
        FrBroadcast(kChCliEventStat.code, kVnStatUnlockPoints, 0);
    }
    static void Replace(uint32_t old, uint32_t replacement, uint32_t kind = kVnUnlockItem) {
        const uint32_t event[3] = {kind, old, replacement};
        FrBroadcast(kChCliEventServiceCost.code, uintptr_t(event), 0);
    }
    static std::vector<int32_t> Order(HFrame list) {
        std::vector<int32_t> ids;
        HFrame f = 0;
        int32_t id = 0;
        CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &f, &id);
        while (f) {
            ids.push_back(id);
            f = 0;
            CtlFrameListFindItem(list, kCtlFrameListAfter, id, &f, &id);
        }
        return ids;
    }
    static uint32_t FormOf(HFrame frame) { return FrGetRecord(frame)->form.formHash; }
    static std::vector<uint32_t> TakeChoices() {
        std::vector<uint32_t> out;
        out.swap(choices);
        return out;
    }
};

}  // namespace

// The own profession's group and group 0 open; others stay closed. An item
// with a non-zero unlock type joins group 0 whatever its profession; the
// first item that needs group 0 decides whether it has a header.
TEST_F(VnUnlockItem, GroupsByProfessionAndUnlockType) {
    Offer(10, 4, 1000);
    Offer(11, 7, 1000);
    Offer(12, 11, 1000);
    Offer(13, 7, 1000, 2);
    Open();
    List({10, 11, 12, 13});
    EXPECT_EQ((std::vector<int32_t>{4, 7, 0}), Order(Groups()));
    EXPECT_TRUE(FrIsShown(Items(Group(4))));
    EXPECT_FALSE(FrIsShown(Items(Group(7))));
    EXPECT_TRUE(FrIsShown(Items(Group(0))));
    EXPECT_TRUE(FrGetChild(Group(0), kVnUnlockGroupChildHeader));
    EXPECT_EQ((std::vector<int32_t>{12, 13}), Order(Items(Group(0))));
    // Opening a closed group shows its items.
    FrNotify(FrGetChild(Group(7), kVnUnlockGroupChildHeader), kUiGroupHeaderNotifyOpen, 1);
    EXPECT_TRUE(FrIsShown(Items(Group(7))));
    // Upgrades first: group 0 has no header.
    List({13, 12, 10});
    EXPECT_EQ((std::vector<int32_t>{0, 4}), Order(Groups()));
    EXPECT_FALSE(FrGetChild(Group(0), kVnUnlockGroupChildHeader));
    // Lists of other kinds are not this page's; an item the client does
    // not know is left out.
    List({11}, kVnUnlockHero);
    EXPECT_TRUE(Group(0));
    List({99, 11});
    EXPECT_EQ((std::vector<int32_t>{7}), Order(Groups()));
}

// A replaced item keeps its place and its selection; a replacement by 0
// removes it.
TEST_F(VnUnlockItem, ReplacedItemKeepsPlaceAndSelection) {
    for (uint32_t id : {20u, 21u, 22u, 23u, 24u})
        Offer(id, 4, 500);
    Open();
    List({20, 21, 22});
    Click(4, 21);
    EXPECT_EQ(21u, DetailItem());
    Replace(21, 23, kVnUnlockHero);
    EXPECT_EQ((std::vector<int32_t>{20, 21, 22}), Order(Items(Group(4))));
    Replace(21, 23);
    EXPECT_EQ((std::vector<int32_t>{20, 23, 22}), Order(Items(Group(4))));
    uint32_t selected = 0;
    FrSend(Group(4), kVnUnlockGroupSelected, {}, &selected);
    EXPECT_EQ(23u, selected);
    EXPECT_EQ(23u, DetailItem());
    // The first item has no item before it: the new one goes before the next.
    Replace(20, 24);
    EXPECT_EQ((std::vector<int32_t>{24, 23, 22}), Order(Items(Group(4))));
    FrSend(Group(4), kVnUnlockGroupSelected, {}, &selected);
    EXPECT_EQ(23u, selected);
    Replace(23, 0);
    EXPECT_EQ((std::vector<int32_t>{24, 22}), Order(Items(Group(4))));
}

// An unlocked item (price 0) shows its tag and the unlocked layouts, in
// the list and in the detail, without a price and with Unlock off.
TEST_F(VnUnlockItem, UnlockedItemShowsTagAndLayouts) {
    HFrame scratch = FrCreate(parent, kFrStyleHidden, 9, CtlTextProc, 0, nullptr);
    const int32_t size[2] = {10, 10};
    // Forms stay for the process: one for a child no row has.
    const FrFormTableRecord record = {99, 0, 0, 10, 10, 0, 0, 0};
    const wchar_t* names[] = {L"VnUnlockItem-Item", L"VnUnlockItem-Item-Unlocked", L"VnUnlockItem-Item-Detail",
                              L"VnUnlockItem-Item-Unlocked-Detail"};
    for (const wchar_t* name : names)
        FrSetLayoutTable(scratch, name, size, 1, &record);
    Offer(30, 4, 0);
    Offer(31, 4, 800);
    stats[kVnStatUnlockPoints] = 5000;
    Open();
    List({30, 31});
    EXPECT_TRUE(FrIsShown(FrGetChild(Row(4, 30), kVnUnlockItemChildTag)));
    EXPECT_FALSE(FrIsShown(FrGetChild(Row(4, 31), kVnUnlockItemChildTag)));
    EXPECT_EQ(StrHashNoCaseW(names[1]), FormOf(Row(4, 30)));
    EXPECT_EQ(StrHashNoCaseW(names[0]), FormOf(Row(4, 31)));
    Click(4, 30);
    FrLayoutAll();
    EXPECT_EQ(StrHashNoCaseW(names[3]), FormOf(Detail()));
    EXPECT_TRUE(FrIsShown(FrGetChild(Detail(), kVnUnlockItemChildTag)));
    EXPECT_FALSE(FrIsShown(Price()));
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    Click(4, 31);
    EXPECT_EQ(StrHashNoCaseW(names[2]), FormOf(Detail()));
    EXPECT_FALSE(FrIsShown(FrGetChild(Detail(), kVnUnlockItemChildTag)));
    EXPECT_TRUE(FrIsEnabled(Unlock()));
}

// Price, class, unlock type and balance decide the price shown and the
// button.
TEST_F(VnUnlockItem, PriceAndButtonByItemAndBalance) {
    const struct {
        uint32_t item, price, type, cls;
        int32_t balance;
        bool shown, enabled;
        uint32_t text;
    } kCases[] = {
        {40, 1000, 0, 8, 1000, true, true, 1075},   {40, 1000, 0, 8, 999, true, false, 1075},
        {41, 500, 2, 8, 1000, true, true, 1075},    {42, 500, 3, 8, 1000, false, false, 3},
        {43, 500, kNoModifier, 1, 1000, true, false, 3}, {44, 0, 0, 8, 1000, false, false, 3},
    };
    std::vector<uint32_t> ids;
    for (const auto& c : kCases) {
        Offer(c.item, 4, c.price, c.type, c.cls);
        ids.push_back(c.item);
    }
    Open();
    List(ids);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " balance " << c.balance);
        SetBalance(c.balance);
        Click(c.item == 40 || c.item == 44 ? 4 : 0, c.item);
        EXPECT_EQ(c.item, DetailItem());
        EXPECT_EQ(c.shown, FrIsShown(Price()) != 0);
        EXPECT_EQ(c.enabled, FrIsEnabled(Unlock()) != 0);
        const uint16_t* text = c.text == 3 ? TextEncodeString(3) : TextEncodeStringArgs(c.text, 1, c.price, 0);
        EXPECT_EQ(WordsOf(text), LabelWords(FrGetChild(Price(), kVnRewardPointsChildText)));
    }
}

// A double click presses Unlock only while it is enabled; the request is a
// one-item transaction and keeps the button off until its result.
TEST_F(VnUnlockItem, DoubleClickUnlocksOnlyWhenEnabled) {
    Offer(40, 4, 1000);
    Open();
    List({40});
    SetBalance(999);
    // A double click's first press selects.
    Click(4, 40);
    Click(4, 40, kVnItemNotifyDoubleClick);
    EXPECT_TRUE(TakeTransactions().empty());
    SetBalance(1000);
    Click(4, 40, kVnItemNotifyDoubleClick);
    EXPECT_EQ((std::vector<VnSentTransaction>{{kVnUnlockItem, 0, {}, {}, 0, {40}, {1}}}), TakeTransactions());
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    const uint32_t failed[2] = {kVnUnlockItem, 3};
    FrBroadcast(kChCliEventServiceValue.code, uintptr_t(failed), 0);
    EXPECT_TRUE(Child(kVnUnlockItemChildError));
    EXPECT_TRUE(FrIsEnabled(Unlock()));
    FrSend(Unlock(), kCtlBtnClick);
    const uint32_t done = kVnUnlockItem;
    FrBroadcast(kChCliEventServiceClose.code, uintptr_t(&done), 0);
    EXPECT_TRUE(Played(144759));
    EXPECT_TRUE(FrIsEnabled(Unlock()));
}

// A new filter asks for its items and empties the groups and the detail
// until the list arrives.
TEST_F(VnUnlockItem, NewFilterEmptiesGroupsAndDetail) {
    Offer(40, 4, 1000);
    Open();
    uint32_t checked = 0;
    FrSend(Child(kVnUnlockItemChildFilterFirst), kCtlBtnGetChecked, {}, &checked);
    EXPECT_EQ(1u, checked);
    List({40});
    Click(4, 40);
    ASSERT_EQ(40u, DetailItem());
    EXPECT_TRUE(TakeChoices().empty());
    FrSend(Child(kVnUnlockItemChildFilterFirst + 1), kCtlBtnClick);
    EXPECT_EQ(std::vector<uint32_t>{0x0F00001Bu}, TakeChoices());
    EXPECT_TRUE(Order(Groups()).empty());
    EXPECT_EQ(0u, DetailItem());
    EXPECT_FALSE(FrIsShown(Price()));
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    List({40});
    EXPECT_EQ((std::vector<int32_t>{4}), Order(Groups()));
}

TEST_F(VnUnlockItem, FilterButtonsImagesAndValues) {
    const uint32_t kBases[][2] = {{0, 0},   {27, 2},  {2, 4},   {15, 6},  {5, 8},   {26, 10},
                                  {32, 12}, {35, 14}, {36, 16}, {40, 18}, {12, 20}, {22, 22}};
    for (const auto& b : kBases) {
        SCOPED_TRACE(b[0]);
        EXPECT_EQ(b[1], VnUnlockItemTypeImage(b[0], false));
        EXPECT_EQ(b[1] + 1, VnUnlockItemTypeImage(b[0], true));
    }
    Open();
    const uint32_t kValues[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
    for (int32_t id = kVnUnlockItemChildFilterFirst; id <= kVnUnlockItemChildFilterLast; ++id) {
        uint32_t value = 99;
        FrSend(Child(id), kVnProfessionGet, {}, &value);
        EXPECT_EQ(kValues[id - kVnUnlockItemChildFilterFirst], value) << id;
        // Every filter's item type names at least one of its upgrade parts.
        EXPECT_TRUE(FrHasTip(Child(id))) << id;
    }
}
