#pragma once
#include <cstdint>
#include "GrFvf.h"
#include "Handle.h"

// The frame round every character-type card: a bevelled ring with a plate
// behind the card's face, in four parts (the card's corners: 0 upper left,
// 1 upper right, 2 lower left, 3 lower right) that move apart to fit the
// ring to the card's size. Its geometry and material are made once per
// process and shared by every card; each card holds a model of its own for
// its own placement. Main event context only.

namespace UiCardFrame {
struct CVertex {
    float x, y, z;
    uint32_t part;  // 0 to 3
    float nx, ny, nz;
    float u, v;
};
}  // namespace UiCardFrame
static_assert(sizeof(UiCardFrame::CVertex) == 36);

constexpr uint32_t kUiCardFrameVertices = 184;
constexpr uint32_t kUiCardFrameIndices = 1014;
constexpr GrFvf kUiCardFrameFvf = GR_FVF_POSITION | GR_FVF_MATRIX_INDEX | GR_FVF_NORMAL | GrFvfTexcoord(0);
constexpr uint32_t kUiCardFrameTexture = 164307;
constexpr uint32_t kUiCardFrameParts = 4;

// The static tables, as the card's frame is drawn at its own size.
const UiCardFrame::CVertex* UiCardFrameVertexTable();
const uint16_t* UiCardFrameIndexTable();

// A model of the shared frame for one card; the first card's call makes the
// shared geometry and material, the last release lets them go. Null (logged)
// when the geometry layer refuses them. Every model acquired is released
// once.
HHandle UiCardFrameAcquire();
void UiCardFrameRelease(HHandle model);
// Cards holding the shared frame now.
uint32_t UiCardFrameUsers();

// Places the four parts for a card of width by height whose matrix is the
// world slot's current one; the slot is left as it was.
void UiCardFramePlace(HHandle model, float cardWidth, float cardHeight);
