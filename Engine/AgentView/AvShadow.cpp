/*
 * Lays a ground shadow under each agent as a map overlay. The overlay shows either the shared blob
 * texture or one texture from a small pool of render targets holding the model's silhouette.
 * AvShadowInit reads the sun angle, loads the blob and builds the shared target and the pool for
 * the current quality. AvShadowUpdate then fades, colours and places each overlay once a frame,
 * and renders the silhouette of every pool holder. AvShadowUpdateFocus ranks the registered
 * shadows by distance and queues swaps that fade out first. AvShadowCommit carries the swaps out
 * once the first queued fade has stopped, then fades them back in.
 */
#include "AvShadowLocal.h"
#include "AvManager.h"
#include "EdError.h"
#include "Env.h"
#include "File.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Map.h"
#include "MdlFrame.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// A silhouette texture is a scarce thing: a handful per quality, shared
// out by distance to the focus. Handing one over is made invisible by
// fading the shadow out first and back in after the swap, and ranking
// waits while a swap is under way so that shadows do not flicker between
// blob and silhouette every frame.

namespace {

// kShrinkFrames is how many updates without growth UpdateBounds waits before shrinking the bounds;
// kPreferenceShadows is the preference index handed to the reader.
enum : uint32_t {
    kSettingCaps = 19,
    kCapsRenderTargets = 0x80000,
    kBlobTextureFlags = 32,
    kOverlayLayerFlags = 10,
    kUpdateFlags = 6,
    kShrinkFrames = 500,
    kPreferenceShadows = 4,
};

// AvShadowInit clamps the sky's sun angle, in radians, into this range, so the cotangent that
// stretches the silhouette rect stays between about 0.09 and 1.19.
constexpr float kSunLow = 0.69813174f;   // 40 degrees
constexpr float kSunHigh = 1.4835299f;   // 85 degrees
// Alpha is 1 up to kNear and falls linearly to 0 at the far distance: with a far distance of 1500
// and a camera distance of 1250, alpha is (1500-1250)/500 = 0.5.
constexpr float kNear = 1000.0f;
constexpr float kFarNear = 1500.0f, kFarFar = 2500.0f;
// The Max pair caps the silhouette bounds and the blob radius; the Large pair decides at creation
// which models keep a blob for good.
constexpr float kMaxRadius = 150.0f, kMaxHeight = 200.0f;
constexpr float kLargeRadius = 150.0f, kLargeHeight = 200.0f;
constexpr float kBlobScale = 0.75f;
constexpr float kGrowStep = 10.0f;
// A positive rate subtracts from fade, so a swap fades out; AvShadowCommit negates it to fade back
// in.
constexpr float kSwapRate = 4.0f;  // a quarter of a second each way
constexpr float kEyeDistance = 12500.0f;
constexpr float kDepth = 25000.0f;
constexpr float kPixel = 0.0009765625f;  // 1/1024

// One size class of the pool: how many textures it has and their size in texels.
struct Row {
    uint32_t count, width, height;
};

// Quality -> its size class (count 0: none).
constexpr Row kQualityRows[] = {{0, 0, 0}, {0, 0, 0}, {1, 128, 128}, {9, 128, 128}, {32, 256, 256}};
// AvShadowSetQuality asserts its quality against this table size.
static_assert(std::size(kQualityRows) == 5);

// Each pool row owns a span of textures starting at first[i]. Its free stack holds indices into
// textures, and reserved counts the free ones promised to queued swaps.
struct TexturePool {
    uint32_t rows = 0;
    Row row[kAvShadowMaxRows] = {};
    uint32_t first[kAvShadowMaxRows] = {};  // index of the row's first texture
    Array<int32_t> free[kAvShadowMaxRows];  // stacks of texture indices
    uint32_t reserved[kAvShadowMaxRows] = {};
    Array<HGrTexture> textures;
};

// registered holds every ranked shadow and never a large one. pending is the queue of swaps,
// changed is scratch for AssignAtOnce, and parts receives the animated model parts of the render
// in progress.
struct State {
    Array<CAvShadow*> registered;
    Array<CAvShadow*> pending;
    Array<CAvShadow*> changed;
    Array<HGrModel> parts;
    HGrTexture blob = nullptr;
    HGrTexture shared = nullptr;
    HGrMaterial quadMaterial = nullptr;
    HGrModel quad = nullptr;
    float sine = 0, cosine = 1, cotangent = 0;
    uint32_t quality = 3;
    uint32_t initialised = 0;
    uint32_t renders = 0;
    TexturePool pool;
    int32_t (*getEnum)(uint32_t) = nullptr;
};

// A function-local static, built on first use and shared by every function here.
State& S() {
    static State s;
    return s;
}

bool CanRenderToTextures() {
    return GrDeviceExists() && (GrDeviceGetCurrentSetting(nullptr, kSettingCaps) & kCapsRenderTargets);
}

// ---- The pool ----

void BuildPool() {
    // Only one row is ever built. Qualities 0 and 1, and devices that cannot render to textures,
    // leave the pool empty, so every shadow is a blob. The pool must be freed before it is
    // rebuilt.
    State& s = S();
    TexturePool& p = s.pool;
    ASSERT(!p.rows && !p.textures.Count());
    const Row& r = kQualityRows[s.quality];
    if (!r.count || !CanRenderToTextures())
        return;
    p.rows = 1;
    p.row[0] = r;
    p.first[0] = 0;
    // Every texture starts out reserved, so Request hands none out at creation until
    // AvShadowUpdateFocus recomputes the reservations; AssignAtOnce takes textures directly and is
    // not held back.
    p.reserved[0] = r.count;
    for (uint32_t k = 0; k < r.count; ++k) {
        // Popped from the end: the lowest index goes first.
        p.free[0].Add(int32_t(r.count - 1 - k));
        p.textures.Add(GrTextureCreateTarget(ImgSize{r.width, r.height}, 0));
    }
    GrDeviceRequestTextures(nullptr, p.textures.Count(), p.textures.Data());
}

// Shadows' index fields are not touched here, so callers give their textures back first.
void FreePool() {
    TexturePool& p = S().pool;
    for (HGrTexture t : p.textures)
        HandleCloseIfSet(t);
    p.textures.Free();
    for (uint32_t i = 0; i < kAvShadowMaxRows; ++i) {
        p.free[i].Free();
        p.reserved[i] = 0;
        p.row[i] = {};
    }
    p.rows = 0;
}

// A texture of the row, by its own promise: only free textures beyond
// those promised to waiting swaps. -1 when there is none.
int32_t Request(uint32_t* row) {
    TexturePool& p = S().pool;
    for (uint32_t i = 0; i < p.rows; ++i) {
        // Example: with 3 textures free and 2 reserved, one can be handed out.
        if (p.free[i].Count() > p.reserved[i]) {
            *row = i;
            const int32_t index = p.free[i][p.free[i].Count() - 1];
            p.free[i].SetCount(p.free[i].Count() - 1);
            return index;
        }
    }
    return -1;
}

// Pops regardless of reservations; it serves the swap a reservation was made for, and
// AssignAtOnce.
int32_t Take(uint32_t row) {
    TexturePool& p = S().pool;
    ASSERT(row < p.rows && p.free[row].Count());
    const int32_t index = p.free[row][p.free[row].Count() - 1];
    p.free[row].SetCount(p.free[row].Count() - 1);
    return index;
}

// Only the index is cleared; the caller sets row itself. A blob (row < 0) has nothing to return.
void GiveBack(CAvShadow* h) {
    if (h->row < 0)
        return;
    TexturePool& p = S().pool;
    ASSERT(uint32_t(h->row) < p.rows);
    const uint32_t first = p.first[h->row];
    ASSERT(h->index >= int32_t(first) && h->index < int32_t(first + p.row[h->row].count));
    p.free[h->row].Add(h->index);
    h->index = -1;
}

// Without a device the blob is null, and ShowTexture then leaves the overlay as it is.
HGrTexture TextureOf(const CAvShadow* h) {
    return h->index >= 0 ? S().pool.textures[uint32_t(h->index)] : S().blob;
}

void ShowTexture(CAvShadow* h) {
    if (h->overlay)
        if (HGrTexture t = TextureOf(h))
            MapOverlaySetTexture(h->overlay, 0, t);
}

// ---- The shared target and its copy quad ----

void MakeShared() {
    // A single 256-texel target shared by every silhouette render, plus the material and quad that
    // sample it for the copy into the shadow's own texture. Calling it again does nothing once the
    // target exists.
    State& s = S();
    if (s.shared || !CanRenderToTextures())
        return;
    s.shared = GrTextureCreateTarget(ImgSize{kAvShadowSharedSide, kAvShadowSharedSide}, 0);
    GrDeviceRequestTextures(nullptr, 1, &s.shared);
    const uint32_t op = 0;
    s.quadMaterial = GrMaterialCreate(1, &s.shared, &op, nullptr, nullptr, nullptr, 256, 0);
    ASSERT(s.quadMaterial);
    // The copy covers the whole pool texture. Drawn with identity
    // transforms, the projection is taken as a perspective one whose clip w
    // is the depth: a quad of half-side 1/1024 at depth 1/1024 lies on the
    // near plane and spans the screen (at depth 0 it would have w = 0 and
    // draw nothing).
    s.quad = GrBuildQuadModel(-kPixel, -kPixel, kPixel, kPixel, 1, kPixel, s.quadMaterial);
    ASSERT(s.quad);
}

// Closes in the reverse order of creation, the quad before the material that draws it and the
// material before its texture.
void FreeShared() {
    State& s = S();
    HandleCloseIfSet(s.quad);
    HandleCloseIfSet(s.quadMaterial);
    HandleCloseIfSet(s.shared);
    s.quad = s.quadMaterial = s.shared = nullptr;
}

// ---- Shape, colour and picture of one shadow ----

void CancelPending() {
    // Drops the queued swaps and restores full fade without moving any texture; the reserved
    // counts stay until the next AvShadowUpdateFocus recomputes them.
    State& s = S();
    for (CAvShadow* h : s.pending) {
        h->target = -1;
        h->pending = 0;
        h->fade = 1;
        h->fadeRate = 0;
    }
    s.pending.Clear();
}

// The blob radius is scale × bounds radius × 0.75, capped at 150: scale 2 with radius 40 gives 60.
// With no blob texture or no map loaded it returns with dirty still set, so the next update tries
// again.
void BlobSize(CAvShadow* h, HModel model) {
    float radius = 0, a = 0, b = 0;
    ModelGetBoundsInfo(model, 1, &radius, &a, &b);
    const float size = std::min(ModelGetScale(model) * radius * kBlobScale, kMaxRadius);
    if (!h->overlay) {
        if (!S().blob || !MapIsLoaded())
            return;
        const uint32_t flags = kOverlayLayerFlags;
        h->overlay = MapOverlayCreateCircle(size, 1, &S().blob, &flags);
    } else {
        MapOverlaySetRadius(h->overlay, size);
    }
    h->dirty = 0;
}

void Place(CAvShadow* h, Vec3 p, uint32_t plane) {
    if (!h->overlay)
        return;
    const MapPlanePos at = {p.x, p.y, plane, nullptr};
    // The same direction for every shadow, so the overlay does not turn with its agent.
    const float direction[2] = {0.0f, 1.0f};
    MapOverlaySetPosition(h->overlay, at, direction);
}

// The shadow darkens the ground less where the sun is strong against the
// ambient light.
void Colour(CAvShadow* h, float alpha) {
    // Computes t = 1 − luminance × sunIntensity / 255 + ambientIntensity, capped at 0.75, and sets
    // each channel to (255 − ambient × t) × alpha. For example, ambient 100, t 0.5 and alpha 1
    // give 205. The fourth byte is always 255.
    if (!h->overlay)
        return;
    EnvLightRecord light = {};
    MapGetSkyColors(0, &light);
    const float luminance = 0.072169f * light.sun[0] + 0.71516f * light.sun[1] + 0.212671f * light.sun[2];
    const float t = std::min(1.0f - luminance * light.sunIntensity / 255.0f + light.ambientIntensity, 0.75f);
    uint8_t colour[4];
    for (int i = 0; i < 3; ++i) {
        const float v = std::lround((255.0f - float(light.ambient[i]) * t) * alpha);
        colour[i] = uint8_t(std::clamp(v, 0.0f, 255.0f));
    }
    colour[3] = 255;
    MapOverlaySetColor(h->overlay, colour);
}

// Bounds grow at once, by a margin so that they change rarely; they shrink
// only after a long spell without growth.
void UpdateBounds(CAvShadow* h, Vec3 p) {
    // Measures the extent of the animated parts around the shadow's x and y, with the radius
    // capped at 150 and the height at 200. It then sets a rect from −R to cot × H + R across and
    // ±R along y, stretched on one side by the reach of a height H's shadow. Example: R 30, H 100
    // and cotangent 0.5 give −30 to 80.
    State& s = S();
    float radius = 0, z[2] = {0, 0};
    Array<GrModel*> models;
    for (HGrModel m : s.parts) {
        // The parts' bounds follow their transforms once the palette is
        // brought up to date, which drawing would do only later.
        GrModel* model = GrModelFromHandle(m);
        uint32_t spheres = 0;
        const float(*sphere)[4] = nullptr;
        GrModelGetSpheres(model, &spheres, &sphere);
        models.Add(model);
    }
    GrBoundsModelsExtent(models.Count(), models.Data(), p.x, p.y, &radius, z);
    const float r = std::min(radius, kMaxRadius);
    const float h0 = z[0] <= z[1] ? p.z - z[0] : 0.0f;  // up is towards smaller z
    const float height = std::clamp(h0, 0.0f, kMaxHeight);
    // A dirty shadow has just changed texture, so its bounds start again from the current size.
    if (h->dirty) {
        h->boundRadius = h->boundHeight = h->radiusSeen = h->heightSeen = 0;
        h->dirty = 0;
    }
    bool grown = false;
    if (r > h->boundRadius) {
        h->boundRadius = r + kGrowStep;
        grown = true;
    }
    if (height > h->boundHeight) {
        h->boundHeight = height + kGrowStep;
        grown = true;
    }
    if (!grown) {
        h->radiusSeen = std::max(h->radiusSeen, r);
        h->heightSeen = std::max(h->heightSeen, height);
        // The counter grows only while nothing grows; any growth resets it below.
        if (++h->framesSinceGrowth < kShrinkFrames)
            return;
        // The shrink lands on the largest sizes seen, without the growth margin.
        h->boundRadius = h->radiusSeen;
        h->boundHeight = h->heightSeen;
    }
    const float rect[4] = {-h->boundRadius, -h->boundRadius, s.cotangent * h->boundHeight + h->boundRadius,
                           h->boundRadius};
    h->radiusSeen = h->heightSeen = 0;
    h->framesSinceGrowth = 0;
    // After growth the radius is at least 10, so the rect can only be empty after a shrink to
    // all-zero sizes seen.
    if (!(rect[2] > rect[0] && rect[3] > rect[1]))
        return;
    if (h->overlay) {
        MapOverlaySetRect(h->overlay, rect);
    } else if (MapIsLoaded()) {
        const uint32_t flags = kOverlayLayerFlags;
        HGrTexture t = TextureOf(h);
        h->overlay = MapOverlayCreateRect(rect, 1, &t, &flags);
    }
}

// Animates the model into parts, then renders them white on black into the shared target. The view
// is orthographic, looking from the sun at the centre of the bounds. The target is then copied
// through the quad into the overlay's texture. Fog and the three transform stacks are pushed and
// popped in nested order.
void RenderSilhouette(CAvShadow* h, HModel model, Vec3 p, uint32_t plane, float elapsed, float rate) {
    State& s = S();
    Place(h, p, plane);
    GrDevicePushFog(nullptr);
    // Fogged from the first pixel: the model renders white whatever it wears.
    GrDeviceSetFog(nullptr, 0xFFFFFFFF, kPixel, 1.0f + kPixel);
    s.parts.Clear();
    // The model advances by elapsed × rate; at creation both are 0, so the pose is not moved on.
    ModelUpdateAnimation(model, &s.parts, elapsed * rate, kUpdateFlags);
    UpdateBounds(h, p);
    if (h->overlay && s.shared && s.quad) {
        const float R = h->boundRadius, H = h->boundHeight;
        // g is the half-width the bounds show across the sun's view: a height H along z projects
        // to cos·H and a radius R along x to sin·R. At 60°, with H 100 and R 30, that is 25 + 26 =
        // 51.
        const float g = s.cosine * H / 2 + s.sine * R;
        GrTransformPush(kGrTransformProjection);
        GrTransformIdentity(kGrTransformProjection);
        const float ortho[4] = {-g, -R, g, R};
        GrTransformOrtho(kGrTransformProjection, ortho, kDepth);
        GrTransformPush(kGrTransformView);
        GrTransformIdentity(kGrTransformView);
        const Vec3 centre = {p.x, p.y, p.z - H / 2};
        // The eye stands 12500 units back along the sun direction and up towards smaller z, so it
        // looks down at the sun's elevation.
        const Vec3 eye = {p.x - s.cosine * kEyeDistance, p.y, centre.z - s.sine * kEyeDistance};
        GrTransformLookAt(kGrTransformView, eye, centre, Vec3{0, 1, 0});
        GrModelsAttachCurrentView(s.parts.Count(), s.parts.Data());
        GrDeviceSetRenderTarget(nullptr, s.shared, 1);
        // An inset of about 2.6 texels on each edge of the 256-texel target.
        const float inner[4] = {0.01015625f, 0.01015625f, 0.9898437f, 0.9898437f};
        GrDeviceSetViewport(nullptr, inner);
        const uint32_t black = 0;
        GrDeviceClear(nullptr, 3, &black);
        GrDeviceRender(nullptr, s.parts.Count(), s.parts.Data(), 0);
        GrDeviceFlush(nullptr);
        // The copy into the shadow's own texture.
        GrTransformIdentity(kGrTransformProjection);
        GrTransformIdentity(kGrTransformView);
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrModelAttachCurrentView(s.quad);
        GrModelSetTransform(s.quad, 0);
        // The handle taken here is closed once the copy is drawn.
        HGrTexture own = MapOverlayGetTexture(h->overlay, 0);
        GrDeviceSetRenderTarget(nullptr, own, 0);
        const float whole[4] = {0, 0, 1, 1};
        GrDeviceSetViewport(nullptr, whole);
        GrDeviceRender(nullptr, 1, &s.quad, 0);
        GrDeviceFlush(nullptr);
        HandleClose(own);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        GrTransformPop(kGrTransformWorld, 1);
        GrTransformPop(kGrTransformView, 1);
        GrTransformPop(kGrTransformProjection, 1);
        ++s.renders;
    }
    s.parts.Clear();
    GrDevicePopFog(nullptr);
}

// ---- Ranking ----

void Sort(Vec3 focus) {
    // The 0.0001 keeps every ordinary key above a priority shadow's 0, even for a shadow exactly
    // at the focus. The stable sort keeps equal keys in registration order, so ties do not
    // reshuffle.
    State& s = S();
    for (CAvShadow* h : s.registered) {
        const float dx = h->position.x - focus.x, dy = h->position.y - focus.y, dz = h->position.z - focus.z;
        h->key = h->priority ? 0.0f : dx * dx + dy * dy + dz * dz + 0.0001f;
    }
    std::stable_sort(s.registered.begin(), s.registered.end(),
                     [](const CAvShadow* a, const CAvShadow* b) { return a->key < b->key; });
}

// Reassigns textures at once, without fades. The first row.count ranked shadows get row i and the
// rest lose their texture. Every texture is given back before any is taken, so a texture freed by
// a demoted shadow can serve a promoted one. Example: at quality 2, a new priority shadow ranks
// first, the previous holder gives index 0 back, and the priority shadow takes it.
void AssignAtOnce(Vec3 around) {
    State& s = S();
    CancelPending();
    Sort(around);
    s.changed.Clear();
    uint32_t k = 0;
    const TexturePool& p = s.pool;
    for (uint32_t i = 0; i < p.rows; ++i) {
        for (uint32_t j = 0; j < p.row[i].count && k < s.registered.Count(); ++j, ++k) {
            CAvShadow* h = s.registered[k];
            if (h->row == int32_t(i))
                continue;
            // A blob turning into a silhouette is marked dirty so UpdateBounds starts its bounds
            // afresh.
            if (h->row < 0)
                h->dirty = 1;
            GiveBack(h);
            h->row = int32_t(i);
            s.changed.Add(h);
        }
    }
    for (; k < s.registered.Count(); ++k) {
        CAvShadow* h = s.registered[k];
        if (h->row < 0)
            continue;
        GiveBack(h);
        h->row = -1;
        h->dirty = 1;
        s.changed.Add(h);
    }
    for (CAvShadow* h : s.changed) {
        if (h->row >= 0)
            h->index = Take(uint32_t(h->row));
        ShowTexture(h);
    }
    s.changed.Clear();
}

// Removes at most one entry from each list.
void Unregister(CAvShadow* h) {
    State& s = S();
    for (Array<CAvShadow*>* list : {&s.registered, &s.pending, &s.changed}) {
        for (uint32_t k = 0; k < list->Count(); ++k) {
            if ((*list)[k] == h) {
                list->RemoveAt(k);
                break;
            }
        }
    }
}

}  // namespace

