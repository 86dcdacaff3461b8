/*
 * Tests the draw sequence, time-step smoothing, window resizing, posted events and input-method
 * mode changes by calling the FrOn* event handlers directly. SetUp registers Receive for six
 * broadcast codes, and Receive records each broadcast into s_heard, copying what wparam points to
 * so it can be checked after the broadcast returns. CodesHeard turns that record into ordered text
 * such as "60 67 68 ". Tests clear s_heard just before the part under test. FrDrawDevice adds a
 * device over a back-end double, so clears, viewports and draw batches can be read back as
 * packets.
 */
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "GrBackEndDouble.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "FrContent.h"
#include "FrModel.h"
#include "GrPacket.h"
#include "OsThread.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace FrTest;

// One recorded broadcast; only the fields for its code are filled, the rest stay zero from the
// initialiser in Receive.
struct Heard {
    uint32_t code;
    FrTimeStepRecord step;  // codes 60 and 61
    float t;                // code 67
    FrPostedRecord posted;  // code 66
    std::string data;       // code 66
    uintptr_t wparam;
    uintptr_t lparam;
    bool laidOut;           // the watched frame's layout had run
};
// Reset in each SetUp; read by CodesHeard and the tests.
std::vector<Heard> s_heard;
// 0 means no frame is watched and laidOut stays false.
HFrame s_watched;

// Reads wparam by code: a FrTimeStepRecord for draw start (60) and time step (61), a float for
// draw update (67), a FrPostedRecord for posted (66).
void Receive(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    Heard h = {};
    h.code = code;
    h.wparam = wparam;
    h.lparam = lparam;
    if (code == kFrCodeDrawStart || code == kFrCodeTimeStep)
        h.step = *reinterpret_cast<const FrTimeStepRecord*>(wparam);
    if (code == kFrCodeDrawUpdate)
        h.t = *reinterpret_cast<const float*>(wparam);
    if (code == kFrCodePosted) {
        h.posted = *reinterpret_cast<const FrPostedRecord*>(wparam);
        // The data is copied by its size, not up to a terminator: "hello" arrives as five bytes
        // with none.
        h.data.assign(static_cast<const char*>(h.posted.data), h.posted.size);
    }
    // The validity check keeps a destroyed watched frame from being read; laidOut then stays
    // false.
    if (s_watched && FrIsValid(s_watched))
        h.laidOut = FrStateTest(FrGetRecord(s_watched), kFrStateLaidOut) != 0;
    s_heard.push_back(h);
}

constexpr uint32_t kHeardCodes[] = {kFrCodeDrawStart, kFrCodeTimeStep, kFrCodeImeMode, kFrCodePosted,
                                    kFrCodeDrawUpdate, kFrCodeDrawEnd};

// Each code is followed by a space, so an empty record gives "".
std::string CodesHeard() {
    std::string text;
    for (const Heard& h : s_heard)
        text += std::to_string(h.code) + " ";
    return text;
}

class FrDraw : public FrFixture {
protected:
    uint32_t counters[2] = {};
    void SetUp() override {
        FrFixture::SetUp();
        for (uint32_t code : kHeardCodes)
            FrRegisterBroadcast(Receive, code);
        s_heard.clear();
        s_watched = 0;
    }
    // Restores the 1024 x 768 default that StartUpWithoutAWindowSizeUsesTheDefaultScreen expects,
    // so resizes here do not leak into later tests.
    void TearDown() override {
        for (uint32_t code : kHeardCodes)
            FrUnregisterBroadcast(Receive, code);
        FrSetScreenSize(1024, 768);
        FrFixture::TearDown();
    }
    // dt is the payload, passed by pointer; flags fill the event's first word and come back in the
    // draw start's step.flags.
    void Draw(uint32_t dt = 16, uint32_t flags = 0) {
        EvtInfo info = {flags, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &dt);
    }
    // The payload is two int32 words, 8 bytes; PayloadSizes shows 4 bytes ends the process.
    void Resize(int32_t width, int32_t height) {
        int32_t size[2] = {width, height};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
    }
};

TEST_F(FrDraw, TimeStepBroadcastsTheSmoothedAndRawStepsWhenAboveZero) {
    // With no carry to spread, raw is 0.3 seconds; smoothed is checked against FrGetTimeStep
    // instead of a number.
    Step(300);  // a long step passes whole
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(kFrCodeTimeStep, s_heard[0].code);
    float smoothed, raw;
    FrGetTimeStep(&smoothed, &raw);
    EXPECT_EQ(smoothed, s_heard[0].step.smoothed);
    EXPECT_FLOAT_EQ(0.3f, s_heard[0].step.raw);
}

