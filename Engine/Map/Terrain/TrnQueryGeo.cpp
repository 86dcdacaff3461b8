/*
 * Builds decal geometry for a disc or a four-cornered quad, estimates ground normals, and supplies
 * triangle helpers for the line query. A decal query clips the shape's bounds to the terrain and
 * its update window, then visits every tile in range. On each tile it descends a square tree with
 * the shape's square test and then a triangle bintree with the shape's triangle test, and appends
 * each drawn triangle's corners to the shared vertex array. The vertices are hashed, and a new
 * geoset is built only when that hash differs from the caller's signature. The normal queries read
 * height samples directly, either from one cell's triangle or as a weighted average over a disc.
 */
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "TrnQueryLocal.h"
#include <cmath>

// Decal geometry that follows the mesh the level of detail draws, ground
// normals, and the triangle helpers of the line query.

// Both keep their capacity between queries.
static Array<Vec3> s_decal{21};
// Handed out by TrnQueryLineWork. Whoever uses it clears it first, because its contents stay
// behind after each query.
static Array<Vec3> s_lineWork{21};

// Returns the static array itself, so every caller shares one buffer.
Array<Vec3>* TrnQueryLineWork() {
    return &s_lineWork;
}

// Releases the storage of both arrays, which otherwise stays allocated after each query.
void TrnQueryFreeBuffers() {
    s_decal.Free();
    s_lineWork.Free();
}

// ---- Shapes -------------------------------------------------------------

namespace {
// One pair of tests is picked per query, and the walks call them through these pointers without
// knowing the shape. Only the field that matches the chosen tests is filled.
struct Shape {
    // Square {x0, y0, x1, y1} and triangle (world corners) tests.
    bool (*square)(const Shape& shape, const float box[4]);
    bool (*triangle)(const Shape& shape, const Vec3 p[3]);
    // Centre x, centre y and radius.
    float disc[3];
    // The four corners in order. QuadContainsStrictly treats this order as clockwise.
    float quad[4][2];
};
}  // namespace

// Compares the box with the disc's bounding square, not the circle, using open intervals. This
// test only prunes, so it can pass boxes the circle misses. For a disc at (0,0) with r=10 and box
// {8,8,20,20}, 8<10 and 20>-10 hold on both axes, so the box passes although its nearest point is
// about 11.3 away.
static bool DiscSquare(const Shape& s, const float box[4]) {
    const float r = s.disc[2];
    return box[0] - s.disc[0] < r && box[2] - s.disc[0] > -r && box[1] - s.disc[1] < r && box[3] - s.disc[1] > -r;
}

// Reports a touch in three cases: a corner lies strictly inside the circle, an edge crosses it, or
// the centre lies in the triangle, which covers a circle wholly inside.
static bool DiscTriangleTouch(const Shape& s, const Vec3 p[3]) {
    const float r2 = s.disc[2] * s.disc[2];
    Vec3 q[3];
    for (uint32_t k = 0; k < 3; ++k) {
        // Corners are moved so that the disc centre is the origin, and height is dropped.
        q[k] = {p[k].x - s.disc[0], p[k].y - s.disc[1], 0};
        if (q[k].x * q[k].x + q[k].y * q[k].y < r2)
            return true;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec3 a = q[k];
        const Vec3 d = Vec3Sub(q[(k + 1) % 3], a);
        // Solving |a + t·d|² = r² for t gives qa·t² + qb·t + qc = 0.
        const float qa = d.x * d.x + d.y * d.y;
        const float qb = 2 * (a.x * d.x + a.y * d.y);
        const float qc = a.x * a.x + a.y * a.y - r2;
        const float disc = qb * qb - 4 * qa * qc;
        // Skips an edge of zero length, and an edge whose line misses the circle.
        if (qa == 0 || disc < 0)
            continue;
        const float root = sqrtf(disc);
        // A root within [0,1] means the edge itself reaches the circle, not just its line.
        for (float t : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)})
            if (t >= 0 && t <= 1)
                return true;
    }
    // The origin is the disc centre.
    return TrnTriangleContains(q, 0, 0);
}

