/*
 * Turns the map's placements into bloated sight data. StKindBloat gathers placements from props
 * and zone scatter, StBloat checks the stripped input and frames the output, and StBuild does the
 * work: each model is loaded and hulled once per name, each placement's ground rectangle goes into
 * a k-d tree over the map rectangle, and the tree is flattened in pre-order. WriteBlockers must
 * run before WriteNodes, since it gives each placement the blocker index the nodes list; the
 * chunks then go out as nodes, blockers, shapes.
 */
#include "File.h"
#include "Log.h"
#include "MapLocal.h"
#include "MdlApi.h"
#include "MsChunk.h"
#include "Props.h"
#include "StLocal.h"
#include "Zn.h"
#include <cmath>
#include <limits>

// The bloat builds the blockers from the models placed on the map: each
// model's sight shapes, a blocker per placement with the inverse of the
// placement transform, and a k-d tree of the placements' ground rectangles.
// Everything here lives for one bloat.

namespace {

// One per model name, shared by all its placements. flags and counts hold one entry per shape;
// planes holds every shape's planes back to back, counts[s] of them for shape s; hull gathers the
// corners of all shapes together.
struct ModelEntry {
    HashLink link;
    wchar_t* name;
    Array<uint32_t> flags{8};
    Array<uint32_t> counts{8};
    Array<ModelInfoRecord> planes{16};
    Array<Vec3> hull{16};
    bool hullDone = false;
    bool usable = false;       // has shapes, and every shape a hull vertex
    uint32_t group = ~0u;      // offset in the shape blob once written
};

// One placement in the tree; it may sit in several nodes when it straddles splits, but it gets a
// single blocker index.
struct Instance {
    ModelEntry* model;
    float rows[3][4];  // the placement: world = rows . (local, 1)
    float rect[4];     // minX, minY, maxX, maxY
    int32_t id;
    uint32_t index;  // blocker index once written, ~0u before
};

// child[0] covers the part of rect below the split on axis, child[1] the part at or above it;
// offset is the node's byte offset in the node chunk once written.
struct Node {
    float rect[4];
    uint32_t axis;  // 0 x, 1 y
    Node* child[2] = {nullptr, nullptr};
    Array<Instance*> instances{8};
    uint32_t offset = ~0u;
};

struct Build {
    Hash<ModelEntry> models;
    Array<ModelEntry*> modelList{16};
    Array<Instance*> instances{64};
    Array<Node*> nodes{64};
};

}  // namespace

// Instances a node holds before the next small enough one makes it split.
constexpr uint32_t kNodeCapacity = 5;
// A tree this deep splits cells far below any model's size; deeper, a pile
// of placements at one point would split without end.
constexpr uint32_t kMaxDepth = 32;

// Loads a model's collision shapes on the first use of its name, compared without case. A model
// whose collision file does not open keeps empty arrays and is later found unusable.
static ModelEntry* FindModel(Build* build, const wchar_t* name) {
    const uint32_t hash = StrHashNoCaseW(name);
    // The hash is set up on the first lookup.
    if (!HashBucketCount(&build->models))
        build->models.Init(HASH_OFFSET(ModelEntry, link));
    ModelEntry* entry =
        build->models.Find(hash, [name](const ModelEntry* e) { return StrCompareNoCaseW(e->name, name) == 0; });
    if (entry)
        return entry;
    entry = new ModelEntry();  // zeroed: the hash link starts unlinked
    entry->name = StrDupW(name);
    uint32_t error = 0;
    if (HFile file = ModelOpenCollisionFile(name, &error)) {
        ModelReadCollisionShapes(file, &entry->flags, &entry->counts, &entry->planes);
        HandleClose(file);
    }
    ASSERT_AS(entry->flags.Count() == entry->counts.Count(), "StBuild");
    // Only the bits in kStShapeFlagMask are kept for the output.
    for (uint32_t& f : entry->flags)
        f &= kStShapeFlagMask;
    build->models.Insert(entry, hash);
    build->modelList.Add(entry);
    return entry;
}

// Each plane is four 32-bit words holding floats a, b, c, d; a point is inside when a*x + b*y +
// c*z + d <= 0, as the hull test below uses.
static float PlaneAt(const ModelInfoRecord& r, uint32_t i) {
    float v;
    MemCopy(&v, &r.words[i], 4);
    return v;
}

