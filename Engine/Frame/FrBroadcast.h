#pragma once
#include <cstdint>

// Broadcasts: events that concern no single frame. Until frames exist the
// subscribers are plain receivers; each gets every broadcast of the codes it
// registered for, in registration order. Main event context only.

using FrReceiver = void (*)(uint32_t code, uintptr_t wparam, uintptr_t lparam);

// A second registration of the same receiver and code is ignored.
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
