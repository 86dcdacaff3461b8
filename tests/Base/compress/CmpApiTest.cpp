#include "Cmp.h"
#include "Log.h"
#include "CmpTestBits.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A buffer that ends exactly where an inaccessible page begins, so that a
// read or write past its end faults; the 16 bytes before it are a fill
// that must survive.
class Guarded {
public:
    explicit Guarded(const Bytes& bytes) : Guarded(bytes.size()) {
        if (!bytes.empty())
            memcpy(data_, bytes.data(), bytes.size());
    }
    explicit Guarded(size_t size) : size_(size) {
        span_ = (size + 16 + 4095) / 4096 * 4096;
        base_ = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, span_ + 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + span_, 4096, PAGE_NOACCESS, &old);
        memset(base_, 0xA5, span_);
        data_ = base_ + span_ - size;
    }
    ~Guarded() { VirtualFree(base_, 0, MEM_RELEASE); }
    uint8_t* data() { return data_; }
    bool FrontIntact() const {
        for (int i = 1; i <= 16; ++i)
            if (data_[-i] != 0xA5)
                return false;
        return true;
    }
    Bytes Contents() const { return Bytes(data_, data_ + size_); }

private:
    uint8_t* base_;
    uint8_t* data_;
    size_t size_, span_;
};

struct Decoded {
    bool ok;
    Bytes out;
    std::string log;
};

// The log lines written while a decode runs, as "(level) text\n" each.
std::string g_logLines;

void CaptureSink(int level, const wchar_t* text) {
    g_logLines += "(" + std::to_string(level) + ") ";
    for (const wchar_t* c = text; *c; ++c)
        g_logLines += char(*c);
    g_logLines += "\n";
}

Decoded Decode(const Bytes& source, uint32_t size, const Bytes* preset = nullptr) {
    Guarded src(source), dst(size), pre(preset ? *preset : Bytes());
    g_logLines.clear();
    LogAddSink(CaptureSink);
    bool ok = CmpDecompress(dst.data(), size, src.data(), uint32_t(source.size()),
                            preset ? pre.data() : nullptr, preset ? uint32_t(preset->size()) : 0);
    LogRemoveSink(CaptureSink);
    std::string log = g_logLines;
    EXPECT_TRUE(dst.FrontIntact());
    return {ok, dst.Contents(), log};
}

Bytes PresetBytes(uint32_t length) {
    Bytes bytes(length);
    uint32_t seed = 99;
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

Bytes Slice(const Bytes& bytes, uint32_t from, uint32_t length) {
    return Bytes(bytes.begin() + from, bytes.begin() + from + length);
}

void Append(Bytes* to, const Bytes& more) {
    to->insert(to->end(), more.begin(), more.end());
}

// Coder 0 with back-references of at least 3 bytes.
TestBits Coder0() {
    TestBits b;
    b.Put(0, 4).Put(2, 4);
    return b;
}

// Coder 1 with back-references of at least 3 bytes and preset copies of at
// least minCopy bytes.
TestBits Coder1(uint32_t minCopy) {
    TestBits b;
    b.Put(1, 4).Put(2, 4).Put(minCopy - 1, 4);
    return b;
}

const char* const kCorrupt = "CmpDecompress(): corrupt data";

}  // namespace

TEST(Cmp, EqualSizesAreStoredData) {
    // Bytes that would read as a coder 0 header are copied as they are.
    Bytes source = {0x00, 0x00, 0x00, 0x02, 0xFF, 0x10, 0x20};
    Decoded d = Decode(source, 7);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(source, d.out);
    EXPECT_TRUE(Decode(Bytes(), 0).ok);
}

