// The file readers and writers against ImageMagick and netpbm. Their files,
// with the pixels their own readers decode, are made at build time; the
// files we write are left for a check that decodes them with those tools
// after the image tests.
#include "ImgBlt.h"
#include "ImgBmp.h"
#include "ImgDds.h"
#include "ImgTga.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One file made by an outside tool, with what the probe must report and the pixels that tool's own
// reader decoded. Every channel must agree within `tolerance`.
struct ImgFileFixture {
    const char* name;
    uint32_t kind;  // 0 DDS, 1 TGA, 2 BMP
    ImgFormat format;
    uint32_t levels;
    ImgSize size;
    uint32_t tolerance;  // per channel
    const uint8_t* file;
    uint32_t bytes;
    // Four bytes per pixel, width times height pixels.
    const uint8_t* pixels;  // R, G, B, A, top row first
};

#include "ImgFileFixtures.inc"

// Returns the probe's result, which the test requires to be 1. The DDS probe's extra surface
// output is dropped.
int Probe(uint32_t kind, const uint8_t* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    uint32_t surface = 0;
    switch (kind) {
    case 0: return ImgDdsProbe(data, bytes, format, size, levels, &surface);
    case 1: return ImgTgaProbe(data, bytes, format, size, levels);
    default: return ImgBmpProbe(data, bytes, format, size, levels);
    }
}

void ReadFile(uint32_t kind, const uint8_t* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
              ImgBuffer image, uint32_t* palette) {
    switch (kind) {
    case 0: ImgDdsRead(data, bytes, format, size, levels, image, palette); break;
    case 1: ImgTgaRead(data, bytes, format, size, levels, image, palette); break;
    default: ImgBmpRead(data, bytes, format, size, levels, image, palette); break;
    }
}

// Blits a single level of any format, including block and paletted ones, to ARGB 8888 so that it
// can be compared with the fixture's pixels.
std::vector<uint32_t> ToArgb(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size) {
    std::vector<uint32_t> argb(size_t(size.width) * size.height);
    uint8_t* destination[1] = {reinterpret_cast<uint8_t*>(argb.data())};
    ImgBltImage(destination, nullptr, IMG_FORMAT_ARGB_8888, nullptr, image, palette, format, nullptr, size, 1, 0,
                nullptr);
    return argb;
}

// Small deterministic noise.
struct Noise {
    uint32_t state;
    uint8_t Next() {
        // Linear congruential step. Next returns bits 16 to 23 of the new state.
        state = state * 1103515245 + 12345;
        return uint8_t(state >> 16);
    }
};

}  // namespace

TEST(ImgFileTools, ReadsTheirFiles) {
    for (const ImgFileFixture& f : kImgFileFixtures) {
        SCOPED_TRACE(f.name);
        // These start at values the fixtures don't hold, so a probe that leaves them untouched
        // fails the checks below.
        ImgFormat format = IMG_FORMAT_COUNT;
        ImgSize size = {0, 0};
        uint32_t levels = 0;
        ASSERT_EQ(1, Probe(f.kind, f.file, f.bytes, &format, &size, &levels));
        EXPECT_EQ(f.format, format);
        EXPECT_EQ(f.size.width, size.width);
        EXPECT_EQ(f.size.height, size.height);
        EXPECT_EQ(f.levels, levels);
        uint32_t* palette = nullptr;
        // The palette from ImgAlloc is passed to both the reader and the blit.
        ImgBuffer image = ImgAlloc(format, size, 0, &palette);
        ReadFile(f.kind, f.file, f.bytes, format, size, levels, image, palette);
        std::vector<uint32_t> argb = ToArgb(image, palette, format, size);
        uint32_t worst = 0;
        for (size_t k = 0; k < argb.size(); ++k) {
            const uint8_t* theirs = f.pixels + k * 4;
            // Reordered to R, G, B, A to match the fixture's byte order.
            uint32_t ours[4] = {argb[k] >> 16 & 255, argb[k] >> 8 & 255, argb[k] & 255, argb[k] >> 24};
            // A transparent "DXT1" texel has no colour to compare.
            bool clear = (format == IMG_FORMAT_DXT1 && theirs[3] == 0);
            // Starting at c = 3 compares only alpha for a clear texel.
            for (uint32_t c = clear ? 3 : 0; c < 4; ++c) {
                uint32_t d = uint32_t(std::abs(int(ours[c]) - int(theirs[c])));
                worst = d > worst ? d : worst;
            }
        }
        EXPECT_LE(worst, f.tolerance);
        ImgFree(image);
    }
}

