/*
 * Builds flat one-part models for frame content: quads over a caller's material, quads and
 * nine-part borders cut from a texture file, and patterned outlines. Texture files are loaded once
 * through a case-insensitive name cache and stay shared until FrFlushTextureCache closes them,
 * while each FrModelGetTextureMaterial call makes a fresh material over the cached texture. Every
 * builder fills a small vertex array; Geoset turns it into geometry and Finish wraps that into a
 * model with the frame tag, layer and identity transform. The FrAdd functions snap the rect, build
 * the model and hand it to a frame's content layer through AddToLayer.
 */
#include "FrModel.h"
#include "FrLocal.h"
#include "EdError.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include <cmath>
#include <cstddef>

namespace {

// Layout must match kFormat: three position floats then u and v, 20 bytes as the static_assert
// checks.
struct Vertex {
    float x, y, z, u, v;
};
static_assert(sizeof(Vertex) == 20);
// Position and one set of texture coordinates.
constexpr GrFvf kFormat = 257;

constexpr uint32_t kTextureLoadFlags = 0x30;
constexpr uint32_t kMaterialFlags = 0x3e0;
constexpr uint32_t kNoDefaultStageFlags = 0x100000;
constexpr uint32_t kDefaultStageFlags = 0x12;
// Side of the outline's pattern texture; each of the 32 bits of a pattern drives one column.
constexpr uint32_t kPatternSide = 32;

// Owns a duplicated name and one texture reference, both released only in FrFlushTextureCache;
// link chains it into the hash.
struct CacheEntry {
    wchar_t* name;  // MemFree
    HGrTexture texture;
    HashLink link;
};

// Initialized lazily on first use, when the bucket count is still zero, with 16 buckets.
Hash<CacheEntry>& Cache() {
    static Hash<CacheEntry> cache;
    if (!HashBucketCount(&cache))
        cache.Init(HASH_OFFSET(CacheEntry, link), 16);
    return cache;
}

// Hash and compare both fold case, so two names differing only in case share one entry.
CacheEntry* Find(const wchar_t* name) {
    return Cache().Find(StrHashNoCaseW(name),
                        [name](const CacheEntry* e) { return StrCompareNoCaseW(e->name, name) == 0; });
}

// The last touches every frame model gets; the model keeps its own
// references to geometry and material.
HGrModel Finish(HHandle geoset, HGrMaterial material) {
    ASSERT(geoset);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    HandleClose(geoset);
    GrModelSetUserTag(model, kFrModelTag);
    GrModelSetLayer(model, kFrModelLayer);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    return model;
}

HHandle Geoset(Vertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
    // 54 is the largest index count any builder passes: the nine-grid's 9 cells of 6 indices.
    uint16_t copy[54];
    ASSERT(indexCount <= 54);
    for (uint32_t i = 0; i < indexCount; ++i)
        copy[i] = indices[i];
    return GrGeosetCreate(vertexCount, kFormat, vertices, indexCount, copy, 0);
}

}  // namespace

// Every row is the same. Pattern 0x0F0F0F0F gives columns 0 to 3 in colour and 4 to 7 transparent,
// repeating. The image buffer is freed once the texture exists.
HGrTexture FrModelBuildPatternTexture(uint32_t colour, uint32_t pattern) {
    ImgSize size = {kPatternSide, kPatternSide};
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, size, 1, nullptr);
    auto* pixels = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < kPatternSide; ++y)
        for (uint32_t i = 0; i < kPatternSide; ++i)
            pixels[y * kPatternSide + i] = (pattern >> i & 1) ? colour : 0;
    HGrTexture texture = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, size, 1, kTextureLoadFlags);
    GrImageFree(image);
    return texture;
}

