/*
 * Draws overhead health bars and a bobbing marker above characters. A bar is a dynamic mesh of
 * four quads (left cap, middle, right cap, empty remainder) whose vertices are rebuilt only when
 * its fill or mode changes. All bars share one material, and each marker model is cloned from one
 * shared model, so a bar created while the shared resources are absent keeps only its fill and
 * mode. Each frame, AvCharDrawOverhead decides whether a character wants a bar, orients the models
 * across the camera and appends duplicated handles to the draw list. The plug-in wires these calls
 * into the character views' hooks.
 */
#include "AvOverhead.h"
#include "AvManager.h"
#include "AvUtil.h"
#include "EdError.h"
#include "File.h"
#include "GrDyn.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "OsPath.h"
#include <cmath>

namespace {

// Any of these flags shows the bar even at full health, and selects mode 1, drawn at 2.25 scale.
constexpr uint32_t kEmphasis = kAvFlagSelected | kAvFlagMarked | kAvFlagHighlighted;
constexpr float kTwoPi = 6.28318530718f;

struct Shared {
    HGrTexture barTexture = nullptr;
    HGrTexture markerTexture = nullptr;
    HGrMaterial barMaterial = nullptr;
    HGrMaterial markerMaterial = nullptr;
    HGrDynaset markerGeometry = nullptr;
    HGrModel marker = nullptr;
} s_shared;

float s_phase = 0;

// Turns a file id into a path name and loads that file as a texture.
HGrTexture LoadById(uint32_t id) {
    wchar_t name[kPathMax];
    FileIdToName(id, name);
    return GrTextureLoad(name, 0);
}

// Both stages sample the one texture: the first by the texture's own row,
// the second by the mode's, through the second coordinate set.
HGrMaterial TwoStages(HGrTexture texture) {
    const HGrTexture textures[2] = {texture, texture};
    const uint32_t ops[2] = {7, 7};
    const uint32_t stageFlags[2] = {0x18A, 0x180};
    const int32_t sets[2] = {0, 1};
    return GrMaterialCreate(2, textures, ops, stageFlags, sets, nullptr, 0, 0);
}

// Writes one quad's four vertices. s and d give its span along the 27-unit bar (y from -13.5 to
// 13.5), and t gives the first set's horizontal start. Both sets are scaled by 256 across and 128
// down, with row and mode each picking a 32-unit band, of which 28 units are used, inset by 2.
// Example: s = 0, d = 1 spans y from -13.5 to 13.5.
void WriteQuad(AvCharBarVertex* q, float s, float t, float d, uint32_t row, uint32_t mode) {
    const float y0 = 27 * s - 13.5f, y1 = 27 * (s + d) - 13.5f;
    const float u0 = (252 * t + 2) / 256, u1 = u0 + 252 * d / 256;
    const float v0 = float(32 * row + 2) / 128, v1 = v0 + 0.21875f;
    const float w0 = (252 * s + 2) / 256, w1 = w0 + 252 * d / 256;
    const float m0 = float(32 * mode + 2) / 128, m1 = m0 + 0.21875f;
    q[0] = {0, y0, 1.5f, u0, v0, w0, m0};
    q[1] = {0, y1, 1.5f, u1, v0, w1, m0};
    q[2] = {0, y0, -1.5f, u0, v1, w0, m1};
    q[3] = {0, y1, -1.5f, u1, v1, w1, m1};
}

// A bar without graphics has no vertex buffer and only keeps its values. The unlock bounds are the
// bar's full extent.
void Rebuild(AvCharBar* bar) {
    if (!bar->vertices)
        return;
    auto* v = static_cast<AvCharBarVertex*>(GrDynasetLockVertices(bar->vertices, kAvBarVertexCount));
    AvCharBarBuildVertices(bar->fill, bar->mode, v);
    GrDynasetUnlockVertices(bar->vertices, {0, -13.5f, -1.5f}, {0, 13.5f, 1.5f});
}

// The camera's right in the ground plane.
Vec2 CameraRight() {
    const Vec2* d = AvCameraGetFlatDirection();
    return {-d->y, d->x};
}

// Pushes and pops the world transform around the model's matrix, so the caller's transform is
// unchanged. The rows orient the model by the camera's right vector r and flip z.
void Place(HGrModel model, Vec2 r, Vec3 p, float z, float scale) {
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    const float r0[4] = {-r.x, r.y, 0, p.x};
    const float r1[4] = {-r.y, -r.x, 0, p.y};
    const float r2[4] = {0, 0, -1, z};
    GrTransformMultiply(kGrTransformWorld, r0, r1, r2);
    GrTransformScale(kGrTransformWorld, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(kGrTransformWorld, 1);
}

}  // namespace

void AvCharBarBuildVertices(float f, uint32_t mode, AvCharBarVertex out[kAvBarVertexCount]) {
    ASSERT(out);
    // Each cap is kAvBarCapWidth wide unless the fill is below kAvBarNarrowFill, in which case
    // each cap takes half the fill. The right cap's texture starts at 1 - w, so the cap's end is
    // always drawn, and row 3 covers the empty part from f to 1. Example: f = 0 gives zero-width
    // caps and an empty quad spanning 0 to 1.
    const float w = f < kAvBarNarrowFill ? f / 2 : kAvBarCapWidth;
    WriteQuad(out + 0, 0, 0, w, 2, mode);
    WriteQuad(out + 4, w, w, f - 2 * w, 2, mode);
    WriteQuad(out + 8, f - w, 1 - w, w, 2, mode);
    WriteQuad(out + 12, f, f, 1 - f, 3, mode);
}

void AvCharBarIndices(uint16_t out[kAvBarIndexCount]) {
    // Two triangles per quad, offset by 4 vertices each. For example, quad 1 uses vertices 4, 6,
    // 5, 5, 6, 7.
    static constexpr uint16_t kQuad[6] = {0, 2, 1, 1, 2, 3};
    for (uint16_t q = 0; q < 4; ++q)
        for (uint32_t i = 0; i < 6; ++i)
            out[q * 6 + i] = uint16_t(kQuad[i] + 4 * q);
}

void AvCharBarCreateShared() {
    // Must not already exist; the release asserts the opposite.
    ASSERT(!s_shared.barMaterial);
    s_shared.barTexture = LoadById(kAvBarTextureFile);
    s_shared.barMaterial = TwoStages(s_shared.barTexture);
    s_shared.markerTexture = LoadById(kAvMarkerTextureFile);
    s_shared.markerMaterial = TwoStages(s_shared.markerTexture);

    // One 8 x 8 quad facing along x: the marker's picture is the right half
    // of its texture, the second stage's the left.
    s_shared.markerGeometry = GrDynasetCreate(kAvBarVertexFormat, 0);
    auto* v = static_cast<AvCharBarVertex*>(GrDynasetLockVertices(s_shared.markerGeometry, 4));
    v[0] = {0, -4, -4, 0.5f, 0, 0, 0};
    v[1] = {0, 4, -4, 1, 0, 0.5f, 0};
    v[2] = {0, -4, 4, 0.5f, 1, 0, 1};
    v[3] = {0, 4, 4, 1, 1, 0.5f, 1};
    GrDynasetUnlockVertices(s_shared.markerGeometry, {0, -4, -4}, {0, 4, 4});
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    GrDynasetSetIndices(s_shared.markerGeometry, 6, kIndices);
    s_shared.marker = GrModelCreate(1, &s_shared.markerGeometry, &s_shared.markerMaterial, nullptr, nullptr);
}

void AvCharBarReleaseShared() {
    ASSERT(s_shared.barMaterial);
    HandleCloseIfSet(s_shared.marker);
    HandleCloseIfSet(s_shared.markerGeometry);
    HandleCloseIfSet(s_shared.markerMaterial);
    HandleCloseIfSet(s_shared.markerTexture);
    HandleCloseIfSet(s_shared.barMaterial);
    HandleCloseIfSet(s_shared.barTexture);
    s_shared = {};
}

bool AvCharBarSharedExists() { return s_shared.barMaterial != nullptr; }

// A new bar starts full.
void AvCharBarCreate(AvCharBar* bar) {
    ASSERT(bar);
    *bar = {};
    bar->fill = 1.0f;
    if (!s_shared.barMaterial)
        return;  // no graphics: the record alone keeps fill and mode
    bar->vertices = GrDynasetCreate(kAvBarVertexFormat, 0);
    uint16_t indices[kAvBarIndexCount];
    AvCharBarIndices(indices);
    GrDynasetSetIndices(bar->vertices, kAvBarIndexCount, indices);
    Rebuild(bar);
    HGrMaterial material = s_shared.barMaterial;
    HHandle geometry = bar->vertices;
    bar->barModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    bar->markerModel = GrModelClone(s_shared.marker);
}

void AvCharBarDestroy(AvCharBar* bar) {
    ASSERT(bar);
    HandleCloseIfSet(bar->markerModel);
    HandleCloseIfSet(bar->barModel);
    HandleCloseIfSet(bar->vertices);
    bar->markerModel = bar->barModel = bar->vertices = nullptr;
}

bool AvCharBarSetFill(AvCharBar* bar, float fraction) {
    ASSERT(bar);
    // NaN clamps to 0 like any fill below it.
    const float f = fraction >= 0 ? (fraction <= 1 ? fraction : 1.0f) : 0.0f;
    // Changes under 0.005 are ignored and answer false without a rebuild, except that reaching
    // exactly 0 always applies. Example: going from 0.003 to 0 rebuilds, but going from 0.5 to
    // 0.503 does not.
    if (!(std::fabs(f - bar->fill) >= 0.005f || (f == 0 && bar->fill != 0)))
        return false;
    bar->fill = f;
    Rebuild(bar);
    return true;
}

bool AvCharBarSetMode(AvCharBar* bar, uint32_t mode) {
    ASSERT(bar);
    if (mode == bar->mode)
        return false;
    bar->mode = mode;
    Rebuild(bar);
    return true;
}

void AvCharBarSetColor(AvCharBar* bar, uint32_t colour) {
    ASSERT(bar);
    if (bar->barModel)
        GrModelSetPartColor(bar->barModel, 0, colour);
    if (bar->markerModel)
        GrModelSetPartColor(bar->markerModel, 0, colour);
}

// The phase advances 8 radians per second and wraps at one full turn. Its sine bobs the marker by
// up to 2.5 units.
void AvCharAdvanceMarker(float seconds) { s_phase = std::fmod(s_phase + 8 * seconds, kTwoPi); }

float AvCharMarkerPhase() { return s_phase; }

bool AvCharOverheadWanted(const AvCharView* v) {
    ASSERT(v);
    // No bar is shown for the controlled agent, dead characters, mission map 0, hidden views, or
    // characters nearer than 100 or farther than 3000 from the camera.
    if (v->agentId && v->agentId == AvGetControlledAgent())
        return false;
    if (v->charFlags & kAvCharDead)
        return false;
    if (AvMapGetMissionMap() == 0 || !AvViewsShown())
        return false;
    const float distance = AvCameraDistance(v->position);
    if (distance < 100 || distance > 3000)
        return false;
    if (v->flags & kEmphasis)
        return true;
    // With no emphasis flag, a bar shows only while the shown health is below full.
    return AvCharShownValue(v->current.health) < 1.0f;
}

bool AvCharDrawOverhead(AvCharView* v, Array<HModel>* list) {
    ASSERT(v && list);
    if (!AvCharOverheadWanted(v))
        return false;
    AvCharBar* bar = &v->bar;
    // The mode follows emphasis every frame, and SetMode rebuilds only when it changes.
    AvCharBarSetMode(bar, (v->flags & kEmphasis) ? 1 : 0);
    // Without graphics the bar still counts as drawn but adds nothing to the list.
    if (!bar->barModel)
        return true;
    const Vec2 r = CameraRight();
    // p is the position less the pick height. The bar goes 16 units and the marker 29 units (plus
    // or minus 2.5 of bobbing) further along -z.
    const Vec3 p = {v->position.x, v->position.y, v->position.z - v->PickHeight()};
    Place(bar->barModel, r, p, p.z - 16, bar->mode ? 2.25f : 1.0f);
    // The list receives duplicates, so it holds its own reference for each entry.
    list->Add(HandleDuplicate(bar->barModel));
    if ((v->flags & kAvFlagMarked) && bar->markerModel) {
        Place(bar->markerModel, r, p, p.z - 29 + 2.5f * std::sin(s_phase), 1.5f);
        list->Add(HandleDuplicate(bar->markerModel));
    }
    return true;
}

void AvCharBarPlugIn() {
    AvCharPlugins& p = AvCharGetPlugins();
    // true creates the shared resources and false releases them.
    p.barShared = [](bool create) {
        if (create)
            AvCharBarCreateShared();
        else
            AvCharBarReleaseShared();
    };
    p.barCreate = [](AvCharView* v) { AvCharBarCreate(&v->bar); };
    p.barDestroy = [](AvCharView* v) { AvCharBarDestroy(&v->bar); };
    p.barSetFill = [](AvCharView* v, float fill) { AvCharBarSetFill(&v->bar, fill); };
    p.barSetColor = [](AvCharView* v, uint32_t colour) { AvCharBarSetColor(&v->bar, colour); };
}
