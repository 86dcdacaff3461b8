/*
 * Exercises the sound API on top of SndFixture: each test sets switches, quality, volumes or a
 * device, runs SndInit and SndUpdate, and checks what the API reports. ms is the clock SndUpdate
 * measures, and Frame advances it and runs updates, so elapsed-time clamps, fades, headroom and
 * listener pushes can be traced in exact milliseconds. A SndRecorder registered behind a device
 * choice logs the calls the engine makes and can be told to fail. Switch flags are cleared in
 * TearDown so one test's switches do not reach the next.
 */
#include "LogWatch.h"
#include "OsSystemInfo.h"
#include "Param.h"
#include "SndFixture.h"
#include "SndRecorder.h"
#include "SndTest.h"
#include <string>
#include <cmath>

namespace {

// Adds a recorder device and switch cleanup to SndFixture; StartRecorder is how a test gets a
// running device whose calls it can inspect.
struct SndApi : SndFixture {
    SndRecorder recorder;
    void TearDown() override {
        // Every switch that FirstSwitchPresentDecides can set is cleared here, before the base
        // teardown, so a flag left on cannot change a later test's device choice.
        for (uint32_t flag : {kParamNoSound, kParamMute, kParamDsound, kParamSndAsio, kParamSndWinMm,
                              kParamSndFastBuf})
            ParamSetFlag(flag, 0);
        SndFixture::TearDown();
    }
    // The recorder as the DirectSound choice.
    void StartRecorder() {
        // Order matters: the recorder is registered for the DirectSound slot and chosen before
        // SndInit starts the device, and the single SndUpdate then runs the first tick.
        SndTestSetDevice(kSndDeviceDs, &recorder);
        SndSetDeviceChoice(kSndDeviceDs);
        SndInit(1);
        SndUpdate();
    }
    const float* StoredPosition() {
        static float p[3], f[3];
        SndTestGetListener(p, f);
        return p;
    }
    const float* StoredFront() {
        static float p[3], f[3];
        SndTestGetListener(p, f);
        return f;
    }
};

// Variable ids the switch table reads with SndGetVar; SndApplySwitches sets the matching one to 1
// for some switches.
constexpr uint32_t kVarWinMm = 0x30311CD0;
constexpr uint32_t kVarFastBuf = 0x636FFF0F;
constexpr uint32_t kVarAsio = 0x30027BEA;

}  // namespace

// With nosound, SndPlay still returns a real handle and the play is recorded, but the handle is
// never active, not even after 100 ms and another update.
TEST_F(SndApi, NoSoundGivesHandlesThatNeverPlay) {
    ParamSetFlag(kParamNoSound, 1);
    SndApplySwitches();
    SndInit(0);
    SndUpdate();
    HSound h = SndPlay(L"Ui\\Click.mp3", kSndCatInterface);
    ASSERT_NE(nullptr, h);
    EXPECT_FALSE(SndIsActive(h));
    ms += 100;
    SndUpdate();
    EXPECT_FALSE(SndIsActive(h));
    ASSERT_NE(nullptr, SndTestFindPlay(L"Ui\\Click.mp3"));  // the observer still sees the call
    EXPECT_EQ(h, SndTestFindPlay(L"Ui\\Click.mp3")->handle);
    HandleClose(h);
}

// Every play is recorded, in the client as well: the record keeps only the
// latest plays, so a long session's sounds cannot grow it without end.
TEST_F(SndApi, PlayRecordKeepsOnlyTheLatest) {
    // Cleared first so the count reflects only this loop's plays.
    SndTestClearPlays();
    SndPlayParams params;
    params.flags = kSndFlagNoHandle;
    // Three times the record limit forces old entries out; with no handle kept, nothing has to be
    // closed.
    for (uint32_t i = 0; i < 3 * kSndTestMaxPlays; ++i)
        SndCreate((L"s" + std::to_wstring(i) + L".mp3").c_str(), &params);
    ASSERT_LE(SndTestPlayCount(), kSndTestMaxPlays);
    // Any count from half the limit up to the limit passes, so trimming may drop several old plays
    // at once.
    EXPECT_GE(SndTestPlayCount(), kSndTestMaxPlays / 2);
    const uint32_t last = SndTestPlayCount() - 1;
    // The newest play must be the last entry: if kSndTestMaxPlays were 64, that would be s191.mp3.
    EXPECT_STREQ((L"s" + std::to_wstring(3 * kSndTestMaxPlays - 1) + L".mp3").c_str(), SndTestPlayAt(last)->name);
    EXPECT_EQ(nullptr, SndTestFindPlay(L"s0.mp3"));
    SndTestClearPlays();
    EXPECT_EQ(0u, SndTestPlayCount());
}

