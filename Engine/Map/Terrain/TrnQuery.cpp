/*
 * Answers ground queries over a heightfield of 96-unit cells grouped in tiles of 32 by 32 cells,
 * where z grows downward so the highest ground has the smallest z. Segment and ray queries walk
 * the tiles a segment crosses with a grid walker, then the cells within each tile, testing each
 * cell's two triangles and keeping the first crossing found. Disc altitude queries first turn the
 * disc into ranges of cells and tiles, then fold every touched triangle into a running minimum z
 * through TrnDiscTriangle, over the full grid or over the squares and bintree triangles a chunk
 * currently draws. FinishAltitude gives both altitude queries the same handling of untouched discs
 * and of the optional floor plane at z = 0. The remaining functions map world points and
 * rectangles to sample indices.
 */
#include "GrTex2d.h"
#include "GridWalker.h"
#include "Log.h"
#include "TrnQueryLocal.h"
#include "TrnTexLight.h"
#include <cmath>

// Rays, segments and altitudes over the terrain's full grid and over the
// triangles its level of detail draws. Cells are split along the diagonal
// from their north-east to their south-west corner.

constexpr float kRayLimit = 40000.0f;
// The reciprocal of the 96-unit sample spacing; kInvTile is that of the 3072-unit tile, 32 samples
// of 96.
constexpr float kInvSpacing = 0.010416667f;
constexpr float kInvTile = 0.00032552084f;

// ---- Segments -----------------------------------------------------------

namespace {
// A segment from a to b; minimum is the smallest fraction along it that a crossing may have and
// still count.
struct Segment {
    Vec3 a, b;
    float minimum;
};
}  // namespace

// Triangle p0 p1 p2 (normal pointing up) against the segment: the
// fraction of the crossing, or a negative value.
static float SegmentPlane(const Segment& s, Vec3 p0, Vec3 p1, Vec3 p2) {
    // For the corner orders SegmentQuad passes, n has a negative z, so it points up because z
    // grows downward; a segment moving along n is therefore moving upward.
    const Vec3 n = Vec3Cross(Vec3Sub(p1, p0), Vec3Sub(p2, p0));
    if (Vec3Dot(Vec3Sub(s.b, s.a), n) > 0)  // from below
        return -1;
    // da and db are the ends' signed distances from the plane, scaled by |n|. Ends strictly on the
    // same side give no crossing, while an end exactly on the plane still counts.
    const float da = Vec3Dot(Vec3Sub(s.a, p0), n);
    const float db = Vec3Dot(Vec3Sub(s.b, p0), n);
    if ((da > 0 && db > 0) || (da < 0 && db < 0))
        return -1;
    // The crossing lies at da / (da - db). Example: da = 3 and db = -1 give f = 0.75. da == db can
    // only mean both are zero here, a segment lying in the plane, which counts at fraction 0.
    const float f = da == db ? 0.0f : da / (da - db);
    return f >= s.minimum ? f : -1;
}

// Quad (col, row) of the tile: its north-west triangle first.
static float SegmentQuad(const TrnTerrain* terrain, const Segment& s, uint32_t tx, uint32_t ty, uint32_t col,
                         uint32_t row, const float box[6]) {
    // These are the global sample indices of the quad's north-west corner. Rows count southward
    // from the tile's top edge box[3], so y falls as row grows.
    const uint32_t i = 32 * tx + col;
    const uint32_t j = 32 * ty + row;
    const float x0 = box[0] + 96.0f * float(col);
    const float x1 = x0 + 96.0f;
    const float y1 = box[3] - 96.0f * float(row);
    const float y0 = y1 - 96.0f;
    // p00 is the north-west corner, p10 the north-east, p01 the south-west and p11 the south-east.
    const Vec3 p00 = {x0, y1, TrnHeightAt(terrain, i, j)};
    const Vec3 p10 = {x1, y1, TrnHeightAt(terrain, i + 1, j)};
    const Vec3 p01 = {x0, y0, TrnHeightAt(terrain, i, j + 1)};
    const Vec3 p11 = {x1, y0, TrnHeightAt(terrain, i + 1, j + 1)};
    float f = SegmentPlane(s, p00, p10, p01);
    if (f >= 0) {
        const float x = s.a.x + f * (s.b.x - s.a.x);
        const float y = s.a.y + f * (s.b.y - s.a.y);
        // Inside the north-west triangle means east of x0, south of y1 and on the north-west side
        // of the diagonal x - x1 = y - y1. Points on the diagonal pass here, so the north-west
        // triangle gets them first.
        if (x >= x0 && y <= y1 && x - x1 <= y - y1)
            return f;
    }
    f = SegmentPlane(s, p10, p11, p01);
    if (f >= 0) {
        const float x = s.a.x + f * (s.b.x - s.a.x);
        const float y = s.a.y + f * (s.b.y - s.a.y);
        // This is the mirror test for the south-east triangle: west of x1, north of y0 and on the
        // south-east side of the same diagonal.
        if (x <= x1 && y >= y0 && x - x0 >= y - y0)
            return f;
    }
    return -1;
}

