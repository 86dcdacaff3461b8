/*
 * Tests how model material records become graphics materials: stage materials with effect stages
 * appended from an effect table, the special-blend choice among program, built-in and staged
 * materials, the translucent rules and their fallback, the added-stage and mip-tint forms, and
 * binary materials whose file and textures an effect entry can replace. Geometry reads a
 * one-material working chunk, owns four solid textures and hands both to the builders through an
 * MdlBuildSource. OneMaterial writes stages given in graphics-layer terms as file records through
 * OpCode and the kFile flags. Expect and StagedExpect make the wanted material straight through
 * the graphics layer, ExpectSame compares the two interned objects, and every handle kept is
 * closed at teardown.
 */
#include "Dx9ShaderBinary.h"
#include "GrBackEndDouble.h"
#include "GrBuild.h"
#include "GrMatProgram.h"
#include "GrPacket.h"
#include "GrTex.h"
#include "MatFileWriter.h"
#include "MdlFileWriter.h"
#include "MdlTexTestSupport.h"
#include "OsPath.h"
#include <fstream>
#include <map>

namespace {

// The file codes of the graphics layer's operations and stage flags (the
// model file stores its own; the loader translates them).
uint8_t OpCode(uint32_t op) {
    // Keyed by the graphics layer's op and valued by the file code: op 13 is stored as 6 and op 14
    // as 7. at() throws for an op not listed, which fails the test.
    static const std::map<uint32_t, uint8_t> kCodes = {{0, 0},  {3, 1},  {4, 2},  {5, 3}, {7, 4},
                                                       {8, 5},  {13, 6}, {14, 7}, {1, 8}, {2, 9},
                                                       {9, 10}, {10, 11}, {6, 12}};
    return kCodes.at(op);
}
enum : uint16_t {
    kFile1 = 0x0001,    // -> 0x01
    kFile2 = 0x0002,    // -> 0x02
    kFile8 = 0x0004,    // -> 0x08
    kFile20 = 0x0008,   // -> 0x20
    kFile800 = 0x0040,  // -> 0x800
};
// Named by the sort order the built material gets and valued by the stored code: kSort11 is stored
// as 8 and builds with sort 11.
enum : uint8_t { kSort0 = 0, kSort2 = 2, kSort11 = 8, kSort15 = 10 };

// A stage in graphics-layer terms for OneMaterial; brace lists give op, fileFlags, uv, value and
// texRef in that order, so {13, kFile2 | kFile8, 1, 0, 2} is op 13 on coordinate set 1 with
// texture reference 2.
struct Stage {
    uint32_t op;
    uint16_t fileFlags = 0;
    int8_t uv = 0;
    uint32_t value = 0;
    uint8_t texRef = 0;
};

// A geometry read from a working chunk, with four textures of its own.
struct Geometry {
    ModelGeometry g;
    // Solid textures of four different colours, owned here and closed by the destructor.
    HGrTexture textures[4];
    // Filled by the constructor with the geometry, its four textures, no slot textures and the
    // model name.
    MdlBuildSource source{};
    std::vector<std::wstring> files;
    std::vector<const wchar_t*> filePointers;

    explicit Geometry(const MdlGeometry& shipped, const wchar_t* modelName = L"") {
        static const uint32_t kColours[4] = {0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040};
        for (int i = 0; i < 4; ++i)
            textures[i] = GrBuildSolidTextureDefault(kColours[i]);
        MdlWorkingGeometry w;
        w.shipped = shipped;
        MdlBytes chunk = MdlWorkingGeometryBytes(w);
        // The read runs with a texture count of four, zeroed afterwards, so the geometry holds
        // none and source carries the textures.
        g.textures.count = 4;
        EXPECT_EQ(0, ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size()));
        g.textures.count = 0;
        source = {&g, textures, 4, nullptr, modelName};
    }
    // Pointers are rebuilt after the move into files, so each points at a string this object owns;
    // g then sees them as its material file names.
    void SetFiles(std::vector<std::wstring> names) {
        files = std::move(names);
        filePointers.clear();
        for (const std::wstring& f : files)
            filePointers.push_back(f.c_str());
        g.materialFiles.count = uint32_t(files.size());
        g.materialFiles.strings = filePointers.data();
    }
    ~Geometry() {
        // Detached first, since the strings belong to files rather than to g.
        g.materialFiles = {};
        ModelGeometryDestroy(&g);
        for (HGrTexture t : textures)
            HandleClose(t);
    }
};

// One stage material with the given sort and blend codes, each Stage written as a file record
// through OpCode; the stage count is narrowed to eight bits.
MdlGeometry OneMaterial(const std::vector<Stage>& stages, uint8_t sort = kSort0, uint8_t blend = 0) {
    MdlGeometry m;
    MdlMaterialA a;
    a.sort = sort;
    a.blend = blend;
    a.stageCount = uint8_t(stages.size());
    m.materialsA = {a};
    for (const Stage& s : stages) {
        MdlStageA st;
        st.flags = s.fileFlags;
        st.uvSet = s.uv;
        st.value = s.value;
        st.op = OpCode(s.op);
        st.texRef = s.texRef;
        m.stagesA.push_back(st);
    }
    return m;
}

// Expected materials, made straight through the graphics layer.
struct Expect {
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> ops, flags;
    std::vector<int32_t> uv, params;
    // The graphics layer interns materials, so a build that matches yields the same object as this
    // one.
    HGrMaterial Create(uint32_t materialFlags, uint32_t sort) const {
        return GrMaterialCreate(uint32_t(ops.size()), textures.data(), ops.data(), flags.data(), uv.data(),
                                params.data(), materialFlags, sort);
    }
};

// The multi-pass form: blends and passStages hold one entry per pass, and passStages sums to the
// stage count that the other vectors, one entry per stage across all passes, share.
struct StagedExpect {
    std::vector<uint32_t> blends, passStages;
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> args, colourOps, alphaOps, flags;
    std::vector<int32_t> uv, params;
    HGrMaterial Create(uint32_t materialFlags, uint32_t sort) const {
        return GrMaterialCreateStaged(uint32_t(blends.size()), blends.data(), passStages.data(),
                                      uint32_t(args.size()), args.data(), textures.data(), colourOps.data(),
                                      alphaOps.data(), flags.data(), uv.data(), params.data(), materialFlags, sort);
    }
};

