#pragma once
#include "FrApi.h"
#include <cstdint>
#include "AvChar.h"

// The HUD window that shows a bar while the player's character activates a
// skill (activations of at least 1.5 seconds): the bar fills for the
// activation time, then glows and fades out, quickly when completed and
// slowly when interrupted. Several fading bars may show at once. Created by
// the game view as its child 104. Main event context only.

uintptr_t GmSkWarmupProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The warm-up bars' child ids run from the first to the last and wrap.
constexpr uint32_t kGmSkWarmupFirstId = 0x1000000, kGmSkWarmupLastId = 0x1FFFFFE;
constexpr float kGmSkWarmupShortest = 1.5f;
uint32_t GmSkWarmupNextId(uint32_t id);

// What the window reads of the world, for tests.
struct GmSkWarmupServices {
    uint32_t (*controlledAgent)();
};
GmSkWarmupServices* GmSkWarmupGetServices();
const GmSkWarmupServices& GmSkWarmupRealServices();
