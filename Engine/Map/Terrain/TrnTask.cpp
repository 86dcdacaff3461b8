/*
 * Keeps the terrain's tasks in one FIFO list per kind, each task a zeroed pool block linked
 * through the next field that every kind shares, with a count per list and a total for the queue.
 * The queue tracks a current list and generation: the list whose head has the smallest generation,
 * and within one generation the lists are drained in kind order. Finishing or removing tasks moves
 * current on, but adding does not. A queue with no current list picks one lazily when asked for
 * its generation.
 */
#include "EdError.h"
#include "Mem.h"
#include "Str.h"
#include "TrnLocal.h"
#include <cstddef>
#include <iterator>

// The terrain's task queue: five FIFO lists of fixed-size blocks, one per
// kind. Tasks of the oldest request run first; within one request the
// kinds run in list order (build, predecimate, decimate, light, texture).

using ITerrain::TaskHead;

// Lists link every kind through TaskHead, so each kind's next must sit where TaskHead's does.
static_assert(offsetof(ITerrain::BuildTask, next) == offsetof(TaskHead, next));
static_assert(offsetof(ITerrain::PredecimateTask, next) == offsetof(TaskHead, next));
static_assert(offsetof(ITerrain::DecimateTask, next) == offsetof(TaskHead, next));
static_assert(offsetof(ITerrain::LightTask, next) == offsetof(TaskHead, next));
static_assert(offsetof(ITerrain::TextureTask, next) == offsetof(TaskHead, next));

namespace {

struct KindRow {
    uint32_t size;
    const char* name;  // what heap reports show for the kind's blocks
};
const KindRow kKinds[] = {
    {sizeof(ITerrain::BuildTask), "ITerrain::BuildTask"},
    {sizeof(ITerrain::PredecimateTask), "ITerrain::PredecimateTask"},
    {sizeof(ITerrain::DecimateTask), "ITerrain::DecimateTask"},
    {sizeof(ITerrain::LightTask), "ITerrain::LightTask"},
    {sizeof(ITerrain::TextureTask), "ITerrain::TextureTask"},
};
static_assert(std::size(kKinds) == kTrnTaskKinds);

// The chunk a task names, for the kinds that name one: {cx, cy} follow the
// link in each of them.
struct ChunkTask {
    uint32_t generation;
    TaskHead* next;
    uint32_t cx, cy;
};
// Decimate tasks name no chunk and are left out; the chunk functions assert against that kind.
static_assert(offsetof(ITerrain::BuildTask, cx) == offsetof(ChunkTask, cx));
static_assert(offsetof(ITerrain::PredecimateTask, cx) == offsetof(ChunkTask, cx));
static_assert(offsetof(ITerrain::LightTask, cx) == offsetof(ChunkTask, cx));
static_assert(offsetof(ITerrain::TextureTask, cx) == offsetof(ChunkTask, cx));

TaskHead* Append(TrnTaskQueue* queue, uint32_t kind, uint32_t generation) {
    TrnTaskList& list = queue->lists[kind];
    auto* task = static_cast<TaskHead*>(PoolAlloc(&list.pool, kKinds[kind].size, kKinds[kind].name));
    // Zeroed first, so any field the caller does not set reads as 0.
    MemZero(task, kKinds[kind].size);
    task->generation = generation;
    task->next = nullptr;
    if (list.tail)
        list.tail->next = task;
    else
        list.head = task;
    list.tail = task;
    ++list.count;
    ++queue->total;
    return task;
}

// The list whose head has the smallest generation, ties to the lower list.
void PickCurrent(TrnTaskQueue* queue) {
    // Strict < keeps the lower list on ties, and the first list with a head sets the generation to
    // beat. An empty queue ends with current at kTrnTaskKinds and generation 0.
    queue->current = kTrnTaskKinds;
    for (uint32_t k = 0; k < kTrnTaskKinds; ++k) {
        const TrnTaskList& list = queue->lists[k];
        if (list.head && (queue->current == kTrnTaskKinds || list.head->generation < queue->generation)) {
            queue->current = k;
            queue->generation = list.head->generation;
        }
    }
    ASSERT(queue->current != kTrnTaskKinds || queue->total == 0);
    if (queue->current == kTrnTaskKinds)
        queue->generation = 0;
}

// After the current list lost its head: the next list with a head of the
// same generation, else a fresh choice.
void MoveOn(TrnTaskQueue* queue, uint32_t kind) {
    // Only a loss from the current list matters. If build's head of generation 5 finishes, build
    // now starts with 6 and light has a head of 5, current moves to light; earlier lists are not
    // looked at here.
    if (kind != queue->current)
        return;
    const TrnTaskList& list = queue->lists[kind];
    if (list.head && list.head->generation == queue->generation)
        return;
    for (uint32_t k = kind + 1; k < kTrnTaskKinds; ++k) {
        const TaskHead* head = queue->lists[k].head;
        if (head && head->generation == queue->generation) {
            queue->current = k;
            return;
        }
    }
    PickCurrent(queue);
}

void Unlink(TrnTaskQueue* queue, uint32_t kind, TaskHead* previous, TaskHead* task) {
    TrnTaskList& list = queue->lists[kind];
    if (previous)
        previous->next = task->next;
    else
        list.head = task->next;
    // Removing the tail makes previous the new tail, which is null when the list empties.
    if (list.tail == task)
        list.tail = previous;
    ASSERT(list.count && queue->total);
    --list.count;
    --queue->total;
    PoolFree(&list.pool, task);
}

}  // namespace

