/*
 * Tests FontConvert, which writes each source coverage byte through a lookup table into
 * destination pixels of 1, 2 or 4 bytes, with the effect bits choosing the converter and its rows.
 * NamingTable makes each entry equal to its own index, so a written pixel shows which row and
 * coverage produced it. Convert draws kImage into a kPitch-wide buffer pre-filled with kCanary.
 * ExpectConverted compares the image area with the kConverted entries and checks that the columns
 * past the width keep the canary. LogWatch counts log lines to show when an effect combination has
 * no converter.
 */
#include "FntConvert.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

#include "FntCases.inc"

// Entry row k [v] = k * 256 + v: each written pixel names its row and coverage.
std::vector<uint32_t> NamingTable() {
    // 17 rows give indices up to 4351, which still fit in a uint16_t, so 2-byte pixels keep the
    // full row and coverage.
    std::vector<uint32_t> table(17 * 256);
    for (uint32_t i = 0; i < table.size(); ++i)
        table[i] = i;
    return table;
}

const uint32_t kCanary = 0xABCD;
// Must be at least kImageWidth, since a smaller pitch makes FontConvert exit (see the death test).
constexpr uint32_t kPitch = 9;

template <class Pixel>
std::vector<Pixel> Convert(uint32_t effects, const std::vector<uint32_t>& table) {
    std::vector<Pixel> out(kPitch * kImageHeight, Pixel(kCanary));
    void* destination[1] = {out.data()};
    const uint8_t* source[1] = {kImage};
    // Arguments: per-level destinations, position, pitch, per-level sources, size, level count 1,
    // effects, table and bytes per pixel.
    FontConvert(destination, {0, 0}, kPitch, source, {kImageWidth, kImageHeight}, 1, effects, table.data(),
                sizeof(Pixel));
    return out;
}

const std::vector<uint32_t>& Expected(uint32_t effect) {
    // One cached vector per effect value up to 0x40, filled from the first kConverted case with
    // that effect; an effect absent from kConverted stays empty and fails the size assertion in
    // ExpectConverted.
    static std::vector<uint32_t> entries[0x41];
    for (const auto& c : kConverted)
        if (c.effect == effect && entries[effect].empty())
            entries[effect].assign(std::begin(c.entries), std::end(c.entries));
    return entries[effect];
}

template <class Pixel>
void ExpectConverted(const std::vector<Pixel>& out, const std::vector<uint32_t>& entries) {
    ASSERT_EQ(kImageWidth * kImageHeight, entries.size());
    for (uint32_t y = 0; y < kImageHeight; ++y) {
        for (uint32_t x = 0; x < kPitch; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            if (x < kImageWidth)
                EXPECT_EQ(Pixel(entries[y * kImageWidth + x]), out[y * kPitch + x]);
            else
                EXPECT_EQ(Pixel(kCanary), out[y * kPitch + x]);  // past the width: untouched
        }
    }
}

TEST(FontConvert, EachEffectPicksItsRows) {
    const auto table = NamingTable();
    LogWatch log;
    for (const auto& c : kConverted) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect);
        ExpectConverted(Convert<uint16_t>(c.effect, table), Expected(c.effect));
    }
    EXPECT_EQ(0, log.Count(L"No converter available"));
}

TEST(FontConvert, OneAndFourByteConverters) {
    const auto table = NamingTable();
    for (uint32_t effect : {0x00u, 0x04u, 0x10u}) {
        SCOPED_TRACE(testing::Message() << "effect " << effect);
        ExpectConverted(Convert<uint32_t>(effect, table), Expected(effect));
        // A uint8_t pixel gets the low byte of the entry, and Pixel(entries[...]) truncates the
        // expectation the same way.
        ExpectConverted(Convert<uint8_t>(effect, table), Expected(effect));  // the low byte
    }
}

TEST(FontConvert, LayoutBitsAreMaskedOff) {
    const auto table = NamingTable();
    LogWatch log;
    // 0x82 | 0x10 converts like 0x10, and 0x02 like 0x00, with no log line, so bits 0x80 and 0x02
    // play no part in choosing the converter.
    ExpectConverted(Convert<uint16_t>(0x82 | 0x10, table), Expected(0x10));
    ExpectConverted(Convert<uint16_t>(0x02, table), Expected(0x00));
    EXPECT_EQ(0, log.Count(L"No converter available"));
}

