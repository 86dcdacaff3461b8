/*
 * Tests the frame model builders and the frame content functions that use them. Quads, texture
 * quads, nine-grids, outlines and pattern textures are built directly, and their geoset vertices
 * and indices are read back and compared with worked values. Later tests paint frames through a
 * behaviour hook and FrContentUpdate to check the shared texture cache, pixel snapping of rects,
 * layer placement and the default nine-grid. Tests that move the world transform or the screen
 * size set them back before returning. Death tests check that bad texture sizes, a layer of 10 and
 * adding content outside a paint end the process with code 1.
 */
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "GrBuild.h"
#include "GrDdi.h"
#include "GrGeosetLocal.h"
#include "GrModelLocal.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace FrTest;

// One vertex as read back: position and texture coordinates, with z dropped.
struct V {
    float x, y, u, v;
};

// Every builder is expected to make a model of exactly one part, and its geoset holds all the
// geometry. The count check does not stop the test, so part 0 is read either way.
const GrGeosetData* DataOf(HGrModel model) {
    GrModel* m = GrModelFromHandle(model);
    EXPECT_EQ(1u, m->parts.Count());
    return m->parts[0].geoset->data;
}

// The vertices as {x, y, u, v}; z is checked to be 0 on the way.
std::vector<V> Vertices(HGrModel model) {
    // The layout every builder here must use: format 257, 20 bytes a vertex, read as five floats
    // in the order x, y, z, u, v.
    const GrGeosetData* d = DataOf(model);
    EXPECT_EQ(257u, d->format);
    EXPECT_EQ(20u, d->stride);
    std::vector<V> out;
    for (uint32_t i = 0; i < d->vertexCount; ++i) {
        float f[5];
        // The offset must match the stride checked above; memcpy moves the bytes into floats
        // without reinterpreting the buffer.
        memcpy(f, &d->vertices[i * 20], 20);
        EXPECT_EQ(0.0f, f[2]);
        out.push_back({f[0], f[1], f[3], f[4]});
    }
    return out;
}

// Copies the model's 16-bit index list out of the geoset so it can be compared as a whole.
std::vector<uint16_t> Indices(HGrModel model) {
    const GrGeosetData* d = DataOf(model);
    return std::vector<uint16_t>(d->indices.Data(), d->indices.Data() + d->indices.Count());
}

// The size check is fatal, so the loop never reads past the end of got. SCOPED_TRACE adds the
// vertex number to any failure.
void ExpectVertices(const std::vector<V>& want, HGrModel model) {
    std::vector<V> got = Vertices(model);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(want[i].x, got[i].x);
        EXPECT_FLOAT_EQ(want[i].y, got[i].y);
        EXPECT_FLOAT_EQ(want[i].u, got[i].u);
        EXPECT_FLOAT_EQ(want[i].v, got[i].v);
    }
}

// No file of this name exists: the texture stands in white, and the
// geometry does not depend on its pixels.
const wchar_t kTexture[] = L"Interface\\FrModelTest.tga";

// Each test gets an opaque white solid material. TearDown closes it before the base fixture's
// teardown.
class FrModel : public FrFixture {
protected:
    void SetUp() override {
        FrFixture::SetUp();
        material = GrBuildSolidMaterial(0xffffffffu, 0, 0);
    }
    void TearDown() override {
        HandleClose(material);
        FrFixture::TearDown();
    }
    HGrMaterial material = nullptr;
};

TEST_F(FrModel, QuadTakesItsCornersAndTexturesAsListed) {
    HGrModel model = FrModelBuildQuad({1, 2, 3, 4}, {0.25f, 0.5f}, {0.75f, 1.0f}, material);
    // Corners run bottom-left, bottom-right, top-left, top-right by y. The first texture pair
    // gives u at x 1 and v at y 4; the second gives u at x 3 and v at y 2, so v falls as y rises.
    // The indices make triangles 0-2-1 and 1-2-3.
    ExpectVertices({{1, 2, 0.25f, 1.0f}, {3, 2, 0.75f, 1.0f}, {1, 4, 0.25f, 0.5f}, {3, 4, 0.75f, 0.5f}}, model);
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 1, 2, 3}), Indices(model));
    HandleClose(model);
}

