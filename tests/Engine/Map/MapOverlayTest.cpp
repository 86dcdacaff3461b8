/*
 * Tests how map overlays are shaped, when their ground geoset is rebuilt, whether they are drawn,
 * their per-layer texture transforms and spin or pulse motion, texture handles, and their lifetime
 * across a map. The fixture makes a default 6144 by 6144 client map current and installs
 * DecalRecorder as the decal builders, so a rebuild only counts the call and keeps the shape asked
 * for. Render empties the model list and runs MapOverlayRenderAll with a time step; each test then
 * checks the recorder's counters, the list and the overlay's model. Every test closes its own
 * overlays, and TearDown removes the builders before it destroys the map.
 */
#include "GrGeoset.h"
#include "GrMatrix.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "Map.h"
#include "MapOverlay.h"
#include "MapSmallChunkTest.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

// Stands in for the terrain's decal queries: every call stores a new
// one-triangle geoset and reports it changed, and the shapes asked for
// are kept.
struct DecalRecorder {
    // The builders are plain function pointers with no context argument, so the counts live in
    // static members; SetUp zeroes them before each test.
    static inline uint32_t discs = 0, quads = 0;
    // One entry per builder call, in call order: {x, y, radius} for a disc, or the four corners
    // flattened as x0, y0, ... x3, y3 for a quad.
    static inline std::vector<std::vector<float>> shapes;

    // The triangle's shape is never checked; what matters is that a fresh geoset lands in the slot
    // and changed is set to 1.
    static void NewGeoset(HGrGeoset* geoset, uint32_t* changed) {
        float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        uint16_t indices[3] = {0, 1, 2};
        // The slot may still hold the geoset from an earlier rebuild of the same overlay, so it is
        // closed before being replaced.
        HandleCloseIfSet(*geoset);
        *geoset = GrGeosetCreate(3, 1, vertices, 3, indices, 0);
        *changed = 1;
    }
    static void Disc(MapRecord*, float x, float y, float radius, HGrGeoset* geoset, uint32_t*, uint32_t* changed) {
        ++discs;
        shapes.push_back({x, y, radius});
        NewGeoset(geoset, changed);
    }
    static void Quad(MapRecord*, const float corners[4][2], HGrGeoset* geoset, uint32_t*, uint32_t* changed) {
        ++quads;
        std::vector<float> s;
        for (int i = 0; i < 4; ++i)
            s.insert(s.end(), {corners[i][0], corners[i][1]});
        shapes.push_back(s);
        NewGeoset(geoset, changed);
    }
    static constexpr MapOverlayDecalBuilders kBuilders = {Disc, Quad, nullptr};
};

class MapOverlayTest : public MapSmallChunkTest {
protected:
    MapRecord* map = nullptr;
    HGrTexture texture = nullptr;
    Array<HGrModel> list{8};

    void SetUp() override {
        MapSmallChunkTest::SetUp();
        const MapSize size = {6144, 6144};
        map = MapCreateDefault(kMapContextClient, &size, &progress);
        MapSetCurrent(map);
        texture = GrTextureCreateWhiteDxt1(0);
        DecalRecorder::discs = DecalRecorder::quads = 0;
        DecalRecorder::shapes.clear();
        MapOverlaySetDecalBuilders(&DecalRecorder::kBuilders);
    }
    // Steps run in the reverse order of SetUp: the builders are removed first, so destroying the
    // map cannot call back into the recorder.
    void TearDown() override {
        MapOverlaySetDecalBuilders(nullptr);
        HandleClose(texture);
        MapSetCurrent(nullptr);  // destroys the map
        MapSmallChunkTest::TearDown();
    }
    // The list is cleared first so each check sees only this call's models; every time step is
    // added to the list's time, which drives spin and pulse.
    void Render(float timeStep = 0.1f) {
        list.Clear();
        MapOverlayRenderAll(map, timeStep, &list);
    }
    // The default direction (0, 1) leaves a shape unrotated: with dx = 0 and dy = 1, a point (u,
    // v) lands at (x + u, y + v).
    static void Place(HMapOverlay overlay, float x, float y, float dx = 0, float dy = 1) {
        const MapPlanePos position = {x, y, 0, nullptr};
        const float direction[2] = {dx, dy};
        MapOverlaySetPosition(overlay, position, direction);
    }
};

