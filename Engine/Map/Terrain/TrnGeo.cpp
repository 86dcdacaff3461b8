/*
 * Turns the terrain's height grid into render data for one chunk of 32 x 32 cells (33 x 33
 * samples): far vertices in the shared table's vertex order, four unshared near vertices per cell
 * with their index list, a 341-node error pyramid and a lowest-vertex tree over the quadtree, and
 * optional overlay line models. Samples lie 96 units apart, x growing east from rect[0] and sample
 * y growing south as world y falls from rect[3]. Overlay models are built lazily by
 * TrnChunkUpdateOverlay while the terrain's overlay flag, flipped by TrnToggleOverlay, is set, and
 * are dropped when it is cleared.
 */
#include "GrBuild.h"
#include "GrGeoset.h"
#include "GrModel.h"
#include "Mem.h"
#include "RtlMath.h"
#include "TrnLocal.h"
#include "TrnTable.h"
#include "TrnTexBlend.h"

// Heights of a chunk made into vertices and into what the level of detail
// needs per quadtree node.

static float Height(const TrnTerrain* terrain, uint32_t x, uint32_t y) {
    return TrnTileGridAt(&terrain->map.heights, x, y);
}

// Central differences with the same /96 divisor everywhere, so at the grid's edge the missing side
// takes h and the difference is one-sided. The result is twice (slope east, slope north, -1) and
// is not normalised; for example east 10 and west -2 give normal[0] = 12/96 = 0.125.
void TrnSampleNormal(const TrnTerrain* terrain, uint32_t x, uint32_t y, float normal[3]) {
    ASSERT(terrain && normal && x <= terrain->width && y <= terrain->height);
    const float h = Height(terrain, x, y);
    const float east = x < terrain->width ? Height(terrain, x + 1, y) : h;
    const float west = x > 0 ? Height(terrain, x - 1, y) : h;
    const float north = y > 0 ? Height(terrain, x, y - 1) : h;
    const float south = y < terrain->height ? Height(terrain, x, y + 1) : h;
    normal[0] = (east - west) / 96.0f;
    normal[1] = (north - south) / 96.0f;
    normal[2] = -2.0f;
}

void TrnBuildFarVertices(const TrnTerrain* terrain, uint32_t cx, uint32_t cy, TrnFarVertex out[1089]) {
    ASSERT(terrain && out && cx < terrain->tilesX && cy < terrain->tilesY);
    const TrnTable* tables = TrnTableGet();
    for (uint32_t row = 0; row <= 32; ++row)
        for (uint32_t col = 0; col <= 32; ++col) {
            const uint32_t x = 32 * cx + col;
            const uint32_t y = 32 * cy + row;
            // Written through vertexId, so out follows the table's vertex order, not row order.
            TrnFarVertex& v = out[tables->vertexId[col + 33 * row]];
            v.position[0] = terrain->rect[0] + float(x) * 96.0f;
            v.position[1] = terrain->rect[3] - float(y) * 96.0f;
            v.position[2] = Height(terrain, x, y);
            TrnSampleNormal(terrain, x, y, v.normal);
            // 1/2048 to 2047/2048 across the chunk.
            v.uv[0] = 1.0f / 2048 + float(col) / 32 * (2047.0f / 2048 - 1.0f / 2048);
            v.uv[1] = 1.0f / 2048 + float(row) / 32 * (2047.0f / 2048 - 1.0f / 2048);
        }
}

