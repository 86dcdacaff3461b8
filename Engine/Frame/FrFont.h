#pragma once
#include <cstdint>
#include "GrFont.h"

// Font definitions of the frame framework. A font is known by its font id;
// which glyphs and size stand behind the id depends on the font set (the
// text language id) and the size level, so every font is registered once
// per (font set, size level, font id). The graphics fonts themselves are
// made from these definitions when a text first needs them.

struct FrCellSize {
    uint32_t width;
    uint32_t height;  // the line height of a font without glyph files
};

// UTF-16 code units from first to end, end excluded.
struct FrCharRange {
    uint32_t first;
    uint32_t end;
};

// One font at one size level in one font set. All zero: not defined.
struct FrFontDef {
    uint32_t flags;       // text effect flags added to every text drawn in the font
    uint32_t cellWidth;
    uint32_t height;      // line height in pixels at UI scale 1
    uint32_t rangeCount;
    uint32_t firstName;   // into the shared name pool (FrFontGetRangeName)
    uint32_t firstRange;  // into the shared range pool (FrFontGetRange)
};

// names and ranges hold rangeCount entries each; a null name leaves its
// range out of the font. The names are copied. Asserts cell.height != 0,
// the arrays when rangeCount != 0, and that the key was not registered
// before with ranges (an entry without ranges may be registered again).
void FrFontRegister(uint32_t fontSet, uint32_t sizeLevel, uint32_t fontId, uint32_t flags,
                    const FrCellSize& cell, uint32_t rangeCount, const wchar_t* const* names,
                    const FrCharRange* ranges);

// The definition that stands for a font id: a font set without rows uses
// set 0; the size level is clamped to the levels registered (a negative one
// uses level 0); a font id beyond the row is lowered to the last one, and
// an undefined id to the nearest lower defined one (font 0 of the row must
// be defined). Null when nothing is registered. resolvedId (may be null)
// receives the font id whose definition is returned. The pointer stays
// valid until the next registration.
const FrFontDef* FrFontFindDef(uint32_t fontSet, int32_t sizeLevel, uint32_t fontId, uint32_t* resolvedId);

// Range 0 .. def->rangeCount - 1 (asserted). The name is empty when the
// range was registered without one.
const wchar_t* FrFontGetRangeName(const FrFontDef* def, uint32_t range);
FrCharRange FrFontGetRange(const FrFontDef* def, uint32_t range);

// Forgets every definition, for a framework started anew.
void FrFontClearDefs();

// The current font set (the text language) and size level. Each change
// drops the cached fonts; the next use builds them from the table again,
// and the callers lay their frames out anew.
void FrFontSetLanguage(uint32_t language);
void FrFontSetSizeLevel(int32_t level);
uint32_t FrFontGetLanguage();
int32_t FrFontGetSizeLevel();
// The level the automatic size mode would choose for a display mode in
// pixels. The mode stays off: FrIsFontSizeAuto answers 0.
int32_t FrFontAutoSizeLevel(uint32_t width, uint32_t height);
int FrIsFontSizeAuto();
// Closes every cached font handle.
void FrFontDropCache();

// The graphics font behind a font id (as FrFontFindDef resolves it) and
// its line height at the UI scale; without any table, font 0 is the
// built-in font 14 pixels high. The font is a duplicate the caller closes.
// flags receives the font's own text effect flags (0 for an id that falls
// back to a lower one). Every out pointer may be null.
void FrFontGet(uint32_t fontId, HGrFont* font, float* lineHeight, uint32_t* flags);

// The factor by which the size level scales the layout: 1 + 0.1 x level
// below level 0 (asserted not below -9), else the line height of font 0 at
// the current level and language over that at level 0 in set 0 (1 without
// a table, for the same row or a base height of 0).
float FrFontGetScale();
float FrGetFontScale();
