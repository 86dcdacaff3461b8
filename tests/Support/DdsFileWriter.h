#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A DDS file of white "DXT1" blocks, laid out as published: "DDS ", the
// 124-byte header with its 32-byte pixel format, then the levels from the
// largest.
inline std::string DdsWhiteDxt1(uint32_t width, uint32_t height, uint32_t levels) {
    std::string out = "DDS ";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char(v >> (8 * i));
    };
    u32(124);
    u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);
    u32(height);
    u32(width);
    u32(((width + 3) / 4) * ((height + 3) / 4) * 8);
    u32(0);
    u32(levels);
    for (int i = 0; i < 11; ++i)
        u32(0);
    u32(32);
    u32(0x4);
    out += "DXT1";
    for (int i = 0; i < 5; ++i)
        u32(0);
    u32(0x1000 | 0x8 | 0x400000);
    for (int i = 0; i < 4; ++i)
        u32(0);
    const char block[8] = {char(0xFF), char(0xFF), 0, 0, 0, 0, 0, 0};
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        for (uint32_t b = 0; b < ((w + 3) / 4) * ((h + 3) / 4); ++b)
            out.append(block, 8);
    }
    return out;
}

// A one-level DDS file of "DXT1" blocks, each block one solid colour:
// blockColour(column, row) gives it as 0xRRGGBB, kept in 5-6-5 bits. Sides
// are multiples of 4.
template <class BlockColour>
std::string DdsSolidBlocksDxt1(uint32_t width, uint32_t height, BlockColour blockColour) {
    std::string out = DdsWhiteDxt1(width, height, 1);
    out.resize(out.size() - ((width + 3) / 4) * ((height + 3) / 4) * 8);
    for (uint32_t row = 0; row < height / 4; ++row)
        for (uint32_t column = 0; column < width / 4; ++column) {
            const uint32_t rgb = blockColour(column, row);
            const uint16_t c = uint16_t((rgb >> 19 & 0x1f) << 11 | (rgb >> 10 & 0x3f) << 5 | (rgb >> 3 & 0x1f));
            // Colour 0 above colour 1 keeps the block opaque; every index 0.
            const char block[8] = {char(c & 0xff), char(c >> 8), 0, 0, 0, 0, 0, 0};
            out.append(block, 8);
        }
    return out;
}

// The same in "DXT3" blocks (each an opaque explicit alpha half, then the
// colour half), the form terrain textures take.
template <class BlockColour>
std::string DdsSolidBlocksDxt3(uint32_t width, uint32_t height, BlockColour blockColour) {
    std::string out = DdsWhiteDxt1(width, height, 1);
    out.resize(out.size() - ((width + 3) / 4) * ((height + 3) / 4) * 8);
    const uint32_t linearSize = ((width + 3) / 4) * ((height + 3) / 4) * 16;
    for (int i = 0; i < 4; ++i)
        out[20 + i] = char(linearSize >> (8 * i));
    out.replace(84, 4, "DXT3");
    for (uint32_t row = 0; row < height / 4; ++row)
        for (uint32_t column = 0; column < width / 4; ++column) {
            const uint32_t rgb = blockColour(column, row);
            const uint16_t c = uint16_t((rgb >> 19 & 0x1f) << 11 | (rgb >> 10 & 0x3f) << 5 | (rgb >> 3 & 0x1f));
            out.append(8, char(0xFF));
            const char block[8] = {char(c & 0xff), char(c >> 8), 0, 0, 0, 0, 0, 0};
            out.append(block, 8);
        }
    return out;
}

// A DDS file of one level of uncompressed "ARGB 8888" pixels, rows from the
// top: "DDS ", the header with the RGB and alpha masks, then the pixels.
inline std::string DdsArgb8888(uint32_t width, uint32_t height, const uint32_t* pixels) {
    std::string out = "DDS ";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char(v >> (8 * i));
    };
    u32(124);
    u32(0x1 | 0x2 | 0x4 | 0x8 | 0x1000);
    u32(height);
    u32(width);
    u32(width * 4);
    u32(0);
    u32(0);
    for (int i = 0; i < 11; ++i)
        u32(0);
    u32(32);
    u32(0x40 | 0x1);
    u32(0);
    u32(32);
    u32(0x00FF0000);
    u32(0x0000FF00);
    u32(0x000000FF);
    u32(0xFF000000);
    u32(0x1000);
    for (int i = 0; i < 4; ++i)
        u32(0);
    for (uint32_t i = 0; i < width * height; ++i)
        u32(pixels[i]);
    return out;
}

// The same picture given by pixel(x, y) as 0xAARRGGBB, rows from the top.
template <class Pixel>
std::string DdsArgbPicture(uint32_t width, uint32_t height, Pixel pixel) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = pixel(x, y);
    return DdsArgb8888(width, height, pixels.data());
}
