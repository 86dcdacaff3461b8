#include "GrImage.h"
#include "GrTex2d.h"
#include "LogWatch.h"
#include "TrnQueryFixture.h"
#include <cmath>
#include <cstring>

// Rays, segments, altitudes and the small conversions. Expected values are
// worked out by hand in the comments: a terrain of w x h samples lies over
// {0, 0, 96 w, 96 h}, sample (i, j) at (96 i, 96 (h - j)).

static float Flat(uint32_t, uint32_t) {
    return -100.0f;
}

// ---- Rays and segments --------------------------------------------------

TEST(TrnQuery, RayIsTestedOverItsFirst40000Units) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    const float down[3] = {0, 0, 1};
    static const struct { float z, distance; bool hit; float expected; } kCases[] = {
        {-39000, 100000, true, 38900},   // ground at -100: 38900 below the origin
        {-41000, 100000, false, 0},      // 40900 away: past the limit
        {-39000, 38000, false, 0},       // past the caller's own limit
        {-1000, 5000, true, 900},
    };
    // Also straight down on the corner of four tiles, where the walk of
    // the tiles puts the ray in the south-east one, on its north edge.
    for (const float x : {1000.0f, 3072.0f})
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << x << " " << c.z);
            const float origin[3] = {x, x == 1000 ? 2000.0f : 3072.0f, c.z};
            float d = c.distance;
            EXPECT_EQ(c.hit, TrnQueryRay(t.terrain, origin, down, &d));
            if (c.hit)
                EXPECT_NEAR(c.expected, d, 0.05f);
            else
                EXPECT_EQ(c.distance, d);
        }
}

TEST(TrnQuery, SegmentFromBelowNeverHits) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    const float below[3] = {1000, 2000, 100};
    const float above[3] = {1000, 2000, -300};
    float f = -1;
    EXPECT_FALSE(TrnQuerySegment(t.terrain, below, above, 0, &f));
    EXPECT_TRUE(TrnQuerySegment(t.terrain, above, below, 0, &f));
    EXPECT_FLOAT_EQ(0.5f, f);  // -100 halfway between -300 and 100
    // Below the minimum fraction: no hit.
    EXPECT_FALSE(TrnQuerySegment(t.terrain, above, below, 0.6f, &f));
    // A slanted segment from below through a slope.
    const float a[3] = {1000, 2000, 200};
    const float b[3] = {1500, 2000, -400};
    EXPECT_FALSE(TrnQuerySegment(t.terrain, a, b, 0, &f));
}

TEST(TrnQuery, FloorAtZeroStopsRaysOverLowGround) {
    // Ground at z = 50 lies below the plane z = 0.
    TrnQueryTerrain t;
    t.Make(64, 64, 0x01, [](uint32_t, uint32_t) { return 50.0f; });
    const float origin[3] = {1000, 2000, -1000};
    const float down[3] = {0, 0, 1};
    float d = 5000;
    ASSERT_TRUE(TrnQueryRay(t.terrain, origin, down, &d));
    EXPECT_NEAR(1000.0f, d, 0.01f);  // the floor, not the ground 1050 down
    float altitude = -1, normal[3] = {1, 1, 1};
    EXPECT_TRUE(TrnQueryAltitude(t.terrain, {1000, 2000, 5}, &altitude, normal));
    EXPECT_EQ(0.0f, altitude);
    EXPECT_EQ(0.0f, normal[0]);
    EXPECT_EQ(0.0f, normal[1]);
    EXPECT_EQ(-1.0f, normal[2]);
    // Without the flag the ground answers.
    TrnQueryTerrain plain;
    plain.Make(64, 64, 0, [](uint32_t, uint32_t) { return 50.0f; });
    d = 5000;
    ASSERT_TRUE(TrnQueryRay(plain.terrain, origin, down, &d));
    EXPECT_NEAR(1050.0f, d, 0.01f);
    EXPECT_TRUE(TrnQueryAltitude(plain.terrain, {1000, 2000, 5}, &altitude, nullptr));
    EXPECT_EQ(50.0f, altitude);
}

