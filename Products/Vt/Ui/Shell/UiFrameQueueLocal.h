#pragma once
#include "FrApi.h"
#include <cstdint>

// The last queue stamp given, for tests that reach the counter's wrap.
uint32_t UiFrameQueueGetStamp();
void UiFrameQueueSetStamp(uint32_t stamp);
// The queue containers in the order they compete; 0 past the last.
HFrame UiFrameQueueAt(uint32_t index);
