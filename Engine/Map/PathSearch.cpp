/*
 * Finds paths over the chunk's path maps and locates points on them. PathFindPath places the start
 * with the buffered search and snaps the goal with PathSnapPoint, then runs A* with the binary
 * heap in chunk->open. Each trapezoid gets at most one node, held in chunk->nodes by trapezoid id
 * and in chunk->nodeList. The goal's chain of parents is reversed so that it runs from the start,
 * and FunnelWalk then follows it, using chunk->gates as scratch. The chunk's queryStack, visited
 * set, open heap and node tables are shared scratch, so searches on one chunk must not overlap,
 * and ResetSearch must run after every search that created nodes.
 */
#include "EdError.h"
#include "EvtApi.h"
#include "Log.h"
#include "PathChunk.h"
#include "RtlMath.h"
#include <algorithm>
#include <bit>
#include <cmath>

// Point location over the path maps' query graphs, and the path search: A*
// over trapezoids (a node is a trapezoid entered at one point of one of its
// edges), then a funnel walk that pulls the chain of trapezoids tight into
// waypoints. Square roots and reciprocals are the runtime's table
// estimates, so paths and their lengths follow them.

constexpr uint32_t kPathLocateLimit = 50000;
// Radius around the point that the buffered locate still searches; kPathLocateLimit caps the nodes
// popped per locate.
constexpr float kPathBuffer = 50;
// Compared against PathTrapezoidDistSq, so only trapezoids nearer than 50 units qualify as
// buffered hits.
constexpr float kPathBufferSq = kPathBuffer * kPathBuffer;
// Most gates or apex moves that one funnel walk may process before it is treated as broken.
constexpr uint32_t kPathFunnelLimit = 3000;
// 1 - 0.9 in single precision: the weight of the goal's side of a gate.
constexpr float kPathGoalWeight = 0.100000024f;

// Also returns 0 for NaN, because the comparison is then false.
static float SqrtEstimate(float x) {
    return x > 0 ? MathSqrtEstimate(x) : 0;
}

// Logs map 0 when no map is loaded.
static uint32_t MapIdForLog() {
    return MapIsLoaded() ? MapGetId() : 0;
}

// Null when the plane index is past the chunk's map set, so a bad plane makes every locate fail
// softly.
static const PathMap* MapOf(const PathChunk* chunk, uint32_t plane) {
    return plane < chunk->set->maps.Count() ? &chunk->set->maps[plane] : nullptr;
}

// ---- Point location --------------------------------------------------

const PathTrapezoid* FindTrapezoid(PathChunk* chunk, const MapPlanePos* point) {
    // Descends the query graph from the root and returns the first leaf reached. Vertex nodes
    // split on y, and ties go to x; segment nodes split on which side of the directed segment the
    // point lies. On an exact tie both children are pushed, below or negative first, so above or
    // positive is tried first and the other is kept as a fallback. Null children are skipped. If
    // the stack runs dry without reaching a leaf, the result is null.
    ASSERT(chunk && point);
    const PathMap* map = MapOf(chunk, point->plane);
    if (!map)
        return nullptr;
    // The stack belongs to the chunk and is cleared here, so locates on one chunk cannot be
    // nested.
    Array<const PathQueryNode*>& stack = chunk->queryStack;
    stack.Clear();
    stack.Add(map->root);
    const float px = point->x, py = point->y;
    uint32_t passes = 0;
    while (!stack.Empty()) {
        if (++passes >= kPathLocateLimit) {
            LogPrintfA(1, "Path: FindTrapezoid loop count exceeded");
            return nullptr;
        }
        const PathQueryNode* node = stack.Pop();
        if (!node)
            continue;
        switch (node->kind) {
        case QueryLeaf:
            return static_cast<const PathLeafNode*>(node)->trapezoid;
        case QueryVertex: {
            auto* v = static_cast<const PathVertexNode*>(node);
            // Points above, or level but to the right, go above. A level point to the left goes
            // below, and only the exact vertex point takes both branches.
            if (py > v->y || (py == v->y && px > v->x)) {
                stack.Add(v->above);
            } else if (py < v->y || px < v->x) {
                stack.Add(v->below);
            } else {
                stack.Add(v->below);
                stack.Add(v->above);
            }
            break;
        }
        case QuerySegment: {
            auto* s = static_cast<const PathSegmentNode*>(node);
            // Cross product of the segment direction with the point's offset: positive when the
            // point lies to the left of (dx, dy).
            float side = (py - s->y) * s->dx - (px - s->x) * s->dy;
            if (side > 0) {
                stack.Add(s->positive);
            } else if (side < 0) {
                stack.Add(s->negative);
            } else {
                stack.Add(s->negative);
                stack.Add(s->positive);
            }
            break;
        }
        default:
            ASSERT(!"query node kind");
        }
    }
    return nullptr;
}

