/*
 * Tests the dependency list parser and expander. The writer helpers build lists of 32-bit words,
 * and FcDepParse loads them into one global table. The tests then query that table through
 * FcDepCount, FcDepFileIdOf, FcDepExpand and FcDepListAll. A later parse replaces the table, and a
 * refused one empties it. Since the table outlives each test, the fixture clears it in its
 * destructor. FcDepParseSorted fills a caller's array instead, sorted by base id and closed by an
 * all-ones sentinel.
 */
#include "DepListWriter.h"
#include "FcDep.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

// Each requested id enters as a pair with file id 0. FcDepExpand rewrites the array in place,
// filling file ids from the parsed table. The context it sets through its second argument is
// released before the pairs are copied out.
std::vector<FcPair> Expand(const std::vector<uint32_t>& baseIds, bool noDependencies = false) {
    Array<FcPair> pairs;
    for (uint32_t b : baseIds)
        *pairs.Grow(1) = FcPair{0, b};
    FcDepContext* context = nullptr;
    FcDepExpand(&pairs, &context, noDependencies);
    FcDepFreeContext(context);
    return std::vector<FcPair>(pairs.begin(), pairs.end());
}

std::vector<uint32_t> Bases(const std::vector<FcPair>& pairs) {
    std::vector<uint32_t> out;
    for (const auto& p : pairs)
        out.push_back(p.baseId);
    return out;
}

// Returns 0 when the list is accepted; the nonzero codes are the ones listed in ParseCodes.
uint32_t Parse(const std::string& list) {
    return FcDepParse(list.data(), uint32_t(list.size()));
}

// Every test that parses uses this fixture, so no table is left behind for the next test.
struct FcDepFixture : testing::Test {
    ~FcDepFixture() override { FcDepClear(); }
};

}  // namespace