// Dropping the record from every list keeps ranking and committing from ever touching a destroyed
// shadow.
CAvShadow::~CAvShadow() {
    HandleCloseIfSet(overlay);
    overlay = nullptr;
    GiveBack(this);
    Unregister(this);
}

CAvShadow* AvShadowOf(HShadow shadow) {
    ASSERT(shadow && !strcmp(HandleGetTypeName(shadow), "HShadow"));
    return static_cast<CAvShadow*>(HandleGetObject(shadow, 0));
}

// Calling it again shuts down first. Without a loaded map the sun stands at 85°. The blob and the
// shared target need a device, and the shared target also needs quality 2 or more. The pool comes
// last and checks quality and device itself.
void AvShadowInit() {
    State& s = S();
    if (s.initialised)
        AvShadowShutdown();
    float angle = kSunHigh;
    if (MapIsLoaded()) {
        EnvLightRecord light = {};
        MapGetSkyColors(1, &light);
        angle = light.sunAngle;
    }
    angle = std::clamp(angle, kSunLow, kSunHigh);
    s.sine = std::sin(angle);
    s.cosine = std::cos(angle);
    // Example: at 40° the cotangent is about 1.19.
    s.cotangent = s.cosine / s.sine;
    if (GrDeviceExists()) {
        wchar_t name[4];
        FileIdToName(kAvShadowBlobFile, name);
        s.blob = GrTextureLoad(name, kBlobTextureFlags);
        if (s.quality >= 2)
            MakeShared();
    }
    s.renders = 0;
    s.initialised = 1;
    BuildPool();
}

