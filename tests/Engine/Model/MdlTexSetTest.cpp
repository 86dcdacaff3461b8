/*
 * Tests how model geometries get material sets: each set is keyed by slot textures, effect key and
 * instance flags, is shared by reference count, and is parked on release with a release time. A
 * parked set is revived by a matching acquire or purged as the global clock advances. SetGeometry
 * runs a shipped geometry through the working-chunk reader and attaches four solid-colour
 * textures. Mixed supplies two stage materials and one binary material, so every set from it holds
 * three materials, the binary one at index 2. Each test pairs MdlMaterialSetAcquire with
 * MdlMaterialSetRelease, and the fixture purges whatever stays parked at teardown.
 */
#include "File.h"
#include "GrBuild.h"
#include "MdlFileWriter.h"
#include "MdlTexTestSupport.h"
#include <fstream>
#include <vector>

namespace {

// A geometry read from a working chunk, named like a model on the disk,
// with four texture names whose textures are already open (solid colours).
struct SetGeometry {
    ModelGeometry g;
    std::wstring name;
    std::vector<std::wstring> files;
    std::vector<const wchar_t*> filePointers;
    const wchar_t* textureNames[4] = {L"a.dds", L"b.dds", L"c.dds", L"d.dds"};

    // Serializes the shipped geometry to a working chunk and reads it back, so the test geometry
    // comes out of ModelReadGeometry. The texture count is set before the read, and the name array
    // is attached after it.
    SetGeometry(const MdlGeometry& shipped, std::wstring modelName) : name(std::move(modelName)) {
        MdlWorkingGeometry w;
        w.shipped = shipped;
        MdlBytes chunk = MdlWorkingGeometryBytes(w);
        g.textures.count = 4;
        EXPECT_EQ(0, ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size()));
        // textureNames and name are members, so the geometry borrows buffers that live as long as
        // this object.
        g.textures.strings = textureNames;
        g.name = name.c_str();
        // With kMdlGeoDiskPath set, effects come from the by-path table.
        // ModelsByFileIdUseTheFirstTable clears it to reach the first table instead.
        g.flags |= kMdlGeoDiskPath;
        g.builtTextures.Make(4);
        static const uint32_t kColours[4] = {0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040};
        for (int i = 0; i < 4; ++i)
            g.builtTextures[i] = GrBuildSolidTextureDefault(kColours[i]);
    }
    // Keeps the strings in files and points filePointers at their buffers. A later call rebuilds
    // both, so earlier pointers must not be kept.
    void SetFiles(std::vector<std::wstring> names) {
        files = std::move(names);
        filePointers.clear();
        for (const std::wstring& f : files)
            filePointers.push_back(f.c_str());
        g.materialFiles.count = uint32_t(files.size());
        g.materialFiles.strings = filePointers.data();
    }
    // The borrowed materialFiles and textures arrays are detached before ModelGeometryDestroy
    // runs.
    ~SetGeometry() {
        g.materialFiles = {};
        g.textures = {};
        ModelGeometryDestroy(&g);
    }
    // Counts every set linked to the geometry, parked ones included. A parked set still counts
    // until it is purged.
    uint32_t SetCount() const {
        uint32_t n = 0;
        for (void* s = ListFirst(&g.materialSets); s; s = ListNext(&g.materialSets, s))
            ++n;
        return n;
    }
};

// Two stage materials of one stage each and one binary material with
// three animation bindings.
MdlGeometry Mixed() {
    MdlGeometry m;
    MdlMaterialA a;
    a.stageCount = 1;
    m.materialsA = {a, a};
    MdlStageA s0, s1;
    s0.texRef = 0;
    s1.texRef = 2;
    m.stagesA = {s0, s1};
    MdlMaterialB b;
    b.texCount = 1;
    b.bindingCount = 3;
    m.materialsB = {b};
    MdlStageB t;
    t.texRef = 1;
    m.stagesB = {t};
    m.bindings = {{0, 0, "x"}, {0, 0, "y"}, {0, 0, "z"}};
    return m;
}

class MdlTexSet : public MdlTexTest {
protected:
    MdlTexSet() : MdlTexTest(L"MdlTexSet") {}
    // Six null slot textures, meaning no instance overrides any slot.
    HGrTexture noSlots[6] = {};
    std::vector<std::pair<SetGeometry*, MdlMaterialSet*>> held;

