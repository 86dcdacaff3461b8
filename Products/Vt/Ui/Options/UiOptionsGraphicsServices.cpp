/*
 * Binds the graphics service table to the device, map, shadow, post-processing, default-detection,
 * font-size, alert and quit calls. The first call to the getter copies the real table into a
 * static that tests may overwrite through the returned pointer. The real table itself stays as
 * built.
 */
#include "UiOptionsGraphics.h"
#include "UiApi.h"
#include "Alert.h"
#include "AvShadow.h"
#include "EvtApi.h"
#include "GrDevice.h"
#include "Map.h"
#include "PostProc.h"
#include "PrApi.h"

// The real services of the graphics options.

namespace {

uint32_t QueryMode(uint32_t index, UiDisplayMode* mode) {
    return GrDeviceQueryMode(0, 0, index, &mode->width, &mode->height, &mode->bits, &mode->refresh);
}
uint32_t Apply() { return GrDeviceApplySettings(nullptr); }
void MapRefresh() { MapApplyTerrainPreference(); }
bool PostProcessCanRun() { return PostProcCanRun() != 0; }
bool PostProcessIsOn() { return PostProcIsInitialised() != 0; }
// Starts or shuts down post-processing only when the wanted state differs from the current one, so
// choosing the same state again does nothing.
void PostProcessSet(bool on) {
    if (on == PostProcessIsOn())
        return;
    if (on)
        PostProcInit();
    else
        PostProcShutdown();
}
void Recommended(uint32_t out[6]) { PrDetectGraphicsDefaults(1, out); }
void Alert(const char* message) { AlertShow(message, 0); }

}  // namespace

UiGraphicsServices* UiOptionsGetGraphicsServices() {
    static UiGraphicsServices s_services = UiOptionsRealGraphicsServices();
    return &s_services;
}

const UiGraphicsServices& UiOptionsRealGraphicsServices() {
    // The initialisers are positional, so their order must follow the struct's fields; that is how
    // UI scale lands on the font size calls.
    static const UiGraphicsServices s_real = {
        QueryMode,          Apply,           MapSetPreference, MapGetPreference, MapRefresh,
        AvShadowGetQuality, AvShadowSetQuality, PostProcessCanRun, PostProcessIsOn, PostProcessSet,
        Recommended,        UiSetFrameRateLimit, FrSetFontSize, FrGetFontSize,  Alert,
        EvtRequestQuit,
    };
    return s_real;
}