// The corners of each shape: every point where three of its planes meet
// that no plane of the shape has more than 0.01 outside.
static void MakeHull(ModelEntry* model) {
    // Set first, so a model that yields no corners is not tried again for its next placement.
    model->hullDone = true;
    if (model->flags.Empty())
        return;
    uint32_t first = 0;
    for (uint32_t s = 0; s < model->counts.Count(); ++s) {
        const uint32_t n = model->counts[s];
        const ModelInfoRecord* p = model->planes.Data() + first;
        first += n;
        bool any = false;
        for (uint32_t i = 0; i + 2 < n; ++i)
            for (uint32_t j = i + 1; j + 1 < n; ++j)
                for (uint32_t k = j + 1; k < n; ++k) {
                    const float a[3] = {PlaneAt(p[i], 0), PlaneAt(p[i], 1), PlaneAt(p[i], 2)};
                    const float b[3] = {PlaneAt(p[j], 0), PlaneAt(p[j], 1), PlaneAt(p[j], 2)};
                    const float c[3] = {PlaneAt(p[k], 0), PlaneAt(p[k], 1), PlaneAt(p[k], 2)};
                    // b x c, c x a, a x b: Cramer's rule for n.p = -d.
                    const float bc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
                    const float ca[3] = {c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2], c[0] * a[1] - c[1] * a[0]};
                    const float ab[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
                    const float det = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
                    // Near-parallel planes meet far away or not at all, so triples with a small
                    // determinant are skipped.
                    if (fabsf(det) < 0.01f)
                        continue;
                    // For planes x=1, y=2, z=3, stored as (1,0,0,-1), (0,1,0,-2), (0,0,1,-3): bc,
                    // ca and ab are the unit axes, det is 1, and v comes out (1, 2, 3).
                    const float di = -PlaneAt(p[i], 3), dj = -PlaneAt(p[j], 3), dk = -PlaneAt(p[k], 3);
                    Vec3 v;
                    v.x = (di * bc[0] + dj * ca[0] + dk * ab[0]) / det;
                    v.y = (di * bc[1] + dj * ca[1] + dk * ab[1]) / det;
                    v.z = (di * bc[2] + dj * ca[2] + dk * ab[2]) / det;
                    bool inside = true;
                    for (uint32_t m = 0; m < n && inside; ++m)
                        inside = PlaneAt(p[m], 0) * v.x + PlaneAt(p[m], 1) * v.y + PlaneAt(p[m], 2) * v.z +
                                     PlaneAt(p[m], 3) <=
                                 0.01f;
                    if (inside) {
                        model->hull.Add(v);
                        any = true;
                    }
                }
        // One shape with no corner makes the whole model unusable, dropping the corners of earlier
        // shapes too.
        if (!any) {
            model->hull.Clear();
            return;  // the model blocks nothing
        }
    }
    model->usable = true;
}

// Placements of unusable models are dropped; the rest get their rows from ModelBuildMatrix and a
// ground rectangle spanning the x and y of every hull corner under those rows.
static void AddInstance(Build* build, const StBuildPlacement& placement) {
    ModelEntry* model = FindModel(build, placement.model);
    if (!model->hullDone)
        MakeHull(model);
    if (!model->usable)
        return;
    auto* instance = new Instance;
    instance->model = model;
    instance->id = placement.id;
    instance->index = ~0u;
    ModelBuildMatrix({placement.position[0], placement.position[1], placement.position[2]},
                     {placement.forward[0], placement.forward[1], placement.forward[2]},
                     {placement.up[0], placement.up[1], placement.up[2]}, placement.scale, instance->rows[0],
                     instance->rows[1], instance->rows[2]);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float rect[4] = {kInf, kInf, -kInf, -kInf};
    for (const Vec3& v : model->hull) {
        float w[2];
        for (uint32_t r = 0; r < 2; ++r)
            w[r] = instance->rows[r][0] * v.x + instance->rows[r][1] * v.y + instance->rows[r][2] * v.z +
                   instance->rows[r][3];
        rect[0] = fminf(rect[0], w[0]);
        rect[1] = fminf(rect[1], w[1]);
        rect[2] = fmaxf(rect[2], w[0]);
        rect[3] = fmaxf(rect[3], w[1]);
    }
    // Placements come from the map file: one that is no number has no
    // place in the tree.
    if (!(rect[0] <= rect[2] && rect[1] <= rect[3])) {
        LogPrintfA(2, "StBloat(): placement of '%ls' at (%g, %g) has no extent", placement.model,
                   double(placement.position[0]), double(placement.position[1]));
        delete instance;
        return;
    }
    MemCopy(instance->rect, rect, sizeof(rect));
    build->instances.Add(instance);
}

