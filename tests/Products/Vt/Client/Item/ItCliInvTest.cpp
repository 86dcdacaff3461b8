/*
 * Tests how the item client builds and changes inventories, bags, items and weapon sets when its
 * ItCliOnMsg routines get records built with ItemMsgRecord. Records are built directly or through
 * the fixture helpers such as MakeInventory, AddBag, Place and Move. Each test checks the state
 * that results, through the Inventory, Bag and Item lookups, and the events heard. Take is called
 * after setup so that each comparison sees only the events of the step under test. Tests that loop
 * over cases call ItCliReset first, so ids from an earlier case do not collide. SetUp swaps in an
 * item-type table for the fixture's lifetime, and TearDown restores it.
 */
#include "ConstTableSwap.h"
#include "Cps.h"
#include "CpsData.h"
#include "CpsDataWriter.h"
#include "ItCliTestSupport.h"
#include "ItemName.h"

// Bags, inventories and weapon sets, as the inventory messages make and
// change them.

namespace {

using Heard = std::vector<ItCliHeard>;

// kInv is treated as the own inventory: only it gets weapon-set changes, while kOther does not.
constexpr uint32_t kInv = 3;        // the player's own inventory
constexpr uint32_t kOther = 4;      // another agent's
// These three bag ids are the ones Standard creates.
constexpr uint32_t kEquip = 900;    // bag ids
constexpr uint32_t kCarried = 901;
constexpr uint32_t kStorage = 902;

// Item types: 1 lead hand, 2 off hand, 3 a container, 5 armour, 6 a bundle
// that takes the lead hand.
enum : uint32_t { kLead = 1, kOff = 2, kContainer = 3, kArmour = 5, kBundleType = 6 };

// Swaps in item-type rows for types 0 through 6, so every type the tests use, up to kBundleType,
// has a row. The rows differ only for types 1, 2 and 5.
class ItCliInv : public ItCliTest {
protected:
    void SetUp() override {
        ItCliTest::SetUp();
        m_types = std::make_unique<ConstTableSwap<ItemTypeRow>>(
            ItemTypeTable(), std::vector<ItemTypeRow>{{9, 0, 0}, {0, 0, 0}, {1, 0, 0}, {9, 0, 0}, {9, 0, 0},
                                                      {2, 0, 0}, {9, 0, 0}});
    }
    void TearDown() override {
        // The table swap is dropped before the base TearDown, so the original rows are back before
        // the client is torn down.
        m_types.reset();
        ItCliTest::TearDown();
    }
    // The own inventory with an equipment bag of 9 slots, a carried bag of
    // 4 at position 0 and a storage pane of 4 at position 7.
    static void Standard() {
        // Kinds 2, 1 and 4 give the equipment bag, a carried bag at position 0 and a storage pane
        // at position 7. The final Take throws away the events of this setup.
        MakeInventory(kInv);
        AddBag(kInv, 2, 0, kEquip, 9);
        AddBag(kInv, 1, 0, kCarried, 4);
        AddBag(kInv, 4, 7, kStorage, 4);
        Take();
    }
    std::unique_ptr<ConstTableSwap<ItemTypeRow>> m_types;
};

// The position a bag gets depends on its kind. Kind 3 sent as 9 lands at 6, kind 5 at 5, kind 2 at
// 21 as the equipment bag, and kind 6 at 21 unattached. Kind 1 keeps what was sent even at 30, but
// is attached only below 21. Of all the cases, only the first one announces anything.
TEST_F(ItCliInv, BagsTakeThePositionOfTheirKind) {
    static const struct {
        uint32_t kind, sent, position;
        bool attached;
        Heard heard;
    } kCases[] = {
        {1, 2, 2, true, {{kItCliEventBagAdded.code, {kInv, 2, 0}}}},
        {3, 9, 6, true, {}},
        {5, 9, 5, true, {}},
        {4, 8, 8, true, {}},
        {2, 3, 21, true, {}},
        {1, 30, 30, false, {}},
        {6, 2, 21, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " sent " << c.sent);
        ItCliReset();
        MakeInventory(kInv);
        Take();
        AddBag(kInv, c.kind, c.sent, 50, 3);
        CBag* bag = Bag(50);
        ASSERT_TRUE(bag);
        EXPECT_EQ(c.position, bag->position);
        EXPECT_EQ(3u, bag->slots.Count());
        CInventory* inv = Inventory(kInv);
        // The equipment bag is held apart from bags[]. Positions 21 and above are not checked
        // against the array, so only indexes 0 to 20 are.
        if (c.kind == 2)
            EXPECT_EQ(bag, inv->equipment);
        else if (c.position < 21)
            EXPECT_EQ(c.attached ? bag : nullptr, inv->bags[c.position]);
        EXPECT_EQ(c.attached ? inv : nullptr, bag->inventory);
        // Only a kind 4 bag counts as storage.
        EXPECT_EQ(c.kind == 4 ? 1u : 0u, inv->storageBagCount);
        EXPECT_EQ(c.heard, Take());
    }
}

// A kind 6 bag at position 30 is never attached, so item 11 placed in it is in no inventory until
// the bag is replaced.
TEST_F(ItCliInv, ACarriedBagAnnouncesItselfAndItsItems) {
    MakeInventory(kInv);
    MakeItem(10, kContainer);
    MakeItem(11);
    AddBag(kInv, 6, 30, kCarried, 3);  // never attached
    Place(kInv, 11, kCarried, 2);
    Take();
    // The same id again replaces the record; its item is announced with it
    // once it is attached.
    ItCliOnMsg149(ItemMsgRecord(ItemMsgFormat::kRecv149, {kInv, 1, kCarried, 3, 10}).Data(), nullptr);
    // The event carries position 1, the position named in the new record, and item 10, which now
    // provides the bag.
    EXPECT_EQ((Heard{{kItCliEventBagAdded.code, {kInv, 1, 10}}}), Take());
    EXPECT_EQ(nullptr, Item(11)->holdingBag);  // the old record's items left it
    EXPECT_FALSE(Item(11)->state & ItemClient::kStateInventory);
    CBag* bag = Bag(kCarried);
    EXPECT_EQ(bag, Item(10)->providedBag);
    EXPECT_TRUE(Item(10)->state & ItemClient::kStateInventory);
    Place(kInv, 11, kCarried, 0);
    // Placing item 11 in the replacement is announced with the bag's position 1 and slot 0.
    EXPECT_EQ((Heard{{kItCliEventItemPlaced.code, {kInv, 11, 1, 0}}}), Take());
}

// A bag whose id comes again at the same position first empties the old bag, announcing item 20's
// removal from position 0 slot 1, and removes the old bag. It then adds the new one with its six
// slots and item 21.
TEST_F(ItCliInv, ABagWhoseIdComesAgainIsReplacedInItsPlace) {
    Standard();
    MakeItem(20);
    MakeItem(21);
    Place(kInv, 20, kCarried, 1);
    Take();
    CBag* old = Bag(kCarried);
    AddBag(kInv, 1, 0, kCarried, 6, 21);
    EXPECT_EQ((Heard{{kItCliEventItemRemoved.code, {kInv, 20, 0, 1}},
                     {kItCliEventBagRemoved.code, {kInv, 0}},
                     {kItCliEventBagAdded.code, {kInv, 0, 21}}}),
              Take());
    CBag* bag = Bag(kCarried);
    EXPECT_EQ(bag, Inventory(kInv)->bags[0]);
    EXPECT_EQ(6u, bag->slots.Count());
    EXPECT_EQ(0u, bag->occupied);
    EXPECT_EQ(nullptr, Item(20)->holdingBag);
    EXPECT_FALSE(Item(20)->state & ItemClient::kStateInventory);
    EXPECT_EQ(bag, Item(21)->providedBag);
    (void)old;
}

// Each of the seven entries is seven words: valueA, valueB, a count, three values and valueC. The
// counts sent are 200, 1, 2, 3, 0, 1, 2.
TEST_F(ItCliInv, EquipmentRecordFillsAtMostSevenEntriesOfThreeValues) {
    MakeInventory(kInv);
    ItemMsgRecord r(ItemMsgFormat::kRecv160, {kInv});
    std::vector<uint32_t> words;
    for (uint32_t e = 0; e < 7; ++e) {
        uint32_t count = e == 0 ? 200 : e % 4;  // a byte count past the room
        words.insert(words.end(), {10 + e, 20 + e, count, 100 + e, 200 + e, 300 + e, 40 + e});
    }
    // Field 2 holds 7 groups of these words.
    r.Group(2, 7, words);
    ItCliOnMsg160(r.Data(), nullptr);  // no record asked for: nothing
    EXPECT_EQ(nullptr, Inventory(kInv)->equipmentRecord);
    EXPECT_EQ(Heard{}, Take());

    ItCliInvRequestEquipmentRecord(Inventory(kInv));
    r.Set(2, 9);  // more entries than the record holds
    ItCliOnMsg160(r.Data(), nullptr);
    const ItCliEquipmentRecord* rec = Inventory(kInv)->equipmentRecord;
    ASSERT_TRUE(rec);
    EXPECT_EQ(1u, rec->ready);
    EXPECT_EQ(7u, rec->count);
    for (uint32_t e = 0; e < 7; ++e) {
        SCOPED_TRACE(e);
        const ItCliEquipmentEntry& entry = rec->entries[e];
        // A count is cut to the three value slots, so entry 0's 200 becomes 3. Entry 4, with a
        // count of 0, keeps all three values at zero.
        uint32_t n = e == 0 ? 3 : e % 4;
        EXPECT_EQ(10 + e, entry.valueA);
        EXPECT_EQ(20 + e, entry.valueB);
        EXPECT_EQ(n, entry.valueCount);
        const uint32_t sent[3] = {100 + e, 200 + e, 300 + e};
        for (uint32_t v = 0; v < 3; ++v)
            EXPECT_EQ(v < n ? sent[v] : 0u, entry.values[v]) << v;
        EXPECT_EQ(40 + e, entry.valueC);
    }
    EXPECT_EQ((Heard{{kItCliEventEquipmentRecord.code, {kInv}}}), Take());
}

// Record 14B makes set 2 active. An equipped hand then sets bit 2 of its mask (4) and copies both
// hands into set 2. Equipping the off hand re-announces the lead as shown.
TEST_F(ItCliInv, EquippingAHandCopiesBothHandsIntoTheActiveSet) {
    Standard();
    MakeItem(30, kLead);
    MakeItem(31, kOff);
    ItCliOnMsg14B(ItemMsgRecord(ItemMsgFormat::kRecv14B, {kInv, 2}).Data(), nullptr);
    EXPECT_EQ((Heard{{kItCliEventActiveWeaponSet.code, {kInv, 2}}}), Take());
    Place(kInv, 30, kEquip, 0);
    EXPECT_EQ((Heard{{kItCliEventEquipped.code, {kInv, 30, 0, 1}},
                     {kItCliEventWeaponSetMask.code, {kInv, 30, 4}},
                     {kItCliEventWeaponSet.code, {kInv, 2}}}),
              Take());
    Place(kInv, 31, kEquip, 1);
    EXPECT_EQ((Heard{{kItCliEventEquipped.code, {kInv, 31, 1, 1}},
                     {kItCliEventEquipped.code, {kInv, 30, 0, 1}},
                     {kItCliEventWeaponSetMask.code, {kInv, 31, 4}},
                     {kItCliEventWeaponSet.code, {kInv, 2}}}),
              Take());
    // Set 0 is not active, so it stays empty.
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{30, 31}), WeaponSetOf(kInv, 2));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{0, 0}), WeaponSetOf(kInv, 0));
    // Armour slots touch no weapon set.
    MakeItem(32, kArmour);
    // Makes the armour item and throws away whatever events that produced, before equipping it.
    Take();
    Place(kInv, 32, kEquip, 2);
    EXPECT_EQ((Heard{{kItCliEventEquipped.code, {kInv, 32, 2, 1}}}), Take());
}

