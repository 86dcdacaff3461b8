/*
 * Keeps, for each of 39 character slots, a hash of stored open or closed group states keyed by
 * kind, grouping and group, and a bit set of attributes last seen with points. A lookup with no
 * stored state falls back to DefaultOpen, and Store broadcasts kGmSkListEvtGroupState only when
 * the value a list shows changes. The attribute hooks compare each attribute's base rank with its
 * bit and, on a difference, open or close that attribute's kind-1, grouping-0 group. All of it
 * lives in one function-local static, emptied by GmCtlSkListResetStates and at exit.
 */
#include "GmCtlSkList.h"
#include "Array.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliHero.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Hash.h"
#include "Mem.h"
#include "MsCli.h"
#include "PyCli.h"
#include <cstddef>

// Which skill-list groups the player opened or closed, per character and
// kind of list, and which attributes each character was last seen to have:
// the attribute groups of a kind-1 list open by themselves when the
// character gains the attribute. One object for the process; a district
// change empties it.

namespace {

constexpr uint32_t kSlots = 39;  // the controlled character and heroes 0..37
// SlotOf returns this for any agent without a slot, so callers test slot >= kSlots.
constexpr uint32_t kNoSlot = kSlots;
constexpr uint32_t kStoredKinds = 5;  // kind 5 is never stored
// Attributes 0..50 need at most two 32-bit words in a slot's present set.
constexpr uint32_t kAttributes = 51;

// Keys are hashed as raw bytes, so the three fields must leave no padding, which the size check
// below confirms.
struct Key {
    uint32_t kind;
    uint32_t grouping;
    uint32_t group;
};
static_assert(sizeof(Key) == 12);

struct State {
    HashLink link;
    Key key;
    uint32_t open;
};

struct Slot {
    Hash<State> states;
    // SetBit drops trailing zero words, so the array is only as long as the word of the highest
    // set bit.
    Array<uint32_t> present{4};  // bit n: attribute n was seen with points
};

struct Context {
    Slot slots[kSlots];
    ~Context() {
        for (Slot& s : slots)
            Empty(&s);
    }
    static void Empty(Slot* s) {
        while (State* e = s->states.First()) {
            s->states.Remove(e);
            MemFree(e);
        }
        s->present.Free();
    }
};

// Built on first use; at exit ~Context frees every stored state.
Context& C() {
    static Context context;
    return context;
}

// The controlled agent is tested before the hero table. Hero 3 gets slot 4, while hero 38 would
// need slot 39 and gets kNoSlot.
uint32_t SlotOf(AgentId agent) {
    if (!agent)
        return kNoSlot;
    if (agent == ChCliGetControlledAgentId())
        return 0;
    const ChCliHeroRecord* hero = ChCliFindHeroByAgent(agent);
    if (hero && hero->hero + 1 < kSlots)
        return hero->hero + 1;
    return kNoSlot;
}

// Attribute groups (0..50) of a kind-1 list under grouping 0 start closed; all others start open.
// So (1, 0, 12) gives 0 and (1, 2, 12) gives 1.
uint32_t DefaultOpen(const Key& key) { return key.kind == 1 && key.grouping == 0 && key.group <= 50 ? 0 : 1; }

State* Find(Slot* s, const Key& key) {
    // A hash that was never initialised has no buckets, so it is not searched before Store calls
    // Init.
    if (!HashBucketCount(&s->states))
        return nullptr;
    return s->states.Find(HashBytes(&key, sizeof key), [&key](const State* e) {
        return e->key.kind == key.kind && e->key.grouping == key.grouping && e->key.group == key.group;
    });
}

Key MakeKey(uint32_t kind, uint32_t grouping, uint32_t group) {
    ASSERT(kind < kStoredKinds && grouping < kGmSkListGroupingCount);
    return {kind, grouping, group};
}

// Stores the state and tells the lists when it changed what they show.
void Store(AgentId owner, Slot* s, const Key& key, uint32_t open) {
    State* e = Find(s, key);
    // Without a stored state, before is the default, which is the value the lists were showing.
    const uint32_t before = e ? e->open : DefaultOpen(key);
    if (!e) {
        if (!HashBucketCount(&s->states))
            s->states.Init(HASH_OFFSET(State, link), 8);
        // The block is zeroed, so the link is clear before the insert.
        e = new (MEM_ALLOC(sizeof(State), kMemZero)) State;
        e->key = key;
        s->states.Insert(e, HashBytes(&key, sizeof key));
    }
    e->open = open;
    if (before != open) {
        const GmSkListGroupEvent event = {owner, key.kind, key.grouping, key.group, open};
        FrBroadcast(kGmSkListEvtGroupState, &event);
    }
}

// A word past Count reads as 0, so an attribute never set counts as absent.
bool BitOf(const Slot& s, uint32_t n) { return n / 32 < s.present.Count() && (s.present[n / 32] >> (n % 32) & 1); }

void SetBit(Slot* s, uint32_t n, bool on) {
    if (on) {
        while (s->present.Count() <= n / 32)
            s->present.Add(0);
        s->present[n / 32] |= 1u << (n % 32);
        return;
    }
    if (n / 32 >= s->present.Count())
        return;
    s->present[n / 32] &= ~(1u << (n % 32));
    uint32_t words = s->present.Count();
    while (words && !s->present[words - 1])
        --words;
    s->present.SetCount(words);
}

void Check(AgentId agent, uint32_t slot, uint32_t attribute) {
    ASSERT(slot < kSlots && attribute < kAttributes);
    Slot* s = &C().slots[slot];
    const ChCliAttribRow* row = ChCliGetAgentAttribute(agent, attribute);
    // A missing row or a base rank of 0 both count as absent.
    const bool present = row && row->baseRank != 0;
    if (present == BitOf(*s, attribute))
        return;
    SetBit(s, attribute, present);
    // Going through SetGroupOpen skips the store when no state exists and the new value equals the
    // default.
    GmCtlSkListSetGroupOpen(1, 0, attribute, present ? 1 : 0, agent);
}

void CheckAll(AgentId agent) {
    const uint32_t slot = SlotOf(agent);
    ASSERT(slot < kSlots);
    // Counts down from 50 to 0.
    for (uint32_t n = kAttributes; n-- > 0;)
        Check(agent, slot, n);
}

}  // namespace

