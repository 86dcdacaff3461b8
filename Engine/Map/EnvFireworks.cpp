/*
 * Runs a fireworks display whose particles are drawn as camera-facing quads, one dynaset and
 * material per layer, all inside one model. EnvFireworksUpdate counts down the spawn timers to
 * create flash, ring-burst and sphere-burst effects. It then ages and moves every particle, lets
 * each effect emit new particles through EnvFireworksEmit, and finally rebuilds every layer's
 * dynaset from its particle array. One directional light is given to at most one particle at a
 * time and follows it until that particle expires. The layer table and the live-effect count are
 * globals shared by every EnvFireworks.
 */
#include "EnvFireworksLocal.h"
#include "EdError.h"
#include "GrDyn.h"
#include "GrLight.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Random.h"
#include "SndApi.h"
#include "Str.h"
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// Vertex format 265: position, colour, one pair of texture coordinates.
constexpr GrFvf kFireworksFvf = 0x109;
// Matches vertex format 265: 12 bytes of position, 4 of colour and 8 of texture coordinates make
// the 24 bytes checked below.
struct FireworksVertex {
    float x, y, z;
    uint8_t colour[4];  // blue, green, red, alpha
    float u, v;
};
static_assert(sizeof(FireworksVertex) == 24);

// Per layer the stage operation (its kind: 4 adds the texture by its
// alpha, 7 blends it over what is behind) and the texture name.
struct LayerRow {
    uint32_t kind;
    wchar_t texture[260];
};
// Shared by every EnvFireworks. EnvFireworksCreate overwrites the names, and
// EnvFireworksLayerMaterial and EnvFireworksLayerTexture read whatever the latest call left. Of
// the four rows, only row 2 has kind 7, so it alone sorts in class 9.
LayerRow s_layers[kEnvFireworksLayerCount] = {{4, {}}, {4, {}}, {7, {}}, {4, {}}};
// The material class (sort order): the blended trails draw in class 9,
// before the added sparks and flashes in class 10.
constexpr uint32_t kTrailKind = 7;
constexpr uint32_t kTrailClass = 9;
constexpr uint32_t kOtherClass = 10;
// The stage takes the vertex colour (the particle's palette colour, 0x20)
// and the draw item's alpha as well as the texture's.
constexpr uint32_t kItemAlphaStage = 0x32;

enum : uint32_t { kLayerFlash = 0, kLayerSphere = 1, kLayerTrail = 2 };

// On expiry, a spawn timer is reset to (a + (b - a) * r1) * r2 using two random draws, and make
// builds the effect.
struct SpawnRow {
    float a, b;
    EnvFireworksEffect* (*make)(EnvFireworks* owner);
};
// Flash row example: r1 = 0.5 and r2 = 0.5 give (5 - 4 * 0.5) * 0.5 = 1.5 s until the next flash.
// Spawn indexes this table and spawnTimers with the same k.
const SpawnRow kSpawnRows[] = {
    {5.0f, 1.0f, [](EnvFireworks* f) -> EnvFireworksEffect* { return new EnvFireworksFlash(f); }},
    {3.0f, 0.25f, [](EnvFireworks* f) -> EnvFireworksEffect* { return new EnvFireworksRingBurst(f); }},
    {3.0f, 0.5f, [](EnvFireworks* f) -> EnvFireworksEffect* { return new EnvFireworksSphereBurst(f); }},
};
static_assert(std::size(kSpawnRows) == kEnvFireworksSpawnRows);

constexpr float kPi = 3.14159265358979f;
constexpr float kFlashLifetime = 0.6f;
constexpr float kFlashStartSize = 250, kFlashEndSize = 5000;
constexpr float kRiseTime = 1.0f;
constexpr float kTrailsPerRise = 40;
constexpr float kTrailStartSize = 100, kTrailEndSize = 2000, kTrailLifetime = 2.0f;
// Applied through the vertex colour's alpha, so a fully faded-in trail draws at 48/255.
constexpr uint8_t kTrailAlpha = 48;
constexpr uint32_t kSphereSparks = 100;
constexpr float kSparkLifetime = 2.0f;
constexpr float kSphereStartSize = 100, kSphereEndSize = 1000, kSphereSpeed = 2000;
constexpr uint32_t kRingSparks = 60;
constexpr float kRingStartSize = 100, kRingEndSize = 500, kRingSpeedLow = 1200, kRingSpeedHigh = 2500;
constexpr float kLightFactor = 2.0f;
constexpr float kLaunchRadius = 14036;