// No 14B is sent, so set 0 is active and the masks below use bit 0 (1).
TEST_F(ItCliInv, ATwoHandedLeadHidesTheOffHand) {
    Standard();
    MakeItem(30, kLead, ItemClient::kFlagTwoHanded);
    MakeItem(31, kOff);
    Place(kInv, 30, kEquip, 0);
    Take();
    Place(kInv, 31, kEquip, 1);
    // The off hand is equipped but announced as not shown (last value 0), because the lead is
    // two-handed.
    EXPECT_EQ((Heard{{kItCliEventEquipped.code, {kInv, 31, 1, 0}},
                     {kItCliEventEquipped.code, {kInv, 30, 0, 1}},
                     {kItCliEventWeaponSetMask.code, {kInv, 31, 1}},
                     {kItCliEventWeaponSet.code, {kInv, 0}}}),
              Take());
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{30, 0}), WeaponSetOf(kInv, 0));
    EXPECT_EQ(1u, Item(31)->weaponSetMask);  // held, only not shown
}

// Record 14B-free bundle test: record 154 names a bundle item. Armour hides both hands without
// announcing item 40, while the bundle type is also shown in lead slot 0, between the two hidden
// hands.
TEST_F(ItCliInv, ABundleTakesTheHands) {
    static const struct {
        uint32_t type;
        Heard heard;
    } kCases[] = {
        {kArmour,
         {{kItCliEventEquipped.code, {kInv, 30, 0, 0}}, {kItCliEventEquipped.code, {kInv, 31, 1, 0}}}},
        {kBundleType,
         {{kItCliEventEquipped.code, {kInv, 30, 0, 0}},
          {kItCliEventEquipped.code, {kInv, 40, 0, 1}},
          {kItCliEventEquipped.code, {kInv, 31, 1, 0}}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        ItCliReset();
        Standard();
        MakeItem(30, kLead);
        MakeItem(31, kOff);
        MakeItem(40, c.type);
        Place(kInv, 30, kEquip, 0);
        Place(kInv, 31, kEquip, 1);
        Take();
        ItCliOnMsg154(ItemMsgRecord(ItemMsgFormat::kRecv154, {kInv, 40}).Data(), nullptr);
        EXPECT_EQ(c.heard, Take());
        // Id 0 takes the bundle away: both hands shown again.
        ItCliOnMsg154(ItemMsgRecord(ItemMsgFormat::kRecv154, {kInv, 0}).Data(), nullptr);
        // Either way, id 0 clears the bundle and both hands are announced as shown again.
        EXPECT_EQ((Heard{{kItCliEventEquipped.code, {kInv, 30, 0, 1}}, {kItCliEventEquipped.code, {kInv, 31, 1, 1}}}),
                  Take());
    }
}

TEST_F(ItCliInv, StorageTakesAnItemOutOfEveryWeaponSet) {
    Standard();
    MakeItem(30, kLead);
    MakeItem(31, kOff);
    MakeItem(32, kLead);
    Place(kInv, 30, kCarried, 0);
    Place(kInv, 31, kCarried, 1);
    Place(kInv, 32, kStorage, 0);
    // Item 30 is in set 1 as lead with 31, and in set 3 alone.
    WeaponSet(kInv, 1, 30, 31);
    WeaponSet(kInv, 3, 30, 0);
    // 0b1010 is bits 1 and 3, one for each set holding item 30.
    EXPECT_EQ(0b1010u, Item(30)->weaponSetMask);
    Take();
    // The move removes item 30 from carried position 0 slot 0 and places it at storage position 7
    // slot 1. Each set then loses it in turn: the mask goes 0b1010, then 0b1000, then 0, and sets
    // 1 and 3 are announced.
    Move(kInv, 30, kStorage, 1);
    EXPECT_EQ((Heard{{kItCliEventItemRemoved.code, {kInv, 30, 0, 0}},
                     {kItCliEventItemPlaced.code, {kInv, 30, 7, 1}},
                     {kItCliEventWeaponSetMask.code, {kInv, 30, 0b1000}},
                     {kItCliEventWeaponSet.code, {kInv, 1}},
                     {kItCliEventWeaponSetMask.code, {kInv, 30, 0}},
                     {kItCliEventWeaponSet.code, {kInv, 3}}}),
              Take());
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{0, 31}), WeaponSetOf(kInv, 1));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{0, 0}), WeaponSetOf(kInv, 3));

    // A swap with an item in storage drops the item that goes there.
    WeaponSet(kInv, 0, 0, 31);
    // Item 31 is now the off hand of set 0.
    Take();
    // Item 32 from storage swaps places with item 31. Item 31 ends up in storage, so it leaves set
    // 0 and its mask drops to zero.
    ItCliOnMsg155(ItemMsgRecord(ItemMsgFormat::kRecv155, {kInv, 32, 31}).Data(), nullptr);
    EXPECT_EQ(0u, Item(31)->weaponSetMask);
    EXPECT_EQ(Bag(kStorage), Item(31)->holdingBag);
    EXPECT_EQ(Bag(kCarried), Item(32)->holdingBag);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{0, 0}), WeaponSetOf(kInv, 0));
}

