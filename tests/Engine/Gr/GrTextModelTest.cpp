/*
 * Tests the font code that turns a line of text into a textured model. It covers the per-frame
 * build statistics, the band plan, and models built with the built-in font. The band plan splits a
 * text's clipped pixel extent into overlapping 256-column bands, packed on pages at most 256 rows
 * high. GrTextModelFrames installs its own property context and time override, so each Frame call
 * moves the millisecond clock by exactly the given amount; the other tests only require every
 * graphics object to be closed by the end. Built models are checked by reading their sheet texture
 * back and comparing its alpha with glyph coverage decoded separately from the font's run-length
 * glyph records. CheckBuilt recomputes the band plan from the same inputs and walks each band's
 * quad and rows.
 */
#include "ExeTime.h"
#include "GrFont.h"
#include "GrFontLocal.h"
#include "FntRle.h"
#include "GrImage.h"
#include "GrMatTestSupport.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"
#include "GrPerf.h"
#include "GrTestSupport.h"
#include "GrTexLocal.h"
#include "GrTextModel.h"
#include "LiveObjectCheck.h"
#include "Prop.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The millisecond clock comes from a property set of the test's own with
// the time override, so frames are as far apart as the test says.
class GrTextModelFrames : public LiveCheckedTest {
protected:
    // The thread's slots are saved before the test context is installed, so TearDown can put them
    // back. The clock is switched to the context before the override is set. The build statistics
    // are cleared so every test starts from the first-frame state with zero load.
    void SetUp() override {
        LiveCheckedTest::SetUp();
        m_saved = ExeThreadGetSlots();
        m_context = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(m_context);
        TimeUseContextClock();
        TimeOverrideSet(1000, 126227808000000000ull);
        GrFontResetBuildStats();
    }
    // Undoes SetUp in reverse: the real clock returns and the saved slots are reinstalled before
    // the test context is destroyed, so the thread never points at a destroyed context.
    void TearDown() override {
        GrFontResetBuildStats();
        TimeUseRealClock();
        ExeThreadSetSlots(m_saved);
        PropContextDestroy(m_context);
        LiveCheckedTest::TearDown();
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

// The rows carry state from one to the next, so their order matters. Each ended frame lowers the
// load by one, so 10 builds give 0 + 10 - 1 = 9. The first frame over 50 adds none of its builds
// (9 - 1 = 8), while the second adds them (8 + 60 - 1 = 67). A frame at or under 50 lowers
// overLimit by one. A gap over 100 ms resets the load even when the frame has builds.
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
        // Ending a frame always clears its build count and records the current time as both the
        // last frame time and the frame clock.
        EXPECT_EQ(0u, s.frameBuilds);
        EXPECT_EQ(f.overLimit, s.overLimit);
        EXPECT_EQ(f.load, s.load);
        EXPECT_EQ(TimeGetMs(), s.lastFrameMs);
        EXPECT_EQ(TimeGetMs(), GrFontGetFrameClock());
    }
}

// The first Frame call only starts the statistics. Sixteen frames of 50 builds, never over the
// limit, each keep 50 - 1 = 49, for 784. Sixteen more builds bring that to 800, and the expected
// load is zero rather than 800 - 1.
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
    // Moves the clock to 0xFFFFFFF0 and ends a frame there, so the following frames straddle the
    // 32-bit wrap; the next frame ends at 0xFFFFFFF8 with load 6 - 1 = 5.
    Frame(0, 0xFFFFFFF0u - TimeGetMs());
    Frame(6, 8);  // load 5
    Frame(0, 40);  // past zero: 40 ms apart, no pause
    // Forty ms later the clock reads 0x20. The gap is the unsigned difference 40, not a pause, so
    // the load only decays to 4.
    EXPECT_EQ(4u, GrFontGetBuildStats().load);
    EXPECT_LT(TimeGetMs(), 0x100u);
    // A 200 ms gap is a pause and resets the load to zero.
    Frame(0, 200);
    EXPECT_EQ(0u, GrFontGetBuildStats().load);
}

