#pragma once
#include <cstdint>
#include "FrApi.h"
#include "ChCli.h"

// The bundle button of the game view (its child 11, "Bundle"): a button
// that fades in while the controlled character carries a bundle (an item
// held in place of its weapons) and drops the bundle when clicked. The
// frame itself takes no mouse input. Main event context only.

uintptr_t GmBundleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

enum : int32_t { kGmBundleChildButton = 0 };
enum : uint32_t {
};

// What the button asks of the character client; tests put their own in
// place, null restores the real ones.
struct GmBundleServices {
    uint32_t (*controlledAgent)();
    uint32_t (*agentBundle)(uint32_t agent);  // 0 for none
    uint32_t (*dropBundle)();                 // game message 52
};
void GmBundleSetServices(const GmBundleServices* services);
