/*
 * Tests the speech-bubble label, from how its text is cleaned to how the game view replaces it.
 * Cleaning reduces bracketed links to their text, drops "<p>" tags, shortens long text and applies
 * the chat filter. The bubble stays up for a reading time before its timer fires, is filtered
 * again when the filter level changes, and keeps its tail on the straight edge. It is also checked
 * that its mesh and text fit the frame. The AtBubbles fixture places the agent, makes the bubble
 * frame, hooks TimerWatch onto it to record timer messages, and reads back the text the label
 * shows. Each test calls Decode before it checks what is shown.
 */
#include "AtFixture.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "FrTimer.h"
#include "GmViewLocal.h"
#include <string>

using namespace AtTest;

namespace {

// The text is copied into a zero-terminated buffer because AtMonologCleanText rewrites it in
// place, given the size with the terminator. The result is read up to the first zero, so text the
// cleaning shortens ends there.
std::wstring Cleaned(const std::wstring& text, uint32_t level, uint32_t shorten) {
    std::vector<wchar_t> buffer(text.begin(), text.end());
    buffer.push_back(0);
    AtMonologCleanText(buffer.data(), uint32_t(buffer.size()), level, shorten);
    return buffer.data();
}

// The timers that reach a bubble, by elapsed time.
std::vector<float> s_timers;
// Every message still goes on to FrDefProc, so the watch only observes and the bubble behaves as
// it would without it.
uintptr_t TimerWatch(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeTimer.code)
        s_timers.push_back(reinterpret_cast<const FrTimerMsg*>(w)->elapsed);
    return FrDefProc(m, w, l);
}

class AtBubbles : public AtLabels {
protected:
    // The agent is put at screen point (640, 300), and the bubble is made as the kAtChildBubble
    // child for that agent. s_timers is cleared after the handler is added, so each test counts
    // only the timers that reach this bubble.
    HFrame Bubble(uint32_t agent, const wchar_t* text, uint32_t durationMs, uint32_t shorten) {
        PutAgent(agent, 640, 300);
        AtMonologRecord r = {agent, Literal(text), durationMs, shorten};
        HFrame bubble = Make(AtMonologProc, kAtChildBubble, agent, &r);
        FrAddHandler(bubble, TimerWatch, 0);
        s_timers.clear();
        return bubble;
    }
    // An empty shown array gives L"" instead of reading its data.
    static std::wstring Shown(HFrame bubble) {
        const auto* b = Label<CAtMonolog>(bubble);
        return b->shown.Count() ? b->shown.Data() : L"";
    }
};

}  // namespace

TEST(AtMonolog, CleaningKeepsLinkTextsDropsTagsAndShortens) {
    const std::wstring forty(40, L'x');
    const std::wstring thirtyOne(31, L'y');
    static const struct {
        const wchar_t* in;
        uint32_t shorten;
        const wchar_t* out;
    } kCases[] = {
        {L"Look: [Sword;item:12]!", 0, L"Look: [Sword]!"},
        {L"[a;b] and [c;d]", 0, L"[a] and [c]"},
        // A semicolon right after the bracket stops the scan: the rest stays.
        {L"x [;y] [Sword;item:12]", 0, L"x [;y] [Sword;item:12]"},
        // So does a right bracket right after the semicolon.
        {L"[a;b] [c;] [d;e]", 0, L"[a] [c;] [d;e]"},
        {L"no bracket; here]", 0, L"no bracket; here]"},
        {L"[open;no close", 0, L"[open;no close"},
        {L"<p>Hello<p> there", 0, L"Hello there"},
        {L"<P>kept", 0, L"<P>kept"},
    };
    for (const auto& c : kCases) {
        // The input length is what tells the cases apart in a failure message.
        SCOPED_TRACE(testing::Message() << std::wstring(c.in).size());
        EXPECT_EQ(std::wstring(c.out), Cleaned(c.in, 0, c.shorten));
    }
    // Forty characters with shortening on become 28 plus "...", 31 in all, while 31 characters are
    // left whole, so only text longer than 31 is cut.
    EXPECT_EQ(std::wstring(28, L'x') + L"...", Cleaned(forty, 0, 1));
    EXPECT_EQ(forty, Cleaned(forty, 0, 0));
    EXPECT_EQ(thirtyOne, Cleaned(thirtyOne, 0, 1));
    // The filter runs at the level given.
    AtSetServices(&kFakeServices);
    EXPECT_EQ(L"a *** word", Cleaned(L"a bad word", 1, 0));
    EXPECT_EQ(L"a bad word", Cleaned(L"a bad word", 0, 0));
    // The services are cleared so later tests start without them.
    AtSetServices(nullptr);
}

