#pragma once
#include <cstdint>

// Fixed tables that describe one tile (33 x 33 grid points, x to the right,
// y downwards, 0 to 32) as a quadtree of squares and as a bintree of right
// triangles, each splitting into two. Built once at start-up and read only
// afterwards, from any module of the terrain.

constexpr uint32_t kTrnQuadNodes = 1365;   // 6 levels: sizes 32 down to 1
constexpr uint32_t kTrnTriNodes = 4094;    // 11 levels: level L holds 2^(L+1)
constexpr uint32_t kTrnVertexCount = 1089;

enum : uint32_t {  // border mask of a square
    kTrnBorderLeft = 1,
    kTrnBorderRight = 2,
    kTrnBorderTop = 4,
    kTrnBorderBottom = 8,
};

struct TrnQuadNode {
    int32_t x, y, size;
    uint32_t left, right, up, down;  // same level, wrapping around the tile
    uint32_t border;
    uint32_t offset;   // 4 x the Morton index of the first sample
    uint32_t tris[2];  // the two triangles whose union is the square
    uint32_t next;     // the next square on the level's closed path
    uint32_t state;    // the child the path enters this square by (0-3)
};

struct TrnTriNode {
    uint16_t apex, h1, h2;  // vertex ids; apex is the right-angle corner
    int32_t extent;
    uint32_t neighbour;  // shares the hypotenuse, wrapping around the tile
    uint8_t border;      // 1 when an edge lies on the tile's edge
    uint8_t orientation;
    uint32_t square;     // the quadtree square it belongs to (odd levels: the parent's)
};

struct TrnTable {
    TrnQuadNode quad[kTrnQuadNodes];
    TrnTriNode tri[kTrnTriNodes];
    uint8_t vertexX[kTrnVertexCount];
    uint8_t vertexY[kTrnVertexCount];
    uint16_t vertexId[33 * 33];  // x + 33 y -> id
};

// Idempotent; start-up runs it before any terrain exists.
void TrnTableBuild();
const TrnTable* TrnTableGet();

// First node of quadtree level k (0-5) and of bintree level L (0-10).
constexpr uint32_t TrnQuadLevelFirst(uint32_t k) {
    return ((1u << (2 * k)) - 1) / 3;
}
constexpr uint32_t TrnTriLevelFirst(uint32_t level) {
    return (2u << level) - 2;
}
