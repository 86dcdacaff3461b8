/*
 * Tests the handle-based key API. CptKeyCreate wraps RC4 state in a handle that HandleLiveCount
 * counts. CptCrypt replaces an Array's contents with the input combined with the next stream
 * bytes, and successive calls continue one stream. CptKeyFold turns a key of any length into 20
 * bytes by a fold followed by CptKeyMix. Expected bytes come from published RC4 vectors and from
 * CptKeyCases.inc, and misuse must exit with code 1.
 */
#include "CptApi.h"
#include "CptRc4.h"
#include "HexText.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

const uint8_t kKey[5] = {1, 2, 3, 4, 5};

}  // namespace

TEST(Cpt, KeyHandleRunsTheRc4Stream) {
    // The count is taken first so that the test only needs one more handle than already exists.
    uint32_t live = HandleLiveCount();
    HCryptKey key = CptKeyCreate(kCptRc4, 5, kKey);
    ASSERT_TRUE(key);
    EXPECT_STREQ("HCryptKey", HandleGetTypeName(key));
    EXPECT_EQ(live + 1, HandleLiveCount());
    uint8_t zeros[16] = {};
    Array<uint8_t> out;
    out.Add(0xEE);  // replaced, not appended to
    // Encrypting zeros yields the keystream bytes themselves.
    CptCrypt(key, &out, 16, zeros);
    ASSERT_EQ(16u, out.Count());
    EXPECT_EQ("b2396305f03dc027ccc3524a0a1118a8", Hex(out.Data(), 16));  // the published keystream at offset 0
    CptCrypt(key, &out, 16, zeros);
    EXPECT_EQ("6982944f18fc82d589c403a47a0d0919", Hex(out.Data(), 16));  // the stream goes on
    HandleClose(key);
    EXPECT_EQ(live, HandleLiveCount());
}

TEST(Cpt, CryptCallsContinueOneStream) {
    const uint8_t text[12] = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    HCryptKey whole = CptKeyCreate(kCptRc4, 5, kKey);
    HCryptKey split = CptKeyCreate(kCptRc4, 5, kKey);
    Array<uint8_t> one, first, second;
    CptCrypt(whole, &one, 12, text);
    CptCrypt(split, &first, 5, text);
    CptCrypt(split, &second, 7, text + 5);
    ASSERT_EQ(5u, first.Count());
    ASSERT_EQ(7u, second.Count());
    // Five bytes then seven from one key must equal twelve bytes from a fresh key, which shows
    // that no state resets between calls.
    EXPECT_EQ(Hex(one.Data(), 12), Hex(first.Data(), 5) + Hex(second.Data(), 7));
    HandleClose(whole);
    HandleClose(split);
}

// Folded bytes as the rule gives them and the result of the mixing step,
// from MakeCptKeyCases.py.
#include "CptKeyCases.inc"

TEST(Cpt, KeyFold) {
    for (const auto& c : kKeyFoldCases) {
        SCOPED_TRACE(c.length);
        // Case lengths must fit this buffer. The key bytes count up from c.first and wrap at 256.
        uint8_t key[100];
        for (uint32_t i = 0; i < c.length; ++i)
            key[i] = uint8_t(c.first + i);
        Array<uint8_t> out;
        CptKeyFold(kCptRc4, c.length, key, &out);
        // The fold output is always 20 bytes, whatever the key length.
        ASSERT_EQ(20u, out.Count());
        EXPECT_EQ(c.mixed, Hex(out.Data(), 20));
        // The fold itself: undo nothing, but mixing the expected fold must
        // give the same bytes.
        uint8_t folded[20];
        // Parses the expected fold, given as 40 hex digits, into bytes.
        for (int i = 0; i < 20; ++i)
            folded[i] = uint8_t(std::stoul(std::string(c.folded + 2 * i, 2), nullptr, 16));
        // CptKeyMix works in place on the 20 bytes.
        CptKeyMix(folded);
        EXPECT_EQ(c.mixed, Hex(folded, 20));
    }
}

TEST(CptDeathTest, KeyMisuse) {
    Array<uint8_t> out;
    // SHA-1 is refused as a key kind, and so is a key of length zero.
    EXPECT_EXIT(CptKeyCreate(kCptSha1, 5, kKey), testing::ExitedWithCode(1), "/CptApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CptKeyCreate(kCptRc4, 0, kKey), testing::ExitedWithCode(1), "/CptApi\\.cpp\\(\\d+\\)");
    // Folding likewise refuses a hash kind and a zero length.
    EXPECT_EXIT(CptKeyFold(kCptSha256, 5, kKey, &out), testing::ExitedWithCode(1), "/CptApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CptKeyFold(kCptRc4, 0, kKey, &out), testing::ExitedWithCode(1), "/CptApi\\.cpp\\(\\d+\\)");
    // A handle of another kind is refused by its access key.
    struct CObject : CRefObject {};
    // Made with a different type name and access key, so CptCrypt's handle check exits from
    // Handle.h.
    HHandle other = HandleCreate(new CObject, "HOther", HandleKey('o', 't', 'h', 'r'), nullptr, nullptr);
    EXPECT_EXIT(CptCrypt(other, &out, 1, kKey), testing::ExitedWithCode(1), "Handle\\.h\\(\\d+\\)");
    HandleClose(other);
}
