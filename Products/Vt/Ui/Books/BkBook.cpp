/*
 * Drives the page-turn model of the two-page book. Press, drag and release move the spring's
 * target with the pointer's x. BkBookStep advances the spring; once it settles with no drag, it
 * moves current one spread toward targetSpread and restarts the spring for each further page.
 * BkBookGoTo and BkBookGoToLimited start programmatic turns, and a press is ignored until such a
 * turn has ended.
 */
#include "BkBook.h"
#include "BkPage.h"
#include "EdError.h"
#include "File.h"
#include "Time.h"
#include "UiApi.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

struct Zone {
    float x0, y0, x1, y1;
    uint32_t direction;
};
// Corners first: a press there turns the page even without a drag.
constexpr Zone kZones[] = {
    {0, 0, 64, 64, kBkTurnBackward},      {448, 0, 512, 64, kBkTurnForward},
    {0, 386, 64, 450, kBkTurnBackward},   {448, 386, 512, 450, kBkTurnForward},
    {0, 0, 256, 450, kBkTurnBackward},    {256, 0, 512, 450, kBkTurnForward},
};
// Zones below this index are the corner squares; a release in the same corner as the press
// completes the turn whatever the distance dragged.
constexpr uint32_t kCornerZones = 4;
constexpr uint32_t kSounds[] = {332785, 332789, 332791};
constexpr float kDragSpring = 0.15f;
constexpr float kTurnSpring = 0.1f;
constexpr uint32_t kQuickMs = 1000;       // a turn this soon after the press sounds as a turn
constexpr float kBackwardDone = 179.2f;   // a backward drag released right of this completes
constexpr float kForwardDone = 332.8f;    // a forward one left of this
constexpr int32_t kMostTurns = 3;

// Keeps a pointer-driven target on the spread, so a drag past either edge pins the turning edge at
// 0 or kBkSpreadWidth.
float Clamp(float x) {
    return std::clamp(x, 0.0f, kBkSpreadWidth);
}

}  // namespace

void BkBookPlaySound(uint32_t sound) {
    ASSERT(sound < std::size(kSounds));
    wchar_t name[4] = {};
    FileIdToName(kSounds[sound], name);
    UiPlaySound(name, 0);
}

uint32_t BookTurnZone(Vec2 p) {
    // The bounds are half-open and the first match wins, so (64, 10) misses corner 0 and lands in
    // half 4, and (10, 10) is corner 0 rather than half 4.
    for (uint32_t i = 0; i < std::size(kZones); ++i) {
        const Zone& z = kZones[i];
        if (p.x >= z.x0 && p.x < z.x1 && p.y >= z.y0 && p.y < z.y1)
            return i;
    }
    return kBkZoneNone;
}

void BkBookInit(BookTurnState* s) {
    ASSERT(s);
    *s = {};
    s->springTime = kDragSpring;
    s->direction = kBkTurnNone;
    s->zone = kBkZoneNone;
    // -1 marks no spread; current equals targetSpread here, so the book does not look like it is
    // in a programmatic turn.
    s->revealed = -1;
    s->current = -1;
    s->targetSpread = -1;
}

void BkBookSetSpreadCount(BookTurnState* s, uint32_t count) {
    s->spreadCount = count;
}

void BkBookGoTo(BookTurnState* s, int32_t spread, uint32_t jump) {
    ASSERT(spread >= 0 && uint32_t(spread) < s->spreadCount);
    s->targetSpread = spread;
    s->zone = kBkZoneNone;
    // The per-page sound flag is cleared on every call and set again only for a short animated
    // turn below.
    s->flags &= ~kBkBookSoundEachTurn;
    if (jump) {
        s->position = s->target = 0;
        s->current = spread;
        s->revealed = -1;
        s->direction = kBkTurnNone;
    } else {
        // A turn still animating keeps its position, so the new turn carries on from where the
        // edge is; a resting edge restarts from the far side.
        const bool moving = s->position != s->target;
        if (spread > s->current) {
            s->target = 0;
            if (!moving)
                s->position = kBkSpreadWidth;
            s->direction = kBkTurnForward;
            s->revealed = s->current + 1;
        } else if (spread < s->current) {
            s->target = kBkSpreadWidth;
            if (!moving)
                s->position = 0;
            s->direction = kBkTurnBackward;
            s->revealed = s->current - 1;
        }
        // Example: from spread 2, going to 4 plays sound 1 now and again at the next page; going
        // to 5 plays sound 2 once.
        if (std::abs(spread - s->current) < kMostTurns) {
            s->flags |= kBkBookSoundEachTurn;
            BkBookPlaySound(1);
        } else {
            BkBookPlaySound(2);
        }
    }
    s->springTime = kTurnSpring;
}