// A radius below 1, including 0, becomes 1; extents run from -radius to +radius, and the texture
// scale is 0.5 / radius, e.g. 4 gives 0.125.
TEST_F(MapOverlayTest, CircleRadiusBelowOneBecomesOne) {
    static const struct {
        float asked, radius, scale;
    } kCases[] = {{0.5f, 1, 0.5f}, {0, 1, 0.5f}, {1, 1, 0.5f}, {4, 4, 0.125f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.asked);
        HMapOverlay overlay = MapOverlayCreateCircle(c.asked, 1, &texture, nullptr);
        ASSERT_NE(nullptr, overlay);
        float radius = 0, extents[4], scale[2];
        uint32_t flags = 0;
        MapOverlayTestGetShape(overlay, &radius, extents, scale, &flags);
        EXPECT_EQ(c.radius, radius);
        EXPECT_EQ(-c.radius, extents[0]);
        EXPECT_EQ(c.radius, extents[3]);
        EXPECT_EQ(c.scale, scale[0]);
        EXPECT_EQ(c.scale, scale[1]);
        EXPECT_EQ(1u, flags);  // a circle, not yet changed
        HandleClose(overlay);
    }
}

// Each side grows to at least one unit from its minimum, so {0, 0, 0.5, 0.25} becomes {0, 0, 1,
// 1}. The radius is half the diagonal: sqrt(2 * 2 + 1 * 1) = 2.236 for the 4 by 2 rectangle. The
// scale is 1 / width and -1 / height: 0.25 and -0.5 there.
TEST_F(MapOverlayTest, RectangleIsWidenedToOneUnit) {
    static const struct {
        float rect[4];
        float extents[4];
        float radius, sx, sy;
    } kCases[] = {
        {{0, 0, 0.5f, 0.25f}, {0, 0, 1, 1}, 0.70710677f, 1, -1},
        {{-2, -1, 2, 1}, {-2, -1, 2, 1}, 2.236068f, 0.25f, -0.5f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rect[2]);
        HMapOverlay overlay = MapOverlayCreateRect(c.rect, 1, &texture, nullptr);
        float radius = 0, extents[4], scale[2];
        // Starting at 9 shows that the call really writes the 0 a rectangle reports.
        uint32_t flags = 9;
        MapOverlayTestGetShape(overlay, &radius, extents, scale, &flags);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.extents[i], extents[i]) << i;
        EXPECT_FLOAT_EQ(c.radius, radius);
        EXPECT_EQ(c.sx, scale[0]);
        EXPECT_EQ(c.sy, scale[1]);
        EXPECT_EQ(0u, flags);
        HandleClose(overlay);
    }
}

// A placed overlay's disc is rebuilt only when its position or direction changes or when
// map->overlaysDirty is set, and rendering clears that flag. An overlay that has not been placed
// is neither built nor drawn.
TEST_F(MapOverlayTest, SamePositionTwiceRebuildsOnce) {
    HMapOverlay overlay = MapOverlayCreateCircle(3, 1, &texture, nullptr);
    Render();
    EXPECT_EQ(0u, DecalRecorder::discs);  // not placed yet
    EXPECT_TRUE(list.Empty());
    Place(overlay, 100, 200);
    Render();
    EXPECT_EQ(1u, DecalRecorder::discs);
    ASSERT_EQ(1u, list.Count());
    // The model that is drawn is the overlay's own.
    EXPECT_EQ(MapOverlayTestGetModel(overlay), list[0]);
    EXPECT_EQ((std::vector<float>{100, 200, 3}), DecalRecorder::shapes[0]);
    Place(overlay, 100, 200);
    Render();
    Render();
    EXPECT_EQ(1u, DecalRecorder::discs);
    EXPECT_EQ(1u, list.Count());  // still drawn
    Place(overlay, 100, 200, 1, 0);  // a new direction
    Render();
    EXPECT_EQ(2u, DecalRecorder::discs);
    map->overlaysDirty = 1;  // the camera moved
    Render();
    EXPECT_EQ(3u, DecalRecorder::discs);
    EXPECT_EQ(0u, map->overlaysDirty);
    HandleClose(overlay);
}

