#include "Env.h"
#include "EnvLight.h"
#include "ExeTime.h"
#include "GrBackEndDouble.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrLight.h"
#include "GrMatrix.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrPacket.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "LogLines.h"
#include "Map.h"
#include "MapData.h"
#include "MapFrame.h"
#include "MapFrameOpsKeeper.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "MdlDetail.h"
#include "MdlFrame.h"
#include "Prop.h"
#include "PropsLocal.h"
#include "SndTest.h"
#include "SoundApi.h"
#include "TrnLocal.h"
#include "Zn.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

// The frame against recording stand-ins for the chunk modules, on a null
// back-end device; the model layer, the graphics device, the lights and
// the modules' freeze are the client's own. The map is the default
// 6144 x 6144 map, flat on the water plane, so that the water is seen
// wherever the land is.

static std::vector<std::string> s_calls;
static uint32_t s_waterFlags, s_allowWork, s_visibilitySet[2], s_setCalls;
static float s_waterAltitude;
// A quad the terrain stand-in lists in the main pass and the sky stand-in
// in every pass, so that the passes have something to draw.
static HGrModel s_ground, s_sky;
// The model layer's counters as the props saw them in the main pass.
static bool s_fullDetailInPass, s_textureCounterInPass;

static void Record(const char* what) { s_calls.push_back(what); }

// Every row in view, whatever the graphics layer's current view is.
static void AllRowsInView(int32_t originColumn, int32_t, int32_t, int32_t (*spans)[2]) {
    for (int32_t i = 0; i < 400; ++i) {
        spans[i][0] = originColumn;
        spans[i][1] = originColumn + 400;
    }
}

static void InstallRecorders() {
    MapFrameOps* ops = MapFrameGetOps();
    *ops = {};
    ops->soundUpdate = [](MapRecord*, const float*) { Record("sound"); };
    ops->envUpdateFrame = [](MapRecord*, float, const float*, const float*) { Record("env"); };
    ops->envGetWaterAltitude = [](MapRecord*) { return s_waterAltitude; };
    ops->envGetWaterReflects = [](MapRecord*) -> uint32_t { return 1; };
    ops->envGetWaterFlags = [](MapRecord*) { return s_waterFlags; };
    ops->envGetFogColor = [](MapRecord*) -> uint32_t { return 0x10203040; };
    ops->envPassLighting = [](MapRecord*) { Record("lighting"); };
    ops->envRender = [](MapRecord*, Array<HGrModel>* list) {
        list->Add(s_sky);
        Record("sky");
    };
    ops->waterRender = [](MapRecord*, Array<HGrModel>*) { Record("water"); };
    ops->waterRenderReflection = [](MapRecord*, Array<HGrModel>*) { Record("water reflection"); };
    ops->shoreUpdate = [](MapRecord*, const float*, float, float) { Record("shore"); };
    ops->shoreCollectModels = [](MapRecord*, Array<HGrModel>*) { Record("shore models"); };
    ops->terrainUpdateFrame = [](MapRecord*, const float*, const float*, uint32_t allow) {
        s_allowWork = allow;
        Record("terrain");
    };
    ops->terrainCollectModels = [](MapRecord*, uint32_t set, Array<HGrModel>* list) {
        s_visibilitySet[s_setCalls++ % 2] = set;
        if (set == 0)
            list->Add(s_ground);
        Record("terrain models");
    };
    ops->propsSetView = [](MapRecord*, const float*, const float*, float) { Record("props view"); };
    ops->propsAnimate = [](MapRecord*, uint32_t reflection, float, uint32_t, Array<HGrModel>*, Array<HGrModel>*) {
        if (!reflection) {
            s_fullDetailInPass = ModelIsFullDetail();
            s_textureCounterInPass = ModelIsTextureCounterRaised();
        }
        Record("props");
    };
    ops->zonesUpdate = [](MapRecord*, const float*, const float*) { Record("zones view"); };
    ops->zonesCollect = [](MapRecord*, uint32_t, float, float, uint32_t, Array<HGrModel>*) { Record("zones"); };
    ops->overlaysRenderAll = [](MapRecord*, float, Array<HGrModel>*) { Record("overlays"); };
    ops->occludersToView = [](MapRecord*, const float*) { Record("occluders"); };
}

