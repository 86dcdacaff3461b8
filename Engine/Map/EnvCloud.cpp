/*
 * Builds and draws a cloud layer as a textured disc at a fixed altitude.
 * EnvCloudBuildAlphaTextures turns the terrain heights into at most one fade texture per distinct
 * cloud altitude, held in slots that ReleaseAlpha empties before every rebuild. EnvCloudUpdate
 * rebuilds the models for the first two cloud weight entries whenever EnvKeepStrongest reports a
 * change, and advances a wind scroll that both models share. EnvCloudRender then sets each model's
 * texture transforms, colour and world transform and adds the model to the caller's list. The disc
 * geometry is made once and shared by both models.
 */
#include "EnvSky.h"
#include "GrDevice.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Handle.h"
#include "Log.h"
#include "MapIter.h"
#include "Trn.h"
#include "TrnQuery.h"
#include <cmath>
#include <cstring>

// The cloud layer: a textured disc at the cloud altitude around the
// camera. Where the terrain rises into the layer an alpha texture over the
// map fades the clouds out, and near the layer's own altitude the whole
// disc fades so that the camera never flies through a flat sheet.

constexpr float kTwoPi = 6.28318530717958647692f;
// Half of kUnitSpan. The disc's rim texture coordinates run from -0.5 to 0.5, so at tiling 1 one
// texture unit spans the full 56144-unit diameter.
constexpr float kDiscRadius = 28072.0f;
constexpr float kUnitSpan = 56144.0f;  // world units one texture unit spans
constexpr uint32_t kFormat265 = 0x109;
constexpr uint32_t kCloudLayer = 4;
constexpr uint32_t kAlphaSlots = 5;
constexpr uint32_t kTwoSided = 0x80;  // seen from below and, in flight, from above

EnvClouds* EnvCloudCreate(EnvContext* context) {
    auto* clouds = new EnvClouds{};
    clouds->context = context;
    // -3 is the same value EnvCloudRebuildModels writes into a slot before it looks up a weight
    // entry, and leaves there when no entry exists.
    clouds->sources[0] = clouds->sources[1] = -3;
    return clouds;
}

// Nulling after closing lets Destroy and ReleaseAlpha run over slots that are already empty. It
// also makes AddAlphaTexture see the slot as free.
static void Close(HHandle* handle) {
    HandleCloseIfSet(*handle);
    *handle = nullptr;
}

static void ReleaseAlpha(EnvClouds* clouds) {
    // An empty texture is what marks a slot free, so every slot can be reused after this loop.
    for (EnvCloudSlot& slot : clouds->alpha) {
        Close(&slot.texture);
        slot.altitude = 0;
    }
}

void EnvCloudDestroy(EnvClouds* clouds) {
    ASSERT(clouds);
    ReleaseAlpha(clouds);
    for (HHandle& m : clouds->models)
        Close(&m);
    Close(&clouds->disc);
    delete clouds;
}

