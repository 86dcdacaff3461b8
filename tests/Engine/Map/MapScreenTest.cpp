#include "Env.h"
#include "EnvSky.h"
#include "GrBuild.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTex.h"
#include "MapScreenFixture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

// The default map (flat terrain, 2 x 2 chunks) drawn through the map's
// frame on Wine's Direct3D: an update, the reflection pass, the main pass,
// and a render into a texture shown on a screen-wide quad. The frames are
// saved beside the test as PNG files to be looked at. The terrain is drawn
// in view mode 3 (its own texture, unshaded): the shading of the plain
// mode comes from the environment's lighting, which this map has none of.
// A render into a texture clears to its pass's fog colour, opaque black
// for a map without an environment.

namespace {

constexpr uint32_t kWidth = kMapScreenWidth, kHeight = kMapScreenHeight;
constexpr uint32_t kMagenta = kMapScreenClear;

float Luminance(uint32_t p) {
    return 0.299f * float(p >> 16 & 0xFF) + 0.587f * float(p >> 8 & 0xFF) + 0.114f * float(p & 0xFF);
}

class MapScreen : public MapScreenFixture {
protected:
    void SetUp() override {
        MapScreenFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        ASSERT_NO_FATAL_FAILURE(CreateMap());
        StartFrame(3);
    }
};

}  // namespace

TEST_F(MapScreen, FlatTerrainThroughTheFramePasses) {
    const float* rect = map->params.rect;
    const float cx = 0.5f * (rect[0] + rect[2]), cy = 0.5f * (rect[1] + rect[3]);
    static const float kUp[3] = {0, 0, -1};
    // From the south edge, looking north along the ground.
    const float eye[3] = {cx, rect[1] + 200, -700}, target[3] = {cx, cy, -100};
    float direction[3];
    for (uint32_t k = 0; k < 20 && (k == 0 || map->terrain->update.queue.total); ++k)
        MapUpdateFrame(eye, target, 0.05f, kUp, direction);
    EXPECT_EQ(0u, map->terrain->update.queue.total);
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, {0, 0, -1});
    MapRenderReflection(0, nullptr, 0.05f);
    Array<HGrModel> list{16};
    uint32_t fog = 7, colour = 0;
    MapRender(&list, nullptr, 0.05f, &fog, &colour);
    // The land lies on the water plane (no height source): water is seen,
    // and without an environment its fog colour is opaque black.
    EXPECT_EQ(1u, fog);
    EXPECT_EQ(0xFF000000u, colour);
    ASSERT_EQ(4u, list.Count());  // the four chunks
    const std::vector<uint32_t> main = Draw(list, "MapScreenMain");
    // The ground fills the lower half in its own white texture.
    for (uint32_t y = kHeight / 2; y < kHeight; y += 8)
        for (uint32_t x = 0; x < kWidth; x += 8)
            ASSERT_LT(200.0f, Luminance(At(main, x, y))) << x << "," << y;
    EXPECT_EQ(kMagenta, At(main, kWidth / 2, 2));  // the sky: nothing drawn

    // Into a texture, looking east from the west edge over the whole map
    // towards the horizon.
    HGrTexture target2 = GrTextureCreateTarget({256, 256}, 1);
    ASSERT_TRUE(target2);
    const float east[3] = {rect[0] + 100, cy, -900}, ahead[3] = {rect[2], cy, -250};
    MapRenderToTexture(east, ahead, kUp, target2);
    // The map's camera is back where it was.
    EXPECT_EQ(eye[0], map->eye[0]);
    EXPECT_EQ(eye[1], map->eye[1]);

    const std::vector<uint32_t> shown = ShowTexture(target2, "MapScreenToTexture");
    HandleClose(target2);
    // Above the horizon the texture kept its clear colour, opaque black;
    // below it the ground.
    EXPECT_EQ(0xFF000000u, At(shown, kWidth / 2, 4));
    EXPECT_LT(200.0f, Luminance(At(shown, kWidth / 2, kHeight - 4)));
}

namespace {

// Deep blue at the zenith (v = 0) to pale at the horizon (v = 1).
HGrTexture SkyGradient() {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {4, 64}, 1, nullptr);
    for (uint32_t y = 0; y < 64; ++y) {
        const uint32_t t = y * 255 / 63;
        const uint32_t colour =
            0xFF000000u | (40 + t * 150 / 255) << 16 | (70 + t * 150 / 255) << 8 | (200 + t * 50 / 255);
        for (uint32_t x = 0; x < 4; ++x)
            memcpy(image[0] + 4 * (y * 4 + x), &colour, 4);
    }
    return GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {4, 64}, 1, 0x1 | 0x10);
}

