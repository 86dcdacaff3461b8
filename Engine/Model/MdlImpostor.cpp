/*
 * Keeps impostors: instances drawn, when far, as a quad showing a picture of the model taken from
 * one of eight sides. Each registered user holds a counted reference to a shared definition. A
 * definition is keyed by geometry, data, the octant of the user's forward and a render flag, and
 * each of its eight views may own a picture on a texture sheet; moving into another octant swaps
 * the definition. Each update picks the view from the camera's side, steps the near/far blend,
 * creates the quad and picture on demand and points the quad at the picture's rectangle.
 * ImpostorPlaceQuad and ImpostorSetAlpha then place the quad and split alpha between it and the
 * model. Sheets exist from setup, on a device with the impostor feature, until release.
 */
#include "MdlImpostor.h"
#include "EdError.h"
#include "File.h"
#include "GrBuild.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrTransform.h"
#include "Log.h"
#include "MdlImpostorLocal.h"
#include <cmath>
#include <cstring>

// The manager's records and the rules of one update. Rendering a picture
// and the sheet check are in MdlImpostorRender.cpp.

namespace {

constexpr uint32_t kSettingFeatures = 19;
constexpr uint32_t kFeatureImpostors = 0x100000;
constexpr float kViewReach = 0.9659258f;  // cos 15 degrees: the cameras stand a little inside the distance
// Heights run along -z, the world's up: the cameras sit 205.4 above the instance's origin and aim
// at a point 76 above it.
constexpr float kCameraRise = 129.4f;
constexpr float kTargetRise = 76.0f;

// 0.9659258 x (cos, sin) of -22.5, -67.5, ... 22.5 degrees: from each the
// instance lies in the octant of the view's own number.
const float kViewDirections[8][2] = {
    {0.892399f, -0.369644f}, {0.369644f, -0.892399f}, {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
    {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f}, {0.369644f, 0.892399f},   {0.892399f, 0.369644f},
};

// The manager is created on first use and never freed. Slot 0 of users and definitions is filled
// at creation so that index 0 can mean no user or no definition; the hash links definitions
// through their link field.
ImpostorManager& Manager() {
    static ImpostorManager* manager = [] {
        auto* m = new ImpostorManager();
        m->users.Add(ImpostorUser{});
        m->definitions.Add(nullptr);
        HashInit(&m->byKey, int32_t(offsetof(ImpostorDefinition, link)));
        return m;
    }();
    return *manager;
}

uint32_t KeyHash(const ImpostorKey& key) {
    // Only the geometry and data pointers are hashed, so every octant and render flag of one pair
    // shares a bucket, and AcquireDefinition compares all four key fields.
    const void* words[2] = {key.geometry, key.data};
    return HashBytes(words, sizeof words);
}

Vec2 Horizontal(Vec3 v) {
    // Normalises the x-y part. A vector with no horizontal length gives (0, 1), so octant lookups
    // still get a direction.
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (len == 0.0f)
        return Vec2{0.0f, 1.0f};
    return Vec2{v.x / len, v.y / len};
}

ImpostorUser& UserOf(uint32_t user) {
    ImpostorManager& s = Manager();
    ASSERT(user && user < s.users.Count() && s.users[user].live);  // an unknown impostor user
    return s.users[user];
}

ImpostorDefinition& DefinitionOf(const ImpostorUser& u) {
    ImpostorDefinition* d = Manager().definitions[u.definition];
    ASSERT(d);
    return *d;
}

HGrMaterial WhiteMaterial() {
    ImpostorManager& s = Manager();
    // Made once and cached until ImpostorShutdown; every quad starts on it and falls back to it
    // when its picture goes. The texture handle is closed once the material exists.
    if (!s.white) {
        const HGrTexture texture = GrBuildSolidTextureDefault(0xFFFFFFFF);
        const uint32_t op = 0, stageFlags = 0x12;
        s.white = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 0, 0);
        HandleClose(texture);
    }
    return s.white;
}

void BuildDefinition(ImpostorDefinition* d, const ModelGeometry* geometry, const ModelData* data, Vec3 position,
                     Vec2 forward, uint32_t viewCount) {
    // Position and forward are those of the user that first asked for this key; later users with
    // the same key share them.
    d->viewCount = viewCount;
    d->position[0] = position.x;
    d->position[1] = position.y;
    d->position[2] = position.z;
    d->forward[0] = forward.x;
    d->forward[1] = forward.y;
    const float distance = data->impostorDistance;
    d->depth = ImpostorProjectBounds(data->bounds[0], distance, d->extents);
    uint32_t width = 32, height = 32;
    ImpostorPictureSize(data->bounds[0], &width, &height);
    for (uint32_t k = 0; k < 8; ++k) {
        ImpostorView& v = d->views[k];
        memset(&v, 0, sizeof v);
        // View k's camera stands in direction k at 0.9659 times the impostor distance. The offset
        // from that camera to the instance then falls in octant k, the same octant ImpostorUpdate
        // takes of the live camera's offset.
        v.camera[0] = position.x + distance * kViewDirections[k][0];
        v.camera[1] = position.y + distance * kViewDirections[k][1];
        v.camera[2] = position.z - kTargetRise - kCameraRise;
        v.width = width;
        v.height = height;
        // -1 marks a view that no update has used yet.
        v.lastUse = -1;
    }
    // kind is 1 for a geometry with no materialsA; it picks which byKind counter this definition's
    // pictures count in.
    d->kind = geometry->materialsA.Empty() ? 1 : 0;
}

uint32_t AcquireDefinition(const ModelGeometry* geometry, const ModelData* data, Vec3 position, Vec2 forward,
                           uint32_t viewCount, uint32_t renderFlag) {
    ImpostorManager& s = Manager();
    const ImpostorKey key = {geometry, data, ImpostorOctant(forward.x, forward.y), renderFlag ? 1u : 0u};
    const uint32_t hash = KeyHash(key);
    // A match takes another reference and returns the same index, so users with equal keys share
    // views and pictures.
    for (void* e = HashBucketFirst(&s.byKey, hash); e; e = HashBucketNext(&s.byKey, hash, e)) {
        auto* d = static_cast<ImpostorDefinition*>(e);
        if (d->key.geometry == key.geometry && d->key.data == key.data && d->key.octant == key.octant &&
            d->key.renderFlag == key.renderFlag) {
            ++d->refs;
            return d->index;
        }
    }
    uint32_t index;
    // Freed indices are reused before the array grows, and index 0 stays reserved.
    if (!s.freeDefinitions.Empty()) {
        index = s.freeDefinitions.Pop();
    } else {
        index = s.definitions.Count();
        s.definitions.Add(nullptr);
    }
    auto* d = new ImpostorDefinition();
    d->key = key;
    d->refs = 1;
    d->index = index;
    BuildDefinition(d, geometry, data, position, forward, viewCount);
    s.definitions[index] = d;
    HashInsert(&s.byKey, d, hash);
    return index;
}

}  // namespace

