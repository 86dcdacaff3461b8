#include "MainCliRecorder.h"
#include "../../Client/Party/PyCliTestSupport.h"
#include "AvAgent.h"
#include "AvManager.h"
#include "MainInst.h"
#include "PrTestSupport.h"
#include "ConstText.h"
#include "CtApi.h"
#include "CtChatLog.h"
#include "ExeTime.h"
#include "FriendApi.h"
#include "LoginEventWriter.h"
#include "Prop.h"
#include "PyCli.h"
#include "MsCli.h"
#include "TrdCli.h"
#include "UiGame.h"
#include "UiRootLocal.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "Cps.h"
#include "ItCli.h"
#include "ItemMsgRecord.h"
#include "TextApi.h"
#include <cstring>
#include "Hash.h"
#include "Param.h"
#include "PrConst.h"
#include "Time.h"
#include <cstddef>

using namespace MainCliTest;

namespace {

// The recorder over the preference store of a bare main context (the
// settings record reads the loaded preferences).
struct MainCli : PrFixture {
    void SetUp() override {
        PrFixture::SetUp();
        ParamParseText(L"");
    }
    void TearDown() override {
        ParamParseText(L"");
        ParamSetString(kParamPlayback, L"");
        ParamSetString(kParamRecord, L"");
        PrFixture::TearDown();
    }
};

using Lines = std::vector<std::string>;

Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The steps up to the switches, the same in every run.
Lines FirstSteps() {
    Lines lines = {"SetDirToProgram", "UrlSetLanguage 3"};
    for (uint32_t i = 0; i < 10; ++i)
        lines.push_back("CrashDialogSetText " + std::to_string(i) + " " + ConstTxtEmbGet(42 + i));
    return Join(lines, {"LogReaderOpen 0", "WatchdogStart 1 0", "ParamParse"});
}
const Lines kDataFolder = {"InInit", "InGetDocumentsDir 260", "ExeSetDataFolder C:\\Docs\\Veltrane"};
const Lines kDownload = {"ClientFillAuthServers", "ClientFillFileServer", "DnInit 1", "DnStart"};

uint32_t NumberIndex(const wchar_t* name) {
    for (uint32_t i = 0; i < kPrNumberCount; ++i)
        if (PrConstNumber(i)->name && wcscmp(PrConstNumber(i)->name, name) == 0)
            return i;
    ADD_FAILURE() << "no number preference " << Narrow(name);
    return 0;
}
uint32_t FlagIndex(const wchar_t* name) {
    for (uint32_t i = 0; i < kPrFlagCount; ++i)
        if (PrConstFlag(i)->name && wcscmp(PrConstFlag(i)->name, name) == 0)
            return i;
    ADD_FAILURE() << "no flag preference " << Narrow(name);
    return 0;
}
uint32_t EnumIndex(const wchar_t* name) {
    for (uint32_t i = 0; i < kPrEnumCount; ++i)
        if (wcscmp(PrConstEnum(i)->name, name) == 0)
            return i;
    ADD_FAILURE() << "no enumeration preference " << Narrow(name);
    return 0;
}
uint32_t StringIndex(const wchar_t* name) {
    for (uint32_t i = 0; i < kPrStringCount; ++i)
        if (wcscmp(PrConstString(i)->name, name) == 0)
            return i;
    ADD_FAILURE() << "no string preference " << Narrow(name);
    return 0;
}

}  // namespace