void BkBookGoToLimited(BookTurnState* s, int32_t spread) {
    // Example: from spread 2 to 10, the first call jumps to spread 7 and the second animates three
    // turns. Three is not below kMostTurns, so those turns play sound 2 once.
    if (spread - s->current > kMostTurns)
        BkBookGoTo(s, spread - kMostTurns, 1);
    else if (s->current - spread > kMostTurns)
        BkBookGoTo(s, spread + kMostTurns, 1);
    BkBookGoTo(s, spread, 0);
}

void BkBookPress(BookTurnState* s, Vec2 p) {
    // Compares against targetSpread, so after a release the press waits until BkBookStep has moved
    // current onto it.
    if (s->current != s->targetSpread)
        return;  // a programmatic turn is running
    const uint32_t zone = BookTurnZone(p);
    if (zone == kBkZoneNone)
        return;
    const uint32_t direction = kZones[zone].direction;
    if (direction == kBkTurnForward) {
        if (s->current + 1 >= int32_t(s->spreadCount))
            return;
        // A forward turn lifts the right page, so the edge starts at the right side and the spring
        // pulls it toward the pointer.
        s->position = kBkSpreadWidth;
        s->revealed = s->current + 1;
    } else {
        if (s->current <= 0)
            return;
        s->position = 0;
        s->revealed = s->current - 1;
    }
    s->springTime = kDragSpring;
    s->target = Clamp(p.x);
    s->direction = direction;
    s->zone = zone;
    s->pressX = p.x;
    s->pressY = p.y;
    s->pressTime = TimeGetMs();
}

void BkBookDrag(BookTurnState* s, Vec2 p) {
    if (BkBookIsDragging(s))
        s->target = Clamp(p.x);
}

void BkBookRelease(BookTurnState* s, Vec2 p) {
    if (!BkBookIsDragging(s))
        return;
    uint32_t zone = BookTurnZone(p);
    if (zone == kBkZoneNone)
        zone = p.x < kBkPageWidth ? 4 : 5;
    const bool backward = s->direction == kBkTurnBackward;
    // Example: a forward drag released at x 300 is left of 332.8 and completes; released at 400,
    // it falls back unless it began and ended in the same corner.
    const bool done = (zone == s->zone && zone < kCornerZones) || (backward && p.x > kBackwardDone) ||
                      (!backward && p.x < kForwardDone);
    if (done) {
        s->targetSpread = backward ? s->current - 1 : s->current + 1;
        s->target = backward ? kBkSpreadWidth : 0;
    } else {
        s->targetSpread = s->current;
        s->target = backward ? 0 : kBkSpreadWidth;
    }
    ASSERT(s->targetSpread >= 0 && uint32_t(s->targetSpread) < s->spreadCount);
    // Subtracting unsigned counters and then reading the result as signed keeps the elapsed time
    // right across a counter wrap.
    const bool quick = int32_t(TimeGetMs() - s->pressTime) <= int32_t(kQuickMs);
    BkBookPlaySound(done && quick ? 1 : 0);
    // Ending the drag lets BkBookStep advance current once the spring settles.
    s->zone = kBkZoneNone;
}

void BkBookStep(BookTurnState* s, float dt) {
    if (s->position != s->target) {
        // A critically damped spring step that uses a cubic series for exp(-x). Example:
        // springTime 0.1 and dt 0.016 give w 20, x 0.32 and k about 0.726.
        const float w = 2 / s->springTime;
        const float x = w * dt;
        const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const float t = (w * (s->position - s->target) + s->velocity) * dt;
        s->position = s->target + (s->position - s->target + t) * k;
        s->velocity = (s->velocity - w * t) * k;
        // Snapping within one unit makes position equal target exactly, which the spread advance
        // below needs.
        if (std::fabs(s->position - s->target) < 1)
            s->position = s->target;
    }
    // Advances only while the turn is not being dragged and the spring has settled.
    if (s->targetSpread != s->current && !BkBookIsDragging(s) && s->position == s->target) {
        const int32_t step = s->targetSpread > s->current ? 1 : -1;
        s->current += step;
        if (s->current == s->targetSpread) {
            s->revealed = -1;
        } else {
            // For each further page, the spring restarts from the far edge and the next spread is
            // revealed.
            s->position = step > 0 ? kBkSpreadWidth : 0;
            s->target = step > 0 ? 0 : kBkSpreadWidth;
            s->revealed = s->current + step;
            if (s->flags & kBkBookSoundEachTurn)
                BkBookPlaySound(1);
        }
    }
    ASSERT(s->current < int32_t(s->spreadCount));
}

uint32_t BkBookIsDragging(const BookTurnState* s) {
    return s->zone != kBkZoneNone ? 1 : 0;
}
