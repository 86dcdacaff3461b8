#include "FrLocal.h"

// The render cache's share of a frame's life. The draw list and the steps
// built from it come with the cache itself; until then the framework only
// counts how often it asked for a rebuild.

static uint32_t s_invalidations;

void FrCacheOnFrameCreate(FrFrame* frame) { frame->cache.drawLevel = 0; }

void FrCacheOnStateChange(FrFrame*, uint32_t, uint32_t) {}

void FrCacheOnFrameDestroy(FrFrame*) {}

void FrCacheInvalidate() { ++s_invalidations; }

uint32_t FrCacheInvalidations() { return s_invalidations; }

// The draw list and its steps come with the cache itself.
void FrCacheDraw(float) {}
