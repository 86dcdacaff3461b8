/*
 * Balances one executable's tests over shards by expected time. TestShardReadTimes turns the
 * record into a name-to-milliseconds map. TestShardCost looks a test up there or falls back to the
 * estimate for its kind. TestShardPartition deals tests greedily by that cost. TestShardNames and
 * TestShardFilter turn one shard's share into a GoogleTest filter, and TestShardParse reads which
 * shard this process is.
 */
#include "TestShard.h"
#include <algorithm>
#include <cstdlib>
#include <numeric>

std::map<std::string, uint32_t> TestShardReadTimes(const std::string& text, uint32_t* skipped) {
    std::map<std::string, uint32_t> times;
    uint32_t bad = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        // Stepping past the newline ends the loop after a last line that has none.
        at = end + 1;
        // The comment is cut before trailing blanks are trimmed, so "A.B 12 # x" still reads as
        // 12.
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        size_t gap = line.find_first_of(" \t", first);
        // The name is the first word and the number is everything after the gap. So "A.B 12 34"
        // gives "12 34", which fails the digit test and is counted as bad.
        size_t digits = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        std::string name = line.substr(first, gap - first);
        std::string number = digits == std::string::npos ? "" : line.substr(digits);
        // Nine digits at most keep the value inside uint32_t without overflow. A repeated name
        // keeps its last time.
        bool isNumber = !number.empty() && number.size() <= 9 &&
                        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!isNumber || name.find('.') == std::string::npos) {
            ++bad;
            continue;
        }
        times[name] = uint32_t(strtoul(number.c_str(), nullptr, 10));
    }
    if (skipped)
        *skipped = bad;
    return times;
}

uint32_t TestShardCost(const TestShardItem& item, const std::map<std::string, uint32_t>& times) {
    auto known = times.find(item.name);
    if (known != times.end())
        return known->second;
    return item.death ? kTestShardDeathEstimateMs : kTestShardPlainEstimateMs;
}

std::vector<uint32_t> TestShardPartition(const std::vector<TestShardItem>& items,
                                         const std::map<std::string, uint32_t>& times, uint32_t shards) {
    std::vector<uint32_t> shardOf(items.size(), 0);
    // Zero or one shard puts every test in shard 0.
    if (shards <= 1)
        return shardOf;
    std::vector<uint32_t> cost(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        cost[i] = TestShardCost(items[i], times);
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Sorting by cost and then by name makes the deal independent of the input order.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (cost[a] != cost[b])
            return cost[a] > cost[b];
        return items[a].name < items[b].name;
    });
    // The loads are 64-bit so that many long tests cannot overflow them.
    std::vector<uint64_t> load(shards, 0);
    for (size_t i : order) {
        // min_element returns the first minimum, so ties go to the lower shard. For example, costs
        // of 2000, 100, 100 and 100 over two shards leave loads of 2000 and 300.
        uint32_t least = uint32_t(std::min_element(load.begin(), load.end()) - load.begin());
        shardOf[i] = least;
        load[least] += cost[i];
    }
    return shardOf;
}

std::vector<std::string> TestShardNames(const std::vector<TestShardItem>& items,
                                        const std::map<std::string, uint32_t>& times, uint32_t index, uint32_t count) {
    std::vector<uint32_t> shardOf = TestShardPartition(items, times, count);
    std::vector<std::string> names;
    for (size_t i = 0; i < items.size(); ++i)
        if (shardOf[i] + 1 == index)
            names.push_back(items[i].name);
    return names;
}

bool TestShardParse(const char* text, uint32_t* index, uint32_t* count) {
    if (!text)
        return false;
    char* end = nullptr;
    // Requiring a digit first keeps strtoul from accepting a sign or leading spaces.
    if (*text < '0' || *text > '9')
        return false;
    unsigned long k = strtoul(text, &end, 10);
    if (*end != '/' || end[1] < '0' || end[1] > '9')
        return false;
    unsigned long n = strtoul(end + 1, &end, 10);
    // Nothing may follow N, and K must lie in 1..N: "2/5" gives 2 and 5, while "0/4", "3/2" and
    // "2/5x" fail.
    if (*end || k < 1 || k > n || n > 10000)
        return false;
    *index = uint32_t(k);
    *count = uint32_t(n);
    return true;
}

std::string TestShardFilter(const std::vector<std::string>& names) {
    if (names.empty())
        return "-*";
    std::string filter;
    for (const std::string& name : names) {
        if (!filter.empty())
            filter += ':';
        filter += name;
    }
    return filter;
}
