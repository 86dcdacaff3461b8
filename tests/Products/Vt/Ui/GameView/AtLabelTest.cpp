/*
 * Checks the label layer through its public calls on frames made under the fixture's parent. Name
 * plates are created with Make, given their agent's screen spot by PutAgent, and placed by
 * AtAvoidUpdate, which hides, shows, fits and stacks them. Floating texts live on Step ticks and
 * destroy their own frames when done. The mouse tests build FrMessage values by hand, call
 * AtNameProc directly and collect the broadcasts in s_heard through Listen.
 */
#include "AtFixture.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "UiFrameTest.h"
#include <algorithm>

using namespace AtTest;

namespace {

// Starts from a zeroed record so every field the tests leave alone is zero; clickable defaults to
// 0, which leaves a plate without clicks or hits.
AtNameRecord NameRecord(uint32_t agent, const uint16_t* name, uint32_t clickable = 0) {
    AtNameRecord r{};
    r.agent = agent;
    r.clickable = clickable;
    r.name = name;
    r.priority = -6;
    return r;
}

}  // namespace

TEST_F(AtLabels, LabelBehindTheCameraHidesAndShowsAgainAsTheSameFrame) {
    PutAgent(7, 600, 400);
    AtNameRecord r = NameRecord(7, Literal(L"Devona"));
    HFrame plate = Make(AtNameProc, kAtChildName, 7, &r, 256);
    Decode();
    AtAvoidUpdate();
    ASSERT_TRUE(FrIsShown(plate));
    EXPECT_FALSE(Label<CAtLabel>(plate)->flags & kAtHidden);

    s_agents[7].p[1] = -50;  // behind the camera
    AtAvoidUpdate();
    EXPECT_FALSE(FrIsShown(plate));
    EXPECT_TRUE(Label<CAtLabel>(plate)->flags & kAtHidden);

    s_agents[7].p[1] = 100;
    AtAvoidUpdate();
    // The child found under kAtChildName + 7, the id Make gave it, is still the very same frame,
    // so hiding never destroyed or remade the plate.
    EXPECT_EQ(plate, FrGetChild(parent, int32_t(kAtChildName + 7)));
    EXPECT_TRUE(FrIsShown(plate));
    EXPECT_FALSE(Label<CAtLabel>(plate)->flags & kAtHidden);

    // An agent whose view goes keeps its plate hidden.
    s_agents[7].view = false;
    AtAvoidUpdate();
    EXPECT_FALSE(FrIsShown(plate));
}

TEST_F(AtLabels, RectanglesStayInsideTheViewWidth) {
    static const struct {
        float anchorX, width, left, right;
    } kCases[] = {
        {640, 100, 590, 690},     // fits
        {20, 100, 1, 101},        // pushed right to 1
        {1250, 100, 1179, 1279},  // pushed left to W - 1
        {640, 1500, -221, 1279},  // wider than the view: the right edge holds
    };
    // Worked cases, each 20 high: at 640 and width 100 the box is 590..690 with top 300 - 10 =
    // 290; at 20 the left edge -30 moves to 1; at 1250 the right edge 1300 moves to 1279; at width
    // 1500 the right edge 1390 moves to 1279, leaving the left at -221, so the left clamp is not
    // applied again.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.anchorX);
        CAtLabel label;
        label.anchor = {c.anchorX, 300};
        AtLabelFitRect(&label, c.width, 20);
        EXPECT_FLOAT_EQ(c.left, label.rect.x0);
        EXPECT_FLOAT_EQ(c.right, label.rect.x1);
        EXPECT_FLOAT_EQ(290, label.rect.y0);
        // position.x follows the clamped left edge, not the anchor.
        EXPECT_FLOAT_EQ(c.left, label.position.x);
    }
}

