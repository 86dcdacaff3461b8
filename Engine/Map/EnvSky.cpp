/*
 * Builds and maintains the map's sky, which is made of three models: a dome of 11 rings, a haze
 * shell that uses the same geoset and exists only on shader devices, and a textured sun quad. The
 * first EnvSkyUpdate call builds the models with black placeholder materials. Each later call
 * rebuilds the sun when the sun settings differ from the last frame's, and rebuilds the dome and
 * haze materials only when the strongest pair of weighted sources changes. Every frame it pushes
 * blend weights, either as shader constants or as the dome colour, and advances two scroll angles.
 * EnvSkyRender turns those angles into constants and texture transforms and appends the models to
 * the draw list.
 */
#include "EnvSky.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "ImgMem.h"
#include "GrMatConst.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Handle.h"
#include "RtlMath.h"
#include "Str.h"
#include <algorithm>
#include <cmath>
#include <cstring>

constexpr float kTwoPi = 6.28318530717958647692f;
// Bits of device setting 19. The sky counts as shader-capable only when both the vertex bit and
// the pixel bit are set, and program materials also need the programs bit.
constexpr uint32_t kCapsPrograms = 0x200, kCapsPixel = 0x8000, kCapsVertex = 0x800000;
constexpr uint32_t kStageTransformed = 0x800;  // the stage reads its transform number
constexpr uint32_t kSkyLayer = 4;
constexpr uint32_t kFormat265 = 0x109;  // position, colour, one coordinate pair
constexpr uint32_t kBlendOpaque = 0, kBlendPremultiplied = 11;
// The dome is seen from inside and the sun from either side: both faces
// are drawn.
constexpr uint32_t kTwoSided = 0x80;

// Sorting is descending. Weights are renormalised only when more than two entries arrive, so one
// or two entries keep their weights as given. The keys are folded a byte apart: keys 3 then 5 give
// 0x0305, and a single key 7 gives 7.
uint32_t EnvKeepStrongest(Array<EnvWeight>* list, int32_t* pairKey) {
    ASSERT(list && pairKey);
    std::sort(list->begin(), list->end(), [](const EnvWeight& a, const EnvWeight& b) { return a.weight > b.weight; });
    if (list->Count() > 2) {
        list->Resize(2);
        const float sum = (*list)[0].weight + (*list)[1].weight;
        if (sum > 0)
            for (EnvWeight& e : *list)
                e.weight /= sum;
    }
    int32_t key = 0;
    for (const EnvWeight& e : *list)
        key = int32_t(uint32_t(key) << 8 | uint32_t(e.key));
    // The pair is unchanged, so the caller keeps its current materials.
    if (key == *pairKey)
        return 0;
    *pairKey = key;
    return 1;
}

const EnvRecord* EnvSourceRecord(const EnvContext* context, int32_t key) {
    ASSERT(context);
    // A negative key stands for the default region. Any other key indexes the region array and
    // must be in range.
    if (key < 0)
        return &context->defaultRegion.record;
    ASSERT(uint32_t(key) < context->regions.Count());
    return &context->regions[uint32_t(key)]->record;
}

void EnvSunDirection(float angle, float out[3]) {
    out[0] = std::cos(angle);
    out[1] = 0;
    out[2] = std::sin(angle);
}

void EnvSkyInvalidate(EnvContext* context) {
    ASSERT(context);
    // Resets the pair key that EnvKeepStrongest compares against, so the next folded key that
    // differs from -2 counts as a change and rebuilds the materials.
    context->skyKey = -2;
}

// Columns: height, radius and v, each a fraction of the dome radius. Rings 0 to 5 keep full radius
// while the height climbs 0, 1/32, 1/16, 1/8, 1/4 and then 1. Rings 5 to 10 stay at full height
// while the radius halves down to 0, so the shape is a wall under a flat cap.
static const float kRings[11][3] = {
    {0, 1, 1},      {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f}, {0.125f, 1, 0.875f},
    {0.25f, 1, 0.75f}, {1, 1, 0.25f},        {1, 0.5f, 0.125f},     {1, 0.25f, 0.0625f},
    {1, 0.125f, 0.03125f}, {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f},
};

