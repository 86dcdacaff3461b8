#pragma once
#include <cstdint>

// Run once at start-up with the main window's title. True when another copy
// of the client runs (its window has been brought to the front, or it could
// not be told: timedOut is then set); the caller then stops. False when
// this is the only copy, which from then on holds the instance mutex.
bool SingleInstanceCheck(const wchar_t* title, bool* timedOut);
