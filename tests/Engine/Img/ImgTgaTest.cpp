/*
 * Exercises the TGA probe, reader and writer on files built from an 18-byte header, an optional
 * colour map, pixel data and an optional 26-byte footer. Read probes a file, allocates one level
 * and a palette, reads into them and frees them when it is destroyed, so checks use r.p, r.image
 * and r.palette while r lives. Write copies given pixel bytes into a fresh one-level image and
 * returns the file the writer produced. Writer tests pin exact header fields and packets. Reader
 * tests cover orientation bits, colour-map entry sizes, footer offsets and cut-off packets, and a
 * round trip ties the two sides together.
 */
#include "ImgTga.h"
#include "ImgProbeSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills the fields the tests vary, little-endian where a field spans two bytes. Image type is at
// 2, the map's first entry at 3, map length at 5, entry bits at 7, width at 12, height at 14,
// depth at 16 and the descriptor at 17; the id length and origin stay zero.
std::vector<uint8_t> Header(uint32_t mapType, uint32_t type, uint32_t first, uint32_t length, uint32_t entryBits,
                            uint32_t width, uint32_t height, uint32_t depth, uint32_t descriptor) {
    std::vector<uint8_t> h(18, 0);
    h[1] = uint8_t(mapType);
    h[2] = uint8_t(type);
    h[3] = uint8_t(first);
    h[4] = uint8_t(first >> 8);
    h[5] = uint8_t(length);
    h[6] = uint8_t(length >> 8);
    h[7] = uint8_t(entryBits);
    h[12] = uint8_t(width);
    h[13] = uint8_t(width >> 8);
    h[14] = uint8_t(height);
    h[15] = uint8_t(height >> 8);
    h[16] = uint8_t(depth);
    h[17] = uint8_t(descriptor);
    return h;
}

void Append(std::vector<uint8_t>* file, std::initializer_list<uint8_t> bytes) {
    file->insert(file->end(), bytes.begin(), bytes.end());
}

// Writes eight bytes of extension and developer offsets in host byte order, then 18 signature
// bytes including the string's terminating NUL. That is 26 bytes in all, the footer size that
// every file size below adds.
void AppendFooter(std::vector<uint8_t>* file, const char* signature, uint32_t extension = 0, uint32_t developer = 0) {
    uint8_t offsets[8];
    memcpy(offsets, &extension, 4);
    memcpy(offsets + 4, &developer, 4);
    file->insert(file->end(), offsets, offsets + 8);
    file->insert(file->end(), signature, signature + 18);
}

Probed Probe(const std::vector<uint8_t>& file) {
    return ProbeWith(ImgTgaProbe, file);
}

// Probes and reads into a fresh image (and palette for "P 8").
struct Read {
    Probed p;
    ImgBuffer image = nullptr;
    uint32_t* palette = nullptr;

    explicit Read(const std::vector<uint8_t>& file) {
        p = Probe(file);
        EXPECT_EQ(1, p.ok);
        if (!p.ok)
            return;
        image = ImgAlloc(p.format, p.size, 1, &palette);
        ImgTgaRead(file.data(), uint32_t(file.size()), p.format, p.size, 1, image, palette);
    }
    ~Read() { ImgFree(image); }
    std::vector<uint8_t> Bytes() const {
        // Level 0 holds the whole image, top row first, e.g. 6 bytes for a 3 x 2 L_8 image.
        uint64_t n = ImgCalcLevelBytes(p.format, p.size, 0);
        return std::vector<uint8_t>(image[0], image[0] + n);
    }
};

std::vector<uint8_t> Write(ImgFormat format, ImgSize size, const std::vector<uint8_t>& pixels,
                           const uint32_t* palette = nullptr) {
    // The palette goes to ImgTgaWrite on its own and is not allocated with the image.
    ImgBuffer image = ImgAlloc(format, size, 1);
    memcpy(image[0], pixels.data(), pixels.size());
    Array<uint8_t> out;
    EXPECT_EQ(1, ImgTgaWrite(image, palette, format, size, 1, &out));
    ImgFree(image);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
}

