#include "File.h"
#include "GrDdi.h"
#include "GrId.h"
#include "GrMatFile.h"
#include "GrMatLocal.h"
#include "GrMatTestSupport.h"
#include "GrMaterial.h"
#include "GrTestSupport.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "MatFileWriter.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>

namespace {

using GrMatTest::Handles;
using GrMatTest::Texture;
using MatFile::Chunk;
using MatFile::Grmt;
using MatFile::GrmtBody;
using MatFile::GrsnBody;
using MatFile::Header;
using MatFile::Stage;

constexpr uint32_t kDx9s = GrMatChunkTag('D', 'X', '9', 'S');
constexpr uint32_t kGrmtTag = GrMatChunkTag('G', 'R', 'M', 'T');

const void* Find(const std::string& file, uint32_t tag) {
    return GrMatFindChunk(uint32_t(file.size()), file.data(), tag);
}

// The suite's graphics objects are all gone when each test ends.
using GrMatFile = LiveCheckedTest;

TEST_F(GrMatFile, ChunkSearch) {
    const std::string grmt = Chunk("GRMT", GrmtBody(Grmt{}));
    const std::string dx9s = Chunk("DX9S", "shader bytes");
    const std::string junk = Chunk("JUNK", std::string(5, 'j'));
    const std::string file = Header() + junk + grmt + dx9s;
    EXPECT_EQ(file.data() + 8 + junk.size() + grmt.size(), Find(file, kDx9s));
    EXPECT_EQ(file.data() + 8 + junk.size(), Find(file, kGrmtTag));
    EXPECT_EQ(nullptr, Find(file, GrMatChunkTag('G', 'R', 'S', 'N')));
    // The header alone, and a header with 7 bytes more.
    EXPECT_EQ(nullptr, Find(Header(), kDx9s));
    EXPECT_EQ(nullptr, Find(Header() + "DX9S\0\0\0", kDx9s));
    // An empty chunk at the very end is found.
    const std::string empty = Header() + junk + Chunk("DX9S", "");
    EXPECT_EQ(empty.data() + 8 + junk.size(), Find(empty, kDx9s));
    // A chunk whose body runs past the end is not found, and ends the
    // search; so does a size that would wrap.
    EXPECT_EQ(nullptr, Find(Header() + Chunk("DX9S", "abc", 4), kDx9s));
    EXPECT_EQ(nullptr, Find(Header() + Chunk("JUNK", "abc", 4) + dx9s, kDx9s));
    EXPECT_EQ(nullptr, Find(Header() + Chunk("JUNK", "abcdefgh", 0xFFFFFFF8u) + dx9s, kDx9s));
    // A tag in the last four bytes without room for its size.
    EXPECT_EQ(nullptr, Find(Header() + junk + "DX9S", kDx9s));
}

TEST_F(GrMatFile, Conversions) {
    const uint32_t kOps[][2] = {{0, 0}, {5, 5}, {6, 7}, {10, 11}, {14, 15}, {15, 6}, {16, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : kOps) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(c[1], GrMatOpFromFile(c[0]));
    }
    const uint32_t kFlags[][2] = {
        {0x7, 0},                      // two sources: none left, then no arguments either
        {0xCA, 0x192},                 // 0x2, 0x8, 0x40, 0x80 -> 0x2, 0x10, 0x80, 0x100
        {0x200000 | 0x4, 0x4 | 0x8},   // source 14 with the item colour
        {0x1 | 0x4 | 0x10, 0},  // item and lit colour: both dropped, then the lone source
        {0x1 | 0x4 | 0x8, 0x1 | 0x8 | 0x10},
        {0x1 | 0x4 | 0x4000 | 0x10000 | 0x20000 | 0x100000, 0x1 | 0x8 | 0x8000 | 0x20000 | 0x40000 | 0x200000},
        {0x1 | 0x4 | 0x8000 | 0x40000 | 0x80000, 0x1 | 0x8},
        {0x4, 0},  // an argument without a source
    };
    for (const auto& c : kFlags) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(c[1], GrMatStageFlagsFromFile(c[0]));
    }
    const uint32_t kMaterial[][2] = {
        {0, 0}, {0x1, 0x2}, {0x20, 0x80}, {0x40, 0x100}, {0x80, 0x10}, {0x4000, 0x1000}, {0x2 | 0x4 | 0x100, 0},
    };
    for (const auto& c : kMaterial) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(c[1], GrMatCompiledFlagsFromMaterial(c[0]));
    }
}