// Writes 1 + 7 * 24 = 169 vertices and 72 + 6 * 23 * 6 = 900 indices into caller buffers sized
// kEnvDiscVertices and kEnvDiscIndices. Vertex 0 is the opaque centre, and ring k sits at k/6 of
// kDiscRadius.
void EnvCloudBuildDisc(EnvSkyVertex* vertices, uint16_t* indices) {
    ASSERT(vertices && indices);
    vertices[0] = {0, 0, 0, 0xFFFFFFFFu, 0, 0};
    for (uint32_t k = 0; k < 7; ++k) {
        const float f = float(k) / 6.0f;
        // Alpha falls with the square of the radius fraction. k = 3 gives f = 0.5 and alpha
        // uint32_t(0.75 * 255) = 191, while the rim at k = 6 gives 0, so the disc fades out toward
        // its edge.
        const uint32_t alpha = uint32_t((1 - f * f) * 255);
        for (uint32_t i = 0; i < 24; ++i) {
            // Dividing by 23 rather than 24 puts vertex 23 back at theta 2 pi, on top of the
            // ring's vertex 0. Each ring is therefore closed by a duplicate seam vertex.
            const float theta = float(i) / 23.0f * kTwoPi;
            const float c = std::cos(theta), s = std::sin(theta);
            // Texture coordinates are half the radius fraction times the direction, reaching +-0.5
            // at the rim. The colour is white with the alpha in the top byte.
            vertices[1 + 24 * k + i] = {c * f * kDiscRadius, s * f * kDiscRadius, 0, 0x00FFFFFFu | alpha << 24,
                                        c * f * 0.5f, s * f * 0.5f};
        }
    }
    uint32_t n = 0;
    // 24 fan triangles around the centre make 72 indices; the last triangle joins vertex 24 back
    // to vertex 1.
    for (uint32_t i = 0; i < 23; ++i)
        indices[n++] = 0, indices[n++] = uint16_t(i + 1), indices[n++] = uint16_t(i + 2);
    indices[n++] = 0, indices[n++] = 24, indices[n++] = 1;
    auto v = [](uint32_t k, uint32_t i) { return uint16_t(1 + 24 * k + i); };
    // Each of the 6 bands between ring k and ring k+1 gets 23 quads of two triangles, for 828
    // indices.
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t i = 0; i < 23; ++i) {
            const uint16_t tri[6] = {v(k, i), v(k + 1, i + 1), v(k, i + 1), v(k, i), v(k + 1, i), v(k + 1, i + 1)};
            for (uint16_t t : tri)
                indices[n++] = t;
        }
    // This holds only while kEnvDiscIndices equals 900.
    ASSERT(n == kEnvDiscIndices);
}

// Returns the smallest power of two not below x: 0 and 1 give 1, and 300 gives 512.
static uint32_t RoundUpPow2(uint32_t x) {
    uint32_t p = 1;
    while (p < x)
        p <<= 1;
    return p;
}

// Half the terrain's resolution; alpha 1 below the band, fading to 0 where
// the ground reaches the layer.
static HGrTexture EnvCloudBuildAlphaTexture(float altitude, float band, TrnTerrain* terrain) {
    MapIterRect rect;
    TrnFullSampleRect(&rect, terrain);
    // W and H count the terrain samples along each axis of the full sample rectangle.
    const uint32_t W = rect.i1 - rect.i0, H = rect.j1 - rect.j0;
    // A texture is at least one 4 x 4 block: tiny terrains are stretched.
    uint32_t w = RoundUpPow2(W) / 2, h = RoundUpPow2(H) / 2;
    // Example: W = 300 gives 512 / 2 = 256, while W = 3 gives 4 / 2 = 2, which is raised to 4.
    w = w < 4 ? 4 : w, h = h < 4 ? 4 : h;
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {w, h}, 1, nullptr);
    MapIter<float> it = TrnMapIterHeights(terrain, rect);
    // The fade band covers the 2 * band * altitude units below the layer. Altitude 1000 and band
    // 0.1 give lower 800 and span 200.
    const float lower = altitude - 2 * altitude * band;
    const float span = 2 * altitude * band;
    for (uint32_t i = 0; i < h; ++i)
        for (uint32_t j = 0; j < w; ++j) {
            // Nearest-sample lookup: texel j reads sample j * W / w. The product is computed in 64
            // bits so it cannot wrap before the division.
            MapIterSeek(&it, rect.i0 + uint32_t(uint64_t(j) * W / w), rect.j0 + uint32_t(uint64_t(i) * H / h));
            const float t = *it.cursor;
            float alpha = 1;
            // Heights are negated to compare them with altitudes, the same sign the disc uses when
            // placed at z = -altitude. With lower 800 and span 200, ground at 900 gives over 0.5,
            // alpha 0.5 and texel alpha byte 127. Ground at 1000 or higher gives 0.
            if (-t > lower) {
                // A zero span, as with altitude 0, fades fully as soon as the ground is above
                // lower.
                const float over = span != 0 ? (-t - lower) / span : 1;
                alpha = 1 - (over < 1 ? over : 1);
            }
            const uint32_t texel = 0x00FFFFFFu | uint32_t(alpha * 255) << 24;
            // Writes row-major, four bytes per texel, into the single level of the ARGB image.
            memcpy(image[0] + 4 * (i * w + j), &texel, 4);
        }
    // The ARGB image is compressed into a DXT5 copy and then freed; only the packed image goes to
    // GrTextureCreate.
    ImgBuffer packed = GrImageAlloc(IMG_FORMAT_DXT5, {w, h}, 1, nullptr);
    GrImageBlt(packed, nullptr, IMG_FORMAT_DXT5, image, nullptr, IMG_FORMAT_ARGB_8888, {w, h}, 1, 0);
    GrImageFree(image);
    return GrTextureCreate(packed, IMG_FORMAT_DXT5, {w, h}, 1, 0x1);
}