uint32_t GmCtlSkListHasSlot(AgentId agent) { return SlotOf(agent) < kSlots ? 1 : 0; }

uint32_t GmCtlSkListIsGroupOpen(AgentId owner, uint32_t kind, uint32_t grouping, uint32_t group) {
    // This test runs before MakeKey, whose assertion rejects kind 5.
    if (!owner || kind == 5)
        return 1;
    const Key key = MakeKey(kind, grouping, group);
    const uint32_t slot = SlotOf(owner);
    // An owner the context keeps no states for sees every group open.
    if (slot >= kSlots)
        return 1;
    const State* e = Find(&C().slots[slot], key);
    return e ? e->open : DefaultOpen(key);
}

void GmCtlSkListToggleGroup(AgentId owner, uint32_t kind, uint32_t grouping, uint32_t group) {
    const uint32_t slot = SlotOf(owner);
    if (slot >= kSlots || kind == 5)
        return;
    const Key key = MakeKey(kind, grouping, group);
    Slot* s = &C().slots[slot];
    const State* e = Find(s, key);
    const uint32_t open = e ? e->open : DefaultOpen(key);
    Store(owner, s, key, open ? 0 : 1);
}

void GmCtlSkListSetGroupOpen(uint32_t kind, uint32_t grouping, uint32_t group, uint32_t open, AgentId owner) {
    const uint32_t slot = SlotOf(owner);
    ASSERT(slot < kSlots);
    const Key key = MakeKey(kind, grouping, group);
    Slot* s = &C().slots[slot];
    // Storing the default for an unstored key would change nothing the lists show.
    if (!Find(s, key) && open == DefaultOpen(key))
        return;
    Store(owner, s, key, open);
}

void GmCtlSkListOnAttribute(AgentId agent, uint32_t attribute) {
    const uint32_t slot = SlotOf(agent);
    if (slot >= kSlots)
        return;
    // The attribute comes with the server's record: one beyond the table
    // has no group.
    if (attribute >= kAttributes)
        return;
    Check(agent, slot, attribute);
}

void GmCtlSkListOnAgentEvent(const PyCliHeroEvent* record) {
    ASSERT(record);
    const PartyClient::Hero* who = record->hero;
    // Heroes owned by another player number are ignored.
    if (!who || who->owner != MsCliGetPlayerNumber())
        return;
    if (GmCtlSkListHasSlot(who->agent))
        CheckAll(who->agent);
}

void GmCtlSkListRefreshAttributes() {
    if (const AgentId me = ChCliGetControlledAgentId())
        CheckAll(me);
    uint32_t index = 0;
    // ChCliNextHero advances index and returns null after the last hero.
    while (const ChCliHeroRecord* hero = ChCliNextHero(&index))
        if (GmCtlSkListHasSlot(hero->agent))
            CheckAll(hero->agent);
}

void GmCtlSkListResetStates() {
    for (Slot& s : C().slots)
        Context::Empty(&s);
}
