#pragma once
#include <cstdint>
#include "Array.h"

// Materials without precompiled shaders draw through the fixed-function
// texture stages: each pass of the material is a list of stage records and
// a pass-end record, translated once into compact state blocks that
// beginning the pass replays.

struct Dx9Device;
struct Dx9PassInfo;
struct GrMatStageRecord;
class CDx9ShaderObject;

// What of the device the translation reads.
struct Dx9StageDevice {
    uint32_t compatFlags;    // 0x400: no bump environment maps
    uint32_t capsFlags;      // anisotropy 0x2, 0x4, 0x8
    uint32_t anisotropyOn;   // display setting 12 is 1
};

// Appends to words the data of pass (0-7) from recordCount records (the
// stages, then the pass-end record) with the shader flags the material
// reported: false, with words as they were, when a record cannot be drawn
// with texture stages. The data: blend mode, pass flags, shader flags;
// per record its texture-coordinate source, its texture index, its
// texture-matrix id; per stage its stage block and sampler block; an empty
// pair for the stage after the last; the render-state block.
bool Dx9ShaderStageTranslate(Array<uint32_t>* words, const GrMatStageRecord* records, uint32_t recordCount,
                             uint32_t pass, uint32_t shaderFlags, const Dx9StageDevice& device);

// Replays pass data (from its first word, for stageCount stages) on the
// device and fills the pass's outputs; the arrays point into words.
void Dx9ShaderStageBeginPass(Dx9Device* device, const uint32_t* words, uint32_t stageCount, Dx9PassInfo* info);

// The texture-stage object of a material's shader: every pass is built at
// once, each with as many stages as the device has, fewer when a stage
// cannot be drawn. It enters the device's table under shaderId and is
// marked resident; it may end with no passes.
CDx9ShaderObject* Dx9ShaderStageCreate(Dx9Device* device, uint32_t shaderId);
