/*
 * Tests the terrain texture loader. A plain 256 x 256 DXT3 DDS file is converted ("bloated") once
 * into a terrain form and, when the handle allows, written back. That form is an engine image, a
 * container holding a tile sheet and a mean colour, and a 12-byte trailer; later loads read it
 * directly. Files that cannot be converted, broken terrain forms and missing files all give the
 * white solid record. The file's own DDS writer and DXT3 decoder let sheet tiles, turned blocks
 * and mean colours be checked texel by texel, and a second fixture drives TrnSetTextures to
 * inspect shared records, colours and the atlas layout.
 */
#include "GrImage.h"
#include "LogWatch.h"
#include "MdlArchiveTest.h"
#include "Riff.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include "TrnTexFile.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- A DXT3 decoder of the test's own, for comparing texels ------------

struct Texel {
    uint8_t r, g, b, a;
    bool operator==(const Texel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Decodes texel p (0..15, row-major in the 4 x 4 block) of a DXT3 block. Bytes 0-7 hold 4-bit
// alphas with the even texel in the low nibble, bytes 8-11 the two RGB565 endpoints, and bytes
// 12-15 the 2-bit indices with the leftmost texel in the low bits. DXT3 always uses the
// four-colour palette, whatever the endpoint order.
Texel DecodeTexel(const uint8_t* block, uint32_t p) {
    const uint32_t alpha = (block[p / 2] >> (4 * (p % 2))) & 0xF;
    // Endpoints are assembled little-endian byte by byte, so the decode does not depend on host
    // byte order.
    const uint32_t c0 = block[8] | block[9] << 8, c1 = block[10] | block[11] << 8;
    const uint32_t index = (uint32_t(block[12 + p / 4]) >> (2 * (p % 4))) & 3;
    // Widens a 5- or 6-bit channel by repeating its top bits in the low ones, so full scale stays
    // full: red 31 gives 248 | 7 = 255, blue 16 gives 128 | 4 = 132.
    auto expand = [](uint32_t c, uint32_t ch) {
        if (ch == 0) {
            const uint32_t v = c >> 11;
            return (v << 3) | (v >> 2);
        }
        if (ch == 1) {
            const uint32_t v = (c >> 5) & 63;
            return (v << 2) | (v >> 4);
        }
        const uint32_t v = c & 31;
        return (v << 3) | (v >> 2);
    };
    uint8_t rgb[3];
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t a = expand(c0, ch), b = expand(c1, ch);
        // Entries 2 and 3 are the rounded one-third and two-third mixes: a = 255, b = 0 give 170
        // and 85.
        const uint32_t v[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
        rgb[ch] = uint8_t(v[index]);
    }
    // Multiplying by 17 maps 4-bit alpha 0..15 exactly onto 0..255 (15 x 17 = 255).
    return {rgb[0], rgb[1], rgb[2], uint8_t(alpha * 17)};
}

// Texel (x, y) of a level stored as rows of blocks, `width` texels wide.
Texel LinearTexel(const uint8_t* level, uint32_t width, uint32_t x, uint32_t y) {
    // Worked case: texel (5, 9) of a 64-wide level has 16 blocks a row, so block 2 x 16 + 1 = 33
    // at byte 528, texel 1 x 4 + 1 = 5 inside it.
    const uint32_t blocks = width / 4;
    return DecodeTexel(level + ((y / 4) * blocks + x / 4) * 16, (y % 4) * 4 + x % 4);
}

// Texel (x, y) of tile t of a sheet level in tile order (b blocks a side).
Texel TileTexel(const uint8_t* level, uint32_t b, uint32_t t, uint32_t x, uint32_t y) {
    // Tiles follow one another whole, b x b blocks each with rows of blocks inside. Tile t
    // therefore starts t x b x b blocks in, and the row stride inside it is b, not the sheet's
    // width.
    return DecodeTexel(level + (t * b * b + (y / 4) * b + x / 4) * 16, (y % 4) * 4 + x % 4);
}

// ---- Files --------------------------------------------------------------

// A DDS file of `levels` levels (the smaller ones zero) with the block
// maker's blocks on level 0.
template <class Blocks>
std::string DdsFile(uint32_t width, uint32_t height, const char* fourCc, uint32_t blockBytes, Blocks&& blocks,
                    uint32_t levels = 1) {
    // The 128-byte header carries the DDS fields: the magic, header size 124, flags for caps,
    // height, width and pixel format, the 32-byte pixel format with its four-character-code flag,
    // and the texture caps bit.
    std::string out(128, '\0');
    auto set = [&](uint32_t offset, uint32_t value) { memcpy(&out[offset], &value, 4); };
    memcpy(&out[0], "DDS ", 4);
    set(4, 124);
    set(8, 0x1007);
    set(12, height);
    set(16, width);
    set(76, 32);
    set(80, 0x4);
    memcpy(&out[84], fourCc, 4);
    set(108, 0x1000);
    // With several levels, the mip-count flag, the level count at offset 28, and the complex and
    // mipmap caps bits are added.
    if (levels > 1) {
        set(8, 0x21007);
        set(28, levels);
        set(108, 0x401008);
    }
    // Level 0 is filled in block-row order. Only the first blockBytes of each 16-byte block are
    // kept, so an 8-byte DXT1 block takes bytes 0-7 of the maker's block.
    for (uint32_t by = 0; by < height / 4; ++by)
        for (uint32_t bx = 0; bx < width / 4; ++bx) {
            uint8_t block[16];
            blocks(bx, by, block);
            out.append(reinterpret_cast<const char*>(block), blockBytes);
        }
    for (uint32_t n = 1; n < levels; ++n)
        out.append(size_t(((width >> n) + 3) / 4) * (((height >> n) + 3) / 4) * blockBytes, '\0');
    return out;
}

// Opaque blocks of two colours that differ across the image.
void SomeBlock(uint32_t bx, uint32_t by, uint8_t block[16]) {
    // Every alpha is 15, so every texel is opaque.
    memset(block, 0xFF, 8);
    // c0 carries bx in red and by in green, and c1 adds a mix of both, so neighbouring blocks
    // differ and a misplaced block shows in comparisons.
    const uint16_t c0 = uint16_t((bx * 2) << 11 | (by * 1) << 5 | 7), c1 = uint16_t(0x1234 + bx * 77 + by);
    memcpy(block + 8, &c0, 2);
    memcpy(block + 10, &c1, 2);
    // Each 0x1B byte gives indices 3, 2, 1, 0 along a row (low bits first); xoring bx into every
    // byte makes the pattern change from column to column.
    const uint32_t indices = 0x1B1B1B1Bu ^ (bx * 0x01010101u);
    memcpy(block + 12, &indices, 4);
}

// Reads a 32-bit word at byte offset `at` in host byte order; at + 4 must not pass the end of s.
uint32_t U32At(const std::string& s, size_t at) {
    uint32_t v;
    memcpy(&v, s.data() + at, 4);
    return v;
}

// Gives the wide name FileIdToName makes for an archive id, which is the form TrnTexFileCreate
// takes.
std::wstring IdName(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// True only for the solid white record: mean colour 0xFFFF, all 9 full levels and 4 sheet levels
// present with a first block equal to kWhite, and no fifth sheet level. Only the first block of
// each level is compared.
bool IsSolid(const TrnTexFile* r) {
    // All alphas 15, c0 = 0xFFFF, c1 = 0 and all indices 0, so every texel decodes to opaque
    // white.
    static const uint8_t kWhite[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    if (!r->sheet || !r->full || r->meanColour != 0xFFFF)
        return false;
    for (uint32_t n = 0; n < 9; ++n)
        if (!r->full[n] || memcmp(r->full[n], kWhite, 16) != 0)
            return false;
    for (uint32_t n = 0; n < 4; ++n)
        if (!r->sheet[n] || memcmp(r->sheet[n], kWhite, 16) != 0)
            return false;
    // The sheet's level array must end with a null entry right after its four levels.
    return !r->sheet[4];
}

class TrnTexFileTest : public MdlArchiveTest {
protected:
    TrnTexFileTest() : MdlArchiveTest(L"TrnTexFile") {}

    // Loads stream 0 of id as TrnSetTextures does: read and write access.
    TrnTexFile* Load(uint32_t id) {
        // Write access lets creation store the converted form back. The handle is closed right
        // after creation, so the record must not rely on it afterwards.
        HFile file = FileOpenArchiveId(nullptr, id, 0, kFileRead | kFileWrite, nullptr);
        TrnTexFile* r = TrnTexFileCreate(IdName(id).c_str(), file, true);
        // FileOpenArchiveId may give null; TrnTexFileCreate is still called and, as the
        // missing-file test shows, then yields the solid record.
        if (file)
            HandleClose(file);
        return r;
    }
};

}  // namespace

TEST_F(TrnTexFileTest, PlainFileIsBloatedOnceThenRead) {
    // 256 x 256 DXT3 is the shape the loader converts; the refusal test shows DXT1, DXT5 and other
    // sizes turned away.
    const std::string plain = DdsFile(256, 256, "DXT3", 16, SomeBlock);
    Put(0x1234, 0, plain);
    LogWatch log;
    TrnTexFile* r = Load(0x1234);
    ASSERT_TRUE(r);
    // The log names an archive id as quoted six-digit hex.
    EXPECT_EQ(1, log.Count((L"Bloating terrain texture: '" + std::wstring(L"0x001234") + L"'").c_str()));
    EXPECT_EQ(0, log.Count(L"failed to load"));
    EXPECT_FALSE(IsSolid(r));

    // The stored file: the attx image, the container at S, the trailer.
    const std::string stored = Get(0x1234, 0);
    ASSERT_GT(stored.size(), 12u);
    // The trailer is the last 12 bytes: the container's offset S, a zero word, and 0x41545458,
    // whose little-endian bytes are "XTTA".
    const uint32_t s = U32At(stored, stored.size() - 12);
    EXPECT_EQ(0u, U32At(stored, stored.size() - 8));
    EXPECT_EQ(0x41545458u, U32At(stored, stored.size() - 4));
    EXPECT_EQ(0, memcmp(stored.data() + stored.size() - 4, "XTTA", 4));
    ASSERT_LT(s, stored.size() - 12);
    ImgBuffer full = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize size = {};
    uint32_t levels = 0;
    // Only the first S bytes reach GrImageRead, so the image part stands on its own; its 9 levels
    // run from 256 down to 1.
    ASSERT_TRUE(GrImageRead(s, stored.data(), &full, nullptr, &format, &size, &levels));
    EXPECT_EQ(IMG_FORMAT_DXT3, format);
    EXPECT_EQ(256u, size.width);
    EXPECT_EQ(256u, size.height);
    EXPECT_EQ(9u, levels);
    // The engine's own texture file; level 0 is the plain file's away from
    // the two-block rims of each 128-texel half, which that format
    // rebuilds from inside.
    EXPECT_EQ(0, memcmp(stored.data(), "ATTX", 4));
    // 64 blocks a side; blocks whose position mod 32 is 0, 1, 30 or 31 in either direction are
    // skipped, and the plain file's blocks start after its 128-byte header.
    for (uint32_t by = 0; by < 64; ++by)
        for (uint32_t bx = 0; bx < 64; ++bx)
            if (bx % 32 >= 2 && bx % 32 < 30 && by % 32 >= 2 && by % 32 < 30) {
                ASSERT_EQ(0, memcmp(full[0] + (by * 64 + bx) * 16, plain.data() + 128 + (by * 64 + bx) * 16, 16))
                    << bx << "," << by;
            }
    // The container after S has type 7, with chunk 1 a 128 x 128 DDS tile sheet of 4 levels and
    // chunk 2 the two-byte mean colour.
    ASSERT_EQ(7u, RiffIdentify(uint32_t(stored.size() - 12 - s), stored.data() + s));
    HRiff riff = RiffOpen(0, uint32_t(stored.size() - 12 - s), stored.data() + s);
    ASSERT_TRUE(riff);
    uint32_t chunkSize = 0;
    const void* chunk = RiffFindChunk(riff, 1, &chunkSize);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(0, memcmp(chunk, "DDS ", 4));
    ImgBuffer sheet = nullptr;
    ASSERT_TRUE(GrImageRead(chunkSize, chunk, &sheet, nullptr, &format, &size, &levels));
    EXPECT_EQ(IMG_FORMAT_DXT3, format);
    EXPECT_EQ(128u, size.width);
    EXPECT_EQ(4u, levels);
    for (uint32_t n = 0; n < 4; ++n)
        EXPECT_EQ(0, memcmp(sheet[n], r->sheet[n], (32u >> n) * (32u >> n) * 16)) << n;
    // Each found chunk is released by its id before the riff handle is closed.
    RiffReleaseChunk(riff, 1);
    const auto* colour = static_cast<const uint8_t*>(RiffFindChunk(riff, 2, &chunkSize));
    ASSERT_TRUE(colour);
    EXPECT_EQ(2u, chunkSize);
    // The stored mean colour is that of the 1 x 1 level, full[8], read little-endian.
    EXPECT_EQ(TrnTexFileMeanColour(full[8]), uint16_t(colour[0] | colour[1] << 8));
    EXPECT_EQ(r->meanColour, uint16_t(colour[0] | colour[1] << 8));
    RiffReleaseChunk(riff, 2);
    HandleClose(riff);
    GrImageFree(sheet);
    GrImageFree(full);
    TrnTexFileDestroy(r);

    // A second load reads the terrain form and writes nothing.
    LogWatch again;
    r = Load(0x1234);
    // The trailer marks the terrain form, so this load logs no conversion and leaves the bytes as
    // they were.
    EXPECT_EQ(0, again.Count(L"Bloating"));
    EXPECT_EQ(0, again.Count(L"failed to load"));
    EXPECT_FALSE(IsSolid(r));
    EXPECT_EQ(stored, Get(0x1234, 0));
    TrnTexFileDestroy(r);
}

TEST_F(TrnTexFileTest, FilesThatCannotBeBloatedGiveTheSolidTexture) {
    static const struct {
        const char* what;
        uint32_t width, height;
        const char* fourCc;
        uint32_t blockBytes;
    } kCases[] = {
        {"DXT1 256 x 256", 256, 256, "DXT1", 8},
        {"DXT5 256 x 256", 256, 256, "DXT5", 16},
        {"DXT3 128 x 128", 128, 128, "DXT3", 16},
        {"DXT3 256 x 128", 256, 128, "DXT3", 16},
    };
    // Consecutive ids from 0x2000, one per file, so log lines and the trace name the failing case.
    uint32_t id = 0x2000;
    std::vector<std::string> files;
    for (const auto& c : kCases)
        files.push_back(DdsFile(c.width, c.height, c.fourCc, c.blockBytes, SomeBlock));
    files.push_back("XTTA");         // shorter than the trailer
    // Eleven zero bytes, one short of a trailer.
    files.push_back(std::string(11, '\0'));
    files.push_back("not an image at all");
    for (const std::string& bytes : files) {
        SCOPED_TRACE(id);
        Put(id, 0, bytes);
        LogWatch log;
        TrnTexFile* r = Load(id);
        wchar_t shown[16];
        // Formats the id the way the log quotes it: 0x2000 gives '0x002000'.
        swprintf(shown, 16, L"'0x%06x'", id);
        // Every refused file is still tried once (one conversion line) and then replaced by the
        // solid record with exactly one failure line.
        EXPECT_EQ(1, log.Count((std::wstring(L"Bloating terrain texture: ") + shown).c_str()));
        EXPECT_EQ(1, log.Count((std::wstring(L"Terrain texture ") + shown +
                                L" failed to load.Solid texture substituted.").c_str()));
        EXPECT_TRUE(IsSolid(r));
        EXPECT_EQ(bytes, Get(id, 0));  // nothing written
        TrnTexFileDestroy(r);
        ++id;
    }
}

TEST_F(TrnTexFileTest, MissingFileAndDiskNames) {
    LogWatch log;
    // A null file handle with writable false: the record keeps the given name verbatim and falls
    // back to solid.
    TrnTexFile* r = TrnTexFileCreate(L"NoSuch.dds", nullptr, false);
    EXPECT_TRUE(IsSolid(r));
    EXPECT_STREQ(L"NoSuch.dds", r->name);
    EXPECT_EQ(1, log.Count(L"Terrain texture 'NoSuch.dds' failed to load.Solid texture substituted."));
    TrnTexFileDestroy(r);
    // TrnTexFileCreateSolid needs no file and names its record SolidWhite.
    r = TrnTexFileCreateSolid();
    EXPECT_STREQ(L"SolidWhite", r->name);
    EXPECT_TRUE(IsSolid(r));
    TrnTexFileDestroy(r);
}

TEST_F(TrnTexFileTest, ReadOnlyHandleBloatsWithoutWriting) {
    const std::string plain = DdsFile(256, 256, "DXT3", 16, SomeBlock);
    Put(0x3000, 0, plain);
    HFile file = FileOpenArchiveId(nullptr, 0x3000, 0, kFileRead, nullptr);
    ASSERT_TRUE(file);
    // With writable false the conversion still happens in memory and the record is usable, but the
    // archive keeps the plain DDS bytes.
    TrnTexFile* r = TrnTexFileCreate(IdName(0x3000).c_str(), file, false);
    HandleClose(file);
    EXPECT_FALSE(IsSolid(r));
    EXPECT_EQ(plain, Get(0x3000, 0));
    TrnTexFileDestroy(r);
}

// A terrain-form file whose parts are not what the form says is refused
// like an unreadable file.
TEST_F(TrnTexFileTest, BrokenTerrainFormIsRefused) {
    const std::string plain = DdsFile(256, 256, "DXT3", 16, SomeBlock);
    Array<uint8_t> good(1024);
    // TrnTexFileBloat gives the bytes a load would store, so they can be cut at S into the image
    // and reassembled around other containers.
    ASSERT_TRUE(TrnTexFileBloat(uint32_t(plain.size()), plain.data(), &good));
    const std::string goodBytes(reinterpret_cast<const char*>(good.Data()), good.Count());
    const uint32_t s = U32At(goodBytes, goodBytes.size() - 12);
    const std::string image = goodBytes.substr(0, s);
    // Builds a 12-byte trailer pointing at offset `at`, followed by the zero word and the magic.
    auto trailer = [](uint32_t at) {
        std::string t(12, '\0');
        const uint32_t words[3] = {at, 0, 0x41545458};
        memcpy(&t[0], words, 12);
        return t;
    };
    // Puts a type-7 container with the given sheet and colour chunks right after the front part,
    // then a trailer pointing at it.
    auto form = [&](const std::string& front, const std::string& sheet, const std::string& colour) {
        return front + MdlContainer(7, {{1, sheet}, {2, colour}}) + trailer(uint32_t(front.size()));
    };
    // 128 x 128 DXT3 with 4 levels is the sheet shape the loader accepts; its texels come from
    // SomeBlock, not from the image.
    const std::string goodSheet = DdsFile(128, 128, "DXT3", 16, SomeBlock, 4);
    const std::string cases[] = {
        form(image, DdsFile(128, 128, "DXT1", 8, SomeBlock, 4), "ab"),  // sheet not DXT3
        form(image, DdsFile(64, 64, "DXT3", 16, SomeBlock, 4), "ab"),   // sheet not 128 x 128
        form(image, DdsFile(128, 128, "DXT3", 16, SomeBlock, 3), "ab"), // sheet of 3 levels
        form(image, goodSheet, "abc"),                                // colour not 2 bytes
        form(DdsFile(128, 128, "DXT3", 16, SomeBlock), goodSheet, "ab"),  // full image not 256
        form(DdsFile(256, 256, "DXT1", 8, SomeBlock), goodSheet, "ab"),   // full image not DXT3
        image + trailer(0x7FFFFFF0),                                  // container beyond the end
        image + trailer(uint32_t(image.size())),                      // no container
    };
    uint32_t id = 0x4000;
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(id);
        Put(id, 0, bytes);
        LogWatch log;
        TrnTexFile* r = Load(id);
        EXPECT_TRUE(IsSolid(r));
        // None of these logs a conversion: the trailer alone makes the loader treat the bytes as
        // terrain form, so a broken one goes straight to the solid record.
        EXPECT_EQ(0, log.Count(L"Bloating"));
        EXPECT_EQ(1, log.Count(L"failed to load.Solid texture substituted."));
        EXPECT_EQ(bytes, Get(id, 0));
        TrnTexFileDestroy(r);
        ++id;
    }
    // The same pieces put together rightly do load.
    Put(id, 0, form(image, goodSheet, "ab"));
    TrnTexFile* r = Load(id);
    EXPECT_FALSE(IsSolid(r));
    // The colour chunk is read little-endian, so "ab" gives 'a' | 'b' << 8. A sheet whose texels
    // have nothing to do with the image is accepted.
    EXPECT_EQ(uint16_t('a' | 'b' << 8), r->meanColour);
    TrnTexFileDestroy(r);
}

TEST(TrnTexFile, TurnBlock) {
    uint8_t in[16], out[16];
    // Alpha of texel p is p; colour index of texel p is p mod 4.
    for (uint32_t k = 0; k < 8; ++k)
        in[k] = uint8_t((2 * k) | (2 * k + 1) << 4);
    const uint8_t colours[4] = {0x34, 0x12, 0x78, 0x56};
    memcpy(in + 8, colours, 4);
    // 0xE4 is binary 11 10 01 00, which read from the low bits gives indices 0, 1, 2, 3 along each
    // row.
    for (uint32_t k = 0; k < 4; ++k)
        in[12 + k] = 0xE4;  // 0, 1, 2, 3
    TrnTexFileTurnBlock(in, out);
    // A turn moves texels only; the two endpoints stay where they were.
    EXPECT_EQ(0, memcmp(out + 8, colours, 4));
    for (uint32_t p = 0; p < 16; ++p) {
        const uint32_t alpha = (out[p / 2] >> (4 * (p % 2))) & 0xF;
        const uint32_t index = (out[12 + p / 4] >> (2 * (p % 4))) & 3;
        // A half turn sends texel (x, y) to (3 - x, 3 - y), that is p to 15 - p: texel 0 takes
        // texel 15's alpha 15 and index 3.
        EXPECT_EQ(15 - p, alpha) << p;
        EXPECT_EQ((15 - p) % 4, index) << p;
    }
}

TEST(TrnTexFile, MeanColourOfHandMadeBlocks) {
    // c0, c1, first index -> the colour worked out by hand.
    static const struct { uint16_t c0, c1; uint8_t index; uint16_t expected; } kCases[] = {
        {0xF800, 0x001F, 0, 0xF800},  // 255, 0, 0: r5 = (255 - 7 + 4) / 8 = 31
        {0xF800, 0x001F, 1, 0x001F},
        {0xF800, 0x001F, 2, 0xA80A},  // (170, 0, 85): 169 / 8 = 21, 87 / 8 = 10
        {0xF800, 0x001F, 3, 0x5015},  // (85, 0, 170)
        {0x07E0, 0x0000, 2, 0x0540},  // g 170: (170 - 2 + 2) / 4 = 42
        {0x8410, 0x0000, 0, 0x8410},  // (132, 130, 132) back to 16, 32, 16
        {0x0841, 0x0000, 0, 0x0841},  // (8, 8, 8): (8 + 4) / 8 = 1, (8 + 2) / 4 = 2
        {0x0000, 0x0841, 2, 0x0020},  // (3, 3, 3): (3 + 4) / 8 = 0, (3 + 2) / 4 = 1
        {0x0000, 0x0841, 3, 0x0821},  // (5, 5, 5): (5 + 4) / 8 = 1, (5 + 2) / 4 = 1
    };
    // Back in 565, each expected value follows (v - (v >> 5) + 4) / 8 for red and blue and (v - (v
    // >> 6) + 2) / 4 for green, which undoes the bit repeating: 132 gives (132 - 4 + 4) / 8 = 16.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c0 << " " << c.c1 << " " << int(c.index));
        uint8_t block[16] = {};
        memcpy(block + 8, &c.c0, 2);
        memcpy(block + 10, &c.c1, 2);
        // The other fifteen indices are 3, so the result must come from texel 0 alone: index 0 of
        // 0xF800 / 0x001F gives pure red, not a mix.
        block[12] = uint8_t(c.index | 0xFC);  // only the first index counts
        EXPECT_EQ(c.expected, TrnTexFileMeanColour(block));
    }
}

// Blocks of the 64 x 64 level and below: quadrants 0 and 2 opaque, 1 and 3
// transparent; two colours per block and uneven indices, so that a turn
// and a move show.
static void SheetSourceBlock(uint32_t level, uint32_t bx, uint32_t by, uint32_t n, uint8_t block[16]) {
    // With n blocks a side, bx >= n / 2 puts a block in the right-hand quadrants 1 and 3, whose
    // alpha bytes are 0.
    const bool right = bx >= n / 2;
    memset(block, right ? 0x00 : 0xFF, 8);
    // Endpoints mix level, bx and by so every block of every level differs: at level 0, block (2,
    // 1) gets c0 red 6, green 3, blue 3.
    const uint16_t c0 = uint16_t((bx * 3 + level) << 11 | (by * 2 + 1) << 5 | (level * 5 + 3));
    const uint16_t c1 = uint16_t(0x8000 | (by * 7) << 5 | bx);
    memcpy(block + 8, &c0, 2);
    memcpy(block + 10, &c1, 2);
    const uint32_t indices = 0x00010544u + bx * 0x01000000u + by * 0x00400000u;  // 0 and 1 only
    // Clearing the high bit of each 2-bit index leaves 0 or 1, so texels take exactly c0 or c1 and
    // never a mixed palette entry.
    const uint32_t masked = indices & 0x55555555u;
    memcpy(block + 12, &masked, 4);
}

TEST(TrnTexFile, PatternSheetTiles) {
    // All 9 levels of a 256 x 256 DXT3 image are zeroed first, so only levels 2 to 5 (64, 32, 16
    // and 8 texels) carry the pattern the sheet is built from.
    ImgBuffer full = GrImageAlloc(IMG_FORMAT_DXT3, {256, 256}, 0, nullptr);
    for (uint32_t m = 0; m < 9; ++m)
        memset(full[m], 0, size_t(ImgCalcLevelBytes(IMG_FORMAT_DXT3, {256, 256}, m)));
    for (uint32_t m = 0; m < 4; ++m) {
        // 16 blocks a side for the 64 x 64 level, down to 2 for the 8 x 8 one.
        const uint32_t n = 16 >> m;
        for (uint32_t by = 0; by < n; ++by)
            for (uint32_t bx = 0; bx < n; ++bx)
                SheetSourceBlock(m, bx, by, n, full[2 + m] + (by * n + bx) * 16);
    }
    ImgBuffer sheet = TrnTexFileMakeSheet(full);
    // (first, second) per tile, row by row; -1 none.
    static const int32_t kCodes[16][2] = {
        {0x8000, 0x0000}, {0x8003, -1}, {0x0001, -1}, {0x8000, -1},
        {0x8001, -1}, {0x0002, -1}, {0x8001, 0x0001}, {0x0002, 0x0001},
        {0x0003, -1}, {0x8003, 0x0003}, {0x8002, -1}, {0x8000, 0x0003},
        {0x0000, -1}, {0x0000, 0x8003}, {0x0000, 0x0001}, {0x8002, 0x0002},
    };
    // Sheet level d comes from full level 2 + d, whose quadrants are exactly one tile side: level
    // 0 tiles are 32 texels from the 64 x 64 level, level 3 tiles 4 texels from the 8 x 8 one.
    for (uint32_t d = 0; d < 4; ++d) {
        const uint32_t side = 32 >> d;  // texels a tile side
        const uint8_t* source = full[2 + d];
        auto quadrantTexel = [&](int32_t code, uint32_t x, uint32_t y) {
            // Worked case: code 0x8003 at d = 0 uses quadrant origin (32, 32), and its texel (0,
            // 0) reads source texel (63, 63).
            const uint32_t qx = (code & 1) * side, qy = ((code >> 1) & 1) * side;
            // The turned copy turns each quadrant in place by half a turn.
            if (code & 0x8000)
                return LinearTexel(source, 2 * side, qx + side - 1 - x, qy + side - 1 - y);
            return LinearTexel(source, 2 * side, qx + x, qy + y);
        };
        for (uint32_t t = 0; t < 16; ++t)
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x) {
                    Texel expected = quadrantTexel(kCodes[t][0], x, y);
                    if (kCodes[t][1] >= 0) {
                        // Put over with the blend: an opaque texel replaces, a
                        // transparent one leaves the first.
                        const Texel over = quadrantTexel(kCodes[t][1], x, y);
                        if (over.a == 255)
                            expected = over;
                    }
                    // A tile of side texels is side / 4 blocks a side, the b that TileTexel
                    // expects.
                    const Texel got = TileTexel(sheet[d], side / 4, t, x, y);
                    ASSERT_TRUE(expected == got) << "level " << d << " tile " << t << " at " << x << "," << y;
                }
    }
    GrImageFree(sheet);
    GrImageFree(full);
}

