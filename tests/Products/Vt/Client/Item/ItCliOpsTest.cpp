#include "AvCharEquip.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "ItCliWorldTestSupport.h"
#include "ItemName.h"
#include <memory>

// The operations the windows use: reading items, bags and inventories,
// building names, and the requests with their checks and records.

namespace {

constexpr uint32_t kInv = 3;
constexpr uint32_t kEquip = 900;
constexpr uint32_t kCarried = 901;
constexpr uint32_t kCarried2 = 902;
constexpr uint32_t kSpecial = 903;

// Item types: 1 lead hand, 2 off hand, 3 a container, 5 armour.
enum : uint32_t { kLead = 1, kOff = 2, kContainer = 3, kArmour = 5 };

std::wstring Wide(const uint16_t* text) {
    std::wstring w;
    for (; text && *text; ++text)
        w += wchar_t(*text);
    return w;
}

class ItCliOps : public ItCliWorldTest {
protected:
    void SetUp() override {
        ItCliWorldTest::SetUp();
        m_types = std::make_unique<ConstTableSwap<ItemTypeRow>>(
            ItemTypeTable(), std::vector<ItemTypeRow>{{9, 0, 0}, {0, 0, 0}, {1, 0, 0}, {9, 0, 0}, {9, 0, 0},
                                                      {2, 0, 0}, {9, 0, 0}});
    }
    void TearDown() override {
        m_types.reset();
        ItCliWorldTest::TearDown();
    }
    // The own inventory with an equipment bag of 9 slots, two carried bags
    // of 4 at positions 0 and 1 (the second provided by item 60) and the
    // special bag at 6.
    static void Standard() {
        MakeInventory(kInv);
        AddBag(kInv, 2, 0, kEquip, 9);
        AddBag(kInv, 1, 0, kCarried, 4);
        MakeItem(60, kContainer);
        AddBag(kInv, 1, 1, kCarried2, 4, 60);
        AddBag(kInv, 3, 0, kSpecial, 2);
        Take();
    }
    std::unique_ptr<ConstTableSwap<ItemTypeRow>> m_types;
};

// Where an item lies, as the windows read it.
TEST_F(ItCliOps, BagPositionAndEquipSlot) {
    Standard();
    MakeItem(10, kLead);
    MakeItem(11);
    Place(kInv, 11, kCarried, 0);
    MakeItem(12);
    Place(kInv, 12, kCarried2, 1);
    MakeItem(13, kArmour);
    Place(kInv, 13, kEquip, 2);
    MakeItem(14);
    Place(kInv, 14, kSpecial, 1);
    static const struct {
        const char* name;
        uint32_t item, position, equipSlot, slot, inventory;
    } kCases[] = {
        {"in the world", 10, 21, 9, 0, 0},
        {"providing the bag at position 1", 60, 21, 9, 0, kInv},
        {"carried, slot 0", 11, 0, 9, 0, kInv},
        {"carried, slot 1", 12, 1, 9, 1, kInv},
        {"equipped in slot 2", 13, 21, 2, 2, kInv},
        {"in the special bag", 14, 6, 9, 1, kInv},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.position, ItCliGetItemBagPosition(c.item));
        EXPECT_EQ(c.equipSlot, ItCliGetItemEquipSlot(c.item));
        EXPECT_EQ(c.slot, ItCliGetItemSlot(c.item));
        EXPECT_EQ(c.inventory, ItCliGetItemInventory(c.item));
    }
    EXPECT_EQ(0u, ItCliGetItemInventory(99));
    uint32_t position = 0, count = 9;
    ItCliGetContainerInfo(60, &position, &count);
    EXPECT_EQ(1u, position);
    EXPECT_EQ(1u, count);
    ItCliGetContainerInfo(11, &position, &count);
    EXPECT_EQ(21u, position);
    EXPECT_EQ(0u, count);
    // An equippable item is one of a type with a slot, not in the special bag.
    EXPECT_TRUE(ItCliIsItemEquippable(10));
    EXPECT_TRUE(ItCliIsItemEquippable(13));
    EXPECT_FALSE(ItCliIsItemEquippable(60));
    MakeItem(15, kLead);
    Place(kInv, 15, kSpecial, 0);
    EXPECT_FALSE(ItCliIsItemEquippable(15));
    EXPECT_EQ(1u << 2, ItCliGetItemSlotMask(13));
    EXPECT_EQ(0u, ItCliGetItemSlotMask(60));
    EXPECT_EQ(9u, ItCliGetTypeEquipSlot(46));
}

