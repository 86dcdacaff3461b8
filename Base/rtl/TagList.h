#pragma once
#include <cstdint>

// A doubly linked list of value pointers whose nodes come from pooled chunks
// (21 nodes, then doubling up to 2730). Nodes are reused, never freed one by
// one; TagListFree releases every chunk. No locking.

struct TagListNode {
    void* value;
    TagListNode* next;
    TagListNode* prev;
};

struct TagList {
    TagListNode* freeNodes = nullptr;
    void* chunks = nullptr;       // each chunk's first word links the previous chunk
    uint32_t chunkSize = 0;       // nodes in the last chunk made
    TagListNode* head = nullptr;
    TagListNode* tail = nullptr;
};

// At the tail, or after the given node of this list.
TagListNode* TagListAdd(TagList* list, void* value, TagListNode* after = nullptr);
void TagListRemove(TagList* list, TagListNode* node);
// Every chunk freed; the list is empty and starts again at 21 nodes.
void TagListFree(TagList* list);
