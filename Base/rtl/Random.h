#pragma once
#include <cstdint>

// Two pseudo-random generators. The multiply-with-carry generator of each
// event context lives in property slot 0 and is reached through the
// functions without a generator argument; callers that need a sequence of
// their own keep a minimal-standard generator. Neither is for secrets.

// A zero seed stands for that word's fixed default.
struct RandomMwc {
    uint32_t seed1, seed2;
    uint32_t state1, state2;
};

struct RandomMinStd {
    uint32_t seed;
    uint32_t state;
};

// Explicit multiply-with-carry generators (the context's is one of these).
void RandomMwcSeed(RandomMwc* generator, uint32_t seed1, uint32_t seed2);
uint32_t RandomMwcNext(RandomMwc* generator);
float RandomMwcNextFloat(RandomMwc* generator);  // [0, 1)

// On the calling context's generator (property slot 0).
void RandomSeed(uint32_t seed1, uint32_t seed2);
uint32_t RandomU32();
uint32_t RandomRange(uint32_t a, uint32_t b);  // [a, b); a when b == a
float RandomFloat();                           // [0, 1)
float RandomFloatRange(float a, float b);      // a + [0, 1) x (b - a)

// Minimal-standard generators that callers own. Later content depends on
// this exact arithmetic, which is not the C++ library's minstd_rand.
void RandomSetSeed(RandomMinStd* generator, uint32_t seed);  // 0: the default seed
void RandomReset(RandomMinStd* generator);                   // back to the seed
uint32_t RandomNextParkMiller(RandomMinStd* generator);
// State x 2^-31 after a step, in [0, 1): the states that round to 2^31 in
// single precision give the largest float below 1.
float RandomNextFloat(RandomMinStd* generator);
// [a, b], both included; a width that wraps to 0 is the full 32-bit range.
uint32_t RandomNextRange(RandomMinStd* generator, uint32_t a, uint32_t b);
