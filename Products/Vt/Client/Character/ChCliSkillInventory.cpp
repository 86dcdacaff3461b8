/*
 * Keeps the player's skill inventory in the client context's skill state as a bit set over skill
 * ids, plus a list of copy counts kept sorted by skill for skills held two or more times; a set
 * bit with no count entry means one copy. Server messages replace, add, recount, remove or convert
 * skills and broadcast copy events for the UI. A conversion also rewrites the controlled agent's
 * bar. The second bit set is stored only to answer bit notices.
 */
#include "ChCliLocal.h"
#include "ChCliSkillBar.h"
#include "ChCliSkillLocal.h"
#include "ConstEffect.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "MdlCluster.h"

using namespace ChCliSkill;

// The skills the player's character may put on its bar: a bit set over
// skill ids, with a copy count for the skills held more than once, and
// the effect models of skills read ahead of their use.

namespace {

CSkillState& State() { return ChCliContextGet()->skills; }


// Word skill/32, bit skill%32: skill 70 reads word 2, bit 6. Ids past the last word read as absent
// instead of indexing past the array.
bool TestBit(const Array<uint32_t>& bits, uint32_t skill) {
    return skill / 32 < bits.count && (bits.data[skill / 32] >> (skill % 32)) & 1;
}

void SetBit(Array<uint32_t>* bits, uint32_t skill) {
    const uint32_t word = skill / 32;
    if (word >= bits->count) {
        const uint32_t old = bits->count;
        // Grows by the gap and zeroes the new words: with 3 words, skill 100 needs word 3, so one
        // word is added.
        bits->Grow(word + 1 - old);
        for (uint32_t i = old; i < bits->count; ++i)
            bits->data[i] = 0;
    }
    bits->data[word] |= 1u << (skill % 32);
}

void ClearBit(Array<uint32_t>* bits, uint32_t skill) {
    if (skill / 32 >= bits->count)
        return;
    bits->data[skill / 32] &= ~(1u << (skill % 32));
    // Trailing zero words are trimmed, so count is the highest word in use plus one; this bounds
    // the scan in SkillInventoryNext.
    uint32_t n = bits->count;
    while (n && !bits->data[n - 1])
        --n;
    bits->SetCount(n);
}

void ReplaceBits(Array<uint32_t>* bits, uint32_t count, const uint32_t* words) {
    ASSERT(words || !count);
    bits->Clear();
    bits->AddRange(words, count);
    uint32_t n = bits->count;
    while (n && !bits->data[n - 1])
        --n;
    bits->SetCount(n);
}

// The copies held: 0 without the bit, 1 with the bit and no entry.
uint32_t CopiesOf(const CSkillState& s, uint32_t skill) {
    if (!TestBit(s.bits, skill))
        return 0;
    bool found;
    const uint32_t at = ChCliBisect(s.counts, skill, &found);
    return found ? s.counts.data[at].count : 1;
}

// Updates in place or inserts at the bisected position, keeping counts sorted as ChCliBisect
// needs.
void SetCount(CSkillState* s, uint32_t skill, uint32_t count) {
    bool found;
    const uint32_t at = ChCliBisect(s->counts, skill, &found);
    if (found)
        s->counts[at].count = count;
    else
        s->counts.Insert(at, {skill, count});
}

void DropCount(CSkillState* s, uint32_t skill) {
    bool found;
    const uint32_t at = ChCliBisect(s->counts, skill, &found);
    if (found)
        s->counts.RemoveAt(at);
}

// Skill 0 is no skill: the server never sets its bit.
bool SkillNamed(const char* function, uint32_t skill) {
    // The || passes on ChCliRefuse's result, which logs the refusal.
    return skill || ChCliRefuse(function, "skill 0 in the inventory");
}

void CopyGone(uint32_t skill, uint32_t copy) {
    const SkillInventoryEvent e = {skill, copy, 0};
    FrBroadcast(kSkillEventCopyGone, &e);
}

// highest is the last new copy index: an add of 3 copies announces copy 2.
void CopiesAdded(uint32_t skill, uint32_t highest) {
    const SkillInventoryEvent e = {skill, highest, 0xFFFFFFFF};
    FrBroadcast(kSkillEventCopiesAdded, &e);
}

}  // namespace