const PathTrapezoid* FindBufferTrapezoid(PathChunk* chunk, const MapPlanePos* point) {
    ASSERT(chunk && point);
    const PathMap* map = MapOf(chunk, point->plane);
    if (!map)
        return nullptr;
    // The visited set must be empty on entry; every exit path runs through the clear at the end.
    ASSERT(!HashSetU32Count(&chunk->visited));
    Array<const PathQueryNode*>& stack = chunk->queryStack;
    stack.Clear();
    stack.Add(map->root);
    const float p[2] = {point->x, point->y};
    float best = INFINITY;
    const PathTrapezoid* bestTrapezoid = nullptr;
    uint32_t passes = 0;
    while (!stack.Empty()) {
        if (++passes >= kPathLocateLimit) {
            LogPrintfA(1, "Path: FindBufferTrapezoid loop count exceeded");
            bestTrapezoid = nullptr;
            break;
        }
        const PathQueryNode* node = stack.Pop();
        // Insert fails on a node already seen. The query graph can reach one node along several
        // paths, and skipping repeats keeps the search from growing.
        if (!node || !HashSetU32Insert(&chunk->visited, node->id))
            continue;
        if (node->kind == QueryVertex) {
            auto* v = static_cast<const PathVertexNode*>(node);
            float d = p[1] - v->y;
            // Unlike the exact descent, both sides are searched whenever the point is within 50
            // units of the split. For example d = 30 pushes below and above, and d = -70 pushes
            // only below.
            if (d > kPathBuffer) {
                stack.Add(v->above);
            } else {
                stack.Add(v->below);
                if (d >= -kPathBuffer)
                    stack.Add(v->above);
            }
        } else if (node->kind == QuerySegment) {
            auto* s = static_cast<const PathSegmentNode*>(node);
            float lengthSq = s->dx * s->dx + s->dy * s->dy;
            float side = (p[1] - s->y) * s->dx - (p[0] - s->x) * s->dy;
            // Side times the reciprocal length gives the signed distance. For example side = 100
            // and lengthSq = 4 give d = 50, which is not above the buffer, so both children are
            // pushed. A zero-length segment counts as distance 0.
            float d = lengthSq > 0 ? side * MathRsqrtEstimate(lengthSq) : 0;
            if (d > kPathBuffer) {
                stack.Add(s->positive);
            } else {
                stack.Add(s->negative);
                if (d >= -kPathBuffer)
                    stack.Add(s->positive);
            }
        } else {
            ASSERT(node->kind == QueryLeaf);
            const PathTrapezoid* t = static_cast<const PathLeafNode*>(node)->trapezoid;
            float e = PathTrapezoidDistSq(p, t);
            // A containing trapezoid ends the search at once. Otherwise the nearest leaf under the
            // squared buffer wins, and ties keep the one found first.
            if (e == 0) {
                bestTrapezoid = t;
                break;
            }
            if (e < best && e < kPathBufferSq) {
                best = e;
                bestTrapezoid = t;
            }
        }
    }
    // Reached on every path, including the loop-limit exit, which returns null.
    HashSetU32Clear(&chunk->visited);
    return bestTrapezoid;
}

// Tries the exact descent first. On failure it sets *buffered to 1, even when the buffered search
// also finds nothing.
const PathTrapezoid* PathLocate(PathChunk* chunk, const MapPlanePos* point, uint32_t* buffered) {
    ASSERT(buffered);
    *buffered = 0;
    const PathTrapezoid* found = FindTrapezoid(chunk, point);
    if (!found) {
        found = FindBufferTrapezoid(chunk, point);
        *buffered = 1;
    }
    return found;
}

uint32_t PathTrapezoidContains(const float p[2], const PathTrapezoid* t) {
    // Strict in y, so points on the top or bottom line are outside. Each slanted side is tested by
    // the sign of a cross product, and points on a slanted side count as inside.
    return t->yLo < p[1] && p[1] < t->yHi &&
           (t->xlLo - t->xlHi) * (p[1] - t->yHi) - (t->yLo - t->yHi) * (p[0] - t->xlHi) >= 0 &&
           (t->xrLo - t->xrHi) * (p[1] - t->yHi) - (t->yLo - t->yHi) * (p[0] - t->xrHi) <= 0;
}

static float SegmentDistSq(const float p[2], float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float lengthSq = dx * dx + dy * dy;
    float nx = ax, ny = ay;
    if (lengthSq > 0) {
        // Projection parameter of p on the segment: below 0 keeps end a, above 1 takes end b,
        // otherwise the foot point. The reciprocal is an estimate, so the foot point is
        // approximate.
        float t = ((p[0] - ax) * dx + (p[1] - ay) * dy) * MathRcpEstimate(lengthSq);
        if (t > 1) {
            nx = bx;
            ny = by;
        } else if (t >= 0) {
            nx = ax + t * dx;
            ny = ay + t * dy;
        }
    }
    return (p[0] - nx) * (p[0] - nx) + (p[1] - ny) * (p[1] - ny);
}

float PathTrapezoidDistSq(const float p[2], const PathTrapezoid* t) {
    // Inside gives 0. Otherwise the result is the smallest squared distance to the four edges,
    // taken in the order top, right, bottom, left.
    if (PathTrapezoidContains(p, t))
        return 0;
    float d = SegmentDistSq(p, t->xlHi, t->yHi, t->xrHi, t->yHi);
    d = std::min(d, SegmentDistSq(p, t->xrHi, t->yHi, t->xrLo, t->yLo));
    d = std::min(d, SegmentDistSq(p, t->xrLo, t->yLo, t->xlLo, t->yLo));
    d = std::min(d, SegmentDistSq(p, t->xlLo, t->yLo, t->xlHi, t->yHi));
    return d;
}

