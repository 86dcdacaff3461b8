#pragma once
#include <cstdint>
#include "FrPayload.h"

// The item client: the client's copy of every item the game server has
// told it about, the bags the items lie in and the inventories that hold
// the bags. Its state lives in property slot 16 of the main event context
// and changes only when an item message arrives; every change is announced
// with a UI event (the events below, each with a record valid during the
// broadcast). Main event context thread only.
//
// Item, bag and inventory ids come from the game server: a message that
// names one the client does not hold is logged and ignored.

namespace ItemClient {

// An item's looks, as the views and the composite models read them.
struct CItemModel {
    uint32_t model;    // model file id, or a composite id with flag 0x4
    uint8_t typeCode;  // the item type; also where a linked model hangs
    uint8_t dyeByte;   // second dye value, 0 for none
    uint16_t dyeWord;
    uint32_t extra;  // the appearance value, also handed to the name rules
    uint32_t flags;  // 0x4 composite model; 0x200000 two-handed; 0x20000000 alternate dye table
};
static_assert(sizeof(CItemModel) == 16);

}  // namespace ItemClient

struct ItCliContext;

// UI events of the item client. Each record lives on the sender's stack
// for the broadcast; a single id travels as a pointer to it.
struct ItCliBagEvent {
    uint32_t inventory;
    uint32_t position;
    uint32_t value;  // added: the item providing the bag or 0; resized: the slot count; swapped: the other position
};
struct ItCliPlaceEvent {
    uint32_t inventory;
    uint32_t item;
    uint32_t position;  // of the bag
    uint32_t slot;
};
struct ItCliEquipEvent {
    uint32_t inventory;
    uint32_t item;
    uint32_t slot;
    uint32_t shown;  // equipped: whether it shows on the character; unequipped: 0
};
struct ItCliMaskEvent {
    uint32_t inventory;
    uint32_t item;
    uint32_t mask;  // the item's weapon-set mask
};
// An inventory and one of its values: a weapon set, an amount of gold.
struct ItCliInventoryValueEvent {
    uint32_t inventory;
    uint32_t value;
};
// A market list changed: the list index and the entries moved in by a
// commit (0 for none), or the count before a removal; 0 when the list went.
struct ItCliMarketEvent {
    uint32_t list;
    uint32_t count;
};
// Messages the client passes on to the windows unread: the message's fields.
struct ItCliPairEvent {
    uint32_t a, b;
};
struct ItCliTripleEvent {
    uint32_t a, b, c;
};
// The two fields and the three words of the message's u32[3] array (0
// past its count).
struct ItCliBlockEvent {
    uint32_t a, b;
    uint32_t words[3];
};
static_assert(sizeof(ItCliBagEvent) == 12);
static_assert(sizeof(ItCliPlaceEvent) == 16);
static_assert(sizeof(ItCliEquipEvent) == 16);
static_assert(sizeof(ItCliMaskEvent) == 12);
static_assert(sizeof(ItCliInventoryValueEvent) == 8);
static_assert(sizeof(ItCliMarketEvent) == 8);
static_assert(sizeof(ItCliPairEvent) == 8);
static_assert(sizeof(ItCliTripleEvent) == 12);
static_assert(sizeof(ItCliBlockEvent) == 20);

