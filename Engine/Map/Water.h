#pragma once
#include "Array.h"
#include "Handle.h"
#include "MsProgress.h"
#include <cstdint>

// The map's water: one flat plane whose height, look and motion follow the
// environment's blended water block every frame. It picks a drawing
// technique from the device's capabilities (0 plain texture, 1 animated
// frames over the reflection, 2 bump-distorted reflection, 3 with fresnel
// in shader programs, 4 with the sun's highlight as well), owns the
// reflection target and moves the level with the waves. Main thread only.

struct MapRecord;
struct MapSize;
struct MapWater;
using HGrModel = HHandle;

// The blended water values of one frame. Colours are bytes blue, green,
// red, alpha.
struct EnvWaterParams {
    float altitude;  // height of the calm plane above z = 0
    float radius;    // of the drawn disc around the sky view's origin
    float waveAmplitude;
    float detailScale;
    float bumpScale;
    float bumpScrollSpeed;
    float patternScale;
    float patternScrollSpeed;
    float fresnel;
    float specularScale;
    float reflectionScale;
    float windX, windY;  // horizontal wind direction, unit length
    uint8_t absorption[4];
    uint8_t pattern[4];
};

MapWater* MapWaterCreate();
// size and data: the chunk payload (may be empty); dependencies: the
// kind's double-NUL name list, the 32 animation frames (may be null).
MapWater* MapWaterImport(uint32_t size, const uint8_t* data, const wchar_t* dependencies);
void MapWaterDestroy(MapWater* water);

// Null names: none (the built-in texture). The next update rebuilds.
void MapWaterSetTexture(MapWater* water, const wchar_t* name);
void MapWaterSetBumpTexture(MapWater* water, const wchar_t* name);

// target: the camera's target point; sunDirection unit; specular bytes
// blue, green, red. Returns (and stores in reflects) 1 when a reflection
// pass should be rendered for this frame.
uint32_t MapWaterUpdate(MapWater* water, const float target[3], float timeStep, const float sunDirection[3],
                        const uint8_t specular[3], const EnvWaterParams* params, uint32_t* reflects);
float MapWaterGetLevel(const MapWater* water);
// Appends the water model when the surface is visible.
void MapWaterRender(MapWater* water, Array<HGrModel>* list);
// Draws models into the reflection target, clipped at the water plane.
void MapWaterRenderReflection(MapWater* water, uint32_t count, const HGrModel* models);

// The Water row of the map's chunk-kind table (kind 6): the object lives
// in the map record's water field.
uint32_t MapWaterKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress,
                            MapRecord* map);
void MapWaterKindDestroy(uint32_t form, MapRecord* map);
uint32_t MapWaterKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg,
                            uint32_t size, const uint8_t* data, const wchar_t* dependencies, MsProgress* progress,
                            MapRecord* map);
// The map frame's water operations (registered at start-up; tests that
// reset the frame's table may call again).
void MapWaterRegisterFrameOps();
