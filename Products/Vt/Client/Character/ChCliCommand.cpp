/*
 * Turns the UI's requests into character messages for the server. Each command first runs its
 * guards: the mission map check, then one of the own-character checks (present, alive, or alive
 * and stopped). Only then does it call Send, which asks ChCliCanSend and runs the message lambda.
 * A refused guard returns a value the caller can read: 0 with no own character, the inverted
 * character flags for a dead one, or the map value off the explorable map. List arguments are
 * bounded by the message limits before anything is sent. Movement commands also steer the local
 * character and resync the display world when a refused local move leaves the character off the
 * ground.
 */
#include "ChCliCommand.h"
#include "ChCliBase.h"
#include "CharMsg.h"
#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "ChCliQuery.h"
#include "ChCliSkillBar.h"
#include "ConstSealedDeck.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "Log.h"
#include "Map.h"
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

// The charFlags bit that Alive refuses on.
constexpr uint32_t kDead = 0x10;
constexpr uint32_t kMapExplorable = 1;
// The bound for fields sent as one byte. Masking with it keeps only the low byte, so 0x1234 goes
// out as 0x34.
constexpr uint32_t kU8Max = 0xFF;
// The UI's bit of the own character's action flags.
constexpr uint32_t kActionFlagUi = 1u << 2;

// Maps 721-725 lend every skill, as sealed-deck maps do.
constexpr uint32_t kOpenSkillMapFirst = 721;
// Both bounds are inclusive, so map 725 still lends every skill.
constexpr uint32_t kOpenSkillMapLast = 725;
// Skills of these types act without breaking the character's current action.
constexpr uint32_t kKeepActionTypes[] = {3, 15, 16, 20};
// A skill row flag that keeps the current action on its own, whatever the skill's type.
constexpr uint32_t kSkillFlagKeepAction = 0x800000;
constexpr uint32_t kSkillTypeNone = 0;
constexpr uint32_t kSkillTypeSilent = 17;
constexpr uint32_t kSkillTypeAttack = 14;

// These codes are only handed to ChCliCanSend together with the caller's name. The message itself
// goes out through the CharMsgSend function called in each lambda.
enum : uint32_t {
    kMsgHeroBehaviour = 0x17,
    kMsgHeroTarget = 0x18,
    kMsgHeroClear = 0x19,
    kMsgHeroSkillSlot = 0x1C,
    kMsgFlagHero = 0x1E,
    kMsgFlagAllHeroes = 0x1F,
    kMsgUseAttackSkill = 0x2D,
    kMsgGuildAddService = 0x3A,
    kMsgGuildAdjustFaction = 0x3B,
    kMsgGuildRegister = 0x3C,
    kMsgGuildSetTabard = 0x3E,
    kMsgMoveDirection = 0x43,
    kMsgMoveToPoint = 0x44,
    kMsgSecondaryProfession = 0x47,
    kMsgUseSkill = 0x4C,
    kMsgSyncPosition = 0x4D,
    kMsgMapPoint = 0x4E,
    kMsgVendorBuy = 0x50,
    kMsgVendorTrade51 = 0x51,
    kMsgVendorTrade52 = 0x52,
    kMsgVendorBuyCounted = 0x53,
    kMsgAccountName = 0x54,
    kMsgItemAction = 0x55,
    kMsgHeroItemAction = 0x56,
    kMsgHairStyle = 0x5B,
    kMsgSetTitle = 0x5E,
    kMsgClearTitle = 0x5F,
    kMsgVote = 0xC7,
};

// Sends through the character messages when there is somewhere to send
// to: 1 when sent, 0 (logged for caller) without a game connection.
template <class F>
uint32_t Send(const char* caller, uint32_t code, F send) {
    // The lambda runs only when the check passes. The result is 1 whatever the send itself does.
    if (!ChCliCanSend(caller, code))
        return 0;
    send();
    return 1;
}

CharMsgPos PosOf(float x, float y, uint32_t plane) { return {x, y, plane}; }

// The checks on the own character. Each answers true to go on, else false
// with *result what the command returns.
bool Own(CharBase** own, uint32_t* result) {
    *own = ChCliGetOwnCharacter();
    *result = 0;
    // The result is 0 whether or not a character is found, so a later check or the send decides
    // the final return value.
    return *own != nullptr;
}

