/*
 * Unit tests for ground-cover clusters: the texture sheet packer and its size rules, blank
 * textures, placement rows, distance fade, material choice, the vertex program's sine constants
 * and the wind phase, and then whole zone sets built from a small synthetic chunk. GroundCover
 * builds and imports that chunk, and GroundCoverMap adds default terrain and owns both. Block
 * tests call ZnUpdate with a camera and target first, then read blocks with ZnClusterCount and
 * ZnClusterGet, and use ZnCollect to list the models drawn. ZnClusterBuildSheet must run before
 * the sheet queries.
 */
#include "GrDdi.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrTex2d.h"
#include "LogWatch.h"
#include "TrnChunkWriter.h"
#include "Zn.h"
#include "ZnChunkWriter.h"
#include "Trn.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

// ---- The sheet ----

struct SheetCase {
    const char* what;
    std::vector<uint32_t> sizes;  // w, h pairs
    uint32_t sheet[2];
    std::vector<uint32_t> positions;  // x, y pairs; empty: checked for a tiling
};

TEST(ZnSheet, PlacementByHalving) {
    // Sixteen 512 x 512 textures take 16 x 262144 texels, exactly 2048 x 2048.
    std::vector<uint32_t> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.insert(sixteen.end(), {512, 512});
    // Worked by hand from the classes (log2 of the area - 6) and the
    // halving rule.
    const SheetCase kCases[] = {
        {"one 64 x 64", {64, 64}, {64, 64}, {0, 0}},
        {"two 64 x 64", {64, 64, 64, 64}, {128, 64}, {0, 0, 64, 0}},
        {"one 8 x 8", {8, 8}, {16, 8}, {0, 0}},
        {"mixed, smallest first", {16, 8, 64, 64, 8, 8, 32, 32}, {128, 64}, {96, 0, 0, 0, 96, 8, 64, 0}},
        {"sixteen 512 x 512", sixteen, {2048, 2048}, {}},
    };
    // In the mixed case the 64 x 64 (class 6) goes at the origin and the 32 x 32 (class 4) at (64,
    // 0). The 16 x 8 and 8 x 8 (classes 1 and 0) go at (96, 0) and (96, 8) to its right, which
    // gives a 128 x 64 sheet.
    for (const SheetCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t n = uint32_t(c.sizes.size() / 2);
        // Positions start at 999 so any entry the packer leaves unwritten fails the comparison.
        std::vector<uint32_t> positions(2 * n, 999), sheet(2, 0);
        // A return of 1 means every texture fitted.
        EXPECT_EQ(1u, ZnSheetPlace(n, c.sizes.data(), positions.data(), sheet.data()));
        EXPECT_EQ(c.sheet[0], sheet[0]);
        EXPECT_EQ(c.sheet[1], sheet[1]);
        if (!c.positions.empty()) {
            EXPECT_EQ(c.positions, positions);
            continue;
        }
        // Sixteen 512 x 512 squares inside 2048 x 2048, none overlapping:
        // they fill it exactly.
        std::set<std::pair<uint32_t, uint32_t>> corners;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(0u, positions[2 * i] % 512);
            EXPECT_EQ(0u, positions[2 * i + 1] % 512);
            EXPECT_LT(positions[2 * i], 2048u);
            EXPECT_LT(positions[2 * i + 1], 2048u);
            corners.insert({positions[2 * i], positions[2 * i + 1]});
        }
        EXPECT_EQ(size_t(n), corners.size());
        EXPECT_EQ(0u, positions[0]);
        EXPECT_EQ(0u, positions[1]);
        EXPECT_EQ(512u, positions[2]);  // the first 1024 x 512 halved side by side
        EXPECT_EQ(0u, positions[3]);
    }
}

TEST(ZnSheet, SeventeenLargeTexturesExceedTheBudget) {
    std::vector<uint32_t> sizes;
    for (int i = 0; i < 17; ++i)
        sizes.insert(sizes.end(), {512, 512});
    // Positions start at 7 and the sheet at 0, so the outputs written on failure can be seen.
    std::vector<uint32_t> positions(34, 7), sheet(2, 0);
    LogWatch log;
    // Seventeen 512 x 512 need 17 x 262144 texels, more than 2048 x 2048 holds: 0 is returned, one
    // log line is written, every position is set to 0 and the sheet reports 2048 x 2048.
    EXPECT_EQ(0u, ZnSheetPlace(17, sizes.data(), positions.data(), sheet.data()));
    EXPECT_EQ(1, log.Count(L"Maximum groundcover texture budget exceeded"));
    EXPECT_EQ(std::vector<uint32_t>(2, 2048), sheet);
    EXPECT_EQ(std::vector<uint32_t>(34, 0), positions);
}

