/*
 * Builds container bytes by hand with local helpers, opens or creates containers through the
 * handle API, queries and edits their chunks, and compares what RiffWrite emits with expected byte
 * vectors. An input is a five-byte header of magic and type, followed by chunks that each hold a
 * little-endian id, a little-endian size and the payload. The tests show how opening treats bad
 * input: zero-size chunks are dropped with a log line, a bad tail is dropped silently, and a
 * repeated id keeps its later data. Chunks are written back in first-seen order. The death tests
 * expect lock and write-mode misuse to exit with code 1 and a message naming Riff.cpp.
 */
#include "Riff.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v least significant byte first, so 0x20 becomes 20 00 00 00.
void PutU32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(uint8_t(v >> (8 * i)));
}

// Four magic bytes and one type byte; the Identify cases show types 1, 5 and 8 accepted and 0 and
// 9 refused.
Bytes Header(uint8_t type) {
    return {'f', 'f', 'v', 'b', type};
}

// A chunk takes 8 + size bytes, which is where sums such as 5 + 108 + 13 come from.
void PutChunk(Bytes* b, uint32_t id, uint32_t size, uint8_t fill) {
    PutU32(b, id);
    PutU32(b, size);
    b->insert(b->end(), size, fill);
}

// The 0x77 placed first proves that RiffWrite appends to out instead of clearing it; only the
// bytes after it are returned.
Bytes Written(HRiff riff) {
    Array<uint8_t> out;
    out.Add(0x77);  // RiffWrite appends
    RiffWrite(riff, &out);
    EXPECT_EQ(0x77, out[0]);
    return Bytes(out.begin() + 1, out.end());
}

// Drains every line queued on reader since it was opened, stopping at the first null text; the
// level is read and ignored.
std::vector<std::wstring> LinesSince(LogReader* reader) {
    std::vector<std::wstring> lines;
    int level;
    while (const wchar_t* text = LogReaderNext(reader, &level))
        lines.push_back(text);
    return lines;
}

}  // namespace

// RiffIdentify returns the type only when all five header bytes are present, the magic matches and
// the type is in range; four bytes, type 0, type 9 or a wrong last magic byte all give 0.
TEST(Riff, Identify) {
    static const struct { Bytes bytes; uint32_t type; } kCases[] = {
        {{'f', 'f', 'v', 'b'}, 0},
        {Header(0), 0},
        {Header(9), 0},
        {Header(5), 5},
        {Header(1), 1},
        {Header(8), 8},
        {{'f', 'f', 'v', 'c', 1}, 0},
    };
    for (const auto& c : kCases) {
        // The table has no names, so each case is traced by its length and last byte.
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes, last " << int(c.bytes.back()));
        EXPECT_EQ(c.type, RiffIdentify(uint32_t(c.bytes.size()), c.bytes.data()));
    }
}

// Refused opens: size 0, null data, a bad type, and a size of 4 that cuts off the type byte; a
// created container holds only its header, so its size is 5 and it writes exactly Header(8).
TEST(Riff, CreateAndOpenRefusals) {
    EXPECT_EQ(nullptr, RiffCreate(0));
    EXPECT_EQ(nullptr, RiffCreate(9));
    Bytes header = Header(3);
    EXPECT_EQ(nullptr, RiffOpen(0, 0, header.data()));
    EXPECT_EQ(nullptr, RiffOpen(0, 5, nullptr));
    // Outside data with a bad header is refused rather than trusted.
    Bytes bad = Header(9);
    EXPECT_EQ(nullptr, RiffOpen(0, 5, bad.data()));
    EXPECT_EQ(nullptr, RiffOpen(0, 4, header.data()));

    HRiff riff = RiffCreate(8);
    ASSERT_TRUE(riff);
    EXPECT_EQ(5u, RiffGetSize(riff));
    EXPECT_EQ(Header(8), Written(riff));
    HandleClose(riff);
}

TEST(Riff, EmptyContainerRewrites) {
    Bytes file = Header(2);
    // Borrowed data is read in place, so file must outlive riff.
    HRiff riff = RiffOpen(kRiffBorrowed, 5, file.data());
    ASSERT_TRUE(riff);
    EXPECT_EQ(2u, RiffGetType(riff));
    EXPECT_EQ(file, Written(riff));
    HandleClose(riff);
}

