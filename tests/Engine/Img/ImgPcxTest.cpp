/*
 * Tests the PCX reader and writer and the DCX container built from PCX pages. Helpers build files
 * by hand: a 128-byte header, a trailing 256-colour block after its marker, square palette pages,
 * and a DCX offset table followed by its pages. Writer tests check exact bytes for runs, planes
 * and palettes. Reader tests probe first and then read into a buffer sized from the probe's
 * answers, an order every read here keeps. Probe tests change one thing in a file that is
 * otherwise accepted, and the death test covers a call that ends the process.
 */
#include "ImgPcx.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the writer's output into a vector so it can be indexed and compared whole.
Bytes ToBytes(const Array<uint8_t>& a) {
    return Bytes(a.Data(), a.Data() + a.Count());
}

// A one-level image with its palette (for "P 8"), filled from bytes.
struct Image {
    ImgBuffer buffer = nullptr;
    uint32_t* palette = nullptr;
    // Only level 0 is filled from pixels, which must be no longer than that level; any further
    // levels stay as allocated.
    Image(ImgFormat format, ImgSize size, const Bytes& pixels, uint32_t levels = 1) {
        buffer = ImgAlloc(format, size, levels, &palette);
        memcpy(buffer[0], pixels.data(), pixels.size());
        // Palette entry i is (i, 255 - i, i ^ 0x5A) and opaque, so entry 0 is 0xFF00FF5A.
        if (palette)
            for (uint32_t i = 0; i < 256; ++i)
                palette[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | (i ^ 0x5A);
    }
    ~Image() { ImgFree(buffer); }
};

// A little-endian 16-bit field, the way these headers store sizes and counts.
uint32_t U16(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}

// A PCX header as ZSoft describes it; the rows and palette block follow.
Bytes Header(uint32_t width, uint32_t height, uint32_t planes, uint32_t paletteInfo) {
    // Every byte not set here stays 0: x min, y min, the 16-colour header palette and the reserved
    // byte at 64, all of which the probe tests rely on.
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    // The header stores the last column and row, so a 2 x 1 image has x max 1 and y max 0.
    h[8] = uint8_t(width - 1);
    h[9] = uint8_t((width - 1) >> 8);
    h[10] = uint8_t(height - 1);
    h[11] = uint8_t((height - 1) >> 8);
    h[65] = uint8_t(planes);
    // Bytes per line equals the width, one byte per pixel in each plane.
    h[66] = uint8_t(width);
    h[67] = uint8_t(width >> 8);
    h[68] = uint8_t(paletteInfo);
    return h;
}

void AddPalette(Bytes* file) {
    // A palette block is the marker 12 and 768 colour bytes, 769 in all; entry i is (i, 3i mod
    // 256, 255 - i), so entry 1 is (1, 3, 254).
    file->push_back(12);
    for (uint32_t i = 0; i < 256; ++i) {
        file->push_back(uint8_t(i));
        file->push_back(uint8_t(i * 3));
        file->push_back(uint8_t(255 - i));
    }
}

int Probe(const Bytes& file, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    return ImgPcxProbe(file.data(), uint32_t(file.size()), format, size, levels);
}

}  // namespace

TEST(ImgPcx, WritesTwoEqualPaletteIndicesAsOneRun) {
    Image image(IMG_FORMAT_P_8, {2, 1}, {5, 5});
    Array<uint8_t> out;
    ASSERT_EQ(1, ImgPcxWrite(image.buffer, image.palette, IMG_FORMAT_P_8, {2, 1}, 1, &out));
    Bytes file = ToBytes(out);
    // The header, the run 0xC2 5 that covers both pixels, and 769 palette bytes.
    ASSERT_EQ(128u + 2 + 769, file.size());
    EXPECT_EQ(10, file[0]);
    EXPECT_EQ(5, file[1]);
    EXPECT_EQ(1, file[2]);
    EXPECT_EQ(8, file[3]);
    // x max 1 and y max 0 give the 2 x 1 size; one plane of 2 bytes per line and palette info 1
    // follow.
    EXPECT_EQ(1u, U16(file, 8));
    EXPECT_EQ(0u, U16(file, 10));
    EXPECT_EQ(1, file[65]);
    EXPECT_EQ(2u, U16(file, 66));
    EXPECT_EQ(1u, U16(file, 68));
    // 0xC0 | 2 is a run of two, followed by the value it repeats; then comes the palette marker
    // 12.
    EXPECT_EQ(0xC2, file[128]);
    EXPECT_EQ(5, file[129]);
    EXPECT_EQ(12, file[130]);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = image.palette[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(uint8_t(c >> 16), file[131 + 3 * i]);
        EXPECT_EQ(uint8_t(c >> 8), file[132 + 3 * i]);
        EXPECT_EQ(uint8_t(c), file[133 + 3 * i]);
        // The header's 16-colour palette at bytes 16 to 63 holds entries 240 to 255, so entry 240
        // is at byte 16 and entry 255 at byte 61.
        if (i >= 240) {
            EXPECT_EQ(0, memcmp(&file[131 + 3 * i], &file[16 + 3 * (i - 240)], 3));
        }
    }
}

