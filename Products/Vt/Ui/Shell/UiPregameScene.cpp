/*
 * Builds and draws the pre-game 3-D scene and prepares the characters shown in it.
 * UiPregameSceneBuild creates the nine models, lights and fog and reads the anchors. Each frame
 * then runs UiPregameSceneAdvance, UiPregameSceneBeforeRender and UiPregameRender, which gathers
 * every model's draw handles into the scene's two arrays and hands them to post-processing or the
 * device. The view-height and screen-span helpers push and pop the same projection and view
 * transforms to measure a character. The dressing checks reach files and items only through the
 * table s_files, which tests can swap.
 */
#include "UiPregameLocal.h"
#include "Cps.h"
#include "DnApi.h"
#include "File.h"
#include "FrRect.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrTransform.h"
#include "Log.h"
#include "MdlFrame.h"
#include "PostProc.h"
#include "RtlMath.h"
#include "SndApi.h"
#include "UiChModel.h"
#include <cmath>

namespace {

struct ModelRow {
    uint32_t fileId;
    uint32_t flags;
};
// 34: no impostor, textures made ready at once; the ninth also keeps its
// slot textures (0x80).
constexpr ModelRow kModels[kUiPregameSceneModels] = {
    {301007, 34}, {301072, 34}, {300852, 34}, {300851, 34}, {229360, 34},
    {164377, 34}, {301016, 34}, {301026, 34}, {301069, 162},
};
constexpr uint32_t kScreenSlot = 5;          // the fifth model's texture slot that shows the scene target
constexpr uint32_t kRichFloorCaps = 0x10000;  // device capability for the third model's floor
// These are the indices of the device settings that UiPregameRender reads to choose between the
// two floor models.
constexpr uint32_t kSettingShaderQuality = 9, kSettingCaps = 19;
constexpr Vec3 kUp = {0, 0, -1};  // z grows downward

constexpr uint8_t kGlobalColour[3] = {70, 73, 80};
constexpr float kGlobalIntensity = 0.8f;
constexpr uint8_t kGlobalAmbient[3] = {99, 77, 52};
constexpr float kGlobalAmbientIntensity = 0.35f;
// These angles are in radians and are used by GlobalDirection.
constexpr float kGlobalElevation = 0.278309f, kGlobalAzimuth = 1.0f;
constexpr uint8_t kKeyColour[3] = {87, 146, 183};
constexpr float kKeyIntensity = 0.553554f;
constexpr uint8_t kKeyAmbient[3] = {139, 85, 43};
constexpr float kKeyAmbientIntensity = 0.503504f;
constexpr Vec3 kKeyDirection = {-0.263263f, -0.801802f, -0.177177f};
constexpr float kFillIntensity = 0.618218f;

constexpr float kFogNear = 1190, kFogFar = 13503, kRangeNear = 4999, kRangeFar = 5000;
constexpr uint32_t kPostMode = 1;
constexpr float kPostStrength = 0.5f;
constexpr float kWindScale = 5.6f;
constexpr float kScaleMin = 0, kScaleMax = 10000;  // what the model layer takes, both open

// Returns a unit vector built from elevation and azimuth. The zone's fill light shares this vector
// with the global light.
Vec3 GlobalDirection() {
    return {cosf(kGlobalElevation) * cosf(kGlobalAzimuth), cosf(kGlobalElevation) * sinf(kGlobalAzimuth),
            sinf(kGlobalElevation)};
}

// About unit length: the table-based estimate is close enough for a wind
// and a listener, and costs no square root.
Vec3 RoughNormalize(Vec3 v) {
    const float lengthSq = Vec3Dot(v, v);
    // A zero vector comes back unchanged rather than being scaled by an estimate of 1/sqrt(0).
    return lengthSq > 0 ? Vec3Scale(v, MathRsqrtEstimate(lengthSq)) : v;
}

void PostProcessSet() {
    // The scene's soft bloom, as the map environment sets it every frame.
    PostProcSetBloomDefault(kPostMode, kPostStrength);
}

}  // namespace

