/*
 * Tests reverb zone blending and occlusion through the engine's front end, with an SndRecorder
 * registered under kSndDeviceDs. SndReverb writes a preset file and small scripted sounds that
 * signal a preset index. It then calls SndReverbUpdate and reads either the reverb records the
 * recorder received or the engine's current record. SndOcclusion installs a map probe built from
 * static functions whose settings, call count and last ray the tests set and read. It calls
 * SndOcclusionUpdate directly for one source or several.
 */
#include "SndFixture.h"
#include "SndProfileFile.h"
#include "SndRecorder.h"
#include "SndReverb.h"
#include "SndScriptWriter.h"
#include "LogWatch.h"
#include <cmath>
#include <cstring>

namespace {

struct SndReverb : SndFixture {
    SndRecorder recorder;
    SndTestFolder folder{L"VtSndReverb"};
    // Every sound started by Zone or by a test; TearDown closes each handle before the base
    // teardown.
    std::vector<HSound> zones;

    void SetUp() override {
        SndFixture::SetUp();
        // The recorder must be registered for the device id before that id is chosen, so that the
        // init that follows opens the recorder.
        SndTestSetDevice(kSndDeviceDs, &recorder);
        SndSetDeviceChoice(kSndDeviceDs);
        SndInit(1);
        SndUpdate();
        SndSetEax(true);  // the start in software mode switched it off
    }
    void TearDown() override {
        for (HSound h : zones)
            HandleClose(h);
        // The occlusion fixture installs a probe whose functions are static; clearing the pointer
        // here keeps it from reaching the next test.
        SndSetMapProbe(nullptr);
        SndFixture::TearDown();
    }
    void LoadPresets(const std::wstring& text) {
        std::wstring path = folder.WriteText(L"reverb.ini", text);
        // ASSERT only returns from this helper, so the calling test goes on running after a failed
        // load.
        ASSERT_NE(0u, SndReverbLoadFile(path.c_str()));
    }
    // A scripted sound that signals preset index signal at once, and again
    // each time its variable 5 is set.
    HSound Zone(int32_t signal) {
        SndScriptWriter w;
        w.Signal(signal);
        uint16_t loop = w.Here();
        // Each pass waits a second and reads variable 5 (Push then Op(45), as in the script
        // tests); while it reads 0 the jump goes back to the wait, so the zone never ends on its
        // own.
        w.Wait(1000).Push(5).Op(45).Jump(7, loop);
        // Sets variable 5 back to 0 (value, variable, Op(44), as Push(7).Push(11).Op(44) sets var
        // 11 to 7 in the script tests), signals the preset again and loops.
        w.Push(0).Push(5).Op(44).Signal(signal).Jump(9, loop);
        std::vector<uint8_t> bytes = w.Bytes();
        // Numbered by the zones made so far, so each call writes its own file.
        std::wstring name = L"zone" + std::to_wstring(zones.size()) + L".snd";
        std::wstring path = folder.WriteBytes(name.c_str(), bytes.data(), bytes.size());
        SndTestSetStandInData(false);
        // The loop below waits for this stat to rise by one, giving up after 20000 tries of a
        // frame and a 1 ms sleep.
        uint32_t timed = SndGetStat(2);
        HSound h = SndPlay(path.c_str(), 0);
        zones.push_back(h);
        // The file is read on another thread; the first run follows at once.
        for (int i = 0; i < 20000 && SndGetStat(2) == timed; ++i) {
            Frame(1);
            Sleep(1);
        }
        EXPECT_EQ(timed + 1, SndGetStat(2));
        Frame(1);  // a script attached outside an update first runs in the next
        // Switched off only for this play and back on after the script has run once, so later
        // plays in the test keep the default.
        SndTestSetStandInData(true);
        return h;
    }
    static std::wstring Preset(const wchar_t* name, const std::wstring& keys) {
        // The keys must end in CRLF themselves for the next section header to start on its own
        // line.
        return L"[" + std::wstring(name) + L"]\r\n" + keys;
    }
};

// The order of the record's words, for comparing them one by one.
int32_t Int(const SndReverbProps& p, size_t offset) {
    int32_t v;
    // memcpy reads the four bytes at the offset without breaking aliasing rules; at offset 0 the
    // Off test expects room's -10000.
    memcpy(&v, reinterpret_cast<const uint8_t*>(&p) + offset, 4);
    return v;
}

}  // namespace

