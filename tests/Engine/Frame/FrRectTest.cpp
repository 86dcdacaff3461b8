/*
 * Checks how frames get their rects: anchoring to the parent's client rect, measuring open sizes,
 * keeping windows on the screen, scrolling, clipping, hit testing and the layout queue. The
 * fixture installs one hook on several procedures; it answers inset, measure and frame-hit
 * messages from fixture fields and copies each measure, hit, moved and laid-out record into
 * vectors. Each test creates frames under a 400 x 300 parent at (100, 50), changes a placement or
 * size, calls Layout to clear the logs and lay out, and then checks rects, logged records, state
 * bits and which frames are still queued.
 */
#include "FrCodes.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include <algorithm>
#include <vector>

namespace {

using namespace FrTest;

// Procedures: Q parents, P and X the frames under test (their hooks answer codes
// 19, 20, 21 and 52 and write down 48 and 51).
class FrRectTest : public FrFixture {
protected:
    // Records are copied when the message arrives and paired with the frame it was sent to, so
    // they can be read after the message is gone.
    struct Moved {
        HFrame frame;
        FrMovedRecord record;
    };
    struct LaidOut {
        HFrame frame;
        FrLaidOutRecord record;
    };
    std::vector<Moved> moved;
    std::vector<LaidOut> laidOut;
    // Insets reported by every frame except the parent; they are zero by default, so client and
    // frame rects agree. The client checks show the order x0, y0, x1, y1.
    float insets[4] = {};
    // The size the hook writes back for every measure request.
    Vec2 measureAnswer = {0, 0};
    std::vector<FrMeasureRecord> measured;
    int32_t frameHitAnswer = -1;  // -1 leaves the result alone
    std::vector<FrHitRecord> frameHits, clientHits;

    // A known screen fixes the root rect and the screen width that measure requests offer.
    void SetUp() override {
        FrFixture::SetUp();
        FrSetScreenSize(1024, 768);
        for (int n : {0, 3, 5, 6}) {
            // The hook captures this, so its answers follow the fields as a test changes them
            // between layouts.
            s_behaviour[n].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t l) {
                switch (m->code) {
                case kFrCodeInsets.code:
                    // The parent keeps no insets, so its client rect equals its frame rect,
                    // 100..500 x 50..350, which every expected rect relies on.
                    if (m->frame != parent)
                        memcpy(FrLParam(kFrCodeInsets, l), insets, sizeof insets);
                    break;
                case kFrCodeMeasure.code: {
                    auto* r = FrWParam(kFrCodeMeasure, w);
                    measured.push_back(*r);
                    *r->size = measureAnswer;
                    break;
                }
                case kFrCodeHitFrame.code: {
                    auto* r = FrWParam(kFrCodeHitFrame, w);
                    frameHits.push_back(*r);
                    if (frameHitAnswer >= 0)
                        *r->result = frameHitAnswer;
                    break;
                }
                case kFrCodeHitClient.code:
                    clientHits.push_back(*FrWParam(kFrCodeHitClient, w));
                    break;
                case kFrCodeMoved.code:
                    moved.push_back({m->frame, *FrWParam(kFrCodeMoved, w)});
                    break;
                case kFrCodeLaidOut.code:
                    laidOut.push_back({m->frame, *FrWParam(kFrCodeLaidOut, w)});
                    break;
                }
            };
        }
        // A parent at (100, 50), 400 x 300, without insets.
        parent = FrCreate(0, 0, 1, Q, 0, nullptr);
        FrSetRect(parent, {100, 50}, {400, 300});
    }
    HFrame parent = 0;

    // Clearing first makes the counts and records describe this layout pass alone.
    void Layout() {
        moved.clear();
        laidOut.clear();
        FrLayoutAll();
    }
    static const FrRect& RectOf(HFrame frame) { return FrGetRecord(frame)->rect.frame; }
    static const FrRect& ClientOf(HFrame frame) { return FrGetRecord(frame)->rect.client; }
    int MovedCount(HFrame frame) const {
        int n = 0;
        for (const Moved& m : moved)
            n += m.frame == frame;
        return n;
    }
    int LaidOutCount(HFrame frame) const {
        int n = 0;
        for (const LaidOut& l : laidOut)
            n += l.frame == frame;
        return n;
    }
    // A frame is waiting for layout while its queue link is in a list.
    static bool Queued(HFrame frame) { return ListLinkIsLinked(&FrGetRecord(frame)->rect.queueLink); }
    // The fields go in the order flags, e1, e2, e3, e4.
    void Place(HFrame frame, uint32_t flags, float e1, float e2, float e3, float e4) {
        FrPlacement p = {flags, e1, e2, e3, e4};
        FrSetPlacement(frame, &p);
    }
};

