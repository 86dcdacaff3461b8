/*
 * Tests the BMP probe, reader and both writers using files built byte by byte, checking header
 * fields at fixed offsets. Bitmap assembles a file with a 40-byte info header, optional masks and
 * a grey colour table, and fills in the size and offset fields. Read probes a file, allocates a
 * one-level image from the probe's format and size, and reads into it. Write runs ImgBmpWrite or
 * ImgRleWrite over a one-level image and returns the bytes. Round trips go Write then Read, and
 * refusals show as a probe whose ok is 0.
 */
#include "ImgBmp.h"
#include "ImgProbeSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Stores the low two bytes of v, low byte first, as the file's 16-bit fields are laid out.
void Put16(std::vector<uint8_t>* f, uint32_t offset, uint32_t v) {
    (*f)[offset] = uint8_t(v);
    (*f)[offset + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>* f, uint32_t offset, uint32_t v) {
    memcpy(f->data() + offset, &v, 4);
}

uint32_t Get32(const std::vector<uint8_t>& f, uint32_t offset) {
    uint32_t v;
    memcpy(&v, f.data() + offset, 4);
    return v;
}

// A file with a 40-byte header (and masks or a colour table of `entries`
// entries, each {i, i, i, 0}) followed by the pixel bytes; file size,
// offset and image size are filled in.
std::vector<uint8_t> Bitmap(uint32_t width, uint32_t height, uint32_t bits, uint32_t compression,
                            const std::vector<uint8_t>& pixels, uint32_t entries = 0,
                            const uint32_t* masks = nullptr) {
    // 54 bytes: the 14-byte file header, then the 40-byte info header whose size is stored at
    // offset 14.
    std::vector<uint8_t> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(&f, 14, 40);
    Put32(&f, 18, width);
    Put32(&f, 22, height);
    Put16(&f, 26, 1);
    Put16(&f, 28, bits);
    Put32(&f, 30, compression);
    Put32(&f, 46, entries);
    // With masks, the three 32-bit masks follow the info header at offset 54, ahead of any colour
    // table.
    for (uint32_t i = 0; masks && i < 3; ++i) {
        f.resize(f.size() + 4);
        Put32(&f, uint32_t(f.size() - 4), masks[i]);
    }
    for (uint32_t i = 0; i < entries; ++i)
        f.insert(f.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    // The pixel offset at 10 is taken once the masks and table are in place, so it points just
    // past them; for 16 entries and no masks it is 54 + 16 x 4 = 118.
    Put32(&f, 10, uint32_t(f.size()));
    f.insert(f.end(), pixels.begin(), pixels.end());
    Put32(&f, 2, uint32_t(f.size()));
    // Image size at 34 is the byte count passed in, not one derived from width, height and bits,
    // so tests can give short or padded pixel data.
    Put32(&f, 34, uint32_t(pixels.size()));
    return f;
}

Probed Probe(const std::vector<uint8_t>& file) {
    return ProbeWith(ImgBmpProbe, file);
}

struct Read {
    Probed p;
    ImgBuffer image = nullptr;
    uint32_t* palette = nullptr;

    // Reads only when the probe succeeds; otherwise image stays null and Bytes returns an empty
    // vector.
    explicit Read(const std::vector<uint8_t>& file) {
        p = Probe(file);
        EXPECT_EQ(1, p.ok);
        if (!p.ok)
            return;
        // ImgAlloc sets palette, which the Palette and RoundTrip tests read as 256 entries for a P
        // 8 image.
        image = ImgAlloc(p.format, p.size, 1, &palette);
        ImgBmpRead(file.data(), uint32_t(file.size()), p.format, p.size, 1, image, palette);
    }
    ~Read() { ImgFree(image); }
    std::vector<uint8_t> Bytes() const {
        if (!image)
            return {};
        // Only level 0 is compared, as many bytes as ImgCalcLevelBytes gives for the probed format
        // and size.
        uint64_t n = ImgCalcLevelBytes(p.format, p.size, 0);
        return std::vector<uint8_t>(image[0], image[0] + n);
    }
};

std::vector<uint8_t> Write(bool rle, ImgFormat format, ImgSize size, const std::vector<uint8_t>& pixels,
                           const uint32_t* palette = nullptr) {
    // One level, filled top row first; the writers store the rows bottom up.
    ImgBuffer image = ImgAlloc(format, size, 1);
    memcpy(image[0], pixels.data(), pixels.size());
    Array<uint8_t> out;
    // rle picks the RLE writer; RoundTrip also calls it on non-palette formats and expects ok
    // there too.
    int ok = rle ? ImgRleWrite(image, palette, format, size, 1, &out)
                 : ImgBmpWrite(image, palette, format, size, 1, &out);
    EXPECT_EQ(1, ok);
    ImgFree(image);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
}

const uint32_t* GreyPalette() {
    static uint32_t palette[256];
    // Entry i is opaque grey with i in each of the three colour bytes, so entry 7 is 0xff070707;
    // the static table is refilled on every call.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000 | i * 0x010101;
    return palette;
}

}  // namespace

TEST(ImgBmp, WriteRgb888) {
    std::vector<uint8_t> file = Write(false, IMG_FORMAT_RGB_888, {1, 1}, {1, 2, 3});
    // 60 = pixel offset 56 plus one row of 3 bytes padded to 4; the offset sits two bytes past the
    // 54-byte headers.
    ASSERT_EQ(60u, file.size());
    EXPECT_EQ('B', file[0]);
    EXPECT_EQ('M', file[1]);
    EXPECT_EQ(60u, Get32(file, 2));
    EXPECT_EQ(56u, Get32(file, 10));
    EXPECT_EQ(40u, Get32(file, 14));
    // The bit count at 28 is a 16-bit field; the 32-bit read also takes the compression's low
    // half, so it is masked.
    EXPECT_EQ(24u, Get32(file, 28) & 0xffff);
    EXPECT_EQ(0u, Get32(file, 30));
    EXPECT_EQ(4u, Get32(file, 34));
    EXPECT_EQ(0u, Get32(file, 46));
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 0}), std::vector<uint8_t>(&file[56], &file[60]));
}