class MdlTexMaterial : public MdlTexTest {
protected:
    MdlTexMaterial() : MdlTexTest(L"MdlTexMaterial") {}
    // Every handle a test keeps, closed newest first at teardown.
    std::vector<HHandle> owned;
    uint32_t tables = 0;
    void TearDown() override {
        for (size_t i = owned.size(); i-- > 0;)
            HandleClose(owned[i]);
        owned.clear();
        MdlTexTest::TearDown();
    }
    // Null handles are not kept but are returned as given, so a failed build can be passed through
    // too.
    HHandle Keep(HHandle h) {
        if (h)
            owned.push_back(h);
        return h;
    }
    // Both the same interned material (and both made).
    void ExpectSame(HGrMaterial expected, HGrMaterial got) {
        // Kept before the asserts, so a failing assertion still leaves both for TearDown.
        Keep(expected);
        Keep(got);
        ASSERT_TRUE(expected);
        ASSERT_TRUE(got);
        EXPECT_EQ(Object(expected), Object(got));
    }
    void ExpectMissing(HGrMaterial got) {
        Keep(got);
        ASSERT_TRUE(got);
        // The shared default returned whenever a material cannot be made.
        EXPECT_EQ(Object(MdlTexGetDefaults()->effectMissing), Object(got));
    }
    // An effect table of the file loaded as the path table.
    // Each table from a file of its own name: the same name written again
    // within the file times' resolution could be read as it was.
    const MdlEffectTable* LoadTable(const AmetFile& f) {
        std::wstring path = Path((L"fx" + std::to_wstring(++tables) + L".amet").c_str());
        std::string bytes = AmetWrite(f);
        std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        ModelEffectsLoad(0, path.c_str());
        const MdlEffectTable* t = MdlEffectTableGet(kMdlEffectTableByPath);
        EXPECT_TRUE(t->header);
        return t;
    }
    // One effect, key 0x20: a colour stage and a second stage, stored op 6
    // (13, modulate) and flags 0x000A (0x22).
    // The second stage has no texture (source 2) unless told.
    const MdlEffectTable* TwoStageEffect(uint32_t flags = 0, uint32_t secondSource = 2) {
        AmetFile f;
        f.byId = true;
        f.effects = {{0x20, flags, {{6, 0, 0, 0x000A, 0}, {6, secondSource, 0, 0x000A, 1}}}};
        f.colours = {0xFF00FF00};
        return LoadTable(f);
    }
};

TEST_F(MdlTexMaterial, StageTexture) {
    Geometry geo(OneMaterial({{0}}));
    HGrTexture slots[6] = {};
    slots[2] = geo.textures[3];
    const HGrTexture missing = MdlTexGetDefaults()->missing;
    static const struct {
        uint32_t ref, kind;
        int want;  // texture index, 4 the slot texture, -1 missing
    } kCases[] = {{1, 6, 1}, {0x81, 6, 1}, {4, 6, -1}, {0x7F, 2, -1}, {1, 2, 4}, {1, 0x22, 4}, {1, 3, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.ref << " " << c.kind);
        HGrTexture want = c.want < 0 ? missing : c.want == 4 ? slots[2] : geo.textures[c.want];
        EXPECT_EQ(want, MdlStageTexture(c.ref, c.kind, geo.textures, 4, slots));
    }
    // Without slots, kind 2 falls back to the geometry's texture.
    EXPECT_EQ(geo.textures[1], MdlStageTexture(1, 2, geo.textures, 4, nullptr));
}

// Sort order 11 and an additive first stage take no effect; others do.
TEST_F(MdlTexMaterial, EffectStagesAndWhoGetsThem) {
    // Second source 0 here, so both effect stages take the table's green solid.
    const MdlEffectTable* table = TwoStageEffect(0, 0);
    const HGrTexture green = table->solids[0];
    static const struct {
        const char* what;
        uint8_t sort;
        uint32_t firstOp;
        bool appended;
    } kCases[] = {{"sort order 0", kSort0, 0, true},
                  {"sort order 11", kSort11, 0, false},
                  {"first op 3", kSort0, 3, false},
                  {"first op 4", kSort0, 4, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // First stage: file flags 2|8 become 0x0A, on texture 1; second: op 13 with flags 1|20
        // becoming 0x21, on set 1 and texture 2.
        Geometry geo(OneMaterial({{c.firstOp, kFile2 | kFile8, 0, 0, 1}, {13, kFile1 | kFile20, 1, 0, 2}}, c.sort));
        uint32_t result = 0;
        // Key 0x20, parameter 0 and material flags 0x4; the effect's result flags land in result.
        HGrMaterial got = MdlBuildStageMaterial(geo.source, geo.g.materialsA[0], 0, 0x20, table, 0, 0x4, &result);
        Expect e{{geo.textures[1], geo.textures[2]}, {c.firstOp, 13}, {0x0A, 0x21}, {0, 1}, {0, 0}};
        // Appended stages follow the material's own: green, op 13, flags 0x22, coordinate sets 0
        // and 1.
        if (c.appended) {
            e.textures.insert(e.textures.end(), {green, green});
            e.ops.insert(e.ops.end(), {13, 13});
            e.flags.insert(e.flags.end(), {0x22, 0x22});
            e.uv.insert(e.uv.end(), {0, 1});
            e.params.insert(e.params.end(), {0, 0});
        }
        // Stored sort 8 builds as sort 11; the other cases keep sort 0.
        ExpectSame(e.Create(0x4, c.sort == kSort11 ? 11 : 0), got);
    }
}

// A stage of no texture cannot stand in an op material: logged, and the
// effect-missing material.
TEST_F(MdlTexMaterial, AnEffectStageWithoutTextureGivesTheEffectMissingMaterial) {
    const MdlEffectTable* table = TwoStageEffect();
    // The table's second effect stage has source 2 and so no texture, which makes the whole
    // material fail.
    Geometry geo(OneMaterial({{0, kFile2 | kFile8}}));
    uint32_t result = 0;
    MdlTestLog log;
    ExpectMissing(MdlBuildStageMaterial(geo.source, geo.g.materialsA[0], 0, 0x20, table, 0, 0, &result));
    EXPECT_EQ(1, log.Count(L"MdlBuildStageMaterial(): the material cannot be made", 2));
}

TEST_F(MdlTexMaterial, AppendedStagesStopAtSixteen) {
    AmetFile f;
    f.byId = true;
    // Three stages, stored ops 6, 7, 6 (13, 14, 13); record flag 0x2 gives result 0x800 and hands
    // each stage the caller's parameter, as RecordFlagsGiveParametersAndResultFlags shows.
    f.effects = {{0x20, 0x2, {{6, 0, 0, 0x000A, 0}, {7, 0, 0, 0x0005, 1}, {6, 0, 0, 0, 2}}}};
    f.colours = {0xFF00FF00};
    const MdlEffectTable* table = LoadTable(f);
    static const struct {
        uint32_t start, end;
    } kCases[] = {{0, 3}, {12, 15}, {13, 16}, {14, 16}, {15, 16}, {16, 16}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start);
        HGrTexture textures[16] = {};
        uint32_t ops[16] = {}, flags[16] = {}, uv[16] = {}, params[16] = {};
        uint32_t n = c.start, result = 0;
        const uint8_t* record = nullptr;
        ASSERT_TRUE(MdlEffectAppendStages(table, 0x20, &n, textures, ops, flags, uv, params, 5, &result, &record));
        EXPECT_EQ(c.end, n);
        EXPECT_EQ(0x800u, result);
        static const uint32_t kOps[] = {13, 14, 13}, kFlags[] = {0x22, 0x09, 0};
        // Each appended stage takes the green solid, the effect's op and flags, a coordinate set
        // equal to its place in the effect, and parameter 5.
        for (uint32_t i = c.start; i < c.end; ++i) {
            EXPECT_EQ(table->solids[0], textures[i]);
            EXPECT_EQ(kOps[i - c.start], ops[i]);
            EXPECT_EQ(kFlags[i - c.start], flags[i]);
            EXPECT_EQ(i - c.start, uv[i]);
            EXPECT_EQ(5u, params[i]);
        }
    }

    // A 15-stage material with the 3-stage effect keeps one effect stage.
    std::vector<Stage> stages(15, Stage{13, kFile2 | kFile8, 0, 0, 0});
    stages[0].op = 0;
    Geometry geo(OneMaterial(stages));
    uint32_t result = 0;
    HGrMaterial got = MdlBuildStageMaterial(geo.source, geo.g.materialsA[0], 0, 0x20, table, 7, 0, &result);
    Expect e;
    for (uint32_t i = 0; i < 15; ++i) {
        e.textures.push_back(geo.textures[0]);
        e.ops.push_back(i ? 13 : 0);
        e.flags.push_back(0x0A);
        e.uv.push_back(0);
        e.params.push_back(0);
    }
    e.textures.push_back(table->solids[0]);
    e.ops.push_back(13);
    e.flags.push_back(0x22);
    e.uv.push_back(0);
    e.params.push_back(7);
    ExpectSame(e.Create(0, 0), got);
    EXPECT_EQ(0x800u, result);
}

