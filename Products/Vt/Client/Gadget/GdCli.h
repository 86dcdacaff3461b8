#pragma once
#include "Agent.h"
#include "Handle.h"
#include <cstdint>
#include "ChCli.h"
#include "FrPayload.h"

// The gadget client: what the client knows of gadgets, the interactive
// objects of a map (chests, doors, siege devices). The gadget messages of
// the game server reach it one routine per message. It holds the gadget
// definitions the server sends in property slot 14, keeps a record for
// every gadget agent (agent type 2; type 3 gadgets are plain agents with
// neither record nor view), drives the gadgets' views and the map's props,
// and tells the UI the gadget texts. Main event context only.

struct GdCliContext;

enum : uint32_t {
    kGdCliDefMax = 0x10000,           // definition indexes the client accepts
    kGdCliAgentType = 2,
    kGdCliPlainType = 3,
    kGdCliNoView = 0x1,        // definition flag: the gadgets get no view
    kGdCliStateOpen = 0x1,     // state flag of 0x118
    kGdCliStateDisabled = 0x20,
    kGdCliAnimations = 10,     // prop animation indexes 0-9
};

// A gadget definition: model file id, flag word (bit 0: no view), scale in
// percent (100 unscaled) and name (null when none came).
struct GdCliGadgetDef {
    uint32_t modelFileId;
    uint32_t flags;
    uint32_t scale;
    wchar_t* name;
};

// The client's record of a gadget agent; the definition's flag word is
// copied when the agent appears, so later definitions change nothing of it.
struct GdCliGadget {
    AgentId agent;
    uint32_t defFlags;
    uint32_t defIndex;
    uint32_t state;  // as 0x118 last set it
    wchar_t* name;   // its own, null when none came
};

struct GdCliTextEvent {
    uint32_t zero;
    uint32_t word;
    const wchar_t* text;  // valid only during the broadcast
};
static_assert(sizeof(GdCliTextEvent) == (sizeof(void*) == 4 ? 12 : 16));
// The gadget texts of messages 0x10C and 0x10F; the second goes out as the
// character client's dialogue line (kChCliEventDialogueLine) of kind 0.
inline constexpr FrEvent<const GdCliTextEvent*> kGdCliEventText{0x100000A2};

GdCliContext* GdCliContextCreate();
void GdCliContextDestroy(GdCliContext* context);

// Null when the index is not held.
const GdCliGadgetDef* GdCliGetGadgetDef(uint32_t index);
uint32_t GdCliGetGadgetDefCount();
// The record of a type-2 agent; null for any other agent.
const GdCliGadget* GdCliGetGadget(AgentId agent);
// The gadget's own name, else its definition's; null for none or for an
// agent that is no gadget.
const wchar_t* GdCliGetGadgetName(AgentId agent);

// Makes the gadget client the gadget views' source of definitions, names
// and owners; done while statics are built, again by tests that replaced
// it.
void GdCliPlugViews();

// The agent engine's type callbacks of types 2 and 3.
void GdCliCreateGadget(AgentId agent, uint32_t dataWord, AgNotifyCallback* callback, void** user);
void GdCliCreatePlain(AgentId agent, uint32_t dataWord, AgNotifyCallback* callback, void** user);

// 0x10A: an empty name keeps the name held. 0x10B: the definition's gadgets
// get no view. Both grow the table to the index, zero-filled; an index of
// kGdCliDefMax or more is refused with a log line.
void GdCliSetGadgetDef(uint32_t index, uint32_t modelFileId, uint32_t flags, uint32_t scale, const wchar_t* name);
void GdCliSetDefNoView(uint32_t index);
// 0x10C and 0x10F: the texts for the UI.
void GdCliBroadcastA2(uint32_t word, const wchar_t* text);
void GdCliBroadcastA4(uint32_t word, const wchar_t* text);
// 0x110 and 0x115 to 0x118 act on gadget agents (any other agent is
// ignored); a gadget without a view changes only its record.
void GdCliLaunch(AgentId agent);
void GdCliSetGadgetTeam(AgentId agent, uint32_t team);
void GdCliSetGadgetName(AgentId agent, const wchar_t* name);
// An owner the mission client does not know is refused with a log line.
void GdCliSetGadgetOwner(AgentId agent, uint32_t owner);
void GdCliSetGadgetState(AgentId agent, uint32_t flags);
// 0x111 to 0x114 act on the current map's props by key; a key that names no
// prop changes nothing. An animation index above 9 and an owner the mission
// client does not know are refused with a log line.
void GdCliSetPropAnimation(uint32_t prop, uint32_t index, uint32_t flags);
void GdCliSetPropTeam(uint32_t prop, uint32_t team);
void GdCliSetPropOwner(uint32_t prop, uint32_t owner);
void GdCliSetPropBlockers(uint32_t prop, uint32_t states, uint32_t mask);

// The painter of a prop owned by owner: the owner's emblem when composite
// painting is allowed and the owner has one, else its team's tint. An
// owner the mission client no longer knows leaves the texture as it is.
void GdCliColourByOwner(HHandle texture, uintptr_t owner, uint32_t compositeAllowed);
// The mission client's team number (1-7) of an owner and its cape; false
// for an owner it does not know (or outside a mission).
struct CompositeCapeRecord;
bool GdCliOwnerTeam(uint32_t owner, uint32_t* team, CompositeCapeRecord* cape, bool* hasCape);

// The map operations on props the gadget client uses; they start as the
// map's own (tests put recorders in their place).
struct GdCliMapOps {
    void (*playSequence)(uint32_t prop, uint32_t id, uint32_t mode);
    void (*setPathing)(uint32_t prop, uint32_t obstacle, uint32_t enabled);
    void (*setBlockerState)(int32_t prop, uint32_t state);
    void (*setTint)(uint32_t prop, uint32_t mode, const float parameters[4]);
    uint32_t (*restoreTexture)(uint32_t prop, uint32_t slot);
    void (*setPainter)(uint32_t prop, uintptr_t owner, void (*painter)(HHandle, uintptr_t, uint32_t));
    // Non-zero while a map is there to act on: the server's prop messages
    // may come before the map's load, or after a load that failed.
    uint32_t (*isLoaded)();
};
GdCliMapOps& GdCliGetMapOps();
void GdCliResetMapOps();

