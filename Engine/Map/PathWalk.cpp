/*
 * Walks a point from a snapped start along a direction through the chunk's trapezoid mesh and
 * writes the points where its course changes into a caller's buffer. PathWalkDir snaps the start,
 * moves near-axis directions off the axes, builds the current trapezoid's four edges and runs
 * straight mode or slide mode. Straight mode repeats FindExitAndMove, CrossExit and SetEdges until
 * the distance runs out or a wall stops it, and the wall is left in walk->wall. Slide mode
 * alternates straight runs with Slide, which follows wall pieces that FindNextPiece finds around
 * corners. One PathWalk record carries all state through every step, and each loop counts against
 * its own bound through WithinLimit.
 */
#include "EdError.h"
#include "EvtApi.h"
#include "Log.h"
#include "PathChunk.h"
#include "RtlMath.h"
#include <algorithm>
#include <bit>
#include <cmath>

// Walking in a direction, the way a steered character moves: from
// trapezoid to trapezoid across open edges and portals, stopping at a wall
// (straight mode) or sliding along it while it still blocks the wanted
// direction (slide mode). The points where the course changes are written
// out. Every loop is bounded; a walk that reaches a bound fails.

constexpr uint32_t kPathWalkCrossings = 500;
// Bounds on slide-mode passes, on Slide's wall pieces, on skipped zero-length pieces and on
// FindNextPiece's turns; each is the ceiling of one counter passed to WithinLimit.
constexpr uint32_t kPathWalkPasses = 500;
constexpr uint32_t kPathWalkPieces = 500;
constexpr uint32_t kPathWalkSkips = 500;
constexpr uint32_t kPathWalkRepeats = 20;
// Edge codes run 0 to 3. This value stands for no edge: it is lastExit before the first move and
// the result when no exit is found.
constexpr uint32_t kPathNoEdge = 4;
// Nearly 1: the single-precision value 0x3f7fffef.
constexpr float kPathAxisMajor = 0.999999f;
// PathWalkDir replaces a direction component smaller than this, so the ray is never exactly along
// an axis and never parallel to the horizontal top and bottom edges.
constexpr float kPathAxisMinor = 0.001f;
// Straight mode writes its final point only when that point lies inside the map rectangle grown by
// this margin on every side.
constexpr float kPathRectMargin = 1024;

// A wall segment that stops the walk or that the walk slides along, with the plane and trapezoid
// it belongs to; code is that trapezoid's edge code, 0 to 3.
struct PathWallPiece {
    uint32_t slideFlag;  // 0: slide toward the end, 1: toward the start
    float sx, sy, ex, ey;
    float ux, uy;  // unit direction, start to end
    uint32_t code;
    uint32_t plane;
    const PathTrapezoid* trapezoid;
};

// An edge as a start point p and a vector d to its end, the form MathIntersectLines2d takes; the
// parameter 0 to 1 along d covers the edge.
struct PathEdge {
    float p[2];
    float d[2];
};

// The whole state of one walk, shared by every step. x, y, plane and t are the current position
// and trapezoid, and edges must be rebuilt with SetEdges whenever t changes.
struct PathWalk {
    PathChunk* chunk;
    PathWallPiece wall;
    // Distance still to go; each move subtracts what it covers, and 0 ends the walk.
    float remaining;
    float dir[2];
    PathEdge edges[4];  // y_hi, right, y_lo, left: clockwise, walkable side on the right
    // The edge code the walk last left through, or kPathNoEdge. The opposite edge is the one it
    // entered through, and it is skipped when the next exit is sought.
    uint32_t lastExit;
    uint32_t plane;
    MapPlanePos* out;
    // Points stored in out so far; once written reaches limit (the caller's maxPoints), WritePoint
    // drops further points.
    uint32_t written;
    uint32_t limit;
    MapPlanePos start;  // as given, for the messages
    float givenDir[2];
    float x, y;
    const PathTrapezoid* t;
    // The map rectangle as min x, min y, max x, max y, or infinite on every side when no map is
    // loaded.
    float rect[4];
};

// Edges are numbered clockwise, so the opposite edge is two steps on: 0 and 2, 1 and 3.
static uint32_t Opposite(uint32_t code) {
    return (code + 2) % 4;
}

static uint32_t MapIdForLog() {
    return MapIsLoaded() ? MapGetId() : 0;
}

