#include "ExeTime.h"
#include "FntColor.h"
#include "GrFont.h"
#include "GrFontLocal.h"
#include "GrTestSupport.h"
#include "GrTexLocal.h"
#include "GrTextModel.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

#include "GrFontCases.inc"

// Closes the font at the end of the test.
struct Font {
    HGrFont handle;
    explicit Font(HGrFont h) : handle(h) {}
    ~Font() { HandleCloseIfSet(handle); }
    GrFont* Get() const { return GrFontFromHandle(handle); }
};

uint32_t MeasurePixels(HGrFont font, const wchar_t* text, uint32_t flags, uint32_t* count = nullptr) {
    GrFont* f = GrFontFromHandle(font);
    return GrFontMeasureLine(f, text, text + wcslen(text), 0xFFFFFFFFu, flags, count);
}

TEST(GrFont, BuiltinFontAnalysis) {
    Font font(GrFontCreateBuiltin());
    const GrFontDesc desc = GrFontGetMetrics(font.handle);
    EXPECT_EQ(18u, desc.maxGlyphWidth);
    EXPECT_EQ(21u, desc.lineHeight);
    GrFontAnalyseIfPending(font.Get());
    const FontEffects* e = GrFontGetEffects(font.Get());
    EXPECT_EQ(0x30u, e->analysisFlags);
    EXPECT_EQ(kBuiltinTones[0], e->profileThreshold);
    EXPECT_EQ(kBuiltinTones[1], e->spacing);  // (21 + 23) / 24
    EXPECT_EQ(kBuiltinTones[2], e->spaceWidth);  // (21 + 3) / 4
    EXPECT_EQ(1u, e->spacing);
    EXPECT_EQ(6u, e->spaceWidth);
    for (uint32_t code = 33; code < 127; ++code) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const FontGlyph* glyph = GrFontFindGlyph(font.Get(), code, nullptr);
        ASSERT_NE(nullptr, glyph);
        const auto& p = kBuiltinProfiles[code - 33];
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(p.left[k], glyph->profile.left[k]) << "band " << k;
            EXPECT_EQ(p.width[k], glyph->profile.width[k]) << "band " << k;
        }
        EXPECT_EQ(p.has, glyph->profile.hasProfile);
        const ImgSize size = FntGlyphSize(font.Get(), glyph);
        if (!p.has) {
            EXPECT_EQ(p.width[0], size.width);
        }
        EXPECT_LE(size.width, 18u);
        EXPECT_LE(size.height, 21u);
    }
    // '!' of the built-in block is 2 x 15 (MakeFntCases.py's decoder).
    const ImgSize bang = FntGlyphSize(font.Get(), GrFontFindGlyph(font.Get(), '!', nullptr));
    EXPECT_EQ(2u, bang.width);
    EXPECT_EQ(15u, bang.height);
    EXPECT_EQ(nullptr, GrFontFindGlyph(font.Get(), 32, nullptr));
    EXPECT_EQ(nullptr, GrFontFindGlyph(font.Get(), 127, nullptr));
    EXPECT_EQ(nullptr, GrFontFindGlyph(font.Get(), 0xE9, nullptr));
}

TEST(GrFont, PlainCreationSetsPlainTones) {
    Font plain(GrFontCreate(0, {10, 12}));
    const FontEffects* e = GrFontGetEffects(plain.Get());
    EXPECT_EQ(0x30u, e->analysisFlags);
    EXPECT_EQ(0, e->t0);
    EXPECT_EQ(255, e->t1);
    EXPECT_EQ(255, e->u0);
    EXPECT_EQ(255, e->u1);
    Font analysed(GrFontCreate(1, {10, 12}));
    EXPECT_EQ(0xFFFFFFFFu, GrFontGetEffects(analysed.Get())->analysisFlags);
}