// The first hit among the tile's quads along the segment, or a negative
// value.
static float SegmentTile(const TrnTerrain* terrain, const Segment& s, uint32_t tx, uint32_t ty) {
    float box[6];
    TrnMapTileBounds(terrain, tx, ty, box);
    const float lo[3] = {fminf(s.a.x, s.b.x), fminf(s.a.y, s.b.y), fminf(s.a.z, s.b.z)};
    const float hi[3] = {fmaxf(s.a.x, s.b.x), fmaxf(s.a.y, s.b.y), fmaxf(s.a.z, s.b.z)};
    // box is read as x min, y min, x max, y max, z min, z max. The segment's own bounding box must
    // overlap it on all three axes, or the tile is skipped.
    if (hi[0] < box[0] || lo[0] > box[2] || hi[1] < box[1] || lo[1] > box[3] || hi[2] < box[4] || lo[2] > box[5])
        return -1;
    if (s.a.x == s.b.x && s.a.y == s.b.y) {
        // Straight up or down: the quad under the point, also on the tile's
        // north or east edge, where the walk of the tiles put it.
        const uint32_t col = MathFloorU(fmaxf(s.a.x - box[0], 0) / 96.0f);
        const uint32_t row = MathFloorU(fmaxf(box[3] - s.a.y, 0) / 96.0f);
        return SegmentQuad(terrain, s, tx, ty, col < 32 ? col : 31, row < 32 ? row : 31, box);
    }
    // Otherwise walk the tile's 32 by 32 quads that the segment's horizontal projection crosses,
    // returning the first quad that reports a hit.
    CGridWalker walker;
    static const uint32_t kQuads[2] = {32, 32};
    walker.Init(box, kQuads);
    const float a[2] = {s.a.x, s.a.y};
    const float b[2] = {s.b.x, s.b.y};
    for (bool more = walker.BeginSegment(a, b); more; more = walker.Next()) {
        const float f = SegmentQuad(terrain, s, tx, ty, walker.column, walker.row, box);
        if (f >= 0)
            return f;
    }
    return -1;
}

// True only when every value is finite, so a NaN or infinity in any coordinate refuses the query.
static bool Finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

bool TrnQuerySegment(TrnTerrain* terrain, const float a[3], const float b[3], float minimum, float* fraction) {
    ASSERT(terrain && a && b && fraction);
    if (!Finite({a[0], a[1], a[2], b[0], b[1], b[2]})) {
        LogPrintfA(2, "TrnQuerySegment(): a point is not a number");
        return false;
    }
    const Segment s = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, minimum};
    CGridWalker walker;
    const uint32_t tiles[2] = {terrain->tilesX, terrain->tilesY};
    // The walker covers the terrain's rectangle in tiles. A false from BeginSegment means the
    // segment misses the rectangle, and nothing is tested.
    walker.Init(terrain->rect, tiles);
    if (!walker.BeginSegment(a, b))
        return false;
    // The floor z = 0, its normal up: ground for maps that ask for it.
    float floor = -1;
    if (terrain->flags & 0x01) {
        // The floor's normal (0, 0, -1) reduces the signed distances to -z.
        const float da = -s.a.z;
        const float db = -s.b.z;
        // Coming from below, or not crossing, misses it.
        if (!(s.b.z < s.a.z || (da > 0 && db > 0) || (da < 0 && db < 0))) {
            // Example: a.z = -10 and b.z = 30 give da = 10, db = -30 and f = 10 / 40 = 0.25. The
            // crossing must also lie within the rectangle, with its low x and low y edges included
            // and its high edges excluded.
            const float f = da == db ? 0.0f : da / (da - db);
            const float x = s.a.x + f * (s.b.x - s.a.x);
            const float y = s.a.y + f * (s.b.y - s.a.y);
            const float* r = terrain->rect;
            if (f >= minimum && x >= r[0] && x < r[2] && y >= r[1] && y < r[3])
                floor = f;
        }
    }
    float hit = -1;
    // This is a do-while because BeginSegment already placed the walker on the first tile. The
    // walk stops at the first tile that reports a hit.
    do {
        hit = SegmentTile(terrain, s, walker.column, walker.row);
    } while (hit < 0 && walker.Next());
    // The floor is used only when it is nearer than the terrain hit, or when the terrain was
    // missed.
    if (floor >= 0 && (hit < 0 || floor < hit))
        hit = floor;
    if (hit < 0)
        return false;
    *fraction = hit;
    return true;
}

