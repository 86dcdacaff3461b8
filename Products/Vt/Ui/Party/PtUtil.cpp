/*
 * Gives the party UI one place to read game state and run party helpers. Game queries go through a
 * table of function pointers, `PtServices`, which defaults to `kReal`, a set of wrappers over the
 * client modules, and `PtSetServices` can swap in another table. The free functions use that table
 * or the party client directly to do several jobs: spot party broadcasts and read their party
 * index, pack member keys, size parties, test the current map, run member bar frames and handle
 * image lists.
 */
#include "PtUtil.h"
#include "File.h"
#include "FrCodes.h"
#include "Handle.h"
#include "PtLocal.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "ChCliObserver.h"
#include "ChCliQuery.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "ConstKey.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrRect.h"
#include "GcApi.h"
#include "GmAgentName.h"
#include "GmAgentStatus.h"
#include "GmStartMenuBase.h"
#include "Log.h"
#include "MsCli.h"
#include "PyCli.h"
#include "TextApi.h"
#include <iterator>

// These are the eight codes that `PtIsPartyEvent` accepts and `PtRegisterPartyEvents` subscribes
// to. `PtEventParty` decodes a wider set.
const uint32_t kPtPartyEvents[kPtPartyEventCount] = {
    kPyCliEventHenchmanAdd.code, kPyCliEventHenchmanRemove.code, kPyCliEventHenchmenClear.code, kPyCliEventHeroAdd.code,
    kPyCliEventHeroRemove.code,  kPyCliEventPlayerAdd.code,      kPyCliEventPlayerRemove.code,  kPyCliEventStatus.code,
};