void* TrnTaskAdd(TrnTaskQueue* queue, uint32_t kind, uint32_t generation, uint32_t cx, uint32_t cy) {
    ASSERT(queue);
    ASSERT(kind < kTrnTaskKinds && kind != kTrnTaskKindDecimate);
    auto* task = reinterpret_cast<ChunkTask*>(Append(queue, kind, generation));
    task->cx = cx;
    task->cy = cy;
    return task;
}

void* TrnTaskAddDecimate(TrnTaskQueue* queue, uint32_t kind, uint32_t generation) {
    ASSERT(queue && kind == kTrnTaskKindDecimate);
    return Append(queue, kind, generation);
}

uint32_t TrnTaskCurrentGeneration(TrnTaskQueue* queue) {
    ASSERT(queue);
    // A non-empty queue with no current list, as after adding to an idle queue, chooses one now;
    // an empty queue reports 0.
    if (queue->total && queue->current == kTrnTaskKinds)
        PickCurrent(queue);
    return queue->total ? queue->generation : 0;
}

void* TrnTaskHead(const TrnTaskQueue* queue, uint32_t kind) {
    ASSERT(queue && kind < kTrnTaskKinds);
    return queue->lists[kind].head;
}

void TrnTaskFinishHead(TrnTaskQueue* queue, uint32_t kind) {
    ASSERT(queue && kind < kTrnTaskKinds);
    TaskHead* head = queue->lists[kind].head;
    ASSERT(head);
    // The head must exist; MoveOn then picks what runs next.
    Unlink(queue, kind, nullptr, head);
    MoveOn(queue, kind);
}

void TrnTaskRemoveChunk(TrnTaskQueue* queue, uint32_t kind, uint32_t cx, uint32_t cy) {
    ASSERT(queue && kind < kTrnTaskKinds && kind != kTrnTaskKindDecimate);
    TaskHead* previous = nullptr;
    bool removed = false;
    // Removes every task in the list that names (cx, cy). previous stays put across a removal so
    // that later unlinks patch the right link.
    for (TaskHead* task = queue->lists[kind].head; task;) {
        TaskHead* next = task->next;
        const auto* c = reinterpret_cast<const ChunkTask*>(task);
        if (c->cx == cx && c->cy == cy) {
            Unlink(queue, kind, previous, task);
            removed = true;
        } else {
            previous = task;
        }
        task = next;
    }
    // MoveOn acts only when this list is the current one.
    if (removed)
        MoveOn(queue, kind);
}

void TrnTaskClear(TrnTaskQueue* queue) {
    ASSERT(queue);
    for (TrnTaskList& list : queue->lists) {
        // The blocks go with their pool's chunks.
        list.head = list.tail = nullptr;
        list.count = 0;
        PoolFreeAll(&list.pool);
    }
    queue->total = 0;
    // current goes back to the idle mark, so the next generation query chooses afresh.
    queue->current = kTrnTaskKinds;
    queue->generation = 0;
}
