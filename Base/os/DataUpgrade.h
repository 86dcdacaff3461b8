#pragma once
#include "Array.h"
#include <cstdint>

// One step of a versioned record's upgrade: writes version v + 1 of the
// record (size bytes at data, version v) into out, which arrives empty.
// Non-zero on success.
using DataUpgradeStep = int32_t (*)(uint32_t size, const void* data, void* context, Array<uint8_t>* out);

// Runs steps[stored] .. steps[target - 1] in turn, each on the previous
// one's output, and leaves the last version reached in out. A null or
// failing step ends the chain there. Returns the version reached: the
// caller treats anything below target as failure. With stored == target
// out receives the input unchanged.
uint32_t DataUpgradeRun(uint32_t size, const void* data, uint32_t stored, uint32_t target,
                        const DataUpgradeStep* steps, void* context, Array<uint8_t>* out);
