/*
 * Tests the fireworks effect in two fixtures. The first creates an EnvFireworks with four texture
 * names and palette 1, checks that no effect is left live before and after, and drives it through
 * EnvFireworksUpdate, EnvFireworksEmit and direct Update calls on ring and sphere bursts.
 * Particles sit in per-layer arrays, f->particles[layer], and come back as camera-facing quads
 * that ReadLayer copies out of each layer's dynamic geometry. HoldSpawns pushes every spawn timer
 * far ahead, so only particles a test emits itself are present. The second fixture starts and
 * stops fireworks inside an environment context, where night settings replace the default region's
 * record until stop restores them.
 */
#include "Env.h"
#include "EnvFireworksLocal.h"
#include "FreshPropsTest.h"
#include "GrDyn.h"
#include "GrLightLocal.h"
#include <cmath>
#include <string>
#include <vector>

namespace {

// The index of each name is the layer it serves; the texture test checks entries 0 and 1 against
// EnvFireworksLayerTexture.
const wchar_t* const kTextures[4] = {L"FwFlash.dds", L"FwSphere.dds", L"FwTrail.dds", L"FwSpare.dds"};
// View direction along +x; with negative z up, a quad then spans y and z, as the first case of the
// quad test shows.
const float kLookNorth[3] = {1, 0, 0};

// Mirrors the layout OutputVertices writes: position, RGBA bytes, texture coordinates, 12 + 4 + 8
// bytes with no padding, which the static_assert pins so the copied buffer lines up with these
// fields.
struct Vertex {
    float x, y, z;
    uint8_t colour[4];
    float u, v;
};
static_assert(sizeof(Vertex) == 24);

struct Layer {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    GrBounds bounds;
};

// Sizes both buffers from the geometry's own counts, then has OutputVertices fill all of them in
// the geometry's own vertex format; pre receives an out value the tests never read.
Layer ReadLayer(EnvFireworks* f, uint32_t layer) {
    CIGrDynGeometry* g = GrDynGeometryFromHandle(f->dynasets[layer]);
    Layer out;
    out.vertices.resize(g->GetVertexCount());
    out.indices.resize(g->GetIndexCount());
    uint32_t pre = 0;
    g->OutputVertices(uint32_t(out.vertices.size()), out.vertices.data(), g->GetVertexFormat(),
                      uint32_t(out.indices.size()), out.indices.data(), nullptr, nullptr, &pre, 0);
    out.bounds = g->bounds;
    return out;
}

// Equal start and end sizes keep the quad the same size at any age, and the zeroed initialiser
// leaves velocity at zero so the particle stays put; colour is fixed at (10, 20, 30) with the
// given alpha.
EnvParticle Still(float x, float y, float z, float size, uint8_t alpha, float lifetime, float age, float fadeIn,
                  float hold) {
    EnvParticle p = {};
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    p.lifetime = lifetime;
    p.age = age;
    p.startSize = size;
    p.endSize = size;
    p.colour[0] = 10;
    p.colour[1] = 20;
    p.colour[2] = 30;
    p.colour[3] = alpha;
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

// Sums carriesLight over every particle in every layer; the light tests expect 0 or 1.
uint32_t Carriers(const EnvFireworks* f) {
    uint32_t n = 0;
    for (const auto& layer : f->particles)
        for (const EnvParticle& p : layer)
            n += p.carriesLight;
    return n;
}

}  // namespace

class EnvFireworksTest : public FreshPropsTest {
protected:
    EnvFireworks* f = nullptr;
    void SetUp() override {
        FreshPropsTest::SetUp();
        // The live-effect count is global, so a leftover from an earlier test would fail here
        // before creating.
        ASSERT_EQ(0u, EnvFireworksLiveEffects());
        f = EnvFireworksCreate(kTextures, nullptr, 1);
        ASSERT_NE(nullptr, f);
    }
    void TearDown() override {
        // The palette test destroys and recreates f, so f is whatever it last assigned.
        if (f)
            EnvFireworksDestroy(f);
        // Destroying the fireworks must release every effect it owned, bringing the global count
        // back to zero.
        EXPECT_EQ(0u, EnvFireworksLiveEffects());
        FreshPropsTest::TearDown();
    }
    // No row spawns during the next updates.
    void HoldSpawns() {
        // 1000 s is far beyond any time step these tests pass, so no timer reaches zero.
        for (float& t : f->spawnTimers)
            t = 1000;
    }
};

TEST_F(EnvFireworksTest, FirstUpdateSpawnsOneEffectOfEachKind) {
    // The first update runs with the timers as created, so every row spawns.
    EnvFireworksUpdate(f, 0.01f, kLookNorth);
    // The flash emits once and ends in the same update; the rockets rise.
    uint32_t rings = 0, spheres = 0;
    for (EnvFireworksEffect* e : f->effects) {
        rings += dynamic_cast<EnvFireworksRingBurst*>(e) != nullptr;
        spheres += dynamic_cast<EnvFireworksSphereBurst*>(e) != nullptr;
    }
    // Two effects remain: the ring and the sphere rockets still rising; the flash has already
    // ended.
    EXPECT_EQ(2u, f->effects.Count());
    EXPECT_EQ(1u, rings);
    EXPECT_EQ(1u, spheres);
    ASSERT_EQ(1u, f->particles[0].Count());
    const EnvParticle& flash = f->particles[0][0];
    // The flash lives 0.6 s and grows from 250 to 5000.
    EXPECT_FLOAT_EQ(0.6f, flash.lifetime);
    EXPECT_EQ(250, flash.startSize);
    EXPECT_EQ(5000, flash.endSize);
    EXPECT_EQ(1u, flash.carriesLight);
    // The flash took the single light.
    EXPECT_EQ(1u, f->lightInUse);
    // Timers that fired are reset, never left below zero.
    for (float t : f->spawnTimers)
        EXPECT_GE(t, 0);
}

// With 18 effects alive the spawned sphere makes 19 and stays; with 19 it would be the twentieth
// and is destroyed at once, so both passes end at 19.
TEST_F(EnvFireworksTest, TwentiethLiveEffectIsDestroyedAtOnce) {
    for (uint32_t already : {18u, 19u}) {
        SCOPED_TRACE(already);
        while (f->effects.Count() < already)
            f->effects.Add(new EnvFireworksSphereBurst(f));
        ASSERT_EQ(already, EnvFireworksLiveEffects());
        HoldSpawns();
        f->spawnTimers[2] = 0;  // the sphere row alone spawns
        // A tiny step lets the sphere row spawn without moving the other effects on much.
        EnvFireworksUpdate(f, 0.001f, kLookNorth);
        EXPECT_EQ(19u, f->effects.Count());
        EXPECT_EQ(19u, EnvFireworksLiveEffects());
        // Deleting by hand and clearing the list leaves the next pass, and TearDown, with no live
        // effects.
        for (EnvFireworksEffect* e : f->effects)
            delete e;
        f->effects.Clear();
    }
}

// Alpha bytes worked by hand for fade-in 0.1 and hold 0.4 over a lifetime
// of 1: opaque from 0.1 to 0.5, linear on either side; the vertex alpha of
// a trail's colour alpha 48 is the integer quotient byte x 48 / 255.
TEST_F(EnvFireworksTest, FadeInHoldAndFadeOut) {
    // Worked case: at age 0.65 the fade-out, from 0.5 to 1, is 0.15 in, so 255 x (1 - 0.15 / 0.5)
    // = 178.5 gives byte 178, and the trail gets 178 x 48 / 255 = 33.5, that is 33.
    static const struct {
        float age;
        uint8_t alphaByte;
        uint8_t trailAlpha;
    } kCases[] = {
        {0, 0, 0},       {0.025f, 63, 11}, {0.05f, 127, 23}, {0.1f, 255, 48}, {0.3f, 255, 48}, {0.499f, 255, 48},
        {0.5f, 255, 48}, {0.65f, 178, 33}, {0.75f, 127, 23}, {0.85f, 76, 14}, {1.0f, 0, 0},
    };
    HoldSpawns();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.age);
        // Clearing layers 0 and 2 leaves exactly one particle, and four vertices, in each.
        f->particles[0].Clear();
        f->particles[2].Clear();
        const EnvParticle opaque = Still(0, 0, -100, 10, 255, 1, c.age, 0.1f, 0.4f);
        const EnvParticle trail = Still(0, 0, -100, 10, 48, 1, c.age, 0.1f, 0.4f);
        // Emits the particle into the given layer.
        EnvFireworksEmit(f, 0, &opaque, 0);
        EnvFireworksEmit(f, 2, &trail, 0);
        // A step of zero builds the geometry without ageing, so alpha is taken at exactly c.age.
        EnvFireworksUpdate(f, 0, kLookNorth);
        const Layer flash = ReadLayer(f, 0), trails = ReadLayer(f, 2);
        ASSERT_EQ(4u, flash.vertices.size());
        ASSERT_EQ(4u, trails.vertices.size());
        for (uint32_t k = 0; k < 4; ++k) {
            // All four corners of a quad share one alpha.
            EXPECT_EQ(c.alphaByte, flash.vertices[k].colour[3]);
            EXPECT_EQ(c.trailAlpha, trails.vertices[k].colour[3]);
            // Only alpha is scaled; the colour bytes pass through unchanged.
            EXPECT_EQ(10, trails.vertices[k].colour[0]);
            EXPECT_EQ(20, trails.vertices[k].colour[1]);
            EXPECT_EQ(30, trails.vertices[k].colour[2]);
        }
    }
}

