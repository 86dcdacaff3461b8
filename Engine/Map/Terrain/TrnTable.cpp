/*
 * Builds once, into static storage, the fixed tables of one tile. The bintree of right triangles
 * is built first, then the quadtree of squares, which reads the bintree's vertex coordinates and
 * triangles to give each square its two covering triangles. Each quadtree level's squares are then
 * chained through next into a closed path, refined level by level from a fixed four-square cycle.
 * A static initialiser runs TrnTableBuild, and TrnTableGet asserts that the pointer is set.
 */
#include "TrnTable.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"
#include <utility>

// Static storage: the tables live as long as the program.
static TrnTable s_store;
// Null until TrnTableBuild has finished both builds; only then does it point at s_store.
static TrnTable* s_tables;

const TrnTable* TrnTableGet() {
    ASSERT(s_tables);
    return s_tables;
}

// The level whose first node is the largest one not above n: for n = 6, TrnTriLevelFirst(2) = 6
// fits but TrnTriLevelFirst(3) = 14 does not, so the level is 2.
static uint32_t TriLevel(uint32_t n) {
    uint32_t level = 0;
    while (TrnTriLevelFirst(level + 1) <= n)
        ++level;
    return level;
}

// ---- Bintree ------------------------------------------------------------

static uint16_t VertexAt(TrnTable* t, uint32_t* next, uint32_t x, uint32_t y) {
    // 0xffff marks a grid point that has no id yet; ids are handed out in first-visit order,
    // starting with the five points of kCorners as 0 to 4.
    uint16_t& id = t->vertexId[x + 33 * y];
    if (id == 0xffff) {
        ASSERT(*next < kTrnVertexCount);
        id = uint16_t((*next)++);
        t->vertexX[id] = uint8_t(x);
        t->vertexY[id] = uint8_t(y);
    }
    return id;
}

static void BuildBintree(TrnTable* t) {
    for (uint16_t& id : t->vertexId)
        id = 0xffff;
    static const uint8_t kCorners[5][2] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    uint32_t nextVertex = 0;
    for (const auto& c : kCorners)
        VertexAt(t, &nextVertex, c[0], c[1]);
    // Nodes 0 and 1 halve the tile with right angles at (0,0) and (32,32). Nodes 2 to 5 are their
    // children, meet at the centre (id 4) and lie on the left, top, right and bottom edges, each
    // paired with the triangle on the opposite edge.
    static const uint16_t kFirst[6][3] = {{1, 2, 0}, {3, 0, 2}, {4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}};
    static const uint8_t kOrientation[6] = {0, 1, 4, 5, 6, 7};
    static const uint32_t kNeighbour[6] = {1, 0, 4, 5, 2, 3};
    for (uint32_t n = 0; n < 6; ++n) {
        TrnTriNode& node = t->tri[n];
        node.apex = kFirst[n][0];
        node.h1 = kFirst[n][1];
        node.h2 = kFirst[n][2];
        node.orientation = kOrientation[n];
        node.neighbour = kNeighbour[n];
        node.border = 1;
    }
    static const uint8_t kChildOrientation[16] = {4, 5, 6, 7, 7, 4, 5, 6, 0, 2, 3, 0, 1, 3, 2, 1};
    for (uint32_t n = 6; n < kTrnTriNodes; ++n) {
        // The children of t are 2t + 2 and 2t + 3, and a child's right angle is the midpoint of
        // its parent's hypotenuse: n = 6 with parent 2 (corners (16,16), (0,32), (0,0)) gets
        // (0,16).
        const uint32_t p = n / 2 - 1;
        const uint32_t g = p / 2 - 1;
        const uint32_t level = TriLevel(n);
        const TrnTriNode& parent = t->tri[p];
        TrnTriNode& node = t->tri[n];
        const uint32_t mx = (t->vertexX[parent.h1] + t->vertexX[parent.h2]) / 2;
        const uint32_t my = (t->vertexY[parent.h1] + t->vertexY[parent.h2]) / 2;
        // Children of hypotenuse neighbours share the midpoint; across the
        // tile's edge the neighbour's midpoint is another grid point.
        const uint16_t m = VertexAt(t, &nextVertex, mx, my);
        const bool first = n % 2 == 0;
        node.apex = m;
        // Which half a child takes depends on level parity and on being the first child: n = 6,
        // level 2 and first, gets the hypotenuse from (16,16) to (0,32).
        if ((level % 2 == 0) == first) {
            node.h1 = parent.apex;
            node.h2 = parent.h1;
        } else {
            node.h1 = parent.h2;
            node.h2 = parent.apex;
        }
        if (n % 2 == 0)
            node.neighbour = p % 2 == 0 ? 4 * t->tri[g].neighbour + 9 : n - 1;
        else
            node.neighbour = p % 2 == 0 ? n + 1 : 4 * t->tri[g].neighbour + 6;
        if (n % 2 != p % 2)
            node.border = level % 2 ? 0 : parent.border;
        else
            node.border = parent.border;
        node.orientation = kChildOrientation[2 * parent.orientation + n % 2];
    }
    ASSERT(nextVertex == kTrnVertexCount);
    // Extent halves every two levels, from 32 at levels 0 and 1 down to 1 at level 10, as the
    // quadtree's square sizes do.
    for (uint32_t n = 0; n < kTrnTriNodes; ++n)
        t->tri[n].extent = 32 >> (TriLevel(n) / 2);
}

