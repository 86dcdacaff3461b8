/*
 * Keeps the frame tree's relations and the stacks of windows and overlays. Each frame's relations
 * sit in two lists of its parent: children in insertion order and order sorted by priority. They
 * also sit in two hash tables keyed on (parent, child id) and (parent, name hash). Windows and
 * overlays each get a heap-allocated node, kept in a hash for finding it by frame and in a list
 * for drawing order, where the last window is the active one. Release asserts that the frame has
 * no children and no node, so linking, registering, leaving the stacks and releasing must happen
 * in that order. Relations with a null parent are placeholders, and every walk skips them.
 */
#include "FrCodes.h"
#include "FrLocal.h"
#include "EdError.h"
#include "Mem.h"
#include <cstring>

namespace {

// A window or an overlay: found by its frame through the hash, kept in
// drawing order through the list.
struct Node {
    HashLink link;
    ListLink order;
    FrFrame* frame;
};

// The hash and list links sit at the given offsets inside each entry, so a frame's relations are
// linked in place.
struct Tables {
    HashTable byId;    // (parent, child id): every frame but the root
    HashTable byName;  // (parent, name hash): the first of each name under a parent
    HashTable windowNodes;
    List windows{LIST_OFFSET(Node, order)};  // back to front: the last is active
    HashTable overlayNodes;
    List overlays{LIST_OFFSET(Node, order)};  // creation order
    Tables() {
        HashInit(&byId, LIST_OFFSET(FrRelations, idLink));
        HashInit(&byName, LIST_OFFSET(FrRelations, nameLink));
        HashInit(&windowNodes, LIST_OFFSET(Node, link));
        HashInit(&overlayNodes, LIST_OFFSET(Node, link));
    }
};

// A function-local static, so the tables are built on first use.
Tables& T() {
    static Tables tables;
    return tables;
}

// Over the pointer and the word alone: on a 64-bit build a fixed 8 bytes
// would cover the pointer only and put all siblings in one chain.
uint32_t KeyHash(const FrRelations* parent, uint32_t word) {
    uint8_t bytes[sizeof parent + sizeof word];
    memcpy(bytes, &parent, sizeof parent);
    memcpy(bytes + sizeof parent, &word, sizeof word);
    return HashBytes(bytes, sizeof bytes);
}

// Hashes the bytes of the relations pointer itself, so a node is found by its frame's identity;
// FindNode compares the frame to settle collisions.
uint32_t NodeHash(const FrFrame* frame) {
    const FrRelations* relations = &frame->relations;
    return HashBytes(&relations, sizeof relations);
}

Node* FindNode(HashTable* nodes, const FrFrame* frame) {
    return static_cast<Node*>(
        HashFind(nodes, NodeHash(frame), [&](void* e) { return static_cast<Node*>(e)->frame == frame; }));
}

// Appends the node at the list's tail (before null), which for windows is the front.
Node* AddNode(HashTable* nodes, List* list, FrFrame* frame) {
    Node* node = static_cast<Node*>(MEM_ALLOC(sizeof(Node), kMemZero));
    node->frame = frame;
    HashInsert(nodes, node, NodeHash(frame));
    ListInsert(list, node, kListBefore, nullptr);
    return node;
}

void RemoveNode(HashTable* nodes, Node* node) {
    HashRemove(nodes, node);
    ListUnlink(&node->order);
    MemFree(node);
}

// From entry this steps in the given direction until it reaches a sibling with a parent or the end
// of the list, and returns null when only placeholders remain.
FrRelations* SkipPlaceholders(const List* list, void* entry, bool forward) {
    while (entry && !static_cast<FrRelations*>(entry)->parent)
        entry = forward ? ListNext(list, entry) : ListPrev(list, entry);
    return static_cast<FrRelations*>(entry);
}

// First and Last kinds ignore ref, while Next and Prev kinds step from it. Children gives
// insertion order and order gives priority order. An unknown kind asserts and yields null.
FrRelations* Related(FrRelations* parent, uint32_t kind, FrRelations* ref) {
    List* children = &parent->children;
    List* order = &parent->order;
    switch (kind) {
    case kFrFirstByPriority:
        return SkipPlaceholders(order, ListFirst(order), true);
    case kFrFirstChild:
        return SkipPlaceholders(children, ListFirst(children), true);
    case kFrNextByPriority:
        return SkipPlaceholders(order, ListNext(order, ref), true);
    case kFrLastChild:
        return SkipPlaceholders(children, ListLast(children), false);
    case kFrPrevByPriority:
        return SkipPlaceholders(order, ListPrev(order, ref), false);
    case kFrNextChild:
        return SkipPlaceholders(children, ListNext(children, ref), true);
    case kFrPrevChild:
        return SkipPlaceholders(children, ListPrev(children, ref), false);
    case kFrLastByPriority:
        return SkipPlaceholders(order, ListLast(order), false);
    }
    ASSERT(false);
    return nullptr;
}

bool NeedsReference(uint32_t kind) {
    return kind == kFrNextByPriority || kind == kFrPrevByPriority || kind == kFrNextChild || kind == kFrPrevChild;
}

// After every sibling of a lower or equal priority.
void InsertByPriority(FrRelations* parent, FrRelations* relations) {
    List* order = &parent->order;
    // Stops at the first real sibling with a higher priority, skipping the entry itself and
    // placeholders. For example, with priorities 0, 1, 1, 3 a new 1 lands after both 1s and before
    // the 3. When no sibling is higher, the entry goes to the tail.
    for (void* e = ListFirst(order); e; e = ListNext(order, e)) {
        FrRelations* sibling = static_cast<FrRelations*>(e);
        if (sibling != relations && sibling->parent && sibling->priority > relations->priority) {
            ListInsert(order, relations, kListBefore, sibling);
            return;
        }
    }
    ListInsert(order, relations, kListBefore, nullptr);
}

// A null relations gives handle 0, so lookups that miss return 0.
HFrame HandleOf(FrRelations* relations) {
    return relations ? FrFrameOfRelations(relations)->chain.handle : 0;
}

Node* WindowNext(Node* node) { return static_cast<Node*>(ListNext(&T().windows, node)); }
Node* WindowPrev(Node* node) { return static_cast<Node*>(ListPrev(&T().windows, node)); }

// Makes the window of node the active one (null: only deactivates the
// active window).
void Activate(Node* node) {
    Tables& t = T();
    HFrame handle = node ? node->frame->chain.handle : 0;
    // The front window hears the deactivation first, even when it is node itself. Its handler may
    // destroy node's frame, hence the validity check below.
    if (Node* front = static_cast<Node*>(ListLast(&t.windows)))
        FrSendToFrame(front->frame, kFrCodeActivate.code, 0, 0);
    if (!node || !FrIsValid(handle))
        return;
    bool moved = false;
    Node* last = static_cast<Node*>(ListLast(&t.windows));
    if (FrIsTipFrame(handle)) {
        // The tip stays in front of every window.
        if (last != node) {
            ListInsert(&t.windows, node, kListBefore, nullptr);
            moved = true;
        }
    } else if (FrCursorIsCursorFrame(handle)) {
        // The frame following the mouse goes just behind the front window.
        Node* second = last ? WindowPrev(last) : nullptr;
        if (second && second != node) {
            ListInsert(&t.windows, second, kListBefore, nullptr);
            moved = true;
        }
    } else {
        // In front of every ordinary window, behind the tip and the cursor
        // frame.
        ASSERT(last);
        // Walks back from the front past node, tips and cursor frames. Node goes just after the
        // first ordinary window found, or to the list's head when there is none.
        Node* behind = last;
        while (behind && (behind == node || FrIsTipFrame(behind->frame->chain.handle) ||
                          FrCursorIsCursorFrame(behind->frame->chain.handle)))
            behind = WindowPrev(behind);
        if (behind) {
            if (WindowNext(behind) != node) {
                ListInsert(&t.windows, node, kListAfter, behind);
                moved = true;
            }
        } else if (ListFirst(&t.windows) != node) {
            ListInsert(&t.windows, node, kListAfter, nullptr);
            moved = true;
        }
    }
    // Node hears the activation even when it was already in place; the cache is invalidated only
    // when the drawing order changed.
    FrSendToFrame(node->frame, kFrCodeActivate.code, 1, 0);
    if (moved)
        FrCacheInvalidate();
}

}  // namespace

