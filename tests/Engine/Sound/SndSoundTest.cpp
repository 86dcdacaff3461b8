/*
 * Checks the sound engine's caps, flag rules, levels, fades and handle lifetimes against a
 * recording device. The fixture installs SndRecorder as the device and starts the engine. Each
 * test plays sounds and then reads back what the recorder captured: plays, volumes, positions and
 * releases. Frame(ms) moves the clock and pushes the listener, and that push is when selection,
 * envelopes and end checks run. Handles passed through Keep are closed in TearDown, while tests
 * that study handle lifetimes close their own.
 */
#include "SndFixture.h"
#include "SndRecorder.h"
#include <string>

namespace {

// Each test gets one engine instance wired to recorder, so every call the engine makes on a voice
// can be seen through it.
struct SndSound : SndFixture {
    SndRecorder recorder;
    std::vector<HSound> handles;

    void SetUp() override {
        SndFixture::SetUp();
        // The recorder is registered and chosen before SndInit so the engine starts on it rather
        // than on another device.
        SndTestSetDevice(kSndDeviceDs, &recorder);
        SndSetDeviceChoice(kSndDeviceDs);
        SndInit(1);
        SndUpdate();
        // Levels below then come from the sounds alone.
        for (uint32_t c = 0; c < kSndCategoryCount; ++c)
            SndSetCategoryVolume(c, 1.0f);
    }
    void TearDown() override {
        // These are closed before SndFixture::TearDown so no handle outlives the engine.
        for (HSound h : handles)
            HandleClose(h);
        SndFixture::TearDown();
    }
    // Records h for TearDown and hands it back, so a play call can be wrapped inline.
    HSound Keep(HSound h) {
        handles.push_back(h);
        return h;
    }
    // Builds distinct file names such as Fx3.mp3 from a stem and an index.
    static std::wstring Name(const wchar_t* stem, int i) { return stem + std::to_wstring(i) + L".mp3"; }
};

}  // namespace

// The cap counts the newcomer: 255 sounds play, and the 256th must beat
// the lowest of them.
TEST_F(SndSound, HardCapGivesWayToAHigherClassOnly) {
    // The default category's limits are raised so that the overall cap, not a category cap,
    // decides who plays.
    SndCategory* category = SndCategoryGet(SndCategoryGetDefaultId());
    // Held at every headroom: the per-frame recompute keeps it.
    category->voiceLimit = 1000;
    category->minSounds = category->maxSounds = 1000;
    // One background sound plus 254 effects (i = 1..254) give the 255 that SndGetStat(0) counts as
    // playing.
    HSound background = Keep(SndPlay(L"Bg0.mp3", kSndCatBackground));
    for (int i = 1; i < 255; ++i)
        Keep(SndPlay(Name(L"Fx", i).c_str(), kSndCatEffect));
    ASSERT_EQ(255u, SndGetStat(0));

    // An equal class does not displace, so the newcomer is refused and the first background sound
    // keeps playing.
    HSound late = Keep(SndPlay(L"Bg1.mp3", kSndCatBackground));  // class 0 against class 0
    EXPECT_FALSE(SndIsActive(late));
    EXPECT_TRUE(SndIsActive(background));

    // A higher class evicts the lowest sound, here the only background one, so the count stays at
    // 255.
    HSound ui = Keep(SndPlay(L"Ui.mp3", kSndCatInterface));  // class 3 replaces class 0
    EXPECT_TRUE(SndIsActive(ui));
    EXPECT_FALSE(SndIsActive(background));
    EXPECT_EQ(255u, SndGetStat(0));
    // Now an effect is lowest: another effect cannot displace it.
    EXPECT_FALSE(SndIsActive(Keep(SndPlay(L"Fx255.mp3", kSndCatEffect))));
}

// With default limits the effect category takes eight sounds, and the ninth is refused.
TEST_F(SndSound, CategoryCapRefusesTheNinthSound) {
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(SndIsActive(Keep(SndPlay(Name(L"Fx", i).c_str(), kSndCatEffect))));
    EXPECT_FALSE(SndIsActive(Keep(SndPlay(L"Fx8.mp3", kSndCatEffect))));
}

