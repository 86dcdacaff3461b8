#pragma once
#include <cstdint>

// The standard CRC-32 (reflected polynomial 0xEDB88320, value inverted on
// entry and exit). Chainable: pass an earlier result to go on over more
// bytes, 0 to start. No bytes leave crc unchanged, so callers need no
// special case. Keeps no state: any thread may call it.
uint32_t CrcCompute(uint32_t crc, const void* bytes, uint32_t length);
