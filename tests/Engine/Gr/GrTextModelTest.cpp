#include "ExeTime.h"
#include "GrFont.h"
#include "GrFontLocal.h"
#include "GrImage.h"
#include "GrPerf.h"
#include "GrTestSupport.h"
#include "GrTexLocal.h"
#include "GrTextModel.h"
#include "Prop.h"
#include "Time.h"
#include <gtest/gtest.h>

namespace {

// The millisecond clock comes from a property set of the test's own with
// the time override, so frames are as far apart as the test says.
class GrTextModelFrames : public testing::Test {
protected:
    void SetUp() override {
        m_saved = ExeThreadGetSlots();
        m_context = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(m_context);
        TimeUseContextClock();
        TimeOverrideSet(1000, 126227808000000000ull);
        GrFontResetBuildStats();
    }
    void TearDown() override {
        GrFontResetBuildStats();
        TimeUseRealClock();
        ExeThreadSetSlots(m_saved);
        PropContextDestroy(m_context);
    }
    // builds in this frame, then the frame ends ms after the last one.
    static void Frame(uint32_t builds, uint32_t ms) {
        for (uint32_t i = 0; i < builds; ++i)
            GrFontNoteBuild();
        TimeOverrideAdvance(ms);
        GrFontEndFrame();
    }

private:
    void* m_saved = nullptr;
    PropContext* m_context = nullptr;
};

}  // namespace

TEST_F(GrTextModelFrames, LoadAndOverLimitRules) {
    // Each row: the frame, then the statistics it leaves.
    static const struct {
        const char* what;
        uint32_t builds, ms;
        uint32_t overLimit, load;
    } kFrames[] = {
        {"first frame: nothing to decay", 0, 0, 0, 0},
        {"ten builds, one decays", 10, 16, 0, 9},
        {"first frame over 50: counted as none", 60, 16, 1, 8},
        {"second frame over 50: counted", 60, 16, 2, 67},
        {"exactly 50 is not over", 50, 16, 1, 116},
        {"quiet frame lowers both", 0, 16, 0, 115},
        {"100 ms is no pause", 0, 100, 0, 114},
        {"101 ms is a pause: the load restarts", 7, 101, 0, 0},
    };
    for (const auto& f : kFrames) {
        SCOPED_TRACE(f.what);
        Frame(f.builds, f.ms);
        GrFontBuildStats s = GrFontGetBuildStats();
        EXPECT_EQ(0u, s.frameBuilds);
        EXPECT_EQ(f.overLimit, s.overLimit);
        EXPECT_EQ(f.load, s.load);
        EXPECT_EQ(TimeGetMs(), s.lastFrameMs);
        EXPECT_EQ(TimeGetMs(), GrFontGetFrameClock());
    }
}

TEST_F(GrTextModelFrames, ALoadOf800IsReset) {
    Frame(0, 0);
    // 50 a frame is never over the limit; each frame keeps 49.
    for (uint32_t frame = 1; frame <= 16; ++frame)
        Frame(50, 10);
    EXPECT_EQ(16u * 49u, GrFontGetBuildStats().load);
    Frame(16, 10);  // 800 exactly
    EXPECT_EQ(0u, GrFontGetBuildStats().load);
}

TEST_F(GrTextModelFrames, TheClockMayWrapBetweenFrames) {
    Frame(0, 0xFFFFFFF0u - TimeGetMs());
    Frame(6, 8);  // load 5
    Frame(0, 40);  // past zero: 40 ms apart, no pause
    EXPECT_EQ(4u, GrFontGetBuildStats().load);
    EXPECT_LT(TimeGetMs(), 0x100u);
    Frame(0, 200);
    EXPECT_EQ(0u, GrFontGetBuildStats().load);
}

TEST_F(GrTextModelFrames, SheetCountGoesToCounterThree) {
    HGrFont font = GrFontCreateBuiltin();
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_4444, {256, 256}, 1, nullptr);
    ImgRect rect{};
    GrTextureView* a = GrFontPoolAddPage({256, 256}, image, {256, 256}, &rect);
    GrTextureView* b = GrFontPoolAddPage({64, 32}, image, {256, 256}, &rect);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(2u, GrFontPoolSheetCount());
    const uint32_t before = GrPerfReport(3, 1);
    Frame(0, 16);
    EXPECT_EQ(before + 2, GrPerfReport(3, 1));
    a->Release();
    b->Release();
    HandleClose(font);
    GrImageFree(image);
    // Without fonts there is no pool and nothing to add.
    const uint32_t after = GrPerfReport(3, 1);
    Frame(0, 16);
    EXPECT_EQ(after, GrPerfReport(3, 1));
}

