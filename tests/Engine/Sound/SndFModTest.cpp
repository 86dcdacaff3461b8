/*
 * Tests the mixing sound device on a null output that mixes only when a test steps it, and reads
 * what came out through a capture. Driver lists given to SndMixTestSetDrivers decide whether Init
 * succeeds and what name, reverb level and speaker code the device reports. The SndMixTest and
 * SndMixChannel queries expose the mixer's own state so each device call can be checked. A
 * forwarding device, Watched, wraps the same device to pace an MP3 stream test against the decode
 * thread's writes. Probes of DirectSound and wave output decide what the machine's real outputs
 * are expected to do.
 */
#include "SndFixture.h"
#include "SndMix.h"
#include "SndReportSink.h"
#include "Mp3Api.h"
#include "SndMp3Decode.h"
#include "LogWatch.h"
#include "TestMachineLock.h"
#include <windows.h>
#include <unknwn.h>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One entry of kMp3Fixtures: compressed bytes and their size, decoded PCM with its byte count, and
// format and frame fields; this file reads only name, mp3 and mp3Size.
struct Mp3Fixture {
    const char* name;
    const char* mp3;
    uint32_t mp3Size;
    const char* pcm;
    uint32_t pcmBytes;
    uint32_t channels;
    uint32_t rate;
    uint32_t frameSamples;
    uint32_t frames;
    uint32_t cutFrame;
    uint32_t cutOffset;
};

#include "Mp3Fixtures.inc"

// Ids passed to SndSetVar; the case tables tie kVarWinMm to "sndwinmm", kVarFastBuf to
// "sndfastbuf" and kVarAsio to "sndasio".
constexpr uint32_t kVarWinMm = 0x30311CD0;
constexpr uint32_t kVarFastBuf = 0x636FFF0F;
constexpr uint32_t kVarAsio = 0x30027BEA;
// Largest byte count a sound created without data may ask for: exactly this many locks as zeros,
// and one byte more ends the process (SilenceLongerThanTheScratch).
constexpr uint32_t kScratchBytes = 1411200;

// Builds a 16-bit PCM format with two bytes per channel per frame, so Pcm(2, 44100) gives
// blockAlign 4 and avgBytesPerSec 176400.
SndWaveFormat Pcm(uint32_t channels, uint32_t rate) {
    SndWaveFormat f{};
    f.formatTag = 1;
    f.channels = uint16_t(channels);
    f.samplesPerSec = rate;
    f.blockAlign = uint16_t(2 * channels);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = 16;
    return f;
}

// The mixing device on the null output, which mixes only when a test steps it.
struct SndFMod : SndFixture {
    // The device object outlives each test, so settings changed through it are set back at the end
    // of the tests that change them.
    ISndDevice* device = SndGetFModDevice();
    // Collects the reports the device writes on Init; DriverBehindThePrimaryNamesTheDevice expects
    // exactly one per Init after SndFModTestForgetReport.
    SndReportSink report;
    // Its address serves as the window given to SndSetWindow; with no window Init fails
    // (InitWithoutAWindowFails).
    int window = 0;

    void SetUp() override {
        SndFixture::SetUp();
        // The second argument false gives the null output no clock of its own, so frames are mixed
        // only through SndMixTestStep; ClockedNullOutputMixesOnItsOwnThread passes true.
        SndMixTestUseNullOutput(true, false);
        // A null list with zero count leaves Init able to succeed, unlike an empty array with zero
        // count, which makes it fail.
        SndMixTestSetDrivers(nullptr, 0);
        SndSetWindow(&window);
    }
    void TearDown() override {
        // Shut down first so that a test stopping midway leaves no initialized device behind; the
        // output and driver overrides are then reset.
        device->Shutdown();
        SndFixture::TearDown();
        SndMixTestUseNullOutput(false, false);
        SndMixTestSetDrivers(nullptr, 0);
    }
    SndMixSystem* System() { return SndFModTestSystem(); }
    uint32_t Channel(SndVoice* v) { return SndFModTestChannel(v); }
    // Mixes frames and gives what came out, interleaved stereo.
    std::vector<int16_t> Mix(uint32_t frames) {
        // Stepping fails when the output mixes on its own thread, which the expectation would
        // report.
        EXPECT_TRUE(SndMixTestStep(System(), frames));
        std::vector<int16_t> out(size_t(frames) * 2);
        // The capture returns how many frames it copied, at most frames, and the vector is cut to
        // two samples per copied frame, so 10 frames give 20 values.
        out.resize(size_t(SndMixTestTakeCapture(System(), out.data(), frames)) * 2);
        return out;
    }
    // Discards everything captured so far, 32768 stereo frames at a time, until nothing is left,
    // so the next Mix returns only frames mixed after it.
    void Drain() {
        std::vector<int16_t> sink(65536);
        while (SndMixTestTakeCapture(System(), sink.data(), 32768)) {
        }
    }
};

}  // namespace

// Without a window Init fails with one log line, no mixing system exists, and the device is not
// marked lost.
TEST_F(SndFMod, InitWithoutAWindowFails) {
    SndSetWindow(nullptr);
    LogWatch log;
    EXPECT_FALSE(device->Init());
    EXPECT_EQ(1, log.Count(L"Unable to initialize FMod."));
    EXPECT_EQ(nullptr, System());
    EXPECT_EQ(0u, device->IsLost());
}