void AvShadowShutdown() {
    State& s = S();
    CancelPending();
    // Shadows still held by views keep their overlays but lose their
    // textures: they are blobs of no picture until closed.
    for (CAvShadow* h : s.registered) {
        GiveBack(h);
        h->row = -1;
        h->registered = 0;
    }
    s.registered.Free();
    s.pending.Free();
    s.changed.Free();
    s.parts.Free();
    FreePool();
    FreeShared();
    HandleCloseIfSet(s.blob);
    s.blob = nullptr;
    s.initialised = 0;
}

uint32_t AvShadowGetQuality() { return S().quality; }

// Before init it only records the quality. After init every silhouette turns into a dirty blob
// showing the blob texture. The pool is then rebuilt for the new quality, and its textures are
// handed out again from the next focus update.
void AvShadowSetQuality(uint32_t quality) {
    State& s = S();
    ASSERT(quality < std::size(kQualityRows));
    if (quality == s.quality)
        return;
    s.quality = quality;
    if (!s.initialised)
        return;
    for (CAvShadow* h : s.registered) {
        if (h->row < 0)
            continue;
        GiveBack(h);
        h->row = -1;
        h->dirty = 1;
        ShowTexture(h);
    }
    CancelPending();
    FreePool();
    BuildPool();
    if (quality <= 1)
        FreeShared();
    else
        MakeShared();
}

