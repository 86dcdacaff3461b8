/*
 * Checks ConstItemGetDefault against four rows swapped in by ConstTableSwap. An exact chapter,
 * profession and slot match returns the row's item and colour, any other triple returns 0 for
 * both, and a null colour pointer still yields the item.
 */
#include "ConstItemDefault.h"
#include "ConstTableSwap.h"
#include <gtest/gtest.h>

// Rows of the test's own: an outfit item per chapter, profession and slot,
// looked up by all three.
TEST(ConstItemDefault, LooksUpChapterProfessionAndSlot) {
    const ConstItemDefault::CRow rows[] = {
        {1, 3, 0, 5001, 4},
        {1, 3, 2, 5003, 7},
        {2, 3, 0, 6001, 9},
        {1, 4, 0, 7001, 2},
    };
    ConstTableSwap table(ConstItemDefaultTable(), rows);
    const struct {
        uint32_t chapter, profession, slot, item, colour;
    } kCases[] = {
        {1, 3, 0, 5001, 4}, {1, 3, 2, 5003, 7}, {2, 3, 0, 6001, 9}, {1, 4, 0, 7001, 2},
        {1, 3, 1, 0, 0},    {3, 3, 0, 0, 0},    {1, 12, 0, 0, 0},   {0xFFFFFFFF, 3, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.chapter << "/" << c.profession << "/" << c.slot);
        // 99 is no colour in these rows, so the check shows the call wrote the colour, even on a
        // miss.
        uint32_t colour = 99;
        EXPECT_EQ(c.item, ConstItemGetDefault(c.chapter, c.profession, c.slot, &colour));
        EXPECT_EQ(c.colour, colour);
        EXPECT_EQ(c.item, ConstItemGetDefault(c.chapter, c.profession, c.slot, nullptr));
    }
}