// Logs the start and the given direction as raw float bit patterns, which keep every bit of the
// inputs; nothing is logged during event playback.
static void LogWalk(const PathWalk* walk) {
    if (EvtIsPlayback())
        return;
    LogPrintfA(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", MapIdForLog(),
               std::bit_cast<uint32_t>(walk->start.x), std::bit_cast<uint32_t>(walk->start.y), walk->start.plane,
               std::bit_cast<uint32_t>(walk->givenDir[0]), std::bit_cast<uint32_t>(walk->givenDir[1]));
}

// The limit check: false once count has reached limit. Only the first such
// failure in the process is logged.
static bool WithinLimit(const PathWalk* walk, uint32_t* count, uint32_t limit) {
    if (*count < limit) {
        ++*count;
        return true;
    }
    static bool s_logged = false;
    if (!s_logged && !EvtIsPlayback()) {
        s_logged = true;
        LogPrintfA(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", MapIdForLog(),
                   std::bit_cast<uint32_t>(walk->start.x), std::bit_cast<uint32_t>(walk->start.y),
                   walk->start.plane, std::bit_cast<uint32_t>(walk->givenDir[0]),
                   std::bit_cast<uint32_t>(walk->givenDir[1]), limit);
    }
    return false;
}

// Appends the current position and drops it when the buffer is full. A point with the same x and y
// as the last is not added again; if only its plane differs it replaces the last, so a portal
// crossing at one spot leaves that point on the new plane.
static void WritePoint(PathWalk* walk) {
    if (walk->written >= walk->limit)
        return;
    MapPlanePos point{walk->x, walk->y, walk->plane, walk->t};
    if (walk->written) {
        MapPlanePos& last = walk->out[walk->written - 1];
        if (last.x == walk->x && last.y == walk->y) {
            if (last.plane != walk->plane)
                last = point;
            return;
        }
    }
    walk->out[walk->written++] = point;
}

// Rebuilds t's four edges, each starting where the previous one ends. Example: with xl 0, xr 4,
// yLo 0, yHi 2 on both ends, edge 0 starts at (0,2) with vector (4,0), and edge 1 starts at (4,2)
// with vector (0,-2).
static void SetEdges(PathWalk* walk) {
    const PathTrapezoid* t = walk->t;
    walk->edges[0] = {{t->xlHi, t->yHi}, {t->xrHi - t->xlHi, 0}};
    walk->edges[1] = {{t->xrHi, t->yHi}, {t->xrLo - t->xrHi, t->yLo - t->yHi}};
    walk->edges[2] = {{t->xrLo, t->yLo}, {t->xlLo - t->xrLo, 0}};
    walk->edges[3] = {{t->xlLo, t->yLo}, {t->xlHi - t->xlLo, t->yHi - t->yLo}};
}

// The portal on t's left or right side in that plane. Null when there is none, when the index or
// plane is out of range, or when the rule below closes it.
static const PathPortal* WalkPortal(const PathWalk* walk, const PathTrapezoid* t, uint32_t plane, bool left) {
    uint16_t index = left ? t->leftPortal : t->rightPortal;
    const PathMapSet* set = walk->chunk->set;
    if (index == kPathNoPortal || plane >= set->maps.Count() || index >= set->maps[plane].portalCount)
        return nullptr;
    const PathPortal* portal = &set->maps[plane].portals[index];
    // A disabled plane is closed to walks; an unpaired portal is a wall.
    if ((walk->chunk->planeFlags[portal->otherPlane] & kPathPlaneDisabled) || !portal->partner)
        return nullptr;
    return portal;
}

// ---- Straight mode ---------------------------------------------------