TEST_F(SndFMod, InitFailsWhenTheOutputHasNoDriver) {
    // A one-element array only gives a non-null pointer; the count of zero means the output has no
    // driver at all.
    SndMixTestDriver none[1] = {};
    SndMixTestSetDrivers(none, 0);
    LogWatch log;
    EXPECT_FALSE(device->Init());
    EXPECT_EQ(1, log.Count(L"Unable to initialize FMod."));
    EXPECT_EQ(nullptr, System());
    EXPECT_EQ(0u, SndMixTestSoundCount());
    EXPECT_EQ(0u, device->IsLost());  // a failed output never loses the device
}

// The name comes from the first driver after "Primary Sound Driver" whose fields equal the
// primary's: "Other" differs in one field and is skipped, no match gives "Unknown Device", and a
// lone driver gives its own name. Caps decide the EAX text and reverb level, capped by
// SetMaxReverbLevel (EAX 4 gives 3 under a cap of 3, 4 under 5). The last field maps to the
// speaker code: 4 gives 2, 5 gives 3, 6 gives 4, and 3 gives 0.
TEST_F(SndFMod, DriverBehindThePrimaryNamesTheDevice) {
    static const struct {
        const char* what;
        SndMixTestDriver drivers[3];
        uint32_t count;
        uint32_t maxReverb;
        const char* name;
        uint32_t reverb;
        uint32_t speakerCode;
        const char* eax;
    } kCases[] = {
        {"equal caps", {{"Primary Sound Driver", 0, 100, 48000, 2}, {"Card A", 0, 100, 48000, 2}}, 2, 3, "Card A", 0, 0, "None"},
        {"EAX 4 limited to 3",
         {{"Primary Sound Driver", 0x400, 100, 48000, 2}, {"Card B", 0x400, 100, 48000, 2}}, 2, 3, "Card B", 3, 0, "EAX 4"},
        {"EAX 4 allowed", {{"Primary Sound Driver", 0x400, 100, 48000, 2}, {"Card B", 0x400, 100, 48000, 2}}, 2, 5, "Card B", 4, 0, "EAX 4"},
        {"EAX 2", {{"Primary Sound Driver", 0x100, 100, 48000, 2}, {"Card C", 0x100, 100, 48000, 2}}, 2, 5, "Card C", 2, 0, "EAX 2"},
        {"EAX 3", {{"Primary Sound Driver", 0x300, 100, 48000, 2}, {"Card C", 0x300, 100, 48000, 2}}, 2, 5, "Card C", 3, 0, "EAX 3"},
        {"second matches",
         {{"Primary Sound Driver", 0, 100, 48000, 2}, {"Other", 0, 100, 44100, 2}, {"Card D", 0, 100, 48000, 2}}, 3, 3, "Card D", 0, 0, "None"},
        {"no match", {{"Primary Sound Driver", 0, 100, 48000, 2}, {"Other", 0, 100, 48000, 6}}, 2, 3, "Unknown Device", 0, 0, "None"},
        {"no primary: the first values", {{"Bare", 0, 0, 0, 2}}, 1, 3, "Bare", 0, 0, "None"},
        {"surround", {{"Primary Sound Driver", 0, 1, 2, 4}, {"Five", 0, 1, 2, 4}}, 2, 3, "Five", 0, 2, "None"},
        {"5.1", {{"Primary Sound Driver", 0, 1, 2, 5}, {"Six", 0, 1, 2, 5}}, 2, 3, "Six", 0, 3, "None"},
        {"7.1", {{"Primary Sound Driver", 0, 1, 2, 6}, {"Eight", 0, 1, 2, 6}}, 2, 3, "Eight", 0, 4, "None"},
        {"quad", {{"Primary Sound Driver", 0, 1, 2, 3}, {"Four", 0, 1, 2, 3}}, 2, 3, "Four", 0, 0, "None"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SndMixTestSetDrivers(c.drivers, c.count);
        // Forgetting the report lets each case's Init write a fresh one, since otherwise only the
        // first Init in the run writes it (ReportIsWrittenOncePerRun).
        SndFModTestForgetReport();
        report.Clear();
        device->SetMaxReverbLevel(c.maxReverb);
        ASSERT_TRUE(device->Init());
        EXPECT_STREQ(c.name, device->GetName());
        EXPECT_STREQ("Unknown Vendor", device->GetVendor());
        EXPECT_EQ(c.reverb, device->GetReverbLevel());
        EXPECT_EQ(c.speakerCode, device->GetSpeakerCode());
        char text[256];
        // Channel counts are reported as zero, and the device count is the number of drivers
        // given, including the primary.
        snprintf(text, sizeof(text),
                 "3D channels  = 0\r\n2D channels  = 0\r\nEAX support  = %s\r\nDevice count = %u\r\n", c.eax, c.count);
        ASSERT_EQ(1u, report.Count());
        EXPECT_EQ("DirectSound Device Info", report.TitleAt(0));
        EXPECT_EQ(text, report.TextAt(0));
        device->Shutdown();
    }
    // The setting stays on the device across tests, so the cap of 3 the other tests expect is put
    // back.
    device->SetMaxReverbLevel(3);
}

// The second Init after Shutdown writes no second report, because the report is kept once per run
// until SndFModTestForgetReport.
TEST_F(SndFMod, ReportIsWrittenOncePerRun) {
    SndFModTestForgetReport();
    ASSERT_TRUE(device->Init());
    device->Shutdown();
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(1u, report.Count());
}

// Drivers whose last field is 5 leave the mixer in speaker mode 5; with optimize stereo on the
// device asks for mode 2 instead.
TEST_F(SndFMod, OptimizeStereoAsksForStereo) {
    SndMixTestDriver sixes[2] = {{"Primary Sound Driver", 0, 1, 2, 5}, {"Six", 0, 1, 2, 5}};
    SndMixTestSetDrivers(sixes, 2);
    for (uint32_t on : {0u, 1u}) {
        SCOPED_TRACE(on);
        device->SetOptimizeStereo(on);
        ASSERT_TRUE(device->Init());
        uint32_t mode = 0;
        ASSERT_TRUE(SndMixGetSpeakerMode(System(), &mode));
        EXPECT_EQ(on ? 2u : 5u, mode);
        device->Shutdown();
    }
    // Set back, since the device keeps the switch into later tests.
    device->SetOptimizeStereo(0);
}

// The buffer length stays at 1024 samples and only the count and output change: emulated caps
// (0x2) give 10 buffers even with sndfastbuf set, sndfastbuf alone gives 4, otherwise quality 0
// and 1 give 8, 2 gives 6, and 3 and 4 give 4. sndwinmm gives 10 buffers with output 7 even at
// quality 3, and sndasio gives 8 with output 10.
TEST_F(SndFMod, DspBufferByQualityAndSwitches) {
    static const struct {
        const char* what;
        uint32_t caps;
        int32_t quality;
        uint32_t var;
        int32_t count;
        uint32_t output;
    } kCases[] = {
        {"emulated", 0x2, 4, 0, 10, 0},
        {"emulated beats fastbuf", 0x2, 4, kVarFastBuf, 10, 0},
        {"sndfastbuf", 0, 0, kVarFastBuf, 4, 0},
        {"quality 0", 0, 0, 0, 8, 0},
        {"quality 1", 0, 1, 0, 8, 0},
        {"quality 2", 0, 2, 0, 6, 0},
        {"quality 3", 0, 3, 0, 4, 0},
        {"quality 4", 0, 4, 0, 4, 0},
        {"sndwinmm", 0, 3, kVarWinMm, 10, 7},
        {"sndasio", 0, 0, kVarAsio, 8, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SndMixTestDriver drivers[2] = {{"Primary Sound Driver", c.caps, 1, 2, 2}, {"Card", c.caps, 1, 2, 2}};
        SndMixTestSetDrivers(drivers, 2);
        SndSetQuality(c.quality);
        // Every variable is written on each pass, so one set by an earlier case never carries into
        // the next.
        for (uint32_t var : {kVarWinMm, kVarFastBuf, kVarAsio})
            SndSetVar(var, var == c.var);
        ASSERT_TRUE(device->Init());
        uint32_t samples = 0, output = 99;
        int32_t count = 0;
        ASSERT_TRUE(SndMixGetDspBufferSize(System(), &samples, &count));
        ASSERT_TRUE(SndMixGetOutput(System(), &output));
        EXPECT_EQ(1024u, samples);
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.output, output);
        device->Shutdown();
    }
}

// Looping, timed looping and streaming each set the same mode, pan and pitch flags change nothing,
// and the 3-D flag changes the mode whether or not a loop flag is present.
TEST_F(SndFMod, ModeBitsFollowLoopingAnd3d) {
    ASSERT_TRUE(device->Init());
    static const struct {
        uint32_t flags;
        uint32_t mode;
    } kCases[] = {
        {0, 0x1849},
        {kSndFlagLoop, 0x184A},
        {kSndFlagTimedLoop, 0x184A},
        {kSndFlagStreamed, 0x184A},
        {kSndFlagPan | kSndFlagPitch, 0x1849},
        {kSndFlag3d, 0x81851},
        {kSndFlag3d | kSndFlagLoop, 0x81852},
        {kSndFlag3d | kSndFlagStreamed, 0x81852},
    };
    SndWaveFormat format = Pcm(1, 22050);
    // 400 zero bytes are 200 mono frames; only the flags matter to the mode.
    std::vector<uint8_t> data(400, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        SndVoice* v = device->CreateSound(c.flags, &format, 400, data.data());
        ASSERT_NE(nullptr, v);
        uint32_t mode = 0;
        ASSERT_TRUE(SndMixSoundGetMode(SndFModTestSound(v), &mode));
        EXPECT_EQ(c.mode, mode);
        device->ReleaseSound(v);
    }
}

// A sound created with no data is filled with zeros up to the size asked for, and a lock over all
// of it comes back as one region.
TEST_F(SndFMod, SoundWithoutDataIsSilenceUpToTheScratchSize) {
    ASSERT_TRUE(device->Init());
    SndWaveFormat format = Pcm(2, 44100);
    SndVoice* v = device->CreateSound(kSndFlagStreamed, &format, kScratchBytes, nullptr);
    ASSERT_NE(nullptr, v);
    void *r1 = nullptr, *r2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(device->Lock(v, 0, kScratchBytes, &r1, &n1, &r2, &n2));
    EXPECT_EQ(kScratchBytes, n1);
    EXPECT_EQ(0u, n2);
    const uint8_t* bytes = static_cast<const uint8_t*>(r1);
    EXPECT_TRUE(std::all_of(bytes, bytes + n1, [](uint8_t b) { return b == 0; }));
    device->Unlock(v, r1, n1, r2, n2);
    // Locks wrap at the end of the data, as the stream refill expects.
    ASSERT_TRUE(device->Lock(v, kScratchBytes - 100, 300, &r1, &n1, &r2, &n2));
    EXPECT_EQ(100u, n1);
    EXPECT_EQ(200u, n2);
    EXPECT_EQ(static_cast<uint8_t*>(r2) + kScratchBytes - 100, r1);
    device->Unlock(v, r1, n1, r2, n2);
    device->ReleaseSound(v);
}

// The death test runs in a child process without the fixture, so it selects the null output and a
// window itself before asking for one byte more silence than allowed; the child must exit with
// code 1 and print "SndFMod.cpp".
TEST(SndFModDeathTest, SilenceLongerThanTheScratch) {
    EXPECT_EXIT(
        {
            static int window;
            SndMixTestUseNullOutput(true, false);
            SndSetWindow(&window);
            ISndDevice* device = SndGetFModDevice();
            device->Init();
            SndWaveFormat format = Pcm(2, 44100);
            device->CreateSound(kSndFlagStreamed, &format, kScratchBytes + 1, nullptr);
        },
        testing::ExitedWithCode(1), "SndFMod.cpp");
}

// A duplicate gets its own voice over the same underlying sound, so the sound count rises by one
// for both voices together.
TEST_F(SndFMod, DuplicatesShareOneSound) {
    ASSERT_TRUE(device->Init());
    uint32_t before = SndMixTestSoundCount();
    SndWaveFormat format = Pcm(1, 44100);
    std::vector<int16_t> samples(1000, 1000);
    SndVoice* first = device->CreateSound(0, &format, 2000, samples.data());
    ASSERT_NE(nullptr, first);
    SndVoice* second = device->DuplicateSound(first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(SndFModTestSound(first), SndFModTestSound(second));
    EXPECT_EQ(before + 1, SndMixTestSoundCount());
    SndPlayState state{};
    state.flags = kSndFlagLoop;
    device->Play(&state, &format, second);
    EXPECT_TRUE(device->IsPlaying(second));
    device->ReleaseSound(second);  // its channel ends with it
    EXPECT_EQ(before + 1, SndMixTestSoundCount());
    device->Play(&state, &format, first);
    EXPECT_TRUE(device->IsPlaying(first));
    // After the drain, 10 mixed frames of the looping mono 1000 give 20 values, 1000 on the left
    // first.
    Drain();
    std::vector<int16_t> out = Mix(10);
    ASSERT_EQ(20u, out.size());
    EXPECT_EQ(1000, out[0]);
    // References of a voice count apart from the sound's.
    EXPECT_EQ(1u, device->AddRefSound(first));
    // The first release only drops the reference just added, so the sound stays; the second ends
    // the voice and the sound count returns to its starting value.
    device->ReleaseSound(first);
    EXPECT_EQ(before + 1, SndMixTestSoundCount());
    device->ReleaseSound(first);
    EXPECT_EQ(before, SndMixTestSoundCount());
}

// The level is in millibels and the volume is 10 to the level over 2000: -2000 gives 0.1 and -600
// gives 0.501187. Pan is applied only with kSndFlagPan and pitch only with kSndFlagPitch (22050 ×
// 1.5 = 33075), so "plain" ignores its 0.5 and 2.0. The 3-D cases check the minimum and maximum
// distances the range sets, and the position is applied only to 3-D sounds.
TEST_F(SndFMod, PlayAppliesTheStateToTheChannel) {
    ASSERT_TRUE(device->Init());
    device->SetListenerParams(1.0f, 0.15f, 15.0f, 600.0f);
    SndWaveFormat format = Pcm(1, 22050);
    std::vector<int16_t> samples(22050, 0);
    static const struct {
        const char* what;
        uint32_t flags;
        int32_t level;
        float pan, pitch, range;
        float volume, expectPan, frequency, minimum, maximum;
    } kCases[] = {
        {"plain", 0, 0, 0.5f, 2.0f, 0, 1.0f, 0, 22050, 1, 10000},
        {"level", 0, -2000, 0, 0, 0, 0.1f, 0, 22050, 1, 10000},
        {"pan", kSndFlagPan, -600, -0.25f, 0, 0, 0.501187f, -0.25f, 22050, 1, 10000},
        {"pitch", kSndFlagPitch, 0, 0, 1.5f, 0, 1.0f, 0, 33075, 1, 10000},
        {"3-D default range", kSndFlag3d, 0, 0, 0, 50, 1.0f, 0, 22050, 90, 9000},
        {"3-D own range", kSndFlag3d | kSndFlagRange, 0, 0, 0, 100, 1.0f, 0, 22050, 15, 1500},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SndVoice* v = device->CreateSound(c.flags, &format, 44100, samples.data());
        ASSERT_NE(nullptr, v);
        SndPlayState state{};
        state.flags = c.flags;
        state.levelMb = c.level;
        state.pan = c.pan;
        state.pitch = c.pitch;
        state.range = c.range;
        // The position (3, 4, -5) is checked only on x and z, where 3 and -5 tell a set position
        // from the zeroed default.
        state.position[0] = 3;
        state.position[1] = 4;
        state.position[2] = -5;
        device->Play(&state, &format, v);
        uint32_t ch = Channel(v);
        ASSERT_NE(0u, ch);
        bool paused = true;
        float volume = -1, pan = 9, hz = 0, minimum = 0, maximum = 0;
        float at[3] = {};
        ASSERT_TRUE(SndMixChannelGetPaused(System(), ch, &paused));
        EXPECT_FALSE(paused);
        ASSERT_TRUE(SndMixChannelGetVolume(System(), ch, &volume));
        EXPECT_NEAR(c.volume, volume, 1e-5f);
        ASSERT_TRUE(SndMixChannelGetPan(System(), ch, &pan));
        EXPECT_FLOAT_EQ(c.expectPan, pan);
        ASSERT_TRUE(SndMixChannelGetFrequency(System(), ch, &hz));
        EXPECT_FLOAT_EQ(c.frequency, hz);
        ASSERT_TRUE(SndMixChannelGet3dMinMaxDistance(System(), ch, &minimum, &maximum));
        EXPECT_FLOAT_EQ(c.minimum, minimum);
        EXPECT_FLOAT_EQ(c.maximum, maximum);
        ASSERT_TRUE(SndMixChannelGet3dAttributes(System(), ch, at));
        bool positioned = (c.flags & kSndFlag3d) != 0;
        EXPECT_EQ(positioned ? 3.0f : 0.0f, at[0]);
        EXPECT_EQ(positioned ? -5.0f : 0.0f, at[2]);
        device->ReleaseSound(v);
    }
}

// The 100 samples run 1 to 100 over 200 bytes, and every case, including no flag, starts with a
// loop count of -1.
TEST_F(SndFMod, LoopsPlayOnUntilTheLoopIsEnded) {
    ASSERT_TRUE(device->Init());
    SndWaveFormat format = Pcm(1, 44100);
    std::vector<int16_t> samples(100);
    for (int i = 0; i < 100; ++i)
        samples[i] = int16_t(i + 1);
    for (uint32_t flags : {uint32_t(kSndFlagLoop), uint32_t(kSndFlagStreamed), 0u}) {
        SCOPED_TRACE(flags);
        SndVoice* v = device->CreateSound(flags, &format, 200, samples.data());
        SndPlayState state{};
        state.flags = flags;
        device->Play(&state, &format, v);
        int32_t loops = 7;
        ASSERT_TRUE(SndMixChannelGetLoopCount(System(), Channel(v), &loops));
        EXPECT_EQ(-1, loops);
        Drain();
        // Of 350 frames, frames 0 to 99 play samples 1 to 100; a loop plays sample 1 again at
        // frame 100 and reaches sample 50 at frame 349 (349 mod 100 = 49), while a one-shot is
        // silent from frame 100 on.
        std::vector<int16_t> out = Mix(350);
        bool looping = flags != 0;
        // Mono feeds both sides at full level; a loop starts over at once.
        EXPECT_EQ(1, out[0]);
        EXPECT_EQ(1, out[1]);
        EXPECT_EQ(100, out[2 * 99]);
        EXPECT_EQ(looping ? 1 : 0, out[2 * 100]);
        EXPECT_EQ(looping ? 50 : 0, out[2 * 350 - 2]);
        EXPECT_EQ(looping, device->IsPlaying(v));
        if (looping) {
            uint32_t at = 0;
            ASSERT_TRUE(device->GetPosition(v, &at));
            EXPECT_EQ(100u, at);  // bytes: 50 frames into the fourth pass
            // Ending the loop sets the loop count to 0, so the current pass finishes: 50 frames
            // remain, samples 51 to 100, and the channel stops after them.
            device->EndLoop(v);
            ASSERT_TRUE(SndMixChannelGetLoopCount(System(), Channel(v), &loops));
            EXPECT_EQ(0, loops);
            out = Mix(100);
            EXPECT_EQ(100, out[2 * 49]);
            EXPECT_EQ(0, out[2 * 50]);
            EXPECT_FALSE(device->IsPlaying(v));
        }
        uint32_t position = 0;
        EXPECT_FALSE(device->GetPosition(v, &position));  // the channel has ended
        device->ReleaseSound(v);
    }
}

// The 200 samples run 1000, 2000 and so on, and a pan of -1 puts all of it on the left.
TEST_F(SndFMod, PanAndFrequencyShapeTheMix) {
    ASSERT_TRUE(device->Init());
    SndWaveFormat format = Pcm(1, 22050);
    std::vector<int16_t> samples(200);
    for (int i = 0; i < 200; ++i)
        samples[i] = int16_t(1000 * (i + 1));
    SndVoice* v = device->CreateSound(kSndFlagPan, &format, 400, samples.data());
    SndPlayState state{};
    state.flags = kSndFlagPan;
    state.pan = -1;
    device->Play(&state, &format, v);
    Drain();
    // At 22,050 Hz each sample lasts two output frames; the one between is
    // the average of its neighbours.
    std::vector<int16_t> out = Mix(4);
    EXPECT_EQ((std::vector<int16_t>{1000, 0, 1500, 0, 2000, 0, 2500, 0}), out);
    // At 44100 Hz each output frame takes the next sample, and a pan of 0.5 leaves the left at
    // half the right, which is why the last mix gives 2000 and 4000, then 2500 and 5000.
    device->SetPan(v, 0.5f);
    device->SetFrequency(v, 44100);
    device->SetVolume(v, -20000);  // below silence is silence
    out = Mix(1);
    EXPECT_EQ((std::vector<int16_t>{0, 0}), out);
    device->SetVolume(v, 0);
    out = Mix(2);
    EXPECT_EQ((std::vector<int16_t>{2000, 4000, 2500, 5000}), out);
    device->ReleaseSound(v);
}

TEST_F(SndFMod, PositionedSoundsFollowTheListener) {
    ASSERT_TRUE(device->Init());
    device->SetListenerParams(1.0f, 0.15f, 15.0f, 600.0f);
    SndWaveFormat format = Pcm(1, 44100);
    std::vector<int16_t> samples(1000, 8000);
    SndVoice* v = device->CreateSound(kSndFlag3d | kSndFlagLoop, &format, 2000, samples.data());
    SndPlayState state{};
    state.flags = kSndFlag3d | kSndFlagRange | kSndFlagLoop;
    state.range = 100;  // full level within 15, at 15/(15 + d - 15) beyond
    state.position[0] = 0;
    // At (0, 10, 0) the sound is 10 away, inside the minimum distance of 15 set by a range of 100.
    state.position[1] = 10;
    device->Play(&state, &format, v);
    const float front[3] = {0, 1, 0};
    const float origin[3] = {0, 0, 0};
    // The listener stands at the origin facing +y, so the sound is straight ahead and plays at
    // full level on both sides.
    device->UpdateListener(origin, front);
    Drain();
    std::vector<int16_t> out = Mix(1);
    EXPECT_EQ(8000, out[0]);  // straight ahead, inside the minimum distance
    EXPECT_EQ(8000, out[1]);
    const float east[3] = {60, 0, 0};
    device->SetPosition(v, east);
    out = Mix(1);
    // To the right (up is -z, so east of a north-facing listener), a
    // quarter of the level: 15 / 60.
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(2000, out[1]);
    device->ReleaseSound(v);
}

// Both voices share one looping sound of 500s, so the first mixed frame holds both at 1000.
TEST_F(SndFMod, ReleasingASoundStopsItsChannels) {
    ASSERT_TRUE(device->Init());
    SndWaveFormat format = Pcm(1, 44100);
    std::vector<int16_t> samples(100, 500);
    SndVoice* v = device->CreateSound(kSndFlagLoop, &format, 200, samples.data());
    SndVoice* d = device->DuplicateSound(v);
    SndPlayState state{};
    state.flags = kSndFlagLoop;
    device->Play(&state, &format, v);
    device->Play(&state, &format, d);
    Drain();
    EXPECT_EQ(1000, Mix(1)[0]);
    uint32_t ch = Channel(v);
    device->ReleaseSound(d);
    device->ReleaseSound(v);
    bool playing = true;
    // After both releases the channel is gone, so the query fails and playing is expected to be
    // false.
    EXPECT_FALSE(SndMixChannelIsPlaying(System(), ch, &playing));
    EXPECT_FALSE(playing);
    EXPECT_EQ(0, Mix(1)[0]);
}

// The second argument true gives the null output its own clock; the test waits up to 20 seconds
// for 4410 frames to be mixed without stepping.
TEST_F(SndFMod, ClockedNullOutputMixesOnItsOwnThread) {
    SndMixTestUseNullOutput(true, true);
    ASSERT_TRUE(device->Init());
    DWORD start = GetTickCount();
    while (SndMixTestFramesMixed(System()) < 4410 && GetTickCount() - start < 20000)
        Sleep(5);
    EXPECT_GE(SndMixTestFramesMixed(System()), 4410u);
    EXPECT_FALSE(SndMixTestStep(System(), 10));  // the thread's, not the test's
}

// The automatic choice in software mode takes this device.
TEST_F(SndFMod, FrontEndStartsItInSoftwareMode) {
    // With the automatic choice, SndInit(1) must select this device and create its mixing system,
    // and the following update must not mark it lost.
    SndSetDeviceChoice(kSndDeviceAuto);
    SndInit(1);
    EXPECT_EQ(SndGetFModDevice(), SndCurrentDevice());
    EXPECT_NE(nullptr, System());
    SndUpdate();
    EXPECT_EQ(0u, device->IsLost());
}

// With no driver the device fails to initialize and the front end falls back to the no-sound
// device, logging both failures once.
TEST_F(SndFMod, FrontEndFallsBackToNoSoundWithoutAnOutput) {
    SndMixTestDriver none[1] = {};
    SndMixTestSetDrivers(none, 0);
    LogWatch log;
    SndSetDeviceChoice(kSndDeviceAuto);
    SndInit(1);
    EXPECT_EQ(SndGetNoneDevice(), SndCurrentDevice());
    EXPECT_EQ(1, log.Count(L"Unable to initialize FMod."));
    EXPECT_EQ(1, log.Count(L"Sound failed to init"));
}

namespace {

// Forwards to the mixing device and notes where each written region ended,
// so that the test plays the stream no faster than the decode thread writes
// it. A region counts as written at its unlock, not its lock: between the
// two the decode thread is still filling it.
struct Watched final : ISndDevice {
    // The device every call forwards to; Watched adds no behaviour apart from recording the
    // stream's written regions.
    ISndDevice* d = SndGetFModDevice();
    std::mutex lock;
    SndVoice* stream = nullptr;
    // Byte size the streamed sound was created with, used as the modulus for positions in the
    // stream buffer; zero until a streamed sound is created.
    uint32_t ring = 0;
    uint32_t writeEnd = 0;
    uint32_t lockedEnd = 0;  // of the region being filled
    bool ended = false;

    uint32_t AddRefSound(SndVoice* v) override { return d->AddRefSound(v); }
    SndVoice* CreateSound(uint32_t f, const SndWaveFormat* w, uint32_t n, const void* p) override {
        SndVoice* v = d->CreateSound(f, w, n, p);
        // Only a streamed sound is tracked, and a later streamed sound replaces the earlier one.
        if (f & kSndFlagStreamed) {
            std::lock_guard<std::mutex> hold(lock);
            stream = v;
            ring = n;
        }
        return v;
    }
    void Shutdown() override { d->Shutdown(); }
    SndVoice* DuplicateSound(SndVoice* v) override { return d->DuplicateSound(v); }
    uint32_t IsLost() override { return d->IsLost(); }
    uint32_t GetHardwareBufferCount() override { return d->GetHardwareBufferCount(); }
    const char* GetName() override { return d->GetName(); }
    uint32_t GetReverbLevel() override { return d->GetReverbLevel(); }
    uint32_t GetHardware2dVoices() override { return d->GetHardware2dVoices(); }
    uint32_t GetHardware3dVoices() override { return d->GetHardware3dVoices(); }
    bool GetPosition(SndVoice* v, uint32_t* p) override { return d->GetPosition(v, p); }
    uint32_t GetSpeakerCode() override { return d->GetSpeakerCode(); }
    const char* GetVendor() override { return d->GetVendor(); }
    bool Init() override { return d->Init(); }
    // The lock is forwarded first and its end recorded after, so lockedEnd is set even when the
    // lock fails.
    bool Lock(SndVoice* v, uint32_t o, uint32_t n, void** r1, uint32_t* s1, void** r2, uint32_t* s2) override {
        bool ok = d->Lock(v, o, n, r1, s1, r2, s2);
        std::lock_guard<std::mutex> hold(lock);
        // The zero check keeps the modulus from running before a stream exists. With a ring of
        // 1000, a lock at 900 for 200 bytes ends at 100.
        if (v == stream && ring)
            lockedEnd = (o + n) % ring;
        return ok;
    }
    void Play(const SndPlayState* s, const SndWaveFormat* f, SndVoice* v) override { d->Play(s, f, v); }
    bool IsPlaying(SndVoice* v) override { return d->IsPlaying(v); }
    void ReleaseSound(SndVoice* v) override { d->ReleaseSound(v); }
    void SetMaxReverbLevel(uint32_t l) override { d->SetMaxReverbLevel(l); }
    void SetMaxHardwareBuffers(uint32_t n) override { d->SetMaxHardwareBuffers(n); }
    void SetOptimizeStereo(uint32_t on) override { d->SetOptimizeStereo(on); }
    void SetListenerParams(float a, float b, float c, float e) override { d->SetListenerParams(a, b, c, e); }
    void ClearLost() override { d->ClearLost(); }
    // The flag is set before forwarding, so the test stops waiting for writes once the decode
    // thread has ended the loop.
    void EndLoop(SndVoice* v) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (v == stream)
                ended = true;
        }
        d->EndLoop(v);
    }
    void Update() override { d->Update(); }
    void SetFrequency(SndVoice* v, uint32_t hz) override { d->SetFrequency(v, hz); }
    void UpdateListener(const float* p, const float* f) override { d->UpdateListener(p, f); }
    void SetReverb(const SndReverbProps* r) override { d->SetReverb(r); }
    void SetPan(SndVoice* v, float p) override { d->SetPan(v, p); }
    void SetPosition(SndVoice* v, const float* p) override { d->SetPosition(v, p); }
    void SetVoiceReverb(SndVoice* v, const SndSourceEnv* e) override { d->SetVoiceReverb(v, e); }
    void SetVolume(SndVoice* v, int32_t mb) override { d->SetVolume(v, mb); }
    void Unlock(SndVoice* v, void* r1, uint32_t s1, void* r2, uint32_t s2) override {
        d->Unlock(v, r1, s1, r2, s2);
        std::lock_guard<std::mutex> hold(lock);
        // writeEnd takes the end of the most recent lock of the stream, so each unlock is paired
        // with the lock just before it.
        if (v == stream)
            writeEnd = lockedEnd;
    }
};


}  // namespace

