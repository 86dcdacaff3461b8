#pragma once
#include "Array.h"
#include "Handle.h"
#include "Hash.h"
#include "ImgMem.h"
#include "Random.h"
#include "TrnTexFile.h"
#include <cstdint>

// The texture list and the texture state's device-side parts, embedded in
// the terrain's texture state.

// The high-detail atlas as far as the texture list needs it: the slot
// grid and its cursor, and the full image of each texture added, kept in
// slot order (slot 0 is the blank slot and holds none) until the device
// copy is made.
struct TrnTexAtlasSlot {
    TrnTexFile* record;
    ImgBuffer image;  // owned
};

struct TrnTexAtlas {
    uint32_t textures = 0;  // surface textures; slots are one more
    uint32_t columns = 0, rows = 0;
    uint32_t column = 0, row = 0;
    float u = 0, v = 0;  // of the cursor's slot
    float blank[2] = {};  // origin of slot 0
    float texel[2] = {};      // one texel in texture coordinates
    float patterns[4][2] = {};  // offsets of the four alpha patterns in a slot
    float span[2] = {};       // a pattern's size
    HHandle texture = nullptr;  // on the device, made when first drawn with
    Array<TrnTexAtlasSlot> slots{16};  // slot n - 1 for n from 1
    Array<TrnTexAtlasSlot> retired{16};  // images of earlier lists' slots
};

// Resets the atlas for n surface textures (at most 63) and places the
// blank slot. Images of the previous slots stay with their records' entry
// until a record is added again.
void TrnTexBlendHiCreate(TrnTexAtlas* atlas, uint32_t n);
// Gives the record the cursor's slot origin and takes its full image.
void TrnTexBlendHiAddTexture(TrnTexAtlas* atlas, TrnTexFile* record);

// Layer entries: texture slot (the list position) | pattern << 16, bit 31
// mirrored; 0xFFFF0000 and above no layer.
constexpr uint32_t kTrnNoLayer = 0xFFFF0000;
struct TrnTexList;
// The atlas coordinates of a cell's three layers for its four vertices
// (NW, NE, SW, SE): uv[vertex][layer].
void TrnTexLayerCoords(const TrnTexList* list, const uint32_t entries[3], float uv[4][3][2]);

struct TrnTexList {
    Array<TrnTexFile*> records{16};  // one per name, at least one
    Array<uint16_t> colours{16};     // mean colours in the same order
    Hash<TrnTexFile> names;          // every record, by case-folded name
    TrnTexAtlas atlas;

    TrnTexList();
    ~TrnTexList();
    TrnTexList(const TrnTexList&) = delete;
    TrnTexList& operator=(const TrnTexList&) = delete;
};

enum : uint32_t {  // shader paths, tried once each
    kTrnPathNearShader = 0,
    kTrnPathNearStaged = 1,
    kTrnPathFarShader = 2,
    kTrnPathCount = 3,
};
enum : uint32_t {  // shader path states
    kTrnPathFailed = 0,
    kTrnPathUntried = 1,
    kTrnPathWorks = 2,
};

struct TrnTexWork {
    int32_t prepared[2] = {-1, -1};  // the chunk whose corner orders are in order
    uint8_t order[1024] = {};        // per cell, row by row
    uint32_t paths[kTrnPathCount] = {kTrnPathUntried, kTrnPathUntried, kTrnPathUntried};
    HHandle overlay = nullptr;  // mode 1's texture
    HHandle black = nullptr;    // mode 3's texture
    HHandle shiny = nullptr;    // the shiny texture loaded by name
    ImgBuffer lightImage = nullptr;   // the chunk's DXT5 light map, between its stages
    ImgBuffer colourImage = nullptr;  // a far chunk's DXT1 colour image
    uint8_t* lightTexels = nullptr;   // 64 KB
    RandomMinStd random = {};  // the blending's variant draws, seeded per chunk
    bool blendWarned = false;  // the chunk in hand has logged its dropped layers

