/*
 * Drives the dye window's pure functions on hand-built slots. GmDyeMixWord packs the slots' colour
 * codes into a mix word. GmDyeWarning takes that word together with the target's details and
 * returns the first warning text id whose rule holds. GmDyeMixColour turns the word into a glow
 * colour from the dye tint table, which the last test replaces with rows of its own.
 */
#include "GmDyeMix.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "LogLines.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

// The dye window's mix word, its warnings in their order, and the glow.

namespace {

// Slots from colour words; 0 leaves a slot empty.
GmDyeSlots Slots(std::vector<uint32_t> colors) {
    // A filled slot gets a nonzero dye number of 100 + i and an empty one gets 0, so only the
    // colour words vary between cases.
    GmDyeSlots s = {};
    for (uint32_t i = 0; i < colors.size(); ++i) {
        s.dye[i] = colors[i] ? 100 + i : 0;
        s.colors[i] = colors[i];
    }
    return s;
}

// Codes are read in slot order, lower hex digit first, and only the last four are kept. For
// example, 0x21, 0x43 and 0x65 yield the codes 1 2 3 4 5 6, which leaves 0x3456.
TEST(GmDyeMix, MixKeepsTheLastFourCodes) {
    static const struct {
        const char* name;
        std::vector<uint32_t> colors;
        uint32_t mix;
    } kCases[] = {
        {"empty", {}, 0},
        {"one dye", {3}, 0x3},
        {"two single dyes in slot order", {3, 5}, 0x35},
        {"an empty slot between", {3, 0, 5}, 0x35},
        {"a two-colour dye, lowest group first", {0x21}, 0x12},
        {"three two-colour dyes keep the last four of six", {0x21, 0x43, 0x65}, 0x3456},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mix, GmDyeMixWord(Slots(c.colors)));
    }
}

// The first rule that holds wins.
TEST(GmDyeMix, WarningsInTheirOrder) {
    static const struct {
        const char* name;
        std::vector<uint32_t> colors;
        uint32_t target, flags, targetColors, warning;
    } kCases[] = {
        {"no target before all else", {}, 0, 0, 0, 56451},
        {"no target with a mix", {3, 5}, 0, 0, 0, 56451},
        {"zero mix", {}, 7, 0, 0, 56450},
        {"two dyes of one single colour", {3, 3}, 7, 0, 0, 56453},
        {"one-colour beside two-colour", {3, 0x21}, 7, 0, 0, 56400},
        {"two single colours apply", {3, 5}, 7, 0, 0, 0},
        {"three two-colour dyes apply", {0x21, 0x43, 0x65}, 7, 0, 0, 0},
        {"same codes in another order with the class flag", {0x21, 0x43, 0x65}, 7, 0x20000000, 0x6543, 56452},
        {"same codes without the class flag", {0x21, 0x43, 0x65}, 7, 0, 0x6543, 0},
        {"other codes with the class flag", {0x21, 0x43, 0x65}, 7, 0x20000000, 0x6553, 0},
        {"one colour wins over same colours", {3, 3}, 7, 0x20000000, 0x33, 56453},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GmDyeSlots slots = Slots(c.colors);
        EXPECT_EQ(c.warning, GmDyeWarning(slots, GmDyeMixWord(slots), c.target, c.flags, c.targetColors));
    }
}

// Grey for an empty mix; otherwise each code's colour from its tint row
// (grey rows: lightness byte / 510 + 0.25), mixed subtractively.
TEST(GmDyeMix, GlowColour) {
    // Zeroed rows leave every other tint byte at 0. Row 0 is never read, because code 0 means an
    // empty place in the mix.
    std::vector<ConstItem::CDyeTints> rows(3);
    for (auto& row : rows)
        memset(&row, 0, sizeof(row));
    rows[1].materials[0][4] = 255;  // 0.75: 191
    rows[2].materials[0][4] = 0;    // 0.25: 64
    ConstTableSwap<ConstItem::CDyeTints> tints(ConstItemDyeTintTable(), rows);
    // The "both" case works out to 255 - (64 + 191) / 2 = 128. "Light twice" repeats code 1 and
    // stays at 191, so a repeated code does not darken the mix.
    static const struct {
        const char* name;
        uint32_t mix;
        uint8_t grey;
    } kCases[] = {
        {"empty mix", 0, 128}, {"light", 0x1, 191}, {"dark", 0x2, 64}, {"both", 0x12, 255 - (64 + 191) / 2},
        {"light twice", 0x11, 191},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        uint8_t out[4] = {};
        GmDyeMixColour(c.mix, out);
        EXPECT_EQ(c.grey, out[0]);
        EXPECT_EQ(c.grey, out[1]);
        EXPECT_EQ(c.grey, out[2]);
        EXPECT_EQ(255, out[3]);
    }
    // A code past the table is left out with one line.
    LogLines log;
    uint8_t out[4] = {};
    // The word 0x19 holds codes 1 and 9. Code 9 has no row and is dropped, so blue keeps code 1's
    // 191.
    GmDyeMixColour(0x19, out);
    EXPECT_EQ(1, log.Count(L"GmDyeMixColour(): colour code 9 has no row", 2));
    EXPECT_EQ(191, out[2]);
}

}  // namespace
