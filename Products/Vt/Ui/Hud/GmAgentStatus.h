#pragma once
#include "FrApi.h"
#include "HudCodes.h"
#include "RtlMath.h"
#include <cstdint>

// One agent's health and energy as bars (with numbers on the HUD's big
// bars), for the game view's "StatHealth" and "StatEnergy" (children 109
// and 108) and the party windows. Create it with FrCreate(parent, style,
// id, GmAgentStatusProc, uintptr_t(&agent) or 0, name). Main event context
// only.

enum : uint32_t {
    kGmStatusHud = 0x2000,         // the HUD's strip shape
    kGmStatusHighlight = 0x8000,   // a selected agent's bars are lit
    kGmStatusEnergy = 0x10000,     // child 4
    kGmStatusHealth = 0x20000,     // child 3
    kGmStatusNoView = 0x40000,     // shows when the agent has no view
    kGmStatusNumbers = 0x80000,    // numbers on the bars, no name
    kGmStatusViewColour = 0x100000,
    kGmStatusNameA = 0x200000,
    kGmStatusNameB = 0x400000,
    kGmStatusPlainName = 0x1000,
    kGmStatusActions = 0x4000,     // child 0: the core actions' menu, at the left
};

// Its codes are in HudCodes.h.
constexpr int32_t kGmStatusActionMenu = 0, kGmStatusMarker = 1, kGmStatusName = 2, kGmStatusHealthBar = 3,
                  kGmStatusEnergyBar = 4, kGmStatusDots = 5;
constexpr uint32_t kGmStatusBarMaximum = 2048;

uintptr_t GmAgentStatusProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The party marker (child 1 of a window set by player): 24 x 24, shown
// while the party client reports the player ready.
uintptr_t GmAgentStatusMarkerProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A bar as the agent views report it.
struct GmStatusBarRecord {
    float fraction;  // current over the maximum, never above the cap
    float maximum;   // points
    float regeneration;  // per second
    float cap;       // the fraction the bar may reach
    uint32_t status;
};
// What a bar is given: value and limit of 2048, the number shown (when
// numbers are on) and the pips.
struct GmStatusBarFill {
    uint32_t value;
    uint32_t limit;
    uint32_t number;
    int32_t pips;
};
GmStatusBarFill GmAgentStatusFill(const GmStatusBarRecord& r, float pipDivisor, float minimum, float override);
// The window's state bits, as the name colour reads them.
enum : uint32_t {
    kGmStatusStateDead = 0x1,  // a character whose status has 0x10
    kGmStatusStateAbsent = 0x2,
    kGmStatusStateHover = 0x4,
    kGmStatusStateNoView = 0x8,
    kGmStatusStateSelected = 0x10,
};
// The name's colour (0xAARRGGBB) for the state bits and the window's style.
uint32_t GmAgentStatusNameColour(uint32_t state, uint32_t style);
// The health bar's colour kind for the record's status bits.
uint32_t GmAgentStatusHealthKind(uint32_t status);
Vec2 GmAgentStatusMeasure(uint32_t style, float w, float h);

// What the window reads of the agent views, for tests.
struct GmAgentStatusServices {
    bool (*isCharacter)(uint32_t agent);
    bool (*hasView)(uint32_t agent);
    void (*energy)(uint32_t agent, GmStatusBarRecord* out);
    void (*health)(uint32_t agent, GmStatusBarRecord* out);
    uint32_t (*selected)();
    uint32_t (*missionMap)();
    uint32_t (*playerAgent)(uint32_t player);  // 0 when unknown
    uint32_t (*actionKeyDown)();                 // the call-out key is held
    void (*agentAction)(uint32_t action, uint32_t agent);
    uint32_t (*controlledAgent)();
    uint32_t (*mapEntryFlag)();
};
GmAgentStatusServices* GmAgentStatusGetServices();
const GmAgentStatusServices& GmAgentStatusRealServices();