// Strictly to the right of every directed edge of a clockwise quad.
static bool QuadContainsStrictly(const Shape& s, float x, float y) {
    // A cross product of zero or more means the point is on or beside an edge, so a point lying on
    // the quad's border is rejected.
    for (uint32_t k = 0; k < 4; ++k) {
        const float* a = s.quad[k];
        const float* b = s.quad[(k + 1) % 4];
        if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) >= 0)
            return false;
    }
    return true;
}

// Whether some part of segment a-b lies in the box (edges included).
static bool SegmentInBox(const float a[2], const float b[2], const float box[4]) {
    // This clips the parameter range [t0,t1] against each axis slab. For a=(0,0), b=(10,0) and box
    // {5,-1,6,1}, the x axis narrows t to [0.5,0.6]. The y axis has d=0 and y=0 lies within
    // [-1,1], so the result is true.
    float t0 = 0, t1 = 1;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const float d = b[axis] - a[axis];
        const float lo = box[axis], hi = box[axis + 2];
        // A segment parallel to this axis is either wholly inside the slab or wholly outside it.
        if (d == 0) {
            if (a[axis] < lo || a[axis] > hi)
                return false;
            continue;
        }
        float ta = (lo - a[axis]) / d;
        float tb = (hi - a[axis]) / d;
        if (ta > tb) {
            const float swap = ta;
            ta = tb;
            tb = swap;
        }
        t0 = ta > t0 ? ta : t0;
        t1 = tb < t1 ? tb : t1;
        if (t0 > t1)
            return false;
    }
    return true;
}

// If no quad edge reaches the box, the box is either wholly inside the quad or wholly outside it,
// so testing one box corner settles the case.
static bool QuadSquare(const Shape& s, const float box[4]) {
    for (uint32_t k = 0; k < 4; ++k)
        if (SegmentInBox(s.quad[k], s.quad[(k + 1) % 4], box))
            return true;
    return QuadContainsStrictly(s, box[2], box[3]);
}

// Checks every pair of quad edge and triangle edge for a crossing. If none cross, one shape may
// still hold the other whole, and one corner of each checks that.
static bool QuadTriangle(const Shape& s, const Vec3 p[3]) {
    for (uint32_t k = 0; k < 4; ++k) {
        const float* a = s.quad[k];
        const float* b = s.quad[(k + 1) % 4];
        const float d1[2] = {b[0] - a[0], b[1] - a[1]};
        for (uint32_t e = 0; e < 3; ++e) {
            const float s2[2] = {p[e].x, p[e].y};
            const float d2[2] = {p[(e + 1) % 3].x - p[e].x, p[(e + 1) % 3].y - p[e].y};
            if (MathSegmentsIntersect2(a, d1, s2, d2))
                return true;
        }
    }
    return TrnTriangleContains(p, s.quad[0][0], s.quad[0][1]) || QuadContainsStrictly(s, p[0].x, p[0].y);
}

// ---- Decals -------------------------------------------------------------

namespace {
struct DecalWalk {
    const TrnTerrain* terrain;
    const Shape* shape;
    // Once set, this stays set for the whole query.
    bool cut;  // triangles left out at the vertex limit
};
}  // namespace

static void Emit(DecalWalk* w, const Vec3 p[3]) {
    // Triangles are accepted whole or not at all, so the count stays a multiple of three. After
    // the first rejection, every later triangle is rejected too.
    if (s_decal.Count() + 3 > kTrnDecalMaxVertices) {
        w->cut = true;
        return;
    }
    for (uint32_t k = 0; k < 3; ++k)
        s_decal.Add(p[k]);
}

