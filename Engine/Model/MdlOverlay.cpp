/*
 * Builds a second graphics model for a model instance that draws data the normal model does not
 * show: normal lines, vertex group colours, bounds cylinders, a light column, sound emitters,
 * collision hulls, and obstacle walls and markers. Geosets made from records of the shared
 * geometry are built once per geometry and kept in a MdlOverlayGeosets hung on
 * ModelGeometry::overlay, so instances only assemble or clone a model around them. MdlBuildOverlay
 * reads collision data on first need, assembles the model and stores it in grModel2. MdlSetOverlay
 * and MdlRebuildOverlay close the old model before building, and MdlOverlayFreeGeometry releases
 * the shared geosets. Hull faces come from clipping each plane of a shape against the others, and
 * obstacle records are walked as chains of segments and single points.
 */
#include "MdlOverlay.h"
#include "EdError.h"
#include "File.h"
#include "GrBuild.h"
#include "GrTransform.h"
#include "Log.h"
#include "Mem.h"
#include "MdlApi.h"
#include "MdlChunkLocal.h"
#include <cmath>
#include <cstring>

// Overlay models: a second graphics model of an instance that shows data
// the model file keeps out of sight. The geosets made from the shared
// records are kept on the geometry, so every instance showing the same
// overlay shares them.

struct MdlOverlayGeosets {
    // Indexed like g->geosets and filled once by BuildLines; shared by every instance of the
    // geometry and closed only in MdlOverlayFreeGeometry.
    Array<HGrGeoset> normals;  // per geoset record, null where none was made
    Array<HGrGeoset> groups;
    // Set before the geosets are built, so a geometry whose records gave nothing is not rebuilt on
    // every call.
    bool normalsMade = false, groupsMade = false;
    bool hullsRead = false;  // the file was asked, whatever it gave
    // Parallel with hullColours; a shape that gave no triangles adds to neither, so positions here
    // do not match shape numbers.
    Array<HGrGeoset> hulls;
    Array<uint32_t> hullColours;
    bool obstaclesRead = false;
    // Index 0 is drawn red and index 1 green by AddCollision.
    HGrGeoset walls[2] = {};    // obstacle kind 0, other kinds
    HGrGeoset markers[3] = {};  // strips of kind 0, of other kinds, points
};