namespace {

// This is the largest value allowed for each 16-bit half of a member key, so a half of 0xFFFF
// fails the assert in `PtPackMemberKey`.
constexpr uint32_t kKeyHalfLimit = 0xFFFE;
constexpr uint32_t kPartySearchItem = 14;
constexpr uint32_t kNoText = 100298;
constexpr uint32_t kObservedCaptionText = 2655;
constexpr uint32_t kFormingBlocked = 0x80000, kMissionButtonHidden = 0x1000000;
// Map types whose outposts offer the mission button: 0, 1, 4-9, 11, 12, 15.
constexpr uint32_t kMissionButtonTypes = 0x9BF3;

// ---- real services ----

uint32_t RealPartyLimit(uint32_t map) {
    // A map id past the end of the mission table gives a limit of 0 rather than an out-of-range
    // read.
    if (map >= ConstMissionTable().Count())
        return 0;
    return ConstMissionGet(map)->partyMax;
}
uint32_t RealObservedNumber(uint32_t party) { return MsCliGetTeamValueA(party); }
const uint16_t* RealObservedName(uint32_t party) { return MsCliGetTeamDisplayName(party); }
uint32_t RealCharPlayerNumber(uint32_t agent) { return AvGetPlayerNumber(agent); }
uint32_t RealNpcFlags(uint32_t agent) {
    const uint32_t* block = ChCliGetAgentOwnAppearance(agent);
    // An agent with no appearance block is logged at level 2 and reports no flags.
    if (!block) {
        LogPrintfA(2, "PtGetServices()->npcFlags(): agent %u is no known character", agent);
        return 0;
    }
    return block[kChCliAppearanceFlags];
}
uint32_t RealRecordFlag4(uint32_t agent) {
    if (!AvIsCharacter(agent))
        return 0;
    const uint32_t* block = ChCliGetAgentOwnAppearance(agent);
    // Non-characters and agents with no appearance block give 0. Otherwise the result is bit 0x10
    // of the appearance flags.
    return block && (block[kChCliAppearanceFlags] & 0x10) ? 1 : 0;
}
uint32_t RealPlayerAgent(uint32_t player) { return ChCliGetPlayerAgentId(player); }
uint32_t RealControlledAgent() { return ChCliGetControlledAgentId(); }
const wchar_t* RealAgentName(uint32_t agent) { return ChCliGetAgentName(agent); }
const uint16_t* RealProfessionText(uint32_t agent) { return GmAgentProfessionText(agent, true); }
uint32_t RealSelectedOrHover() {
    const AgentId selected = AvGetSelected();
    // The selected agent wins. The outlined agent is used only when nothing is selected (id 0).
    return selected ? selected : AvGetOutlined();
}
uint32_t RealHasView(uint32_t agent) { return AvHasView(agent) ? 1 : 0; }
void RealSelect(uint32_t agent) { AvSelectAgent(agent); }
uint32_t RealIsCommandable(uint32_t agent) {
    // The found record is copied into a local and thrown away. Only the found flag is returned.
    ChCliPetRecord copy;
    return ChCliFindPet(agent, &copy);
}
uint32_t RealNextCommandable(uint32_t* cursor) { return ChCliNextPet(cursor); }
const uint32_t* RealNextHero(uint32_t* cursor) {
    const ChCliHeroPetRecord* r = ChCliNextHeroRecord(cursor);
    // The pointer addresses the record's own `id` field and is null once the walk ends.
    return r ? &r->id : nullptr;
}
uint32_t RealHeroName(uint32_t hero) {
    // Hero ids at or past `kConstHeroCount` give name id 0.
    if (hero >= kConstHeroCount)
        return 0;
    return ConstHeroGet(hero)->nameId;
}
void RealAddHero(uint32_t hero) { ChCliAddHero(hero); }
void RealSetReady(uint32_t ready) { PyCliRequestB6(ready); }
uint32_t RealHeroOfAgent(uint32_t agent) {
    const ChCliHeroRecord* hero = ChCliFindHeroByAgent(agent);
    return hero ? hero->hero : 0;
}
void RealKickHero(uint32_t hero) { ChCliKickHero(hero); }
uint32_t RealModeAvailable() { return ChCliGetPartyValue() ? 1 : 0; }
uint32_t RealSearchOffered() { return GmStartMenuIsItemShown(kPartySearchItem); }
// These observer queries answer only when the mission map value is 1. Otherwise they give 0, null
// or leave the list untouched.
uint32_t RealAgentTeam(uint32_t party) { return MsCliGetMissionMap() == 1 ? MsCliGetAgentTeam(party) : 0; }
const uint16_t* RealKeyName(uint32_t action) {
    uint32_t position = 0, key = 0;
    // `FrFindKeyAction` fills position and key. A key name is returned only when the action is
    // bound, and null otherwise.
    return FrFindKeyAction(action, &position, &key) ? ConstKeyGetName(key) : nullptr;
}
void RealListObserved(Array<uint32_t>* ids) {
    if (MsCliGetMissionMap() == 1)
        MsCliListTeamAgents(ids);
}
uint32_t RealObservedParty(uint32_t id) { return MsCliGetMissionMap() == 1 ? MsCliFindTeamIndex(id, 0) : 0; }
const uint32_t* RealObservedTabard(uint32_t party) {
    return MsCliGetMissionMap() == 1 ? MsCliGetTeamEmblem(party) : nullptr;
}
bool RealMapRow(uint32_t map, PtMapRow* out) {
    if (map >= ConstMissionTable().Count())
        return false;
    const ConstMission::CMap* row = ConstMissionGet(map);
    *out = {row->flags, row->partyMin, row->partyMax, row->partyShown, row->nameId};
    return true;
}

// Positional initialization fills the members in declaration order, so each entry must sit at the
// same place as its member in `PtServices`.
constexpr PtServices kReal = {
    MsCliGetMapId,       MsCliGetMapType,       MsCliGetMapFlags,      MsCliGetMissionMap, MsCliGetMapEntryFlag,
    MsCliGetPlayerNumber, GcGetTerritory,       RealPartyLimit,        RealObservedNumber, RealObservedName,
    RealCharPlayerNumber, RealRecordFlag4,      RealPlayerAgent,       RealControlledAgent, ChCliGetPlayerName,
    RealAgentName,       RealProfessionText,    RealSelectedOrHover,   RealHasView,        RealSelect,
    RealIsCommandable,   RealNextCommandable,   RealNpcFlags,          RealNextHero,       ChCliIsHeroDisabled,
    ChCliGetHeroLimit,   RealHeroName,          RealAddHero,           RealSetReady,       RealHeroOfAgent,
    RealKickHero,        RealModeAvailable,     RealSearchOffered,     RealAgentTeam,      RealKeyName,
    RealMapRow,          RealListObserved,      RealObservedParty,     ObserverRank,       RealObservedTabard,
};
// All the map tests below read game state through this shared pointer, so replacing it changes
// their results.
const PtServices* s_services = &kReal;

}  // namespace

const PtServices* PtGetServices() { return s_services; }
// A null argument restores `kReal`, so `s_services` is never null. The table passed in is stored
// by pointer and must outlive its use.
void PtSetServices(const PtServices* services) { s_services = services ? services : &kReal; }

