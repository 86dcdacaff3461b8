/*
 * Tests the DDS probe, reader and writer against hand-built files. DdsFile sets header fields at
 * their byte offsets and appends level data whose byte k is k plus a seed, so each byte read back
 * shows where it came from. Probe runs ImgDdsProbe with sentinel outputs and returns the format,
 * size and level count, plus a kind that these tests expect as 0 for a plain image, 1 for a volume
 * and 2 for a cube map. Read tests allocate from the probe's format and size and pass its level
 * count to ImgDdsRead or ImgDdsReadCube. Write tests check the header fields ImgDdsWrite produces
 * and that its files probe and read back unchanged.
 */
#include "ImgDds.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// A hand-built DDS header; the fields are set by offset as the file format
// defines them.
struct DdsFile {
    // 128 bytes: the 4-byte magic and a 124-byte header.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(128, 0);

    DdsFile(uint32_t width, uint32_t height, const char* fourCc) {
        memcpy(bytes.data(), "DDS ", 4);
        Set(4, 124);
        // NotDds removes the bits of 0x1007 one at a time: 0x2 is height, 0x4 width and 0x1000
        // pixel format, and each removal is refused.
        Set(8, 0x1007);
        Set(12, height);
        Set(16, width);
        // Pixel format block size, 32; NotDds shows that 24 at offset 76 is refused.
        Set(76, 32);
        // Without a FourCC the pixel format flags stay 0 until Masks sets them.
        if (fourCc) {
            // Flag 0x4 says the FourCC at 84 names the format.
            Set(80, 0x4);
            memcpy(bytes.data() + 84, fourCc, 4);
        }
    }
    void Set(uint32_t offset, uint32_t value) { memcpy(bytes.data() + offset, &value, 4); }
    uint32_t Get(uint32_t offset) const {
        uint32_t v;
        memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    // Writes the pixel format flags, bit count and the four channel masks; the flags replace any
    // FourCC flag.
    void Masks(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        Set(80, flags);
        Set(88, bits);
        Set(92, r);
        Set(96, g);
        Set(100, b);
        Set(104, a);
    }
    // Level data whose byte k is (k + seed) & 255.
    void AddData(uint32_t count, uint32_t seed = 0) {
        // Bytes wrap at 256 through the uint8_t cast.
        for (uint32_t k = 0; k < count; ++k)
            bytes.push_back(uint8_t(k + seed));
    }
};

struct Probed {
    int ok;
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
    uint32_t kind;
};

Probed Probe(const std::vector<uint8_t>& file) {
    // IMG_FORMAT_COUNT and kind 99 are sentinels that show which outputs the probe left unset.
    Probed p = {0, IMG_FORMAT_COUNT, {0, 0}, 0, 99};
    p.ok = ImgDdsProbe(file.data(), uint32_t(file.size()), &p.format, &p.size, &p.levels, &p.kind);
    return p;
}

uint32_t U32(const Array<uint8_t>& out, uint32_t offset) {
    uint32_t v;
    memcpy(&v, out.Data() + offset, 4);
    return v;
}

}  // namespace

TEST(ImgDds, MipCountTrimmedToWholeLevels) {
    // 256 x 256 "DXT1": 32,768 + 8,192 + ... + 8 x 3 (4 x 4 down to 1 x 1) = 43,704.
    DdsFile file(256, 256, "DXT1");
    // 0x21007 adds 0x20000, the mip count flag, for the count of 9 at offset 28.
    file.Set(8, 0x21007);
    file.Set(28, 9);
    file.AddData(43704);
    Probed p = Probe(file.bytes);
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ(IMG_FORMAT_DXT1, p.format);
    EXPECT_EQ(256u, p.size.width);
    EXPECT_EQ(256u, p.size.height);
    EXPECT_EQ(9u, p.levels);
    EXPECT_EQ(0u, p.kind);
    // Eight bytes short, the 1 x 1 level is incomplete, and the probe keeps the 8 whole levels.
    file.bytes.resize(file.bytes.size() - 8);
    p = Probe(file.bytes);
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ(8u, p.levels);
}