void CompiledFlagsOfAnOpMaterialFlag() { GrMatCompiledFlagsFromMaterial(0x8); }

TEST(GrMatFileDeathTest, CompiledFlagsRefuseOtherMaterialFlags) {
    EXPECT_EXIT(CompiledFlagsOfAnOpMaterialFlag(), testing::ExitedWithCode(1), "GrMatFile\\.cpp\\(\\d+\\)");
}

std::string File(const Grmt& g, const std::string& more = "") { return Header() + Chunk("GRMT", GrmtBody(g)) + more; }

HGrMaterial Compiled(const std::string& file, uint32_t count, const HGrTexture* textures, uint32_t transformCount = 0,
                     const uint32_t* transforms = nullptr, uint32_t flags = 0) {
    return GrMaterialCreateCompiled(uint32_t(file.size()), file.data(), count, textures, transformCount, transforms,
                                    flags);
}

GrMatCompiledShader* ShaderOf(HGrMaterial m) {
    return static_cast<GrMatCompiledShader*>(GrMaterialFromHandle(m)->shader);
}

struct Chunkfound {
    const uint8_t* chunk;
    uint32_t flags, transformCount;
    const uint32_t* remap;
};

Chunkfound FindDx9s(HGrMaterial m) {
    Chunkfound f{};
    f.chunk = static_cast<const uint8_t*>(
        GrDdiGetCallbacks()->shaderFindChunk(GrMaterialGetShaderId(m), kDx9s, &f.flags, &f.transformCount, &f.remap));
    return f;
}

TEST_F(GrMatFile, AFileWithoutStageListDrawsTheDefaultPassAndHasItsShaderChunk) {
    Handles h;
    HGrTexture t = h(Texture());
    const uint32_t remap[] = {3, 1};
    Grmt g;
    g.transforms = 2;
    HGrMaterial m = h(Compiled(File(g, Chunk("DX9S", "vs+ps")), 1, &t, 2, remap, 0x80));
    ASSERT_TRUE(m);
    EXPECT_EQ(1u, GrMaterialIsValid(m));
    const uint32_t shaderId = GrMaterialGetShaderId(m);
    EXPECT_EQ(1u, GrDdiGetCallbacks()->shaderHasFile(shaderId));
    GrMatStageRecord records[4];
    uint32_t counts[1] = {4}, flags = 0, last = 0;
    EXPECT_EQ(0u, DdiShaderGetPass(shaderId, 0, counts, records, &flags, &last));
    EXPECT_EQ(2u, counts[0]);
    EXPECT_EQ(0x10, records[0].args);
    EXPECT_EQ(24, records[1].alphaOp);

    const Chunkfound found = FindDx9s(m);
    ASSERT_TRUE(found.chunk);
    EXPECT_EQ(0, memcmp(found.chunk, "DX9S\x05\0\0\0vs+ps", 13));
    EXPECT_EQ(0x10u, found.flags);  // material flag 0x80
    ASSERT_EQ(2u, found.transformCount);
    EXPECT_EQ(3u, found.remap[0]);
    EXPECT_EQ(1u, found.remap[1]);
    EXPECT_EQ(4u, GrMaterialGetTransformCount(m));  // the largest entry + 1
}

