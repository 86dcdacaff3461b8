/*
 * Tests the model query API against models and collision files written on the fly. The MdlQuery
 * fixture builds a container from a one-triangle geometry chunk, a data chunk, a texture name list
 * and an optional name list, then loads it with ModelCreate. Most tests then query that model:
 * file facts, sound names by key, slot textures, height and ray casts, collision geosets and
 * impostor distance. Collision-file tests write a separate container and read it through
 * ModelOpenCollisionFile. Fatal index checks are expected to die with a message naming
 * MdlApiQuery.cpp.
 */
#include "GrTex.h"
#include "GrTransform.h"
#include "MdlAnim.h"
#include "MdlApi.h"
#include "MdlFileWriter.h"
#include "MdlInstance.h"
#include "MdlPoseSupport.h"
#include "MdlTexTestSupport.h"
#include "MdlRiffWriter.h"
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace {

// Builds geometry bytes with one triangle geoset, one material of one stage and one stage;
// flagWord is written into the shipped header, and FileFacts reads it back through
// ModelGetDataFlags.
MdlBytes Geometry(uint32_t flagWord) {
    MdlWorkingGeoset geoset = MdlTriangleGeoset();
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    w.shipped.flagWord = flagWord;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(geoset));
    w.geosetCount = 1;
    return MdlWorkingGeometryBytes(w);
}

// One bone track and one sequence, plus three 24-byte links whose first four bytes hold the key in
// host byte order; FileFacts expects the keys back in this file order (0x33, 0x11, 0x22), not
// sorted.
MdlModelData Data() {
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataLinks;
    d.tracks = {MdlBone({0, 0, 0}, 0)};
    d.sequences = {{0, 1, 0, 100000}};
    for (uint32_t key : {0x33u, 0x11u, 0x22u}) {
        std::vector<uint8_t> link(24, 0);
        memcpy(link.data(), &key, 4);
        d.links.push_back(link);
    }
    return d;
}

// A horizontal triangle at height z around (0, 0), in one winding or the
// other: (-100, -100), (100, -100), (0, 100). Casts towards +z see the
// flipped one.
HGrGeoset Floor(float z, bool flip) {
    // Three xyz corners; the trailing z puts every corner at the same height.
    float v[9] = {-100, -100, z, 100, -100, z, 0, 100, z};
    // With flip the index order is 0, 2, 1; AddFloors always passes true.
    uint16_t i[3] = {0, uint16_t(flip ? 2 : 1), uint16_t(flip ? 1 : 2)};
    return GrGeosetCreate(3, GR_FVF_POSITION, v, 3, i, 0);
}

// Plain xyz triple for the expected world-space corners of a built collision geoset.
struct Point {
    float x, y, z;
};

}  // namespace

