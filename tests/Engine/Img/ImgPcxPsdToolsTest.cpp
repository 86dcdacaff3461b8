/*
 * Checks the PCX, DCX and PSD code against files shared with outside tools, in both directions.
 * ReadsTheToolsFiles probes and reads each fixture from ImgPcxPsdFixtures.inc. It turns every
 * level into RGBA bytes with ToRgba and compares them with the pixels the fixture lists.
 * WritesFilesForTheTools goes the other way: it fills images from a pattern, writes them with each
 * writer, and leaves each file, its expected RGBA pixels and a line in ImgWrittenFiles.txt for the
 * tools' check. Level k is taken to have the size Halved gives, so a DCX file's pages are read as
 * a chain of ever smaller images.
 */
#include "ImgPcx.h"
#include "ImgPsd.h"
#include "ImgRaw.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One fixture. Kind chooses the probe and reader ("pcx", "dcx", anything else PSD), and rgba holds
// every page's expected pixels back to back, in the byte order ToRgba produces.
struct ImgToolFixture {
    const char* name;
    const char* kind;
    const uint8_t* file;
    uint32_t bytes;
    const uint8_t* rgba;  // the source image's pixels, every page
    uint32_t rgbaBytes;
};

#include "ImgPcxPsdFixtures.inc"

// One level as red, green, blue, alpha bytes.
Bytes ToRgba(const uint8_t* level, const uint32_t* palette, ImgFormat format, ImgSize size) {
    Bytes rgba;
    // c is built as 0xAARRGGBB, and the insert below splits it into R, G, B, A; for example,
    // 0xFF102030 gives 0x10, 0x20, 0x30, 0xFF.
    for (uint32_t i = 0; i < size.width * size.height; ++i) {
        uint32_t c = 0;
        switch (format) {
            case IMG_FORMAT_P_8:
                c = palette[level[i]];
                break;
            case IMG_FORMAT_L_8:
                c = 0xFF000000u | level[i] * 0x010101u;
                break;
            // Alpha-only levels are shown as an opaque grey of their value, the same as L 8.
            case IMG_FORMAT_A_8:
                c = 0xFF000000u | level[i] * 0x010101u;
                break;
            case IMG_FORMAT_RGB_888:
                // RGB 888 pixels are stored blue first, so level[3 * i] is blue and level[3 * i +
                // 2] is red.
                c = 0xFF000000u | level[3 * i + 2] << 16 | level[3 * i + 1] << 8 | level[3 * i];
                break;
            default:
                // Any other format is taken as four bytes holding one 32-bit 0xAARRGGBB value in
                // host byte order.
                memcpy(&c, level + 4 * i, 4);
                break;
        }
        rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
    }
    return rgba;
}

// Size of level number `level`: each side is shifted down and kept at least 1, so {8, 4} at level
// 3 gives {1, 0} and then {1, 1}.
ImgSize Halved(ImgSize size, uint32_t level) {
    ImgSize s = {size.width >> level, size.height >> level};
    return {s.width ? s.width : 1, s.height ? s.height : 1};
}

}  // namespace

TEST(ImgPcxPsdTools, ReadsTheToolsFiles) {
    for (const ImgToolFixture& f : kToolFixtures) {
        SCOPED_TRACE(f.name);
        ImgFormat format;
        ImgSize size;
        uint32_t levels;
        std::string kind = f.kind;
        auto probe = kind == "pcx" ? ImgPcxProbe : kind == "dcx" ? ImgDcxProbe : ImgPsdProbe;
        auto read = kind == "pcx" ? ImgPcxRead : kind == "dcx" ? ImgDcxRead : ImgPsdRead;
        // The probe must accept every fixture; the format, size and level count it returns then
        // size the buffer and drive the read.
        ASSERT_EQ(1, probe(f.file, f.bytes, &format, &size, &levels));
        uint32_t* palette = nullptr;
        // palette starts null and is passed to ImgAlloc, which may set it; ToRgba reads it only
        // for P 8 levels.
        ImgBuffer image = ImgAlloc(format, size, levels, &palette);
        read(f.file, f.bytes, format, size, levels, image, palette);
        Bytes got;
        for (uint32_t k = 0; k < levels; ++k) {
            ImgSize side = Halved(size, k);
            const uint32_t* colours = palette;
            uint32_t own[256];
            if (kind == "dcx" && format == IMG_FORMAT_P_8 && k + 1 < levels) {
                // Only the last page's palette stays; an earlier page's
                // indices go through the palette of its own PCX file.
                uint32_t begin, end;
                // The DCX table holds page k's offset at 4 + 4k. Page k ends at the next entry,
                // which exists because k is not the last page.
                memcpy(&begin, f.file + 4 + 4 * k, 4);
                memcpy(&end, f.file + 8 + 4 * k, 4);
                ImgFormat pageFormat;
                ImgSize pageSize;
                uint32_t pageLevels;
                ASSERT_EQ(1, ImgPcxProbe(f.file + begin, end - begin, &pageFormat, &pageSize, &pageLevels));
                // The lone page has a single level, and its own palette goes into own.
                ImgBuffer alone = ImgAlloc(pageFormat, pageSize, 1);
                ImgPcxRead(f.file + begin, end - begin, pageFormat, pageSize, 1, alone, own);
                // Reading the page alone must give the same indices as the DCX reader gave for
                // level k, so only the palette differs.
                EXPECT_EQ(0, memcmp(alone[0], image[k], side.width * side.height)) << k;
                ImgFree(alone);
                colours = own;
            }
            Bytes page = ToRgba(image[k], colours, format, side);
            got.insert(got.end(), page.begin(), page.end());
        }
        // All levels are compared in one vector, so a result that is too short or too long fails
        // as surely as a wrong pixel.
        EXPECT_EQ(Bytes(f.rgba, f.rgba + f.rgbaBytes), got);
        ImgFree(image);
    }
}

