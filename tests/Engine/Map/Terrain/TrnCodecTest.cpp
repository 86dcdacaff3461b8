/*
 * Tests the terrain codec: a bit reader that takes the most significant bit first, Huffman tables
 * read from the stream, the height decoder that turns 32 by 32 tiles of 4 by 4 transformed blocks
 * into floats, the run-length coder for the shadow mask, and the light-map block encoder. Streams
 * are built with the test writers and then decoded, and the results are compared with values
 * worked out by hand. The height decoder reads a Huffman table and then each block's coefficients,
 * and it advances the cursor by exactly the bytes it uses. Failing cases return false and run
 * under a LogWatch.
 */
#include "EdError.h"
#include "LogWatch.h"
#include "TrnChunkWriter.h"
#include "TrnCodec.h"
#include <gtest/gtest.h>
#include <random>

#include "TrnCodecCases.inc"

// Returns a pointer to the string's own bytes, which is valid only while the string lives and is
// unchanged.
static const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// ---- Bit store ----------------------------------------------------------

TEST(Trn, BitStoreReadsMostSignificantFirst) {
    // The store loads a 32-bit window from the first four bytes, most significant first; Valid
    // counts the real data bits in it.
    const uint8_t data[] = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
    TrnBitStore store;
    TrnBitStoreInit(&store, data, data + sizeof(data));
    EXPECT_EQ(32u, TrnBitStoreValid(&store));
    EXPECT_EQ(0xA53CFF01u, TrnBitStorePeek(&store));
    EXPECT_EQ(0x5u, TrnBitStoreRead(&store, 3));  // 101
    EXPECT_EQ(0x0u, TrnBitStoreRead(&store, 2));  // 00
    EXPECT_EQ(0x5u, TrnBitStoreRead(&store, 3));  // 101
    // Three reads of 3, 2 and 3 bits use 8 bits, one byte.
    EXPECT_EQ(1u, TrnBitStoreBytesUsed(&store));
    // Skipping 4 more bits reaches bit 12, and Align rounds up to byte 2; the window then holds
    // bytes 2 to 4 filled out with zeros, 24 valid bits.
    TrnBitStoreSkip(&store, 4);
    TrnBitStoreAlign(&store);
    EXPECT_EQ(2u, TrnBitStoreBytesUsed(&store));
    EXPECT_EQ(24u, TrnBitStoreValid(&store));
    EXPECT_EQ(0xFF018000u, TrnBitStorePeek(&store));  // zeros past the end
    EXPECT_EQ(0xFF01u, TrnBitStoreRead(&store, 16));
    EXPECT_EQ(0x80u, TrnBitStoreRead(&store, 8));
    EXPECT_EQ(0u, TrnBitStoreValid(&store));
    // Reading past the end gives zeros, and Align there keeps the used count at 5, the data's
    // length.
    EXPECT_EQ(0u, TrnBitStoreRead(&store, 5));
    TrnBitStoreAlign(&store);  // used up: stays
    EXPECT_EQ(5u, TrnBitStoreBytesUsed(&store));
}

TEST(TrnDeathTest, BitStoreReadWidths) {
    const uint8_t data[4] = {};
    TrnBitStore store;
    TrnBitStoreInit(&store, data, data + 4);
    // Read widths must be 1 to 31 bits, so 0 and 32 assert, and so does a skip of 32.
    EXPECT_DEATH(TrnBitStoreRead(&store, 0), "TrnCodec.cpp");
    EXPECT_DEATH(TrnBitStoreRead(&store, 32), "TrnCodec.cpp");
    EXPECT_DEATH(TrnBitStoreSkip(&store, 32), "TrnCodec.cpp");
}

// ---- Huffman ------------------------------------------------------------

static bool ReadAndBuild(const std::string& bytes, TrnHuffmanDecoder* decoder, TrnBitStore* store) {
    TrnBitStoreInit(store, Bytes(bytes), Bytes(bytes) + bytes.size());
    static TrnHuffman table;
    // The table is read with limits 8 and 1024 and then built into the decoder; 1024 is the
    // alphabet that 1025 exceeds below, and false comes back if either step fails.
    return TrnHuffmanReadTable(store, 8, 1024, &table) && TrnHuffmanBuild(&table, decoder);
}

