#pragma once
#include "GmCommanderCodes.h"
#include <cstdint>
#include "FrApi.h"
#include "ImgFmt.h"
#include "FrPayload.h"

// The agent commander: the small window through which the player watches
// and commands one of his heroes (or henchmen): its skill bar, two status
// bars, its effects and its doll, three behaviour-mode buttons and a
// target button. The game view opens one per hero commander slot (registry
// rows AgentCommander0 to 6) and gives it its agent with code
// kGmCommanderSetAgent. Main event context only.

// Codes and notifications: GmCommanderCodes.h.

enum : int32_t {
    kGmCommanderChildMode0 = 0,
    kGmCommanderChildDoll = 3,
    kGmCommanderChildEffects = 4,
    kGmCommanderChildSkills = 5,
    kGmCommanderChildEnergy = 6,  // the lower bar
    kGmCommanderChildHealth = 7,  // the upper bar
    kGmCommanderChildTarget = 8,
    kGmCommanderChildUpkeep = 9,
};

// UI events of the commander.
inline constexpr FrEvent<uint32_t> kGmEvtCommanderClosing{0x10000181};  // the agent: its window is asked to close
// Whether a window shows the agent (its window sets the word to 1).
inline constexpr FrEvent<uint32_t, uint32_t*> kGmEvtCommanderQuery{0x10000182};
inline constexpr FrEvent<uint32_t> kGmEvtCommanderShows{0x10000183};  // the agent: a window now shows it


uintptr_t GmAgentCommanderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmAgentModeButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmAgentTargetButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Code 70: nothing for an unchanged agent.
void GmAgentCommanderSetAgent(HFrame window, uint32_t agent);

// What the hero and pet commanders read of the client libraries and agent
// views, and the commands they give; tests put their own in place.
struct GmCommanderHero {
    uint32_t heroId;
    uint32_t aiMode;
    uint32_t target;  // 0 none
};
struct GmCommanderPet {
    uint32_t owner;
    uint32_t aiMode;
    uint32_t target;
    const wchar_t* name;  // or null
};
struct GmCommanderServices {
    uint32_t (*missionMap)();
    uint32_t (*controlledAgent)();
    bool (*hero)(uint32_t agent, GmCommanderHero* out);  // false: the agent is no active hero
    bool (*pet)(uint32_t agent, GmCommanderPet* out);    // false: no pet record
    uint32_t (*agentBundle)(uint32_t agent);             // the bundle item carried, 0 none
    uint32_t (*dropBundle)();                            // the own character's
    uint32_t (*heroDropBundle)(uint32_t agent);
    uint32_t (*setAiMode)(uint32_t agent, uint32_t mode);
    uint32_t (*setAiTarget)(uint32_t agent, uint32_t target);
    uint32_t (*selection)();                             // selected or automatic agent
    // An active character of allegiance 2 or 3 (that may be attacked).
    bool (*targetable)(uint32_t agent);
    bool (*hasCharView)(uint32_t agent);
    const wchar_t* (*agentName)(uint32_t agent);         // or null
    const uint16_t* (*itemName)(uint32_t item);          // encoded, or null
    HHandle (*imageList)(uint32_t fileId, ImgSize page, uint32_t count, bool hover);
    uint32_t (*nextPet)(uint32_t* cursor);  // the pets in turn (cursor from 0), 0 after the last
};
const GmCommanderServices* GmCommanderGetServices();
void GmCommanderSetServices(const GmCommanderServices* services);  // null: the real ones

// What a commander button shows, for tests: false for a frame that is no
// commander button.
struct GmCommanderButtonState {
    uint32_t image;    // the main list's image it draws
    uint32_t tipText;  // the tooltip's text id, 0 without a tip
    uint32_t enabled;
};
bool GmCommanderGetButtonState(HFrame button, GmCommanderButtonState* out);
// The agent a commander shows, 0 for none or a frame that is no commander.
uint32_t GmAgentCommanderGetAgent(HFrame window);