// The carry makes the smoothed steps add up to the raw ones: once a long
// step empties it, both sums agree.
TEST_F(FrDraw, SmoothedStepsAddUpToTheRawOnesWhenTheCarryIsEmpty) {
    // Each run ends on a long step, which by the test's rule empties the carry so both sums can be
    // compared.
    static const uint32_t kRuns[][6] = {
        {16, 17, 33, 5, 100, 300},
        {1, 1, 1, 1, 1, 250},
        {200, 0, 120, 16, 16, 400},
    };
    for (const auto& run : kRuns) {
        SCOPED_TRACE(run[0]);
        Step(1000);  // empties any carry left from before
        double smoothedSum = 0, rawSum = 0;
        for (uint32_t ms : run) {
            Step(ms);
            float smoothed, raw;
            FrGetTimeStep(&smoothed, &raw);
            smoothedSum += smoothed;
            rawSum += raw;
        }
        // Sums of floats: near, not equal.
        EXPECT_NEAR(rawSum, smoothedSum, 1e-5);
    }
}

TEST_F(FrDraw, SequenceRunsItsStepsInOrder) {
    Resize(640, 480);
    s_watched = FrCreate(0, 0, 1, P, 0, nullptr);
    Step(16);
    s_heard.clear();
    // Replayed is passed in the flags and is expected back on the draw start.
    Draw(16, kEvtInfoReplayed);
    EXPECT_EQ("60 67 68 ", CodesHeard());
    ASSERT_EQ(3u, s_heard.size());
    // The layout queue runs after 60 and before 67.
    EXPECT_FALSE(s_heard[0].laidOut);
    EXPECT_TRUE(s_heard[1].laidOut);
    float smoothed, raw;
    FrGetTimeStep(&smoothed, &raw);
    EXPECT_EQ(smoothed, s_heard[0].step.smoothed);
    EXPECT_EQ(raw, s_heard[0].step.raw);
    EXPECT_EQ(kEvtInfoReplayed, s_heard[0].step.flags);
    EXPECT_EQ(smoothed, s_heard[1].t);
    // The draw end carries 0 in wparam.
    EXPECT_EQ(0u, s_heard[2].wparam);
    // A draw whose dt word is 0 draws like any other.
    s_heard.clear();
    Draw(0);
    EXPECT_EQ("60 67 68 ", CodesHeard());
}

TEST_F(FrDraw, MinimisedWindowOnlyRunsTheStartThenCatchesUp) {
    Resize(640, 480);
    Step(1000);  // empties the carry: long steps pass whole
    // A 0 x 0 window marks the display not valid: each draw then broadcasts only 60.
    Resize(0, 0);
    s_heard.clear();
    Step(400);
    Draw();
    Step(300);
    Draw();
    EXPECT_EQ("61 60 61 60 ", CodesHeard());
    Resize(800, 600);
    s_heard.clear();
    Draw();
    ASSERT_EQ("60 67 68 ", CodesHeard());
    // 0.4 + 0.3 seconds skipped while minimised are handed over in one update.
    EXPECT_FLOAT_EQ(0.7f, s_heard[1].t);  // the accumulated seconds
    s_heard.clear();
    Draw();
    ASSERT_EQ("60 67 68 ", CodesHeard());
    EXPECT_FLOAT_EQ(0.3f, s_heard[1].t);  // the step again
    // More than a second away is limited to 1.
    Resize(0, 0);
    // No steps in between, so each draw adds the last 0.3 s step: 4 x 0.3 = 1.2, limited to 1.0.
    for (int i = 0; i < 4; ++i)
        Draw();
    Resize(800, 600);
    s_heard.clear();
    Draw();
    ASSERT_EQ("60 67 68 ", CodesHeard());
    EXPECT_EQ(1.0f, s_heard[1].t);
}

TEST_F(FrDraw, ValidResizeSetsTheScreenSize) {
    Resize(640, 480);
    Vec2 size;
    FrGetScreenSize(&size);
    // Both axes scale by the same factor: 792 / 640 = 594 / 480 = 1.2375.
    EXPECT_FLOAT_EQ(792.0f, size.x);
    EXPECT_FLOAT_EQ(594.0f, size.y);
    Resize(0, 480);  // not valid: the size stays
    FrGetScreenSize(&size);
    EXPECT_FLOAT_EQ(792.0f, size.x);
}