TEST_F(AtLabels, PlatesAtOneAnchorStackUpwardsEachOnTheLast) {
    std::vector<AtNameRecord> records;
    std::vector<HFrame> plates;
    for (uint32_t agent = 1; agent <= 3; ++agent)
        PutAgent(agent, 640, 300);
    records = {NameRecord(1, Literal(L"Aidan")), NameRecord(2, Literal(L"Eve")), NameRecord(3, Literal(L"Mhenlo"))};
    for (uint32_t i = 0; i < 3; ++i)
        plates.push_back(Make(AtNameProc, kAtChildName, i + 1, &records[i], 256));
    Decode();
    AtAvoidUpdate();
    // After one pass, the rects sorted by top touch with no gap or overlap, each with a positive
    // height.
    std::vector<FrRect> rects;
    for (HFrame p : plates)
        rects.push_back(Label<CAtLabel>(p)->rect);
    // Sorted because which agent ends up lowest is not part of the check.
    std::sort(rects.begin(), rects.end(), [](const FrRect& a, const FrRect& b) { return a.y0 < b.y0; });
    for (uint32_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(rects[i - 1].y1, rects[i].y0);
        EXPECT_GT(rects[i].y1, rects[i].y0);
    }
    // The frames went where the pass put them.
    for (HFrame p : plates) {
        FrLayoutAll();
        Vec2 at{};
        FrGetPlacementInfo(p, &at, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(Label<CAtLabel>(p)->position.y, at.y);
    }
    // A second pass finds them apart and leaves them there.
    AtAvoidUpdate();
    // Matching sorted tops against the first pass shows the second pass moved no plate.
    std::vector<float> again;
    for (HFrame p : plates)
        again.push_back(Label<CAtLabel>(p)->rect.y0);
    std::sort(again.begin(), again.end());
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(rects[i].y0, again[i]);
}

// Floating text: how long it lives and how its alpha runs, by speed row.
TEST_F(AtLabels, FloatingTextFadesAndEndsByItsSpeedRow) {
    // The expected alphas fit straight ramps: a quick row is full after 4 steps, so 1 step gives
    // 255 / 4, rounded to 64, and 42 steps sit 2 of the 40 fading steps in, 255 x 0.95 = 242; 104
    // slow steps are a quarter through the fade from 96 to 128, 255 x 0.75 = 191.
    static const struct {
        uint32_t speed;
        uint32_t steps;  // of 1/64 s
        int alpha;       // -1: gone
    } kCases[] = {
        // Quick: full after 0.0625 s, falling after 0.625 s, gone after 1.25 s.
        {1, 1, 64}, {1, 4, 255}, {1, 40, 255}, {1, 42, 242}, {1, 80, 0}, {1, 81, -1},
        // Slow: full after 0.5 s, falling after 1.5 s, gone after 2 s.
        {0, 8, 64}, {0, 32, 255}, {0, 96, 255}, {0, 104, 191}, {0, 128, 0}, {0, 129, -1},
    };
    PutAgent(5, 640, 300);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " steps " << c.steps);
        // Only the colour's top byte is replaced by the fade; the low 24 bits stay as given.
        AtFloatRecord r = {5, 0, Literal(L"+12"), 0xFF20C040u, 0, c.speed};
        HFrame label = Make(AtFloatProc, kAtChildFloat, 5, &r);
        for (uint32_t i = 0; i < c.steps; ++i)
            Step(1.0f / 64);
        if (c.alpha < 0) {
            EXPECT_FALSE(FrIsValid(label));
            continue;
        }
        ASSERT_TRUE(FrIsValid(label));
        EXPECT_EQ(uint32_t(c.alpha), Label<CAtFloat>(label)->colour >> 24);
        EXPECT_EQ(0x20C040u, Label<CAtFloat>(label)->colour & 0xFFFFFF);
        // Each live label is destroyed so the next case starts with only its own float on agent 5,
        // since floats at one point push one another aside.
        FrDestroy(label);
    }
}

TEST_F(AtLabels, FloatsAtOnePointGoToOppositeSides) {
    PutAgent(5, 640, 300);
    AtFloatRecord r = {5, 0, Literal(L"Hit"), 0xFFFFFFFFu, 0, 1};
    HFrame first = Make(AtFloatProc, kAtChildFloat, 5, &r);
    HFrame second = Make(AtFloatProc, kAtChildFloat, 5, &r);
    HFrame third = Make(AtFloatProc, kAtChildFloat, 5, &r);
    // No avoid pass runs here; these are the rects set when each float was created.
    const FrRect& a = Label<CAtLabel>(first)->rect;
    const FrRect& b = Label<CAtLabel>(second)->rect;
    const FrRect& c = Label<CAtLabel>(third)->rect;
    ASSERT_GT(a.x1, a.x0);
    EXPECT_GE(b.x0, a.x1);  // one to the right
    EXPECT_LE(c.x1, a.x0);  // the next to the left
    // The margin comes on top of the push.
    EXPECT_FLOAT_EQ(Label<CAtLabel>(second)->offset.x, b.x1 - a.x1 + 4);
    // The third moves left by its push and the same 4 more.
    EXPECT_FLOAT_EQ(Label<CAtLabel>(third)->offset.x, c.x0 - a.x0 - 4);
}