// Looking along +x the right axis is -y and up is -z (negative z is up);
// both are halved, so a quad of size 100 is 100 across.
TEST_F(EnvFireworksTest, QuadsFaceTheCameraWithSidesOfTheParticleSize) {
    // First case worked: half size 50 around (10, 20, -30) with right -y and up -z; corner 0 is
    // position minus right plus up, (10, 70, -80), then corners run right-top, right-bottom,
    // left-bottom.
    static const struct {
        float view[3];
        float x, y, z, size;
        float corners[4][3];
    } kCases[] = {
        {{1, 0, 0}, 10, 20, -30, 100, {{10, 70, -80}, {10, -30, -80}, {10, -30, 20}, {10, 70, 20}}},
        // right (1, 0, 0), up = view x right = (0, -0.8, -0.6)
        {{0, 0.6f, -0.8f}, 0, 0, 0, 10, {{-5, -4, -3}, {5, -4, -3}, {5, 4, 3}, {-5, 4, 3}}},
    };
    // Texture coordinates follow the corners: top-left, top-right, bottom-right, bottom-left.
    static const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    HoldSpawns();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        f->particles[1].Clear();
        // Lifetime 2 at age 0.5 lies inside the hold, so the quad is fully opaque.
        const EnvParticle p = Still(c.x, c.y, c.z, c.size, 255, 2, 0.5f, 0.1f, 0.4f);
        EnvFireworksEmit(f, 1, &p, 0);
        EnvFireworksUpdate(f, 0, c.view);
        const Layer layer = ReadLayer(f, 1);
        ASSERT_EQ(4u, layer.vertices.size());
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(c.corners[k][0], layer.vertices[k].x, 1e-4);
            EXPECT_NEAR(c.corners[k][1], layer.vertices[k].y, 1e-4);
            EXPECT_NEAR(c.corners[k][2], layer.vertices[k].z, 1e-4);
            EXPECT_EQ(kUv[k][0], layer.vertices[k].u);
            EXPECT_EQ(kUv[k][1], layer.vertices[k].v);
        }
        // Two triangles, 0-1-3 and 3-1-2, sharing the diagonal from corner 1 to corner 3.
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 3, 3, 1, 2}), layer.indices);
        // One particle: a box of no size at its position.
        EXPECT_NEAR(c.x, layer.bounds.centre.x, 1e-4);
        EXPECT_NEAR(c.z, layer.bounds.centre.z, 1e-4);
        EXPECT_EQ(0, layer.bounds.halfExtent.y);
    }
}