class MdlQuery : public MdlTexTest {
protected:
    MdlQuery() : MdlTexTest(L"MdlQuery") {}
    void SetUp() override {
        MdlTexTest::SetUp();
        // Set before any model is created, so it applies to every load in the test.
        ModelCacheSetKeep(0);
    }
    void TearDown() override {
        // Releases cached models and materials before the base teardown, so nothing loaded by one
        // test is reused by the next.
        ModelCacheFlush();
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
    void Write(const wchar_t* name, const MdlModelData& data, const std::vector<std::wstring>& names = {},
               uint32_t flagWord = 0) {
        // std::map keeps the chunks in ascending id order, so the container is always written as
        // 4000, 4001, 4005 and then 4006 when present.
        std::map<uint32_t, MdlBytes> chunks = {
            {4000, Geometry(flagWord)}, {4001, MdlWorkingData(data)}, {4005, MdlRiffNames({L"t.dds"})}};
        // The extra name list is written only when names are given; the sound records in
        // SoundNamesByKey index into it.
        if (!names.empty())
            chunks[4006] = MdlRiffNames(names);
        MdlBytes bytes = MdlRiffContainer(chunks);
        Make(name, std::string(bytes.bytes.begin(), bytes.bytes.end()));
    }
    HModel Create(const wchar_t* name, Vec3 at = {0, 0, 0}) {
        // The scoped log lives only through ModelCreate, so load output never reaches the logs
        // that tests open later.
        MdlTestLog quiet;
        return ModelCreate(Path(name).c_str(), at, 0x20, nullptr);
    }
    // Floors of the model's own geometry, which closes them with it.
    void AddFloors(HModel h, std::initializer_list<float> heights) {
        // Floors are added in order, so the first height becomes mesh index 1 in the queries
        // below.
        ModelInstance* m = ModelFromHandle(h);
        for (float z : heights)
            m->geometry->collision.Add(Floor(z, true));
    }
    // Collision chunks in a container of the kind, as a file on the disk.
    std::wstring Collision(uint8_t kind, const std::vector<std::pair<uint32_t, std::string>>& chunks) {
        // Every call uses the same file name, so each container overwrites the previous one.
        Make(L"c.mdl", MdlContainer(kind, chunks));
        return Path(L"c.mdl");
    }
};

// Packs each word low byte first, four chars per word: 0xB0B becomes the bytes 0B 0B 00 00.
static std::string Words(std::initializer_list<uint32_t> words) {
    std::string s;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            s += char(w >> (8 * i));
    return s;
}

TEST_F(MdlQuery, FileFacts) {
    MdlModelData d = Data();
    d.flagWord = 0x1234;
    d.linkKey = 0xBEEF;
    d.value40 = 2.5f;
    d.bounds = {{1, 1.0f, 2.0f, 3.0f}};
    // The 0x10 goes into the geometry chunk, not the data chunk.
    Write(L"m.mdl", d, {}, 0x10);
    HModel h = Create(L"m.mdl");
    wchar_t name[8];
    // An eight-char buffer holds seven chars and a terminator, so only the path's first seven
    // chars come back.
    ModelGetFileName(h, 8, name);
    EXPECT_EQ(Path(L"m.mdl").substr(0, 7), std::wstring(name));
    EXPECT_EQ(0xBEEFu, ModelGetLinkKey(h));
    Array<uint32_t> keys;
    // The preloaded 7 stays in place: the link keys are appended after it, giving four entries.
    keys.Add(7);
    ModelGetLinkKeys(h, &keys);
    ASSERT_EQ(4u, keys.Count());
    EXPECT_EQ(7u, keys[0]);
    EXPECT_EQ(0x33u, keys[1]);
    EXPECT_EQ(0x11u, keys[2]);
    EXPECT_EQ(0x22u, keys[3]);
    EXPECT_EQ(0x1234u, ModelGetAnimFlags(h));
    EXPECT_EQ(0x10u, ModelGetDataFlags(h));
    EXPECT_EQ(2.5f, ModelGetAnimScale(h));
    static const struct {
        uint32_t index;
        float a, b, c;
    } kBounds[] = {{0, 36, 72, 0}, {1, 1, 2, 3}, {2, 36, 72, 0}};
    for (const auto& k : kBounds) {
        SCOPED_TRACE(k.index);
        // Preset to -1 so an output that is never written shows up as a failure.
        float a = -1, b = -1, c = -1;
        ModelGetBoundsInfo(h, k.index, &a, &b, &c);
        EXPECT_EQ(k.a, a);
        EXPECT_EQ(k.b, b);
        EXPECT_EQ(k.c, c);
    }
    HandleClose(h);
}

TEST_F(MdlQuery, AScaleOfZeroReadsAsOne) {
    Write(L"m.mdl", Data());
    HModel h = Create(L"m.mdl");
    // Data() sets no value40, and the scale reads as 1 rather than the stored value.
    EXPECT_EQ(1.0f, ModelGetAnimScale(h));
    HandleClose(h);
}

TEST_F(MdlQuery, BoundsIndexPastTheRecordsAsserts) {
    Write(L"m.mdl", Data());
    HModel h = Create(L"m.mdl");
    float a, b, c;
    // Index 3 is one past the last valid index, 2, checked in FileFacts.
    EXPECT_DEATH(ModelGetBoundsInfo(h, 3, &a, &b, &c), "MdlApiQuery\\.cpp");
    HandleClose(h);
}

TEST_F(MdlQuery, SoundNamesByKey) {
    MdlModelData d = Data();
    d.flags |= kMdlDataSounds;
    // {name index, word, key}, sorted by key; one record names no entry.
    MdlBytes extra;
    // Records 1, 2 and 3 share key 7; record 3 names entry 9, but only a, b and c exist.
    for (auto [name, key] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 5}, {2, 7}, {1, 7}, {9, 7}, {0, 9}})
        extra.U32(name).U32(0).U32(key);
    d.soundExtra = extra.bytes;
    Write(L"m.mdl", d, {L"a", L"b", L"c"});
    HModel h = Create(L"m.mdl");
    static const struct {
        uint32_t key;
        std::vector<std::wstring> names;
    } kCases[] = {{7, {L"c", L"b"}}, {5, {L"a"}}, {9, {L"a"}}, {6, {}}, {4, {}}, {10, {}}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.key);
        MdlTestLog log;
        Array<const wchar_t*> names;
        ModelGetSoundNames(h, k.key, &names);
        ASSERT_EQ(k.names.size(), names.Count());
        for (uint32_t i = 0; i < names.Count(); ++i)
            EXPECT_EQ(k.names[i], names[i]);
        // Only the lookup for key 7 reaches record 3, so only that case logs it.
        EXPECT_EQ(k.key == 7 ? 1 : 0, log.Count(L"ModelGetSoundNames(): sound record 3 names entry 9", 2));
    }
    HandleClose(h);
}