void TrnBuildErrorPyramid(const TrnTerrain* terrain, TrnChunk* chunk) {
    ASSERT(terrain && chunk && chunk->pyramid && chunk->tileX < terrain->tilesX && chunk->tileY < terrain->tilesY);
    const TrnTable* tables = TrnTableGet();
    // Nodes 0 to 340 are the 1 + 4 + 16 + 64 + 256 nodes of the table's quadtree, each a square of
    // side s samples at (x, y) inside the chunk.
    for (uint32_t n = 0; n <= 340; ++n) {
        const TrnQuadNode& node = tables->quad[n];
        const uint32_t s = uint32_t(node.size);
        const uint32_t x0 = 32 * chunk->tileX + uint32_t(node.x);
        const uint32_t y0 = 32 * chunk->tileY + uint32_t(node.y);
        const float w = 96.0f * float(s);
        const float nw[3] = {0, 0, Height(terrain, x0, y0)};
        const float ne[3] = {w, 0, Height(terrain, x0 + s, y0)};
        const float sw[3] = {0, -w, Height(terrain, x0, y0 + s)};
        const float se[3] = {w, -w, Height(terrain, x0 + s, y0 + s)};
        float upper[4];
        float lower[4];
        // Two planes split the node along its north-east to south-west diagonal; the upper one
        // holds the north-west corner.
        MathPlaneFromPoints(upper, nw, ne, sw);
        MathPlaneFromPoints(lower, sw, ne, se);
        float sum = 0;
        for (uint32_t j = 0; j <= s; ++j)
            for (uint32_t i = 0; i <= s; ++i) {
                // Samples with i + j <= s lie on the upper triangle's side of the diagonal, the
                // rest on the lower.
                const float* p = i + j <= s ? upper : lower;
                const float d = p[0] * 96.0f * float(i) - p[1] * 96.0f * float(j) + p[2] * Height(terrain, x0 + i, y0 + j) + p[3];
                sum += d * d;
            }
        // Capped before rounding: heights from a file may lie far apart
        // (or sum past the float range), and no such value may reach the
        // rounding helper.
        float error = 0;
        if (sum != 0) {  // a NaN sum goes on to the cap
            const float side = float((s + 1) * (s + 1));
            // The root of the summed squared plane values, times 4, over the sample count: s 2
            // with sum 81 gives 4 * 9 / 9 = 4, as far as the estimates are exact.
            error = 4.0f * MathSqrtEstimate(sum) * MathRcpEstimate(side);
            error = error < 255.0f ? error : 255.0f;  // a NaN fails the test and takes 255 too
            if (!(error >= 0))
                error = 255.0f;
        }
        chunk->pyramid[n] = uint8_t(MathRoundI(error));
    }
}

void TrnBuildExtremeTree(const TrnTerrain* terrain, TrnChunk* chunk) {
    ASSERT(terrain && chunk && chunk->tree && chunk->tileX < terrain->tilesX && chunk->tileY < terrain->tilesY);
    const TrnTable* tables = TrnTableGet();
    float best[341];
    // Seeded from the chunk's corner sample, which the first leaf also visits.
    float high = Height(terrain, 32 * chunk->tileX, 32 * chunk->tileY);
    float low = high;
    // Nodes 85 to 340 are the 256 leaves; each spans 3 x 3 samples and keeps the vertex id of its
    // lowest one, the first in row order on ties. Shared edge samples are read by both neighbours,
    // which leaves the result unchanged.
    for (uint32_t n = 85; n <= 340; ++n) {
        const TrnQuadNode& node = tables->quad[n];
        bool first = true;
        for (uint32_t j = 0; j <= 2; ++j)
            for (uint32_t i = 0; i <= 2; ++i) {
                const uint32_t col = uint32_t(node.x) + i;
                const uint32_t row = uint32_t(node.y) + j;
                const float h = Height(terrain, 32 * chunk->tileX + col, 32 * chunk->tileY + row);
                high = h > high ? h : high;
                low = h < low ? h : low;
                if (first || h < best[n]) {
                    best[n] = h;
                    chunk->tree[n] = tables->vertexId[col + 33 * row];
                    first = false;
                }
            }
    }
    // Counts 84 down to 0 so a node's children 4n+1 to 4n+4 are filled before it; node 84 takes
    // 337 to 340. Each parent keeps its lowest child, the earlier one on ties, so node 0 holds the
    // chunk's lowest vertex.
    for (uint32_t n = 85; n-- > 0;) {
        uint32_t pick = 4 * n + 1;
        for (uint32_t k = 2; k <= 4; ++k)
            if (best[4 * n + k] < best[pick])
                pick = 4 * n + k;
        best[n] = best[pick];
        chunk->tree[n] = chunk->tree[pick];
    }
    chunk->heightMax = high;
    chunk->heightMin = low;
}