// A tile spans 3072 units and a cell spans 96, so a tile is 32 cells wide. Rows count downward
// from the top edge rect[3]. For tx=1, q.x=4 and q.size=2, box[0] = rect[0]+3072+384 and box[2] =
// box[0]+192.
static void SquareBox(const TrnTerrain* terrain, uint32_t tx, uint32_t ty, const TrnQuadNode& q, float box[4]) {
    box[0] = terrain->rect[0] + 3072.0f * float(tx) + 96.0f * float(q.x);
    box[3] = terrain->rect[3] - 3072.0f * float(ty) - 96.0f * float(q.y);
    box[2] = box[0] + 96.0f * float(q.size);
    box[1] = box[3] - 96.0f * float(q.size);
}

static void DecalChunk(DecalWalk* w, TrnTerrain* terrain, TrnChunk* chunk) {
    // The chunk's pending work is finished before its split state and corners are read.
    TrnFinishChunkWork(terrain, chunk, 3);
    const TrnTable* tables = TrnTableGet();
    const TrnChunkBox* box = &chunk->box;
    uint16_t leaves[1024];
    uint32_t leafCount = 0;
    uint16_t stack[64];
    uint32_t depth = 0;
    // Square 0 is the whole tile, and the children of square n are 4n+1 to 4n+4. They are pushed
    // in reverse so that they pop in order 1 to 4.
    if (TrnChunkBoxIsSplit(box, 0)) {
        for (uint32_t k = 4; k >= 1; --k)
            stack[depth++] = uint16_t(k);
    } else {
        leaves[leafCount++] = 0;
    }
    while (depth) {
        const uint32_t n = stack[--depth];
        float sq[4];
        SquareBox(terrain, chunk->tileX, chunk->tileY, tables->quad[n], sq);
        if (!w->shape->square(*w->shape, sq))
            continue;
        // Squares numbered 341 and above are kept as leaves without reading their split bits.
        if (n < 341 && TrnChunkBoxIsSplit(box, n)) {
            ASSERT(depth + 4 <= 64);
            for (uint32_t k = 4; k >= 1; --k)
                stack[depth++] = uint16_t(4 * n + k);
        } else {
            ASSERT(leafCount < 1024);
            leaves[leafCount++] = uint16_t(n);
        }
    }
    // For each kept square, the walk starts from its two root triangles. Triangle t splits into
    // 2t+2 and 2t+3, and only unsplit triangles that the shape touches are emitted.
    for (uint32_t k = 0; k < leafCount; ++k) {
        const TrnQuadNode& leaf = tables->quad[leaves[k]];
        depth = 0;
        stack[depth++] = uint16_t(leaf.tris[1]);
        stack[depth++] = uint16_t(leaf.tris[0]);
        while (depth) {
            const uint32_t t = stack[--depth];
            Vec3 p[3];
            TrnBintreeCorners(terrain, chunk, t, p);
            if (!w->shape->triangle(*w->shape, p))
                continue;
            if (TrnTriangleSplit(box, t)) {
                ASSERT(depth + 2 <= 64);
                stack[depth++] = uint16_t(2 * t + 3);
                stack[depth++] = uint16_t(2 * t + 2);
                continue;
            }
            Emit(w, p);
        }
    }
}

// A tile without a chunk record: the cells the shape's square test
// reaches, two triangles each.
static void DecalFull(DecalWalk* w, uint32_t tx, uint32_t ty) {
    // A tile with no chunk is descended down to single cells, using cell size instead of split
    // bits.
    const TrnTable* tables = TrnTableGet();
    uint16_t stack[64];
    uint32_t depth = 0;
    for (uint32_t k = 4; k >= 1; --k)
        stack[depth++] = uint16_t(k);
    while (depth) {
        const uint32_t n = stack[--depth];
        const TrnQuadNode& q = tables->quad[n];
        float sq[4];
        SquareBox(w->terrain, tx, ty, q, sq);
        if (!w->shape->square(*w->shape, sq))
            continue;
        if (q.size > 1) {
            for (uint32_t k = 4; k >= 1; --k)
                stack[depth++] = uint16_t(4 * n + k);
            continue;
        }
        // These are global sample indices, with 32 cells per tile.
        const uint32_t i = 32 * tx + uint32_t(q.x);
        const uint32_t j = 32 * ty + uint32_t(q.y);
        const Vec3 nw = TrnSamplePoint(w->terrain, i, j);
        const Vec3 ne = TrnSamplePoint(w->terrain, i + 1, j);
        const Vec3 sw = TrnSamplePoint(w->terrain, i, j + 1);
        const Vec3 se = TrnSamplePoint(w->terrain, i + 1, j + 1);
        // The cell is cut along its ne-sw diagonal, the same cut TrnQueryNormal assumes.
        const Vec3 first[3] = {nw, ne, sw};
        const Vec3 second[3] = {se, ne, sw};
        Emit(w, first);
        Emit(w, second);
    }
}

