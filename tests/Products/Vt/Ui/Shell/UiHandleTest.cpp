#include "FrCodes.h"
#include "UiCustomiseTestSupport.h"
#include "UiHandle.h"
#include "FrLocal.h"
#include <gtest/gtest.h>

namespace {

const FrRect kRect = {100, 200, 300, 350};  // middle points x 200, y 275

TEST(UiCtlPlace, HitTestOfEveryGrab) {
    static const struct {
        const char* what;
        Vec2 point;
        uint32_t grab;
    } kCases[] = {
        {"x0 y1 corner", {100, 350}, 4},
        {"x1 y1 corner", {300, 350}, 5},
        {"x1 y0 corner", {300, 200}, 6},
        {"x0 y0 corner", {100, 200}, 7},
        {"corner inside the body", {103, 203}, 7},
        {"corner square's outer edge", {96, 196}, 7},
        {"just outside a corner square", {95.5f, 195.5f}, 0},
        {"middle of y1", {200, 350}, 8},
        {"middle of x1", {300, 275}, 9},
        {"middle of y0", {200, 200}, 10},
        {"middle of x0", {100, 275}, 11},
        {"near the middle of x0", {97, 278}, 11},
        {"body", {150, 300}, 12},
        {"body beside a middle square", {205, 205}, 12},
        {"outside", {50, 50}, 0},
        {"outside beyond x1", {305, 300}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.grab, UiCtlPlaceHitTest(kRect, c.point));
    }
}

// A window whose measured size is smaller than the proposal keeps the
// edges opposite the grabbed ones.
TEST(UiCtlPlace, ResizeKeepsTheOppositeEdges) {
    const float proposed[4] = {50, 60, 200, 100};  // x1 250, y1 160
    static const struct {
        uint32_t grab;
        Vec2 measured, position, size;
    } kCases[] = {
        {7, {150, 80}, {100, 80}, {150, 80}},    // x1 and y1 stay
        {4, {150, 80}, {100, 60}, {150, 80}},    // x1 and y0 stay
        {5, {150, 80}, {50, 60}, {150, 80}},     // x0 and y0 stay
        {6, {150, 80}, {50, 80}, {150, 80}},     // x0 and y1 stay
        {8, {150, 80}, {50, 60}, {150, 80}},
        {9, {150, 80}, {50, 80}, {150, 80}},
        {10, {150, 80}, {50, 80}, {150, 80}},
        {11, {150, 80}, {100, 80}, {150, 80}},
        {7, {0, 0}, {50, 60}, {200, 100}},       // nothing measured: the proposal
        {7, {0, 70}, {50, 90}, {200, 70}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "grab " << c.grab << " measured " << c.measured.x << "x" << c.measured.y);
        Vec2 position = {-1, -1}, size = {-1, -1};
        UiCtlPlaceResize(c.grab, proposed, c.measured, &position, &size);
        EXPECT_FLOAT_EQ(c.position.x, position.x);
        EXPECT_FLOAT_EQ(c.position.y, position.y);
        EXPECT_FLOAT_EQ(c.size.x, size.x);
        EXPECT_FLOAT_EQ(c.size.y, size.y);
    }
}

TEST(UiCtlPlace, OutlineColours) {
    EXPECT_EQ(0xFFFFFF00u, UiCtlPlaceOutlineColour(true, true));
    EXPECT_EQ(0xFFFFFF00u, UiCtlPlaceOutlineColour(true, false));
    EXPECT_EQ(0xFFFFFFFFu, UiCtlPlaceOutlineColour(false, true));
    EXPECT_EQ(0xFFC8C8C8u, UiCtlPlaceOutlineColour(false, false));
}

// The body and no grab move the window: its x0 and y1 edges follow the
// proposal whatever size it takes.
TEST(UiCtlPlace, ResizeOfTheBodyKeepsX0AndY1) {
    const float proposed[4] = {50, 60, 200, 100};
    for (uint32_t grab : {0u, 12u}) {
        SCOPED_TRACE(grab);
        Vec2 position{}, size{};
        UiCtlPlaceResize(grab, proposed, {150, 80}, &position, &size);
        EXPECT_FLOAT_EQ(50, position.x);
        EXPECT_FLOAT_EQ(80, position.y);
    }
}

TEST(UiCtlPlaceDeathTest, GrabOutsideTheNine) {
    const float proposed[4] = {0, 0, 10, 10};
    Vec2 p, s;
    EXPECT_DEATH(UiCtlPlaceResize(13, proposed, {0, 0}, &p, &s), "UiHandle.cpp");
}

// A handle over one window of the stand-in view, shown as the customise
// tab shows it.
struct UiCtlPlaceHandle : CustomiseFixture {
    static constexpr uint32_t kPref = 12;
    static constexpr FrRect kWindow = {100, 200, 400, 350};
    HFrame handle = 0;

