#pragma once
#include "Agent.h"
#include "FrApi.h"
#include <cstdint>

// The effect monitor: the effects on one agent as a strip or grid of
// square icons, in a fixed order by kind, growing away from the screen
// corner nearest to the monitor; with kGmEffectUpkeep the buffs the agent
// maintains on others instead. Create it with FrCreate(parent, style, id,
// GmEffectProc, 0, name) and give it its agent with code 70. Main event
// context only.
enum : uint32_t {
    kGmEffectWholeArea = 0x1000,  // measures to the whole available area
    kGmEffectUpkeep = 0x2000,
    kGmEffectCompact = 0x4000,    // icons made with style 0x1300: the small pop
};
enum : uint32_t {
    kGmEffectSetAgent = 70,     // wparam agent id, 0 for none
    kGmEffectSetIconSize = 71,  // wparam the float's bits
};
constexpr float kGmEffectIconSize = 52.0f;
uintptr_t GmEffectProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Icon child ids in the monitor; ids from kGmEffectChildOther up are not icons.
enum : uint32_t {
    kGmEffectChildProgress = 1,
    kGmEffectChildCount = 2,
    kGmEffectChildMorale = 3,
    kGmEffectChildSkillFirst = 4,           // + skill id
    kGmEffectChildUpkeepFirst = 0x1000004,  // + buff id
    kGmEffectChildOther = 0x2000004,
    kGmEffectMaxId = 0xFFFFFF,              // of a skill or a buff
};
// An icon's group, kept as its frame user data; icons stay in ascending
// group order. A new icon is unsorted until it activates; a skill of a type
// no group takes stays unsorted, after all others.
constexpr uintptr_t kGmEffectUnsorted = 14;
// The group of an icon kind (its child id); logs a skill type no group takes.
uint32_t GmEffectGroupOf(uint32_t kind);

// The icons. Each reports to the monitor with notification 6 (it has
// content: sort it in) or 7 (it is empty: destroy it), pops in on code 70
// and places its tooltip by the corner flags of code 71.
enum : uint32_t {
    kGmEffectIconPop = 70,
    kGmEffectIconCorners = 71,    // wparam corner flags: 1 right half, 2 lower half, 4 taller than wide
    kGmEffectIconAddBuff = 72,    // skill icon: wparam const BuffTargetEntry* of its skill
    kGmEffectIconNotifySort = 6,
    kGmEffectIconNotifyEmpty = 7,
};
struct GmEffectSkillIconRecord {
    AgentId agent;
    uint32_t skill;
};
struct BuffSourceEntry;
struct GmEffectUpkeepIconRecord {
    AgentId agent;
    const BuffSourceEntry* source;
};
// Children of the skill icon: 0 the skill image, 1 the pop while it runs;
// of the upkeep icon: 1 the skill image, 0 the pop.
uintptr_t GmEffectSkillIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmEffectUpkeepIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The morale icon: creation parameter a const AgentId*; child 1 its image
// (cell 0 above neutral, 1 below), 2 the signed percentage, 0 the pop.
uintptr_t GmEffectMoraleIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The progress icon of skill 1912's effect: creation parameter a const
// AgentId*; child 1 its image (cell 1 in the good standing), 2 the bar of
// done over done + left, 3 the number done while something is left, 0 the
// pop. It stays until the monitor's agent changes.
uintptr_t GmEffectProgressIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The counter icon: the same children, the agent's counter as a number.
uintptr_t GmEffectCountIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// What a skill icon shows, for its readers.
struct GmEffectSkillIconState {
    uint32_t instances;
    uint32_t shownLevel;
    float longest, elapsed, duration, nextBlink;
    uint32_t timing;  // still counting down
};
void GmEffectSkillIconGetState(HFrame icon, GmEffectSkillIconState* out);
// The two tooltip placement values for the corner flags.
void GmEffectTipPlacement(uint32_t corners, uint32_t* anchor, uint32_t* align);

// What the icons' clicks ask of the agent views, the call-out key they
// test and the requests they send to the game server; tests put their own
// in place, null restores the real ones.
struct GmEffectServices {
    bool (*hasView)(AgentId agent);
    void (*selectAgent)(AgentId agent);
    uint32_t (*calloutHeld)();
    uint32_t (*sendCallout)(uint32_t kind, AgentId agent);         // game message 40
    uint32_t (*sendEffectCallout)(AgentId agent, uint32_t skill);  // 39
    uint32_t (*sendBuffCallout)(AgentId agent, uint32_t buff);     // 38
    uint32_t (*sendBuffId)(uint32_t buff);                         // 47
};
const GmEffectServices* GmEffectGetServices();
void GmEffectSetServices(const GmEffectServices* services);

// Codes other families send here
inline constexpr FrCode<uint32_t> kGmEffectSetAgentTyped{70};  // the agent, 0 for none
inline constexpr FrCode<float> kGmEffectSetIconSizeTyped{71};
