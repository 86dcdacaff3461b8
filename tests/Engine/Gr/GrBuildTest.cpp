/*
 * Checks the shape and solid-texture builders against exact expectations. Quads, discs, boxes and
 * cylinders are read back vertex by vertex through the V layout, and their index lists are
 * compared whole. Models built from these shapes must hold their single geoset only through the
 * part's drawing and picking pointers. Solid textures are read back block by block at every mip
 * level and decoded with a small block decoder, so colour and alpha can be compared. Death tests
 * confirm that malformed shapes end the process with an error naming GrBuild.cpp.
 */
#include "GrBuild.h"
#include "GrGeosetLocal.h"
#include "GrMatTestSupport.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"
#include "GrTestSupport.h"
#include "ImgFmt.h"
#include "LiveObjectCheck.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Eight floats: position, normal, then texture coordinate. The tests read format 0x105 vertex
// memory directly through this layout.
struct V {
    float x, y, z, nx, ny, nz, u, v;
};

// Reinterprets the geoset's vertex buffer as V, so callers check the format and vertex count
// before indexing into it.
const V* Vertices(HGrGeoset geoset) { return static_cast<const V*>(GrGeosetGetVertices(GrGeosetFromHandle(geoset))); }

// Copies the 16-bit index buffer into a vector, so a whole index list is compared in one EXPECT_EQ
// and printed whole when it differs.
std::vector<uint16_t> Indices(const GrGeoset* geoset) {
    const uint16_t* i = GrGeosetGetIndices(geoset);
    return std::vector<uint16_t>(i, i + GrGeosetGetIndexCount(geoset));
}

// Positions get a looser tolerance than normals and texture coordinates, because values such as 10
// + 2cos θ are larger numbers rounded to float.
void ExpectVertex(const V& got, const V& want) {
    EXPECT_NEAR(want.x, got.x, 1e-5f);
    EXPECT_NEAR(want.y, got.y, 1e-5f);
    EXPECT_NEAR(want.z, got.z, 1e-5f);
    EXPECT_NEAR(want.nx, got.nx, 1e-6f);
    EXPECT_NEAR(want.ny, got.ny, 1e-6f);
    EXPECT_NEAR(want.nz, got.nz, 1e-6f);
    EXPECT_NEAR(want.u, got.u, 1e-6f);
    EXPECT_NEAR(want.v, got.v, 1e-6f);
}

// The model's one part is the geoset, which only the model still holds.
const GrGeoset* OnlyPartGeoset(HGrModel model) {
    GrModel* m = GrModelFromHandle(model);
    EXPECT_EQ(1u, m->parts.count);
    const GrGeoset* geoset = m->parts[0].geoset;
    EXPECT_EQ(0x105u, GrGeosetGetFormat(geoset));
    return geoset;
}

}  // namespace

// The suite's graphics objects are all gone when each test ends.
using GrBuild = LiveCheckedTest;

TEST_F(GrBuild, QuadInBothMappingModes) {
    static const struct {
        uint32_t mapping;
        float uv[4][2];
    } kCases[] = {
        {1, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        {0, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
        {2, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mapping);
        GrMatTest::Handles h;
        HGrGeoset quad = h(GrBuildQuadGeoset(2, 3, 12, 8, c.mapping, 0.5f));
        ASSERT_NE(nullptr, quad);
        const GrGeoset* g = GrGeosetFromHandle(quad);
        EXPECT_EQ(0x105u, GrGeosetGetFormat(g));
        ASSERT_EQ(4u, GrGeosetGetVertexCount(g));
        const float xy[4][2] = {{2, 3}, {2, 8}, {12, 3}, {12, 8}};
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            // Every vertex faces -z whatever the mapping.
            ExpectVertex(Vertices(quad)[k], {xy[k][0], xy[k][1], 0.5f, 0, 0, -1, c.uv[k][0], c.uv[k][1]});
        }
        // The vertices run (2,3), (2,8), (12,3), (12,8), so 0,1,2 and 2,1,3 are two triangles
        // sharing the 1–2 diagonal.
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), Indices(g));
    }
}