TEST_F(GrMatFile, SortCodesAndHeaderFlags) {
    Handles h;
    HGrTexture t = h(Texture());
    const uint32_t kOrders[] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9, 2, 2};
    for (uint32_t code = 0; code < 14; ++code) {
        SCOPED_TRACE(code);
        Grmt g;
        g.sortCode = uint8_t(code == 13 ? 255 : code);
        g.masks[3] = code;  // every file its own
        HGrMaterial m = h(Compiled(File(g), 1, &t));
        GrMaterialInfo info{};
        GrMaterialGetInfo(m, &info);
        EXPECT_EQ(kOrders[code], info.sortOrder);
    }
    static const struct {
        uint16_t file;
        uint32_t shader;
    } kFlags[] = {
        {0x1, 0x4000},  {0x2, 0x80000},  {0x4, 0x80000},    {0x8, 0x300000},  {0x10, 0x40000000},
        {0x20, 0x20000}, {0x40, 0x100000}, {0x80, 0x4000000}, {0x100, 0x400000}, {0x200, 0},
    };
    for (const auto& c : kFlags) {
        SCOPED_TRACE(c.file);
        Grmt g;
        g.flags = c.file;
        HGrMaterial m = h(Compiled(File(g), 1, &t, 0, nullptr, 0x1));
        GrMaterialInfo info{};
        GrMaterialGetInfo(m, &info);
        EXPECT_EQ(c.shader | 0x2, info.shaderFlags);
    }
}

TEST_F(GrMatFile, HeaderRanges) {
    Handles h;
    HGrTexture t = h(Texture());
    LogWatch log;
    Grmt sets;
    sets.sets = 9;
    HGrMaterial a = h(Compiled(File(sets), 1, &t));
    EXPECT_EQ(0u, GrMaterialIsValid(a));
    EXPECT_EQ(1, log.Count(L"Material texArrayRange 9 invalid."));
    Grmt transforms;
    transforms.transforms = 9;
    HGrMaterial b = h(Compiled(File(transforms), 1, &t));
    EXPECT_EQ(0u, GrMaterialIsValid(b));
    EXPECT_EQ(1, log.Count(L"Material texTransformRange 9 invalid."));
    Grmt eight;
    eight.sets = 8;
    HGrMaterial c = h(Compiled(File(eight), 1, &t));
    EXPECT_EQ(1u, GrMaterialIsValid(c));
    EXPECT_EQ(8u, GrMaterialGetTexCoordCount(c));
    // A header chunk shorter than its 24 bytes is none.
    const std::string shortHeader = Header() + Chunk("GRMT", GrmtBody(Grmt{}).substr(0, 23));
    EXPECT_EQ(0u, GrMaterialIsValid(h(Compiled(shortHeader, 1, &t))));
}

TEST_F(GrMatFile, TheFileIsCheckedAgainstTheMaterial) {
    Handles h;
    HGrTexture t[4] = {h(Texture()), h(Texture()), h(Texture()), h(GrMatTest::Cube())};
    LogWatch log;
    Grmt three;
    three.textures = 3;
    three.masks[2] = 0x3303;
    const std::string file = File(three);
    HGrMaterial two = h(Compiled(file, 2, t));
    EXPECT_EQ(0u, GrMaterialIsValid(two));
    EXPECT_EQ(1, log.Count(L"Material expected 3 textures but got 2."));
    // Four textures are enough; the fourth is a cube texture the file did
    // not expect.
    HGrMaterial four = h(Compiled(file, 4, t));
    EXPECT_EQ(1u, GrMaterialIsValid(four));
    EXPECT_EQ(1, log.Count(L"Material expected 3 textures but got 4."));
    EXPECT_EQ(1, log.Count(L"Embedded material texture types 0x8 don't match collage 0x0!"));

    Grmt transforms;
    transforms.transforms = 2;
    transforms.masks[2] = 0x3304;
    const uint32_t one[] = {0};
    HGrMaterial fewer = h(Compiled(File(transforms), 1, t, 1, one));
    EXPECT_EQ(0u, GrMaterialIsValid(fewer));
    EXPECT_EQ(1, log.Count(L"expected 2 texture transform indices but got 1."));
    const uint32_t three3[] = {0, 1, 2};
    HGrMaterial more = h(Compiled(File(transforms), 1, t, 3, three3));
    EXPECT_EQ(1u, GrMaterialIsValid(more));
    EXPECT_EQ(1, log.Count(L"expected 2 texture transform indices but got 3."));
}

