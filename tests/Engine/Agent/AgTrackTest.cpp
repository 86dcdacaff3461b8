#include "AgTestSupport.h"
#include "LogWatch.h"

// The display clock's pacing and the tracks: the player's predictions
// checked against the server, and the other agents' display copies
// steered along the server world's recorded motion.
namespace {

class AgTrackTest : public AgTest {
protected:
    static AgPos At(float x, float y) { return {x, y, 0, 0}; }
    static uint32_t Length(const AgTrackPoint* p) {
        uint32_t n = 0;
        for (; p; p = p->older)
            ++n;
        return n;
    }
    static uint32_t DisplayTime() { return AgWorldGet(kAgWorldDisplay)->timers.time; }
    static void RunServer(int32_t ms) { AgWorldAdvance(kAgWorldServer, ms); }
};

}  // namespace

// The frame's time in 32nds: full rate while the server's time steps come
// and the display world keeps within 250 ms behind and 50 ms ahead; slower
// from 1250 ms without a time step, standing still from 3250 ms.
TEST_F(AgTrackTest, RateFollowsStarvationAndLag) {
    static const struct {
        uint32_t starvedBefore;
        int32_t lag;
        int32_t elapsed, scaled;
    } kCases[] = {
        {0, 0, 1249, 1249},   {1249, 0, 32, 32},   {1250, 0, 32, 32},   {2218, 0, 32, 16},
        {3217, 0, 32, 1},     {3218, 0, 32, 0},    {5000, 0, 32, 0},    {0, 250, 32, 32},
        {0, 251, 32, 33},     {0, -50, 32, 32},    {0, -51, 32, 31},    {1250, 900, 32, 32},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.starvedBefore << " ms starved, lag " << c.lag);
        AgContext* context = AgContextGet();
        context->starvation = c.starvedBefore;
        context->displayLag = c.lag;
        context->track.rateRemainder = 0;
        int32_t e = c.elapsed;
        AgTrackRate(&e);
        EXPECT_EQ(c.scaled, e);
        EXPECT_EQ(c.starvedBefore + uint32_t(c.elapsed), context->starvation);
    }
}

// At rate 33 the remainder carries the thirty-third millisecond.
TEST_F(AgTrackTest, OneMillisecondFramesGainOneInThirtyTwo) {
    AgContextGet()->displayLag = 251;
    for (int frame = 1; frame <= 64; ++frame) {
        SCOPED_TRACE(frame);
        uint32_t before = DisplayTime();
        AgAdvance(1);
        EXPECT_EQ(frame % 32 ? 1u : 2u, DisplayTime() - before);
    }
}

