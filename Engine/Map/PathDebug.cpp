/*
 * Builds the debug model from path map 0 and the obstacle store. Each trapezoid's wall segments
 * become vertical quads that follow the terrain and are batched into geosets, and each circle
 * becomes its own cylinder geoset; every geoset shares one material. PathBuildDebugModel keeps the
 * model in chunk->debugModel and creates, recolours or releases it. The frame op installed by
 * PathRegisterFrameOps hands it on through PathAddDebugModel, and MapTogglePathDebugModel flips it
 * for the map in the map prop slot.
 */
#include "EdError.h"
#include "GrBuild.h"
#include "GrFvf.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Handle.h"
#include "Log.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "PathChunk.h"
#include "Prop.h"
#include <algorithm>
#include <vector>

// The debug view of the path maps: the walls of the ground's path map as
// vertical bands 200 units high around the ground, and each obstacle as a
// short cylinder, all in one solid colour.

constexpr float kPathDebugHalfHeight = 100;
constexpr float kPathDebugAltitudeRadius = 10;
constexpr uint32_t kPathDebugMaxIndices = 60000;
constexpr uint32_t kPathDebugCylinderSides = 16;
constexpr uint32_t kPathDebugStageOp = 7;
constexpr uint32_t kPathDebugTextureFlags = 128;

static void AddWall(Array<PathWallSegment>* walls, float x0, float y0, float x1, float y1) {
    walls->Add({x0, y0, x1, y1});
}

// The parts of one horizontal edge from xl to xr at y that its neighbours
// (their facing edges from nl to nr) leave uncovered.
static void EdgeWalls(Array<PathWallSegment>* walls, float xl, float xr, float y,
                      const PathTrapezoid* const neighbours[2], bool facingLo) {
    // x marks the end of the part covered so far. Each neighbour, left first, covers nl to nr, and
    // any gap before it becomes a wall cut off at xr. Example: xl 0, xr 10 and neighbours 2..4 and
    // 6..12 give walls 0..2 and 4..6; x ends at 12, so no tail is added.
    float x = xl;
    for (uint32_t i = 0; i < 2; ++i) {
        const PathTrapezoid* n = neighbours[i];
        if (!n)
            continue;
        float nl = facingLo ? n->xlLo : n->xlHi;
        float nr = facingLo ? n->xrLo : n->xrHi;
        if (nl > x)
            AddWall(walls, x, y, std::min(nl, xr), y);
        x = std::max(x, nr);
    }
    if (xr > x)
        AddWall(walls, x, y, xr, y);
}

void PathCollectWalls(const PathTrapezoid* t, Array<PathWallSegment>* walls) {
    ASSERT(t && walls);
    // A side is a wall only when it has no portal and its two ends differ. The left side runs lo
    // to hi and the right side hi to lo, so both keep one direction around the trapezoid.
    if (t->leftPortal == kPathNoPortal && (t->xlHi != t->xlLo || t->yHi != t->yLo))
        AddWall(walls, t->xlLo, t->yLo, t->xlHi, t->yHi);
    if (t->rightPortal == kPathNoPortal && (t->xrHi != t->xrLo || t->yHi != t->yLo))
        AddWall(walls, t->xrHi, t->yHi, t->xrLo, t->yLo);
    // Neighbours across y_hi meet this edge with their lo edge, hence true here and false for the
    // lo side.
    EdgeWalls(walls, t->xlHi, t->xrHi, t->yHi, t->hi, true);
    EdgeWalls(walls, t->xlLo, t->xrLo, t->yLo, t->lo, false);
}

static HGrMaterial DebugMaterial(uint32_t colour) {
    // The solid texture feeds a one-stage material, and this function's texture handle is closed
    // once the material is made. Null comes back if either step fails.
    HGrTexture texture = GrBuildSolidTexture(colour, 0);
    if (!texture)
        return nullptr;
    const uint32_t op = kPathDebugStageOp, stageFlags = kPathDebugTextureFlags;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 0, 0);
    HandleClose(texture);
    return material;
}

static float AltitudeAt(float x, float y) {
    return MapGetAltitude(MapPlanePos{x, y, 0, nullptr}, kPathDebugAltitudeRadius);
}

struct PathDebugBuilder {
    std::vector<float> vertices;  // x, y, z
    std::vector<uint16_t> indices;
    std::vector<HHandle> geometry;