void UiPregameSceneBuild(UiPregameScene* scene, HFrame frame) {
    scene->frame = frame;
    // Gives the model layer a view at the origin looking along +y before any model is created.
    ModelViewChanged(0, 0, 0, 0, 1, 0);
    for (uint32_t i = 0; i < kUiPregameSceneModels; ++i) {
        wchar_t name[8];
        FileIdToName(kModels[i].fileId, name);
        scene->models[i] = ModelCreate(name, {0, 0, 0}, kModels[i].flags, nullptr);
    }
    scene->global = GrLightCreate(kGrLightDirectional, kGlobalColour, kGlobalIntensity);
    UiPregameSceneSetGlobalLight(scene);
    scene->zone = GrLightZoneCreate(0);
    // The zone's key light has its own colour, ambient and direction, while the fill light reuses
    // the global colour and direction at another intensity. UiPregameRender attaches only the
    // shown character's models to this zone.
    scene->zoneLights[0] = GrLightCreateInZone(scene->zone, kGrLightDirectional, kKeyColour, kKeyIntensity);
    GrLightSetColor2(scene->zoneLights[0], kKeyAmbient, kKeyAmbientIntensity);
    GrLightSetVector(scene->zoneLights[0], kKeyDirection, 0);
    scene->zoneLights[1] = GrLightCreateInZone(scene->zone, kGrLightDirectional, kGlobalColour, kFillIntensity);
    GrLightSetVector(scene->zoneLights[1], GlobalDirection(), 0);

    // The post-processing state is reset before the bloom is set, and this happens only when that
    // layer is up.
    if (PostProcIsInitialised()) {
        PostProcReset();
        PostProcessSet();
    }
    // This must follow the model creation, because the anchors come from the first model.
    UiPregameSceneReadAnchors(scene);

    if (GrDeviceExists()) {
        // Fog is set only when a device exists, and it uses the clear colour so distant parts fade
        // into the background.
        GrDeviceSetFog(nullptr, kUiPregameClearColour, kFogNear, kFogFar);
        GrDeviceSetFogRange(nullptr, kRangeNear, kRangeFar);
    }
}

void UiPregameSceneReadAnchors(UiPregameScene* scene) {
    // The first model is posed once so that its attachment's points are
    // where the scene puts them; a missing point stands at the origin.
    ModelUpdateAnimation(scene->models[0], nullptr, 0, 0);
    Array<Vec3> points;
    ModelGetLinkLocations(scene->models[0], kUiPregameAnchorLink, &points, nullptr);
    // When the attachment gives fewer than two points, each missing anchor falls back to the
    // origin.
    scene->lookAtAnchor = points.Count() > 0 ? points[0] : Vec3{0, 0, 0};
    scene->eyeAnchor = points.Count() > 1 ? points[1] : Vec3{0, 0, 0};
}

// Scene models, lights and the zone are closed only if they are set. The character duplicates are
// owned by the scene and closed one by one. The two draw arrays hold handles whose closing is left
// to their models, so they are only cleared, and the borrowed screen target is only forgotten.
void UiPregameSceneRelease(UiPregameScene* scene) {
    for (HModel& m : scene->models)
        HandleCloseIfSet(m);
    for (HGrLight& l : scene->zoneLights)
        HandleCloseIfSet(l);
    HandleCloseIfSet(scene->zone);
    HandleCloseIfSet(scene->global);
    for (HGrModel m : scene->characters)
        HandleClose(m);
    scene->characters.Clear();
    for (Array<HGrModel>& list : scene->lists)
        list.Clear();
    scene->screenTarget = nullptr;
}

void UiPregameSceneSetGlobalLight(const UiPregameScene* scene) {
    GrLightSetVector(scene->global, GlobalDirection(), 0);
    GrLightSetColor2(scene->global, kGlobalAmbient, kGlobalAmbientIntensity);
    GrLightSetColor(scene->global, kGlobalColour, kGlobalIntensity);
}

void UiPregameSceneAdvance(float seconds) {
    // The characters' composites finish the builds their new looks queued.
    CpsUpdate();
    ModelAdvanceTime(seconds);
    if (PostProcIsInitialised()) {
        PostProcessSet();
        // The bloom is set again before each update.
        PostProcUpdate(seconds);
    }
}

void UiPregameSceneBeforeRender(UiPregameScene* scene, const UiPregameCamera* camera, float seconds) {
    // The phase only grows, and two sines at unrelated rates make the wind wander without a
    // visible loop. Its length stays near kWindScale.
    scene->windPhase += seconds;
    const float t = scene->windPhase;
    const Vec3 wind = RoughNormalize({sinf(2.223f * t), sinf(3.223f * t + 0.1243123f), 0});
    ModelSetWind(Vec3Scale(wind, kWindScale));
    Vec3 eye, lookAt;
    // The listener follows the camera as it is drawn, from its current values rather than its
    // targets.
    UiPregameEyeAndTarget(camera, scene->lookAtAnchor, false, &eye, &lookAt);
    const Vec3 front = RoughNormalize(Vec3Sub(lookAt, eye));
    const float position[3] = {eye.x, eye.y, eye.z}, facing[3] = {front.x, front.y, front.z};
    SndSetListener(position, facing);
    if (GrDeviceExists())
        GrDeviceFlush(nullptr);
}

