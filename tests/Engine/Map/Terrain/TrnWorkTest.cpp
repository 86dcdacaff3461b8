/*
 * Drives the terrain work loop through TrnRunWork and records each charge it makes through the
 * observer set in SetUp, so a test can check which handler ran, what it cost and how much budget
 * was left when it ran. Record pushes into whatever vector s_charges points at, so SetUp sets the
 * pointer before registering the observer, and TearDown unregisters it before clearing the
 * pointer. The tests cover the cost table, a handler that waits for the next run when it does not
 * fit, commits that switch a whole generation at once, releasing chunks while work on them is
 * under way, which edges lighting reads, model collection, and a full camera path.
 */
#include "TrnUpdateFixture.h"
#include <algorithm>
#include <cmath>

// The work loop: costs and budget, commits by generation, releasing chunks
// with work under way, lighting, and the models the map draws.

namespace {

// One observed charge: the item charged, the budget left when it was charged, and its cost.
struct Charge {
    uint32_t item;
    int64_t budget, cost;
};
// Where Record writes; it is null outside a TrnWorkTest, so the observer must be unset before this
// is cleared.
std::vector<Charge>* s_charges = nullptr;

void Record(uint32_t item, int64_t budget, int64_t cost) {
    s_charges->push_back({item, budget, cost});
}

}  // namespace

class TrnWorkTest : public TrnUpdateTest {
protected:
    std::vector<Charge> charges;
    void SetUp() override {
        TrnUpdateTest::SetUp();
        s_charges = &charges;
        TrnSetChargeObserver(Record);
    }
    void TearDown() override {
        TrnSetChargeObserver(nullptr);
        s_charges = nullptr;
        TrnUpdateTest::TearDown();
    }
    // Checks the charges of the last run in order, then clears them. Each charge must see the
    // starting budget less the costs before it, so {{Build1, 130}, {Predecimate, 45}} from 1000
    // expects budgets of 1000 and then 870.
    void ExpectCharges(std::initializer_list<std::pair<uint32_t, int64_t>> expected, int64_t budget) {
        // A count mismatch stops the check here, before the loop can index charges past its end.
        ASSERT_EQ(expected.size(), charges.size());
        size_t k = 0;
        for (const auto& e : expected) {
            SCOPED_TRACE(k);
            EXPECT_EQ(e.first, charges[k].item);
            EXPECT_EQ(e.second, charges[k].cost);
            EXPECT_EQ(budget, charges[k].budget);
            budget -= e.second;
            ++k;
        }
        charges.clear();
    }
};

// Kinds 2 and 4 have fixed costs. Kind 3 grows with n, as the commented quotients show, and
// reaches 1000 by n = 600. The kind 5 cases fit 100 + n, capped at 1000.
TEST(TrnWork, CostsByKind) {
    static const struct { uint32_t kind, n, cost; } kCases[] = {
        {2, 0, 45},    {2, 700, 45},
        {3, 0, 200},   // 204800 / 1024
        {3, 1, 201},   // 206233 / 1024 = 201.4
        {3, 100, 339},  // 348100 / 1024 = 339.9
        {3, 556, 978},  // 1001548 / 1024 = 978.1
        {3, 600, 1000}, {3, 1024, 1000},
        {4, 0, 5},     {4, 50, 5},
        {5, 1, 101},   {5, 899, 999}, {5, 900, 1000}, {5, 1024, 1000},
        {7, 0, 1000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.n);
        EXPECT_EQ(c.cost, TrnWorkCost(c.kind, c.n));
    }
}

