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
