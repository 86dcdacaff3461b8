#include "InvLocal.h"
#include "AcctCliApi.h"
#include "File.h"
#include "ItCli.h"
#include "MsCli.h"
#include "Prop.h"
#include "UiApi.h"

namespace {

void PlaySound(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}

// The plain chapter mask is what the account's content bits grant: every
// chapter the account holds opens one more storage page.
uint32_t AccessBits() { return MsCliGetChapterMaskPlain(); }

// Account value 100: storage pages bought on top of the chapters'.
uint32_t ExtraPages() { return PropGet(kPropSlotAccount) ? AcctCliGetCount(100) : 0; }

const InvServices kReal = {PlaySound, AccessBits, ExtraPages};
InvServices s_services = kReal;

// Items come from the server: one whose names have not arrived yet is
// answered as an item without type, flags or use, never asserted on.
bool Complete(uint32_t item) { return item && ItCliItemExists(item) && ItCliItemIsComplete(item); }

}  // namespace

uint32_t InvHasInventory() { return PropGet(kPropSlotItem) && ItCliHasPlayerInventory() ? 1 : 0; }

InvServices& InvGetServices() { return s_services; }
void InvResetServices() { s_services = kReal; }

uint32_t InvItemType(uint32_t item) {
    return item && ItCliItemExists(item) ? ItCliGetItemModel(item).typeCode : 0;
}

uint32_t InvItemClassFlags(uint32_t item) {
    return item && ItCliItemExists(item) ? ItCliGetItemModel(item).flags : 0;
}

uint32_t InvItemIsEquippable(uint32_t item) { return Complete(item) ? ItCliIsItemEquippable(item) : 0; }

uint32_t InvBagItemInfo(uint32_t item, uint32_t* count) {
    uint32_t position = 21, n = 0;
    if (item && ItCliItemExists(item))
        ItCliGetContainerInfo(item, &position, &n);
    if (count)
        *count = n;
    return position;
}

uint32_t InvItemMaterial(uint32_t item) { return Complete(item) ? ItCliGetItemMod592(item) : 41; }