namespace {

FrRect Snap(const FrRect& r) {
    return {FrScaleRound(r.x0), FrScaleRound(r.y0), FrScaleRound(r.x1), FrScaleRound(r.y1)};
}

// v & (v - 1) clears the lowest set bit, so it is zero only for one bit: 64 & 63 is 0, 48 & 47 is
// 32; v nonzero rules out 0.
bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

void AssertTextureSize(FrTexels size) {
    ASSERT(PowerOfTwo(size.x) && PowerOfTwo(size.y) && size.x >= size.y);
}

// The layer takes the model over, or holds a duplicate beside the caller's.
void AddToLayer(HFrame frame, HGrModel model, uint32_t layer, HGrModel* out) {
    // out is written before the null check, so a failed build leaves the caller holding null.
    if (out)
        *out = model;
    if (!model)
        return;
    // The last argument is true only without an out pointer, letting the layer take the model
    // over.
    FrContentAddModels(FrGetRecord(frame), 1, &model, layer, out == nullptr);
}

}  // namespace

HGrModel FrModelBuildQuad(const FrRect& r, Vec2 uv0, Vec2 uv1, HGrMaterial material) {
    ASSERT(material);
    // The y0 edge takes uv1.y and the y1 edge uv0.y, so the texture's first row lands at y1.
    Vertex v[4] = {{r.x0, r.y0, 0, uv0.x, uv1.y},
                   {r.x1, r.y0, 0, uv1.x, uv1.y},
                   {r.x0, r.y1, 0, uv0.x, uv0.y},
                   {r.x1, r.y1, 0, uv1.x, uv0.y}};
    static const uint16_t kIndices[6] = {0, 2, 1, 1, 2, 3};
    return Finish(Geoset(v, 4, kIndices, 6), material);
}

HGrMaterial FrModelGetTextureMaterial(const wchar_t* name, uint32_t stageOp, uint32_t textureFlags) {
    ASSERT(name);
    CacheEntry* entry = Find(name);
    if (!entry) {
        HGrTexture texture = GrTextureLoad(name, kTextureLoadFlags);
        // Content files name the textures: a name that gives nothing is
        // refused, not trusted.
        if (!texture) {
            LogPrintfW(2, L"FrModelGetTextureMaterial(): no texture for \"%s\"", name);
            return nullptr;
        }
        // Only a successful load is cached, so a failing name is tried again on every call.
        entry = new CacheEntry{StrDupW(name), texture, {}};
        Cache().Insert(entry, StrHashNoCaseW(name));
    }
    // kNoDefaultStageFlags opts out of the default stage flags; the bit itself stays in
    // textureFlags.
    if (!(textureFlags & kNoDefaultStageFlags))
        textureFlags |= kDefaultStageFlags;
    const int32_t coordSet = 0;
    return GrMaterialCreate(1, &entry->texture, &stageOp, &textureFlags, &coordSet, nullptr, kMaterialFlags,
                            stageOp < 13 ? 0 : 12);
}

HGrModel FrModelBuildTextureQuad(const FrRect& r, const wchar_t* name, FrTexels size, FrTexels origin,
                                 FrTexels extent, uint32_t stageOp, uint32_t textureFlags) {
    ASSERT(size.x && size.y);
    HGrMaterial material = FrModelGetTextureMaterial(name, stageOp, textureFlags);
    if (!material)
        return nullptr;
    float w = float(size.x), h = float(size.y);
    // Example: size 64, origin 0, extent 16 gives u0 = 0.5/64 ≈ 0.0078 and u1 = 15.5/64 ≈ 0.2422.
    float u0 = (float(origin.x) + 0.5f) / w, u1 = (float(origin.x + extent.x) - 0.5f) / w;
    float v0 = (float(origin.y) + 0.5f) / h, v1 = (float(origin.y + extent.y) - 0.5f) / h;
    // Vertices run around the rect (x0y0, x1y0, x1y1, x0y1), hence other indices than the plain
    // quad's.
    Vertex v[4] = {{r.x0, r.y0, 0, u0, v1}, {r.x1, r.y0, 0, u1, v1}, {r.x1, r.y1, 0, u1, v0}, {r.x0, r.y1, 0, u0, v0}};
    static const uint16_t kIndices[6] = {0, 2, 1, 0, 3, 2};
    HGrModel model = Finish(Geoset(v, 4, kIndices, 6), material);
    // The model keeps its own material reference, so the one FrModelGetTextureMaterial returned is
    // closed here.
    HandleClose(material);
    return model;
}