bool TrnQueryRay(TrnTerrain* terrain, const float origin[3], const float direction[3], float* distance) {
    ASSERT(terrain && origin && direction && distance);
    // Example: a distance of 100000 is cut to 40000, and a hit at fraction 0.25 then reports
    // 10000.
    const float limit = *distance < kRayLimit ? *distance : kRayLimit;
    const float b[3] = {origin[0] + direction[0] * limit, origin[1] + direction[1] * limit,
                        origin[2] + direction[2] * limit};
    float f = 0;
    if (!TrnQuerySegment(terrain, origin, b, 0, &f))
        return false;
    *distance = limit * f;
    return true;
}

// ---- Triangles against a disc -------------------------------------------

static bool Inside(Vec3 p, float r2) {
    // Strictly inside the circle of squared radius r2 centred on the origin; callers pass points
    // relative to the disc's centre.
    return p.x * p.x + p.y * p.y < r2;
}

static bool ContainsPoint(const Vec3 p[3], float x, float y) {
    return TrnTriangleContains(p, x, y);
}

// Works on a triangle already moved so that the disc centre is the origin. It collects in best the
// smallest z where the edges lie within or cross the circle, then adds the plane's highest point
// over the circle, and lowers *altitude to the result. Returns false only when the triangle and
// disc do not meet; with altitude null it answers just that.
bool TrnDiscTriangle(const Vec3 p[3], float r, float* altitude, Vec3* normalSum) {
    const float r2 = r * r;
    float best = INFINITY;
    bool edgeTouch = false;
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec3 s = p[k];
        const Vec3 d = Vec3Sub(p[(k + 1) % 3], s);
        // An edge wholly inside the circle contributes both of its ends; its crossing points would
        // add nothing more.
        if (Inside(s, r2) && Inside(p[(k + 1) % 3], r2)) {
            best = fminf(best, fminf(s.z, s.z + d.z));
            edgeTouch = true;
            continue;
        }
        // A corner under the disc is ground of the disc even when its
        // edges leave the circle: a peak inside the disc is its top.
        if (Inside(s, r2))
            best = fminf(best, s.z);
        // Otherwise solve |s + t d|^2 = r2 for t, that is qa t^2 + qb t + qc = 0. A degenerate
        // edge (qa 0) or one whose line misses the circle (negative discriminant) adds nothing.
        const float qa = d.x * d.x + d.y * d.y;
        if (qa == 0)
            continue;
        const float qb = 2 * (s.x * d.x + s.y * d.y);
        const float qc = s.x * s.x + s.y * s.y - r2;
        const float disc = qb * qb - 4 * qa * qc;
        if (disc < 0)
            continue;
        const float root = sqrtf(disc);
        for (float t : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)})
            if (t >= 0 && t <= 1) {
                best = fminf(best, s.z + t * d.z);
                edgeTouch = true;
            }
    }
    if (!edgeTouch) {
        // With no corner inside and no edge crossing, the disc can only meet the triangle by lying
        // wholly within it, which requires the triangle to contain the centre. best then stays
        // infinite until the plane term below sets it.
        if (!Inside(p[0], r2) && !Inside(p[1], r2) && !Inside(p[2], r2)) {
            if (!ContainsPoint(p, 0, 0))
                return false;
        } else {
            // A corner inside without a touching edge: only rounding gets
            // here; the corners answer.
            best = fminf(p[0].z, fminf(p[1].z, p[2].z));
        }
    }
    if (!altitude)
        return true;
    // n is flipped so its z is never positive, meaning it points up. The same n is what gets added
    // to normalSum.
    Vec3 n = Vec3Cross(Vec3Sub(p[1], p[0]), Vec3Sub(p[2], p[0]));
    if (n.z > 0)
        n = Vec3Scale(n, -1);
    const float horizontal = n.x * n.x + n.y * n.y;
    if (horizontal > 0 && n.z != 0) {
        // The highest point of the plane over the circle lies at one end of
        // the circle's diameter along the slope.
        const float d = -Vec3Dot(n, p[0]);
        // The diameter's two ends lie at (±r n.x, ±r n.y) / |horizontal part of n|. Each end's z
        // comes from the plane equation n·p + d = 0, and the smaller z, the higher end, is kept.
        const float scale = r / sqrtf(horizontal);
        float z = INFINITY;
        float x = 0, y = 0;
        for (float sign : {1.0f, -1.0f}) {
            const float cx = sign * scale * n.x;
            const float cy = sign * scale * n.y;
            const float cz = -(n.x * cx + n.y * cy + d) / n.z;
            if (cz < z) {
                z = cz;
                x = cx;
                y = cy;
            }
        }
        // That point counts only if it lies inside the triangle, or if no edge touched the circle
        // and the triangle was already accepted above.
        if (!edgeTouch || ContainsPoint(p, x, y))
            best = fminf(best, z);
    } else {
        // A flat triangle has the same z everywhere; a vertical one (n.z 0) also lands here.
        // p[0].z answers for both.
        best = fminf(best, p[0].z);
    }
    *altitude = fminf(*altitude, best);
    if (normalSum)
        Vec3AddAssign(*normalSum, n);
    return true;
}