TEST_F(SndSound, StereoFilesPlayUnpositioned) {
    // Gives the file two channels, so the 3-D and position-tracking flags are stripped even though
    // a far position is passed.
    SndTestSetFormat(L"Stereo.mp3", 2, 44100, 176400);
    const float far[3] = {500, 0, 0};
    HSound h = Keep(SndPlay3D(L"Stereo.mp3", kSndCatEffect, far, 0));
    EXPECT_TRUE(SndIsActive(h));
    ASSERT_EQ(1u, recorder.plays.size());
    EXPECT_EQ(0u, recorder.plays[0].flags & (kSndFlag3d | kSndFlagTrackPosition));
}

TEST_F(SndSound, FlagsThatCannotGoTogether) {
    static const struct {
        const char* name;
        uint32_t flags;
        float range;
        uint32_t dropped;
    } kCases[] = {
        {"range flag with range 0", kSndFlag3d | kSndFlagRange, 0, kSndFlagRange},
        {"pan wins over 3-D", kSndFlagPan | kSndFlag3d, 0, kSndFlag3d},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        recorder.plays.clear();
        SndPlayParams params;
        // The offset of 10 keeps the sound within hearing, so it starts in both cases and its
        // recorded flags can be checked.
        params.flags = c.flags | kSndCatEffect;
        params.range = c.range;
        params.position[0] = 10;
        HSound h = Keep(SndCreate(L"Mono.mp3", &params));
        EXPECT_TRUE(SndIsActive(h));
        ASSERT_EQ(1u, recorder.plays.size());
        EXPECT_EQ(0u, recorder.plays[0].flags & c.dropped);
        // Every requested flag except the dropped one must still reach the device.
        EXPECT_EQ(c.flags & ~c.dropped, recorder.plays[0].flags & c.flags);
        // Stopped with no fade so the sound does not carry into the next case.
        SndStop(h, 0);
    }
}

// Start-up listener: factor 100 and default range 1080 make 108,000 units;
// a sound with range 12 is heard within 1,200.
TEST_F(SndSound, PositionedSoundsStartOnlyInRange) {
    static const struct {
        float distance;
        float range;
        bool starts;
    } kCases[] = {
        {107999, 0, true}, {108001, 0, false}, {1199, 12, true}, {1201, 12, false}, {5000, 0, true},
    };
    // Each pair straddles a limit by one unit: 107,999 against 108,001 at the default range, and
    // 1,199 against 1,201 at range 12. The 5,000 case starts under the default range even though
    // it lies beyond 1,200.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        const float at[3] = {0, c.distance, 0};
        HSound h = Keep(SndPlay3D(L"Shot.mp3", kSndCatEffect, at, c.range));
        EXPECT_EQ(c.starts, SndIsActive(h));
        SndStop(h, 0);
    }
}

TEST_F(SndSound, NearestLoopsOfACategoryGetItsVoices) {
    SndCategory* category = SndCategoryGet(SndCategoryGetDefaultId());
    // Held at every headroom: the per-frame recompute keeps it.
    category->voiceLimit = 4;
    category->minSounds = category->maxSounds = 4;
    for (int i = 0; i < 10; ++i) {
        const float at[3] = {float(100 * (i + 1)), 0, 0};  // sound i at 100 (i + 1)
        Keep(SndPlay3D(Name(L"Loop", i).c_str(), kSndFlagLoop | kSndCatBackground, at, 0));
    }
    Frame(100);  // the next push selects
    // Lists which of the ten sounds own a voice. handles[i] is sound i because Keep appended them
    // in order.
    auto heard = [&] {
        std::vector<int> h;
        for (int i = 0; i < 10; ++i) {
            if (SndSoundVoice(SndHandleOf(handles[i])->sound))
                h.push_back(i);
        }
        return h;
    };
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), heard());
    // Only the four selected loops reached the device.
    EXPECT_EQ(4u, recorder.plays.size());

    // Move to sound 8: 6..9 are now the nearest four (7 and 9 at 100, 6 at 200).
    listener[0] = 900;
    Frame(100);
    EXPECT_EQ((std::vector<int>{6, 7, 8, 9}), heard());
    // Each newly selected sound started from its beginning.
    ASSERT_EQ(8u, recorder.plays.size());
    // Seeded with 1 so that a reading of 0 can only come from GetPosition.
    uint32_t position = 1;
    SndVoice* v = SndSoundVoice(SndHandleOf(handles[9])->sound);
    ASSERT_TRUE(recorder.GetPosition(v, &position));
    EXPECT_EQ(0u, position);
}

