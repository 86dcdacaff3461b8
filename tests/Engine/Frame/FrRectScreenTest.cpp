/*
 * Checks the screen-size, snapping and coordinate helpers and the rect docking helpers. A fixture
 * records every screen-size broadcast and restores a 1024 x 768 screen after each test, so tests
 * may change the size freely. The screen tests set a pixel size, then read back the layout size,
 * the UI scale, snapped values, converted points and the projection and view transforms built for
 * a viewport frame. The docking tests feed a container rect through FrRectInsetAccumulate, FrDock
 * and FrDockMeasure, using frames whose measure hook answers from a table. A death test checks
 * that rejected arguments end the process.
 */
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "GrTransform.h"
#include <cmath>
#include <vector>

namespace {

using namespace FrTest;

// Codes delivered to Receive, in arrival order; it is at file scope because Receive is a plain
// function with no test object to write to.
std::vector<uint32_t> s_broadcasts;
void Receive(uint32_t code, uintptr_t, uintptr_t) { s_broadcasts.push_back(code); }

class FrScreen : public FrFixture {
protected:
    // Clearing after registering drops anything an earlier test recorded, so each test sees only
    // its own broadcasts.
    void SetUp() override {
        FrFixture::SetUp();
        FrRegisterBroadcast(Receive, kFrCodeScreenSize);
        s_broadcasts.clear();
    }
    // Unregistering first keeps the restore below out of the list, and the restore makes every
    // test start from 1024 x 768 whatever the last one set.
    void TearDown() override {
        FrUnregisterBroadcast(Receive, kFrCodeScreenSize);
        FrSetScreenSize(1024, 768);
        FrFixture::TearDown();
    }
};
using FrRectDock = FrScreen;
using FrRectDockDeathTest = FrScreen;

// Expected values worked out by hand in single precision: W / m and
// H / m with m = min(w / 792, h / 536), then / d.
TEST_F(FrScreen, SizesAndScales) {
    // Each row gives a pixel size and the layout size and scale expected; for 800 x 500, 800 / 792
    // = 1.01 and 500 / 536 = 0.933, so m = 0.933 and the layout is 857.4 x 536 at scale 1.
    static const struct {
        uint32_t w, h;
        float width, height, scale;
    } kCases[] = {
        {1024, 768, 1024, 768, 1},                                  // diagonal 1280: no factor
        {1000, 700, 1000 / 0.9f, 700 / 0.9f, 1 / 0.9f},             // diagonal about 1221
        {640, 480, 792, 480 / (640 / 792.0f), 1},                   // m = 0.808: 792 x 594
        {800, 500, 800 / (500 / 536.0f), 536, 1},                   // m = 0.933 by the height
        {1280, 1024, 1280, 1024, 1},
        {0, 0, 0, 0, 1},                                            // m = 0: stays 0 x 0
    };
    for (const auto& c : kCases) {
        // The pixel widths differ in every row, so the width alone names the failing row.
        SCOPED_TRACE(c.w);
        FrSetScreenSize(c.w, c.h);
        Vec2 size;
        FrGetScreenSize(&size);
        EXPECT_FLOAT_EQ(c.width, size.x);
        EXPECT_FLOAT_EQ(c.height, size.y);
        EXPECT_FLOAT_EQ(c.scale, FrGetUiScale());
    }
    // Two rows are checked again against decimal values that do not come from the table's float
    // expressions: 1000 / 0.9 = 1111.1 and 700 / 0.9 = 777.8.
    FrSetScreenSize(640, 480);
    Vec2 size;
    FrGetScreenSize(&size);
    EXPECT_NEAR(792, size.x, 0.001);
    EXPECT_NEAR(594, size.y, 0.001);
    FrSetScreenSize(1000, 700);
    FrGetScreenSize(&size);
    EXPECT_NEAR(1111.1, size.x, 0.05);
    EXPECT_NEAR(777.8, size.y, 0.05);
    EXPECT_NEAR(1.111, FrGetUiScale(), 0.001);
}

TEST_F(FrScreen, OnlyANewPixelSizeIsBroadcast) {
    // Setting the current size first and then clearing means the next two calls are both real
    // changes.
    FrSetScreenSize(1024, 768);
    s_broadcasts.clear();
    FrSetScreenSize(1000, 700);
    FrSetScreenSize(1024, 768);
    EXPECT_EQ((std::vector<uint32_t>{69, 69}), s_broadcasts);
    // Repeating the size the screen already has adds nothing: the count stays at two.
    FrSetScreenSize(1024, 768);
    EXPECT_EQ(2u, s_broadcasts.size());
    // The root takes the screen size at the next layout.
    FrRelayoutAll();
    // The FrRelayoutAll just before marks every frame for layout again, so this pass gives the
    // root the current 1024 x 768.
    FrLayoutAll();
    const FrRect& root = FrGetRoot()->rect.frame;
    EXPECT_EQ(1024.0f, root.x1);
    EXPECT_EQ(768.0f, root.y1);
}

TEST_F(FrScreen, SnappingAtScaleOne) {
    FrSetScreenSize(1024, 768);
    EXPECT_EQ(10.0f, FrScaleRound(10.005f));
    EXPECT_EQ(11.0f, FrScaleRound(10.02f));
    EXPECT_EQ(10.0f, FrScaleRound(10.0f));
    EXPECT_EQ(-3.0f, FrScaleRound(-3.5f));
    Vec2 p;
    FrSnapPoint(&p, {10.4f, -2.6f});
    EXPECT_EQ(10.0f, p.x);
    EXPECT_EQ(-3.0f, p.y);
}

TEST_F(FrScreen, SnappingAtOtherScales) {
    // 1000 x 700: s = 1/0.9 units per pixel; 10 units are 9 pixels.
    FrSetScreenSize(1000, 700);
    float s = 1 / 0.9f;
    // 10 units are exactly 9 pixels and stay; 10.1 units are 9.09 pixels, rounded up to 10 pixels,
    // which is 10 * s units.
    EXPECT_FLOAT_EQ(9 * s, FrScaleRound(10.0f));
    EXPECT_FLOAT_EQ(10 * s, FrScaleRound(10.1f));
    Vec2 p;
    // 10.6 units are 9.54 pixels; the nearest whole pixel is 10, so y becomes 10 * s.
    FrSnapPoint(&p, {10.0f, 10.6f});
    EXPECT_FLOAT_EQ(9 * s, p.x);
    EXPECT_FLOAT_EQ(10 * s, p.y);
    // 640 x 480: the shrink is not part of the scale: whole layout units.
    FrSetScreenSize(640, 480);
    // The scale is 1 here, so the results match the scale-one test: 10.02 rounds up to 11, and
    // 10.4 and 10.6 snap to 10 and 11.
    EXPECT_EQ(11.0f, FrScaleRound(10.02f));
    FrSnapPoint(&p, {10.4f, 10.6f});
    EXPECT_EQ(10.0f, p.x);
    EXPECT_EQ(11.0f, p.y);
}

TEST_F(FrScreen, PointsBetweenFrames) {
    FrSetScreenSize(1024, 768);
    HFrame a = FrCreate(0, 0, 1, P, 0, nullptr);
    HFrame b = FrCreate(a, 0, 1, P, 0, nullptr);
    FrSetRect(a, {100, 50}, {400, 300});
    FrSetRect(b, {10, 20}, {30, 40});
    FrLayoutAll();
    Vec2 out;
    // The arguments are the result, the frame the point is given in, the point, and the frame to
    // express it in: b sits at (10, 20) inside a, so (1, 2) becomes (11, 22).
    FrScreenToFrame(&out, b, {1, 2}, a);
    EXPECT_FLOAT_EQ(11, out.x);
    EXPECT_FLOAT_EQ(22, out.y);
    // Frame 0 gives screen coordinates; b's screen origin is (100 + 10, 50 + 20) = (110, 70), so
    // (200, 100) becomes (90, 30).
    FrScreenToFrame(&out, 0, {200, 100}, b);
    EXPECT_FLOAT_EQ(90, out.x);
    EXPECT_FLOAT_EQ(30, out.y);
    // The origin of a, expressed in root coordinates, is its own position (100, 50).
    FrScreenToFrame(&out, a, {0, 0}, Root());
    EXPECT_FLOAT_EQ(100, out.x);
    EXPECT_FLOAT_EQ(50, out.y);
    // View coordinates run from -1 to 1 across b's 30 x 40 rect, and the results are relative to
    // b: x = (in + 1) / 2 * 30, so (0, 0.5) lands at (15, 30).
    static const struct {
        Vec2 in, out;
    } kView[] = {{{-1, -1}, {0, 0}}, {{1, 1}, {30, 40}}, {{0, 0.5f}, {15, 30}}};
    for (const auto& v : kView) {
        FrFromViewCoords(&out, b, v.in);
        EXPECT_FLOAT_EQ(v.out.x, out.x);
        EXPECT_FLOAT_EQ(v.out.y, out.y);
    }
}

TEST_F(FrScreen, ViewProjectionTakesTheAngleAsAFourByThreeDiagonal) {
    FrSetScreenSize(1024, 768);
    HFrame view = FrCreate(0, kFrStyleViewport, 1, P, 0, nullptr);
    FrSetRect(view, {0, 0}, {300, 200});  // aspect 1.5
    FrLayoutAll();
    // In radians, as std::tan takes them; t is the tangent of half the angle.
    const float fov = 0.5235988f;
    const float t = std::tan(fov / 2);
    // Kind 0 as given; kinds 1 and 2 first become the width and height
    // measures of a 4:3 picture whose diagonal spans fov: tan x 4/5, x 3/5.
    static const struct {
        uint32_t kind;
        float across, up;
    } kKinds[] = {
        {0, 1.5f / std::sqrt(1.5f * 1.5f + 1), 1 / std::sqrt(1.5f * 1.5f + 1)},
        {1, 0.8f, 0.8f / 1.5f},
        {2, 0.6f * 1.5f, 0.6f},
    };
    // Kind 0 spreads the angle over the view's own diagonal: at aspect 1.5 the diagonal is
    // sqrt(3.25) = 1.80, so across is 1.5 / 1.80 = 0.83 of t. Kinds 1 and 2 fix one axis and
    // derive the other from the aspect: 0.8 / 1.5 = 0.533 and 0.6 * 1.5 = 0.9.
    for (const auto& k : kKinds) {
        SCOPED_TRACE(k.kind);
        FrSetViewProjection(view, k.kind, fov, 1000);
        float tangents[2];
        // tangents[0] is compared with the across value and tangents[1] with the up value.
        GrTransformGetFovTangents(tangents);
        EXPECT_NEAR(t * k.across, tangents[0], 1e-5);
        EXPECT_NEAR(t * k.up, tangents[1], 1e-5);
    }
    // An empty clip rect leaves the identity.
    FrSetRect(view, {0, 0}, {0, 200});
    FrLayoutAll();
    FrSetViewProjection(view, 1, fov, 1000);
    // Only the top three rows of the projection are compared with the identity.
    const GrXform* x = GrTransformGetCurrent(kGrTransformProjection);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(r == c ? 1.0f : 0.0f, x->m[r][c]);
}

TEST_F(FrScreen, DrawTransformsSnapTheClipRectOutward) {
    FrSetScreenSize(1024, 768);
    HFrame f = FrCreate(0, kFrStyleViewport, 1, P, 0, nullptr);
    FrSetRect(f, {10.3f, 20.6f}, {100, 50});  // 10.3..110.3 x 20.6..70.6
    FrLayoutAll();
    FrSetDrawTransforms(f);
    // The clip rect 10..111 x 20..71 onto -1..1.
    Vec3 corners[2] = {{10, 20, 0}, {111, 71, 0}};
    // The projection uses the clip rect with its edges snapped outward (10.3 down to 10, 110.3 up
    // to 111, 20.6 down to 20, 70.6 up to 71) and maps it onto -1..1 on both axes.
    GrTransformPoints(kGrTransformProjection, 0, 2, corners);
    EXPECT_NEAR(-1, corners[0].x, 1e-5);
    EXPECT_NEAR(-1, corners[0].y, 1e-5);
    EXPECT_NEAR(1, corners[1].x, 1e-5);
    EXPECT_NEAR(1, corners[1].y, 1e-5);
    // The view moves by the client corner in whole pixels: (10, 21).
    Vec3 origin = {0, 0, 0};
    // The view offset instead rounds the corner to the nearest unit, so its y is 21 while the clip
    // edge is 20.
    GrTransformPoints(kGrTransformView, 0, 1, &origin);
    EXPECT_FLOAT_EQ(10, origin.x);
    EXPECT_FLOAT_EQ(21, origin.y);
}

// Per the table, each edge bit moves one rect edge inward by the amount, stopping at the opposite
// edge, and adds the distance actually moved to size on that axis. In the 0xC row the first edge
// moves 60, the second stops against it after 40, and 100 is added in all.
TEST_F(FrRectDock, InsetsStopAtTheOppositeEdge) {
    static const struct {
        uint32_t edges;
        float amount;
        FrRect rect;
        Vec2 lost;
    } kCases[] = {
        {0x1, 5, {0, 5, 100, 50}, {0, 5}},     {0x1, 80, {0, 50, 100, 50}, {0, 50}},
        {0x4, 30, {30, 0, 100, 50}, {30, 0}},  {0x4, 130, {100, 0, 100, 50}, {100, 0}},
        {0x8, 130, {0, 0, 0, 50}, {100, 0}},   {0x10, 60, {0, 0, 100, 0}, {0, 50}},
        {0x1D, 10, {10, 10, 90, 40}, {20, 20}}, {0xC, 60, {60, 0, 60, 50}, {100, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.edges);
        FrRect r = {0, 0, 100, 50};
        // Starting at (1, 2) shows that the function adds to size instead of overwriting it.
        Vec2 size = {1, 2};
        FrRectInsetAccumulate(c.edges, &r, c.amount, &size);
        EXPECT_EQ(c.rect.x0, r.x0);
        EXPECT_EQ(c.rect.y0, r.y0);
        EXPECT_EQ(c.rect.x1, r.x1);
        EXPECT_EQ(c.rect.y1, r.y1);
        EXPECT_EQ(1 + c.lost.x, size.x);
        EXPECT_EQ(2 + c.lost.y, size.y);
    }
}

// Frames P answer code 52 with the size in their user data's table.
class FrDockFrames : public FrRectDock {
protected:
    // Static so the hook lambda, which captures nothing, can reach it; a measures 30 x 10 and b 50
    // x 20, as the expected rects below show.
    static inline std::vector<Vec2> s_sizes;
    void SetUp() override {
        FrRectDock::SetUp();
        FrSetScreenSize(1024, 768);
        s_sizes = {{30, 10}, {50, 20}};
        // Only measure requests are answered: the size chosen by the frame's child id is written
        // through the record's size pointer.
        s_behaviour[0].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code == kFrCodeMeasure.code)
                *reinterpret_cast<FrMeasureRecord*>(w)->size = s_sizes[size_t(FrGetChildId(m->frame))];
        };
        box = FrCreate(0, 0, 1, Q, 0, nullptr);
        FrSetRect(box, {0, 0}, {200, 100});
        a = FrCreate(box, 0, 0, P, 0, nullptr);
        b = FrCreate(box, 0, 1, P, 0, nullptr);
        FrLayoutAll();
    }
    HFrame box = 0, a = 0, b = 0;
    static const FrRect& RectOf(HFrame f) { return FrGetRecord(f)->rect.frame; }
};

