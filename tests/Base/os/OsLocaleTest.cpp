#include "OsLocale.h"
#include <gtest/gtest.h>

TEST(OsLocale, LanguageFromLocale) {
    static const struct { uint32_t lcid; uint32_t language; } kCases[] = {
        {0x0409, 0},   // English (US)
        {0x0416, 0},   // Portuguese (Brazil)
        {0x0404, 6},   // Chinese (Taiwan)
        {0x0804, 7},   // Chinese (PRC)
        {0x0c04, 6},   // Chinese (Hong Kong)
        {0x1004, 7},   // Chinese (Singapore)
        {0x1404, 6},   // Chinese (Macao)
        {0x7c04, 0},   // Chinese, another sublanguage
        {0x0403, 5}, {0x0c0a, 5}, {0x042d, 5}, {0x0456, 5},
        {0x0407, 3}, {0x040c, 2}, {0x0410, 4}, {0x0411, 8}, {0x0412, 1}, {0x0415, 9}, {0x0419, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.lcid);
        EXPECT_EQ(c.language, OsLanguageFromLcid(c.lcid));
    }
}

TEST(OsLocale, CodePageIndex) {
    static const struct { uint32_t codePage; uint32_t index; } kCases[] = {
        {932, 5}, {936, 4}, {949, 2}, {950, 3}, {1250, 6}, {1251, 7}, {1252, 1}, {1253, 0}, {437, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(c.index, OsCodePageIndex(c.codePage));
    }
    EXPECT_EQ(1u, OsGetCodePageIndex());  // the test prefix runs code page 1252
}
