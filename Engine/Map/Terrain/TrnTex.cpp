#include "Log.h"
#include "RtlMath.h"
#include "Str.h"
#include "GrDevice.h"
#include "GrTex2d.h"
#include "Prop.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include <cmath>

// ---- Settings -----------------------------------------------------------
// Each stores its value; the lighting ones queue the window's chunks to be
// lit and textured again.

void TrnSetViewDistance(TrnTerrain* terrain, float distance) {
    ASSERT(terrain && distance >= 0);
    // Clamped first: the rounding helper takes at most 4,194,303.
    float tiles = distance / 3072.0f;
    tiles = tiles < 4194303.0f ? tiles : 4194303.0f;
    const uint32_t radius = MathRoundU(tiles);
    terrain->update.viewRadius = radius > 3 ? radius : 3;
}

void TrnSetAmbient(TrnTerrain* terrain, float level) {
    ASSERT(terrain);
    terrain->tex.ambient = level;
    TrnRequeueWindow(terrain, kTrnRequeueRelight);
}

void TrnSetSunElevation(TrnTerrain* terrain, float angle) {
    ASSERT(terrain);
    terrain->tex.sunElevation = angle;
    terrain->tex.light[0] = std::cos(angle);
    terrain->tex.light[1] = 0;
    terrain->tex.light[2] = std::sin(angle);
    TrnRequeueWindow(terrain, kTrnRequeueRelight);
}

void TrnSetLightColour(TrnTerrain* terrain, uint16_t rgb565) {
    ASSERT(terrain);
    terrain->tex.lightColour = rgb565;
    TrnRequeueWindow(terrain, kTrnRequeueRelight);
}

void TrnSetLightColourRgb(TrnTerrain* terrain, const uint8_t colour[3]) {
    ASSERT(terrain && colour);
    uint32_t b = colour[0];
    uint32_t g = colour[1];
    uint32_t r = colour[2];
    const uint32_t brightest = r > g ? (r > b ? r : b) : (g > b ? g : b);
    if (float(brightest) / 255.0f > 0.15f) {
        const float scale = 0.15f / (float(brightest) / 255.0f);
        r = uint32_t(MathRoundI(float(r) * scale));
        g = uint32_t(MathRoundI(float(g) * scale));
        b = uint32_t(MathRoundI(float(b) * scale));
    }
    const uint32_t r5 = (r * 31 + 128) / 255;
    const uint32_t g6 = (g * 63 + 128) / 255;
    const uint32_t b5 = (b * 31 + 128) / 255;
    TrnSetLightColour(terrain, uint16_t(r5 << 11 | g6 << 5 | b5));
}

void TrnSetSunLevel(TrnTerrain* terrain, float level) {
    ASSERT(terrain);
    terrain->tex.sunLevel = level;
    TrnRequeueWindow(terrain, kTrnRequeueRelight);
}

void TrnSetShiny(TrnTerrain* terrain, const wchar_t* name, float strength, float scale, float normalScale,
                 float height) {
    ASSERT(terrain);
    TrnShiny& shiny = terrain->tex.shiny;
    shiny.texture.Clear();
    if (name)
        shiny.texture.AddRange(name, StrLenW(name) + 1);
    shiny.strength = strength;
    shiny.scale = scale;
    shiny.normalScale = normalScale;
    shiny.height = height;
    TrnTexWork& work = terrain->tex.work;
    if (work.shiny)
        HandleClose(work.shiny);
    // Textures belong to the interactive thread; elsewhere the terrain
    // keeps only its data.
    work.shiny = name && PropIsInteractive() ? GrTextureLoad(name, 0) : nullptr;
    if (GrDeviceExists())
        TrnUploadShinyConstants(terrain);
}

// ---- Intensity ----------------------------------------------------------

static void Normalise(float v[3]) {
    const float scale = MathRsqrtEstimate(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] *= scale;
    v[1] *= scale;
    v[2] *= scale;
}

static void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

uint8_t TrnTexIntensity(float h0, float up, float down, float left, float right, const float light[3]) {
    // Four faces around the sample in a local frame: C centre, U above
    // (previous row), D below, L and R the neighbouring columns.
    const float cl[3] = {-96.0f, 0, left - h0};
    const float cu[3] = {0, -96.0f, up - h0};
    const float rc[3] = {-96.0f, 0, h0 - right};
    const float ru[3] = {-96.0f, -96.0f, up - right};
    const float cd[3] = {0, 96.0f, down - h0};
    const float rd[3] = {-96.0f, 96.0f, down - right};
    float faces[4][3];
    Cross(cl, cu, faces[0]);     // (L - C) x (U - C)
    Cross(rc, ru, faces[1]);     // (C - R) x (U - R)
    Cross(cd, cl, faces[2]);     // (D - C) x (L - C)
    Cross(rd, rc, faces[3]);     // (D - R) x (C - R)
    float n[3] = {0, 0, 0};
    for (auto& f : faces) {
        Normalise(f);
        n[0] += f[0];
        n[1] += f[1];
        n[2] += f[2];
    }
    Normalise(n);
    float d = n[0] * light[0] + n[2] * light[2];
    d = d < 0 ? 0 : d > 1 ? 1 : d;
    const float o = 1.0f - d;
    const float o2 = o * o;
    return uint8_t(MathRoundI((1.0f - o2 * o2) * 255.0f));
}

