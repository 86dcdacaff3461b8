/*
 * Tests the per-frame effects of a model instance: emitter steps driven by gathered time,
 * visibility tracks and the actions they switch, part colours, cloth acceleration from wind, and
 * stopping emitters across linked models. Each test writes a model file through the MdlFrameTest
 * fixture, creates an instance, calls one Model function directly, and checks the instance or its
 * graphics model. Files whose actions do not fit their geometry, or that the readers refuse, are
 * checked through the log and the read codes.
 */
#include "MdlFrameSupport.h"

namespace {

class MdlEffects : public MdlFrameTest {
protected:
    MdlEffects() : MdlFrameTest(L"MdlEffects") {}
};

TEST_F(MdlEffects, EmittersStepOnceEnoughTimeGathered) {
    Write(L"m.mdl", MdlFrameData());
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    uint32_t alive = 0;
    // The first 300 gathered is below the step threshold, so nothing is simulated and the call
    // returns 0.
    EXPECT_EQ(0.0f, ModelStepEmitters(m, 300, &alive));
    EXPECT_EQ(1u, alive);  // not simulated: counted alive
    // 300 more makes 600, enough for one step: the return, 0.006, grows with the gathered total,
    // and the accumulator is emptied.
    EXPECT_FLOAT_EQ(0.006f, ModelStepEmitters(m, 300, &alive));
    EXPECT_EQ(0u, alive);  // no emitter has particles
    EXPECT_EQ(0, m->emitAccum);
    // 499 gathered from empty is still short; one more reaches 500, which steps and returns 0.005.
    EXPECT_EQ(0.0f, ModelStepEmitters(m, 499, &alive));
    EXPECT_FLOAT_EQ(0.005f, ModelStepEmitters(m, 1, &alive));
    HandleClose(h);
}

TEST_F(MdlEffects, AVisibilityTrackSwitchesItsActionsAtItsSecondKey) {
    MdlModelData d = MdlFrameData();
    d.flags |= kMdlDataVisibility;
    // One track with default state 0 and keys at 0 and 50000: before the second key it takes the
    // default, and from that key onwards the other state.
    d.visTracks = {{0, 0, {0, 50000}}};
    MdlFrameGeometry g;
    g.actions = {{{0, 0}}};  // track 0 shows geoset 0
    Write(L"m.mdl", d, g);
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    static const struct {
        int32_t time;
        bool shown;
    } kCases[] = {{0, false}, {49999, false}, {50000, true}, {99999, true}, {20000, false}};
    // The last case goes back to 20000 after 99999, so the state must be worked out from the time
    // on each call rather than kept from the previous call.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.time);
        m->mainSlot.time = k.time;
        ModelApplyVisibility(m);
        EXPECT_EQ(k.shown, PartShown(m->grModel, 0));
        EXPECT_EQ(k.shown, (m->visibleTracks & 1) != 0);
    }
    HandleClose(h);
}

TEST_F(MdlEffects, ATrackWaitsForTheTrackOfItsGroup) {
    MdlModelData d = MdlFrameData();
    d.flags |= kMdlDataVisibility;
    // Track 0 (its own group) is on from 0.5 s; track 1, of group 0, from 0.
    d.visTracks = {{0, 0, {0, 50000}}, {0, 0, {0, 0}}};
    MdlFrameGeometry g;
    // List 0 is empty; list 1 holds action type 3, a location, on index 0, so track 1 drives link
    // location 0.
    g.actions = {{}, {{3, 0}}};
    // d only supplies the tracks; the file written is p, which adds one link row so that the
    // location action has a target.
    MdlModelData p = MdlFrameData({MdlFrameLinkRow(0x11)});
    p.flags |= kMdlDataVisibility;
    p.visTracks = d.visTracks;
    Write(L"p.mdl", p, g);
    HModel h = Create(L"p.mdl");
    ModelInstance* m = ModelFromHandle(h);
    m->mainSlot.time = 10000;
    ModelApplyVisibility(m);  // track 0 off, so track 1 is held off
    EXPECT_EQ(0u, m->visibleTracks & 3);
    EXPECT_EQ(0u, m->linkLocations[0].visible);
    m->mainSlot.time = 60000;
    ModelApplyVisibility(m);
    EXPECT_EQ(3u, m->visibleTracks & 3);
    EXPECT_EQ(1u, m->linkLocations[0].visible);
    HandleClose(h);
}

