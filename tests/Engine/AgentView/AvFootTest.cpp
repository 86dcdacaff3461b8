/*
 * Exercises the footprint layer and the timed ground decals on a default map whose terrain is cut
 * into 96-unit squares. Each footprint test steps a foot through Step, which samples the ground
 * for the print, then reads the cells' vertex, index and frame buffers through Cell to check
 * merging, skipping, clipping to terrain triangles, ring overwriting and cell eviction. The
 * surface under every step comes from the static surface value read by the game-state hook, so
 * cases set it before stepping. The shader-form tests change the device's setting 19 and restart
 * the footprints through Restart before any step.
 */
#include "AvFoot.h"
#include "AvModelSupport.h"
#include "AvTestSupport.h"
#include "GrDevice.h"
#include "GrLight.h"
#include "Map.h"
#include "MapData.h"
#include "MapLocal.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

// The default map (its rectangle and terrain of 96-unit squares) with a
// ground of the test's own heights, a null-back-end device, and the
// footprints started over both. Surfaces come from the test.
class AvFoot : public AvTest {
protected:
    // Static so the capture-free surface lambda installed in SetUpWith can read it; being static
    // it outlives each test, which is why SetUpWith puts it back to 4.
    static inline uint32_t surface = 4;
    AvModelFiles files;
    MapRecord* map_ = nullptr;
    float rect[4] = {};

    // A side of 6144 units makes the default map; AvFootManyCells passes a larger side to get many
    // 3072-unit cells.
    void SetUp() override { SetUpWith(6144); }
    void SetUpWith(float side) {
        surface = 4;
        AvTest::SetUp();
        // The map's lights make the process's default light zone once; made
        // here, it is no object of the test's.
        const uint8_t white[3] = {255, 255, 255};
        HandleClose(GrLightCreate(0, white, 1));
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvFoot"));
        const MapSize size = {uint32_t(side), uint32_t(side)};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        map_ = MapCreateDefault(0, &size, &progress);
        // Every helper below goes through map_->terrain or the current map, so a missing map or
        // terrain stops SetUp here.
        ASSERT_TRUE(map_ && map_->terrain);
        MapSetCurrent(map_);
        // Each step asks this hook for the surface under it, so changing surface between steps
        // affects only later prints.
        AvGetGameState().surface = [](const AgPos&) { return surface; };
        MapGetRect(rect);
        // Started after MapSetCurrent so the footprints start over the map made here.
        AvFootprintInit();
    }
    void TearDown() override {
        // Shut down while the map is still current, before MapSetCurrent releases it.
        AvFootprintShutdown();
        // The map's own graphics go with it, before the device is counted.
        MapSetCurrent(nullptr);
        files.End();
        AvTest::TearDown();
    }
    // A ground that is no plane across a square's diagonal: each sample's
    // height from its column and row.
    void Ridges() {
        TrnTerrain* t = map_->terrain;
        for (uint32_t j = 0; j <= t->tilesY; ++j)
            for (uint32_t i = 0; i <= t->tilesX; ++i)
                TrnTileGridAt(&t->map.heights, i, j) = -float((i * 7 + j * 13) % 5) * 10;
        // Recomputes the ranges over the whole grid so altitude queries see the edited heights.
        TrnMapComputeRanges(t, 0, 0, t->tilesX, t->tilesY);
    }
    static AvFootCellInfo Cell(uint32_t age = 0) {
        AvFootCellInfo info{};
        // Age 0 is the oldest cell; a failed lookup fails the test and returns a zeroed info.
        EXPECT_TRUE(AvFootprintGetCell(age, &info));
        return info;
    }
    // Ground altitude less one unit; the tests compare each print vertex's z with this same
    // expression.
    static float Ground(float x, float y) { return MapGetAltitude({x, y, 0, nullptr}, 0) - 1; }
    static void Step(float x, float y, uint32_t plane = 0, float scale = 1, uint32_t kind = 2) {
        // Faces east along (1, 0); a scale-1 print then reaches 7 units either side along x, and
        // kinds 2 and 3 are the two feet.
        AvFootprintAdd({x, y, plane, 0}, {x, y, Ground(x, y)}, {{1, 0}, scale, kind});
    }
};

