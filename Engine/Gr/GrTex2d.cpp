#include "GrTex2d.h"

// No texture exists yet: no budget is spent, nothing loads, nothing changed.
void GrTexResetWorkBudget() {}
void GrTexFrameWork() {}
void GrTexFlushDirty() {}
