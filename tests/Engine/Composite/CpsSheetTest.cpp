#include "ConstComposite.h"
#include "ConstGuild.h"
#include "ConstTableSwap.h"
#include "CpsTestSupport.h"
#include "GrTex.h"

namespace {

class CpsSheet : public CpsTest {
protected:
    CpsSheet() : CpsTest(L"CpsSheet") {}
    static ImgSize SizeOf(HGrTexture t, uint32_t* flags = nullptr, uint32_t* format = nullptr) {
        GrTextureMakeReady(t);
        ImgSize size{};
        uint32_t levels = 0, f = 0, bits = 0, fmt = 0;
        DdiTextureGetInfo(GrTextureGetDataId(t), &size, &levels, &f);
        DdiTextureGetFormat(GrTextureGetDataId(t), 0, &fmt, &bits);
        if (flags)
            *flags = f;
        if (format)
            *format = fmt;
        return size;
    }
    static uint32_t Alpha(HGrTexture sheet, float u, float v) {
        const float uv[2] = {u, v};
        return GrTextureSampleAlpha(sheet, uv, 0);
    }
};

TEST_F(CpsSheet, SheetsAtQualityOneAreHalfSize) {
    static const struct {
        uint32_t sheet, width, height, format;
    } kSheets[] = {
        {0, 512, 256, IMG_FORMAT_DXT1},
        {1, 512, 512, IMG_FORMAT_DXT5},
        {2, 256, 128, IMG_FORMAT_DXT5},
    };
    // An empty texture has its size once something is written into it.
    Put(0x7050, 0, CpsTestDds(4, 4, 1));
    wchar_t name[4];
    FileIdToName(0x7050, name);
    HGrTexture dot = GrTextureLoad(name, 64);
    GrTextureSetWorkBudget(0);
    for (const auto& s : kSheets) {
        for (uint32_t quality : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "sheet " << s.sheet << " at quality " << quality);
            HGrTexture t = CpsCreateSheetTexture(s.sheet, quality, 64);
            ASSERT_TRUE(t);
            GrTextureBltFull(t, {0, 0}, dot, 0);
            uint32_t flags = 0, format = 0;
            const ImgSize size = SizeOf(t, &flags, &format);
            EXPECT_EQ(s.width >> quality, size.width);
            EXPECT_EQ(s.height >> quality, size.height);
            EXPECT_EQ(s.format, format);
            EXPECT_EQ(quality ? 8u : 0u, flags & 8);
            HandleClose(t);
        }
    }
    // The emblem texture is sheet 2.
    HGrTexture emblem = CpsCreateEmblemTexture(1);
    GrTextureBltFull(emblem, {0, 0}, dot, 0);
    EXPECT_EQ(128u, SizeOf(emblem).width);
    HandleClose(emblem);
    HandleClose(dot);
    GrTextureSetWorkBudget(1);
}

// A component's texture covers the bounding rectangle of its regions;
// each region of it lands at the region's place in the sheet, halved at
// quality 1 as the sheet is.
TEST_F(CpsSheet, RegionsLandAtHalfTheirCoordinatesAtQualityOne) {
    // The first profession and component with regions in the armour sheet.
    uint32_t profession = 0, component = 0, count = 0;
    const ConstComposite::CRect* rects = nullptr;
    for (uint32_t p = 1; p <= 10 && !count; ++p)
        for (uint32_t c = 0; c < 8 && !count; ++c)
            if ((rects = ConstCompositeRects(p, 0, 1, c, &count)) && count) {
                profession = p;
                component = c;
            }
    ASSERT_NE(0u, count);
    const uint32_t skeleton = 0x7000, texture = 0x7100;
    PutModel(skeleton, CpsTestModel({}, 72, 0, true));
    Put(texture, 0, CpsTestDds(512, 512, 1));
    Put(texture + 1, 0, CpsTestDds(256, 256, 1));
    CpsDataFile f;
    const uint32_t part = f.Add(CpsTestHeader(3, profession), {{0, 0x7200}, {1, texture}});
    LoadData(f);
    GrTextureSetWorkBudget(0);
    for (uint32_t quality : {0u, 1u}) {
        SCOPED_TRACE(quality);
        HModel model = CpsCreateSkeletonModel(skeleton, quality, {0, 0, 0}, 0);
        ICps::Component c = {};
        uint32_t pending = 1;
        CpsComponentSet(&c, part, 0, quality, &pending);
        EXPECT_EQ(0u, pending);
        CpsComponentPaint(&c, model, profession, 0, component, quality);
        HGrTexture sheet = nullptr;
        ModelGetTexture(model, 1, &sheet, nullptr);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(512u >> quality, SizeOf(sheet).width);
        for (uint32_t k = 0; k < count; ++k) {
            SCOPED_TRACE(k);
            const ConstComposite::CRect& r = rects[k];
            // The middle of the region, as a fraction of the sheet: the
            // same at both qualities when the region is halved with it.
            EXPECT_EQ(255u, Alpha(sheet, (r.left + r.right) / 2.0f / 512, (r.top + r.bottom) / 2.0f / 512));
        }
        // The sheet beyond the regions stays as it was.
        EXPECT_EQ(0u, Alpha(sheet, 1.0f - 1.0f / 1024, 1.0f - 1.0f / 1024));
        HandleClose(sheet);
        CpsComponentClear(&c);
        HandleClose(model);
    }
    GrTextureSetWorkBudget(1);
}

