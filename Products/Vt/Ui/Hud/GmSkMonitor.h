#pragma once
#include "FrApi.h"
#include <cstdint>
#include "AvAgent.h"
#include "ChCli.h"
#include "AvChar.h"

// The skill monitor: for the selected agent, one icon per skill use with
// its activation bar, fading a few seconds after the use. Every agent that
// used a skill keeps a hidden panel of its own, so that a new selection
// shows that agent's recent skills at once. Main event context only.
uintptr_t GmSkMonitorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// One agent's panel; creation parameter the agent id (not 0).
uintptr_t GmSkMonitorPanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The target window: the status bar of the selected agent over a tinted
// panel, with a button that clears the selection.
uintptr_t GmTargetProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

enum : int32_t {
    kGmSkMonitorPanelBase = 0x1000000,  // + agent id
    kGmSkMonitorInstantFirst = 0x1000000,
    kGmSkMonitorInstantLast = 0x1FFFFFE,
    kGmSkMonitorActivationFirst = 0x2000000,
    kGmSkMonitorActivationLast = 0x2FFFFFE,
};

// A panel's skill items are skill progress controls: a use that ended
// normally completes one, an instant use fills it, a stopped use
// interrupts it.

// The UI events the monitor follows.
enum : uint32_t {
};
// A skill use, as the monitor reads it from each event's own record.
struct GmSkUseEvent {
    uint32_t agent;
    uint32_t skill;
    float seconds;  // activations only
};

// The skill items are the skill progress control; tests put another
// procedure in its place. Null restores the control.
void GmSkMonitorSetItemProc(FrProc proc);

// The panel's tint behind a target (0xAARRGGBB, 0 clear): on mission maps
// a fighting character's map colour at half opacity.
uint32_t GmTargetTint(uint32_t agent);
// What the tint reads of the map and the agents, for tests.
struct GmTargetServices {
    uint32_t (*missionMap)();
    uint32_t (*mapFlags)();
    uint32_t (*viewType)(uint32_t agent);
    uint32_t (*charByte)(uint32_t agent);  // the character's team state; 3 counts on team maps
    uint32_t (*kindCode)(uint32_t agent);
    uint32_t (*agentColour)(uint32_t agent);
};
GmTargetServices* GmTargetGetServices();
const GmTargetServices& GmTargetRealServices();

// Children of the target window.
enum : int32_t {
    kGmTargetChildBar = 0,
    kGmTargetChildPanel = 1,
    kGmTargetChildClear = 2,
};
