#pragma once
// The game server's hero and flag scripts (TryHeroFlag.h says what they
// do), for TryServers.cpp: run on the game double's thread like the rest of
// its script.
#include "GameServerDouble.h"
#include "TryHeroFlag.h"
#include "TryServersLocal.h"

// A client message of the flags; false when it is none of the scripts'
// (the caller goes on with it).
bool TryHeroOnGame(TryServers::State* state, GameServerDouble& d, const AuthMessage& m);
// The character of that player number entered a map (after its party of
// one): on an instance, the hero while one is given.
void TryHeroOnEnter(TryServers::State* state, GameServerDouble& g, uint32_t map, uint32_t player);
