#include "GrBuild.h"
#include "GrImage.h"
#include "GrTex2d.h"
#include "MapOverlay.h"
#include "MapScreenFixture.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

// Map overlays laid on the default map's flat ground, drawn through the
// map's frame on Wine's Direct3D over a green sheet that lies on the
// ground (the default ground is white, which would hide a white decal). An overlay reads back in its
// look where it lies and the ground keeps its own colour around it. The
// frames are saved beside the test as PNG files to be looked at.

namespace {

constexpr uint32_t kCentreX = kMapScreenWidth / 2, kCentreY = kMapScreenHeight / 2;
constexpr uint32_t kGround = 0xFF40A040;  // the sheet's colour: mid green

// The screen column of the ground point d units east of the one looked at,
// 721 units away (400 south, 600 up) under the frame's field of view of
// 1.05 radians across the width.
uint32_t ScreenX(float d) {
    const float half = kMapScreenWidth / 2.0f;
    return uint32_t(std::lround(half + d / 721.11f / std::tan(0.525f) * half));
}

uint32_t Channel(uint32_t pixel, int shift) { return pixel >> shift & 0xFF; }

// The three channels of a read-back pixel, as (red, green, blue).
struct Rgb {
    int r, g, b;
};
Rgb Split(uint32_t p) { return {int(Channel(p, 16)), int(Channel(p, 8)), int(Channel(p, 0))}; }

class MapOverlayScreen : public MapScreenFixture {
protected:
    HGrTexture spot = nullptr;
    HMapOverlay overlay = nullptr;

    void RegisterFrameOps() override {
        MapScreenFixture::RegisterFrameOps();
        MapFrameGetOps()->overlaysRenderAll = MapOverlayRenderAll;
    }
    void SetUp() override {
        MapScreenFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        ASSERT_NO_FATAL_FAILURE(CreateMap());
        StartFrame(3);
        ASSERT_TRUE(LaySheet(kGround));
    }
    void TearDown() override {
        HandleCloseIfSet(overlay);
        HandleCloseIfSet(spot);
        overlay = spot = nullptr;
        MapScreenFixture::TearDown();
        MapVisClearAll();
    }

    // A disc of the colour given, opaque within 0.8 of the radius and clear
    // black beyond (which neither a blend by alpha nor a darkening shows): a texture laid anywhere but where it belongs leaves the ground
    // bare at the overlay's centre, and one laid too large covers the ring
    // between 0.8 and 1 of the radius.
    static HGrTexture Spot(uint32_t colour) {
        constexpr uint32_t kSide = 32;
        ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {kSide, kSide}, 1, nullptr);
        auto* texels = reinterpret_cast<uint32_t*>(image[0]);
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                const float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
                texels[y * kSide + x] = std::sqrt(dx * dx + dy * dy) < 0.8f ? colour : 0;
            }
        }
        HGrTexture t = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {kSide, kSide}, 1, 0x10 | 0x80);
        GrImageFree(image);
        return t;
    }

    // One frame looking down at (x, y) on the ground from the south: the
    // point is at the screen's centre. Saved as name.png.
    std::vector<uint32_t> Frame(float x, float y, const char* name) {
        static const float kUp[3] = {0, 0, -1};
        const float eye[3] = {x, y - 400, kMapScreenGroundZ - 600}, target[3] = {x, y, kMapScreenGroundZ};
        float direction[3];
        for (uint32_t k = 0; k < 20 && (k == 0 || map->terrain->update.queue.total); ++k)
            MapUpdateFrame(eye, target, 0.05f, kUp, direction);
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                          {0, 0, -1});
        Array<HGrModel> list{16};
        uint32_t fog = 0, colour = 0;
        MapRender(&list, nullptr, 0.05f, &fog, &colour);
        list.Add(sheet);
        GrModelsAttachCurrentView(list.Count(), list.Data());
        return Draw(list, name);
    }
};

struct OverlayCase {
    const char* name;
    float x, y;           // the overlay's place on the ground
    bool circle;          // else a 200 x 200 rectangle about it
    float direction[2];   // the overlay's turn
    uint32_t layerFlags;  // of its one layer
    uint32_t texel;       // the disc's colour in the texture
    uint8_t colour[4];    // the overlay's colour
    Rgb expected;         // at the overlay's centre; -1 = the ground's own
};

}  // namespace