// ---- The texture list ---------------------------------------------------

namespace {

// Adds a default terrain over a 6144-square rectangle, created after the archive fixture's setup
// and destroyed before its teardown.
class TrnTexListTest : public TrnTexFileTest {
protected:
    TrnTerrain* terrain = nullptr;
    void SetUp() override {
        TrnTexFileTest::SetUp();
        const float rect[4] = {0, 0, 6144, 6144};
        terrain = TrnCreateDefault(rect, 0);
        ASSERT_TRUE(terrain);
    }
    void TearDown() override {
        if (terrain)
            TrnDestroy(terrain);
        TrnTexFileTest::TearDown();
    }
    // The pointers point into names, which outlive the TrnSetTextures call.
    void Set(const std::vector<std::wstring>& names) {
        std::vector<const wchar_t*> list;
        for (const auto& n : names)
            list.push_back(n.c_str());
        TrnSetTextures(terrain, uint32_t(list.size()), list.data());
    }
    const TrnTexList& List() const { return terrain->tex.list; }
};

}  // namespace

TEST_F(TrnTexListTest, EmptyListIsOneSolidTexture) {
    // The default terrain sets an empty list.
    ASSERT_EQ(1u, List().records.Count());
    // The default terrain's empty list yields one SolidWhite record at position 0.
    EXPECT_STREQ(L"SolidWhite", List().records[0]->name);
    EXPECT_TRUE(List().records[0]->sheet);
    uint32_t count = 0;
    const uint16_t* colours = TrnGetTextureColours(terrain, &count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(0xFFFF, colours[0]);
    ASSERT_EQ(1u, List().atlas.slots.Count());
    EXPECT_EQ(List().records[0], List().atlas.slots[0].record);
    // The atlas holds the full image now; the blank slot comes first.
    EXPECT_FALSE(List().records[0]->full);
    EXPECT_TRUE(List().atlas.slots[0].image);
    // One texture beside the blank slot needs 2 x 1 slots. Origins are column / columns and row /
    // rows, so slot 1 sits at (0.5, 0).
    EXPECT_EQ(2u, List().atlas.columns);
    EXPECT_EQ(1u, List().atlas.rows);
    EXPECT_EQ(0.5f, List().records[0]->origin[0]);
    EXPECT_EQ(0.0f, List().records[0]->origin[1]);
}

TEST_F(TrnTexListTest, EqualNamesShareOneRecord) {
    Make(L"Grass.dds", DdsFile(256, 256, "DXT3", 16, SomeBlock));
    Put(0x5000, 0, DdsFile(256, 256, "DXT3", 16, SomeBlock));
    LogWatch log;
    const std::wstring rock = IdName(0x5000);
    // Grass.dds and GRASS.DDS match regardless of case and share a record; the archive id adds a
    // second, so exactly two conversions are logged.
    Set({Path(L"Grass.dds"), rock, Path(L"GRASS.DDS")});
    ASSERT_EQ(3u, List().records.Count());
    EXPECT_EQ(List().records[0], List().records[2]);
    EXPECT_NE(List().records[0], List().records[1]);
    EXPECT_EQ(2, log.Count(L"Bloating terrain texture"));
    EXPECT_EQ(0, log.Count(L"failed to load"));
    uint32_t count = 0;
    const uint16_t* colours = TrnGetTextureColours(terrain, &count);
    ASSERT_EQ(3u, count);
    // The colour list is per position, so a shared record's colour appears once for each position
    // it fills.
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(List().records[k]->meanColour, colours[k]);
    EXPECT_NE(0xFFFF, colours[0]);
    // Both files were rewritten in the terrain form.
    const std::string grass = Read(L"Grass.dds");
    ASSERT_GT(grass.size(), 12u);
    EXPECT_EQ(0, memcmp(grass.data() + grass.size() - 4, "XTTA", 4));
    const std::string stored = Get(0x5000, 0);
    EXPECT_EQ(0, memcmp(stored.data() + stored.size() - 4, "XTTA", 4));

    // Every position went to the atlas in list order; 4 slots: 2 x 2.
    ASSERT_EQ(3u, List().atlas.slots.Count());
    EXPECT_EQ(2u, List().atlas.columns);
    EXPECT_EQ(2u, List().atlas.rows);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(List().records[k], List().atlas.slots[k].record);
        EXPECT_FALSE(List().records[k]->full);
    }
    EXPECT_TRUE(List().atlas.slots[0].image);
    EXPECT_TRUE(List().atlas.slots[1].image);
    // Slot 0 (0, 0) is the blank one; then (0.5, 0), (0, 0.5), (0.5, 0.5).
    EXPECT_EQ(0.0f, List().records[1]->origin[0]);
    EXPECT_EQ(0.5f, List().records[1]->origin[1]);
    // The shared record took the slot of its later position.
    EXPECT_EQ(0.5f, List().records[2]->origin[0]);
    EXPECT_EQ(0.5f, List().records[2]->origin[1]);
}

