#pragma once
#include <cstdint>
#include "Array.h"

// Precompiled shaders of a material: the "DX9S" chunk of its material file
// holds programs, sampler setups and techniques of passes. The chunk comes
// from a file and is checked whole before anything of it is used.
//
// Layout (little-endian; an offset is a signed word counted from its own
// address; everything it reaches lies inside the chunk):
//   chunk:     "DX9S", size, sampler count, offset of the sampler record
//              offsets, program count, offset of the program record
//              offsets, technique count, offset of the technique offsets
//   sampler:   texture index, state count, offset of the state block
//              (mask of sampler state types, then the values)
//   program:   a Dx9ShaderProgram
//   technique: "TECH", unused, name offset, unused, pass count, offset of
//              the pass offsets, u16 minimum pixel and vertex versions
//   pass:      "PASS", unused, render-state block length and offset,
//              sampler count and offset of its sampler record indices,
//              pixel program index, vertex program index (the program
//              count or above: a generated shader), texture-coordinate
//              stage count, offsets of the stages' source values and of
//              their transform references, shader flags, pass flags

struct Dx9Device;
class CDx9ShaderObject;

enum : uint32_t {
    kDx9ChunkTag = 0x53395844,  // "DX9S"
    kDx9TechniqueTag = 0x48434554,  // "TECH"
    kDx9PassTag = 0x53534150,  // "PASS"
    kDx9MaxStages = 7,
};

// Checks the whole chunk (size from its header): false, with "Invalid
// shader data for %u." logged for programId, on anything out of place.
bool Dx9ShaderChunkCheck(const void* chunk, uint32_t programId);

// The technique to draw with for pixel and vertex shader versions (low 16
// bits of the version tokens) and the technique level quality (0 none, 1
// low, 2 medium, 3 high): -1 for none. The chunk must have passed its check.
int32_t Dx9ShaderChooseTechnique(const void* chunk, uint32_t pixelVersion, uint32_t vertexVersion,
                                 uint32_t quality, uint32_t programId);

// The anisotropy that display settings 12 and 19 force on samplers: 16, 8
// or 4, 0 for none.
uint32_t Dx9ForcedAnisotropy(const Dx9Device* device);

// The sampler table of a pass of a checked chunk: the sampler count n, n
// word offsets of the samplers' blocks, then the blocks, each with room for
// what forced anisotropy (0: none) adds.
void Dx9ShaderSamplerTable(Array<uint32_t>* table, const void* chunk, uint32_t technique, uint32_t pass,
                           uint32_t anisotropy);

// The material's side of a precompiled shader.
struct Dx9ShaderMaterial {
    const void* chunk;  // null without one; kept alive by the material file
    uint32_t shaderFlags;
    uint32_t transformCount;
    const uint32_t* transformRemap;  // transformCount entries
};

// The precompiled shader object of a material program: it enters the
// device's table under programId. It has no passes when the chunk is
// missing or invalid, or no technique suits the device; the caller then
// deletes it and draws with texture stages.
CDx9ShaderObject* Dx9ShaderBinaryCreate(Dx9Device* device, uint32_t programId, const Dx9ShaderMaterial& material);