// The cached full name for flags 3 and the item's own quantity; a built
// name otherwise.
TEST_F(ItCliOps, ItemNamesCachedOrBuilt) {
    General(20, 100, kLead);
    Names(20, 1, {(590u << 20) | 3});
    const CItem* item = Item(20);
    ItemNameBuilder* builder = ItemNameBuilderCreate();
    auto expected = [&](uint32_t quantity, bool full, uint32_t flags) {
        const uint16_t *name = nullptr, *single = nullptr;
        ItemNameBuild(builder, item->baseName, quantity, kLead, 0, flags, 0, 0, 0, item->modifierCount,
                      item->modifiers, &name, &single, nullptr);
        return Wide(full ? name : single);
    };
    EXPECT_EQ(item->fullName, ItCliGetItemName(20, 3, 0));
    const std::wstring five = Wide(ItCliGetItemName(20, 3, 5));
    EXPECT_EQ(expected(5, true, 3), five);
    EXPECT_NE(Wide(item->fullName), five);
    const uint16_t* single = ItCliGetItemName(20, 1, 0);
    EXPECT_NE(item->singleName, single);
    EXPECT_EQ(expected(1, false, 1), Wide(single));
    ItemNameBuilderDestroy(builder);

    // flags 0xFF and quantity 0: the cached texts, the custom text line on
    // a copy of the description.
    const uint16_t *name = nullptr, *second = nullptr;
    ItCliBuildItemTextBasic(20, 0xFF, 0, &name, &second);
    EXPECT_EQ(item->fullName, name);
    EXPECT_EQ(item->description, second);
    ItemMsgRecord custom(ItemMsgFormat::kRecv13D, {20});
    const uint16_t text[] = {'M', 'i', 'n', 'e', 0};
    custom.Text(2, text);
    ItCliOnMsg13D(custom.Data(), nullptr);
    const std::wstring before = Wide(item->description);
    ItCliBuildItemTextBasic(20, 0xFF, 0, &name, &second);
    EXPECT_EQ(item->fullName, name);
    EXPECT_NE(item->description, second);
    EXPECT_NE(before, Wide(second));
    EXPECT_EQ(before, Wide(item->description));  // the cache is unchanged
}

// Modifier readers: the first word with the id, else the default.
TEST_F(ItCliOps, ModifierReaders) {
    General(30);
    Names(30);
    General(31);
    Names(31, 1,
          {(647u << 20) | 12, (648u << 20) | 0x3FFFF, (587u << 20) | (5u << 8), (590u << 20) | 7,
           (592u << 20) | (9u << 8), (598u << 20) | 2, (606u << 20) | (3u << 8), (614u << 20) | 8,
           (590u << 20) | 1});
    static const struct {
        const char* name;
        uint32_t (*read)(uint32_t);
        uint32_t absent, present;
    } kCases[] = {
        {"647", ItCliGetItemBookIndex, 33, 12}, {"648", ItCliGetItemMod648, 0, 0x3FFFF},
        {"587", ItCliGetItemMod587, 14, 5},     {"592", ItCliGetItemMod592, 41, 9},
        {"598", ItCliGetItemMod598, 0, 2},      {"606", ItCliGetItemMod606, 10, 3},
        {"614", ItCliGetItemMod614, 0, 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.absent, c.read(30));
        EXPECT_EQ(c.present, c.read(31));
    }
    // The character views read 587 as a staff's impact class (5 is attack
    // type 5's impact kind 13; none is class 14, kind 3), and an item the
    // client does not hold answers as one without it.
    EXPECT_EQ(13u, AvCharProjectileKind(22, 31));
    EXPECT_EQ(3u, AvCharProjectileKind(22, 30));
    EXPECT_EQ(3u, AvCharProjectileKind(26, 9999));
    uint32_t out = 99;
    EXPECT_EQ(14u, ItCliGetItemMod590(30, &out));
    EXPECT_EQ(0u, out);
    EXPECT_EQ(7u, ItCliGetItemMod590(31, &out));
    EXPECT_EQ(7u, out);
}

