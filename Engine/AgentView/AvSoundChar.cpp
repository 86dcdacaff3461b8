#include "AvChar.h"
#include "AvCharEquip.h"
#include "AvSound.h"
#include "EdError.h"

// The character views' sounds: what a view knows of the event turned into
// the sound module's calls. The observed character's sounds are loud.

namespace {

bool Loud(const AvCharView* v) { return (v->charFlags & kAvCharObserved) != 0; }

uint32_t ArmourFlags(AvCharView* v, uint32_t slot) {
    auto flags = AvCharGetPlugins().armourSoundFlags;
    return flags ? flags(v, slot) : 0;
}

}  // namespace

void AvSoundCharWound(AvCharView* v, uint32_t strength) {
    ASSERT(v && strength >= 2 && strength <= 4);
    AvSoundPlayModelKey(v->model, strength, v->position, Loud(v));
}

void AvSoundCharImpact(AvCharView* attacker, const AvCharImpact& impact) {
    ASSERT(attacker);
    // The kind and the armour's flags come from the items' data: a kind
    // without sounds plays nothing, and a target without armour flags
    // sounds as the first damage type.
    if (impact.projectileKind >= kAvSoundKinds)
        return;
    const uint32_t mask = impact.armourFlags ? impact.armourFlags : 1;
    AvSoundPlayImpact(attacker->model, impact.projectileKind, mask, impact.position, impact.distance, impact.critical,
                      impact.targetDown, impact.observed);
}

void AvSoundCharInterrupt(AvCharView* v) {
    ASSERT(v);
    AvSoundPlayFixed(0, v->position, Loud(v));
}

void AvSoundCharEmote(AvCharView* v, uint32_t key, bool start) {
    ASSERT(v);
    AvSoundEmote(v->agentId, v->model, key, v->position, start);
}

void AvSoundCharFootstep(AvCharView* v, uint32_t foot, uint32_t surface, Vec3 position) {
    ASSERT(v && foot < 2);
    const bool loud = Loud(v);
    if (const uint32_t group = surface / 4)
        AvSoundPlaySelected(v->model, foot, AvCharGetProfession(v, 0), group, position, loud);
    // Legs and chest, each with its own armour sounds.
    AvSoundPlaySurface(1, ArmourFlags(v, 3), position, loud);
    AvSoundPlaySurface(0, ArmourFlags(v, 2), position, loud);
}

void AvSoundCharSpark(AvCharView* v) {
    ASSERT(v);
    if (!v->model)
        return;
    HModel weapon = AvCharGetWeaponModel(v, v->model);
    AvSoundPlayModelKey(weapon, 5, v->position, Loud(v));
    HandleCloseIfSet(weapon);
}

void AvSoundCharFlight(AvCharView* v, const AvCharLaunch& launch) {
    ASSERT(v);
    AvSoundPlaySwing(launch.origin, launch.target, launch.flightTime, Loud(v));
}