void ExpectRect(const FrRect& expected, const FrRect& actual) {
    EXPECT_FLOAT_EQ(expected.x0, actual.x0);
    EXPECT_FLOAT_EQ(expected.y0, actual.y0);
    EXPECT_FLOAT_EQ(expected.x1, actual.x1);
    EXPECT_FLOAT_EQ(expected.y1, actual.y1);
}

TEST_F(FrRectTest, ANewFrameIsPlacedByItsForm) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    FrPlacement p;
    FrGetPlacement(child, &p);
    EXPECT_EQ(kFrAnchorForm, p.flags);
    EXPECT_EQ(0.0f, p.e1);
    EXPECT_EQ(0.0f, p.e4);
    Layout();
    ExpectRect({100, 50, 500, 350}, RectOf(parent));
    // The root is the screen.
    ExpectRect({0, 0, 1024, 768}, FrGetRoot()->rect.frame);
}

TEST_F(FrRectTest, BothAnchorsStretchAndNeverGoNarrowerThanZero) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    // The 10 on each side leaves 400 - 20 = 380 across, so x runs 110..490; widening the parent to
    // 600 moves the right edge to 690.
    Place(child, kFrAnchorLeft | kFrAnchorRight | kFrAnchorBottom, 10, 0, 10, 20);
    Layout();
    ExpectRect({110, 50, 490, 70}, RectOf(child));
    FrSetRect(parent, {100, 50}, {600, 300});
    Layout();
    ExpectRect({110, 50, 690, 70}, RectOf(child));
    // W - 10 = 5 is left of the left edge: the right edge stays on it.
    FrSetRect(parent, {100, 50}, {15, 300});
    Layout();
    ExpectRect({110, 50, 110, 70}, RectOf(child));
}

TEST_F(FrRectTest, EdgesByAnchors) {
    // Parent client 400 x 300 at (100, 50).
    static const struct {
        uint32_t flags;
        float e1, e2, e3, e4;
        FrRect rect;  // relative to the parent's client rect
    } kCases[] = {
        {0x2 | 0x4, 10, 20, 60, 80, {10, 20, 60, 80}},
        {0x8 | 0x4, 60, 20, 10, 80, {340, 20, 390, 80}},
        {0x0, 30, 40, 70, 10, {170, 110, 270, 160}},
        {0x2 | 0x10, 10, 30, 60, 10, {10, 270, 60, 290}},
        {0x2 | 0x4 | 0x10, 10, 30, 60, 10, {10, 30, 60, 290}},
        // Both anchors with the far edge left of the near one: width 0.
        {0x2 | 0x8 | 0x4 | 0x10, 10, 30, 395, 280, {10, 30, 10, 30}},
    };
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    // A zero minimum lets the last row shrink to width and height 0 instead of being raised.
    FrSetMinSize(child, 0, 0);
    // Worked rows: with 0x2 | 0x4 the edges are the offsets themselves; in the 0x8 | 0x4 row x1 =
    // 400 - 10 = 390 and x0 = 400 - 60 = 340; with no flags the edges lie around the centre (200,
    // 150): x 200 - 30 .. 200 + 70 and y 150 - 40 .. 150 + 10.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        Place(child, c.flags, c.e1, c.e2, c.e3, c.e4);
        Layout();
        ExpectRect({c.rect.x0 + 100, c.rect.y0 + 50, c.rect.x1 + 100, c.rect.y1 + 50}, RectOf(child));
    }
}