// Lengths 1 to 10 for 'a' to 'j' and 10 for 'k': the canonical code with
// every bit inverted gives 'a' 1, 'b' 01, ... 'i' 000000001, and within
// length 10 the lower symbol the higher code: 'j' 0000000001, 'k' all zeros.
TEST(Cmp, CanonicalCodesWithEveryBitInvertedAcrossShortAndLongCodes) {
    TestBits b = Coder0();
    std::vector<std::pair<uint32_t, uint32_t>> coded;
    for (uint32_t i = 0; i < 10; ++i)
        coded.push_back({'a' + i, i + 1});
    coded.push_back({'k', 10});
    b.Table('k' + 1, coded).Table(0, {}).Put(0, 4);
    std::string text = "kjihgfedcba";
    b.Code("0000000000").Code("0000000001").Code("000000001").Code("00000001").Code("0000001");
    b.Code("000001").Code("00001").Code("0001").Code("001").Code("01").Code("1");
    for (int i = 0; i < 189; ++i) {
        b.Code("1");
        text += 'a';
    }
    Decoded d = Decode(b.Bytes(), uint32_t(text.size()));
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(text, std::string(d.out.begin(), d.out.end()));
}

// Every token value, decoded from its code as the first token of table A.
// The token describes the top symbols 292 down to 293 - run, which are
// preset copies of 16 + (symbol - 285) bytes; the other symbols have no
// code. Table C's only symbol (delta +0) has a code of no bits, so the copies
// run contiguously through the preset data and the output is its start; a
// misread token shows as a wrong total length or a corrupt stream.
TEST(Cmp, FixedTokenCodeForEveryTokenValue) {
    Bytes preset = PresetBytes(512);
    for (uint32_t token = 0; token < 256; ++token) {
        SCOPED_TRACE(token);
        uint32_t run = token / 32 + 1, length = token % 32;
        TestBits b = Coder1(16);
        b.Put(293, 16).Token(token).NoCodes(293 - run);
        b.Table(0, {}).Table(1, {{0, 0}}).Put(0, 4);
        uint32_t size;
        bool valid = true;
        if (length == 0) {
            size = 23 * 8;  // no code at all: symbol 292 takes the code of no bits
        } else if (run > (1u << length)) {
            size = 64;
            valid = false;  // more codes than the length has room for
        } else {
            // Symbols 293 - run ... 292 hold 2^length - 1 down to 2^length - run.
            for (int i = 0; i < 8; ++i) {
                b.Put((1u << length) - run, length);  // symbol 292: 23 bytes
                b.Put((1u << length) - 1, length);    // symbol 293 - run: 24 - run bytes
            }
            size = 8 * (23 + 24 - run);
        }
        Decoded d = Decode(b.Bytes(), size, &preset);
        ASSERT_EQ(valid, d.ok);
        if (valid) {
            EXPECT_EQ(Slice(preset, 0, size), d.out);
        }
    }
}

TEST(Cmp, TablesWithoutCodesAndCodesOfNoBits) {
    {
        SCOPED_TRACE("only symbol 7 of 8, table B empty");
        TestBits b = Coder0();
        b.Put(8, 16).Token(224).Table(0, {}).Put(0, 4);
        Decoded d = Decode(b.Bytes(), 40);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(Bytes(40, 7), d.out);
    }
    {
        SCOPED_TRACE("alphabet of one, length 0");
        TestBits b = Coder0();
        b.Put(1, 16).Token(0).Table(0, {}).Put(0, 4);
        Decoded d = Decode(b.Bytes(), 12);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(Bytes(12, 0), d.out);
    }
    {
        // 'a' 2 bits, 'b' 3 bits fill 3/8 of the code space: 'a' 11, 'b' 101.
        SCOPED_TRACE("incomplete code");
        TestBits b = Coder0();
        b.Table('b' + 1, {{'a', 2}, {'b', 3}}).Table(0, {}).Put(0, 4);
        std::string text;
        for (int i = 0; i < 40; ++i) {
            b.Code(i % 3 ? "11" : "101");
            text += i % 3 ? 'a' : 'b';
        }
        Decoded d = Decode(b.Bytes(), uint32_t(text.size()));
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(text, std::string(d.out.begin(), d.out.end()));
    }
    {
        // Block 1: 4096 'a' from no bits; block 2 under new tables: 'b' 1, 'c' 0.
        SCOPED_TRACE("two blocks");
        TestBits b = Coder0();
        b.Put('a' + 1, 16).NoCodes('a' + 1).Table(0, {}).Put(0, 4);
        b.Table('c' + 1, {{'b', 1}, {'c', 1}}).Table(0, {}).Put(0, 4).Code("1011");
        Bytes expected(4096, 'a');
        Append(&expected, {'b', 'c', 'b', 'b'});
        Decoded d = Decode(b.Bytes(), uint32_t(expected.size()));
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(expected, d.out);
    }
}