// Needs the built-in font: as the final check shows, without a font there is no page pool. The
// test expects the frame end to raise perf counter 3 by the pool's two sheets.
TEST_F(GrTextModelFrames, SheetCountGoesToCounterThree) {
    HGrFont font = GrFontCreateBuiltin();
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_4444, {256, 256}, 1, nullptr);
    ImgRect rect{};
    // Both pages are filled from the same 256 × 256 image; the second is smaller. Each returns a
    // view the test must release.
    GrTextureView* a = GrFontPoolAddPage({256, 256}, image, {256, 256}, &rect);
    GrTextureView* b = GrFontPoolAddPage({64, 32}, image, {256, 256}, &rect);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(2u, GrFontPoolSheetCount());
    const uint32_t before = GrPerfReport(3, 1);
    Frame(0, 16);
    EXPECT_EQ(before + 2, GrPerfReport(3, 1));
    // Releasing both views, closing the font and freeing the image leave nothing alive, as the
    // fixture's live-object check requires, and no pool remains.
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

// Inputs are the text's pixel width and height, its world height (world units per pixel is height
// / h), the position, and the clip as left, bottom, right, top in world units. The rest is the
// expected plan, with the page size being that of the last page.
struct PlanCase {
    const char* what;
    uint32_t w, h;
    float height;
    float position[3];
    float clip[4];
    uint32_t x0, y0, x1, y1, bandWidth, bandHeight, bandCount, pageCount, pageWidth, pageHeight;
};

// Clipping at plus or minus kFar leaves every text unclipped.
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
    {"clip bottom above the line", 100, 20, 20, {0, 0, 0}, {-kFar, 30, kFar, kFar}, 0, 0, 0, 0, 4, 4, 1, 1, 4, 4},
    {"clip top below the line", 100, 20, 20, {0, 0, 0}, {-kFar, -kFar, kFar, -5}, 0, 0, 0, 0, 4, 4, 1, 1, 4, 4},
    // (left - x) * w overflows to infinity: still no columns, no overflow.
    {"clip left far past the text", 100, 20, 20, {0, 0, 0}, {3e38f, -kFar, kFar, kFar}, 0, 0, 0, 0, 4, 4, 1, 1, 4, 4},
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

// The suite's graphics objects are all gone when each test ends.
using GrTextModel = LiveCheckedTest;

