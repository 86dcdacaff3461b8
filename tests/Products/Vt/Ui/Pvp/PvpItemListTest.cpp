#include "PvpTestSupport.h"
#include "CtlText.h"
#include "TextApi.h"

namespace {

using namespace PvpTest;

TEST(PvpRules, PagesSlotsAndDefaultTypes) {
    const uint32_t slots[kPvpPages] = {0, 0, 1, 4, 2, 6, 3, 5};
    for (uint32_t page = 0; page < kPvpPages; ++page)
        EXPECT_EQ(slots[page], PvpPageSlot(page)) << page;
    static const struct {
        uint32_t page, type, fits;
    } kFits[] = {{0, 5, 1}, {0, 35, 1}, {0, 2, 0}, {1, 2, 1}, {1, 36, 1}, {2, 39, 1},
                 {2, 5, 0}, {3, 16, 1}, {4, 7, 1}, {5, 13, 1}, {6, 19, 1}, {7, 4, 1},
                 {7, 16, 0}, {8, 4, 0}};
    for (const auto& c : kFits)
        EXPECT_EQ(c.fits, PvpItemTypeFitsPage(c.page, c.type)) << c.page << " " << c.type;
    const uint32_t defaults[10] = {46, 46, 7, 19, 16, 4, 13, 46, 46, 46};
    for (uint32_t slot = 0; slot < 10; ++slot)
        EXPECT_EQ(defaults[slot], PvpSlotDefaultType(slot)) << slot;
}

TEST(PvpRules, UpgradeClassesOfItemTypes) {
    static const struct {
        uint32_t type, upgradeClass, fits;
    } kCases[] = {
        {5, 5, 1},   {5, 37, 1},  {5, 38, 1},  {5, 40, 1},  {5, 39, 0},  {36, 38, 1}, {4, 0, 1},   {4, 4, 1},
        {4, 37, 0},  {19, 0, 1},  {12, 39, 1}, {12, 40, 1}, {12, 37, 0}, {24, 24, 1}, {22, 41, 1}, {26, 37, 1},
        {26, 38, 0}, {46, 0, 1},  {46, 99, 1}, {30, 30, 1}, {30, 40, 0}, {0, 0, 1},   {0, 40, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.fits, PvpUpgradeFitsItemType(c.type, c.upgradeClass)) << c.type << " " << c.upgradeClass;
}

struct PvpItemList : PvpFixture {};

// Enabled rows of a kind in common, the list's profession or any, of a
// type that the page takes and whose slot is the list's.
TEST_F(PvpItemList, OffersTheItemsOfThePageAndSlot) {
    HFrame list = List(kOwn, 0xFFFFFFFF, 0);
    const PvpListConfig page0 = {kOwn, 0, kPvpAnyType, 1, 0};
    FrSend(list, kPvpListConfigure, &page0);
    // The equipped item's row is there but hidden: the slot is empty.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 5}), All(list));
    EXPECT_EQ((std::vector<uint32_t>{1, 5}), Shown(list));
    uint32_t rows = 0;
    FrSend(list, kPvpListHasRows, {}, &rows);
    EXPECT_EQ(1u, rows);

    const PvpListConfig profession3 = {kOwn, 0, kPvpAnyType, 3, 0};
    FrSend(list, kPvpListConfigure, &profession3);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 5}), Shown(list));

    const PvpListConfig page4 = {kOwn, 4, kPvpAnyType, 3, 2};
    FrSend(list, kPvpListConfigure, &page4);
    EXPECT_EQ((std::vector<uint32_t>{4, 7}), Shown(list));
}

// A hero gets no armour of the PvP tables: beyond the weapon pages only the
// equipped item's row.
TEST_F(PvpItemList, AHeroOnAnArmourPageGetsOnlyTheEquippedRow) {
    HFrame list = List(kHero, 0xFFFFFFFF, 0);
    const PvpListConfig page4 = {kHero, 4, kPvpAnyType, 1, 2};
    FrSend(list, kPvpListConfigure, &page4);
    EXPECT_EQ((std::vector<uint32_t>{0}), All(list));
    const PvpListConfig page0 = {kHero, 0, kPvpAnyType, 1, 0};
    FrSend(list, kPvpListConfigure, &page0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 5}), All(list));
}