// Table A: 'x' 11, 'y' 10, 263 (length 10) 01, 270 (24 + 2 extra bits) 001,
// 284 (258) 000. Table B: class 0 1, class 1 01, class 5 (6 + 1 extra bit) 00.
static TestBits BackReferenceStream(Bytes* expected) {
    TestBits b = Coder0();
    b.Table(285, {{'x', 2}, {'y', 2}, {263, 2}, {270, 3}, {284, 3}});
    b.Table(6, {{0, 1}, {1, 2}, {5, 2}}).Put(0, 4);
    b.Code("11");                        // x
    b.Code("01").Code("1");              // 10 bytes from D = 0: ten more x
    b.Code("10");                        // y
    b.Code("000").Code("01");            // 258 bytes from D = 1: xyxy...
    b.Code("001").Put(3, 2).Code("00").Put(1, 1);  // 30 bytes from D = 7
    *expected = Bytes(11, 'x');
    expected->push_back('y');
    for (int i = 0; i < 258; ++i)
        expected->push_back((*expected)[expected->size() - 2]);
    for (int i = 0; i < 30; ++i)
        expected->push_back((*expected)[expected->size() - 8]);
    return b;
}

TEST(Cmp, BackReferencesIncludingOverlappingCopiesAndDistanceClassZero) {
    Bytes expected;
    Bytes source = BackReferenceStream(&expected).Bytes();
    Decoded d = Decode(source, uint32_t(expected.size()));
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(expected, d.out);
    // Bytes after the last whole word belong to no word and are not read.
    Append(&source, {0xFF, 0xFF, 0xFF});
    d = Decode(source, uint32_t(expected.size()));
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(expected, d.out);
}

// Copies of 10 bytes (symbol 289, code 0) and the literal 'z' (code 1).
// Table C: +0 (symbol 0) 1, -4..-5 (symbol 9, 1 extra bit) 01,
// +256..+383 (symbol 32, 7 extra bits) 00.
TEST(Cmp, PresetCopiesFollowTheExpectedPosition) {
    Bytes preset = PresetBytes(512);
    TestBits b = Coder1(6);
    b.Table(290, {{'z', 1}, {289, 1}}).Table(0, {}).Table(33, {{0, 1}, {9, 2}, {32, 2}});
    b.Put(0, 4);
    b.Code("0").Code("1");               // at 0; expected becomes 10
    b.Code("1");                         // z; expected 11
    b.Code("0").Code("00").Put(44, 7);   // +300: at 311, far from 0: expected 21
    b.Code("0").Code("1");               // at 21 (old alignment), far from 311: expected 31
    b.Code("0").Code("01").Put(1, 1);    // -5: at 26, near 21: expected 36
    for (int i = 0; i < 10; ++i)
        b.Code("0").Code("1");           // at 36, 46, ...
    b.Code("0").Code("00").Put(110, 7);  // +366: at 502, ending at the preset's end
    Bytes expected = Slice(preset, 0, 10);
    expected.push_back('z');
    Append(&expected, Slice(preset, 311, 10));
    Append(&expected, Slice(preset, 21, 10));
    Append(&expected, Slice(preset, 26, 10));
    Append(&expected, Slice(preset, 36, 100));
    Append(&expected, Slice(preset, 502, 10));
    Decoded d = Decode(b.Bytes(), uint32_t(expected.size()), &preset);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(expected, d.out);
}