TEST(ImgDds, MipCountBeyondChainIsCut) {
    // 16 x 16 has a 5-level chain, 16 down to 1: 128 + 32 + 8 x 3 = 184 bytes.
    DdsFile file(16, 16, "DXT1");
    file.Set(8, 0x21007);
    file.Set(28, 12);
    // 240 bytes hold more than the chain needs, so the count of 12 is cut to the chain's 5 levels.
    file.AddData(128 + 32 + 8 * 10);
    Probed p = Probe(file.bytes);
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ(5u, p.levels);
}

TEST(ImgDds, NotDds) {
    struct Case {
        const char* name;
        uint32_t offset, value;
    };
    // Each case overwrites one field of a valid 4 x 4 DXT1 file with one 8-byte level. Header
    // sizes 119 and 123 are refused, although 120 is accepted elsewhere; a mip count flag with a
    // count of 0 is refused; caps2 0x200 with five of the six face bits marks a cube short of a
    // face.
    static const Case kCases[] = {
        {"magic", 0, 0x20534444 ^ 1},
        {"header size 119", 4, 119},
        {"header size 123", 4, 123},
        {"no height flag", 8, 0x1005},
        {"no width flag", 8, 0x1003},
        {"no pixel format flag", 8, 0x0007},
        {"mip count flag with count 0", 8, 0x21007},
        {"pixel format size", 76, 24},
        {"FourCC flag without FourCC", 84, 0},
        {"FourCC without flag", 80, 0},
        {"unknown FourCC", 84, 0x36545844},  // "DXT6"
        {"cube without all faces", 112, 0x200 | 0x7c00},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DdsFile file(4, 4, "DXT1");
        file.AddData(8);
        // The unchanged file probes first, so each refusal comes from the changed field.
        ASSERT_EQ(1, Probe(file.bytes).ok);
        file.Set(c.offset, c.value);
        EXPECT_EQ(0, Probe(file.bytes).ok);
    }
}

TEST(ImgDds, RefusesShortAndHugeFiles) {
    DdsFile file(4, 4, "DXT1");
    file.AddData(8);
    // 127 bytes is one short of the header; 135 leaves 7 of the 8 bytes the 4 x 4 DXT1 level
    // needs.
    std::vector<uint8_t> shortFile(file.bytes.begin(), file.bytes.begin() + 127);
    EXPECT_EQ(0, Probe(shortFile).ok);
    std::vector<uint8_t> noLevel(file.bytes.begin(), file.bytes.begin() + 135);
    EXPECT_EQ(0, Probe(noLevel).ok);

    struct Case {
        const char* name;
        uint32_t width, height, headerSize;
    };
    // A side of 32768 is refused; a header size of 0xfffffffc wraps the data offset 4 + size past
    // 32 bits; 200 puts the data past the file's end.
    static const Case kCases[] = {
        {"zero width", 0, 4, 124},
        {"zero height", 4, 0, 124},
        {"side above the limit", 32768, 4, 124},
        {"header size wraps the data offset", 4, 4, 0xfffffffc},
        {"header size past the data", 4, 4, 200},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DdsFile f(c.width, c.height, "DXT1");
        f.Set(4, c.headerSize);
        f.AddData(8);
        EXPECT_EQ(0, Probe(f.bytes).ok);
    }
}