// A list is a zero header word, then records of file id, base id and dependency ids, each record
// closed by a 0 word. In the case "last record without terminator", the trailing 0x5000 is read as
// a dependency, so the input ends mid-record with code 5.
TEST(FcDep, ParseCodes) {
    static const struct {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t code;
    } kCases[] = {
        {"empty list", {0}, 0},
        {"one record", {0, 0x1001, 0x5000, 0}, 0},
        {"header not zero", {1, 0x1001, 0x5000, 0}, 2},
        {"only the file id", {0, 0x1001}, 1},
        {"file id zero", {0, 0, 0x5000, 0}, 3},
        {"base id zero", {0, 0x1001, 0, 0}, 4},
        {"last record without terminator", {0, 0x1001, 0x5000, 0, 0x1002, 0x5001, 0x5000}, 5},
        {"no terminator at all", {0, 0x1001, 0x5000}, 5},
        {"base id twice", {0, 0x1001, 0x5000, 0, 0x1002, 0x5000, 0}, 6},
        {"dependency the list lacks", {0, 0x1001, 0x5000, 0x5999, 0}, 7},
        {"depends on itself", {0, 0x1001, 0x5000, 0x5000, 0}, 8},
        {"cycle of three", {0, 1, 0x10, 0x11, 0, 2, 0x11, 0x12, 0, 3, 0x12, 0x10, 0}, 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string list = DepListWords(c.words);
        EXPECT_EQ(c.code, Parse(list));
        Array<FcPair> sorted;
        uint32_t sortedCode = FcDepParseSorted(list.data(), uint32_t(list.size()), &sorted);
        // The table-free form checks the format and duplicates, not the links.
        EXPECT_EQ(c.code <= 6 ? c.code : 0u, sortedCode);
        // ParseCodes is not a fixture test, so each accepted case's table is cleared here before
        // the next case.
        FcDepClear();
    }
    // Both a null buffer and one shorter than a word give code 1, the same code as a list that
    // stops after a file id.
    EXPECT_EQ(1u, FcDepParse(nullptr, 0));
    EXPECT_EQ(1u, FcDepParse("\0\0", 2));
}

TEST_F(FcDepFixture, RefusedListLeavesNoEntries) {
    ASSERT_EQ(0u, Parse(DepListWrite({{0x1001, 0x5000, {}}, {0x1002, 0x5001, {}}})));
    EXPECT_EQ(2u, FcDepCount());
    // Good records first, then a bad one: nothing of it stays, nor of the
    // list before it.
    EXPECT_EQ(4u, Parse(DepListWords({0, 0x2001, 0x6000, 0, 0x2002, 0, 0})));
    EXPECT_EQ(0u, FcDepCount());
    EXPECT_EQ(0u, FcDepFileIdOf(0x5000));
    EXPECT_EQ(0u, FcDepFileIdOf(0x6000));
}

TEST_F(FcDepFixture, NewListReplacesTheOld) {
    ASSERT_EQ(0u, Parse(DepListWrite({{0x1001, 0x5000, {}}, {0x1002, 0x5001, {}}})));
    ASSERT_EQ(0u, Parse(DepListWrite({{0x2001, 0x5000, {}}})));
    EXPECT_EQ(1u, FcDepCount());
    EXPECT_EQ(0x2001u, FcDepFileIdOf(0x5000));
    EXPECT_EQ(0u, FcDepFileIdOf(0x5001));
}

TEST_F(FcDepFixture, EmptyListParsesToEmptyTable) {
    ASSERT_EQ(0u, Parse(DepListWords({0})));
    EXPECT_EQ(0u, FcDepCount());
    // With nothing in the table, every requested id is unknown and dropped, leaving an empty
    // result.
    EXPECT_TRUE(Expand({0x5000}).empty());
}

TEST_F(FcDepFixture, SharedDependencyComesOnceBeforeItsUsers) {
    // A and B both need S; S needs T.
    ASSERT_EQ(0u, Parse(DepListWrite({{0x10A, 0xA, {0x5}}, {0x10B, 0xB, {0x5}}, {0x105, 0x5, {0x7}},
                                      {0x107, 0x7, {}}})));
    // Trace: A pulls S, which pulls T, giving 7, 5, A. B's dependency S is already emitted, so
    // only B itself follows.
    auto out = Expand({0xA, 0xB});
    std::vector<uint32_t> want = {0x7, 0x5, 0xA, 0xB};
    EXPECT_EQ(want, Bases(out));
    for (const auto& p : out)
        EXPECT_EQ(p.baseId + 0x100, p.fileId);
}

TEST_F(FcDepFixture, DependenciesComeInListOrder) {
    // A needs B then C: they are pushed in list order, so the last-listed
    // one is handled, and emitted, first.
    ASSERT_EQ(0u, Parse(DepListWrite({{1, 0xA, {0xB, 0xC}}, {2, 0xB, {}}, {3, 0xC, {}}})));
    std::vector<uint32_t> want = {0xC, 0xB, 0xA};
    EXPECT_EQ(want, Bases(Expand({0xA})));
}

// Trace: C is emitted, 0x99 is unknown and dropped, and A is emitted without its dependency B. The
// repeated C is not emitted again.
TEST_F(FcDepFixture, WithoutDependenciesOnlyKnownRequestedIdsInOrder) {
    ASSERT_EQ(0u, Parse(DepListWrite({{1, 0xA, {0xB}}, {2, 0xB, {}}, {3, 0xC, {0xA}}})));
    std::vector<uint32_t> want = {0xC, 0xA};
    EXPECT_EQ(want, Bases(Expand({0xC, 0x99, 0xA, 0xC}, true)));
}

TEST_F(FcDepFixture, UnknownBaseIdIsDroppedSilently) {
    ASSERT_EQ(0u, Parse(DepListWrite({{1, 0xA, {}}})));
    std::vector<uint32_t> want = {0xA};
    EXPECT_EQ(want, Bases(Expand({0x77, 0xA})));
}

// A random acyclic list (dependencies only on lower indices): every
// requested id's closure comes out once each, every file after all of its
// dependencies. The closure is computed here independently.
TEST_F(FcDepFixture, RandomListsKeepOrderAndClosure) {
    // The fixed seed makes every round, and any failure, repeat exactly.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        uint32_t n = 50 + random() % 200;
        std::vector<DepListRecord> records;
        std::map<uint32_t, std::vector<uint32_t>> deps;
        for (uint32_t k = 0; k < n; ++k) {
            DepListRecord r{0x10000 + k, 0x100 + k, {}};
            // Record 0 has no dependencies. Each other record draws up to three targets from lower
            // indices only, which keeps the graph acyclic; repeated targets are skipped.
            uint32_t count = k ? random() % 4 : 0;
            for (uint32_t d = 0; d < count; ++d) {
                uint32_t target = 0x100 + random() % k;
                if (std::find(r.dependencies.begin(), r.dependencies.end(), target) == r.dependencies.end())
                    r.dependencies.push_back(target);
            }
            deps[r.baseId] = r.dependencies;
            records.push_back(r);
        }
        // After shuffling, a dependency can sit later in the list than its user, so the parser
        // cannot rely on list order.
        std::shuffle(records.begin(), records.end(), random);
        ASSERT_EQ(0u, Parse(DepListWrite(records)));
        std::vector<uint32_t> request;
        for (int k = 0; k < 5; ++k)
            request.push_back(0x100 + random() % n);
        auto out = Expand(request);
        std::map<uint32_t, size_t> position;
        for (size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(0u, position.count(out[k].baseId)) << "twice: " << out[k].baseId;
            position[out[k].baseId] = k;
            // A file id is derived from its base id: base 0x100 + k has file id 0x10000 + k.
            EXPECT_EQ(out[k].baseId - 0x100 + 0x10000, out[k].fileId);
        }
        // The closure is an explicit stack walk; insert's result stops revisits on shared
        // dependencies.
        std::vector<uint32_t> todo = request;
        std::set<uint32_t> closure;
        while (!todo.empty()) {
            uint32_t b = todo.back();
            todo.pop_back();
            if (closure.insert(b).second)
                todo.insert(todo.end(), deps[b].begin(), deps[b].end());
        }
        // Equal sizes, no duplicates and every entry being in the closure together prove the
        // output is exactly the closure.
        EXPECT_EQ(closure.size(), out.size());
        for (const auto& p : out) {
            EXPECT_TRUE(closure.count(p.baseId));
            for (uint32_t d : deps[p.baseId])
                EXPECT_LT(position.at(d), position.at(p.baseId));
        }
    }
}