// Two palettes of six entries each, in the vertex colour order blue, green, red, alpha.
// PaletteEntry picks the table.
const uint8_t kPalettes[2][6][4] = {
    {{0x5a, 0x87, 0x21, 0xff}, {0xe6, 0xff, 0x07, 0xff}, {0x3f, 0xc8, 0x4c, 0xff},
     {0x06, 0x89, 0x29, 0xff}, {0x83, 0xb9, 0x2c, 0xff}, {0x90, 0x69, 0xa3, 0xff}},
    {{0xff, 0xf7, 0x10, 0xff}, {0xe9, 0x96, 0x00, 0xff}, {0xff, 0xd3, 0x00, 0xff},
     {0x00, 0x45, 0xee, 0xff}, {0x00, 0x29, 0xc8, 0xff}, {0x00, 0x9e, 0xf7, 0xff}},
};

// Counts effects that have been constructed and not yet destroyed, across every EnvFireworks.
uint32_t s_liveEffects;

// Exact unit length (the quads' sides depend on it); zero stays zero.
Vec3 Unit(Vec3 v) {
    const float length = std::sqrt(Vec3Dot(v, v));
    return length > 0 ? Vec3Scale(v, 1 / length) : v;
}

// a lies in -pi..0, so the point's y is never positive, and the horizontal distance from the
// origin is always kLaunchRadius. b in pi/16..2pi/5 gives z from about -2739 to -13349, above the
// rocket's start at z 0.
Vec3 LaunchPoint() {
    const float a = RandomFloatRange(-kPi, 0);
    const float b = RandomFloatRange(kPi / 16, 2 * kPi / 5);
    return {std::cos(a) * kLaunchRadius, std::sin(a) * kLaunchRadius, -std::sin(b) * kLaunchRadius};
}

// Drawn z first; a direction too short to turn is straight up.
Vec3 RandomDirection() {
    // Each coordinate is rand() mapped to about -1..1. The result is not unit length, so callers
    // pass it through Unit.
    const float z = float(rand()) * 2 / 32767 - 1;
    const float y = float(rand()) * 2 / 32767 - 1;
    const float x = float(rand()) * 2 / 32767 - 1;
    if (x * x + y * y + z * z < 0.01f)
        return {0, 0, -1};
    return {x, y, z};
}

EnvParticle Particle(Vec3 at, Vec3 velocity, float lifetime, float startSize, float endSize, const uint8_t colour[4],
                     float fadeIn, float hold) {
    // Starting from a zeroed particle leaves age, acceleration and carriesLight at zero. fadeIn
    // and hold are fractions of the lifetime, read by Alpha.
    EnvParticle p = {};
    p.position[0] = at.x;
    p.position[1] = at.y;
    p.position[2] = at.z;
    p.velocity[0] = velocity.x;
    p.velocity[1] = velocity.y;
    p.velocity[2] = velocity.z;
    p.lifetime = lifetime;
    p.startSize = startSize;
    p.endSize = endSize;
    for (int i = 0; i < 4; ++i)
        p.colour[i] = colour[i];
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

const uint8_t kWhite[4] = {0xff, 0xff, 0xff, 0xff};
const uint8_t kTrailColour[4] = {0xff, 0xff, 0xff, kTrailAlpha};

const uint8_t* PaletteEntry(const EnvFireworks* f) {
    // A nonzero palette picks table 0 and zero picks table 1; the entry is one of six, chosen at
    // random.
    return kPalettes[f->palette ? 0 : 1][rand() % 6];
}

}  // namespace

EnvFireworksEffect::EnvFireworksEffect(EnvFireworks* o) : owner(o) {
    // Construction and destruction keep s_liveEffects in step, so deleting an effect frees room
    // for Spawn.
    ++s_liveEffects;
}

EnvFireworksEffect::~EnvFireworksEffect() {
    --s_liveEffects;
}

uint32_t EnvFireworksLiveEffects() {
    return s_liveEffects;
}