namespace {

constexpr uint32_t kCylinderSides = 30;
constexpr float kNormalLength = 4.0f;
// Half the side of the square each hull face is cut from, so a face no other plane closes reaches
// this far from its centre.
constexpr float kHullHalfSize = 100000.0f;
// Signed distances within this of zero count as on the clipping plane, so near-touching vertices
// are neither dropped nor split.
constexpr double kClipTolerance = 1e-8;
constexpr float kPlaneTolerance = 0.01f;
constexpr GrFvf kHullFormat = GR_FVF_POSITION | GR_FVF_NORMAL | GrFvfTexcoord(0);  // 261
constexpr GrFvf kGroupFormat = GR_FVF_POSITION | GR_FVF_MATRIX_INDEX | GR_FVF_COLOR;  // 11
// Radius float at offset 8, then position as three signed 16-bit values at 12, 14 and 16.
constexpr uint32_t kSoundRecordSize = 18;
constexpr uint32_t kMaxVertices = 65536;  // what 16-bit indices reach

// Blue in the low byte and alpha in the high byte; for example Bgra(0, 255, 0, 96) is 0x6000FF00.
uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector stays zero instead of dividing by zero, so a degenerate direction gives zero
// offsets.
V3 Normalise(V3 a) {
    const double l = std::sqrt(Dot(a, a));
    return l > 0.0 ? a * (1.0 / l) : V3{0.0, 0.0, 0.0};
}
V3 PlaneNormal(const float p[4]) { return {p[0], p[1], p[2]}; }

// Allocated zeroed on first use by any overlay path and kept until MdlOverlayFreeGeometry; readers
// that must not allocate use g->overlay directly.
MdlOverlayGeosets* GeometrySide(ModelGeometry* g) {
    if (!g->overlay)
        g->overlay = new (MEM_ALLOC(sizeof(MdlOverlayGeosets), kMemZero)) MdlOverlayGeosets{};
    return g->overlay;
}

HGrMaterial Solid(uint32_t colour, uint32_t materialFlags) { return GrBuildSolidMaterial(colour, materialFlags, 0); }

// The instance's parts with the geoset parts replaced: by the overlay
// geoset of each record where one was made, else the geoset itself with
// its material from the opaque set. Emitter, cloth, lightning and streak
// parts keep what the instance's model gives them.
HGrModel ReplaceGeosetParts(ModelInstance* m, const Array<HGrGeoset>& made, HGrMaterial material) {
    if (!m->grModel || !(m->flags & kMdlBuilt) || !m->opaqueSet)
        return nullptr;
    HGrModel model = GrModelClone(m->grModel);
    const ModelGeometry* g = m->geometry;
    for (uint32_t p = 0; p < g->geosets.Count(); ++p) {
        if (p < made.Count() && made[p]) {
            GrModelSetPartGeometry(model, p, made[p]);
            GrModelSetMaterial(model, p, material);
            continue;
        }
        const uint32_t index = MdlPartMaterial(g, p);
        if (index < m->opaqueSet->count && m->opaqueSet->materials[index])
            GrModelSetMaterial(model, p, m->opaqueSet->materials[index]);
    }
    return model;
}

// A line along the vector at offset of every vertex: the vertex and its
// copy moved by kNormalLength along it (down where there is none).
HGrGeoset NormalLines(const IMdl::CGeoset& r) {
    // Header slot 5 holds the vertex format and slot 4 the vertex count; slots 6 and 7 are the
    // group and palette counts handed on to the new geoset.
    const GrFvf format = r.head[5];
    const uint32_t count = r.head[4];
    if (!(format & GR_FVF_POSITION) || !count)
        return nullptr;
    const uint32_t stride = r.vertexSize;
    const GrFvf along[3] = {GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BINORMAL};
    // One line is always drawn along the normal, or straight down without one, plus one per
    // tangent or binormal present. With normal and tangent that is 2 lines, so 16384 vertices make
    // exactly 65536 line vertices and 16385 are refused.
    uint32_t lines = 1;
    for (uint32_t k = 1; k < 3; ++k)
        lines += (format & along[k]) ? 1 : 0;
    if (uint64_t(count) * lines * 2 > kMaxVertices) {
        LogPrintfA(2, "MdlBuildOverlay(): a geoset of %u vertices has too many for its normal lines", count);
        return nullptr;
    }
    Array<uint8_t> vertices;
    Array<uint16_t> indices;
    uint32_t next = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        // Pass 0 runs even without a normal so the downward line is drawn; passes 1 and 2 need
        // their vector in the format.
        if (k > 0 && !(format & along[k]))
            continue;
        const bool has = (format & along[k]) != 0;
        const uint32_t offset = has ? GrFvfOffset(format, along[k]) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* v = r.vertices + uint64_t(i) * stride;
            uint8_t* out = vertices.Grow(2 * stride);
            // Both ends keep the whole source vertex, groups included, so the lines follow the
            // model's bones; only the far end's position is moved.
            memcpy(out, v, stride);
            memcpy(out + stride, v, stride);
            float p[3], n[3] = {0.0f, 0.0f, -1.0f};
            // The position is taken from the vertex's first three floats.
            memcpy(p, v, sizeof p);
            if (has)
                memcpy(n, v + offset, sizeof n);
            for (int c = 0; c < 3; ++c)
                p[c] += kNormalLength * n[c];
            memcpy(out + stride, p, sizeof p);
            // Each vertex pair gets three indices, its second vertex repeated.
            indices.Add(uint16_t(next));
            indices.Add(uint16_t(next + 1));
            indices.Add(uint16_t(next + 1));
            next += 2;
        }
    }
    return GrGeosetCreateEx(next, format, vertices.Data(), indices.Count(), indices.Data(), r.head[6], r.groups,
                            r.head[7], r.palette, 0);
}

// Every vertex coloured by how many bones its group follows.
HGrGeoset GroupColours(const IMdl::CGeoset& r) {
    const GrFvf format = r.head[5];
    const uint32_t count = r.head[4];
    if (!(format & GR_FVF_POSITION) || !count)
        return nullptr;
    const uint32_t groupOffset = (format & GR_FVF_MATRIX_INDEX) ? GrFvfOffset(format, GR_FVF_MATRIX_INDEX) : 0;
    struct Vertex {
        float p[3];
        uint32_t group;
        uint32_t colour;
    };
    // The struct is passed as raw vertex bytes, so it must stay 20 bytes without padding.
    static_assert(sizeof(Vertex) == 20);
    Array<Vertex> vertices;
    vertices.Make(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* v = r.vertices + uint64_t(i) * r.vertexSize;
        Vertex& out = vertices[i];
        memcpy(out.p, v, sizeof out.p);
        out.group = (format & GR_FVF_MATRIX_INDEX) ? MdlGet32(v + groupOffset) : 0;
        const uint32_t t = out.group < r.head[6] ? r.groups[out.group] : 0;
        out.colour = MdlVertexGroupColour(t);
    }
    return GrGeosetCreateEx(count, kGroupFormat, vertices.Data(), r.head[1], const_cast<uint16_t*>(r.levels[0]),
                            r.head[6], r.groups, r.head[7], r.palette, 0);
}