TEST(ImgDds, HeaderSize120PutsDataAt124) {
    // With header size 120 the level data starts at 4 + 120 = 124, so the bytes are cut to 124 and
    // the 8 bytes of a 2 x 1 ARGB 8888 image, 0x10 to 0x17, follow.
    DdsFile file(2, 1, nullptr);
    file.Masks(0x41, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
    file.Set(4, 120);
    file.bytes.resize(124);
    file.AddData(8, 0x10);
    Probed p = Probe(file.bytes);
    ASSERT_EQ(1, p.ok);
    ASSERT_EQ(IMG_FORMAT_ARGB_8888, p.format);
    ImgBuffer image = ImgAlloc(p.format, p.size, 0);
    ImgDdsRead(file.bytes.data(), uint32_t(file.bytes.size()), p.format, p.size, p.levels, image, nullptr);
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(0x10 + k, image[0][k]);
    ImgFree(image);
}

// Each pixel format field of the file, and the format it reads as. The
// 24-bit file with the masks of "XRGB 8888" is "RGB 888": the bit count
// chooses among the formats with those masks.
TEST(ImgDds, PixelFormats) {
    struct Case {
        uint32_t flags, bits, r, g, b, a;
        ImgFormat format;
    };
    // Flags 0x40 give the RGB formats, 0x41 those with an alpha mask, 0x2 A 8, 0x20000 L 8 (with
    // 0x1, AL 88) and 0x80000 VU 88. IMG_FORMAT_COUNT marks a refused file: VU at 32 bits, 565
    // masks at 24 bits and RGB masks in blue-first order.
    static const Case kCases[] = {
        {0x41, 32, 0xff0000, 0xff00, 0xff, 0xff000000, IMG_FORMAT_ARGB_8888},
        {0x40, 32, 0xff0000, 0xff00, 0xff, 0, IMG_FORMAT_XRGB_8888},
        {0x40, 24, 0xff0000, 0xff00, 0xff, 0, IMG_FORMAT_RGB_888},
        {0x40, 16, 0xf800, 0x7e0, 0x1f, 0, IMG_FORMAT_RGB_565},
        {0x40, 16, 0x7c00, 0x3e0, 0x1f, 0, IMG_FORMAT_RGB_555},
        {0x41, 16, 0x7c00, 0x3e0, 0x1f, 0x8000, IMG_FORMAT_ARGB_1555},
        {0x41, 16, 0xf00, 0xf0, 0xf, 0xf000, IMG_FORMAT_ARGB_4444},
        {0x20000, 8, 0xff, 0, 0, 0, IMG_FORMAT_L_8},
        {0x20001, 16, 0xff, 0, 0, 0xff00, IMG_FORMAT_AL_88},
        {0x2, 8, 0, 0, 0, 0xff, IMG_FORMAT_A_8},
        {0x80000, 16, 0xff, 0xff00, 0, 0, IMG_FORMAT_VU_88},
        {0x80000, 32, 0xff, 0xff00, 0, 0, IMG_FORMAT_COUNT},
        {0x40, 24, 0xf800, 0x7e0, 0x1f, 0, IMG_FORMAT_COUNT},
        {0x40, 32, 0xff, 0xff00, 0xff0000, 0, IMG_FORMAT_COUNT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << std::dec << c.bits << " bits");
        DdsFile file(1, 1, nullptr);
        file.Masks(c.flags, c.bits, c.r, c.g, c.b, c.a);
        // Four bytes cover one pixel of every case's format.
        file.AddData(4);
        Probed p = Probe(file.bytes);
        EXPECT_EQ(c.format != IMG_FORMAT_COUNT, p.ok);
        if (p.ok) {
            EXPECT_EQ(c.format, p.format);
        }
    }
}

TEST(ImgDds, CubeMap) {
    // 4 x 4 "DXT1", 3 levels of 8 bytes, six faces; face f's bytes start at f x 24.
    DdsFile file(4, 4, "DXT1");
    // Mip count flag and a count of 3: the full 4 x 4, 2 x 2, 1 x 1 chain, one 8-byte DXT1 block
    // per level.
    file.Set(8, 0x21007);
    file.Set(28, 3);
    // Caps2 0xfe00: the cube bit 0x200 and all six face bits.
    file.Set(112, 0xfe00);
    file.AddData(6 * 24);
    Probed p = Probe(file.bytes);
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ(2u, p.kind);
    EXPECT_EQ(3u, p.levels);

    ImgBuffer image = ImgAlloc(p.format, p.size, 0);
    // ImgDdsRead on a cube file reads face 0's chain, so level l's bytes start at l x 8.
    ImgDdsRead(file.bytes.data(), uint32_t(file.bytes.size()), p.format, p.size, p.levels, image, nullptr);
    for (uint32_t level = 0; level < 3; ++level)
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_EQ(level * 8 + k, image[level][k]);
    ImgFree(image);

    ImgCubeBuffer faces = ImgAllocCube(p.format, p.size, 0);
    // ImgDdsReadCube fills all six faces; face 5, level 2, byte 7 is 5 x 24 + 16 + 7 = 143.
    ImgDdsReadCube(file.bytes.data(), uint32_t(file.bytes.size()), p.format, p.size, p.levels, faces);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 3; ++level)
            for (uint32_t k = 0; k < 8; ++k)
                EXPECT_EQ(uint8_t(face * 24 + level * 8 + k), faces[face][level][k]);
    ImgFree(faces);

    // A volume reads as its first chain; the kind tells the caller.
    file.Set(112, 0x200000);
    p = Probe(file.bytes);
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ(1u, p.kind);
}

