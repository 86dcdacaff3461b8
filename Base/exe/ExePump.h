#pragma once
#include <cstdint>

// Pumps are callbacks that the worker holding the pump gate runs in turn
// (the event pump, which runs the game loop, is the only one in the client).
// A pump gets the worker's stopwatch reading in ms and the worker's number
// (1 or 2), and answers how long it may sleep: 0 runs it again at once,
// 0xFFFFFFFF means no wish.
using ExePumpProc = uint32_t (*)(uint32_t nowMs, uint32_t worker);

enum : uint32_t {
    kExePumpNoWish = 0xffffffffu,
};

// Starts the workers first. A pump may register or unregister pumps while it
// runs; the change takes effect on the next run.
void ExePumpRegister(ExePumpProc pump);
// Removes the first entry equal to pump, moving the last entry into its
// place; a pump not registered is ignored.
void ExePumpUnregister(ExePumpProc pump);
uint32_t ExePumpCount();

// Only for the worker holding the gate: runs a snapshot of the registered
// pumps in order with no property set current and answers the smallest wait
// (kExePumpNoWish with none). The worker may block only while it runs them.
uint32_t ExeRunPumps(uint32_t nowMs, uint32_t worker);

// A worker that has run pumps must not block outside its pump run: its
// blocking would stall the game loop. Asserts "AssertCanWait" on such a
// thread; threads that never ran pumps may block.
void AssertCanWait();