    TrnTexWork() = default;
    ~TrnTexWork();  // closes the handles and frees the images
    TrnTexWork(const TrnTexWork&) = delete;
    TrnTexWork& operator=(const TrnTexWork&) = delete;
};

enum : uint32_t {  // chunk state bits: work waiting for the chunk
    kTrnTaskBuild = 0x20000,
    kTrnTaskLight = 0x40000,
    kTrnTaskPredecimate = 0x80000,
    kTrnTaskTexture = 0x100000,
};

struct TrnUpdateState;
struct TrnTerrain;
// Options as TrnRequeueWindow's. Rectangles are {x0, y0, x1, y1} in
// chunks, ends excluded.
// Queues the loaded chunks of the rectangle again.
void TrnRequeueRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4], uint32_t options);
// Makes every chunk of the rectangle that has no build waiting and queues
// its build.
void TrnAddRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4], uint32_t options);
// A new generation: the rectangle rebuilt and the strip east of it
// requeued.
void TrnRefreshRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4], uint32_t options);

// The corner order byte of a cell from its corners' orders NW, NE, SW, SE.
uint8_t TrnCornerOrder(const uint8_t orders[4]);

enum : uint32_t {  // the terrain's shader programs
    kTrnProgramNearPixel,
    kTrnProgramFarPixel,
    kTrnProgramReflectionVertex,
    kTrnProgramReflectionPixel,
    kTrnProgramBumpVertex,
    kTrnProgramBumpPixel,
    kTrnProgramNearVertex,  // first passes: position, sets, light colours
    kTrnProgramFarVertex,
    kTrnProgramCount,
};
// The program, made on first use and kept for the run.
HHandle TrnProgramGet(uint32_t program);
// Its shader model 1.1 tokens, the fog instruction (0xF000, mode,
// destination) still in place.
const uint32_t* TrnProgramTokens(uint32_t program, uint32_t* count);

enum : uint32_t {  // the compiled materials of devices without material programs
    kTrnCompiledNearSmall,
    kTrnCompiledNearLarge,  // the material variant: its own coordinate set for the light map
    kTrnCompiledFarSmall,
    kTrnCompiledFarLarge,
    kTrnCompiledNearShiny,  // layers, light map, shiny texture, cube
    kTrnCompiledNearReflection,
    kTrnCompiledFarShiny,   // colour, light map, shiny texture, cube
    kTrnCompiledFarReflection,
    kTrnCompiledNearLight,
    kTrnCompiledFarLight,
    kTrnCompiledCount,
};
// The material file image of a compiled material: the three layers (or
// the colour texture) on texture stages for devices without pixel
// shaders, and a technique of the programs above: the same look as the
// program materials.
void TrnCompiledImage(uint32_t kind, Array<uint8_t>* out);

enum : uint32_t {
    kTrnChunkTexturing = 0x80,  // between the texture task's start and finish
    kTrnTextureDone = 6,        // texture task stage: nothing left to run
};

struct TrnChunk;
// Stage 0 of the current texture task: the chunk's textured ring and its
// corner orders; a task whose chunk is gone is done at once.
void TrnTextureStart(TrnTerrain* terrain);
// Stage 5: the chunk's textures and material; 0 when the budget is short.
uint32_t TrnTextureFinish(TrnUpdateState* state, TrnTerrain* terrain, int32_t* budget);
uint32_t TrnFinishNear(TrnTerrain* terrain, TrnChunk* chunk, int32_t* budget);
uint32_t TrnFinishFar(TrnTerrain* terrain, TrnChunk* chunk, int32_t* budget);
// Frees the two working images of a chunk released mid-task.
void TrnReleaseWorkImages(TrnTerrain* terrain);
// Forgets the per-texture flags taken by each kind of material (tests).
void TrnTexResetCapturedFlags();
