#include "GrBuild.h"
#include "GrDevice.h"
#include "GrImage.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "WaterLocal.h"
#include <cmath>
#include <cstring>

// The water's generated textures and its reflection target. Every texture
// is made once per build of the surface; only the absorption colour is
// rewritten in place when the environment changes it.

constexpr uint32_t kTexAdopt = 0x1, kTexWritable = 0x40;

// Both sides halve per level down to 1 x 1, so a 256 x 4 chain has nine.
static ImgSize LevelSize(ImgSize size, uint32_t level) {
    const uint32_t w = size.width >> level, h = size.height >> level;
    return {w ? w : 1, h ? h : 1};
}

ImgBuffer WaterFresnelImage(uint32_t* levels) {
    const ImgSize size = {256, 4};
    *levels = GrImageLevelCount(size);
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_A_8, size, *levels, nullptr);
    for (uint32_t level = 0; level < *levels; ++level) {
        const ImgSize s = LevelSize(size, level);
        for (uint32_t row = 0; row < s.height; ++row)
            for (uint32_t i = 0; i < s.width; ++i) {
                const double base = 1.0 + double(i) / s.width;
                image[level][row * s.width + i] = uint8_t(std::floor(255.0 / std::pow(base, 8)));
            }
    }
    return image;
}

// The sun's glint: full at the centre, gone a little past 0.6 of a side.
ImgBuffer WaterHighlightImage(uint32_t* levels) {
    const ImgSize size = {256, 256};
    *levels = GrImageLevelCount(size);
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_L_8, size, *levels, nullptr);
    for (uint32_t level = 0; level < *levels; ++level) {
        const uint32_t n = size.width >> level;
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                const double x = double(i) / n - 0.5, y = double(j) / n - 0.5;
                const double r = std::sqrt(x * x + y * y);
                double value = std::pow(1.0 - r * 1.6666666, 8) * 255.0;
                value = value < 0 ? 0 : value > 255 ? 255 : value;
                image[level][j * n + i] = uint8_t(std::floor(value));
            }
    }
    return image;
}

// Four crossing wave trains as signed offsets; each smaller level is
// weaker by a quarter so that distant water calms down. i runs along a
// row, j down the rows; du is the first byte of a texel.
ImgBuffer WaterBumpImage(uint32_t* levels) {
    const ImgSize size = {256, 256};
    *levels = GrImageLevelCount(size);
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_VU_88, size, *levels, nullptr);
    double k = 1.0;
    for (uint32_t level = 0; level < *levels; ++level, k *= 0.75) {
        const uint32_t n = size.width >> level;
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                const double d = double(i) / n - 0.5, c = double(j) / n - 0.5;
                const double a1 = (0.85 * c - d) * 150, a2 = (0.85 * d - c) * 80;
                const double a3 = (c + d) * 140, a4 = (c + d) * 55;
                const double du =
                    k * (24 * std::cos(a3) + 32 * std::cos(a2) + 24 * std::cos(a1) + 32 * std::cos(a4));
                const double dv =
                    k * (24 * std::sin(a3) + 32 * std::sin(a2) + 24 * std::sin(a1) + 32 * std::sin(a4));
                uint8_t* texel = image[level] + 2 * (j * n + i);
                texel[0] = uint8_t(int8_t(std::floor(du + 0.5)));
                texel[1] = uint8_t(int8_t(std::floor(dv + 0.5)));
            }
    }
    return image;
}

HGrTexture WaterCreateFresnelTexture() {
    uint32_t levels = 0;
    ImgBuffer image = WaterFresnelImage(&levels);
    return GrTextureCreate(image, IMG_FORMAT_A_8, {256, 4}, levels, kTexAdopt);
}

HGrTexture WaterCreateHighlightTexture() {
    uint32_t levels = 0;
    ImgBuffer image = WaterHighlightImage(&levels);
    return GrTextureCreate(image, IMG_FORMAT_L_8, {256, 256}, levels, kTexAdopt);
}

HGrTexture WaterCreateBumpTexture() {
    uint32_t levels = 0;
    ImgBuffer image = WaterBumpImage(&levels);
    return GrTextureCreate(image, IMG_FORMAT_VU_88, {256, 256}, levels, kTexAdopt);
}

static ImgBuffer SolidImage(const uint8_t colour[4]) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {4, 4}, 1, nullptr);
    for (uint32_t i = 0; i < 16; ++i)
        memcpy(image[0] + 4 * i, colour, 4);
    return image;
}

HGrTexture WaterCreateSolid(const uint8_t colour[4]) {
    return GrTextureCreate(SolidImage(colour), IMG_FORMAT_ARGB_8888, {4, 4}, 1, kTexAdopt | kTexWritable);
}

// The materials hold the texture, so it is rewritten rather than replaced.
void WaterFillSolid(HGrTexture texture, const uint8_t colour[4]) {
    HGrTexture source = GrTextureCreate(SolidImage(colour), IMG_FORMAT_ARGB_8888, {4, 4}, 1, kTexAdopt);
    GrTextureBltFull(texture, {0, 0}, source, 0);
    HandleClose(source);
}

static uint32_t FloorLog2(uint32_t x) {
    uint32_t n = 0;
    while (x >>= 1)
        ++n;
    return n;
}

void WaterTargetSize(uint32_t screenWidth, uint32_t screenHeight, uint32_t highDetail, uint32_t* width,
                     uint32_t* height) {
    uint32_t w = 0, h = 0;
    if (screenWidth > 1 && screenHeight > 1) {
        const uint32_t lw = FloorLog2(screenWidth), lh = FloorLog2(screenHeight);
        if (highDetail) {
            w = 1u << lw, h = 1u << lh;
            w = w > 1024 ? 1024 : w, h = h > 512 ? 512 : h;
        } else {
            w = 1u << (lw - 1), h = 1u << (lh - 1);
            w = w > 512 ? 512 : w, h = h > 256 ? 256 : h;
        }
    }
    // Square at most in height, and no flatter than 8 to 1.
    if (w < h)
        h = w;
    else if (8 * h < w)
        w = 8 * h;
    *width = w;
    *height = h;
}

uint32_t MapWaterSetReflectionTexture(MapWater* water) {
    ASSERT(water);
    // Cards with less video memory cannot hold the large target beside the
    // scene: such a card drops to low detail for the rest of the run.
    if (water->highDetail && GrDeviceGetCurrentSetting(nullptr, 25) < 0x4000000u)
        water->highDetail = 0;
    uint32_t width = 0, height = 0;
    WaterTargetSize(GrDeviceGetCurrentSetting(nullptr, 10), GrDeviceGetCurrentSetting(nullptr, 11),
                    water->highDetail, &width, &height);
    if (water->target && width == water->targetWidth && height == water->targetHeight)
        return 0;
    HandleCloseIfSet(water->target);
    water->target = nullptr;
    water->targetWidth = width;
    water->targetHeight = height;
    if (width && height)
        water->target = GrTextureCreateTarget({width, height}, 1);
    return 1;
}