// A plain layer shows its texture as it is (the overlay's colour does not
// reach it); a tinted layer (additive flag) multiplies a white texture by
// the overlay's colour; a darkening layer (additive with stage flag 8, the
// agents' shadows) scales the ground by one less the tinted texture.
TEST_F(MapOverlayScreen, OverlayShowsWhereItLiesAndNowhereElse) {
    const Rgb ground = Split(kGround);
    const OverlayCase cases[] = {
        {"MapOverlayScreenPlain", 0, 0, true, {0, 1}, 0, 0xFFFF0000u, {0, 0, 255, 255}, {255, 0, 0}},
        {"MapOverlayScreenTinted", 1500, -900, true, {0, 1}, kMapOverlayAdditive, 0xFFFFFFFFu, {0, 0, 255, 255},
         {0, 0, 255}},
        {"MapOverlayScreenDarkening", -800, 1200, true, {0, 1}, kMapOverlayAdditive | kMapOverlayStageFlag8,
         0xFFFFFFFFu, {128, 128, 128, 255}, {ground.r / 2, ground.g / 2, ground.b / 2}},
        {"MapOverlayScreenRectTurned", -1200, 700, false, {0.6f, 0.8f}, 0, 0xFF00FFFFu, {255, 255, 255, 255},
         {0, 255, 255}},
    };
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> bare = Frame(c.x, c.y, "MapOverlayScreenBare");
        const float rect[4] = {-100, -100, 100, 100};
        spot = Spot(c.texel);
        ASSERT_TRUE(spot);
        overlay = c.circle ? MapOverlayCreateCircle(100, 1, &spot, &c.layerFlags)
                           : MapOverlayCreateRect(rect, 1, &spot, &c.layerFlags);
        ASSERT_TRUE(overlay);
        MapOverlaySetColor(overlay, c.colour);
        MapOverlaySetPosition(overlay, {c.x, c.y, 0, 0}, c.direction);
        const std::vector<uint32_t> drawn = Frame(c.x, c.y, c.name);
        ASSERT_TRUE(MapOverlayTestGetModel(overlay));

        // The bare ground at the centre is the tint.
        const Rgb before = Split(At(bare, kCentreX, kCentreY));
        EXPECT_NEAR(ground.r, before.r, 12);
        EXPECT_NEAR(ground.g, before.g, 12);
        EXPECT_NEAR(ground.b, before.b, 12);
        // At the overlay's place: its look.
        const Rgb mid = Split(At(drawn, kCentreX, kCentreY));
        EXPECT_NEAR(c.expected.r, mid.r, 12) << std::hex << At(drawn, kCentreX, kCentreY);
        EXPECT_NEAR(c.expected.g, mid.g, 12) << std::hex << At(drawn, kCentreX, kCentreY);
        EXPECT_NEAR(c.expected.b, mid.b, 12) << std::hex << At(drawn, kCentreX, kCentreY);
        // Along the screen's row through it (the camera looks north, so
        // the row runs along the ground's x): 60 units to either side is
        // still within the disc, 95 units is in the texture's clear ring.
        for (float d : {-60.0f, 60.0f}) {
            const uint32_t inside = At(drawn, ScreenX(d), kCentreY);
            EXPECT_NEAR(c.expected.r, Split(inside).r, 12) << d << ": " << std::hex << inside;
            EXPECT_NEAR(c.expected.g, Split(inside).g, 12) << d << ": " << std::hex << inside;
            EXPECT_NEAR(c.expected.b, Split(inside).b, 12) << d << ": " << std::hex << inside;
        }
        for (float d : {-95.0f, 95.0f})
            EXPECT_EQ(At(bare, ScreenX(d), kCentreY), At(drawn, ScreenX(d), kCentreY)) << d;
        // Far from it, near the screen's corners: the ground as it was.
        for (uint32_t y : {10u, kMapScreenHeight - 10})
            for (uint32_t x : {10u, kMapScreenWidth - 10})
                EXPECT_EQ(At(bare, x, y), At(drawn, x, y)) << x << ", " << y;
        HandleClose(overlay);
        HandleClose(spot);
        overlay = nullptr;
        spot = nullptr;
    }
}