// ---- party events and member keys ----

uint32_t PtIsPartyEvent(uint32_t code) {
    for (uint32_t each : kPtPartyEvents)
        if (each == code)
            return 1;
    return 0;
}

// A zero `wparam` gives `kPtNoEventParty`. Most events carry a struct with a `party` field, while
// henchmen-clear, incoming and outgoing carry the party value itself. Unhandled codes also give
// `kPtNoEventParty`.
uint32_t PtEventParty(uint32_t code, uintptr_t wparam) {
    if (!wparam)
        return kPtNoEventParty;
    switch (code) {
    case kPyCliEventHenchmanAdd.code: return FrWParam(kPyCliEventHenchmanAdd, wparam)->party;
    case kPyCliEventHenchmanRemove.code: return FrWParam(kPyCliEventHenchmanRemove, wparam)->party;
    case kPyCliEventHenchmenClear.code: return *FrWParam(kPyCliEventHenchmenClear, wparam);
    case kPyCliEventHeroAdd.code: return FrWParam(kPyCliEventHeroAdd, wparam)->party;
    case kPyCliEventHeroRemove.code: return FrWParam(kPyCliEventHeroRemove, wparam)->party;
    case kPyCliEventPlayerAdd.code: return FrWParam(kPyCliEventPlayerAdd, wparam)->party;
    case kPyCliEventFlag0Set.code: return FrWParam(kPyCliEventFlag0Set, wparam)->party;
    case kPyCliEventFlag2Clear.code: return FrWParam(kPyCliEventFlag2Clear, wparam)->party;
    case kPyCliEventFlag0Clear.code: return FrWParam(kPyCliEventFlag0Clear, wparam)->party;
    case kPyCliEventFlag2Set.code: return FrWParam(kPyCliEventFlag2Set, wparam)->party;
    case kPyCliEventReadyChanged.code: return FrWParam(kPyCliEventReadyChanged, wparam)->party;
    case kPyCliEventPlayerRemove.code: return FrWParam(kPyCliEventPlayerRemove, wparam)->party;
    case kPyCliEventStatus.code: return FrWParam(kPyCliEventStatus, wparam)->party;
    case kPyCliEventUnlinked.code: return FrWParam(kPyCliEventUnlinked, wparam)->party;
    case kPyCliEventMinionAdd.code: return FrWParam(kPyCliEventMinionAdd, wparam)->party;
    case kPyCliEventMinionRemove.code: return FrWParam(kPyCliEventMinionRemove, wparam)->party;
    case kPyCliEventIncoming.code: return *FrWParam(kPyCliEventIncoming, wparam);
    case kPyCliEventOutgoing.code: return *FrWParam(kPyCliEventOutgoing, wparam);
    default: return kPtNoEventParty;
    }
}

void PtRegisterPartyEvents(HFrame frame) {
    for (uint32_t code : kPtPartyEvents)
        FrRegisterBroadcast(frame, code);
}

// For example, high 3 and low 5 pack to 0x00030005.
uint32_t PtPackMemberKey(uint32_t high, uint32_t low) {
    ASSERT(high <= kKeyHalfLimit && low <= kKeyHalfLimit);
    return high << 16 | low;
}

// Either output may be null to skip that half.
void PtUnpackMemberKey(uint32_t key, uint32_t* high, uint32_t* low) {
    if (high)
        *high = key >> 16;
    if (low)
        *low = key & 0xFFFF;
}

// ---- sizes and map tests ----

const wchar_t* PtGetPartyPlayerName(uint32_t index) {
    // Player indexes refer to party 0, and the player must exist.
    const PartyClient::Player* player = PyCliGetPartyPlayer(0, index);
    ASSERT(player);
    return s_services->playerName(player->number);
}

uint32_t PtGetPartySizeWithoutHenchmen(uint32_t party) {
    return PyCliGetPartyStatus(party) + PyCliGetPartyPlayerCount(party) + PyCliGetPartyHeroCount(party);
}

// Adds the henchman count to the total from `PtGetPartySizeWithoutHenchmen`.
uint32_t PtGetPartySize(uint32_t party) {
    return PtGetPartySizeWithoutHenchmen(party) + PyCliGetPartyHenchmanCount(party);
}

// With the real table, a map outside the mission table gives a limit of 0.
uint32_t PtGetMapPartySizeLimit() { return s_services->mapPartyLimit(s_services->mapId()); }

