/*
 * Holds the per-terrain texture settings and uploads the shader constants the terrain draws with.
 * Changing the texture mode or material variant drains pending work, stores the value, requeues
 * the whole window with near rebuilds and drains again. The overlay keeps its own handle and only
 * requeues. TrnPrepareTiles fills a per-chunk table of corner orders, one byte per tile from
 * TrnCornerOrder, and keeps it until another chunk is prepared or the chunk is released.
 */
#include "GrDevice.h"
#include "GrImage.h"
#include "GrMatConst.h"
#include "GrTex2d.h"
#include "MapData.h"
#include "Mem.h"
#include "TrnLocal.h"
#include "TrnTex.h"

// The texture state's settings, the preferences, the corner order of the
// chunk in hand and the terrain shaders' constants.

static void AssertClient(const TrnTerrain* terrain) {
    // The setters use this to assert a non-null terrain that is not in the server context.
    ASSERT(terrain && terrain->context != kMapContextServer);
}

// Closes whichever of the three handles are set, then frees both images and the light texels.
TrnTexWork::~TrnTexWork() {
    for (HHandle h : {overlay, black, shiny})
        if (h)
            HandleClose(h);
    GrImageFree(lightImage);
    GrImageFree(colourImage);
    MemFree(lightTexels);
}

// ---- The window's work --------------------------------------------------
// The chunk bits say which work each chunk has waiting; the work loop runs
// it by request generation.

void TrnRequeueWindow(TrnTerrain* terrain, uint32_t options) {
    ASSERT(terrain);
    TrnUpdateState& update = terrain->update;
    // TrnInvalidateRect bumps the request generation first, so the work queued here forms one new
    // request whose geometry is committed together.
    TrnInvalidateRect(&update, terrain, update.window, options);
}

// ---- Mode, variant, overlay ---------------------------------------------

void TrnSetTextureMode(TrnTerrain* terrain, uint32_t mode) {
    AssertClient(terrain);
    if (terrain->tex.textureMode == mode)
        return;
    // The first flush lets work queued under the old mode finish with it. The second builds the
    // window with the new mode at the jump budget.
    TrnFlushWork(terrain);
    terrain->tex.textureMode = mode;
    TrnRequeueWindow(terrain, kTrnRequeueRebuildNear);
    TrnFlushWork(terrain);
}

void TrnSetMaterialVariant(TrnTerrain* terrain, uint32_t flag) {
    AssertClient(terrain);
    ASSERT(flag <= 1);
    if (terrain->tex.materialVariant == flag)
        return;
    TrnFlushWork(terrain);
    terrain->tex.materialVariant = flag;
    TrnRequeueWindow(terrain, kTrnRequeueRebuildNear);
    TrnFlushWork(terrain);
}

void TrnSetOverlayTexture(TrnTerrain* terrain, HHandle texture) {
    AssertClient(terrain);
    TrnTexWork& work = terrain->tex.work;
    if (work.overlay)
        HandleClose(work.overlay);
    // The work holds its own duplicated handle, which is closed when it is replaced or in the
    // destructor; null clears the overlay. Unlike the mode setters there is no flush, so the
    // rebuild spreads over later frames.
    work.overlay = texture ? HandleDuplicate(texture) : nullptr;
    TrnRequeueWindow(terrain, kTrnRequeueRebuildNear);
}

// ---- Corner order -------------------------------------------------------

uint8_t TrnCornerOrder(const uint8_t o[4]) {
    // A fixed network of strict comparisons: equal orders keep the places
    // these steps give them, which the blending relies on.
    uint32_t a = o[0], b = o[1], c = o[2];
    uint32_t ia = 0, ib = 1, ic = 2;
    auto swap = [](uint32_t& x, uint32_t& y, uint32_t& ix, uint32_t& iy) {
        const uint32_t t = x, it = ix;
        x = y, ix = iy;
        y = t, iy = it;
    };
    if (b < a)
        swap(a, b, ia, ib);
    if (c < a)
        swap(a, c, ia, ic);
    uint32_t first, carry, icarry;
    if (o[3] < a) {
        first = 3, carry = a, icarry = ia;
    } else {
        first = ia, carry = o[3], icarry = 3;
    }
    if (c < b)
        swap(b, c, ib, ic);
    uint32_t second;
    if (carry < b) {
        second = icarry, carry = b, icarry = ib;
    } else {
        second = ib;
    }
    uint32_t third, fourth;
    if (carry < c) {
        third = icarry, fourth = ic;
    } else {
        third = ic, fourth = icarry;
    }
    // Each two-bit field holds a corner index, smallest order first. Example: o = {5,2,2,9} gives
    // first 1, second 2, third 0 and fourth 3, packed as 1 | 8 | 0 | 192 = 201; corners 1 and 2
    // tie and keep that order.
    return uint8_t(first | second << 2 | third << 4 | fourth << 6);
}

