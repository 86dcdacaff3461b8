#pragma once
#include <cstdint>
#include "RtlMath.h"

// The page-turn model of the two-page book: the turning page's edge runs
// from 0 (left) to 512 (right) on a critically damped spring; a press in a
// corner or half starts a drag, and the release decides whether the turn
// completes. Programmatic turns go one spread per settled spring until the
// target spread is reached. Spread n shows page n; spread 0 is the
// contents. Main event context only.

enum : uint32_t {
    kBkZoneNone = 6,  // no drag in progress
};

struct BookTurnState {
    float springTime;      // seconds
    float position;        // the turning edge
    float target;          // where the spring goes
    float velocity;        // units per second
    uint32_t flags;        // kBkBookSoundEachTurn
    uint32_t direction;    // kBkTurnBackward, kBkTurnForward or kBkTurnNone
    uint32_t zone;         // of the press; kBkZoneNone without a drag
    float pressX;
    float pressY;
    uint32_t pressTime;    // ms
    int32_t revealed;      // spread the turn reveals, -1 none
    uint32_t spreadCount;  // the book's page count
    int32_t current;       // spread on top
    int32_t targetSpread;  // spread the turns head for
};

constexpr uint32_t kBkBookSoundEachTurn = 0x1;  // sound 1 at every further page of a programmatic turn

// Sounds 0 (a page falls back or turns slowly), 1 (a page turns) and 2
// (many pages turn).
void BkBookPlaySound(uint32_t sound);

void BkBookInit(BookTurnState* state);
void BkBookSetSpreadCount(BookTurnState* state, uint32_t count);
// spread below the count (asserted).
void BkBookGoTo(BookTurnState* state, int32_t spread, uint32_t jump);
// At most three turns animated: a farther spread is jumped near first.
void BkBookGoToLimited(BookTurnState* state, int32_t spread);
// Points in the view's units, y growing upward.
void BkBookPress(BookTurnState* state, Vec2 point);
void BkBookDrag(BookTurnState* state, Vec2 point);
void BkBookRelease(BookTurnState* state, Vec2 point);
void BkBookStep(BookTurnState* state, float seconds);
uint32_t BkBookIsDragging(const BookTurnState* state);
// The corner (0 to 3) or half (4, 5) under a point; 6 for none.
uint32_t BookTurnZone(Vec2 point);
