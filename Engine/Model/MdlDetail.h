#pragma once
#include <cstdint>

// Counters that callers raise (on nonzero) and lower (on 0) in pairs:
// while ModelPushFullDetail's is above 0 every instance uses its full-detail
// geosets; while ModelPushFullRateAnimation's is, every model animates
// every frame; ModelPushTextureCounter's is above 0 while the map draws
// into a texture. Main thread only.
void ModelPushFullDetail(uint32_t on);
void ModelPushFullRateAnimation(uint32_t on);
void ModelPushTextureCounter(uint32_t on);
bool ModelIsFullDetail();
bool ModelIsFullRateAnimation();
bool ModelIsTextureCounterRaised();
