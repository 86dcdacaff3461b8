#pragma once
#include <cstdint>

// Once per frame: the pending material file loads, in the order they began.
void GrMatPollFileLoads();

// For diagnostics and tests: material files whose read has not finished.
uint32_t GrMatFilePendingCount();