TEST_F(MdlTexMaterial, RecordFlagsGiveParametersAndResultFlags) {
    static const struct {
        uint32_t flags, param, result;
    } kCases[] = {{0, 0, 0}, {1, 0, 0x1000}, {2, 9, 0x800}, {3, 9, 0x1800}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        const MdlEffectTable* table = TwoStageEffect(c.flags);
        HGrTexture textures[16] = {};
        uint32_t ops[16] = {}, flags[16] = {}, uv[16] = {}, params[16] = {};
        // Starts at 0x4 to show the result flags are ORed in rather than stored over it.
        uint32_t n = 0, result = 0x4;
        const uint8_t* record = nullptr;
        ASSERT_TRUE(MdlEffectAppendStages(table, 0x20, &n, textures, ops, flags, uv, params, 9, &result, &record));
        EXPECT_EQ(2u, n);
        EXPECT_EQ(c.param, params[0]);
        EXPECT_EQ(c.param, params[1]);
        EXPECT_EQ(nullptr, textures[1]);  // source kind 2
        EXPECT_EQ(c.result | 0x4, result);
        // The record out-parameter points at the effect record itself.
        EXPECT_EQ(AmetFindEffect(table->header, 0x20), record);
        // An unknown key makes the call return false.
        EXPECT_FALSE(MdlEffectAppendStages(table, 0x21, &n, textures, ops, flags, uv, params, 9, &result, &record));
    }
}

TEST_F(MdlTexMaterial, MissingEffectsGiveTheEffectMissingMaterial) {
    Geometry geo(OneMaterial({{0, kFile2 | kFile8}}));
    uint32_t result = 0;
    // The by-id table has no entry for these keys: each logs once at level 1, and a null table
    // gives the same material.
    for (uint32_t key : {1u, 0x20u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(key);
        MdlTestLog log;
        ExpectMissing(MdlBuildStageMaterial(geo.source, geo.g.materialsA[0], 0, key,
                                            MdlEffectTableGet(kMdlEffectTableById), 0, 0, &result));
        char text[64];
        snprintf(text, sizeof text, "no effect found for 0x%x", key);
        EXPECT_EQ(1, log.Count(std::wstring(text, text + strlen(text)).c_str(), 1));
        ExpectMissing(MdlBuildStageMaterial(geo.source, geo.g.materialsA[0], 0, key, nullptr, 0, 0, &result));
    }
    // A loaded table without the key.
    const MdlEffectTable* table = TwoStageEffect();
    MdlTestLog log;
    ExpectMissing(MdlBuildStageMaterial(geo.source, geo.g.materialsA[0], 0, 0x21, table, 0, 0, &result));
    EXPECT_EQ(1, log.Count(L"no effect found for 0x21", 1));
}

TEST_F(MdlTexMaterial, LightingModeOneSwapsTheLitFlag) {
    Geometry geo(OneMaterial({{0, kFile2 | kFile20}, {13, kFile2 | kFile8, 0, 0, 1}}));
    uint32_t result = 0;
    // Mode 0: the lit first stage keeps 0x22 and no material flag is added.
    Expect mode0{{geo.textures[0], geo.textures[1]}, {0, 13}, {0x22, 0x0A}, {0, 0}, {0, 0}};
    ExpectSame(mode0.Create(0, 0), MdlBuildStageMaterial(geo.source, geo.g.materialsA[0], 0, 0, nullptr, 0, 0,
                                                         &result));
    ModelSetLightingMode(1);
    Expect mode1 = mode0;
    // Mode 1 turns 0x22 into 0x24 and adds material flag 0x2000.
    mode1.flags = {0x24, 0x0A};
    ExpectSame(mode1.Create(0x2000, 0), MdlBuildStageMaterial(geo.source, geo.g.materialsA[0], 0, 0, nullptr, 0, 0,
                                                              &result));
    // Nothing to change: no 0x2000.
    const uint32_t op = 13, flags = 0x0A;
    HGrTexture t = geo.textures[0];
    ExpectSame(GrMaterialCreate(1, &t, &op, &flags, nullptr, nullptr, 0, 0),
               MdlMaterialCreate(1, &t, &op, &flags, nullptr, nullptr, 0, 0));
}

TEST_F(MdlTexMaterial, MaterialLoadFlagsAndFailure) {
    HGrTexture t = MdlTexGetDefaults()->white;
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ModelSetLightingMode(mode);
        // The file flags 0x80 come back with 0x4000 added in mode 0 only.
        HGrMaterial m = Keep(MdlMaterialLoad(nullptr, Path(L"a.amat").c_str(), 1, &t, 0, nullptr, 0x80));
        ASSERT_TRUE(m);
        GrMaterialInfo info{};
        GrMaterialGetInfo(m, &info);
        EXPECT_EQ(mode ? 0x80u : 0x4080u, info.materialFlags);
    }
    // A material that cannot be made: logged, and the effect-missing one.
    HGrTexture none = nullptr;
    MdlTestLog log;
    ExpectMissing(MdlMaterialLoad(nullptr, Path(L"a.amat").c_str(), 1, &none, 0, nullptr, 0));
    EXPECT_EQ(1, log.Count(L"MdlMaterialLoad(): material file", 2));
}

