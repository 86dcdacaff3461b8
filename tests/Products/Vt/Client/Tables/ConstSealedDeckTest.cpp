/*
 * Tests the sealed-deck generator and its companions: the per-profession counts of normal and
 * elite skills, deck generation from a seed, the HasSkill query that replays a deck, and the
 * sealed-map checks. Deck wraps ConstSealedDeckGenerate into a vector. Expected rebuilds a deck
 * from the per-profession lists and the positions stored in the included cases, so the generator
 * must match them item for item. A seed of 0 means no deck, profession 11 joins the decks of the
 * single professions, and out-of-range arguments end the process through assertions.
 */
#include "ConstSealedDeck.h"
#include "ConstSealedDeckLocal.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

// Starts from an empty Array, so the result holds only the generated skills; the generator appends
// rather than replaces (see AppendsAfterWhatIsThere).
static std::vector<uint32_t> Deck(uint32_t seed, uint32_t k, uint32_t profession, bool noElites = false) {
    Array<uint32_t> out;
    ConstSealedDeckGenerate(&out, seed, k, profession, noElites);
    return std::vector<uint32_t>(out.begin(), out.end());
}

TEST(ConstSealedDeck, Counts) {
    // For profession 4, a k of 12 splits into 9 normal and 3 elite skills, while a k of 20 gives
    // 20 normal skills.
    EXPECT_EQ(20u, ConstSealedDeckNormalCount(20, 4));
    EXPECT_EQ(9u, ConstSealedDeckNormalCount(12, 4));
    EXPECT_EQ(3u, ConstSealedDeckEliteCount(12, 4));
    static const uint32_t kNormals[10] = {17, 19, 16, 20, 20, 20, 17, 16, 17, 17};
    static const uint32_t kElites[10] = {3, 4, 4, 5, 5, 5, 3, 4, 3, 3};
    // With k of 20, the counts vary by profession. With 40, every profession gets 30 normal and 10
    // elite; with 3, it gets 3 normal and no elite. Only professions 1 to 10 are valid here (see
    // Bounds).
    for (uint32_t p = 1; p <= 10; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(kNormals[p - 1], ConstSealedDeckNormalCount(20, p));
        EXPECT_EQ(kElites[p - 1], ConstSealedDeckEliteCount(20, p));
        EXPECT_EQ(30u, ConstSealedDeckNormalCount(40, p));
        EXPECT_EQ(10u, ConstSealedDeckEliteCount(40, p));
        EXPECT_EQ(3u, ConstSealedDeckNormalCount(3, p));
        EXPECT_EQ(0u, ConstSealedDeckEliteCount(3, p));
    }
}

TEST(ConstSealedDeck, SeedZeroIsNoDeck) {
    // Seed 0 yields an empty deck even for professions 0 and 11, which otherwise add 0 and 2 (see
    // AllProfessionsInDealingOrder).
    for (uint32_t p = 0; p <= 11; ++p)
        EXPECT_TRUE(Deck(0, 20, p).empty()) << p;
    // With seed 0, HasSkill answers 1 for any skill, profession and elite flag, so a missing deck
    // restricts nothing.
    for (uint32_t skill : {0u, 1u, 814u, 1700u, 3421u})
        for (uint32_t p : {0u, 4u, 7u})
            for (bool elite : {false, true})
                EXPECT_EQ(1u, ConstSealedDeckHasSkill(skill, 0, p, elite)) << skill << " " << p;
}

// main holds positions into the two forced lists followed by the main list; elite holds positions
// into the elite list. With forced counts 9 and 5, as profession 7 has, position 14 is the first
// main-list skill.
static const struct CDeckCase {
    uint32_t seed, k, profession;
    uint32_t mainCount;
    uint32_t main[32];
    uint32_t eliteCount;
    uint32_t elite[16];
} kDeckCases[] = {
#include "SealedDeckCases.inc"
};

// The skills at the positions the outside run of the rule found.
static std::vector<uint32_t> Expected(const CDeckCase& c, bool withElites) {
    const CSealedDeckLists* l = ConstSealedDeckLists(c.profession);
    // The position space is forced list 0, then forced list 1, then the main list, matching how
    // the cases record main positions.
    std::vector<uint32_t> source;
    for (int f = 0; f < 2; ++f)
        source.insert(source.end(), l->forced[f], l->forced[f] + l->forcedCount[f]);
    source.insert(source.end(), l->main, l->main + l->mainCount);
    std::vector<uint32_t> deck;
    // The always list opens the deck. Entries equal to 3422 are dropped; 3422 is past the last
    // skill row, since ConstSkillGet asserts on it.
    for (uint32_t i = 0; i < l->alwaysCount; ++i)
        if (l->always[i] != 3422)
            deck.push_back(l->always[i]);
    // at() makes a bad case position throw instead of reading past the pool.
    for (uint32_t i = 0; i < c.mainCount; ++i)
        deck.push_back(source.at(c.main[i]));
    // Elites come last and only when dealt, so the noElites deck must equal the full deck minus
    // this tail.
    for (uint32_t i = 0; withElites && i < c.eliteCount; ++i)
        deck.push_back(l->elite[c.elite[i]]);
    return deck;
}

