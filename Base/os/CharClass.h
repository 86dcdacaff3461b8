#pragma once
#include <cstdint>
#include "Array.h"

// Character classes of the name checks and edit controls. Code points are
// UTF-16 code units; nothing here looks at surrogate pairs.

// The row of the Unicode range table holding the character (0 to 16), or -1
// for a character outside every row or in a gap between rows.
int32_t CharRangeFind(uint32_t ch);
// 1 when a player name may use the letter, else 0.
int32_t CharIsNameLetter(uint32_t ch);
// Which national character sets hold an ideograph of U+4E00 to U+9FA5; 0
// outside that block. Exactly one of 0x40 and 0x80 is set inside it.
enum : uint32_t {
    kCharCjkKorean = 0x01,       // KS X 1001
    kCharCjkKoreanExtra = 0x02,  // a further list outside KS X 1001
    kCharCjkJisLevel1 = 0x04,    // JIS X 0208 level 1, and U+4EDD
    kCharCjkJisLevel2 = 0x08,    // JIS X 0208 level 2
    kCharCjkBig5 = 0x10,         // Big5 frequently used, and a further list
    kCharCjkGb2312 = 0x40,
    kCharCjkNotGb2312 = 0x80,
};
uint32_t CharCjkFlags(uint32_t ch);
// Only a-z and A-Z change.
uint32_t CharToUpperAscii(uint32_t ch);
uint32_t CharToLowerAscii(uint32_t ch);

// The edit controls reach the clipboard through these; they behave exactly
// as OsClipboardGetText and OsClipboardSetText.
uint32_t CharClipboardGetText(uint32_t capacity, Array<wchar_t>* text);
bool CharClipboardSetText(const wchar_t* text);
