/*
 * Tests how model data copies share, restore and release their source, and how combining part
 * files rebuilds a model instance. The fixture makes empty cache entries for files that are not on
 * disk and fills their sequence tables. A test copies that data with ModelDataCopy, builds an
 * instance over the copy, and calls the combine functions. The checks then look at reference
 * counts, at array pointers shared with the source, and at which instance state the rebuild keeps
 * or resets.
 */
#include "File.h"
#include "GrModelLocal.h"
#include "MdlBuild.h"
#include "MdlCombine.h"
#include "MdlTexTestSupport.h"
#include <cmath>
#include <memory>

namespace {

class MdlCombineData : public MdlTexTest {
protected:
    MdlCombineData() : MdlTexTest(L"MdlCombineData") {}
    // The model cache is flushed before the base teardown, so cache entries made by one test do
    // not outlive it.
    void TearDown() override {
        ModelCacheFlush();
        MdlTexTest::TearDown();
    }
    // The model data entry of a file that is not there: made, and empty.
    ModelData* Data(const wchar_t* file) {
        ModelData* d = nullptr;
        MdlTestLog quiet;
        ModelFileLoad(Path(file).c_str(), nullptr, &d, nullptr);
        EXPECT_TRUE(d && d->cacheEntry);
        return d;
    }
    // Each start gets one entry spanning start to start + 1000, so {0, 5000} gives two entries
    // starting at 0 and 5000.
    static void Sequences(ModelData* d, std::initializer_list<uint32_t> starts) {
        d->sequences.Make(uint32_t(starts.size()));
        uint32_t k = 0;
        for (uint32_t start : starts)
            d->sequences[k++] = {k + 1, 0, start, start + 1000, 0, 0, 0, nullptr};
    }
    // A copy's own array in place of the shared one, as a combiner makes.
    static void Replace(Array<IMdl::CSequence>* a, uint32_t count) {
        // The pointer is dropped without being freed, which detaches the array from the source's
        // buffer, so Make allocates a fresh one and the source's entries are left untouched.
        a->data = nullptr;
        a->capacity = a->count = 0;
        a->Make(count);
        for (IMdl::CSequence& s : *a)
            s = {};
    }
};

TEST_F(MdlCombineData, ACopySharesItsSourceUntilItReplacesAnArray) {
    ModelData* d = Data(L"Body.mdl");
    ModelData* sub = Data(L"BodyAnims.mdl");
    Sequences(d, {0, 5000});
    Sequences(sub, {100});
    d->flags = kMdlDataFlag04;
    // The model holds its animation file, as the loader leaves it.
    d->animEntries.Make(1);
    d->animEntries[0] = sub;
    // This reference stands for the one the loader holds, so the count after copying shows what
    // the copy itself added.
    ModelCacheAddRef(sub->cacheEntry);

    ModelData* copy = ModelDataCopy(d);
    EXPECT_EQ(d, copy->source);
    EXPECT_EQ(nullptr, copy->cacheEntry);
    EXPECT_EQ(d->sequences.Data(), copy->sequences.Data());
    EXPECT_EQ(2u, copy->sequences.Count());
    EXPECT_EQ(kMdlDataFlag04, copy->flags);
    // Copying adds no reference to the top-level source, yet destroying the copy below brings this
    // count to zero.
    EXPECT_EQ(1u, ModelCacheRefCount(d->cacheEntry));
    ASSERT_EQ(1u, copy->animEntries.Count());
    ModelData* subCopy = copy->animEntries[0];
    EXPECT_EQ(sub, subCopy->source);
    EXPECT_EQ(sub->sequences.Data(), subCopy->sequences.Data());
    // One reference is the loader's and one is the sub-file copy's; destroying the copy brings it
    // back to 1.
    EXPECT_EQ(2u, ModelCacheRefCount(sub->cacheEntry));

    // Replaced arrays are the copy's; a reset shares the source's again,
    // in the sub-file copies too.
    Replace(&copy->sequences, 1);
    Replace(&subCopy->sequences, 3);
    copy->flags = 0;
    EXPECT_NE(d->sequences.Data(), copy->sequences.Data());
    // The reset also brings back the source's flags, and it keeps the same sub-file copy object.
    ModelDataCopyReset(copy);
    EXPECT_EQ(d->sequences.Data(), copy->sequences.Data());
    EXPECT_EQ(kMdlDataFlag04, copy->flags);
    EXPECT_EQ(subCopy, copy->animEntries[0]);
    EXPECT_EQ(sub->sequences.Data(), subCopy->sequences.Data());

    // Destroying the copy leaves the source whole and releases it.
    Replace(&copy->sequences, 1);
    // The copy's own replaced array goes with it, and the source's two entries are left whole.
    ModelDataCopyDestroy(copy);
    ASSERT_EQ(2u, d->sequences.Count());
    EXPECT_EQ(5000u, d->sequences[1].start);
    EXPECT_EQ(100u, sub->sequences[0].start);
    EXPECT_EQ(0u, ModelCacheRefCount(d->cacheEntry));
    EXPECT_TRUE(ModelCacheIsParked(d->cacheEntry));
    EXPECT_EQ(1u, ModelCacheRefCount(sub->cacheEntry));
}

TEST_F(MdlCombineData, TheRebuildKeepsLinkLocationsByKeyAndTheDeformers) {
    ModelData* d = Data(L"Hero.mdl");
    d->flags = kMdlDataFlag04;
    Sequences(d, {0, 7000});
    // Link rows with the keys 5 and 9.
    const uint32_t rows[12] = {5, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0};
    d->links.AddRange(reinterpret_cast<const uint8_t*>(rows), sizeof rows);
    // The count matches the two six-word rows above; the key is the first word of each row.
    d->linkCount = 2;
    ModelData* copy = ModelDataCopy(d);
    ModelGeometry g;
    g.name = L"";
    const float at[3] = {0, 0, 0};
    {
        auto m = std::make_unique<ModelInstance>(&g, copy, at, 0x20 | kMdlNoSlotTextures);
        MdlBuildInstance(m.get());
        // These are set before combining so the checks can show that flags2's low bits become 1
        // and visibleTracks becomes all ones.
        m->flags2 = 0x7;
        m->alpha = 200;
        m->visibleTracks = 0x3;
        // Locations from before: key 9 placed, key 7 gone from the new rows.
        ModelLinkLocation nine{{1, 2, 3}, {0, 1, 0}, 0, 9, nullptr};
        ModelLinkLocation seven{{4, 5, 6}, {0, 1, 0}, 1, 7, nullptr};
        m->linkLocations.Add(seven);
        m->linkLocations.Add(nine);
        // After the rebuild this deformer keeps its flags of 3, but its time reads 7000, the start
        // of the second sequence.
        m->deformers.Add({3, 999, 1});

        const wchar_t* parts[2] = {L"Head.mdl", L"Legs.mdl"};
        // The strings are kept in this array so the c_str pointers passed to the combiner stay
        // valid.
        std::wstring names[2] = {Path(parts[0]), Path(parts[1])};
        const wchar_t* full[2] = {names[0].c_str(), names[1].c_str()};
        MdlTestLog quiet;
        ASSERT_TRUE(MdlCombineParts(m.get(), 2, full, nullptr));

        EXPECT_EQ(copy, m->data);
        ASSERT_TRUE(m->grModel);
        EXPECT_EQ(1u, GrModelFromHandle(m->grModel)->parts.Count());  // nothing combined yet: the placeholder
        EXPECT_EQ(1u, GrModelFromHandle(m->grModel)->layer);
        EXPECT_EQ(0x10u, g.flags & 0x10u);
        EXPECT_EQ(1u, m->flags2 & 0x7u);
        ASSERT_EQ(2u, m->linkLocations.Count());
        // Locations follow the order of the new rows: key 5 gets a fresh location with an infinite
        // position, key 9 keeps its old position and visibility, and key 7 is dropped.
        EXPECT_EQ(5u, m->linkLocations[0].key);
        EXPECT_TRUE(std::isinf(m->linkLocations[0].position[0]));
        EXPECT_EQ(9u, m->linkLocations[1].key);
        EXPECT_FLOAT_EQ(3.0f, m->linkLocations[1].position[2]);
        EXPECT_EQ(1u, m->linkLocations[1].visible);
        ASSERT_EQ(1u, m->deformers.Count());
        EXPECT_EQ(7000, m->deformers[0].time);
        EXPECT_EQ(3u, m->deformers[0].flags);
        EXPECT_EQ(0xFFFFFFFFu, m->visibleTracks);
        EXPECT_EQ(kMdlDirty | kMdlPartColoursStale, m->flags & (kMdlDirty | kMdlPartColoursStale));
        // The parts were held while the rebuild ran, then released.
        for (const std::wstring& n : names) {
            ModelCacheEntry* e = ModelCacheFind(kMdlEntryGeometry, n.c_str());
            ASSERT_TRUE(e);
            // Parked means each part entry still exists but holds no reference after the rebuild.
            EXPECT_TRUE(ModelCacheIsParked(e));
        }
    }
    // The instance's block has closed, so the instance is gone before the copy and geometry it
    // points at are destroyed.
    ModelDataCopyDestroy(copy);
    ModelGeometryDestroy(&g);
}

TEST_F(MdlCombineData, AModelNotMadeOfPartsIsRefused) {
    ModelData* d = Data(L"Tree.mdl");
    Sequences(d, {0});
    ModelData* copy = ModelDataCopy(d);
    ModelGeometry g;
    g.name = L"";
    const float at[3] = {0, 0, 0};
    {
        ModelInstance m(&g, copy, at, 0x20);
        MdlBuildInstance(&m);
        HGrModel before = m.grModel;
        MdlTestLog log;
        const uint32_t ids[1] = {0x1234};
        // Tree.mdl has no part structure, so the call fails and one message tagged
        // ModelCombineParts() is logged.
        EXPECT_FALSE(MdlCombinePartIds(&m, 1, ids, nullptr));
        EXPECT_EQ(1, log.Count(L"ModelCombineParts()", 2));
        // The refusal leaves the model built earlier in place.
        EXPECT_EQ(before, m.grModel);
    }
    ModelDataCopyDestroy(copy);
    ModelGeometryDestroy(&g);
}

}  // namespace
