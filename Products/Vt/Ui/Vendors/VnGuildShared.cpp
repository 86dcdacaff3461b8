#include "VnLocal.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "CommCli.h"
#include "GcApi.h"
#include "ItCli.h"
#include "MsCli.h"

// The client library calls behind the guild and account name pages.

namespace {

// The cape goes out in the character message's small fields: five bytes, a
// 16-bit emblem and a byte. The pickers keep every word in its range.
uint32_t BuyCape(uint32_t price, const GuildCapeDesign* design) {
    ASSERT(design);
    const uint32_t* w = design->words;
    ChCliTabard tabard{};
    for (uint32_t i = 0; i < 5; ++i)
        tabard.bytes[i] = uint8_t(w[i]);
    tabard.emblem = uint16_t(w[kCapeEmblem]);
    tabard.flags = uint8_t(w[kCapeExtra]);
    return ChCliGuildSetTabard(price, tabard);
}

const wchar_t* AccountName() {
    const ChCliAccountRec* record = ChCliGetAccountRecord();
    return record && record->name ? record->name : L"";
}

const wchar_t* PlayerCharacterName() { return ChCliGetPlayerRawName(MsCliGetPlayerNumber()); }
const wchar_t* PlayerDisplayName() { return ChCliGetPlayerName(MsCliGetPlayerNumber()); }
uint32_t ControlledAgent() { return ChCliGetControlledAgentId(); }

const VnGuildServices kReal = {BuyCape,
                               ChCliGuildRegister,
                               ChCliGuildAdjustFaction,
                               ChCliGuildAddService,
                               ChCliSetAccountName,
                               CommCliShowMessage,
                               ChCliCompareStats13,
                               AccountName,
                               GcGetCharacterByIndex,
                               PlayerCharacterName,
                               PlayerDisplayName,
                               ControlledAgent};
const VnGuildServices* s_guild = &kReal;

}  // namespace

const VnGuildServices* VnGetGuildServices() { return s_guild; }
void VnSetGuildServices(const VnGuildServices* services) { s_guild = services ? services : &kReal; }

uint32_t VnCarriedGold() { return ItCliHasPlayerInventory() ? ItCliGetGoldCharacter() : 0; }
