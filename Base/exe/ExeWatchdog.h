#pragma once
#include <cstdint>

enum : uint32_t {
    kWatchdogKeyChord = 1,  // Ctrl+Alt+Shift+D+L dumps every executive thread to the crash log
};

// flags = (flags | enable) & ~disable. The first call with a non-zero enable
// starts the watchdog thread (at highest priority); later calls only change
// the flags.
void WatchdogStart(uint32_t enable, uint32_t disable);

// At process exit: stops the watchdog thread (waiting up to timeoutMs for
// it), then gives the executive's threads up to 10,000 ms to end and reports
// "Deadlock on shutdown" to the log and the crash log for any still listed.
// The exit goes on either way.
void WatchdogStop(uint32_t timeoutMs);

// Has the running watchdog dump every executive thread to the crash log at
// once, as the key chord does; nothing when it is not running.
void WatchdogRequestDump();