static bool Called(const char* what) {
    for (const std::string& c : s_calls)
        if (c == what)
            return true;
    return false;
}

class MapFrame : public LiveCheckedTest {
protected:
    MapFrameOpsKeeper keeper;
    PropContext* props = nullptr;
    HGrDevice device = nullptr;
    MapRecord* map = nullptr;
    GrBackEndDouble backEnd;
    HGrMaterial material = nullptr;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        SndTestResetState();
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetDefault(device);
        MapVisSetHeightSource(nullptr);
        MapVisSetRowCulling(AllRowsInView);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const MapSize size = {6144, 6144};
        map = MapCreateDefault(kMapContextClient, &size, &progress);
        MapSetCurrent(map);
        material = GrBuildSolidMaterialDefault(0xFF808080u);
        s_ground = GrBuildQuadModel(-100, -100, 100, 100, 1, 0, material);
        s_sky = GrBuildQuadModel(-100, -100, 100, 100, 1, -50, material);
        ASSERT_TRUE(material && s_ground && s_sky);
        s_calls.clear();
        s_waterFlags = 0;
        s_waterAltitude = 0;
        s_setCalls = 0;
        InstallRecorders();
        MapSetPreference(kMapPrefReflection, 0);
    }
    void TearDown() override {
        for (HHandle* h : {&s_ground, &s_sky, &material})
            if (*h) {
                HandleClose(*h);
                *h = nullptr;
            }
        MapVisSetRowCulling(nullptr);
        MapSetCurrent(nullptr);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        GrDeviceSetDefault(nullptr);
        HandleClose(device);
        for (uint32_t slot = 0; slot < kGrTransformSlotCount; ++slot) {
            if (uint32_t depth = GrTransformGetDepth(slot))
                GrTransformPop(slot, depth);
            GrTransformIdentity(slot);
        }
        LiveCheckedTest::TearDown();
    }
    static void Update(const float eye[3], const float target[3], float* direction = nullptr) {
        static const float kUp[3] = {0, 0, -1};
        float dir[3];
        MapUpdateFrame(eye, target, 0.05f, kUp, direction ? direction : dir);
    }
};

TEST_F(MapFrame, TheListenerStaysAtMost360UnitsBehindTheTarget) {
    static const struct {
        const char* what;
        float eye[3], target[3];
        uint32_t frozen;
        float listener[3], front[3];
    } kCases[] = {
        {"far camera", {0, -1000, -200}, {0, 0, -200}, 0, {0, -360, -200}, {0, 1, 0}},
        {"near camera", {-300, 0, -100}, {0, 0, -100}, 0, {-300, 0, -100}, {1, 0, 0}},
        {"exactly 360 away", {0, 0, -460}, {0, 0, -100}, 0, {0, 0, -460}, {0, 0, 1}},
        {"frozen", {0, -1000, -200}, {0, 0, -200}, 1, {0, -1000, -200}, {0, 1, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.frozen)
            MapFreeze();
        else
            MapThaw();
        float direction[3];
        Update(c.eye, c.target, direction);
        float position[3], front[3];
        SndTestGetListener(position, front);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(c.listener[i], position[i]) << i;
            EXPECT_FLOAT_EQ(c.front[i], front[i]) << i;
            EXPECT_FLOAT_EQ(c.front[i], direction[i]) << i;
        }
    }
}

