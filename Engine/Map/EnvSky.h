#pragma once
#include "Array.h"
#include "Env.h"
#include "Handle.h"
#include <cstdint>

// The environment's sky, clouds and world light. Each keeps the list of
// environments that contribute this frame, reduces it to the two
// strongest and rebuilds its models or materials only when that pair
// changes; per frame only constants, colours and transforms move. Main
// thread only.

using HGrModel = HHandle;
using HGrTexture = HHandle;
using HGrMaterial = HHandle;
using HGrMaterialProgram = HHandle;

struct EnvSkyTexture {
    const wchar_t* name;  // interned
    HGrTexture texture;
};

struct EnvSky {
    uint32_t weightConstants[2];  // "skyBlendWeights0" and "skyBlendWeights1"
    uint32_t scrollConstants[2];  // "skyCloudScroll1" and "skyCloudScroll2"
    uint32_t thirdLayer;          // some source has a third texture
    EnvContext* context;
    float builtRadius;
    uint32_t hazeConstant;  // "skyHazeScale"
    uint32_t built;
    HGrModel dome;
    HGrModel haze;  // with shaders only
    HGrMaterialProgram programs[6];
    HGrTexture defaultTexture;
    Array<EnvSkyTexture> textures{16};
    float scroll1;
    float scroll2;
    HGrModel sun;
    uint32_t shaders;  // the device runs the sky's programs
    HGrMaterial domeMaterial;
    HGrMaterial hazeMaterial;
};

struct EnvCloudSlot {
    float altitude;  // the key; a slot without texture is free
    HGrTexture texture;
};

struct EnvClouds {
    EnvCloudSlot alpha[5];
    float scrollU, scrollV;
    EnvContext* context;
    HHandle disc;  // geoset, built on first use
    HGrModel models[2];
    uint32_t usesAlpha[2];
    int32_t sources[2];  // the weight keys the models were built for
};

// Sorts the list by weight, largest first, keeps the first two (their
// weights renormalised to sum 1) and folds the keys into a pair key.
// Returns 1 when the key differs from *pairKey, which then takes it.
uint32_t EnvKeepStrongest(Array<EnvWeight>* list, int32_t* pairKey);

EnvSky* EnvSkyCreate(EnvContext* context);
void EnvSkyDestroy(EnvSky* sky);
// result: this frame's blend; the context's current record still holds
// the last frame's.
void EnvSkyUpdate(EnvSky* sky, float timeStep, EnvContext* context, const EnvRecord* result);
void EnvSkyRender(EnvSky* sky, const EnvSkyBlock* block, Array<HGrModel>* list);
void EnvSkyPreloadTexture(EnvSky* sky, const wchar_t* name);
void EnvSkyInvalidate(EnvContext* context);

// The dome: 11 rings of 24 vertices (position, colour, uv: 24 bytes) and
// 1380 indices.
constexpr uint32_t kEnvDomeVertices = 264, kEnvDomeIndices = 1380;
struct EnvSkyVertex {
    float x, y, z;
    uint32_t colour;  // bytes blue, green, red, alpha
    float u, v;
};
static_assert(sizeof(EnvSkyVertex) == 24);
void EnvSkyBuildDome(float radius, EnvSkyVertex* vertices, uint16_t* indices);
// The sun's quad (4 vertices) for a sky block and sun direction.
void EnvSkySunQuad(float radius, float sunSize, const float direction[3], EnvSkyVertex quad[4]);

// The sky's programs: 0 to 3 pixel programs (dome for one and two
// sources, haze for one and two), 4 and 5 the dome's and the haze's vertex
// programs.
enum : uint32_t {
    kEnvSkyDomePixel1,
    kEnvSkyDomePixel2,
    kEnvSkyHazePixel1,
    kEnvSkyHazePixel2,
    kEnvSkyDomeVertex,
    kEnvSkyHazeVertex,
    kEnvSkyProgramCount
};
const uint32_t* EnvSkyProgramTokens(uint32_t program, uint32_t* count);
HGrMaterialProgram EnvSkyProgramCreate(uint32_t program);

// Clouds.
EnvClouds* EnvCloudCreate(EnvContext* context);
void EnvCloudDestroy(EnvClouds* clouds);
// At activation: one alpha texture per distinct cloud altitude (at most 5).
void EnvCloudBuildAlphaTextures(EnvClouds* clouds, TrnTerrain* terrain);
void EnvCloudUpdate(EnvClouds* clouds, float timeStep, const float wind[3]);
// rect: the map rectangle.
void EnvCloudRender(EnvClouds* clouds, const float eye[3], const float rect[4], Array<HGrModel>* list);
// The cloud disc: 169 vertices, 900 indices.
constexpr uint32_t kEnvDiscVertices = 169, kEnvDiscIndices = 900;
void EnvCloudBuildDisc(EnvSkyVertex* vertices, uint16_t* indices);
// The alpha byte a cloud model is drawn with (0: none this frame).
uint8_t EnvCloudAlpha(const float eye[3], float altitude, float opacity, float weight);

// The record a weight key stands for: a region's, or the default's for -1.
const EnvRecord* EnvSourceRecord(const EnvContext* context, int32_t key);
// (cos a, 0, sin a) of the sun angle a.
void EnvSunDirection(float angle, float out[3]);
