#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the party family's windows that carry a
// record, declared once with what they carry (FrPayload.h): the mission
// choice between the formation panel, the party window, the game view and
// the mission selection window.

namespace PartyClient {
struct FormationLists;
}

// A mission offer as the party client keeps it: map ids, each a row of the
// mission table, and the options {value, name text id, description text id}.
using MissionChoiceRecord = PartyClient::FormationLists;

// The player's answer to an offer: one of its map ids and an option value.
struct MissionChoiceResult {
    uint32_t map;
    uint32_t option;
};
static_assert(sizeof(MissionChoiceResult) == 8);

// The party window (PtFrameProc).
// The answer to the offer, passed on to the formation as its code 72.
inline constexpr FrCode<const MissionChoiceResult*> kPtFrameEnterMission{71};
// The formation's outside busy flag (0 also when the selection window is gone).
inline constexpr FrCode<uint32_t> kPtFrameBusy{73};
// A mission start to confirm: the address of the formation's pointer to the
// offer, which stays good while the formation waits for the answer.
inline constexpr FrNotice<const MissionChoiceRecord* const*> kPtFrameNotifyConfirm{8};

// The formation panel (PtFormationProc).
inline constexpr FrCode<const MissionChoiceResult*> kPtFormEnterMission{72};  // the map at most 876
inline constexpr FrCode<uint32_t> kPtFormBusy{73};
inline constexpr FrNotice<const MissionChoiceRecord* const*> kPtFormNotifyConfirm{6};

// The mission selection window (GmSelectMissionProc): the player's choice.
inline constexpr FrNotice<const MissionChoiceResult*> kGmSelectMissionNotifyChosen{6};

// Codes other families send here
// The observer's choice as the party window's menu gave it: {the menu
// button's screen rect x, y, right, bottom, the party handle}.
inline constexpr FrNotice<const uint32_t*> kPtFrameNotifyObserveTyped{7};
inline constexpr FrCode<const uint32_t*> kPtFrameObserveTyped{72};
// The window asks to close: the veto word of its code 7.
inline constexpr FrNotice<FrNone, uint32_t*> kPtFrameNotifyMayCloseTyped{6};