// Negative z is up: the rings climb from the horizon to the zenith. The
// red channel carries the haze factor, thick at the horizon.
void EnvSkyBuildDome(float radius, EnvSkyVertex* vertices, uint16_t* indices) {
    ASSERT(vertices && indices);
    for (uint32_t k = 0; k < 11; ++k) {
        const float h = kRings[k][0], r = kRings[k][1], v = kRings[k][2];
        // Grey is (1 - v)² × 255, floored at 1. Ring 0 (v 1) gives 0, which is raised to 1. Ring 5
        // (v 0.25) gives 143, and ring 10 gives 254.
        float g = (1 - v) * (1 - v) * 255;
        g = g < 1 ? 1 : g;
        const uint32_t grey = uint32_t(g);
        for (uint32_t i = 0; i < 24; ++i) {
            // Dividing by 23 makes vertex 23 repeat vertex 0's position at 2π, with u 0 instead of
            // 1, so the texture wraps once around the ring without a shared seam vertex.
            const float theta = float(i) / 23.0f * kTwoPi;
            vertices[24 * k + i] = {std::cos(theta) * radius * r, std::sin(theta) * radius * r, -radius * h,
                                    grey | grey << 8 | grey << 16 | 0xFF000000u, 1 - float(i) / 23.0f, v};
        }
    }
    uint32_t n = 0;
    // There are 10 bands of 23 quads at two triangles each: 10 × 23 × 6 = 1380 indices. The
    // largest index, 263, fits in 16 bits.
    for (uint32_t k = 0; k < 10; ++k)
        for (uint32_t i = 0; i < 23; ++i) {
            const uint16_t a = uint16_t(24 * k + i), b = uint16_t(24 * (k + 1) + i);
            const uint16_t tri[6] = {a, uint16_t(b + 1), uint16_t(a + 1), a, b, uint16_t(b + 1)};
            for (uint16_t t : tri)
                indices[n++] = t;
        }
    ASSERT(n == kEnvDomeIndices);
}

void EnvSkySunQuad(float radius, float sunSize, const float direction[3], EnvSkyVertex quad[4]) {
    // The quad is centred at minus the direction times the radius. For a sun angle of π/2 the
    // direction is (0, 0, 1), so the centre is (0, 0, -R): the zenith, since negative z is up.
    const float n[3] = {-direction[0], -direction[1], -direction[2]};
    const float c[3] = {n[0] * radius, n[1] * radius, n[2] * radius};
    // h is (n.y, -n.x, 0), which is horizontal and perpendicular to n. It is zero only when n
    // points straight along z.
    float h[3] = {n[1], -n[0], 0};
    const float hh = h[0] * h[0] + h[1] * h[1];
    if (hh > 0) {
        const float s = MathRsqrtEstimate(hh);
        h[0] *= s, h[1] *= s;
    } else {
        h[0] = 1;  // straight overhead: any horizontal axis will do
    }
    // w = n x (n.y, -n.x, 0), normalised.
    float w[3] = {n[1] * h[2] - n[2] * h[1], n[2] * h[0] - n[0] * h[2], n[0] * h[1] - n[1] * h[0]};
    const float ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    if (ww > 0) {
        const float s = MathRsqrtEstimate(ww);
        for (float& x : w)
            x *= s;
    }
    // This is a half-size: the corners sit at ±size along h and w. A sunSize of 0.01 gives 250, so
    // the quad is 500 units wide.
    const float size = sunSize * 25000;
    // The corner order and the uv pairs match the index list {0, 1, 2, 2, 1, 3}, which draws two
    // triangles sharing the 1 to 2 edge.
    const float sign[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};  // of V and U
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
        float p[3];
        for (int a = 0; a < 3; ++a)
            p[a] = c[a] + sign[k][0] * size * h[a] + sign[k][1] * size * w[a];
        quad[k] = {p[0], p[1], p[2], 0xFFFFFFFFu, uv[k][0], uv[k][1]};
    }
}

// Pushes and pops the world transform so that the model's transform slot 0 receives the identity
// without disturbing the caller's stack. Callers close their own geoset and material handles
// afterwards.
static HGrModel SkyModel(HHandle geoset, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetLayer(model, kSkyLayer);
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    GrTransformPop(kGrTransformWorld, 1);
    return model;
}

EnvSky* EnvSkyCreate(EnvContext* context) {
    auto* sky = new EnvSky{};
    sky->context = context;
    // scroll1 starts at 0 and scroll2 a quarter turn ahead, so the first render gives offsets 0
    // and 0.25.
    sky->scroll2 = kTwoPi / 4;
    return sky;
}

