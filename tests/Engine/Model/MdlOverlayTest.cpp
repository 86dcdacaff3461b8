/*
 * Exercises the debug views of a model instance: the part-count and other material modes, the
 * overlays built as a second graphics model in grModel2, and the hull and obstacle mesh builders
 * behind them. The overlays cover sound ranges, bounds cylinders, the light column, normal lines,
 * vertex-group colours, hulls, and obstacle walls and markers. OverlayModel turns working-chunk
 * bytes into a ModelGeometry and ModelData through the model readers and builds instances on them,
 * so each instance must be released before its OverlayModel. ExtraParts remakes an instance's
 * graphics model with an emitter, a cloth and a lightning part after the geosets, raising the
 * geometry's counts to match until Undo.
 */
#include "GrGeosetLocal.h"
#include "MdlOverlay.h"
#include "MdlPoseSupport.h"
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A vertex of model code 0x0017: position, group, normal, one texture set.
struct Vertex36 {
    float p[3];
    uint32_t group;
    float n[3];
    float uv[2];
};
// Twelve bytes of position, four of group, twelve of normal and eight of texture coordinates make
// 36, the stride Geoset copies these records into byte for byte.
static_assert(sizeof(Vertex36) == 36);

// The default groups {1} and palette {0} put every vertex in one group of one bone, whose palette
// entry is 0. The palette has as many entries as the group sizes add up to, as the vertex-group
// test's 1 + 2 + 3 + 4 = 10 shows.
MdlWorkingGeoset Geoset(const std::vector<Vertex36>& vertices, const std::vector<uint16_t>& indices,
                        const std::vector<uint32_t>& groups = {1}, const std::vector<uint32_t>& palette = {0}) {
    MdlWorkingGeoset s;
    s.levels[0] = indices;
    s.vertexCount = uint32_t(vertices.size());
    s.modelCode = 0x0017;
    s.vertices.resize(vertices.size() * sizeof(Vertex36));
    memcpy(s.vertices.data(), vertices.data(), s.vertices.size());
    s.groups = groups;
    s.palette = palette;
    return s;
}

MdlWorkingGeoset Triangle() {
    // Each vertex's normal lies along a different axis: (1, 2, 3) with +z, (4, 5, 6) with +x and
    // (7, 8, 9) with +y. The normal-lines test can therefore tell which line end belongs to which
    // vertex.
    return Geoset({{{1, 2, 3}, 0, {0, 0, 1}, {0, 0}}, {{4, 5, 6}, 0, {1, 0, 0}, {0, 0}}, {{7, 8, 9}, 0, {0, 1, 0}, {0, 0}}},
                  {0, 1, 2});
}

// A geometry of the geosets given (all of material 0) and model data read
// from its working chunk, with a built instance on demand.
struct OverlayModel {
    ModelGeometry g;
    ModelData d;
    std::wstring name;

    OverlayModel(std::wstring modelName, const std::vector<MdlWorkingGeoset>& geosets, MdlModelData data = {},
                 const MdlBytes& lights = {}, uint8_t lightCount = 0)
        : name(std::move(modelName)) {
        MdlWorkingGeometry w;
        w.shipped.flags = kMdlGeoGeosets;
        if (lightCount) {
            w.shipped.flags |= kMdlGeoLights;
            w.shipped.lights = lights;
            w.lightCount = lightCount;
        }
        MdlMaterialA a;
        a.stageCount = 1;
        w.shipped.materialsA.push_back(a);
        w.shipped.stagesA.push_back(MdlStageA());
        for (const MdlWorkingGeoset& s : geosets)
            w.shipped.geosets.Add(MdlWorkingGeosetBytes(s));
        w.geosetCount = uint32_t(geosets.size());
        MdlBytes chunk = MdlWorkingGeometryBytes(w);
        // The texture count is 1 for the read and the table is emptied after it. Built texture 0
        // then comes from a solid grey texture made here, so instances of this geometry need no
        // texture file.
        g.textures.count = 1;
        EXPECT_EQ(0, ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size()));
        g.textures = {};
        g.builtTextures.Make(1);
        g.builtTextures[0] = GrBuildSolidTextureDefault(0xFF808080);
        g.name = name.c_str();
        // Data given with no sequence gets one running from 0 to 100000, and data without tracks
        // gets one still bone with the tracks flag raised, so every model here reads with at least
        // one sequence and one bone.
        if (data.sequences.empty())
            data.sequences = {{0, 1, 0, 100000}};
        if (data.tracks.empty()) {
            data.flags |= kMdlDataTracks;
            data.tracks = {MdlBone({0, 0, 0}, 0)};
        }
        MdlBytes bytes = MdlWorkingData(data);
        EXPECT_EQ(0, ModelReadData(&d, bytes.bytes.data(), bytes.Size()));
    }
    // Instances from Instance keep pointers to g and d, so they have to be released first. Each
    // test declares its unique_ptr after the model, so it goes first at scope end; tests that
    // close handles early reset it by hand.
    ~OverlayModel() {
        ModelGeometryDestroy(&g);
        ModelDataDestroy(&d);
    }
    std::unique_ptr<ModelInstance> Instance() {
        const float at[3] = {0, 0, 0};
        // The instance is built at once, and every test relies on it being built, with grModel and
        // opaqueSet in place.
        auto m = std::make_unique<ModelInstance>(&g, &d, at, 0x20);
        MdlBuildInstance(m.get());
        EXPECT_TRUE(m->flags & kMdlBuilt);
        return m;
    }
};