TEST_F(TrnWorkTest, AHandlerThatDoesNotFitWaitsForTheNextRun) {
    Flat(1, 1);
    const uint32_t rect[4] = {0, 0, 1, 1};
    TrnAddRect(&State(), terrain, rect, 0);
    TrnChunk* chunk = At(0, 0);
    // A new chunk is far (the camera is still at its starting point) and
    // its error pyramid is due: 120, then 100 + 870.
    TrnRunWork(terrain, 1);
    // 120 + 970 = 1090 exceeds the run's 1000, so only stage 0 is charged and the build task stays
    // at the head with stage 1 next.
    ExpectCharges({{kTrnChargeBuild0, 120}}, 1000);
    const auto* build = static_cast<const ITerrain::BuildTask*>(TrnTaskHead(&Queue(), kTrnTaskKindBuild));
    ASSERT_TRUE(build);
    EXPECT_EQ(1u, build->stage);
    EXPECT_EQ(uint32_t(kTrnChunkLoaded | kTrnChunkBuilt), chunk->state & (kTrnChunkLoaded | kTrnChunkBuilt));
    EXPECT_FALSE(chunk->state & kTrnTaskBuild);
    // scratchOwner[0] holds 0 while the build waits between its stages; releasing the chunk resets
    // it to -1, as ReleasingAChunkBeingBuilt checks.
    EXPECT_EQ(0, State().scratchOwner[0]);
    // Stage 1 now runs alone on a fresh 1000. With the pyramid done, it clears the built and due
    // flags and puts the chunk on the dirty list with pending geometry.
    TrnRunWork(terrain, 1);
    ExpectCharges({{kTrnChargeBuild1, 970}}, 1000);
    EXPECT_EQ(nullptr, TrnTaskHead(&Queue(), kTrnTaskKindBuild));
    EXPECT_FALSE(chunk->state & (kTrnChunkBuilt | kTrnChunkPyramidDue));
    EXPECT_TRUE(chunk->pendingGeometry);
    ASSERT_EQ(1u, State().dirty.Count());
    // The third run opens with the fixed 45 of the predecimate, then charges the decimate at the
    // kind 3 cost of the chunk's leaf count; any later charges in the run are not checked.
    TrnRunWork(terrain, 1);
    ASSERT_LE(2u, charges.size());
    EXPECT_EQ(uint32_t(kTrnChargePredecimate), charges[0].item);
    EXPECT_EQ(45, charges[0].cost);
    EXPECT_EQ(uint32_t(kTrnChargeDecimate), charges[1].item);
    EXPECT_EQ(int64_t(TrnWorkCost(3, chunk->box.leafCount)), charges[1].cost);
    charges.clear();
    // Once the remaining work has run, the chunk is no longer new and has a model.
    RunAll();
    EXPECT_FALSE(chunk->state & kTrnChunkNew);
    EXPECT_TRUE(chunk->model);

    // A near chunk built again: 1000, then 130 without a pyramid.
    float centre[3];
    Point(0.5f, 0.5f, centre);
    for (uint32_t k = 0; k < 3; ++k)
        State().camera[k] = centre[k];
    // Putting the camera at the chunk's centre and updating its ring is what makes the chunk near,
    // and that changes the build costs below.
    TrnChunkRingUpdate(chunk, terrain, centre);
    ASSERT_TRUE(chunk->state & kTrnChunkNear);
    charges.clear();
    TrnRequeueRect(&State(), terrain, rect, kTrnRequeueRebuildNear);
    TrnRunWork(terrain, 1);
    ExpectCharges({{kTrnChargeBuild0, 1000}}, 1000);
    TrnRunWork(terrain, 1);
    // Without a pyramid the second stage costs only 130. That leaves 870, so the predecimate fits
    // in the same run.
    ExpectCharges({{kTrnChargeBuild1, 130}, {kTrnChargePredecimate, 45}}, 1000);
    RunAll();
    // Relighting: 1000.
    charges.clear();
    // The requeued tasks are dropped and the texture flag is cleared, so only the light task added
    // by hand runs; it is charged the whole 1000.
    TrnRequeueRect(&State(), terrain, rect, kTrnRequeueRelight);
    TrnTaskClear(&Queue());
    chunk->state &= ~kTrnTaskTexture;
    TrnTaskAdd(&Queue(), kTrnTaskKindLight, State().generation, 0, 0);
    TrnRunWork(terrain, 1);
    ExpectCharges({{kTrnChargeLight, 1000}}, 1000);
    EXPECT_FALSE(chunk->state & (uint32_t(kTrnTaskLight) | uint32_t(kTrnChunkLighting)));
}

