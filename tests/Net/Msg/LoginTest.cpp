/*
 * Tests the login helpers and the entropy source against fixed expectations. Digest and proof
 * cases come from LoginCases.inc, which is included inside an anonymous namespace so its tables
 * stay local to this file. Each proof case points at a digest case by index, so the two tables
 * must keep their order together. Results are compared as hex text, and each case's expected value
 * is traced so a failing row can be found in its table.
 */
#include "Entropy.h"
#include "Login.h"
#include "HexText.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

#include "LoginCases.inc"

}  // namespace

TEST(Login, PasswordDigestMatchesHashlib) {
    for (const auto& c : kDigestCases) {
        SCOPED_TRACE(c.digest);
        uint8_t digest[20];
        LoginPasswordDigest(c.account, c.password, digest);
        EXPECT_EQ(c.digest, Hex(digest, 20));
    }
}

// Only the account name is folded: names differing in case give equal digests, while "secret" and
// "Secret" under one name must differ.
TEST(Login, AccountNameCaseDoesNotMatterButPasswordCaseDoes) {
    uint8_t upper[20], lower[20], otherPassword[20];
    LoginPasswordDigest(L"MyName", L"secret", upper);
    LoginPasswordDigest(L"myname", L"secret", lower);
    LoginPasswordDigest(L"myname", L"Secret", otherPassword);
    EXPECT_EQ(0, memcmp(upper, lower, 20));
    EXPECT_NE(0, memcmp(lower, otherPassword, 20));
}

TEST(Login, ProofMatchesHashlib) {
    for (const auto& c : kProofCases) {
        SCOPED_TRACE(c.proof);
        uint8_t credential[20], proof[20];
        // The credential is rebuilt from the digest case named by digestCase, so reordering
        // kDigestCases breaks every proof case that points into it.
        LoginPasswordDigest(kDigestCases[c.digestCase].account, kDigestCases[c.digestCase].password, credential);
        LoginProof(c.nonce, c.server, credential, proof);
        EXPECT_EQ(c.proof, Hex(proof, 20));
    }
}

// The threshold lies between six and seven characters: the empty string and "abcdef" give 0,
// "abcdefg" gives 1.
TEST(Login, PasswordLength) {
    EXPECT_EQ(0u, PasswordLongEnough(L""));
    EXPECT_EQ(0u, PasswordLongEnough(L"abcdef"));
    EXPECT_EQ(1u, PasswordLongEnough(L"abcdefg"));
}

TEST(Login, AccountContentRule) {
    static const struct {
        uint32_t type, contentLow, contentHigh, featureLow, featureHigh;
        uint32_t wantContentLow, wantFeatureLow, wantFeatureHigh;
    } kCases[] = {
        {12, 0, 0x40000000, 0, 0, 0x2D, 0, 0},
        {10, 0x100, 0x40000000, 5, 0, 0x12D, 5, 0},
        {3, 0, 0x40000000, 0, 0, 0x3F, 0x20000, 1},
        {0, 0x40, 0x40000000, 1, 2, 0x7F, 0x20001, 3},
        {3, 0, 0x3FFFFFFF, 0, 0, 0, 0, 0},  // bit 62 clear: unchanged
    };
    // As the rows show, types 12 and 10 OR 0x2D into the low content word and leave features alone
    // (0x100 becomes 0x12D). Types 3 and 0 OR in 0x3F and add 0x20000 low and 1 high to features
    // (1,2 becomes 0x20001,3). With bit 62 clear nothing moves, and content[1] never changes.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        uint32_t content[2] = {c.contentLow, c.contentHigh};
        uint32_t features[2] = {c.featureLow, c.featureHigh};
        AccountContentRule(content, features, c.type);
        EXPECT_EQ(c.wantContentLow, content[0]);
        EXPECT_EQ(c.contentHigh, content[1]);
        EXPECT_EQ(c.wantFeatureLow, features[0]);
        EXPECT_EQ(c.wantFeatureHigh, features[1]);
    }
}

TEST(Login, DistrictRules) {
    static const struct { int32_t region, other; uint32_t want; } kCompatible[] = {
        {3, 1, 1}, {3, 5, 0}, {5, -2, 0}, {6, -2, 0}, {2, -2, 1}, {5, 5, 1}, {5, 6, 0},
        {7, 0, 0}, {-1, 0, 0}, {0, 7, 0}, {0, -1, 0},
    };
    // Rows with 7 or -1 on either side give 0. Other -2 matches region 2 but not 5 or 6, and equal
    // regions 5,5 match.
    for (const auto& c : kCompatible) {
        SCOPED_TRACE(testing::Message() << c.region << "," << c.other);
        EXPECT_EQ(c.want, DistrictRegionsCompatible(c.region, c.other));
    }
    static const struct { int32_t region; uint32_t language, want; } kAllowed[] = {
        {2, 6, 0}, {2, 9, 9}, {0, 3, 0}, {2, 10, 10}, {2, 2, 2}, {2, 11, 0}, {1, 9, 0},
    };
    // The result is the language itself when allowed and 0 otherwise; region 2 allows 2, 9 and 10
    // but not 6 or 11.
    for (const auto& c : kAllowed) {
        SCOPED_TRACE(testing::Message() << c.region << "," << c.language);
        EXPECT_EQ(c.want, DistrictLanguageAllowed(c.region, c.language));
    }
    uint32_t count = 0;
    const uint32_t* languages = DistrictLanguages(2, &count);
    // ASSERT stops here so memcmp never reads past a shorter list.
    ASSERT_EQ(7u, count);
    const uint32_t kRegion2[] = {0, 2, 3, 4, 5, 9, 10};
    EXPECT_EQ(0, memcmp(kRegion2, languages, sizeof(kRegion2)));
    languages = DistrictLanguages(4, &count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(0u, languages[0]);
}

TEST(Entropy, LengthZeroChangesNothing) {
    uint8_t buffer[4] = {1, 2, 3, 4};
    // Length zero must touch no byte; the first and last are checked.
    EntropyRandomBytes(0, buffer);
    EXPECT_EQ(1, buffer[0]);
    EXPECT_EQ(4, buffer[3]);
}

TEST(Entropy, DrawsDiffer) {
    uint8_t a[32] = {}, b[32] = {};
    EntropyRandomBytes(sizeof(a), a);
    EntropyRandomBytes(sizeof(b), b);
    EXPECT_NE(0, memcmp(a, b, sizeof(a)));
    uint8_t zero[32] = {};
    EXPECT_NE(0, memcmp(a, zero, sizeof(a)));
}

TEST(Entropy, LongDrawsDoNotRepeatThePoolDigest) {
    // The pool's digest is 20 bytes: on its own it would give byte k and
    // byte k + 20 of a cleared buffer the same value.
    uint8_t buffer[40] = {};
    EntropyRandomBytes(sizeof(buffer), buffer);
    // The first 20 bytes are compared with the next 20, the span where a bare digest would repeat.
    EXPECT_NE(0, memcmp(buffer, buffer + 20, 20));
}

TEST(Entropy, U32) {
    uint32_t a = 0, b = 0;
    EntropyRandomU32(&a);
    EntropyRandomU32(&b);
    EXPECT_NE(a, b);
}