TEST_F(MdlTexMaterial, ResolvePath) {
    wchar_t buffer[kPathMax];
    // Relative names resolve against the model's folder and come out lower-case, with .. stepping
    // up one folder; rooted and drive names leave the caller's pointer untouched.
    static const struct {
        const wchar_t *name, *model, *want;
    } kCases[] = {
        {L"Mat\\A.amat", L"C:\\Game\\Models\\M.mdl", L"c:\\game\\models\\mat\\a.amat"},
        {L"..\\Mat\\A.amat", L"C:\\Game\\Models\\M.mdl", L"c:\\game\\mat\\a.amat"},
        {L"\\Mat\\A.amat", L"C:\\Game\\Models\\M.mdl", nullptr},
        {L"D:\\A.amat", L"C:\\Game\\Models\\M.mdl", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.name);
        const wchar_t* name = c.name;
        // name is repointed into buffer when resolved; otherwise it keeps the caller's pointer.
        MdlResolvePath(&name, c.model, buffer, kPathMax);
        if (c.want)
            EXPECT_STREQ(c.want, name);
        else
            EXPECT_EQ(c.name, name);
    }
    // A model given by file id leaves the name as it is.
    wchar_t id[4];
    FileIdToName(0x1234, id);
    const wchar_t* name = L"Mat\\A.amat";
    MdlResolvePath(&name, id, buffer, kPathMax);
    EXPECT_STREQ(L"Mat\\A.amat", name);
    // A name given by file id stays that file's, for a model of a path and
    // for a composite's geometry (named by the empty string).
    for (const wchar_t* model : {L"C:\\Game\\Models\\M.mdl", L""}) {
        SCOPED_TRACE(testing::Message() << model);
        name = id;
        MdlResolvePath(&name, model, buffer, kPathMax);
        // The same pointer, not just the same text.
        EXPECT_EQ(id, name);
    }
}

// Two textures without pixel shaders: one stage of the second texture.
TEST_F(MdlTexMaterial, SpecialBlendWithoutPixelShadersDrawsTheSecondTexture) {
    SetFeatures(0x200);
    // Sort code 2 and blend 1 make two textures a special blend; with only 0x200 set it becomes
    // one pass of one stage drawing texture 1, with op 14 for colour and alpha.
    Geometry geo(OneMaterial({{0, kFile2 | kFile8, 0, 0, 0}, {13, kFile2 | kFile8, 0, 0, 1}}, kSort2, 1));
    uint32_t result = 0;
    StagedExpect e{{0}, {1}, {geo.textures[1]}, {0x603}, {14}, {14}, {0x0A}, {0}, {0}};
    ExpectSame(e.Create(0x8, 2), MdlBuildStageMaterial(geo.source, geo.g.materialsA[0], 0, 0, nullptr, 0, 0x8,
                                                       &result));
    // Read from coordinate set 1 alone, the stage form would leave set 0
    // unused, which the graphics layer does not take: the standard build.
    Geometry gap(OneMaterial({{0, kFile2 | kFile8, 0, 0, 0}, {13, kFile2 | kFile8, 1, 0, 1}}, kSort2, 1));
    MdlTestLog log;
    // The standard build keeps both stages as stored, at material flags 0x8 and sort 2.
    Expect standard{{gap.textures[0], gap.textures[1]}, {0, 13}, {0x0A, 0x0A}, {0, 1}, {0, 0}};
    ExpectSame(standard.Create(0x8, 2), MdlBuildStageMaterial(gap.source, gap.g.materialsA[0], 0, 0, nullptr, 0, 0x8,
                                                              &result));
    EXPECT_EQ(1, log.Count(L"MdlBuildStagedBlendMaterial(): the stages' coordinate sets leave a gap", 2));
}

