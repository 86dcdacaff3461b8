#pragma once
#include <cstdint>

// The services the district controls call, as one table of the real
// functions; tests put doubles in its place.
struct UiDistrictServices {
    int32_t (*accountTerritory)();
    int32_t (*currentTerritory)();
    uint32_t (*countsState)(int32_t map, int32_t territory);
    uint32_t (*countsGet)(int32_t map, int32_t territory, uint32_t language);
    void (*countsRequest)(int32_t map, int32_t territory);
};

UiDistrictServices* UiDistrictGetServices();
const UiDistrictServices& UiDistrictRealServices();