namespace {

// A file for the outside check: NAME.EXT as written, and NAME.src with
// {u32 format, width, height}, level 0's bytes and, for "P 8", the palette.
// The check reads the tool from the name (ImgFileOut-TOOL-...).
void Leave(const std::string& name, const char* extension, ImgFormat format, ImgSize size, uint32_t levels,
           uint32_t runs, const uint32_t* palette) {
    SCOPED_TRACE(name);
    // The seed depends on format and run length, so each file gets different bytes.
    Noise noise = {format * 7919 + runs};
    ImgBuffer image = ImgAlloc(format, size, 0);
    for (uint32_t level = 0; level < levels; ++level) {
        uint64_t bytes = ImgCalcLevelBytes(format, size, level);
        uint8_t value = 0;
        for (uint64_t k = 0; k < bytes; ++k) {
            // With runs 0 every byte is fresh noise. Otherwise a new value starts every `runs`
            // bytes, so runs 24 gives blocks of 24 equal bytes.
            if (!runs || k % runs == 0)
                value = noise.Next();
            image[level][k] = value;
        }
    }
    Array<uint8_t> out;
    int ok = 0;
    std::string ext = extension;
    // Any extension besides dds, tga and bmp, which is "rle" in this test, goes to the RLE writer.
    if (ext == "dds")
        ok = ImgDdsWrite(image, palette, format, size, levels, &out);
    else if (ext == "tga")
        ok = ImgTgaWrite(image, palette, format, size, levels, &out);
    else if (ext == "bmp")
        ok = ImgBmpWrite(image, palette, format, size, levels, &out);
    else
        ok = ImgRleWrite(image, palette, format, size, levels, &out);
    ASSERT_EQ(1, ok);
    std::string path = name + "." + ext;
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(out.Count(), fwrite(out.Data(), 1, out.Count(), file));
    EXPECT_EQ(0, fclose(file));
    // Only level 0 is written to the .src file, although every level was filled.
    file = fopen((name + ".src").c_str(), "wb");
    ASSERT_NE(nullptr, file);
    const uint32_t header[3] = {format, size.width, size.height};
    EXPECT_EQ(3u, fwrite(header, 4, 3, file));
    uint64_t bytes = ImgCalcLevelBytes(format, size, 0);
    EXPECT_EQ(bytes, fwrite(image[0], 1, size_t(bytes), file));
    if (palette) {
        EXPECT_EQ(256u, fwrite(palette, 4, 256, file));
    }
    EXPECT_EQ(0, fclose(file));
    ImgFree(image);
}

}  // namespace

// Each DDS is 16 by 8 with 4 levels. The TGA and BMP files are 11 by 6 with one level.
TEST(ImgFileTools, LeavesOursForTheirReaders) {
    static const struct {
        const char* label;
        ImgFormat format;
    } kDds[] = {
        {"DXT1", IMG_FORMAT_DXT1},           {"DXT3", IMG_FORMAT_DXT3},         {"DXT5", IMG_FORMAT_DXT5},
        {"ARGB8888", IMG_FORMAT_ARGB_8888}, {"XRGB8888", IMG_FORMAT_XRGB_8888}, {"RGB888", IMG_FORMAT_RGB_888},
        {"RGB565", IMG_FORMAT_RGB_565},     {"ARGB1555", IMG_FORMAT_ARGB_1555}, {"ARGB4444", IMG_FORMAT_ARGB_4444},
        {"L8", IMG_FORMAT_L_8},
    };
    for (const auto& d : kDds)
        Leave(std::string("ImgFileOut-magick-dds-") + d.label, "dds", d.format, {16, 8}, 4, 0, nullptr);

    // Both palettes share colours. The translucent one replaces the opaque alpha of 255 with
    // noise.
    uint32_t opaque[256], translucent[256];
    Noise noise = {77};
    for (uint32_t i = 0; i < 256; ++i) {
        opaque[i] = 0xff000000 | noise.Next() << 16 | noise.Next() << 8 | noise.Next();
        translucent[i] = (opaque[i] & 0xffffff) | uint32_t(noise.Next()) << 24;
    }
    static const struct {
        const char* label;
        ImgFormat format;
        bool translucent;
    } kTga[] = {
        {"ARGB8888", IMG_FORMAT_ARGB_8888, false}, {"ARGB1555", IMG_FORMAT_ARGB_1555, false},
        {"RGB888", IMG_FORMAT_RGB_888, false},     {"RGB555", IMG_FORMAT_RGB_555, false},
        {"L8", IMG_FORMAT_L_8, false},             {"P8", IMG_FORMAT_P_8, false},
        {"P8alpha", IMG_FORMAT_P_8, true},
    };
    for (const char* tool : {"magick", "netpbm"}) {
        for (const auto& t : kTga) {
            const uint32_t* palette = t.format == IMG_FORMAT_P_8 ? (t.translucent ? translucent : opaque) : nullptr;
            // Noise stays raw; runs of six bytes make run-length packets.
            for (uint32_t runs : {0u, 6u}) {
                std::string name = std::string("ImgFileOut-") + tool + "-tga-" + t.label + (runs ? "-runs" : "");
                // `runs` counts bytes here: six pixels are 6 × 32 / 8 = 24 bytes in ARGB 8888, 12
                // in RGB 555 and 6 in P 8.
                Leave(name, "tga", t.format, {11, 6}, 1, runs * ImgFormatBitsPerPixel(t.format) / 8, palette);
            }
        }
    }

    static const struct {
        const char* label;
        ImgFormat format;
        const char* extension;
        bool netpbm;  // bmptopnm takes 16 bits after a 40-byte header as 5-5-5
    } kBmp[] = {
        {"XRGB8888", IMG_FORMAT_XRGB_8888, "bmp", true}, {"RGB888", IMG_FORMAT_RGB_888, "bmp", true},
        {"RGB565", IMG_FORMAT_RGB_565, "bmp", false},    {"RGB555", IMG_FORMAT_RGB_555, "bmp", true},
        {"P8", IMG_FORMAT_P_8, "bmp", true},             {"P8rle", IMG_FORMAT_P_8, "rle", true},
    };
    for (const char* tool : {"magick", "netpbm"}) {
        for (const auto& b : kBmp) {
            // Only the RGB 565 file is withheld from netpbm.
            if (!b.netpbm && std::string(tool) == "netpbm")
                continue;
            const uint32_t* palette = b.format == IMG_FORMAT_P_8 ? opaque : nullptr;
            // Runs of 5 make the RLE8 code smaller than the rows, with
            // literals between them where a row ends.
            uint32_t runs = b.format == IMG_FORMAT_P_8 ? 5 : 0;
            // With 5-byte runs, an 11-pixel row holds two runs and one byte left over.
            Leave(std::string("ImgFileOut-") + tool + "-bmp-" + b.label, b.extension, b.format, {11, 6}, 1, runs,
                  palette);
        }
    }
}
