#include "LiveObjectCheck.h"
#include "MapVis.h"
#include "Zn.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

// A fixed stand-in for the cell population: every cell whose coordinates
// pass a fixed pattern gets one instance at candidate point 0 (two, at
// points 0 and 3, where a second pattern holds), each with a fake model
// handle that names its level, cell and point, so that the tests can
// follow which handles are open.
static ZnDefEntry g_entry;
static ZnModelInfo g_info;
static float g_modelDistance;
static ZnModelInfo* g_infoSlot;
static std::multiset<uintptr_t> g_open;  // a handle per live instance
static std::vector<std::tuple<uintptr_t, uint32_t, float>> g_animated;
static std::map<uintptr_t, uint32_t> g_detail;
static uint32_t g_hits;
static bool (*g_only)(uint32_t level, int32_t x, int32_t y);

static uintptr_t Fake(uint32_t level, int32_t x, int32_t y, uint32_t point) {
    return 1 + (uintptr_t(level) << 28 | uintptr_t(uint32_t(x) & 0x3fff) << 14 | uintptr_t(uint32_t(y) & 0x3fff)) * 8 +
           point;
}

static uint32_t TestPopulate(ZnZones* zones, uint32_t level, int32_t x, int32_t y, ZnInstance out[5], uint32_t* mask) {
    static const float kPoints[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
    bool one, two;
    if (g_only) {
        one = g_only(level, x, y);
        two = false;
    } else {
        one = (x * 7 + y * 3 + int32_t(level)) % 5 != 4;
        two = one && (x + 2 * y) % 7 == 0;
    }
    if (!one)
        return 0;
    const uint32_t points[2] = {0, 3};
    const uint32_t n = two ? 2 : 1;
    const float c = float(96 << level);
    ZnRecording* rec = zones ? zones->recording : nullptr;
    const bool record = rec && !ZnPlacementCellSeen(zones, level, x, y);
    *mask = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ZnInstance& inst = out[i];
        inst = {};
        const uintptr_t handle = level && !rec ? Fake(level, x, y, points[i]) : 0;
        if (handle)
            g_open.insert(handle);
        inst.model = reinterpret_cast<HModel>(handle);
        inst.level = uint8_t(level);
        inst.modelIndex = 0;
        inst.position[0] = (float(x) + kPoints[points[i]][0]) * c;
        inst.position[1] = (float(y) + kPoints[points[i]][1]) * c;
        inst.forward[0] = 1;
        inst.up[2] = -1;
        inst.delay = 1.5f;
        inst.fade = 1;
        inst.entry = &g_entry;
        inst.stamp = -1;
        *mask |= 1u << points[i];
        // Placements of cells whose x is a multiple of 3 have size 0.
        const float size = x % 3 ? 1.0f : 0.0f;
        if (record && !(rec->skipZeroSize && size == 0)) {
            ZnPlacement p = {L"m.mdl", {inst.position[0], inst.position[1], 0}, {1, 0, 0}, {0, 0, -1}, size,
                             float(level)};
            rec->list->Add(p);
        }
    }
    return n;
}

static void TestClose(HModel model) {
    const auto it = g_open.find(reinterpret_cast<uintptr_t>(model));
    ASSERT_NE(g_open.end(), it);
    g_open.erase(it);
}
static void TestAnimate(HModel model, uint32_t mode, float step, Array<HGrModel>* out) {
    g_animated.emplace_back(reinterpret_cast<uintptr_t>(model), mode, step);
    out->Add(reinterpret_cast<HGrModel>(reinterpret_cast<uintptr_t>(model) ^ 0x1000000));
}
static void TestDetail(HModel model, uint32_t level) {
    g_detail[reinterpret_cast<uintptr_t>(model)] = level;
}
static uint32_t TestIntersect(uint32_t count, const HGrModel*, const float*, const float*, float) {
    return count && g_hits;
}

// A map of 16 x 16 terrain chunks.
static const float kRect[4] = {0, 0, 49152, 49152};

