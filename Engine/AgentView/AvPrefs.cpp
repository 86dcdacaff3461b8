#include "AvApi.h"
#include "EdError.h"

// The views' shadow quality 0-4, read by the shadow module when it joins.
// The first argument names the preference set: only the player's (0).

namespace {
uint32_t s_shadows = 2;
}

uint32_t AvPrefsGetShadows(uint32_t which) {
    ASSERT(which == 0);
    return s_shadows;
}

void AvPrefsSetShadows(uint32_t which, uint32_t quality) {
    ASSERT(which == 0);
    ASSERT(quality <= 4);
    s_shadows = quality;
}
