/*
 * Builds PSD files byte by byte, then checks what the PSD writer emits, what the probe accepts and
 * what the reader decodes. Document writes the big-endian header and the colour, resource and
 * layer sections up to the compression word, and each test appends its own image data. Probe wraps
 * ImgPsdProbe. Read probes, allocates one level (plus a palette when given one), reads, and copies
 * the level out before freeing it. Written files are compared with literal bytes and then read
 * back through the same helpers, so the writer and the reader must agree on channel order. The
 * death tests require the reader to exit when asked for two levels or when handed data the probe
 * refuses.
 */
#include "ImgPsd.h"
#include "ImgProbeSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the writer's Array into a vector so gtest can compare and print it.
Bytes ToBytes(const Array<uint8_t>& a) {
    return Bytes(a.Data(), a.Data() + a.Count());
}

// Writes the low 16 bits of v high byte first, the order PSD uses for every integer: 0x0300 gives
// 3, 0.
void PutU16(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v >> 8));
    b->push_back(uint8_t(v));
}

// Writes big-endian 32 bits as two 16-bit halves, so 768 becomes 0, 0, 3, 0.
void PutU32(Bytes* b, uint32_t v) {
    PutU16(b, v >> 16);
    PutU16(b, v & 0xFFFF);
}

// A document as Adobe's file format describes it, with the given sections;
// the image data (after the compression word) follows.
Bytes Document(uint32_t channels, uint32_t width, uint32_t height, uint32_t mode, uint32_t compression,
               const Bytes& colours = {}, uint32_t depth = 8) {
    // Signature, version 1 and six reserved zero bytes come first. After them, channels sit at
    // offset 12, height at 14, width at 18, depth at 22, mode at 24 and the colour-data length at
    // 26, offsets the tests index directly.
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    PutU16(&b, channels);
    PutU32(&b, height);
    PutU32(&b, width);
    PutU16(&b, depth);
    PutU16(&b, mode);
    // Colour-mode data carries its own length, so the resources start at 30 + colours.size(). With
    // no colours, byte 30 is the high byte of the resource length.
    PutU32(&b, uint32_t(colours.size()));
    b.insert(b.end(), colours.begin(), colours.end());
    PutU32(&b, 6);  // resources the reader skips
    b.insert(b.end(), {'8', 'B', 'I', 'M', 1, 2});
    PutU32(&b, 3);  // a layer section the reader skips
    b.insert(b.end(), {9, 9, 9});
    // Compression 0 is raw planar data and 1 is PackBits with a table of row counts; the probe
    // refuses 2.
    PutU16(&b, compression);
    return b;
}

Probed Probe(const Bytes& file) {
    return ProbeWith(ImgPsdProbe, file);
}

// Probes and reads; the level's bytes (and palette when there is one).
Bytes Read(const Bytes& file, std::vector<uint32_t>* palette = nullptr) {
    Probed p = Probe(file);
    EXPECT_EQ(1, p.ok);
    if (!p.ok)
        return {};
    // The composite counts as a single level, whatever its size.
    EXPECT_EQ(1u, p.levels);
    uint32_t* colours = nullptr;
    ImgBuffer image = ImgAlloc(p.format, p.size, 1, &colours);
    ImgPsdRead(file.data(), uint32_t(file.size()), p.format, p.size, 1, image, colours);
    // The level size comes from the probed format and size, e.g. 2 bytes for a 2 x 1 L_8 image.
    size_t n = size_t(ImgCalcLevelBytes(p.format, p.size, 0));
    Bytes level(image[0], image[0] + n);
    if (palette && colours)
        palette->assign(colours, colours + 256);
    ImgFree(image);
    return level;
}

}  // namespace

TEST(ImgPsd, WritesOneArgbPixelAndReadsItBack) {
    ImgBuffer image = ImgAlloc(IMG_FORMAT_ARGB_8888, {1, 1}, 1);
    uint32_t pixel = 0x80112233;
    // On a little-endian host the ARGB level holds this pixel as the bytes 0x33, 0x22, 0x11, 0x80,
    // which is also what Read returns below.
    memcpy(image[0], &pixel, 4);
    Array<uint8_t> out;
    ASSERT_EQ(1, ImgPsdWrite(image, nullptr, IMG_FORMAT_ARGB_8888, {1, 1}, 1, &out));
    ImgFree(image);
    Bytes file = ToBytes(out);
    // The header gives 4 channels, height 1, width 1, depth 8 and mode 3 (RGB). The colour,
    // resource and layer lengths and the compression word are all 0, so the 14 zeros end at offset
    // 40. The pixel then follows as one byte per plane: red 0x11, green 0x22, blue 0x33, alpha
    // 0x80.
    Bytes expected = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3,
                      0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x80};
    EXPECT_EQ(expected, file);
    Probed p = Probe(file);
    EXPECT_EQ(IMG_FORMAT_ARGB_8888, p.format);
    EXPECT_EQ((Bytes{0x33, 0x22, 0x11, 0x80}), Read(file));
}

