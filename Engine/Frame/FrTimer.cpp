#include "FrLocal.h"

// Frame timers' share of a frame's life.

void FrTimerOnFrameCreate(FrFrame*) {}

void FrTimerOnFrameDestroy(FrFrame*) {}