GrModel* Model(HGrModel h) { return GrModelFromHandle(h); }
// The part's four colour bytes lie in memory as B, G, R, A. Read as one little-endian word they
// give 0xAARRGGBB, the form the expected colours are written in.
uint32_t PartColour(HGrModel h, uint32_t p) {
    uint32_t c;
    memcpy(&c, Model(h)->parts[p].colour, 4);
    return c;
}
const GrGeosetData* PartData(HGrModel h, uint32_t p) {
    const GrGeoset* s = Model(h)->parts[p].geoset;
    return s ? s->data : nullptr;
}
// Positions lead every vertex, so the first 12 bytes at i times the stride are x, y and z whatever
// the format.
Vec3 Position(const GrGeosetData* d, uint32_t i) {
    Vec3 v;
    memcpy(&v, d->vertices.Data() + i * d->stride, 12);
    return v;
}

class MdlOverlay : public MdlTexTest {
protected:
    MdlOverlay() : MdlTexTest(L"MdlOverlay") {}
    // Material modes acquire material sets, so the sets are purged here before the base fixture
    // tears down.
    void TearDown() override {
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
};

// B, G, R, A from the ramp's rows.
TEST(MdlPartCount, RampRows) {
    // The ramp goes from white at 0 through green at 5 and yellow at 10 to red at 15, one channel
    // moving 51 per part. At 1, blue and red drop to 204; at 6, red rises to 51; at 11, green
    // drops to 204. Counts above 15, here 200, stay red.
    static const struct {
        uint32_t n, b, g, r;
    } kRows[] = {{0, 255, 255, 255}, {1, 204, 255, 204}, {5, 0, 255, 0},  {6, 0, 255, 51},   {10, 0, 255, 255},
                 {11, 0, 204, 255},  {14, 0, 51, 255},   {15, 0, 0, 255}, {200, 0, 0, 255}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(row.b | row.g << 8 | row.r << 16 | 0xFF000000u, MdlPartCountColour(row.n));
    }
}

// The instance's graphics model made again with parts after its geosets:
// one emitter, one cloth piece and one lightning piece, in that order.
struct ExtraParts {
    // The three box geosets give the emitter, cloth and lightning parts something to draw. They
    // and material belong to this object and are closed in Undo.
    HGrGeoset boxes[3];
    HGrMaterial material;
    static const uint8_t piece;