// ---- Altitude -----------------------------------------------------------

namespace {
struct DiscRange {
    float x, y, r;
    uint32_t i0, i1, j0, j1;     // quads i0 <= i < i1, j0 <= j < j1
    uint32_t tx0, tx1, ty0, ty1;  // tiles, ends exclusive
};
}  // namespace

// Checks the disc from outside and finds its quads and tiles; false when it
// misses the terrain's rectangle.
static bool DiscRangeOf(const TrnTerrain* terrain, const TrnDisc& disc, const char* function, DiscRange* out) {
    if (!Finite({disc.x, disc.y, disc.radius})) {
        LogPrintfA(2, "%s(): disc (%g, %g, %g) is not a number", function, double(disc.x), double(disc.y),
                   double(disc.radius));
        return false;
    }
    float r = disc.radius;
    if (r < 0) {
        LogPrintfA(2, "%s(): negative radius %g taken as 0", function, double(r));
        r = 0;
    }
    // The radius is raised to at least 1, so even a point query covers a small disc.
    r = r < 1 ? 1 : r;
    const float* rect = terrain->rect;
    // The disc's bounding box is clipped to the terrain; an empty result means the disc misses it.
    const float xmin = fmaxf(disc.x - r, rect[0]);
    const float xmax = fminf(disc.x + r, rect[2]);
    const float ymin = fmaxf(disc.y - r, rect[1]);
    const float ymax = fminf(disc.y + r, rect[3]);
    if (xmin > xmax || ymin > ymax)
        return false;
    out->x = disc.x;
    out->y = disc.y;
    out->r = r;
    // Quad ranges are in 96-unit cells, with rows counted from the north edge. Example: rect[0] 0,
    // x 200 and r 50 give i0 = floor(150 / 96) = 1 and i1 = ceil(250 / 96) = 3, so quads 1 and 2.
    // The tiles are then tx0 = 0 and tx1 = (3 + 31) / 32 = 1.
    out->i0 = MathFloorU((xmin - rect[0]) * kInvSpacing);
    out->i1 = MathCeilU((xmax - rect[0]) * kInvSpacing);
    out->j0 = MathFloorU((rect[3] - ymax) * kInvSpacing);
    out->j1 = MathCeilU((rect[3] - ymin) * kInvSpacing);
    out->i1 = out->i1 < terrain->width ? out->i1 : terrain->width;
    out->j1 = out->j1 < terrain->height ? out->j1 : terrain->height;
    // After the ends are clamped, a start beyond its end is pulled back, so a range is empty
    // rather than reversed.
    out->i0 = out->i0 < out->i1 ? out->i0 : out->i1;
    out->j0 = out->j0 < out->j1 ? out->j0 : out->j1;
    out->tx0 = out->i0 / 32;
    out->tx1 = (out->i1 + 31) / 32;
    out->ty0 = out->j0 / 32;
    out->ty1 = (out->j1 + 31) / 32;
    return true;
}

