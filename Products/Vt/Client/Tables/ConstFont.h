#pragma once
#include "ConstTable.h"
#include <cstdint>

template <class T>
struct Array;

// The typography of the user interface: the fonts for every text language
// group, interface size step and font number, and the fifteen text styles.
// Read-only static data; the UI start-up hands all of it to the frame
// framework with ConstFontRegisterAll.

namespace ConstFont {

constexpr uint32_t kRangeCount = 13;

// UTF-16 code units from first to end, end excluded.
struct CRange {
    uint32_t first;
    uint32_t end;
};
static_assert(sizeof(CRange) == 8);

struct CFontRow {
    uint32_t language;  // text language group: 0 (the languages without rows), 1, 6, 7, 8
    uint32_t sizeStep;  // 0..2
    uint32_t font;      // 0..7
    uint32_t extraEffects;  // text effect bits added to every text in the font
    uint32_t size[2];       // handed to the glyph font; size[1] is the line height
    // Archive names of the glyph files, one per range (null: no glyphs there).
    const wchar_t* glyphFiles[kRangeCount];
};
static_assert(sizeof(void*) != 4 || sizeof(CFontRow) == 76);

struct CTxtStyle {
    uint32_t style;  // equals the row
    uint32_t font;
    uint32_t effects;
    uint32_t red, green, blue;  // 0..255
    const wchar_t* name;        // empty for a style that cannot be chosen by name
};
static_assert(sizeof(void*) != 4 || sizeof(CTxtStyle) == 28);

}  // namespace ConstFont

constexpr uint32_t kConstFontRowCount = 120;  // shipped rows
constexpr uint32_t kConstTxtStyleCount = 15;

// The rows behind the lookups and the registration: fonts by row, styles by
// style.
ConstTable<ConstFont::CFontRow>& ConstFontTable();
ConstTable<ConstFont::CTxtStyle>& ConstTxtStyleTable();

// row = 24 × language position (0, 1, 6, 7, 8) + 8 × size step + font.
const ConstFont::CFontRow* ConstFontGet(uint32_t row);         // row < its table's Count() (asserted)
const ConstFont::CRange* ConstFontRanges();                    // kRangeCount entries
const ConstFont::CTxtStyle* ConstTxtStyleGet(uint32_t style);  // style < its table's Count() (asserted)

// The 32-bit ARGB colour of a style: opaque, red << 16 | green << 8 | blue.
uint32_t ConstTxtStyleColor(uint32_t style);

// Registers every font row and then every style with the frame framework,
// in table order. Once per framework start.
void ConstFontRegisterAll();

// Names for diagnostic output: "?" for a font outside 0..7 and for the
// styles without one.
const char* ConstFontDiagName(uint32_t font);
const char* ConstTxtStyleDiagName(uint32_t style);

// Appends the effects line of a description: the bits, then the names of
// those set in bit order ("?" for bits that have none).
void ConstTxtDescribeEffects(Array<char>* out, uint32_t effects);

// Appends the developer text inspector's description of a style to out;
// height is the line height that the frame framework reports for it.
void ConstTxtStyleDescribe(Array<char>* out, uint32_t style, float height);
