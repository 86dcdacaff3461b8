/*
 * Moves a CharPool along by its rate. Each setter of maximum or rate first brings the pool up to
 * now, so time already elapsed counts at the old rate and maximum, then stores the new setting and
 * the time. AdvancedValue applies the cap and the optional floor. ChangeSince turns the
 * milliseconds since the stored time into a change.
 */
#include "CharPool.h"
#include "EdError.h"
#include "Log.h"

void CharPoolInit(CharPool* pool) {
    ASSERT(pool);
    *pool = {1.0f, 1.0f, 0.0f, 0};
}

static float AdvancedValue(const CharPool* pool, float start, float change, bool floor) {
    // A value above the maximum returns at once, so the floor only ever adjusts values at or below
    // it. With floor, start 5 and change -8 give 0; start -2 and change -3 stay at -2; start -2
    // and change +1 give -1.
    float value = start + change;
    if (value > pool->maximum)
        return pool->maximum;
    if (floor) {
        // A rate never takes a positive pool below 0, nor a pool already at
        // or below 0 further down.
        float lowest = start > 0.0f ? 0.0f : start;
        if (value < lowest)
            value = lowest;
    }
    return value;
}

// The clock is a wrapping millisecond count, so the elapsed time is the
// unsigned difference.
static float ChangeSince(const CharPool* pool, uint32_t now) {
    // Example: a stored time of 4294967196 and now of 100 give 200 ms, so a rate of 5 per second
    // adds 1.0.
    return float(double(now - pool->time) * 0.001 * double(pool->rate));
}

float CharPoolAdvance(CharPool* pool, uint32_t now, float start, float change, bool floor) {
    ASSERT(pool);
    pool->time = now;
    pool->value = AdvancedValue(pool, start, change, floor);
    return pool->value;
}

void CharPoolUpdate(CharPool* pool, uint32_t now) {
    ASSERT(pool);
    CharPoolAdvance(pool, now, pool->value, ChangeSince(pool, now), true);
}

float CharPoolPeek(const CharPool* pool, uint32_t now) {
    ASSERT(pool);
    return AdvancedValue(pool, pool->value, ChangeSince(pool, now), true);
}

void CharPoolSetValue(CharPool* pool, uint32_t now, float value) {
    ASSERT(pool);
    pool->value = value < pool->maximum ? value : pool->maximum;
    pool->time = now;
}

void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction) {
    ASSERT(pool && fraction <= 1.0f);
    pool->value = fraction * pool->maximum;
    pool->time = now;
}

bool CharPoolSetMax(CharPool* pool, uint32_t now, uint32_t maximum, bool keep) {
    ASSERT(pool);
    if (!maximum) {
        LogPrintfA(2, "CharPoolSetMax(): a maximum of 0");
        return false;
    }
    float newMaximum = float(maximum);
    if (newMaximum == pool->maximum)
        return false;
    // Advancing first caps what has already accrued at the old maximum. With keep, a value of 80
    // out of 100 becomes 130 at a new maximum of 150, and 70 at a new maximum of 90.
    CharPoolUpdate(pool, now);
    if (keep) {
        if (newMaximum > pool->maximum) {
            float rise = newMaximum - pool->maximum;
            float room = newMaximum - pool->value;
            pool->value += rise < room ? rise : room;
        } else {
            pool->value -= pool->maximum - newMaximum;
        }
    }
    pool->maximum = newMaximum;
    return true;
}

bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate) {
    ASSERT(pool);
    if (rate == pool->rate)
        return false;
    CharPoolUpdate(pool, now);
    pool->rate = rate;
    return true;
}
