/*
 * Turns a character's footstep into a footstep sound and a footprint. It passes the map point,
 * step position, facing, scale and a picture kind to AvFootprintAdd.
 */
#include "AvChar.h"
#include "AvFoot.h"
#include "AvSound.h"
#include "EdError.h"

void AvFootCharStep(AvCharView* v, uint32_t foot, uint32_t surface, Vec3 position) {
    ASSERT(v && foot < 2);
    AvSoundCharFootstep(v, foot, surface, position);
    // Characters with appearance field 6 leave the first picture pair.
    const uint32_t kind = ((v->charFlags & kAvCharField6) ? 0 : 2) + foot;
    const AgPos point{v->position.x, v->position.y, v->plane, 0};
    AvFootprintAdd(point, position, {v->facing, v->scale, kind});
}
