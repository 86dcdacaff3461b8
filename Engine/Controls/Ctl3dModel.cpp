#include "Ctl3dModel.h"
#include "CtlDump.h"
#include "Array.h"
#include "CtlInstance.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrLight.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Handle.h"
#include "Log.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include <cstring>

#define VIEW_ASSERT(cond) ASSERT_AS(cond, "Ctl3dModel.cpp")

namespace {

// Transform slots: 0 projection, 1 view, 2 world.
constexpr uint32_t kSlotProjection = 0, kSlotView = 1, kSlotWorld = 2;
// The view looks along y with z downward on screen, as the world does.
constexpr Vec3 kUp = {0, 0, -1};
constexpr float kFieldOfView = 0.5235988f;  // 30 degrees
constexpr float kViewDistance = 1000.0f;
// No impostor, full-detail geosets, textures taken as ready.
constexpr uint32_t kCreationFlags = kModelNoImpostor | kModelFullDetail | kModelTexturesReady;

void ColourBytes(uint32_t colour, uint8_t out[3]) {
    out[0] = uint8_t(colour);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour >> 16);
}

class Ctl3dModel : public CtlWindow {
public:
    Vec3 eye = {0, 0, 0};
    Vec3 target = {0, 0, 0};
    HGrLight light = 0;
    HGrLightZone zone = 0;
    HModel model = 0;
    Array<HGrModel> models{64};
    // The file name, kept for the log line of a model with nothing to draw.
    wchar_t name[260] = {};

    ~Ctl3dModel() override {
        HandleCloseIfSet(light);
        HandleCloseIfSet(zone);
        HandleCloseIfSet(model);
    }

    void OnCreate(uintptr_t) { FrRegisterBroadcast(frame, kFrCodeRender.code); }

    void OnMessage(const FrMessage* m, uintptr_t w, uintptr_t l) {
        switch (m->code) {
        case kCtl3dModelSetEye.code:
            eye = *FrWParam(kCtl3dModelSetEye, w);
            break;
        case kCtl3dModelSetTarget.code:
            target = *FrWParam(kCtl3dModelSetTarget, w);
            break;
        case kCtl3dModelSetLight.code:
            SetLight(*FrWParam(kCtl3dModelSetLight, w));
            break;
        case kCtl3dModelGetModel.code:
            VIEW_ASSERT(l);
            *FrLParam(kCtl3dModelGetModel, l) = model;
            break;
        case kCtl3dModelSetModel.code:
            SetModel(FrWParam(kCtl3dModelSetModel, w));
            break;
        case kCtl3dModelPlaySequence.code: {
            auto* s = FrWParam(kCtl3dModelPlaySequence, w);
            VIEW_ASSERT(model);
            ModelPlaySequenceId(model, s->id, uint8_t(s->flags));
            break;
        }
        default:
            break;
        }
    }

    void SetModel(const wchar_t* file) {
        VIEW_ASSERT(file);
        HandleCloseIfSet(model);
        model = ModelCreate(file, Vec3{0, 0, 0}, kCreationFlags, nullptr);
        wcsncpy(name, file, std::size(name) - 1);
        GrTransformIdentity(kSlotWorld);
        models.Clear();
        ModelUpdateAnimation(model, &models, 0, 0);
        // Even a missing file is drawn as the placeholder; a list that is
        // still empty is left to the render pass, which skips the view.
        if (!models.Empty())
            GrModelSetTransform(models[0], 0);
    }

    void SetLight(const Ctl3dModelLight& record) {
        // The view's models take the zone again at every render pass, so
        // the old zone can go with the old light.
        HandleCloseIfSet(light);
        light = 0;
        HandleCloseIfSet(zone);
        zone = 0;
        if (record.intensityA == 0 && record.intensityB == 0)
            return;
        uint8_t a[3], b[3];
        ColourBytes(record.colourA, a);
        ColourBytes(record.colourB, b);
        zone = GrLightZoneCreate(1);
        light = GrLightCreateInZone(zone, kGrLightDirectional, a, record.intensityA);
        GrLightSetVector(light, record.direction, 0);
        // Colour B is the light's ambient term (the device's second light
        // colour); setting it as the first colour would replace colour A,
        // leaving the view lit by the ambient colour alone along the light.
        GrLightSetColor2(light, b, record.intensityB);
        // On only while the view renders.
        GrLightDisable(light);
    }

    void OnRender(const FrRenderInfo* info) {
        VIEW_ASSERT(model);
        VIEW_ASSERT(light);
        models.Clear();
        ModelUpdateAnimation(model, &models, info->seconds, 0);
        if (models.Empty()) {
            LogPrintfA(2, "Ctl3dModelProc(): model '%S' has nothing to draw", name);
            return;
        }
        GrTransformPush(kSlotProjection);
        GrTransformPush(kSlotView);
        GrTransformIdentity(kSlotProjection);
        GrTransformIdentity(kSlotView);
        GrTransformLookAt(kSlotView, eye, target, kUp);
        FrSetViewProjection(frame, 0, kFieldOfView, kViewDistance);
        GrModelsAttachCurrentView(models.Count(), models.Data());
        GrModelsSetLightZone(models.Count(), models.Data(), zone);
        const uint32_t black = 0;
        GrDeviceClear(nullptr, 1, &black);  // the colour buffer
        GrLightEnable(light);
        GrDevicePushFog(nullptr);
        GrDeviceSetFog(nullptr, 0, 0, 0);
        GrDeviceSetFogRange(nullptr, 0, 0);
        GrDeviceRender(nullptr, models.Count(), models.Data(), 0);
        GrLightDisable(light);
        GrDevicePopFog(nullptr);
        GrTransformPop(kSlotProjection, 1);
        GrTransformPop(kSlotView, 1);
    }
};

}  // namespace

uintptr_t Ctl3dModelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<Ctl3dModel>(message, wparam, lparam);
}

void Ctl3dModelSetEye(HFrame view, float x, float y, float z) {
    Vec3 eye = {x, y, z};
    FrSend(view, kCtl3dModelSetEye, &eye);
}

void Ctl3dModelSetTarget(HFrame view, float x, float y, float z) {
    Vec3 target = {x, y, z};
    FrSend(view, kCtl3dModelSetTarget, &target);
}

void Ctl3dModelSetLight(HFrame view, Vec3 direction, uint32_t colourA, float intensityA, uint32_t colourB,
                        float intensityB) {
    Ctl3dModelLight record = {colourB, intensityB, direction, colourA, intensityA};
    FrSend(view, kCtl3dModelSetLight, &record);
}

void Ctl3dModelSetModel(HFrame view, const wchar_t* fileName) {
    FrSend(view, kCtl3dModelSetModel, fileName);
}

void Ctl3dModelPlaySequence(HFrame view, uint32_t id, uint32_t flags) {
    Ctl3dModelSequence record = {flags, id};
    FrSend(view, kCtl3dModelPlaySequence, &record);
}

static const bool s_3dModelDescribed = FrDumpDescribe(Ctl3dModelProc, "Ctl3dModel", true, nullptr);
