/*
 * Holds one wind vector in a file-static array, copied component by component.
 */
#include "MdlWind.h"
#include "EdError.h"

static float s_wind[3];

void ModelSetWind(const float wind[3]) {
    ASSERT(wind);
    for (int i = 0; i < 3; ++i)
        s_wind[i] = wind[i];
}

void ModelGetWind(float wind[3]) {
    ASSERT(wind);
    for (int i = 0; i < 3; ++i)
        wind[i] = s_wind[i];
}
