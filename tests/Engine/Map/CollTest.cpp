/*
 * Tests the collision chunk. It is imported into a record of polygons over one shared vertex
 * array, and malformed bytes are refused with a single log line. Polygons are turned into ground
 * outline vertices and segments for path building, and the chunk is copied unchanged when a
 * shipped map is bloated. kTwoPolygons supplies a three-vertex and a two-vertex polygon whose
 * third values become vertex flags. Records from CollImport are freed with CollDestroy.
 */
#include "Coll.h"
#include "LogWatch.h"
#include "MapFileWriter.h"
#include "MapSmallChunkTest.h"
#include "MapSmallChunkWriter.h"
#include "Riff.h"
#include <gtest/gtest.h>

using CollTest = MapSmallChunkTest;

// Vertex flags 1, 2 and 3 exercise bit 0, bit 1 and both bits in the path build test; the second
// polygon starts at vertex 3 of the shared array.
static const std::vector<std::vector<MapTestCollVertex>> kTwoPolygons = {
    {{0, 0, 0}, {10, 0, 1}, {10, -10, 0}},
    {{5, 5, 2}, {-6, 6, 3}},
};

TEST_F(CollTest, ClientLoadNeverReadsTheChunk) {
    // Not even a signature: the load takes it without looking.
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(14, 2), "not a collision chunk");
    LogWatch log;
    // The chunk is stored under the client id, yet the record stays empty and CollImport logs
    // nothing.
    MapRecord* map = Load(file.Bytes());
    ASSERT_NE(nullptr, map);
    auto* record = static_cast<CollRecord*>(map->collision);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record->polygons.Count());
    EXPECT_EQ(0u, record->vertices.Count());
    EXPECT_EQ(0, log.Count(L"CollImport()"));
    MapDestroy(map);
}

TEST_F(CollTest, ImportWithoutParsingIsEmpty) {
    const std::string chunk = MapCollisionChunk(kTwoPolygons);
    // A last argument of 0 leaves the bytes unparsed, so even a valid chunk yields a record with
    // no polygons.
    CollRecord* record = CollImport(uint32_t(chunk.size()), Bytes(chunk), 0);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record->polygons.Count());
    CollDestroy(record);
}

TEST_F(CollTest, ParsedPolygonsShareOneVertexArray) {
    const std::string chunk = MapCollisionChunk(kTwoPolygons);
    CollRecord* record = CollImport(uint32_t(chunk.size()), Bytes(chunk), 1);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(2u, record->polygons.Count());
    ASSERT_EQ(5u, record->vertices.Count());
    // Traced: polygon a owns vertices 0 to 2 and b starts at 3 with 2 vertices, so 3 + 2 = 5
    // vertices in all; vertex 4 is b's second, (-6, 6) with flags 3.
    const CollPolygon& a = record->polygons[0];
    const CollPolygon& b = record->polygons[1];
    EXPECT_EQ(0u, a.index);
    EXPECT_EQ(3u, a.vertexCount);
    EXPECT_EQ(0u, a.first);
    EXPECT_EQ(1u, a.one);
    EXPECT_EQ(1u, b.index);
    EXPECT_EQ(2u, b.vertexCount);
    EXPECT_EQ(3u, b.first);
    EXPECT_EQ(1u, b.one);
    EXPECT_EQ(10.0f, record->vertices[2].x);
    EXPECT_EQ(-10.0f, record->vertices[2].y);
    EXPECT_EQ(-6.0f, record->vertices[4].x);
    EXPECT_EQ(3u, record->vertices[4].flags);
    CollDestroy(record);
}