// Recovers the frame from its embedded relations member by subtracting the member's offset.
FrFrame* FrFrameOfRelations(FrRelations* relations) {
    return reinterpret_cast<FrFrame*>(reinterpret_cast<char*>(relations) - offsetof(FrFrame, relations));
}

// A new child starts at priority 0. It is appended to its parent's children list, sorted into
// order after every sibling of priority 0 or less, and keyed by child id. Only the first child
// linked under a given name enters the name table, so FrFindChildByName finds that one. A name
// hash of 0 is never entered.
void FrRelationsLink(FrFrame* frame, FrFrame* parent, int32_t childId, uint32_t nameHash) {
    Tables& t = T();
    FrRelations* relations = &frame->relations;
    ListInit(&relations->children, LIST_OFFSET(FrRelations, childLink));
    ListInit(&relations->order, LIST_OFFSET(FrRelations, orderLink));
    ListLinkConstruct(&relations->childLink, LIST_OFFSET(FrRelations, childLink));
    ListLinkConstruct(&relations->orderLink, LIST_OFFSET(FrRelations, orderLink));
    relations->priority = 0;
    relations->childId = childId;
    relations->nameHash = nameHash;
    // A null parent makes the frame the root, which is in no list or table.
    if (!parent) {
        ASSERT(!FrGetRoot());  // one root only
        relations->parent = nullptr;
        relations->nameParent = nullptr;
        return;
    }
    FrRelations* up = &parent->relations;
    relations->parent = up;
    relations->nameParent = up;
    ListInsert(&up->children, relations, kListBefore, nullptr);
    InsertByPriority(up, relations);
    HashInsert(&t.byId, relations, KeyHash(up, uint32_t(childId)));
    if (nameHash && !FrFindChildByName(parent->chain.handle, nameHash))
        HashInsert(&t.byName, relations, KeyHash(up, nameHash));
}

