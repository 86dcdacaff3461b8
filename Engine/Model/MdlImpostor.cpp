#include "MdlImpostor.h"
#include "EdError.h"
#include "Array.h"
#include "GrBuild.h"
#include "GrTexSheet.h"
#include <cmath>

HHandle ImpostorRegister(ModelGeometry*, ModelData*, Vec3, Vec3, Vec3, uint32_t, uint32_t) { return nullptr; }

void ImpostorMoved(HHandle, Vec3, Vec3, Vec3) {}

void ImpostorUnregister(HHandle) {}

namespace {

constexpr uint32_t kSettingFeatures = 19;
constexpr uint32_t kFeatureImpostors = 0x100000;

struct Manager {
    uint32_t setUp = 0, enabled = 0, changed = 0;
    Array<HGrTextureSheet> available, full;
    HGrMaterial white = nullptr;
} s_manager;

}  // namespace

void ImpostorSetup(HGrDevice device, uint32_t sheetCount, uint32_t pageWidth, uint32_t pageHeight) {
    ASSERT(device);
    ASSERT(!s_manager.setUp);  // set up twice without a shutdown
    s_manager.setUp = 1;
    if (!(GrDeviceGetCurrentSetting(device, kSettingFeatures) & kFeatureImpostors))
        return;
    Array<HGrTexture> pages;
    for (uint32_t k = 0; k < sheetCount; ++k) {
        if (HGrTextureSheet sheet = GrTextureSheetCreate(ImgSize{pageWidth, pageHeight})) {
            s_manager.available.Add(sheet);
            pages.Add(GrTextureSheetGetTexture(sheet));
        }
    }
    if (pages.Count())
        GrDeviceRequestTextures(device, pages.Count(), pages.Data());
    s_manager.white = GrBuildSolidMaterialDefault(0xFFFFFFFF);
    s_manager.enabled = 1;
    s_manager.changed = 1;
}

void ImpostorShutdown() {
    for (HGrTextureSheet sheet : s_manager.available)
        HandleClose(sheet);
    for (HGrTextureSheet sheet : s_manager.full)
        HandleClose(sheet);
    s_manager.available.Free();
    s_manager.full.Free();
    HandleCloseIfSet(s_manager.white);
    s_manager.white = nullptr;
    s_manager.enabled = s_manager.changed = s_manager.setUp = 0;
}

uint32_t ImpostorsEnabled() { return s_manager.enabled; }

uint32_t ImpostorSheetCount() { return s_manager.available.Count() + s_manager.full.Count(); }

void ImpostorTick(int32_t) {}

uint32_t ImpostorUpdate(HHandle, Vec3, float, int32_t, uint32_t, uint32_t* used) {
    ASSERT(used);
    *used = 0;
    return 0;
}

int32_t ImpostorGetBlend(HHandle) { return -1; }

HGrModel ImpostorGetQuad(HHandle) { return nullptr; }

void ImpostorPlaceQuad(HHandle, const float (*)[4], Vec2, float) {}

uint32_t ImpostorSetAlpha(HHandle, uint32_t alpha, uint32_t* takenOver) {
    ASSERT(takenOver);
    *takenOver = 0;
    return alpha;
}

uint32_t ImpostorOctant(float x, float y) {
    if (std::fabs(x) > std::fabs(y))
        return y > 0 ? (x >= 0 ? 3 : 0) : (x >= 0 ? 4 : 7);
    return y > 0 ? (x >= 0 ? 2 : 1) : (x >= 0 ? 5 : 6);
}

void ImpostorPictureSize(const float bounds[3], uint32_t* width, uint32_t* height) {
    ASSERT(bounds && width && height);
    const float a = bounds[0], h = std::fabs(bounds[1] - bounds[2]);
    *width = *height = 32;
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
    const int64_t next = int64_t(blend) + (far ? int64_t(elapsed) : -int64_t(elapsed));
    return next < 0 ? 0 : next > kImpostorBlendFull ? kImpostorBlendFull : int32_t(next);
}

uint32_t ImpostorSplitAlpha(uint32_t x, int32_t blend, uint32_t* quadAlpha, uint32_t* takenOver) {
    ASSERT(quadAlpha && takenOver && blend >= 0 && blend <= kImpostorBlendFull && x <= 255);
    *quadAlpha = uint32_t(int64_t(x) * blend / kImpostorBlendFull);
    *takenOver = blend > kImpostorBlendFull - 1 ? 1 : 0;
    return x - *quadAlpha;
}

void ImpostorPictureTransform(const float rect[4], float translation[2], float scale[2]) {
    constexpr float kInset = 0.006f;
    translation[0] = rect[0] + kInset;
    translation[1] = 1.0f - (rect[1] + kInset);
    scale[0] = rect[2] - rect[0] - 2 * kInset;
    scale[1] = -(rect[3] - rect[1] - 2 * kInset);
}