TEST(ImgBmp, WriteRgb565) {
    // Top row 0x1111 0x2222, bottom row 0x3333 0x4444.
    std::vector<uint8_t> file =
        Write(false, IMG_FORMAT_RGB_565, {2, 2}, {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44});
    // 76 = 68 + two rows of 4 bytes, where 68 is 54 + 12 bytes of masks + the 2 zero bytes checked
    // below.
    ASSERT_EQ(76u, file.size());
    EXPECT_EQ(68u, Get32(file, 10));
    // Compression 3: bit fields, with the red, green and blue masks at 54, 58 and 62.
    EXPECT_EQ(3u, Get32(file, 30));
    EXPECT_EQ(8u, Get32(file, 34));
    EXPECT_EQ(0xf800u, Get32(file, 54));
    EXPECT_EQ(0x7e0u, Get32(file, 58));
    EXPECT_EQ(0x1fu, Get32(file, 62));
    EXPECT_EQ(0, file[66] | file[67]);
    // Rows are stored bottom up: the bottom row's 0x33 0x33 0x44 0x44 comes first.
    EXPECT_EQ(std::vector<uint8_t>({0x33, 0x33, 0x44, 0x44, 0x11, 0x11, 0x22, 0x22}),
              std::vector<uint8_t>(&file[68], &file[76]));
    Read r(file);
    EXPECT_EQ(IMG_FORMAT_RGB_565, r.p.format);
}

TEST(ImgBmp, WritePalette) {
    std::vector<uint8_t> one(4, 9);
    std::vector<uint8_t> file = Write(true, IMG_FORMAT_P_8, {4, 1}, one, GreyPalette());
    // 1082 = 1078 + 4 encoded bytes, where 1078 is 54 + 256 table entries of 4 bytes.
    ASSERT_EQ(1082u, file.size());
    EXPECT_EQ(1u, Get32(file, 30));
    EXPECT_EQ(1078u, Get32(file, 10));
    EXPECT_EQ(4u, Get32(file, 34));
    // Both colour counts, at 46 and 50, are 256.
    EXPECT_EQ(256u, Get32(file, 46));
    EXPECT_EQ(256u, Get32(file, 50));
    // One run of four 9s, then 0 1 to end the bitmap.
    EXPECT_EQ(std::vector<uint8_t>({4, 9, 0, 1}), std::vector<uint8_t>(&file[1078], &file[1082]));
    // Table entry 7 sits at 54 + 7 x 4, three grey bytes and a zero fourth byte.
    EXPECT_EQ(std::vector<uint8_t>({7, 7, 7, 0}), std::vector<uint8_t>(&file[54 + 28], &file[54 + 32]));

    file = Write(false, IMG_FORMAT_P_8, {4, 1}, one, GreyPalette());
    // Without RLE the pixels start at 1080, two bytes later than the RLE file's 1078, and the
    // 4-byte row ends the file at 1084.
    ASSERT_EQ(1084u, file.size());
    EXPECT_EQ(0u, Get32(file, 30));
    EXPECT_EQ(1080u, Get32(file, 10));
    EXPECT_EQ(one, std::vector<uint8_t>(&file[1080], &file[1084]));
}