namespace {

// A file of ours and the pixels it was written from, listed for the check
// that reads it with the tools: name, kind, width, height, levels.
struct Written {
    // The list file, opened by the test and closed after its last case.
    FILE* list;
    // Writes the file and its pixels under name and name + ".rgba" in the current directory. A
    // failed fopen makes ASSERT_NE return from Add alone, before the list line is written, and the
    // test goes on to its next case.
    void Add(const std::string& name, const char* kind, ImgSize size, uint32_t levels, const Array<uint8_t>& file,
             const Bytes& rgba) {
        FILE* f = fopen(name.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fwrite(file.Data(), 1, file.Count(), f);
        fclose(f);
        f = fopen((name + ".rgba").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fwrite(rgba.data(), 1, rgba.size(), f);
        fclose(f);
        fprintf(list, "%s %s %u %u %u\n", name.c_str(), kind, size.width, size.height, levels);
    }
};

// Every level's pixels from a simple pattern; a palette of distinct colours.
ImgBuffer Pattern(ImgFormat format, ImgSize size, uint32_t levels, uint32_t** palette) {
    ImgBuffer image = ImgAlloc(format, size, levels, palette);
    for (uint32_t k = 0; k < levels; ++k) {
        // ImgCalcLevelBytes gives level k's byte count, so the pattern covers every byte of every
        // format, whatever its bytes per pixel.
        size_t n = size_t(ImgCalcLevelBytes(format, size, k));
        // For example, i = 7 on level 0 gives 259 + 3 = 262, stored as 6; the k * 11 term shifts
        // each level's pattern.
        for (size_t i = 0; i < n; ++i)
            image[k][i] = uint8_t(i * 37 + k * 11 + (i / 7) * 3);
    }
    // Runs only when ImgAlloc gave a palette. Green 255 - i differs for every i, so no two entries
    // match.
    if (*palette)
        for (uint32_t i = 0; i < 256; ++i)
            (*palette)[i] = 0xFF000000u | (i * 3 & 0xFF) << 16 | (255 - i) << 8 | (i * 7 & 0xFF);
    return image;
}

}  // namespace

TEST(ImgPcxPsdTools, WritesFilesForTheTools) {
    Written written = {fopen("ImgWrittenFiles.txt", "w")};
    ASSERT_NE(nullptr, written.list);
    // The DCX cases write one page per level: {8, 4} with 3 levels gives pages of 8 x 4, 4 x 2 and
    // 2 x 1.
    struct Case {
        const char* name;
        const char* kind;
        ImgFormat format;
        ImgSize size;
        uint32_t levels;
        // All the writers share this signature: image, palette, format, size, level count and
        // output, returning 1 when written.
        int (*write)(ImgBuffer, const uint32_t*, ImgFormat, ImgSize, uint32_t, Array<uint8_t>*);
    } cases[] = {
        {"ImgWritten-p8.pcx", "pcx", IMG_FORMAT_P_8, {5, 3}, 1, ImgPcxWrite},
        {"ImgWritten-l8.pcx", "pcx", IMG_FORMAT_L_8, {7, 2}, 1, ImgPcxWrite},
        {"ImgWritten-rgb.pcx", "pcx", IMG_FORMAT_RGB_888, {5, 3}, 1, ImgPcxWrite},
        {"ImgWritten-p8.dcx", "dcx", IMG_FORMAT_P_8, {8, 4}, 3, ImgDcxWrite},
        {"ImgWritten-rgb.dcx", "dcx", IMG_FORMAT_RGB_888, {8, 8}, 4, ImgDcxWrite},
        {"ImgWritten-rgb.psd", "psd", IMG_FORMAT_RGB_888, {5, 3}, 1, ImgPsdWrite},
        {"ImgWritten-l8.psd", "psd", IMG_FORMAT_L_8, {5, 3}, 1, ImgPsdWrite},
        {"ImgWritten-argb.psd", "psd", IMG_FORMAT_ARGB_8888, {5, 3}, 1, ImgPsdWrite},
        {"ImgWritten-argb.raw", "bgra", IMG_FORMAT_ARGB_8888, {5, 3}, 1, ImgRawWrite},
        {"ImgWritten-rgb.raw", "bgr", IMG_FORMAT_RGB_888, {5, 3}, 1, ImgRawWrite},
        {"ImgWritten-l8.raw", "gray", IMG_FORMAT_L_8, {5, 3}, 1, ImgRawWrite},
        {"ImgWritten-a8.raw", "gray", IMG_FORMAT_A_8, {5, 3}, 1, ImgRawWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t* palette = nullptr;
        ImgBuffer image = Pattern(c.format, c.size, c.levels, &palette);
        Array<uint8_t> file;
        // Writing must succeed. The test checks nothing more itself; the tools' check compares
        // each file with its .rgba file.
        ASSERT_EQ(1, c.write(image, palette, c.format, c.size, c.levels, &file));
        Bytes rgba;
        for (uint32_t k = 0; k < c.levels; ++k) {
            // The expected pixels come from the buffer just written, through the same ToRgba and
            // Halved that the reading test uses.
            Bytes page = ToRgba(image[k], palette, c.format, Halved(c.size, k));
            rgba.insert(rgba.end(), page.begin(), page.end());
        }
        written.Add(c.name, c.kind, c.size, c.levels, file, rgba);
        ImgFree(image);
    }
    fclose(written.list);
}