void TrnBuildNearVertices(TrnUpdateState* state, TrnTerrain* terrain, TrnChunk* chunk) {
    ASSERT(state && terrain && chunk && chunk->tileX < terrain->tilesX && chunk->tileY < terrain->tilesY);
    // Any earlier chunk's buffer is released first; state owns exactly one near buffer at a time.
    MemFree(state->nearVertices);
    state->nearVertices =
        static_cast<TrnNearVertex*>(MEM_ALLOC(kTrnNearVertices * uint32_t(sizeof(TrnNearVertex)), kMemZero));
    // The normals of the chunk's 33 x 33 samples, each vertex taking its
    // own corner's.
    float(*normals)[3] = static_cast<float(*)[3]>(MEM_ALLOC(33 * 33 * 3 * uint32_t(sizeof(float)), 0));
    const uint32_t x0 = 32 * chunk->tileX;
    const uint32_t y0 = 32 * chunk->tileY;
    // Each sample's normal is computed once here instead of once for each of the up to four cells
    // that share it.
    for (uint32_t row = 0; row <= 32; ++row)
        for (uint32_t col = 0; col <= 32; ++col)
            TrnSampleNormal(terrain, x0 + col, y0 + row, normals[col + 33 * row]);
    TrnNearVertex* v = state->nearVertices;
    float v0 = 0;
    // Cell (c, r) gets vertices 4 * (32r + c) to 4 * (32r + c) + 3; bit 0 of k picks the east
    // column and bit 1 the south row, with uv steps of 1/32 to match.
    for (uint32_t r = 0; r < 32; ++r, v0 += 1.0f / 32) {
        float u0 = 0;
        for (uint32_t c = 0; c < 32; ++c, u0 += 1.0f / 32, v += 4)
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t col = c + (k & 1);
                const uint32_t row = r + (k >> 1);
                v[k].position[0] = terrain->rect[0] + float(x0 + col) * 96.0f;
                v[k].position[1] = terrain->rect[3] - float(y0 + row) * 96.0f;
                v[k].position[2] = Height(terrain, x0 + col, y0 + row);
                for (uint32_t a = 0; a < 3; ++a)
                    v[k].normal[a] = normals[col + 33 * row][a];
                v[k].uv[0] = k & 1 ? u0 + 1.0f / 32 : u0;
                v[k].uv[1] = k >> 1 ? v0 + 1.0f / 32 : v0;
            }
    }
    MemFree(normals);
    // Called on the finished buffer, after positions, normals and uv are set.
    TrnTexBlendHiWriteChunk(terrain, chunk->tileX, chunk->tileY, state->nearVertices);
}

void TrnMakeNearGeoset(TrnChunk* chunk, TrnNearVertex* vertices) {
    ASSERT(chunk && vertices);
    // 6144 indices: two triangles of three for each of the 1024 cells, filled by TrnQuadIndexFill.
    uint16_t* indices = static_cast<uint16_t*>(MEM_ALLOC(6144 * uint32_t(sizeof(uint16_t)), 0));
    TrnQuadIndexFill(indices);
    const HGrGeoset geoset = GrGeosetCreate(kTrnNearVertices, kTrnNearVertexFormat, vertices, 6144, indices,
                                            kGrGeosetAdoptIndices | kGrGeosetAdoptVertices);
    ASSERT(geoset);  // our own fixed layout
    TrnChunkSetGeometry(chunk, geoset);
    // The chunk has been given the geoset, so this local handle is closed.
    HandleClose(geoset);
}

// ---- Overlay lines ------------------------------------------------------

namespace {
struct OverlaySegment {
    uint32_t x0, y0, x1, y1;  // terrain samples
};
}  // namespace

// Six vertices per segment: both ends on the ground (0, 1), both ends 12 units to one side and 50
// lower (2, 3), and the same on the other side (4, 5). The twelve indices make two slopes down
// from the ridge; base offsets them to the cell's place in the part.
static void OverlayCell(const TrnTerrain* terrain, const OverlaySegment& s, float (*p)[3], uint16_t* idx,
                        uint32_t base) {
    // Across the line: x for a north-south segment, y for an east-west one.
    const float ax = s.x0 == s.x1 ? 12.0f : 0.0f;
    const float ay = s.x0 == s.x1 ? 0.0f : 12.0f;
    const uint32_t xs[2] = {s.x0, s.x1};
    const uint32_t ys[2] = {s.y0, s.y1};
    for (uint32_t k = 0; k < 2; ++k) {
        const float x = terrain->rect[0] + float(xs[k]) * 96.0f;
        const float y = terrain->rect[3] - float(ys[k]) * 96.0f;
        const float h = Height(terrain, xs[k], ys[k]);
        p[k][0] = x, p[k][1] = y, p[k][2] = h;
        p[2 + k][0] = x - ax, p[2 + k][1] = y - ay, p[2 + k][2] = h - 50.0f;
        p[4 + k][0] = x + ax, p[4 + k][1] = y + ay, p[4 + k][2] = h - 50.0f;
    }
    static const uint16_t kTriangles[12] = {0, 2, 1, 1, 2, 3, 0, 1, 4, 1, 5, 4};
    for (uint32_t k = 0; k < 12; ++k)
        idx[k] = uint16_t(base + kTriangles[k]);
}

static void OverlayPart(const TrnTerrain* terrain, const OverlaySegment* cells, uint32_t count,
                        const uint8_t colour[4], TrnOverlayPart* out) {
    for (uint32_t k = 0; k < 4; ++k)
        out->colour[k] = colour[k];
    out->cells = count;
    // Six positions and twelve indices per cell; 64 cells need at most 383 as an index, well
    // inside 16 bits.
    out->positions = static_cast<float(*)[3]>(MEM_ALLOC(count * 6 * 3 * uint32_t(sizeof(float)), 0));
    out->indices = static_cast<uint16_t*>(MEM_ALLOC(count * 12 * uint32_t(sizeof(uint16_t)), 0));
    for (uint32_t c = 0; c < count; ++c)
        OverlayCell(terrain, cells[c], out->positions + 6 * c, out->indices + 12 * c, 6 * c);
}

