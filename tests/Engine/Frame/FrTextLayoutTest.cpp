/*
 * Tests the frame text layout: each test gets a fresh frame with fonts and styles reset, takes
 * expected widths from the graphics font's own measuring, and lays text out through FrLayoutText,
 * asking for the lines, the consumed count and the bounds. The cases cover wrapping, line feeds,
 * the CJK break rules, alignment, runs that continue one another, the height limit, snapping to
 * pixels, effect resolution, measuring, model output, text requests answered during a paint, and
 * the font of frames. Reset runs in both SetUp and TearDown, so no test's font table or styles
 * reach the next.
 */
#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "FrText.h"
#include "GrFont.h"
#include "GrGeoset.h"
#include "GrMatLocal.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"
#include "GrTex2d.h"
#include <set>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace FrTest;

// Without a font table every text is in the built-in font, 14 high; the
// widths the rects need come from the graphics font's own measuring.
class FrTextLayoutFixture : public FrFixture {
protected:
    // Every layout in the tests runs in this frame; it stays 0 until SetUp creates it.
    HFrame frame = 0;
    void SetUp() override {
        FrFixture::SetUp();
        // Clears whatever font level, definitions or styles an earlier test left, so the frame
        // starts with the built-in 14-high font.
        Reset();
        frame = FrCreate(0, 0, 1, P, 0, nullptr);
    }
    void TearDown() override {
        Reset();
        FrFixture::TearDown();
    }
    // With language and size level 0 and no definitions or styles left, font 0 is the built-in
    // font.
    static void Reset() {
        FrFontSetLanguage(0);
        FrFontSetSizeLevel(0);
        FrFontClearDefs();
        FrTextClearStyles();
    }
    // The width of text in font 0 at its line height.
    static float Width(const std::wstring& text, uint32_t effects = 0) {
        // Asks font 0 for its graphics font and line height, measures with that height and closes
        // the handle it got back.
        HGrFont font = nullptr;
        float h = 0;
        FrFontGet(0, &font, &h, nullptr);
        float width = 0;
        // The limit of 1e6 is far wider than any text here, so the measuring never cuts the text.
        GrFontMeasure(font, text.c_str(), uint32_t(text.size()), 1e6f, h, effects, nullptr, &width);
        HandleClose(font);
        return width;
    }
    // Copies the engine's line array into a std::vector so the result can outlive the Array filled
    // by the call.
    struct Result {
        std::vector<FrTextLine> lines;
        uint32_t consumed = 0;
        FrRect bounds = {};
    };
    Result Layout(const std::wstring& text, FrRect rect, uint32_t align = 0, uint32_t effects = 0,
                  float* continuation = nullptr) {
        Result r;
        Array<FrTextLine> lines;
        // Asks for all three outputs; the continuation pointer goes in the same block, and
        // kFrTextContinue is set only when a pointer is given.
        FrTextOutput out = {kFrTextWantBounds | kFrTextWantConsumed | kFrTextWantLines, &r.bounds, &r.consumed,
                            &lines, continuation};
        if (continuation)
            out.flags |= kFrTextContinue;
        // The nullptr at the end means no model array, so only the outputs in the block are
        // filled.
        FrLayoutText(frame, text.c_str(), int32_t(text.size()), &rect, align, -1, effects, 0, &out, nullptr);
        r.lines.assign(lines.begin(), lines.end());
        return r;
    }
    // The lines as "visible/consumed" pairs.
    static std::string Shape(const Result& r) {
        // For example, "a b" wrapped after the space gives "1/2 1/1": the first line shows one
        // character but consumes two.
        std::string s;
        for (const FrTextLine& line : r.lines)
            s += (s.empty() ? "" : " ") + std::to_string(line.visible) + "/" + std::to_string(line.consumed);
        return s;
    }
};
using FrTextLayoutTest = FrTextLayoutFixture;
using FrTextLayoutDeathTest = FrTextLayoutFixture;