// Uses the targets so the height is measured where the camera will settle. The transforms are
// pushed and popped, so the caller's transforms are unchanged.
float UiPregameSceneViewHeight(const UiPregameScene* scene, const UiPregameCamera* camera) {
    Vec3 eye, lookAt;
    UiPregameEyeAndTarget(camera, scene->lookAtAnchor, true, &eye, &lookAt);
    FrRect clip = {};
    FrGetClipRect(&clip, scene->frame);
    if (!(clip.x1 > clip.x0 && clip.y1 > clip.y0))
        return 0;
    GrTransformPush(kGrTransformProjection);
    GrTransformPush(kGrTransformView);
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, eye, lookAt, kUp);
    FrSetViewProjection(scene->frame, 0, camera->fov.target, kUiPregameFarPlane);
    // The rays through the middle of the top and bottom edges meet the
    // upright plane through the anchor that faces the eye.
    Vec3 horizontal = {eye.x - scene->lookAtAnchor.x, eye.y - scene->lookAtAnchor.y, 0};
    float z[2] = {0, 0};
    // A zero horizontal means the eye is straight above or below the anchor, and then no upright
    // plane faces the eye and the result is 0.
    bool met = Vec3Dot(horizontal, horizontal) > 0;
    for (int edge = 0; edge < 2 && met; ++edge) {
        Vec3 nearPoint, farPoint;
        // Screen depth 0 and 1 give the near and far points of the ray through the middle (x 0) of
        // the bottom (-1) and top (+1) edges.
        GrTransformScreenToWorld(&nearPoint, 0, 0, edge ? 1.0f : -1.0f);
        GrTransformScreenToWorld(&farPoint, 1, 0, edge ? 1.0f : -1.0f);
        const Vec3 ray = Vec3Sub(farPoint, nearPoint);
        const float along = Vec3Dot(ray, horizontal);
        // A ray parallel to the plane never meets it.
        if (along == 0) {
            met = false;
            break;
        }
        // Here s is where the ray crosses the plane of points p with (p - anchor)·horizontal = 0,
        // and only the crossing's z is kept.
        const float s = Vec3Dot(Vec3Sub(scene->lookAtAnchor, nearPoint), horizontal) / along;
        z[edge] = nearPoint.z + ray.z * s;
    }
    GrTransformPop(kGrTransformView, 1);
    GrTransformPop(kGrTransformProjection, 1);
    const float h = fabsf(z[1] - z[0]);
    // A non-finite height, for instance from a degenerate projection, also reads as 0.
    return met && std::isfinite(h) ? h : 0;
}

void UiPregameSceneFollowHeight(UiPregameScene* scene, float scale) {
    HModel last = scene->models[kUiPregameSceneModels - 1];
    if (!last)
        return;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(scale > kScaleMin && scale < kScaleMax)) {
        LogPrintfA(2, "UiPregameProc(): the character's scale %g is no model scale", double(scale));
        return;
    }
    ModelSetScale(last, scale);
}

void UiPregameScenePlace(const UiPregameScene* scene, CUiChModel* model) {
    Vec3 facing = {scene->eyeAnchor.x - scene->lookAtAnchor.x, scene->eyeAnchor.y - scene->lookAtAnchor.y, 0};
    const float length = sqrtf(Vec3Dot(facing, facing));
    // When the two anchors share x and y, or are both missing, the character faces +y.
    facing = length > 0 ? Vec3Scale(facing, 1.0f / length) : Vec3{0, 1, 0};
    UiChModelSetPlacement(model, scene->lookAtAnchor, facing);
}