TEST(ImgPcx, EncodesRunsOfAtMostSixtyThreeAndHighSingles) {
    // A value of 0xC0 or more must be written as a run of one even when alone, while 0xBF stays a
    // literal. Seventy equal bytes split into 63 (0xFF) and 7 (0xC7).
    struct Case {
        Bytes row;
        Bytes encoded;
    } cases[] = {
        {{0xC5}, {0xC1, 0xC5}},
        {{0xBF}, {0xBF}},
        {{1, 2, 2}, {1, 0xC2, 2}},
        {Bytes(70, 9), {0xFF, 9, 0xC7, 9}},
        {Bytes(63, 0xC0), {0xFF, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.row));
        ImgSize size = {uint32_t(c.row.size()), 1};
        Image image(IMG_FORMAT_L_8, size, c.row);
        Array<uint8_t> out;
        // No palette is passed for L 8; the writer still appends its 769-byte grey block, which
        // the size check expects.
        ASSERT_EQ(1, ImgPcxWrite(image.buffer, nullptr, IMG_FORMAT_L_8, size, 1, &out));
        Bytes file = ToBytes(out);
        ASSERT_EQ(128 + c.encoded.size() + 769, file.size());
        EXPECT_EQ(c.encoded, Bytes(file.begin() + 128, file.end() - 769));
    }
}

TEST(ImgPcx, WritesRgbAsThreePlanesWithoutPalette) {
    // Two pixels stored blue, green, red: (r 1, g 2, b 3) and (r 1, g 4, b 3).
    Image image(IMG_FORMAT_RGB_888, {2, 1}, {3, 2, 1, 3, 4, 1});
    Array<uint8_t> out;
    ASSERT_EQ(1, ImgPcxWrite(image.buffer, nullptr, IMG_FORMAT_RGB_888, {2, 1}, 1, &out));
    Bytes file = ToBytes(out);
    // Three planes and palette info 1, but the header palette is all zero and no palette block
    // follows the data.
    EXPECT_EQ(3, file[65]);
    EXPECT_EQ(1u, U16(file, 68));
    EXPECT_EQ(Bytes(48, 0), Bytes(file.begin() + 16, file.begin() + 64));
    // Each row is written plane by plane, red, green, blue: red {1, 1} becomes 0xC2 1, green is
    // the literals 2 and 4, and blue {3, 3} becomes 0xC2 3.
    EXPECT_EQ((Bytes{0xC2, 1, 2, 4, 0xC2, 3}), Bytes(file.begin() + 128, file.end()));
}

TEST(ImgPcx, WritesGreyWithRamp) {
    Image image(IMG_FORMAT_L_8, {1, 1}, {7});
    Array<uint8_t> out;
    ASSERT_EQ(1, ImgPcxWrite(image.buffer, nullptr, IMG_FORMAT_L_8, {1, 1}, 1, &out));
    Bytes file = ToBytes(out);
    ASSERT_EQ(128u + 1 + 769, file.size());
    // Grey images use palette info 2, a header palette of greys 240 to 255, and a trailing ramp in
    // which entry i is (i, i, i).
    EXPECT_EQ(2u, U16(file, 68));
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(240 + i, file[16 + 3 * i + c]);
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(i, file[130 + 3 * i + c]);
}

TEST(ImgPcx, RefusesOtherFormatsAndLevelCounts) {
    Image argb(IMG_FORMAT_ARGB_8888, {1, 1}, {1, 2, 3, 4});
    Image grey(IMG_FORMAT_L_8, {2, 2}, {1, 2, 3, 4}, 2);
    Array<uint8_t> out;
    // ARGB 8888 and a two-level image are both refused with 0.
    EXPECT_EQ(0, ImgPcxWrite(argb.buffer, nullptr, IMG_FORMAT_ARGB_8888, {1, 1}, 1, &out));
    EXPECT_EQ(0, ImgPcxWrite(grey.buffer, nullptr, IMG_FORMAT_L_8, {2, 2}, 2, &out));
    // The refused writes leave out empty.
    EXPECT_EQ(0u, out.Count());
}

