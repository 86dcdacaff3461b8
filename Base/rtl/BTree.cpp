/*
 * Keeps a B-tree of item copies ordered by the caller's compare function: a node holds up to
 * kBTreeMaxItems item pointers and count + 1 child pointers, and a node whose first child is null
 * is a leaf. Inserts copy the item into the tree's pool, descend to a leaf and split full nodes on
 * the way back up, growing a new root when the old one splits. Removes descend the same way and,
 * going back up, rotate from or merge with a sibling any child left below kBTreeMinItems, dropping
 * an emptied root. Iterators walk items from largest to smallest; while any is open, inserts,
 * removes and clears are asserted against.
 */
#include "BTree.h"
#include "EdError.h"
#include "Mem.h"
#include <atomic>
#include <cstring>

static std::atomic<uint32_t> s_inserts;
static std::atomic<uint32_t> s_removes;

uint32_t BTreeInsertCount() { return s_inserts.load(); }
uint32_t BTreeRemoveCount() { return s_removes.load(); }

static BTreeNode* NewNode() {
    return static_cast<BTreeNode*>(MemAlloc(sizeof(BTreeNode), kMemZero, "BTree", 0));
}

static bool IsLeaf(const BTreeNode* node) { return node->children[0] == nullptr; }

// Position = the number of items not above the key (the largest n with
// key >= item n, counting from 1); found when item n equals the key.
static uint32_t Search(const BTree* tree, const BTreeNode* node, const void* key, void* userData, bool* found) {
    // Upper-bound search: compare >= 0 moves right, so equal items are passed. Example: items 10,
    // 20, 30 with key 20 give 2, found; key 25 gives 2, not found, and the descent goes into child
    // 2.
    uint32_t low = 0, high = node->count;
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (tree->compare(key, node->items[mid], userData) >= 0)
            low = mid + 1;
        else
            high = mid;
    }
    *found = low > 0 && tree->compare(key, node->items[low - 1], userData) == 0;
    return low;
}

BTree::~BTree() {
    BTreeDestroy(this);
}

void BTreeInit(BTree* tree, BTreeCompare compare, uint32_t itemSize) {
    ASSERT_AS(tree && compare && itemSize && !tree->root, "BTree");
    tree->compare = compare;
    tree->itemSize = itemSize;
    tree->openIterators = 0;
}

// Puts item (with the node to its right) at index p of a node with room.
static void PutAt(BTreeNode* node, uint32_t p, void* item, BTreeNode* right) {
    memmove(&node->items[p + 1], &node->items[p], (node->count - p) * sizeof(void*));
    memmove(&node->children[p + 2], &node->children[p + 1], (node->count - p) * sizeof(BTreeNode*));
    node->items[p] = item;
    node->children[p + 1] = right;
    ++node->count;
}

