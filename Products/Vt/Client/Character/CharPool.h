#pragma once
#include <cstdint>

// A character value that regenerates or degenerates between server updates
// (health, energy, morale and the like): the client moves it by its rate so
// that the display runs smoothly until the next update arrives.
struct CharPool {
    float value;
    float maximum;
    float rate;     // change per second
    uint32_t time;  // milliseconds of the last update; differences wrap
};

// Value 1, maximum 1, rate 0, time 0.
void CharPoolInit(CharPool* pool);
// Sets the time to now and the value to start + change, kept at or below the
// maximum; with floor set it neither crosses from positive to below 0 nor
// falls further once at or below 0. Returns the new value.
float CharPoolAdvance(CharPool* pool, uint32_t now, float start, float change, bool floor);
// Advances the pool by its rate to now.
void CharPoolUpdate(CharPool* pool, uint32_t now);
// The value CharPoolUpdate would give, leaving the pool as it is.
float CharPoolPeek(const CharPool* pool, uint32_t now);
// The value (at most the maximum) as of now, without advancing first.
void CharPoolSetValue(CharPool* pool, uint32_t now, float value);
// fraction of the maximum, at most 1.
void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction);
// Advances to now and takes the new maximum. With keep the value follows
// the change: up by a rise (not past the new maximum), down by a fall (even
// below 0). False when the maximum is unchanged, or 0: a maximum comes from
// the servers and 0 leaves the pool as it was.
bool CharPoolSetMax(CharPool* pool, uint32_t now, uint32_t maximum, bool keep);
// Advances to now at the old rate, then takes the new one. False, with the
// pool untouched, when the rate is unchanged.
bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate);
