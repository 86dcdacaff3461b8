#include "GrCloudLocal.h"
#include "GrLightLocal.h"
#include "GrLightningLocal.h"
#include "GrMatConst.h"
#include "GrStreakLocal.h"
#include "MdlBuildLocal.h"
#include "MdlFrameSupport.h"
#include "MdlRiffWriter.h"

// Material animations, lightning, streaks, animated lights and the
// matrices the pose gives emitter shapes and streak ends at link
// locations. The record layouts are the ones MdlBuildLocal.h documents;
// every expected value is worked out by hand from the records written here.

namespace {

MdlWorkingGeoset OneGeoset(uint32_t material = 0) {
    return MdlTriangleGeoset(material);
}

// A geometry of one geoset on stage material 0, with room for more stage
// materials for the effect parts.
MdlWorkingGeometry Geometry(uint32_t materials = 1) {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    for (uint32_t i = 0; i < materials; ++i) {
        w.shipped.materialsA.push_back(a);
        w.shipped.stagesA.push_back(MdlStageA());
    }
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(OneGeoset()));
    w.geosetCount = 1;
    return w;
}

MdlKeys Keys(const std::vector<uint32_t>& times, const void* values, size_t size) {
    MdlKeys k;
    k.times = times;
    const uint8_t* p = static_cast<const uint8_t*>(values);
    k.values.assign(p, p + size);
    return k;
}

// A bolt (material 1) with the flags given, two start points (locations 0
// and 1, period 1 s, aimed at every target) and one end point (location 1).
MdlBytes Lightning(uint32_t flags) {
    MdlBytes b;
    b.U32(flags).U32(1).F32(0.5f).F32(1.5f).F32(0).U32(4).F32(1).F32(64).F32(3).F32(0.5f).U32(2).U32(1);
    for (uint32_t location : {0u, 1u})
        b.U32(0).F32(1.0f).F32(0).F32(0).U32(0xFFFFFFFF).U32(location);
    b.U32(2).F32(0).F32(0).U32(1);
    return b;
}

class MdlEffectSteps : public MdlFrameTest {
protected:
    MdlEffectSteps() : MdlFrameTest(L"MdlEffectSteps") {}
    void TearDown() override {
        while (GrTransformGetDepth(kGrTransformWorld))
            GrTransformPop(kGrTransformWorld, 1);
        GrTransformIdentity(kGrTransformWorld);
        MdlFrameTest::TearDown();
    }
    HModel WriteAndCreate(const MdlWorkingGeometry& w, const MdlModelData& d, Vec3 at = {0, 0, 0}) {
        std::map<uint32_t, MdlBytes> chunks = {
            {4000, MdlWorkingGeometryBytes(w)}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({L"t.dds"})}};
        MdlBytes bytes = MdlRiffContainer(chunks);
        Make(L"m.mdl", std::string(bytes.bytes.begin(), bytes.bytes.end()));
        HModel h = Create(L"m.mdl", at);
        EXPECT_EQ(1u, ModelIsLoaded(h));
        return h;
    }
    static const GrModelConstant* Constant(HGrModel model, uint32_t part, uint32_t index) {
        for (const GrModelConstant& c : GrModelFromHandle(model)->parts[part].constants)
            if (c.index == index)
                return &c;
        return nullptr;
    }
};

