/*
 * Turns the path layer's flood grid into a 16-bit RGB 565 texture whose red channel grows with the
 * cell values, and switches the terrain between its plain texturing and that overlay.
 * MapTogglePathOverlay asks PathFloodGrid for the grid and MapPathOverlayTexels scales it to
 * power-of-two sides with bilinear filtering. The texture made from those texels goes to the
 * terrain before the mode is switched. Hiding only switches the mode back to plain.
 */
#include "EdError.h"
#include "GrImage.h"
#include "GrTex2d.h"
#include "Map.h"
#include "MapLocal.h"
#include "PathChunk.h"
#include "Prop.h"
#include "TrnTex.h"
#include <cmath>
#include <cstring>

// The path overlay: a debug view that paints the ground no trapezoid of the
// ground's path map reaches red over the terrain, from the path layer's
// coarse grid of 96-unit cells.

constexpr uint16_t kOverlayRedStep = 1u << 11;  // one step of the 5-bit red field
// Red level of a fully set cell: 15 of the field's 31, so a texel of 15 << 11 = 30720.
constexpr uint32_t kOverlayRedMax = 15;
constexpr uint32_t kOverlayMinSide = 4;  // textures are at least 4 texels a side
constexpr uint32_t kTrnModePlain = 0, kTrnModeOverlay = 1;

// Smallest power of two not below n, never under 4: 3 gives 4, 100 gives 128.
static uint32_t PowerOfTwoAtLeast(uint32_t n) {
    uint32_t side = kOverlayMinSide;
    while (side < n)
        side <<= 1;
    return side;
}

void MapPathOverlayTexels(const uint8_t* grid, uint32_t columns, uint32_t rows, uint32_t size[2],
                          Array<uint16_t>* texels) {
    ASSERT((grid || !columns || !rows) && size && texels);
    const uint32_t pw = PowerOfTwoAtLeast(columns), ph = PowerOfTwoAtLeast(rows);
    // The width is never below the height: 100 columns by 60 rows gives pw = 128 and ph = 64, a
    // 128 by 64 texture, while 10 by 60 gives 64 by 64.
    const uint32_t width = pw > ph ? pw : ph, height = ph;
    size[0] = width;
    size[1] = height;
    texels->Make(width * height);
    // An empty grid paints every texel fully red.
    if (!columns || !rows) {
        for (uint16_t& t : *texels)
            t = uint16_t(kOverlayRedMax * kOverlayRedStep);
        return;
    }
    // Sides that already match copy cells one to one: any nonzero cell is full red, zero is black.
    if (width == columns && height == rows) {
        for (uint32_t i = 0; i < width * height; ++i)
            (*texels)[i] = grid[i] ? uint16_t(kOverlayRedMax * kOverlayRedStep) : 0;
        return;
    }
    // Bilinear between cell centres, clamped at the grid's edges.
    auto axis = [](uint32_t texel, uint32_t texels, uint32_t cells, uint32_t* c0, uint32_t* c1, float* f) {
        // Maps the texel's centre to cell coordinates: texel 0 of 128 over 100 cells gives 0.5 *
        // 100 / 128 - 0.5 = -0.109, clamped to cell 0 with weight 0.
        float g = (float(texel) + 0.5f) * float(cells) / float(texels) - 0.5f;
        g = g < 0 ? 0 : g > float(cells - 1) ? float(cells - 1) : g;
        *c0 = uint32_t(g);
        *c1 = *c0 + 1 < cells ? *c0 + 1 : *c0;
        *f = g - float(*c0);
    };
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t r0, r1;
        float fy;
        axis(y, height, rows, &r0, &r1, &fy);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t c0, c1;
            float fx;
            axis(x, width, columns, &c0, &c1, &fx);
            const float top = float(grid[r0 * columns + c0]) * (1 - fx) + float(grid[r0 * columns + c1]) * fx;
            const float bottom = float(grid[r1 * columns + c0]) * (1 - fx) + float(grid[r1 * columns + c1]) * fx;
            const float average = top * (1 - fy) + bottom * fy;
            const uint32_t red = uint32_t(std::lround(average * float(kOverlayRedMax)));
            (*texels)[y * width + x] = uint16_t(red * kOverlayRedStep);
        }
    }
}

uint32_t MapTogglePathOverlay() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // callers ask MapIsLoaded first
    if (!map->terrain || !map->path)
        return 0;
    if (map->pathOverlayShown) {
        map->pathOverlayShown = 0;
    } else {
        uint32_t grid[2];
        Array<uint8_t> cells;
        PathFloodGrid(map->path, grid, &cells);
        uint32_t size[2];
        Array<uint16_t> texels;
        MapPathOverlayTexels(cells.Data(), grid[0], grid[1], size, &texels);
        ImgBuffer image = GrImageAlloc(IMG_FORMAT_RGB_565, {size[0], size[1]}, 1, nullptr);
        ASSERT(image);
        memcpy(image[0], texels.Data(), texels.Count() * sizeof(uint16_t));
        HGrTexture texture = GrTextureCreate(image, IMG_FORMAT_RGB_565, {size[0], size[1]}, 1, 0x10);
        GrImageFree(image);
        // Without a device there is nothing to draw it with.
        if (!texture)
            return 0;
        TrnSetOverlayTexture(map->terrain, texture);
        HandleClose(texture);
        map->pathOverlayShown = 1;
    }
    TrnSetTextureMode(map->terrain, map->pathOverlayShown ? kTrnModeOverlay : kTrnModePlain);
    return map->pathOverlayShown;
}
