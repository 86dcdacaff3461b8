#include "FrLocal.h"

// Dock layout items' share of a frame's life.

void FrLayoutOnFrameDestroy(FrFrame* frame) { frame->layoutItems.Free(); }
