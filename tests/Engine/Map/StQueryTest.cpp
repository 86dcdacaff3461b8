#include "LogWatch.h"
#include "St.h"
#include "StChunkWriter.h"
#include "StLocal.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Expected fractions are worked out by hand from the geometry: a box face
// at distance a along a segment of length L is entered at a / L, less the
// 1e-8 nudge over L (far below float resolution for these lengths).

static const uint32_t kGuid[4] = {1, 2, 3, 4};
static const float kRect[4] = {-1000, -1000, 1000, 1000};

struct ContextDeleter {
    void operator()(StContext* c) const { StDestroy(c); }
};
using Context = std::unique_ptr<StContext, ContextDeleter>;

static Context Import(const StTestChunk& chunk) {
    const std::vector<uint8_t> bytes = chunk.Bytes();
    return Context(StImport(kGuid, kRect, uint32_t(bytes.size()), bytes.data()));
}

// One node holding one blocker of one shape.
static StTestChunk OneShape(const StTestShape& shape, int32_t id = -1) {
    StTestChunk c;
    c.groups = {{shape}};
    c.blockers = {{0}};
    c.blockers[0].id = id;
    c.nodes = {{}};
    c.nodes[0].blockers = {0};
    return c;
}

static const StTestShape kBox = StTestBox(8, {10, -5, -5}, {20, 5, 5});

TEST(St, WithoutSightDataNothingIsBlockedAndTheFractionStays) {
    Context empty(StCreate(kGuid, kRect));
    StTestChunk noNodes;  // an imported chunk with an empty tree
    Context imported = Import(noNodes);
    ASSERT_TRUE(imported);
    for (StContext* c : {empty.get(), imported.get()}) {
        float fraction = 0.7f;
        const float a[3] = {0, 0, 0}, b[3] = {40, 0, 0};
        EXPECT_FALSE(StQuerySegment(c, a, b, 0, &fraction, 0));
        EXPECT_FALSE(StQuerySegment(c, a, b, 8, &fraction, 5));
        EXPECT_EQ(0.7f, fraction);
    }
}

TEST(St, SegmentsAgainstOneBox) {
    static const struct {
        const char* what;
        float a[3], b[3];
        float radius;
        bool hit;
        float fraction;
    } kCases[] = {
        {"through", {0, 0, 0}, {40, 0, 0}, 0, true, 0.25f},
        {"back through", {40, 0, 0}, {0, 0, 0}, 0, true, 0.5f},
        {"ends inside: at the entry", {0, 0, 0}, {15, 0, 0}, 0, true, 10.0f / 15},
        {"starts inside", {15, 0, 0}, {40, 0, 0}, 0, false, 0},
        {"starts inside, with radius", {15, 0, 0}, {40, 0, 0}, 1, true, 0},
        {"passes beside", {0, 6, 0}, {40, 6, 0}, 0, false, 0},
        {"beside, within the radius", {0, 6, 0}, {40, 6, 0}, 2, true, 8.0f / 40},
        {"short of the box", {0, 0, 0}, {9, 0, 0}, 0, false, 0},
        {"from above", {15, 0, -20}, {15, 0, 20}, 0, true, 15.0f / 40},
    };
    Context c = Import(OneShape(kBox));
    ASSERT_TRUE(c);
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        float fraction = 7;
        EXPECT_EQ(k.hit, StQuerySegment(c.get(), k.a, k.b, 0, &fraction, k.radius));
        // A miss over sight data leaves the fraction at 1.
        EXPECT_NEAR(k.hit ? k.fraction : 1.0f, fraction, 1e-6);
    }
}

