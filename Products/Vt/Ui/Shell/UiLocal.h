#pragma once
#include "EvtApi.h"
#include "FrApi.h"
#include "Handle.h"
#include "RtlMath.h"
#include "TextApi.h"
#include <cstdint>

// Every service of another module that the UI's foundation (bootstrap,
// languages, contexts and district counts) calls, as one table of the real
// functions. Tests put recorders and doubles in its place to watch the
// order of the steps without a device, a server or a map client; the
// client never changes it.
struct UiServices {
    // Territories, debug mode and the map client's district answers.
    int32_t (*inGetTerritory)();
    int32_t (*gcGetAccountTerritory)();
    int32_t (*gcGetTerritory)();
    uint32_t (*msCliIsDebugEnabled)();
    uint32_t (*msCliGetDistrictForMap)(uint32_t map);
    uint32_t (*msCliGetDistrictLanguage)();
    uint32_t (*osGetUserLanguage)();

    // Who is told of a language change.
    void (*textSetLanguage)(uint32_t language);
    void (*gcSetLanguage)(uint32_t language);
    void (*urlSetLanguage)(uint32_t language);
    void (*msCliSendLanguage)(uint32_t language);
    void (*msCliSendAudioLanguage)(uint32_t language);
    void (*frSetLanguage)(uint32_t language, uint32_t flags);
    void (*textCacheConfigure)(TextDownloadProc download, uint32_t stringsPerFile);
    void (*textCacheSetFiles)(uint32_t row, uint32_t fileCount, const wchar_t* const* names);
    void (*dnRequestFileList)(uint32_t count, const uint32_t* ids, uint32_t flags);

    // The per-game contexts of the in-game UI modules, made with the UI
    // context; the game context is reset when the account changes.
    void (*gameContextCreate)();
    void (*gameContextReset)();
    void (*gameContextDestroy)();
    void (*tournamentContextCreate)();
    void (*guildContextCreate)();
    void (*helpGuideInit)();
    void (*observerContextCreate)();
    void (*personListCreate)();

    // District counts from the authentication server.
    uint32_t (*gcAuthReady)();
    int32_t (*gcPortalLoginStart)(const wchar_t* account, const wchar_t* password, const wchar_t* character,
                                  const wchar_t* extra);
    void (*gcGetDistrictCounts)(uint32_t listKind, uint32_t map, uint32_t districtKey);

    // Events and broadcasts of the main context.
    void (*evtHookEvent)(uint32_t kind, EvtHandler handler, int32_t priority);
    void (*evtUnhookEvent)(uint32_t kind, EvtHandler handler);
    void (*evtPostShutdown)();
    void (*evtSetFrameRate)(uint32_t framesPerSecond);
    void (*frBroadcast)(uint32_t code, uintptr_t wparam, uintptr_t lparam);

    // The graphics device.
    HHandle (*grDeviceCreate)(uint32_t backEnd, uint32_t adapter, HHandle copy);
    uint32_t (*grDeviceQueryMode)(uint32_t backEnd, uint32_t adapter, uint32_t mode, uint32_t* width,
                                  uint32_t* height, uint32_t* bits, uint32_t* refresh);
    void (*grDeviceSetSetting)(HHandle device, uint32_t mode, uint32_t setting, uint32_t value);
    uint32_t (*grDeviceGetCurrentSetting)(HHandle device, uint32_t setting);
    void (*grDeviceSetMode)(HHandle device, uint32_t mode);
    uint32_t (*grDeviceApplySettings)(HHandle device);
    void (*grDeviceSetTitle)(HHandle device, const wchar_t* title);
    void (*grDeviceSetDefault)(HHandle device);
    void (*grDeviceDisableCaps)(HHandle device, uint32_t mask);
    uint32_t (*grDeviceExists)();
    void* (*grDeviceGetWindow)(HHandle device);
    void (*handleClose)(HHandle handle);
    void (*osWindowMinimize)(void* window);
    void (*osWindowRestore)(void* window);
    void (*alertShow)(const char* message, uint32_t addressId);
    uint32_t (*alertAsk)(const char* message, const char* second, uint32_t addressId);

    // The layers the bootstrap brings up.
    void (*frInitialize)(HHandle device);
    void (*frShutdown)();
    void (*frShowUi)(int show);
    void (*frSetFontSize)(int32_t level);
    void (*avHideBegin)();
    void (*frSetKeyMap)(uint32_t count, const uint32_t* codes);
    void (*postProcInit)();
    void (*postProcShutdown)();
    void (*modelEffectsLoad)(uint32_t fileId, const wchar_t* path);
    void (*registerFonts)();
    void (*ctlTextMlSetBullet)(const wchar_t* name, Vec2 artSize, Vec2 viewPos, Vec2 viewSize, Vec2 offset);
    void (*impostorSetup)(HHandle device, uint32_t sheetCount, uint32_t pageWidth, uint32_t pageHeight);
    void (*impostorShutdown)();
    void (*frLoadFormFile)(const wchar_t* path);
    HFrame (*frCreate)(HFrame parent, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData,
                       const wchar_t* layoutName);
    uint32_t (*frSetLayoutName)(HFrame frame, const wchar_t* name);

    // The map's detail options and the agent views' shadows.
    void (*mapSetPreference)(uint32_t type, uint32_t value);
    uint32_t (*mapApplyTerrainPreference)();
    // The game camera's field of view (degrees) and rotation speed (a
    // factor, 1 the normal speed), kept for every map to come.
    void (*gmCameraSetFov)(float degrees);
    void (*gmCameraSetRotationSpeed)(float factor);
    void (*avShadowSetQuality)(uint32_t quality);
    void (*avShadowSetPreferenceReader)(int32_t (*getEnum)(uint32_t index));

    // Sound.
    void (*sndSetWindow)(void* window);
    HHandle (*sndPlay)(const wchar_t* name, uint32_t flags);
    void (*sndSetMasterVolume)(float gain);
    void (*sndSetCategoryVolume)(uint32_t category, float gain);
    void (*sndSetQuality)(int32_t level);
    void (*sndSetOptimizeStereo)(bool on);
    void (*sndSetHardware3d)(bool on);
    void (*sndSetEax)(bool on);
    void (*sndSetGlobalFocus)(bool on);
};

// The table in force; the real one at load.
UiServices* UiGetServices();
const UiServices& UiRealServices();

// Back to the state at load, for tests: no context, no languages, no
// settings copy.
void UiLanguageReset();
void UiApiReset();

// The stand-ins of the in-game UI's contexts (UiContext.cpp).
void UiGameOwnerContextCreate();

// The settings the bootstrap and the device use.
enum : uint32_t {
    kUiModeFullscreen = 0,
    kUiModeWindowed = 2,
    kUiSettingBits = 0,
    kUiSettingGamma = 4,
    kUiSettingMultisample = 5,
    kUiSettingWindowX = 6,
    kUiSettingWindowY = 7,
    kUiSettingRefresh = 8,
    kUiSettingShaderQuality = 9,
    kUiSettingWidth = 10,
    kUiSettingHeight = 11,
    kUiSettingTextureFilter = 12,
    kUiSettingTextureLod = 13,
    kUiSettingVerticalSync = 15,
    kUiSettingBorderless = 16,
    kUiSettingDeviceId = 17,
    kUiSettingVendorId = 18,
    kUiSettingMonitorRate = 22,
};
