/*
 * Stamps a character's sync time from the agent clock, never storing 0.
 */
#include "ChCliLocal.h"
#include "EdError.h"

void ChCliCharNoteSync(CharBase* base) {
    ASSERT(base);
    const uint32_t now = AgGetTime();
    base->syncTime = now ? now : 1;
}
