#include "FrLocal.h"

// Keyboard's share of a frame's life: key registrations, the modal scope
// of a modal frame (style 0x10) and the focus's reaction to visibility come
// with keyboard routing.

void FrKeyOnFrameCreate(FrFrame*) {}

void FrKeyOnSetUp(FrFrame*) {}

void FrKeyOnStateChange(FrFrame*, uint32_t, uint32_t) {}

void FrKeyDropRegistrations(FrFrame*) {}

void FrKeyOnFrameDestroy(FrFrame*) {}

// Keys and the input method reach the focus frame once keyboard routing exists.
void FrKeyOnEvent(const EvtInfo*, const void*) {}
