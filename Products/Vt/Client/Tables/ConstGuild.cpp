/*
 * Holds the guild cape designer's emblem, shape and pattern image ids and the guild service prices
 * as compile-time arrays, each wrapped in a ConstTable static that the accessors expose. The
 * counts come from the tables' Count() rather than from the constants. Image lookups map an index
 * past the table to entry 0, while the service price asserts its index.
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

// Builds N consecutive ids from first on; for example, kEmblems runs from 910001 to 910174.
template <uint32_t N>
static constexpr std::array<uint32_t, N> CountedFrom(uint32_t first) {
    std::array<uint32_t, N> t{};
    for (uint32_t i = 0; i < N; ++i)
        t[i] = first + i;
    return t;
}

static constexpr auto kEmblems = CountedFrom<kEmblemCount>(kEmblemFirst);
static constexpr auto kPatterns = CountedFrom<kPatternCount>(kPatternFirst);
// Each shape takes two consecutive ids, base first and trim next; for example, shape 2 gets 911005
// and 911006, and the last shape ends at 911018.
static constexpr auto kShapes = [] {
    std::array<CTabardShape, kShapeCount> t{};
    for (uint32_t i = 0; i < kShapeCount; ++i)
        t[i] = {kShapeFirst + 2 * i, kShapeFirst + 2 * i + 1};
    return t;
}();

// Prices indexed by service number; the static_assert keeps the row count at 15.
static constexpr uint32_t kServiceGold[] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                            100000, 10000, 25000,  10000, 10000,  10000,  10000};
static_assert(std::size(kServiceGold) == 15);

// constinit makes these tables static-initialized, so they are usable from other static
// initializers regardless of initialization order.
static constinit ConstTable<uint32_t> s_emblems{kEmblems};
static constinit ConstTable<CTabardShape> s_shapes{kShapes};
static constinit ConstTable<uint32_t> s_patterns{kPatterns};
static constinit ConstTable<uint32_t> s_serviceGold{kServiceGold};

ConstTable<uint32_t>& ConstGuildTabardEmblemTable() {
    return s_emblems;
}

ConstTable<CTabardShape>& ConstGuildTabardShapeTable() {
    return s_shapes;
}

ConstTable<uint32_t>& ConstGuildTabardPatternTable() {
    return s_patterns;
}

ConstTable<uint32_t>& ConstGuildServiceTable() {
    return s_serviceGold;
}

uint32_t ConstGuildTabardEmblemCount() {
    return s_emblems.Count();
}

uint32_t ConstGuildTabardEmblemChoices() {
    uint32_t count = s_emblems.Count();
    // With 174 rows this gives 172; a table of two rows or fewer gives 0 instead of wrapping
    // around in the unsigned subtraction.
    return count > kEmblemHidden ? count - kEmblemHidden : 0;
}

uint32_t ConstGuildTabardShapeCount() {
    return s_shapes.Count();
}

uint32_t ConstGuildTabardPatternCount() {
    return s_patterns.Count();
}

// Entry index of a table, or entry 0 for an index past its rows.
template <class Row>
static const Row* EntryOr0(const ConstTable<Row>& table, uint32_t index) {
    // The fallback to entry 0 needs at least one row; an empty table asserts here.
    ASSERT(table.Count());
    return &table[index < table.Count() ? index : 0];
}

const uint32_t* ConstGuildTabardEmblem(uint32_t index) {
    return EntryOr0(s_emblems, index);
}

const CTabardShape* ConstGuildTabardShape(uint32_t index) {
    return EntryOr0(s_shapes, index);
}

const uint32_t* ConstGuildTabardPattern(uint32_t index) {
    return EntryOr0(s_patterns, index);
}

// The second price is always set to 0 whatever the service.
void ConstGuildServiceCost(uint32_t service, uint32_t* gold, uint32_t* second) {
    ASSERT(service < s_serviceGold.Count());
    ASSERT(gold && second);
    *gold = s_serviceGold[service];
    *second = 0;
}
