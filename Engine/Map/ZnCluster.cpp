#include "EdError.h"
#include "Zn.h"

struct ZnSheet {
    uint32_t width, height;
};

void ZnClusterReleaseAll(ZnZones* zones) {
    ASSERT(zones);
    delete zones->sheet;
    zones->sheet = nullptr;
}
