#include "Fifo.h"
#include <gtest/gtest.h>
#include <deque>
#include <random>

// Mixed pushes and pops keep the ring wrapped while it grows, so both
// growth paths (in place with the read part moved, and a fresh block) run.
TEST(Fifo, MatchesReferenceQueueWhileGrowing) {
    Fifo<uint32_t> fifo(4);
    std::deque<uint32_t> reference;
    std::mt19937 rng(9);
    EXPECT_EQ(nullptr, fifo.Front());
    for (uint32_t i = 0; i < 20000; ++i) {
        if (rng() % 3) {
            fifo.Push(i);
            reference.push_back(i);
        } else if (!reference.empty()) {
            ASSERT_EQ(reference.front(), *fifo.Front());
            ASSERT_EQ(reference.front(), fifo.Pop());
            reference.pop_front();
        }
        ASSERT_EQ(reference.size(), fifo.Count());
        if (!reference.empty()) {
            ASSERT_EQ(reference.back(), fifo[fifo.Count() - 1]);
        }
    }
    while (!reference.empty()) {
        ASSERT_EQ(reference.front(), fifo.Pop());
        reference.pop_front();
    }
    EXPECT_EQ(nullptr, fifo.Front());
}

TEST(FifoDeathTest, PopEmpty) {
    EXPECT_EXIT({ Fifo<int> f; f.Pop(); }, testing::ExitedWithCode(1), "Fifo.h");
}