TEST_F(FrModel, TextureQuadInsetsHalfATexel) {
    // Texels 0 to 16 of a 64-wide texture are mapped with half a texel trimmed off each side. This
    // gives u from 0.5/64 to 15.5/64, and v is flipped against y. Here the corners go round the
    // rectangle, and the indices fan out from corner 0.
    HGrModel model = FrModelBuildTextureQuad({0, 0, 16, 16}, kTexture, {64, 64}, {0, 0}, {16, 16}, 0, 0x180);
    ASSERT_NE(nullptr, model);
    const float a = 0.0078125f, b = 0.2421875f;  // 0.5 / 64 and 15.5 / 64
    ExpectVertices({{0, 0, a, b}, {16, 0, b, b}, {16, 16, b, a}, {0, 16, a, a}}, model);
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 0, 3, 2}), Indices(model));
    HandleClose(model);
    // A sub-rectangle further in: texels 8 to 40 across, 4 to 12 down a
    // 64 x 16 texture.
    model = FrModelBuildTextureQuad({0, 0, 32, 8}, kTexture, {64, 16}, {8, 4}, {32, 8}, 0, 0x180);
    // Trace: u runs from (8 + 0.5)/64 to (8 + 32 - 0.5)/64. v runs over rows 4 to 12 of 16, from
    // 4.5/16 to 11.5/16, and y 0 takes the larger value because v is flipped.
    ExpectVertices({{0, 0, 8.5f / 64, 11.5f / 16},
                    {32, 0, 39.5f / 64, 11.5f / 16},
                    {32, 8, 39.5f / 64, 4.5f / 16},
                    {0, 8, 8.5f / 64, 4.5f / 16}},
                   model);
    HandleClose(model);
}

// Builds one model of each kind and checks the fields every builder sets: the tag, layer 6, and
// palette record 0.
TEST_F(FrModel, EveryModelIsTaggedOnLayerSixWithAnIdentityTransform) {
    const float borders[4] = {4, 4, 4, 4};
    // Slot 2 holds something else: the builders make their own identity.
    GrTransformIdentity(kGrTransformWorld);
    // A translation is put on the world transform so that a builder which copied it would fail the
    // identity check below.
    GrTransformTranslate(kGrTransformWorld, {5, 6, 7});
    HGrModel models[] = {
        FrModelBuildQuad({0, 0, 8, 8}, {0, 0}, {1, 1}, material),
        FrModelBuildTextureQuad({0, 0, 8, 8}, kTexture, {16, 16}, {0, 0}, {8, 8}, 0, 0x180),
        FrModelBuildNineGrid({0, 0, 32, 32}, borders, kTexture, {16, 16}, 0, 0x180),
        FrModelBuildOutline({0, 0, 32, 32}, 0xffffffffu, ~0u),
    };
    for (HGrModel model : models) {
        ASSERT_NE(nullptr, model);
        GrModel* m = GrModelFromHandle(model);
        EXPECT_EQ(0x66726D65u, m->tag);
        EXPECT_EQ(6u, m->layer);
        // Palette record 0 is read as three rows of four. Only the diagonal is 1, so both rotation
        // and translation are empty.
        const GrXform* x = GrModelGetPaletteRecord(m, 0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(r == c ? 1.0f : 0.0f, x->m[r][c]) << r << "," << c;
        HandleClose(model);
    }
    // Resets the world transform so later tests do not inherit the translation.
    GrTransformIdentity(kGrTransformWorld);
}

TEST_F(FrModel, NineGridWhoseBordersDoNotFitMeetsInTheMiddle) {
    // 10 wide and high with borders of 8 all round on a 64 x 64 texture:
    // the inner columns and rows collapse to 5, u and v at 5 / 64 and
    // 1 - 5 / 64.
    const float borders[4] = {8, 8, 8, 8};
    HGrModel model = FrModelBuildNineGrid({0, 0, 10, 10}, borders, kTexture, {64, 64}, 0, 0x180);
    ASSERT_NE(nullptr, model);
    // Only the outer edges are inset by half a texel (h). Both inner columns sit at x 5 with u at
    // 5/64 and 59/64, so the middle cells have zero width. v again runs against y.
    const float h = 0.5f / 64, in = 5.0f / 64, out = 1 - 5.0f / 64;
    const float xs[4] = {0, 5, 5, 10}, us[4] = {h, in, out, 1 - h};
    const float ys[4] = {0, 5, 5, 10}, vs[4] = {1 - h, out, in, h};
    std::vector<V> want;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            want.push_back({xs[col], ys[row], us[col], vs[row]});
    ExpectVertices(want, model);
    // The index count stays 54, nine cells of six, even though some cells are empty.
    EXPECT_EQ(54u, Indices(model).size());
    HandleClose(model);
}

TEST_F(FrModel, NineGridThatFitsKeepsItsBordersInTexels) {
    // 64 x 32 over a 64 x 32 texture, borders 16 across and 8 up and down:
    // u at 1/128 + 126/128 x 16/64 = 0.25390625 and its mirror, v at
    // 1/64 + 62/64 x 8/32 = 0.2578125 and its mirror.
    const float borders[4] = {16, 8, 16, 8};
    HGrModel model = FrModelBuildNineGrid({0, 0, 64, 32}, borders, kTexture, {64, 32}, 0, 0x180);
    ASSERT_NE(nullptr, model);
    const float xs[4] = {0, 16, 48, 64}, us[4] = {0.0078125f, 0.25390625f, 0.74609375f, 0.9921875f};
    const float ys[4] = {0, 8, 24, 32}, vs[4] = {0.984375f, 0.7421875f, 0.2578125f, 0.015625f};
    std::vector<V> want;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            want.push_back({xs[col], ys[row], us[col], vs[row]});
    ExpectVertices(want, model);
    // Every cell: two triangles over its four corners, as the plain quad.
    std::vector<uint16_t> indices = Indices(model);
    ASSERT_EQ(54u, indices.size());
    // a is the cell's lower-left vertex in the 4 × 4 grid. For example, cell 4 (the centre) gives
    // 4 / 3 × 4 + 4 % 3 = 5, and its triangles are 5-9-6 and 6-9-10.
    for (uint16_t cell = 0; cell < 9; ++cell) {
        uint16_t a = uint16_t(cell / 3 * 4 + cell % 3);
        EXPECT_EQ((std::vector<uint16_t>{a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4),
                                         uint16_t(a + 5)}),
                  std::vector<uint16_t>(indices.begin() + cell * 6, indices.begin() + cell * 6 + 6))
            << cell;
    }
    HandleClose(model);
}

