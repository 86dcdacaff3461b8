/*
 * Turns terrain heights into the walls of the ground's path map. PathLatticeInit lays two
 * triangles over each 96-unit cell, classes them by slope and depth, forces cells under seeds and
 * portal segments, and blocks a one-cell border. PathLatticeFlood spreads from a seed through
 * enterable triangles, setting their flooded bit. PathLatticeTrace walks the directed edges
 * between flooded and unflooded triangles into closed rings, thins each with PathSimplifyPolygon
 * and appends its sides as segments. The triangles' flags are the state these steps share, so Init
 * must run first. PathFloodTerrain runs the flood and trace for each seed, then shuffles the
 * result in a fixed order.
 */
#include "EdError.h"
#include "Fifo.h"
#include "GridWalker.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "PathBuild.h"
#include "PathChunk.h"
#include "Random.h"
#include "RtlMath.h"
#include <cmath>
#include <new>

// The ground's walkable area, found by flooding a triangle lattice over the
// terrain heights from the seed points; its boundary, traced and
// simplified, becomes the walls of the ground's path map.

constexpr float kPathLatticeCell = 96;
// Compared against each of a triangle's three corner heights: a triangle is blocked as deep water
// only when all three exceed this value.
constexpr float kPathDeepWater = 40;  // heights grow downward
// Bound for ChordHolds: a skipped point whose squared distance from the chord exceeds this rejects
// it. PathSimplifyPolygon also uses it as the squared length at or below which a side counts as
// short when cutting corners.
constexpr float kPathSimplifyReachSq = 18496;  // 136 squared
// Bound on the summed distances of all skipped points from one chord. For example, three points 96
// from the chord sum to 288 and pass; a fourth makes 384 and fails.
constexpr float kPathSimplifySum = 300;
// Number of consecutive rejected chords after which PathSimplifyPolygon stops looking farther
// along the ring from the current point.
constexpr uint32_t kPathSimplifyFailures = 7;
// Half-width, in map units, of the square around each seed whose cells PathLatticeInit forces.
constexpr float kPathSeedSlack = 4;

namespace IPath {
// A directed boundary edge between a flooded and an unflooded triangle. It is held in a pool and
// found in the trace's hash by its endpoints. PathLatticeTrace removes each edge as a walk uses
// it, so each edge joins at most one ring.
struct TraceEdge {
    HashLink link;
    uint32_t x0, y0, x1, y1;  // lattice vertices: column, row
    uint32_t triangle;        // the flooded one, on the edge's right
};
}  // namespace IPath


// Each cell holds two triangles, so a lattice row has twice as many triangles as columns.
static uint32_t RowLength(const PathLattice* l) { return 2 * l->columns; }
// Rows are stored one after another, and within a row a cell's upper-left triangle (second 0)
// precedes its lower-right one (second 1). Example with 5 columns: cell (2, 1), second 1 is 1 * 10
// + 4 + 1 = 15.
static uint32_t TriangleAt(const PathLattice* l, uint32_t column, uint32_t row, uint32_t second) {
    return row * RowLength(l) + 2 * column + second;
}

// Forces one cell. Both triangles of every cell within two cells of it, clipped to the lattice,
// gain the near mark. The start of the block is computed without going below 0, since the indices
// are unsigned.
static void MarkCell(PathLattice* l, uint32_t column, uint32_t row) {
    const uint32_t c0 = column >= 2 ? column - 2 : 0, r0 = row >= 2 ? row - 2 : 0;
    for (uint32_t r = r0; r <= row + 2 && r < l->rows; ++r)
        for (uint32_t c = c0; c <= column + 2 && c < l->columns; ++c)
            for (uint32_t s = 0; s < 2; ++s)
                l->triangles[TriangleAt(l, c, r, s)].flags |= kPathMarkNear;
    // This runs after the neighbourhood loop, so the cell's own triangles end with exactly the
    // forced and near marks. The assignment replaces their class and any earlier flags; later
    // calls on neighbours only OR in the near mark, which keeps forced.
    for (uint32_t s = 0; s < 2; ++s)
        l->triangles[TriangleAt(l, column, row, s)].flags = kPathMarkForced | kPathMarkNear;
}

// Map-space bounds of the whole lattice, border included, in the order left, bottom, right, top.
// Rows run south from top, so the bottom is top minus the rows' height.
static void LatticeRect(const PathLattice* l, float rect[4]) {
    rect[0] = l->left;
    rect[1] = l->top - kPathLatticeCell * float(l->rows);
    rect[2] = l->left + kPathLatticeCell * float(l->columns);
    rect[3] = l->top;
}

