#include "EdError.h"
#include "Env.h"
#include "Map.h"
#include "MapLocal.h"
#include "Prop.h"

static EnvContext* Environment() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // callers ask MapIsLoaded first
    return static_cast<EnvContext*>(map->environment);
}

void MapEnvFade(uint32_t target, uint32_t source, float seconds) {
    if (EnvContext* context = Environment())
        EnvFade(context, target, source, seconds);
}

uint32_t MapGetWaterKind() {
    EnvContext* context = Environment();
    return context ? EnvGetWaterKind(context) : 1;
}