TEST_F(FrRectTest, TopAnchorMeasuresDownFromTheClientTop) {
    HFrame box = FrCreate(0, 0, 2, Q, 0, nullptr);
    FrSetRect(box, {0, 0}, {200, 100});
    HFrame child = FrCreate(box, 0, 1, P, 0, nullptr);
    // Both vertical edges count from the far side of the box's 100: y1 = 100 - 10 = 90 and y0 =
    // 100 - 30 = 70.
    Place(child, 0x12, 0, 30, 50, 10);
    Layout();
    EXPECT_FLOAT_EQ(70, RectOf(child).y0);
    EXPECT_FLOAT_EQ(90, RectOf(child).y1);
    // A top edge of height 0: the frame hangs down from it.
    FrSetMinSize(child, 0, 25);
    Place(child, 0x12, 0, 10, 50, 10);
    Layout();
    // With e2 and e4 both 10, both edges fall at 90; the minimum height 25 then moves y0 up to 65
    // and keeps y1.
    EXPECT_FLOAT_EQ(65, RectOf(child).y0);
    EXPECT_FLOAT_EQ(90, RectOf(child).y1);
}

TEST_F(FrRectTest, NoHorizontalAnchorKeepsTheCentreOffset) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    Place(child, kFrAnchorBottom, 30, 0, 70, 10);  // centre 20 right of the parent's
    Layout();
    // x0 = 200 - 30 = 170 and x1 = 200 + 70 = 270 in the client, which is 270..370 on the screen;
    // FrSetWidth keeps the centre at 220, so a width of 40 gives 200..240.
    ExpectRect({270, 50, 370, 60}, RectOf(child));
    FrSetWidth(child, 40);
    Layout();
    ExpectRect({300, 50, 340, 60}, RectOf(child));
    FrSetWidth(child, -5);  // becomes 1
    Layout();
    // The width of 1 keeps the same centre: 219.5..220.5, plus 100.
    ExpectRect({319.5f, 50, 320.5f, 60}, RectOf(child));
    // Anchored left, the left edge stays; anchored on both sides, nothing changes.
    Place(child, kFrAnchorLeft | kFrAnchorBottom, 30, 0, 70, 10);
    FrSetSize(child, {25, 5});
    Layout();
    ExpectRect({130, 50, 155, 55}, RectOf(child));
    // With these anchors FrSetSize keeps e3 and e4 and moves the other two: e1 = 70 + 25 = 95 and
    // e2 = 10 + 5 = 15.
    Place(child, kFrAnchorRight | kFrAnchorTop, 30, 0, 70, 10);
    FrSetSize(child, {25, 5});
    FrPlacement p;
    FrGetPlacement(child, &p);
    EXPECT_EQ(95.0f, p.e1);
    EXPECT_EQ(15.0f, p.e2);
    // With 0x1E all four edges stay as given.
    Place(child, 0x1E, 30, 0, 70, 10);
    FrSetSize(child, {25, 5});
    FrGetPlacement(child, &p);
    EXPECT_EQ(30.0f, p.e1);
    EXPECT_EQ(70.0f, p.e3);
}

TEST_F(FrRectTest, AnchoredRectsLandWhereAsked) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    Layout();  // the edge values follow the parent's current client size
    // Whatever the anchor set, the rect lands at (30, 40), 50 x 60, in the client, and
    // FrGetPlacementInfo returns those values with the parent's client size and the flags that
    // were passed.
    for (uint32_t anchors : {0x0u, 0x2u, 0x8u, 0xAu, 0x4u, 0x10u, 0x14u, 0x1Eu}) {
        SCOPED_TRACE(anchors);
        FrSetRectAnchored(child, {30, 40}, {50, 60}, anchors);
        Layout();
        ExpectRect({130, 90, 180, 150}, RectOf(child));
        Vec2 position, size, parentSize;
        uint32_t flags;
        FrGetPlacementInfo(child, &position, &size, &parentSize, &flags);
        EXPECT_FLOAT_EQ(30, position.x);
        EXPECT_FLOAT_EQ(40, position.y);
        EXPECT_FLOAT_EQ(50, size.x);
        EXPECT_FLOAT_EQ(60, size.y);
        EXPECT_FLOAT_EQ(400, parentSize.x);
        EXPECT_FLOAT_EQ(300, parentSize.y);
        EXPECT_EQ(anchors, flags);
    }
    // From the top: 20 right of the client's left edge, 40 below its top.
    FrSetPositionFromTop(child, {20, 40});
    Layout();
    // The size stays 50 x 60: x0 = 100 + 20 and y1 = 350 - 40 = 310.
    ExpectRect({120, 250, 170, 310}, RectOf(child));
    Vec2 fromTop = FrGetPositionFromTop(child);
    EXPECT_FLOAT_EQ(20, fromTop.x);
    EXPECT_FLOAT_EQ(40, fromTop.y);
    FrSetPosition(child, {5, 6});
    Layout();
    ExpectRect({105, 56, 155, 116}, RectOf(child));
    Vec2 position, size, parentSize;
    // Frame 0 stands for the root: its position is 0, and its size and its parent's size are both
    // the 1024 x 768 screen; a null flags pointer is accepted.
    FrGetPlacementInfo(0, &position, &size, &parentSize, nullptr);
    EXPECT_EQ(0.0f, position.x);
    EXPECT_FLOAT_EQ(1024, size.x);
    EXPECT_FLOAT_EQ(768, parentSize.y);
}