// ---- Pictures and definitions (shared with the rendering file) ----

void ImpostorAllocatedPicture(ImpostorDefinition* d, ImpostorView* v, int32_t delta) {
    ImpostorManager& s = Manager();
    // Size class 0 is 32 x 32, 1 is 64 x 64 and 2 is any other size. delta is +1 or -1, added in
    // unsigned arithmetic so that -1 subtracts.
    const uint32_t size = (v->width == 32 && v->height == 32) ? 0 : (v->width == 64 && v->height == 64) ? 1 : 2;
    s.pictures += uint32_t(delta);
    s.bySize[size] += uint32_t(delta);
    s.byKind[d->kind ? 1 : 0] += uint32_t(delta);
}

void ImpostorReleasePicture(ImpostorDefinition* d, uint32_t view) {
    ImpostorManager& s = Manager();
    ImpostorView& v = d->views[view];
    if (!v.hasPicture)
        return;
    // Users showing this picture move to the white material before the material handle is closed,
    // so no quad is left on it.
    for (uint32_t k = 1; k < s.users.Count(); ++k) {
        ImpostorUser& u = s.users[k];
        if (u.live && u.definition == d->index && u.quad && v.material && u.material == v.material) {
            GrModelSetMaterial(u.quad, 0, WhiteMaterial());
            u.material = WhiteMaterial();
        }
    }
    HandleCloseIfSet(v.material);
    HandleCloseIfSet(v.texture);
    v.material = nullptr;
    v.texture = nullptr;
    v.hasPicture = 0;
    ImpostorAllocatedPicture(d, &v, -1);
}