// Faces follow each other whole, so a cube map cannot lose levels at the
// end as a plain image does: short of six whole chains it is refused, and
// nothing past the data is read.
TEST(ImgDds, CubeMapWithShortData) {
    DdsFile file(4, 4, "DXT1");
    file.Set(8, 0x21007);
    file.Set(28, 3);
    file.Set(112, 0xfe00);
    file.AddData(6 * 24);
    ASSERT_EQ(1, Probe(file.bytes).ok);
    // Cuts of 1, 8, 24 and all but 8 bytes each leave fewer than six whole 24-byte chains, and
    // none is accepted with fewer levels.
    for (uint32_t cut : {1u, 8u, 24u, 6u * 24 - 8}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> shorter(file.bytes.begin(), file.bytes.end() - cut);
        EXPECT_EQ(0, Probe(shorter).ok);
    }
    // A mip count beyond the chain stands for the whole chain.
    file.Set(28, 7);
    Probed p = Probe(file.bytes);
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ(3u, p.levels);
}

TEST(ImgDds, WriteXrgb) {
    // 4 x 2 XRGB 8888: 32 bytes of pixel data after the 128-byte header.
    ImgBuffer image = ImgAlloc(IMG_FORMAT_XRGB_8888, {4, 2}, 1);
    for (uint32_t k = 0; k < 32; ++k)
        image[0][k] = uint8_t(k * 7);
    Array<uint8_t> out;
    ASSERT_EQ(1, ImgDdsWrite(image, nullptr, IMG_FORMAT_XRGB_8888, {4, 2}, 1, &out));
    ASSERT_EQ(160u, out.Count());
    EXPECT_EQ(0, memcmp(out.Data(), "DDS ", 4));
    EXPECT_EQ(124u, U32(out, 4));
    // 0x100f is 0x1007 plus 0x8, with the row pitch at 20: 4 pixels x 4 bytes = 16.
    EXPECT_EQ(0x100fu, U32(out, 8));
    EXPECT_EQ(2u, U32(out, 12));
    EXPECT_EQ(4u, U32(out, 16));
    EXPECT_EQ(16u, U32(out, 20));
    // A single level gets a mip count of 0 and no mip count flag.
    EXPECT_EQ(0u, U32(out, 28));
    EXPECT_EQ(32u, U32(out, 76));
    // RGB masks and no FourCC, 32 bits, XRGB's masks with a zero alpha mask.
    EXPECT_EQ(0x40u, U32(out, 80));
    EXPECT_EQ(0u, U32(out, 84));
    EXPECT_EQ(32u, U32(out, 88));
    EXPECT_EQ(0xff0000u, U32(out, 92));
    EXPECT_EQ(0xff00u, U32(out, 96));
    EXPECT_EQ(0xffu, U32(out, 100));
    EXPECT_EQ(0u, U32(out, 104));
    // Caps 0x1000 for a single level.
    EXPECT_EQ(0x1000u, U32(out, 108));
    // The pixel bytes follow the header unchanged.
    EXPECT_EQ(0, memcmp(out.Data() + 128, image[0], 32));
    ImgFree(image);
}