// Picks the edge through which the walk leaves the current trapezoid and
// moves toward it. False when there is none.
static bool FindExitAndMove(PathWalk* walk) {
    const PathTrapezoid* t = walk->t;
    // Only one of top or bottom can lie ahead: the top when moving up, else the bottom; the left
    // and right sides follow.
    const uint32_t order[3] = {walk->dir[1] > 0 ? 0u : 2u, 3, 1};
    // The edge the walk came in through is never an exit, which keeps it from crossing straight
    // back over a shared edge.
    const uint32_t entered = walk->lastExit == kPathNoEdge ? kPathNoEdge : Opposite(walk->lastExit);
    const float pos[2] = {walk->x, walk->y};
    uint32_t best = kPathNoEdge;
    float bestS = 0;
    uint32_t ties = 0;
    bool tied[4] = {};
    float hitS[4] = {};
    for (uint32_t code : order) {
        if (code == entered)
            continue;
        float te, s;
        // te is the parameter along the edge and s the parameter along the ray; parallel lines
        // give no hit.
        if (!MathIntersectLines2d(walk->edges[code].p, walk->edges[code].d, pos, walk->dir, &te, &s))
            continue;
        // The small tolerance lets hits at an edge's ends count, so a ray through a corner hits
        // both edges there.
        if (te < -0.001f || te > 1.001f)
            continue;
        hitS[code] = s;
        // Among in-range hits, the one farthest along the ray is the exit, because from inside the
        // convex trapezoid the others lie behind it. Hits within 0.01 of the best s meet the ray
        // at about the same spot, a corner, and are counted as ties.
        if (best != kPathNoEdge && std::fabs(s - bestS) <= 0.01f) {
            ++ties;
            tied[code] = true;
        } else if (best == kPathNoEdge || s > bestS) {
            best = code;
            bestS = s;
            ties = 1;
            std::fill(std::begin(tied), std::end(tied), false);
            tied[code] = true;
        }
    }
    if (best == kPathNoEdge) {
        // No edge within its ends: the one the ray passes nearest to.
        float bestDeviation = INFINITY;
        for (uint32_t code : order) {
            if (code == entered)
                continue;
            float te, s;
            if (!MathIntersectLines2d(walk->edges[code].p, walk->edges[code].d, pos, walk->dir, &te, &s))
                continue;
            // How far the hit lies outside 0 to 1 along its edge; for example te 1.3 gives 0.3.
            float deviation = te < -0.001f ? -te : te > 1.001f ? te - 1 : 0;
            if (deviation < bestDeviation) {
                bestDeviation = deviation;
                best = code;
                bestS = s;
            }
        }
        ties = 1;
    }
    if (best == kPathNoEdge)
        return false;
    if (ties > 1) {
        // Through a corner: the edge leading most along the direction,
        // each seen pointing away from the nearest corner.
        float cy = std::fabs(walk->y - t->yHi) < std::fabs(walk->y - t->yLo) ? t->yHi : t->yLo;
        float xl = cy == t->yHi ? t->xlHi : t->xlLo;
        float xr = cy == t->yHi ? t->xrHi : t->xrLo;
        float cx = std::fabs(walk->x - xl) < std::fabs(walk->x - xr) ? xl : xr;
        float bestDot = -INFINITY;
        for (uint32_t code = 0; code < 4; ++code) {
            // The sides of a zero-height trapezoid are skipped, since they give no direction to
            // compare.
            if (!tied[code] || ((code == 1 || code == 3) && t->yHi == t->yLo))
                continue;
            const PathEdge& e = walk->edges[code];
            float v[2] = {e.d[0], e.d[1]};
            // An edge starting at the corner keeps its direction, and an edge ending there is
            // reversed, so every vector leads away from the corner.
            if (!(std::fabs(e.p[0] - cx) <= 0.01f && std::fabs(e.p[1] - cy) <= 0.01f)) {
                v[0] = -v[0];
                v[1] = -v[1];
            }
            MathVec2Normalize(v, v);
            float dot = v[0] * walk->dir[0] + v[1] * walk->dir[1];
            if (dot > bestDot) {
                bestDot = dot;
                best = code;
            }
        }
        // s is read again for the chosen edge, since the tie loop may pick a different edge from
        // the first best.
        bestS = hitS[best];
    }
    walk->lastExit = best;
    float ex, ey;
    bool clamped = false;
    // On a top or bottom exit, x is clamped into the edge's span and y is set to the edge's height
    // exactly, so the point lies on the edge in spite of rounding.
    if (best == 0 || best == 2) {
        float lo = best == 0 ? t->xlHi : t->xlLo;
        float hi = best == 0 ? t->xrHi : t->xrLo;
        float x = walk->x + bestS * walk->dir[0];
        ex = std::clamp(x, lo, hi);
        ey = best == 0 ? t->yHi : t->yLo;
        clamped = ex != x;
    } else {
        ex = walk->x + bestS * walk->dir[0];
        ey = walk->y + bestS * walk->dir[1];
        // A side hit outside the height range is moved to that side's corner.
        if (ey > t->yHi) {
            ex = best == 1 ? t->xrHi : t->xlHi;
            ey = t->yHi;
            clamped = true;
        } else if (ey < t->yLo) {
            ex = best == 1 ? t->xrLo : t->xlLo;
            ey = t->yLo;
            clamped = true;
        }
    }
    float length;
    // A clamped point is off the ray, so its distance is measured directly. A negative s, a hit
    // slightly behind, costs nothing.
    if (clamped)
        length = std::sqrt((ex - walk->x) * (ex - walk->x) + (ey - walk->y) * (ey - walk->y));
    else
        length = bestS < 0 ? 0 : bestS;
    // If the distance ends inside the trapezoid the walk stops short along the ray, and remaining
    // 0 tells the caller the walk is over.
    if (walk->remaining >= length) {
        walk->x = ex;
        walk->y = ey;
        walk->remaining -= length;
    } else {
        walk->x += walk->remaining * walk->dir[0];
        walk->y += walk->remaining * walk->dir[1];
        walk->remaining = 0;
    }
    return true;
}

