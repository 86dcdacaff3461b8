#pragma once
#include "FrApi.h"
#include <cstdint>
#include "GmHint.h"
#include "PrApi.h"
#include "FrPayload.h"

// The bar of eight skill slots of one agent (the player's own or a
// hero's): each slot keeps a skill picture in step with the agent's bar in
// the character client, uses its skill on a click, rearranges the bar by
// drags between slots, empties a slot dragged off the bar and takes skills
// dropped from the skill windows. The game view makes it as its HUD child
// 101; hero and party windows make more. Create it with FrCreate(parent,
// style, id, GmSkBarProc, 0, name) and give it the agent with code 71.
// Main event context only.

// Creation styles.
enum : uint32_t {
    kGmSkBarColoured = 0x1000,  // coloured skill frames
    kGmSkBarUnlocked = 0x2000,  // a click asks for the skill windows (UI event 0x1000018D)
    kGmSkBarPlay = 0x4000,      // key labels, use on click
    kGmSkBarArt = 0x8000,       // the bar's background art
    kGmSkBarOneRow = 0x10000,
};

enum : uint32_t {
    kGmSkBarGetSlotSize = 70,  // lparam float[2]* out
    kGmSkBarSetAgent = 71,     // wparam agent id
};

// Slot codes (the bar sends them; a slot's creation parameter is its index).
enum : uint32_t {
    kGmSkSlotSetAgent = 70,  // wparam agent id
    kGmSkSlotSetTip = 71,    // wparam const uint32_t[2] {orientation 0..3, mode 0..1}
};
constexpr int32_t kGmSkSlotImage = 2;   // the slot's skill picture
constexpr int32_t kGmSkSlotDimmer = 0;  // the dark cover of a dimmed slot

// The drag of a skill (drag type 8): its data, copied.
constexpr uint32_t kGmSkDragFromOutside = 8;  // the source slot of a skill window's drag
struct GmSkDragData {
    uint32_t skill;
    uint32_t agent;
    uint32_t sourceSlot;
};
static_assert(sizeof(GmSkDragData) == 12);
inline constexpr FrDragKind<GmSkDragData> kGmSkDrag{8};

// UI events of the bar.
inline constexpr FrEvent<uint32_t> kGmSkEvtDim{0x1000018B};        // the dim value
inline constexpr FrEvent<uint32_t*> kGmSkEvtDimQuery{0x1000018C};  // set: dim the slots
inline constexpr FrEvent<uint32_t> kGmSkEvtOpenSkills{0x1000018D};  // the agent: an unlocked bar was clicked
// Set while the key of action 208 is held (the game view answers).
inline constexpr FrEvent<uint32_t*> kGmSkEvtHeroToggleQuery{0x1000019B};

uintptr_t GmSkBarProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkBarSlotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The grid of the eight slots in w x h: columns 1, 2, 4 or 8 whose c² / 8
// is nearest to w / h (one row with oneRow), rows 8 / columns, and the
// side of a cell.
struct GmSkBarGrid {
    uint32_t columns;
    uint32_t rows;
    float cell;
};
GmSkBarGrid GmSkBarGetGrid(float width, float height, bool oneRow);
// 0 horizontal in the lower half, 3 in the upper; 1 vertical in the left
// half, 2 in the right one.
uint32_t GmSkBarOrientation(float x, float y, float w, float h, float parentW, float parentH);
// The clock of a recharge left in milliseconds (0 ready, 0x7FFFFFFF
// disabled) against the skill's recharge R in seconds (0x7FFFFFFF none):
// {remaining, total} in seconds.
void GmSkBarRecharge(uint32_t leftMs, uint32_t rechargeSeconds, float out[2]);

// Codes other families send here
inline constexpr FrCode<uint32_t> kGmSkBarSetAgentTyped{71};  // the agent
