#include "FntColor.h"

// No colour table is built yet: nothing ages or goes.
void FntColorAgeTables(uint32_t) {}
