#pragma once
// Edge values the game server sends now and then while a random player
// drives the client (TryServers::SendEdge): each case names the message
// and the field it pushes to the edge of what the wire allows, and sends
// that on the game connection of a character on a map. The client must
// take every one without ending: refuse what it cannot use, keep the rest.
#include <cstdint>

class GameServerDouble;

struct TryEdgeCase {
    const char* message;  // "0x5D chat text"
    const char* field;    // "control characters"
    // Sends the case: own player and agent are the character's ids there.
    void (*send)(GameServerDouble& game, uint32_t ownPlayer, uint32_t ownAgent);
};

// The cases, in a fixed order: a seed picks among them by index.
const TryEdgeCase* TryEdgeCases(uint32_t* count);