// The full-resolution quads of one tile within the range.
static bool DiscTileFull(const TrnTerrain* terrain, const DiscRange& d, uint32_t tx, uint32_t ty, float* altitude,
                         Vec3* normalSum) {
    // The tile's own quads, from 32 * tx up to 32 * tx + 32, intersected with the disc's range.
    const uint32_t ia = d.i0 > 32 * tx ? d.i0 : 32 * tx;
    const uint32_t ib = d.i1 < 32 * tx + 32 ? d.i1 : 32 * tx + 32;
    const uint32_t ja = d.j0 > 32 * ty ? d.j0 : 32 * ty;
    const uint32_t jb = d.j1 < 32 * ty + 32 ? d.j1 : 32 * ty + 32;
    bool touched = false;
    for (uint32_t j = ja; j < jb; ++j)
        for (uint32_t i = ia; i < ib; ++i) {
            // Corners are made relative to the disc centre, as TrnDiscTriangle needs. The
            // north-west and south-east split is the same as in SegmentQuad.
            const float x0 = terrain->rect[0] + 96.0f * float(i) - d.x;
            const float y1 = terrain->rect[3] - 96.0f * float(j) - d.y;
            const Vec3 p00 = {x0, y1, TrnHeightAt(terrain, i, j)};
            const Vec3 p10 = {x0 + 96.0f, y1, TrnHeightAt(terrain, i + 1, j)};
            const Vec3 p01 = {x0, y1 - 96.0f, TrnHeightAt(terrain, i, j + 1)};
            const Vec3 p11 = {x0 + 96.0f, y1 - 96.0f, TrnHeightAt(terrain, i + 1, j + 1)};
            const Vec3 nw[3] = {p00, p10, p01};
            const Vec3 se[3] = {p10, p11, p01};
            touched |= TrnDiscTriangle(nw, d.r, altitude, normalSum);
            touched |= TrnDiscTriangle(se, d.r, altitude, normalSum);
        }
    return touched;
}

// The common end of both altitude queries.
static bool FinishAltitude(const TrnTerrain* terrain, bool touched, float* altitude, float normal[3], Vec3 sum) {
    float z = *altitude;
    Vec3 n = {0, 0, 0};
    // The normal is the normalised sum of the touching triangles' normals; when nothing touched it
    // stays zero.
    if (touched)
        MathVec3Normalize(&n.x, &sum.x);
    // With flag 0x01, the floor plane replaces any ground below z = 0. It also covers the
    // untouched case, whose z is still infinite, so that query reports true at altitude 0 with the
    // up normal.
    if (z > 0 && (terrain->flags & 0x01)) {
        z = 0;
        n = {0, 0, -1};
        touched = true;
    } else if (!touched) {
        // With no floor and no touching triangle, the result is altitude 0 and false.
        z = 0;
    }
    *altitude = z;
    if (normal) {
        normal[0] = n.x;
        normal[1] = n.y;
        normal[2] = n.z;
    }
    return touched;
}

bool TrnQueryAltitude(TrnTerrain* terrain, const TrnDisc& disc, float* altitude, float normal[3]) {
    ASSERT(terrain);
    DiscRange d;
    if (!DiscRangeOf(terrain, disc, "TrnQueryAltitude", &d)) {
        if (altitude)
            *altitude = 0;
        if (normal)
            normal[0] = normal[1] = normal[2] = 0;
        return false;
    }
    // z starts infinite so that the first touching triangle sets it; the smallest z, the highest
    // ground, survives.
    float z = INFINITY;
    Vec3 sum = {0, 0, 0};
    bool touched = false;
    for (uint32_t ty = d.ty0; ty < d.ty1; ++ty)
        for (uint32_t tx = d.tx0; tx < d.tx1; ++tx)
            touched |= DiscTileFull(terrain, d, tx, ty, &z, &sum);
    const bool result = FinishAltitude(terrain, touched, &z, normal, sum);
    if (altitude)
        *altitude = z;
    return result;
}

// ---- Altitude on the drawn surface --------------------------------------

static Vec3 Relative(Vec3 p, const DiscRange& d) {
    return {p.x - d.x, p.y - d.y, p.z};
}