// A level of 5000000 gives enough budget for one call to empty the queue of a 6 x 6 map.
TEST_F(TrnWorkTest, TheHighestLevelRunsEverythingInOneCall) {
    Flat(6, 6);
    Track(0.5f, 0.5f);  // near chunks and far ones
    ASSERT_LT(0u, Queue().total);
    TrnRunWork(terrain, 5000000);
    EXPECT_EQ(0u, Queue().total);
    EXPECT_EQ(0u, State().generation);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(uint32_t(kTrnChunkLoaded), At(x, y)->state & (kTrnChunkLoaded | kTrnChunkNew));
            // The queue ran empty with budget to spare: committed at once.
            EXPECT_TRUE(At(x, y)->model);
            EXPECT_FALSE(At(x, y)->state & kTrnChunkCommitDue);
        }
    // The texture steps were charged their fixed costs.
    bool shadow = false, mips = false;
    // Scans every charge for the two fixed texture costs, 300 for step 1 and 265 for step 4; the
    // flags confirm that each step was charged at least once.
    for (const Charge& c : charges) {
        if (c.item == kTrnChargeTexture1) {
            shadow = true;
            EXPECT_EQ(300, c.cost);
        }
        if (c.item == kTrnChargeTexture4) {
            mips = true;
            EXPECT_EQ(265, c.cost);
        }
    }
    EXPECT_TRUE(shadow);
    EXPECT_TRUE(mips);
}

// West is added under generation 1 and east under generation 2. The observer then records, at
// every charge, the queue's generation and which of the two chunks has a model.
TEST_F(TrnWorkTest, OneGenerationSwitchesTogether) {
    Flat(2, 1);
    State().generation = 1;
    const uint32_t west[4] = {0, 0, 1, 1}, east[4] = {1, 0, 2, 1};
    TrnAddRect(&State(), terrain, west, 0);
    State().generation = 2;
    TrnAddRect(&State(), terrain, east, 0);
    struct Seen {
        uint32_t generation;
        bool west, east;
    };
    // The observer is a plain function pointer, so the lambda cannot capture anything; these
    // statics carry the vector and the fixture into it.
    static std::vector<Seen>* s_seen;
    static TrnWorkTest* s_test;
    std::vector<Seen> seen;
    s_seen = &seen;
    s_test = this;
    TrnSetChargeObserver([](uint32_t, int64_t, int64_t) {
        TrnChunk* w = s_test->At(0, 0);
        TrnChunk* e = s_test->At(1, 0);
        s_seen->push_back({s_test->Queue().generation, w->model != nullptr, e->model != nullptr});
    });
    // Runs at level 1 until the queue is empty. The cap of 1000 runs makes a stuck queue fail the
    // assert below instead of hanging.
    for (uint32_t k = 0; k < 1000 && Queue().total; ++k)
        TrnRunWork(terrain, 1);
    ASSERT_EQ(0u, Queue().total);
    bool first = false, second = false;
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.generation);
        // Nothing of a request shows while it is worked on; the older one
        // shows as soon as the newer one is.
        EXPECT_FALSE(s.east);
        EXPECT_EQ(s.generation == 2, s.west);
        first |= s.generation == 1;
        second |= s.generation == 2;
    }
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    TrnChunk* e = At(1, 0);
    // East may still lack a model if its last task used up the budget. A light task is added only
    // to give the loop one more run, and the pending commit happens during it.
    if (!e->model) {
        // The last task spent the budget: the commit waits for more work.
        EXPECT_TRUE(e->state & kTrnChunkCommitDue);
        TrnTaskAdd(&Queue(), kTrnTaskKindLight, State().generation, 1, 0);
        TrnRunWork(terrain, 1);
    }
    EXPECT_TRUE(e->model);
    EXPECT_FALSE(e->state & kTrnChunkCommitDue);
}

