/*
 * Draws the border on the contested world. Each map point carries an owner, and the field at a
 * spot compares the two owners' saturated influence sums there. For each owner, a marching-squares
 * pass over a grid around the points finds where the field crosses zero, links those crossings
 * into chains and lays a textured ribbon geoset along each chain. Every setter that changes points
 * or parameters marks all regions dirty. GetRegionModel rebuilds a region only while it is dirty,
 * and keeps the model and its vertex count until the next change. The holder functions wrap one
 * frontier per world: create it (textures, parameters, points), reload the points, collect the
 * models, then destroy it.
 */
#include "GmMapFrontier.h"
#include "GmMapHelpers.h"
#include "ConstMission.h"
#include "EdError.h"
#include "File.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include "Random.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kContestedOwners[2] = {0, 1};
// Indexed by owner. MapFrontierCreate turns each id into a file name and loads it as that owner's
// ribbon texture.
constexpr uint32_t kOwnerTexture[2] = {265588, 265590};
constexpr uint32_t kMaterialFlags = 0x3E0;
constexpr uint32_t kStagedMaterialFlags = 0x10003E0;
// Map units from a node to the ribbon's outer edge, measured against the node's gradient.
constexpr float kRibbonWidth = 32;
// Once u passes ±1000 it is pulled back by this much, and a fresh vertex pair is started so
// texture coordinates stay small.
constexpr float kUWrap = 1000;
// A segment adds at most four vertices, and the check against this limit keeps every index within
// uint16_t.
constexpr uint32_t kVertexLimit = 65532;  // 16-bit indices

// Position, colour, one texture pair.
constexpr uint32_t kRibbonFormat = 0x109;
// Laid out to match kRibbonFormat: position, colour, then one u/v pair, 24 bytes.
struct RibbonVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(RibbonVertex) == 24);

// Inclusive tolerance test that lets the setters skip changes too small to need a rebuild.
bool Near(float a, float b, float within) { return std::fabs(a - b) <= within; }

}  // namespace

// ---- The frontier ----------------------------------------------------------------

GmMapFrontier::GmMapFrontier() { SetInfluence(1, 0, 1000, 0); }

GmMapFrontier::~GmMapFrontier() {
    for (MapFrontierRegion& r : m_regions) {
        HandleCloseIfSet(r.material);
        HandleCloseIfSet(r.model);
    }
}

const MapFrontierPoint* GmMapFrontier::FindPoint(uint32_t mapId) const {
    for (const MapFrontierPoint& p : m_points)
        if (p.mapId == mapId)
            return &p;
    return nullptr;
}

const MapFrontierRegion* GmMapFrontier::FindRegion(uint32_t owner) const {
    for (const MapFrontierRegion& r : m_regions)
        if (r.owner == owner)
            return &r;
    return nullptr;
}

// Finds or appends a region. m_vertexCounts grows in step, so region i's count is
// m_vertexCounts[i]. A new region has no material, texture scale 1, no model and is dirty.
// Appending can move m_regions, so a returned pointer lasts only until the next new region.
MapFrontierRegion* GmMapFrontier::Region(uint32_t owner) {
    if (const MapFrontierRegion* r = FindRegion(owner))
        return const_cast<MapFrontierRegion*>(r);
    m_vertexCounts.Add(0);
    return m_regions.Add({owner, nullptr, 1.0f, nullptr, 1});
}

// Every region is dirtied because each region's field depends on every point, whatever its owner.
void GmMapFrontier::MarkDirty() {
    for (MapFrontierRegion& r : m_regions)
        r.dirty = 1;
}

void GmMapFrontier::SetPoint(uint32_t mapId, uint32_t owner, const float point[2]) {
    if (const MapFrontierPoint* found = FindPoint(mapId)) {
        MapFrontierPoint* p = const_cast<MapFrontierPoint*>(found);
        // The same owner and a position within 0.001 is a no-op, so reloading unchanged maps
        // causes no rebuild.
        if (p->owner == owner && Near(p->x, point[0], 0.001f) && Near(p->y, point[1], 0.001f))
            return;
        *p = {mapId, owner, point[0], point[1]};
    } else {
        m_points.Add({mapId, owner, point[0], point[1]});
    }
    MarkDirty();
}