struct ZnMapTest : LiveCheckedTest {
    ZnPopulateProc previousPopulate;
    ZnModelOps previousOps;
    std::vector<ZnZones*> made;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        g_open.clear();
        g_animated.clear();
        g_detail.clear();
        g_hits = 0;
        g_only = nullptr;
        g_entry = {};
        g_entry.level = 1;
        g_entry.viewDistance = 3916;
        g_entry.spacing = 20;
        g_modelDistance = 3000;
        g_info = {};
        g_info.size = 50;
        g_infoSlot = &g_info;
        g_entry.modelCount = 1;
        g_entry.modelViewDistances = &g_modelDistance;
        g_entry.models = &g_infoSlot;
        previousPopulate = ZnSetPopulate(TestPopulate);
        previousOps = *ZnGetModelOps();
        *ZnGetModelOps() = {TestAnimate, TestDetail, TestClose, TestIntersect, nullptr, nullptr};
        ZnSetRangeFactor(1);
        MapVisFillAll();
    }
    void TearDown() override {
        for (ZnZones* z : made)
            ZnDestroy(z);
        EXPECT_TRUE(g_open.empty());  // every model handle was closed
        ZnSetPopulate(previousPopulate);
        *ZnGetModelOps() = previousOps;
        ZnSetRangeFactor(1);
        LiveCheckedTest::TearDown();
    }
    ZnZones* Make(const float* rect = kRect) {
        made.push_back(ZnCreate(rect, 0));
        return made.back();
    }
    static void Move(ZnZones* z, float x, float y) {
        const float eye[3] = {x, y, -500};
        const float target[3] = {x + 100, y, 0};
        ZnUpdate(z, eye, target);
    }
};

static std::vector<int32_t> Window(const ZnZones* z, uint32_t level) {
    const ZnWindow& w = z->map.levels[level].window;
    return {w.x0, w.y0, w.x1, w.y1};
}

// Every level's window and, cell by cell, its instances.
static std::vector<std::vector<float>> Snapshot(const ZnZones* z) {
    std::vector<std::vector<float>> s;
    for (uint32_t l = 0; l < kZnLevelCount; ++l) {
        const ZnWindow& w = z->map.levels[l].window;
        s.push_back({float(l), float(w.x0), float(w.y0), float(w.x1), float(w.y1)});
        for (int32_t y = w.y0; y < w.y1; ++y) {
            for (int32_t x = w.x0; x < w.x1; ++x) {
                uint32_t n = 0;
                const ZnInstance* inst = ZnMapCellInstances(z, l, x, y, &n);
                for (uint32_t i = 0; i < n; ++i) {
                    s.push_back({float(x), float(y), inst[i].position[0], inst[i].position[1],
                                 float(reinterpret_cast<uintptr_t>(inst[i].model) & 0xffffff),
                                 float(ZnMapCellWord(z, l, x, y) >> 24)});
                }
            }
        }
    }
    return s;
}

TEST_F(ZnMapTest, WindowsAcrossForEachLevel) {
    ZnZones* z = Make();
    // The camera in the middle of the map: every window whole.
    Move(z, 24576 + 10, 24576 + 10);
    static const int32_t kAcross[5] = {48, 48, 40, 34, 22};
    for (uint32_t l = 0; l < 5; ++l) {
        SCOPED_TRACE(l);
        const std::vector<int32_t> w = Window(z, l);
        EXPECT_EQ(kAcross[l], w[2] - w[0]);
        EXPECT_EQ(kAcross[l], w[3] - w[1]);
        EXPECT_EQ(uint32_t(kAcross[l] * kAcross[l]), z->map.levels[l].cells.Count());
        EXPECT_EQ((256 >> l) - kAcross[l] / 2, w[0]);
    }
    EXPECT_EQ(4416.0f, ZnMapOuterDistance(z, 1));
    EXPECT_EQ(15360.0f, ZnMapOuterDistance(z, 4));
}

TEST_F(ZnMapTest, WindowsClipToTheRoundedMapRectangle) {
    const float rect[4] = {100, 50, 9650, 9700};
    ZnZones* z = Make(rect);
    Move(z, 100, 50);
    // Level 0: the map is cells 1..101 (edges rounded to the nearest cell);
    // the camera's block starts at cell 0.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 24, 24}), Window(z, 0));
    // Level 4: cells 0..6.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 6, 6}), Window(z, 4));
    // Level 2 (384): 0..25 (9650 / 384 = 25.1), the camera's cell 0.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 20, 20}), Window(z, 2));
    EXPECT_EQ(0u, ZnMapCellWord(z, 0, 0, 0));  // outside the map
}