TEST(ZnSheet, UsableSizesOfTheSizeCodes) {
    static const struct {
        uint32_t code, w, h;
    } kCases[] = {
        {0, 8, 8}, {1, 16, 8}, {6, 64, 64}, {11, 512, 256}, {12, 512, 512},
        {13, 8, 8},  // 1024 x 512
        {14, 8, 8}, {15, 8, 8},
    };
    // Each code goes through ZnGroundTextureSize and then ZnSheetUsableSize; codes 13, 14 and 15
    // end as 8 x 8.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.code);
        uint32_t w = 0, h = 0, size[2];
        ZnGroundTextureSize(k.code, &w, &h);
        ZnSheetUsableSize(w, h, size);
        EXPECT_EQ(k.w, size[0]);
        EXPECT_EQ(k.h, size[1]);
    }
    // Shapes unlike those accepted above (taller than wide, 4 to 1, under 8, not a power of two,
    // zero wide) each fall back to 8 x 8.
    static const uint32_t kOther[][2] = {{16, 32}, {64, 16}, {4, 4}, {24, 16}, {0, 8}};
    for (const auto& o : kOther) {
        SCOPED_TRACE(testing::Message() << o[0] << " x " << o[1]);
        uint32_t size[2];
        ZnSheetUsableSize(o[0], o[1], size);
        EXPECT_EQ(8u, size[0]);
        EXPECT_EQ(8u, size[1]);
    }
}

TEST(ZnSheet, BlankTextureIsOpaqueWhite) {
    for (const auto& size : {std::pair<uint32_t, uint32_t>{16, 8}, {64, 64}, {8, 8}}) {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        HHandle blank = ZnBlankTexture(size.first, size.second);
        ASSERT_TRUE(blank);
        ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {size.first, size.second}, 1, nullptr);
        // Zeroed first, so a texel reads as 0xFFFFFFFF only if the blit from the blank texture
        // wrote it.
        std::memset(image[0], 0, size.first * size.second * 4);
        GrDdiGetCallbacks()->textureBltImage(GrTextureGetDataId(blank), image, IMG_FORMAT_ARGB_8888, {0, 0},
                                             {size.first, size.second}, {0, 0, size.first, size.second}, 1);
        const auto* p = reinterpret_cast<const uint32_t*>(image[0]);
        for (uint32_t i = 0; i < size.first * size.second; ++i)
            ASSERT_EQ(0xFFFFFFFFu, p[i]) << i;
        GrImageFree(image);
        HandleClose(blank);
    }
}

// ---- Blocks, fade and wind ----

TEST(ZnClusterRows, SideIsForwardCrossUpWithXAndZNegated) {
    static const struct {
        float forward[3], up[3], position[3];
        float rows[3][4];
    } kCases[] = {
        {{1, 0, 0}, {0, 0, -1}, {10, 20, 30}, {{0, 1, 0, 10}, {-1, 0, 0, 20}, {0, 0, 1, 30}}},
        {{0, 1, 0}, {0, 0, -1}, {-5, 7, -100}, {{1, 0, 0, -5}, {0, 1, 0, 7}, {0, 0, 1, -100}}},
        // side = (0.6, 0.8, 0) x (0, 0.6, -0.8) = (-0.64, 0.48, 0.36)
        {{0.6f, 0.8f, 0}, {0, 0.6f, -0.8f}, {1, 2, 3}, {{0.64f, 0.48f, -0.36f, 1}, {-0.6f, 0.8f, 0, 2}, {0, 0.6f, 0.8f, 3}}},
    };
    // Worked for the third case: forward x up = (-0.64, 0.48, 0.36), and negating x and z gives
    // the first row. The other two rows are forward and up with x and z negated, and the fourth
    // column is the position.
    for (const auto& k : kCases) {
        float rows[3][4];
        ZnClusterPlacementRows(k.forward, k.up, k.position, rows);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(k.rows[r][c], rows[r][c], 1e-6) << r << " " << c;
    }
}

