/*
 * Picks each week's value of two fixed rotations from the clock, and maps a rotation's value to
 * its pair of page text ids. Both rotations count whole weeks from kFirstWeekMinute and step
 * through their arrays by the week number modulo the array's length. The text lookup searches the
 * rotation's line table through its ConstTable view.
 */
#include "ConstWeekly.h"
#include "EdError.h"
#include "Time.h"
#include <iterator>

// Monday 2001-06-04 15:00 UTC, the start of week 0.
static constexpr uint32_t kFirstWeekMinute = 222660;
static constexpr uint32_t kWeekMinutes = 7 * 24 * 60;

static constexpr uint32_t kRotationA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
static constexpr uint32_t kRotationB[] = {28, 9, 14, 92, 6, 30};

// Lines are listed by value rather than in rotation order; the lookup is a linear search, so the
// order has no effect.
static constexpr ConstWeeklyLine kLinesA[] = {
    {12, {100069, 100070}},  {23, {100081, 100082}},  {24, {100075, 100076}},
    {25, {100073, 100074}},  {128, {100085, 100086}}, {129, {100079, 100080}},
    {130, {100071, 100072}}, {131, {100077, 100078}}, {132, {100083, 100084}},
};
static constexpr ConstWeeklyLine kLinesB[] = {
    {6, {100059, 100060}},  {9, {100065, 100066}},  {14, {100063, 100064}},
    {28, {100057, 100058}}, {30, {100061, 100062}}, {92, {100067, 100068}},
};
static_assert(std::size(kLinesA) == std::size(kRotationA) && std::size(kLinesB) == std::size(kRotationB));

// Unsigned throughout: a clock before the first week wraps, as it does for
// the servers.
static uint32_t WeekOf(uint32_t minutes) {
    // For example, kFirstWeekMinute + 10 × 10080 + 5 is week 10.
    return (minutes - kFirstWeekMinute) / kWeekMinutes;
}

uint32_t ConstWeeklyRotationAAt(uint32_t minutes) {
    // Week 10 reads entry 10 mod 9 = 1 of rotation A, which is 130; rotation B reads entry 10 mod
    // 6 = 4, which is 6.
    return kRotationA[WeekOf(minutes) % std::size(kRotationA)];
}

uint32_t ConstWeeklyRotationBAt(uint32_t minutes) {
    return kRotationB[WeekOf(minutes) % std::size(kRotationB)];
}

uint32_t ConstWeeklyRotationA() {
    return ConstWeeklyRotationAAt(TimeGetMinutes());
}

uint32_t ConstWeeklyRotationB() {
    return ConstWeeklyRotationBAt(TimeGetMinutes());
}

static constinit ConstTable<ConstWeeklyLine> s_lines[2] = {ConstTable<ConstWeeklyLine>{kLinesA},
                                                           ConstTable<ConstWeeklyLine>{kLinesB}};

ConstTable<ConstWeeklyLine>& ConstWeeklyLineTable(uint32_t rotation) {
    ASSERT(rotation <= 1);
    return s_lines[rotation];
}

bool ConstWeeklyRotationTexts(uint32_t rotation, uint32_t value, uint32_t* first, uint32_t* second) {
    ASSERT(first && second);
    // The first line with the value wins; on false, first and second are left untouched.
    for (const ConstWeeklyLine& line : ConstWeeklyLineTable(rotation))
        if (line.value == value) {
            *first = line.texts[0];
            *second = line.texts[1];
            return true;
        }
    return false;
}
