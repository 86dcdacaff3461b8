/*
 * Serves the guild cape designer's constant data: emblem, shape and pattern file ids, and the gold
 * cost of each guild service. The id tables are generated at compile time as runs of consecutive
 * ids, with each shape owning a pair. Every index getter clamps an out-of-range index to entry 0.
 * The emblem choice count leaves out the last two emblems, so 172 of 174 are offered.
 */
#include "ConstGuild.h"
#include "EdError.h"
#include <array>
#include <iterator>

using ConstGuild::CTabardShape;

static constexpr uint32_t kEmblemCount = 174;
static constexpr uint32_t kShapeCount = 9;
static constexpr uint32_t kPatternCount = 32;
// The last two emblems are not offered in the designer.
static constexpr uint32_t kEmblemHidden = 2;

// Placeholder: the image file ids are content of the archive. Each table
// counts up from its own first id so that every entry is a distinct
// non-zero id.
static constexpr uint32_t kEmblemFirst = 910001;
static constexpr uint32_t kShapeFirst = 911001;
static constexpr uint32_t kPatternFirst = 912001;

template <uint32_t N>
static constexpr std::array<uint32_t, N> CountedFrom(uint32_t first) {
    std::array<uint32_t, N> t{};
    for (uint32_t i = 0; i < N; ++i)
        t[i] = first + i;
    return t;
}

static constexpr auto kEmblems = CountedFrom<kEmblemCount>(kEmblemFirst);
static constexpr auto kPatterns = CountedFrom<kPatternCount>(kPatternFirst);
static constexpr auto kShapes = [] {
    std::array<CTabardShape, kShapeCount> t{};
    for (uint32_t i = 0; i < kShapeCount; ++i)
        t[i] = {kShapeFirst + 2 * i, kShapeFirst + 2 * i + 1};
    return t;
}();

static constexpr uint32_t kServiceGold[] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                            100000, 10000, 25000,  10000, 10000,  10000,  10000};
static_assert(std::size(kServiceGold) == 15);

uint32_t ConstGuildTabardEmblemCount() {
    return kEmblemCount;
}

uint32_t ConstGuildTabardEmblemChoices() {
    return kEmblemCount - kEmblemHidden;
}

uint32_t ConstGuildTabardShapeCount() {
    return kShapeCount;
}

uint32_t ConstGuildTabardPatternCount() {
    return kPatternCount;
}

const uint32_t* ConstGuildTabardEmblem(uint32_t index) {
    // An out-of-range index answers entry 0 instead of failing; the shape and pattern getters do
    // the same.
    return &kEmblems[index < kEmblemCount ? index : 0];
}

const CTabardShape* ConstGuildTabardShape(uint32_t index) {
    return &kShapes[index < kShapeCount ? index : 0];
}

const uint32_t* ConstGuildTabardPattern(uint32_t index) {
    return &kPatterns[index < kPatternCount ? index : 0];
}

void ConstGuildServiceCost(uint32_t service, uint32_t* gold, uint32_t* second) {
    // The service index must be below 15, and every service's second cost is written as 0.
    ASSERT(service < std::size(kServiceGold));
    ASSERT(gold && second);
    *gold = kServiceGold[service];
    *second = 0;
}
