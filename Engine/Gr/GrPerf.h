#pragma once
#include <cstdint>

// Frame counters of the graphics layer.

// Once per frame, from the device's end of frame.
void GrPerfEndFrame();
// Report 4, item 3: the frames ended in the last whole second. Other
// reports answer 0 until they are counted.
uint32_t GrPerfReport(uint32_t report, uint32_t item);
