#pragma once
#include <cstdint>

// Unpredictable bytes for key seeds and nonces: XORs them into length bytes
// of buffer (whose old contents are stirred into the process's pool
// first). Any thread; length 0 changes nothing.
void EntropyRandomBytes(uint32_t length, void* buffer);
void EntropyRandomU32(uint32_t* out);
