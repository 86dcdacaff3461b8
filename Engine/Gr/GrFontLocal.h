#pragma once
#include <cstdint>
#include "Array.h"
#include "GrFont.h"
#include "ImgBlt.h"
#include "ImgMem.h"

// What text models and tests use of the fonts: glyph lookup, the analysis,
// the pen model and line measuring in pixels, the glyph page pool.

// Kerning profile: the ink's left column and width in each of the cell's
// four horizontal bands (width 0: no ink there).
struct FontProfile {
    uint32_t left[4];
    uint32_t width[4];
    uint32_t hasProfile;  // letters only; others span their whole width
};

struct FontGlyph {
    uint32_t offset;  // of the record in its range's data
    FontProfile profile;
    uint32_t rangeIndex;
    uint16_t code;  // 0: a free slot
    uint32_t link;  // index of the next entry of the chain, 0 at its end
};

// Slot of a code = code AND mask; colliding codes chain through entries
// appended behind the slots, the newest in the slot.
struct FontGlyphTable {
    Array<FontGlyph> entries{4};
    uint32_t mask = 2047;
};

// code is not 0.
void FntGlyphInsert(FontGlyphTable* table, const FontGlyph& glyph);
// Null for code 0, an empty table or a code not in it.
FontGlyph* FntGlyphFind(FontGlyphTable* table, uint32_t code);

// Layout flags 0x01 to 0x40 and the tone thresholds of the colour tables.
struct FontEffects {
    uint32_t analysisFlags;  // 0x01 t0 = 0, 0x02 t1, 0x04 u0, 0x08 u1, 0x10 spacing, 0x20 space width
    uint8_t t0, t1, u0, u1;
    uint32_t spacing;     // pixels between letters
    uint32_t spaceWidth;  // advance of a space or a code without glyph
    uint8_t profileThreshold;  // coverage that counts as ink in a profile
    uint8_t spare[3];
};
static_assert(sizeof(FontEffects) == 20);

// The pen and the right ink edge reached so far in each band.
struct FontPenState {
    uint32_t pen;
    uint32_t edge[4];
};

// The x origin of a blank of amount a: everything so far is passed.
uint32_t PenBlankAdvance(FontPenState* state, uint32_t amount);
// The x origin of a glyph: tucked against the ink before it band by band,
// but never more than a third of its own ink extent left of any band's edge.
uint32_t PenPlaceGlyph(FontPenState* state, const FontProfile* profile, uint32_t gap, uint32_t previousOpen);
// Moves past the placed glyph; the new right extent.
uint32_t PenAdvanceGlyph(FontPenState* state, const FontProfile* profile, uint32_t amount);

class GrFont;

GrFont* GrFontFromHandle(HGrFont font);  // asserts a live font handle
GrFontDesc GrFontGetDesc(const GrFont* font);
const FontEffects* GrFontGetEffects(const GrFont* font);
void GrFontAnalyseIfPending(GrFont* font);
uint32_t GrFontIsAnalysisPending(const GrFont* font);

// The glyph of a code, loading its range when needed (*loaded then 1); null
// for a space or a code without glyph.
const FontGlyph* GrFontFindGlyph(GrFont* font, uint32_t code, uint32_t* loaded);
// The glyph's record and the end of its range's data.
const uint8_t* GrFontGlyphRecord(const GrFont* font, const FontGlyph* glyph, const uint8_t** limit);
// The size of the glyph's bitmap.
ImgSize FntGlyphSize(const GrFont* font, const FontGlyph* glyph);
// The length of the record at data + offset (0 when it is broken or runs
// past limit); the glyph receives the offset and the range index.
uint32_t FntGlyphParse(FontGlyph* glyph, const uint8_t* data, uint32_t offset, const uint8_t* limit,
                       uint32_t rangeIndex);

// One line being laid out: open at the start, after a space or a code
// without glyph, and after a letter.
struct FontLayout {
    FontPenState state;
    uint32_t open;
};
void GrFontLayoutStart(FontLayout* layout);
// Lays one code out: its glyph (or null), x origin and the new right extent.
const FontGlyph* GrFontLayGlyph(GrFont* font, FontLayout* layout, uint32_t code, uint32_t flags, uint32_t* x,
                                uint32_t* right);
// The width in pixels of the code units from text to end (or a NUL) that
// stay within limit pixels; count (may be null) receives how many.
uint32_t GrFontMeasureLine(GrFont* font, const wchar_t* text, const wchar_t* end, uint32_t limit, uint32_t flags,
                           uint32_t* count);

// Range states.
enum : uint32_t {
    kFontRangeLoaded = 0,
    kFontRangeFailed = 1,
    kFontRangeRegistered = 2,
    kFontRangeBuiltin = 3,
    kFontRangeIdle = 4,
};
uint32_t GrFontGetRangeCount(const GrFont* font);
uint32_t GrFontGetRangeState(const GrFont* font, uint32_t index);
// Indices of the two-entry range cache, -1 for none.
void GrFontGetRangeCache(const GrFont* font, int32_t* current, int32_t* previous);

// The font frame clock (ms) that stamps the ranges' last use; the device's
// end of frame sets it.
void GrFontSetFrameClock(uint32_t ms);
uint32_t GrFontGetFrameClock();

// The glyph page pool shared by all fonts: 256 x 256 "ARGB 4444" sheets
// that take the page images of built texts. The cell's view with one
// reference for the caller (null without fonts) and its place.
class GrTextureView;
GrTextureView* GrFontPoolAddPage(ImgSize cell, ImgBuffer image, ImgSize imageSize, ImgRect* rect);
uint32_t GrFontPoolSheetCount();