TEST_F(GrBuild, ModelsHoldTheOnlyGeosetReference) {
    GrMatTest::Handles h;
    HGrMaterial material = h(GrBuildSolidMaterialDefault(0xFF808080));
    ASSERT_NE(nullptr, material);
    HGrModel quad = h(GrBuildQuadModel(0, 0, 1, 1, 1, 0, material));
    HGrModel disc = h(GrBuildDiscModel({0, 0, 0}, 5, 1, 1, material));
    HGrModel cylinder = h(GrBuildCylinderModel(0, 0, 0, 1, 1, 4, material));
    for (HGrModel model : {quad, disc, cylinder}) {
        ASSERT_NE(nullptr, model);
        const GrGeoset* geoset = OnlyPartGeoset(model);
        // The part holds the geoset twice (drawing and picking); no handle
        // is left that would keep it alive past the model.
        GrModelPart& part = GrModelFromHandle(model)->parts[0];
        EXPECT_EQ(part.geoset, part.intersectGeoset);
        // The count of 2 is the two part pointers. A reference left over by the builder would show
        // here as 3 or more.
        EXPECT_EQ(2, geoset->RefCount());
    }
}

TEST_F(GrBuild, DiscFanAndMapping) {
    for (uint32_t mapping : {1u, 0u}) {
        SCOPED_TRACE(mapping);
        GrMatTest::Handles h;
        HGrMaterial material = h(GrBuildSolidMaterialDefault(0xFF808080));
        HGrModel disc = h(GrBuildDiscModel({10, 20, 3}, 3, 2, mapping, material));
        ASSERT_NE(nullptr, disc);
        const GrGeoset* g = OnlyPartGeoset(disc);
        ASSERT_EQ(4u, GrGeosetGetVertexCount(g));
        // Three segments give a centre plus three rim vertices and fans 0,2,1 / 0,3,2 / 0,1,3. The
        // last fan closes back to vertex 1, so the rim has no duplicated seam vertex.
        EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 1, 3}), Indices(g));
        const V* v = static_cast<const V*>(GrGeosetGetVertices(g));
        // The centre maps to (0.5, 0.5) in mode 1 and to (0, 0) in mode 0.
        ExpectVertex(v[0], {10, 20, 3, 0, 0, -1, mapping ? 0.5f : 0, mapping ? 0.5f : 0});
        for (uint32_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            double theta = k * 2 * std::numbers::pi / 3, c = cos(theta), s = sin(theta);
            V want{float(10 + 2 * c), float(20 + 2 * s), 3, 0, 0, -1, float(c), float(s)};
            // Mode 1 squeezes cos and sin from -1..1 into 0..1 and flips v. For example, k = 1 (θ
            // = 120°) gives u = (−0.5 + 1)/2 = 0.25 and v = 0.5 − 0.866/2 ≈ 0.067.
            if (mapping) {
                want.u = float((c + 1) * 0.5);
                want.v = float(0.5 - s * 0.5);
            }
            ExpectVertex(v[k + 1], want);
        }
    }
}