void AvShadowSetPreferenceReader(int32_t (*getEnum)(uint32_t)) { S().getEnum = getEnum; }

float AvShadowGetFarDistance() {
    const State& s = S();
    // With no reader, or any value other than 4, the near distance holds.
    return s.getEnum && s.getEnum(kPreferenceShadows) == 4 ? kFarFar : kFarNear;
}

// A model whose scaled bounds radius reaches 150, or whose height a − b reaches 200, gets a blob
// and is never registered, so ranking never gives it a texture. Any other model takes a free
// texture beyond the reservations and is rendered at once, or falls back to a blob; a priority
// shadow then triggers AssignAtOnce.
HShadow AvShadowCreate(HModel model, Vec3 position, uint32_t priority) {
    State& s = S();
    ASSERT(model && s.initialised);
    auto* h = new CAvShadow;
    h->position = position;
    h->priority = priority ? 1 : 0;
    HShadow handle = HandleCreate(h, "HShadow", 0, nullptr, nullptr);
    float radius = 0, a = 0, b = 0;
    ModelGetBoundsInfo(model, 0, &radius, &a, &b);
    const float k = ModelGetScale(model);
    if (k * radius >= kLargeRadius || k * (a - b) >= kLargeHeight) {
        BlobSize(h, model);
        return handle;
    }
    uint32_t row = 0;
    const int32_t index = Request(&row);
    if (index >= 0) {
        h->row = int32_t(row);
        h->index = index;
        RenderSilhouette(h, model, position, 0, 0.0f, 0.0f);
    } else {
        BlobSize(h, model);
    }
    h->registered = 1;
    s.registered.Add(h);
    if (h->priority)
        AssignAtOnce(position);
    return handle;
}

