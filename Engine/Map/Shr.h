#pragma once
#include "Array.h"
#include "Handle.h"
#include "MapData.h"
#include <cstdint>

// Shore lines: polylines on the ground, each with a texture, along which a
// textured strip is drawn whose texture slides up and down the beach in
// two overlapping wave layers. Strip models exist only for the map chunks
// (3072 units a side) in a window of at most 10 x 10 around the camera;
// crossing a chunk edge builds the chunks that enter and releases those
// that leave. Main event context only.
//
// The Shore chunk (little-endian, read field by field): u32 magic "ROHS",
// u32 version 3, u32 chain count, then each chain {u32 flags (bit 0
// closed), f32 height, f32 opacity 0 to 1, f32 wave rate (cycles per unit
// of animation time, 0 none), u32 point count, points {f32 x, f32 y}, u32
// texture index into the kind's Dependencies list}, then the end
// sub-chunk: u8 tag 255, u32 size.

using HGrModel = HHandle;
using HGrGeoset = HHandle;

constexpr uint32_t kShrMagic = 0x53484F52;  // "ROHS"
constexpr uint32_t kShrVersion = 3;
constexpr float kShrChunkSize = 3072;
constexpr uint32_t kShrGridSide = 11;
constexpr uint32_t kShrWindowReach = 5;  // chunks on each side of the camera's
constexpr uint32_t kShrFallbackTextureSide = 128;

struct ShrPoint {
    float x, y;
};

struct ShrChain {
    float waveRate;
    float rect[4];  // minX, minY, maxX, maxY of the points
    float height;   // the shore edge lies at height - 1 (z down)
    uint32_t closed;
    float opacity;
    uint32_t textureWidth, textureHeight;  // 0 until first needed
    wchar_t* texture;                      // owned copy
    Array<ShrPoint> points{16};
};

// Strip vertex: format 0x109 (position, colour, one coordinate pair).
struct ShrVertex {
    float x, y, z;
    uint8_t colour[4];  // R, G, B, A
    float u, v;
};
static_assert(sizeof(ShrVertex) == 24);
constexpr uint32_t kShrVertexFormat = 0x109;

// One map chunk of the window: part i of both models is the strip of one
// chain, animated with periods[i] (0: no motion).
struct ShrCell {
    Array<float> periods{4};
    HGrModel layerA;  // null when the chunk has no strip
    HGrModel layerB;  // a clone of layer A sharing its geometry
};

struct ShrWindow {
    int32_t x0, y0, x1, y1;  // chunks from the south-west corner, ends exclusive
};

struct ShrMap {
    float rect[4];
    int32_t columns, rows;
    float camera[3];
    ShrWindow window;
    ShrCell cells[kShrGridSide * kShrGridSide];  // (x - x0) + (y - y0) * 11
    double time;
    uint8_t colour[3];  // R, G, B
    float lightDirection[3];
    uint32_t materialFlags;  // bit 0 staged material not yet probed, bit 1 it works
    Array<HGrModel> output{64};
};

struct ShrContext {
    Array<ShrChain*> chains{64};
    ShrMap map;
};

// rect: the map's rectangle.
ShrContext* ShrCreate(const float rect[4]);
// Null (logged) for a malformed chunk; dependencies is a double-NUL list
// (null for none) that every chain's texture index must fall in.
ShrContext* ShrImport(const float rect[4], uint32_t size, const uint8_t* data, const wchar_t* dependencies);
void ShrDestroy(ShrContext* context);  // null allowed

// Per frame: the window follows the camera, then the waves advance by
// timeStep. waterLevel: z of the water plane (z down).
void ShrUpdate(ShrContext* context, const float camera[3], float timeStep, float waterLevel);
// Colour bytes in the order the caller keeps them (the environment: blue,
// green, red), channel by channel; intensities scale them (1 full).
void ShrSetLighting(ShrContext* context, const float direction[3], const uint8_t diffuse[3], float diffuseIntensity,
                    const uint8_t ambient[3], float ambientIntensity);
// Appends the models of the window's chunks that the map's terrain
// visibility (set 0, level 4) shows; answers how many.
uint32_t ShrCollectModels(ShrContext* context, Array<HGrModel>* out);
// The same with a visibility of 25 rows of one word each, centred on the
// camera's chunk, row 0 the northern (bit x of a word column x).
uint32_t ShrCollectModelsMasked(ShrContext* context, const uint32_t mask[25], Array<HGrModel>* out);

// The strip of a chain within one chunk rectangle (the chain has at least
// two points and a texture size); false when it has no vertices.
bool ShrBuildStrip(const ShrChain* chain, const float rect[4], Array<ShrVertex>* vertices,
                   Array<uint16_t>* indices);
// The wave at phase t in [0, 1): texture offset and alpha.
void ShrWave(double phase, float* offset, float* alpha);
// The phases of layers A and B at an animation time; layer B runs half a
// period behind. A period of 0 holds both at 0.5.
void ShrPhases(double time, float period, double* a, double* b);

// The kind table's row.
uint32_t ShrKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
void ShrKindDestroy(uint32_t form, MapRecord* map);
uint32_t ShrKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                       const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