TEST_F(FrTextLayoutTest, TwoWordsWrapAtTheSpaceWhichIsNotDrawn) {
    const std::wstring text = L"a b";
    // Wider than either letter, with 0.5 of slack, but narrower than the whole text (asserted
    // next), so the text must wrap at the space.
    const float w = std::fmax(Width(L"a"), Width(L"b")) + 0.5f;
    ASSERT_LT(w, Width(text));
    Result r = Layout(text, {0, 0, w, 100});
    // The space is consumed by the first line but not shown, and the first line's box is only as
    // wide as "a".
    EXPECT_EQ("1/2 1/1", Shape(r));
    ASSERT_EQ(2u, r.lines.size());
    EXPECT_EQ(L'b', *r.lines[1].first);
    EXPECT_EQ(3u, r.consumed);
    EXPECT_FLOAT_EQ(Width(L"a"), r.lines[0].box.x1 - r.lines[0].box.x0);
}

// A line feed is consumed by the line it ends but is never visible; a feed at the end adds no
// empty line, and "ab cd" fits in 400 without a break.
TEST_F(FrTextLayoutTest, LineFeedsEndLines) {
    static const struct {
        const wchar_t* text;
        const char* shape;
    } kCases[] = {
        {L"ab\ncd", "2/3 2/2"},
        {L"ab\n\ncd", "2/3 0/1 2/2"},  // an empty line between
        {L"ab\n", "2/3"},
        {L"ab cd", "5/5"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.shape);
        EXPECT_EQ(c.shape, Shape(Layout(c.text, {0, 0, 400, 100})));
    }
}

TEST_F(FrTextLayoutTest, NoLineStartsWithAnIdeographicFullStop) {
    // Hiragana A, then U+3002: no break before the full stop, nor at the
    // line's first character, so the line is cut where the width ends.
    const std::wstring text = L"\x3042\x3002";
    // The rect is exactly one hiragana wide.
    Result r = Layout(text, {0, 0, Width(L"\x3042"), 100});
    EXPECT_EQ("1/1 1/1", Shape(r));
    ASSERT_EQ(2u, r.lines.size());
    EXPECT_EQ(L'\x3002', *r.lines[1].first);
}

// Three characters fit, but the line would then end with the opening corner bracket, so the break
// moves before it: "2/2 2/2".
TEST_F(FrTextLayoutTest, NoLineEndsWithAnOpeningCornerBracket) {
    const std::wstring text = L"\x3042\x3044\x300c\x3046";
    Result r = Layout(text, {0, 0, Width(text.substr(0, 3)), 100});
    EXPECT_EQ("2/2 2/2", Shape(r));
    ASSERT_EQ(2u, r.lines.size());
    EXPECT_EQ(L'\x300c', *r.lines[1].first);
}

// CJK text needs no space to break: three characters fill the first line and the fourth wraps.
TEST_F(FrTextLayoutTest, CjkBreaksBetweenAnyTwoCharacters) {
    const std::wstring text = L"\x3042\x3044\x3046\x3048";
    EXPECT_EQ("3/3 1/1", Shape(Layout(text, {0, 0, Width(text.substr(0, 3)), 100})));
}

// FrTextCanBreak tells whether a line may break before the given position: before a space but not
// after it, never between two Latin letters, and between Latin and CJK either way.
TEST_F(FrTextLayoutTest, BreakRules) {
    static const struct {
        const wchar_t* text;
        uint32_t at;
        bool allowed;
    } kCases[] = {
        {L" a", 0, true},       {L"a", 0, false},          {L"a b", 1, true},      {L"a b", 2, false},
        {L"ab", 1, false},      {L"a\x3042", 1, true},     {L"\x3042" L"a", 1, true},
        {L"(\x3042", 1, false},  // after an opening parenthesis
        {L"a!", 1, false},      {L"\x3042!", 1, false},    {L"\x3042\xff01", 1, false},
        {L"\xac00\xac01", 1, true},  {L"\xf900\x3042", 1, true}, {L"\xffdc\x3042", 1, true},
        {L"\xffdd" L"a", 1, false},  // past the last CJK range
    };
    for (const auto& c : kCases) {
        // Only the position and length are traced, because the texts are wide strings.
        SCOPED_TRACE(testing::Message() << c.at << " in " << std::wstring(c.text).size());
        EXPECT_EQ(c.allowed, FrTextCanBreak(c.text, c.text + c.at));
    }
}

// kFrAlignOneLine lays out a single line: "one two" fills the width, and the line feed and "three"
// stay unconsumed.
TEST_F(FrTextLayoutTest, OneLineAlignmentReportsWhatFits) {
    const std::wstring text = L"one two\nthree";
    Result r = Layout(text, {0, 0, Width(L"one two"), 100}, kFrAlignOneLine);
    EXPECT_EQ("7/7", Shape(r));
    EXPECT_EQ(7u, r.consumed);
}