TEST_F(TrnTexListTest, RecordsSurviveAListChange) {
    Put(0x5100, 0, DdsFile(256, 256, "DXT3", 16, SomeBlock));
    Put(0x5101, 0, DdsFile(256, 256, "DXT3", 16, SomeBlock));
    const std::wstring a = IdName(0x5100), b = IdName(0x5101);
    Set({a, b});
    TrnTexFile* kept = List().records[1];
    LogWatch log;
    Set({b, L"Missing.dds"});
    ASSERT_EQ(2u, List().records.Count());
    // b moved from position 1 to 0 yet is the same object, so records are found again by name
    // rather than rebuilt.
    EXPECT_EQ(kept, List().records[0]);
    EXPECT_EQ(0, log.Count(L"Bloating"));
    EXPECT_EQ(1, log.Count(L"Terrain texture 'Missing.dds' failed to load.Solid texture substituted."));
    // The missing file's position gets the solid colour 0xFFFF.
    EXPECT_EQ(0xFFFF, List().colours[1]);
    // The kept record's image went with it to the new atlas.
    EXPECT_TRUE(List().atlas.slots[0].image);
    // a is still known: naming it again loads nothing.
    Set({a});
    EXPECT_EQ(0, log.Count(L"Bloating"));
    EXPECT_TRUE(List().atlas.slots[0].image);
}

