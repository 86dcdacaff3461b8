/*
 * Keeps the mission score display entries as pointers in an array indexed by the server's index,
 * with null for an empty slot. MsnScoreEntryCreate builds a heap entry, and MsnScoreSet takes it
 * over. From then on the array frees entries when they are replaced, removed or deleted, or when
 * MsnScoreFree runs. A timer keeps a single time field whose meaning depends on kFlagRunning:
 * while running it holds the start time, and while paused it holds the elapsed milliseconds.
 * Elapsed, Resume and Pause convert between the two.
 */
#include "MsnScore.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include "Time.h"

static void FreeEntry(MsnScore::CEntry* entry) {
    if (!entry)
        return;
    MemFree(entry->text1);
    MemFree(entry->text2);
    MemFree(entry);
}

MsnScore::CEntry* MsnScoreEntryCreate(uint32_t flags, uint32_t limit, const wchar_t* text1, uint32_t value1,
                                      const wchar_t* text2, uint32_t value2, uint32_t value3, uint32_t value4) {
    auto* entry = static_cast<MsnScore::CEntry*>(MEM_ALLOC(sizeof(MsnScore::CEntry), kMemZero));
    // The running flag is cleared so that only MsnScoreSet starts a timer, using its own clock
    // reading.
    entry->flags = flags & ~MsnScore::kFlagRunning;
    entry->limit = limit;
    entry->text1 = text1 ? StrDupW(text1) : nullptr;
    entry->value1 = value1;
    entry->text2 = text2 ? StrDupW(text2) : nullptr;
    entry->value2 = value2;
    entry->value3 = value3;
    entry->value4 = value4;
    return entry;
}

static uint32_t Elapsed(const MsnScore::CEntry* entry) {
    // Unsigned subtraction gives the right difference across a wrap of the 32-bit clock, as long
    // as less than 2^32 ms have passed.
    return entry->flags & MsnScore::kFlagRunning ? TimeGetMs() - entry->time : entry->time;
}

// The timer at index, or null with a log line naming the function.
static MsnScore::CEntry* TimerAt(const MsnScore::CArray* array, uint32_t index, const char* function) {
    MsnScore::CEntry* entry = index < array->count ? array->data[index] : nullptr;
    if (!entry || !(entry->flags & MsnScore::kFlagTimer)) {
        LogPrintfA(2, "%s(): no timer at index %u", function, index);
        return nullptr;
    }
    return entry;
}

bool MsnScoreSet(MsnScore::CArray* array, uint32_t index, MsnScore::CEntry* entry) {
    ASSERT(array && entry);
    if (index >= MsnScore::kIndexLimit) {
        LogPrintfA(2, "MsnScoreSet(): index %u is out of range", index);
        FreeEntry(entry);
        return false;
    }
    // Growing nulls every new slot up to the index, so later reads and FreeEntry see no entry
    // there. For example, with count 3 and index 5, slots 3 to 5 are nulled and slot 5 then takes
    // the entry.
    if (index >= array->count) {
        uint32_t old = array->count;
        array->Resize(index + 1);
        for (uint32_t i = old; i <= index; ++i)
            array->data[i] = nullptr;
    }
    // FreeEntry ignores null, so an empty slot needs no special case.
    FreeEntry(array->data[index]);
    array->data[index] = entry;
    if (entry->flags & MsnScore::kFlagTimer) {
        entry->time = TimeGetMs();
        entry->flags |= MsnScore::kFlagRunning;
    }
    return true;
}

uint32_t MsnScoreRemaining(const MsnScore::CArray* array, uint32_t index) {
    ASSERT(array);
    const MsnScore::CEntry* entry = index < array->count ? array->data[index] : nullptr;
    if (!entry || !(entry->flags & MsnScore::kFlagTimer))
        return 0;
    uint32_t elapsed = Elapsed(entry);
    // A limit of 0 makes a count-up timer, which reports its elapsed time.
    if (!entry->limit)
        return elapsed;
    // With limit 60000: an elapsed 45000 gives 15000, and an elapsed 70000 gives 0 instead of
    // wrapping.
    return elapsed < entry->limit ? entry->limit - elapsed : 0;
}

bool MsnScoreResume(MsnScore::CArray* array, uint32_t index, uint32_t* elapsed) {
    ASSERT(array && elapsed);
    MsnScore::CEntry* entry = TimerAt(array, index, "MsnScoreResume");
    if (!entry)
        return false;
    *elapsed = Elapsed(entry);
    if (!(entry->flags & MsnScore::kFlagRunning)) {
        // Moving the start back by the paused time lets Elapsed continue from it. For example, a
        // timer paused at 5000 and resumed at clock 100000 gets the start 95000.
        entry->time = TimeGetMs() - *elapsed;
        entry->flags |= MsnScore::kFlagRunning;
    }
    return true;
}

bool MsnScorePause(MsnScore::CArray* array, uint32_t index, uint32_t elapsed) {
    ASSERT(array);
    MsnScore::CEntry* entry = TimerAt(array, index, "MsnScorePause");
    if (!entry)
        return false;
    if (!(entry->flags & MsnScore::kFlagRunning)) {
        LogPrintfA(2, "MsnScorePause(): the timer at index %u is already paused", index);
        return false;
    }
    // The caller's elapsed value replaces the start time as given; it is not measured here.
    entry->time = elapsed;
    entry->flags &= ~MsnScore::kFlagRunning;
    return true;
}

bool MsnScoreRemove(MsnScore::CArray* array, uint32_t index) {
    ASSERT(array);
    // Unlike MsnScoreDelete, this refuses entries that are not timers.
    if (!TimerAt(array, index, "MsnScoreRemove"))
        return false;
    FreeEntry(array->data[index]);
    array->data[index] = nullptr;
    return true;
}

bool MsnScoreDelete(MsnScore::CArray* array, uint32_t index) {
    ASSERT(array);
    if (index >= array->count || !array->data[index]) {
        LogPrintfA(2, "MsnScoreDelete(): no entry at index %u", index);
        return false;
    }
    FreeEntry(array->data[index]);
    array->data[index] = nullptr;
    return true;
}

void MsnScoreFree(MsnScore::CArray* array) {
    ASSERT(array);
    // Null slots pass through, since FreeEntry skips them.
    for (MsnScore::CEntry* entry : *array)
        FreeEntry(entry);
    array->Free();
}