TEST_F(FrDockFrames, StacksUpFromTheBottomAndDownFromTheTop) {
    static const struct {
        uint32_t flags;
        FrRect a, b, left;
    } kCases[] = {
        {0x1 | 0x20 | 0x100, {0, 0, 200, 10}, {0, 10, 200, 30}, {0, 30, 200, 100}},
        {0x10 | 0x20 | 0x100, {0, 90, 200, 100}, {0, 70, 200, 90}, {0, 0, 200, 70}},
        // Side by side from the left, each as high as the container.
        {0x4 | 0x40 | 0x80, {0, 0, 30, 100}, {30, 0, 80, 100}, {80, 0, 200, 100}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        // The container is reset for each case; each FrDock call takes its frame's measured size
        // from the container and shrinks the container by it, so b lands after a. In the first
        // case a takes y 0..10, b takes 10..30, and 30..100 is left.
        FrRect container = {0, 0, 200, 100};
        FrDockSize out[2] = {};
        FrDock(a, c.flags, &container, &out[0]);
        FrDock(b, c.flags, &container, &out[1]);
        // Laying out checks that the frames really got the rects FrDock reported in out.
        FrLayoutAll();
        for (int i = 0; i < 2; ++i) {
            const FrRect& want = i ? c.b : c.a;
            const FrRect& got = RectOf(i ? b : a);
            EXPECT_EQ(want.x0, got.x0);
            EXPECT_EQ(want.y0, got.y0);
            EXPECT_EQ(want.x1, got.x1);
            EXPECT_EQ(want.y1, got.y1);
            EXPECT_EQ(want.x0, out[i].x);
            EXPECT_EQ(want.y0, out[i].y);
            EXPECT_EQ(want.x1 - want.x0, out[i].outWidth);
            EXPECT_EQ(want.y1 - want.y0, out[i].outHeight);
        }
        EXPECT_EQ(c.left.x0, container.x0);
        EXPECT_EQ(c.left.y0, container.y0);
        EXPECT_EQ(c.left.x1, container.x1);
        EXPECT_EQ(c.left.y1, container.y1);
    }
}

TEST_F(FrDockFrames, MeasureSumsTheStackAndKeepsTheWidest) {
    FrRect container = {0, 0, 200, 100};
    Vec2 total = {0, 0};
    // The heights add up (10 + 20 = 30) and the width is the widest seen (50); the container
    // shrinks as docking would, but no size record is passed.
    FrDockMeasure(a, 0x4 | 0x1 | 0x100, &container, &total, nullptr);
    FrDockMeasure(b, 0x4 | 0x1 | 0x100, &container, &total, nullptr);
    EXPECT_EQ(50.0f, total.x);
    EXPECT_EQ(30.0f, total.y);
    EXPECT_EQ(30.0f, container.y0);
    // Placing nothing: the frames keep their placements.
    FrPlacement p;
    FrGetPlacement(a, &p);
    EXPECT_EQ(kFrAnchorForm, p.flags);
    // A fixed and a bounded size from the size record.
    container = {0, 0, 200, 100};
    FrDockSize fixed = {kFrDockWidthFixed | kFrDockHeightAtLeast, 70, 15, 0, 0, 0, 0};
    // a measures 30 x 10: the fixed width 70 replaces 30 and the lower bound 15 raises 10, so the
    // frame sits at x 200 - 70 = 130 and y 100 - 15 = 85.
    FrDock(a, 0x8 | 0x10, &container, &fixed);
    EXPECT_EQ(130.0f, fixed.x);
    EXPECT_EQ(85.0f, fixed.y);
    EXPECT_EQ(70.0f, fixed.outWidth);
    EXPECT_EQ(15.0f, fixed.outHeight);
    FrDockSize centred = {kFrDockWidthAtMost, 20, 0, 0, 0, 0, 0};
    // b measures 50 x 20; the upper bound caps the width at 20 and the frame is centred: (200 -
    // 20) / 2 = 90 and (100 - 20) / 2 = 40.
    FrDock(b, 0x2, &container, &centred);
    EXPECT_EQ(90.0f, centred.x);
    EXPECT_EQ(40.0f, centred.y);
    EXPECT_EQ(20.0f, centred.outWidth);
}

// Each call is rejected and ends the process with exit code 1 and a message naming
// FrRectScreen.cpp with a line number: 0x1 or 0x4 alone, an inverted container, an inset with 0x2,
// and a conversion from a frame to itself.
TEST_F(FrRectDockDeathTest, NoHorizontalFlag) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    FrRect container = {0, 0, 10, 10};
    EXPECT_EXIT(FrDock(f, 0x1, &container, nullptr), testing::ExitedWithCode(1),
                "FrRectScreen\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(FrDock(f, 0x4, &container, nullptr), testing::ExitedWithCode(1),
                "FrRectScreen\\.cpp\\(\\d+\\)");
    FrRect inverted = {10, 0, 0, 10};
    EXPECT_EXIT(FrDock(f, 0x5, &inverted, nullptr), testing::ExitedWithCode(1), "FrRectScreen\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(FrRectInset(0x2, &container, 1), testing::ExitedWithCode(1), "FrRectScreen\\.cpp\\(\\d+\\)");
    Vec2 out;
    EXPECT_EXIT(FrScreenToFrame(&out, f, {0, 0}, f), testing::ExitedWithCode(1), "FrRectScreen\\.cpp\\(\\d+\\)");
}

}  // namespace
