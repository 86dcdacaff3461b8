#pragma once
#include "Array.h"
#include "EnvFireworks.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// The fireworks' records, for the module and its tests.

class EnvFireworksEffect;

constexpr uint32_t kEnvFireworksSpawnRows = 3;
constexpr uint32_t kEnvFireworksMaxEffects = 20;

struct EnvFireworks {
    HHandle dynasets[kEnvFireworksLayerCount] = {};
    Array<EnvFireworksEffect*> effects{8};  // update order
    HHandle light = nullptr;
    uint32_t lightInUse = 0;
    HHandle model = nullptr;
    float spawnTimers[kEnvFireworksSpawnRows] = {};
    // Layer 0 flashes and ring sparks, 1 sphere sparks, 2 rocket trails;
    // nothing emits into layer 3.
    Array<EnvParticle> particles[kEnvFireworksLayerCount] = {Array<EnvParticle>(3), Array<EnvParticle>(3),
                                                             Array<EnvParticle>(3), Array<EnvParticle>(3)};
    HHandle sound = nullptr;
    uint32_t palette = 0;
};

// Every effect counts itself live from construction to destruction, across
// all fireworks objects.
class EnvFireworksEffect {
public:
    explicit EnvFireworksEffect(EnvFireworks* owner);
    virtual ~EnvFireworksEffect();
    // Nonzero while the effect goes on.
    virtual uint32_t Update(float seconds) = 0;

protected:
    EnvFireworks* owner;
};

class EnvFireworksFlash final : public EnvFireworksEffect {
public:
    using EnvFireworksEffect::EnvFireworksEffect;
    uint32_t Update(float seconds) override;
};

// A rocket rising from under its launch point, trailing smoke, then
// bursting there.
class EnvFireworksRocket : public EnvFireworksEffect {
public:
    explicit EnvFireworksRocket(EnvFireworks* owner);
    uint32_t Update(float seconds) override;

    Vec3 start;
    Vec3 end;
    float elapsed = 0;
    float trailClock = 0;

protected:
    virtual void Burst() = 0;
};

class EnvFireworksSphereBurst final : public EnvFireworksRocket {
public:
    using EnvFireworksRocket::EnvFireworksRocket;

protected:
    void Burst() override;
};

class EnvFireworksRingBurst final : public EnvFireworksRocket {
public:
    using EnvFireworksRocket::EnvFireworksRocket;

protected:
    void Burst() override;
};

uint32_t EnvFireworksLiveEffects();
// The layer's material over a texture (the caller closes both).
HHandle EnvFireworksLayerMaterial(uint32_t layer, HHandle texture);
// The layer's texture name (the last one given to EnvFireworksCreate).
const wchar_t* EnvFireworksLayerTexture(uint32_t layer);
