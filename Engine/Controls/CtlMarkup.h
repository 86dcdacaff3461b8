#pragma once
#include <cstdint>
#include "FrApi.h"
#include "RtlMath.h"

// Rich text: a small tag language in decoded display texts (colours, bold,
// links, lists, images). Markup() walks a text once per use, cutting it into
// runs of one text state and placing images; the callbacks paint, measure or
// collect, so the one walk serves every use. Bad markup is logged and
// skipped, never fatal. Main event context only (the walk keeps its stack
// module-wide).
namespace CtlTextMl {

constexpr uint32_t kTextCapacity = 128;

// Bits of Param::present, by parameter.
enum : uint32_t {
    kParamAlign = 0x1,
    kParamArtSize = 0x2,
    kParamConsumeV = 0x4,
    kParamFileId = 0x8,
    kParamColour = 0x10,
    kParamSize = 0x20,
    kParamHoverColour = 0x40,
    kParamTextFlow = 0x80,
    kParamViewPos = 0x100,
    kParamViewSize = 0x200,
    kParamValue = 0x400,
    kParamText = 0x800,
};

enum : uint32_t { kAlignCentre = 1, kAlignLeft = 2, kAlignRight = 3 };

// The parameters of one tag.
struct Param {
    uint32_t present;
    Vec2 artSize;
    uint32_t align;
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    uint32_t colour;
    Vec2 size;
    uint32_t hoverColour;
    Vec2 viewPos;
    Vec2 viewSize;
    uint32_t value;  // of "="
    wchar_t text[kTextCapacity];
};

// The text state of a run.
struct State {
    int32_t linkId;             // -1: none
    uint32_t linkColour;
    uint32_t linkAlign;         // a link button's alignment (its code 76)
    uint32_t linkHoverColour;
    uint32_t colour;            // alpha 0: the style's
    uint32_t effects;
    int32_t style;              // -1: the frame's
    uint32_t indent;
    uint32_t inLink;
    wchar_t linkText[kTextCapacity];
};

// Tag ids; an opening paired tag reads as kOpen | id, a closing one kClose | id.
enum : uint32_t {
    kTagBreak = 0,
    kTagBreakWide = 1,
    kTagImage = 2,
    kTagParagraph = 3,
    kTagQuote = 4,
    kTagLink = 5,
    kTagBold = 6,
    kTagColour = 7,
    kTagFont = 8,
    kTagIndent = 9,
    kTagListItem = 10,
    kTagUnderline = 11,
    kTagStrike = 12,
    kTagUnknown = 13,
    kOpen = 0x40000000u,
    kClose = 0xc0000000u,
};

// The material is lent for the call.
using ImageProc = void (*)(const State* state, HHandle material, Vec2 position, Vec2 size, Vec2 artSize,
                           Vec2 viewPos, Vec2 viewSize, uintptr_t user);
// Lays out (draws or measures) up to *count characters of text in rect,
// flowing on from continuation {x, y} (measured from the rect's x0 and y1,
// updated), writes the laid-out lines' bounds (inverted when none) and the
// characters it consumed into *count.
using RunProc = void (*)(const State* state, const FrRect* rect, float continuation[2], FrRect* bounds,
                         uint32_t* count, const wchar_t* text, uintptr_t user);

struct Walk {
    const State* defaults;
    FrRect rect;
    float baseHeight;      // the frame's line height
    FrRect* bounds;        // out, or null
    const wchar_t* text;   // null: nothing happens
    const HHandle* materials;  // the images that "<img=n" names
    uint32_t materialCount;
    ImageProc image;       // or null: image tags place nothing
    RunProc run;
    uintptr_t user;
};

void Markup(const Walk* walk);

// The converters, for the walk and its tests. Each moves *cursor past what
// it read; false for a value that could not be read.
bool ConvertParamUnsigned(const wchar_t** cursor, uint32_t* value, bool tagParam);
bool ConvertParamCoordinateFloat(const wchar_t** cursor, float* out, uint32_t dimensions);
// Reads the parameters up to the tag's '>' (the cursor ends on it) or the end.
void ConvertParamSeries(const wchar_t** cursor, Param* param);

// The bullet of list items: a texture file's material (null name: none),
// the texture's art size, the shown part and the offset from the default
// place. Replaces the earlier bullet.
void SetBullet(const wchar_t* name, Vec2 artSize, Vec2 viewPos, Vec2 viewSize, Vec2 offset);
// As SetBullet, with a material the caller keeps.
void SetBulletMaterial(HHandle material, Vec2 artSize, Vec2 viewPos, Vec2 viewSize, Vec2 offset);

// The material of an image file's texture; null when none could be made.
HHandle ImageMaterial(const wchar_t* name);

// Raises red, green and blue by 30 each (255 above 225), keeping alpha.
uint32_t HoverColourOf(uint32_t colour);

}  // namespace CtlTextMl
