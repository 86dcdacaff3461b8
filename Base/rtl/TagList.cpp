/*
 * Keeps a doubly linked list of value pointers whose nodes come from chunks owned by the list.
 * Refill carves a new chunk into the free-node stack; TagListAdd pops a node and links it,
 * TagListRemove unlinks it back onto that stack, and TagListFree releases every chunk at once and
 * resets the list.
 */
#include "TagList.h"
#include "EdError.h"
#include "Mem.h"
#include <cstddef>

namespace TagList_ {
constexpr uint32_t kMinChunk = 21;
constexpr uint32_t kMaxChunk = 2730;
// The link word is padded to a node's alignment.
struct CChunk {
    void* previous;
    TagListNode nodes[1];
};
}  // namespace TagList_

using namespace TagList_;

static void Refill(TagList* list) {
    uint32_t size = list->chunkSize * 2;
    // Doubling is clamped: starting from a chunkSize of 0, sizes run 21, 42, 84 and so on up to
    // 2730.
    size = size < kMinChunk ? kMinChunk : size > kMaxChunk ? kMaxChunk : size;
    list->chunkSize = size;
    uint32_t bytes = uint32_t(offsetof(CChunk, nodes) + size_t(size) * sizeof(TagListNode));
    CChunk* chunk = static_cast<CChunk*>(MemAlloc(bytes, 0, "TagList.h", 0));
    chunk->previous = list->chunks;
    list->chunks = chunk;
    // Pushed in reverse so nodes are handed out in address order.
    for (uint32_t i = size; i-- > 0;) {
        chunk->nodes[i].next = list->freeNodes;
        list->freeNodes = &chunk->nodes[i];
    }
}

TagListNode* TagListAdd(TagList* list, void* value, TagListNode* after) {
    ASSERT_AS(list, "TagList.h");
    if (!list->freeNodes)
        Refill(list);
    TagListNode* node = list->freeNodes;
    list->freeNodes = node->next;
    node->value = value;
    // A null after appends at the tail; prev is null only when the list was empty, and the node
    // then becomes the head.
    TagListNode* prev = after ? after : list->tail;
    TagListNode* next = prev ? prev->next : list->head;
    node->prev = prev;
    node->next = next;
    if (prev)
        prev->next = node;
    else
        list->head = node;
    if (next)
        next->prev = node;
    else
        list->tail = node;
    return node;
}

void TagListRemove(TagList* list, TagListNode* node) {
    ASSERT_AS(list && node, "TagList.h");
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    node->value = nullptr;
    node->prev = nullptr;
    node->next = list->freeNodes;
    list->freeNodes = node;
}

void TagListFree(TagList* list) {
    ASSERT_AS(list, "TagList.h");
    while (list->chunks) {
        CChunk* chunk = static_cast<CChunk*>(list->chunks);
        list->chunks = chunk->previous;
        MemFree(chunk);
    }
    *list = TagList{};
}