static void Close(HHandle* handle) {
    // Nulling the field makes a second Close on it do nothing, which EnvSkyDestroy relies on for
    // members that were never built.
    HandleCloseIfSet(*handle);
    *handle = nullptr;
}

void EnvSkyDestroy(EnvSky* sky) {
    ASSERT(sky);
    Close(&sky->dome);
    Close(&sky->haze);
    Close(&sky->sun);
    Close(&sky->domeMaterial);
    Close(&sky->hazeMaterial);
    for (HHandle& p : sky->programs)
        Close(&p);
    for (EnvSkyTexture& t : sky->textures) {
        // Entries whose load failed share defaultTexture's handle. They are skipped here, and that
        // handle is closed once below.
        if (t.texture != sky->defaultTexture)
            HandleCloseIfSet(t.texture);
        EnvNameRelease(t.name);
    }
    Close(&sky->defaultTexture);
    delete sky;
}

static HGrTexture TableTexture(const EnvSky* sky, const wchar_t* name) {
    // The match is case-insensitive. Preloaded entries always hold a texture, so a null result
    // means the name is absent.
    for (const EnvSkyTexture& t : sky->textures)
        if (!StrCompareNoCaseW(t.name, name))
            return t.texture;
    return nullptr;
}

// Without shaders the dome's first layers are plain colour: 16-bit, with
// every level of the chain. Null when the picture cannot be read or has
// sides that are no powers of two (at least 4).
static HGrTexture ReadRgb565(const wchar_t* name) {
    ImgBuffer image = nullptr;
    uint32_t* palette = nullptr;
    ImgFormat format = 0;
    ImgSize size = {};
    uint32_t levels = 0;
    if (!GrImageReadFile(name, &image, &palette, &format, &size, &levels) || !image)
        return nullptr;
    HGrTexture texture = nullptr;
    const uint32_t w = size.width, h = size.height;
    // Checks that both sides are powers of two of at least 4: 256×128 passes, while 100×64 and 2×2
    // are rejected.
    if (w >= 4 && h >= 4 && !(w & (w - 1)) && !(h & (h - 1))) {
        const uint32_t chain = GrImageLevelCount(size);
        ImgBuffer rgb = GrImageAlloc(IMG_FORMAT_RGB_565, size, chain, nullptr);
        GrImageBlt(rgb, nullptr, IMG_FORMAT_RGB_565, image, palette, format, size, 1, 0);
        if (chain > 1)
            GrImageBuildMips(rgb, nullptr, IMG_FORMAT_RGB_565, size, 1, 0, 1.0f);
        texture = GrTextureCreate(rgb, IMG_FORMAT_RGB_565, size, chain, 0x1);  // the image is handed over
    }
    // Only the decoded source is freed here. The 565 copy belongs to the texture when creation
    // succeeds.
    ImgFree(image);
    return texture;
}

void EnvSkyPreloadTexture(EnvSky* sky, const wchar_t* name) {
    ASSERT(sky && sky->defaultTexture);
    // Each name is loaded at most once. A failed load is stored as defaultTexture, so it is not
    // retried either.
    if (!name || TableTexture(sky, name))
        return;
    // Shader devices load the file as is. Others get the 16-bit conversion.
    HGrTexture texture = sky->shaders ? GrTextureLoad(name, 0) : ReadRgb565(name);
    sky->textures.Add({EnvNameIntern(name), texture ? texture : sky->defaultTexture});
}

static void EnvSkyBuildSun(EnvSky* sky, const EnvSkyBlock& block, const float direction[3]) {
    // The old sun goes first, so a missing texture, a zero size, or a failed load or material
    // leaves no sun at all.
    Close(&sky->sun);
    if (!block.sunTexture || block.sunSize == 0)
        return;
    EnvSkyVertex quad[4];
    EnvSkySunQuad(sky->builtRadius, block.sunSize, direction, quad);
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrTexture texture = GrTextureLoad(block.sunTexture, 0);
    const uint32_t op = 7;
    HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, kTwoSided, 0) : nullptr;
    // The texture handle is closed whether or not the material was made.
    HandleCloseIfSet(texture);
    if (!material)
        return;
    HHandle geoset = GrGeosetCreate(4, kFormat265, quad, 6, indices, 0);
    sky->sun = SkyModel(geoset, material);
    HandleClose(geoset);
    HandleClose(material);
}