// A large MP3 streams through the mixer to its end: what comes out is the
// decoder's whole output at full level, then silence, and the channel stops.
TEST_F(SndFMod, Mp3StreamPlaysToItsEnd) {
    const Mp3Fixture* f = nullptr;
    for (const auto& x : kMp3Fixtures)
        if (!strcmp(x.name, "JointTones"))
            f = &x;
    ASSERT_NE(nullptr, f);
    std::string one(f->mp3, f->mp3Size), big;
    // The fixture repeats until the data passes 300 × 1024 bytes.
    while (big.size() <= 300 * 1024)
        big += one;
    // Decoding the same bytes gives the exact output the stream must reproduce through the mixer.
    std::vector<uint8_t> whole = SndTestDecodeAll(big);
    ASSERT_FALSE(whole.empty());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps processes running at the same time from sharing one file.
    std::wstring path = std::wstring(temp) + L"SndFModStream" + std::to_wstring(GetCurrentProcessId()) + L".mp3";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, big.data(), DWORD(big.size()), &written, nullptr);
    CloseHandle(file);

    Watched watched;
    SndTestSetStandInData(false);
    SndTestSetDevice(kSndDeviceFMod, &watched);
    SndSetDeviceChoice(kSndDeviceFMod);
    SndInit(1);
    SndUpdate();
    // Every category at full volume, so the mixed samples equal the decoded ones byte for byte.
    for (uint32_t c = 0; c < kSndCategoryCount; ++c)
        SndSetCategoryVolume(c, 1.0f);
    HSound h = SndPlay(path.c_str(), kSndCatEffect);
    ASSERT_NE(nullptr, h);
    auto voice = [&] {
        std::lock_guard<std::mutex> hold(watched.lock);
        return watched.stream;
    };
    DWORD start = GetTickCount();
    // Frames are pumped until the front end has created the streamed voice and it plays, for at
    // most 30 seconds.
    while (!(voice() && watched.IsPlaying(voice())) && GetTickCount() - start < 30000) {
        Frame(1);
        Sleep(1);
    }
    SndVoice* v = voice();
    ASSERT_NE(nullptr, v);
    ASSERT_TRUE(watched.IsPlaying(v));
    Drain();  // from here on the capture is the stream from its first byte

    // Mix 50 ms at a time while at least half the ring is written ahead of
    // the cursor (or nothing more will be written).
    std::vector<int16_t> heard;
    std::vector<int16_t> block(2205 * 2);
    start = GetTickCount();
    while (watched.IsPlaying(v) && GetTickCount() - start < 120000) {
        uint32_t at = 0;
        bool known = watched.GetPosition(v, &at);
        uint32_t free = 0, ring = 0;
        bool ended = false;
        {
            std::lock_guard<std::mutex> hold(watched.lock);
            ring = watched.ring;
            // Bytes from writeEnd forward to the play position, around the ring: with a ring of
            // 1000, position 100 and writeEnd 700, free is 400, so 600 bytes are written ahead and
            // the test mixes.
            free = (at + ring - watched.writeEnd) % ring;
            ended = watched.ended;
        }
        // The test waits only while the position is known and the loop has not ended, since
        // otherwise no more writes will come.
        if (known && free >= ring / 2 && !ended) {
            Frame(5);
            Sleep(2);
            continue;
        }
        ASSERT_TRUE(SndMixTestStep(System(), 2205));
        uint32_t n = SndMixTestTakeCapture(System(), block.data(), 2205);
        heard.insert(heard.end(), block.begin(), block.begin() + n * 2);
        Frame(50);
    }
    EXPECT_FALSE(watched.IsPlaying(v));
    // heard holds 16-bit samples, so twice its size is its byte count, which must cover every
    // decoded byte.
    ASSERT_GE(heard.size() * 2, whole.size());
    EXPECT_EQ(0, memcmp(whole.data(), heard.data(), whole.size()));
    // Half the decoded byte count is the index of the first sample past the decoded data;
    // everything from there on must be silence.
    EXPECT_TRUE(std::all_of(heard.begin() + whole.size() / 2, heard.end(), [](int16_t s) { return s == 0; }));
    start = GetTickCount();
    // The channel stopping is not enough; the front end's handle must also go inactive before it
    // is closed.
    while (SndIsActive(h) && GetTickCount() - start < 30000)
        Frame(50);
    EXPECT_FALSE(SndIsActive(h));
    HandleClose(h);
    SndShutdown();
    DeleteFileW(path.c_str());
}