TEST_F(SndReverb, WithoutAFileZonesChangeNothing) {
    LogWatch log;
    EXPECT_EQ(0u, SndReverbLoadFile((folder.dir + L"absent.ini").c_str()));
    EXPECT_EQ(1, log.Count(L"Sound: Failed to load eax init file"));
    // The zone signals preset 0, but no preset was loaded.
    Zone(0);
    SndReverbProps before = *SndReverbTestCurrent();
    // Both the SetReverb count and the whole record are compared, so neither a send nor a silent
    // change of the record passes.
    size_t calls = recorder.reverbs.size();
    SndReverbUpdate();
    EXPECT_EQ(calls, recorder.reverbs.size());
    EXPECT_EQ(0, memcmp(&before, SndReverbTestCurrent(), sizeof(before)));
}

TEST_F(SndReverb, OneZoneAtFullVolumeGivesItsPresetClamped) {
    LoadPresets(Preset(L"hall", L"RoomEffect=-1200\r\nRoomEffectHF=-300\r\nRoomEffectLF=500\r\n"
                               L"RoomRolloffFactor=0.3\r\nDecayTime=30\r\nDecayHFRatio=0.7\r\nDecayLFRatio=1.3\r\n"
                               L"Reflections=-1500\r\nReflectionsDelay=0.02\r\nReflectionsPan=0.5,-0.25,1\r\n"
                               L"EchoTime=0.1\r\nEchoDepth=0.2\r\nModulationTime=1.5\r\nModulationDepth=0.4\r\n"
                               L"Reverb=-300\r\nReverbDelay=0.04\r\nReverbPan=-1,0.75,0.125\r\n"
                               L"EnvironmentDiffusion=0.9\r\nAirAbsorptionHF=-6.5\r\n"));
    // At full volume the weight is 10^(0/2000) = 1, so each field is the preset's value after
    // clamping.
    Zone(0);
    SndReverbUpdate();
    // Guards back(), whose behaviour on an empty vector is undefined.
    ASSERT_FALSE(recorder.reverbs.empty());
    const SndReverbProps& p = recorder.reverbs.back();
    EXPECT_EQ(-1200, p.room);
    EXPECT_EQ(-300, p.roomHF);
    EXPECT_EQ(0, p.roomLF);  // 500 clamped
    EXPECT_EQ(0.3f, p.roomRolloffFactor);
    EXPECT_EQ(20.1f, p.decayTime);  // 30 clamped
    EXPECT_EQ(0.7f, p.decayHFRatio);
    EXPECT_EQ(1.3f, p.decayLFRatio);
    EXPECT_EQ(-1500, p.reflections);
    EXPECT_EQ(0.02f, p.reflectionsDelay);
    EXPECT_EQ(0.5f, p.reflectionsPan[0]);
    EXPECT_EQ(-0.25f, p.reflectionsPan[1]);
    EXPECT_EQ(1.0f, p.reflectionsPan[2]);
    EXPECT_EQ(0.1f, p.echoTime);
    EXPECT_EQ(0.2f, p.echoDepth);
    EXPECT_EQ(1.5f, p.modulationTime);
    EXPECT_EQ(0.4f, p.modulationDepth);
    EXPECT_EQ(-300, p.reverb);
    EXPECT_EQ(0.04f, p.reverbDelay);
    EXPECT_EQ(-1.0f, p.reverbPan[0]);
    EXPECT_EQ(0.75f, p.reverbPan[1]);
    EXPECT_EQ(0.125f, p.reverbPan[2]);
    EXPECT_EQ(0.9f, p.environmentDiffusion);
    EXPECT_EQ(-6.5f, p.airAbsorptionHF);
}

