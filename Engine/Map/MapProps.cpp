/*
 * Forwards prop requests from the rest of the client to the current map's props context, found
 * through the map prop slot. Keyed calls first turn the key into an index. They do nothing, or
 * return 0, when the map has no props or no prop has the key. MapFindPropHit walks every prop
 * along a normalised ray, pairing a bounds test with a model test.
 */
#include "EdError.h"
#include "Map.h"
#include "MapLocal.h"
#include "Prop.h"
#include "Props.h"
#include <cmath>

// The map's props, as the rest of the client reaches them: by key (the
// gadgets) or by index, and the ray test against the props drawn.

static PropsContext* Props() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // callers ask MapIsLoaded first
    return static_cast<PropsContext*>(map->props);
}

// The prop the key names, or -1 (also without props).
static int32_t ByKey(PropsContext** context, uint32_t key) {
    *context = Props();
    return *context ? PropsFindByKey(*context, key) : -1;
}

uint32_t MapPropRestoreTexture(uint32_t key, uint32_t slot) {
    PropsContext* context;
    const int32_t index = ByKey(&context, key);
    // 0 when the key names no prop; otherwise whatever PropsRestoreTexture returns.
    return index < 0 ? 0 : PropsRestoreTexture(context, uint32_t(index), slot);
}

void MapPropPlaySequence(uint32_t key, uint32_t id, uint32_t flags) {
    PropsContext* context;
    if (const int32_t index = ByKey(&context, key); index >= 0)
        PropsPlaySequence(context, uint32_t(index), id, flags);
}

void MapPropSetTint(uint32_t key, uint32_t mode, const float parameters[4]) {
    PropsContext* context;
    if (const int32_t index = ByKey(&context, key); index >= 0)
        PropsSetTint(context, uint32_t(index), mode, parameters);
}

void MapPropSetCallback(uint32_t key, uintptr_t user, void (*callback)(HHandle, uintptr_t, uint32_t)) {
    PropsContext* context;
    if (const int32_t index = ByKey(&context, key); index >= 0)
        PropsSetCallback(context, uint32_t(index), user, callback);
}

const wchar_t* MapPropGetModelName(uint32_t index) {
    PropsContext* context = Props();
    // An index at or past the prop count gives null rather than reaching the props layer.
    return context && index < PropsGetCount(context) ? PropsGetModelName(context, index) : nullptr;
}

uint32_t MapPropsCycleDebugMode() {
    PropsContext* context = Props();
    return context ? PropsCycleDebugMode(context) : 0;
}

uint32_t MapFindPropHit(const float from[3], const float to[3], float* distance, uint32_t* prop) {
    ASSERT(from && to && distance && prop);
    // Cleared first so a miss reports prop 0; on entry *distance is the ray's longest reach.
    PropsContext* context = Props();
    *prop = 0;
    if (!context)
        return 0;
    float direction[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // A zero-length ray and one with NaN coordinates both fail here, since a NaN compares false.
    if (!(length > 0))
        return 0;
    // Normalised, so distances are in world units along the ray.
    for (float& d : direction)
        d /= length;
    uint32_t hit = 0;
    const uint32_t count = PropsGetCount(context);
    for (uint32_t i = 0; i < count; ++i) {
        // The bounds test only selects: the model test lowers the distance.
        float bound = *distance;
        if (PropsIntersectBounds(context, i, from, direction, &bound) &&
            PropsIntersectModel(context, i, from, direction, distance)) {
            // *prop ends as the last prop whose model test passed against the distance as lowered
            // so far.
            hit = 1;
            *prop = i;
        }
    }
    return hit;
}
