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

// The animation debug display, a developer switch off at start: while it
// shows, every sequence a model starts is written to the log (level 0) with
// the model's file, the sequence's id and its row.
void ModelToggleAnimDebug();
bool ModelIsAnimDebugShown();
