#pragma once
#include <cstdint>
#include <vector>

// Shader objects of materials made from programs: one vertex program and
// an optional pixel program per pass, fetched from the graphics layer by
// id, with the pass's textures, samplers and blend from its stage records.

struct Dx9Device;
class CDx9ShaderObject;
struct GrMatStageRecord;

// A program blob for the shader cache from a program's bytecode and the
// names of its constant registers (name i is read from register i). Rows
// of a well-known matrix ("grWorldViewProjT0", "grWorldViewProjT1", ...
// in consecutive registers from row 0) become that matrix over as many
// registers; "grCamera" is the camera position and "grFogColor" the haze
// colour; "grZhot" (0, 0.5, 1, 2), "grOne" (1, 1, 1, 1) and "grHalf"
// (0.5 in all four) are defined in the program itself. A row out of that
// order is dropped, logged.
std::vector<uint8_t> Dx9ProgramBlob(const void* bytecode, uint32_t size, uint32_t constantCount,
                                    const char* const* names);

// True when the pass-end record of a pass names programs.
bool Dx9PassHasPrograms(const GrMatStageRecord* records, uint32_t count);

// True when the shader's first pass names programs.
bool Dx9ShaderHasPrograms(Dx9Device* device, uint32_t shaderId);

// The object of a program shader (it enters the device's table); it has
// no passes when a pass cannot be drawn.
CDx9ShaderObject* Dx9ShaderProgramsCreate(Dx9Device* device, uint32_t shaderId);