// The nearest point of a trapezoid, its sides pulled in by 0.01 so that the
// point lies inside rather than on a wall.
static void NearestPoint(const float p[2], const PathTrapezoid* t, float out[2]) {
    float best = INFINITY;
    auto consider = [&](float x, float y) {
        float d = (p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y);
        if (d < best) {
            best = d;
            out[0] = x;
            out[1] = y;
        }
    };
    // Top and bottom candidates are clamped in x to their edge without the inset. The comparison
    // in consider is strict, so on equal distance the earlier candidate wins.
    consider(std::clamp(p[0], t->xlHi, t->xrHi), t->yHi);
    consider(std::clamp(p[0], t->xlLo, t->xrLo), t->yLo);
    float xlHi = t->xlHi, xrHi = t->xrHi, xlLo = t->xlLo, xrLo = t->xrLo;
    // The inset is applied only when an edge is at least 0.02 wide. For example, a 0.015-wide top
    // edge keeps its corners.
    if (xrHi - xlHi >= 0.02f) {
        xlHi += 0.01f;
        xrHi -= 0.01f;
    }
    if (xrLo - xlLo >= 0.02f) {
        xlLo += 0.01f;
        xrLo -= 0.01f;
    }
    auto side = [&](float ax, float ay, float bx, float by) {
        float dx = bx - ax, dy = by - ay;
        float lengthSq = dx * dx + dy * dy;
        // Projection onto the inset side, clamped to the segment. The y is then clamped to the
        // band, because the inset ends stay inside it.
        float s = lengthSq > 0 ? std::clamp(((p[0] - ax) * dx + (p[1] - ay) * dy) / lengthSq, 0.0f, 1.0f) : 0;
        consider(ax + s * dx, std::clamp(ay + s * dy, t->yLo, t->yHi));
    };
    side(xrHi, t->yHi, xrLo, t->yLo);
    side(xlHi, t->yHi, xlLo, t->yLo);
}

const PathTrapezoid* PathSnapPoint(PathChunk* chunk, const MapPlanePos* point, MapPlanePos* out) {
    ASSERT(chunk && point && out);
    uint32_t buffered = 0;
    const PathTrapezoid* found = PathLocate(chunk, point, &buffered);
    *out = *point;
    out->trapezoid = found;
    if (found && buffered) {
        const float p[2] = {point->x, point->y};
        float nearest[2];
        NearestPoint(p, found, nearest);
        out->x = nearest[0];
        out->y = nearest[1];
    }
    return found;
}

// ---- The open queue: a max-heap on the nodes' keys -------------------
// A node rises past its parent only when its key is strictly greater, so
// among equal keys the one queued first stays on top.

static void QueuePlace(PathChunk* chunk, uint32_t index, IPath::PathNode* node) {
    // Keeps node->queued equal to the node's heap index, which QueueRemove uses to find it without
    // a search.
    chunk->open[index] = node;
    node->queued = int32_t(index);
}

static void QueueSiftUp(PathChunk* chunk, uint32_t index) {
    IPath::PathNode* node = chunk->open[index];
    while (index > 0) {
        uint32_t parent = (index - 1) / 2;
        // Strict comparison, so an equal key stops the rise; this is what gives the first-queued
        // tie rule.
        if (!(node->key > chunk->open[parent]->key))
            break;
        QueuePlace(chunk, index, chunk->open[parent]);
        index = parent;
    }
    QueuePlace(chunk, index, node);
}

static void QueueSiftDown(PathChunk* chunk, uint32_t index) {
    IPath::PathNode* node = chunk->open[index];
    const uint32_t count = chunk->open.Count();
    for (;;) {
        uint32_t child = 2 * index + 1;
        if (child >= count)
            break;
        // Takes the larger child, or the left one when the two are equal.
        if (child + 1 < count && chunk->open[child + 1]->key > chunk->open[child]->key)
            ++child;
        if (!(chunk->open[child]->key > node->key))
            break;
        QueuePlace(chunk, index, chunk->open[child]);
        index = child;
    }
    QueuePlace(chunk, index, node);
}

static void QueuePush(PathChunk* chunk, IPath::PathNode* node) {
    chunk->open.Add(node);
    QueueSiftUp(chunk, chunk->open.Count() - 1);
}

static void QueueRemove(PathChunk* chunk, IPath::PathNode* node) {
    uint32_t index = uint32_t(node->queued);
    ASSERT(index < chunk->open.Count() && chunk->open[index] == node);
    // -1 marks a node as not queued; UpdateNode and ResetSearch test or reset it.
    node->queued = -1;
    IPath::PathNode* last = chunk->open.Pop();
    if (last == node)
        return;
    QueuePlace(chunk, index, last);
    // The moved last element may need to go either way. SiftUp leaves it at its final index in
    // last->queued, and SiftDown starts from there.
    QueueSiftUp(chunk, index);
    QueueSiftDown(chunk, uint32_t(last->queued));
}

static IPath::PathNode* QueuePop(PathChunk* chunk) {
    if (chunk->open.Empty())
        return nullptr;
    IPath::PathNode* top = chunk->open[0];
    QueueRemove(chunk, top);
    return top;
}

// ---- The search ------------------------------------------------------

struct PathSearch {
    PathChunk* chunk;
    // Snapped with PathSnapPoint, so it may hold a null trapezoid when the goal could not be
    // placed.
    MapPlanePos goal;  // snapped
    float costLimit;
};

