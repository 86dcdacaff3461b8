#pragma once
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextLanguageFiles.h"
#include "TextMemoryFile.h"
#include <new>
#include "UiOptions.h"
#include "UiOptionsGraphicsTestSupport.h"
#include "GrDevice.h"
#include "Handle.h"
#include "UiOptionsGeneral.h"
#include "UiApi.h"
#include "UiLanguage.h"
#include "UiLocal.h"
#include "EncodedWords.h"
#include "PrTestSupport.h"
#include "LiveObjectCheck.h"
#include "FrRect.h"
#include "FrTime.h"
#include <map>
#include <string>
#include <vector>

// The options on a bare main context: the frame framework on a 1280 x 960
// screen, the preference store, and a sound system double that keeps what
// it is told and logs each call ("Name arguments"), and a text context of
// the test's own whose strings up to kStrings are all empty and ready.
// Every frame is gone when a test ends.
namespace UiOptionsTest {

struct Sound {
    float category[5] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    float master = 1.0f;
    bool globalFocus = true, hardware3d = true, canHardware3d = true, eax = true, canEax = true;
    bool optimizeStereo = false;
    int32_t quality = 2;
    uint32_t deviceKind = 0, musicState = 0;
    // What the defaults put back.
    float defaultCategory[5] = {0.3f, 0.4f, 0.45f, 0.55f, 0.65f};
};
inline Sound s_sound;
inline std::vector<std::string> s_calls;

inline std::string Hundredths(float v) { return std::to_string(int(v * 100.0f + 0.5f)); }

inline UiOptionsServices Double() {
    UiOptionsServices d = UiOptionsRealServices();
    d.sndSetMasterVolume = [](float v) {
        s_sound.master = v;
        s_calls.push_back("SndSetMasterVolume " + Hundredths(v));
    };
    d.sndSetCategoryVolume = [](uint32_t c, float v) {
        s_sound.category[c] = v;
        s_calls.push_back("SndSetCategoryVolume " + std::to_string(c) + " " + Hundredths(v));
    };
    d.sndGetCategoryVolume = [](uint32_t c) { return s_sound.category[c]; };
    d.sndSetGlobalFocus = [](bool on) {
        s_sound.globalFocus = on;
        s_calls.push_back("SndSetGlobalFocus " + std::to_string(on));
    };
    d.sndGetGlobalFocus = [] { return s_sound.globalFocus; };
    d.sndSetQuality = [](int32_t q) {
        s_sound.quality = q;
        s_calls.push_back("SndSetQuality " + std::to_string(q));
    };
    d.sndGetQuality = [] { return s_sound.quality; };
    d.sndSetHardware3d = [](bool on) {
        s_sound.hardware3d = on;
        s_calls.push_back("SndSetHardware3d " + std::to_string(on));
    };
    d.sndGetHardware3d = [] { return s_sound.hardware3d; };
    d.sndCanHardware3d = [] { return s_sound.canHardware3d; };
    d.sndSetEax = [](bool on) {
        s_sound.eax = on;
        s_calls.push_back("SndSetEax " + std::to_string(on));
    };
    d.sndGetEax = [] { return s_sound.eax; };
    d.sndCanEax = [] { return s_sound.canEax; };
    d.sndSetOptimizeStereo = [](bool on) {
        s_sound.optimizeStereo = on;
        s_calls.push_back("SndSetOptimizeStereo " + std::to_string(on));
    };
    d.sndGetOptimizeStereo = [] { return s_sound.optimizeStereo; };
    d.sndResetDefaults = [] {
        for (int i = 0; i < 5; ++i)
            s_sound.category[i] = s_sound.defaultCategory[i];
        s_sound.master = 1.0f;
        s_sound.globalFocus = false;
        s_sound.hardware3d = false;
        s_sound.eax = false;
        s_sound.optimizeStereo = true;
        s_sound.quality = 3;
        s_calls.push_back("SndResetDefaults");
    };
    d.sndGetDeviceKind = [] { return s_sound.deviceKind; };
    d.sndGetMusicLibraryState = [] { return s_sound.musicState; };
    return d;
}

// The languages' and the general tab's services: the account's territory
// and the screen the test's, a switch that may be refused by the test
// beside the real rules, and camera calls and error texts kept in order.
struct LanguageAnswers {
    int32_t accountTerritory = 0;
    uint32_t screen = 3;  // in the character screens: the account's rules apply
    std::map<uint32_t, uint32_t> refuse;  // language -> reason
};
inline LanguageAnswers s_language;
inline std::vector<std::string> s_general;  // "TrySet language kind", "Fov degrees", "Rotate thousandths"
inline std::vector<Words> s_errors;

inline UiServices LanguageDouble() {
    UiServices d = UiRealServices();
    d.inGetTerritory = [] { return int32_t(0); };
    d.gcGetAccountTerritory = [] { return s_language.accountTerritory; };
    d.msCliIsDebugEnabled = [] { return 0u; };
    d.frBroadcast = [](uint32_t code, uintptr_t w, uintptr_t l) {
        if (code == kUiEvtScreenState.code)
            *reinterpret_cast<uint32_t*>(w) = s_language.screen;
        else
            FrBroadcast(code, w, l);
    };
    d.textSetLanguage = TextSetLanguage;
    d.gcSetLanguage = [](uint32_t) {};
    d.urlSetLanguage = [](uint32_t) {};
    d.msCliSendLanguage = [](uint32_t) {};
    d.msCliSendAudioLanguage = [](uint32_t) {};
    d.frSetLanguage = FrSetLanguage;
    return d;
}

inline UiOptionsGeneralServices GeneralDouble() {
    UiOptionsGeneralServices d = UiOptionsGeneralRealServices();
    d.languageTrySet = [](uint32_t language, uint32_t kind, uint32_t* reason) {
        s_general.push_back("TrySet " + std::to_string(language) + " " + std::to_string(kind));
        auto refused = s_language.refuse.find(language);
        if (refused != s_language.refuse.end()) {
            *reason = refused->second;
            return 0u;
        }
        return UiLanguageTrySet(language, kind, reason);
    };
    d.cameraSetFov = [](float degrees) {
        s_general.push_back("Fov " + std::to_string(int(degrees)));
        return degrees;
    };
    d.cameraSetRotationSpeed = [](float speed) {
        s_general.push_back("Rotate " + std::to_string(int(speed * 1000.0f + 0.5f)));
    };
    d.showError = [](HFrame parent, int32_t, const uint16_t* text, uint32_t, uint32_t) -> HFrame {
        EXPECT_EQ(HFrame(0), parent);
        s_errors.push_back(WordsOf(text));
        return 0;
    };
    return d;
}

// The services every tab of the options window reads (the sound tab's,
// the languages' and the general tab's) as the doubles above, for as long as
// the object lives; the ones before come back after. For tests that make
// the whole window outside UiOptionsFixture.
struct WindowDoubles {
    UiOptionsServices options = *UiOptionsGetServices();
    UiServices ui = *UiGetServices();
    UiOptionsGeneralServices general = *UiOptionsGeneralGetServices();
    WindowDoubles() {
        s_language = {};
        s_general.clear();
        s_errors.clear();
        *UiOptionsGetServices() = Double();
        *UiGetServices() = LanguageDouble();
        *UiOptionsGeneralGetServices() = GeneralDouble();
        UiLanguageReset();
    }
    ~WindowDoubles() {
        UiLanguageReset();
        *UiOptionsGeneralGetServices() = general;
        *UiGetServices() = ui;
        *UiOptionsGetServices() = options;
    }
    WindowDoubles(const WindowDoubles&) = delete;
    WindowDoubles& operator=(const WindowDoubles&) = delete;
};

}  // namespace UiOptionsTest

