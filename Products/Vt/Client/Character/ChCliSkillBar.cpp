/*
 * Keeps one SkillBarRecord per agent in State().bars, sorted by agent and found with ChCliBisect.
 * In the code here only SkillBarSetAll with reset set inserts a bar. Server messages for an agent
 * without a bar are accepted and change nothing. Server handlers update slots, slot bits, charges,
 * recharge end times, activation and pending uses, then broadcast events to the views. UI requests
 * send a CharMsg and change the bar at once, without waiting for the server. Each charge is kept
 * twice: charge changes at once, and shownCharge catches up through a queued AvPostCallback.
 */
#include "ChCliSkillBar.h"
#include "AvApi.h"
#include "ChCliLocal.h"
#include "ChCliSkillLocal.h"
#include "CharMsg.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "Time.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace ChCliSkill;

// Bars by agent, each with eight slots of (skill, copy), charges and a
// recharge end time, the slot bits the server sets, the skills whose use
// waits for the server and the slot being activated.

namespace {

// Compared with ChCliMissionMap: the bar may be changed only in an outpost, while skill use and
// effect preloading happen only in an instance.
constexpr uint32_t kMapOutpost = 0;
constexpr uint32_t kMapInstance = 1;
// Each other slot loses this much charge when one skill's charge is used.
constexpr uint32_t kUseChargeLoss = 25;
// The charges-grew event always reports this amount, whatever amount the server added.
constexpr float kChargesGrewAmount = 25.0f;

CSkillState& State() { return ChCliContextGet()->skills; }

void BroadcastAgent(FrEvent<const AgentId*> code, AgentId agent) { FrBroadcast(code, &agent); }

SkillBarRecord* Find(AgentId agent) {
    CSkillState& s = State();
    bool found;
    const uint32_t at = ChCliBisect(s.bars, agent, &found);
    return found ? &s.bars[at] : nullptr;
}

// Agent 0 keys a bar only while the views take no per-agent updates.
// Otherwise it is what the windows pass before the server has named the
// controlled agent: no bar, and the slot reads as empty.
bool CallerAgent(AgentId agent, const char* caller) {
    if (agent || (ChCliContextGet()->displayFlags & kChCliDisplayNoViews))
        return true;
    return ChCliRefuse(caller, "agent 0 names no skill bar");
}

SkillBarRecord* FindForCaller(AgentId agent, const char* caller) {
    return CallerAgent(agent, caller) ? Find(agent) : nullptr;
}

// Returns the first slot holding this (skill, copy) and optionally its index. Asking for (0, 0)
// finds an empty slot.
SkillBarSlot* FindSlot(SkillBarRecord* bar, uint32_t skill, uint32_t copy, uint32_t* index = nullptr) {
    for (uint32_t i = 0; i < kChCliSkillBarSlots; ++i)
        if (bar->slots[i].skill == skill && bar->slots[i].copy == copy) {
            if (index)
                *index = i;
            return &bar->slots[i];
        }
    return nullptr;
}

SkillBarSlot* FindBarSlot(AgentId agent, uint32_t skill, uint32_t copy) {
    SkillBarRecord* bar = Find(agent);
    return bar ? FindSlot(bar, skill, copy) : nullptr;
}

bool ServerSlotFits(const char* function, uint32_t slot) {
    return slot < kChCliSkillBarSlots || ChCliRefuse(function, "slot %u above %u", slot, kChCliSkillBarSlots - 1);
}

bool ChargeSkillNamed(const char* function, AgentId agent, uint32_t skill) {
    return skill || ChCliRefuse(function, "agent %u: a charge for skill 0", agent);
}

// A charge cap of 0 takes no charge; a skill the table lacks takes none.
uint32_t MaxCharge(uint32_t skill) {
    if (!skill || skill >= ConstSkillTable().Count())
        return 0;
    return ConstSkillGet(skill)->adrenaline;
}

// Recharge end times are TimeGetMs readings, compared by signed difference:
// a wait is capped below half the clock's range. 0 and the disabled mark
// mean something else, so a computed time that hits either moves on.
uint32_t EndTime(uint64_t ms) {
    constexpr uint64_t kLongest = 0x7FFFFFFE;
    uint32_t end = TimeGetMs() + uint32_t(ms < kLongest ? ms : kLongest);
    // For example, TimeGetMs 0xFFFFFF00 plus 0x100 ms wraps to 0, and the loop moves the end to 1.
    while (end == 0 || end == kSkillRechargeDisabled)
        ++end;
    return end;
}

void ClearCharges(SkillBarSlot* slot, AgentId agent) {
    // The event fires only when a charge was shown, so clearing an empty slot stays silent.
    const bool shown = slot->shownCharge != 0;
    slot->charge = slot->shownCharge = 0;
    if (shown)
        BroadcastAgent(kSkillEventCharges, agent);
}

// The caller must have found no bar for the agent. The tail is shifted up one record as raw bytes,
// and the new record is built in the gap, which keeps bars sorted.
SkillBarRecord* Insert(AgentId agent) {
    Array<SkillBarRecord>& bars = State().bars;
    bool found;
    const uint32_t at = ChCliBisect(bars, agent, &found);
    ASSERT(!found);
    bars.Grow(1);
    // For example, with 3 bars and at 1, Grow makes the count 4 and records 1 and 2 move to 2 and
    // 3, giving (4 - 1 - 1) = 2 records.
    ArrayMoveBytes(&bars.data[at + 1], &bars.data[at], (bars.count - 1 - at) * sizeof(SkillBarRecord));
    SkillBarRecord* bar = new (&bars.data[at]) SkillBarRecord{};
    bar->agent = agent;
    bar->activating = kSkillBarNoSlot;
    bar->pending.step = kSkillPendingGrowth;
    return bar;
}

bool MayChangeBar() {
    return ChCliMissionMap() == kMapOutpost || (ChCliContextGet()->displayFlags & kChCliDisplayNoViews);
}

// The skill sits in the high 16 bits and the copy in the low ones, so keys sort by skill, then
// copy. For example, skill 3 copy 1 gives 0x30001. Keys stay distinct only while copy is below
// 0x10000.
uint32_t PendingKey(uint32_t skill, uint32_t copy) { return skill * 0x10000 + copy; }

void Preload(uint32_t skill) {
    if (ChCliMissionMap() == kMapInstance)
        SkillPreloadEffects(skill);
}

}  // namespace

