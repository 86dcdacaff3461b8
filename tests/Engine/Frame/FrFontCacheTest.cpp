/*
 * Tests the font cache, which turns a font id into a graphics font handle, a line height and
 * flags, using definitions registered by language set, size level and font id. The fixture resets
 * language, size level and definitions on both sides of each test, so no test sees another's
 * table. The tests cover fallbacks, size-level clamping, the scale derived from font 0's heights,
 * and the UI scale applied to heights. They also check that a language or size change drops cached
 * fonts, while handles already given out stay usable.
 */
#include "FrFont.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "GrFontLocal.h"

namespace {

using namespace FrTest;

// The built-in glyphs' own cell: codes 33 to 126 drawn 21 pixels high.
constexpr uint32_t kBuiltinCellHeight = 21;

class FrFontCache : public FrFixture {
protected:
    void SetUp() override {
        FrFixture::SetUp();
        Reset();
    }
    void TearDown() override {
        Reset();
        FrFixture::TearDown();
    }
    // Language 0, level 0 and an empty table are the state every test starts from. TearDown calls
    // this too, so a test that changes them leaves nothing behind.
    static void Reset() {
        FrFontSetLanguage(0);
        FrFontSetSizeLevel(0);
        FrFontClearDefs();
    }
    // A font without glyph files of the given line height.
    static void Plain(uint32_t set, uint32_t level, uint32_t font, uint32_t height, uint32_t flags = 0) {
        // A range count of zero with null names and ranges makes an entry without glyph files,
        // which the cache backs with the built-in glyphs. The cell width of 10 does not matter to
        // these tests.
        FrFontRegister(set, level, font, flags, FrCellSize{10, height}, 0, nullptr, nullptr);
    }
    static float Height(uint32_t font) {
        // Starts at -1 so that a height FrFontGet never wrote shows up as a mismatch.
        float height = -1.0f;
        FrFontGet(font, nullptr, &height, nullptr);
        return height;
    }
    // The graphics font behind an id, for telling fonts apart.
    static GrFont* Object(uint32_t font) {
        HGrFont handle = nullptr;
        FrFontGet(font, &handle, nullptr, nullptr);
        // The handle is closed right after the object is taken, so the pointer serves only to
        // compare fonts, never to use one.
        GrFont* object = GrFontFromHandle(handle);
        HandleClose(handle);
        return object;
    }
};
using FrFontCacheDeathTest = FrFontCache;

TEST_F(FrFontCache, LanguageWithoutAFontSetUsesSetZero) {
    Plain(0, 0, 0, 20);
    Plain(1, 0, 0, 30);
    // No set is registered for language 3, so it reads set 0 and gets height 20.
    FrFontSetLanguage(3);
    EXPECT_EQ(20.0f, Height(0));
    FrFontSetLanguage(1);
    EXPECT_EQ(30.0f, Height(0));
}

TEST_F(FrFontCache, SizeLevelsBeyondTheRowsAreClamped) {
    Plain(0, 0, 0, 20);
    Plain(0, 1, 0, 22);
    Plain(0, 2, 0, 24);
    static const struct {
        int32_t level;
        float height;
    } kCases[] = {{5, 24}, {2, 24}, {1, 22}, {0, 20}, {-2, 20}};
    // Levels above the last row clamp to row 2 (24), and negative levels clamp to row 0 (20).
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.level);
        FrFontSetSizeLevel(c.level);
        EXPECT_EQ(c.height, Height(0));
    }
}

TEST_F(FrFontCache, ScaleBelowLevelZeroIsATenthPerLevel) {
    Plain(0, 0, 0, 20);
    Plain(0, 1, 0, 25);
    // Below zero the rows' heights play no part: -2 gives 1 - 2 x 0.1 = 0.8, and -9 gives 0.1.
    FrFontSetSizeLevel(-2);
    EXPECT_FLOAT_EQ(0.8f, FrFontGetScale());
    FrFontSetSizeLevel(-9);
    EXPECT_NEAR(0.1f, FrGetFontScale(), 1e-6f);
}

