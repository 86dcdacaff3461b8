#include "EdError.h"
#include "Env.h"
#include "EnvFireworks.h"
#include "EnvSky.h"

// The environment's side of the fireworks: while they run, the default
// environment holds night settings and the saved copy holds what they
// replaced (with references of its own on its names).

void EnvFireworksStart(EnvContext* context, const wchar_t* const textures[4], const wchar_t* skyTexture,
                       const wchar_t* sound, uint32_t palette) {
    ASSERT(context && textures);
    if (context->fireworks)
        return;
    context->fireworks = EnvFireworksCreate(textures, sound, palette);
    EnvRecord& night = context->defaultRegion.record;
    context->savedDefault = night;
    EnvRecordAddRefs(&context->savedDefault);
    // Colour bytes blue, green, red.
    night.light.ambient[0] = 118;
    night.light.ambient[1] = 116;
    night.light.ambient[2] = 105;
    night.light.ambientIntensity = 0.2f;
    night.light.sun[0] = 255;
    night.light.sun[1] = 127;
    night.light.sun[2] = 118;
    night.light.sunIntensity = 0.896094f;
    night.sky.sunSize = 0;
    night.sky.hazeRange = 1.0f;
    night.post.level = 0.6f;
    night.fog.colour[0] = night.fog.colour[1] = night.fog.colour[2] = 0;
    for (uint32_t i = 1; i < 3; ++i) {
        EnvNameRelease(night.sky.textures[i]);
        night.sky.textures[i] = nullptr;
    }
    context->skyKey = -2;
    // Without a device there is no sky to load it into.
    if (context->sky && skyTexture)
        EnvSkyPreloadTexture(context->sky, skyTexture);
}

void EnvFireworksStop(EnvContext* context) {
    ASSERT(context);
    if (!context->fireworks)
        return;
    EnvFireworksDestroy(context->fireworks);
    context->fireworks = nullptr;
    EnvRecordReleaseNames(&context->defaultRegion.record);
    context->defaultRegion.record = context->savedDefault;  // its references move with it
    context->savedDefault = {};
    context->skyKey = -2;
}

void EnvFireworksRenderRunning(EnvContext* context, Array<HHandle>* list) {
    ASSERT(context && list);
    if (context->fireworks)
        EnvFireworksRender(context->fireworks, list);
}