TEST_F(ItCliOps, KindsValuesAndCustomization) {
    General(40, 100, 1, 0, 5, 9);  // value code 4, argument 9
    Names(40, 3, {}, 77);
    General(41, 100, 1, 0x40 | 0x80);
    Names(41, 1, {}, 78);
    General(42);  // no names yet
    uint32_t kind = 1;
    EXPECT_EQ(1u, ItCliGetItemKind(40, &kind));
    EXPECT_EQ(77u, kind);
    EXPECT_EQ(0u, ItCliGetItemKind(41, &kind));
    EXPECT_EQ(0u, kind);
    EXPECT_EQ(1u, ItCliGetItemKindMarked(41, &kind));
    EXPECT_EQ(78u, kind);
    EXPECT_EQ(0u, ItCliGetItemKind(42, &kind));
    EXPECT_EQ(0u, ItCliGetItemKind(99, &kind));
    EXPECT_EQ(4u, ItCliGetItemValue(40));
    EXPECT_EQ(9u, ItCliGetItemValueArg(40));
    EXPECT_EQ(1498u, ItCliGetItemValue(41));
    EXPECT_EQ(0u, ItCliGetItemValueArg(41));
    EXPECT_EQ(3u, ItCliGetItemQuantity(40));
    EXPECT_FALSE(ItCliIsItemCustomizable(40));  // three of them
    EXPECT_FALSE(ItCliIsItemCustomizable(41));  // flag 0x80
    EXPECT_TRUE(ItCliIsItemCustomizable(42));
    EXPECT_EQ(11u, ItCliGetItemProfession(40));
    EXPECT_FALSE(ItCliHasCustomText(40));
}

// A move to position -1 takes the first carried bag with a free slot;
// none, a position without a bag or the item's own place send nothing.
TEST_F(ItCliOps, MoveItem) {
    Standard();
    MakeItem(50);
    Place(kInv, 50, kCarried, 3);
    for (uint32_t slot = 0; slot < 3; ++slot) {
        MakeItem(70 + slot);
        Place(kInv, 70 + slot, kCarried, slot);
    }
    EXPECT_EQ(1u, ItCliMoveItem(50, -1, 2));
    std::vector<ItCliSent> got = TakeSent();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x78u, got[0].Id());
    EXPECT_EQ((std::vector<uint32_t>{50, kCarried2, 2}), got[0].Fields());

    for (uint32_t slot = 0; slot < 4; ++slot) {
        MakeItem(80 + slot);
        Place(kInv, 80 + slot, kCarried2, slot);
    }
    EXPECT_EQ(0u, ItCliMoveItem(50, -1, 0));
    EXPECT_EQ(0u, ItCliMoveItemQuantity(50, 1, -1, 0));
    EXPECT_EQ(0u, ItCliMoveItem(50, 4, 0));   // no bag there
    EXPECT_EQ(0u, ItCliMoveItem(50, 0, 3));   // where it lies
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(1u, ItCliMoveItem(50, 0, 1));
    EXPECT_EQ(0u, ItCliMoveItemQuantity(50, 2, 1, 0));  // it holds one
    EXPECT_EQ(1u, ItCliMoveItemQuantity(50, 1, 6, 0));
    got = TakeSent();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ((std::vector<uint32_t>{50, kCarried, 1}), got[0].Fields());
    EXPECT_EQ(0x7Bu, got[1].Id());
    EXPECT_EQ((std::vector<uint32_t>{50, 1, kSpecial, 0}), got[1].Fields());
}

