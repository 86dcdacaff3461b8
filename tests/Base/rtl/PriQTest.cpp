/*
 * Checks the priority queue of timers, a binary heap of items whose links sit at a fixed offset
 * inside each item. Items are ordered by key, compared across the wrap, and then by sequence. Each
 * link records its owning queue and its index in the heap, which lets an item be removed at its
 * position and re-keyed. A randomised run compares the queue against a linear scan of a reference
 * set, and death tests cover misuse.
 */
#include "PriQ.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {
struct Timer {
    int id;
    PriQLink link;
};

struct Queue : testing::Test {
    PriQ queue;
    // The offset lets the queue find a Timer's link from the item pointer, as PriQLinkOf does
    // below.
    void SetUp() override { PriQInit(&queue, PRIQ_OFFSET(Timer, link)); }
    void Push(Timer* t, int32_t key, uint32_t sequence) {
        t->link.key = key;
        t->link.sequence = sequence;
        PriQPush(&queue, t);
    }
    // Every link records its position and the heap order holds.
    void CheckHeap() {
        for (uint32_t i = 0; i < queue.items.count; ++i) {
            PriQLink* link = PriQLinkOf(&queue, queue.items[i]);
            ASSERT_EQ(&queue, link->owner);
            ASSERT_EQ(i, link->position);
            if (i) {
                // A parent sits at (i - 1) / 2, so item 5 is checked against item 2; no child may
                // come before its parent.
                ASSERT_FALSE(PriQBefore(link, PriQLinkOf(&queue, queue.items[(i - 1) / 2])));
            }
        }
    }
};
}  // namespace

TEST_F(Queue, WrapAroundAndSequenceOrder) {
    Timer a{1, {}}, b{2, {}}, c{3, {}}, d{4, {}};
    Push(&b, int32_t(0x80000010u), 0);   // 32 later, across the wrap
    Push(&a, 0x7ffffff0, 0);
    Push(&d, 0x7fffff00, 9);
    Push(&c, 0x7fffff00, 2);              // equal key, lower sequence
    // c and d tie on key, so the lower sequence 2 wins; b's key is negative as a signed value, yet
    // it still comes after a's.
    EXPECT_EQ(&c, PriQFirst(&queue));
    EXPECT_EQ(&c, PriQPop(&queue));
    EXPECT_EQ(&d, PriQPop(&queue));
    EXPECT_EQ(&a, PriQPop(&queue));
    EXPECT_EQ(&b, PriQPop(&queue));
    EXPECT_EQ(nullptr, PriQFirst(&queue));
    EXPECT_EQ(nullptr, a.link.owner);
}

TEST_F(Queue, PushDoesNotAssignSequence) {
    Timer a{1, {}};
    Push(&a, 7, 12345);
    EXPECT_EQ(12345u, a.link.sequence);
    PriQPop(&queue);
}

// Against a reference ordered set: push, pop, remove at a position and
// re-key in place, with keys crowded around the wrap.
TEST_F(Queue, RandomisedAgainstReference) {
    std::mt19937 rng(4);
    std::vector<Timer> timers(400);
    auto before = [](const Timer* x, const Timer* y) { return PriQBefore(&x->link, &y->link); };
    for (int i = 0; i < 400; ++i)
        timers[i].id = i;
    std::set<int> queued;
    auto refFirst = [&]() -> Timer* {
        Timer* best = nullptr;
        for (int id : queued)
            if (!best || before(&timers[id], best))
                best = &timers[id];
        return best;
    };
    uint32_t sequence = 0;
    for (int step = 0; step < 20000; ++step) {
        int op = int(rng() % 4);
        Timer* t = &timers[rng() % 400];
        // Keys run from 0x7fffff00 to 0x800000ff, so half of them lie past the wrap.
        int32_t key = int32_t(0x7fffff00u + (rng() % 512));  // spans the wrap
        if (op <= 1 && !t->link.owner) {
            Push(t, key, sequence++);
            queued.insert(t->id);
        } else if (op == 2 && !queued.empty()) {
            Timer* first = static_cast<Timer*>(PriQPop(&queue));
            ASSERT_EQ(refFirst(), first) << step;
            ASSERT_TRUE(queued.count(first->id));
            queued.erase(first->id);
            ASSERT_EQ(nullptr, first->link.owner);
        } else if (op == 3 && t->link.owner) {
            // Re-key in place: remove at its position, change the key, push.
            PriQRemoveAt(&queue, t->link.position);
            t->link.key = key;
            t->link.sequence = sequence++;
            // One time in three the item is left out, which also tests plain removal at a
            // position.
            if (rng() % 3)
                PriQPush(&queue, t);
            else
                queued.erase(t->id);
        }
        ASSERT_EQ(queued.size(), PriQCount(&queue));
        if (step % 97 == 0)
            CheckHeap();
        if (!queued.empty()) {
            ASSERT_EQ(refFirst(), PriQFirst(&queue));
        }
    }
    // Draining empties the queue while the timers are still alive.
    while (PriQCount(&queue))
        PriQPop(&queue);
}

TEST(PriQDeathTest, Misuse) {
    // Each lambda breaks one rule and must assert from PriQ.h: pushing an item that is already
    // queued, pushing into a queue never passed to PriQInit, and initialising twice.
    auto pushTwice = [] {
        PriQ q;
        PriQInit(&q, PRIQ_OFFSET(Timer, link));
        Timer t{};
        PriQPush(&q, &t);
        PriQPush(&q, &t);
    };
    EXPECT_EXIT(pushTwice(), testing::ExitedWithCode(1), "PriQ.h");
    auto unset = [] {
        PriQ q;
        Timer t{};
        PriQPush(&q, &t);
    };
    EXPECT_EXIT(unset(), testing::ExitedWithCode(1), "PriQ.h");
    auto initTwice = [] {
        PriQ q;
        PriQInit(&q, 0);
        PriQInit(&q, 0);
    };
    EXPECT_EXIT(initTwice(), testing::ExitedWithCode(1), "PriQ.h");
}