// Each z cap is a centre at (cx, cy) plus four corners drawn as a fan. Each of the four sides has
// four vertices of its own, so it can carry its own normal.
TEST_F(GrBuild, BoxTable) {
    GrMatTest::Handles h;
    Vec3 lo{-1, -2, -3}, hi{4, 6, 8};
    HGrGeoset box = h(GrBuildBoxGeoset(lo, hi));
    ASSERT_NE(nullptr, box);
    const GrGeoset* g = GrGeosetFromHandle(box);
    EXPECT_EQ(0x105u, GrGeosetGetFormat(g));
    ASSERT_EQ(26u, GrGeosetGetVertexCount(g));
    float cx = 1.5f, cy = 2;
    // Around the sides, u walks in quarters from 0 to 1, and the -x side ends at u = 1 instead of
    // reusing 0. Cap edges sit at v = 0.25 and 0.75, and the cap centres at v = 0 and 1.
    const V want[26] = {
        {cx, cy, -3, 0, 0, -1, 0, 0},        {-1, -2, -3, 0, 0, -1, 0, 0.25f},
        {4, -2, -3, 0, 0, -1, 0.25f, 0.25f}, {4, 6, -3, 0, 0, -1, 0.5f, 0.25f},
        {-1, 6, -3, 0, 0, -1, 0.75f, 0.25f}, {cx, cy, 8, 0, 0, 1, 0, 1},
        {-1, -2, 8, 0, 0, 1, 0, 0.75f},      {4, -2, 8, 0, 0, 1, 0.25f, 0.75f},
        {4, 6, 8, 0, 0, 1, 0.5f, 0.75f},     {-1, 6, 8, 0, 0, 1, 0.75f, 0.75f},
        {-1, -2, -3, 0, -1, 0, 0, 0.25f},    {4, -2, -3, 0, -1, 0, 0.25f, 0.25f},
        {-1, -2, 8, 0, -1, 0, 0, 0.75f},     {4, -2, 8, 0, -1, 0, 0.25f, 0.75f},
        {4, -2, -3, 1, 0, 0, 0.25f, 0.25f},  {4, 6, -3, 1, 0, 0, 0.5f, 0.25f},
        {4, -2, 8, 1, 0, 0, 0.25f, 0.75f},   {4, 6, 8, 1, 0, 0, 0.5f, 0.75f},
        {4, 6, -3, 0, 1, 0, 0.5f, 0.25f},    {-1, 6, -3, 0, 1, 0, 0.75f, 0.25f},
        {4, 6, 8, 0, 1, 0, 0.5f, 0.75f},     {-1, 6, 8, 0, 1, 0, 0.75f, 0.75f},
        {-1, 6, -3, -1, 0, 0, 0.75f, 0.25f}, {-1, -2, -3, -1, 0, 0, 1, 0.25f},
        {-1, 6, 8, -1, 0, 0, 0.75f, 0.75f},  {-1, -2, 8, -1, 0, 0, 1, 0.75f},
    };
    for (uint32_t k = 0; k < 26; ++k) {
        SCOPED_TRACE(k);
        ExpectVertex(Vertices(box)[k], want[k]);
    }
    // The bottom fan winds 0,2,1 and the top fan 5,6,7, opposite orders for opposite normals. Each
    // side is then d, d+1, d+2 and d+2, d+1, d+3.
    EXPECT_EQ((std::vector<uint16_t>{0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,
                                     7,  8,  5,  8,  9,  5,  9,  6,  10, 11, 12, 12, 11, 13, 14, 15,
                                     16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25}),
              Indices(g));
    // A flat box is still a box.
    EXPECT_NE(nullptr, h(GrBuildBoxGeoset({1, 1, 1}, {1, 1, 1})));
}