// One record of each kind. The values at the sequence's 0.25 s: the byte
// track runs 0 to 200 over 1 s (50, / 255), the float track 0 to 4 (1), the
// colour track is stored blue 10, green 20, red 30, alpha 40, the four-float
// track holds (1, 2, 3, 4), and a key with no track gives zeros.
TEST_F(MdlEffectSteps, MaterialAnimationValuesFollowTheRecordFlags) {
    MdlModelData d = MdlFrameData();
    d.flags |= kMdlDataColours | kMdlDataFloats | kMdlDataBytes | kMdlDataFours;
    const uint8_t ramp[2] = {0, 200};
    const float floats[2] = {0, 4};
    const uint8_t bgra[4] = {10, 20, 30, 40};
    const float four[4] = {1, 2, 3, 4};
    d.bytes = {{0x41, Keys({0, 100000}, ramp, sizeof ramp)}};
    d.floats = {{0x42, Keys({0, 100000}, floats, sizeof floats)}};
    d.colours = {{0x43, Keys({0}, bgra, sizeof bgra)}};
    d.fours = {{0x44, Keys({0}, four, sizeof four)}};
    MdlWorkingGeometry w = Geometry(0);
    w.shipped.geosets = {};
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(OneGeoset(0)));  // on binary material 0
    MdlMaterialB b;
    b.bindingCount = 6;
    w.shipped.materialsB = {b};
    w.shipped.bindings = {{0x41, 0x1 | 0x2 | 0x4, "VtAnimA"}, {0x42, 0x1 | 0x2, "VtAnimB"},
                          {0x43, 0x1 | 0x4, "VtAnimC"},       {0x44, 0x1, "VtAnimD"},
                          {0x99, 0x1 | 0x2, "VtAnimE"},       {0x42, 0x2, "VtAnimF"}};
    HModel h;
    {
        MdlTestLog quiet;  // the binary material has no file: a default stands in
        h = WriteAndCreate(w, d);
    }
    ModelInstance* m = ModelFromHandle(h);
    ASSERT_EQ(0x80000000u, m->flags & 0x80000000u);
    m->mainSlot.time = 25000;
    // The last record runs on the global time looped over its 1 s span.
    ModelSetGlobalTime(325000);
    static const struct {
        const char* name;
        float values[4];
    } kCases[] = {
        {"VtAnimA", {50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 50 / 255.0f}},
        {"VtAnimB", {1, 1, 1, 1}},
        {"VtAnimC", {30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 40 / 255.0f}},
        {"VtAnimD", {1, 2, 3, 4}},
        {"VtAnimE", {0, 0, 0, 0}},
        {"VtAnimF", {1, 1, 1, 1}},
    };
    for (uint32_t r = 0; r < 6; ++r) {
        SCOPED_TRACE(kCases[r].name);
        float values[4];
        ModelMaterialAnimValues(m, r, values);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(kCases[r].values[i], values[i]);
    }
    // The step hands each record's values to the part as the constant the
    // record names.
    ModelApplyMaterialAnims(m);
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const GrModelConstant* c = Constant(m->grModel, 0, GrMatConstFind(k.name));
        ASSERT_NE(nullptr, c);
        float values[4];
        memcpy(values, c->values, sizeof values);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(k.values[i], values[i]);
    }
    HandleClose(h);
}

// The bolt's points: link locations where the pose put them (model at
// (100, 0, 0), rows at (1, 2, 3) and (4, 5, 6)), or colour parameters 1
// and 2 brought into the model's space (minus (100, 0, 0)); with flag 0x01
// the end keeps its location but takes parameter 2's height.
TEST_F(MdlEffectSteps, LightningPointsFromLocationsOrParameters) {
    MdlModelData d = MdlFrameData({MdlFrameLinkRow(0x11, {1, 2, 3}), MdlFrameLinkRow(0x22, {4, 5, 6})});
    static const struct {
        uint32_t flags;
        Vec3 start0, start1, end;
    } kCases[] = {
        {0x00, {101, 2, 3}, {104, 5, 6}, {104, 5, 6}},
        {0x01, {101, 2, 3}, {104, 5, 6}, {104, 5, 90}},
        {0x02, {-50, 7, 8}, {-50, 7, 8}, {-20, 30, 90}},
        {0x03, {-50, 7, 8}, {-50, 7, 8}, {-20, 30, 90}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.flags);
        MdlWorkingGeometry w = Geometry(2);
        w.shipped.flags |= kMdlGeoLightning;
        w.lightningCount = 1;
        w.shipped.lightning.Add(Lightning(k.flags));
        HModel h = WriteAndCreate(w, d, Vec3{100, 0, 0});
        ModelInstance* m = ModelFromHandle(h);
        const float from[4] = {50, 7, 8, 0}, to[4] = {80, 30, 90, 0};
        ModelSetColorParam(h, 1, from);
        ModelSetColorParam(h, 2, to);
        Array<HGrModel> list;
        ModelUpdateAnimation(h, &list, 0.0f, 0);  // poses the locations
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        ModelLoadWorld(m);
        ModelStepLightning(m, 0.0f);
        GrTransformPop(kGrTransformWorld, 1);
        const CIGrLightning* bolt = GrLightningFromHandle(m->bolts[0]);
        ASSERT_EQ(2u, bolt->sources.Count());
        ASSERT_EQ(1u, bolt->targets.Count());
        for (const auto& [got, want] : {std::pair{bolt->sources[0].position, k.start0},
                                        std::pair{bolt->sources[1].position, k.start1},
                                        std::pair{bolt->targets[0].position, k.end}}) {
            EXPECT_FLOAT_EQ(want.x, got.x);
            EXPECT_FLOAT_EQ(want.y, got.y);
            EXPECT_FLOAT_EQ(want.z, got.z);
        }
        EXPECT_EQ(kGrLightningBall, bolt->targets[0].shape);
        HandleClose(h);
        ModelCacheFlush();
    }
}

