#pragma once
#include <cstdint>

// The shared view object: a snapshot of the projection (transform slot 0)
// and the camera (slot 1).

// Forgets the cached view object so that the next request builds a fresh
// one from the current slots. The transform module calls it on every change
// of slot 0 or slot 1. There is no view object to forget yet: so far the
// call only counts.
void GrViewDropCache();
// How often the cache has been dropped since the process started; what the
// transform tests watch.
uint32_t GrViewCacheDrops();

// The shared view objects go with the last device.
void GrViewShutdown();