TEST_F(FrModel, OutlineRunsOnePatternPer32UnitsAlongEachEdge) {
    // Edge lengths 64 and 32 with one pattern repeat per 32 units give u from 0 to 2 on the two
    // horizontal edges and 0 to 1 on the two vertical ones; v stays 0. Each edge is one index
    // triple with its end vertex repeated, so the triangle has no area.
    HGrModel model = FrModelBuildOutline({0, 0, 64, 32}, 0xff00ff00u, 0xfcfcfcfcu);
    ExpectVertices({{0, 0, 0, 0},
                    {64, 0, 2, 0},
                    {0, 32, 0, 0},
                    {64, 32, 2, 0},
                    {0, 0, 0, 0},
                    {0, 32, 1, 0},
                    {64, 0, 0, 0},
                    {64, 32, 1, 0}},
                   model);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}), Indices(model));
    HandleClose(model);
}

// Reads a pattern texture back through the device callbacks as ARGB 8888, with a row pitch of
// width × 4 bytes. The texture must be 32 × 32.
std::vector<uint32_t> Pixels(HGrTexture texture) {
    ImgSize size = {};
    uint32_t levels = 0, flags = 0;
    uint32_t id = GrTextureGetDataId(texture);
    GrDdiGetCallbacks()->textureGetInfo(id, &size, &levels, &flags);
    EXPECT_EQ(32u, size.width);
    EXPECT_EQ(32u, size.height);
    std::vector<uint32_t> pixels(size.width * size.height);
    GrDdiGetCallbacks()->textureBlt(id, pixels.data(), IMG_FORMAT_ARGB_8888, size.width * 4, 0);
    return pixels;
}

