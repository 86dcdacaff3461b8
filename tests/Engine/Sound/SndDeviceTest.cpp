/*
 * Tests the two fallback sound devices and the mute device's simulated playback against a fixed
 * 16-bit mono format. The none device answers every query with null, false or zero. The mute
 * device runs voices against the listener updates that SndFixture drives. The mute tests call
 * StartMute first, then take voices from SndGetMuteDevice, play or lock them, and release each
 * voice before the test ends.
 */
#include "SndFixture.h"

namespace {

// 22,050 one-channel samples of 2 bytes each come to 44,100 bytes a second, so a 44,100-byte voice
// in this format lasts exactly one second.
SndWaveFormat Mono22k() {
    SndWaveFormat f{};
    f.formatTag = 1;
    f.channels = 1;
    f.samplesPerSec = 22050;
    f.avgBytesPerSec = 44100;
    f.blockAlign = 2;
    f.bitsPerSample = 16;
    return f;
}

}  // namespace

TEST(SndDevice, NoneDeviceRefusesEverything) {
    ISndDevice* d = SndGetNoneDevice();
    SndWaveFormat f = Mono22k();
    // The none device gives no voice even for a valid format and size.
    EXPECT_EQ(nullptr, d->CreateSound(0, &f, 44100, nullptr));
    EXPECT_EQ(nullptr, d->DuplicateSound(nullptr));
    EXPECT_FALSE(d->Init());
    EXPECT_STREQ("Unknown Device", d->GetName());
    EXPECT_STREQ("Unknown Vendor", d->GetVendor());
    EXPECT_EQ(0u, d->IsLost());
    EXPECT_EQ(0u, d->GetHardwareBufferCount());
    EXPECT_EQ(0u, d->GetReverbLevel());
    EXPECT_EQ(0u, d->GetHardware2dVoices());
    EXPECT_EQ(0u, d->GetHardware3dVoices());
    EXPECT_EQ(0u, d->GetSpeakerCode());
    EXPECT_FALSE(d->IsPlaying(nullptr));
}

// The mute device reports the same placeholder name and vendor as the none device.
TEST(SndDevice, MuteDeviceQueries) {
    ISndDevice* d = SndGetMuteDevice();
    EXPECT_STREQ("Unknown Device", d->GetName());
    EXPECT_STREQ("Unknown Vendor", d->GetVendor());
    EXPECT_EQ(0u, d->GetReverbLevel());
    EXPECT_EQ(0u, d->GetHardware2dVoices());
    EXPECT_EQ(0u, d->GetHardware3dVoices());
    EXPECT_EQ(0u, d->IsLost());
}

struct SndMute : SndFixture {};

// Voices advance only on listener pushes, each by the update's clamped
// elapsed time: 8,820 bytes per 200 ms push.
TEST_F(SndMute, OneShotPlaysOneSecondAndStopsAtItsLastByte) {
    StartMute();
    ISndDevice* d = SndGetMuteDevice();
    SndWaveFormat f = Mono22k();
    SndVoice* v = d->CreateSound(0, &f, 44100, nullptr);
    ASSERT_NE(nullptr, v);
    SndPlayState state{};
    d->Play(&state, &f, v);
    uint32_t position = 0;
    ASSERT_TRUE(d->GetPosition(v, &position));
    EXPECT_EQ(0u, position);
    // 200 ms at 44,100 bytes a second is 8,820 bytes, so after push i the position is 8,820 × i,
    // reaching 35,280 after the fourth.
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        listener[0] += 100;  // far enough to count as a move at every push
        Frame(5000);         // counts as 200 ms
        EXPECT_TRUE(d->IsPlaying(v));
        d->GetPosition(v, &position);
        EXPECT_EQ(8820u * i, position);
    }
    // A fifth push would carry the position to 44,100, the buffer's size, so the voice stops and
    // reports 44,099, its last byte.
    listener[0] += 100;
    Frame(200);
    EXPECT_FALSE(d->IsPlaying(v));
    d->GetPosition(v, &position);
    EXPECT_EQ(44099u, position);
    d->ReleaseSound(v);
}