// An unknown id changes nothing and dirties nothing.
void GmMapFrontier::RemovePoint(uint32_t mapId) {
    for (uint32_t i = 0; i < m_points.Count(); ++i)
        if (m_points[i].mapId == mapId) {
            // Kept in order: the walk over the points stays the insertion order.
            for (uint32_t j = i + 1; j < m_points.Count(); ++j)
                m_points[j - 1] = m_points[j];
            m_points.SetCount(m_points.Count() - 1);
            MarkDirty();
            return;
        }
}

// A point's influence at distance d is 1/(k·d+1) below a, then falls in a straight line to zero at
// b. With x=20, a=500, b=1000: k=0.05, m_f=1/26, m_s≈0.000077, so d=750 gives ≈0.019. c shifts the
// border to where the two sides' saturated sums differ by c.
void GmMapFrontier::SetInfluence(float x, float a, float b, float c) {
    ASSERT(a < b && x != 0);
    const float k = 1 / x;
    if (Near(k, m_k, 0.01f) && Near(a, m_a, 0.01f) && Near(b, m_b, 0.01f) && Near(c, m_c, 0.0001f))
        return;
    m_k = k, m_a = a, m_b = b, m_c = c;
    // m_f is the near formula's value at d=a, so the linear part starts where the curve ends and
    // the influence stays continuous.
    m_f = 1 / (a * k + 1);
    // Squared reach, so Evaluate can drop far points before taking a square root.
    m_bSquared = b * b;
    m_s = m_f / (b - a);
    m_bs = b * m_s;
    MarkDirty();
}

void GmMapFrontier::SetCellSize(float size) {
    if (Near(size, m_cell, 0.01f))
        return;
    // Runs only after the Near check, so a size within 0.01 of the current one returns before the
    // assert.
    ASSERT(size > 0);
    m_cell = size;
    MarkDirty();
}

void GmMapFrontier::SetAlphaRamp(float low, float high) {
    if (Near(low, m_rampLow, 0.01f) && Near(high, m_rampHigh, 0.01f))
        return;
    m_rampLow = low, m_rampHigh = high;
    MarkDirty();
}

// textureScale takes effect only at the next rebuild, since this call does not mark the region
// dirty. An existing model gets the new material at once.
void GmMapFrontier::SetRegionMaterial(uint32_t owner, HGrMaterial material, float x) {
    ASSERT(material && x != 0);
    MapFrontierRegion* r = Region(owner);
    HGrMaterial own = HandleDuplicate(material);
    HandleCloseIfSet(r->material);
    r->material = own;
    r->textureScale = 1 / x;
    if (r->model)
        GrModelSetMaterialAll(r->model, own);
}