SkillBarRecord* ChCliSkill::SkillBarFind(AgentId agent) { return Find(agent); }

void ChCliSkill::SkillBarTableFree(CSkillState* state) {
    ASSERT(state);
    // Each bar's pending list is freed explicitly before the bar array, as SkillBarRemoveAgent
    // also does.
    for (SkillBarRecord& bar : state->bars)
        bar.pending.Free();
    state->bars.Free();
    state->chargeQueue.Free();
}

// ---- From the server --------------------------------------------------------

bool SkillBarSetSlot(AgentId agent, uint32_t slot, uint32_t skill, uint32_t copy) {
    // The slot comes from the server, so it is range-checked and refused with false. A missing bar
    // is not an error.
    if (!ServerSlotFits("SkillBarSetSlot", slot))
        return false;
    SkillBarRecord* bar = Find(agent);
    if (!bar)
        return true;
    // A newly set skill starts with its other fields at 0, including charges and recharge.
    bar->slots[slot] = {0, 0, 0, skill, copy};
    Preload(skill);
    BroadcastAgent(kSkillEventBarChanged, agent);
    return true;
}

bool SkillBarSetAll(AgentId agent, uint32_t count, const uint32_t* skills, const uint32_t* copies, uint32_t reset) {
    ASSERT((skills && copies) || !count);
    SkillBarRecord* bar = Find(agent);
    // Without a bar, only a reset creates one; otherwise the message changes nothing.
    if (!bar && !reset)
        return true;
    if (!bar)
        bar = Insert(agent);
    // The old slots sorted by (skill, copy), to find what stays on the bar.
    SkillBarSlot old[kChCliSkillBarSlots];
    memcpy(old, bar->slots, sizeof old);
    // With reset, old is neither sorted nor searched, so every slot starts fresh.
    if (!reset)
        std::sort(old, old + kChCliSkillBarSlots, [](const SkillBarSlot& a, const SkillBarSlot& b) {
            return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
        });
    // Activation and all slot bits are dropped on every rebuild.
    bar->activating = kSkillBarNoSlot;
    bar->bits = 0;
    memset(bar->slots, 0, sizeof bar->slots);
    // Skills past the eight slots are ignored.
    const uint32_t n = count < kChCliSkillBarSlots ? count : kChCliSkillBarSlots;
    for (uint32_t i = 0; i < n; ++i) {
        SkillBarSlot& slot = bar->slots[i];
        slot.skill = skills[i];
        slot.copy = copies[i];
        if (!reset) {
            // The first old slot not below the new (skill, copy) is taken; if it matches, the slot
            // keeps its charges and recharge end. For example, skill 5 copy 0 moved from slot 2 to
            // slot 0 keeps its charge.
            const SkillBarSlot* kept = std::lower_bound(old, old + kChCliSkillBarSlots, slot, [](const SkillBarSlot& a, const SkillBarSlot& b) {
                return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
            });
            if (kept != old + kChCliSkillBarSlots && kept->skill == slot.skill && kept->copy == slot.copy)
                slot = *kept;
        }
        Preload(slot.skill);
    }
    BroadcastAgent(kSkillEventBarChanged, agent);
    return true;
}