// The continuation holds where the next run goes on: x is the width used on the current line and y
// is the drop, 0 on the first line and one pitch of 14 + 2 = 16 lower for each line after.
TEST_F(FrTextLayoutTest, RunsSharingAContinuationFlowOnOneLine) {
    const float w = Width(L"aaaa bbbb");
    const float x0 = 10, y1 = 200, h = 14;
    float continuation[2] = {0, 0};
    Result first = Layout(L"aaaa", {x0, 0, x0 + w, y1}, 0, 0, continuation);
    ASSERT_EQ("4/4", Shape(first));
    EXPECT_FLOAT_EQ(Width(L"aaaa"), continuation[0]);
    EXPECT_EQ(0.0f, continuation[1]);
    // A word that does not fit after the first run goes whole to the next line.
    const std::wstring word = L"cccccc";
    ASSERT_GT(Width(word), w - Width(L"aaaa"));
    ASSERT_LE(Width(word), w);
    Result second = Layout(word, {x0, 0, x0 + w, y1}, 0, 0, continuation);
    EXPECT_EQ("0/0 6/6", Shape(second));
    ASSERT_EQ(2u, second.lines.size());
    // The continued line starts where "aaaa" ended, rounded to a whole unit; it stays empty
    // ("0/0") because the word goes whole to the next line, 16 lower at x0.
    EXPECT_FLOAT_EQ(std::nearbyint(x0 + Width(L"aaaa")), second.lines[0].box.x0);
    EXPECT_FLOAT_EQ(y1 - h, second.lines[0].box.y0);
    EXPECT_FLOAT_EQ(x0, second.lines[1].box.x0);
    EXPECT_FLOAT_EQ(y1 - h - (h + 2), second.lines[1].box.y0);
    EXPECT_FLOAT_EQ(Width(word), continuation[0]);
    // After a wrap the continuation is {Width(word), -16}: the end of the word, one line down.
    EXPECT_FLOAT_EQ(-(h + 2), continuation[1]);
    // The third run starts where the second ended, a line further down.
    Result third = Layout(L" d", {x0, 0, x0 + w, y1}, 0, 0, continuation);
    ASSERT_EQ(1u, third.lines.size());
    EXPECT_FLOAT_EQ(std::nearbyint(x0 + Width(word)), third.lines[0].box.x0);
    EXPECT_FLOAT_EQ(y1 - h - (h + 2), third.lines[0].box.y0);
}

// The lines stack from the top of the rect: the first y0 is 30 - 14 = 16, the second 0, and "cc"
// goes unconsumed, so 6 characters are consumed.
TEST_F(FrTextLayoutTest, TheRectHeightLimitsTheLines) {
    // (30 + 2) / (14 + 2) rounds to 2 lines.
    const std::wstring text = L"aa\nbb\ncc";
    Result r = Layout(text, {0, 0, 400, 30});
    EXPECT_EQ("2/3 2/3", Shape(r));
    EXPECT_EQ(6u, r.consumed);
    ASSERT_EQ(2u, r.lines.size());
    EXPECT_EQ(16.0f, r.lines[0].box.y0);
    EXPECT_EQ(0.0f, r.lines[1].box.y0);
    // Even a rect without height has one line.
    EXPECT_EQ("2/3", Shape(Layout(text, {0, 0, 400, 0})));
}

// At a pitch of 16 a rect 4.5e6 high would hold far more than 1005 lines, so the cap of 1000 lines
// is what stops the layout; each line consumes "a\n", which makes 2000.
TEST_F(FrTextLayoutTest, AVeryHighRectTakesAThousandLines) {
    std::wstring text;
    for (int i = 0; i < 1005; ++i)
        text += L"a\n";
    Result r = Layout(text, {0, -4.5e6f, 400, 0});
    EXPECT_EQ(1000u, r.lines.size());
    EXPECT_EQ(2000u, r.consumed);
}

// Font 0 registered 21 high without glyph files: the built-in glyphs at
// their own size, so widths are whole pixels.
class FrTextAlign : public FrTextLayoutFixture {
protected:
    // The cell is 18 by 21, so the line pitch is 21 + 2 = 23.
    void SetUp() override {
        FrTextLayoutFixture::SetUp();
        FrFontRegister(0, 0, 0, 0, FrCellSize{18, 21}, 0, nullptr, nullptr);
    }
};