TEST(TrnQuery, FirstQuadAlongTheSegmentEndsTheSearch) {
    // Walls of height -1000 along columns 10 and 20. A level segment at
    // z = -500 from x = 480 eastward meets the first wall's slope between
    // x = 864 (z -100) and 960 (z -1000) at 864 + 96 x 400 / 900 =
    // 906.667: fraction (906.667 - 480) / 1920 = 0.222222.
    TrnQueryTerrain t;
    t.Make(64, 64, 0, [](uint32_t i, uint32_t) { return i == 10 || i == 20 ? -1000.0f : -100.0f; });
    const float a[3] = {480, t.Y(30.5f), -500};
    const float b[3] = {2400, t.Y(30.5f), -500};
    float f = 0;
    ASSERT_TRUE(TrnQuerySegment(t.terrain, a, b, 0, &f));
    EXPECT_NEAR(0.2222222f, f, 1e-5f);
    // From the east the second wall comes first: it falls from x = 1920
    // (z -1000) to 2016 (z -100), -500 at 1920 + 96 x 500 / 900 = 1973.33:
    // fraction (2400 - 1973.33) / 1920 = 0.222222 again.
    ASSERT_TRUE(TrnQuerySegment(t.terrain, b, a, 0, &f));
    EXPECT_NEAR(0.2222222f, f, 1e-5f);
}

TEST(TrnQuery, CellTrianglesSplitAlongTheNorthEastDiagonal) {
    // Cell (10, 10), its north-west corner at (960, 5184). A vertical
    // segment from z = -2000 to 0 at (fx, fy) from that corner.
    //   NE raised to -1000: NW triangle z = -100 - 900 fx / 96 (fx 24:
    //   -325); SE triangle z = -1000 + 9.375 fy (fy 72: -325).
    //   SE raised to -1000: the NW triangle stays at -100; SE triangle
    //   z = 800 - 9.375 fx - 9.375 fy (72, 72: -550).
    static const struct { uint32_t raised; float fx, fy, z; } kCases[] = {
        {1, 24, 24, -325}, {1, 72, 72, -325}, {3, 24, 24, -100}, {3, 72, 72, -550},
        {1, 48, 47, -550}, {3, 50, 50, -100 - 900 * 4 / 96.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.raised << " " << c.fx << " " << c.fy);
        TrnQueryTerrain t;
        const uint32_t ri = c.raised == 1 ? 11 : 11, rj = c.raised == 1 ? 10 : 11;
        t.Make(64, 64, 0, [&](uint32_t i, uint32_t j) { return i == ri && j == rj ? -1000.0f : -100.0f; });
        const float a[3] = {960 + c.fx, 5184 - c.fy, -2000};
        const float b[3] = {960 + c.fx, 5184 - c.fy, 0};
        float f = 0;
        ASSERT_TRUE(TrnQuerySegment(t.terrain, a, b, 0, &f));
        EXPECT_NEAR(c.z, -2000 + 2000 * f, 0.01f);
    }
}

TEST(TrnQuery, TilesAreSkippedByTheirHeightRange) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    const float a[3] = {1000, 5000, -2000};  // tile (0, 0)
    const float b[3] = {1000, 5000, 0};
    float f = 0;
    ASSERT_TRUE(TrnQuerySegment(t.terrain, a, b, 0, &f));
    // A range that says the tile lies far above the segment: not tested.
    t.terrain->map.heights.ranges[0] = {-9000, -8000};
    EXPECT_FALSE(TrnQuerySegment(t.terrain, a, b, 0, &f));
}

TEST(TrnQuery, SegmentMissingTheRectangleOrNotANumber) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    const float a[3] = {-500, 1000, -2000};
    const float b[3] = {-500, 1000, 0};
    float f = 0;
    EXPECT_FALSE(TrnQuerySegment(t.terrain, a, b, 0, &f));
    LogWatch log;
    const float bad[3] = {NAN, 1000, 0};
    EXPECT_FALSE(TrnQuerySegment(t.terrain, bad, b, 0, &f));
    EXPECT_EQ(1, log.Count(L"TrnQuerySegment()"));
}

// ---- Altitude over a disc -----------------------------------------------

TEST(TrnQuery, DiscOutsideTheRectangle) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    float altitude = 7, normal[3] = {1, 1, 1};
    EXPECT_FALSE(TrnQueryAltitude(t.terrain, {-200, 1000, 100}, &altitude, normal));
    EXPECT_EQ(0.0f, altitude);
    EXPECT_EQ(0.0f, normal[2]);
    EXPECT_FALSE(TrnQueryAltitude(t.terrain, {1000, 6144 + 101, 100}, &altitude, nullptr));
    EXPECT_TRUE(TrnQueryAltitude(t.terrain, {1000, 6144 + 99, 100}, &altitude, nullptr));
    EXPECT_EQ(-100.0f, altitude);
}