// Sums each side's influence from points closer than b, then saturates each sum as F = S/(S+1).
// For one own point at distance 0 and no others: S=1, F=0.5, result 0.5−c. The slope sums
// term·offset per side, scaled by F/S. weight is the other side's raw sum, which RampAlpha turns
// into opacity.
float GmMapFrontier::Evaluate(uint32_t owner, float x, float y, float gradient[2], float* weight) const {
    float sumOwn = 0, sumOther = 0, gOwn[2] = {0, 0}, gOther[2] = {0, 0};
    for (const MapFrontierPoint& p : m_points) {
        const float dx = p.x - x, dy = p.y - y;
        const float d2 = dx * dx + dy * dy;
        if (d2 >= m_bSquared)
            continue;
        const float d = std::sqrt(d2);
        float influence, term = 0;
        if (d >= m_a) {
            influence = m_bs - d * m_s;
            term = d > 0 ? -m_s / d : 0;
        } else {
            const float q = m_k * d + 1;
            influence = 1 / q;
            term = d > 0 ? -(m_k / (q * q)) / d : 0;
        }
        float* sum = p.owner == owner ? &sumOwn : &sumOther;
        float* g = p.owner == owner ? gOwn : gOther;
        *sum += influence;
        g[0] += term * dx;
        g[1] += term * dy;
    }
    const float fOwn = 1 - 1 / (sumOwn + 1), fOther = 1 - 1 / (sumOther + 1);
    // A side without influence here contributes no slope (its F/S is 0/0).
    const float scaleOwn = sumOwn > 0 ? fOwn / sumOwn : 0, scaleOther = sumOther > 0 ? fOther / sumOther : 0;
    gradient[0] = scaleOwn * gOwn[0] - scaleOther * gOther[0];
    gradient[1] = scaleOwn * gOwn[1] - scaleOther * gOther[1];
    *weight = sumOther;
    return fOwn - fOther - m_c;
}

// Bounding box of the points, grown by b on each side so the outermost samples are beyond every
// point's reach. Points at x 0 and 100 with b=1000 and cell 25 give a 2100-unit width, which is 84
// columns. No points gives false and a zero grid.
bool GmMapFrontier::GridBounds(float bounds[4], uint32_t* columns, uint32_t* rows) const {
    if (m_points.Empty()) {
        bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
        *columns = *rows = 0;
        return false;
    }
    bounds[0] = bounds[2] = m_points[0].x;
    bounds[1] = bounds[3] = m_points[0].y;
    for (const MapFrontierPoint& p : m_points) {
        bounds[0] = std::min(bounds[0], p.x), bounds[2] = std::max(bounds[2], p.x);
        bounds[1] = std::min(bounds[1], p.y), bounds[3] = std::max(bounds[3], p.y);
    }
    bounds[0] -= m_b, bounds[1] -= m_b, bounds[2] += m_b, bounds[3] += m_b;
    *columns = uint32_t(std::ceil((bounds[2] - bounds[0]) / m_cell));
    *rows = uint32_t(std::ceil((bounds[3] - bounds[1]) / m_cell));
    return true;
}

namespace {

// One sample of the row buffer: the crossings made on its upper (right-edge)
// and left (bottom-edge) edges, and its field.
struct Sample {
    // Indices into the node array, -1 when that edge has no crossing.
    int32_t right, bottom;
    float value;
    float gradient[2];
    float weight;
};

bool Free(const MapFrontierNode& n, bool after) { return after ? n.next < 0 : n.previous < 0; }

// Follows previous links back to the chain's head, then swaps every node's two links, so the whole
// chain runs the other way.
void Reverse(Array<MapFrontierNode>* nodes, int32_t any) {
    int32_t head = any;
    while ((*nodes)[uint32_t(head)].previous >= 0)
        head = (*nodes)[uint32_t(head)].previous;
    for (int32_t n = head; n >= 0;) {
        MapFrontierNode& node = (*nodes)[uint32_t(n)];
        const int32_t next = node.next;
        std::swap(node.previous, node.next);
        n = next;
    }
}

// Joins two chain ends: the new node after the old one when the old one's
// next side is free, else before it; a chain whose free side does not fit is
// reversed first. A node is linked at most twice (it borders two cells), so
// both are chain ends here.
void Link(Array<MapFrontierNode>* nodes, int32_t old, int32_t fresh) {
    MapFrontierNode* o = &(*nodes)[uint32_t(old)];
    MapFrontierNode* f = &(*nodes)[uint32_t(fresh)];
    const bool after = Free(*o, true);
    ASSERT(after || Free(*o, false));
    // If old's next side is free, fresh must have its previous side free. When that side is taken,
    // reversing fresh's chain frees it.
    if (!Free(*f, !after)) {
        Reverse(nodes, fresh);
        o = &(*nodes)[uint32_t(old)];
        f = &(*nodes)[uint32_t(fresh)];
    }
    ASSERT(Free(*f, !after));
    if (after) {
        o->next = fresh;
        f->previous = old;
    } else {
        o->previous = fresh;
        f->next = old;
    }
}

}  // namespace

