#pragma once
#include <cstdint>
#include "Pool.h"

// An in-memory ordered container of fixed-size items with a caller-supplied
// comparison. Items are copied into blocks of the tree's pool; nodes hold up
// to 16 items and 17 children, every node but the root at least 8. Equal
// items go to the right of those already there. Iteration runs from the
// largest item to the smallest, and while an iterator is open the tree
// refuses to change. No locking: the owner locks.

// Negative, zero or positive as key sorts before, with or after item.
using BTreeCompare = int (*)(const void* key, const void* item, void* userData);

constexpr uint32_t kBTreeMaxItems = 16;
constexpr uint32_t kBTreeMinItems = 8;

struct BTreeNode {
    uint32_t count;                             // items, 0 to 16
    BTreeNode* children[kBTreeMaxItems + 1];    // all null in a leaf
    void* items[kBTreeMaxItems];                // ascending; child i lies between items i-1 and i
};

struct BTree {
    BTreeNode* root = nullptr;
    BTreeCompare compare = nullptr;
    Pool spare;                 // item copies ("BTreeSpare")
    uint32_t itemSize = 0;
    uint32_t openIterators = 0;

    BTree() = default;
    BTree(const BTree&) = delete;
    BTree& operator=(const BTree&) = delete;
    ~BTree();                   // clears the tree and frees the pool's chunks
};

constexpr uint32_t kBTreeMaxDepth = 24;  // 8-item nodes reach 2^32 items well before this

struct BTreeIter {
    BTree* tree = nullptr;      // null while closed
    uint32_t depth = 0;
    struct Frame {
        BTreeNode* node;
        uint32_t position;      // items before it are still to come
    } frames[kBTreeMaxDepth];
};

void BTreeInit(BTree* tree, BTreeCompare compare, uint32_t itemSize);
// Copies the item in; returns the copy. The comparison gets a null user data.
void* BTreeInsert(BTree* tree, const void* item);
// Removes one item that compares equal; false when none does.
bool BTreeRemove(BTree* tree, const void* key);
void* BTreeFind(const BTree* tree, const void* key, void* userData);
// The smallest item not below key, or the largest item below it; null when
// there is none. For ordered searches such as best fit.
void* BTreeFindAtLeast(const BTree* tree, const void* key, void* userData);
void* BTreeFindBelow(const BTree* tree, const void* key, void* userData);
void BTreeClear(BTree* tree);
void BTreeDestroy(BTree* tree);

// Largest item, or null (an empty tree opens nothing).
void* BTreeIterFirst(BTreeIter* iter, BTree* tree);
// Next smaller item, or null at the end, where the iterator closes itself.
void* BTreeIterNext(BTreeIter* iter);
// Closing a closed iterator does nothing.
void BTreeIterClose(BTreeIter* iter);

// Process-wide statistics.
uint32_t BTreeInsertCount();
uint32_t BTreeRemoveCount();
