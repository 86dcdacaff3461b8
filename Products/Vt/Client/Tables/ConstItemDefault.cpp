/*
 * Builds at compile time one default-outfit row for each of the chapter, profession and slot
 * combinations and wraps them in a ConstTable. ConstItemGetDefault scans that table's rows for the
 * first exact match of all three keys.
 */
#include "ConstItemDefault.h"
#include <array>

namespace {

// 6 × 11 × 4 = 264 rows.
constexpr uint32_t kRowCount = kConstItemDefaultChapters * kConstItemDefaultProfessions * kConstItemDefaultSlots;

// Placeholders until the game's outfits are filled in: every combination
// has its row, none of them with an item yet.
constexpr auto kRows = [] {
    std::array<ConstItemDefault::CRow, kRowCount> rows{};
    uint32_t at = 0;
    // Chapter-major order: the row of (c, p, s) sits at (c * 11 + p) * 4 + s, so (1, 2, 3) lands
    // at index 55.
    for (uint32_t c = 0; c < kConstItemDefaultChapters; ++c)
        for (uint32_t p = 0; p < kConstItemDefaultProfessions; ++p)
            for (uint32_t s = 0; s < kConstItemDefaultSlots; ++s)
                rows[at++] = {c, p, s, 0, 0};
    return rows;
}();

constinit ConstTable<ConstItemDefault::CRow> s_table(kRows);

}  // namespace

ConstTable<ConstItemDefault::CRow>& ConstItemDefaultTable() { return s_table; }

uint32_t ConstItemGetDefault(uint32_t chapter, uint32_t profession, uint32_t slot, uint32_t* colour) {
    for (const ConstItemDefault::CRow& row : s_table)
        if (row.chapter == chapter && row.profession == profession && row.slot == slot) {
            if (colour)
                *colour = row.colour;
            return row.item;
        }
    // No row matched: colour is still written, so a caller never keeps a stale value.
    if (colour)
        *colour = 0;
    return 0;
}
