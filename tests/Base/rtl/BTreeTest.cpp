/*
 * Exercises the BTree of items of a given size. Trees are built with BTreeInit and a key comparer,
 * filled with BTreeInsert, and read back through BTreeFind, the ordered searches and an iterator
 * that walks from the largest key down. CheckNode walks the whole node structure after changes to
 * confirm fill limits, ordering against the separator items above each subtree, and equal leaf
 * depth. A std::set or std::multiset serves as the model in the randomised runs. Iterators and
 * changes share the tree's openIterators count: insertion and removal assert while an iterator is
 * open, and reaching the end or calling BTreeIterClose releases it.
 */
#include "BTree.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {
// Items are compared on key alone; serial lets a test see which of several equal-key items the
// iteration returns.
struct Item {
    int32_t key;
    uint32_t serial;  // tells equal keys apart
};

// Orders by key only, so equal keys compare equal whatever their serial; the third pointer is
// unused. It uses < and > rather than subtracting, so keys near the int32 limits cannot overflow
// the result.
int CompareKeys(const void* key, const void* item, void*) {
    int32_t a = static_cast<const Item*>(key)->key, b = static_cast<const Item*>(item)->key;
    return a < b ? -1 : a > b ? 1 : 0;
}

// Checks order and fill of every node and that all leaves lie at one depth;
// returns the number of items.
uint32_t CheckNode(const BTreeNode* node, bool isRoot, int depth, int* leafDepth, const Item* low, const Item* high) {
    EXPECT_LE(node->count, kBTreeMaxItems);
    // The root may hold as few as one item, but every other node must keep at least
    // kBTreeMinItems; the removal test checks this after each step.
    if (!isRoot)
        EXPECT_GE(node->count, kBTreeMinItems);
    else
        EXPECT_GE(node->count, 1u);
    uint32_t n = node->count;
    // A node is a leaf when its first child is null, and the loop below then requires all count +
    // 1 child slots to agree.
    bool leaf = node->children[0] == nullptr;
    for (uint32_t i = 0; i < node->count; ++i) {
        const Item* item = static_cast<const Item*>(node->items[i]);
        // low and high are the parent's separator items around this subtree, and null means
        // unbounded on that side. The checks use <= because equal keys are allowed.
        EXPECT_TRUE(!low || low->key <= item->key);
        EXPECT_TRUE(!high || high->key >= item->key);
        EXPECT_TRUE(!i || static_cast<const Item*>(node->items[i - 1])->key <= item->key);
    }
    for (uint32_t i = 0; i <= node->count; ++i) {
        EXPECT_EQ(leaf, node->children[i] == nullptr);
        if (!leaf) {
            // Child i lies between items i-1 and i, and the outermost children inherit the
            // parent's own bounds. Example: in the 17-item tree whose root holds 9, child 0 is
            // bounded above by 9 and child 1 below by 9.
            n += CheckNode(node->children[i], false, depth + 1, leafDepth,
                           i ? static_cast<const Item*>(node->items[i - 1]) : low,
                           i < node->count ? static_cast<const Item*>(node->items[i]) : high);
        }
    }
    if (leaf) {
        // The first leaf reached fixes the depth that every later leaf must match.
        if (*leafDepth < 0)
            *leafDepth = depth;
        EXPECT_EQ(*leafDepth, depth);
    }
    return n;
}

uint32_t Check(const BTree& tree) {
    int leafDepth = -1;
    // An empty tree has a null root and counts as zero items.
    return tree.root ? CheckNode(tree.root, true, 0, &leafDepth, nullptr, nullptr) : 0;
}

std::vector<Item> Iterate(BTree* tree) {
    std::vector<Item> items;
    BTreeIter iter;
    for (void* p = BTreeIterFirst(&iter, tree); p; p = BTreeIterNext(&iter))
        items.push_back(*static_cast<Item*>(p));
    // Running to the end must close the iterator by itself, clearing iter.tree and bringing the
    // open count back to zero, so later changes do not assert.
    EXPECT_EQ(nullptr, iter.tree);  // closed itself at the end
    EXPECT_EQ(0u, tree->openIterators);
    return items;
}
}  // namespace