TEST_F(CollTest, MalformedChunksAreRefused) {
    const std::string good = MapCollisionChunk(kTwoPolygons);
    std::string badSignature = good;
    // Flipping the low bit of the first byte is enough to spoil the signature.
    badSignature[0] ^= 1;
    const struct {
        const char* name;
        std::string chunk;
    } kCases[] = {
        {"eight bytes", good.substr(0, 8)},
        {"signature", badSignature},
        {"version 1", MapCollisionChunk(kTwoPolygons, ~0u, 1)},
        {"last vertex cut short", good.substr(0, good.size() - 1)},
        {"no count of the second polygon", good.substr(0, 9 + 1 + 27)},
        {"more vertices than declared", MapCollisionChunk(kTwoPolygons, 4)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        // Each refusal returns null and logs exactly one line naming CollImport().
        EXPECT_EQ(nullptr, CollImport(uint32_t(c.chunk.size()), Bytes(c.chunk), 1));
        EXPECT_EQ(1, log.Count(L"CollImport()"));
    }
    // Fewer vertices than declared are taken.
    const std::string roomy = MapCollisionChunk(kTwoPolygons, 6);
    CollRecord* record = CollImport(uint32_t(roomy.size()), Bytes(roomy), 1);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(5u, record->vertices.Count());
    CollDestroy(record);
}

// Worked out by hand from the rules: bit 0 gives portal flags 0xc, bit 1
// 0x14, both 0x1c; portal vertices are numbered from 0x8000 and give their
// edge's two ends to the segments; each polygon's last vertex ends its
// chain, and its edge runs back to the polygon's first vertex.
TEST_F(CollTest, PolygonsBecomeGroundOutlineChains) {
    const std::string chunk = MapCollisionChunk(kTwoPolygons);
    CollRecord* record = CollImport(uint32_t(chunk.size()), Bytes(chunk), 1);
    ASSERT_NE(nullptr, record);
    Array<PathOutlineVertex> vertices;
    Array<Vec2> segments;
    CollAddToPathBuild(record, &vertices, &segments);
    // Traced: (10, 0) has bit 0, giving 0xc and the first portal number 0x8000; (10, -10) ends the
    // first chain, giving 0x2; (5, 5) has bit 1, giving 0x14 and 0x8001; (-6, 6) has both bits and
    // ends the second chain, so 0x1c plus 0x2 gives 0x1e, with 0x8002.
    static const PathOutlineVertex kVertices[] = {
        {0, 0, 0, 0, 0x0, 0, 0},          {10, 0, 0, 0, 0xc, 0x8000, 0}, {10, -10, 0, 0, 0x2, 0, 0},
        {5, 5, 0, 0, 0x14, 0x8001, 0}, {-6, 6, 0, 0, 0x1e, 0x8002, 0},
    };
    ASSERT_EQ(std::size(kVertices), vertices.Count());
    for (uint32_t i = 0; i < vertices.Count(); ++i) {
        SCOPED_TRACE(i);
        const PathOutlineVertex& v = vertices[i];
        EXPECT_EQ(kVertices[i].x, v.x);
        EXPECT_EQ(kVertices[i].y, v.y);
        EXPECT_EQ(0.0f, v.z);
        EXPECT_EQ(0u, v.group);
        EXPECT_EQ(kVertices[i].flags, v.flags);
        EXPECT_EQ(kVertices[i].portal, v.portal);
        EXPECT_EQ(0u, v.secondGroup);
    }
    // One pair per portal vertex: (10, 0) to the next vertex (10, -10), (5, 5) to (-6, 6), and
    // (-6, 6), the last of its polygon, back to its first vertex (5, 5).
    static const Vec2 kSegments[] = {{10, 0}, {10, -10}, {5, 5}, {-6, 6}, {-6, 6}, {5, 5}};
    ASSERT_EQ(std::size(kSegments), segments.Count());
    for (uint32_t i = 0; i < segments.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kSegments[i].x, segments[i].x);
        EXPECT_EQ(kSegments[i].y, segments[i].y);
    }
    CollDestroy(record);
}

// Builds a map file holding a header chunk, a parameters chunk and the given bytes under id (14,
// 1), the shipped form MapFileBloat takes as input.
static std::string ShippedWith(const std::string& collision) {
    const float rect[4] = {-3072, -3072, 3072, 3072};
    static const uint32_t guid[4] = {1, 1, 1, 1};
    MapFileWriter file(1);
    file.Add(MapTestId(0, 1), MapHeaderChunk()).Add(MapTestId(12, 1), MapParamsChunk(rect, 3u << 24, guid));
    file.Add(MapTestId(14, 1), collision);
    return file.Bytes();
}

TEST_F(CollTest, BloatCopiesTheChunkAndRefusesAMalformedOne) {
    const std::string chunk = MapCollisionChunk(kTwoPolygons);
    const std::string shipped = ShippedWith(chunk);
    Array<uint8_t> out;
    ASSERT_EQ(1u, MapFileBloat(L"s.map", uint32_t(shipped.size()), Bytes(shipped), 0, 2, &progress, &out, nullptr,
                               nullptr));
    // The bloated output is read back as RIFF, where the chunk must reappear under id (14, 2) with
    // exactly the bytes it was shipped with.
    HRiff riff = RiffOpen(kRiffBorrowed, out.Count(), out.Data());
    ASSERT_NE(nullptr, riff);
    uint32_t size = 0;
    const void* bytes = RiffFindChunk(riff, MapTestId(14, 2), &size);
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(chunk, std::string(static_cast<const char*>(bytes), size));
    RiffReleaseChunk(riff, MapTestId(14, 2));
    HandleClose(riff);

    const std::string broken = ShippedWith(chunk.substr(0, chunk.size() - 1));
    LogWatch log;
    Array<uint8_t> none;
    // The second bloat starts from a freshly initialised progress rather than the one the first
    // call used.
    MsProgressInit(&progress, nullptr, nullptr);
    EXPECT_EQ(0u, MapFileBloat(L"s.map", uint32_t(broken.size()), Bytes(broken), 0, 2, &progress, &none, nullptr,
                               nullptr));
    // A refused chunk makes the whole bloat return 0 and write nothing, with one log line naming
    // the map and the chunk.
    EXPECT_EQ(0u, none.Count());
    EXPECT_EQ(1, log.Count(L"Map 's.map' corrupt chunk 'Collision Stripped Data'"));
}

TEST(CollDeathTest, ServerContextsCannotBloat) {
    MapBloatState state = {};
    Array<uint8_t> out;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const std::string chunk = MapCollisionChunk({});
    // Bloating the collision chunk in the server context must end the process with status 1 and
    // output naming Coll.cpp.
    EXPECT_EXIT(CollKindBloat(2, kMapContextServer, uint32_t(chunk.size()),
                              reinterpret_cast<const uint8_t*>(chunk.data()), nullptr, &state, &progress, &out),
                testing::ExitedWithCode(1), "Coll.cpp");
}
