#pragma once
#include <cstdint>
#include "GrFont.h"

// Text models: once per frame, and when a device goes, their pages age.
void GrFontEndFrame();

// The build statistics: builds of the current frame, frames in a row over
// the limit, the decaying load and the clock of the last frame end.
struct GrFontBuildStats {
    uint32_t frameBuilds;
    uint32_t overLimit;
    uint32_t load;
    uint32_t lastFrameMs;
    uint32_t haveLastFrame;
};
GrFontBuildStats GrFontGetBuildStats();
// Counts one build of a text model in the current frame.
void GrFontNoteBuild();
// For tests: every statistic back to 0, no frame seen.
void GrFontResetBuildStats();

// One line of text as a model of textured quads: the glyphs' coverage
// coloured through the colour tables, packed into the shared glyph sheets.
// height: world units (> 0) of one line; position: x, y of the line's
// lower-left corner and z; clip: left, bottom, right, top (world y grows
// upward); colour: an ARGB 8888 word; flags: the layout flags. A fully
// clipped or empty text gives a model of one empty quad. Interactive
// thread only.
using HGrModel = HHandle;
HGrModel GrFontBuildModel(HGrFont font, const wchar_t* text, uint32_t length, float height, const float position[3],
                          const float clip[4], const uint32_t* colour, uint32_t flags);

// The band plan of a build, for tests: the visible text rectangle in font
// pixels (columns x0..x1, rows y0..y1, row 0 the line's top), the band size
// W x H, bands per page and the page sizes.
struct FntBandPlan {
    uint32_t x0, y0, x1, y1;
    uint32_t extentWidth, extentHeight;
    uint32_t bandWidth, bandHeight;  // W and H
    uint32_t bandCount, bandsPerPage, pageCount;
    uint32_t lastPageWidth, lastPageHeight;
};
// w, h: the measured text in font pixels (h the line height).
void FntBandMakePlan(FntBandPlan* plan, uint32_t w, uint32_t h, float height, const float position[3],
                     const float clip[4]);
// Band i's first column (start, -1 for the first band of an unclipped
// text) and one past its last (end), and the width of its image; false
// when there is no band i.
bool FntBandGetRect(const FntBandPlan* plan, uint32_t i, int32_t* start, int32_t* end, uint32_t* width);