struct UiOptionsFixture : PrFixture {
    LiveObjectCheck live;
    UiOptionsServices saved{};
    UiGraphicsServices savedGraphics{};
    HGrDevice device = nullptr;  // a null device: the graphics tab reads and sets its settings
    UiServices savedUi{};
    UiOptionsGeneralServices savedGeneral{};
    std::vector<uintptr_t> customising;  // the broadcasts of the tab changes

    static inline UiOptionsFixture* s_current = nullptr;
    static void OnCustomising(uint32_t, uintptr_t wparam, uintptr_t) { s_current->customising.push_back(wparam); }

    void SetUp() override {
        PrFixture::SetUp();
        StartStrings();
        PrInit();
        UiOptionsTest::s_sound = {};
        UiOptionsTest::s_calls.clear();
        UiGraphicsTest::Reset();
        saved = *UiOptionsGetServices();
        *UiOptionsGetServices() = UiOptionsTest::Double();
        savedGraphics = *UiOptionsGetGraphicsServices();
        *UiOptionsGetGraphicsServices() = UiGraphicsTest::Double();
        device = GrDeviceCreate(2, 0, nullptr);
        GrDeviceSetMode(device, 2);
        UiOptionsTest::s_language = {};
        UiOptionsTest::s_general.clear();
        UiOptionsTest::s_errors.clear();
        savedUi = *UiGetServices();
        *UiGetServices() = UiOptionsTest::LanguageDouble();
        savedGeneral = *UiOptionsGeneralGetServices();
        *UiOptionsGeneralGetServices() = UiOptionsTest::GeneralDouble();
        UiLanguageReset();
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        s_current = this;
        FrRegisterBroadcast(OnCustomising, kUiEvtOptionsCustomising.code);
    }
    void TearDown() override {
        FrUnregisterBroadcast(OnCustomising, kUiEvtOptionsCustomising.code);
        s_current = nullptr;
        // Texts on their way arrive before their frames and context go.
        TextCacheTick(32);
        FrShutdown();
        live.Finish();
        HandleClose(device);
        *UiOptionsGetGraphicsServices() = savedGraphics;
        *UiOptionsGetServices() = saved;
        UiLanguageReset();
        *UiOptionsGeneralGetServices() = savedGeneral;
        *UiGetServices() = savedUi;
        UiOptionsSetLastTab(kUiOptionsTabGeneral);
        PrFixture::TearDown();
        TextCacheSetFileOps(nullptr);
        s_languageTexts.clear();
    }
    static constexpr uint32_t kStrings = 110000;
    // Strings with a text, below kStrings, of the text row 0 (the
    // graphics tab's names); a fixture sets them before SetUp.
    static inline std::map<uint32_t, std::wstring> s_fixtureTexts;
    // The strings of the text rows 0 to 10, every one empty unless a test
    // sets some here before SetUp: the general tab names each language in
    // its own.
    static inline std::map<uint32_t, TestTextLanguages::Texts> s_languageTexts;
    static void StartStrings() {
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        std::map<uint32_t, TestTextLanguages::Texts> rows = s_languageTexts;
        for (const auto& [id, text] : s_fixtureTexts)
            rows[0][id] = text;
        TestTextLanguages::Serve(7103, 11, kStrings, rows);
    }
    // One time step and draw of the frame layer: the frame timers advance.
    static void Draw(uint32_t ms) {
        EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
        FrOnTimeStep(&step, &ms);
        uint32_t counters[2] = {};
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
};