bool Alive(CharBase** own, uint32_t* result) {
    if (!Own(own, result))
        return false;
    // A dead character returns its complemented flags. For example, flags 0x10 return 0xFFFFFFEF,
    // so this path gives a nonzero value except for all-ones flags.
    if ((*own)->charFlags & kDead) {
        *result = ~(*own)->charFlags;
        return false;
    }
    return true;
}

// Stops the character only after Alive passes; a missing or dead character is never stopped here.
bool Stop(CharBase** own, uint32_t* result) {
    if (!Alive(own, result))
        return false;
    CharBaseStop(*own);
    return true;
}

// A command whose only condition is a check on the own character.
using OwnCheck = bool (*)(CharBase** own, uint32_t* result);
template <class F>
uint32_t SendChecked(OwnCheck check, const char* caller, uint32_t code, F send) {
    uint32_t result;
    CharBase* own;
    // On refusal the check has already written the return value into result.
    if (!check(&own, &result))
        return result;
    return Send(caller, code, send);
}

// The result holds the map value itself, so a command refused off map 1 returns that value (for
// example 0 or 2) instead of a fixed code.
bool Map1(uint32_t* result) {
    *result = ChCliMissionMap();
    return *result == kMapExplorable;
}

// Lists from the UI: refused when longer than the message carries.
bool ListFits(const char* caller, uint32_t count, const uint32_t* values, uint32_t max) {
    // A null list is allowed only with a count of 0, as the assert checks.
    if (count > max)
        return ChCliRefuse(caller, "%u entries in a list of at most %u", count, max);
    ASSERT(values || !count);
    return true;
}

bool CountsFit(const char* caller, uint32_t count, const uint32_t* quantities) {
    // A null quantity list passes. Each quantity must fit a byte: 255 passes and 256 is refused.
    for (uint32_t i = 0; quantities && i < count; ++i)
        if (quantities[i] > kU8Max)
            return ChCliRefuse(caller, "quantity %u above %u", quantities[i], kU8Max);
    return true;
}

bool InsideMap(float x, float y) {
    if (!MapIsLoaded())
        return false;
    float rect[4];
    MapGetRect(rect);
    // The point must be inside the map's rectangle, edges included, comparing x with entries 0 and
    // 2 and y with entries 1 and 3. With no map loaded, every point is outside.
    return x >= rect[0] && y >= rect[1] && x <= rect[2] && y <= rect[3];
}

// After a refused local move: the display world follows the server's again
// when the character has left the walkable ground.
void AfterRefusedMove(CharBase* own) {
    // The character is stopped first. The world is resynced only when the agent's current position
    // is off the walkable ground.
    CharBaseStop(own);
    AgPos at;
    AgGetAgentPlane(&at, own->agent);
    const MapPlanePos p = {at.x, at.y, at.plane, nullptr};
    if (MapIsLoaded() && !MapIsOnGround(&p))
        AgTrackResync();
}

}  // namespace

// ---- Heroes ---------------------------------------------------------------

uint32_t ChCliCommandHeroBehaviour(AgentId agent, uint32_t mode) {
    // Only modes 0 to 2 are allowed.
    ASSERT(mode <= 2);
    return Send("ChCliCommandHeroBehaviour", kMsgHeroBehaviour, [&] { CharMsgSend17(agent, mode); });
}

uint32_t ChCliCommandHeroTarget(AgentId agent, AgentId target) {
    return Send("ChCliCommandHeroTarget", kMsgHeroTarget, [&] { CharMsgSend18(agent, target); });
}

uint32_t ChCliCommandHeroClear(AgentId agent) { return Send("ChCliCommandHeroClear", kMsgHeroClear, [&] { CharMsgSend19(agent); }); }

uint32_t ChCliCommandHeroSkillSlot(AgentId agent, uint32_t slot) {
    // The slot must lie on the skill bar.
    ASSERT(slot < kChCliSkillBarSlots);
    return Send("ChCliCommandHeroSkillSlot", kMsgHeroSkillSlot, [&] { CharMsgSend1C(agent, slot); });
}

uint32_t ChCliFlagHero(AgentId agent, const ChCliPoint& point) {
    uint32_t result;
    // Flags can be set only on map 1; elsewhere the map value is returned and nothing is sent.
    if (!Map1(&result))
        return result;
    const CharMsgPos at = PosOf(point.x, point.y, point.plane);
    return Send("ChCliFlagHero", kMsgFlagHero, [&] { CharMsgSend1E(agent, &at); });
}

