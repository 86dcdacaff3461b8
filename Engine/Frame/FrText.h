#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "Handle.h"
#include "RtlMath.h"

// Text styles: a frame names its text by a style id, and the style gives
// the font id (FrFont.h), the text effect flags and the colour.

struct FrTextStyle {
    uint32_t fontId;
    uint32_t flags;        // text effect flags
    uint32_t color;        // 0xAARRGGBB, alpha never 0
    const wchar_t* name;   // may be null or empty; not copied
};

// Text effect flags.
enum : uint32_t {
    kFrTextBold = 0x1,
    kFrTextHotkey = 0x2,
    kFrTextInverse = 0x4,
    kFrTextOutline = 0x8,
    kFrTextShadow = 0x10,
    kFrTextShadowInverse = 0x20,
    kFrTextShadowSoft = 0x40,
    kFrTextStrikeout = 0x80,
    kFrTextUnderline = 0x100,
};

// Styles between the defined ones read as the default style {font 0,
// flags 0, white, no name}. The name must outlive the framework (the
// client's constant tables do). Asserts a colour alpha other than 0.
void FrTextDefineStyle(uint32_t styleId, uint32_t fontId, uint32_t flags, uint32_t color, const wchar_t* name);

// The default style while none is defined; an id beyond the table uses the
// last style. The pointer stays valid until the next definition.
const FrTextStyle* FrTextGetStyle(uint32_t styleId);

// The first style whose name equals name, ignoring the case of A-Z; -1
// when none has it. Styles without a name are never found.
int32_t FrTextFindStyle(const wchar_t* name);

// Forgets every style, for a framework started anew.
void FrTextClearStyles();

// A frame's text style: a new frame takes its parent's, the root has 0.
// Setting it sends the frame code 53.
void FrSetFont(HFrame frame, uint32_t styleId);
uint32_t FrGetFont(HFrame frame);
// Line heights in layout units at the UI scale: of the frame's style, and
// of a style id (not -1).
float FrGetFontHeight(HFrame frame);
float FrFontGetHeight(uint32_t styleId);

// Text layout. Lines go from the rect's y1 edge toward y0: the first line's
// box is the highest. Line pitch h + 2 at UI scale 1.
enum : uint32_t {
    kFrAlignCentre = 0x1,    // each line centred horizontally
    kFrAlignRight = 0x2,     // each line against x1 (wins over 0x1)
    kFrAlignMiddle = 0x4,    // the block centred between y0 and y1
    kFrAlignBottom = 0x8,    // the block against y0 (wins over 0x4)
    kFrAlignOneLine = 0x10,  // no wrapping and no line breaks
};

// Request flags of FrTextOutput.
enum : uint32_t {
    kFrTextWantBounds = 0x1,
    kFrTextWantConsumed = 0x2,
    kFrTextWantLines = 0x4,
    kFrTextContinue = 0x8,
};

struct FrTextLine {
    const wchar_t* first;
    uint32_t visible;   // characters drawn
    uint32_t consumed;  // up to the next line's first character
    FrRect box;
};

// What a layout reports, each part only when its flag is set.
struct FrTextOutput {
    uint32_t flags;
    FrRect* bounds;             // of all lines; inverted when none was laid out
    uint32_t* consumed;         // characters laid out
    Array<FrTextLine>* lines;   // appended to
    // {x, y}: where the previous run ended, from the rect's x0 and y1. Read
    // before and written after, so that runs of several calls flow on as
    // one paragraph. Start with {0, 0}.
    float* continuation;
};

// The arguments of one layout. text and length advance past what was laid
// out. style -1: the frame's style; colour alpha 0: the style's colour. At
// least one of output and models is given; models receives one HGrModel
// per line (the caller owns them).
struct FrTextParams {
    const wchar_t* text;
    int32_t length;
    const FrRect* rect;
    uint32_t align;
    int32_t style;
    uint32_t effects;
    uint32_t color;
    FrTextOutput* output;
    Array<HHandle>* models;
};

// frameStyle: the style id of the frame that the text belongs to.
void FrTextLayout(uint32_t frameStyle, FrTextParams* params);

// length -1: up to the terminating zero. FrAddText is legal only while
// the layer is painted; the layer keeps its own references, and with a
// models array the caller keeps the line models as well.
void FrAddText(HFrame frame, const wchar_t* text, int32_t length, const FrRect* rect, uint32_t align, int32_t style,
               uint32_t effects, uint32_t color, FrTextOutput* output, Array<HHandle>* models, uint32_t layer);
void FrLayoutText(HFrame frame, const wchar_t* text, int32_t length, const FrRect* rect, uint32_t align,
                  int32_t style, uint32_t effects, uint32_t color, FrTextOutput* output, Array<HHandle>* models);
// The size of the laid-out lines' bounds, {0, 0} when no line was laid
// out; output (may be null) receives what it asks for.
void FrMeasureText(Vec2* size, HFrame frame, const wchar_t* text, int32_t length, const FrRect* rect,
                   uint32_t align, int32_t style, uint32_t effects, FrTextOutput* output);

// Of the effects 0x1, 0x8, 0x40 and 0x10 only the first set in this order
// stays; the others combine.
uint32_t FrTextResolveEffects(uint32_t flags);

// Line breaking: whether a line may break before at, where lineStart is
// the line's first character.
bool FrTextCanBreak(const wchar_t* lineStart, const wchar_t* at);

// Decoding an encoded game string for a frame: the frame later receives
// code 54 with {slot, display text}. A newer request for the same frame
// and slot replaces a pending one; a destroyed frame's requests are
// cancelled.
struct FrDecodedText {
    uint32_t slot;
    const wchar_t* text;  // valid during the call
};
void FrDecodeText(HFrame frame, const uint16_t* string, uint32_t slot);
// Pending requests, for tests.
uint32_t FrDecodePendingCount();