// ---- Quadtree -----------------------------------------------------------

static uint32_t SquareAt(const TrnTable* t, uint32_t level, int32_t x, int32_t y) {
    // Descends level times, picking child 0 top-left, 1 top-right, 2 bottom-left or 3 bottom-right
    // against each square's midpoint: level 1 at (20, 5) gives 1 + 1 = node 2.
    uint32_t n = 0;
    for (uint32_t k = 0; k < level; ++k) {
        const TrnQuadNode& q = t->quad[n];
        const int32_t half = q.size / 2;
        n = 4 * n + 1 + uint32_t(x >= q.x + half) + 2 * uint32_t(y >= q.y + half);
    }
    return n;
}

enum { kLeft, kRight, kUp, kDown };

static uint32_t Direction(const TrnQuadNode& from, const TrnQuadNode& to) {
    if (to.x < from.x)
        return kLeft;
    if (to.x > from.x)
        return kRight;
    return to.y < from.y ? kUp : kDown;
}

static bool OnSide(uint32_t child, uint32_t side) {
    switch (side) {
    case kLeft: return child % 2 == 0;
    case kRight: return child % 2 == 1;
    case kUp: return child < 2;
    default: return child >= 2;
    }
}

// The child a path enters by when the previous square left by exitChild
// while moving in direction.
static uint32_t Across(uint32_t exitChild, uint32_t direction) {
    switch (direction) {
    case kLeft:
    case kRight: return exitChild ^ 1;
    default: return exitChild ^ 2;
    }
}

static bool Adjacent(uint32_t a, uint32_t b) {
    return (a ^ b) == 1 || (a ^ b) == 2;
}

// Orders a level's squares from the cycle of the level above: each square
// is walked in a U from the child next to the previous square to a child
// next to the following one. Only the first square's entry is free; the
// one that closes the cycle and starts at the top-left going right wins.
static bool RefinePath(TrnTable* t, const uint32_t* parents, uint32_t count, uint32_t firstEntry, uint32_t* out) {
    uint32_t entry = firstEntry;
    uint32_t exitChild = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const TrnQuadNode& square = t->quad[parents[k]];
        const TrnQuadNode& prev = t->quad[parents[(k + count - 1) % count]];
        const TrnQuadNode& next = t->quad[parents[(k + 1) % count]];
        const uint32_t in = Direction(square, prev);
        const uint32_t out2 = Direction(square, next);
        // After the first square the entry is forced: it is the previous exit child mirrored
        // across the shared edge.
        if (k > 0)
            entry = Across(exitChild, Direction(prev, square));
        // A walk that cannot enter from the previous square's side fails, and the caller then
        // tries another first entry.
        if (!OnSide(entry, in))
            return false;
        uint32_t x = 4;
        for (uint32_t c = 0; c < 4; ++c)
            if (c != entry && OnSide(c, out2) && Adjacent(c, entry))
                x = c;
        if (x == 4)
            return false;
        uint32_t middle[2];
        uint32_t m = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (c != entry && c != x)
                middle[m++] = c;
        if (!Adjacent(middle[0], entry))
            std::swap(middle[0], middle[1]);
        const uint32_t order[4] = {entry, middle[0], middle[1], x};
        t->quad[parents[k]].state = entry;
        for (uint32_t c = 0; c < 4; ++c)
            out[4 * k + c] = 4 * parents[k] + 1 + order[c];
        exitChild = x;
    }
    const TrnQuadNode& last = t->quad[parents[count - 1]];
    const TrnQuadNode& first = t->quad[parents[0]];
    // The cycle closes only if the last exit leads back into the first square by firstEntry.
    return Across(exitChild, Direction(last, first)) == firstEntry;
}

// From the square at (0,0) the path must go right and then down, which rejects the same cycle run
// the other way.
static bool StartsTopLeftGoingRight(const TrnTable* t, const uint32_t* path, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        const TrnQuadNode& q = t->quad[path[k]];
        if (q.x == 0 && q.y == 0) {
            const TrnQuadNode& a = t->quad[path[(k + 1) % count]];
            const TrnQuadNode& b = t->quad[path[(k + 2) % count]];
            return a.x == q.size && a.y == 0 && b.x == q.size && b.y == q.size;
        }
    }
    return false;
}