// Computes alpha from the camera distance and lowers it further by any fade under way. Example:
// with a far distance of 2500 and a camera distance of 1750, alpha is 750/1500 = 0.5. At alpha 0
// the overlay is coloured but neither placed nor rendered, and drawn stays 0 so the caller
// advances the model itself.
void AvShadowUpdate(HShadow shadow, HModel model, Vec3 position, uint32_t plane, float elapsed, float rate,
                    float distance, uint32_t* drawn) {
    CAvShadow* h = AvShadowOf(shadow);
    ASSERT(model);
    if (drawn)
        *drawn = 0;
    h->position = position;
    float alpha = 1;
    if (distance > kNear) {
        const float far = AvShadowGetFarDistance();
        alpha = std::max(0.0f, (far - distance) / (far - kNear));
    }
    if (h->fadeRate != 0) {
        // Example: at rate 4 with 0.1 s elapsed, fade falls from 1 to 0.6. Reaching either end
        // stops the fade.
        h->fade = std::clamp(h->fade - h->fadeRate * elapsed, 0.0f, 1.0f);
        alpha = std::min(alpha, h->fade);
        if (h->fade == 0 || h->fade == 1)
            h->fadeRate = 0;
    }
    // The flag drops once the fade stops, but the shadow stays in the pending list until
    // AvShadowCommit.
    if (h->pending && h->fadeRate == 0)
        h->pending = 0;
    h->alpha = alpha;
    Colour(h, alpha);
    if (alpha <= 0)
        return;
    if (h->row < 0) {
        if (h->dirty)
            BlobSize(h, model);
        Place(h, position, plane);
        return;
    }
    RenderSilhouette(h, model, position, plane, elapsed, rate);
    if (drawn)
        *drawn = 1;
}

