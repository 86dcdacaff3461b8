#include "GrTextModel.h"

// No text model exists yet: nothing ages.
void GrFontEndFrame() {}