// The cinematics' freeze reaches the map's own modules, and the thaw
// brings each back, the terrain's paused work included.
TEST_F(MapFrame, FreezeAndThawReachTheModules) {
    TrnTerrain* terrain = map->terrain;
    auto* zones = map->zones;
    auto* propsContext = static_cast<PropsContext*>(map->props);
    auto* sound = static_cast<SoundContext*>(map->sound);
    ASSERT_TRUE(terrain && zones && propsContext && sound);
    TrnSetUpdateEnabled(terrain, 0);
    const uint32_t normalFloor = [&] {
        TrnSetUpdateMode(terrain, 0);
        return terrain->update.minLevel;
    }();
    const uint32_t frozenFloor = [&] {
        TrnSetUpdateMode(terrain, 1);
        const uint32_t level = terrain->update.minLevel;
        TrnSetUpdateMode(terrain, 2);
        return level;
    }();
    ASSERT_NE(normalFloor, frozenFloor);

    MapFreeze();
    EXPECT_EQ(1u, map->frozen);
    EXPECT_EQ(frozenFloor, terrain->update.minLevel);
    EXPECT_NE(0u, terrain->update.flags & kTrnUpdatePaused);  // the freeze leaves it as it was
    EXPECT_EQ(0u, zones->active);
    EXPECT_EQ(1u, propsContext->fadeDisabled);
    EXPECT_EQ(0u, sound->layerB.enabled);  // the chosen emitter's sound stops
    EXPECT_EQ(1u, sound->layerA.enabled);  // every emitter's own plays on

    MapThaw();
    EXPECT_EQ(0u, map->frozen);
    EXPECT_EQ(normalFloor, terrain->update.minLevel);
    EXPECT_EQ(0u, terrain->update.flags & kTrnUpdatePaused);
    EXPECT_EQ(1u, zones->active);
    EXPECT_EQ(0u, propsContext->fadeDisabled);
    EXPECT_EQ(1u, sound->layerB.enabled);
    EXPECT_EQ(1u, sound->layerA.enabled);

    // The cinematics may end after their map went: nothing to thaw.
    MapSetCurrent(nullptr);
    map = nullptr;
    MapThaw();
    EXPECT_FALSE(MapIsLoaded());
}

// A cinematic script's terrain setting is the update mode of the current
// map's terrain; the script's larger values are refused with a log line.
TEST_F(MapFrame, TheCinematicValueSetsTheTerrainUpdateMode) {
    TrnTerrain* terrain = map->terrain;
    ASSERT_TRUE(terrain);
    uint32_t floors[3];
    for (uint32_t mode = 0; mode < 3; ++mode) {
        TrnSetUpdateMode(terrain, mode);
        floors[mode] = terrain->update.minLevel;
    }
    LogLines log;
    for (uint32_t mode : {2u, 0u, 1u}) {
        SCOPED_TRACE(mode);
        TrnSetCinematicValue(mode);
        EXPECT_EQ(floors[mode], terrain->update.minLevel);
    }
    for (uint32_t value : {3u, 255u}) {
        SCOPED_TRACE(value);
        log.Clear();
        TrnSetCinematicValue(value);
        EXPECT_EQ(floors[1], terrain->update.minLevel);
        EXPECT_EQ(1, log.Count(L"TrnSetCinematicValue(): no terrain update mode", 2));
    }
    MapSetCurrent(nullptr);
    map = nullptr;
    TrnSetCinematicValue(2);
    EXPECT_FALSE(MapIsLoaded());
}

TEST_F(MapFrame, TheUpdateCallsTheModulesInOrder) {
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0};
    Update(eye, target);
    const std::vector<std::string> expected = {"sound",   "env",        "shore",      "lighting",
                                               "terrain", "props view", "zones view"};
    EXPECT_EQ(expected, s_calls);
    EXPECT_EQ(1u, map->frame);
    EXPECT_EQ(3u, map->frameFlags);
    EXPECT_EQ(2u, map->renderFlags & 2);  // water seen
    // Water below the flat land (its altitude negative, z down) is not.
    s_waterAltitude = -1;
    Update(eye, target);
    EXPECT_EQ(0u, map->renderFlags & 2);
}

// Work waits only on an update after a normal one whose visibility changed.
TEST_F(MapFrame, TerrainWorkWaitsWhenTheVisibilityChanged) {
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0};
    Update(eye, target);  // the first: bit 0 was clear
    EXPECT_EQ(1u, s_allowWork);
    Update(eye, target);  // nothing changed
    EXPECT_EQ(1u, s_allowWork);
    const float risen[3] = {0, -500, -400};
    Update(risen, target);  // a sweep
    EXPECT_EQ(0u, s_allowWork);
    map->frameFlags &= ~1u;  // as after a render-to-texture reset
    const float higher[3] = {0, -500, -500};
    Update(higher, target);
    EXPECT_EQ(1u, s_allowWork);
}

