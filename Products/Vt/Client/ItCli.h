#pragma once
#include <cstdint>

// The item client's appearance records of items, as the views and the
// composite models read them. Until the item messages fill the records,
// whoever knows an item's looks enters it with ItCliSetItemModel.
// Main event context thread only.

namespace ItemClient {

struct CItemModel {
    uint32_t model;    // model file id, or a composite id with flag 0x4
    uint8_t typeCode;  // where a linked model hangs
    uint8_t dyeByte;   // second dye value, 0 for none
    uint16_t dyeWord;
    uint32_t extra;
    uint32_t flags;  // 0x4 composite model; 0x20000000 alternate dye table
};
static_assert(sizeof(CItemModel) == 16);

}  // namespace ItemClient

bool ItCliItemExists(uint32_t item);
// Item ids come from the game server: one the client does not know is
// logged and answered all zero (no model).
ItemClient::CItemModel ItCliGetItemModel(uint32_t item);
// Enters or replaces an item's record; item 0 is no item (asserted).
void ItCliSetItemModel(uint32_t item, const ItemClient::CItemModel& model);
void ItCliClearItems();

// At game end: the item client forgets the game's items.
void ItCliReset();
// Turns on the events that tell when an item's files are ready; the map
// entry asks for them. Until the item files are tracked there are none.
void ItCliEnableFileNotify();
