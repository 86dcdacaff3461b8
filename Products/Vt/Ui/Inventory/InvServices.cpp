#include "InvLocal.h"
#include "AcctCliApi.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "GmItemHelpers.h"
#include "GuCli.h"
#include "Templates.h"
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

// The clients come and go with the game: without one the pane sees no
// agent, no guild and an all-visible word rather than asserting.
bool Has(uint32_t slot) { return PropGet(slot) != nullptr; }
uint32_t ControlledAgent() { return Has(kPropSlotCharacter) ? ChCliGetControlledAgentId() : 0; }
uint32_t AgentItems(uint32_t agent) {
    return agent && Has(kPropSlotCharacter) && Has(kPropSlotItem) ? GmGetAgentItems(agent) : 0;
}
uint32_t EquippedItem(uint32_t itemSet, uint32_t slot, uint32_t* shown) {
    *shown = 0;
    return Has(kPropSlotItem) ? ItCliGetEquippedItem(itemSet, slot, shown) : 0;
}
uint32_t IsHero(uint32_t agent) { return Has(kPropSlotCharacter) && ChCliFindHeroByAgent(agent) ? 1 : 0; }
uint32_t OwnGuild() { return Has(kPropSlotGuild) ? GuCliGetOwnGuildIndex() : 0; }
uint32_t GuildStatus() { return Has(kPropSlotGuild) ? GuCliGetGuildStage(GuCliGetOwnGuildIndex()) : 0; }
uint32_t VisibilityFlags() { return Has(kPropSlotCharacter) ? ChCliGetFeatureFlags() : 0xFFFFFFFFu; }
void SetVisibility(uint32_t value, uint32_t mask) {
    if (Has(kPropSlotCharacter))
        ChCliSend5d(value, mask);
}
uint32_t MissionMap() { return Has(kPropSlotMission) ? MsCliGetMissionMap() : 0; }

// The value of the rank (track) a held title has reached; 0 for a title the
// character does not hold or a track the server has not described.
uint32_t SalvageRank(uint32_t title) {
    if (!Has(kPropSlotCharacter) || !ChCliGetTitleDescription(title))
        return 0;
    const ChCli::CNote* track = ChCliGetNote(ChCliGetTitle(title)->words[kChCliTitleTrack]);
    return track ? track->words[kChCliNoteValue] : 0;
}

const InvServices kReal = {PlaySound,    AccessBits,  ExtraPages, ControlledAgent, AgentItems,
                           EquippedItem, IsHero,      OwnGuild,   GuildStatus,     VisibilityFlags,
                           SetVisibility, TemplatesIsPvpCharacter, MissionMap, SalvageRank};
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
