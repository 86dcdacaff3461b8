/*
 * Builds the screenshot services table from the engine's real functions. Most entries are thin
 * wrappers that pass a null device to the graphics device calls or adapt a signature. s_services
 * starts as a copy of kReal; tests overwrite entries through UiScreenshotGetServices and can
 * restore them from UiScreenshotRealServices.
 */
#include "UiScreenshotLocal.h"
#include "AvManager.h"
#include "AvShadow.h"
#include "CommCli.h"
#include "FrCache.h"
#include "FrCursor.h"
#include "GrDevice.h"
#include "GrImage.h"
#include "InInstall.h"
#include "Map.h"
#include "MdlDetail.h"
#include "Param.h"

// The real services of screenshots.

static uint32_t BmpSwitch() { return ParamGetFlag(kParamBmp); }
static void MapApply() { MapApplyTerrainPreference(); }
static uint32_t DeviceMode() { return GrDeviceGetMode(nullptr); }
static uint32_t DeviceCurrentSetting(uint32_t setting) { return GrDeviceGetCurrentSetting(nullptr, setting); }
static void DeviceSetSetting(uint32_t mode, uint32_t setting, uint32_t value) {
    GrDeviceSetSetting(nullptr, mode, setting, value);
}
static void DeviceApply() { GrDeviceApplySettings(nullptr); }
static uint32_t DeviceCapture(ImgFormat format, ImgSize size, void* pixels) {
    return GrDeviceReadPixels(nullptr, format, size, pixels);
}
static int ImageWrite(const wchar_t* path, ImgBuffer image, ImgFormat format, ImgSize size) {
    // The trailing 1 writes only the one level that UiScreenWriteImage allocates.
    return GrImageWriteFile(path, image, nullptr, format, size, 1);
}

// Positional initialisation: the entries must stay in the same order as the fields of
// UiScreenshotServices.
static const UiScreenshotServices kReal = {
    InGetDocumentsDir,
    BmpSwitch,

    FrShowUi,
    FrShowCursor,
    AvHideBegin,
    AvHideEnd,
    ModelPushFullDetail,

    MapGetPreference,
    MapSetPreference,
    MapApply,
    AvShadowGetQuality,
    AvShadowSetQuality,

    DeviceMode,
    DeviceCurrentSetting,
    DeviceSetSetting,
    DeviceApply,
    DeviceCapture,
    ImageWrite,

    CommCliShowMessage,
};

// A mutable copy, so a test's doubles never change kReal.
static UiScreenshotServices s_services = kReal;

UiScreenshotServices* UiScreenshotGetServices() { return &s_services; }
const UiScreenshotServices& UiScreenshotRealServices() { return kReal; }
