/*
 * Tests the definition table, the model-information cache and the ground-model list. ZnDefAdd
 * builds a definition from a ZnDefSource of per-entry arrays plus flat per-model arrays. It
 * derives each entry's level from its spacing and its view distance from level, range class and
 * factor. Model information comes through a replaceable summary reader, which the fixture points
 * at an in-memory map. Definitions are reference counted, and the tests drop their references
 * before ZnDefDestroyAll.
 */
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "Zn.h"
#include <gtest/gtest.h>
#include <array>
#include <map>
#include <string>

// The suite's graphics objects are all gone when each test ends.
using ZnDef = LiveCheckedTest;

TEST_F(ZnDef, LevelFromSpacing) {
    static const struct {
        float spacing;
        uint32_t level;
    } kCases[] = {{0, 0}, {9.5f, 0}, {9.6f, 1}, {19.1f, 1}, {19.2f, 2}, {38.4f, 3}, {76.7f, 3},
                  {76.8f, 4}, {100, 4}, {153.6f, 4}, {1e6f, 4}};
    // Levels step up at spacings that double from 9.6 (9.6, 19.2, 38.4, 76.8) and stop at 4, so
    // even 1e6 gives 4.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.spacing);
        EXPECT_EQ(c.level, ZnDefLevel(c.spacing));
    }
}

TEST_F(ZnDef, ViewDistanceFromLevelClassAndFactor) {
    static const struct {
        uint32_t level, rangeClass, factor;
        float distance;
    } kCases[] = {
        {2, 1, 1, 7296 - 1000}, {0, 2, 1, 960},  {0, 0, 2, 7680 - 500}, {0, 0, 1, 1420}, {1, 0, 1, 3916},
        {4, 2, 1, 13360},       {3, 2, 2, 22576}, {0, 1, 3, 10520},     {4, 7, 1, 14360},  // class 7 acts as 1
        {1, 3, 0, 3416},  // factor 0 counts as 1
    };
    // The rows check clamping: range class 7 gives the same distance as class 1, and factor 0 the
    // same as factor 1. At level 4, class 2 is 1000 below class 1 (13360 against 14360).
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.rangeClass << " " << c.factor);
        EXPECT_FLOAT_EQ(c.distance, ZnDefViewDistance(c.level, c.rangeClass, c.factor));
    }
}

// One definition of the given entries, each with its models m0, m1...
struct DefBuilder {
    // Per-entry arrays take one slot per Entry call; flags, weights and names take one slot per
    // model, flat across entries.
    std::vector<uint32_t> rangeClass, counts, flags;
    std::vector<float> spacing, clearance, density, variation, weights;
    std::vector<uint8_t> noise;
    std::vector<std::wstring> nameText;
    std::vector<const wchar_t*> names;

    // Clearance is half the spacing, density 0.5, variation 0.25 and noise 1. Model names count
    // across the whole builder, so a later entry's models are numbered after all earlier ones.
    DefBuilder& Entry(float s, uint32_t models, uint32_t cls = 0) {
        rangeClass.push_back(cls), spacing.push_back(s), clearance.push_back(s / 2), density.push_back(0.5f);
        variation.push_back(0.25f), noise.push_back(1), counts.push_back(models);
        for (uint32_t k = 0; k < models; ++k) {
            weights.push_back(float(k + 1) / float(models));
            flags.push_back(k);
            nameText.push_back(L"m" + std::to_wstring(nameText.size()) + L".mdl");
        }
        return *this;
    }
    // Rebuilds the pointer list on each call, since growing nameText can move its strings. The
    // returned source points into this builder and is valid only while the builder lives
    // unchanged.
    ZnDefSource Source() {
        names.clear();
        for (auto& n : nameText)
            names.push_back(n.c_str());
        return {uint32_t(counts.size()), rangeClass.data(), spacing.data(), clearance.data(), density.data(),
                variation.data(),        noise.data(),      counts.data(),  uint32_t(weights.size()),
                weights.data(),          flags.data(),      names.data()};
    }
};

