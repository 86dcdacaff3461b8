#pragma once
#include "MdlApi.h"
#include "RtlMath.h"
#include <cstdint>

// The positioned sounds of agent events: weapon impacts by impact kind and
// damage type (with variations from the sounds a model lists under a key),
// footsteps and armour on the ground, swings, and the fixed, file and
// scripted sounds of the other view modules. Every sound is fire and
// forget. "loud" raises the sound's priority (the observed agent's). A
// model may be null: it then lists no sounds. Main event context only.

constexpr uint32_t kAvSoundKinds = 15;  // impact kinds 0-14
constexpr uint32_t kAvSoundSelectedKeys = 240;

// The views' start and shutdown: the impact-rate counter and the emote
// sounds still playing.
void AvSoundInit();
void AvSoundShutdown();

// The impact kind of an attack type.
uint32_t AvSoundImpactKind(uint32_t attackType);
// kind below 15 and a non-zero damage mask (asserted). range: the sound's
// reference distance, 0 the default. event1 and event2 tell the sound's
// script of a critical hit and of a fallen target.
void AvSoundPlayImpact(HModel model, uint32_t kind, uint32_t damageMask, Vec3 point, float range, bool event1,
                       bool event2, bool loud);
// kind 0 or 1; the first of the surface bits found plays. Skipped at sound
// quality 0, and below quality 2 unless loud.
void AvSoundPlaySurface(uint32_t kind, uint32_t bits, Vec3 point, bool loud);
// At nine tenths of the way from from to to; the speed tells the sound's
// script how fast the swing goes.
void AvSoundPlaySwing(Vec3 from, Vec3 to, float speed, bool loud);
// index 0-5 (asserted): the model's sound for that key.
void AvSoundPlayModelKey(HModel model, uint32_t index, Vec3 point, bool loud);
// index 0 (asserted).
void AvSoundPlayFixed(uint32_t index, Vec3 point, bool loud);
void AvSoundPlayFile(uint32_t file, Vec3 point, bool loud);
// b non-zero (asserted); a 0 counts as 2. Nothing when the table has no
// key for the three.
void AvSoundPlaySelected(HModel model, uint32_t index, uint32_t a, uint32_t b, Vec3 point, bool loud);
// The key AvSoundPlaySelected looks up, 0 when outside the table.
uint32_t AvSoundSelectedKey(uint32_t index, uint32_t a, uint32_t b);
void AvSoundPlayScripted(uint32_t a, uint32_t b, uint32_t c, Vec3 point, bool loud);

// The model keys of AvSoundPlayModelKey's indices and of a damage bit's
// two tries.
uint32_t AvSoundModelKey(uint32_t index);
uint32_t AvSoundDamageKey(uint32_t bit, uint32_t which);
constexpr uint32_t kAvSoundFallbackDamageKey = 0x371374d6;

// The views' emote sound of an agent: the model's sound for the key starts
// (stopping the one before) or stops.
void AvSoundEmote(uint32_t agent, HModel model, uint32_t key, Vec3 point, bool start);

// The character views' sounds (their AvCharPlugins entries).
class AvCharView;
struct AvCharImpact;
void AvSoundCharWound(AvCharView* view, uint32_t strength);
void AvSoundCharImpact(AvCharView* attacker, const AvCharImpact& impact);
void AvSoundCharInterrupt(AvCharView* view);
void AvSoundCharEmote(AvCharView* view, uint32_t key, bool start);
// The weapon's spark: the weapon model's sound of key 5 at the character.
void AvSoundCharSpark(AvCharView* view);
// A bow's shot whistling along its flight.
struct AvCharLaunch;
void AvSoundCharFlight(AvCharView* view, const AvCharLaunch& launch);
// The footstep's sounds: the foot on the surface and the armour.
void AvSoundCharFootstep(AvCharView* view, uint32_t foot, uint32_t surface, Vec3 position);
