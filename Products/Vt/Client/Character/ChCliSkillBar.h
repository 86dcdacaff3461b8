#pragma once
#include "Agent.h"
#include <cstdint>
#include "FrPayload.h"

// The skill bars of every agent the server reports (the player's own,
// heroes', opponents'), the player's skill inventory and the skills whose
// use waits for the server's answer. A skill on a bar is the pair (skill
// id, copy): the copy tells several copies of one skill apart. Everything
// lives in the character client context; main event context only.
//
// The receive operations take their server message's fields in message
// order. Unknown agents, skills and copies are ignored silently (true); a
// message that breaks one of the server's own limits (a slot above 7, skill
// id 0 in a charge message or in the inventory, an inventory add of no
// copies, a conversion that names a missing copy or a new skill that
// already has copies) is logged at level 2 and ignored (false).

enum : uint32_t {
    kChCliSkillBarSlots = 8,
    kSkillBarNoSlot = 8,                  // the activating slot of a bar with none
    kSkillRechargeDisabled = 0xFFFFFFFF,  // a recharge end time: until further notice
    kSkillRechargeLeftDisabled = 0x7FFFFFFF,
    kSkillEffectNone = 2077,  // an effect id of a skill row that names none
    kSkillPendingGrowth = 32,
};

// UI events (records valid only during the broadcast).
struct SkillSlotBitEvent {
    AgentId agent;
    uint32_t bit;
    uint32_t value;
};
struct SkillStateEvent {
    AgentId agent;
    uint32_t skill;
    uint32_t copy;
    uint32_t state;
};
struct SkillChargesGrewEvent {
    AgentId agent;
    float amount;  // 25.0; the HUD decides what it means
};
struct SkillRechargeEvent {
    AgentId agent;
    uint32_t skill;
    uint32_t copy;
    float secondsLeft;  // +infinity while disabled
    float totalSeconds;
    uint32_t total;
    uint32_t zero;
};
struct SkillInventoryEvent {
    uint32_t skill;
    uint32_t copy;
    uint32_t marker;  // 0xFFFFFFFF on kSkillEventCopiesAdded, else unused
};
static_assert(sizeof(SkillSlotBitEvent) == 12);
static_assert(sizeof(SkillStateEvent) == 16);
static_assert(sizeof(SkillChargesGrewEvent) == 8);
static_assert(sizeof(SkillRechargeEvent) == 28);
static_assert(sizeof(SkillInventoryEvent) == 12);
inline constexpr FrEvent<const SkillInventoryEvent*> kSkillEventCopiesAdded{0x10000051};  // {skill, highest new copy, ~0}
inline constexpr FrEvent<const SkillChargesGrewEvent*> kSkillEventChargesGrew{0x10000058};
inline constexpr FrEvent<const AgentId*> kSkillEventCharges{0x10000059};
inline constexpr FrEvent<const SkillSlotBitEvent*> kSkillEventSlotBit{0x1000005A};
inline constexpr FrEvent<const SkillStateEvent*> kSkillEventPending{0x1000005B};     // 1 added, 0 removed
inline constexpr FrEvent<const SkillStateEvent*> kSkillEventActivation{0x1000005C};  // 1 started, 0 stopped
inline constexpr FrEvent<const SkillRechargeEvent*> kSkillEventRecharge{0x1000005D};
inline constexpr FrEvent<const AgentId*> kSkillEventBarChanged{0x1000005E};
inline constexpr FrEvent<> kSkillEventInventory{0x1000005F};  // the inventory was replaced
inline constexpr FrEvent<const SkillInventoryEvent*> kSkillEventCopyGone{0x10000060};  // {skill, copy, 0}

// ---- From the server --------------------------------------------------------

bool SkillBarSetSlot(AgentId agent, uint32_t slot, uint32_t skill, uint32_t copy);             // 0xDA
// skills and copies hold count entries each (count at most 8 is used). A bar
// is made only with reset non-zero; without it the slots whose (skill, copy)
// the old bar had keep their charges and recharge.
bool SkillBarSetAll(AgentId agent, uint32_t count, const uint32_t* skills, const uint32_t* copies,
                    uint32_t reset);                                                           // 0xDB
bool SkillBarSetSlotBit(AgentId agent, uint32_t slot, uint32_t value);                         // 0x64
bool SkillBarSetSlotBits(AgentId agent, uint32_t bits);                                        // 0x65
bool SkillBarActivationStart(AgentId agent, uint32_t skill, uint32_t copy);                    // 0x68
bool SkillBarActivationStop(AgentId agent);                                                    // 0x69
bool SkillBarAddCharge(AgentId agent, uint32_t amount);                                        // 0xD0
bool SkillBarClearCharges(AgentId agent);                                                      // 0xD1
bool SkillBarSetCharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t value);          // 0xD2
bool SkillBarUseCharge(AgentId agent, uint32_t skill, uint32_t copy);                          // 0xD3
bool SkillBarRecharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t seconds);         // 0xE6
bool SkillBarRecharged(AgentId agent, uint32_t skill, uint32_t copy);                          // 0xE7
bool SkillBarDisable(AgentId agent, uint32_t skill, uint32_t copy);                            // 0xE8
bool SkillBarRechargeRemaining(AgentId agent, uint32_t skill, uint32_t copy, uint32_t total,
                               float secondsLeft);                                             // 0xE9