// The staged fallback row by row, with T (record flag bit 0) and M (the
// lighting mode's modulate).
TEST_F(MdlTexMaterial, StagedBlendTable) {
    Geometry geo(OneMaterial({{0}}));
    HGrTexture t[5] = {geo.textures[0], geo.textures[1], geo.textures[2], geo.textures[3], geo.textures[0]};
    // Five entries so that n 5 can be passed; the checks below show its fifth stage goes unused.
    const uint32_t f[5] = {0x09, 0x0A, 0x21, 0x22, 0x09};
    const uint32_t u[5] = {0, 0, 1, 2, 0}, p[5] = {0, 0, 0, 0, 0};
    const int32_t su[4] = {0, 0, 1, 2};
    AmetFile file;
    file.byId = true;
    // Effect 0x20 has record flag 1 (T set) and 0x21 has 0; the build reads T from whichever
    // record it is given.
    file.effects = {{0x20, 1, {}}, {0x21, 0, {}}};
    const MdlEffectTable* table = LoadTable(file);
    const uint8_t* tinted = AmetFindEffect(table->header, 0x20);
    const uint8_t* plain = AmetFindEffect(table->header, 0x21);
    static const struct {
        const char* what;
        uint32_t n, op2, op3, sort, mode;
        bool tint, translucent;
    } kCases[] = {
        {"n 2, sort 2", 2, 0, 0, 2, 0, false, false},
        {"n 2, translucent", 2, 0, 0, 2, 0, false, true},
        {"n 3", 3, 13, 0, 0, 0, false, false},
        {"n 3, op 3, T, mode 1", 3, 3, 0, 2, 1, true, false},
        {"n 3, op 7", 3, 7, 0, 0, 0, false, false},
        {"n 4", 4, 13, 7, 0, 0, false, false},
        {"n 4, ops 3 and 3, T, mode 1", 4, 3, 3, 0, 1, true, false},
        {"n 5 as n 4", 5, 13, 7, 0, 0, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ModelSetLightingMode(c.mode);
        const uint32_t ops[5] = {0, 13, c.op2, c.op3, 13};
        // B: blend 0 for an opaque sort 2 material, 7 otherwise; M: colour op 14 in lighting mode
        // 1, 13 in mode 0.
        const uint32_t B = c.sort == 2 && !c.translucent ? 0 : 7, M = c.mode ? 14 : 13;
        // A pass's blend takes op 3 as 4; the alpha op is 21 for op 7 and 16 otherwise.
        auto passOp = [](uint32_t op) { return op == 3 ? 4u : op; };
        auto A = [](uint32_t op) { return op == 7 ? 21u : 16u; };
        StagedExpect e;
        // n 2: one pass drawing texture 1 alone.
        if (c.n == 2) {
            e = {{B}, {1}, {t[1]}, {0x603}, {14}, {14}, {f[1]}, {su[1]}, {0}};
        } else if (c.n == 3) {
            e = {{B, passOp(c.op2)},
                 {1, 2},
                 {t[1], t[2], t[1]},
                 {0xC03, c.tint ? 0x303u : 3u, 2},
                 {M, c.tint ? 13u : 0u, 16},
                 {14, A(c.op2), 14},
                 {f[1], f[2] | 0x80000, f[1] | 0x80000},
                 {su[1], su[2], su[1]},
                 {0, 0, 0}};
        } else {
            e = {{B, passOp(c.op2), passOp(c.op3)},
                 {1, 2, 2},
                 {t[1], t[2], t[1], t[3], t[1]},
                 {0xC03, 3, 2, c.tint ? 0x303u : 3u, 2},
                 {M, 0, 16, c.tint ? 13u : 0u, 16},
                 {14, A(c.op2), 14, A(c.op3), 14},
                 {f[1], f[2] | 0x80000, f[1] | 0x80000, f[3] | 0x80000, f[1] | 0x80000},
                 {su[1], su[2], su[1], su[3], su[1]},
                 {0, 0, 0, 0, 0}};
        }
        ExpectSame(e.Create(0x40, c.sort),
                   MdlBuildStagedBlendMaterial(c.n, t, ops, f, u, p, 0x40, c.sort, c.tint ? tinted : plain,
                                               c.translucent));
    }
    // One texture is too few: no material is made.
    EXPECT_EQ(nullptr, MdlBuildStagedBlendMaterial(1, t, f, f, u, p, 0, 0, nullptr, false));
}

// The device settings choose program, built-in or staged materials.
TEST_F(MdlTexMaterial, SpecialBlendDeviceCases) {
    Geometry geo(OneMaterial({{0}}));
    HGrTexture t[3] = {geo.textures[0], geo.textures[1], geo.textures[2]};
    const uint32_t f[3] = {0x0A, 0x0A, 0x0A}, u[3] = {0, 0, 1}, p[3] = {0, 0, 0};
    const int32_t su[3] = {0, 0, 1};
    const uint32_t ops2[3] = {0, 13, 0}, ops3[3] = {0, 13, 14};

    // Program materials: both bits and two textures.
    SetFeatures(0x8200);
    for (uint32_t sort : {2u, 0u}) {
        SCOPED_TRACE(sort);
        const HGrMaterialProgram program = MdlTexGetDefaults()->startProgram;
        const uint32_t count = 2, blend = sort == 2 ? 0 : 7;
        ExpectSame(GrMaterialCreateFromPrograms(1, &program, nullptr, &count, t, f, su, su, &blend, 0x1800040, sort),
                   MdlBuildSpecialBlendMaterial(2, t, ops2, f, u, u, 0x40, sort, nullptr, false));
    }
    // Three textures with 0x200: no program case, the staged form.
    ExpectSame(MdlBuildStagedBlendMaterial(3, t, ops3, f, u, p, 0, 0, nullptr, false),
               MdlBuildSpecialBlendMaterial(3, t, ops3, f, u, p, 0, 0, nullptr, false));
    // ... translucent: blend 7.
    {
        const HGrMaterialProgram program = MdlTexGetDefaults()->startProgram;
        const uint32_t count = 2, blend = 7;
        ExpectSame(GrMaterialCreateFromPrograms(1, &program, nullptr, &count, t, f, su, su, &blend, 0x1800000, 2),
                   MdlBuildSpecialBlendMaterial(2, t, ops2, f, u, u, 0, 2, nullptr, true));
    }

    // Built-in pixel-shader materials without 0x200.
    SetFeatures(0x8000);
    static const struct {
        const char* what;
        uint32_t n, sort, mode, builtin;
        bool translucent;
    } kCases[] = {
        {"opaque, mode 0", 2, 2, 0, 2, false}, {"opaque, mode 1", 2, 2, 1, 2, false},
        {"sort 0", 2, 0, 0, 1, false},         {"translucent", 2, 2, 1, 1, true},
        {"three, mode 1", 3, 0, 1, 3, false},
    };
    // Opaque sort 2 uses built-in 2 in either mode; sort 0 or translucent uses built-in 1; three
    // textures in mode 1 with a third op of 14 use built-in 3. The built-in's bytes come from the
    // lighting mode too.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ModelSetLightingMode(c.mode);
        uint32_t size = 0;
        const uint8_t* data = MdlBuiltinMaterial(c.builtin, c.mode, &size);
        ExpectSame(GrMaterialCreateCompiled(size, data, c.n, t, 0, nullptr, 0x40),
                   MdlBuildSpecialBlendMaterial(c.n, t, c.n == 3 ? ops3 : ops2, f, u, p, 0x40, c.sort, nullptr,
                                                c.translucent));
    }
    // Three textures in mode 0, or a third op other than 14: the staged form.
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ModelSetLightingMode(mode);
        // Mode 0 with a third op of 14, and mode 1 with a third op of 0, both fall to the staged
        // form.
        const uint32_t* ops = mode ? ops2 : ops3;
        ExpectSame(MdlBuildStagedBlendMaterial(3, t, ops, f, u, p, 0, 0, nullptr, false),
                   MdlBuildSpecialBlendMaterial(3, t, ops, f, u, p, 0, 0, nullptr, false));
    }
}

// Each built-in material is a valid shader chunk with the model colour.
TEST_F(MdlTexMaterial, BuiltinMaterialsAreValid) {
    static const struct {
        uint32_t which, mode, textures;
    } kCases[] = {{1, 0, 2}, {1, 1, 2}, {2, 0, 2}, {2, 1, 2}, {3, 1, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.which << " " << c.mode);
        uint32_t size = 0;
        const uint8_t* data = MdlBuiltinMaterial(c.which, c.mode, &size);
        ASSERT_TRUE(data);
        ASSERT_GT(size, 8u);
        // Each begins with the eight header bytes compared here and holds a DX9S chunk that passes
        // the shader check.
        EXPECT_EQ(0, memcmp(data, "AMAT\x04\0\0\0", 8));
        const void* chunk = GrMatFindChunk(size, data, GrMatChunkTag('D', 'X', '9', 'S'));
        ASSERT_TRUE(chunk);
        EXPECT_TRUE(Dx9ShaderChunkCheck(chunk, 1));
        std::string bytes(reinterpret_cast<const char*>(data), size);
        // The names are searched with their terminating zero, so a longer name that contains them
        // does not match.
        EXPECT_NE(std::string::npos, bytes.find(std::string("grModelColor\0", 13)));
        EXPECT_NE(std::string::npos, bytes.find(std::string("high\0", 5)));
        // Made with white textures; validity shows the graphics layer accepts the chunk.
        HGrTexture t[3] = {MdlTexGetDefaults()->white, MdlTexGetDefaults()->white, MdlTexGetDefaults()->white};
        HGrMaterial m = Keep(GrMaterialCreateCompiled(size, data, c.textures, t, 0, nullptr, 0));
        ASSERT_TRUE(m);
        EXPECT_EQ(1u, GrMaterialIsValid(m));
    }
}

