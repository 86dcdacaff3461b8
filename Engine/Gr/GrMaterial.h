#pragma once
#include <cstdint>
#include "Handle.h"

// Material handles ('grmt'). The id of the material's shader (type 7), or
// 0 when it has none.
uint32_t GrMaterialGetShaderId(HHandle material);
