/*
 * Turns commands from the windows and from input into server messages of 32-bit words. Each
 * command first runs its gates: Own, Alive or Stop on the own character, Map1 for the explorable
 * map, and ListFits and CountsFit for list sizes. A failed gate returns the gate's result instead
 * of sending. Words go into a CMessage in field order, with floats as raw bits and text as one
 * word per character plus a 0 word, and Send passes them on with the caller's name. Movement
 * commands also act on the own character locally through ChCliChar, and ChCliTurn acts only
 * locally.
 */
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "ChCliQuery.h"
#include "ChCliSkillBar.h"
#include "ConstSealedDeck.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "Map.h"
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

constexpr uint32_t kDead = 0x10;
constexpr uint32_t kMapExplorable = 1;
constexpr uint32_t kU8Max = 0xFF;

// Maps 721-725 lend every skill, as sealed-deck maps do.
constexpr uint32_t kOpenSkillMapFirst = 721;
constexpr uint32_t kOpenSkillMapLast = 725;
// Skills of these types act without breaking the character's current action.
constexpr uint32_t kKeepActionTypes[] = {3, 15, 16, 20};
constexpr uint32_t kSkillFlagKeepAction = 0x800000;
constexpr uint32_t kSkillTypeNone = 0;
constexpr uint32_t kSkillTypeSilent = 17;
constexpr uint32_t kSkillTypeAttack = 14;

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

// The message under construction, as words in field order.
class CMessage {
public:
    CMessage& operator<<(uint32_t word) {
        ASSERT(m_count < std::size(m_words));
        m_words[m_count++] = word;
        return *this;
    }
    CMessage& operator<<(float value) {
        uint32_t bits;
        static_assert(sizeof bits == sizeof value);
        std::memcpy(&bits, &value, sizeof bits);
        return *this << bits;
    }
    // A wide string cut to max characters (as the send unit cuts it).
    CMessage& Text(const wchar_t* text, uint32_t max) {
        for (uint32_t i = 0; text && text[i] && i < max; ++i)
            *this << uint32_t(uint16_t(text[i]));
        return *this << 0u;
    }
    CMessage& List(uint32_t count, const uint32_t* values) {
        *this << count;
        for (uint32_t i = 0; i < count; ++i)
            *this << values[i];
        return *this;
    }
    // Counts per item; 1 where the caller gave none.
    CMessage& Counts(uint32_t count, const uint32_t* quantities) {
        *this << count;
        // A null quantities array gives one 1 per entry.
        for (uint32_t i = 0; i < count; ++i)
            *this << (quantities ? quantities[i] : 1u);
        return *this;
    }
    uint32_t Send(const char* caller, uint32_t code) const { return ChCliSendWords(caller, code, m_count, m_words); }

private:
    uint32_t m_words[160];
    uint32_t m_count = 0;
};

uint32_t Send(const char* caller, uint32_t code, std::initializer_list<uint32_t> words) {
    CMessage m;
    for (uint32_t w : words)
        m << w;
    return m.Send(caller, code);
}

// The checks on the own character. Each answers true to go on, else false
// with *result what the command returns.
bool Own(ChCliCharacterRecord** own, uint32_t* result) {
    *own = ChCliGetOwnCharacter();
    *result = 0;
    return *own != nullptr;
}

// A dead own character sets result to the inverted flags, e.g. flags 0x10 give 0xFFFFFFEF; no own
// character gives 0.
bool Alive(ChCliCharacterRecord** own, uint32_t* result) {
    if (!Own(own, result))
        return false;
    if ((*own)->charFlags & kDead) {
        *result = ~(*own)->charFlags;
        return false;
    }
    return true;
}

// Stops the character locally and clears its waypoints before the message goes out. Every
// Stop-gated command (0x39, 0x3F, 0x45, 0x4F, 0x57, 0x58) therefore interrupts any walk.
bool Stop(ChCliCharacterRecord** own, uint32_t* result) {
    if (!Alive(own, result))
        return false;
    ChCliCharStop(*own);
    return true;
}

// A command whose only condition is a check on the own character.
using OwnCheck = bool (*)(ChCliCharacterRecord** own, uint32_t* result);
uint32_t SendChecked(OwnCheck check, const char* caller, uint32_t code, std::initializer_list<uint32_t> words) {
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!check(&own, &result))
        return result;
    return Send(caller, code, words);
}