// A segment of 6e-8 crossing x = 0, where the nudges are as large as the
// distances: it enters the half-space x >= 0 at (2e-8 - 1e-8) / 6e-8 = 1/6
// (1/3 without the nudge). A second face 2x <= 0 (the same plane, scaled)
// is left at (-4e-8 + 1e-8) / -12e-8 = 1/4 > 1/6: a hit at 1/6, where
// without nudges enter = exit = 1/3 would be no hit. Scaled by 0.5 instead
// it is left at (-1e-8 + 1e-8) / -3e-8 = 0 <= 1/6: no hit (a nudge of the
// other sign would give 2/3 and a hit).
TEST(St, NudgesOnEntryAndExit) {
    static const struct {
        float scale;
        bool hit;
    } kCases[] = {{2, true}, {0.5f, false}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.scale);
        StTestShape slab{8, {{-1, 0, 0, 0}, {k.scale, 0, 0, 0}}};
        Context c = Import(OneShape(slab));
        ASSERT_TRUE(c);
        const float a[3] = {-2e-8f, 0, 0}, b[3] = {4e-8f, 0, 0};
        float fraction = 7;
        EXPECT_EQ(k.hit, StQuerySegment(c.get(), a, b, 0, &fraction, 0));
        if (k.hit) {
            EXPECT_NEAR(1.0f / 6, fraction, 1e-4);
        }
    }
}

// Root split x = 0: child 0 (x <= 0) holds a box entered at y = 0, child 1
// a box entered at y = -10, both straddling x = 0.
static StTestChunk SplitTree() {
    StTestChunk c;
    c.groups = {{StTestBox(8, {-1, 0, -5}, {1, 5, 5})}, {StTestBox(8, {-1, -10, -5}, {1, -5, 5})}};
    c.blockers = {{0}, {1}};
    c.nodes.resize(3);
    c.nodes[0].child0 = 1;
    c.nodes[0].child1 = 2;
    c.nodes[0].split = 0;
    c.nodes[1].blockers = {0};
    c.nodes[2].blockers = {1};
    return c;
}

TEST(St, ASegmentInTheSplitPlaneGoesToChildZeroOnly) {
    Context c = Import(SplitTree());
    ASSERT_TRUE(c);
    const float a[3] = {0, -20, 0}, b[3] = {0, 20, 0};
    float fraction = 7;
    ASSERT_TRUE(StQuerySegment(c.get(), a, b, 0, &fraction, 0));
    EXPECT_NEAR(0.5f, fraction, 1e-6);  // child 1's box (at 0.25) is not met
    // Within a radius of the split both sides are walked.
    ASSERT_TRUE(StQuerySegment(c.get(), a, b, 0, &fraction, 0.5f));
    EXPECT_NEAR(9.5f / 40, fraction, 1e-6);
}

TEST(St, FractionsAreOfTheWholeSegment) {
    // The box lies in child 1 (x > 20); the walk hands child 1 only the
    // piece from x = 20, but the fraction is of 0..40.
    StTestChunk c;
    c.groups = {{StTestBox(8, {30, -5, -5}, {32, 5, 5})}};
    c.blockers = {{0}};
    c.nodes.resize(3);
    c.nodes[0].child0 = 1;
    c.nodes[0].child1 = 2;
    c.nodes[0].split = 20;
    c.nodes[2].blockers = {0};
    Context context = Import(c);
    ASSERT_TRUE(context);
    const float a[3] = {0, 0, 0}, b[3] = {40, 0, 0};
    float fraction = 7;
    ASSERT_TRUE(StQuerySegment(context.get(), a, b, 0, &fraction, 0));
    EXPECT_NEAR(0.75f, fraction, 1e-6);
    // Each blocker transforms the whole segment: the same box moved by its
    // transform (local x = world x - 100) is met at the same fraction of a
    // segment from 100 to 140.
    c.blockers[0].rows = {1, 0, 0, -100, 0, 1, 0, 0, 0, 0, 1, 0};
    c.nodes[0].split = 120;
    context = Import(c);
    ASSERT_TRUE(context);
    const float a2[3] = {100, 0, 0}, b2[3] = {140, 0, 0};
    fraction = 7;
    ASSERT_TRUE(StQuerySegment(context.get(), a2, b2, 0, &fraction, 0));
    EXPECT_NEAR(0.75f, fraction, 1e-6);
}

