/*
 * Builds quad, disc, box and cylinder geometry as 32-byte vertices with 16-bit indices and hands
 * them to GrGeosetCreate. The model variants pass the geoset through ModelOf, which wraps it with
 * one material and closes the local geoset handle. Solid textures hold one compressed 4 x 4 block
 * of a flat colour, copied into each of three levels, for plain and cube textures. The solid
 * material wraps such a texture and closes its own handle to it.
 */
#include "GrBuild.h"
#include "EdError.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "ImgDxt.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(Vertex) == 32);

// The assert stops the build if the flag constants ever stop combining to 0x105, the layout Vertex
// matches.
constexpr GrFvf kFormat = GR_FVF_POSITION | GR_FVF_NORMAL | GrFvfTexcoord(0);
static_assert(kFormat == 0x105);

// The angle step as the rims have always been laid out: a float sum.
constexpr float kTwoPi = 6.2831855f;

HGrGeoset Geoset(const Vertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
    return GrGeosetCreate(vertexCount, kFormat, const_cast<Vertex*>(vertices), indexCount,
                          const_cast<uint16_t*>(indices), 0);
}

// The model takes its own reference to the geoset; ours goes.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
    if (!geoset)
        return nullptr;
    // The geoset handle is closed whether or not GrModelCreate returned a model.
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

}  // namespace

HGrGeoset GrBuildQuadGeoset(float x0, float y0, float x1, float y1, uint32_t mapping, float z) {
    static const float kUv[2][4][2] = {
        {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}},
        {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
    };
    // mapping == 1 selects row 1 of kUv; every other value selects row 0.
    const float (&uv)[4][2] = kUv[mapping == 1];
    const Vertex v[4] = {
        {x0, y0, z, 0, 0, -1, uv[0][0], uv[0][1]},
        {x0, y1, z, 0, 0, -1, uv[1][0], uv[1][1]},
        {x1, y0, z, 0, 0, -1, uv[2][0], uv[2][1]},
        {x1, y1, z, 0, 0, -1, uv[3][0], uv[3][1]},
    };
    // Two triangles sharing the diagonal between vertex 1 (x0, y1) and vertex 2 (x1, y0).
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    return Geoset(v, 4, kIndices, 6);
}

HGrModel GrBuildQuadModel(float x0, float y0, float x1, float y1, uint32_t mapping, float z, HGrMaterial material) {
    ASSERT(material);
    return ModelOf(GrBuildQuadGeoset(x0, y0, x1, y1, mapping, z), material);
}

HGrModel GrBuildDiscModel(Vec3 centre, uint32_t segments, float radius, uint32_t mapping, HGrMaterial material) {
    // The segments + 1 vertices must all be reachable by 16-bit indices.
    ASSERT(segments >= 3 && segments < 0xFFFF);
    ASSERT(material);
    std::vector<Vertex> v(segments + 1);
    std::vector<uint16_t> indices(3 * segments);
    bool mapped = mapping == 1;
    // Unmapped rims carry (cos, sin) in -1 to 1 around a centre at 0; mapped ones are moved into 0
    // to 1 around 0.5.
    v[0] = {centre.x, centre.y, centre.z, 0, 0, -1, mapped ? 0.5f : 0.0f, mapped ? 0.5f : 0.0f};
    float step = kTwoPi / float(segments), theta = 0;
    for (uint32_t k = 0; k < segments; ++k, theta += step) {
        float c = cosf(theta), s = sinf(theta);
        Vertex& rim = v[k + 1];
        rim = {centre.x + radius * c, centre.y + radius * s, centre.z, 0, 0, -1, c, s};
        if (mapped) {
            // Example: theta at a quarter turn gives c = 0 and s = 1, so u = 0.5 and v = 0.
            rim.u = (c + 1) * 0.5f;
            rim.v = 0.5f - s * 0.5f;
        }
        indices[3 * k] = 0;
        // Each triangle is centre, next rim vertex, this rim vertex; the modulo closes the fan, so
        // with 4 segments k = 3 gives 0, 1, 4.
        indices[3 * k + 1] = uint16_t((k + 1) % segments + 1);
        indices[3 * k + 2] = uint16_t(k + 1);
    }
    return ModelOf(Geoset(v.data(), segments + 1, indices.data(), 3 * segments), material);
}

