#pragma once
#include <cstdint>

// The guild client's calls that the map client makes around a game.
// Whole reset before a reconnect (broadcasts 0x100000CA once the records
// exist); the own guild's index and rank cleared on a new connection; the
// map's guild state dropped at game end.
void GuCliReset();
void GuCliClearOwnIndex();
void GuCliClearForMap();
// The highest guild notice value seen, sent with every connect.
uint32_t GuCliGetHighestNotice();
