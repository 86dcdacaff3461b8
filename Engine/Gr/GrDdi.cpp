/*
 * Fills the one callback table that a back end uses to reach the graphics layer, and implements
 * the device slots itself. Each device callback turns the id into a CIGrDevice with GrDeviceFromId
 * and reads or writes that record. Settings are stored per mode, with a bitmask per mode telling
 * which of them are set; the current mode decides which settings reads return, and writes to the
 * current mode can raise dirty bits. The other slots point at functions of the material, geometry,
 * texture, model, performance and view modules.
 */
#include "GrDdi.h"
#include "EdError.h"
#include "GrDeviceLocal.h"
#include "GrDyn.h"
#include "GrFvfConvert.h"
#include "GrGeoset.h"
#include "GrMatConst.h"
#include "GrMaterial.h"
#include "GrMatProgram.h"
#include "GrMatShader.h"
#include "GrModel.h"
#include "GrPerf.h"
#include "GrTex2d.h"
#include "GrTexCube.h"
#include "GrView.h"

// Device resources were lost: nothing of the layer's needs re-making.
static void ResourcesLost(uint32_t) {}

// Hands back the device's own constant storage, not a copy, and writes its length to count, which
// must not be null.
const GrDeviceConstant* GrDdiGetConstants(uint32_t deviceId, uint32_t* count) {
    CIGrDevice* device = GrDeviceFromId(deviceId);
    ASSERT(count);
    *count = device->constants.count;
    return device->constants.data;
}

uint32_t GrDdiGetSetting(uint32_t deviceId, uint32_t setting, uint32_t* value) {
    const CIGrDevice* device = GrDeviceFromId(deviceId);
    ASSERT(device->mode < kGrDeviceModeCount && setting < kGrDeviceSettingCount && value);
    // settingsSet[mode] keeps bit n for setting n. For example, after GrDdiSetSetting for setting
    // 3 in this mode the word has 0x8 set, and only then does a read of setting 3 return 1.
    if (!(device->settingsSet[device->mode] >> setting & 1))
        return 0;
    *value = device->settings[device->mode][setting];
    return 1;
}

uint32_t GrDdiGetMode(uint32_t deviceId, uint32_t* mode) {
    const CIGrDevice* device = GrDeviceFromId(deviceId);
    ASSERT(mode);
    // A mode of kGrDeviceModeCount or above means no current mode; GrDdiGetSetting asserts against
    // that case instead of testing for it.
    if (device->mode >= kGrDeviceModeCount)
        return 0;
    *mode = device->mode;
    return 1;
}

void* GrDdiGetParentWindow(uint32_t deviceId) { return GrDeviceFromId(deviceId)->parentWindow; }

const char* GrDdiGetTitle(uint32_t deviceId) {
    const CIGrDevice* device = GrDeviceFromId(deviceId);
    return device->title ? device->title : "Untitled";
}

// Any mode may be written, not only the current one, so settings can be prepared before
// GrDdiSetMode switches to that mode.
void GrDdiSetSetting(uint32_t deviceId, uint32_t mode, uint32_t setting, uint32_t value, uint32_t markDirty) {
    CIGrDevice* device = GrDeviceFromId(deviceId);
    ASSERT(mode < kGrDeviceModeCount && setting < kGrDeviceSettingCount);
    device->settings[mode][setting] = value;
    // Records that the setting is present for this mode, so a later read of it succeeds once this
    // mode is current.
    device->settingsSet[mode] |= 1u << setting;
    // The back end writes sizes it obtained with the flag (to be applied
    // again) and placements without.
    if (markDirty && mode == device->mode)
        device->dirty |= GrDeviceSettingDirtyBit(setting);
}

void GrDdiSetMode(uint32_t deviceId, uint32_t mode, uint32_t markAllDirty) {
    CIGrDevice* device = GrDeviceFromId(deviceId);
    ASSERT(mode < kGrDeviceModeCount);
    // Switching mode changes which stored settings GrDdiGetSetting reports; dirty bits are raised
    // only when the caller asks for it.
    device->mode = mode;
    if (markAllDirty)
        device->dirty |= kGrDirtyAll;
}

void GrDdiReportReset(uint32_t deviceId) {
    CIGrDevice* device = GrDeviceFromId(deviceId);
    // Each reported reset skips the next present and raises the device's reset count by one.
    device->skipPresent = 1;
    ++device->resetCount;
}

// Aggregate initialization is positional, so these entries must keep the slot order of
// GrDdiCallbacks: entry n fills slot n, and ResourcesLost fills slot 1.
static const GrDdiCallbacks kCallbacks = {
    DdiMaterialGetTextureIds,
    ResourcesLost,
    GrDdiGetConstants,
    GrDdiGetSetting,
    GrDdiGetMode,
    GrDdiGetParentWindow,
    GrDdiGetTitle,
    GrDdiSetSetting,
    GrDdiSetMode,
    GrDdiReportReset,
    GrDdiGeometryFormat,
    GrDdiGeometryIndexCount,
    GrDdiGeometryVertexCount,
    GrDdiGeometryWrite,
    GrFvfPlaneDistances,
    GrFvfConvertVertices,
    DdiGetGeosetIndices,
    DdiGetGeosetVertices,
    GrIdMarkResident,
    DdiGetModelTag,
    GrPerfAdd,
    GrDdiPerfGraphGetInfo,
    GrDdiPerfGraphSetToggles,
    DdiShaderGetPass,
    GrMatConstRegister,
    GrMatConstGetName,
    DdiShaderFindChunk,
    DdiVertexProgramGetInfo,
    DdiPixelProgramGetInfo,
    DdiShaderHasFile,
    DdiTextureDropImage,
    DdiTextureBlt,
    DdiTextureBltImage,
    DdiTextureCubeBlt,
    DdiTextureGetInfo,
    DdiTextureGetFormat,
    DdiTextureGetKind,
    DdiTextureExists,
    DdiGetViewMatrices,
    DdiGetPartDepthPlanes,
    DdiGetPartTransforms,
    DdiGetPartDeviceMatrices,
    DdiGetBumpMatrices,
    DdiGetTextureMatrices,
};

// Each call returns the address of the same static table.
const GrDdiCallbacks* GrDdiGetCallbacks() { return &kCallbacks; }
