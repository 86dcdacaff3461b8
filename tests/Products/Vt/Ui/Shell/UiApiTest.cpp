/*
 * Tests the UI shell API against the recorder. Service calls become text lines that Take() drains,
 * and s_answers steers what the fake services report: device creation, which modes apply, card
 * ids, alert replies, territories and screen state. UiBootFixture seeds the display, language and
 * audio preferences and a ClientSettings, so the bootstrap's full call sequence can be compared
 * line by line. Other tests cover mode fallbacks, video card warnings, the frame-rate cap and
 * language choice, and check the small helpers through tables of inputs and expected outputs.
 */
#include "UiRecorder.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "LogLines.h"
#include "ConstTableSwap.h"
#include "File.h"
#include "MainCli.h"
#include "Url.h"
#include <gtest/gtest.h>

using Lines = std::vector<std::string>;
using UiTest::s_answers;

// Preference slots read by the code under test. Some tests below set slots 3, 4, 36 and 37 by bare
// number.
enum : uint32_t {
    kPrEnumMultiSample = 1,
    kPrEnumUiScale = 6,
    kPrEnumFpsLimit = 7,
    kPrFlagLanguageAudioMatchText = 19,
    kPrFlagWindowed = 46,
    kPrFlagWindowedFullscreen = 83,
    kPrNumberLastDevice = 12,
    kPrNumberRefresh = 13,
    kPrNumberScreenSizeX = 14,
    kPrNumberScreenSizeY = 15,
    kPrNumberWindowSizeX = 32,
    kPrNumberWindowSizeY = 33,
    kPrNumberScreenBorderless = 38,
};

// The recorder prints files by name, not id, so expected lines build the name with the same
// FileIdToName into a four-wide-character buffer.
static std::string FileName(uint32_t id) {
    wchar_t name[4];
    FileIdToName(id, name);
    return UiTest::Narrow(name);
}

// What the bootstrap's text step says when the text base becomes 3 and the
// audio base a.
static Lines LanguageLines(uint32_t audio) {
    // The font layer gets a second argument of 0; the other layers get the text language alone.
    Lines lines = {"TextSetLanguage 3", "GcSetLanguage 3", "UrlSetLanguage 3", "MsCliSendLanguage 3",
                   "FrSetLanguage 3 0", "MsCliSendAudioLanguage " + std::to_string(audio),
                   "TextCacheConfigure missing 1024"};
    // Rows 8 and 17 come before 7, and the comparison is exact, so this is the order the text step
    // binds its table rows to file 99.
    for (uint32_t row : {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10})
        lines.push_back("TextCacheSetFiles " + std::to_string(row) + " 99");
    return lines;
}

// With these preferences the saved full-screen mode is recorded as "0 1024 768 24 75 2": mode 0,
// 24 bits, rate 75, multisample 2. Text language 3 with the match flag off keeps audio at 2.
struct UiBootFixture : UiFixture {
    ClientSettings settings{};
    void SetUp() override {
        UiFixture::SetUp();
        PrSetNumber(kPrNumberScreenSizeX, 1024);
        PrSetNumber(kPrNumberScreenSizeY, 768);
        PrSetNumber(kPrNumberRefresh, 75);
        PrSetNumber(kPrNumberWindowSizeX, 640);
        PrSetNumber(kPrNumberWindowSizeY, 480);
        PrSetEnum(kPrEnumMultiSample, 2);
        PrSetNumber(kPrNumberLanguage, 3);
        PrSetNumber(kPrNumberLanguageAudio, 2);
        PrSetFlag(kPrFlagLanguageAudioMatchText, 0);
        PrSetFlag(kPrFlagWindowed, 0);
        settings.volMaster = 80;
        settings.volMusic = 10;
        settings.volBackground = 20;
        settings.volEffect = 30;
        settings.volDialog = 40;
        settings.volUi = 50;
        settings.soundQuality = 2;
        settings.soundEax = 1;
        settings.textureLod = 1;
    }
};

