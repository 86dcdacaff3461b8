/*
 * Tests the pooled node list behind TagList: nodes come from chunks whose size doubles from 21 and
 * then stays at 2730. The list is doubly linked through head, tail, next and prev, and TagListFree
 * resets it.
 */
#include "TagList.h"
#include <gtest/gtest.h>
#include <vector>

TEST(TagList, ChunksDoubleFrom21To2730) {
    TagList list;
    std::vector<uint32_t> sizes;
    std::vector<TagListNode*> nodes;
    for (int i = 0; i < 12000; ++i) {
        // A null free list before the add means this add takes a new chunk, so chunkSize is read
        // right after it.
        bool refill = list.freeNodes == nullptr;
        nodes.push_back(TagListAdd(&list, reinterpret_cast<void*>(uintptr_t(i) * 4)));
        if (refill)
            sizes.push_back(list.chunkSize);
    }
    // The chunks add up to 5355 nodes through 2688; two chunks of 2730 reach only 10815, so a
    // third is needed for 12000.
    EXPECT_EQ((std::vector<uint32_t>{21, 42, 84, 168, 336, 672, 1344, 2688, 2730, 2730, 2730}), sizes);
    // Order, removal and insertion after a node.
    TagListRemove(&list, nodes[0]);
    TagListRemove(&list, nodes[2]);
    TagListRemove(&list, nodes[11999]);
    // Values are i*4, so removing nodes 0 and 2 leaves 4, 12, 16; adding 7 after nodes[1] puts it
    // between 4 and 12.
    TagListAdd(&list, reinterpret_cast<void*>(uintptr_t(7)), nodes[1]);
    std::vector<uintptr_t> first;
    for (TagListNode* n = list.head; n && first.size() < 4; n = n->next)
        first.push_back(reinterpret_cast<uintptr_t>(n->value));
    EXPECT_EQ((std::vector<uintptr_t>{4, 7, 12, 16}), first);
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(11998) * 4), list.tail->value);
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(11997) * 4), list.tail->prev->value);
    TagListFree(&list);
    EXPECT_EQ(nullptr, list.head);
    TagListAdd(&list, nullptr);
    // Freeing resets growth, so the next chunk is 21 again.
    EXPECT_EQ(21u, list.chunkSize);
    TagListFree(&list);
}

TEST(TagListDeathTest, RemoveNull) {
    // Removing a null node is expected to end the process with code 1.
    EXPECT_EXIT({ TagList l; TagListRemove(&l, nullptr); }, testing::ExitedWithCode(1), "TagList.h");
}
