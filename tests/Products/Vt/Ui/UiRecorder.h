/*
 * Builds a UiServices table from the real one, with the calls the UI foundation makes replaced.
 * Queries return fields of s_answers without being recorded, commands append a text line to
 * s_calls, and a few calls keep their real effect on the game context and help guide. The device
 * double stores each setting by (mode, setting) in s_settings and records the last mode set in
 * s_mode; on apply, it asks the accept rule about that mode. UiFixture clears all this shared
 * state and installs the table for each test, and Take hands a test the lines so far while
 * starting a new list.
 */
#pragma once
#include "UiApi.h"
#include "UiContext.h"
#include "UiLanguage.h"
#include "UiLocal.h"
#include "GmContext.h"
#include "GmHelpGuide.h"
#include "PrTestSupport.h"
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A double of every service the UI's foundation calls: each call is one
// line ("Name arguments") in the order it came, and the answers are the
// test's. The device double keeps the settings it is given and accepts a
// mode when the test's rule says so.
namespace UiTest {

// A display mode the device double reports, in enumeration order.
struct Mode {
    uint32_t width, height, bits, refresh;
};

// Answers a test may change before the code under test runs; SetUp resets them to these defaults.
struct Answers {
    int32_t installTerritory = 0;
    int32_t accountTerritory = 0;
    int32_t connectionTerritory = 0;
    uint32_t debug = 0;
    uint32_t districtList = 4;
    uint32_t districtLanguage = 18;
    uint32_t userLanguage = 0;
    uint32_t authReady = 1;
    uint32_t screenState = 3;  // what the screen manager answers; 10 leaves the query unanswered
    bool makeDevice = true;
    // grDeviceQueryMode answers by index into this list, so these three modes are enumerated in
    // this order.
    std::vector<Mode> modes = {{1024, 768, 24, 60}, {1024, 768, 24, 75}, {800, 600, 24, 60}};
    // Which (mode, settings) the device takes; by default every one.
    std::function<bool(uint32_t mode, const std::map<std::pair<uint32_t, uint32_t>, uint32_t>&)> accept;
    uint32_t deviceId = 0x1234, vendorId = 0x5678;
    uint32_t monitorRate = 60;
    uint32_t verticalSyncOn = 0;
    uint32_t alertAnswer = 1;
};

// Inline variables give one copy shared by the recorder's lambdas and by every test that includes
// this header.
inline std::vector<std::string> s_calls;
inline Answers s_answers;
inline std::map<std::pair<uint32_t, uint32_t>, uint32_t> s_settings;  // (mode, setting) -> value
// The last mode set: 3 at load and after each SetUp, so an apply before any SetMode reads mode 3.
inline uint32_t s_mode = 3;
inline EvtHandler s_hooked[kEvtTypeCount];  // the handler last hooked per kind
// Fixed handle values the doubles hand out and compare against, so a line can say "device" or
// "window" instead of a number.
inline HHandle const kDevice = reinterpret_cast<HHandle>(uintptr_t(0x4000));
inline void* const kWindow = reinterpret_cast<void*>(uintptr_t(0x5000));

// operator[] inserts a zero for a pair never set, so an unset setting reads as 0.
inline uint32_t Setting(uint32_t mode, uint32_t setting) { return s_settings[{mode, setting}]; }
inline void Call(const std::string& line) { s_calls.push_back(line); }
// Puts a space before each value: Join({1, 2}) gives " 1 2", and an empty list gives an empty
// string.
inline std::string Join(std::initializer_list<uint64_t> values) {
    std::string out;
    for (uint64_t v : values)
        out += " " + std::to_string(v);
    return out;
}
// Keeps the low byte of each character; a null text gives an empty string.
inline std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}
inline std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}
// Formats with two decimals, so 0.5 becomes "0.50"; used for volumes and camera values alike.
inline std::string Gain(float gain) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", gain);
    return text;
}

