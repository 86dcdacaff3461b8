/*
 * Checks the test sharding helpers on made-up lists. Items builds names with death tests at a
 * chosen spacing, and Times builds a time record with gaps; both feed TestShardPartition. The
 * tests check that the filters from TestShardFilter cover each test once, that loads stay near an
 * even split, that the split ignores input order, and that TestShardNames agrees with the
 * partition. They also check how TestShardCost, TestShardReadTimes and TestShardParse handle
 * estimates, damaged lines and bad shard text.
 */
#include "TestShard.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

namespace {

std::vector<TestShardItem> Items(uint32_t count, uint32_t deathEvery) {
    std::vector<TestShardItem> items;
    for (uint32_t i = 0; i < count; ++i) {
        // Death tests are the ones at multiples of deathEvery, starting with the first, and 0
        // gives none: Items(5, 2) yields ADeathTest.T0, A.T1, ADeathTest.T2, A.T3 and
        // ADeathTest.T4.
        bool death = deathEvery && i % deathEvery == 0;
        items.push_back({std::string(death ? "ADeathTest" : "A") + ".T" + std::to_string(i), death});
    }
    return items;
}

// Times in a spread like a real record: a few slow tests, many quick ones.
std::map<std::string, uint32_t> Times(const std::vector<TestShardItem>& items, uint32_t leaveOut) {
    std::map<std::string, uint32_t> times;
    for (size_t i = 0; i < items.size(); ++i) {
        // Indices with i % leaveOut == 1 get no time, so a leaveOut of 0 or 1 leaves none out.
        if (leaveOut && i % leaveOut == 1)
            continue;  // a test the record does not know yet
        // Since 7919 and 23 share no factor, every 23rd index from 0 is slow at 9000 + i ms. The
        // others get 20 to 419 ms; for example, i = 13 gives 20 + 403 % 400 = 23.
        times[items[i].name] = uint32_t((i * 7919) % 23 == 0 ? 9000 + i : 20 + (i * 31) % 400);
    }
    return times;
}

TEST(TestShard, EveryTestRunsInExactlyOneShardAndNoShardRunsLong) {
    static const struct {
        uint32_t tests, deathEvery, leaveOut, shards;
    } kCases[] = {
        {1, 0, 0, 1},   {1, 0, 0, 3},    {7, 2, 0, 7},     {7, 0, 3, 9},    {50, 5, 0, 4},
        {300, 9, 4, 12}, {1000, 0, 0, 2}, {1000, 13, 7, 31}, {64, 1, 0, 8},
    };
    // The cases include more shards than tests, which must leave some shards empty, and deathEvery
    // 1, which makes every test a death test.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.tests << " tests, " << c.shards << " shards, death every "
                                        << c.deathEvery << ", unknown every " << c.leaveOut);
        std::vector<TestShardItem> items = Items(c.tests, c.deathEvery);
        std::map<std::string, uint32_t> times = Times(items, c.leaveOut);
        std::vector<uint32_t> shardOf = TestShardPartition(items, times, c.shards);
        ASSERT_EQ(items.size(), shardOf.size());

        // The filters that the shard processes set, taken together, name
        // every test once.
        std::multiset<std::string> named;
        std::vector<uint64_t> load(c.shards, 0);
        uint64_t total = 0, longest = 0;
        for (uint32_t k = 0; k < c.shards; ++k) {
            std::vector<std::string> mine;
            for (size_t i = 0; i < items.size(); ++i) {
                ASSERT_LT(shardOf[i], c.shards);
                if (shardOf[i] == k) {
                    mine.push_back(items[i].name);
                    load[k] += TestShardCost(items[i], times);
                }
            }
            std::string filter = TestShardFilter(mine);
            if (mine.empty()) {
                // A shard with nothing to run gets a filter that matches no test.
                EXPECT_EQ("-*", filter);
                continue;
            }
            size_t at = 0;
            // Splitting on ':' while at <= size takes the last name too: "A.T1:A.T3" gives A.T1
            // and then A.T3, after which at passes the end.
            while (at <= filter.size()) {
                size_t end = std::min(filter.find(':', at), filter.size());
                named.insert(filter.substr(at, end - at));
                at = end + 1;
            }
        }
        // A multiset, so that a test named twice or in two shards shows up as a mismatch.
        std::multiset<std::string> all;
        for (const TestShardItem& item : items) {
            all.insert(item.name);
            uint64_t cost = TestShardCost(item, times);
            total += cost;
            longest = std::max(longest, cost);
        }
        EXPECT_EQ(all, named);
        // Longest first to the least loaded shard: no shard ends more than
        // one test past an even split.
        for (uint32_t k = 0; k < c.shards; ++k)
            EXPECT_LE(load[k], total / c.shards + longest) << "shard " << k;
        // No shard stays empty while another holds two tests or more.
        if (c.tests >= c.shards) {
            for (uint32_t k = 0; k < c.shards; ++k)
                EXPECT_GT(load[k], 0u) << "shard " << k;
        }
    }
}

