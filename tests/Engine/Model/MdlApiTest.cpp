/*
 * Exercises the model instance API end to end. Each test writes a small model file and creates
 * instances through ModelCreate or ModelCreateComposite. The file is a RIFF container of geometry,
 * data and texture-name chunks, plus an optional name chunk. The tests then check instance fields,
 * cache reference counts, log lines and link-hook calls. The MdlApi fixture resets the link record
 * list and the cache keep setting before each test. After each test it closes every recorded child
 * handle, clears the hook, flushes the cache and purges material sets, so no test leaves
 * references behind for the next.
 */
#include "MdlPoseSupport.h"
#include "MdlRiffWriter.h"
#include "SndTest.h"
#include <cmath>
#include <map>
#include <string>

namespace {

// Builds a geometry chunk of one triangle geoset with one material of one stage; geosetCount is
// set to match the single geoset added to the shipped list.
MdlBytes Geometry() {
    MdlWorkingGeoset geoset = MdlTriangleGeoset();
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(geoset));
    w.geosetCount = 1;
    return MdlWorkingGeometryBytes(w);
}

// One bone, rows 0-100000 (id 1) and 200000-300000 (id 2), two link
// locations of keys 0x11 and 0x22.
MdlModelData Data() {
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataLinks;
    d.tracks = {MdlBone({0, 0, 0}, 0)};
    d.sequences = {{0, 1, 0, 100000}, {0, 2, 200000, 300000}};
    // The first row starts at 500 rather than 0, so creation tests can see the main slot's time
    // taken from the row.
    d.sequences[0].start = 500;
    for (uint32_t key : {0x11u, 0x22u}) {
        // Each link record is 24 bytes, its key copied into the first four in host byte order and
        // the rest left zero.
        std::vector<uint8_t> link(24, 0);
        memcpy(link.data(), &key, 4);
        d.links.push_back(link);
    }
    return d;
}

// One call of the link hook as RecordLink stores it, with the child's name copied out as a string.
struct LinkCall {
    ModelInstance* parent;
    HModel child;  // a reference of the test's own
    uint32_t key, flags;
    std::wstring childName;
};
// Shared by the hook and the tests; SetUp and TearDown clear it, and TearDown first closes each
// entry's child handle.
std::vector<LinkCall> s_links;

// The child handle is duplicated, so each recorded child carries exactly one reference owned by
// the test; AttachmentKeysCreateAndLinkModels counts on that when it expects a reference count of
// 1.
void RecordLink(ModelInstance* parent, HModel child, uint32_t key, uint32_t flags) {
    ModelInstance* c = ModelFromHandle(child);
    s_links.push_back({parent, HandleDuplicate(child), key, flags, c->name.Data()});
}