// Sheets that gave a rectangle back can take pictures again.
void ImpostorReturnSheets() {
    ImpostorManager& s = Manager();
    // k advances only when nothing was removed, since RemoveAt shifts the next sheet into slot k.
    for (uint32_t k = 0; k < s.full.Count();) {
        if (!GrTextureSheetIsFull(s.full[k].sheet)) {
            s.available.Add(s.full[k]);
            s.full.RemoveAt(k);
        } else {
            ++k;
        }
    }
}

namespace {

void ReleaseDefinition(uint32_t index) {
    ImpostorManager& s = Manager();
    ImpostorDefinition* d = s.definitions[index];
    ASSERT(d && d->refs);
    // Only the last reference frees the pictures, returns sheets, unhashes the definition and
    // pushes its index on the free list.
    if (--d->refs)
        return;
    for (uint32_t k = 0; k < 8; ++k)
        ImpostorReleasePicture(d, k);
    ImpostorReturnSheets();
    HashRemove(&s.byKey, d);
    s.definitions[index] = nullptr;
    delete d;
    s.freeDefinitions.Add(index);
}

void SetTilts(ImpostorUser* u, Vec3 up, Vec3 forward) { ImpostorTilts(up, Horizontal(forward), u->tilts); }

// The quad: one part of four vertices (position and one texture pair) in
// the instance's x-z plane, spanning what the picture shows.
HGrModel MakeQuad(const ImpostorDefinition& d, const ModelData* data, const ModelGeometry* geometry) {
    // The extents lie on the plane at depth, and s scales them to the horizontal camera distance,
    // distance x 0.9659. The quad spans x0 to x1 across and 2t high around h, the middle of the
    // bounds' two heights -b and -c.
    const float s = data->impostorDistance * kViewReach / d.depth;
    const float x0 = s * d.extents[0], x1 = s * d.extents[2];
    const float t = (s * d.extents[3] - s * d.extents[1]) / 2;
    const float h = (-data->bounds[0][2] - data->bounds[0][1]) / 2;
    struct Vertex {
        float x, y, z, u, v;
    };
    static_assert(sizeof(Vertex) == 20);
    // u runs from 1 at x0 to 0 at x1, and v from 1 at h - t to 0 at h + t; the two triangles are
    // 0-2-1 and 1-2-3.
    Vertex vertices[4] = {
        {x0, 0, h - t, 1, 1}, {x1, 0, h - t, 0, 1}, {x0, 0, h + t, 1, 0}, {x1, 0, h + t, 0, 0}};
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    const HGrGeoset geoset =
        GrGeosetCreate(4, GR_FVF_POSITION | GrFvfTexcoord(0), vertices, 6, indices, 0);
    ASSERT(geoset);
    HGrMaterial material = WhiteMaterial();
    HGrModel quad = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    ASSERT(quad);
    GrModelSetLayer(quad, 3);
    const wchar_t* name = geometry->name ? geometry->name : L"";
    // The tag is the geometry name's id with the top two bits set.
    GrModelSetUserTag(quad, FileNameToId(name) | 0xC0000000u);
    return quad;
}

bool AnySheetCanFit(uint32_t width, uint32_t height) {
    for (const ImpostorSheet& sheet : Manager().available)
        if (GrTextureSheetCanFit(sheet.sheet, ImgSize{width, height}))
            return true;
    return false;
}

}  // namespace

// ---- Registration ----