// Builds the per-geometry list once for the chosen kind, then clones the instance's model around
// it. Vertex groups get the defaults' effectMissing material and normals the line material.
HGrModel BuildLines(ModelInstance* m, bool groups) {
    ModelGeometry* g = m->geometry;
    MdlOverlayGeosets* side = GeometrySide(g);
    Array<HGrGeoset>& made = groups ? side->groups : side->normals;
    bool& done = groups ? side->groupsMade : side->normalsMade;
    if (!done) {
        done = true;
        made.Make(g->geosets.Count());
        for (uint32_t k = 0; k < g->geosets.Count(); ++k)
            made[k] = groups ? GroupColours(g->geosets[k]) : NormalLines(g->geosets[k]);
    }
    const MdlTexDefaults* defaults = MdlTexGetDefaults();
    ASSERT(defaults);  // built instances made them
    HGrModel model = ReplaceGeosetParts(m, made, groups ? defaults->effectMissing : defaults->line);
    // Marks that the overlay stands in for the model rather than adding to it; CloseOverlay clears
    // the mark.
    if (model)
        m->flags |= kMdlOverlayReplaces;
    return model;
}

// Heights of a bounds record: radius x; (y, z or 0) when y is not
// negative, else (0, y).
HGrModel BuildBoundsCylinder(const ModelData* d, uint32_t which) {
    const float* b = d->bounds[which];
    // A non-finite record makes no model; MdlBuildOverlay still reports the kind as handled.
    if (!std::isfinite(b[0]) || !std::isfinite(b[1]) || !std::isfinite(b[2])) {
        LogPrintfA(2, "MdlBuildOverlay(): bounds record %u is not a cylinder", which);
        return nullptr;
    }
    float h1 = 0.0f, h2 = b[1];
    if (b[1] >= 0.0f) {
        h1 = b[1];
        h2 = b[2] > 0.0f ? b[2] : 0.0f;
    }
    HGrMaterial grey = Solid(Bgra(128, 128, 128, 128), 0);
    HGrModel model = GrBuildCylinderModel(0.0f, 0.0f, -h1, -h2, b[0], kCylinderSides, grey);
    HandleClose(grey);
    ASSERT(model);  // the builder refuses nothing
    // The identity world transform is pushed and popped around the call so it does not stay on the
    // caller's world transform stack.
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    GrTransformPop(kGrTransformWorld, 1);
    return model;
}

// One fixed vertical column at the model's origin whenever the geometry has any lights; the
// lights' own positions are not read.
HGrModel BuildLightColumn(const ModelGeometry* g) {
    if (!g->lightCount)
        return nullptr;
    HGrMaterial material = Solid(Bgra(0, 255, 255, 168), 256);
    HGrModel model = GrBuildCylinderModel(0.0f, 0.0f, -5000.0f, 5000.0f, 100.0f, kCylinderSides, material);
    HandleClose(material);
    return model;
}

HGrModel BuildSoundEmitters(const ModelData* d) {
    const uint32_t n = d->soundCount;
    if (!n)
        return nullptr;
    // The emitter records follow a block of 4 bytes per emitter.
    const uint8_t* records = d->soundBytes.Data() + 4 * n;
    Array<HHandle> parts;
    Array<HGrMaterial> materials;
    HGrMaterial box = Solid(Bgra(255, 0, 0, 168), 0x180);
    HGrMaterial range = Solid(Bgra(0, 255, 0, 127), 0x140);
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* r = records + kSoundRecordSize * k;
        const float x = float(int16_t(MdlGet16(r + 12))), y = float(int16_t(MdlGet16(r + 14))),
                    z = float(int16_t(MdlGet16(r + 16)));
        float radius = MdlGetF32(r + 8);
        if (!std::isfinite(radius) || radius < 0.0f) {
            LogPrintfA(2, "MdlBuildOverlay(): sound emitter %u has a range that is not a distance", k);
            continue;
        }
        // A zero range is drawn as 1080 units; a negative or non-finite one skips only that
        // emitter.
        if (radius == 0.0f)
            radius = 1080.0f;
        // A 10-unit box at the emitter and a range cylinder reaching 50 units below it; all boxes
        // share one material and all ranges another.
        parts.Add(GrBuildBoxGeoset(Vec3{x - 5, y - 5, z - 5}, Vec3{x + 5, y + 5, z + 5}));
        materials.Add(box);
        parts.Add(GrBuildCylinderGeoset(x, y, z, z - 50.0f, radius, kCylinderSides));
        materials.Add(range);
    }
    // Null when every emitter was skipped; the part and material handles are closed here once the
    // model is made.
    HGrModel model = parts.Empty() ? nullptr
                                   : GrModelCreate(parts.Count(), parts.Data(), materials.Data(), nullptr, nullptr);
    for (HHandle h : parts)
        HandleClose(h);
    HandleClose(box);
    HandleClose(range);
    return model;
}