// An alpha of 0 skips both the rebuild and the draw. A hidden overlay is skipped even after a move
// and a dirty map, and showing it again costs one rebuild.
TEST_F(MapOverlayTest, ClearOrHiddenIsNeitherRebuiltNorDrawn) {
    HMapOverlay overlay = MapOverlayCreateCircle(3, 1, &texture, nullptr);
    Place(overlay, 10, 10);
    MapOverlaySetAlpha(overlay, 0);
    Render();
    EXPECT_EQ(0u, DecalRecorder::discs);
    EXPECT_TRUE(list.Empty());
    MapOverlaySetAlpha(overlay, 255);
    Render();
    EXPECT_EQ(1u, DecalRecorder::discs);
    EXPECT_EQ(1u, list.Count());
    MapOverlayHide(overlay);
    Place(overlay, 20, 20);
    map->overlaysDirty = 1;
    Render();
    // The count stays at 1: while hidden, neither the new position nor the dirty flag leads to a
    // rebuild.
    EXPECT_EQ(1u, DecalRecorder::discs);
    EXPECT_TRUE(list.Empty());
    MapOverlayShow(overlay);
    Render();
    EXPECT_EQ(2u, DecalRecorder::discs);
    EXPECT_EQ(1u, list.Count());
    HandleClose(overlay);
}

// Extent corners in the order (minX, minY), (minX, maxY), (maxX, maxY),
// (maxX, minY), each (u, v) placed at (x + dy u - dx v, y + dx u + dy v).
TEST_F(MapOverlayTest, RectangleCornersTurnWithTheDirection) {
    const float rect[4] = {-2, -1, 2, 1};
    HMapOverlay overlay = MapOverlayCreateRect(rect, 1, &texture, nullptr);
    static const struct {
        float dx, dy;
        std::vector<float> corners;
    } kCases[] = {
        {0, 1, {98, 199, 98, 201, 102, 201, 102, 199}},
        {1, 0, {101, 198, 99, 198, 99, 202, 101, 202}},
        {0, -1, {102, 201, 102, 199, 98, 199, 98, 201}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dx);
        DecalRecorder::shapes.clear();
        // For dx = 1 and dy = 0, corner (-2, -1) goes to (100 + 0 * -2 - 1 * -1, 200 + 1 * -2 + 0
        // * -1) = (101, 198), the first pair of the second case.
        Place(overlay, 100, 200, c.dx, c.dy);
        Render();
        ASSERT_EQ(1u, DecalRecorder::shapes.size());
        EXPECT_EQ(c.corners, DecalRecorder::shapes[0]);
    }
    // Each direction differs from the one before it, so each of the three places rebuilds. A
    // rectangle only ever asks for a quad.
    EXPECT_EQ(3u, DecalRecorder::quads);
    EXPECT_EQ(0u, DecalRecorder::discs);
    HandleClose(overlay);
}

