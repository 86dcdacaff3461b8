#pragma once
#include <cstdint>

// The render queue of models per device. Empties the device's row at the
// end of every batch and when the device goes.
void GrModelQueueClear(uint32_t deviceId);