bool PendingSkillAdd(AgentId agent, uint32_t skill, uint32_t copy);                            // 0xE5
bool PendingSkillRemove(AgentId agent, uint32_t skill, uint32_t copy);                         // 0xE3, 0xE4
// The unread second bit set: its size in bytes (a multiple of 4) and words.
bool SkillSetStoreSecond(uint32_t bytes, const uint32_t* words);                               // 0xD4
bool SkillInventorySetAll(uint32_t count, const uint32_t* words);                              // 0xDC
bool SkillInventoryAddCopies(uint32_t skill, uint32_t copies);                                 // 0xDD
bool SkillInventorySetCount(uint32_t skill, uint32_t copies);                                  // 0xDE
bool SkillInventoryRemove(uint32_t skill);                                                     // 0xDF
bool SkillInventoryConvert(uint32_t newSkill, uint32_t oldSkill, uint32_t copy);               // 0xD7

// Broadcasts kChCliEventSkillBit {agent, bit, 1 when the second bit set
// holds the bit}.
bool ChCliRecvSkillBitNotice(AgentId agent, uint32_t bit);                                     // 0x82

// Drops the agent's bar with its pending skills (the agent left).
void SkillBarRemoveAgent(AgentId agent);
// Starts reading the models of the skill's effects ahead of their use.
void SkillPreloadEffects(uint32_t skill);
// The shown charges of the oldest agent waiting catch up with its charges
// (queued by SkillBarAddCharge with the agent views' next update).
void SkillBarChargeCatchUp();

// ---- Requests of the UI -------------------------------------------------------

// Slots are the UI's own, 0 to 7 (asserted). The uses send only in an
// explorable area or mission and change nothing here; the bar changes are
// refused silently in an explorable area or mission unless the character
// flags' bit 1 allows them, and otherwise send, then change the bar as the
// server will. A swap has no map check.
void SkillBarUseSkill(AgentId agent, uint32_t slot, AgentId target);
void SkillBarUseSkillNoTarget(AgentId agent, uint32_t slot);
void SkillBarRequestSlot(AgentId agent, uint32_t slot, uint32_t skill, uint32_t copy);
// Up to 8 skills (more are cut); each copy is the number of earlier entries
// holding the same skill.
void SkillBarRequestAll(AgentId agent, uint32_t count, const uint32_t* skills);
void SkillBarRequestSwap(AgentId agent, uint32_t slotA, uint32_t slotB);
// The player's own use of a slot: its (skill, copy) waits as a pending skill
// until the server answers.
void ChCliSkillMarkUsed(AgentId agent, uint32_t slot);

// ---- Reads ----------------------------------------------------------------------

// Each answers 0 for an agent without a bar; slot 0 to 7 is asserted.
uint32_t SkillBarGetShownCharge(AgentId agent, uint32_t slot);
uint32_t SkillBarTestSlotBit(AgentId agent, uint32_t bit);
uint32_t SkillBarIsPending(AgentId agent, uint32_t slot);
uint32_t SkillBarIsActivating(AgentId agent, uint32_t slot);
// 0 ready, 0x7FFFFFFF disabled, else the milliseconds left, at least 1.
uint32_t SkillBarGetRechargeLeft(AgentId agent, uint32_t slot);
void SkillBarGetSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* copy);
// The slot index through index (may be null); false when no slot holds the
// pair or the agent has no bar.
bool SkillBarFindSlot(AgentId agent, uint32_t skill, uint32_t copy, uint32_t* index);
// The next skill at or after *cursor that the inventory holds: 1 with the
// skill and its copy count (*cursor moves past it), 0 with both 0 at the end.
uint32_t SkillInventoryNext(uint32_t* cursor, uint32_t* skill, uint32_t* count);
uint32_t SkillInventoryCount(uint32_t skill);

// The same reads as the character client's callers name them: the slot's
// skill and copy, its shown charge, its bit, whether its use is pending,
// whether it is the activating one, and its recharge left. Agent 0 names
// a bar only while per-agent display updates are kept from the views
// (display flags bit 1); otherwise, as before the server has named the
// controlled agent, it reads as an empty slot (logged).
void ChCliGetSkillBarSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* copy);
uint32_t ChCliGetSkillBarSlotWord(AgentId agent, uint32_t slot);
uint32_t ChCliIsSkillBarSlotFlagged(AgentId agent, uint32_t slot);
uint32_t ChCliGetSkillBarSlotState(AgentId agent, uint32_t slot);
uint32_t ChCliIsSkillBarMode(AgentId agent, uint32_t slot);
uint32_t ChCliGetSkillBarSlotTimer(AgentId agent, uint32_t slot);
// The inventory as a list: *list stays 0, *index is the cursor; entry is
// {skill, copy count}.
uint32_t ChCliNextSkillListEntry(uint32_t* list, uint32_t* index, uint32_t entry[2]);
uint32_t ChCliIsSkillListed(uint32_t skill);

// The UI reads these records as the 32-bit client lays them out.
static_assert(sizeof(SkillSlotBitEvent) == 12 && sizeof(SkillStateEvent) == 16 &&
              sizeof(SkillChargesGrewEvent) == 8 && sizeof(SkillRechargeEvent) == 28 &&
              sizeof(SkillInventoryEvent) == 12);