// A start point whose location is hidden is left out of the step: its
// clock stands while the other's runs on.
TEST_F(MdlEffectSteps, LightningMasksFollowLocationVisibility) {
    MdlModelData d = MdlFrameData({MdlFrameLinkRow(0x11), MdlFrameLinkRow(0x22)});
    MdlWorkingGeometry w = Geometry(2);
    w.shipped.flags |= kMdlGeoLightning;
    w.lightningCount = 1;
    w.shipped.lightning.Add(Lightning(0));
    HModel h = WriteAndCreate(w, d);
    ModelInstance* m = ModelFromHandle(h);
    Array<HGrModel> list;
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    m->linkLocations[0].visible = 0;
    CIGrLightning* bolt = GrLightningFromHandle(m->bolts[0]);
    bolt->sources[0].phase = bolt->sources[1].phase = 0.25f;
    ModelStepLightning(m, 0.5f);
    EXPECT_FLOAT_EQ(0.25f, bolt->sources[0].phase);
    EXPECT_FLOAT_EQ(0.75f, bolt->sources[1].phase);
    EXPECT_TRUE(bolt->bolts.Empty());
    // Hiding the end's location leaves no target: the source's period
    // passes without a bolt.
    m->linkLocations[1].visible = 0;
    ModelStepLightning(m, 0.5f);
    EXPECT_TRUE(bolt->bolts.Empty());
    m->linkLocations[1].visible = 1;
    ModelStepLightning(m, 0.5f);
    EXPECT_FALSE(bolt->bolts.Empty());
    HandleClose(h);
}

// A point with a reversed range was refused when the bolt was made: the
// points after it keep the bolt's own numbering, and nothing is logged.
TEST_F(MdlEffectSteps, RefusedLightningPointsAreSkipped) {
    MdlModelData d = MdlFrameData({MdlFrameLinkRow(0x11, {1, 2, 3}), MdlFrameLinkRow(0x22, {4, 5, 6})});
    MdlWorkingGeometry w = Geometry(2);
    w.shipped.flags |= kMdlGeoLightning;
    w.lightningCount = 1;
    MdlBytes b = Lightning(0);
    b.Put32At(48 + 8, 0x40000000);  // the first start point's range runs from 2 down to 0
    w.shipped.lightning.Add(b);
    HModel h;
    {
        MdlTestLog quiet;
        h = WriteAndCreate(w, d);
    }
    ModelInstance* m = ModelFromHandle(h);
    const CIGrLightning* bolt = GrLightningFromHandle(m->bolts[0]);
    ASSERT_EQ(1u, bolt->sources.Count());
    MdlTestLog log;
    Array<HGrModel> list;
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    EXPECT_FLOAT_EQ(4.0f, bolt->sources[0].position.x);  // the second point, at location 1
    EXPECT_EQ(0, log.Count(L"GrLightningSetSource()"));
    HandleClose(h);
}