// Every way the start-up can end, each step a call of the double: the
// switches and the answers decide where it stops, and the exit path undoes
// only what was started.
TEST_F(MainCli, StartupAndExitRunTheirStepsInOrder) {
    const struct {
        const char* name;
        const wchar_t* commandLine;
        void (*answer)();
        Lines startup;   // after the first steps
        Lines shutdown;
    } kCases[] = {
        {"the main context starts", L"", [] {},
         Join(Join(kDataFolder, {"InGetInstallPath 260"}), Join(kDownload, {"PrInit", "EvtStart 1140 OnClientStart "})),
         {"DnShutdown", "LogReaderClose", "InRelaunchElevated"}},
        {"exit", L"-exit", [] {}, {"EvtRequestQuit"}, {"LogReaderClose", "InRelaunchElevated"}},
        {"exit with the Media Center", L"-exit -mce", [] {}, {"EvtRequestQuit"},
         {"LogReaderClose", "OsLaunchMediaCenter", "InRelaunchElevated"}},
        {"diag", L"-diag", [] {},
         Join(kDataFolder, {"DiagRun C:\\Docs\\Veltrane\\NetworkDiag.log", "EvtRequestQuit"}),
         {"LogReaderClose", "InRelaunchElevated"}},
        {"the install check stops", L"",
         [] {
             s_answers.installPath = L"C:\\Program Files\\Veltrane\\Vt.exe";
             s_answers.requireAdmin = 0;
         },
         Join(kDataFolder, {"InGetInstallPath 260", "InRequireAdmin", "EvtRequestQuit"}),
         {"LogReaderClose", "InRelaunchElevated"}},
        {"the download layer refuses", L"", [] { s_answers.dnStart = 0; },
         Join(Join(kDataFolder, {"InGetInstallPath 260"}), Join(kDownload, {"EvtRequestQuit"})),
         {"DnShutdown", "LogReaderClose", "InRelaunchElevated"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RecorderScope recorder;
        ParamParseText(c.commandLine);
        c.answer();
        ClientStartup();
        EXPECT_EQ(Join(FirstSteps(), c.startup), s_calls);
        s_calls.clear();
        ClientShutdown();
        EXPECT_EQ(c.shutdown, s_calls);
        EXPECT_FALSE(AvGetGameState().playerResolution) << "the views keep no reader of the closed profile";
        // A second exit finds nothing left to undo: the download flag and
        // the reader were cleared by the first.
        Lines again;
        for (const std::string& line : c.shutdown)
            if (line != "DnShutdown" && line != "LogReaderClose")
                again.push_back(line);
        s_calls.clear();
        ClientShutdown();
        EXPECT_EQ(again, s_calls);
    }
}

// The installer gets embedded texts 27 to 41 in order with the product's
// identity; the crash texts (42 to 51) are in the sequence above.
TEST_F(MainCli, InstallLayerGetsItsTextsInOrder) {
    RecorderScope recorder;
    ParamParseText(L"-diag");
    ClientStartup();
    ASSERT_EQ(15u, s_installTexts.size());
    for (uint32_t i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(ConstTxtEmbGet(27 + i), s_installTexts[i].c_str());
    }
    EXPECT_NE(std::vector<uint8_t>(16), std::vector<uint8_t>(s_guid, s_guid + 16));
}

// The recording and playback slots have no switch; a caller sets them.
TEST_F(MainCli, PlaybackAndRecordingSlotsChooseTheContext) {
    {
        RecorderScope recorder;
        ParamSetString(kParamRecord, L"C:\\run.rec");
        ClientStartup();
        EXPECT_EQ("EvtStart 1140 OnClientStart C:\\run.rec", s_calls.back());
    }
    {
        RecorderScope recorder;
        ParamSetString(kParamPlayback, L"C:\\run.rec");
        ClientStartup();
        EXPECT_EQ("EvtPlaybackStart OnClientStart C:\\run.rec", s_calls.back());
    }
}

// The record's layout is what the UI and a recorded run read.
static_assert(sizeof(ClientSettings) == 1140);
static_assert(offsetof(ClientSettings, flags) == 0);
static_assert(offsetof(ClientSettings, soundEax) == 4);
static_assert(offsetof(ClientSettings, soundOptimizeStereo) == 8);
static_assert(offsetof(ClientSettings, email) == 12);
static_assert(offsetof(ClientSettings, safeDisplayMode) == 524);
static_assert(offsetof(ClientSettings, postProcess) == 528);
static_assert(offsetof(ClientSettings, soundGlobalFocus) == 532);
static_assert(offsetof(ClientSettings, soundHardware3d) == 536);
static_assert(offsetof(ClientSettings, password) == 540);
static_assert(offsetof(ClientSettings, characterName) == 1052);
static_assert(offsetof(ClientSettings, reflections) == 1092);
static_assert(offsetof(ClientSettings, shadowQuality) == 1096);
static_assert(offsetof(ClientSettings, terrainQuality) == 1100);
static_assert(offsetof(ClientSettings, textureLod) == 1104);
static_assert(offsetof(ClientSettings, noLod) == 1108);
static_assert(offsetof(ClientSettings, volMaster) == 1112);
static_assert(offsetof(ClientSettings, volMusic) == 1116);
static_assert(offsetof(ClientSettings, volBackground) == 1120);
static_assert(offsetof(ClientSettings, volDialog) == 1124);
static_assert(offsetof(ClientSettings, volEffect) == 1128);
static_assert(offsetof(ClientSettings, volUi) == 1132);
static_assert(offsetof(ClientSettings, soundQuality) == 1136);

// Each preference lands in its own field: every one gets a value of its own.
TEST_F(MainCli, SettingsTakeEachPreferenceIntoItsField) {
    RecorderScope recorder;
    PrInit();
    const struct {
        const wchar_t* name;
        uint32_t value;
        size_t offset;
    } kFlags[] = {
        {L"SoundEax", 5, offsetof(ClientSettings, soundEax)},
        {L"SoundOptimizeStereo", 6, offsetof(ClientSettings, soundOptimizeStereo)},
        {L"PostProcess", 7, offsetof(ClientSettings, postProcess)},
        {L"SoundGlobalFocus", 8, offsetof(ClientSettings, soundGlobalFocus)},
        {L"SoundHardware3d", 9, offsetof(ClientSettings, soundHardware3d)},
        {L"NoLod", 10, offsetof(ClientSettings, noLod)},
    }, kNumbers[] = {
        {L"TextureLod", 2, offsetof(ClientSettings, textureLod)},
        {L"VolMaster", 46, offsetof(ClientSettings, volMaster)},
        {L"VolMusic", 44, offsetof(ClientSettings, volMusic)},
        {L"VolBackground", 41, offsetof(ClientSettings, volBackground)},
        {L"VolDialog", 42, offsetof(ClientSettings, volDialog)},
        {L"VolEffect", 43, offsetof(ClientSettings, volEffect)},
        {L"VolUi", 45, offsetof(ClientSettings, volUi)},
        {L"SoundQuality", 3, offsetof(ClientSettings, soundQuality)},
    }, kEnums[] = {
        {L"Reflections", 3, offsetof(ClientSettings, reflections)},
        {L"ShadowQuality", 4, offsetof(ClientSettings, shadowQuality)},
        {L"TerrainQuality", 2, offsetof(ClientSettings, terrainQuality)},
    };
    for (const auto& f : kFlags)
        PrSetFlag(FlagIndex(f.name), f.value);
    for (const auto& n : kNumbers) {
        PrSetNumber(NumberIndex(n.name), n.value);
        ASSERT_EQ(n.value, PrGetNumber(NumberIndex(n.name)));
    }
    for (const auto& e : kEnums) {
        PrSetEnum(EnumIndex(e.name), int32_t(e.value));
        ASSERT_EQ(int32_t(e.value), PrGetEnum(EnumIndex(e.name)));
    }
    ClientSettings settings;
    memset(&settings, 0xCD, sizeof settings);
    ClientBuildSettings(&settings);
    auto field = [&](size_t offset) {
        uint32_t value;
        memcpy(&value, reinterpret_cast<const uint8_t*>(&settings) + offset, 4);
        return value;
    };
    for (const auto& f : kFlags) {
        SCOPED_TRACE(Narrow(f.name));
        EXPECT_EQ(f.value, field(f.offset));
    }
    for (const auto& n : kNumbers) {
        SCOPED_TRACE(Narrow(n.name));
        EXPECT_EQ(n.value, field(n.offset));
    }
    for (const auto& e : kEnums) {
        SCOPED_TRACE(Narrow(e.name));
        EXPECT_EQ(e.value, field(e.offset));
    }
    EXPECT_EQ(0u, settings.flags);
}

// The three strings: a switch wins, "email" and "character" fall back to
// their preferences, "password" has none; every copy is bounded.
TEST_F(MainCli, SettingsStringsFromSwitchesOrPreferences) {
    RecorderScope recorder;
    PrInit();
    const struct {
        const wchar_t* commandLine;
        const wchar_t* emailPreference;
        const wchar_t* email;
        const wchar_t* password;
        const wchar_t* character;
    } kCases[] = {
        {L"", L"saved@example.com", L"saved@example.com", L"", L"Saved Name"},
        {L"-email given@example.com -password secret -character Given", L"saved@example.com", L"given@example.com",
         L"secret", L"Given"},
        {L"", L"", L"", L"", L"Saved Name"},
        {L"-character ABCDEFGHIJKLMNOPQRSTUVWXYZ", L"", L"", L"", L"ABCDEFGHIJKLMNOPQRS"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.commandLine));
        ParamParseText(c.commandLine);
        PrSetString(StringIndex(L"Email"), c.emailPreference);
        PrSetString(StringIndex(L"SecurityCharacterName"), L"Saved Name");
        ClientSettings settings;
        memset(&settings, 0xCD, sizeof settings);
        ClientBuildSettings(&settings);
        EXPECT_STREQ(c.email, settings.email);
        EXPECT_STREQ(c.password, settings.password);
        EXPECT_STREQ(c.character, settings.characterName);
    }
}

// Only all three of Alt, Ctrl and Shift held ask for the safe display mode.
TEST_F(MainCli, SafeDisplayModeOnlyWithAllThreeModifiers) {
    RecorderScope recorder;
    PrInit();
    for (uint32_t keys = 0; keys < 8; ++keys) {
        SCOPED_TRACE(keys);
        s_answers.keysDown = keys;
        ClientSettings settings;
        ClientBuildSettings(&settings);
        EXPECT_EQ(keys == 7 ? 1u : 0u, settings.safeDisplayMode);
    }
}

// The record built by the start-up is the one handed to the main context.
TEST_F(MainCli, StartupHandsItsRecordToTheMainContext) {
    RecorderScope recorder;
    ParamParseText(L"-email player@example.com -character Hero");
    s_answers.keysDown = 7;
    ClientStartup();
    ASSERT_EQ(1140u, s_recordSize);
    EXPECT_STREQ(L"player@example.com", s_settings.email);
    EXPECT_STREQ(L"Hero", s_settings.characterName);
    EXPECT_EQ(1u, s_settings.safeDisplayMode);
}

namespace {

// The start event's payload: the header, then the record.
struct StartPayload {
    EvtStartHeader header;
    ClientSettings settings;
};

constexpr uint64_t kStartFileTime = 0x01DC6A5B4C3D2E1Full;

// The seed from the start time: w1 = low word of (t >> 10) xor not low(t),
// w0 = not high(t) xor low(t), each hashed as four bytes; w1's hash is the
// low word.
std::string ExpectedSeed() {
    uint32_t low = uint32_t(kStartFileTime), high = uint32_t(kStartFileTime >> 32);
    uint32_t w1 = uint32_t(kStartFileTime >> 10) ^ ~low;
    uint32_t w0 = ~high ^ low;
    return "RandomSeed " + std::to_string(HashBytes(&w1, 4)) + " " + std::to_string(HashBytes(&w0, 4));
}

}  // namespace

// The start handler's sixteen steps, and where each failure stops it.
TEST_F(MainCli, StartHandlerRunsItsStepsInOrder) {
    const Lines hooks = {"EvtHookEvent 6 ClientOnShutdown 0", "EvtHookEvent 0 ClientOnActivate 0",
                         "EvtHookEvent 36 ClientOnFocusGained 0", "EvtHookEvent 27 ClientOnFocusLost 0",
                         "EvtHookEvent 1 ClientOnTimeStep 0",   "EvtSetFrameRate 60",
                         ExpectedSeed(),                        "TextInitLanguage 100298",
                         "ModelCacheSetKeep 1"};
    const Lines afterDownload = {"CpsInit", "GcApiStart 6112", "UiBootstrap", "SndApplySwitches",
                                 "SndLoadCategoryFile 175192", "SndLoadReverbFile 175191", "SndInit 0",
                                 "UiCreateRoot"};
    const struct {
        const char* name;
        const wchar_t* commandLine;
        void (*answer)();
        Lines expected;  // after the hooks, the frame rate, the seed and the text
    } kCases[] = {
        {"a whole start", L"", [] { s_answers.territory = 3; },
         Join(Join({"DnRun 1 0 0 0 0"}, afterDownload), {"DnCloseSplash"})},
        {"the registered copy installs nothing", L"",
         [] {
             s_answers.installPath = s_answers.programPath;
             MainInstCheckLocation();
         },
         Join(Join({"DnRun 0 0 0 0 0"}, afterDownload), {"DnCloseSplash"})},
        {"update", L"-update", [] {}, Join(Join({"DnRun 1 0 1 0 0"}, afterDownload), {"DnCloseSplash"})},
        {"repair", L"-repair", [] {}, Join(Join({"DnRun 1 0 1 0 0"}, afterDownload), {"DnCloseSplash"})},
        {"image and fqdn", L"-image -fqdn", [] {}, Join(Join({"DnRun 1 1 0 0 1"}, afterDownload), {"DnCloseSplash"})},
        {"territory 7", L"", [] { s_answers.territory = 7; },
         Join(Join({"InSetTerritory 5", "DnRun 1 0 0 0 0"}, afterDownload), {"DnCloseSplash"})},
        {"territory -1", L"", [] { s_answers.territory = -1; },
         Join(Join({"InSetTerritory 5", "DnRun 1 0 0 0 0"}, afterDownload), {"DnCloseSplash"})},
        {"territory 6 stays", L"", [] { s_answers.territory = 6; },
         Join(Join({"DnRun 1 0 0 0 0"}, afterDownload), {"DnCloseSplash"})},
        {"playback", L"", [] { s_answers.playback = 1; },
         Join(Join({"ModelPushFullDetail 1", "DnRun 1 0 0 0 0"}, afterDownload), {"DnCloseSplash"})},
        {"lodfull", L"-lodfull", [] {},
         Join(Join({"DnRun 1 0 0 0 0"}, afterDownload),
              {"ModelPushFullRateAnimation 1", "ModelPushFullDetail 1", "ModelPushNoImpostors 1", "DnCloseSplash"})},
        {"not interactive", L"", [] { s_answers.interactive = false; },
         Join(Join({"ModelPushNoImpostors 1", "DnRun 1 0 0 0 0"}, afterDownload), {"DnCloseSplash"})},
        {"the download fails", L"", [] { s_answers.dnRun = 0; }, {"DnRun 1 0 0 0 0", "EvtRequestQuit"}},
        {"the composite data fails", L"", [] { s_answers.cpsInit = 0; },
         {"DnRun 1 0 0 0 0", "CpsInit", "EvtRequestQuit"}},
        {"the portal fails", L"", [] { s_answers.gcApiStart = 0; },
         {"DnRun 1 0 0 0 0", "CpsInit", "GcApiStart 6112", "EvtRequestQuit"}},
        {"the bootstrap fails", L"", [] { s_answers.uiBootstrap = 0; },
         {"DnRun 1 0 0 0 0", "CpsInit", "GcApiStart 6112", "UiBootstrap"}},
    };
    PrInit();
    PrSetNumber(NumberIndex(L"Territory"), 5);
    StartPayload payload = {};
    payload.header.recordSize = sizeof(ClientSettings);
    EvtInfo info = {0, kEvtStart, sizeof payload, nullptr, nullptr};
    // The start time comes from the context's clock override, which only a
    // property set with its module contexts has.
    PropContext* clocked = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(clocked);
    TimeUseContextClock();
    TimeOverrideSet(5000, kStartFileTime);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RecorderScope recorder;
        ParamParseText(c.commandLine);
        c.answer();
        s_calls.clear();
        OnClientStart(&info, &payload);
        EXPECT_EQ(Join(hooks, c.expected), s_calls);
    }
    TimeUseRealClock();
    ExeThreadSetSlots(props);
    PropContextDestroy(clocked);
}