uint32_t ImpostorRegister(ModelGeometry* geometry, ModelData* data, Vec3 position, Vec3 forward, Vec3 up,
                          uint32_t viewCount, uint32_t renderFlag) {
    ASSERT(geometry && data);
    // The distance and bounds come from the file: a camera inside the box
    // has no picture to take.
    float extents[4];
    const float depth = ImpostorProjectBounds(data->bounds[0], data->impostorDistance, extents);
    // Rejects a depth that is not positive, any extent that is not finite, and a span that is
    // empty in either direction. The caller then gets 0, which every other call treats as no user.
    if (!(depth > 0) || !std::isfinite(depth) || !std::isfinite(extents[0] + extents[1] + extents[2] + extents[3]) ||
        !(extents[2] > extents[0]) || !(extents[3] > extents[1])) {
        LogPrintfA(2, "ImpostorRegister: '%S' has no impostor: distance %f does not clear its bounds",
                   geometry->name ? geometry->name : L"", double(data->impostorDistance));
        return 0;
    }
    ImpostorManager& s = Manager();
    const Vec2 f = Horizontal(forward);
    // Freed user slots form a chain through nextFree that starts at freeUser; a 0 head means the
    // array grows instead.
    uint32_t index = s.freeUser;
    if (index) {
        s.freeUser = s.users[index].nextFree;
    } else {
        index = s.users.Count();
        s.users.Add(ImpostorUser{});
    }
    ImpostorUser& u = s.users[index];
    // memset clears every field, nextFree included. The -1 values below mean no update yet, no
    // blend yet (the first update sets it outright) and no quad colour set yet.
    memset(&u, 0, sizeof u);
    u.live = 1;
    u.index = index;
    u.viewCount = viewCount;
    u.position[0] = position.x;
    u.position[1] = position.y;
    u.position[2] = position.z;
    u.lastUpdate = -1;
    u.blend = -1;
    u.quadAlpha = -1;
    SetTilts(&u, up, forward);
    u.definition = AcquireDefinition(geometry, data, position, f, viewCount, renderFlag);
    return index;
}

void ImpostorUnregister(uint32_t user) {
    if (!user)
        return;
    ImpostorManager& s = Manager();
    ImpostorUser& u = UserOf(user);
    const uint32_t definition = u.definition;
    HandleCloseIfSet(u.quad);
    u.quad = nullptr;
    u.material = nullptr;
    // The slot stays in the array, marked dead and pushed on the free chain. Its definition is
    // released last, which may delete it.
    u.live = 0;
    u.nextFree = s.freeUser;
    s.freeUser = user;
    ReleaseDefinition(definition);
}

void ImpostorMoved(uint32_t user, Vec3 position, Vec3 forward, Vec3 up) {
    if (!user)
        return;
    ImpostorUser& u = UserOf(user);
    u.position[0] = position.x;
    u.position[1] = position.y;
    u.position[2] = position.z;
    const Vec2 f = Horizontal(forward);
    ImpostorDefinition& d = DefinitionOf(u);
    // Only a change of the forward octant changes the definition; moves within one octant keep the
    // pictures.
    if (ImpostorOctant(f.x, f.y) != d.key.octant) {
        // The key is copied because releasing the old definition may delete it. The quad is kept:
        // its size depends only on the bounds and distance, which the new key shares.
        const ImpostorKey key = d.key;
        // The quad shows none of the old definition's pictures any more.
        if (u.quad && u.material != WhiteMaterial()) {
            GrModelSetMaterial(u.quad, 0, WhiteMaterial());
            u.material = WhiteMaterial();
        }
        const uint32_t old = u.definition;
        ModelGeometry* geometry = const_cast<ModelGeometry*>(key.geometry);
        ModelData* data = const_cast<ModelData*>(key.data);
        const uint32_t next = AcquireDefinition(geometry, data, position, f, u.viewCount, key.renderFlag);
        UserOf(user).definition = next;
        ReleaseDefinition(old);
    }
    SetTilts(&UserOf(user), up, forward);
}

// ---- Setup ----