// Literal runs are written as absolute runs, padded to even length; the
// encoding is kept only when smaller than the plain rows.
TEST(ImgBmp, RleEncoding) {
    struct Case {
        const char* name;
        ImgSize size;
        std::vector<uint8_t> pixels;   // top row first
        std::vector<uint8_t> encoded;  // empty: written uncompressed
    };
    // Encoded data lists the bottom row first. Two rows: an absolute run 0 5 over 2 to 6 with one
    // pad byte, 0 0 to end the line, a run 5 1 for the top row, then 0 1 to end the bitmap with no
    // end of line before it. Single literals are written as runs of one (1 1, 1 3), and 300 equal
    // bytes split into runs of 255 and 45.
    const Case kCases[] = {
        {"1 2 3 is not smaller", {3, 1}, {1, 2, 3}, {}},
        {"1 2 3 3 is not smaller", {4, 1}, {1, 2, 3, 3}, {}},
        {"two rows", {5, 2}, {1, 1, 1, 1, 1, 2, 3, 4, 5, 6}, {0, 5, 2, 3, 4, 5, 6, 0, 0, 0, 5, 1, 0, 1}},
        {"one or two literals", {6, 1}, {1, 2, 2, 2, 2, 3}, {1, 1, 4, 2, 1, 3, 0, 1}},
        {"run of 300", {300, 1}, std::vector<uint8_t>(300, 4), {255, 4, 45, 4, 0, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = Write(true, IMG_FORMAT_P_8, c.size, c.pixels, GreyPalette());
        // For 1 2 3 the RLE form 0 3 1 2 3 0 0 1 would make 1086 bytes against the plain 1084, so
        // it is dropped; one or two literals is kept at 8 encoded bytes, 1086 against a plain 1080
        // + 8 = 1088.
        if (c.encoded.empty()) {
            EXPECT_EQ(0u, Get32(file, 30));
            EXPECT_EQ(1080u, Get32(file, 10));
        } else {
            EXPECT_EQ(1u, Get32(file, 30));
            EXPECT_EQ(1078u, Get32(file, 10));
            EXPECT_EQ(c.encoded, std::vector<uint8_t>(file.begin() + 1078, file.end()));
        }
        // Either form reads back to the same top-row-first pixels.
        Read r(file);
        EXPECT_EQ(c.pixels, r.Bytes());
    }
}

TEST(ImgBmp, WriteRefuses) {
    // 32-bit with alpha, alpha only, luminance and a block format: both writers refuse each.
    const ImgFormat kRefused[] = {IMG_FORMAT_ARGB_8888, IMG_FORMAT_A_8, IMG_FORMAT_L_8, IMG_FORMAT_DXT1};
    for (ImgFormat format : kRefused) {
        SCOPED_TRACE(format);
        ImgBuffer image = ImgAlloc(format, {4, 4}, 1);
        Array<uint8_t> out;
        out.Add(3);
        EXPECT_EQ(0, ImgBmpWrite(image, nullptr, format, {4, 4}, 1, &out));
        EXPECT_EQ(0, ImgRleWrite(image, nullptr, format, {4, 4}, 1, &out));
        // A refusal leaves out as it was: the byte added first is still the only one.
        EXPECT_EQ(1u, out.Count());
        ImgFree(image);
    }
    ImgBuffer image = ImgAlloc(IMG_FORMAT_RGB_888, {4, 4}, 0);
    Array<uint8_t> out;
    // Two levels are refused even for a format ImgBmpWrite writes as one level.
    EXPECT_EQ(0, ImgBmpWrite(image, nullptr, IMG_FORMAT_RGB_888, {4, 4}, 2, &out));
    ImgFree(image);
}

TEST(ImgBmp, ReadUncompressed) {
    // 32 bits: the fourth byte is dropped; rows bottom up.
    std::vector<uint8_t> f32 = Bitmap(2, 1, 32, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    Read r32(f32);
    EXPECT_EQ(IMG_FORMAT_RGB_888, r32.p.format);
    // Each 4-byte pixel keeps its first three bytes, 1 2 3 and 5 6 7.
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 5, 6, 7}), r32.Bytes());
    // 1 x 2 at 16 bits with no masks reads as RGB 555; each 2-byte row pads to 4, and the file's
    // first row 1 2 ends up last in the image.
    std::vector<uint8_t> f16 = Bitmap(1, 2, 16, 0, {1, 2, 0, 0, 3, 4, 0, 0});
    Read r16(f16);
    EXPECT_EQ(IMG_FORMAT_RGB_555, r16.p.format);
    EXPECT_EQ(std::vector<uint8_t>({3, 4, 1, 2}), r16.Bytes());
    // 24 bits, one 3-byte pixel and a pad byte, reads as RGB 888.
    std::vector<uint8_t> f24 = Bitmap(1, 1, 24, 0, {1, 2, 3, 0});
    Read r24(f24);
    EXPECT_EQ(IMG_FORMAT_RGB_888, r24.p.format);
}