    // A failed geoset is dropped together with its pending quads, and the batch still starts over.
    void Flush() {
        if (indices.empty())
            return;
        HGrGeoset geoset = GrGeosetCreate(uint32_t(vertices.size() / 3), GR_FVF_POSITION, vertices.data(),
                                          uint32_t(indices.size()), indices.data(), 0);
        if (geoset)
            geometry.push_back(geoset);
        vertices.clear();
        indices.clear();
    }
    void Quad(const PathWallSegment& s) {
        // Each end stands at its own ground altitude, 100 above and 100 below, so the band tilts
        // with the terrain. The corners run top then bottom at the first end, bottom then top at
        // the second, and split into triangles 0-1-2 and 0-2-3.
        float a0 = AltitudeAt(s.x0, s.y0), a1 = AltitudeAt(s.x1, s.y1);
        uint16_t base = uint16_t(vertices.size() / 3);
        const float quad[4][3] = {{s.x0, s.y0, a0 + kPathDebugHalfHeight},
                                  {s.x0, s.y0, a0 - kPathDebugHalfHeight},
                                  {s.x1, s.y1, a1 - kPathDebugHalfHeight},
                                  {s.x1, s.y1, a1 + kPathDebugHalfHeight}};
        for (const auto& v : quad)
            vertices.insert(vertices.end(), v, v + 3);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(base + i));
        // Indices are 16-bit, so batches are capped. The flush comes on the quad that passes 60000
        // indices: the 10001st quad gives 60006 indices over 40004 vertices, still under 65536.
        if (indices.size() > kPathDebugMaxIndices)
            Flush();
    }
};

static HGrModel BuildDebugModel(const PathChunk* chunk, HGrMaterial material) {
    PathDebugBuilder builder;
    const PathMap& ground = chunk->set->maps[0];
    Array<PathWallSegment> walls(16);
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
        walls.Clear();
        PathCollectWalls(&ground.trapezoids[i], &walls);
        for (const PathWallSegment& s : walls)
            builder.Quad(s);
    }
    // Flushed before the cylinders so that the last batch of walls reaches the model.
    builder.Flush();
    const PathObstacleStore& obstacles = chunk->set->obstacles;
    for (uint32_t i = 0; i < obstacles.circleCount; ++i) {
        const PathObstacleCircle& c = obstacles.circles[i];
        float a = AltitudeAt(c.x, c.y);
        // The cylinder spans from 100 below the ground altitude up to it.
        HGrGeoset cylinder = GrBuildCylinderGeoset(c.x, c.y, a - kPathDebugHalfHeight, a, c.radius,
                                                   kPathDebugCylinderSides);
        if (cylinder)
            builder.geometry.push_back(cylinder);
    }
    HGrModel model = nullptr;
    if (!builder.geometry.empty()) {
        std::vector<HGrMaterial> materials(builder.geometry.size(), material);
        model = GrModelCreate(uint32_t(builder.geometry.size()), builder.geometry.data(), materials.data(), nullptr,
                              nullptr);
        if (model) {
            GrTransformIdentity(2);
            GrModelSetTransform(model, 0);
        }
    }
    // The builder's geoset handles are closed whether or not a model was made.
    for (HHandle geometry : builder.geometry)
        HandleClose(geometry);
    return model;
}

void PathBuildDebugModel(PathChunk* chunk, uint32_t build, uint32_t colour) {
    ASSERT(chunk);
    if (!build) {
        HandleCloseIfSet(chunk->debugModel);
        chunk->debugModel = nullptr;
        return;
    }
    if (!chunk->set->maps.Count())
        return;
    HGrMaterial material = DebugMaterial(colour);
    if (!material) {
        LogPrintfA(2, "PathBuildDebugModel(): no material of colour %#x", colour);
        return;
    }
    // An existing model is only recoloured. Its walls and cylinders are not rebuilt, so they keep
    // the shape the path maps had when it was built.
    if (chunk->debugModel)
        GrModelSetMaterialAll(chunk->debugModel, material);
    else
        chunk->debugModel = BuildDebugModel(chunk, material);
    HandleClose(material);
}

void PathAddDebugModel(const PathChunk* chunk, Array<HGrModel>* list) {
    ASSERT(chunk && list);
    if (chunk->debugModel)
        list->Add(chunk->debugModel);
}

static void FrameAddDebugModel(MapRecord* map, Array<HGrModel>* list) {
    if (map->path)
        PathAddDebugModel(map->path, list);
}

void PathRegisterFrameOps() {
    MapFrameGetOps()->pathAddDebugModel = FrameAddDebugModel;
}

void MapTogglePathDebugModel(uint32_t colour) {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // callers ask MapIsLoaded first
    if (!map->path)
        return;
    // An existing model is released; otherwise one is built in colour.
    PathBuildDebugModel(map->path, map->path->debugModel ? 0 : 1, colour);
}