// Unless the sender gives a duration, the bubble lasts 1 + 0.075 seconds for each shown character.
// Each case brackets that time between a run with no timer yet and a run in which exactly one
// timer fires.
TEST_F(AtBubbles, ReadingTimeFollowsTheShownText) {
    static const struct {
        uint32_t length;
        uint32_t shorten;
        uint32_t durationMs;
        float before, after;  // seconds: no timer yet, the timer fired
    } kCases[] = {
        {40, 1, 0, 3.3f, 3.35f},     // 31 shown: 1 + 0.075 x 31 = 3.325
        {31, 1, 0, 3.3f, 3.35f},     // not shortened
        {40, 0, 0, 3.98f, 4.02f},    // 1 + 0.075 x 40 = 4
        {40, 1, 1500, 1.48f, 1.52f}, // given by the sender
    };
    uint32_t agent = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(agent);
        std::wstring text(c.length, L'z');
        // Each case uses a new agent, so no bubble of an earlier case can answer.
        HFrame bubble = Bubble(agent++, text.c_str(), c.durationMs, c.shorten);
        Decode();
        EXPECT_TRUE(FrIsShown(bubble));
        // Shortening applies only when it is asked for and the text is longer than 31 characters.
        EXPECT_EQ(c.shorten && c.length > 31 ? std::wstring(28, L'z') + L"..." : text, Shown(bubble));
        FrTimerRun(c.before);
        EXPECT_TRUE(s_timers.empty());
        // The second run adds only the remainder, so the clock stands at c.after in total.
        FrTimerRun(c.after - c.before);
        EXPECT_EQ(1u, s_timers.size());
        FrDestroy(bubble);
    }
}

// Empty text gives 1 + 0.075 × 0 = 1 second, checked between 0.98 and 1.02.
TEST_F(AtBubbles, TextThatDecodesToNothingLastsOneSecond) {
    HFrame bubble = Bubble(1, L"", 0, 0);
    Decode();
    EXPECT_TRUE(FrIsShown(bubble));
    EXPECT_EQ(L"", Shown(bubble));
    FrTimerRun(0.98f);
    EXPECT_TRUE(s_timers.empty());
    FrTimerRun(0.04f);
    EXPECT_FALSE(s_timers.empty());
}

// The bubble keeps its uncleaned text. Raising the level and broadcasting the change censors
// "bad", and lowering it again brings the word back.
TEST_F(AtBubbles, FilterLevelChangeFiltersShownBubblesAgain) {
    HFrame bubble = Bubble(1, L"that was bad", 0, 0);
    Decode();
    EXPECT_EQ(L"that was bad", Shown(bubble));
    s_filterLevel = 1;
    FrBroadcast(kUiEvtChatFilterLevel.code, 0, 0);
    EXPECT_EQ(L"that was ***", Shown(bubble));
    s_filterLevel = 0;
    FrBroadcast(kUiEvtChatFilterLevel.code, 0, 0);
    EXPECT_EQ(L"that was bad", Shown(bubble));
}

