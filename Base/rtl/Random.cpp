#include "Random.h"
#include "EdError.h"
#include "Mem.h"
#include "Prop.h"
#include <cstring>

// Fixed stand-ins for zero seeds: a zero state would stay zero for ever.
static constexpr uint32_t kMwcDefault1 = 0x1f2e3d4cu;
static constexpr uint32_t kMwcDefault2 = 0x5a6b7c8du;
static constexpr uint32_t kMinStdDefault = 0x2545f491u;  // below 2^31 - 1
static_assert(kMinStdDefault < 0x7fffffffu);

// The largest single-precision number below 2^-32: even the largest result
// times it stays below 1.
static float FloatScale() {
    uint32_t bits = 0x2f7fffffu;
    float scale;
    memcpy(&scale, &bits, sizeof(scale));
    return scale;
}

void RandomMwcSeed(RandomMwc* generator, uint32_t seed1, uint32_t seed2) {
    ASSERT(generator);
    generator->seed1 = seed1 ? seed1 : kMwcDefault1;
    generator->seed2 = seed2 ? seed2 : kMwcDefault2;
    generator->state1 = generator->seed1;
    generator->state2 = generator->seed2;
}

uint32_t RandomMwcNext(RandomMwc* generator) {
    ASSERT(generator);
    uint32_t s2 = 36969u * (generator->state2 & 0xffff) + (generator->state2 >> 16);
    generator->state2 = s2 ? s2 : kMwcDefault2;
    uint32_t s1 = 18000u * (generator->state1 & 0xffff) + (generator->state1 >> 16);
    generator->state1 = s1 ? s1 : kMwcDefault1;
    return (generator->state2 << 16) + generator->state1;
}

float RandomMwcNextFloat(RandomMwc* generator) {
    return float(RandomMwcNext(generator)) * FloatScale();
}

void RandomSetSeed(RandomMinStd* generator, uint32_t seed) {
    ASSERT(generator);
    generator->seed = seed ? seed : kMinStdDefault;
    generator->state = generator->seed;
}

void RandomReset(RandomMinStd* generator) {
    ASSERT(generator);
    generator->state = generator->seed;
}

uint32_t RandomNextParkMiller(RandomMinStd* generator) {
    ASSERT(generator);
    uint32_t state = generator->state;
    state = 48271u * state - (state / 44488u) * 0x7fffffffu;
    if (state > 0x7fffffffu)
        state += 0x80000000u;
    generator->state = state ? state : kMinStdDefault;
    return generator->state;
}

float RandomNextFloat(RandomMinStd* generator) {
    float value = float(RandomNextParkMiller(generator)) * (1.0f / 2147483648.0f);
    // The top 63 states round to 2^31 in single precision, which would give
    // exactly 1: a caller indexing with floor(value x n) would read past its
    // table. They give the largest float below 1; every other state keeps
    // its value.
    return value < 1.0f ? value : 0x1.fffffep-1f;
}

uint32_t RandomNextRange(RandomMinStd* generator, uint32_t a, uint32_t b) {
    uint32_t state = RandomNextParkMiller(generator);
    uint32_t width = b - a + 1;
    return width ? a + state % width : a + state;
}

// The context's generator. Made for every event context; the default
// property set holds a static one so that threads without a context have
// one too.
static RandomMwc s_default = {kMwcDefault1, kMwcDefault2, kMwcDefault1, kMwcDefault2};

static RandomMwc* ContextGenerator() {
    RandomMwc* generator = static_cast<RandomMwc*>(PropGet(kPropSlotRandom));
    ASSERT(generator);
    return generator;
}

static void* CreateGenerator() {
    RandomMwc* generator = static_cast<RandomMwc*>(MemAlloc(sizeof(RandomMwc), 0, "Random", __LINE__));
    RandomMwcSeed(generator, 0, 0);
    return generator;
}

static void DestroyGenerator(void* object) {
    if (object != &s_default)
        MemFree(object);
}

static const bool s_registered = [] {
    PropRegisterCreate(kPropSlotRandom, CreateGenerator);
    PropRegisterDestroy(kPropSlotRandom, DestroyGenerator);
    PropSet(kPropSlotRandom, &s_default);
    return true;
}();

void RandomSeed(uint32_t seed1, uint32_t seed2) {
    RandomMwcSeed(ContextGenerator(), seed1, seed2);
}

uint32_t RandomU32() {
    return RandomMwcNext(ContextGenerator());
}

uint32_t RandomRange(uint32_t a, uint32_t b) {
    uint32_t result = RandomMwcNext(ContextGenerator());
    // An empty range would divide by zero; it can only mean a.
    return b == a ? a : a + result % (b - a);
}

float RandomFloat() {
    return RandomMwcNextFloat(ContextGenerator());
}

float RandomFloatRange(float a, float b) {
    return a + RandomFloat() * (b - a);
}