// The translucent rules in order; a device refusal falls through.
// A device that holds nothing (asked first, before the shaders were ever
// sent): the layered and two-stage rules give way, down to the standard build.
TEST_F(MdlTexMaterial, TranslucentRulesFallThroughADeviceRefusal) {
    // Coordinate sets of their own: shaders no other test sends.
    Geometry refused(OneMaterial({{0, kFile1 | kFile8, 1}, {5, kFile2 | kFile20, 0, 0, 1}}, kSort11));
    Geometry layered(OneMaterial({{0, kFile1 | kFile8, 1}, {13, kFile2 | kFile8, 0, 0, 1}}, kSort2));
    // While backEnd lives, every packet is answered unsupported, so each rule that needs the
    // device's acceptance is refused.
    GrBackEndDouble backEnd;
    backEnd.answer = [](uint32_t, const std::vector<GrBackEndDouble::Packet>&, uint32_t* result) {
        *result = kGrResultUnsupported;
        return true;
    };
    {
        SCOPED_TRACE("refused");
        // Falls through to the standard build: stages as stored (file flags 1|8 as 0x09 on set 1)
        // at sort 11.
        Expect e{{refused.textures[0], refused.textures[1]}, {0, 5}, {0x09, 0x22}, {1, 0}, {0, 0}};
        ExpectSame(e.Create(0, 11), MdlBuildTranslucentMaterial(refused.source, refused.g.materialsA[0], 0, 0));
    }
    {
        SCOPED_TRACE("layered refused");
        // The layered rule is refused too, leaving the standard build at sort 2.
        Expect e{{layered.textures[0], layered.textures[1]}, {0, 13}, {0x09, 0x0A}, {1, 0}, {0, 0}};
        ExpectSame(e.Create(0, 2), MdlBuildTranslucentMaterial(layered.source, layered.g.materialsA[0], 0, 0));
    }
}

TEST_F(MdlTexMaterial, TranslucentRules) {
    // a. Layered.
    {
        SCOPED_TRACE("a");
        // Layered: a lit first stage, a second on set 1 and a third; the result is one pass of
        // blend 7 over the first two textures, flags masked by 0xFFFBFF84, sort 11 and material
        // flags 0x4.
        Geometry geo(OneMaterial({{0, kFile2 | kFile20}, {13, kFile1 | kFile8, 1, 0, 1}, {13, 0x0010 | 0x000A, 0, 0, 2}},
                                 kSort0));
        const uint32_t M = 13;
        StagedExpect e{{7},
                       {2},
                       {geo.textures[0], geo.textures[1]},
                       {0x601 | 0x20, 1},
                       {M, 13},
                       {13, 16},
                       {0x22 & 0xFFFBFF84, 0x09 & 0xFFFBFF84},
                       {0, 1},
                       {0, 0}};
        ExpectSame(e.Create(0x4, 11), MdlBuildTranslucentMaterial(geo.source, geo.g.materialsA[0], 0, 0x4));
    }
    {
        SCOPED_TRACE("a, sort 15");
        // Sort order 15 for an additive-ish first op; no lit stage.
        Geometry geo(OneMaterial({{7, kFile1 | kFile8}, {14, kFile2 | kFile8, 1, 0, 1}}, kSort0));
        StagedExpect e{{7}, {2}, {geo.textures[0], geo.textures[1]}, {0x201 | 2, 1}, {0, 14}, {13, 16},
                       {0x09 & 0xFFFBFF84, 0x0A & 0xFFFBFF84}, {0, 1}, {0, 0}};
        ExpectSame(e.Create(0, 15), MdlBuildTranslucentMaterial(geo.source, geo.g.materialsA[0], 0, 0));
    }
    // b. Two-stage: ops (0, 5) and a lit second stage.
    Geometry two(OneMaterial({{0, kFile1 | kFile8}, {5, kFile2 | kFile20, 1, 0, 1}}, kSort11));
    {
        SCOPED_TRACE("b");
        StagedExpect e{{7}, {2}, {two.textures[1], two.textures[0]}, {0xC03, 9}, {13, 19}, {0, 0},
                       {0x22 & 0xFFFFFF84, 0x09 & 0xFFFFFF84}, {1, 0}, {0, 0}};
        ExpectSame(e.Create(0, 15), MdlBuildTranslucentMaterial(two.source, two.g.materialsA[0], 0, 0));
    }
    // c. Additive: every op 4, flags | 0x12, straight through GrMaterialCreate.
    Geometry additive(OneMaterial({{3, 0}, {3, 0, 1, 0, 1}}, kSort0));
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ModelSetLightingMode(mode);
        Expect e{{additive.textures[0], additive.textures[1]}, {4, 4}, {0x12, 0x12}, {0, 1}, {0, 0}};
        ExpectSame(e.Create(0, 11), MdlBuildTranslucentMaterial(additive.source, additive.g.materialsA[0], 0, 0));
    }
    // Back to mode 0 so the standard case below builds in it.
    ModelSetLightingMode(0);
    // d. The standard build.
    Geometry standard(OneMaterial({{5, kFile2 | kFile8}}, kSort2));
    {
        SCOPED_TRACE("d");
        Expect e{{standard.textures[0]}, {5}, {0x0A}, {0}, {0}};
        ExpectSame(e.Create(0x4, 2), MdlBuildTranslucentMaterial(standard.source, standard.g.materialsA[0], 0, 0x4));
    }

}

TEST_F(MdlTexMaterial, AddedStage) {
    const HGrTexture black = MdlTexGetDefaults()->transparentBlack, white = MdlTexGetDefaults()->white;
    // Both stages are kept and a transparent black stage is appended with op 1, no flags and
    // coordinate set -1; the material flags gain 0x10.
    Geometry geo(OneMaterial({{13, kFile2 | kFile8, 1, 0, 0}, {14, kFile1 | kFile8, 0, 0, 1}}, kSort2));
    Expect e{{geo.textures[0], geo.textures[1], black}, {13, 14, 1}, {0x0A, 0x09, 0}, {1, 0, -1}, {0, 0, 0}};
    ExpectSame(e.Create(0x14, 0), MdlBuildAddedStageMaterial(geo.source, geo.g.materialsA[0], 0, 0x4));

    // With a first op of 0 the result is one white stage that keeps the first stage's flags and
    // set 1.
    Geometry first0(OneMaterial({{0, kFile2 | kFile8, 1, 0, 0}, {14, kFile1 | kFile8, 0, 0, 1}}, kSort2));
    Expect w{{white}, {0}, {0x0A}, {1}, {0}};
    ExpectSame(w.Create(0x10, 0), MdlBuildAddedStageMaterial(first0.source, first0.g.materialsA[0], 0, 0));
}

