#pragma once
#include "Array.h"
#include <cstdint>

// The entries of the mission score display, by index, as the game server
// sets them. Timer entries run on the millisecond clock (TimeGetMs) of the
// calling thread. Server messages drive every call: an index without a
// suitable entry is refused with a log line and changes nothing.

namespace MsnScore {

constexpr uint32_t kFlagTimer = 0x2;
constexpr uint32_t kFlagRunning = 0x8;  // kept by the array
// Indexes come from the server and size the array: above this bound an
// index is refused rather than allocated for.
constexpr uint32_t kIndexLimit = 1024;

struct CEntry {
    uint32_t flags;   // kFlag...
    uint32_t limit;   // ms; 0 counts up
    wchar_t* text1;   // owned copies
    uint32_t value1;
    wchar_t* text2;
    uint32_t value2;
    uint32_t value3, value4;
    uint32_t time;  // the start time while running, else the elapsed ms
};

using CArray = Array<CEntry*>;  // null where no entry is set; see MsnScoreFree

}  // namespace MsnScore

// A heap entry for MsnScoreSet, with copies of the texts (null for none).
MsnScore::CEntry* MsnScoreEntryCreate(uint32_t flags, uint32_t limit, const wchar_t* text1, uint32_t value1,
                                      const wchar_t* text2, uint32_t value2, uint32_t value3, uint32_t value4);
// Takes the entry and frees the one it replaces; a timer starts now. An
// index not below kIndexLimit is refused (the entry is freed): false.
bool MsnScoreSet(MsnScore::CArray* array, uint32_t index, MsnScore::CEntry* entry);
// Count-down timers: what is left, 0 once the limit is reached; count-up
// timers: the elapsed time; 0 where no timer is.
uint32_t MsnScoreRemaining(const MsnScore::CArray* array, uint32_t index);
// A paused timer runs again from its elapsed time; a running one keeps
// running. Both report the elapsed time.
bool MsnScoreResume(MsnScore::CArray* array, uint32_t index, uint32_t* elapsed);
// Stops a running timer at the given elapsed time.
bool MsnScorePause(MsnScore::CArray* array, uint32_t index, uint32_t elapsed);
bool MsnScoreRemove(MsnScore::CArray* array, uint32_t index);
// Removes the entry at index whether or not it has a timer; false, with a
// log line, when none is set there.
bool MsnScoreDelete(MsnScore::CArray* array, uint32_t index);
// Frees every entry and the array's storage.
void MsnScoreFree(MsnScore::CArray* array);
