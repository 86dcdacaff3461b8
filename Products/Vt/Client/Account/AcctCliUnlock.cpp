/*
 * Holds the account's unlocked heroes, skills and PvP upgrades as bit sets. Each upgrade's values
 * sit in a flat array, indexed through entries sorted by upgrade. Single unlocks change the
 * committed sets directly and broadcast unless told to be quiet. A full upgrade list is instead
 * built with AcctCliUnlockAddPending in rising order, then swapped in by AcctCliUnlockCommit or
 * thrown away by AcctCliUnlockDropPending. The query functions read the committed state of the
 * current context.
 */
#include "AcctCliLocal.h"
#include "ConstItem.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "ItCliPvp.h"

// Bit arrays grow to the word of a set bit and shrink when clearing leaves
// zero words at the end.
static void SetBit(ArrayBits* bits, uint32_t bit) {
    ArrayBitsSetField(bits, bit, 1, 1);
}

static void ClearBit(ArrayBits* bits, uint32_t bit) {
    // A bit past the stored words is already clear, so the set is left alone rather than grown.
    if (bit / 32 < bits->Count())
        ArrayBitsSetField(bits, bit, 1, 0);
}

// ---- heroes and skills

void AcctCliUnlockClearHero(AcctCliUnlockStore* store, uint32_t hero) {
    ClearBit(&store->heroBits, hero);
    FrBroadcast(kAcctCliEventHeroCleared, &hero);
}

// quiet skips only the broadcast; the bit is set either way.
void AcctCliUnlockSetHero(AcctCliUnlockStore* store, uint32_t hero, uint32_t value, uint32_t a, uint32_t b,
                          uint32_t quiet) {
    SetBit(&store->heroBits, hero);
    if (quiet)
        return;
    const AcctCliHeroUnlock record{hero, value, a, b};
    FrBroadcast(kAcctCliEventHeroUnlocked, &record);
}

void AcctCliUnlockSetHeroes(AcctCliUnlockStore* store, uint32_t count, const uint32_t* words) {
    // count words, four bytes each, replace the whole set.
    ArrayBitsAssignBytes(&store->heroBits, words, count * 4);
    FrBroadcast(kAcctCliEventHeroesReplaced);
}

void AcctCliUnlockClearSkill(AcctCliUnlockStore* store, uint32_t skill) {
    ClearBit(&store->skillBits, skill);
    FrBroadcast(kAcctCliEventSkillCleared, &skill);
}

void AcctCliUnlockSetSkill(AcctCliUnlockStore* store, uint32_t skill, uint32_t quiet) {
    SetBit(&store->skillBits, skill);
    if (quiet)
        return;
    const AcctCliSkillUnlock record{skill, 0};
    FrBroadcast(kAcctCliEventSkillUnlocked, &record);
}

void AcctCliUnlockSetSkills(AcctCliUnlockStore* store, uint32_t count, const uint32_t* words) {
    ArrayBitsAssignBytes(&store->skillBits, words, count * 4);
    FrBroadcast(kAcctCliEventSkillsReplaced);
}

// ---- PvP upgrades