// The bootstrap gets the record that came with the start event.
TEST_F(MainCli, BootstrapGetsTheStartRecord) {
    RecorderScope recorder;
    static ClientSettings s_seen;
    MainCliGetServices()->uiBootstrap = [](const ClientSettings* settings) {
        s_seen = *settings;
        return 0u;
    };
    StartPayload payload = {};
    wcscpy(payload.settings.email, L"start@example.com");
    payload.settings.volMaster = 77;
    EvtInfo info = {0, kEvtStart, sizeof payload, nullptr, nullptr};
    OnClientStart(&info, &payload);
    EXPECT_STREQ(L"start@example.com", s_seen.email);
    EXPECT_EQ(77, s_seen.volMaster);
}

// The shutdown hook undoes the game in order; after a start that stopped
// early it leaves out the portal and the sound device that never started.
TEST_F(MainCli, ShutdownHookUndoesTheGameInOrder) {
    const struct {
        const char* name;
        void (*answer)();
        Lines expected;
    } kCases[] = {
        {"after a whole start", [] {},
         {"PrSave", "UiShutdown", "AgShutdown 1", "GcShutdown", "CpsReleaseData", "MdlShutdown", "SndShutdown"}},
        {"after the bootstrap failed", [] { s_answers.uiBootstrap = 0; },
         {"PrSave", "UiShutdown", "AgShutdown 1", "GcShutdown", "CpsReleaseData", "MdlShutdown"}},
        {"after the composite data failed", [] { s_answers.cpsInit = 0; },
         {"PrSave", "UiShutdown", "AgShutdown 1", "CpsReleaseData", "MdlShutdown"}},
    };
    PrInit();
    StartPayload payload = {};
    EvtInfo info = {0, kEvtStart, sizeof payload, nullptr, nullptr};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RecorderScope recorder;
        c.answer();
        OnClientStart(&info, &payload);
        s_calls.clear();
        ClientOnShutdown(nullptr, nullptr);
        EXPECT_EQ(c.expected, s_calls);
    }
}