TEST_F(SndApi, FirstSwitchPresentDecides) {
    // Each case lists the switches turned on and the choice and variables that must follow:
    // nosound outranks mute, which outranks dsound, and any of them outranks the rest; sndasio or
    // sndwinmm picks FMod and sets its own variable, with sndasio winning; sndfastbuf sets its
    // variable only when it is the sole switch.
    static const struct {
        const char* name;
        std::vector<uint32_t> flags;
        uint32_t choice;
        int32_t asio, winmm, fastbuf;
    } kCases[] = {
        {"none", {}, kSndDeviceAuto, 0, 0, 0},
        {"nosound beats mute", {kParamNoSound, kParamMute, kParamDsound}, kSndDeviceNone, 0, 0, 0},
        {"mute beats dsound", {kParamMute, kParamDsound, kParamSndAsio}, kSndDeviceMute, 0, 0, 0},
        {"dsound", {kParamDsound, kParamSndWinMm}, kSndDeviceDs, 0, 0, 0},
        {"sndasio", {kParamSndAsio, kParamSndWinMm}, kSndDeviceFMod, 1, 0, 0},
        {"sndwinmm with sndfastbuf", {kParamSndWinMm, kParamSndFastBuf}, kSndDeviceFMod, 0, 1, 0},
        {"sndfastbuf alone", {kParamSndFastBuf}, kSndDeviceAuto, 0, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // State and flags are reset for each case, because both outlive a case.
        SndTestResetState();
        for (uint32_t flag : {kParamNoSound, kParamMute, kParamDsound, kParamSndAsio, kParamSndWinMm,
                              kParamSndFastBuf})
            ParamSetFlag(flag, 0);
        for (uint32_t flag : c.flags)
            ParamSetFlag(flag, 1);
        SndApplySwitches();
        EXPECT_EQ(c.choice, SndGetDeviceChoice());
        EXPECT_EQ(c.asio, SndGetVar(kVarAsio));
        EXPECT_EQ(c.winmm, SndGetVar(kVarWinMm));
        EXPECT_EQ(c.fastbuf, SndGetVar(kVarFastBuf));
    }
}

// Asked values outside 0..4 are clamped (7 to 4, -3 to 0), and each stored quality selects a voice
// limit: 28, 36, 44, 60 and 92 for qualities 0 to 4.
TEST_F(SndApi, QualityIsClampedAndSetsTheVoiceLimit) {
    static const struct {
        int32_t asked, stored;
        uint32_t voices;
    } kCases[] = {{7, 4, 92}, {-3, 0, 28}, {3, 3, 60}, {1, 1, 36}, {2, 2, 44}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.asked);
        SndSetQuality(c.asked);
        EXPECT_EQ(c.stored, SndGetQuality());
        EXPECT_EQ(c.voices, SndTestGetVoiceLimit());
    }
}