TEST_F(MdlEffects, VisibilityActionsReachLocations) {
    MdlModelData d = MdlFrameData({MdlFrameLinkRow(0x11), MdlFrameLinkRow(0x22)});
    d.flags |= kMdlDataVisibility;
    d.visTracks = {{0, 1, {0, 50000}}};  // default state 1: on before the second key
    MdlFrameGeometry g;
    // Type 3 on index 1 switches only the second link location, so location 0 keeps its visibility
    // throughout.
    g.actions = {{{3, 1}}};
    Write(L"m.mdl", d, g);
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    m->mainSlot.time = 0;
    ModelApplyVisibility(m);  // state 0, the default 1: the actions are on
    EXPECT_EQ(1u, m->linkLocations[1].visible);
    m->mainSlot.time = 60000;
    ModelApplyVisibility(m);
    EXPECT_EQ(0u, m->linkLocations[1].visible);
    EXPECT_EQ(1u, m->linkLocations[0].visible);
    HandleClose(h);
}

TEST_F(MdlEffects, TheTintFlagKeepsPartColoursAlone) {
    Write(L"m.mdl", MdlFrameData());
    static const struct {
        uint32_t flags, colour;
    } kCases[] = {{0x20, 0xFF66667Fu}, {0x20 | 0x1000, 0x12345678u}};
    // Without creation flag 0x1000, ModelApplyColours writes its own colour over the part's; with
    // it, the part keeps the colour set below.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.flags);
        HModel h = Create(L"m.mdl", Vec3{0, 0, 0}, k.flags);
        ModelInstance* m = ModelFromHandle(h);
        GrModelSetPartColor(m->grModel, 0, 0x12345678u);
        m->flags |= 0x20000000;
        ModelApplyColours(m);
        uint32_t colour = 0;
        memcpy(&colour, GrModelFromHandle(m->grModel)->parts[0].colour, 4);
        EXPECT_EQ(k.colour, colour);
        HandleClose(h);
    }
}

TEST_F(MdlEffects, ClothAccelerationFromWindAndCoefficient) {
    static const struct {
        Vec3 wind;
        float k;
        Vec3 out;
    } kCases[] = {
        {{0, 0, 0}, 2, {0, 0, 1960}},
        {{2, 4, 6}, 2, {1, 2, 1963}},
        {{1, 2, 3}, -1, {-1, -2, -983}},
    };
    // The cases fit wind / k + (0, 0, 980 k): k = 2 with wind (2, 4, 6) gives (1, 2, 1960 + 3),
    // and k = -1 with wind (1, 2, 3) gives (-1, -2, -980 - 3).
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.k);
        const Vec3 a = ModelClothAcceleration(c.wind, c.k);
        EXPECT_FLOAT_EQ(c.out.x, a.x);
        EXPECT_FLOAT_EQ(c.out.y, a.y);
        EXPECT_FLOAT_EQ(c.out.z, a.z);
    }
    ModelSetWind(Vec3{1, 2, 3});
    EXPECT_EQ(2.0f, ModelGetWind().y);
}