// A part coloured through its mask, for a component that has no place in
// a sheet, leaves that sheet as it was.
TEST_F(CpsSheet, AComponentWithoutRegionsPaintsNothing) {
    // A profession with one component that has regions in the armour
    // sheet and one that has none.
    uint32_t profession = 0, placed = 8, bare = 8;
    for (uint32_t p = 1; p <= 10 && (placed == 8 || bare == 8); ++p) {
        placed = bare = 8;
        for (uint32_t c = 0; c < 8; ++c) {
            uint32_t count = 0;
            ConstCompositeRects(p, 0, 1, c, &count);
            (count ? placed : bare) = c;
        }
        profession = p;
    }
    ASSERT_TRUE(placed < 8 && bare < 8);
    const uint32_t skeleton = 0x7000, texture = 0x7100, mask = 0x7102;
    PutModel(skeleton, CpsTestModel({}, 72, 0, true));
    Put(texture, 0, CpsTestDds(512, 512, 1));
    Put(mask, 0, CpsTestDds(512, 512, 1));
    CpsDataFile f;
    const uint32_t part = f.Add(CpsTestHeader(15, profession), {{0, 0x7200}, {1, texture}, {2, mask}});
    LoadData(f);
    GrTextureSetWorkBudget(0);
    HModel model = CpsCreateSkeletonModel(skeleton, 0, {0, 0, 0}, 0);
    ICps::Component c = {};
    CpsComponentSet(&c, part, 0, 0, nullptr);
    const uint8_t colour[5] = {128, 64, 0, 64, 128};
    CpsComponentSetColor1(&c, colour);
    ASSERT_EQ(kCpsCompColor0, c.flags & kCpsCompColor0);
    // The sheet as one component left it, then the other component.
    CpsComponentPaint(&c, model, profession, 0, placed, 0);
    HGrTexture sheet = nullptr;
    ModelGetTexture(model, 1, &sheet, nullptr);
    ASSERT_TRUE(sheet);
    std::vector<uint32_t> before;
    for (float u = 1.0f / 32; u < 1; u += 1.0f / 16)
        for (float v = 1.0f / 32; v < 1; v += 1.0f / 16)
            before.push_back(Alpha(sheet, u, v));
    CpsComponentPaint(&c, model, profession, 0, bare, 0);
    std::vector<uint32_t> after;
    for (float u = 1.0f / 32; u < 1; u += 1.0f / 16)
        for (float v = 1.0f / 32; v < 1; v += 1.0f / 16)
            after.push_back(Alpha(sheet, u, v));
    EXPECT_EQ(before, after);
    HandleClose(sheet);
    CpsComponentClear(&c);
    HandleClose(model);
    GrTextureSetWorkBudget(1);
}

