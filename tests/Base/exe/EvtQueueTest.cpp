/*
 * Tests the event queue, which stores records that each have a kind, a payload and an external
 * bit, and gives them back in order through a reader; EvtDrain from EvtTestSupport.h wraps that
 * reader. The fixture opens each queue in external mode and frees it after the test. The cases
 * cover record alignment and byte totals, blocks for large payloads, the layout of a posted
 * record, closing the queue on shutdown, and the reader's step-back. The death tests show that a
 * size or kind out of range ends the process.
 */
#include "EvtTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

struct EvtQueueFixture : testing::Test {
    EvtQueue queue;
    void SetUp() override { EvtQueueInit(&queue, kEvtQueueExternal); }
    void TearDown() override { EvtQueueFree(&queue); }
    // Counts the queue's blocks by walking its block list, so a test can see when a push opened a
    // new block.
    uint32_t BlockCount() {
        uint32_t n = 0;
        for (auto* b = ListFirstAs<EvtQueueBlock>(&queue.blocks); b; b = ListNextAs(&queue.blocks, b))
            ++n;
        return n;
    }
};

TEST_F(EvtQueueFixture, RecordsAreAlignedAndKeepKindSizeAndExternalBit) {
    static const uint8_t kBytes[7] = {1, 2, 3, 4, 5, 6, 7};
    const uint8_t extra[2] = {0xAA, 0xBB};
    EXPECT_EQ(1u, EvtQueuePush(&queue, 3, 1, kBytes, 0, nullptr, false));
    // The second push joins 5 bytes of kBytes and the 2 extra bytes into one 7-byte payload, as
    // record 1 shows.
    EXPECT_EQ(1u, EvtQueuePush(&queue, 25, 5, kBytes, 2, extra, true));
    EXPECT_EQ(1u, EvtQueuePush(&queue, 27, 0, nullptr, 0, nullptr, false));
    EXPECT_EQ(1u, EvtQueuePushDefault(&queue, 37, 3, kBytes));
    // 4 + 1 -> 8, 4 + 7 -> 12, 4 + 0 -> 4, 4 + 3 -> 8.
    EXPECT_EQ(32u, EvtQueueBytes(&queue));
    auto records = EvtDrain(&queue);
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(3u, records[0].kind);
    EXPECT_FALSE(records[0].external);
    EXPECT_EQ(std::vector<uint8_t>({1}), records[0].payload);
    EXPECT_EQ(25u, records[1].kind);
    EXPECT_TRUE(records[1].external);
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5, 0xAA, 0xBB}), records[1].payload);
    EXPECT_EQ(27u, records[2].kind);
    EXPECT_TRUE(records[2].payload.empty());
    EXPECT_TRUE(records[3].external);  // the queue's default
    EXPECT_TRUE(EvtQueueIsEmpty(&queue));
}

TEST_F(EvtQueueFixture, LargePayloadGetsABlockOfItsOwnRoundedToAKilobyte) {
    std::vector<uint8_t> big(9000, 0x5A);
    uint8_t small[4] = {};
    EvtQueuePush(&queue, 35, 4, small, 0, nullptr, false);
    // 8 + (4 + 8180) bytes fill the first 8192-byte block exactly.
    std::vector<uint8_t> exact(8188 - 8, 1);
    EvtQueuePush(&queue, 35, uint32_t(exact.size()), exact.data(), 0, nullptr, false);
    // The two pushes fill the first block exactly, so no second block has been opened yet.
    EXPECT_EQ(1u, BlockCount());
    EvtQueuePush(&queue, 35, uint32_t(big.size()), big.data(), 0, nullptr, false);
    EXPECT_EQ(2u, BlockCount());
    // The 9000-byte record sits alone in the last block, and that block is sized for the record,
    // not for the usual 8192 bytes.
    auto* last = ListLastAs<EvtQueueBlock>(&queue.blocks);
    EXPECT_EQ(9216u, last->capacity);  // 9004 rounded up to 1024
    auto records = EvtDrain(&queue);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(big, records[2].payload);
}

TEST_F(EvtQueueFixture, PostedRecordCarriesCodeTargetAndSizeThenThePieces) {
    const char a[] = "abc";
    const char b[] = "de";
    const void* pieces[] = {a, b};
    const uint32_t sizes[] = {3, 2};
    // Target 7 comes before code 0x1234 in the call, but the header stores code first; the two
    // pieces of 3 and 2 bytes become one 12 + 5 = 17-byte payload.
    EXPECT_EQ(1u, EvtQueuePostRecord(&queue, 7, 0x1234, 2, pieces, sizes));
    auto records = EvtDrain(&queue);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(35u, records[0].kind);
    EXPECT_TRUE(records[0].external);
    ASSERT_EQ(17u, records[0].payload.size());
    EvtPostHeader head;
    memcpy(&head, records[0].payload.data(), 12);
    EXPECT_EQ(0x1234u, head.code);
    EXPECT_EQ(7u, head.target);
    EXPECT_EQ(5u, head.size);
    EXPECT_EQ(0, memcmp(records[0].payload.data() + 12, "abcde", 5));
}

