#pragma once
#include <cstdint>
#include "Agent.h"
#include "FrApi.h"
#include "GmView.h"
#include "GmViewCodes.h"

// The core actions on an agent in the world: attack, follow (or walk to),
// talk, pick up, trade and use, which a click on an agent and the target
// bar's action menu run. Main event context only.

enum : uint32_t {
    kGmCoreAttack = 0,
    kGmCoreFollow = 1,
    kGmCoreTalk = 2,
    kGmCorePickUp = 3,
    kGmCoreTrade = 4,
    kGmCoreUse = 5,
    kGmCoreNone = 6,
    // Menu values: an action is its index + 24.
    kGmCoreMenuCallout = 3,
    kGmCoreMenuFirst = 24,
    kGmCoreMenuNone = 31,  // the disabled entry when nothing is offered
    kGmCoreMenuMax = 8,    // entries of one list
};

// What the core actions read and do, as one table of the real functions;
// tests put doubles in their place.
struct GmCoreActionServices {
    uint32_t (*viewType)(AgentId agent);     // 219 character, 512 gadget, 1024 item, 0 no view
    uint32_t (*allegiance)(AgentId agent);   // 1-6 characters, 7 others
    uint32_t (*stateFlags)(AgentId agent);   // 0x10: the character cannot act
    uint32_t (*playerNumber)(AgentId agent); // non-zero for players' characters
    uint32_t (*recordFlag4)(AgentId agent);  // the name record's flag 0x10
    AgentId (*ownAgent)();
    // The own weapon may strike (its class flag bit 25) and no bundle is carried.
    uint32_t (*canAttack)();
    uint32_t (*missionMap)();
    uint32_t (*mapEntryFlag)();
    uint32_t (*calloutHeld)();
    AgentId (*hoveredAgent)();
    void (*selectAgent)(AgentId agent);
    void (*walkTo)(AgentId agent);  // to the agent's current position
    void (*attack)(AgentId agent, uint32_t callout);
    void (*follow)(AgentId agent);
    void (*talk)(AgentId agent, uint32_t callout);
    void (*pickUp)(AgentId agent, uint32_t callout);
    void (*use)(AgentId agent, uint32_t callout);
    void (*callout)(uint32_t kind, AgentId agent);
};
const GmCoreActionServices* GmCoreActionGetServices();
// null puts the real ones back.
void GmCoreActionSetServices(const GmCoreActionServices* services);

// 0 to 5, or kGmCoreNone. The agent must have a view.
uint32_t GmCoreActionGetDefault(AgentId agent);
// The menu values offered for the agent, default first and the call-out
// last; none while the agent has no view or the map-entry flag is set.
// out holds kGmCoreMenuMax values; returns their number.
uint32_t GmCoreActionBuildList(AgentId agent, uint32_t* out);
// The label text id of a menu value for the agent.
uint32_t GmCoreActionEntryLabel(uint32_t value, AgentId agent);
// action below 6. An agent without a view (gone since its menu opened) is
// refused and logged. noCallout 1 never adds the call-out even with its
// key held.
void GmCoreActionDo(uint32_t action, AgentId agent, uint32_t noCallout);
// A chosen menu value: an action, or the call-out.
void GmCoreActionRunEntry(uint32_t value, AgentId agent);

// The target bar's action menu: a drop menu (child 0) that lists the
// actions offered for the target agent when it opens and runs the one
// chosen. Targets other than an agent offer nothing. Its codes are in
// GmViewCodes.h.
uintptr_t GmCoreActionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Rebuilds an open list (the target changed).
void GmCoreActionRefresh(HFrame control);