// Leaves grModel2 null, which MdlBuildOverlay asserts before building again.
void CloseOverlay(ModelInstance* m) {
    HandleCloseIfSet(m->grModel2);
    m->grModel2 = nullptr;
    m->flags &= ~kMdlOverlayReplaces;
}

}  // namespace

uint32_t MdlVertexGroupColour(uint32_t t) {
    // The shift cycles every four entries: t = 1 gives 0xFF000000 and so white, t = 2 gives
    // 0xFFFF0000, t = 3 0xFF00FF00, t = 4 and t = 0 (shift wraps to 24) 0xFF0000FF, and t = 5 is
    // white again.
    const uint32_t shift = (t * 8u - 8u) % 32u;
    const uint32_t colour = 0xFF000000u | (0xFF000000u >> shift);
    return colour == 0xFF000000u ? 0xFFFFFFFFu : colour;
}

uint32_t MdlHullColour(uint32_t flags) {
    // Only flags of 0 are opaque. Bits are tested in order, so bit 1 wins over the rest: flags 5
    // is green and 96 alpha. The exact value 12 is tested before bits 4 and 8, which it also
    // holds.
    const uint32_t alpha = flags ? 96 : 255;
    if (flags & 1)
        return Bgra(0, 255, 0, alpha);
    if (flags & 2)
        return Bgra(0, 0, 255, alpha);
    if (flags == 12)
        return Bgra(207, 96, 96, alpha);
    if (flags & 4)
        return Bgra(255, 255, 0, alpha);
    if (flags & 8)
        return Bgra(0, 255, 255, alpha);
    return Bgra(0, 0, 0, alpha);
}

// A plane is n·p + d with the inside where n·p + d ≤ 0. A large square on the face's plane,
// centred at -d·n, is clipped by every other plane in turn. False means only that the face's plane
// was rejected; a face clipped to nothing returns true with nothing added.
bool MdlHullFace(const float (*planes)[4], uint32_t count, uint32_t face, Array<float>* out, const char* caller) {
    ASSERT(planes && face < count && out && caller);
    const V3 n = PlaneNormal(planes[face]);
    const double d = planes[face][3];
    const V3 c = n * -d;
    // A normal that is not unit length puts the face's point off its plane.
    if (!(std::fabs(Dot(n, c) + d) <= kPlaneTolerance)) {
        LogPrintfA(2, "%s(): hull plane %u is not a plane (normal %g %g %g); skipped", caller, face, n.x, n.y, n.z);
        return false;
    }
    // A near-vertical normal is crossed with x instead, so the cross product never comes near
    // zero.
    const V3 axis = std::fabs(n.z) > 0.95 ? V3{1.0, 0.0, 0.0} : V3{0.0, 0.0, -1.0};
    const V3 u = Normalise(Cross(axis, n)) * kHullHalfSize;
    const V3 v = Normalise(Cross(n, u)) * kHullHalfSize;
    Array<V3> polygon;
    polygon.Add(c - v + u);
    polygon.Add(c + v + u);
    polygon.Add(c + v - u);
    polygon.Add(c - v - u);

    Array<V3> clipped;
    Array<double> g;
    for (uint32_t k = 0; k < count && !polygon.Empty(); ++k) {
        if (k == face)
            continue;
        const V3 pn = PlaneNormal(planes[k]);
        const double pd = planes[k][3];
        g.Clear();
        bool dropped = false, inside = false;
        for (const V3& p : polygon) {
            // Positive means inside this plane, negative outside.
            const double gi = -(Dot(pn, p) + pd);
            g.Add(gi);
            dropped |= gi < -kClipTolerance;
            inside |= gi > kClipTolerance;
        }
        // No vertex outside means this plane does not cut the face.
        if (!dropped)
            continue;
        // Vertices outside and none inside: the face lies beyond this plane and is empty.
        if (!inside) {
            polygon.Clear();
            break;
        }
        clipped.Clear();
        const uint32_t n2 = polygon.Count();
        for (uint32_t i = 0; i < n2; ++i) {
            const uint32_t j = (i + 1) % n2;
            // Vertices inside or on the plane are kept; an edge that crosses gets its cut point at
            // t = g[i] / (g[i] - g[j]), so g values 3 and -1 cut three quarters along.
            if (g[i] >= -kClipTolerance)
                clipped.Add(polygon[i]);
            const bool cross = (g[i] > kClipTolerance && g[j] < -kClipTolerance) ||
                               (g[i] < -kClipTolerance && g[j] > kClipTolerance);
            if (cross)
                clipped.Add(polygon[i] + (polygon[j] - polygon[i]) * (g[i] / (g[i] - g[j])));
        }
        polygon.Clear();
        for (const V3& p : clipped)
            polygon.Add(p);
    }
    // Clipped vertices are written as float x, y, z triples after the work in doubles.
    for (const V3& p : polygon) {
        out->Add(float(p.x));
        out->Add(float(p.y));
        out->Add(float(p.z));
    }
    return true;
}

