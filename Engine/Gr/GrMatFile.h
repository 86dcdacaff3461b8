#pragma once

// Once per frame: the pending material file loads.
void GrMatPollFileLoads();