// Returns the angle between the triangle's normal and the height axis, in radians from 0 to pi.
// The cross product of two edges gives the normal, and its height component scaled by an estimated
// reciprocal length gives the cosine. For a flat triangle (tl, tr, bl), e1 = (96, 0, 0) and e2 =
// (0, -96, 0) give n = (0, 0, -9216), a cosine of 1 and an angle of 0. Both windings
// PathLatticeInit uses give this sign.
static float Slope(const float a[3], const float b[3], const float c[3]) {
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float scale = MathRsqrtEstimate(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float cosine = -n[2] * scale;
    // The reciprocal square root is an estimate, so the cosine can land just outside [-1, 1],
    // where acos has no real result; it is clamped first.
    return std::acos(cosine > 1 ? 1.0f : cosine < -1 ? -1.0f : cosine);
}

// Builds the lattice with one border cell on every side of the height grid, classifies each inner
// triangle, forces cells along portal segments and around seeds, and finally blocks the border.
// The border pass runs last so it overrides any marks placed on border cells, leaving a closed
// blocked frame.
void PathLatticeInit(PathLattice* l, uint32_t version, const uint32_t size[2], const float* heights,
                     const float origin[2], uint32_t flags, uint32_t seedCount, const PathFloodPoint* seeds,
                     uint32_t portalPointCount, const PathFloodPoint* portalPoints) {
    ASSERT(l && size && (heights || !size[0] || !size[1]) && origin && (seeds || !seedCount) &&
           (portalPoints || !portalPointCount) && portalPointCount % 2 == 0);
    const uint32_t w = size[0], h = size[1];
    l->columns = w + 2;
    l->rows = h + 2;
    l->left = origin[0] - kPathLatticeCell;
    l->top = origin[1] + kPathLatticeCell;
    // Slope thresholds in radians, compared against Slope's result; versions below 2 take the
    // first value of each pair. steepStep bounds how far a steep triangle's angle may differ from
    // that of the triangle the flood enters it from.
    const float steep = version < 2 ? 0.52359879f : 0.69813174f;
    const float blocked = version < 2 ? 0.61086524f : 0.78539819f;
    l->steepStep = version < 2 ? 0.26179940f : 0.17453294f;
    l->triangles.Make(2 * l->columns * l->rows);
    for (PathLatticeTriangle& t : l->triangles)
        t = PathLatticeTriangle{0, kPathClassWalkable};
    // Cells inside the height grid: lattice vertex (c, r) is sample (c - 1, r - 1).
    auto vertex = [&](uint32_t c, uint32_t r, float out[3]) {
        out[0] = l->left + kPathLatticeCell * float(c);
        out[1] = l->top - kPathLatticeCell * float(r);
        out[2] = heights[(r - 1) * w + (c - 1)];
    };
    // Only cells whose four corners are all samples are classified here. Cell (c, r) uses samples
    // c - 1 and c in x and r - 1 and r in y, so c and r stop at w - 1 and h - 1.
    for (uint32_t r = 1; r + 1 <= h; ++r) {
        for (uint32_t c = 1; c + 1 <= w; ++c) {
            float tl[3], tr[3], bl[3], br[3];
            vertex(c, r, tl);
            vertex(c + 1, r, tr);
            vertex(c, r + 1, bl);
            vertex(c + 1, r + 1, br);
            // Second 0 is the upper-left triangle and second 1 the lower-right one, split along
            // the diagonal from the top-right corner to the bottom-left corner.
            const float* corners[2][3] = {{tl, tr, bl}, {tr, br, bl}};
            for (uint32_t s = 0; s < 2; ++s) {
                PathLatticeTriangle& t = l->triangles[TriangleAt(l, c, r, s)];
                const float* const* v = corners[s];
                t.angle = Slope(v[0], v[1], v[2]);
                // With bit 0 of flags set, a triangle whose first corner height is at least 0 is
                // walkable whatever its slope. Otherwise blocked wins over steep, and a triangle
                // is blocked when all three corners are deep or its slope exceeds the blocked
                // bound.
                if ((flags & 1) && v[0][2] >= 0)
                    t.flags = kPathClassWalkable;
                else if ((v[0][2] > kPathDeepWater && v[1][2] > kPathDeepWater && v[2][2] > kPathDeepWater) ||
                         t.angle > blocked)
                    t.flags = kPathClassBlocked;
                else if (t.angle > steep)
                    t.flags = kPathClassSteep;
                else
                    t.flags = kPathClassWalkable;
            }
        }
    }
    // The last column and row inside the grid have no samples beyond them.
    if (w >= 2 && h >= 2) {
        // Column first, then row: the row pass also copies into (w, h) from (w, h - 1), which the
        // column pass has already filled from (w - 1, h - 1).
        for (uint32_t r = 1; r <= h; ++r)
            for (uint32_t s = 0; s < 2; ++s)
                l->triangles[TriangleAt(l, w, r, s)] = l->triangles[TriangleAt(l, w - 1, r, s)];
        for (uint32_t c = 1; c <= w; ++c)
            for (uint32_t s = 0; s < 2; ++s)
                l->triangles[TriangleAt(l, c, h, s)] = l->triangles[TriangleAt(l, c, h - 1, s)];
    }
    float rect[4];
    LatticeRect(l, rect);
    const uint32_t cells[2] = {l->columns, l->rows};
    // Each pair of portal points is a segment. The grid walker visits every lattice cell the
    // segment passes through, and each one in range is forced.
    for (uint32_t i = 0; i + 1 < portalPointCount; i += 2) {
        CGridWalker walker;
        walker.Init(rect, cells);
        const float a[2] = {portalPoints[i].x, portalPoints[i].y};
        const float b[2] = {portalPoints[i + 1].x, portalPoints[i + 1].y};
        for (bool in = walker.BeginSegment(a, b); in; in = walker.Next())
            if (walker.column < l->columns && walker.row < l->rows)
                MarkCell(l, walker.column, walker.row);
    }
    // The build locates a seed rounded to a multiple of 4 toward zero, up to
    // 3.5 units from where it floods from: every cell that the rounded point
    // may fall in is forced, so that it lies inside the walls too.
    for (uint32_t i = 0; i < seedCount; ++i) {
        const auto cellOf = [](float v, uint32_t count) {
            return uint32_t(std::fmin(std::fmax(v / kPathLatticeCell, 0.0f), float(count - 1)));
        };
        const float x = seeds[i].x, y = seeds[i].y;
        // Example: a seed 190 units east of the lattice's left edge gives 186 / 96, truncated to
        // 1, for c0 and 194 / 96, truncated to 2, for c1, so columns 1 and 2 are both forced.
        // cellOf clamps to the lattice before truncating.
        const uint32_t c0 = cellOf(x - kPathSeedSlack - rect[0], l->columns);
        const uint32_t c1 = cellOf(x + kPathSeedSlack - rect[0], l->columns);
        // Rows count south from the top edge, so the row offset is top minus y.
        const uint32_t r0 = cellOf(rect[3] - y - kPathSeedSlack, l->rows);
        const uint32_t r1 = cellOf(rect[3] - y + kPathSeedSlack, l->rows);
        for (uint32_t r = r0; r <= r1; ++r)
            for (uint32_t c = c0; c <= c1; ++c)
                MarkCell(l, c, r);
    }
    // Every border triangle is set blocked with a fixed angle, replacing any class or mark set
    // above. This frame keeps floods, and so every traced vertex, at least one cell inside the
    // lattice edges.
    for (uint32_t r = 0; r < l->rows; ++r)
        for (uint32_t c = 0; c < l->columns; ++c)
            if (r == 0 || c == 0 || r + 1 == l->rows || c + 1 == l->columns)
                for (uint32_t s = 0; s < 2; ++s)
                    l->triangles[TriangleAt(l, c, r, s)] = PathLatticeTriangle{1.5707964f, kPathClassBlocked};
}

// Floods breadth first from the triangle under the seed, setting the flooded bit on every triangle
// reachable through shared edges. Walkable triangles are always entered and blocked ones never;
// steep ones are entered only from a triangle whose angle is within steepStep of theirs. The
// flooded bit persists, so later calls skip ground already flooded.
void PathLatticeFlood(PathLattice* l, const PathFloodPoint& seed) {
    ASSERT(l);
    const float fx = (seed.x - l->left) / kPathLatticeCell, fy = (l->top - seed.y) / kPathLatticeCell;
    if (!(fx >= 0 && fy >= 0 && fx < float(l->columns) && fy < float(l->rows)))
        return;  // off the lattice: nothing to flood from
    const uint32_t c = uint32_t(fx), r = uint32_t(fy);
    // Within a cell the diagonal runs where the fractional x and y sum to 1; beyond it lies the
    // lower-right triangle. Example: fx = 2.7 and fy = 3.6 give 0.7 + 0.6 = 1.3, so cell (2, 3),
    // second 1.
    const uint32_t second = (fx - float(c)) + (fy - float(r)) > 1 ? 1 : 0;
    const uint32_t start = TriangleAt(l, c, r, second);
    if ((l->triangles[start].flags & kPathClassMask) == kPathClassBlocked)
        return;
    Fifo<uint32_t> queue;
    queue.Push(start);
    const uint32_t across = RowLength(l) - 1;
    const uint32_t count = l->triangles.Count();
    while (queue.Count()) {
        const uint32_t i = queue.Pop();
        PathLatticeTriangle& t = l->triangles[i];
        // A triangle may be queued more than once before it is popped; the bit is checked again
        // here so each triangle is expanded only once.
        if (t.flags & kPathFlooded)
            continue;
        t.flags |= kPathFlooded;
        // For an upper-left triangle, i - 1 and i + 1 are its left and diagonal neighbours, and
        // stepping back a row length less one reaches the lower-right triangle of the cell above.
        // For a lower-right triangle, i - 1 and i + 1 are its diagonal and right neighbours, and
        // stepping forward reaches the upper-left triangle of the cell below.
        const uint32_t neighbours[3] = {i - 1, i + 1, (i & 1) ? i + across : i - across};
        for (uint32_t n : neighbours) {
            if (n >= count)
                continue;  // wrapped below 0 or past the end: the border stops floods before that
            const PathLatticeTriangle& o = l->triangles[n];
            const uint32_t cls = o.flags & kPathClassMask;
            if (cls == kPathClassBlocked || (o.flags & kPathFlooded))
                continue;
            if (cls == kPathClassSteep && !(std::fabs(o.angle - t.angle) < l->steepStep))
                continue;
            queue.Push(n);
        }
    }
}

// ---- Tracing -------------------------------------------------------------

// The six lattice edges around a vertex, counter-clockwise with y up from
// east, as {column, row} steps (rows grow southward), and the triangle of
// the sector after each edge as {column step, row step, second}.
static const int32_t kEdgeSteps[6][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}};
// kSectors[k] names the triangle between edge k and edge k + 1 around the vertex, as offsets from
// the cell whose top-left corner is that vertex.
static const int32_t kSectors[6][3] = {{0, -1, 1}, {0, -1, 0}, {-1, -1, 1}, {-1, 0, 0}, {-1, 0, 1}, {0, 0, 0}};