// The extent is the clipped column span plus 2 and the row span plus 1, and bands per page is 256
// / bandHeight. In the first row, 600 + 2 = 602 columns in 256-wide bands make 3 bands. Its 22
// rows round to a 32-row band, 8 per page, and the three bands stack to 96 rows on a 256 × 128
// last page. Clipped-away and empty texts still plan one 4 × 4 band.
TEST_F(GrTextModel, BandPlans) {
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

// Each band starts one column before the previous one ends: band i starts at -1 + 255 i, and the
// last ends at x1 + 1 = 601. Its 92 columns report a width of 128, while the full bands keep 256.
TEST_F(GrTextModel, BandRectanglesOverlapByOneColumn) {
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
    // Asking for a band past bandCount returns false.
    EXPECT_FALSE(FntBandGetRect(&p, 3, &start, &end, &width));
    // A clipped-away text still has its one band, of no rows.
    FntBandMakePlan(&p, 100, 20, 20, kPlans[3].position, kPlans[3].clip);
    // The clipped-away plan's only band spans -1 to 1, the two columns of its 2 × 1 extent, and
    // reports width 4.
    ASSERT_TRUE(FntBandGetRect(&p, 0, &start, &end, &width));
    EXPECT_EQ(-1, start);
    EXPECT_EQ(1, end);
    EXPECT_EQ(4u, width);
    EXPECT_FALSE(FntBandGetRect(&p, 1, &start, &end, &width));
}

namespace {

// The built-in font's coverage of a text, laid out by the pen model and
// drawn from the glyph records: rows 0..lineHeight - 1, columns 0..width - 1.
std::vector<std::vector<uint8_t>> Coverage(HGrFont handle, const wchar_t* text, uint32_t width) {
    GrFont* font = GrFontFromHandle(handle);
    const GrFontDesc desc = GrFontGetDesc(font);
    std::vector<std::vector<uint8_t>> out(desc.lineHeight, std::vector<uint8_t>(width, 0));
    FontLayout layout;
    // The layout state carries from glyph to glyph. GrFontLayGlyph advances it and returns each
    // glyph's column in x.
    GrFontLayoutStart(&layout);
    for (const wchar_t* at = text; *at; ++at) {
        uint32_t x = 0, right = 0;
        const FontGlyph* glyph = GrFontLayGlyph(font, &layout, uint16_t(*at), 0, &x, &right);
        // Characters with no glyph add no ink.
        if (!glyph)
            continue;
        const uint8_t* limit = nullptr;
        const uint8_t* record = GrFontGlyphRecord(font, glyph, &limit);
        FntRle r;
        // The run-length record is bounded by limit, and opening it must succeed.
        EXPECT_TRUE(FntRleOpen(&r, record, limit));
        // Every pixel is decoded in order, even ones outside the output, because the run-length
        // stream is read sequentially; only the write is bounded.
        for (uint32_t row = 0; row < r.height; ++row)
            for (uint32_t col = 0; col < r.width; ++col) {
                uint8_t c = 0;
                FntRleNextPixel(&r, &c);
                if (x + col < width && r.top + row < desc.lineHeight)
                    out[r.top + row][x + col] = std::max(out[r.top + row][x + col], c);
            }
    }
    return out;
}

// Position, then texture coordinate: five floats per vertex, read by casting the geoset's vertex
// data.
struct TextVertex {
    float x, y, z, u, v;
};

}  // namespace

// Runs once plain and once with flag 0x100, which draws the underline on row 20. The measured
// width must be a whole number of pixels, because the band is w + 2 sheet columns at one world
// unit per pixel (height 21 over 21 rows).
TEST_F(GrTextModel, BuiltTextOfTheBuiltInFont) {
    for (uint32_t flags : {0u, 0x100u}) {
        SCOPED_TRACE(flags);
        HGrFont font = GrFontCreateBuiltin();
        const wchar_t* text = L"Hi W";
        float width = 0;
        GrFontMeasure(font, text, 4, 1e6f, 21, flags, nullptr, &width);
        const uint32_t w = uint32_t(width);
        ASSERT_EQ(float(w), width);
        ASSERT_GT(w, 10u);
        const float position[3] = {5, 7, 0.5f}, clip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
        const uint32_t white = 0xFFFFFFFF;
        HGrModel handle = GrFontBuildModel(font, text, 4, 21, position, clip, &white, flags);
        ASSERT_NE(nullptr, handle);
        GrModel* model = GrModelFromHandle(handle);
        EXPECT_EQ(6u, model->layer);
        ASSERT_EQ(1u, model->parts.count);
        // The model's single palette record is the identity, so the vertices themselves hold world
        // positions.
        const GrXform* palette = GrModelGetPaletteRecord(model, 0);
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(r == c ? 1.0f : 0.0f, palette->m[r][c]);
        const GrModelPart& part = model->parts[0];
        const GrGeoset* geoset = part.geoset;
        ASSERT_NE(nullptr, geoset);
        EXPECT_EQ(0x101u, GrGeosetGetFormat(geoset));
        ASSERT_EQ(4u, GrGeosetGetVertexCount(geoset));
        ASSERT_EQ(6u, GrGeosetGetIndexCount(geoset));
        const uint16_t* indices = GrGeosetGetIndices(geoset);
        // Two triangles over the quad, sharing vertices 1 and 2.
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), std::vector<uint16_t>(indices, indices + 6));
        // One band of w + 2 columns: a quad w + 1 wide, 21 high, at the corner.
        const auto* v = static_cast<const TextVertex*>(GrGeosetGetVertices(geoset));
        const float qw = float(w + 1);
        // Vertices 0 and 1 lie at y = 7 + 21 = 28, and vertices 2 and 3 at the position's y of 7.
        // x runs from 5 to 5 + w + 1.
        const float xy[4][2] = {{5, 28}, {5 + qw, 28}, {5, 7}, {5 + qw, 7}};
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(xy[k][0], v[k].x);
            EXPECT_FLOAT_EQ(xy[k][1], v[k].y);
            EXPECT_FLOAT_EQ(0.5f, v[k].z);
        }
        // The cell's corner in the sheet, from the first vertex's insets.
        const float cellX = (v[0].u - 1.0f / 512) * 256, cellY = (v[0].v - 1.0f / 512) * 256;
        EXPECT_EQ(cellX, floorf(cellX));
        EXPECT_EQ(cellY, floorf(cellY));
        EXPECT_FLOAT_EQ((float(w + 2) + cellX) / 256 - 1.0f / 512, v[1].u);
        EXPECT_FLOAT_EQ(v[0].v, v[1].v);
        EXPECT_FLOAT_EQ((21 + cellY) / 256 + 1.0f / 512, v[2].v);
        EXPECT_FLOAT_EQ(v[0].u, v[2].u);

        // The material: the sheet texture alone, as a text material is made.
        GrMaterialInfo info{};
        GrMaterialGetInfo(part.material, &info);
        // The text material has all five bits of 0x3E0 set and exactly one texture.
        EXPECT_EQ(0x3E0u, info.materialFlags & 0x3E0);
        uint32_t count = 0;
        const uint32_t* ids = nullptr;
        DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
        ASSERT_EQ(1u, count);
        {
            // Its shader must match that of a one-texture material created with op 7, stage flags
            // 0x19A and the same material flags.
            HGrTexture texture = GrMatTest::Texture();
            const uint32_t op = 7, stageFlags = 0x19A;
            HGrMaterial same = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 0x3E0, 0);
            GrMaterialInfo sameInfo{};
            GrMaterialGetInfo(same, &sameInfo);
            EXPECT_EQ(sameInfo.shaderId, info.shaderId);
            HandleClose(same);
            HandleClose(texture);
        }

        // The sheet: text column c at cell column c + 1 (the band starts one
        // column left of the text), ink exactly where the glyphs have it.
        std::vector<uint16_t> sheet(256 * 256);
        // The sheet is read back whole as ARGB 4444, 512 bytes a row. Alpha is the top 4 bits, and
        // alpha(x, y) reads relative to the cell's corner.
        DdiTextureBlt(ids[0], sheet.data(), IMG_FORMAT_ARGB_4444, 512, 0);
        auto alpha = [&](uint32_t x, uint32_t y) { return sheet[(uint32_t(cellY) + y) * 256 + uint32_t(cellX) + x] >> 12; };
        std::vector<std::vector<uint8_t>> coverage = Coverage(font, text, w);
        // Only full coverage (255) and none (0) are checked; partial coverage is left unchecked.
        // Cell column 0 is the band's extra left column, so it stays empty except on the underline
        // row.
        for (uint32_t row = 0; row < 21; ++row) {
            SCOPED_TRACE(testing::Message() << "row " << row);
            // The underline runs across the whole band, its first column too.
            if ((flags & 0x100) && row == 20)
                EXPECT_NE(0u, alpha(0, row));
            else
                EXPECT_EQ(0u, alpha(0, row));
            for (uint32_t c = 0; c < w; ++c) {
                if ((flags & 0x100) && row == 20) {
                    EXPECT_NE(0u, alpha(c + 1, row)) << "underline column " << c;
                } else if (coverage[row][c] == 255) {
                    EXPECT_NE(0u, alpha(c + 1, row)) << "column " << c;
                } else if (!coverage[row][c]) {
                    EXPECT_EQ(0u, alpha(c + 1, row)) << "column " << c;
                }
            }
        }
        HandleClose(handle);
        HandleClose(font);
    }
}