TEST(Trn, HuffmanCanonicalCodes) {
    // Lengths 2, 2, 3, 3, 3, 10, 10, 12: codes 00, 01, 100, 101, 110,
    // 1110000000, 1110000001, 111000001000.
    const TrnTestCode code({{7, 2}, {300, 2}, {5, 3}, {1000, 3}, {6, 3}, {11, 10}, {12, 10}, {999, 12}});
    TrnTestBits bits;
    code.PutTable(&bits);
    static const struct { uint32_t pattern, length, symbol; } kCodes[] = {
        {0b00, 2, 7}, {0b01, 2, 300}, {0b100, 3, 5}, {0b101, 3, 1000}, {0b110, 3, 6},
        {0b1110000000, 10, 11}, {0b1110000001, 10, 12}, {0b111000001000, 12, 999},
    };
    for (const auto& c : kCodes)
        bits.Put(c.pattern, c.length);
    bits.Put(0b111111111111, 12);  // matches nothing: 8 + 10 bits read, symbol 0
    // These six zero bits make up the 18 bits the failed lookup uses after the 12 ones, so the
    // next code starts at 101, symbol 1000.
    bits.Put(0, 6);
    bits.Put(0b101, 3);
    static TrnHuffmanDecoder decoder;
    TrnBitStore store;
    ASSERT_TRUE(ReadAndBuild(bits.bytes, &decoder, &store));
    for (const auto& c : kCodes) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(c.symbol, TrnHuffmanDecode(&decoder, &store));
    }
    EXPECT_EQ(0u, TrnHuffmanDecode(&decoder, &store));
    EXPECT_EQ(1000u, TrnHuffmanDecode(&decoder, &store));
}

TEST(Trn, HuffmanEmptyTableDecodesZero) {
    TrnTestBits bits;
    // The first byte is the count width less one, so 3 gives 4-bit counts; with every count zero,
    // no code exists and each decode returns 0.
    bits.Put(3, 8);  // count width 4
    for (int l = 0; l < 18; ++l)
        bits.Put(0, 4);
    bits.Put(0xABCDE, 20);
    bits.Put(0x12345, 20);
    static TrnHuffmanDecoder decoder;
    TrnBitStore store;
    ASSERT_TRUE(ReadAndBuild(bits.bytes, &decoder, &store));
    EXPECT_EQ(0u, TrnHuffmanDecode(&decoder, &store));
    EXPECT_EQ(0u, TrnHuffmanDecode(&decoder, &store));
}

TEST(Trn, HuffmanRefusesBadTables) {
    // Each bad table makes ReadAndBuild return false, and the errors it logs go to the LogWatch.
    LogWatch log;
    {
        SCOPED_TRACE("count width 32");
        TrnTestBits bits;
        bits.Put(31, 8);
        bits.Put(0, 32);
        bits.Put(0, 32);
        static TrnHuffmanDecoder decoder;
        TrnBitStore store;
        EXPECT_FALSE(ReadAndBuild(bits.bytes, &decoder, &store));
    }
    {
        // There are only two 1-bit patterns, so three codes of length 1 overfill the code space.
        SCOPED_TRACE("three codes of length 1");
        TrnTestBits bits;
        bits.Put(7, 8);
        bits.Put(3, 8);
        for (int l = 1; l < 18; ++l)
            bits.Put(0, 8);
        bits.Put(1, 10), bits.Put(2, 10), bits.Put(3, 10);
        static TrnHuffmanDecoder decoder;
        TrnBitStore store;
        EXPECT_FALSE(ReadAndBuild(bits.bytes, &decoder, &store));
    }
    {
        // A count of 1025 is more than the 1024-symbol alphabet.
        SCOPED_TRACE("more symbols than the alphabet");
        TrnTestBits bits;
        bits.Put(15, 8);
        for (int l = 1; l < 10; ++l)
            bits.Put(0, 16);
        bits.Put(1025, 16);
        for (int l = 11; l < 18; ++l)
            bits.Put(0, 16);
        bits.Put(0, 32);
        static TrnHuffmanDecoder decoder;
        TrnBitStore store;
        EXPECT_FALSE(ReadAndBuild(bits.bytes, &decoder, &store));
    }
    {
        // Only the width byte and one count are present, so the stream ends before all the counts
        // are read.
        SCOPED_TRACE("stream used up by the counts");
        TrnTestBits bits;
        bits.Put(7, 8);
        bits.Put(1, 8);
        static TrnHuffmanDecoder decoder;
        TrnBitStore store;
        EXPECT_FALSE(ReadAndBuild(bits.bytes, &decoder, &store));
    }
}