TEST(ImgDds, WriteDxt5Chain) {
    ImgBuffer image = ImgAlloc(IMG_FORMAT_DXT5, {4, 4}, 0);
    for (uint32_t level = 0; level < 3; ++level)
        memset(image[level], int(0x40 + level), 16);
    Array<uint8_t> out;
    ASSERT_EQ(1, ImgDdsWrite(image, nullptr, IMG_FORMAT_DXT5, {4, 4}, 3, &out));
    ASSERT_EQ(128u + 48, out.Count());
    // 0xa1007 adds the mip count flag 0x20000 and 0x80000; offset 20 holds 16, the top level's
    // byte count.
    EXPECT_EQ(0xa1007u, U32(out, 8));
    EXPECT_EQ(16u, U32(out, 20));
    EXPECT_EQ(3u, U32(out, 28));
    EXPECT_EQ(0x4u, U32(out, 80));
    EXPECT_EQ(0, memcmp(out.Data() + 84, "DXT5", 4));
    // With a FourCC, the bit count and masks stay 0.
    EXPECT_EQ(0u, U32(out, 88));
    EXPECT_EQ(0u, U32(out, 92));
    // For a chain, caps add 0x8 and 0x400000 to the single level's 0x1000.
    EXPECT_EQ(0x401008u, U32(out, 108));
    for (uint32_t level = 0; level < 3; ++level)
        EXPECT_EQ(0x40 + level, out.Data()[128 + level * 16 + 5]);
    ImgFree(image);
}

TEST(ImgDds, WritePixelFormatFlags) {
    struct Case {
        ImgFormat format;
        uint32_t flags;
    };
    static const Case kCases[] = {
        {IMG_FORMAT_A_8, 0x2},          {IMG_FORMAT_L_8, 0x20000},        {IMG_FORMAT_ARGB_8888, 0x41},
        {IMG_FORMAT_AL_88, 0x20001},    {IMG_FORMAT_VU_88, 0x80000},       {IMG_FORMAT_RGB_565, 0x40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        ImgBuffer image = ImgAlloc(c.format, {1, 1}, 1);
        // 4 bytes cover a 1 x 1 pixel of the widest format listed, ARGB 8888.
        memset(image[0], 0, 4);
        Array<uint8_t> out;
        ASSERT_EQ(1, ImgDdsWrite(image, nullptr, c.format, {1, 1}, 1, &out));
        EXPECT_EQ(c.flags, U32(out, 80));
        EXPECT_EQ(ImgFormatBitsPerPixel(c.format), U32(out, 88));
        ImgFree(image);
    }
}

TEST(ImgDds, WriteRefusesPalette) {
    uint32_t* palette = nullptr;
    ImgBuffer image = ImgAlloc(IMG_FORMAT_P_8, {2, 2}, 1, &palette);
    Array<uint8_t> out;
    // A byte already in out shows that the refusal appends nothing.
    out.Add(7);
    EXPECT_EQ(0, ImgDdsWrite(image, palette, IMG_FORMAT_P_8, {2, 2}, 1, &out));
    ASSERT_EQ(1u, out.Count());
    EXPECT_EQ(7, out[0]);
    ImgFree(image);
}

// Every format with masks or a FourCC survives a write and a read, the library's own
// block codes included.
TEST(ImgDds, RoundTrip) {
    // Skips palette formats, which the writer refuses, and R 32F.
    for (ImgFormat format = 0; format < IMG_FORMAT_COUNT; ++format) {
        if ((ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE) || format == IMG_FORMAT_R_32F)
            continue;
        SCOPED_TRACE(testing::Message() << "format " << format);
        ImgSize size = {8, 4};
        ImgBuffer image = ImgAlloc(format, size, 0);
        // The full chain for 8 x 4; each level's bytes get k x 13 + level, so the levels differ.
        uint32_t levels = ImgCalcLevelCount(size);
        for (uint32_t level = 0; level < levels; ++level)
            for (uint64_t k = 0; k < ImgCalcLevelBytes(format, size, level); ++k)
                image[level][k] = uint8_t(k * 13 + level);
        Array<uint8_t> out;
        ASSERT_EQ(1, ImgDdsWrite(image, nullptr, format, size, levels, &out));
        std::vector<uint8_t> file(out.Data(), out.Data() + out.Count());
        Probed p = Probe(file);
        ASSERT_EQ(1, p.ok);
        EXPECT_EQ(format, p.format);
        // The written mip count reads back whole.
        EXPECT_EQ(levels, p.levels);
        ImgBuffer back = ImgAlloc(format, size, 0);
        ImgDdsRead(file.data(), uint32_t(file.size()), p.format, p.size, p.levels, back, nullptr);
        for (uint32_t level = 0; level < levels; ++level)
            EXPECT_EQ(0, memcmp(image[level], back[level], size_t(ImgCalcLevelBytes(format, size, level))));
        ImgFree(back);
        ImgFree(image);
    }
}
