/*
 * Tests the mission-progress window, its objective meters and the level-progress frame. Placement
 * and the meter's spring are called directly. The fixture serves a 1024-string file where only
 * string 8 shows its argument, and installs a progress double read from file-level variables.
 * Broadcasts then drive the frames: stat events update the experience bar and bring the level-up
 * button, and bar-added and bar-removed events bring and end objective entries. The map-client
 * fixture swaps in the real services with a live mission context, so objectives come from server
 * messages.
 */
#include "PrApi.h"
#include "UiBarTestSupport.h"
#include "UiFrameTest.h"
#include "GmMissionProgress.h"
#include "CharData.h"
#include "CtlProgress.h"
#include "FrBroadcast.h"
#include "CtlText.h"
#include "../../Client/Mission/MsCliTestSupport.h"
#include "StringFileWriter.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiTestNames.h"
#include <vector>

namespace {

using namespace UiBarTest;

TEST(GmMissionProgressRules, WideWindowsStackTallOnesLineUp) {
    const Vec2 wide[3] = {{300, 30}, {300, 26}, {300, 30}};
    const Vec2 tall[3] = {{16, 300}, {20, 300}, {16, 300}};
    static const struct {
        const char* what;
        float w, h;
        bool lower, left;
        bool tall;
        Vec2 want[3];
    } kCases[] = {
        {"wide, lower left", 300, 60, true, true, false, {{0, 0}, {0, 33}, {0, 62}}},
        {"wide, upper", 300, 60, false, true, false, {{0, 30}, {0, 1}, {0, -32}}},
        {"wide, right half", 400, 60, true, false, false, {{100, 0}, {100, 33}, {100, 62}}},
        {"tall, left half", 60, 300, true, true, true, {{0, 0}, {18, 0}, {40, 0}}},
        {"tall, right upper", 60, 320, false, false, true, {{44, 20}, {22, 20}, {4, 20}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Vec2 out[3] = {};
        GmMissionProgressPlace(3, c.tall ? tall : wide, c.w, c.h, c.lower, c.left, out);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(c.want[i].x, out[i].x) << i;
            EXPECT_FLOAT_EQ(c.want[i].y, out[i].y) << i;
        }
    }
}

// A jump from 0 to 1 follows a critically damped spring of half a second:
// 1 - (1 + 4t) e^-4t, about 0.59 at t = 0.5, and never past the target.
TEST(GmMissionProgressRules, TheSmoothedMeterNeverOvershoots) {
    GmProgressSpring s = {0, 1, 0};
    float t = 0, highest = 0;
    // Thirty steps of 1/60 s is t = 0.5, where 1 - 3e^-2 is about 0.594.
    for (int i = 0; i < 30; ++i, t += 1.0f / 60)
        GmMissionProgressSpringStep(&s, 1.0f / 60);
    EXPECT_NEAR(1 - 3 * std::exp(-2.0f), s.smoothed, 0.02f);
    // Ten more seconds, tracking the highest value to prove no overshoot and that it settles at
    // the target.
    for (int i = 0; i < 600; ++i) {
        GmMissionProgressSpringStep(&s, 1.0f / 60);
        highest = std::max(highest, s.smoothed);
    }
    EXPECT_LE(highest, 1.0f);
    EXPECT_NEAR(1.0f, s.smoothed, 1e-4f);
}

// Shared with the double's capture-free lambdas; SetUp resets them for each test.
float s_rate, s_value;
uint32_t s_experience, s_flag49;
std::vector<uint32_t> s_flagsSet;

GmProgressServices Double() {
    GmProgressServices d = GmProgressRealServices();
    // Map 100, so not map 467, where the bar would not move by itself.
    d.mapId = [] { return 100u; };
    d.bar = [](uint32_t index, const wchar_t** label, const wchar_t** tip, int32_t* look, float* rate, float* value,
               uint32_t* a, uint32_t* b) {
        *label = UiTestEncodedName(L"Objective");
        *tip = nullptr;
        *look = 0;
        *rate = s_rate;
        *value = s_value;
        *a = 2048;
        *b = 0;
        // Bar index 3 is reported as present and any other as absent; value and rate scale by 2048
        // in the meter, so 0.5 shows as 1024.
        return index == 3 ? 1u : 0u;
    };
    d.experience = [] { return s_experience; };
    d.level = [] { return 5u; };
    d.prefFlag = [](uint32_t index) { return index == 49 ? s_flag49 : 0u; };
    d.setPrefFlag = [](uint32_t index, uint32_t value) {
        // Every value set is recorded in order, so a test can check the sequence a click causes.
        s_flagsSet.push_back(value);
        if (index == 49)
            s_flag49 = value;
        PrChange change = {index, value};
        FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(&change), 0);
    };
    d.levelText = [](uint32_t) { return static_cast<const uint16_t*>(nullptr); };
    d.buttonCaption = [] { return static_cast<const uint16_t*>(nullptr); };
    return d;
}

// The objectives' labels are encoded texts: string 8 shows its argument.
class GmProgressFixture : public UiBars {
protected:
    void SetUp() override {
        UiBars::SetUp();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        // Every id but 8 is empty, so encoded labels made with string 8 show just their argument.
        for (uint32_t id = 0; id < 1024; ++id) {
            if (id == 8)
                writer.Packed(L"%str1%");
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(7102, 1024);
        TextCacheTick(32);
        s_rate = s_value = 0;
        s_experience = 0;
        s_flag49 = 0;
        s_flagsSet.clear();
        *GmProgressGetServices() = Double();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        UiBars::TearDown();
        TextCacheSetFileOps(nullptr);
        *GmProgressGetServices() = GmProgressRealServices();
    }
    static uint32_t Get(HFrame bar, uint32_t code) {
        uint32_t v = 0;
        // The reply is written through the pointer; a frame that does not answer leaves 0.
        FrSendMessage(bar, code, 0, uintptr_t(&v));
        return v;
    }
};

// Away from map 467 the bar moves by itself at the record's rate.
TEST_F(GmProgressFixture, ARateMovesTheBarBetweenUpdates) {
    s_value = 0.5f;
    s_rate = 0.25f;
    // Create data 3 picks bar index 3, the one the double reports.
    HFrame bar = FrCreate(parent, 0x300, 1, GmMissionProgressBarProc, 3, nullptr);
    FrSetRect(bar, {100, 350}, {200, 16});
    FrLayoutAll();
    HFrame meter = FrGetChild(bar, 0);
    EXPECT_EQ(1024u, Get(meter, kCtlProgressGetValue.code));
    Run(1.0f);
    // A second at rate 0.25 adds 0.25 * 2048 = 512, within 4 for step rounding.
    EXPECT_NEAR(1024 + 512, int(Get(meter, kCtlProgressGetValue.code)), 4);
}

TEST_F(GmProgressFixture, ExperienceBarAndTheLevelUpButton) {
    uint32_t start = 0, next = 0;
    CharDataExperienceBounds(10000, &start, &next);
    ASSERT_LT(start, next);
    s_experience = 10000;
    HFrame level = FrCreate(parent, 0, 1, GmLevelProgressProc, 0, nullptr);
    FrSetRect(level, {100, 350}, {400, 16});
    FrLayoutAll();
    HFrame bar = FrGetChild(level, kGmLevelBar);
    // The bar spans the current level, so its maximum is next - start and its value 10000 - start.
    EXPECT_EQ(next - start, Get(bar, kCtlProgressGetMaximum.code));
    EXPECT_EQ(10000 - start, Get(bar, kCtlProgressGetValue.code));
    EXPECT_FALSE(FrGetChild(level, kGmLevelButton));

    // The top level: a full bar.
    s_experience = 0xFFFFFFFFu;
    FrBroadcast(kChCliEventStat.code, 0, 0);
    EXPECT_EQ(Get(bar, kCtlProgressGetMaximum.code), Get(bar, kCtlProgressGetValue.code));

    // Stat 9 brings the level-up button, while stat 0 above only refreshes the bar.
    FrBroadcast(kChCliEventStat.code, 9, 0);  // a new level
    HFrame button = FrGetChild(level, kGmLevelButton);
    ASSERT_TRUE(button);
    FrLayoutAll();
    Vec2 at = {};
    Vec2 size = {};
    FrGetPlacementInfo(button, nullptr, &size, nullptr, nullptr);
    // Clicks at the button's centre, turned from its own size into the point Click takes.
    FrScreenToFrame(&at, button, {size.x / 2, size.y / 2}, 0);
    Click(at);
    EXPECT_FALSE(FrGetChild(level, kGmLevelButton)) << "gone once pressed";
    // The press sets the preference to 1 and then to 0.
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), s_flagsSet);
}

}  // namespace