namespace {

struct PlanCase {
    const char* what;
    uint32_t w, h;
    float height;
    float position[3];
    float clip[4];
    uint32_t x0, y0, x1, y1, bandWidth, bandHeight, bandCount, pageCount, pageWidth, pageHeight;
};

constexpr float kFar = 1e6f;

// Worked by hand from the clipping and page rules.
const PlanCase kPlans[] = {
    {"600 x 21, not clipped", 600, 21, 21, {0, 0, 0}, {-kFar, -kFar, kFar, kFar},
     0, 0, 600, 21, 256, 32, 3, 1, 256, 128},
    // s = 2: clip left 30 is 20 world units = 10 pixels in, right 110 is 100
    // units = 50 pixels, bottom 15 cuts 5 rows, top 35 cuts 5 rows.
    {"clipped on all four sides", 100, 20, 40, {10, 5, 0}, {30, 15, 110, 35},
     10, 5, 50, 15, 64, 16, 1, 1, 64, 16},
    // Fractions: left 0.75 pixels in floors to 0, right 50.25 ceils to 51.
    {"floor and ceil", 100, 20, 20, {0, 0, 0}, {0.75f, -kFar, 50.25f, kFar},
     0, 0, 51, 20, 64, 32, 1, 1, 64, 32},
    {"clipped away", 100, 20, 20, {0, 0, 0}, {200, 0, 300, 20}, 0, 0, 0, 0, 4, 4, 1, 1, 4, 4},
    {"empty text", 0, 21, 21, {0, 0, 0}, {-kFar, -kFar, kFar, kFar}, 0, 0, 0, 0, 4, 4, 1, 1, 4, 4},
    // One band 202 wide and 3 rows: 256 x 4 doubles until the sides are
    // within a factor of 8.
    {"a wide low page grows", 200, 2, 2, {0, 0, 0}, {-kFar, -kFar, kFar, kFar},
     0, 0, 200, 2, 256, 4, 1, 1, 256, 32},
    // H = 256: one band per page; the last band's share is 92 columns.
    {"tall bands, a page each", 600, 200, 200, {0, 0, 0}, {-kFar, -kFar, kFar, kFar},
     0, 0, 600, 200, 256, 256, 3, 3, 256, 256},
    // Two bands on a page of 16-row bands: 256 x 32.
    {"two bands on the last page", 300, 10, 10, {0, 0, 0}, {-kFar, -kFar, kFar, kFar},
     0, 0, 300, 10, 256, 16, 2, 1, 256, 32},
};

}  // namespace

TEST(GrTextModel, BandPlans) {
    for (const PlanCase& c : kPlans) {
        SCOPED_TRACE(c.what);
        FntBandPlan p;
        FntBandMakePlan(&p, c.w, c.h, c.height, c.position, c.clip);
        EXPECT_EQ(c.x0, p.x0);
        EXPECT_EQ(c.y0, p.y0);
        EXPECT_EQ(c.x1, p.x1);
        EXPECT_EQ(c.y1, p.y1);
        EXPECT_EQ(c.x1 - c.x0 + 2, p.extentWidth);
        EXPECT_EQ(c.y1 - c.y0 + 1, p.extentHeight);
        EXPECT_EQ(c.bandWidth, p.bandWidth);
        EXPECT_EQ(c.bandHeight, p.bandHeight);
        EXPECT_EQ(c.bandCount, p.bandCount);
        EXPECT_EQ(256 / c.bandHeight, p.bandsPerPage);
        EXPECT_EQ(c.pageCount, p.pageCount);
        EXPECT_EQ(c.pageWidth, p.lastPageWidth);
        EXPECT_EQ(c.pageHeight, p.lastPageHeight);
    }
}

TEST(GrTextModel, BandRectanglesOverlapByOneColumn) {
    FntBandPlan p;
    FntBandMakePlan(&p, 600, 21, 21, kPlans[0].position, kPlans[0].clip);
    static const struct {
        int32_t start, end;
        uint32_t width;
    } kBands[] = {{-1, 255, 256}, {254, 510, 256}, {509, 601, 128}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        int32_t start = 0, end = 0;
        uint32_t width = 0;
        ASSERT_TRUE(FntBandGetRect(&p, i, &start, &end, &width));
        EXPECT_EQ(kBands[i].start, start);
        EXPECT_EQ(kBands[i].end, end);
        EXPECT_EQ(kBands[i].width, width);
    }
    int32_t start = 0, end = 0;
    uint32_t width = 0;
    EXPECT_FALSE(FntBandGetRect(&p, 3, &start, &end, &width));
    // A clipped-away text still has its one band, of no rows.
    FntBandMakePlan(&p, 100, 20, 20, kPlans[3].position, kPlans[3].clip);
    ASSERT_TRUE(FntBandGetRect(&p, 0, &start, &end, &width));
    EXPECT_EQ(-1, start);
    EXPECT_EQ(1, end);
    EXPECT_EQ(4u, width);
    EXPECT_FALSE(FntBandGetRect(&p, 1, &start, &end, &width));
}