TEST(GrFont, BuiltinLinesMeasure) {
    Font font(GrFontCreateBuiltin());
    for (const auto& c : kBuiltinLines) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " text " << testing::PrintToString(std::wstring(c.text)));
        uint32_t count = 0;
        EXPECT_EQ(c.width, MeasurePixels(font.handle, c.text, c.flags, &count));
        EXPECT_EQ(c.count, count);
    }
    // Measuring A, underscore, B with mnemonics lays out only A and B; a
    // doubled underscore lays out one.
    EXPECT_EQ(MeasurePixels(font.handle, L"AB", 0), MeasurePixels(font.handle, L"A_B", kGrFontMnemonic));
    EXPECT_EQ(MeasurePixels(font.handle, L"A_B", 0), MeasurePixels(font.handle, L"A__B", kGrFontMnemonic));
    // '!' is its glyph, a space is a blank of the space width.
    EXPECT_EQ(2u, MeasurePixels(font.handle, L"!", 0));
    EXPECT_EQ(6u, MeasurePixels(font.handle, L" ", 0));
    EXPECT_EQ(12u, MeasurePixels(font.handle, L"  ", 0));
}

TEST(GrFont, MeasureInWorldUnits) {
    Font font(GrFontCreateBuiltin());
    const auto& line = kBuiltinLines[std::size(kBuiltinLines) - 1];
    const uint32_t length = uint32_t(wcslen(line.text));
    uint32_t count = 0;
    float width = 0;
    // Height 42 is twice the line height: 40 pixels are 80 units.
    GrFontMeasure(font.handle, line.text, length, 80.0f, 42.0f, 0, &count, &width);
    EXPECT_EQ(kBuiltinFit40[1], count);
    EXPECT_FLOAT_EQ(2.0f * float(kBuiltinFit40[0]), width);
    // A limit beyond 32 bits of pixels is no limit at all.
    GrFontMeasure(font.handle, line.text, length, 1e12f, 1.0f, 0, &count, &width);
    EXPECT_EQ(line.count, count);
    EXPECT_FLOAT_EQ(float(line.width) / 21.0f, width);
    // The length bounds the text; so does a NUL.
    GrFontMeasure(font.handle, L"!!!", 2, 1e6f, 21.0f, 0, &count, nullptr);
    EXPECT_EQ(2u, count);
    GrFontMeasure(font.handle, L"!\0!", 3, 1e6f, 21.0f, 0, nullptr, &width);
    EXPECT_FLOAT_EQ(2.0f, width);
}

FontProfile Profile(std::initializer_list<uint32_t> left, std::initializer_list<uint32_t> width) {
    FontProfile p{};
    std::copy(left.begin(), left.end(), p.left);
    std::copy(width.begin(), width.end(), p.width);
    p.hasProfile = 1;
    return p;
}

TEST(GrFontPen, AfterASpaceTheNextLetterStartsAtThePen) {
    FontPenState s{};
    s.pen = 7;
    s.edge[0] = 3;
    s.edge[1] = 12;
    s.edge[2] = 9;
    s.edge[3] = 0;
    EXPECT_EQ(12u, PenBlankAdvance(&s, 6));
    EXPECT_EQ(18u, s.pen);
    for (uint32_t edge : s.edge)
        EXPECT_EQ(18u, edge);
    // A letter whose ink starts 2 columns in, in every band: no gap
    // (open after a blank), origin at the pen.
    const FontProfile letter = Profile({2, 2, 2, 2}, {5, 5, 5, 5});
    EXPECT_EQ(18u, PenPlaceGlyph(&s, &letter, 0, 1));
}

TEST(GrFontPen, TheFirstLetterOfALineStartsAtZero) {
    Font font(GrFontCreateBuiltin());
    FontLayout layout;
    GrFontLayoutStart(&layout);
    uint32_t x = 99, right = 0;
    // 'V' has its ink left offset above 0 in its lower bands.
    const FontGlyph* v = GrFontLayGlyph(font.Get(), &layout, 'V', 0, &x, &right);
    ASSERT_NE(nullptr, v);
    EXPECT_GT(v->profile.left[3], 0u);
    EXPECT_EQ(0u, x);
    // After a space the letter starts at the pen, with no letter gap.
    GrFontLayGlyph(font.Get(), &layout, ' ', 0, &x, &right);
    const uint32_t pen = layout.state.pen;
    for (uint32_t edge : layout.state.edge)
        EXPECT_EQ(pen, edge);
    GrFontLayGlyph(font.Get(), &layout, 'V', 0, &x, &right);
    EXPECT_EQ(pen, x);
}

