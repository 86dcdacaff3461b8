#pragma once
#include <cstdint>

#include "FrApi.h"

// Broadcasts: events that concern no single frame. A frame registers for a
// code and its top live handler gets every broadcast of it; subscribers hear
// it in registration order. Destroying a frame drops its subscriptions.
// Main event context only.

// A second registration of the same frame and code is ignored; any code may
// be registered, the framework's own 60 to 69 included.
void FrRegisterBroadcast(HFrame frame, uint32_t code);
void FrUnregisterBroadcast(HFrame frame, uint32_t code);

// A module without a frame of its own subscribes a plain receiver; it takes
// its turn among the frames in registration order.
using FrReceiver = void (*)(uint32_t code, uintptr_t wparam, uintptr_t lparam);
void FrRegisterBroadcast(FrReceiver receiver, uint32_t code);
void FrUnregisterBroadcast(FrReceiver receiver, uint32_t code);
// code >= 70: the framework's own codes are below.
void FrBroadcast(uint32_t code, uintptr_t wparam, uintptr_t lparam);

enum : uint32_t {
    kFrCodeKeyMapChanged = 63,
    kFrKeyMapCount = 117,
};

// The key map, one word per key code; every entry n is n until it is set.
// Setting it broadcasts kFrCodeKeyMapChanged.
void FrSetKeyMap(uint32_t count, const uint32_t* codes);
void FrGetKeyMap(uint32_t count, uint32_t* codes);