TEST_F(MdlQuery, TexturesOfAnEmptySlot) {
    Write(L"m.mdl", Data());
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    HGrTexture white = MdlTexGetDefaults()->white;
    ASSERT_FALSE(m->slotTextures[2]);
    // Saved here and restored before the death check, so the model closes with its own geometry
    // texture.
    HGrTexture saved = m->geometry->secondSlotTextures[2];
    m->geometry->secondSlotTextures[2] = white;
    HGrTexture own = white, effects = nullptr;
    // own is preset to a live handle to show that an empty instance slot overwrites it with
    // nullptr.
    ModelGetTexture(h, 2, &own, &effects);
    EXPECT_EQ(nullptr, own);
    ASSERT_TRUE(effects);
    EXPECT_NE(white, effects);  // the caller's own handle
    EXPECT_EQ(GrTextureGetDataId(white), GrTextureGetDataId(effects));
    HandleClose(effects);
    // An instance texture comes back duplicated too; either out may be null.
    m->slotTextures[2] = HandleDuplicate(white);
    ModelGetTexture(h, 2, &own, nullptr);
    ASSERT_TRUE(own);
    EXPECT_NE(m->slotTextures[2], own);
    EXPECT_EQ(GrTextureGetDataId(white), GrTextureGetDataId(own));
    HandleClose(own);
    m->geometry->secondSlotTextures[2] = saved;
    // Slot 6 is past the slot range.
    EXPECT_DEATH(ModelGetTexture(h, 6, &own, &effects), "MdlApiQuery\\.cpp");
    HandleClose(h);
}

TEST_F(MdlQuery, HeightBelowAPoint) {
    Write(L"m.mdl", Data());
    // The model sits at (10, 20), so every floor is shifted by that offset in world space.
    HModel h = Create(L"m.mdl", Vec3{10, 20, 0});
    AddFloors(h, {5.0f, -40.0f});
    static const struct {
        uint32_t index;
        Vec3 at;
        uint32_t hit;
        float height;
    } kCases[] = {
        // Cast from 12000 above: the first floor below that start.
        {1, {10, 20, 0}, 1, 5.0f},
        {2, {10, 20, 0}, 1, -40.0f},
        {2, {10, 20, 300}, 1, -40.0f},
        // The floor moved with the model: the model's origin lies at (10, 20).
        {1, {70, 119, 0}, 0, 0},
        {1, {-95, 20, 0}, 0, 0},
        // Past the two meshes.
        {3, {10, 20, 0}, 0, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.index << " " << k.at.x << " " << k.at.y << " " << k.at.z);
        // 1234 stays in place on a miss, so the expectation below checks that a miss leaves the
        // height unwritten.
        float height = 1234.0f;
        EXPECT_EQ(k.hit, ModelQueryHeight(h, k.at, k.index, 0.0f, &height));
        EXPECT_FLOAT_EQ(k.hit ? k.height : 1234.0f, height);
    }
    // The world slot is left as found.
    EXPECT_EQ(0u, GrTransformGetDepth(kGrTransformWorld));
    HandleClose(h);
}