// The active flag starts at 0 (capped at 60); a change tells the sound
// layer and the cap, a repeat changes nothing; activation counts only in
// full-screen mode; every time step applies the cap of the flag.
TEST(MainCliFocus, ActiveFlagDrivesSoundAndFrameCap) {
    RecorderScope recorder;
    enum Event { kTimeStep, kGained, kLost, kActivate };
    const struct {
        Event event;
        uint32_t deviceMode;
        uint32_t active;  // the activation's payload
        Lines expected;
        uint32_t after;
    } kSteps[] = {
        {kTimeStep, 0, 0, {"UiSetFrameRateLimit 60"}, 0},
        {kLost, 0, 0, {}, 0},
        {kGained, 0, 0, {"SndSetAppActive 1", "UiSetFrameRateLimit 0"}, 1},
        {kTimeStep, 0, 0, {"UiSetFrameRateLimit 0"}, 1},
        {kGained, 0, 0, {}, 1},
        {kActivate, 1, 0, {}, 1},  // windowed: activation changes nothing
        {kActivate, 2, 0, {}, 1},
        {kActivate, 0, 0, {"SndSetAppActive 0", "UiSetFrameRateLimit 60"}, 0},
        {kTimeStep, 0, 0, {"UiSetFrameRateLimit 60"}, 0},
        {kActivate, 0, 1, {"SndSetAppActive 1", "UiSetFrameRateLimit 0"}, 1},
        {kLost, 0, 0, {"SndSetAppActive 0", "UiSetFrameRateLimit 60"}, 0},
    };
    EXPECT_EQ(0u, ClientIsActive());
    int step = 0;
    for (const auto& s : kSteps) {
        SCOPED_TRACE(step++);
        s_calls.clear();
        s_answers.deviceMode = s.deviceMode;
        uint32_t payload = s.active;
        EvtInfo info = {0, 0, sizeof payload, nullptr, nullptr};
        switch (s.event) {
        case kTimeStep: ClientOnTimeStep(&info, &payload); break;
        case kGained: ClientOnFocusGained(&info, nullptr); break;
        case kLost: ClientOnFocusLost(&info, nullptr); break;
        case kActivate: ClientOnActivate(&info, &payload); break;
        }
        EXPECT_EQ(s.expected, s_calls);
        EXPECT_EQ(s.after, ClientIsActive());
    }
}