static void EnvSkyBuild(EnvSky* sky, EnvContext* context, const EnvRecord& record) {
    // Called once, from the first EnvSkyUpdate. builtRadius freezes the radius, so later changes
    // to skyRadius do not reshape the dome or the sun.
    sky->built = 1;
    sky->builtRadius = context->skyRadius;
    // Must exist before EnvSkyPreloadTexture, which asserts on it, and before any Layer call.
    sky->defaultTexture = GrBuildSolidTexture(0, 0);
    const uint32_t caps = GrDeviceGetCurrentSetting(nullptr, 19);
    sky->shaders = (caps & kCapsVertex) && (caps & kCapsPixel) ? 1 : 0;
    EnvSkyVertex vertices[kEnvDomeVertices];
    uint16_t indices[kEnvDomeIndices];
    EnvSkyBuildDome(sky->builtRadius, vertices, indices);
    HHandle geoset = GrGeosetCreate(kEnvDomeVertices, kFormat265, vertices, kEnvDomeIndices, indices, 0);
    HGrMaterial placeholder = GrBuildSolidMaterialDefault(0xFF000000u);
    // Dome and haze share one geoset and a black placeholder until EnvSkyRebuildMaterials sets
    // their real materials.
    sky->dome = SkyModel(geoset, placeholder);
    if (sky->shaders) {
        sky->haze = SkyModel(geoset, placeholder);
        for (uint32_t p = 0; p < kEnvSkyProgramCount; ++p)
            sky->programs[p] = EnvSkyProgramCreate(p);
        sky->weightConstants[0] = GrMatConstFind("skyBlendWeights0");
        sky->weightConstants[1] = GrMatConstFind("skyBlendWeights1");
        sky->scrollConstants[0] = GrMatConstFind("skyCloudScroll1");
        sky->scrollConstants[1] = GrMatConstFind("skyCloudScroll2");
        sky->hazeConstant = GrMatConstFind("skyHazeScale");
    }
    HandleClose(placeholder);
    HandleClose(geoset);
    float direction[3];
    EnvSunDirection(record.sunAngle, direction);
    EnvSkyBuildSun(sky, record.sky, direction);
    // Warms the table with the first layer of the default region and of each region that has a
    // sky. These are the only layers Layer reads from the table.
    EnvSkyPreloadTexture(sky, context->defaultRegion.record.sky.textures[0]);
    for (EnvRegion* region : context->regions)
        if (region->record.presence & kEnvHasSky)
            EnvSkyPreloadTexture(sky, region->record.sky.textures[0]);
}

// A missing name shows the default (transparent black) texture. The
// result is one more handle for the caller.
static HGrTexture Layer(EnvSky* sky, const wchar_t* name, bool first) {
    if (!name)
        return HandleDuplicate(sky->defaultTexture);
    if (first)
        if (HGrTexture held = TableTexture(sky, name))
            return HandleDuplicate(held);
    HGrTexture texture = GrTextureLoad(name, 0);
    return texture ? texture : HandleDuplicate(sky->defaultTexture);
}

// Stages from scrolled on read the model's texture transform 0 (its
// scroll); a stage uses its transform number only with flag 0x800.
static HGrMaterial FixedMaterial(uint32_t count, const HGrTexture* textures, uint32_t scrolled = 4) {
    static const uint32_t kOps[4] = {0, 7, 7, 7};
    uint32_t flags[4];
    int32_t sets[4], transforms[4];
    ASSERT(count <= 4);
    for (uint32_t i = 0; i < count; ++i) {
        const bool scrolls = i >= scrolled;
        flags[i] = scrolls ? kStageTransformed : 0u;
        sets[i] = 0;
        transforms[i] = scrolls ? 0 : -1;
    }
    return GrMaterialCreate(count, textures, kOps, flags, sets, transforms, kTwoSided, 0);
}

static HGrMaterial ProgramMaterial(EnvSky* sky, uint32_t vertex, uint32_t pixel, uint32_t count,
                                   const HGrTexture* textures, uint32_t blend) {
    const HGrMaterialProgram vertexPrograms[1] = {sky->programs[vertex]};
    const HGrMaterialProgram pixelPrograms[1] = {sky->programs[pixel]};
    return GrMaterialCreateFromPrograms(1, vertexPrograms, pixelPrograms, &count, textures, nullptr, nullptr,
                                        nullptr, &blend, kTwoSided, 0);
}