// The rows of one kind that fit the item type, and "none" beside them;
// a type that none fits leaves the list empty, without "none".
TEST_F(PvpItemList, UpgradeListsFollowTheItemType) {
    HFrame list = List(kOwn, kPvpUpgradeKindA, 1);
    const PvpListConfig type5 = {kOwn, 0, 5, 1, 0};
    FrSend(list, kPvpListConfigure, &type5);
    // All locked: by sort key after "none".
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 1}), All(list));

    const PvpListConfig type12 = {kOwn, 2, 12, 1, 1};
    FrSend(list, kPvpListConfigure, &type12);
    EXPECT_TRUE(All(list).empty());
    uint32_t rows = 1;
    FrSend(list, kPvpListHasRows, {}, &rows);
    EXPECT_EQ(0u, rows);
}

// An upgrade list is titled with its part's name for the item type, or has
// no title where the type's part has none; item lists keep their own title.
TEST_F(PvpItemList, TitlesNameTheUpgradePartOfTheItemType) {
    auto title = [](HFrame list) -> std::u16string {
        HFrame text = FrGetChild(list, kPvpListTitle);
        if (!FrIsShown(text))
            return u"(hidden)";
        Array<wchar_t> source;
        FrSend(text, kCtlTextGetSource, {}, &source);
        return source.Count() ? std::u16string(reinterpret_cast<const char16_t*>(source.Data())) : u"";
    };
    auto encoded = [](uint32_t part) {
        return std::u16string(
            reinterpret_cast<const char16_t*>(TextEncodeStringArgs(54505, 10, TextEncodeString(part), 0)));
    };
    static const struct {
        uint32_t mask, type, page, slot, part;  // part 0: no title
    } kCases[] = {
        {kPvpUpgradeKindA, 5, 0, 0, 8625},  // a weapon's first part
        {kPvpUpgradeKindB, 5, 0, 0, 8637},  // and its second
        {kPvpUpgradeKindA, 12, 2, 1, 0},    // types 12, 22, 24 name only their second part
        {kPvpUpgradeKindB, 12, 2, 1, 39659},
        {kPvpUpgradeKindA, 4, 7, 5, 53717},  // armour
        {kPvpUpgradeKindB, 4, 7, 5, 8629},
        {kPvpUpgradeKindC, 4, 7, 5, 39906},  // the third kind's fixed name
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mask << " " << c.type);
        HFrame list = List(kOwn, c.mask, 1);
        const PvpListConfig config = {kOwn, c.page, c.type, 1, c.slot};
        FrSend(list, kPvpListConfigure, &config);
        EXPECT_EQ(c.part ? encoded(c.part) : u"(hidden)", title(list));
        FrDestroy(list);
    }
    HFrame items = List(kOwn, 0xFFFFFFFF, 0);
    const PvpListConfig page0 = {kOwn, 0, kPvpAnyType, 1, 0};
    FrSend(items, kPvpListConfigure, &page0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(TextEncodeString(394))), title(items));
}

// Unlocked upgrades come first; a locked one is grey and cannot be
// highlighted.
TEST_F(PvpItemList, LockedUpgradesAreGreyAndLast) {
    Unlock(1);
    HFrame list = List(kOwn, kPvpUpgradeKindA, 1);
    const PvpListConfig type5 = {kOwn, 0, 5, 1, 0};
    FrSend(list, kPvpListConfigure, &type5);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), All(list));
    EXPECT_EQ(0u, PvpUpgradeLocked(1));
    EXPECT_EQ(1u, PvpUpgradeLocked(2));

    uint32_t colour = 0;
    FrSend(FrGetChild(RowOf(list, 2), kPvpEntryName), kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFB4B4B4u, colour);
    FrSend(FrGetChild(RowOf(list, 1), kPvpEntryName), kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFFFEAB8u, colour);
    FrSend(FrGetChild(RowOf(list, 2), kPvpEntryDescription), kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFA0A0A0u, colour);

    for (uint32_t index : {1u, 2u}) {
        FrSend(RowOf(list, index), kPvpEntrySetHighlight, 1);
        uint32_t state = 9;
        FrSend(RowOf(list, index), kPvpEntryGetHighlight, {}, &state);
        EXPECT_EQ(index == 1 ? 1u : 0u, state) << index;
    }

    // The account unlocks upgrade 2: its row brightens and moves up.
    ASSERT_EQ(1u, AcctCliRecvSetUpgrade(2, 0, 0, nullptr));
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 1, 3}), All(list));
    FrSend(FrGetChild(RowOf(list, 2), kPvpEntryName), kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFFFEAB8u, colour);
}