// The player's predictions: P0 moving from (0, 0) to (100, 0), P1 standing
// there, P2 moving on toward (100, 1000). A server word that passes within
// 100 units of a prediction segment, or can be walked from the display
// copy within 300 units, confirms; anything else ends the driving and
// puts every display copy back onto the server world's motion.
TEST_F(AgTrackTest, ServerWordOnADrivenAgent) {
    static const struct {
        float x, y;
        bool confirmed;
        uint32_t historyLeft;  // confirmed: points from the head on
    } kCases[] = {
        {100, 500, true, 1},   // on P2's segment: P1 and P0 go
        {40, 60, true, 3},     // near P0's segment: the oldest that matches
        {250, 150, true, 3},   // no segment near, a short walk
        {900, 900, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Make(Standing(1, 0, 0));
        Make(Standing(2, 500, 0));
        const float up[2] = {0, 1};
        AgAgentSetFacing(Display(2), up, 1);  // the server's copy faces +x
        const AgPos first = At(100, 0), second = At(100, 1000);
        AgMoveAgent(1, &first, 1, 1, 0);
        RunDisplay(500);
        AgMoveAgent(1, &second, 1, 1, 0);
        AgTrackPoint* head = AgTrackGet(1)->head;
        ASSERT_EQ(3u, Length(head));
        LogWatch log;

        AgAgentSetPosition(Server(1), At(c.x, c.y));
        EXPECT_TRUE(LogWatch::lines.empty());  // a misprediction is no error
        EXPECT_EQ(c.confirmed, AgTrackGet(1)->local != 0);
        EXPECT_TRUE(AgTrackIsLocal(1));  // still the last the player drove
        if (c.confirmed) {
            EXPECT_EQ(head, AgTrackGet(1)->head);
            EXPECT_EQ(c.historyLeft, Length(head));
            EXPECT_TRUE(AgSamePoint(second, Display(1)->goal));  // the prediction goes on
            EXPECT_EQ(1.0f, Display(2)->facing[1]);
        } else {
            EXPECT_EQ(c.x, Display(1)->base.x);
            EXPECT_EQ(c.y, Display(1)->base.y);
            EXPECT_EQ(0u, Display(1)->arrivalTime);
            EXPECT_EQ(1.0f, Display(1)->facing[1]);  // the last driven agent keeps its facing
            EXPECT_EQ(1.0f, Display(2)->facing[0]);  // every other takes the server's
            EXPECT_EQ(0.0f, Display(2)->facing[1]);
        }
        AgRemoveAll(1);
    }
}

// The server copy walks from (0, 0) toward (1000, 0) at half speed; the
// display copy stands off that path. At 26 units (walking) it is put back
// onto the path, at 25 only aimed at where the path leads.
TEST_F(AgTrackTest, DisplayCopyOffThePathIsPutBackOrReAimed) {
    LoadMap();
    static const struct {
        float off;
        float baseY;
    } kCases[] = {{26, 0}, {25, 25}, {-26, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.off);
        Make(Standing(1, 0, 0));
        AgAgentSetGait(Server(1), 0.5f, 1);
        AgAgentMoveTo(Server(1), At(1000, 0), 0, -1);
        AgAgentSetPosition(Display(1), At(0, c.off));
        AgTrackUpdate();
        EXPECT_EQ(0.0f, Display(1)->base.x);
        EXPECT_EQ(c.baseY, Display(1)->base.y);
        EXPECT_TRUE(AgSamePoint(At(1000, 0), Display(1)->goal));
        EXPECT_EQ(0.5f, Display(1)->speedFactor);  // the gait of the recorded point
        AgRemoveAll(1);
    }
}

// An unchanged end state within 2500 ms of the head adds no point; a
// standing agent's record only moves its end time on.
TEST_F(AgTrackTest, UnchangedMotionRecordsNoNewPoint) {
    Make(Standing(1, -500, 0));
    AgAgentMoveTo(Server(1), At(1000, 0), 0, -1);
    const AgTrackRec* record = AgTrackGet(1);
    static const struct {
        int32_t after;
        bool newPoint;
    } kCases[] = {{0, false}, {2500, false}, {1, true}, {100, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.after);
        const AgTrackPoint* head = record->head;
        RunServer(c.after);
        AgAgentMoveTo(Server(1), At(1000, 0), 0, -1);
        EXPECT_EQ(c.newPoint, record->head != head);
        if (c.newPoint)
            EXPECT_EQ(AgGetTime(), record->head->time);
        EXPECT_TRUE(AgSamePoint(At(1000, 0), record->endPosition));
    }
    AgAgentSetPosition(Server(1), At(0, 0));
    const AgTrackPoint* standing = record->head;
    RunServer(1000);
    AgAgentSetPosition(Server(1), At(0, 0));
    EXPECT_EQ(standing, record->head);
    EXPECT_EQ(AgGetTime(), record->endTime);
}

// Steering records an agent afresh once its newest point is more than
// 3333 ms old.
TEST_F(AgTrackTest, StaleHistoryIsRecordedAfresh) {
    static const struct {
        int32_t after;
        bool fresh;
    } kCases[] = {{3333, false}, {3334, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.after);
        Make(Standing(1, 10, 0));
        AgAgentSetPosition(Server(1), At(20, 0));
        AgAgentSetPosition(Display(1), At(20, 0));
        const AgTrackPoint* head = AgTrackGet(1)->head;
        ASSERT_TRUE(head);
        uint32_t recorded = head->time;
        RunServer(c.after);
        RunDisplay(c.after);
        AgTrackUpdate();
        EXPECT_EQ(c.fresh ? recorded + uint32_t(c.after) : recorded, AgTrackGet(1)->head->time);
        EXPECT_EQ(20.0f, Display(1)->base.x);
        AgRemoveAll(1);
    }
}

// History points come from blocks of 256. A full pool reuses its oldest
// block once its newest point is more than 5000 ms older than the new one
// (links into it are cut), and grows by a block otherwise.
TEST_F(AgTrackTest, PointsComeFromRecycledBlocks) {
    static const struct {
        int32_t gap;
        uint32_t blocks;
        uint32_t history;  // points reachable from the head
    } kCases[] = {{5000, 3, 513}, {5001, 2, 257}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.gap);
        Make(Standing(1, 0, 0));
        uint32_t i = 0;
        auto place = [&] { AgAgentSetPosition(Server(1), At(float(i++ % 400) * 10 - 2000, 0)); };
        place();
        const AgTrackPoint* first = AgTrackGet(1)->head;
        while (i < 256)
            place();
        EXPECT_EQ(1u, AgTrackBlockCount());
        place();
        EXPECT_EQ(2u, AgTrackBlockCount());
        RunServer(c.gap);
        while (i < 512)
            place();
        EXPECT_EQ(2u, AgTrackBlockCount());
        place();
        EXPECT_EQ(c.blocks, AgTrackBlockCount());
        EXPECT_EQ(c.blocks == 2, AgTrackGet(1)->head == first);  // the oldest block's first point again
        EXPECT_EQ(c.history, Length(AgTrackGet(1)->head));
        AgRemoveAll(1);
        EXPECT_EQ(0u, AgTrackBlockCount());  // the last record takes the pool with it
    }
}

TEST(AgTrackDeathTest, NearestPointOfAnEmptyHistory) {
    AgTrackRec record{};
    const float still[2] = {0, 0};
    EXPECT_EXIT(AgTrackFindNearest(0, kAgNoPos, still, &record), testing::ExitedWithCode(1), "AgTrack\\.cpp");
}