// result gets the mission map id and only id 1 passes, so a refused command returns the other id,
// e.g. 0 or 2.
bool Map1(uint32_t* result) {
    *result = ChCliMissionMap();
    return *result == kMapExplorable;
}

// Lists from the UI: refused when longer than the message carries.
bool ListFits(const char* caller, uint32_t count, const uint32_t* values, uint32_t max) {
    // A list that is too long returns ChCliRefuse's value, which every caller here replaces with
    // 0.
    if (count > max)
        return ChCliRefuse(caller, "%u entries in a list of at most %u", count, max);
    ASSERT(values || !count);
    return true;
}

bool CountsFit(const char* caller, uint32_t count, const uint32_t* quantities) {
    // A null quantities array passes. Each given quantity must fit in a byte, though Counts sends
    // it as a full word.
    for (uint32_t i = 0; quantities && i < count; ++i)
        if (quantities[i] > kU8Max)
            return ChCliRefuse(caller, "quantity %u above %u", quantities[i], kU8Max);
    return true;
}

// Bounds are inclusive, with rect[0..1] as minimum and rect[2..3] as maximum; with no map loaded
// every point counts as outside.
bool InsideMap(float x, float y) {
    if (!MapIsLoaded())
        return false;
    float rect[4];
    MapGetRect(rect);
    return x >= rect[0] && y >= rect[1] && x <= rect[2] && y <= rect[3];
}

// After a refused local move: the display world follows the server's again
// when the character has left the walkable ground.
void AfterRefusedMove(ChCliCharacterRecord* own) {
    // Stopping clears the local waypoints as well. The resync happens only when a map is loaded
    // and the agent's spot is off the ground.
    ChCliCharStop(own);
    AgPos at;
    AgGetAgentPlane(&at, own->agent);
    const MapPlanePos p = {at.x, at.y, at.plane, nullptr};
    if (MapIsLoaded() && !MapIsOnGround(&p))
        AgTrackResync();
}

}  // namespace

// ---- Heroes ---------------------------------------------------------------

uint32_t ChCliCommandHeroBehaviour(AgentId agent, uint32_t mode) {
    ASSERT(mode <= 2);
    return Send("ChCliCommandHeroBehaviour", kMsgHeroBehaviour, {agent, mode});
}

uint32_t ChCliCommandHeroTarget(AgentId agent, AgentId target) {
    return Send("ChCliCommandHeroTarget", kMsgHeroTarget, {agent, target});
}

uint32_t ChCliCommandHeroClear(AgentId agent) { return Send("ChCliCommandHeroClear", kMsgHeroClear, {agent}); }

uint32_t ChCliCommandHeroSkillSlot(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    return Send("ChCliCommandHeroSkillSlot", kMsgHeroSkillSlot, {agent, slot});
}

// Sent only on the explorable map; the coordinates travel as raw float bits and the plane as one
// word.
uint32_t ChCliFlagHero(AgentId agent, const ChCliPoint& point) {
    uint32_t result;
    if (!Map1(&result))
        return result;
    CMessage m;
    m << agent << point.x << point.y << point.plane;
    return m.Send("ChCliFlagHero", kMsgFlagHero);
}

uint32_t ChCliFlagAllHeroes(const ChCliPoint& point) {
    uint32_t result;
    if (!Map1(&result))
        return result;
    CMessage m;
    m << point.x << point.y << point.plane;
    return m.Send("ChCliFlagAllHeroes", kMsgFlagAllHeroes);
}

// ---- Requests of the windows ----------------------------------------------

uint32_t ChCliSend25(uint32_t value) { return Send("ChCliSend25", 0x25, {value & kU8Max}); }
uint32_t ChCliSend26(AgentId agent, uint32_t value) { return Send("ChCliSend26", 0x26, {agent, value}); }
uint32_t ChCliSend27(AgentId agent, uint32_t value) { return Send("ChCliSend27", 0x27, {agent, value}); }
uint32_t ChCliSend28(uint32_t value, AgentId agent) { return Send("ChCliSend28", 0x28, {value & kU8Max, agent}); }
uint32_t ChCliSend2a(AgentId agent, uint32_t value) { return Send("ChCliSend2a", 0x2A, {agent, value}); }
uint32_t ChCliSend2b(AgentId agent, uint32_t a, uint32_t b) { return Send("ChCliSend2b", 0x2B, {agent, a, b}); }