static float Area(const float r[4]) {
    return (r[2] - r[0]) * (r[3] - r[1]);
}

// Midpoint of the node's rectangle on its axis: for rect (0, 0, 100, 50) on axis 0 it is 50.
static float Split(const Node* node) {
    return (node->rect[node->axis] + node->rect[node->axis + 2]) * 0.5f;
}

static Node* NewNode(Build* build, const float rect[4], uint32_t axis) {
    auto* node = new Node;
    MemCopy(node->rect, rect, sizeof(node->rect));
    node->axis = axis;
    build->nodes.Add(node);
    return node;
}

static void Insert(Build* build, Node* node, Instance* instance, uint32_t depth);

// An instance starting at or past the split goes only to child 1, one ending at or before it only
// to child 0, and one crossing it to both.
static void PushDown(Build* build, Node* node, Instance* instance, uint32_t depth) {
    const float split = Split(node);
    const float lo = instance->rect[node->axis], hi = instance->rect[node->axis + 2];
    if (lo >= split) {
        Insert(build, node->child[1], instance, depth + 1);
    } else {
        if (hi > split)
            Insert(build, node->child[1], instance, depth + 1);
        Insert(build, node->child[0], instance, depth + 1);
    }
}

// An instance stays in this node while the node has no children and fewer than kNodeCapacity
// entries, at kMaxDepth, or when its area exceeds a quarter of the node's: in a 100 by 50 node,
// area 1000 goes down and 2000 stays. A NaN area also stays, as the comparison fails.
static void Insert(Build* build, Node* node, Instance* instance, uint32_t depth) {
    ASSERT_AS(node->rect[0] <= node->rect[2] && node->rect[1] <= node->rect[3], "StBuild");
    ASSERT_AS(instance->rect[0] <= instance->rect[2] && instance->rect[1] <= instance->rect[3], "StBuild");
    const bool full = node->child[0] || node->instances.Count() >= kNodeCapacity;
    if (!full || depth >= kMaxDepth || !(Area(instance->rect) <= Area(node->rect) * 0.25f)) {
        node->instances.Add(instance);
        return;
    }
    // On the first split every held instance moves down, so from then on the node keeps only later
    // arrivals too large for its quarter.
    if (!node->child[0]) {
        const float split = Split(node);
        float low[4], high[4];
        MemCopy(low, node->rect, sizeof(low));
        MemCopy(high, node->rect, sizeof(high));
        // The low half ends at the split and the high half starts there; the children split on the
        // other axis.
        low[node->axis + 2] = split;
        high[node->axis] = split;
        node->child[0] = NewNode(build, low, node->axis ^ 1);
        node->child[1] = NewNode(build, high, node->axis ^ 1);
        Array<Instance*> held(8);
        held.AddRange(node->instances.Data(), node->instances.Count());
        node->instances.Clear();
        for (Instance* h : held)
            PushDown(build, node, h, depth);
    }
    PushDown(build, node, instance, depth);
}

static void Put32(Array<uint8_t>* out, uint32_t v) {
    out->AddRange(reinterpret_cast<const uint8_t*>(&v), 4);
}

static void PutF32(Array<uint8_t>* out, float v) {
    out->AddRange(reinterpret_cast<const uint8_t*>(&v), 4);
}

static void SetU32(Array<uint8_t>* out, uint32_t at, uint32_t v) {
    MemCopy(out->Data() + at, &v, 4);
}

// Root first, then everything below child 1, then below child 0.
static void TreeOrder(Node* node, Array<Node*>* out) {
    // Pre-order puts every child after its parent, so a child's offset is always larger than its
    // parent's, as the import requires.
    out->Add(node);
    if (node->child[1])
        TreeOrder(node->child[1], out);
    if (node->child[0])
        TreeOrder(node->child[0], out);
}

// Layout: the shape count, one offset word per shape, then each shape as flags, plane count and
// 16-byte planes. Offsets are from base, the start of the chunk's payload; the offset words are
// filled in as each shape is written.
static void WriteGroup(ModelEntry* model, uint32_t base, Array<uint8_t>* out) {
    const uint32_t count = model->counts.Count();
    ASSERT_AS(count, "StBuild");
    // Recording the offset lets later placements of this model reuse the group.
    model->group = out->Count() - base;
    Put32(out, count);
    const uint32_t offsets = out->Count();
    for (uint32_t s = 0; s < count; ++s)
        Put32(out, 0);
    uint32_t first = 0;
    for (uint32_t s = 0; s < count; ++s) {
        ASSERT_AS(model->counts[s], "StBuild");
        SetU32(out, offsets + 4 * s, out->Count() - base);
        Put32(out, model->flags[s]);
        Put32(out, model->counts[s]);
        for (uint32_t p = 0; p < model->counts[s]; ++p)
            out->AddRange(reinterpret_cast<const uint8_t*>(&model->planes[first + p]), 16);
        first += model->counts[s];
    }
}