TEST_F(ItCliInv, WeaponMessagesForAnotherInventoryChangeNothing) {
    // The second argument, 1, is passed as given; the tests that follow show that weapon messages
    // for this inventory change no state.
    MakeInventory(kOther, 1);
    AddBag(kOther, 2, 0, kEquip, 9);
    MakeItem(30, kLead);
    Take();
    WeaponSet(kOther, 0, 30, 0);
    // Neither the set nor the active-set change is kept or announced, and none of them writes to
    // the item's mask.
    ItCliOnMsg14B(ItemMsgRecord(ItemMsgFormat::kRecv14B, {kOther, 2}).Data(), nullptr);
    EXPECT_EQ(Heard{}, Take());
    EXPECT_EQ(0u, Item(30)->weaponSetMask);
    EXPECT_EQ(0u, Inventory(kOther)->activeWeaponSet);
    EXPECT_EQ(nullptr, Inventory(kOther)->weaponSets[0].lead);
    // Equipping there copies nothing into a set either.
    Place(kOther, 30, kEquip, 0);
    EXPECT_EQ((Heard{{kItCliEventEquipped.code, {kOther, 30, 0, 1}}}), Take());
    EXPECT_EQ(0u, Item(30)->weaponSetMask);
}

TEST_F(ItCliInv, DeletingAnInventoryFreesItsBagsButNotItsEquipmentBag) {
    Standard();
    AddBag(kInv, 3, 0, 903, 2);
    MakeItem(30);
    MakeItem(31);
    Place(kInv, 30, kCarried, 0);
    Place(kInv, 31, kEquip, 4);
    Take();
    // Record 148 deletes the inventory without any event. The carried, storage and 903 bags go
    // with it, and items in them are left in no inventory.
    ItCliOnMsg148(ItemMsgRecord(ItemMsgFormat::kRecv148, {kInv}).Data(), nullptr);
    EXPECT_EQ(nullptr, Inventory(kInv));
    EXPECT_EQ(nullptr, Context()->own);
    EXPECT_EQ(nullptr, Bag(kCarried));
    EXPECT_EQ(nullptr, Bag(kStorage));
    EXPECT_EQ(nullptr, Bag(903));
    ASSERT_TRUE(Bag(kEquip));
    // The equipment bag outlives the inventory and keeps item 31 in slot 4.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 31, 0, 0, 0, 0}), Contents(kEquip));
    EXPECT_EQ(nullptr, Item(30)->holdingBag);
    EXPECT_FALSE(Item(30)->state & ItemClient::kStateInventory);
    EXPECT_EQ(Heard{}, Take());
    // Its ids and place are free for the next inventory.
    MakeInventory(kInv);
    AddBag(kInv, 1, 0, kCarried, 2);
    // The freed id 901 and position 0 can be used again by a fresh inventory.
    EXPECT_EQ(Bag(kCarried), Inventory(kInv)->bags[0]);
}