TEST(ZnClusterFade, BetweenTheRangeFactorsDistances) {
    static const struct {
        uint32_t f;
        float d;
        uint32_t alpha;
    } kCases[] = {
        {1, 0, 255},    {1, 1440, 255},    {1, 1441, 255},  {1, 1824, 128}, {1, 2016, 64},
        {1, 2207, 0},   {1, 2208, 0},      {1, 5000, 0},    {2, 7200, 255}, {2, 7584, 128},
        {2, 7968, 0},   {2, 7000, 255},    {0, 1440, 255},  {3, 11040, 255}, {3, 11424, 128},
        {3, 11808, 0},
    };
    // Read from the table: with factor 1, alpha is 255 up to 1440, then falls linearly over 768
    // units (128 at 1824, 64 at 2016) and is 0 from 2207 after rounding. Factor 2 moves the ramp
    // to 7200 to 7968 and factor 3 to 11040 to 11808. Factor 0 also gives 255 at 1440.
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << "f " << k.f << " d " << k.d);
        EXPECT_EQ(k.alpha, ZnClusterFadeAlpha(k.d, k.f));
    }
}

TEST(ZnClusterMaterial, ByCapabilityLightMapAndPrograms) {
    static const struct {
        uint32_t caps, lightMap, allowed, kind;
    } kCases[] = {
        {0x808000, 1, 1, 1},  {0x808200, 1, 1, 2}, {0x808000, 0, 1, 0}, {0x808200, 1, 0, 0},
        {0x800200, 1, 1, 0},  {0x008200, 1, 1, 0}, {0x808000, 1, 0, 1}, {0, 1, 1, 0},
    };
    // Each row holds the capability word, whether there is a light map, whether programs are
    // allowed, and the expected kind. Kind 2 appears only for 0x808200 with a light map and
    // programs allowed; losing the light map, bit 0x8000 or bit 0x800000 gives 0.
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.caps << " " << k.lightMap << " " << k.allowed);
        EXPECT_EQ(k.kind, ZnClusterMaterialKind(k.caps, k.lightMap, k.allowed));
    }
}

// The vertex program's sine from the fixed constants, step by step as the
// program runs it, against the library's sine.
TEST(ZnClusterProgram, SineFromTheConstantsPolynomial) {
    const float *one, *two, *three;
    ZnClusterConstants(&one, &two, &three);
    // The angle steps from -20 to 20 by 0.05. It is scaled and offset by the third row, reduced to
    // its fractional part, and mapped back by the first row's x and y. A polynomial in t squared
    // is then evaluated by Horner's rule from the second row and the first row's w and z. Every
    // result must lie within 1e-4 of the library sine.
    for (int i = -400; i <= 400; ++i) {
        const float angle = 0.05f * float(i);
        const float a = angle * three[0] + three[1];
        const float t = (a - std::floor(a)) * one[0] + one[1];
        const float t2 = t * t;
        float p = t2 * two[0] + two[1];
        p = p * t2 + two[2];
        p = p * t2 + two[3];
        p = p * t2 + one[3];
        p = p * t2 + one[2];
        EXPECT_NEAR(std::sin(double(angle)), p, 1e-4) << angle;
    }
    // The third row's z and w play no part in the sine steps above and hold exactly 0.001 and 0.
    EXPECT_EQ(0.001f, three[2]);
    EXPECT_EQ(0.0f, three[3]);
}

TEST(ZnClusterWind, PhaseAdvancesModuloTwoPi) {
    static const float rect[4] = {0, 0, 6144, 6144};
    ZnZones* zones = ZnCreate(rect, 0);
    // Each call adds the second argument times the third to the phase and wraps it below 2 pi: 0.5
    // x 8 = 4; 4 + 2 x 2 = 8, which wraps to 8 - 2 pi; a rate of 0 leaves it unchanged; 3 x 10 =
    // 30 more wraps by fmod.
    EXPECT_FLOAT_EQ(4.0f, ZnWindAdvance(zones, 0.5f, 8.0f));
    EXPECT_NEAR(8.0f - 6.2831855f, ZnWindAdvance(zones, 2.0f, 2.0f), 1e-5);
    EXPECT_NEAR(8.0f - 6.2831855f, ZnWindAdvance(zones, 0.25f, 0.0f), 1e-5);
    EXPECT_NEAR(std::fmod(8.0f - 6.2831855f + 30.0f, 6.2831855f), ZnWindAdvance(zones, 3.0f, 10.0f), 1e-4);
    ZnDestroy(zones);
}

