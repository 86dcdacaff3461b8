#pragma once
#include <cstdint>

// The gadget client: what the client knows of gadgets, the interactive
// objects of a map (chests, doors, siege devices). The gadget messages of
// the game server reach it one routine per message. It holds the gadget
// definitions the server sends in property slot 14 and tells the UI the
// gadget texts; the routines that drive gadget agents, their views and the
// map's props (0x110 to 0x118) only note their calls in the log until the
// gadget agents and views are in. Main event context only.

struct GdCliContext;

enum : uint32_t {
    kGdCliEventTextA2 = 0x100000A2,  // const GdCliTextEvent*
    kGdCliEventTextA4 = 0x100000A4,  // const GdCliTextEvent*, text null when none came
    kGdCliDefMax = 0x10000,           // definition indexes the client accepts
};

// A gadget definition: model file id, flag word (bit 0: no view), scale in
// percent (100 unscaled) and name (null when none came).
struct GdCliGadgetDef {
    uint32_t modelFileId;
    uint32_t flags;
    uint32_t scale;
    wchar_t* name;
};

struct GdCliTextEvent {
    uint32_t zero;
    uint32_t word;
    const wchar_t* text;  // valid only during the broadcast
};

GdCliContext* GdCliContextCreate();
void GdCliContextDestroy(GdCliContext* context);

// Null when the index is not held.
const GdCliGadgetDef* GdCliGetGadgetDef(uint32_t index);
uint32_t GdCliGetGadgetDefCount();

// 0x10A: an empty name keeps the name held. 0x10B: the definition's gadgets
// get no view. Both grow the table to the index, zero-filled; an index of
// kGdCliDefMax or more is refused with a log line.
void GdCliSetGadgetDef(uint32_t index, uint32_t modelFileId, uint32_t flags, uint32_t scale, const wchar_t* name);
void GdCliSetDefNoView(uint32_t index);
// 0x10C and 0x10F: the texts for the UI.
void GdCliBroadcastA2(uint32_t word, const wchar_t* text);
void GdCliBroadcastA4(uint32_t word, const wchar_t* text);
// 0x110 to 0x118: gadget agents and map props.
void GdCliLaunch(uint32_t agent);
void GdCliSetPropAnimation(uint32_t prop, uint32_t index, uint32_t flags);
void GdCliSetPropTeam(uint32_t prop, uint32_t team);
void GdCliSetPropOwner(uint32_t prop, uint32_t owner);
void GdCliSetPropBlockers(uint32_t prop, uint32_t states, uint32_t mask);
void GdCliSetGadgetTeam(uint32_t agent, uint32_t team);
void GdCliSetGadgetName(uint32_t agent, const wchar_t* name);
void GdCliSetGadgetOwner(uint32_t agent, uint32_t owner);
void GdCliSetGadgetState(uint32_t agent, uint32_t flags);
