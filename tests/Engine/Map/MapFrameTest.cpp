#include "ExeTime.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrMatrix.h"
#include "GrPacket.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "Map.h"
#include "MapData.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "Prop.h"
#include "SndTest.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The frame against recording stand-ins for the chunk modules, on a null
// back-end device. The map is the default 6144 x 6144 map, flat on the
// water plane, so that the water is seen wherever the land is.

static std::vector<std::string> s_calls;
static uint32_t s_waterFlags, s_allowWork, s_visibilitySet[2], s_setCalls;
static float s_waterAltitude;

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
    ops->setFrozen = [](MapRecord*, uint32_t frozen) { Record(frozen ? "freeze" : "thaw"); };
    ops->soundUpdate = [](MapRecord*, const float*) { Record("sound"); };
    ops->envUpdateFrame = [](MapRecord*, float, const float*, const float*) { Record("env"); };
    ops->envGetWaterAltitude = [](MapRecord*) { return s_waterAltitude; };
    ops->envGetWaterReflects = [](MapRecord*) -> uint32_t { return 1; };
    ops->envGetWaterFlags = [](MapRecord*) { return s_waterFlags; };
    ops->envGetFogColor = [](MapRecord*) -> uint32_t { return 0x10203040; };
    ops->envPassLighting = [](MapRecord*) { Record("lighting"); };
    ops->envRender = [](MapRecord*, Array<HGrModel>*) { Record("sky"); };
    ops->waterRender = [](MapRecord*, Array<HGrModel>*) { Record("water"); };
    ops->waterRenderReflection = [](MapRecord*, Array<HGrModel>*) { Record("water reflection"); };
    ops->shoreUpdate = [](MapRecord*, const float*, float, float) { Record("shore"); };
    ops->shoreCollectModels = [](MapRecord*, Array<HGrModel>*) { Record("shore models"); };
    ops->terrainUpdateFrame = [](MapRecord*, const float*, const float*, uint32_t allow) {
        s_allowWork = allow;
        Record("terrain");
    };
    ops->terrainCollectModels = [](MapRecord*, uint32_t set, Array<HGrModel>*) {
        s_visibilitySet[s_setCalls++ % 2] = set;
        Record("terrain models");
    };
    ops->propsSetView = [](MapRecord*, const float*, const float*, float) { Record("props view"); };
    ops->propsAnimate = [](MapRecord*, uint32_t, float, uint32_t, Array<HGrModel>*, Array<HGrModel>*) {
        Record("props");
    };
    ops->zonesUpdate = [](MapRecord*, const float*, const float*) { Record("zones view"); };
    ops->zonesCollect = [](MapRecord*, uint32_t, float, float, uint32_t, Array<HGrModel>*) { Record("zones"); };
    ops->overlaysRenderAll = [](MapRecord*, float, Array<HGrModel>*) { Record("overlays"); };
    ops->occludersToView = [](MapRecord*, const float*) { Record("occluders"); };
    ops->modelViewChanged = [](const float*, const float*) { Record("model view"); };
    ops->modelPushFixedLod = [](uint32_t raise) { Record(raise ? "fixed lod +" : "fixed lod -"); };
    ops->modelPushTextureCounter = [](uint32_t raise) { Record(raise ? "texture counter +" : "texture counter -"); };
    ops->deviceRender = [](uint32_t, const HGrModel*) { Record("device render"); };
    ops->postProcRender = [](Array<HGrModel>*, Array<HGrModel>*, uint32_t, uint32_t) { Record("post"); };
}

static bool Called(const char* what) {
    for (const std::string& c : s_calls)
        if (c == what)
            return true;
    return false;
}

