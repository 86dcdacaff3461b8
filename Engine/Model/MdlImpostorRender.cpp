/*
 * Finds sheet rectangles for impostor views, draws each picture once from a temporary instance of
 * the definition's geometry and data, and shares the sheets out by use. ImpostorTick drives the
 * rest. A new device reset count makes DeviceChanged draw every held picture again into its
 * rectangle. At most every kCheckUnits, while an allocation has set changed and impostors are
 * enabled, CheckSheets moves full sheets aside and calls Rebalance once no sheet fits 32 x 32. All
 * state sits in the one manager.
 */
#include "EdError.h"
#include "GrDeviceRender.h"
#include "GrMaterial.h"
#include "GrTransform.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "MdlImpostorLocal.h"
#include <algorithm>
#include <cstring>

// Pictures: their place in the sheets, their rendering from a temporary
// instance, the twice-a-second sheet check that shares the sheets out by
// use, and the rendering again after the device lost its resources.

void ImpostorAllocatedPicture(ImpostorDefinition* d, ImpostorView* v, int32_t delta);
void ImpostorReleasePicture(ImpostorDefinition* d, uint32_t view);
void ImpostorReturnSheets();
void ImpostorCreateSheets();
void ImpostorReleaseAll();

namespace {

constexpr uint32_t kSettingFeatures = 19;
constexpr uint32_t kFeatureImpostors = 0x100000;
constexpr uint32_t kFeaturePixelShaders = 0x8000;
constexpr uint32_t kSequenceStand = 0x8985FC36;
constexpr uint32_t kPictureFlags = 0x36, kPictureRenderFlag = 0x40;
constexpr uint32_t kEffectPicture = 2;
constexpr int32_t kCheckUnits = 50000;  // the sheet check: every 0.5 s
constexpr float kTargetRise = 76.0f;

// ImpostorGetManager hands out a const reference; the module's own code changes the manager
// through this cast.
ImpostorManager& Manager() { return const_cast<ImpostorManager&>(ImpostorGetManager()); }

// Draws the picture's texture blended by its alpha (op 7), through texture
// transform 0; the quad's part colour carries the fade.
HGrMaterial PictureMaterial(HGrTexture texture) {
    const uint32_t op = 7, stageFlags = 0x12 | 0x800;
    const int32_t coordSet = 0, transform = 0;
    return GrMaterialCreate(1, &texture, &op, &stageFlags, &coordSet, &transform, 0, 0);
}

void RenderModels(HGrDevice device, const Array<HGrModel>& models) {
    GrDeviceRender(device, models.Count(), models.Data(), 0);
    GrDeviceFlush(device);
}

}  // namespace

// Tries the available sheets in order and takes the first rectangle of width x height; sheets in
// the full list are never tried. Pixels become texture units by page size: x0 = 64 and x1 = 128 on
// a 256-wide page give 0.25 and 0.5. On failure the view is untouched and the caller must free
// space. On success ImpostorAllocatedPicture hears of it with delta 1, and changed asks the next
// tick for a sheet check.
bool ImpostorAllocatePicture(ImpostorDefinition* d, uint32_t view) {
    ImpostorManager& s = Manager();
    ImpostorView& v = d->views[view];
    ASSERT(!v.hasPicture);
    for (uint32_t k = 0; k < s.available.Count(); ++k) {
        ImgRect r = {};
        HGrTexture texture = GrTextureSheetAlloc(s.available[k].sheet, ImgSize{v.width, v.height}, &r);
        if (!texture)
            continue;
        v.texture = texture;
        v.rect[0] = float(r.x0) / float(s.pageWidth);
        v.rect[1] = float(r.y0) / float(s.pageHeight);
        v.rect[2] = float(r.x1) / float(s.pageWidth);
        v.rect[3] = float(r.y1) / float(s.pageHeight);
        v.hasPicture = 1;
        ImpostorAllocatedPicture(d, &v, 1);
        s.changed = 1;
        return true;
    }
    return false;
}