// The whole bootstrap in order, on a device that takes the saved mode.
TEST_F(UiBootFixture, UiBootstrapRunsItsStepsInOrder) {
    // Traced through the expected lines: reflections 2 gives "MapSetPreference 1 2", terrain 3
    // gives "2 3", and noLod 5 gives "3 1". Volumes in percent become factors (80 to 0.80), with
    // music on category 3, background 0, effects 1, dialog 4 and UI 2.
    settings.postProcess = 1;
    settings.reflections = 2;
    settings.terrainQuality = 3;
    settings.noLod = 5;
    settings.shadowQuality = 4;
    PrSetEnum(kPrEnumUiScale, -1);
    // 1 means the bootstrap completed.
    ASSERT_EQ(1u, UiBootstrap(&settings));
    Lines expected = {"EvtHookEvent 35", "GameContextCreate", "TournamentContextCreate", "GuildContextCreate", "HelpGuideInit",
                      "ObserverContextCreate", "PersonListCreate",
                      "GrDeviceCreate 0 0 0",
                      "GrDeviceSetTitle Veltrane",
                      "GrDeviceApplySettings 0 1024 768 24 75 2 ok",
                      "EvtHookEvent 8",
                      "GrDeviceSetDefault",
                      "FrInitialize default"};
    for (const std::string& line : LanguageLines(2))
        expected.push_back(line);
    for (const char* line : {"FrSetFontSize -1", "SndSetWindow window", "FrSetKeyMap 117", "PostProcInit",
                             "AvShadowSetPreferenceReader PrGetEnum", "MapSetPreference 1 2", "MapSetPreference 2 3",
                             "MapSetPreference 3 1", "MapApplyTerrainPreference", "GmCameraSetFov 75.00",
                             "GmCameraSetRotationSpeed 1.00", "AvShadowSetQuality 4",
                             "SndSetMasterVolume 0.80", "SndSetCategoryVolume 3 0.10", "SndSetCategoryVolume 0 0.20",
                             "SndSetCategoryVolume 1 0.30", "SndSetCategoryVolume 4 0.40",
                             "SndSetCategoryVolume 2 0.50", "SndSetQuality 2", "SndSetOptimizeStereo 0",
                             "SndSetHardware3d 0", "SndSetEax 1", "SndSetGlobalFocus 0", "ImpostorSetup device 14 256 256",
                             "ModelEffectsLoad 206255", "RegisterFonts"})
        expected.push_back(line);
    // The bullet image and the form file are named through FileName because the recorder prints
    // names.
    expected.push_back("CtlTextMlSetBullet " + FileName(192402) + " 16 16 0 0 16 16 0 3");
    expected.push_back("FrLoadFormFile " + FileName(96337));
    EXPECT_EQ(expected, Take());
    EXPECT_EQ(80, UiGetSettings()->volMaster);
    // The texture level from the settings is stored for both mode 2 and mode 0.
    EXPECT_EQ(1u, UiTest::Setting(2, kUiSettingTextureLod));
    EXPECT_EQ(1u, UiTest::Setting(0, kUiSettingTextureLod));

    // Undone in its own order.
    UiShutdown();
    // Not an exact reverse of start-up: the bullet is cleared first, event 8 is unhooked before
    // event 35, and GameContextDestroy is the only context destroy recorded.
    EXPECT_EQ((Lines{"CtlTextMlSetBullet null", "EvtUnhookEvent 8", "SndSetWindow null", "PostProcShutdown",
                     "ImpostorShutdown", "FrShutdown", "HandleClose", "EvtUnhookEvent 35", "GameContextDestroy"}),
              Take());
}

// The map's third option is a switch: any saved no-LOD value but 0 turns it on.
TEST_F(UiFixture, UiApplySettingsMapOptions) {
    // The case with only the top bit set checks that any non-zero bit turns the option on.
    static const struct {
        uint32_t noLod, option3;
    } kCases[] = {{0, 0}, {1, 1}, {7, 1}, {0x80000000u, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.noLod);
        ClientSettings settings{};
        settings.reflections = 1;
        settings.terrainQuality = 4;
        settings.shadowQuality = 2;
        settings.noLod = c.noLod;
        UiApplySettings(&settings);
        Lines calls = Take();
        // UiApplySettings records at least seven lines: four map lines, the camera's field of view
        // and speed at 4 and 5, then the shadow quality at 6.
        ASSERT_LE(7u, calls.size());
        EXPECT_EQ((Lines{"MapSetPreference 1 1", "MapSetPreference 2 4", "MapSetPreference 3 " + std::to_string(c.option3),
                         "MapApplyTerrainPreference"}),
                  Lines(calls.begin(), calls.begin() + 4));
        EXPECT_EQ("AvShadowSetQuality 2", calls[6]);
    }
}

// The saved field of view and rotation speed reach the camera at the
// start, as the options sliders show them: degrees, and percent as a factor.
TEST_F(UiFixture, UiApplySettingsCamera) {
    static const struct {
        uint32_t fov, speed;
        const char* fovLine;
        const char* speedLine;
    } kCases[] = {{75, 100, "GmCameraSetFov 75.00", "GmCameraSetRotationSpeed 1.00"},
                  {50, 25, "GmCameraSetFov 50.00", "GmCameraSetRotationSpeed 0.25"},
                  {92, 175, "GmCameraSetFov 92.00", "GmCameraSetRotationSpeed 1.75"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fov);
        // Slot 36 holds the field of view in degrees and slot 37 the rotation speed in percent, so
        // 25 becomes 0.25 and 175 becomes 1.75.
        PrSetNumber(36, c.fov);
        PrSetNumber(37, c.speed);
        ClientSettings settings{};
        UiApplySettings(&settings);
        Lines calls = Take();
        ASSERT_LE(7u, calls.size());
        EXPECT_EQ((Lines{c.fovLine, c.speedLine}), Lines(calls.begin() + 4, calls.begin() + 6));
    }
}