uint32_t ChCliSend2c(AgentId agent, uint32_t value) {
    uint32_t result;
    ChCliCharacterRecord* own;
    // Uses Own rather than Alive, so a dead own character passes too and is stopped before 0x2C
    // goes out.
    if (!Map1(&result) || !Own(&own, &result))
        return result;
    ChCliCharStop(own);
    return Send("ChCliSend2c", 0x2C, {agent, value & kU8Max});
}

uint32_t ChCliSend2e() {
    return SendChecked(Alive, "ChCliSend2e", 0x2E, {});
}

uint32_t ChCliSend2f(uint32_t value) {
    return SendChecked(Own, "ChCliSend2f", 0x2F, {value});
}

uint32_t ChCliSend31(uint32_t value, uint32_t count, const uint32_t* values) {
    if (!ListFits("ChCliSend31", count, values, kChCliSendListMax))
        return 0;
    CMessage m;
    m << value;
    m.List(count, values);
    return m.Send("ChCliSend31", 0x31);
}

uint32_t ChCliSend32(uint32_t value, uint32_t flag) {
    uint32_t result;
    if (!Map1(&result))
        return result;
    return Send("ChCliSend32", 0x32, {value, flag & kU8Max});
}

uint32_t ChCliSend34() {
    uint32_t result;
    ChCliCharacterRecord* own;
    // Returns 0, not a check result, when there is no own character or its agent has no main item.
    if (!Own(&own, &result) || !ChCliGetAgentMainItem(own->agent))
        return 0;
    return Send("ChCliSend34", 0x34, {});
}

uint32_t ChCliSend35(uint32_t value) { return Send("ChCliSend35", 0x35, {value}); }
uint32_t ChCliSelectWeaponSet(uint32_t set) { return Send("ChCliSelectWeaponSet", 0x38, {set & kU8Max}); }

uint32_t ChCliSend39(AgentId agent) {
    return SendChecked(Stop, "ChCliSend39", 0x39, {agent});
}

uint32_t ChCliGuildAddService(uint32_t service, uint32_t kind, uint32_t count, const uint32_t* values) {
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return result;
    // The life check comes first. A dead character returns ~charFlags even with an oversize list,
    // and an oversize list from a live one returns 0.
    if (!ListFits("ChCliGuildAddService", count, values, kChCliGuildServiceMax))
        return 0;
    CMessage m;
    m << service << (kind & kU8Max);
    m.List(count, values);
    return m.Send("ChCliGuildAddService", kMsgGuildAddService);
}

uint32_t ChCliGuildAdjustFaction(uint32_t a, uint32_t kind, uint32_t b) {
    return SendChecked(Alive, "ChCliGuildAdjustFaction", kMsgGuildAdjustFaction, {a, kind & kU8Max, b});
}

uint32_t ChCliGuildRegister(uint32_t value, const wchar_t* name, const wchar_t* tag) {
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return result;
    CMessage m;
    m << value;
    // Text writes at most max characters and then a 0 word, so each of name and tag fills at most
    // kChCliGuildNameMax or kChCliGuildTagMax words, terminator included.
    m.Text(name, kChCliGuildNameMax - 1).Text(tag, kChCliGuildTagMax - 1);
    return m.Send("ChCliGuildRegister", kMsgGuildRegister);
}

uint32_t ChCliGuildSetTabard(uint32_t value, const ChCliTabard& tabard) {
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return result;
    CMessage m;
    m << value;
    // Each tabard byte widens to its own word, and the emblem and flags follow.
    for (uint8_t b : tabard.bytes)
        m << uint32_t(b);
    m << uint32_t(tabard.emblem) << uint32_t(tabard.flags);
    return m.Send("ChCliGuildSetTabard", kMsgGuildSetTabard);
}

uint32_t ChCliSend3f(AgentId agent, uint32_t value) {
    return SendChecked(Stop, "ChCliSend3f", 0x3F, {agent, value & kU8Max});
}

uint32_t ChCliSend41(uint32_t value) {
    return SendChecked(Alive, "ChCliSend41", 0x41, {value});
}

uint32_t ChCliSend42(uint32_t value) {
    return SendChecked(Alive, "ChCliSend42", 0x42, {value});
}

uint32_t ChCliSend45(AgentId agent, uint32_t value) {
    return SendChecked(Stop, "ChCliSend45", 0x45, {agent, value & kU8Max});
}