// Returns true with *upItem and *upRight when the node split (or at a null
// child, with the new item itself).
static bool InsertInto(BTree* tree, BTreeNode* node, void* item, void** upItem, BTreeNode** upRight) {
    // Below a leaf the item itself is handed up with no right child, so the leaf takes it through
    // PutAt.
    if (!node) {
        *upItem = item;
        *upRight = nullptr;
        return true;
    }
    bool found;
    // found is ignored, so equal keys are allowed and a new one goes right of its equals.
    uint32_t p = Search(tree, node, item, nullptr, &found);
    void* pushed;
    BTreeNode* pushedRight;
    if (!InsertInto(tree, node->children[p], item, &pushed, &pushedRight))
        return false;
    if (node->count < kBTreeMaxItems) {
        PutAt(node, p, pushed, pushedRight);
        return false;
    }
    // Full: the 17 items split 8, 1 pushed up, 8.
    void* items[kBTreeMaxItems + 1];
    BTreeNode* children[kBTreeMaxItems + 2];
    // items and children hold the node's contents with the new item and its right child already
    // placed at p; the left half stays in node and the right half moves to a fresh node, which
    // assumes 2 × kBTreeMinItems equals kBTreeMaxItems.
    memcpy(items, node->items, p * sizeof(void*));
    items[p] = pushed;
    memcpy(items + p + 1, node->items + p, (kBTreeMaxItems - p) * sizeof(void*));
    memcpy(children, node->children, (p + 1) * sizeof(BTreeNode*));
    children[p + 1] = pushedRight;
    memcpy(children + p + 2, node->children + p + 1, (kBTreeMaxItems - p) * sizeof(BTreeNode*));
    BTreeNode* right = NewNode();
    node->count = kBTreeMinItems;
    memcpy(node->items, items, kBTreeMinItems * sizeof(void*));
    memcpy(node->children, children, (kBTreeMinItems + 1) * sizeof(BTreeNode*));
    // Child slots past the count are kept null, as the rotations and Merge also do.
    memset(&node->children[kBTreeMinItems + 1], 0, kBTreeMinItems * sizeof(BTreeNode*));
    right->count = kBTreeMinItems;
    memcpy(right->items, items + kBTreeMinItems + 1, kBTreeMinItems * sizeof(void*));
    memcpy(right->children, children + kBTreeMinItems + 1, (kBTreeMinItems + 1) * sizeof(BTreeNode*));
    *upItem = items[kBTreeMinItems];
    *upRight = right;
    return true;
}

void* BTreeInsert(BTree* tree, const void* item) {
    ASSERT_AS(tree && tree->compare && item, "BTree");
    ASSERT_AS(tree->openIterators == 0, "BTree");
    // The stored copy is never smaller than a pointer; the returned pointer is the tree's copy,
    // valid until it is removed or the tree cleared.
    void* copy = PoolAlloc(&tree->spare, tree->itemSize < sizeof(void*) ? uint32_t(sizeof(void*)) : tree->itemSize,
                           "BTreeSpare");
    memcpy(copy, item, tree->itemSize);
    void* up;
    BTreeNode* right;
    // A split reaching the top makes a one-item root over the two halves; this is the only place
    // the tree gets taller.
    if (InsertInto(tree, tree->root, copy, &up, &right)) {
        BTreeNode* root = NewNode();
        root->count = 1;
        root->items[0] = up;
        root->children[0] = tree->root;
        root->children[1] = right;
        tree->root = root;
    }
    ++s_inserts;
    return copy;
}

// Separator p - 1 moves down to the front of child p, the left sibling's last item moves up to
// replace it, and its last child becomes child p's first, keeping the order.
static void RotateFromLeft(BTreeNode* node, uint32_t p) {
    BTreeNode* child = node->children[p];
    BTreeNode* left = node->children[p - 1];
    memmove(&child->items[1], &child->items[0], child->count * sizeof(void*));
    memmove(&child->children[1], &child->children[0], (child->count + 1) * sizeof(BTreeNode*));
    child->items[0] = node->items[p - 1];
    child->children[0] = left->children[left->count];
    left->children[left->count] = nullptr;
    ++child->count;
    node->items[p - 1] = left->items[--left->count];
}

// Mirror of RotateFromLeft: separator p moves down to child p's end, and the right sibling gives
// up its first item and first child.
static void RotateFromRight(BTreeNode* node, uint32_t p) {
    BTreeNode* child = node->children[p];
    BTreeNode* right = node->children[p + 1];
    child->items[child->count] = node->items[p];
    child->children[child->count + 1] = right->children[0];
    ++child->count;
    node->items[p] = right->items[0];
    --right->count;
    memmove(&right->items[0], &right->items[1], right->count * sizeof(void*));
    memmove(&right->children[0], &right->children[1], (right->count + 1) * sizeof(BTreeNode*));
    right->children[right->count + 1] = nullptr;
}