bool SkillBarSetSlotBit(AgentId agent, uint32_t slot, uint32_t value) {
    if (!ServerSlotFits("SkillBarSetSlotBit", slot))
        return false;
    SkillBarRecord* bar = Find(agent);
    if (!bar)
        return true;
    const uint32_t bit = value ? 1u : 0u;
    // Any nonzero value sets the bit. For example, bits 0b0110 with slot 1 and value 0 become
    // 0b0100.
    bar->bits = (bar->bits & ~(1u << slot)) | bit << slot;
    const SkillSlotBitEvent e = {agent, slot, bit};
    FrBroadcast(kSkillEventSlotBit, &e);
    return true;
}

bool SkillBarSetSlotBits(AgentId agent, uint32_t bits) {
    SkillBarRecord* bar = Find(agent);
    if (!bar)
        return true;
    // XOR finds the bits that changed. All 32 bits are stored, but only slots 0 to 7 get events.
    const uint32_t changed = bar->bits ^ bits;
    bar->bits = bits;
    for (uint32_t i = 0; i < kChCliSkillBarSlots; ++i)
        if (changed & (1u << i)) {
            const SkillSlotBitEvent e = {agent, i, (bits >> i) & 1};
            FrBroadcast(kSkillEventSlotBit, &e);
        }
    return true;
}

bool SkillBarActivationStart(AgentId agent, uint32_t skill, uint32_t copy) {
    SkillBarRecord* bar = Find(agent);
    uint32_t k;
    // Nothing is broadcast when the skill is not on the bar or its slot is already activating.
    if (!bar || !FindSlot(bar, skill, copy, &k) || bar->activating == k)
        return true;
    // Only one slot activates at a time: the previous one is announced as stopped before the new
    // start.
    if (bar->activating != kSkillBarNoSlot) {
        const SkillBarSlot& was = bar->slots[bar->activating];
        const SkillStateEvent stopped = {agent, was.skill, was.copy, 0};
        FrBroadcast(kSkillEventActivation, &stopped);
    }
    bar->activating = k;
    const SkillStateEvent started = {agent, skill, copy, 1};
    FrBroadcast(kSkillEventActivation, &started);
    return true;
}

bool SkillBarActivationStop(AgentId agent) {
    SkillBarRecord* bar = Find(agent);
    if (!bar || bar->activating == kSkillBarNoSlot)
        return true;
    const SkillBarSlot& was = bar->slots[bar->activating];
    bar->activating = kSkillBarNoSlot;
    const SkillStateEvent stopped = {agent, was.skill, was.copy, 0};
    FrBroadcast(kSkillEventActivation, &stopped);
    return true;
}