TEST(ImgPsd, WritesIndexedWithThreeColourTables) {
    uint32_t* palette = nullptr;
    ImgBuffer image = ImgAlloc(IMG_FORMAT_P_8, {2, 1}, 1, &palette);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0x7F000000u | i << 16 | (i ^ 0xFF) << 8 | (i * 5 & 0xFF);
    image[0][0] = 3;
    image[0][1] = 250;
    Array<uint8_t> out;
    ASSERT_EQ(1, ImgPsdWrite(image, palette, IMG_FORMAT_P_8, {2, 1}, 1, &out));
    Bytes file = ToBytes(out);
    // 810 = 26 header bytes + 4 length bytes + 768 colour bytes + 4 + 4 for the empty sections + 2
    // for compression + 2 pixels.
    ASSERT_EQ(810u, file.size());
    EXPECT_EQ(1, file[13]);
    EXPECT_EQ(2, file[25]);
    // The colour-data length is 768, big-endian: 256 reds, then 256 greens, then 256 blues,
    // starting at offset 30.
    EXPECT_EQ((Bytes{0, 0, 3, 0}), Bytes(file.begin() + 26, file.begin() + 30));
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(uint8_t(i), file[30 + i]);
        EXPECT_EQ(uint8_t(i ^ 0xFF), file[286 + i]);
        EXPECT_EQ(uint8_t(i * 5), file[542 + i]);
    }
    // From offset 798 come the empty resource and layer lengths, raw compression, and then the two
    // indices.
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 250}), Bytes(file.begin() + 798, file.end()));
    std::vector<uint32_t> back;
    EXPECT_EQ((Bytes{3, 250}), Read(file, &back));
    ASSERT_EQ(256u, back.size());
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(palette[i] | 0xFF000000u, back[i]);
    ImgFree(image);
}

TEST(ImgPsd, WriterRefusesOtherFormatsAndLevelCounts) {
    ImgBuffer image = ImgAlloc(IMG_FORMAT_L_8, {2, 2}, 2);
    Array<uint8_t> out;
    EXPECT_EQ(0, ImgPsdWrite(image, nullptr, IMG_FORMAT_L_8, {2, 2}, 2, &out));
    EXPECT_EQ(0, ImgPsdWrite(image, nullptr, IMG_FORMAT_A_8, {2, 2}, 1, &out));
    EXPECT_EQ(0, ImgPsdWrite(image, nullptr, IMG_FORMAT_XRGB_8888, {1, 1}, 1, &out));
    // None of the three refused writes puts anything in out.
    EXPECT_EQ(0u, out.Count());
    // The first level of the 2-level buffer serves as a 1-level L_8 image: 40 header bytes plus 4
    // pixels, with mode 1 (grey) at offset 25.
    ASSERT_EQ(1, ImgPsdWrite(image, nullptr, IMG_FORMAT_L_8, {2, 2}, 1, &out));
    EXPECT_EQ(44u, out.Count());
    EXPECT_EQ(1, out[25]);
    ImgFree(image);
}

TEST(ImgPsd, DecodesPackBitsRows) {
    // One grey row of 6: a repeat, a no-op header and a literal run.
    Bytes file = Document(1, 6, 1, 1, 1);
    // One channel with one row, so the table holds a single count: 7 bytes of packed data.
    PutU16(&file, 7);
    // 0xFE is -2, which repeats 7 three times; 0x80 (-128) is skipped; 0x02 copies the next three
    // bytes literally. That makes six pixels, one full row.
    file.insert(file.end(), {0xFE, 7, 0x80, 0x02, 1, 2, 3});
    EXPECT_EQ((Bytes{7, 7, 7, 1, 2, 3}), Read(file));
}