void ImpostorCreateSheets() {
    ImpostorManager& s = Manager();
    Array<HGrTexture> pages;
    // One sheet is made per count given to ImpostorSetup; a sheet that fails to be created is
    // skipped, so fewer may exist.
    for (uint32_t k = 0; k < s.setUp; ++k) {
        if (HGrTextureSheet sheet = GrTextureSheetCreate(ImgSize{s.pageWidth, s.pageHeight})) {
            s.available.Add(ImpostorSheet{sheet});
            pages.Add(GrTextureSheetGetTexture(sheet));
        }
    }
    if (pages.Count())
        GrDeviceRequestTextures(s.device, pages.Count(), pages.Data());
    // The request holds the pages by id; the handles were ours to close.
    for (HGrTexture page : pages)
        HandleClose(page);
    // Creates the white material ahead of the first quad.
    WhiteMaterial();
    s.enabled = 1;
    s.changed = 1;
}

void ImpostorSetup(HGrDevice device, uint32_t sheetCount, uint32_t pageWidth, uint32_t pageHeight) {
    ASSERT(device && sheetCount);
    ImpostorManager& s = Manager();
    ASSERT(!s.setUp);  // set up twice without a shutdown
    s.setUp = sheetCount;
    s.device = device;
    s.pageWidth = pageWidth;
    s.pageHeight = pageHeight;
    s.resetCount = GrDeviceGetResetCount(device);
    s.checked = 0;
    // Without bit 0x100000 in setting 19 the manager stays disabled. setUp is still recorded, so
    // ImpostorShutdown is needed before another setup.
    if (!(GrDeviceGetCurrentSetting(device, kSettingFeatures) & kFeatureImpostors))
        return;
    ImpostorCreateSheets();
}

void ImpostorReleaseAll() {
    ImpostorManager& s = Manager();
    // Pictures and sheets go, while definitions and users stay registered and the manager is
    // marked disabled; ImpostorCreateSheets can enable it again.
    for (ImpostorDefinition* d : s.definitions)
        if (d)
            for (uint32_t k = 0; k < 8; ++k)
                ImpostorReleasePicture(d, k);
    for (ImpostorSheet& sheet : s.available)
        HandleClose(sheet.sheet);
    for (ImpostorSheet& sheet : s.full)
        HandleClose(sheet.sheet);
    s.available.Free();
    s.full.Free();
    s.enabled = 0;
    s.changed = 0;
}

void ImpostorShutdown() {
    ImpostorManager& s = Manager();
    ImpostorReleaseAll();
    // Quads go along with the white material they may use. quadAlpha -1 makes the next
    // ImpostorSetAlpha set a new quad's colour.
    for (uint32_t k = 1; k < s.users.Count(); ++k) {
        ImpostorUser& u = s.users[k];
        HandleCloseIfSet(u.quad);
        u.quad = nullptr;
        u.material = nullptr;
        u.quadAlpha = -1;
    }
    HandleCloseIfSet(s.white);
    s.white = nullptr;
    s.setUp = 0;
    s.device = nullptr;
}

uint32_t ImpostorsEnabled() { return Manager().enabled; }

uint32_t ImpostorSheetCount() { return Manager().available.Count() + Manager().full.Count(); }

const ImpostorManager& ImpostorGetManager() { return Manager(); }

const ImpostorDefinition* ImpostorGetDefinition(uint32_t user) { return &DefinitionOf(UserOf(user)); }

const ImpostorUser* ImpostorGetUser(uint32_t user) { return &UserOf(user); }

// ---- Per update ----

uint32_t ImpostorRenderPicture(ImpostorDefinition* d, uint32_t view);
bool ImpostorAllocatePicture(ImpostorDefinition* d, uint32_t view);