void ChCliSkill::SkillInventoryFree(CSkillState* state) {
    ASSERT(state);
    state->bits.Free();
    state->secondBits.Free();
    state->counts.Free();
}

bool SkillSetStoreSecond(uint32_t bytes, const uint32_t* words) {
    // A byte size that is not a multiple of 4 loses its remainder.
    ReplaceBits(&State().secondBits, bytes / 4, words);
    return true;
}

bool ChCliRecvSkillBitNotice(AgentId agent, uint32_t bit) {
    const ChCliSkillBitEvent event = {agent, bit, TestBit(State().secondBits, bit) ? 1u : 0u};
    FrBroadcast(kChCliEventSkillBit, &event);
    return true;
}

bool SkillInventorySetAll(uint32_t count, const uint32_t* words) {
    ASSERT(words || !count);
    // Bit 0 of the first word is skill 0's bit.
    if (count && (words[0] & 1))
        return ChCliRefuse("SkillInventorySetAll", "skill 0 in the inventory");
    ReplaceBits(&State().bits, count, words);
    FrBroadcast(kSkillEventInventory);
    return true;
}

bool SkillInventoryAddCopies(uint32_t skill, uint32_t copies) {
    if (!SkillNamed("SkillInventoryAddCopies", skill))
        return false;
    if (!copies)
        return ChCliRefuse("SkillInventoryAddCopies", "skill %u: an add of no copies", skill);
    if (copies > kChCliSkillCopiesMax)
        return ChCliRefuse("SkillInventoryAddCopies", "skill %u: %u copies, at most %u", skill, copies,
                           kChCliSkillCopiesMax);
    CSkillState& s = State();
    SetBit(&s.bits, skill);
    SetCount(&s, skill, copies);
    CopiesAdded(skill, copies - 1);
    return true;
}

bool SkillInventorySetCount(uint32_t skill, uint32_t copies) {
    // Skill 0 is checked only for a non-zero count; zeroing skill 0 clears a bit and entry that
    // are never set.
    if (copies && !SkillNamed("SkillInventorySetCount", skill))
        return false;
    if (copies > kChCliSkillCopiesMax)
        return ChCliRefuse("SkillInventorySetCount", "skill %u: %u copies, at most %u", skill, copies,
                           kChCliSkillCopiesMax);
    CSkillState& s = State();
    if (!copies)
        ClearBit(&s.bits, skill);
    else
        SetBit(&s.bits, skill);
    // Only counts above 1 keep an entry; 1 rests on the bit alone, 0 on neither.
    if (copies > 1)
        SetCount(&s, skill, copies);
    else
        DropCount(&s, skill);
    return true;
}

bool SkillInventoryRemove(uint32_t skill) {
    CSkillState& s = State();
    // Read before the clear; the events then run from the highest copy down, e.g. 3 copies
    // announce copies 2, 1, 0.
    const uint32_t copies = CopiesOf(s, skill);
    // A skill the inventory lacks has no copies to announce.
    ClearBit(&s.bits, skill);
    DropCount(&s, skill);
    for (uint32_t i = copies; i-- > 0;)
        CopyGone(skill, i);
    return true;
}