uint32_t ChCliFlagAllHeroes(const ChCliPoint& point) {
    uint32_t result;
    if (!Map1(&result))
        return result;
    const CharMsgPos at = PosOf(point.x, point.y, point.plane);
    return Send("ChCliFlagAllHeroes", kMsgFlagAllHeroes, [&] { CharMsgSend1F(&at); });
}

// ---- Requests of the windows ----------------------------------------------

uint32_t ChCliSend25(uint32_t value) { return Send("ChCliSend25", 0x25, [&] { CharMsgSend25(value & kU8Max); }); }
uint32_t ChCliSend26(AgentId agent, uint32_t value) { return Send("ChCliSend26", 0x26, [&] { CharMsgSend26(agent, value); }); }
uint32_t ChCliSend27(AgentId agent, uint32_t value) { return Send("ChCliSend27", 0x27, [&] { CharMsgSend27(agent, value); }); }
uint32_t ChCliSend28(uint32_t value, AgentId agent) { return Send("ChCliSend28", 0x28, [&] { CharMsgSend28(value & kU8Max, agent); }); }
uint32_t ChCliSend2a(AgentId agent, uint32_t value) { return Send("ChCliSend2a", 0x2A, [&] { CharMsgSend2A(agent, value); }); }
uint32_t ChCliSend2b(AgentId agent, uint32_t a, uint32_t b) { return Send("ChCliSend2b", 0x2B, [&] { CharMsgSend2B(agent, a, b); }); }

uint32_t ChCliSend2c(AgentId agent, uint32_t value) {
    uint32_t result;
    CharBase* own;
    // This runs Own, not Alive, so a dead character is stopped and the message still goes out.
    if (!Map1(&result) || !Own(&own, &result))
        return result;
    CharBaseStop(own);
    return Send("ChCliSend2c", 0x2C, [&] { CharMsgSend2C(agent, value & kU8Max); });
}

uint32_t ChCliSend2e() {
    return SendChecked(Alive, "ChCliSend2e", 0x2E, [&] { CharMsgSend2E(); });
}

uint32_t ChCliSend2f(uint32_t value) {
    return SendChecked(Own, "ChCliSend2f", 0x2F, [&] { CharMsgSend2F(value); });
}

uint32_t ChCliSend31(uint32_t value, uint32_t count, const uint32_t* values) {
    if (!ListFits("ChCliSend31", count, values, kChCliSendListMax))
        return 0;
    // The compass words come packed: a in the low half, b in the high.
    uint32_t pairs[kChCliSendListMax][2];
    // ListFits has already bounded count by the size of pairs. For example, the word 0x00050003
    // becomes a = 3 and b = 5.
    for (uint32_t i = 0; i < count; ++i)
        pairs[i][0] = values[i] & 0xFFFF, pairs[i][1] = values[i] >> 16;
    return Send("ChCliSend31", 0x31, [&] { CharMsgSend31(value, count, pairs); });
}

uint32_t ChCliSend32(uint32_t value, uint32_t flag) {
    uint32_t result;
    if (!Map1(&result))
        return result;
    return Send("ChCliSend32", 0x32, [&] { CharMsgSend32(value, flag & kU8Max); });
}

uint32_t ChCliSend34() {
    uint32_t result;
    CharBase* own;
    // Both refusals return 0: a missing own character and one whose agent has no main item.
    if (!Own(&own, &result) || !ChCliGetAgentMainItem(own->agent))
        return 0;
    return Send("ChCliSend34", 0x34, [&] { CharMsgSend34(); });
}

uint32_t ChCliSend35(uint32_t value) { return Send("ChCliSend35", 0x35, [&] { CharMsgSend35(value); }); }
uint32_t ChCliSelectWeaponSet(uint32_t set) { return Send("ChCliSelectWeaponSet", 0x38, [&] { CharMsgSend38(set & kU8Max); }); }

uint32_t ChCliSend39(AgentId agent) {
    return SendChecked(Stop, "ChCliSend39", 0x39, [&] { CharMsgSend39(agent); });
}

uint32_t ChCliGuildAddService(uint32_t service, uint32_t kind, uint32_t count, const uint32_t* values) {
    uint32_t result;
    CharBase* own;
    // The own-character check comes before the list bound, so a dead character returns its flags
    // even with an oversized list.
    if (!Alive(&own, &result))
        return result;
    if (!ListFits("ChCliGuildAddService", count, values, kChCliGuildServiceMax))
        return 0;
    return Send("ChCliGuildAddService", kMsgGuildAddService,
                [&] { CharMsgSend3A(kind & kU8Max, service, count, values); });
}

