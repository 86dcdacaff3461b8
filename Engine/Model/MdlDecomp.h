#pragma once
#include <cstdint>
#include "GrTex.h"

// What a model file carries beside its geometry for the user interface.

// Copies the picture chunk (4003) of the model file id's shipped stream
// into stream 1 of the same id, and the extra chunk (4010), when there is
// one, into stream 12. 0 when the file cannot be read or has no picture.
// The default archive must be open for writing.
uint32_t IMdlDecompUnpackUiImpostor(uint32_t fileId);

// A new white 4 x 4 texture for a model picture that could not be read.
HGrTexture MdlPlaceholderTexture(uint32_t flags);