// The two steps together show a rise time of 1 s: reaching exactly 1.0 finishes with no sparks,
// while 1.0001 bursts into 100.
TEST_F(EnvFireworksTest, RisingToExactlyTheRiseTimeEndsWithoutBurst) {
    HoldSpawns();
    EnvFireworksSphereBurst exact(f);
    // Update returns 1 while the effect goes on and 0 once it has finished.
    EXPECT_EQ(1u, exact.Update(0.5f));
    EXPECT_EQ(0u, exact.Update(0.5f));
    EXPECT_EQ(0u, f->particles[1].Count());
    EXPECT_LT(0u, f->particles[2].Count());  // it trailed on its way up

    EnvFireworksSphereBurst past(f);
    EXPECT_EQ(1u, past.Update(0.5f));
    EXPECT_EQ(0u, past.Update(0.5001f));
    EXPECT_EQ(100u, f->particles[1].Count());
}

TEST_F(EnvFireworksTest, RingSparksUseTheFlashLayerAndSphereSparksTheSecond) {
    // A layer's texture is the name at the same index of the array given to create.
    EXPECT_STREQ(kTextures[0], EnvFireworksLayerTexture(0));
    EXPECT_STREQ(kTextures[1], EnvFireworksLayerTexture(1));
    HoldSpawns();
    {
        EnvFireworksRingBurst ring(f);
        // One step of 1.5 takes the ring through its whole life; the braces destroy the effect,
        // but its particles stay in f.
        EXPECT_EQ(0u, ring.Update(1.5f));
    }
    // The ring's flash and its 60 sparks.
    EXPECT_EQ(61u, f->particles[0].Count());
    EXPECT_EQ(0u, f->particles[1].Count());
    // Particle 0's position is the reference the checked sparks must start from.
    const Vec3 at = {f->particles[0][0].position[0], f->particles[0][0].position[1], f->particles[0][0].position[2]};
    for (uint32_t i = 1; i < 60; ++i) {
        const EnvParticle& p = f->particles[0][i];
        const float speed =
            std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] + p.velocity[2] * p.velocity[2]);
        // Speeds lie between 1200 and 2500, with 0.1% slack for rounding.
        EXPECT_GE(speed, 1200 * 0.999f);
        EXPECT_LE(speed, 2500 * 1.001f);
        EXPECT_EQ(100, p.startSize);
        EXPECT_EQ(500, p.endSize);
        EXPECT_EQ(at.x, p.position[0]);
    }
    // The last particle differs from the rest: it ends at size 0 and holds the light.
    EXPECT_EQ(0, f->particles[0][60].endSize);
    EXPECT_EQ(1u, f->particles[0][60].carriesLight);
    {
        EnvFireworksSphereBurst sphere(f);
        EXPECT_EQ(0u, sphere.Update(1.5f));
    }
    EXPECT_EQ(100u, f->particles[1].Count());
    // The first 99 sparks share speed 2000 and end size 1000; index 99 is the light carrier
    // checked in the light test.
    for (uint32_t i = 0; i < 99; ++i) {
        const EnvParticle& p = f->particles[1][i];
        const float speed =
            std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] + p.velocity[2] * p.velocity[2]);
        EXPECT_NEAR(2000, speed, 0.5f);
        EXPECT_EQ(1000, p.endSize);
    }
}