TEST(GrFontPen, ALetterSlidesUnderABarByAtMostAThirdOfItsInk) {
    // A 'T' at 0: bar across band 0 (columns 0-11), stem in bands 1-3
    // (columns 5-6); spacing 1.
    FontPenState s{};
    const FontProfile t = Profile({0, 5, 5, 5}, {12, 2, 2, 2});
    EXPECT_EQ(0u, PenPlaceGlyph(&s, &t, 0, 1));
    EXPECT_EQ(13u, PenAdvanceGlyph(&s, &t, 1));
    // pen 1, edges {13, 8, 8, 8}.
    EXPECT_EQ(1u, s.pen);
    EXPECT_EQ(13u, s.edge[0]);
    EXPECT_EQ(8u, s.edge[1]);
    // An 'o' without ink in band 0 (bands 1-3, columns 0-8: R = 9): the
    // stem alone would put it at 8, the bar keeps it within R / 3 = 3 of
    // its right end (13 - 3 = 10).
    const FontProfile o = Profile({0, 0, 0, 0}, {0, 9, 9, 9});
    EXPECT_EQ(10u, PenPlaceGlyph(&s, &o, 0, 1));
    // A narrow letter (R = 3, R / 3 = 1) stays within 1 of the bar's end.
    FontPenState s2{};
    PenPlaceGlyph(&s2, &t, 0, 1);
    PenAdvanceGlyph(&s2, &t, 1);
    const FontProfile i = Profile({0, 1, 1, 1}, {0, 2, 2, 2});
    EXPECT_EQ(12u, PenPlaceGlyph(&s2, &i, 0, 1));
    // A glyph without profile after one that was not open sits at edge 0
    // plus the gap.
    FontPenState s3{};
    s3.pen = 4;
    s3.edge[0] = 9;
    FontProfile dot{};
    dot.width[0] = 3;
    EXPECT_EQ(11u, PenPlaceGlyph(&s3, &dot, 2, 0));
    EXPECT_EQ(14u, PenAdvanceGlyph(&s3, &dot, 0));
    for (uint32_t edge : s3.edge)
        EXPECT_EQ(14u, edge);
}

TEST(GrFontGlyphTable, TheNewestGlyphOfAChainSitsInTheSlot) {
    FontGlyphTable table;
    table.mask = 3;
    EXPECT_EQ(nullptr, FntGlyphFind(&table, 1));
    for (uint16_t code : {1, 5, 9, 2}) {
        FontGlyph g{};
        g.code = code;
        g.offset = code * 10u;
        FntGlyphInsert(&table, g);
    }
    ASSERT_EQ(6u, table.entries.Count());  // 4 slots and 2 older glyphs behind them
    EXPECT_EQ(9, table.entries[1].code);
    EXPECT_EQ(2, table.entries[2].code);
    for (uint16_t code : {1, 5, 9, 2}) {
        const FontGlyph* g = FntGlyphFind(&table, code);
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(code, g->code);
        EXPECT_EQ(code * 10u, g->offset);
    }
    EXPECT_EQ(nullptr, FntGlyphFind(&table, 13));
    EXPECT_EQ(nullptr, FntGlyphFind(&table, 3));
    EXPECT_EQ(nullptr, FntGlyphFind(&table, 0));
}

void InsertCodeZero() {
    FontGlyphTable table;
    FntGlyphInsert(&table, FontGlyph{});
}

TEST(GrFontDeathTest, CodeZeroIsNeverAGlyph) {
    EXPECT_EXIT(InsertCodeZero(), testing::ExitedWithCode(1), "GrFont\\.cpp");
}

