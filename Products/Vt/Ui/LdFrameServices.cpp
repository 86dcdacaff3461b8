#include "LdFrameLocal.h"
#include "ConstMission.h"
#include "DnApi.h"
#include "ExeTime.h"
#include "GrDevice.h"
#include "MsCli.h"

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

static const LdFrameServices kReal = {
    RequestBaseManifest, ListStart,  DnTrackEnd, PumpNoSend, GetStatus,
    GetSetting,          SetSetting, MsCliGetPendingServerAddress, ArtKind, NameText, ExeTimeGetMs,
};

static LdFrameServices s_services = kReal;

LdFrameServices* LdFrameGetServices() { return &s_services; }
const LdFrameServices& LdFrameRealServices() { return kReal; }
