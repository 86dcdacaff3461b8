#pragma once
#include "Agent.h"
#include "Handle.h"
#include <cstdint>

// Effects planted on the ground by the player's commands: the marker of
// the last move command and up to eight numbered flags (a party's hero
// flags). Both are ghost effects; nothing is planted while the views are
// hidden. Main event context only.

// What the markers need of the ghost effects; the ghost module fills it
// when it starts. Left null, no marker is planted (the calls answer false).
// The ghosts stay the ghost module's: its shutdown, which comes before the
// markers', frees them, so the markers' shutdown only forgets theirs.
struct AvMarkerGhostOps {
    // A ghost of the model file standing on the ground at the point, playing
    // its default sequence for the seconds (0 its own length, +infinity until
    // ended); null when it cannot be made.
    HHandle (*create)(uint32_t file, const AgPos& at, float seconds);
    // Called once, when the ghost's seconds are over (not when it is ended).
    void (*setEndCallback)(HHandle ghost, void (*onEnd)(HHandle ghost));
    // Ends it at once; the handle is the ghost module's no more.
    void (*end)(HHandle ghost);
    // Asks for the model file ahead of its first ghost, which create refuses
    // while the file is on its way.
    void (*readAhead)(uint32_t file);
};
AvMarkerGhostOps& AvMarkerGetGhostOps();

constexpr uint32_t kAvMoveMarkerFile = 9097;
constexpr uint32_t kAvFlagCount = 8;

// Removes the previous marker; while the views are shown plants a new one
// at the point. False when none was planted.
bool AvPlaceMoveMarker(const AgPos& at);
// The marker now standing, or null.
HHandle AvGetMoveMarker();
// Ends the marker, if any.
void AvMoveMarkerClear();
// Forgets the marker without ending it (the views' shutdown).
void AvMoveMarkerForget();

// index 0-7 (asserted): the flag of that index moves to the point. False
// while the views are hidden or when no ghost could be made.
bool AvFlagPlace(uint32_t index, const AgPos& at);
void AvFlagRemove(uint32_t index);
// The flag's ghost, or null.
HHandle AvFlagGet(uint32_t index);
uint32_t AvFlagFile(uint32_t index);
// Asks for every flag's model file ahead (each file once), so that a flag
// placed once they are in stands at once: the one placed while its file is
// on its way is not planted. Nothing without the ghosts' readAhead.
void AvFlagReadAhead();
// Forgets every flag without ending it (the views' shutdown).
void AvFlagShutdown();