// With max 10: the 7 carried ids, then the first 3 equipped.
TEST_F(ItCliOps, ListInventoryItems) {
    Standard();
    for (uint32_t i = 0; i < 7; ++i) {
        MakeItem(100 + i);
        Place(kInv, 100 + i, i < 4 ? kCarried : kCarried2, i % 4);
    }
    for (uint32_t i = 0; i < 5; ++i) {
        MakeItem(200 + i);
        Place(kInv, 200 + i, kEquip, i + 2);
    }
    uint32_t ids[12] = {};
    uint32_t count = 99;
    ItCliListInventoryItems(kInv, 10, ids, &count);
    ASSERT_EQ(10u, count);
    EXPECT_EQ((std::vector<uint32_t>{100, 101, 102, 103, 104, 105, 106, 200, 201, 202}),
              std::vector<uint32_t>(ids, ids + count));
    ItCliListInventoryItems(kInv, 5, ids, &count);
    EXPECT_EQ((std::vector<uint32_t>{100, 101, 102, 103, 104}), std::vector<uint32_t>(ids, ids + count));
}

// Each request's checks pass and its record carries the fields in order;
// the requests whose checks fail without assertion send nothing.
TEST_F(ItCliOps, RequestsSendTheirRecords) {
    Standard();
    MakeItem(1);
    MakeItem(2);
    MakeItem(3, kContainer);
    MakeItem(4);
    Place(kInv, 4, kCarried, 0);
    const uint32_t items[] = {2, 4};
    const uint32_t upgrades[] = {389, 5};
    static const struct {
        const char* name;
        uint32_t id;
        std::vector<uint32_t> fields;
    } kCases[] = {
        {"6B", 0x6B, {1}},
        {"6C", 0x6C, {1, 2, 9}},
        {"6D bag", 0x6D, {1, 17, kCarried2, 4}},
        {"6D none", 0x6D, {1, 0, 0, 4}},
        {"6F", 0x6F, {1}},
        {"70", 0x70, {1, 2, 2, 4, 0, 0}},
        {"71", 0x71, {3, 5}},
        {"72", 0x72, {1, 2}},
        {"73", 0x73, {1, 8}},
        {"76", 0x76, {2}},
        {"79", 0x79, {kSpecial}},
        {"7A", 0x7A, {1, 3}},
        {"7D", 0x7D, {kInv, 1, 2}},
        {"7E", 0x7E, {}},
        {"7F", 0x7F, {}},
        {"80", 0x80, {}},
        {"81", 0x81, {6}},
        {"82", 0x82, {100, 200}},
        {"83", 0x83, {60, kCarried, 3}},
        {"84", 0x84, {1}},
        {"85", 0x85, {7, 1}},
        {"86", 0x86, {kInv, 2}},
        {"87", 0x87, {}},
        {"88", 0x88, {}},
        {"8A", 0x8A, {8, 13}},
        {"8B", 0x8B, {kInv}},
    };
    ItCliRequest6B(1);
    ItCliRequest6C(1, 2, 9);
    ItCliRequest6D(1, 17, 1, 4);
    ItCliRequest6D(1, 0, -1, 4);
    ItCliRequest6D(1, 0, 21, 4);  // also bag 0, as -1
    ItCliRequest6D(1, 0, 4, 4);   // no bag at 4: nothing
    ItCliDestroyItem(1);
    ItCliApplyItems(1, 2, items);
    ItCliEquipBag(3, 4);
    ItCliRequest72(1, 2);
    ItCliRequest73(1, 8);
    ItCliRequest76(2);
    ItCliRequest79(5);  // only position 6 sends
    ItCliRequest79(6);
    ItCliRequest7A(-1, 3);
    ItCliRequest7A(1, -3);
    ItCliRequest7A(4, 3);  // no bag
    ItCliRequest7A(1, 3);
    ItCliRequest7D(kInv, 1, 2);
    ItCliRequest7E();
    ItCliRequest7F();
    ItCliRequest80();
    ItCliRequest81(6);
    ItCliMoveGold(100, 200);
    ItCliMoveBag(60, 0, 2);
    ItCliRequest84(1);
    ItCliRequest85(7, 1);
    ItCliRequest86(kInv, 2);
    ItCliRequest87();
    ItCliRequest88();
    ItCliRequest8A(8, 13);
    ItCliRequestEquipmentRecord(kInv);
    std::vector<ItCliSent> got = TakeSent();
    ASSERT_EQ(std::size(kCases) + 1, got.size());
    EXPECT_EQ(got[3].record, got[4].record);  // 6D with position 21 sends as -1 does
    got.erase(got.begin() + 4);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(kCases[i].id, got[i].Id());
        EXPECT_EQ(kCases[i].fields, got[i].Fields());
    }
    EXPECT_FALSE(ItCliHasEquipmentRecord(kInv));

    // The PvP item request: the first count upgrades as 16-bit values.
    ItCliCreatePvpItem(kInv, 339, 2, upgrades, 1, 9, 3);
    got = TakeSent();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x8Cu, got[0].Id());
    ASSERT_EQ(GameMsgRecordSize(ItemMsgFormat::kSend8C), got[0].record.size());
    EXPECT_EQ((std::vector<uint32_t>{kInv, 339, 2, 389 | (5u << 16), 0, 1, 9, 3}), got[0].Fields());
}