// The rect spans x 10 to 210 and y 20 to 120; the top line's y0 is 120 - 21 = 99, right wins over
// centre, and bottom wins over middle.
TEST_F(FrTextAlign, LinesAndBlocksByTheFlags) {
    const float wa = Width(L"a"), wbb = Width(L"bb");
    // A whole width keeps the centred x exact, so the only rounding is nearbyint.
    ASSERT_EQ(std::floor(wa), wa);
    const FrRect rect = {10, 20, 210, 120};
    static const struct {
        uint32_t align;
        bool centre, right;
        float firstY;  // the first line's y0; the second is 23 lower
    } kCases[] = {
        {0, false, false, 99},
        {kFrAlignCentre, true, false, 99},
        {kFrAlignRight, false, true, 99},
        {kFrAlignRight | kFrAlignCentre, false, true, 99},
        {kFrAlignBottom, false, false, 43},                   // 20 + (2 - 1) x 23
        {kFrAlignBottom | kFrAlignMiddle, false, false, 43},
        {kFrAlignMiddle, false, false, 71},                   // (23 x 2 - 2 + 140) / 2 - 21
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.align);
        Result r = Layout(L"a\nbb", rect, c.align);
        ASSERT_EQ(2u, r.lines.size());
        const float widths[2] = {wa, wbb};
        for (uint32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            float x = 10;
            if (c.right)
                x = 210 - widths[i];
            else if (c.centre)
                x = std::nearbyint(110 - widths[i] / 2);
            EXPECT_FLOAT_EQ(x, r.lines[i].box.x0);
            EXPECT_FLOAT_EQ(x + widths[i], r.lines[i].box.x1);
            EXPECT_FLOAT_EQ(c.firstY - 23.0f * float(i), r.lines[i].box.y0);
            EXPECT_FLOAT_EQ(c.firstY - 23.0f * float(i) + 21, r.lines[i].box.y1);
        }
        // The bounds are the union of the line boxes: the smaller x0, the last line's y0 and the
        // first line's y1.
        EXPECT_FLOAT_EQ(std::fmin(r.lines[0].box.x0, r.lines[1].box.x0), r.bounds.x0);
        EXPECT_FLOAT_EQ(r.lines[1].box.y0, r.bounds.y0);
        EXPECT_FLOAT_EQ(r.lines[0].box.y1, r.bounds.y1);
    }
}

TEST_F(FrTextAlign, BoxesSnapToWholePixels) {
    // At the next screen size the layout unit is 0.9 pixels.
    FrSetScreenSize(1000, 700);  // UI scale 1 / 0.9
    const float s = FrGetUiScale();
    ASSERT_FLOAT_EQ(1.0f / 0.9f, s);
    const float h = 21 * s;
    Result r = Layout(L"a", {10.3f, 0, 300, 100.6f});
    ASSERT_EQ(1u, r.lines.size());
    // x 10.3 is 9.27 pixels: 9; y 100.6 - h is 69.54 pixels: 70.
    EXPECT_FLOAT_EQ(9 * s, r.lines[0].box.x0);
    EXPECT_FLOAT_EQ(70 * s, r.lines[0].box.y0);
    EXPECT_FLOAT_EQ(70 * s + h, r.lines[0].box.y1);
    // Restores the 1024 by 768 screen for later tests.
    FrSetScreenSize(1024, 768);
}