// A gain becomes 2000 x log10(gain) millibels, truncated toward zero: 0.5 gives -602.06, stored as
// -602, and 0.8 gives -193.8, stored as -193. A gain of 0.005 gives -10000, the same as silence,
// rather than about -4602.
TEST_F(SndApi, GainToMillibels) {
    static const struct {
        float gain;
        int32_t mb;
    } kCases[] = {{0.005f, -10000}, {0.0f, -10000}, {0.5f, -602}, {0.8f, -193}, {1.0f, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(c.mb, SndGainToMb(c.gain));
    }
    // The reverse is only approximate: -602 maps back to within 0.001 of 0.5.
    EXPECT_NEAR(0.5f, SndMbToGain(-602), 0.001f);
    EXPECT_FLOAT_EQ(1.0f, SndMbToGain(0));
}

// A 5000 ms gap is reported as 200 ms. The clamp applies per update, so the next 30 ms step is
// reported exactly.
TEST_F(SndApi, ElapsedTimeIsClampedTo200Ms) {
    StartMute();
    ms += 5000;
    SndUpdate();
    EXPECT_EQ(200u, SndGetElapsedMs());
    ms += 30;
    SndUpdate();
    EXPECT_EQ(30u, SndGetElapsedMs());
}

// Unknown ids read 0, and a later SndSetVar overwrites an earlier one. SndSetMusicState(a, b)
// stores a as the music state and b in variable 0x9735747C.
TEST_F(SndApi, VariablesAndCallbacks) {
    EXPECT_EQ(0, SndGetVar(0x12345678));
    SndSetVar(0x12345678, -7);
    SndSetVar(0x12345678, 9);
    EXPECT_EQ(9, SndGetVar(0x12345678));
    SndSetMusicState(3, 4);
    EXPECT_EQ(3, SndGetMusicState());
    EXPECT_EQ(4, SndGetVar(0x9735747C));

    // Static so the capture-free lambdas, which must convert to plain function pointers, can reach
    // them.
    static std::vector<int> called;
    static int one = 1, two = 2;
    called.clear();
    SndRegisterCallback([](void* u) { called.push_back(*static_cast<int*>(u)); }, 5, &one);
    SndRegisterCallback([](void* u) { called.push_back(*static_cast<int*>(u)); }, 5, &two);
    SndInvokeCallback(5);
    SndInvokeCallback(6);  // none registered: nothing happens
    // One unregister drops both callbacks of id 5: the invoke after it adds nothing, and a second
    // unregister of the now empty id changes nothing either.
    SndUnregisterCallback(5);
    SndInvokeCallback(5);
    SndUnregisterCallback(5);
    SndInvokeCallback(5);
    EXPECT_EQ((std::vector<int>{1, 2}), called);
}

// Scripts set variables of ids they compute; the table stops growing at
// its limit, while the ids it holds keep changing.
TEST_F(SndApi, VariablesStopGrowingAtTheirLimit) {
    LogWatch log;
    SndSetMusicState(1, 2);  // two variables before the others
    // Values are i + 1 so every stored one is nonzero, and the count below can tell a kept
    // variable from a missing one, which reads 0.
    constexpr uint32_t kBase = 0x70000000, kTried = kSndMaxVars + 100;
    for (uint32_t i = 0; i < kTried; ++i)
        SndSetVar(kBase + i, int32_t(i) + 1);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < kTried; ++i)
        kept += SndGetVar(kBase + i) != 0;
    // The two music-state variables hold two slots, so only kSndMaxVars - 2 new ids fit. The
    // earliest are kept and later ones dropped.
    EXPECT_EQ(kSndMaxVars - 2, kept);
    EXPECT_EQ(1, SndGetVar(kBase));
    EXPECT_EQ(0, SndGetVar(kBase + kTried - 1));
    // With the table full, an id it already holds can still change, and so can the music-state
    // pair.
    SndSetVar(kBase, -5);
    EXPECT_EQ(-5, SndGetVar(kBase));
    SndSetMusicState(3, 4);
    EXPECT_EQ(3, SndGetMusicState());
    EXPECT_EQ(4, SndGetVar(0x9735747C));
    // The overflow is logged once, not once per dropped id.
    EXPECT_EQ(1, log.Count(L"sound variables exist, the most kept"));
}

TEST_F(SndApi, CategoryVolumesAndFades) {
    StartMute();
    EXPECT_EQ(-193, SndCategoryGetMb(kSndCatEffect));  // 0.8 and a fader at full
    EXPECT_NEAR(0.8f, SndGetCategoryVolume(kSndCatEffect), 0.001f);
    SndFadeCategory(kSndCatEffect, 0, 0.5f);
    EXPECT_EQ(-193, SndCategoryGetMb(kSndCatEffect));  // not before the next tick
    Frame(40);
    // The fader at 0.5 adds its own -602 to the category's -193, giving -795 once a 40 ms frame
    // has run; other categories keep -193.
    EXPECT_EQ(-193 - 602, SndCategoryGetMb(kSndCatEffect));
    EXPECT_EQ(-193, SndCategoryGetMb(kSndCatDialog));

    SndSetCategoryVolume(kSndCatDialog, 1.5f);  // clamped
    // 1.5 is clamped to 1.0, which is 0 millibels.
    EXPECT_EQ(0, SndCategoryGetMb(kSndCatDialog));
    // A fade back to full over 1000 ms: half way at 500 ms.
    SndFadeCategory(kSndCatEffect, 1000, 1.0f);
    Frame(500);
    // At 500 ms the fader is at 0.75, and 2000 x log10(0.75) = -249.9, truncated to -249, so the
    // expected value is -442.
    EXPECT_EQ(-193 + int32_t(2000 * std::log10(0.75)), SndCategoryGetMb(kSndCatEffect));
    // Past the end of the fade the fader stays at 1.0, and only the category's -193 remains.
    Frame(600);
    EXPECT_EQ(-193, SndCategoryGetMb(kSndCatEffect));
}