uint32_t ChCliSetSecondaryProfession(AgentId agent, uint32_t profession) {
    return Send("ChCliSetSecondaryProfession", kMsgSecondaryProfession, {agent, profession & kU8Max});
}

uint32_t ChCliSend48(AgentId agent) { return Send("ChCliSend48", 0x48, {agent}); }
uint32_t ChCliSend49(uint32_t value) { return Send("ChCliSend49", 0x49, {value & kU8Max}); }

uint32_t ChCliSend4f(AgentId agent) {
    return SendChecked(Stop, "ChCliSend4f", 0x4F, {agent});
}

uint32_t ChCliVendorTransact(uint32_t kind, uint32_t a, uint32_t itemCount, const uint32_t* items,
                             const uint32_t* itemQuantities, uint32_t b, uint32_t valueCount,
                             const uint32_t* values, const uint32_t* valueQuantities) {
    static const char kName[] = "ChCliVendorTransact";
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return result;
    // The list sizes are checked before the byte-sized quantities, and either failure returns 0
    // with nothing sent.
    if (!ListFits(kName, itemCount, items, kChCliSendListMax) || !ListFits(kName, valueCount, values, kChCliSendListMax) ||
        !CountsFit(kName, itemCount, itemQuantities) || !CountsFit(kName, valueCount, valueQuantities))
        return 0;
    // Quantities that change nothing are not worth the longer message.
    if (itemQuantities) {
        // Item quantities are dropped only when the itemQuantity link exists and every item's
        // current quantity equals the one asked. With itemCount 0 and the link present they are
        // always dropped. Value quantities are never compared.
        auto current = ChCliGetLinks().itemQuantity;
        bool same = current != nullptr;
        for (uint32_t i = 0; same && i < itemCount; ++i)
            same = itemQuantities[i] == current(items[i]);
        if (same)
            itemQuantities = nullptr;
    }
    CMessage m;
    m << (kind & kU8Max) << a;
    // With no quantities left, the short 0x50 layout goes out: kind, a, item list, b, value list.
    // Otherwise 0x53 puts a Counts block after each list. Example: items {7, 9} with only value
    // quantities given send 2, 7, 9, then 2, 1, 1.
    if (!itemQuantities && !valueQuantities) {
        m.List(itemCount, items) << b;
        m.List(valueCount, values);
        return m.Send(kName, kMsgVendorBuy);
    }
    m.List(itemCount, items).Counts(itemCount, itemQuantities) << b;
    m.List(valueCount, values).Counts(valueCount, valueQuantities);
    return m.Send(kName, kMsgVendorBuyCounted);
}

uint32_t ChCliVendorTradeSend51(uint32_t value) {
    return SendChecked(Alive, "ChCliVendorTradeSend51", kMsgVendorTrade51, {value & kU8Max});
}

uint32_t ChCliVendorTradeSend52(uint32_t a, uint32_t b, uint32_t c, uint32_t count1, const uint32_t* list1,
                                uint32_t d, uint32_t count2, const uint32_t* list2) {
    static const char kName[] = "ChCliVendorTradeSend52";
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return result;
    if (!ListFits(kName, count1, list1, kChCliSendListMax) || !ListFits(kName, count2, list2, kChCliSendListMax))
        return 0;
    CMessage m;
    // a and b are cut to a byte but c is not; each list is its count followed by its entries.
    m << (a & kU8Max) << (b & kU8Max) << c;
    m.List(count1, list1) << d;
    m.List(count2, list2);
    return m.Send(kName, kMsgVendorTrade52);
}

uint32_t ChCliSetAccountName(uint32_t value, const wchar_t* name) {
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return result;
    CMessage m;
    m << (value & kU8Max);
    m.Text(name, kChCliAccountNameMax - 1);
    return m.Send("ChCliSetAccountName", kMsgAccountName);
}

uint32_t ChCliItemAction(uint32_t a, uint32_t b, uint32_t c) {
    // b keeps 16 bits while a and c keep 8.
    return Send("ChCliItemAction", kMsgItemAction, {a & kU8Max, b & 0xFFFF, c & kU8Max});
}

uint32_t ChCliHeroItemAction(AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    return Send("ChCliHeroItemAction", kMsgHeroItemAction, {agent, a & kU8Max, b & 0xFFFF, c & kU8Max});
}

