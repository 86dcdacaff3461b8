#pragma once
#include "Handle.h"
#include <cstdint>

// The terrain's texture state: texture list colours, view mode, texture
// detail, lighting and shiny parameters and their shader constants, and the
// two terrain preferences. Main thread only. The terrain passed to the
// setters is never null and never a server map's.

struct TrnTerrain;

// The mean colour (RGB565) of each texture of the list, in list order.
const uint16_t* TrnGetTextureColours(const TrnTerrain* terrain, uint32_t* count);

// ---- Preferences --------------------------------------------------------

enum : uint32_t {
    kTrnPrefReflectionDetail = 1,  // 0 to 3, starts 1
    kTrnPrefTextureDetail = 2,     // 0 to 4, starts 2
};
// kind 1 or 2 (anything else is a caller's bug).
uint32_t TrnPrefGet(uint32_t kind);
// Kinds other than 1 and 2 are ignored; a value above the kind's range is
// a caller's bug.
void TrnPrefSet(uint32_t value, uint32_t kind);
// Brings the terrain to the texture detail preference: on a change every
// chunk of the window is rebuilt.
void TrnApplyPrefs(TrnTerrain* terrain);

// ---- Texture detail and view mode ---------------------------------------

// Stores the detail (0 to 4) and sets the material flag word.
void TrnSetTextureDetail(TrnTerrain* terrain, uint32_t detail);
// The flags of the terrain's atlas and colour textures in new materials:
// 0x180 below texture detail 3, 0x2180 from 3.
uint32_t TrnGetMaterialFlags();
// Mode 0 plain, 1 overlay texture, 2 plain or reflection only, 3 black,
// 4 light only. A change retextures the window (near chunks rebuilt).
void TrnSetTextureMode(TrnTerrain* terrain, uint32_t mode);
// Mode 1's texture (null allowed); the terrain keeps a handle of its own.
void TrnSetOverlayTexture(TrnTerrain* terrain, HHandle texture);

// ---- Corner order -------------------------------------------------------

// The corner order byte of every cell of chunk (cx, cy), in the texture
// state's table: bits 2k, 2k + 1 the corner (0 NW, 1 NE, 2 SW, 3 SE) of
// rank k by the surface texture table's order. Skipped when that chunk is
// the one prepared last.
void TrnPrepareTiles(TrnTerrain* terrain, uint32_t cx, uint32_t cy);

// ---- Shader constants ---------------------------------------------------

// Sets the six shiny constants on the default device from the terrain's
// shiny parameters.
void TrnUploadShinyConstants(const TrnTerrain* terrain);
// The per-frame light constants "lightAmbient" and "lightDiffusePlusAmbient"
// on the default device. Colours are blue, green, red bytes; direction[2]
// is the light's z.
void TrnSetLightConstants(const uint8_t diffuse[3], float diffuseScale, const uint8_t ambient[3], float ambientScale,
                          const float direction[3]);

// The environment cube texture at a point of the map (a new handle, or
// null): the map gives it for the shiny materials.
using TrnCubeMapSource = HHandle (*)(float x, float y, float z);
void TrnSetCubeMapSource(TrnCubeMapSource source);

// ---- The window's work --------------------------------------------------

enum : uint32_t {  // options of the requeues
    kTrnRequeueRebuildNear = 1,  // near chunks are built again, others retextured
    kTrnRequeueRelight = 2,
};
// Raises the request generation and queues the loaded chunks of the window
// again.
void TrnRequeueWindow(TrnTerrain* terrain, uint32_t options);
// Runs the queued work of the window to its end.
void TrnFlushWork(TrnTerrain* terrain);