TEST_F(SndApi, HeadroomMovesSlowlyUpAndFastDown) {
    StartMute();
    SndCategory* category = SndCategoryGet(SndCategoryGetDefaultId());
    // Held at every headroom: the per-frame recompute keeps it.
    category->voiceLimit = 256;
    category->minSounds = category->maxSounds = 256;
    // SndTestSetHeadroom sets the starting value; each Frame(200) then applies 200 ms worth of
    // change.
    SndTestSetHeadroom(0.5f);
    Frame(200);  // free 1: up by 0.2 s x 0.03
    EXPECT_NEAR(0.506f, SndGetHeadroom(), 1e-5f);
    SndTestSetHeadroom(0.95f);
    Frame(200);  // within the dead band
    EXPECT_FLOAT_EQ(0.95f, SndGetHeadroom());

    std::vector<HSound> sounds;
    for (int i = 0; i < 44; ++i)  // the voice limit at quality 2: nothing free
        sounds.push_back(SndPlay((L"Loop" + std::to_wstring(i)).c_str(), kSndFlagLoop));
    SndTestSetHeadroom(1.0f);
    Frame(200);  // down by 0.2 s x 0.5
    EXPECT_NEAR(0.9f, SndGetHeadroom(), 1e-5f);
    SndTestSetHeadroom(0.15f);
    Frame(200);  // down by 0.2 s x 0.15
    EXPECT_NEAR(0.12f, SndGetHeadroom(), 1e-5f);
    for (HSound h : sounds)
        HandleClose(h);
}

// A 20-unit move with a 5 degree turn is ignored, while a 25-unit move is stored. In place, a
// quarter turn is stored but an about-face is not.
TEST_F(SndApi, ListenerKeepsSmallMovesAndTurns) {
    const float deg5 = 5 * 3.14159265f / 180;
    static const struct {
        const char* name;
        float position[3];
        float front[3];
        bool stored;
    } kCases[] = {
        {"20 units and 5 degrees", {20, 0, 0}, {std::sin(deg5), std::cos(deg5), 0}, false},
        {"25 units", {25, 0, 0}, {std::sin(deg5), std::cos(deg5), 0}, true},
        {"about face in place", {0, 0, 0}, {0, -1, 0}, false},
        {"a quarter turn in place", {0, 0, 0}, {1, 0, 0}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the reset state, so each compares against the same previous
        // listener.
        SndTestResetState();
        SndSetListener(c.position, c.front);
        float p[3], f[3];
        SndTestGetListener(p, f);
        // A case that is not stored must leave the values held in listener and front before the
        // call.
        const float* want = c.stored ? c.position : listener;
        const float* wantFront = c.stored ? c.front : front;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(want[i], p[i]);
            EXPECT_FLOAT_EQ(wantFront[i], f[i]);
        }
    }
}

TEST_F(SndApi, ListenerPushesWhenDueAndMoved) {
    // A push needs both time and movement: 150 ms without a move pushes nothing, a moving 10 ms
    // frame then pushes, and after that pushes come at most every 100 ms.
    StartRecorder();
    uint32_t pushes = recorder.listenerPushes;
    ms += 150;
    SndUpdate();  // due, but not moved
    EXPECT_EQ(pushes, recorder.listenerPushes);
    Frame(10);  // moved and due
    EXPECT_EQ(pushes + 1, recorder.listenerPushes);
    Frame(50);  // moved, not due
    EXPECT_EQ(pushes + 1, recorder.listenerPushes);
    Frame(50);  // 100 ms since the push
    EXPECT_EQ(pushes + 2, recorder.listenerPushes);

    // An instance start marks the listener dirty: at quality 2 the next
    // moved update pushes at once, at quality 0 a listener not yet due is
    // made clean first.
    const float far[3] = {5, 0, 0};
    for (int32_t quality : {2, 0}) {
        SCOPED_TRACE(quality);
        SndSetQuality(quality);
        // A long run of frames first, so the count taken next reflects only what follows the play.
        Frame(300);
        pushes = recorder.listenerPushes;
        HSound h = SndPlay3D(L"Near.mp3", kSndCatEffect, far, 0);
        ASSERT_TRUE(SndIsActive(h));
        Frame(20);
        EXPECT_EQ(quality == 2 ? pushes + 1 : pushes, recorder.listenerPushes);
        HandleClose(h);
    }
}

