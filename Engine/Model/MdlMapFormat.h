#pragma once
#include <cstdint>

// Whether the loaded map's parameters are of the current version (mode 1)
// or older (mode 0, also with no map): models placed on an older map are
// read the older way. Main thread only.
void ModelSetMapFormat(uint32_t mode);
uint32_t ModelGetMapFormat();