// Launch points lie on a circle of 14036 around the camera's ground point,
// on the side of negative y, above the ground (negative z); rockets start
// on the ground under them.
TEST_F(EnvFireworksTest, PositionsAreAroundTheCameraWithNegativeZUp) {
    HoldSpawns();
    for (int i = 0; i < 20; ++i) {
        EnvFireworksSphereBurst rocket(f);
        // Rockets start on the ground (z 0) directly below their launch point, so they rise
        // vertically.
        EXPECT_EQ(0, rocket.start.z);
        EXPECT_EQ(rocket.end.x, rocket.start.x);
        EXPECT_NEAR(14036, std::hypot(rocket.end.x, rocket.end.y), 0.05f);
        EXPECT_LE(rocket.end.y, 0);
        // Height lies between 14036 x sin(pi / 16), about 2738, and 14036 x sin(2 pi / 5), about
        // 13349, with 0.1% slack.
        EXPECT_LE(rocket.end.z, -14036 * std::sin(3.14159265f / 16) * 0.999f);
        EXPECT_GE(rocket.end.z, -14036 * std::sin(2 * 3.14159265f / 5) * 1.001f);
        // Half way up, the trail marks half the height.
        f->particles[2].Clear();
        // Setting the trail clock makes a trail particle due on this update.
        rocket.trailClock = 1;  // due
        // Half the 1 s rise: still going, so Update returns 1.
        EXPECT_EQ(1u, rocket.Update(0.5f));
        ASSERT_EQ(1u, f->particles[2].Count());
        // The trail particle is placed at the rocket's current height, which rises linearly, so
        // half the time gives half of end.z.
        EXPECT_NEAR(rocket.end.z / 2, f->particles[2][0].position[2], 0.01f);
    }
}

