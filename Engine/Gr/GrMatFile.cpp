#include "GrMatFile.h"

// No material file is loaded yet: nothing pends.
void GrMatPollFileLoads() {}
