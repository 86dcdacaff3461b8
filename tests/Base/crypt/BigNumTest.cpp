/*
 * Tests the BigNum multi-precision routines against expected values, taken either from the tables
 * in the included .inc files or from literals checked by hand. The Num wrapper owns one BigNum for
 * the length of a test scope and is built from a 32-bit value or a big-endian hex string. ToHex
 * turns a result back into lowercase hex with no leading zeros, so each check compares strings.
 * The death tests require each misuse to exit with code 1 and print a BigNum.cpp location.
 */
#include "BigNum.h"
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "BigNumCases.inc"

namespace {

// An owned number that frees itself, for tests only.
struct Num {
    // The wrapped number. Tests also read its count and limbs fields directly to check
    // normalisation and the exact limbs that the random generator produces.
    BigNum n;
    Num() { BigNumInit(&n); }
    explicit Num(uint32_t v) { BigNumInitU32(&n, v); }
    // Parses big-endian hex. It takes digit pairs from the end of the string, so the bytes are
    // stored least significant first. An odd-length string leaves a single digit for the top byte.
    // For example, "10000000000000000" (17 digits) gives eight 0x00 bytes and then 0x01, which is
    // 2^64.
    explicit Num(const char* hex) {
        BigNumInit(&n);
        std::vector<uint8_t> bytes;  // little-endian
        for (size_t end = strlen(hex); end > 0; end -= end >= 2 ? 2 : 1) {
            size_t start = end >= 2 ? end - 2 : 0;
            bytes.push_back(uint8_t(std::stoul(std::string(hex + start, end - start), nullptr, 16)));
            // Stops once the pair that reached the start of the string has been taken.
            if (start == 0)
                break;
        }
        BigNumFromBytes(&n, uint32_t(bytes.size()), bytes.data());
    }
    ~Num() { BigNumFree(&n); }
    // Overloaded so that &num yields the inner BigNum*, letting a Num be passed straight to the
    // BigNum calls. Taking the address of the wrapper itself is therefore not possible this way.
    BigNum* operator&() { return &n; }
};

// Prints the little-endian byte form from the last byte down, so the most significant byte comes
// first, then trims the leading zeros. For 1 the bytes are 01 00 00 00, which print as "00000001"
// and trim to "1". A zero-length form, which is what zero gives, becomes "0".
std::string ToHex(const BigNum* n) {
    uint32_t length;
    const uint8_t* bytes = BigNumToBytes(n, &length);
    std::string s;
    char digits[3];
    for (uint32_t i = length; i-- > 0;) {
        snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        s += digits;
    }
    size_t first = s.find_first_not_of('0');
    return first == std::string::npos ? "0" : s.substr(first);
}

}  // namespace

TEST(BigNum, ModExpAgreesWithPython) {
    for (const auto& c : kModExpCases) {
        // Labels any failure in this iteration with the case's modulus.
        SCOPED_TRACE(c.modulus);
        Num base(c.base), exponent(c.exponent), modulus(c.modulus), result;
        BigNumModExp(&result, &base, &exponent, &modulus);
        EXPECT_EQ(c.result, ToHex(&result));
        // The result may be an operand: base and exponent are copied first.
        BigNumModExp(&base, &base, &exponent, &modulus);
        EXPECT_EQ(c.result, ToHex(&base));
    }
}

TEST(BigNum, DivModAgreesWithPython) {
    for (const auto& c : kDivModCases) {
        SCOPED_TRACE(c.divisor);
        Num dividend(c.dividend), divisor(c.divisor), q, r;
        // The outputs come remainder first, then quotient.
        BigNumDivMod(&dividend, &divisor, &r, &q);
        EXPECT_EQ(c.quotient, ToHex(&q));
        EXPECT_EQ(c.remainder, ToHex(&r));
        // Either output may be the dividend.
        BigNumDivMod(&dividend, &divisor, nullptr, &dividend);
        EXPECT_EQ(c.quotient, ToHex(&dividend));
    }
}

TEST(BigNum, SmallCases) {
    Num four(4), three(3), five(5), result;
    // 4^3 is 64, and 64 mod 5 is 4.
    BigNumModExp(&result, &four, &three, &five);
    EXPECT_EQ("4", ToHex(&result));

    // (2^32 - 1)(2^32 + 1) is 2^64 - 1, so 2^64 divided by 0xFFFFFFFF gives quotient 0x100000001
    // and remainder 1.
    Num twoTo64("10000000000000000"), divisor(0xFFFFFFFFu), q, r;
    BigNumDivMod(&twoTo64, &divisor, &r, &q);
    EXPECT_EQ("100000001", ToHex(&q));
    EXPECT_EQ("1", ToHex(&r));

    // Dividend below the divisor: quotient 0, remainder the dividend.
    Num small(7), big("123456789abcdef0123");
    BigNumDivMod(&small, &big, &r, &q);
    EXPECT_EQ("0", ToHex(&q));
    EXPECT_EQ("7", ToHex(&r));
}

TEST(BigNum, ZeroExponentGivesOneForEveryModulus) {
    Num zero, base("deadbeefcafebabe0123456789");
    for (const char* m : {"1", "2", "ffffffff", "100000000", "c0ffee00000000000000000000000001"}) {
        SCOPED_TRACE(m);
        // The result starts at 99 so that a stale value cannot pass as 1.
        Num modulus(m), result(99);
        BigNumModExp(&result, &base, &zero, &modulus);
        EXPECT_EQ("1", ToHex(&result));
    }
    // With a positive exponent the modulus 1 gives 0 as usual.
    Num one(1), result;
    // The number 1 serves as both exponent and modulus, and 1 mod 1 is 0.
    BigNumModExp(&result, &base, &one, &one);
    EXPECT_EQ("0", ToHex(&result));
}