// Straight distance from the goal to the nearer of the trapezoid's top and bottom edges, with each
// edge clamped in x. For example, goal (5,3) with both edges spanning x 0..4 at y = 0 and y = 2
// gives sqrt(10) ≈ 3.16 and sqrt(2) ≈ 1.41, so h ≈ 1.41. A goal inside the y band takes 0.01 off,
// which can make h slightly negative.
static float PathHeuristic(const MapPlanePos& g, const PathTrapezoid* n) {
    auto distance = [&](float lo, float hi, float y) {
        float x = std::max(lo, std::min(g.x, hi));
        return SqrtEstimate((g.x - x) * (g.x - x) + (g.y - y) * (g.y - y));
    };
    float h = std::min(distance(n->xlLo, n->xrLo, n->yLo), distance(n->xlHi, n->xrHi, n->yHi));
    if (n->yLo <= g.y && g.y <= n->yHi)
        h -= 0.01f;
    return h;
}

static void UpdateNode(PathChunk* chunk, const PathTrapezoid* n, IPath::PathNode* parent, const MapPlanePos& entry,
                       float g, float f) {
    // Keys are -f, so the max-heap pops the lowest f first. An existing node with a strictly lower
    // f is left alone; an equal or higher f is replaced and requeued.
    IPath::PathNode* node = chunk->nodes[n->id];
    if (node) {
        if (node->key > -f)
            return;
        if (node->queued >= 0)
            QueueRemove(chunk, node);
    } else {
        // Pool nodes are recorded both by trapezoid id and in nodeList, so that ResetSearch can
        // free them and clear the table.
        node = static_cast<IPath::PathNode*>(PoolAlloc(&chunk->nodePool, sizeof(IPath::PathNode), "IPath::PathNode"));
        node->closed = 0;
        node->key = 0;
        node->queued = -1;
        chunk->nodes[n->id] = node;
        chunk->nodeList.Add(node);
    }
    // Also reopens the node. The callers only pass trapezoids that Open accepts, apart from the
    // start node.
    node->closed = 0;
    node->g = g;
    if (node->key != -f)
        node->key = -f;
    node->parent = parent;
    node->entry = entry;
    QueuePush(chunk, node);
}

static bool Open(const PathChunk* chunk, const PathTrapezoid* n) {
    const IPath::PathNode* node = chunk->nodes[n->id];
    return !node || !node->closed;
}

static void Relax(PathSearch* search, IPath::PathNode* from, const PathTrapezoid* n, const MapPlanePos& entry) {
    const MapPlanePos& f = from->entry;
    float step = SqrtEstimate((entry.x - f.x) * (entry.x - f.x) + (entry.y - f.y) * (entry.y - f.y));
    // Cost is the straight xy distance between successive entry points, even across planes. Steps
    // that reach costLimit are dropped, so the whole search stops at that cost.
    float g = from->g + step;
    if (g < search->costLimit)
        UpdateNode(search->chunk, n, from, entry, g, g + PathHeuristic(search->goal, n));
}

static void ExpandEdge(PathSearch* search, IPath::PathNode* from, const PathTrapezoid* t, const PathTrapezoid* n,
                       bool acrossHi) {
    // [a, b] is the x span that t's edge shares with n's opposite edge at height c. With acrossHi,
    // t's top meets n's bottom, so c is n->yLo.
    float a, b, c;
    if (acrossHi) {
        a = std::max(t->xlHi, n->xlLo);
        b = std::min(t->xrHi, n->xrLo);
        c = n->yLo;
    } else {
        a = std::max(t->xlLo, n->xlHi);
        b = std::min(t->xrLo, n->xrHi);
        c = n->yHi;
    }
    const MapPlanePos& f = from->entry;
    const MapPlanePos& g = search->goal;
    float x;
    float t0 = -1;
    // t0 is where the line from the entry point toward the goal meets height c. For example, from
    // (0,0) toward (10,10) with c = 2, t0 = 0.2 and x = 2, which is then clamped to b when b = 1.
    if (f.y != g.y)
        t0 = (c - f.y) * MathRcpEstimate(g.y - f.y);
    if (f.y != g.y && t0 >= 0) {
        x = f.x + t0 * (g.x - f.x);
        x = std::max(a, x);
        // Written as a negated test so that a NaN x also ends up at b.
        if (!(x <= b))
            x = b;
    } else {
        // Used when the goal line is level or points away from the edge: 0.9 of the clamped entry
        // x plus 0.1 of the clamped goal x.
        x = 0.9f * std::min(b, std::max(a, f.x)) + kPathGoalWeight * std::min(b, std::max(a, g.x));
    }
    Relax(search, from, n, MapPlanePos{x, c, f.plane, n});
}

// The ends of the gate between trapezoid t and trapezoid n of the path map
// on the other side of t's left (or right) portal: u the upper, l the lower.
static void PortalGate(const PathTrapezoid* t, const PathTrapezoid* n, bool left, float u[2], float l[2]) {
    // The gate is the y overlap of t and n. u takes the lower top and l the higher bottom, each
    // with the x of the trapezoid that gives the bound: t's left side, or n's right side for a
    // left portal. Ties at the top or bottom pick n.
    if (left) {
        if (t->yHi >= n->yHi) {
            u[0] = n->xrHi;
            u[1] = n->yHi;
        } else {
            u[0] = t->xlHi;
            u[1] = t->yHi;
        }
        if (t->yLo > n->yLo) {
            l[0] = t->xlLo;
            l[1] = t->yLo;
        } else {
            l[0] = n->xrLo;
            l[1] = n->yLo;
        }
    } else {
        if (t->yHi >= n->yHi) {
            u[0] = n->xlHi;
            u[1] = n->yHi;
        } else {
            u[0] = t->xrHi;
            u[1] = t->yHi;
        }
        if (t->yLo > n->yLo) {
            l[0] = t->xrLo;
            l[1] = t->yLo;
        } else {
            l[0] = n->xlLo;
            l[1] = n->yLo;
        }
    }
}

