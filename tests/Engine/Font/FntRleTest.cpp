/*
 * Tests the run-length glyph reader. FntRleOpen parses a record's header (top, width, height,
 * mode) over a byte range. FntRleNextPixel, FntRleNextRun and FntRleSkip then consume the pixel
 * stream, FntRleEnd gives where the record stops, and FntRleRecordLength measures a record without
 * a reader. Hand-built records check the nibble encoding, broken ones must set bad and stay within
 * their bytes, and the builtin block is walked record by record against kBuiltinRecords.
 */
#include "FntRle.h"
#include <gtest/gtest.h>
#include <cstring>
#include <utility>
#include <vector>

namespace {

#include "FntCases.inc"

// A known record of '!' (from another artwork than ours): 12 bytes, 2 x 15.
const uint8_t kExclamation[] = {0x12, 0x1E, 0xF1, 0xC9, 0xBD, 0xBB, 0xBB, 0xBB, 0xBB, 0x0B, 0xF3, 0x03};

// Drains the reader into (value, length) pairs until FntRleNextRun returns false.
std::vector<std::pair<uint8_t, uint32_t>> Runs(FntRle* reader) {
    std::vector<std::pair<uint8_t, uint32_t>> runs;
    uint8_t value = 0;
    uint32_t length = 0;
    while (FntRleNextRun(reader, &value, &length))
        runs.push_back({value, length});
    return runs;
}

TEST(FntRle, ExclamationRecordDecodes) {
    FntRle r;
    ASSERT_TRUE(FntRleOpen(&r, kExclamation, kExclamation + sizeof kExclamation));
    EXPECT_EQ(2u, r.top);
    EXPECT_EQ(2u, r.width);
    EXPECT_EQ(15u, r.height);
    EXPECT_EQ(1u, r.mode);
    std::vector<uint8_t> pixels;
    uint8_t c = 0;
    while (FntRleNextPixel(&r, &c))
        pixels.push_back(c);
    // 2 x 15 = 30 pixels: 10 + 1 + 1 + 10 + 4 + 4.
    std::vector<uint8_t> expected(10, 0xFF);
    expected.push_back(0xE7);
    expected.push_back(0xEF);
    expected.insert(expected.end(), 10, 0xDE);
    expected.insert(expected.end(), 4, 0x00);
    expected.insert(expected.end(), 4, 0xFF);
    EXPECT_EQ(expected, pixels);
    // The reader stops exactly after all 12 bytes.
    EXPECT_EQ(kExclamation + 12, FntRleEnd(&r));
    EXPECT_EQ(0u, r.bad);
}

TEST(FntRle, NextRunHandsOutWholeRunsAndSkipConsumesTheRest) {
    FntRle r;
    ASSERT_TRUE(FntRleOpen(&r, kExclamation, kExclamation + sizeof kExclamation));
    // The ten 0xDE pixels come out as ten runs of one, so runs follow the encoding rather than
    // merging equal neighbours.
    std::vector<std::pair<uint8_t, uint32_t>> expected = {{0xFF, 10}, {0xE7, 1}, {0xEF, 1}};
    for (int i = 0; i < 10; ++i)
        expected.push_back({0xDE, 1});
    expected.push_back({0x00, 4});
    expected.push_back({0xFF, 4});
    EXPECT_EQ(expected, Runs(&r));

    ASSERT_TRUE(FntRleOpen(&r, kExclamation, kExclamation + sizeof kExclamation));
    // Skipping 3 of the first run of 10 leaves 7 for the next NextRun.
    FntRleSkip(&r, 3);  // part of the first run
    uint8_t value = 0;
    uint32_t length = 0;
    ASSERT_TRUE(FntRleNextRun(&r, &value, &length));
    EXPECT_EQ(0xFF, value);
    EXPECT_EQ(7u, length);
    // An oversized skip clamps to what is left; the end still lands on byte 12, so the remaining
    // runs were consumed.
    FntRleSkip(&r, 0xFFFFFFFFu);
    EXPECT_EQ(0u, r.pixelsLeft);
    EXPECT_EQ(0u, FntRleNextPixel(&r, &value));
    EXPECT_EQ(kExclamation + 12, FntRleEnd(&r));
    // Skipping more than is left stops at the end of the record.
    ASSERT_TRUE(FntRleOpen(&r, kExclamation, kExclamation + sizeof kExclamation));
    FntRleSkip(&r, 1000);
    EXPECT_EQ(0u, r.pixelsLeft);
    // RecordLength agrees with FntRleEnd without needing an open reader.
    EXPECT_EQ(12u, FntRleRecordLength(kExclamation, kExclamation + sizeof kExclamation));
}

// Records built nibble by nibble: header, mode and runs.
static const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t top, width, height, mode;
    std::vector<std::pair<uint8_t, uint32_t>> runs;
    // Bytes the record occupies, checked against both FntRleEnd and FntRleRecordLength.
    uint32_t length;
} kRecords[] = {
    // 0, 0, 0, 15, 0: one pixel; the run nibble is a low nibble, padding above.
    {"1x1 mode 15", {0x00, 0xF0, 0x00}, 0, 1, 1, 15, {{0xFF, 1}}, 3},
    {"1x1 mode 0", {0x00, 0x00, 0x00}, 0, 1, 1, 0, {{0x00, 1}}, 3},
    // width 16 (small value 15 = nibbles 15 1), a run of 16 coded 15 0.
    {"run of 16", {0xF0, 0x01, 0xFF, 0x00}, 0, 16, 1, 15, {{0xFF, 16}}, 4},
    // width 15 (small value 14 = nibbles 14 1), a run of 15 coded 14.
    {"run of 15", {0xE0, 0x01, 0xEF}, 0, 15, 1, 15, {{0xFF, 15}}, 3},
    // vertical offset 17 = nibbles 9 2 ((9 AND 7) + 8 * 2); 34 pixels coded 15 15 3.
    {"run of 34", {0x29, 0x81, 0x02, 0xFF, 0x03}, 17, 2, 17, 0, {{0x00, 34}}, 5},
    // mode 0 alternates 0x00 and 0xFF, starting with 0x00.
    {"alternating", {0x30, 0x00, 0x01, 0x00}, 0, 4, 1, 0, {{0x00, 2}, {0xFF, 1}, {0x00, 1}}, 4},
    // grey mode: level 5 as one pixel, then level 15 for 3 pixels.
    {"grey", {0x30, 0x10, 0xF5, 0x02}, 0, 4, 1, 1, {{0xA5, 1}, {0xFF, 3}}, 4},
};

