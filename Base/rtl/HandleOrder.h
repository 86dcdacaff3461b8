#pragma once
#include "Handle.h"
#include <cstdint>

// The order in which handles are made, for diagnostics and tests: a mark
// is a point in that order, and HandleOldestSince finds the oldest handle
// of the type name (compared as text) made at or after the mark that is
// still open, or null. What a test closes when it lost handles of its own.
uint32_t HandleMark();
HHandle HandleOldestSince(uint32_t mark, const char* typeName);