// The clip spans x 500 to 600, past the end of either text. Both the two-letter and the empty text
// still build a model with one part and one quad, whose top and bottom share a y.
TEST_F(GrTextModel, AClippedAwayTextIsOneEmptyQuad) {
    HGrFont font = GrFontCreateBuiltin();
    const float position[3] = {0, 0, 0}, clip[4] = {500, 0, 600, 21};
    const uint32_t white = 0xFFFFFFFF;
    for (const wchar_t* text : {L"Hi", L""}) {
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        HGrModel handle = GrFontBuildModel(font, text, uint32_t(wcslen(text)), 21, position, clip, &white, 0);
        ASSERT_NE(nullptr, handle);
        GrModel* model = GrModelFromHandle(handle);
        ASSERT_EQ(1u, model->parts.count);
        const GrGeoset* geoset = model->parts[0].geoset;
        ASSERT_EQ(4u, GrGeosetGetVertexCount(geoset));
        const auto* v = static_cast<const TextVertex*>(GrGeosetGetVertices(geoset));
        EXPECT_EQ(v[0].y, v[2].y);  // no height
        HandleClose(handle);
    }
    HandleClose(font);
}

namespace {

// Expected ink of a built text: glyph coverage (255 for a stroke) by text
// row and column, column -1 included at index 0.
struct Ink {
    // Coverage padded with an empty column on each side, so text column c is stored at c + 1.
    std::vector<std::vector<uint8_t>> rows;
    uint8_t At(uint32_t row, int32_t column) const {
        // Column -1 maps to index 0; columns past the right padding read as 0.
        return column + 1 < int32_t(rows[row].size()) ? rows[row][column + 1] : 0;
    }
};

// Builds text with every band checked against the expected ink in the
// sheet: band i at its page's row offset, text column c at band column
// c - start.
void CheckBuilt(HGrFont font, const wchar_t* text, uint32_t flags, const float clip[4],
                const Ink& ink, uint32_t expectBands) {
    // An origin position with height 21 for 21 rows gives one world unit per pixel, so clip values
    // are pixel columns and rows.
    const float position[3] = {0, 0, 0};
    float width = 0;
    GrFontMeasure(font, text, uint32_t(wcslen(text)), 1e6f, 21, flags, nullptr, &width);
    FntBandPlan plan;
    // The plan is made from the same inputs the builder gets. Its counts must match the model: one
    // part per page, and four vertices and six indices per band.
    FntBandMakePlan(&plan, uint32_t(width), 21, 21, position, clip);
    ASSERT_EQ(expectBands, plan.bandCount);
    const uint32_t white = 0xFFFFFFFF;
    HGrModel handle = GrFontBuildModel(font, text, uint32_t(wcslen(text)), 21, position, clip, &white, flags);
    ASSERT_NE(nullptr, handle);
    GrModel* model = GrModelFromHandle(handle);
    ASSERT_EQ(plan.pageCount, model->parts.count);
    // Only single-page texts are checked, since all bands are read from one sheet.
    ASSERT_EQ(1u, plan.pageCount);
    const GrGeoset* geoset = model->parts[0].geoset;
    ASSERT_EQ(4 * plan.bandCount, GrGeosetGetVertexCount(geoset));
    EXPECT_EQ(6 * plan.bandCount, GrGeosetGetIndexCount(geoset));
    const auto* v = static_cast<const TextVertex*>(GrGeosetGetVertices(geoset));
    GrMaterialInfo info{};
    GrMaterialGetInfo(model->parts[0].material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    ASSERT_EQ(1u, count);
    std::vector<uint16_t> sheet(256 * 256);
    DdiTextureBlt(ids[0], sheet.data(), IMG_FORMAT_ARGB_4444, 512, 0);
    // The cell corner is recovered from vertex 0's half-texel insets.
    const uint32_t cellX = uint32_t((v[0].u - 1.0f / 512) * 256), cellY = uint32_t((v[0].v - 1.0f / 512) * 256);
    // Quads begin at the clip's left edge when it is positive, else at 0.
    float x = std::max(0.0f, clip[0]);
    for (uint32_t i = 0; i < plan.bandCount; ++i) {
        SCOPED_TRACE(testing::Message() << "band " << i);
        int32_t start = 0, end = 0;
        uint32_t bandWidth = 0;
        ASSERT_TRUE(FntBandGetRect(&plan, i, &start, &end, &bandWidth));
        // Quads follow each other, each one column narrower than its band.
        const float qw = float(end - start - 1);
        EXPECT_FLOAT_EQ(x, v[4 * i].x);
        EXPECT_FLOAT_EQ(x + qw, v[4 * i + 1].x);
        // Quad height is the visible row count: 21 - y0 - (21 - y1) = y1 - y0.
        EXPECT_FLOAT_EQ(float(21 - plan.y0 - (21 - plan.y1)), v[4 * i].y - v[4 * i + 2].y);
        x += qw;
        // Bands stack downward on the page from the cell's corner, bandHeight rows each.
        const uint32_t top = cellY + plan.bandHeight * i;
        for (uint32_t row = plan.y0; row < plan.y1; ++row) {
            for (int32_t c = start; c < end; ++c) {
                // The sheet row is the band top plus the visible row index. The sheet column is c
                // - start, so a band's first column holds text column start (-1 for band 0).
                const uint32_t a = sheet[(top + row - plan.y0) * 256 + cellX + uint32_t(c - start)] >> 12;
                const uint8_t want = ink.At(row, c);
                if (want == 255) {
                    EXPECT_NE(0u, a) << "row " << row << " column " << c;
                } else if (!want) {
                    EXPECT_EQ(0u, a) << "row " << row << " column " << c;
                }
            }
        }
    }
    HandleClose(handle);
}

// Pads each coverage row with a zero on both sides to match Ink's -1 offset, so a text of width w
// gives w + 2 entries, the band extent.
Ink GlyphInk(HGrFont font, const wchar_t* text, uint32_t width) {
    Ink ink;
    std::vector<std::vector<uint8_t>> coverage = Coverage(font, text, width);
    for (auto& row : coverage) {
        row.insert(row.begin(), 0);
        row.push_back(0);
        ink.rows.push_back(row);
    }
    return ink;
}

// Marks text columns from up to to (exclusive) of one row as full ink; from may be -1, the band's
// first column.
void Stroke(Ink* ink, uint32_t row, int32_t from, int32_t to) {
    for (int32_t c = from; c < to; ++c)
        ink->rows[row][c + 1] = 255;
}

const float kNoClip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};

}  // namespace

