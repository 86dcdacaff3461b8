/*
 * Tests the model effect tables that are loaded from .amet data, either as an archive file found
 * by id or as a disk file whose texture names resolve under an art root. ModelEffectsLoad empties
 * both tables and then fills the id table, the path table, or both, while ModelEffectsInitialize
 * reloads a single table in place. The tests also cover the shared default textures, materials and
 * start vertex program, the purge hook that lighting mode changes trigger, the skip-material-wait
 * counter, and the model cache flush that releases the defaults and the effect table contents.
 */
#include "GrBuild.h"
#include "GrId.h"
#include "GrMatProgram.h"
#include "GrTex.h"
#include "LiveObjectCheck.h"
#include "MdlTexLocal.h"
#include "MdlTexTestSupport.h"
#include "OsPath.h"
#include <fstream>

namespace {

// Archive id stored with Put. Log lines show it in hex as 0x0325af.
constexpr uint32_t kEffectFileId = 206255;

class MdlTexEffect : public MdlTexTest {
protected:
    MdlTexEffect() : MdlTexTest(L"MdlTexEffect") {}
    std::wstring WriteFile(const wchar_t* name, const std::string& bytes) {
        std::wstring path = Path(name);
        std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    // Gives the name that FileIdToName makes from an archive id, so a texture can be loaded by
    // that name and compared with the one in the id table.
    static std::wstring IdName(uint32_t id) {
        wchar_t name[4] = {};
        FileIdToName(id, name);
        return name;
    }
};

AmetFile TwoOfEach(bool byId) {
    AmetFile f;
    f.byId = byId;
    // One effect, plus two colours and two textures listed in reverse order, so the checks can
    // tell file order apart from any sorted order.
    f.effects = {{0x10, 0, {{0, 0, 1, 0, 0}}}};
    f.colours = {0xFF0000FF, 0x8000FF00};  // blue; half-transparent green
    if (byId)
        f.textureIds = {0x3002, 0x3001};
    else
        f.textureNames = {L"tex\\b.dds", L"tex\\a.dds"};
    return f;
}

TEST_F(MdlTexEffect, FileIdModeLoadsTexturesAndColoursInOrder) {
    Put(kEffectFileId, 0, AmetWrite(TwoOfEach(true)));
    ModelEffectsLoad(kEffectFileId, nullptr);
    const MdlEffectTable* t = MdlEffectTableGet(kMdlEffectTableById);
    ASSERT_TRUE(t->header);
    EXPECT_EQ(nullptr, MdlEffectTableGet(kMdlEffectTableByPath)->header);
    ASSERT_EQ(2u, t->textures.Count());
    // Textures are shared by name: the same names give the same data.
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Index 0 is the first id in the file (0x3002) and index 1 is the second (0x3001).
        HGrTexture same = GrTextureLoad(IdName(i ? 0x3001 : 0x3002).c_str(), 0);
        EXPECT_EQ(GrTextureGetDataId(same), GrTextureGetDataId(t->textures[i]));
        HandleClose(same);
    }
    // The two entries must not share data.
    EXPECT_NE(GrTextureGetDataId(t->textures[0]), GrTextureGetDataId(t->textures[1]));
    ASSERT_EQ(2u, t->solids.Count());
    ExpectColour(0xFF0000FF, t->solids[0]);
    ExpectColour(0x8000FF00, t->solids[1]);
}

TEST_F(MdlTexEffect, NameModeResolvesUnderTheArtRoot) {
    std::wstring path = WriteFile(L"fx.amet", AmetWrite(TwoOfEach(false)));
    ModelEffectsLoad(0, path.c_str());
    // With no ArtRoot variable set, the default root with its trailing separator is used.
    EXPECT_STREQ(L"C:\\art\\", MdlEffectArtRoot());  // no "ArtRoot" variable
    const MdlEffectTable* t = MdlEffectTableGet(kMdlEffectTableByPath);
    ASSERT_TRUE(t->header);
    EXPECT_EQ(nullptr, MdlEffectTableGet(kMdlEffectTableById)->header);
    ASSERT_EQ(2u, t->textures.Count());
    EXPECT_TRUE(t->textures[0] && t->textures[1]);
    ASSERT_EQ(2u, t->solids.Count());
    ExpectColour(0xFF0000FF, t->solids[0]);
    ExpectColour(0x8000FF00, t->solids[1]);

    // The variable as it is, without a separator of its own.
    SetEnvironmentVariableW(L"ArtRoot", L"D:\\content");
    ModelEffectsLoad(0, path.c_str());
    // The variable is taken exactly as set. Joining adds the missing separator, as the next check
    // shows.
    EXPECT_STREQ(L"D:\\content", MdlEffectArtRoot());
    wchar_t joined[kPathMax];
    ASSERT_TRUE(MdlEffectJoinArtRoot(L"tex\\b.dds", joined, kPathMax));
    EXPECT_STREQ(L"D:\\content\\tex\\b.dds", joined);
}

// Names from the file stay under the art root.
TEST_F(MdlTexEffect, NamesLeavingTheArtRootAreRefused) {
    // The names are: a parent step, two parent steps past a subfolder, drive-absolute, UNC, a
    // forward-slash root, a backslash root, drive-relative, and empty.
    static const wchar_t* const kNames[] = {L"..\\secret.dds", L"tex\\..\\..\\x.dds", L"C:\\x.dds",
                                            L"\\\\server\\share\\x.dds", L"/x.dds", L"\\x.dds", L"a:b.dds", L""};
    AmetFile f = TwoOfEach(false);
    f.textureNames.assign(std::begin(kNames), std::end(kNames));
    f.textureNames.push_back(L"ok\\..dds");  // ".." inside a name is no component
    std::wstring path = WriteFile(L"fx.amet", AmetWrite(f));
    MdlTestLog log;
    ModelEffectsLoad(0, path.c_str());
    const MdlEffectTable* t = MdlEffectTableGet(kMdlEffectTableByPath);
    ASSERT_TRUE(t->header);
    ASSERT_EQ(uint32_t(std::size(kNames) + 1), t->textures.Count());
    for (uint32_t i = 0; i < std::size(kNames); ++i) {
        SCOPED_TRACE(i);
        // Each refused name leaves its slot null. The slots stay in file order, so the indices
        // still line up.
        EXPECT_EQ(nullptr, t->textures[i]);
    }
    EXPECT_NE(nullptr, t->textures[std::size(kNames)]);
    // Each refused name is logged once at level 2.
    EXPECT_EQ(int(std::size(kNames)), log.Count(L"is not a name under the art root", 2));
}

TEST_F(MdlTexEffect, BadFilesLoadNothing) {
    std::string good = AmetWrite(TwoOfEach(true));
    std::string version2 = good, pastData = good;
    // Overwrites the word at byte offset 4 with 2, and the word at offset 8 with a size past the
    // end of the file.
    AmetSetWord(&version2, 4, 2);
    AmetSetWord(&pastData, 8, uint32_t(good.size() + 100));
    for (const std::string* bytes : {&version2, &pastData}) {
        SCOPED_TRACE(bytes == &version2 ? "version 2" : "size past the data");
        Put(kEffectFileId, 0, *bytes);
        MdlTestLog log;
        ModelEffectsLoad(kEffectFileId, nullptr);
        const MdlEffectTable* t = MdlEffectTableGet(kMdlEffectTableById);
        // A rejected file leaves the table empty, with no header, no data and no resources.
        EXPECT_EQ(nullptr, t->header);
        EXPECT_EQ(0u, t->data.Count());
        EXPECT_EQ(0u, t->textures.Count());
        EXPECT_EQ(0u, t->solids.Count());
        // An archive file is shown by its id.
        EXPECT_EQ(1, log.Count(L"ModelEffectsInitialize() failed on file '0x0325af'", 2));
    }
    MdlTestLog log;
    std::wstring missing = Path(L"missing.amet");
    ModelEffectsLoad(0, missing.c_str());
    EXPECT_EQ(nullptr, MdlEffectTableGet(kMdlEffectTableByPath)->header);
    // A disk file is shown by its full path.
    EXPECT_EQ(1, log.Count((L"ModelEffectsInitialize() failed on file '" + missing + L"'").c_str(), 2));
}

TEST_F(MdlTexEffect, InitializingALoadedTableReplacesIt) {
    std::string bytes = AmetWrite(TwoOfEach(false));
    std::wstring path = WriteFile(L"fx.amet", bytes);
    MdlEffectTable* t = MdlEffectTableGet(kMdlEffectTableByPath);
    ModelEffectsInitialize(t, path.c_str());
    // The second load onto the same table replaces the first: the counts stay at 2, not 4.
    ModelEffectsInitialize(t, path.c_str());
    ASSERT_TRUE(t->header);
    // The header points at the start of the table's own copy of the file bytes.
    EXPECT_EQ(t->data.Data(), reinterpret_cast<uint8_t*>(t->header));
    EXPECT_EQ(uint32_t(bytes.size()), t->data.Count());
    EXPECT_EQ(2u, t->textures.Count());
    EXPECT_EQ(2u, t->solids.Count());
}

TEST_F(MdlTexEffect, LoadClearsBothTablesFirst) {
    Put(kEffectFileId, 0, AmetWrite(TwoOfEach(true)));
    std::wstring path = WriteFile(L"fx.amet", AmetWrite(TwoOfEach(false)));
    ModelEffectsLoad(kEffectFileId, path.c_str());
    ASSERT_TRUE(MdlEffectTableGet(0)->header);
    ASSERT_TRUE(MdlEffectTableGet(1)->header);
    // An id of 0 and a null path load nothing, but both tables are still emptied first.
    ModelEffectsLoad(0, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const MdlEffectTable* t = MdlEffectTableGet(i);
        EXPECT_EQ(nullptr, t->header);
        EXPECT_EQ(0u, t->data.Count());
        EXPECT_EQ(0u, t->textures.Count());
        EXPECT_EQ(0u, t->solids.Count());
    }
}

// The defaults with their colours (ARGB words, stored B, G, R, A), stage
// flags and material flags, as the graphics layer interns them.
TEST_F(MdlTexEffect, DefaultResources) {
    const MdlTexDefaults* d = MdlTexGetDefaults();
    ASSERT_TRUE(d);
    static const struct {
        HGrTexture MdlTexDefaults::*texture;
        uint32_t colour;
    } kTextures[] = {
        {&MdlTexDefaults::transparentBlack, 0x00000000}, {&MdlTexDefaults::grey160, 0xFFA0A0A0},
        {&MdlTexDefaults::grey200, 0xFFC8C8C8},          {&MdlTexDefaults::darkGreen, 0xFF003000},
        {&MdlTexDefaults::missing, 0xFF300000},          {&MdlTexDefaults::white, 0xFFFFFFFF},
        {&MdlTexDefaults::shadow, 0x99000000},           {&MdlTexDefaults::translucentRed, 0x60FF0000},
        {&MdlTexDefaults::translucentGreen, 0x6000FF00}, {&MdlTexDefaults::translucentBlue, 0x600000FF},
        {&MdlTexDefaults::red, 0xFFFF0000},              {&MdlTexDefaults::green, 0xFF00FF00},
    };
    for (const auto& c : kTextures) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        ExpectColour(c.colour, d->*c.texture);
    }
    static const struct {
        const char* what;
        HGrMaterial MdlTexDefaults::*material;
        HGrTexture MdlTexDefaults::*texture;
        uint32_t op, stageFlags, materialFlags;
    } kMaterials[] = {
        {"red marker", &MdlTexDefaults::redMarker, &MdlTexDefaults::red, 0, 0, 0x80},
        {"green marker", &MdlTexDefaults::greenMarker, &MdlTexDefaults::green, 0, 0, 0x80},
        {"white marker", &MdlTexDefaults::whiteMarker, &MdlTexDefaults::white, 0, 0, 0x80},
        {"line", &MdlTexDefaults::line, &MdlTexDefaults::white, 0, 0x400000, 0x80},
        {"effect missing", &MdlTexDefaults::effectMissing, &MdlTexDefaults::white, 0, 0x400062, 0x80},
        {"translucent red", &MdlTexDefaults::translucentRedMaterial, &MdlTexDefaults::translucentRed, 7, 0, 0x80},
        {"translucent green", &MdlTexDefaults::translucentGreenMaterial, &MdlTexDefaults::translucentGreen, 7, 0,
         0x80},
        {"translucent blue", &MdlTexDefaults::translucentBlueMaterial, &MdlTexDefaults::translucentBlue, 7, 0, 0x80},
        {"plain", &MdlTexDefaults::plain, &MdlTexDefaults::white, 7, 0x1A, 0},
    };
    for (const auto& c : kMaterials) {
        SCOPED_TRACE(c.what);
        HGrTexture texture = d->*c.texture;
        // Creating a material with the same texture and parameters must return the interned object
        // already held by the defaults.
        HGrMaterial expected = GrMaterialCreate(1, &texture, &c.op, &c.stageFlags, nullptr, nullptr,
                                                c.materialFlags, 0);
        ASSERT_TRUE(expected);
        EXPECT_EQ(Object(expected), Object(d->*c.material));
        HandleClose(expected);
    }
    uint32_t size = 0;
    const void* bytes = nullptr;
    uint32_t count = 0;
    const char* const* names = nullptr;
    ASSERT_TRUE(d->startProgram);
    // Reads back the start program's byte size and the names of its constants.
    DdiVertexProgramGetInfo(GrIdFromHandle(kGrIdVertexProgram, d->startProgram)->id, &size, &bytes, &count, &names);
    EXPECT_EQ(104u, size);
    static const char* const kNames[] = {"grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",
                                         "mdlGlowColor", "grZhot",         "grViewProjT0", "grViewProjT1",
                                         "grViewProjT2", "grViewProjT3",   "grOne",        "grHalf"};
    ASSERT_EQ(12u, count);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_STREQ(kNames[i], names[i]);
}

