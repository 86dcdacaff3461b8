#include "GmMapViewTestSupport.h"
#include "ConstMission.h"
#include "GrScreenShot.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "TestMachineLock.h"
#include <functional>
#include <map>

// The tile view drawn on Wine's Direct3D over the synthetic world: the
// left half explored, shots at detail blend 0, 0.5 and 1 and one of the
// contested world's border, saved as "GmMapView-*.png" to be looked at,
// with probes of the explored and unexplored ground.
namespace {

using namespace GmMapTest;

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr uint32_t kClear = 0x00000000u, kWhite = 0xFFFFFFFFu;

using PixelOf = std::function<uint32_t(uint32_t x, uint32_t y)>;

std::string Argb(uint32_t w, uint32_t h, const PixelOf& f) {
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels[y * w + x] = f(x, y);
    return DdsArgb8888(w, h, pixels.data());
}

uint32_t Red(uint32_t c) { return c >> 16 & 0xFF; }
uint32_t Green(uint32_t c) { return c >> 8 & 0xFF; }
uint32_t Blue(uint32_t c) { return c & 0xFF; }

class GmMapViewOnScreen : public MapTileWorld {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    GmMapView view;
    std::vector<HHandle> preloaded;
    std::vector<uint32_t> pixels;
    std::vector<ConstMission::CMap> rows = std::vector<ConstMission::CMap>(40);
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;

    HGrDevice OpenDevice() override {
        GrTestResetTransforms();
        HGrDevice d = GrTestOpenScreen(kWidth, kHeight);
        if (!d)
            return d;
        GrDeviceSetDefault(d);
        // One frame first: the back end makes its Direct3D device then, and
        // only a made device can say whether it draws a material.
        const uint32_t black = 0xFF000000u;
        GrDeviceClear(d, 3, &black);
        GrDeviceFlush(d);
        GrDeviceEndFrame(d);
        return d;
    }
    void CloseDevice(HGrDevice d) override {
        GrDeviceSetDefault(nullptr);
        GrTestCloseScreen(d);
        GrTestResetTransforms();
    }

    void SetUp() override {
        MapTileWorld::SetUp();
        // World 2 is the same small world, for the border.
        ConstWorld::CWorld world{{kWorldColumns, kWorldRows}, {1, 1}, 512, {1, 1}, {0, 0, 2048, 1024}};
        tiles.reset();
        worlds.reset();
        worlds = std::make_unique<ConstTableSwap<ConstWorld::CWorld>>(
            ConstWorldTable(), std::vector<ConstWorld::CWorld>{world, world, world});
        ConstWorld::CWorldTiles t{{level0.data(), level1.data(), level2.data()}, {8, 1, 1}};
        tiles = std::make_unique<ConstTableSwap<ConstWorld::CWorldTiles>>(
            ConstWorldTileTable(), std::vector<ConstWorld::CWorldTiles>{t, t, t});
        // The ribbon art: orange for side 0, cyan for side 1, a light
        // stripe along the outer edge.
        PutArt(265588, 64, 64, [](uint32_t, uint32_t y) { return y < 12 ? 0xFFFFE0A0u : 0xFFFF8000u; });
        PutArt(265590, 64, 64, [](uint32_t, uint32_t y) { return y < 12 ? 0xFFA0FFFFu : 0xFF00C0FFu; });
        // Decorations and overlay leave the map as it is.
        for (uint32_t id : {78881u, 78880u})
            PutArt(id, 64, 64, [](uint32_t, uint32_t) { return kClear; });
        for (uint32_t id : {72304u, 72168u})
            PutArt(id, 64, 64, [](uint32_t, uint32_t) { return 0xFF000000u; });
        PutArt(66630, 32, 32, [](uint32_t x, uint32_t y) {
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            return dx * dx + dy * dy < 150 ? kWhite : kClear;
        });
        // The marker atlas: a yellow ring on the left, a red wedge on the right.
        PutArt(111829, 128, 64, [](uint32_t x, uint32_t y) {
            const float dx = float(x % 64) - 31.5f, dy = float(y) - 31.5f, d = std::sqrt(dx * dx + dy * dy);
            if (x < 64)
                return d > 18 && d < 28 ? 0xFFFFE000u : kClear;
            return x % 64 > 8 && 2 * (y > 32 ? y - 32 : 32 - y) < (x % 64) - 8 ? 0xFFFF2020u : kClear;
        });
        for (uint32_t id : {kLevel1File, kLevel2File, kLookupFile, 265588u, 265590u, 78881u, 78880u, 72304u, 72168u,
                            66630u, 111829u})
            for (uint32_t flags : {0u, 0x20u}) {
                HHandle texture = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(texture);
                preloaded.push_back(texture);
            }
        // The left half explored (cells 0 to 31 of 64).
        ExploreRect(0, 0, 32, kGridHeight);
    }
    void TearDown() override {
        view.Destroy();
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        maps.reset();
        MapTileWorld::TearDown();
    }
    void PutArt(uint32_t id, uint32_t w, uint32_t h, const PixelOf& f) { Put(id, 0, Argb(w, h, f)); }