TEST_F(MdlEffects, StoppingAModelWithoutEmittersGivesZero) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11)}));
    Write(L"c.mdl", MdlFrameData());
    HModel p = Create(L"p.mdl"), c = Create(L"c.mdl");
    EXPECT_EQ(0.0f, ModelStopEmitters(p, 0));
    EXPECT_EQ(0u, ModelFromHandle(p)->flags & 0x100000);
    // After c, which has no emitters, is linked at key 0x11, stopping p with argument 1 still
    // returns 0 but now sets bit 0x100000 on p.
    ModelLinkModel(p, 0x11, c, 0);
    EXPECT_EQ(0.0f, ModelStopEmitters(p, 1));
    EXPECT_EQ(0x100000u, ModelFromHandle(p)->flags & 0x100000);
    HandleClose(c);
    HandleClose(p);
}

TEST_F(MdlEffects, APairWhoseIndicesDisagreeIsDrawnAsThePlaceholder) {
    // Against one geoset and two link locations, geoset index 1 and location index 2 are out of
    // range, and the model has no emitter, cloth part or light for types 2, 4 and 1.
    static const struct {
        const char* what;
        uint32_t tracks;
        std::vector<std::pair<uint32_t, uint32_t>> actions;
        bool built;
    } kCases[] = {
        {"fits", 1, {{0, 0}, {3, 1}, {5, 0}}, true},
        {"a geoset past the parts", 1, {{0, 1}}, false},
        {"a location past the table", 1, {{3, 2}}, false},
        {"an emitter that is not there", 1, {{2, 0}}, false},
        {"a cloth part that is not there", 1, {{4, 0}}, false},
        {"a light that is not there", 1, {{1, 0}}, false},
        {"more tracks than lists", 2, {{0, 0}}, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        MdlModelData d = MdlFrameData({MdlFrameLinkRow(0x11), MdlFrameLinkRow(0x22)});
        d.flags |= kMdlDataVisibility;
        d.visTracks.assign(k.tracks, MdlVisTrack{0, 0, {0, 100}});
        MdlFrameGeometry g;
        g.actions = {k.actions};
        Write(L"m.mdl", d, g);
        MdlTestLog log;
        HModel h = ModelCreate(Path(L"m.mdl").c_str(), Vec3{0, 0, 0}, 0x20, nullptr);
        // Only the fitting case loads; every other case logs the placeholder message once.
        EXPECT_EQ(k.built ? 1u : 0u, ModelIsLoaded(h));
        EXPECT_EQ(k.built ? 0 : 1, log.Count(L"does not fit its geometry; drawn as the placeholder", 2));
        HandleClose(h);
        // Every case rewrites m.mdl, so the cache is flushed before the next one.
        ModelCacheFlush();
    }
}

TEST_F(MdlEffects, TheReadersRefuseWhatTheEffectsCannotTake) {
    MdlModelData one = MdlFrameData();
    one.flags |= kMdlDataVisibility;
    // A track with a single key is refused with kMdlLoadVisTracks, while a keyless track beside a
    // two-key track reads with code 0.
    one.visTracks = {{0, 0, {100}}};
    MdlPoseModel a(Path(L"a.mdl"), one, 1);
    EXPECT_EQ(kMdlLoadVisTracks, a.readCode);
    one.visTracks = {{0, 0, {}}, {0, 0, {100, 200}}};
    MdlPoseModel b(Path(L"b.mdl"), one, 1);
    EXPECT_EQ(0, b.readCode);

    static const struct {
        uint32_t type;
        int code;
    } kCases[] = {{0, 0}, {5, 0}, {6, kMdlLoadVisibility}, {0xFFFFFFFF, kMdlLoadVisibility}};
    // The first action is always {0, 0}, so the result depends on the second: types 0 and 5 read,
    // while 6 and 0xFFFFFFFF give kMdlLoadVisibility.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.type);
        MdlFrameGeometry shape;
        shape.actions = {{{0, 0}, {k.type, 0}}};
        MdlBytes chunk = MdlFrameGeometryBytes(shape);
        ModelGeometry g;
        g.textures.count = 1;
        MdlTestLog quiet;
        EXPECT_EQ(k.code, ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size()));
        g.textures = {};
        ModelGeometryDestroy(&g);
    }
}

}  // namespace
