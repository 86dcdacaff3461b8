#include "Cmp.h"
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

Decoded Decode(const Bytes& source, uint32_t size, const Bytes* preset = nullptr) {
    Guarded src(source), dst(size), pre(preset ? *preset : Bytes());
    testing::internal::CaptureStderr();
    bool ok = CmpDecompress(dst.data(), size, src.data(), uint32_t(source.size()),
                            preset ? pre.data() : nullptr, preset ? uint32_t(preset->size()) : 0);
    std::string log = testing::internal::GetCapturedStderr();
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
TEST(Cmp, BackReferencesIncludingOverlappingCopiesAndDistanceClassZero) {
    TestBits b = Coder0();
    b.Table(285, {{'x', 2}, {'y', 2}, {263, 2}, {270, 3}, {284, 3}});
    b.Table(6, {{0, 1}, {1, 2}, {5, 2}}).Put(0, 4);
    b.Code("11");                        // x
    b.Code("01").Code("1");              // 10 bytes from D = 0: ten more x
    b.Code("10");                        // y
    b.Code("000").Code("01");            // 258 bytes from D = 1: xyxy...
    b.Code("001").Put(3, 2).Code("00").Put(1, 1);  // 30 bytes from D = 7
    Bytes expected(11, 'x');
    expected.push_back('y');
    for (int i = 0; i < 258; ++i)
        expected.push_back(expected[expected.size() - 2]);
    for (int i = 0; i < 30; ++i)
        expected.push_back(expected[expected.size() - 8]);
    Decoded d = Decode(b.Bytes(), uint32_t(expected.size()));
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