// Forty W's and "lo" give a width past 510, beyond what two bands cover, and under 760, so
// CheckBuilt can demand exactly three bands on one page.
TEST_F(GrTextModel, ThreeBandsOnOnePage) {
    HGrFont font = GrFontCreateBuiltin();
    std::wstring text(40, L'W');
    text += L"lo";
    float width = 0;
    GrFontMeasure(font, text.c_str(), uint32_t(text.size()), 1e6f, 21, 0, nullptr, &width);
    ASSERT_GT(width, 510.0f);
    ASSERT_LT(width, 760.0f);
    CheckBuilt(font, text.c_str(), 0, kNoClip, GlyphInk(font, text.c_str(), uint32_t(width)), 3);
    HandleClose(font);
}

TEST_F(GrTextModel, Strokes) {
    HGrFont font = GrFontCreateBuiltin();
    const wchar_t* text = L"Ag Wy";
    float width = 0;
    GrFontMeasure(font, text, 5, 1e6f, 21, 0, nullptr, &width);
    const int32_t w = int32_t(width);
    {
        SCOPED_TRACE("strike-through on row 10 of 21");
        Ink ink = GlyphInk(font, text, w);
        // Flag 0x80 strikes through row 10 across the whole band, columns -1 through w.
        Stroke(&ink, 10, -1, w + 1);
        CheckBuilt(font, text, 0x80, kNoClip, ink, 1);
    }
    {
        // Clip top 16 leaves rows 5..20, bottom 3 rows 0..17: either way the
        // underline is on the last visible row.
        SCOPED_TRACE("underline, top rows clipped");
        Ink ink = GlyphInk(font, text, w);
        Stroke(&ink, 20, -1, w + 1);
        const float clip[4] = {-1e6f, -1e6f, 1e6f, 16};
        CheckBuilt(font, text, 0x100, clip, ink, 1);
    }
    {
        SCOPED_TRACE("underline, bottom rows clipped");
        Ink ink = GlyphInk(font, text, w);
        // Clipping the bottom 3 rows moves the underline up to row 17 rather than dropping it.
        Stroke(&ink, 17, -1, w + 1);
        const float clip[4] = {-1e6f, 3, 1e6f, 1e6f};
        CheckBuilt(font, text, 0x100, clip, ink, 1);
    }
    HandleClose(font);
}

