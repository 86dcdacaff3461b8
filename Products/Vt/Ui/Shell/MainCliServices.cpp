/*
 * Builds the one table of real functions that the client's start-up, start handler, hooks and
 * install check call through, and keeps a writable copy of it that MainCliGetServices hands out. A
 * few entries are static wrappers that give a library call the table's signature. Tests overwrite
 * fields of the copy and restore them from MainCliRealServices, while MainCliReset clears each
 * file's state between runs.
 */
#include "MainCli.h"
#include "MainCliLocal.h"
#include "Agent.h"
#include "ConstText.h"
#include "Cps.h"
#include "Diag.h"
#include "DnApi.h"
#include "EdCrashDialog.h"
#include "ExeThread.h"
#include "ExeWatchdog.h"
#include "GcApi.h"
#include "GrDevice.h"
#include "InInstall.h"
#include "Log.h"
#include "MdlApi.h"
#include "MdlDetail.h"
#include "MdlLoad.h"
#include "OsInput.h"
#include "OsLocale.h"
#include "OsPatch.h"
#include "OsPath.h"
#include "OsThread.h"
#include "Param.h"
#include "PrApi.h"
#include "Prop.h"
#include "Random.h"
#include "SndApi.h"
#include "TextApi.h"
#include "UiApi.h"
#include "Url.h"

// The text service's table of enciphered string ids (its size is the id
// that stands where no text exists); the string files and the language to
// show come with the UI.
static void TextInitLanguage(uint32_t noTextId) {
    // The constant-text module reports its table's size in bits; the assert ties that size to the
    // no-text id the caller passes (kNoTextId from the start handler).
    uint32_t bits = 0;
    const uint32_t* table = ConstTextGetEncryptedTable(&bits);
    ASSERT(bits == noTextId);
    TextSetEncryptedTable(bits, table);
}

static void InstallPathOf(uint32_t capacity, wchar_t* out) { InGetInstallPath(capacity, out); }
static void DocumentsDirOf(wchar_t* out, uint32_t capacity) { InGetDocumentsDir(out, capacity); }
static uint32_t InstallDialog(const char* folder, uint32_t noRun, uint32_t patch) {
    return DnInstallDialog(folder, noRun, patch);
}
static void SetInstallTexts(const char* const texts[], const uint8_t guid[16]) { InInit(texts, guid); }
static uint32_t DefaultDeviceMode(HHandle device) { return GrDeviceGetMode(device); }

// Positional initializer: entries must follow the field order of MainCliServices, since a
// misplaced function of matching type would still compile and run at the wrong step.
static const MainCliServices kReal = {
    SetDirToProgram,
    OsGetUserLanguage,
    UrlSetLanguage,
    CrashDialogSetText,
    LogReaderOpen,
    LogReaderClose,
    WatchdogStart,
    ParamParse,
    EvtRequestQuit,
    SetInstallTexts,
    DocumentsDirOf,
    ExeSetDataFolder,
    DiagRun,
    ClientFillAuthServers,
    ClientFillFileServer,
    DnInit,
    DnStart,
    PrInit,
    OsKeyIsDown,
    EvtStart,
    EvtPlaybackStart,
    DnShutdown,
    OsLaunchMediaCenter,
    InRelaunchElevated,

    InstallPathOf,
    GetProgramPath,
    OsFileExists,
    InRequireAdmin,
    InstallDialog,
    OsPatchStart,
    InUninstall,

    EvtHookEvent,
    EvtSetFrameRate,
    RandomSeed,
    TextInitLanguage,
    ModelCacheSetKeep,
    EvtIsPlayback,
    PropIsInteractive,
    ModelPushFullDetail,
    ModelPushFullRateAnimation,
    ModelPushNoImpostors,
    InGetTerritory,
    InSetTerritory,
    DnRun,
    CpsInit,
    GcApiStart,
    UiBootstrap,
    SndApplySwitches,
    SndLoadCategoryFile,
    SndLoadReverbFile,
    SndInit,
    UiCreateRoot,
    DnCloseSplash,

    PrFlushLocal,
    UiShutdown,
    AgRemoveAll,
    GcApiShutdown,
    CpsShutdown,
    ModelShutdown,
    SndShutdown,
    DefaultDeviceMode,
    SndSetAppActive,
    UiSetFrameRateLimit,
};

// A copy of kReal, so a test writing recorders here never alters kReal, and assigning kReal back
// restores every real call.
static MainCliServices s_services = kReal;

MainCliServices* MainCliGetServices() { return &s_services; }
const MainCliServices& MainCliRealServices() { return kReal; }

void MainCliReset() {
    // Clears the start-up file's state, then the start handler's flags and activity, then the
    // registered-copy flag.
    MainCliResetStartup();
    MainCliResetStart();
    MainInstReset();
}
