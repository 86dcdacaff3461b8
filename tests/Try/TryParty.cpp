#include "TryParty.h"
#include "TryPartyScript.h"
#include <winsock2.h>
#include <windows.h>
#include <cstdio>
#include <mutex>

static_assert(kTryMissionMap == kTryMap, "the party's mission is the first map's");

namespace {

// The party ids the server gives: the player's own party (as the entry
// sends it) and the partner's party of one.
constexpr uint32_t kOwnParty = 1, kPartnerParty = 2;
// A player's join flags: present.
constexpr uint32_t kPresent = 1;
// The refusal of a mission choice that does not fit the party's state,
// one of the party's own result codes.
constexpr uint32_t kChoiceRefused = 42;
// The handover's server key and value, as the travel's answer gives them.
constexpr uint32_t kServerKey = 0x51C0, kHandoverValue = 1;

// Whether the partner stands on the map the character is on: by the
// outpost's entry, or among the meadow maps' others.
bool PartnerHere(TryServers::State* state, GameServerWorld* partner) {
    if (!TryOtherPlayer(kTryPartner, partner))
        return false;
    return state->where.map == kTrySecondMap || state->others;
}

void Refuse(TryServers::State* state) {
    std::lock_guard<std::mutex> hold(state->lock);
    ++state->party.refusals;
}

// An invitation by name {wstr(20)}: only the partner, only on the map she
// stands on, only from a character on the map and only once. She takes it
// up at once.
void Invite(TryServers::State* state, GameServerDouble& d, const AuthMessage& m) {
    const std::wstring name = m.Text(4, 20);
    GameServerWorld partner;
    bool taken = false;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        ++state->party.invites;
        taken = state->enteredConnection == d.Connections() && name == kTryPartner && PartnerHere(state, &partner) &&
                !state->party.joined;
        if (taken)
            state->party.joined = true;
    }
    if (!taken) {
        fprintf(stderr, "The game server refuses the invitation of %ls\n", name.c_str());
        Refuse(state);
        return;
    }
    // Her party of one, which the invitation goes to and stands for.
    d.Send({0x1D7, kPartnerParty});
    d.Send({0x1D0, kPartnerParty, partner.player, kPresent});
    d.Send({0x1D8, kPartnerParty});
    d.Send({0x1C9, kPartnerParty});
    // Taken up: the invitation goes, and she is in the player's party.
    d.Send({0x1CB, kPartnerParty});
    d.Send({0x1D0, kOwnParty, partner.player, kPresent});
}

// The leader asks for the missions on the outpost: the choice of the one
// mission map with its one option.
void OfferMissions(TryServers::State* state, GameServerDouble& d) {
    bool offered = false;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        offered = state->enteredConnection == d.Connections() && state->where.map == kTrySecondMap;
        if (offered)
            ++state->party.offers;
    }
    if (!offered) {
        fprintf(stderr, "The game server refuses the missions asked for off the outpost\n");
        Refuse(state);
        return;
    }
    static const uint16_t kMaps[1] = {uint16_t(kTryMissionMap)};
    d.Send({0x1DC, 1, TryPtr(kMaps), 1, kTryMissionOption, kTryMissionOptionName, kTryMissionOptionText});
}

// The leader's choice {map (u16), option (u32), byte}: the map and the
// option offered, the byte 0; the party then goes to the mission map,
// handed over to its game server (this double again), which enters the
// character there in the map's chosen district.
void Choose(TryServers::State* state, GameServerDouble& d, const AuthMessage& m) {
    const uint32_t map = m.U32(0), option = m.U32(1), byte = m.U32(2);
    bool taken = false;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        const TryMapRecord* mission = state->Map(map);
        taken = state->enteredConnection == d.Connections() && state->party.offers > 0 && map == kTryMissionMap &&
                option == kTryMissionOption && byte == 0 && mission;
        if (taken) {
            state->party.chosenMap = map;
            state->party.chosenOption = option;
            ++state->party.handovers;
            state->destinationMap = map;
            state->destinationDistrict = mission->chosenDistrict;
        }
    }
    if (!taken) {
        fprintf(stderr, "The game server refuses the mission choice %u, option %u, %u\n", map, option, byte);
        Refuse(state);
        d.Send({0x1E8, kChoiceRefused});
        return;
    }
    const ExeNetAddr address = d.Address();
    d.Send({0x1AA, TryPtr(&address), kServerKey, 0, map, 0, kHandoverValue});
}

}  // namespace

bool TryPartyOnGame(TryServers::State* state, GameServerDouble& d, const AuthMessage& m) {
    switch (m.id) {
    case 0xA8:  // an invitation by name
        Invite(state, d, m);
        return true;
    case 0xA1:  // the missions asked for
        OfferMissions(state, d);
        return true;
    case 0xAD:  // a mission chosen
        Choose(state, d, m);
        return true;
    default:
        return false;
    }
}

void TryPartyOnEnter(TryServers::State* state, GameServerDouble& g, uint32_t map) {
    GameServerWorld partner;
    bool here = false, joined = false;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        here = PartnerHere(state, &partner);
        joined = state->party.joined;
    }
    if (!here)
        return;
    if (map == kTrySecondMap) {
        partner.map = map;
        g.Send(partner.Player());
        g.Send(partner.AgentCreation());
    }
    if (joined)
        g.Send({0x1D0, kOwnParty, partner.player, kPresent});
}

TryPartyState TryServers::Party() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->party;
}

void TryAddPartyTexts(std::map<uint32_t, std::wstring>* texts) {
    static const std::pair<uint32_t, const wchar_t*> kTexts[] = {
        // The party window's buttons, its invite button's tip and a
        // member's name that is not known.
        {1209, L"Kick"},
        {1211, L"Cancel Invite"},
        {1212, L"Leave"},
        {1214, L"Start"},
        {68602, L"Invite"},
        {704, L"Unknown"},
        {1221, L"%num1%"},
        {65933, L"Ready"},
        {68603, L"Not ready"},
        {39942, L"Leave the party"},
        // The mission choice: its caption, buttons, option label and the
        // entries of a choice left to chance.
        {836, L"Select Mission"},
        {31436, L"Enter Mission"},
        {31437, L"Enter Mission"},
        {837, L"Option:"},
        {838, L"Random"},
        {839, L"An option chosen at random."},
        {840, L"One of the missions, chosen at random."},
        {841, L"Random Mission"},
        // The line each entry's map art shows over it until the art draws.
        {691, L"Loading..."},
        {kTryMissionOptionName, kTryMissionOptionLabel},
        {kTryMissionOptionText, L"The foes are stronger and the rewards greater."},
    };
    for (const auto& [id, text] : kTexts)
        texts->emplace(id, text);
}
