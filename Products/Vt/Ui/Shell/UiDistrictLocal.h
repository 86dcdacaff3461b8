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

    // The drop-down's: the remembered international choice, the UI's
    // language, the map's type and where the player is.
    uint32_t (*prGetNumber)(uint32_t number);
    uint32_t (*uiLanguage)();
    uint32_t (*mapType)(uint32_t map);  // 0 for a map without a row
    uint32_t (*playerMap)();
    uint32_t (*playerLanguage)();
    int32_t (*playerDistrict)();
    void (*frBroadcast)(uint32_t code, uintptr_t wparam, uintptr_t lparam);
};

UiDistrictServices* UiDistrictGetServices();
const UiDistrictServices& UiDistrictRealServices();
