#include "GmClock.h"
#include "../../../../Engine/Frame/FrTestProcs.h"
#include "GrDyn.h"
#include "GrMatLocal.h"
#include "GrModelLocal.h"
#include "GrDdi.h"
#include "GrMaterial.h"
#include "ImgFmt.h"
#include "LogLines.h"
#include <cmath>
#include <vector>

namespace {

using namespace FrTest;

struct Point {
    float x, y;
};

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

constexpr double kPi = 3.14159265358979323846;

// The sweep as stated: up to each angle, the tangent of its end and the
// side it runs along; sides 0 x0, 1 y0, 2 x1, 3 y1.
struct Row {
    double upTo, slope;
    int side;
};
const Row kRows[] = {{kPi / 4, 1, 3}, {3 * kPi / 4, -1, 2}, {5 * kPi / 4, 1, 1}, {7 * kPi / 4, -1, 0}, {2 * kPi, 0, 3}};

Point Side(const FrRect& r, int side, double t) {
    double cx = (r.x0 + r.x1) / 2.0, cy = (r.y0 + r.y1) / 2.0, a = (r.x1 - r.x0) / 2.0, b = (r.y1 - r.y0) / 2.0;
    switch (side) {
    case 0: return {float(r.x0), float(cy - a / t)};
    case 1: return {float(cx - b * t), float(r.y0)};
    case 2: return {float(r.x1), float(cy + a / t)};
    default: return {float(cx + b * t), float(r.y1)};
    }
}

// Triangles {centre, previous point, corner} from the row the angle lies in.
std::vector<Point> Expected(const FrRect& r, double elapsed, double duration) {
    double angle = elapsed / duration * 2 * kPi;
    size_t first = 0;
    while (first < std::size(kRows) && !(kRows[first].upTo > angle))
        ++first;
    std::vector<Point> out;
    if (first == std::size(kRows))
        return out;
    Point centre = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    Point previous = Side(r, kRows[first].side, std::tan(angle));
    for (size_t i = first; i < std::size(kRows); ++i) {
        Point corner = Side(r, kRows[i].side, kRows[i].slope);
        out.insert(out.end(), {centre, previous, corner});
        previous = corner;
    }
    return out;
}

std::vector<Vertex> Written(const GmClock& clock) {
    CIGrDynGeometry* g = GrDynGeometryFromHandle(clock.vertices);
    std::vector<Vertex> out(g->GetVertexCount());
    uint32_t pre = 0;
    g->OutputVertices(uint32_t(out.size()), out.data(), 265, 0, nullptr, nullptr, nullptr, &pre, 0);
    return out;
}

class GmClockSweep : public FrFixture {};

TEST_F(GmClockSweep, CoversWhatIsLeftFromTheCentre) {
    const FrRect rect = {10, 20, 42, 52};
    const FrRect wide = {0, 0, 64, 16};
    const struct {
        float elapsed, duration;
        size_t triangles;
    } kCases[] = {
        {0, 8, 5},  // the whole icon
        // One case inside each range of the sweep, away from its ends.
        {0.5f, 8, 5}, {1.5f, 8, 4}, {2, 8, 4}, {3.5f, 8, 3},
        {4, 8, 3},  // half: sides 1, 0 and the first half of side 3
        {5.5f, 8, 2}, {6.5f, 8, 2}, {7.5f, 8, 1}, {7.9f, 8, 1},
        {0.25f, 1, 4},  // a quarter: from the middle of side 2
        // A wide rect: the sides' points follow its own half width and height.
        {1, 10, 5}, {6.5f, 10, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.elapsed << " of " << c.duration);
        GmClock clock;
        GmClockInit(&clock, c.duration);
        const FrRect& r = c.duration == 10 ? wide : rect;
        HHandle model = GmClockCreateModel(&clock, r);
        GmClockSet(&clock, c.elapsed, c.duration);
        std::vector<Point> want = Expected(r, c.elapsed, c.duration);
        EXPECT_EQ(3 * c.triangles, want.size());
        std::vector<Vertex> got = Written(clock);
        EXPECT_EQ(want.size(), got.size());
        if (got.size() != want.size())
            got.clear();
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(want[i].x, got[i].x, 1e-3f);
            EXPECT_NEAR(want[i].y, got[i].y, 1e-3f);
            EXPECT_EQ(0.0f, got[i].z);
            EXPECT_EQ(0xFFFFFFFFu, got[i].colour);
            EXPECT_EQ(0.5f, got[i].u);
            EXPECT_EQ(0.5f, got[i].v);
        }
        CIGrDynGeometry* g = GrDynGeometryFromHandle(clock.vertices);
        EXPECT_FLOAT_EQ(0.5f * (r.x0 + r.x1), g->bounds.centre.x);
        EXPECT_FLOAT_EQ(0.5f * (r.y0 + r.y1), g->bounds.centre.y);
        EXPECT_FLOAT_EQ(0.5f * (r.y1 - r.y0), g->bounds.halfExtent.y);
        HandleClose(model);
        GmClockRelease(&clock);
    }
}