class MdlApi : public MdlTexTest {
protected:
    MdlApi() : MdlTexTest(L"MdlApi") {}
    // Keep 0 makes an entry leave the cache when its last instance closes, the default
    // TheLastInstanceFlushesTheCacheUnlessKept compares against.
    void SetUp() override {
        MdlTexTest::SetUp();
        s_links.clear();
        ModelCacheSetKeep(0);
    }
    void TearDown() override {
        // Recorded children are released first, since they are instances and hold cache entries
        // that the flush below would otherwise find in use.
        for (LinkCall& l : s_links)
            HandleClose(l.child);
        s_links.clear();
        ModelSetLinkHook(nullptr);
        ModelCacheSetKeep(0);
        ModelCacheFlush();
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
    // Chunk 4000 holds the geometry, 4001 the model data and 4005 the texture names. Chunk 4006 is
    // added only when names are given, holding the list the attachment and sound tests refer to.
    // The container bytes become the file's contents.
    void Write(const wchar_t* name, const MdlModelData& data, const std::vector<std::wstring>& names = {}) {
        std::map<uint32_t, MdlBytes> chunks = {{4000, Geometry()}, {4001, MdlWorkingData(data)},
                                               {4005, MdlRiffNames({L"t.dds"})}};
        if (!names.empty())
            chunks[4006] = MdlRiffNames(names);
        MdlBytes bytes = MdlRiffContainer(chunks);
        Make(name, std::string(bytes.bytes.begin(), bytes.bytes.end()));
    }
    // Creation runs under a scoped log that is never read, so whatever lines it writes are
    // captured there.
    HModel Create(const wchar_t* name, uint32_t flags = 0x20) {
        MdlTestLog quiet;
        return ModelCreate(Path(name).c_str(), Vec3{0, 0, 0}, flags, nullptr);
    }
};

// A missing file still yields a live HModel: not loaded or posed, but with a graphics model and
// the given position, and counted as one live model until closed.
TEST_F(MdlApi, AMissingFileGivesAPlaceholderHandle) {
    MdlTestLog log;
    HModel h = ModelCreate(Path(L"none.mdl").c_str(), Vec3{1, 2, 3}, 0x20, nullptr);
    ASSERT_TRUE(h);
    EXPECT_STREQ("HModel", HandleGetTypeName(h));
    EXPECT_EQ(0u, ModelIsLoaded(h));
    EXPECT_EQ(0u, ModelIsPosed(h));
    ModelInstance* m = ModelFromHandle(h);
    EXPECT_EQ(0x04020020u, m->flags);
    EXPECT_TRUE(m->grModel);
    EXPECT_EQ(2.0f, m->position[1]);
    EXPECT_EQ(1u, ModelLiveCount());
    HandleClose(h);
    EXPECT_EQ(0u, ModelLiveCount());
}

TEST_F(MdlApi, CreationTakesTheCacheEntriesAndStartsTheFirstRow) {
    Write(L"m.mdl", Data());
    HModel h = Create(L"m.mdl", 0x20 | 0x10);
    ModelInstance* m = ModelFromHandle(h);
    EXPECT_EQ(1u, ModelIsLoaded(h));
    // The 0x20 | 0x10 given at creation shows in the low byte as 0x30; the mask limits the
    // comparison to the bits checked.
    EXPECT_EQ(0x04020030u, m->flags & 0x060200FF);
    EXPECT_EQ(1u, ModelCacheRefCount(m->geometry->cacheEntry));
    EXPECT_EQ(1u, ModelCacheRefCount(m->data->cacheEntry));
    EXPECT_EQ(0, m->mainSlot.sequence);
    // The first row's start, 500 from Data(), becomes the main slot's starting time.
    EXPECT_EQ(500, m->mainSlot.time);
    EXPECT_EQ(0, m->mainSlot.flags);
    ASSERT_EQ(2u, m->linkLocations.Count());
    EXPECT_EQ(0x22u, m->linkLocations[1].key);
    // A fresh link location has an infinite z and is marked visible; keys keep their record order,
    // so index 1 holds 0x22.
    EXPECT_TRUE(std::isinf(m->linkLocations[0].position[2]));
    EXPECT_EQ(1u, m->linkLocations[0].visible);
    EXPECT_TRUE(std::isinf(m->impostorDistSq));
    // The default model colour: 0.4, 0.4, 0.5 as bytes, with the alpha.
    const uint8_t* colour = GrModelFromHandle(m->grModel)->parts[0].colour;
    // 0.5 x 255 = 127.5 comes out as 127 in byte 0, and 0.4 x 255 = 102 fills bytes 1 and 2, so
    // the components sit in reverse order.
    EXPECT_EQ(127, colour[0]);
    EXPECT_EQ(102, colour[1]);
    EXPECT_EQ(102, colour[2]);
    EXPECT_EQ(255, colour[3]);
    // A second instance shares the entries.
    HModel other = Create(L"M.MDL");
    EXPECT_EQ(2u, ModelCacheRefCount(m->data->cacheEntry));
    HandleClose(other);
    EXPECT_EQ(1u, ModelCacheRefCount(m->data->cacheEntry));
    HandleClose(h);
}

// Closing the only instance leaves both entries cached with keep 1 and removes both with keep 0;
// the flush resets the cache between rounds.
TEST_F(MdlApi, TheLastInstanceFlushesTheCacheUnlessKept) {
    Write(L"m.mdl", Data());
    for (uint32_t keep : {1u, 0u}) {
        SCOPED_TRACE(keep);
        ModelCacheSetKeep(keep);
        HModel h = Create(L"m.mdl");
        HandleClose(h);
        EXPECT_EQ(keep != 0, ModelCacheContains(kMdlEntryData, Path(L"m.mdl").c_str()));
        EXPECT_EQ(keep != 0, ModelCacheContains(kMdlEntryGeometry, Path(L"m.mdl").c_str()));
        ModelCacheFlush();
    }
}

// A composite gets an empty geometry with no name and a data record of its own. That record is
// filled from the loaded data entry, but holds no cache entry. No geometry entry is loaded, and
// the data entry goes when the handle closes.
TEST_F(MdlApi, CompositesHaveTheirOwnRecords) {
    Write(L"m.mdl", Data());
    HModel h = ModelCreateComposite(Path(L"m.mdl").c_str(), Vec3{0, 0, 0}, 0x20, nullptr);
    ModelInstance* m = ModelFromHandle(h);
    EXPECT_EQ(0x02u, m->flags & 0x02);
    EXPECT_STREQ(L"", m->geometry->name);
    EXPECT_TRUE(m->geometry->geosets.Empty());
    EXPECT_FALSE(ModelCacheContains(kMdlEntryGeometry, Path(L"m.mdl").c_str()));
    ModelCacheEntry* loaded = ModelCacheFind(kMdlEntryData, Path(L"m.mdl").c_str());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(nullptr, m->data->cacheEntry);
    ASSERT_EQ(2u, m->data->sequences.Count());
    EXPECT_EQ(200000u, m->data->sequences[1].start);
    EXPECT_EQ(1u, m->data->tracks.Count());
    EXPECT_EQ(0u, ModelIsLoaded(h));  // nothing to draw until parts are combined
    HandleClose(h);
    EXPECT_FALSE(ModelCacheContains(kMdlEntryData, Path(L"m.mdl").c_str()));
}

TEST_F(MdlApi, PositionsCheckTheirAxes) {
    HModel h = Create(L"none.mdl");
    ModelInstance* m = ModelFromHandle(h);
    {
        MdlTestLog log;
        // Forward vectors are checked by magnitude: 1.004 passes with no line, 1.01 logs once at
        // level 2, and both are stored as given.
        ModelSetPosition(h, Vec3{1, 2, 3}, Vec3{0, 0, 1.004f});
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_FLOAT_EQ(1.004f, m->forward[2]);
        EXPECT_FLOAT_EQ(-1.0f, m->up[2]);
    }
    {
        MdlTestLog log;
        ModelSetPosition(h, Vec3{1, 2, 3}, Vec3{0, 0, 1.01f});
        EXPECT_EQ(1, log.Count(L"ModelSetPosition: Invalid forward(0.000000,0.000000,1.010000)", 2));
        EXPECT_FLOAT_EQ(1.01f, m->forward[2]);
    }
    {
        MdlTestLog log;
        // With a zero up vector, the Ex form logs both vectors with their magnitudes and does not
        // take them. Forward falls back to (0, 1, ...) and up to z -1, while the position is still
        // set.
        ModelSetPositionEx(h, Vec3{4, 5, 6}, Vec3{1, 0, 0}, Vec3{0, 0, 0});
        ASSERT_EQ(1u, log.Lines().size());
        EXPECT_EQ(1, log.Count(L"ModelSetPosition: Invalid forward(1.000000,0.000000,0.000000) mag 1.000000 or "
                               L"up(0.000000,0.000000,0.000000) mag 0.000000",
                               2));
        EXPECT_EQ(0.0f, m->forward[0]);
        EXPECT_EQ(1.0f, m->forward[1]);
        EXPECT_EQ(-1.0f, m->up[2]);
        EXPECT_EQ(4.0f, m->position[0]);
        EXPECT_EQ(0x4020000u, m->flags & 0x4020000);
    }
    // A unit up is accepted and replaces the fallback.
    ModelSetPositionEx(h, Vec3{4, 5, 6}, Vec3{1, 0, 0}, Vec3{0, 0, 1});
    EXPECT_EQ(1.0f, m->up[2]);
    HandleClose(h);
}

TEST_F(MdlApi, WorldMatrixRows) {
    // F = (1, 0, 0), U = (0, 0, 1): C = F x U = (0, -1, 0).
    float r0[4], r1[4], r2[4];
    // Read by columns: column 0 is 2 x C = (0, -2, 0), column 1 is -2 x F = (-2, 0, 0), column 2
    // is -2 x U = (0, 0, -2), and column 3 is the position (7, 8, 9).
    ModelBuildMatrix(Vec3{7, 8, 9}, Vec3{1, 0, 0}, Vec3{0, 0, 1}, 2.0f, r0, r1, r2);
    const float want[3][4] = {{0, -2, 0, 7}, {-2, 0, 0, 8}, {0, 0, -2, 9}};
    const float* got[3] = {r0, r1, r2};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(want[r][c], got[r][c]) << r << "," << c;

    // Turned, then placed by translation: drawn unrotated.
    HModel h = Create(L"none.mdl");
    ModelInstance* m = ModelFromHandle(h);
    ModelSetPosition(h, Vec3{1, 2, 3}, Vec3{1, 0, 0});
    // The dirty bit is cleared by hand, so the check after ModelSetTranslation shows that call
    // sets it.
    m->flags &= ~kMdlDirty;
    ModelSetTranslation(h, Vec3{4, 5, 6});
    EXPECT_EQ(0u, m->flags & kMdlOriented);
    EXPECT_TRUE(m->flags & kMdlDirty);
    ModelSetScale(h, 2.0f);
    // The world transform is pushed and set to identity so ModelLoadWorld's result can be read
    // back on its own; the pop restores the stack.
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    ModelLoadWorld(m);
    const GrXform* x = GrTransformGetCurrent(kGrTransformWorld);
    // Translation dropped the orientation, so only scale 2 on the diagonal and the new position
    // (4, 5, 6) remain.
    const float placed[3][4] = {{2, 0, 0, 4}, {0, 2, 0, 5}, {0, 0, 2, 6}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(placed[r][c], x->m[r][c]) << r << "," << c;
    GrTransformPop(kGrTransformWorld, 1);
    HandleClose(h);
}

TEST_F(MdlApi, ScaleStaysInsideItsRange) {
    HModel h = Create(L"none.mdl");
    // 9999.9 is accepted, while 10000 and 0 each end the process with code 1 and a message naming
    // MdlApi.cpp.
    ModelSetScale(h, 9999.9f);
    EXPECT_FLOAT_EQ(9999.9f, ModelGetScale(h));
    EXPECT_EXIT(ModelSetScale(h, 10000.0f), testing::ExitedWithCode(1), "MdlApi.cpp");
    EXPECT_EXIT(ModelSetScale(h, 0.0f), testing::ExitedWithCode(1), "MdlApi.cpp");
    HandleClose(h);
}

TEST_F(MdlApi, AlphaMarksOnlyChanges) {
    Write(L"m.mdl", Data());
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    // The dirty and stale-colour bits are cleared first, so the flag checks see only what
    // ModelSetAlpha adds.
    m->flags &= ~(kMdlDirty | kMdlPartColoursStale);
    const uint32_t before = m->flags;
    ModelSetAlpha(h, 0x1FF);  // the low byte: the current target
    EXPECT_EQ(before, m->flags);
    EXPECT_EQ(255u, m->targetAlpha);
    // A new target of 128 sets bits 0x24000000 but leaves the current alpha at 255; only
    // ModelMarkAlpha moves it.
    ModelSetAlpha(h, 128);
    EXPECT_EQ(128u, m->targetAlpha);
    EXPECT_EQ(255u, m->alpha);
    EXPECT_EQ(before | 0x24000000u, m->flags);
    // The current value crossing 255 switches the part materials.
    ModelMarkAlpha(m, 128, 1);
    EXPECT_EQ(128u, m->alpha);
    EXPECT_EQ(Object(m->translucentSet->materials[0]), Object(GrModelFromHandle(m->grModel)->parts[0].material));
    HandleClose(h);
}

TEST_F(MdlApi, NoImpostorCounterPairsUp) {
    // Each push of 1 counts up and each push of 0 counts down: two up and one down still report 1,
    // and the second down brings it to 0.
    ModelPushNoImpostors(1);
    ModelPushNoImpostors(1);
    ModelPushNoImpostors(0);
    EXPECT_EQ(1u, ModelNoImpostorsActive());
    ModelPushNoImpostors(0);
    EXPECT_EQ(0u, ModelNoImpostorsActive());
}

TEST_F(MdlApi, AttachmentKeysCreateAndLinkModels) {
    MdlModelData child = Data();
    // The child's link key, 0x33, is the key its link from the parent's permanent attachment
    // carries.
    child.linkKey = 0x33;
    Write(L"child.mdl", child);
    MdlModelData parent = Data();
    parent.flags |= kMdlDataAttachments;
    // Attachment records at times 600 and 700, the second naming name entry 5 of a one-name list,
    // plus one at 0x7FFFFFFF that links at creation.
    parent.attachments = {{600, 0, 0}, {700, 0, 5}, {0x7FFFFFFF, 0, 0}};
    Write(L"parent.mdl", parent, {L"child.mdl"});
    ModelSetLinkHook(RecordLink);
    HModel h = Create(L"parent.mdl");
    // The permanent key made its link at creation.
    ASSERT_EQ(1u, s_links.size());
    EXPECT_EQ(0u, s_links[0].flags);
    EXPECT_EQ(0x33u, s_links[0].key);
    EXPECT_EQ(Path(L"child.mdl"), s_links[0].childName);
    ModelInstance* m = ModelFromHandle(h);
    MdlTestLog log;
    ModelAdvanceSequences(m, 1000);  // 500 to 1500: keys at 600 and 700
    // Only the key at 600 links, with flags 1 rather than the permanent link's 0; the key at 700
    // points past the names.
    ASSERT_EQ(2u, s_links.size());
    EXPECT_EQ(1u, s_links[1].flags);
    EXPECT_EQ(ModelFromHandle(h), s_links[1].parent);
    // The key past the name list is skipped with a line.
    EXPECT_EQ(1, log.Count(L"attachment names entry 5 of 1"));
    // The creating handle was closed: the test's reference is the only one.
    EXPECT_EQ(1, ModelFromHandle(s_links[1].child)->RefCount());
    HandleClose(h);
}

TEST_F(MdlApi, AModelThatAttachesItselfIsRefused) {
    MdlModelData self = Data();
    self.linkKey = 0x44;
    self.flags |= kMdlDataAttachments;
    self.attachments = {{0x7FFFFFFF, 0, 0}};
    Write(L"self.mdl", self, {L"self.mdl"});
    ModelSetLinkHook(RecordLink);
    MdlTestLog log;
    // The model names its own file, so the link is refused with a level-2 line and no hook call,
    // yet creation still returns a handle.
    HModel h = ModelCreate(Path(L"self.mdl").c_str(), Vec3{0, 0, 0}, 0x20, nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(1, log.Count(L"attaches itself", 2));
    EXPECT_TRUE(s_links.empty());
    HandleClose(h);
}

TEST_F(MdlApi, TwoModelsThatAttachEachOtherStopAtTheFirstRepeat) {
    MdlModelData a = Data();
    a.linkKey = 0x44;
    a.flags |= kMdlDataAttachments;
    a.attachments = {{0x7FFFFFFF, 0, 0}};
    Write(L"a.mdl", a, {L"b.mdl"});
    Write(L"b.mdl", a, {L"a.mdl"});
    ModelSetLinkHook(RecordLink);
    MdlTestLog log;
    // The two files name each other, so the chain is cut when b's key would create a again.
    HModel h = ModelCreate(Path(L"a.mdl").c_str(), Vec3{0, 0, 0}, 0x20, nullptr);
    EXPECT_EQ(1, log.Count(L"attaches itself", 2));
    // a made b and linked it; b's own key, naming a, was refused.
    ASSERT_EQ(1u, s_links.size());
    EXPECT_EQ(Path(L"b.mdl"), s_links[0].childName);
    EXPECT_EQ(ModelFromHandle(h), s_links[0].parent);
    HandleClose(h);
}

}  // namespace

namespace {

TEST_F(MdlApi, LinkedChildrenFollowTheirParentAndGoWithIt) {
    Write(L"m.mdl", Data());
    HModel parent = Create(L"m.mdl");
    HModel follower = Create(L"m.mdl");
    HModel keeper = Create(L"m.mdl");
    HModel other = Create(L"m.mdl");
    ModelInstance* p = ModelFromHandle(parent);
    ModelInstance* f = ModelFromHandle(follower);
    ModelInstance* k = ModelFromHandle(keeper);
    ModelInstance* o = ModelFromHandle(other);
    // Each child gets a different flag set, which decides how it reacts to the parent's calls. The
    // follower takes sequence and alpha, the keeper only the play flags, and other neither.
    f->flags |= 0x4000 | 0x2000 | 0x800000;
    k->flags |= 0x4000 | 0x800000;
    o->flags |= 0x800000;
    // As a link leaves them: each location holds a reference of its children.
    p->linkLocations[0].children = new Array<HHandle>;
    p->linkLocations[0].children->Add(HandleDuplicate(follower));
    p->linkLocations[0].children->Add(HandleDuplicate(other));
    // Location 1 gets key 36543, so the keeper's case is told apart from the children at location
    // 0.
    p->linkLocations[1].key = 36543;
    p->linkLocations[1].children = new Array<HHandle>;
    p->linkLocations[1].children->Add(HandleDuplicate(keeper));
    // The keeper is already playing at time 250000 with the clamp flag.
    k->mainSlot = {kModelPlayClamp, 250000, 1};

    // Id 2 is the second row, index 1, starting at 200000 in Data().
    ModelPlaySequenceId(parent, 2, kModelPlayCut);
    EXPECT_EQ(1, f->mainSlot.sequence);
    EXPECT_EQ(200000, f->mainSlot.time);
    EXPECT_EQ(20000, f->fadeTotal);  // flags 0: the child cross-fades
    EXPECT_EQ(0, o->mainSlot.sequence);
    // At key 36543 the row already playing only takes the flags.
    EXPECT_EQ(250000, k->mainSlot.time);
    EXPECT_EQ(kModelPlayKeep | kModelPlayClamp, k->mainSlot.flags);

    ModelSetAlpha(parent, 100);
    EXPECT_EQ(100u, f->targetAlpha);
    EXPECT_EQ(255u, o->targetAlpha);
    EXPECT_EQ(255u, k->targetAlpha);

    HandleClose(follower);
    HandleClose(keeper);
    // other is held twice, by the test and by the parent's location 0.
    EXPECT_EQ(2, o->RefCount());
    HandleClose(parent);
    // The parent's links let go of the child: unlinked, the test's reference left.
    EXPECT_EQ(1, o->RefCount());
    EXPECT_EQ(0u, o->flags & 0x800000);
    EXPECT_EQ(1u, ModelLiveCount());
    HandleClose(other);
    EXPECT_EQ(0u, ModelLiveCount());
}

TEST_F(MdlApi, SequenceSoundsCloseWithTheirModel) {
    MdlModelData data = Data();
    data.flags |= kMdlDataSounds;
    MdlSoundRecord s;
    s.time = 100;
    data.sounds = {s};
    data.soundIndices = {0};
    Write(L"m.mdl", data, {L"s.wav"});
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    SndTestClearPlays();
    // Advancing 1000 starts the one sound record; the model keeps its handle and sets bit
    // 0x400000.
    ModelAdvanceSequences(m, 1000);
    ASSERT_EQ(1u, m->sounds.Count());
    EXPECT_TRUE(m->flags & 0x400000);
    // A duplicate keeps the sound alive for counting: 2 references while the model holds it, 1
    // after the model closes.
    HHandle mine = HandleDuplicate(m->sounds[0].sound);
    CRefObject* sound = HandleGetObject(mine, HandleKey('a', 's', 'n', 'd'));
    EXPECT_EQ(2, sound->RefCount());
    HandleClose(h);
    EXPECT_EQ(1, sound->RefCount());  // the model's handle on it is closed
    HandleClose(mine);
    SndTestClearPlays();
}

TEST(MdlApiDeathTest, ANullNameAsserts) {
    // A null path ends the process with code 1, its message naming MdlApi.cpp.
    EXPECT_EXIT(ModelCreate(nullptr, Vec3{0, 0, 0}, 0, nullptr), testing::ExitedWithCode(1), "MdlApi.cpp");
}

}  // namespace
