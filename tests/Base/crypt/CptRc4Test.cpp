/*
 * Checks CptRc4Init and CptRc4Crypt directly on a CState: against the published keystream at
 * several offsets for three key lengths, by an in-place round trip, and by requiring a zero length
 * or null key to exit with code 1.
 */
#include "CptRc4.h"
#include "HexText.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

// The published RC4 keystream test vectors for the keys 01 02 03 04 05 ...
// of 40, 64 and 128 bits, at the given offsets.
TEST(Cpt, Rc4KeystreamVectors) {
    // The key lengths 5, 8 and 16 use prefixes of the same 16-byte key.
    static const struct { uint32_t keyLength; uint32_t offset; const char* stream; } kCases[] = {
        {5, 0, "b2396305f03dc027ccc3524a0a1118a8"},    {5, 16, "6982944f18fc82d589c403a47a0d0919"},
        {5, 240, "28cb1132c96ce286421dcaadb8b69eae"},  {5, 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {8, 0, "97ab8a1bf0afb96132f2f67258da15a8"},    {8, 16, "8263efdb45c4a18684ef87e6b19e5b09"},
        {16, 0, "9ac7cc9a609d1ef7b2932899cde41b97"},   {16, 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {16, 240, "065902e4b620f6cc36c8589f66432f2b"}, {16, 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.keyLength << " at " << c.offset);
        CptRc4::CState state;
        CptRc4Init(&state, key, c.keyLength);
        // 4112 is the largest offset, 4096, plus one 16-byte block.
        uint8_t zeros[4112] = {}, out[4112];
        // Encrypting zeros up to offset + 16 produces the keystream, of which only the last 16
        // bytes are checked.
        CptRc4Crypt(&state, out, zeros, c.offset + 16);
        EXPECT_EQ(c.stream, Hex(out + c.offset, 16));
    }
}

TEST(Cpt, Rc4InPlaceRoundTrip) {
    const char key[] = "Key";
    uint8_t text[] = "Plaintext";
    CptRc4::CState state;
    CptRc4Init(&state, key, 3);
    // Input and output are the same buffer, so encryption works in place.
    CptRc4Crypt(&state, text, text, 9);
    EXPECT_EQ("bbf316e8d940af0ad3", Hex(text, 9));  // the classic "Key"/"Plaintext" example
    // Re-initialising restarts the stream, so the second pass undoes the first.
    CptRc4Init(&state, key, 3);
    CptRc4Crypt(&state, text, text, 9);
    EXPECT_EQ(0, memcmp(text, "Plaintext", 9));
}

TEST(CptDeathTest, Rc4EmptyKey) {
    CptRc4::CState state;
    EXPECT_EXIT(CptRc4Init(&state, "k", 0), testing::ExitedWithCode(1), "/CptRc4\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CptRc4Init(&state, nullptr, 4), testing::ExitedWithCode(1), "/CptRc4\\.cpp\\(\\d+\\)");
}
