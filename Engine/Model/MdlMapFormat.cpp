#include "MdlMapFormat.h"
#include "EdError.h"

static uint32_t s_mapFormat;

void ModelSetMapFormat(uint32_t mode) {
    ASSERT(mode <= 1);
    // Nothing is cached by format yet; a change is where a cache of models
    // read under the other format would be let go.
    s_mapFormat = mode;
}

uint32_t ModelGetMapFormat() {
    return s_mapFormat;
}