// Corrupt streams: each is refused with the log line and touches nothing
// outside its buffers (the guarded buffers fault on any access past their
// ends). A zero-bit code: a table whose symbols have no code gives its last
// symbol the code of no bits.
TEST(Cmp, CorruptStreamsAreRefused) {
    Bytes full;
    TestBits backRefs = BackReferenceStream(&full);
    Bytes truncatedWord = backRefs.Bytes();
    truncatedWord.resize(truncatedWord.size() - 4);
    Bytes truncatedBytes = backRefs.Bytes();
    truncatedBytes.resize(truncatedBytes.size() - 1);
    uint32_t fullSize = uint32_t(full.size());

    struct Case {
        const char* name;
        TestBits bits;
        uint32_t size;
        uint32_t preset;  // preset data of this many bytes, when not 0
    };
    std::vector<Case> cases;
    cases.push_back({"coder 2", TestBits().Put(2, 4).Put(2, 4), 16, 0});
    cases.push_back({"coder 15", TestBits().Put(15, 4).Put(2, 4), 16, 64});
    // Back-references of 10 bytes (263 alone, no bits) from D = 0 (class 0 alone).
    // (Sizes here and below are those that the stream would fill exactly
    // if the refused step were let through.)
    cases.push_back({"back-reference before the start",
                     Coder0().Table(264, {}).Table(1, {}).Put(0, 4), 60, 0});
    // 'x' 1, 263 0; D = 1 (class 1 alone) after one byte.
    cases.push_back({"back-reference one byte before the start",
                     Coder0().Table(264, {{'x', 1}, {263, 1}}).Table(2, {}).Put(0, 4).Code("1000000"),
                     61, 0});
    // 'x' 1, 284 (258 bytes) 0, after one byte of 64.
    cases.push_back({"back-reference past the end",
                     Coder0().Table(285, {{'x', 1}, {284, 1}}).Table(1, {}).Put(0, 4).Code("10"), 64, 0});
    // Copies of 10 bytes from delta +0, contiguous from 0: the fifth needs
    // 10 bytes where 5 are left.
    cases.push_back({"preset copy past the end",
                     Coder1(6).Table(290, {}).Table(0, {}).Table(1, {}).Put(0, 4), 45, 64});
    // The same copies from preset data of 35 bytes: the fourth runs past it.
    cases.push_back({"preset copy past the preset data",
                     Coder1(6).Table(290, {}).Table(0, {}).Table(1, {}).Put(0, 4), 64, 35});
    // Delta -4 (symbol 9 alone, extra bit 0) from 0: position 2^32 - 4,
    // whose end wraps round to 6.
    cases.push_back({"preset position near 2^32",
                     Coder1(6).Table(290, {}).Table(0, {}).Table(10, {}).Put(0, 4).Put(0, 1), 64, 64});
    cases.push_back({"symbol 285 with coder 0", Coder0().Table(286, {}).Table(0, {}).Put(0, 4), 64, 0});
    cases.push_back({"symbol 314 with coder 1",
                     Coder1(6).Table(315, {}).Table(0, {}).Table(0, {}).Put(0, 4), 64, 64});
    // 'x' 1, 284 (258 bytes) 0; class 0 1, class 30 (32768 + 14 extra bits) 0:
    // 'x', 128 copies from D = 0, then one from D = 32768.
    TestBits farBack = Coder0().Table(285, {{'x', 1}, {284, 1}}).Table(31, {{0, 1}, {30, 1}});
    farBack.Put(0, 4).Code("1");
    for (int i = 0; i < 128; ++i)
        farBack.Code("0").Code("1");
    farBack.Code("0").Code("0").Put(0, 14);
    cases.push_back({"distance class 30", farBack, 1 + 129 * 258, 0});
    // Symbol 127 alone (class 63, negative, 30 extra bits): -(3 x 2^30 +
    // 2^30 - 5) is +5 modulo 2^32, a copy of 261 bytes (313 alone) from 5.
    cases.push_back({"position symbol 127",
                     Coder1(6).Table(314, {}).Table(0, {}).Table(128, {}).Put(0, 4).Put((1u << 30) - 5, 30),
                     261, 600});
    // Symbol 0 alone with the 5-bit code 11111; then 0 bits match nothing.
    cases.push_back({"bits matching no short code",
                     Coder0().Table(1, {{0, 5}}).Table(0, {}).Put(0, 4).Code("11111"), 64, 0});
    // Symbol 0 alone with a 12-bit code of ones; then eleven ones and a zero.
    cases.push_back({"bits matching no long code",
                     Coder0().Table(1, {{0, 12}}).Table(0, {}).Put(0, 4).Put(0xFFF, 12).Put(0xFFE, 12),
                     64, 0});
    cases.push_back({"empty table A", Coder0().Table(0, {}).Table(0, {}).Put(0, 4), 64, 0});
    cases.push_back({"table run longer than the symbols left",
                     Coder0().Put(3, 16).Token(224).Table(0, {}).Put(0, 4), 64, 0});
    // Three codes of one bit: the counter goes below zero.
    cases.push_back({"table with more codes than room",
                     Coder0().Table(3, {{0, 1}, {1, 1}, {2, 1}}).Table(0, {}).Put(0, 4), 64, 0});
    // 'a' 1, 'b' 0: without its last word the stream would end in zero
    // bits that read as a run of 'b'.
    TestBits letters = Coder0().Table('b' + 1, {{'a', 1}, {'b', 1}}).Table(0, {}).Put(0, 4);
    for (int i = 0; i < 200; ++i)
        letters.Code("1");
    Bytes lettersCut = letters.Bytes();
    lettersCut.resize(lettersCut.size() - 4);
    cases.push_back({"stream ending inside a table", Coder0().Put(300, 16).Token(224), 64, 0});

    // Streams cut short, decoded into as many bytes as the whole would give.
    const struct { const char* name; Bytes source; uint32_t size; } kCut[] = {
        {"literals without their last word", lettersCut, 200},
        {"back-references without their last word", truncatedWord, fullSize},
        {"back-references with the last word cut to three bytes", truncatedBytes, fullSize},
        {"three bytes", Bytes{0, 0, 0}, 8},
        {"nothing", Bytes(), 8},
    };
    auto check = [](const char* name, const Bytes& source, uint32_t size, uint32_t presetSize) {
        SCOPED_TRACE(name);
        ASSERT_LT(source.size(), size);  // else the case would not test the stream
        Bytes preset = PresetBytes(presetSize);
        Decoded d = Decode(source, size, presetSize ? &preset : nullptr);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(std::string("(2) ") + kCorrupt + "\n", d.log);
    };
    for (const Case& c : cases)
        check(c.name, c.bits.Bytes(), c.size, c.preset);
    for (const auto& c : kCut)
        check(c.name, c.source, c.size, 0);
}

// Sizes come from archive and download records: a source longer than the
// destination is refused, not asserted.
TEST(Cmp, SourceLongerThanDestinationIsRefused) {
    Decoded d = Decode(Bytes(8, 0), 4);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(std::string::npos, d.log.find("(2) CmpDecompress(): "));
    EXPECT_EQ(Bytes(4, 0xA5), d.out);
}

TEST(CmpDeathTest, CallerContract) {
    uint8_t buffer[64] = {};
    // Preset data missing though its size is given.
    EXPECT_EXIT(CmpDecompress(buffer, 32, buffer + 32, 8, nullptr, 16), testing::ExitedWithCode(1), "/CmpApi\\.cpp\\(\\d+\\)");
    // Destination overlapping the source, then the preset data.
    EXPECT_EXIT(CmpDecompress(buffer, 32, buffer + 31, 8, nullptr, 0), testing::ExitedWithCode(1), "/CmpApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CmpDecompress(buffer, 32, buffer + 40, 8, buffer + 20, 16), testing::ExitedWithCode(1), "/CmpApi\\.cpp\\(\\d+\\)");
}