// Each vertex takes 8 floats: position, the face's plane normal, then two zeros. Faces keep their
// own vertices, so shading is flat. A face of k vertices becomes a fan of k - 2 triangles; a
// pentagon at base b gives (b, b+1, b+2), (b, b+2, b+3), (b, b+3, b+4).
void MdlHullMesh(const float (*planes)[4], uint32_t count, Array<float>* vertices, Array<uint16_t>* indices,
                 const char* caller) {
    ASSERT(planes && vertices && indices && caller);
    Array<float> face;
    for (uint32_t f = 0; f < count; ++f) {
        face.Clear();
        if (!MdlHullFace(planes, count, f, &face, caller))
            continue;
        const uint32_t k = face.Count() / 3;
        const uint32_t base = vertices->Count() / 8;
        // Faces under three vertices, or that would pass what 16-bit indices reach, are left out
        // whole while later faces are still tried.
        if (k < 3 || base + k > kMaxVertices)
            continue;
        for (uint32_t i = 0; i < k; ++i) {
            float* v = vertices->Grow(8);
            memcpy(v, &face[3 * i], 3 * sizeof(float));
            for (int c = 0; c < 3; ++c)
                v[3 + c] = planes[f][c];
            v[6] = v[7] = 0.0f;
        }
        for (uint32_t i = 2; i < k; ++i) {
            indices->Add(uint16_t(base));
            indices->Add(uint16_t(base + i - 1));
            indices->Add(uint16_t(base + i));
        }
    }
}

namespace {

// Read from 16-byte records: flags in byte 1, kind in byte 2 and a float position at 4, 8 and 12.
struct Obstacle {
    uint32_t flags, kind;
    float p[3];
};

Obstacle ReadObstacle(const uint8_t* r) {
    return {r[1], r[2], {MdlGetF32(r + 4), MdlGetF32(r + 8), MdlGetF32(r + 12)}};
}

void AddQuad(MdlObstacleMesh* mesh, const float (*corners)[3], const uint16_t (*triangles)[3]) {
    const uint32_t base = mesh->vertices.Count() / 3;
    // A quad that would pass the 16-bit index range is dropped whole, so no triangle refers to a
    // missing vertex.
    if (base + 4 > kMaxVertices)
        return;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            mesh->vertices.Add(corners[i][c]);
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < 3; ++c)
            mesh->indices.Add(uint16_t(base + triangles[t][c]));
}

// Calls segment(a, b) for every segment and point(a) for every point
// record. A chain ends at a record with bit 1, which is drawn to and
// stepped over.
template <class Segment, class Point>
void Walk(const uint8_t* records, uint32_t count, const char* caller, Segment&& segment, Point&& point) {
    ASSERT(records || !count);
    for (uint32_t i = 0; i < count;) {
        const Obstacle a = ReadObstacle(records + 16 * i);
        // Records 0, 0, 2, 1 by flags give segments (0, 1) and (1, 2), then a jump over record 2
        // to record 3, which is a point.
        if (a.flags & 1) {
            point(a);
            ++i;
            continue;
        }
        // A segment start with no record after it ends the walk.
        if (i + 1 >= count) {
            LogPrintfA(2, "%s(): obstacle record %u starts a segment with no record after it", caller, i);
            return;
        }
        const Obstacle b = ReadObstacle(records + 16 * (i + 1));
        segment(a, b);
        i += (b.flags & 2) ? 2 : 1;
    }
}

}  // namespace

