#include "FrLocal.h"

// Nonclient parts' share of a frame's life.

void FrNonclientOnFrameCreate(FrFrame*) {}

void FrNonclientOnFrameDestroy(FrFrame*) {}

// Closing, moving and resizing by the nonclient parts come with their
// module; until then a press on them only makes the frame the tracked one.
void FrNonclientSetTracked(FrFrame*) {}

void FrNonclientOnPress(const FrMouseEvent*, int32_t) {}

void FrNonclientOnMove(const FrMouseEvent*, int32_t) {}

void FrNonclientOnRelease(const FrMouseEvent*, int32_t) {}