void TrnTexIntensityBuild(const uint32_t size[2], const float light[3], const float* heights, Array<uint8_t>* out) {
    ASSERT(size && light && out && (heights || !size[0] || !size[1]));
    ASSERT(light[1] == 0);
    const uint32_t width = size[0];
    const uint32_t height = size[1];
    ASSERT(width % 32 == 0 && height % 32 == 0);
    if (height < 32 || width < 32)
        return;
    const uint32_t tilesX = width / 32;
    // Heights arrive tile by tile: sample (i, j) of the whole grid.
    auto at = [&](uint32_t i, uint32_t j) {
        return heights[(size_t(j / 32) * tilesX + i / 32) * 1024 + (j % 32) * 32 + i % 32];
    };
    uint8_t* tiled = out->Grow(width * height);
    for (uint32_t j = 0; j < height; ++j)
        for (uint32_t i = 0; i < width; ++i) {
            const float h0 = at(i, j);
            const float up = j > 0 ? at(i, j - 1) : h0;
            const float down = j + 1 < height ? at(i, j + 1) : h0;
            const float left = i > 0 ? at(i - 1, j) : h0;
            const float right = i + 1 < width ? at(i + 1, j) : h0;
            tiled[(size_t(j / 32) * tilesX + i / 32) * 1024 + (j % 32) * 32 + i % 32] =
                TrnTexIntensity(h0, up, down, left, right, light);
        }
}

void TrnTexIntensityUpdateRect(const uint32_t rect[4], const uint32_t edges[4], const float light[3],
                               const TrnTileGrid<float>* heights, MapIter<uint8_t>* intensity) {
    ASSERT(rect && edges && light && heights && intensity);
    ASSERT(light[1] == 0);
    const uint32_t x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    ASSERT(x0 + 2 <= x1 && y0 + 2 <= y1 && x1 <= heights->width && y1 <= heights->height);
    // A side whose flag is set reads across it: there must be a sample.
    ASSERT(!edges[0] || x0 > 0);
    ASSERT(!edges[1] || y0 > 0);
    for (uint32_t j = y0; j < y1; ++j) {
        for (uint32_t i = x0; i < x1; ++i) {
            const float h0 = TrnTileGridAt(heights, i, j);
            const bool readUp = j > y0 || edges[1];
            const bool readDown = j + 1 < y1 || edges[3];
            const bool readLeft = i > x0 || edges[0];
            const bool readRight = i + 1 < x1 || edges[2];
            const float up = readUp ? TrnTileGridAt(heights, i, j - 1) : h0;
            const float down = readDown ? TrnTileGridAt(heights, i, j + 1) : h0;
            const float left = readLeft ? TrnTileGridAt(heights, i - 1, j) : h0;
            const float right = readRight ? TrnTileGridAt(heights, i + 1, j) : h0;
            MapIterNext(intensity) = TrnTexIntensity(h0, up, down, left, right, light);
        }
    }
}

// ---- Shadow step --------------------------------------------------------

constexpr uint32_t kShadowStepCost = 300;

// Unpacks a tile's shadow image into the texture state's buffer. A stream
// that does not decode leaves the tile without shadow rather than failing
// the texture. A tile with no stream at all (a map made without shadows
// gets an empty table) has no shadow to show: that is not a failure.
static void TrnTexShadow(const TrnShadowEntry& entry, uint8_t* image) {
    if (entry.size == 0) {
        MemZero(image, kTrnShadowBytes);
        return;
    }
    if (!TrnCodecShadowDecompress(entry.data, entry.size, image, kTrnShadowSide, kTrnShadowStride, kTrnShadowSide)) {
        MemZero(image, kTrnShadowBytes);
        LogPrintfA(2, "Shadow decompression failure");
    }
}

uint32_t TrnTexShadowStep(TrnTerrain* terrain, uint32_t* budget) {
    ASSERT(terrain && budget);
    ITerrain::TextureTask* task = terrain->update.textureTask;
    ASSERT(task);
    if (*budget < kShadowStepCost)
        return 0;
    *budget -= kShadowStepCost;
    ASSERT(task->cx < terrain->tilesX && task->cy < terrain->tilesY);
    TrnTexShadow(terrain->map.shadows.entries[task->cy * terrain->tilesX + task->cx], terrain->tex.shadow);
    task->stage = 2;
    task->word = 0;
    return 1;
}
