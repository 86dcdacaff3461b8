/*
 * s_queries always points at a table of hooks, the empty one when none is set, and each hook is
 * checked before it is called. Hero equipment copies live in heroEquipment, sorted by hero number.
 * Assigning or releasing a mercenary first updates that copy, then kicks the hero, and only then
 * sends message 5C when ChCliCanSend allows.
 */
#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "ChCliMorale.h"
#include "CharMsg.h"
#include "EdError.h"
#include <cstring>

using namespace ChCli;

// The mercenary roster, the equipment copies of heroes, the title and note
// records, the secondary professions and the queries that go on to the
// stores of the effect, score, morale and observer modules.

namespace {

// Every hook in this table is null, and s_queries points here whenever no table is set, so it is
// never null.
constexpr ChCliStoreQueries kNoQueries = {};
const ChCliStoreQueries* s_queries = &kNoQueries;  // main event context only

}  // namespace

void ChCliSetStoreQueries(const ChCliStoreQueries* queries) { s_queries = queries ? queries : &kNoQueries; }

const ChCliStoreQueries& ChCliGetStoreQueries() { return *s_queries; }

// ---- Mercenaries ----------------------------------------------------------

void ChCliHeroSetEquipment(uint32_t hero, const uint32_t* items) {
    // Null items removes the hero's copy if one exists. Otherwise the full items array is copied
    // and either replaces the existing entry or is inserted at its sorted position.
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->heroEquipment, hero, &found);
    if (!items) {
        if (found)
            c->heroEquipment.RemoveAt(at);
        return;
    }
    CHeroEquipment copy = {hero, {}};
    std::memcpy(copy.items, items, sizeof copy.items);
    if (found)
        c->heroEquipment[at] = copy;
    else
        c->heroEquipment.Insert(at, copy);
}

const uint32_t* ChCliGetHeroEquipment(uint32_t hero) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->heroEquipment, hero, &found);
    return found ? c->heroEquipment[at].items : nullptr;
}

uint32_t ChCliReleaseMercenary(uint32_t hero) {
    // The kick's result is not checked, and the release message still depends on ChCliCanSend.
    // Only the low 16 bits of the hero go out, so 0x10005 sends 5.
    HeroDisable(hero);
    ChCliHeroSetEquipment(hero, nullptr);
    ChCliKickHero(hero);
    if (!ChCliCanSend("ChCliReleaseMercenary", kChCliMsgMercenary))
        return 0;
    CharMsgSend5C(hero & 0xFFFF, 0);
    return 1;
}

uint32_t ChCliAssignMercenary(uint32_t hero, uint32_t appearance) {
    // Without the player's composite the list is empty, as the composite
    // library answers for none.
    uint32_t items[kChCliHeroEquipmentWords] = {};
    if (auto playerItems = s_queries->playerItems)
        playerItems(reinterpret_cast<CpsPlayerItems*>(items));
    ChCliHeroSetEquipment(hero, items);
    ChCliKickHero(hero);
    if (!ChCliCanSend("ChCliAssignMercenary", kChCliMsgMercenary))
        return 0;
    // Appearance 0 goes out as 1, while the release message sends 0.
    CharMsgSend5C(hero & 0xFFFF, appearance + 1);
    return 1;
}

// ---- Professions, titles and notes ----------------------------------------

uint32_t ChCliGetSecondaryProfessionBits(AgentId agent) { return ChCliProfGetSecondaryBits(agent); }

const CTitle* ChCliGetTitle(uint32_t title) {
    ChCliContext* c = ChCliContextGet();
    if (title < c->titles.count)
        return &c->titles[title];
    ChCliRefuse("ChCliGetTitle", "title %u beyond the %u known", title, c->titles.count);
    return nullptr;
}

const CNote* ChCliGetNote(uint32_t note) {
    ChCliContext* c = ChCliContextGet();
    if (note < c->notes.count)
        return &c->notes[note];
    ChCliRefuse("ChCliGetNote", "note %u beyond the %u known", note, c->notes.count);
    return nullptr;
}

// ---- Buffs, scores, morale and observers --------------------------------

const void* ChCliNextAgentEffectA(AgentId agent, uint32_t* index) { return BuffNextSource(agent, index); }
const void* ChCliNextAgentEffectB(AgentId agent, uint32_t* index) { return BuffNextTarget(agent, index); }

uint32_t ChCliNextScore(uint32_t* cursor) { return ScoreSamplesNextRow(cursor); }

void ChCliGetScoreCell(uint32_t row, uint32_t column, Array<uint32_t>* out) { ScoreSamplesGetColumn(row, column, out); }

uint32_t ChCliGetMorale(AgentId agent) { return MoraleGet(agent); }

// Answers 0 when no observer hook is set.
uint32_t ChCliGetObserverState() {
    auto state = s_queries->observerState;
    return state ? state() : 0;
}
