#include "BkTestSupport.h"
#include "BkButton.h"
#include "File.h"
#include "FrMouse.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "UiBarTestSupport.h"
#include <gtest/gtest.h>

// The book art set by kind, the page-edge strips' shared mirror flag, the
// page picture's sizes, and what the two book buttons draw.

namespace {

using namespace BkTest;
using CtlTest::Bounds;
using CtlTest::Corners;

class BkArt : public BkWindows {
protected:
    // The cell of a 256 by 64 icon sheet of 32 by 32 cells under the middle
    // of a model's texture rect.
    static uint32_t IconCell(HHandle model) {
        const FrRect uv = Bounds(Corners(model), true);
        const float u = (uv.x0 + uv.x1) / 2, v = (uv.y0 + uv.y1) / 2;
        return uint32_t(v * 2) * 8 + uint32_t(u * 8);
    }
};

// Which images each kind loads: the page-turn book its papers, strips and
// marks, the cipher book its own paper, side and slot and the right paper
// too, the picture book its background, the gallery nothing.
TEST_F(BkArt, EachKindLoadsItsImages) {
    static const struct {
        uint32_t kind;
        std::vector<uint32_t> loaded;
    } kCases[] = {
        {0, {3, 4, 5, 6, 8, 9, 10}},
        {1, {0, 1, 2, 6}},
        {2, {}},
        {3, {7}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        BkArtLoad(c.kind);
        for (uint32_t i = 0; i < kBkArtCount; ++i) {
            const bool want = std::find(c.loaded.begin(), c.loaded.end(), i) != c.loaded.end();
            EXPECT_EQ(want ? 1u : 0u, BkArtIsLoaded(i)) << i;
            if (want) {
                HHandle image = BkArtGet(i);
                EXPECT_NE(nullptr, image);
                HandleClose(image);
            }
        }
    }
    EXPECT_EQ(256.0f, BkArtGetSize(kBkArtRightPaper).x);
    EXPECT_EQ(512.0f, BkArtGetSize(kBkArtRightPaper).y);
    EXPECT_EQ(128.0f, BkArtGetSize(kBkArtMissingPage).y);
    BkArtFree();
    EXPECT_EQ(0u, BkArtIsLoaded(kBkArtRightPaper));
}

TEST(BkArtDeathTest, GalleryHasNoImages) {
    BkArtLoad(kBookKindGallery);
    EXPECT_DEATH(BkArtGet(kBkArtRightPaper), "BkArt.cpp");
    BkArtFree();
}

TEST(BkArtDeathTest, NoCurrentSet) {
    EXPECT_DEATH(BkArtGet(kBkArtCorner), "BkArt.cpp");
}

TEST(BkArtDeathTest, IndexPastTheTable) {
    EXPECT_DEATH(BkArtGetSize(kBkArtCount), "BkArt.cpp");
}

// Strips of one side share their flag; the one that got the code is the
// one drawn again, the other keeps its picture until it is.
TEST_F(BkArt, StripsOfOneSideShareTheirMirrorFlag) {
    BkArtLoad(kBookKindTurn);
    HFrame a = FrCreate(parent, 0, 2, BkPageEdgeLeftProc, 0, nullptr);
    HFrame b = FrCreate(parent, 0, 3, BkPageEdgeLeftProc, 0, nullptr);
    HFrame right = FrCreate(parent, 0, 4, BkPageEdgeRightProc, 0, nullptr);
    for (HFrame f : {a, b, right})
        FrSetRect(f, {100, 100}, {128, 450});
    FrLayoutAll();
    FrSend(a, kBkEdgeSetMirror, 0);
    FrSend(right, kBkEdgeSetMirror, 0);
    Paint();
    auto uvOf = [](HFrame f) {
        EXPECT_FALSE(Layer(f, 0).Empty());
        return Layer(f, 0).Empty() ? FrRect{} : Bounds(Corners(Layer(f, 0)[0]), true);
    };
    auto flipped = [](HHandle model) {
        const std::vector<CtlTest::Corner> c = Corners(model);
        // The corner with the least x carries the largest u.
        const auto left = std::min_element(c.begin(), c.end(), [](auto& p, auto& q) { return p.x < q.x; });
        return left->u > 0.5f;
    };
    EXPECT_FALSE(flipped(Layer(a, 0)[0]));
    EXPECT_FALSE(flipped(Layer(b, 0)[0]));

    FrSend(b, kBkEdgeSetMirror, 1);
    EXPECT_EQ(1u, BkPageEdgeGetMirror(0));
    EXPECT_EQ(0u, BkPageEdgeGetMirror(1));
    Paint();
    EXPECT_TRUE(flipped(Layer(b, 0)[0]));
    EXPECT_FALSE(flipped(Layer(a, 0)[0]));  // not drawn again
    EXPECT_FALSE(flipped(Layer(right, 0)[0]));
    // The same value again draws nothing anew.
    FrSend(a, kBkEdgeSetMirror, 1);
    Paint();
    EXPECT_FALSE(flipped(Layer(a, 0)[0]));
    FrClearContent(a);
    Paint();
    EXPECT_TRUE(flipped(Layer(a, 0)[0]));
    const FrRect uv = uvOf(a);
    EXPECT_FLOAT_EQ(0, uv.x0);
    EXPECT_FLOAT_EQ(1, uv.x1);
    FrSend(a, kBkEdgeSetMirror, 0);
}

TEST(BkImage, SizesByKind) {
    static const struct {
        uint32_t kind;
        Vec2 size, uv;
    } kCases[] = {
        {0, {64, 64}, {1, 1}}, {1, {240, 330}, {0.9375f, 0.64453125f}}, {2, {0, 0}, {0, 0}}, {9, {0, 0}, {0, 0}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        Vec2 size = {-1, -1}, uv = {-1, -1};
        BkImageGetSize(c.kind, &size, &uv);
        EXPECT_EQ(c.size.x, size.x);
        EXPECT_EQ(c.size.y, size.y);
        EXPECT_EQ(c.uv.x, uv.x);
        EXPECT_EQ(c.uv.y, uv.y);
    }
}

TEST(BkIconButton, ImageIndexClampsPastTheLastRow) {
    static const struct {
        uint32_t row, state, index;
    } kCases[] = {{0, 0, 0}, {2, 1, 7}, {3, 0, 9}, {4, 2, 14}, {5, 0, 15}, {5, 1, 15}, {5, 2, 15}, {4, 3, 15}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.state);
        EXPECT_EQ(c.index, BkIconImageIndex(c.row, c.state));
    }
}

TEST_F(BkArt, IconButtonDrawsItsRowAndState) {
    HFrame icon = FrCreate(parent, 0, 2, BkIconButtonProc, 0, nullptr);
    FrSetRect(icon, {100, 100}, {22, 22});
    FrLayoutAll();
    Vec2 size = {0, 0};
    FrMeasure(&size, icon, {0, 0});
    EXPECT_EQ(22.0f, size.x);
    EXPECT_EQ(22.0f, size.y);
    // Row 5, the initial row, draws nothing in any state.
    for (uint32_t state : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(state);
        FrSend(icon, kBkIconSetState, state);
        Paint();
        EXPECT_TRUE(Layer(icon, 0).Empty());
    }
    // A disabled button that follows its own state draws state 2.
    FrSend(icon, kBkIconSetRow, 4);
    FrSend(icon, kBkIconSetState, kBkIconStateAuto);
    FrEnable(icon, 0);
    Paint();
    ASSERT_EQ(1u, Layer(icon, 0).Count());
    EXPECT_EQ(14u, IconCell(Layer(icon, 0)[0]));
    // The picture reaches past the button: 5 units left and down, 6 right and up.
    const FrRect r = Bounds(Corners(Layer(icon, 0)[0]), false);
    EXPECT_FLOAT_EQ(-5, r.x0);
    EXPECT_FLOAT_EQ(-5, r.y0);
    EXPECT_FLOAT_EQ(28, r.x1);
    EXPECT_FLOAT_EQ(28, r.y1);
    // An override wins over the button's own state.
    FrSend(icon, kBkIconSetState, 0);
    Paint();
    ASSERT_EQ(1u, Layer(icon, 0).Count());
    EXPECT_EQ(12u, IconCell(Layer(icon, 0)[0]));
    FrSend(icon, kBkIconSetRow, 3);
    FrEnable(icon, 1);
    Paint();
    ASSERT_EQ(1u, Layer(icon, 0).Count());
    EXPECT_EQ(9u, IconCell(Layer(icon, 0)[0]));
}

// The close art only with the close style: any other style bits, the
// contents button's among them, draw the contents art.
TEST_F(BkArt, CornerButtonArtByStyle) {
    HFrame close = FrCreate(parent, kBkCornerClose, 2, BkCornerButtonProc, 0, nullptr);
    HFrame contents = FrCreate(parent, 0x1000000, 3, BkCornerButtonProc, 0, nullptr);
    HFrame plain = FrCreate(parent, 0, 4, BkCornerButtonProc, 0, nullptr);
    FrSetRect(close, {100, 100}, {64, 36});
    FrSetRect(contents, {200, 100}, {64, 36});
    FrSetRect(plain, {300, 100}, {64, 36});
    FrLayoutAll();
    Paint();
    for (HFrame f : {close, contents, plain})
        ASSERT_EQ(1u, Layer(f, 0).Count());
    const uint32_t closeArt = UiBarTest::TextureIdOf(Layer(close, 0)[0]);
    const uint32_t contentsArt = UiBarTest::TextureIdOf(Layer(contents, 0)[0]);
    EXPECT_NE(0u, closeArt);
    EXPECT_NE(closeArt, contentsArt);
    EXPECT_EQ(contentsArt, UiBarTest::TextureIdOf(Layer(plain, 0)[0]));
    // Normal, under the mouse and disabled are cells 0 to 2 of a column.
    FrEnable(contents, 0);
    Paint();
    const FrRect uv = Bounds(Corners(Layer(contents, 0)[0]), true);
    EXPECT_NEAR(2.5f * 36 / 128, (uv.y0 + uv.y1) / 2, 0.01f);
    Vec2 size = {0, 0};
    FrMeasure(&size, contents, {0, 0});
    EXPECT_EQ(64.0f, size.x);
    EXPECT_EQ(36.0f, size.y);
}

// A click reaches the owner as the button's notification 6.
TEST_F(BkArt, ButtonsNotifyTheirClicks) {
    HFrame icon = Control(BkIconButtonProc, 0, 0, 100, 22, 2);
    HFrame corner = Control(BkCornerButtonProc, 0, 0, 300, 64, 3);
    for (HFrame f : {icon, corner}) {
        Vec2 p = {0, 0};
        FrScreenToFrame(&p, f, {10, 10}, 0);
        notes.clear();
        Click(p);
        ASSERT_FALSE(NotesWith(6).empty());
        EXPECT_EQ(f, NotesWith(6)[0].frame);
    }
}

}  // namespace