// Reads of the player's inventory and its bags.
TEST_F(ItCliOps, InventoryReads) {
    EXPECT_FALSE(ItCliHasPlayerInventory());
    EXPECT_EQ(0u, ItCliGetActiveWeaponSet());
    Standard();
    EXPECT_TRUE(ItCliHasPlayerInventory());
    EXPECT_EQ(kInv, ItCliGetPlayerInventoryId());
    ItCliOnMsg143(ItemMsgRecord(ItemMsgFormat::kRecv143, {kInv, 500}).Data(), nullptr);
    ItCliOnMsg144(ItemMsgRecord(ItemMsgFormat::kRecv144, {kInv, 70}).Data(), nullptr);
    EXPECT_EQ(500u, ItCliGetGoldCharacter());
    EXPECT_EQ(70u, ItCliGetGoldStorage());
    EXPECT_EQ(0u, ItCliGetBagId(-1));
    EXPECT_EQ(kCarried2, ItCliGetBagId(1));
    EXPECT_EQ(60u, ItCliGetBagItem(1));
    EXPECT_EQ(0u, ItCliGetBagItem(0));
    EXPECT_EQ(0u, ItCliGetBagItem(4));
    EXPECT_EQ(4u, ItCliGetBagSlotCount(0));
    EXPECT_EQ(0u, ItCliGetBagSlotCount(4));
    MakeItem(90);
    Names(90, 1, {}, 55);
    Place(kInv, 90, kCarried, 2);
    MakeItem(91);
    Names(91, 1, {}, 55);
    Place(kInv, 91, kCarried2, 0);
    EXPECT_EQ(1u, ItCliGetBagItemCount(0));
    Array<uint32_t> contents;
    EXPECT_EQ(4u, ItCliGetBagContents(0, &contents));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 90, 0}), std::vector<uint32_t>(contents.begin(), contents.end()));
    EXPECT_EQ(0u, ItCliGetBagContents(4, &contents));
    EXPECT_EQ(90u, ItCliFindNextItemByKind(55, 0));
    EXPECT_EQ(91u, ItCliFindNextItemByKind(55, 90));
    EXPECT_EQ(0u, ItCliFindNextItemByKind(55, 91));
    EXPECT_TRUE(ItCliIsCarriedBagPosition(4));
    EXPECT_FALSE(ItCliIsCarriedBagPosition(5));
    MakeItem(92, kArmour);
    Place(kInv, 92, kEquip, 2);
    uint32_t shown = 9;
    EXPECT_EQ(92u, ItCliGetEquippedItem(kInv, 2, &shown));
    EXPECT_EQ(1u, shown);
    EXPECT_EQ(0u, ItCliGetEquippedItem(kInv, 8, &shown));
    EXPECT_EQ(0u, shown);

    // The equipment record: asked for, then ready with 0x160.
    ItCliEquipmentRecord record;
    ItCliRequestEquipmentRecord(kInv);
    EXPECT_EQ(0u, ItCliGetEquipmentRecord(kInv, &record));
    EXPECT_EQ(0u, record.count);
    ItemMsgRecord ready(ItemMsgFormat::kRecv160, {kInv});
    ready.Group(2, 7, {1, 2, 2, 10, 11, 0, 3});
    ItCliOnMsg160(ready.Data(), nullptr);
    EXPECT_TRUE(ItCliHasEquipmentRecord(kInv));
    EXPECT_FALSE(ItCliHasEquipmentRecord(99));
    EXPECT_EQ(1u, ItCliGetEquipmentRecord(kInv, &record));
    EXPECT_EQ(1u, record.count);
    EXPECT_EQ(11u, record.entries[0].values[1]);
    EXPECT_EQ(3u, record.entries[0].valueC);
}

