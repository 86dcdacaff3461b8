#include "GridWalker.h"
#include "Log.h"
#include "TrnQueryLocal.h"
#include <cmath>

// The ground profile under a horizontal segment, followed over the
// triangles the level of detail draws: the points where it crosses their
// edges, tile after tile along the segment.

namespace {
struct LineState {
    const TrnTerrain* terrain;
    const TrnChunk* chunk;
    uint16_t* stack;  // in scratch buffer 0
    float box[4];     // the tile: x0, y0, x1, y1
    Vec2 position;
    Vec2 remaining;  // to the segment's end
    Vec2 direction;  // unit
    uint32_t square;
    uint32_t triangle;
};

struct Crossing {
    float s, t;  // along the segment and along the edge
};
}  // namespace

constexpr uint32_t kStackRoom = kTrnScratchSize / sizeof(uint16_t);
constexpr uint32_t kMaxSteps = 1000;

// The drawn square and triangle at the position; on a shared side the
// higher-numbered square and the triangle found first win.
static bool Locate(LineState* s, uint32_t* square, uint32_t* triangle) {
    const TrnTable* tables = TrnTableGet();
    const TrnChunkBox* box = &s->chunk->box;
    const float u = fminf(fmaxf(s->position.x - s->box[0], 0), 3072.0f);
    const float v = fminf(fmaxf(s->box[3] - s->position.y, 0), 3072.0f);
    uint32_t found = kTrnQuadNodes;
    uint32_t depth = 0;
    if (TrnChunkBoxIsSplit(box, 0)) {
        for (uint32_t k = 1; k <= 4; ++k)
            s->stack[depth++] = uint16_t(k);
    } else {
        found = 0;
    }
    while (depth && found == kTrnQuadNodes) {
        const uint32_t n = s->stack[--depth];
        const TrnQuadNode& q = tables->quad[n];
        const float du = u - 96.0f * float(q.x);
        const float dv = v - 96.0f * float(q.y);
        const float side = 96.0f * float(q.size);
        if (!(du >= 0 && du <= side && dv >= 0 && dv <= side))
            continue;
        if (n > 340 || !TrnChunkBoxIsSplit(box, n)) {
            found = n;
            break;
        }
        ASSERT(depth + 4 <= kStackRoom);
        for (uint32_t k = 1; k <= 4; ++k)
            s->stack[depth++] = uint16_t(4 * n + k);
    }
    ASSERT(found < kTrnQuadNodes);  // the clamped position lies in the tile
    const TrnQuadNode& leaf = tables->quad[found];
    const float x = s->box[0] + u;
    const float y = s->box[3] - v;
    depth = 0;
    s->stack[depth++] = uint16_t(leaf.tris[0]);
    s->stack[depth++] = uint16_t(leaf.tris[1]);
    while (depth) {
        const uint32_t t = s->stack[--depth];
        Vec3 p[3];
        TrnBintreeCorners(s->terrain, s->chunk, t, p);
        if (!TrnTriangleContains(p, x, y))
            continue;
        if (!TrnTriangleSplit(box, t)) {
            *square = found;
            *triangle = t;
            return true;
        }
        ASSERT(depth + 2 <= kStackRoom);
        s->stack[depth++] = uint16_t(2 * t + 3);
        s->stack[depth++] = uint16_t(2 * t + 2);
    }
    return false;  // only rounding at a corner gets here
}

static float Cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

static float Clamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// The remaining segment against one edge: up to two crossings.
static uint32_t CrossEdge(const LineState* s, Vec3 start, Vec3 edge, Crossing out[2]) {
    const Vec2 r = s->remaining;
    const Vec2 e = {edge.x, edge.y};
    const Vec2 w = {start.x - s->position.x, start.y - s->position.y};
    const float rr = r.x * r.x + r.y * r.y;
    const float ee = e.x * e.x + e.y * e.y;
    ASSERT(rr > 0);  // the walk never steps a segment without extent
    const float den = Cross(r, e);
    if (fabsf(den) > 1e-6f * sqrtf(rr * ee)) {
        const float sa = Cross(w, e) / den;
        const float ta = Cross(w, r) / den;
        if (sa < 0 || sa > 1 || ta < 0 || ta > 1)
            return 0;
        out[0] = {sa, ta};
        return 1;
    }
    // Parallel: it counts when it lies on the segment's line.
    if (fabsf(Cross(r, w)) / sqrtf(rr) > 0.0001f || ee == 0)
        return 0;
    const float ends[2] = {(w.x * r.x + w.y * r.y) / rr, ((w.x + e.x) * r.x + (w.y + e.y) * r.y) / rr};
    for (uint32_t k = 0; k < 2; ++k) {
        const float sk = Clamp01(ends[k]);
        const Vec2 p = {s->position.x + sk * r.x - start.x, s->position.y + sk * r.y - start.y};
        out[k] = {sk, Clamp01((p.x * e.x + p.y * e.y) / ee)};
    }
    return 2;
}

static bool InBox(const float box[4], Vec2 p) {
    return p.x >= box[0] && p.x <= box[2] && p.y >= box[1] && p.y <= box[3];
}

