/*
 * Tests pin down how the MsChunk functions read and write chunk headers, using byte strings built
 * in place. In the raw and bloated forms a header is a tag byte and a four-byte little-endian
 * size; in the stripped form it is the tag byte alone. The readers take a cursor and an end
 * pointer, move the cursor past any header they can read, and return 1 only for an acceptable
 * chunk. The writers append to an Array and patch the size once the body has been written.
 */
#include "MapData.h"
#include "MsChunk.h"
#include <gtest/gtest.h>
#include <string>

static const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// tag, then the u32 size little-endian.
static std::string Header(uint8_t tag, uint32_t size) {
    // Example: Header(7, 3) gives 07 03 00 00 00, five bytes, so the body starts at offset 5.
    std::string out(1, char(tag));
    for (int i = 0; i < 4; ++i)
        out.push_back(char(size >> (8 * i)));
    return out;
}

TEST(MsChunk, ExpectMovesPastTheHeaderWhateverTheTag) {
    for (uint32_t form : {kMapFormRaw, kMapFormBloated}) {
        SCOPED_TRACE(form);
        std::string data = Header(7, 3) + "abc";
        const uint8_t* cursor = Bytes(data);
        uint32_t size = 99;
        // Tag 8 does not match the 7 in the data, so the call answers 0, yet the cursor still
        // moves past the five header bytes.
        EXPECT_EQ(0u, MsChunkExpect(form, &cursor, Bytes(data) + data.size(), 8, &size));
        EXPECT_EQ(Bytes(data) + 5, cursor);
        EXPECT_EQ(99u, size);  // not stored for another tag

        cursor = Bytes(data);
        EXPECT_EQ(1u, MsChunkExpect(form, &cursor, Bytes(data) + data.size(), 7, &size));
        EXPECT_EQ(Bytes(data) + 5, cursor);
        EXPECT_EQ(3u, size);
    }
}

TEST(MsChunk, SizePastTheEndIsReadButRefused) {
    std::string data = Header(1, 4) + "abc";
    const uint8_t* end = Bytes(data) + data.size();
    const uint8_t* cursor = Bytes(data);
    uint32_t size = 0;
    // The header promises 4 body bytes but only 3 follow: the answer is 0 even though the cursor
    // and size are both set.
    EXPECT_EQ(0u, MsChunkExpect(kMapFormBloated, &cursor, end, 1, &size));
    EXPECT_EQ(Bytes(data) + 5, cursor);
    EXPECT_EQ(4u, size);

    cursor = Bytes(data);
    uint32_t tag = 0;
    EXPECT_EQ(0u, MsChunkReadHeader(kMapFormBloated, &cursor, end, &tag, &size));
    EXPECT_EQ(Bytes(data) + 5, cursor);
    EXPECT_EQ(1u, tag);

    // A size that would wrap the pointer is refused the same way.
    std::string huge = Header(1, 0xFFFFFFFFu) + "abc";
    // Adding 0xFFFFFFFF to the cursor would wrap past the end pointer, so this must fail rather
    // than look in range.
    cursor = Bytes(huge);
    EXPECT_EQ(0u, MsChunkReadHeader(kMapFormBloated, &cursor, Bytes(huge) + huge.size(), &tag, &size));
}

TEST(MsChunk, ShortInputDoesNotMove) {
    // Four bytes is one short of a five-byte header, so none of the three calls may move the
    // cursor.
    std::string data = Header(1, 0).substr(0, 4);
    const uint8_t* cursor = Bytes(data);
    uint32_t tag = 0;
    EXPECT_EQ(0u, MsChunkExpect(kMapFormBloated, &cursor, Bytes(data) + 4, 1, nullptr));
    EXPECT_EQ(0u, MsChunkReadHeader(kMapFormRaw, &cursor, Bytes(data) + 4, &tag, nullptr));
    EXPECT_EQ(0u, MsChunkSkip(kMapFormBloated, &cursor, Bytes(data) + 4));
    EXPECT_EQ(Bytes(data), cursor);
    // With end equal to the cursor, even the one stripped tag byte is missing.
    EXPECT_EQ(0u, MsChunkExpect(kMapFormStripped, &cursor, Bytes(data), 1, nullptr));
    EXPECT_EQ(Bytes(data), cursor);
}

