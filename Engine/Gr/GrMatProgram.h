#pragma once
#include <cstdint>
#include "Array.h"
#include "Handle.h"

// Material programs ('grmp'): a compiled vertex (kind 0) or pixel (any
// other kind) shader as bytecode, with the names of the material constants
// it reads. Programs are interned: equal bytecode of the same kind is one
// object (the first program's names stay), an id object of type 8 for
// vertex and 9 for pixel programs. Equal name lists are one list too.
using HGrMaterialProgram = HHandle;

// Null when size is 0, bytecode is null, or constantCount is non-zero with
// null names. Bytes and names are copied. Interactive thread only.
HGrMaterialProgram GrMaterialProgramCreate(int32_t kind, uint32_t size, const void* bytecode,
                                           uint32_t constantCount, const char* const* names);

// Vertex programs may hold the fog instruction: the token 0xF000, a mode
// word and a destination register token, which writes the vertex's fog
// factor (1 no fog, 0 all fog colour). GrMaterialProgramCreate replaces it
// with this before the program is kept; the modes in use are 2, 7, 15 and
// 31. Programs without it are left as they are.
void GrMatProgramExpandFog(Array<uint8_t>* bytecode);

// Back-end slots 27 and 28, by program id: the bytecode and its size, and
// the constant names (count 0 and null without any). An id that names no
// program of the type is fatal.
void DdiVertexProgramGetInfo(uint32_t id, uint32_t* size, const void** bytecode, uint32_t* constantCount,
                             const char* const** names);
void DdiPixelProgramGetInfo(uint32_t id, uint32_t* size, const void** bytecode, uint32_t* constantCount,
                            const char* const** names);
