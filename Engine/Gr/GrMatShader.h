#pragma once
#include <cstdint>

// How a material is drawn, as the back ends read it by shader id (id type
// 7): passes of texture stages or of material programs, travelling as
// nine-word stage records, and the shader flag word of the draw code.

// One texture stage, or the record that ends a pass (alphaOp == 24). The
// layout is the wire between the graphics layer and its back ends.
struct GrMatStageRecord {
    int32_t args;           // argument-source bits; pass end: 0x7FFFFFFF, or 0 in compiled passes
    int32_t colourOp;       // 0..23; pass end: the pass's blend mode
    int32_t alphaOp;        // 0..23, 16 = none; pass end: 24
    int32_t flags;          // stage flags; pass end: the pass's 0x80000 and 0x400000 marks
    int32_t texture;        // index in the material's texture set, -1 = none
    int32_t coordSet;       // >= 0 a vertex set; -1, -2, -3 generated; 0x7FFFFFFF none
    int32_t transform;      // texture transform, -1 = none; pass end: 0x7FFFFFFF
    int32_t vertexProgram;  // pass end of program passes: the vertex program id; else -1
    int32_t pixelProgram;   // pass end of program passes: the pixel program id or -1; else -1
};
static_assert(sizeof(GrMatStageRecord) == 36);

// Where a stage's arguments come from (a stage record's args word). The
// First bits are read on the first stage of a pass only.
enum GrMatStageArgs : int32_t {
    kGrMatArgTextureColour = 0x1,
    kGrMatArgTextureAlpha = 0x2,
    kGrMatArgItemColour = 0x4,
    kGrMatArgItemAlpha = 0x8,
    kGrMatArgLitColour = 0x10,
    kGrMatArgLitAlpha = 0x20,
    kGrMatArgFirstItemColour = 0x100,  // the colour also modulated by the item colour
    kGrMatArgFirstItemAlpha = 0x200,
    kGrMatArgFirstLitColour = 0x400,   // the colour also modulated by the lit colour
    kGrMatArgFirstLitAlpha = 0x800,
    // A stage that reads any of these makes the shader take the item
    // colour, or the lit colour.
    kGrMatArgsItem = kGrMatArgItemColour | kGrMatArgItemAlpha | kGrMatArgFirstItemColour | kGrMatArgFirstItemAlpha,
    kGrMatArgsLit = kGrMatArgLitColour | kGrMatArgLitAlpha | kGrMatArgFirstLitColour | kGrMatArgFirstLitAlpha,
};

constexpr int32_t kGrMatPassEnd = 24;     // alphaOp of the record that ends a pass
constexpr int32_t kGrMatNoSet = 0x7FFFFFFF;

// A material file's chunk tag from its four characters, as the file stores
// them ("DX9S" is GrMatChunkTag('D', 'X', '9', 'S')).
constexpr uint32_t GrMatChunkTag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Back-end slot 23. counts[pass] holds, on entry, the number of records the
// caller has room for in records and, on return, the number written; the
// counts of the earlier passes must be what earlier calls returned. 1 with
// the pass; 0 when the shader cannot give it (no room, or a compiled shader
// without a stage list): then, given room for 2 records, the default pass
// (one stage and its pass end) is written and counts[pass] is 2, else
// counts[pass] is 0 and nothing is written. Either way shaderFlags receives
// the shader's flag word and last whether no pass follows. A pass index
// beyond the last pass of a staged or program shader is fatal.
uint32_t DdiShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* counts, GrMatStageRecord* records,
                          uint32_t* shaderFlags, uint32_t* last);

// Back-end slot 26, for a shader with material-file data (fatal otherwise):
// the chunk of the file with the tag (it points at the chunk's tag; the
// size and body follow), or null. Also the shader's flags and its texture
// transform remap table (count and entries). Loads a pending file at once.
const void* DdiShaderFindChunk(uint32_t shaderId, uint32_t tag, uint32_t* shaderFlags, uint32_t* transformCount,
                               const uint32_t** transformRemap);

// Back-end slot 29: 1 when the shader draws from material-file data.
uint32_t DdiShaderHasFile(uint32_t shaderId);
