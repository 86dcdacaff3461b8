#include "ExeTime.h"
#include "LogWatch.h"
#include "Map.h"
#include "MapData.h"
#include "MapFrame.h"
#include "MapOverlay.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "MapLocal.h"
#include "Mem.h"
#include "PathChunk.h"
#include "Prop.h"
#include "PropsModelDouble.h"
#include <cmath>

// The map's props services on the default map, {-3072, -3072, 3072, 3072},
// whose flat ground lies at z = -100, with three props over the model double: prop 0 (key 5) at
// (100, 100), prop 1 (key 6) at (500, 100), prop 2 at (-1000, -1000). Path
// maps 1 and 2 are parts 0 and 1 of prop 0, path map 3 part 0 of prop 1.

class MapProps : public PropsDoubleTest {
protected:
    PropContext* slots = nullptr;
    MapRecord* map = nullptr;

    void SetUp() override {
        PropsDoubleTest::SetUp();
        slots = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(slots);
        const MapSize size = {6144, 6144};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        map = MapCreateDefault(0, &size, &progress);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
        PropsDestroy(static_cast<PropsContext*>(map->props));
        PropsBloated chunk;
        chunk.props = {PropsDoubleProp(0, 100, 100), PropsDoubleProp(0, 500, 100), PropsDoubleProp(1, -1000, -1000)};
        chunk.keys = {{5, 0}, {6, 1}};
        const std::string bytes = PropsBloatedBytes(chunk);
        const std::wstring names = PropsNames({L"rock.mdl", L"hut.mdl"});
        map->props = PropsImport(map->params.rect, uint32_t(bytes.size()),
                                 reinterpret_cast<const uint8_t*>(bytes.data()), names.c_str(), 0);
        ASSERT_TRUE(map->props);
        if (map->path->set->maps.Empty())
            AddPlane(-1, -1);  // the ground's
        AddPlane(0, 0);
        AddPlane(0, 1);
        AddPlane(1, 0);
    }
    void TearDown() override {
        MapSetCurrent(nullptr);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(slots);
        PropsDoubleTest::TearDown();
    }
    void AddPlane(int32_t prop, int32_t sub) {
        PathMapSet* set = map->path->set;
        PathMap plane;
        plane.propIndex = prop;
        plane.subIndex = sub;
        set->maps.Add(plane);
        map->path->planeFlags.Add(0);
        if (prop < 0)
            return;
        auto* key = static_cast<PathMapKey*>(MEM_ALLOC(sizeof(PathMapKey), kMemZero));
        key->key = uint32_t(prop) << 16 | uint32_t(sub);
        key->plane = set->maps.Count() - 1;
        set->keys.Insert(key, key->key);
    }
    PropsContext* Props() { return static_cast<PropsContext*>(map->props); }
    uintptr_t ModelOf(uint32_t index) { return uintptr_t(Props()->props[index]->model); }
    // A frame that sees every prop (the eye over the map's middle).
    void SeeAll(uint32_t key = 1) {
        const float eye[3] = {0, 0, -1000};
        const float target[3] = {10, 0, 0};
        Array<HGrModel> list(8);
        PropsSetView(Props(), eye, target, 20000);
        PropsAnimate(Props(), 0, 0.1f, key, &list, nullptr);
    }
};