// A square's lower left corner on the map's terrain: footprints inside a
// square keep clear of its edges and, above its diagonal, of that too.
constexpr float kSquare = 96;

}  // namespace

TEST_F(AvFoot, FootstepsCloserThanThreeUnitsLeaveOnePrint) {
    Step(20, 70);
    Step(22.9f, 70);  // another character's foot, near the last print
    // 22.9 - 20 = 2.9 units is under three, so the second step merges into the first print.
    ASSERT_EQ(1u, AvFootprintCellCount());
    EXPECT_EQ(1u, Cell().footprints);
    // 96 units up lands in the next square of the same cell, far enough for a second print.
    Step(20, 70 + 96);
    EXPECT_EQ(2u, Cell().footprints);
}

TEST_F(AvFoot, LastPositionMovesBeforeThePlaneAndSurfaceChecks) {
    static const struct {
        const char* name;
        uint32_t plane, surface;
    } kSkipped[] = {{"on a prop's plane", 1, 4}, {"on water", 0, 8}};
    float x = 20;
    for (const auto& c : kSkipped) {
        SCOPED_TRACE(c.name);
        surface = c.surface;
        // The skipped step still becomes the last position, so the following step 2 units away is
        // refused as too close.
        Step(x, 70, c.plane);
        EXPECT_EQ(0u, AvFootprintCellCount()) << "skipped";
        surface = 4;
        Step(x + 2, 70);
        EXPECT_EQ(0u, AvFootprintCellCount()) << "2 units from the skipped one";
        // Moving a whole square keeps the next case clear of this case's last position.
        x += 96;
    }
}

TEST_F(AvFoot, SkippedOffTheMapAndOnBareSurfaces) {
    // Each bare surface gets its own square so no step is dropped for nearness; the count is
    // checked only after all four.
    static const uint32_t kBare[] = {8, 12, 28, 40};
    float y = 70;
    for (uint32_t code : kBare) {
        SCOPED_TRACE(code);
        surface = code;
        Step(20, y);
        y += 96;
    }
    surface = 4;
    Step(rect[0] + 6, 70);   // the print would reach past the left edge
    Step(20, rect[3] - 5);  // and past the far one
    EXPECT_EQ(0u, AvFootprintCellCount());
    // 8 units in clears the print's 7-unit half length, where 6 did not.
    Step(rect[0] + 8, 70);
    EXPECT_EQ(1u, AvFootprintCellCount());
}

TEST_F(AvFoot, RowOfTheTextureBySurface) {
    static const struct {
        uint32_t surface;
        float vTop;
    } kCases[] = {{24, 0}, {44, 0}, {48, 0}, {4, 0.5f}, {16, 0.5f}, {52, 0.5f}};
    float y = 70;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.surface);
        surface = c.surface;
        Step(20, y);
        y += 96;
        const AvFootCellInfo cell = Cell();
        // The newest print's four vertices come last; v[0] and v[3] carry its top and bottom
        // texture rows, half the texture apart.
        const AvFootVertex* v = cell.vertices + cell.vertexCount - 4;
        EXPECT_EQ(c.vTop, v[0].v);
        EXPECT_EQ(c.vTop + 0.5f, v[3].v);
    }
}

TEST_F(AvFoot, PrintAcrossASquaresDiagonalIsTwoPolygonsOnTheGround) {
    Ridges();
    // Centred on the diagonal of the square at (96, 96).
    Step(96 + 48, 96 + 48);
    const AvFootCellInfo cell = Cell();
    // The print's corners lie on both sides of the line y = x through the square, so it becomes
    // two four-vertex polygons of two triangles each: 2 × 6 = 12 indices.
    ASSERT_EQ(8u, cell.vertexCount) << "two quadrilaterals";
    ASSERT_EQ(12u, cell.indexCount);
    for (uint32_t i = 0; i < cell.vertexCount; ++i) {
        SCOPED_TRACE(i);
        const Vec3 p = cell.vertices[i].position;
        EXPECT_NEAR(Ground(p.x, p.y), p.z, 1e-3f);
        // Cutting adds no vertex beyond the print's 7-unit half length along x.
        EXPECT_LE(p.x, 96 + 48 + 7.01f);
    }
    // Each polygon lies on one side of the diagonal.
    for (uint32_t poly = 0; poly < 2; ++poly) {
        SCOPED_TRACE(poly);
        float lo = INFINITY, hi = -INFINITY;
        for (uint32_t i = 0; i < 4; ++i) {
            const Vec3 p = cell.vertices[poly * 4 + i].position;
            // The square starts at (96, 96), so y - x here is the offset from its diagonal.
            lo = std::fmin(lo, p.y - p.x);
            hi = std::fmax(hi, p.y - p.x);
        }
        // A polygon passes when all its vertices lie on or above the diagonal, or all on or below,
        // within 1e-3.
        EXPECT_TRUE(lo >= -1e-3f || hi <= 1e-3f) << lo << " " << hi;
    }
}