TEST_F(FrFontCache, ScaleFromLevelZeroIsTheRatioOfFontZerosHeights) {
    EXPECT_EQ(1.0f, FrFontGetScale());  // no table
    Plain(0, 0, 0, 20);
    Plain(0, 1, 0, 25);
    Plain(1, 0, 0, 30);
    static const struct {
        uint32_t language;
        int32_t level;
        float scale;
    } kCases[] = {
        {0, 0, 1.0f},   // the base row itself
        {0, 1, 1.25f},
        {0, 7, 1.25f},  // clamped to the last row
        {1, 0, 1.5f},
        {1, 1, 1.5f},   // set 1 has one row
        {3, 1, 1.25f},  // set 0's rows
    };
    // The scale is font 0's height at the current set and clamped level divided by font 0's height
    // in set 0, row 0. Set 1 gives 30 / 20 = 1.5 at any level, and level 7 clamps to row 1, giving
    // 25 / 20 = 1.25.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.language << "/" << c.level);
        FrFontSetLanguage(c.language);
        FrFontSetSizeLevel(c.level);
        EXPECT_FLOAT_EQ(c.scale, FrFontGetScale());
    }
}

TEST_F(FrFontCacheDeathTest, LevelBelowMinusNine) {
    // Setting the level succeeds; only asking for the scale at -10 exits with code 1.
    FrFontSetSizeLevel(-10);
    EXPECT_EXIT(FrFontGetScale(), testing::ExitedWithCode(1), "FrFontCache.cpp");
}

TEST_F(FrFontCache, AnIdBeyondTheRowSharesTheLastFont) {
    // Font n is 20 + n high, so font 7 is 27, and only font 7 carries flags 0x40.
    for (uint32_t font = 0; font < 8; ++font)
        Plain(0, 0, font, 20 + font, font == 7 ? 0x40 : 0);
    uint32_t flags = 99;
    HGrFont nine = nullptr;
    float height = 0;
    FrFontGet(9, &nine, &height, &flags);
    EXPECT_EQ(27.0f, height);
    EXPECT_EQ(0u, flags);  // the fallback's flags stay with font 7
    HGrFont seven = nullptr;
    FrFontGet(7, &seven, &height, &flags);
    EXPECT_EQ(27.0f, height);
    EXPECT_EQ(0x40u, flags);
    // Each FrFontGet gives its own handle, and both handles here name one graphics font, so both
    // must be closed.
    EXPECT_NE(nine, seven);  // two handles
    EXPECT_EQ(GrFontFromHandle(nine), GrFontFromHandle(seven));
    HandleClose(nine);
    HandleClose(seven);
    EXPECT_EQ(Object(7), Object(9));
    EXPECT_NE(Object(7), Object(6));
}

TEST_F(FrFontCache, WithoutATableFontZeroIsTheBuiltInFont14High) {
    HGrFont font = nullptr;
    float height = 0;
    uint32_t flags = 99;
    FrFontGet(0, &font, &height, &flags);
    ASSERT_TRUE(font);
    // The reported height is 14 even though the built-in glyph cell is 21 pixels high.
    EXPECT_EQ(14.0f, height);
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(kBuiltinCellHeight, GrFontGetMetrics(font).lineHeight);
    HandleClose(font);
    // Every other id falls back to it.
    EXPECT_EQ(Object(0), Object(5));
    EXPECT_EQ(14.0f, Height(5));
}

TEST_F(FrFontCache, AnEntryWithoutRangesIsTheBuiltInFontAtItsHeight) {
    Plain(0, 0, 0, 17, 0x2);
    HGrFont font = nullptr;
    float height = 0;
    uint32_t flags = 0;
    FrFontGet(0, &font, &height, &flags);
    EXPECT_EQ(17.0f, height);
    // The registered height and flags are reported, while the glyphs stay the built-in ones with
    // their 21-pixel cell.
    EXPECT_EQ(0x2u, flags);
    EXPECT_EQ(kBuiltinCellHeight, GrFontGetMetrics(font).lineHeight);
    HandleClose(font);
}