TEST(Riff, RewritesByteForByteInOrder) {
    Bytes file = Header(1);
    PutChunk(&file, 0x30, 3, 0xA1);
    PutChunk(&file, 0x10, 1, 0xA2);
    PutChunk(&file, 0x20, 300, 0xA3);
    for (uint32_t flags : {0u, uint32_t(kRiffBorrowed)}) {
        SCOPED_TRACE(flags);
        Bytes source = file;
        HRiff riff = RiffOpen(flags, uint32_t(source.size()), source.data());
        ASSERT_TRUE(riff);
        EXPECT_EQ(uint32_t(file.size()), RiffGetSize(riff));
        // Preset to 9 so the check shows that RiffFindChunk overwrites it with the chunk's size.
        uint32_t size = 9;
        const uint8_t* data = static_cast<const uint8_t*>(RiffFindChunk(riff, 0x20, &size));
        ASSERT_TRUE(data);
        EXPECT_EQ(300u, size);
        // The payload of chunk 0x20 starts 33 bytes into the source: 5 header bytes, 8 + 3, 8 + 1,
        // then its own 8-byte header.
        EXPECT_EQ(0xA3, data[299]);
        // Borrowed data is used in place; an own copy is not the caller's.
        EXPECT_EQ(flags != 0, data == source.data() + 5 + 8 + 3 + 8 + 1 + 8);
        // A found chunk stays read-locked until released; the death test shows that RiffBeginChunk
        // on a locked chunk exits.
        RiffReleaseChunk(riff, 0x20);
        // The output equals the input, so chunks keep file order 0x30, 0x10, 0x20 and are not
        // sorted by id.
        EXPECT_EQ(file, Written(riff));
        HandleClose(riff);
    }
}

// All four inputs share the prefix header, 0x11, zero-size 0x99 and 0x22, then differ in a bad
// tail that must be dropped, so each opens to the same expected bytes.
TEST(Riff, ZeroSizeAndTruncatedChunksAreDropped) {
    Bytes file = Header(4);
    PutChunk(&file, 0x11, 2, 0xB1);
    PutChunk(&file, 0x99, 0, 0);
    PutChunk(&file, 0x22, 4, 0xB2);
    Bytes expected = Header(4);
    PutChunk(&expected, 0x11, 2, 0xB1);
    PutChunk(&expected, 0x22, 4, 0xB2);
    Bytes truncated = file;
    PutChunk(&truncated, 0x33, 10, 0xB3);
    // Chunk 0x33 declares 10 bytes but carries 9.
    truncated.pop_back();  // one byte short
    Bytes huge = file;
    PutU32(&huge, 0x44);
    PutU32(&huge, 0xFFFFFFFF);  // would wrap a sum of cursor and size
    huge.push_back(0);
    Bytes shortHeader = file;
    shortHeader.insert(shortHeader.end(), 7, 0x55);  // less than a chunk header

    static const char* const kNames[] = {"zero", "truncated", "huge", "short header"};
    const Bytes* inputs[] = {&file, &truncated, &huge, &shortHeader};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kNames[i]);
        // Opened before RiffOpen so only the lines logged by this open are collected.
        LogReader* reader = LogReaderOpen(0);
        HRiff riff = RiffOpen(0, uint32_t(inputs[i]->size()), inputs[i]->data());
        ASSERT_TRUE(riff);
        std::vector<std::wstring> lines = LinesSince(reader);
        LogReaderClose(reader);
        ASSERT_EQ(1u, lines.size());  // the zero chunk only; truncation is silent
        // The id is printed in decimal: 0x99 is 153.
        EXPECT_EQ(L"Riff: Discarding zero byte chunk 153", lines[0]);
        // Preset to 7; a miss resets it to 0.
        uint32_t size = 7;
        EXPECT_EQ(nullptr, RiffFindChunk(riff, 0x99, &size));
        EXPECT_EQ(0u, size);
        EXPECT_EQ(nullptr, RiffFindChunk(riff, 0x33, &size));
        EXPECT_EQ(nullptr, RiffFindChunk(riff, 0x44, &size));
        // 5 + (8 + 2) + (8 + 4) = 27 bytes.
        EXPECT_EQ(uint32_t(expected.size()), RiffGetSize(riff));
        EXPECT_EQ(expected, Written(riff));
        HandleClose(riff);
    }
}

// The later 0x11 data (3 bytes of 0xC3) replaces the earlier 6 bytes, yet the chunk keeps its
// first position before 0x22, giving 5 + 11 + 10 = 26 bytes.
TEST(Riff, RepeatedIdKeepsTheLaterData) {
    Bytes file = Header(3);
    PutChunk(&file, 0x11, 6, 0xC1);
    PutChunk(&file, 0x22, 2, 0xC2);
    PutChunk(&file, 0x11, 3, 0xC3);
    Bytes expected = Header(3);
    PutChunk(&expected, 0x11, 3, 0xC3);
    PutChunk(&expected, 0x22, 2, 0xC2);
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    ASSERT_TRUE(riff);
    EXPECT_EQ(uint32_t(expected.size()), RiffGetSize(riff));
    EXPECT_EQ(expected, Written(riff));
    HandleClose(riff);
}