uint32_t ImpostorUpdate(uint32_t user, Vec3 camera, float distSq, int32_t time, uint32_t flags, uint32_t* used) {
    ASSERT(used);
    *used = 0;
    if (!user)
        return 0;
    ImpostorUser& u = UserOf(user);
    ImpostorDefinition& d = DefinitionOf(u);
    // The offset runs from the camera to the instance; its horizontal octant picks the view whose
    // picture was taken from that side.
    const Vec3 offset = {u.position[0] - camera.x, u.position[1] - camera.y, u.position[2] - camera.z};
    const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    const Vec2 direction = Horizontal(offset);
    const uint32_t k = ImpostorOctant(direction.x, direction.y);
    ImpostorView& v = d.views[k];
    // The instance only counts as far when this view already has a picture or some available sheet
    // has room for one.
    const bool canFit = v.hasPicture || AnySheetCanFit(v.width, v.height);
    const uint32_t far = ImpostorIsFar(d2, distSq, canFit ? 1 : 0);
    // The first update jumps straight to full or 0. Later ones move the blend by the time since
    // the last update, subtracted in unsigned arithmetic so that a counter wrap still gives the
    // elapsed units; frozen updates keep the blend.
    if (u.blend < 0)
        u.blend = ImpostorBlendStep(-1, far, 0);
    else if (!(flags & kImpostorUpdateFrozen))
        u.blend = ImpostorBlendStep(u.blend, far, int32_t(uint32_t(time) - uint32_t(u.lastUpdate)));
    u.lastUpdate = time;
    // With NearOut, a near instance leaves before its view's use is counted, and *used stays 0.
    if ((flags & kImpostorUpdateNearOut) && d2 < distSq)
        return 0;
    // Use counts are per time value: the first use at a new time resets the count and the highest
    // blend, so both hold the values of one update time.
    if (!(flags & kImpostorUpdateFrozen) && (d2 >= distSq || u.blend != 0)) {
        if (v.lastUse != time) {
            v.uses = 0;
            v.bestBlend = 0;
        }
        v.lastUse = time;
        ++v.uses;
        if (u.blend > v.bestBlend)
            v.bestBlend = u.blend;
    }
    *used = 1;
    // *used is 1 from here on, even when no sheet can take the picture and the call returns 0.
    if (!canFit)
        return 0;
    if (!u.quad) {
        u.quad = MakeQuad(d, d.key.data, d.key.geometry);
        u.material = WhiteMaterial();
        u.quadAlpha = -1;
    }
    if (!v.hasPicture) {
        // A failed allocation returns 0 and leaves the quad on its current material.
        if (!ImpostorAllocatePicture(&d, k))
            return 0;
        ImpostorRenderPicture(&d, k);
    }
    ImpostorUser& again = UserOf(user);  // rendering may have added users
    if (again.material != v.material) {
        GrModelSetMaterial(again.quad, 0, v.material);
        again.material = v.material;
    }
    float translation[2], scale[2];
    // Builds the rectangle's scale and translation on the texture transform stack for the quad,
    // then pops, so the caller's texture transform is restored.
    ImpostorPictureTransform(v.rect, translation, scale);
    GrTransformPush(kGrTransformTexture);
    GrTransformIdentity(kGrTransformTexture);
    GrTransformScaleTranslate(kGrTransformTexture, Vec3{scale[0], scale[1], 1.0f},
                              Vec3{translation[0], translation[1], 0.0f});
    GrModelSetTextureTransform(again.quad, 0);
    GrTransformPop(kGrTransformTexture, 1);
    return 1;
}

int32_t ImpostorGetBlend(uint32_t user) { return user ? UserOf(user).blend : -1; }

HGrModel ImpostorGetQuad(uint32_t user) { return user ? UserOf(user).quad : nullptr; }

void ImpostorPlaceQuad(uint32_t user, const float facing[3][4], Vec2 direction, float scale) {
    ImpostorUser& u = UserOf(user);
    ASSERT(u.quad && facing);

    // The facing rows keep their rotation, while the translation column becomes the instance's
    // position.
    float rows[3][4];
    for (int r = 0; r < 3; ++r) {
        memcpy(rows[r], facing[r], sizeof rows[r]);
        rows[r][3] = u.position[r];
    }
    ModelQuat first = u.tilts[0];
    // The first tilt's y is mirrored for a view direction with positive y. The two tilts are mixed
    // by direction.y squared: 0.64 for (0.6, 0.8), 0 looking along x and 1 along y.
    if (direction.y > 0)
        first.y = -first.y;
    float tilt[3][4];
    ModelQuatBlendMatrix(u.tilts[1], first, direction.y * direction.y, tilt);
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    // World = facing with position, then the tilt, then the uniform scale when it is not 1.
    GrTransformMultiply(kGrTransformWorld, rows[0], rows[1], rows[2]);
    GrTransformMultiply(kGrTransformWorld, tilt[0], tilt[1], tilt[2]);
    if (scale != 1.0f)
        GrTransformScale(kGrTransformWorld, scale);
    GrModelSetTransform(u.quad, 0);
    GrTransformPop(kGrTransformWorld, 1);
}