TEST_F(SndSound, VolumeEnvelopeInterpolatesThenStops) {
    SndPlayParams params;
    params.flags = kSndCatEffect | kSndFlagVolumeEnv | kSndFlagLoop;
    SndEnvPoint a{}, b{};
    a.mb = -1000;
    a.timeMs = 0;
    b.mb = 0;
    b.timeMs = 1000;
    params.volumeEnv.points.Add(a);
    params.volumeEnv.points.Add(b);
    // The envelope runs from -1000 mB at 0 ms to 0 mB at 1,000 ms, and the voice starts at the
    // first point's level.
    HSound h = Keep(SndCreate(L"Swell.mp3", &params));
    ASSERT_TRUE(SndIsActive(h));
    EXPECT_EQ(-1000, recorder.plays.at(0).levelMb);
    SndVoice* v = SndSoundVoice(SndHandleOf(h)->sound);
    for (int i = 0; i < 5; ++i)
        Frame(100);
    ASSERT_FALSE(recorder.volumes.empty());
    EXPECT_EQ(v, recorder.volumes.back().first);
    // At 500 ms the level is interpolated halfway: -1000 + (500 / 1000) × 1000 = -500.
    EXPECT_EQ(-500, recorder.volumes.back().second);
    for (int i = 0; i < 5; ++i)
        Frame(100);
    // At 1,000 ms the last point's level is reached.
    EXPECT_EQ(0, recorder.volumes.back().second);
    size_t sent = recorder.volumes.size();
    Frame(100);
    Frame(100);
    EXPECT_EQ(sent, recorder.volumes.size());  // the envelope has stopped
}

TEST_F(SndSound, TimedLoopEndsAtTheFirstCheckAfterItsDuration) {
    SndPlayParams params;
    params.flags = kSndCatEffect | kSndFlagTimedLoop;
    params.loopMs = 3000;
    HSound h = Keep(SndCreate(L"Timed.mp3", &params));
    ASSERT_TRUE(SndIsActive(h));
    for (int i = 0; i < 29; ++i)
        Frame(100);  // 2,900 ms: the voice loops on
    // 29 × 100 + 99 = 2,999 ms, one short of loopMs, so the sound still plays. One more ms reaches
    // 3,000 and ends it.
    Frame(99);
    EXPECT_TRUE(SndIsActive(h));
    Frame(1);
    EXPECT_FALSE(SndIsActive(h));
}

TEST_F(SndSound, OneShotEndsWithItsVoice) {
    HSound h = Keep(SndPlay(L"Short.mp3", kSndCatEffect));  // one second of mute voice
    // Four frames of 200 ms reach 800 ms, inside the one-second voice. The fifth reaches 1,000,
    // when the voice stops, and the sixth at 1,200 is the check that ends the sound.
    for (int i = 0; i < 4; ++i) {
        listener[0] += 100;  // mute voices advance on listener pushes
        Frame(200);
    }
    EXPECT_TRUE(SndIsActive(h));
    listener[0] += 100;
    Frame(200);
    listener[0] += 100;
    Frame(200);  // the end check after the voice stopped
    EXPECT_FALSE(SndIsActive(h));
}