static void EnvSkyRebuildMaterials(EnvSky* sky, EnvContext* context) {
    const Array<EnvWeight>& list = context->skyWeights;
    const uint32_t sources = list.Count();
    // EnvKeepStrongest has already cut the list to one or two entries, and the list is never
    // empty.
    ASSERT(sources == 1 || sources == 2);
    HGrTexture layers[2][3] = {};
    bool hasSecond = false;
    sky->thirdLayer = 0;
    for (uint32_t e = 0; e < sources; ++e) {
        const EnvSkyBlock& block = EnvSourceRecord(context, list[e].key)->sky;
        for (uint32_t k = 0; k < 3; ++k)
            layers[e][k] = Layer(sky, block.textures[k], k == 0);
        // If any source has a second layer, the fixed path gives every source a second-layer
        // stage, filled by the default texture where one is missing.
        hasSecond = hasSecond || block.textures[1];
        if (block.textures[2])
            sky->thirdLayer = 1;
    }
    Close(&sky->domeMaterial);
    Close(&sky->hazeMaterial);
    // The programs bit is read again at each rebuild, not cached from EnvSkyBuild.
    const bool programs = sky->shaders && (GrDeviceGetCurrentSetting(nullptr, 19) & kCapsPrograms);
    if (programs) {
        // With one source, the last two entries are null, but count 2 reads only the first two.
        const HGrTexture textures[4] = {layers[0][0], layers[0][1], layers[1][0], layers[1][1]};
        sky->domeMaterial = ProgramMaterial(sky, kEnvSkyDomeVertex, sources == 1 ? kEnvSkyDomePixel1 : kEnvSkyDomePixel2,
                                            2 * sources, textures, kBlendOpaque);
        // A dome material that the device cannot preload is dropped, which falls through to the
        // fixed-function build below.
        if (sky->domeMaterial && !GrDevicePreloadMaterial(nullptr, sky->domeMaterial))
            Close(&sky->domeMaterial);
    }
    if (!sky->domeMaterial) {
        // Without programs: the first layers, with the second layers on
        // further stages when a source has one; two sources are blended by
        // the dome's modulation colour.
        HGrTexture textures[4];
        uint32_t count = 0;
        for (uint32_t e = 0; e < sources; ++e)
            textures[count++] = layers[e][0];
        if (hasSecond)
            for (uint32_t e = 0; e < sources; ++e)
                textures[count++] = layers[e][1];
        // The second layers scroll, as the programs move them.
        sky->domeMaterial = FixedMaterial(count, textures, sources);
    }
    if (sky->haze) {
        const HGrTexture textures[2] = {layers[0][2], layers[1][2]};
        // The haze follows the programs test, not the dome's result, so it can keep its program
        // material even when the dome fell back.
        sky->hazeMaterial = programs ? ProgramMaterial(sky, kEnvSkyHazeVertex,
                                                       sources == 1 ? kEnvSkyHazePixel1 : kEnvSkyHazePixel2, sources,
                                                       textures, kBlendPremultiplied)
                                     : FixedMaterial(sources, textures, 0);
        if (sky->hazeMaterial)
            GrModelSetMaterialAll(sky->haze, sky->hazeMaterial);
    }
    if (sky->domeMaterial)
        GrModelSetMaterialAll(sky->dome, sky->domeMaterial);
    // The materials were built from these handles. Unused second-source slots are null and are
    // skipped.
    for (auto& source : layers)
        for (HGrTexture& t : source)
            HandleCloseIfSet(t);
}