TEST_F(AvFoot, LargePrintIsCutAlongEverySquareAndDiagonal) {
    Ridges();
    // Centred at 500, the print spans x 430..570 and y 465..535, across squares 4 and 5 each way
    // and so across their diagonals.
    Step(500, 500, 0, 10);  // 140 by 70 units
    const AvFootCellInfo cell = Cell();
    ASSERT_GT(cell.indexCount, 0u);
    // Every triangle lies in one terrain triangle: one square, one side of
    // its diagonal.
    for (uint32_t t = 0; t < cell.indexCount; t += 3) {
        SCOPED_TRACE(t);
        Vec3 c{0, 0, 0};
        for (uint32_t k = 0; k < 3; ++k) {
            const Vec3 p = cell.vertices[cell.indices[t + k]].position;
            c = {c.x + p.x / 3, c.y + p.y / 3, 0};
        }
        // Example: a centroid (500, 470) gives sx 5, sy 4 and d = 86 - 20 = 66, so all three
        // vertices must lie in square (5, 4) on or above its diagonal.
        const float sx = std::floor(c.x / kSquare), sy = std::floor(c.y / kSquare);
        const float d = (c.y - sy * kSquare) - (c.x - sx * kSquare);
        for (uint32_t k = 0; k < 3; ++k) {
            const Vec3 p = cell.vertices[cell.indices[t + k]].position;
            EXPECT_GE(p.x, sx * kSquare - 1e-2f);
            EXPECT_LE(p.x, (sx + 1) * kSquare + 1e-2f);
            EXPECT_GE(p.y, sy * kSquare - 1e-2f);
            EXPECT_LE(p.y, (sy + 1) * kSquare + 1e-2f);
            const float dk = (p.y - sy * kSquare) - (p.x - sx * kSquare);
            EXPECT_TRUE(d >= 0 ? dk >= -1e-2f : dk <= 1e-2f);
            EXPECT_NEAR(Ground(p.x, p.y), p.z, 1e-2f);
        }
    }
}

TEST_F(AvFoot, FullCellOverwritesItsOldestPrints) {
    // Prints of four vertices each, one per square above its diagonal.
    auto at = [](uint32_t n) { return Vec2{20 + 96.0f * float(n % 32), 70 + 96.0f * float(n / 32)}; };
    for (uint32_t n = 0; n < 128; ++n)
        Step(at(n).x, at(n).y);
    AvFootCellInfo cell = Cell();
    // 128 prints × 4 vertices = 512 and × 6 indices = 768 fill the cell.
    ASSERT_EQ(512u, cell.vertexCount);
    ASSERT_EQ(128u, cell.footprints);
    ASSERT_EQ(768u, cell.indexCount);
    Step(at(128).x, at(128).y);
    cell = Cell();
    EXPECT_EQ(512u, cell.vertexCount) << "no more vertices";
    EXPECT_EQ(128u, cell.footprints) << "the oldest went";
    EXPECT_EQ(768u, cell.indexCount);
    // The cursor moves past the four vertex slots the new print reused.
    EXPECT_EQ(4u, cell.ringCursor);
    // The newest print took the oldest one's slots.
    EXPECT_NEAR(at(128).y, (cell.vertices[0].position.y + cell.vertices[2].position.y) / 2, 1e-3f);
    // The oldest print's triangles are removed and the new one's appended, so indices 0..3 close
    // the list.
    const std::vector<uint16_t> tail(cell.indices + 762, cell.indices + 768);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), tail);
    for (uint32_t i = 0; i < 762; ++i)
        ASSERT_GE(cell.indices[i], 4u) << "the dropped print's triangles are gone";
    // The next print overwrites the second oldest at slots 4..7, moving the cursor to 8.
    Step(at(129).x, at(129).y);
    cell = Cell();
    EXPECT_EQ(8u, cell.ringCursor);
    EXPECT_NEAR(at(129).y, (cell.vertices[4].position.y + cell.vertices[6].position.y) / 2, 1e-3f);
}