// Receives the four edge crossings of one grid cell. The first branch joins top and left when both
// exist, and the second joins one of them to the lone right or bottom crossing. Crossings only on
// top and right, for example, lie across the upper-right corner and are joined by the second
// branch. A saddle with all four also joins right to bottom, but only while both are still
// unlinked.
void GmMapFrontier::LinkCell(Array<MapFrontierNode>* nodes, int32_t top, int32_t left, int32_t right,
                             int32_t bottom) const {
    if (top >= 0 && left >= 0) {
        Link(nodes, top, left);
    } else if ((top >= 0 || left >= 0) && (right >= 0) != (bottom >= 0)) {
        Link(nodes, top >= 0 ? top : left, right >= 0 ? right : bottom);
    }
    if (right >= 0 && bottom >= 0) {
        const MapFrontierNode& r = (*nodes)[uint32_t(right)];
        const MapFrontierNode& b = (*nodes)[uint32_t(bottom)];
        if (r.previous < 0 && r.next < 0 && b.previous < 0 && b.next < 0)
            Link(nodes, right, bottom);
    }
}

// Samples sit at bounds + cell·(i+1, j+1). Zero-valued buffer entries never give a negative
// product, so no crossing is made on the grid's first row or column.
void GmMapFrontier::TraceContours(uint32_t owner, Array<MapFrontierNode>* nodes, Array<int32_t>* chains) const {
    float bounds[4];
    uint32_t columns = 0, rows = 0;
    if (!GridBounds(bounds, &columns, &rows))
        return;
    // Entry 0 stands for the samples left of the first column (V = 0).
    Array<Sample> buffer(64);
    buffer.Make(columns + 1);
    for (Sample& s : buffer)
        s = {-1, -1, 0, {0, 0}, 0};
    // A node takes the gradient and weight interpolated at t between the two samples and starts
    // unlinked.
    auto made = [&](float x, float y, float t, const Sample& from, const Sample& to) {
        MapFrontierNode n{-1, -1, x, y, {}, 0};
        n.gradient[0] = from.gradient[0] + (to.gradient[0] - from.gradient[0]) * t;
        n.gradient[1] = from.gradient[1] + (to.gradient[1] - from.gradient[1]) * t;
        n.weight = from.weight + (to.weight - from.weight) * t;
        nodes->Add(n);
        return int32_t(nodes->Count() - 1);
    };
    for (uint32_t j = 0; j < rows; ++j) {
        for (uint32_t i = 0; i < columns; ++i) {
            const float x = bounds[0] + m_cell * float(i + 1), y = bounds[1] + m_cell * float(j + 1);
            Sample c{-1, -1, 0, {0, 0}, 0};
            c.value = Evaluate(owner, x, y, c.gradient, &c.weight);
            // The upper sample is read before buffer[i+1] takes this sample at the end of the
            // step.
            const Sample up = buffer[i + 1];  // still the row above
            const Sample& left = buffer[i];   // already this row's
            if (up.value * c.value < 0) {
                // Linear zero crossing: up 0.2 and c −0.6 give t = 0.25, placing the node a
                // quarter cell below up.
                const float t = up.value / (up.value - c.value);
                c.right = made(x, y - (1 - t) * m_cell, t, up, c);
            }
            if (left.value * c.value < 0) {
                const float t = left.value / (left.value - c.value);
                c.bottom = made(x - (1 - t) * m_cell, y, t, left, c);
            }
            LinkCell(nodes, up.bottom, left.right, c.right, c.bottom);
            // Each cell with a new crossing records one of its nodes as a candidate. UniqueChains
            // folds the many candidates per chain into one.
            if (c.bottom >= 0 || c.right >= 0)
                chains->Add(c.bottom >= 0 ? c.bottom : c.right);
            buffer[i + 1] = c;
        }
    }
}