TEST_F(MapProps, AltitudeOnAPropsPlaneIsTheHigherSurface) {
    float ground = 1;
    ASSERT_EQ(1u, MapQueryAltitude({100, 100, 0, nullptr}, &ground, 0, nullptr));
    EXPECT_EQ(-100.0f, ground);
    float altitude = 0;
    // No model yet: the prop has no surface to give.
    EXPECT_EQ(0u, MapQueryAltitude({100, 100, 2, nullptr}, &altitude, 0, nullptr));
    SeeAll();
    static const struct {
        const char* what;
        float prop;
        bool found;
        uint32_t result;
        float altitude;
    } kCases[] = {
        {"above the ground", -150, true, 1, -150},
        {"under the ground", -70, true, 1, -100},
        {"level with it", -100, true, 1, -100},
        {"no surface", -150, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        state.altitude = c.prop;
        state.altitudeFound = c.found;
        state.altitudeAsked.clear();
        float normal[3] = {};
        EXPECT_EQ(c.result, MapQueryAltitude({100, 100, 2, nullptr}, &altitude, 0, normal));
        if (c.result)
            EXPECT_EQ(c.altitude, altitude);
        EXPECT_EQ(-1.0f, normal[2]);
        // Path map 2 is part 1 of prop 0: the model's collision mesh 2.
        EXPECT_EQ((std::vector<std::pair<uintptr_t, uint32_t>>{{ModelOf(0), 2}}), state.altitudeAsked);
    }
}

TEST_F(MapProps, APlanePastThePathMapsIsRefused) {
    SeeAll();
    LogWatch log;
    float altitude = 0;
    EXPECT_EQ(0u, MapQueryAltitude({100, 100, 9, nullptr}, &altitude, 0, nullptr));
    EXPECT_EQ(0u, MapGetSurfaceType({100, 100, 9, nullptr}));
    EXPECT_EQ(2, log.Count(L"MapQuery: plane 9 names no prop"));
    EXPECT_TRUE(state.altitudeAsked.empty());
}

TEST_F(MapProps, SurfaceTypesOfPropsFromTheirModelsFlags) {
    EXPECT_EQ(0u, MapGetSurfaceType({100, 100, 1, nullptr}));  // no model yet
    SeeAll();
    static const struct {
        uint32_t flags, type;
    } kCases[] = {
        {0x100, 28}, {0x190, 28}, {0x10, 40}, {0x90, 40}, {0x80, 12}, {0x40, 0}, {0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        state.dataFlags = c.flags;
        EXPECT_EQ(c.type, MapGetSurfaceType({500, 100, 3, nullptr}));
    }
}

TEST_F(MapProps, PathingOfAPropsPartByKey) {
    const Array<uint32_t>& flags = map->path->planeFlags;
    MapSetPropPathing(5, 1, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 0}), std::vector<uint32_t>(flags.begin(), flags.end()));
    MapSetPropPathing(6, 0, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 1}), std::vector<uint32_t>(flags.begin(), flags.end()));
    MapSetPropPathing(5, 1, 1);
    // A key of no prop, and a part without a path map, change nothing.
    MapSetPropPathing(99, 0, 0);
    MapSetPropPathing(6, 1, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 1}), std::vector<uint32_t>(flags.begin(), flags.end()));
}

TEST_F(MapProps, APropHitNeedsBothTestsAndThisFramesModels) {
    // Eastward at z = -10 through props 0 (x 90-110) and 1 (x 490-510).
    const float from[3] = {-500, 100, -10};
    const float to[3] = {1000, 100, -10};
    state.blocking = true;  // the double's graphics models are hit
    float distance = 5000;
    uint32_t prop = 9;
    EXPECT_EQ(0u, MapFindPropHit(from, to, &distance, &prop));  // nothing drawn yet
    SeeAll();
    // Models that do not lower the distance: both pass, the last is kept.
    EXPECT_EQ(1u, MapFindPropHit(from, to, &distance, &prop));
    EXPECT_EQ(1u, prop);
    EXPECT_EQ(5000.0f, distance);
    // Prop 0's model lowers the distance to 700: prop 1's bounds lie beyond.
    state.partHitDistance = 700;
    EXPECT_EQ(1u, MapFindPropHit(from, to, &distance, &prop));
    EXPECT_EQ(0u, prop);
    EXPECT_EQ(700.0f, distance);
    // A frame that lists only prop 2: the others' models are not this
    // frame's.
    const float eye[3] = {-1000, -1000, -100};
    const float target[3] = {-990, -1000, 0};
    Array<HGrModel> list(4);
    PropsSetView(Props(), eye, target, 0);  // the eye's cell alone
    PropsAnimate(Props(), 0, 0.1f, 2, &list, nullptr);
    distance = 5000;
    EXPECT_EQ(0u, MapFindPropHit(from, to, &distance, &prop));
    EXPECT_EQ(5000.0f, distance);
}

TEST_F(MapProps, ARayFindsAPropsPathMap) {
    SeeAll();
    state.rayHit = true;
    state.rayModel = ModelOf(0);
    state.rayDistance = 100;
    state.raySet = 2;  // the model's second part: path map 2
    const float origin[3] = {100, 100, -1000};
    const float down[3] = {0, 0, 1};
    float point[3];
    uint32_t plane = 0;
    ASSERT_EQ(1u, MapIntersectRay(origin, down, point, &plane));
    EXPECT_EQ(2u, plane);
    EXPECT_EQ(-900.0f, point[2]);
    // Past the prop's hit the ground is nearer: the ground's plane.
    state.rayDistance = 2000;
    ASSERT_EQ(1u, MapIntersectRay(origin, down, point, &plane));
    EXPECT_EQ(0u, plane);
    EXPECT_NEAR(-100.0f, point[2], 1e-3);
}

