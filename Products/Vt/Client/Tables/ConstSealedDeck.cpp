/*
 * Generates sealed decks from a seed. Each profession has main, elite, forced and always lists of
 * skill ids. Twenty sub-seeds are derived from the deck seed, one main and one elite seed per
 * position in kSealedDeckOrder. Pick draws each part from its own Park-Miller generator seeded
 * with its sub-seed. ConstSealedDeckGenerate walks the dealing order and appends always skills,
 * main picks and elite picks. ConstSealedDeckHasSkill regenerates only the part it asks about, at
 * k = 20, and searches it. Client and servers must use the same draw order and the same generator
 * calls to get equal decks.
 */
#include "ConstSealedDeck.h"
#include "ConstSealedDeckLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Random.h"
#include <array>

// Marks an empty always entry. It is skipped when decks are generated and when always skills are
// counted, and the placeholder ids must stay below it.
static constexpr uint32_t kNoSkill = 3422;

// Sizes of the lists of professions 1..10.
static constexpr uint32_t kMainCounts[10] = {102, 102, 104, 100, 101, 107, 69, 65, 68, 67};
static constexpr uint32_t kEliteCounts[10] = {36, 35, 35, 34, 32, 35, 24, 25, 15, 15};

// Normal and elite counts of a deck of size 20, by profession 1..10.
static constexpr uint32_t kNormals20[10] = {17, 19, 16, 20, 20, 20, 17, 16, 17, 17};
// Only k = 20 uses these rows. Any other k splits as k - k / 4 normal and k / 4 elite, so k = 12
// gives 9 and 3.
static constexpr uint32_t kElites20[10] = {3, 4, 4, 5, 5, 5, 3, 4, 3, 3};

// Profession 2 has two always skills, and professions 3 and 8 have none (kAlwaysNone).
static constexpr uint32_t kAlways1[] = {1}, kAlways2[] = {446, 3068}, kAlways4[] = {115}, kAlways5[] = {40},
                          kAlways6[] = {180}, kAlways7[] = {814}, kAlways9[] = {1584}, kAlways10[] = {1506},
                          kAlwaysNone[] = {kNoSkill};
// Profession 4's first forced list, set into kLists after the placeholders are laid out.
static constexpr uint32_t kForced4[] = {84, 83, 85, 1351, 805};

// Every skill named above, which the placeholder lists must not repeat.
static constexpr uint32_t kNamedSkills[] = {0,   1,   2,    40,   83,   84,   85,  115,
                                            180, 446, 805,  814,  1351, 1506, 1584, 3068};

// Placeholder: the main, elite and forced lists (all but profession 4's
// forced list) are game content that must match the servers' before sealed
// play can work. Until then each list holds distinct skill ids counted
// upwards from 1600, in the order profession 1..10: main, elite, forced.
static constexpr uint32_t kForcedPlaceholderCounts[10][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                                                             {0, 0}, {9, 5}, {19, 0}, {0, 0}, {0, 0}};
// 885 main + 286 elite + 33 forced placeholder ids = 1204, so the ids run from 1600 to 2803.
static constexpr uint32_t kPlaceholderTotal = [] {
    uint32_t total = 0;
    for (int p = 0; p < 10; ++p)
        total += kMainCounts[p] + kEliteCounts[p] + kForcedPlaceholderCounts[p][0] + kForcedPlaceholderCounts[p][1];
    return total;
}();

static constexpr auto kPlaceholderIds = [] {
    std::array<uint32_t, kPlaceholderTotal> ids{};
    uint32_t next = 1600;
    for (uint32_t& id : ids) {
        // Steps past any id in kNamedSkills, so a placeholder never collides with a named skill.
        for (bool named = true; named;) {
            named = false;
            for (uint32_t n : kNamedSkills)
                named |= n == next;
            if (named)
                ++next;
        }
        id = next++;
    }
    return ids;
}();
static_assert(kPlaceholderIds[kPlaceholderTotal - 1] < kNoSkill);