TEST_F(EnvFireworksTest, LightPassesOnOnlyAfterItsSparkExpires) {
    HoldSpawns();
    CIGrLight* light = GrLightFromHandle(f->light);
    {
        EnvFireworksSphereBurst first(f);
        // 1.5 s covers the 1 s rise and bursts.
        first.Update(1.5f);
    }
    ASSERT_EQ(1u, Carriers(f));
    // Of the 100 sparks, only the last takes the light.
    EXPECT_EQ(1u, f->particles[1][99].carriesLight);
    EnvFireworksUpdate(f, 1.0f, kLookNorth);  // the first sparks are 1 s old
    // Half its life gone, past fade-in 0.1 and hold 0.3: alpha
    // 1 - (0.5 - 0.4) / 0.6 = 5/6; the light is the colour times twice
    // that, shining from the spark towards the camera.
    const EnvParticle& carrier = f->particles[1][99];
    EXPECT_NEAR(carrier.colour[0] * (5.0f / 3) / 255, light->color.x, 1e-5);
    EXPECT_NEAR(carrier.colour[2] * (5.0f / 3) / 255, light->color.z, 1e-5);
    const float length =
        std::sqrt(carrier.position[0] * carrier.position[0] + carrier.position[1] * carrier.position[1] +
                  carrier.position[2] * carrier.position[2]);
    // The light keeps its unit vector to about 8 bits.
    EXPECT_NEAR(-carrier.position[0] / length, light->vector.x, 4e-3);
    EXPECT_NEAR(-carrier.position[2] / length, light->vector.z, 4e-3);

    {
        EnvFireworksSphereBurst second(f);
        // The first burst's carrier still lives, so the second burst gets no light.
        second.Update(1.5f);
    }
    EXPECT_EQ(1u, Carriers(f));
    // The second burst's last spark, which would otherwise carry, is left without the light.
    EXPECT_EQ(0u, f->particles[1].Last().carriesLight);
    // This step takes the first burst's sparks past their lifetime, which frees the light.
    EnvFireworksUpdate(f, 1.5f, kLookNorth);  // the first burst's sparks expire
    EXPECT_EQ(0u, Carriers(f));
    EXPECT_EQ(0u, f->lightInUse);
    // A freed light has its colour zeroed.
    EXPECT_EQ(0, light->color.x);
    EXPECT_EQ(100u, f->particles[1].Count());  // the second burst's go on
    {
        // With the light free, the next burst's last spark takes it again.
        EnvFireworksSphereBurst third(f);
        third.Update(1.5f);
    }
    EXPECT_EQ(1u, Carriers(f));
    EXPECT_EQ(1u, f->particles[1].Last().carriesLight);
}

