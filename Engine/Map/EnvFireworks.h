#pragma once
#include "Array.h"
#include "Handle.h"
#include <cstdint>

// Night-sky fireworks over a map: rockets rise and burst into coloured
// spheres and rings, single flashes light the sky, and the last spark of
// each burst carries a directional light for its lifetime. Particles live
// in the map's sky view, whose origin lies under the camera: x and y are
// relative to the camera's ground position and z is the height, negative
// up. Each of the four layers is drawn as camera-facing quads from one
// dynamic vertex set with its own texture. Main thread only.

struct EnvFireworks;

constexpr uint32_t kEnvFireworksLayerCount = 4;

// Colours are bytes blue, green, red, alpha.
struct EnvParticle {
    float position[3];
    float velocity[3];
    float acceleration[3];
    float age;       // seconds
    float lifetime;  // seconds
    float startSize;
    float endSize;
    uint8_t colour[4];
    uint32_t carriesLight;
    float fadeIn;  // fractions of the lifetime
    float hold;
};
static_assert(sizeof(EnvParticle) == 68);

// textures: one name per layer; sound may be null. palette selects the
// first of the two palettes.
EnvFireworks* EnvFireworksCreate(const wchar_t* const textures[kEnvFireworksLayerCount], const wchar_t* sound,
                                 uint32_t palette);
void EnvFireworksDestroy(EnvFireworks* fireworks);
// view: the unit view direction.
void EnvFireworksUpdate(EnvFireworks* fireworks, float seconds, const float view[3]);
// Appends the model; the fireworks keep it (the list borrows it).
void EnvFireworksRender(EnvFireworks* fireworks, Array<HHandle>* renderList);
// Appends a copy; with lightRequest the copy carries the light when no
// other particle does.
void EnvFireworksEmit(EnvFireworks* fireworks, uint32_t layer, const EnvParticle* particle, uint32_t lightRequest);