// The three vertices come from the shared tables as sample offsets within the chunk. Positions
// step 96 units east and south from the chunk's origin, and heights come from the full grid.
void TrnBintreeCorners(const TrnTerrain* terrain, const TrnChunk* chunk, uint32_t t, Vec3 out[3]) {
    const TrnTable* tables = TrnTableGet();
    const TrnTriNode& tri = tables->tri[t];
    const uint16_t ids[3] = {tri.apex, tri.h1, tri.h2};
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t vx = tables->vertexX[ids[k]];
        const uint32_t vy = tables->vertexY[ids[k]];
        out[k] = {chunk->originX + 96.0f * float(vx), chunk->originY - 96.0f * float(vy),
                  TrnHeightAt(terrain, 32 * chunk->tileX + vx, 32 * chunk->tileY + vy)};
    }
}

// The squares (then the triangles) of a chunk's current box under the disc.
static bool DiscTileShown(const TrnTerrain* terrain, const TrnChunk* chunk, const DiscRange& d, uint16_t* squares,
                          uint16_t* triangles, float* altitude) {
    const TrnTable* tables = TrnTableGet();
    const TrnChunkBox* box = &chunk->box;
    // Both stacks live in scratch buffers of kTrnScratchSize bytes; the asserts below keep every
    // push within that room.
    constexpr uint32_t kRoom = kTrnScratchSize / sizeof(uint16_t);
    const float r2 = d.r * d.r;
    bool touched = false;
    uint32_t depth = 0;
    // Square 0 is the chunk's root. A split square gives way to its children 4 * sq + 1 to 4 * sq
    // + 4, pushed in reverse so the first child is popped first.
    if (TrnChunkBoxIsSplit(box, 0))
        for (uint32_t k = 4; k >= 1; --k)
            squares[depth++] = uint16_t(k);
    else
        squares[depth++] = 0;
    while (depth) {
        const uint32_t sq = squares[--depth];
        const TrnQuadNode& q = tables->quad[sq];
        const float x0 = chunk->originX + 96.0f * float(q.x) - d.x;
        const float y1 = chunk->originY - 96.0f * float(q.y) - d.y;
        const float side = 96.0f * float(q.size);
        // Corners are relative to the disc centre; Inside ignores their z.
        const Vec3 corners[4] = {{x0, y1, 0}, {x0 + side, y1, 0}, {x0, y1 - side, 0}, {x0 + side, y1 - side, 0}};
        uint32_t in = 0;
        for (const Vec3& c : corners)
            in += Inside(c, r2);
        // A square with no corner inside is skipped only when it lies wholly outside the disc's
        // bounding box. One that merely straddles the circle, or contains the whole disc, goes on.
        if (!in && (x0 > d.r || x0 + side < -d.r || y1 - side > d.r || y1 < -d.r))
            continue;
        // The disc is convex, so four corners inside put the whole square under it.
        if (in == 4) {
            // Wholly under the disc: the square's highest sample answers.
            const uint32_t bx = 32 * chunk->tileX + uint32_t(q.x);
            const uint32_t by = 32 * chunk->tileY + uint32_t(q.y);
            float z;
            if (q.size == 1) {
                z = fminf(fminf(TrnHeightAt(terrain, bx, by), TrnHeightAt(terrain, bx + 1, by)),
                          fminf(TrnHeightAt(terrain, bx, by + 1), TrnHeightAt(terrain, bx + 1, by + 1)));
            } else {
                const uint16_t id = chunk->tree[sq];
                z = TrnHeightAt(terrain, 32 * chunk->tileX + tables->vertexX[id],
                                32 * chunk->tileY + tables->vertexY[id]);
            }
            *altitude = fminf(*altitude, z);
            touched = true;
            continue;
        }
        // A partly covered square that is split goes down to its children instead of to its own
        // triangles.
        if (TrnChunkBoxIsSplit(box, sq)) {
            ASSERT(depth + 4 <= kRoom);
            for (uint32_t k = 4; k >= 1; --k)
                squares[depth++] = uint16_t(4 * sq + k);
            continue;
        }
        // A leaf: its triangles, a split one giving way to its children.
        uint32_t top = 0;
        // tris[1] is pushed first so that tris[0] is tested first.
        triangles[top++] = uint16_t(q.tris[1]);
        triangles[top++] = uint16_t(q.tris[0]);
        while (top) {
            const uint32_t t = triangles[--top];
            Vec3 p[3];
            TrnBintreeCorners(terrain, chunk, t, p);
            for (Vec3& v : p)
                v = Relative(v, d);
            const bool split = TrnTriangleSplit(box, t);
            // A split triangle is tested with altitude null, only to decide whether to descend;
            // its children 2 * t + 2 and 2 * t + 3 then supply the altitude. A triangle the disc
            // misses is dropped together with all its descendants.
            if (!TrnDiscTriangle(p, d.r, split ? nullptr : altitude, nullptr))
                continue;
            if (split) {
                ASSERT(top + 2 <= kRoom);
                triangles[top++] = uint16_t(2 * t + 3);
                triangles[top++] = uint16_t(2 * t + 2);
                continue;
            }
            touched = true;
        }
    }
    return touched;
}