// Maps each candidate to its chain's representative: an open chain's first node, or a ring's
// lowest index. Sorting and removing duplicates then leaves each chain once.
void GmMapFrontier::UniqueChains(const Array<MapFrontierNode>& nodes, Array<int32_t>* chains) const {
    for (int32_t& entry : *chains) {
        int32_t n = entry, lowest = entry;
        for (;;) {
            const int32_t previous = nodes[uint32_t(n)].previous;
            if (previous < 0) {
                lowest = n;  // an open chain's start
                break;
            }
            n = previous;
            if (n == entry)
                break;  // a ring: its lowest node stands for it
            lowest = std::min(lowest, n);
        }
        entry = lowest;
    }
    std::sort(chains->begin(), chains->end());
    chains->SetCount(uint32_t(std::unique(chains->begin(), chains->end()) - chains->begin()));
}

// Walks each chain along next links and makes one quad per segment, inner edge on the nodes and
// outer edge kRibbonWidth against the gradient. u grows by length/width·textureScale. With width
// 32, length 16 and scale 0.5, u advances 0.25.
HHandle GmMapFrontier::BuildRibbons(const MapFrontierRegion& region, const Array<MapFrontierNode>& nodes,
                                    const Array<int32_t>& chains, uint32_t* vertexCount) const {
    Array<RibbonVertex> vertices(256);
    Array<uint16_t> indices(384);
    bool limited = false;
    struct Side {
        float inner[2], outer[2], centre[2];
        uint32_t alpha;
    };
    auto side = [&](const MapFrontierNode& n) {
        Side s{};
        float g = std::sqrt(n.gradient[0] * n.gradient[0] + n.gradient[1] * n.gradient[1]);
        float nx = g > 0 ? -kRibbonWidth * n.gradient[0] / g : 0, ny = g > 0 ? -kRibbonWidth * n.gradient[1] / g : 0;
        s.inner[0] = n.x, s.inner[1] = n.y;
        s.outer[0] = n.x + nx, s.outer[1] = n.y + ny;
        s.centre[0] = n.x + nx / 2, s.centre[1] = n.y + ny / 2;
        s.alpha = RampAlpha(n.weight);
        return s;
    };
    auto add = [&](const Side& s, float u) {
        const uint32_t colour = s.alpha << 24 | 0xFFFFFF;
        vertices.Add({s.outer[0], s.outer[1], 0, colour, u, 1});
        vertices.Add({s.inner[0], s.inner[1], 0, colour, u, 0});
    };
    for (int32_t start : chains) {
        float u = 0;
        bool restart = true;
        for (int32_t p = start; p >= 0;) {
            const int32_t next = nodes[uint32_t(p)].next;
            if (next < 0)
                break;
            if (u > kUWrap)
                u -= kUWrap, restart = true;
            else if (u < -kUWrap)
                u += kUWrap, restart = true;
            const Side a = side(nodes[uint32_t(p)]), b = side(nodes[uint32_t(next)]);
            const float midOuter[2] = {(a.outer[0] + b.outer[0]) / 2, (a.outer[1] + b.outer[1]) / 2};
            const float midInner[2] = {(a.inner[0] + b.inner[0]) / 2, (a.inner[1] + b.inner[1]) / 2};
            const float width = std::hypot(midOuter[0] - midInner[0], midOuter[1] - midInner[1]);
            const float length = std::hypot(b.centre[0] - a.centre[0], b.centre[1] - a.centre[1]);
            const float uNext = u + (width > 0 ? length / width : 0) * region.textureScale;
            // A segment transparent at both ends is skipped and breaks the strip, so the next
            // drawn segment starts a new vertex pair.
            if (a.alpha || b.alpha) {
                // Stops the current chain. Later chains hit the same check, so the geoset keeps
                // only what fit.
                if (vertices.Count() + 4 > kVertexLimit) {
                    limited = true;
                    break;
                }
                if (restart)
                    add(a, u);
                add(b, uNext);
                const uint16_t n = uint16_t(vertices.Count());
                // The last four vertices are a's outer and inner, then b's outer and inner. They
                // make two triangles sharing the a-inner/b-outer diagonal.
                const uint16_t tri[6] = {uint16_t(n - 4), uint16_t(n - 3), uint16_t(n - 2),
                                         uint16_t(n - 2), uint16_t(n - 3), uint16_t(n - 1)};
                indices.AddRange(tri, 6);
                restart = false;
            } else {
                restart = true;
            }
            u = uNext;
            p = next;
            if (p == start)
                break;  // round a ring once
        }
    }
    if (limited)
        LogPrintfA(2, "GmMapFrontier::GetRegionModel(): region %u has more ribbon than one geoset holds; cut short",
                   region.owner);
    *vertexCount = vertices.Count();
    // Null when no segment was drawn, either because there were no chains or because every segment
    // was transparent.
    if (indices.Empty())
        return nullptr;
    return GrGeosetCreate(vertices.Count(), kRibbonFormat, vertices.Data(), indices.Count(), indices.Data(), 0);
}

