#pragma once
#include "Array.h"
#include "Handle.h"
#include <cstdint>

// The border between the two sides of the contested world: each held map
// radiates an influence that falls off with distance, the border is where
// the two sides' influences balance (traced by marching squares), and each
// side gets one model of textured ribbons laid along its side of the
// border, visible only where the other side's influence is strong.
// Coordinates are world-map units with y negated. Main event context only.

using HGrModel = HHandle;
using HGrMaterial = HHandle;

struct MapFrontierPoint {
    uint32_t mapId;
    uint32_t owner;  // 0 or 1
    float x, y;
};

struct MapFrontierRegion {
    uint32_t owner;
    HGrMaterial material;  // or null
    float textureScale;    // 1 at creation
    HGrModel model;        // or null
    uint32_t dirty;        // 1 at creation
};

// A point where the field crosses zero, only while the ribbons are built;
// chains link them by index (-1 for none).
struct MapFrontierNode {
    int32_t previous, next;
    float x, y;
    float gradient[2];
    float weight;  // the other side's influence sum
};

class GmMapFrontier {
public:
    GmMapFrontier();
    ~GmMapFrontier();
    GmMapFrontier(const GmMapFrontier&) = delete;
    GmMapFrontier& operator=(const GmMapFrontier&) = delete;

    void SetPoint(uint32_t mapId, uint32_t owner, const float point[2]);
    void RemovePoint(uint32_t mapId);
    // x: the fall-off scale (k = 1/x); a < b (asserted).
    void SetInfluence(float x, float a, float b, float c);
    void SetCellSize(float size);
    void SetAlphaRamp(float low, float high);
    // The region keeps its own reference of material.
    void SetRegionMaterial(uint32_t owner, HGrMaterial material, float x);
    // A new handle of the region's model (rebuilt first when dirty), or null.
    HGrModel GetRegionModel(uint32_t owner);

    // For the window's tests and the benchmark: the field of a region's side
    // at a sample, its gradient and the other side's sum.
    float Evaluate(uint32_t owner, float x, float y, float gradient[2], float* weight) const;
    uint32_t PointCount() const { return m_points.Count(); }
    const MapFrontierPoint* FindPoint(uint32_t mapId) const;
    // The ribbon vertices of the last build of a region.
    uint32_t RegionVertexCount(uint32_t owner) const;
    // A ribbon node's alpha byte for the other side's influence sum there.
    uint32_t RampAlpha(float weight) const;

private:
    MapFrontierRegion* Region(uint32_t owner);
    const MapFrontierRegion* FindRegion(uint32_t owner) const;
    void MarkDirty();
    bool GridBounds(float bounds[4], uint32_t* columns, uint32_t* rows) const;
    void TraceContours(uint32_t owner, Array<MapFrontierNode>* nodes, Array<int32_t>* chains) const;
    void LinkCell(Array<MapFrontierNode>* nodes, int32_t top, int32_t left, int32_t right, int32_t bottom) const;
    void UniqueChains(const Array<MapFrontierNode>& nodes, Array<int32_t>* chains) const;
    HHandle BuildRibbons(const MapFrontierRegion& region, const Array<MapFrontierNode>& nodes,
                         const Array<int32_t>& chains, uint32_t* vertexCount) const;

    Array<MapFrontierPoint> m_points{16};
    Array<MapFrontierRegion> m_regions{2};
    Array<uint32_t> m_vertexCounts{2};  // by region index
    float m_k = 1, m_a = 0, m_b = 1000, m_c = 0;
    float m_bSquared = 1000000, m_s = 0.001f, m_bs = 1, m_f = 1;
    float m_cell = 100;
    float m_rampLow = 0, m_rampHigh = 0;
};

struct MapFrontierHolder {
    GmMapFrontier* frontier;
    uint32_t world;
};

// The owners of a world: 0 and 1 for the contested world, none elsewhere.
uint32_t MapFrontierOwners(uint32_t world, const uint32_t** owners);
void MapFrontierCreate(MapFrontierHolder* holder, uint32_t world);
void MapFrontierDestroy(MapFrontierHolder* holder);
void MapFrontierReloadOwners(MapFrontierHolder* holder);
// out must be empty; appends one new model handle per owner that has one.
void MapFrontierCollectModels(MapFrontierHolder* holder, Array<HGrModel>* out);
// The staged ribbon material over the texture, or the plain one when the
// device cannot make the staged one resident.
HGrMaterial MapFrontierRibbonMaterial(HHandle texture);
