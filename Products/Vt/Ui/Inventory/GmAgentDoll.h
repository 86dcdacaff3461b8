#pragma once
#include <cstdint>
#include "Cps.h"
#include "FrApi.h"
#include "GmDoll.h"
#include "GmViewCodes.h"
#include "GmDollCodes.h"

// The agent doll: an equipment doll (child kGmAgentDollChildDoll) kept
// dressed like one agent of the world, the player's character or a hero,
// with a highlight frame around it; an item dropped on it is offered to
// the game view to equip on that agent (kGmEvtItemEquip), and storage
// gold dropped on the player's doll is taken out of storage. Create it
// with FrCreate (parent, style, id, GmAgentDollProc, 0, name) and give it
// its agent with code kGmAgentDollSetAgent. Main event context only.

enum : uint32_t {
    kGmAgentDollPanel = 0x2000,     // style: a panel behind the doll
    kGmAgentDollNameTip = 0x4000,   // style: the agent's name as the doll's tooltip
    kGmAgentDollGlow = 0x1000,      // style: the doll glows (codes kGmAgentDollSetColour)
};

enum : int32_t {
    kGmAgentDollChildPanel = 0,
    kGmAgentDollChildDoll = 1,
    kGmAgentDollChildHighlight = 2,
};

// Its codes and notifications are in GmDollCodes.h; codes 70 to 83 belong to
// the doll inside and are refused here.

// The request the agent doll broadcasts for an item dropped on it:
// {item, agent}.

uintptr_t GmAgentDollProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The agent shown, 0 for none or a frame that is no agent doll.
uint32_t GmAgentDollGetAgent(HFrame frame);

// What the agent doll asks of the client libraries and agent views, as one
// table of the real functions; tests put doubles in its place. Null
// restores the real ones.
struct GmAgentDollServices {
    uint32_t (*controlledAgent)();
    uint32_t (*agentItems)(uint32_t agent);  // the agent's item set, 0 for none
    uint32_t (*equipped)(uint32_t itemSet, uint32_t slot, uint32_t* shown);
    uint32_t (*playerAppearance)();  // the player composite's appearance word
    // An agent with a look of its own: the appearance word, and per slot 0
    // to 4 the equipment word (model low 16 bits, dye high) and its value.
    uint32_t (*agentLook)(uint32_t agent, uint32_t* word, uint32_t equipment[5], uint32_t values[5]);
    // A hero's or a pet's two model files: 1 when the agent is one.
    uint32_t (*heroModels)(uint32_t agent, uint32_t* heroId, uint32_t models[2]);
    uint32_t (*petModels)(uint32_t agent, uint32_t models[2]);
    HHandle (*createComposite)(uint32_t modelFile, uint32_t geometryFile);
    HHandle (*agentComposite)(uint32_t agent);  // a new reference on the agent view's composite, or null
    const CompositeCapeRecord* (*ownCape)();   // the own guild's cape, or null
    uint32_t (*visibility)();                  // the character's equipment visibility word
    uint32_t (*mapKind)();                     // 0 town or outpost, 1 explorable, 2 other
    uint32_t (*mapFlags)();
    uint32_t (*itemSlotMask)(uint32_t item);   // 0 for an item that cannot be equipped
    uint32_t (*goldWithdrawable)();
    const wchar_t* (*agentName)(uint32_t agent);
};
const GmAgentDollServices* GmAgentDollGetServices();
void GmAgentDollSetServices(const GmAgentDollServices* services);