// Creates the region on first use. The returned handle is a new one the caller closes, and the
// region keeps its own.
HGrModel GmMapFrontier::GetRegionModel(uint32_t owner) {
    MapFrontierRegion* r = Region(owner);
    const uint32_t index = uint32_t(r - m_regions.Data());
    if (r->dirty) {
        HandleCloseIfSet(r->model);
        r->model = nullptr;
        // Cleared before the build, so a region with no points or no drawn segment reports zero
        // vertices.
        m_vertexCounts[index] = 0;
        // A region without a material gets a solid one whose colour has top byte 0x80 and random
        // low 24 bits.
        if (!r->material)
            r->material = GrBuildSolidMaterial(0x80000000u | (RandomU32() & 0xFFFFFF), kMaterialFlags, 0);
        if (!m_points.Empty()) {
            Array<MapFrontierNode> nodes(256);
            Array<int32_t> chains(64);
            TraceContours(owner, &nodes, &chains);
            UniqueChains(nodes, &chains);
            HHandle geoset = BuildRibbons(*r, nodes, chains, &m_vertexCounts[index]);
            if (geoset) {
                r->model = GrModelCreate(1, &geoset, &r->material, nullptr, nullptr);
                HandleClose(geoset);
                GrTransformIdentity(kGrTransformWorld);
                GrModelSetTransform(r->model, 0);
            }
        }
        r->dirty = 0;
    }
    return r->model ? HandleDuplicate(r->model) : nullptr;
}

// A linear ramp between the two bounds. With 0.17 and 0.18, a weight of 0.175 gives floor(0.5·255)
// = 127.
uint32_t GmMapFrontier::RampAlpha(float weight) const {
    if (weight <= m_rampLow)
        return 0;
    if (weight >= m_rampHigh)
        return 255;
    return uint32_t(std::floor((weight - m_rampLow) / (m_rampHigh - m_rampLow) * 255));
}

// Unlike GetRegionModel, an unknown owner gives 0 without creating a region.
uint32_t GmMapFrontier::RegionVertexCount(uint32_t owner) const {
    const MapFrontierRegion* r = FindRegion(owner);
    return r ? m_vertexCounts[uint32_t(r - m_regions.Data())] : 0;
}

// ---- The holder ------------------------------------------------------------------

uint32_t MapFrontierOwners(uint32_t world, const uint32_t** owners) {
    *owners = kContestedOwners;
    // owners is set even when the count is zero.
    return world == kMapContestedWorld ? 2 : 0;
}

