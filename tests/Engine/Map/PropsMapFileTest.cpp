/*
 * Runs the Props chunk through the whole-file route: Shipped writes a one-tile map file with a
 * header, params, the Props chunk and its dependency list of model names, MapFileBloat converts
 * it, and MapFileLoad reads back the result. One test checks that positions, keys and vertex
 * offsets reach the loaded PropsContext; the other checks that a model name the archive cannot
 * resolve fails the bloat as a whole.
 */
#include "LogWatch.h"
#include "Map.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "MdlArchiveTest.h"
#include "Props.h"
#include "PropsChunkWriter.h"
#include "PropsLocal.h"

// The Props chunk in a whole map file: bloated with the rest of the file
// and loaded from the result.

class PropsMapFile : public MdlArchiveTest {
protected:
    MsProgress progress;
    PropsMapFile() : MdlArchiveTest(L"PropsMapFile") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        MsProgressInit(&progress, nullptr, nullptr);
    }
    // A shipped map of one tile with the props chunk and its model names.
    std::string Shipped(const std::string& props, const std::vector<std::wstring>& names) {
        // One tile spanning -3072 to 3072 on each axis.
        static const float rect[4] = {-3072, -3072, 3072, 3072};
        static const uint32_t guid[4] = {1, 2, 3, 4};
        MapFileWriter file(1);
        file.Add(MapTestId(0, 1), MapHeaderChunk())
            .Add(MapTestId(12, 1), MapParamsChunk(rect, 3u << 24, guid))
            .Add(MapTestId(kMapKindProps, 1), props)
            .Add(MapTestId(kMapKindProps, 1, true), MapDependenciesChunk(names));
        return file.Bytes();
    }
};

TEST_F(PropsMapFile, ABloatedFileLoadsItsProps) {
    PropsStrippedProp a, b;
    a.x = 100;
    b.name = 1;
    // The single offset (5, 5) becomes prop b's only vertex, which is read back below through its
    // firstVertex index.
    b.offsets = {{5, 5}};
    PropsStripped chunk;
    chunk.props = {a, b};
    chunk.keys = {{21, 1}};
    const std::vector<std::wstring> names = {Path(L"a.mdl"), Path(L"b.mdl")};
    const std::string shipped = Shipped(PropsStrippedBytes(chunk), names);
    Array<uint8_t> out;
    LogWatch log;  // neither model file exists
    ASSERT_EQ(1u, MapFileBloat(L"p.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               0, 2, &progress, &out, nullptr, nullptr));
    MapRecord* map = MapFileLoad(0, L"p.map", 0, out.Count(), out.Data(), &progress);
    ASSERT_TRUE(map);
    auto* props = static_cast<PropsContext*>(map->props);
    ASSERT_TRUE(props);
    EXPECT_EQ(2u, PropsGetCount(props));
    EXPECT_EQ(1, PropsFindByKey(props, 21));
    EXPECT_EQ(100.0f, props->props[0]->position[0]);
    EXPECT_EQ(1u, props->props[1]->vertexCount);
    EXPECT_EQ(5.0f, props->vertices[props->props[1]->firstVertex].x);
    // A load keeps no pathing data: that is for the bake inside the bloat.
    EXPECT_TRUE(props->outline.Empty());
    MapDestroy(map);
}

// The bloat returns 0 and leaves out empty; the failed lookup and the corrupt Props Stripped Data
// chunk are each logged once.
TEST_F(PropsMapFile, AModelTheArchiveLacksFailsTheWholeBloat) {
    wchar_t id[4];
    FileIdToName(0x2345, id);
    PropsStripped chunk;
    chunk.props = {PropsStrippedProp{}};
    const std::string shipped = Shipped(PropsStrippedBytes(chunk), {id});
    Array<uint8_t> out;
    LogWatch log;
    EXPECT_EQ(0u, MapFileBloat(L"p.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               0, 2, &progress, &out, nullptr, nullptr));
    EXPECT_TRUE(out.Empty());
    EXPECT_EQ(1, log.Count(L"Prop FileExists: 00002345"));
    EXPECT_EQ(1, log.Count(L"Map 'p.map' corrupt chunk 'Props Stripped Data'"));
}