// The map as the client wires it: every module's frame operations as they
// filled the table at start-up, the terrain's heights read by the
// visibility. The environment's water is raised 300 units (above the
// default ground, which lies 100 above z = 0), so that a sea covers the
// map; the reflection detail lets the game view's own models into the
// mirror.
class MapScreenAsShipped : public MapScreenFixture {
protected:
    uint32_t reflection = 0;
    HGrMaterial red = nullptr;
    HGrModel wall = nullptr;

    bool KeepsClientWiring() const override { return true; }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        ASSERT_NO_FATAL_FAILURE(CreateMap());
        TrnRegisterVisibilityHeights();
        auto* environment = static_cast<EnvContext*>(map->environment);
        ASSERT_TRUE(environment && map->water);
        ASSERT_TRUE(environment->sky);
        EnvRecord& record = environment->defaultRegion.record;
        record.water.altitude = 300;
        record.water.waveAmplitude = 0;  // a still mirror
        // The haze begins beyond the sky's dome: the sky shows its own
        // colours. (Under the shipped haze, 5000 to 15000 units, the dome
        // would be all fog colour, the colour the texture is cleared to.)
        record.fog.start = 2 * environment->skyRadius;
        record.fog.end = 4 * environment->skyRadius;
        // The sky's first layer: a blue gradient the sky finds in its
        // texture table under the name the record gives.
        EnvNameRelease(record.sky.textures[0]);
        record.sky.textures[0] = EnvNameIntern(L"test\\skygradient");
        environment->sky->textures.Add({EnvNameIntern(L"test\\skygradient"), SkyGradient()});
        StartFrame(3);
        reflection = MapGetPreference(kMapPrefReflection);
        MapSetPreference(kMapPrefReflection, 2);
        // The game view's model: a red wall 600 wide and 800 high standing
        // in the water across the view at y = 0, from z = -300 (the water)
        // up to z = -1100.
        red = GrBuildSolidMaterialDefault(0xFFFF0000u);
        ASSERT_TRUE(red);
        wall = GrBuildQuadModel(-300, -400, 300, 400, 1, 0, red);
        ASSERT_TRUE(wall);
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrTransformTranslate(kGrTransformWorld, {0, 0, -700});
        GrTransformRotate(kGrTransformWorld, {1, 0, 0}, 1.5707964f);
        GrModelSetTransform(wall, 0);
        GrTransformPop(kGrTransformWorld, 1);
    }
    void TearDown() override {
        if (wall)
            HandleClose(wall);
        if (red)
            HandleClose(red);
        MapSetPreference(kMapPrefReflection, reflection);
        MapScreenFixture::TearDown();
    }
};

bool Reddish(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > g + 40 && r > b + 40;
}

}  // namespace

