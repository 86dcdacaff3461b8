#include "AvCharEquip.h"
#include "ItCli.h"
#include "Prop.h"

// The character views ask the item client what an item looks like when a
// character equips it; the hooks are in place before any view exists.

namespace {

bool Look(uint32_t item, AvItemLook* out) {
    // A set without an item client (a tool's, a test's) holds no items.
    if (!PropGet(kPropSlotItem) || !ItCliItemExists(item))
        return false;
    const ItemClient::CItemModel m = ItCliGetItemModel(item);
    *out = {m.model, m.typeCode, m.flags};
    return true;
}

const AvItemHooks kHooks = {Look, nullptr, nullptr};

const bool s_registered = [] {
    AvSetItemHooks(&kHooks);
    return true;
}();

}  // namespace