TEST_F(ZnDef, EntriesSliceTheModelArrays) {
    ZnDefTable table;
    DefBuilder b;
    // Spacings 5, 50 and 200 give levels 0, 3 and 4. The empty middle entry takes no names, so the
    // third entry's models are m2 to m4.
    b.Entry(5, 2).Entry(50, 0).Entry(200, 3, 2);
    const ZnDefSource source = b.Source();
    ZnDefinition* def = ZnDefAdd(&table, 7, L"Forest", &source, 1);
    ASSERT_EQ(def, ZnDefGet(&table, 7));
    // Lookup by name ignores case.
    EXPECT_EQ(def, ZnDefFind(&table, L"forest"));
    EXPECT_STREQ(L"Forest", def->name);
    ASSERT_EQ(3u, def->entryCount);
    EXPECT_EQ(0u, def->entries[0].level);
    EXPECT_EQ(3u, def->entries[1].level);
    EXPECT_EQ(4u, def->entries[2].level);
    EXPECT_FLOAT_EQ(25.0f, def->entries[1].clearance);
    EXPECT_STREQ(L"m1.mdl", def->entries[0].names[1]);
    EXPECT_STREQ(L"m2.mdl", def->entries[2].names[0]);
    EXPECT_EQ(2u, def->entries[2].modelFlags[2]);
    EXPECT_FLOAT_EQ(1.0f / 3, def->entries[2].weights[0]);
    // 13360 is the level 4, class 2, factor 1 distance. The model pointers and their distances
    // stay empty until first use.
    EXPECT_FLOAT_EQ(13360, def->entries[2].viewDistance);
    EXPECT_EQ(nullptr, def->entries[2].models[0]);
    EXPECT_EQ(0.0f, def->entries[2].modelViewDistances[0]);
    ZnDefDestroyAll(&table);
}

TEST_F(ZnDef, NumberZeroReusesTheLastFreedNumber) {
    ZnDefTable table;
    DefBuilder b;
    b.Entry(20, 1);
    const ZnDefSource s = b.Source();
    // Number 0 asks for a free number: with nothing freed, that is one past the highest in use, so
    // 1, then 2, then 6 once 5 is taken.
    ZnDefinition* one = ZnDefAdd(&table, 0, nullptr, &s, 1);
    ZnDefinition* two = ZnDefAdd(&table, 0, nullptr, &s, 1);
    ZnDefinition* five = ZnDefAdd(&table, 5, L"five", &s, 1);
    EXPECT_EQ(1u, one->number);
    EXPECT_EQ(2u, two->number);
    EXPECT_EQ(5u, five->number);
    EXPECT_EQ(6u, ZnDefAdd(&table, 0, nullptr, &s, 1)->number);
    // The references on two and six keep them through the purge; only unreferenced definitions are
    // freed.
    ZnDefAddRef(two);
    ZnDefAddRef(ZnDefGet(&table, 6));
    ZnDefPurge(&table);  // frees 1, then 5
    EXPECT_EQ(nullptr, ZnDefGet(&table, 1));
    EXPECT_EQ(nullptr, ZnDefFind(&table, L"five"));
    EXPECT_EQ(2u, table.count);
    // Automatic numbers reuse the freed ones, last freed first (5, then 1), and only then continue
    // at 7.
    EXPECT_EQ(5u, ZnDefAdd(&table, 0, nullptr, &s, 1)->number);
    EXPECT_EQ(1u, ZnDefAdd(&table, 0, nullptr, &s, 1)->number);
    EXPECT_EQ(7u, ZnDefAdd(&table, 0, nullptr, &s, 1)->number);
    // References are dropped before ZnDefDestroyAll, which dies on a definition still in use.
    ZnDefRelease(two);
    ZnDefRelease(ZnDefGet(&table, 6));
    ZnDefDestroyAll(&table);
}

TEST_F(ZnDef, DefinitionWithoutModelsIsLoggedAndKept) {
    ZnDefTable table;
    DefBuilder b;
    b.Entry(20, 0);
    const ZnDefSource s = b.Source();
    LogWatch log;
    EXPECT_TRUE(ZnDefAdd(&table, 3, L"Bare", &s, 1));
    EXPECT_TRUE(ZnDefAdd(&table, 4, nullptr, &s, 1));
    // An entry with no models is logged by name when the definition has one and by id otherwise,
    // and the definition is still added.
    EXPECT_EQ(1, log.Count(L"Zones: Zone definition Bare has zero models"));
    EXPECT_EQ(1, log.Count(L"Zones: Zone id #4 has zero models"));
    EXPECT_EQ(2u, table.count);
    ZnDefDestroyAll(&table);
}