static void DecalQuery(TrnTerrain* terrain, const Shape& shape, const float bounds[4], const char* function,
                       HGrGeoset* geoset, uint32_t* signature, uint32_t* changed) {
    // Clears the vertices left by the last query.
    s_decal.Clear();
    DecalWalk walk = {terrain, &shape, false};
    const float* r = terrain->rect;
    const float left = fmaxf(bounds[0], r[0]);
    const float bottom = fmaxf(bounds[1], r[1]);
    const float right = fminf(bounds[2], r[2]);
    const float top = fminf(bounds[3], r[3]);
    if (left < right && bottom < top) {
        const uint32_t* window = terrain->update.window;
        // Example: left-r[0]=5000 and right-r[0]=7000 give x0=floor(1.63)=1 and x1=ceil(2.28)=3,
        // which selects tiles 1 and 2. The y range counts down from the top edge.
        uint32_t x0 = MathFloorU((left - r[0]) / 3072.0f);
        uint32_t y0 = MathFloorU((r[3] - top) / 3072.0f);
        uint32_t x1 = MathCeilU((right - r[0]) / 3072.0f);
        uint32_t y1 = MathCeilU((r[3] - bottom) / 3072.0f);
        // The window's third and fourth values act as exclusive ends, just like x1 and y1.
        x0 = x0 > window[0] ? x0 : window[0];
        y0 = y0 > window[1] ? y0 : window[1];
        x1 = x1 < window[2] ? x1 : window[2];
        y1 = y1 < window[3] ? y1 : window[3];
        for (uint32_t ty = y0; ty < y1; ++ty)
            for (uint32_t tx = x0; tx < x1; ++tx) {
                TrnChunk* chunk = terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, tx, ty)];
                if (chunk)
                    DecalChunk(&walk, terrain, chunk);
                else
                    DecalFull(&walk, tx, ty);
            }
    }
    const uint32_t count = s_decal.Count();
    // An empty result releases the geoset, zeroes the signature and reports a change, even when
    // there was no geoset before.
    if (!count) {
        *signature = 0;
        HandleCloseIfSet(*geoset);
        *geoset = nullptr;
        *changed = 1;
        return;
    }
    // The hash covers all vertex bytes, with the count mixed in.
    const uint32_t hash = HashBytes(s_decal.Data(), count * uint32_t(sizeof(Vec3))) ^ count;
    if (*geoset && hash == *signature) {
        *changed = 0;
        return;
    }
    // The cut warning is logged only when the geometry is rebuilt, not on every unchanged query.
    if (walk.cut)
        LogPrintfA(2, "%s(): decal beyond %u vertices, the rest left out", function, kTrnDecalMaxVertices);
    *signature = hash;
    HandleCloseIfSet(*geoset);
    // The index count is rounded up to even. Because the memory is zeroed, the extra index is 0:
    // for 3 vertices the indices are {0,1,2,0}.
    const uint32_t indexCount = (count + 1) & ~1u;
    // The indices go to GrGeosetCreate with kGrGeosetAdoptIndices and are not freed here.
    auto* indices = static_cast<uint16_t*>(MEM_ALLOC(indexCount * uint32_t(sizeof(uint16_t)), kMemZero));
    for (uint32_t k = 0; k < count; ++k)
        indices[k] = uint16_t(k);
    *geoset = GrGeosetCreate(count, GR_FVF_POSITION, s_decal.Data(), indexCount, indices, kGrGeosetAdoptIndices);
    ASSERT(*geoset);  // our own layout
    *changed = 1;
}