TEST_F(SndReverb, MissingKeysTakeTheirDefaults) {
    // A section with no keys, so every field comes from the defaults.
    LoadPresets(Preset(L"bare", L""));
    Zone(0);
    SndReverbUpdate();
    const SndReverbProps& p = *SndReverbTestCurrent();
    EXPECT_EQ(-1000, p.room);
    EXPECT_EQ(-100, p.roomHF);
    EXPECT_EQ(0, p.roomLF);
    EXPECT_EQ(1.49f, p.decayTime);
    EXPECT_EQ(0.83f, p.decayHFRatio);
    EXPECT_EQ(-2602, p.reflections);
    EXPECT_EQ(0.007f, p.reflectionsDelay);
    EXPECT_EQ(0.25f, p.echoTime);
    EXPECT_EQ(0.25f, p.modulationTime);
    EXPECT_EQ(200, p.reverb);
    EXPECT_EQ(0.011f, p.reverbDelay);
    EXPECT_EQ(1.0f, p.reverbPan[0]);
    EXPECT_EQ(0.0f, p.reverbPan[1]);
    EXPECT_EQ(0.0f, p.environmentDiffusion);
    EXPECT_EQ(-5.0f, p.airAbsorptionHF);
}

// A zone's weight is 10^(gain mB / 2000): at -10000 mB, 10^-5 of its
// distance from the minimum.
TEST_F(SndReverb, QuietZoneWeighsAlmostNothing) {
    LoadPresets(Preset(L"far", L"DecayTime=20.1\r\nRoomEffect=0\r\n"));
    HSound zone = Zone(0);
    // Volume 0 gives -10000 mB, so the weight is 10^(-10000/2000) = 10^-5.
    SndSetVolume(zone, 0.0f);
    SndReverbUpdate();
    const SndReverbProps& p = *SndReverbTestCurrent();
    // The preset sits 20.0 above decayTime's minimum of 0.1, so the blend gives 0.1 + 20.0 × 10^-5
    // = 0.1002.
    EXPECT_NEAR(0.1 + 20.0 * 1e-5, p.decayTime, 1e-6);
    EXPECT_EQ(-10000, p.room);  // 10000 x 10^-5 = 0.1, cut to 0
}

TEST_F(SndReverb, FourEarliestZonesCountAndAReturningOneGoesLast) {
    // Reflections 1, 2, 4, 8, 16 above the minimum: the sum shows which count.
    std::wstring text;
    for (int i = 0; i < 5; ++i)
        text += Preset((L"p" + std::to_wstring(i)).c_str(), L"Reflections=" + std::to_wstring(-10000 + (1 << i)) + L"\r\n");
    LoadPresets(text);
    // Zone i signals preset i, so the zones start in the order 0 to 4.
    for (int i = 0; i < 5; ++i)
        Zone(i);
    SndReverbUpdate();
    // 1 + 2 + 4 + 8 = 15: the first four zones count and the fifth zone's 16 does not.
    EXPECT_EQ(-10000 + 15, SndReverbTestCurrent()->reflections);
    SndScriptEvent(zones[0], 5, 1);  // the first zone signals again
    // A full second lets the script's 1000 ms wait end, so it reads variable 5 and signals again.
    Frame(1000);
    SndReverbUpdate();
    // Zone 0 now counts as the latest, so zones 1 to 4 count: 2 + 4 + 8 + 16 = 30.
    EXPECT_EQ(-10000 + 30, SndReverbTestCurrent()->reflections);
}