TEST(ZnDefDeathTest, NumberInUse) {
    // Adding the same explicit number twice must end the process, and the death output must
    // mention ZnDef.cpp.
    EXPECT_DEATH(
        {
            ZnDefTable table;
            DefBuilder b;
            b.Entry(20, 1);
            const ZnDefSource s = b.Source();
            ZnDefAdd(&table, 3, nullptr, &s, 1);
            ZnDefAdd(&table, 3, nullptr, &s, 1);
        },
        "ZnDef.cpp");
}

TEST(ZnDefDeathTest, DefinitionStillInUseAtDestroy) {
    EXPECT_DEATH(
        {
            ZnDefTable table;
            DefBuilder b;
            b.Entry(20, 1);
            const ZnDefSource s = b.Source();
            ZnDefAddRef(ZnDefAdd(&table, 3, nullptr, &s, 1));
            ZnDefDestroyAll(&table);
        },
        "ZnDef.cpp");
}

// Model files as the test's reader knows them.
static std::map<std::wstring, ZnModelSummary*>* g_models;

// The reader is a plain function, so it reaches the current fixture's models through g_models. An
// unknown name returns false; otherwise the summary's flags and records are copied into out.
static bool ReadSummary(const wchar_t* name, ZnModelSummary* out) {
    auto it = g_models->find(name);
    if (it == g_models->end())
        return false;
    out->flags = it->second->flags;
    for (const auto& r : it->second->records)
        out->records.Add(r);
    return true;
}

// SetUp installs ReadSummary and keeps the reader it replaced. TearDown clears the cached model
// tables, restores that reader and then frees the summaries.
struct ZnModelTest : LiveCheckedTest {
    std::map<std::wstring, ZnModelSummary*> models;
    ZnModelSummaryReader previous;
    ZnModelTables tables;
    void SetUp() override {
        LiveCheckedTest::SetUp();
        g_models = &models;
        previous = ZnSetModelSummaryReader(ReadSummary);
    }
    void TearDown() override {
        ZnModelTablesClear(&tables);
        ZnSetModelSummaryReader(previous);
        for (auto& m : models)
            delete m.second;
        LiveCheckedTest::TearDown();
    }
    // Registers a summary that the reader returns for name; TearDown deletes it.
    void Add(const wchar_t* name, uint32_t flags, std::initializer_list<ZnModelSummaryRecord> records) {
        auto* s = new ZnModelSummary;
        s->flags = flags;
        for (const auto& r : records)
            s->records.Add(r);
        models[name] = s;
    }
};

TEST_F(ZnModelTest, ViewDistanceFromTheBoundsRecord) {
    // Distances from MakeZnCases.py.
    static const struct {
        const wchar_t* name;
        float second, third;
        float distance;
    } kCases[] = {{L"a", 300, 100, 4072.5791f}, {L"b", 100, 500, 3393.8159f}, {L"c", 50, 100, 3000.0f},
                  {L"d", 5000, 0, 16000.0f}};
    for (const auto& c : kCases)
        Add(c.name, 0, {{0, {c.second, c.third, 9}}});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        const ZnModelInfo* info = ZnModelInfoGet(&tables, c.name);
        EXPECT_NEAR(c.distance, info->viewDistance, 0.01);
        EXPECT_EQ(c.third, info->size);  // the top while nothing else set it
        EXPECT_EQ(0.0f, info->radius);
    }
}

TEST_F(ZnModelTest, SizeRecordAndFlags) {
    // A kind-1 record sets radius and size, and a kind-0 record leaves that size alone whichever
    // comes first. Of the flags 0x41 and 0x02, only 0x40 survives.
    Add(L"tree", 0x41, {{1, {12, 48, 0}}, {0, {400, 100, 9}}});
    Add(L"rock", 0x02, {{0, {10, 20, 9}}, {1, {3, 7, 0}}});
    const ZnModelInfo* tree = ZnModelInfoGet(&tables, L"tree");
    EXPECT_EQ(12.0f, tree->radius);
    EXPECT_EQ(48.0f, tree->size);  // a bounds record does not overwrite it
    EXPECT_EQ(0x40u, tree->flags);
    EXPECT_NEAR(800 * 5.2083335 * 1.3032253, tree->viewDistance, 0.01);
    const ZnModelInfo* rock = ZnModelInfoGet(&tables, L"rock");
    EXPECT_EQ(3.0f, rock->radius);
    EXPECT_EQ(7.0f, rock->size);
    EXPECT_EQ(0u, rock->flags);
    EXPECT_EQ(3000.0f, rock->viewDistance);
    // A second lookup returns the cached entry rather than reading again.
    EXPECT_EQ(tree, ZnModelInfoGet(&tables, L"tree"));
}