// Group 1 collects from the carried bags at positions 0 and 2 (items 30 to 33), group 2 from the
// equipment bag, and group 4 from storage. The max counts the entries already present: starting at
// 2 with max 2 adds nothing, and max 3 from 0 stops after 30, 31, 32.
TEST_F(ItCliInv, CollectingStopsAtTheMaximum) {
    Standard();
    AddBag(kInv, 1, 2, 904, 3);
    for (uint32_t id = 30; id < 36; ++id)
        MakeItem(id, kArmour);
    Place(kInv, 30, kCarried, 1);
    Place(kInv, 31, kCarried, 3);
    Place(kInv, 32, 904, 0);
    Place(kInv, 33, 904, 2);
    Place(kInv, 34, kEquip, 5);
    Place(kInv, 35, kStorage, 0);
    static const struct {
        uint32_t group, start, max;
        std::vector<uint32_t> ids;
    } kCases[] = {
        {1, 0, 10, {30, 31, 32, 33}}, {1, 0, 3, {30, 31, 32}}, {1, 0, 1, {30}},
        {1, 2, 2, {}},                {2, 0, 5, {34}},         {4, 0, 5, {35}},
        {3, 0, 5, {}},                {5, 0, 5, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " max " << c.max);
        // Zeroed, so ids[count] shows whether anything was written past the last entry counted.
        uint32_t ids[16] = {};
        // Entries before start stand for ids already collected, and must be left as they are.
        for (uint32_t i = 0; i < c.start; ++i)
            ids[i] = 7;
        uint32_t count = c.start;
        ItCliInvCollectItems(Inventory(kInv), c.group, c.max, ids, &count);
        EXPECT_EQ(c.start + c.ids.size(), count);
        EXPECT_EQ(c.ids, std::vector<uint32_t>(ids + c.start, ids + count));
        EXPECT_EQ(0u, ids[count]);  // nothing written past
    }
}