TEST_F(TrnWorkTest, ReleasingDuringADecimateFinishesItFirst) {
    Flat(3, 3);
    Track(1.5f, 1.5f);
    RunAll();
    // Marking every chunk fresh makes the rescan treat the whole window as new selections, so a
    // predecimate is queued for each of the nine chunks.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            At(x, y)->state |= kTrnChunkFresh;  // every selection counts as new
    TrnRescanWindow(&State(), terrain);
    // Nine predecimates at 45 each use 405 of the 1000. The decimate that follows is cut off
    // partway, so it is still current and its list still holds work.
    TrnRunWork(terrain, 1);  // the nine predecimates, then the decimate begins
    ASSERT_EQ(uint32_t(kTrnTaskKindDecimate), Queue().current);
    ASSERT_LT(0u, State().decimate.Count());
    TrnChunk* west = At(1, 2);
    const uint32_t rect[4] = {2, 2, 3, 3};
    // Releasing the south-east corner while the decimate is current must clear the task, its three
    // lists, the three cursors and every chunk's due flags.
    TrnReleaseRect(&State(), terrain, rect);
    EXPECT_EQ(nullptr, TrnTaskHead(&Queue(), kTrnTaskKindDecimate));
    EXPECT_EQ(0u, State().decimate.Count() + State().edges.Count() + State().finalize.Count());
    EXPECT_EQ(0u, State().cursors[0] + State().cursors[1] + State().cursors[2]);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            if (TrnChunk* c = At(x, y)) {
                EXPECT_FALSE(c->state & (kTrnChunkDecimateDue | kTrnChunkFinalizeDue)) << x << "," << y;
            }
        }
    // The released chunk is gone. The links to it from (1, 2) and (2, 1) are cleared, and so is
    // bit 2 of sidesIn on (1, 2).
    EXPECT_EQ(nullptr, At(2, 2));
    EXPECT_EQ(nullptr, west->neighbours[1]);
    EXPECT_EQ(nullptr, At(2, 1)->neighbours[3]);
    EXPECT_EQ(0, west->sidesIn & 2);
}

TEST_F(TrnWorkTest, ReleasingAChunkBeingBuilt) {
    Flat(2, 2);
    const uint32_t rect[4] = {0, 0, 1, 1};
    TrnAddRect(&State(), terrain, rect, 0);
    // One run leaves the chunk between its build stages, with the scratch still claimed.
    TrnRunWork(terrain, 1);
    ASSERT_TRUE(At(0, 0)->state & kTrnChunkBuilt);
    // Zeroing prepared lets the checks below tell whether a release touched it.
    terrain->tex.work.prepared[0] = terrain->tex.work.prepared[1] = 0;
    const uint32_t other[4] = {1, 1, 2, 2};
    TrnReleaseRect(&State(), terrain, other);  // nothing of the scratch's there
    EXPECT_EQ(0, State().scratchOwner[0]);
    EXPECT_EQ(0, terrain->tex.work.prepared[0]);
    // Releasing the chunk that holds the scratch sets both scratch owners and prepared[0] to -1,
    // and removes its build, predecimate and texture tasks.
    TrnReleaseRect(&State(), terrain, rect);
    EXPECT_EQ(-1, State().scratchOwner[0]);
    EXPECT_EQ(-1, State().scratchOwner[1]);
    EXPECT_EQ(-1, terrain->tex.work.prepared[0]);
    EXPECT_EQ(nullptr, At(0, 0));
    EXPECT_EQ(nullptr, TrnTaskHead(&Queue(), kTrnTaskKindBuild));
    EXPECT_EQ(nullptr, TrnTaskHead(&Queue(), kTrnTaskKindPredecimate));
    EXPECT_EQ(nullptr, TrnTaskHead(&Queue(), kTrnTaskKindTexture));
    EXPECT_EQ(1u, Queue().total);  // the decimate task, with nothing to do
    RunAll();
    EXPECT_EQ(0u, Queue().total);
}