TEST_F(ZnModelTest, UnopenableModelKeepsTheDefaults) {
    // An unknown name still yields an entry, with radius, size and flags 0 and the 3000 default
    // distance.
    const ZnModelInfo* info = ZnModelInfoGet(&tables, L"missing.mdl");
    EXPECT_EQ(0.0f, info->radius);
    EXPECT_EQ(0.0f, info->size);
    EXPECT_EQ(3000.0f, info->viewDistance);
    EXPECT_EQ(0u, info->flags);
}

TEST_F(ZnModelTest, EntryTakesTheSmallerDistanceAtFirstUse) {
    Add(L"m0.mdl", 0, {{0, {300, 100, 9}}});  // 4072.58
    Add(L"m1.mdl", 0, {{0, {5000, 0, 9}}});   // 16000
    ZnZones* zones = ZnCreate(std::array<float, 4>{0, 0, 8192, 8192}.data(), 0);
    DefBuilder b;
    b.Entry(50, 2, 1).Entry(5, 1);  // level 3: 12288 - 1000; level 0
    const ZnDefSource s = b.Source();
    ZnDefinition* def = ZnDefAdd(&zones->definitions, 0, nullptr, &s, 1);
    // m2.mdl, the level-0 entry's only model, goes in the ground list with code 2.
    const wchar_t* ground[] = {L"m2.mdl"};
    const uint8_t codes[] = {2};
    ZnGroundModelsAdd(&zones->models, 1, ground, codes);
    ZnDefEntry* tall = &def->entries[0];
    // Entry 0 has spacing 50 and class 1, so its own distance is 11288. Each model takes the
    // smaller of that and its own, so m0 keeps 4072.58 and m1 is cut from 16000 to 11288.
    EXPECT_NEAR(4072.58, ZnEntryModelViewDistance(zones, tall, 0), 0.01);
    EXPECT_FLOAT_EQ(11288, ZnEntryModelViewDistance(zones, tall, 1));
    ASSERT_TRUE(tall->models[1]);
    EXPECT_STREQ(L"m1.mdl", tall->models[1]->name);
    // Level 0 draws through the ground-cover sheet and keeps its range.
    EXPECT_FLOAT_EQ(1420, ZnEntryModelViewDistance(zones, &def->entries[1], 0));
    EXPECT_EQ(nullptr, def->entries[1].models[0]);
    ZnDestroy(zones);
}

// The suite's graphics objects are all gone when each test ends.
using ZnGround = LiveCheckedTest;

TEST_F(ZnGround, SizesOfNamedModels) {
    ZnModelTables tables;
    const wchar_t* names[] = {L"a", L"b", L"A", L"c"};
    const uint8_t codes[] = {15, 4, 0, 7};
    // "A" matches "a" apart from case, so only three ground models are kept, and a keeps its first
    // code, 15.
    ZnGroundModelsAdd(&tables, 4, names, codes);
    EXPECT_EQ(3u, tables.groundCount);
    const wchar_t* ask[] = {L"c", L"a"};
    uint32_t sizes[4] = {};
    // Sizes come back as width and height pairs in the order asked: c (code 7) gives 8 × 2^4 = 128
    // by 8 × 2^3 = 64, and a gives 2048 by 1024.
    ZnGroundModelSizes(&tables, 2, ask, sizes);
    EXPECT_EQ((std::vector<uint32_t>{128, 64, 2048, 1024}), std::vector<uint32_t>(sizes, sizes + 4));
    // A second list replaces the first.
    ZnGroundModelsAdd(&tables, 1, ask, codes + 1);
    EXPECT_EQ(1u, tables.groundCount);
    EXPECT_EQ(nullptr, ZnGroundModelFind(&tables, L"a"));
    // Numbering restarts at 1 in the new list.
    EXPECT_EQ(1u, ZnGroundModelFind(&tables, L"c")->number);
    ZnModelTablesClear(&tables);
}
