#include "FrLocal.h"

// Dock layout items' share of a frame's life.

void FrLayoutOnFrameDestroy(FrFrame* frame) { frame->layoutItems.Free(); }

// Dock items come with their own module; until then a frame has none, so
// there is nothing to arrange and they measure nothing.
void FrDockArrangeAll(FrFrame*, Vec2) {}

Vec2 FrDockMeasureAll(FrFrame*, Vec2) { return {0, 0}; }