bool SkillBarAddCharge(AgentId agent, uint32_t amount) {
    SkillBarRecord* bar = Find(agent);
    if (!bar)
        return true;
    bool changed = false;
    for (SkillBarSlot& slot : bar->slots) {
        // A slot whose rechargeEnd is nonzero takes no charge. That includes the disabled mark.
        const uint32_t max = slot.rechargeEnd == 0 ? MaxCharge(slot.skill) : 0;
        if (!max)
            continue;
        // Compared before adding: a large amount must not wrap past the cap.
        const uint32_t charge = slot.charge >= max || amount >= max - slot.charge ? max : slot.charge + amount;
        changed |= charge != slot.charge;
        slot.charge = charge;
    }
    if (!changed)
        return true;
    const SkillChargesGrewEvent e = {agent, kChargesGrewAmount};
    FrBroadcast(kSkillEventChargesGrew, &e);
    // Each change queues the agent once and posts one catch-up, and each catch-up consumes the
    // oldest entry. This keeps queue entries and callbacks one to one.
    State().chargeQueue.Add(agent);
    AvPostCallback([](uintptr_t) { SkillBarChargeCatchUp(); }, 0);
    return true;
}

void SkillBarChargeCatchUp() {
    // A game-end reset empties the queue while a catch-up may still wait in
    // the views: it then has nothing to do.
    ChCliContext* c = ChCliContextFind();
    if (!c || !c->skills.chargeQueue.count)
        return;
    // The event is sent even when the agent's bar is gone by now.
    const AgentId agent = c->skills.chargeQueue[0];
    c->skills.chargeQueue.RemoveAt(0);
    if (SkillBarRecord* bar = Find(agent))
        for (SkillBarSlot& slot : bar->slots)
            slot.shownCharge = slot.charge;
    BroadcastAgent(kSkillEventCharges, agent);
}

bool SkillBarClearCharges(AgentId agent) {
    SkillBarRecord* bar = Find(agent);
    if (!bar)
        return true;
    for (SkillBarSlot& slot : bar->slots)
        slot.charge = slot.shownCharge = 0;
    BroadcastAgent(kSkillEventCharges, agent);
    return true;
}

bool SkillBarSetCharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t value) {
    if (!ChargeSkillNamed("SkillBarSetCharge", agent, skill))
        return false;
    SkillBarSlot* slot = FindBarSlot(agent, skill, copy);
    if (!slot)
        return true;
    // The value is set in both fields as given; it is not capped against MaxCharge.
    slot->charge = slot->shownCharge = value;
    BroadcastAgent(kSkillEventCharges, agent);
    return true;
}

bool SkillBarUseCharge(AgentId agent, uint32_t skill, uint32_t copy) {
    if (!ChargeSkillNamed("SkillBarUseCharge", agent, skill))
        return false;
    SkillBarRecord* bar = Find(agent);
    if (!bar)
        return true;
    for (SkillBarSlot& slot : bar->slots) {
        if (!slot.skill)
            continue;
        if (slot.skill == skill && slot.copy == copy) {
            slot.charge = slot.shownCharge = 0;
            continue;
        }
        // Every other slot with a skill loses kUseChargeLoss from both values, floored at 0, while
        // the used slot drops to 0. For example, 30 becomes 5 and 20 becomes 0.
        slot.charge = slot.charge > kUseChargeLoss ? slot.charge - kUseChargeLoss : 0;
        slot.shownCharge = slot.shownCharge > kUseChargeLoss ? slot.shownCharge - kUseChargeLoss : 0;
    }
    BroadcastAgent(kSkillEventCharges, agent);
    return true;
}