TEST_F(TrnWorkTest, ReleasingAChunkBeingTextured) {
    Flat(2, 2);
    const uint32_t rect[4] = {0, 0, 1, 1};
    TrnAddRect(&State(), terrain, rect, 0);
    // Runs until texturing has made its light image, for at most 200 runs.
    for (uint32_t k = 0; k < 200 && !terrain->tex.work.lightImage; ++k)
        TrnRunWork(terrain, 1);
    ASSERT_TRUE(terrain->tex.work.lightImage);
    ASSERT_TRUE(At(0, 0)->state & kTrnChunkTexturing);
    // A release during texturing must free both work images and leave the queue and the dirty list
    // empty.
    TrnReleaseRect(&State(), terrain, rect);
    EXPECT_EQ(nullptr, terrain->tex.work.lightImage);
    EXPECT_EQ(nullptr, terrain->tex.work.colourImage);
    EXPECT_EQ(nullptr, TrnTaskHead(&Queue(), kTrnTaskKindTexture));
    EXPECT_EQ(0u, Queue().total);
    EXPECT_EQ(0u, State().dirty.Count());
}

TEST_F(TrnWorkTest, ReleasingADirtyChunkMovesTheLastEntryIntoItsPlace) {
    Flat(3, 1);
    const uint32_t rect[4] = {0, 0, 3, 1};
    TrnAddRect(&State(), terrain, rect, 0);
    // Runs until all three chunks are dirty; the list then begins with chunk 0.
    for (uint32_t k = 0; k < 100 && State().dirty.Count() < 3; ++k)
        TrnRunWork(terrain, 1);
    ASSERT_EQ(3u, State().dirty.Count());
    EXPECT_EQ(0u, State().dirty[0].cx);
    const uint32_t first[4] = {0, 0, 1, 1};
    // Removal moves the last entry into the freed slot, so [0, 1, 2] becomes [2, 1], not [1, 2].
    TrnReleaseRect(&State(), terrain, first);
    ASSERT_EQ(2u, State().dirty.Count());
    EXPECT_EQ(2u, State().dirty[0].cx);
    EXPECT_EQ(1u, State().dirty[1].cx);
    // The reordered entries are still processed, and both remaining chunks get models.
    RunAll();
    EXPECT_TRUE(At(1, 0)->model);
    EXPECT_TRUE(At(2, 0)->model);
}