HGrMaterial EnvFireworksLayerMaterial(uint32_t layer, HGrTexture texture) {
    ASSERT(layer < kEnvFireworksLayerCount && texture);
    const uint32_t op = s_layers[layer].kind;
    // Kind 7 sorts in class 9, ahead of class 10 for every other kind. The single stage uses
    // kItemAlphaStage, with no sets, no transforms and no material flags.
    const uint32_t sortOrder = op == kTrailKind ? kTrailClass : kOtherClass;
    return GrMaterialCreate(1, &texture, &op, &kItemAlphaStage, nullptr, nullptr, 0, sortOrder);
}

const wchar_t* EnvFireworksLayerTexture(uint32_t layer) {
    ASSERT(layer < kEnvFireworksLayerCount);
    return s_layers[layer].texture;
}

// Emits one flash at a random launch point and asks for the light. It returns 0, so
// EnvFireworksUpdate deletes it after this single update.
uint32_t EnvFireworksFlash::Update(float) {
    const EnvParticle p =
        Particle(LaunchPoint(), {0, 0, 0}, kFlashLifetime, kFlashStartSize, kFlashEndSize, kWhite, 0.1f, 0);
    EnvFireworksEmit(owner, kLayerFlash, &p, 1);
    return 0;
}

EnvFireworksRocket::EnvFireworksRocket(EnvFireworks* o) : EnvFireworksEffect(o) {
    // The rocket rises straight up from z 0, beneath its launch point, to the launch point.
    end = LaunchPoint();
    start = {end.x, end.y, 0};
}

uint32_t EnvFireworksRocket::Update(float seconds) {
    elapsed += seconds;
    // f is the fraction of the rise completed, held at 1 once kRiseTime has passed.
    const float f = std::fmin(elapsed / kRiseTime, 1);
    const Vec3 at = Vec3Add(start, Vec3Scale(Vec3Sub(end, start), f));
    trailClock += seconds;
    // At most one trail puff per 1/40 s. The clock restarts at 0 rather than carrying the excess,
    // so at 0.0167 s per update a puff comes every second update.
    if (trailClock > kRiseTime / kTrailsPerRise) {
        trailClock = 0;
        const EnvParticle p =
            Particle(at, {0, 0, 0}, kTrailLifetime, kTrailStartSize, kTrailEndSize, kTrailColour, 0.1f, 0.4f);
        EnvFireworksEmit(owner, kLayerTrail, &p, 0);
    }
    // Exactly at the rise time the rocket ends without a burst.
    if (elapsed > kRiseTime)
        Burst();
    // Returning 0 on the update that passes kRiseTime removes the rocket right after its burst, so
    // Burst runs once.
    return elapsed < kRiseTime ? 1 : 0;
}

// Emits 99 moving sparks at speed 2000, then one zero-size, motionless particle of the same colour
// that asks for the light. The light thus comes from the burst point without a visible quad.
void EnvFireworksSphereBurst::Burst() {
    const uint8_t* colour = PaletteEntry(owner);
    for (uint32_t i = 0; i + 1 < kSphereSparks; ++i) {
        const Vec3 velocity = Vec3Scale(Unit(RandomDirection()), kSphereSpeed);
        const EnvParticle p =
            Particle(end, velocity, kSparkLifetime, kSphereStartSize, kSphereEndSize, colour, 0.1f, 0.3f);
        EnvFireworksEmit(owner, kLayerSphere, &p, 0);
    }
    const EnvParticle last = Particle(end, {0, 0, 0}, kSparkLifetime, 0, 0, colour, 0.1f, 0.3f);
    EnvFireworksEmit(owner, kLayerSphere, &last, 1);
}