// Children i and i + 1 become one node with the separator between them.
static void Merge(BTreeNode* node, uint32_t i) {
    BTreeNode* left = node->children[i];
    BTreeNode* right = node->children[i + 1];
    // Merges come only from Rebalance, for a child one short of the minimum beside a sibling at
    // the minimum, so the result holds 2 × kBTreeMinItems items.
    ASSERT_AS(left->count + 1 + right->count <= kBTreeMaxItems, "BTree");
    left->items[left->count] = node->items[i];
    memcpy(&left->items[left->count + 1], right->items, right->count * sizeof(void*));
    memcpy(&left->children[left->count + 1], right->children, (right->count + 1) * sizeof(BTreeNode*));
    left->count += 1 + right->count;
    memmove(&node->items[i], &node->items[i + 1], (node->count - i - 1) * sizeof(void*));
    memmove(&node->children[i + 1], &node->children[i + 2], (node->count - i - 1) * sizeof(BTreeNode*));
    node->children[node->count] = nullptr;
    --node->count;
    MemFree(right);
}

static void Rebalance(BTreeNode* node, uint32_t p) {
    // Called after child p may have lost an item. End children have one sibling; middle ones
    // borrow from the left, then the right, and merge with the left only when neither can spare an
    // item.
    if (node->children[p]->count >= kBTreeMinItems)
        return;
    if (p == 0) {
        if (node->children[1]->count > kBTreeMinItems)
            RotateFromRight(node, 0);
        else
            Merge(node, 0);
    } else if (p == node->count) {
        if (node->children[p - 1]->count >= kBTreeMinItems + 1)
            RotateFromLeft(node, p);
        else
            Merge(node, p - 1);
    } else if (node->children[p - 1]->count >= kBTreeMinItems + 1) {
        RotateFromLeft(node, p);
    } else if (node->children[p + 1]->count > kBTreeMinItems) {
        RotateFromRight(node, p);
    } else {
        Merge(node, p - 1);
    }
}

static void* RemoveSmallest(BTreeNode* node) {
    if (IsLeaf(node)) {
        void* item = node->items[0];
        --node->count;
        memmove(&node->items[0], &node->items[1], node->count * sizeof(void*));
        return item;
    }
    void* item = RemoveSmallest(node->children[0]);
    Rebalance(node, 0);
    return item;
}

static void* RemoveFrom(BTree* tree, BTreeNode* node, const void* key) {
    if (!node)
        return nullptr;
    bool found;
    uint32_t p = Search(tree, node, key, nullptr, &found);
    void* removed;
    // In a leaf the item is simply cut out; Search's position p points one past it.
    if (found && IsLeaf(node)) {
        removed = node->items[p - 1];
        --node->count;
        memmove(&node->items[p - 1], &node->items[p], (node->count - (p - 1)) * sizeof(void*));
        return removed;
    }
    if (found) {
        // The smallest item of the right subtree takes the found item's place.
        removed = node->items[p - 1];
        node->items[p - 1] = RemoveSmallest(node->children[p]);
    } else {
        removed = RemoveFrom(tree, node->children[p], key);
        // Nothing removed below means no child shrank, so no rebalance is needed.
        if (!removed)
            return nullptr;
    }
    Rebalance(node, p);
    return removed;
}

bool BTreeRemove(BTree* tree, const void* key) {
    ASSERT_AS(tree && tree->compare, "BTree");
    ASSERT_AS(tree->openIterators == 0, "BTree");
    void* removed = RemoveFrom(tree, tree->root, key);
    if (!removed)
        return false;
    BTreeNode* root = tree->root;
    // A merge can empty the root, whose only child then becomes the root; a leaf root emptied this
    // way leaves the tree empty, as its child is null.
    if (root->count == 0) {
        tree->root = root->children[0];
        MemFree(root);
    }
    // The copy returns to the pool only once it is out of the tree; with equal items, only the one
    // met first on the search path is removed.
    PoolFree(&tree->spare, removed);
    ++s_removes;
    return true;
}

void* BTreeFind(const BTree* tree, const void* key, void* userData) {
    ASSERT_AS(tree && tree->compare, "BTree");
    for (const BTreeNode* node = tree->root; node;) {
        bool found;
        uint32_t p = Search(tree, node, key, userData, &found);
        if (found)
            return node->items[p - 1];
        node = node->children[p];
    }
    return nullptr;
}

