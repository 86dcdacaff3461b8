#include "GrDebug.h"

// No mode builds a view yet.
CIGrDebugView* GrDebugViewCreate(uint32_t) { return nullptr; }
