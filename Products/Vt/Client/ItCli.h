#pragma once
#include <cstdint>

// The item client: the client's copy of every item the game server has
// told it about, the bags the items lie in and the inventories that hold
// the bags. Its state lives in property slot 16 of the main event context
// and changes only when an item message arrives; every change is announced
// with a UI event (the codes below, payload a pointer to u32 words valid
// during the broadcast). Main event context thread only.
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

// UI events of the item client.
enum : uint32_t {
    kItCliEventBagAdded = 0x100000E1,          // {inventory, position, item or 0}
    kItCliEventBagCompacted = 0x100000E2,      // {inventory, position}
    kItCliEventBagsSwapped = 0x100000E3,       // {inventory, a, b}
    kItCliEventBagRemoved = 0x100000E4,        // {inventory, position}
    kItCliEventBagResized = 0x100000E5,        // {inventory, position, slot count}
    kItCliEventActiveWeaponSet = 0x100000E7,   // {inventory, set}
    kItCliEventWeaponSet = 0x100000E9,         // {inventory, set}
    kItCliEventGoldCarried = 0x100000EA,       // {inventory, amount}
    kItCliEventGoldStored = 0x100000EB,        // {inventory, amount}
    kItCliEventItemPlaced = 0x100000EC,        // {inventory, item, position, slot}
    kItCliEventEquipped = 0x100000ED,          // {inventory, item, slot, shown}
    kItCliEventWeaponSetMask = 0x100000EE,     // {inventory, item, mask}
    kItCliEventItemRemoved = 0x100000EF,       // {inventory, item, position, slot}
    kItCliEventUnequipped = 0x100000F0,        // {inventory, item, slot}
    kItCliEventEquipmentRecord = 0x100000F8,   // {inventory}
    kItCliEventItemChanged = 0x10000104,       // {item}
    kItCliEventFileReady = 0x10000105,         // {item}
};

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
// An item the client does not hold is logged and answered all zero (no
// model).
ItemClient::CItemModel ItCliGetItemModel(uint32_t item);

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