TEST(ImgBmp, BitFieldFormats) {
    struct Case {
        uint32_t bits;
        uint32_t masks[3];
        ImgFormat format;
    };
    // IMG_FORMAT_COUNT marks a file the probe refuses. Bit count and masks choose together: 565
    // masks at 32 bits still read as RGB 565, while bit fields at 24 bits or masks in blue-first
    // order are refused.
    static const Case kCases[] = {
        {32, {0xff0000, 0xff00, 0xff}, IMG_FORMAT_XRGB_8888},
        {16, {0xf800, 0x7e0, 0x1f}, IMG_FORMAT_RGB_565},
        {16, {0x7c00, 0x3e0, 0x1f}, IMG_FORMAT_RGB_555},
        {32, {0xf800, 0x7e0, 0x1f}, IMG_FORMAT_RGB_565},
        {24, {0xff0000, 0xff00, 0xff}, IMG_FORMAT_COUNT},
        {16, {0xff, 0xff00, 0xff0000}, IMG_FORMAT_COUNT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bits << " " << std::hex << c.masks[0]);
        // Compression 3 with the case's masks after the header and one 4-byte row of pixels.
        std::vector<uint8_t> file = Bitmap(1, 1, c.bits, 3, std::vector<uint8_t>(4, 0), 0, c.masks);
        Probed p = Probe(file);
        EXPECT_EQ(c.format != IMG_FORMAT_COUNT, p.ok);
        if (p.ok) {
            EXPECT_EQ(c.format, p.format);
        }
    }
    // Ours: "XRGB 8888" back as itself.
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> file = Write(false, IMG_FORMAT_XRGB_8888, {2, 1}, pixels);
    Read r(file);
    EXPECT_EQ(IMG_FORMAT_XRGB_8888, r.p.format);
    // All four bytes of each pixel come back, unlike a plain 32-bit file whose fourth byte is
    // dropped.
    EXPECT_EQ(pixels, r.Bytes());
}

TEST(ImgBmp, Palette) {
    // 1 x 1 P 8 with a 16-entry table and one index, 20, padded to 4 bytes.
    std::vector<uint8_t> file = Bitmap(1, 1, 8, 0, {20, 0, 0, 0}, 16);
    Read r(file);
    ASSERT_EQ(IMG_FORMAT_P_8, r.p.format);
    EXPECT_EQ(20, r.image[0][0]);
    for (uint32_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // Table entries come back opaque although their fourth byte is 0; entries past the 16 in
        // the file read as opaque black.
        EXPECT_EQ(i < 16 ? 0xff000000 | i * 0x010101 : 0xff000000, r.palette[i]);
    }
}