// Each segment becomes a vertical quad between its ends: kind 0 spans 100 below to 100 above the
// points, other kinds 25 below to the points' height. Point records add nothing here.
void MdlObstacleWalls(const uint8_t* records, uint32_t count, MdlObstacleMesh walls[2], const char* caller) {
    ASSERT(walls && caller);
    static const uint16_t kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    Walk(
        records, count, caller,
        [&](const Obstacle& a, const Obstacle& b) {
            const bool first = a.kind == 0;
            const float below = first ? 100.0f : 25.0f, above = first ? 100.0f : 0.0f;
            const float corners[4][3] = {{a.p[0], a.p[1], a.p[2] - below},
                                         {a.p[0], a.p[1], a.p[2] + above},
                                         {b.p[0], b.p[1], b.p[2] + above},
                                         {b.p[0], b.p[1], b.p[2] - below}};
            AddQuad(&walls[first ? 0 : 1], corners, kTriangles);
        },
        [](const Obstacle&) {});
}

// Segments become flat strips across the horizontal direction, 20 units wide for kind 0 and 10
// otherwise; points become 40-unit squares in markers[2].
void MdlObstacleMarkers(const uint8_t* records, uint32_t count, MdlObstacleMesh markers[3], const char* caller) {
    ASSERT(markers && caller);
    Walk(
        records, count, caller,
        [&](const Obstacle& a, const Obstacle& b) {
            // The corners alternate sides, so the two triangles share the edge from corner 1 to
            // corner 2.
            static const uint16_t kTriangles[2][3] = {{0, 1, 2}, {1, 2, 3}};
            const bool first = a.kind == 0;
            // Height is left out of the direction, so a segment whose ends share x and y gives a
            // zero direction and a strip of no width.
            const V3 d = Normalise(V3{double(b.p[0]) - a.p[0], double(b.p[1]) - a.p[1], 0.0});
            const double width = first ? 10.0 : 5.0;
            // For a = (0, 0, 0), b = (10, 0, 0) and kind 0, d = (1, 0, 0), so wx = 0 and wy = 10,
            // and the corners lie at y = -10 and +10 along the segment.
            const float wx = float(-d.y * width), wy = float(d.x * width);
            const float corners[4][3] = {{a.p[0] - wx, a.p[1] - wy, a.p[2]},
                                         {a.p[0] + wx, a.p[1] + wy, a.p[2]},
                                         {b.p[0] - wx, b.p[1] - wy, b.p[2]},
                                         {b.p[0] + wx, b.p[1] + wy, b.p[2]}};
            AddQuad(&markers[first ? 0 : 1], corners, kTriangles);
        },
        [&](const Obstacle& a) {
            static const uint16_t kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
            const float corners[4][3] = {{a.p[0] - 20, a.p[1] - 20, a.p[2]},
                                         {a.p[0] + 20, a.p[1] - 20, a.p[2]},
                                         {a.p[0] + 20, a.p[1] + 20, a.p[2]},
                                         {a.p[0] - 20, a.p[1] + 20, a.p[2]}};
            AddQuad(&markers[2], corners, kTriangles);
        });
}

namespace {

// An empty mesh gives null, which OverlayParts::Add leaves out.
HGrGeoset MeshGeoset(const MdlObstacleMesh& mesh) {
    if (mesh.vertices.Empty())
        return nullptr;
    return GrGeosetCreate(mesh.vertices.Count() / 3, GR_FVF_POSITION, const_cast<float*>(mesh.vertices.Data()),
                          mesh.indices.Count(), const_cast<uint16_t*>(mesh.indices.Data()), 0);
}

// Parts and their materials and colours, gathered for one overlay model.
struct OverlayParts {
    Array<HHandle> geometry;
    Array<HGrMaterial> materials;
    Array<uint32_t> colours;
    // Null parts are skipped so the three arrays stay the same length for GrModelCreate.
    void Add(HHandle part, HGrMaterial material, uint32_t colour) {
        if (!part)
            return;
        geometry.Add(part);
        materials.Add(material);
        colours.Add(colour);
    }
    // Null when no part was added, for example when a model has no collision data.
    HGrModel Create() const {
        return geometry.Empty() ? nullptr
                                : GrModelCreate(geometry.Count(), geometry.Data(), materials.Data(), nullptr,
                                                colours.Data());
    }
};

constexpr uint32_t kWhite = 0xFFFFFFFF;

// The geometry's own collision geosets are drawn translucent blue, with the kind 0 obstacle walls
// red and the others green.
void AddCollision(const ModelGeometry* g, const MdlOverlayGeosets* side, const MdlTexDefaults* defaults,
                  OverlayParts* parts) {
    for (HGrGeoset h : g->collision)
        parts->Add(h, defaults->translucentBlueMaterial, kWhite);
    parts->Add(side->walls[0], defaults->translucentRedMaterial, kWhite);
    parts->Add(side->walls[1], defaults->translucentGreenMaterial, kWhite);
}

void AddHulls(const MdlOverlayGeosets* side, const MdlTexDefaults* defaults, OverlayParts* parts) {
    ASSERT(side->hulls.Count() == side->hullColours.Count());
    for (uint32_t k = 0; k < side->hulls.Count(); ++k)
        parts->Add(side->hulls[k], defaults->plain, side->hullColours[k]);
}

}  // namespace

