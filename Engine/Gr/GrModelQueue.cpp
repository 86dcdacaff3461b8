#include "GrModelQueue.h"

// No model is ever queued yet: every row is empty.
void GrModelQueueClear(uint32_t) {}