TEST_F(ZnMapTest, CameraOutsideTheMapGivesEmptyWindows) {
    ZnZones* z = Make();
    Move(z, 24576, 24576);
    EXPECT_FALSE(g_open.empty());
    Move(z, -60000, 24576);
    for (uint32_t l = 0; l < 5; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), Window(z, l));
    }
    EXPECT_TRUE(g_open.empty());
    EXPECT_TRUE(z->map.visible[0].Empty());
}

TEST_F(ZnMapTest, RangeFactorIsCopiedWhenBuilt) {
    ZnZones* before = Make();
    ZnSetRangeFactor(2);
    ZnZones* after = Make();
    Move(before, 24576, 24576);
    Move(after, 24576, 24576);
    EXPECT_EQ(24, before->map.levels[0].half);
    EXPECT_EQ(24, before->map.levels[1].half);
    // f = 2: level 0 reaches 3840 x 2 (half 4 + 80), level 1 4416 x 2.
    EXPECT_EQ(84, after->map.levels[0].half);
    EXPECT_EQ(47, after->map.levels[1].half);
    EXPECT_EQ((std::vector<int32_t>{256 - 84, 256 - 84, 256 + 84, 256 + 84}), Window(after, 0));
}

TEST_F(ZnMapTest, OneCellMovesLevelZeroOnlyAcrossItsBlock) {
    ZnZones* z = Make();
    // Level-0 cell 256 starts the block 256..259 and lies in level-1 cell 128.
    Move(z, 256 * 96 + 10, 256 * 96 + 10);
    const std::vector<int32_t> w0 = Window(z, 0), w1 = Window(z, 1);
    EXPECT_EQ((std::vector<int32_t>{232, 232, 280, 280}), w0);
    Move(z, 257 * 96 + 10, 256 * 96 + 10);  // same block, same level-1 cell
    EXPECT_EQ(w0, Window(z, 0));
    EXPECT_EQ(w1, Window(z, 1));
    Move(z, 259 * 96 + 10, 256 * 96 + 10);  // same block, level-1 cell 129
    EXPECT_EQ(w0, Window(z, 0));
    EXPECT_EQ((std::vector<int32_t>{129 - 24, 128 - 24, 129 + 24, 128 + 24}), Window(z, 1));
    Move(z, 260 * 96 + 10, 256 * 96 + 10);  // the next block
    EXPECT_EQ((std::vector<int32_t>{236, 232, 284, 280}), Window(z, 0));
    EXPECT_EQ((std::vector<int32_t>{130 - 24, 128 - 24, 130 + 24, 128 + 24}), Window(z, 1));
}

TEST_F(ZnMapTest, MovesGiveWhatAFreshPopulationGives) {
    // A walk of short and long moves; after each, the windows and their
    // instances equal those of a new zone map placed there directly.
    static const float kSteps[][2] = {{0, 0},     {96, 0},      {400, -300}, {33 * 96, 0},  {-7 * 96, 5 * 96},
                                      {3100, 3100}, {-20000, 1000}, {40, 40},   {-3000, -200}, {0, 33 * 96}};
    ZnZones* walker = Make();
    float x = 20000, y = 22000;
    const std::vector<std::vector<float>> start = (Move(walker, x, y), Snapshot(walker));
    for (const auto& step : kSteps) {
        x += step[0];
        y += step[1];
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        Move(walker, x, y);
        ZnZones* fresh = ZnCreate(kRect, 0);
        Move(fresh, x, y);
        EXPECT_EQ(Snapshot(fresh), Snapshot(walker));
        ZnDestroy(fresh);
    }
    // Back where it started: the very same instances.
    Move(walker, 20000, 22000);
    EXPECT_EQ(start, Snapshot(walker));
}