// After a render-to-texture reset every block counts as seen.
TEST_F(MapFrame, TheFirstUpdateAfterAResetSeesEverything) {
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        map->frameFlags &= ~1u;
        Update(eye, target);
        for (uint32_t set = 0; set < 2; ++set)
            for (uint32_t level = 0; level < kMapVisLevels; ++level) {
                const uint32_t* end;
                const uint32_t* words = MapVisGetLevel(set, level, &end);
                for (; words < end; ++words)
                    ASSERT_EQ(0xffffffffu, *words);
            }
    }
    // The next update computes the sets: the map's wall around it is not
    // seen.
    const float moved[3] = {3000, -500, -300};
    Update(moved, target);
    EXPECT_NE(0xffffffffu, *MapVisGetLevel(0, 0, nullptr));
}

TEST_F(MapFrame, ReflectionDetailChoosesWhatIsMirrored) {
    static const struct {
        uint32_t detail, flags;
        std::vector<std::string> calls;
    } kCases[] = {
        {0, 7, {"occluders", "sky", "water reflection"}},
        {1, 3, {"occluders", "sky", "water reflection"}},
        {1, 4, {"terrain models", "occluders", "sky", "water reflection"}},
        {2, 2, {"props", "zones", "occluders", "sky", "water reflection"}},
        {2, 5, {"terrain models", "occluders", "sky", "water reflection"}},
        {3, 0, {"props", "zones", "terrain models", "occluders", "sky", "water reflection"}},
    };
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0};
    Update(eye, target);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "detail " << c.detail << ", flags " << c.flags);
        MapSetPreference(kMapPrefReflection, c.detail);
        s_waterFlags = c.flags;
        s_calls.clear();
        MapRenderReflection(0, nullptr, 0.05f);
        EXPECT_EQ(c.calls, s_calls);
        if (Called("terrain models")) {
            EXPECT_EQ(1u, s_visibilitySet[0]);  // the blocks where water is seen
        }
        s_setCalls = 0;
        EXPECT_EQ(0u, GrTransformGetDepth(kGrTransformView));
        EXPECT_TRUE(map->renderList.Empty());
        // The models were told the mirrored camera: a point on the ray from
        // the eye mirrored about the water plane (z = 0), (0, -500, 300),
        // towards the target, below the plane.
        ModelViewChanged(eye[0], eye[1], eye[2], 0, 1, 0);
        MapRenderReflection(0, nullptr, 0.05f);
        const float* p = ModelGetView()->position;
        EXPECT_NEAR(0.0f, p[0], 1e-3f);
        EXPECT_GT(p[2], 0.0f);
        EXPECT_LE(p[2], 300.0f + 1e-3f);
        // Collinear with (0, -500, 300) + t (0, 500, -300).
        EXPECT_NEAR(0.0f, (p[1] + 500) * -300 - (p[2] - 300) * 500, 1.0f);
    }
    // No water seen: no reflection at all.
    s_waterAltitude = -1;
    Update(eye, target);
    s_calls.clear();
    MapRenderReflection(0, nullptr, 0.05f);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(MapFrame, TheMainPassAndItsFog) {
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0};
    Update(eye, target);
    Array<HGrModel> list;
    s_calls.clear();
    uint32_t fog = 7, colour = 0;
    MapRender(&list, nullptr, 0.05f, &fog, &colour);
    const std::vector<std::string> expected = {"props", "zones", "overlays", "terrain models", "shore models",
                                               "occluders", "sky", "water"};
    EXPECT_EQ(expected, s_calls);
    EXPECT_EQ(0u, s_visibilitySet[0]);
    EXPECT_EQ(1u, fog);
    EXPECT_EQ(0xff203040u, colour);
    // Without water: no shore and no water, yet the fog flag and colour
    // all the same, for the caller to clear the pixels no model covers.
    s_waterAltitude = -1;
    Update(eye, target);
    s_calls.clear();
    fog = 7;
    colour = 0x12345678;
    MapRender(&list, nullptr, 0.05f, &fog, &colour);
    EXPECT_FALSE(Called("shore models"));
    EXPECT_FALSE(Called("water"));
    EXPECT_EQ(1u, fog);
    EXPECT_EQ(0xff203040u, colour);
    MapRender(&list, nullptr, 0.05f, nullptr, nullptr);
}