TEST_F(GmClockSweep, HalfTimeLeavesTheUpperLeftHalfCovered) {
    // On screen y1 is the top: half way the right half is uncovered and
    // the left half, from the bottom middle round to the top middle, is not.
    GmClock clock;
    GmClockInit(&clock, 2);
    HHandle model = GmClockCreateModel(&clock, {0, 0, 32, 32});
    GmClockSet(&clock, 1, 2);
    std::vector<Vertex> got = Written(clock);
    ASSERT_EQ(9u, got.size());
    for (const Vertex& v : got)
        EXPECT_LE(v.x, 16.0f + 1e-3f);
    EXPECT_NEAR(16, got[1].x, 1e-3f);  // starts at the middle of y0
    EXPECT_NEAR(0, got[1].y, 1e-3f);
    EXPECT_NEAR(16, got[8].x, 1e-3f);  // ends at the middle of y1
    EXPECT_NEAR(32, got[8].y, 1e-3f);
    HandleClose(model);
    GmClockRelease(&clock);
}

TEST_F(GmClockSweep, AdvanceClampsAtTheDurationAndEnds) {
    GmClock clock;
    GmClockInit(&clock, 4);
    HHandle model = GmClockCreateModel(&clock, {0, 0, 32, 32});
    EXPECT_EQ(1u, GmClockAdvance(&clock, 1));
    EXPECT_EQ(1u, GmClockAdvance(&clock, 2.5f));
    std::vector<Vertex> before = Written(clock);
    ASSERT_EQ(3u, before.size());
    EXPECT_EQ(0u, GmClockAdvance(&clock, 5));
    EXPECT_EQ(4.0f, clock.elapsed);
    // Time up: the set is left as it was.
    std::vector<Vertex> after = Written(clock);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(before[i].x, after[i].x);
    EXPECT_EQ(0u, GmClockAdvance(&clock, 1));
    HandleClose(model);
    GmClockRelease(&clock);
}

TEST_F(GmClockSweep, ZeroDurationIsTimeUpWithoutDividing) {
    GmClock clock;
    GmClockInit(&clock, 3);
    HHandle model = GmClockCreateModel(&clock, {0, 0, 32, 32});
    ASSERT_EQ(15u, Written(clock).size());
    // A recharge of no length: nothing is rebuilt, the advance reports it
    // over, and the log hears of it once.
    LogLines log;
    GmClockSet(&clock, 0, 0);
    EXPECT_EQ(1, log.Count(L"GmClockSet(): a recharge of no length", 2));
    GmClockSet(&clock, 0, 0);
    std::vector<Vertex> got = Written(clock);
    ASSERT_EQ(15u, got.size());
    for (const Vertex& v : got) {
        EXPECT_TRUE(std::isfinite(v.x));
        EXPECT_TRUE(std::isfinite(v.y));
    }
    EXPECT_EQ(0u, GmClockAdvance(&clock, 0.5f));
    EXPECT_EQ(0.0f, clock.elapsed);
    EXPECT_EQ(15u, Written(clock).size());
    EXPECT_EQ(1, log.Count(L"GmClock"));
    HandleClose(model);
    GmClockRelease(&clock);
}

TEST_F(GmClockSweep, SharedShadeLivesFromTheFirstClockToTheLast) {
    const uint32_t before = GrMaterialLiveCount();
    GmClock a, b;
    GmClockInit(&a, 1);
    const uint32_t one = GrMaterialLiveCount();
    EXPECT_GT(one, before);
    GmClockInit(&b, 1);
    EXPECT_EQ(one, GrMaterialLiveCount());
    HHandle ma = GmClockCreateModel(&a, {0, 0, 8, 8});
    HHandle mb = GmClockCreateModel(&b, {0, 0, 8, 8});
    GrModel* m = GrModelFromHandle(ma);
    EXPECT_EQ(6u, m->layer);
    GrMaterialInfo info = {}, other = {};
    GrMaterialGetInfo(m->parts[0].material, &info);
    GrMaterialGetInfo(GrModelFromHandle(mb)->parts[0].material, &other);
    EXPECT_EQ(info.textureSetId, other.textureSetId);
    // A black of alpha 160.
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    ASSERT_EQ(1u, count);
    uint32_t pixels[16] = {};
    GrDdiGetCallbacks()->textureBlt(ids[0], pixels, IMG_FORMAT_ARGB_8888, 16, 0);
    EXPECT_NEAR(0xA0, int(pixels[0] >> 24), 8);
    EXPECT_EQ(0u, pixels[0] & 0xFFFFFF);
    HandleClose(ma);
    HandleClose(mb);
    GmClockRelease(&a);
    EXPECT_EQ(one, GrMaterialLiveCount());
    GmClockRelease(&b);
    EXPECT_EQ(before, GrMaterialLiveCount());
}

TEST(GmClockDeathTest, SetPastTheDurationIsTheCallersError) {
    GmClock clock = {};
    EXPECT_DEATH(GmClockSet(&clock, 5, 4), "GmClock\\.cpp");
}

}  // namespace