// Records the wall in its edge's own direction, with the current plane and trapezoid. slideFlag
// comes from the dot product with the walk direction: a top wall (unit (1,0)) with dir (0.6,0.8)
// gives 0.6 and flag 0.
static void SetWall(PathWalk* walk, uint32_t code, float sx, float sy, float ex, float ey) {
    PathWallPiece& w = walk->wall;
    w.sx = sx;
    w.sy = sy;
    w.ex = ex;
    w.ey = ey;
    float u[2] = {ex - sx, ey - sy};
    Vec2NormalizeEstimate(u);
    w.ux = u[0];
    w.uy = u[1];
    w.code = code;
    w.plane = walk->plane;
    w.trapezoid = walk->t;
    w.slideFlag = u[0] * walk->dir[0] + u[1] * walk->dir[1] > 0 ? 0 : 1;
}

// The overlap of a neighbour's facing edge with the current trapezoid's
// edge; facing edges whose heights differ are logged.
static void Overlap(const PathWalk* walk, float lo, float hi, float y, float nLo, float nHi, float ny, float* l,
                    float* r) {
    *l = std::max(lo, nLo);
    *r = std::min(hi, nHi);
    // Differing heights are only logged; the overlap is still used.
    if (std::fabs(y - ny) >= 0.01f)
        LogWalk(walk);
}

// Two neighbours across one edge, the only one in the first place.
static void Neighbours(const PathTrapezoid* const links[2], const PathTrapezoid** a, const PathTrapezoid** b) {
    *a = links[0] ? links[0] : links[1];
    *b = links[0] ? links[1] : nullptr;
}

// Crosses a left or right side through its portal. The walk moves into the first of the partner's
// trapezoids onto whose facing side the point projects, within 0.01 past either end, and it takes
// the partner's plane. False when there is no usable portal or no trapezoid matches.
static bool EnterAcrossSide(PathWalk* walk, bool left) {
    const PathPortal* portal = WalkPortal(walk, walk->t, walk->plane, left);
    if (!portal)
        return false;
    const PathPortal* partner = portal->partner;
    for (uint32_t i = 0; i < partner->trapezoidCount; ++i) {
        const PathTrapezoid* n = partner->trapezoids[i];
        // The partner's facing side: its right side for our left, and so on.
        float ax = left ? n->xrHi : n->xlLo, ay = left ? n->yHi : n->yLo;
        float dx = left ? n->xrLo - n->xrHi : n->xlHi - n->xlLo;
        float dy = left ? n->yLo - n->yHi : n->yHi - n->yLo;
        float lengthSq = dx * dx + dy * dy;
        // s is the point's projection parameter on the facing side; a side of zero length gives 0.
        float s = lengthSq > 0 ? ((walk->x - ax) * dx + (walk->y - ay) * dy) / lengthSq : 0;
        if (s >= -0.01f && s <= 1.01f) {
            walk->plane = partner->plane;
            walk->t = n;
            WritePoint(walk);
            return true;
        }
    }
    return false;
}