TEST_F(EvtQueueFixture, ShutdownClosesTheQueue) {
    EXPECT_EQ(1u, EvtQueuePush(&queue, kEvtShutdown, 0, nullptr, 0, nullptr, false));
    // Once the shutdown record is in, both pushes and posts return 0, and the drain finds only the
    // shutdown record.
    EXPECT_EQ(0u, EvtQueuePush(&queue, 3, 0, nullptr, 0, nullptr, false));
    uint32_t size = 0;
    const void* piece = "";
    EXPECT_EQ(0u, EvtQueuePostRecord(&queue, 0, 1, 1, &piece, &size));
    auto records = EvtDrain(&queue);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(uint32_t(kEvtShutdown), records[0].kind);
}

TEST_F(EvtQueueFixture, UnreadRecordsGoBackAheadOfNewOnesAndStepBackRereads) {
    uint32_t n = 1;
    EvtQueuePush(&queue, 10, 4, &n, 0, nullptr, false);
    n = 2;
    EvtQueuePush(&queue, 10, 4, &n, 0, nullptr, false);
    EvtQueueReader reader;
    EvtQueueReaderAttach(&reader, &queue);
    const void* payload;
    uint32_t kind, size;
    bool external;
    ASSERT_TRUE(EvtQueueReaderNext(&reader, &payload, &kind, &size, &external));
    ASSERT_TRUE(EvtQueueReaderNext(&reader, &payload, &kind, &size, &external));
    // Only record 1 stays consumed: stepping back puts record 2 back as unread.
    EvtQueueReaderStepBack(&reader, kind, size, external);
    n = 3;  // pushed while the reader holds the blocks
    EvtQueuePush(&queue, 10, 4, &n, 0, nullptr, false);
    EvtQueueReaderClose(&reader);
    auto records = EvtDrain(&queue);
    ASSERT_EQ(2u, records.size());
    // After the reader closes, the unread record 2 comes ahead of record 3, which was pushed while
    // the reader held the blocks.
    EXPECT_EQ(2u, records[0].As<uint32_t>());
    EXPECT_EQ(3u, records[1].As<uint32_t>());
}

TEST(EvtQueueDeathTest, SixteenBitSizeCannotWrap) {
    static std::vector<uint8_t> bytes(70000);
    // 65000 + 536 bytes make 65536, one byte more than a 16-bit size can hold.
    EXPECT_EXIT(
        {
            EvtQueue queue;
            EvtQueueInit(&queue, 0);
            EvtQueuePush(&queue, 3, 65000, bytes.data(), 536, bytes.data(), false);
        },
        testing::ExitedWithCode(1), "/EvtQueue\\.cpp\\(\\d+\\)");
    // 65524 payload bytes plus the 12-byte post header also make 65536.
    EXPECT_EXIT(
        {
            EvtQueue queue;
            EvtQueueInit(&queue, 0);
            const void* piece = bytes.data();
            uint32_t size = 65524;
            EvtQueuePostRecord(&queue, 0, 1, 1, &piece, &size);
        },
        testing::ExitedWithCode(1), "/EvtQueue\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(
        {
            EvtQueue queue;
            EvtQueueInit(&queue, 0);
            EvtQueuePush(&queue, 0x8000, 0, nullptr, 0, nullptr, false);
        },
        testing::ExitedWithCode(1), "/EvtQueue\\.cpp\\(\\d+\\)");
}

// The same pushes one byte smaller: 65000 + 535 and 65523 + 12 both come to 65535 and are
// accepted.
TEST(EvtQueue, LargestPostsFit) {
    static std::vector<uint8_t> bytes(65535, 0x11);
    EvtQueue queue;
    EvtQueueInit(&queue, 0);
    EXPECT_EQ(1u, EvtQueuePush(&queue, 3, 65000, bytes.data(), 535, bytes.data(), false));
    const void* piece = bytes.data();
    uint32_t size = 65523;
    EXPECT_EQ(1u, EvtQueuePostRecord(&queue, 0, 1, 1, &piece, &size));
    auto records = EvtDrain(&queue);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(65535u, records[0].payload.size());
    EXPECT_EQ(65535u, records[1].payload.size());
    EvtQueueFree(&queue);
}

}  // namespace
