#include "BitIo.h"
#include <gtest/gtest.h>

TEST(BitIo, WriterOrderAndFlush) {
    Array<uint8_t> bytes;
    bytes.Add(0xAA);  // appended after what is there
    BitWriter w;
    BitWriterConstruct(&w);
    BitWriterInit(&w, &bytes);
    BitWriterWrite(&w, 2, 3);
    BitWriterWrite(&w, 1, 1);
    BitWriterFlush(&w);
    ASSERT_EQ(2u, bytes.Count());
    EXPECT_EQ(0xAA, bytes[0]);
    EXPECT_EQ(0x07, bytes[1]);

    // 5 + 5 bits and a flush: two bytes; a second flush adds nothing.
    bytes.Clear();
    BitWriterWrite(&w, 5, 0x15);
    BitWriterWrite(&w, 5, 0x0B);
    BitWriterFlush(&w);
    BitWriterFlush(&w);
    ASSERT_EQ(2u, bytes.Count());
    EXPECT_EQ(0x75, bytes[0]);  // 10101 then the low three bits of 01011
    EXPECT_EQ(0x01, bytes[1]);

    // Full words, zero widths and values across byte edges.
    bytes.Clear();
    BitWriterWrite(&w, 3, 5);
    BitWriterWrite(&w, 32, 0xDEADBEEFu);
    BitWriterWrite(&w, 0, 0);
    BitWriterWrite(&w, 32, 0xFFFFFFFFu);
    BitWriterWrite(&w, 13, 0x1234);
    BitWriterFlush(&w);
    EXPECT_EQ(10u, bytes.Count());  // 80 bits

    BitReader r;
    BitReaderInitFromArray(&r, &bytes);
    EXPECT_EQ(5u, BitReaderRead(&r, 3));
    EXPECT_EQ(0xDEADBEEFu, BitReaderRead(&r, 32));
    EXPECT_EQ(0u, BitReaderRead(&r, 0));
    EXPECT_EQ(0xFFFFFFFFu, BitReaderRead(&r, 32));
    EXPECT_EQ(0x1234u, BitReaderRead(&r, 13));
    EXPECT_EQ(0u, r.error);
    EXPECT_EQ(10u, BitReaderBytesUsed(&r));
}

TEST(BitIo, ReaderPastTheEnd) {
    const uint8_t one[] = {0xA5};
    BitReader r;
    BitReaderInit(&r, one, 1);
    EXPECT_EQ(0xA5u, BitReaderRead(&r, 8));
    EXPECT_TRUE(BitReaderIsAtEnd(&r));
    EXPECT_EQ(0u, r.error);
    EXPECT_EQ(0u, BitReaderRead(&r, 0));  // nothing asked, nothing wrong
    EXPECT_EQ(0u, r.error);
    EXPECT_EQ(0u, BitReaderRead(&r, 1));
    EXPECT_EQ(1u, r.error);

    BitReaderInit(&r, one, 1);
    EXPECT_EQ(0xA5u, BitReaderRead(&r, 12));  // missing high bits read as 0
    EXPECT_EQ(1u, r.error);
    EXPECT_TRUE(BitReaderIsAtEnd(&r));
    EXPECT_EQ(0u, BitReaderRead(&r, 4));
    EXPECT_EQ(1u, r.error);  // never cleared by reading

    // Bit order: the low bits of the first byte come first.
    BitReaderInit(&r, one, 1);
    EXPECT_EQ(1u, BitReaderRead(&r, 1));
    EXPECT_EQ(2u, BitReaderRead(&r, 3));
    EXPECT_FALSE(BitReaderIsAtEnd(&r));
    EXPECT_EQ(1u, BitReaderBytesUsed(&r));

    BitReaderConstruct(&r);
    EXPECT_TRUE(BitReaderIsAtEnd(&r));
    EXPECT_EQ(0u, BitReaderRead(&r, 7));
    EXPECT_EQ(1u, r.error);
}

TEST(BitIoDeathTest, Misuse) {
    Array<uint8_t> bytes;
    BitWriter w;
    BitWriterConstruct(&w);
    EXPECT_EXIT(BitWriterWrite(&w, 1, 1), testing::ExitedWithCode(1), "/BitIo\\.cpp\\(\\d+\\)");  // no target
    BitWriterInit(&w, &bytes);
    EXPECT_EXIT(BitWriterWrite(&w, 33, 1), testing::ExitedWithCode(1), "/BitIo\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(BitWriterWrite(&w, 3, 8), testing::ExitedWithCode(1), "/BitIo\\.cpp\\(\\d+\\)");  // wider than its width
    BitReader r;
    BitReaderConstruct(&r);
    EXPECT_EXIT(BitReaderRead(&r, 33), testing::ExitedWithCode(1), "/BitIo\\.cpp\\(\\d+\\)");
}