static void PortalEntry(const MapPlanePos& f, const MapPlanePos& g, const float u[2], const float l[2],
                        float out[2]) {
    const float d[2] = {l[0] - u[0], l[1] - u[1]};
    const float from[2] = {f.x, f.y};
    const float toward[2] = {g.x - f.x, g.y - f.y};
    float s, t;
    // When the line from the entry point toward the goal meets the gate at a nonnegative gate
    // parameter, that point is used, with the parameter capped at 1 so that it stays at or above
    // l.
    if (MathIntersectLines2d(from, toward, u, d, &s, &t) && t >= 0) {
        float k = std::min(t, 1.0f);
        out[0] = u[0] + k * d[0];
        out[1] = u[1] + k * d[1];
        return;
    }
    float lengthSq = d[0] * d[0] + d[1] * d[1];
    float tf = 0, tg = 0;
    if (lengthSq > 0) {
        float r = MathRcpEstimate(lengthSq);
        tf = std::clamp(((f.x - u[0]) * d[0] + (f.y - u[1]) * d[1]) * r, 0.0f, 1.0f);
        tg = std::clamp(((g.x - u[0]) * d[0] + (g.y - u[1]) * d[1]) * r, 0.0f, 1.0f);
    }
    // Otherwise both points are projected onto the gate and the projections are blended 0.9 to
    // 0.1. A zero-length gate gives u.
    float k = 0.9f * tf + kPathGoalWeight * tg;
    out[0] = u[0] + k * d[0];
    out[1] = u[1] + k * d[1];
}

// The portal of t's left (or right) side that the search and the funnel
// may cross; an unpaired portal (its other side missing from the chunk)
// counts as closed.
static const PathPortal* CrossablePortal(const PathChunk* chunk, uint32_t plane, const PathTrapezoid* t, bool left) {
    // Checked against the map's portalCount, so a bad index is treated like no portal.
    uint16_t index = left ? t->leftPortal : t->rightPortal;
    const PathMap* map = MapOf(chunk, plane);
    if (index == kPathNoPortal || !map || index >= map->portalCount)
        return nullptr;
    const PathPortal* portal = &map->portals[index];
    return portal->partner ? portal : nullptr;
}

static void ExpandPortal(PathSearch* search, IPath::PathNode* from, const PathTrapezoid* t, bool left) {
    PathChunk* chunk = search->chunk;
    const PathPortal* portal = CrossablePortal(chunk, from->entry.plane, t, left);
    // Closed portals and disabled far planes are never crossed. Each open trapezoid on the partner
    // side gets its own gate and entry point.
    if (!portal || (portal->flags & kPathPortalClosed) || (chunk->planeFlags[portal->otherPlane] & kPathPlaneDisabled))
        return;
    const PathPortal* partner = portal->partner;
    for (uint32_t i = 0; i < partner->trapezoidCount; ++i) {
        const PathTrapezoid* n = partner->trapezoids[i];
        if (!Open(chunk, n))
            continue;
        float u[2], l[2];
        PortalGate(t, n, left, u, l);
        // Skips trapezoids whose y range does not meet t's; touching bands still pass.
        if (u[1] >= l[1]) {
            float entry[2];
            PortalEntry(from->entry, search->goal, u, l, entry);
            Relax(search, from, n, MapPlanePos{entry[0], entry[1], portal->otherPlane, n});
        }
    }
}

static void ResetSearch(PathChunk* chunk) {
    // Nodes still queued are reset first, so no stale heap index survives into the next search.
    for (IPath::PathNode* node : chunk->open)
        node->queued = -1;
    chunk->open.Clear();
    for (IPath::PathNode* node : chunk->nodeList) {
        // Relies on each node's entry trapezoid being the trapezoid it was created for, which
        // UpdateNode and Relax keep true.
        chunk->nodes[node->entry.trapezoid->id] = nullptr;
        PoolFree(&chunk->nodePool, node);
    }
    chunk->nodeList.Clear();
}

// After this the chain runs from the start toward the end node. The start's parent is the next
// trapezoid, and the end node's parent is null.
static void ReverseChain(IPath::PathNode* last) {
    IPath::PathNode* previous = nullptr;
    for (IPath::PathNode* node = last; node;) {
        IPath::PathNode* next = node->parent;
        node->parent = previous;
        previous = node;
        node = next;
    }
}

// ---- The funnel walk -------------------------------------------------

// The cross product taken as 0 when it is too small to tell a side.
static float PathCross(const float u[2], const float v[2]) {
    // A zero vector, such as a fresh funnel side, always counts as collinear. This makes a new
    // gate always accepted by FunnelStep.
    if ((u[0] == 0 && u[1] == 0) || (v[0] == 0 && v[1] == 0))
        return 0;
    float cross = u[0] * v[1] - u[1] * v[0];
    if (-0.01f < cross && cross < 0.01f)
        return 0;
    // For crosses with magnitude below 1, the sine of the angle is also checked. For example,
    // (10,0) and (10,0.05) give a cross of 0.5 but a sine near 0.005, so they count as collinear.
    if (-1 < cross && cross < 1) {
        float a[2], b[2];
        MathVec2Normalize(a, u);
        MathVec2Normalize(b, v);
        float unit = a[0] * b[1] - a[1] * b[0];
        if (-0.01f < unit && unit < 0.01f)
            return 0;
    }
    return cross;
}