uint32_t ChCliSend57(AgentId agent, uint32_t value) {
    return SendChecked(Stop, "ChCliSend57", 0x57, {agent, value & kU8Max});
}

uint32_t ChCliSend58(AgentId agent, uint32_t value) {
    return SendChecked(Stop, "ChCliSend58", 0x58, {agent, value});
}

uint32_t ChCliSend59(uint32_t value) {
    return SendChecked(Alive, "ChCliSend59", 0x59, {value});
}

uint32_t ChCliSetHairStyle(uint32_t value) { return Send("ChCliSetHairStyle", kMsgHairStyle, {value}); }
uint32_t ChCliSend5d(uint32_t a, uint32_t b) { return Send("ChCliSend5d", 0x5D, {a, b}); }
uint32_t ChCliSetTitle(uint32_t title) { return Send("ChCliSetTitle", kMsgSetTitle, {title}); }
uint32_t ChCliClearTitle() { return Send("ChCliClearTitle", kMsgClearTitle, {}); }
uint32_t ChCliSkillCaptureSend60() { return Send("ChCliSkillCaptureSend60", 0x60, {}); }
uint32_t ChCliSkillCaptureSend61(uint32_t value) { return Send("ChCliSkillCaptureSend61", 0x61, {value}); }

uint32_t ChCliCharCreateSend66(uint32_t a, uint32_t b) {
    return Send("ChCliCharCreateSend66", 0x66, {a & kU8Max, b & kU8Max});
}

uint32_t ChCliVote(const wchar_t* text, uint32_t count) {
    // An oversize count is refused and nothing is sent. The text is not checked, only cut to
    // kChCliVoteTextMax characters before its 0 word.
    if (count > kChCliVoteCountMax) {
        ChCliRefuse("ChCliVote", "vote count %u above %u", count, kChCliVoteCountMax);
        return 0;
    }
    CMessage m;
    m.Text(text, kChCliVoteTextMax);
    m << count;
    return m.Send("ChCliVote", kMsgVote);
}

// ---- Skills ---------------------------------------------------------------

uint32_t ChCliUseSkill(AgentId agent, uint32_t slot, AgentId target, uint32_t value) {
    ASSERT(slot < kChCliSkillBarSlots);
    uint32_t result;
    ChCliCharacterRecord* own;
    // In order, this returns the map id off the explorable map, then 0 or ~charFlags from Alive, 0
    // for an empty slot, and a nonzero slot timer as it is. After that come 0 for a skill id past
    // the table, the chapter mask for a skill outside it, and 0 for types 0 and 17; only then is a
    // message sent.
    if (!Map1(&result) || !Alive(&own, &result))
        return result;
    uint32_t skill, word;
    ChCliGetSkillBarSlot(agent, slot, &skill, &word);
    if (!skill)
        return 0;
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
    // Maps 721 to 725 and sealed-deck maps skip the chapter check; a missing mapId link gives id
    // 0.
    const bool lendsAll = (map >= kOpenSkillMapFirst && map <= kOpenSkillMapLast) || ConstSealedDeckIsSealedMap(map);
    if (!lendsAll) {
        auto maskOf = ChCliIsOwnPlayerFlag11() ? links.chapterMask2 : links.chapterMask;
        const uint32_t mask = maskOf ? maskOf() : ~0u;
        // Groups of 32 and above never fit the 32-bit mask and are refused, and a missing mask
        // link allows every bit. Example: group 3 with mask 5 returns 5 and sends nothing.
        if (row->group >= 32 || !(mask & (1u << row->group)))
            return mask;
    }
    if (row->type == kSkillTypeNone || row->type == kSkillTypeSilent)
        return 0;
    // A skill keeps the current action when flag 0x800000 is set or its type is 3, 15, 16 or 20;
    // any other skill stops the character locally first.
    bool keep = (row->flags & kSkillFlagKeepAction) != 0;
    for (uint32_t t : kKeepActionTypes)
        keep = keep || row->type == t;
    if (!keep)
        ChCliCharStop(own);
    // The slot is marked before the message is sent, whatever the send returns.
    ChCliSkillMarkUsed(agent, slot);
    const uint32_t code = row->type == kSkillTypeAttack ? kMsgUseAttackSkill : kMsgUseSkill;
    return Send("ChCliUseSkill", code, {skill, word, target, value & kU8Max});
}

// ---- Movement -------------------------------------------------------------