// Gives each distinct cloud altitude one alpha texture. Records with no cloud block, no texture or
// a zero band get none.
static void AddAlphaTexture(EnvClouds* clouds, const EnvRecord& record, TrnTerrain* terrain) {
    const EnvCloudBlock& cloud = record.cloud;
    if (!(record.presence & kEnvHasCloud) || !cloud.texture || cloud.band == 0)
        return;
    EnvCloudSlot* free = nullptr;
    for (EnvCloudSlot& slot : clouds->alpha) {
        // An altitude already in a slot keeps that slot's texture, which was built from the band
        // of the record that came first. The first empty slot is remembered for a new altitude.
        if (slot.texture && slot.altitude == cloud.altitude)
            return;
        if (!slot.texture && !free)
            free = &slot;
    }
    // When every slot holds a texture, this altitude gets no alpha texture, and its clouds later
    // draw with the cloud texture alone.
    if (!free) {
        LogPrintfA(1, "Maps can have a maximum of %d cloud alpha textures.", int(kAlphaSlots));
        return;
    }
    free->altitude = cloud.altitude;
    free->texture = EnvCloudBuildAlphaTexture(cloud.altitude, cloud.band, terrain);
}

// Rebuilds every alpha texture from scratch. The default region's record is offered first, so it
// takes a slot before any region does.
void EnvCloudBuildAlphaTextures(EnvClouds* clouds, TrnTerrain* terrain) {
    ASSERT(clouds && terrain);
    ReleaseAlpha(clouds);
    EnvContext* context = clouds->context;
    AddAlphaTexture(clouds, context->defaultRegion.record, terrain);
    for (EnvRegion* region : context->regions)
        AddAlphaTexture(clouds, region->record, terrain);
    // Resets the key that EnvCloudUpdate passes to EnvKeepStrongest along with the weights.
    context->cloudKey = -2;
}

// Matches on exact float equality with the slot altitude, the same comparison AddAlphaTexture
// used. Returns null when the altitude got no texture.
static HGrTexture AlphaFor(const EnvClouds* clouds, float altitude) {
    for (const EnvCloudSlot& slot : clouds->alpha)
        if (slot.texture && slot.altitude == altitude)
            return slot.texture;
    return nullptr;
}