// Bit x of the pattern sets column x: bit 0 is the leftmost column and bit 31 the rightmost. Every
// row is the same. Clear bits give 0, transparent black.
TEST_F(FrModel, PatternTextureSetsThePixelsOfTheSetBits) {
    const uint32_t colour = 0xff2040c0u;
    static const struct {
        uint32_t pattern;
        const char* row;  // '#' the colour, '.' transparent black
    } kCases[] = {
        {0xffffffffu, "################################"},
        {0xfcfcfcfcu, "..######..######..######..######"},  // dashes of 6, gaps of 2
        {0x00000001u, "#..............................."},
        {0x80000000u, "...............................#"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        HGrTexture texture = FrModelBuildPatternTexture(colour, c.pattern);
        std::vector<uint32_t> pixels = Pixels(texture);
        ASSERT_EQ(32u * 32u, pixels.size());
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                ASSERT_EQ(c.row[x] == '#' ? colour : 0u, pixels[y * 32 + x]) << x << "," << y;
        HandleClose(texture);
    }
}

// Two frames naming one file (in any case) share its texture; a flush
// closes it, and the next use loads it again.
TEST_F(FrModel, FramesShareCachedTexturesUntilTheCacheIsFlushed) {
    // The file spelling depends on the parity of the frame handle, so the two frames can name the
    // same file in different letter case.
    s_behaviour[0].hook = [](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == kFrCodePaint.code)
            FrAddTexture(m->frame, {0, 0, 16, 16}, m->frame & 1 ? L"interface\\frmodeltest.TGA" : kTexture, {64, 64},
                         {0, 0}, {16, 16}, 0, 0x180, 6, nullptr);
    };
    HFrame a = FrCreate(0, 0, 1, P, 0, nullptr);
    HFrame b = FrCreate(0, 0, 2, P, 0, nullptr);
    FrSetRect(a, {0, 0}, {50, 50});
    FrSetRect(b, {60, 0}, {50, 50});
    FrLayoutAll();
    FrContentUpdate(0.02f);
    EXPECT_EQ(1u, FrGetLayerModelCount(a, 6));
    EXPECT_EQ(1u, FrGetLayerModelCount(b, 6));
    // One entry serves both frames, and the upper-case lookup below finds it too, so the cache key
    // ignores case.
    EXPECT_EQ(1u, FrTextureCacheCount());
    HGrTexture first = FrTextureCacheFind(kTexture);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, FrTextureCacheFind(L"INTERFACE\\FRMODELTEST.tga"));
    // The flush empties the cache. Clearing a's content then makes the next update repaint a,
    // which loads the file again.
    FrFlushTextureCache();
    EXPECT_EQ(0u, FrTextureCacheCount());
    EXPECT_EQ(nullptr, FrTextureCacheFind(kTexture));
    FrClearContent(a);
    FrContentUpdate(0.02f);
    EXPECT_EQ(1u, FrTextureCacheCount());
    EXPECT_NE(nullptr, FrTextureCacheFind(kTexture));
}

TEST_F(FrModel, AddingSnapsTheRectAndSkipsAnEmptyTexture) {
    // empty starts non-null, so a null afterwards proves FrAddTexture wrote its output for the
    // zero-width rect instead of leaving it alone.
    HGrModel kept = nullptr, empty = reinterpret_cast<HGrModel>(1);
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code != kFrCodePaint.code)
            return;
        FrAddModel(m->frame, {0.2f, 0.2f, 10.2f, 10.2f}, material, {1, 1}, {0, 0}, 0, nullptr);
        FrAddTexture(m->frame, {0, 0, 0, 16}, kTexture, {64, 64}, {0, 0}, {16, 16}, 0, 0x180, 4, &empty);
        FrAddOutline(m->frame, {0, 0, 16, 16}, 0xffffffffu, ~0u, 9, &kept);
    };
    FrSetScreenSize(640, 480);  // 1.2375 layout units a pixel
    float scale = FrGetUiScale();
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    FrSetRect(f, {0, 0}, {50, 50});
    FrLayoutAll();
    FrContentUpdate(0.02f);
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 0));
    // The texture with zero width is skipped: layer 4 gets nothing.
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 4));
    EXPECT_EQ(nullptr, empty);
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 9));
    ASSERT_NE(nullptr, kept);
    // The layer holds its own handle beside the caller's.
    EXPECT_NE(kept, FrGetRecord(f)->content.layers[9][0]);
    EXPECT_EQ(GrModelFromHandle(kept), GrModelFromHandle(FrGetRecord(f)->content.layers[9][0]));
    HandleClose(kept);
    // Each edge snapped up to whole pixels with a tolerance of 0.01 pixel.
    std::vector<V> got = Vertices(FrGetRecord(f)->content.layers[0][0]);
    ASSERT_EQ(4u, got.size());
    // Trace at a scale of 1.2375: 0.2 / 1.2375 - 0.01 ≈ 0.152, which rounds up to 1 pixel, or
    // 1.2375 units. 10.2 / 1.2375 - 0.01 ≈ 8.232, which rounds up to 9 pixels, or 11.1375 units.
    EXPECT_FLOAT_EQ(std::ceil(0.2f / scale - 0.01f) * scale, got[0].x);
    EXPECT_FLOAT_EQ(std::ceil(10.2f / scale - 0.01f) * scale, got[3].x);
    // Sets the screen back to 1024 × 768 for the tests that follow.
    FrSetScreenSize(1024, 768);
}

