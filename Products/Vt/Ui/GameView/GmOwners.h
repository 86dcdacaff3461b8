#pragma once
#include <cstdint>

// The per-game contexts that other in-game modules own (tournament, guild,
// help guide, observer, person labels) and the skill list module, as the
// in-game context resets and destroys them. The help guide's history is
// emptied and freed here; the entries of modules not yet built do nothing.
// Tests put recorders in their place.
struct GmOwnerHooks {
    void (*tournamentReset)();
    void (*guildReset)();
    void (*helpGuideReset)();
    void (*observerReset)();
    void (*personReset)();
    void (*skillListReset)();
    void (*tournamentDestroy)();
    void (*guildDestroy)();
    void (*helpGuideDestroy)();
    void (*observerDestroy)();
    void (*personDestroy)();
};

const GmOwnerHooks* GmGetOwnerHooks();
// null puts the real ones back.
void GmSetOwnerHooks(const GmOwnerHooks* hooks);