TEST_F(SndSound, SetVolumeReachesTheVoiceOnlyOnChange) {
    HSound h = Keep(SndPlay(L"Ui.mp3", kSndCatInterface));
    recorder.volumes.clear();
    SndSetVolume(h, 1.0f);  // already full
    EXPECT_TRUE(recorder.volumes.empty());
    SndSetVolume(h, 0.5f);
    ASSERT_EQ(1u, recorder.volumes.size());
    // Volume 0.5 becomes 2000 × log10(0.5) ≈ -602 mB. Sending the same value again sends nothing,
    // and a category volume of 0.5 multiplies in to 0.25, which is -1204.
    EXPECT_EQ(-602, recorder.volumes[0].second);
    SndSetVolume(h, 0.5f);
    EXPECT_EQ(1u, recorder.volumes.size());
    SndSetCategoryVolume(kSndCatInterface, 0.5f);
    ASSERT_EQ(2u, recorder.volumes.size());
    EXPECT_EQ(-1204, recorder.volumes[1].second);
    SndSetCategoryVolume(kSndCatEffect, 0.5f);  // another category
    EXPECT_EQ(2u, recorder.volumes.size());
}

TEST_F(SndSound, StopWithFadeQueuesAFadeAndKeepsTheHandle) {
    // Not kept, since the test closes this handle itself after showing it outlives the stop.
    HSound h = SndPlay(L"Voice.mp3", kSndCatDialog);
    SndSetVolume(h, 0.5f);
    ASSERT_TRUE(SndIsActive(h));
    uint32_t releases = recorder.releases;
    SndStop(h, 250);
    EXPECT_FALSE(SndIsActive(h));
    // Stopping releases the voice at once and queues a fade that starts from the sound's current
    // level (-602 for 0.5) and lasts the requested 250 ms.
    EXPECT_EQ(releases + 1, recorder.releases);
    ASSERT_EQ(1u, SndTestFadeCount());
    int32_t from = 0;
    uint32_t fadeMs = 0;
    SndTestFadeAt(0, &from, &fadeMs);
    EXPECT_EQ(-602, from);
    EXPECT_EQ(250u, fadeMs);
    SndStop(h, 250);  // ended: nothing more
    EXPECT_EQ(1u, SndTestFadeCount());
    HandleClose(h);
}

TEST_F(SndSound, ClosingTheLastHandle) {
    HSound loop = SndPlay(L"Loop.mp3", kSndFlagLoop | kSndCatBackground);
    HSound once = SndPlay(L"Once.mp3", kSndCatEffect);
    HSound second = HandleDuplicate(loop);
    EXPECT_EQ(2u, SndGetStat(0));
    // Closing one of two handles to the loop leaves it playing.
    HandleClose(loop);
    EXPECT_EQ(2u, SndGetStat(0));  // a second handle still holds it
    EXPECT_TRUE(SndIsActive(second));
    HandleClose(second);
    EXPECT_EQ(1u, SndGetStat(0));  // a looping sound goes with its last handle
    HandleClose(once);
    EXPECT_EQ(1u, SndGetStat(0));  // a one-shot plays out
    // Seven pushes of 200 ms let the one-shot play out on its own after its handle is gone.
    for (int i = 0; i < 7; ++i) {
        listener[0] += 100;
        Frame(200);
    }
    EXPECT_EQ(0u, SndGetStat(0));
}

TEST_F(SndSound, StopAllFadesEveryVoice) {
    Keep(SndPlay(L"A.mp3", kSndCatEffect));
    Keep(SndPlay(L"B.mp3", kSndFlagLoop | kSndCatMusic));
    SndStopAll(500);
    // Each of the two sounds gets a queued 500 ms fade, and the playing count drops to zero at
    // once, looping or not.
    EXPECT_EQ(2u, SndTestFadeCount());
    EXPECT_EQ(0u, SndGetStat(0));
    for (HSound h : handles)
        EXPECT_FALSE(SndIsActive(h));
}