// The world-to-blocker rows; the placement itself when it cannot be
// inverted.
static void Invert(const float m[3][4], float out[3][4]) {
    // Cofactors of the 3x3 part; the inverse is their transpose over det, and the new translation
    // is minus the inverse applied to the old one.
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // A NaN determinant also fails this test and takes the copy.
    if (!(fabsf(det) > 1e-8f)) {
        MemCopy(out, m, sizeof(float) * 12);
        return;
    }
    const float inv = 1.0f / det;
    float r[3][3];
    r[0][0] = c00 * inv;
    r[1][0] = c01 * inv;
    r[2][0] = c02 * inv;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t k = 0; k < 3; ++k)
            out[i][k] = r[i][k];
        out[i][3] = -(r[i][0] * m[0][3] + r[i][1] * m[1][3] + r[i][2] * m[2][3]);
    }
}

// Blocker indices and shape groups follow the tree order, so the blockers
// one node lists sit together. The shapes (tag 2) are written first since
// the blockers (tag 1) name their offsets.
static void WriteBlockers(const Array<Node*>& order, Array<uint8_t>* blockerOut, Array<uint8_t>* shapeOut) {
    Array<Instance*> blockers(64);
    for (Node* node : order)
        for (Instance* instance : node->instances)
            if (instance->index == ~0u) {
                instance->index = blockers.Count();
                blockers.Add(instance);
            }

    uint32_t at = 0;
    // Group offsets are from base, the start of this chunk's payload, which is how the import
    // reads them.
    MsChunkBegin(kMapFormBloated, 2, 0, &at, shapeOut);
    const uint32_t base = shapeOut->Count();
    for (Instance* instance : blockers)
        if (instance->model->group == ~0u)
            WriteGroup(instance->model, base, shapeOut);
    MsChunkEnd(kMapFormBloated, at, shapeOut);

    MsChunkBegin(kMapFormBloated, 1, 0, &at, blockerOut);
    for (Instance* instance : blockers) {
        // Each record: the group offset, the twelve inverted row floats, then the id, at byte 52
        // where the import reads it.
        Put32(blockerOut, instance->model->group);
        float rows[3][4];
        Invert(instance->rows, rows);
        for (const auto& row : rows)
            for (float v : row)
                PutF32(blockerOut, v);
        Put32(blockerOut, uint32_t(instance->id));
    }
    MsChunkEnd(kMapFormBloated, at, blockerOut);
}

// Each node record is child 0 and child 1 offsets, the split, the blocker count and the indices.
// Children come later in the order, so their offsets are patched in a second pass; zero means no
// child, which never clashes since only the root sits at 0.
static void WriteNodes(const Array<Node*>& order, Array<uint8_t>* out) {
    uint32_t at = 0;
    MsChunkBegin(kMapFormBloated, 0, 0, &at, out);
    const uint32_t base = out->Count();
    for (Node* node : order) {
        for (Instance* instance : node->instances)
            ASSERT_AS(instance->index != ~0u, "StBuild");
        node->offset = out->Count() - base;
        Put32(out, 0);
        Put32(out, 0);
        PutF32(out, Split(node));
        Put32(out, node->instances.Count());
        for (Instance* instance : node->instances)
            Put32(out, instance->index);
    }
    for (Node* node : order)
        for (uint32_t side = 0; side < 2; ++side)
            if (node->child[side]) {
                ASSERT_AS(node->child[side]->offset != ~0u, "StBuild");
                SetU32(out, base + node->offset + 4 * side, node->child[side]->offset);
            }
    MsChunkEnd(kMapFormBloated, at, out);
}

