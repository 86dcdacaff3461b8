#include "LdFrameLocal.h"
#include "ConstMission.h"
#include "DnApi.h"
#include "ExeTime.h"
#include "GrDevice.h"
#include "MsCli.h"
#include "AvApi.h"
#include "FrRect.h"
#include "GrTransform.h"
#include "Map.h"
#include "MapFrame.h"

// The real services of the loading screen. The download layer has one
// tracked progress rather than numbered lists: starting the map's list
// starts tracking from here, so that the bar shows what the map still
// needs, and stopping it ends the tracking.

static void RequestBaseManifest() { DnRequestStartLists(1); }
static void ListStart(uint32_t, uint32_t) { DnTrackBegin(0, 0); }
static void PumpNoSend() { DnPumpNoSend(); }
static void GetStatus(uint32_t* progress, uint32_t* bar, uint32_t* state, uint32_t* bytes, uint32_t* rate,
                      int32_t* filesLeft) {
    DnPoll(progress, nullptr, bar, state, bytes, rate, filesLeft);
}
static uint32_t GetSetting(uint32_t mode, uint32_t setting) {
    return GrDeviceExists() ? GrDeviceGetSetting(nullptr, mode, setting) : 0;
}
static void SetSetting(uint32_t mode, uint32_t setting, uint32_t value) {
    if (GrDeviceExists())
        GrDeviceSetSetting(nullptr, mode, setting, value);
}
static uint32_t ArtKind(uint32_t mission) {
    return mission < ConstMissionTable().Count() ? ConstMissionGet(mission)->backdrop : 0;
}
static uint32_t NameText(uint32_t mission) {
    return mission < ConstMissionTable().Count() ? ConstMissionGet(mission)->nameId : 0;
}

static uint32_t DeviceCaps() { return GrDeviceExists() ? GrDeviceGetCurrentSetting(nullptr, 19) : 0; }
static void ScreenSize(uint32_t* width, uint32_t* height) {
    Vec2 size{};
    FrGetScreenSize(&size);
    *width = size.x > 0 ? uint32_t(size.x) : 0;
    *height = size.y > 0 ? uint32_t(size.y) : 0;
}
// The map at its current camera through the usual post-processing onto
// the back buffer, without the agents, then the back buffer read back.
static uint32_t SnapshotView(uint32_t width, uint32_t height, uint32_t* pixels) {
    if (!GrDeviceExists() || !MapIsLoaded())
        return 0;
    float eye[3], target[3], up[3];
    MapGetCamera(eye, target, up);
    GrTransformPush(kGrTransformProjection);
    GrTransformPush(kGrTransformView);
    GrTransformPerspective(kGrTransformProjection, kGrFovDiagonal, 1.3089969f, 48000.0f,
                           float(width) / float(height));
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                      {up[0], up[1], up[2]});
    AvBeginHide();
    MapRenderToTexture(eye, target, up, nullptr);
    AvEndHide();
    GrTransformPop(kGrTransformView, 1);
    GrTransformPop(kGrTransformProjection, 1);
    return GrDeviceReadPixels(nullptr, IMG_FORMAT_ARGB_8888, {width, height}, pixels);
}

static const LdFrameServices kReal = {
    RequestBaseManifest, ListStart,  DnTrackEnd, PumpNoSend, GetStatus,
    GetSetting,          SetSetting, MsCliGetPendingServerAddress, ArtKind, NameText, ExeTimeGetMs,
    MapIsLoaded,         DeviceCaps, ScreenSize, SnapshotView,
};

static LdFrameServices s_services = kReal;

LdFrameServices* LdFrameGetServices() { return &s_services; }
const LdFrameServices& LdFrameRealServices() { return kReal; }
