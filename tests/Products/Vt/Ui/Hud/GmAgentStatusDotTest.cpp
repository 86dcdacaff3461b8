/*
 * Checks GmAgentStatusDotProc's icon row for agent 12: which children show, which cell the state
 * icon uses, how wide the row measures and where the icons sit. The statics s_flags, s_state and
 * s_type feed the service doubles, so each test sets them before Make. It then sends
 * character-state or state broadcasts and lays out again before reading the children.
 */
#include "GmSocialTestSupport.h"
#include "AvChar.h"
#include "CtlImage.h"
#include "FrBroadcast.h"
#include "FrImgList.h"
#include "GmAgentStatusDot.h"
#include "ImgFmt.h"
#include "LogLines.h"
#include <vector>

// The status dots of one character over agent views of the test's own.
namespace {

using namespace GmSocialTest;

// Only kAgent is a character to the doubles; kOther checks that another agent's flags are ignored
// and that its state hides the icon.
constexpr uint32_t kAgent = 12, kOther = 13;
uint32_t s_flags = 0, s_state = 0, s_type = kGmDotCharView;

const GmDotServices kDoubles = {
    [](uint32_t agent) { return agent == kAgent; },
    [](uint32_t) { return s_type; },
    [](uint32_t) { return s_flags; },
    [](uint32_t) { return s_state; },
    [](uint32_t, uint32_t) -> HHandle { return FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {16, 16}); },
};

class GmAgentStatusDot : public GmTextControls {
protected:
    HFrame dots = 0;

    void SetUp() override {
        GmTextControls::SetUp();
        // The statics outlive each test, so values left by an earlier case are reset here.
        s_flags = 0, s_state = 0, s_type = kGmDotCharView;
        GmDotSetServices(&kDoubles);
    }
    void TearDown() override {
        if (dots)
            FrDestroy(dots);
        GmTextControls::TearDown();
        GmDotSetServices(nullptr);
    }
    HFrame Make(float height = 16) {
        dots = FrCreate(parent, 0, 4, GmAgentStatusDotProc, kAgent, nullptr);
        FrSetRect(dots, {300, 300}, {100, height});
        FrLayoutAll();
        return dots;
    }
    // Scans ids 0 to 4 in ascending order and leaves out missing or hidden children, so an empty
    // result means nothing shows.
    std::vector<int32_t> Shown() const {
        std::vector<int32_t> ids;
        for (int32_t id = 0; id <= 4; ++id)
            if (HFrame f = FrGetChild(dots, id); f && FrIsShown(f))
                ids.push_back(id);
        return ids;
    }
    static void Flags(uint32_t agent, uint32_t state, uint32_t changed) {
        AvCharStateEvent e = {agent, state, changed};
        FrBroadcast(kAvEventCharState.code, uintptr_t(&e), 0);
        FrLayoutAll();
    }
    static void State(uint32_t agent, uint32_t state) {
        const uint32_t words[2] = {agent, state};
        FrBroadcast(kAvEventCharEventByte.code, uintptr_t(words), 0);
        FrLayoutAll();
    }
    // Starts at 99 so a reply that writes nothing can be told apart from a real cell.
    uint32_t Cell() const {
        uint32_t index = 99;
        FrSend(FrGetChild(dots, kGmDotState), kCtlImageListGetIndex, {}, &index);
        return index;
    }
};

TEST_F(GmAgentStatusDot, NothingToShowMeasuresNoWidth) {
    Make();
    EXPECT_TRUE(Shown().empty());
    Vec2 size = {1, 1};
    FrMeasure(&size, dots, {0, 16});
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(16.0f, size.y);
}

TEST_F(GmAgentStatusDot, FlagsAndStatesPickTheIcons) {
    // By the expectations below, bit 0x80 shows child 1, 0x2 child 2, 0x800 child 3 and 0x8000
    // child 4; state 2 selects cell 1 and state 3 selects cell 2.
    s_flags = 0x8002;
    s_state = 2;
    Make();
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4}), Shown());
    EXPECT_EQ(1u, Cell());
    // The mask 0x8882 covers both the old and the new bits: 0x8000 and 0x2 clear, while 0x800 and
    // 0x80 set.
    Flags(kAgent, 0x880, 0x8882);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), Shown());
    // Changes outside the dots' bits are not the dots' business.
    Flags(kAgent, 0, 0x7000);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), Shown());
    // Nor are another agent's flags.
    Flags(kOther, 0, 0x8882);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), Shown());
    State(kAgent, 3);
    EXPECT_EQ(2u, Cell());
    // A state event of another agent hides the state icon.
    State(kOther, 1);
    EXPECT_EQ((std::vector<int32_t>{1, 3}), Shown());
    Vec2 size = {0, 0};
    FrMeasure(&size, dots, {0, 16});
    EXPECT_EQ(32.0f, size.x);
}

// A character without a view shows nothing whatever its record says.
TEST_F(GmAgentStatusDot, NoCharacterViewShowsNothing) {
    s_flags = 0x8882;
    s_state = 1;
    s_type = 5;
    Make();
    EXPECT_TRUE(Shown().empty());
}

TEST_F(GmAgentStatusDot, IconsSitAtTheRightCentred) {
    static const struct {
        float height, side, y;
    } kCases[] = {{10, 10, 0}, {30, 16, 7}, {16, 16, 0}};
    s_flags = 0x82;
    s_state = 1;
    // The side is the height, up to 16, and y centres the icon: at height 30 the side is 16 and y
    // is (30 - 16) / 2 = 7.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.height);
        Make(c.height);
        ASSERT_EQ((std::vector<int32_t>{0, 1, 2}), Shown());
        for (int32_t id : {0, 1, 2}) {
            Vec2 at = {0, 0}, size = {0, 0};
            FrGetPlacementInfo(FrGetChild(dots, id), &at, &size, nullptr, nullptr);
            EXPECT_EQ(c.side, size.x) << id;
            EXPECT_EQ(c.side, size.y) << id;
            EXPECT_EQ(c.y, at.y) << id;
            // The first shown icon at the right edge, the next to its left.
            EXPECT_EQ(100 - c.side * float(id + 1), at.x) << id;
        }
        // Zeroed so TearDown does not destroy this frame a second time.
        FrDestroy(dots);
        dots = 0;
    }
}

// The state is the server's: one above 3 is logged and shown as none.
TEST_F(GmAgentStatusDot, StateAboveThreeShowsNone) {
    s_state = 1;
    Make();
    EXPECT_EQ(std::vector<int32_t>{0}, Shown());
    LogLines log;
    // Only the state icon was showing, so an out-of-range state empties the row.
    State(kAgent, 9);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(1, log.Count(L"GmAgentStatusDotProc(): agent 12 has state 9", 2));
}

}  // namespace