TEST_F(FrFontCache, AnEntryWithRangesIsMadeFromItsNamedFiles) {
    const wchar_t* names[] = {L"\x101\x102", nullptr, L"\x103\x104"};
    const FrCharRange ranges[] = {{0x21, 0x7f}, {0xa1, 0xff}, {0x3041, 0x3100}};
    FrFontRegister(0, 0, 0, 0, FrCellSize{16, 19}, 3, names, ranges);
    HGrFont font = nullptr;
    float height = 0;
    FrFontGet(0, &font, &height, nullptr);
    EXPECT_EQ(19.0f, height);  // what the font reports: its cell
    // The cell width becomes the font's widest glyph.
    EXPECT_EQ(16u, GrFontGetMetrics(font).maxGlyphWidth);
    GrFont* object = GrFontFromHandle(font);
    // The range without a name is left out; the files load on first use.
    ASSERT_EQ(2u, GrFontGetRangeCount(object));
    EXPECT_EQ(kFontRangeRegistered, GrFontGetRangeState(object, 0));
    EXPECT_EQ(kFontRangeRegistered, GrFontGetRangeState(object, 1));
    HandleClose(font);
}

TEST_F(FrFontCache, HeightsAreGivenAtTheUiScale) {
    Plain(0, 0, 0, 18);
    FrSetScreenSize(1000, 700);  // a small screen: UI scale 1 / 0.9
    ASSERT_FLOAT_EQ(1.0f / 0.9f, FrGetUiScale());
    // The registered 18 times the UI scale of 1 / 0.9 gives 20.
    EXPECT_FLOAT_EQ(20.0f, Height(0));
    FrSetScreenSize(1024, 768);
}

TEST_F(FrFontCache, ALanguageOrSizeChangeDropsTheFonts) {
    Plain(0, 0, 0, 20);
    Plain(0, 1, 0, 22);
    Plain(1, 0, 0, 30);
    HGrFont kept = nullptr;
    FrFontGet(0, &kept, nullptr, nullptr);
    EXPECT_EQ(GrFontFromHandle(kept), Object(0));  // cached
    FrFontSetSizeLevel(1);
    // After the level change, the cache hands out a new object, while kept still points at the old
    // one.
    EXPECT_NE(GrFontFromHandle(kept), Object(0));
    EXPECT_EQ(22.0f, Height(0));
    FrFontSetLanguage(1);
    EXPECT_EQ(30.0f, Height(0));
    FrFontSetLanguage(0);
    FrFontSetSizeLevel(0);
    EXPECT_EQ(20.0f, Height(0));
    // The caller's duplicate outlives the cache.
    EXPECT_EQ(kBuiltinCellHeight, GrFontGetMetrics(kept).lineHeight);
    HandleClose(kept);
}

TEST_F(FrFontCacheDeathTest, RowWithoutFontZero) {
    // The only entry is font 2, with no font 0 in the row, so the lookup exits with code 1.
    Plain(0, 0, 2, 20);
    EXPECT_EXIT(FrFontGet(1, nullptr, nullptr, nullptr), testing::ExitedWithCode(1), "FrFont.cpp");
}

TEST(FrFontAuto, LevelFromTheDisplayMode) {
    static const struct {
        uint32_t width, height;
        int32_t level;
    } kCases[] = {
        {800, 600, -1},   {1023, 768, -1},  {1024, 767, -1},  {1024, 768, 0},   {1279, 1024, 0},
        {1280, 1023, 0},  {1280, 1024, 1},  {1599, 1200, 1},  {1600, 1199, 1},  {1600, 1200, 2},
        {2560, 1440, 2},
    };
    // Level 0 needs at least 1024 x 768, level 1 at least 1280 x 1024, and level 2 at least 1600 x
    // 1200. Both sides must reach a threshold, so 1279 x 1024 stays at level 0.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(c.level, FrFontAutoSizeLevel(c.width, c.height));
    }
    EXPECT_EQ(0, FrIsFontSizeAuto());
}

}  // namespace