TEST(ImgPcx, RoundTripsEveryFormat) {
    struct Case {
        ImgFormat format;
        uint32_t bytesPerPixel;
    } cases[] = {{IMG_FORMAT_P_8, 1}, {IMG_FORMAT_L_8, 1}, {IMG_FORMAT_RGB_888, 3}};
    // The odd width of 67 and the 70-byte stretches of 0xC9 are runs longer than a row and than
    // 63, and 0xC9 alone also needs run encoding, so the round trip crosses every encoding rule.
    ImgSize size = {67, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Bytes pixels(size_t(size.width) * size.height * c.bytesPerPixel);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i % 97 < 70 ? 0xC9 : i * 7);
        Image image(c.format, size, pixels);
        Array<uint8_t> out;
        ASSERT_EQ(1, ImgPcxWrite(image.buffer, image.palette, c.format, size, 1, &out));
        Bytes file = ToBytes(out);
        ImgFormat format;
        ImgSize got;
        uint32_t levels;
        // The probe must report the written format, the same size and a single level.
        ASSERT_EQ(1, Probe(file, &format, &got, &levels));
        EXPECT_EQ(c.format, format);
        EXPECT_EQ(size.width, got.width);
        EXPECT_EQ(size.height, got.height);
        EXPECT_EQ(1u, levels);
        uint32_t* palette = nullptr;
        ImgBuffer back = ImgAlloc(format, got, 1, &palette);
        ImgPcxRead(file.data(), uint32_t(file.size()), format, got, 1, back, palette);
        EXPECT_EQ(0, memcmp(back[0], pixels.data(), pixels.size()));
        if (palette) {
            // All 1024 palette bytes, alpha included, must come back unchanged.
            EXPECT_EQ(0, memcmp(palette, image.palette, 1024));
        }
        ImgFree(back);
    }
}

TEST(ImgPcx, ProbeRefusesUnreadableHeaders) {
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"manufacturer", 0, 11}, {"version 4", 1, 4},  {"encoding", 2, 0},     {"4 bits", 3, 4},
        {"reserved byte", 64, 1}, {"2 planes", 65, 2}, {"4 planes", 65, 4},   {"bytes per line", 66, 3},
        {"palette info 0", 68, 0}, {"x min above x max", 4, 5},
    };
    // A 2 x 2 grey image with no trailing palette is accepted as L 8; each case below changes one
    // byte of it.
    Bytes good = Header(2, 2, 1, 2);
    good.insert(good.end(), {0xC2, 1, 0xC2, 2});
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    ASSERT_EQ(1, Probe(good, &format, &size, &levels));
    EXPECT_EQ(IMG_FORMAT_L_8, format);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        file[c.at] = c.value;
        EXPECT_EQ(0, Probe(file, &format, &size, &levels));
    }
}

TEST(ImgPcx, ProbeRefusesShortFilesMissingPalettesAndHugeSizes) {
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    // 1 x 1 with palette info 1 and one plane reads as P 8, and so needs the marker 12 exactly 769
    // bytes before the end.
    Bytes noMarker = Header(1, 1, 1, 1);
    noMarker.push_back(3);
    AddPalette(&noMarker);
    ASSERT_EQ(1, Probe(noMarker, &format, &size, &levels));
    EXPECT_EQ(IMG_FORMAT_P_8, format);
    // Changing that marker to 13 makes the same file unreadable.
    noMarker[noMarker.size() - 769] = 13;
    EXPECT_EQ(0, Probe(noMarker, &format, &size, &levels));

    // Three planes of 4 rows need at least 12 bytes after the header.
    Bytes rgb = Header(1, 4, 3, 1);
    rgb.insert(rgb.end(), 11, 0);
    EXPECT_EQ(0, Probe(rgb, &format, &size, &levels));
    rgb.push_back(0);
    EXPECT_EQ(1, Probe(rgb, &format, &size, &levels));

    Bytes cut = Header(1, 1, 1, 2);
    // A 127-byte file, not even a whole header.
    cut.pop_back();
    EXPECT_EQ(0, Probe(cut, &format, &size, &levels));

    // 65,536 x 65,536: a few bytes of runs may not claim 12 GiB.
    Bytes huge = Header(65536, 65536, 3, 1);
    // Bytes 66 and 67 are set to 0, the low 16 bits of 65,536, so bytes per line is 0.
    huge[66] = huge[67] = 0;
    EXPECT_EQ(0, Probe(huge, &format, &size, &levels));
    Bytes wide = Header(20000, 1, 1, 2);
    // Four 0xFF bytes decode to at most two runs of 63 bytes, far from the 20,000 bytes that one
    // row needs.
    wide.insert(wide.end(), 4, 0xFF);
    EXPECT_EQ(0, Probe(wide, &format, &size, &levels));
}

