#pragma once
#include "ConstTable.h"
#include <cstdint>

// The two weekly rotations of the message-of-the-day page, the same for
// every client and server. A rotation week begins every Monday at 15:00 UTC.

// The current week's values.
uint32_t ConstWeeklyRotationA();
uint32_t ConstWeeklyRotationB();

// The same at a moment given in minutes since 2001-01-01 00:00 UTC.
uint32_t ConstWeeklyRotationAAt(uint32_t minutes);
uint32_t ConstWeeklyRotationBAt(uint32_t minutes);

// A line of the page: a rotation's value and its pair of text ids.
struct ConstWeeklyLine {
    uint32_t value;
    uint32_t texts[2];
};

// The rows behind ConstWeeklyRotationTexts, by rotation 0 (A) or 1 (B).
ConstTable<ConstWeeklyLine>& ConstWeeklyLineTable(uint32_t rotation);

// The page's pair of text ids for a value of rotation 0 (A) or 1 (B);
// false for a value without a line.
bool ConstWeeklyRotationTexts(uint32_t rotation, uint32_t value, uint32_t* first, uint32_t* second);
