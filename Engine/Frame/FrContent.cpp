#include "FrLocal.h"

// Content layers' share of a frame's life: the layers, the dimmer behind a
// modal frame (style 0x10) and the reaction to visibility come with them.

void FrContentOnFrameCreate(FrFrame*) {}

void FrContentOnSetUp(FrFrame*) {}

void FrContentOnStateChange(FrFrame*, uint32_t, uint32_t) {}

void FrContentOnFrameDestroy(FrFrame*) {}

// The layers come with the content itself; until then nothing is drawn
// that could need a repaint or a new transform.
void FrContentRepaintAll(FrFrame*) {}

void FrContentAttachTransforms(FrFrame*) {}

// The repaint queue, fades and content timers come with the layers.
void FrContentUpdate(float) {}

// The content models' texture cache comes with the model builders.
void FrFlushTextureCache() {}