// Range files in a folder of the test's own; the font frame clock moved by
// the time override of a property set of the test's own.
class GrFontRange : public TempFolderTest {
protected:
    GrFontRange() : TempFolderTest(L"VtGrFontRange") {}
    LiveObjectCheck live;
    void SetUp() override {
        TempFolderTest::SetUp();
        live.Start(LiveGraphicsKinds());
        m_saved = ExeThreadGetSlots();
        m_context = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(m_context);
        TimeUseContextClock();
        TimeOverrideSet(1000, 126227808000000000ull);
        GrFontEndFrame();
        Make(L"a.fnt", std::string(std::begin(kRangeA), std::end(kRangeA)));
        Make(L"b.fnt", std::string(std::begin(kRangeB), std::end(kRangeB)));
    }
    void TearDown() override {
        TimeUseRealClock();
        ExeThreadSetSlots(m_saved);
        PropContextDestroy(m_context);
        live.Finish();
        TempFolderTest::TearDown();
    }
    void Advance(uint32_t ms) {
        TimeOverrideAdvance(ms);
        GrFontEndFrame();
    }
    void ExpectFont(GrFont* font, const RangeFontCase& c, bool withB) {
        const FontEffects* e = GrFontGetEffects(font);
        EXPECT_EQ(c.tones[0], e->t0);
        EXPECT_EQ(c.tones[1], e->t1);
        EXPECT_EQ(c.tones[2], e->u0);
        EXPECT_EQ(c.tones[3], e->u1);
        EXPECT_EQ(c.tones[4], e->profileThreshold);
        EXPECT_EQ(c.tones[5], e->spacing);
        EXPECT_EQ(c.tones[6], e->spaceWidth);
        const uint32_t codes[12] = {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 'A', 'B', 'C', 'D'};
        for (uint32_t i = 0; i < (withB ? 12u : 8u); ++i) {
            SCOPED_TRACE(testing::Message() << "code " << codes[i]);
            const FontGlyph* g = GrFontFindGlyph(font, codes[i], nullptr);
            ASSERT_NE(nullptr, g);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(c.left[i][k], g->profile.left[k]) << "band " << k;
                EXPECT_EQ(c.width[i][k], g->profile.width[k]) << "band " << k;
            }
            EXPECT_EQ(c.has[i], g->profile.hasProfile);
        }
    }
    void* m_saved = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(GrFontRange, AnalysisOfLoadedRanges) {
    {
        Font font(GrFontCreate(1, {10, 12}));
        GrFontAddRange(font.handle, 0x100, 0x108, Path(L"a.fnt").c_str());
        EXPECT_EQ(0u, MeasurePixels(font.handle, L"", 0));
        EXPECT_EQ(kFontRangeRegistered, GrFontGetRangeState(font.Get(), 0));
        MeasurePixels(font.handle, L"\u0101", 0);
        EXPECT_EQ(kFontRangeLoaded, GrFontGetRangeState(font.Get(), 0));
        EXPECT_EQ(0u, GrFontIsAnalysisPending(font.Get()));
        ExpectFont(font.Get(), kAnalysedA, false);
    }
    {
        // A range not loaded yet counts as an empty histogram.
        Font font(GrFontCreate(1, {10, 12}));
        GrFontAddRange(font.handle, 0x100, 0x108, Path(L"a.fnt").c_str());
        GrFontAddRange(font.handle, 0x41, 0x45, Path(L"b.fnt").c_str());
        MeasurePixels(font.handle, L"\u0101", 0);
        EXPECT_EQ(kFontRangeRegistered, GrFontGetRangeState(font.Get(), 1));
        ExpectFont(font.Get(), kAnalysedAMissingB, false);
        MeasurePixels(font.handle, L"A", 0);
        ExpectFont(font.Get(), kAnalysedAB, true);
    }
    {
        Font font(GrFontCreate(0, {10, 12}));
        GrFontAddRange(font.handle, 0x100, 0x108, Path(L"a.fnt").c_str());
        GrFontAddRange(font.handle, 0x41, 0x45, Path(L"b.fnt").c_str());
        uint32_t count = 0;
        EXPECT_EQ(kRangeLineMeasure[0], MeasurePixels(font.handle, kRangeLine, 0, &count));
        EXPECT_EQ(kRangeLineMeasure[1], count);
        ExpectFont(font.Get(), kPlainAB, true);
    }
}

TEST_F(GrFontRange, AMissingFileFailsOnceAndIsNeverRetried) {
    Font font(GrFontCreate(0, {10, 12}));
    GrFontAddRange(font.handle, 0x100, 0x108, Path(L"missing.fnt").c_str());
    LogWatch log;
    // Its codes are laid out as spaces (space width 3).
    EXPECT_EQ(6u, MeasurePixels(font.handle, L"\u0100\u0101", 0));
    EXPECT_EQ(1, log.Count(L"Failed to load font range 0x100 - 0x108"));
    EXPECT_EQ(kFontRangeFailed, GrFontGetRangeState(font.Get(), 0));
    // Even once the file is there.
    Make(L"missing.fnt", std::string(std::begin(kRangeA), std::end(kRangeA)));
    EXPECT_EQ(nullptr, GrFontFindGlyph(font.Get(), 0x100, nullptr));
    EXPECT_EQ(6u, MeasurePixels(font.handle, L"\u0100\u0101", 0));
    EXPECT_EQ(1, log.Count(L"Failed to load font range"));
}

