#pragma once
// A party formed on the try servers' outpost and sent on a mission, as the
// game server does it (TryPartyScript.h has the scripts):
//   - on the outpost (kTrySecondMap) kTryPartner stands by the entry, one
//     of the players of the meadow's maps; the client's invitation by her
//     name (0xA8) is answered as the real server answers one the invitee
//     takes up at once: her party of one, the invitation standing
//     (0x1C9), taken up (0x1CB), and she in the player's party (0x1D0);
//   - the leader's request for the missions (0xA1, the outpost's start
//     button) gets the mission choice (0x1DC): kTryMissionMap with the one
//     option kTryMissionOption;
//   - the leader's choice (0xAD {map, option, 0}) must be that map and
//     that option; the server then hands the party over to the mission's
//     game server (0x1AA, the same double), which enters the character on
//     the mission map with the partner in its party.
// Anything else the party scripts are sent is refused: counted, named on
// the standard error and, for a choice, answered with the refusal 0x1E8.
#include <cstdint>
#include <map>
#include <string>

constexpr const wchar_t* kTryPartner = L"Ilse Marrow";
constexpr uint32_t kTryMissionMap = 40;
constexpr uint32_t kTryMissionOption = 3;
// The option's name and description texts in the mission choice.
constexpr uint32_t kTryMissionOptionName = 100406, kTryMissionOptionText = 100407;
constexpr const wchar_t* kTryMissionOptionLabel = L"Hard mode";

// What the game server made of the party's requests.
struct TryPartyState {
    uint32_t invites = 0;   // invitations heard
    bool joined = false;    // the partner is in the player's party
    uint32_t offers = 0;    // mission choices sent
    uint32_t chosenMap = 0, chosenOption = 0;  // the leader's choice taken, 0 none
    uint32_t handovers = 0;  // the party sent to the mission
    uint32_t refusals = 0;
};

// The texts of the party window and the mission choice, by string id.
void TryAddPartyTexts(std::map<uint32_t, std::wstring>* texts);
