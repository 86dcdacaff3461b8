#pragma once
#include <cstdint>
#include "Agent.h"
#include "Array.h"
#include "FrApi.h"
#include "ChCli.h"
#include "GmCtlSkList.h"
#include "TemplatesCodes.h"

// The skill deck builder (registry row "DeckBuilder"): the skill bar of the
// own character or of a hero, the pool of every skill that agent may equip
// (owned skills, the account's unlocked ones for heroes, or a sealed deck),
// the bar's skills with their descriptions, the agent's attributes and the
// choice of a secondary profession. Equipping happens in the hosted skill
// bar and skill list. Creation parameter: null, or a pointer to the agent
// to show first. Main event context only.

enum : int32_t {
    kGmDeckChildAttribs = 0,
    kGmDeckChildProfession = 1,
    kGmDeckChildDivider = 2,
    kGmDeckChildLabel = 3,
    kGmDeckChildRoster = 4,
    kGmDeckChildPool = 5,
    kGmDeckChildTemplates = 6,
};
enum : int32_t {
    kGmDeckPoolChildToggle = 0,
    kGmDeckPoolChildView = 1,
    kGmDeckPoolChildBar = 2,
    kGmDeckPoolChildList = 3,
    kGmDeckPoolChildEmpty = 4,
    kGmDeckPoolChildMission = 5,
};
// Codes: TemplatesCodes.h.

// The sealed deck a pool is drawn from; seed 0: none.
struct GmDeckSealed {
    uint32_t seed;
    uint32_t count;
    uint32_t classes[5];
    uint32_t unrestricted;
};

uintptr_t GmDeckBuilderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmDeckSkillPoolProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmDeckAttribHeaderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmDeckSkillBarListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmDeckViewToggleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The skills of an agent's pool in the order they are listed, each as it
// is shown (a skill may come several times): the local player's owned
// skills or sealed deck, a hero's unlocked skills of its professions.
// agent must be the local player's or one of the player's heroes.
void GmDeckBuilderPool(AgentId agent, const GmDeckSealed& sealed, Array<uint32_t>* out);
// The skill shown for a skill on the maps of the variant rules: its linked
// skill when it has one and is not itself a variant.
uint32_t GmDeckBuilderSubstitute(uint32_t skill);