// Range files are content: records that break the format or do not fit
// the file or the range fail the range as a missing file does.
TEST_F(GrFontRange, BrokenRangeFilesFailTheRange) {
    std::string whole(std::begin(kRangeA), std::end(kRangeA));
    static const struct {
        const wchar_t* name;
        std::string bytes;
        uint16_t first, end;
        const wchar_t* line;
    } kCases[] = {
        {L"cut.fnt", whole.substr(0, whole.size() - 1), 0x100, 0x108, L"Failed to load font range 0x100 - 0x108"},
        {L"many.fnt", whole, 0x100, 0x107, L"Failed to load font range 0x100 - 0x107"},
        {L"mode.fnt", std::string("\x00\x20\x00", 3), 0x100, 0x108, L"Failed to load font range 0x100 - 0x108"},
        {L"run.fnt", std::string("\x00\xF0\x01", 3), 0x100, 0x108, L"Failed to load font range 0x100 - 0x108"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.name)));
        Make(c.name, c.bytes);
        Font font(GrFontCreate(0, {10, 12}));
        GrFontAddRange(font.handle, c.first, c.end, Path(c.name).c_str());
        LogWatch log;
        EXPECT_EQ(nullptr, GrFontFindGlyph(font.Get(), 0x100, nullptr));
        EXPECT_EQ(kFontRangeFailed, GrFontGetRangeState(font.Get(), 0));
        EXPECT_EQ(1, log.Count(c.line));
        EXPECT_EQ(nullptr, GrFontFindGlyph(font.Get(), 0x101, nullptr));
        EXPECT_EQ(1, log.Count(L"Failed to load font range"));
    }
    // Fewer records than codes is a range with some codes unset.
    Make(L"few.fnt", whole);
    Font font(GrFontCreate(0, {10, 12}));
    GrFontAddRange(font.handle, 0x100, 0x10A, Path(L"few.fnt").c_str());
    EXPECT_NE(nullptr, GrFontFindGlyph(font.Get(), 0x107, nullptr));
    EXPECT_EQ(nullptr, GrFontFindGlyph(font.Get(), 0x108, nullptr));
    EXPECT_EQ(kFontRangeLoaded, GrFontGetRangeState(font.Get(), 0));
}

TEST_F(GrFontRange, IdleRangesAreReleasedAndReadAgain) {
    Font font(GrFontCreate(0, {10, 12}));
    GrFontAddRange(font.handle, 0x100, 0x108, Path(L"a.fnt").c_str());
    MeasurePixels(font.handle, L"\u0100", 0);
    EXPECT_EQ(kFontRangeLoaded, GrFontGetRangeState(font.Get(), 0));
    Advance(300000);
    GrFontReleaseIdleRanges();
    EXPECT_EQ(kFontRangeLoaded, GrFontGetRangeState(font.Get(), 0));  // not more than 300,000 ms yet
    Advance(1);
    GrFontReleaseIdleRanges();
    EXPECT_EQ(kFontRangeIdle, GrFontGetRangeState(font.Get(), 0));
    // A use reads it again and asks for a new analysis.
    uint32_t loaded = 0;
    const FontGlyph* g = GrFontFindGlyph(font.Get(), 0x103, &loaded);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(1u, loaded);
    EXPECT_EQ(kFontRangeLoaded, GrFontGetRangeState(font.Get(), 0));
    EXPECT_EQ(1u, GrFontIsAnalysisPending(font.Get()));
    MeasurePixels(font.handle, L"\u0100", 0);
    EXPECT_EQ(0u, GrFontIsAnalysisPending(font.Get()));
    ExpectFont(font.Get(), kPlainAB, false);
    // A use stamps the range: it stays while used.
    Advance(200000);
    MeasurePixels(font.handle, L"\u0100", 0);
    Advance(200000);
    GrFontReleaseIdleRanges();
    EXPECT_EQ(kFontRangeLoaded, GrFontGetRangeState(font.Get(), 0));
}