// Crosses the exit edge: true when the walk entered the next trapezoid,
// false when the edge is a wall (the wall record is set).
static bool CrossExit(PathWalk* walk) {
    const PathTrapezoid* t = walk->t;
    const float px = walk->x;
    // The top and bottom may border two neighbours, a treated as the left and b as the right. The
    // parts of the edge outside their overlaps, and the gap between them, are walls.
    switch (walk->lastExit) {
    case 0: {
        const PathTrapezoid *a, *b;
        Neighbours(t->hi, &a, &b);
        if (!a) {
            SetWall(walk, 0, t->xlHi, t->yHi, t->xrHi, t->yHi);
            return false;
        }
        float aL, aR;
        Overlap(walk, t->xlHi, t->xrHi, t->yHi, a->xlLo, a->xrLo, a->yLo, &aL, &aR);
        const PathTrapezoid* enter = nullptr;
        // Left of a's overlap, the wall runs from the top's left end to where the overlap starts.
        if (px < aL) {
            SetWall(walk, 0, t->xlHi, t->yHi, aL, t->yHi);
        } else if (b) {
            float bL, bR;
            Overlap(walk, t->xlHi, t->xrHi, t->yHi, b->xlLo, b->xrLo, b->yLo, &bL, &bR);
            if (px > bR)
                SetWall(walk, 0, bR, t->yHi, t->xrHi, t->yHi);
            else if (px == aR && px == bL)
                enter = walk->dir[0] > 0 ? b : a;
            else if (px <= aR)
                enter = a;
            else if (px >= bL)
                enter = b;
            else
                SetWall(walk, 0, aR, t->yHi, bL, t->yHi);
        } else if (px > aR) {
            SetWall(walk, 0, aR, t->yHi, t->xrHi, t->yHi);
        } else {
            enter = a;
        }
        if (!enter)
            return false;
        walk->t = enter;
        return true;
    }
    case 2: {
        const PathTrapezoid *c, *d;
        Neighbours(t->lo, &c, &d);
        if (!c) {
            // Bottom walls run right to left, matching edge 2's direction.
            SetWall(walk, 2, t->xrLo, t->yLo, t->xlLo, t->yLo);
            return false;
        }
        float cL, cR;
        Overlap(walk, t->xlLo, t->xrLo, t->yLo, c->xlHi, c->xrHi, c->yHi, &cL, &cR);
        const PathTrapezoid* enter = nullptr;
        if (px < cL) {
            SetWall(walk, 2, cL, t->yLo, t->xlLo, t->yLo);
        } else if (d) {
            float dL, dR;
            Overlap(walk, t->xlLo, t->xrLo, t->yLo, d->xlHi, d->xrHi, d->yHi, &dL, &dR);
            if (px > dR)
                SetWall(walk, 2, t->xrLo, t->yLo, dR, t->yLo);
            else if (px == cR && px == dL)
                enter = walk->dir[0] > 0 ? d : c;
            else if (px <= cR)
                enter = c;
            else if (px >= dL)
                enter = d;
            else
                SetWall(walk, 2, dL, t->yLo, cR, t->yLo);
        } else if (px > cR) {
            SetWall(walk, 2, t->xrLo, t->yLo, cR, t->yLo);
        } else {
            enter = c;
        }
        if (!enter)
            return false;
        walk->t = enter;
        return true;
    }
    // Sides are crossed only through portals; without one the whole side is the wall, in its
    // edge's direction.
    case 3:
        if (EnterAcrossSide(walk, true))
            return true;
        SetWall(walk, 3, t->xlLo, t->yLo, t->xlHi, t->yHi);
        return false;
    // Edge 1, the right side.
    default:
        if (EnterAcrossSide(walk, false))
            return true;
        SetWall(walk, 1, t->xrHi, t->yHi, t->xrLo, t->yLo);
        return false;
    }
}

// 0: failed; 1: the distance ran out; 2: a wall stopped the walk.
static uint32_t StraightMode(PathWalk* walk) {
    // A fresh straight run excludes no entry edge.
    walk->lastExit = kPathNoEdge;
    uint32_t crossings = 0;
    for (;;) {
        if (!FindExitAndMove(walk))
            return 0;
        // The distance ran out inside the current trapezoid; below, that point is written only
        // inside the grown map rectangle.
        if (walk->remaining == 0)
            break;
        if (!CrossExit(walk)) {
            // The stopping point on the wall is written, and walk->wall holds that wall for slide
            // mode.
            WritePoint(walk);
            return 2;
        }
        // The new trapezoid's edges must be current before the next FindExitAndMove.
        SetEdges(walk);
        if (!WithinLimit(walk, &crossings, kPathWalkCrossings))
            return 0;
    }
    if (walk->rect[0] - kPathRectMargin <= walk->x && walk->x < walk->rect[2] + kPathRectMargin &&
        walk->rect[1] - kPathRectMargin <= walk->y && walk->y < walk->rect[3] + kPathRectMargin)
        WritePoint(walk);
    return 1;
}

// ---- Slide mode ------------------------------------------------------

static bool HasEdge(const PathTrapezoid* t, bool hi) {
    return hi ? (t->hi[0] || t->hi[1] || t->xrHi > t->xlHi) : (t->lo[0] || t->lo[1] || t->xrLo > t->xlLo);
}

// Like SetWall, but it leaves slideFlag, plane and trapezoid as they are, which FindNextPiece has
// already set in the copy.
static void MakePiece(PathWallPiece* piece, uint32_t code, float sx, float sy, float ex, float ey) {
    piece->code = code;
    piece->sx = sx;
    piece->sy = sy;
    piece->ex = ex;
    piece->ey = ey;
    float u[2] = {ex - sx, ey - sy};
    Vec2NormalizeEstimate(u);
    piece->ux = u[0];
    piece->uy = u[1];
}