// A frame as the game view draws it: update, reflection with its models,
// main pass. The wall stands in the sea and its mirror image hangs below
// it in the water; the same frame into a texture shows sea and sky.
TEST_F(MapScreenAsShipped, MirroredReflectionAndRenderToTexture) {
    const MapFrameOps* ops = MapFrameGetOps();
    ASSERT_TRUE(ops->envRender && ops->waterRender && ops->waterRenderReflection && ops->terrainCollectModels);
    static const float kUp[3] = {0, 0, -1};
    // 3000 south of the wall, level with its middle and looking north.
    const float eye[3] = {0, -3000, -700}, target[3] = {0, 0, -700};
    float direction[3];
    std::vector<uint32_t> frame;
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t n = 0; n < 20 && (n == 0 || map->terrain->update.queue.total); ++n)
            MapUpdateFrame(eye, target, 0.05f, kUp, direction);
        MapRenderReflection(1, &wall, 0.05f);
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, {0, 0, -1});
        Array<HGrModel> list{16};
        list.Add(wall);
        uint32_t fog = 0, colour = 0;
        MapRender(&list, nullptr, 0.05f, &fog, &colour);
        EXPECT_EQ(1u, fog);  // the sea is seen
        frame = Draw(list, "MapScreenAsShipped");
        GrTexFrameWork();
    }
    // The wall's columns: x within 27 of the middle (300 at 3000 units on
    // 276 pixels of focal length). Its base meets the water 37 rows below
    // the horizon (row 120), its mirror reaches 110 rows below it.
    for (uint32_t y = 90; y < 150; y += 6) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(Reddish(At(frame, kWidth / 2, y)));
    }
    // Below the base the water shows the wall's image, and beside it not.
    for (uint32_t y = 165; y < 225; y += 6) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(Reddish(At(frame, kWidth / 2, y)));
        EXPECT_FALSE(Reddish(At(frame, kWidth / 2 - 80, y)));
        EXPECT_FALSE(Reddish(At(frame, kWidth / 2 + 80, y)));
    }

    // Into a texture from the east, looking west along the sea; the wall
    // is the game view's and stays out of it.
    HGrTexture picture = GrTextureCreateTarget({256, 256}, 1);
    ASSERT_TRUE(picture);
    const float east[3] = {2500, 0, -700}, west[3] = {0, 0, -700};
    MapRenderToTexture(east, west, kUp, picture);
    EXPECT_EQ(eye[0], map->eye[0]);
    EXPECT_EQ(eye[1], map->eye[1]);
    const std::vector<uint32_t> shown = ShowTexture(picture, "MapScreenAsShippedTexture");
    HandleClose(picture);
    // The sky's deep blue at the top, not the fog colour the texture was
    // cleared to (blue 128, green 128, red 96), and no red of the wall.
    for (uint32_t x = 8; x < kWidth; x += 24) {
        SCOPED_TRACE(x);
        const uint32_t top = At(shown, x, 4);
        EXPECT_GT(int(top & 0xFF), int(top >> 16 & 0xFF) + 60);
        for (uint32_t y = 4; y < kHeight; y += 12)
            EXPECT_FALSE(Reddish(At(shown, x, y))) << y;
    }
    // The level view puts the horizon on the middle row, and the still sea
    // below mirrors the sky above it: each row below has the colour of the
    // row as far above.
    for (uint32_t y : {4u, 30u, 60u, 100u}) {
        SCOPED_TRACE(y);
        for (uint32_t shift : {0u, 8u, 16u})
            EXPECT_NEAR(int(At(shown, kWidth / 2, y) >> shift & 0xFF),
                        int(At(shown, kWidth / 2, kHeight - 1 - y) >> shift & 0xFF), 6)
                << shift;
    }
    // Lighter towards the horizon, so the rows above are no flat colour.
    EXPECT_GT(Luminance(At(shown, kWidth / 2, 100)), Luminance(At(shown, kWidth / 2, 4)) + 20);
}

namespace {

// The map as the client wires it, its water left at the default altitude,
// below the ground: no water is seen. The haze begins beyond the sky's
// dome, so that the sky shows its own colours and the fog colour only
// what the pass clears to.
class MapScreenDry : public MapScreenFixture {
protected:
    bool KeepsClientWiring() const override { return true; }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        ASSERT_NO_FATAL_FAILURE(CreateMap());
        TrnRegisterVisibilityHeights();
        auto* environment = static_cast<EnvContext*>(map->environment);
        ASSERT_TRUE(environment && environment->sky);
        EnvRecord& record = environment->defaultRegion.record;
        record.fog.start = 2 * environment->skyRadius;
        record.fog.end = 4 * environment->skyRadius;
        StartFrame(3);
    }
};

}  // namespace

// Looking level from the middle of the map, the ground ends short of the
// horizon and the sky's dome begins at it: between them no model lies.
// The picture goes onto a screen that still shows another frame's colour
// (magenta), and none of it may stay there: the pass clears to its fog
// colour though it sees no water.
TEST_F(MapScreenDry, WhatNoModelCoversShowsTheFogColour) {
    static const float kUp[3] = {0, 0, -1};
    const float eye[3] = {0, 0, -300}, target[3] = {0, 3000, -300};
    float direction[3];
    for (uint32_t n = 0; n < 20 && (n == 0 || map->terrain->update.queue.total); ++n)
        MapUpdateFrame(eye, target, 0.05f, kUp, direction);
    EXPECT_EQ(0u, map->renderFlags & 2);  // no water seen
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, {0, 0, -1});
    const uint32_t magenta = kMagenta;
    GrDeviceClear(device, 3, &magenta);
    MapRenderToTexture(eye, target, kUp, nullptr);
    std::vector<uint32_t> pixels(kWidth * kHeight, 0x12345678);
    ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
    GrDeviceEndFrame(device);
    GrTestSaveOpaque(&pixels, "MapScreenDry.png", kWidth, kHeight);
    uint32_t stale = 0, fogColoured = 0;
    const uint32_t fog = (EnvGetFogColor(static_cast<EnvContext*>(map->environment)) | 0xFF000000u) & 0xFFF8F8F8u;
    for (uint32_t p : pixels) {
        stale += (p & 0xFFFFFF) == (kMagenta & 0xFFFFFF);
        fogColoured += ((p | 0xFF000000u) & 0xFFF8F8F8u) == fog;
    }
    EXPECT_EQ(0u, stale);
    // The band between the ground's far edge and the dome is there to see.
    EXPECT_GT(fogColoured, kWidth);
}