// Returns every empty table to the default bucket count; tables that hold entries keep theirs.
void FrRelationsShrink() {
    Tables& t = T();
    for (HashTable* table : {&t.byId, &t.byName, &t.windowNodes, &t.overlayNodes})
        if (!table->count)
            HashSetBucketCount(table, kHashDefaultBuckets);
}

uint32_t FrRelationsBucketCount() {
    Tables& t = T();
    return HashBucketCount(&t.byId) + HashBucketCount(&t.byName) + HashBucketCount(&t.windowNodes) +
           HashBucketCount(&t.overlayNodes);
}

// Only overlays get their node here, appended in creation order; windows get theirs from
// FrRelationsRegisterWindow.
void FrRelationsSetUp(FrFrame* frame) {
    if ((frame->style & kFrStyleWindow) && (frame->style & kFrStyleOverlay))
        AssertFail("A frame cannot be both a popup and an overlay.", __FILE__, __LINE__);
    if (frame->style & kFrStyleOverlay) {
        AddNode(&T().overlayNodes, &T().overlays, frame);
        FrCacheInvalidate();
    }
}

// A new window is appended at the front and then activated, which first deactivates the previous
// front window.
void FrRelationsRegisterWindow(FrFrame* frame) {
    Node* node = AddNode(&T().windowNodes, &T().windows, frame);
    FrCacheInvalidate();
    Activate(node);
}

// When the frame is the active window, the one behind it is activated first. Those messages can
// destroy the frame, and false means it is gone. Otherwise its node is looked up again, since
// handlers may have changed the tables, and then removed. The result is true once the frame is in
// neither stack.
bool FrRelationsLeaveWindows(FrFrame* frame) {
    Tables& t = T();
    HFrame handle = frame->chain.handle;
    if (frame->style & kFrStyleWindow) {
        Node* node = FindNode(&t.windowNodes, frame);
        ASSERT(node);
        if (node == ListLast(&t.windows)) {
            Activate(WindowPrev(node));
            if (!FrIsValid(handle))
                return false;
            node = FindNode(&t.windowNodes, frame);
            ASSERT(node);
        }
        RemoveNode(&t.windowNodes, node);
        FrCacheInvalidate();
    }
    if (frame->style & kFrStyleOverlay) {
        Node* node = FindNode(&t.overlayNodes, frame);
        ASSERT(node);
        RemoveNode(&t.overlayNodes, node);
        FrCacheInvalidate();
    }
    return true;
}

