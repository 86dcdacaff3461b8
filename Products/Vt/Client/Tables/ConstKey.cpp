#include "ConstKey.h"
#include "EdError.h"
#include "OsInput.h"
#include "TextApi.h"
#include <array>
#include <iterator>

namespace {

// Codes that share one name and differ by a number: argument 1 is
// code - subtract, and argument 2 the device number when it is not 0.
struct CNumbered {
    uint32_t first;
    uint32_t last;
    uint32_t subtract;
    uint32_t device;
};

constexpr CNumbered kKeyRanges[] = {
    {32, 43, 31, 0},    // function keys 1..12
    {95, 104, 95, 0},   // keypad digits 0..9
    {107, 111, 106, 0},
};

constexpr CNumbered kButtonRanges[] = {
    {129, 132, 128, 0}, {150, 157, 149, 0}, {164, 171, 163, 0}, {180, 181, 179, 0},
    {198, 201, 189, 0}, {229, 236, 228, 1}, {237, 244, 236, 2}, {245, 252, 244, 3},
    {262, 269, 261, 4}, {270, 277, 269, 5}, {278, 285, 277, 6}, {286, 293, 285, 7},
};

template <size_t N>
constexpr const CNumbered* FindRange(const CNumbered (&ranges)[N], uint32_t code) {
    for (const CNumbered& r : ranges) {
        if (code >= r.first && code <= r.last)
            return &r;
    }
    return nullptr;
}

template <size_t N>
constexpr uint32_t FirstOfRange(const CNumbered (&ranges)[N], uint32_t code) {
    const CNumbered* r = FindRange(ranges, code);
    return r ? r->first : code;
}

// The texts of these names are content this client does not carry yet. Until
// the string files' own ids are copied in, each name has an id of its own in
// a reserved block, shared exactly where the real names are shared, so the
// tables keep their final shape and the lookups their final rules.
constexpr uint32_t kKeyNamePlaceholderFirst = 99700;
constexpr uint32_t kButtonNamePlaceholderFirst = kKeyNamePlaceholderFirst + kConstKeyMapCount;
constexpr uint32_t kButtonShortNamePlaceholderFirst = kButtonNamePlaceholderFirst + kConstKeyButtonCount;
static_assert(kButtonShortNamePlaceholderFirst + kConstKeyButtonCount <= 100298,
              "the placeholders stay below the empty text");

constexpr uint32_t kTextNoKey = 1;
constexpr uint32_t kTextLiteral = 8;  // shows its literal argument 7 as it is

constexpr auto kKeyNameTable = [] {
    std::array<uint32_t, kConstKeyMapCount> t{};
    for (uint32_t c = 0; c < kConstKeyMapCount; ++c) {
        bool noKey = (c >= 44 && c <= 47) || (c >= 58 && c <= 64);
        t[c] = noKey ? kTextNoKey : kKeyNamePlaceholderFirst + FirstOfRange(kKeyRanges, c);
    }
    return t;
}();

constexpr auto kButtonNameTable = [] {
    std::array<std::array<uint32_t, 2>, kConstKeyButtonCount> t{};
    for (uint32_t row = 0; row < kConstKeyButtonCount; ++row) {
        uint32_t shared = FirstOfRange(kButtonRanges, kConstKeyButtonFirst + row) - kConstKeyButtonFirst;
        t[row][0] = kButtonNamePlaceholderFirst + shared;
        t[row][1] = kButtonShortNamePlaceholderFirst + shared;
    }
    return t;
}();

const uint16_t* EncodeName(uint32_t textId, const CNumbered* range, uint32_t code) {
    if (!range)
        return TextEncodeString(textId);
    uint32_t number = code - range->subtract;
    if (range->device)
        return TextEncodeStringArgs(textId, 1, number, 2, range->device, 0);
    return TextEncodeStringArgs(textId, 1, number, 0);
}

}  // namespace

static constinit ConstTable<uint32_t> s_keyNames{kKeyNameTable};
static constinit ConstTable<std::array<uint32_t, 2>> s_buttonNames{kButtonNameTable};

ConstTable<uint32_t>& ConstKeyNameTable() {
    return s_keyNames;
}

ConstTable<std::array<uint32_t, 2>>& ConstKeyButtonNameTable() {
    return s_buttonNames;
}

static const uint16_t* ButtonName(uint32_t code, uint32_t column) {
    uint32_t row = code - kConstKeyButtonFirst;
    ASSERT(row < s_buttonNames.Count());
    return EncodeName(s_buttonNames[row][column], FindRange(kButtonRanges, code), code);
}

static const uint32_t kDefaultMap[] = {
    137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174, 161, 190, 19,
    136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130, 131, 132, 178, 179, 180, 181,
    184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165, 166, 167, 168, 169, 170, 171, 57,  116, 116,
    116, 116, 116, 116, 116, 162, 194, 147, 163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189,
    191, 145, 183, 172, 159, 182, 188, 173, 177, 253, 144, 91,  92,  93,  94,  95,  96,  97,  98,  99,
    100, 101, 102, 103, 104, 136, 106, 116, 116, 116, 110, 111, 116, 187, 116, 187, 116,
};
static_assert(std::size(kDefaultMap) == kConstKeyMapCount);

const uint16_t* ConstKeyGetName(uint32_t code) {
    ASSERT(code < kConstKeyMapCount || (code >= kConstKeyButtonFirst && code <= kConstKeyButtonLast));
    if (code >= kConstKeyButtonFirst)
        return ButtonName(code, 0);
    // A key that types a visible character is named by that character, as
    // the user's own keyboard shows it; the keypad (91..106) takes its table
    // names, which tell its keys apart from the main keys that type the same.
    if (code < 91 || code > 106) {
        uint32_t character = OsInputKeyName(code);
        if (character > 32 && character != 127) {
            const wchar_t text[2] = {wchar_t(character), 0};
            return TextEncodeStringArgs(kTextLiteral, 7, text, 0);
        }
    }
    ASSERT(code < s_keyNames.Count());
    return EncodeName(s_keyNames[code], FindRange(kKeyRanges, code), code);
}

const uint16_t* ConstKeyGetButtonName(uint32_t code) {
    ASSERT(code >= kConstKeyButtonFirst && code <= kConstKeyButtonLast);
    return ButtonName(code, 1);
}

const uint32_t* ConstKeyGetDefaultMap() {
    return kDefaultMap;
}