// ---- Heights ------------------------------------------------------------

static bool Decode(const std::string& bytes, uint32_t width, uint32_t height, std::vector<float>* out,
                   uint32_t* used = nullptr) {
    // The output is filled with -1 first so that any sample the decoder skips shows, and used
    // reports how far the cursor moved.
    out->assign(size_t(width) * height, -1.0f);
    const uint8_t* cursor = Bytes(bytes);
    bool ok = TrnCodecHeightDecode(width, height, &cursor, Bytes(bytes) + bytes.size(), out->data());
    if (used)
        *used = uint32_t(cursor - Bytes(bytes));
    return ok;
}

// Tiles are 32 by 32 and stored whole, one after another: a 64 by 32 grid puts the first tile in
// out[0..1023] and the second in out[1024..2047], not rows interleaved.
TEST(Trn, HeightFlatBlocksAndTileOrder) {
    TrnTestBits bits;
    TrnTestPutHeightTile(&bits, TrnTestFlatTile(-100));
    TrnTestHeightTile second = TrnTestFlatTile(0);
    for (int b = 0; b < 64; ++b)
        second.blocks[b][0] = b * 10 - 300;
    second.dcBase = -300;
    second.dcWidth = 10;
    TrnTestPutHeightTile(&bits, second);
    const std::string stream = bits.bytes + "tail";
    std::vector<float> out;
    uint32_t used = 0;
    ASSERT_TRUE(Decode(stream, 64, 32, &out, &used));
    // used equals the encoded length, so the decoder leaves the appended tail unread.
    EXPECT_EQ(bits.bytes.size(), used);
    for (uint32_t e = 0; e < 1024; ++e)
        ASSERT_EQ(-100.0f, out[e]) << e;
    for (uint32_t e = 0; e < 1024; ++e) {
        // There are eight 4 by 4 blocks per row, so sample e lies in block (e/32/4)·8 + (e%32)/4;
        // for example, e = 165 (row 5, column 5) is in block 9.
        const uint32_t block = (e / 32 / 4) * 8 + (e % 32) / 4;
        ASSERT_EQ(float(int(block) * 10 - 300), out[1024 + e]) << e;
    }
}

TEST(Trn, HeightBlockInverseTransform) {
    for (const auto& c : kInverseCases) {
        SCOPED_TRACE(c.c[0]);
        TrnTestHeightTile tile = TrnTestFlatTile(7);
        for (int k = 0; k < 16; ++k)
            tile.blocks[9][k] = c.c[k];  // block row 1, column 1
        TrnTestBits bits;
        TrnTestPutHeightTile(&bits, tile);
        std::vector<float> out;
        ASSERT_TRUE(Decode(bits.bytes, 32, 32, &out));
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_EQ(float(c.samples[r * 4 + k]), out[(4 + r) * 32 + 4 + k]) << r << "," << k;
        EXPECT_EQ(7.0f, out[0]);
    }
}

TEST(Trn, HeightSymbol1023TakesTheEscape) {
    TrnTestHeightTile tile = TrnTestFlatTile(0);
    tile.escapeBase = 1000;
    tile.escapeWidth = 4;
    TrnTestBits bits;
    // By hand: c[0] = 0 and c[1] = 1005 through symbol 1023 with escape
    // field 5, the rest 0. Columns: inv(1005, 0, 0, 0) makes T[r][1] = 1005
    // in every row; rows: inv(0, 1005, 0, 0) = (-1005, -1005, 1005, 1005).
    tile.blocks[0][1] = 1005;
    TrnTestPutHeightTile(&bits, tile);
    std::vector<float> out;
    ASSERT_TRUE(Decode(bits.bytes, 32, 32, &out));
    for (uint32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(-1005.0f, out[r * 32]);
        EXPECT_EQ(-1005.0f, out[r * 32 + 1]);
        EXPECT_EQ(1005.0f, out[r * 32 + 2]);
        EXPECT_EQ(1005.0f, out[r * 32 + 3]);
    }
}

