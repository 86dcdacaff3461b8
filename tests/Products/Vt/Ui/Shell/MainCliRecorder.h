#pragma once
#include "MainCli.h"
#include "MainCliLocal.h"
#include "File.h"
#include "PrApi.h"
#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

// A double of every service the start-up, the start handler and the install
// check call: each call is written down as one line ("Name arguments") in
// the order it came, and the answers are the test's. Nothing real starts
// but the preferences, which the settings record reads.
namespace MainCliTest {

// Test-set answers; every RecorderScope resets them to these defaults with s_answers = {}.
struct Answers {
    uint32_t language = 3;
    std::wstring documents = L"C:\\Docs\\Veltrane";
    std::wstring installPath;                 // the registered install, empty for none
    std::wstring programPath = L"C:\\Games\\Vt.exe";
    std::set<std::wstring> existing;          // files that exist
    int requireAdmin = 1;
    uint32_t dialogChoice = 3;
    uint32_t dnStart = 1;
    uint32_t keysDown = 0;                    // bit 0 Alt, 1 Ctrl, 2 Shift
    uint32_t playback = 0;
    bool interactive = true;
    int32_t territory = 0;
    uint32_t dnRun = 1, cpsInit = 1, gcApiStart = 1, uiBootstrap = 1;
    uint32_t deviceMode = 0;
};

// One line per recorded call, in call order, for tests to compare against exact strings.
inline std::vector<std::string> s_calls;
inline Answers s_answers;
inline std::vector<std::string> s_installTexts;
// The 16 bytes inInit received, copied so they can be checked after the call returns.
inline uint8_t s_guid[16];
inline ClientSettings s_settings;  // the record handed to EvtStart
// Holds whatever size EvtStart was given, even when it is not sizeof s_settings and s_settings
// therefore stays zeroed.
inline uint32_t s_recordSize;

// Casts each wide character to char, so only ASCII text comes through unchanged; a null pointer
// gives an empty string.
inline std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}
inline void Call(const std::string& line) { s_calls.push_back(line); }
// Formats "Name value", e.g. Call("DnInit", 1) records "DnInit 1"; a bool argument prints as 0 or
// 1.
inline void Call(const char* name, uint64_t value) { Call(std::string(name) + " " + std::to_string(value)); }