// The frame count lines tell the milliseconds since the count began and
// fall due once per interval, also where the executive's clock wraps
// (it starts just below 2^32 or 2^31 on purpose): a count that began at
// 4294964076 ms tells 0, 100, 450 and 70,000 ms, never a reading of the
// clock itself. A late frame sets the next line an interval after it.
TEST(MainCliFrameLog, LinesTellTheTimeSinceTheStartAcrossTheClockWrap) {
    const uint32_t kStarts[] = {4294964076u, 0xFFFFFFFFu, 0x7FFFF000u, 0x80000000u, 5000u};
    const struct {
        uint32_t after;  // ms since the start
        bool due;
    } kSteps[] = {
        {0, true}, {60, false}, {99, false}, {100, true}, {199, false}, {450, true},
        {549, false}, {550, true}, {70000, true}, {70099, false}, {70100, true},
    };
    for (uint32_t start : kStarts) {
        ClientFrameLog log;
        ClientFrameLogStart(&log, 100, start);
        for (const auto& step : kSteps) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", after " << step.after);
            uint32_t elapsed = 0xDEADu;
            EXPECT_EQ(step.due, ClientFrameLogDue(&log, start + step.after, &elapsed));
            EXPECT_EQ(step.due ? step.after : 0xDEADu, elapsed);
        }
    }
    // With no interval (the variable unset) no line is ever due.
    ClientFrameLog off{};
    uint32_t elapsed = 0;
    EXPECT_FALSE(ClientFrameLogDue(&off, 0, &elapsed));
    EXPECT_FALSE(ClientFrameLogDue(&off, 4294964076u, &elapsed));
}