struct PathFunnelEnd {
    float x, y;
    uint32_t plane;
    const PathTrapezoid* trapezoid;
    // Number of gates recorded when this end was set. MoveApex truncates to it, so only gates
    // crossed before the corner are written.
    uint32_t gateCount;
    float dir[2];
};

struct PathFunnel {
    PathChunk* chunk;
    MapPlanePos apex;
    PathFunnelEnd left, right;
    uint32_t plane;
    // The last point written, used to skip repeated points. It starts at infinity and ~0 so that
    // the first point is always written.
    float lastX, lastY;
    uint32_t lastPlane;
    MapPlanePos* out;
    uint32_t written;
    // Stops writing at maxPoints; the walk itself goes on.
    uint32_t limit;
};

static void WritePoint(PathFunnel* funnel, float x, float y, uint32_t plane, const PathTrapezoid* trapezoid) {
    // The same xy as the previous point overwrites it, so a plane change at one spot keeps only
    // the later plane.
    if (funnel->written && funnel->out[funnel->written - 1].x == x && funnel->out[funnel->written - 1].y == y)
        funnel->out[funnel->written - 1] = MapPlanePos{x, y, plane, trapezoid};
    else
        funnel->out[funnel->written++] = MapPlanePos{x, y, plane, trapezoid};
}

// Writes the crossings of the gates since the apex, then q.
static void EmitUpTo(PathFunnel* funnel, const MapPlanePos& q) {
    Array<PathGate>& gates = funnel->chunk->gates;
    for (uint32_t i = 0; i < gates.Count() && funnel->written < funnel->limit; ++i) {
        const PathGate& gate = gates[i];
        float px = gate.x, py = gate.y;
        if (gate.dx != 0 || gate.dy != 0) {
            const float start[2] = {gate.x, gate.y};
            const float dir[2] = {gate.dx, gate.dy};
            const float apex[2] = {funnel->apex.x, funnel->apex.y};
            const float toward[2] = {q.x - funnel->apex.x, q.y - funnel->apex.y};
            float t = 0, s = 0;
            // Intersects each gate with the line from the apex to q. Parallel lines fall back to t
            // = 0, the gate's upper end.
            if (!MathIntersectLines2d(start, dir, apex, toward, &t, &s))
                t = 0;
            // Beyond the 0.01 margins, the point is pinned to the gate's upper or lower end;
            // inside them, the crossing is used.
            if (t < -0.01f) {
                // the upper end
            } else if (t > 1.01f) {
                px = gate.x + gate.dx;
                py = gate.y + gate.dy;
            } else {
                px = gate.x + t * gate.dx;
                py = gate.y + t * gate.dy;
            }
        }
        if (px != funnel->lastX || py != funnel->lastY || gate.plane != funnel->lastPlane) {
            WritePoint(funnel, px, py, gate.plane, gate.trapezoid);
            funnel->lastX = px;
            funnel->lastY = py;
            funnel->lastPlane = gate.plane;
        }
    }
    // The gates are consumed here, so the next apex starts with an empty list.
    gates.Clear();
    if ((q.x != funnel->lastX || q.y != funnel->lastY || q.plane != funnel->lastPlane) &&
        funnel->written < funnel->limit) {
        WritePoint(funnel, q.x, q.y, q.plane, q.trapezoid);
        funnel->lastX = q.x;
        funnel->lastY = q.y;
        funnel->lastPlane = q.plane;
    }
}

static IPath::PathNode* NodeOf(const PathFunnel* funnel, const PathTrapezoid* t) {
    return funnel->chunk->nodes[t->id];
}

// Moves the apex to a corner of the funnel: the gates up to it are
// written, then the corner.
static void MoveApex(PathFunnel* funnel, const PathFunnelEnd& corner) {
    Array<PathGate>& gates = funnel->chunk->gates;
    if (corner.gateCount < gates.Count())
        gates.SetCount(corner.gateCount);
    EmitUpTo(funnel, MapPlanePos{corner.x, corner.y, corner.plane, corner.trapezoid});
    funnel->apex = MapPlanePos{corner.x, corner.y, corner.plane, corner.trapezoid};
    funnel->plane = corner.plane;
    // Zero directions mark the funnel as fresh, so the next gate sets both sides anew.
    funnel->left.dir[0] = funnel->left.dir[1] = 0;
    funnel->right.dir[0] = funnel->right.dir[1] = 0;
}

static PathFunnelEnd EndAt(const PathFunnel* funnel, float x, float y, const PathTrapezoid* n) {
    PathFunnelEnd end;
    end.x = x;
    end.y = y;
    end.plane = funnel->plane;
    end.trapezoid = n;
    end.gateCount = funnel->chunk->gates.Count();
    // The direction is taken from the current apex, so ends become stale once the apex moves;
    // MoveApex clears them.
    end.dir[0] = x - funnel->apex.x;
    end.dir[1] = y - funnel->apex.y;
    return end;
}