uint32_t ChCliGuildAdjustFaction(uint32_t a, uint32_t kind, uint32_t b) {
    return SendChecked(Alive, "ChCliGuildAdjustFaction", kMsgGuildAdjustFaction, [&] { CharMsgSend3B(a, kind & kU8Max, b); });
}

uint32_t ChCliGuildRegister(uint32_t value, const wchar_t* name, const wchar_t* tag) {
    uint32_t result;
    CharBase* own;
    if (!Alive(&own, &result))
        return result;
    return Send("ChCliGuildRegister", kMsgGuildRegister, [&] { CharMsgSend3C(value, name, tag); });
}

uint32_t ChCliGuildSetTabard(uint32_t value, const ChCliTabard& tabard) {
    uint32_t result;
    CharBase* own;
    if (!Alive(&own, &result))
        return result;
    // The tabard is flattened in a fixed order: the five bytes, then the emblem, then the flags.
    const CharMsgTabard words = {{tabard.bytes[0], tabard.bytes[1], tabard.bytes[2], tabard.bytes[3],
                                  tabard.bytes[4], tabard.emblem, tabard.flags}};
    return Send("ChCliGuildSetTabard", kMsgGuildSetTabard, [&] { CharMsgSend3E(value, &words); });
}

uint32_t ChCliSend3f(AgentId agent, uint32_t value) {
    return SendChecked(Stop, "ChCliSend3f", 0x3F, [&] { CharMsgSend3F(agent, value & kU8Max); });
}

uint32_t ChCliSend41(uint32_t value) {
    return SendChecked(Alive, "ChCliSend41", 0x41, [&] { CharMsgSend41(value); });
}

uint32_t ChCliSend42(uint32_t value) {
    return SendChecked(Alive, "ChCliSend42", 0x42, [&] { CharMsgSend42(value); });
}

uint32_t ChCliSend45(AgentId agent, uint32_t value) {
    return SendChecked(Stop, "ChCliSend45", 0x45, [&] { CharMsgSend45(agent, value & kU8Max); });
}

uint32_t ChCliSetSecondaryProfession(AgentId agent, uint32_t profession) {
    return Send("ChCliSetSecondaryProfession", kMsgSecondaryProfession, [&] { CharMsgSend47(agent, profession & kU8Max); });
}

uint32_t ChCliSend48(AgentId agent) { return Send("ChCliSend48", 0x48, [&] { CharMsgSend48(agent); }); }
uint32_t ChCliSend4a(uint32_t player) { return Send("ChCliSend4a", 0x4A, [&] { CharMsgSend4A(player); }); }
uint32_t ChCliSend49(uint32_t value) { return Send("ChCliSend49", 0x49, [&] { CharMsgSend49(value & kU8Max); }); }

uint32_t ChCliSendObserveAgent(AgentId agent) {
    // The agent id is refused rather than masked as ChCliSend49 masks its value. Agent 300 is
    // logged and dropped instead of going out as 44.
    if (agent > kU8Max) {
        LogPrintfA(2, "ChCliSendObserveAgent(): agent %u does not fit the message", agent);
        return 0;
    }
    return Send("ChCliSendObserveAgent", 0x49, [&] { CharMsgSend49(agent); });
}

uint32_t ChCliSend4f(AgentId agent) {
    return SendChecked(Stop, "ChCliSend4f", 0x4F, [&] { CharMsgSend4F(agent); });
}