inline constexpr FrEvent<const ItCliBagEvent*> kItCliEventBagAdded{0x100000E1};
inline constexpr FrEvent<const ItCliBagEvent*> kItCliEventBagCompacted{0x100000E2};
inline constexpr FrEvent<const ItCliBagEvent*> kItCliEventBagsSwapped{0x100000E3};
inline constexpr FrEvent<const ItCliBagEvent*> kItCliEventBagRemoved{0x100000E4};
inline constexpr FrEvent<const ItCliBagEvent*> kItCliEventBagResized{0x100000E5};
inline constexpr FrEvent<const ItCliInventoryValueEvent*> kItCliEventActiveWeaponSet{0x100000E7};
// The server refused a weapon-set switch (message 0x13F with field 1
// equal to 3): {0, field 2}.
inline constexpr FrEvent<const ItCliInventoryValueEvent*> kItCliEventWeaponSetRefused{0x100000E8};
inline constexpr FrEvent<const ItCliInventoryValueEvent*> kItCliEventWeaponSet{0x100000E9};
inline constexpr FrEvent<const ItCliInventoryValueEvent*> kItCliEventGoldCarried{0x100000EA};
inline constexpr FrEvent<const ItCliInventoryValueEvent*> kItCliEventGoldStored{0x100000EB};
inline constexpr FrEvent<const ItCliPlaceEvent*> kItCliEventItemPlaced{0x100000EC};
inline constexpr FrEvent<const ItCliEquipEvent*> kItCliEventEquipped{0x100000ED};
inline constexpr FrEvent<const ItCliMaskEvent*> kItCliEventWeaponSetMask{0x100000EE};
inline constexpr FrEvent<const ItCliPlaceEvent*> kItCliEventItemRemoved{0x100000EF};
inline constexpr FrEvent<const ItCliEquipEvent*> kItCliEventUnequipped{0x100000F0};
inline constexpr FrEvent<const uint32_t*> kItCliEventBookClosed{0x100000F1};  // the sound to play, 0 none
inline constexpr FrEvent<const ItCliPairEvent*> kItCliEventBookOpened{0x100000F2};  // {book item, sound}
inline constexpr FrEvent<const ItCliMarketEvent*> kItCliEventMarketList{0x100000F3};
// Message 0x15F when both fields are equal and not 0: the item to take
// out and put back.
inline constexpr FrEvent<const uint32_t*> kItCliEventItemReplaced{0x100000F5};
// Message 0x161: an item arrived (its first field), an item was deleted,
// or named twice (to take out and put back).
inline constexpr FrEvent<const uint32_t*> kItCliEventDeleteOther{0x100000F6};
inline constexpr FrEvent<const uint32_t*> kItCliEventItemDeleted{0x100000F7};
inline constexpr FrEvent<const uint32_t*> kItCliEventEquipmentRecord{0x100000F8};  // the inventory
inline constexpr FrEvent<const uint32_t*> kItCliEventDeleteSame{0x100000F9};
// The kit and salvage exchange: a kit's use to confirm, the salvage window
// closed, the kit confirmation asked (with or without a word). The
// server's message 0x169 comes between them; no window reads it.
inline constexpr FrEvent<const ItCliBlockEvent*> kItCliEventKitUse{0x100000FB};
inline constexpr FrEvent<> kItCliEventSalvageClosed{0x100000FC};
inline constexpr FrEvent<> kItCliEventKitUnread{0x100000FD};
inline constexpr FrEvent<> kItCliEventKitConfirm{0x100000FE};
inline constexpr FrEvent<const uint32_t*> kItCliEventKitConfirmValue{0x100000FF};  // {field 1}
inline constexpr FrEvent<const ItCliTripleEvent*> kItCliEventSkillTome{0x10000101};
inline constexpr FrEvent<const uint32_t*> kItCliEventItemChanged{0x10000104};  // the item
inline constexpr FrEvent<const uint32_t*> kItCliEventFileReady{0x10000105};    // the item
// The upgrade exchange: the word to apply, the window opened and closed.
// Messages 0x170 and 0x171 follow them; no window reads either.
inline constexpr FrEvent<const ItCliBlockEvent*> kItCliEventUpgradeResult{0x10000106};
inline constexpr FrEvent<const ItCliPairEvent*> kItCliEventUpgradeOpened{0x10000107};
inline constexpr FrEvent<> kItCliEventUpgradeClosed{0x10000108};
inline constexpr FrEvent<> kItCliEventUpgradeUnread{0x10000109};
inline constexpr FrEvent<const uint32_t*> kItCliEventUpgradeUnreadValue{0x1000010A};  // {field 1}

// Ids from the server beyond this many are refused: the item table grows
// to the largest id it holds.
constexpr uint32_t kItCliItemIdLimit = 0x100000;

ItCliContext* ItCliContextCreate();
void ItCliContextDestroy(ItCliContext* context);  // null is ignored

// Forgets every item, bag and inventory (the map changed).
void ItCliReset();
// From now on the items whose model files were asked for hear
// kItCliEventFileReady once the files are in. The map client turns it on;
// every reset turns it off.
void ItCliEnableFileNotify();

bool ItCliItemExists(uint32_t item);
// Known, with its names and modifiers arrived (the texts can be built).
bool ItCliItemIsComplete(uint32_t item);
// An item the client does not hold is logged and answered all zero (no
// model).
ItemClient::CItemModel ItCliGetItemModel(uint32_t item);

