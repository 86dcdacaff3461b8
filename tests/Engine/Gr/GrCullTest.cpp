#include "GrCull.h"
#include "GrTestSupport.h"
#include "GrTransform.h"
#include "GrView.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

#include "GrCullCases.inc"

// A null-back-end device and the transform slots of each case.
class GrCull : public testing::Test {
protected:
    void SetUp() override {
        GrTest::ResetTransformSlots();
        devices.Add();
    }
    void TearDown() override { GrTest::ResetTransformSlots(); }
    static void View(Vec3 eye, Vec3 target, Vec3 up, const float rect[4], float far) {
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, eye, target, up);
        GrTransformIdentity(kGrTransformProjection);
        GrTransformFrustum(kGrTransformProjection, rect, far);
    }
    GrBackEndDouble backEnd;
    GrTest::Devices devices;
};

// Straight down from (100, 200, 500) onto a far rectangle of 300 x 200:
// the far corners span x -50 to 250 and y 100 to 300, the eye lies inside.
// With cells of 64: columns floor(-50 / 64) = -1 to ceil(250 / 64) = 4,
// rows floor(100 / 64) = 1 to ceil(300 / 64) = 5. The sides are upright
// lines at x = -50 and x = 250, so every row inside gets columns -1 to 4.
TEST_F(GrCull, StraightDownGivesTheFarRectangle) {
    const float rect[4] = {-150, -100, 150, 100};
    View({100, 200, 500}, {100, 200, 0}, {0, 1, 0}, rect, 400);
    const float cell[2] = {64, 64};
    const int32_t rows[2] = {-1, 7};
    int32_t spans[8][2];
    int32_t box[4] = {};
    EXPECT_EQ(box, GrCullGrid(cell, rows, spans, box));
    EXPECT_EQ(-1, box[0]);
    EXPECT_EQ(1, box[1]);
    EXPECT_EQ(4, box[2]);
    EXPECT_EQ(5, box[3]);
    static const int32_t kExpected[8][2] = {{0, 0}, {0, 0}, {-1, 4}, {-1, 4}, {-1, 4}, {-1, 4}, {0, 0}, {0, 0}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i - 1);
        EXPECT_EQ(kExpected[i][0], spans[i][0]);
        EXPECT_EQ(kExpected[i][1], spans[i][1]);
    }
}

TEST_F(GrCull, TheRectangleAloneAndNoRectangle) {
    const float rect[4] = {-150, -100, 150, 100};
    View({100, 200, 500}, {100, 200, 0}, {0, 1, 0}, rect, 400);
    const float cell[2] = {32, 128};
    const int32_t none[2] = {3, 3};
    int32_t box[4] = {};
    EXPECT_EQ(box, GrCullGrid(cell, none, nullptr, box));
    // x -50 to 250 in cells of 32, y 100 to 300 in cells of 128.
    EXPECT_EQ(-2, box[0]);
    EXPECT_EQ(0, box[1]);
    EXPECT_EQ(8, box[2]);
    EXPECT_EQ(3, box[3]);
    const int32_t rows[2] = {0, 3};
    int32_t spans[3][2];
    EXPECT_EQ(nullptr, GrCullGrid(cell, rows, spans, nullptr));
    EXPECT_EQ(-2, spans[0][0]);
    EXPECT_EQ(8, spans[2][1]);
}

// Views looking down at angles from 35 to 90 degrees: the run of every row
// covers each cell the footprint touches in it (numpy's clipped hull).
TEST_F(GrCull, EveryRowCoversWhatTheFootprintTouches) {
    for (size_t k = 0; k < std::size(kCullCases); ++k) {
        const CullCase& c = kCullCases[k];
        SCOPED_TRACE(k);
        View({c.eye[0], c.eye[1], c.eye[2]}, {c.target[0], c.target[1], c.target[2]}, {c.up[0], c.up[1], c.up[2]},
             c.rect, c.far);
        const float cell[2] = {c.cell, c.cell};
        const int32_t rows[2] = {c.first, c.end};
        std::vector<int32_t> spans(size_t(c.end - c.first) * 2, 12345);
        int32_t box[4] = {};
        GrCullGrid(cell, rows, reinterpret_cast<int32_t(*)[2]>(spans.data()), box);
        for (int32_t r = c.first; r < c.end; ++r) {
            SCOPED_TRACE(r);
            const CullRow& expected = c.rows[r - c.first];
            const int32_t* span = &spans[size_t(r - c.first) * 2];
            if (!expected.touched)
                continue;
            EXPECT_GE(r, box[1]);
            EXPECT_LT(r, box[3]);
            EXPECT_LE(span[0], expected.first);
            EXPECT_GE(span[1], expected.last);
            EXPECT_GE(span[0], box[0]);
            EXPECT_LE(span[1], box[2]);
        }
        for (int32_t r = c.first; r < c.end; ++r) {
            if (r >= box[1] && r < box[3])
                continue;
            SCOPED_TRACE(r);
            EXPECT_EQ(0, spans[size_t(r - c.first) * 2]);
            EXPECT_EQ(0, spans[size_t(r - c.first) * 2 + 1]);
        }
    }
}

using GrCullDeathTest = GrCull;

TEST_F(GrCullDeathTest, ContractsAssert) {
    const float rect[4] = {-150, -100, 150, 100};
    View({100, 200, 500}, {100, 200, 0}, {0, 1, 0}, rect, 400);
    const float good[2] = {64, 64}, flat[2] = {64, 0};
    const int32_t empty[2] = {0, 0}, some[2] = {0, 2};
    int32_t box[4];
    EXPECT_DEATH(GrCullGrid(flat, empty, nullptr, box), "GrCull\\.cpp");
    EXPECT_DEATH(GrCullGrid(good, some, nullptr, box), "GrCull\\.cpp");
    EXPECT_DEATH(GrCullGrid(good, empty, nullptr, nullptr), "GrCull\\.cpp");
}

}  // namespace