    // Purges every parked set so none carries over into the next test.
    void TearDown() override {
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
    // Moves the clock back to 0, purging whatever is parked.
    static void ResetClock() { MdlMaterialSetAdvanceClock(0x80000000u - MdlMaterialSetClock()); }
};

TEST_F(MdlTexSet, InstancesWithTheSameCombinationShareASet) {
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    MdlMaterialSet *a = nullptr, *b = nullptr;
    uint32_t flagsA = 0x20, flagsB = 0x20;
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &a, &flagsA);
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &b, &flagsB);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    // Both instances hold the one set, so its count is 2.
    EXPECT_EQ(2u, a->refCount);
    EXPECT_EQ(3u, a->count);
    EXPECT_EQ(1u, geo.SetCount());

    // One instance's slot texture changes: it gets a set of its own.
    HGrTexture dyed = GrBuildSolidTextureDefault(0xFFFF0000);
    HGrTexture slots[6] = {nullptr, nullptr, dyed, nullptr, nullptr, nullptr};
    // b already holds the shared set. Acquiring with a different slot 2 moves b to a new set and
    // drops one reference from the old one, taking it from 2 to 1.
    MdlMaterialSetAcquire(&geo.g, 0, slots, 0, &b, &flagsB);
    EXPECT_NE(a, b);
    EXPECT_EQ(1u, a->refCount);
    EXPECT_EQ(1u, b->refCount);
    EXPECT_EQ(dyed, b->slots[2]);
    EXPECT_EQ(nullptr, a->slots[2]);
    EXPECT_EQ(2u, geo.SetCount());

    // Another effect key or other material flags: other sets again.
    MdlMaterialSet* c = nullptr;
    // Flag 0x80 changes the flag key to 0x100, as in the FlagKey table, so no existing set
    // matches.
    uint32_t flagsC = 0x20 | 0x80;
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &c, &flagsC);
    EXPECT_NE(a, c);
    EXPECT_EQ(0x100u, c->flagKey);
    MdlMaterialSetRelease(&geo.g, a);
    MdlMaterialSetRelease(&geo.g, b);
    MdlMaterialSetRelease(&geo.g, c);
    HandleClose(dyed);
}

TEST_F(MdlTexSet, AParkedSetIsRevivedWithinTheTimeAndPurgedAfter) {
    ResetClock();
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    MdlMaterialSet* set = nullptr;
    uint32_t flags = 0;
    // The clock was reset to 0, so the release below parks the set with releaseTime 0.
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &set, &flags);
    MdlMaterialSet* first = set;
    HGrMaterial material = first->materials[0];
    MdlMaterialSetRelease(&geo.g, set);
    set = nullptr;
    EXPECT_EQ(0u, first->refCount);
    EXPECT_TRUE(ListLinkIsLinked(&first->releaseLink));
    // At 999,999 units after release the set is still parked, so the next acquire revives it.
    MdlMaterialSetAdvanceClock(999999);
    EXPECT_EQ(1u, geo.SetCount());
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &set, &flags);
    // Revival returns the same object with its built materials, takes it off the release list and
    // sets its count to 1.
    EXPECT_EQ(first, set);
    EXPECT_EQ(material, set->materials[0]);  // not rebuilt
    EXPECT_EQ(1u, set->refCount);
    EXPECT_FALSE(ListLinkIsLinked(&set->releaseLink));

    // Parked again at the current clock: kept for 999,999 units more.
    MdlMaterialSetRelease(&geo.g, set);
    EXPECT_EQ(999999u, first->releaseTime);
    // Released at 999,999 and kept at 1,999,998, then purged at 1,999,999: a set goes once
    // 1,000,000 units have passed since its release time.
    MdlMaterialSetAdvanceClock(999999);
    EXPECT_EQ(1u, geo.SetCount());
    MdlMaterialSetAdvanceClock(1);
    EXPECT_EQ(0u, geo.SetCount());
}