// Planes of all shapes lie back to back: counts {6, 4} give shape 0 planes 0 to 5 and shape 1
// planes 6 to 9. May be called once per geometry.
void MdlOverlaySetHulls(ModelGeometry* g, uint32_t shapeCount, const uint32_t* flags, const uint32_t* planeCounts,
                        const float (*planes)[4]) {
    ASSERT(g && ((flags && planeCounts) || !shapeCount));
    MdlOverlayGeosets* side = GeometrySide(g);
    ASSERT(!side->hullsRead);
    side->hullsRead = true;
    uint32_t first = 0;
    for (uint32_t k = 0; k < shapeCount; ++k) {
        Array<float> vertices;
        Array<uint16_t> indices;
        MdlHullMesh(planes + first, planeCounts[k], &vertices, &indices, "MdlBuildOverlay");
        first += planeCounts[k];
        // A shape whose faces gave no triangles is dropped, and its colour with it, keeping hulls
        // and hullColours parallel.
        if (indices.Empty())
            continue;
        HGrGeoset h = GrGeosetCreate(vertices.Count() / 8, kHullFormat, vertices.Data(), indices.Count(),
                                     indices.Data(), 0);
        if (!h)
            continue;
        side->hulls.Add(h);
        side->hullColours.Add(MdlHullColour(flags[k]));
    }
}

// The same records are walked twice, for walls and for markers; all five geosets are made
// whichever kind asked.
void MdlOverlaySetObstacles(ModelGeometry* g, const uint8_t* records, uint32_t count) {
    ASSERT(g && (records || !count));
    MdlOverlayGeosets* side = GeometrySide(g);
    ASSERT(!side->obstaclesRead);
    side->obstaclesRead = true;
    MdlObstacleMesh walls[2], markers[3];
    MdlObstacleWalls(records, count, walls, "MdlBuildOverlay");
    MdlObstacleMarkers(records, count, markers, "MdlBuildOverlay");
    for (int i = 0; i < 2; ++i)
        side->walls[i] = MeshGeoset(walls[i]);
    for (int i = 0; i < 3; ++i)
        side->markers[i] = MeshGeoset(markers[i]);
}

// Tell the readers the file was already asked; neither allocates the side data.
bool MdlOverlayHullsRead(const ModelGeometry* g) { return g->overlay && g->overlay->hullsRead; }
bool MdlOverlayObstaclesRead(const ModelGeometry* g) { return g->overlay && g->overlay->obstaclesRead; }

// Makes a new model from geosets already kept on the geometry; read the data first, or the result
// is null. The default case serves the obstacle markers, the last kind the assert lets through.
HGrModel MdlOverlayAssemble(ModelGeometry* g, uint32_t kind) {
    ASSERT(g && kind >= kMdlOverlayHulls && kind <= kMdlOverlayObstacleMarkers);
    const MdlTexDefaults* defaults = MdlTexGetDefaults();
    ASSERT(defaults);
    const MdlOverlayGeosets* side = GeometrySide(g);
    OverlayParts parts;
    switch (kind) {
    case kMdlOverlayHulls:
        AddHulls(side, defaults, &parts);
        break;
    case kMdlOverlayCollision:
        AddCollision(g, side, defaults, &parts);
        break;
    case kMdlOverlayCollisionAll:
        AddCollision(g, side, defaults, &parts);
        AddHulls(side, defaults, &parts);
        break;
    default:
        parts.Add(side->markers[0], defaults->redMarker, kWhite);
        parts.Add(side->markers[1], defaults->greenMarker, kWhite);
        parts.Add(side->markers[2], defaults->whiteMarker, kWhite);
        break;
    }
    return parts.Create();
}

void MdlOverlayFreeGeometry(ModelGeometry* g) {
    ASSERT(g);
    MdlOverlayGeosets* side = g->overlay;
    if (!side)
        return;
    for (Array<HGrGeoset>* list : {&side->normals, &side->groups, &side->hulls})
        for (HGrGeoset h : *list)
            HandleCloseIfSet(h);
    for (HGrGeoset h : side->walls)
        HandleCloseIfSet(h);
    for (HGrGeoset h : side->markers)
        HandleCloseIfSet(h);
    // Destroyed by hand since it was made with placement new in MEM_ALLOC memory; a later overlay
    // reads the file again.
    side->~MdlOverlayGeosets();
    MemFree(side);
    g->overlay = nullptr;
}

