#pragma once
#include "Agent.h"
#include "List.h"
#include <cstdint>

// Keyed callbacks at later times on the agent engine's server clock. The
// pending entries wait in a list sorted by due time and the timer's single
// place in the engine's queue is armed for the first of them, so any number
// of entries costs one queue entry. Derived classes supply Fire; Cancel is
// called for every entry that goes without firing. Main event context only.
class ItemTimer : public AgTimerNode {
public:
    ItemTimer();
    // Entries still pending are freed without Cancel: use ItemTimerDestroy.
    ~ItemTimer() override;
    // The engine's call when the first entry falls due: takes it out, re-arms
    // for the next, then fires it. Fire may destroy the timer.
    void OnTimer() final;
    virtual void Fire(uint32_t key, uint32_t value) = 0;
    virtual void Cancel(uint32_t key, uint32_t value) {}

    // Read-only walk of the pending entries, earliest first.
    struct Entry {
        uint32_t due;  // agent-engine ms
        uint32_t key;
        uint32_t value;
        ListLink link;
    };
    const List* Entries() const { return &entries_; }

private:
    friend void ItemTimerSchedule(ItemTimer*, uint32_t, uint32_t, uint32_t);
    friend void ItemTimerCancel(ItemTimer*, uint32_t);
    friend void ItemTimerDestroy(ItemTimer*);
    void Arm();
    List entries_;
};

// A delay of 0 fires at once and keeps nothing. Among entries due at one
// time the newest comes first.
void ItemTimerSchedule(ItemTimer* timer, uint32_t key, uint32_t delayMs, uint32_t value);
// Cancels the first entry with the key; nothing when there is none.
void ItemTimerCancel(ItemTimer* timer, uint32_t key);
// Cancels every entry, earliest first, then deletes the timer.
void ItemTimerDestroy(ItemTimer* timer);