TEST_F(MdlQuery, TheFirstMeshHitWinsOverTheNearest) {
    Write(L"m.mdl", Data());
    HModel h = Create(L"m.mdl", Vec3{10, 20, 0});
    AddFloors(h, {50.0f, 20.0f});
    float distance = 1000.0f;
    uint32_t index = 99;
    // Ray from z = -100 upward: mesh 1 at 50 is 150 away and mesh 2 at 20 only 120, yet mesh 1 is
    // reported.
    EXPECT_EQ(1u, ModelIntersectRay(h, Vec3{10, 20, -100}, Vec3{0, 0, 1}, 0.0f, &distance, &index));
    EXPECT_EQ(1u, index);
    EXPECT_FLOAT_EQ(150.0f, distance);
    // Mesh 1 out of reach: mesh 2 is tested from the caller's distance again.
    distance = 140.0f;
    // The caller's distance acts as the upper limit: 150 > 140 rules out mesh 1, and mesh 2's 120
    // fits.
    EXPECT_EQ(1u, ModelIntersectRay(h, Vec3{10, 20, -100}, Vec3{0, 0, 1}, 0.0f, &distance, &index));
    EXPECT_EQ(2u, index);
    EXPECT_FLOAT_EQ(120.0f, distance);
    distance = 100.0f;
    // Both hits lie beyond 100, so the call returns 0, sets index to 0 and leaves the distance
    // unchanged.
    EXPECT_EQ(0u, ModelIntersectRay(h, Vec3{10, 20, -100}, Vec3{0, 0, 1}, 0.0f, &distance, &index));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(100.0f, distance);
    HandleClose(h);
}

TEST_F(MdlQuery, CollisionGeosetKeepsItsCornersUntilTheyChange) {
    Write(L"m.mdl", Data());
    HModel h = Create(L"m.mdl", Vec3{10, 20, 0});
    AddFloors(h, {5.0f});
    HGrGeoset geoset = nullptr;
    uint32_t hash = 0, changed = 7;
    // changed is preset to 7, so the 1 below must come from the call; mesh index 1 is the only
    // floor.
    ModelBuildCollisionGeoset(h, Vec3{10, 20, 0}, 1, 0.0f, &geoset, &hash, &changed);
    EXPECT_EQ(1u, changed);
    ASSERT_TRUE(geoset);
    // The corners in world space, in the order of the mesh.
    const Point kCorners[] = {{-90, -80, 5}, {10, 120, 5}, {110, -80, 5}};
    GrGeoset* g = GrGeosetFromHandle(geoset);
    ASSERT_EQ(3u, GrGeosetGetVertexCount(g));
    ASSERT_EQ(3u, GrGeosetGetIndexCount(g));
    const float* v = static_cast<const float*>(GrGeosetGetVertices(g));
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(kCorners[k].x, v[3 * k]);
        EXPECT_EQ(kCorners[k].y, v[3 * k + 1]);
        EXPECT_EQ(kCorners[k].z, v[3 * k + 2]);
        EXPECT_EQ(k, GrGeosetGetIndices(g)[k]);
    }
    // From MakeMdlCollisionHash.py.
    EXPECT_EQ(0x43dc3000u, hash);

    HGrGeoset first = geoset;
    // Same inputs: the handle and the hash are kept, and changed reports 0.
    ModelBuildCollisionGeoset(h, Vec3{10, 20, 0}, 1, 0.0f, &geoset, &hash, &changed);
    EXPECT_EQ(0u, changed);
    EXPECT_EQ(first, geoset);
    EXPECT_EQ(0x43dc3000u, hash);

    // Nothing near the line: the geoset goes.
    ModelBuildCollisionGeoset(h, Vec3{500, 20, 0}, 1, 0.0f, &geoset, &hash, &changed);
    EXPECT_EQ(1u, changed);
    EXPECT_EQ(nullptr, geoset);
    EXPECT_EQ(0u, hash);
    // A second miss in a row also reports no change.
    ModelBuildCollisionGeoset(h, Vec3{500, 20, 0}, 1, 0.0f, &geoset, &hash, &changed);
    EXPECT_EQ(0u, changed);
    EXPECT_EQ(nullptr, geoset);
    // Mesh 2 does not exist on this model.
    EXPECT_DEATH(ModelBuildCollisionGeoset(h, Vec3{10, 20, 0}, 2, 0.0f, &geoset, &hash, &changed),
                 "MdlApiQuery\\.cpp");
    HandleClose(h);
}

