#include "GrBuild.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "MapScreenFixture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The default map (flat terrain, 2 x 2 chunks) drawn through the map's
// frame on Wine's Direct3D: an update, the reflection pass, the main pass,
// and a render into a texture shown on a screen-wide quad. The frames are
// saved beside the test as PNG files to be looked at. The terrain is drawn
// in view mode 3 (its own texture, unshaded): the shading of the plain
// mode comes from the environment's lighting, which this map has none of.
// A render into a texture clears to its pass's fog colour, and to opaque
// black when the pass gives none.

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

    // Shown on a quad over the whole screen.
    GrTransformPush(kGrTransformProjection);
    GrTransformPush(kGrTransformView);
    const float screen[4] = {0, 0, float(kWidth), float(kHeight)};
    GrTransformIdentity(kGrTransformProjection);
    GrTransformOrtho(kGrTransformProjection, screen, 1);
    GrTransformIdentity(kGrTransformView);
    const uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &target2, &op, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(material);
    HGrModel quad = GrBuildQuadModel(0, 0, float(kWidth), float(kHeight), 1, 0.5f, material);
    ASSERT_TRUE(quad);
    GrModelSetTransform(quad, 0);
    GrModelAttachCurrentView(quad);
    GrTransformPop(kGrTransformView, 1);
    GrTransformPop(kGrTransformProjection, 1);
    Array<HGrModel> one{1};
    one.Add(quad);
    const std::vector<uint32_t> shown = Draw(one, "MapScreenToTexture");
    HandleClose(quad);
    HandleClose(material);
    HandleClose(target2);
    // Above the horizon the texture kept its clear colour, opaque black;
    // below it the ground.
    EXPECT_EQ(0xFF000000u, At(shown, kWidth / 2, 4));
    EXPECT_LT(200.0f, Luminance(At(shown, kWidth / 2, kHeight - 4)));
}