TEST(St, StateFlagsAndMasks) {
    static const struct {
        uint32_t flags;
        uint32_t state;
        uint32_t mask;
        bool hit;
    } kCases[] = {
        {1 | 8, 0, 0, false}, {1 | 8, 1, 0, true},  {1 | 8, 2, 0, false},
        {2 | 8, 2, 0, true},  {2 | 8, 1, 0, false}, {8, 0, 4, false},
        {8, 0, 8, true},      {8, 0, 0, true},      {4, 0, 4, true},
        {4, 0, 8, false},     {4, 0, 0, false},     {4 | 8, 0, 4, true},
        {8, 0, 0x10, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << "flags " << k.flags << " state " << k.state << " mask " << k.mask);
        StTestShape shape = kBox;
        shape.flags = k.flags;
        Context c = Import(OneShape(shape, 77));
        ASSERT_TRUE(c);
        StSetBlockerState(c.get(), 78, 1);  // no blocker has it
        StSetBlockerState(c.get(), 77, k.state);
        const float a[3] = {0, 0, 0}, b[3] = {40, 0, 0};
        float fraction = 7;
        EXPECT_EQ(k.hit, StQuerySegment(c.get(), a, b, k.mask, &fraction, 0));
    }
}

TEST(St, AnUnknownIdChangesNoState) {
    StTestShape shape = kBox;
    shape.flags = 1 | 8;
    Context c = Import(OneShape(shape, 5));
    ASSERT_TRUE(c);
    StSetBlockerState(c.get(), 6, 1);
    StSetBlockerState(c.get(), -1, 1);
    const float a[3] = {0, 0, 0}, b[3] = {40, 0, 0};
    float fraction = 7;
    EXPECT_FALSE(StQuerySegment(c.get(), a, b, 0, &fraction, 0));
}

// Two boxes met at 0.25 and 0.5, listed at one node in both orders, and at
// the root and a leaf: the smallest fraction wins, and a blocker listed at
// several nodes answers as one.
TEST(St, TheSmallestFractionWins) {
    static const std::vector<uint32_t> kOrders[] = {{0, 1}, {1, 0}};
    for (const auto& order : kOrders) {
        SCOPED_TRACE(order[0]);
        StTestChunk c;
        c.groups = {{StTestBox(8, {10, -5, -5}, {12, 5, 5})}, {StTestBox(8, {20, -5, -5}, {22, 5, 5})}};
        c.blockers = {{0}, {1}};
        c.nodes.resize(3);
        c.nodes[0].child0 = 1;
        c.nodes[0].child1 = 2;
        c.nodes[0].split = 100;
        c.nodes[0].blockers = order;
        c.nodes[1].blockers = {order[1], order[0], order[1]};
        Context context = Import(c);
        ASSERT_TRUE(context);
        const float a[3] = {0, 0, 0}, b[3] = {40, 0, 0};
        float fraction = 7;
        ASSERT_TRUE(StQuerySegment(context.get(), a, b, 0, &fraction, 0));
        EXPECT_NEAR(0.25f, fraction, 1e-6);
    }
}