static bool Near(float x, float y, float ex, float ey) {
    return std::fabs(x - ex) <= 0.01f && std::fabs(y - ey) <= 0.01f;
}

// The wall piece that continues the current one around the corner where
// the walk stands. False when the walk fails; a piece without trapezoid
// means the walk has nowhere to go.
static bool FindNextPiece(PathWalk* walk, PathWallPiece* next) {
    const PathWallPiece& wall = walk->wall;
    const uint32_t flag = wall.slideFlag;
    const PathTrapezoid* t = wall.trapezoid;
    uint32_t plane = wall.plane;
    uint32_t code;
    // The first side looked at is the one met at the corner the slide heads for. From the top wall
    // toward its start (flag 1) that is the left side. From a side it is the top or bottom at that
    // end, unless that end has no edge.
    switch (wall.code) {
    case 0:
        code = flag ? 3 : 1;
        break;
    case 1:
        code = flag ? (HasEdge(t, true) ? 0 : 3) : (HasEdge(t, false) ? 2 : 3);
        break;
    case 2:
        code = flag ? 1 : 3;
        break;
    default:
        code = flag ? (HasEdge(t, false) ? 2 : 1) : (HasEdge(t, true) ? 0 : 1);
        break;
    }
    // The side met next when turning around a trapezoid, indexed by the side just handled and by
    // the flag; for example, side 0 with flag 0 gives 3.
    static const uint32_t kTurn[4][2] = {{3, 1}, {0, 2}, {1, 3}, {2, 0}};
    const float px = walk->x, py = walk->y;
    *next = wall;
    uint32_t repeats = 0;
    for (;;) {
        if (!WithinLimit(walk, &repeats, kPathWalkRepeats))
            return false;
        // No partner trapezoid was found across a portal, so the slide has nowhere to go.
        if (!t) {
            next->trapezoid = nullptr;
            return true;
        }
        next->trapezoid = t;
        next->plane = plane;
        if (code == 0) {
            const PathTrapezoid *a, *b;
            Neighbours(t->hi, &a, &b);
            if (!a) {
                MakePiece(next, 0, t->xlHi, t->yHi, t->xrHi, t->yHi);
                return true;
            }
            float aL, aR;
            Overlap(walk, t->xlHi, t->xrHi, t->yHi, a->xlLo, a->xrLo, a->yLo, &aL, &aR);
            // Left of the overlap, or exactly at its left end while sliding toward the start with
            // the top continuing further left: the next piece runs from the top's left end to the
            // overlap.
            if (px < aL || (px == aL && flag == 1 && aL > t->xlHi)) {
                MakePiece(next, 0, t->xlHi, t->yHi, aL, t->yHi);
                return true;
            }
            const PathTrapezoid* enter = a;
            if (b) {
                float bL, bR;
                Overlap(walk, t->xlHi, t->xrHi, t->yHi, b->xlLo, b->xrLo, b->yLo, &bL, &bR);
                if (px > bR || (px == bR && flag == 0 && bR < t->xrHi)) {
                    MakePiece(next, 0, bR, t->yHi, t->xrHi, t->yHi);
                    return true;
                }
                // At or past a's right end (exactly at it only when sliding toward the end), the
                // gap up to b's overlap is the next piece, unless the point already lies within b.
                if (px >= aR && (px > aR || flag == 0)) {
                    if (!(px > bL || (px == bL && flag == 0))) {
                        MakePiece(next, 0, aR, t->yHi, bL, t->yHi);
                        return true;
                    }
                    enter = b;
                }
            } else if (px > aR || (px == aR && flag == 0 && aR < t->xrHi)) {
                MakePiece(next, 0, aR, t->yHi, t->xrHi, t->yHi);
                return true;
            }
            // The walk moves into the neighbour at the corner and turns to that neighbour's next
            // side.
            t = enter;
            code = kTurn[0][flag];
        } else if (code == 2) {
            const PathTrapezoid *c, *d;
            Neighbours(t->lo, &c, &d);
            if (!c) {
                MakePiece(next, 2, t->xrLo, t->yLo, t->xlLo, t->yLo);
                return true;
            }
            float cL, cR;
            Overlap(walk, t->xlLo, t->xrLo, t->yLo, c->xlHi, c->xrHi, c->yHi, &cL, &cR);
            // The bottom mirrors the top with the flag's roles swapped, because edge 2 runs right
            // to left.
            if (px < cL || (px == cL && flag == 0 && cL > t->xlLo)) {
                MakePiece(next, 2, cL, t->yLo, t->xlLo, t->yLo);
                return true;
            }
            const PathTrapezoid* enter = c;
            if (d) {
                float dL, dR;
                Overlap(walk, t->xlLo, t->xrLo, t->yLo, d->xlHi, d->xrHi, d->yHi, &dL, &dR);
                if (px > dR || (px == dR && flag == 1 && dR < t->xrLo)) {
                    MakePiece(next, 2, t->xrLo, t->yLo, dR, t->yLo);
                    return true;
                }
                if (px >= cR && (px > cR || flag == 1)) {
                    if (!(px > dL || (px == dL && flag == 1))) {
                        MakePiece(next, 2, dL, t->yLo, cR, t->yLo);
                        return true;
                    }
                    enter = d;
                }
            } else if (px > cR || (px == cR && flag == 1 && cR < t->xrLo)) {
                MakePiece(next, 2, t->xrLo, t->yLo, cR, t->yLo);
                return true;
            }
            t = enter;
            code = kTurn[2][flag];
        } else {
            const bool left = code == 3;
            float topX = left ? t->xlHi : t->xrHi, bottomX = left ? t->xlLo : t->xrLo;
            // Not at either end of this side: the next side around is tried without moving, and
            // each such turn counts toward kPathWalkRepeats.
            if (!Near(px, py, topX, t->yHi) && !Near(px, py, bottomX, t->yLo)) {
                code = kTurn[code][flag];
                continue;
            }
            // At a corner of a side, the side goes on into another plane through its portal;
            // without a portal the whole side is the next piece.
            const PathPortal* portal = WalkPortal(walk, t, plane, left);
            if (!portal) {
                if (left)
                    MakePiece(next, 3, t->xlLo, t->yLo, t->xlHi, t->yHi);
                else
                    MakePiece(next, 1, t->xrHi, t->yHi, t->xrLo, t->yLo);
                return true;
            }
            // Across the portal, at the corner: the partner's trapezoid
            // there, then the same side of it.
            const PathPortal* partner = portal->partner;
            const PathTrapezoid* taken = nullptr;
            const PathTrapezoid* fallback = nullptr;
            const uint32_t takeFlag = left ? 1 : 0;
            for (uint32_t i = 0; i < partner->trapezoidCount && !taken; ++i) {
                const PathTrapezoid* n = partner->trapezoids[i];
                if (py < n->yLo)
                    continue;
                // Partner trapezoids lying wholly above the point are skipped. One whose bottom is
                // at the point's height is taken only when the flag matches the side; otherwise
                // the first such one is kept as a fallback.
                if (flag == takeFlag || py > n->yLo)
                    taken = n;
                else if (!fallback)
                    fallback = n;
            }
            t = taken ? taken : fallback;
            plane = partner->plane;
        }
    }
}

