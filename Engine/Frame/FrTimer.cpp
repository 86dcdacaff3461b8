#include "FrLocal.h"

// Frame timers' share of a frame's life.

void FrTimerOnFrameCreate(FrFrame*) {}

void FrTimerOnFrameDestroy(FrFrame*) {}

// Timers come with their own module: nothing is due before then.
void FrTimerRun(float) {}