TEST_F(MdlTexMaterial, MipTint) {
    HGrTexture tints[4];
    for (int i = 0; i < 4; ++i)
        tints[i] = Keep(GrBuildSolidTextureDefault(0xFF000000 | uint32_t(0x11 * (i + 1))));
    // Texture references 2 and 3 select tints[2] and tints[3], and each stage's flags gain
    // 0x10000.
    Geometry geo(OneMaterial({{0, kFile2 | kFile8, 0, 0, 2}, {13, kFile1 | kFile8, 1, 0, 3}}, kSort2));
    HGrTexture slots[6] = {geo.textures[0], geo.textures[0], geo.textures[0], geo.textures[0], geo.textures[0],
                           geo.textures[0]};
    geo.source.slots = slots;  // the tints stand for the geometry's own textures
    Expect e{{tints[2], tints[3]}, {0, 13}, {0x1000A, 0x10009}, {0, 1}, {0, 0}};
    ExpectSame(e.Create(0, 2), MdlBuildMipTintMaterial(geo.source, geo.g.materialsA[0], 0, tints));
    // A texture index past the geometry's textures: the missing-texture default.
    geo.source.textureCount = 3;
    e.textures[1] = MdlTexGetDefaults()->missing;
    ExpectSame(e.Create(0, 2), MdlBuildMipTintMaterial(geo.source, geo.g.materialsA[0], 0, tints));
}

// Defined below, after the mip-tint binary test that uses them.
MdlGeometry BinaryGeometry();
std::wstring FileName(HGrMaterial m);
std::vector<uint32_t> TextureIds(HGrMaterial material);

TEST_F(MdlTexMaterial, MipTintBinary) {
    HGrTexture tints[4];
    for (int i = 0; i < 4; ++i)
        tints[i] = Keep(GrBuildSolidTextureDefault(0xFF000000 | uint32_t(0x11 * (i + 1))));
    std::wstring model = Path(L"Models\\Thing.mdl");
    Geometry geo(BinaryGeometry(), model.c_str());
    geo.SetFiles({L"Mat\\Skin.amat"});
    ModelSetLightingMode(1);
    // In lighting mode 1 the binary material keeps its file, resolved beside the model and
    // lower-cased, while its stage textures (references 1 and 3) become tints[1] and tints[3].
    HGrMaterial m = Keep(MdlBuildMipTintBinaryMaterial(geo.source, geo.g.materialsB[0], 0, 0, tints));
    ASSERT_TRUE(m);
    std::wstring want = Path(L"models\\mat\\skin.amat");
    for (wchar_t& c : want)
        c = towlower(c);
    EXPECT_EQ(want, FileName(m));
    EXPECT_EQ((std::vector<uint32_t>{GrTextureGetDataId(tints[1]), GrTextureGetDataId(tints[3])}), TextureIds(m));
}

// ---- Binary materials ----

MdlGeometry BinaryGeometry() {
    // One binary material named by material file 0, with two stage textures (references 1 and 3)
    // and one constant.
    MdlGeometry m;
    MdlMaterialB b;
    b.nameIndex = 0;
    b.texCount = 2;
    b.constCount = 1;
    m.materialsB = {b};
    MdlStageB s0, s1;
    s0.texRef = 1;
    s1.texRef = 3;
    m.stagesB = {s0, s1};
    m.constants = {{0x77, 1}};
    return m;
}

std::wstring FileName(HGrMaterial m) {
    // The file name the compiled shader data carries, or empty when it has none.
    auto* shader = static_cast<GrMatCompiledShader*>(GrMaterialFromHandle(m)->shader);
    const wchar_t* name = GrMatFileDataName(shader->data);
    return name ? name : L"";
}