inline MainCliServices Recorder() {
    MainCliServices r;
    r.setDirToProgram = [] { Call("SetDirToProgram"); return true; };
    r.getUserLanguage = [] { return s_answers.language; };
    r.urlSetLanguage = [](uint32_t language) { Call("UrlSetLanguage", language); };
    r.crashDialogSetText = [](uint32_t index, const char* text) {
        Call("CrashDialogSetText " + std::to_string(index) + " " + text);
    };
    // Hands back the address of one static int as the reader, so the handle is non-null and
    // identical on every call.
    r.logReaderOpen = [](uint32_t flags) {
        Call("LogReaderOpen", flags);
        static int reader;
        return reinterpret_cast<LogReader*>(&reader);
    };
    r.logReaderClose = [](LogReader*) { Call("LogReaderClose"); };
    r.watchdogStart = [](uint32_t enable, uint32_t disable) {
        Call("WatchdogStart " + std::to_string(enable) + " " + std::to_string(disable));
    };
    r.paramParse = [] { Call("ParamParse"); };
    r.evtRequestQuit = [] { Call("EvtRequestQuit"); };
    // Copies the first 15 strings into std::string, so the caller's array must hold at least 15
    // non-null entries.
    r.inInit = [](const char* const texts[], const uint8_t guid[16]) {
        Call("InInit");
        s_installTexts.assign(texts, texts + 15);
        memcpy(s_guid, guid, 16);
    };
    r.inGetDocumentsDir = [](wchar_t* out, uint32_t capacity) {
        Call("InGetDocumentsDir", capacity);
        wcsncpy(out, s_answers.documents.c_str(), capacity);
    };
    r.exeSetDataFolder = [](const wchar_t* path) { Call("ExeSetDataFolder " + Narrow(path)); };
    r.diagRun = [](const wchar_t* path) {
        Call("DiagRun " + Narrow(path));
        return 0u;
    };
    r.fillAuthServers = [] { Call("ClientFillAuthServers"); };
    r.fillFileServer = [] { Call("ClientFillFileServer"); };
    r.dnInit = [](uint32_t enable) { Call("DnInit", enable); };
    r.dnStart = [] {
        Call("DnStart");
        return s_answers.dnStart;
    };
    // The one service that runs for real, so the preferences read while filling the settings
    // record exist.
    r.prInit = [] {
        Call("PrInit");
        PrInit();
    };
    // The key codes are the Windows virtual keys for Alt (0x12), Ctrl (0x11) and Shift (0x10),
    // matched against bits 0, 1 and 2 of keysDown.
    r.osKeyIsDown = [](uint32_t key) {
        return (key == 0x12 && (s_answers.keysDown & 1)) || (key == 0x11 && (s_answers.keysDown & 2)) ||
               (key == 0x10 && (s_answers.keysDown & 4));
    };
    // Records the size, whether the handler is OnClientStart (otherwise "?") and the recording
    // path, then returns a null context.
    r.evtStart = [](EvtHandler start, uint32_t size, const void* record, const wchar_t* recording) {
        Call("EvtStart " + std::to_string(size) + (start == OnClientStart ? " OnClientStart " : " ? ") +
             Narrow(recording));
        s_recordSize = size;
        if (size == sizeof s_settings)
            memcpy(&s_settings, record, size);
        return static_cast<EvtContext*>(nullptr);
    };
    r.evtPlaybackStart = [](EvtHandler start, const wchar_t* path) {
        Call(std::string("EvtPlaybackStart") + (start == OnClientStart ? " OnClientStart " : " ? ") + Narrow(path));
        return static_cast<EvtContext*>(nullptr);
    };
    r.dnShutdown = [] { Call("DnShutdown"); };
    r.osLaunchMediaCenter = [] { Call("OsLaunchMediaCenter"); };
    r.inRelaunchElevated = [] { Call("InRelaunchElevated"); };

    // An empty installPath writes an empty string into out, which is how "no registered install"
    // is answered.
    r.inGetInstallPath = [](uint32_t capacity, wchar_t* out) {
        Call("InGetInstallPath", capacity);
        wcsncpy(out, s_answers.installPath.c_str(), capacity);
    };
    r.getProgramPath = [](wchar_t* out, uint32_t capacity) { wcsncpy(out, s_answers.programPath.c_str(), capacity); };
    // Matches the path exactly against the set, so case and separators must agree with what the
    // code under test builds.
    r.fileExists = [](const wchar_t* path) { return s_answers.existing.count(path) != 0; };
    r.inRequireAdmin = [] {
        Call("InRequireAdmin");
        return s_answers.requireAdmin;
    };
    r.dnInstallDialog = [](const char* folder, uint32_t noRun, uint32_t patch) {
        Call(std::string("DnInstallDialog ") + folder + " " + std::to_string(noRun) + " " + std::to_string(patch));
        return s_answers.dialogChoice;
    };
    r.osPatchStart = [](const void* image, uint32_t size, const wchar_t* target, bool withImage) {
        Call(std::string("OsPatchStart ") + (image ? "image " : "null ") + std::to_string(size) + " " +
             Narrow(target) + " " + std::to_string(withImage));
    };
    r.inUninstall = [] { Call("InUninstall"); };

    // Known handlers are recorded by name and any other as "?", so a test sees which hooks went in
    // and at what priority.
    r.evtHookEvent = [](uint32_t kind, EvtHandler handler, int32_t priority) {
        const char* name = handler == ClientOnShutdown      ? "ClientOnShutdown"
                           : handler == ClientOnActivate    ? "ClientOnActivate"
                           : handler == ClientOnFocusGained ? "ClientOnFocusGained"
                           : handler == ClientOnFocusLost   ? "ClientOnFocusLost"
                           : handler == ClientOnTimeStep    ? "ClientOnTimeStep"
                                                            : "?";
        Call("EvtHookEvent " + std::to_string(kind) + " " + name + " " + std::to_string(priority));
    };
    r.evtSetFrameRate = [](uint32_t rate) { Call("EvtSetFrameRate", rate); };
    r.randomSeed = [](uint32_t seed1, uint32_t seed2) {
        Call("RandomSeed " + std::to_string(seed1) + " " + std::to_string(seed2));
    };
    r.textInitLanguage = [](uint32_t id) { Call("TextInitLanguage", id); };
    r.modelCacheSetKeep = [](uint32_t keep) { Call("ModelCacheSetKeep", keep); };
    r.evtIsPlayback = [] { return s_answers.playback; };
    r.propIsInteractive = [] { return s_answers.interactive; };
    r.modelPushFullDetail = [](uint32_t on) { Call("ModelPushFullDetail", on); };
    r.modelPushFullRateAnimation = [](uint32_t on) { Call("ModelPushFullRateAnimation", on); };
    r.modelPushNoImpostors = [](uint32_t on) { Call("ModelPushNoImpostors", on); };
    r.inGetTerritory = [] { return s_answers.territory; };
    r.inSetTerritory = [](int32_t territory) { Call("InSetTerritory " + std::to_string(territory)); };
    r.dnRun = [](uint32_t install, uint32_t image, uint32_t update, uint32_t patch, uint32_t host) {
        Call("DnRun " + std::to_string(install) + " " + std::to_string(image) + " " + std::to_string(update) + " " +
             std::to_string(patch) + " " + std::to_string(host));
        return s_answers.dnRun;
    };
    r.cpsInit = [] {
        Call("CpsInit");
        return s_answers.cpsInit != 0;
    };
    r.gcApiStart = [](uint32_t port) {
        Call("GcApiStart", port);
        return s_answers.gcApiStart;
    };
    r.uiBootstrap = [](const ClientSettings*) {
        Call("UiBootstrap");
        return s_answers.uiBootstrap;
    };
    r.sndApplySwitches = [] { Call("SndApplySwitches"); };
    // Records the file id that FileNameToId gives for the name, not the name itself.
    r.sndLoadCategoryFile = [](const wchar_t* name) { Call("SndLoadCategoryFile", FileNameToId(name)); };
    r.sndLoadReverbFile = [](const wchar_t* name) { Call("SndLoadReverbFile", FileNameToId(name)); };
    r.sndInit = [](uint32_t seed) { Call("SndInit", seed); };
    r.uiCreateRoot = [] { Call("UiCreateRoot"); };
    r.dnCloseSplash = [] { Call("DnCloseSplash"); };

    // Several shutdown services record names that differ from their member names (PrSave,
    // AgShutdown, GcShutdown, CpsReleaseData, MdlShutdown); expected call lists use the recorded
    // names.
    r.prFlushLocal = [] { Call("PrSave"); };
    r.uiShutdown = [] { Call("UiShutdown"); };
    r.agRemoveAll = [](uint32_t advance) { Call("AgShutdown", advance); };
    r.gcApiShutdown = [] { Call("GcShutdown"); };
    r.cpsShutdown = [] { Call("CpsReleaseData"); };
    r.modelShutdown = [] { Call("MdlShutdown"); };
    r.sndShutdown = [] { Call("SndShutdown"); };
    // Answers the device mode without recording a line.
    r.grDeviceGetMode = [](HHandle) { return s_answers.deviceMode; };
    r.sndSetAppActive = [](bool active) { Call("SndSetAppActive", active); };
    r.uiSetFrameRateLimit = [](uint32_t limit) { Call("UiSetFrameRateLimit", limit); };
    return r;
}

// Puts the recorder in place with fresh answers; the destructor brings the
// real services and the start-up's clear state back.
class RecorderScope {
public:
    // Clears every recorded value and resets the start-up state before installing the recorder, so
    // no earlier test's calls or answers leak in.
    RecorderScope() {
        s_calls.clear();
        s_answers = {};
        s_installTexts.clear();
        s_settings = {};
        s_recordSize = 0;
        MainCliReset();
        *MainCliGetServices() = Recorder();
    }
    // Puts the real services back before resetting, so the reset and anything after it no longer
    // reach the recorder.
    ~RecorderScope() {
        *MainCliGetServices() = MainCliRealServices();
        MainCliReset();
    }
    // Not copyable, so only one destructor restores the real services for each scope.
    RecorderScope(const RecorderScope&) = delete;
    RecorderScope& operator=(const RecorderScope&) = delete;
};

}  // namespace MainCliTest