class MapFrame : public LiveCheckedTest {
protected:
    PropContext* props = nullptr;
    HGrDevice device = nullptr;
    MapRecord* map = nullptr;
    GrBackEndDouble backEnd;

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
        s_calls.clear();
        s_waterFlags = 0;
        s_waterAltitude = 0;
        s_setCalls = 0;
        InstallRecorders();
        MapSetPreference(kMapPrefReflection, 0);
    }
    void TearDown() override {
        *MapFrameGetOps() = {};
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

TEST_F(MapFrame, FreezeAndThawTellTheModules) {
    MapFreeze();
    EXPECT_EQ(1u, map->frozen);
    MapThaw();
    EXPECT_EQ(0u, map->frozen);
    EXPECT_EQ((std::vector<std::string>{"freeze", "thaw"}), s_calls);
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
        {0, 7, {"model view", "occluders", "sky", "water reflection"}},
        {1, 3, {"model view", "occluders", "sky", "water reflection"}},
        {1, 4, {"model view", "terrain models", "occluders", "sky", "water reflection"}},
        {2, 2, {"model view", "props", "zones", "occluders", "sky", "water reflection"}},
        {2, 5, {"model view", "terrain models", "occluders", "sky", "water reflection"}},
        {3, 0, {"model view", "props", "zones", "terrain models", "occluders", "sky", "water reflection"}},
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
    // Without water: no shore, no water, fog flag 0 and the colour as it was.
    s_waterAltitude = -1;
    Update(eye, target);
    s_calls.clear();
    fog = 7;
    colour = 0x12345678;
    MapRender(&list, nullptr, 0.05f, &fog, &colour);
    EXPECT_FALSE(Called("shore models"));
    EXPECT_FALSE(Called("water"));
    EXPECT_EQ(0u, fog);
    EXPECT_EQ(0x12345678u, colour);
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
    backEnd.Clear();
    const float otherEye[3] = {1000, 1000, -2000}, otherTarget[3] = {1200, 1200, 0};
    MapRenderToTexture(otherEye, otherTarget, up, texture);
    EXPECT_FALSE(Called("overlays"));
    EXPECT_TRUE(Called("device render"));
    EXPECT_FALSE(Called("post"));
    EXPECT_EQ(0xffffffffu, map->renderFlags);
    EXPECT_EQ(1u, map->frameFlags & 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(eye[i], map->eye[i]);
        EXPECT_EQ(target[i], map->target[i]);
        EXPECT_EQ(up[i], map->up[i]);
    }
    EXPECT_TRUE(map->renderList.Empty());
    // The pass raised and lowered the model layer's counters in pairs.
    std::vector<std::string> counters;
    for (const std::string& c : s_calls)
        if (c.find("lod") != std::string::npos || c.find("counter") != std::string::npos)
            counters.push_back(c);
    EXPECT_EQ((std::vector<std::string>{"fixed lod +", "texture counter +", "fixed lod -", "texture counter -"}),
              counters);
    // Into the texture, cleared to the fog colour, then back to the screen.
    const GrBackEndDouble::Packet* clear = backEnd.Last(kGrPacketClear);
    ASSERT_TRUE(clear);
    auto record = clear->As<GrPacketClearRecord>();
    EXPECT_EQ(3u, record.flags);
    EXPECT_EQ(0xff203040u, record.colour);
    EXPECT_EQ(2u, backEnd.Count(kGrPacketRenderTarget));
    HandleClose(texture);

    // Without a texture the picture goes through post-processing.
    s_calls.clear();
    MapRenderToTexture(otherEye, otherTarget, up, nullptr);
    EXPECT_TRUE(Called("post"));
    EXPECT_FALSE(Called("device render"));
}

// With no water seen the pass reports no fog: the texture is cleared to
// opaque black.
TEST_F(MapFrame, RenderToTextureWithoutFogClearsToBlack) {
    s_waterAltitude = -1;
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    Update(eye, target);
    HGrTexture texture = GrTextureCreateTarget({64, 64}, 1);
    ASSERT_TRUE(texture);
    backEnd.Clear();
    MapRenderToTexture(eye, target, up, texture);
    const GrBackEndDouble::Packet* clear = backEnd.Last(kGrPacketClear);
    ASSERT_TRUE(clear);
    EXPECT_EQ(0xff000000u, clear->As<GrPacketClearRecord>().colour);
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