TEST_F(GrMatFile, CompiledShaders) {
    Handles h;
    HGrTexture t = h(Texture());
    Grmt g;
    g.transforms = 2;
    g.masks[0] = 0x1;
    g.masks[1] = 0x5;
    g.flags = 0x1;
    const std::string file = File(g);
    const uint32_t a[] = {0, 1}, b[] = {1, 0};
    GrMatFileData* data = GrMatFileDataFromBytes(uint32_t(file.size()), file.data());
    GrMatCompiledShader* sa = GrMatBuildCompiledShader(data, 2, a, 0);
    sa->AddRef();
    EXPECT_EQ(sa, GrMatBuildCompiledShader(GrMatFileDataFromBytes(uint32_t(file.size()), file.data()), 2, a, 0));
    GrMatCompiledShader* sb = GrMatBuildCompiledShader(data, 2, b, 0);
    sb->AddRef();
    EXPECT_NE(sa, sb);
    EXPECT_EQ(2u, sa->transformCount);
    EXPECT_TRUE(GrIdIsLive(kGrIdShader, sb->id));
    // No level mask before a material on the data was checked.
    EXPECT_EQ(0u, sa->GetLevelMask(1));

    HGrMaterial compiled = h(Compiled(file, 1, &t, 2, a));
    EXPECT_EQ(sa, ShaderOf(compiled));
    EXPECT_EQ(0x5u, sa->GetLevelMask(1));
    EXPECT_EQ(0x5u, sb->GetLevelMask(1));  // the masks belong to the data
    EXPECT_EQ(0x4000u, sa->flags & 0x4000);
    EXPECT_EQ(0u, sb->flags & 0x4000);
    sb->Release();
    sa->Release();
}

// The stage list: ops and flags converted, then compiled; sources, texture
// indices and remapped transforms from the file.
TEST_F(GrMatFile, StageListPasses) {
    Handles h;
    HGrTexture t[2] = {h(Texture()), h(Texture())};
    Grmt g;
    g.sets = 2;
    g.textures = 2;
    g.transforms = 2;
    // File op 12 is op 13; file flags 0x2 | 0x4: source 13 with the item
    // colour; 0x1 | 0x8: source 3 with the item alpha.
    const std::vector<Stage> stages = {{12, 1, 0, 0x2 | 0x4, 1}, {3, -7, -1, 0x1 | 0x8, 0}};
    const std::string file = File(g, Chunk("GRSN", GrsnBody(stages)));
    const uint32_t remap[] = {6, 5};
    HGrMaterial m = h(Compiled(file, 2, t, 2, remap));
    const uint32_t id = GrMaterialGetShaderId(m);
    GrMatStageRecord records[8];
    uint32_t counts[2] = {8, 8}, flags = 0, last = 0;
    ASSERT_EQ(1u, DdiShaderGetPass(id, 0, counts, records, &flags, &last));
    // Op 13 with source 13 fits its group: one texture stage, then the pass
    // ends; the second instruction (op 3) starts pass 1.
    ASSERT_EQ(2u, counts[0]);
    EXPECT_EQ(0u, last);
    EXPECT_EQ(0x101, records[0].args);
    EXPECT_EQ(13, records[0].colourOp);
    EXPECT_EQ(1, records[0].texture);   // the file's texture index
    EXPECT_EQ(1, records[0].coordSet);  // the file's source
    EXPECT_EQ(6, records[0].transform);  // remapped
    EXPECT_EQ(0, records[1].args);
    EXPECT_EQ(13, records[1].colourOp);
    ASSERT_EQ(1u, DdiShaderGetPass(id, 1, counts, records, &flags, &last));
    EXPECT_EQ(1u, last);
    EXPECT_EQ(0, records[0].texture);
    EXPECT_EQ(-2, records[0].coordSet);  // sources below -3 become -2
    EXPECT_EQ(-1, records[0].transform);
    // A lone add opens its pass: the texture is selected, no alpha stage.
    EXPECT_EQ(0x1, records[0].args);
    EXPECT_EQ(0, records[0].colourOp);
    EXPECT_EQ(16, records[0].alphaOp);

    // Room for one record: nothing is compiled or written.
    uint32_t one[1] = {1};
    memset(records, 0x5a, sizeof(records));
    EXPECT_EQ(0u, DdiShaderGetPass(id, 0, one, records, &flags, &last));
    EXPECT_EQ(0u, one[0]);
    EXPECT_EQ(0x5a, reinterpret_cast<const uint8_t*>(records)[0]);
}