// 17 characters plus the NUL fill the 18-byte signature field.
const char kSignature[] = "TRUEVISION-XFILE.";

}  // namespace

TEST(ImgTga, WriteOneColourAsOneRepeatPacket) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 4; ++i)
        Append(&pixels, {0x11, 0x22, 0x33, 0x44});
    std::vector<uint8_t> file = Write(IMG_FORMAT_ARGB_8888, {2, 2}, pixels);
    // 49 = 18 header bytes + 5 packet bytes + 26 footer bytes: four equal pixels take one repeat
    // packet.
    ASSERT_EQ(49u, file.size());
    // Type 10 is run-length true colour, and descriptor 8 gives the 32-bit pixels 8 alpha bits.
    EXPECT_EQ(10, file[2]);
    EXPECT_EQ(32, file[16]);
    EXPECT_EQ(8, file[17]);
    // 0x83 is the repeat flag 0x80 plus a count of 4 - 1; the pixel follows in its stored byte
    // order.
    EXPECT_EQ(std::vector<uint8_t>({0x83, 0x11, 0x22, 0x33, 0x44}), std::vector<uint8_t>(&file[18], &file[23]));
    EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(&file[23], &file[31]));
    EXPECT_EQ(0, memcmp(&file[31], kSignature, 18));
}

TEST(ImgTga, WriteTwoColoursRaw) {
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> file = Write(IMG_FORMAT_ARGB_8888, {2, 1}, pixels);
    // Two different pixels are stored raw as type 2: 18 + 8 + 26 = 52 bytes.
    ASSERT_EQ(52u, file.size());
    EXPECT_EQ(2, file[2]);
    EXPECT_EQ(pixels, std::vector<uint8_t>(&file[18], &file[26]));
}

TEST(ImgTga, Write129EqualPixels) {
    std::vector<uint8_t> pixels(129, 0x5a);
    std::vector<uint8_t> file = Write(IMG_FORMAT_L_8, {129, 1}, pixels);
    // For 129 equal pixels, 0xff repeats 128 of them and the one left over goes as 0x00, a raw
    // packet of one pixel: 4 packet bytes in all.
    ASSERT_EQ(18u + 4 + 26, file.size());
    // Type 11 is run-length grey; the descriptor is 0 because L_8 has no alpha bits.
    EXPECT_EQ(3 + 8, file[2]);
    EXPECT_EQ(0, file[17]);
    EXPECT_EQ(std::vector<uint8_t>({0xff, 0x5a, 0x00, 0x5a}), std::vector<uint8_t>(&file[18], &file[22]));
}

// Rows go bottom up and packets run across row ends; the raw packet
// header counts the pixels after its first.
TEST(ImgTga, WriteMixedPackets) {
    // Rows (top first): 1 1 1 1 / 3 4 5 5 -> stored 3 4 5 5 1 1 1 1.
    std::vector<uint8_t> file = Write(IMG_FORMAT_A_8, {4, 2}, {1, 1, 1, 1, 3, 4, 5, 5});
    ASSERT_EQ(18u + 7 + 26, file.size());
    // A_8 is written as grey with 8 alpha bits in the descriptor.
    EXPECT_EQ(8, file[17]);
    EXPECT_EQ(3 + 8, file[2]);
    // The stored pixels 3 4 5 5 1 1 1 1 become a raw packet of two (0x01, 3, 4), a repeat of two
    // 5s (0x81) and a repeat of four 1s (0x83).
    EXPECT_EQ(std::vector<uint8_t>({0x01, 3, 4, 0x81, 5, 0x83, 1}), std::vector<uint8_t>(&file[18], &file[25]));
}