TEST_F(FrDraw, PostedEventIsBroadcastWithItsWordsAndData) {
    // The event size covers the header and the five data bytes after it.
    uint8_t payload[sizeof(EvtPostHeader) + 5];
    // Code, target and data size, checked back as posted.code, target and size.
    EvtPostHeader header = {0x1234, 77, 5};
    memcpy(payload, &header, sizeof header);
    memcpy(payload + sizeof header, "hello", 5);
    EvtInfo info = {0, kEvtPosted, sizeof payload, nullptr, nullptr};
    FrOnPosted(&info, payload);
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(kFrCodePosted, s_heard[0].code);
    EXPECT_EQ(0x1234u, s_heard[0].posted.code);
    EXPECT_EQ(77u, s_heard[0].posted.target);
    EXPECT_EQ(5u, s_heard[0].posted.size);
    EXPECT_EQ("hello", s_heard[0].data);
}

TEST_F(FrDraw, InputMethodModeChangeIsBroadcast) {
    // words[0] is the first word and words[2] the mode; the middle word is unused here.
    auto send = [](uint32_t word, uint32_t mode) {
        uint32_t words[3] = {word, 0, mode};
        EvtInfo info = {0, kEvtImeMode, 12, nullptr, nullptr};
        FrOnImeMode(&info, words);
    };
    send(0, 7);
    send(0, 7);
    send(1, 2);
    std::vector<std::pair<uintptr_t, uintptr_t>> changes;
    for (const Heard& h : s_heard) {
        EXPECT_EQ(kFrCodeImeMode, h.code);
        changes.emplace_back(h.wparam, h.lparam);
    }
    // The repeated mode 7 is not broadcast again, so three sends give two changes; each change
    // holds the old mode in wparam and the new in lparam.
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(7u, changes[0].second);
    EXPECT_EQ(7u, changes[1].first);
    EXPECT_EQ(2u, changes[1].second);
    send(0, 0);  // back to where the next test starts
}

TEST_F(FrDraw, StartUpWithoutAWindowSizeUsesTheDefaultScreen) {
    // The bare context has dispatched no window size: 1024 x 768.
    Vec2 size;
    FrGetScreenSize(&size);
    EXPECT_FLOAT_EQ(1024.0f, size.x);
    EXPECT_FLOAT_EQ(768.0f, size.y);
    Step(1000);
    s_heard.clear();
    Draw();
    // Only 60: with no valid display the draw stops after the start.
    EXPECT_EQ("60 ", CodesHeard());  // and the display is not valid
}

// With a device: the clear after a valid resize and the input method's
// display setting.
class FrDrawDevice : public FrDraw {
protected:
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    void SetUp() override {
        FrDraw::SetUp();
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_NE(nullptr, device);
    }
    // The drawn cursor's model holds a view of the device: the framework
    // goes first.
    void StopFramework() override {
        FrDraw::StopFramework();
        if (device)
            HandleClose(device);
        device = nullptr;
    }
    // Encodes each clear as flags * 16 plus 1 when its colour is nonzero, and each frame end as
    // its packet type; 16 is a colour clear to black.
    std::vector<uint32_t> ClearsAndEnds() {
        std::vector<uint32_t> out;
        for (const auto& p : backEnd.packets) {
            if (p.Type() == kGrPacketClear) {
                const auto& clear = p.As<GrPacketClearRecord>();
                out.push_back(clear.flags * 16 + (clear.colour ? 1 : 0));
            }
            if (p.Type() == kGrPacketEndFrame)
                out.push_back(kGrPacketEndFrame);
        }
        return out;
    }
};

TEST_F(FrDrawDevice, ValidResizeClearsTheColourBufferAtTheNextDrawOnly) {
    Step(1000);
    Resize(640, 480);
    backEnd.Clear();
    Draw();
    Draw();
    GrDeviceFlush(device);
    // Colour flag 1 to black, then the two frames' ends.
    EXPECT_EQ((std::vector<uint32_t>{16, kGrPacketEndFrame, kGrPacketEndFrame}), ClearsAndEnds());
    backEnd.Clear();
    Resize(0, 0);  // not valid: no clear to come
    Resize(0, 0);
    Draw();
    // Only the valid resize queues a clear: two invalid ones before it add none.
    Resize(640, 480);
    Draw();
    GrDeviceFlush(device);
    EXPECT_EQ((std::vector<uint32_t>{16, kGrPacketEndFrame}), ClearsAndEnds());
}

