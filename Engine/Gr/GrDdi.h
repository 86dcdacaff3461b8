#pragma once
#include <cstdint>
#include "GrPerfGraph.h"

// The table through which a back end reads the graphics layer's objects by
// id; packet 12 hands it over. Slots that the layer does not fill yet are
// null.

struct GrDeviceConstant {
    float v[4];
};

struct GrDdiCallbacks {
    const void* materialGetTextureIds;                                                           // 0
    void (*resourcesLost)(uint32_t deviceIndex);                                                 // 1
    const GrDeviceConstant* (*getConstants)(uint32_t deviceId, uint32_t* count);                  // 2
    uint32_t (*getSetting)(uint32_t deviceId, uint32_t setting, uint32_t* value);                 // 3
    uint32_t (*getMode)(uint32_t deviceId, uint32_t* mode);                                       // 4
    void* (*getParentWindow)(uint32_t deviceId);                                                  // 5
    const char* (*getTitle)(uint32_t deviceId);                                                   // 6
    void (*setSetting)(uint32_t deviceId, uint32_t mode, uint32_t setting, uint32_t value, uint32_t markDirty);  // 7
    void (*setMode)(uint32_t deviceId, uint32_t mode, uint32_t markAllDirty);                     // 8
    void (*reportReset)(uint32_t deviceId);                                                       // 9
    const void* geometry[8];                                                                      // 10-17
    void (*markResident)(uint32_t deviceId, uint32_t type, uint32_t id);                          // 18
    const void* getModelTag;                                                                      // 19
    uint32_t (*perfAdd)(uint32_t counter, uint32_t amount);                                       // 20
    void (*perfGraphGetInfo)(uint32_t graphId, GrPerfGraphInfo* info);                            // 21
    void (*perfGraphSetToggles)(uint32_t graphId, int32_t mask);                                  // 22
    const void* materials[21];                                                                    // 23-43
};
static_assert(sizeof(GrDdiCallbacks) == 44 * sizeof(void*));

// The one table of the program.
const GrDdiCallbacks* GrDdiGetCallbacks();

// Callbacks of the device (slots 2 to 9): the back end reports the device
// by id.
const GrDeviceConstant* GrDdiGetConstants(uint32_t deviceId, uint32_t* count);
// 0 (output untouched) when the setting is unset in the current mode.
uint32_t GrDdiGetSetting(uint32_t deviceId, uint32_t setting, uint32_t* value);
// 0 (output untouched) without a current mode.
uint32_t GrDdiGetMode(uint32_t deviceId, uint32_t* mode);
void* GrDdiGetParentWindow(uint32_t deviceId);
const char* GrDdiGetTitle(uint32_t deviceId);  // "Untitled" without a title
// Stores a setting; with markDirty, as the device's own write would.
void GrDdiSetSetting(uint32_t deviceId, uint32_t mode, uint32_t setting, uint32_t value, uint32_t markDirty);
void GrDdiSetMode(uint32_t deviceId, uint32_t mode, uint32_t markAllDirty);
// The back end reset its device: the next present is skipped.
void GrDdiReportReset(uint32_t deviceId);