TEST_F(SndReverb, ZoneWithoutAPresetHoldsAPlace) {
    LoadPresets(Preset(L"a", L"Reflections=-9999\r\n") + Preset(L"b", L"Reflections=-9998\r\n"));
    Zone(7);   // no such preset
    Zone(-1);  // nor this
    Zone(0);
    Zone(1);
    Zone(1);  // the fifth: left out
    SndReverbUpdate();
    // The two zones without a preset take two of the four places and add nothing; presets a (1)
    // and b (2) fill the others, so the sum is 3, and the second b zone is the fifth.
    EXPECT_EQ(-10000 + 3, SndReverbTestCurrent()->reflections);
}

TEST_F(SndReverb, DeviceHearsOnlyChangesAndOnlyWithReverbOn) {
    LoadPresets(Preset(L"a", L"RoomEffect=-500\r\n"));
    HSound zone = Zone(0);
    SndReverbUpdate();  // the frames above may have blended already
    ASSERT_FALSE(recorder.reverbs.empty());
    EXPECT_EQ(-500, recorder.reverbs.back().room);
    // A second update with nothing changed must not call SetReverb again.
    size_t calls = recorder.reverbs.size();
    SndReverbUpdate();
    EXPECT_EQ(calls, recorder.reverbs.size());
    // At half volume the weight drops below 1, so room moves from -500 toward the -10000 minimum.
    SndSetVolume(zone, 0.5f);
    SndReverbUpdate();
    EXPECT_EQ(calls + 1, recorder.reverbs.size());
    int32_t half = recorder.reverbs.back().room;
    EXPECT_LT(half, -500);
    SndSetEax(false);  // sends the reverb off
    // Switching reverb off sends exactly one record.
    EXPECT_EQ(calls + 2, recorder.reverbs.size());
    SndSetVolume(zone, 0.25f);
    SndReverbUpdate();
    // With reverb off the update still blends but sends nothing to the device.
    EXPECT_EQ(calls + 2, recorder.reverbs.size());
    EXPECT_LT(SndReverbTestCurrent()->room, half);  // the blend still moved
}

TEST_F(SndReverb, OffSendsAnEmptyRoom) {
    size_t calls = recorder.reverbs.size();
    SndReverbOff();
    ASSERT_EQ(calls + 1, recorder.reverbs.size());
    const SndReverbProps& p = recorder.reverbs.back();
    EXPECT_EQ(-10000, p.room);
    EXPECT_EQ(0, p.roomHF);
    EXPECT_EQ(0, p.roomLF);
    EXPECT_EQ(1.49f, p.decayTime);
    EXPECT_EQ(200, p.reverb);
    EXPECT_EQ(1.0f, p.reverbPan[0]);
    // The first four bytes of the record hold room.
    EXPECT_EQ(-10000, Int(p, 0));
}

namespace {

// Static members let plain function pointers act as the map probe. Test writes fraction to *f,
// returns hit, and records its ray and mask. SndOcclusion::SetUp resets loaded, hit, fraction and
// calls, but not from, to or mask.
struct ProbeCalls {
    static inline bool loaded = true;
    static inline bool hit = true;
    static inline float fraction = 0.5f;
    static inline int calls = 0;
    static inline float from[3], to[3];
    static inline uint32_t mask = 0;
    static bool IsLoaded() { return loaded; }
    static bool Test(const float a[3], const float b[3], uint32_t m, float* f) {
        ++calls;
        memcpy(from, a, sizeof(from));
        memcpy(to, b, sizeof(to));
        mask = m;
        *f = fraction;
        return hit;
    }
};

struct SndOcclusion : SndReverb {
    SndSourceEnv env{};
    float level = 1.0f;
    // The time of this source's next check; 0 means it has never been checked, as the ray budget
    // test sets up.
    uint32_t next = 0;