// One tile's walk from where the segment enters it.
static void LineTile(LineState* s, Array<Vec3>* work) {
    if (s->remaining.x == 0 && s->remaining.y == 0)
        return;  // the segment ends on the tile's edge
    if (!Locate(s, &s->square, &s->triangle))
        return;
    for (uint32_t step = 1;; ++step) {
        ASSERT(step <= kMaxSteps);
        TrnTriangle tri;
        TrnTriangleFromBintree(s->terrain, s->chunk, s->triangle, &tri);
        const Vec3 starts[3] = {tri.p0, tri.p1, tri.p2};
        const Vec3 edges[3] = {tri.e0, tri.e1, tri.e2};
        Crossing first = {2, 0}, last = {-1, 0};
        Vec3 firstPoint = {0, 0, 0}, lastPoint = {0, 0, 0};
        for (uint32_t k = 0; k < 3; ++k) {
            Crossing c[2];
            const uint32_t n = CrossEdge(s, starts[k], edges[k], c);
            for (uint32_t m = 0; m < n; ++m) {
                if (c[m].s < first.s) {
                    first = c[m];
                    firstPoint = Vec3Add(starts[k], Vec3Scale(edges[k], c[m].t));
                }
                if (c[m].s > last.s) {
                    last = c[m];
                    lastPoint = Vec3Add(starts[k], Vec3Scale(edges[k], c[m].t));
                }
            }
        }
        if (last.s < 0) {
            // The segment ends inside this triangle.
            const float end[2] = {s->position.x + s->remaining.x, s->position.y + s->remaining.y};
            work->Add(TrnTriangleHeightAt(tri, end));
            s->remaining = {0, 0};
            return;
        }
        work->Add(firstPoint);
        // The segment ends on this triangle's edge: that is the profile's
        // last point, which no later step would give.
        if (last.s >= 1 && first.s < 1)
            work->Add(lastPoint);
        s->position = Vec2Add(s->position, Vec2Scale(s->remaining, last.s));
        s->remaining = Vec2Scale(s->remaining, 1 - last.s);
        // One unit on, into the next triangle.
        s->position = Vec2Add(s->position, s->direction);
        s->remaining = Vec2Sub(s->remaining, s->direction);
        if (!InBox(s->box, s->position))
            return;
        uint32_t square = 0, triangle = 0;
        if (!Locate(s, &square, &triangle) || (square == s->square && triangle == s->triangle)) {
            // Still the same triangle: the segment entered it on its edge and
            // ends inside it, whose end would be lost; it is the profile's
            // last point.
            const float end[2] = {s->position.x + s->remaining.x, s->position.y + s->remaining.y};
            const Vec3 corners[3] = {tri.p0, tri.p1, tri.p2};
            if (TrnTriangleContains(corners, end[0], end[1]))
                work->Add(TrnTriangleHeightAt(tri, end));
            s->position = Vec2Add(s->position, s->remaining);
            s->remaining = {0, 0};
            return;
        }
        s->square = square;
        s->triangle = triangle;
        if (s->remaining.x * s->remaining.x + s->remaining.y * s->remaining.y < 10)
            return;
    }
}

static TrnChunk* ChunkAt(TrnTerrain* terrain, const CGridWalker& walker) {
    return terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, walker.column, walker.row)];
}

bool TrnQueryLine(TrnTerrain* terrain, const float a[2], const float b[2], Array<Vec3>* out) {
    ASSERT(terrain && terrain->context == 0 && a && b && out);
    const float* rect = terrain->rect;
    bool met = false;
    if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(b[0]) || !std::isfinite(b[1])) {
        LogPrintfA(2, "TrnQueryLine(): a point is not a number");
    } else if (a[0] == b[0] && a[1] == b[1]) {
        // No extent to follow: only whether the point lies on the terrain.
        met = a[0] >= rect[0] && a[0] < rect[2] && a[1] >= rect[1] && a[1] < rect[3];
    } else {
        CGridWalker walker;
        const uint32_t tiles[2] = {terrain->tilesX, terrain->tilesY};
        walker.Init(rect, tiles);
        met = walker.BeginSegment(a, b);
        if (met) {
            // The chunks' work first: it may take the scratch buffers itself.
            do {
                if (TrnChunk* chunk = ChunkAt(terrain, walker))
                    TrnFinishChunkWork(terrain, chunk, 3);
            } while (walker.Next());
            walker.BeginSegment(a, b);
            Array<Vec3>* work = TrnQueryLineWork();
            work->Clear();
            float z = 0;
            TrnQueryAltitudeShown(terrain, {walker.position[0], walker.position[1], 0}, &z);
            work->Add({walker.position[0], walker.position[1], z});
            LineState s = {};
            s.terrain = terrain;
            s.stack = static_cast<uint16_t*>(TrnScratchTake(0));
            s.direction = {walker.direction[0], walker.direction[1]};
            do {
                s.chunk = ChunkAt(terrain, walker);
                if (!s.chunk)
                    continue;  // not drawn: the profile jumps across
                s.box[0] = s.chunk->originX;
                s.box[3] = s.chunk->originY;
                s.box[2] = s.box[0] + 3072.0f;
                s.box[1] = s.box[3] - 3072.0f;
                s.position = {walker.position[0], walker.position[1]};
                s.remaining = Vec2Scale(s.direction, fmaxf(walker.remaining, 0));
                LineTile(&s, work);
            } while (walker.Next());
            TrnScratchGive(0);
            TrnPolylineDedupe(work->Data(), work->Count(), out);
        }
    }
    if (out->Count() < 2) {
        out->Clear();
        out->Add({a[0], a[1], 0});
        out->Add({b[0], b[1], 0});
    }
    return met;
}
