#include "FrCursor.h"
#include "FrInputTest.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrId.h"
#include "GrModel.h"
#include "GrPacket.h"
#include "GrTex.h"

namespace {

using namespace FrTest;

constexpr uint32_t kLeft = 0, kLeftBit = 1;

// On the null back end the device has no hardware cursor: it is drawn.
class FrCursor : public FrInput {
protected:
    // Over empty space the mouse is over no frame: the root takes no mouse.
    void SetUp() override {
        FrInput::SetUp();
        FrMouseSetFlags(Root(), 0, ~0u);
    }
    void TearDown() override {
        FrInput::TearDown();
        EXPECT_EQ(0u, FrCursorCacheCount());  // gone with the last frame
    }
    static const FrCursorImage* Current() { return FrCursorCurrent(); }
    static const FrCursorImage* Standard(uint32_t i) { return FrCursorStandard(i); }
    static FrRect RectOf(HFrame f) { return FrGetRecord(f)->rect.frame; }
};
using FrCursorDeathTest = FrCursor;

TEST_F(FrCursor, HoveredFrameWithoutAnImageShowsTheArrowNotTheNoOwnerShape) {
    HFrame a = Make(0, {100, 100, 300, 300});
    Move({500, 500});
    ASSERT_EQ(0u, FrGetHoverFrame());
    FrCursorSetNoOwnerShape(3);
    EXPECT_EQ(Standard(3), Current());
    Move({150, 150});
    EXPECT_EQ(FrGetRecord(a), FrCursorOwner());
    EXPECT_EQ(Standard(0), Current());
    Move({500, 500});
    EXPECT_EQ(nullptr, FrCursorOwner());
    EXPECT_EQ(Standard(3), Current());
}

// The nonclient part sets a resize shape while the mouse is over no frame.
TEST_F(FrCursor, NoOwnerShapeShowsOnlyWithoutAnOwner) {
    static const uint32_t kShapes[] = {2, 3, 4, 5, 0};
    HFrame a = Make(0, {100, 100, 300, 300});
    for (uint32_t shape : kShapes) {
        SCOPED_TRACE(shape);
        Move({500, 500});
        FrCursorSetNoOwnerShape(shape);
        EXPECT_EQ(Standard(shape), Current());
        Move({150, 150});
        FrCursorSetNoOwnerShape(shape == 0 ? 2 : 0);  // while owned nothing changes
        EXPECT_EQ(Standard(0), Current());
        FrCursorSetNoOwnerShape(shape);
    }
    (void)a;
}

TEST_F(FrCursor, CursorImageOfAnotherFrameOwnsTheCursorUntilTheNextHoverChange) {
    HFrame a = Make(0, {100, 100, 300, 300});
    HFrame b = Make(0, {400, 100, 600, 300}, 0, Q, 2);
    Move({150, 150});
    FrSetCursorImage(b, L"cursors\\frcursortest.tga", 3, 4);
    EXPECT_EQ(FrGetRecord(b), FrCursorOwner());
    const FrCursorImage* image = Current();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(3u, image->hotX);
    EXPECT_EQ(4u, image->hotY);
    Move({160, 160});  // still over a: no hover change
    EXPECT_EQ(FrGetRecord(b), FrCursorOwner());
    Move({500, 500});
    EXPECT_EQ(nullptr, FrCursorOwner());
    EXPECT_EQ(Standard(0), Current());
    Move({450, 150});
    EXPECT_EQ(image, Current());
    // Clearing the owner's image shows the arrow.
    FrClearCursor(b);
    EXPECT_EQ(Standard(0), Current());
    (void)a;
}

TEST_F(FrCursor, ShapeOfTheOwnerShowsAtOnceAndCopiesTheStandardImage) {
    HFrame a = Make(0, {100, 100, 300, 300});
    FrCursorDefine(4, L"cursors\\frcursortest4.tga", 16, 16);
    Move({150, 150});
    FrSetCursorShape(a, 4);
    const FrCursorImage* image = Current();
    ASSERT_NE(Standard(4), image);
    ASSERT_NE(Standard(0), image);
    EXPECT_EQ(16u, image->hotX);
    EXPECT_EQ(GrTextureGetDataId(Standard(4)->texture), GrTextureGetDataId(image->texture));
}

TEST_F(FrCursor, OneNameLoadsItsTextureOnce) {
    HFrame a = Make(0, {100, 100, 300, 300});
    HFrame b = Make(0, {400, 100, 600, 300}, 0, Q, 2);
    FrSetCursorImage(a, L"Cursors\\FrCursorHand.tga", 0, 0);
    FrSetCursorImage(b, L"CURSORS\\frcursorhand.TGA", 1, 1);
    FrCursorDefine(1, L"cursors\\frcursorhand.tga", 2, 2);
    EXPECT_EQ(1u, FrCursorCacheCount());
    EXPECT_EQ(GrTextureGetDataId(FrGetRecord(a)->cursor.image->texture),
              GrTextureGetDataId(FrGetRecord(b)->cursor.image->texture));
    FrSetCursorImage(b, L"cursors\\frcursorother.tga", 1, 1);
    EXPECT_EQ(2u, FrCursorCacheCount());
}

// Drawing a texture into a frame's image leaves the standard arrow alone:
// the image gets a texture of its own.
TEST_F(FrCursor, ImageDrawnByNameIsTheFramesOwn) {
    static const bool kOwner[] = {true, false};
    for (bool owner : kOwner) {
        SCOPED_TRACE(owner);
        HFrame a = Make(0, {100, 100, 300, 300});
        Move(owner ? Vec2{150, 150} : Vec2{500, 500});
        uint32_t arrow = GrTextureGetDataId(Standard(0)->texture);
        FrSetCursorByName(a, L"cursors\\frcursordrawn.tga");
        const FrCursorImage* image = FrGetRecord(a)->cursor.image;
        ASSERT_NE(nullptr, image);
        EXPECT_NE(arrow, GrTextureGetDataId(image->texture));
        EXPECT_EQ(arrow, GrTextureGetDataId(Standard(0)->texture));
        EXPECT_EQ(owner ? image : Standard(0), Current());
        FrDestroy(a);
        EXPECT_EQ(Standard(0), Current());
    }
}

// The quad's lower-left corner goes to the mouse moved by the hot spot:
// (-32 (hot x / 32 + 1/64), -32 (1 - hot y / 32 - 1/64)) at a UI scale of 1.
TEST_F(FrCursor, DrawnCursorFollowsTheMouseOffsetByTheHotSpot) {
    ASSERT_EQ(1, FrCursorIsDrawn());
    ASSERT_FLOAT_EQ(1.0f, FrGetUiScale());
    static const struct {
        uint32_t hotX, hotY;
        float dx, dy;
    } kCases[] = {{0, 0, -0.5f, -31.5f}, {8, 16, -8.5f, -15.5f}, {31, 31, -31.5f, -0.5f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.hotX << "," << c.hotY);
        FrCursorDefine(0, L"cursors\\frcursortest.tga", c.hotX, c.hotY);
        Move({320, 480});
        const GrXform* xform = FrCursorModelTransform();
        ASSERT_NE(nullptr, xform);
        EXPECT_FLOAT_EQ(320 + c.dx, xform->m[0][3]);
        EXPECT_FLOAT_EQ(480 + c.dy, xform->m[1][3]);
    }
}

TEST_F(FrCursor, AttachedFrameSitsAtTheMouseMinusTheOffsetAndGoesWithTheDrag) {
    HFrame source = Make(0, {100, 100, 300, 300});
    Move({150, 150});
    HFrame f = FrCursorAttachFrame(0, X, 0, {40, 20}, {5, 6});
    ASSERT_NE(0u, f);
    EXPECT_EQ(-2, FrGetChildId(f));
    EXPECT_EQ(Root(), FrGetParent(f));
    EXPECT_EQ(1, FrCursorIsCursorFrame(f));
    EXPECT_EQ(0u, FrMouseGetFlags(f));
    EXPECT_EQ(kFrStyleWindow, FrGetRecord(f)->style & kFrStyleWindow);
    FrPlacement p;
    FrGetPlacement(f, &p);
    EXPECT_EQ(kFrAnchorLeft | kFrAnchorBottom, p.flags);
    FrLayoutAll();
    FrRect r = RectOf(f);
    EXPECT_FLOAT_EQ(145, r.x0);
    EXPECT_FLOAT_EQ(144, r.y0);
    EXPECT_FLOAT_EQ(185, r.x1);
    EXPECT_FLOAT_EQ(164, r.y1);
    // It never takes the mouse: the source stays the hover frame.
    Move({160, 150});
    EXPECT_EQ(source, FrGetHoverFrame());
    FrLayoutAll();
    EXPECT_FLOAT_EQ(155, RectOf(f).x0);
    // A drag that ends takes it along.
    Down(kLeft, {160, 150}, kLeftBit);
    FrDragBegin(source, 0, 0, 1, nullptr, 0);
    EXPECT_TRUE(FrIsValid(f));
    Up(kLeft, {160, 150}, 0);
    EXPECT_FALSE(FrIsValid(f));
    EXPECT_EQ(0u, FrGetChild(0, -2));
}

TEST_F(FrCursorDeathTest, BrokenCallsAssert) {
    HFrame a = Make(0, {100, 100, 300, 300});
    EXPECT_EXIT(FrCursorDefine(6, L"cursors\\x.tga", 0, 0), testing::ExitedWithCode(1), "FrCursor.cpp");
    EXPECT_EXIT(FrCursorDefine(0, nullptr, 0, 0), testing::ExitedWithCode(1), "FrCursor.cpp");
    EXPECT_EXIT(FrSetCursorShape(a, 6), testing::ExitedWithCode(1), "FrCursor.cpp");
    EXPECT_EXIT(FrSetCursorImage(a, nullptr, 0, 0), testing::ExitedWithCode(1), "FrCursor.cpp");
    FrCursorAttachFrame(0, X, 0, {10, 10}, {0, 0});
    EXPECT_EXIT(FrCursorAttachFrame(0, X, 0, {10, 10}, {0, 0}), testing::ExitedWithCode(1), "FrCursor.cpp");
}

// A device whose adapter reports a hardware cursor (capability 0x40).
class FrCursorHardware : public FrCursor {
protected:
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    uint32_t counters[2] = {};
    void SetUp() override {
        backEnd.answer = [](uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t* result) {
            if (packets.size() != 1 || packets[0].Type() != kGrPacketAdapterQuery)
                return false;
            auto query = packets[0].As<GrPacketAdapterQueryRecord>();
            if (query.capabilityFlags)
                *query.capabilityFlags = 0x40;
            *result = kGrResultDone;
            return true;
        };
        // The framework asks the device's adapter when it starts.
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_NE(nullptr, device);
        FrCursor::SetUp();
    }
    // The drawn cursor's model holds a view of the device: the framework
    // goes first. The device holds the cursor's texture until it goes.
    void StopFramework() override {
        FrCursor::StopFramework();
        if (device)
            HandleClose(device);
        device = nullptr;
    }
    void Draw() {
        Step(16);
        uint32_t ms = 16;
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
    // The cursor packets so far: 'T' a texture, '-' none.
    std::string Cursors() const {
        std::string text;
        for (const auto& p : backEnd.packets)
            if (p.Type() == kGrPacketCursor)
                text += p.As<GrPacketCursorRecord>().textureId == kGrIdNone ? '-' : 'T';
        return text;
    }
};

TEST_F(FrCursorHardware, HidesNeedAsManyShowsAndTheDeviceGetsChangedImagesOnly) {
    ASSERT_EQ(0, FrCursorIsDrawn());
    Draw();
    EXPECT_EQ("T", Cursors());
    Draw();
    EXPECT_EQ("T", Cursors());  // unchanged: nothing again
    FrShowCursor(0);
    FrShowCursor(0);
    Draw();
    EXPECT_EQ("T-", Cursors());  // removed at once, once
    FrShowCursor(1);
    Draw();
    EXPECT_EQ("T-", Cursors());
    FrShowCursor(1);
    Draw();
    EXPECT_EQ("T-T", Cursors());
}

TEST_F(FrCursorHardware, ChangedImageWaitsWhileHidden) {
    HFrame a = Make(0, {100, 100, 300, 300});
    Move({150, 150});
    FrSetCursorImage(a, L"cursors\\frcursortest.tga", 7, 9);
    Draw();
    EXPECT_EQ("T", Cursors());
    const GrBackEndDouble::Packet* last = backEnd.Last(kGrPacketCursor);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(7, last->As<GrPacketCursorRecord>().hotX);
    EXPECT_EQ(9, last->As<GrPacketCursorRecord>().hotY);
    FrShowCursor(0);
    Move({500, 500});  // the no-owner arrow is chosen while hidden
    Draw();
    EXPECT_EQ("T-", Cursors());
    FrShowCursor(1);
    Draw();
    EXPECT_EQ("T-T", Cursors());
    EXPECT_EQ(0, backEnd.Last(kGrPacketCursor)->As<GrPacketCursorRecord>().hotX);
}

// Started without a device, the framework draws its cursor; the show
// counter decides whether the quad is drawn.
class FrCursorDrawn : public FrCursor {
protected:
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    uint32_t counters[2] = {};
    void SetUp() override {
        FrCursor::SetUp();
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_NE(nullptr, device);
    }
    // The drawn cursor's model holds a view of the device: the framework
    // goes first. The device holds the cursor's texture until it goes.
    void StopFramework() override {
        FrCursor::StopFramework();
        if (device)
            HandleClose(device);
        device = nullptr;
    }
    // The draw batches of one draw: no frame has content, so only the cursor's.
    uint32_t DrawBatches() {
        backEnd.Clear();
        Step(16);
        uint32_t ms = 16;
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
        GrDeviceFlush(device);
        return backEnd.Count(kGrPacketDrawBatch);
    }
};

TEST_F(FrCursorDrawn, TwoHidesNeedTwoShows) {
    ASSERT_EQ(1, FrCursorIsDrawn());
    EXPECT_EQ(1u, DrawBatches());
    FrShowCursor(0);
    FrShowCursor(0);
    EXPECT_EQ(0u, DrawBatches());
    FrShowCursor(1);
    EXPECT_EQ(0u, DrawBatches());
    FrShowCursor(1);
    EXPECT_EQ(1u, DrawBatches());
    // The cursor lock's word: 0 locked (hidden), 1 released.
    FrCursorOnLock(0);
    EXPECT_EQ(0u, DrawBatches());
    FrCursorOnLock(1);
    EXPECT_EQ(1u, DrawBatches());
}

}  // namespace