TEST(Trn, HeightStreamEnds) {
    TrnTestBits bits;
    TrnTestPutHeightTile(&bits, TrnTestFlatTile(-40));
    std::vector<float> out;
    {
        SCOPED_TRACE("ends right after the last block");
        EXPECT_TRUE(Decode(bits.bytes, 32, 32, &out));
    }
    LogWatch log;
    {
        SCOPED_TRACE("runs out before the last block");
        // Each flat block is 16 + 15 bits; cut the stream well inside the
        // blocks.
        EXPECT_FALSE(Decode(bits.bytes.substr(0, bits.bytes.size() - 10), 32, 32, &out));
    }
    {
        SCOPED_TRACE("runs out before a second tile");
        // A 32 by 64 grid needs two tiles, but the stream holds only one.
        EXPECT_FALSE(Decode(bits.bytes, 32, 64, &out));
    }
    {
        SCOPED_TRACE("last field short: zero bits");
        // The last coefficient of the last block is an escape whose field
        // ends the stream: 40 header bits, a 412-bit table, 63 blocks of 16
        // bits and 34 for the last make 1494, so cutting the final byte
        // leaves the field's last 6 bits to the reader's zeros (0xffc0).
        // By hand: c[0] = 5 and c[15] = v alone give sample (3, 3) of the
        // block 5 + v.
        TrnTestHeightTile tile = TrnTestFlatTile(5);
        tile.dcBase = 5;
        tile.dcWidth = 1;
        tile.blocks[63][15] = 32767;  // escape field 0xffff
        TrnTestBits full;
        TrnTestPutHeightTile(&full, tile);
        ASSERT_TRUE(Decode(full.bytes, 32, 32, &out));
        // With the whole field 0xffff, v = 0xffff - 32768 = 32767 and the sample is 5 + 32767;
        // cutting the last byte zeroes the field's low six bits, so v = 0xffc0 - 32768.
        EXPECT_EQ(32772.0f, out[1023]);
        ASSERT_TRUE(Decode(full.bytes.substr(0, full.bytes.size() - 1), 32, 32, &out));
        EXPECT_EQ(float(5 - 32768 + 0xffc0), out[1023]);
    }
}

// ---- Shadows ------------------------------------------------------------

TEST(Trn, ShadowBlankImage) {
    // The mask is 272 by 272 bits, 34 bytes per row; each blank row becomes two codes.
    std::vector<uint8_t> image(kTrnShadowBytes, 0);
    std::vector<uint8_t> out(1024);
    uint32_t size = 0;
    ASSERT_TRUE(TrnCodecShadowCompress(image.data(), 272, 34, 272, out.data(), out.data() + out.size(), &size));
    // 544 = 272 rows × 2 bytes.
    ASSERT_EQ(544u, size);
    for (uint32_t k = 0; k < size; k += 2) {
        ASSERT_EQ(255, out[k]);
        ASSERT_EQ(18, out[k + 1]);
    }
}

TEST(Trn, ShadowRunCodes) {
    // One row of 272: a leading 1 bit, then 254 zeros and 17 ones.
    std::vector<uint8_t> row(34, 0);
    row[0] = 0x80;
    for (uint32_t i = 255; i < 272; ++i)
        row[i >> 3] |= uint8_t(0x80 >> (i & 7));
    uint8_t out[16];
    uint32_t size = 0;
    ASSERT_TRUE(TrnCodecShadowCompress(row.data(), 272, 34, 1, out, out + sizeof(out), &size));
    // Runs alternate starting with zeros: 0 zeros, 1 one, 254 zeros and 17 ones, totalling 272.
    const uint8_t expected[] = {0, 1, 254, 17};
    ASSERT_EQ(sizeof(expected), size);
    EXPECT_EQ(0, memcmp(expected, out, size));
    uint8_t back[34];
    ASSERT_TRUE(TrnCodecShadowDecompress(out, size, back, 272, 34, 1));
    EXPECT_EQ(0, memcmp(row.data(), back, 34));
}

TEST(Trn, ShadowCompressRefusesSmallOutput) {
    std::vector<uint8_t> image(kTrnShadowBytes, 0);
    // This is one byte short of the 544 needed, so compression fails and size reports the 543
    // bytes written.
    std::vector<uint8_t> out(543);
    uint32_t size = 0;
    LogWatch log;
    EXPECT_FALSE(TrnCodecShadowCompress(image.data(), 272, 34, 272, out.data(), out.data() + out.size(), &size));
    EXPECT_EQ(543u, size);
}