TEST(BTree, SeventeenItemsSplitTheRoot) {
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Item));
    // Ascending keys 1..17 end with the middle key 9 in a new root and eight items on each side.
    for (int32_t k = 1; k <= 17; ++k) {
        Item item{k, 0};
        BTreeInsert(&tree, &item);
    }
    ASSERT_NE(nullptr, tree.root);
    EXPECT_EQ(1u, tree.root->count);
    EXPECT_EQ(9, static_cast<Item*>(tree.root->items[0])->key);
    EXPECT_EQ(8u, tree.root->children[0]->count);
    EXPECT_EQ(8u, tree.root->children[1]->count);
    EXPECT_EQ(17u, Check(tree));
}

TEST(BTree, IteratesLargestFirstAndDuplicatesGoRight) {
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Item));
    BTreeIter iter;
    // On an empty tree the first call returns null and leaves the open count at zero, so no close
    // is needed.
    EXPECT_EQ(nullptr, BTreeIterFirst(&iter, &tree));  // empty: nothing opens
    EXPECT_EQ(0u, tree.openIterators);
    for (int32_t k = 1; k <= 100; ++k) {
        // 37 and 100 share no factor, so k*37 mod 100 visits each residue once and keys 1..100
        // arrive scrambled: k=1 gives 38, k=2 gives 75 and k=3 gives 12.
        Item item{(k * 37) % 100 + 1, 0};
        BTreeInsert(&tree, &item);
    }
    std::vector<Item> items = Iterate(&tree);
    ASSERT_EQ(100u, items.size());
    // Iteration runs from the largest key down, so position i holds key 100 - i.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(100 - i, items[i].key);
    Item first{50, 1}, second{50, 2};
    BTreeInsert(&tree, &first);
    BTreeInsert(&tree, &second);
    items = Iterate(&tree);
    // The original 50 and the two added after it, latest first.
    EXPECT_EQ(2u, items[50].serial);
    // Key 50 starts at position 50. Because iteration descends, the latest duplicate comes out
    // first.
    EXPECT_EQ(1u, items[51].serial);
    EXPECT_EQ(0u, items[52].serial);
    Item key{50, 0};
    // Only the key is checked, since three items now hold key 50.
    EXPECT_EQ(50, static_cast<Item*>(BTreeFind(&tree, &key, nullptr))->key);
    Item missing{1000, 0};
    EXPECT_EQ(nullptr, BTreeFind(&tree, &missing, nullptr));
    EXPECT_FALSE(BTreeRemove(&tree, &missing));
    // An iterator closed early lets the tree change again.
    BTreeIterFirst(&iter, &tree);
    // Closing twice must do no harm, and afterwards the open count is zero, so the removal below
    // is allowed.
    BTreeIterClose(&iter);
    BTreeIterClose(&iter);
    EXPECT_TRUE(BTreeRemove(&tree, &key));
}

TEST(BTree, RemovingEverythingKeepsNodesFilled) {
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Item));
    std::vector<int32_t> keys;
    for (int32_t k = 0; k < 600; ++k)
        keys.push_back(k);
    for (int32_t k : keys) {
        Item item{k, 0};
        BTreeInsert(&tree, &item);
    }
    int depth = 0;
    // Follows first children down to measure depth. 600 items need at least three levels, so the
    // removals reach inner nodes and not just leaves.
    for (BTreeNode* n = tree.root; n; n = n->children[0])
        ++depth;
    EXPECT_GE(depth, 3);
    // The fixed seed keeps the removal order the same on every run.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    uint32_t left = 600;
    for (int32_t k : keys) {
        Item item{k, 0};
        ASSERT_TRUE(BTreeRemove(&tree, &item));
        // Structure and count are rechecked after every single removal, and the last removal must
        // leave a null root.
        ASSERT_EQ(--left, Check(tree));
    }
    EXPECT_EQ(nullptr, tree.root);
}