    // The parts list the level-0 geosets first, each with the instance's opaque material 0, then
    // the three boxes with one solid material. Every part starts at colour 0x11223344, so a colour
    // a mode leaves alone can be told from one it sets. The old graphics model is closed before
    // the new one takes its place.
    ExtraParts(OverlayModel* model, ModelInstance* m) {
        const uint32_t geosets = model->g.geosets.Count();
        std::vector<HHandle> parts;
        for (uint32_t k = 0; k < geosets; ++k)
            parts.push_back(model->g.levelGeosets[0][k]);
        for (HGrGeoset& b : boxes) {
            b = GrBuildBoxGeoset(Vec3{0, 0, 0}, Vec3{1, 1, 1});
            parts.push_back(b);
        }
        material = GrBuildSolidMaterialDefault(0xFF123456);
        std::vector<HGrMaterial> materials(geosets, m->opaqueSet->materials[0]);
        materials.resize(geosets + 3, material);
        std::vector<uint32_t> colours(geosets + 3, 0x11223344);
        HandleClose(m->grModel);
        m->grModel = GrModelCreate(uint32_t(parts.size()), parts.data(), materials.data(), nullptr, colours.data());
        // One emitter, one cloth piece and one bolt make the geometry's counts match the three
        // parts just added. Only the address of piece is stored.
        model->g.emitterCount = 1;
        model->g.cloth.Add(&piece);
        model->g.boltCount = 1;
    }
    // Call this only after the instance is released: it puts the counts back and closes the
    // geosets and material that the instance's graphics model used.
    void Undo(OverlayModel* model) {
        model->g.emitterCount = 0;
        model->g.cloth.Clear();
        model->g.boltCount = 0;
        for (HGrGeoset h : boxes)
            HandleClose(h);
        HandleClose(material);
    }
};
const uint8_t ExtraParts::piece = 0;

TEST_F(MdlOverlay, PartCountModeColoursGeosetAndClothPartsByEveryPart) {
    OverlayModel model(L"C:\\m\\five.mdl", {Triangle(), Triangle(), Triangle()});
    auto m = model.Instance();
    ExtraParts extra(&model, m.get());
    model.g.streakRecords = 4;  // drawn by none of the parts, counted all the same
    // Three geosets, one emitter, one cloth piece, one bolt and four streak records make 10. The
    // ramp's colour for 10 is yellow, 0xFFFFFF00.
    EXPECT_EQ(10u, MdlPartCountOf(&model.g));

    EXPECT_EQ(1u, MdlApplyMaterialMode(m.get(), kMdlModePartCount));
    const uint32_t yellow = 0xFFFFFF00;
    // Parts 0 to 2 are the geosets and part 4 is the cloth. Each takes the colour of the whole
    // count, not of its own index.
    for (uint32_t p : {0u, 1u, 2u, 4u}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(yellow, PartColour(m->grModel, p));
    }
    // The emitter and the lightning keep their colours.
    EXPECT_EQ(0x11223344u, PartColour(m->grModel, 3));
    EXPECT_EQ(0x11223344u, PartColour(m->grModel, 5));
    // The mode also raises flag 0x1000 and switches to the part-count set with material mode 2. It
    // gives part 0 the default plain material.
    EXPECT_TRUE(m->flags & 0x1000);
    EXPECT_EQ(kMdlSetPartCount, m->opaqueSet->key);
    EXPECT_EQ(2u, m->materialMode);
    EXPECT_EQ(Object(MdlTexGetDefaults()->plain), Object(Model(m->grModel)->parts[0].material));

    model.g.streakRecords = 0;
    // The instance goes before Undo, so no graphics model still uses the handles Undo closes.
    m.reset();
    extra.Undo(&model);
}

// The parts after the geosets keep the materials the instance gave them.
TEST_F(MdlOverlay, ReplacingOverlaysKeepTheOtherParts) {
    OverlayModel model(L"C:\\m\\other.mdl", {Triangle()});
    auto m = model.Instance();
    ExtraParts extra(&model, m.get());
    // Each kind builds grModel2 from the same four parts. Only the geoset part is replaced by a
    // new geoset; parts 1 to 3 keep their geosets and the solid material ExtraParts gave them.
    for (uint32_t kind : {kMdlOverlayNormals, kMdlOverlayVertexGroups}) {
        SCOPED_TRACE(kind);
        MdlSetOverlay(m.get(), kind);
        ASSERT_TRUE(m->grModel2);
        ASSERT_EQ(4u, Model(m->grModel2)->parts.Count());
        EXPECT_NE(Model(m->grModel)->parts[0].geoset, Model(m->grModel2)->parts[0].geoset);
        for (uint32_t p = 1; p < 4; ++p) {
            EXPECT_EQ(Object(extra.material), Object(Model(m->grModel2)->parts[p].material)) << p;
            EXPECT_EQ(Model(m->grModel)->parts[p].geoset, Model(m->grModel2)->parts[p].geoset) << p;
        }
    }
    m.reset();
    extra.Undo(&model);
}

TEST_F(MdlOverlay, PartCountColourOfFiveAndFifteenGeosets) {
    static const struct {
        uint32_t geosets, colour;
    } kCases[] = {{5, 0xFF00FF00}, {15, 0xFFFF0000}, {16, 0xFFFF0000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.geosets);
        OverlayModel model(L"C:\\m\\n.mdl", std::vector<MdlWorkingGeoset>(c.geosets, Triangle()));
        auto m = model.Instance();
        EXPECT_EQ(1u, MdlApplyMaterialMode(m.get(), kMdlModePartCount));
        for (uint32_t p = 0; p < c.geosets; ++p)
            EXPECT_EQ(c.colour, PartColour(m->grModel, p)) << p;
    }
}

TEST_F(MdlOverlay, ModesAcquireTheirSetsAndOthersChangeNothing) {
    OverlayModel model(L"C:\\m\\modes.mdl", {Triangle()});
    auto m = model.Instance();
    // Mip levels acquires its own set and sets material mode 1.
    EXPECT_EQ(1u, MdlApplyMaterialMode(m.get(), kMdlModeMipLevels));
    EXPECT_EQ(kMdlSetMipLevels, m->opaqueSet->key);
    EXPECT_EQ(1u, m->materialMode);

    const MdlMaterialSet* before = m->opaqueSet;
    // Modes 3 and 0xFFFFFFFF are not known: the call returns 0 and leaves the set and the mode as
    // they were.
    for (uint32_t mode : {3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(0u, MdlApplyMaterialMode(m.get(), mode));
        EXPECT_EQ(before, m->opaqueSet);
        EXPECT_EQ(1u, m->materialMode);
    }

    // The effect mode picks its set by the instance's first effect id, so the set's key becomes 7
    // and the material mode 0.
    m->effectIds[0] = 7;
    MdlSetMaterialMode(m.get(), kMdlModeEffect);
    EXPECT_EQ(7u, m->opaqueSet->key);
    EXPECT_EQ(0u, m->materialMode);
}

// Leaving the part-count view keeps its colours and the tint flag.
TEST_F(MdlOverlay, LeavingPartCountModeKeepsColours) {
    OverlayModel model(L"C:\\m\\leave.mdl", {Triangle()});
    auto m = model.Instance();
    MdlApplyMaterialMode(m.get(), kMdlModePartCount);
    const uint32_t ramp = PartColour(m->grModel, 0);
    EXPECT_EQ(MdlPartCountColour(1), ramp);
    // Switching to the effect mode brings back the set of key 0, but it neither clears flag 0x1000
    // nor restores the part colours.
    MdlApplyMaterialMode(m.get(), kMdlModeEffect);
    EXPECT_TRUE(m->flags & 0x1000);
    EXPECT_EQ(ramp, PartColour(m->grModel, 0));
    EXPECT_EQ(0u, m->opaqueSet->key);
}

// ---- Overlays ----

TEST_F(MdlOverlay, SoundEmitterOfNoRangeShowsTheDefaultRange) {
    MdlModelData data;
    data.flags = kMdlDataSounds;
    MdlSoundRecord s;
    // The position is stored as three 16-bit words. -200 is written as its 16-bit pattern, and the
    // overlay reads it back as -200.
    s.w[0] = uint16_t(100);
    s.w[1] = uint16_t(-200);
    s.w[2] = uint16_t(30);
    // A range of 0 is the case under test: its cylinder gets the 1080 expected below. The second
    // record, at x 0 with range 250, keeps its own range.
    float r = 0.0f;
    memcpy(&s.value, &r, 4);
    data.sounds = {s};
    r = 250.0f;
    memcpy(&s.value, &r, 4);
    s.w[0] = 0;
    data.sounds.push_back(s);
    data.soundIndices = {0, 0};
    OverlayModel model(L"C:\\m\\sounds.mdl", {Triangle()}, data);
    auto m = model.Instance();
    // The dirty flag is cleared first, so the check below shows that setting an overlay raises it.
    m->flags &= ~kMdlDirty;
    MdlSetOverlay(m.get(), kMdlOverlaySounds);
    ASSERT_TRUE(m->grModel2);
    EXPECT_TRUE(m->flags & kMdlDirty);
    EXPECT_EQ(0xD0000000u, Model(m->grModel2)->tag);
    // Of the four parts, part 0 is a box around the first emitter, and parts 1 and 3 are the two
    // range cylinders.
    ASSERT_EQ(4u, Model(m->grModel2)->parts.Count());

    const struct {
        uint32_t part;
        float x, y, radius;
    } kRanges[] = {{1, 100, -200, 1080}, {3, 0, -200, 250}};
    for (const auto& c : kRanges) {
        SCOPED_TRACE(c.part);
        const GrGeosetData* cylinder = PartData(m->grModel2, c.part);
        ASSERT_TRUE(cylinder);
        float reach = 0, zMin = 1e9f, zMax = -1e9f;
        for (uint32_t i = 0; i < cylinder->vertexCount; ++i) {
            Vec3 v = Position(cylinder, i);
            reach = std::fmax(reach, std::hypot(v.x - c.x, v.y - c.y));
            zMin = std::fmin(zMin, v.z);
            zMax = std::fmax(zMax, v.z);
        }
        EXPECT_NEAR(c.radius, reach, c.radius * 1e-4f);
        // Both cylinders run from z -20 up to 30, the emitters' height.
        EXPECT_FLOAT_EQ(-20.0f, zMin);
        EXPECT_FLOAT_EQ(30.0f, zMax);
    }
    const GrGeosetData* box = PartData(m->grModel2, 0);
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (uint32_t i = 0; i < box->vertexCount; ++i) {
        Vec3 v = Position(box, i);
        lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
        hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
    }
    // The box spans 5 units each way around (100, -200, 30).
    EXPECT_FLOAT_EQ(95.0f, lo.x);
    EXPECT_FLOAT_EQ(105.0f, hi.x);
    EXPECT_FLOAT_EQ(-205.0f, lo.y);
    EXPECT_FLOAT_EQ(-195.0f, hi.y);
    EXPECT_FLOAT_EQ(25.0f, lo.z);
    EXPECT_FLOAT_EQ(35.0f, hi.z);
}

TEST_F(MdlOverlay, BoundsCylindersAndTheLightColumn) {
    MdlModelData data;
    // The expected cylinders follow from these records: radius 40 from z -60 to -10 for the first,
    // and radius 25 from 0 to 30 for the second.
    data.bounds = {{0, 40, 60, 10}, {1, 25, -30, 99}};
    MdlBytes light;
    // One light of 28 zero bytes is enough for the light overlay. Its column is expected to be 100
    // in radius, running from -5000 to 5000.
    light.Raw(std::vector<uint8_t>(28, 0).data(), 28);
    OverlayModel model(L"C:\\m\\bounds.mdl", {Triangle()}, data, light, 1);
    const struct {
        uint32_t kind;
        float radius, zMin, zMax;
    } kCases[] = {{kMdlOverlayBounds0, 40, -60, -10}, {kMdlOverlayBounds1, 25, 0, 30},
                  {kMdlOverlayLight, 100, -5000, 5000}};
    auto m = model.Instance();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        MdlSetOverlay(m.get(), c.kind);
        ASSERT_TRUE(m->grModel2);
        const GrGeosetData* cylinder = PartData(m->grModel2, 0);
        float reach = 0, zMin = 1e9f, zMax = -1e9f;
        for (uint32_t i = 0; i < cylinder->vertexCount; ++i) {
            Vec3 v = Position(cylinder, i);
            reach = std::fmax(reach, std::hypot(v.x, v.y));
            zMin = std::fmin(zMin, v.z);
            zMax = std::fmax(zMax, v.z);
        }
        EXPECT_NEAR(c.radius, reach, c.radius * 1e-4f);
        EXPECT_FLOAT_EQ(c.zMin, zMin);
        EXPECT_FLOAT_EQ(c.zMax, zMax);
        // Thirty sides: thirty distinct corners on the rim.
        std::vector<std::pair<float, float>> rim;
        for (uint32_t i = 0; i < cylinder->vertexCount; ++i) {
            Vec3 v = Position(cylinder, i);
            if (std::fabs(std::hypot(v.x, v.y) - c.radius) > c.radius * 1e-3f)
                continue;
            bool seen = false;
            for (const auto& [x, y] : rim)
                seen |= std::fabs(x - v.x) < 1e-2f && std::fabs(y - v.y) < 1e-2f;
            if (!seen)
                rim.push_back({v.x, v.y});
        }
        EXPECT_EQ(30u, rim.size());
    }
    // Overlay kind 0 removes the overlay model.
    MdlSetOverlay(m.get(), 0);
    EXPECT_FALSE(m->grModel2);
}

TEST_F(MdlOverlay, BoundsThatAreNotNumbersGiveNoCylinder) {
    MdlModelData data;
    // The first record has a NaN radius and the second an infinite value, so neither record can
    // give a cylinder.
    data.bounds = {{0, std::nanf(""), 60, 10}, {1, 25, INFINITY, 0}};
    OverlayModel model(L"C:\\m\\nan.mdl", {Triangle()}, data);
    auto m = model.Instance();
    MdlTestLog log;
    for (uint32_t kind : {kMdlOverlayBounds0, kMdlOverlayBounds1}) {
        SCOPED_TRACE(kind);
        // The build still returns 1 for the kind but leaves grModel2 empty, and each refused
        // record is logged once.
        EXPECT_EQ(1u, MdlBuildOverlay(m.get(), kind));
        EXPECT_FALSE(m->grModel2);
    }
    EXPECT_EQ(2, log.Count(L"MdlBuildOverlay(): bounds record", 2));
}

TEST_F(MdlOverlay, NoLightsNoColumn) {
    OverlayModel model(L"C:\\m\\dark.mdl", {Triangle()});
    auto m = model.Instance();
    // With no light there is no column, yet the light kind still returns 1. Kinds 11 and 0 return
    // 0 and build nothing.
    EXPECT_EQ(1u, MdlBuildOverlay(m.get(), kMdlOverlayLight));
    EXPECT_FALSE(m->grModel2);
    EXPECT_EQ(0u, MdlBuildOverlay(m.get(), 11));
    EXPECT_EQ(0u, MdlBuildOverlay(m.get(), 0));
}

TEST_F(MdlOverlay, NormalLinesReplaceTheGeosetParts) {
    // The model is named by a file id, and the overlay's tag carries that id under 0xD0000000. The
    // path-named models above get 0xD0000000 alone.
    wchar_t idName[4] = {};
    FileIdToName(0x123456, idName);
    OverlayModel model(idName, {Triangle(), Triangle()});
    auto m = model.Instance();
    MdlSetOverlay(m.get(), kMdlOverlayNormals);
    ASSERT_TRUE(m->grModel2);
    EXPECT_TRUE(m->flags & kMdlOverlayReplaces);
    EXPECT_EQ(0x123456u | 0xD0000000u, Model(m->grModel2)->tag);
    // Two geosets give two parts: part 0 holds the first geoset's lines, and part 1 takes the line
    // material.
    ASSERT_EQ(2u, Model(m->grModel2)->parts.Count());
    EXPECT_EQ(Object(MdlTexGetDefaults()->line), Object(Model(m->grModel2)->parts[1].material));
    const GrGeosetData* lines = PartData(m->grModel2, 0);
    ASSERT_EQ(6u, lines->vertexCount);
    // Each vertex gives a line from its position to 4 units along its normal. So (1, 2, 3) with +z
    // ends at (1, 2, 7), and (4, 5, 6) with +x ends at (8, 5, 6).
    const float kEnds[6][3] = {{1, 2, 3}, {1, 2, 7}, {4, 5, 6}, {8, 5, 6}, {7, 8, 9}, {7, 12, 9}};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        Vec3 v = Position(lines, i);
        EXPECT_FLOAT_EQ(kEnds[i][0], v.x);
        EXPECT_FLOAT_EQ(kEnds[i][1], v.y);
        EXPECT_FLOAT_EQ(kEnds[i][2], v.z);
    }
    // Each line is drawn as a triangle with its end repeated, (a, b, b), so three lines take nine
    // indices.
    const uint16_t kIndices[9] = {0, 1, 1, 2, 3, 3, 4, 5, 5};
    ASSERT_EQ(9u, lines->indices.Count());
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(kIndices[i], lines->indices[i]) << i;

