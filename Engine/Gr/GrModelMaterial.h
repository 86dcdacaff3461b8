#pragma once
#include "Handle.h"
#include <cstdint>

// What the model module asks of its parts' materials, in one place.
class GrMaterial;
struct GrModelPart;

// The material behind a handle ('grmt'); fatal when it does not resolve.
GrMaterial* GrModelMaterialResolve(HHandle material);
void GrModelMaterialAddRef(GrMaterial* material);
void GrModelMaterialRelease(GrMaterial* material);
// Shader id and flags, texture set id, material flags and sort order into
// the part.
void GrModelMaterialFill(GrModelPart* part, GrMaterial* material);
uint32_t GrModelMaterialTransformCount(GrMaterial* material);
uint32_t GrModelMaterialTexCoordCount(GrMaterial* material);
uint32_t GrModelMaterialIsDrawable(GrMaterial* material);
void GrModelMaterialRequestTextures(GrMaterial* material, uint32_t deviceId, uint32_t level, float priority);