// One gate of the corridor, lg on the traveller's left, rg on the right.
static void FunnelStep(PathFunnel* funnel, const float lg[2], const float rg[2], const PathTrapezoid* n,
                       IPath::PathNode** current) {
    const float l[2] = {lg[0] - funnel->apex.x, lg[1] - funnel->apex.y};
    const float r[2] = {rg[0] - funnel->apex.x, rg[1] - funnel->apex.y};
    // Each side takes the new gate point unless that point would widen the funnel. A left point on
    // the collinear boundary tightens the funnel, while a right point on it does not.
    PathFunnelEnd newLeft = PathCross(l, funnel->left.dir) >= 0 ? EndAt(funnel, lg[0], lg[1], n) : funnel->left;
    PathFunnelEnd newRight = PathCross(r, funnel->right.dir) > 0 ? funnel->right : EndAt(funnel, rg[0], rg[1], n);
    bool fresh = funnel->left.dir[0] == 0 && funnel->left.dir[1] == 0;
    // While the sides do not cross, the funnel is tightened and the walk moves on to the next
    // trapezoid.
    if (fresh || !(PathCross(newLeft.dir, newRight.dir) > 0)) {
        funnel->left = newLeft;
        funnel->right = newRight;
        *current = (*current)->parent;
        return;
    }
    // The funnel has closed: its apex moves to a corner.
    bool leftChanged = newLeft.x != funnel->left.x || newLeft.y != funnel->left.y;
    bool rightChanged = newRight.x != funnel->right.x || newRight.y != funnel->right.y;
    PathFunnelEnd corner;
    // When both sides moved, the apex goes to the old end opposite the farther new end, and
    // current is kept, so this gate is retried from the new apex.
    if (leftChanged && rightChanged) {
        float dl = (newLeft.x - funnel->apex.x) * (newLeft.x - funnel->apex.x) +
                   (newLeft.y - funnel->apex.y) * (newLeft.y - funnel->apex.y);
        float dr = (newRight.x - funnel->apex.x) * (newRight.x - funnel->apex.x) +
                   (newRight.y - funnel->apex.y) * (newRight.y - funnel->apex.y);
        corner = dr > dl ? funnel->left : funnel->right;
    } else if (leftChanged) {
        corner = funnel->right;
        *current = NodeOf(funnel, corner.trapezoid);
    } else {
        corner = funnel->left;
        *current = NodeOf(funnel, corner.trapezoid);
    }
    funnel->left = corner;
    funnel->right = corner;
    MoveApex(funnel, corner);
}

// 1 when the walk is done.
static bool FinishStep(PathFunnel* funnel, const MapPlanePos& target, IPath::PathNode** current) {
    const float v[2] = {target.x - funnel->apex.x, target.y - funnel->apex.y};
    float crossLeft = PathCross(v, funnel->left.dir);
    // A target within both sides is reached in a straight line. A fresh funnel has zero sides, so
    // it always ends here.
    if (crossLeft >= 0 && !(PathCross(v, funnel->right.dir) > 0)) {
        EmitUpTo(funnel, target);
        return true;
    }
    // Otherwise the apex moves to the side the target lies beyond, and the walk rewinds to that
    // corner's trapezoid before finishing is tried again.
    PathFunnelEnd corner = crossLeft >= 0 ? funnel->right : funnel->left;
    funnel->left = corner;
    funnel->right = corner;
    *current = NodeOf(funnel, corner.trapezoid);
    MoveApex(funnel, corner);
    return false;
}

// Trapezoids have two links above and two below; a null n never matches.
static bool NeighbourOf(const PathTrapezoid* const links[2], const PathTrapezoid* n) {
    return n && (links[0] == n || links[1] == n);
}

static bool PortalLeadsTo(const PathPortal* portal, const PathTrapezoid* n) {
    if (!portal)
        return false;
    for (uint32_t i = 0; i < portal->partner->trapezoidCount; ++i) {
        if (portal->partner->trapezoids[i] == n)
            return true;
    }
    return false;
}

static uint32_t FunnelWalk(PathChunk* chunk, const MapPlanePos& start, const MapPlanePos& target,
                           uint32_t maxPoints, MapPlanePos* out) {
    PathFunnel funnel;
    funnel.chunk = chunk;
    chunk->gates.Clear();
    funnel.apex = start;
    funnel.left = PathFunnelEnd{start.x, start.y, start.plane, start.trapezoid, 0, {0, 0}};
    funnel.right = funnel.left;
    funnel.plane = start.plane;
    funnel.lastX = INFINITY;
    funnel.lastY = INFINITY;
    funnel.lastPlane = ~0u;
    funnel.out = out;
    funnel.written = 0;
    funnel.limit = maxPoints;
    // The walk follows parent links from the start node; after ReverseChain these lead to the
    // target node.
    IPath::PathNode* current = NodeOf(&funnel, start.trapezoid);
    const IPath::PathNode* targetNode = NodeOf(&funnel, target.trapezoid);
    for (uint32_t step = 0;; ++step) {
        // A step-limit or null-node failure returns 0 and drops any points already written. A
        // missing link, handled below, keeps them.
        if (step >= kPathFunnelLimit || !current) {
            // A corridor that never closes is a broken search: no path.
            if (!EvtIsPlayback()) {
                // The coordinates are logged as raw float bits so that a failing query can be
                // reproduced exactly.
                LogPrintfA(1, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", MapIdForLog(),
                           std::bit_cast<uint32_t>(start.x), std::bit_cast<uint32_t>(start.y), start.plane,
                           std::bit_cast<uint32_t>(target.x), std::bit_cast<uint32_t>(target.y), target.plane);
            }
            chunk->gates.Clear();
            return 0;
        }
        if (current->parent && current != targetNode) {
            const PathTrapezoid* t = current->entry.trapezoid;
            const PathTrapezoid* n = current->parent->entry.trapezoid;
            const uint32_t plane = current->entry.plane;
            float lg[2], rg[2];
            const PathPortal* right = CrossablePortal(chunk, plane, t, false);
            const PathPortal* left = CrossablePortal(chunk, plane, t, true);
            // Going up, the traveller's left is the smaller x; going down, the larger x. That is
            // why the lower gate swaps min and max.
            if (NeighbourOf(t->hi, n)) {
                lg[0] = std::max(t->xlHi, n->xlLo);
                lg[1] = t->yHi;
                rg[0] = std::min(t->xrHi, n->xrLo);
                rg[1] = t->yHi;
            } else if (NeighbourOf(t->lo, n)) {
                lg[0] = std::min(t->xrLo, n->xrHi);
                lg[1] = t->yLo;
                rg[0] = std::max(t->xlLo, n->xlHi);
                rg[1] = t->yLo;
            } else if (PortalLeadsTo(right, n) || PortalLeadsTo(left, n)) {
                // A trapezoid that both portals lead to is treated as lying across the right
                // portal.
                bool isLeft = !PortalLeadsTo(right, n);
                float u[2], l[2];
                PortalGate(t, n, isLeft, u, l);
                funnel.plane = (isLeft ? left : right)->otherPlane;
                // The gate is recorded from u toward l on the new plane. EmitUpTo later writes
                // where the path crosses it.
                chunk->gates.Add(PathGate{u[0], u[1], l[0] - u[0], l[1] - u[1], funnel.plane, n});
                const float* a = isLeft ? l : u;
                const float* b = isLeft ? u : l;
                lg[0] = a[0];
                lg[1] = a[1];
                rg[0] = b[0];
                rg[1] = b[1];
            } else {
                if (!EvtIsPlayback())
                    LogPrintfA(1, "Next pathing trapezoid not found");
                break;
            }
            FunnelStep(&funnel, lg, rg, n, &current);
        } else if (FinishStep(&funnel, target, &current)) {
            break;
        }
    }
    chunk->gates.Clear();
    return funnel.written;
}