// ---- Reading items (ItCliApiItem.cpp)
// The windows ask about items the item client gave them: an item that is
// not held asserts ("exists"); the operations marked C also assert that its
// names and modifiers have arrived ("complete").
uint32_t ItCliGetItemQuantity(uint32_t item);
uint32_t ItCliGetItemValue(uint32_t item);     // 1498 for none
uint32_t ItCliGetItemValueArg(uint32_t item);  // 0 without a value
uint32_t ItCliGetItemWeaponSets(uint32_t item);
uint32_t ItCliGetItemSlot(uint32_t item);
// The holding bag's position; 21 when the item lies in no bag slot.
uint32_t ItCliGetItemBagPosition(uint32_t item);
// The slot in the equipment bag; 9 when the item lies elsewhere.
uint32_t ItCliGetItemEquipSlot(uint32_t item);
uint32_t ItCliGetItemProfession(uint32_t item);  // C; 11 for none
uint32_t ItCliHasCustomText(uint32_t item);      // C
uint32_t ItCliIsItemInInventory(uint32_t item);
// The inventory of the bag the item lies in or provides, 0 for none or an
// item not held (no assertion).
uint32_t ItCliGetItemInventory(uint32_t item);
// A container (type 3) providing a bag: its position and occupied slots;
// else 21 and 0.
void ItCliGetContainerInfo(uint32_t item, uint32_t* position, uint32_t* count);
uint32_t ItCliGetItemSlotMask(uint32_t item);  // C
uint32_t ItCliGetTypeEquipSlot(uint32_t type);  // 9 for none
uint32_t ItCliIsItemEquippable(uint32_t item);  // C
uint32_t ItCliIsItemCustomizable(uint32_t item);
// 1 and the kind code for a held, complete item without flag 0x40 (the
// marked form: with it); else 0 and 0. No assertion.
uint32_t ItCliGetItemKind(uint32_t item, uint32_t* kind);
uint32_t ItCliGetItemKindMarked(uint32_t item, uint32_t* kind);
uint32_t ItCliCanApplyUpgrade(uint32_t item, uint32_t upgrade);  // C, both
uint32_t ItCliGetUpgradeTarget(uint32_t item);                   // C; 46 for none
uint32_t ItCliGetItemPvpUnlock(uint32_t item);                   // C; 0 for none
// Modifier readers (C): the first modifier with the id, else the default.
uint32_t ItCliGetItemBookIndex(uint32_t item);  // 647's value, 33 for none
uint32_t ItCliGetItemMod648(uint32_t item);     // value, 0
uint32_t ItCliGetItemMod587(uint32_t item);     // argument, 14
uint32_t ItCliGetItemMod590(uint32_t item, uint32_t* value);  // value, 14 (and *value 0)
uint32_t ItCliGetItemMod592(uint32_t item);     // argument, 41
uint32_t ItCliGetItemMod598(uint32_t item);     // value, 0
uint32_t ItCliGetItemMod606(uint32_t item);     // argument, 10
uint32_t ItCliGetItemMod614(uint32_t item);     // value, 0
// C: the cell of the item text table in the item's book row and the
// column; 0 and four nulls when there is none.
uint32_t ItCliGetItemText(uint32_t item, uint32_t column, const uint16_t* texts[4]);

// Names and texts (C). The texts live in the item client's name builder
// or the thread's text buffers until the next build or buffer release.
// Flags: bit 1 (0x2) the full name, else the single name; bit 2 (0x4)
// adds the custom text line; bit 4 (0x10) adds the note of flag
// 0x40000000; the rest go to the name rules. quantity 0 is the item's own.
const uint16_t* ItCliGetItemName(uint32_t item, uint32_t flags, uint32_t quantity);
// name and second may be null (not wanted).
void ItCliBuildItemText(uint32_t item, uint32_t flags, uint32_t quantity, uint32_t extra, const uint16_t** name,
                        const uint16_t** second);
void ItCliBuildItemTextBasic(uint32_t item, uint32_t flags, uint32_t quantity, const uint16_t** name,
                             const uint16_t** second);
const uint16_t* ItCliGetItemDescription(uint32_t item, uint32_t flags, uint32_t extra);
const uint16_t* ItCliFormatGold(uint32_t amount, uint32_t flag);
const uint16_t* ItCliGetConstItemName(uint32_t index);  // index 0-40 (asserted)
// PvP item below 340 (asserted).
void ItCliGetPvpItemName(uint32_t pvpItem, uint32_t flags, const uint16_t** name, const uint16_t** second);
uint32_t ItCliGetPvpItemRequirement(uint32_t pvpItem, uint32_t* attribute, uint32_t* rank);