    void SetUp() override {
        SndReverb::SetUp();
        ProbeCalls::loaded = ProbeCalls::hit = true;
        ProbeCalls::fraction = 0.5f;
        ProbeCalls::calls = 0;
        // Static, so the probe outlives SetUp; the base TearDown clears the pointer.
        static const SndMapProbe kProbe = {ProbeCalls::IsLoaded, ProbeCalls::Test};
        SndSetMapProbe(&kProbe);
        // Rays need quality 3; at quality 2 none are cast, as the no-rays test shows.
        SndSetQuality(3);
        listener[2] = 120;  // the ears at the origin
        Frame(10);
        SndSourceEnvInit(&env);
    }
    void Update(const float at[3]) {
        // Resets the per-frame ray budget before each single update, so one call never runs short
        // because of an earlier one.
        SndReverbFrameReset();
        SndOcclusionUpdate(at, -1500, &env, &level, &next);
    }
};

}  // namespace

TEST_F(SndOcclusion, OccludedSoundFallsToItsTargetAtOnceThenMovesSlowly) {
    const float at[3] = {300, 0, 0};
    Update(at);
    EXPECT_EQ(1, ProbeCalls::calls);
    EXPECT_EQ(0x1Cu, ProbeCalls::mask);
    EXPECT_FLOAT_EQ(0.0f, ProbeCalls::from[2]);  // the listener lowered by 120
    EXPECT_FLOAT_EQ(300.0f, ProbeCalls::to[0]);
    // 90000 is 300 squared, the source's squared distance from the ears at the origin, which
    // lowers the target a little below 0.4.
    const float target = float(0.4 - 0.2 * (90000.0 * 2.7822294e-8));  // 0.3995
    EXPECT_NEAR(target, level, 1e-6);
    // The level reaches the environment as occlusion in mB; room and roomHF take the -1500 that
    // Update passes.
    EXPECT_EQ(SndGainToMb(level), env.occlusion);
    EXPECT_EQ(-1500, env.room);
    EXPECT_EQ(-1500, env.roomHF);
    // A check schedules the next one.
    EXPECT_NE(0u, next);

    // Clear line of sight at the next check: back up by 0.5 per second of
    // the update's elapsed time (at most 0.2 s).
    ProbeCalls::hit = false;
    Frame(2000);
    int32_t before = env.occlusion;
    Update(at);
    EXPECT_EQ(2, ProbeCalls::calls);
    // On a clear line the level goes to 1 at once, while occlusion only rises step by step.
    EXPECT_FLOAT_EQ(1.0f, level);
    // Frame(2000) is capped at 0.2 s, and 0.5 per second × 0.2 s adds 0.1: the old occlusion is
    // turned back into gain, 0.1 is added, and the result goes back to mB.
    EXPECT_EQ(SndGainToMb(std::pow(10.0f, float(before) / 2000.0f) + 0.1f), env.occlusion);
}

TEST_F(SndOcclusion, HitsBeyondThreeQuartersDoNotOcclude) {
    // A hit at exactly three quarters of the ray already counts as beyond it.
    ProbeCalls::fraction = 0.75f;
    const float at[3] = {300, 0, 0};
    Update(at);
    EXPECT_EQ(1, ProbeCalls::calls);
    EXPECT_FLOAT_EQ(1.0f, level);
    EXPECT_EQ(0, env.occlusion);
}

TEST_F(SndOcclusion, NearSoundsAreNeverTestedAndComeBack) {
    const float distant[3] = {300, 0, 0};
    Update(distant);
    ASSERT_LT(level, 0.5f);
    Frame(2000);
    const float close[3] = {0, 240, 0};  // exactly 240 units
    int32_t before = env.occlusion;
    Update(close);
    // Still one call: no ray is cast at 240 units, yet occlusion climbs back by the same 0.1 step.
    EXPECT_EQ(1, ProbeCalls::calls);
    EXPECT_FLOAT_EQ(1.0f, level);
    EXPECT_EQ(SndGainToMb(std::pow(10.0f, float(before) / 2000.0f) + 0.1f), env.occlusion);
}