// Zones over flat ground with ground cover on level 0: entry models
// "g1.mdl" and "g2.mdl" (no cluster data: default cards), the ground-cover
// list as given.
static const float kRect[4] = {0, 0, 6144, 6144};
// Three null-terminated names, the list ending in two nulls; the ground vector given to
// GroundCover indexes them from 0.
static const wchar_t kGroundNames[] = L"g1.mdl\0g2.mdl\0x.mdl\0";

// Builds a chunk with definition 1, which the single zone uses, and definition 2, which no zone
// uses. It strips the chunk with ZnTestStripped, expands it with ZnBloat and imports the result
// for kRect at level 0. As the tests' comments read it, ground-cover number i + 1 names model
// ground[i] and has size code codes[i]. Returns null if ZnBloat fails.
static ZnZones* GroundCover(std::vector<uint32_t> ground, std::vector<uint8_t> codes) {
    ZnTestChunk c;
    ZnTestDef d;
    d.id = 1;
    d.entries = {{1, 4, 0, 1.0f, 0, 4, 2}};
    d.weights = {0.5f, 1.0f};
    d.flags = {0, 0};
    ZnTestDef other;  // no zone uses it: its models stay off the sheet
    other.id = 2;
    other.entries = {{1, 4, 0, 1.0f, 0, 4, 1}};
    other.weights = {1.0f};
    other.flags = {0};
    c.defs = {d, other};
    c.ground = std::move(ground);
    c.groundCodes = std::move(codes);
    ZnTestZone z{};
    z.definition = 1;
    z.seed = 4;
    z.altitudeCode = 32768;
    // Five points closing the square from 100 to 1800 on both axes.
    z.xy = {100, 100, 100, 1800, 1800, 1800, 1800, 100, 100, 100};
    c.zones = {z};
    const std::vector<uint8_t> stripped = ZnTestStripped(c);
    Array<uint8_t> out{256};
    if (!ZnBloat(kRect, 0, uint32_t(stripped.size()), stripped.data(), &out))
        return nullptr;
    return ZnImport(kRect, 0, out.Count(), out.Data(), kGroundNames);
}

