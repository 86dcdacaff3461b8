#include "CharData.h"
#include "EdError.h"
#include "Log.h"
#include <cmath>
#include <iterator>

// Levels up to 21 follow a quadratic; from 22 on each level costs 15,000
// more. Kept in 64 bits: the linear part passes 32 bits after level 286,340.
static uint64_t ExperienceForLevel64(uint64_t level) {
    if (level <= 21)
        return (300 * level + 1700) * level;
    return 15000 * level - 147400;
}

uint32_t ExperienceForLevel(uint32_t level) {
    uint64_t experience = ExperienceForLevel64(level);
    return experience > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(experience);
}

uint32_t LevelFromExperience(uint32_t experience) {
    uint64_t x = experience;
    uint64_t level;
    if (x >= 182600) {
        level = (x + 147400) / 15000;
    } else {
        // Inverts (300n + 1700)n = x; the estimate may be one off either way
        // after rounding, which the table settles.
        double root = std::sqrt(1200.0 * double(x) + 2890000.0) - 1700.0;
        uint64_t n = uint64_t(std::lround(root)) / 600;
        if (x < ExperienceForLevel64(n))
            level = n - 1;
        else if (x >= ExperienceForLevel64(n + 1))
            level = n + 1;
        else
            level = n;
    }
    ASSERT(ExperienceForLevel64(level) <= x && x < ExperienceForLevel64(level + 1));
    return uint32_t(level);
}

void CharDataExperienceBounds(uint32_t experience, uint32_t* start, uint32_t* end) {
    ASSERT(start && end);
    uint32_t level = LevelFromExperience(experience);
    *start = ExperienceForLevel(level);
    *end = ExperienceForLevel(level + 1);
}

// kRankCosts[r] raises rank r to r + 1.
static const int32_t kRankCosts[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};
constexpr uint32_t kTopRank = 12;
static_assert(std::size(kRankCosts) == kTopRank + 1);

// Ranks come from the servers: one above the top is shown as the top rather
// than read past the table.
static uint32_t RankFromServer(const char* function, uint32_t rank) {
    if (rank <= kTopRank)
        return rank;
    LogPrintfA(2, "%s(): rank %u is above %u", function, rank, kTopRank);
    return kTopRank;
}

int32_t CharDataAttribRankCost(uint32_t rank) {
    return kRankCosts[RankFromServer("CharDataAttribRankCost", rank)];
}

int32_t CharDataAttribRankRefund(uint32_t rank) {
    rank = RankFromServer("CharDataAttribRankRefund", rank);
    return rank ? kRankCosts[rank - 1] : 0;
}

static const uint32_t kSkillPrices[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                        300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
static_assert(std::size(kSkillPrices) == 21);

uint32_t CharDataSkillPrice(uint32_t count) {
    return kSkillPrices[count < std::size(kSkillPrices) ? count : std::size(kSkillPrices) - 1];
}

namespace {

struct CField {
    uint32_t shift;
    uint32_t width;
};

}  // namespace

// The fields tile the word: together they cover all 32 bits exactly once.
static constexpr CField kFields[] = {{15, 5}, {10, 5}, {24, 6}, {20, 4}, {30, 2}, {1, 4}, {0, 1}, {5, 5}};
static_assert(std::size(kFields) == kCharAppearanceFieldCount);
static_assert([] {
    uint32_t covered = 0;
    for (const CField& f : kFields) {
        uint32_t bits = uint32_t((uint64_t(1) << f.width) - 1) << f.shift;
        if (covered & bits)
            return false;
        covered |= bits;
    }
    return covered == 0xFFFFFFFFu;
}());

uint32_t CharDataAppearanceSet(uint32_t field, uint32_t value) {
    ASSERT(field < kCharAppearanceFieldCount);
    const CField& f = kFields[field];
    return (value & ((1u << f.width) - 1)) << f.shift;
}

uint32_t CharDataAppearanceGet(uint32_t field, uint32_t word) {
    ASSERT(field < kCharAppearanceFieldCount);
    const CField& f = kFields[field];
    return (word >> f.shift) & ((1u << f.width) - 1);
}