// The whole sequence with a frame that paints: 60, the layout, 67, the
// paint, the clear, the render calls in their viewports, 68, the end of
// the frame.
TEST_F(FrDrawDevice, SequenceDrawsTheContentBetweenTheClearAndTheEndOfFrame) {
    HGrMaterial material = GrBuildSolidMaterial(0xffffffffu, 0, 0);
    // Records the paint (code 8) and whether layout had run, then gives the frame one model to
    // draw.
    s_behaviour[0].hook = [material](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code != kFrCodePaint.code)
            return;
        Heard h = {};
        h.code = kFrCodePaint.code;
        h.laidOut = FrStateTest(FrGetRecord(m->frame), kFrStateLaidOut) != 0;
        s_heard.push_back(h);
        FrAddModel(m->frame, {0, 0, 10, 10}, material, {1, 1}, {0, 0}, 0, nullptr);
    };
    Step(1000);
    Resize(640, 480);
    s_watched = FrCreate(0, 0, 1, P, 0, nullptr);
    // Half the 792 x 594 screen that Resize(640, 480) sets.
    FrSetRect(s_watched, {0, 0}, {396, 297});
    backEnd.Clear();
    s_heard.clear();
    Draw();
    GrDeviceFlush(device);
    EXPECT_EQ("60 67 8 68 ", CodesHeard());
    ASSERT_EQ(4u, s_heard.size());
    EXPECT_FALSE(s_heard[0].laidOut);
    EXPECT_TRUE(s_heard[2].laidOut);
    std::vector<uint32_t> order;
    // Consecutive draw batches collapse into one entry; other repeated types are all kept.
    for (uint32_t type : backEnd.Types())
        if (type == kGrPacketClear || type == kGrPacketViewport || type == kGrPacketDrawBatch ||
            type == kGrPacketEndFrame)
            if (order.empty() || order.back() != type || type != kGrPacketDrawBatch)
                order.push_back(type);
    // The framework started without a device: its cursor is the drawn
    // quad, over every frame, after the whole-screen viewport.
    EXPECT_EQ((std::vector<uint32_t>{kGrPacketClear, kGrPacketViewport, kGrPacketDrawBatch, kGrPacketViewport,
                                     kGrPacketDrawBatch, kGrPacketEndFrame}),
              order);
    // s_behaviour outlives the test: the hook is cleared before the frame goes, then the material
    // is closed.
    s_behaviour[0].hook = nullptr;
    FrDestroy(s_watched);
    HandleClose(material);
}

TEST_F(FrDrawDevice, InputMethodModeThreeTurnsOnDisplaySettingTwo) {
    // setting 5 is preset to 9 in every case; only first word 0, mode 3 and setting 2 at 0 set
    // setting 2 to 1 and setting 5 to 0.
    static const struct {
        uint32_t word, mode, setting2;
        uint32_t expect2, expect5;
    } kCases[] = {
        {0, 3, 0, 1, 0},  // switched on, setting 5 off
        {1, 3, 0, 0, 9},  // another first word: nothing
        {0, 2, 0, 0, 9},  // another mode: nothing
        {0, 3, 4, 4, 9},  // already set: nothing
    };
    for (const auto& c : kCases) {
        // Traces as one number, e.g. 30 for word 0, mode 3, setting 0.
        SCOPED_TRACE(c.word * 100 + c.mode * 10 + c.setting2);
        GrDeviceSetSetting(device, 0, 2, c.setting2);
        GrDeviceSetSetting(device, 0, 5, 9);
        uint32_t words[3] = {c.word, 0, c.mode};
        EvtInfo info = {0, kEvtImeMode, 12, nullptr, nullptr};
        FrOnImeMode(&info, words);
        EXPECT_EQ(c.expect2, GrDeviceGetSetting(device, 0, 2));
        EXPECT_EQ(c.expect5, GrDeviceGetSetting(device, 0, 5));
    }
    // Mode back to 0 so the next test starts from there.
    uint32_t words[3] = {0, 0, 0};
    EvtInfo info = {0, kEvtImeMode, 12, nullptr, nullptr};
    FrOnImeMode(&info, words);
}

// Too short a payload ends the process with code 1 and a message naming FrTime.cpp: 4 bytes for a
// window size, 8 for this posted event.
TEST(FrDrawDeathTest, PayloadSizes) {
    uint32_t words[3] = {};
    EvtInfo resize = {0, kEvtWindowSize, 4, nullptr, nullptr};
    EXPECT_EXIT(FrOnWindowSize(&resize, words), testing::ExitedWithCode(1), "FrTime.cpp");
    EvtInfo posted = {0, kEvtPosted, 8, nullptr, nullptr};
    EXPECT_EXIT(FrOnPosted(&posted, words), testing::ExitedWithCode(1), "FrTime.cpp");
}

}  // namespace