TEST(ImgPcx, RunsStopAtPlaneRowsAndMissingBytesReadAsZero) {
    // 3 x 2 grey: a run of 5 in row 0 is cut after 3; row 1 starts afresh
    // with a count of 0 (stores nothing), the literal 8, then the data ends.
    Bytes file = Header(3, 2, 1, 2);
    file.insert(file.end(), {0xC5, 4, 0xC0, 0x77, 8});
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    ASSERT_EQ(1, Probe(file, &format, &size, &levels));
    ImgBuffer image = ImgAlloc(format, size, 1);
    // 0xEE shows which bytes the reader wrote: all six must change, the ones with no data behind
    // them to 0.
    memset(image[0], 0xEE, 6);
    ImgPcxRead(file.data(), uint32_t(file.size()), format, size, 1, image, nullptr);
    EXPECT_EQ((Bytes{4, 4, 4, 8, 0, 0}), Bytes(image[0], image[0] + 6));
    ImgFree(image);

    // A count byte as the last byte repeats 0.
    Bytes rgb = Header(2, 1, 3, 1);
    // Red takes 0xC2 9. Green gets a count with no value byte after it, so it repeats 0 twice, and
    // blue has no data left.
    rgb.insert(rgb.end(), {0xC2, 9, 0xC2});
    ASSERT_EQ(1, Probe(rgb, &format, &size, &levels));
    image = ImgAlloc(format, size, 1);
    memset(image[0], 0xEE, 6);
    ImgPcxRead(rgb.data(), uint32_t(rgb.size()), format, size, 1, image, nullptr);
    // Pixels are stored blue, green, red, so each pixel reads 0, 0, 9.
    EXPECT_EQ((Bytes{0, 0, 9, 0, 0, 9}), Bytes(image[0], image[0] + 6));
    ImgFree(image);
}

namespace {

// A DCX file of the given pages, offsets after a table of `slots` entries.
Bytes Dcx(const std::vector<Bytes>& pages, size_t slots) {
    // The table is zeroed, so slots past the pages stay 0. With slots = pages + 1 the offsets end
    // in a 0 entry; slots must be at least the number of pages.
    Bytes file(4 + 4 * slots, 0);
    uint32_t magic = 0x3ADE68B1;
    memcpy(file.data(), &magic, 4);
    for (size_t k = 0; k < pages.size(); ++k) {
        // Offsets count from the start of the file and are taken before the page is appended.
        uint32_t offset = uint32_t(file.size());
        memcpy(&file[4 + 4 * k], &offset, 4);
        file.insert(file.end(), pages[k].begin(), pages[k].end());
    }
    return file;
}

Bytes GreyPage(uint32_t side, uint8_t value) {
    // Palette info 1 and one plane make a P 8 page. Each row is one run of side bytes of value +
    // y, so side must stay at most 63.
    Bytes page = Header(side, side, 1, 1);
    for (uint32_t y = 0; y < side; ++y)
        page.insert(page.end(), {uint8_t(0xC0 | side), uint8_t(value + y)});
    AddPalette(&page);
    return page;
}

int DcxProbe(const Bytes& file, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    return ImgDcxProbe(file.data(), uint32_t(file.size()), format, size, levels);
}

}  // namespace