TEST_F(GrBuild, CylinderOfEightSegments) {
    GrMatTest::Handles h;
    const uint32_t n = 8;
    const float cx = 1, cy = -2, z0 = 5, z1 = 1, r = 3;
    HGrGeoset cylinder = h(GrBuildCylinderGeoset(cx, cy, z0, z1, r, n));
    ASSERT_NE(nullptr, cylinder);
    const GrGeoset* g = GrGeosetFromHandle(cylinder);
    EXPECT_EQ(0x105u, GrGeosetGetFormat(g));
    // 4n + 6 vertices: each cap is a centre plus n + 1 rim vertices (the last repeats the first so
    // it can carry u = 1), and the side has 2(n + 1). The 12n indices are n triangles per cap and
    // 2n on the side.
    ASSERT_EQ(4 * n + 6, GrGeosetGetVertexCount(g));
    std::vector<uint16_t> indices = Indices(g);
    ASSERT_EQ(12 * n, indices.size());
    const V* v = Vertices(cylinder);
    // The cap rims' v offset from 0.5 is atan2(half height, r) / π. With height 4 and r = 3 this
    // is atan2(2, 3)/π ≈ 0.187, putting the rims at v ≈ 0.687 and 0.313.
    double u = atan2(fabs(z1 - z0) * 0.5, r) / std::numbers::pi;
    // The z1 cap faces +z and the z0 cap faces -z, even though z1 < z0 here.
    ExpectVertex(v[0], {cx, cy, z1, 0, 0, 1, 0.5f, 1});
    ExpectVertex(v[n + 2], {cx, cy, z0, 0, 0, -1, 0.5f, 0});
    for (uint32_t k = 0; k <= n; ++k) {
        SCOPED_TRACE(k);
        double theta = k * 2 * std::numbers::pi / n, c = cos(theta), s = sin(theta);
        float x = float(cx + r * c), y = float(cy + r * s), t = float(k) / n;
        float top = float(0.5 + u), bottom = float(0.5 - u);
        ExpectVertex(v[1 + k], {x, y, z1, 0, 0, 1, t, top});
        ExpectVertex(v[n + 3 + k], {x, y, z0, 0, 0, -1, t, bottom});
        // Side vertices are interleaved, top then bottom for each k, with outward normals (cos θ,
        // sin θ, 0).
        ExpectVertex(v[2 * n + 4 + 2 * k], {x, y, z1, float(c), float(s), 0, t, top});
        ExpectVertex(v[2 * n + 5 + 2 * k], {x, y, z0, float(c), float(s), 0, t, bottom});
    }
    // The seam: the last rim vertices sit exactly on the first.
    EXPECT_EQ(v[1].x, v[n + 1].x);
    // This is exact equality, not a tolerance. sin(2π) computed in floating point is not exactly
    // 0, so the last rim vertex must take the first angle's values.
    EXPECT_EQ(v[1].y, v[n + 1].y);
    EXPECT_EQ(v[2 * n + 4].nx, v[4 * n + 4].nx);
    EXPECT_EQ(v[2 * n + 4].ny, v[4 * n + 4].ny);
    // Both cap fans, then the side quads.
    std::vector<uint16_t> want;
    for (uint32_t k = 0; k < n; ++k)
        want.insert(want.end(), {0, uint16_t(k + 1), uint16_t(k + 2)});
    for (uint32_t k = 0; k < n; ++k)
        want.insert(want.end(), {uint16_t(n + 2), uint16_t(n + 3 + k + 1), uint16_t(n + 3 + k)});
    for (uint32_t k = 0; k < n; ++k) {
        uint16_t d = uint16_t(2 * n + 4 + 2 * k);
        want.insert(want.end(), {d, uint16_t(d + 1), uint16_t(d + 2), uint16_t(d + 2), uint16_t(d + 1), uint16_t(d + 3)});
    }
    EXPECT_EQ(want, indices);
}

namespace {

// Decodes texel 0 of a colour block (two words) the way Direct3D does:
// RGB 565 end points widened by bit replication.
uint32_t Widen(uint32_t c565) {
    // Each channel repeats its top bits in its low bits. Red 31 gives 31<<3 | 31>>2 = 255, and
    // green 63 gives 252 | 3 = 255, so full intensity stays full.
    uint32_t r = c565 >> 11, g = c565 >> 5 & 63, b = c565 & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}
// Per-channel weighted average (wa·a + wb·b) / d, truncated. The two-thirds and midpoint colours
// both come from this.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t d) {
    uint32_t out = 0;
    for (uint32_t s = 0; s < 24; s += 8)
        out |= ((wa * (a >> s & 255) + wb * (b >> s & 255)) / d) << s;
    return out;
}
// RGB and whether the texel is transparent.
uint32_t DecodeTexel(const uint32_t part[2], uint32_t texel, bool* transparent) {
    // The first word holds the two 565 end points, low half first. The second holds sixteen 2-bit
    // indices, with texel t at bits 2t.
    uint32_t e0 = part[0] & 0xFFFF, e1 = part[0] >> 16, c0 = Widen(e0), c1 = Widen(e1);
    uint32_t index = part[1] >> 2 * texel & 3;
    *transparent = false;
    if (index == 0)
        return c0;
    if (index == 1)
        return c1;
    // With e0 > e1 all four indices are colours. Otherwise index 2 is the midpoint and index 3 is
    // transparent black.
    if (e0 > e1)
        return index == 2 ? Mix(c0, c1, 2, 1, 3) : Mix(c0, c1, 1, 2, 3);
    *transparent = index == 3;
    return index == 2 ? Mix(c0, c1, 1, 1, 2) : 0;
}

