/*
 * Tests ModelBuildClusterParts, which takes a list of model files and, for each one, fills a
 * geoset handle, a texture index and flags. It fills one shared texture handle per distinct
 * texture and a count of those textures. ClusterRecipe and ClusterFile write each test file as a
 * container holding the geometry chunk and a one-name texture list. Changing one recipe field lets
 * a file fail to qualify. Textures are shared within a folder by name regardless of case. A
 * qualifying model keeps its full-detail geoset while its geometry leaves the cache.
 */
#include "GrGeosetLocal.h"
#include "MdlCluster.h"
#include "MdlFileWriter.h"
#include "MdlTexTestSupport.h"
#include "MdlRiffWriter.h"
#include <map>
#include <string>
#include <vector>

namespace {

// What a cluster model may be made of: one geoset of six level-0 and three
// level-1 indices, one material without culling (file flag 0x01) of one
// stage drawing the texture as it is (file op 4, stage flag 0x0020).
struct ClusterRecipe {
    uint32_t geosets = 1;
    uint8_t materialFlags = 0x01;
    uint16_t stageFlags = 0x0020;
    uint8_t op = 4;
    uint32_t modelCode = 0x0017;  // with one texture set
    uint32_t flagWord = 0;
    std::wstring texture = L"t.dds";
};

MdlWorkingGeoset ClusterGeoset(uint32_t modelCode) {
    MdlWorkingGeoset s;
    s.levels[0] = {0, 1, 2, 1, 2, 3};
    s.levels[1] = {0, 1, 2};
    s.vertexCount = 4;
    s.modelCode = modelCode;
    // Vertex size depends on the model code: 0x0017 gives 4 × 36 bytes, and any other code, such
    // as 0x0005, gives 4 × 24.
    const uint32_t size = modelCode == 0x0017 ? 36 : 24;
    s.vertices.assign(4 * size, 0);
    s.groups = {1};
    s.palette = {0};
    return s;
}

std::string ClusterFile(const ClusterRecipe& c) {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    w.shipped.flagWord = c.flagWord;
    MdlMaterialA a;
    a.flags = c.materialFlags;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    MdlStageA stage;
    stage.flags = c.stageFlags;
    stage.op = c.op;
    w.shipped.stagesA.push_back(stage);
    for (uint32_t k = 0; k < c.geosets; ++k)
        w.shipped.geosets.Add(MdlWorkingGeosetBytes(ClusterGeoset(c.modelCode)));
    w.geosetCount = c.geosets;
    // Chunk 4000 holds the geometry, and chunk 4005 holds the list naming the texture.
    MdlBytes bytes = MdlRiffContainer({{4000, MdlWorkingGeometryBytes(w)}, {4005, MdlRiffNames({c.texture})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

class MdlCluster : public MdlTexTest {
protected:
    MdlCluster() : MdlTexTest(L"MdlCluster") {}
    void SetUp() override {
        MdlTexTest::SetUp();
        // Two folders, so texture sharing can be tested across folders.
        CreateDirectoryW(Path(L"a").c_str(), nullptr);
        CreateDirectoryW(Path(L"b").c_str(), nullptr);
    }
    void TearDown() override {
        // Every geoset handle is closed, and texture handles only for indices below the returned
        // count; null handles are skipped.
        for (HHandle h : handles)
            HandleCloseIfSet(h);
        ModelCacheFlush();
        MdlTexTest::TearDown();
    }

    std::vector<std::wstring> names;
    std::vector<HGrGeoset> geosets;
    std::vector<uint32_t> indices, flags;
    std::vector<HGrTexture> textures;
    std::vector<HHandle> handles;
    // 0xDEAD, and handles preset to 1, show whether the call wrote each output, including null or
    // zero for files that fail.
    uint32_t count = 0xDEAD;

    void Build(const std::vector<std::wstring>& files) {
        names.clear();
        for (const std::wstring& f : files)
            names.push_back(Path(f.c_str()));
        std::vector<const wchar_t*> pointers;
        for (const std::wstring& n : names)
            pointers.push_back(n.c_str());
        const size_t n = files.size();
        geosets.assign(n, reinterpret_cast<HGrGeoset>(1));
        indices.assign(n, 0xDEAD);
        flags.assign(n, 0xDEAD);
        textures.assign(n, reinterpret_cast<HGrTexture>(1));
        // Output arrays are parallel to the file list. The textures array is indexed by shared
        // texture, so only its first count entries hold handles.
        ModelBuildClusterParts(uint32_t(n), pointers.data(),
                               {geosets.data(), indices.data(), textures.data(), flags.data(), &count});
        for (HHandle h : geosets)
            handles.push_back(h);
        for (uint32_t i = 0; i < n; ++i)
            if (i < count)
                handles.push_back(textures[i]);
    }
};

TEST_F(MdlCluster, SharedTexturesByFolderAndName) {
    ClusterRecipe plain;
    Make(L"a\\one.mdl", ClusterFile(plain));
    Make(L"a\\two.mdl", ClusterFile(plain));
    Make(L"b\\three.mdl", ClusterFile(plain));
    ClusterRecipe other = plain;
    other.texture = L"T.DDS";  // the same name in other case
    Make(L"a\\four.mdl", ClusterFile(other));
    Build({L"a\\one.mdl", L"a\\two.mdl", L"b\\three.mdl", L"a\\four.mdl"});
    EXPECT_EQ(2u, count);
    // Traced: one and two share index 0 in folder a, and three in folder b gets index 1. Four's
    // T.DDS matches t.dds in folder a, so it also gets 0, leaving two textures.
    const uint32_t kIndices[4] = {0, 0, 1, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(geosets[i]);
        EXPECT_EQ(kIndices[i], indices[i]);
        EXPECT_EQ(2u, flags[i]);  // texture coordinates, no geometry flag 0x20
    }
    EXPECT_TRUE(textures[0]);
    EXPECT_TRUE(textures[1]);
    EXPECT_NE(textures[0], textures[1]);
    EXPECT_FALSE(textures[2]);
    EXPECT_FALSE(textures[3]);
}

TEST_F(MdlCluster, TheFullDetailGeosetOutlivesItsGeometry) {
    Make(L"a\\one.mdl", ClusterFile(ClusterRecipe()));
    Build({L"a\\one.mdl"});
    ASSERT_TRUE(geosets[0]);
    // Six indices: level 0, not the reduced level of three.
    EXPECT_EQ(6u, GrGeosetGetIndexCount(GrGeosetFromHandle(geosets[0])));
    EXPECT_EQ(4u, GrGeosetFromHandle(geosets[0])->data->vertexCount);
    // The geometry's cache entry is already gone while the returned geoset still answers.
    EXPECT_FALSE(ModelCacheFind(kMdlEntryGeometry, names[0].c_str()));
}

TEST_F(MdlCluster, ModelsThatDoNotQualify) {
    ClusterRecipe two;
    two.geosets = 2;
    Make(L"a\\two.mdl", ClusterFile(two));
    ClusterRecipe blend;
    blend.op = 0;
    Make(L"a\\blend.mdl", ClusterFile(blend));
    ClusterRecipe flagged;
    flagged.materialFlags = 0x03;
    Make(L"a\\flagged.mdl", ClusterFile(flagged));
    ClusterRecipe good;
    Make(L"a\\good.mdl", ClusterFile(good));
    MdlTestLog log;
    // Traced: two geosets, a missing file, stage op 0 and material flags 0x03 each give a null
    // geoset and zero flags. The good file gets index 0, and the texture count is 1.
    Build({L"a\\two.mdl", L"a\\missing.mdl", L"a\\blend.mdl", L"a\\flagged.mdl", L"a\\good.mdl"});
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(geosets[i]);
        EXPECT_EQ(0u, flags[i]);
    }
    EXPECT_TRUE(geosets[4]);
    EXPECT_EQ(0u, indices[4]);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(1, log.Count(L"two.mdl' (undefined)", 2));
    EXPECT_EQ(1, log.Count(L"blend.mdl' (undefined)", 2));
    EXPECT_EQ(1, log.Count(L"flagged.mdl' (undefined)", 2));
    EXPECT_EQ(3, log.Count(L"Model: GetClusterInfo failed on '"));
    // A missing file is skipped without the failure message the other three produce.
    EXPECT_EQ(0, log.Count(L"missing.mdl' (undefined)"));
}

TEST_F(MdlCluster, CullingMaterialWarnsAndQualifies) {
    ClusterRecipe culls;
    culls.materialFlags = 0;
    culls.modelCode = 0x0005;  // no texture coordinates
    culls.flagWord = 0x1000;   // geometry flag 0x20
    Make(L"a\\culls.mdl", ClusterFile(culls));
    MdlTestLog log;
    Build({L"a\\culls.mdl"});
    EXPECT_TRUE(geosets[0]);
    // Traced: without texture coordinates but with geometry flag 0x20, the flags are 1 rather than
    // the 2 of the plain recipe.
    EXPECT_EQ(1u, flags[0]);
    EXPECT_EQ(1, log.Count(L"culls.mdl' doesn't use GR_MATERIAL_DISABLE_CULLING", 1));
    EXPECT_EQ(1, log.Count(L"ClusterModel '"));
}

TEST_F(MdlCluster, ATextureNameOutOfTheFolderIsNotOpened) {
    // A parent-relative name, a drive-absolute name and a network path; each leaves the model's
    // folder.
    static const wchar_t* const kNames[] = {L"..\\t.dds", L"C:\\t.dds", L"\\\\host\\share\\t.dds"};
    for (const wchar_t* texture : kNames) {
        SCOPED_TRACE(texture);
        ClusterRecipe c;
        c.texture = texture;
        Make(L"a\\far.mdl", ClusterFile(c));
        MdlTestLog log;
        Build({L"a\\far.mdl"});
        EXPECT_TRUE(geosets[0]);
        EXPECT_EQ(1u, count);
        // The refused texture still gets a handle, sharing its data with the default missing
        // texture.
        EXPECT_EQ(GrTextureGetDataId(MdlTexGetDefaults()->missing), GrTextureGetDataId(textures[0]));
        EXPECT_EQ(1, log.Count(L"refused", 2));
    }
}

TEST_F(MdlCluster, GeometryWithNothingToDrawIsMissing) {
    MdlWorkingGeometry w;
    // A geometry chunk with no geosets gives a null geoset, no texture and no cache entry left
    // behind.
    MdlBytes bytes = MdlRiffContainer({{4000, MdlWorkingGeometryBytes(w)}, {4005, MdlRiffNames({L"t.dds"})}});
    Make(L"a\\empty.mdl", std::string(bytes.bytes.begin(), bytes.bytes.end()));
    Build({L"a\\empty.mdl"});
    EXPECT_FALSE(geosets[0]);
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(textures[0]);
    EXPECT_FALSE(ModelCacheFind(kMdlEntryGeometry, names[0].c_str()));
}

using MdlClusterDeathTest = MdlCluster;

TEST_F(MdlClusterDeathTest, NullArraysAssert) {
    const wchar_t* name = L"x.mdl";
    uint32_t n = 0;
    HGrGeoset g = nullptr;
    HGrTexture t = nullptr;
    // A null geoset array, a zero file count and a null count pointer each end the process with
    // exit code 1 and a message naming MdlCluster.cpp.
    EXPECT_EXIT(ModelBuildClusterParts(1, &name, {nullptr, &n, &t, &n, &n}), testing::ExitedWithCode(1),
                "MdlCluster.cpp");
    EXPECT_EXIT(ModelBuildClusterParts(0, &name, {&g, &n, &t, &n, &n}), testing::ExitedWithCode(1), "MdlCluster.cpp");
    EXPECT_EXIT(ModelBuildClusterParts(1, &name, {&g, &n, &t, &n, nullptr}), testing::ExitedWithCode(1),
                "MdlCluster.cpp");
}

}  // namespace