// Slides along the wall. False when the walk fails; with distance left
// afterwards the walk goes on straight.
static bool Slide(PathWalk* walk) {
    uint32_t pieces = 0, skips = 0;
    for (;;) {
        PathWallPiece& wall = walk->wall;
        // The target is the end of the wall that the flag points to. On top and bottom walls only
        // x changes, so the walk keeps its y.
        float tx = wall.slideFlag ? wall.sx : wall.ex;
        float ty = wall.slideFlag ? wall.sy : wall.ey;
        if (wall.code == 0 || wall.code == 2)
            ty = walk->y;  // along x only
        float dx = tx - walk->x, dy = ty - walk->y;
        float distance = std::sqrt(dx * dx + dy * dy);
        if (walk->remaining >= distance) {
            walk->x = tx;
            walk->y = ty;
            walk->remaining -= distance;
        } else {
            // Partway: the remaining distance is spent along the unit direction to the target.
            walk->x += walk->remaining * dx / distance;
            walk->y += walk->remaining * dy / distance;
            walk->remaining = 0;
        }
        if (walk->remaining == 0) {
            WritePoint(walk);
            return true;
        }
        PathWallPiece next;
        for (;;) {
            // Zero-length pieces are adopted and passed over, each counting toward kPathWalkSkips.
            if (!FindNextPiece(walk, &next))
                return false;
            // With nowhere to go, the walk stops where it stands and gives up the rest of its
            // distance.
            if (!next.trapezoid) {
                WritePoint(walk);
                walk->remaining = 0;
                return true;
            }
            if (next.ex != next.sx || next.ey != next.sy)
                break;
            if (!WithinLimit(walk, &skips, kPathWalkSkips))
                return false;
            walk->wall = next;
        }
        float vx = next.ex - next.sx, vy = next.ey - next.sy;
        bool stop = false, end = false;
        if (vx * vx + vy * vy < 0.0001f) {
            // too short to tell a direction: keep sliding
        } else if (next.ux * walk->dir[1] - next.uy * walk->dir[0] < 0) {
            stop = true;  // the wanted direction points into the walkable side
        } else {
            // A positive along means the slide's direction agrees with the wanted one. Against it,
            // the walk stops for good; a change of plane also stops the slide, so straight mode
            // resumes on the new plane.
            float along = next.ux * walk->dir[0] + next.uy * walk->dir[1];
            if (next.slideFlag)
                along = -along;
            if (along < 0)
                stop = end = true;
            else
                stop = next.plane != walk->plane;
        }
        // On a stop the walk takes the piece's plane and trapezoid; with distance left, SetEdges
        // readies straight mode to go on from here.
        if (stop) {
            walk->plane = next.plane;
            walk->t = next.trapezoid;
            WritePoint(walk);
            if (end)
                walk->remaining = 0;
            else
                SetEdges(walk);
            return true;
        }
        // A point is written only where the new piece turns from the current one (their directions
        // are not parallel), so collinear pieces merge into one stretch.
        if (wall.ux * vy != wall.uy * vx) {
            walk->plane = next.plane;
            walk->t = next.trapezoid;
            WritePoint(walk);
        }
        walk->wall = next;
        if (!WithinLimit(walk, &pieces, kPathWalkPieces))
            return false;
    }
}

