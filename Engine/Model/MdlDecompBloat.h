#pragma once
#include "Riff.h"
#include <cstdint>

// The bloat of a shipped model file (stream 0 of its archive entry, a
// container of kind 2 or 5) into its working streams: stream 2 (geometry,
// model data and name lists) and stream 11 (collision, bounds and
// signatures), and for kind 5 the UI impostor streams 1 and 12.

enum : uint32_t {
    kMdlStreamUiImpostor = 1,
    kMdlStreamBloatedModel = 2,
    kMdlStreamUiImpostorExtra = 12,
    kMdlStreamCollision = 11,
};

struct ModelBloatState;

// 1 on success, 0 when a conversion failed (its working chunk is written
// empty and reported). With a slot, a kind-5 file is bloated over two
// calls: the first writes streams 2 and 11 and keeps its state in the slot,
// the second (same bytes, kept alive) writes the impostor streams; the slot
// is cleared when the bloat is done. Streams are written only into an
// archive that lends write access.
int ModelBloatFile(uint32_t fileId, uint32_t size, const void* data, ModelBloatState** slot);

// The shipped chunks of source converted into container a (stream 2) and
// container b (stream 11); 1 when every conversion succeeded. fileId is the
// model's own (animation files never combine it into itself).
int ModelBloatChunks(const wchar_t* displayName, uint32_t fileId, HRiff source, HRiff a, HRiff b);

// "%#08x" of the id for a file-id name, else the name itself.
void ModelDisplayName(const wchar_t* name, wchar_t* out, uint32_t capacity);
