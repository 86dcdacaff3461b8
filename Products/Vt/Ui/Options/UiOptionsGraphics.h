#pragma once
#include "Array.h"
#include "FrApi.h"
#include "FrPayload.h"
#include <cstdint>

// The tables and lists behind the graphics tab of the options window: the
// resolution list from the device's full-screen modes, the multisample
// rows the device can do, and the one quality level that stands for the
// detailed quality settings. Main event context only.

// A full-screen mode as the device reports it.
struct UiDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    uint32_t refresh;
};

// One line of the resolution list. Lines 0 to 2 are the window lines
// (mode 2, border setting 0, 1 or 2, no size) sharing line 0's one rate 0;
// the full-screen sizes follow (mode 0), sorted by width, then height.
struct UiDisplayEntry {
    uint32_t mode;       // of the graphics device: 0 full screen, 2 window
    uint32_t border;
    uint32_t width;
    uint32_t height;
    uint32_t firstRate;  // index into the rate array
    uint32_t rateCount;
};

enum : uint32_t {
    kUiDisplayWindowEntries = 3,
    kUiDisplayModeFullScreen = 0,
    kUiDisplayModeWindow = 2,
};

// The text ids of the window lines.
constexpr uint32_t kUiDisplayWindowText[kUiDisplayWindowEntries] = {1351, 78864, 100267};

// Fills entries and rates anew. Modes of fewer than 24 colour bits, or
// below 800 by 600, are left out; each size's rates start with 0 (the
// device's default) and rise, each rate once.
void UiOptionsBuildDisplayList(const UiDisplayMode* modes, uint32_t modeCount, Array<UiDisplayEntry>* entries,
                               Array<uint32_t>* rates);

// The multisample rows: value, the device capability bit it needs (0 for
// none) and its text.
struct UiMultisampleRow {
    uint32_t value;
    uint32_t capability;
    uint32_t textId;
};
constexpr UiMultisampleRow kUiMultisampleRows[] = {
    {0, 0, 1360}, {1, 0x400, 1361}, {2, 0x800, 1362}, {3, 0x1000, 1363}, {4, 0x2000, 100268},
};
// The rows a device with these capability bits offers, in order; the
// count written.
uint32_t UiOptionsMultisampleRows(uint32_t capabilities, UiMultisampleRow out[5]);

// The UI scale list: text id and the value of the UiScale preference.
struct UiScaleRow {
    uint32_t textId;
    int32_t value;
};
constexpr UiScaleRow kUiScaleRows[] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};

// The quality slider's position (0 to 3) for the current settings: from
// the map's terrain quality (1 to 3), raised to 2 by post-processing, and
// 3 with reflections 3 and shadow quality 4. -1 for a terrain quality
// outside 1 to 3.
int32_t UiOptionsQualityPosition(uint32_t terrainQuality, bool postProcess, uint32_t reflections,
                                 uint32_t shadowQuality);

// What each quality level sets.
struct UiQualityPreset {
    uint32_t terrainQuality;  // map setting 2, TerrainQuality
    uint32_t reflections;     // map setting 1, Reflections
    uint32_t shaderQuality;   // device setting 9, ShaderQuality
    uint32_t textureFilter;   // device setting 12, TexFilterMode
    uint32_t shadowQuality;   // the agent views', ShadowQuality
    uint32_t textureLod;      // device setting 13, TextureLod
    bool postProcess;         // flag 44
    bool playerResolution;    // flag 82
};
constexpr UiQualityPreset kUiQualityPresets[] = {
    {1, 0, 1, 0, 1, 1, false, false},
    {2, 1, 2, 0, 2, 0, false, false},
    {3, 2, 3, 0, 3, 0, true, false},
    {3, 3, 3, 1, 4, 0, true, true},
};

// The gamma slider (0 to 1000) of the advanced dialog against the device's
// full-screen gamma setting (16.16 fixed point, 0 read as 1.0): the slider
// spans gamma 0.5 to 3.5. Both work in single precision, floored.
uint32_t UiOptionsGammaFromSlider(int32_t slider);
int32_t UiOptionsSliderFromGamma(uint32_t setting);