// The name-table removal is guarded because only the first child of each name was entered, and the
// root is in neither table.
void FrRelationsRelease(FrFrame* frame) {
    Tables& t = T();
    FrRelations* relations = &frame->relations;
    ASSERT(ListEmpty(&relations->children) && ListEmpty(&relations->order));
    ASSERT(!FindNode(&t.windowNodes, frame) && !FindNode(&t.overlayNodes, frame));
    ListUnlink(&relations->childLink);
    ListUnlink(&relations->orderLink);
    if (HashContains(&t.byId, relations))
        HashRemove(&t.byId, relations);
    if (HashContains(&t.byName, relations))
        HashRemove(&t.byName, relations);
}

// The last child with a parent in insertion order, or null.
FrFrame* FrRelationsLastChild(FrFrame* frame) {
    FrRelations* last = Related(&frame->relations, kFrLastChild, nullptr);
    return last ? FrFrameOfRelations(last) : nullptr;
}

// Zeroing leaves the parent null, so every walk skips it. Its own lists are then constructed and
// initialized over the zeroed memory.
void FrRelationsInitPlaceholder(FrRelations* placeholder) {
    memset(static_cast<void*>(placeholder), 0, sizeof *placeholder);
    ListConstruct(&placeholder->children);
    ListConstruct(&placeholder->order);
    ListInit(&placeholder->children, LIST_OFFSET(FrRelations, childLink));
    ListInit(&placeholder->order, LIST_OFFSET(FrRelations, orderLink));
    ListLinkConstruct(&placeholder->childLink, LIST_OFFSET(FrRelations, childLink));
    ListLinkConstruct(&placeholder->orderLink, LIST_OFFSET(FrRelations, orderLink));
}

// Asserts it is still a placeholder, then takes it out of the children and order lists it was
// inserted into.
void FrRelationsUnlinkPlaceholder(FrRelations* placeholder) {
    ASSERT(!placeholder->parent);
    ListUnlink(&placeholder->childLink);
    ListUnlink(&placeholder->orderLink);
}

// Finds entry's neighbour by kind and moves entry past it: Next kinds put it after the neighbour
// and Prev kinds before, so entry steps one place in children or in order. Returns the neighbour,
// or null with no move when there is none, as when entry is already last.
FrRelations* FrMoveRelative(FrRelations* parent, uint32_t kind, FrRelations* entry) {
    ASSERT(parent && entry);
    FrRelations* neighbour = Related(parent, kind, entry);
    if (!neighbour)
        return nullptr;
    bool inOrder = kind == kFrFirstByPriority || kind == kFrNextByPriority || kind == kFrPrevByPriority ||
                   kind == kFrLastByPriority;
    bool after = kind == kFrFirstByPriority || kind == kFrFirstChild || kind == kFrNextByPriority ||
                 kind == kFrNextChild;
    ListInsert(inOrder ? &parent->order : &parent->children, entry, after ? kListAfter : kListBefore, neighbour);
    return neighbour;
}

// Parent 0 means the root. The match also compares parent and id, since distinct keys can share a
// hash. A missing child gives 0.
HFrame FrGetChild(HFrame parent, int32_t childId) {
    FrRelations* up = &FrGetRecordOrRoot(parent)->relations;
    void* found = HashFind(&T().byId, KeyHash(up, uint32_t(childId)), [&](void* e) {
        auto* r = static_cast<FrRelations*>(e);
        return r->parent == up && r->childId == childId;
    });
    return HandleOf(static_cast<FrRelations*>(found));
}

// For Next and Prev kinds, sibling must be a child of parent; First and Last kinds ignore it.
HFrame FrGetChildByOrder(HFrame parent, uint32_t kind, HFrame sibling) {
    FrRelations* up = &FrGetRecordOrRoot(parent)->relations;
    FrRelations* ref = nullptr;
    if (NeedsReference(kind)) {
        ASSERT(sibling);
        ref = &FrGetRecord(sibling)->relations;
        ASSERT(ref->parent == up);
    }
    return HandleOf(Related(up, kind, ref));
}

HFrame FrGetParent(HFrame frame) { return HandleOf(FrGetRecord(frame)->relations.parent); }

