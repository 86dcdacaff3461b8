#pragma once
#include "ExeBackEnd.h"
#include <cstdint>

// Writes every slot of the executive's operations table with the Win32
// back end's operations. Called once, from the executive's static
// initialiser, before any other thread exists.
void W9xFillBackEndOps(ExeBackEndOps* ops);

// The socket library, version 1.1: 0 on success with the granted version
// word in *granted, else the library's last error.
uint32_t W9xSocketStartup(uint16_t* granted);
void W9xSocketCleanup();