HGrModel FrModelBuildNineGrid(const FrRect& r, const float b[4], const wchar_t* name, FrTexels size,
                              uint32_t stageOp, uint32_t textureFlags) {
    ASSERT(b && size.x && size.y);
    HGrMaterial material = FrModelGetTextureMaterial(name, stageOp, textureFlags);
    if (!material)
        return nullptr;
    float w = float(size.x), h = float(size.y);
    float hu = 0.5f / w, hv = 0.5f / h;
    // Borders always step inward, so rects with x1 < x0 or y1 < y0 are handled as well.
    bool rightward = r.x0 < r.x1, upward = r.y0 < r.y1;
    float xl = rightward ? r.x0 + b[0] : r.x0 - b[0];
    float xr = rightward ? r.x1 - b[2] : r.x1 + b[2];
    float ul, ur;
    // Example: x from 0 to 100, b[0] 10, b[2] 20, width 64: xl 10, xr 80 fit; ul = 0.0078 + 0.9844
    // × 10/64 ≈ 0.162.
    if ((xl < xr) == rightward) {
        ul = hu + (1 - 2 * hu) * b[0] / w;
        ur = hu + (1 - 2 * hu) * (1 - b[2] / w);
    } else {
        // The borders do not fit: both inner columns meet where the borders
        // divide the width.
        xl = xr = r.x0 + b[0] / (b[0] + b[2]) * (r.x1 - r.x0);
        // Example: x from 0 to 20, b[0] 10, b[2] 30: xr would be -10, so both meet at 10/40 × 20 =
        // 5; ul = 5/64 and ur = 1 - 15/64, without the half-texel inset.
        ul = std::fabs(xl - r.x0) / w;
        ur = 1 - std::fabs(r.x1 - xl) / w;
    }
    float yb = upward ? r.y0 + b[1] : r.y0 - b[1];
    float yt = upward ? r.y1 - b[3] : r.y1 + b[3];
    float vb, vt;
    if ((yb < yt) == upward) {
        // The y0 strip samples near v = 1 and the y1 strip near v = 0, keeping the texture's first
        // row at y1.
        vb = hv + (1 - 2 * hv) * (1 - b[3] / h);
        vt = hv + (1 - 2 * hv) * b[1] / h;
    } else {
        yb = yt = r.y0 + b[1] / (b[1] + b[3]) * (r.y1 - r.y0);
        vb = 1 - std::fabs(r.y1 - yb) / h;
        vt = std::fabs(yb - r.y0) / h;
    }
    const float xs[4] = {r.x0, xl, xr, r.x1}, us[4] = {hu, ul, ur, 1 - hu};
    const float ys[4] = {r.y0, yb, yt, r.y1}, vs[4] = {1 - hv, vb, vt, hv};
    // 4 × 4 grid, row-major: row picks from ys and vs, column from xs and us.
    Vertex v[16];
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t col = 0; col < 4; ++col)
            v[row * 4 + col] = {xs[col], ys[row], 0, us[col], vs[row]};
    // Each cell wound as the plain quad: lower-left, upper-left, lower-right,
    // then lower-right, upper-left, upper-right.
    uint16_t indices[54];
    uint32_t n = 0;
    for (uint16_t row = 0; row < 3; ++row)
        for (uint16_t col = 0; col < 3; ++col) {
            uint16_t a = uint16_t(row * 4 + col);
            for (uint16_t k : {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 5)})
                indices[n++] = k;
        }
    HGrModel model = Finish(Geoset(v, 16, indices, 54), material);
    HandleClose(material);
    return model;
}