TEST(TrnQuery, AltitudeOnASlope) {
    // z = -100 + 3 i = -100 + x / 32: the ground rises westward by 1/32 a
    // unit. At x = 1968, z = -38.5; the highest ground of a disc of radius r
    // is r / 32 higher; a radius below 1 counts as 1. The plane's normal is
    // (288, 0, -9216) / 9220.49889 = (0.0312348, 0, -0.9995121).
    TrnQueryTerrain t;
    t.Make(64, 64, 0, [](uint32_t i, uint32_t) { return -100.0f + 3.0f * float(i); });
    static const struct { float r, z; } kCases[] = {
        {100, -41.625f}, {0, -38.53125f}, {0.25f, -38.53125f}, {1, -38.53125f}, {960, -68.5f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.r);
        float altitude = 0, normal[3];
        ASSERT_TRUE(TrnQueryAltitude(t.terrain, {1968, 3000, c.r}, &altitude, normal));
        EXPECT_NEAR(c.z, altitude, 1e-3f);
        EXPECT_NEAR(0.0312348f, normal[0], 1e-5f);
        EXPECT_NEAR(0.0f, normal[1], 1e-5f);
        EXPECT_NEAR(-0.9995121f, normal[2], 1e-5f);
    }
}

TEST(TrnQuery, NegativeRadiusCountsAsZero) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, [](uint32_t i, uint32_t) { return -100.0f + 3.0f * float(i); });
    LogWatch log;
    float altitude = 0;
    ASSERT_TRUE(TrnQueryAltitude(t.terrain, {1968, 3000, -50}, &altitude, nullptr));
    EXPECT_NEAR(-38.53125f, altitude, 1e-3f);
    EXPECT_EQ(1, log.Count(L"TrnQueryAltitude(): negative radius"));
    ASSERT_TRUE(TrnQueryAltitudeShown(t.terrain, {1968, 3000, -50}, &altitude));
    EXPECT_NEAR(-38.53125f, altitude, 1e-3f);
    EXPECT_EQ(1, log.Count(L"TrnQueryAltitudeShown(): negative radius"));
    EXPECT_FALSE(TrnQueryAltitude(t.terrain, {NAN, 3000, 5}, &altitude, nullptr));
    EXPECT_EQ(0.0f, altitude);
}

TEST(TrnQuery, AltitudeOnRidgesPitsAndPeaks) {
    // Ridge along column 20: z = -100 + 5 |i - 20|. A disc on the ridge
    // line reads -100, its two touching triangles' normals (-480, 0, -9216)
    // and (480, 0, -9216) sum straight up. A disc of radius 96 centred at
    // i = 22.5 reaches i = 21.5 at most: -100 + 7.5 = -92.5.
    TrnQueryTerrain ridge;
    ridge.Make(64, 64, 0, [](uint32_t i, uint32_t) { return -100.0f + 5.0f * fabsf(float(i) - 20); });
    float altitude = 0, normal[3];
    ASSERT_TRUE(TrnQueryAltitude(ridge.terrain, {ridge.X(20), ridge.Y(10.5f), 10}, &altitude, normal));
    EXPECT_NEAR(-100.0f, altitude, 1e-3f);
    EXPECT_NEAR(0.0f, normal[0], 1e-6f);
    EXPECT_NEAR(0.0f, normal[1], 1e-6f);
    EXPECT_NEAR(-1.0f, normal[2], 1e-6f);
    ASSERT_TRUE(TrnQueryAltitude(ridge.terrain, {ridge.X(22.5f), ridge.Y(10), 96}, &altitude, nullptr));
    EXPECT_NEAR(-92.5f, altitude, 1e-3f);

    // Pit: sample (20, 20) at +200 among -100. Of its six triangles the
    // two that hold it at a right angle fall fastest, 300 sqrt(2) / 96 a
    // unit along their diagonal: a disc of radius 10 on the pit reads
    // 200 - 44.194174 = 155.805826; the six normals sum straight up.
    TrnQueryTerrain pit;
    pit.Make(64, 64, 0, [](uint32_t i, uint32_t j) { return i == 20 && j == 20 ? 200.0f : -100.0f; });
    ASSERT_TRUE(TrnQueryAltitude(pit.terrain, {pit.X(20), pit.Y(20), 10}, &altitude, normal));
    EXPECT_NEAR(155.805826f, altitude, 1e-3f);
    EXPECT_NEAR(0.0f, normal[0], 1e-6f);
    EXPECT_NEAR(0.0f, normal[1], 1e-6f);
    EXPECT_NEAR(-1.0f, normal[2], 1e-6f);

    // Peak: the sample itself is the disc's highest ground.
    TrnQueryTerrain peak;
    peak.Make(64, 64, 0, [](uint32_t i, uint32_t j) { return i == 20 && j == 20 ? -500.0f : -100.0f; });
    ASSERT_TRUE(TrnQueryAltitude(peak.terrain, {peak.X(20) + 3, peak.Y(20) - 2, 10}, &altitude, nullptr));
    EXPECT_NEAR(-500.0f, altitude, 1e-3f);
    ASSERT_TRUE(TrnQueryAltitudeShown(peak.terrain, {peak.X(20) + 3, peak.Y(20) - 2, 10}, &altitude));
    EXPECT_NEAR(-500.0f, altitude, 1e-3f);
}

