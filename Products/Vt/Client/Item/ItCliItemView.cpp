#include "AvCharEquip.h"
#include "AvItem.h"
#include "ItCli.h"
#include "ItCliLocal.h"
#include "Prop.h"

// The item views' view of the item client: items lying in the world ask it
// for their look and texts. Their names may still be on their way when the
// item appears: such an item has no texts yet rather than an assertion.

using namespace ItemClient;

namespace {

const CItem* Held(uint32_t item) {
    auto* context = static_cast<ItCliContext*>(PropGet(kPropSlotItem));
    return context ? ItCliItemFind(context, item) : nullptr;
}

bool Complete(uint32_t item) {
    const CItem* i = Held(item);
    return i && (i->state & kStateComplete);
}

bool Exists(uint32_t item) { return Held(item) != nullptr; }

AvItemLook Look(uint32_t item) {
    const CItemModel m = ItCliGetItemModel(item);
    return {m.model, m.typeCode, m.dyeByte, m.dyeWord, m.extra, m.flags};
}

const uint16_t* Name(uint32_t item, uint32_t flags) {
    return Complete(item) ? ItCliGetItemName(item, flags, 0) : nullptr;
}

const uint16_t* Description(uint32_t item) {
    return Complete(item) ? ItCliGetItemDescription(item, 255, 0) : nullptr;
}

const AvItemSource kSource = {Exists, Look, Name, Description};

const bool s_registered = (AvItemSetSource(&kSource), true);

// What the character views ask beyond the look: the impact class of a
// weapon's hit and whether a bow draws as a crossbow. An item whose data
// is still on its way answers as one without them.
uint32_t ImpactClass(uint32_t item) { return Complete(item) ? ItCliGetItemMod587(item) : 14; }

uint32_t Option598(uint32_t item) { return Complete(item) ? ItCliGetItemMod598(item) : 0; }

const AvCharItemHooks kCharHooks = {ImpactClass, Option598};

const bool s_charRegistered = (AvCharSetItemHooks(&kCharHooks), true);

}  // namespace