void TrnQueryDecalDisc(TrnTerrain* terrain, const TrnDisc& disc, HGrGeoset* geoset, uint32_t* signature,
                       uint32_t* changed) {
    ASSERT(terrain && terrain->context == 0 && geoset && signature && changed);
    Shape shape = {DiscSquare, DiscTriangleTouch, {disc.x, disc.y, disc.radius}, {}};
    float bounds[4] = {disc.x - disc.radius, disc.y - disc.radius, disc.x + disc.radius, disc.y + disc.radius};
    // !(radius >= 0) also catches a NaN radius, and the sum turns any NaN or infinity among the
    // three values into a non-finite result.
    if (!(disc.radius >= 0) || !std::isfinite(disc.x + disc.y + disc.radius)) {
        LogPrintfA(2, "TrnQueryDecalDisc(): disc (%g, %g, %g)", double(disc.x), double(disc.y), double(disc.radius));
        // Equal left and right fail the clip test in DecalQuery, so the query ends with empty
        // geometry and releases any geoset.
        bounds[0] = bounds[2] = disc.x;  // no area: no geometry
    }
    DecalQuery(terrain, shape, bounds, "TrnQueryDecalDisc", geoset, signature, changed);
}

void TrnQueryDecalQuad(TrnTerrain* terrain, const float corners[4][2], HGrGeoset* geoset, uint32_t* signature,
                       uint32_t* changed) {
    ASSERT(terrain && terrain->context == 0 && corners && geoset && signature && changed);
    Shape shape = {QuadSquare, QuadTriangle, {}, {}};
    // Bounds grow from the first corner to the axis-aligned box around all four.
    float bounds[4] = {corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
    bool finite = true;
    for (uint32_t k = 0; k < 4; ++k) {
        shape.quad[k][0] = corners[k][0];
        shape.quad[k][1] = corners[k][1];
        finite &= std::isfinite(corners[k][0]) && std::isfinite(corners[k][1]);
        bounds[0] = fminf(bounds[0], corners[k][0]);
        bounds[1] = fminf(bounds[1], corners[k][1]);
        bounds[2] = fmaxf(bounds[2], corners[k][0]);
        bounds[3] = fmaxf(bounds[3], corners[k][1]);
    }
    if (!finite) {
        LogPrintfA(2, "TrnQueryDecalQuad(): a corner is not a number");
        // A zero-width box fails the clip test, exactly as in the disc case.
        bounds[0] = bounds[2] = 0;
    }
    DecalQuery(terrain, shape, bounds, "TrnQueryDecalQuad", geoset, signature, changed);
}

// ---- Normals ------------------------------------------------------------

static void EstimateUnit(Vec3 v, float out[3]) {
    const Vec3 n = Vec3Normalize(v);
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.z;
}

// Clamps the point onto the terrain, finds its cell, and returns the unit normal of the cell
// triangle under it. The z part of the normal is negative, and the fallback {0,0,-1} keeps that
// sign.
void TrnQueryNormal(TrnTerrain* terrain, const float point[2], float normal[3]) {
    ASSERT(terrain && terrain->context == 0 && point && normal);
    if (!std::isfinite(point[0]) || !std::isfinite(point[1])) {
        LogPrintfA(2, "TrnQueryNormal(): point is not a number");
        normal[0] = normal[1] = 0;
        normal[2] = -1;
        return;
    }
    const float* r = terrain->rect;
    const float x = fminf(fmaxf(point[0], r[0]), r[2]);
    const float y = fminf(fmaxf(point[1], r[1]), r[3]);
    uint32_t i = MathFloorU((x - r[0]) / 96.0f);
    uint32_t j = MathFloorU((r[3] - y) / 96.0f);
    // A point on the right or bottom edge would give i=width or j=height. The clamp keeps the last
    // cell, and fx then reaches 96.
    i = i < terrain->width ? i : terrain->width - 1;
    j = j < terrain->height ? j : terrain->height - 1;
    // fx is measured from the cell's west side and fy from its north side.
    const float fx = x - (r[0] + 96.0f * float(i));
    const float fy = (r[3] - 96.0f * float(j)) - y;
    const float nw = TrnHeightAt(terrain, i, j);
    const float ne = TrnHeightAt(terrain, i + 1, j);
    const float sw = TrnHeightAt(terrain, i, j + 1);
    const float se = TrnHeightAt(terrain, i + 1, j + 1);
    // With fx=30 and fy=50 the sum is 80, at most 96, so the point is in the nw-ne-sw triangle.
    // Otherwise it is in the se one, matching DecalFull's diagonal.
    if (fx + fy <= 96.0f)
        EstimateUnit({(ne - nw) * 96.0f, (nw - sw) * 96.0f, -9216.0f}, normal);
    else
        EstimateUnit({(se - sw) * 96.0f, (ne - se) * 96.0f, -9216.0f}, normal);
}

void TrnQueryNormalDisc(TrnTerrain* terrain, const TrnDisc& disc, float normal[3]) {
    ASSERT(terrain && terrain->context == 0 && normal && !(disc.radius < 0));
    if (!std::isfinite(disc.x) || !std::isfinite(disc.y) || !std::isfinite(disc.radius)) {
        LogPrintfA(2, "TrnQueryNormalDisc(): disc (%g, %g, %g) is not a number", double(disc.x), double(disc.y),
                   double(disc.radius));
        normal[0] = normal[1] = 0;
        normal[2] = -1;
        return;
    }
    // A disc smaller than one cell uses the triangle under its centre.
    if (disc.radius < 96.0f) {
        const float point[2] = {disc.x, disc.y};
        TrnQueryNormal(terrain, point, normal);
        return;
    }
    const float* r = terrain->rect;
    const float left = fmaxf(disc.x - disc.radius, r[0]);
    const float right = fminf(disc.x + disc.radius, r[2]);
    const float bottom = fmaxf(disc.y - disc.radius, r[1]);
    const float top = fminf(disc.y + disc.radius, r[3]);
    if (!(left < right && bottom < top)) {
        // The point comes from the game: a disc beside the terrain has no
        // ground to average.
        LogPrintfA(2, "TrnQueryNormalDisc(): disc (%g, %g, %g) misses the terrain", double(disc.x), double(disc.y),
                   double(disc.radius));
        normal[0] = normal[1] = 0;
        normal[2] = -1;
        return;
    }
    // The sample range covers the clipped box. The clamps keep every i-1, j-1, i+1 and j+1 lookup
    // within 0 to width and 0 to height.
    uint32_t i0 = MathFloorU((left - r[0]) / 96.0f);
    uint32_t i1 = MathCeilU((right - r[0]) / 96.0f);
    uint32_t j0 = MathFloorU((r[3] - top) / 96.0f);
    uint32_t j1 = MathCeilU((r[3] - bottom) / 96.0f);
    i0 = i0 ? i0 : 1;
    j0 = j0 ? j0 : 1;
    i1 = i1 < terrain->width ? i1 : terrain->width - 1;
    j1 = j1 < terrain->height ? j1 : terrain->height - 1;
    // The weight falls from 1 at the centre to 0 at the rim: a sample at half the radius gets
    // 1-0.25=0.75.
    const float inv = 1.0f / (disc.radius * disc.radius);
    Vec3 sum = {0, 0, 0};
    for (uint32_t j = j0; j < j1; ++j)
        for (uint32_t i = i0; i < i1; ++i) {
            const float dx = r[0] + 96.0f * float(i) - disc.x;
            const float dy = r[3] - 96.0f * float(j) - disc.y;
            const float w = 1.0f - (dx * dx + dy * dy) * inv;
            if (w < 0)
                continue;
            const float h = TrnHeightAt(terrain, i, j);
            const float e = 96.0f * (TrnHeightAt(terrain, i + 1, j) - h);
            const float wst = 96.0f * (TrnHeightAt(terrain, i - 1, j) - h);
            const float n = 96.0f * (TrnHeightAt(terrain, i, j - 1) - h);
            const float s = 96.0f * (TrnHeightAt(terrain, i, j + 1) - h);
            // Adding the four vectors gives {2e-2wst, 2n-2s, -36864}, which is normalized before
            // it is weighted.
            Vec3 q = {e, n, -9216.0f};
            Vec3AddAssign(q, {e, -s, -9216.0f});
            Vec3AddAssign(q, {-wst, -s, -9216.0f});
            Vec3AddAssign(q, {-wst, n, -9216.0f});
            Vec3AddAssign(sum, Vec3Scale(Vec3Normalize(q), w));
        }
    // An all-zero sum means no sample had a weight above zero, because each weighted vector has a
    // negative z part.
    if (sum.x == 0 && sum.y == 0 && sum.z == 0) {
        // No inner sample within the disc (at the terrain's corners): the
        // ground under the point still has its normal.
        const float point[2] = {disc.x, disc.y};
        TrnQueryNormal(terrain, point, normal);
        return;
    }
    EstimateUnit(sum, normal);
}

// ---- Line-query helpers -------------------------------------------------

bool TrnTriangleContains(const Vec3 p[3], float x, float y) {
    // A point on an edge or a corner counts as inside, and either winding works: only a mix of
    // both signs means the point is outside.
    bool negative = false;
    bool positive = false;
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec3& s = p[k];
        const Vec3& e = p[(k + 1) % 3];
        const float c = (e.x - s.x) * (y - s.y) - (e.y - s.y) * (x - s.x);
        negative |= c < 0;
        positive |= c > 0;
    }
    return !(negative && positive);
}