TEST_F(SndApi, FModDevicePushesEveryUpdate) {
    // Under the FMod device a push needs no interval: each update, 1 ms apart, pushes once.
    SndTestSetDevice(kSndDeviceFMod, &recorder);
    SndSetDeviceChoice(kSndDeviceAuto);  // FMOD in mode 2
    SndInit(1);
    SndUpdate();
    uint32_t pushes = recorder.listenerPushes;
    for (int i = 1; i <= 3; ++i) {
        ms += 1;
        SndUpdate();
        EXPECT_EQ(pushes + i, recorder.listenerPushes);
    }
}

TEST_F(SndApi, InitStartsTheDeviceAndTheListener) {
    // SndInit clears these three variables, so each is set to a nonzero value here and must read 0
    // after start.
    SndSetVar(0x4DD95B92, 5);
    SndSetVar(0x9735747C, 6);
    SndSetVar(0x9F0460BA, 7);
    StartRecorder();
    // The device sees the stereo setting, Init and the listener parameters, in that order, and
    // nothing else.
    EXPECT_EQ((std::vector<std::string>{"SetOptimizeStereo", "Init", "SetListenerParams"}), recorder.calls);
    EXPECT_FLOAT_EQ(1.0f, recorder.listenerParams[0]);
    EXPECT_FLOAT_EQ(0.3f, recorder.listenerParams[1]);
    EXPECT_FLOAT_EQ(100.0f, recorder.listenerParams[2]);
    EXPECT_FLOAT_EQ(1080.0f, recorder.listenerParams[3]);
    // The expected values equal (1080 x 100) squared and 100 squared, matching the last two
    // listener parameters.
    EXPECT_FLOAT_EQ(108000.0f * 108000.0f, SndAudibleRangeSq());
    EXPECT_FLOAT_EQ(10000.0f, SndMaxFactorSq());
    EXPECT_EQ(0, SndGetVar(0x4DD95B92));
    EXPECT_EQ(0, SndGetVar(0x9735747C));
    EXPECT_EQ(0, SndGetVar(0x9F0460BA));
    EXPECT_EQ(&recorder, SndCurrentDevice());
}

// The machine record carries the device: name, vendor, then the reverb
// level, 2-D voices and 3-D voices packed as reverb + (2-D << 4) + (3-D << 16).
TEST_F(SndApi, InitReportsTheDeviceToTheMachineRecord) {
    recorder.hw2d = 20;
    recorder.hw3d = 24;
    recorder.reverb = 2;
    StartRecorder();
    OsSystemInfo::CRecord record{};
    ExeTimeSetSource(nullptr);  // the probe times the processor on the real clocks
    OsSystemInfoGet(&record);
    EXPECT_STREQ("Recorder", record.soundName);
    EXPECT_STREQ("Tests", record.soundDriver);
    // 2 + (20 << 4) + (24 << 16) = 2 + 320 + 1572864 = 1573186.
    EXPECT_EQ(2u + (20u << 4) + (24u << 16), record.soundWord);
}

TEST_F(SndApi, MuteChoiceStartsTheMuteDevice) {
    // The mute choice runs a real mute device in mode 2 with the quality-2 limit of 44 voices, and
    // sounds on it are active.
    StartMute();
    EXPECT_EQ(SndGetMuteDevice(), SndCurrentDevice());
    EXPECT_EQ(2u, SndGetMode());
    EXPECT_EQ(44u, SndTestGetVoiceLimit());
    HSound h = SndPlay(L"Effect.mp3", kSndCatEffect);
    EXPECT_TRUE(SndIsActive(h));
    HandleClose(h);
}

