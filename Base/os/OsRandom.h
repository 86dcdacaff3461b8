#pragma once
#include <cstdint>

// The system's cryptographic random source. Fills length bytes; false when
// the source failed, and the buffer's contents are then unspecified.
bool OsRandomBytes(void* buffer, uint32_t length);