bool TrnQueryAltitudeShown(TrnTerrain* terrain, const TrnDisc& disc, float* altitude) {
    ASSERT(terrain && altitude && terrain->context == 0);
    DiscRange d;
    if (!DiscRangeOf(terrain, disc, "TrnQueryAltitudeShown", &d)) {
        *altitude = 0;
        return false;
    }
    // The chunks' work first: it may take the scratch buffers itself.
    for (uint32_t ty = d.ty0; ty < d.ty1; ++ty)
        for (uint32_t tx = d.tx0; tx < d.tx1; ++tx)
            if (TrnChunk* chunk = terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, tx, ty)])
                TrnFinishChunkWork(terrain, chunk, 3);
    // The two buffers are taken once for all tiles and given back in reverse order after the loop.
    auto* squares = static_cast<uint16_t*>(TrnScratchTake(0));
    auto* triangles = static_cast<uint16_t*>(TrnScratchTake(1));
    float z = INFINITY;
    bool touched = false;
    for (uint32_t ty = d.ty0; ty < d.ty1; ++ty)
        for (uint32_t tx = d.tx0; tx < d.tx1; ++tx) {
            const TrnChunk* chunk = terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, tx, ty)];
            if (chunk)
                touched |= DiscTileShown(terrain, chunk, d, squares, triangles, &z);
            else
                touched |= DiscTileFull(terrain, d, tx, ty, &z, nullptr);
        }
    TrnScratchGive(1);
    TrnScratchGive(0);
    // No normals are summed on this path, so a zero sum is passed and no normal is asked for.
    const bool result = FinishAltitude(terrain, touched, &z, nullptr, {0, 0, 0});
    *altitude = z;
    return result;
}

// ---- Small queries ------------------------------------------------------

void TrnGetSpacing(float out[2], uint32_t kind) {
    ASSERT(out && kind <= 1);
    // 3072 is one tile of 32 samples at 96 units each.
    out[0] = out[1] = kind == 0 ? 3072.0f : 96.0f;
}

bool TrnQueryLit(TrnTerrain* terrain, const float point[2]) {
    ASSERT(terrain && point);
    const float* rect = terrain->rect;
    if (!(point[0] >= rect[0] && point[0] < rect[2] && point[1] >= rect[1] && point[1] < rect[3]))
        return false;
    // u and v count tiles east from the west edge and south from the north edge. Their fractional
    // parts become the texture coordinates within the tile.
    const float u = (point[0] - rect[0]) * kInvTile;
    const float v = (rect[3] - point[1]) * kInvTile;
    uint32_t tx = MathFloorU(u);
    uint32_t ty = MathFloorU(v);
    // A point a rounding short of the east or south edge stays in the last
    // tile.
    tx = tx < terrain->tilesX ? tx : terrain->tilesX - 1;
    ty = ty < terrain->tilesY ? ty : terrain->tilesY - 1;
    int32_t ring = 0;
    const HHandle texture = TrnGetLightMap(terrain, 32 * tx, 32 * ty, &ring);
    if (!texture)
        return false;
    const float uv[2] = {u - float(tx), v - float(ty)};
    // The level follows ring: ring 0 gives 2, ring 1 gives 1, and any ring above 1 gives 0.
    const uint32_t level = ring > 1 ? 0 : uint32_t(2 - ring);
    const uint32_t alpha = GrTextureSampleAlpha(texture, uv, level);
    // The handle from TrnGetLightMap is closed once it has been sampled.
    HandleClose(texture);
    return alpha == 255;
}