// Sum-based key, so an edge and its reverse share a key and different edges can collide. FindEdge
// therefore also compares the exact endpoints, which tells the two directions apart.
static uint32_t EdgeKey(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) { return ((y0 + y1) << 8) ^ (x0 + x1); }

static IPath::TraceEdge* FindEdge(Hash<IPath::TraceEdge>* edges, uint32_t x0, uint32_t y0, uint32_t x1,
                                  uint32_t y1) {
    return edges->Find(EdgeKey(x0, y0, x1, y1), [&](const IPath::TraceEdge* e) {
        return e->x0 == x0 && e->y0 == y0 && e->x1 == x1 && e->y1 == y1;
    });
}

static uint32_t SectorTriangle(const PathLattice* l, uint32_t c, uint32_t r, uint32_t k) {
    return TriangleAt(l, uint32_t(int32_t(c) + kSectors[k][0]), uint32_t(int32_t(r) + kSectors[k][1]),
                      uint32_t(kSectors[k][2]));
}

// Maps a unit lattice step back to its kEdgeSteps index; a step not in the table asserts and
// yields 0.
static uint32_t Direction(int32_t dc, int32_t dr) {
    for (uint32_t k = 0; k < 6; ++k)
        if (kEdgeSteps[k][0] == dc && kEdgeSteps[k][1] == dr)
            return k;
    ASSERT(!"a trace edge is a lattice edge");
    return 0;
}