TEST_F(FrRectTest, OpenWidthIsMeasuredWithCode52) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    Place(child, kFrAnchorLeft | kFrAnchorBottom, 5, 0, 5, 20);  // width 0, height 20
    float in[4] = {2, 3, 4, 5};
    memcpy(insets, in, sizeof in);
    measureAnswer = {40, 7};
    Layout();
    // The answer plus the insets; the height stays the placement's.
    EXPECT_FLOAT_EQ(46, RectOf(child).x1 - RectOf(child).x0);
    EXPECT_FLOAT_EQ(20, RectOf(child).y1 - RectOf(child).y0);
    // Worked numbers: the answer 40 plus insets 2 + 4 gives a width of 46; the height offered is
    // 20 less the insets 3 + 5.
    ASSERT_EQ(1u, measured.size());
    EXPECT_FLOAT_EQ(1024 - 6, measured[0].availableWidth);  // the screen width, less the insets
    EXPECT_FLOAT_EQ(20 - 8, measured[0].availableHeight);
    // The client rect is the frame rect less the insets.
    ExpectRect({107, 53, 147, 65}, ClientOf(child));
    // A larger minimum wins.
    FrSetMinSize(child, 60, 0);
    // The minimum of 60 is more than 46, so it replaces the measured width.
    Layout();
    EXPECT_FLOAT_EQ(60, RectOf(child).x1 - RectOf(child).x0);

    // What FrMeasure offers: max(available, minimum) above 0, else 100000.
    static const struct {
        Vec2 available;
        float width, height;
    } kOffers[] = {{{30, 0}, 60 - 6, 100000 - 8}, {{80, 9}, 80 - 6, 9 - 8}, {{0, 5}, 100000 - 6, 0}};
    // {30, 0}: 30 is below the minimum 60, giving 60 - 6 = 54, and the zero height gives 100000 -
    // 8; {0, 5}: the zero width gives 100000 - 6 despite the minimum, and 5 - 8 ends at 0. The
    // size returned is always 40 + 6 by 7 + 8.
    for (const auto& o : kOffers) {
        measured.clear();
        Vec2 size;
        FrMeasure(&size, child, o.available);
        ASSERT_EQ(1u, measured.size());
        EXPECT_FLOAT_EQ(o.width, measured[0].availableWidth);
        EXPECT_FLOAT_EQ(o.height, measured[0].availableHeight);
        EXPECT_FLOAT_EQ(46, size.x);
        EXPECT_FLOAT_EQ(15, size.y);
    }
}

TEST_F(FrRectTest, WindowsStayOnTheScreen) {
    static const struct {
        uint32_t style;
        Vec2 position, size;
        FrRect rect;
    } kCases[] = {
        {0x20, {1000, 10}, {100, 50}, {924, 10, 1024, 60}},
        {0x20, {-30, 740}, {100, 50}, {0, 718, 100, 768}},
        {0x20, {-10, -10}, {2000, 900}, {0, 0, 1024, 768}},
        {0x30, {0, 0}, {200, 100}, {412, 334, 612, 434}},
    };
    // Worked rows: 1000 + 100 passes 1024, so x0 becomes 1024 - 100 = 924; a size larger than the
    // screen becomes the whole screen; the 0x30 row is centred at (1024 - 200) / 2 = 412 and (768
    // - 100) / 2 = 334.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame window = FrCreate(0, c.style, 7, P, 0, nullptr);
        FrSetRect(window, c.position, c.size);
        Layout();
        ExpectRect(c.rect, RectOf(window));
        // Destroying the window means no row starts with a window left over from the one before.
        FrDestroy(window);
    }
}