uint32_t PathFindPath(PathChunk* chunk, const MapPlanePos* start, const MapPlanePos* goal, float costLimit,
                      uint32_t maxPoints, uint32_t* count, MapPlanePos* out) {
    // The start is placed with the buffered search but not moved; only the goal is snapped.
    ASSERT(chunk && start && goal && maxPoints >= 1 && count && out);
    *count = 0;
    MapPlanePos s = *start;
    s.trapezoid = FindBufferTrapezoid(chunk, start);
    if (!s.trapezoid)
        return 0;
    PathSearch search;
    search.chunk = chunk;
    search.costLimit = costLimit;
    const PathTrapezoid* goalTrapezoid = PathSnapPoint(chunk, goal, &search.goal);
    // Both points in one trapezoid give the snapped goal as the only point. If the goal could not
    // be placed, this test never matches, because the start's trapezoid is not null.
    if (goalTrapezoid == s.trapezoid) {
        out[0] = search.goal;
        *count = 1;
        return 1;
    }
    // The start enters with g and f of 0; its node is the root of every parent chain.
    UpdateNode(chunk, s.trapezoid, nullptr, s, 0, 0);
    float best = INFINITY;
    const PathTrapezoid* bestTrapezoid = nullptr;
    uint32_t bestPlane = 0;
    const float g[2] = {search.goal.x, search.goal.y};
    while (IPath::PathNode* n = QueuePop(chunk)) {
        n->closed = 1;
        const PathTrapezoid* t = n->entry.trapezoid;
        // The goal test happens on pop rather than on push, as A* needs for the popped cost to be
        // final.
        if (t == goalTrapezoid) {
            ReverseChain(n);
            *count = FunnelWalk(chunk, s, search.goal, maxPoints, out);
            ResetSearch(chunk);
            return *count;
        }
        // Tracks the explored trapezoid nearest the goal, for use when the goal is never popped.
        float e = PathTrapezoidDistSq(g, t);
        if (e < best) {
            best = e;
            bestTrapezoid = t;
            bestPlane = n->entry.plane;
        }
        for (const PathTrapezoid* neighbour : {t->hi[0], t->hi[1]}) {
            if (neighbour && Open(chunk, neighbour))
                ExpandEdge(&search, n, t, neighbour, true);
        }
        for (const PathTrapezoid* neighbour : {t->lo[0], t->lo[1]}) {
            if (neighbour && Open(chunk, neighbour))
                ExpandEdge(&search, n, t, neighbour, false);
        }
        // Portal sides are expanded after the four trapezoid links; CrossablePortal does the full
        // checks.
        if (t->leftPortal != kPathNoPortal)
            ExpandPortal(&search, n, t, true);
        if (t->rightPortal != kPathNoPortal)
            ExpandPortal(&search, n, t, false);
    }
    // The goal was not reached: end under it on another plane when the
    // nearest trapezoid explored holds it, else walk toward it.
    if (bestTrapezoid && PathTrapezoidContains(g, bestTrapezoid)) {
        MapPlanePos target{search.goal.x, search.goal.y, bestPlane, bestTrapezoid};
        ReverseChain(chunk->nodes[bestTrapezoid->id]);
        *count = FunnelWalk(chunk, s, target, maxPoints, out);
    } else {
        // The fallback direction runs from the unsnapped start to the unsnapped goal.
        float direction[2] = {goal->x - start->x, goal->y - start->y};
        Vec2NormalizeEstimate(direction);
        PathWalkDir(chunk, start, direction, costLimit, kPathWalkStraight, maxPoints, count, out);
    }
    // Runs on both fallback branches. The early returns above happen before any node is created.
    ResetSearch(chunk);
    return *count;
}