// A tolerance of 8 per channel covers the precision lost by storing 8-bit channels in 5 or 6 bits.
void ExpectNearColour(uint32_t want, uint32_t got) {
    for (uint32_t s = 0; s < 24; s += 8)
        EXPECT_NEAR(int(want >> s & 255), int(got >> s & 255), 8) << "channel at bit " << s;
}

struct TextureFacts {
    uint32_t format = 0, levels = 0;
    ImgSize size{};
};

// Only size, level count and the level-0 format are kept. flags and bits exist because the calls
// need somewhere to write them.
TextureFacts Facts(uint32_t dataId) {
    TextureFacts f;
    uint32_t flags = 0, bits = 0;
    DdiTextureGetInfo(dataId, &f.size, &f.levels, &flags);
    DdiTextureGetFormat(dataId, 0, &f.format, &bits);
    return f;
}

}  // namespace

// Each case gives a colour, the block format expected for its alpha (DXT1 for alpha 0 or 255, DXT5
// otherwise), and the operation the material is expected to use.
TEST_F(GrBuild, SolidTexturesAndMaterials) {
    // Bytes blue, green, red, alpha: red and blue differ, so a swap shows.
    static const struct {
        uint32_t colour;
        uint32_t format;
        uint32_t op;
    } kCases[] = {
        {0x80C04020, IMG_FORMAT_DXT5, 7},
        {0xFFC04020, IMG_FORMAT_DXT1, 0},
        {0x00C04020, IMG_FORMAT_DXT1, 7},
        {0x01102030, IMG_FORMAT_DXT5, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        GrMatTest::Handles h;
        HGrTexture texture = h(GrBuildSolidTextureDefault(c.colour));
        ASSERT_NE(nullptr, texture);
        uint32_t id = GrTextureGetDataId(texture);
        TextureFacts f = Facts(id);
        EXPECT_EQ(c.format, f.format);
        // A 4×4 texture has three levels, 4×4, 2×2 and 1×1, and each is still a single block.
        EXPECT_EQ(3u, f.levels);
        EXPECT_EQ(4u, f.size.width);
        EXPECT_EQ(4u, f.size.height);
        // DXT1 blocks are two words; DXT5 blocks are four, with the alpha part first.
        uint32_t blockWords = c.format == IMG_FORMAT_DXT1 ? 2 : 4;
        uint32_t first[4] = {};
        // Every level must hold the same block as level 0, since a solid colour stays the same
        // colour at every size.
        for (uint32_t level = 0; level < 3; ++level) {
            SCOPED_TRACE(level);
            uint32_t block[4] = {};
            DdiTextureBlt(id, block, c.format, blockWords * 4, level);
            if (!level)
                memcpy(first, block, sizeof block);
            EXPECT_EQ(0, memcmp(first, block, sizeof block));
        }
        uint32_t alpha = c.colour >> 24;
        // When fully transparent, both words are all ones: e0 = e1 = 0xFFFF, so e0 > e1 fails, and
        // every index is 3, which DecodeTexel reads as transparent.
        if (alpha == 0) {
            for (uint32_t w = 0; w < 2; ++w)
                EXPECT_EQ(0xFFFFFFFFu, first[w]);
        } else {
            // In both formats the colour part is the last two words of the block.
            const uint32_t* colourPart = first + blockWords - 2;
            for (uint32_t texel = 0; texel < 16; ++texel) {
                bool transparent = true;
                ExpectNearColour(c.colour & 0xFFFFFF, DecodeTexel(colourPart, texel, &transparent));
                EXPECT_FALSE(transparent);
            }
            if (blockWords == 4) {
                // Interpolated alpha: both end points the alpha, index 0.
                EXPECT_EQ(alpha, first[0] & 255);
                EXPECT_EQ(alpha, first[0] >> 8 & 255);
                EXPECT_EQ(0u, first[0] >> 16);
                EXPECT_EQ(0u, first[1]);
            }
        }

        // The material: one texture of the same data, the expected operation
        // (equal shaders are one object), and no handle of ours left on the
        // texture.
        HGrMaterial material = h(GrBuildSolidMaterial(c.colour, 0x2, 0));
        ASSERT_NE(nullptr, material);
        GrMaterialInfo info{};
        GrMaterialGetInfo(material, &info);
        EXPECT_EQ(0x2u, info.materialFlags & 0x2);
        uint32_t count = 0;
        const uint32_t* ids = nullptr;
        DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
        ASSERT_EQ(1u, count);
        EXPECT_EQ(c.format, Facts(ids[0]).format);
        // The other texture's material with operation op must share the solid material's shader
        // exactly when op equals the case's operation. Trying both 0 and 7 makes exactly one of
        // them match.
        HGrTexture other = h(GrMatTest::Texture());
        for (uint32_t op : {0u, 7u}) {
            HGrMaterial same = h(GrMaterialCreate(1, &other, &op, nullptr, nullptr, nullptr, 0x2, 0));
            GrMaterialInfo sameInfo{};
            GrMaterialGetInfo(same, &sameInfo);
            EXPECT_EQ(op == c.op, sameInfo.shaderId == info.shaderId) << "operation " << op;
        }
    }
}

// The colour 0xFF2040C0 is opaque, so DXT1. Texel 5 of every face at all three levels must decode
// to RGB 0x2040C0.
TEST_F(GrBuild, SolidCubeHasTheBlockOnEveryFace) {
    GrMatTest::Handles h;
    HGrTextureCube cube = h(GrBuildSolidCubeTexture(0xFF2040C0, 0));
    ASSERT_NE(nullptr, cube);
    uint32_t id = GrTextureGetDataId(cube);
    TextureFacts f = Facts(id);
    EXPECT_EQ(uint32_t(IMG_FORMAT_DXT1), f.format);
    EXPECT_EQ(3u, f.levels);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 3; ++level) {
            SCOPED_TRACE(testing::Message() << "face " << face << " level " << level);
            uint32_t block[2] = {};
            DdiTextureCubeBlt(id, face, block, IMG_FORMAT_DXT1, 8, level);
            bool transparent = true;
            ExpectNearColour(0x2040C0, DecodeTexel(block, 5, &transparent));
            EXPECT_FALSE(transparent);
        }
    }
}

// Each bad shape is wrapped in a function so EXPECT_EXIT has one statement to run: a two-segment
// disc, a box whose min x is above its max x, and a two-segment cylinder.
static void TwoSegmentDisc() {
    GrMatTest::Handles h;
    HGrMaterial material = h(GrBuildSolidMaterialDefault(0xFF808080));
    GrBuildDiscModel({0, 0, 0}, 2, 1, 1, material);
}
static void InvertedBox() { GrBuildBoxGeoset({1, 0, 0}, {0, 1, 1}); }
static void TwoSegmentCylinder() { GrBuildCylinderGeoset(0, 0, 0, 1, 1, 2); }

// Each must exit with code 1 and print output matching GrBuild.cpp. The dot is escaped because the
// pattern is a regular expression.
TEST(GrBuildDeathTest, BadShapesAreOurBugs) {
    EXPECT_EXIT(TwoSegmentDisc(), testing::ExitedWithCode(1), "GrBuild\\.cpp");
    EXPECT_EXIT(InvertedBox(), testing::ExitedWithCode(1), "GrBuild\\.cpp");
    EXPECT_EXIT(TwoSegmentCylinder(), testing::ExitedWithCode(1), "GrBuild\\.cpp");
}