TEST_F(AvFoot, TrailKeepsOnePointPerSquareNeverTwoCloserThanASquare) {
    uint32_t size[2];
    const uint16_t* grid = AvFootprintTrailGet(size);
    ASSERT_TRUE(grid);
    // The grid counts 1152-unit squares across the map's width, plus one.
    EXPECT_EQ(uint32_t(std::floor((rect[2] - rect[0]) / 1152)) + 1, size[0]);
    auto cell = [&](float x, float y) {
        return grid[uint32_t(std::floor((y - rect[1]) / 1152)) * size[0] + uint32_t(std::floor((x - rect[0]) / 1152))];
    };
    const float x0 = rect[0] + 1152 * 1.5f, y0 = rect[1] + 1152 * 1.25f;
    AvFootprintTrailMark({x0, y0, 0});
    // A mark is 0x8000 plus the position inside the square in 63 steps, rounded down: 0.5 × 63 =
    // 31.5 gives column 31, 0.25 × 63 = 15.75 gives row 15.
    EXPECT_EQ(0x8000 | (15 << 6) | 31, cell(x0, y0)) << "31/63 across, 15/63 down";
    static const struct {
        const char* name;
        float dx, dy;
        bool marked;
    } kCases[] = {
        {"same square", 300, 100, false},
        {"next square, too near", 700, 0, false},
        {"next square, far enough", 1160, 0, true},
        {"diagonal neighbour, too near", -800, -800, false},
        {"two squares away", 0, 2304, true},
    };
    // Offsets from the first mark: +700 and (-800, -800) reach other squares but stay under 1152
    // units from it (about 1131 diagonally), while +1160 and +2304 exceed a square's side.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const uint16_t before = cell(x0 + c.dx, y0 + c.dy);
        AvFootprintTrailMark({x0 + c.dx, y0 + c.dy, 0});
        if (c.marked)
            EXPECT_EQ(0u, before);
        // A refused mark leaves whatever the square held, including an earlier mark bit.
        EXPECT_EQ(c.marked || before, (cell(x0 + c.dx, y0 + c.dy) & 0x8000) != 0);
        if (!c.marked)
            EXPECT_EQ(before, cell(x0 + c.dx, y0 + c.dy)) << "left as it was";
    }
    AvFootprintTrailMark({rect[2] + 10, y0, 0});  // off the map: nothing
    uint32_t marked = 0;
    for (uint32_t i = 0; i < size[0] * size[1]; ++i)
        marked += (grid[i] & 0x8000) ? 1 : 0;
    // Three marks: the first, the far-enough neighbour and the square two away.
    EXPECT_EQ(3u, marked);
}

namespace {

class AvFootManyCells : public AvFoot {
protected:
    // 18 × 18 = 324 cells of 3072 units, more than the 256-cell limit.
    void SetUp() override { SetUpWith(3072 * 18); }
};

}  // namespace

TEST_F(AvFootManyCells, CellsAroundTheCameraAreDrawnAndKeptLongest) {
    Step(20, 70);                 // cell (0, 0)
    Step(20 + 3072, 70);          // cell (1, 0)
    Step(20 - 3072 * 2 + 10, 70);  // cell (-2, 0): out of the camera's reach
    ASSERT_EQ(3u, AvFootprintCellCount());
    // Looking from (100, 100) toward +y, the camera reaches cells (0, 0) and (1, 0) but not (-2,
    // 0).
    AvCameraSet({100, 100, -500}, {100, 200, 0});
    Array<HHandle> list{8};
    AvFootprintCollect(&list);
    EXPECT_EQ(2u, list.Count());
    EXPECT_TRUE(list.Count() == 2 && list[0] != list[1]);
    // Each collected handle is a reference the caller must close.
    for (HHandle h : list)
        HandleClose(h);
    // Drawing refreshes a cell's age, so the uncollected (-2, 0) becomes Cell(0), the oldest.
    EXPECT_EQ(-2, Cell(0).x) << "not drawn: the oldest";
    EXPECT_EQ(3u, AvFootprintCellCount()) << "drawing keeps every cell";
}