// Restarts from full even if a swap's fade was under way.
void AvShadowFadeOut(HShadow shadow, float seconds) {
    CAvShadow* h = AvShadowOf(shadow);
    h->fade = 1;
    h->fadeRate = seconds > 0 ? 1 / seconds : 0;
}

// Does nothing while swaps are queued or when nothing is registered. Each row's reservation
// becomes the number of shadows queued into it, so its free textures wait for them. Shadows ranked
// beyond the textures are queued to become blobs. Every queued shadow fades out at kSwapRate.
void AvShadowUpdateFocus(Vec3 focus) {
    State& s = S();
    if (s.pending.Count() || !s.registered.Count())
        return;
    Sort(focus);
    TexturePool& p = s.pool;
    uint32_t k = 0;
    for (uint32_t i = 0; i < p.rows; ++i) {
        p.reserved[i] = 0;
        for (uint32_t j = 0; j < p.row[i].count && k < s.registered.Count(); ++j, ++k) {
            CAvShadow* h = s.registered[k];
            if (h->row == int32_t(i))
                continue;
            ASSERT(!h->pending);
            h->pending = 1;
            h->target = int32_t(i);
            ++p.reserved[i];
            h->fade = 1;
            h->fadeRate = kSwapRate;
            s.pending.Add(h);
        }
    }
    for (; k < s.registered.Count(); ++k) {
        CAvShadow* h = s.registered[k];
        if (h->row < 0)
            continue;
        ASSERT(!h->pending);
        h->pending = 1;
        h->target = -1;
        h->fade = 1;
        h->fadeRate = kSwapRate;
        s.pending.Add(h);
    }
}

