#pragma once
#include "GrGeoset.h"
#include "GrModel.h"
#include "GrTexCube.h"
#include "RtlMath.h"
#include <cstdint>

// Simple geometry and flat-coloured textures and materials made in one
// call, without a model file. Every geometry set is in format 0x105
// (position, normal, one texture-coordinate pair). The model builders close
// their own geoset handle, so the model holds the only reference; an
// unresolved material handle is an assertion. Interactive thread only.
using HGrTexture = HHandle;

// Mapping mode 1 maps the quad onto the whole texture, v growing down from
// y1 to y0; any other mode gives coordinates from -1 to 1.
HGrGeoset GrBuildQuadGeoset(float x0, float y0, float x1, float y1, uint32_t mapping, float z);
HGrModel GrBuildQuadModel(float x0, float y0, float x1, float y1, uint32_t mapping, float z, HGrMaterial material);
// A triangle fan of segments (at least 3) in the plane z = centre.z.
HGrModel GrBuildDiscModel(Vec3 centre, uint32_t segments, float radius, uint32_t mapping, HGrMaterial material);
// Each component of min at most that of max.
HGrGeoset GrBuildBoxGeoset(Vec3 min, Vec3 max);
// Capped at both ends; segments at least 3.
HGrGeoset GrBuildCylinderGeoset(float cx, float cy, float z0, float z1, float radius, uint32_t segments);
HGrModel GrBuildCylinderModel(float cx, float cy, float z0, float z1, float radius, uint32_t segments,
                              HGrMaterial material);

// colour: the ARGB word, blue in the low byte (the bytes blue, green, red,
// alpha in memory). A 4 x 4 texture of 3 levels, each the one block: "DXT1"
// for alpha 0 (transparent) and 255, else "DXT5".
HGrTexture GrBuildSolidTexture(uint32_t colour, uint32_t textureFlags);
HGrTexture GrBuildSolidTextureDefault(uint32_t colour);
HGrTextureCube GrBuildSolidCubeTexture(uint32_t colour, uint32_t textureFlags);
// One texture, combined by operation 0 when opaque, else 7.
HGrMaterial GrBuildSolidMaterial(uint32_t colour, uint32_t materialFlags, uint32_t textureFlags);
HGrMaterial GrBuildSolidMaterialDefault(uint32_t colour);