// Replacing an item leaves nothing pointing at the freed record.
TEST_F(ItCliInv, AReplacedItemLeavesItsSlotItsBagAndItsWeaponSets) {
    // Either message, 0x163 or 0x166, replaces the records of items 30 and 31. Item 30 has been
    // placed, put in set 0 and made the bundle; item 31 provides bag 905 at position 1.
    for (uint32_t msg : {0x163u, 0x166u}) {
        SCOPED_TRACE(testing::Message() << std::hex << msg);
        ItCliReset();
        Standard();
        MakeItem(30, kLead);
        MakeItem(31, kContainer);
        Place(kInv, 30, kCarried, 2);
        WeaponSet(kInv, 0, 30, 0);
        ItCliOnMsg149(ItemMsgRecord(ItemMsgFormat::kRecv149, {kInv, 1, 905, 2, 31}).Data(), nullptr);
        ItCliOnMsg154(ItemMsgRecord(ItemMsgFormat::kRecv154, {kInv, 30}).Data(), nullptr);
        Take();
        CItem* oldLead = Item(30);
        for (uint32_t id : {30u, 31u}) {
            if (msg == 0x163) {
                General(id, 100, kLead, 0, 0, 0, 0x163);
            } else {
                // The eleven words fill the fields before the text, and the text goes in field 12.
                ItemMsgRecord r(ItemMsgFormat::kRecv166, {id, 100, kLead, 0, 0, 0, 0, 0, 0, 0, 1});
                r.Text(12, TextEncodeString(5000));
                ItCliOnMsg166(r.Data(), nullptr);
            }
        }
        (void)oldLead;
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), Contents(kCarried));
        EXPECT_EQ(0u, Bag(kCarried)->occupied);
        EXPECT_EQ(nullptr, Bag(905)->item);
        EXPECT_EQ(Bag(905), Inventory(kInv)->bags[1]);  // the bag itself stays
        EXPECT_EQ((std::pair<uint32_t, uint32_t>{0, 0}), WeaponSetOf(kInv, 0));
        EXPECT_EQ(nullptr, Inventory(kInv)->bundle);
        for (uint32_t id : {30u, 31u}) {
            CItem* item = Item(id);
            ASSERT_TRUE(item);
            EXPECT_EQ(0u, item->state & ItemClient::kStateInventory);
            EXPECT_EQ(nullptr, item->holdingBag);
            EXPECT_EQ(nullptr, item->providedBag);
            EXPECT_EQ(0u, item->weaponSetMask);
        }
        // Only the detaching was announced: the new records make no event.
        for (const ItCliHeard& h : Take())
            EXPECT_NE(kItCliEventItemChanged.code, h.code);
    }
}

// What the server names that the client does not hold, or a place it
// cannot take, is logged with the message's words and changes nothing.
TEST_F(ItCliInv, BadInventoryMessagesAreLoggedAndIgnored) {
    // Each bad record makes its routine return 1, log one line that names the routine, the
    // record's words and the reason, and leave the setup unchanged. That setup has item 31 in
    // carried slot 0, item 30 in no bag, bag 950 absent, and gold and the active set at zero.
    Standard();
    MakeItem(30, kLead);
    MakeItem(31);
    MakeItem(32);
    Place(kInv, 31, kCarried, 0);
    Take();
    using namespace ItemMsgFormat;
    static const ItemMsgRecord k141a(kRecv141, {9, 30, kCarried, 1});
    static const ItemMsgRecord k141b(kRecv141, {kInv, 99, kCarried, 1});
    static const ItemMsgRecord k141c(kRecv141, {kInv, 30, 77, 1});
    static const ItemMsgRecord k141d(kRecv141, {kInv, 30, kCarried, 4});
    static const ItemMsgRecord k141e(kRecv141, {kInv, 30, kCarried, 0});
    static const ItemMsgRecord k142a(kRecv142, {9, 1, 1, 950, 4, 0});
    static const ItemMsgRecord k142b(kRecv142, {kInv, 1, 0, 950, 4, 0});
    static const ItemMsgRecord k142c(kRecv142, {kInv, 2, 0, 950, 4, 0});
    static const ItemMsgRecord k143(kRecv143, {9, 5});
    static const ItemMsgRecord k145(kRecv145, {9});
    static const ItemMsgRecord k146(kRecv146, {kInv, 77});
    static const ItemMsgRecord k147(kRecv147, {kInv, 0});
    static const ItemMsgRecord k149a(kRecv149, {kInv, 21, 950, 2, 32});
    static const ItemMsgRecord k149b(kRecv149, {kInv, 0, 950, 2, 32});
    static const ItemMsgRecord k149c(kRecv149, {kInv, 1, 950, 2, 99});
    static const ItemMsgRecord k14A(kRecv14A, {kInv, 4, 30, 0});
    static const ItemMsgRecord k14B(kRecv14B, {kInv, 4});
    static const ItemMsgRecord k14C(kRecv14C, {kInv, 77, 2});
    static const ItemMsgRecord k14E(kRecv14E, {kInv, 30, kCarried, 0});
    static const ItemMsgRecord k14F(kRecv14F, {kInv, 0, 7});
    static const ItemMsgRecord k150(kRecv150, {kInv, 30});
    static const ItemMsgRecord k151a(kRecv151, {kInv, 77});
    static const ItemMsgRecord k151b(kRecv151, {kOther, kCarried});
    static const ItemMsgRecord k155(kRecv155, {kInv, 30, 31});
    static const ItemMsgRecord k157(kRecv157, {kInv, 30, kCarried, 0});
    // The cases name why each is refused. Position 0 already holds the carried bag, and a second
    // kind 2 bag meets the equipment bag. Position 21 is out of range, and record 14F swaps with
    // position 7, which is storage.
    const struct {
        uint32_t (*routine)(const void*, void*);
        const void* record;
        const wchar_t* line;
    } kCases[] = {
        {ItCliOnMsg141, k141a.Data(), L"ItCliOnMsg141(9, 30, 901, 1): no such inventory"},
        {ItCliOnMsg141, k141b.Data(), L"ItCliOnMsg141(3, 99, 901, 1): no such item"},
        {ItCliOnMsg141, k141c.Data(), L"ItCliOnMsg141(3, 30, 77, 1): no such bag"},
        {ItCliOnMsg141, k141d.Data(), L"ItCliOnMsg141(3, 30, 901, 4): the slot is past the bag's end"},
        {ItCliOnMsg141, k141e.Data(), L"ItCliOnMsg141(3, 30, 901, 0): the slot holds another item"},
        {ItCliOnMsg142, k142a.Data(), L"ItCliOnMsg142(9, 1, 1, 950, 4, 0): no such inventory"},
        {ItCliOnMsg142, k142b.Data(), L"ItCliOnMsg142(3, 1, 0, 950, 4, 0): another bag holds that place"},
        {ItCliOnMsg142, k142c.Data(), L"ItCliOnMsg142(3, 2, 0, 950, 4, 0): another bag holds that place"},
        {ItCliOnMsg143, k143.Data(), L"ItCliOnMsg143(9, 5): no such inventory"},
        {ItCliOnMsg145, k145.Data(), L"ItCliOnMsg145(9): no such inventory"},
        {ItCliOnMsg146, k146.Data(), L"ItCliOnMsg146(3, 77): no such bag"},
        {ItCliOnMsg147, k147.Data(), L"ItCliOnMsg147(3, 0): the inventory exists already"},
        {ItCliOnMsg149, k149a.Data(), L"ItCliOnMsg149(3, 21, 950, 2, 32): no such bag position"},
        {ItCliOnMsg149, k149b.Data(), L"ItCliOnMsg149(3, 0, 950, 2, 32): another bag holds that place"},
        {ItCliOnMsg149, k149c.Data(), L"ItCliOnMsg149(3, 1, 950, 2, 99): no such item"},
        {ItCliOnMsg14A, k14A.Data(), L"ItCliOnMsg14A(3, 4, 30, 0): no such weapon set"},
        {ItCliOnMsg14B, k14B.Data(), L"ItCliOnMsg14B(3, 4): no such weapon set"},
        {ItCliOnMsg14C, k14C.Data(), L"ItCliOnMsg14C(3, 77, 2): no such bag"},
        {ItCliOnMsg14E, k14E.Data(), L"ItCliOnMsg14E(3, 30, 901, 0): the slot holds another item"},
        {ItCliOnMsg14F, k14F.Data(), L"ItCliOnMsg14F(3, 0, 7): bags swap only between carried positions"},
        {ItCliOnMsg150, k150.Data(), L"ItCliOnMsg150(3, 30): the item lies in no bag slot"},
        {ItCliOnMsg151, k151a.Data(), L"ItCliOnMsg151(3, 77): no such bag"},
        {ItCliOnMsg151, k151b.Data(), L"ItCliOnMsg151(4, 901): no such inventory"},
        {ItCliOnMsg155, k155.Data(), L"ItCliOnMsg155(3, 30, 31): both items must lie in bag slots"},
        {ItCliOnMsg157, k157.Data(), L"ItCliOnMsg157(3, 30, 901, 0): the slot holds another item"},
    };
    for (const auto& c : kCases) {
        // The trace keeps the first 16 characters of the expected line, enough to show the routine
        // and the start of its words.
        SCOPED_TRACE(testing::Message() << std::string(c.line, c.line + 16));
        LogLines log;
        EXPECT_EQ(1u, c.routine(c.record, nullptr));
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_EQ(Heard{}, Take());
        EXPECT_EQ((std::vector<uint32_t>{31, 0, 0, 0}), Contents(kCarried));
        EXPECT_EQ(nullptr, Item(30)->holdingBag);
        EXPECT_EQ(Inventory(kInv)->bags[0], Bag(kCarried));
        EXPECT_EQ(nullptr, Bag(950));
        EXPECT_EQ(0u, Inventory(kInv)->goldCarried);
        EXPECT_EQ(0u, Inventory(kInv)->activeWeaponSet);
    }
}

