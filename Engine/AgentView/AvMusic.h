#pragma once
#include "ConstMusic.h"
#include "ConstTable.h"
#include <cstdint>

// Combat music: once a second the danger of the hostiles around the camera
// is measured against the strength of the player's party, and the sound
// scripts' music state moves between exploration (0) and combat (2).
// Main event context only.

constexpr uint32_t kAvMusicCallbackId = 0x4f262824;
// Sound variables the music scripts read.
constexpr uint32_t kAvMusicVarGlow = 0xccbdd8bd;      // a glowing hostile was near at the end of combat
constexpr uint32_t kAvMusicVarHardFight = 0x44f40ce5;  // the ratio was at least 1.5
constexpr uint32_t kAvMusicVarCombat = 0x8f249bb0;
// The filter masks of the party's strength and of the danger.
constexpr uint32_t kAvMusicPartyMask = 0x1f981;
constexpr uint32_t kAvMusicDangerMask = 0x1f808;

// Registers the scripts' callback; shutdown removes it.
void AvMusicInit();
void AvMusicShutdown();
// Per time step, in seconds.
void AvMusicUpdate(float dt);
// A blow between the party and another: combat goes on.
void AvMusicCombatEvent();
// ids of the music-state table: the row's pair becomes the music state;
// other ids do nothing.
void AvMusicSetStateById(uint32_t id);
bool AvMusicInCombat();
// The danger over the strength, as last sampled (0 in towns).
float AvMusicGetRatio();
// The table AvMusicSetStateById reads (tests put their rows in its place).
ConstTable<ConstMusicState::CRow>& AvMusicStateTable();
