#pragma once
#include <cstdint>
#include "FrApi.h"

// The reconnect question after a lost game connection: an icon, the
// message, yes and no, and optionally a count-down during which yes cannot
// be pressed. The parent hears yes as notification 6 and no as 7; the
// dialog never closes itself. Main event context only.

// The creation parameter (required).
struct UiReconnectRecord {
    uint32_t countdown;    // nonzero: yes waits three seconds
    const uint16_t* text;  // encoded message
};

// Child ids.
enum : int32_t {
    kUiReconnectIcon = 0,
    kUiReconnectMessage = 1,
    kUiReconnectTimer = 2,
    kUiReconnectYes = 3,
    kUiReconnectNo = 4,
};

constexpr uint32_t kUiReconnectIconFileId = 144535;
constexpr float kUiReconnectCountdown = -3.0f;

uintptr_t UiReconnectDialogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The screen manager's reconnect screen: creation data UiReconnectData*
// (count-down flag and text id), made into the dialog above.
uintptr_t UiReconnectScreenProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