TEST_F(FrModel, DefaultNineGridTakesAThirdOfTheTextureOnEverySide) {
    s_behaviour[0].hook = [](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == kFrCodePaint.code)
            FrAddNineGridDefault(m->frame, {0, 0, 96, 64}, kTexture, {64, 32}, 0, 0x180, 1, nullptr);
    };
    FrSetScreenSize(1280, 960);  // one layout unit a pixel: nothing to snap
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    FrSetRect(f, {0, 0}, {100, 100});
    FrLayoutAll();
    FrContentUpdate(0.02f);
    ASSERT_EQ(1u, FrGetLayerModelCount(f, 1));
    std::vector<V> got = Vertices(FrGetRecord(f)->content.layers[1][0]);
    ASSERT_EQ(16u, got.size());
    // Corners of 64 / 3 across and 32 / 3 up: u at 1/128 + 126/128 / 3 =
    // 0.3359375, v at 1/64 + 62/64 / 3 = 0.3385417 and their mirrors.
    const float third = 0.33333334f;
    // got[1] and got[2] are the inner columns of the first row, and got[4] and got[8] are the
    // first vertices of the second and third rows.
    EXPECT_FLOAT_EQ(64 * third, got[1].x);
    EXPECT_FLOAT_EQ(96 - 64 * third, got[2].x);
    EXPECT_FLOAT_EQ(32 * third, got[4].y);
    EXPECT_FLOAT_EQ(64 - 32 * third, got[8].y);
    EXPECT_NEAR(0.3359375f, got[1].u, 1e-6);
    EXPECT_NEAR(0.6640625f, got[2].u, 1e-6);
    EXPECT_NEAR(0.6614583f, got[4].v, 1e-6);
    EXPECT_NEAR(0.3385417f, got[8].v, 1e-6);
    FrSetScreenSize(1024, 768);
}

using FrModelDeathTest = FrModel;

// 48 × 16 is not a power of two, 16 × 32 is not square, and 0 × 0 is neither. Each one must exit
// with code 1, with the message naming the file that refused it.
TEST_F(FrModelDeathTest, TextureSidesMustBePowersOfTwoAndWideAsHigh) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    FrSetRect(f, {0, 0}, {50, 50});
    FrLayoutAll();
    static const FrTexels kBad[] = {{48, 16}, {16, 32}, {0, 0}};
    for (const FrTexels& size : kBad) {
        SCOPED_TRACE(size.x);
        EXPECT_EXIT(FrAddTexture(f, {0, 0, 8, 8}, kTexture, size, {0, 0}, {8, 8}, 0, 0x180, 6, nullptr),
                    testing::ExitedWithCode(1), "FrModel.cpp");
    }
    EXPECT_EXIT(FrAddNineGridDefault(f, {0, 0, 8, 8}, kTexture, {16, 32}, 0, 0x180, 6, nullptr),
                testing::ExitedWithCode(1), "FrModel.cpp");
    // Outside a paint no layer takes content.
    EXPECT_EXIT(FrAddModel(f, {0, 0, 8, 8}, material, {1, 1}, {0, 0}, 6, nullptr), testing::ExitedWithCode(1),
                "FrContent.cpp");
    // Layer 10 is refused in FrModel.cpp, while layer 9 was accepted during a paint in an earlier
    // test.
    EXPECT_EXIT(FrAddModel(f, {0, 0, 8, 8}, material, {1, 1}, {0, 0}, 10, nullptr), testing::ExitedWithCode(1),
                "FrModel.cpp");
}

}  // namespace