TEST_F(EnvFireworksTest, SparkColoursComeFromTheSelectedPalette) {
    static const uint8_t kFirst[6][3] = {{0x5a, 0x87, 0x21}, {0xe6, 0xff, 0x07}, {0x3f, 0xc8, 0x4c},
                                         {0x06, 0x89, 0x29}, {0x83, 0xb9, 0x2c}, {0x90, 0x69, 0xa3}};
    static const uint8_t kSecond[6][3] = {{0xff, 0xf7, 0x10}, {0xe9, 0x96, 0x00}, {0xff, 0xd3, 0x00},
                                          {0x00, 0x45, 0xee}, {0x00, 0x29, 0xc8}, {0x00, 0x9e, 0xf7}};
    // Each pass recreates f with the palette under test; TearDown destroys the last one.
    for (uint32_t palette : {1u, 0u}) {
        SCOPED_TRACE(palette);
        EnvFireworksDestroy(f);
        f = EnvFireworksCreate(kTextures, nullptr, palette);
        HoldSpawns();
        for (int i = 0; i < 12; ++i) {
            EnvFireworksSphereBurst burst(f);
            burst.Update(1.5f);
            const EnvParticle& p = f->particles[1].Last();
            // Palette 1 draws from kFirst, palette 0 from kSecond; the tables serve only as sets
            // to test membership.
            const auto& table = palette ? kFirst : kSecond;
            bool found = false;
            for (const auto& entry : table)
                found |= p.colour[0] == entry[0] && p.colour[1] == entry[1] && p.colour[2] == entry[2];
            EXPECT_TRUE(found);
            // Sparks are always fully opaque in colour, whatever the palette.
            EXPECT_EQ(0xff, p.colour[3]);
        }
    }
}

// The environment's start and stop around the fireworks.
class EnvFireworksEnv : public FreshPropsTest {
protected:
    EnvContext* context = nullptr;
    const wchar_t* skyA = nullptr;  // the interned names (the table goes by pointer)
    const wchar_t* skyB = nullptr;
    void SetUp() override {
        FreshPropsTest::SetUp();
        // Rectangle given to EnvCreate as four floats.
        static const float kRect[4] = {-3072, -3072, 3072, 3072};
        context = EnvCreate(kRect);
        ASSERT_NE(nullptr, context);
        EnvRecord& r = context->defaultRegion.record;
        // The interned pointers are kept to check reference counts across start and stop.
        r.sky.textures[0] = skyA = EnvNameIntern(L"FwSkyA.dds");
        r.sky.textures[1] = skyB = EnvNameIntern(L"FwSkyB.dds");
        r.sky.textures[2] = EnvNameIntern(L"FwSkyC.dds");
        // Values that start overwrites, so stop's restore can be checked field by field.
        r.light.ambient[0] = 1;
        r.light.ambientIntensity = 0.7f;
        r.post.level = 0.25f;
        r.fog.colour[2] = 99;
    }
    void TearDown() override {
        if (context)
            EnvDestroy(context);
        EXPECT_EQ(0u, EnvFireworksLiveEffects());
        FreshPropsTest::TearDown();
    }
};

