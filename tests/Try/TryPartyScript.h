#pragma once
// The game server's party scripts (TryParty.h says what they do), for
// TryServers.cpp: run on the game double's thread like the rest of its
// script.
#include "GameServerDouble.h"
#include "TryParty.h"
#include "TryServersLocal.h"

// A client message of the party area; false when it is none of the
// scripts' (the caller goes on with it).
bool TryPartyOnGame(TryServers::State* state, GameServerDouble& d, const AuthMessage& m);
// The character entered a map (after its party of one and the map's
// others): the outpost's partner stands by the entry, and a partner who
// joined is in the party again wherever she stands.
void TryPartyOnEnter(TryServers::State* state, GameServerDouble& g, uint32_t map);