// The edges run p0→p1, p1→p2 and p2→p0, so each edge starts at the corner stored beside it.
void TrnTriangleFromBintree(const TrnTerrain* terrain, const TrnChunk* chunk, uint32_t t, TrnTriangle* out) {
    ASSERT(terrain && chunk && out && t < kTrnTriNodes);
    Vec3 p[3];
    TrnBintreeCorners(terrain, chunk, t, p);
    out->p0 = p[0];
    out->e0 = Vec3Sub(p[1], p[0]);
    out->p1 = p[1];
    out->e1 = Vec3Sub(p[2], p[1]);
    out->p2 = p[2];
    out->e2 = Vec3Sub(p[0], p[2]);
}

Vec3 TrnTriangleHeightAt(const TrnTriangle& triangle, const float point[2]) {
    ASSERT(point);
    // The plane passes through p0 with normal e0×e1. Solving n·(x,y,z) = n·p0 for z gives the
    // height under the point.
    Vec3 n = Vec3Cross(triangle.e0, triangle.e1);
    MathVec3NormalizeInPlace(&n.x);
    ASSERT(n.z != 0);  // terrain triangles are never upright
    const float z = (Vec3Dot(n, triangle.p0) - n.x * point[0] - n.y * point[1]) / n.z;
    return {point[0], point[1], z};
}

void TrnPolylineDedupe(const Vec3* points, uint32_t count, Array<Vec3>* out) {
    ASSERT(out && (points || !count));
    // Drops a point when the next one lies within 0.1 on every axis, keeping the later point, so
    // the last point always stays. For (0,0,0), (0.05,0,0) and (5,0,0), the first point is
    // dropped. Polylines of one or two points are left whole, and out is appended to, not cleared.
    for (uint32_t k = 0; k < count; ++k) {
        if (count > 2 && k + 1 < count) {
            const Vec3& a = points[k];
            const Vec3& b = points[k + 1];
            if (fabsf(a.x - b.x) <= 0.1f && fabsf(a.y - b.y) <= 0.1f && fabsf(a.z - b.z) <= 0.1f)
                continue;
        }
        out->Add(points[k]);
    }
}

// Scales the vector in place and also returns the new value.
Vec2i Vec2iScale(Vec2i* v, int32_t factor) {
    ASSERT(v);
    v->x *= factor;
    v->y *= factor;
    return *v;
}
