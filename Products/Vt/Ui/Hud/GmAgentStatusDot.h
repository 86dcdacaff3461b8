#pragma once
#include <cstdint>
#include "FrApi.h"
#include "HudCodes.h"
#include "Handle.h"
#include "AvChar.h"

// Status dots: up to five 16-unit icons in a row at the right end of the
// control, for one character: its state (three variants) and four flags of
// its view's status word. The HUD puts them beside agent names. Create
// with FrCreate(parent, style, id, GmAgentStatusDotProc, agent or 0, name).
// Main event context only.

enum : uint32_t {
    kGmDotFlagBits = 0x8882,        // the flags the dots show
    kGmDotCharView = 219,           // the view type of characters
};
// Child ids: 0 the state, 1 to 4 the flags 0x80, 0x2, 0x800 and 0x8000.
enum : int32_t {
    kGmDotState = 0,
};

uintptr_t GmAgentStatusDotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// What the dots ask of the agent views and the content files; tests put
// doubles here, null restores the real ones.
struct GmDotServices {
    bool (*hasView)(uint32_t agent);
    uint32_t (*viewType)(uint32_t agent);
    uint32_t (*flags)(uint32_t agent);  // the character view's status word
    uint32_t (*state)(uint32_t agent);  // 0 to 3 as the server sent it
    // The shared image list over the content file's cells (null when the
    // file gives no texture).
    HHandle (*imageList)(uint32_t fileId, uint32_t cells);
};
void GmDotSetServices(const GmDotServices* services);