uint32_t ChCliHeadingCode(float forward, float side) {
    // Rows forward > 0, = 0, < 0; columns side < 0, = 0, > 0.
    static constexpr uint8_t kCodes[3][3] = {{2, 1, 3}, {7, 1, 8}, {5, 4, 6}};
    const int row = forward > 0 ? 0 : forward == 0 ? 1 : 2;
    const int column = side < 0 ? 0 : side == 0 ? 1 : 2;
    // Same table as CharBaseMoveType; for example, forward -1 and side 1 give row 2, column 2 and
    // code 6.
    return kCodes[row][column];
}

void ChCliMoveDirection(const float direction[2], float forward, float speed, float side, uint32_t send) {
    ASSERT(direction);
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return;
    // The position is read before the local move, so 0x43 carries where the character stood, then
    // the scaled move and the heading code. Example: direction (0, 1) at speed 2 sends move (0,
    // 2).
    AgPos at;
    AgGetAgentPlane(&at, own->agent);
    const float move[2] = {direction[0] * speed, direction[1] * speed};
    const uint32_t heading = ChCliHeadingCode(forward, side);
    // A refused local move (a held character) stops it and may resync it, yet with send set the
    // message still goes out.
    if (!ChCliCharMoveDirection(own, move, heading))
        AfterRefusedMove(own);
    if (!send)
        return;
    CMessage m;
    m << at.x << at.y << at.plane << move[0] << move[1] << heading;
    m.Send("ChCliMoveDirection", kMsgMoveDirection);
}

void ChCliMoveToPoint(const ChCliPoint& point) {
    if (!InsideMap(point.x, point.y))
        return;
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return;
    const AgPos goal = {point.x, point.y, point.plane, 0};
    // As with ChCliMoveDirection, 0x44 is sent whether or not the local move was accepted.
    if (!ChCliCharMoveToPoint(own, goal))
        AfterRefusedMove(own);
    CMessage m;
    m << point.x << point.y << point.plane;
    m.Send("ChCliMoveToPoint", kMsgMoveToPoint);
}

void ChCliTurn(float rate) {
    uint32_t result;
    ChCliCharacterRecord* own;
    if (Alive(&own, &result))
        ChCliCharTurn(own, rate);
}

uint32_t ChCliSyncPosition() {
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return result;
    AgPos at;
    AgGetAgentPlane(&at, own->agent);
    // Words 0 and 1 hold the raw bits of the last sent x and y, word 2 the plane and word 3 the
    // reserved word.
    uint32_t* last = ChCliContextGet()->lastSentPos;
    float lastX, lastY;
    std::memcpy(&lastX, &last[0], sizeof lastX);
    std::memcpy(&lastY, &last[1], sizeof lastY);
    // Under 1 unit on both axes on the same plane, nothing is sent and 0 returned: last (10, 10)
    // and now (10.5, 9.2) is skipped, while (11, 10) is sent.
    if (std::fabs(at.x - lastX) < 1 && std::fabs(at.y - lastY) < 1 && at.plane == last[2])
        return 0;
    std::memcpy(&last[0], &at.x, sizeof at.x);
    std::memcpy(&last[1], &at.y, sizeof at.y);
    last[2] = at.plane;
    last[3] = at.reserved;
    // The sync time is noted only when a message actually goes out.
    ChCliCharNoteSync(own);
    CMessage m;
    m << at.x << at.y << at.plane;
    return m.Send("ChCliSyncPosition", kMsgSyncPosition);
}

uint32_t ChCliSendMapPoint(const ChCliPoint& point) {
    if (!InsideMap(point.x, point.y))
        return 0;
    uint32_t result;
    ChCliCharacterRecord* own;
    if (!Alive(&own, &result))
        return result;
    CMessage m;
    m << point.x << point.y << point.plane;
    return m.Send("ChCliSendMapPoint", kMsgMapPoint);
}

void ChCliSetOwnGoal(uint32_t a, uint32_t b) {
    uint32_t result;
    ChCliCharacterRecord* own;
    if (Alive(&own, &result))
        ChCliCharSetGoal(own, a, b);
}

// Unlike ChCliSetOwnGoal, this needs only an own character, alive or not.
void ChCliSetOwnCharActionFlag(uint32_t set) {
    uint32_t result;
    ChCliCharacterRecord* own;
    if (Own(&own, &result))
        ChCliCharSetActionFlag(own, set);
}