// An unrotated circle of radius 1 at (10, 20): the texture transform takes
// world points to the centre (-10, -20), scales by 0.5 / radius about 0.5.
TEST_F(MapOverlayTest, TextureTransformCentresTheTexture) {
    // The temporary vector lives until the end of the full expression, so data() stays valid for
    // the call. Each of the two layers gets its own transform record.
    HMapOverlay overlay = MapOverlayCreateCircle(1, 2, std::vector<HGrTexture>{texture, texture}.data(), nullptr);
    Place(overlay, 10, 20);
    Render();
    HGrModel model = MapOverlayTestGetModel(overlay);
    ASSERT_NE(nullptr, model);
    uint32_t count = 0;
    const GrXform* records = nullptr;
    GrModelGetTextureTransforms(GrModelFromHandle(model), &count, &records);
    ASSERT_EQ(2u, count);
    for (uint32_t layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE(layer);
        // With radius 1 the scale is 0.5 / 1 = 0.5, and the x offset is 0.5 * -10 + 0.5 * (1 -
        // 0.5) = -4.75.
        EXPECT_FLOAT_EQ(0.5f, records[layer].m[0][0]);
        EXPECT_FLOAT_EQ(0.5f, records[layer].m[1][1]);
        EXPECT_FLOAT_EQ(0, records[layer].m[0][1]);
        EXPECT_FLOAT_EQ(0.5f * -10 + 0.25f, records[layer].m[0][3]);
        EXPECT_FLOAT_EQ(0.5f * -20 + 0.25f, records[layer].m[1][3]);
    }
    // A texture scale of 0.5 doubles the texture's size on the ground.
    MapOverlaySetTextureScale(overlay, 0.5f);
    Render();
    GrModelGetTextureTransforms(GrModelFromHandle(MapOverlayTestGetModel(overlay)), &count, &records);
    ASSERT_EQ(2u, count);
    // Layer 0's 0.5 becomes 1.0 when the texture scale is 0.5.
    EXPECT_FLOAT_EQ(1.0f, records[0].m[0][0]);
    HandleClose(overlay);
}

// MapOverlayGetTexture returns a new handle on the texture object now in the layer, and the caller
// closes it. After both handles are closed, the overlay still renders.
TEST_F(MapOverlayTest, TexturesAreReplacedAndHandedOut) {
    HMapOverlay overlay = MapOverlayCreateCircle(2, 1, &texture, nullptr);
    HGrTexture other = GrTextureCreateWhiteDxt1(0);
    MapOverlaySetTexture(overlay, 0, other);
    HGrTexture got = MapOverlayGetTexture(overlay, 0);
    ASSERT_NE(nullptr, got);
    EXPECT_NE(other, got);  // a handle of its own
    // The key selects texture objects, so the comparisons look at the objects behind the handles
    // rather than at the handles.
    const uint32_t key = HandleKey('g', 'r', 't', 'x');
    EXPECT_EQ(HandleGetObject(other, key), HandleGetObject(got, key));
    EXPECT_NE(HandleGetObject(texture, key), HandleGetObject(got, key));
    HandleClose(got);
    HandleClose(other);
    Place(overlay, 5, 5);
    Render();
    EXPECT_EQ(1u, list.Count());
    HandleClose(overlay);
}

// A closed overlay drops out of the next render. An open one survives its map being destroyed but
// loses its model, and it can still be closed afterwards.
TEST_F(MapOverlayTest, OverlaysOutliveTheMapUntilClosed) {
    HMapOverlay a = MapOverlayCreateCircle(2, 1, &texture, nullptr);
    HMapOverlay b = MapOverlayCreateCircle(2, 1, &texture, nullptr);
    Place(a, 1, 1);
    Place(b, 2, 2);
    HandleClose(a);
    Render();
    EXPECT_EQ(1u, list.Count());
    EXPECT_EQ(MapOverlayTestGetModel(b), list[0]);
    MapSetCurrent(nullptr);  // destroys the map
    const MapSize size = {6144, 6144};
    map = MapCreateDefault(kMapContextClient, &size, &progress);
    MapSetCurrent(map);
    // The model went with the old map; the new map has not rebuilt it because b was never placed
    // on it.
    EXPECT_EQ(nullptr, MapOverlayTestGetModel(b));
    HandleClose(b);
    Render();
    EXPECT_TRUE(list.Empty());
}

