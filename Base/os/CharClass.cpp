#include "CharClass.h"
#include "OsClipboard.h"
#include <array>
#include <iterator>

namespace {

struct CRange {
    uint16_t from;
    uint16_t to;  // inclusive
};

}  // namespace

// Sorted and disjoint: CharRangeFind searches it by upper bound.
static const CRange kRanges[] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5}, {0x2100, 0x266A},
    {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5},
    {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64}, {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};
static_assert(std::size(kRanges) == 17);

static const CRange kNameLetters[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x017F}, {0x0391, 0x045F},
    {0x3131, 0x318E},  // Hangul compatibility jamo
    {0xAC00, 0xD7A3},  // Hangul syllables
    {0x3105, 0x3129},  // Bopomofo
    {0x3041, 0x3094},  // Hiragana
    {0x30A1, 0x30FE},  // Katakana
    {0x4E00, 0x9FA5}, {0xF900, 0xFA6A},
    {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},  // full-width Latin letters
};

static constexpr uint32_t kCjkFirst = 0x4E00;
static constexpr uint32_t kCjkCount = 0x9FA6 - 0x4E00;  // 20,902

// The flag bytes packed six bits to a character (0x01, 0x04, 0x08, 0x10,
// 0x40, 0x80 from the low bit up) in base 64, so the table is plain text
// made by a script from the character-set mappings. Bit 0x02 and the
// further Big5 members of bit 0x10 are lists the name checks supply with
// the table; until they are supplied those bits stay clear.
static constexpr char kCjkPacked[] =
#include "CharCjkTable.inc"
    ;
static_assert(sizeof(kCjkPacked) == kCjkCount + 1);

static constexpr auto kCjkFlags = [] {
    std::array<uint8_t, kCjkCount> t{};
    for (uint32_t i = 0; i < kCjkCount; ++i) {
        char c = kCjkPacked[i];
        uint32_t v = c >= 'A' && c <= 'Z'   ? uint32_t(c - 'A')
                     : c >= 'a' && c <= 'z' ? uint32_t(c - 'a' + 26)
                     : c >= '0' && c <= '9' ? uint32_t(c - '0' + 52)
                     : c == '+'             ? 62u
                                            : 63u;
        t[i] = uint8_t((v & 1) | (v & 0x0E) << 1 | (v & 0x30) << 2);
    }
    return t;
}();

int32_t CharRangeFind(uint32_t ch) {
    uint32_t low = 0, high = uint32_t(std::size(kRanges));
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (kRanges[mid].to < ch)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == std::size(kRanges) || ch < kRanges[low].from)
        return -1;
    return int32_t(low);
}

int32_t CharIsNameLetter(uint32_t ch) {
    for (const CRange& r : kNameLetters)
        if (ch >= r.from && ch <= r.to)
            return 1;
    return 0;
}

uint32_t CharCjkFlags(uint32_t ch) {
    if (ch < kCjkFirst || ch - kCjkFirst >= kCjkCount)
        return 0;
    return kCjkFlags[ch - kCjkFirst];
}

uint32_t CharToUpperAscii(uint32_t ch) {
    return ch >= 'a' && ch <= 'z' ? ch - 0x20 : ch;
}

uint32_t CharToLowerAscii(uint32_t ch) {
    return ch >= 'A' && ch <= 'Z' ? ch + 0x20 : ch;
}

uint32_t CharClipboardGetText(uint32_t capacity, Array<wchar_t>* text) {
    return OsClipboardGetText(capacity, text);
}

bool CharClipboardSetText(const wchar_t* text) {
    return OsClipboardSetText(text);
}