void EnvFireworksRingBurst::Burst() {
    // One draw r sets both the spark speed, 1200 to 2500, and the flash's end size, 5000 * (0.8 +
    // 0.7 r). For example, r = 0.5 gives speed 1850 and end size 5750.
    const float r = RandomFloat();
    const float speed = kRingSpeedLow + (kRingSpeedHigh - kRingSpeedLow) * r;
    const Vec3 axis = Unit(RandomDirection());
    const float fadeIn = RandomFloatRange(0.05f, 0.15f);
    const float hold = RandomFloatRange(0, 0.6f);
    const EnvParticle flash = Particle(end, {0, 0, 0}, kFlashLifetime, kFlashStartSize,
                                       kFlashEndSize * (0.8f + 0.7f * r), kWhite, fadeIn, hold);
    EnvFireworksEmit(owner, kLayerFlash, &flash, 0);
    const uint8_t* colour = PaletteEntry(owner);
    // Ring sparks share the flash layer.
    for (uint32_t i = 0; i + 1 < kRingSparks; ++i) {
        Vec3 d = Unit(RandomDirection());
        // A direction within about 18 degrees of the axis (dot of at least 0.95) is drawn once
        // more; the second draw is kept whatever it is.
        if (Vec3Dot(d, axis) >= 0.95f)
            d = Unit(RandomDirection());
        // Removing the axis component leaves a direction in the ring's plane, and Unit rescales it
        // so the spark moves at exactly speed. A direction parallel to the axis gives a motionless
        // spark.
        const Vec3 across = Vec3Sub(d, Vec3Scale(axis, Vec3Dot(d, axis)));
        const EnvParticle p = Particle(end, Vec3Scale(Unit(across), speed), kSparkLifetime, kRingStartSize,
                                       kRingEndSize, colour, 0.1f, 0.3f);
        EnvFireworksEmit(owner, kLayerFlash, &p, 0);
    }
    // The ring's light-carrying particle, zero-sized like the sphere's.
    const EnvParticle last = Particle(end, {0, 0, 0}, kSparkLifetime, 0, 0, colour, 0.1f, 0.3f);
    EnvFireworksEmit(owner, kLayerFlash, &last, 1);
}

EnvFireworks* EnvFireworksCreate(const wchar_t* const textures[kEnvFireworksLayerCount], const wchar_t* sound,
                                 uint32_t palette) {
    ASSERT(textures);
    auto* f = new EnvFireworks;
    f->palette = palette;
    for (uint32_t i = 0; i < kEnvFireworksLayerCount; ++i) {
        ASSERT(textures[i]);
        // Each name is copied into the shared layer table, truncated to its 260 wide characters.
        StrCopyW(s_layers[i].texture, textures[i], uint32_t(std::size(s_layers[i].texture)));
    }
    static const uint8_t kBlack[3] = {0, 0, 0};
    // The light starts black, and its direction changes only while a particle carries it, so it
    // stays dark until a burst.
    f->light = GrLightCreate(kGrLightDirectional, kBlack, 0);
    GrLightSetVector(f->light, {0, 0, 1}, 0);

    HGrMaterial materials[kEnvFireworksLayerCount] = {};
    for (uint32_t i = 0; i < kEnvFireworksLayerCount; ++i) {
        // One dynaset per layer; each is drawn with its own layer material in the single model.
        f->dynasets[i] = GrDynasetCreate(kFireworksFvf, 0);
        HGrTexture texture = GrTextureLoad(s_layers[i].texture, 0);
        ASSERT(texture);  // a load by name always gives a handle
        materials[i] = EnvFireworksLayerMaterial(i, texture);
        ASSERT(materials[i]);
        HandleClose(texture);
    }
    f->model = GrModelCreate(kEnvFireworksLayerCount, f->dynasets, materials, nullptr, nullptr);
    // The local material handles are closed once the model is created.
    for (HGrMaterial m : materials)
        HandleClose(m);
    // The world transform is set to identity once, so particle positions serve directly as world
    // coordinates.
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(f->model, 0);
    GrTransformPop(kGrTransformWorld, 1);

    // The sound is optional; EnvFireworksDestroy closes its handle only if it is set.
    if (sound)
        f->sound = SndPlay(sound, 1);
    return f;
}

void EnvFireworksDestroy(EnvFireworks* f) {
    ASSERT(f);
    // Deleting the effects lowers s_liveEffects.
    for (EnvFireworksEffect* e : f->effects)
        delete e;
    f->effects.Free();
    HandleClose(f->model);
    for (HHandle d : f->dynasets)
        HandleClose(d);
    HandleClose(f->light);
    HandleCloseIfSet(f->sound);
    delete f;
}