    // Another kind drops the replacement; a rebuild makes the same again.
    MdlSetOverlay(m.get(), kMdlOverlayBounds0);
    EXPECT_FALSE(m->flags & kMdlOverlayReplaces);
    MdlSetOverlay(m.get(), kMdlOverlayNormals);
    HGrModel first = m->grModel2;
    // A rebuild makes a new model of the same kind, so the handle changes and the replaces flag is
    // raised again.
    MdlRebuildOverlay(m.get());
    EXPECT_TRUE(m->grModel2);
    EXPECT_NE(first, m->grModel2);
    EXPECT_TRUE(m->flags & kMdlOverlayReplaces);
}

TEST(MdlVertexGroup, ColourByBoneCount) {
    static const struct {
        uint32_t t, argb;
    } kCases[] = {{1, 0xFFFFFFFF}, {2, 0xFFFF0000}, {3, 0xFF00FF00}, {4, 0xFF0000FF}, {5, 0xFFFFFFFF}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(c.argb, MdlVertexGroupColour(c.t));
    }
}

TEST_F(MdlOverlay, VertexGroupsColourEveryVertex) {
    // Groups of 1, 2, 3 and 4 bones.
    MdlWorkingGeoset s = Geoset({{{0, 0, 0}, 0, {0, 0, 1}, {0, 0}},
                                 {{1, 0, 0}, 1, {0, 0, 1}, {0, 0}},
                                 {{0, 1, 0}, 2, {0, 0, 1}, {0, 0}},
                                 {{1, 1, 0}, 3, {0, 0, 1}, {0, 0}}},
                                {0, 1, 2, 1, 2, 3}, {1, 2, 3, 4}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    OverlayModel model(L"C:\\m\\groups.mdl", {s});
    auto m = model.Instance();
    MdlSetOverlay(m.get(), kMdlOverlayVertexGroups);
    ASSERT_TRUE(m->grModel2);
    EXPECT_TRUE(m->flags & kMdlOverlayReplaces);
    EXPECT_EQ(Object(MdlTexGetDefaults()->effectMissing), Object(Model(m->grModel2)->parts[0].material));
    const GrGeosetData* d = PartData(m->grModel2, 0);
    // Format 11 has 20-byte vertices. The position comes first, then the group word at byte 12
    // with the group index in its low byte, then the ARGB colour at byte 16.
    ASSERT_EQ(11u, d->format);
    ASSERT_EQ(4u, d->vertexCount);
    const uint32_t kColours[4] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t group, colour;
        memcpy(&group, d->vertices.Data() + 20 * i + 12, 4);
        memcpy(&colour, d->vertices.Data() + 20 * i + 16, 4);
        EXPECT_EQ(i, group & 0xFF) << i;
        EXPECT_EQ(kColours[i], colour) << i;
    }
    EXPECT_EQ(6u, d->indices.Count());
}