// ---- Inventories, bags and requests (ItCliApiInv.cpp)
// The player's inventory unless an id is given; it must exist (asserted)
// unless said otherwise.
uint32_t ItCliHasPlayerInventory();
uint32_t ItCliGetPlayerInventoryId();
uint32_t ItCliGetGoldCharacter();
uint32_t ItCliGetGoldStorage();
uint32_t ItCliGetStorageBagCount();
uint32_t ItCliGetActiveWeaponSet();
void ItCliGetWeaponSet(uint32_t set, uint32_t* lead, uint32_t* offHand);
uint32_t ItCliGetBagId(int32_t position);  // -1 gives 0
uint32_t ItCliGetBagItem(uint32_t position);
uint32_t ItCliGetBagItemCount(uint32_t position);
uint32_t ItCliGetBagSlotCount(uint32_t position);
template <class T>
struct Array;
// The ids in the bag's slots (0 for empty ones); 0 without a bag.
uint32_t ItCliGetBagContents(uint32_t position, Array<uint32_t>* out);
uint32_t ItCliIsCarriedBagPosition(uint32_t position);
uint32_t ItCliFindNextItemByKind(uint32_t kindCode, uint32_t after);
uint32_t ItCliGetEquippedItem(uint32_t inventory, uint32_t slot, uint32_t* shown);
// The carried bags' items, then the equipped ones: at most max ids.
void ItCliListInventoryItems(uint32_t inventory, uint32_t max, uint32_t* ids, uint32_t* count);
struct ItCliEquipmentRecord;
void ItCliRequestEquipmentRecord(uint32_t inventory);
uint32_t ItCliHasEquipmentRecord(uint32_t inventory);  // no assertion
uint32_t ItCliGetEquipmentRecord(uint32_t inventory, ItCliEquipmentRecord* out);

// Requests: each checks its arguments (items must exist, asserted) and
// sends its message; the state changes when the server answers.
void ItCliRequest6B(uint32_t item);
void ItCliRequest6C(uint32_t item, uint32_t other, uint32_t value);
void ItCliRequest6D(uint32_t item, uint32_t value, int32_t position, uint32_t value2);
void ItCliDestroyItem(uint32_t item);
void ItCliApplyItems(uint32_t item, uint32_t count, const uint32_t* items);
void ItCliEquipBag(uint32_t item, uint32_t position);
void ItCliRequest72(uint32_t item, uint32_t other);
void ItCliRequest73(uint32_t item, uint32_t value);
void ItCliRequest76(uint32_t item);
// position -1: the first carried bag with a free slot. 1 when sent; 0 for
// no such bag, or the item already in that bag and slot.
uint32_t ItCliMoveItem(uint32_t item, int32_t position, uint32_t slot);
// Also 0 when the item holds fewer than quantity.
uint32_t ItCliMoveItemQuantity(uint32_t item, uint32_t quantity, int32_t position, uint32_t slot);
void ItCliRequest79(uint32_t position);  // only position 6 sends
void ItCliRequest7A(int32_t position, int32_t value);
void ItCliRequest7D(uint32_t inventory, uint32_t item, uint32_t other);
void ItCliRequest7E();
void ItCliRequest7F();
void ItCliRequest80();
void ItCliRequest81(uint32_t value);
void ItCliMoveGold(uint32_t carried, uint32_t stored);
void ItCliMoveBag(uint32_t item, uint32_t position, uint32_t value);
void ItCliRequest84(uint32_t item);
void ItCliRequest85(uint32_t value, uint32_t item);
void ItCliRequest86(uint32_t inventory, uint32_t item);
void ItCliRequest87();
void ItCliRequest88();
void ItCliRequest8A(uint32_t a, uint32_t b);
void ItCliCreatePvpItem(uint32_t inventory, uint32_t pvpItem, uint32_t count, const uint32_t* upgrades,
                        uint32_t value1, uint32_t value2, uint32_t value3);

