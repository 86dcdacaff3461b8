#pragma once
// Splits one test executable's tests into shards of about equal measured
// time. GoogleTest's own sharding deals tests out by index, so one shard
// could get every slow death test of a file; here each shard gets its share
// of the time that a run recorded (TestTimes.txt beside the tests, written
// by scripts/test-times), with an estimate for a test the record does not
// know yet.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TestShardItem {
    std::string name;  // "Suite.Test" as GoogleTest's filter names it
    bool death;        // its suite ends in "DeathTest": each check starts a child
};

// Estimates for a test without a recorded time, in milliseconds.
inline constexpr uint32_t kTestShardDeathEstimateMs = 2000;
inline constexpr uint32_t kTestShardPlainEstimateMs = 100;

// Reads the record: one "Suite.Test milliseconds" per line; '#' starts a
// comment. A line that is not of that form is skipped (and counted in
// *skipped when given), so a damaged record costs balance, never a test.
std::map<std::string, uint32_t> TestShardReadTimes(const std::string& text, uint32_t* skipped = nullptr);

// The time a test is expected to take: its record, else the estimate for its kind.
uint32_t TestShardCost(const TestShardItem& item, const std::map<std::string, uint32_t>& times);

// For every item, in the order given, the shard (0 .. shards - 1) that runs
// it: the longest test first, each to the shard with the least time so far
// (the lower index on a tie). Depends only on the names, kinds and times,
// never on the order given, so every shard process computes the same split.
std::vector<uint32_t> TestShardPartition(const std::vector<TestShardItem>& items,
                                         const std::map<std::string, uint32_t>& times, uint32_t shards);

// The names of the index-th of count shards (counted from 1) as the
// partition above deals them, in the order given.
std::vector<std::string> TestShardNames(const std::vector<TestShardItem>& items,
                                        const std::map<std::string, uint32_t>& times, uint32_t index, uint32_t count);

// Parses "K/N" (1 <= K <= N): the K-th of N shards, as CTest names them.
bool TestShardParse(const char* text, uint32_t* index, uint32_t* count);

// The GoogleTest filter that runs exactly the named tests ("-*" for none).
std::string TestShardFilter(const std::vector<std::string>& names);