uint32_t TrnBuildOverlayParts(const TrnTerrain* terrain, const TrnChunk* chunk, TrnOverlayPart out[3]) {
    ASSERT(terrain && chunk && out && chunk->tileX < terrain->tilesX && chunk->tileY < terrain->tilesY);
    static const uint8_t kGrid[4] = {0, 255, 0, 96};
    static const uint8_t kBorder[4] = {255, 15, 15, 96};
    const uint32_t x0 = 32 * chunk->tileX;
    const uint32_t y0 = 32 * chunk->tileY;
    const uint32_t w = terrain->tilesX;
    const uint32_t h = terrain->tilesY;
    OverlaySegment cells[64];
    // Each chunk draws only its own north and west edges, so neighbouring chunks together draw
    // each shared edge once.
    for (uint32_t k = 0; k < 32; ++k) {
        cells[k] = {x0 + k, y0, x0 + k + 1, y0};        // north border
        cells[32 + k] = {x0, y0 + k, x0, y0 + k + 1};   // west border
    }
    uint32_t parts = 0;
    OverlayPart(terrain, cells, 64, kGrid, &out[parts++]);
    const uint32_t cx = chunk->tileX;
    const uint32_t cy = chunk->tileY;
    // A north-south line through the chunk's middle column in the second and second-to-last chunk
    // columns, leaving out the top and bottom chunk rows; with w 8 that is columns 1 and 6.
    if ((cx == 1 || cx + 2 == w) && cy != 0 && cy + 1 != h) {
        for (uint32_t k = 0; k < 32; ++k)
            cells[k] = {x0 + 16, y0 + k, x0 + 16, y0 + k + 1};
        OverlayPart(terrain, cells, 32, kBorder, &out[parts++]);
    }
    // The same for an east-west line in the second and second-to-last chunk rows, so at most three
    // parts come back.
    if ((cy == 1 || cy + 2 == h) && cx != 0 && cx + 1 != w) {
        for (uint32_t k = 0; k < 32; ++k)
            cells[k] = {x0 + k, y0 + 16, x0 + k + 1, y0 + 16};
        OverlayPart(terrain, cells, 32, kBorder, &out[parts++]);
    }
    return parts;
}

uint32_t TrnToggleOverlay(TrnTerrain* terrain) {
    ASSERT(terrain);
    // Answers the new state, 1 on or 0 off.
    terrain->overlay = terrain->overlay ? 0 : 1;
    return terrain->overlay;
}

void TrnChunkUpdateOverlay(const TrnTerrain* terrain, TrnChunk* chunk) {
    ASSERT(terrain && chunk && !(chunk->state & kTrnChunkFree));
    // Off: any built model is released and the pointer cleared so a later call with the flag set
    // builds anew.
    if (!terrain->overlay) {
        HandleCloseIfSet(chunk->overlay);
        chunk->overlay = nullptr;
        return;
    }
    // An existing model is kept as is, so it is built once per chunk while the overlay stays on.
    if (chunk->overlay)
        return;
    TrnOverlayPart parts[3];
    const uint32_t count = TrnBuildOverlayParts(terrain, chunk, parts);
    HHandle geosets[3] = {};
    HGrMaterial materials[3] = {};
    for (uint32_t k = 0; k < count; ++k) {
        const TrnOverlayPart& p = parts[k];
        geosets[k] = GrGeosetCreate(6 * p.cells, kTrnOverlayVertexFormat, p.positions, 12 * p.cells, p.indices,
                                    kGrGeosetAdoptIndices | kGrGeosetAdoptVertices);
        ASSERT(geosets[k]);  // our own fixed layout
        // The colour bytes in memory order make the material's ARGB word.
        const uint32_t colour =
            p.colour[0] | uint32_t(p.colour[1]) << 8 | uint32_t(p.colour[2]) << 16 | uint32_t(p.colour[3]) << 24;
        materials[k] = GrBuildSolidMaterial(colour, kTrnOverlayMaterialFlags, 0);
        ASSERT(materials[k]);
    }
    // One model holds every part, geoset k drawn with material k.
    chunk->overlay = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    ASSERT(chunk->overlay);
    // The model keeps its own references.
    for (uint32_t k = 0; k < count; ++k) {
        HandleClose(geosets[k]);
        HandleClose(materials[k]);
    }
}