TEST(TestShard, EveryProcessComputesTheSameSplitWhateverTheOrder) {
    std::vector<TestShardItem> items = Items(200, 6);
    std::map<std::string, uint32_t> times = Times(items, 5);
    for (auto& [name, ms] : times)
        ms = ms % 3 ? ms : 250;  // many equal times: ties must break the same way
    // Reversing the input must not change any test's shard, so the split may depend on names and
    // times but not on position.
    std::vector<uint32_t> first = TestShardPartition(items, times, 7);
    std::map<std::string, uint32_t> byName;
    for (size_t i = 0; i < items.size(); ++i)
        byName[items[i].name] = first[i];
    std::vector<TestShardItem> reversed(items.rbegin(), items.rend());
    std::vector<uint32_t> second = TestShardPartition(reversed, times, 7);
    for (size_t i = 0; i < reversed.size(); ++i)
        EXPECT_EQ(byName[reversed[i].name], second[i]) << reversed[i].name;
}

TEST(TestShard, EachShardNamesItsOwnItemsInTheOrderGiven) {
    std::vector<TestShardItem> items = Items(40, 4);
    std::map<std::string, uint32_t> times = Times(items, 3);
    std::vector<uint32_t> shardOf = TestShardPartition(items, times, 5);
    // TestShardNames counts shards from 1, while the partition counts from 0, hence k - 1.
    for (uint32_t k = 1; k <= 5; ++k) {
        std::vector<std::string> expected;
        for (size_t i = 0; i < items.size(); ++i)
            if (shardOf[i] == k - 1)
                expected.push_back(items[i].name);
        EXPECT_FALSE(expected.empty()) << "shard " << k;
        EXPECT_EQ(expected, TestShardNames(items, times, k, 5)) << "shard " << k;
    }
    std::vector<std::string> all;
    for (const TestShardItem& item : items)
        all.push_back(item.name);
    // With one shard, every item is named, in the input order.
    EXPECT_EQ(all, TestShardNames(items, times, 1, 1));
}

TEST(TestShard, UnrecordedTestsAreEstimatedByKind) {
    std::map<std::string, uint32_t> times = {{"A.Known", 1234}, {"ADeathTest.Known", 7}};
    // A recorded time wins over the estimate for either kind, even the 7 ms of a death test.
    EXPECT_EQ(1234u, TestShardCost({"A.Known", false}, times));
    EXPECT_EQ(7u, TestShardCost({"ADeathTest.Known", true}, times));
    EXPECT_EQ(kTestShardPlainEstimateMs, TestShardCost({"A.New", false}, times));
    EXPECT_EQ(kTestShardDeathEstimateMs, TestShardCost({"ADeathTest.New", true}, times));
    EXPECT_GT(kTestShardDeathEstimateMs, kTestShardPlainEstimateMs);

    // Two new death tests and many quick ones over two shards: the death
    // tests go to different shards, by their estimate.
    std::vector<TestShardItem> items = {{"ADeathTest.One", true}, {"ADeathTest.Two", true}};
    for (int i = 0; i < 10; ++i)
        items.push_back({"A.Quick" + std::to_string(i), false});
    // With an empty record every cost is an estimate, and the larger death estimate keeps the two
    // death tests apart.
    std::vector<uint32_t> shardOf = TestShardPartition(items, {}, 2);
    EXPECT_NE(shardOf[0], shardOf[1]);
}

TEST(TestShard, ReadsTheRecordAndSkipsDamagedLines) {
    uint32_t skipped = 99;
    std::map<std::string, uint32_t> times = TestShardReadTimes(
        "# header\n"
        "Suite.First 120\n"
        "  Suite.Indented\t35  \r\n"
        "Prefix/Suite.Param/3 7 # a comment\n"
        "\n"
        "Suite.NoTime\n"
        "NoDot 40\n"
        "Suite.Negative -5\n"
        "Suite.Huge 99999999999\n"
        "Suite.Words 12 ms\n"
        "Suite.Last 0",
        &skipped);
    std::map<std::string, uint32_t> expected = {
        {"Suite.First", 120}, {"Suite.Indented", 35}, {"Prefix/Suite.Param/3", 7}, {"Suite.Last", 0}};
    EXPECT_EQ(expected, times);
    // Five lines are skipped: NoTime, NoDot, Negative, Huge and Words. The header, the blank line
    // and the trailing comment are not counted.
    EXPECT_EQ(5u, skipped);
    EXPECT_TRUE(TestShardReadTimes("", &skipped).empty());
    // The count is set afresh on each call, here going from 5 back to 0.
    EXPECT_EQ(0u, skipped);
}

TEST(TestShard, ParsesTheShardAsCTestNamesIt) {
    static const struct {
        const char* text;
        bool ok;
        uint32_t index, count;
    } kCases[] = {
        {"1/1", true, 1, 1},  {"3/9", true, 3, 9}, {"12/12", true, 12, 12}, {"0/4", false, 0, 0},
        {"5/4", false, 0, 0}, {"4", false, 0, 0},  {"/4", false, 0, 0},     {"1/", false, 0, 0},
        {"1/4x", false, 0, 0}, {"-1/4", false, 0, 0}, {"", false, 0, 0},   {"1/-4", false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        uint32_t index = 77, count = 77;
        // The index must run from 1 to count, and on failure the outputs keep their 77.
        ASSERT_EQ(c.ok, TestShardParse(c.text, &index, &count));
        if (c.ok) {
            EXPECT_EQ(c.index, index);
            EXPECT_EQ(c.count, count);
        } else {
            EXPECT_EQ(77u, index);
            EXPECT_EQ(77u, count);
        }
    }
    uint32_t index = 0, count = 0;
    // A null text gives false.
    EXPECT_FALSE(TestShardParse(nullptr, &index, &count));
}

}  // namespace