TEST_F(TrnTexListTest, ReadOnlyArchiveIsNotWritten) {
    Put(0x5200, 0, DdsFile(256, 256, "DXT3", 16, SomeBlock));
    // Thread slots are cleared while the archive is closed and reopened with flags 0, and restored
    // once the reopened archive is the default; that archive refuses writes.
    ExeThreadSetSlots(nullptr);
    CloseFileAndWait(archive);
    archive = ReopenArchive(Path(L"Vt.dat").c_str(), 0);
    ASSERT_TRUE(archive);
    FileArchiveSetDefault(archive);
    ExeThreadSetSlots(props);
    ASSERT_FALSE(FileArchiveCanWrite(nullptr));
    LogWatch log;
    Set({IdName(0x5200)});
    // The conversion still runs and gives a real colour, but the stored stream stays the plain
    // DDS.
    EXPECT_EQ(1, log.Count(L"Bloating"));
    EXPECT_NE(0xFFFF, List().colours[0]);
    const std::string stored = Get(0x5200, 0);
    EXPECT_EQ(0, memcmp(stored.data(), "DDS ", 4));
}

TEST_F(TrnTexListTest, AtMost63Textures) {
    // The atlas has room for 63 textures beside its blank slot: a longer
    // list from a map file keeps its first 63 names.
    std::vector<std::wstring> names;
    for (uint32_t k = 0; k < 64; ++k)
        names.push_back(L"Missing" + std::to_wstring(k) + L".dds");
    LogWatch log;
    Set(names);
    // The warning is logged once and gives the list's full length.
    EXPECT_EQ(1, log.Count(L"TrnSetTextures(): 64 textures, only the first 63 are used"));
    ASSERT_EQ(63u, List().records.Count());
    EXPECT_STREQ(L"Missing62.dds", List().records[62]->name);
    // 63 textures plus the blank slot fill exactly 64 slots, 8 x 8.
    EXPECT_EQ(8u, List().atlas.columns);
    EXPECT_EQ(8u, List().atlas.rows);
}