// "noshaders": the new default device loses its shader capabilities before
// the frame layer starts on it; without the switch they stay.
TEST_F(UiBootFixture, UiBootstrapWithoutShaders) {
    // Each pass ends with UiShutdown, both resets and a Take that drops the shutdown lines, so the
    // next pass compares only its own bootstrap.
    for (bool noShaders : {false, true}) {
        SCOPED_TRACE(noShaders);
        ParamParseText(noShaders ? L"-noshaders" : L"");
        ASSERT_EQ(1u, UiBootstrap(&settings));
        Lines calls = Take();
        UiShutdown();
        UiLanguageReset();
        UiApiReset();
        Take();
        auto at = std::find(calls.begin(), calls.end(), "GrDeviceSetDefault");
        ASSERT_NE(calls.end(), at);
        // Up to three lines from the found position are compared, so all of them must exist.
        ASSERT_LT(at + 2, calls.end());
        Lines expected = {"GrDeviceSetDefault"};
        if (noShaders)
            expected.push_back("GrDeviceDisableCaps device 0xC08000");
        expected.push_back("FrInitialize default");
        // With the switch, the capability mask is removed between setting the default device and
        // starting the frame layer.
        EXPECT_EQ(expected, Lines(at, at + expected.size()));
    }
}

// "noui": the frames' visibility goes down one and the agents hide once.
TEST_F(UiBootFixture, UiBootstrapWithoutUi) {
    ParamParseText(L"-noui");
    ASSERT_EQ(1u, UiBootstrap(&settings));
    Lines calls = Take();
    auto at = std::find(calls.begin(), calls.end(), "SndSetWindow window");
    ASSERT_NE(calls.end(), at);
    ASSERT_LT(at + 3, calls.end());
    // Hiding the frames and the agents happens right after the sound window is set and before the
    // key map.
    EXPECT_EQ((Lines{"SndSetWindow window", "FrShowUi 0", "AvHideBegin", "FrSetKeyMap 117"}), Lines(at, at + 4));
}

// Without a device, without a working mode, or with the video-card warning
// declined, the bootstrap ends the main context and answers 0.
TEST_F(UiBootFixture, UiBootstrapFailures) {
    // Once the saved full-screen mode and windowed 640 by 480 fail, five fixed modes follow at
    // rate 0 and multisample 0: 1024 by 768 and 800 by 600 at 32 then 16 bits, then 640 by 480 at
    // 16.
    static const char* const kFallbackLines[] = {
        "GrDeviceApplySettings 0 1024 768 32 0 0 failed", "GrDeviceApplySettings 0 1024 768 16 0 0 failed",
        "GrDeviceApplySettings 0 800 600 32 0 0 failed", "GrDeviceApplySettings 0 800 600 16 0 0 failed",
        "GrDeviceApplySettings 0 640 480 16 0 0 failed"};
    {
        SCOPED_TRACE("no device");
        // With no device nothing is titled or applied; alert text 1 is shown and a shutdown is
        // posted.
        s_answers.makeDevice = false;
        EXPECT_EQ(0u, UiBootstrap(&settings));
        EXPECT_EQ((Lines{"EvtHookEvent 35", "GameContextCreate", "TournamentContextCreate", "GuildContextCreate", "HelpGuideInit",
                      "ObserverContextCreate", "PersonListCreate", "GrDeviceCreate 0 0 0", "AlertShow text 1", "EvtPostShutdown"}), Take());
        // Clears the contexts the failed bootstrap created, so the next block records their
        // creation again.
        UiContextDestroy();
        Take();
    }
    {
        SCOPED_TRACE("no mode");
        s_answers.makeDevice = true;
        // Rejecting every mode shows the full order: saved full-screen, windowed, then the five
        // fallbacks.
        s_answers.accept = [](uint32_t, const auto&) { return false; };
        EXPECT_EQ(0u, UiBootstrap(&settings));
        Lines expected = {"EvtHookEvent 35", "GameContextCreate", "TournamentContextCreate", "GuildContextCreate", "HelpGuideInit",
                      "ObserverContextCreate", "PersonListCreate", "GrDeviceCreate 0 0 0", "GrDeviceSetTitle Veltrane",
                          "GrDeviceApplySettings 0 1024 768 24 75 2 failed",
                          "GrDeviceApplySettings 2 640 480 0 0 2 failed"};
        expected.insert(expected.end(), std::begin(kFallbackLines), std::end(kFallbackLines));
        for (const char* line : {"AlertShow text 1", "HandleClose", "EvtPostShutdown"})
            expected.push_back(line);
        EXPECT_EQ(expected, Take());
        UiContextDestroy();
        Take();
    }
    {
        SCOPED_TRACE("warning declined");
        s_answers.accept = nullptr;
        // The same card as the first "every time" case in UiCheckVideoCardWarnings. A reply of 0
        // declines, so the window is minimized and asked but never restored, and the run ends.
        s_answers.vendorId = 0x10DE;
        s_answers.deviceId = 0x0020;
        s_answers.alertAnswer = 0;
        EXPECT_EQ(0u, UiBootstrap(&settings));
        EXPECT_EQ((Lines{"EvtHookEvent 35", "GameContextCreate", "TournamentContextCreate", "GuildContextCreate", "HelpGuideInit",
                      "ObserverContextCreate", "PersonListCreate", "GrDeviceCreate 0 0 0", "GrDeviceSetTitle Veltrane",
                         "GrDeviceApplySettings 0 1024 768 24 75 2 ok", "OsWindowMinimize", "AlertAsk", "HandleClose",
                         "EvtPostShutdown"}),
                  Take());
    }
}