HGrModel FrModelBuildOutline(const FrRect& r, uint32_t colour, uint32_t pattern) {
    HGrTexture texture = FrModelBuildPatternTexture(colour, pattern);
    const uint32_t op = 7, stageFlags = 0x400312;
    const int32_t coordSet = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, &coordSet, nullptr, kMaterialFlags, 0);
    HandleClose(texture);
    ASSERT(material);
    // One pattern repeat per 32 units along each edge.
    float across = (r.x1 - r.x0) / kPatternSide, up = (r.y1 - r.y0) / kPatternSide;
    // Vertices 0 to 3 carry the y0 and y1 edges with u running across, 4 to 7 the x0 and x1 edges
    // with u running up; v stays 0.
    Vertex v[8] = {{r.x0, r.y0, 0, 0, 0}, {r.x1, r.y0, 0, across, 0}, {r.x0, r.y1, 0, 0, 0}, {r.x1, r.y1, 0, across, 0},
                   {r.x0, r.y0, 0, 0, 0}, {r.x0, r.y1, 0, up, 0},     {r.x1, r.y0, 0, 0, 0}, {r.x1, r.y1, 0, up, 0}};
    // Each triple repeats its second vertex, so each names one edge in turn: y0, y1, x0, x1.
    static const uint16_t kIndices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    HGrModel model = Finish(Geoset(v, 8, kIndices, 12), material);
    HandleClose(material);
    return model;
}

void FrFlushTextureCache() {
    Hash<CacheEntry>& cache = Cache();
    // Entries are removed one at a time until First returns null; each closes the cache's texture
    // reference and frees its name.
    while (CacheEntry* entry = cache.First()) {
        cache.Remove(entry);
        HandleClose(entry->texture);
        MemFree(entry->name);
        delete entry;
    }
}

HGrTexture FrTextureCacheFind(const wchar_t* name) {
    CacheEntry* entry = Find(name);
    return entry ? entry->texture : nullptr;
}

uint32_t FrTextureCacheCount() { return Cache().Count(); }

void FrAddModel(HFrame frame, const FrRect& rect, HGrMaterial material, Vec2 uvSize, Vec2 uvOrigin,
                uint32_t layer, HGrModel* out) {
    FrGetRecord(frame);
    ASSERT(layer < kFrContentLayers);
    // The quad's far uv corner is uvOrigin plus uvSize.
    HGrModel model = FrModelBuildQuad(Snap(rect), uvOrigin, {uvOrigin.x + uvSize.x, uvOrigin.y + uvSize.y}, material);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    AddToLayer(frame, model, layer, out);
}

void FrAddTexture(HFrame frame, const FrRect& rect, const wchar_t* name, FrTexels size, FrTexels origin,
                  FrTexels extent, uint32_t stageOp, uint32_t materialFlags, uint32_t layer, HGrModel* out) {
    FrGetRecord(frame);
    ASSERT(layer < kFrContentLayers);
    AssertTextureSize(size);
    if (out)
        *out = nullptr;
    // Checked before building, so a flipped or empty rect adds nothing and loads no texture.
    if (!(rect.x1 > rect.x0 && rect.y1 > rect.y0))
        return;
    AddToLayer(frame, FrModelBuildTextureQuad(Snap(rect), name, size, origin, extent, stageOp, materialFlags), layer,
               out);
}

void FrAddNineGrid(HFrame frame, const FrRect& rect, const float corners[4], const wchar_t* name, FrTexels size,
                   uint32_t stageOp, uint32_t materialFlags, uint32_t layer, HGrModel* out) {
    FrGetRecord(frame);
    ASSERT(layer < kFrContentLayers);
    AssertTextureSize(size);
    // No rect check here: the builder's direction handling takes flipped rects and lets oversized
    // borders meet.
    AddToLayer(frame, FrModelBuildNineGrid(Snap(rect), corners, name, size, stageOp, materialFlags), layer, out);
}

void FrAddNineGridDefault(HFrame frame, const FrRect& rect, const wchar_t* name, FrTexels size, uint32_t stageOp,
                          uint32_t materialFlags, uint32_t layer, HGrModel* out) {
    // Example: a 64-texel side gives corners of about 21.33.
    const float third = 0.33333334f;
    float w = float(size.x) * third, h = float(size.y) * third;
    const float corners[4] = {w, h, w, h};
    FrAddNineGrid(frame, rect, corners, name, size, stageOp, materialFlags, layer, out);
}

void FrAddOutline(HFrame frame, const FrRect& rect, uint32_t colour, uint32_t pattern, uint32_t layer,
                  HGrModel* out) {
    FrGetRecord(frame);
    ASSERT(layer < kFrContentLayers);
    AddToLayer(frame, FrModelBuildOutline(Snap(rect), colour, pattern), layer, out);
}