TEST(FontConvert, CombinedEffectsDrawPlainWithALogLine) {
    const auto table = NamingTable();
    // The logged value is the masked one (0x93 reports 0x11), and every case must still draw as
    // effect 0 and log exactly once.
    static const struct {
        uint32_t effects;
        uint32_t bytes;
        const wchar_t* line;
    } kCases[] = {
        {0x11, 2, L"FontConvert(): No converter available for effects 0x11"},
        {0x93, 2, L"FontConvert(): No converter available for effects 0x11"},
        {0x01, 4, L"FontConvert(): No converter available for effects 0x1"},
        {0x48, 2, L"FontConvert(): No converter available for effects 0x48"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "effects " << c.effects);
        LogWatch log;
        if (c.bytes == 2)
            ExpectConverted(Convert<uint16_t>(c.effects, table), Expected(0));
        else
            ExpectConverted(Convert<uint32_t>(c.effects, table), Expected(0));
        EXPECT_EQ(1, log.Count(c.line));
    }
}

// Ignores its input and returns 4096, the start of row 16, which NamingTable makes visible as the
// pixel value.
uint32_t PickNothing(const uint8_t*, FntSize, uint32_t, uint32_t) { return 16 * 256; }

TEST(FontConvert, TheFirstRegistrationOfAKeyIsFound) {
    // Static, so each registration happens once per process; the second converter for (2, 0x00)
    // must not replace the first, while (2, 0x05) fills a key that had none.
    static const FontConverter second(2, 0x00, PickNothing);
    static const FontConverter fresh(2, 0x05, PickNothing);
    const auto table = NamingTable();
    ExpectConverted(Convert<uint16_t>(0x00, table), Expected(0x00));
    // A key that had no converter finds the new one (0x07 masks to 0x05).
    const auto out = Convert<uint16_t>(0x05, table);
    // 4096 = 16 * 256 is PickNothing's value rather than the named coverage at row 0.
    EXPECT_EQ(16 * 256, out[0]);
}

TEST(FontConvert, LevelsShiftPositionPitchAndSize) {
    const auto table = NamingTable();
    // Level 0: 4 x 3 at (2, 2) in pitch 8; level 1: 2 x 1 at (1, 1) in pitch 4;
    // level 2: 1 x 1 at (0, 0) in pitch 2.
    const uint8_t level0[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t level1[2] = {21, 22};
    const uint8_t level2[1] = {31};
    std::vector<uint16_t> d0(8 * 6, 0), d1(4 * 3, 0), d2(2 * 2, 0);
    void* destination[3] = {d0.data(), d1.data(), d2.data()};
    const uint8_t* source[3] = {level0, level1, level2};
    // Only level 0's position, pitch and size are passed; the other levels are derived as the
    // comment above gives, e.g. pitch 8 to 4 to 2 and height 3 to 1 to 1.
    FontConvert(destination, {2, 2}, 8, source, {4, 3}, 3, 0, table.data(), 2);
    std::vector<uint16_t> e0(8 * 6, 0), e1(4 * 3, 0), e2(2 * 2, 0);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            e0[(2 + y) * 8 + 2 + x] = level0[y * 4 + x];
    e1[1 * 4 + 1] = 21;
    e1[1 * 4 + 2] = 22;
    e2[0] = 31;
    // Row 0 of the naming table maps coverage v to v, so placed pixels equal the source bytes and
    // everything else stays 0.
    EXPECT_EQ(e0, d0);
    EXPECT_EQ(e1, d1);
    EXPECT_EQ(e2, d2);
}

TEST(FontConvertDeathTest, PitchBelowTheWidth) {
    const auto table = NamingTable();
    uint16_t out[8];
    void* destination[1] = {out};
    const uint8_t* source[1] = {kImage};
    // Pitch 3 below width 4 must end the process with code 1 and output naming FntConvert.cpp.
    EXPECT_EXIT(FontConvert(destination, {0, 0}, 3, source, {4, 2}, 1, 0, table.data(), 2),
                testing::ExitedWithCode(1), "FntConvert.cpp");
}

}  // namespace
