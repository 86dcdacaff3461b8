#pragma once

// The model layer's one wind vector (world units per second), read by the
// cloth and the particle emitters; (0, 0, 0) until it is first set. The
// map's environment sets it every frame the wind moves. Main thread only.
void ModelSetWind(const float wind[3]);
void ModelGetWind(float wind[3]);
