#pragma once
#include "Handle.h"
#include <cstdint>

// What the model module asks of its parts' materials, in one place. A part
// holds a material through a handle of its own.
struct GrModelPart;

// Fatal when the handle is null or not a material ('grmt').
void GrModelMaterialCheck(HHandle material);
// The part's own handle on the material (a duplicate), and its release.
HHandle GrModelMaterialHold(HHandle material);
void GrModelMaterialDrop(HHandle material);  // null is ignored
// Shader id and flags, texture set id, material flags and sort order into
// the part.
void GrModelMaterialFill(GrModelPart* part, HHandle material);
uint32_t GrModelMaterialTransformCount(HHandle material);
uint32_t GrModelMaterialTexCoordCount(HHandle material);
uint32_t GrModelMaterialIsDrawable(HHandle material);
void GrModelMaterialRequestTextures(HHandle material, uint32_t deviceId, uint32_t level, float priority);
