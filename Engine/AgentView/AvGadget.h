#pragma once
#include "Agent.h"
#include "AvAgent.h"
#include "Cps.h"
#include <cstdint>

// Gadget views: the view (type 512) of a gadget agent, a world object the
// server drives through the gadget client (chests, doors, siege devices).
// It shows the gadget's model, plays its open, close and launch sequences,
// launches projectiles when the launch sequence executes, times their
// hits, lets the items the gadget drops fall when it opens, and tints its
// textures in team colours. Main event context only.

enum : uint32_t {
    kAvGadgetOpen = kAvFlagType8000,
    kAvGadgetDisabled = kAvFlagType20000,
    kAvGadgetSelectable = 0x6,  // definition flags that let the gadget be picked
    kAvGadgetOpenSequence = 0x35e6ae29,
    kAvGadgetCloseSequence = 0x36f05e31,
    kAvGadgetLaunchSequence = 0x6ebf21c4,
    kAvGadgetLaunchLink = 34894,  // the model's launch point
    kAvTrigGadgetOpened = 0,
    kAvTrigGadgetHit = 14,
    kAvTrigGadgetLaunch = 15,
    kAvGadgetModelLayer = 3,
    // Flags of open and close: no clamp to the end (0x8), no cut from the
    // sequence before (0x2 for open, 0x4 for close).
    kAvGadgetPlayLoop = 0x8,
    kAvGadgetOpenBlend = 0x2,
    kAvGadgetCloseBlend = 0x4,
};

// A gadget definition as the gadget client holds it.
struct AvGadgetDef {
    uint32_t modelFile;
    uint32_t flags;
    uint32_t scale;  // percent, 100 unscaled
};

// The gadget client and the mission client as the gadget views ask them;
// the gadget client registers it. An entry left null answers "none".
struct AvGadgetSource {
    bool (*definition)(uint32_t gadgetId, AvGadgetDef* out);
    // The gadget's name for its label: an encoded string valid until the
    // texts' next release, null for none.
    const uint16_t* (*name)(AgentId agent);
    // The owner's team (1-7) and, when it has one, its cape; false for an
    // owner the mission client does not know.
    bool (*owner)(uint32_t owner, uint32_t* team, CompositeCapeRecord* cape, bool* hasCape);
};
void AvGadgetSetSource(const AvGadgetSource* source);

// The views' gadget place and the shutdown step of the dropped-item pairs;
// done while statics are built, again by tests that emptied them.
void AvGadgetPlugIn();

// Null (logged) when the definition is not known or names a model file
// that has no name (0, or past kFileIdMax).
IAgentView* AvGadgetCreate(AgentId agent, uint32_t gadgetId);
void AvGadgetShutdown();
// The pair {item, gadget}: the item falls when the gadget opens.
void AvGadgetAddDroppedItem(AgentId item, AgentId gadget);

// The API's gadget operations. Each names a gadget agent; one without a
// gadget view is logged and ignored (the server's gadget messages reach
// them).
void AvOpenGadget(AgentId agent, uint32_t flags);
void AvCloseGadget(AgentId agent, uint32_t flags);
// The character client's hand-over of message 0xa5 for a gadget: the
// point, the shot's key, its flight time (f32 bits) and its effect.
void AvGadgetLaunchFromServer(AgentId agent, const AgPos& at, uint32_t key, uint32_t flightTime, uint32_t effect);
// The shot of the launch in flight for flightTime seconds to the point; it
// waits for the launch sequence's moment, or the next clock advance when
// none is pending.
void AvQueueGadgetLaunch(AgentId agent, float x, float y, uint32_t plane, uint32_t effect, float flightTime,
                         uint32_t value);
// The hit of the shot on target, when the shot lands.
void AvQueueGadgetHit(AgentId agent, AgentId target, uint32_t value);
void AvLaunchGadget(AgentId agent);
// team 0 puts the file's texture back.
void AvTintGadgetTeam(AgentId agent, uint32_t team);
void AvTintGadgetOwner(AgentId agent, uint32_t owner);
// A disabled gadget passes no filter and is neither marked nor highlighted.
void AvSetGadgetDisabled(AgentId agent, bool on);
// The definition's flag word; 0 without a gadget view.
uint32_t AvGetGadgetFlags(AgentId agent);
