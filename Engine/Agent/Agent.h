#pragma once
#include "PriQ.h"
#include <cstdint>

// The agent engine's clock and timer queue. The server world's time moves
// only when the engine is advanced (the server's time steps); everything
// scheduled on it is a node of its timer queue, due at a time compared by
// signed 32-bit difference, so due times stay ordered across the wrap. The
// state lives in the event context (property slot 2): every call runs on
// the thread of that context.

constexpr uint32_t kAgWorldServer = 0;

// The base of everything the engine schedules. A due node stays queued
// until it reschedules or unschedules itself from OnTimer (or is deleted:
// the destructor unschedules). Among nodes due at one time the smaller tie
// word comes first (agents use their id).
class AgTimerNode {
public:
    AgTimerNode() = default;
    virtual ~AgTimerNode();
    virtual void OnTimer() = 0;

    AgTimerNode(const AgTimerNode&) = delete;
    AgTimerNode& operator=(const AgTimerNode&) = delete;

    bool IsScheduled() const { return link_.owner != nullptr; }
    uint32_t DueTime() const { return uint32_t(link_.key); }

protected:
    uint32_t tie_ = 0;

private:
    friend void AgScheduleServer(AgTimerNode* node, uint32_t due);
    friend void AgUnschedule(AgTimerNode* node);
    friend struct AgWorldAccess;
    PriQLink link_{};  // key: the due time
};

// The server world's time in ms.
uint32_t AgGetTime();
// Sets the node's due time: a queued node moves to its new place, any other
// joins the server world's queue (not before the world's time).
void AgScheduleServer(AgTimerNode* node, uint32_t due);
// Takes the node out of its queue; an unscheduled node is left as it is.
void AgUnschedule(AgTimerNode* node);
// Schedules the node for the earliest of the due times whose bit is set in
// mask among the first count (at most 32); with no such time it leaves the
// queue.
void AgTimerSetEarliest(AgTimerNode* node, uint32_t mask, uint32_t count, const uint32_t* dueTimes);

// Runs the world's clock forward by elapsed ms, calling each node that falls
// due on the way at its due time. Returns the ms from the new time to the
// next due node, or -1 when none is queued. Only the server world exists.
int32_t AgWorldAdvance(uint32_t world, int32_t elapsed);
// Sets the world's time; every queued node keeps its distance to it.
void AgWorldSetTime(uint32_t world, uint32_t time);