TEST(ImgPsd, ReadsFirstFourOfFiveRgbChannels) {
    // 2 x 1, PackBits: each channel's row is one repeat of its value.
    Bytes file = Document(5, 2, 1, 3, 1);
    // Five channels times one row gives five counts of 2 bytes; 0xFF (-1) then repeats each value
    // twice.
    for (int c = 0; c < 5; ++c)
        PutU16(&file, 2);
    for (uint8_t v : {0x11, 0x22, 0x33, 0x44, 0x55})
        file.insert(file.end(), {0xFF, v});
    Probed p = Probe(file);
    EXPECT_EQ(IMG_FORMAT_ARGB_8888, p.format);
    // Channels 0 to 3 become red, green, blue and alpha, stored B, G, R, A per pixel; channel 4
    // (0x55) is dropped.
    EXPECT_EQ((Bytes{0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0x44}), Read(file));

    Bytes raw = Document(5, 1, 2, 3, 0);
    raw.insert(raw.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Each plane is a whole channel: red 1, 2; green 3, 4; blue 5, 6; alpha 7, 8. The fifth plane
    // (9, 10) is skipped, so pixel 0 is B 5, G 3, R 1, A 7.
    EXPECT_EQ((Bytes{5, 3, 1, 7, 6, 4, 2, 8}), Read(raw));
}

TEST(ImgPsd, ReadsRawGreyRgbAndTheFirstOfSeveralGreyChannels) {
    Bytes rgb = Document(3, 2, 1, 3, 0);
    rgb.insert(rgb.end(), {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(IMG_FORMAT_RGB_888, Probe(rgb).format);
    // RGB_888 stores blue, green, red, so pixel 0 (red 1, green 3, blue 5) becomes 5, 3, 1.
    EXPECT_EQ((Bytes{5, 3, 1, 6, 4, 2}), Read(rgb));

    Bytes grey = Document(2, 2, 1, 1, 0);
    grey.insert(grey.end(), {9, 8, 200, 201});
    EXPECT_EQ(IMG_FORMAT_L_8, Probe(grey).format);
    Bytes level = Read(grey);
    // Only the first channel's plane (9, 8) fills the grey level; the second plane (200, 201) does
    // not reach it.
    EXPECT_EQ((Bytes{9, 8}), Bytes(level.begin(), level.begin() + 2));
}

TEST(ImgPsd, ProbeRefusesWhatItCannotRead) {
    Bytes colours(768, 0);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"CMYK", Document(4, 1, 1, 4, 0)},
        {"16 bits", Document(3, 1, 1, 3, 0, {}, 16)},
        {"indexed with 2 channels", Document(2, 1, 1, 2, 0, colours)},
        {"indexed without 768 colour bytes", Document(1, 1, 1, 2, 0, Bytes(767, 0))},
        {"RGB of 2 channels", Document(2, 1, 1, 3, 0)},
        {"no channels", Document(0, 1, 1, 1, 0)},
        {"zero width", Document(1, 0, 1, 1, 0)},
        {"huge", Document(3, 16385, 1, 3, 0)},
        {"compression 2", Document(1, 1, 1, 1, 2)},
        {"raw data short", Document(3, 2, 1, 3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = c.file;
        // Five trailing zeros are added to every case, so each one is refused for the reason it
        // names and not merely for ending early. "raw data short" still needs 6 pixel bytes and
        // has only 5.
        file.insert(file.end(), 5, 0);
        EXPECT_EQ(0, Probe(file).ok);
    }
    // A section length that leads past the data, cut at every byte.
    Bytes good = Document(1, 1, 1, 1, 0);
    // One grey pixel after raw compression makes the shortest file the probe accepts.
    good.push_back(4);
    ASSERT_EQ(1, Probe(good).ok);
    // Every shorter prefix ends inside a length field, inside a section or before the pixel, and
    // each must be refused.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(0, Probe(Bytes(good.begin(), good.begin() + n)).ok);
    }
    Bytes long_section = good;
    // The probe has to check this length against the file's end rather than follow it.
    long_section[30] = 0x7F;  // resources of nearly 2 GiB
    EXPECT_EQ(0, Probe(long_section).ok);
}

TEST(ImgPsd, ProbeRefusesPackBitsRowsThatMissTheirCounts) {
    struct Case {
        const char* what;
        uint32_t count;
        Bytes row;
    } cases[] = {
        {"fits", 2, {0xFD, 4}},
        {"decodes more than a row", 2, {0xFC, 4}},
        {"decodes less than a row", 2, {0xFE, 4}},
        {"literal past its count", 3, {0x03, 1, 2}},
        {"repeat without its value", 1, {0xFD}},
        {"count past the data", 9, {0xFD, 4}},
        {"count short of the row", 1, {0xFD, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is a 4 x 1 grey PackBits row. Only "fits" both decodes to exactly four pixels
        // (0xFD is -3, giving four copies of 4) and has a count equal to its 2 row bytes.
        Bytes file = Document(1, 4, 1, 1, 1);
        PutU16(&file, c.count);
        file.insert(file.end(), c.row.begin(), c.row.end());
        EXPECT_EQ(std::string(c.what) == "fits", Probe(file).ok == 1);
    }
    // The table of an RGB file holds channels x height counts.
    Bytes table = Document(3, 1, 2, 3, 1);
    // An RGB table needs three channels times two rows, six counts; five leave it short.
    for (int r = 0; r < 5; ++r)
        PutU16(&table, 2);
    EXPECT_EQ(0, Probe(table).ok);
}

// The composite is one level; asking for more, or reading bytes the probe
// refused, is our own bug.
TEST(ImgPsdDeathTest, ReaderTakesOneLevelOfProbedBytes) {
    Bytes file = Document(1, 1, 1, 1, 0);
    file.push_back(4);
    uint8_t pixels[2];
    // Two one-byte slots give the reader a pointer for each level it is told about.
    uint8_t* slots[2] = {pixels, pixels + 1};
    EXPECT_EXIT(ImgPsdRead(file.data(), uint32_t(file.size()), IMG_FORMAT_L_8, {1, 1}, 2, slots, nullptr),
                testing::ExitedWithCode(1), "ImgPsd.cpp");
    // Without its pixel byte the file is one the probe refuses, so the reader must exit rather
    // than read past the data.
    file.pop_back();
    EXPECT_EXIT(ImgPsdRead(file.data(), uint32_t(file.size()), IMG_FORMAT_L_8, {1, 1}, 1, slots, nullptr),
                testing::ExitedWithCode(1), "ImgPsd.cpp");
}