// An invalid map rectangle or no usable placement leaves the tree empty, and all three chunks are
// still written, empty. The order nodes, blockers, shapes is the order the import reads.
void StBuild(const float rect[4], uint32_t count, const StBuildPlacement* placements, Array<uint8_t>* out) {
    ASSERT_AS(rect && out && (placements || !count), "StBuild");
    Build build;
    for (uint32_t i = 0; i < count; ++i)
        AddInstance(&build, placements[i]);
    Node* root = nullptr;
    if (!(rect[0] <= rect[2] && rect[1] <= rect[3])) {
        LogPrintfA(2, "StBloat(): map rectangle (%g, %g, %g, %g): no blockers", double(rect[0]), double(rect[1]),
                   double(rect[2]), double(rect[3]));
    } else if (!build.instances.Empty()) {
        root = NewNode(&build, rect, 0);
        for (Instance* instance : build.instances)
            Insert(&build, root, instance, 0);
    }
    Array<Node*> order(64);
    if (root)
        TreeOrder(root, &order);
    Array<uint8_t> blockers(0x1000), shapes(0x1000);
    WriteBlockers(order, &blockers, &shapes);
    WriteNodes(order, out);
    out->AddRange(blockers.Data(), blockers.Count());
    out->AddRange(shapes.Data(), shapes.Count());
    for (Node* node : build.nodes)
        delete node;
    for (Instance* instance : build.instances)
        delete instance;
    // The hash is emptied before its entries are deleted.
    build.models.Clear();
    for (ModelEntry* model : build.modelList) {
        MemFree(model->name);
        delete model;
    }
}

// The input must carry the sight magic and version followed by the stripped form's end chunk (tag
// 255); the output repeats the header, adds the built chunks and closes with an empty end chunk of
// tag 255.
bool StBloat(const float rect[4], uint32_t count, const StBuildPlacement* placements, uint32_t size,
             const uint8_t* data, Array<uint8_t>* out) {
    ASSERT_AS(out && (data || !size), "StBuild");
    if (size < 8 || StU32(data) != kStMagic || StU32(data + 4) != kStVersion) {
        LogPrintfA(2, "StBloat(): not a sight chunk of version %u", kStVersion);
        return false;
    }
    const uint8_t* cursor = data + 8;
    if (!MsChunkExpect(kMapFormStripped, &cursor, data + size, 255, nullptr)) {
        LogPrintfA(2, "StBloat(): no end");
        return false;
    }
    Put32(out, kStMagic);
    Put32(out, kStVersion);
    StBuild(rect, count, placements, out);
    uint32_t at = 0;
    MsChunkBegin(kMapFormBloated, 255, 0, &at, out);
    MsChunkEnd(kMapFormBloated, at, out);
    return true;
}

uint32_t StKindBloat(uint32_t targetForm, uint32_t, uint32_t size, const uint8_t* data, const wchar_t*,
                     MapBloatState* state, MsProgress*, Array<uint8_t>* out) {
    ASSERT(state && out);
    if (targetForm != kMapFormBloated)
        return 1;  // copied as it is
    if (!data) {
        LogPrintfA(2, "StBloat(): no data");
        return 0;
    }
    // The props' models (a prop's key is its blocker's id) and the zones'
    // scattered models.
    Array<StBuildPlacement> placements(64);
    Array<PropsEntry> props(0x4000);
    if (state->props)
        PropsEnumerate(static_cast<const PropsContext*>(state->props), &props);
    for (const PropsEntry& e : props) {
        // Props whose flags have the top bit set are left out.
        if (int32_t(e.flags) < 0)
            continue;
        StBuildPlacement* p = placements.Grow(1);
        p->model = e.model;
        MemCopy(p->position, e.position, sizeof(p->position));
        MemCopy(p->forward, e.forward, sizeof(p->forward));
        MemCopy(p->up, e.up, sizeof(p->up));
        p->scale = e.scale;
        // The prop's key becomes the blocker id that StSetBlockerState looks up.
        p->id = e.key;
    }
    Array<ZnPlacement> zoned(64);
    if (state->zones)
        ZnCollectPlacements(state->zones, 1, 1, &zoned);
    for (const ZnPlacement& z : zoned) {
        StBuildPlacement* p = placements.Grow(1);
        p->model = z.model;
        MemCopy(p->position, z.position, sizeof(p->position));
        p->forward[0] = 0;
        p->forward[1] = 1;
        p->forward[2] = 0;
        MemCopy(p->up, z.up, sizeof(p->up));
        p->scale = z.scale;
        // Zone models get id -1, which the import leaves out of the id hash, so their state cannot
        // be set; their forward is fixed to +y.
        p->id = -1;
    }
    return StBloat(state->params.rect, placements.Count(), placements.Data(), size, data, out) ? 1 : 0;
}