TEST_F(FrRectTest, AMoveIsCode48AndASizeChangeCode51) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    FrSetRect(child, {10, 20}, {30, 40});
    Layout();
    // The first layout both moves and lays out the frame; the moved record holds the position and
    // size relative to the parent's client and that client's 400 x 300.
    ASSERT_EQ(1, MovedCount(child));
    ASSERT_EQ(1, LaidOutCount(child));
    const FrMovedRecord& m = moved.back().record;
    EXPECT_FLOAT_EQ(10, m.x0);
    EXPECT_FLOAT_EQ(20, m.y0);
    EXPECT_FLOAT_EQ(30, m.width);
    EXPECT_FLOAT_EQ(40, m.height);
    EXPECT_FLOAT_EQ(400, m.parentWidth);
    EXPECT_FLOAT_EQ(300, m.parentHeight);

    // A change of position alone gives a move without a layout; FrRequestLayout gives the reverse,
    // and the forced bit is cleared once it is done.
    FrSetRect(child, {15, 20}, {30, 40});
    Layout();
    EXPECT_EQ(1, MovedCount(child));
    EXPECT_EQ(0, LaidOutCount(child));
    FrRequestLayout(child);
    Layout();
    EXPECT_EQ(0, MovedCount(child));
    ASSERT_EQ(1, LaidOutCount(child));
    EXPECT_EQ(0u, FrGetRecord(child)->state & kFrStateLayoutForced);

    // Within 0.1 per edge a rect is unchanged.
    FrSetRect(child, {15.05f, 19.95f}, {30, 40.04f});
    Layout();
    EXPECT_EQ(0, MovedCount(child));
    FrSetRect(child, {15.2f, 20}, {30, 40});
    Layout();
    EXPECT_EQ(1, MovedCount(child));
    EXPECT_EQ(0, LaidOutCount(child));
    FrSetRect(child, {15.2f, 20}, {30.5f, 40});
    Layout();
    ASSERT_EQ(1, LaidOutCount(child));
    const FrLaidOutRecord& l = laidOut.back().record;
    EXPECT_FLOAT_EQ(30.5f, l.clientWidth);
    EXPECT_FLOAT_EQ(40, l.clientHeight);
    ExpectRect({0, 0, 30.5f, 40}, l.frame);
}

// The child's rect is set before the box's, so the child is queued first; layout still handles the
// box first and then places the child at 10 + 1, 10 + 2 with size 3 x 4.
TEST_F(FrRectTest, AChildQueuedBeforeItsParentWaitsForIt) {
    HFrame box = FrCreate(0, 0, 2, X, 0, nullptr);
    HFrame child = FrCreate(box, 0, 1, P, 0, nullptr);
    FrSetRect(child, {1, 2}, {3, 4});
    FrSetRect(box, {10, 10}, {100, 100});  // the box now behind its child in the queue
    Layout();
    std::vector<HFrame> order;
    for (const Moved& m : moved)
        if (m.frame == box || m.frame == child)
            order.push_back(m.frame);
    EXPECT_EQ((std::vector<HFrame>{box, child}), order);
    ExpectRect({11, 12, 14, 16}, RectOf(child));
}

TEST_F(FrRectTest, ScrollOffsetsRoundAndMoveTheChildren) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    FrSetRect(child, {10, 20}, {30, 40});
    Layout();
    EXPECT_EQ(0u, FrGetRecord(parent)->state & kFrStateScrolled);
    // The first offset sets the scrolled bit and queues the parent and its child; it rounds to (2,
    // -4), so the child lands at 100 + 10 + 2 = 112 and 50 + 20 - 4 = 66.
    FrSetScrollOffset(parent, {2.4f, -3.6f});
    EXPECT_NE(0u, FrGetRecord(parent)->state & kFrStateScrolled);
    EXPECT_TRUE(Queued(parent));
    EXPECT_TRUE(Queued(child));
    Layout();
    ExpectRect({112, 66, 142, 106}, RectOf(child));
    // The same offset once rounded: nothing is queued.
    FrSetScrollOffset(parent, {1.6f, -4.4f});
    // (1.6, -4.4) rounds to the same (2, -4), so nothing is queued; (1.6, -5.4) rounds to (2, -5),
    // so only the child is queued, and it moves up to y 65.
    EXPECT_FALSE(Queued(parent));
    EXPECT_FALSE(Queued(child));
    FrSetScrollOffset(parent, {1.6f, -5.4f});
    EXPECT_FALSE(Queued(parent));
    EXPECT_TRUE(Queued(child));
    Layout();
    ExpectRect({112, 65, 142, 105}, RectOf(child));
    // The first call alone queues the frame, whatever the offset.
    HFrame other = FrCreate(0, 0, 3, Q, 0, nullptr);
    FrSetRect(other, {0, 0}, {10, 10});
    Layout();
    FrSetScrollOffset(other, {0, 0});
    EXPECT_NE(0u, FrGetRecord(other)->state & kFrStateScrolled);
    EXPECT_TRUE(Queued(other));
}

