#pragma once
#include <cstdint>
#include "Array.h"

// Turns a texture file shipped with only its top levels into one with the
// whole mip chain: the missing levels are made from the last stored one
// through "ARGB 8888", encoded in the file's block format, and the file is
// written again as "ATEX". The stored levels are written back as they were
// read, so the new file begins with the shipped bytes when the shipped
// file came from the same writer.

// The state of a bloat spread over several calls; only DnBloat touches it.
struct DnBloatState;

// Without a state pointer, does the whole bloat and returns the write's
// result (1, or 0). With one, each call does the next step: the first
// (with *state null) reads the data, later calls ignore it; every call
// returns 1 until the last, which writes, frees the state, clears *state
// and returns the write's result. Bytes that are no texture file give 0
// with a log line, everything freed and *state cleared. The output's
// contents are replaced only by a successful write.
int DnBloat(uint32_t bytes, const void* data, Array<uint8_t>* out, DnBloatState** state);