TEST(Riff, ReplacingAndAddingChunks) {
    Bytes file = Header(1);
    PutChunk(&file, 0x11, 100, 0xD1);
    PutChunk(&file, 0x22, 5, 0xD2);
    HRiff riff = RiffOpen(kRiffWritable, uint32_t(file.size()), file.data());
    ASSERT_TRUE(riff);
    uint32_t before = RiffGetSize(riff);
    // 5 header bytes, 8 + 100 for 0x11 and 8 + 5 for 0x22.
    EXPECT_EQ(5u + 108 + 13, before);

    // RiffBeginChunk hands back an empty byte array even for a chunk that already has data; the
    // bytes added before RiffEndChunk become its new data.
    Array<uint8_t>* bytes = RiffBeginChunk(riff, 0x11);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(0u, bytes->Count());
    for (int i = 0; i < 40; ++i)
        bytes->Add(uint8_t(i));
    RiffEndChunk(riff, 0x11);
    // Going from 100 to 40 bytes shrinks the total by 60.
    EXPECT_EQ(before - 60, RiffGetSize(riff));

    bytes = RiffBeginChunk(riff, 0x05);  // new: written after all earlier chunks
    bytes->Add(0xEE);
    RiffEndChunk(riff, 0x05);
    // Ending a chunk with no bytes removes it, so the 13 bytes of 0x22 leave both the size and the
    // output.
    RiffBeginChunk(riff, 0x22);  // ended empty: neither written nor found
    RiffEndChunk(riff, 0x22);

    Bytes expected = Header(1);
    PutU32(&expected, 0x11);
    PutU32(&expected, 40);
    for (int i = 0; i < 40; ++i)
        expected.push_back(uint8_t(i));
    PutChunk(&expected, 0x05, 1, 0xEE);
    EXPECT_EQ(uint32_t(expected.size()), RiffGetSize(riff));
    EXPECT_EQ(expected, Written(riff));
    uint32_t size = 1;
    EXPECT_EQ(nullptr, RiffFindChunk(riff, 0x22, &size));
    EXPECT_EQ(0u, size);
    HandleClose(riff);
}

// Each case exits with code 1: find while a chunk is open for writing, begin while a reader holds
// it, begin without the writable flag, begin on an existing id under kRiffNewChunksOnly, release
// of a chunk never found, and end without begin.
TEST(RiffDeathTest, MisuseOfLocksAndWriting) {
    Bytes file = Header(1);
    PutChunk(&file, 0x11, 4, 0xE1);
    // Each death case opens its own handle from the same bytes; none is closed because the child
    // exits.
    auto open = [&](uint32_t flags) { return RiffOpen(flags, uint32_t(file.size()), file.data()); };
    EXPECT_EXIT({
        HRiff riff = open(kRiffWritable);
        RiffBeginChunk(riff, 0x11);
        RiffFindChunk(riff, 0x11, nullptr);
    }, testing::ExitedWithCode(1), "/Riff\\.cpp\\(\\d+\\)");
    EXPECT_EXIT({
        HRiff riff = open(kRiffWritable);
        RiffFindChunk(riff, 0x11, nullptr);
        RiffBeginChunk(riff, 0x11);  // locked by a reader
    }, testing::ExitedWithCode(1), "/Riff\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(RiffBeginChunk(open(0), 0x12), testing::ExitedWithCode(1), "/Riff\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(RiffBeginChunk(open(kRiffNewChunksOnly), 0x11), testing::ExitedWithCode(1), "/Riff\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(RiffReleaseChunk(open(0), 0x11), testing::ExitedWithCode(1), "/Riff\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(RiffEndChunk(open(kRiffWritable), 0x11), testing::ExitedWithCode(1), "/Riff\\.cpp\\(\\d+\\)");
}

TEST(Riff, NewChunksOnly) {
    Bytes file = Header(1);
    PutChunk(&file, 0x11, 4, 0xE1);
    HRiff riff = RiffOpen(kRiffNewChunksOnly, uint32_t(file.size()), file.data());
    RiffBeginChunk(riff, 0x12)->Add(1);
    RiffEndChunk(riff, 0x12);
    // 5 header bytes, 8 + 4 for the existing 0x11 and 8 + 1 for the new 0x12.
    EXPECT_EQ(5u + 12 + 9, RiffGetSize(riff));
    HandleClose(riff);
}