TEST(ConstSealedDeck, DecksOfOneProfession) {
    for (const auto& c : kDeckCases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " k " << c.k << " profession " << c.profession);
        // The second call passes noElites, which must drop the elites and change nothing else: the
        // same seed deals the same normal skills either way.
        EXPECT_EQ(Expected(c, true), Deck(c.seed, c.k, c.profession));
        EXPECT_EQ(Expected(c, false), Deck(c.seed, c.k, c.profession, true));
    }
}

TEST(ConstSealedDeck, HasSkillReplaysTheDeck) {
    for (const auto& c : kDeckCases) {
        // HasSkill takes no k argument, so only cases dealt with k of 20 are compared against it.
        if (c.k != 20)
            continue;
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " profession " << c.profession);
        const CSealedDeckLists* l = ConstSealedDeckLists(c.profession);
        std::vector<uint32_t> normal = Expected(c, false);
        // Every normal skill in the deck must be reported as held when asked without the elite
        // flag.
        for (uint32_t s : normal)
            EXPECT_EQ(1u, ConstSealedDeckHasSkill(s, c.seed, c.profession, false)) << s;
        std::vector<uint32_t> elites;
        for (uint32_t i = 0; i < c.eliteCount; ++i) {
            elites.push_back(l->elite[c.elite[i]]);
            // An elite counts as held only when asked as an elite; asked as a normal skill, the
            // same id is not held.
            EXPECT_EQ(1u, ConstSealedDeckHasSkill(elites.back(), c.seed, c.profession, true));
            EXPECT_EQ(0u, ConstSealedDeckHasSkill(elites.back(), c.seed, c.profession, false));
        }
        uint32_t outsideMain = 0, outsideElite = 0;
        // Up to three main-list skills missing from the deck must be reported absent under both
        // flags.
        for (uint32_t i = 0; i < l->mainCount; ++i)
            if (std::find(normal.begin(), normal.end(), l->main[i]) == normal.end()) {
                ++outsideMain;
                EXPECT_EQ(0u, ConstSealedDeckHasSkill(l->main[i], c.seed, c.profession, false)) << l->main[i];
                EXPECT_EQ(0u, ConstSealedDeckHasSkill(l->main[i], c.seed, c.profession, true)) << l->main[i];
                if (outsideMain == 3)
                    break;
            }
        // Likewise, up to three elites outside the deck must be reported absent.
        for (uint32_t i = 0; i < l->eliteCount; ++i)
            if (std::find(elites.begin(), elites.end(), l->elite[i]) == elites.end()) {
                ++outsideElite;
                EXPECT_EQ(0u, ConstSealedDeckHasSkill(l->elite[i], c.seed, c.profession, true)) << l->elite[i];
                if (outsideElite == 3)
                    break;
            }
        // The always-list entry 3422 is never reported as held, even though it sits in the lists.
        EXPECT_EQ(0u, ConstSealedDeckHasSkill(3422, c.seed, c.profession, false));
    }
}

// Counts the deck entries found in the list, so a skill dealt twice counts twice.
static uint32_t CountFrom(const std::vector<uint32_t>& deck, const uint32_t* list, uint32_t count) {
    uint32_t n = 0;
    for (uint32_t s : deck)
        n += std::find(list, list + count, s) != list + count;
    return n;
}

// The other skills of a forced list join the pool, so more than one of a
// list may be dealt, but never none.
TEST(ConstSealedDeck, ForcedSkills) {
    static const uint32_t kForced4[] = {84, 83, 85, 1351, 805};
    const CSealedDeckLists* seven = ConstSealedDeckLists(7);
    ASSERT_EQ(9u, seven->forcedCount[0]);
    ASSERT_EQ(5u, seven->forcedCount[1]);
    // Seeds run 1, 12352, 98809 and so on: each step multiplies by 7 and adds 12345 in uint32_t
    // arithmetic, until a value reaches 4000000000.
    for (uint32_t seed = 1; seed < 4000000000u; seed = seed * 7 + 12345) {
        SCOPED_TRACE(seed);
        for (uint32_t k : {20u, 12u, 2u}) {
            std::vector<uint32_t> deck = Deck(seed, k, 7);
            // For profession 7, skill 814 must appear exactly once at every deck size, even at k
            // of 2. Each of its two forced lists must give at least one skill.
            EXPECT_EQ(1, std::count(deck.begin(), deck.end(), 814u));
            EXPECT_LE(1u, CountFrom(deck, seven->forced[0], 9));
            EXPECT_LE(1u, CountFrom(deck, seven->forced[1], 5));
            deck = Deck(seed, k, 4);
            // Profession 4 has the same shape, with skill 115 and the five skills of kForced4.
            EXPECT_EQ(1, std::count(deck.begin(), deck.end(), 115u));
            EXPECT_LE(1u, CountFrom(deck, kForced4, 5));
        }
    }
}