TEST_F(FrRectTest, HitTestEdgesAndCodes) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    FrSetRect(child, {100, 100}, {100, 50});  // 200..300 x 150..200 on the screen
    float in[4] = {10, 5, 10, 5};
    memcpy(insets, in, sizeof in);
    Layout();
    // Hits include the near edges and exclude the far ones: 200 and 150 hit, while 300, 200 and
    // 199.9 miss.
    static const struct {
        Vec2 point;
        int32_t result;
    } kPoints[] = {
        {{200, 150}, 1}, {{299.9f, 199.9f}, 1}, {{300, 160}, 0}, {{250, 200}, 0}, {{199.9f, 160}, 0},
    };
    for (const auto& p : kPoints) {
        SCOPED_TRACE(p.point.x);
        frameHits.clear();
        clientHits.clear();
        EXPECT_EQ(p.result, FrHitTest(child, p.point));
        ASSERT_EQ(1u, frameHits.size());
        // The frame hook gets the point relative to the frame's corner (200, 150) and the full 100
        // x 50.
        EXPECT_FLOAT_EQ(p.point.x - 200, frameHits[0].x);
        EXPECT_FLOAT_EQ(p.point.y - 150, frameHits[0].y);
        EXPECT_FLOAT_EQ(100, frameHits[0].width);
        EXPECT_FLOAT_EQ(50, frameHits[0].height);
        // Code 20 only while the result is 1, in client coordinates.
        ASSERT_EQ(p.result == 1 ? 1u : 0u, clientHits.size());
        if (p.result == 1) {
            // Client coordinates start after the insets, at (210, 155); 100 - 20 by 50 - 10 gives
            // 80 x 40.
            EXPECT_FLOAT_EQ(p.point.x - 210, clientHits[0].x);
            EXPECT_FLOAT_EQ(p.point.y - 155, clientHits[0].y);
            EXPECT_FLOAT_EQ(80, clientHits[0].width);
            EXPECT_FLOAT_EQ(40, clientHits[0].height);
        }
    }
    // A nonclient answer to code 21 is the result, and code 20 is not sent.
    frameHitAnswer = 7;
    frameHits.clear();
    clientHits.clear();
    EXPECT_EQ(7, FrHitTest(child, {250, 170}));
    EXPECT_EQ(1u, frameHits.size());
    EXPECT_EQ(0u, clientHits.size());
    frameHitAnswer = -1;

    // Outside the clip rect the parent gives: 0 without asking the frame.
    FrSetScrollOffset(parent, {0, 0});  // the parent now clips to its client rect
    // The child now spans 450..550, past the parent's right edge at 500: the point 520 is clipped
    // away before any hook runs, while 470 still hits.
    FrSetRect(child, {350, 100}, {100, 50});  // 450..550: partly right of the parent
    Layout();
    frameHits.clear();
    EXPECT_EQ(0, FrHitTest(child, {520, 160}));
    EXPECT_EQ(0u, frameHits.size());
    EXPECT_EQ(1, FrHitTest(child, {470, 160}));
}

TEST_F(FrRectTest, RelayoutAllLaysOutEveryFrameAgain) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    FrSetRect(child, {10, 20}, {30, 40});
    Layout();
    Layout();
    EXPECT_EQ(0, MovedCount(child));
    // The second Layout above found nothing to do; FrRelayoutAll clears the laid-out bit, so the
    // next pass moves the child and lays it out again.
    FrRelayoutAll();
    EXPECT_EQ(0u, FrGetRecord(child)->state & kFrStateLaidOut);
    Layout();
    EXPECT_EQ(1, MovedCount(child));
    EXPECT_EQ(1, LaidOutCount(child));
    EXPECT_NE(0u, FrGetRecord(child)->state & kFrStateLaidOut);
}