    // The whole world on the screen's upper two thirds: 2 units a pixel.
    void Frame(const std::string& png, float dt = 0.02f) {
        view.SetViewRect(0, 0, 2048, 1536);
        view.ExtendFrame(0, 0, 2048, 1536);
        view.Update(dt);
        const uint32_t black = 0xFF000000u;
        GrDeviceClear(device, 3, &black);
        view.Draw();
        view.DrawMarker();
        GrDeviceFlush(device);
        pixels.assign(kWidth * kHeight, 0);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
        std::vector<uint32_t> opaque = pixels;
        GrTestSaveOpaque(&opaque, png, kWidth, kHeight);
    }
    // The pixel over world-map point (x, y): rows run down from the top.
    uint32_t At(float x, float y) const { return pixels[uint32_t(y / 2) * kWidth + uint32_t(x / 2)] & 0xFFFFFF; }
    void Open(uint32_t world, float z) {
        view.Create(world, true);
        view.SetOpacity(1);
        view.SetDetailBlend(z);
    }
};

TEST_F(GmMapViewOnScreen, ExploredGroundShowsAtEveryBlend) {
    Open(0, 1);
    const float p[2] = {kMapNoPosition, kMapNoPosition}, q[2] = {700, 300};
    view.SetMapRect(0, 0, 1024, 1024);
    view.SetPlayerPosition(300, 300);
    view.SetQuestMarkers(3, p, q);
    Frame("GmMapView-Detail.png");
    // Explored detail is the tiles' green; unexplored is dark.
    const uint32_t explored = At(600, 400), unexplored = At(1400, 400);
    EXPECT_GT(Green(explored), 150u) << std::hex << explored;
    EXPECT_LT(Green(unexplored), 60u) << std::hex << unexplored;
    // Tile (3, 1) has no file: the backdrop shows.
    EXPECT_LT(Green(At(1800, 800)), 60u);

    view.SetDetailBlend(0);
    Frame("GmMapView-Level2.png");
    const uint32_t level2 = At(600, 400), backdrop = At(1400, 400);
    EXPECT_GT(Blue(level2), 150u) << std::hex << level2;
    EXPECT_LT(Green(level2), 100u) << std::hex << level2;
    EXPECT_LT(Blue(backdrop), 90u) << std::hex << backdrop;

    view.SetDetailBlend(0.5f);
    Frame("GmMapView-Half.png");
    const uint32_t half = At(600, 400);
    // Between the two: greener than level 2, bluer than the tiles.
    EXPECT_GT(Green(half), Green(level2) + 20) << std::hex << half;
    EXPECT_GT(Blue(half), Blue(explored) + 20) << std::hex << half;
    EXPECT_LT(Green(At(1400, 400)), 60u);
    // The frame darkens what lies beyond the world's edge.
    EXPECT_LT(Green(At(600, 1300)) + Blue(At(600, 1300)), 20u);
}

TEST_F(GmMapViewOnScreen, ALateTileFadesIn) {
    Open(0, 1);
    ExploreRect(0, 0, kGridWidth, kGridHeight);
    view.SetViewRect(0, 0, 500, 500);  // tiles 0 and 1 at once
    view.SetViewRect(0, 0, 2048, 1536);
    const MapTile* late = view.Tiles().Find({2, 0});
    ASSERT_NE(nullptr, late);
    EXPECT_NE(nullptr, late->file);
    EXPECT_EQ(nullptr, late->model);
    ASSERT_TRUE(ReadDone(late));
    Frame("GmMapView-LateTile0.png", 0.0f);  // loaded in this frame's update
    Frame("GmMapView-LateTile1.png", 0.1f);
    const uint32_t fading = At(1200, 200), shown = At(600, 200);
    // 0.1 s of 0.25: partly there.
    EXPECT_GT(Green(fading), 20u) << std::hex << fading;
    EXPECT_LT(Green(fading) + 30, Green(shown)) << std::hex << fading << " " << shown;
    Frame("GmMapView-LateTile2.png", 0.2f);
    EXPECT_NEAR(double(Green(shown)), double(Green(At(1200, 200))), 6.0);
}

TEST_F(GmMapViewOnScreen, TheBorderOfTheContestedWorld) {
    auto held = [&](uint32_t map, uint32_t x, uint32_t y, uint32_t side) {
        rows[map].world = 2, rows[map].worldX = x, rows[map].worldY = y, rows[map].words28[1] = side;
        rows[map].standsFor = kMapNone;
    };
    for (ConstMission::CMap& r : rows)
        r.world = 9;
    held(10, 700, 400, 0);
    held(11, 650, 560, 0);
    held(12, 790, 430, 1);
    held(13, 760, 600, 1);
    maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), rows);
    Open(2, 1);
    ASSERT_EQ(2u, view.FrontierModels()->Count());
    Frame("GmMapView-Border.png");
    // Each side's ribbon lies on its own ground beside the line between
    // the two sides (about x 745 at y 420 and 705 at y 580).
    uint32_t orange = 0, cyan = 0;
    for (float y = 380; y < 640; y += 2)
        for (float x = 600; x < 850; x += 2) {
            const uint32_t c = At(x, y);
            if (Red(c) > 200 && Blue(c) < 120 && Green(c) > 100)
                ++orange;
            if (Blue(c) > 200 && Red(c) < 120)
                ++cyan;
        }
    EXPECT_GT(orange, 50u);
    EXPECT_GT(cyan, 50u);
}

}  // namespace