void EnvSkyUpdate(EnvSky* sky, float timeStep, EnvContext* context, const EnvRecord* result) {
    ASSERT(sky && context && result);
    if (!sky->built) {
        // Building here means the first call's result record also supplies the initial sun.
        ASSERT(context->skyRadius != 0);  // the sky is updated only after activation
        EnvSkyBuild(sky, context, *result);
    }
    const EnvRecord& current = context->current;
    // The context's current record is the last frame's, so the sun is rebuilt only when its size,
    // texture or angle changed between frames.
    if (current.sky.sunSize != result->sky.sunSize || current.sky.sunTexture != result->sky.sunTexture ||
        current.sunAngle != result->sunAngle) {
        float direction[3];
        EnvSunDirection(result->sunAngle, direction);
        EnvSkyBuildSun(sky, result->sky, direction);
    }
    Array<EnvWeight>& list = context->skyWeights;
    ASSERT(!list.Empty());
    // Sorting and truncation happen inside this call even when it returns 0, so list always ends
    // with at most two weights.
    if (EnvKeepStrongest(&list, &context->skyKey))
        EnvSkyRebuildMaterials(sky, context);
    // With a single source nothing is set: its materials read only one weight-free layer set.
    if (list.Count() == 2) {
        if (sky->shaders) {
            const float w0[4] = {0, 0, 0, list[0].weight}, w1[4] = {0, 0, 0, list[1].weight};
            GrDeviceSetConstant(nullptr, sky->weightConstants[0], w0);
            GrDeviceSetConstant(nullptr, sky->weightConstants[1], w1);
        } else {
            // The dome colour is 255 minus 255 × w0 in every byte. w0 = 0.75 gives a = 191 and b =
            // 64, so the colour is 0x40404040. The clamp covers weights above 1.
            const uint32_t a = uint32_t(list[0].weight * 255);
            const uint32_t b = 255 - (a > 255 ? 255 : a);
            GrModelSetColor(sky->dome, b | b << 8 | b << 16 | b << 24);
        }
    }
    // The scrolls advance by speed / 32 radians per time unit, using the last frame's speeds. The
    // angles grow without bound and Render wraps them with Frac: speed 1 over one unit gives
    // 0.03125 rad, an offset of about 0.004974.
    sky->scroll1 += current.sky.scrollSpeed1 * 0.03125f * timeStep;
    sky->scroll2 += current.sky.scrollSpeed2 * 0.03125f * timeStep;
}

static float Frac(float x) {
    return x - std::floor(x);
}

void EnvSkyRender(EnvSky* sky, const EnvSkyBlock* block, Array<HGrModel>* list) {
    ASSERT(sky && block && list);
    // Nothing is drawn before the first EnvSkyUpdate has built the models.
    if (!sky->built)
        return;
    const float offset = Frac(sky->scroll1 / kTwoPi);
    if (sky->shaders) {
        const float z = block->hazeRange;
        // The vertex programs compute red × x + y. A range of 100 gives x = 0.0001. A zero range
        // uses 1e8 instead of dividing by zero.
        const float haze[4] = {z != 0 ? 1 / (z * z) : 1e8f, -block->hazeBias, 0, 0};
        GrDeviceSetConstant(nullptr, sky->hazeConstant, haze);
        const float scroll1[4] = {offset, 0, 0, 0};
        GrDeviceSetConstant(nullptr, sky->scrollConstants[0], scroll1);
        if (sky->haze) {
            const float scroll2[4] = {Frac(sky->scroll2 / kTwoPi), 0, 0, 0};
            GrDeviceSetConstant(nullptr, sky->scrollConstants[1], scroll2);
        }
    }
    // For a fixed-function dome, which a device with shaders but without
    // program materials also draws; a program material ignores it.
    GrTransformPush(kGrTransformTexture);
    GrTransformIdentity(kGrTransformTexture);
    GrTransformTranslate(kGrTransformTexture, {offset, 0, 0});
    GrModelSetTextureTransform(sky->dome, 0);
    GrTransformPop(kGrTransformTexture, 1);
    list->Add(sky->dome);
    // The haze shell scale is (x + 1) / 2, with x capped at 0.95: 0.95 gives 0.975 of the dome, 0
    // gives 0.5, and -1 would give 0.
    const float x = block->hazeHeight < 0.95f ? block->hazeHeight : 0.95f;
    // A layer height at or below -1 would turn the haze inside out: none.
    if (sky->haze && sky->thirdLayer && x > -1) {
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrTransformScale(kGrTransformWorld, (x + 1) * 0.5f);
        GrModelSetTransform(sky->haze, 0);
        GrTransformPop(kGrTransformWorld, 1);
        GrTransformPush(kGrTransformTexture);
        GrTransformIdentity(kGrTransformTexture);
        GrTransformTranslate(kGrTransformTexture, {Frac(sky->scroll2 / kTwoPi), 0, 0});
        GrModelSetTextureTransform(sky->haze, 0);
        GrTransformPop(kGrTransformTexture, 1);
        list->Add(sky->haze);
    }
    if (sky->sun)
        list->Add(sky->sun);
}
