#pragma once
#include "Agent.h"
#include "FrApi.h"
#include "HudCodes.h"
#include <cstdint>

// Shared by the skill list, its groups and entries, and the skill card.

// The skill picture's state for a skill shown in a list, a card or a drag.
void GmCtlSkListConfigureImage(HFrame image, uint32_t skill, uint32_t flags);
// The statistic children of a skill: cost, activation, recharge and the
// extra statistic as children firstId to firstId + 3 (1 on a card, 2 in a
// row), each that the skill has; names (four, or null) are layout names.
void GmCtlSkListMakeStats(HFrame parent, uint32_t skill, int32_t firstId, uint32_t style, bool quiet,
                          const wchar_t* const* names);
// Asks the parent with askCode whether the skill may be dragged and with
// sizeCode for the picture's size, then starts the drag with the skill's
// picture at the cursor. Stops when the source went away meanwhile.
void GmCtlSkListBeginDrag(HFrame source, uint32_t skill, uint32_t flags, AgentId owner,
                          FrNotice<FrNone, uint32_t*> askCode, FrNotice<FrNone, float*> sizeCode);

// The list's menu buttons (codes 70..74 give kinds 1..5 with the option of
// wparam) and their faces.
uintptr_t GmCtlSkListMenuProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkListMenuIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// An option's icon in the open menu (creation parameter: the icon index).
uintptr_t GmCtlSkListMenuEntryIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