TEST(ImgDcx, ReadsPagesAsLevelsKeepingTheLastPalette) {
    Bytes last = GreyPage(2, 30);
    last[last.size() - 768] = 0x42;  // entry 0's red
    // Pages of 8, 4 and 2 form a chain read as one 8 x 8 image of three levels; the fourth slot is
    // the 0 entry after the three offsets.
    Bytes file = Dcx({GreyPage(8, 10), GreyPage(4, 20), last}, 4);
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    ASSERT_EQ(1, DcxProbe(file, &format, &size, &levels));
    EXPECT_EQ(IMG_FORMAT_P_8, format);
    EXPECT_EQ(8u, size.width);
    EXPECT_EQ(8u, size.height);
    ASSERT_EQ(3u, levels);
    uint32_t* palette = nullptr;
    ImgBuffer image = ImgAlloc(format, size, levels, &palette);
    ImgDcxRead(file.data(), uint32_t(file.size()), format, size, levels, image, palette);
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t side = 8 >> k;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                EXPECT_EQ(10 * (k + 1) + y, image[k][y * side + x]) << k;
    }
    // Entry 0 is (0x42, 0, 255), which only the last page's palette has; entry 1 is (1, 3, 254).
    EXPECT_EQ(0xFF4200FFu, palette[0]);
    EXPECT_EQ(0xFF0103FEu, palette[1]);
    ImgFree(image);
}

TEST(ImgDcx, ProbeRefusesPagesThatAreNotLevels) {
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    // Two 8 x 8 pages: the second is not half the size of the first.
    EXPECT_EQ(0, DcxProbe(Dcx({GreyPage(8, 1), GreyPage(8, 1)}, 3), &format, &size, &levels));
    // Two 1 x 1 pages after a 2 x 2 one: more levels than the chain has.
    EXPECT_EQ(0, DcxProbe(Dcx({GreyPage(2, 1), GreyPage(1, 1), GreyPage(1, 1)}, 4), &format, &size, &levels));
    Bytes swapped = Dcx({GreyPage(8, 1), GreyPage(4, 1)}, 3);
    uint32_t a, b;
    memcpy(&a, &swapped[4], 4);
    memcpy(&b, &swapped[8], 4);
    memcpy(&swapped[4], &b, 4);
    memcpy(&swapped[8], &a, 4);
    // Swapping the first two offsets puts the 4 x 4 page before the 8 x 8 one.
    EXPECT_EQ(0, DcxProbe(swapped, &format, &size, &levels));
    // A table holding only its 0 entry has no pages.
    EXPECT_EQ(0, DcxProbe(Dcx({}, 1), &format, &size, &levels));
    // A table that runs into the end of the data, with and without pages.
    Bytes table(12, 0);
    uint32_t magic = 0x3ADE68B1, offset = 100;
    memcpy(table.data(), &magic, 4);
    memcpy(&table[4], &offset, 4);
    memcpy(&table[8], &offset, 4);
    // Both entries point to 100 in a 12-byte file, and no 0 entry ends the table.
    EXPECT_EQ(0, DcxProbe(table, &format, &size, &levels));
    // A page offset inside the table.
    Bytes early = Dcx({GreyPage(1, 1)}, 2);
    // Offset 4 points into the table itself.
    early[4] = 4;
    EXPECT_EQ(0, DcxProbe(early, &format, &size, &levels));
}

// The last page runs to the end of the file: an offset past that end must
// be refused, not read as a page whose length wrapped.
TEST(ImgDcx, ProbeRefusesALastPageThatStartsPastTheEnd) {
    // One page in two slots and two pages in three slots, so each table ends in a 0 entry.
    Bytes one = Dcx({GreyPage(4, 1)}, 2);
    Bytes two = Dcx({GreyPage(4, 1), GreyPage(2, 1)}, 3);
    uint32_t twoSize = uint32_t(two.size());
    static const struct {
        const char* name;
        const Bytes* file;
        uint32_t at;  // the table entry changed
        uint32_t offset;
    } kCases[] = {
        {"the only page, one past the end", &one, 4, uint32_t(one.size()) + 1},
        {"the only page, far past the end", &one, 4, 0x7FFFFFF0u},
        {"the only page, at the end", &one, 4, uint32_t(one.size())},
        {"the last of two, past the end", &two, 8, twoSize + 200},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes file = *c.file;
        // Only the chosen table entry is overwritten with the bad offset.
        memcpy(&file[c.at], &c.offset, 4);
        // The outputs start as sentinels, so the checks below show that the refused probe left
        // them unchanged.
        ImgFormat format = IMG_FORMAT_COUNT;
        ImgSize size = {0, 0};
        uint32_t levels = 0;
        LogWatch log;
        EXPECT_EQ(0, DcxProbe(file, &format, &size, &levels));
        // The refusal must be logged once, naming the probe and the page.
        EXPECT_EQ(1, log.Count(L"ImgDcxProbe(): page"));
        EXPECT_EQ(1, log.Count(L"lies outside"));
        EXPECT_EQ(IMG_FORMAT_COUNT, format);
        EXPECT_EQ(0u, levels);
    }
    // The same files as written are read.
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    EXPECT_EQ(1, DcxProbe(one, &format, &size, &levels));
    EXPECT_EQ(1, DcxProbe(two, &format, &size, &levels));
    // Pages of 4 x 4 and 2 x 2 read as two levels.
    EXPECT_EQ(2u, levels);
}