// The start-up languages: the text preference, else the first allowed of 0
// to 10; the audio from the text preference when it follows the text, else
// its own, else the first allowed.
TEST_F(UiBootFixture, UiBootstrapChoosesTheLanguages) {
    // Screen is the reported screen state and install and account are territories. Text, audio and
    // match are the preferences; the last two fields are the expected bases. For example, text 3,
    // audio 2 and match 1 give an audio base of 3. On screen 1 the account's territory 5 is
    // ignored, so text 4 and audio 5 stand.
    static const struct {
        uint32_t screen;
        int32_t install, account;
        uint32_t text, audio, match;
        uint32_t textBase, audioBase;
    } kCases[] = {
        {3, 0, 0, 3, 2, 0, 3, 2},
        {3, 0, 0, 3, 2, 1, 3, 3},
        {3, 0, 0, 8, 2, 1, 8, 0},               // Japanese has no speech
        {3, 0, 5, 3, 3, 0, kUiLangUnset, 0},    // territory 5: no text language at all
        {3, 0, 5, 0, 3, 1, kUiLangUnset, 0},
        {1, 6, 0, 3, 2, 0, kUiLangUnset, 0},    // the login screen of an install of territory 6
        {10, 5, 0, 3, 7, 0, kUiLangUnset, 7},
        {1, 0, 5, 4, 5, 0, 4, 5},               // before the login the account does not count
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " install " << c.install << " account "
                                        << c.account << " text " << c.text << " audio " << c.audio);
        // Both resets run before each case so the bases are chosen afresh on a new bootstrap.
        UiLanguageReset();
        UiContextDestroy();
        s_answers.screenState = c.screen;
        s_answers.installTerritory = c.install;
        s_answers.accountTerritory = c.account;
        PrSetNumber(kPrNumberLanguage, c.text);
        PrSetNumber(kPrNumberLanguageAudio, c.audio);
        PrSetFlag(kPrFlagLanguageAudioMatchText, c.match);
        ASSERT_EQ(1u, UiBootstrap(&settings));
        EXPECT_EQ(c.textBase, UiLanguageGetBase(kUiLangText));
        EXPECT_EQ(c.audioBase, UiLanguageGetBase(kUiLangAudio));
    }
}