// The item messages of the game server, each given the record that the
// game connection unpacked by the message's format (ItemMsg.h). Each
// returns 1: a message that names what the client does not hold is logged
// and ignored, never a reason to drop the connection.
uint32_t ItCliOnMsg13C(const void* record, void* user);  // quantity
uint32_t ItCliOnMsg13D(const void* record, void* user);  // custom text
uint32_t ItCliOnMsg13E(const void* record, void* user);  // model file request
uint32_t ItCliOnMsg159(const void* record, void* user);  // name argument
uint32_t ItCliOnMsg15A(const void* record, void* user);  // name argument cleared
uint32_t ItCliOnMsg15E(const void* record, void* user);  // profession
uint32_t ItCliOnMsg162(const void* record, void* user);  // general update
uint32_t ItCliOnMsg163(const void* record, void* user);  // replace
uint32_t ItCliOnMsg164(const void* record, void* user);  // names
uint32_t ItCliOnMsg165(const void* record, void* user);  // general update and names
uint32_t ItCliOnMsg166(const void* record, void* user);  // replace with names

uint32_t ItCliOnMsg141(const void* record, void* user);  // place an item
uint32_t ItCliOnMsg142(const void* record, void* user);  // add a bag
uint32_t ItCliOnMsg143(const void* record, void* user);  // gold carried +
uint32_t ItCliOnMsg144(const void* record, void* user);  // gold stored +
uint32_t ItCliOnMsg145(const void* record, void* user);  // inventory gone
uint32_t ItCliOnMsg146(const void* record, void* user);  // compact a bag
uint32_t ItCliOnMsg147(const void* record, void* user);  // inventory made
uint32_t ItCliOnMsg148(const void* record, void* user);  // inventory gone
uint32_t ItCliOnMsg149(const void* record, void* user);  // equip a bag item
uint32_t ItCliOnMsg14A(const void* record, void* user);  // weapon set
uint32_t ItCliOnMsg14B(const void* record, void* user);  // active weapon set
uint32_t ItCliOnMsg14C(const void* record, void* user);  // resize a bag
uint32_t ItCliOnMsg14E(const void* record, void* user);  // move an item
uint32_t ItCliOnMsg14F(const void* record, void* user);  // swap bags
uint32_t ItCliOnMsg150(const void* record, void* user);  // take an item out
uint32_t ItCliOnMsg151(const void* record, void* user);  // remove a bag
uint32_t ItCliOnMsg152(const void* record, void* user);  // gold carried -
uint32_t ItCliOnMsg153(const void* record, void* user);  // gold stored -
uint32_t ItCliOnMsg154(const void* record, void* user);  // bundle
uint32_t ItCliOnMsg155(const void* record, void* user);  // swap items
uint32_t ItCliOnMsg157(const void* record, void* user);  // unequip a bag item
uint32_t ItCliOnMsg160(const void* record, void* user);  // equipment record

uint32_t ItCliOnMsg138(const void* record, void* user);  // start an item timer
uint32_t ItCliOnMsg15D(const void* record, void* user);  // stop it, set the view's state
uint32_t ItCliOnMsg161(const void* record, void* user);  // remove an item
uint32_t ItCliOnMsg15B(const void* record, void* user);  // a market entry
uint32_t ItCliOnMsg15C(const void* record, void* user);  // commit a market list
uint32_t ItCliOnMsg13B(const void* record, void* user);  // an item text table cell
uint32_t ItCliOnMsg16C(const void* record, void* user);  // link an item view
uint32_t ItCliOnMsg139(const void* record, void* user);
uint32_t ItCliOnMsg13A(const void* record, void* user);
uint32_t ItCliOnMsg13F(const void* record, void* user);
uint32_t ItCliOnMsg140(const void* record, void* user);  // accepted and ignored
uint32_t ItCliOnMsg158(const void* record, void* user);
uint32_t ItCliOnMsg15F(const void* record, void* user);
uint32_t ItCliOnMsg167(const void* record, void* user);
uint32_t ItCliOnMsg168(const void* record, void* user);
uint32_t ItCliOnMsg169(const void* record, void* user);
uint32_t ItCliOnMsg16A(const void* record, void* user);
uint32_t ItCliOnMsg16B(const void* record, void* user);
uint32_t ItCliOnMsg16D(const void* record, void* user);
uint32_t ItCliOnMsg16E(const void* record, void* user);
uint32_t ItCliOnMsg16F(const void* record, void* user);
uint32_t ItCliOnMsg170(const void* record, void* user);
uint32_t ItCliOnMsg171(const void* record, void* user);
