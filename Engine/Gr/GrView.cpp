#include "GrView.h"

// Touched only by the drawing thread, as are the transform slots.
static uint32_t s_cacheDrops;

void GrViewDropCache() { ++s_cacheDrops; }

uint32_t GrViewCacheDrops() { return s_cacheDrops; }

// No view object is made yet: nothing to free.
void GrViewShutdown() {}