TEST_F(MdlQuery, FileInfoChunks) {
    // The leading 1 is accepted; the second word is returned through b and the third through a.
    std::string info = Words({1, 0xB0B, 0xA0A});
    // The leading 2 and then a count of 2 are followed by two four-word records.
    std::string bounds = Words({2, 2, 1, 2, 3, 4, 5, 6, 7, 8});
    // The leading 1 and then a count of 1 are followed by one four-word record.
    std::string extra = Words({1, 1, 9, 10, 11, 12});
    std::wstring name = Collision(2, {{4012, info}, {4004, bounds}, {4007, extra}});
    uint32_t error = 0;
    HFile file = ModelOpenCollisionFile(name.c_str(), &error);
    ASSERT_TRUE(file);
    uint32_t a = 7, b = 7;
    Array<ModelInfoRecord> first, second;
    ModelReadFileInfo(file, &a, &b, &first, &second);
    HandleClose(file);
    EXPECT_EQ(0xA0Au, a);
    EXPECT_EQ(0xB0Bu, b);
    ASSERT_EQ(2u, first.Count());
    EXPECT_EQ(1u, first[0].words[0]);
    EXPECT_EQ(8u, first[1].words[3]);
    ASSERT_EQ(1u, second.Count());
    EXPECT_EQ(12u, second[0].words[3]);
}

TEST_F(MdlQuery, FileInfoSkipsShortAndOtherChunks) {
    static const struct {
        const char* what;
        uint8_t kind;
        std::string info, bounds, extra;
    } kCases[] = {
        {"short", 2, Words({1, 5}), Words({2, 2, 1, 2, 3, 4}), Words({1, 1, 9, 10, 11})},
        {"versions", 2, Words({2, 5, 6}), Words({1, 1, 1, 2, 3, 4}), Words({2, 1, 9, 10, 11, 12})},
        {"empty list", 2, Words({1, 5, 6}), Words({2, 0}), Words({1, 0})},
        {"not a model", 5, Words({1, 5, 6}), Words({2, 1, 1, 2, 3, 4}), Words({1, 1, 9, 10, 11, 12})},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        std::wstring name = Collision(k.kind, {{4012, k.info}, {4004, k.bounds}, {4007, k.extra}});
        uint32_t error = 0;
        HFile file = ModelOpenCollisionFile(name.c_str(), &error);
        ASSERT_TRUE(file);
        uint32_t a = 7, b = 7;
        Array<ModelInfoRecord> first, second;
        // a and b are preset to 7 and read back as 0 whenever the info chunk is not read, so the
        // call resets them.
        ModelReadFileInfo(file, &a, &b, &first, &second);
        HandleClose(file);
        // Only the empty-list case reads the info chunk; its counts of zero give no records.
        bool read = std::string(k.what) == "empty list";
        EXPECT_EQ(read ? 6u : 0u, a);
        EXPECT_EQ(read ? 5u : 0u, b);
        EXPECT_EQ(0u, first.Count());
        EXPECT_EQ(0u, second.Count());
    }
}