// The graphics tab's content and the advanced dialog it opens (its child
// kUiGraphicsChildAdvanced). The tab applies a display choice to the
// default device at once; a change the player must confirm opens the
// count-down (child 8), and a change the device refuses is undone with a
// message box (child 9).
uintptr_t UiOptionsGraphicsProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiOptionsAdvancedProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Children of the graphics tab.
enum : int32_t {
    kUiGraphicsChildAdvancedButton = 0,
    kUiGraphicsChildResolutionLabel = 1,
    kUiGraphicsChildRefreshLabel = 2,
    kUiGraphicsChildMultisampleLabel = 3,
    kUiGraphicsChildQualityLabel = 4,
    kUiGraphicsChildQualityLow = 5,
    kUiGraphicsChildQualityHigh = 6,
    kUiGraphicsChildScaleLabel = 7,
    kUiGraphicsChildCountdown = 8,
    kUiGraphicsChildMessage = 9,
    kUiGraphicsChildHeader = 10,
    kUiGraphicsChildResolution = 11,
    kUiGraphicsChildRefresh = 12,
    kUiGraphicsChildMultisample = 13,
    kUiGraphicsChildQuality = 14,
    kUiGraphicsChildScale = 15,
    kUiGraphicsChildAdvanced = 16,
};

// Children of the advanced dialog: labels 1 to 7 beside lists 15 to 20 and
// the gamma slider 21.
enum : int32_t {
    kUiAdvancedChildHeader = 0,
    kUiAdvancedChildForceFiltering = 8,
    kUiAdvancedChildPostProcess = 9,
    kUiAdvancedChildVsync = 10,
    kUiAdvancedChildPlayerResolution = 11,
    kUiAdvancedChildNoLod = 12,
    kUiAdvancedChildInterfaceHint = 13,
    kUiAdvancedChildAutoDetect = 14,
    kUiAdvancedChildTerrain = 15,
    kUiAdvancedChildReflections = 16,
    kUiAdvancedChildTexture = 17,
    kUiAdvancedChildShadow = 18,
    kUiAdvancedChildShader = 19,
    kUiAdvancedChildFpsLimit = 20,
    kUiAdvancedChildGamma = 21,
};
// The tab tells the dialog to show the current state again.
inline constexpr FrCode<> kUiAdvancedRefresh{70};
// The dialog tells its parent after every change it applied.
inline constexpr FrNotice<> kUiAdvancedNotifyApplied{6};

// What the graphics options reach besides the device's settings, as one
// table of the real functions; tests put doubles in their place.
struct UiGraphicsServices {
    // The adapter's full-screen modes by index; 0 after the last.
    uint32_t (*queryMode)(uint32_t index, UiDisplayMode* mode);
    // The default device takes its pending settings; 0 when it refused.
    uint32_t (*applySettings)();
    void (*mapSetPreference)(uint32_t type, uint32_t value);
    uint32_t (*mapGetPreference)(uint32_t type);
    // The map brings its terrain to the preferences just set.
    void (*mapRefresh)();
    uint32_t (*shadowGetQuality)();
    void (*shadowSetQuality)(uint32_t quality);
    bool (*postProcessCanRun)();
    bool (*postProcessIsOn)();
    void (*postProcessSet)(bool on);
    // {force filtering, post-processing, reflections, shadow, terrain,
    // texture} the machine can carry.
    void (*recommended)(uint32_t out[6]);
    void (*setFrameRateLimit)(uint32_t framesPerSecond);
    void (*setUiScale)(int32_t scale);
    int32_t (*getUiScale)();
    // The stand-alone alert, for when the display is gone.
    void (*alert)(const char* message);
    void (*requestQuit)();
};
UiGraphicsServices* UiOptionsGetGraphicsServices();
const UiGraphicsServices& UiOptionsRealGraphicsServices();