void EnvFireworksEmit(EnvFireworks* f, uint32_t layer, const EnvParticle* particle, uint32_t lightRequest) {
    ASSERT(f && particle && layer < kEnvFireworksLayerCount);
    EnvParticle* copy = f->particles[layer].Add(*particle);
    // The light goes to the first particle that asks while no particle holds it. Later requests
    // are dropped, not queued.
    if (lightRequest && !f->lightInUse) {
        f->lightInUse = 1;
        copy->carriesLight = 1;
    }
}

void EnvFireworksRender(EnvFireworks* f, Array<HHandle>* renderList) {
    ASSERT(f && renderList);
    renderList->Add(f->model);
}

// Each row counts its timer down by seconds. At zero or below, it resets the timer and makes
// exactly one effect, even after a long step that covered several intervals.
static void Spawn(EnvFireworks* f, float seconds) {
    for (uint32_t k = 0; k < kEnvFireworksSpawnRows; ++k) {
        const SpawnRow& row = kSpawnRows[k];
        f->spawnTimers[k] -= seconds;
        if (f->spawnTimers[k] > 0)
            continue;
        const float r1 = RandomFloat();
        const float r2 = RandomFloat();
        f->spawnTimers[k] = (row.a + (row.b - row.a) * r1) * r2;
        EnvFireworksEffect* effect = row.make(f);
        // The check runs after construction, so the new effect is already counted. It is kept only
        // if that count stays below kEnvFireworksMaxEffects; otherwise it is deleted at once.
        if (s_liveEffects < kEnvFireworksMaxEffects)
            f->effects.Add(effect);
        else
            delete effect;
    }
}

// Ages every particle, drops those past their lifetime and moves the rest, widening min and max
// over the particles that survive.
static void Age(EnvFireworks* f, float seconds, Vec3* min, Vec3* max) {
    static const uint8_t kBlack[3] = {0, 0, 0};
    for (Array<EnvParticle>& layer : f->particles) {
        // Walking down from the end lets an entry be removed without the loop reaching past the
        // shrunken count.
        for (uint32_t i = layer.Count(); i--;) {
            EnvParticle& p = layer[i];
            p.age += seconds;
            if (p.age > p.lifetime) {
                // When the light carrier expires, the light is blacked out and freed for the next
                // request.
                if (p.carriesLight) {
                    GrLightSetColor(f->light, kBlack, 0);
                    f->lightInUse = 0;
                }
                layer.RemoveAtUnordered(i);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                // Constant-acceleration step. Particle leaves acceleration at zero, so particles
                // move in straight lines at their emitted velocity.
                p.position[c] += seconds * (p.velocity[c] + 0.5f * p.acceleration[c] * seconds);
                p.velocity[c] += p.acceleration[c] * seconds;
            }
            min->x = std::fmin(min->x, p.position[0]);
            min->y = std::fmin(min->y, p.position[1]);
            min->z = std::fmin(min->z, p.position[2]);
            max->x = std::fmax(max->x, p.position[0]);
            max->y = std::fmax(max->y, p.position[1]);
            max->z = std::fmax(max->z, p.position[2]);
        }
    }
}

// Opaque from the fade-in to the end of the hold, linear on either side.
static float Alpha(const EnvParticle& p, float t) {
    // t is the normalised age. With fadeIn 0.1 and hold 0.3: t 0.05 gives 0.5, t 0.3 gives 1, t
    // 0.7 gives 1 - 0.3 / 0.6 = 0.5, and t 1 gives 0.
    if (p.fadeIn != 0 && t < p.fadeIn)
        return t / p.fadeIn;
    if (t < p.fadeIn + p.hold)
        return 1;
    return 1 - (t - p.fadeIn - p.hold) / (1 - p.fadeIn - p.hold);
}

// 16-bit indices reach 16384 quads; particles beyond are not drawn.
constexpr uint32_t kMaxQuads = 0x10000 / 4;

