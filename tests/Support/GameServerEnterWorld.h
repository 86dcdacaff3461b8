#pragma once
#include "GameServerDouble.h"
#include <cstdint>
#include <cstring>
#include <vector>

// The game double's scripted entry of the player's character into the
// world, in the double's word form (pos as two float words, a wstr as a
// pointer to its text, a blob as a pointer to its bytes):
//   map entry 0x1A9    the player's number, the map and its file, where the
//                      character stands;
//   agent 0x21         the character's agent, type 1, keyed 0x30000000 +
//                      the player number, in the group given;
//   character 0x59     the player's record naming that agent;
//   agent 0x23         the control flags (bit 0 control, bit 1 a fresh own
//                      character).
// The client answers the map entry by loading the map; the agent comes
// after that.
struct GameServerWorld {
    uint32_t player = 3;
    uint32_t map = 40;
    uint32_t missionMap = 1;
    uint32_t district = 2;
    uint32_t language = 4;
    uint32_t fileId = 0x20000;
    float x = 100.5f, y = -25.25f;
    uint32_t plane = 0;
    const wchar_t* name = L"Kestrel";
    uint8_t serverTime[8] = {};
    uint32_t agent = 10;
    uint32_t group = 0;
    uint32_t agentTime = 0;  // the agents' server time at the creation
    uint32_t appearance = 0;

    static uintptr_t Bits(float f) {
        uint32_t w;
        std::memcpy(&w, &f, sizeof w);
        return w;
    }
    uint32_t Key() const { return 0x30000000 + player; }

    // The map info that goes before a map's manifest: player, map, kind,
    // district, language, no entry flag.
    std::vector<uintptr_t> MapInfo() const { return {0x19E, player, map, missionMap, district, language, 0}; }
    std::vector<uintptr_t> MapEntry() const {
        return {0x1A9,   player,  map,       missionMap, district, language, 0, fileId, Bits(x), Bits(y), plane,
                128,     0,       reinterpret_cast<uintptr_t>(name), reinterpret_cast<uintptr_t>(serverTime)};
    }
    // Facing +x, walking at 200 units a second, radius 20.
    std::vector<uintptr_t> AgentCreation() const {
        return {0x21,     agent,    Key(),    1,     1,     Bits(x),   Bits(y),   plane, Bits(1), Bits(0),
                1,        Bits(200), Bits(1), Bits(20), group, Bits(10), 0,        0,     agentTime, 0,
                Bits(0),  Bits(0),  Bits(0),  Bits(0), 0,     0,         Bits(0),   Bits(0), 0};
    }
    // Player, agent, appearance, secondary, flags, unused, name.
    std::vector<uintptr_t> Player() const {
        return {0x59, player, agent, appearance, 0, 0, 0, reinterpret_cast<uintptr_t>(name)};
    }
    std::vector<uintptr_t> Control(uint32_t flags) const { return {0x23, agent, flags}; }
};

// The map entry; the client loads the map in answer.
inline void GameServerEnterMap(GameServerDouble& game, const GameServerWorld& world) { game.Send(world.MapEntry()); }
// The character's agent and its control. The player's record (0x59) goes
// with them when playerRecord is set: the client must have the character
// area's receive rows for it, or the connection fails on the message.
inline void GameServerEnterCharacter(GameServerDouble& game, const GameServerWorld& world, bool playerRecord,
                                     uint32_t controlFlags = 3) {
    game.Send(world.AgentCreation());
    if (playerRecord)
        game.Send(world.Player());
    game.Send(world.Control(controlFlags));
}
