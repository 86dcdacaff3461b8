/*
 * Tests the picture control procedure CtlImgProc and the image-list control CtlImageListProc by
 * painting frames and inspecting what they leave in layer 5. The CtlImage fixture builds a solid
 * material and a pattern texture for each test. It creates a picture frame from a CtlImgImage
 * passed as creation data, and finds where the picture was painted by sending the two
 * point-conversion codes. Tests paint first, then compare model rects, quad corners and texture
 * coordinates with worked fitting arithmetic. CtlImageListControl adds a list of three 24 x 16
 * cells, and the death tests expect misuse to exit with code 1 and a message naming the control.
 */
#include "CtlImage.h"
#include "CtlTestSupport.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "GrBuild.h"

namespace {

using namespace CtlTest;

class CtlImage : public CtlControls {
protected:
    HHandle texture = nullptr;  // a material
    HHandle pattern = nullptr;  // a texture, for image list cells
    void SetUp() override {
        CtlControls::SetUp();
        texture = GrBuildSolidMaterial(0xffff0000u, 0, 0);
        pattern = FrModelBuildPatternTexture(0xffff0000u, ~0u);
    }
    void TearDown() override {
        // Checked closes, because a test may close texture itself and leave it null.
        HandleCloseIfSet(texture);
        HandleCloseIfSet(pattern);
        CtlControls::TearDown();
    }
    // A 100 x 100 picture control showing the whole texture as a 2:1 picture.
    HFrame Picture(uint32_t style, Vec2 imageSize = {200, 100}, float width = 100, float height = 100) {
        // The struct is a local, so its address, passed as creation data, is only good while
        // FrCreate runs.
        CtlImgImage image = {texture, {1, 1}, {0, 0}, imageSize};
        HFrame f = FrCreate(parent, style, 2, CtlImgProc, uintptr_t(&image), nullptr);
        FrSetRect(f, {100, 350}, {width, height});
        // Layout runs here so the frame has its rect before any paint or measure.
        FrLayoutAll();
        return f;
    }
    static Vec2 ToFrame(HFrame f, float x, float y) {
        // Starting at {-1, -1} means a code that writes nothing leaves a recognisable value.
        Vec2 out = {-1, -1};
        CtlImgPoint p = {x, y, &out};
        FrSend(f, kCtlImgToFrame, &p);
        return out;
    }
    static Vec2 ToPicture(HFrame f, float x, float y) {
        Vec2 out = {-1, -1};
        CtlImgPoint p = {x, y, &out};
        FrSend(f, kCtlImgToPicture, &p);
        return out;
    }
    // The whole picture's rect after the last paint, through code 70.
    static FrRect ModelRect(HFrame f) {
        // Picture y runs opposite to frame y, so picture (0, 1) lands on the low frame corner and
        // (1, 0) on the high one; for a 2:1 picture fitted to 100 x 100 these are {0, 25} and
        // {100, 75}.
        Vec2 low = ToFrame(f, 0, 1), high = ToFrame(f, 1, 0);
        return {low.x, low.y, high.x, high.y};
    }
};
using CtlImageDeathTest = CtlImage;

// A 2:1 picture in a 100 x 100 frame, by the fitting rules' formulas.
TEST_F(CtlImage, FittingRulesPlaceThePictureAndChooseTheTextureRect) {
    // modelRect is the whole picture, which may reach past the frame; quad is the drawn model's
    // corners inside the frame and uv their texture coordinates. For fill centred, the 200 x 100
    // picture is scaled to height 100, stays 200 wide and is centred, so it runs from -50 to 150
    // and the visible 0..100 is the texture's 0.25..0.75.
    static const struct {
        const char* name;
        uint32_t style;
        FrRect modelRect, quad, uv;
    } kCases[] = {
        {"stretch", 0, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 1, 1}},
        // The middle half of the texture's width.
        {"fill centred", kCtlImgFillCentre, {-50, 0, 150, 100}, {0, 0, 100, 100}, {0.25f, 0, 0.75f, 1}},
        {"fill from the corner", kCtlImgFillCorner, {0, 0, 200, 100}, {0, 0, 100, 100}, {0, 0, 0.5f, 1}},
        {"both fills: centred", kCtlImgFillCentre | kCtlImgFillCorner, {-50, 0, 150, 100}, {0, 0, 100, 100},
         {0.25f, 0, 0.75f, 1}},
        {"fit", kCtlImgFit, {0, 25, 100, 75}, {0, 25, 100, 75}, {0, 0, 1, 1}},
        {"fill wins over fit", kCtlImgFit | kCtlImgFillCorner, {0, 0, 200, 100}, {0, 0, 100, 100}, {0, 0, 0.5f, 1}},
    };
    // Fit scales to width 100 and height 50, centred at 25..75 with the whole texture; with both
    // fill bits the centred result wins, and a fill bit wins over fit.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame f = Picture(c.style);
        Paint();
        // Exactly one model is drawn, so index 0 is the picture.
        ASSERT_EQ(1u, Layer(f, 5).Count());
        ExpectRect(c.modelRect, ModelRect(f));
        std::vector<Corner> corners = Corners(Layer(f, 5)[0]);
        ExpectRect(c.quad, Bounds(corners, false));
        // Bounds with true takes the corners' texture coordinates rather than their positions.
        ExpectRect(c.uv, Bounds(corners, true));
        // Destroyed per case so the next case's layer holds only its own model.
        FrDestroy(f);
    }
}

