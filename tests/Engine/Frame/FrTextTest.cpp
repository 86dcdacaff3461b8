/*
 * Tests the text style table: the fixture clears the styles before and after each test, and
 * ExpectStyle checks a style's font, flags and colour. Ids never defined read as the default (font
 * 0, no flags, 0xffffffff); ids past the last defined one read as that last one; defining an id
 * again replaces it. Name lookup folds only A to Z, the first match wins, and unnamed styles are
 * never found; a colour without alpha exits.
 */
#include "FrText.h"
#include <gtest/gtest.h>

namespace {

class FrText : public testing::Test {
protected:
    void SetUp() override { FrTextClearStyles(); }
    void TearDown() override { FrTextClearStyles(); }
};
using FrTextDeathTest = FrText;

// Fails the test if there is no style; ASSERT_TRUE returns only from this helper.
void ExpectStyle(const FrTextStyle* style, uint32_t font, uint32_t flags, uint32_t color) {
    ASSERT_TRUE(style);
    EXPECT_EQ(font, style->fontId);
    EXPECT_EQ(flags, style->flags);
    EXPECT_EQ(color, style->color);
}

TEST_F(FrText, DefaultStyleWhileNoneIsDefined) {
    ExpectStyle(FrTextGetStyle(0), 0, 0, 0xffffffffu);
    ExpectStyle(FrTextGetStyle(12), 0, 0, 0xffffffffu);
    EXPECT_EQ(nullptr, FrTextGetStyle(3)->name);
}

// Ids 1 and 2 are gaps and read as the default, while 4 and 0xffffffff lie past the last id, 3,
// and read as style 3.
TEST_F(FrText, GapsReadAsTheDefaultAndHighIdsAsTheLast) {
    FrTextDefineStyle(0, 1, 0x40, 0xff102030u, L"Body");
    FrTextDefineStyle(3, 4, 0x10, 0x80405060u, L"");
    ExpectStyle(FrTextGetStyle(0), 1, 0x40, 0xff102030u);
    ExpectStyle(FrTextGetStyle(1), 0, 0, 0xffffffffu);
    ExpectStyle(FrTextGetStyle(2), 0, 0, 0xffffffffu);
    ExpectStyle(FrTextGetStyle(3), 4, 0x10, 0x80405060u);
    ExpectStyle(FrTextGetStyle(4), 4, 0x10, 0x80405060u);
    ExpectStyle(FrTextGetStyle(0xffffffffu), 4, 0x10, 0x80405060u);
    // Defining again replaces the entry.
    FrTextDefineStyle(3, 2, 0, 0xff000001u, nullptr);
    ExpectStyle(FrTextGetStyle(3), 2, 0, 0xff000001u);
}

TEST_F(FrText, FindsByNameIgnoringTheCaseOfAToZ) {
    FrTextDefineStyle(0, 0, 0, 0xfff0f0f0u, L"Body");
    FrTextDefineStyle(1, 0, 0, 0xfff0f0f0u, L"");
    FrTextDefineStyle(2, 0, 0, 0xfff0f0f0u, nullptr);
    FrTextDefineStyle(7, 3, 0x40, 0xfffff5dfu, L"Header1");
    FrTextDefineStyle(8, 3, 0x40, 0xfffff5dfu, L"header1");  // the first one wins
    FrTextDefineStyle(9, 0, 0, 0xfff0f0f0u, L"\x00c9t\x00e9");
    static const struct {
        const wchar_t* name;
        int32_t style;
    } kCases[] = {
        {L"Header1", 7}, {L"header1", 7}, {L"HEADER1", 7}, {L"body", 0},
        {L"Header", -1}, {L"Header12", -1}, {L"Emphasis", -1},
        {L"", -1},                       // unnamed styles are not found
        {L"\x00c9t\x00e9", 9},           // the same letters
        {L"\x00e9t\x00e9", -1},          // only A-Z fold
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.style);
        EXPECT_EQ(c.style, FrTextFindStyle(c.name));
    }
}

// Defining a colour whose alpha is zero exits with code 1 and a message naming FrText.cpp.
TEST_F(FrTextDeathTest, ColourWithoutAlpha) {
    EXPECT_EXIT(FrTextDefineStyle(0, 0, 0, 0x00ffffffu, L"Body"), testing::ExitedWithCode(1), "FrText.cpp");
}

}  // namespace