TEST_F(AvFootManyCells, The257thCellEvictsTheLeastRecentlyDrawn) {
    // 17 cells per row from the map's corner, each print 20 and 70 units inside its cell.
    auto at = [&](uint32_t n) { return Vec2{rect[0] + 3072.0f * float(n % 17) + 20, rect[1] + 3072.0f * float(n / 17) + 70}; };
    for (uint32_t n = 0; n < 256; ++n)
        Step(at(n).x, at(n).y);
    // 256 cells are held without any eviction.
    ASSERT_EQ(256u, AvFootprintCellCount());
    const int32_t firstX = Cell(0).x, firstY = Cell(0).y;
    // The camera over the first cell draws it (and its neighbours).
    AvCameraSet({at(0).x, at(0).y, -500}, {at(0).x, at(0).y + 100, 0});
    Array<HHandle> list{8};
    AvFootprintCollect(&list);
    for (HHandle h : list)
        HandleClose(h);
    const AvFootCellInfo oldest = Cell(0);
    EXPECT_FALSE(oldest.x == firstX && oldest.y == firstY) << "drawn: no longer the oldest";
    // The 257th cell needs a slot: the cell oldest after the draw is evicted, not the first.
    Step(at(256).x, at(256).y);
    EXPECT_EQ(256u, AvFootprintCellCount());
    for (uint32_t i = 0; i < 256; ++i) {
        const AvFootCellInfo c = Cell(i);
        EXPECT_FALSE(c.x == oldest.x && c.y == oldest.y) << "the least recently drawn went";
    }
}

// ---- Timed ground decals ----------------------------------------------------------------

namespace {

class AvDecal : public AvTest {
protected:
    // Each call makes a new overlay handle; the decal closes it when it goes, as the live-handle
    // count below shows.
    static HMapOverlay Overlay() { return MapOverlayCreateCircle(20, 0, nullptr, nullptr); }
    static AvDecalInfo Info(uint32_t i = 0) {
        AvDecalInfo info{};
        EXPECT_TRUE(AvDecalGet(i, &info));
        return info;
    }
};

}  // namespace

TEST_F(AvDecal, FadesInHoldsFadesOutAndCloses) {
    static const struct {
        uint32_t type;
        float age;
        uint8_t alpha;
        bool hidden;
    } kCases[] = {
        {0, 0.5f, 127, false}, {0, 100, 255, false}, {0, 170, 127, false}, {0, 180, 0, true},
        {1, 0.5f, 128, false}, {1, 25, 64, false},   {1, 30, 0, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.age);
        // A fresh decal with every timing flag per case, so the table's ages count from its
        // creation.
        AvDecalAdd(c.type, Overlay(), kAvDecalShow | kAvDecalFadeIn | kAvDecalFadeOut | kAvDecalFactor);
        // Per the table, type 0 reaches 255 and is hidden by 180 s, type 1 is hidden by 30 s.
        AvDecalUpdate(c.age);
        const AvDecalInfo d = Info();
        EXPECT_EQ(c.alpha, d.alpha);
        EXPECT_EQ(c.hidden, d.hidden);
        EXPECT_TRUE(d.shown);
        EXPECT_EQ(1.0f, d.factor);
        EXPECT_EQ(0, d.flags & kAvDecalFactor) << "the factor's window is over";
        AvDecalUpdate(1000);  // past every lifetime
        // Clearing it here keeps Info() on the next case's decal.
        EXPECT_EQ(0u, AvDecalCount());
    }
}

TEST_F(AvDecal, OldestGoesAndTheLastTakesItsPlace) {
    // Live handles before any overlay is made; two surviving decals must leave exactly two more.
    const uint32_t handles = HandleLiveCount();
    AvDecalAdd(1, Overlay(), 0);
    AvDecalUpdate(25);
    AvDecalAdd(0, Overlay(), 0);
    AvDecalAdd(1, Overlay(), 0);
    AvDecalUpdate(6);  // the first is 31 s old
    ASSERT_EQ(2u, AvDecalCount());
    // The expired first decal's slot takes the last one, so the type-0 decal stays at index 1.
    EXPECT_EQ(1u, Info(0).type) << "the last in the first's place";
    EXPECT_EQ(6.0f, Info(0).age);
    EXPECT_EQ(0u, Info(1).type);
    EXPECT_EQ(handles + 2, HandleLiveCount()) << "its overlay closed";
    EXPECT_FALSE(Info(0).shown) << "no show step";
}

