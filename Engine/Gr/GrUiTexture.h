#pragma once
#include <cstdint>
#include "GrTex.h"

// The picture by which the user interface shows a model: up to two
// textures, from the streams 1 and 12 that the content archive keeps for a
// model's file id (unpacked from the model on first need), or, for a disk
// path, from the model file's picture chunk (first output only).

// Both outputs are cleared first; either may be null when not wanted. For
// a file id: non-zero when the last stream asked for exists and loads (0
// when the model has no picture). For a disk path the result is 0 and the
// output tells: none for a file without a well-formed picture chunk, the
// placeholder texture for a picture that does not decode into a texture.
int32_t LoadUiTextureFile(const wchar_t* name, HGrTexture* first, uint32_t firstFlags, HGrTexture* second,
                          uint32_t secondFlags);