bool SkillBarRecharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    SkillBarSlot* slot = FindBarSlot(agent, skill, copy);
    if (!slot)
        return true;
    // The HUD redraws the player's own charges, whoever's bar this is.
    ClearCharges(slot, ChCliGetControlledAgentId());
    // 0 seconds means ready. Otherwise, for example, 8 seconds ends 8000 ms from now.
    slot->rechargeEnd = seconds ? EndTime(uint64_t(seconds) * 1000) : 0;
    const float s = float(seconds);
    const SkillRechargeEvent e = {agent, skill, copy, s, s, seconds, 0};
    FrBroadcast(kSkillEventRecharge, &e);
    return true;
}

bool SkillBarRecharged(AgentId agent, uint32_t skill, uint32_t copy) {
    if (SkillBarSlot* slot = FindBarSlot(agent, skill, copy))
        slot->rechargeEnd = 0;
    return true;
}

bool SkillBarDisable(AgentId agent, uint32_t skill, uint32_t copy) {
    SkillBarSlot* slot = FindBarSlot(agent, skill, copy);
    if (!slot)
        return true;
    ClearCharges(slot, agent);
    // GetRechargeLeft reports kSkillRechargeLeftDisabled for this mark until a recharge message
    // replaces it.
    slot->rechargeEnd = kSkillRechargeDisabled;
    const SkillRechargeEvent e = {agent, skill, copy, INFINITY, INFINITY, 0, 0};
    FrBroadcast(kSkillEventRecharge, &e);
    return true;
}

bool SkillBarRechargeRemaining(AgentId agent, uint32_t skill, uint32_t copy, uint32_t total, float secondsLeft) {
    SkillBarSlot* slot = FindBarSlot(agent, skill, copy);
    if (!slot)
        return true;
    // The float comes from the server: a value no recharge can have (not a
    // number, negative, or beyond a day) is refused before it is rounded.
    if (!(secondsLeft >= 0.0f && secondsLeft <= 86400.0f))
        return ChCliRefuse("SkillBarRechargeRemaining", "agent %u skill %u: %g seconds left", agent, skill,
                           double(secondsLeft));
    // For example, 2.5 seconds rounds to 2500 ms; 0 clears the wait.
    slot->rechargeEnd = secondsLeft != 0.0f ? EndTime(uint64_t(std::lround(secondsLeft * 1000.0f))) : 0;
    const SkillRechargeEvent e = {agent, skill, copy, secondsLeft, float(total), total, 0};
    FrBroadcast(kSkillEventRecharge, &e);
    return true;
}

bool PendingSkillAdd(AgentId agent, uint32_t skill, uint32_t copy) {
    SkillBarRecord* bar = Find(agent);
    if (!bar)
        return true;
    const uint32_t key = PendingKey(skill, copy);
    bool found;
    const uint32_t at = ChCliBisect(bar->pending, key, &found);
    // Repeated uses of one (skill, copy) only raise the count. Events fire only on the first add
    // and the last remove.
    if (found) {
        ++bar->pending[at].count;
        return true;
    }
    bar->pending.Insert(at, {key, 1});
    const SkillStateEvent e = {agent, skill, copy, 1};
    FrBroadcast(kSkillEventPending, &e);
    return true;
}

bool PendingSkillRemove(AgentId agent, uint32_t skill, uint32_t copy) {
    SkillBarRecord* bar = Find(agent);
    if (!bar)
        return true;
    bool found;
    const uint32_t at = ChCliBisect(bar->pending, PendingKey(skill, copy), &found);
    if (!found) {
        // A removal with no matching entry is logged and changes nothing.
        LogPrintfA(2, "Pending skill %u copy %d not found", skill, int32_t(copy));
        return true;
    }
    if (--bar->pending[at].count)
        return true;
    bar->pending.RemoveAt(at);
    const SkillStateEvent e = {agent, skill, copy, 0};
    FrBroadcast(kSkillEventPending, &e);
    return true;
}

void SkillBarRemoveAgent(AgentId agent) {
    Array<SkillBarRecord>& bars = State().bars;
    bool found;
    const uint32_t at = ChCliBisect(bars, agent, &found);
    if (!found)
        return;
    // The pending list is freed before the record is removed from the array.
    bars[at].pending.Free();
    bars.RemoveAt(at);
}