void AvShadowUpdateFocusAgent(AgentId agent) {
    IAgentView* view = agent ? AvGetView(agent) : nullptr;
    AvShadowUpdateFocus(view ? view->position : Vec3{0, 0, 0});
}

// Only the first queued shadow's fade is checked. As in AssignAtOnce, every texture is given back
// before any is taken. The reserved counts stay until the next AvShadowUpdateFocus.
void AvShadowCommit() {
    State& s = S();
    if (!s.pending.Count() || s.pending[0]->fadeRate != 0)
        return;
    for (CAvShadow* h : s.pending) {
        GiveBack(h);
        h->dirty = 1;
    }
    for (CAvShadow* h : s.pending) {
        h->index = h->target >= 0 ? Take(uint32_t(h->target)) : -1;
        h->row = h->target;
        h->target = -1;
        // The shadow shows its new texture from fade 0 and fades back in over a quarter second.
        h->fade = 0;
        h->fadeRate = -kSwapRate;
        h->pending = 0;
        ShowTexture(h);
    }
    s.pending.Clear();
}

// ---- Tests and the benchmark ----

void AvShadowTestPool(AvShadowPoolInfo* out) {
    // Fills a zeroed snapshot, so the rows beyond rows read 0.
    ASSERT(out);
    const State& s = S();
    *out = {};
    out->rows = s.pool.rows;
    for (uint32_t i = 0; i < s.pool.rows; ++i) {
        out->count[i] = s.pool.row[i].count;
        out->width[i] = s.pool.row[i].width;
        out->height[i] = s.pool.row[i].height;
        out->freeCount[i] = s.pool.free[i].Count();
        out->reserved[i] = s.pool.reserved[i];
    }
    out->hasSharedTarget = s.shared != nullptr;
    out->registered = s.registered.Count();
    out->pending = s.pending.Count();
}

uint32_t AvShadowTestRenderCount() { return S().renders; }
HHandle AvShadowTestTexture(HShadow shadow) {
    const CAvShadow* h = AvShadowOf(shadow);
    return h->index >= 0 ? S().pool.textures[uint32_t(h->index)] : nullptr;
}
HHandle AvShadowTestBlobTexture() { return S().blob; }
HHandle AvShadowTestSharedTarget() { return S().shared; }
