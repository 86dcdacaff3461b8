#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"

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