// Which modes the device is asked for, in order: the saved full-screen mode
// (or 800 by 600 at the driver's rate), windowed next or first, then the
// modes nearly every card shows.
TEST_F(UiBootFixture, UiCreateDeviceTriesModesInOrder) {
    using Accept = bool (*)(uint32_t, const std::map<std::pair<uint32_t, uint32_t>, uint32_t>&);
    // Each callback gets the mode and the settings keyed by mode and setting id; nullptr lets the
    // recorder accept every mode. k640 accepts only full-screen at width 640, which is the last
    // fallback.
    static const Accept kAll = nullptr;
    static const Accept kNone = [](uint32_t, const auto&) { return false; };
    static const Accept kWindowedOnly = [](uint32_t mode, const auto&) { return mode == 2; };
    static const Accept k640 = [](uint32_t mode, const auto& s) {
        return mode == 0 && s.at({0, kUiSettingWidth}) == 640;
    };
    static const char* const kFallbacks[] = {
        "0 1024 768 32 0 0 failed", "0 1024 768 16 0 0 failed", "0 800 600 32 0 0 failed",
        "0 800 600 16 0 0 failed", "0 640 480 16 0 0 failed"};
    // Appends the first `take` fallback lines, then `last` when it is given.
    auto withFallbacks = [](Lines first, uint32_t take, const char* last) {
        for (uint32_t i = 0; i < take; ++i)
            first.push_back(kFallbacks[i]);
        if (last)
            first.push_back(last);
        return first;
    };
    // For example, an offered size with an unoffered rate of 85 keeps the size at rate 0. An
    // unoffered 1280 by 1024 and the safe mode both drop to 800 by 600 at rate 0. The windowed
    // preference tries windowed first and goes on to the fallbacks without trying the saved
    // full-screen mode. "-mce" overrides both the windowed preference and the switch.
    const struct {
        const char* name;
        uint32_t width, height, refresh;
        uint32_t safe, windowedPref;
        const wchar_t* switches;
        Accept accept;
        uint32_t result;
        Lines applies;
    } kCases[] = {
        {"saved mode", 1024, 768, 75, 0, 0, L"", kAll, 1, {"0 1024 768 24 75 2 ok"}},
        {"rate not offered", 1024, 768, 85, 0, 0, L"", kAll, 1, {"0 1024 768 24 0 2 ok"}},
        {"size not offered", 1280, 1024, 60, 0, 0, L"", kAll, 1, {"0 800 600 24 0 2 ok"}},
        {"safe display mode", 1024, 768, 75, 1, 0, L"", kAll, 1, {"0 800 600 24 0 2 ok"}},
        {"Windowed", 1024, 768, 75, 0, 1, L"", kAll, 1, {"2 640 480 0 0 2 ok"}},
        {"windowed", 1024, 768, 75, 0, 0, L"-windowed", kAll, 1, {"2 640 480 0 0 2 ok"}},
        {"mce", 1024, 768, 75, 0, 1, L"-windowed -mce", kAll, 1, {"0 1024 768 24 75 2 ok"}},
        {"full-screen fails", 1024, 768, 75, 0, 0, L"", kWindowedOnly, 1,
         {"0 1024 768 24 75 2 failed", "2 640 480 0 0 2 ok"}},
        {"everything fails", 1024, 768, 75, 0, 0, L"", kNone, 0,
         withFallbacks({"0 1024 768 24 75 2 failed", "2 640 480 0 0 2 failed"}, 5, nullptr)},
        {"windowed fails", 1024, 768, 75, 0, 1, L"", kNone, 0, withFallbacks({"2 640 480 0 0 2 failed"}, 5, nullptr)},
        {"last fall-back", 1024, 768, 75, 0, 1, L"", k640, 1,
         withFallbacks({"2 640 480 0 0 2 failed"}, 4, "0 640 480 16 0 0 ok")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ParamParseText(c.switches);
        PrSetNumber(kPrNumberScreenSizeX, c.width);
        PrSetNumber(kPrNumberScreenSizeY, c.height);
        PrSetNumber(kPrNumberRefresh, c.refresh);
        PrSetFlag(kPrFlagWindowed, c.windowedPref);
        s_answers.accept = c.accept;
        HHandle device = nullptr;
        EXPECT_EQ(c.result, UiCreateDevice(&device, c.safe));
        // The handle is set even when every mode fails.
        EXPECT_EQ(UiTest::kDevice, device);
        Lines expected = {"GrDeviceCreate 0 0 0", "GrDeviceSetTitle Veltrane"};
        for (const std::string& line : c.applies)
            expected.push_back("GrDeviceApplySettings " + line);
        EXPECT_EQ(expected, Take());
    }
}

// The display settings come from the preferences; the old borderless flag
// becomes borderless mode 2 on the windowed path only.
TEST_F(UiBootFixture, UiCreateDeviceSettingsAndBorderlessMigration) {
    // The old flag is on and the newer borderless number is 0, so the migration has something to
    // change.
    PrSetFlag(kPrFlagWindowedFullscreen, 1);
    PrSetNumber(kPrNumberScreenBorderless, 0);
    HHandle device = nullptr;
    ASSERT_EQ(1u, UiCreateDevice(&device, 0));
    EXPECT_EQ(1u, PrGetFlag(kPrFlagWindowedFullscreen));  // full-screen worked: untouched
    // The windowed settings are filled even when full-screen succeeds, and both modes take
    // multisample 2.
    EXPECT_EQ(640u, UiTest::Setting(2, kUiSettingWidth));
    EXPECT_EQ(480u, UiTest::Setting(2, kUiSettingHeight));
    EXPECT_EQ(2u, UiTest::Setting(2, kUiSettingMultisample));
    EXPECT_EQ(2u, UiTest::Setting(0, kUiSettingMultisample));
    EXPECT_EQ(24u, UiTest::Setting(0, kUiSettingBits));

    ParamParseText(L"-windowed");
    ASSERT_EQ(1u, UiCreateDevice(&device, 0));
    EXPECT_EQ(0u, PrGetFlag(kPrFlagWindowedFullscreen));
    EXPECT_EQ(2u, PrGetNumber(kPrNumberScreenBorderless));
    EXPECT_EQ(2u, UiTest::Setting(2, kUiSettingBorderless));
}

// Cards warned about on every start, and cards warned about on the first
// start with them only ("LastDevice" keeps the device id alone, stored
// before the table is looked at).
TEST_F(UiBootFixture, UiCheckVideoCardWarnings) {
    // lastDevice is the stored id before the call and lastAfter the id after it. answer is the
    // alert reply, applies is whether re-applying the mode succeeds, and warned is whether the
    // alert is expected. For the listed every-start cards, a decline or a failed re-apply leaves 0
    // stored, while the once-only card 0x7125 keeps its id after a decline.
    static const struct {
        uint32_t vendor, device, lastDevice, answer, applies;
        bool warned;
        uint32_t result, lastAfter;
    } kCases[] = {
        {0x10DE, 0x0020, 0x0020, 1, 1, true, 1, 0x0020},   // every time
        {0x5333, 0x8D04, 0x8D04, 1, 1, true, 1, 0x8D04},
        {0x10DE, 0x002D, 0, 0, 1, true, 0, 0},            // declined
        {0x10DE, 0x00A0, 0, 1, 0, true, 0, 0},            // settings fail after it
        {0x1002, 0x4C5A, 0, 1, 1, true, 1, 0x4C5A},       // once: the first start
        {0x1002, 0x4C5A, 0x4C5A, 1, 1, false, 1, 0x4C5A}, // not again
        {0x8086, 0x4C5A, 0x4C5A, 1, 1, false, 1, 0x4C5A}, // the device id alone counts
        {0x8086, 0x7125, 0, 0, 1, true, 0, 0x7125},       // declined, but stored
        {0x10DE, 0x0158, 0x0001, 1, 1, true, 1, 0x0158},
        {0x1234, 0x0110, 0, 1, 1, false, 1, 0x0110},      // not a tested vendor
        {0x10DE, 0x0120, 0, 1, 1, false, 1, 0x0120},      // outside the ranges
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << " " << c.device << " last " << c.lastDevice);
        s_answers.vendorId = c.vendor;
        s_answers.deviceId = c.device;
        s_answers.alertAnswer = c.answer;
        if (c.applies)
            s_answers.accept = nullptr;
        else
            s_answers.accept = [](uint32_t, const auto&) { return false; };
        PrSetNumber(kPrNumberLastDevice, c.lastDevice);
        // The re-apply after an accepted warning is recorded with mode 2, with all settings zero.
        UiTest::s_mode = 2;
        EXPECT_EQ(c.result, UiCheckVideoCard(UiTest::kDevice));
        EXPECT_EQ(c.lastAfter, PrGetNumber(kPrNumberLastDevice));
        Lines expected;
        if (c.warned) {
            expected = {"OsWindowMinimize", "AlertAsk"};
            if (c.answer) {
                expected.push_back("OsWindowRestore");
                expected.push_back(std::string("GrDeviceApplySettings 2 0 0 0 0 0 ") + (c.applies ? "ok" : "failed"));
            }
        }
        EXPECT_EQ(expected, Take());
    }
}