TEST(FntRle, BuiltRecords) {
    for (const auto& c : kRecords) {
        SCOPED_TRACE(c.name);
        FntRle r;
        const uint8_t* data = c.bytes.data();
        ASSERT_TRUE(FntRleOpen(&r, data, data + c.bytes.size()));
        EXPECT_EQ(c.top, r.top);
        EXPECT_EQ(c.width, r.width);
        EXPECT_EQ(c.height, r.height);
        EXPECT_EQ(c.mode, r.mode);
        // Runs are checked before FntRleEnd, so the end is taken after every run is read.
        EXPECT_EQ(c.runs, Runs(&r));
        EXPECT_EQ(data + c.length, FntRleEnd(&r));
        EXPECT_EQ(c.length, FntRleRecordLength(data, data + c.bytes.size()));
    }
}

// Range files are content: a broken record makes the reader bad instead of
// taking it past its bytes.
static const struct {
    const char* name;
    std::vector<uint8_t> bytes;
} kBroken[] = {
    {"mode 2", {0x00, 0x20, 0x00}},
    {"mode 14", {0x00, 0xE0, 0x00}},
    {"run past the last pixel", {0x00, 0xF0, 0x01}},
    {"grey run past the last pixel", {0x10, 0x10, 0x2F}},
    {"truncated header", {0x00}},
    {"truncated runs", {0xF0, 0x01, 0xFF}},
    {"exclamation cut short", {0x12, 0x1E, 0xF1, 0xC9, 0xBD, 0xBB, 0xBB, 0xBB, 0xBB, 0x0B, 0xF3}},
};

// RecordLength must return 0 for every case. Open may already fail; if it succeeds, skipping
// everything must reach the fault. Either way bad is 1, no pixel comes out and the end stays
// within the given bytes.
TEST(FntRle, BrokenRecordsAreRefused) {
    for (const auto& c : kBroken) {
        SCOPED_TRACE(c.name);
        const uint8_t* data = c.bytes.data();
        EXPECT_EQ(0u, FntRleRecordLength(data, data + c.bytes.size()));
        FntRle r;
        if (FntRleOpen(&r, data, data + c.bytes.size())) {
            FntRleSkip(&r, 0xFFFFFFFFu);
        }
        EXPECT_EQ(1u, r.bad);
        uint8_t value = 0;
        EXPECT_EQ(0u, FntRleNextPixel(&r, &value));
        EXPECT_LE(FntRleEnd(&r), data + c.bytes.size());
    }
}

TEST(FntRle, BuiltinBlockDecodesRecordByRecord) {
    const FntRleBuiltin& b = FntRleGetBuiltin();
    // With 94 records this covers codes 33 to 126.
    EXPECT_EQ(33u, b.firstCode);
    EXPECT_EQ(18u, b.maxGlyphWidth);
    EXPECT_EQ(21u, b.lineHeight);
    EXPECT_EQ(kBuiltinBytes, b.bytes);
    const uint8_t* at = b.data;
    const uint8_t* end = b.data + b.bytes;
    uint32_t records = 0;
    while (at < end) {
        ASSERT_LT(records, std::size(kBuiltinRecords));
        const auto& e = kBuiltinRecords[records];
        SCOPED_TRACE(testing::Message() << "code " << 33 + records);
        EXPECT_EQ(e.offset, uint32_t(at - b.data));
        FntRle r;
        ASSERT_TRUE(FntRleOpen(&r, at, end));
        EXPECT_EQ(e.top, r.top);
        EXPECT_EQ(e.width, r.width);
        EXPECT_EQ(e.height, r.height);
        EXPECT_EQ(e.mode, r.mode);
        // Every glyph must fit within the line height of 21 and the maximum width of 18.
        EXPECT_LE(r.top + r.height, 21u);
        EXPECT_LE(r.width, 18u);
        uint32_t sum = 0, pixels = 0;
        for (const auto& run : Runs(&r)) {
            // The sum of value times length acts as a checksum of the decoded pixels against the
            // expected record.
            sum += run.first * run.second;
            pixels += run.second;
        }
        EXPECT_EQ(e.sum, sum);
        EXPECT_EQ(e.width * e.height, pixels);
        ASSERT_EQ(0u, r.bad);
        // Each record starts where the previous one ends, so the block has no gaps; the final
        // check also rules out trailing bytes.
        at = FntRleEnd(&r);
        ++records;
    }
    EXPECT_EQ(94u, records);
    EXPECT_EQ(end, at);
}

}  // namespace