using MapOverlayDeathTest = MapOverlayTest;

// A pulse amount of 1 is accepted, while 0 and 1.5 stop the process with a message naming
// MapOverlay.cpp.
TEST_F(MapOverlayDeathTest, PulseAmountOutsideItsRangeIsABug) {
    // Layer 0 is created with flag 1; the single-element vector lives through the call.
    HMapOverlay overlay = MapOverlayCreateCircle(2, 1, &texture, std::vector<uint32_t>{1}.data());
    const MapOverlayParam fine[1] = {{0, kMapOverlayPulseAmount, 1}};
    MapOverlaySetLayerParams(overlay, 1, fine);
    for (float amount : {0.0f, 1.5f}) {
        SCOPED_TRACE(amount);
        const MapOverlayParam bad[1] = {{0, kMapOverlayPulseAmount, amount}};
        EXPECT_DEATH(MapOverlaySetLayerParams(overlay, 1, bad), "MapOverlay.cpp");
    }
    HandleClose(overlay);
}

// The layers' own motion at the list's time (the sum of the time steps):
// a spin of pi/2 per second turns the texture from the direction (1, 0) at
// time 0; a scale pulse of amount 0.5 at 0.25 Hz multiplies the scale by
// 2 / (2 - (cos(t x 0.25 x 2 pi) + 1) x 0.5).
TEST_F(MapOverlayTest, SpinAndScalePulseMoveTheTexture) {
    const HGrTexture textures[2] = {texture, texture};
    const uint32_t flags[2] = {kMapOverlaySpin, kMapOverlayPulseScale};
    HMapOverlay overlay = MapOverlayCreateCircle(1, 2, textures, flags);
    const MapOverlayParam params[4] = {{0, kMapOverlaySpinSpeed, 1.5707964f},
                                       {1, kMapOverlayScaleAmount, 0.5f},
                                       {1, kMapOverlayScaleFrequency, 0.25f},
                                       {1, kMapOverlayScalePhase, 0}};
    MapOverlaySetLayerParams(overlay, 4, params);
    Place(overlay, 0, 0);
    static const struct {
        float step;
        float spin[2][2];  // rows 0 and 1, columns 0 and 1, of layer 0
        float scale;       // layer 1's x scale
    } kCases[] = {
        {1, {{0.5f, 0}, {0, 0.5f}}, 0.5f * 2 / 1.5f},    // t = 1: angle pi/2, cos(pi/2) = 0
        {1, {{0, 0.5f}, {-0.5f, 0}}, 0.5f * 2 / 2.0f},   // t = 2: angle pi, cos(pi) = -1
        {1, {{-0.5f, 0}, {0, -0.5f}}, 0.5f * 2 / 1.5f},  // t = 3
    };
    for (const auto& c : kCases) {
        // Time accumulates across the cases, so each case sees t = 1, 2 and 3. Layer 1's base
        // scale of 0.5 comes from radius 1, so at t = 2, where the cosine is -1, it is 0.5 * 2 /
        // (2 - 0) = 0.5.
        Render(c.step);
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        HGrModel model = MapOverlayTestGetModel(overlay);
        ASSERT_NE(nullptr, model);
        uint32_t count = 0;
        const GrXform* records = nullptr;
        GrModelGetTextureTransforms(GrModelFromHandle(model), &count, &records);
        ASSERT_EQ(2u, count);
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(c.spin[r][k], records[0].m[r][k], 1e-5) << r << k;
        EXPECT_NEAR(c.scale, records[1].m[0][0], 1e-5);
        EXPECT_NEAR(c.scale, records[1].m[1][1], 1e-5);
    }
    HandleClose(overlay);
}