// The frame-rate cap from the request, the "fps" switch, "FpsLimit" and the
// monitor's rate with vertical sync.
TEST_F(UiFixture, UiSetFrameRateLimitTable) {
    // Per the table: with FpsLimit 0 and no switch, the request is held between 15 and 400, and 0
    // means 400. "-fps" caps even FpsLimit 2 (100 with a request of 120), and FpsLimit 1 caps at
    // 30 with 0 meaning 30. With FpsLimit 2 the cap is 60, or 0 when vertical sync is on at a 60
    // Hz monitor. FpsLimit 3 uses the monitor's rate, or 60 with no device. Vertical sync gives 0
    // only when there is a device.
    static const struct {
        uint32_t requested;
        const wchar_t* switches;
        int32_t fpsLimit;
        bool device;
        uint32_t monitor, verticalSync, result;
    } kCases[] = {
        {0, L"", 0, true, 60, 0, 400},
        {1000, L"", 0, true, 60, 0, 400},
        {5, L"", 0, true, 60, 0, 15},
        {0, L"-fps 500", 2, true, 60, 0, 400},
        {0, L"-fps 10", 2, true, 60, 0, 15},
        {120, L"-fps 100", 0, true, 60, 0, 100},
        {45, L"", 1, true, 60, 0, 30},
        {20, L"", 1, true, 60, 0, 20},
        {10, L"", 1, true, 60, 0, 15},
        {0, L"", 1, true, 60, 0, 30},
        {100, L"", 2, true, 60, 0, 60},
        {100, L"", 2, true, 60, 1, 0},   // the display paces
        {100, L"", 2, true, 75, 1, 60},
        {0, L"", 3, true, 75, 0, 75},
        {0, L"", 3, false, 75, 0, 60},   // no device: 60
        {50, L"", 3, true, 75, 0, 50},
        {0, L"", 0, true, 60, 1, 0},
        {0, L"", 0, false, 60, 1, 400},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.requested << " \"" << UiTest::Narrow(c.switches) << "\" limit "
                                        << c.fpsLimit << " monitor " << c.monitor << " sync " << c.verticalSync);
        ParamParseText(c.switches);
        PrSetEnum(kPrEnumFpsLimit, c.fpsLimit);
        s_answers.makeDevice = c.device;
        s_answers.monitorRate = c.monitor;
        s_answers.verticalSyncOn = c.verticalSync;
        UiSetFrameRateLimit(c.requested);
        EXPECT_EQ((Lines{"EvtSetFrameRate " + std::to_string(c.result)}), Take());
    }
}