TEST_F(MdlTexSet, AClockThatTurnsNegativePurgesEveryParkedSetAndRestarts) {
    ResetClock();
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    MdlMaterialSet *parked = nullptr, *used = nullptr;
    uint32_t flags = 0, other = 0x20;
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &parked, &flags);
    // Flags 0 and 0x20 have different flag keys, so these are two separate sets.
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &used, &other);
    MdlMaterialSetRelease(&geo.g, parked);
    MdlMaterialSetAdvanceClock(10);
    EXPECT_EQ(2u, geo.SetCount());
    // 10 plus 0x7FFFFFF6 reaches 0x80000000. The clock restarts at 0 and only the referenced set
    // survives.
    MdlMaterialSetAdvanceClock(0x7FFFFFF6u);  // 0x80000000
    EXPECT_EQ(0u, MdlMaterialSetClock());
    EXPECT_EQ(1u, geo.SetCount());
    EXPECT_EQ(used, ListFirst(&geo.g.materialSets));
    MdlMaterialSetRelease(&geo.g, used);
}

TEST_F(MdlTexSet, AcquiringTheHeldSetKeepsItsCount) {
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    MdlMaterialSet* set = nullptr;
    uint32_t flags = 0x20;
    MdlMaterialSetAcquire(&geo.g, 1, noSlots, 0, &set, &flags);
    MdlMaterialSet* same = set;
    // Passing back the set already held returns it without taking a second reference, and it stays
    // off the release list.
    MdlMaterialSetAcquire(&geo.g, 1, noSlots, 0, &set, &flags);
    EXPECT_EQ(same, set);
    EXPECT_EQ(1u, set->refCount);
    EXPECT_FALSE(ListLinkIsLinked(&set->releaseLink));
    // Key 1 adds kMdlSetIsTranslucent to the instance flags, keeping 0x20.
    EXPECT_EQ(0x20u | kMdlSetIsTranslucent, flags);
    MdlMaterialSetRelease(&geo.g, set);
}

TEST_F(MdlTexSet, AGeometryWithoutMaterialsGivesAnEmptySet) {
    SetGeometry geo(MdlGeometry(), Path(L"Models\\M.mdl"));
    MdlMaterialSet* set = nullptr;
    uint32_t flags = 0;
    // Even with no materials, acquire returns a set rather than null, with count 0 and no
    // bindings.
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &set, &flags);
    ASSERT_TRUE(set);
    EXPECT_EQ(0u, set->count);
    EXPECT_TRUE(set->bindings.Empty());
    MdlMaterialSetRelease(&geo.g, set);
}

TEST_F(MdlTexSet, PartCountSetsHoldThePlainMaterialEachWithItsOwnReference) {
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    MdlMaterialSet* set = nullptr;
    uint32_t flags = 0;
    // kMdlSetPartCount fills all three slots with the default plain material. Each slot is a
    // separate handle to the same object, with an empty binding range and no effect file.
    MdlMaterialSetAcquire(&geo.g, kMdlSetPartCount, noSlots, 0, &set, &flags);
    ASSERT_EQ(3u, set->count);
    HGrMaterial plain = MdlTexGetDefaults()->plain;
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(plain, set->materials[i]);
        EXPECT_EQ(Object(plain), Object(set->materials[i]));
        for (uint32_t j = 0; j < i; ++j)
            EXPECT_NE(set->materials[j], set->materials[i]);
        EXPECT_EQ(0u, set->bindingFirst[i]);
        EXPECT_EQ(0u, set->bindingEnd[i]);
    }
    EXPECT_EQ(nullptr, set->effectFile);
    // The flags stay 0: this key adds no result flags.
    EXPECT_EQ(0u, flags);
    MdlMaterialSetRelease(&geo.g, set);
    MdlMaterialSetPurgeAll();
    // The plain material outlives the set's references.
    EXPECT_TRUE(Object(plain));
}