TEST_F(CtlImage, TallPictureFitsBetweenSideBorders) {
    // 1:2 in a 100 x 100 frame: half the width, centred.
    HFrame f = Picture(kCtlImgFit, {50, 100});
    Paint();
    ExpectRect({25, 0, 75, 100}, ModelRect(f));
    FrDestroy(f);
    // Filled from the corner, the lower part is cut off.
    f = Picture(kCtlImgFillCorner, {50, 100});
    Paint();
    // Scaled to width 100 the 1:2 picture is 200 tall, only 100 of which shows, so the texture's v
    // range is 0..0.5.
    ExpectRect({0, 0, 100, 200}, ModelRect(f));
    ASSERT_EQ(1u, Layer(f, 5).Count());
    ExpectRect({0, 0, 1, 0.5f}, Bounds(Corners(Layer(f, 5)[0]), true));
}

// A look may give the picture frame insets (a border of its own): the
// picture fills the client rect, where content coordinates start, and
// stays inside the frame.
uintptr_t BorderInsets(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Answers only the insets code, by writing four floats into the array passed in lparam;
    // everything else goes to FrDefProc. By the expectations below, insets 0 and 2 add up to 12,
    // as do insets 1 and 3, so the 100 x 100 frame keeps an 88 x 88 client rect.
    if (m->code == kFrCodeInsets.code) {
        auto* insets = reinterpret_cast<float*>(l);
        insets[0] = 7, insets[1] = 9, insets[2] = 5, insets[3] = 3;
        return 0;
    }
    return FrDefProc(m, w, l);
}

TEST_F(CtlImage, PictureFillsTheClientRectInsideInsets) {
    // In 88 x 88 the fitted 2:1 picture is 88 x 44, centred with (88 - 44) / 2 = 22 below and
    // above.
    static const struct {
        const char* name;
        uint32_t style;
        FrRect quad;
    } kCases[] = {
        {"stretch", 0, {0, 0, 88, 88}},
        {"fit", kCtlImgFit, {0, 22, 88, 66}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame f = Picture(c.style);
        // The handler is added after creation, so layout runs again to pick up the insets before
        // painting.
        FrAddHandler(f, BorderInsets, 0);
        FrLayoutAll();
        Paint();
        ASSERT_EQ(1u, Layer(f, 5).Count());
        ExpectRect(c.quad, Bounds(Corners(Layer(f, 5)[0]), false));
        // The model rect matches the quad, both counted from the client rect's origin.
        ExpectRect(c.quad, ModelRect(f));
        FrDestroy(f);
    }
}

TEST_F(CtlImage, PointsConvertBothWays) {
    HFrame f = Picture(kCtlImgFit);
    // Before a paint the rect is empty: every point maps to (0, 0).
    Vec2 p = ToPicture(f, 30, 40);
    EXPECT_EQ(0.0f, p.x);
    EXPECT_EQ(0.0f, p.y);
    Paint();
    // The picture lies at {0, 25, 100, 75}; its y runs down from the top.
    static const struct {
        // Frame x is 100 times picture x and frame y is 75 minus 50 times picture y; (-0.1, 0.2)
        // gives (-10, 65), so points outside 0..1 extrapolate rather than clamp.
        Vec2 picture, frame;
    } kCases[] = {
        {{0, 0}, {0, 75}}, {{1, 1}, {100, 25}}, {{0.25f, 0.5f}, {25, 50}}, {{-0.1f, 0.2f}, {-10, 65}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.picture.x << " " << c.picture.y);
        Vec2 framePoint = ToFrame(f, c.picture.x, c.picture.y);
        EXPECT_FLOAT_EQ(c.frame.x, framePoint.x);
        EXPECT_FLOAT_EQ(c.frame.y, framePoint.y);
        Vec2 back = ToPicture(f, c.frame.x, c.frame.y);
        // Converting back divides by the rect's size, so the round trip is compared within a
        // tolerance.
        EXPECT_NEAR(c.picture.x, back.x, 1e-6);
        EXPECT_NEAR(c.picture.y, back.y, 1e-6);
    }
    // Left of the picture, x is negative.
    EXPECT_LT(ToPicture(f, -5, 50).x, 0.0f);
}

TEST_F(CtlImage, MeasureScalesToTheWidthThenToTheHeight) {
    // The 200 x 100 picture first shrinks to the available width, then, if still too tall, to the
    // available height, keeping 2:1: at 100 x 20, width 100 gives height 50, then height 20 gives
    // width 40. Room larger than the picture leaves its natural size.
    static const struct {
        Vec2 available, want;
    } kCases[] = {
        {{500, 500}, {200, 100}},
        {{100, 500}, {100, 50}},
        {{100, 20}, {40, 20}},
        {{500, 50}, {100, 50}},
    };
    HFrame f = Picture(0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.available.x << " x " << c.available.y);
        Vec2 size;
        FrMeasure(&size, f, c.available);
        EXPECT_FLOAT_EQ(c.want.x, size.x);
        EXPECT_FLOAT_EQ(c.want.y, size.y);
    }
}