TEST_F(MdlQuery, CollisionShapes) {
    // A leading 1, then a count of 6 shapes.
    std::string chunk = Words({1, 6});
    // Types 0 to 4 with 1, 0, 2, 1, 1 points; then a shape of 3 points with
    // room for two.
    static const uint32_t kTypes[] = {0, 1, 2, 3, 4};
    static const uint32_t kCounts[] = {1, 0, 2, 1, 1};
    uint32_t p = 100;
    for (int s = 0; s < 5; ++s) {
        chunk += Words({kTypes[s], kCounts[s]});
        for (uint32_t i = 0; i < kCounts[s]; ++i, p += 4)
            chunk += Words({p, p + 1, p + 2, p + 3});
    }
    // The sixth shape declares 3 points but only 8 words follow, so it is dropped and five shapes
    // remain.
    chunk += Words({0, 3}) + Words({1, 2, 3, 4, 5, 6, 7, 8});
    std::wstring name = Collision(2, {{4011, chunk}});
    uint32_t error = 0;
    HFile file = ModelOpenCollisionFile(name.c_str(), &error);
    ASSERT_TRUE(file);
    Array<uint32_t> kinds, counts;
    Array<ModelInfoRecord> points;
    ModelReadCollisionShapes(file, &kinds, &counts, &points);
    HandleClose(file);
    // Types 0 to 4 come back as these kinds.
    static const uint32_t kKinds[] = {12, 13, 14, 4, 8};
    ASSERT_EQ(5u, kinds.Count());
    ASSERT_EQ(5u, counts.Count());
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(kKinds[s], kinds[s]);
        EXPECT_EQ(kCounts[s], counts[s]);
    }
    // 1 + 0 + 2 + 1 + 1 gives five records starting at 100 in steps of 4, so the last record ends
    // with 119.
    ASSERT_EQ(5u, points.Count());
    EXPECT_EQ(100u, points[0].words[0]);
    EXPECT_EQ(119u, points[4].words[3]);
}

TEST_F(MdlQuery, CollisionShapesStopAtAnUnknownTypeOrAShortHeader) {
    static const struct {
        const char* what;
        std::string chunk;
        uint32_t shapes;
        int logged;
    } kCases[] = {
        {"type 5", Words({1, 3, 3, 0, 5, 0, 0, 0}), 1, 1},
        {"header cut", Words({1, 2, 4, 0, 1}), 1, 0},
        {"version", Words({2, 1, 0, 0}), 0, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        std::wstring name = Collision(2, {{4011, k.chunk}});
        uint32_t error = 0;
        HFile file = ModelOpenCollisionFile(name.c_str(), &error);
        ASSERT_TRUE(file);
        MdlTestLog log;
        Array<uint32_t> kinds, counts;
        Array<ModelInfoRecord> points;
        ModelReadCollisionShapes(file, &kinds, &counts, &points);
        HandleClose(file);
        EXPECT_EQ(k.shapes, kinds.Count());
        EXPECT_EQ(k.shapes, counts.Count());
        EXPECT_EQ(k.logged, log.Count(L"ModelReadCollisionShapes(): shape 1 of unknown type 5", 2));
    }
}

TEST_F(MdlQuery, ACollisionFileThatDoesNotOpenIsLogged) {
    MdlTestLog log;
    uint32_t error = 0;
    std::wstring name = Path(L"none.mdl");
    EXPECT_EQ(nullptr, ModelOpenCollisionFile(name.c_str(), &error));
    std::wstring expected = L"Model: collision data for model file '" + name + L"' could not be opened";
    EXPECT_EQ(1, log.Count(expected.c_str(), 2));
    // A file id with neither stream.
    wchar_t id[4];
    FileIdToName(12345, id);
    EXPECT_EQ(nullptr, ModelOpenCollisionFile(id, &error));
    // Two lines now contain the text, so the file id case logged one of its own.
    EXPECT_EQ(1, log.Count(L"could not be opened", 2) - 1);
}

TEST_F(MdlQuery, AMissingCollisionStreamIsBloatedAgain) {
    const uint32_t id = 0x4177;
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100}};
    MdlBytes shipped = MdlShippedData(d);
    Put(id, 0, MdlContainer(2, {{3001, std::string(shipped.bytes.begin(), shipped.bytes.end())}}));
    // Stream 11 of the id is absent before the open and present after it.
    ASSERT_FALSE(FileExistsId(0, id, 11));
    wchar_t name[4];
    FileIdToName(id, name);
    MdlTestLog log;
    uint32_t error = 0;
    HFile file = ModelOpenCollisionFile(name, &error);
    ASSERT_TRUE(file);
    HandleClose(file);
    // The message goes to the debug trace only.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(FileExistsId(0, id, 11));
}