// For agents from the left edge to the right, the tail offset t stays between 4 and the width less
// 12.
TEST_F(AtBubbles, TailStaysOnTheStraightEdge) {
    HFrame bubble = Bubble(1, L"Over here", 0, 0);
    Decode();
    static const struct {
        float agentX;
    } kCases[] = {{2}, {300}, {640}, {1000}, {1278}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.agentX);
        s_agents[1].p[0] = c.agentX;
        AtAvoidUpdate();
        const CAtLabel* b = Label<CAtLabel>(bubble);
        // The label's rect moved to the origin, as AtMonologTail and AtMonologMesh take it.
        FrRect r = {0, 0, b->rect.x1 - b->rect.x0, b->rect.y1 - b->rect.y0};
        float t = AtMonologTail(b, r);
        EXPECT_GE(t, 4.0f);
        EXPECT_LE(t, r.x1 - 12);
        // Away from the edges it points at the agent.
        if (c.agentX > 300 && c.agentX < 1000)
            EXPECT_FLOAT_EQ(b->anchor.x - b->position.x - 4, t);
        AtGlyphVertex v[24];
        uint16_t indices[90];
        // The mesh has 24 vertices and 90 indices. Vertices 2 and 3 are the tail's base, 8 wide
        // from t. The u of 0.4375 is 28/64 and the v of 0.84375 is 54/64. Vertex 12 lies at the
        // 10-unit band's top, and the last index uses the last vertex.
        AtMonologMesh(r, t, v, indices);
        EXPECT_FLOAT_EQ(t, v[2].x);
        EXPECT_FLOAT_EQ(t + 8, v[3].x);
        EXPECT_FLOAT_EQ(0.4375f, v[2].u);
        EXPECT_FLOAT_EQ(r.y0 + 10, v[12].y);
        EXPECT_FLOAT_EQ(0.84375f, v[12].v);
        EXPECT_EQ(23, indices[89]);
    }
}

// The bubble's content is drawn from its client's corner: the mesh is
// placed back by the insets (4 left, 10 below) to cover the whole frame,
// the tail's band under the text included, and the text stays inside the
// client, under its top inset of 4.
TEST_F(AtBubbles, BubbleCoversTheFrameAndTheTextStaysInTheClient) {
    HFrame bubble = Bubble(1, L"Over here", 0, 0);
    Decode();
    // A time step, the avoid update, layout and paint run in that order before the layers hold the
    // bubble's models.
    FrTimeStepRecord step = {0.02f, 0.02f, 0};
    FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    AtAvoidUpdate();
    FrLayoutAll();
    Paint();
    const FrRect& frame = FrGetRecord(bubble)->rect.frame;
    const Vec2 size = {frame.x1 - frame.x0, frame.y1 - frame.y0};
    ASSERT_GT(size.x, 8.0f);
    const Array<HHandle>& mesh = Layer(bubble, 0);
    ASSERT_EQ(1u, mesh.Count());
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(mesh[0]), false);
    EXPECT_FLOAT_EQ(-4, r.x0);
    EXPECT_FLOAT_EQ(-10, r.y0);
    EXPECT_NEAR(size.x - 4, r.x1, 1);
    EXPECT_NEAR(size.y - 10, r.y1, 1);
    const Array<HHandle>& text = Layer(bubble, 6);
    ASSERT_LT(0u, text.Count());
    for (HHandle glyphs : text) {
        const FrRect g = CtlTest::Bounds(CtlTest::Corners(glyphs), false);
        // The text's bottom stays under size.y − 14, which is the 10 below plus the top inset of
        // 4, with half a unit of slack.
        EXPECT_LE(g.y1, size.y - 14 + 0.5f);
        EXPECT_GE(g.x0, -0.5f);
    }
}

// Both bubbles are child kAtChildBubble + 4 of the view. The second call destroys the first frame,
// and the new one gets priority −7.
TEST_F(AtBubbles, SecondBubbleReplacesTheFirstThroughTheView) {
    // The view's rule, as the game view runs it for each bubble event.
    PutAgent(4, 640, 300);
    AtMonologRecord first = {4, Literal(L"Hello"), 0, 0};
    GmViewAddBubble(parent, &first);
    HFrame older = FrGetChild(parent, int32_t(kAtChildBubble + 4));
    ASSERT_TRUE(older);
    AtMonologRecord second = {4, Literal(L"Goodbye"), 0, 0};
    GmViewAddBubble(parent, &second);
    HFrame newer = FrGetChild(parent, int32_t(kAtChildBubble + 4));
    EXPECT_FALSE(FrIsValid(older));
    ASSERT_TRUE(newer);
    Decode();
    EXPECT_EQ(L"Goodbye", Shown(newer));
    EXPECT_EQ(-7, FrGetPriority(newer));
}