// Selecting a hidden row moves the selection to the first shown row, and
// the page hears of it; a visible row is selected silently.
TEST_F(PvpItemList, AHiddenRowsSelectionFallsToTheFirstShown) {
    HFrame list = List(kOwn, 0xFFFFFFFF, 0);
    const PvpListConfig page0 = {kOwn, 0, kPvpAnyType, 1, 0};
    FrSend(list, kPvpListConfigure, &page0);
    TakeHeard();
    FrSend(list, kPvpListSelect, int32_t(5));
    EXPECT_EQ(5, Selection(list));
    EXPECT_TRUE(TakeHeard().empty());

    FrSend(list, kPvpListSelect, int32_t(0));
    EXPECT_EQ(1, Selection(list));
    EXPECT_EQ((std::vector<GmHeard>{{4, kPvpListNotifyChosen.code, {1}}}), TakeHeard());
    uint32_t state = 0;
    FrSend(RowOf(list, 1), kPvpEntryGetHighlight, {}, &state);
    EXPECT_EQ(1u, state);
    FrSend(RowOf(list, 5), kPvpEntryGetHighlight, {}, &state);
    EXPECT_EQ(0u, state);

    // A row that the player picks is chosen, and the page hears of it.
    FrNotify(RowOf(list, 5), kPvpEntryNotifyChosen, 5);
    EXPECT_EQ(5, Selection(list));
    EXPECT_EQ((std::vector<GmHeard>{{4, kPvpListNotifyChosen.code, {5}}}), TakeHeard());
}

// The equipped item's row shows an item made for PvP equipment.
TEST_F(PvpItemList, ShowsTheEquippedRowForAPvpItem) {
    Carried(500, 1, kEquipBag, 0, 5, 0x10000000 | 0x10);
    HFrame list = List(kOwn, 0xFFFFFFFF, 0);
    const PvpListConfig page0 = {kOwn, 0, kPvpAnyType, 1, 0};
    FrSend(list, kPvpListConfigure, &page0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 5}), Shown(list));
}

}  // namespace

namespace {

// The equipped item's row follows the slot: an item made for PvP equipment
// arriving shows it with that item, its leaving hides it again.
TEST_F(PvpItemList, TheEquippedRowFollowsTheSlot) {
    HFrame list = List(kOwn, 0xFFFFFFFF, 0);
    const PvpListConfig page0 = {kOwn, 0, kPvpAnyType, 1, 0};
    FrSend(list, kPvpListConfigure, &page0);
    ASSERT_EQ((std::vector<uint32_t>{1, 5}), Shown(list));
    Carried(501, 1, kEquipBag, 0, 5, 0x10000000 | 0x10);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 5}), Shown(list));
    uint32_t item = 0;
    FrSend(RowOf(list, 0), kPvpEntryGetItem, {}, &item);
    EXPECT_EQ(501u, item);
    // Another slot's item changes nothing.
    Carried(502, 1, kEquipBag, 1, 5, 0x10000000 | 0x10);
    FrSend(RowOf(list, 0), kPvpEntryGetItem, {}, &item);
    EXPECT_EQ(501u, item);
    ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, 501}).Data(), nullptr);
    EXPECT_EQ((std::vector<uint32_t>{1, 5}), Shown(list));
    FrSend(RowOf(list, 0), kPvpEntryGetItem, {}, &item);
    EXPECT_EQ(0u, item);
}

}  // namespace