bool SkillInventoryConvert(uint32_t newSkill, uint32_t oldSkill, uint32_t copy) {
    if (!SkillNamed("SkillInventoryConvert", newSkill))
        return false;
    CSkillState& s = State();
    // An absent old skill has 0 copies, so any copy is refused below.
    const uint32_t oldCopies = CopiesOf(s, oldSkill);
    if (newSkill == oldSkill)
        return ChCliRefuse("SkillInventoryConvert", "skill %u converted into itself", newSkill);
    if (copy >= oldCopies)
        return ChCliRefuse("SkillInventoryConvert", "skill %u has no copy %u", oldSkill, copy);
    if (CopiesOf(s, newSkill))
        return ChCliRefuse("SkillInventoryConvert", "skill %u already has copies", newSkill);
    SetBit(&s.bits, newSkill);
    CopiesAdded(newSkill, 0);
    // With 3 copies the entry becomes 2; with 2 it becomes 1 and is dropped, leaving the bit alone
    // to mean one copy; with 1 the bit is cleared.
    if (oldCopies >= 2) {
        SetCount(&s, oldSkill, oldCopies - 1);
        if (oldCopies == 2)
            DropCount(&s, oldSkill);
    } else {
        ClearBit(&s.bits, oldSkill);
        DropCount(&s, oldSkill);
    }
    CopyGone(oldSkill, copy);

    // The controlled character's bar follows: the converted copy becomes the
    // new skill, the old skill's higher copies move down one.
    const AgentId own = ChCliGetControlledAgentId();
    // Agent 0 means no controlled agent is known yet, so no bar is touched.
    SkillBarRecord* bar = own ? SkillBarFind(own) : nullptr;
    bool changed = false;
    for (uint32_t i = 0; bar && i < kChCliSkillBarSlots; ++i) {
        SkillBarSlot& slot = bar->slots[i];
        if (slot.skill != oldSkill)
            continue;
        if (slot.copy == copy) {
            // The slot is replaced whole by a fresh record holding the new skill, so none of the
            // old copy's slot state carries over.
            slot = {0, 0, 0, newSkill, 0};
            changed = true;
        } else if (slot.copy > copy) {
            // Removing copy 1 of copies 0, 1, 2 turns copy 2 into copy 1, matching the inventory's
            // one fewer copy.
            --slot.copy;
            changed = true;
        }
    }
    // Preload and broadcast happen only when some slot actually changed.
    if (changed) {
        SkillPreloadEffects(newSkill);
        FrBroadcast(kSkillEventBarChanged, &own);
    }
    return true;
}

uint32_t SkillInventoryNext(uint32_t* cursor, uint32_t* skill, uint32_t* count) {
    ASSERT(cursor && skill && count);
    const CSkillState& s = State();
    // Scans ids from the cursor and stops at the last word. With bits 0b1010: cursor 0 gives skill
    // 1 and cursor 2, then skill 3 and cursor 4, then 0 at the end.
    for (uint32_t id = *cursor; id / 32 < s.bits.count; ++id) {
        if (!TestBit(s.bits, id))
            continue;
        *skill = id;
        *count = CopiesOf(s, id);
        *cursor = id + 1;
        return 1;
    }
    *skill = *count = 0;
    return 0;
}

uint32_t SkillInventoryCount(uint32_t skill) { return CopiesOf(State(), skill); }

// list is only checked for null; the index alone is the cursor.
uint32_t ChCliNextSkillListEntry(uint32_t* list, uint32_t* index, uint32_t entry[2]) {
    ASSERT(list && index && entry);
    return SkillInventoryNext(index, &entry[0], &entry[1]);
}

uint32_t ChCliIsSkillListed(uint32_t skill) { return SkillInventoryCount(skill) ? 1 : 0; }

// ---- Effect preload -------------------------------------------------------------

void SkillPreloadEffects(uint32_t skill) {
    // Skill ids come from the server; one the table lacks has no effects.
    if (!skill || skill >= ConstSkillTable().Count())
        return;
    // Ids 0 and ids beyond the skill table were returned above, so this row exists.
    const ConstSkill::CSkill* row = ConstSkillGet(skill);
    for (uint32_t effect : row->modelIds) {
        // Effect ids beyond the effect table, or effects with no file id, have no model to read.
        if (effect >= kConstEffectCount || !ConstEffectGet(effect)->fileId)
            continue;
        wchar_t name[4];
        FileIdToName(ConstEffectGet(effect)->fileId, name);
        ModelPreload(name);
    }
}