TEST_F(MdlTexEffect, FreeingAndMakingAgain) {
    // Freeing clears the pointer and creating sets it again, so the fixture's later teardown still
    // finds defaults.
    MdlTexFreeDefaults();
    EXPECT_EQ(nullptr, MdlTexGetDefaults());
    MdlTexCreateDefaults();
    EXPECT_NE(nullptr, MdlTexGetDefaults());
}

using MdlTexEffectDeathTest = MdlTexEffect;

TEST_F(MdlTexEffectDeathTest, CreatingTheDefaultsTwiceAsserts) {
    // The fixture's defaults already exist, so a second creation dies with a message naming its
    // source file.
    EXPECT_DEATH(MdlTexCreateDefaults(), "MdlTexEffect.cpp");
}

// Global because the purge hook is a captureless lambda.
int s_purges = 0;

TEST_F(MdlTexEffect, LightingModeChangesPurgeOnlyOnChange) {
    s_purges = 0;
    MdlTexSetPurgeHook([] { ++s_purges; });
    EXPECT_EQ(0u, ModelGetLightingMode());
    // Setting the mode already in force does not purge.
    ModelSetLightingMode(0);
    EXPECT_EQ(0, s_purges);
    ModelSetLightingMode(1);
    // Each real change purges exactly once.
    EXPECT_EQ(1, s_purges);
    EXPECT_EQ(1u, ModelGetLightingMode());
    ModelSetLightingMode(1);
    EXPECT_EQ(1, s_purges);
    ModelSetLightingMode(0);
    EXPECT_EQ(2, s_purges);
}

