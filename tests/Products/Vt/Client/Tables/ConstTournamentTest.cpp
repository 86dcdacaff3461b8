/*
 * Pins the tournament and observer text-id lookups: which id each kind maps to, which out-of-range
 * values fall back to a default id, and which end the process instead. Label text is compared as
 * encoded words, so it runs in a fresh property set.
 */
#include "ConstTestSupport.h"
#include "ConstTournament.h"
#include "TextApi.h"
#include <map>

namespace {

using ConstTournamentText = ConstTextTest;

TEST(ConstTournament, KindNames) {
    EXPECT_EQ(59135u, ConstTournamentNameId(0));
    EXPECT_EQ(75506u, ConstTournamentNameId(1));
    // Kinds 2 to 31 are consecutive from 81892, so the last one, kind 31, is 81921.
    for (uint32_t kind = 2; kind < 32; ++kind)
        EXPECT_EQ(81892u + (kind - 2), ConstTournamentNameId(kind)) << kind;
    EXPECT_EQ(81921u, ConstTournamentNameId(31));
}

TEST_F(ConstTournamentText, Labels) {
    const uint32_t kTexts[][2] = {{0, 73504}, {1, 73499}, {2, 73500}, {3, 73501},
                                  {4, 73497}, {5, 73496}, {6, 73496}, {0xFFFFFFFF, 73496}};
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(c[1], 1, 3u, 2, 8u, 0)),
                  WordsOf(ConstTournamentLabelText(c[0], 3, 8)));
    }
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(73499, 1, 0u, 2, 4000000000u, 0)),
              WordsOf(ConstTournamentLabelText(1, 0, 4000000000u)));
}

TEST(ConstTournament, ObserverKinds) {
    const uint32_t kKinds[] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
    for (uint32_t k = 0; k < 10; ++k)
        EXPECT_EQ(kKinds[k], ConstObserveKindNameId(k)) << k;
    std::map<uint32_t, uint32_t> named = {{14, 34457}, {15, 59961}, {16, 59960}, {17, 59959},
                                          {18, 59958}, {19, 59957}, {20, 59966}, {21, 59965},
                                          {22, 59964}, {23, 59963}, {24, 59962}, {100, 2697},
                                          {101, 2698}, {102, 31743}};
    // Subkinds 1 to 13 map to 2684 to 2696. Every subkind from 0 to 299 that is not in the map
    // gets 100298, and so does 0xFFFFFFFF. Unknown subkinds fall back this way, while the death
    // test shows that unknown kinds and tournament kinds exit.
    for (uint32_t s = 1; s <= 13; ++s)
        named[s] = 2683 + s;
    for (uint32_t s = 0; s < 300; ++s) {
        auto it = named.find(s);
        EXPECT_EQ(it == named.end() ? 100298u : it->second, ConstObserveSubKindNameId(s)) << s;
    }
    EXPECT_EQ(100298u, ConstObserveSubKindNameId(25));
    EXPECT_EQ(100298u, ConstObserveSubKindNameId(99));
    EXPECT_EQ(2697u, ConstObserveSubKindNameId(100));
    EXPECT_EQ(100298u, ConstObserveSubKindNameId(0xFFFFFFFFu));
}

TEST(ConstTournamentDeathTest, Bounds) {
    EXPECT_EXIT(ConstTournamentNameId(32), testing::ExitedWithCode(1), "ConstTournament.cpp");
    EXPECT_EXIT(ConstObserveKindNameId(10), testing::ExitedWithCode(1), "ConstTournament.cpp");
}

}  // namespace