// Among the bits 0x1, 0x8, 0x40 and 0x10, only the first present in that order is kept; other bits
// such as 0x2, 0x4, 0x80 and 0x100 pass through, so 0x40|0x8|0x4 gives 0xc.
TEST(FrTextEffects, OnlyTheFirstExclusiveEffectStays) {
    static const struct {
        uint32_t given, kept;
    } kCases[] = {
        {0x1 | 0x8 | 0x40 | 0x10, 0x1}, {0x8 | 0x40 | 0x10, 0x8}, {0x40 | 0x10, 0x40}, {0x10, 0x10},
        {0x10 | 0x2 | 0x100, 0x112},    {0x40 | 0x8 | 0x4, 0xc},  {0x2 | 0x80, 0x82},   {0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(c.kept, FrTextResolveEffects(c.given));
    }
}

// The layout asks only for a shadow, yet its box has the bold width, so the effects of style 0 are
// joined with those given.
TEST_F(FrTextLayoutTest, EffectsJoinTheStylesAndTheFonts) {
    // Bold widens the text by a pixel per letter; the style gives it here.
    FrTextDefineStyle(0, 0, kFrTextBold, 0xff808080u, L"");
    const std::wstring text = L"abc";
    ASSERT_NE(Width(text), Width(text, kFrTextBold));
    Result r = Layout(text, {0, 0, 400, 100}, 0, kFrTextShadow);
    ASSERT_EQ(1u, r.lines.size());
    EXPECT_FLOAT_EQ(Width(text, kFrTextBold), r.lines[0].box.x1 - r.lines[0].box.x0);
}

TEST_F(FrTextLayoutTest, MeasureGivesTheBoundsSize) {
    Vec2 size = {-1, -1};
    const FrRect rect = {0, 0, 400, 100};
    // The size is the size of the bounds: the width of the widest line "cde", and a height of one
    // line plus one pitch, 14 + 16.
    FrMeasureText(&size, frame, L"ab\ncde", -1, &rect, 0, -1, 0, nullptr);
    EXPECT_FLOAT_EQ(Width(L"cde"), size.x);
    EXPECT_FLOAT_EQ(14 + 16, size.y);
    // No line laid out: nothing.
    uint32_t consumed = 99;
    FrTextOutput out = {kFrTextWantConsumed, nullptr, &consumed, nullptr, nullptr};
    // A length of -1 reads up to the terminator, so "" gives no line, a zero size and 0 consumed.
    FrMeasureText(&size, frame, L"", -1, &rect, 0, -1, 0, &out);
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
    EXPECT_EQ(0u, consumed);
    // A length of 0 also lays out nothing, even though the text is not empty.
    FrMeasureText(&size, frame, L"abc", 0, &rect, 0, -1, 0, nullptr);
    EXPECT_EQ(0.0f, size.y);
}

TEST_F(FrTextLayoutTest, OutputsOnlyWhatIsAskedFor) {
    const FrRect rect = {0, 0, 400, 100};
    FrRect bounds = {1, 2, 3, 4};
    uint32_t consumed = 99;
    Array<FrTextLine> lines;
    // Only kFrTextWantConsumed is set, so the bounds and the lines must stay as they were.
    FrTextOutput out = {kFrTextWantConsumed, &bounds, &consumed, &lines, nullptr};
    FrLayoutText(frame, L"ab\ncd", -1, &rect, 0, -1, 0, 0, &out, nullptr);
    EXPECT_EQ(5u, consumed);
    EXPECT_EQ(1.0f, bounds.x0);
    EXPECT_EQ(0u, lines.Count());
    // No line: the bounds stay inverted.
    out.flags = kFrTextWantBounds;
    FrLayoutText(frame, L"", -1, &rect, 0, -1, 0, 0, &out, nullptr);
    // With no line, the bounds start inverted from the rect's far corners (x0 400, y0 100, x1 0,
    // y1 0), so any line box would shrink them.
    EXPECT_EQ(400.0f, bounds.x0);
    EXPECT_EQ(100.0f, bounds.y0);
    EXPECT_EQ(0.0f, bounds.x1);
    EXPECT_EQ(0.0f, bounds.y1);
}

TEST_F(FrTextLayoutTest, OneModelPerLine) {
    const FrRect rect = {0, 0, 400, 100};
    Array<HHandle> models;
    // Models only, no output block; the test owns the handles it gets back and closes each one.
    FrLayoutText(frame, L"ab\n\ncd", -1, &rect, 0, -1, 0, 0, nullptr, &models);
    EXPECT_EQ(3u, models.Count());  // the empty line too
    for (HHandle model : models)
        HandleClose(model);
}

TEST_F(FrTextLayoutDeathTest, Checks) {
    const FrRect rect = {0, 0, 400, 100};
    // Asking for neither outputs nor models exits with code 1 and a message naming
    // FrTextLayout.cpp; the direct FrTextLayout call with frame 0 and a null first parameter
    // member exits the same way.
    EXPECT_EXIT(FrLayoutText(frame, L"a", -1, &rect, 0, -1, 0, 0, nullptr, nullptr), testing::ExitedWithCode(1),
                "FrTextLayout.cpp");
    FrTextParams params = {nullptr, 1, &rect, 0, -1, 0, 0, nullptr, nullptr};
    Array<HHandle> models;
    params.models = &models;
    EXPECT_EXIT(FrTextLayout(0, &params), testing::ExitedWithCode(1), "FrTextLayout.cpp");
}

// The colours (ARGB 4444 without alpha) of the fully covered texels of a
// text model's first band in the glyph sheet.
std::set<uint32_t> InkColours(HHandle handle) {
    struct Vertex {
        float x, y, z, u, v;
    };
    // Reads the first part's vertices as x, y, z, u, v.
    const GrModelPart& part = GrModelFromHandle(handle)->parts[0];
    const auto* v = static_cast<const Vertex*>(GrGeosetGetVertices(part.geoset));
    // The first vertex's u and v, less half a texel (1/512 on a 256 sheet), times 256 and rounded,
    // give the cell's corner texel; for example, u = 0.5 + 1/512 gives column 128.
    const uint32_t cellX = uint32_t((v[0].u - 1.0f / 512) * 256 + 0.5f);
    const uint32_t cellY = uint32_t((v[0].v - 1.0f / 512) * 256 + 0.5f);
    // The number of columns is the u span from vertex 0 to vertex 1, in texels.
    const uint32_t columns = uint32_t(v[1].u * 256 - v[0].u * 256 + 0.5f);
    GrMaterialInfo info{};
    GrMaterialGetInfo(part.material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    std::set<uint32_t> colours;
    if (count != 1)
        return colours;
    std::vector<uint16_t> sheet(256 * 256);
    // Reads the whole 256 × 256 sheet as ARGB 4444; a row is 256 × 2 = 512 bytes.
    DdiTextureBlt(ids[0], sheet.data(), IMG_FORMAT_ARGB_4444, 512, 0);
    // Scans 21 rows from the cell, clipped at the sheet's edge; only texels whose alpha nibble is
    // 0xf count as ink, and their alpha is dropped.
    for (uint32_t y = cellY; y < cellY + 21 && y < 256; ++y)
        for (uint32_t x = cellX; x < cellX + columns && x < 256; ++x)
            if (sheet[y * 256 + x] >> 12 == 0xf)
                colours.insert(sheet[y * 256 + x] & 0xfff);
    return colours;
}

// The colour given to FrLayoutText is used only when its alpha is not zero; 0 or 0x00402010 fall
// back to the style's 0xff2080c0.
TEST_F(FrTextLayoutTest, AColourWithoutAlphaTakesTheStyles) {
    FrTextDefineStyle(0, 0, 0, 0xff2080c0u, L"");
    const FrRect rect = {0, 0, 400, 100};
    // Each 8-bit channel rounded to 4 bits.
    auto ink = [](uint32_t argb) {
        uint32_t out = 0;
        // Red, green, then blue, each scaled to 0..15 and rounded; for example, 0xff2080c0 gives
        // 2, 8 and 11, which is 0x28b.
        for (int shift = 16; shift >= 0; shift -= 8)
            out = out << 4 | (((argb >> shift & 0xff) * 15 + 127) / 255);
        return out;
    };
    static const struct {
        uint32_t given, used;
    } kCases[] = {{0, 0xff2080c0u}, {0x00402010u, 0xff2080c0u}, {0xff402010u, 0xff402010u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.given);
        Array<HHandle> models;
        FrLayoutText(frame, L"HM", -1, &rect, 0, -1, 0, c.given, nullptr, &models);
        ASSERT_EQ(1u, models.Count());
        EXPECT_EQ(std::set<uint32_t>{ink(c.used)}, InkColours(models[0]));
        HandleClose(models[0]);
    }
}

// Text requests: a handler draws one by answering with FrDrawTextRequest.
class FrTextRequestTest : public FrTextLayoutFixture {
protected:
    // Answered holds the codes the hook drew, and models is filled only when withArray is set;
    // TearDown closes whatever is in it.
    std::vector<uint32_t> answered;
    Array<HHandle> models;
    bool withArray = false;
    void SetUp() override {
        FrTextLayoutFixture::SetUp();
        // The frame gets a rect and a layout first; each test then paints it through
        // FrContentUpdate.
        FrSetRect(frame, {10, 10}, {300, 100});
        FrLayoutAll();
        // On a paint the hook sends two requests, codes 70 and 71, but only answers 70, drawing it
        // with the request that arrives in the first message parameter.
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code == kFrCodePaint.code) {
                const FrRect rect = {0, 0, 300, 100};
                FrSendTextRequest(m->frame, 70, L"ab\ncd", -1, &rect, 0, 0, 0, nullptr, withArray ? &models : nullptr);
                FrSendTextRequest(m->frame, 71, L"ef", -1, &rect, 0, 0, 0, nullptr, nullptr);
            }
            if (m->code == 70) {
                answered.push_back(m->code);
                FrDrawTextRequest(m->frame, reinterpret_cast<const FrTextRequest*>(w));
            }
        };
    }
    void TearDown() override {
        for (HHandle model : models)
            HandleClose(model);
        FrTextLayoutFixture::TearDown();
    }
};