TEST_F(MapProps, CallsByKeyReachTheirPropOnly) {
    EXPECT_EQ(nullptr, MapPropGetModelName(0));
    SeeAll();
    EXPECT_STREQ(L"rock.mdl", MapPropGetModelName(0));
    EXPECT_STREQ(L"hut.mdl", MapPropGetModelName(2));
    EXPECT_EQ(nullptr, MapPropGetModelName(3));
    state.sequences.clear();
    MapPropPlaySequence(99, 0x33, 1);
    EXPECT_TRUE(state.sequences.empty());
    MapPropPlaySequence(6, 0x33, 1);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{0x33, 1}), state.sequences[ModelOf(1)]);
    EXPECT_EQ(1u, state.sequences.size());
    EXPECT_EQ(0u, MapPropRestoreTexture(99, 2));
    EXPECT_EQ(1u, MapPropRestoreTexture(5, 2));
    const float tint[4] = {1, 2, 3, 4};
    MapPropSetTint(99, 1, tint);
    EXPECT_EQ(0u, Props()->props[0]->tint);
    MapPropSetTint(5, 1, tint);
    MapPropSetTint(6, 1, tint);  // the same tint: one entry
    EXPECT_EQ(1u, Props()->props[0]->tint);
    EXPECT_EQ(1u, Props()->props[1]->tint);
    auto callback = [](HHandle, uintptr_t, uint32_t) {};
    MapPropSetCallback(5, 77, callback);
    EXPECT_EQ(1u, Props()->props[0]->callback);
    MapPropSetCallback(5, 0, nullptr);
    EXPECT_EQ(0u, Props()->props[0]->callback);
    EXPECT_EQ(6u, MapPropsCycleDebugMode());
    EXPECT_EQ(0u, MapPropsCycleDebugMode());
}

TEST_F(MapProps, TheHighDetailSwitchReachesTheNextMapsProps) {
    MapSetPreference(kMapPrefHighDetail, 1);
    PropsContext* high = PropsCreate(map->params.rect);
    MapSetPreference(kMapPrefHighDetail, 0);
    PropsContext* plain = PropsCreate(map->params.rect);
    EXPECT_EQ(36864.0f, high->viewRangeLimit);
    EXPECT_EQ(21504.0f, plain->viewRangeLimit);
    EXPECT_EQ(21504.0f, Props()->viewRangeLimit);  // made before the switch
    PropsDestroy(high);
    PropsDestroy(plain);
}

TEST_F(MapProps, PropsStopFadingWhileTheMapIsFrozen) {
    MapFreeze();
    EXPECT_EQ(1u, Props()->fadeDisabled);
    MapThaw();
    EXPECT_EQ(0u, Props()->fadeDisabled);
}

// An overlay on a prop's plane lies on the collision mesh of the prop's
// part: path map 2 is part 1 of prop 0, so mesh 2, at the altitude of the
// prop's surface (-150, above the ground's -100). Until a frame has made
// the prop's model there is nothing to lie on.
TEST_F(MapProps, AnOverlayOnAPropsPlaneLiesOnItsCollisionMesh) {
    using Ask = PropsDoubleState::DecalAsk;
    HGrTexture texture = GrTextureCreateWhiteDxt1(0);
    ASSERT_TRUE(texture);
    HMapOverlay overlay = MapOverlayCreateCircle(8, 1, &texture, nullptr);
    ASSERT_TRUE(overlay);
    const float direction[2] = {0, 1};
    state.altitude = -150;
    Array<HGrModel> list(8);
    MapOverlaySetPosition(overlay, {100, 100, 2, nullptr}, direction);
    MapOverlayRenderAll(map, 0.1f, &list);
    EXPECT_TRUE(state.decalsAsked.empty());
    EXPECT_EQ(nullptr, MapOverlayTestGetModel(overlay));
    EXPECT_TRUE(list.Empty());

    SeeAll();
    MapOverlaySetPosition(overlay, {110, 100, 2, nullptr}, direction);
    list.Clear();
    MapOverlayRenderAll(map, 0.1f, &list);
    EXPECT_EQ((std::vector<Ask>{{ModelOf(0), 110, 100, -150, 2, 8}}), state.decalsAsked);
    const HGrModel first = MapOverlayTestGetModel(overlay);
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(1u, list.Count());
    EXPECT_EQ(first, list[0]);

    // The same corners keep the model; other corners make a new one (the
    // old one held here so that its handle cannot come back).
    static const struct {
        float x;
        uint32_t hash;
        bool same;
    } kMoves[] = {{112, 1, true}, {114, 2, false}};
    HGrModel previous = HandleDuplicate(first);
    for (const auto& k : kMoves) {
        SCOPED_TRACE(k.x);
        state.decalHash = k.hash;
        MapOverlaySetPosition(overlay, {k.x, 100, 2, nullptr}, direction);
        list.Clear();
        MapOverlayRenderAll(map, 0.1f, &list);
        EXPECT_EQ((Ask{ModelOf(0), k.x, 100, -150, 2, 8}), state.decalsAsked.back());
        ASSERT_NE(nullptr, MapOverlayTestGetModel(overlay));
        EXPECT_EQ(k.same, GrModelFromHandle(MapOverlayTestGetModel(overlay)) == GrModelFromHandle(previous));
        HandleClose(previous);
        previous = HandleDuplicate(MapOverlayTestGetModel(overlay));
    }
    HandleClose(previous);
    HandleClose(overlay);
    HandleClose(texture);
}