TEST(ZnClusterSheet, TemplatesOfTheModelsInUse) {
    // Ground-cover numbers: g1 1 (64 x 64), g2 2 (code 13, taken as 8 x 8),
    // x 3 (only the unused definition's).
    ZnZones* zones = GroundCover({0, 1, 2}, {6, 13, 6});
    ASSERT_TRUE(zones);
    ZnClusterBuildSheet(zones);
    uint32_t size[2];
    // The count returned here is 2, matching the two templates read below.
    ASSERT_EQ(2u, ZnSheetSize(zones, size));
    // Classes 6 and 0: the 8 x 8 carries into a second 64 x 64 slot, so
    // the sheet is 128 x 64 with the small one at (64, 0).
    EXPECT_EQ(128u, size[0]);
    EXPECT_EQ(64u, size[1]);
    EXPECT_TRUE(ZnSheetTexture(zones));
    // The blank textures were copied to their places: white there, the
    // sheet's cleared texels elsewhere.
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {128, 64}, 1, nullptr);
    // Filled with 0x5A first so texels the blit does not reach cannot pass as white.
    std::memset(image[0], 0x5A, 128 * 64 * 4);
    GrDdiGetCallbacks()->textureBltImage(GrTextureGetDataId(ZnSheetTexture(zones)), image, IMG_FORMAT_ARGB_8888,
                                         {0, 0}, {128, 64}, {0, 0, 128, 64}, 1);
    const auto* p = reinterpret_cast<const uint32_t*>(image[0]);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 128; ++x) {
            const bool placed = x < 64 || (x < 72 && y < 8);
            ASSERT_EQ(placed, p[y * 128 + x] == 0xFFFFFFFFu) << x << "," << y;
        }
    GrImageFree(image);
    // Each u row is (u scale, 0, u offset) and each v row (0, v scale, v offset). Template 1 is 64
    // x 64 in a 128 x 64 sheet: u scale 0.5, offset 0, v scale 1. Template 2 is 8 x 8 at (64, 0):
    // u scale 8/128 = 0.0625, offset 64/128 = 0.5, v scale 8/64 = 0.125.
    static const struct {
        float u[3], v[3];
    } kRows[2] = {
        {{0.5f, 0, 0}, {0, 1, 0}},
        {{0.0625f, 0, 0.5f}, {0, 0.125f, 0}},
    };
    for (uint32_t t = 1; t <= 2; ++t) {
        SCOPED_TRACE(t);
        float u[3], v[3];
        // Starts at 9, so the expected 0 must have been written.
        uint32_t flags = 9;
        HHandle geometry = nullptr;
        ZnSheetTemplate(zones, t, u, v, &flags, &geometry);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(kRows[t - 1].u[i], u[i]) << i;
            EXPECT_EQ(kRows[t - 1].v[i], v[i]) << i;
        }
        EXPECT_EQ(0u, flags);  // the default card does not sway
        ASSERT_TRUE(geometry);
        // The default card: a quad 32 wide (x -16 to 16) and 32 tall (z 0
        // to -32, up being negative), 4 vertices and 6 indices.
        const GrGeoset* card = GrGeosetFromHandle(geometry);
        ASSERT_TRUE(card);
        EXPECT_EQ(4u, GrGeosetGetVertexCount(card));
        EXPECT_EQ(6u, GrGeosetGetIndexCount(card));
        const auto* vertex = static_cast<const float*>(GrGeosetGetVertices(card));
        // Stride in floats, so vertex[k * stride + a] is coordinate a of vertex k, the first three
        // floats being the position.
        const uint32_t stride = GrFvfStride(GrGeosetGetFormat(card)) / 4;
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (uint32_t k = 0; k < 4; ++k)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::fmin(lo[a], vertex[k * stride + a]);
                hi[a] = std::fmax(hi[a], vertex[k * stride + a]);
            }
        EXPECT_EQ(-16.0f, lo[0]);
        EXPECT_EQ(16.0f, hi[0]);
        EXPECT_EQ(-32.0f, lo[2]);
        EXPECT_EQ(0.0f, hi[2]);
    }
    ZnDestroy(zones);
}

// Owns default terrain for kRect and the zones from GroundCover; the member initializer creates
// the terrain before the constructor body hands it to the zones. Zones may be null, which each
// test checks before use.
struct GroundCoverMap {
    TrnTerrain* terrain = TrnCreateDefault(kRect, 0);
    ZnZones* zones = nullptr;
    GroundCoverMap(std::vector<uint32_t> ground, std::vector<uint8_t> codes) {
        zones = GroundCover(std::move(ground), std::move(codes));
        if (zones)
            ZnSetTerrain(zones, terrain);
    }
    // The zones were handed the terrain, so they are destroyed before it.
    ~GroundCoverMap() {
        if (zones)
            ZnDestroy(zones);
        TrnDestroy(terrain);
    }
    // True if any cell in level 0's current window has a non-zero word; it needs non-null zones
    // and a window placed by ZnUpdate.
    bool AnyCover() const {
        const ZnWindow& w = zones->map.levels[0].window;
        for (int32_t y = w.y0; y < w.y1; ++y)
            for (int32_t x = w.x0; x < w.x1; ++x)
                if (ZnMapCellWord(zones, 0, x, y))
                    return true;
        return false;
    }
};