// Which textures a component colours, from its record.
TEST_F(CpsSheet, ARecordChoosesWhatIsColoured) {
    CpsDataFile f;
    static const struct {
        const char* name;
        uint32_t compositeClass, extraBits;
        std::vector<uint32_t> fields;  // texture fields of sex 0
        uint32_t quality, flags;
    } kCases[] = {
        {"an item's bare textures", 15, 0, {1, 3}, 0, 0},
        {"an item's texture 0 with its mask", 15, 0, {1, 2}, 0, kCpsCompColor0},
        {"an item's texture 2 with its mask", 15, 0, {3, 4}, 0, kCpsCompColor2},
        {"header bit 11 without texture 3", 15, 1u << 11, {3}, 0, kCpsCompColor2},
        {"a body part", 3, 0, {1}, 0, kCpsCompColor0 | kCpsCompColor2},
        {"keeping the base", 15, 1u << 14, {1}, 0, kCpsCompKeepBase},
        {"at quality 1", 15, 0, {1}, 1, kCpsCompQuality1},
    };
    const uint32_t texture = 0x7400;
    for (uint32_t d = 0; d < 4; ++d)
        Put(texture + 2 * d, 0, CpsTestDds(8, 8, 1)), Put(texture + 2 * d + 1, 0, CpsTestDds(4, 4, 1));
    std::vector<uint32_t> ids;
    for (const auto& c : kCases) {
        std::map<uint32_t, uint32_t> fields{{0, 0x7300}};
        for (uint32_t field : c.fields)
            fields[field] = texture + 2 * (field - 1);
        ids.push_back(f.Add(CpsTestHeader(c.compositeClass, 1, c.extraBits), fields));
    }
    LoadData(f);
    for (size_t k = 0; k < std::size(kCases); ++k) {
        SCOPED_TRACE(kCases[k].name);
        ICps::Component c = {};
        CpsComponentSet(&c, ids[k], 0, kCases[k].quality, nullptr);
        EXPECT_EQ(kCases[k].flags, c.flags);
        EXPECT_EQ(0x7300u, c.geometry);
        for (uint32_t d = 0; d < 4; ++d) {
            const bool listed = std::find(kCases[k].fields.begin(), kCases[k].fields.end(), d + 1) !=
                                kCases[k].fields.end();
            EXPECT_EQ(listed, c.textures[d] != nullptr) << d;
        }
        CpsComponentClear(&c);
    }
}

// At quality 0 a texture whose file has not arrived is its low-resolution
// file enlarged: the component is pending until a poll finds the file.
// Quality 1 asks for the low-resolution file itself and never waits.
TEST_F(CpsSheet, AComponentWaitsForItsFullTextures) {
    const uint32_t texture = 0x7600;
    Put(texture + 1, 0, CpsTestDds(4, 4, 1));
    CpsDataFile f;
    const uint32_t id = f.Add(CpsTestHeader(15, 1), {{0, 0x7500}, {3, texture}});
    LoadData(f);
    ICps::Component low = {};
    uint32_t pending = 0;
    CpsComponentSet(&low, id, 0, 1, &pending);
    EXPECT_EQ(0u, pending);
    EXPECT_EQ(0u, low.flags & kCpsCompLowRes);
    EXPECT_EQ(4u, SizeOf(low.textures[2]).width);

    ICps::Component c = {};
    CpsComponentSet(&c, id, 0, 0, &pending);
    EXPECT_EQ(1u, pending);
    EXPECT_EQ(0x80u, c.flags & kCpsCompLowRes);
    EXPECT_EQ(8u, SizeOf(c.textures[2]).width);
    const uint32_t substitute = GrTextureGetDataId(c.textures[2]);
    CpsComponentPoll(&c, &pending);
    EXPECT_EQ(1u, pending);
    EXPECT_EQ(substitute, GrTextureGetDataId(c.textures[2]));

    Put(texture, 0, CpsTestDds(16, 16, 1));
    CpsComponentPoll(&c, &pending);
    EXPECT_EQ(0u, pending);
    EXPECT_EQ(0u, c.flags & kCpsCompLowRes);
    EXPECT_EQ(16u, SizeOf(c.textures[2]).width);
    CpsComponentPoll(&c, &pending);
    EXPECT_EQ(0u, pending);
    CpsComponentClear(&c);
    CpsComponentClear(&low);
}