// A lost device ends the run with its message and one log line.
TEST_F(UiFixture, UiOnDeviceLostEndsTheContext) {
    // Both arguments may be null here.
    UiOnDeviceLost(nullptr, nullptr);
    EXPECT_EQ((Lines{"AlertShow text 6", "EvtPostShutdown"}), Take());
    EXPECT_TRUE(Logged(L"Driver internal error encountered."));
}

TEST_F(UiFixture, UiCreateRootMakesTheRootFrame) {
    // The root frame is frame 0, named Root, with the layout name SCREEN.
    UiCreateRoot();
    EXPECT_EQ((Lines{"FrCreate 0 0 0 0 Root", "FrSetLayoutName 0 SCREEN"}), Take());
}

// The small services.
TEST_F(UiFixture, UiTerritoryNamesAndValidity) {
    // Territories 0 to 6 and -2 are valid and 5 and 6 share a name id; any other value is invalid
    // and gets 100298.
    static const struct {
        int32_t territory;
        uint32_t nameId, valid;
    } kCases[] = {{0, 2576, 1}, {1, 2580, 1}, {2, 2578, 1}, {3, 2581, 1}, {4, 2579, 1}, {5, 2577, 1},
                  {6, 2577, 1}, {-2, 2575, 1}, {7, 100298, 0}, {-1, 100298, 0}, {-3, 100298, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.territory);
        EXPECT_EQ(c.nameId, UiTerritoryNameId(c.territory));
        EXPECT_EQ(c.valid, UiIsValidTerritory(c.territory));
    }
}

TEST_F(UiFixture, UiSmallServices) {
    // Matches by host: a "wiki" path on another host does not count.
    EXPECT_EQ(1u, UiIsWikiUrl("http://wiki.veltrane.com/Page"));
    EXPECT_EQ(0u, UiIsWikiUrl("http://www.veltrane.com/wiki"));
    // The second argument changes the number passed to SndPlay.
    UiPlaySound(L"Click", 0);
    UiPlaySound(L"Alarm", 1);
    EXPECT_EQ((Lines{"SndPlay Click 8258", "SndPlay Alarm 8290"}), Take());
    // The wide URL reaches the broadcast as UTF-8, so é becomes the two bytes C3 A9.
    UiRequestUrlW(L"http://wiki.veltrane.com/\u00e9t\u00e9");
    UiRequestUrl("http://www.veltrane.com/");
    EXPECT_EQ((Lines{"FrBroadcast 0x1000017B http://wiki.veltrane.com/\xc3\xa9t\xc3\xa9",
                     "FrBroadcast 0x1000017B http://www.veltrane.com/"}),
              Take());
    char built[256];
    // The expected line is built with the same UrlBuild call UiOpenUrl uses for id 7.
    UrlBuild(7, sizeof built, built);
    UiOpenUrl(7);
    EXPECT_EQ((Lines{std::string("FrBroadcast 0x1000017B ") + built}), Take());
    // When nothing answers, UiGetScreenState reports 10.
    s_answers.screenState = kUiScreenNone;  // nobody answers
    EXPECT_EQ(10u, UiGetScreenState());
    s_answers.screenState = 1;
    EXPECT_EQ(1u, UiGetScreenState());
}