TEST_F(ZnMapTest, CellWordsAndPoolsByRunLength) {
    ZnZones* z = Make();
    Move(z, 24576, 24576);
    // Cell (126, 126) of level 1: 126 + 2 x 126 = 7 x 54, two instances at
    // points 0 and 3.
    ASSERT_NE(4, (126 * 7 + 126 * 3 + 1) % 5);
    const uint32_t word = ZnMapCellWord(z, 1, 126, 126);
    EXPECT_EQ(2u, word >> 29);
    EXPECT_EQ(0x09u, word >> 24 & 31);
    uint32_t n = 0;
    const ZnInstance* inst = ZnMapCellInstances(z, 1, 126, 126, &n);
    ASSERT_EQ(2u, n);
    EXPECT_EQ(&z->map.pools[1][word & 0xffffff], inst);
    EXPECT_EQ(Fake(1, 126, 126, 3), reinterpret_cast<uintptr_t>(inst[1].model));
    // Runs freed by a move are taken again before a pool grows: once a
    // round trip has sized the pools, the next one adds nothing.
    Move(z, 24576 + 40 * 96, 24576 + 9 * 96);
    Move(z, 24576, 24576);
    const uint32_t sizes[2] = {z->map.pools[0].Count(), z->map.pools[1].Count()};
    Move(z, 24576 + 40 * 96, 24576 + 9 * 96);
    Move(z, 24576, 24576);
    EXPECT_EQ(sizes[0], z->map.pools[0].Count());
    EXPECT_EQ(sizes[1], z->map.pools[1].Count());
}

TEST_F(ZnMapTest, DistanceFade) {
    ZnZones* z = Make();
    Move(z, 24576, 24576);
    // Level 1: inner 3916 (the entry's, above the model's 3000), outer 4416.
    static const struct {
        float d, fade;
    } kCases[] = {{5000, 0}, {4500, 0}, {3000, 1}, {3900, 1}, {4166, 0.5f}, {4291, 0.25f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.d);
        ZnInstance inst = {};
        inst.level = 1;
        inst.entry = &g_entry;
        inst.position[0] = 24576 + c.d;
        inst.position[1] = 24576;
        // The distance is a table estimate good to about 8 bits.
        EXPECT_NEAR(c.fade, ZnMapDistanceFade(z, &inst), 0.05);
    }
}

// One instance on the whole map: level 2 cell (64, 64) or level 1 cell
// (128, 128), both near the camera at the map's centre.
static bool OnlyLevel2(uint32_t level, int32_t x, int32_t y) {
    return level == 2 && x == 64 && y == 64;
}
static bool OnlyLevel1(uint32_t level, int32_t x, int32_t y) {
    return level == 1 && x == 128 && y == 128;
}

struct FadeCase {
    float fade, delay;
};

// Steps of 0.25 s at stamps 3, 7, 11... whose jitter for the first
// instance is 1.0.
static std::vector<FadeCase> RunFrames(ZnZones* z, uint32_t frames, uint32_t* stamp) {
    std::vector<FadeCase> seen;
    for (uint32_t i = 0; i < frames; ++i) {
        Array<HGrModel> out{4};
        ZnCollect(z, 0, 0.25f, 0, *stamp, &out);
        *stamp += 4;
        EXPECT_EQ(1u, z->map.visible[0].Count());
        const ZnInstance* inst = z->map.visible[0][0];
        seen.push_back({inst->fade, inst->delay});
    }
    return seen;
}

TEST_F(ZnMapTest, BlockingFadesAfterItsDelayAndComesBack) {
    g_only = OnlyLevel2;
    ZnZones* z = Make();
    const float eye[3] = {24576, 24576, -500}, target[3] = {24576 + 691.2f, 24576 + 921.6f, 0};
    ZnUpdate(z, eye, target);
    ASSERT_EQ(1u, z->map.visible[0].Count());
    const uintptr_t handle = Fake(2, 64, 64, 0);
    uint32_t stamp = 3;
    g_hits = 1;
    // 1.5 s of delay, then down by 0.5 a step to 0.2.
    std::vector<FadeCase> seen = RunFrames(z, 9, &stamp);
    static const float kBlocked[9] = {1, 1, 1, 1, 1, 1, 0.5f, 0.2f, 0.2f};
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(kBlocked[i], seen[i].fade);
    }
    EXPECT_EQ(51u, g_detail[handle]);  // round(0.2 x 255)
    // Clear: the delay grows back to 0.5, then the fade climbs 1 a step.
    g_hits = 0;
    seen = RunFrames(z, 4, &stamp);
    EXPECT_FLOAT_EQ(0.25f, seen[0].delay);
    EXPECT_FLOAT_EQ(0.2f, seen[0].fade);
    EXPECT_FLOAT_EQ(0.5f, seen[1].delay);
    EXPECT_FLOAT_EQ(1.0f, seen[2].fade);
    EXPECT_FLOAT_EQ(1.5f, seen[2].delay);
    EXPECT_EQ(255u, g_detail[handle]);
}