TEST_F(TrnWorkTest, LightingReadsWestAndNorthOnly) {
    // The heights vary from sample to sample, so lighting across a chunk edge depends on which
    // neighbours are read.
    Shaped(3, 3, [](uint32_t i, uint32_t j) { return float((i * 7 + j * 13) % 11) * -40.0f - 300.0f; });
    // The grid keeps the samples up to the map's edge: the last chunk's
    // rectangle stops there.
    ASSERT_EQ(96u, terrain->map.heights.width);
    ASSERT_EQ(96u, terrain->map.heights.height);
    // In each case the west flag is set exactly when cx > 0 and the north flag exactly when cy >
    // 0; east and south are never set.
    static const struct {
        uint32_t cx, cy;
        uint32_t edges[4];  // west, north, east, south
    } kCases[] = {
        {0, 0, {0, 0, 0, 0}},
        {1, 1, {1, 1, 0, 0}},
        {2, 0, {1, 0, 0, 0}},
        {0, 2, {0, 1, 0, 0}},
        {2, 2, {1, 1, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy);
        // Each rectangle covers the chunk's 32 samples plus one, clamped to 96 at the map's east
        // and south edges; for chunk (2, 2) it runs from 64 to 96 on both axes.
        const uint32_t rect[4] = {32 * c.cx, 32 * c.cy, std::min(32 * c.cx + 33, 96u), std::min(32 * c.cy + 33, 96u)};
        MapIter<uint8_t> it;
        MapIterInit(&it, &terrain->map.intensity, {rect[0], rect[1], rect[2], rect[3]});
        // The reference comes from TrnTexIntensityUpdateRect with the case's flags. The grid is
        // then zeroed, so TrnLightRect has to write every sample itself to match it.
        TrnTexIntensityUpdateRect(rect, c.edges, terrain->tex.light, &terrain->map.heights, &it);
        std::vector<uint8_t> expected;
        for (uint32_t j = rect[1]; j < rect[3]; ++j)
            for (uint32_t i = rect[0]; i < rect[2]; ++i) {
                expected.push_back(TrnTileGridAt(&terrain->map.intensity, i, j));
                TrnTileGridAt(&terrain->map.intensity, i, j) = 0;
            }
        TrnLightRect(terrain, rect);
        size_t k = 0;
        for (uint32_t j = rect[1]; j < rect[3]; ++j)
            for (uint32_t i = rect[0]; i < rect[2]; ++i)
                ASSERT_EQ(expected[k++], TrnTileGridAt(&terrain->map.intensity, i, j)) << i << "," << j;
    }
    // The flags matter on this ground: reading west changes column 32.
    const uint32_t rect[4] = {32, 32, 65, 65};
    const uint32_t none[4] = {0, 0, 0, 0};
    MapIter<uint8_t> it;
    MapIterInit(&it, &terrain->map.intensity, {32, 32, 65, 65});
    // Only rows 33 to 63 of column 32 are compared, so the corner rows are left out; at least one
    // of them must differ.
    TrnTexIntensityUpdateRect(rect, none, terrain->tex.light, &terrain->map.heights, &it);
    std::vector<uint8_t> alone;
    for (uint32_t j = 33; j < 64; ++j)
        alone.push_back(TrnTileGridAt(&terrain->map.intensity, 32, j));
    TrnLightRect(terrain, rect);
    bool differs = false;
    for (uint32_t j = 33; j < 64; ++j)
        differs |= alone[j - 33] != TrnTileGridAt(&terrain->map.intensity, 32, j);
    EXPECT_TRUE(differs);
}

namespace {
// Two sets of 25 row bitmasks, handed out by SetRows as the visibility source. They are static
// because the source is a plain function pointer.
uint32_t s_sets[2][25];
const uint32_t* SetRows(uint32_t set) {
    return s_sets[set];
}
}  // namespace

TEST_F(TrnWorkTest, CollectsTheVisibleLoadedChunks) {
    Flat(3, 3);
    Track(1.5f, 1.5f);
    RunAll();
    // The rows start 12 chunks north-west of the camera's chunk (1, 1).
    for (auto& set : s_sets)
        for (uint32_t& word : set)
            word = 0;
    // The row is cy + 11 and the bit is cx + 11 from the camera's chunk (1, 1): (0, 0) is row 11,
    // bit 11; (2, 0) is row 11, bit 13; (1, 2) is row 13, bit 12.
    s_sets[0][11] = 1u << 11 | 1u << 13;  // (0, 0), (2, 0)
    s_sets[0][13] = 1u << 12;             // (1, 2)
    s_sets[1][12] = 1u << 12;             // (1, 1)
    TrnSetVisibilitySource(SetRows);
    Array<HHandle> out{4};
    // A marker entry placed first shows that collection appends after what the array already holds
    // instead of replacing it.
    HHandle mark = reinterpret_cast<HHandle>(uintptr_t(1));
    out.Add(mark);
    // Set 0 yields models row by row, and west to east within a row.
    TrnCollectModels(terrain, 0, &out);
    ASSERT_EQ(4u, out.Count());
    EXPECT_EQ(mark, out[0]);
    EXPECT_EQ(At(0, 0)->model, out[1]);
    EXPECT_EQ(At(2, 0)->model, out[2]);
    EXPECT_EQ(At(1, 2)->model, out[3]);
    for (uint32_t k = 1; k < 4; ++k)
        EXPECT_TRUE(out[k]);
    out.Clear();
    TrnCollectModels(terrain, 1, &out);
    ASSERT_EQ(1u, out.Count());
    EXPECT_EQ(At(1, 1)->model, out[0]);

    // With the overlay on, each chunk's grid lines follow its ground.
    terrain->overlay = 1;
    out.Clear();
    TrnCollectModels(terrain, 0, &out);
    // With the overlay on, each chunk adds its model followed by its overlay, so three chunks give
    // six entries.
    ASSERT_EQ(6u, out.Count());
    const uint32_t order[3][2] = {{0, 0}, {2, 0}, {1, 2}};
    for (uint32_t k = 0; k < 3; ++k) {
        TrnChunk* c = At(order[k][0], order[k][1]);
        ASSERT_TRUE(c->overlay);
        EXPECT_EQ(c->model, out[2 * k]);
        EXPECT_EQ(c->overlay, out[2 * k + 1]);
    }
    // Turning the overlay off again removes the overlay entries and frees the chunks' overlays.
    terrain->overlay = 0;
    out.Clear();
    TrnCollectModels(terrain, 0, &out);
    EXPECT_EQ(3u, out.Count());
    EXPECT_FALSE(At(0, 0)->overlay);
    // A chunk still being made is not drawn.
    At(0, 0)->state &= ~kTrnChunkLoaded;
    out.Clear();
    TrnCollectModels(terrain, 0, &out);
    EXPECT_EQ(2u, out.Count());
    At(0, 0)->state |= kTrnChunkLoaded;
}

TEST_F(TrnWorkTest, AWholeMapAlongACameraPath) {
    // Rolling hills, 16 x 16 chunks, a window of 7 x 7 chunks.
    Shaped(16, 16, [](uint32_t i, uint32_t j) {
        return -300.0f - 250.0f * std::sin(float(i) / 23.0f) * std::cos(float(j) / 31.0f);
    });
    TrnSetViewDistance(terrain, 9216);
    TrnSetUpdateMode(terrain, 0);
    // The camera moves from (1.5, 3.75) to (14.5, 10.25) in steps of 0.35 along x.
    for (float t = 1.5f; t <= 14.5f; t += 0.35f)
        Frame(t, 0.5f * t + 3.0f);
    const float end[2] = {14.5f, 10.25f};
    // Extra frames at the end point let the queue and any pending rescan drain, for at most 100
    // frames.
    for (uint32_t k = 0; k < 100 && (Queue().total || (State().flags & kTrnUpdateRescan)); ++k)
        Frame(end[0], end[1]);
    EXPECT_EQ(0u, Queue().total);
    const std::vector<uint32_t> window = Window();
    // A 7 x 7 window centred on chunk (14, 10) would span x 11 to 18 and y 7 to 14; x is clamped
    // to the map's 16, which gives {11, 7, 16, 14}.
    EXPECT_EQ((std::vector<uint32_t>{11, 7, 16, 14}), window);
    ExpectRecordsOnlyIn(window);
    for (uint32_t y = window[1]; y < window[3]; ++y)
        for (uint32_t x = window[0]; x < window[2]; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            TrnChunk* c = At(x, y);
            EXPECT_EQ(uint32_t(kTrnChunkLoaded), c->state & (kTrnChunkLoaded | kTrnChunkNew));
            EXPECT_EQ(0u, c->state & (kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskLight | kTrnTaskTexture |
                                      kTrnChunkTexturing | kTrnChunkBuilt));
            // Each chunk is textured for its current ring, and either has a model or is still
            // waiting for its commit.
            EXPECT_EQ(c->ring, c->texturedRing);
            EXPECT_TRUE(c->model || (c->state & kTrnChunkCommitDue));
        }
    // No handler was charged past the budget, but the far finish, which
    // runs once a thousand units are there.
    ASSERT_FALSE(charges.empty());
    // The far texture finish may cost more than the budget, so for it only the cost capped at 1000
    // is compared.
    for (const Charge& c : charges)
        if (c.item != kTrnChargeTextureFar)
            ASSERT_LE(c.cost, c.budget) << c.item;
        else
            ASSERT_LE(std::min<int64_t>(c.cost, 1000), c.budget);
}