using FrTextRequestDeathTest = FrTextRequestTest;

// Only request 70 is drawn: "ab\ncd" makes two lines, so two models on layer 6, and layers 0 to 9
// apart from 6 stay empty.
TEST_F(FrTextRequestTest, OnlyAnsweredRequestsDrawOneModelPerLineOnLayerSix) {
    FrContentUpdate(0.02f);
    EXPECT_EQ(std::vector<uint32_t>{70}, answered);
    EXPECT_EQ(2u, FrGetLayerModelCount(frame, 6));  // code 71 went unanswered
    for (uint32_t layer = 0; layer < 10; ++layer)
        if (layer != 6) {
            EXPECT_EQ(0u, FrGetLayerModelCount(frame, layer)) << layer;
        }
}

// The models handed back in the caller's array are the same graphics models as those on layer 6,
// in the same order.
TEST_F(FrTextRequestTest, TheCallersArrayKeepsTheSameModels) {
    withArray = true;
    FrContentUpdate(0.02f);
    ASSERT_EQ(2u, models.Count());
    const Array<HHandle>& layer = FrGetRecord(frame)->content.layers[6];
    ASSERT_EQ(2u, layer.Count());
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GrModelFromHandle(models[i]), GrModelFromHandle(layer[i]));
    }
}