// Clicks and hovers on a clickable label, even the controlled character's.
TEST_F(AtLabels, ClickSelectsAndHoverHighlightsTheAgent) {
    s_local = 9;
    PutAgent(9, 640, 300);
    AtNameRecord r = NameRecord(9, Literal(L"Me"), 1);
    HFrame plate = Make(AtNameProc, kAtChildName, 9, &r, 256);
    FrRegisterBroadcast(Listen, kGmEvtSelect.code);
    FrRegisterBroadcast(Listen, kAtEvtHover.code);
    uintptr_t word = 0;
    // Sent straight to AtNameProc, so only the proc's own handling is tested.
    FrMessage m = {plate, kFrCodeMouseDown.code, &word, 0, kFrHandlerCreated, 0};
    FrMouseMsg press = {0, 0, 5, 5, 1, 1, 0};
    AtNameProc(&m, uintptr_t(&press), 0);
    press.doubleClick = 1;
    AtNameProc(&m, uintptr_t(&press), 0);
    press.button = 1;  // another button selects nothing
    AtNameProc(&m, uintptr_t(&press), 0);
    m.code = kFrCodeMouseOver.code;
    AtNameProc(&m, 1, 0);
    AtNameProc(&m, 0, 0);
    FrUnregisterBroadcast(Listen, kGmEvtSelect.code);
    FrUnregisterBroadcast(Listen, kAtEvtHover.code);
    // The plain press broadcasts select with 2 and the agent, the double click select with 3;
    // hover sends the agent on entry and 0 on leaving.
    std::vector<std::vector<uint32_t>> want = {
        {kGmEvtSelect.code, 2, 9}, {kGmEvtSelect.code, 3, 9}, {kAtEvtHover.code, 9}, {kAtEvtHover.code, 0}};
    EXPECT_EQ(want, s_heard);
}

TEST_F(AtLabels, LabelsThatAreNotClickableTakeNoMouse) {
    PutAgent(9, 640, 300);
    AtNameRecord r = NameRecord(9, Literal(L"Other"), 0);
    HFrame plate = Make(AtNameProc, kAtChildName, 9, &r, 256);
    FrRegisterBroadcast(Listen, kGmEvtSelect.code);
    uintptr_t word = 0;
    FrMessage m = {plate, kFrCodeMouseDown.code, &word, 0, kFrHandlerCreated, 0};
    FrMouseMsg press = {0, 0, 5, 5, 1, 1, 0};
    AtNameProc(&m, uintptr_t(&press), 0);
    int32_t result = 1;
    // result starts at 1 so the check below sees the proc write 0 into it.
    FrHitRecord hit = {5, 5, 50, 20, &result};
    m.code = kFrCodeHitClient.code;
    AtNameProc(&m, uintptr_t(&hit), 0);
    FrUnregisterBroadcast(Listen, kGmEvtSelect.code);
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(0, result);
}

TEST_F(AtLabels, RegistryGrowsAndForgetsLabels) {
    // Enough plates to double the hash more than once.
    std::vector<AtNameRecord> records;
    for (uint32_t agent = 1; agent <= 40; ++agent) {
        PutAgent(agent, 20.0f * float(agent), 300);
        records.push_back(NameRecord(agent, Literal(L"N")));
    }
    std::vector<HFrame> plates;
    for (uint32_t i = 0; i < 40; ++i)
        plates.push_back(Make(AtNameProc, kAtChildName, i + 1, &records[i], 256));
    // Removing even indices removes agents 1, 3, 5 and so on, leaving plate i for agent i + 1 at x
    // = 20 (i + 1).
    for (uint32_t i = 0; i < 40; i += 2)
        FrDestroy(plates[i]);
    // The pass walks only the plates that are left, and places each.
    Decode();
    AtAvoidUpdate();
    for (uint32_t i = 1; i < 40; i += 2) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(FrIsShown(plates[i]));
        EXPECT_FLOAT_EQ(20.0f * float(i + 1), Label<CAtLabel>(plates[i])->anchor.x);
    }
}

// Death tests need the frames and the graphics objects only.
struct AtDeathTest : UiFrameTest {
    void SetUp() override {
        UiFrameTest::SetUp();
        AtSetServices(&kFakeServices);
        AtInit();
    }
    void TearDown() override {
        AtShutdown();
        AtSetServices(nullptr);
        UiFrameTest::TearDown();
    }
};

// SetUp has already called AtInit, so the test expects this second call to die with a message
// naming AtBase.cpp; the dot is escaped because the pattern is a regular expression.
TEST_F(AtDeathTest, ResourcesMadeTwice) { EXPECT_DEATH(AtInit(), "AtBase\\.cpp"); }