// Returns a material the caller closes.
HGrMaterial MapFrontierRibbonMaterial(HHandle texture) {
    ASSERT(texture);
    // The texture along the ribbon times the vertex colour, then times the
    // model colour; blended over the map by alpha.
    static const uint32_t kBlends[1] = {7}, kCounts[1] = {2}, kArgs[2] = {0xC03, 0x0C}, kColour[2] = {13, 13},
                          kAlpha[2] = {13, 13}, kStageFlags[2] = {0x2900, 0};
    static const int32_t kNoTransforms[2] = {-1, -1};
    const HGrTexture textures[2] = {texture, nullptr};
    HGrMaterial staged = GrMaterialCreateStaged(1, kBlends, kCounts, 2, kArgs, textures, kColour, kAlpha, kStageFlags,
                                                nullptr, kNoTransforms, kStagedMaterialFlags, 0);
    // Falls back when the staged material cannot be made, there is no device, or preloading it
    // fails.
    if (staged && GrDeviceExists() && GrDevicePreloadMaterial(nullptr, staged))
        return staged;
    HandleCloseIfSet(staged);
    const uint32_t op = 7, stageFlags = 0x142;
    return GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, kMaterialFlags, 0);
}

// Nothing is built here, because the setters only mark regions dirty; models appear when they are
// collected. An owner whose texture fails to load keeps no material and later gets the random
// solid one.
void MapFrontierCreate(MapFrontierHolder* holder, uint32_t world) {
    ASSERT(holder);
    holder->frontier = new GmMapFrontier;
    holder->world = world;
    const uint32_t* owners = nullptr;
    const uint32_t count = MapFrontierOwners(world, &owners);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(owners[i] < 2);
        wchar_t name[4];
        FileIdToName(kOwnerTexture[owners[i]], name);
        HHandle texture = GrTextureLoad(name, 0);
        if (!texture)
            continue;
        HGrMaterial material = MapFrontierRibbonMaterial(texture);
        if (material)
            holder->frontier->SetRegionMaterial(owners[i], material, 2.0f);
        // The region keeps its own reference, so this one is released.
        HandleCloseIfSet(material);
        HandleClose(texture);
    }
    holder->frontier->SetInfluence(20.0f, 500, 1000, 0);
    holder->frontier->SetCellSize(25);
    holder->frontier->SetAlphaRamp(0.17f, 0.18f);
    MapFrontierReloadOwners(holder);
}

void MapFrontierDestroy(MapFrontierHolder* holder) {
    ASSERT(holder);
    // The frontier's destructor closes each region's material and model handles.
    delete holder->frontier;
    holder->frontier = nullptr;
}

// Skips maps outside the table and maps with a zero coordinate on either axis. A map on no side
// loses its point, and any other map sets its point with y negated.
void MapFrontierReloadOwners(MapFrontierHolder* holder) {
    ASSERT(holder && holder->frontier);
    if (holder->world >= kConstMissionWorldCount)
        return;
    uint32_t count = 0;
    const uint32_t* maps = ConstMissionWorldMaps(holder->world, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if (maps[i] >= ConstMissionTable().Count())
            continue;
        const ConstMission::CMap* r = ConstMissionGet(maps[i]);
        if (!r->worldX || !r->worldY)
            continue;
        const uint32_t side = MapGuildRankState(maps[i]);
        if (side == kMapSideNone) {
            holder->frontier->RemovePoint(maps[i]);
        } else {
            const float point[2] = {float(r->worldX), -float(r->worldY)};
            holder->frontier->SetPoint(maps[i], side, point);
        }
    }
}

// One new handle for each owner that has a model; the caller closes them.
void MapFrontierCollectModels(MapFrontierHolder* holder, Array<HGrModel>* out) {
    ASSERT(holder && holder->frontier && out && out->Empty());
    const uint32_t* owners = nullptr;
    const uint32_t count = MapFrontierOwners(holder->world, &owners);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(owners[i] < 2);
        if (HGrModel model = holder->frontier->GetRegionModel(owners[i]))
            out->Add(model);
    }
}
