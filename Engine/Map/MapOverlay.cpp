/*
 * Keeps textured decals laid on the terrain or on a prop's surface, each a reference-counted
 * object reached through an HMapOverlay handle. Creation appends the object to its map's list,
 * which is made on first use. The setters only record the new state and set the changed flag. Each
 * frame, MapOverlayRenderAll rebuilds the changed overlays, or all of them when the map's list is
 * dirty, through the replaceable decal builders. It then animates each layer's texture matrix and
 * appends the models. MapOverlayDetachAll drops the list and the graphics when the map goes.
 */
#include "MapOverlay.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "PathChunk.h"
#include "Prop.h"
#include "Props.h"
#include "Trn.h"
#include "TrnQuery.h"
#include <cmath>
#include <cstring>

constexpr uint32_t kOverlayKey = HandleKey('o', 'v', 'r', 'l');
// Circle picks the disc builder over the quad. Changed asks the next render pass for a rebuild.
// Hidden skips the overlay in that pass without clearing changed.
constexpr uint32_t kFlagCircle = 1, kFlagChanged = 2, kFlagHidden = 4;
constexpr uint32_t kMaterialFlags = 64, kMaterialSort = 4;
constexpr float kLift = -0.5f;  // z down: half a unit above the surface
constexpr double kTwoPi = 6.283185307179586;

static const float kDefaultParams[kMapOverlayParamCount] = {0.5f, 0, 0.5f, 0.1f, 0, 2.0f, 0.7853982f};

struct OverlayLayer {
    HGrTexture texture;  // a reference held
    uint32_t flags;
    float params[kMapOverlayParamCount];
};

struct OverlayList;

// Its handle keeps it alive. Its list link and graphics handles are released by the destructor, or
// earlier by MapOverlayDetachAll.
class OverlayObject : public CRefObject {
public:
    ~OverlayObject() override;

    uint32_t elementCount = 0;
    uint8_t colour[4] = {255, 255, 255, 255};
    float direction[2] = {0, 0};
    uint32_t flags = 0;
    // geoset and signature are handed to the builders, which may replace them and report through
    // their changed output whether the geometry differs.
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0;
    Array<OverlayLayer> layers{4};
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    // direction rotates a rectangle about position, and it also serves as a layer's rotation when
    // that layer does not spin.
    MapPlanePos position = {};
    float radius = 0;
    float extents[4] = {};
    float textureScale[2] = {};
    float sizeFactor = 1;
    OverlayList* list = nullptr;  // null once the map is gone
    uint32_t rebuilds = 0;
};

struct OverlayList {
    // Seconds summed from the render passes' time steps; this drives every overlay's animation and
    // returns to 0 while the list is empty.
    double time = 0;
    Array<OverlayObject*> items{16};  // creation order
};

// changed starts at 0, so a map without terrain leaves the geometry as it was and reports no
// change.
static void TerrainDisc(MapRecord* map, float x, float y, float radius, HGrGeoset* geoset, uint32_t* signature,
                        uint32_t* changed) {
    *changed = 0;
    if (map->terrain)
        TrnQueryDecalDisc(map->terrain, {x, y, radius}, geoset, signature, changed);
}

static void TerrainQuad(MapRecord* map, const float corners[4][2], HGrGeoset* geoset, uint32_t* signature,
                        uint32_t* changed) {
    *changed = 0;
    if (map->terrain)
        TrnQueryDecalQuad(map->terrain, corners, geoset, signature, changed);
}

// A negative index, or a prop index past the props' count, builds nothing and reports no change.
static void PropSurface(MapRecord* map, int32_t propIndex, int32_t subIndex, const float point[3], float radius,
                        HGrGeoset* geoset, uint32_t* signature, uint32_t* changed) {
    *changed = 0;
    auto* props = static_cast<PropsContext*>(map->props);
    if (!props || propIndex < 0 || subIndex < 0 || uint32_t(propIndex) >= PropsGetCount(props))
        return;
    PropsBuildDecal(props, uint32_t(propIndex), uint32_t(subIndex), point, radius, geoset, signature, changed);
}

static const MapOverlayDecalBuilders kDefaultBuilders = {TerrainDisc, TerrainQuad, PropSurface};
// The builders that Rebuild calls. MapOverlaySetDecalBuilders swaps them, and null restores the
// defaults.
static MapOverlayDecalBuilders s_builders = kDefaultBuilders;

void MapOverlaySetDecalBuilders(const MapOverlayDecalBuilders* builders) {
    s_builders = builders ? *builders : kDefaultBuilders;
}

