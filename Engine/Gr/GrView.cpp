#include "GrView.h"

// No view object is made yet: nothing to free.
void GrViewShutdown() {}
