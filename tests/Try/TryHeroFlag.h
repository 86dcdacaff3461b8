#pragma once
// A hero under the player's command on the try servers' instance, and the
// game server's side of the compass's hero flags:
//   - while given (TryServers::GiveHero), the character's entry on an
//     instance brings its hero as the game's server brings one: the hero in
//     the pool (0x73), activated with its agent (0x72), its agent named
//     (0x9C) and in the player's party (0x1C7); the compass then offers its
//     flag buttons and the party window lists it by its name;
//   - the flag for all heroes (0x1F {pos, plane}) and the flag of one hero
//     (0x1E {agent, pos, plane}) are taken when sent on the connection the
//     character entered on, on the instance, for the hero given, at a
//     point of plane 0 on the map's ground and within kTryFlagReach of
//     where the server has the character; each is answered as placed (0x67 and 0x66), which shows
//     the flag on the compass. Anything else is refused: counted and named
//     on the standard error.
// Also the content the flags are drawn with: the buttons' pictures (each
// state a disc of its own colour), their background (clear), the flag
// icons (flag 0 a magenta disc, flag 1 a cyan one), the pointers that
// carry a flag and the flags' models in the world (a pole with a pennant,
// in the icon's colour).
#include "GameServerDouble.h"
#include "TryContent.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The hero: its number in the pool, its agent on the map and the name the
// server gives that agent.
constexpr uint32_t kTryHeroId = 1, kTryHeroAgent = 30;
constexpr const wchar_t* kTryHeroName = L"Lysa Fenwick";
// The farthest from the character a flag is taken: the reach of a
// placement in the world.
constexpr float kTryFlagReach = 25000;

// A flag's height in the world, its pennant at the top.
constexpr float kTryFlagHeight = 70;

// The pictures' colours (0xRRGGBB) as the compass shows them: flag 0's and
// flag 1's icons, and the flag buttons when available, armed, placed and
// not available.
constexpr uint32_t kTryFlagAllColour = 0xFF20FF, kTryFlagHeroColour = 0x20FFFF;
constexpr uint32_t kTryFlagButtonColour = 0x2060E0, kTryFlagArmedColour = 0xFFE000;
constexpr uint32_t kTryFlagPlacedColour = 0x20C0A0, kTryFlagOffColour = 0x5000A0;

// A flag the game server placed: agent 0 for the flag of all heroes.
struct TryFlag {
    uint32_t agent;
    float x, y;
    uint32_t plane;
};

// What the game server made of the hero and its flags.
struct TryHeroState {
    bool give = false;          // the next entry on an instance brings the hero
    uint32_t given = 0;         // entries that brought it
    std::vector<TryFlag> flags;  // placed, in the order heard
    uint32_t refusals = 0;
};

void TryAddHeroFlagArt(std::vector<TryContentFile>* files);
// The flag buttons' tooltips, by string id.
void TryAddHeroFlagTexts(std::map<uint32_t, std::wstring>* texts);