// The first entry whose upgrade is not below upgrade.
static uint32_t LowerBound(const Array<AcctCliUpgradeEntry>& entries, uint32_t upgrade) {
    // Binary search over entries sorted by upgrade. With upgrades [2, 5, 9], 5 gives 1, 6 gives 2,
    // and 10 gives 3, the count.
    uint32_t low = 0, high = entries.Count();
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (entries[mid].upgrade < upgrade)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

static const AcctCliUpgradeEntry* FindEntry(const AcctCliUnlockStore* store, uint32_t upgrade) {
    uint32_t at = LowerBound(store->upgradeEntries, upgrade);
    const Array<AcctCliUpgradeEntry>& entries = store->upgradeEntries;
    return at < entries.Count() && entries[at].upgrade == upgrade ? &entries[at] : nullptr;
}

void AcctCliUnlockSetUpgrade(AcctCliUnlockStore* store, uint32_t upgrade, uint32_t quiet, uint32_t count,
                             const uint32_t* values) {
    // Inserting at the lower bound keeps entries sorted. Each entry names its values by first
    // index and count in upgradeValues.
    SetBit(&store->upgradeBits, upgrade);
    Array<AcctCliUpgradeEntry>& entries = store->upgradeEntries;
    uint32_t at = LowerBound(entries, upgrade);
    bool exists = at < entries.Count() && entries[at].upgrade == upgrade;
    // A same-length update overwrites in place: upgrade 5 with first 4 and count 2 rewrites slots
    // 4 and 5.
    if (exists && entries[at].count == count) {
        for (uint32_t i = 0; i < count; ++i)
            store->upgradeValues[entries[at].first + i] = values[i];
    } else {
        // Values of another length go to the end; the old ones stay behind
        // until the next commit replaces the whole array.
        AcctCliUpgradeEntry entry{upgrade, store->upgradeValues.Count(), count};
        store->upgradeValues.AddRange(values, count);
        if (exists)
            entries[at] = entry;
        else
            entries.Insert(at, entry);
    }
    if (quiet)
        return;
    // The text is fetched after the values change, so the notice shows the new ones.
    AcctCliUpgradeNotice notice{upgrade, nullptr, nullptr, ConstItemPvpGetUpgrade(upgrade)->id};
    AcctCliGetPvpUpgradeText(upgrade, 1, &notice.name, &notice.description);
    FrBroadcast(kAcctCliEventUpgradeUnlocked, &notice);
}

void AcctCliUnlockRemoveUpgrade(AcctCliUnlockStore* store, uint32_t upgrade) {
    if (!ArrayBitsTest(store->upgradeBits, upgrade))
        return;
    // The entry goes, but its values stay in upgradeValues unreferenced until the next commit.
    ClearBit(&store->upgradeBits, upgrade);
    uint32_t at = LowerBound(store->upgradeEntries, upgrade);
    // A set bit always has its entry.
    ASSERT(at < store->upgradeEntries.Count() && store->upgradeEntries[at].upgrade == upgrade);
    store->upgradeEntries.RemoveAt(at);
    FrBroadcast(kAcctCliEventUpgradeRemoved, &upgrade);
}

void AcctCliUnlockAddPending(AcctCliUnlockStore* store, uint32_t upgrade, uint32_t count, const uint32_t* values) {
    // The assert keeps pending entries in rising order, which LowerBound needs once they are
    // committed.
    ASSERT(store->pendingEntries.Empty() || store->pendingEntries.Last().upgrade < upgrade);
    SetBit(&store->pendingBits, upgrade);
    store->pendingEntries.Add({upgrade, store->pendingValues.Count(), count});
    store->pendingValues.AddRange(values, count);
}

// The arrays trade their storage: the pending ones become the committed
// ones and the committed storage is freed with the emptied pending arrays.
template <class T>
static void Replace(Array<T>* committed, Array<T>* pending) {
    // The fields are swapped directly, so no elements are copied.
    T* data = committed->data;
    uint32_t capacity = committed->capacity, count = committed->count;
    committed->data = pending->data;
    committed->capacity = pending->capacity;
    committed->count = pending->count;
    pending->data = data;
    pending->capacity = capacity;
    pending->count = count;
    pending->Free();
}

// The committed values are replaced whole, which drops values left unreferenced by earlier updates
// and removals. The pending arrays come back empty for the next list.
void AcctCliUnlockCommit(AcctCliUnlockStore* store) {
    Replace(&store->upgradeValues, &store->pendingValues);
    Replace(&store->upgradeEntries, &store->pendingEntries);
    Replace(&store->upgradeBits, &store->pendingBits);
    store->flags |= kAcctCliUnlockCommitted;
    FrBroadcast(kAcctCliEventUpgradesCommitted);
}

void AcctCliUnlockDropPending(AcctCliUnlockStore* store) {
    store->pendingValues.Free();
    store->pendingEntries.Free();
    store->pendingBits.Free();
}

// ---- queries

const ArrayBits* AcctCliGetHeroBits() {
    return &AcctCliGetContext()->unlocks.heroBits;
}

const ArrayBits* AcctCliGetPvpUpgradeBits() {
    return &AcctCliGetContext()->unlocks.upgradeBits;
}

const ArrayBits* AcctCliGetSkillBits() {
    return &AcctCliGetContext()->unlocks.skillBits;
}

uint32_t AcctCliHasPvpUpgrades() {
    // Returns nonzero, not necessarily 1, once any commit has happened.
    return AcctCliGetContext()->unlocks.flags & kAcctCliUnlockCommitted;
}

void AcctCliGetPvpUpgradeText(uint32_t upgrade, uint32_t flags, const uint16_t** name,
                              const uint16_t** description) {
    // An unlocked upgrade uses its stored values; any other upgrade uses the row's default of at
    // most one value.
    ASSERT(upgrade < ConstItemPvpUpgradeTable().Count());
    const AcctCliUnlockStore* store = &AcctCliGetContext()->unlocks;
    uint32_t count = 0;
    const uint32_t* values = nullptr;
    if (ArrayBitsTest(store->upgradeBits, upgrade)) {
        const AcctCliUpgradeEntry* entry = FindEntry(store, upgrade);
        ASSERT(entry);
        count = entry->count;
        values = count ? &store->upgradeValues[entry->first] : nullptr;
    } else {
        // The row keeps its default as a count and the value after it.
        const ConstItem::CPvpUpgrade* row = ConstItemPvpGetUpgrade(upgrade);
        count = row->moreWords[1];
        ASSERT(count <= 1);
        values = count ? &row->moreWords[2] : nullptr;
    }
    ItCliGetPvpUpgradeName(upgrade, flags, count, values, name, description);
}