// Each profession gets consecutive slices of kPlaceholderIds in the order main, elite, forced 0,
// forced 1. A forced list of count 0 points at the next slice but is never read.
static constexpr auto kLists = [] {
    std::array<CSealedDeckLists, 10> t{};
    const uint32_t* always[10] = {kAlways1, kAlways2, kAlwaysNone, kAlways4, kAlways5,
                                  kAlways6, kAlways7, kAlwaysNone, kAlways9, kAlways10};
    const uint32_t alwaysCounts[10] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1};
    uint32_t at = 0;
    for (int p = 0; p < 10; ++p) {
        CSealedDeckLists& l = t[p];
        l.main = &kPlaceholderIds[at];
        l.mainCount = kMainCounts[p];
        at += l.mainCount;
        l.elite = &kPlaceholderIds[at];
        l.eliteCount = kEliteCounts[p];
        at += l.eliteCount;
        for (int f = 0; f < 2; ++f) {
            l.forced[f] = &kPlaceholderIds[at];
            l.forcedCount[f] = kForcedPlaceholderCounts[p][f];
            at += l.forcedCount[f];
        }
        l.always = always[p];
        l.alwaysCount = alwaysCounts[p];
    }
    // Profession 4 was given zero placeholder forced ids, so this swap leaves no slice unused.
    t[3].forced[0] = kForced4;
    t[3].forcedCount[0] = 5;
    return t;
}();

static constinit ConstTable<CSealedDeckLists> s_lists{kLists};

ConstTable<CSealedDeckLists>& ConstSealedDeckTable() {
    return s_lists;
}

const CSealedDeckLists* ConstSealedDeckLists(uint32_t profession) {
    ASSERT(profession >= 1 && profession <= s_lists.Count());
    return &s_lists[profession - 1];
}

uint32_t ConstSealedDeckNormalCount(uint32_t k, uint32_t profession) {
    ASSERT(profession >= 1 && profession <= 10);
    return k == 20 ? kNormals20[profession - 1] : k - k / 4;
}

uint32_t ConstSealedDeckEliteCount(uint32_t k, uint32_t profession) {
    ASSERT(profession >= 1 && profession <= 10);
    return k == 20 ? kElites20[profession - 1] : k / 4;
}

// The 20 seeds of a deck: main seed of the j-th profession in the dealing
// order at j, its elite seed at 10 + j.
static void DeriveSeeds(uint32_t seed, uint32_t seeds[20]) {
    // The same seed always yields the same 20 values. Index j belongs to the j-th entry of the
    // dealing order, not to profession j.
    RandomMinStd generator;
    RandomSetSeed(&generator, seed);
    for (int i = 0; i < 20; ++i)
        seeds[i] = RandomNextParkMiller(&generator);
}

// Draws n skills from the list; one skill of each forced list is drawn
// first (and counts towards n), its other skills join the pool before the
// list's own. n may be 0 or less: the forced skills are drawn all the same.
static void Pick(Array<uint32_t>* out, const uint32_t* list, uint32_t count, const CSealedDeckLists* forced,
                 uint32_t seed, int64_t n) {
    // Each part has its own generator. Because of that, one profession's picks do not depend on
    // the others', and ConstSealedDeckHasSkill can rebuild a single part.
    RandomMinStd generator;
    RandomSetSeed(&generator, seed);
    uint32_t pool[256];
    uint32_t poolCount = 0;
    for (int f = 0; forced && f < 2; ++f) {
        uint32_t length = forced->forcedCount[f];
        if (!length)
            continue;
        // One generator value goes to each non-empty forced list before any main draw, so the
        // forced lists shift every later draw.
        uint32_t chosen = RandomNextParkMiller(&generator) % length;
        out->Add(forced->forced[f][chosen]);
        --n;
        for (uint32_t i = 0; i < length; ++i)
            if (i != chosen)
                pool[poolCount++] = forced->forced[f][i];
    }
    // The largest main list (107) plus profession 7's forced leftovers (8 + 4) fits in 256.
    ASSERT(poolCount + count <= std::size(pool));
    for (uint32_t i = 0; i < count; ++i)
        pool[poolCount++] = list[i];
    // Draws without replacement, stopping early when the pool is empty. Removal shifts the rest
    // down and keeps their order, and later indices depend on that order.
    for (; n > 0 && poolCount; --n) {
        uint32_t at = RandomNextParkMiller(&generator) % poolCount;
        out->Add(pool[at]);
        for (uint32_t i = at + 1; i < poolCount; ++i)
            pool[i - 1] = pool[i];
        --poolCount;
    }
}

