#pragma once
#include <cstdint>
#include "FrApi.h"

// The connection indicator of the pre-game scene and the game view: a
// small light of the ping and a tooltip of the frame rate, the ping, the
// game server's address and what is still to download. While the download
// layer is busy it starts its own list (0) and stays up until three seconds
// after the remainder last changed.
uintptr_t UiConnIndicatorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Whether the indicator may show downloads (1 at load). Taking it away
// while its list runs stops the list. The screen manager takes it while
// the loading screen is up.
void UiSetLoadingIndicator(uint32_t allowed);

// What the indicator asks of the rest of the client; tests put recorders
// in its place.
struct UiConnIndicatorServices {
    uint32_t (*remainder)();  // bytes still to download
    uint32_t (*busy)();       // 1 while the download layer transfers files
    void (*listStart)(uint32_t list, uint32_t priority);
    void (*listStop)();
    void (*ping)(uint32_t* current, uint32_t* average);  // 0 when unknown
    uint32_t (*frameRate)();
    void (*serverAddress)(uint8_t out[24]);  // all zero while unknown
};
UiConnIndicatorServices* UiConnIndicatorGetServices();
const UiConnIndicatorServices& UiConnIndicatorRealServices();
