/*
 * Keeps each agent's three value pools, held in its state record, in step with the server's
 * messages. Bar messages set pool 1's fraction and rate. Integer kinds set maxima or refill pool
 * 2. Float kinds move pools 0 and 2, set them to a fraction, or give them rates, once no-number
 * values have been refused. A flags word with the cannot-act bit drains every pool. Each setter
 * reads AgGetTime once, so every pool it touches for one message gets the same timestamp, and
 * records are expected to start from ChCliStateRecInit.
 */
#include "ChCliLocal.h"
#include "Agent.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"
#include <cmath>

using namespace ChCli;

// The agent value pools behind the bars, as far as the value handlers need
// them. Pool values are reckoned on the agent clock; the rules of a single
// pool are CharPool's, and what the server may send outside them (a
// fraction above 1 or that is no number, a maximum of 0) is caught here
// first.

namespace {

// A bit of the agent's state flags. While it is set, a new maximum is passed to CharPoolSetMax
// with grow false, and ChCliStateRecSetFlags empties every pool.
constexpr uint32_t kCannotAct = 0x10;

// A fraction from the server, at most 1; false (logged) for no number.
bool Fraction(const char* function, uint32_t kind, float* fraction) {
    // The no-number test comes first because every comparison with NaN is false, so the clamp
    // below would let it through. Only the upper bound is applied here: 1.25 becomes 1.0.
    if (std::isnan(*fraction))
        return ChCliRefuse(function, "kind %u with a fraction that is no number", kind);
    if (*fraction > 1.0f)
        *fraction = 1.0f;
    return true;
}

void SetFraction(CharPool* pool, uint32_t now, float fraction) { CharPoolSetFraction(pool, now, fraction); }

// The pool's current value moved by change, kept within 0 and the maximum.
void SetClamped(CharPool* pool, uint32_t now, float from, float change) {
    // Writes value and time directly and leaves the rate alone. From 30 with a change of -50 the
    // result is 0; from 90 with +30 and a maximum of 100 it is 100.
    float value = from + change;
    if (value < 0.0f)
        value = 0.0f;
    if (value > pool->maximum)
        value = pool->maximum;
    pool->value = value;
    pool->time = now;
}

}  // namespace

void ChCliStateRecInit(CStateRec* record) {
    ASSERT(record);
    // Zero-fills the whole record, flags included, before each pool gets CharPoolInit's own
    // starting state.
    MemZero(record, sizeof *record);
    for (CharPool& pool : record->pools)
        CharPoolInit(&pool);
}

void ChCliStateRecSetBar(CStateRec* record, float fraction, float rateFraction) {
    ASSERT(record);
    // If either word is no number, the whole message is dropped: neither pool 1's value nor its
    // rate changes.
    if (std::isnan(fraction) || std::isnan(rateFraction)) {
        ChCliRefuse("ChCliStateRecSetBar", std::isnan(fraction) ? "a fraction that is no number"
                                                                : "a rate that is no number");
        return;
    }
    if (fraction > 1.0f)
        fraction = 1.0f;
    const uint32_t now = AgGetTime();
    CharPool* pool = &record->pools[1];
    SetFraction(pool, now, fraction);
    // The rate arrives as a fraction of the whole per second and is scaled by the maximum: 0.05
    // with a maximum of 200 gives 10 per second. The fraction is set first, at the same time
    // stamp.
    CharPoolSetRate(pool, now, rateFraction * pool->maximum);
}

void ChCliStateRecSetInt(CStateRec* record, uint32_t kind, uint32_t value) {
    ASSERT(record);
    const uint32_t now = AgGetTime();
    // Read once, before the switch, so both maxima set by kind 41 use the same rule.
    const bool grow = !(record->flags & kCannotAct);
    switch (kind) {
    // Kind 32 refills pool 2 and stops it changing.
    case 32:
        SetFraction(&record->pools[2], now, 1.0f);
        CharPoolSetRate(&record->pools[2], now, 0.0f);
        break;
    case 41:
    case 42:
        // A maximum of 0 is refused and leaves every pool as it was.
        if (!value) {
            ChCliRefuse("ChCliStateRecSetInt", "kind %u with a maximum of 0", kind);
            break;
        }
        // Kind 41 gives pools 0 and 1 the same maximum; kind 42 sets pool 2 only.
        if (kind == 41) {
            CharPoolSetMax(&record->pools[0], now, value, grow);
            CharPoolSetMax(&record->pools[1], now, value, grow);
        } else {
            CharPoolSetMax(&record->pools[2], now, value, grow);
        }
        break;
    default:
        break;
    }
}

void ChCliStateRecSetFloat(CStateRec* record, uint32_t kind, float value) {
    ASSERT(record);
    static const char kFn[] = "ChCliStateRecSetFloat";
    CharPool* pools = record->pools;
    const uint32_t now = AgGetTime();
    // The first switch only validates and the second applies. Any kind not listed in the first
    // returns before a pool is touched, so a new kind needs a case in both.
    switch (kind) {
    case 16:
    case 55:
    case 52:
    case 62:
    case 43:
    case 44:
        if (std::isnan(value)) {
            ChCliRefuse(kFn, "kind %u with a value that is no number", kind);
            return;
        }
        break;
    case 33:
    case 34:
        if (!Fraction(kFn, kind, &value))
            return;
        break;
    default:
        return;
    }
    switch (kind) {
    case 16:
    case 55:
        // The value is a fraction of the maximum added to the current value. With -0.25, a maximum
        // of 400 and a current 300, the result is 200.
        SetClamped(&pools[2], now, CharPoolPeek(&pools[2], now), value * pools[2].maximum);
        break;
    case 33:
        SetFraction(&pools[0], now, value);
        break;
    case 34:
        SetFraction(&pools[2], now, value);
        break;
    case 43:
        CharPoolSetRate(&pools[0], now, value * pools[0].maximum);
        break;
    case 44:
        CharPoolSetRate(&pools[2], now, value * pools[2].maximum);
        break;
    case 52:
    case 62: {
        // Starts from the lower of pools 0 and 1. With own 80, other 50, value 0.1 and a maximum
        // of 100, pool 0 becomes 60.
        const float own = CharPoolPeek(&pools[0], now);
        const float other = CharPoolPeek(&pools[1], now);
        SetClamped(&pools[0], now, other < own ? other : own, value * pools[0].maximum);
        break;
    }
    default:
        break;
    }
}

void ChCliStateRecSetFlags(CStateRec* record, uint32_t flags) {
    ASSERT(record);
    // The word replaces the previous flags whole. Clearing the bit later does not restore the
    // drained pools.
    record->flags = flags;
    if (flags & kCannotAct) {
        const uint32_t now = AgGetTime();
        for (CharPool& pool : record->pools) {
            pool.value = 0.0f;
            pool.rate = 0.0f;
            pool.time = now;
        }
    }
}