// The description: cached for flags with 0xE5 and no extra value, the
// note of item flag 0x40000000 added under flags bit 4 and the custom text
// under bit 2, the cache itself left as it was.
TEST_F(ItCliOps, Descriptions) {
    // The note after a line break, or alone after no text.
    auto noteAfter = [](const uint16_t* text) {
        return Wide(text && *text ? TextEncodeAppend(TextEncodeAppend(text, 2), 77462) : TextEncodeString(77462));
    };
    auto customAfter = [](const uint16_t* text) {
        return Wide(text && *text ? TextEncodeAppendArgs(TextEncodeAppend(text, 2), 2503, 7u, L"Mine", 0u)
                                  : TextEncodeStringArgs(2503, 7u, L"Mine", 0u));
    };
    General(20, 100, kLead, 0x40000000);
    Names(20, 1, {(590u << 20) | 3});
    const CItem* item = Item(20);
    const std::wstring cached = Wide(item->description);
    EXPECT_EQ(item->description, ItCliGetItemDescription(20, 0xE5, 0));
    const uint16_t* noted = ItCliGetItemDescription(20, 0xF5, 0);
    EXPECT_NE(cached, Wide(noted));
    EXPECT_EQ(noteAfter(item->description), Wide(noted));
    EXPECT_EQ(cached, Wide(item->description));
    // Without the item flag the note stays away.
    General(21, 100, kLead);
    Names(21, 1, {(590u << 20) | 3});
    EXPECT_EQ(Item(21)->description, ItCliGetItemDescription(21, 0xF5, 0));
    // A custom text under bit 2.
    ItemMsgRecord custom(ItemMsgFormat::kRecv13D, {21});
    const uint16_t text[] = {'M', 'i', 'n', 'e', 0};
    custom.Text(2, text);
    ItCliOnMsg13D(custom.Data(), nullptr);
    EXPECT_EQ(customAfter(Item(21)->description), Wide(ItCliGetItemDescription(21, 0xE5, 0)));
    EXPECT_EQ(Item(21)->description, ItCliGetItemDescription(21, 0xE1, 0));  // bit 2 clear
}

// Upgrades fit by their type, profession, kind and the target classes of
// their modifier 603, against rows of the test's own.
TEST_F(ItCliOps, UpgradesAndTheirTargets) {
    // Type 1 takes upgrades of the first kind (bit 7) and class 40 (bit 0);
    // type 2 takes the first kind only; type 8 is the upgrades' own.
    ConstTableSwap<ItemTypeRow> types(ItemTypeTable(), {{9, 0, 0}, {0, 0, 0x81}, {1, 0, 0x80}, {9, 0, 0}, {9, 0, 0},
                                                        {9, 0, 0}, {9, 0, 0}, {9, 0, 0}, {9, 0, 0}});
    auto make = [](uint32_t id, uint32_t type, uint32_t flags, std::vector<uint32_t> words) {
        General(id, 100, type, flags);
        Names(id, 1, words);
    };
    auto target = [](uint32_t cls) { return (603u << 20) | (cls << 8); };
    make(1, 1, 0, {});
    make(2, 2, 0, {});
    make(10, 8, 0x10000, {target(40)});
    make(11, 8, 0x10000, {target(41)});
    make(12, 8, 0x10000, {target(41), target(2)});
    make(13, 8, 0x100000, {target(40)});
    make(14, 1, 0x10000, {target(40)});
    make(15, 8, 0x10000, {target(40)});
    ItCliOnMsg15E(ItemMsgRecord(ItemMsgFormat::kRecv15E, {15, 3}).Data(), nullptr);
    static const struct {
        const char* name;
        uint32_t item, upgrade, fits;
    } kCases[] = {
        {"class 40 on a type of class 40", 1, 10, 1},
        {"class 40 on a type without it", 2, 10, 0},
        {"class 41 on neither", 1, 11, 0},
        {"a later word naming the type itself", 2, 12, 1},
        {"a kind the type does not take", 1, 13, 0},
        {"no upgrade type", 1, 14, 0},
        {"another profession", 1, 15, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fits, ItCliCanApplyUpgrade(c.item, c.upgrade));
    }
    ItCliOnMsg15E(ItemMsgRecord(ItemMsgFormat::kRecv15E, {1, 3}).Data(), nullptr);
    EXPECT_EQ(1u, ItCliCanApplyUpgrade(1, 15));  // the same profession
    EXPECT_EQ(40u, ItCliGetUpgradeTarget(10));
    EXPECT_EQ(41u, ItCliGetUpgradeTarget(12));
    EXPECT_EQ(46u, ItCliGetUpgradeTarget(14));  // not an upgrade
    make(16, 8, 0, {});
    EXPECT_EQ(46u, ItCliGetUpgradeTarget(16));
}

