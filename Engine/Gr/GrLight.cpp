#include "GrLight.h"

// No light is ever chosen yet: no slot has an owner and no frame counts.
void GrLightReleaseSlots() {}
void GrLightEndFrame() {}