// Zeroes the cached signature and element count along with the three handles, so the object holds
// no graphics state until Rebuild runs again.
static void ReleaseGraphics(OverlayObject* o) {
    HandleCloseIfSet(o->model);
    HandleCloseIfSet(o->geoset);
    HandleCloseIfSet(o->material);
    o->model = o->geoset = o->material = nullptr;
    o->signature = 0;
    o->elementCount = 0;
}

static void Unlink(OverlayObject* o) {
    if (!o->list)
        return;
    Array<OverlayObject*>& items = o->list->items;
    for (uint32_t i = 0; i < items.Count(); ++i) {
        if (items[i] == o) {
            items.RemoveAt(i);
            break;
        }
    }
    o->list = nullptr;
}

// Unlinking first keeps the list from holding a pointer to a destroyed object.
OverlayObject::~OverlayObject() {
    Unlink(this);
    ReleaseGraphics(this);
    for (OverlayLayer& layer : layers)
        HandleCloseIfSet(layer.texture);
}

static OverlayObject* Of(HMapOverlay overlay) {
    auto* o = static_cast<OverlayObject*>(HandleGetObject(overlay, kOverlayKey));
    ASSERT(o);
    return o;
}

// colour[0] lands in bits 16-23: colour {255, 128, 0} with alpha 200 gives 0xC8FF8000.
static uint32_t ColourWord(const uint8_t colour[4], uint8_t alpha) {
    // The graphics layer's word: blue, green, red, alpha bytes.
    return uint32_t(alpha) << 24 | uint32_t(colour[0]) << 16 | uint32_t(colour[1]) << 8 | colour[2];
}

// One material stage per layer; stage i uses texture transform i, which Animate sets for layer i.
// With no layers the material stays null, and Rebuild then makes no model.
static void BuildMaterial(OverlayObject* o) {
    HandleCloseIfSet(o->material);
    o->material = nullptr;
    const uint32_t n = o->layers.Count();
    if (!n)
        return;
    Array<HGrTexture> textures(n);
    Array<uint32_t> ops(n), stageFlags(n);
    Array<int32_t> sets(n), transforms(n);
    for (uint32_t i = 0; i < n; ++i) {
        const OverlayLayer& layer = o->layers[i];
        textures.Add(layer.texture);
        ops.Add(7 | (layer.flags & kMapOverlayStageFlag8 ? 8 : 0));
        stageFlags.Add(layer.flags & kMapOverlayAdditive ? 2458 : 2432);
        sets.Add(-1);
        transforms.Add(int32_t(i));
    }
    o->material = GrMaterialCreate(n, textures.Data(), ops.Data(), stageFlags.Data(), sets.Data(), transforms.Data(),
                                   kMaterialFlags, kMaterialSort);
}

static MapRecord* CurrentMap() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // overlays live on a loaded map
    return map;
}

// The list is made on first use, so a render pass on a map without overlays still leaves an empty
// list behind.
static OverlayList* ListOf(MapRecord* map) {
    if (!map->overlays)
        map->overlays = new OverlayList;
    return static_cast<OverlayList*>(map->overlays);
}

// The square of side 2r maps to one texture unit: radius 4 gives a scale of 0.125 over extents
// -4..4.
static void SetCircle(OverlayObject* o, float radius) {
    o->flags |= kFlagCircle;
    o->radius = radius;
    o->extents[0] = o->extents[1] = -radius;
    o->extents[2] = o->extents[3] = radius;
    o->textureScale[0] = o->textureScale[1] = 0.5f / radius;
}

// radius is half the diagonal, so rect 0, 0, 6, 8 gives 5. The y scale is negative, so texture v
// runs against map y.
static void SetRectShape(OverlayObject* o, const float rect[4]) {
    o->flags &= ~kFlagCircle;
    for (int i = 0; i < 4; ++i)
        o->extents[i] = rect[i];
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    o->radius = std::sqrt(w * w + h * h) * 0.5f;
    o->textureScale[0] = 1 / w;
    o->textureScale[1] = -1 / h;
}

// Each texture is duplicated so the layer holds its own reference. A null layerFlags gives every
// layer flags 0.
static HMapOverlay Create(uint32_t layerCount, const HGrTexture* textures, const uint32_t* layerFlags,
                          OverlayObject* o) {
    ASSERT(textures || !layerCount);
    for (uint32_t i = 0; i < layerCount; ++i) {
        OverlayLayer layer = {HandleDuplicate(textures[i]), layerFlags ? layerFlags[i] : 0, {}};
        for (uint32_t k = 0; k < kMapOverlayParamCount; ++k)
            layer.params[k] = kDefaultParams[k];
        o->layers.Add(layer);
    }
    BuildMaterial(o);
    OverlayList* list = ListOf(CurrentMap());
    list->items.Add(o);
    o->list = list;
    return HandleCreate(o, "HMapOverlay", kOverlayKey, nullptr, nullptr);
}