// With an alpha texture first; a device that refuses that gets the cloud
// texture alone, and one that refuses both no model.
// Stage n reads the disc's texture transform n (0 the wind scroll, 1 the
// mapping onto the altitude texture), which a stage uses only with flag 0x800.
static HGrMaterial CloudMaterial(HGrTexture texture, HGrTexture alpha, uint32_t* usesAlpha) {
    // Entry n is for stage n; the one-stage material reads only entry 0 of each array.
    static const uint32_t kOps[2] = {7, 3};
    static const uint32_t kFlags[2] = {0x800, 0x800};
    static const int32_t kSets[2] = {0, 0};
    static const int32_t kTransforms[2] = {0, 1};
    if (alpha) {
        const HGrTexture textures[2] = {texture, alpha};
        HGrMaterial material = GrMaterialCreate(2, textures, kOps, kFlags, kSets, kTransforms, kTwoSided, 0);
        // A material is kept only once the device preloads it. A refused two-stage material is
        // closed before falling back.
        if (material && GrDevicePreloadMaterial(nullptr, material)) {
            *usesAlpha = 1;
            return material;
        }
        HandleCloseIfSet(material);
    }
    *usesAlpha = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, kOps, kFlags, kSets, kTransforms, kTwoSided, 0);
    if (material && GrDevicePreloadMaterial(nullptr, material))
        return material;
    HandleCloseIfSet(material);
    return nullptr;
}

// Remakes both cloud models from the first two cloud weight entries. The disc geoset is created
// once and kept across rebuilds.
static void EnvCloudRebuildModels(EnvClouds* clouds) {
    if (!clouds->disc) {
        EnvSkyVertex vertices[kEnvDiscVertices];
        uint16_t indices[kEnvDiscIndices];
        EnvCloudBuildDisc(vertices, indices);
        clouds->disc = GrGeosetCreate(kEnvDiscVertices, kFormat265, vertices, kEnvDiscIndices, indices, 0);
    }
    const Array<EnvWeight>& list = clouds->context->cloudWeights;
    for (uint32_t e = 0; e < 2; ++e) {
        // Each slot is emptied first, so a slot whose weight entry, texture or material is missing
        // ends with no model and usesAlpha 0.
        Close(&clouds->models[e]);
        clouds->usesAlpha[e] = 0;
        clouds->sources[e] = -3;
        if (e >= list.Count())
            continue;
        // The source key is recorded even when the later steps fail and leave no model.
        clouds->sources[e] = list[e].key;
        const EnvCloudBlock& block = EnvSourceRecord(clouds->context, list[e].key)->cloud;
        if (!block.texture)
            continue;
        HGrTexture texture = GrTextureLoad(block.texture, 0);
        if (!texture)
            continue;
        HGrMaterial material = CloudMaterial(texture, AlphaFor(clouds, block.altitude), &clouds->usesAlpha[e]);
        // The local texture handle is closed once the material is made, and the material handle
        // once the model is made.
        HandleClose(texture);
        if (!material)
            continue;
        clouds->models[e] = GrModelCreate(1, &clouds->disc, &material, nullptr, nullptr);
        GrModelSetLayer(clouds->models[e], kCloudLayer);
        HandleClose(material);
    }
}

void EnvCloudUpdate(EnvClouds* clouds, float timeStep, const float wind[3]) {
    ASSERT(clouds && wind);
    EnvContext* context = clouds->context;
    // Does nothing while there are no cloud weights, so the scroll stays where it is.
    if (context->cloudWeights.Empty())
        return;
    // Models are rebuilt only when EnvKeepStrongest returns nonzero for the weights and cloudKey.
    if (EnvKeepStrongest(&context->cloudWeights, &context->cloudKey))
        EnvCloudRebuildModels(clouds);
    // The scroll rate is the weighted sum of scroll speeds. Weights 0.75 and 0.25 with speeds 2
    // and 4 give s = 2.5; a wind x of 10 over a 0.1 s step then adds 0.1 * 10 * 0.01 * 2.5 = 0.025
    // to scrollU.
    float s = 0;
    for (const EnvWeight& e : context->cloudWeights)
        s += e.weight * EnvSourceRecord(context, e.key)->cloud.scrollSpeed;
    // scrollU and scrollV only ever accumulate, and both models read the same pair.
    clouds->scrollU += timeStep * wind[0] * 0.01f * s;
    clouds->scrollV += timeStep * wind[1] * 0.01f * s;
}