uint32_t ImpostorSetAlpha(uint32_t user, uint32_t alpha, uint32_t* takenOver) {
    ASSERT(takenOver);
    *takenOver = 0;
    if (!user)
        return alpha;
    ImpostorUser& u = UserOf(user);
    uint32_t quadAlpha = 0;
    // A user with no blend yet gives the quad nothing. Example: alpha 200 at half of
    // kImpostorBlendFull gives the quad 100 and returns 100 for the model.
    const uint32_t left = ImpostorSplitAlpha(alpha, u.blend < 0 ? 0 : u.blend, &quadAlpha, takenOver);
    // The quad's colour is white with the quad alpha in the top byte, set only when that alpha
    // changes.
    if (u.quad && int32_t(quadAlpha) != u.quadAlpha) {
        GrModelSetPartColor(u.quad, 0, 0x00FFFFFFu | quadAlpha << 24);
        u.quadAlpha = int32_t(quadAlpha);
    }
    return left;
}

// ---- Rules ----

uint32_t ImpostorOctant(float x, float y) {
    // Splits the plane into eight 45-degree sectors along the axes and diagonals. Ties on a
    // diagonal fall to the second line, and x = 0 counts as positive. Example (-0.89, 0.37): |x| >
    // |y|, y > 0 and x < 0 give 0.
    if (std::fabs(x) > std::fabs(y))
        return y > 0 ? (x >= 0 ? 3 : 0) : (x >= 0 ? 4 : 7);
    return y > 0 ? (x >= 0 ? 2 : 1) : (x >= 0 ? 5 : 6);
}

void ImpostorPictureSize(const float bounds[3], uint32_t* width, uint32_t* height) {
    ASSERT(bounds && width && height);
    // a is the half-width (the box spans -a to a), and h is the height between the two z bounds.
    const float a = bounds[0], h = std::fabs(bounds[1] - bounds[2]);
    *width = *height = 32;
    // Only a box wider than 45 half-width or taller than 90 gets 64 pixels. A tall one (2h >= a
    // and 4a < h) keeps width 32, and a flat one (2h < a) keeps height 32. Examples: a = 10, h =
    // 100 gives 32 x 64; a = 100, h = 20 gives 64 x 32; a = 50, h = 30 gives 64 x 64.
    if (a > 45 || h > 90) {
        *width = *height = 64;
        if (2 * h >= a && 4 * a < h)
            *width = 32;
        else if (2 * h < a)
            *height = 32;
    }
}

uint32_t ImpostorIsFar(float distSq, float impostorDistSq, uint32_t usable) {
    return (usable && distSq >= impostorDistSq) ? 1 : 0;
}

int32_t ImpostorBlendStep(int32_t blend, uint32_t far, int32_t elapsed) {
    if (blend < 0)
        return far ? kImpostorBlendFull : 0;
    // Far moves toward kImpostorBlendFull and near toward 0, by the elapsed units, clamped to [0,
    // full]. 64-bit arithmetic keeps large elapsed values from overflowing. Example: 100 far after
    // 50 units gives 150.
    const int64_t next = int64_t(blend) + (far ? int64_t(elapsed) : -int64_t(elapsed));
    return next < 0 ? 0 : next > kImpostorBlendFull ? kImpostorBlendFull : int32_t(next);
}

uint32_t ImpostorSplitAlpha(uint32_t x, int32_t blend, uint32_t* quadAlpha, uint32_t* takenOver) {
    ASSERT(quadAlpha && takenOver && blend >= 0 && blend <= kImpostorBlendFull && x <= 255);
    *quadAlpha = uint32_t(int64_t(x) * blend / kImpostorBlendFull);
    *takenOver = blend > kImpostorBlendFull - 1 ? 1 : 0;
    // The quad's share rounds down, and the model keeps the remainder; takenOver is 1 only at the
    // full blend.
    return x - *quadAlpha;
}

