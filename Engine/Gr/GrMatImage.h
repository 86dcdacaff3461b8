#pragma once
#include <cstdint>
#include "Array.h"

// Built-in compiled materials: the whole image of a material file ("AMAT")
// for GrMaterialCreateCompiled, written by the module that owns the look.
// The image holds the header, an optional texture-stage list that devices
// without pixel shaders draw, and a shader chunk of one technique whose
// passes run shader model 1.1 programs.

// A named constant a program reads: count registers from reg on. Matrices
// go by their whole name ("grWorldViewProj", 4 registers).
struct GrMatImageConstant {
    const char* name;
    uint32_t reg;
    uint32_t count;
    const float* value;  // non-null: a fixed vector the program defines itself (count 1)
};

// Program tokens as the device takes them, the version token first and
// the end token last; vertex programs may hold the fog instruction
// (expanded by the writer).
struct GrMatImageProgram {
    const uint32_t* tokens;
    uint32_t tokenCount;
    const GrMatImageConstant* constants;
    uint32_t constantCount;
};

enum GrMatImageBlend : uint32_t {
    kGrMatImageOpaque,    // the pass replaces what is below it
    kGrMatImageAdd,       // the pass adds its colour
    kGrMatImageAlpha,     // the pass blends by its alpha
    kGrMatImageModulate2x,  // the pass scales what is below by twice its colour: 0.5 keeps it
};

struct GrMatImagePass {
    const GrMatImageProgram* vertex;  // never null
    const GrMatImageProgram* pixel;   // never null
    uint32_t textureCount;            // at most 7; stage s samples the material's texture textures[s]
    const uint32_t* textures;
    uint32_t clampMask;               // bit s: stage s clamps its coordinates (else wraps)
    uint32_t blend;                   // GrMatImageBlend
    uint32_t passFlags;               // 0x80, 0x100, 0x200: fog colour black, mid-grey, white
};

// The fixed-function form: per-texture combine instructions in the file's
// coding (ops 0..15, file stage flags, coordinate set of each).
struct GrMatImageStages {
    uint32_t count;
    const uint32_t* ops;
    const uint32_t* flags;
    const int32_t* coordSets;
    const int32_t* textures;
};

struct GrMatImageDesc {
    uint8_t coordSets;     // texture coordinate sets the material's vertices carry (at most 8)
    uint8_t textureCount;  // textures the material expects
    uint8_t sortCode;      // header sort code 0..11
    uint16_t flags;        // header flags
    uint16_t cubeMask;     // bit i: texture i is a cube texture
    const GrMatImageStages* stages;  // null: no fixed-function form
    uint32_t passCount;              // 1..4
    const GrMatImagePass* passes;
};

// Writes the image into out (emptied first). The technique asks for pixel
// and vertex shader 1.1.
void GrMatImageWrite(const GrMatImageDesc& desc, Array<uint8_t>* out);