    void Make(FrRect rect = kWindow, FrProc proc = FrDefProc) {
        HFrame w = FrCreate(view, 0, 7, proc, 0, nullptr);
        ids = {7}, flags = {0}, prefs = {kPref};
        if (rect.x1 > rect.x0) {
            FrSetRect(w, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
            StoreAsPlaced(kPref, w);
        }
        FrLayoutAll();
        const UiCtlPlaceRecord record = {7, kPref};
        handle = FrCreate(view, kFrStyleHidden, 40, UiCtlPlaceProc, uintptr_t(&record), nullptr);
        FrBroadcast(kUiEvtOptionsCustomising.code, 1, 0);
        Settle();
    }
    HFrame Target() const { return FrGetChild(view, 7); }
    void ExpectStoredAsPlaced() const {
        FrPlacement placed;
        FrGetPlacement(Target(), &placed);
        PrWindowPlacement stored = Stored(kPref), expected;
        PrPlacementFromFrame(kPref, &placed, &expected);
        EXPECT_TRUE(PrWindowPlacementEqual(&expected, &stored));
    }
};

void ExpectRect(const FrRect& expected, const FrRect& actual) {
    EXPECT_NEAR(expected.x0, actual.x0, 0.01f);
    EXPECT_NEAR(expected.y0, actual.y0, 0.01f);
    EXPECT_NEAR(expected.x1, actual.x1, 0.01f);
    EXPECT_NEAR(expected.y1, actual.y1, 0.01f);
}

// A window not laid out yet keeps the handle asking at every time step;
// once it has a size the handle lies over it.
TEST_F(UiCtlPlaceHandle, PollsUntilTheWindowHasASize) {
    Make({0, 0, 0, 0});
    for (int step = 0; step < 3; ++step) {
        Draw(16);
        EXPECT_EQ(0.0f, RectOf(handle).x1 - RectOf(handle).x0);
    }
    FrSetRect(Target(), {300, 100}, {200, 80});
    Settle();
    ExpectRect({300, 100, 500, 180}, RectOf(handle));
    FrSetRect(Target(), {310, 100}, {200, 80});
    Settle();
    EXPECT_NEAR(300, RectOf(handle).x0, 0.01f);  // found: no more polling
}

// Each arrow moves the window and its handle by one UI-scale unit and
// stores the new place at once.
TEST_F(UiCtlPlaceHandle, ArrowKeysMoveByOneUnitAndSaveEachMove) {
    int32_t size[2] = {800, 600};  // a small screen: a scale other than 1
    EvtInfo resize = {0, kEvtWindowSize, 8, nullptr, nullptr};
    FrOnWindowSize(&resize, size);
    const float s = FrGetUiScale();
    ASSERT_NE(1.0f, s);
    Make();
    ASSERT_TRUE(FrSetFocus(handle));
    static const struct {
        uint32_t key;
        float dx, dy;
    } kCases[] = {{28, 0, -1}, {29, -1, 0}, {30, 1, 0}, {31, 0, 1}, {31, 0, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        const FrRect before = RectOf(Target());
        const size_t changes = Changes(kPref);
        Key(c.key);
        Draw(16);
        const FrRect moved = {before.x0 + c.dx * s, before.y0 + c.dy * s, before.x1 + c.dx * s, before.y1 + c.dy * s};
        ExpectRect(moved, RectOf(Target()));
        ExpectRect(moved, RectOf(handle));
        EXPECT_EQ(changes + 1, Changes(kPref));
        ExpectStoredAsPlaced();
    }
    const size_t changes = Changes(kPref);
    Key(40);  // not an arrow
    Draw(16);
    EXPECT_EQ(changes, Changes(kPref));
}

// A window that measures smaller than the dragged rectangle: dragging the
// x0-y0 corner keeps its x1 and y1 edges.
uintptr_t ClampedProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code) {
        auto* r = reinterpret_cast<const FrMeasureRecord*>(w);
        *r->size = {std::min(r->availableWidth, 250.0f), std::min(r->availableHeight, 120.0f)};
        return 0;
    }
    return FrDefProc(m, w, l);
}

TEST_F(UiCtlPlaceHandle, CornerDragOfAClampedWindowKeepsTheOppositeEdges) {
    Make(kWindow, ClampedProc);
    Drag(0, {kWindow.x0 + 1, kWindow.y0 + 1}, {kWindow.x0 - 99, kWindow.y0 - 59});
    ExpectRect({150, 230, 400, 350}, RectOf(Target()));
    ExpectStoredAsPlaced();
    // The handle lies over the window again.
    Settle();
    ExpectRect({150, 230, 400, 350}, RectOf(handle));
    EXPECT_TRUE(FrIsFocus(handle));
}

// Dragging the body moves the window; a click on a corner grabs the
// corner, so the window is resized there, not moved.
TEST_F(UiCtlPlaceHandle, BodyMovesAndCornersResize) {
    static const struct {
        const char* what;
        Vec2 from;
        FrRect expected;
    } kCases[] = {
        {"body", {250, 275}, {150, 230, 450, 380}},
        {"x1-y1 corner", {kWindow.x1 - 2, kWindow.y1 - 2}, {100, 200, 450, 380}},
    };
    Make();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        PrWindowPlacement opened = Stored(kPref);
        Drag(0, c.from, {c.from.x + 50, c.from.y + 30});
        ExpectRect(c.expected, RectOf(Target()));
        ExpectStoredAsPlaced();
        PrSetWindowPlacement(kPref, &opened);  // the view puts it back
        Settle();
    }
}