TEST_F(FrRectTest, StyleFillParentTakesTheParentsClientRect) {
    HFrame child = FrCreate(parent, kFrStyleFillParent, 1, P, 0, nullptr);
    // The rect set here is ignored and the child takes the parent's client, 100..500 x 50..350;
    // the parent has no scroll offset, so the child's clip rect is the whole screen.
    FrSetRect(child, {1, 2}, {3, 4});
    Layout();
    ExpectRect({100, 50, 500, 350}, RectOf(child));
    FrRect clip;
    FrGetClipRect(&clip, child);
    ExpectRect({0, 0, 1024, 768}, clip);
}

TEST_F(FrRectTest, InvalidatingASizeTellsTheParentsAndQueuesWhatIsNotFixed) {
    HFrame box = FrCreate(parent, 0, 2, X, 0, nullptr);
    FrSetRect(box, {0, 0}, {100, 100});
    HFrame child = FrCreate(box, kFrStyleMeasureParent | kFrStyleLayoutParent, 1, P, 0, nullptr);
    // Creation already asked for the box's layout.
    EXPECT_NE(0u, FrGetRecord(box)->state & kFrStateLayoutForced);
    Layout();
    EXPECT_EQ(1, MovedCount(child));
    EXPECT_EQ(1, LaidOutCount(box));
    EXPECT_FALSE(Queued(child));

    s_calls.clear();
    FrInvalidateSize(child);
    // The box's size first (its notification 4 to itself and its parent),
    // then the child's own.
    std::vector<std::pair<HFrame, uint32_t>> notes;
    // Each note packs the code and the notification as code * 100 + notify, so a single vector
    // checks both the order of frames and the codes.
    for (const Call& c : s_calls)
        if (c.code == kFrCodeOwnNotify.code || c.code == kFrCodeChildNotify.code)
            notes.push_back({c.frame, c.code * 100 + c.notify});
    EXPECT_EQ((std::vector<std::pair<HFrame, uint32_t>>{{box, 4704}, {parent, 4604}, {child, 4704}, {box, 4604}}),
              notes);
    // The box is forced to lay out again.
    EXPECT_NE(0u, FrGetRecord(box)->state & kFrStateLayoutForced);
    // The child's size is open (its form gives none): it is measured again.
    EXPECT_TRUE(Queued(child));
    Layout();
    // Once FrSetRect gives the child a size, that size is no longer open, so invalidating it does
    // not queue the child.
    FrSetRect(child, {1, 1}, {5, 5});
    Layout();
    FrInvalidateSize(child);
    EXPECT_FALSE(Queued(child));

    // Destroying it re-measures the box again.
    s_calls.clear();
    FrDestroy(child);
    int measures = 0;
    // Destroying the child sends the box exactly one measure notification under the child-notify
    // code and queues the box.
    for (const Call& c : CallsWith(kFrCodeChildNotify.code))
        measures += c.notify == kFrNotifyMeasure.code;
    EXPECT_EQ(1, measures);
    EXPECT_TRUE(Queued(box));
}

