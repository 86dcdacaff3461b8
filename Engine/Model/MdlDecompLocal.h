#pragma once
#include "MdlChunkLocal.h"

// The cloth section of a geometry chunk (u32 size, u32 count, pieces):
// shipped pieces in, working pieces out with the section's new size. 0 when
// the section does not fit or holds a piece that cannot be rebuilt.
int ModelDecompClothSection(MdlCursor* cursor, Array<uint8_t>* out);
