#include "MsnSummary.h"
#include "MsnTestSupport.h"
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Records of every version and what they unpack to, from MakeSummaryCases.py.
#include "SummaryCases.inc"

using MsnSummaryTest = MsnTest;
using MsnSummary::CRecord;

static std::array<uint32_t, 28> WordsOf(const CRecord& record) {
    std::array<uint32_t, 28> words;
    memcpy(words.data(), &record, sizeof record);
    return words;
}

static std::vector<uint8_t> Encode(const CRecord& record) {
    Array<uint8_t> out;
    MsnSummaryEncode(&record, &out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

static bool IsCleared(const CRecord& record) {
    for (uint32_t w : WordsOf(record))
        if (w)
            return false;
    return true;
}

TEST_F(MsnSummaryTest, DecodesEveryVersion) {
    for (const auto& c : kSummaryCases) {
        SCOPED_TRACE(c.name);
        CRecord record;
        memset(&record, 0xEE, sizeof record);
        uint32_t status = 99;
        ASSERT_TRUE(MsnSummaryDecode(uint32_t(c.bytes.size()), c.bytes.data(), &record, &status));
        EXPECT_EQ(6u, status);
        EXPECT_EQ(c.words, WordsOf(record));
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(MsnSummaryTest, Version5MatchesItsVersion6Encoding) {
    const SummaryCase* v5 = nullptr;
    for (const auto& c : kSummaryCases)
        if (!strcmp(c.name, "version 5"))
            v5 = &c;
    ASSERT_NE(nullptr, v5);
    CRecord from5;
    ASSERT_TRUE(MsnSummaryDecode(uint32_t(v5->bytes.size()), v5->bytes.data(), &from5, nullptr));
    std::vector<uint8_t> encoded = Encode(from5);
    EXPECT_EQ(kVersion5AsVersion6, encoded);
    CRecord from6;
    ASSERT_TRUE(MsnSummaryDecode(uint32_t(encoded.size()), encoded.data(), &from6, nullptr));
    EXPECT_EQ(WordsOf(from5), WordsOf(from6));
}

TEST_F(MsnSummaryTest, EncodeMasksThePackedFields) {
    CRecord record{};
    record.p = 0xFFFFFFF3;
    record.q = 0x21;
    record.r = 2;
    record.s = 0x1E;
    record.t = 3;
    record.w = 0x12345;  // a u16 on the wire
    std::vector<uint8_t> bytes = Encode(record);
    ASSERT_EQ(37u, bytes.size());
    // p 3, q 1, r 0, s 14, t 1
    uint32_t packed = 3 | 1 << 4 | 0 << 9 | 14 << 10 | 1 << 14;
    EXPECT_EQ(std::vector<uint8_t>({uint8_t(packed), uint8_t(packed >> 8), 0, 0}),
              std::vector<uint8_t>(bytes.begin() + 28, bytes.begin() + 32));
    EXPECT_EQ(0x45, bytes[2]);
    EXPECT_EQ(0x23, bytes[3]);
}

TEST_F(MsnSummaryTest, EncodeAppends) {
    Array<uint8_t> out;
    out.Add(0xAA);
    CRecord record{};
    record.n = 2;
    MsnSummaryEncode(&record, &out);
    ASSERT_EQ(1u + 37 + 10, out.count);
    EXPECT_EQ(0xAA, out[0]);
    EXPECT_EQ(6, out[1]);
    EXPECT_EQ(2, out[33]);
}

// Each refusal leaves the record cleared and logs one line.
TEST_F(MsnSummaryTest, Refusals) {
    auto find = [](const char* name) -> const std::vector<uint8_t>& {
        for (const auto& c : kSummaryCases)
            if (!strcmp(c.name, name))
                return c.bytes;
        ADD_FAILURE() << name;
        return kSummaryCases[0].bytes;
    };
    const auto& v3 = find("version 3, kind 7");
    const auto& v4 = find("version 4");
    const auto& v5 = find("version 5");
    const auto& v6 = find("version 6");

    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", {6}});
    cases.push_back({"version 7", {7, 0}});
    cases.push_back({"version 0x106", {6, 1}});
    cases.push_back({"version 2", {2, 0, 0, 0, 0, 0}});
    cases.push_back({"version 6 header only", {6, 0}});
    // One byte short of the entries, in every version.
    for (const auto* whole : {&v3, &v4, &v5, &v6}) {
        std::vector<uint8_t> cut(whole->begin(), whole->end() - 1);
        cases.push_back({"version " + std::to_string((*whole)[0]) + " one byte short", cut});
    }
    // Shorter than the header, with a count that would read far beyond.
    for (const auto* whole : {&v4, &v5, &v6}) {
        std::vector<uint8_t> cut(whole->begin(), whole->begin() + 36);
        cases.push_back({"version " + std::to_string((*whole)[0]) + " cut in the header", cut});
        std::vector<uint8_t> shorter(whole->begin(), whole->begin() + 10);
        cases.push_back({"version " + std::to_string((*whole)[0]) + " ten bytes", shorter});
    }
    // A version-3 record of no entries is 33 bytes: too short for the step.
    std::vector<uint8_t> v3Empty(v3.begin(), v3.begin() + 33);
    v3Empty[32] = 0;
    cases.push_back({"version 3 without entries", v3Empty});
    // n = 6 with its six entries present.
    std::vector<uint8_t> v6Six(v6.begin(), v6.begin() + 37);
    v6Six[32] = 6;
    v6Six.resize(37 + 30, 1);
    cases.push_back({"version 6 with six entries", v6Six});
    std::vector<uint8_t> v5Six(v5.begin(), v5.begin() + 37);
    v5Six[32] = 6;
    v5Six.resize(37 + 24, 1);
    cases.push_back({"version 5 with six entries", v5Six});
    std::vector<uint8_t> v3Six(v3.begin(), v3.begin() + 33);
    v3Six[32] = 6;
    v3Six.resize(33 + 24, 1);
    cases.push_back({"version 3 with six entries", v3Six});

    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        CRecord record;
        memset(&record, 0xEE, sizeof record);
        // A copy of its own, so that a read past the end is a read past a block.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
        if (!bytes.empty())
            memcpy(copy.get(), bytes.data(), bytes.size());
        EXPECT_FALSE(MsnSummaryDecode(uint32_t(bytes.size()), copy.get(), &record, nullptr));
        EXPECT_TRUE(IsCleared(record));
        ExpectOneLine(L"MsnSummaryDecode()");
    }
}

TEST_F(MsnSummaryTest, StatusIsTheVersionReached) {
    const std::vector<uint8_t>* v4 = nullptr;
    for (const auto& c : kSummaryCases)
        if (!strcmp(c.name, "version 4"))
            v4 = &c.bytes;
    ASSERT_NE(nullptr, v4);
    // A version-4 record whose entries stop short fails at its first step.
    std::vector<uint8_t> cut(v4->begin(), v4->end() - 2);
    CRecord record;
    uint32_t status = 99;
    EXPECT_FALSE(MsnSummaryDecode(uint32_t(cut.size()), cut.data(), &record, &status));
    EXPECT_EQ(4u, status);
    lines.clear();
    status = 99;
    EXPECT_FALSE(MsnSummaryDecode(1, cut.data(), &record, &status));
    EXPECT_EQ(0u, status);
}

// Whatever the account service sends, the decoder refuses it and clears the
// record, or fills a record that re-encodes to a version-6 record decoding
// to the same words. Each round's bytes sit in a block of their own size.
TEST_F(MsnSummaryTest, ArbitraryInputNeverAsserts) {
    uint32_t state = 2024;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        uint32_t size = next() % 72;
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
        for (uint32_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(next());
        if (size >= 2) {
            bytes[0] = uint8_t(3 + round % 4);  // mostly known versions
            bytes[1] = round % 17 ? 0 : bytes[1];
        }
        if (size > 32)
            bytes[32] = uint8_t(round % 13 ? bytes[32] % 7 : bytes[32]);
        CRecord record;
        if (!MsnSummaryDecode(size, bytes.get(), &record, nullptr)) {
            EXPECT_TRUE(IsCleared(record));
            continue;
        }
        EXPECT_LE(record.n, 5u);
        std::vector<uint8_t> encoded = Encode(record);
        CRecord again;
        ASSERT_TRUE(MsnSummaryDecode(uint32_t(encoded.size()), encoded.data(), &again, nullptr));
        EXPECT_EQ(WordsOf(record), WordsOf(again));
    }
}