HGrGeoset GrBuildBoxGeoset(Vec3 min, Vec3 max) {
    ASSERT(min.x <= max.x);
    ASSERT(min.y <= max.y);
    ASSERT(min.z <= max.z);
    float cx = (min.x + max.x) * 0.5f, cy = (min.y + max.y) * 0.5f;
    // Vertices 0–4 are the min.z cap's centre and corners, and 5–9 are the max.z cap's; each cap
    // is a fan of four triangles. Vertices 10–25 form the four sides, four each with their own
    // face normal and two triangles each. Across the sides u steps in quarters, and v is 0.25 at
    // min.z and 0.75 at max.z.
    const Vertex v[26] = {
        {cx, cy, min.z, 0, 0, -1, 0, 0},
        {min.x, min.y, min.z, 0, 0, -1, 0, 0.25f},
        {max.x, min.y, min.z, 0, 0, -1, 0.25f, 0.25f},
        {max.x, max.y, min.z, 0, 0, -1, 0.5f, 0.25f},
        {min.x, max.y, min.z, 0, 0, -1, 0.75f, 0.25f},
        {cx, cy, max.z, 0, 0, 1, 0, 1},
        {min.x, min.y, max.z, 0, 0, 1, 0, 0.75f},
        {max.x, min.y, max.z, 0, 0, 1, 0.25f, 0.75f},
        {max.x, max.y, max.z, 0, 0, 1, 0.5f, 0.75f},
        {min.x, max.y, max.z, 0, 0, 1, 0.75f, 0.75f},
        {min.x, min.y, min.z, 0, -1, 0, 0, 0.25f},
        {max.x, min.y, min.z, 0, -1, 0, 0.25f, 0.25f},
        {min.x, min.y, max.z, 0, -1, 0, 0, 0.75f},
        {max.x, min.y, max.z, 0, -1, 0, 0.25f, 0.75f},
        {max.x, min.y, min.z, 1, 0, 0, 0.25f, 0.25f},
        {max.x, max.y, min.z, 1, 0, 0, 0.5f, 0.25f},
        {max.x, min.y, max.z, 1, 0, 0, 0.25f, 0.75f},
        {max.x, max.y, max.z, 1, 0, 0, 0.5f, 0.75f},
        {max.x, max.y, min.z, 0, 1, 0, 0.5f, 0.25f},
        {min.x, max.y, min.z, 0, 1, 0, 0.75f, 0.25f},
        {max.x, max.y, max.z, 0, 1, 0, 0.5f, 0.75f},
        {min.x, max.y, max.z, 0, 1, 0, 0.75f, 0.75f},
        {min.x, max.y, min.z, -1, 0, 0, 0.75f, 0.25f},
        {min.x, min.y, min.z, -1, 0, 0, 1, 0.25f},
        {min.x, max.y, max.z, -1, 0, 0, 0.75f, 0.75f},
        {min.x, min.y, max.z, -1, 0, 0, 1, 0.75f},
    };
    static const uint16_t kIndices[48] = {
        0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,  7,  8,  5,  8,  9,  5,  9,  6,
        10, 11, 12, 12, 11, 13, 14, 15, 16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25,
    };
    return Geoset(v, 26, kIndices, 48);
}

HGrGeoset GrBuildCylinderGeoset(float cx, float cy, float z0, float z1, float radius, uint32_t segments) {
    // 4n + 6 vertices must stay within 16-bit indices.
    ASSERT(segments >= 3 && segments <= 16000);
    uint32_t n = segments;
    std::vector<Vertex> v(4 * n + 6);
    std::vector<uint16_t> indices(12 * n);
    // For a positive radius, atan2 over pi keeps u below 0.5, so the rims sit at 0.5 ± u between
    // the cap centres at v 1 and 0. Example: half height equal to the radius gives u = 0.25.
    float u = atan2f(fabsf(z1 - z0) * 0.5f, radius) * 0.31830987f;
    v[0] = {cx, cy, z1, 0, 0, 1, 0.5f, 1};
    v[n + 2] = {cx, cy, z0, 0, 0, -1, 0.5f, 0};
    float step = kTwoPi / float(n), theta = 0;
    // There are n + 1 columns: the last repeats the first position with t = 1, so u runs from 0 to
    // 1 without wrapping. Index layout: 0 top centre, 1..n+1 top rim, n+2 bottom centre, n+3..2n+3
    // bottom rim, then side pairs from 2n+4 to 4n+5.
    for (uint32_t k = 0; k <= n; ++k, theta += step) {
        if (k == n)
            theta = 0;  // the seam closes on the first rim vertex exactly
        float c = cosf(theta), s = sinf(theta), t = float(k) / float(n);
        float x = cx + radius * c, y = cy + radius * s;
        v[1 + k] = {x, y, z1, 0, 0, 1, t, 0.5f + u};
        v[n + 3 + k] = {x, y, z0, 0, 0, -1, t, 0.5f - u};
        v[2 * n + 4 + 2 * k] = {x, y, z1, c, s, 0, t, 0.5f + u};
        v[2 * n + 5 + 2 * k] = {x, y, z0, c, s, 0, t, 0.5f - u};
    }
    // The z1 cap's fan, the z0 cap's fan, then the side quads.
    uint16_t* out = indices.data();
    for (uint32_t k = 0; k < n; ++k)
        *out++ = 0, *out++ = uint16_t(k + 1), *out++ = uint16_t(k + 2);
    // The bottom fan lists its rim vertices in reverse, winding opposite to the top fan.
    for (uint32_t k = 0; k < n; ++k)
        *out++ = uint16_t(n + 2), *out++ = uint16_t(n + 4 + k), *out++ = uint16_t(n + 3 + k);
    for (uint32_t k = 0; k < n; ++k) {
        // d and d + 1 are one column's top and bottom vertices; d + 2 and d + 3 are the next
        // column's.
        uint16_t d = uint16_t(2 * n + 4 + 2 * k);
        *out++ = d, *out++ = uint16_t(d + 1), *out++ = uint16_t(d + 2);
        *out++ = uint16_t(d + 2), *out++ = uint16_t(d + 1), *out++ = uint16_t(d + 3);
    }
    return Geoset(v.data(), uint32_t(v.size()), indices.data(), uint32_t(indices.size()));
}