TEST_F(GrFontRange, TheRangeCacheSwapsOnAHitOfThePreviousRange) {
    Font font(GrFontCreate(0, {10, 12}));
    GrFontAddRange(font.handle, 0x100, 0x108, Path(L"a.fnt").c_str());
    GrFontAddRange(font.handle, 0x41, 0x45, Path(L"b.fnt").c_str());
    int32_t current = 0, previous = 0;
    GrFontGetRangeCache(font.Get(), &current, &previous);
    EXPECT_EQ(-1, current);
    EXPECT_EQ(-1, previous);
    GrFontFindGlyph(font.Get(), 'B', nullptr);
    GrFontGetRangeCache(font.Get(), &current, &previous);
    EXPECT_EQ(1, current);
    EXPECT_EQ(-1, previous);
    GrFontFindGlyph(font.Get(), 0x100, nullptr);
    GrFontGetRangeCache(font.Get(), &current, &previous);
    EXPECT_EQ(0, current);
    EXPECT_EQ(1, previous);
    GrFontFindGlyph(font.Get(), 'C', nullptr);
    GrFontGetRangeCache(font.Get(), &current, &previous);
    EXPECT_EQ(1, current);
    EXPECT_EQ(0, previous);
    // A code of no range leaves the cache as it is; a new range resets it.
    EXPECT_EQ(nullptr, GrFontFindGlyph(font.Get(), 'Z', nullptr));
    GrFontGetRangeCache(font.Get(), &current, &previous);
    EXPECT_EQ(1, current);
    GrFontAddRange(font.handle, 0x200, 0x210, Path(L"none.fnt").c_str());
    GrFontGetRangeCache(font.Get(), &current, &previous);
    EXPECT_EQ(-1, current);
    EXPECT_EQ(-1, previous);
}

TEST(GrFont, DestroyingAFontFreesEveryColourTable) {
    Font keep(GrFontCreateBuiltin());
    FntColorSetPacker([](uint32_t, uint32_t argb) { return argb; });
    const uint8_t t[2] = {0, 255}, u[2] = {255, 255};
    FntColorGetTable(0, 0xFF102030, t, u);
    EXPECT_LE(1u, FntColorTableCount());
    HandleClose(GrFontCreate(0, {8, 8}));
    EXPECT_EQ(0u, FntColorTableCount());
}

TEST(GrFont, ThePagePoolLivesWithTheFonts) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_4444, {256, 256}, 1, nullptr);
    memset(image[0], 0x5A, 256 * 256 * 2);
    ImgRect rect{};
    EXPECT_EQ(0u, GrFontPoolSheetCount());
    {
        Font font(GrFontCreateBuiltin());
        Font second(GrFontCreateBuiltin());
        EXPECT_EQ(0u, GrFontPoolSheetCount());
        GrTextureView* whole = GrFontPoolAddPage({256, 256}, image, {256, 256}, &rect);
        ASSERT_NE(nullptr, whole);
        EXPECT_EQ(1u, GrFontPoolSheetCount());
        // The first sheet is full: the next page goes to a new one.
        GrTextureView* small = GrFontPoolAddPage({64, 32}, image, {256, 256}, &rect);
        ASSERT_NE(nullptr, small);
        EXPECT_EQ(2u, GrFontPoolSheetCount());
        EXPECT_EQ(0u, rect.x0);
        EXPECT_EQ(0u, rect.y0);
        EXPECT_NE(GrTexViewGetDataId(whole), GrTexViewGetDataId(small));
        whole->Release();
        // A page that fits goes to the first sheet that takes it.
        GrTextureView* again = GrFontPoolAddPage({64, 32}, image, {256, 256}, &rect);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(2u, GrFontPoolSheetCount());
        EXPECT_EQ(0u, rect.x0);
        EXPECT_EQ(0u, rect.y0);
        again->Release();
        small->Release();
        HandleClose(second.handle);
        second.handle = nullptr;
        EXPECT_EQ(2u, GrFontPoolSheetCount());  // one font still holds the pool
    }
    EXPECT_EQ(0u, GrFontPoolSheetCount());
    EXPECT_EQ(nullptr, GrFontPoolAddPage({64, 32}, image, {256, 256}, &rect));
    GrImageFree(image);
}

}  // namespace