#include "FrTime.h"
#include "MsCli.h"

namespace {

// The map client's objectives, as the server announces them.
class GmProgressWithMapClient : public GmProgressFixture {
protected:
    void SetUp() override {
        GmProgressFixture::SetUp();
        // Real services replace the double, so the entries read the mission context placed in the
        // prop slot.
        PropSet(kPropSlotMission, MsCliContextCreate());
        *GmProgressGetServices() = GmProgressRealServices();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        // Frames are destroyed before the context they read from.
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        GmProgressFixture::TearDown();
    }
};

TEST_F(GmProgressWithMapClient, TheLabelShowsTheObjectivesText) {
    HFrame window = FrCreate(parent, 0, 1, GmMissionProgressProc, 0, nullptr);
    FrSetRect(window, {100, 100}, {300, 60});
    FrLayoutAll();
    // Field 1 carries 3, the id under which the window's entry is then found.
    MsCliOnMsg1A5(MsCliRecord(MissionMsg::k1A5)
                      .U32(1, 3)
                      .Text(2, UiTestEncodedName(L"Hold the gate"))
                      .Text(3, L"")
                      .U32(4, 0xFE)
                      .F32(5, 0)
                      .F32(6, 0.5f)
                      .U32(7, 11)
                      .U32(8, 12)
                      .Data(),
                  nullptr);
    HFrame entry = FrGetChild(window, 3);
    ASSERT_TRUE(entry);
    // The entry's label is encoded text, shown only after the cache tick.
    TextCacheTick(32);
    Array<wchar_t> text;
    CtlTextGetDisplayText(FrGetChild(entry, 1), &text);
    ASSERT_GT(text.Count(), 0u);
    EXPECT_EQ(std::wstring(L"Hold the gate"), std::wstring(text.Data()));
}

// An objective's meter fades in when announced and closes after fading out
// at its end.
TEST_F(GmProgressFixture, ObjectivesComeAndGo) {
    s_value = 0.5f;
    HFrame window = FrCreate(parent, 0, 1, GmMissionProgressProc, 0, nullptr);
    FrSetRect(window, {100, 100}, {300, 60});
    FrLayoutAll();
    FrBroadcast(kMsCliEventBarAdded.code, 3, 0);
    HFrame entry = FrGetChild(window, 3);
    ASSERT_TRUE(entry);
    // A second add for a live objective must reuse the entry rather than make another.
    FrBroadcast(kMsCliEventBarAdded.code, 3, 0);
    EXPECT_EQ(entry, FrGetChild(window, 3)) << "a live objective is only faded in again";
    FrLayoutAll();
    EXPECT_FLOAT_EQ(300, UiFrameTest::SizeOf(entry).x) << "a wide window stacks wide entries";
    FrBroadcast(kMsCliEventBarRemoved.code, 3, 0);
    // Eight time steps and draws of 100 ms each, 0.8 s in all, is long enough for the removed
    // entry to fade out and close.
    for (int i = 0; i < 8; ++i) {
        uint32_t ms = 100;
        EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
        FrOnTimeStep(&step, &ms);
        uint32_t counters[2] = {};
        EvtInfo draw = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&draw, &ms);
    }
    EXPECT_FALSE(FrGetChild(window, 3));
}

}  // namespace