// A substitute entry stays until a full-resolution request finds the real
// file; half-resolution requests are entries of their own and leave it.
TEST_F(CpsSheet, TheCacheReplacesASubstituteOnceTheFileArrives) {
    const uint32_t texture = 0x7800;
    Put(texture + 1, 0, CpsTestDds(4, 4, 1));
    uint32_t substitute = 0;
    HGrTexture first = CpsCacheGetTexture(texture, 2, &substitute);
    EXPECT_EQ(1u, substitute);
    EXPECT_EQ(8u, SizeOf(first).width);
    HGrTexture again = CpsCacheGetTexture(texture, 2, &substitute);
    EXPECT_EQ(1u, substitute);
    EXPECT_EQ(GrTextureGetDataId(first), GrTextureGetDataId(again));
    EXPECT_EQ(1u, CpsCacheCount());

    Put(texture, 0, CpsTestDds(16, 16, 2));
    static const struct {
        uint32_t flags;
        uint32_t width;
        uint32_t entries;  // afterwards
    } kHalf[] = {
        {3, 8, 2},  // the full file without its top level
        {1, 8, 2},  // both half requests share one entry: the first made it
    };
    for (const auto& h : kHalf) {
        SCOPED_TRACE(h.flags);
        substitute = 7;
        HGrTexture t = CpsCacheGetTexture(texture, h.flags, &substitute);
        EXPECT_EQ(0u, substitute);
        EXPECT_EQ(h.width, SizeOf(t).width);
        EXPECT_EQ(h.entries, CpsCacheCount());
        HandleClose(t);
    }
    HGrTexture full = CpsCacheGetTexture(texture, 2, &substitute);
    EXPECT_EQ(0u, substitute);
    EXPECT_EQ(16u, SizeOf(full).width);
    EXPECT_EQ(2u, CpsCacheCount());
    // Those who hold the substitute keep it until they let it go.
    EXPECT_EQ(8u, SizeOf(first).width);
    HandleClose(full);
    HandleClose(again);
    HandleClose(first);
}

// A cape paints its background, then its detail, trim and emblem when it
// has them; a team's emblem without a cape is the background alone,
// tinted. Each painted piece is a file the cache then holds.
TEST_F(CpsSheet, CapesPaintOnlyThePiecesTheyHave) {
    const uint32_t background = 0x7A00, trim = 0x7A10, detail = 0x7A20, emblem = 0x7A30;
    for (uint32_t file : {background, trim, detail, emblem})
        Put(file, 0, CpsTestDds(256, 128, 1));
    ConstTableSwap shapes(ConstGuildTabardShapeTable(), {ConstGuild::CTabardShape{background, trim}});
    ConstTableSwap details(ConstGuildTabardPatternTable(), {uint32_t(0), detail});
    ConstTableSwap emblems(ConstGuildTabardEmblemTable(), {uint32_t(0), emblem});
    static const struct {
        const char* name;
        uint32_t team;
        bool cape;
        uint32_t detail, emblem, trim;
        std::vector<uint32_t> files;
    } kCases[] = {
        {"a team without a cape", 2, false, 0, 0, 0, {background}},
        {"a cape without trim", 0, true, 0, 0, 0, {background}},
        {"a cape with trim", 0, true, 0, 0, 5, {background, trim}},
        {"a cape with a detail", 0, true, 1, 0, 0, {background, detail}},
        {"a cape with an emblem", 0, true, 0, 1, 0, {background, emblem}},
        {"a team's cape with all", 3, true, 1, 1, 13, {background, detail, trim, emblem}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const CompositeCapeRecord cape = {0x11, 0x22, 0x33, 0, c.detail, c.emblem, c.trim};
        HGrTexture t = CpsCreateEmblemTexture(0);
        CpsPaintEmblem(t, 0, c.team, c.cape ? &cape : nullptr);
        EXPECT_EQ(c.files.size(), CpsCacheCount());
        for (uint32_t file : c.files) {
            // A file the cache holds answers without a new entry.
            HGrTexture held = CpsCacheGetTexture(file, 0, nullptr);
            HandleClose(held);
        }
        EXPECT_EQ(c.files.size(), CpsCacheCount());
        HandleClose(t);
        CpsCacheFreeAll();
    }
}

TEST_F(CpsSheet, TheCapesEmblemSitsTwoThirdsAcross) {
    // Sheet 2 is 256 wide: two thirds on a whole block is 168, less half
    // the emblem's 128.
    EXPECT_EQ(104u, CpsEmblemLeft(0));
    EXPECT_EQ(52u, CpsEmblemLeft(1));
}

}  // namespace