// ---- Altitude on the drawn surface ----------------------------------------

TEST(TrnQuery, ShownAltitudeFollowsTheDrawnSquares) {
    // A bump of -500 at sample (16, 16), the centre of tile (0, 0), shown
    // as one square: its two triangles through the corners (all -100).
    TrnQueryTerrain t;
    t.Make(64, 64, 0, [](uint32_t i, uint32_t j) {
        return (i == 16 && j == 16) || (i == 48 && j == 16) ? -500.0f : -100.0f;
    });
    t.Chunk(0, 0, {});
    const float cx = t.X(16), cy = t.Y(16);
    static const struct { float r, shown, full; } kCases[] = {
        {0, -100, -500},     // radius 1 on the bump
        {2000, -100, -500},  // the tile's corners lie 2172.2 from its centre
        {2200, -500, -500},  // the whole square: its extreme sample
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.r);
        float shown = 0, full = 0;
        ASSERT_TRUE(TrnQueryAltitudeShown(t.terrain, {cx, cy, c.r}, &shown));
        ASSERT_TRUE(TrnQueryAltitude(t.terrain, {cx, cy, c.r}, &full, nullptr));
        EXPECT_NEAR(c.shown, shown, 1e-3f);
        EXPECT_NEAR(c.full, full, 1e-3f);
    }
    // Tile (1, 0) has no record: full resolution.
    float shown = 0;
    ASSERT_TRUE(TrnQueryAltitudeShown(t.terrain, {t.X(48), t.Y(16), 0}, &shown));
    EXPECT_NEAR(-500.0f, shown, 1e-3f);
    // Split once: squares of 16 samples, whose corners include the bump.
    TrnChunkRelease(&t.terrain->chunks, 0, 0);
    t.Chunk(0, 0, {0});
    ASSERT_TRUE(TrnQueryAltitudeShown(t.terrain, {cx, cy, 0}, &shown));
    EXPECT_NEAR(-500.0f, shown, 1e-3f);
    ASSERT_TRUE(TrnQueryAltitudeShown(t.terrain, {t.X(8), t.Y(8), 0}, &shown));
    // Halfway along square 1's diagonal to the bump, z = -100 - 25 u (u in
    // samples); the disc of radius 1 reaches 1 / (96 sqrt 2) samples on:
    // -300.184142.
    EXPECT_NEAR(-300.184142f, shown, 2e-3f);
}

TEST(TrnQuery, ShownAndFullAgreeOnAPlane) {
    TrnQueryTerrain t;
    // 3 x 3 tiles: the apron beyond the last column and row repeats them,
    // so the plane holds for the first two tiles each way only.
    t.Make(96, 96, 0, [](uint32_t i, uint32_t j) { return -100.0f + 3.0f * float(i) - 2.0f * float(j); });
    t.Chunk(0, 0, {0, 1, 6, 2});
    t.Chunk(1, 1, {});
    static const TrnDisc kDiscs[] = {
        {500, 8700, 0}, {1500, 7000, 300}, {3072, 6144, 800}, {5000, 4000, 50}, {100, 9100, 3000},
    };
    for (const TrnDisc& d : kDiscs) {
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.radius);
        float shown = 0, full = 0;
        ASSERT_TRUE(TrnQueryAltitudeShown(t.terrain, d, &shown));
        ASSERT_TRUE(TrnQueryAltitude(t.terrain, d, &full, nullptr));
        EXPECT_NEAR(full, shown, 1e-2f);
    }
}

