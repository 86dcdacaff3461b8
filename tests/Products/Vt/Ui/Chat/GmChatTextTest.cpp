/*
 * Tests GmChatTextFilter, which copies chat text into a fixed buffer and replaces each character
 * it refuses with '#'. A character is refused when it is a control or when its script is not
 * allowed in the given territory; the unrestricted flag lifts only the territory limit. Each
 * refusal, and a cut at capacity, sets a bit in the flags out-parameter. The return value is 138
 * whenever any flag is set and 0 otherwise. The last test walks every character range of every
 * territory.
 */
#include "GmChatText.h"
#include "CharClass.h"
#include <gtest/gtest.h>
#include <string>

namespace {

struct Filtered {
    std::wstring text;
    uint32_t flags;
    uint32_t result;
};

// Fills the buffer with '?' and presets the flags to 0xFFFF, so a result can only pass if the
// filter writes both. The text is read up to its first NUL.
Filtered Filter(const std::wstring& source, uint32_t capacity, uint32_t territory, bool unrestricted = false) {
    std::wstring out(capacity, L'?');
    uint32_t flags = 0xFFFF;
    uint32_t result = GmChatTextFilter(out.data(), source.c_str(), capacity, territory, unrestricted, &flags);
    return {std::wstring(out.c_str()), flags, result};
}

// The capacity includes the terminator, so "abc" in 3 keeps "ab" and sets flag 1. Capacity 1
// leaves only the terminator.
TEST(GmChatText, CutsToCapacity) {
    Filtered f = Filter(L"abc", 3, 0);
    EXPECT_EQ(L"ab", f.text);
    EXPECT_EQ(1u, f.flags);
    EXPECT_EQ(138u, f.result);
    f = Filter(L"ab", 3, 0);
    EXPECT_EQ(L"ab", f.text);
    EXPECT_EQ(0u, f.flags);
    EXPECT_EQ(0u, f.result);
    f = Filter(L"abc", 1, 0);
    EXPECT_EQ(L"", f.text);
    EXPECT_EQ(1u, f.flags);
}

TEST(GmChatText, ScriptsByTerritory) {
    static const struct {
        const wchar_t* in;
        uint32_t territory;
        bool unrestricted;
        const wchar_t* out;
        uint32_t flags;
    } kCases[] = {
        {L"\uAC00", 0, false, L"#", 8},          // Hangul in North America
        {L"\uAC00", 1, false, L"\uAC00", 0},     // and in Korea
        {L"a\x01z", 0, false, L"a#z", 2},        // a control character
        {L"a\x7Fz", 0, false, L"a#z", 2},        // in no range
        {L"\x01\uAC00", 0, false, L"##", 10},
        {L"\u00E9\u0416\u20AC", 0, false, L"\u00E9\u0416\u20AC", 0},
        {L"\u3042", 0, false, L"#", 8},          // hiragana
        {L"\u3042", 4, false, L"\u3042", 0},
        {L"\u4E00", 0, false, L"#", 8},          // an ideograph: mask B of 0 is empty
        {L"\u4E00", 5, false, L"\u4E00", 0},
        {L"\u4E00", 7, false, L"\u4E00", 0},
        {L"\uAC00", 8, false, L"#", 8},          // unknown territories use row 0
        {L"\uAC00", 0xFFFFFFFF, false, L"#", 8},
        {L"\uAC00\u4E00\u3042\uFF21", 0, true, L"\uAC00\u4E00\u3042\uFF21", 0},
        {L"\x01", 0, true, L"#", 2},             // controls stay out whatever the flag
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "territory " << c.territory << " first " << int(c.in[0]));
        // A capacity of 16 fits every case, so flag 1 for cutting never appears.
        Filtered f = Filter(c.in, 16, c.territory, c.unrestricted);
        EXPECT_EQ(c.out, f.text);
        EXPECT_EQ(c.flags, f.flags);
        EXPECT_EQ(c.flags ? 138u : 0u, f.result);
    }
}

// Mask A of each territory, bit by bit: a character of each range 1-16.
TEST(GmChatText, EveryRangeOfEveryTerritory) {
    static const wchar_t kSamples[17] = {0x0001, 0x0041, 0x00E9, 0x0416, 0x20AC, 0x2122, 0x3001, 0x3042, 0x30A2,
                                         0x3105, 0x3131, 0x4E00, 0xAC00, 0xF900, 0xFF21, 0xFF70, 0xFFE0};
    // Bit n allows range n. For territory 0, 0x1E sets bits 1 to 4, so 0x0041, 0x00E9, 0x0416 and
    // 0x20AC pass. Range 12 (0xAC00) has its bit clear there, so the filter sets flag 8.
    static const uint32_t kMaskA[8] = {0x0001E, 0x17C76, 0x0001E, 0x16A76, 0x1E9FE, 0x16856, 0x16856, 0xFFFFFFFF};
    for (uint32_t territory = 0; territory < 8; ++territory) {
        for (uint32_t range = 1; range <= 16; ++range) {
            if (range == 11)
                continue;  // ideographs go by mask B
            SCOPED_TRACE(testing::Message() << "territory " << territory << " range " << range);
            // Checks that each sample really falls in its range, so a mask result is never read
            // against the wrong range.
            ASSERT_EQ(int32_t(range), CharRangeFind(kSamples[range]));
            Filtered f = Filter(std::wstring(1, kSamples[range]), 4, territory);
            bool allowed = (kMaskA[territory] >> range) & 1;
            EXPECT_EQ(allowed ? 0u : 8u, f.flags);
            Filtered u = Filter(std::wstring(1, kSamples[range]), 4, territory, true);
            EXPECT_EQ(0u, u.flags);
        }
    }
}

}  // namespace