HMapOverlay MapOverlayCreateCircle(float radius, uint32_t layerCount, const HGrTexture* textures,
                                   const uint32_t* layerFlags) {
    auto* o = new OverlayObject;
    SetCircle(o, radius > 1 ? radius : 1);
    return Create(layerCount, textures, layerFlags, o);
}

HMapOverlay MapOverlayCreateRect(const float rect[4], uint32_t layerCount, const HGrTexture* textures,
                                 const uint32_t* layerFlags) {
    ASSERT(rect && rect[2] > rect[0] && rect[3] > rect[1]);
    // Each end is kept at least one unit past its start: {0, 0, 0.5, 3} becomes {0, 0, 1, 3}.
    const float widened[4] = {rect[0], rect[1], std::fmax(rect[2], rect[0] + 1), std::fmax(rect[3], rect[1] + 1)};
    auto* o = new OverlayObject;
    SetRectShape(o, widened);
    return Create(layerCount, textures, layerFlags, o);
}

void MapOverlaySetPosition(HMapOverlay overlay, const MapPlanePos& position, const float direction[2]) {
    ASSERT(direction);
    OverlayObject* o = Of(overlay);
    // An unchanged position and direction leave the changed flag clear, so no rebuild follows.
    if (o->position.x == position.x && o->position.y == position.y && o->position.plane == position.plane &&
        o->direction[0] == direction[0] && o->direction[1] == direction[1])
        return;
    o->position = position;
    o->direction[0] = direction[0];
    o->direction[1] = direction[1];
    o->flags |= kFlagChanged;
}

void MapOverlaySetRadius(HMapOverlay overlay, float radius) {
    OverlayObject* o = Of(overlay);
    SetCircle(o, radius);
    o->flags |= kFlagChanged;
}

void MapOverlaySetRect(HMapOverlay overlay, const float rect[4]) {
    ASSERT(rect && rect[2] > rect[0] && rect[3] > rect[1]);
    OverlayObject* o = Of(overlay);
    SetRectShape(o, rect);
    o->flags |= kFlagChanged;
}

void MapOverlaySetTextureScale(HMapOverlay overlay, float scale) {
    ASSERT(scale > 0 && scale <= 1);
    OverlayObject* o = Of(overlay);
    o->sizeFactor = 1 / scale;
    o->flags |= kFlagChanged;
}

void MapOverlaySetColor(HMapOverlay overlay, const uint8_t colour[4]) {
    ASSERT(colour);
    OverlayObject* o = Of(overlay);
    if (!memcmp(o->colour, colour, 4))
        return;
    memcpy(o->colour, colour, 4);
    // The live model is recoloured in place; a change of colour alone never calls for a rebuild.
    if (o->model)
        GrModelSetPartColor(o->model, 0, ColourWord(o->colour, o->colour[3]));
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
    OverlayObject* o = Of(overlay);
    if (o->colour[3] == alpha)
        return;
    o->colour[3] = alpha;
    if (o->model)
        GrModelSetPartColor(o->model, 0, ColourWord(o->colour, alpha));
}

// The caller's parameters break no rule of the animation.
static bool LayersValid(const OverlayObject* o) {
    // The negated comparisons also reject NaN. Every pulse-alpha layer must agree on params 0 to
    // 2, because Animate writes one part colour per pulse layer and each later layer overwrites
    // the one before.
    const OverlayLayer* pulse = nullptr;
    for (const OverlayLayer& layer : o->layers) {
        const float* p = layer.params;
        if (layer.flags & kMapOverlayPulseAlpha) {
            if (!(p[kMapOverlayPulseAmount] > 0 && p[kMapOverlayPulseAmount] <= 1) ||
                !(p[kMapOverlayPulseFrequency] >= 0))
                return false;
            if (pulse && (pulse->params[0] != p[0] || pulse->params[1] != p[1] || pulse->params[2] != p[2]))
                return false;
            pulse = &layer;
        }
        if (layer.flags & kMapOverlayPulseScale) {
            if (!(p[kMapOverlayScaleAmount] > 0 && p[kMapOverlayScaleAmount] <= 1) ||
                !(p[kMapOverlayScaleFrequency] >= 0))
                return false;
        }
    }
    return true;
}

void MapOverlaySetLayerParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params) {
    ASSERT(params || !count);
    OverlayObject* o = Of(overlay);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(params[i].layer < o->layers.Count() && params[i].index < kMapOverlayParamCount);
        // No changed flag is set, because Animate reads the parameters afresh each frame.
        o->layers[params[i].layer].params[params[i].index] = params[i].value;
    }
    ASSERT(LayersValid(o));
}