TEST(TrnQueryDeathTest, ShownAltitudeWantsContextZero) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    t.terrain->context = 1;
    float z = 0;
    EXPECT_DEATH(TrnQueryAltitudeShown(t.terrain, {100, 100, 1}, &z), "TrnQuery.cpp");
    t.terrain->context = 0;
}

// ---- Small queries --------------------------------------------------------

TEST(TrnQuery, Spacing) {
    float s[2];
    TrnGetSpacing(s, 0);
    EXPECT_EQ(3072.0f, s[0]);
    EXPECT_EQ(3072.0f, s[1]);
    TrnGetSpacing(s, 1);
    EXPECT_EQ(96.0f, s[0]);
    EXPECT_EQ(96.0f, s[1]);
}

TEST(TrnQueryDeathTest, SpacingOfAnotherKind) {
    float s[2];
    EXPECT_DEATH(TrnGetSpacing(s, 2), "TrnQuery.cpp");
}

// A DXT5 light map of 16 x 16 with three levels, every texel of level k
// at alpha[k].
static HHandle LightMap(const uint8_t alpha[3]) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT5, {16, 16}, 3, nullptr);
    const uint32_t blocks[3] = {16, 4, 1};
    for (uint32_t level = 0; level < 3; ++level)
        for (uint32_t b = 0; b < blocks[level]; ++b) {
            uint8_t* block = static_cast<uint8_t*>(image[level]) + 16 * b;
            memset(block, 0, 16);
            block[0] = block[1] = alpha[level];
        }
    return GrTextureCreate(image, IMG_FORMAT_DXT5, {16, 16}, 3, 0x1);
}

TEST(TrnQuery, LitReadsTheLightMapLevelOfTheRing) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    const float inside[2] = {4000, 5000};  // tile (1, 0)
    EXPECT_FALSE(TrnQueryLit(t.terrain, inside));  // no record
    TrnChunk* c = TrnChunkGet(&t.terrain->chunks, 1, 0);
    TrnChunkSetPosition(c, 1, 0, t.terrain->rect);
    EXPECT_FALSE(TrnQueryLit(t.terrain, inside));  // no light map
    const uint8_t alpha[3] = {255, 0, 128};
    HHandle map = LightMap(alpha);
    ASSERT_TRUE(map);
    TrnChunkSetTexture(c, map);
    // Level 0 above ring 1, else level 2 - ring (ring -1 reads past the
    // last level, which stands in).
    static const struct { int32_t ring; bool lit; } kCases[] = {{5, true}, {2, true}, {1, false}, {0, false}, {-1, false}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.ring);
        c->texturedRing = k.ring;
        EXPECT_EQ(k.lit, TrnQueryLit(t.terrain, inside));
    }
    HandleClose(map);
}

TEST(TrnQuery, LitIsFullShadowAndTheEastAndNorthEdgesAreOutside) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    const uint8_t shadow[3] = {255, 255, 255};  // no light: alpha 255 - 0
    const uint8_t light[3] = {0, 0, 0};         // intensity 255: alpha 0
    HHandle dark = LightMap(shadow);
    HHandle lit = LightMap(light);
    // Every tile dark but (1, 1), the south-east one.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            TrnChunk* c = TrnChunkGet(&t.terrain->chunks, x, y);
            TrnChunkSetPosition(c, x, y, t.terrain->rect);
            TrnChunkSetTexture(c, x == 1 && y == 1 ? lit : dark);
            c->texturedRing = 2;
        }
    static const struct { float x, y; bool result; } kCases[] = {
        {100, 100, true},      {6000, 100, false},   {0, 0, true},         {6144, 6000, false},
        {6143.5f, 6000, true}, {100, 6144, false},   {100, 6143.5f, true}, {-1, 100, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.x << " " << k.y);
        const float p[2] = {k.x, k.y};
        EXPECT_EQ(k.result, TrnQueryLit(t.terrain, p));
    }
    HandleClose(dark);
    HandleClose(lit);
}

