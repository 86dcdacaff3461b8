#pragma once
#include <cstdint>
#include "FrApi.h"

// The game view's clock: one text showing, by the "ClockMode" preference,
// the local time (1), the game server's time (2) or nothing (any other),
// refreshed every second and at once when the preference changes.
uintptr_t UiClockWidgetProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

constexpr uint32_t kPrNumberClockMode = 40;

// Where the clock reads its two times (file times); the client's are
// TimeGetFileTime and MsCliGetServerTime. Null restores them.
struct UiClockSources {
    uint64_t (*localTime)();
    uint64_t (*serverTime)();
    uint32_t (*timeFormatFlags)();
};
void UiClockSetSources(const UiClockSources* sources);
