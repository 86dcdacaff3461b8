#pragma once
#include <cstdint>
#include "Handle.h"

// Bitmap fonts ('grfo') made of glyph ranges. A file range is read the
// first time one of its glyphs is needed and let go again after five
// minutes without use (GrFontReleaseIdleRanges); the built-in range (codes
// 33 to 126) is part of the program. Texts are UTF-16; a code without a
// glyph is laid out as a space. Interactive thread only.
using HGrFont = HHandle;

struct GrFontDesc {
    uint32_t maxGlyphWidth;  // pixels
    uint32_t lineHeight;     // pixels: the glyph cell's height, at least 1
};

// Layout flags of measuring and text models.
enum : uint32_t {
    kGrFontBold = 0x01,       // one more pixel between letters
    kGrFontMnemonic = 0x02,   // '_' marks the next character; "__" draws one
    kGrFontStrike = 0x80,
    kGrFontUnderline = 0x100,
};

// analyse 0 (what every caller passes): the tone thresholds stay at their
// plain values and only spacing, space width and kerning profiles are
// derived from the glyphs; 1 derives every threshold as well.
HGrFont GrFontCreate(uint32_t analyse, GrFontDesc desc);
// The built-in range in its own cell, {18, 21}.
HGrFont GrFontCreateBuiltin();
// Codes first to end - 1 from the file (a disk path or an archive id
// name), read on first use. first at least 1 and below end.
void GrFontAddRange(HGrFont font, uint16_t first, uint16_t end, const wchar_t* fileName);
GrFontDesc GrFontGetMetrics(HGrFont font);
// Measures length code units of text (less at a NUL) drawn height world
// units high, stopping before the first that would pass maxWidth (world
// units). count receives the code units that fit, width their extent in
// world units; either may be null, not both.
void GrFontMeasure(HGrFont font, const wchar_t* text, uint32_t length, float maxWidth, float height, uint32_t flags,
                   uint32_t* count, float* width);
// Lets go of the file ranges of every font not used for more than five
// minutes of the font frame clock (the client calls it at its clean-up
// points); their next use reads them again.
void GrFontReleaseIdleRanges();