// Stage lists that would read outside their chunk or break the compiler:
// the shader has none and draws the default pass; the file is logged once.
TEST_F(GrMatFile, BadStageListsGiveTheDefaultPass) {
    Grmt g;
    g.sets = 2;
    g.textures = 2;
    g.transforms = 1;
    const Stage good = {3, 0, 0, 0x1 | 0x4, 0};
    auto withOffset = [&](uint32_t field, uint32_t value) {
        std::string body = GrsnBody({good});
        for (int i = 0; i < 4; ++i)
            body[4 + 4 * field + i] = char(value >> (8 * i) & 0xff);
        return body;
    };
    static const uint32_t kHuge = 0xFFFFFFF0u;
    const struct {
        const char* name;
        std::string body;
    } kCases[] = {
        {"short", GrsnBody({good}).substr(0, 23)},
        {"empty", GrsnBody({})},
        {"count past the body", [&] {
             std::string body = GrsnBody({good});
             body[0] = 2;
             return body;
         }()},
        {"array past the body", withOffset(4, 40)},
        {"array offset that wraps", withOffset(1, kHuge)},
        {"texture index", GrsnBody({{3, 0, 0, 0x5, 2}})},
        {"negative texture index", GrsnBody({{3, 0, 0, 0x5, -1}})},
        {"coordinate set", GrsnBody({{3, 2, 0, 0x5, 0}})},
        {"transform", GrsnBody({{3, 0, 1, 0x5, 0}})},
        {"negative transform", GrsnBody({{3, 0, -2, 0x5, 0}})},
        {"side stage without source", GrsnBody({{3, 0, 0, 0x100000, 0}})},
    };
    Handles h;
    HGrTexture t[2] = {h(Texture()), h(Texture())};
    const uint32_t remap[] = {0};
    uint32_t unique = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        Grmt own = g;
        own.masks[3] = ++unique;
        HGrMaterial m = h(Compiled(File(own, Chunk("GRSN", c.body)), 2, t, 1, remap));
        ASSERT_TRUE(m);
        const uint32_t id = GrMaterialGetShaderId(m);
        for (int i = 0; i < 2; ++i) {
            GrMatStageRecord records[4];
            uint32_t counts[1] = {4}, flags = 0, last = 0;
            EXPECT_EQ(0u, DdiShaderGetPass(id, 0, counts, records, &flags, &last));
            EXPECT_EQ(2u, counts[0]);
            EXPECT_EQ(0x10, records[0].colourOp == 0 ? records[0].args : -1);
        }
        EXPECT_EQ(1, log.Count(L"DdiShaderGetPass(): embedded material stage list"));
        EXPECT_EQ(1u, GrMaterialIsValid(m));
    }
    // The same list, well formed, compiles.
    HGrMaterial fine = h(Compiled(File(g, Chunk("GRSN", GrsnBody({good}))), 2, t, 1, remap));
    GrMatStageRecord records[4];
    uint32_t counts[1] = {4}, flags = 0, last = 0;
    EXPECT_EQ(1u, DdiShaderGetPass(GrMaterialGetShaderId(fine), 0, counts, records, &flags, &last));
}

class GrMatFileDisk : public TempFolderTest {
protected:
    GrMatFileDisk() : TempFolderTest(L"GrMatFile") {}
    LiveObjectCheck live;
    void SetUp() override {
        TempFolderTest::SetUp();
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        live.Finish();
        TempFolderTest::TearDown();
    }
    std::wstring Write(const wchar_t* name, const std::string& bytes) {
        Make(name, bytes);
        return Path(name);
    }
};

