/*
 * Tests the model cache's reference counting and timed release. Entries come from loading a file
 * that does not exist, which creates both the geometry and the data entry at a reference count of
 * zero. Releasing to zero without destroy-now parks an entry. ModelCacheSweep destroys parked
 * entries more than 1000 ms old, in release order, and AddRef takes an entry back off the release
 * list. The override clock moves only through TimeOverrideAdvance, so the grace checks are exact.
 */
#include "MdlArchiveTest.h"
#include "MdlLoad.h"
#include "MdlTex.h"
#include "MdlTestLog.h"
#include "Time.h"
#include <gtest/gtest.h>

namespace {

// The cache on a clock of the test's own: the context's override clock,
// started at 5000 ms.
class MdlCache : public MdlArchiveTest {
protected:
    MdlCache() : MdlArchiveTest(L"MdlCache") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        TimeUseContextClock();
        // The test clock starts at 5000 ms.
        TimeOverrideSet(5000, 0x01D0000000000000ull);
    }
    void TearDown() override {
        // The cache is flushed while the test clock is still in place.
        ModelCacheFlush();
        TimeUseRealClock();
        MdlArchiveTest::TearDown();
    }
    // Both entries of a model file that is not there: made, and left empty.
    ModelCacheEntry* Entry(const wchar_t* file, uint32_t kind = kMdlEntryGeometry) {
        std::wstring name = Path(file);
        ModelGeometry* g = nullptr;
        ModelData* d = nullptr;
        // Keeps the missing-file messages out of the output.
        MdlTestLog quiet;
        ModelFileLoad(name.c_str(), &g, &d, nullptr);
        ModelCacheEntry* e = ModelCacheFind(kind, name.c_str());
        EXPECT_TRUE(e);
        EXPECT_EQ(e, kind == kMdlEntryGeometry ? g->cacheEntry : d->cacheEntry);
        return e;
    }
    bool Cached(const wchar_t* file, uint32_t kind = kMdlEntryGeometry) {
        return ModelCacheContains(kind, Path(file).c_str());
    }
};

TEST_F(MdlCache, AReleasedEntryStaysForItsGraceAndGoesWithTheSweepAfter) {
    ModelCacheEntry* e = Entry(L"a.mdl");
    EXPECT_EQ(0u, ModelCacheRefCount(e));
    ModelCacheAddRef(e);
    // Release returns the new count. At zero without destroy-now, the entry is parked instead of
    // destroyed.
    EXPECT_EQ(0u, ModelCacheRelease(e, 0));
    EXPECT_TRUE(ModelCacheIsParked(e));
    TimeOverrideAdvance(500);
    ModelCacheSweep();
    ModelCacheAddRef(e);  // taken back: out of the release list
    EXPECT_FALSE(ModelCacheIsParked(e));
    EXPECT_EQ(1u, ModelCacheRefCount(e));
    ModelCacheSweep();
    EXPECT_TRUE(Cached(L"a.mdl"));

    EXPECT_EQ(0u, ModelCacheRelease(e, 0));
    // Traced: released at 5500 ms, the entry survives at 6500 (1000 ms elapsed) and is gone at
    // 6501.
    TimeOverrideAdvance(1000);
    ModelCacheSweep();
    EXPECT_TRUE(Cached(L"a.mdl"));
    TimeOverrideAdvance(1);
    ModelCacheSweep();
    EXPECT_FALSE(Cached(L"a.mdl"));
    // The model data entry of the file was never taken: still there.
    EXPECT_TRUE(Cached(L"a.mdl", kMdlEntryData));
}

TEST_F(MdlCache, TheSweepStopsAtTheFirstEntryStillInItsGrace) {
    ModelCacheEntry* a = Entry(L"a.mdl");
    ModelCacheEntry* b = Entry(L"b.mdl");
    ModelCacheAddRef(a);
    ModelCacheAddRef(b);
    ModelCacheRelease(a, 0);
    // Traced: a is released at 5000 and b at 5600. At 6001, a is 1001 ms old and is swept, while b
    // is only 401 ms old and stays.
    TimeOverrideAdvance(600);
    ModelCacheRelease(b, 0);
    TimeOverrideAdvance(401);
    ModelCacheSweep();
    EXPECT_FALSE(Cached(L"a.mdl"));
    EXPECT_TRUE(Cached(L"b.mdl"));
    TimeOverrideAdvance(600);
    ModelCacheSweep();
    EXPECT_FALSE(Cached(L"b.mdl"));
}

TEST_F(MdlCache, ReleasingWithDestroyNowDestroysAtOnce) {
    ModelCacheEntry* e = Entry(L"a.mdl", kMdlEntryData);
    ModelCacheAddRef(e);
    ModelCacheAddRef(e);
    // With destroy-now, the entry is destroyed the moment its count reaches zero, with no sweep.
    EXPECT_EQ(1u, ModelCacheRelease(e, 1));
    EXPECT_TRUE(Cached(L"a.mdl", kMdlEntryData));
    EXPECT_EQ(0u, ModelCacheRelease(e, 1));
    EXPECT_FALSE(Cached(L"a.mdl", kMdlEntryData));
}

TEST_F(MdlCache, FlushDestroysParkedEntriesAndTheMaterialResources) {
    ModelCacheEntry* parked = Entry(L"a.mdl");
    ModelCacheEntry* held = Entry(L"b.mdl");
    ModelCacheAddRef(parked);
    ModelCacheAddRef(held);
    ModelCacheRelease(parked, 0);
    MdlTexCreateDefaults();
    // Flush removes parked entries but keeps held ones. It also drops the default textures and
    // both effect table headers.
    ModelCacheFlush();
    EXPECT_FALSE(Cached(L"a.mdl"));
    EXPECT_TRUE(Cached(L"b.mdl"));
    EXPECT_EQ(nullptr, MdlTexGetDefaults());
    EXPECT_EQ(nullptr, MdlEffectTableGet(kMdlEffectTableById)->header);
    EXPECT_EQ(nullptr, MdlEffectTableGet(kMdlEffectTableByPath)->header);
    // The held entry is released with destroy-now so teardown finds nothing left over.
    ModelCacheRelease(held, 1);
}

}  // namespace