static uint32_t AlwaysCount(const CSealedDeckLists* l) {
    uint32_t a = 0;
    for (uint32_t i = 0; i < l->alwaysCount; ++i)
        a += l->always[i] != kNoSkill;
    return a;
}

static void PickMain(Array<uint32_t>* out, uint32_t profession, uint32_t seed, uint32_t k) {
    const CSealedDeckLists* l = ConstSealedDeckLists(profession);
    // Always skills use up normal slots. With k = 1, profession 2 gets n = 1 - 2 = -1, and the
    // signed type keeps that from wrapping, so only its forced skills are drawn.
    int64_t n = int64_t(ConstSealedDeckNormalCount(k, profession)) - AlwaysCount(l);
    Pick(out, l->main, l->mainCount, l, seed, n);
}

static void PickElite(Array<uint32_t>* out, uint32_t profession, uint32_t seed, uint32_t k) {
    const CSealedDeckLists* l = ConstSealedDeckLists(profession);
    // Elite parts have no forced lists.
    Pick(out, l->elite, l->eliteCount, nullptr, seed, ConstSealedDeckEliteCount(k, profession));
}

void ConstSealedDeckGenerate(Array<uint32_t>* out, uint32_t seed, uint32_t k, uint32_t profession,
                             bool noElites) {
    ASSERT(out);
    // Profession 0 passes this check but matches no entry of the dealing order, so it gets only
    // the common skills 0 and 2.
    ASSERT(profession <= s_lists.Count() || profession == 11);
    if (!seed)
        return;
    uint32_t seeds[20];
    DeriveSeeds(seed, seeds);
    for (int j = 0; j < 10; ++j) {
        uint32_t q = kSealedDeckOrder[j];
        // A profession without a row is skipped when dealing all professions.
        if ((profession != 11 && profession != q) || q > s_lists.Count())
            continue;
        const CSealedDeckLists* l = ConstSealedDeckLists(q);
        for (uint32_t i = 0; i < l->alwaysCount; ++i)
            if (l->always[i] != kNoSkill)
                out->Add(l->always[i]);
        PickMain(out, q, seeds[j], k);
        if (!noElites)
            PickElite(out, q, seeds[10 + j], k);
    }
    // Common skills 0 and 2 go last, for all professions and for none.
    if (profession == 11 || profession == 0) {
        out->Add(0);
        out->Add(2);
    }
}

uint32_t ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, uint32_t profession, bool elite) {
    if (!seed)
        return 1;
    if (profession == 0)
        return skill == 0 || skill == 2;
    if (profession > s_lists.Count()) {
        LogPrintfA(2, "ConstSealedDeckHasSkill(): no profession %u", profession);
        return 0;
    }
    const CSealedDeckLists* l = ConstSealedDeckLists(profession);
    // Always skills count only for normal skills, and kNoSkill is never matched as a real skill.
    if (!elite && skill != kNoSkill)
        for (uint32_t i = 0; i < l->alwaysCount; ++i)
            if (l->always[i] == skill)
                return 1;
    uint32_t seeds[20];
    DeriveSeeds(seed, seeds);
    int j = 0;
    // The profession's position in the dealing order selects the same sub-seeds that
    // ConstSealedDeckGenerate used.
    while (kSealedDeckOrder[j] != profession)
        ++j;
    Array<uint32_t> picked;
    if (elite)
        PickElite(&picked, profession, seeds[10 + j], 20);
    else
        PickMain(&picked, profession, seeds[j], 20);
    for (uint32_t s : picked)
        if (s == skill)
            return 1;
    return 0;
}

// Map 796 and maps 823 to 836 (15 maps in all).
uint32_t ConstSealedDeckIsSealedMap(uint32_t map) {
    return map == 796 || (map >= 823 && map <= 836);
}

uint32_t ConstSealedDeckIsMapSetB(uint32_t map) {
    return map >= 721 && map <= 725;
}