TEST(MsChunk, StrippedHeadersAreOneTagByte) {
    std::string data = "\x05\x06";
    const uint8_t* end = Bytes(data) + 2;
    const uint8_t* cursor = Bytes(data);
    // A stripped header has no size, so a tag that does not match moves the cursor one byte and
    // answers 0.
    EXPECT_EQ(0u, MsChunkExpect(kMapFormStripped, &cursor, end, 4, nullptr));
    EXPECT_EQ(Bytes(data) + 1, cursor);
    uint32_t tag = 0;
    EXPECT_EQ(1u, MsChunkReadHeader(kMapFormStripped, &cursor, end, &tag, nullptr));
    EXPECT_EQ(6u, tag);
    EXPECT_EQ(end, cursor);

    Array<uint8_t> out;
    uint32_t sizePos = 77;
    // In the stripped form only the tag byte is written.
    MsChunkBegin(kMapFormStripped, 9, 0, &sizePos, &out);
    ASSERT_EQ(1u, out.Count());
    EXPECT_EQ(9, out[0]);
}

TEST(MsChunk, BeginThenEndGivesSizeZeroAndPatchesLater) {
    Array<uint8_t> out;
    out.Add(0xAA);
    uint32_t sizePos = 0;
    MsChunkBegin(kMapFormBloated, 255, 1234, &sizePos, &out);
    // sizePos indexes the size field: 0xAA sits at 0, tag 255 at 1, and the size from 2.
    EXPECT_EQ(2u, sizePos);
    // Nothing was added after Begin, so End patches a size of 0; the 1234 passed to Begin does not
    // reach the field.
    MsChunkEnd(kMapFormBloated, sizePos, &out);
    std::string expected = "\xAA" + Header(255, 0);
    EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(out.Data()), out.Count()));

    MsChunkBegin(kMapFormRaw, 3, 0, &sizePos, &out);
    out.AddRange(reinterpret_cast<const uint8_t*>("xyz"), 3);
    MsChunkEnd(kMapFormRaw, sizePos, &out);
    expected += Header(3, 3) + "xyz";
    EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(out.Data()), out.Count()));
}

TEST(MsChunk, SkipStaysInsideTheChunk) {
    std::string data = Header(1, 2) + "ab" + Header(2, 9) + "c";
    const uint8_t* end = Bytes(data) + data.size();
    const uint8_t* cursor = Bytes(data);
    // The first chunk holds 2 bytes, so the cursor moves 5 + 2 to offset 7.
    EXPECT_EQ(1u, MsChunkSkip(kMapFormBloated, &cursor, end));
    EXPECT_EQ(Bytes(data) + 7, cursor);
    // The second header claims 9 bytes with only 1 left: the answer is 0 and the cursor stops at
    // the end, not past it.
    EXPECT_EQ(0u, MsChunkSkip(kMapFormBloated, &cursor, end));
    EXPECT_EQ(end, cursor);
}

TEST(MsChunkDeathTest, MisuseAsserts) {
    Array<uint8_t> out;
    std::string data = Header(1, 0);
    const uint8_t* cursor = Bytes(data);
    // Each call is a misuse that exits with code 1 and a message naming MsChunk.cpp: Begin with a
    // tag above 255 and no size position, and End, Skip, or Expect with a size in the stripped
    // form, which has no size field.
    EXPECT_EXIT(MsChunkBegin(kMapFormBloated, 256, 0, nullptr, &out), testing::ExitedWithCode(1), "MsChunk.cpp");
    EXPECT_EXIT(MsChunkEnd(kMapFormStripped, 0, &out), testing::ExitedWithCode(1), "MsChunk.cpp");
    EXPECT_EXIT(MsChunkSkip(kMapFormStripped, &cursor, Bytes(data) + 5), testing::ExitedWithCode(1), "MsChunk.cpp");
    uint32_t size = 0;
    EXPECT_EXIT(MsChunkExpect(kMapFormStripped, &cursor, Bytes(data) + 5, 1, &size), testing::ExitedWithCode(1),
                "MsChunk.cpp");
}