TEST_F(SndOcclusion, AtMostThreeRaysPerUpdateBesideFirstChecks) {
    const float at[3] = {300, 0, 0};
    SndSourceEnv envs[6];
    float levels[6];
    uint32_t nexts[6];
    for (int i = 0; i < 6; ++i) {
        SndSourceEnvInit(&envs[i]);
        levels[i] = 1.0f;
        nexts[i] = i < 4 ? SndNowMs() - 1 : 0;  // four due, two never checked
    }
    SndReverbFrameReset();
    for (int i = 0; i < 6; ++i)
        SndOcclusionUpdate(at, 0, &envs[i], &levels[i], &nexts[i]);
    EXPECT_EQ(5, ProbeCalls::calls);  // three due ones, then both first checks
    // The fourth due source got no ray, so its next time and its level are left as they were.
    EXPECT_EQ(SndNowMs() - 1, nexts[3]);
    EXPECT_FLOAT_EQ(1.0f, levels[3]);
}

TEST_F(SndOcclusion, NoRaysWithoutQualityReverbOrMap) {
    const float at[3] = {300, 0, 0};
    const struct {
        const char* what;
        int32_t quality;
        bool eax;
        bool map;
    } kCases[] = {{"quality 2", 2, true, true}, {"reverb off", 3, false, true}, {"no map", 3, true, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SndSetQuality(c.quality);
        SndSetEax(c.eax);
        ProbeCalls::loaded = c.map;
        ProbeCalls::calls = 0;
        // Each case starts from a fresh environment and a source never checked, so only the
        // setting under test can prevent the ray.
        SndSourceEnvInit(&env);
        next = 0;
        Update(at);
        EXPECT_EQ(0, ProbeCalls::calls);
        EXPECT_FLOAT_EQ(1.0f, level);
        // env.room takes the passed -1500 only while reverb is on; with reverb off it is -10000.
        EXPECT_EQ(c.eax ? -1500 : -10000, env.room);
    }
}

TEST_F(SndOcclusion, FadedLevelSilencesEveryVoicedSound) {
    // Without a map no ray is cast, so only the global level changes occlusion.
    ProbeCalls::loaded = false;
    HSound loop = SndPlay(L"Wind.wav", kSndFlagLoop);
    zones.push_back(loop);
    SndOcclusionSetLevel(0.0f, 1000);
    Frame(500);
    ASSERT_FALSE(recorder.voiceEnvs.empty());
    // 500 ms into the 1000 ms fade to 0 gives gain 0.5.
    EXPECT_EQ(SndGainToMb(0.5f), recorder.voiceEnvs.back().second.occlusion);
    Frame(600);
    // After 1100 ms the fade has ended at -10000 mB.
    EXPECT_EQ(-10000, recorder.voiceEnvs.back().second.occlusion);
    EXPECT_EQ(0, recorder.voiceEnvs.back().second.room);  // no file: the default category sends at 0 mB
}

TEST_F(SndOcclusion, ScriptFadesTheLevel) {
    SndScriptWriter w;
    w.Push(0).Push(0).Op(42).Wait(100000);  // to 0 at once
    ProbeCalls::loaded = false;
    HSound loop = SndPlay(L"Wind.wav", kSndFlagLoop);
    zones.push_back(loop);
    std::vector<uint8_t> bytes = w.Bytes();
    std::wstring path = folder.WriteBytes(L"quiet.snd", bytes.data(), bytes.size());
    SndTestSetStandInData(false);
    zones.push_back(SndPlay(path.c_str(), 0));
    // Waits for the script's file to be read and run, up to 20000 frames of 1 ms each.
    for (int i = 0; i < 20000 && (recorder.voiceEnvs.empty() || recorder.voiceEnvs.back().second.occlusion != -10000);
         ++i) {
        Frame(1);
        Sleep(1);
    }
    EXPECT_EQ(-10000, recorder.voiceEnvs.back().second.occlusion);
}
