#include "FrTimer.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "EdError.h"
#include "Pool.h"
#include <cmath>
#include <limits>

namespace IFrame {
class CTimer {
public:
    struct Node {
        uint32_t id;
        float interval;  // +infinity marks the walk's sentinel
        float elapsed;
        ListLink link;
    };
};
}  // namespace IFrame

namespace {

using Node = IFrame::CTimer::Node;

constexpr int32_t kNodeOffset = int32_t(offsetof(Node, link));
constexpr int32_t kFrameOffset = int32_t(offsetof(FrFrame, timers) + offsetof(FrTimerPart, frameLink));

// Main event context only.
Pool s_pool;
List s_frames(kFrameOffset);  // frames with at least one pending timer

bool IsSentinel(const Node* node) { return std::isinf(node->interval); }

bool HasTimers(const FrFrame* frame) {
    for (Node* n = ListFirstAs<Node>(&frame->timers.nodes); n; n = ListNextAs(&frame->timers.nodes, n))
        if (!IsSentinel(n))
            return true;
    return false;
}

void FreeNode(FrFrame* frame, Node* node) {
    ListUnlink(&node->link);
    if (IsSentinel(node))
        return;  // lives on the walker's stack
    PoolFree(&s_pool, node);
    if (!HasTimers(frame))
        ListUnlink(&frame->timers.frameLink);
}

// Visits the frame's timers from the latest set to the earliest: the
// sentinel starts at the tail and steps towards the head past one node at a
// time, so timers set meanwhile (behind it) wait, and a node removed
// meanwhile cannot disturb the walk. A handler that destroys the frame
// unlinks the sentinel with everything else, which ends the walk.
void RunFrame(FrFrame* frame, float seconds) {
    HFrame handle = frame->chain.handle;
    Node sentinel = {};
    sentinel.interval = std::numeric_limits<float>::infinity();
    ListLinkConstruct(&sentinel.link, kNodeOffset);
    List* nodes = &frame->timers.nodes;
    ListInsert(nodes, &sentinel, kListBefore, nullptr);
    for (;;) {
        Node* node = ListPrevAs(nodes, &sentinel);
        if (!node)
            break;
        // Step the sentinel in front of the node before anything can run.
        ListInsert(nodes, &sentinel, kListBefore, node);
        node->elapsed += seconds;
        if (node->elapsed < node->interval)
            continue;
        FrTimerMsg msg = {node->id, node->elapsed};
        FreeNode(frame, node);
        FrSendToFrame(frame, kFrCodeTimer.code, uintptr_t(&msg), 0);
        if (!FrIsValid(handle) || !ListLinkIsLinked(&sentinel.link))
            return;
    }
    ListUnlink(&sentinel.link);
}

}  // namespace

void FrTimerOnFrameCreate(FrFrame* frame) {
    ListInit(&frame->timers.nodes, kNodeOffset);
    ListLinkConstruct(&frame->timers.frameLink, kFrameOffset);
}

void FrTimerOnFrameDestroy(FrFrame* frame) {
    while (Node* node = ListFirstAs<Node>(&frame->timers.nodes))
        FreeNode(frame, node);
    ListUnlink(&frame->timers.frameLink);
}

void FrTimerSet(HFrame handle, uint32_t id, float seconds) {
    FrFrame* frame = FrGetRecord(handle);
    ASSERT(seconds >= 0.0f && std::isfinite(seconds));
    if (!(seconds >= 0.0f && std::isfinite(seconds)))
        return;
    auto* node = static_cast<Node*>(PoolAlloc(&s_pool, sizeof(Node), "IFrame::CTimer::Node"));
    node->id = id;
    node->interval = seconds;
    node->elapsed = 0.0f;
    ListLinkConstruct(&node->link, kNodeOffset);
    ListInsert(&frame->timers.nodes, node, kListBefore, nullptr);
    ListInsert(&s_frames, frame, kListBefore, nullptr);
}

void FrTimerKill(HFrame handle, uint32_t id) {
    FrFrame* frame = FrGetRecord(handle);
    Node* node = ListFirstAs<Node>(&frame->timers.nodes);
    while (node) {
        Node* next = ListNextAs(&frame->timers.nodes, node);
        if (!IsSentinel(node) && node->id == id)
            FreeNode(frame, node);
        node = next;
    }
}

// Each frame goes back to the module's list before its timers run, so one
// that a handler destroys leaves it as usual, and one whose last timer
// fires leaves it then.
void FrTimerRun(float rawSeconds) {
    List pending(kFrameOffset);
    ListMoveRange(&pending, &s_frames, nullptr, nullptr, kListBefore, nullptr);
    while (auto* frame = static_cast<FrFrame*>(ListFirst(&pending))) {
        ListInsert(&s_frames, frame, kListBefore, nullptr);
        RunFrame(frame, rawSeconds);
    }
}