TEST_F(GrTextModel, MnemonicUnderline) {
    HGrFont font = GrFontCreateBuiltin();
    // The marker is not drawn: "Ag_Wy" lays out as "AgWy" with W marked.
    const wchar_t* shown = L"AgWy";
    GrFont* f = GrFontFromHandle(font);
    FontLayout layout;
    // Lays the shown text with the mnemonic flag to find where W lands and how wide its glyph is.
    // Every character is laid, since the layout state carries from glyph to glyph.
    GrFontLayoutStart(&layout);
    uint32_t x = 0, right = 0, markedX = 0, markedWidth = 0;
    for (const wchar_t* at = shown; *at; ++at) {
        const FontGlyph* glyph = GrFontLayGlyph(f, &layout, uint16_t(*at), kGrFontMnemonic, &x, &right);
        if (*at == L'W') {
            markedX = x;
            markedWidth = FntGlyphSize(f, glyph).width;
        }
    }
    ASSERT_GT(markedWidth, 0u);
    float width = 0;
    GrFontMeasure(font, shown, 4, 1e6f, 21, 0, nullptr, &width);
    Ink ink = GlyphInk(font, shown, uint32_t(width));
    // The expected underline covers only the marked glyph's columns on row 20, not the whole band.
    Stroke(&ink, 20, int32_t(markedX), int32_t(markedX + markedWidth));
    // The built text keeps the marker. With kGrFontMnemonic, its ink must equal the shown text's
    // ink plus that one stroke.
    CheckBuilt(font, L"Ag_Wy", kGrFontMnemonic, kNoClip, ink, 1);
    HandleClose(font);
}