TEST(TrnQuery, NearestSampleWithin48Units) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    static const struct { float x, y; bool found; uint32_t i, j; } kCases[] = {
        {1000, 5144, true, 10, 10},    // (1000 / 96, 1000 / 96) = 10.42
        {-48, 6144, true, 0, 0},       {-48.5f, 6144, false, 0, 0},
        {6191.5f, 0, true, 64, 64},    // the edge samples of the apron
        {6192, 0, false, 0, 0},        {100, -48, false, 0, 0},
        {100, 6192, true, 1, 0},       {100, 6192.5f, false, 0, 0},
        {NAN, 100, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        const float p[2] = {c.x, c.y};
        uint32_t s[2] = {99, 99};
        EXPECT_EQ(c.found, TrnQueryNearestSample(t.terrain, p, s));
        if (c.found) {
            EXPECT_EQ(c.i, s[0]);
            EXPECT_EQ(c.j, s[1]);
        }
    }
}

TEST(TrnQuery, FullSampleRectHoldsTheApron) {
    TrnQueryTerrain t;
    t.Make(64, 32, 0, Flat);
    MapIterRect r;
    TrnFullSampleRect(&r, t.terrain);
    EXPECT_EQ(0u, r.i0);
    EXPECT_EQ(0u, r.j0);
    EXPECT_EQ(65u, r.i1);
    EXPECT_EQ(33u, r.j1);
}

TEST(TrnQuery, RectToSamples) {
    // 64 x 64 samples over {0, 0, 6144, 6144}.
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    static const struct {
        float rect[4];
        uint32_t alignment;
        bool result;
        MapIterRect samples;
        int32_t centre[2], size[2];
    } kCases[] = {
        // Samples 5 to 9 both ways: centre (672, 5472) = samples (7, 7).
        {{480, 5280, 864, 5664}, 1, true, {5, 5, 10, 10}, {7, 7}, {5, 5}},
        {{480, 5280, 864, 5664}, 4, true, {4, 4, 12, 12}, {7, 7}, {5, 5}},
        // The centre 700 snaps to 672, the half width 200 stays: 472 to
        // 872, samples round(4.92) = 5 to round(9.08) = 9.
        {{500, 5280, 900, 5664}, 1, true, {5, 5, 10, 10}, {7, 7}, {5, 5}},
        // Near the east edge: 5856 to 6240 clamps to 6144 (sample 64); with
        // alignment 4 the end is limited to the width.
        {{5856, 5280, 6240, 5664}, 1, true, {61, 5, 65, 10}, {63, 7}, {5, 5}},
        {{5856, 5280, 6240, 5664}, 4, true, {60, 4, 64, 12}, {63, 7}, {5, 5}},
        // Wholly west of the terrain.
        {{-2000, 5280, -1000, 5664}, 1, false, {0, 5, 0, 10}, {-16, 7}, {11, 5}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rect[0] << " " << c.rect[2] << " a " << c.alignment);
        MapIterRect r;
        int32_t centre[2], size[2];
        EXPECT_EQ(c.result, TrnRectToSamples(t.terrain, c.rect, c.alignment, &r, centre, size));
        EXPECT_EQ(c.samples.i0, r.i0);
        EXPECT_EQ(c.samples.j0, r.j0);
        EXPECT_EQ(c.samples.i1, r.i1);
        EXPECT_EQ(c.samples.j1, r.j1);
        EXPECT_EQ(c.centre[0], centre[0]);
        EXPECT_EQ(c.centre[1], centre[1]);
        EXPECT_EQ(c.size[0], size[0]);
        EXPECT_EQ(c.size[1], size[1]);
    }
    MapIterRect r;
    const float rect[4] = {480, 5280, 864, 5664};
    EXPECT_TRUE(TrnRectToSamples(t.terrain, rect, 8, &r, nullptr, nullptr));
}

TEST(TrnQueryDeathTest, RectToSamplesMisuse) {
    TrnQueryTerrain t;
    t.Make(64, 64, 0, Flat);
    MapIterRect r;
    const float reversed[4] = {500, 100, 400, 200};
    const float rect[4] = {400, 100, 500, 200};
    EXPECT_DEATH(TrnRectToSamples(t.terrain, reversed, 1, &r, nullptr, nullptr), "TrnQuery.cpp");
    EXPECT_DEATH(TrnRectToSamples(t.terrain, rect, 3, &r, nullptr, nullptr), "TrnQuery.cpp");
}