// The suite's graphics objects are all gone when each test ends.
using MdlTexWait = LiveCheckedTest;

TEST_F(MdlTexWait, SkipCounterNests) {
    // The counter is process-wide, so the checks are relative to its starting value.
    const int32_t start = ModelGetSkipMaterialWait();
    ModelPushSkipMaterialWait(1);
    ModelPushSkipMaterialWait(1);
    // An argument of 1 raises the count and 0 lowers it: start + 2 - 1 = start + 1.
    ModelPushSkipMaterialWait(0);
    EXPECT_EQ(start + 1, ModelGetSkipMaterialWait());
    ModelPushSkipMaterialWait(0);
    EXPECT_EQ(start, ModelGetSkipMaterialWait());
}

}  // namespace

namespace {

TEST_F(MdlTexEffect, TheModelCacheFlushTakesTheSharedResources) {
    Put(kEffectFileId, 0, AmetWrite(TwoOfEach(true)));
    ModelEffectsLoad(kEffectFileId, nullptr);
    ASSERT_TRUE(MdlEffectTableGet(kMdlEffectTableById)->header);
    ASSERT_TRUE(MdlTexGetDefaults());
    // The flush frees the defaults and empties the id table's header and colours.
    ModelCacheFlush();
    EXPECT_EQ(nullptr, MdlTexGetDefaults());
    EXPECT_EQ(nullptr, MdlEffectTableGet(kMdlEffectTableById)->header);
    EXPECT_EQ(0u, MdlEffectTableGet(kMdlEffectTableById)->solids.Count());
}

}  // namespace