// Fills work.order, row by row, with one packed corner order per tile of chunk (cx, cy), 32 by 32
// tiles. The corners are the surface samples at (x,y), (x+1,y), (x,y+1) and (x+1,y+1), each mapped
// through the surface texture table. A repeat call for the chunk in prepared returns at once;
// TrnReleaseRect sets prepared to -1 when that chunk goes.
void TrnPrepareTiles(TrnTerrain* terrain, uint32_t cx, uint32_t cy) {
    ASSERT(terrain && cx < terrain->tilesX && cy < terrain->tilesY);
    TrnTexWork& work = terrain->tex.work;
    if (work.prepared[0] == int32_t(cx) && work.prepared[1] == int32_t(cy))
        return;
    const Array<uint8_t>& table = terrain->map.surfaceTextures;
    ASSERT(table.Count());
    const TrnTileGrid<uint8_t>* surface = &terrain->map.surface;
    for (uint32_t j = 0; j < 32; ++j)
        for (uint32_t i = 0; i < 32; ++i) {
            const uint32_t x = cx * 32 + i, y = cy * 32 + j;
            const uint8_t t[4] = {TrnTileGridAt(surface, x, y), TrnTileGridAt(surface, x + 1, y),
                                  TrnTileGridAt(surface, x, y + 1), TrnTileGridAt(surface, x + 1, y + 1)};
            uint8_t o[4];
            for (uint32_t k = 0; k < 4; ++k) {
                // Surface indices were checked against the table at import.
                ASSERT(t[k] < table.Count());
                o[k] = table[t[k]];
            }
            work.order[j * 32 + i] = TrnCornerOrder(o);
        }
    work.prepared[0] = int32_t(cx);
    work.prepared[1] = int32_t(cy);
}

// ---- Shader constants ---------------------------------------------------

static void SetConstant(const char* name, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, GrMatConstFind(name), v);
}

void TrnUploadShinyConstants(const TrnTerrain* terrain) {
    ASSERT(terrain);
    const TrnShiny& s = terrain->tex.shiny;
    // The shader multiplies by the reciprocal, and a zero scale gives 0 instead of a division by
    // zero. Example: scale 4 puts 0.25 in all four lanes.
    const float scale = s.scale != 0 ? 1.0f / s.scale : 0.0f;
    SetConstant("trnShinyScale", scale, scale, scale, scale);
    SetConstant("trnShinyStrength", s.strength, s.strength, s.strength, s.strength);
    SetConstant("trnShinyHeight", -1.0f / (2.0f * s.height), 0, 0, 0);
    SetConstant("trnNScale", s.normalScale, 0, 0, 0);
    SetConstant("trnConst0", 1, 0, 0, 0);
    SetConstant("trnShinyStep", -0.472f, 17.857141f, -2, 3);
}

void TrnSetLightConstants(const uint8_t diffuse[3], float diffuseScale, const uint8_t ambient[3], float ambientScale,
                          const float direction[3]) {
    ASSERT(diffuse && ambient && direction);
    // Both lookups run once, on the first call.
    static const uint32_t kAmbient = GrMatConstFind("lightAmbient");
    static const uint32_t kDiffusePlusAmbient = GrMatConstFind("lightDiffusePlusAmbient");
    // Colour bytes are blue, green, red: the constants are red first.
    const float a[4] = {ambientScale * float(ambient[2]) / 255.0f, ambientScale * float(ambient[1]) / 255.0f,
                        ambientScale * float(ambient[0]) / 255.0f, 1};
    // Diffuse is scaled by the light direction's z component. Each channel is diffuse plus
    // ambient, capped at 1, with alpha 1. Example: a red byte of 255, diffuseScale 1, z 0.5 and
    // ambient red 0.2 give 0.7; with z 1 it would be 1.2, capped to 1.
    const float s = diffuseScale * direction[2];
    float d[4] = {1, 1, 1, 1};
    for (uint32_t k = 0; k < 3; ++k) {
        const float v = s * float(diffuse[2 - k]) / 255.0f + a[k];
        d[k] = v < 1 ? v : 1;
    }
    GrDeviceSetConstant(nullptr, kAmbient, a);
    GrDeviceSetConstant(nullptr, kDiffusePlusAmbient, d);
}