// A secondary click on the body puts back the placement of the handle's
// creation, keeping the window shown or hidden as it is now.
TEST_F(UiCtlPlaceHandle, SecondaryClickRestoresThePlaceButNotTheShownFlag) {
    Make();
    const PrWindowPlacement opened = Stored(kPref);
    ASSERT_TRUE(opened.flags & kPrPlacementShown);
    for (uint32_t shown : {0u, 1u}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(FrSetFocus(handle));
        Key(30);
        Key(30);
        PrSetWindowShown(kPref, shown);
        Draw(16);
        Mouse(kEvtMouseMove, 5, {250, 275}, 0);
        Mouse(kEvtMouseDown, 2, {250, 275}, 4);
        Mouse(kEvtMouseUp, 2, {250, 275}, 0);
        PrWindowPlacement now = Stored(kPref), expected = opened;
        expected.flags = (opened.flags & ~kPrPlacementShown) | shown;
        EXPECT_TRUE(PrWindowPlacementEqual(&expected, &now));
        Settle();
        if (shown)
            ExpectRect(kWindow, RectOf(Target()));
    }
}

// Shown while the customise tab shows, gone when customisation ends.
TEST_F(UiCtlPlaceHandle, FollowsTheTabAndGoesAtTheEnd) {
    Make();
    EXPECT_TRUE(FrIsShown(handle));
    FrBroadcast(kUiEvtOptionsCustomising.code, 0, 0);
    EXPECT_FALSE(FrIsShown(handle));
    FrBroadcast(kUiEvtOptionsCustomising.code, 1, 0);
    EXPECT_TRUE(FrIsShown(handle));
    FrBroadcast(kUiEvtCustomiseEnded.code, 0, 0);
    EXPECT_FALSE(FrIsValid(handle));
    EXPECT_TRUE(FrIsValid(Target()));
}

}  // namespace