HGrModel GrBuildCylinderModel(float cx, float cy, float z0, float z1, float radius, uint32_t segments,
                              HGrMaterial material) {
    ASSERT(material);
    return ModelOf(GrBuildCylinderGeoset(cx, cy, z0, z1, radius, segments), material);
}

namespace {

// The one block every level of a solid texture holds; returns its format.
ImgFormat SolidBlock(uint32_t colour, uint32_t block[4]) {
    uint32_t alpha = colour >> 24;
    if (alpha == 0) {
        memset(block, 0xFF, 8);  // three-colour mode, every index 3: transparent
        return IMG_FORMAT_DXT1;
    }
    if (alpha == 255) {
        ImgDxtSolidBlock(block, colour & 0xFFFFFF, true);
        return IMG_FORMAT_DXT1;
    }
    // DXT5's 16-byte block keeps alpha in its first eight bytes and colour in the last eight, at
    // block + 2.
    ImgDxtSolidAlpha(block, alpha);
    ImgDxtSolidBlock(block + 2, colour & 0xFFFFFF, false);
    return IMG_FORMAT_DXT5;
}

ImgBuffer SolidImage(ImgFormat format, const uint32_t block[4]) {
    ImgBuffer image = GrImageAlloc(format, {4, 4}, 3, nullptr);
    // DXT formats compress 4 x 4 blocks, so the 2 x 2 and 1 x 1 levels still take one whole block
    // each; all three levels get the same bytes.
    uint32_t size = format == IMG_FORMAT_DXT1 ? 8 : 16;
    for (uint32_t level = 0; level < 3; ++level)
        memcpy(image[level], block, size);
    return image;
}

constexpr uint32_t kAdopt = 0x1;  // the texture takes the image's memory

}  // namespace

HGrTexture GrBuildSolidTexture(uint32_t colour, uint32_t textureFlags) {
    uint32_t block[4];
    ImgFormat format = SolidBlock(colour, block);
    return GrTextureCreate(SolidImage(format, block), format, {4, 4}, 3, textureFlags | kAdopt);
}

HGrTexture GrBuildSolidTextureDefault(uint32_t colour) { return GrBuildSolidTexture(colour, 0); }

HGrTextureCube GrBuildSolidCubeTexture(uint32_t colour, uint32_t textureFlags) {
    uint32_t block[4];
    ImgFormat format = SolidBlock(colour, block);
    // Six separate images, each one adopted by the cube texture through kAdopt.
    ImgBuffer faces[6];
    for (ImgBuffer& face : faces)
        face = SolidImage(format, block);
    return GrTextureCubeCreate(faces, format, {4, 4}, 3, textureFlags | kAdopt);
}

HGrMaterial GrBuildSolidMaterial(uint32_t colour, uint32_t materialFlags, uint32_t textureFlags) {
    HGrTexture texture = GrBuildSolidTexture(colour, textureFlags);
    if (!texture)
        return nullptr;
    uint32_t op = colour >> 24 == 255 ? 0 : 7;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    // Our texture handle is closed whether or not GrMaterialCreate made a material.
    HandleClose(texture);
    return material;
}

HGrMaterial GrBuildSolidMaterialDefault(uint32_t colour) { return GrBuildSolidMaterial(colour, 0, 0); }