// Needs a rectangle on the view and a device. The temporary instance stands at the definition's
// position, facing its horizontal forward, with the stand sequence cut in. Its graphics models are
// collected at time 0 under the picture's own projection and view, then drawn into the rectangle.
// The device state changed here is put back before the instance is closed.
void ImpostorRenderPicture(ImpostorDefinition* d, uint32_t view) {
    ImpostorManager& s = Manager();
    ImpostorView& v = d->views[view];
    ASSERT(v.hasPicture && v.texture && s.device);
    HGrDevice device = s.device;
    const Vec3 at = {d->position[0], d->position[1], d->position[2]};
    const uint32_t flags = kPictureFlags | (d->key.renderFlag ? kPictureRenderFlag : 0u);
    HModel instance = ModelCreateFromRecords(const_cast<ModelGeometry*>(d->key.geometry),
                                             const_cast<ModelData*>(d->key.data), at, flags);
    ModelSetPositionEx(instance, at, Vec3{d->forward[0], d->forward[1], 0.0f}, Vec3{0.0f, 0.0f, -1.0f});
    ModelPlaySequenceId(instance, kSequenceStand, kModelPlayCut);

    // Depths before the pushes, so the pops below remove exactly what was added here, however many
    // levels the calls in between push.
    const uint32_t depths[2] = {GrTransformGetDepth(kGrTransformProjection), GrTransformGetDepth(kGrTransformView)};
    GrTransformPush(kGrTransformProjection);
    GrTransformIdentity(kGrTransformProjection);
    GrTransformFrustum(kGrTransformProjection, d->extents, d->depth);
    GrTransformPush(kGrTransformView);
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, Vec3{v.camera[0], v.camera[1], v.camera[2]},
                      Vec3{at.x, at.y, at.z - kTargetRise}, Vec3{0.0f, 0.0f, -1.0f});
    Array<HGrModel> models;
    ModelUpdateAnimation(instance, &models, 0.0f, 0);
    ASSERT(models.Count());  // a built instance always draws something
    // Comes while the picture's transforms are current, before the pops restore the caller's, so
    // the models take the picture camera.
    GrModelsAttachCurrentView(models.Count(), models.Data());
    GrTransformPop(kGrTransformView, GrTransformGetDepth(kGrTransformView) - depths[1]);
    GrTransformPop(kGrTransformProjection, GrTransformGetDepth(kGrTransformProjection) - depths[0]);

    GrDeviceSetRenderTarget(device, v.texture, 1);
    GrDevicePushFog(device);
    GrDeviceSetFog(device, 0, 0.0f, 0.0f);
    // Debug mode 1 is left as it is; any other mode is switched to 0 for the picture and restored
    // after.
    const uint32_t debugMode = GrDeviceGetDebugMode(device);
    if (debugMode != 1)
        GrDeviceSetDebugMode(device, 0);
    // The viewport takes the rectangle as it stands, counted up from the
    // bottom edge of the page: the picture lands upright in the rows the
    // quad's texture transform reads (1 - bottom to 1 - top).
    GrDeviceSetViewport(device, v.rect);
    const uint32_t clear = 0;
    GrDeviceClear(device, 3, &clear);
    const bool shaders = (GrDeviceGetCurrentSetting(device, kSettingFeatures) & kFeaturePixelShaders) != 0;
    // Kind clear: a plain pass, then with pixel shaders the effect id added and a second pass.
    // Kind set: one pass, with the effect id added first when shaders exist.
    if (!d->kind) {
        RenderModels(device, models);
        if (shaders) {
            ModelAddTextureId(instance, kEffectPicture);
            RenderModels(device, models);
        }
    } else {
        if (shaders)
            ModelAddTextureId(instance, kEffectPicture);
        RenderModels(device, models);
    }
    GrDeviceSetRenderTarget(device, nullptr, 1);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GrDeviceSetViewport(device, whole);
    GrDevicePopFog(device);
    if (debugMode != 1)
        GrDeviceSetDebugMode(device, debugMode);
    HandleClose(instance);

    ASSERT(!v.material);  // a picture is rendered once until released or the device lost it
    v.material = PictureMaterial(v.texture);
    ASSERT(v.material);
    // The serial rises once per picture drawn; the view keeps the number of its own drawing.
    v.rendered = ++s.renderSerial;
}

