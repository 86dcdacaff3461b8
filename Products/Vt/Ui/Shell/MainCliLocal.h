#pragma once
#include "EvtApi.h"
#include "Handle.h"
#include <cstdint>

struct ClientSettings;
struct LogReader;

// Every service that the start-up, the start handler, their hooks and the
// install check call, as one table of the real functions. Tests put
// recorders in its place to watch the order of the steps without starting
// a download, a portal or a sound device; the client never changes it.
struct MainCliServices {
    // Start-up and exit, main thread.
    bool (*setDirToProgram)();
    uint32_t (*getUserLanguage)();
    void (*urlSetLanguage)(uint32_t language);
    void (*crashDialogSetText)(uint32_t index, const char* text);
    LogReader* (*logReaderOpen)(uint32_t flags);
    void (*logReaderClose)(LogReader* reader);
    void (*watchdogStart)(uint32_t enable, uint32_t disable);
    void (*paramParse)();
    void (*evtRequestQuit)();
    void (*inInit)(const char* const texts[], const uint8_t guid[16]);
    void (*inGetDocumentsDir)(wchar_t* out, uint32_t capacity);
    void (*exeSetDataFolder)(const wchar_t* path);
    uint32_t (*diagRun)(const wchar_t* reportPath);
    void (*fillAuthServers)();
    void (*fillFileServer)();
    void (*dnInit)(uint32_t enable);
    uint32_t (*dnStart)();
    void (*prInit)();
    bool (*osKeyIsDown)(uint32_t virtualKey);
    EvtContext* (*evtStart)(EvtHandler start, uint32_t recordSize, const void* record, const wchar_t* recordingPath);
    EvtContext* (*evtPlaybackStart)(EvtHandler start, const wchar_t* path);
    void (*dnShutdown)();
    void (*osLaunchMediaCenter)();
    void (*inRelaunchElevated)();

    // The install check.
    void (*inGetInstallPath)(uint32_t capacity, wchar_t* out);
    void (*getProgramPath)(wchar_t* out, uint32_t capacity);
    bool (*fileExists)(const wchar_t* path);
    int (*inRequireAdmin)();
    uint32_t (*dnInstallDialog)(const char* folder, uint32_t noRun, uint32_t patch);
    void (*osPatchStart)(const void* image, uint32_t size, const wchar_t* target, bool withImage);
    void (*inUninstall)();

    // The start handler, on the main context.
    void (*evtHookEvent)(uint32_t kind, EvtHandler handler, int32_t priority);
    void (*evtSetFrameRate)(uint32_t framesPerSecond);
    void (*randomSeed)(uint32_t seed1, uint32_t seed2);
    void (*textInitLanguage)(uint32_t noTextId);
    void (*modelCacheSetKeep)(uint32_t keep);
    uint32_t (*evtIsPlayback)();
    bool (*propIsInteractive)();
    void (*modelPushFullDetail)(uint32_t on);
    void (*modelPushFullRateAnimation)(uint32_t on);
    void (*modelPushNoImpostors)(uint32_t on);
    int32_t (*inGetTerritory)();
    void (*inSetTerritory)(int32_t territory);
    uint32_t (*dnRun)(uint32_t install, uint32_t image, uint32_t updateOrRepair, uint32_t patchArgument,
                      uint32_t hostFlags);
    bool (*cpsInit)();
    uint32_t (*gcApiStart)(uint32_t port);
    uint32_t (*uiBootstrap)(const ClientSettings* settings);
    void (*sndApplySwitches)();
    void (*sndLoadCategoryFile)(const wchar_t* name);
    void (*sndLoadReverbFile)(const wchar_t* name);
    void (*sndInit)(uint32_t seed);
    void (*uiCreateRoot)();
    void (*dnCloseSplash)();

    // The hooks.
    void (*prFlushLocal)();
    void (*uiShutdown)();
    void (*agRemoveAll)(uint32_t advance);
    void (*gcApiShutdown)();
    void (*cpsShutdown)();
    void (*modelShutdown)();
    void (*sndShutdown)();
    uint32_t (*grDeviceGetMode)(HHandle device);
    void (*sndSetAppActive)(bool active);
    void (*uiSetFrameRateLimit)(uint32_t framesPerSecond);
};

// The table in force; the real one at load.
MainCliServices* MainCliGetServices();
// The real functions, for a test to start from or to put back.
const MainCliServices& MainCliRealServices();
// Back to the state at load: no reader, no download, not active, not the
// registered copy. For tests between runs of the sequence.
void MainCliReset();
// Each file's part of the reset.
void MainCliResetStartup();
void MainCliResetStart();
void MainInstReset();