TEST(ImgTga, WritePalette) {
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000 | i * 0x010203;
    std::vector<uint8_t> pixels = {0, 1, 2, 3};
    std::vector<uint8_t> file = Write(IMG_FORMAT_P_8, {4, 1}, pixels, palette);
    // Every entry is opaque, so the map holds 256 three-byte entries: 18 + 768 + 4 raw indices +
    // 26.
    ASSERT_EQ(18u + 768 + 4 + 26, file.size());
    EXPECT_EQ(1, file[1]);
    EXPECT_EQ(1, file[2]);
    EXPECT_EQ(0, file[3] | file[4]);
    // Map type 1, image type 1 (uncompressed colour-mapped), first entry 0, length 256
    // little-endian and 24-bit entries.
    EXPECT_EQ(256, file[5] | file[6] << 8);
    EXPECT_EQ(24, file[7]);
    EXPECT_EQ(8, file[16]);
    EXPECT_EQ(8, file[17]);
    // Entry 5 is 0xff050a0f: blue, green, red.
    EXPECT_EQ(0x0f, file[18 + 5 * 3]);
    EXPECT_EQ(0x0a, file[18 + 5 * 3 + 1]);
    EXPECT_EQ(0x05, file[18 + 5 * 3 + 2]);
    // One translucent entry switches the whole map to 32-bit entries, 1024 bytes, with alpha as
    // each entry's fourth byte.
    palette[7] = 0x80102030;
    file = Write(IMG_FORMAT_P_8, {4, 1}, pixels, palette);
    ASSERT_EQ(18u + 1024 + 4 + 26, file.size());
    EXPECT_EQ(32, file[7]);
    EXPECT_EQ(0x80, file[18 + 7 * 4 + 3]);
}

TEST(ImgTga, WriteRefuses) {
    ImgBuffer image = ImgAlloc(IMG_FORMAT_RGB_565, {2, 2}, 0);
    Array<uint8_t> out;
    // A byte already in out shows whether a refused write touches it.
    out.Add(9);
    EXPECT_EQ(0, ImgTgaWrite(image, nullptr, IMG_FORMAT_RGB_565, {2, 2}, 1, &out));
    ImgFree(image);
    image = ImgAlloc(IMG_FORMAT_ARGB_8888, {2, 2}, 0);
    EXPECT_EQ(0, ImgTgaWrite(image, nullptr, IMG_FORMAT_ARGB_8888, {2, 2}, 2, &out));
    ImgFree(image);
    // Both refusals leave out as it was, still holding the single 9.
    ASSERT_EQ(1u, out.Count());
    EXPECT_EQ(9, out[0]);
}