// Six pushes advance 52,920 bytes; wrapped at 44,100 that leaves 8,820.
TEST_F(SndMute, LoopingVoiceWrapsAndPlaysOn) {
    StartMute();
    ISndDevice* d = SndGetMuteDevice();
    SndWaveFormat f = Mono22k();
    SndVoice* v = d->CreateSound(kSndFlagLoop, &f, 44100, nullptr);
    SndPlayState state{};
    d->Play(&state, &f, v);
    for (int i = 0; i < 6; ++i) {
        listener[0] += 100;
        Frame(200);
    }
    uint32_t position = 0;
    d->GetPosition(v, &position);
    EXPECT_TRUE(d->IsPlaying(v));
    EXPECT_EQ(6u * 8820 % 44100, position);
    d->EndLoop(v);  // plays to its end from here
    // From 8,820, four pushes reach the end at 44,100; the fifth makes sure the voice has stopped.
    for (int i = 0; i < 5; ++i) {
        listener[0] += 100;
        Frame(200);
    }
    EXPECT_FALSE(d->IsPlaying(v));
    d->ReleaseSound(v);
}

TEST_F(SndMute, DuplicateSharesTheVoice) {
    StartMute();
    ISndDevice* d = SndGetMuteDevice();
    SndWaveFormat f = Mono22k();
    SndVoice* v = d->CreateSound(0, &f, 100, nullptr);
    EXPECT_EQ(v, d->DuplicateSound(v));
    // Three releases follow, one each for the create, the duplicate and this AddRef.
    EXPECT_EQ(2u, d->AddRefSound(v));  // the count before: one plus the duplicate
    d->ReleaseSound(v);
    d->ReleaseSound(v);
    d->ReleaseSound(v);
}

TEST_F(SndMute, LockHandsOutTheScratchBuffer) {
    StartMute();
    ISndDevice* d = SndGetMuteDevice();
    SndWaveFormat f = Mono22k();
    SndVoice* v = d->CreateSound(kSndFlagStreamed, &f, 8000000, nullptr);
    void* r1 = nullptr;
    // r2 and s2 start non-null and non-zero so the checks below prove that Lock clears them when
    // the region does not wrap.
    void* r2 = &r1;
    uint32_t s1 = 0, s2 = 7;
    ASSERT_TRUE(d->Lock(v, 0, 6000000, &r1, &s1, &r2, &s2));
    EXPECT_NE(nullptr, r1);
    EXPECT_EQ(6000000u, s1);
    EXPECT_EQ(nullptr, r2);
    EXPECT_EQ(0u, s2);
    memset(r1, 0x5A, s1);  // the whole region is writable
    d->Unlock(v, r1, s1, r2, s2);
    // The buffer is shared: a second lock gets the same block.
    void* again = nullptr;
    ASSERT_TRUE(d->Lock(v, 0, 16, &again, &s1, nullptr, nullptr));
    EXPECT_EQ(r1, again);
    d->Unlock(v, again, s1, nullptr, 0);
    d->ReleaseSound(v);
}

// A second Lock on a voice whose first lock was never undone is expected to end the process with
// exit code 1 and output naming SndDevice.cpp.
TEST(SndDeviceDeathTest, MuteMisuse) {
    EXPECT_EXIT(
        {
            ISndDevice* d = SndGetMuteDevice();
            d->Init();
            SndWaveFormat f = Mono22k();
            SndVoice* v = d->CreateSound(0, &f, 100, nullptr);
            void* r = nullptr;
            uint32_t n = 0;
            d->Lock(v, 0, 10, &r, &n, nullptr, nullptr);
            d->Lock(v, 0, 10, &r, &n, nullptr, nullptr);
        },
        testing::ExitedWithCode(1), "SndDevice.cpp");
}
