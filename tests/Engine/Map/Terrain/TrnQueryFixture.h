/*
 * Builds terrains and chunk records for the query tests. Make writes a working chunk whose heights
 * come from a callback, imports it over a rect of 96 units per sample, and widens the update
 * window to every tile. Chunk positions a tile's record, builds its extreme tree, applies the
 * requested box splits, then decimates and finalizes it. Drawn reads the resulting index list back
 * into world triangles. The destructor frees each chunk's indices before destroying the terrain.
 * Two free helpers give a triangle's plane height and a tolerant point-in-triangle test.
 */
#pragma once
#include "Mem.h"
#include "TrnChunkWriter.h"
#include "TrnLocal.h"
#include "TrnQuery.h"
#include "TrnTable.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

// Terrains for the query tests: w x h samples over the rectangle
// {0, 0, 96 w, 96 h}, so sample (i, j) lies at (96 i, 96 (h - j)).
struct TrnQueryTerrain {
    TrnTerrain* terrain = nullptr;
    uint32_t w = 0, h = 0;

    template <typename F>
    void Make(uint32_t width, uint32_t height, uint32_t flags, F heightOf) {
        TrnTestWorking work;
        work.width = width;
        work.height = height;
        work.Resize();
        for (uint32_t j = 0; j < height; ++j)
            for (uint32_t i = 0; i < width; ++i)
                work.heights[work.At(i, j)] = heightOf(i, j);
        const std::string bytes = work.Bytes();
        const float rect[4] = {0, 0, 96.0f * float(width), 96.0f * float(height)};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        terrain = TrnImport(rect, flags, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                            L"\0", &progress);
        ASSERT_TRUE(terrain);
        w = width;
        h = height;
        // The window's end columns and rows take the tile counts, so it spans the whole grid.
        terrain->update.window[2] = terrain->tilesX;
        terrain->update.window[3] = terrain->tilesY;
    }
    ~TrnQueryTerrain() {
        if (!terrain)
            return;
        // Index lists are freed and nulled for every tile record before TrnDestroy runs.
        for (uint32_t k = 0; k < terrain->tilesX * terrain->tilesY; ++k)
            if (TrnChunk* c = terrain->chunks.tiles[k]) {
                MemFree(c->indices);
                c->indices = nullptr;
            }
        TrnDestroy(terrain);
    }
    float X(float i) const { return 96.0f * i; }
    float Y(float j) const { return 96.0f * (float(h) - j); }
    float Height(uint32_t i, uint32_t j) const { return TrnTileGridAt(&terrain->map.heights, i, j); }

    // A chunk record drawn with the given squares split (0 first), its
    // triangles decimated and listed in chunk->indices as the level of
    // detail makes them.
    TrnChunk* Chunk(uint32_t tx, uint32_t ty, std::initializer_list<uint32_t> splits) {
        TrnChunk* c = TrnChunkGet(&terrain->chunks, tx, ty);
        TrnChunkSetPosition(c, tx, ty, terrain->rect);
        TrnBuildExtremeTree(terrain, c);
        for (uint32_t s : splits)
            TrnChunkBoxSplit(&c->box, s);
        // Marks the record due for decimation before TrnChunkDecimate is called.
        c->state |= kTrnChunkDecimateDue;
        TrnChunkList decimate{16};
        TrnEdgeRequestList requests{16};
        const uint32_t grid[2] = {terrain->tilesX, terrain->tilesY};
        TrnChunkDecimate(c, grid, &decimate, &requests);
        TrnChunkFinalize(c);
        return c;
    }
    // The chunk's drawn triangles in world coordinates.
    std::vector<std::array<Vec3, 3>> Drawn(const TrnChunk* c) const {
        const TrnTable* t = TrnTableGet();
        std::vector<std::array<Vec3, 3>> out;
        // Only whole triples are read, so a trailing partial triangle is ignored.
        for (uint32_t k = 0; k + 2 < c->indexCount; k += 3) {
            std::array<Vec3, 3> tri;
            for (uint32_t v = 0; v < 3; ++v) {
                const uint16_t id = c->indices[k + v];
                // The table's vertex offsets are within a tile; adding 32 times the tile index
                // gives the grid sample.
                const uint32_t i = 32 * c->tileX + t->vertexX[id];
                const uint32_t j = 32 * c->tileY + t->vertexY[id];
                tri[v] = {X(float(i)), Y(float(j)), Height(i, j)};
            }
            out.push_back(tri);
        }
        return out;
    }
};

// z of the plane of a triangle over (x, y).
inline float TrnTestPlaneZ(const std::array<Vec3, 3>& t, float x, float y) {
    const Vec3 n = Vec3Cross(Vec3Sub(t[1], t[0]), Vec3Sub(t[2], t[0]));
    // Solves n · (p - t0) = 0 for z. This needs n.z nonzero, that is, a triangle whose xy
    // projection has area.
    return t[0].z - (n.x * (x - t[0].x) + n.y * (y - t[0].y)) / n.z;
}

// Whether (x, y) lies in the triangle, within tolerance.
inline bool TrnTestInside(const std::array<Vec3, 3>& t, float x, float y, float tolerance) {
    bool neg = false, pos = false;
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec3 a = t[k], b = t[(k + 1) % 3];
        const float len = sqrtf((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        // The signed distance of (x, y) from edge a→b. Dividing by the edge length makes the
        // tolerance a world distance.
        const float c = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / len;
        neg |= c < -tolerance;
        pos |= c > tolerance;
    }
    // The point is inside when no two edges put it clearly on opposite sides, which holds for
    // either winding. A point on an edge counts for neither side there.
    return !(neg && pos);
}
