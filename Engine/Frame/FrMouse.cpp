#include "FrLocal.h"

// Mouse routing's share of a frame's life: the open popup (style 0x8),
// captures, hover and the reaction to visibility come with mouse routing.

void FrMouseOnFrameCreate(FrFrame*) {}

void FrMouseOnSetUp(FrFrame*) {}

void FrMouseOnStateChange(FrFrame*, uint32_t, uint32_t) {}

void FrMouseDropCaptures(FrFrame*) {}

void FrMouseOnFrameDestroy(FrFrame*) {}

// The frame under the pointer is found again once mouse routing exists.
void FrMouseRefresh() {}

void FrMouseOnEvent(const EvtInfo*, const void*) {}