TEST(ImgTga, Orientation) {
    struct Case {
        uint32_t descriptor;
        std::vector<uint8_t> image;  // top row first
    };
    // Stored rows: 1 2 3, then 4 5 6.
    const Case kCases[] = {
        {0x00, {4, 5, 6, 1, 2, 3}},
        {0x20, {1, 2, 3, 4, 5, 6}},
        {0x10, {6, 5, 4, 3, 2, 1}},
        {0x30, {3, 2, 1, 6, 5, 4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.descriptor);
        for (uint32_t encoded : {0u, 8u}) {
            SCOPED_TRACE(encoded);
            // Type 3 is raw grey and 11 is its run-length form; each 0x02 packet is a raw run of
            // three pixels, one stored row.
            std::vector<uint8_t> file = Header(0, 3 + encoded, 0, 0, 0, 3, 2, 8, c.descriptor);
            if (encoded)
                Append(&file, {0x02, 1, 2, 3, 0x02, 4, 5, 6});
            else
                Append(&file, {1, 2, 3, 4, 5, 6});
            Read r(file);
            EXPECT_EQ(IMG_FORMAT_L_8, r.p.format);
            // Bit 0x20 of the descriptor means rows are stored top first, and 0x10 means pixels
            // run right to left. With neither bit set, the first stored row (1 2 3) is the image's
            // bottom row.
            EXPECT_EQ(c.image, r.Bytes());
        }
    }
}

TEST(ImgTga, ColourMapEntries) {
    // First entry 2, length 3, 24-bit entries; then one with 15 and one with 16 bits.
    std::vector<uint8_t> file = Header(1, 1, 2, 3, 24, 1, 1, 8, 0);
    // Three 24-bit entries, each stored blue, green, red, followed by the one pixel, index 4.
    Append(&file, {0x10, 0x20, 0x30, 0x11, 0x21, 0x31, 0x12, 0x22, 0x32, 4});
    Read r(file);
    ASSERT_EQ(IMG_FORMAT_P_8, r.p.format);
    EXPECT_EQ(4, r.image[0][0]);
    for (uint32_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        uint32_t expected = 0xff000000;
        // Only slots 2 to 4 come from the map, and every other slot reads back opaque black. Entry
        // 2's bytes 0x10, 0x20, 0x30 give 0xff302010.
        if (i >= 2 && i <= 4)
            expected = 0xff000000 | (0x30 + i - 2) << 16 | (0x20 + i - 2) << 8 | (0x10 + i - 2);
        EXPECT_EQ(expected, r.palette[i]);
    }

    // 0x7c1f: red 31, green 0, blue 31; 0x03e0 green 31; 16 bits with bit 15
    // clear are transparent. 5-bit x widens to (x << 3) | (x >> 2).
    std::vector<uint8_t> f15 = Header(1, 1, 0, 2, 15, 1, 1, 8, 0);
    // Each entry is a little-endian 16-bit word.
    Append(&f15, {0x1f, 0x7c, 0x21, 0x04, 1});
    Read r15(f15);
    EXPECT_EQ(0xffff00ffu, r15.palette[0]);
    EXPECT_EQ(0xff080808u, r15.palette[1]);  // 0x0421: 1, 1, 1 -> 8
    // Descriptor 1 gives the 16-bit entries an alpha bit.
    std::vector<uint8_t> f16 = Header(1, 1, 0, 2, 16, 1, 1, 8, 1);
    Append(&f16, {0x1f, 0x7c, 0xe0, 0x83, 0});
    Read r16(f16);
    // 0x7c1f has bit 15 clear, so its magenta is fully transparent; 0x83e0 has the bit set and is
    // opaque green.
    EXPECT_EQ(0x00ff00ffu, r16.palette[0]);
    EXPECT_EQ(0xff00ff00u, r16.palette[1]);
    std::vector<uint8_t> f32 = Header(1, 1, 0, 1, 32, 1, 1, 8, 8);
    Append(&f32, {1, 2, 3, 4, 0});
    Read r32(f32);
    // A 32-bit entry is blue, green, red, alpha, so the bytes 1, 2, 3, 4 give 0x04030201.
    EXPECT_EQ(0x04030201u, r32.palette[0]);
}

TEST(ImgTga, TrueColourWithMapAndId) {
    std::vector<uint8_t> file = Header(1, 2, 0, 2, 24, 2, 1, 24, 0);
    // A 3-byte id ("abc") and a two-entry 24-bit map come before the pixels, and the true-colour
    // read skips both.
    file[0] = 3;
    Append(&file, {'a', 'b', 'c'});
    Append(&file, {9, 9, 9, 8, 8, 8});
    Append(&file, {1, 2, 3, 4, 5, 6});
    Read r(file);
    EXPECT_EQ(IMG_FORMAT_RGB_888, r.p.format);
    // RGB_888 keeps the file's blue, green, red byte order.
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5, 6}), r.Bytes());
}

