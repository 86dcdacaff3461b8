#include "AvApi.h"
#include "AvShadow.h"
#include "EdError.h"

// The views' shadow quality 0-4 is the shadow module's own. The first
// argument names the preference set: only the player's (0).

uint32_t AvPrefsGetShadows(uint32_t which) {
    ASSERT(which == 0);
    return AvShadowGetQuality();
}

void AvPrefsSetShadows(uint32_t which, uint32_t quality) {
    ASSERT(which == 0);
    ASSERT(quality <= 4);
    AvShadowSetQuality(quality);
}