// In a 1000 by 600 parent, 2 and 4 are the near x and y edges and 8 and 16 the far ones; an axis
// gets no flag when the frame sits nearer the centre than either edge. At x 600 with width 100 the
// right gap is 300 but the centre is only 150 away, so x gets no flag.
TEST_F(UiFixture, UiGetAnchorFlagsPerAxis) {
    static const struct {
        float x, y, w, h;
        uint32_t force, flags;
    } kCases[] = {
        {0, 0, 100, 100, 0, 2 | 4},        // at the near edges
        {900, 500, 100, 100, 0, 8 | 16},   // at the far edges
        {450, 0, 100, 100, 0, 4},          // centred horizontally
        {450, 250, 100, 100, 0, 0},        // centred both ways
        {450, 250, 100, 100, 1, 2 | 4},    // forced: equal distances go near
        {200, 400, 100, 100, 0, 2 | 16},
        {700, 100, 100, 100, 0, 8 | 4},
        {600, 100, 100, 100, 0, 4},        // nearer the centre than the right edge
    };
    const float parent[2] = {1000, 600};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " force " << c.force);
        const float position[2] = {c.x, c.y}, size[2] = {c.w, c.h};
        EXPECT_EQ(c.flags, UiGetAnchorFlags(position, size, parent, c.force));
    }
}

// The second art id stands in for the first only where there is one and
// the account's territory is 5 or 6.
TEST_F(UiFixture, UiSkillArtRecordByTerritory) {
    // values3[0] is the first art id and values3[1] the second. Row 1 has no second id, so
    // territory 5 or 6 changes nothing there; skill 3 is beyond the table.
    ConstSkill::CSkill rows[3] = {};
    rows[1].values3[0] = 4100;
    rows[2].values3[0] = 4200;
    rows[2].values3[1] = 4201;
    ConstTableSwap skills(ConstSkillTable(), rows);
    static const struct {
        uint32_t skill;
        int32_t territory;
        uint32_t art;
    } kCases[] = {
        {2, 0, 4200}, {2, 4, 4200}, {2, 5, 4201}, {2, 6, 4201}, {2, 7, 4200}, {2, -2, 4200},
        {1, 5, 4100}, {1, 6, 4100}, {1, 0, 4100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.skill << " in " << c.territory);
        s_answers.accountTerritory = c.territory;
        EXPECT_EQ(c.art, UiSkillArtRecord(c.skill));
    }
    LogLines log;
    // An out-of-table skill answers 0 and logs its line once.
    EXPECT_EQ(0u, UiSkillArtRecord(3));
    EXPECT_EQ(1, log.Count(L"UiSkillArtRecord(): skill 3 has no row", 2));
}

// The district a mission is entered in: the last one visited, else the
// connection's or the account's territory; the map client's language, else
// the region's rule; international for mission type 19 where allowed.
TEST_F(UiFixture, UiChooseDistrictFallbacks) {
    // Row 1 is mission type 19, the only type that can go international.
    ConstMission::CMap rows[2] = {};
    rows[1].type = 19;
    ConstTableSwap<ConstMission::CMap> swap(ConstMissionTable(), rows);
    static const struct {
        uint32_t mission;
        int32_t lastTerritory;
        uint32_t lastLanguage;
        int32_t connection, account;
        uint32_t mapLanguage;
        int32_t territory;
        uint32_t language;
    } kCases[] = {
        {0, 2, 3, 0, 0, 18, 2, 3},
        {0, 9, 3, 2, 0, 18, 2, 3},    // the connection's territory
        {0, 9, 3, 8, 0, 18, 0, 0},    // the account's; 3 is no district language there
        {0, 2, 1, 0, 0, 4, 2, 4},     // the map client's language
        {0, 2, 1, 0, 0, 1, 2, 0},     // neither: the region's rule
        {1, 2, 3, 0, 0, 18, -2, 0},   // international
        {1, 2, 3, 0, 5, 18, 2, 3},    // not for this account
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mission " << c.mission << " last " << c.lastTerritory << "/"
                                        << c.lastLanguage);
        // Slot 4 holds the last territory as an unsigned bit pattern and slot 3 the last language.
        // Territory 9 or 8 is no district, so the next source is used.
        PrSetNumber(4, uint32_t(c.lastTerritory));
        PrSetNumber(3, c.lastLanguage);
        s_answers.connectionTerritory = c.connection;
        s_answers.accountTerritory = c.account;
        s_answers.districtLanguage = c.mapLanguage;
        // Both outputs start at 99, so an output left unset shows up as a mismatch.
        int32_t territory = 99;
        uint32_t language = 99;
        UiChooseDistrict(c.mission, &territory, &language);
        EXPECT_EQ(c.territory, territory);
        EXPECT_EQ(c.language, language);
    }
}