TEST(ZnClusterBlocks, BuiltWhereTheCoverIsAndFadedWithDistance) {
    GroundCoverMap m({0, 1}, {6, 6});
    ASSERT_TRUE(m.zones);
    // Camera inside the zone's box, looking along x.
    const float camera[3] = {1000, 1000, -300}, target[3] = {1100, 1000, -100};
    ZnUpdate(m.zones, camera, target);
    ASSERT_TRUE(m.AnyCover());
    const uint32_t n = ZnClusterCount(m.zones);
    ASSERT_GT(n, 0u);
    const ZnWindow& w = m.zones->map.levels[0].window;
    for (uint32_t i = 0; i < n; ++i) {
        ZnClusterInfo c;
        ZnClusterGet(m.zones, i, &c);
        SCOPED_TRACE(testing::Message() << c.bx << " " << c.by);
        // Blocks are 384 units square, so block 2 is centred at 2 x 384 + 192 = 960; in the window
        // checks below a block spans cells 4 x bx to 4 x bx + 3, 96 units each.
        EXPECT_EQ(float(c.bx) * 384 + 192, c.centre[0]);
        EXPECT_EQ(float(c.by) * 384 + 192, c.centre[1]);
        EXPECT_EQ(-100.0f, c.centre[2]);
        // Block centres here lie between 192 and 1728 on each axis, at most about 1143 from the
        // camera in x and y, inside the 1440 of full alpha.
        EXPECT_EQ(255, c.alpha);
        EXPECT_TRUE(c.model);
        EXPECT_EQ(0u, c.flags);  // no device: the plain material
        // The block touches the zone's box (100-1800) and lies in the window.
        EXPECT_LT(float(c.bx) * 384, 1800.0f);
        EXPECT_GT(float(c.bx + 1) * 384, 100.0f);
        EXPECT_GE(4 * c.bx + 3, w.x0);
        EXPECT_LT(4 * c.bx, w.x1);
    }
    // Seen from further away the blocks fade as a whole; those at alpha 0
    // are not drawn.
    const float far[3] = {2600, 1000, -300}, farTarget[3] = {2700, 1000, -100};
    ZnUpdate(m.zones, far, farTarget);
    Array<HHandle> out{16};
    ZnCollect(m.zones, 0, 0.1f, 1.0f, 1, &out);
    bool faded = false;
    for (uint32_t i = 0; i < ZnClusterCount(m.zones); ++i) {
        ZnClusterInfo c;
        ZnClusterGet(m.zones, i, &c);
        // Distance in x and y only: a block centred at (960, 960) is about 1640 from (2600, 1000),
        // inside the 1440 to 2208 ramp, so it is partly faded.
        const float d = std::hypot(c.centre[0] - far[0], c.centre[1] - far[1]);
        EXPECT_EQ(ZnClusterFadeAlpha(d, 1), c.alpha);
        bool drawn = false;
        for (HHandle h : out)
            drawn |= h == c.model;
        EXPECT_EQ(c.alpha != 0, drawn);
        faded |= c.alpha > 0 && c.alpha < 255;
    }
    EXPECT_TRUE(faded);
    // Far away every block leaves the window and closes.
    const float away[3] = {5500, 5500, -300}, awayTarget[3] = {5600, 5500, -100};
    ZnUpdate(m.zones, away, awayTarget);
    EXPECT_EQ(0u, ZnClusterCount(m.zones));
}

TEST(ZnClusterBlocks, NoBlockWithoutTemplatedCover) {
    // Only the unused model is ground cover: the entry's objects carry
    // number 0.
    GroundCoverMap m({2}, {6});
    ASSERT_TRUE(m.zones);
    const float camera[3] = {1000, 1000, -300}, target[3] = {1100, 1000, -100};
    ZnUpdate(m.zones, camera, target);
    // The map still holds cover cells; none of them yields a block.
    EXPECT_TRUE(m.AnyCover());
    EXPECT_EQ(0u, ZnClusterCount(m.zones));
}

TEST(ZnClusterBlocks, NumberBeyondThePlacedTexturesIsSkippedWithALogLine) {
    // Ground-cover numbers x 1, g1 2, g2 3; the sheet holds g1 and g2 as
    // templates 1 and 2, so g2's number reaches past them.
    LogWatch log;
    GroundCoverMap m({2, 0, 1}, {6, 6, 6});
    ASSERT_TRUE(m.zones);
    const float camera[3] = {1000, 1000, -300}, target[3] = {1100, 1000, -100};
    ZnUpdate(m.zones, camera, target);
    // The number past the placed templates is logged, yet blocks are still built.
    EXPECT_GT(log.Count(L"has no placed texture"), 0);
    EXPECT_GT(ZnClusterCount(m.zones), 0u);
}