namespace {

// The device's capability word as the footprints read it at their start.
void Restart(uint32_t caps) {
    // Writes setting 19 of the current mode; the assert checks the device kept it before Init
    // reads it.
    GrDeviceSetSetting(nullptr, GrDeviceGetMode(nullptr), 19, caps);
    ASSERT_EQ(caps, GrDeviceGetCurrentSetting(nullptr, 19));
    // Started over so the new word chooses the form and the earlier prints are gone.
    AvFootprintInit();
}

constexpr uint32_t kShaders = 0x8000 | 0x800000;  // pixel and vertex shaders

}  // namespace

// The shader form needs pixel and vertex shaders and materials that are
// not program-based; its prints carry their light frame beside them.
TEST_F(AvFoot, FormByTheDevicesCapabilities) {
    static const struct {
        uint32_t caps;
        bool shader;
    } kCases[] = {{kShaders, true}, {kShaders | 0x200, false}, {0x8000, false}, {0x800000, false}, {0, false}};
    // Only both shader bits without 0x200 give the shader form; either alone, or neither, does
    // not.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caps);
        ASSERT_NO_FATAL_FAILURE(Restart(c.caps));
        EXPECT_EQ(c.shader, AvFootprintShaderForm());
        // The same spot every case: the restart clears earlier prints, so exactly four vertices
        // follow.
        Step(20, 70);
        const AvFootCellInfo cell = Cell();
        ASSERT_EQ(4u, cell.vertexCount);
        // Frames exist only in the shader form.
        EXPECT_EQ(c.shader, cell.frames != nullptr);
    }
    // Puts back the zero word for the tests after this one.
    Restart(0);
}

// The shader form's rows and intensities by surface: the print's side
// and backward axes scaled by the intensity, the other foot's side turned.
TEST_F(AvFoot, ShaderFormFramesScaleByTheSurfacesIntensity) {
    ASSERT_NO_FATAL_FAILURE(Restart(kShaders));
    static const struct {
        uint32_t surface;
        float intensity, vTop;
    } kCases[] = {{0, 0, 0},     {4, 1, 0},      {16, 4, 0},   {20, 1, 0}, {24, 0.1f, 0},
                  {44, 0.15f, 0}, {48, 4, 0.5f}, {52, 1, 0},   {61, 1, 0}};
    float normal[3];
    // The frames' normal z is compared with the map's normal at the first step's spot.
    MapGetNormal({20, 70, 0, nullptr}, normal, 0);
    float y = 70, side = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.surface);
        surface = c.surface;
        for (uint32_t kind : {2u, 3u}) {
            SCOPED_TRACE(kind);
            // Kind 3 steps 48 units east of kind 2, far from the last position, so both feet print
            // in the same square.
            Step(20 + 48 * float(kind - 2), y, 0, 1, kind);
            const AvFootCellInfo cell = Cell();
            ASSERT_TRUE(cell.frames);
            const uint32_t first = cell.vertexCount - 4;
            EXPECT_EQ(c.vTop, cell.vertices[first].v);
            for (uint32_t i = first; i < cell.vertexCount; ++i) {
                const AvFootFrame& f = cell.frames[i];
                // Facing east on flat ground: backward is west.
                EXPECT_NEAR(-c.intensity, f.bitangent.x, 1e-5f);
                EXPECT_NEAR(0, f.bitangent.y, 1e-5f);
                EXPECT_NEAR(0, f.tangent.x, 1e-5f);
                // The side axis has the intensity's length, but its sign depends on the foot,
                // hence fabs.
                EXPECT_NEAR(c.intensity, std::fabs(f.tangent.y), 1e-5f);
                EXPECT_NEAR(normal[2], f.normal.z, 1e-5f);
            }
            if (kind == 2)
                side = cell.frames[first].tangent.y;
            else
                EXPECT_EQ(-side, cell.frames[first].tangent.y);
        }
        // Next surface in the next square, clear of the last position.
        y += 96;
    }
    Restart(0);
}
