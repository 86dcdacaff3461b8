#include "StrList.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(StrList, WideStringsInOrder) {
    // "a", 0, "bc", 0 as little-endian UTF-16, behind one byte so that the
    // strings are not aligned, as in a chunk.
    static const uint8_t kBytes[] = {0xEE, 'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0};
    const void* cursor = kBytes + 1;
    const void* end = kBytes + sizeof kBytes;
    const wchar_t* s = StrListNextW(&cursor, end);
    ASSERT_TRUE(s);
    EXPECT_EQ(0, memcmp(s, "a\0\0", 4));
    s = StrListNextW(&cursor, end);
    ASSERT_TRUE(s);
    EXPECT_EQ(0, memcmp(s, "b\0c\0\0", 6));
    EXPECT_EQ(end, cursor);
    EXPECT_EQ(nullptr, StrListNextW(&cursor, end));
}

TEST(StrList, UnterminatedTailsGiveNull) {
    // A terminator split by the end is not one.
    static const uint8_t kWide[] = {'x', 0, 0};
    const void* cursor = kWide;
    EXPECT_EQ(nullptr, StrListNextW(&cursor, kWide + 3));
    EXPECT_EQ(kWide, cursor);

    static const char kNarrow[] = {'a', 0, 'b', 'c', 0, 'd'};
    cursor = kNarrow;
    EXPECT_STREQ("a", StrListNextA(&cursor, kNarrow + 6));
    EXPECT_STREQ("bc", StrListNextA(&cursor, kNarrow + 6));
    EXPECT_EQ(nullptr, StrListNextA(&cursor, kNarrow + 6));
    EXPECT_EQ(kNarrow + 5, cursor);
}
