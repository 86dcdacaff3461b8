#pragma once
#include <cstdint>
#include "FrApi.h"
#include "HudCodes.h"
#include "AvAgent.h"
#include "ChCli.h"
#include "AvChar.h"

// The agent name label: an agent's name and, for characters, its
// profession text (the two professions' abbreviations and the level), kept
// current through the client libraries' UI events. The HUD's status bars
// carry one; the agent commander's caption and the party windows use the
// profession text builders. Create it with FrCreate(parent, style, id,
// GmAgentNameLabelProc, 0, name). Main event context only.

// Label styles.
enum : uint32_t {
    kGmNameLabelNoLevel = 0x1000,    // the profession text without the level
    kGmNameLabelNoName = 0x2000,     // no name text
    kGmNameLabelHalf = 0x4000,       // drawn at half opacity
    kGmNameLabelCharacter = 0x8000,  // a character even without a character view
};

// Its codes are in HudCodes.h.

// Children.
enum : int32_t {
    kGmNameLabelChildName = 0,
    kGmNameLabelChildProfession = 1,
};

// The UI events the label follows.
enum : uint32_t {
};

// The profession text: the abbreviations of primary and secondary with the
// level (-1: without).
const uint16_t* GmProfessionText(uint32_t primary, uint32_t secondary, int32_t level);
// The agent's professions and, when asked, its level.
const uint16_t* GmAgentProfessionText(uint32_t agent, bool withLevel);

// The client libraries hand out player, character and gadget names as
// encoded texts already: shown as they stand, or as an encoded argument
// (codes 10-12), never wrapped once more as a literal. Null for a missing
// or empty name, and, with a log line naming the caller, for one that is
// no valid encoded text (characters' and gadgets' names come from the
// servers as sent).
const uint16_t* GmEncodedName(const wchar_t* name, const char* caller);

uintptr_t GmAgentNameLabelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// What the label reads of other modules; tests put their own in place.
struct GmNameLabelServices {
    uint32_t (*viewType)(uint32_t agent);  // 219 character, 512 gadget, 1024 item, 0 none
    void (*professions)(uint32_t agent, uint32_t* primary, uint32_t* secondary);
    uint32_t (*level)(uint32_t agent);
    uint32_t (*playerAgent)(uint32_t player);
    const wchar_t* (*playerName)(uint32_t player);  // or null
    const wchar_t* (*agentName)(uint32_t agent);    // or null
    const wchar_t* (*gadgetName)(uint32_t agent);   // or null
    uint32_t (*viewItem)(uint32_t agent);
    const uint16_t* (*itemName)(uint32_t item);     // or null
};
const GmNameLabelServices* GmNameLabelGetServices();
// Null restores the real ones.
void GmNameLabelSetServices(const GmNameLabelServices* services);

// The label's state, for tests: false for a frame that is no label.
struct GmNameLabelState {
    uint32_t agent;
    uint32_t player;
    uint32_t frozen;
    uint32_t refreshes;  // texts set since creation, both kinds
};
bool GmNameLabelGetState(HFrame label, GmNameLabelState* out);