TEST(ImgDcx, WritesTableAndPages) {
    uint32_t* palette = nullptr;
    ImgBuffer image = ImgAlloc(IMG_FORMAT_P_8, {4, 4}, 3, &palette);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | i;
    memset(image[0], 1, 16);
    memset(image[1], 2, 4);
    memset(image[2], 3, 1);
    Array<uint8_t> out;
    ASSERT_EQ(1, ImgDcxWrite(image, palette, IMG_FORMAT_P_8, {4, 4}, 3, &out));
    Bytes file = ToBytes(out);
    // The table is the magic, three page offsets and the 0 entry, 20 bytes in all, so the first
    // page starts at 20.
    uint32_t table[5];
    memcpy(table, file.data(), 20);
    EXPECT_EQ(0x3ADE68B1u, table[0]);
    EXPECT_EQ(20u, table[1]);
    EXPECT_EQ(0u, table[4]);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Page k ends where the next page begins, and the last page ends at the end of the file.
        uint32_t end = k < 2 ? table[k + 2] : uint32_t(file.size());
        Array<uint8_t> page;
        ImgSize side = {4u >> k, 4u >> k};
        // Each page must equal a PCX file written from that level alone with the shared palette;
        // image + k is the slot list starting at level k.
        ASSERT_EQ(1, ImgPcxWrite(image + k, palette, IMG_FORMAT_P_8, side, 1, &page));
        EXPECT_EQ(ToBytes(page), Bytes(file.begin() + table[k + 1], file.begin() + end));
    }
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    ASSERT_EQ(1, DcxProbe(file, &format, &size, &levels));
    EXPECT_EQ(3u, levels);
    // Zero levels and ARGB 8888 are both refused.
    EXPECT_EQ(0, ImgDcxWrite(image, palette, IMG_FORMAT_P_8, {4, 4}, 0, &out));
    EXPECT_EQ(0, ImgDcxWrite(image, palette, IMG_FORMAT_ARGB_8888, {4, 4}, 1, &out));
    ImgFree(image);
}

TEST(ImgDcx, FullTableHasNoTerminator) {
    uint8_t pixel = 6;
    // 1025 slots all point at the same pixel of value 6, so every level is that one byte, and the
    // slots suffice for the refused call below.
    std::vector<uint8_t*> slots(1025, &pixel);
    Array<uint8_t> out;
    // 1024 levels fill the table exactly, with no 0 entry after them, so the first page starts at
    // 4 + 4 * 1024.
    ASSERT_EQ(1, ImgDcxWrite(slots.data(), nullptr, IMG_FORMAT_L_8, {1, 1}, 1024, &out));
    Bytes file = ToBytes(out);
    uint32_t first, last;
    memcpy(&first, &file[4], 4);
    // Entry 1023 lies at 4 + 4 * 1023 = 4096.
    memcpy(&last, &file[4 * 1024], 4);
    EXPECT_EQ(4u + 4 * 1024, first);
    // Each page: header, the literal 6, the grey ramp.
    EXPECT_EQ(first + 1023 * (128 + 1 + 769), last);
    EXPECT_EQ(last + 128 + 1 + 769, file.size());
    Array<uint8_t> none;
    // 1025 pages need more entries than the table holds, so the write returns 0 and nothing is
    // written.
    EXPECT_EQ(0, ImgDcxWrite(slots.data(), nullptr, IMG_FORMAT_L_8, {1, 1}, 1025, &none));
    EXPECT_EQ(0u, none.Count());
}

// One level is all a PCX file holds; asking for more is our own bug.
TEST(ImgPcxDeathTest, ReaderTakesOneLevel) {
    // A valid 1 x 1 grey file; only the level count of 2 passed to the reader is wrong.
    Bytes file = Header(1, 1, 1, 2);
    file.push_back(4);
    uint8_t pixels[2];
    uint8_t* slots[2] = {pixels, pixels + 1};
    EXPECT_EXIT(ImgPcxRead(file.data(), uint32_t(file.size()), IMG_FORMAT_L_8, {1, 1}, 2, slots, nullptr),
                testing::ExitedWithCode(1), "ImgPcx.cpp");
}