// A shape at a link location gets the location's matrix in the space of
// the palette entry its cloud is drawn from. Model at (10, 20, 30), row at
// (1, 2, 3): an emitter on the model itself (its entry the identity) gets
// the world place (11, 22, 33); one on a bone is measured from entry 0, the
// model's own matrix at that point, so it gets (1, 2, 3).
TEST_F(MdlEffectSteps, EmitterShapesTakeTheirLocationsMatrix) {
    MdlModelData d = MdlFrameData({MdlFrameLinkRow(0x11, {1, 2, 3})});
    static const struct {
        uint32_t bone;
        Vec3 at;
    } kCases[] = {{0xFFFFFFFF, {11, 22, 33}}, {0, {1, 2, 3}}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.bone);
        MdlWorkingGeometry w = Geometry(2);
        w.shipped.flags |= kMdlGeoEmitters;
        MdlBytes& b = w.shipped.emitters;
        b.U32(1).U32(k.bone).U32(1).U32(0).F32(2.0f).Zeros(4 * 7).F32(1).F32(2).Zeros(4 * 6).U32(2).Zeros(4);
        for (uint8_t key : {0xFF, 0x00})  // the second shape hangs on location 0
            b.U32(0).F32(0.25f).F32(1).F32(3).U32(key).Zeros(4 * 3).F32(0).F32(1).F32(0).F32(1).F32(0).F32(1).F32(1)
                .F32(2).Zeros(16);
        w.emitters = 1;
        w.shapes = 2;
        w.emitterBytes = b.Size();
        HModel h = WriteAndCreate(w, d, Vec3{10, 20, 30});
        ModelInstance* m = ModelFromHandle(h);
        Array<HGrModel> list;
        ModelUpdateAnimation(h, &list, 0.0f, 0);
        const CIGrCloud* cloud = GrCloudFromHandle(m->emitters[0].cloud);
        ASSERT_EQ(2u, cloud->emitters.Count());
        const GrXform& placed = cloud->emitters[1].matrix;
        EXPECT_FLOAT_EQ(k.at.x, placed.m[0][3]);
        EXPECT_FLOAT_EQ(k.at.y, placed.m[1][3]);
        EXPECT_FLOAT_EQ(k.at.z, placed.m[2][3]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_FLOAT_EQ(i == j ? 1.0f : 0.0f, placed.m[i][j]);
        // The shape on no location keeps the matrix it was made with.
        EXPECT_FLOAT_EQ(0.0f, cloud->emitters[0].matrix.m[0][3]);
        HandleClose(h);
        ModelCacheFlush();
    }
}

// A streak between locations 0 and 1 whose drift vectors are (1, 0, 0) and
// (0, 1, 0) in the bone's axes. The model faces +x: its y axis runs along
// world x and its x axis along world -y, so the pose turns the drifts into
// (0, -1, 0) and (1, 0, 0); the rows (1, 0, 0) and (0, 2, 0) land at
// (50, -1, 0) and (52, 0, 0). The group hangs on the model itself (an
// identity entry), so the trail gets the world values; its colour track
// (blue 10, green 20, red 30, alpha 200) at half opacity gives alpha 100.
TEST_F(MdlEffectSteps, StreaksRunBetweenTheirLocations) {
    MdlModelData d = MdlFrameData({MdlFrameLinkRow(0x11, {1, 0, 0}), MdlFrameLinkRow(0x22, {0, 2, 0})});
    d.flags |= kMdlDataColours;
    const uint8_t bgra[4] = {10, 20, 30, 200};
    d.colours = {{0x51, Keys({0}, bgra, sizeof bgra)}};
    MdlWorkingGeometry w = Geometry(2);
    w.shipped.flags |= kMdlGeoStreaks;
    w.streakGroups = 1;
    w.streakRecords = 1;
    w.shipped.streaks.U32(1).Zeros(4).U32(0xFFFFFFFF).Zeros(4);
    w.shipped.streaks.U32(0).U32(0).F32(1.0f).F32(0.1f).F32(1).U32(0x51).U32(0).U32(1);
    w.shipped.streaks.F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).Zeros(84 - 56);
    HModel h = WriteAndCreate(w, d, Vec3{50, 0, 0});
    ModelInstance* m = ModelFromHandle(h);
    ModelSetPositionEx(h, Vec3{50, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 0, -1});
    Array<HGrModel> list;
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    m->alpha = 128;
    const float* ends = m->streakTable[0].ends;
    const float kDrift[6] = {0, -1, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(kDrift[i], ends[i], 1e-5f) << i;
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    ModelLoadWorld(m);
    ModelStepStreaks(m, 0.05f);
    GrTransformPop(kGrTransformWorld, 1);
    const GrStreakTrail* trail = GrStreakFromHandle(m->streaks[0])->trails[0];
    EXPECT_NEAR(50.0f, trail->previousA.x, 1e-4f);
    EXPECT_NEAR(-1.0f, trail->previousA.y, 1e-4f);
    EXPECT_NEAR(52.0f, trail->previousB.x, 1e-4f);
    EXPECT_NEAR(0.0f, trail->previousB.y, 1e-4f);
    EXPECT_EQ(0x641E140Au, trail->colour);
    HandleClose(h);
}