// A bag taken out of the inventory keeps its items in their slots; they are
// in no inventory, and a swap that names one of them is refused whichever
// side it is on.
TEST_F(ItCliInv, ASwapWithAnItemOfADetachedBagIsRefused) {
    // The fourth carried bag, 904 at position 3, holds item 31 in slot 2.
    Standard();
    AddBag(kInv, 1, 3, 904, 4);
    MakeItem(30);
    MakeItem(31);
    Place(kInv, 30, kCarried, 0);
    Place(kInv, 31, 904, 2);
    using namespace ItemMsgFormat;
    // Record 151 detaches bag 904. Its items stay in their slots but leave the inventory.
    ItCliOnMsg151(ItemMsgRecord(kRecv151, {kInv, 904}).Data(), nullptr);
    ASSERT_EQ(Bag(904), Item(31)->holdingBag);
    ASSERT_FALSE(Item(31)->state & ItemClient::kStateInventory);
    Take();
    static const struct {
        uint32_t a, b;
        const wchar_t* line;
    } kCases[] = {
        {30, 31, L"ItCliOnMsg155(3, 30, 31): both items must lie in an inventory's bags"},
        {31, 30, L"ItCliOnMsg155(3, 31, 30): both items must lie in an inventory's bags"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << " with " << c.b);
        LogLines log;
        EXPECT_EQ(1u, ItCliOnMsg155(ItemMsgRecord(kRecv155, {kInv, c.a, c.b}).Data(), nullptr));
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_EQ(Heard{}, Take());
        EXPECT_EQ((std::vector<uint32_t>{30, 0, 0, 0}), Contents(kCarried));
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 31, 0}), Contents(904));
        EXPECT_EQ(Bag(kCarried), Item(30)->holdingBag);
        EXPECT_EQ(Bag(904), Item(31)->holdingBag);
    }
}

// Gold changes wrap as 32-bit values. 500 less 700 gives 0xFFFFFF38, which is 2^32 - 200. Stored
// gold set to 30, less 10, gives 20.
TEST_F(ItCliInv, GoldWrapsAndAnnouncesTheNewAmount) {
    MakeInventory(kInv);
    Take();
    using namespace ItemMsgFormat;
    ItCliOnMsg143(ItemMsgRecord(kRecv143, {kInv, 500}).Data(), nullptr);
    ItCliOnMsg152(ItemMsgRecord(kRecv152, {kInv, 700}).Data(), nullptr);
    ItCliOnMsg144(ItemMsgRecord(kRecv144, {kInv, 30}).Data(), nullptr);
    ItCliOnMsg153(ItemMsgRecord(kRecv153, {kInv, 10}).Data(), nullptr);
    EXPECT_EQ((Heard{{kItCliEventGoldCarried.code, {kInv, 500}},
                     {kItCliEventGoldCarried.code, {kInv, 0xFFFFFF38}},
                     {kItCliEventGoldStored.code, {kInv, 30}},
                     {kItCliEventGoldStored.code, {kInv, 20}}}),
              Take());
}

