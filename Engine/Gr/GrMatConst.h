#pragma once
#include <cstdint>

// Named material constants: every distinct name that programs and shader
// chunks read ("waterAbsorption", "lightAmbient", ...) gets a small index,
// handed out 0, 1, 2, ... in order of first registration and never reused,
// and remembers how many 4-float registers it occupies. Names compare
// case-sensitively. Not locked: the interactive thread and the back ends it
// drives call these.

// The index of the name, registering it on first sight. A later call with
// another register count logs and keeps the smaller count. Back-end slot 24.
uint32_t GrMatConstRegister(const char* name, uint32_t registerCount);
// GrMatConstRegister with one register.
uint32_t GrMatConstFind(const char* name);
// The name of an index, or "" for one never handed out. Back-end slot 25.
const char* GrMatConstGetName(uint32_t index);