TEST_F(MapFrame, TheSameCameraLeavesTheOverlaysAlone) {
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0};
    Update(eye, target);
    EXPECT_EQ(1u, map->overlaysDirty);
    map->overlaysDirty = 0;  // as the overlays do when they rebuild
    Update(eye, target);
    EXPECT_EQ(0u, map->overlaysDirty);
    const float nudged[3] = {0, -500, -301};
    Update(nudged, target);
    EXPECT_EQ(1u, map->overlaysDirty);
    EXPECT_EQ(-301.0f, map->eye[2]);
}

TEST_F(MapFrame, RenderToTextureDrawsNoOverlaysAndRestoresTheFrame) {
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    Update(eye, target);
    map->renderFlags = 0xffffffffu;
    HGrTexture texture = GrTextureCreateTarget({64, 64}, 1);
    ASSERT_TRUE(texture);
    s_calls.clear();
    s_fullDetailInPass = s_textureCounterInPass = false;
    const float otherEye[3] = {1000, 1000, -2000}, otherTarget[3] = {1200, 1200, 0};
    GrDeviceFlush(nullptr);
    backEnd.Clear();
    MapRenderToTexture(otherEye, otherTarget, up, texture);
    EXPECT_FALSE(Called("overlays"));
    EXPECT_EQ(0xffffffffu, map->renderFlags);
    EXPECT_EQ(1u, map->frameFlags & 1);
    // The camera callers read is the last update's, not the picture's.
    float gotEye[3], gotTarget[3], gotUp[3];
    MapGetCamera(gotEye, gotTarget, gotUp);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(eye[i], map->eye[i]);
        EXPECT_EQ(target[i], map->target[i]);
        EXPECT_EQ(up[i], map->up[i]);
        EXPECT_EQ(eye[i], gotEye[i]);
        EXPECT_EQ(target[i], gotTarget[i]);
        EXPECT_EQ(up[i], gotUp[i]);
    }
    EXPECT_TRUE(map->renderList.Empty());
    // The main pass ran with distance detail fixed and the texture counter
    // raised; both are lowered again.
    EXPECT_TRUE(Called("props"));
    EXPECT_TRUE(s_fullDetailInPass);
    EXPECT_TRUE(s_textureCounterInPass);
    EXPECT_FALSE(ModelIsFullDetail());
    EXPECT_FALSE(ModelIsTextureCounterRaised());
    // The models face the picture's camera.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(otherEye[i], ModelGetView()->position[i]) << i;
    // Into the texture: cleared to the fog colour, the list drawn, then
    // back to the screen.
    std::vector<uint32_t> drawing;
    for (uint32_t type : backEnd.Types())
        if (type == kGrPacketRenderTarget || type == kGrPacketClear || type == kGrPacketDrawBatch)
            if (drawing.empty() || drawing.back() != type)
                drawing.push_back(type);
    EXPECT_EQ((std::vector<uint32_t>{kGrPacketRenderTarget, kGrPacketClear, kGrPacketDrawBatch,
                                     kGrPacketRenderTarget}),
              drawing);
    const GrBackEndDouble::Packet* clear = backEnd.Last(kGrPacketClear);
    ASSERT_TRUE(clear);
    auto record = clear->As<GrPacketClearRecord>();
    EXPECT_EQ(3u, record.flags);
    EXPECT_EQ(0xff203040u, record.colour);
    HandleClose(texture);

    // Without a texture the picture goes through post-processing, which
    // draws it on the screen, cleared to the fog colour.
    backEnd.Clear();
    MapRenderToTexture(otherEye, otherTarget, up, nullptr);
    EXPECT_EQ(0u, backEnd.Count(kGrPacketRenderTarget));
    EXPECT_LT(0u, backEnd.Count(kGrPacketDrawBatch));
    clear = backEnd.Last(kGrPacketClear);
    ASSERT_TRUE(clear);
    EXPECT_EQ(3u, clear->As<GrPacketClearRecord>().flags);
    EXPECT_EQ(0xff203040u, clear->As<GrPacketClearRecord>().colour);
}