void UiPregameRender(UiPregameScene* scene, const UiPregameCamera* camera, CUiChModel* shown, float seconds) {
    const bool drawing = GrDeviceExists() != 0;
    GrTransformPush(kGrTransformProjection);
    GrTransformPush(kGrTransformView);
    // Drawing uses the current field of view, while UiPregameSceneViewHeight uses the target.
    FrSetViewProjection(scene->frame, 0, camera->fov.current, kUiPregameFarPlane);
    if (PostProcIsInitialised()) {
        // Post-processing target 3 is shown on the fifth model's screen slot. The slot is set
        // again only when the target changes, and the fifth model is drawn, into the overlay list,
        // only while there is a target.
        HGrTexture target = PostProcGetTarget(3);
        if (target != scene->screenTarget) {
            scene->screenTarget = target;
            ModelSetSlotTexture(scene->models[4], kScreenSlot, target);
        }
    }
    Vec3 eye, lookAt;
    UiPregameEyeAndTarget(camera, scene->lookAtAnchor, false, &eye, &lookAt);
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, eye, lookAt, kUp);
    ModelViewChanged(eye.x, eye.y, eye.z, lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z);

    // The first list is drawn as the scene and the second as an overlay after it.
    Array<HGrModel>& list = scene->lists[0];
    Array<HGrModel>& overlay = scene->lists[1];
    list.Clear();
    overlay.Clear();
    ModelUpdateAnimation(scene->models[0], &list, seconds, 0);
    if (scene->screenTarget)
        ModelUpdateAnimation(scene->models[4], &overlay, seconds, 0);
    ModelUpdateAnimation(scene->models[6], &list, seconds, 0);
    ModelUpdateAnimation(scene->models[7], &list, seconds, 0);
    // Exactly one floor is drawn: the third model needs a device, the capability bit and a shader
    // quality of 2 or more, and otherwise the fourth model stands in.
    const bool richFloor = drawing && (GrDeviceGetCurrentSetting(nullptr, kSettingCaps) & kRichFloorCaps) &&
                           GrDeviceGetCurrentSetting(nullptr, kSettingShaderQuality) >= 2;
    ModelUpdateAnimation(scene->models[richFloor ? 2 : 3], &list, seconds, 0);
    // Last frame's character duplicates are closed before new ones are collected. Each duplicate
    // stays open until the next render or UiPregameSceneRelease.
    for (HGrModel m : scene->characters)
        HandleClose(m);
    scene->characters.Clear();
    if (shown) {
        UiChModelCollectModels(shown, &scene->characters);
        const uint32_t first = list.Count();
        for (HGrModel m : scene->characters)
            list.Add(m);
        // Only the handles appended for the character, from first to the end, get the zone's
        // lights.
        GrModelsSetLightZone(list.Count() - first, list.Data() + first, scene->zone);
    }
    ModelUpdateAnimation(scene->models[1], &list, seconds, 0);
    ModelUpdateAnimation(scene->models[5], &list, seconds, 0);
    // Everything so far takes the camera's view, and this must happen before the view is replaced
    // for the backdrop.
    GrModelsAttachCurrentView(list.Count(), list.Data());
    GrModelsAttachCurrentView(overlay.Count(), overlay.Data());

    // The ninth model (the far backdrop) takes a view moved to the anchor:
    // it keeps the camera's turn and not its travel, so it never comes near.
    const uint32_t backdrop = list.Count();
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, scene->lookAtAnchor,
                      Vec3Add(scene->lookAtAnchor, Vec3Sub(lookAt, eye)), kUp);
    ModelUpdateAnimation(scene->models[8], &list, seconds, 0);
    // The view is attached only if the ninth model added any handles.
    if (list.Count() > backdrop)
        GrModelsAttachCurrentView(list.Count() - backdrop, list.Data() + backdrop);

    // Without a device, animation still advances and the lists are still built, but nothing is
    // drawn.
    if (drawing) {
        if (PostProcIsInitialised()) {
            PostProcRender(list.Count(), list.Data(), overlay.Count(), overlay.Data(), 1, kUiPregameClearColour);
        } else {
            const uint32_t colour = kUiPregameClearColour;
            GrDeviceClear(nullptr, 3, &colour);
            GrDeviceRender(nullptr, list.Count(), list.Data(), 0);
            GrDeviceRender(nullptr, overlay.Count(), overlay.Data(), 0);
        }
    }
    // Pops match the pushes at the top, restoring the caller's transforms.
    GrTransformPop(kGrTransformView, 1);
    GrTransformPop(kGrTransformProjection, 1);
}

// ---- Files and music ----