// The start-up gives the chat log its neighbours: a whisper's text passes
// the chat filter (the user's list suppresses it), and a whisper shown
// makes its sender the last whisper partner of the edit line, and the
// trade client names the trade partner the whisper rule lets through.
TEST_F(MainCli, ChatLogReachesTheFilterAndTheWhisperPartners) {
    RecorderScope recorder;
    ClientStartup();
    // The chat libraries keep their state in the contexts of a full set.
    PropContext* full = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(full);
    PropSet(kPropSlotEventContext, context);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"MainCliChat" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring rules = L"\xFEFF[ChatFilter]\r\nqqx=Suppress\r\n";
    HANDLE h = CreateFileW((folder + L"ChatFilter.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD written = 0;
    WriteFile(h, rules.data(), DWORD(rules.size() * 2), &written, nullptr);
    CloseHandle(h);
    CtFilterSetFolder(folder.c_str());
    CtApiInit();
    CtEnableNameCompletions();
    CtChatLogSetDelivery(1);

    LoginEventWriter::Whisper(L"Ann", L"hello").To(CtChatLogOnLoginEvent);
    EXPECT_STREQ(L"Ann", CtGetLastWhisperPartner());
    LoginEventWriter::Whisper(L"Bo", L"a qqx day").To(CtChatLogOnLoginEvent);
    EXPECT_STREQ(L"Ann", CtGetLastWhisperPartner());
    // With whispers only from friends and the trade partner, one on the
    // trade list (kind 4) may whisper while the trade client names it.
    PrSetFlag(kCtChatFlagWhisperFilter, 1);
    ASSERT_TRUE(FriendAdd(L"Cy", L"Cy", kFriendKindLocal4));
    LoginEventWriter::Whisper(L"Cy", L"deal?").To(CtChatLogOnLoginEvent);
    EXPECT_STREQ(L"Ann", CtGetLastWhisperPartner());
    TrdCliSetPartnerName(L"Cy");
    LoginEventWriter::Whisper(L"Cy", L"deal?").To(CtChatLogOnLoginEvent);
    EXPECT_STREQ(L"Cy", CtGetLastWhisperPartner());
    PrSetFlag(kCtChatFlagWhisperFilter, 0);
    FriendClear();
    // The root's services pause the whispers when the world is left and
    // pass the held ones on when it is ready again.
    const UiShellServices& root = UiShellRealServices();
    root.chatLogTell(kAvEventObserveAgent.code, 0);
    LoginEventWriter::Whisper(L"Di", L"later").To(CtChatLogOnLoginEvent);
    EXPECT_STREQ(L"Cy", CtGetLastWhisperPartner());
    root.chatLogTell(kUiEvtWorldReady.code, 0);
    EXPECT_STREQ(L"Di", CtGetLastWhisperPartner());

    CtDisableNameCompletions();
    CtApiShutdown();
    CtFilterSetFolder(nullptr);
    DeleteFileW((folder + L"ChatFilter.ini").c_str());
    RemoveDirectoryW(folder.c_str());
    PropSet(kPropSlotEventContext, nullptr);  // the fixture's own
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(full);
    ExeThreadSetSlots(props);
    ClientShutdown();
}

namespace {

// The start gives the character client the item client's stack counts (a
// vendor sale of whole stacks goes as the short message) and the player's
// composite items (what a mercenary copies); an item no longer held, and a
// player without a composite, answer nothing.
TEST_F(MainCli, CharacterClientReadsItemCountsAndThePlayersItems) {
    RecorderScope recorder;
    ClientStartup();
    PropContext* full = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(full);
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {31, 100, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
    ItemMsgRecord named(ItemMsgFormat::kRecv164, {31, 0, 7});
    named.Text(4, TextEncodeString(5));
    ItCliOnMsg164(named.Data(), nullptr);
    const auto quantity = ChCliGetLinks().itemQuantity;
    ASSERT_TRUE(quantity);
    EXPECT_EQ(7u, quantity(31));
    EXPECT_EQ(0u, quantity(32)) << "not held";
    const auto playerItems = ChCliGetStoreQueries().playerItems;
    ASSERT_TRUE(playerItems);
    CpsPlayerItems items;
    memset(&items, 0xFF, sizeof items);
    EXPECT_EQ(0u, playerItems(&items)) << "no composite yet";
    EXPECT_EQ(0u, items.count);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(full);
    ExeThreadSetSlots(props);
    ClientShutdown();
    EXPECT_FALSE(ChCliGetLinks().itemQuantity) << "the shutdown takes the links back";
    EXPECT_FALSE(ChCliGetStoreQueries().playerItems);
}

// The start links the character client's party calls: the minion list
// joins and leaves the parties of a team, the map client answers which
// parties a team has; a set without a party client takes the calls and
// changes nothing.
TEST_F(MainCli, CharacterClientReachesThePartyAndTheTeams) {
    RecorderScope recorder;
    ClientStartup();
    const ChCliLinks links = ChCliGetLinks();
    ASSERT_TRUE(links.partyAddAgent && links.partyRemoveAgent && links.setMemberAgent);
    EXPECT_EQ(&MsCliFindTeamIndex, links.teamParty);
    PropContext* full = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(full);
    links.partyAddAgent(3, 40);
    links.partyAddAgent(3, 40);
    ASSERT_EQ(1u, PyCliGetPartyMinionCount(3)) << "an agent joins once";
    EXPECT_EQ(40u, *PyCliGetPartyMinion(3, 0));
    links.partyRemoveAgent(3, 40);
    EXPECT_EQ(0u, PyCliGetPartyMinionCount(3));
    links.setMemberAgent(2, 40);  // no own party: nothing to record
    EXPECT_EQ(nullptr, PyCliGetTargetingPlayer(0));
    // The party client answers who is in the local party (here: nobody),
    // over the character client's own defaults.
    ASSERT_TRUE(links.isPartyPlayer && links.isPartyAgent);
    EXPECT_EQ(0u, links.isPartyPlayer(2));
    EXPECT_EQ(0u, links.isPartyAgent(40));
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(full);
    PropContext* bare = PropContextCreate(kPropNoCreate);
    ExeThreadSetSlots(bare);
    links.partyAddAgent(3, 40);
    links.partyRemoveAgent(3, 40);
    links.setMemberAgent(2, 40);
    EXPECT_EQ(0u, links.isPartyPlayer(2));
    EXPECT_EQ(0u, links.isPartyAgent(40));
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(bare);
    ExeThreadSetSlots(props);
    ClientShutdown();
    EXPECT_FALSE(ChCliGetLinks().teamParty) << "the shutdown takes the links back";
}

// The character client's target kind 6 and its marking of party NPCs ask
// through the start's links who is in the own party: the party client
// answers from the parties the server sent, the own one only.
TEST_F(MainCli, CharacterClientAsksThePartyClientForTheOwnParty) {
    using namespace PartyMsg;
    RecorderScope recorder;
    ClientStartup();
    const ChCliLinks links = ChCliGetLinks();
    ASSERT_TRUE(links.isPartyPlayer && links.isPartyAgent);
    PropContext* full = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(full);
    constexpr uint32_t kOwnParty = 7, kOtherParty = 8;
    for (const auto& [party, players] :
         {std::pair{kOwnParty, std::vector<uint32_t>{3, 4}}, std::pair{kOtherParty, std::vector<uint32_t>{5}}}) {
        PyCliDeliver(PyCliOnMsg1D7, kS1D7, {party});
        for (uint32_t p : players)
            PyCliDeliver(PyCliOnMsg1D0, kS1D0, {party, p, 0});
        PyCliDeliver(PyCliOnMsg1D8, kS1D8, {party});
    }
    PyCliDeliver(PyCliOnMsg1B7, kS1B7, {kOwnParty, 1});
    PyCliDeliver(PyCliOnMsg1C4, kS1C4, {kOwnParty, 44, L"Hench", 1, 2});
    PyCliDeliver(PyCliOnMsg1C4, kS1C4, {kOtherParty, 48, L"Other", 1, 2});
    static const struct {
        const char* name;
        bool player;
        uint32_t id, inParty;
    } kCases[] = {
        {"own party's player", true, 4, 1},    {"other party's player", true, 5, 0},
        {"no party's player", true, 6, 0},     {"own party's henchman", false, 44, 1},
        {"other party's henchman", false, 48, 0}, {"an agent of no party", false, 49, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.inParty, c.player ? links.isPartyPlayer(c.id) : links.isPartyAgent(c.id));
    }
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(full);
    ExeThreadSetSlots(props);
    ClientShutdown();
}

}  // namespace