namespace {

// The file is asked once per geometry, whatever it gives: a model without
// collision data has nothing more to show the next time.
void ReadHulls(ModelGeometry* g) {
    if (MdlOverlayHullsRead(g))
        return;
    Array<uint32_t> kinds, counts;
    Array<ModelInfoRecord> points;
    uint32_t error = 0;
    // Without a name no file is opened, and the geometry is still marked read with zero shapes.
    HFile file = g->name ? ModelOpenCollisionFile(g->name, &error) : nullptr;
    if (file) {
        ModelReadCollisionShapes(file, &kinds, &counts, &points);
        HandleClose(file);
    }
    // The shapes' point counts come from the file: only whole shapes that
    // the points read hold are shown.
    uint32_t shapes = 0;
    uint64_t total = 0;
    // Counts {6, 4, 5} with 12 points keep the first two shapes, total 10, since adding 5 would
    // need 15; the 64-bit total keeps large counts from wrapping.
    while (shapes < kinds.Count() && total + counts[shapes] <= points.Count())
        total += counts[shapes++];
    Array<float> planes;
    planes.Make(uint32_t(total) * 4);
    // Each of the first total records is copied as 16 bytes, the four floats of one plane.
    if (total)
        memcpy(planes.Data(), points.Data(), size_t(total) * 16);
    MdlOverlaySetHulls(g, shapes, kinds.Data(), counts.Data(), reinterpret_cast<const float(*)[4]>(planes.Data()));
}

void ReadObstacles(ModelGeometry* g) {
    if (MdlOverlayObstaclesRead(g))
        return;
    Array<ModelInfoRecord> records;
    uint32_t error = 0;
    HFile file = g->name ? ModelOpenCollisionFile(g->name, &error) : nullptr;
    if (file) {
        ModelReadFileInfo(file, nullptr, nullptr, &records, nullptr);
        HandleClose(file);
    }
    // Handed over as raw bytes; Walk reads 16 bytes per record.
    MdlOverlaySetObstacles(g, reinterpret_cast<const uint8_t*>(records.Data()), records.Count());
}

}  // namespace

// Returns 0 only for a kind it does not know; a known kind that built nothing still returns 1 and
// leaves grModel2 null. The collision-all kind reads both obstacles and hulls before assembling.
uint32_t MdlBuildOverlay(ModelInstance* m, uint32_t kind) {
    ASSERT(m && !m->grModel2);
    HGrModel model = nullptr;
    switch (kind) {
    case kMdlOverlayHulls:
        ReadHulls(m->geometry);
        model = MdlOverlayAssemble(m->geometry, kind);
        break;
    case kMdlOverlayCollision:
    case kMdlOverlayObstacleMarkers:
        ReadObstacles(m->geometry);
        model = MdlOverlayAssemble(m->geometry, kind);
        break;
    case kMdlOverlayCollisionAll:
        ReadObstacles(m->geometry);
        ReadHulls(m->geometry);
        model = MdlOverlayAssemble(m->geometry, kind);
        break;
    case kMdlOverlayNormals:
        model = BuildLines(m, false);
        break;
    case kMdlOverlayVertexGroups:
        model = BuildLines(m, true);
        break;
    case kMdlOverlayBounds0:
    case kMdlOverlayBounds1:
        model = BuildBoundsCylinder(m->data, kind - kMdlOverlayBounds0);
        break;
    case kMdlOverlayLight:
        model = BuildLightColumn(m->geometry);
        break;
    case kMdlOverlaySounds:
        model = BuildSoundEmitters(m->data);
        break;
    default:
        return 0;
    }
    if (!model)
        return 1;
    m->grModel2 = model;
    // The instance is marked dirty and the model tagged with the geometry's file id plus
    // kMdlOverlayTag, or the tag alone when the geometry has no name.
    m->flags |= kMdlDirty;
    const wchar_t* name = m->geometry->name;
    const uint32_t id = name ? FileNameToId(name) : 0;
    GrModelSetUserTag(model, id | kMdlOverlayTag);
    return 1;
}

void MdlSetOverlay(ModelInstance* m, uint32_t kind) {
    ASSERT(m);
    // The old overlay is closed only when a kind was set, and the new kind is stored even if
    // building it fails.
    if (m->overlayKind)
        CloseOverlay(m);
    m->overlayKind = kind;
    MdlBuildOverlay(m, kind);
}

// Builds the stored kind again from scratch, so a changed instance model gets a matching overlay.
void MdlRebuildOverlay(ModelInstance* m) {
    ASSERT(m);
    if (!m->overlayKind)
        return;
    CloseOverlay(m);
    MdlBuildOverlay(m, m->overlayKind);
}