namespace {

// File id 0 counts as absent.
bool RealFileInArchive(uint32_t fileId) { return fileId && FileExistsId(nullptr, fileId, 0); }
void RealRequestFiles(uint32_t count, const uint32_t* ids) { DnRequestFileList(count, ids, 0); }
void RealItemFiles(uint32_t item, Array<uint32_t>* files) {
    const CompositeId id = item;
    // Appends the manifest of this one composite to files.
    CpsAddManifest(1, &id, files);
}
bool RealItemHasModel(uint32_t item) { return CpsIsItemComposite(item); }
uint32_t RealItemClass(uint32_t item) { return CpsGetCompositeClass(item); }
bool RealItemFits(uint32_t item, uint32_t profession) {
    return CpsCompositeMatches(item, profession, CpsGetCompositeClass(item));
}
void RealPlayMusic(uint32_t fileId, uint32_t flags) {
    wchar_t name[8];
    FileIdToName(fileId, name);
    // The handle is not kept.
    if (HSound sound = SndPlay(name, flags))
        HandleClose(sound);
}

const UiPregameFileServices kRealFiles = {RealFileInArchive, RealRequestFiles, RealItemFiles, RealItemHasModel,
                                       RealItemClass,     RealItemFits,     RealPlayMusic};
const UiPregameFileServices* s_files = &kRealFiles;

}  // namespace

const UiPregameFileServices* UiPregameGetFileServices() { return s_files; }
// Passing null puts the real table back.
void UiPregameSetFileServices(const UiPregameFileServices* services) { s_files = services ? services : &kRealFiles; }

// ---- Dressing ----

bool UiPregameAppearanceReady(const UiChSummary* summary, bool request) {
    Array<uint32_t> files;
    // The loop is bounded by kChSummaryItemMax as well as itemCount, so an oversized count cannot
    // read past the items. Files shared by several items are listed and requested once per item.
    for (uint32_t i = 0; i < summary->itemCount && i < kChSummaryItemMax; ++i)
        if (s_files->itemHasModel(summary->items[i].id))
            s_files->itemFiles(summary->items[i].id, &files);
    Array<uint32_t> missing;
    for (uint32_t file : files)
        if (!s_files->fileInArchive(file))
            missing.Add(file);
    if (request && missing.Count())
        s_files->requestFiles(missing.Count(), missing.Data());
    // Also true when no item has a model of its own.
    return missing.Empty();
}

void UiPregameDress(CUiChModel* model, const UiChSummary* summary) {
    if (!UiChModelGetComposite(model))
        return;
    // Clearing first keeps items of the previously shown character off this model.
    UiChModelClearItems(model);
    const uint32_t profession = ChSummaryGetProfession(summary);
    for (uint32_t i = 0; i < summary->itemCount && i < kChSummaryItemMax; ++i) {
        const ChSummaryItem& item = summary->items[i];
        // Headgear and costume pieces show only where the character showed them.
        const uint32_t kind = s_files->itemClass(item.id);
        if ((kind == 17 || kind == 19) && !summary->flag)
            continue;
        // An item is set when it has its own model or when it suits the character's profession.
        if (s_files->itemHasModel(item.id) || s_files->itemFitsProfession(item.id, profession))
            UiChModelSetItem(model, item.id, item.colour, item.variant);
    }
}

// Projects the feet (the anchor) and the head (top units above it, since z grows downward) with
// the camera's current values. If either point lies at or behind the eye (w not above 0), the
// zeros stay.
void UiPregameSceneScreenSpan(const UiPregameScene* scene, const UiPregameCamera* camera, float top,
                              float out[2]) {
    out[0] = out[1] = 0;
    FrRect clip = {};
    FrGetClipRect(&clip, scene->frame);
    if (!(clip.x1 > clip.x0 && clip.y1 > clip.y0))
        return;
    Vec3 eye, lookAt;
    UiPregameEyeAndTarget(camera, scene->lookAtAnchor, false, &eye, &lookAt);
    GrTransformPush(kGrTransformProjection);
    GrTransformPush(kGrTransformView);
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, eye, lookAt, kUp);
    FrSetViewProjection(scene->frame, 0, camera->fov.current, kUiPregameFarPlane);
    Vec3 points[2] = {scene->lookAtAnchor, {scene->lookAtAnchor.x, scene->lookAtAnchor.y, scene->lookAtAnchor.z - top}};
    GrTransformPoints(kGrTransformView, 0, 2, points);
    float rows[2][4] = {{points[0].x, points[0].y, points[0].z, 1}, {points[1].x, points[1].y, points[1].z, 1}};
    GrTransformProject(2, rows);
    GrTransformPop(kGrTransformView, 1);
    GrTransformPop(kGrTransformProjection, 1);
    for (int i = 0; i < 2; ++i)
        if (!(rows[i][3] > 0))
            return;
    // Both heights are divided by w to give frame heights, and min and max put them in order
    // whatever way the view is turned.
    const float a = rows[0][1] / rows[0][3], b = rows[1][1] / rows[1][3];
    out[0] = fminf(a, b);
    out[1] = fmaxf(a, b);
}