TEST(ConstSealedDeck, AllProfessionsInDealingOrder) {
    // Profession 11 deals the single professions in this order, not in numeric order.
    static const uint32_t kOrder[] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
    for (uint32_t seed : {1u, 98765u, 0xfffffffeu}) {
        for (uint32_t k : {20u, 8u}) {
            for (bool noElites : {false, true}) {
                SCOPED_TRACE(testing::Message() << seed << " " << k << " " << noElites);
                std::vector<uint32_t> expected;
                for (uint32_t p : kOrder) {
                    std::vector<uint32_t> part = Deck(seed, k, p, noElites);
                    expected.insert(expected.end(), part.begin(), part.end());
                }
                // After all professions come 0 and 2, the same pair that profession 0 deals alone.
                expected.push_back(0);
                expected.push_back(2);
                EXPECT_EQ(expected, Deck(seed, k, 11, noElites));
                EXPECT_EQ(expected, Deck(seed, k, 11, noElites));  // the same seed, the same deck
            }
        }
        // Profession 0 deals nothing from the lists, only the pair 0 and 2, whatever the seed.
        EXPECT_EQ((std::vector<uint32_t>{0, 2}), Deck(seed, 20, 0));
    }
}

TEST(ConstSealedDeck, AppendsAfterWhatIsThere) {
    Array<uint32_t> out;
    out.Add(77);
    // Generation appends: the 77 already present stays first, and the profession-0 pair follows
    // it.
    ConstSealedDeckGenerate(&out, 5, 20, 0, false);
    ASSERT_EQ(3u, out.Count());
    EXPECT_EQ(77u, out[0]);
    EXPECT_EQ(0u, out[1]);
    EXPECT_EQ(2u, out[2]);
}

TEST(ConstSealedDeck, ProfessionNoneAndOutOfRange) {
    // For profession 0, only skill 0 as normal and skill 2 as elite are held, matching the pair it
    // deals; skill 1 is not. Profession 12 is past the range and reports 0 here, whereas Generate
    // asserts on it.
    EXPECT_EQ(1u, ConstSealedDeckHasSkill(0, 5, 0, false));
    EXPECT_EQ(1u, ConstSealedDeckHasSkill(2, 5, 0, true));
    EXPECT_EQ(0u, ConstSealedDeckHasSkill(1, 5, 0, false));
    EXPECT_EQ(0u, ConstSealedDeckHasSkill(814, 5, 12, false));
}

TEST(ConstSealedDeck, Maps) {
    // Sealed maps are the range 823 to 836 plus the single map 796. Only the edges and one inner
    // value are probed.
    EXPECT_EQ(0u, ConstSealedDeckIsSealedMap(822));
    EXPECT_EQ(1u, ConstSealedDeckIsSealedMap(823));
    EXPECT_EQ(1u, ConstSealedDeckIsSealedMap(830));
    EXPECT_EQ(1u, ConstSealedDeckIsSealedMap(836));
    EXPECT_EQ(0u, ConstSealedDeckIsSealedMap(837));
    EXPECT_EQ(1u, ConstSealedDeckIsSealedMap(796));
    EXPECT_EQ(0u, ConstSealedDeckIsSealedMap(795));
    EXPECT_EQ(0u, ConstSealedDeckIsSealedMap(797));
    // Set B is 721 to 725 inclusive.
    EXPECT_EQ(0u, ConstSealedDeckIsMapSetB(720));
    for (uint32_t m = 721; m <= 725; ++m)
        EXPECT_EQ(1u, ConstSealedDeckIsMapSetB(m)) << m;
    EXPECT_EQ(0u, ConstSealedDeckIsMapSetB(726));
}

TEST(ConstSealedDeckDeathTest, Bounds) {
    // The counts accept only professions 1 to 10, so 0 and 11 assert there. Generate accepts 0 and
    // 11 but asserts on 12.
    EXPECT_EXIT(ConstSealedDeckNormalCount(20, 0), testing::ExitedWithCode(1), "ConstSealedDeck.cpp");
    EXPECT_EXIT(ConstSealedDeckEliteCount(20, 11), testing::ExitedWithCode(1), "ConstSealedDeck.cpp");
    Array<uint32_t> out;
    EXPECT_EXIT(ConstSealedDeckGenerate(&out, 1, 20, 12, false), testing::ExitedWithCode(1),
                "ConstSealedDeck.cpp");
}
