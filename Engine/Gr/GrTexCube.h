#pragma once

// Once per frame, after the 2-D texture work: cube texture file loads.
void GrTexCubePollFileLoads();