void MapOverlaySetTexture(HMapOverlay overlay, uint32_t layer, HGrTexture texture) {
    OverlayObject* o = Of(overlay);
    ASSERT(layer < o->layers.Count() && texture);
    HGrTexture previous = o->layers[layer].texture;
    // The new reference is taken before the old one is closed, so passing the layer's own texture
    // keeps it alive.
    o->layers[layer].texture = HandleDuplicate(texture);
    HandleCloseIfSet(previous);
    BuildMaterial(o);
    if (o->model && o->material)
        GrModelSetMaterial(o->model, 0, o->material);
    o->flags |= kFlagChanged;
}

HGrTexture MapOverlayGetTexture(HMapOverlay overlay, uint32_t layer) {
    OverlayObject* o = Of(overlay);
    ASSERT(layer < o->layers.Count());
    return HandleDuplicate(o->layers[layer].texture);
}

void MapOverlayHide(HMapOverlay overlay) {
    Of(overlay)->flags |= kFlagHidden;
}

void MapOverlayShow(HMapOverlay overlay) {
    Of(overlay)->flags &= ~kFlagHidden;
}

static void Rebuild(MapRecord* map, OverlayObject* o) {
    ++o->rebuilds;
    const float x = o->position.x, y = o->position.y;
    uint32_t changed = 0;
    // A non-zero plane puts the decal on a prop's surface. A missing builder, a missing path or a
    // failed query returns with the old model kept.
    if (o->position.plane) {
        // The altitude query checks that the plane is a prop's and that
        // the prop has a model to stand on.
        float altitude = 0;
        if (!s_builders.prop || !map->path || !MapQueryAltitude(o->position, &altitude, o->radius, nullptr))
            return;
        int32_t prop = -1, sub = -1;
        PathGetProp(map->path, o->position.plane, &prop, &sub);
        const float point[3] = {x, y, altitude};
        s_builders.prop(map, prop, sub, point, o->radius, &o->geoset, &o->signature, &changed);
    } else if (o->flags & kFlagCircle) {
        s_builders.disc(map, x, y, o->radius, &o->geoset, &o->signature, &changed);
    } else {
        const float dx = o->direction[0], dy = o->direction[1];
        const float* e = o->extents;
        // Corner k is the (u, v) from the extents rotated by direction. Direction (0, 1) gives (x
        // + u, y + v), and direction (1, 0) gives (x - v, y + u).
        const float uv[4][2] = {{e[0], e[1]}, {e[0], e[3]}, {e[2], e[3]}, {e[2], e[1]}};
        float corners[4][2];
        for (int i = 0; i < 4; ++i) {
            corners[i][0] = x + dy * uv[i][0] - dx * uv[i][1];
            corners[i][1] = y + dx * uv[i][0] + dy * uv[i][1];
        }
        s_builders.quad(map, corners, &o->geoset, &o->signature, &changed);
    }
    // No geometry keeps the model there was.
    if (!o->geoset || !o->material || (!changed && o->model))
        return;
    // A fresh model is made when the builder reports a change or when no model exists yet; the old
    // one is closed first.
    HandleCloseIfSet(o->model);
    const uint32_t colour = ColourWord(o->colour, o->colour[3]);
    o->model = GrModelCreate(1, &o->geoset, &o->material, nullptr, &colour);
    if (!o->model)
        return;
    // The world matrix is pushed and popped so the caller's matrix stays as it was; only the lift
    // is stored in the model.
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {0, 0, kLift});
    GrModelSetTransform(o->model, 0);
    GrTransformPop(kGrTransformWorld, 1);
}

static double Wave(double phase, double time, double frequency) {
    return std::cos((phase + time) * frequency * kTwoPi);
}