TEST_F(ItCliInv, BagsSwapResizeCompactAndLeave) {
    Standard();
    AddBag(kInv, 1, 3, 904, 4);
    for (uint32_t id = 30; id < 33; ++id)
        MakeItem(id);
    Place(kInv, 30, kCarried, 1);
    Place(kInv, 31, kCarried, 3);
    Place(kInv, 32, kCarried, 2);
    Take();
    using namespace ItemMsgFormat;
    // Compaction moves items down in order: 30, 32 and 31 in slots 1, 2 and 3 become slots 0, 1
    // and 2, and item 31's slot becomes 2.
    ItCliOnMsg146(ItemMsgRecord(kRecv146, {kInv, kCarried}).Data(), nullptr);
    EXPECT_EQ((std::vector<uint32_t>{30, 32, 31, 0}), Contents(kCarried));
    EXPECT_EQ(2u, Item(31)->slot);
    EXPECT_EQ((Heard{{kItCliEventBagCompacted.code, {kInv, 0}}}), Take());

    // Shrinking to 2 slots drops slot 2 together with item 31 in it.
    ItCliOnMsg14C(ItemMsgRecord(kRecv14C, {kInv, kCarried, 2}).Data(), nullptr);
    EXPECT_EQ((std::vector<uint32_t>{30, 32}), Contents(kCarried));
    EXPECT_EQ(2u, Bag(kCarried)->occupied);
    EXPECT_EQ(nullptr, Item(31)->holdingBag);  // dropped with its slot
    EXPECT_EQ((Heard{{kItCliEventBagResized.code, {kInv, 0, 2}}}), Take());

    // Swapping positions 0 and 3 exchanges the carried bag with bag 904 and updates the bag's
    // position.
    ItCliOnMsg14F(ItemMsgRecord(kRecv14F, {kInv, 0, 3}).Data(), nullptr);
    EXPECT_EQ(Bag(904), Inventory(kInv)->bags[0]);
    EXPECT_EQ(Bag(kCarried), Inventory(kInv)->bags[3]);
    EXPECT_EQ(3u, Bag(kCarried)->position);
    // An empty first position takes the bag of the second.
    ItCliOnMsg14F(ItemMsgRecord(kRecv14F, {kInv, 4, 3}).Data(), nullptr);
    // The swap of 4 and 3 is announced as 3, 4, lower position first.
    EXPECT_EQ(Bag(kCarried), Inventory(kInv)->bags[4]);
    EXPECT_EQ(nullptr, Inventory(kInv)->bags[3]);
    EXPECT_EQ((Heard{{kItCliEventBagsSwapped.code, {kInv, 0, 3}}, {kItCliEventBagsSwapped.code, {kInv, 3, 4}}}), Take());

    // Removing a bag announces each item it holds, then the bag, all at position 4.
    ItCliOnMsg151(ItemMsgRecord(kRecv151, {kInv, kCarried}).Data(), nullptr);
    EXPECT_EQ(nullptr, Inventory(kInv)->bags[4]);
    EXPECT_FALSE(Item(30)->state & ItemClient::kStateInventory);
    EXPECT_EQ((Heard{{kItCliEventItemRemoved.code, {kInv, 30, 4, 0}},
                     {kItCliEventItemRemoved.code, {kInv, 32, 4, 1}},
                     {kItCliEventBagRemoved.code, {kInv, 4}}}),
              Take());
    ASSERT_TRUE(Bag(kCarried));  // the record stays until replaced
}

TEST_F(ItCliInv, ABagItemGoesBackIntoABag) {
    Standard();
    MakeItem(31, kContainer);
    // Item 31 provides bag 905 at position 2 while lying in no bag slot itself.
    ItCliOnMsg149(ItemMsgRecord(ItemMsgFormat::kRecv149, {kInv, 2, 905, 2, 31}).Data(), nullptr);
    EXPECT_EQ(Bag(905), Inventory(kInv)->bags[2]);
    EXPECT_EQ(nullptr, Item(31)->holdingBag);
    EXPECT_TRUE(Item(31)->state & ItemClient::kStateInventory);
    Take();
    // Moving the providing item into a bag takes its bag out of position 2 first, then announces
    // the item placed at carried position 0 slot 1.
    ItCliOnMsg157(ItemMsgRecord(ItemMsgFormat::kRecv157, {kInv, 31, kCarried, 1}).Data(), nullptr);
    EXPECT_EQ(nullptr, Inventory(kInv)->bags[2]);
    EXPECT_EQ(nullptr, Item(31)->providedBag);
    EXPECT_EQ(Bag(kCarried), Item(31)->holdingBag);
    EXPECT_EQ((Heard{{kItCliEventBagRemoved.code, {kInv, 2}}, {kItCliEventItemPlaced.code, {kInv, 31, 0, 1}}}), Take());
}

}  // namespace