// Without 0x20 and without skipped waits, the key gains 2. The 0x40, 0x80 and 0x100 flags map to
// 0x1000, 0x100 and 0x800. So 0x1C0 gives 0x1000 | 0x100 | 0x800 | 2 = 0x1902.
TEST_F(MdlTexSet, FlagKey) {
    SetGeometry geo(MdlGeometry(), Path(L"Models\\M.mdl"));
    static const struct {
        uint32_t instanceFlags;
        bool skipWait;
        uint32_t flagKey;
    } kCases[] = {
        {0, false, 2},           {0x20, false, 0},        {0, true, 0},
        {0x40 | 0x20, false, 0x1000}, {0x80 | 0x20, false, 0x100}, {0x100 | 0x20, false, 0x800},
        {0x1C0, false, 0x1902},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.instanceFlags << " skip " << c.skipWait);
        // The skip is pushed only for its case and cleared after the release so it does not leak
        // into the next case.
        if (c.skipWait)
            ModelPushSkipMaterialWait(1);
        MdlMaterialSet* set = nullptr;
        uint32_t flags = c.instanceFlags;
        MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &set, &flags);
        EXPECT_EQ(c.flagKey, set->flagKey);
        MdlMaterialSetRelease(&geo.g, set);
        if (c.skipWait)
            ModelPushSkipMaterialWait(0);
    }
}

// Result flags leave the instance flags with their set.
TEST_F(MdlTexSet, ResultFlagsFollowTheHeldSet) {
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    MdlMaterialSet* set = nullptr;
    uint32_t flags = 0x20 | 0x4;
    MdlMaterialSetAcquire(&geo.g, kMdlSetTranslucent, noSlots, 0, &set, &flags);
    EXPECT_EQ(kMdlSetIsTranslucent, set->resultFlags);
    EXPECT_EQ(0x24u | kMdlSetIsTranslucent, flags);
    // Reacquiring into the held set under another key moves the instance to a new set. The old
    // set's result flag leaves the instance flags, and 0x24 stays.
    MdlMaterialSetAcquire(&geo.g, kMdlSetAddedStage, noSlots, 0, &set, &flags);
    EXPECT_EQ(0u, set->resultFlags);
    EXPECT_EQ(0x24u, flags);
    MdlMaterialSetRelease(&geo.g, set);
}

// An effect table by file id with effects 1 and 0x20, each with an entry
// for the binary material: parameters of kind 4 are animation bindings
// relative to the material's first, one past the records, one of kind 3.
class MdlTexSetBindings : public MdlTexSet {
protected:
    const MdlEffectTable* table = nullptr;
    wchar_t materialName[4] = {};

    // Writes and loads an effect file keyed by id, with effects 1, 0x20 and 0x21 for material id
    // 0x4001. Effects 1 and 0x20 each get the same entry; effect 0x21 gets an empty one.
    void SetUp() override {
        MdlTexSet::SetUp();
        AmetFile f;
        f.byId = true;
        f.effects = {{1, 0, {}}, {0x20, 1, {}}, {0x21, 0, {}}};
        f.materialIds = {0x4001};
        AmetEntry e;
        e.materialId = 0x5001;
        e.textures = {{2, 0}};
        e.params = {{0, 4, 2}, {0, 3, 0}, {0, 4, 7}, {0, 4, 0}};
        f.entries = {{e}, {e}, {AmetEntry()}};
        f.constNames = {"c"};
        f.constValues.assign(8, {1, 2, 3, 4});  // the file checks every value index
        std::wstring path = Path(L"fx.amet");
        std::string bytes = AmetWrite(f);
        std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        ModelEffectsLoad(0, path.c_str());
        table = MdlEffectTableGet(kMdlEffectTableByPath);
        ASSERT_TRUE(table->header);
        // Turns id 0x4001 into a file name, used as the geometry's material file so the binary
        // material finds its entries.
        FileIdToName(0x4001, materialName);
    }
    // Bindings of material i.
    static std::vector<uint32_t> Range(const MdlMaterialSet* s, uint32_t i) {
        return std::vector<uint32_t>(s->bindings.Data() + s->bindingFirst[i], s->bindings.Data() + s->bindingEnd[i]);
    }
};

