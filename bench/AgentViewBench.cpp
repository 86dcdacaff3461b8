#include "AgLocal.h"
#include "AvApi.h"
#include "AvManager.h"
#include "AvShadowLocal.h"
#include "AvUtil.h"
#include "Bench.h"
#include "ExeTime.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "MdlApi.h"
#include "MdlRiffWriter.h"
#include "MdlTex.h"
#include "GrTransform.h"
#include "Map.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapVis.h"
#include "Prop.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Agent shadows on Wine's Direct3D 9: a frame of 32 characters whose
// shadows are all silhouettes (quality 4: each rendered into the shared
// target and copied into its own texture), beside the same frame with
// blob shadows only (quality 0), where a shadow only moves its overlay.
//
// One frame of the agent views with 1,000 views spread over a map of 6,144
// units a side: the time step (agents, clock, every view's update and its
// partition entry), the draw step (the masked partition query and every
// view's gathering, each view fading with its distance) and a pick under
// the screen's centre. Beside it the same frame with the partition
// switched off, where every view counts as seen by the camera. The camera
// stands in a corner looking along the diagonal, with every block of the
// map's visibility shown.

namespace {

constexpr uint32_t kViews = 1000;
constexpr uint32_t kMask = 1;

class BenchView : public IAgentView {
public:
    explicit BenchView(AgentId agent) : IAgentView(agent, kAvTypeGadget) { bounds[1] = {30, 80}; }
    uint32_t GatherModels(uint32_t culled, float, Array<HModel>*) override {
        if (!culled)
            AvViewUpdateVisibility(this);
        return 0;
    }
    bool MatchesFilter(uint32_t mask, float* weight) override {
        if (weight)
            *weight = 0;
        return mask & kMask;
    }
};

void Type(AgentId, uint32_t, AgNotifyCallback* callback, void** user) {
    *callback = [](const AgNotification*, int32_t) {};
    *user = nullptr;
}

struct Scene {
    PropContext* props;
    Scene() {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        AgRegisterType(1, Type);
        const float rect[4] = {-3072, -3072, 3072, 3072};
        AgSetMapBounds(rect);
        const std::string bytes = MapMinimalClientFile().Bytes();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        MapSetCurrent(MapFileLoad(0, L"bench", 0, uint32_t(bytes.size()),
                                  reinterpret_cast<const uint8_t*>(bytes.data()), &progress));
        AgentViewInit();
        std::mt19937 random(4321);
        std::uniform_real_distribution<float> coordinate(-3000, 3000);
        for (AgentId id = 1; id <= kViews; ++id) {
            AgCreateInfo info{};
            info.id = id;
            info.type = 1;
            info.flags = kAgFlagSolid;
            info.position = {coordinate(random), coordinate(random), 0, 0};
            info.facing[0] = 1;
            info.facingMode = 1;
            info.speed = 200;
            info.speedFactor = 1;
            info.collisionRadius = 20;
            info.allyRadius = 10;
            info.baseTime = AgGetTime();
            info.goal = info.destination = kAgNoPos;
            AgCreateAgent(&info);
            AvManagerAddView(new BenchView(id));
        }
        const Vec3 eye = {-2900, -2900, -400};
        const Vec3 target = {0, 0, 0};
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, eye, target, {0, 0, -1});
        GrTransformIdentity(kGrTransformProjection);
        GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.5707963f, 20000, 1);
        AvSetCamera(eye, target);
        // Every block of the map seen: the partition then saves only what
        // lies beyond the views' reach of 5,000 units.
        MapVisFillAll();
    }
    ~Scene() {
        AgentViewShutdown();
        MapSetCurrent(nullptr);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
};

void Frame() {
    AvTimeStep(0.016f);
    Array<HHandle> list;
    uint32_t first, count;
    AvDraw(0.016f, &list, &first, &count);
    BenchKeep(AvPick(kMask, {0, 0}));
}

}  // namespace

BENCH(AgentViews) {
    Scene scene;
    for (bool partition : {true, false}) {
        AvManagerUsePartition(partition);
        BenchRun(partition ? "agent views: a frame of 1,000 views, time step + draw + pick"
                           : "agent views: the same frame, partition off (every view seen)",
                 0, [](uint64_t n) {
                     for (uint64_t i = 0; i < n; ++i)
                         Frame();
                 });
    }
}

BENCH(AgentShadows) {
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    HGrDevice device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
    if (!device) {
        printf("  no Direct3D device\n");
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        return;
    }
    GrDeviceSetMode(device, 2);
    GrDeviceSetSetting(device, 2, 10, 640);
    GrDeviceSetSetting(device, 2, 11, 480);
    if (!(GrDeviceGetCurrentSetting(device, 19) & 0x80000))
        printf("  the device renders into no textures: every shadow is a blob\n");
    MdlTexCreateDefaults();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const MapSize size = {6144, 6144};
    MapSetCurrent(MapCreateDefault(kMapContextClient, &size, &progress));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring file = std::wstring(temp) + L"VtShadowBench.mdl";
    std::ofstream(std::filesystem::path(file), std::ios::binary) << MdlUprightTriangleFile();

    std::vector<HModel> models;
    std::vector<Vec3> at;
    for (uint32_t k = 0; k < 32; ++k) {
        at.push_back({float(k % 8) * 100 - 350, float(k / 8) * 100 - 150, 0});
        models.push_back(ModelCreate(file.c_str(), at.back(), 0, nullptr));
    }
    for (uint32_t quality : {4u, 0u}) {
        AvShadowSetQuality(quality);
        AvShadowInit();
        std::vector<HShadow> shadows;
        for (uint32_t k = 0; k < 32; ++k)
            shadows.push_back(AvShadowCreate(models[k], at[k], 0));
        // Hand the pool out: the fades run their quarter second each way.
        AvShadowUpdateFocus({0, 0, 0});
        auto frame = [&](float elapsed) {
            for (uint32_t k = 0; k < 32; ++k)
                AvShadowUpdate(shadows[k], models[k], at[k], 0, elapsed, 1, 300, nullptr);
            AvShadowCommit();
            GrDeviceEndFrame(device);
        };
        frame(0.25f);
        frame(0.25f);
        BenchRun(quality ? "agent shadows: a frame of 32 silhouettes on Direct3D 9"
                         : "agent shadows: the same frame, blobs only",
                 0, [&](uint64_t n) {
                     for (uint64_t i = 0; i < n; ++i)
                         frame(0.016f);
                 });
        for (HShadow h : shadows)
            HandleClose(h);
        AvShadowShutdown();
    }
    AvShadowSetQuality(3);
    for (HModel m : models)
        HandleClose(m);
    MapSetCurrent(nullptr);
    DeleteFileW(file.c_str());
    ModelCacheFlush();
    MdlTexFreeDefaults();
    HandleClose(device);
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}