// Refills every layer's dynaset with four vertices and six indices per particle, for the first
// kMaxQuads particles of that layer.
static void Fill(EnvFireworks* f, Vec3 right, Vec3 up, Vec3 min, Vec3 max) {
    // Corners run top-left, top-right, bottom-right, bottom-left. Because the caller halves right
    // and up, a particle of size 250 becomes a 250-unit square.
    static const float kCorners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};  // of right, of up
    static const float kTexture[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t layer = 0; layer < kEnvFireworksLayerCount; ++layer) {
        const Array<EnvParticle>& particles = f->particles[layer];
        const uint32_t n = particles.Count() < kMaxQuads ? particles.Count() : kMaxQuads;
        auto* v = static_cast<FireworksVertex*>(GrDynasetLockVertices(f->dynasets[layer], 4 * n));
        uint16_t* index = GrDynasetLockIndices(f->dynasets[layer], 6 * n);
        for (uint32_t i = 0; i < n; ++i) {
            const EnvParticle& p = particles[i];
            const float t = std::fmin(std::fmax(p.age / p.lifetime, 0), 1);
            const float size = p.startSize + (p.endSize - p.startSize) * t;
            const float alpha = Alpha(p, t);
            // With trail colour alpha 48, alpha 1 gives 255 * 48 / 255 = 48. At alpha 0.5 the
            // floor gives 127, and the vertex gets 127 * 48 / 255 = 23.
            const uint32_t alphaByte = uint32_t(std::floor(alpha * 255));
            const uint8_t vertexAlpha = uint8_t(alphaByte * p.colour[3] / 255);
            const Vec3 at = {p.position[0], p.position[1], p.position[2]};
            for (uint32_t c = 0; c < 4; ++c) {
                const Vec3 offset =
                    Vec3Add(Vec3Scale(right, size * kCorners[c][0]), Vec3Scale(up, size * kCorners[c][1]));
                FireworksVertex& out = v[4 * i + c];
                out.x = at.x + offset.x;
                out.y = at.y + offset.y;
                out.z = at.z + offset.z;
                out.colour[0] = p.colour[0];
                out.colour[1] = p.colour[1];
                out.colour[2] = p.colour[2];
                out.colour[3] = vertexAlpha;
                out.u = kTexture[c][0];
                out.v = kTexture[c][1];
            }
            // The carrier sets the light along the unit vector from the particle toward the world
            // origin, in the particle's colour at twice its fade alpha.
            if (p.carriesLight) {
                GrLightSetVector(f->light, Unit(Vec3Scale(at, -1)), 0);
                GrLightSetColor(f->light, p.colour, alpha * kLightFactor);
            }
            // Builds two triangles, (TL, TR, BL) and (BL, TR, BR). The quad cap keeps the largest
            // index, 4 * 16383 + 3, at 65535.
            const uint16_t c = uint16_t(4 * i);
            const uint16_t quad[6] = {
                c, uint16_t(c + 1), uint16_t(c + 3), uint16_t(c + 3), uint16_t(c + 1), uint16_t(c + 2)};
            for (uint32_t k = 0; k < 6; ++k)
                index[6 * i + k] = quad[k];
        }
        // The bounds passed here come from Age.
        GrDynasetUnlockVertices(f->dynasets[layer], min, max);
        GrDynasetUnlockIndices(f->dynasets[layer]);
    }
}

void EnvFireworksUpdate(EnvFireworks* f, float seconds, const float view[3]) {
    ASSERT(f && view);
    // Spawning first lets a new flash emit this update. Aging runs before the effects, so
    // particles emitted this update enter Fill at age 0.
    Spawn(f, seconds);

    const Vec3 v = {view[0], view[1], view[2]};
    // right is horizontal and perpendicular to the view. up is perpendicular to both and has unit
    // length whenever the view does.
    const Vec3 right = Unit({v.y, -v.x, 0});
    const Vec3 up = Vec3Cross(v, right);

    Vec3 min = {INFINITY, INFINITY, INFINITY};
    Vec3 max = {-INFINITY, -INFINITY, -INFINITY};
    Age(f, seconds, &min, &max);

    for (uint32_t i = 0; i < f->effects.Count();) {
        EnvFireworksEffect* e = f->effects[i];
        // A nonzero result keeps the effect. Zero removes it with RemoveAt, which keeps the others
        // in order, and then deletes it.
        if (e->Update(seconds)) {
            ++i;
            continue;
        }
        f->effects.RemoveAt(i);
        delete e;
    }

    // Halving both axes makes a particle's size the full side of its quad.
    Fill(f, Vec3Scale(right, 0.5f), Vec3Scale(up, 0.5f), min, max);
}
