/*
 * Checks the per-territory licence rows: each row's version and which file serves each of eleven
 * languages. It also checks that languages past 10 fall back to language 0 and that territories
 * past the table are logged and have no row. Last, it checks when login must ask again, given the
 * version last recorded for a territory.
 */
#include "ConstEula.h"
#include "ConstLogSupport.h"
#include "File.h"
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using ConstEula::CEula;

// The file of each language as a letter: the same letter, the same file.
const struct {
    // The version that must be recorded for the licence to count as accepted. Territories 4 to 6
    // have 0, and the cases below show that they never ask.
    uint32_t version;
    const char* files;  // languages 0..10
} kRows[] = {
    {17, "aabaacaaaaa"}, {1, "ddddddddddd"}, {23, "eefghieeejk"}, {10, "lllllllllll"},
    {0, "aaaaaaaaaaa"},  {0, "aaaaaaaaaaa"}, {0, "aaaaaaaaaaa"},
};

// The letter-to-id map keeps the first id seen for each letter, so a later language with the same
// letter must give that id. The distinct set then shows that different letters never share a file.
TEST(ConstEula, RowsAndTheirFiles) {
    ConstLogCapture log;
    std::map<char, uint32_t> files;
    for (uint32_t t = 0; t < kConstEulaCount; ++t) {
        SCOPED_TRACE(t);
        const CEula* eula = ConstEulaGet(t);
        ASSERT_TRUE(eula);
        EXPECT_EQ(t, eula->territory);
        EXPECT_EQ(kRows[t].version, eula->version);
        for (uint32_t l = 0; l < ConstEula::kLanguageCount; ++l) {
            SCOPED_TRACE(l);
            // Every language must resolve to a file whose id is not 0.
            uint32_t id = FileNameToId(ConstEulaFile(eula, l));
            EXPECT_NE(0u, id);
            auto [it, added] = files.emplace(kRows[t].files[l], id);
            EXPECT_EQ(it->second, id);  // one letter, one file
        }
        // Languages above 10 read language 0's file.
        for (uint32_t l : {11u, 17u, 18u, 0xFFFFFFFFu})
            EXPECT_EQ(ConstEulaFile(eula, 0), ConstEulaFile(eula, l)) << l;
    }
    // And different letters, different files.
    std::set<uint32_t> distinct;
    for (const auto& f : files)
        distinct.insert(f.second);
    EXPECT_EQ(files.size(), distinct.size());
    EXPECT_TRUE(log.Lines().empty());
}

// Territories 7 and up, including 0xFFFFFFFE, give null and a log line naming ConstEulaGet, and
// never ask.
TEST(ConstEula, TerritoryBeyondTheTableIsLoggedAndHasNoRow) {
    for (uint32_t t : {7u, 100u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(t);
        ConstLogCapture log;
        EXPECT_EQ(nullptr, ConstEulaGet(t));
        EXPECT_TRUE(log.Has(L"ConstEulaGet()"));
        EXPECT_FALSE(ConstEulaMustAsk(t, 0));
    }
}

// Asking happens only when the recorded version differs from the territory's non-zero version. For
// territory 0 (version 17), 16 and 18 ask while 17 does not.
TEST(ConstEula, LoginAsksOnlyForANewVersion) {
    const struct {
        uint32_t territory, recorded;
        bool ask;
    } kCases[] = {
        {0, 0, true},   {0, 16, true},  {0, 17, false}, {0, 18, true}, {1, 0, true},
        {1, 1, false},  {2, 17, true},  {2, 23, false}, {3, 9, true},  {3, 10, false},
        {4, 0, false},  {4, 17, false}, {5, 3, false},  {6, 0, false}, {7, 0, false},
        {kConstEulaNoTerritory, 0, false}, {kConstEulaNoTerritory, 5, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.territory << "/" << c.recorded);
        EXPECT_EQ(c.ask, ConstEulaMustAsk(c.territory, c.recorded));
    }
    // Territory -1 is not a refusal: nothing is logged.
    ConstLogCapture log;
    // Unlike territory 7, the no-territory value leaves the log empty.
    ConstEulaMustAsk(kConstEulaNoTerritory, 0);
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