// The sky and water take the environment's sun zone; the world's models
// the default zone again afterwards. The game view's agents take the fill
// light's zone.
TEST_F(MapFrame, ModelLightingByMode) {
    auto* environment = static_cast<EnvContext*>(map->environment);
    ASSERT_TRUE(environment && environment->light);
    const EnvLight* light = environment->light;
    const struct {
        uint32_t mode;
        const char* what;
        HGrLightZone zone;
    } cases[] = {
        {kMapLightingAgents, "agents: the fill light's zone", light->zone0},
        {kMapLightingSky, "sky and water: the sun's zone", light->zone1},
        {kMapLightingWorld, "the world: the default zone", GrLightZoneGetDefault()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapSetModelLighting(c.mode);
        EXPECT_EQ(GrLightZoneFromHandle(c.zone), GrLightZoneGetCurrent());
    }

    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0};
    Update(eye, target);
    Array<HGrModel> list;
    MapRender(&list, nullptr, 0.05f, nullptr, nullptr);
    EXPECT_EQ(GrLightZoneFromHandle(light->zone1), GrModelFromHandle(s_sky)->lightZone);
    EXPECT_EQ(nullptr, GrModelFromHandle(s_ground)->lightZone);  // the world's own are not touched
    EXPECT_EQ(GrLightZoneFromHandle(GrLightZoneGetDefault()), GrLightZoneGetCurrent());
}

// Without environment lights every mode keeps the default zone.
TEST_F(MapFrame, ModelLightingWithoutEnvironment) {
    auto* environment = static_cast<EnvContext*>(map->environment);
    ASSERT_TRUE(environment && environment->light);
    map->environment = nullptr;
    for (uint32_t mode : {kMapLightingAgents, kMapLightingSky, kMapLightingWorld}) {
        SCOPED_TRACE(mode);
        GrLightZoneSetCurrent(environment->light->zone0);
        MapSetModelLighting(mode);
        EXPECT_EQ(GrLightZoneFromHandle(GrLightZoneGetDefault()), GrLightZoneGetCurrent());
    }
    map->environment = environment;
}

// With no water seen the texture is still cleared to the fog colour, as
// the screen is: the picture's models need not cover it.
TEST_F(MapFrame, RenderToTextureWithoutWaterClearsToTheFogColour) {
    s_waterAltitude = -1;
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    Update(eye, target);
    HGrTexture texture = GrTextureCreateTarget({64, 64}, 1);
    ASSERT_TRUE(texture);
    GrDeviceFlush(nullptr);
    backEnd.Clear();
    MapRenderToTexture(eye, target, up, texture);
    const GrBackEndDouble::Packet* clear = backEnd.Last(kGrPacketClear);
    ASSERT_TRUE(clear);
    EXPECT_EQ(3u, clear->As<GrPacketClearRecord>().flags);
    EXPECT_EQ(0xff203040u, clear->As<GrPacketClearRecord>().colour);
    HandleClose(texture);
}

TEST_F(MapFrame, SetViewFlags) {
    const float eye[3] = {100, 200, -300}, target[3] = {400, 600, -100}, up[3] = {0, 0, -1};
    static const struct {
        uint32_t flags;
        float eye[3], target[3];
    } kCases[] = {
        {1, {0, 0, -300}, {300, 400, -100}},
        {2, {100, 200, 0}, {400, 600, 200}},
        {4, {100, 200, 500}, {400, 600, 300}},  // mirrored about z = 100
        {5, {0, 0, 500}, {300, 400, 300}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        MapSetView(c.flags, eye, target, up, 100);
        GrXform expected;
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, {c.eye[0], c.eye[1], c.eye[2]}, {c.target[0], c.target[1], c.target[2]},
                          {0, 0, -1});
        expected = *GrTransformGetCurrent(kGrTransformView);
        MapSetView(c.flags, eye, target, up, 100);
        EXPECT_EQ(0, memcmp(expected.m, GrTransformGetCurrent(kGrTransformView)->m, sizeof expected.m));
    }
}