// The table is listed in the order of the list, not sorted by base id: C, A, B here.
TEST_F(FcDepFixture, ListAllInFileOrder) {
    ASSERT_EQ(0u, Parse(DepListWrite({{3, 0xC, {}}, {1, 0xA, {0xC}}, {2, 0xB, {}}})));
    Array<FcPair> all;
    FcDepListAll(&all);
    std::vector<uint32_t> want = {0xC, 0xA, 0xB};
    EXPECT_EQ(want, Bases(std::vector<FcPair>(all.begin(), all.end())));
}

TEST(FcDep, SortedFormAndTerminator) {
    std::mt19937 random(11);
    // With n = 0, the sorted array holds only the sentinel.
    for (uint32_t n : {0u, 1u, 2u, 3u, 17u, 1000u}) {
        SCOPED_TRACE(n);
        std::vector<DepListRecord> records;
        std::vector<uint32_t> bases;
        for (uint32_t k = 0; k < n; ++k)
            bases.push_back(0x100 + k * 3);
        std::shuffle(bases.begin(), bases.end(), random);
        for (uint32_t b : bases)
            records.push_back({b + 0x7000, b, {}});
        std::string list = DepListWrite(records);
        Array<FcPair> sorted;
        ASSERT_EQ(0u, FcDepParseSorted(list.data(), uint32_t(list.size()), &sorted));
        // The extra entry is the all-ones sentinel after the n sorted pairs.
        ASSERT_EQ(n + 1, sorted.Count());
        std::sort(bases.begin(), bases.end());
        for (uint32_t k = 0; k < n; ++k) {
            EXPECT_EQ(bases[k], sorted[k].baseId);
            EXPECT_EQ(bases[k] + 0x7000, sorted[k].fileId);
        }
        EXPECT_EQ(0xFFFFFFFFu, sorted[n].fileId);
        EXPECT_EQ(0xFFFFFFFFu, sorted[n].baseId);
    }
    Array<FcPair> sorted;
    // The record lacks its terminator (code 5); the array still ends up holding just the sentinel.
    std::string bad = DepListWords({0, 1, 0x10});
    EXPECT_EQ(5u, FcDepParseSorted(bad.data(), uint32_t(bad.size()), &sorted));
    ASSERT_EQ(1u, sorted.Count());
    EXPECT_EQ(0xFFFFFFFFu, sorted[0].baseId);
}