// The position of the node's first item that does not sort below key.
static uint32_t FirstNotBelow(const BTree* tree, const BTreeNode* node, const void* key, void* userData) {
    // Lower-bound search, unlike Search: compare > 0 moves right, so the result stops before items
    // equal to the key.
    uint32_t low = 0, high = node->count;
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (tree->compare(key, node->items[mid], userData) > 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void* BTreeFindAtLeast(const BTree* tree, const void* key, void* userData) {
    ASSERT_AS(tree && tree->compare, "BTree");
    void* best = nullptr;
    // Each node's first item not below the key is a candidate, and only the child left of it can
    // hold smaller such items, so deeper candidates replace it. Example: root 10, 20 with key 15
    // takes 20, then child 1 holding 17 replaces it.
    for (const BTreeNode* node = tree->root; node;) {
        uint32_t low = FirstNotBelow(tree, node, key, userData);
        if (low < node->count)
            best = node->items[low];
        node = node->children[low];
    }
    return best;
}

void* BTreeFindBelow(const BTree* tree, const void* key, void* userData) {
    ASSERT_AS(tree && tree->compare, "BTree");
    void* best = nullptr;
    // The item just left of the lower bound is a candidate for the largest item below key, and the
    // child right of it can only hold larger items still below key.
    for (const BTreeNode* node = tree->root; node;) {
        uint32_t low = FirstNotBelow(tree, node, key, userData);
        if (low > 0)
            best = node->items[low - 1];
        node = node->children[low];
    }
    return best;
}

static void FreeNodes(BTree* tree, BTreeNode* node) {
    if (!node)
        return;
    for (uint32_t i = 0; i <= node->count; ++i)
        FreeNodes(tree, node->children[i]);
    for (uint32_t i = 0; i < node->count; ++i)
        PoolFree(&tree->spare, node->items[i]);
    MemFree(node);
}

void BTreeClear(BTree* tree) {
    ASSERT_AS(tree && tree->openIterators == 0, "BTree");
    FreeNodes(tree, tree->root);
    tree->root = nullptr;
}

void BTreeDestroy(BTree* tree) {
    BTreeClear(tree);
    PoolFreeAll(&tree->spare);
}

static void PushRightmost(BTreeIter* iter, BTreeNode* node) {
    // Pushes the path from node down its last children; each frame's position counts that node's
    // items not yet returned, starting at all of them.
    for (; node; node = node->children[node->count]) {
        ASSERT_AS(iter->depth < kBTreeMaxDepth, "BTree");
        iter->frames[iter->depth++] = {node, node->count};
    }
}

void* BTreeIterFirst(BTreeIter* iter, BTree* tree) {
    ASSERT_AS(iter && tree && !iter->tree, "BTree");
    // An empty tree returns null without registering the iterator, so there is nothing to close.
    if (!tree->root)
        return nullptr;
    iter->tree = tree;
    iter->depth = 0;
    ++tree->openIterators;
    PushRightmost(iter, tree->root);
    return BTreeIterNext(iter);
}

void* BTreeIterNext(BTreeIter* iter) {
    ASSERT_AS(iter && iter->tree, "BTree");
    while (iter->depth) {
        BTreeIter::Frame* frame = &iter->frames[iter->depth - 1];
        if (frame->position == 0) {
            --iter->depth;
            continue;
        }
        void* item = frame->node->items[--frame->position];
        // Everything left of the item comes after it.
        PushRightmost(iter, frame->node->children[frame->position]);
        return item;
    }
    // The walk ended: closing here means a loop that reads to null leaves no open iterator behind.
    BTreeIterClose(iter);
    return nullptr;
}

void BTreeIterClose(BTreeIter* iter) {
    ASSERT_AS(iter, "BTree");
    if (!iter->tree)
        return;
    ASSERT_AS(iter->tree->openIterators, "BTree");
    --iter->tree->openIterators;
    iter->tree = nullptr;
    iter->depth = 0;
}
