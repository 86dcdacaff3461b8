#include "GrTexCube.h"

// No cube texture exists yet: nothing loads.
void GrTexCubePollFileLoads() {}