TEST_F(FrRectTest, ClipRectsAndTheEmptyState) {
    FrSetScrollOffset(parent, {0, 0});  // the parent clips to its client rect
    HFrame inside = FrCreate(parent, 0, 1, P, 0, nullptr);
    HFrame viewport = FrCreate(parent, kFrStyleViewport, 2, P, 0, nullptr);
    HFrame overlay = FrCreate(parent, kFrStyleOverlay, 3, P, 0, nullptr);
    FrSetRect(inside, {350, 250}, {100, 100});   // 450..550 x 300..400
    FrSetRect(viewport, {350, 250}, {100, 100});
    FrSetRect(overlay, {450, 10}, {100, 100});   // wholly right of the parent
    Layout();
    FrRect clip;
    // The parent and a plain child clip to the parent's client; the viewport clips to its own
    // 450..550 x 300..400 cut by that client, which leaves 450..500 x 300..350; the overlay clips
    // to the screen.
    FrGetClipRect(&clip, parent);
    ExpectRect({100, 50, 500, 350}, clip);
    FrGetClipRect(&clip, inside);
    ExpectRect({100, 50, 500, 350}, clip);
    FrGetClipRect(&clip, viewport);
    ExpectRect({450, 300, 500, 350}, clip);
    FrGetClipRect(&clip, overlay);
    ExpectRect({0, 0, 1024, 768}, clip);
    EXPECT_EQ(0u, FrGetRecord(inside)->state & kFrStateEmptyRect);
    // An overlay is measured against the screen, not its parent.
    EXPECT_EQ(0u, FrGetRecord(overlay)->state & kFrStateEmptyRect);
    // At x 410 the child spans 510..530, wholly right of the parent's 500, so the empty bit is
    // set; at 390 it spans 490..510 and overlaps, so the bit clears; a width of 0 sets it again.
    FrSetRect(inside, {410, 10}, {20, 20});
    Layout();
    EXPECT_NE(0u, FrGetRecord(inside)->state & kFrStateEmptyRect);
    FrSetRect(inside, {390, 10}, {20, 20});
    Layout();
    EXPECT_EQ(0u, FrGetRecord(inside)->state & kFrStateEmptyRect);
    FrSetRect(inside, {10, 10}, {0, 20});
    Layout();
    EXPECT_NE(0u, FrGetRecord(inside)->state & kFrStateEmptyRect);
}

TEST_F(FrRectTest, MinimumAndMaximumSizes) {
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    Vec2 size;
    FrGetMinSize(&size, child);
    EXPECT_EQ(0.0f, size.x);
    FrSetMinSize(child, 12, 0);
    FrSetMaxSize(child, 300, 200);
    FrGetMinSize(&size, child);
    EXPECT_EQ(12.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
    FrGetMaxSize(&size, child);
    EXPECT_EQ(300.0f, size.x);
    EXPECT_EQ(200.0f, size.y);
    Layout();
    // An unchanged value queues nothing.
    FrSetMinSize(child, 12, 0);
    FrSetMaxSize(child, 300, 200);
    EXPECT_FALSE(Queued(child));
    // Changing the maximum by a single unit is enough to queue the frame.
    FrSetMaxSize(child, 301, 200);
    EXPECT_TRUE(Queued(child));
}

TEST_F(FrRectTest, DefaultSizeRaisesTheLaidOutSizeAndAZeroWidthKeepsTheWidth) {
    // A frame placed without a size that measures 20 x 10.
    HFrame child = FrCreate(parent, 0, 1, P, 0, nullptr);
    measureAnswer = {20, 10};
    Place(child, kFrAnchorLeft | kFrAnchorBottom, 10, 10, 10, 10);
    // With no size given, the frame takes the measured 20 x 10 at x0 = 100 + 10 and y0 = 50 + 10.
    Layout();
    ExpectRect({110, 60, 130, 70}, RectOf(child));

    static const struct {
        Vec2 set;
        float width, height;  // the default size afterwards, and the laid-out size
    } kCases[] = {
        {{240, 200}, 240, 200},
        {{0, 50}, 240, 50},        // the width stays
        {{0.4f, 60.6f}, 240, 61},  // rounded to whole units; 0.4 is a width of 0
        {{5, 0}, 5, 0},            // below the measured size: the measure wins
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.set.x);
        SCOPED_TRACE(c.set.y);
        // FrSetDefaultSize writes the minimum size that FrGetMinSize reads back and queues the
        // frame each time; the laid-out size is the larger of that size and the measured 20 x 10.
        // A width of 0, or 0.4 rounded to 0, keeps the old width, but a height of 0 is taken as
        // given, as the {5, 0} row shows.
        FrSetDefaultSize(child, c.set);
        EXPECT_TRUE(Queued(child));
        Vec2 size;
        FrGetMinSize(&size, child);
        EXPECT_EQ(c.width, size.x);
        EXPECT_EQ(c.height, size.y);
        Layout();
        EXPECT_FLOAT_EQ(std::max(c.width, 20.0f), RectOf(child).x1 - RectOf(child).x0);
        EXPECT_FLOAT_EQ(std::max(c.height, 10.0f), RectOf(child).y1 - RectOf(child).y0);
    }
    // The same size again lays nothing out.
    FrSetDefaultSize(child, {0, 0});
    // {0, 0} keeps the width 5 and repeats the height 0, so nothing changes and the frame is not
    // queued.
    EXPECT_FALSE(Queued(child));
}

}  // namespace