namespace {

TEST_F(ItCliInv, ItemsOfAKindAndTheFirstBagWithRoom) {
    Standard();
    AddBag(kInv, 1, 2, 904, 2);
    AddBag(kInv, 4, 8, 906, 2);
    // Names gives each item a kind, 5 or 6. Bag 904 sits at carried position 2, and 906 is a
    // storage pane at position 8.
    const struct {
        uint32_t id, kind, bagId, slot;
    } kItems[] = {{30, 5, kCarried, 0}, {31, 6, kCarried, 1}, {32, 5, kCarried, 3},
                  {33, 5, 904, 0},      {34, 5, 904, 1},      {35, 5, 906, 0}};
    for (const auto& i : kItems) {
        General(i.id);
        Names(i.id, 1, {}, i.kind);
        Place(kInv, i.id, i.bagId, i.slot);
    }
    CInventory* inv = Inventory(kInv);
    std::vector<uint32_t> found;
    // Each call continues after the item it is given. Starting from null, group 1 yields the kind
    // 5 items in carried bags in position and slot order.
    for (CItem* item = ItCliInvFindItemByKind(inv, 1, 5, nullptr); item;
         item = ItCliInvFindItemByKind(inv, 1, 5, item))
        found.push_back(item->id);
    EXPECT_EQ((std::vector<uint32_t>{30, 32, 33, 34}), found);  // storage is not searched
    EXPECT_EQ(35u, ItCliInvFindItemByKind(inv, 4, 5, nullptr)->id);
    // Starting after an item from a bag outside group 4 finds nothing.
    EXPECT_EQ(nullptr, ItCliInvFindItemByKind(inv, 4, 5, Item(30)));  // after an item of another bag kind
    EXPECT_EQ(nullptr, ItCliInvFindItemByKind(inv, 1, 7, nullptr));

    // Position 0 has two free slots; filled, the bag at 2 is full too.
    EXPECT_EQ(0u, ItCliInvFirstFreeCarriedBag(inv));
    // Carried slot 2 is the one slot still free in position 0, and bag 904 is full. Once item 36
    // fills it, 21 comes back, so no carried bag has room.
    MakeItem(36);
    Place(kInv, 36, kCarried, 2);
    EXPECT_EQ(21u, ItCliInvFirstFreeCarriedBag(inv));
    Move(kInv, 34, kStorage, 0);
    // Moving item 34 to storage frees a slot in bag 904, so position 2 is found; the storage pane
    // at 8 is never offered.
    EXPECT_EQ(2u, ItCliInvFirstFreeCarriedBag(inv));
}

}  // namespace

namespace {

// Bags and items outlive the inventory or the item that held them: what
// they named is forgotten with it, so a later message about them touches
// nothing freed.
TEST_F(ItCliInv, RecordsThatOutliveTheirOwnersNameThemNoMore) {
    Standard();
    MakeItem(30, kArmour);
    MakeItem(31, kContainer);
    Place(kInv, 30, kEquip, 3);
    // Item 31 provides bag 910 first and then 911, and the second one clears 910's item.
    AddBag(kInv, 1, 1, 910, 2, 31);  // 31 provides 910 ...
    AddBag(kInv, 1, 2, 911, 2, 31);  // ... and then 911
    EXPECT_EQ(nullptr, Bag(910)->item);
    EXPECT_EQ(Bag(911), Item(31)->providedBag);
    // Detaching 911 clears the item's link to it.
    ItCliOnMsg151(ItemMsgRecord(ItemMsgFormat::kRecv151, {kInv, 911}).Data(), nullptr);
    EXPECT_EQ(nullptr, Item(31)->providedBag);
    // Deleting the inventory clears the inventory link of every bag that outlives it, the
    // equipment bag included.
    ItCliOnMsg148(ItemMsgRecord(ItemMsgFormat::kRecv148, {kInv}).Data(), nullptr);
    EXPECT_EQ(nullptr, Bag(kEquip)->inventory);
    EXPECT_EQ(nullptr, Bag(911)->inventory);
    // Replacing item 31's record clears the item link of bag 911, which outlives it.
    General(31, 100, kContainer, 0, 0, 0, 0x163);  // the item record goes
    EXPECT_EQ(nullptr, Bag(911)->item);
    Take();

    // The equipment bag's id comes again for a new inventory.
    MakeInventory(kInv);
    // Reusing the equipment bag's id replaces the old bag. The new one starts empty, item 30 no
    // longer points at it, and nothing is announced.
    AddBag(kInv, 2, 0, kEquip, 9);
    EXPECT_EQ(Bag(kEquip), Inventory(kInv)->equipment);
    EXPECT_EQ(nullptr, Item(30)->holdingBag);
    EXPECT_EQ((std::vector<uint32_t>(9, 0)), Contents(kEquip));
    EXPECT_EQ(Heard{}, Take());
    AddBag(kInv, 1, 2, 911, 3);
    EXPECT_EQ(Bag(911), Inventory(kInv)->bags[2]);
}

}  // namespace


namespace {

// A composite item put into a bag has the part files of its model asked for.
TEST_F(ItCliInv, ACompositeItemPlacedAsksForItsParts) {
    CpsDataFile f;
    f.Add(CpsTestHeader(16, 4), {{0, 500}, {4, 700}});
    // The model is the second entry of the composite data file, with two parts.
    const uint32_t model = f.Add(CpsTestHeader(17, 2), {{0, 600}, {1, 610}});
    const std::string bytes = f.Bytes();
    // The destructor frees the parsed data on every exit from the test, including an ASSERT's
    // early return.
    struct DataGone {
        ~DataGone() { CpsDataFree(); }  // the composite data are the process's: none left for the next test
    } gone;
    ASSERT_TRUE(CpsDataParse(bytes.data(), uint32_t(bytes.size())));
    Array<uint32_t> parts;
    // Gives the part files the manifest names for the model, which placement is expected to
    // request.
    CpsAddManifest(1, &model, &parts);
    const std::vector<uint32_t> want(parts.begin(), parts.end());
    EXPECT_FALSE(want.empty());

    Standard();
    General(30, model, kArmour, ItemClient::kFlagComposite);
    General(31, 100, kArmour);
    // An item without the composite flag is placed first, and no download is requested for it.
    Place(kInv, 31, kCarried, 0);
    EXPECT_TRUE(download.empty());
    Place(kInv, 30, kCarried, 1);
    // Placing the composite item makes one request call, with exactly the manifest's parts and the
    // value 16.
    EXPECT_EQ((std::vector<ItCliDownloadCall>{{ItCliDownloadCall::kRequest, want, 16}}), download);
}

}  // namespace