TEST(BigNum, ByteForms) {
    Num one(1);
    uint32_t length;
    const uint8_t* bytes = BigNumToBytes(&one, &length);
    // One limb of value 1 gives four bytes, with the low byte first.
    ASSERT_EQ(4u, length);
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(0, bytes[1] | bytes[2] | bytes[3]);

    Num zero;
    BigNumToBytes(&zero, &length);
    // Zero has no limbs, so its byte form is empty.
    EXPECT_EQ(0u, length);

    // A final partial limb takes the last bytes as its low bytes; zero top
    // bytes are normalised away.
    const uint8_t five[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    Num n;
    BigNumFromBytes(&n, 5, five);
    // Five bytes fill one limb with 0x44332211 and a second with just 0x55.
    EXPECT_EQ(2u, n.n.count);
    EXPECT_EQ("5544332211", ToHex(&n));
    const uint8_t padded[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    BigNumFromBytes(&n, 8, padded);
    // The zero upper limb is dropped, leaving a count of one.
    EXPECT_EQ(1u, n.n.count);

    // A number below 2^480 can still have a 64-byte form.
    Num wide("ff000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000");
    BigNumToBytes(&wide, &length);
    EXPECT_EQ(64u, length);
}

TEST(BigNum, ShiftsMulSquareCompare) {
    Num a("fedcba9876543210fedcba98"), b("123456789abcdef"), r;
    BigNumShiftLeft(&r, &a, 31);
    // Shift counts stay below 32; the death test shows that a shift of 32 exits.
    EXPECT_EQ("7f6e5d4c3b2a19087f6e5d4c00000000", ToHex(&r));  // a x 2^31
    // Shifting back by the same count restores a exactly, since no bits were lost.
    BigNumShiftRight(&r, &r, 31);
    EXPECT_EQ(0, BigNumCompare(&r, &a));
    BigNumMul(&r, &a, &b);
    EXPECT_EQ("121fa00ad77d7422358d2909252c268ad05ebe8", ToHex(&r));
    // The square must agree with a general multiply of a by itself, and with the fixed value
    // below.
    BigNumSquare(&r, &a);
    Num product;
    BigNumMul(&product, &a, &a);
    EXPECT_EQ(ToHex(&product), ToHex(&r));
    EXPECT_EQ("fdbac097c8dc5aceda61ee064a67d60da5f57396dd413a40", ToHex(&r));
    // Compare returns 1, -1 or 0 rather than an arbitrary sign.
    EXPECT_EQ(1, BigNumCompare(&a, &b));
    EXPECT_EQ(-1, BigNumCompare(&b, &a));

    Num bits;
    // The result is 2^70, a single bit at index 70, which prints as 4 followed by seventeen zeros.
    BigNumSetBits(&bits, 70, 1);
    EXPECT_EQ("400000000000000000", ToHex(&bits));
}

// Expected limbs and seeds from MakeBigNumRandomCases.py, which runs the
// generator's rule.
#include "BigNumRandomCases.inc"

TEST(BigNum, RandomFollowsItsGenerator) {
    Num seed, result;
    BigNumFromBytes(&seed, sizeof(kRandomSeed), kRandomSeed);
    // Draws 512 bits from the seed. The seed is updated as well and is checked afterwards.
    BigNumRandom(&result, 512, &seed);
    ASSERT_EQ(std::size(kRandom512), result.n.count);
    for (uint32_t i = 0; i < std::size(kRandom512); ++i)
        EXPECT_EQ(kRandom512[i], result.n.limbs[i]) << i;
    // The seed index ended at 1: limb 1 now comes first.
    ASSERT_EQ(std::size(kRandomSeedAfter512), seed.n.count);
    for (uint32_t i = 0; i < std::size(kRandomSeedAfter512); ++i)
        EXPECT_EQ(kRandomSeedAfter512[i], seed.n.limbs[i]) << i;
    // A bit count that is not a multiple of 32 masks the top limb.
    BigNumRandom(&result, 40, &seed);
    ASSERT_EQ(std::size(kRandom40), result.n.count);
    for (uint32_t i = 0; i < std::size(kRandom40); ++i)
        EXPECT_EQ(kRandom40[i], result.n.limbs[i]) << i;
    ASSERT_EQ(std::size(kRandomSeedAfter40), seed.n.count);
    for (uint32_t i = 0; i < std::size(kRandomSeedAfter40); ++i)
        EXPECT_EQ(kRandomSeedAfter40[i], seed.n.limbs[i]) << i;
}

// Each call must exit with code 1 and print a BigNum.cpp location. The cases are: division by
// zero, one object given as both outputs, a shift of 32, the seed being the result, a zero
// modulus, and null bytes with a non-zero length.
TEST(BigNumDeathTest, Misuse) {
    Num a(5), zero, q, r;
    EXPECT_EXIT(BigNumDivMod(&a, &zero, &r, &q), testing::ExitedWithCode(1), "/BigNum\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(BigNumDivMod(&a, &a, &r, &r), testing::ExitedWithCode(1), "/BigNum\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(BigNumShiftLeft(&r, &a, 32), testing::ExitedWithCode(1), "/BigNum\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(BigNumRandom(&a, 64, &a), testing::ExitedWithCode(1), "/BigNum\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(BigNumModExp(&r, &a, &a, &zero), testing::ExitedWithCode(1), "/BigNum\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(BigNumFromBytes(&a, 3, nullptr), testing::ExitedWithCode(1), "/BigNum\\.cpp\\(\\d+\\)");
}
