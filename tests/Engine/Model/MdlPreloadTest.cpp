#include "ExeFileLocal.h"
#include "MdlApi.h"
#include "MdlCluster.h"
#include "MdlFrame.h"
#include "MdlPoseSupport.h"
#include "MdlTexTestSupport.h"
#include "MdlRiffWriter.h"
#include "TestWait.h"
#include <map>
#include <string>
#include <vector>

namespace {

// A working model file: one triangle, one sequence.
std::string ModelFile() {
    MdlWorkingGeoset s = MdlTriangleGeoset();
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(s));
    w.geosetCount = 1;
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBone({0, 0, 0}, 0)};
    d.sequences = {{0, 1, 0, 100000}};
    MdlBytes names;
    names.U32(1).Wide(L"t.dds");
    MdlBytes bytes = MdlRiffContainer({{4000, MdlWorkingGeometryBytes(w)}, {4001, MdlWorkingData(d)}, {4005, names}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

std::wstring IdName(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// The references on the geometry's cache entry: the hidden model's hold.
uint32_t Held(uint32_t id) {
    ModelCacheEntry* e = ModelCacheFind(kMdlEntryGeometry, IdName(id).c_str());
    return e ? ModelCacheRefCount(e) : 0;
}

class MdlPreload : public MdlTexTest {
protected:
    MdlPreload() : MdlTexTest(L"MdlPreload") {}
    void SetUp() override {
        MdlTexTest::SetUp();
        ModelCacheSetKeep(0);
    }
    void TearDown() override {
        ModelPreloadClear();
        ModelCacheFlush();
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
    void PutModel(uint32_t id) { Put(id, 2, ModelFile()); }
    // Asks again until the read is in and the model made.
    bool Finish(uint32_t id) {
        return TestWaitUntil([&] { return ModelPreload(IdName(id).c_str()) == 1; });
    }
};

TEST_F(MdlPreload, NothingToReadAhead) {
    Put(0x500, 0, "shipped only");
    MdlTestLog quiet;
    const std::wstring disk = Path(L"m.mdl");
    for (const std::wstring& name : {disk, IdName(0x500), IdName(0x501)}) {
        EXPECT_EQ(1u, ModelPreload(name.c_str()));
        EXPECT_EQ(0u, ModelPreloadCount());
    }
}

TEST_F(MdlPreload, ACachedGeometryNeedsNoEntry) {
    PutModel(0x600);
    HModel h = ModelCreate(IdName(0x600).c_str(), Vec3{0, 0, 0}, 0x20, nullptr);
    ASSERT_EQ(1u, ModelIsLoaded(h));
    EXPECT_EQ(1u, ModelPreload(IdName(0x600).c_str()));
    EXPECT_EQ(0u, ModelPreloadCount());
    HandleClose(h);
}

// While the file layer's lock is held no read completes.
TEST_F(MdlPreload, PendingUntilTheReadIsIn) {
    PutModel(0x700);
    ExeFileLock();
    EXPECT_EQ(0u, ModelPreload(IdName(0x700).c_str()));
    EXPECT_EQ(1u, ModelPreloadCount());
    ModelPreloadTick();
    EXPECT_EQ(0u, ModelPreload(IdName(0x700).c_str()));
    EXPECT_EQ(0u, Held(0x700));
    ExeFileUnlock();
    ASSERT_TRUE(Finish(0x700));
    EXPECT_EQ(1u, Held(0x700));
    EXPECT_EQ(1u, ModelPreloadCount());
    ModelPreloadClear();
    EXPECT_EQ(0u, ModelPreloadCount());
    EXPECT_EQ(0u, Held(0x700));
}

// Shutdown empties the table before the cache flush, so the geometries the
// table held go with the flush.
TEST_F(MdlPreload, ShutdownClearsTheTableThenFlushes) {
    PutModel(0x720);
    ASSERT_TRUE(Finish(0x720));
    ASSERT_EQ(1u, ModelPreloadCount());
    ModelShutdown();
    EXPECT_EQ(0u, ModelPreloadCount());
    EXPECT_EQ(nullptr, ModelCacheFind(kMdlEntryGeometry, IdName(0x720).c_str()));
}

// The tick runs with the model time.
TEST_F(MdlPreload, AdvancingModelTimeRunsTheTick) {
    PutModel(0x730);
    ExeFileLock();
    EXPECT_EQ(0u, ModelPreload(IdName(0x730).c_str()));
    ExeFileUnlock();
    ASSERT_TRUE(TestWaitUntil([] {
        ModelAdvanceTime(0.01f);
        return Held(0x730) == 1;
    }));
}

TEST_F(MdlPreload, TheTickFinishesPendingEntries) {
    PutModel(0x710);
    ExeFileLock();
    EXPECT_EQ(0u, ModelPreload(IdName(0x710).c_str()));
    ExeFileUnlock();
    ASSERT_TRUE(TestWaitUntil([] {
        ModelPreloadTick();
        return Held(0x710) == 1;
    }));
}

TEST_F(MdlPreload, TheLeastRecentlyAskedFinishedEntriesGo) {
    const uint32_t first = 0x800, n = kModelPreloadKeep + 1;
    for (uint32_t i = 0; i < n; ++i) {
        PutModel(first + i);
        ASSERT_TRUE(Finish(first + i)) << i;
    }
    EXPECT_EQ(n, ModelPreloadCount());
    // Asking again makes the oldest the newest.
    EXPECT_EQ(1u, ModelPreload(IdName(first).c_str()));
    ModelPreloadTick();
    EXPECT_EQ(kModelPreloadKeep, ModelPreloadCount());
    EXPECT_EQ(1u, Held(first));
    EXPECT_EQ(0u, Held(first + 1));
    for (uint32_t i = 2; i < n; ++i)
        EXPECT_EQ(1u, Held(first + i)) << i;

    // A pending entry, made the oldest by asking for every other one again,
    // is passed over: the oldest finished one goes in its place.
    PutModel(0x900);
    ExeFileLock();
    EXPECT_EQ(0u, ModelPreload(IdName(0x900).c_str()));
    EXPECT_EQ(1u, ModelPreload(IdName(first).c_str()));
    for (uint32_t i = 2; i < n; ++i)
        EXPECT_EQ(1u, ModelPreload(IdName(first + i).c_str()));
    ModelPreloadTick();
    EXPECT_EQ(kModelPreloadKeep, ModelPreloadCount());
    EXPECT_EQ(0u, Held(first));
    EXPECT_EQ(1u, Held(first + 2));
    ExeFileUnlock();
    ASSERT_TRUE(Finish(0x900));
    EXPECT_EQ(1u, Held(0x900));
}

}  // namespace
