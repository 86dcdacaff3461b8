#include "FrLocal.h"

// Placement's share of a frame's life: the layout queue and the parent's
// re-measuring (style 0x200) and layout (style 0x100) come with placement.

void FrRectOnFrameCreate(FrFrame*) {}

void FrRectOnSetUp(FrFrame*) {}

void FrRectOnFrameDestroy(FrFrame*) {}
