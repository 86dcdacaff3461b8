#pragma once
#include <cstdint>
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

// Back-end slots 27 and 28, by program id: the bytecode and its size, and
// the constant names (count 0 and null without any). An id that names no
// program of the type is fatal.
void DdiVertexProgramGetInfo(uint32_t id, uint32_t* size, const void** bytecode, uint32_t* constantCount,
                             const char* const** names);
void DdiPixelProgramGetInfo(uint32_t id, uint32_t* size, const void** bytecode, uint32_t* constantCount,
                            const char* const** names);