TEST_F(CtlImage, AZeroSideDrawsNothingWhenTheRuleDividesByIt) {
    // Fit with either side zero and the fills with a zero height draw no model, while stretch
    // still draws one at 0 x 0 and fit at 100 x 100 draws one.
    static const struct {
        uint32_t style;
        Vec2 imageSize;
        uint32_t models;
    } kCases[] = {
        {kCtlImgFit, {0, 100}, 0},       {kCtlImgFit, {100, 0}, 0},   {kCtlImgFillCentre, {100, 0}, 0},
        {kCtlImgFillCorner, {0, 0}, 0},  {0, {0, 0}, 1},              {kCtlImgFit, {100, 100}, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.imageSize.x << " x " << c.imageSize.y);
        HFrame f = Picture(c.style, c.imageSize);
        Paint();
        EXPECT_EQ(c.models, FrGetLayerModelCount(f, 5));
        FrDestroy(f);
    }
}

TEST_F(CtlImage, NoTextureDrawsNothingAndANewPictureRepaints) {
    // Creation data 0 gives a control with no image, so the first paint has nothing to draw.
    HFrame f = FrCreate(parent, 0, 2, CtlImgProc, 0, nullptr);
    FrSetRect(f, {100, 350}, {100, 100});
    FrLayoutAll();
    Paint();
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 5));
    CtlImgImage image = {texture, {1, 1}, {0, 0}, {10, 10}};
    CtlImgSetImage(f, &image);
    // The control keeps its own handle.
    HandleClose(texture);
    texture = nullptr;
    Paint();
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 5));
    Vec2 size;
    FrMeasure(&size, f, {500, 500});
    // The measured width is the image size given, 10.
    EXPECT_FLOAT_EQ(10, size.x);
}

TEST_F(CtlImage, TransformsGoToTheModelsParts) {
    HFrame f = Picture(0);
    // One record whose three rows of four floats are compared, element by element, with the
    // painted model's first texture transform.
    CtlImgTransform records[1] = {{0, {{2, 0, 0, 0.5f}, {0, 3, 0, 0.25f}, {0, 0, 1, 0}}}};
    CtlImgTransforms list = {1, records};
    FrSend(f, kCtlImgSetTransforms, &list);
    Paint();
    ASSERT_EQ(1u, Layer(f, 5).Count());
    GrModel* model = GrModelFromHandle(Layer(f, 5)[0]);
    ASSERT_EQ(1u, model->textureTransforms.Count());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(records[0].rows[r][c], model->textureTransforms[0].m[r][c]) << r << " " << c;
}

// The mouse codes are handed on (the control itself takes no mouse input,
// so they come straight to the procedure here).
TEST_F(CtlImage, MouseCodesBecomeNotifications) {
    HFrame img = Picture(0);
    HFrame list = Control(CtlImageListProc, 0, 0, 400, 100, 3);
    static const struct {
        uint32_t code, notification;
    } kCases[] = {{34, 7}, {35, 6}, {36, 8}};
    // Both procedures run through the same table and are called directly, with a message whose
    // slot points at a zero word.
    for (auto pair : {std::make_pair(img, CtlImgProc), std::make_pair(list, CtlImageListProc)}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.code);
            // Cleared per case so exactly one notification is expected from each call.
            notes.clear();
            uintptr_t word = 0;
            FrMessage m = {pair.first, c.code, &word, 0, 0, 0};
            // wparam 0x1234 must come back unchanged in the notification, whose frame must be the
            // one in the message.
            pair.second(&m, 0x1234, 0);
            ASSERT_EQ(1u, notes.size());
            EXPECT_EQ(c.notification, notes[0].code);
            EXPECT_EQ(0x1234u, notes[0].wparam);
            EXPECT_EQ(pair.first, notes[0].frame);
        }
    }
}

