#pragma once
#include <cstdint>

// What the effect tables and the material builds share inside the module.

// A name of the effect file may only name a file under the art root: not
// empty, not absolute, no drive, share or stream, no ".." component.
bool MdlEffectNameIsSafe(const wchar_t* name);
// The art root joined with a safe relative name; false when the name is not
// safe or the result does not fit.
bool MdlEffectJoinArtRoot(const wchar_t* relative, wchar_t* out, uint32_t capacity);

// The start-up material program: shader model 1.1 vertex bytecode built
// with the project, reading its constants by the names below (register i
// holds name i).
constexpr uint32_t kMdlStartProgramConstantCount = 12;
const void* MdlStartProgram();
uint32_t MdlStartProgramSize();
const char* const* MdlStartProgramConstants();