TEST_F(GrMatFileDisk, LoadErrors) {
    Handles h;
    HGrTexture t = h(Texture());
    static const struct {
        const wchar_t* name;
        const char* bytes;
        size_t size;
        const wchar_t* reason;
    } kCases[] = {
        {L"Old.amat", "AMAT\x03\0\0\0GRMT", 12, L"Incorrect version"},
        {L"Short.amat", "AMAT\x04\0\0", 7, L"No or insufficient data"},
        {L"Empty.amat", "", 0, L"No or insufficient data"},
        {L"Other.amat", "TAMA\x04\0\0\0", 8, L"Incorrect signature"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        const std::wstring path = Write(c.name, std::string(c.bytes, c.size));
        HGrMaterial m = h(GrMaterialLoad(path.c_str(), 1, &t, 0, nullptr, 0));
        ASSERT_TRUE(m);
        EXPECT_EQ(0u, GrMaterialIsValid(m));
        EXPECT_EQ(1, log.Count((L"Failed to load material from '" + path + L"': " + c.reason).c_str()));
        GrMatStageRecord records[4];
        uint32_t counts[1] = {4}, flags = 0, last = 0;
        EXPECT_EQ(0u, DdiShaderGetPass(GrMaterialGetShaderId(m), 0, counts, records, &flags, &last));
    }
    LogWatch log;
    const std::wstring missing = Path(L"Missing.amat");
    HGrMaterial m = h(GrMaterialLoad(missing.c_str(), 1, &t, 0, nullptr, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(1, log.Count((L"Material '" + missing + L"' file not found").c_str()));
    EXPECT_EQ(0u, GrMaterialIsValid(m));
    // An archive id that is not there: invalid without a word.
    wchar_t idName[4] = {};
    FileIdToName(0x123456, idName);
    LogWatch quiet;
    HGrMaterial byId = h(GrMaterialLoad(idName, 1, &t, 0, nullptr, 0));
    ASSERT_TRUE(byId);
    EXPECT_EQ(0u, GrMaterialIsValid(byId));
    EXPECT_EQ(0, quiet.Count(L"Material"));
}

TEST_F(GrMatFileDisk, OneFileServesEveryMaterialOfItsName) {
    Handles h;
    HGrTexture t = h(Texture());
    Grmt g;
    g.sortCode = 8;
    const std::wstring path = Write(L"Stone.amat", File(g, Chunk("DX9S", "code")));
    std::wstring upper = path;
    upper.replace(upper.size() - 10, 5, L"STONE");
    HGrMaterial a = h(GrMaterialLoad(path.c_str(), 1, &t, 0, nullptr, 0));
    HGrMaterial b = h(GrMaterialLoad(path.c_str(), 1, &t, 0, nullptr, 0x2));
    HGrMaterial other = h(GrMaterialLoad(upper.c_str(), 1, &t, 0, nullptr, 0));
    ASSERT_TRUE(a && b && other);
    // Before any query: the materials are not checked yet and sort at 2.
    EXPECT_EQ(2, GrMaterialFromHandle(a)->sortOrder);
    EXPECT_EQ(0, GrMaterialFromHandle(a)->prepared);
    EXPECT_EQ(ShaderOf(a), ShaderOf(b));
    EXPECT_EQ(ShaderOf(a)->data, ShaderOf(b)->data);
    // Names compare exactly: other case, other file data.
    EXPECT_NE(ShaderOf(a)->data, ShaderOf(other)->data);
    // A query that needs the file reads it at once.
    GrMaterialInfo info{};
    GrMaterialGetInfo(a, &info);
    EXPECT_EQ(11u, info.sortOrder);
    EXPECT_TRUE(FindDx9s(b).chunk);
    EXPECT_TRUE(FindDx9s(other).chunk);
}

TEST_F(GrMatFileDisk, PendingFilesLoadFramebyFrame) {
    Handles h;
    HGrTexture t = h(Texture());
    Grmt g;
    g.sortCode = 9;
    const std::wstring path = Write(L"Moss.amat", File(g));
    HGrMaterial m = h(GrMaterialLoad(path.c_str(), 1, &t, 0, nullptr, 0));
    ASSERT_TRUE(m);
    // Frames go by until the read is done; none of them waits for it.
    for (int frame = 0; frame < 2000 && GrMatFilePendingCount(); ++frame) {
        GrMatPollFileLoads();
        if (GrMatFilePendingCount())
            Sleep(10);
    }
    EXPECT_EQ(0u, GrMatFilePendingCount());
    EXPECT_EQ(0, GrMaterialFromHandle(m)->prepared);
    GrMaterialInfo info{};
    GrMaterialGetInfo(m, &info);
    EXPECT_EQ(15u, info.sortOrder);
}

// A material whose shader's flags are not what the file and its own flags
// want moves to the shader of the same data and remap table made with its
// own flags. Normal creation never gives it such a shader: the test hands
// it one before the file is checked.
TEST_F(GrMatFileDisk, AMaterialMovesToTheShaderOfItsFlags) {
    Handles h;
    HGrTexture t = h(Texture());
    Grmt g;
    g.flags = 0x20;  // the item colour
    const std::wstring path = Write(L"Ivy.amat", File(g));
    const uint32_t remap[] = {0};
    HGrMaterial m = h(GrMaterialLoad(path.c_str(), 1, &t, 1, remap, 0));
    GrMaterial* material = GrMaterialFromHandle(m);
    auto* own = static_cast<GrMatCompiledShader*>(material->shader);
    own->AddRef();
    GrMatCompiledShader* other = GrMatBuildCompiledShader(own->data, 1, remap, 0x20);
    ASSERT_NE(own, other);
    other->AddRef();  // the test's
    other->AddRef();  // the material's
    material->shader->Release();
    material->shader = other;
    GrMaterialInfo info{};
    GrMaterialGetInfo(m, &info);
    EXPECT_EQ(static_cast<GrMatShader*>(own), material->shader);
    EXPECT_EQ(own->id, info.shaderId);
    EXPECT_EQ(0x20000u, info.shaderFlags);
    EXPECT_EQ(0x80u | 0x20000u, other->flags);
    EXPECT_EQ(1u, GrMaterialIsValid(m));
    other->Release();
    own->Release();
}

TEST_F(GrMatFileDisk, TextureTypesOfAFileMaterial) {
    Handles h;
    HGrTexture cube = h(GrMatTest::Cube());
    Grmt g;
    g.types = 0x2;
    const std::wstring path = Write(L"Glass.amat", File(g));
    LogWatch log;
    HGrMaterial m = h(GrMaterialLoad(path.c_str(), 1, &cube, 0, nullptr, 0));
    EXPECT_EQ(1u, GrMaterialIsValid(m));
    EXPECT_EQ(1, log.Count((L"Material '" + path + L"' texture types 0x1 don't match collage 0x2!").c_str()));
}

// The shader's level mask picks the textures to request, unless there are
// more than 31 of them.
TEST_F(GrMatFile, RequestedTexturesFollowTheLevelMask) {
    Handles h;
    std::vector<HGrTexture> t;
    for (int i = 0; i < 32; ++i)
        t.push_back(h(Texture()));
    const uint32_t deviceId = 62;  // a row of its own; no device needed
    for (uint32_t count : {2u, 32u}) {
        SCOPED_TRACE(count);
        Grmt g;
        g.textures = uint8_t(count);
        g.masks[1] = 0x2;
        HGrMaterial m = h(Compiled(File(g), count, t.data()));
        EXPECT_EQ(0x2u, ShaderOf(m)->GetLevelMask(1));  // checked at creation
        GrIdClearRequests(deviceId);
        GrMaterialRequestTextures(m, deviceId, 1, 0.5f);
        uint32_t words = 0, wanted = 0;
        const uint32_t* bits = GrIdGetRequests(deviceId, &words, &wanted);
        ASSERT_TRUE(bits);
        EXPECT_EQ(count == 2 ? 1u : 32u, wanted);
        const uint32_t second = GrTextureGetDataId(t[1]);
        EXPECT_TRUE(bits[second / 32] >> (second % 32) & 1);
        EXPECT_EQ(1, GrMaterialFromHandle(m)->prepared);
    }
    GrIdClearRequests(deviceId);
}

}  // namespace