namespace {

struct Ranked {
    ImpostorDefinition* definition;
    uint32_t view;
    uint32_t score;
};

// Ranks every view of every live definition by score, highest first; the sort is stable, so ties
// keep definition and view order. The picture count n at entry splits the ranking. Rows from n
// down may lose their picture, and rows 0 to n - 2 without one get one and are drawn. E.g. 3
// definitions give 24 rows; with n = 10 the release pass looks at rows 23 down to 10 and the fill
// pass at rows 0 to 8.
void Rebalance(int32_t now) {
    ImpostorManager& s = Manager();
    Array<Ranked> ranking;
    for (ImpostorDefinition* d : s.definitions) {
        if (!d)
            continue;
        for (uint32_t k = 0; k < 8; ++k) {
            const ImpostorView& v = d->views[k];
            // A view scores its use count only while its definition has users and its last use is
            // this check's time; every other view scores 0.
            const uint32_t score = (d->refs && v.lastUse == now) ? v.uses : 0;
            ranking.Add(Ranked{d, k, score});
        }
    }
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
    const uint32_t n = s.pictures;
    // The unused pictures at the tail go first.
    for (uint32_t i = ranking.Count(); i-- > n;) {
        if (ranking[i].score)
            break;
        ImpostorReleasePicture(ranking[i].definition, ranking[i].view);
    }
    ImpostorReturnSheets();
    // The best ranked views without a picture take the place of the worst.
    uint32_t worst = ranking.Count();
    for (uint32_t i = 0; i + 1 < n && i < ranking.Count(); ++i) {
        Ranked& r = ranking[i];
        ImpostorView& v = r.definition->views[r.view];
        if (v.hasPicture)
            continue;
        bool placed = ImpostorAllocatePicture(r.definition, r.view);
        // worst walks up from the tail but never into the top n, releasing one held picture at a
        // time until the allocation succeeds. Once it reaches n, the view stays without a picture
        // and the fill pass ends.
        while (!placed && worst > n) {
            Ranked& w = ranking[--worst];
            if (!w.definition->views[w.view].hasPicture)
                continue;
            ImpostorReleasePicture(w.definition, w.view);
            ImpostorReturnSheets();
            placed = ImpostorAllocatePicture(r.definition, r.view);
        }
        if (!placed)
            break;
        ImpostorRenderPicture(r.definition, r.view);
    }
}

// k stays put after a removal, as the next sheet shifts into its place. A sheet still able to fit
// 32 x 32 ends the check without ranking. Either way changed is cleared.
void CheckSheets(int32_t now) {
    ImpostorManager& s = Manager();
    for (uint32_t k = 0; k < s.available.Count();) {
        if (GrTextureSheetIsFull(s.available[k].sheet)) {
            s.full.Add(s.available[k]);
            s.available.RemoveAt(k);
        } else {
            ++k;
        }
    }
    ImpostorReturnSheets();
    for (const ImpostorSheet& sheet : s.available) {
        if (GrTextureSheetCanFit(sheet.sheet, ImgSize{32, 32})) {
            s.changed = 0;
            return;
        }
    }
    Rebalance(now);
    s.changed = 0;
}

// The device lost its resources or its settings changed: the pictures are
// drawn again into the same rectangles.
void DeviceChanged() {
    ImpostorManager& s = Manager();
    if (!(GrDeviceGetCurrentSetting(s.device, kSettingFeatures) & kFeatureImpostors)) {
        ImpostorReleaseAll();
        return;
    }
    if (!s.available.Count() && !s.full.Count())
        ImpostorCreateSheets();
    for (ImpostorDefinition* d : s.definitions) {
        if (!d)
            continue;
        for (uint32_t k = 0; k < 8; ++k) {
            ImpostorView& v = d->views[k];
            if (!v.hasPicture)
                continue;
            // The material is cleared so the check in ImpostorRenderPicture holds; the old one is
            // closed only after no live quad still shows it.
            const HGrMaterial old = v.material;
            v.material = nullptr;
            ImpostorRenderPicture(d, k);
            // Quads showing the old material take the new one at their
            // next update.
            for (uint32_t u = 1; u < s.users.Count(); ++u) {
                ImpostorUser& user = s.users[u];
                if (user.live && user.quad && user.material == old) {
                    GrModelSetMaterial(user.quad, 0, v.material);
                    user.material = v.material;
                }
            }
            HandleCloseIfSet(old);
        }
    }
}

}  // namespace

// The first tick after setup only records the time. Later ticks check the sheets at most every
// kCheckUnits and only while changed and enabled are both set, though lastCheck moves on either
// way.
void ImpostorTick(int32_t time) {
    ImpostorManager& s = Manager();
    if (!s.setUp || !s.device)
        return;
    const uint32_t resets = GrDeviceGetResetCount(s.device);
    if (resets != s.resetCount) {
        s.resetCount = resets;
        DeviceChanged();
    }
    if (!s.checked) {
        s.checked = 1;
        s.lastCheck = time;
        return;
    }
    // Taken in unsigned arithmetic, so a wrapping time counter still gives the elapsed units;
    // lastCheck 100000 and time 140000 give 40000, too soon.
    if (int32_t(uint32_t(time) - uint32_t(s.lastCheck)) < kCheckUnits)
        return;
    s.lastCheck = time;
    if (s.changed && s.enabled)
        CheckSheets(time);
}