class CtlImageListControl : public CtlImage {
protected:
    HFrameImageList list = nullptr;
    void SetUp() override {
        CtlImage::SetUp();
        // Three slots are allocated and each gets the pattern texture.
        list = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {24, 16});
        for (int i = 0; i < 3; ++i) {
            uint32_t slot = FrImageListAllocSlot(list);
            FrImageListSetImage(list, slot, pattern, {0, 0}, 0, 0);
        }
    }
    void TearDown() override {
        HandleCloseIfSet(list);
        CtlImage::TearDown();
    }
};
using CtlImageListControlDeathTest = CtlImageListControl;

TEST_F(CtlImageListControl, WithoutAnIndexItMeasuresNothingAndDrawsNothing) {
    // Creation data 0 means no list and no index.
    HFrame f = Control(CtlImageListProc, 0);
    Vec2 size = {1, 1};
    FrMeasure(&size, f, {500, 500});
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
    Paint();
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 5));
    // 0xffffffff is what both the get-index code and CtlImageListGetImage report when there is no
    // index.
    EXPECT_EQ(0xffffffffu, FrAsk(f, kCtlImageListGetIndex));
    HFrameImageList got = nullptr;
    uint32_t index = 0;
    CtlImageListGetImage(f, &got, &index);
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(0xffffffffu, index);
}

TEST_F(CtlImageListControl, ShowsTheCellOfItsIndex) {
    // The pair carries the list handle and index 2 as creation data.
    FrCodePair initial = {uintptr_t(list), 2};
    HFrame f = Control(CtlImageListProc, 0, uintptr_t(&initial));
    Vec2 size;
    FrMeasure(&size, f, {500, 500});
    // Measure reports one cell's size, 24 x 16.
    EXPECT_FLOAT_EQ(24, size.x);
    EXPECT_FLOAT_EQ(16, size.y);
    Paint();
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 5));
    EXPECT_EQ(2u, FrAsk(f, kCtlImageListGetIndex));
    FrSend(f, kCtlImageListSetIndex, 1);
    EXPECT_EQ(1u, FrAsk(f, kCtlImageListGetIndex));
    // Setting the index leaves bit 0x20 set in the frame record's content.invalid mask.
    EXPECT_EQ(0x20u, FrGetRecord(f)->content.invalid & 0x20u);
    // The control holds its own handle; the caller closes the one it gets.
    HFrameImageList got = nullptr;
    uint32_t index = 0;
    CtlImageListGetImage(f, &got, &index);
    EXPECT_EQ(1u, index);
    ASSERT_NE(nullptr, got);
    HandleClose(list);
    list = nullptr;
    Vec2 cell;
    FrImageListGetSize(&cell, got);
    EXPECT_FLOAT_EQ(24, cell.x);
    // Closes the extra handle the getter handed out.
    HandleClose(got);
    // A new list replaces the old one.
    HFrameImageList small = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {8, 8});
    const FrCodePair image = {uintptr_t(small), 0};
    // The new list comes with index 0; small is closed at once, yet the next measure still gives
    // its 8-wide cell.
    FrSend(f, kCtlImageListSetImage, &image);
    HandleClose(small);
    FrMeasure(&size, f, {500, 500});
    EXPECT_FLOAT_EQ(8, size.x);
    EXPECT_EQ(0u, FrAsk(f, kCtlImageListGetIndex));
}

TEST_F(CtlImageListControlDeathTest, MisuseAsserts) {
    HFrame f = Control(CtlImageListProc, 0);
    // With no list, setting an index exits, as do both getters given a null output and setting an
    // image whose list field is 0.
    EXPECT_EXIT(FrSend(f, kCtlImageListSetIndex, 1), testing::ExitedWithCode(1), "CtlImageList");
    EXPECT_EXIT(FrSend(f, kCtlImageListGetImage, {}, nullptr), testing::ExitedWithCode(1), "CtlImageList");
    EXPECT_EXIT(FrSend(f, kCtlImageListGetIndex, {}, nullptr), testing::ExitedWithCode(1), "CtlImageList");
    static const FrCodePair kNoList = {0, 1};
    EXPECT_EXIT(FrSend(f, kCtlImageListSetImage, &kNoList), testing::ExitedWithCode(1), "CtlImageList");
    HFrame img = Picture(0);
    // A null image for the picture control exits too, with a message naming CtlImg.
    EXPECT_EXIT(CtlImgSetImage(img, nullptr), testing::ExitedWithCode(1), "CtlImg");
}

}  // namespace
