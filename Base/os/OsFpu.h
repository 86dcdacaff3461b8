#pragma once
#include <cstdint>

// Graphics drivers and window procedures may leave the x87 precision changed;
// callers save it before such a call and restore it after. Only the
// precision-control bits (0x300 of the control word) are read or written.
uint32_t OsFpuPrecisionSave();
// Returns the bits found before restoring; the control word is written only
// when they differ.
uint32_t OsFpuPrecisionRestore(uint32_t bits);
