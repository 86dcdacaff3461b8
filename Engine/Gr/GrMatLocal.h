#pragma once
#include <cstdint>
#include "GrId.h"
#include "GrMatShader.h"

// The material shader objects behind the shader ids, shared by the material,
// material-file and shader sources of the layer.

// Shader flag bits that the layer itself derives or tests.
enum : uint32_t {
    kGrMatShaderClassDefault = 0x4,
    kGrMatShaderClassSpecial = 0x8,
    kGrMatShaderClassOverlay = 0x10,
    kGrMatShaderBump = 0x4000,
    kGrMatShaderFactorItem = 0x20000,
    kGrMatShaderFactorZero = 0x40000,
    kGrMatShaderLit = 0x80000,
    kGrMatShaderGenerated = 0x100000,
    kGrMatShaderMixed = 0x400000,
    kGrMatShaderTranslucent = 0x4000000,
    kGrMatShaderBlended = 0x8000000,
    kGrMatShaderPrograms = 0x10000000,
    kGrMatShaderPixelPrograms = 0x20000000,
    kGrMatShaderWireframe = 0x40000000,
};

// What every kind keeps of the flags it was created with.
constexpr uint32_t kGrMatShaderCreateMask = 0x3381B9FE;

// An interned shader, id type 7 once registered. It is created with no
// reference; each material holds one.
class CGrMatShader : public CIGrIdObject {
public:
    uint32_t flags = 0;
    uint32_t texCoordCount = 0;
    uint32_t transformCount = 0;

    // counts[pass]: the caller's room on entry, the records written on
    // success. 0 when the pass cannot be given.
    virtual uint32_t GetPass(uint32_t pass, uint32_t* counts, GrMatStageRecord* records, uint32_t* last) = 0;
    // The textures used at a level (bit i = texture i).
    virtual uint32_t GetLevelMask(uint32_t) { return 0xFFFFFFFFu; }
    virtual uint32_t HasFileData() { return 0; }
    // Shaders with file data: the chunk with the tag (loading the file
    // first), and the texture transform remap table.
    virtual const void* FindChunk(uint32_t, uint32_t* transformCount, const uint32_t** transformRemap) {
        *transformCount = 0;
        *transformRemap = nullptr;
        return nullptr;
    }
};

// The shader of a live id (fatal otherwise, after the id layer's message).
CGrMatShader* GrMatShaderFromId(uint32_t id);

// Material flags and sort order (0 = default) to the shader flag word, for
// op, staged and program shaders; the builders apply their masks.
uint32_t GrMatShaderFlagsFromMaterial(uint32_t materialFlags, uint32_t sortOrder);

// The per-texture stage flag rules: 0x200000 needs one of 0x7; one of 0x7
// goes with one of 0x78 and the other way round; 0x8 and 0x20 exclude each
// other, as do 0x10 and 0x40; 0x100000 excludes 0x7; and across the list
// 0x100000 excludes every 0x18. The check form asserts them.
bool GrMatStageFlagsFit(uint32_t count, const uint32_t* stageFlags);
void GrMatCheckStageFlags(uint32_t count, const uint32_t* stageFlags);

// The builders return the interned shader without adding a reference. Null
// optional arrays read as zeros; ops below 16, colour and alpha operations
// and blend modes at most 23 (asserted).
CGrMatShader* GrMatBuildOpShader(uint32_t count, const uint32_t* ops, const uint32_t* stageFlags,
                                 const int32_t* coordSets, const int32_t* transforms, uint32_t shaderFlags);
// passStageCounts sum to stageCount; textureIndices -1 for stages without
// texture. The used coordinate sets must be 0..n-1 without a gap.
CGrMatShader* GrMatBuildStagedShader(uint32_t passCount, const uint32_t* blends, const uint32_t* passStageCounts,
                                     uint32_t stageCount, const int32_t* textureIndices, const uint32_t* args,
                                     const uint32_t* colourOps, const uint32_t* alphaOps, const uint32_t* stageFlags,
                                     const int32_t* coordSets, const int32_t* transforms, uint32_t shaderFlags);
// Vertex programs are required (each held by the shader); pixelPrograms
// may be null or hold nulls. The stage arrays run over the textures of all
// passes (the sum of passTextureCounts).
CGrMatShader* GrMatBuildProgramShader(uint32_t passCount, CIGrIdObject* const* vertexPrograms,
                                      CIGrIdObject* const* pixelPrograms, const uint32_t* passTextureCounts,
                                      const uint32_t* stageFlags, const int32_t* coordSets,
                                      const int32_t* transforms, const uint32_t* blends, uint32_t shaderFlags);

// Words 0 and 5 to 8 of the records the stage compiler wrote for a pass of
// count records (the last one its end), and the argument bits and operation
// fall-backs of each stage. coordSets and transforms are per instruction,
// indexed by word 4; the caller rewrites word 4 afterwards where it needs.
void GrMatFinishCompiledPass(GrMatStageRecord* records, uint32_t count, const int32_t* coordSets,
                             const int32_t* transforms);