// ---- Hulls ----

// The box -1 <= x <= 2, -3 <= y <= 4, -5 <= z <= 6 as six planes.
const float kBox[6][4] = {{1, 0, 0, -2}, {-1, 0, 0, -1}, {0, 1, 0, -4},
                          {0, -1, 0, -3}, {0, 0, 1, -6}, {0, 0, -1, -5}};

// Each plane is n and d, and a point is inside when n . p + d <= 0. So {1, 0, 0, -2} keeps x <= 2,
// and {-1, 0, 0, -1} keeps x >= -1.
TEST(MdlHull, BoxGivesItsSixFaces) {
    for (uint32_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        Array<float> face;
        // A face is its four corners, given as 12 floats.
        ASSERT_TRUE(MdlHullFace(kBox, 6, f, &face, "Test"));
        ASSERT_EQ(12u, face.Count());
        // Every corner lies on the face's plane and on two others.
        for (uint32_t i = 0; i < 4; ++i) {
            const float* p = &face[3 * i];
            uint32_t on = 0;
            for (const auto& plane : kBox) {
                const float g = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
                EXPECT_LE(g, 1e-3f);
                on += std::fabs(g) <= 1e-3f;
            }
            EXPECT_EQ(3u, on) << i;
            EXPECT_NEAR(0.0f, kBox[f][0] * p[0] + kBox[f][1] * p[1] + kBox[f][2] * p[2] + kBox[f][3], 1e-3f);
        }
    }
    Array<float> vertices;
    Array<uint16_t> indices;
    // The mesh has 4 vertices per face at 8 floats each, 24 vertices for the box. The normal
    // starts at float 3, which is 1 for face 0, whose normal is +x.
    MdlHullMesh(kBox, 6, &vertices, &indices, "Test");
    EXPECT_EQ(6u * 4 * 8, vertices.Count());
    ASSERT_EQ(6u * 2 * 3, indices.Count());
    // Fan triangles of the first face, and its normal in every vertex.
    const uint16_t kFan[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(kFan[i], indices[i]);
    EXPECT_EQ(1.0f, vertices[3]);
    EXPECT_EQ(0.0f, vertices[8 + 6]);
}

TEST(MdlHull, APlaneOfNoUnitNormalIsSkipped) {
    float planes[6][4];
    memcpy(planes, kBox, sizeof planes);
    planes[2][1] = 2.0f;  // y <= 2: its point -d.n = (0, 8, 0) is not on it
    MdlTestLog log;
    Array<float> face;
    // The face of the plane whose normal is not unit length is refused and logged once. The mesh
    // is built from the other five faces, 5 x 4 x 8 floats.
    EXPECT_FALSE(MdlHullFace(planes, 6, 2, &face, "Test"));
    EXPECT_TRUE(face.Empty());
    EXPECT_EQ(1, log.Count(L"Test(): hull plane 2", 2));
    Array<float> vertices;
    Array<uint16_t> indices;
    MdlHullMesh(planes, 6, &vertices, &indices, "Test");
    EXPECT_EQ(5u * 4 * 8, vertices.Count());
}

TEST(MdlHull, ColourByTheFirstFlagThatMatches) {
    static const struct {
        uint32_t flags, bgra;
    } kCases[] = {{0, 0xFF000000}, {1, 0x6000FF00}, {3, 0x6000FF00}, {2, 0x60FF0000}, {6, 0x60FF0000},
                  {12, 0x606060CF}, {4, 0x6000FFFF}, {13, 0x6000FF00}, {8, 0x60FFFF00}, {16, 0x60000000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.bgra, MdlHullColour(c.flags));
    }
}

// ---- Obstacles ----

std::vector<uint8_t> Obstacles(const std::vector<std::pair<uint32_t, std::array<float, 4>>>& records) {
    // Each record is 16 bytes: a zero byte, the low flag byte, the kind byte from bits 8 to 15, a
    // zero byte, then x, y and z. The fourth float given is not written.
    std::vector<uint8_t> out;
    for (const auto& [flagsKind, v] : records) {
        out.push_back(0);
        out.push_back(uint8_t(flagsKind & 0xFF));
        out.push_back(uint8_t(flagsKind >> 8));
        out.push_back(0);
        for (int i = 0; i < 3; ++i) {
            uint8_t b[4];
            memcpy(b, &v[i], 4);
            out.insert(out.end(), b, b + 4);
        }
    }
    return out;
}

// A chain of kind 0 a-b-c ended by c's bit 1, then a point, then a
// segment of kind 3.
std::vector<uint8_t> Walkable() {
    // The kind is the high byte: 0x300 is kind 3, and 0x302 is kind 3 with bit 1.
    return Obstacles({{0x000, {0, 0, 10}},
                      {0x000, {100, 0, 20}},
                      {0x002, {100, 50, 30}},
                      {0x001, {7, 8, 9}},
                      {0x300, {0, 0, 0}},
                      {0x302, {0, 10, 0}}});
}

TEST(MdlObstacle, WallsOfBothKinds) {
    std::vector<uint8_t> r = Walkable();
    MdlObstacleMesh walls[2];
    MdlObstacleWalls(r.data(), uint32_t(r.size() / 16), walls, "Test");
    // Each kind-0 segment becomes a quad from 100 below its ends to 100 above them. End a at z 10
    // gives -90 and 110; end b at 20 gives -80 and 120.
    const float kFirst[8][3] = {{0, 0, -90},  {0, 0, 110},  {100, 0, 120}, {100, 0, -80},
                                {100, 0, -80}, {100, 0, 120}, {100, 50, 130}, {100, 50, -70}};
    ASSERT_EQ(24u, walls[0].vertices.Count());
    for (uint32_t i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(kFirst[i][c], walls[0].vertices[3 * i + c]) << i << " " << c;
    const uint16_t kIndices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ASSERT_EQ(12u, walls[0].indices.Count());
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(kIndices[i], walls[0].indices[i]);
    // The kind-3 segment's wall runs only from 25 below its ends up to them.
    const float kOther[4][3] = {{0, 0, -25}, {0, 0, 0}, {0, 10, 0}, {0, 10, -25}};
    ASSERT_EQ(12u, walls[1].vertices.Count());
    for (uint32_t i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(kOther[i][c], walls[1].vertices[3 * i + c]) << i << " " << c;
}

TEST(MdlObstacle, MarkerStripsAndPoints) {
    std::vector<uint8_t> r = Walkable();
    MdlObstacleMesh markers[3];
    MdlObstacleMarkers(r.data(), uint32_t(r.size() / 16), markers, "Test");
    // a -> b along +x: w = (0, 10); b -> c along +y: w = (-10, 0).
    const float kFirst[8][3] = {{0, -10, 10},    {0, 10, 10},    {100, -10, 20}, {100, 10, 20},
                                {110, 0, 20},    {90, 0, 20},    {110, 50, 30},  {90, 50, 30}};
    // Each end gives the pair end - w, end + w, where w is the segment's direction turned a
    // quarter to the left and scaled to 10. End b appears once for each of its two segments.
    ASSERT_EQ(24u, markers[0].vertices.Count());
    for (uint32_t i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(kFirst[i][c], markers[0].vertices[3 * i + c]) << i << " " << c;
    // The strip order (0, 1, 2, 1, 2, 3) joins a segment's two pairs with two triangles.
    const uint16_t kStrip[6] = {0, 1, 2, 1, 2, 3};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(kStrip[i], markers[0].indices[i]);
    // Kind 3 from (0, 0) to (0, 10): half-width 5 along -x.
    ASSERT_EQ(12u, markers[1].vertices.Count());
    EXPECT_FLOAT_EQ(5.0f, markers[1].vertices[0]);
    EXPECT_FLOAT_EQ(-5.0f, markers[1].vertices[3]);
    // The point record (7, 8, 9) becomes a square reaching 20 each way at its own height.
    const float kPoint[4][3] = {{-13, -12, 9}, {27, -12, 9}, {27, 28, 9}, {-13, 28, 9}};
    ASSERT_EQ(12u, markers[2].vertices.Count());
    for (uint32_t i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(kPoint[i][c], markers[2].vertices[3 * i + c]) << i << " " << c;
    const uint16_t kSquare[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(kSquare[i], markers[2].indices[i]);
}

TEST(MdlObstacle, ASegmentWithoutItsEndStopsTheWalk) {
    // Record 3, of kind 0, is the last record and has nothing after it to end at.
    std::vector<uint8_t> r = Obstacles({{0x000, {0, 0, 0}}, {0x000, {10, 0, 0}}, {0x001, {5, 5, 5}}, {0x000, {1, 1, 1}}});
    MdlTestLog log;
    MdlObstacleMesh walls[2];
    MdlObstacleWalls(r.data(), 4, walls, "Test");
    EXPECT_EQ(1, log.Count(L"Test(): obstacle record 3 starts a segment", 2));
    // a -> b, then b -> the point record (b lacks bit 1), then the point.
    EXPECT_EQ(8u * 3, walls[0].vertices.Count());
}

// ---- Kinds 1 to 4 from what the file gave ----

TEST_F(MdlOverlay, HullsWallsAndMarkersBecomeOverlayParts) {
    OverlayModel model(L"C:\\m\\hulls.mdl", {Triangle()});
    ModelGeometry* g = &model.g;
    // Before hulls are given, HullsRead reports none, and assembling the hull overlay gives no
    // model.
    EXPECT_FALSE(MdlOverlayHullsRead(g));
    EXPECT_FALSE(MdlOverlayAssemble(g, kMdlOverlayHulls));

    // Two boxes: the second of flags 2 shifted by 10 along x.
    float planes[12][4];
    memcpy(planes, kBox, sizeof kBox);
    memcpy(planes + 6, kBox, sizeof kBox);
    // Moving d by -10 on the +x plane and +10 on the -x plane puts the second box at 9 <= x <= 12,
    // which the xMax of 12 checks.
    planes[6][3] -= 10.0f;
    planes[7][3] += 10.0f;
    const uint32_t flags[2] = {0, 2}, counts[2] = {6, 6};
    MdlOverlaySetHulls(g, 2, flags, counts, planes);
    EXPECT_TRUE(MdlOverlayHullsRead(g));
    std::vector<uint8_t> r = Walkable();
    MdlOverlaySetObstacles(g, r.data(), uint32_t(r.size() / 16));

    HGrModel hulls = MdlOverlayAssemble(g, kMdlOverlayHulls);
    ASSERT_TRUE(hulls);
    ASSERT_EQ(2u, Model(hulls)->parts.Count());
    const GrGeosetData* box = PartData(hulls, 1);
    // Format 261 with 24 vertices is four vertices for each face of the box. The colours follow
    // MdlHullColour: flags 0 give black, flags 2 give 0x60FF0000.
    EXPECT_EQ(261u, box->format);
    EXPECT_EQ(24u, box->vertexCount);
    float xMax = -1e9f;
    for (uint32_t i = 0; i < box->vertexCount; ++i)
        xMax = std::fmax(xMax, Position(box, i).x);
    EXPECT_NEAR(12.0f, xMax, 1e-3f);
    EXPECT_EQ(0xFF000000u, PartColour(hulls, 0));
    EXPECT_EQ(0x60FF0000u, PartColour(hulls, 1));
    EXPECT_EQ(Object(MdlTexGetDefaults()->plain), Object(Model(hulls)->parts[0].material));
    HandleClose(hulls);

    // Kind 3: the walls of both kinds, then the hulls with their colours.
    HGrModel all = MdlOverlayAssemble(g, kMdlOverlayCollisionAll);
    ASSERT_TRUE(all);
    ASSERT_EQ(4u, Model(all)->parts.Count());
    // Collision-all puts the kind-0 walls first in translucent red, then the kind-3 walls in
    // translucent green, then the two hulls. The kind-0 wall part is positions only, format 1: two
    // quads of 4 vertices.
    EXPECT_EQ(Object(MdlTexGetDefaults()->translucentRedMaterial), Object(Model(all)->parts[0].material));
    EXPECT_EQ(Object(MdlTexGetDefaults()->translucentGreenMaterial), Object(Model(all)->parts[1].material));
    EXPECT_EQ(1u, PartData(all, 0)->format);
    EXPECT_EQ(8u, PartData(all, 0)->vertexCount);
    EXPECT_EQ(0xFFFFFFFFu, PartColour(all, 1));
    EXPECT_EQ(0x60FF0000u, PartColour(all, 3));
    HandleClose(all);

    HGrModel markers = MdlOverlayAssemble(g, kMdlOverlayObstacleMarkers);
    ASSERT_TRUE(markers);
    ASSERT_EQ(3u, Model(markers)->parts.Count());
    // Markers come as three parts: kind-0 strips in red, kind-3 strips in green and point squares
    // in white.
    const HGrMaterial kMaterials[3] = {MdlTexGetDefaults()->redMarker, MdlTexGetDefaults()->greenMarker,
                                       MdlTexGetDefaults()->whiteMarker};
    for (uint32_t p = 0; p < 3; ++p)
        EXPECT_EQ(Object(kMaterials[p]), Object(Model(markers)->parts[p].material)) << p;
    EXPECT_EQ(4u, PartData(markers, 2)->vertexCount);
    HandleClose(markers);
}

// Lays out each word low byte first.
std::string Words(std::initializer_list<uint32_t> words) {
    std::string s;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            s += char(w >> (8 * i));
    return s;
}

// Copies the floats' bytes as they lie in memory.
std::string FloatWords(const float* v, uint32_t n) {
    std::string s(reinterpret_cast<const char*>(v), 4 * n);
    return s;
}

TEST_F(MdlOverlay, AModelWithoutShapesHasNoHullsAndIsAskedOnce) {
    // No file is made at this path, so no collision data is found, and that is logged once.
    // Switching away and back, or rebuilding, does not ask the file again.
    OverlayModel model(Path(L"none.mdl"), {Triangle()});
    auto m = model.Instance();
    MdlTestLog log;
    MdlSetOverlay(m.get(), kMdlOverlayHulls);
    EXPECT_FALSE(m->grModel2);
    EXPECT_EQ(1, log.Count(L"collision data for model file", 2));
    MdlSetOverlay(m.get(), kMdlOverlayBounds0);
    MdlSetOverlay(m.get(), kMdlOverlayHulls);
    MdlRebuildOverlay(m.get());
    EXPECT_FALSE(m->grModel2);
    EXPECT_EQ(1, log.Count(L"collision data for model file", 2));
}

// Shape type 0 (kind 12) is the box; the obstacle chunk holds the walk of
// the tests above.
TEST_F(MdlOverlay, KindsOneToFourReadTheCollisionStream) {
    // The shape chunk holds four words, then kBox's six planes as 24 floats. The obstacle chunk
    // holds two words, the second being the record count, then the records.
    std::string shapes = Words({1, 1, 0, 6}) + FloatWords(&kBox[0][0], 24);
    std::vector<uint8_t> r = Walkable();
    std::string obstacles = Words({2, uint32_t(r.size() / 16)}) + std::string(r.begin(), r.end());
    Make(L"c.mdl", MdlContainer(2, {{4011, shapes}, {4004, obstacles}}));
    OverlayModel model(Path(L"c.mdl"), {Triangle()});
    auto m = model.Instance();
    MdlTestLog log;

    MdlSetOverlay(m.get(), kMdlOverlayHulls);
    ASSERT_TRUE(m->grModel2);
    EXPECT_EQ(0xD0000000u, Model(m->grModel2)->tag);
    ASSERT_EQ(1u, Model(m->grModel2)->parts.Count());
    EXPECT_EQ(24u, PartData(m->grModel2, 0)->vertexCount);
    // The box shape takes the colour MdlHullColour gives flags 12.
    EXPECT_EQ(0x606060CFu, PartColour(m->grModel2, 0));

    MdlSetOverlay(m.get(), kMdlOverlayCollision);
    ASSERT_TRUE(m->grModel2);
    EXPECT_EQ(2u, Model(m->grModel2)->parts.Count());
    MdlSetOverlay(m.get(), kMdlOverlayObstacleMarkers);
    ASSERT_TRUE(m->grModel2);
    EXPECT_EQ(3u, Model(m->grModel2)->parts.Count());
    MdlSetOverlay(m.get(), kMdlOverlayCollisionAll);
    ASSERT_TRUE(m->grModel2);
    // Collision-all's three parts here are the two wall kinds and the one hull. Nothing in the
    // stream is logged as missing.
    EXPECT_EQ(3u, Model(m->grModel2)->parts.Count());
    EXPECT_EQ(0, log.Count(L"collision data", 2));
}

}  // namespace