TEST_F(SndApi, FailedInitLeavesSoundOff) {
    LogWatch log;
    // When Init returns false, the engine logs once and falls back to the none device, where plays
    // give inactive handles.
    recorder.initResult = false;
    StartRecorder();
    EXPECT_EQ(1, log.Count(L"Sound failed to init"));
    EXPECT_EQ(SndGetNoneDevice(), SndCurrentDevice());
    HSound h = SndPlay(L"Effect.mp3", kSndCatEffect);
    EXPECT_FALSE(SndIsActive(h));
    HandleClose(h);
}

TEST_F(SndApi, LostDeviceTurnsSoundOff) {
    LogWatch log;
    StartRecorder();
    HSound h = SndPlay(L"Effect.mp3", kSndCatEffect);
    EXPECT_TRUE(SndIsActive(h));
    // The recorder's lost flag is noticed on the next frame: one log line, a switch to the none
    // device, and the playing sound goes inactive.
    recorder.lost = 1;
    Frame(20);
    EXPECT_EQ(1, log.Count(L"A serious sound error occurred, turning off sound."));
    EXPECT_EQ(SndGetNoneDevice(), SndCurrentDevice());
    EXPECT_FALSE(SndIsActive(h));
    HandleClose(h);
}

TEST_F(SndApi, HardwareOptionRestartsOnDirectSound) {
    StartRecorder();
    HSound h = SndPlay(L"Loop.mp3", kSndFlagLoop);
    EXPECT_TRUE(SndIsActive(h));
    recorder.calls.clear();
    // Turning hardware 3-D on restarts the DirectSound device in the order listed, and the restart
    // ends the loop that was playing; the result is mode 1 with 28 voices.
    SndSetHardware3d(true);  // 0 hardware 2-D voices: mode 1
    EXPECT_EQ((std::vector<std::string>{"ClearLost", "Shutdown", "SetOptimizeStereo", "Init",
                                        "SetListenerParams"}),
              recorder.calls);
    EXPECT_EQ(1u, SndGetMode());
    EXPECT_EQ(28u, SndTestGetVoiceLimit());
    EXPECT_FALSE(SndIsActive(h));
    recorder.calls.clear();
    SndSetHardware3d(true);  // unchanged: no restart
    EXPECT_TRUE(recorder.calls.empty());
    HandleClose(h);
}

TEST_F(SndApi, DefaultsPutEveryCategoryAtEightTenths) {
    SndSetGlobalFocus(true);
    SndSetQuality(4);
    // Volumes are first spread over 0, 0.1, 0.2 and so on, so the check shows SndSetDefaults
    // putting every category back to 0.8 (-193 mb), along with quality 2 and all four options off.
    for (uint32_t c = 0; c < kSndCategoryCount; ++c)
        SndSetCategoryVolume(c, 0.1f * float(c));
    SndSetDefaults();
    EXPECT_FALSE(SndGetGlobalFocus());
    EXPECT_FALSE(SndGetHardware3d());
    EXPECT_FALSE(SndGetEax());
    EXPECT_FALSE(SndGetOptimizeStereo());
    EXPECT_EQ(2, SndGetQuality());
    for (uint32_t c = 0; c < kSndCategoryCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(-193, SndCategoryGetMb(c));
    }
}

// Each bad argument ends the process with exit code 1 and output naming SndApi.cpp: a volume flag
// passed to SndPlay, NoHandle with Loop, category index 5, a gain above 1, and a null callback.
TEST(SndApiDeathTest, WrongArguments) {
    EXPECT_EXIT(SndPlay(L"x", kSndFlagVolume), testing::ExitedWithCode(1), "SndApi.cpp");
    EXPECT_EXIT(SndPlay(L"x", kSndFlagNoHandle | kSndFlagLoop), testing::ExitedWithCode(1), "SndApi.cpp");
    EXPECT_EXIT(SndSetCategoryVolume(5, 1), testing::ExitedWithCode(1), "SndApi.cpp");
    EXPECT_EXIT(SndGainToMb(1.5f), testing::ExitedWithCode(1), "SndApi.cpp");
    EXPECT_EXIT(SndRegisterCallback(nullptr, 1, nullptr), testing::ExitedWithCode(1), "SndApi.cpp");
}