TEST(BTree, RandomisedAgainstMultiset) {
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Item));
    std::multiset<int32_t> reference;
    std::mt19937 rng(7);
    // The insert and remove counters take no tree and may already be nonzero from earlier tests,
    // so only their growth across this test is compared.
    uint32_t inserts = BTreeInsertCount(), removes = BTreeRemoveCount();
    uint32_t myInserts = 0, myRemoves = 0;
    for (int step = 0; step < 30000; ++step) {
        // Keys 0..399 over 30000 steps give many duplicates.
        int32_t key = int32_t(rng() % 400);  // plenty of duplicates
        Item item{key, uint32_t(step)};
        // Three of the five residues insert and two remove, so the tree grows on average while
        // removals still hit both present and absent keys.
        if (rng() % 5 < 3) {
            BTreeInsert(&tree, &item);
            reference.insert(key);
            ++myInserts;
        } else {
            bool had = reference.count(key) != 0;
            // Removal must succeed exactly when the model holds the key; erase(find) drops only
            // one of the equal keys, matching the removal of one item.
            ASSERT_EQ(had, BTreeRemove(&tree, &item));
            if (had) {
                reference.erase(reference.find(key));
                // Only successful removals are counted, which is what the remove counter is
                // compared against.
                ++myRemoves;
            }
        }
        ASSERT_EQ(reference.count(key) != 0, BTreeFind(&tree, &item, nullptr) != nullptr);
        // Every thousandth step, step 0 included, runs the full structure check and compares the
        // whole iteration with the model read in reverse, since the tree iterates largest first.
        if (step % 1000 == 0) {
            ASSERT_EQ(reference.size(), Check(tree));
            std::vector<Item> items = Iterate(&tree);
            std::vector<int32_t> got, want(reference.rbegin(), reference.rend());
            for (const Item& i : items)
                got.push_back(i.key);
            ASSERT_EQ(want, got);
        }
    }
    EXPECT_EQ(myInserts, BTreeInsertCount() - inserts);
    EXPECT_EQ(myRemoves, BTreeRemoveCount() - removes);
    BTreeClear(&tree);
    EXPECT_EQ(nullptr, tree.root);
}

TEST(BTreeDeathTest, ChangesWhileIterating) {
    auto insertDuring = [] {
        BTree tree;
        BTreeInit(&tree, CompareKeys, sizeof(Item));
        Item item{1, 0};
        BTreeInsert(&tree, &item);
        BTreeIter iter;
        BTreeIterFirst(&iter, &tree);
        BTreeInsert(&tree, &item);
    };
    // Each lambda runs in a child process, where exit code 1 with "BTree" in the output marks the
    // assertion. Inserting or removing while an iterator is still open must fail.
    EXPECT_EXIT(insertDuring(), testing::ExitedWithCode(1), "BTree");
    auto removeDuring = [] {
        BTree tree;
        BTreeInit(&tree, CompareKeys, sizeof(Item));
        Item item{1, 0};
        BTreeInsert(&tree, &item);
        BTreeIter iter;
        BTreeIterFirst(&iter, &tree);
        BTreeRemove(&tree, &item);
    };
    EXPECT_EXIT(removeDuring(), testing::ExitedWithCode(1), "BTree");
    auto stepClosed = [] {
        BTreeIter iter;
        // Stepping an iterator that was never opened asserts as well.
        BTreeIterNext(&iter);
    };
    EXPECT_EXIT(stepClosed(), testing::ExitedWithCode(1), "BTree");
}

// The ordered searches agree with std::set's lower_bound on distinct keys,
// across trees deep enough to need the descent through inner nodes.
TEST(BTree, OrderedSearchesAgreeWithSet) {
    std::mt19937 random(11);
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Item));
    std::set<int32_t> model;
    for (int i = 0; i < 600; ++i) {
        // Doubling keeps every stored key even, so odd probes always fall between keys and
        // exercise the not-found path of both searches. model.insert skips duplicates, so the tree
        // holds distinct keys only.
        int32_t key = int32_t(random() % 2000) * 2;  // even keys; odd probes fall between
        Item item{key, 0};
        if (model.insert(key).second)
            BTreeInsert(&tree, &item);
    }
    // Probes from -3 to 4003 run past both ends of the key range 0..3998, where FindAtLeast must
    // give null above the top and FindBelow null below the bottom.
    for (int32_t probe = -3; probe < 4004; ++probe) {
        SCOPED_TRACE(probe);
        Item key{probe, 0};
        auto atLeast = model.lower_bound(probe);
        // FindAtLeast matches lower_bound, the first key not less than the probe. Example: with 10
        // and 14 stored and 12 absent, probe 11 finds 14 and probe 10 finds 10.
        const Item* found = static_cast<const Item*>(BTreeFindAtLeast(&tree, &key, nullptr));
        if (atLeast == model.end())
            EXPECT_EQ(nullptr, found);
        else
            EXPECT_EQ(*atLeast, found ? found->key : -1);
        // FindBelow gives the largest key strictly less than the probe, the element before
        // lower_bound. Keys are never negative, so -1 stands in for a null result and fails the
        // comparison.
        const Item* below = static_cast<const Item*>(BTreeFindBelow(&tree, &key, nullptr));
        if (atLeast == model.begin())
            EXPECT_EQ(nullptr, below);
        else
            EXPECT_EQ(*std::prev(atLeast), below ? below->key : -1);
    }
}
