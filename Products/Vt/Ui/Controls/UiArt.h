#pragma once
#include <cstdint>
#include "FrApi.h"
#include "GrGeoset.h"
#include "Handle.h"
#include "RtlMath.h"

// Small drawing pieces of the product's windows: the highlight frame, the
// loading band, the root's window buttons, the small image button skin and
// the framed panel skin. What each piece draws is chosen here; main event
// context only for the procedures.

constexpr uint32_t kUiArtHighlightStatus = 122679;  // status alone
constexpr uint32_t kUiArtHighlightFlag = 122681;    // flag alone
constexpr uint32_t kUiArtHighlightBoth = 122683;
constexpr float kUiArtHighlightGrow = 2.0f;
constexpr float kUiArtHighlightCorner = 16.0f;
constexpr uint32_t kUiArtHighlightDrawKind = 7;

constexpr uint32_t kUiArtBandFileId = 205455;
constexpr float kUiArtBandHeight = 128.0f;
constexpr float kUiArtBandEnd = 384.0f;

constexpr uint32_t kUiWindowButtonFileId = 143762;
constexpr uint32_t kUiSmallButtonFileId = 151338;
constexpr uint32_t kUiPanelSkinFileId = 164437;

// Style bits of the window buttons.
enum : uint32_t {
    kUiWindowButtonMinimise = 0x800000,
    kUiWindowButtonRestore = 0x1000000,
};

// The highlight's art: 0 (nothing drawn) when flag and status are both 0.
uint32_t UiArtHighlightFileId(uint32_t flag, uint32_t status);
// The rectangle the highlight covers: grown by 2 pixels on every side.
FrRect UiArtHighlightRect(const FrRect& rect);

// The band's three slices across a width: the two end pieces, the
// stretched middle and the scale of the end pieces' texture.
struct UiArtBandSlices {
    float endWidth;
    float middleWidth;
    float textureScale;
};
UiArtBandSlices UiArtBandMeasure(float width);

// The flat art's vertices: position and one pair of texture coordinates.
struct UiArtVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(UiArtVertex) == 20);
constexpr GrFvf kUiArtVertexFormat = 257;

// The band as one geometry: a bottom and a top row of four points (at the
// rectangle's left edge, the end of the left piece, the start of the right
// piece and the right edge) and three quads between them. The texture's
// halves go to the end pieces and its centre column is stretched across
// the middle; every edge is inset by 1/256 so no neighbouring texel bleeds in.
constexpr uint32_t kUiArtBandVertexCount = 8;
constexpr uint32_t kUiArtBandIndexCount = 18;
struct UiArtBandGeometry {
    UiArtVertex vertices[kUiArtBandVertexCount];  // bottom row, then top row
    uint16_t indices[kUiArtBandIndexCount];
};
UiArtBandGeometry UiArtBandBuild(const FrRect& rect);

// A flat shape of count cells (1 to 21844): three rows of count + 1 points.
// Point i of the base row lies at (origin.x + sizes[i].x, origin.y); the
// second row is the base row shifted up by sizes[i].y, the third the base
// row shifted by offsets[i]. sizes and offsets hold count + 1 entries. Cells
// run between rows 0 and 1 and between rows 1 and 2, two triangles each;
// u runs 0 to 1 along the row, v is 1, 0.5 and 0 for the three rows. The
// caller owns the geoset; null when the device refuses it.
HGrGeoset UiArtBuildShape(Vec2 origin, uint32_t count, const Vec2* sizes, const Vec2* offsets);

// The image of the window buttons' list for a button's style.
uint32_t UiWindowButtonImage(uint32_t style, bool hovered);
// The image of the small button skin.
uint32_t UiSmallButtonImage(bool enabled, bool pressedOrChecked, bool hovered);

// A skin over a library button: its background is the small button image
// of its state; the measure request answers 32 by 16.
uintptr_t UiSmallButtonSkinProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Answers the inset query (left 8, top 14, right 16, bottom 10) and paints
// the framed panel on the frame layer.
uintptr_t UiPanelSkinProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A frame's content is drawn from its client rect's corner. Its whole
// rect there, for art that covers the frame (backgrounds, borders, row
// stripes and highlights): the paint's own rect placed back by the insets.
FrRect UiArtFrameRect(HFrame frame, const FrRect& own);
// Its client rect there, for what is laid out inside the insets (texts).
FrRect UiArtClientRect(HFrame frame, const FrRect& own);

// The highlight frame of the product art around the rectangle, grown by 2
// on every side, into the frame's content layer; nothing when flag and
// status are both 0.
void UiArtDrawHighlight(HFrame frame, const FrRect& rect, uint32_t layer, uint32_t flag, uint32_t status);

// The root's close, restore and minimise buttons: a library button whose
// background is the image of its style, lit while the mouse is over it.
uintptr_t UiWindowButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The three-slice band of the loading screen along the bottom 128 units of
// the rectangle: two end pieces (half the width each, the picture scaled,
// when narrower than 768) and the stretched middle.
void UiArtDrawBand(HFrame frame, const FrRect& rect, uint32_t layer);