// PvP unlocks and requirements, from PvP item rows of the test's own.
TEST_F(ItCliOps, PvpUnlocksAndRequirements) {
    static const uint32_t kWith633[] = {(1u << 20) | (4u << 8) | 2, (633u << 20) | (20u << 8) | 9};
    static const uint32_t kWithOnes[] = {(1u << 20) | (4u << 8) | 2, (1u << 20) | (5u << 8) | 7};
    static const uint32_t kNeither[] = {(2u << 20) | 1};
    std::vector<ConstItem::CPvpItem> rows(8);
    rows[5] = {5, 0, {1, 0}, 0, {0, 0, 2}, kWith633};
    rows[6] = {0, 0, {1, 0}, 0, {0, 0, 2}, kWithOnes};
    rows[7] = {7, 0, {1, 0}, 0, {0, 0, 1}, kNeither};
    ConstTableSwap<ConstItem::CPvpItem> pvp(ConstItemPvpItemTable(), rows);
    auto make = [](uint32_t id, uint32_t flags, uint32_t row) {
        General(id, 100, 1, flags);
        Names(id, 1, {(630u << 20) | row});
    };
    make(1, 0x10000000, 5);
    make(2, 0x10000000, 6);  // a row not in use
    make(3, 0x10000000, 9);  // past the rows
    make(4, 0, 5);           // no unlock flag
    EXPECT_EQ(5u, ItCliGetItemPvpUnlock(1));
    EXPECT_EQ(0u, ItCliGetItemPvpUnlock(2));
    EXPECT_EQ(0u, ItCliGetItemPvpUnlock(3));
    EXPECT_EQ(0u, ItCliGetItemPvpUnlock(4));

    uint32_t attribute = 0, rank = 0;
    EXPECT_EQ(1u, ItCliGetPvpItemRequirement(5, &attribute, &rank));
    EXPECT_EQ(20u, attribute);
    EXPECT_EQ(9u, rank);
    EXPECT_EQ(0u, ItCliGetPvpItemRequirement(6, &attribute, &rank));  // the last word with id 1
    EXPECT_EQ(5u, attribute);
    EXPECT_EQ(7u, rank);
    EXPECT_EQ(0u, ItCliGetPvpItemRequirement(7, &attribute, &rank));
    EXPECT_EQ(51u, attribute);
    EXPECT_EQ(0u, rank);
}

// The read operations' checks on the windows' arguments, one statement
// each, in a set with the item client alone.
class ItCliOpsDeathTest : public testing::Test {};

TEST_F(ItCliOpsDeathTest, CallersMustNameHeldItems) {
    auto inSet = [](void (*statement)()) {
        ExeThreadSetSlots(PropContextCreate(kPropInteractive));
        statement();
    };
    EXPECT_EXIT(inSet([] { ItCliGetItemQuantity(5); }), testing::ExitedWithCode(1), "ItCliApi");
    EXPECT_EXIT(inSet([] {
                    ItCliTestPutItem(5, {100, 1, 0, 0, 0, 0});
                    ItCliGetItemProfession(5);
                }),
                testing::ExitedWithCode(1), "ItCliApi");
    EXPECT_EXIT(inSet([] { ItCliGetGoldCharacter(); }), testing::ExitedWithCode(1), "ItCliApi");
}

}  // namespace