TEST_F(MdlQuery, ImpostorDistance) {
    Write(L"m.mdl", Data());
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    ASSERT_TRUE(m->flags & kMdlBuilt);
    // A file that allows no impostor keeps none.
    m->data->flags &= ~kMdlDataImpostor;
    ModelSetImpostorDistance(h, 50.0f);
    EXPECT_TRUE(std::isinf(m->impostorDistSq));

    m->data->flags |= kMdlDataImpostor;
    m->data->impostorDistance = 300.0f;
    static const struct {
        float distance, squared;
    } kCases[] = {{50, 2500}, {0, 90000}, {-3, -9}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.distance);
        ModelSetImpostorDistance(h, k.distance);
        EXPECT_EQ(k.squared, m->impostorDistSq);
        EXPECT_EQ(0u, m->flags & 0x8000000);  // no impostor was made
    }
    // With an impostor the bit follows the distance: +infinity turns it off.
    m->impostor = 7;  // a stand-in user, never called
    // With a nonzero impostor, a finite distance sets bit 0x8000000.
    ModelSetImpostorDistance(h, 20.0f);
    EXPECT_EQ(0x8000000u, m->flags & 0x8000000);
    // kMdlDirty is cleared first, so the check below shows that the infinite distance sets it
    // again.
    m->flags &= ~kMdlDirty;
    ModelSetImpostorDistance(h, std::numeric_limits<float>::infinity());
    EXPECT_EQ(0u, m->flags & 0x8000000);
    EXPECT_EQ(kMdlDirty, m->flags & kMdlDirty);
    EXPECT_TRUE(std::isinf(m->impostorDistSq));
    m->impostor = 0;
    HandleClose(h);
}

TEST_F(MdlQuery, CornersPast16BitIndicesAreRefused) {
    Write(L"m.mdl", Data());
    HModel h = Create(L"m.mdl");
    // 21,846 copies of one triangle: 65,538 corners on the line.
    float v[9] = {-100, -100, 5, 0, 100, 5, 100, -100, 5};
    std::vector<uint16_t> indices;
    // 21,846 × 3 = 65,538 corners, three more than 16-bit indices can number.
    for (int t = 0; t < 21846; ++t)
        indices.insert(indices.end(), {0, 1, 2});
    ModelFromHandle(h)->geometry->collision.Add(
        GrGeosetCreate(3, GR_FVF_POSITION, v, uint32_t(indices.size()), indices.data(), 0));
    // geoset and hash start out non-empty, to show that the refusal clears them and reports a
    // change.
    HGrGeoset geoset = Floor(0, true);
    uint32_t hash = 77, changed = 0;
    MdlTestLog log;
    ModelBuildCollisionGeoset(h, Vec3{0, 0, 0}, 1, 0.0f, &geoset, &hash, &changed);
    EXPECT_EQ(1, log.Count(L"ModelBuildCollisionGeoset(): 65538 corners do not fit 16-bit indices", 2));
    EXPECT_EQ(nullptr, geoset);
    EXPECT_EQ(0u, hash);
    EXPECT_EQ(1u, changed);
    HandleClose(h);
}