static void BuildQuadtree(TrnTable* t) {
    t->quad[0] = {};
    t->quad[0].size = 32;
    // The children of n are 4n + 1 to 4n + 4; the last parent is n = 340, whose children end at
    // 1364.
    for (uint32_t n = 0; 4 * n + 4 < kTrnQuadNodes; ++n) {
        const TrnQuadNode& q = t->quad[n];
        const int32_t s = q.size / 2;
        for (uint32_t k = 0; k < 4; ++k) {
            TrnQuadNode& c = t->quad[4 * n + 1 + k];
            c = {};
            c.x = q.x + int32_t(k % 2) * s;
            c.y = q.y + int32_t(k / 2) * s;
            c.size = s;
            // Each child starts k · s² · 4 past its parent, so the root's child 1 (s = 16) starts
            // at 1024, which is Morton index 256 times four.
            c.offset = q.offset + k * uint32_t(s * s) * 4;
        }
    }
    for (uint32_t level = 0; level < 6; ++level) {
        const int32_t size = 32 >> level;
        for (uint32_t n = TrnQuadLevelFirst(level); n < TrnQuadLevelFirst(level + 1); ++n) {
            TrnQuadNode& q = t->quad[n];
            // Neighbours wrap modulo 32: a square on the left edge has its left neighbour on the
            // right edge, and the root neighbours itself.
            q.left = SquareAt(t, level, (q.x - size + 32) % 32, q.y);
            q.right = SquareAt(t, level, (q.x + size) % 32, q.y);
            q.up = SquareAt(t, level, q.x, (q.y - size + 32) % 32);
            q.down = SquareAt(t, level, q.x, (q.y + size) % 32);
            q.border = (q.x == 0 ? uint32_t(kTrnBorderLeft) : 0) | (q.x + size == 32 ? uint32_t(kTrnBorderRight) : 0) |
                       (q.y == 0 ? uint32_t(kTrnBorderTop) : 0) | (q.y + size == 32 ? uint32_t(kTrnBorderBottom) : 0);
        }
    }
    // Squares own the triangles of the matching even level that cover them.
    uint32_t filled[kTrnQuadNodes] = {};
    // Parents come before children, so odd-level triangles copy their parent's square. A triangle
    // of level 2k goes to the level-k square at its corners' smallest x and y, two per square.
    for (uint32_t n = 0; n < kTrnTriNodes; ++n) {
        const uint32_t level = TriLevel(n);
        TrnTriNode& tri = t->tri[n];
        if (level % 2) {
            tri.square = t->tri[n / 2 - 1].square;
            continue;
        }
        const uint16_t v[3] = {tri.apex, tri.h1, tri.h2};
        int32_t x = 32;
        int32_t y = 32;
        for (uint16_t id : v) {
            x = t->vertexX[id] < x ? t->vertexX[id] : x;
            y = t->vertexY[id] < y ? t->vertexY[id] : y;
        }
        tri.square = SquareAt(t, level / 2, x, y);
        ASSERT(filled[tri.square] < 2);
        t->quad[tri.square].tris[filled[tri.square]++] = n;
    }
    // Closed paths, level by level.
    t->quad[0].next = 0;
    // levelOne runs top-left, top-right, bottom-right, bottom-left; the arrays hold up to level
    // 5's 1024 squares.
    uint32_t path[1024];
    uint32_t refined[1024];
    const uint32_t levelOne[4] = {1, 2, 4, 3};
    MemCopy(path, levelOne, sizeof(levelOne));
    uint32_t count = 4;
    // Each pass keeps the first entry whose cycle closes and starts top-left going right, links
    // the current level through next, then steps down a level; level 5 is linked after the loop.
    for (uint32_t level = 2; level < 6; ++level) {
        bool done = false;
        for (uint32_t entry = 0; entry < 4 && !done; ++entry)
            done = RefinePath(t, path, count, entry, refined) && StartsTopLeftGoingRight(t, refined, count * 4);
        ASSERT(done);
        for (uint32_t k = 0; k < count; ++k)
            t->quad[path[k]].next = path[(k + 1) % count];
        count *= 4;
        MemCopy(path, refined, count * sizeof(uint32_t));
    }
    for (uint32_t k = 0; k < count; ++k)
        t->quad[path[k]].next = path[(k + 1) % count];
}

// Later calls return at once; the quadtree build needs the bintree's vertices and triangles, so
// the bintree is built first.
void TrnTableBuild() {
    if (s_tables)
        return;
    TrnTable* t = &s_store;
    BuildBintree(t);
    BuildQuadtree(t);
    s_tables = t;
}

// Built before main so that no caller meets an empty table.
static const int s_built = (TrnTableBuild(), 0);
