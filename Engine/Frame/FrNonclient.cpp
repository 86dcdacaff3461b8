#include "FrLocal.h"

// Nonclient parts' share of a frame's life.

void FrNonclientOnFrameCreate(FrFrame*) {}

void FrNonclientOnFrameDestroy(FrFrame*) {}