namespace {

// Loads dsound.dll, creates an object for the default device through DirectSoundCreate8, and
// releases it at once; true only if the call succeeded and gave an object. The library is freed in
// every case where it loaded.
bool DirectSoundOpens() {
    HMODULE library = LoadLibraryA("dsound.dll");
    if (!library)
        return false;
    auto create = reinterpret_cast<HRESULT(WINAPI*)(const GUID*, void**, void*)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DirectSoundCreate8")));
    IUnknown* ds = nullptr;
    bool opens = create && SUCCEEDED(create(nullptr, reinterpret_cast<void**>(&ds), nullptr)) && ds;
    if (ds)
        ds->Release();
    FreeLibrary(library);
    return opens;
}

// True when winmm.dll loads and waveOutGetNumDevs reports at least one device.
bool WaveOutOpens() {
    HMODULE library = LoadLibraryA("winmm.dll");
    if (!library)
        return false;
    auto count = reinterpret_cast<UINT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(library, "waveOutGetNumDevs")));
    bool opens = count && count() > 0;
    FreeLibrary(library);
    return opens;
}

}  // namespace

// The machine's own outputs: DirectSound's default device, and the wave
// output for "sndwinmm" ("sndasio" takes the default). The test prefix has
// no audio driver and neither opens; where one does, silence goes out.
TEST_F(SndFMod, SystemOutputs) {
    TestMachineLock machine(L"VtTestDirectSound");
    // Null output off, so Init opens the machine's real outputs.
    SndMixTestUseNullOutput(false, false);
    SndMixTestDriver drivers[2] = {{"Primary Sound Driver", 0, 100, 200000, 2}, {"Card", 0, 100, 200000, 2}};
    SndMixTestSetDrivers(drivers, 2);
    bool directSound = DirectSoundOpens();
    bool waveOut = WaveOutOpens();
    static const struct {
        const char* what;
        uint32_t var;
        bool wave;
    } kCases[] = {{"default", 0, false}, {"sndwinmm", kVarWinMm, true}, {"sndasio", kVarAsio, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Every variable is written on each pass, so the previous case's choice never carries
        // over.
        for (uint32_t var : {kVarWinMm, kVarAsio})
            SndSetVar(var, var == c.var);
        // The expectation is decided only by the output the case selects.
        bool opens = c.wave ? waveOut : directSound;
        LogWatch log;
        EXPECT_EQ(opens, device->Init());
        EXPECT_EQ(opens ? 0 : 1, log.Count(L"Unable to initialize FMod."));
        EXPECT_EQ(0u, device->IsLost());
        if (opens) {
            DWORD start = GetTickCount();
            // Once opened, the output mixes on its own, so the test waits up to 20 seconds for a
            // first mixed frame.
            while (SndMixTestFramesMixed(System()) == 0 && GetTickCount() - start < 20000)
                Sleep(10);
            EXPECT_GT(SndMixTestFramesMixed(System()), 0u);
        }
        device->Shutdown();
    }
}