uint32_t PtSearchTypeOrder(uint32_t type) {
    // Turns a search type into a sort rank. Type 2 ranks first (0), and any type past the table
    // ranks 5, after all known ones.
    static const uint32_t kOrder[] = {1, 2, 0, 4, 3};
    return type < std::size(kOrder) ? kOrder[type] : 5;
}

uint32_t PtSearchTypeText(uint32_t type) {
    // Types past the table map to `kNoText`.
    static const uint32_t kTexts[] = {57782, 57784, 57785, 57786, 57833};
    return type < std::size(kTexts) ? kTexts[type] : kNoText;
}

uint32_t PtIsBattleOutpost() {
    const uint32_t type = s_services->mapType();
    // True only for map types 4 or 15 while the mission map value is 0.
    return (type == 4 || type == 15) && s_services->missionMap() == 0 ? 1 : 0;
}

uint32_t PtIsPartyFormingAllowed() { return s_services->mapFlags() & kFormingBlocked ? 0 : 1; }

uint32_t PtIsAltTerritory() { return s_services->territory() == 2 ? 1 : 0; }

uint32_t PtHasMissionButton() {
    const uint32_t type = s_services->mapType();
    // Bit `type % 32` of the mask decides. Type 4 tests bit 4 and passes, while type 2 tests bit
    // 2, fails, and returns 0 without reading the map flags. Type 36 wraps around to bit 4.
    if (!(kMissionButtonTypes >> (type % 32) & 1))
        return 0;
    return s_services->mapFlags() & kMissionButtonHidden ? 0 : 1;
}

// The player number goes to `target` even when it is 0. A player can be invited only if absent
// from party 0 and not already in an outgoing offer. A non-player agent needs the record flag and
// must not already be a henchman in party 0.
uint32_t PtGetInviteTarget(uint32_t agent, uint32_t* target) {
    const uint32_t player = s_services->charPlayerNumber(agent);
    uint32_t position = 0;
    if (target)
        *target = player;
    if (player)
        return !PyCliFindPartyPlayer(0, player, &position) && !PyCliIsInOutgoingOffer(player) ? 1 : 0;
    return s_services->charRecordFlag4(agent) && !PyCliFindPartyHenchman(0, agent, &position) ? 1 : 0;
}

const uint16_t* PtGetInstancePartyName(uint32_t party) {
    const uint16_t* name = s_services->observedName(party);
    // A nonzero observed number formats caption `kObservedCaptionText` from the number and the
    // name. Otherwise the raw name is returned.
    if (const uint32_t number = s_services->observedNumber(party))
        return TextEncodeStringArgs(kObservedCaptionText, 1, number, 10, name, 0);
    return name;
}

// ---- member bars ----

uintptr_t PtMemberBarProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = GmAgentStatusProc;
        return 0;
    }
    if (m->code == kFrCodeMeasure.code) {
        // Default measuring runs first. At UI scale above 1 the height grows by 4 before rounding,
        // so 20 becomes 24 and is then passed to `FrScaleRound`.
        const uintptr_t result = FrDefProc(m, w, l);
        Vec2* size = FrWParam(kFrCodeMeasure, w)->size;
        if (FrGetUiScale() > 1.0f)
            size->y += 4.0f;
        size->y = FrScaleRound(size->y);
        return result;
    }
    return FrDefProc(m, w, l);
}

uint32_t PtMemberBarStyle(HFrame entry) {
    // The two bases differ only by 0x1000. Entry bit 0x2000 adds 0x100000 and 0x4000 adds
    // 0x200000, so 0x1000 with 0x4000 gives 0x669000.
    uint32_t style = FrTestStyle(entry, 0x1000) ? 0x469000u : 0x468000u;
    if (FrTestStyle(entry, 0x2000))
        style |= 0x100000;
    if (FrTestStyle(entry, 0x4000))
        style |= 0x200000;
    return style;
}

// ---- image lists ----

HFrameImageList PtImageListOver(uint32_t fileId, uint32_t format, uint32_t op, uint32_t textureFlags, ImgSize cell,
                                ImgSize page, uint32_t count) {
    // A zeroed eight-character buffer receives the name that `FileIdToName` builds, and the
    // texture is then looked up by that name.
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    return FrImageListCreateFromTexture(format, op, textureFlags, cell, page, name, count);
}

void PtImageListClose(HFrameImageList* list) {
    // The handle is cleared after closing, so a second call finds null and does nothing.
    ASSERT(list);
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}