// ---- Requests of the UI -------------------------------------------------------

void SkillBarUseSkill(AgentId agent, uint32_t slot, AgentId target) {
    ASSERT(slot < kChCliSkillBarSlots);
    const SkillBarRecord* bar = Find(agent);
    // The skill and copy in the slot go to the server as they stand. Nothing is sent outside an
    // instance.
    if (!bar || ChCliMissionMap() != kMapInstance)
        return;
    CharMsgSend20(agent, bar->slots[slot].skill, bar->slots[slot].copy, target);
}

void SkillBarUseSkillNoTarget(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    const SkillBarRecord* bar = Find(agent);
    if (!bar || ChCliMissionMap() != kMapInstance)
        return;
    CharMsgSend21(agent, bar->slots[slot].skill, bar->slots[slot].copy);
}

void SkillBarRequestSlot(AgentId agent, uint32_t slot, uint32_t skill, uint32_t copy) {
    ASSERT(slot < kChCliSkillBarSlots);
    SkillBarRecord* bar = Find(agent);
    if (!bar || !MayChangeBar())
        return;
    // The message goes out first, then the bar changes locally at once and the slot's bit is
    // cleared.
    CharMsgSend62(agent, slot, skill, copy);
    bar->slots[slot] = {0, 0, 0, skill, copy};
    bar->bits &= ~(1u << slot);
    BroadcastAgent(kSkillEventBarChanged, agent);
}

void SkillBarRequestAll(AgentId agent, uint32_t count, const uint32_t* skills) {
    ASSERT(skills || !count);
    SkillBarRecord* bar = Find(agent);
    if (!bar || !MayChangeBar())
        return;
    const uint32_t n = count < kChCliSkillBarSlots ? count : kChCliSkillBarSlots;
    CharMsgSend63(agent, n, skills);
    // Slots past n are left empty.
    memset(bar->slots, 0, sizeof bar->slots);
    for (uint32_t i = 0; i < n; ++i) {
        // The copy counts earlier slots holding the same skill. For example, skills {7, 3, 7} get
        // copies 0, 0 and 1.
        uint32_t copy = 0;
        for (uint32_t j = 0; j < i; ++j)
            copy += skills[j] == skills[i];
        bar->slots[i].skill = skills[i];
        bar->slots[i].copy = copy;
    }
    bar->bits = 0;
    BroadcastAgent(kSkillEventBarChanged, agent);
}

// The server hears which skills moved: both when two trade places, else
// the one skill and the slot it goes to. The bar changes even when neither
// slot holds a skill.
void SkillBarRequestSwap(AgentId agent, uint32_t slotA, uint32_t slotB) {
    ASSERT(slotA < kChCliSkillBarSlots && slotB < kChCliSkillBarSlots);
    SkillBarRecord* bar = Find(agent);
    if (!bar)
        return;
    SkillBarSlot& a = bar->slots[slotA];
    SkillBarSlot& b = bar->slots[slotB];
    if (a.skill && b.skill)
        CharMsgSend64(agent, a.skill, a.copy, b.skill, b.copy);
    else if (a.skill)
        CharMsgSend65(agent, a.skill, a.copy, slotB);
    else if (b.skill)
        CharMsgSend65(agent, b.skill, b.copy, slotA);
    std::swap(a, b);
    // The bits move with their skills. For example, bits 0b01 with slots 0 and 1 swapped become
    // 0b10.
    const uint32_t bitA = (bar->bits >> slotA) & 1, bitB = (bar->bits >> slotB) & 1;
    bar->bits = (bar->bits & ~(1u << slotA | 1u << slotB)) | bitA << slotB | bitB << slotA;
    BroadcastAgent(kSkillEventBarChanged, agent);
}

void ChCliSkillMarkUsed(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    // Counts the use through the same pending list as PendingSkillAdd, so the later server echo
    // removes it.
    if (const SkillBarRecord* bar = FindForCaller(agent, "ChCliSkillMarkUsed"))
        PendingSkillAdd(agent, bar->slots[slot].skill, bar->slots[slot].copy);
}

