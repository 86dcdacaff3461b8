#pragma once
#include "Array.h"
#include <cstdint>

// The vertex shader generator's state and its building blocks, for its own
// source file and its tests. One generation lives on the caller's stack.

// Derived quantities, each emitted once into a temporary kept to the end.
enum Dx9ShaderGenValue : uint32_t {
    DX9_GEN_POS_WORLD,       // Pw
    DX9_GEN_POS_VIEW,        // Pv
    DX9_GEN_POS_CLIP,        // Pc, only beside a projected-depth source
    DX9_GEN_NORMAL_WORLD,    // Nw
    DX9_GEN_NORMAL_VIEW,     // Nv
    DX9_GEN_NORMAL_TANGENT,  // Nt
    DX9_GEN_EYE_WORLD,       // Ew
    DX9_GEN_EYE_VIEW,        // Ev
    DX9_GEN_EYE_OBJECT,      // Eo
    DX9_GEN_EYE_TANGENT,     // Et
    DX9_GEN_HALF_WORLD,      // Hw
    DX9_GEN_HALF_OBJECT,     // Ho
    DX9_GEN_HALF_TANGENT,    // Ht
    DX9_GEN_HALF_VIEW,       // Hv
    DX9_GEN_LIGHT_OBJECT,    // Lo
    DX9_GEN_LIGHT_TANGENT,   // Lt
    DX9_GEN_LIGHT_WORLD,     // Lw
    DX9_GEN_FACING,          // F
    DX9_GEN_VIEW_DEPTH,      // D
    DX9_GEN_TANGENT,         // T, unpacked from the packed frame
    DX9_GEN_BINORMAL,        // B
    DX9_GEN_NORMAL,          // N
    DX9_GEN_VALUE_COUNT
};
static_assert(DX9_GEN_VALUE_COUNT == 22);

constexpr uint32_t kDx9GenConstIdCount = 54;  // well-known ids; 53 is the bone palette
constexpr uint32_t kDx9GenNone = 0xFFFFFFFF;

struct Dx9ShaderGen {
    // Source token of the first register of each well-known id, or none.
    uint32_t constRegister[kDx9GenConstIdCount];
    Array<float> pool{64};  // literal scalars, each once
    // Token positions that name a pool entry, rewritten at the end.
    Array<uint32_t> poolRefs{64};
    uint32_t nextRegister;  // next free constant register
    Array<uint32_t>* constantMap;
    uint32_t boneCount;
    uint32_t normaliseTangent;  // always 1: tangent-space vectors are renormalised
    Array<uint32_t>* tokens;
    uint32_t skinned;
    uint32_t tempsInUse;  // bit n: rn busy
    uint32_t deviceFormat;
    uint32_t key;
    uint32_t values[DX9_GEN_VALUE_COUNT];  // register token of each derived quantity, or none
};

// Empties tokens (keeping at least 512 tokens of capacity) and writes the
// version token.
void Dx9ShaderGenBegin(Dx9ShaderGen* gen, Array<uint32_t>* tokens, Array<uint32_t>* constantMap,
                       uint32_t key, uint32_t deviceFormat, uint32_t boneCount);
// Source token of row 0 of the block of a well-known id, handed out on
// first use (id 53: register 53, three registers per bone).
uint32_t Dx9ShaderGenBlock(Dx9ShaderGen* gen, uint32_t id, uint32_t count);
// A source token naming a pool scalar; rewritten to a constant register at
// the end.
uint32_t Dx9ShaderGenScalar(Dx9ShaderGen* gen, float value);
// Temporaries as source tokens.
uint32_t Dx9ShaderGenTempTake(Dx9ShaderGen* gen);
void Dx9ShaderGenTempRelease(Dx9ShaderGen* gen, uint32_t temp);
// Writes the end token, places the pool and inserts its def instructions.
void Dx9ShaderGenFinish(Dx9ShaderGen* gen);