// Alternates straight runs and slides until the distance is spent. Stopping twice in a row at a
// wall of the same trapezoid ends the walk where it stands.
static bool SlideMode(PathWalk* walk) {
    uint32_t passes = 0;
    const PathTrapezoid* lastWall = nullptr;
    for (;;) {
        uint32_t result = StraightMode(walk);
        if (!result)
            return false;
        if (walk->remaining == 0)
            break;
        if (walk->wall.trapezoid == lastWall) {
            walk->remaining = 0;
            break;
        }
        lastWall = walk->wall.trapezoid;
        if (!Slide(walk))
            return false;
        if (walk->remaining == 0)
            break;
        if (!WithinLimit(walk, &passes, kPathWalkPasses))
            return false;
    }
    return true;
}

// Returns the number of points written, the same value put into count, and 0 on failure. A start
// that cannot be snapped onto the mesh fails.
uint32_t PathWalkDir(PathChunk* chunk, const MapPlanePos* start, const float direction[2], float distance,
                     uint32_t mode, uint32_t maxPoints, uint32_t* count, MapPlanePos* out) {
    ASSERT(chunk && start && direction && count && out);
    *count = 0;
    PathWalk walk = {};
    walk.chunk = chunk;
    walk.out = out;
    walk.limit = maxPoints;
    walk.start = *start;
    walk.givenDir[0] = direction[0];
    walk.givenDir[1] = direction[1];
    if (MapIsLoaded()) {
        MapGetRect(walk.rect);
    } else {
        walk.rect[0] = walk.rect[1] = -INFINITY;
        walk.rect[2] = walk.rect[3] = INFINITY;
    }
    MapPlanePos snapped;
    walk.t = PathSnapPoint(chunk, start, &snapped);
    if (!walk.t)
        return 0;
    walk.x = snapped.x;
    walk.y = snapped.y;
    walk.plane = snapped.plane;
    float dx = direction[0], dy = direction[1];
    // A direction near an axis is replaced by a fixed, slightly tilted one; for example, (1,
    // 0.0004) becomes (0.999999, 0.001).
    if (std::fabs(dy) < kPathAxisMinor) {
        dx = dx > 0 ? kPathAxisMajor : -kPathAxisMajor;
        dy = kPathAxisMinor;
    } else if (std::fabs(dx) < kPathAxisMinor) {
        dx = kPathAxisMinor;
        dy = dy > 0 ? kPathAxisMajor : -kPathAxisMajor;
    }
    walk.dir[0] = dx;
    walk.dir[1] = dy;
    walk.remaining = distance;
    // The start trapezoid's edges must be set before the first move.
    SetEdges(&walk);
    // Any mode other than kPathWalkStraight slides.
    bool ok = mode == kPathWalkStraight ? StraightMode(&walk) != 0 : SlideMode(&walk);
    *count = ok ? walk.written : 0;
    return *count;
}