// The light (colour (10, 20, 30), intensity 2) driven by its animation:
// the colour track's one key (40, 50, 60) replaces the colour, the
// intensity runs 1 to 3 over 1 s (2 at 0.5 s); the light's colour is the
// bytes times the intensity over 255.
TEST_F(MdlEffectSteps, AnimatedLightsTakeTheirTracks) {
    MdlWorkingGeometry w = Geometry();
    w.shipped.flags |= kMdlGeoLights | kMdlGeoLightAnims;
    w.lightCount = 1;
    w.shipped.lights.U32(0).U8(10).U8(20).U8(30).U8(0).F32(2).F32(0).Zeros(12);
    w.lightAnimCount = 1;
    w.shipped.lightAnims.U32(1).Zeros(4).U32(1).U32(2).U32(0).U32(0);
    w.shipped.lightAnims.F32(0).U8(40).U8(50).U8(60);
    w.shipped.lightAnims.F32(0).F32(1).F32(1).F32(3);
    HModel h = WriteAndCreate(w, MdlFrameData());
    ModelInstance* m = ModelFromHandle(h);
    m->mainSlot.time = 50000;
    ModelApplyLightTracks(m);
    const CIGrLight* light = GrLightFromHandle(m->lights[0]);
    EXPECT_NEAR(40 * 2 / 255.0f, light->color2.x, 1e-5f);
    EXPECT_NEAR(50 * 2 / 255.0f, light->color2.y, 1e-5f);
    EXPECT_NEAR(60 * 2 / 255.0f, light->color2.z, 1e-5f);
    m->mainSlot.time = 100000;
    ModelApplyLightTracks(m);
    EXPECT_NEAR(40 * 3 / 255.0f, light->color2.x, 1e-5f);
    HandleClose(h);
}

// The actions on lights (1), emitters (2) and geoset parts (5) of a track
// that is on from 0.5 s: switched on with the track, off again before it.
TEST_F(MdlEffectSteps, VisibilityActionsReachLightsEmittersAndParts) {
    MdlModelData d = MdlFrameData();
    d.flags |= kMdlDataVisibility;
    d.visTracks = {{0, 0, {0, 50000}}};
    MdlWorkingGeometry w = Geometry(2);
    w.shipped.flags |= kMdlGeoLights | kMdlGeoEmitters | kMdlGeoVisibility;
    w.lightCount = 1;
    w.shipped.lights.U32(0).U8(10).U8(20).U8(30).U8(0).F32(1).F32(0).Zeros(12);
    MdlBytes& e = w.shipped.emitters;
    e.U32(1).U32(0xFFFFFFFF).U32(1).U32(0).F32(2.0f).Zeros(4 * 7).F32(1).F32(2).Zeros(4 * 6).U32(1).Zeros(4);
    e.U32(0).F32(0.25f).F32(1).F32(3).U32(0).Zeros(4 * 3).F32(0).F32(1).F32(0).F32(1).F32(0).F32(1).F32(1).F32(2)
        .Zeros(16);
    w.emitters = 1;
    w.shapes = 1;
    w.emitterBytes = e.Size();
    w.shipped.visibility.U32(3).U32(1).U32(0).U32(2).U32(0).U32(5).U32(0);
    w.visibilityCount = 1;
    HModel h = WriteAndCreate(w, d);
    ModelInstance* m = ModelFromHandle(h);
    const CIGrLight* light = GrLightFromHandle(m->lights[0]);
    static const struct {
        int32_t time;
        uint32_t on;
    } kCases[] = {{0, 0}, {60000, 1}, {10000, 0}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.time);
        m->mainSlot.time = k.time;
        ModelApplyVisibility(m);
        EXPECT_EQ(k.on, light->enabled);
        EXPECT_EQ(k.on, m->emitters[0].active);
        EXPECT_EQ(k.on, GrModelFromHandle(m->grModel)->parts[0].enabled);
    }
    HandleClose(h);
}