// The layers' matrices take the ground's (x, y) to the texture. They are
// captured each frame under the view the frame is drawn with, which the
// map's render pass has made current.
static void Animate(OverlayObject* o, double t) {
    for (uint32_t i = 0; i < o->layers.Count(); ++i) {
        const OverlayLayer& layer = o->layers[i];
        const float* p = layer.params;
        if (layer.flags & kMapOverlayPulseAlpha) {
            // Alpha swings between the colour's alpha and (1 - amount) of it. With alpha 200 and
            // amount 0.5 it gives 100 at a wave of 1 and 200 at a wave of -1.
            const double alpha = double(o->colour[3]) *
                                 (1 - (Wave(p[kMapOverlayPulsePhase], t, p[kMapOverlayPulseFrequency]) + 1) *
                                          p[kMapOverlayPulseAmount] * 0.5);
            GrModelSetPartColor(o->model, 0, ColourWord(o->colour, uint8_t(std::lround(alpha))));
        }
        // Without spin, the layer turns with the overlay's direction. With spin, the angle is
        // speed x t radians from the clock alone.
        float c = o->direction[0], s = o->direction[1];
        if (layer.flags & kMapOverlaySpin) {
            const double angle = p[kMapOverlaySpinSpeed] * t;
            c = float(std::cos(angle));
            s = float(std::sin(angle));
        }
        float sx = o->textureScale[0] * o->sizeFactor, sy = o->textureScale[1] * o->sizeFactor;
        if (layer.flags & kMapOverlayPulseScale) {
            // k runs from 1 up to 2 / (2 - 2 x amount). With amount 0.5, k = 1 at a wave of -1 and
            // k = 2 at a wave of 1.
            const double k = 2 / (2 - (Wave(p[kMapOverlayScalePhase], t, p[kMapOverlayScaleFrequency]) + 1) *
                                          p[kMapOverlayScaleAmount]);
            sx = float(sx * k);
            sy = float(sy * k);
        }
        const float* e = o->extents;
        GrTransformPush(kGrTransformTexture);
        GrTransformIdentity(kGrTransformTexture);
        // Scale about the texture's centre (0.5, 0.5).
        GrTransformScaleTranslate(kGrTransformTexture, {sx, sy, 1}, {0.5f * (1 - sx), 0.5f * (1 - sy), 0});
        const float r0[4] = {s, -c, 0, 0}, r1[4] = {c, s, 0, 0}, r2[4] = {0, 0, 1, 0};
        GrTransformMultiply(kGrTransformTexture, r0, r1, r2);
        // Moves the extents' centre, offset from position, to the origin before the rotation and
        // the scale; for a circle that centre is position itself.
        GrTransformTranslate(kGrTransformTexture, {-o->position.x - e[0] - (e[2] - e[0]) / 2,
                                                   -o->position.y - e[1] - (e[3] - e[1]) / 2, 0});
        // The stages read the view-space position (x, y, z, 1): the
        // frame's view goes back to the world first.
        GrTransformMultiplyViewInverse(kGrTransformTexture);
        GrModelSetTextureTransform(o->model, i);
        GrTransformPop(kGrTransformTexture, 1);
    }
}

// Overlays are drawn in list order. Hidden or fully transparent ones are skipped before the
// rebuild check, so their changed flag waits until they are shown.
void MapOverlayRenderAll(MapRecord* map, float timeStep, Array<HGrModel>* list) {
    ASSERT(map && list);
    OverlayList* overlays = ListOf(map);
    overlays->time += double(timeStep);
    if (overlays->items.Empty())
        overlays->time = 0;
    for (OverlayObject* o : overlays->items) {
        if ((o->flags & kFlagHidden) || !o->colour[3])
            continue;
        if ((o->flags & kFlagChanged) || map->overlaysDirty) {
            o->flags &= ~kFlagChanged;
            Rebuild(map, o);
        }
        if (o->model) {
            Animate(o, overlays->time);
            list->Add(o->model);
        }
    }
    map->overlaysDirty = 0;
}

// The objects stay alive for their handles with no list and no graphics, so their later
// destruction finds no list to unlink from.
void MapOverlayDetachAll(MapRecord* map) {
    ASSERT(map);
    auto* overlays = static_cast<OverlayList*>(map->overlays);
    if (!overlays)
        return;
    for (OverlayObject* o : overlays->items) {
        o->list = nullptr;
        ReleaseGraphics(o);
    }
    delete overlays;
    map->overlays = nullptr;
}

// Test accessors: the rebuild count, the model handle without a new reference, and the shape
// fields.
uint32_t MapOverlayTestRebuildCount(HMapOverlay overlay) {
    return Of(overlay)->rebuilds;
}

HGrModel MapOverlayTestGetModel(HMapOverlay overlay) {
    return Of(overlay)->model;
}

void MapOverlayTestGetShape(HMapOverlay overlay, float* radius, float extents[4], float textureScale[2],
                            uint32_t* flags) {
    const OverlayObject* o = Of(overlay);
    *radius = o->radius;
    memcpy(extents, o->extents, sizeof(o->extents));
    memcpy(textureScale, o->textureScale, sizeof(o->textureScale));
    *flags = o->flags;
}

// Fills the frame table's overlay operation during static initialisation.
static const bool s_frameOpsRegistered = (MapFrameGetOps()->overlaysRenderAll = MapOverlayRenderAll, true);