TEST(St, ImportRefusesWhatAQueryCouldNotFollow) {
    struct Case {
        const char* what;
        void (*spoil)(StTestChunk*);
    };
    static const Case kCases[] = {
        {"magic", [](StTestChunk* c) { c->magic = 0x53474855; }},
        {"version", [](StTestChunk* c) { c->version = 3; }},
        {"a blocker sub-chunk of 57 bytes", [](StTestChunk* c) { c->extraBlockerBytes = 1; }},
        {"no end", [](StTestChunk* c) { c->end = false; }},
        {"blocker index", [](StTestChunk* c) { c->nodes[1].blockers = {1}; }},
        {"child before its node", [](StTestChunk* c) { c->nodes[2].child0 = 1; }},
        {"node loops on itself", [](StTestChunk* c) { c->nodes[2].child1 = 2; }},
        {"shape group past the shapes", [](StTestChunk* c) { c->blockers[0].group = 4000; }},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        StTestChunk c = SplitTree();
        c.blockers.resize(1);
        c.nodes[2].blockers.clear();
        k.spoil(&c);
        LogWatch log;
        EXPECT_FALSE(Import(c));
        EXPECT_EQ(1, log.Count(L"StImport()"));
    }
    StTestChunk good = SplitTree();
    ASSERT_TRUE(Import(good));

    // Counts raised by hand past their blobs: the first node's blocker
    // count, the only shape's plane count, a group's shape count.
    const std::vector<uint8_t> bytes = good.Bytes();
    const size_t nodes = 8 + 5;                     // the node blob's payload
    const size_t nodeBytes = 16 * 3 + 4 * 2;        // three nodes, two indices
    const size_t blockers = nodes + nodeBytes + 5;  // the blocker payload
    const size_t shapes = blockers + 2 * 56 + 5;    // the shape payload
    static const struct {
        const char* what;
        size_t at;
    } kFields[] = {
        {"node blocker count", nodes + 12},
        {"group shape count", shapes},
        {"plane count", shapes + 8 + 4},
    };
    for (const auto& f : kFields) {
        SCOPED_TRACE(f.what);
        std::vector<uint8_t> spoilt = bytes;
        spoilt[f.at + 3] = 0x10;
        LogWatch log;
        EXPECT_EQ(nullptr, StImport(kGuid, kRect, uint32_t(spoilt.size()), spoilt.data()));
        EXPECT_EQ(1, log.Count(L"StImport()"));
    }
}

// With a radius the walk stays a radius walk below a split: a box beside a
// deeper split, within the radius of the segment, is still met. Root split
// x = 0; its child 1 splits y = 0, and that node's child 0 (y <= 0) holds a
// box over x 5..15, y -3..-1. The segment runs at y = 0.5 from x = -10 to
// 20; grown by 2 the box reaches y = 1 and x = 3: entered at 13 / 30.
TEST(St, ARadiusReachesBlockersBesideDeeperSplits) {
    StTestChunk c;
    c.groups = {{StTestBox(8, {5, -3, -5}, {15, -1, 5})}};
    c.blockers = {{0}};
    c.nodes.resize(5);
    c.nodes[0].child0 = 1;
    c.nodes[0].child1 = 2;
    c.nodes[0].split = 0;
    c.nodes[2].child0 = 3;
    c.nodes[2].child1 = 4;
    c.nodes[2].split = 0;
    c.nodes[3].blockers = {0};
    Context context = Import(c);
    ASSERT_TRUE(context);
    const float a[3] = {-10, 0.5f, 0}, b[3] = {20, 0.5f, 0};
    float fraction = 7;
    EXPECT_FALSE(StQuerySegment(context.get(), a, b, 0, &fraction, 0));
    ASSERT_TRUE(StQuerySegment(context.get(), a, b, 0, &fraction, 2));
    EXPECT_NEAR(13.0f / 30, fraction, 1e-6);
}

// The query counter marks the blockers each query has tested; when it
// wraps to 0 the stamps of blockers never tested (0) must not count as
// tested.
TEST(St, TheQueryCounterWraps) {
    Context c = Import(OneShape(kBox));
    ASSERT_TRUE(c);
    c->queries = 0xffffffffu;
    const float a[3] = {0, 0, 0}, b[3] = {40, 0, 0};
    float fraction = 7;
    ASSERT_TRUE(StQuerySegment(c.get(), a, b, 0, &fraction, 0));
    EXPECT_NEAR(0.25f, fraction, 1e-6);
    ASSERT_TRUE(StQuerySegment(c.get(), a, b, 0, &fraction, 0));
}
