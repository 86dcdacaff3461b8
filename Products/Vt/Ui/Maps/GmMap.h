#pragma once
#include <cstdint>

// The world map's rules that other in-game windows share. Main event
// context only.

// Non-zero where every marker shows whatever the player has explored: on
// observer maps, and on maps whose constant record reveals them (map flag
// 0x40000) outside towns and outposts.
uint32_t GmMapIsRevealAll();