inline UiServices Recorder() {
    // Starting from the real table keeps every service not replaced below real.
    UiServices r = UiRealServices();
    // Queries answer from s_answers and leave no line, so the recorded lines show only commands.
    r.inGetTerritory = [] { return s_answers.installTerritory; };
    r.gcGetAccountTerritory = [] { return s_answers.accountTerritory; };
    r.gcGetTerritory = [] { return s_answers.connectionTerritory; };
    r.msCliIsDebugEnabled = [] { return s_answers.debug; };
    r.msCliGetDistrictForMap = [](uint32_t) { return s_answers.districtList; };
    r.msCliGetDistrictLanguage = [] { return s_answers.districtLanguage; };
    r.osGetUserLanguage = [] { return s_answers.userLanguage; };

    r.textSetLanguage = [](uint32_t language) { Call("TextSetLanguage" + Join({language})); };
    r.gcSetLanguage = [](uint32_t language) { Call("GcSetLanguage" + Join({language})); };
    r.urlSetLanguage = [](uint32_t language) { Call("UrlSetLanguage" + Join({language})); };
    r.msCliSendLanguage = [](uint32_t language) { Call("MsCliSendLanguage" + Join({language})); };
    r.msCliSendAudioLanguage = [](uint32_t language) { Call("MsCliSendAudioLanguage" + Join({language})); };
    r.frSetLanguage = [](uint32_t language, uint32_t flags) { Call("FrSetLanguage" + Join({language, flags})); };
    r.textCacheConfigure = [](TextDownloadProc download, uint32_t strings) {
        // Records whether the download callback is the UI language's missing-text handler.
        Call(std::string("TextCacheConfigure ") + (download == UiLanguageOnMissingText ? "missing" : "other") +
             Join({strings}));
    };
    r.textCacheSetFiles = [](uint32_t row, uint32_t count, const wchar_t* const*) {
        Call("TextCacheSetFiles" + Join({row, count}));
    };
    r.dnRequestFileList = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        // Only the first id is written, after the count.
        Call("DnRequestFileList" + Join({count, ids[0], flags}));
    };

    // The game context stays real, so that its reset can be seen.
    r.gameContextCreate = [] {
        Call("GameContextCreate");
        GmContextCreate();
    };
    r.gameContextReset = [] {
        Call("GameContextReset");
        GmContextOnDistrictChange();
    };
    r.gameContextDestroy = [] {
        Call("GameContextDestroy");
        GmContextDestroy();
    };
    r.tournamentContextCreate = [] { Call("TournamentContextCreate"); };
    r.guildContextCreate = [] { Call("GuildContextCreate"); };
    // The help guide's history is real too: the game context frees it.
    r.helpGuideInit = [] {
        Call("HelpGuideInit");
        GmHelpGuideCreateHistory();
    };
    r.observerContextCreate = [] { Call("ObserverContextCreate"); };
    r.personListCreate = [] { Call("PersonListCreate"); };

    r.gcAuthReady = [] { return s_answers.authReady; };
    r.gcPortalLoginStart = [](const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d) {
        // Only whether any of the four texts is given is recorded, never their contents.
        Call(std::string("GcPortalLoginStart") + (a || b || c || d ? " args" : " null"));
        return int32_t(0);
    };
    r.gcGetDistrictCounts = [](uint32_t kind, uint32_t map, uint32_t key) {
        Call("GcGetDistrictCounts" + Join({kind, map, key}));
    };

    r.evtHookEvent = [](uint32_t kind, EvtHandler handler, int32_t) {
        Call("EvtHookEvent" + Join({kind}));
        s_hooked[kind] = handler;
    };
    r.evtUnhookEvent = [](uint32_t kind, EvtHandler handler) {
        Call("EvtUnhookEvent" + Join({kind}));
        // Unhooking with a different handler leaves the hooked one in place.
        if (s_hooked[kind] == handler)
            s_hooked[kind] = nullptr;
    };
    r.evtPostShutdown = [] { Call("EvtPostShutdown"); };
    r.evtSetFrameRate = [](uint32_t fps) { Call("EvtSetFrameRate" + Join({fps})); };
    // The screen-state query writes its answer through wparam unless the answer is kUiScreenNone,
    // in which case the caller keeps its own value. The district-count and URL events are recorded
    // with their code in hex plus their contents, and any other code is recorded as a decimal
    // number.
    r.frBroadcast = [](uint32_t code, uintptr_t wparam, uintptr_t) {
        if (code == kUiEvtScreenState.code) {
            if (s_answers.screenState != kUiScreenNone)
                *reinterpret_cast<uint32_t*>(wparam) = s_answers.screenState;
            return;
        }
        if (code == kUiEvtDistrictCounts.code) {
            const UiDistrictCountsEvent* which = FrWParam(kUiEvtDistrictCounts, wparam);
            Call("FrBroadcast 0x1000016E" + Join({uint64_t(which->map), uint64_t(which->districtKey)}));
            return;
        }
        if (code == kUiEvtRequestUrl.code) {
            Call(std::string("FrBroadcast 0x1000017B ") + reinterpret_cast<const char*>(wparam));
            return;
        }
        Call("FrBroadcast" + Join({code}));
    };

    r.grDeviceCreate = [](uint32_t backEnd, uint32_t adapter, HHandle copy) {
        Call("GrDeviceCreate" + Join({backEnd, adapter, uint64_t(uintptr_t(copy))}));
        // With makeDevice false, creation fails with a null handle, and grDeviceExists follows the
        // same answer.
        return s_answers.makeDevice ? kDevice : HHandle(nullptr);
    };
    r.grDeviceQueryMode = [](uint32_t, uint32_t, uint32_t index, uint32_t* w, uint32_t* h, uint32_t* b,
                             uint32_t* rate) {
        // An index past the end of the list answers 0 and leaves the outputs untouched.
        if (index >= s_answers.modes.size())
            return 0u;
        const Mode& m = s_answers.modes[index];
        *w = m.width, *h = m.height, *b = m.bits, *rate = m.refresh;
        return 1u;
    };
    r.grDeviceSetSetting = [](HHandle, uint32_t mode, uint32_t setting, uint32_t value) {
        s_settings[{mode, setting}] = value;
    };
    r.grDeviceGetCurrentSetting = [](HHandle, uint32_t setting) -> uint32_t {
        switch (setting) {
            case kUiSettingDeviceId: return s_answers.deviceId;
            case kUiSettingVendorId: return s_answers.vendorId;
            case kUiSettingMonitorRate: return s_answers.monitorRate;
            case kUiSettingVerticalSync: return s_answers.verticalSyncOn;
            default: return 0;
        }
    };
    r.grDeviceSetMode = [](HHandle, uint32_t mode) { s_mode = mode; };
    // Worked example: after SetMode 0 with width 1024 set for mode 0, the line reads
    // "GrDeviceApplySettings 0 1024" followed by the unset settings as 0. It ends in " ok" unless
    // the accept rule refuses mode 0; the rule is consulted before the settings are read for the
    // line.
    r.grDeviceApplySettings = [](HHandle) -> uint32_t {
        auto at = [](uint32_t setting) { return s_settings[{s_mode, setting}]; };
        bool ok = !s_answers.accept || s_answers.accept(s_mode, s_settings);
        Call("GrDeviceApplySettings" + Join({s_mode, at(kUiSettingWidth), at(kUiSettingHeight), at(kUiSettingBits),
                                              at(kUiSettingRefresh), at(kUiSettingMultisample)}) +
             (ok ? " ok" : " failed"));
        return ok;
    };
    r.grDeviceSetTitle = [](HHandle, const wchar_t* title) { Call("GrDeviceSetTitle " + Narrow(title)); };
    r.grDeviceSetDefault = [](HHandle) { Call("GrDeviceSetDefault"); };
    r.grDeviceDisableCaps = [](HHandle device, uint32_t mask) {
        Call(std::string("GrDeviceDisableCaps ") + (device == kDevice ? "device" : "other") + " " + Hex(mask));
    };
    r.grDeviceExists = [] { return s_answers.makeDevice ? 1u : 0u; };
    r.grDeviceGetWindow = [](HHandle) { return kWindow; };
    r.handleClose = [](HHandle) { Call("HandleClose"); };
    r.osWindowMinimize = [](void*) { Call("OsWindowMinimize"); };
    r.osWindowRestore = [](void*) { Call("OsWindowRestore"); };
    r.alertShow = [](const char* message, uint32_t style) {
        Call(std::string("AlertShow ") + (message ? "text" : "null") + Join({style}));
    };
    r.alertAsk = [](const char*, const char*, uint32_t) {
        Call("AlertAsk");
        return s_answers.alertAnswer;
    };

    r.frInitialize = [](HHandle device) { Call(std::string("FrInitialize ") + (device ? "handle" : "default")); };
    r.frShutdown = [] { Call("FrShutdown"); };
    r.frShowUi = [](int show) { Call("FrShowUi" + Join({uint64_t(show)})); };
    r.avHideBegin = [] { Call("AvHideBegin"); };
    r.frSetFontSize = [](int32_t level) { Call("FrSetFontSize " + std::to_string(level)); };
    r.frSetKeyMap = [](uint32_t count, const uint32_t*) { Call("FrSetKeyMap" + Join({count})); };
    r.postProcInit = [] { Call("PostProcInit"); };
    r.postProcShutdown = [] { Call("PostProcShutdown"); };
    r.modelEffectsLoad = [](uint32_t id, const wchar_t*) { Call("ModelEffectsLoad" + Join({id})); };
    r.registerFonts = [] { Call("RegisterFonts"); };
    r.ctlTextMlSetBullet = [](const wchar_t* name, Vec2 art, Vec2 viewPos, Vec2 viewSize, Vec2 offset) {
        if (!name) {
            Call("CtlTextMlSetBullet null");
            return;
        }
        Call("CtlTextMlSetBullet " + Narrow(name) +
             Join({uint64_t(art.x), uint64_t(art.y), uint64_t(viewPos.x), uint64_t(viewPos.y), uint64_t(viewSize.x),
                   uint64_t(viewSize.y), uint64_t(offset.x), uint64_t(offset.y)}));
    };
    r.impostorSetup = [](HHandle device, uint32_t sheets, uint32_t width, uint32_t height) {
        Call(std::string("ImpostorSetup ") + (device == kDevice ? "device" : "other") + Join({sheets, width, height}));
    };
    r.impostorShutdown = [] { Call("ImpostorShutdown"); };
    r.mapSetPreference = [](uint32_t type, uint32_t value) { Call("MapSetPreference" + Join({type, value})); };
    r.mapApplyTerrainPreference = [] {
        Call("MapApplyTerrainPreference");
        return 0u;
    };
    r.gmCameraSetFov = [](float degrees) { Call("GmCameraSetFov " + Gain(degrees)); };
    r.gmCameraSetRotationSpeed = [](float factor) { Call("GmCameraSetRotationSpeed " + Gain(factor)); };
    r.avShadowSetQuality = [](uint32_t quality) { Call("AvShadowSetQuality" + Join({quality})); };
    r.avShadowSetPreferenceReader = [](int32_t (*reader)(uint32_t)) {
        Call(std::string("AvShadowSetPreferenceReader ") + (reader == PrGetEnum ? "PrGetEnum" : reader ? "other" : "null"));
    };
    r.frLoadFormFile = [](const wchar_t* path) { Call("FrLoadFormFile " + Narrow(path)); };
    r.frCreate = [](HFrame parent, uint32_t style, int32_t child, FrProc, uintptr_t user, const wchar_t* name) {
        Call("FrCreate" + Join({parent, style, uint64_t(child), user}) + " " + Narrow(name));
        // Every creation returns frame 7, so any later line naming a frame shows 7.
        return HFrame(7);
    };
    r.frSetLayoutName = [](HFrame frame, const wchar_t* name) {
        Call("FrSetLayoutName" + Join({frame}) + " " + Narrow(name));
        return 1u;
    };

    r.sndSetWindow = [](void* window) { Call(std::string("SndSetWindow ") + (window ? "window" : "null")); };
    r.sndPlay = [](const wchar_t* name, uint32_t flags) {
        Call("SndPlay " + Narrow(name) + Join({flags}));
        return HHandle(nullptr);
    };
    r.sndSetMasterVolume = [](float gain) { Call("SndSetMasterVolume " + Gain(gain)); };
    r.sndSetCategoryVolume = [](uint32_t category, float gain) {
        Call("SndSetCategoryVolume" + Join({category}) + " " + Gain(gain));
    };
    r.sndSetQuality = [](int32_t level) { Call("SndSetQuality" + Join({uint64_t(level)})); };
    r.sndSetOptimizeStereo = [](bool on) { Call("SndSetOptimizeStereo" + Join({on})); };
    r.sndSetHardware3d = [](bool on) { Call("SndSetHardware3d" + Join({on})); };
    r.sndSetEax = [](bool on) { Call("SndSetEax" + Join({on})); };
    r.sndSetGlobalFocus = [](bool on) { Call("SndSetGlobalFocus" + Join({on})); };
    return r;
}

}  // namespace UiTest

// The preferences on a bare main context with the recorder in the UI's
// service table; the languages, the settings copy and the UI context are
// back at their load state after each test.
struct UiFixture : PrFixture {
    // The recorder goes in after its state is cleared and before the language and API resets, so
    // any service those resets call is the double.
    void SetUp() override {
        PrFixture::SetUp();
        PrInit();
        UiTest::s_calls.clear();
        UiTest::s_answers = {};
        UiTest::s_settings.clear();
        UiTest::s_mode = 3;
        std::fill(std::begin(UiTest::s_hooked), std::end(UiTest::s_hooked), nullptr);
        *UiGetServices() = UiTest::Recorder();
        UiLanguageReset();
        UiApiReset();
    }
    void TearDown() override {
        // The UI context is destroyed while the recorder is still installed, and only then does
        // the real table come back.
        UiContextDestroy();
        UiLanguageReset();
        UiApiReset();
        *UiGetServices() = UiRealServices();
        ParamParseText(L"");
        PrFixture::TearDown();
    }
    // Returns the lines recorded so far and leaves the list empty, so each Take sees only the
    // calls made since the previous one.
    std::vector<std::string> Take() { return std::exchange(UiTest::s_calls, {}); }
};