// Positive when (bx, by) lies counter-clockwise of (ax, ay), that is, to its left with y up.
static float Cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Whether the lattice vertex at (x, y) is a corner of a forced cell (both
// triangles of a forced cell carry the mark).
static bool CornerOfForcedCell(const PathLattice* l, float x, float y) {
    // Rounds the point to the nearest lattice vertex and checks the four cells that share it,
    // skipping cells off the lattice. The upper-left triangle's forced bit stands for the whole
    // cell.
    const int32_t c = int32_t(std::lround((x - l->left) / kPathLatticeCell));
    const int32_t r = int32_t(std::lround((l->top - y) / kPathLatticeCell));
    for (int32_t cr = r - 1; cr <= r; ++cr)
        for (int32_t cc = c - 1; cc <= c; ++cc)
            if (cc >= 0 && cr >= 0 && uint32_t(cc) < l->columns && uint32_t(cr) < l->rows &&
                (l->triangles[TriangleAt(l, uint32_t(cc), uint32_t(cr), 0)].flags & kPathMarkForced))
                return true;
    return false;
}

// Whether the chord from q to s may stand for the points between them.
static bool ChordHolds(const PathLattice* l, const Array<PathPolygonPoint>& p, uint32_t q, uint32_t s) {
    const float qx = p[q].x, qy = p[q].y;
    const float dx = p[s].x - qx, dy = p[s].y - qy;
    const float lengthSq = dx * dx + dy * dy;
    // A zero-length chord gets reciprocal 0, so every projection parameter is 0 and distances are
    // measured to q.
    const float reciprocal = lengthSq > 0 ? MathRcpEstimate(lengthSq) : 0;
    float sum = 0;
    bool nearForced = false;
    for (uint32_t m = q + 1; m < s; ++m) {
        const float mx = p[m].x - qx, my = p[m].y - qy;
        // Walkable ground lies to the right of traced edges. A skipped point left of the chord
        // means the chord trims walkable area, while a point to its right would let the chord take
        // in unflooded ground, so only the first is allowed.
        if (Cross(dx, dy, mx, my) < 0)
            return false;
        float t = (mx * dx + my * dy) * reciprocal;
        // The projection is clamped to the segment, so points beyond either end are measured to
        // the nearer end.
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const float ex = mx - t * dx, ey = my - t * dy;
        const float distSq = ex * ex + ey * ey;
        if (distSq > kPathSimplifyReachSq)
            return false;
        sum += std::sqrt(distSq);
        if (sum > kPathSimplifySum)
            return false;
        if (p[m].flags & kPathMarkNear) {
            nearForced = true;
            // A chord that passes a forced cell on the outside, leaving one
            // of its corners strictly beyond it, cuts the cell off the
            // walkable area without crossing it: a seed there would end up
            // outside the walls.
            if (Cross(dx, dy, mx, my) > 0 && CornerOfForcedCell(l, p[m].x, p[m].y))
                return false;
        }
    }
    // The chord is walked cell by cell only when some skipped point is near a forced cell. It
    // fails if any cell it crosses is forced, so walls never run through those cells.
    if (nearForced) {
        float rect[4];
        LatticeRect(l, rect);
        const uint32_t cells[2] = {l->columns, l->rows};
        CGridWalker walker;
        walker.Init(rect, cells);
        const float a[2] = {qx, qy}, b[2] = {p[s].x, p[s].y};
        for (bool in = walker.BeginSegment(a, b); in; in = walker.Next()) {
            if (walker.column >= l->columns || walker.row >= l->rows)
                continue;
            for (uint32_t k = 0; k < 2; ++k)
                if (l->triangles[TriangleAt(l, walker.column, walker.row, k)].flags & kPathMarkForced)
                    return false;
        }
    }
    return true;
}

// Whether the open interiors of a triangle and of a forced cell meet: no
// axis of the cell or normal of the triangle separates them.
static bool TriangleMeetsForcedCell(const PathLattice* l, const float t[3][2]) {
    // Only cells within the triangle's bounding box, clamped to the lattice, are checked. For each
    // forced cell, the box overlap test covers the cell's two axes, and the triangle's three edge
    // normals are then tried as separating axes.
    if (!l->columns || !l->rows)
        return false;
    const float minX = std::fmin(t[0][0], std::fmin(t[1][0], t[2][0]));
    const float maxX = std::fmax(t[0][0], std::fmax(t[1][0], t[2][0]));
    const float minY = std::fmin(t[0][1], std::fmin(t[1][1], t[2][1]));
    const float maxY = std::fmax(t[0][1], std::fmax(t[1][1], t[2][1]));
    const auto cellOf = [](float v, uint32_t count) {
        return uint32_t(std::fmin(std::fmax(std::floor(v / kPathLatticeCell), 0.0f), float(count - 1)));
    };
    const uint32_t c0 = cellOf(minX - l->left, l->columns), c1 = cellOf(maxX - l->left, l->columns);
    const uint32_t r0 = cellOf(l->top - maxY, l->rows), r1 = cellOf(l->top - minY, l->rows);
    for (uint32_t r = r0; r <= r1; ++r) {
        for (uint32_t c = c0; c <= c1; ++c) {
            if (!(l->triangles[TriangleAt(l, c, r, 0)].flags & kPathMarkForced))
                continue;
            const float x0 = l->left + kPathLatticeCell * float(c), x1 = x0 + kPathLatticeCell;
            const float y1 = l->top - kPathLatticeCell * float(r), y0 = y1 - kPathLatticeCell;
            if (!(minX < x1 && maxX > x0 && minY < y1 && maxY > y0))
                continue;
            const float box[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            bool separated = false;
            for (uint32_t e = 0; e < 3 && !separated; ++e) {
                const float nx = t[e][1] - t[(e + 1) % 3][1], ny = t[(e + 1) % 3][0] - t[e][0];
                float tMin = INFINITY, tMax = -INFINITY, bMin = INFINITY, bMax = -INFINITY;
                for (uint32_t k = 0; k < 3; ++k) {
                    const float d = nx * t[k][0] + ny * t[k][1];
                    tMin = std::fmin(tMin, d);
                    tMax = std::fmax(tMax, d);
                }
                for (const auto& b : box) {
                    const float d = nx * b[0] + ny * b[1];
                    bMin = std::fmin(bMin, d);
                    bMax = std::fmax(bMax, d);
                }
                // Intervals that merely touch count as separated, so a triangle sharing only an
                // edge or a corner with the cell does not meet it.
                separated = tMax <= bMin || bMax <= tMin;
            }
            if (!separated)
                return true;
        }
    }
    return false;
}

// Reduces a closed traced ring in place. A greedy pass jumps from each kept point to the farthest
// later point whose chord holds, and a second pass cuts back sharp corners; repeated consecutive
// points are then dropped. The walk starts at the first point and its last jump ends at the last
// point, so the ring stays closed. Returns whether at least four points remain: three corners plus
// the closing copy of the first.
bool PathSimplifyPolygon(const PathLattice* l, Array<PathPolygonPoint>* points) {
    ASSERT(l && points && points->Count());
    const Array<PathPolygonPoint>& p = *points;
    const uint32_t n = p.Count();
    Array<PathPolygonPoint> kept{16};
    kept.Add(p[0]);
    for (uint32_t q = 0; q + 1 < n;) {
        // best starts at the neighbouring point, which needs no chord test, so every step advances
        // at least one point. A holding chord resets the failure count, so only a run of seven
        // rejections in a row ends the search.
        uint32_t best = q + 1, failures = 0;
        for (uint32_t s = q + 2; s < n; ++s) {
            if (ChordHolds(l, p, q, s)) {
                best = s;
                failures = 0;
            } else if (++failures == kPathSimplifyFailures) {
                break;
            }
        }
        const PathPolygonPoint& next = p[best];
        const uint32_t k = kept.Count();
        // A zero cross product means the new point lies on the line through the last two kept
        // points.
        if (k >= 2 && Cross(kept[k - 1].x - kept[k - 2].x, kept[k - 1].y - kept[k - 2].y, next.x - kept[k - 2].x,
                            next.y - kept[k - 2].y) == 0)
            kept[k - 1] = next;  // straight on: the middle point says nothing
        else
            kept.Add(next);
        q = best;
    }
    // Corners sharper than the path follows comfortably are cut back; the
    // first point, and the closing one equal to it, stay.
    for (uint32_t i = 1; i + 1 < kept.Count(); ++i) {
        PathPolygonPoint& q = kept[i];
        const float ux = kept[i - 1].x - q.x, uy = kept[i - 1].y - q.y;
        const float vx = kept[i + 1].x - q.x, vy = kept[i + 1].y - q.y;
        const float dot = ux * vx + uy * vy;
        const float uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
        if (!(dot > 0) || !(uu > 0) || !(vv > 0))
            continue;
        // ratio is the squared cosine of the corner angle, and dot > 0 means the corner is acute.
        // The corner is cut when ratio exceeds 0.75, or 0.49999997 when either side is no longer
        // than 136.
        const float ratio = dot * dot / (uu * vv);
        if (!(ratio > 0.75f || (ratio > 0.49999997f && (uu <= kPathSimplifyReachSq || vv <= kPathSimplifyReachSq))))
            continue;
        float mx, my;
        // The corner slides along its longer side to the foot of the perpendicular from the
        // shorter side's far end, which squares the corner. Example: corner (0, 0), previous (400,
        // 0), next (100, 50) give dot 40000, uu 160000, vv 12500 and ratio 0.8, so the corner
        // moves to (100, 0).
        if (uu > vv) {
            mx = q.x + ux * (dot / uu);
            my = q.y + uy * (dot / uu);
        } else {
            mx = q.x + vx * (dot / vv);
            my = q.y + vy * (dot / vv);
        }
        // Rounded to whole units before the forced-cell test, so the test checks the point that is
        // actually stored.
        mx = float(MathRoundI(mx));
        my = float(MathRoundI(my));
        // The cut changes the side of the triangle between the corner, its
        // new place and the shorter side's far end; a forced cell keeps its
        // side.
        const PathPolygonPoint& far = uu > vv ? kept[i + 1] : kept[i - 1];
        const float cut[3][2] = {{q.x, q.y}, {mx, my}, {far.x, far.y}};
        if (TriangleMeetsForcedCell(l, cut))
            continue;
        q.x = mx;
        q.y = my;
    }
    // Rounding and corner cuts can make neighbours equal; only consecutive duplicates are removed.
    points->Clear();
    for (const PathPolygonPoint& k : kept)
        if (!points->Count() || (*points)[points->Count() - 1].x != k.x || (*points)[points->Count() - 1].y != k.y)
            points->Add(k);
    return points->Count() >= 4;
}

// Each ring side becomes a segment whose first end has the larger y, or the larger x on equal y,
// so segments keep no record of which side was walkable. Zero-length sides are skipped.
static void AppendSegments(const Array<PathPolygonPoint>& p, Array<PathBuildSegment>* out) {
    for (uint32_t i = 0; i + 1 < p.Count(); ++i) {
        double ax = p[i].x, ay = p[i].y, bx = p[i + 1].x, by = p[i + 1].y;
        if (ax == bx && ay == by)
            continue;
        if (by > ay || (by == ay && bx > ax)) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        out->Add(PathBuildSegment{ax, ay, bx, by, bx - ax, by - ay, 0, kPathNoPortal});
    }
}

// For every flooded interior triangle, adds a directed edge toward each unflooded edge neighbour,
// oriented with the flooded triangle on its right, then walks these edges into closed rings. Each
// ring that closes and survives PathSimplifyPolygon is appended to out as segments. Broken rings
// are logged and dropped, and any edges they left unused start new walks.
void PathLatticeTrace(PathLattice* l, Array<PathBuildSegment>* out) {
    ASSERT(l && out);
    Hash<IPath::TraceEdge> edges;
    edges.Init(HASH_OFFSET(IPath::TraceEdge, link), 8, 1 << 16);
    Pool pool;
    auto add = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t triangle) {
        auto* e = static_cast<IPath::TraceEdge*>(PoolAlloc(&pool, sizeof(IPath::TraceEdge), __FILE__));
        *e = IPath::TraceEdge{};
        e->x0 = x0;
        e->y0 = y0;
        e->x1 = x1;
        e->y1 = y1;
        e->triangle = triangle;
        edges.Insert(e, EdgeKey(x0, y0, x1, y1));
    };
    auto open = [&](uint32_t c, uint32_t r, uint32_t second) {
        return !(l->triangles[TriangleAt(l, c, r, second)].flags & kPathFlooded);
    };
    for (uint32_t r = 1; r + 1 < l->rows; ++r) {
        for (uint32_t c = 1; c + 1 < l->columns; ++c) {
            if (l->triangles[TriangleAt(l, c, r, 0)].flags & kPathFlooded) {
                const uint32_t i = TriangleAt(l, c, r, 0);
                if (open(c, r - 1, 1))
                    add(c, r, c + 1, r, i);  // top, eastward
                if (open(c, r, 1))
                    add(c + 1, r, c, r + 1, i);  // diagonal
                if (open(c - 1, r, 1))
                    add(c, r + 1, c, r, i);  // left, northward
            }
            if (l->triangles[TriangleAt(l, c, r, 1)].flags & kPathFlooded) {
                const uint32_t i = TriangleAt(l, c, r, 1);
                if (open(c + 1, r, 0))
                    add(c + 1, r, c + 1, r + 1, i);  // right, southward
                if (open(c, r + 1, 0))
                    add(c + 1, r + 1, c, r + 1, i);  // bottom, westward
                if (open(c, r, 0))
                    add(c, r + 1, c + 1, r, i);  // diagonal
            }
        }
    }
    Array<PathPolygonPoint> polygon{64};
    while (IPath::TraceEdge* first = edges.First()) {
        edges.Remove(first);
        const IPath::TraceEdge start = *first;
        PoolFree(&pool, first);
        polygon.Clear();
        // Each point takes the flags of the flooded triangle on the right of the edge leaving it,
        // so the near and forced marks reach ChordHolds.
        auto point = [&](uint32_t c, uint32_t r, uint32_t triangle) {
            polygon.Add(PathPolygonPoint{l->left + kPathLatticeCell * float(c), l->top - kPathLatticeCell * float(r),
                                         l->triangles[triangle].flags});
        };
        point(start.x0, start.y0, start.triangle);
        IPath::TraceEdge at = start;
        bool closed = false;
        for (;;) {
            // Around the end vertex, from the sector after the edge back.
            const uint32_t c = at.x1, r = at.y1;
            // The sector right after the back edge is the flooded triangle the walk came along.
            // Turning counter-clockwise from there, the first unflooded sector gives the next
            // edge, which keeps the flooded triangle just before it on its right. This takes the
            // turn that hugs the flooded side where two boundaries meet at one vertex.
            const uint32_t back = Direction(int32_t(at.x0) - int32_t(c), int32_t(at.y0) - int32_t(r));
            uint32_t next = 6;
            for (uint32_t k = 1; k < 6; ++k) {
                const uint32_t sector = (back + k) % 6;
                if (!(l->triangles[SectorTriangle(l, c, r, sector)].flags & kPathFlooded)) {
                    next = sector;
                    break;
                }
            }
            if (next == 6) {
                LogPrintfA(2, "PathFloodTerrain(): No adjacent edge at (%u, %u)", c, r);
                break;
            }
            const uint32_t nc = uint32_t(int32_t(c) + kEdgeSteps[next][0]);
            const uint32_t nr = uint32_t(int32_t(r) + kEdgeSteps[next][1]);
            const uint32_t triangle = SectorTriangle(l, c, r, (next + 5) % 6);
            point(c, r, triangle);
            // The ring is closed when the walk would leave along the start edge again; the start
            // vertex is then both the first and the last point.
            if (c == start.x0 && r == start.y0 && nc == start.x1 && nr == start.y1) {
                closed = true;
                break;
            }
            IPath::TraceEdge* e = FindEdge(&edges, c, r, nc, nr);
            if (!e) {
                LogPrintfA(2, "PathFloodTerrain(): trace edge (%u, %u) - (%u, %u) missing", c, r, nc, nr);
                break;
            }
            at = *e;
            edges.Remove(e);
            PoolFree(&pool, e);
        }
        if (closed && PathSimplifyPolygon(l, &polygon))
            AppendSegments(polygon, out);
    }
    // The hash is emptied before the pool that holds its entries is freed.
    for (IPath::TraceEdge* e = edges.First(); e; e = edges.First())
        edges.Remove(e);
    PoolFreeAll(&pool);
}

// Segments are appended to out, so any segments already there are shuffled along with the new
// ones.
void PathFloodTerrain(uint32_t version, const uint32_t size[2], const float* heights, const float origin[2],
                      uint32_t flags, uint32_t seedCount, const PathFloodPoint* seeds, uint32_t portalPointCount,
                      const PathFloodPoint* portalPoints, Array<PathBuildSegment>* out) {
    ASSERT(out);
    PathLattice lattice;
    PathLatticeInit(&lattice, version, size, heights, origin, flags, seedCount, seeds, portalPointCount,
                    portalPoints);
    for (uint32_t i = 0; i < seedCount; ++i) {
        PathLatticeFlood(&lattice, seeds[i]);
        PathLatticeTrace(&lattice, out);
    }
    // A fixed order that the walls' own order cannot make degenerate for the
    // decomposition, and the same on every bloat.
    RandomMinStd random;
    RandomSetSeed(&random, 0);
    const uint32_t count = out->Count();
    // Each position, from the end, is swapped with one chosen from the whole list by a Park-Miller
    // generator seeded with 0. With an empty list the loop does not run, so the modulo by count is
    // never reached.
    for (uint32_t i = count; i-- > 0;) {
        const uint32_t j = RandomNextParkMiller(&random) % count;
        std::swap((*out)[i], (*out)[j]);
    }
}