TEST_F(ZnMapTest, ShortBlockingNeverFades) {
    g_only = OnlyLevel2;
    ZnZones* z = Make();
    const float eye[3] = {24576, 24576, -500}, target[3] = {24576 + 691.2f, 24576 + 921.6f, 0};
    ZnUpdate(z, eye, target);
    uint32_t stamp = 3;
    g_hits = 1;
    RunFrames(z, 5, &stamp);  // 1.25 s
    g_hits = 0;
    for (const FadeCase& c : RunFrames(z, 8, &stamp))
        EXPECT_FLOAT_EQ(1.0f, c.fade);
    EXPECT_TRUE(g_detail.empty());
}

TEST_F(ZnMapTest, OnlyTallInstancesOfLevelTwoUpFadeWhileThawed) {
    static const struct {
        const char* what;
        bool (*only)(uint32_t, int32_t, int32_t);
        float size;
        uint32_t flags;
        uint32_t active;
        float targetOffset;  // the target off to the side passes the instance by
    } kCases[] = {
        {"level 1", OnlyLevel1, 50, 0, 1, 0},  {"frozen", OnlyLevel2, 50, 0, 0, 0},
        {"flag 0x40", OnlyLevel2, 50, 0x40, 1, 0}, {"size 36", OnlyLevel2, 36, 0, 1, 0},
        {"segment away", OnlyLevel2, 50, 0, 1, -3000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        g_only = c.only;
        g_info.size = c.size;
        g_info.flags = c.flags;
        ZnZones* z = ZnCreate(kRect, 0);
        ZnSetFrozen(z, c.active);
        const float eye[3] = {24576, 24576, -500};
        const float target[3] = {24576 + 691.2f, 24576 + 921.6f + c.targetOffset, 0};
        ZnUpdate(z, eye, target);
        uint32_t stamp = 3;
        g_hits = 1;
        for (const FadeCase& f : RunFrames(z, 10, &stamp))
            EXPECT_FLOAT_EQ(1.0f, f.fade);
        ZnDestroy(z);
    }
}

TEST_F(ZnMapTest, CollectScalesStepsAndAnimatesOncePerStamp) {
    g_only = [](uint32_t level, int32_t x, int32_t y) { return level == 1 && y == 128 && (x == 128 || x == 129); };
    ZnZones* z = Make();
    const float eye[3] = {24576, 24576, -500}, target[3] = {24576, 24576 + 500, 0};
    ZnUpdate(z, eye, target);
    ASSERT_EQ(2u, z->map.visible[0].Count());
    Array<HGrModel> out{4};
    ZnCollect(z, 0, 0.5f, 0, 6, &out);
    ZnCollect(z, 1, 0.5f, 0, 6, &out);  // the same frame: no second step
    ZnCollect(z, 1, 0.5f, 0, 7, &out);
    ASSERT_EQ(6u, g_animated.size());
    // Stamp 6: k = 1 and 2 give factors [3] = 1.005 and [0] = 1.0.
    EXPECT_FLOAT_EQ(0.5f * 1.005f, std::get<2>(g_animated[0]));
    EXPECT_FLOAT_EQ(0.5f, std::get<2>(g_animated[1]));
    EXPECT_EQ(0u, std::get<1>(g_animated[0]));
    EXPECT_EQ(0.0f, std::get<2>(g_animated[2]));
    EXPECT_EQ(0.0f, std::get<2>(g_animated[3]));
    EXPECT_EQ(2u, std::get<1>(g_animated[2]));
    // Stamp 7: [0] = 1.0, then [1] = 1.01.
    EXPECT_FLOAT_EQ(0.5f, std::get<2>(g_animated[4]));
    EXPECT_FLOAT_EQ(0.5f * 1.01f, std::get<2>(g_animated[5]));
    EXPECT_EQ(6u, out.Count());
}

TEST_F(ZnMapTest, ListZeroSkipsInstancesBeyondTheirOuterDistance) {
    // Level 1 cells 128 (near) and 151 (23 cells = 4416 and more away).
    g_only = [](uint32_t level, int32_t x, int32_t y) { return level == 1 && y == 128 && (x == 128 || x == 151); };
    ZnZones* z = Make();
    const float eye[3] = {24576, 24576 + 150, -500}, target[3] = {24576, 24576 + 500, 0};
    ZnUpdate(z, eye, target);
    ASSERT_EQ(2u, z->map.visible[0].Count());
    Array<HGrModel> out{4};
    ZnCollect(z, 0, 0.1f, 0, 1, &out);
    ASSERT_EQ(1u, g_animated.size());
    EXPECT_EQ(Fake(1, 128, 128, 0), std::get<0>(g_animated[0]));
    ZnCollect(z, 1, 0.1f, 0, 1, &out);  // the reflection list skips none
    EXPECT_EQ(3u, g_animated.size());
}

TEST_F(ZnMapTest, VisibleListsFollowTheVisibilitySets) {
    ZnZones* z = Make();
    Move(z, 24576, 24576);
    EXPECT_FALSE(z->map.visible[0].Empty());
    // Instances of levels 1-4 only, every one of them inside a window.
    std::set<const ZnInstance*> all;
    for (uint32_t l = 1; l < 5; ++l) {
        const ZnWindow& w = z->map.levels[l].window;
        for (int32_t y = w.y0; y < w.y1; ++y) {
            for (int32_t x = w.x0; x < w.x1; ++x) {
                uint32_t n = 0;
                const ZnInstance* inst = ZnMapCellInstances(z, l, x, y, &n);
                for (uint32_t i = 0; i < n; ++i)
                    all.insert(inst + i);
            }
        }
    }
    // The whole map lies in the visibility window and every bit is set.
    std::set<const ZnInstance*> seen(z->map.visible[0].begin(), z->map.visible[0].end());
    EXPECT_EQ(all, seen);
    EXPECT_EQ(z->map.visible[0].Count(), uint32_t(seen.size()));
}

TEST_F(ZnMapTest, DestroyClosesEveryModel) {
    ZnZones* z = ZnCreate(kRect, 0);
    Move(z, 24576, 24576);
    EXPECT_FALSE(g_open.empty());
    ZnDestroy(z);
    EXPECT_TRUE(g_open.empty());
}

using ZnMapDeathTest = ZnMapTest;

TEST_F(ZnMapDeathTest, CollectingOutOfDateLists) {
    ZnZones* z = Make();
    Array<HGrModel> out{4};
    EXPECT_DEATH(ZnCollect(z, 0, 0.1f, 0, 1, &out), "ZnMap.cpp");
}

// Every placement of the pattern over the whole map, from level first up.
static std::vector<std::tuple<float, float, float>> AllPlacements(uint32_t first, bool skipZero) {
    std::vector<std::tuple<float, float, float>> all;
    for (uint32_t l = first; l < 5; ++l) {
        const int32_t cells = 49152 / (96 << l);
        for (int32_t y = 0; y < cells; ++y) {
            for (int32_t x = 0; x < cells; ++x) {
                if (skipZero && x % 3 == 0)
                    continue;
                ZnInstance out[5];
                uint32_t mask = 0;
                const uint32_t n = TestPopulate(nullptr, l, x, y, out, &mask);
                for (uint32_t i = 0; i < n; ++i) {
                    all.emplace_back(float(l), out[i].position[0], out[i].position[1]);
                    if (out[i].model)
                        g_open.erase(g_open.find(reinterpret_cast<uintptr_t>(out[i].model)));
                }
            }
        }
    }
    std::sort(all.begin(), all.end());
    return all;
}

TEST_F(ZnMapTest, CollectPlacementsWalksTheWholeMapOnce) {
    ZnZones* z = Make();
    Move(z, 20000, 30000);
    const std::vector<std::vector<float>> before = Snapshot(z);
    const std::multiset<uintptr_t> open = g_open;
    for (const uint32_t first : {1u, 2u}) {
        for (const bool skip : {false, true}) {
            SCOPED_TRACE(testing::Message() << first << " " << skip);
            Array<ZnPlacement> list{256};
            ZnCollectPlacements(z, first, skip ? 1 : 0, &list);
            std::vector<std::tuple<float, float, float>> got;
            for (const ZnPlacement& p : list)
                got.emplace_back(p.scale, p.position[0], p.position[1]);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(AllPlacements(first, skip), got);
            EXPECT_EQ(nullptr, z->recording);
            // The windows and their instances are back as they were.
            EXPECT_EQ(before, Snapshot(z));
            EXPECT_EQ(open, g_open);
            EXPECT_EQ(1u, z->map.outOfDate);
            Move(z, 20000, 30000 + 1);
            EXPECT_EQ(0u, z->map.outOfDate);
        }
    }
}
