#pragma once
#include <cstdint>
#include "FrApi.h"
#include "PtCodes.h"
#include "PyCli.h"

// The mission selection window: the party window offers maps and options,
// the player picks one of each or leaves either to chance. A list of map
// entries (the random entry first, selected at the start) above an option
// panel with a drop list, OK and Cancel. OK (or a double-click on an entry)
// reports {map id, option value} to the parent with notification 6, then
// the window destroys itself; Cancel destroys it without an answer. Main
// event context only.

// The offer (MissionChoiceRecord, PtCodes.h): the window's creation
// parameter points at a pointer to one.
using MissionOption = PartyClient::FormationTriple;

enum : int32_t {
    kGmSelectMissionChildOk = 0,
    kGmSelectMissionChildCancel = 1,
    kGmSelectMissionChildList = 2,
    kGmSelectMissionChildOptions = 3,
};
// Children of the option panel.
enum : int32_t {
    kGmMissionOptionChildDrop = 0,
    kGmMissionOptionChildDescription = 1,
    kGmMissionOptionChildLabel = 2,
    kGmMissionOptionChildMapName = 3,
};

constexpr uint32_t kGmSelectMissionRandomName = 841;  // the random entry's name text

uintptr_t GmSelectMissionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Whether the record may open the window: at least one map id, every one
// a row of the mission table, and at least one option. A record from the
// server that fails is logged (naming caller) and refused.
bool GmSelectMissionCheckRecord(const MissionChoiceRecord* record, const char* caller);