TEST(ImgTga, Formats) {
    struct Case {
        uint32_t type, depth, descriptor;
        ImgFormat format;
    };
    // The descriptor's low bits count alpha bits. 8-bit data is A_8 with 8 and L_8 with 0 or 4;
    // 16-bit data is ARGB_1555 only with 1; 24-bit data takes 0 or 1. Refused are 2 alpha bits, 9
    // at 32 bits, depth 12, 16-bit grey, colour-mapped data without a map, and types 0 and 4.
    static const Case kCases[] = {
        {2, 8, 0, IMG_FORMAT_L_8},         {2, 8, 8, IMG_FORMAT_A_8},         {3, 8, 0, IMG_FORMAT_L_8},
        {3, 8, 8, IMG_FORMAT_A_8},         {3, 8, 4, IMG_FORMAT_L_8},         {2, 15, 0, IMG_FORMAT_RGB_555},
        {2, 16, 0, IMG_FORMAT_RGB_555},    {2, 16, 1, IMG_FORMAT_ARGB_1555}, {2, 24, 0, IMG_FORMAT_RGB_888},
        {2, 24, 1, IMG_FORMAT_RGB_888},    {2, 32, 0, IMG_FORMAT_ARGB_8888}, {2, 32, 8, IMG_FORMAT_ARGB_8888},
        {2, 16, 2, IMG_FORMAT_COUNT},      {2, 24, 2, IMG_FORMAT_COUNT},     {2, 32, 9, IMG_FORMAT_COUNT},
        {2, 12, 0, IMG_FORMAT_COUNT},      {3, 16, 0, IMG_FORMAT_COUNT},     {1, 8, 0, IMG_FORMAT_COUNT},
        {4, 8, 0, IMG_FORMAT_COUNT},       {0, 8, 0, IMG_FORMAT_COUNT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.depth << " " << c.descriptor);
        std::vector<uint8_t> file = Header(0, c.type, 0, 0, 0, 1, 1, c.depth, c.descriptor);
        // Four spare bytes hold a 1 x 1 pixel of up to 32 bits, so only type, depth and descriptor
        // decide.
        file.resize(file.size() + 4);
        Probed p = Probe(file);
        EXPECT_EQ(c.format != IMG_FORMAT_COUNT, p.ok);
        if (p.ok) {
            EXPECT_EQ(c.format, p.format);
            EXPECT_EQ(1u, p.levels);
        }
    }
}

TEST(ImgTga, NotTga) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // A colour-mapped 1 x 1 file with room for a full 32-bit map plus the pixel, so only the map
    // fields decide.
    auto mapped = [](uint32_t first, uint32_t length, uint32_t bits) {
        std::vector<uint8_t> f = Header(1, 1, first, length, bits, 1, 1, 8, 0);
        f.resize(18 + 4 * 256 + 1);
        return f;
    };
    std::vector<uint8_t> shortRaw = Header(0, 2, 0, 0, 0, 2, 2, 24, 0);
    // A 2 x 2 image at 24 bits needs 12 pixel bytes; this file gives 11.
    shortRaw.resize(18 + 11);
    std::vector<uint8_t> zero = Header(0, 10, 0, 0, 0, 0, 5, 24, 0);
    Append(&zero, {0x80, 1, 2, 3});
    std::vector<uint8_t> huge = Header(0, 10, 0, 0, 0, 65535, 65535, 32, 0);
    // 65535 x 65535 pixels of 4 bytes come to about 16 GiB, yet only one packet follows, and the
    // probe must refuse it.
    Append(&huge, {0xff, 1, 2, 3, 4});
    const Case kCases[] = {
        {"header only 17 bytes", std::vector<uint8_t>(17, 0)},
        {"map past 256", mapped(200, 57, 24)},
        {"empty map", mapped(0, 0, 24)},
        {"map entry bits 8", mapped(0, 1, 8)},
        {"mapped without map", Header(0, 1, 0, 0, 0, 1, 1, 8, 0)},
        {"raw pixels short", shortRaw},
        {"zero width", zero},
        {"run-length data claiming 16 GiB", huge},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0, Probe(c.file).ok);
    }
    // Starting at 200, 56 entries end at slot 255 and are accepted; 57 entries would need slot
    // 256.
    EXPECT_EQ(1, Probe(mapped(200, 56, 24)).ok);
}