// Fades with the squared distance from the layer, reaching full strength at 500 units. An eye 250
// units away gives g = 0.5, and with opacity and weight 1 the alpha is 0.25 * 255, byte 63. At the
// altitude itself the alpha is 0.
uint8_t EnvCloudAlpha(const float eye[3], float altitude, float opacity, float weight) {
    float g = std::fabs(-eye[2] - altitude) * 0.002f;
    g = g < 1 ? g : 1;
    const float alpha = g * g * opacity * weight * 255;
    // Clamps to 0..255 before narrowing.
    return alpha <= 0 ? 0 : alpha >= 255 ? 255 : uint8_t(alpha);
}

// r0 and r1 become the first two rows of the texture matrix, four floats each; only m[2][2] of the
// third row is set. The push and pop around GrModelSetTextureTransform leave the texture transform
// stack as it was.
static void SetStage(HGrModel model, uint32_t number, const float r0[4], const float r1[4]) {
    GrXform x = {};
    memcpy(x.m[0], r0, 16);
    memcpy(x.m[1], r1, 16);
    x.m[2][2] = 1;
    x.flags = 0x7;
    GrTransformPush(kGrTransformTexture);
    GrTransformSet(kGrTransformTexture, &x);
    GrModelSetTextureTransform(model, number);
    GrTransformPop(kGrTransformTexture, 1);
}

void EnvCloudRender(EnvClouds* clouds, const float eye[3], const float rect[4], Array<HGrModel>* list) {
    ASSERT(clouds && eye && rect && list);
    const Array<EnvWeight>& weights = clouds->context->cloudWeights;
    // At most two models, and never more than there are weight entries.
    for (uint32_t e = 0; e < 2 && e < weights.Count(); ++e) {
        HGrModel model = clouds->models[e];
        const EnvCloudBlock& block = EnvSourceRecord(clouds->context, weights[e].key)->cloud;
        if (!model || !block.texture)
            continue;
        // Stage 0 maps the disc's own coordinates, moved with the eye.
        const float t = block.tiling;
        // With tiling t, the rim coordinates of +-0.5 cover t texture units. Moving the eye by
        // kUnitSpan along x shifts the texture by t units.
        const float r0[4] = {t, 0, 0, t * (eye[0] / kUnitSpan + clouds->scrollU)};
        const float r1[4] = {0, t, 0, t * (eye[1] / kUnitSpan + clouds->scrollV)};
        SetStage(model, 0, r0, r1);
        if (clouds->usesAlpha[e]) {
            // Stage 1 maps disc coordinate u to the fraction of the map rect at world x = eye[0] +
            // kUnitSpan * u. For example, rect 0..1000 with the eye at 500 puts the disc centre at
            // 0.5. V is flipped so that v 0 lies at rect[3]. An empty rect skips setting stage 1
            // this frame.
            const float w = rect[2] - rect[0], h = rect[3] - rect[1];
            if (w > 0 && h > 0) {
                const float s0[4] = {kUnitSpan / w, 0, 0, (eye[0] - rect[0]) / w};
                const float s1[4] = {0, -kUnitSpan / h, 0, 1 - (eye[1] - rect[1]) / h};
                SetStage(model, 1, s0, s1);
            }
        }
        const uint8_t alpha = EnvCloudAlpha(eye, block.altitude, block.opacity, weights[e].weight);
        if (!alpha)
            return;  // the camera in the layer: no cloud at all this frame
        // White, with the faded alpha in the top byte.
        GrModelSetColor(model, 0x00FFFFFFu | uint32_t(alpha) << 24);
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        // Only the altitude offset is applied, as -altitude along z.
        GrTransformTranslate(kGrTransformWorld, {0, 0, -block.altitude});
        GrModelSetTransform(model, 0);
        GrTransformPop(kGrTransformWorld, 1);
        list->Add(model);
    }
}