bool TrnQueryNearestSample(const TrnTerrain* terrain, const float point[2], uint32_t sample[2]) {
    ASSERT(terrain && point && sample);
    const float dx = point[0] - terrain->rect[0];
    const float dy = terrain->rect[3] - point[1];
    // Half a spacing of slack on every side lets points near the edge samples round to them.
    // Example: dx = 150 gives 150 / 96 = 1.5625, which rounds to sample 2.
    if (!(dx >= -48.0f && dx < 96.0f * float(terrain->width) + 48.0f && dy >= -48.0f &&
          dy < 96.0f * float(terrain->height) + 48.0f))
        return false;
    sample[0] = uint32_t(MathRoundI(dx * kInvSpacing));
    sample[1] = uint32_t(MathRoundI(dy * kInvSpacing));
    return true;
}

void TrnFullSampleRect(MapIterRect* out, const TrnTerrain* terrain) {
    ASSERT(out && terrain);
    *out = {0, 0, terrain->width + 1, terrain->height + 1};
}

static int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

bool TrnRectToSamples(const TrnTerrain* terrain, const float rect[4], uint32_t alignment, MapIterRect* out,
                      int32_t centre[2], int32_t size[2]) {
    ASSERT(terrain && rect && out && rect[2] >= rect[0] && rect[3] >= rect[1]);
    ASSERT(alignment && (alignment & (alignment - 1)) == 0);
    const float* t = terrain->rect;
    const float hw = (rect[2] - rect[0]) / 2;
    const float hh = (rect[3] - rect[1]) / 2;
    // The centre is snapped to the nearest multiple of 96 counted from the world origin, not from
    // the terrain's rectangle.
    const float cx = 96.0f * MathRoundF((hw + rect[0]) / 96.0f);
    const float cy = 96.0f * MathRoundF((hh + rect[1]) / 96.0f);
    if (size) {
        // size counts samples across the snapped rectangle before clipping. Example: x from 0 to
        // 300 gives hw 150 and cx = 96 * round(1.5625) = 192, so size = round(3.5625) -
        // round(0.4375) + 1 = 4 - 0 + 1 = 5.
        size[0] = MathRoundI((cx + hw) / 96.0f) - MathRoundI((cx - hw) / 96.0f) + 1;
        size[1] = MathRoundI((cy + hh) / 96.0f) - MathRoundI((cy - hh) / 96.0f) + 1;
    }
    // The rectangle is clipped to the terrain before conversion to samples. The ends i1 and j1 are
    // exclusive, hence the + 1.
    const float x0 = fmaxf(cx - hw, t[0]);
    const float x1 = fminf(cx + hw, t[2]);
    const float y0 = fmaxf(cy - hh, t[1]);
    const float y1 = fminf(cy + hh, t[3]);
    const int32_t w = int32_t(terrain->width);
    const int32_t h = int32_t(terrain->height);
    int32_t i0 = MathRoundI((x0 - t[0]) / 96.0f);
    int32_t i1 = MathRoundI((x1 - t[0]) / 96.0f) + 1;
    int32_t j0 = MathRoundI((t[3] - y1) / 96.0f);
    int32_t j1 = MathRoundI((t[3] - y0) / 96.0f) + 1;
    if (alignment > 1) {
        const int32_t a = int32_t(alignment);
        // For a power of two, & -a rounds down to a multiple of a and (v + a - 1) & -a rounds up.
        // Example: a = 4, i0 = 5 and i1 = 10 give 4 and 12, and i1 is then capped at width.
        i0 &= -a;
        j0 &= -a;
        i1 = (i1 + a - 1) & -a;
        j1 = (j1 + a - 1) & -a;
        i1 = i1 < w ? i1 : w;
        j1 = j1 < h ? j1 : h;
    }
    if (centre) {
        centre[0] = MathRoundI((cx - t[0]) / 96.0f);
        centre[1] = MathRoundI((t[3] - cy) / 96.0f);
    }
    // Emptiness is judged before the clamp below, which keeps every end within 0 to width + 1 or
    // height + 1.
    const bool result = i0 < i1 && j0 < j1;
    // A rectangle beside the grid gives an empty range, never one outside.
    out->i0 = uint32_t(Clamp(i0, 0, w + 1));
    out->i1 = uint32_t(Clamp(i1, 0, w + 1));
    out->j0 = uint32_t(Clamp(j0, 0, h + 1));
    out->j1 = uint32_t(Clamp(j1, 0, h + 1));
    return result;
}