std::vector<uint32_t> TextureIds(HGrMaterial material) {
    GrMaterialInfo info{};
    GrMaterialGetInfo(material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    // Asks the device callbacks for the ids in the material's texture set.
    GrDdiGetCallbacks()->materialGetTextureIds(info.textureSetId, &count, &ids);
    return std::vector<uint32_t>(ids, ids + count);
}

TEST_F(MdlTexMaterial, BinaryWithoutEffect) {
    std::wstring model = Path(L"Models\\Thing.mdl");
    Geometry geo(BinaryGeometry(), model.c_str());
    geo.SetFiles({L"Mat\\Skin.amat"});
    // Set non-null first so the test sees the call clear it when no effect table is given.
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(1);
    HGrMaterial m = Keep(MdlBuildBinaryMaterial(geo.source, geo.g.materialsB[0], 0, 0, 0x4, 0, nullptr, &entry));
    ASSERT_TRUE(m);
    EXPECT_EQ(nullptr, entry);
    std::wstring want = Path(L"models\\mat\\skin.amat");
    for (wchar_t& c : want)
        c = towlower(c);
    EXPECT_EQ(want, FileName(m));
    EXPECT_EQ((std::vector<uint32_t>{GrTextureGetDataId(geo.textures[1]), GrTextureGetDataId(geo.textures[3])}),
              TextureIds(m));
    GrMaterialInfo info{};
    GrMaterialGetInfo(m, &info);
    // Material flags 0x4 come back with 0x4000 added.
    EXPECT_EQ(0x4004u, info.materialFlags);
}

// A real material file beside the model: found through the model's folder
// and valid with the textures the record gives it.
TEST_F(MdlTexMaterial, BinaryLoadsTheFileBesideTheModel) {
    // A header plus a GRMT chunk of two sets and two textures, written where Mat\Skin.amat
    // resolves from Models\Thing.mdl.
    MatFile::Grmt grmt;
    grmt.sets = 2;
    grmt.textures = 2;
    std::string file = MatFile::Header() + MatFile::Chunk("GRMT", MatFile::GrmtBody(grmt));
    CreateDirectoryW(Path(L"models").c_str(), nullptr);
    CreateDirectoryW(Path(L"models\\mat").c_str(), nullptr);
    std::ofstream(Path(L"models\\mat\\skin.amat").c_str(), std::ios::binary).write(file.data(),
                                                                                     std::streamsize(file.size()));
    std::wstring model = Path(L"Models\\Thing.mdl");
    Geometry geo(BinaryGeometry(), model.c_str());
    geo.SetFiles({L"Mat\\Skin.amat"});
    const uint8_t* entry = nullptr;
    HGrMaterial m = Keep(MdlBuildBinaryMaterial(geo.source, geo.g.materialsB[0], 0, 0, 0, 0, nullptr, &entry));
    ASSERT_TRUE(m);
    EXPECT_EQ(1u, GrMaterialIsValid(m));
    // A file that is not there: the material is made, and never drawn.
    geo.SetFiles({L"Mat\\None.amat"});
    HGrMaterial none = Keep(MdlBuildBinaryMaterial(geo.source, geo.g.materialsB[0], 0, 0, 0, 0, nullptr, &entry));
    ASSERT_TRUE(none);
    EXPECT_EQ(0u, GrMaterialIsValid(none));
}

TEST_F(MdlTexMaterial, BinaryByName) {
    // The art root is the test folder, so the model below it can get an effect key from its path.
    SetEnvironmentVariableW(L"ArtRoot", dir.c_str());
    AmetFile f;
    f.effects = {{0x20, 0, {}}};
    f.textureNames = {L"fx\\frost.dds"};
    f.materialNames = {L"models\\mat\\a.amat", L"models\\mat\\empty.amat"};
    AmetEntry a, empty;
    a.materialName = L"fx\\Cold.amat";
    // The entry replaces a.amat by fx\Cold.amat under the art root; its two texture pairs give, as
    // the expected ids show, the material's own second texture and then the table's first texture.
    a.textures = {{2, 1}, {1, 0}};
    f.entries = {{a, empty}};
    const MdlEffectTable* table = LoadTable(f);
    std::wstring model = dir + L"Models\\M.mdl";
    Geometry geo(BinaryGeometry(), model.c_str());
    geo.SetFiles({L"Mat\\A.amat"});
    const uint8_t* entry = nullptr;
    HGrMaterial m = Keep(MdlBuildBinaryMaterial(geo.source, geo.g.materialsB[0], 0, 0, 0, 0x20, table, &entry));
    ASSERT_TRUE(m);
    EXPECT_EQ(dir + L"fx\\Cold.amat", FileName(m));
    // entry is set to the table's entry for the resolved, lower-cased name.
    const uint8_t* want = AmetFindEntryByName(table->header, 0, L"models\\mat\\a.amat");
    ASSERT_TRUE(want);
    EXPECT_EQ(want, entry);
    EXPECT_EQ((std::vector<uint32_t>{GrTextureGetDataId(geo.textures[3]), GrTextureGetDataId(table->textures[0])}),
              TextureIds(m));

    static const struct {
        const wchar_t* file;
        uint32_t key;
        const wchar_t* message;
        int level;
    } kFailures[] = {
        {L"Mat\\A.amat", 0x21, L"no effect found for 0x21", 2},
        {L"Mat\\B.amat", 0x20, L"binary material 'models\\mat\\b.amat' lacks effect entry for 0x20", 1},
        {L"Mat\\Empty.amat", 0x20, L"binary material 'models\\mat\\empty.amat' lacks effect entry for 0x20", 1},
    };
    // A wrong key logs at level 2; a file absent from the table, or an entry with no replacement
    // name, logs at level 1 with the resolved name.
    for (const auto& c : kFailures) {
        SCOPED_TRACE(testing::Message() << c.file);
        geo.SetFiles({c.file});
        MdlTestLog log;
        // Set non-null again so each failure is seen clearing it.
        entry = reinterpret_cast<const uint8_t*>(1);
        ExpectMissing(MdlBuildBinaryMaterial(geo.source, geo.g.materialsB[0], 0, 0, 0, c.key, table, &entry));
        EXPECT_EQ(nullptr, entry);
        EXPECT_EQ(1, log.Count(c.message, c.level));
    }
    // A model that lies on no path shared with the art root.
    Geometry elsewhere(BinaryGeometry(), L"Q:\\Models\\M.mdl");
    elsewhere.SetFiles({L"Mat\\A.amat"});
    MdlTestLog log;
    ExpectMissing(MdlBuildBinaryMaterial(elsewhere.source, elsewhere.g.materialsB[0], 0, 0, 0, 0x20, table, &entry));
    EXPECT_EQ(1, log.Count(L"unable to create effect key for model Q:\\Models\\M.mdl", 1));
}

TEST_F(MdlTexMaterial, BinaryReplacementsStayUnderTheArtRoot) {
    SetEnvironmentVariableW(L"ArtRoot", dir.c_str());
    AmetFile f;
    f.effects = {{0x20, 0, {}}};
    f.materialNames = {L"models\\mat\\a.amat"};
    AmetEntry a;
    // A replacement that climbs out of the art root is refused and logged at level 2.
    a.materialName = L"..\\outside.amat";
    f.entries = {{a}};
    const MdlEffectTable* table = LoadTable(f);
    std::wstring model = dir + L"Models\\M.mdl";
    Geometry geo(BinaryGeometry(), model.c_str());
    geo.SetFiles({L"Mat\\A.amat"});
    const uint8_t* entry = nullptr;
    MdlTestLog log;
    ExpectMissing(MdlBuildBinaryMaterial(geo.source, geo.g.materialsB[0], 0, 0, 0, 0x20, table, &entry));
    EXPECT_EQ(1, log.Count(L"is not a name under the art root", 2));
}

TEST_F(MdlTexMaterial, BinaryById) {
    AmetFile f;
    f.byId = true;
    f.effects = {{0x20, 0, {}}};
    // File 0x4001 maps to an entry naming 0x5001 with one texture pair; 0x4003 maps to an empty
    // entry.
    f.materialIds = {0x4001, 0x4003};
    AmetEntry a, none;
    a.materialId = 0x5001;
    a.textures = {{2, 0}};
    f.entries = {{a, none}};
    const MdlEffectTable* table = LoadTable(f);
    wchar_t idName[4];
    FileIdToName(0x4001, idName);
    Geometry geo(BinaryGeometry(), L"C:\\Models\\M.mdl");
    geo.SetFiles({idName});
    const uint8_t* entry = nullptr;
    HGrMaterial m = Keep(MdlBuildBinaryMaterial(geo.source, geo.g.materialsB[0], 0, 0, 0, 0x20, table, &entry));
    ASSERT_TRUE(m);
    wchar_t replacement[4];
    FileIdToName(0x5001, replacement);
    // The replacement keeps its file-id name rather than resolving to a path.
    EXPECT_EQ(std::wstring(replacement), FileName(m));
    EXPECT_EQ(AmetFindEntryById(table->header, 0, 0x4001), entry);
    // The single pair gives the material's first texture, geo.textures[1].
    EXPECT_EQ((std::vector<uint32_t>{GrTextureGetDataId(geo.textures[1])}), TextureIds(m));

    // 0x4002 is absent from the table and 0x4003 has an empty entry; both log the same message at
    // level 1.
    for (uint32_t id : {0x4002u, 0x4003u}) {
        SCOPED_TRACE(id);
        FileIdToName(id, idName);
        geo.SetFiles({idName});
        MdlTestLog log;
        ExpectMissing(MdlBuildBinaryMaterial(geo.source, geo.g.materialsB[0], 0, 0, 0, 0x20, table, &entry));
        char text[80];
        snprintf(text, sizeof text, "binary material 0x%x lacks effect entry for for 0x20", id);
        EXPECT_EQ(1, log.Count(std::wstring(text, text + strlen(text)).c_str(), 1));
    }
}

}  // namespace