uint32_t ChCliVendorTransact(uint32_t kind, uint32_t a, uint32_t itemCount, const uint32_t* items,
                             const uint32_t* itemQuantities, uint32_t b, uint32_t valueCount,
                             const uint32_t* values, const uint32_t* valueQuantities) {
    static const char kName[] = "ChCliVendorTransact";
    uint32_t result;
    CharBase* own;
    if (!Alive(&own, &result))
        return result;
    if (!ListFits(kName, itemCount, items, kChCliSendListMax) || !ListFits(kName, valueCount, values, kChCliSendListMax) ||
        !CountsFit(kName, itemCount, itemQuantities) || !CountsFit(kName, valueCount, valueQuantities))
        return 0;
    // Quantities that change nothing are not worth the longer message.
    if (itemQuantities) {
        // Without the item-quantity link, same starts false and the quantities are always kept.
        auto current = ChCliGetLinks().itemQuantity;
        bool same = current != nullptr;
        // The list is dropped only when every quantity equals the current one. For example, {1, 2}
        // against current {1, 2} becomes null.
        for (uint32_t i = 0; same && i < itemCount; ++i)
            same = itemQuantities[i] == current(items[i]);
        if (same)
            itemQuantities = nullptr;
    }
    // The quantities fit a byte (checked above).
    uint8_t itemBytes[kChCliSendListMax], valueBytes[kChCliSendListMax];
    for (uint32_t i = 0; itemQuantities && i < itemCount; ++i)
        itemBytes[i] = uint8_t(itemQuantities[i]);
    for (uint32_t i = 0; valueQuantities && i < valueCount; ++i)
        valueBytes[i] = uint8_t(valueQuantities[i]);
    // The plain buy code is used only when both quantity lists are absent. Both codes go out
    // through CharMsgSend50, with null standing for each missing byte list.
    const uint32_t code = !itemQuantities && !valueQuantities ? kMsgVendorBuy : kMsgVendorBuyCounted;
    return Send(kName, code, [&] {
        CharMsgSend50(kind & kU8Max, a, itemCount, items, itemQuantities ? itemBytes : nullptr, b, valueCount, values,
                      valueQuantities ? valueBytes : nullptr);
    });
}

uint32_t ChCliVendorTradeSend51(uint32_t value) {
    return SendChecked(Alive, "ChCliVendorTradeSend51", kMsgVendorTrade51, [&] { CharMsgSend51(value & kU8Max); });
}

uint32_t ChCliVendorTradeSend52(uint32_t a, uint32_t b, uint32_t c, uint32_t count1, const uint32_t* list1,
                                uint32_t d, uint32_t count2, const uint32_t* list2) {
    static const char kName[] = "ChCliVendorTradeSend52";
    uint32_t result;
    CharBase* own;
    if (!Alive(&own, &result))
        return result;
    // Both lists are bounded by the same limit. A refused list returns 0, not the own-character
    // result.
    if (!ListFits(kName, count1, list1, kChCliSendListMax) || !ListFits(kName, count2, list2, kChCliSendListMax))
        return 0;
    return Send(kName, kMsgVendorTrade52,
                [&] { CharMsgSend52(a & kU8Max, b & kU8Max, c, count1, list1, d, count2, list2); });
}

uint32_t ChCliSetAccountName(uint32_t value, const wchar_t* name) {
    uint32_t result;
    CharBase* own;
    if (!Alive(&own, &result))
        return result;
    return Send("ChCliSetAccountName", kMsgAccountName, [&] { CharMsgSend54(value & kU8Max, name); });
}

uint32_t ChCliItemAction(uint32_t a, uint32_t b, uint32_t c) {
    // The second field keeps 16 bits and the others keep 8: 0x12345 goes out as 0x2345.
    return Send("ChCliItemAction", kMsgItemAction, [&] { CharMsgSend55(a & kU8Max, b & 0xFFFF, c & kU8Max); });
}

uint32_t ChCliHeroItemAction(AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    return Send("ChCliHeroItemAction", kMsgHeroItemAction, [&] { CharMsgSend56(agent, a & kU8Max, b & 0xFFFF, c & kU8Max); });
}

uint32_t ChCliSend57(AgentId agent, uint32_t value) {
    return SendChecked(Stop, "ChCliSend57", 0x57, [&] { CharMsgSend57(agent, value & kU8Max); });
}

uint32_t ChCliSend58(AgentId agent, uint32_t value) {
    return SendChecked(Stop, "ChCliSend58", 0x58, [&] { CharMsgSend58(agent, value); });
}

uint32_t ChCliSend59(uint32_t value) {
    return SendChecked(Alive, "ChCliSend59", 0x59, [&] { CharMsgSend59(value); });
}

uint32_t ChCliSetHairStyle(uint32_t value) { return Send("ChCliSetHairStyle", kMsgHairStyle, [&] { CharMsgSend5B(value); }); }
uint32_t ChCliSend5d(uint32_t a, uint32_t b) { return Send("ChCliSend5d", 0x5D, [&] { CharMsgSend5D(a, b); }); }
uint32_t ChCliSetTitle(uint32_t title) { return Send("ChCliSetTitle", kMsgSetTitle, [&] { CharMsgSend5E(title); }); }
uint32_t ChCliClearTitle() { return Send("ChCliClearTitle", kMsgClearTitle, [&] { CharMsgSend5F(); }); }
uint32_t ChCliSkillCaptureSend60() { return Send("ChCliSkillCaptureSend60", 0x60, [&] { CharMsgSend60(); }); }
uint32_t ChCliSkillCaptureSend61(uint32_t value) { return Send("ChCliSkillCaptureSend61", 0x61, [&] { CharMsgSend61(value); }); }