// ---- Reads ----------------------------------------------------------------------

uint32_t SkillBarGetShownCharge(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    const SkillBarRecord* bar = Find(agent);
    return bar ? bar->slots[slot].shownCharge : 0;
}

uint32_t SkillBarTestSlotBit(AgentId agent, uint32_t bit) {
    const SkillBarRecord* bar = Find(agent);
    // A bit of 32 or more reads 0 instead of shifting past the word.
    return bar && bit < 32 ? (bar->bits >> bit) & 1 : 0;
}

uint32_t SkillBarIsPending(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    const SkillBarRecord* bar = Find(agent);
    if (!bar)
        return 0;
    bool found;
    // The pending list is searched by the slot's current (skill, copy), not by the slot number.
    ChCliBisect(bar->pending, PendingKey(bar->slots[slot].skill, bar->slots[slot].copy), &found);
    return found ? 1 : 0;
}

uint32_t SkillBarIsActivating(AgentId agent, uint32_t slot) {
    const SkillBarRecord* bar = Find(agent);
    return bar && bar->activating == slot ? 1 : 0;
}

uint32_t SkillBarGetRechargeLeft(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliSkillBarSlots);
    const SkillBarRecord* bar = Find(agent);
    if (!bar)
        return 0;
    const uint32_t end = bar->slots[slot].rechargeEnd;
    if (end == 0)
        return 0;
    if (end == kSkillRechargeDisabled)
        return kSkillRechargeLeftDisabled;
    // The clock wraps: the time left is a signed difference. Past the end
    // the slot still waits for the server's word that it is ready.
    const int32_t left = int32_t(end - TimeGetMs());
    // For example, an end 5000 ms ahead gives 5000. At or past the end it gives 1, so only 0 means
    // ready.
    return left > 1 ? uint32_t(left) : 1;
}

void SkillBarGetSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
    ASSERT(slot < kChCliSkillBarSlots && skill && copy);
    const SkillBarRecord* bar = Find(agent);
    *skill = bar ? bar->slots[slot].skill : 0;
    *copy = bar ? bar->slots[slot].copy : 0;
}

bool SkillBarFindSlot(AgentId agent, uint32_t skill, uint32_t copy, uint32_t* index) {
    SkillBarRecord* bar = Find(agent);
    return bar && FindSlot(bar, skill, copy, index);
}

void ChCliGetSkillBarSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
    // Each ChCli wrapper refuses agent 0 unless views are off, and a refused read yields 0.
    if (CallerAgent(agent, "ChCliGetSkillBarSlot")) {
        SkillBarGetSlot(agent, slot, skill, copy);
        return;
    }
    ASSERT(skill && copy);
    *skill = *copy = 0;
}

uint32_t ChCliGetSkillBarSlotWord(AgentId agent, uint32_t slot) {
    return CallerAgent(agent, "ChCliGetSkillBarSlotWord") ? SkillBarGetShownCharge(agent, slot) : 0;
}

uint32_t ChCliIsSkillBarSlotFlagged(AgentId agent, uint32_t slot) {
    return CallerAgent(agent, "ChCliIsSkillBarSlotFlagged") ? SkillBarTestSlotBit(agent, slot) : 0;
}

uint32_t ChCliGetSkillBarSlotState(AgentId agent, uint32_t slot) {
    return CallerAgent(agent, "ChCliGetSkillBarSlotState") ? SkillBarIsPending(agent, slot) : 0;
}

uint32_t ChCliIsSkillBarMode(AgentId agent, uint32_t slot) {
    return CallerAgent(agent, "ChCliIsSkillBarMode") ? SkillBarIsActivating(agent, slot) : 0;
}

uint32_t ChCliGetSkillBarSlotTimer(AgentId agent, uint32_t slot) {
    return CallerAgent(agent, "ChCliGetSkillBarSlotTimer") ? SkillBarGetRechargeLeft(agent, slot) : 0;
}
