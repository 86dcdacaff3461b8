#pragma once
#include "ConstKey.h"
#include <array>

// The name tables behind ConstKeyGetName and ConstKeyGetButtonName: text ids
// of the string files. Codes that differ only by a number share one id and
// carry the number as an argument.
constexpr uint32_t kConstKeyButtonCount = kConstKeyButtonLast - kConstKeyButtonFirst + 1;
extern const std::array<uint32_t, kConstKeyMapCount> kConstKeyNames;
// By code - kConstKeyButtonFirst. Column 0: the name in key lists;
// column 1: the shorter button name.
extern const std::array<std::array<uint32_t, 2>, kConstKeyButtonCount> kConstKeyButtonNames;