void ImpostorPictureTransform(const float rect[4], float translation[2], float scale[2]) {
    // Shrinks the rectangle by 0.006 on each side and flips v: rect (0.25, 0.5, 0.5, 0.75) gives
    // translation (0.256, 0.494) and scale (0.238, -0.238).
    constexpr float kInset = 0.006f;
    translation[0] = rect[0] + kInset;
    translation[1] = 1.0f - (rect[1] + kInset);
    scale[0] = rect[2] - rect[0] - 2 * kInset;
    scale[1] = -(rect[3] - rect[1] - 2 * kInset);
}

void ImpostorTilts(Vec3 up, Vec2 f, ModelQuat tilts[2]) {
    // d is up's horizontal part across f and e its part along f, each squared but keeping its
    // sign. Each value paired with -1 becomes a rotation about y, with the -1 in the x slot or the
    // w slot according to the sign of up.z; the -1 keeps each length at least 1. Upright up (0, 0,
    // -1) gives d = e = 0 and quaternion (0, 0, 0, -1).
    float d = up.x * f.y - up.y * f.x;
    float e = up.x * f.x + up.y * f.y;
    d *= std::fabs(d);
    e *= std::fabs(e);
    float pairs[2][2];
    if (!(up.z > 0)) {
        pairs[0][0] = d, pairs[0][1] = -1;
        pairs[1][0] = e, pairs[1][1] = -1;
    } else {
        pairs[0][0] = -1, pairs[0][1] = d;
        pairs[1][0] = -1, pairs[1][1] = e;
    }
    for (int k = 0; k < 2; ++k) {
        const float len = std::sqrt(pairs[k][0] * pairs[k][0] + pairs[k][1] * pairs[k][1]);
        tilts[k] = ModelQuat{0, pairs[k][0] / len, 0, pairs[k][1] / len};
    }
}

float ImpostorProjectBounds(const float bounds[3], float distance, float extents[4]) {
    const float a = bounds[0], b = bounds[1], c = bounds[2];
    // A look-at from the picture camera to the point the cameras aim at,
    // with the world's up (-z).
    const Vec3 eye = {distance * kViewReach, 0, -(kTargetRise + kCameraRise)};
    const Vec3 target = {0, 0, -kTargetRise};
    const Vec3 up = {0, 0, -1};
    Vec3 f = Vec3Sub(target, eye);
    f = Vec3Scale(f, 1.0f / std::sqrt(Vec3Dot(f, f)));
    Vec3 sv = Vec3Cross(up, f);
    sv = Vec3Scale(sv, 1.0f / std::sqrt(Vec3Dot(sv, sv)));
    Vec3 uv = Vec3Cross(f, sv);
    uv = Vec3Scale(uv, 1.0f / std::sqrt(Vec3Dot(uv, uv)));
    // The box's eight corners span -a to a in x and y, with z at -b or -c. depth is the largest
    // distance along the view direction among them.
    Vec3 corners[8];
    float depth = -INFINITY;
    for (int k = 0; k < 8; ++k) {
        const Vec3 p = {(k & 1) ? a : -a, (k & 2) ? a : -a, (k & 4) ? -b : -c};
        const Vec3 q = Vec3Sub(p, eye);
        corners[k] = Vec3{Vec3Dot(sv, q), Vec3Dot(uv, q), Vec3Dot(f, q)};
        depth = std::fmax(depth, corners[k].z);
    }
    extents[0] = extents[1] = INFINITY;
    extents[2] = extents[3] = -INFINITY;
    // Any corner not in front of the camera returns 0 with the extents left at infinity, which
    // ImpostorRegister rejects.
    for (const Vec3& p : corners)
        if (!(p.z > 0))
            return 0;  // a corner at or behind the camera
    for (const Vec3& p : corners) {
        // Each corner is projected onto the plane at that depth, so the extents are the picture's
        // bounds on that plane.
        const float x = p.x * depth / p.z, y = p.y * depth / p.z;
        extents[0] = std::fmin(extents[0], x);
        extents[1] = std::fmin(extents[1], y);
        extents[2] = std::fmax(extents[2], x);
        extents[3] = std::fmax(extents[3], y);
    }
    return depth;
}