TEST(ImgTga, Footer) {
    std::vector<uint8_t> base = Header(0, 3, 0, 0, 0, 2, 1, 8, 0);
    Append(&base, {7, 8});
    std::vector<uint8_t> lower = base;
    // A footer signature in lower case still reads the two pixels.
    AppendFooter(&lower, "truevision-xfile.");
    Read r(lower);
    EXPECT_EQ(std::vector<uint8_t>({7, 8}), r.Bytes());

    struct Case {
        const char* name;
        uint32_t extension, developer;
        int ok;
    };
    // The pixels end at offset 20 and the file with its footer is 46 bytes. An area may start at
    // 20, but not at 19, inside the pixels, or at 47, past the end.
    static const Case kCases[] = {
        {"no areas", 0, 0, 1},
        {"areas after the pixels", 20, 20, 1},
        {"extension inside the pixels", 19, 0, 0},
        {"developer inside the pixels", 0, 19, 0},
        {"extension past the data", 47, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = base;
        AppendFooter(&file, kSignature, c.extension, c.developer);
        EXPECT_EQ(c.ok, Probe(file).ok);
    }
    // The footer's room counts: the pixels and a footer must both fit.
    std::vector<uint8_t> tight = Header(0, 3, 0, 0, 0, 10, 1, 8, 0);
    // The file is 18 + 2 + 26 = 46 bytes, which covers the 18 + 10 needed only if the footer is
    // counted as pixels.
    tight.resize(18 + 10 - 8);
    AppendFooter(&tight, kSignature);
    EXPECT_EQ(0, Probe(tight).ok);
}

// Run-length data that ends early leaves zeros and reads nothing past the
// data end (here the footer's start); a packet past the last pixel is cut.
TEST(ImgTga, RunLengthEdges) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<uint8_t> image;  // top row first
    };
    // "raw packet cut short" asks for four pixels and has three, so stored 1 2 3 0 gives a bottom
    // row of 1 2 and a top row of 3 0. "packet past the last pixel" repeats 9 six times into four
    // pixels, so its 0x81 packet is never reached.
    const Case kCases[] = {
        {"ends after one packet", {0x81, 5}, {0, 0, 5, 5}},
        {"repeat packet without its pixel", {0x81, 5, 0x80}, {0, 0, 5, 5}},
        {"raw packet cut short", {0x03, 1, 2, 3}, {3, 0, 1, 2}},
        {"packet past the last pixel", {0x85, 9, 0x81, 4}, {9, 9, 9, 9}},
        {"raw packet past the last pixel", {0x05, 1, 2, 3, 4, 5, 6}, {3, 4, 1, 2}},
        {"no data", {}, {0, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Type 11 grey, 2 x 2, stored bottom row first, so the first two decoded pixels land in
        // the image's second row.
        std::vector<uint8_t> file = Header(0, 11, 0, 0, 0, 2, 2, 8, 0);
        file.insert(file.end(), c.data.begin(), c.data.end());
        // Bytes that the footer says are not pixels.
        Append(&file, {0x80, 0xee});
        // The extension offset marks where the packet data ends, so the trailing 0x80, 0xee, a
        // repeat of one 0xee, is never decoded.
        AppendFooter(&file, kSignature, uint32_t(18 + c.data.size()));
        Read r(file);
        EXPECT_EQ(c.image, r.Bytes());
    }
}

// Everything written reads back as it was.
TEST(ImgTga, RoundTrip) {
    const ImgFormat kFormats[] = {IMG_FORMAT_ARGB_8888, IMG_FORMAT_ARGB_1555, IMG_FORMAT_RGB_888,
                                  IMG_FORMAT_RGB_555,   IMG_FORMAT_L_8,       IMG_FORMAT_A_8};
    for (ImgFormat format : kFormats) {
        for (uint32_t runs : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << format << " runs " << runs);
            ImgSize size = {5, 3};
            // One level of a 5 x 3 image in each format.
            std::vector<uint8_t> pixels(ImgCalcLevelBytes(format, size, 0));
            for (size_t k = 0; k < pixels.size(); ++k)
                pixels[k] = uint8_t(runs ? (k / 9) * 17 : k * 31 + 7);
            if (format == IMG_FORMAT_RGB_555 || format == IMG_FORMAT_ARGB_1555)
                for (size_t k = 1; k < pixels.size(); k += 2)
                    pixels[k] &= format == IMG_FORMAT_RGB_555 ? 0x7f : 0xff;
            std::vector<uint8_t> file = Write(format, size, pixels);
            // Bit 3 of the type (8) marks run-length data, so the check reduces the type to 10 or
            // 2.
            EXPECT_EQ(runs ? 10 : 2, file[2] & 8 ? 10 : 2);
            Read r(file);
            EXPECT_EQ(format, r.p.format);
            EXPECT_EQ(pixels, r.Bytes());
        }
    }
}