uint32_t ChCliCharCreateSend66(uint32_t a, uint32_t b) {
    return Send("ChCliCharCreateSend66", 0x66, [&] { CharMsgSend66(a & kU8Max, b & kU8Max); });
}

uint32_t ChCliVote(const wchar_t* text, uint32_t count) {
    // Counts above the limit are refused and logged before any connection check.
    if (count > kChCliVoteCountMax) {
        ChCliRefuse("ChCliVote", "vote count %u above %u", count, kChCliVoteCountMax);
        return 0;
    }
    return Send("ChCliVote", kMsgVote, [&] { CharMsgSendC7(text, count); });
}

// ---- Skills ---------------------------------------------------------------

uint32_t ChCliUseSkill(AgentId agent, uint32_t slot, AgentId target, uint32_t value) {
    // The order of checks is map, alive character, slot contents, slot timer, skill table range,
    // chapter mask, and skill type. Only after all of these are the action, the slot mark and the
    // send touched.
    ASSERT(slot < kChCliSkillBarSlots);
    uint32_t result;
    CharBase* own;
    if (!Map1(&result) || !Alive(&own, &result))
        return result;
    uint32_t skill, word;
    ChCliGetSkillBarSlot(agent, slot, &skill, &word);
    // An empty slot returns 0 without sending.
    if (!skill)
        return 0;
    // A running timer is returned as the result itself, and nothing is sent.
    if (const uint32_t timer = ChCliGetSkillBarSlotTimer(agent, slot))
        return timer;
    // The bar's skill ids come from the server.
    if (skill >= ConstSkillTable().Count()) {
        ChCliRefuse("ChCliUseSkill", "slot %u of agent %u holds skill %u, which the skill table lacks", slot,
                    agent, skill);
        return 0;
    }
    const ConstSkill::CSkill* row = ConstSkillGet(skill);
    const ChCliLinks& links = ChCliGetLinks();
    const uint32_t map = links.mapId ? links.mapId() : 0;
    // Without a map link the map counts as 0. The range and sealed-deck maps skip the chapter
    // check.
    const bool lendsAll = (map >= kOpenSkillMapFirst && map <= kOpenSkillMapLast) || ConstSealedDeckIsSealedMap(map);
    if (!lendsAll) {
        // The own-player flag picks which mask link is used. A missing link allows every group.
        auto maskOf = ChCliIsOwnPlayerFlag11() ? links.chapterMask2 : links.chapterMask;
        const uint32_t mask = maskOf ? maskOf() : ~0u;
        // Refused skills return the mask. For example, group 3 with mask 0x5 has bit 8 clear, so 5
        // is returned. Groups 32 and above can never be in the mask.
        if (row->group >= 32 || !(mask & (1u << row->group)))
            return mask;
    }
    // Skill types 0 and 17 return 0 without marking the slot or sending.
    if (row->type == kSkillTypeNone || row->type == kSkillTypeSilent)
        return 0;
    bool keep = (row->flags & kSkillFlagKeepAction) != 0;
    // The action is kept when the row flag is set or the type is one of the listed types.
    for (uint32_t t : kKeepActionTypes)
        keep = keep || row->type == t;
    if (!keep)
        CharBaseStop(own);
    // The slot is marked used before Send checks the connection.
    ChCliSkillMarkUsed(agent, slot);
    // Type 14 goes out as message 0x2D and every other type as 0x4C, both with the same fields.
    const uint32_t code = row->type == kSkillTypeAttack ? kMsgUseAttackSkill : kMsgUseSkill;
    if (code == kMsgUseAttackSkill)
        return Send("ChCliUseSkill", code, [&] { CharMsgSend2D(skill, word, target, value & kU8Max); });
    return Send("ChCliUseSkill", code, [&] { CharMsgSend4C(skill, word, target, value & kU8Max); });
}

// ---- Movement -------------------------------------------------------------

uint32_t ChCliHeadingCode(float forward, float side) { return CharBaseMoveType(forward, side); }