TEST_F(SndSound, ObserverEndsASound) {
    const float at[3] = {1, 2, 3};
    HSound h = Keep(SndPlay3D(L"Door.mp3", kSndCatEffect, at, 12.5f));
    const SndTestPlay* p = SndTestFindPlay(L"Door.mp3");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(h, p->handle);
    // The range of 12.5 is nonzero, so kSndFlagRange joins the 3-D flag in the recorded play.
    EXPECT_EQ(kSndCatEffect | kSndFlag3d | kSndFlagRange, p->flags);
    EXPECT_FLOAT_EQ(12.5f, p->range);
    EXPECT_FLOAT_EQ(2.0f, p->position[1]);
    EXPECT_TRUE(SndIsActive(h));
    // Ending through the test hook makes the handle inactive without SndStop.
    SndTestEndSound(h);
    EXPECT_FALSE(SndIsActive(h));
}

TEST_F(SndSound, InactiveWindowSilencesUnlessGlobalFocus) {
    HSound h = Keep(SndPlay(L"Loop.mp3", kSndFlagLoop | kSndCatBackground));
    recorder.volumes.clear();
    SndSetAppActive(false);
    ASSERT_EQ(1u, recorder.volumes.size());
    // Losing focus sends -10000 mB to the playing loop. Once global focus is set, the same call
    // recomputes levels and restores 0.
    EXPECT_EQ(-10000, recorder.volumes[0].second);
    SndSetGlobalFocus(true);
    SndSetAppActive(false);  // levels recomputed: audible again
    ASSERT_EQ(2u, recorder.volumes.size());
    EXPECT_EQ(0, recorder.volumes[1].second);
    EXPECT_TRUE(SndIsActive(h));
}

// Position updates reach the voice only with flag 0x800 and a move beyond
// the quality's threshold (24 units at quality 2).
TEST_F(SndSound, PositionUpdatesPassTheMoveThreshold) {
    const float start[3] = {100, 0, 0};
    HSound tracked = Keep(SndPlay3D(L"Cart.mp3", kSndFlagTrackPosition | kSndFlagLoop, start, 0));
    HSound fixed = Keep(SndPlay3D(L"Bell.mp3", kSndFlagLoop, start, 0));
    Frame(100);
    const float small[3] = {120, 0, 0}, large[3] = {130, 0, 0};
    // The move from 100 to 120 is 20 units, under 24, so nothing is sent. The move to 130 is 30
    // units from the 100 the voice last received, so it is sent.
    EXPECT_TRUE(SndSetPosition(tracked, small));
    EXPECT_TRUE(recorder.positions.empty());
    EXPECT_TRUE(SndSetPosition(tracked, large));
    ASSERT_EQ(1u, recorder.positions.size());
    EXPECT_EQ((std::vector<float>{130, 0, 0}), recorder.positions[0]);
    // Without the tracking flag the call still succeeds, but the voice gets no update.
    EXPECT_TRUE(SndSetPosition(fixed, large));
    EXPECT_EQ(1u, recorder.positions.size());
    SndStop(tracked, 0);
    // A stopped sound refuses position updates.
    EXPECT_FALSE(SndSetPosition(tracked, start));
}

TEST_F(SndSound, DetachedSoundPlaysOnWithoutItsHandle) {
    HSound h = SndPlay(L"Once.mp3", kSndCatEffect);
    // After detaching, the handle reports inactive while the sound keeps playing and counting.
    // Closing the handle does not stop it, and seven pushes of 200 ms let it end.
    SndDetach(h);
    EXPECT_FALSE(SndIsActive(h));
    EXPECT_EQ(1u, SndGetStat(0));
    HandleClose(h);
    EXPECT_EQ(1u, SndGetStat(0));
    for (int i = 0; i < 7; ++i) {
        listener[0] += 100;
        Frame(200);
    }
    EXPECT_EQ(0u, SndGetStat(0));
}

TEST(SndSoundDeathTest, EmptyEnvelope) {
    // A volume envelope with no points must end the process with exit code 1 and a message naming
    // SndSound.cpp. The mute device is enough for this, so no recorder is needed.
    EXPECT_EXIT(
        {
            SndSetDeviceChoice(kSndDeviceMute);
            SndInit(1);
            SndPlayParams params;
            params.flags = kSndFlagVolumeEnv;
            SndCreate(L"x.mp3", &params);
        },
        testing::ExitedWithCode(1), "SndSound.cpp");
}