TEST_F(MdlTexSetBindings, RulesByKind) {
    // The binary material's bindings start at 0 of three records.
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    geo.SetFiles({materialName});
    static const struct {
        uint32_t key;
        std::vector<uint32_t> bindings;
        bool entry;
        uint32_t resultFlags;
    } kCases[] = {
        {0, {0, 1, 2}, false, 0},                          // no effect: the material's own range
        {0x20, {2, 0, 0}, true, kMdlSetTint},              // rule E: the one past the records reads 0
        {0x21, {0, 1, 2}, false, 0},                       // an effect without an entry
        {kMdlSetTranslucent, {2, 0}, true, kMdlSetIsTranslucent},  // rule T: the one past is dropped
        {kMdlSetAddedStage, {}, false, 0},                 // the table has no effect 2
        {kMdlSetMipLevels, {0, 1, 2}, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        MdlMaterialSet* set = nullptr;
        uint32_t flags = 0x20;
        // Each case starts from flags 0x20, so the instance flags add nothing to the key.
        MdlMaterialSetAcquire(&geo.g, c.key, noSlots, 0, &set, &flags);
        ASSERT_EQ(3u, set->count);
        // For effect 0x20 the kind-4 values 2, 7 and 0 map to 2, 0 and 0, because 7 lies past the
        // three records. The translucent rule drops that value instead, giving {2, 0}.
        EXPECT_EQ(c.bindings, Range(set, 2));
        EXPECT_EQ(c.resultFlags, set->resultFlags & (kMdlSetTint | kMdlSetIsTranslucent));
        // Stage materials have empty ranges, at the list length of their turn.
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(0u, set->bindingFirst[i]);
            EXPECT_EQ(0u, set->bindingEnd[i]);
            EXPECT_EQ(nullptr, set->effectEntries[i]);
        }
        const uint8_t* entry = nullptr;
        if (c.entry) {
            // The expected entry is found through the effect index of the key and material id
            // 0x4001.
            entry = AmetFindEntryById(table->header, uint32_t(AmetFindKey(table->header, c.key)), 0x4001);
            EXPECT_TRUE(entry);
        }
        EXPECT_EQ(entry, set->effectEntries[2]);
        // Every case but kMdlSetMipLevels records the loaded table's header as the set's effect
        // file.
        EXPECT_EQ(c.key == kMdlSetMipLevels ? nullptr : table->header, set->effectFile);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_TRUE(set->materials[i]);
        MdlMaterialSetRelease(&geo.g, set);
    }
}

TEST_F(MdlTexSetBindings, ModelsByFileIdUseTheFirstTable) {
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    geo.g.flags &= ~kMdlGeoDiskPath;
    geo.SetFiles({materialName});
    MdlMaterialSet* set = nullptr;
    uint32_t flags = 0x20;
    // The same key 0x20 that gives bindings {2, 0, 0} and a tint through the by-path table.
    MdlMaterialSetAcquire(&geo.g, 0x20, noSlots, 0, &set, &flags);
    // The first table is empty: no effect, no entry, the material's own range.
    EXPECT_EQ(nullptr, set->effectFile);
    EXPECT_EQ(nullptr, set->effectEntries[2]);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Range(set, 2));
    EXPECT_EQ(0u, set->resultFlags);
    MdlMaterialSetRelease(&geo.g, set);
}

TEST_F(MdlTexSet, ReadyWaitsForEveryGeosetMaterialUnlessWaitsAreSkipped) {
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    MdlMaterialSet* set = nullptr;
    uint32_t flags = 0x20;
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &set, &flags);
    // No geosets: nothing to wait for.
    EXPECT_EQ(1u, MdlMaterialSetReady(&geo.g, set));
    ModelPushSkipMaterialWait(1);
    // With waits skipped, readiness is 1 even without a set.
    EXPECT_EQ(1u, MdlMaterialSetReady(&geo.g, nullptr));
    ModelPushSkipMaterialWait(0);
    MdlMaterialSetRelease(&geo.g, set);
}

// A change of the lighting mode purges the parked sets.
TEST_F(MdlTexSet, LightingModeChangePurgesParkedSets) {
    SetGeometry geo(Mixed(), Path(L"Models\\M.mdl"));
    MdlMaterialSet *parked = nullptr, *used = nullptr;
    uint32_t flags = 0, other = 0x20;
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &parked, &flags);
    MdlMaterialSetAcquire(&geo.g, 0, noSlots, 0, &used, &other);
    MdlMaterialSetRelease(&geo.g, parked);
    // Switching to lighting mode 1 purges the parked set and keeps the referenced one.
    ModelSetLightingMode(1);
    EXPECT_EQ(1u, geo.SetCount());
    MdlMaterialSetRelease(&geo.g, used);
}

}  // namespace