TEST_F(EnvFireworksEnv, StartSwitchesToNightAndStopRestores) {
    // Start saves the default record and writes night settings over it, with the given night sky
    // texture.
    EnvFireworksStart(context, kTextures, L"FwNight.dds", nullptr, 1);
    ASSERT_NE(nullptr, context->fireworks);
    const EnvRecord& r = context->defaultRegion.record;
    EXPECT_EQ((std::vector<int>{118, 116, 105}),
              (std::vector<int>{r.light.ambient[0], r.light.ambient[1], r.light.ambient[2]}));
    EXPECT_FLOAT_EQ(0.2f, r.light.ambientIntensity);
    EXPECT_EQ((std::vector<int>{255, 127, 118}), (std::vector<int>{r.light.sun[0], r.light.sun[1], r.light.sun[2]}));
    EXPECT_FLOAT_EQ(0.896094f, r.light.sunIntensity);
    EXPECT_EQ(0, r.sky.sunSize);
    EXPECT_EQ(1.0f, r.sky.hazeRange);
    EXPECT_FLOAT_EQ(0.6f, r.post.level);
    EXPECT_EQ(0, r.fog.colour[2]);
    EXPECT_STREQ(L"FwSkyA.dds", r.sky.textures[0]);
    EXPECT_EQ(nullptr, r.sky.textures[1]);
    EXPECT_EQ(nullptr, r.sky.textures[2]);
    // Start sets the sky key to -2.
    EXPECT_EQ(-2, context->skyKey);
    // The saved copy keeps the names alive; the night record keeps the first.
    EXPECT_EQ(1u, EnvNameReferences(skyB));
    EXPECT_EQ(2u, EnvNameReferences(skyA));

    // Running already: nothing changes.
    EnvFireworks* running = context->fireworks;
    // A second start, even with another palette, keeps the same fireworks and takes no new name
    // references.
    EnvFireworksStart(context, kTextures, L"FwNight.dds", nullptr, 0);
    EXPECT_EQ(running, context->fireworks);
    EXPECT_EQ(1u, EnvNameReferences(skyB));

    // A different key shows that stop writes -2 back.
    context->skyKey = 5;
    EnvFireworksStop(context);
    EXPECT_EQ(nullptr, context->fireworks);
    EXPECT_EQ(-2, context->skyKey);
    // Stop copies the saved record back: ambient, intensity, post level and fog all return.
    EXPECT_EQ(1, r.light.ambient[0]);
    EXPECT_FLOAT_EQ(0.7f, r.light.ambientIntensity);
    EXPECT_FLOAT_EQ(0.25f, r.post.level);
    EXPECT_EQ(99, r.fog.colour[2]);
    EXPECT_STREQ(L"FwSkyB.dds", r.sky.textures[1]);
    // After stop each name has one reference, the record's own.
    EXPECT_EQ(1u, EnvNameReferences(skyA));
    EXPECT_EQ(1u, EnvNameReferences(skyB));
    EXPECT_EQ(0u, EnvFireworksLiveEffects());
    EnvFireworksStop(context);  // not running: nothing
    // The second stop left the restored record as it was.
    EXPECT_STREQ(L"FwSkyC.dds", r.sky.textures[2]);
}

TEST_F(EnvFireworksEnv, FramesUpdateAndRenderThemWhileTheyRun) {
    Array<HHandle> list{4};
    // With no fireworks running, nothing is added to the list.
    EnvFireworksRenderRunning(context, &list);
    EXPECT_EQ(0u, list.Count());
    EnvFireworksStart(context, kTextures, L"FwNight.dds", nullptr, 1);
    const float target[3] = {0, 0, 0}, direction[3] = {0, 1, 0};
    // A frame update drives the fireworks too; the first step spawns the flash.
    EnvUpdateFrame(context, nullptr, 0.05f, target, direction);
    EXPECT_EQ(1u, context->fireworks->particles[0].Count());  // the first flash
    EnvFireworksRenderRunning(context, &list);
    ASSERT_EQ(1u, list.Count());
    // The fireworks render as their single model handle.
    EXPECT_EQ(context->fireworks->model, list[0]);
    // Destroying the environment stops them (the tear-down checks).
    EnvDestroy(context);
    context = nullptr;
}
