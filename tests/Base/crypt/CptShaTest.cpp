/*
 * Tests SHA-1 and SHA-256 through the one-shot CptHashBuffer and CptHash calls and through the
 * streaming Init, Update and Final calls. EachShaForm runs each test twice, once with the
 * processor SHA path allowed and once with the plain code, then restores the previous setting. The
 * checks use the published vectors, a million 'a' bytes, a 100003-byte pattern compared with the
 * sum tools, and splits that must match a single call. Note that CptShaInit takes the SHA-1 digest
 * pointer at the start, whereas SHA-256 receives its digest at Final.
 */
#include "CptApi.h"
#include "CptLocal.h"
#include "CptSha.h"
#include "HexText.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Sha1(const void* data, uint32_t length) {
    uint8_t digest[20];
    // The braces build a buffer value with the length first and the data second.
    CptHashBuffer(kCptSha1, digest, {length, data});
    return Hex(digest, 20);
}

std::string Sha256(const void* data, uint32_t length) {
    uint8_t digest[32];
    CptHashBuffer(kCptSha256, digest, {length, data});
    return Hex(digest, 32);
}

// The same bytes were written to a file and hashed by sha1sum and sha256sum.
std::vector<uint8_t> Pattern() {
    // 100003 is 1562 blocks of 64 plus 35 bytes, so the final block is partial but still leaves
    // room for the padding.
    std::vector<uint8_t> data(100003);
    for (uint64_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t((i * i * 31 + i * 7 + 11) >> 3);
    return data;
}

// Runs body with the processor's SHA instructions (where it has them) and
// with the plain code, which processors without them run.
template <class Body>
void EachShaForm(Body body) {
    for (bool extensions : {true, false}) {
        SCOPED_TRACE(extensions ? "SHA instructions where present" : "plain code");
        // The setter returns the previous setting so that it can be restored after the body runs.
        bool was = CptShaSetExtensions(extensions);
        body();
        CptShaSetExtensions(was);
    }
}

}  // namespace

// The published example vectors, plus the empty message.
TEST(Cpt, ShaKnownVectors) {
    EachShaForm([] {
        static const struct { const char* text; const char* sha1; const char* sha256; } kCases[] = {
            {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
             "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
            {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
             "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
            {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
             "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(c.sha1, Sha1(c.text, uint32_t(strlen(c.text))));
            EXPECT_EQ(c.sha256, Sha256(c.text, uint32_t(strlen(c.text))));
        }
    });
}

TEST(Cpt, ShaMillionA) {
    EachShaForm([] {
        std::vector<uint8_t> a(1000000, 'a');
        EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", Sha1(a.data(), uint32_t(a.size())));
        EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
                  Sha256(a.data(), uint32_t(a.size())));
    });
}

TEST(Cpt, ShaAgreesWithSumToolsOnFile) {
    EachShaForm([] {
        std::vector<uint8_t> data = Pattern();
        EXPECT_EQ("017783561f429e5f392d08c992fa86b75f2f0eeb", Sha1(data.data(), uint32_t(data.size())));
        EXPECT_EQ("4b2b0c2f27be9efcbf77adc9e999f8940a035ecd2e18badc76f480ddb349d330",
                  Sha256(data.data(), uint32_t(data.size())));
    });
}

// Splits on and around the 64-byte block edges, and a run of small pieces,
// must give what one call over the same bytes gives.
TEST(Cpt, ShaSplitUpdatesEqualOneCall) {
    EachShaForm([] {
        std::vector<uint8_t> data = Pattern();
        data.resize(300);
        std::string whole1 = Sha1(data.data(), 300), whole256 = Sha256(data.data(), 300);
        // Splits at 55 and 56, and at 119 and 120, sit where the 8-byte length stops fitting in
        // the current block. Splits at 63, 64 and 65 and their doubles straddle block edges.
        // Splits at 0 and 300 leave one update empty.
        for (uint32_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 299u, 300u}) {
            SCOPED_TRACE(split);
            uint8_t d1[20], d256[32];
            CptSha::CSha1 c1;
            // The digest pointer given here is where CptShaFinal writes the result.
            CptShaInit(&c1, d1);
            CptShaUpdate(&c1, data.data(), split);
            CptShaUpdate(&c1, data.data() + split, 300 - split);
            CptShaFinal(&c1);
            EXPECT_EQ(whole1, Hex(d1, 20));
            CptSha::CSha256 c256;
            CptSha256Init(&c256);
            CptSha256Update(&c256, data.data(), split);
            CptSha256Update(&c256, data.data() + split, 300 - split);
            CptSha256Final(&c256, d256);
            EXPECT_EQ(whole256, Hex(d256, 32));
        }
        uint8_t d1[20];
        CptSha::CSha1 c1;
        CptShaInit(&c1, d1);
        // Piece sizes follow 1, 4, 7, 10, 13, 16, 19, 5, 8 and so on (piece % 17 + 3), so they
        // both cross and land on block edges.
        for (uint32_t at = 0, piece = 1; at < 300; at += piece, piece = piece % 17 + 3)
            CptShaUpdate(&c1, data.data() + at, at + piece <= 300 ? piece : 300 - at);
        CptShaFinal(&c1);
        EXPECT_EQ(whole1, Hex(d1, 20));
    });
}

TEST(Cpt, HashOverBufferList) {
    const uint8_t ab[] = {0x61, 0x62}, c[] = {0x63};
    // The middle buffer, of length zero with a null pointer, adds nothing, so the hash is that of
    // "abc".
    const uint32_t lengths[] = {2, 0, 1};
    const void* buffers[] = {ab, nullptr, c};
    uint8_t digest[32];
    CptHash(kCptSha1, digest, 3, lengths, buffers);
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Hex(digest, 20));
    CptHash(kCptSha256, digest, 3, lengths, buffers);
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(digest, 32));
}

TEST(CptDeathTest, HashMisuse) {
    uint8_t digest[32];
    // RC4 is not a hash kind, so the refusal comes from CptApi.cpp. A null pointer with length 4
    // is refused in CptSha.cpp, and so is a null context in CptShaInit.
    EXPECT_EXIT(CptHashBuffer(kCptRc4, digest, {0, nullptr}), testing::ExitedWithCode(1), "/CptApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CptHashBuffer(kCptSha1, digest, {4, nullptr}), testing::ExitedWithCode(1), "/CptSha\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CptShaInit(nullptr, digest), testing::ExitedWithCode(1), "/CptSha\\.cpp\\(\\d+\\)");
}