int32_t FrGetChildId(HFrame frame) { return FrGetRecord(frame)->relations.childId; }

// Walks from b up through its parents, so a frame counts as its own descendant. Either handle 0
// gives 0.
int FrIsDescendant(HFrame a, HFrame b) {
    if (!a || !b)
        return 0;
    FrRelations* ancestor = &FrGetRecord(a)->relations;
    for (FrRelations* r = &FrGetRecord(b)->relations; r; r = r->parent)
        if (r == ancestor)
            return 1;
    return 0;
}

// A changed priority re-sorts the frame in its parent's order list, after any siblings of equal
// priority, and leaves the children list alone. For the root the value is only stored.
void FrSetPriority(HFrame frame, int32_t priority) {
    FrRelations* relations = &FrGetRecord(frame)->relations;
    if (relations->priority == priority)
        return;
    relations->priority = priority;
    if (relations->parent) {
        ListUnlink(&relations->orderLink);
        InsertByPriority(relations->parent, relations);
    }
    FrCacheInvalidate();
}

int32_t FrGetPriority(HFrame frame) { return FrGetRecord(frame)->relations.priority; }

// Moves the frame in the children list only, leaving priority order unchanged. Where 0 puts it
// after sibling and 1 before. With a null sibling, 0 moves it to the head and 1 to the tail. Other
// values do nothing.
void FrMoveInOrder(HFrame frame, uint32_t where, HFrame sibling) {
    FrRelations* relations = &FrGetRecord(frame)->relations;
    FrRelations* up = relations->parent;
    ASSERT(up);
    FrRelations* other = nullptr;
    if (sibling) {
        other = &FrGetRecord(sibling)->relations;
        ASSERT(other->parent == up);
        if (other == relations)
            return;
    }
    if (where == 0)
        ListInsert(&up->children, relations, kListAfter, other);
    else if (where == 1)
        ListInsert(&up->children, relations, kListBefore, other);
}

// Climbs to the nearest window at or above the frame. If it reaches the root without finding one,
// the active window is only deactivated.
void FrActivateWindow(HFrame frame) {
    FrFrame* record = FrGetRecord(frame);
    while (record->relations.parent && !(record->style & kFrStyleWindow))
        record = FrFrameOfRelations(record->relations.parent);
    Node* node = record->style & kFrStyleWindow ? FindNode(&T().windowNodes, record) : nullptr;
    Activate(node);
}

// Finds only the first child linked under that name, matched through nameParent; 0 when there is
// none.
HFrame FrFindChildByName(HFrame parent, uint32_t nameHash) {
    FrRelations* up = &FrGetRecordOrRoot(parent)->relations;
    void* found = HashFind(&T().byName, KeyHash(up, nameHash), [&](void* e) {
        auto* r = static_cast<FrRelations*>(e);
        return r->nameParent == up && r->nameHash == nameHash;
    });
    return HandleOf(static_cast<FrRelations*>(found));
}

// Appends the handles back to front, the active window last, without clearing the array.
void FrGetWindows(Array<HFrame>* windows) {
    ASSERT(windows);
    List* list = &T().windows;
    for (void* e = ListFirst(list); e; e = ListNext(list, e))
        windows->Add(static_cast<Node*>(e)->frame->chain.handle);
}

// Appends the handles in creation order, without clearing the array.
void FrGetOverlays(Array<HFrame>* overlays) {
    ASSERT(overlays);
    List* list = &T().overlays;
    for (void* e = ListFirst(list); e; e = ListNext(list, e))
        overlays->Add(static_cast<Node*>(e)->frame->chain.handle);
}

// Steps from frame through its parent's lists by kind. *differs becomes 1 when the neighbour's
// priority differs from frame's. Both results are 0 for the root or when there is no neighbour.
HFrame FrGetNextInOrder(uint32_t kind, HFrame frame, int* differs) {
    ASSERT(differs);
    FrRelations* relations = &FrGetRecord(frame)->relations;
    *differs = 0;
    if (!relations->parent)
        return 0;
    FrRelations* related = Related(relations->parent, kind, relations);
    if (!related)
        return 0;
    *differs = related->priority != relations->priority;
    return HandleOf(related);
}
