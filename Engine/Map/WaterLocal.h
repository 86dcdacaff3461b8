#pragma once
#include "Water.h"
#include "ImgMem.h"

// The water record and the water module's inner steps, shared by its
// files and its tests.

using HGrTexture = HHandle;
using HGrMaterial = HHandle;
using HGrMaterialProgram = HHandle;

constexpr uint32_t kWaterFrames = 32;
constexpr uint32_t kWaterNoTechnique = 5;

// Which resources each technique draws with.
enum : uint32_t {
    kWaterUsesTarget = 0x01,
    kWaterUsesAbsorption = 0x02,
    kWaterUsesFrames = 0x04,
    kWaterUsesBump = 0x08,
    kWaterUsesFresnel = 0x10,
    kWaterUsesHighlight = 0x20,
    kWaterUsesConstants = 0x40,
};
uint32_t WaterTechniqueUses(uint32_t technique);

enum : uint32_t { kWaterConstAbsorption, kWaterConstFresnel, kWaterConstPattern, kWaterConstSpecular };

struct MapWater {
    uint32_t constants[4];  // ids by kWaterConst*, 0 until first looked up
    uint32_t enabled[5];    // per technique; a refused one stays off
    uint8_t absorption[4];  // blue, green, red, alpha the absorption texture holds
    float radius;
    HGrMaterial materials[kWaterFrames];  // slot 0 of every technique; 1 to 31 the frames of technique 1
    HGrModel model;
    wchar_t* dependencies;  // double-NUL list
    wchar_t* texture;       // null: none
    wchar_t* bumpTexture;
    HGrMaterialProgram pixelPrograms[2];
    uint32_t highDetail;
    float level;
    uint32_t technique;  // 0 to 4; kWaterNoTechnique until built
    HGrTexture absorptionTexture;
    HGrTexture fresnelTexture;
    HGrTexture frameTextures[kWaterFrames];
    HGrTexture waterTexture;
    HGrTexture bumpMap;
    HGrTexture target;
    uint32_t targetWidth, targetHeight;
    HGrTexture highlightTexture;
    uint32_t visible;
    HGrMaterialProgram vertexPrograms[2];
};

// The reflection target's size for a screen (both sides above 1, else 0
// x 0) at high (1) or low detail.
void WaterTargetSize(uint32_t screenWidth, uint32_t screenHeight, uint32_t highDetail, uint32_t* width,
                     uint32_t* height);
// Makes the target fit the device's screen; 1 when a new one was made.
uint32_t MapWaterSetReflectionTexture(MapWater* water);

// The generated textures' pixels, level by level (level 0 first).
// Fresnel: 8-bit alpha, 256 x 4. Highlight: 8-bit luminance, 256 x 256.
// Bump: du, dv signed byte pairs, 256 x 256.
ImgBuffer WaterFresnelImage(uint32_t* levels);
ImgBuffer WaterHighlightImage(uint32_t* levels);
ImgBuffer WaterBumpImage(uint32_t* levels);
HGrTexture WaterCreateFresnelTexture();
HGrTexture WaterCreateHighlightTexture();
HGrTexture WaterCreateBumpTexture();
// A 4 x 4 writable texture of one colour (bytes blue, green, red, alpha),
// and its refill.
HGrTexture WaterCreateSolid(const uint8_t colour[4]);
void WaterFillSolid(HGrTexture texture, const uint8_t colour[4]);

// The four programs of the shader techniques: 0 the first pass's pixel
// program, 1 its vertex program, 2 and 3 the second pass's.
enum : uint32_t { kWaterFirstPixel, kWaterFirstVertex, kWaterSecondPixel, kWaterSecondVertex, kWaterProgramCount };
const uint32_t* WaterProgramTokens(uint32_t program, uint32_t* count);
HGrMaterialProgram WaterProgramCreate(uint32_t program);
extern const char* const kWaterConstantNames[25];

// The module-wide wave phases, scroll offsets and animation clock, back
// to their start (for tests).
void WaterResetClocks();