TEST_F(FrTextRequestDeathTest, TextOutsideAPaint) {
    const FrRect rect = {0, 0, 300, 100};
    // Adding text to a frame outside a paint exits with code 1 and a message naming FrContent.cpp.
    EXPECT_EXIT(FrAddText(frame, L"ab", -1, &rect, 0, -1, 0, 0, nullptr, nullptr, 6), testing::ExitedWithCode(1),
                "FrContent.cpp");
}

// Styles of frames.
TEST_F(FrTextLayoutTest, FramesInheritTheirParentsStyle) {
    // The root starts with font 0; a child created after FrSetFont(frame, 7) inherits 7, while the
    // root keeps 0.
    EXPECT_EQ(0u, FrGetFont(Root()));
    FrSetFont(frame, 7);
    HFrame child = FrCreate(frame, 0, 1, Q, 0, nullptr);
    EXPECT_EQ(7u, FrGetFont(child));
    EXPECT_EQ(0u, FrGetFont(Root()));
}

// The frame gets code 53 with both parameters 0, and the new font can then be read back.
TEST_F(FrTextLayoutTest, SettingTheStyleSendsCode53) {
    s_calls.clear();
    FrSetFont(frame, 3);
    EXPECT_EQ("P53", CodesOf(frame));
    EXPECT_EQ(0u, s_calls[0].wparam);
    EXPECT_EQ(0u, s_calls[0].lparam);
    EXPECT_EQ(3u, FrGetFont(frame));
}

// A frame's font number selects a style, and the style's font gives the height: style 0 uses font
// 0 at 20, style 1 uses font 2 at 26, and style 5 falls back to the last style, style 1.
TEST_F(FrTextLayoutTest, FontHeightsOfStylesAndFrames) {
    FrFontRegister(0, 0, 0, 0, FrCellSize{10, 20}, 0, nullptr, nullptr);
    FrFontRegister(0, 0, 2, 0, FrCellSize{10, 26}, 0, nullptr, nullptr);
    FrTextDefineStyle(0, 0, 0, 0xffffffffu, L"");
    FrTextDefineStyle(1, 2, 0, 0xffffffffu, L"");
    EXPECT_EQ(20.0f, FrGetFontHeight(frame));
    EXPECT_EQ(26.0f, FrFontGetHeight(1));
    EXPECT_EQ(26.0f, FrFontGetHeight(5));  // beyond the table: the last style
    FrSetFont(frame, 1);
    EXPECT_EQ(26.0f, FrGetFontHeight(frame));
}

}  // namespace
