/*
 * Keeps the local player's heroes in sorted records in the in-game context and pairs each with one
 * of the commander slots, whose table holds the hero id of its record or 0 when free. Party events
 * come in through GmHeroOnPartyEvent: a joining hero gets a record and its number through
 * GmHeroSlotAssign, a leaving hero is closed and removed with the numbers after it shifted down,
 * and an own-party change rebuilds every record in GmHeroSlotSync. All reads of the party, player,
 * agents and windows, and every broadcast, go through the swappable s_services table.
 */
#include "GmHeroCommander.h"
#include "GmViewCodes.h"
#include "ChCliHero.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "MsCli.h"
#include "PrApi.h"
#include "PyCli.h"

namespace {

// Reads the own party (party 0) entry at index, writing owner and hero id; false once index passes
// the last entry, which ends the callers' loops.
bool PartyHero(uint32_t index, uint32_t* owner, uint32_t* heroId) {
    const PartyClient::Hero* hero = PyCliGetPartyHero(0, index);
    if (!hero)
        return false;
    *owner = hero->owner;
    *heroId = hero->heroId;
    return true;
}

uint32_t HeroAgent(uint32_t heroId) {
    const ChCliHeroPetRecord* record = ChCliFindHeroRecord(heroId);
    // 0 when the hero store has no record, the same value a record with no agent gives.
    return record ? record->words[kChCliHeroPetAgent] : 0;
}

const GmHeroServices kReal = {PartyHero, MsCliGetPlayerNumber, HeroAgent, PrIsWindowShown, FrBroadcast};
// Starts at the real table; GmHeroSetServices swaps it and a null argument puts kReal back.
const GmHeroServices* s_services = &kReal;

Array<GmHeroSlot>& Records() { return GmGetContext()->commanderEntries; }
uint32_t* Slots() { return GmGetContext()->commanderSlots; }

// The first record whose hero id is not below the key, by halving.
uint32_t LowerBound(uint32_t heroId) {
    const Array<GmHeroSlot>& records = Records();
    uint32_t low = 0, high = records.Count();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (records[middle].heroKey < heroId)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void FreeSlot(const GmHeroSlot& record) {
    // A slot entry of 0 marks it free, which is why hero id 0 can never hold a slot.
    ASSERT(record.slot < kGmCommanderSlots);
    Slots()[record.slot] = 0;
}

// Shifts the tail left by one to keep the sort order, then drops the last entry; index must be
// below Count().
void RemoveAt(uint32_t index) {
    Array<GmHeroSlot>& records = Records();
    for (uint32_t k = index; k + 1 < records.Count(); ++k)
        records[k] = records[k + 1];
    records.SetCount(records.Count() - 1);
}

}  // namespace

const GmHeroServices* GmHeroGetServices() { return s_services; }
void GmHeroSetServices(const GmHeroServices* services) { s_services = services ? services : &kReal; }

int32_t GmHeroGetNumber(uint32_t heroId) {
    const uint32_t player = s_services->playerNumber();
    int32_t number = 0;
    uint32_t owner = 0, id = 0;
    // Counts only entries of the local player with a nonzero id, so for (me, 7), (other, 3), (me,
    // 0), (me, 9) hero 7 is number 0 and hero 9 is number 1.
    for (uint32_t index = 0; s_services->partyHero(index, &owner, &id); ++index) {
        // A party entry of hero id 0 names no hero: it has no number.
        if (owner != player || !id)
            continue;
        if (id == heroId)
            return number;
        ++number;
    }
    return -1;
}

GmHeroSlot* GmHeroSlotFind(uint32_t heroId) {
    const uint32_t at = LowerBound(heroId);
    Array<GmHeroSlot>& records = Records();
    return at < records.Count() && records[at].heroKey == heroId ? &records[at] : nullptr;
}

GmHeroSlot* GmHeroSlotAt(uint32_t slot) {
    // Slot ids past the table and free slots give null without a search.
    if (slot >= kGmCommanderSlots || !Slots()[slot])
        return nullptr;
    return GmHeroSlotFind(Slots()[slot]);
}

uint32_t GmHeroSlotFirstFree() {
    for (uint32_t slot = 0; slot < kGmCommanderSlots; ++slot)
        if (!Slots()[slot])
            return slot;
    return kGmHeroNoSlot;
}

GmHeroSlot* GmHeroSlotAdd(uint32_t heroId) {
    ASSERT(heroId);
    // Adding a hero that already has a record returns that record unchanged, keeping its slot and
    // number.
    if (GmHeroSlot* found = GmHeroSlotFind(heroId))
        return found;
    const uint32_t slot = GmHeroSlotFirstFree();
    ASSERT(slot != kGmHeroNoSlot);
    const uint32_t at = LowerBound(heroId);
    Array<GmHeroSlot>& records = Records();
    // Grows by one, then shifts records from the insert point right so the new record lands at its
    // sorted place.
    records.Grow(1);
    for (uint32_t k = records.Count() - 1; k > at; --k)
        records[k] = records[k - 1];
    records[at] = {kGmHeroNoNumber, slot, heroId};
    // The slot table and the record are written together so GmHeroSlotAt and GmHeroSlotNext can
    // find the record again by hero id.
    Slots()[slot] = heroId;
    return &records[at];
}

GmHeroSlot* GmHeroSlotAssign(uint32_t heroId) {
    const int32_t number = GmHeroGetNumber(heroId);
    // The hero comes with the party's message: one the party does not
    // list is the server's mistake, not a state of ours.
    if (number < 0) {
        LogPrintfA(2, "GmHeroSlotAssign(): hero %u is not in the own party", heroId);
        return nullptr;
    }
    // A hero that already has a record needs no free slot, so the full-slots check applies only to
    // new heroes and GmHeroSlotAdd's assert is never reached from here.
    if (!GmHeroSlotFind(heroId) && GmHeroSlotFirstFree() == kGmHeroNoSlot) {
        LogPrintfA(2, "GmHeroSlotAssign(): no commander slot left for hero %u", heroId);
        return nullptr;
    }
    GmHeroSlot* record = GmHeroSlotAdd(heroId);
    record->value = uint32_t(number);
    return record;
}

void GmHeroSlotRemove(uint32_t heroId) {
    GmHeroSlot* record = GmHeroSlotFind(heroId);
    if (!record)
        return;
    // The number is read before RemoveAt overwrites this record with the next one.
    const uint32_t removed = record->value;
    FreeSlot(*record);
    RemoveAt(uint32_t(record - Records().Data()));
    for (GmHeroSlot& other : Records()) {
        // Records with no number are skipped; without that check 0xFFFFFFFF would always compare
        // above removed and be decremented.
        if (other.value == kGmHeroNoNumber || other.value <= removed)
            continue;
        --other.value;
        const uint32_t agent = s_services->heroAgent(other.heroKey);
        if (!agent) {
            LogPrintfA(2, "GmHeroSlotRemove(): hero %u has no agent to tell its new number", other.heroKey);
            continue;
        }
        FrBroadcastVia(s_services->broadcast, kGmEvtHeroRenumbered, agent);
    }
}

void GmHeroSlotSync() {
    // At most kGmCommanderSlots heroes are kept; later ones are logged and left without a slot, so
    // GmHeroSlotAdd below always finds a free slot.
    uint32_t heroes[kGmCommanderSlots];
    uint32_t count = 0;
    const uint32_t player = s_services->playerNumber();
    uint32_t owner = 0, id = 0;
    for (uint32_t index = 0; s_services->partyHero(index, &owner, &id); ++index) {
        if (owner != player)
            continue;
        // The party holds what the server sends; hero id 0 names no hero
        // and gets no slot.
        if (!id) {
            LogPrintfA(2, "GmHeroSlotSync(): a hero of the player with id 0 has no slot");
            continue;
        }
        if (count == kGmCommanderSlots) {
            LogPrintfA(2, "GmHeroSlotSync(): more than %u heroes of the player; hero %u has no slot",
                       kGmCommanderSlots, id);
            continue;
        }
        heroes[count++] = id;
    }
    Array<GmHeroSlot>& records = Records();
    // Walks backwards so RemoveAt's left shift never moves an unvisited record into the current
    // index.
    for (uint32_t k = records.Count(); k-- > 0;) {
        bool kept = false;
        for (uint32_t h = 0; h < count && !kept; ++h)
            kept = heroes[h] == records[k].heroKey;
        if (!kept) {
            FreeSlot(records[k]);
            RemoveAt(k);
        }
    }
    for (uint32_t h = 0; h < count; ++h) {
        GmHeroSlot* record = GmHeroSlotAdd(heroes[h]);
        // Numbers follow the order of the kept heroes, matching what GmHeroGetNumber counts for
        // the same party.
        record->value = h;
        if (s_services->windowShown(GmHeroCommanderPlacement(record->slot)))
            FrBroadcastVia(s_services->broadcast, kPtEvtCommanderOpenHero, heroes[h]);
    }
}

// Visits slots in slot order, not in hero id order, and leaves the cursor one past the slot it
// returned.
GmHeroSlot* GmHeroSlotNext(uint32_t* cursor) {
    ASSERT(cursor);
    while (*cursor < kGmCommanderSlots) {
        const uint32_t slot = (*cursor)++;
        if (!Slots()[slot])
            continue;
        GmHeroSlot* record = GmHeroSlotFind(Slots()[slot]);
        ASSERT(record);
        return record;
    }
    return nullptr;
}

uint32_t GmHeroCommanderPlacement(uint32_t slot) {
    ASSERT(slot < kGmCommanderSlots);
    // Slot 2 gives placement 53 and slot 3 gives 94.
    return slot < 3 ? slot + 51 : slot + 91;
}

const uint32_t kGmHeroPartyEvents[3] = {kPyCliEventHeroAdd.code, kPyCliEventHeroRemove.code, kPyCliEventOwnParty.code};

// Party 0 is the own party; each of the three codes returns true even when its event is about
// another party or player and is ignored.
bool GmHeroOnPartyEvent(uint32_t code, uintptr_t wparam) {
    switch (code) {
        case kPyCliEventHeroAdd.code: {
            const PyCliHeroEvent* e = FrWParam(kPyCliEventHeroAdd, wparam);
            const PartyClient::Hero* hero = e ? e->hero : nullptr;
            if (e && e->party == 0 && hero && hero->owner == s_services->playerNumber())
                GmHeroSlotAssign(hero->heroId);
            return true;
        }
        case kPyCliEventHeroRemove.code: {
            const PyCliHeroRemoveEvent* e = FrWParam(kPyCliEventHeroRemove, wparam);
            if (e && e->party == 0 && e->owner == s_services->playerNumber()) {
                // The close is broadcast before GmHeroSlotRemove, so the hero still holds its
                // record and slot while listeners handle it.
                FrBroadcastVia(s_services->broadcast, kPtEvtCommanderCloseHero, e->hero);
                GmHeroSlotRemove(e->hero);
            }
            return true;
        }
        case kPyCliEventOwnParty.code:
            GmHeroSlotSync();
            return true;
        default:
            return false;
    }
}