TEST(Trn, ShadowDecompressFailures) {
    uint8_t image[34 * 2];
    // A code of 255 adds 254 samples without changing colour, and any other code adds that many
    // and switches colour; each row must total exactly 272, so 254 + 19 fails, and so does data
    // that ends in a row or before the second row.
    static const struct { const char* name; std::vector<uint8_t> data; } kCases[] = {
        {"runs overshoot", {255, 19}},
        {"runs overshoot by 255s", {255, 255}},
        {"data ends in a row", {255}},
        {"second row missing", {255, 18}},
        {"empty", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(TrnCodecShadowDecompress(c.data.data(), uint32_t(c.data.size()), image, 272, 34, 2));
    }
    // Row 1 is 254 + 18 zeros; row 2 is 0 zeros, 10 ones, 254 zeros and 8 ones.
    const uint8_t good[] = {255, 18, 0, 10, 254, 8};
    EXPECT_TRUE(TrnCodecShadowDecompress(good, sizeof(good), image, 272, 34, 2));
    EXPECT_EQ(0, image[0]);
    EXPECT_EQ(0xff, image[34]);
    // Samples 8 and 9, the last two ones, are the top two bits of byte 35.
    EXPECT_EQ(0xc0, image[35]);
    EXPECT_EQ(0x00, image[36]);
    EXPECT_EQ(0xff, image[34 + 33]);  // the last 8 samples are ones
}

TEST(Trn, ShadowRandomRoundTrip) {
    std::mt19937 rng(77);
    std::vector<uint8_t> image(kTrnShadowBytes);
    std::vector<uint8_t> out(kTrnShadowBytes * 4);
    std::vector<uint8_t> back(kTrnShadowBytes);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        // Runs of random lengths, some long enough for the 255 code.
        uint32_t value = rng() & 1;
        std::fill(image.begin(), image.end(), 0);
        for (uint32_t r = 0; r < 272; ++r)
            for (uint32_t i = 0; i < 272; ++i) {
                if (rng() % (trial + 2 == 5 ? 600 : 20 * (trial + 1)) == 0)
                    value ^= 1;
                if (value)
                    image[r * 34 + (i >> 3)] |= uint8_t(0x80 >> (i & 7));
            }
        uint32_t size = 0;
        ASSERT_TRUE(TrnCodecShadowCompress(image.data(), 272, 34, 272, out.data(), out.data() + out.size(), &size));
        ASSERT_TRUE(TrnCodecShadowDecompress(out.data(), size, back.data(), 272, 34, 272));
        EXPECT_EQ(image, back);
    }
}

// ---- Light-map blocks ---------------------------------------------------

TEST(Trn, LightBlockEncode) {
    for (const auto& c : kLightBlockCases) {
        SCOPED_TRACE(c.src[0]);
        // Source rows 8 bytes apart and half rows 5 apart, to see the strides.
        uint8_t source[4 * 8];
        memset(source, 0xee, sizeof(source));
        for (int k = 0; k < 16; ++k)
            source[(k / 4) * 8 + k % 4] = c.src[k];
        uint8_t block[16];
        uint8_t half[2 * 5];
        memset(half, 0xee, sizeof(half));
        // With half stride 5, the encoder writes two bytes in each of two half rows, half[0..1]
        // and half[5..6], and half[2] stays 0xee.
        TrnLightBlockEncode(source, 8, c.colour, block, half, 5);
        EXPECT_EQ(0, memcmp(c.block, block, 16));
        EXPECT_EQ(c.half[0], half[0]);
        EXPECT_EQ(c.half[1], half[1]);
        EXPECT_EQ(c.half[2], half[5]);
        EXPECT_EQ(c.half[3], half[6]);
        EXPECT_EQ(0xee, half[2]);
    }
}

TEST(Trn, LightBlockFlatHasCodeZero) {
    uint8_t source[16];
    memset(source, 200, 16);
    uint8_t block[16];
    uint8_t half[4];
    // A flat block of 200 gives 55 in both first bytes and zero codes in bytes 2 to 7, and the
    // colour is stored low byte first in bytes 8 to 11.
    TrnLightBlockEncode(source, 4, 0x12345678, block, half, 2);
    EXPECT_EQ(55, block[0]);
    EXPECT_EQ(55, block[1]);
    for (int k = 2; k < 8; ++k)
        EXPECT_EQ(0, block[k]);
    EXPECT_EQ(0x78, block[8]);
    EXPECT_EQ(0x12, block[11]);
    EXPECT_EQ(200, half[3]);
}