void ChCliMoveDirection(const float direction[2], float forward, float speed, float side, uint32_t send) {
    ASSERT(direction);
    uint32_t result;
    CharBase* own;
    if (!Alive(&own, &result))
        return;
    AgPos at;
    AgGetAgentPlane(&at, own->agent);
    // The direction is scaled by speed. For example, (0.6, 0.8) at speed 5 gives a step of (3, 4).
    const float move[2] = {direction[0] * speed, direction[1] * speed};
    const uint32_t heading = ChCliHeadingCode(forward, side);
    const MapPlanePos start = {at.x, at.y, at.plane, nullptr};
    if (!CharBaseSteer(own, &start, move, heading))
        AfterRefusedMove(own);
    // The local steering above happens even when send is 0; only the message is skipped.
    if (!send)
        return;
    const CharMsgPos from = PosOf(at.x, at.y, at.plane);
    const CharMsgPoint step = {move[0], move[1]};
    Send("ChCliMoveDirection", kMsgMoveDirection, [&] { CharMsgSend43(&from, &step, heading); });
}

void ChCliMoveToPoint(const ChCliPoint& point) {
    if (!InsideMap(point.x, point.y))
        return;
    uint32_t result;
    CharBase* own;
    if (!Alive(&own, &result))
        return;
    const MapPlanePos goal = {point.x, point.y, point.plane, nullptr};
    if (!CharBaseMoveToPoint(own, &goal))
        AfterRefusedMove(own);
    // The server is sent the goal even when the local move was refused.
    const CharMsgPos goalPos = PosOf(point.x, point.y, point.plane);
    Send("ChCliMoveToPoint", kMsgMoveToPoint, [&] { CharMsgSend44(&goalPos); });
}

void ChCliTurn(float rate) {
    uint32_t result;
    CharBase* own;
    if (Alive(&own, &result))
        CharBaseTurn(own, rate);
}

uint32_t ChCliSyncPosition() {
    uint32_t result;
    CharBase* own;
    if (!Alive(&own, &result))
        return result;
    AgPos at;
    AgGetAgentPlane(&at, own->agent);
    uint32_t* last = ChCliContextGet()->lastSentPos;
    float lastX, lastY;
    // lastSentPos holds the float bit patterns in uint32 words, so they are read and written
    // through memcpy.
    std::memcpy(&lastX, &last[0], sizeof lastX);
    std::memcpy(&lastY, &last[1], sizeof lastY);
    // Moves under 1 unit on both axes on the same plane are not sent. For example, from (10, 20)
    // to (10.5, 20.9) returns 0.
    if (std::fabs(at.x - lastX) < 1 && std::fabs(at.y - lastY) < 1 && at.plane == last[2])
        return 0;
    std::memcpy(&last[0], &at.x, sizeof at.x);
    std::memcpy(&last[1], &at.y, sizeof at.y);
    last[2] = at.plane;
    // The reserved word is stored alongside the position but is not compared.
    last[3] = at.reserved;
    // The sync time is stamped before Send checks for a connection.
    ChCliCharNoteSync(own);
    const CharMsgPos sent = PosOf(at.x, at.y, at.plane);
    return Send("ChCliSyncPosition", kMsgSyncPosition, [&] { CharMsgSend4D(&sent); });
}

uint32_t ChCliSendMapPoint(const ChCliPoint& point) {
    // Points outside the map return 0 before any check on the own character.
    if (!InsideMap(point.x, point.y))
        return 0;
    uint32_t result;
    CharBase* own;
    if (!Alive(&own, &result))
        return result;
    const CharMsgPos at = PosOf(point.x, point.y, point.plane);
    return Send("ChCliSendMapPoint", kMsgMapPoint, [&] { CharMsgSend4E(&at); });
}

void ChCliSetOwnGoal(uint32_t a, uint32_t b) {
    uint32_t result;
    CharBase* own;
    if (Alive(&own, &result)) {
        // The goal is written only for a living own character.
        own->goal[0] = a;
        own->goal[1] = b;
    }
}

void ChCliSetOwnCharActionFlag(uint32_t set) {
    uint32_t result;
    CharBase* own;
    if (!Own(&own, &result))
        return;
    // Only the UI bit changes, and this needs an own character but not a living one.
    if (set)
        own->actionFlags |= kActionFlagUi;
    else
        own->actionFlags &= ~kActionFlagUi;
}