// Visibility runs before the emitters: an update that carries the main
// slot past the switch that turns the emitter off simulates it already off,
// so it spawns nothing; a track that switches later leaves it spawning.
TEST_F(MdlEffectSteps, VisibilityIsAppliedBeforeTheEmittersStep) {
    static const struct {
        uint32_t second;  // the track's second key
        bool spawns;
    } kCases[] = {{50000, false}, {90000, true}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.second);
        MdlModelData d = MdlFrameData();
        d.flags |= kMdlDataVisibility;
        d.visTracks = {{0, 1, {0, k.second}}};  // default 1: off from the second key on
        MdlWorkingGeometry w = Geometry(2);
        w.shipped.flags |= kMdlGeoEmitters | kMdlGeoVisibility;
        MdlBytes& e = w.shipped.emitters;
        e.U32(1).U32(0xFFFFFFFF).U32(1).U32(0).F32(2.0f).Zeros(4 * 7).F32(5).F32(6).Zeros(4 * 6).U32(1).Zeros(4);
        e.U32(0).F32(0.01f).F32(1).F32(3).U32(0xFF).Zeros(4 * 3).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1)
            .F32(1).Zeros(16);
        w.emitters = 1;
        w.shapes = 1;
        w.emitterBytes = e.Size();
        w.shipped.visibility.U32(1).U32(2).U32(0);
        w.visibilityCount = 1;
        HModel h = WriteAndCreate(w, d);
        ModelInstance* m = ModelFromHandle(h);
        Array<HGrModel> list;
        ModelUpdateAnimation(h, &list, 0.6f, 0);
        EXPECT_EQ(k.spawns ? 1u : 0u, m->emitters[0].active);
        EXPECT_EQ(k.spawns, !GrCloudFromHandle(m->emitters[0].cloud)->particles.Empty());
        HandleClose(h);
        ModelCacheFlush();
    }
}

// One update runs every step: the material animation's constant, the
// animated light, the bolt's points at its locations and the streak's
// trail, all from the same frame.
TEST_F(MdlEffectSteps, AnUpdateRunsEveryStep) {
    MdlModelData d = MdlFrameData({MdlFrameLinkRow(0x11, {1, 2, 3}), MdlFrameLinkRow(0x22, {4, 5, 6})});
    d.flags |= kMdlDataFloats;
    const float floats[2] = {0, 4};
    d.floats = {{0x42, Keys({0, 100000}, floats, sizeof floats)}};
    MdlWorkingGeometry w = Geometry(2);
    w.shipped.flags |= kMdlGeoLights | kMdlGeoLightAnims | kMdlGeoLightning | kMdlGeoStreaks;
    MdlMaterialB b;
    b.bindingCount = 1;
    w.shipped.materialsB = {b};
    w.shipped.bindings = {{0x42, 0x1 | 0x2, "VtAnimStep"}};
    w.lightCount = 1;
    w.shipped.lights.U32(0).U8(10).U8(20).U8(30).U8(0).F32(2).F32(0).Zeros(12);
    w.lightAnimCount = 1;
    w.shipped.lightAnims.U32(1).Zeros(4).U32(0).U32(2).U32(0).U32(0).F32(0).F32(1).F32(1).F32(3);
    w.lightningCount = 1;
    w.shipped.lightning.Add(Lightning(0));
    w.streakGroups = 1;
    w.streakRecords = 1;
    w.shipped.streaks.U32(1).Zeros(4).U32(0xFFFFFFFF).Zeros(4);
    w.shipped.streaks.U32(0).U32(0).F32(1.0f).F32(0.1f).F32(1).U32(0).U32(0).U32(1).Zeros(84 - 32);
    // The streak group and the bolt take material 1; the binary material
    // (index 2) is the geoset's.
    w.shipped.geosets = {};
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(OneGeoset(2)));
    HModel h;
    {
        MdlTestLog quiet;
        h = WriteAndCreate(w, d);
    }
    ModelInstance* m = ModelFromHandle(h);
    Array<HGrModel> list;
    ModelUpdateAnimation(h, &list, 0.5f, 0);
    ASSERT_EQ(50000, m->mainSlot.time);
    const GrModelConstant* c = Constant(m->grModel, 0, GrMatConstFind("VtAnimStep"));
    ASSERT_NE(nullptr, c);
    float value;
    memcpy(&value, c->values, 4);
    EXPECT_FLOAT_EQ(2.0f, value);
    EXPECT_NEAR(10 * 2 / 255.0f, GrLightFromHandle(m->lights[0])->color2.x, 1e-5f);
    const CIGrLightning* bolt = GrLightningFromHandle(m->bolts[0]);
    EXPECT_FLOAT_EQ(4.0f, bolt->sources[1].position.x);
    EXPECT_FLOAT_EQ(6.0f, bolt->targets[0].position.z);
    const GrStreakTrail* trail = GrStreakFromHandle(m->streaks[0])->trails[0];
    EXPECT_EQ(0u, trail->first);
    EXPECT_FLOAT_EQ(1.0f, trail->previousA.x);
    EXPECT_FLOAT_EQ(5.0f, trail->previousB.y);
    HandleClose(h);
}

}  // namespace
