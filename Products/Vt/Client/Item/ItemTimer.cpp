/*
 * Keeps an item timer's keyed entries in a list sorted by due time, with the engine's single
 * schedule for the timer set to the first entry's due. Scheduling inserts an entry and re-arms
 * only when it becomes first; firing and cancelling unlink an entry and re-arm for the next before
 * calling Fire or Cancel.
 */
#include "ItemTimer.h"
#include "EdError.h"
#include "Mem.h"

ItemTimer::ItemTimer() : entries_(LIST_OFFSET(Entry, link)) {}

ItemTimer::~ItemTimer() {
    while (auto* entry = ListFirstAs<Entry>(&entries_)) {
        ListUnlinkElement(&entries_, entry);
        MemFree(entry);
    }
}

// The engine's single timer follows the first entry.
void ItemTimer::Arm() {
    if (const auto* first = ListFirstAs<Entry>(&entries_))
        AgScheduleServer(this, first->due);
    else
        AgUnschedule(this);
}

void ItemTimer::OnTimer() {
    // Re-arming before Fire, and copying key and value before freeing, keeps the list and the
    // engine's queue consistent even when Fire schedules again or deletes the timer.
    auto* entry = ListFirstAs<Entry>(&entries_);
    ASSERT(entry);
    ListUnlinkElement(&entries_, entry);
    Arm();
    uint32_t key = entry->key;
    uint32_t value = entry->value;
    MemFree(entry);
    Fire(key, value);  // may delete this
}

void ItemTimerSchedule(ItemTimer* timer, uint32_t key, uint32_t delayMs, uint32_t value) {
    ASSERT(timer);
    if (!delayMs) {
        timer->Fire(key, value);
        return;
    }
    auto* entry = static_cast<ItemTimer::Entry*>(MEM_ALLOC(sizeof(ItemTimer::Entry), kMemZero));
    entry->due = AgGetTime() + delayMs;
    entry->key = key;
    entry->value = value;
    // Before the first entry due at the same time or later, by signed
    // difference as the engine's queue compares.
    auto* place = ListFirstAs<ItemTimer::Entry>(&timer->entries_);
    // Example: an entry due at 0xFFFFFFF0 against a new due of 0x10 gives a difference of -0x20,
    // so the older entry stays ahead across clock wraparound.
    while (place && int32_t(place->due - entry->due) < 0)
        place = ListNextAs(&timer->entries_, place);
    ListInsert(&timer->entries_, entry, kListBefore, place);
    // Only a new first entry moves the engine's schedule; any later entry waits behind the one
    // already armed.
    if (ListFirst(&timer->entries_) == entry)
        AgScheduleServer(timer, entry->due);
}

void ItemTimerCancel(ItemTimer* timer, uint32_t key) {
    ASSERT(timer);
    auto* entry = ListFirstAs<ItemTimer::Entry>(&timer->entries_);
    while (entry && entry->key != key)
        entry = ListNextAs(&timer->entries_, entry);
    if (!entry)
        return;
    bool first = ListFirst(&timer->entries_) == entry;
    ListUnlinkElement(&timer->entries_, entry);
    // The schedule changes only when the head entry left the list.
    if (first)
        timer->Arm();
    timer->Cancel(entry->key, entry->value);
    MemFree(entry);
}

void ItemTimerDestroy(ItemTimer* timer) {
    ASSERT(timer);
    // Unscheduled first so that no OnTimer runs while the entries are being cancelled.
    AgUnschedule(timer);
    while (auto* entry = ListFirstAs<ItemTimer::Entry>(&timer->entries_)) {
        ListUnlinkElement(&timer->entries_, entry);
        timer->Cancel(entry->key, entry->value);
        MemFree(entry);
    }
    delete timer;
}