TEST(ImgBmp, Rle8Decoding) {
    struct Case {
        const char* name;
        ImgSize size;
        std::vector<uint8_t> data;
        std::vector<uint8_t> image;  // top row first
    };
    // Pixels the data never reaches read as 255. A delta stores 0 in the pixels it skips, and an
    // absolute run that outlasts the data stores 0 for the missing bytes. A run stops at the row's
    // end rather than wrapping, and data with no end of bitmap simply stops.
    const Case kCases[] = {
        {"short run then end of line", {4, 1}, {3, 7, 0, 0}, {7, 7, 7, 255}},
        {"full run then end of line", {4, 2}, {4, 7, 0, 0, 2, 5, 0, 1}, {5, 5, 255, 255, 7, 7, 7, 7}},
        {"end of line alone", {4, 2}, {0, 0, 1, 3, 0, 1}, {3, 255, 255, 255, 255, 255, 255, 255}},
        {"wrapped run is cut", {2, 2}, {5, 6, 0, 0, 1, 8, 0, 1}, {8, 255, 6, 6}},
        // The delta's zeros advance into the next row, where a run stores
        // nothing before an end of line.
        {"delta", {3, 2}, {1, 4, 0, 2, 1, 1, 1, 5, 0, 1}, {0, 0, 255, 4, 0, 0}},
        {"delta then end of line", {3, 2}, {1, 4, 0, 2, 1, 0, 0, 0, 1, 5, 0, 1}, {5, 255, 255, 4, 0, 255}},
        {"absolute with pad", {3, 1}, {0, 3, 1, 2, 3, 0, 0, 1}, {1, 2, 3}},
        {"data ends early", {2, 2}, {1, 9}, {255, 255, 9, 255}},
        {"no data", {2, 1}, {}, {255, 255}},
        {"absolute past the data", {4, 1}, {0, 5, 1, 2}, {1, 2, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // 8 bits, compression 1 and a two-entry table, so the case's data starts at 54 + 8.
        std::vector<uint8_t> file = Bitmap(c.size.width, c.size.height, 8, 1, c.data, 2);
        Read r(file);
        EXPECT_EQ(c.image, r.Bytes());
    }
}

TEST(ImgBmp, NotBmp) {
    struct Case {
        const char* name;
        uint32_t offset, size, value;
    };
    // Each case overwrites one field of a valid 1 x 3 24-bit file, whose three 3-byte rows pad to
    // 12 bytes. Offset 53 lies inside the 54-byte headers, image size 11 is one short of the rows
    // and 13 one past the file; 4 bits, compression 2, RLE8 at 24 bits and a negative, top-down
    // height are all refused.
    static const Case kCases[] = {
        {"signature", 0, 2, 0x4d43},
        {"file size", 2, 4, 0},
        {"reserved", 6, 4, 1},
        {"offset inside the header", 10, 4, 53},
        {"offset past the data", 10, 4, 0x10000},
        {"info size 15", 14, 4, 15},
        {"info size past the data", 14, 4, 0x1000},
        {"planes", 26, 2, 2},
        {"bits 4", 28, 2, 4},
        {"compression 2", 30, 4, 2},
        {"RLE8 at 24 bits", 30, 4, 1},
        {"top-down", 22, 4, 0xfffffffe},
        {"zero width", 18, 4, 0},
        {"zero height", 22, 4, 0},
        {"wide", 18, 4, 20000},
        {"image size short of the rows", 34, 4, 11},
        {"image size past the file", 34, 4, 13},
        {"image size wraps", 34, 4, 0xffffffff},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = Bitmap(1, 3, 24, 0, std::vector<uint8_t>(12, 1));
        // The unchanged file probes first, so each refusal comes from the one field the case
        // changes.
        ASSERT_EQ(1, Probe(file).ok);
        // Planes and bit count are 16-bit fields; the rest are 32-bit.
        if (c.size == 2)
            Put16(&file, c.offset, c.value);
        else
            Put32(&file, c.offset, c.value);
        EXPECT_EQ(0, Probe(file).ok);
    }
}

// Fields that only a hostile file gets wrong: each is refused without a
// read past the data.
TEST(ImgBmp, NotBmpHostile) {
    // Image size 0 and fewer pixel bytes than the rows need.
    std::vector<uint8_t> shortRows = Bitmap(1, 3, 24, 0, std::vector<uint8_t>(8, 1));
    // With image size 0 the rows decide: 3 rows of 4 bytes need 12, but only 8 are there.
    Put32(&shortRows, 34, 0);
    EXPECT_EQ(0, Probe(shortRows).ok);
    // Two rows need exactly the 8 bytes present, so the file probes.
    Put32(&shortRows, 22, 2);
    EXPECT_EQ(1, Probe(shortRows).ok);
    // Height x stride past 32 bits.
    std::vector<uint8_t> wrap = Bitmap(0x40000001, 0x40, 32, 0, std::vector<uint8_t>(4, 1));
    EXPECT_EQ(0, Probe(wrap).ok);
    // A "P 8" file whose pixels start before its colour table.
    std::vector<uint8_t> before = Bitmap(4, 1, 8, 0, {1, 2, 3, 4}, 2);
    // An info size of 48 puts the colour table at 14 + 48 = 62, past the pixel offset of 54.
    Put32(&before, 14, 48);
    Put32(&before, 10, 54);
    EXPECT_EQ(0, Probe(before).ok);
    // Colours used beyond the table's room.
    std::vector<uint8_t> used = Bitmap(4, 1, 8, 0, {1, 2, 3, 4}, 2);
    // Three colours used, but the pixel offset leaves room for only the two entries written.
    Put32(&used, 46, 3);
    EXPECT_EQ(0, Probe(used).ok);
    // An 8-bit file with a 12-byte header.
    std::vector<uint8_t> core = Bitmap(4, 1, 8, 0, {1, 2, 3, 4}, 2);
    Put32(&core, 14, 16);
    EXPECT_EQ(0, Probe(core).ok);
    // Bit fields with a 56-byte header, cut before the alpha mask: read as
    // if it had none.
    const uint32_t masks[3] = {0xf800, 0x7e0, 0x1f};
    // With an info size of 52, the masks written at 54 to 65 lie inside the header, and pixels
    // start at 14 + 52 = 66.
    std::vector<uint8_t> alpha = Bitmap(1, 1, 16, 3, {}, 0, masks);
    Put32(&alpha, 14, 52);
    Put32(&alpha, 10, 66);
    alpha.resize(69, 0);
    Put32(&alpha, 2, 69);
    // Image size 0 again makes the row size decide.
    Put32(&alpha, 34, 0);
    Probed p = Probe(alpha);
    EXPECT_EQ(0, p.ok);  // 52 + 14 = 66 leaves 3 bytes for a 4-byte row
    // A fourth byte completes the 4-byte row, and the masks read as RGB 565.
    alpha.resize(70, 0);
    Put32(&alpha, 2, 70);
    p = Probe(alpha);
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ(IMG_FORMAT_RGB_565, p.format);
}

// Everything written reads back as it was.
TEST(ImgBmp, RoundTrip) {
    const ImgFormat kFormats[] = {IMG_FORMAT_XRGB_8888, IMG_FORMAT_RGB_888, IMG_FORMAT_RGB_565, IMG_FORMAT_RGB_555,
                                  IMG_FORMAT_P_8};
    for (ImgFormat format : kFormats) {
        for (bool rle : {false, true}) {
            SCOPED_TRACE(testing::Message() << format << " rle " << rle);
            ImgSize size = {7, 3};
            // One level's bytes, as ImgCalcLevelBytes gives them for a 7 x 3 image of each format.
            std::vector<uint8_t> pixels(ImgCalcLevelBytes(format, size, 0));
            for (size_t k = 0; k < pixels.size(); ++k)
                pixels[k] = uint8_t(rle ? k / 7 : k * 29 + 3);
            std::vector<uint8_t> file = Write(rle, format, size, pixels, GreyPalette());
            Read r(file);
            EXPECT_EQ(format, r.p.format);
            EXPECT_EQ(pixels, r.Bytes());
            if (format == IMG_FORMAT_P_8) {
                // The P 8 RLE file stays compressed and the plain one does not, and both give back
                // the grey table entry for entry.
                EXPECT_EQ(rle ? 1u : 0u, Get32(file, 30));
                for (uint32_t i = 0; i < 256; ++i)
                    EXPECT_EQ(GreyPalette()[i], r.palette[i]);
            }
        }
    }
}
