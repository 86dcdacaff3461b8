#include "CompassTestSupport.h"
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ConstWorld.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include <functional>
#include <map>
#include <string>
#include <vector>

// The compass drawn on Wine's Direct3D over a fixture world tile and
// one-colour art, saved as "CompassOnScreen.png" to be looked at, with
// checks of where the ground, the dots and the arrow show.
namespace {

using namespace CtlTest;
using CompassTest::g_world;

constexpr uint32_t kClear = 0;
constexpr uint32_t kGreen = 0xFF20A020u, kBrown = 0xFF906020u, kWhite = 0xFFFFFFFFu, kBlue = 0xFF102060u;
constexpr float kTexel = 96;

using PixelOf = std::function<uint32_t(uint32_t x, uint32_t y)>;

std::string Texture(uint32_t w, uint32_t h, const PixelOf& f) {
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels[y * w + x] = f(x, y);
    return DdsArgb8888(w, h, pixels.data());
}

// A 512 x 512 DXT1 tile of solid blocks: west of texel column 128 green,
// east brown, and a white band north of the middle (rows 96 to 111).
CompassTest::Image Tile() {
    CompassTest::Image image = {{512, 512}, IMG_FORMAT_DXT1, {}};
    for (uint32_t by = 0; by < 128; ++by)
        for (uint32_t bx = 0; bx < 128; ++bx) {
            uint32_t colour = by >= 24 && by < 28 ? kWhite : bx < 32 ? kGreen : kBrown;
            uint32_t part[2];
            ImgDxtSolidBlock(part, colour, false);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(part);
            image.bytes.insert(image.bytes.end(), b, b + 8);
        }
    return image;
}

class CompassOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::vector<ConstMission::CMap> maps;
    std::optional<ConstTableSwap<ConstMission::CMap>> mapRows;
    std::optional<ConstTableSwap<ConstWorld::CWorld>> worlds;
    std::optional<ConstTableSwap<ConstWorld::CWorldTiles>> tiles;
    HFrame compass = 0;
    std::map<uint32_t, std::string> textures;
    static inline const wchar_t* const kTileNames[1] = {L"W0T00"};

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"CompassOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        PutTextures();
        CtlScreen::SetUp();
        for (auto& [id, bytes] : textures) {
            HHandle t = GrTextureLoad(CompassTest::Name(id).c_str(), 0x30);
            GrTextureMakeReady(t);
            preloaded.push_back(t);
            for (uint32_t flags : {16u, 32u}) {
                HHandle shared = GrTextureLoad(CompassTest::Name(id).c_str(), flags);
                GrTextureMakeReady(shared);
                preloaded.push_back(shared);
            }
        }
        g_world = CompassTest::World{};
        CompassSetServices(&CompassTest::kDouble);
        maps.assign(2, ConstMission::CMap{});
        uint32_t place[4] = {0, 0, 256, 256};
        memcpy(maps[1].altRect, place, sizeof place);
        mapRows.emplace(ConstMissionTable(), maps);
        ConstWorld::CWorld world = {{1, 1}, {1, 1}, 512, {1, 1}, {0, 0, 512, 512}};
        worlds.emplace(ConstWorldTable(), std::vector<ConstWorld::CWorld>{world});
        ConstWorld::CWorldTiles worldTiles = {{kTileNames, nullptr, nullptr}, {1, 0, 0}};
        tiles.emplace(ConstWorldTileTable(), std::vector<ConstWorld::CWorldTiles>{worldTiles});
        g_world.mapRect[2] = g_world.mapRect[3] = 256 * kTexel;
        g_world.images[L"W0T00"] = Tile();
        g_world.images[CompassTest::Name(0x23C1)] = CompassTest::SolidDxt1(8, 8, kBlue);
        g_world.player = 5;
        g_world.positions[5] = {128 * kTexel, 128 * kTexel};
        // A red agent 2000 units east, a green one 2000 units south.
        g_world.positions[30] = {128 * kTexel + 2000, 128 * kTexel};
        g_world.positions[31] = {128 * kTexel, 128 * kTexel - 2000};
        g_world.colours[30] = 0xFFFF2020u;
        g_world.colours[31] = 0xFF20FF20u;
        g_world.byMask[0x1F808] = {5, 30, 31};
        g_world.heroes = {CompassTest::Hero(1, 60), CompassTest::Hero(2, 61)};
        // A party member 2000 units west with its icon.
        g_world.infos = {CompassTest::Info(70, 128 * kTexel - 2000, 128 * kTexel)};
        g_world.infos[0].valueB = 0xC600;
    }
    void TearDown() override {
        if (compass && FrIsValid(compass))
            FrDestroy(compass);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        CtlScreen::TearDown();
        tiles.reset();
        worlds.reset();
        mapRows.reset();
        CompassSetServices(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Put(uint32_t id, uint32_t w, uint32_t h, const PixelOf& f) {
        textures[id] = Texture(w, h, f);
        ArchiveStreamPut(id, 0, textures[id]);
    }
    void PutTextures() {
        // The rose: a red wedge at the top of the turning texture, a white
        // ring in the fixed one; the shading texture is mid-grey, which the
        // rose's doubling blend leaves as it is (transparent art there would
        // black out the whole disc).
        Put(0x22EA8, 64, 64, [](uint32_t x, uint32_t y) {
            return y < 10 && x + y >= 30 && x <= 34 + y ? 0xFFFF3030u : kClear;
        });
        Put(0x22EA7, 64, 64, [](uint32_t x, uint32_t y) {
            float dx = float(x) - 31.5f, dy = float(y) - 31.5f, d = sqrtf(dx * dx + dy * dy);
            return d > 26 && d < 29 ? kWhite : kClear;
        });
        Put(0x22EA9, 64, 64, [](uint32_t, uint32_t) { return 0xFF808080u; });
        // Dots: a disc in each half of the upper row.
        Put(0xC521, 64, 64, [](uint32_t x, uint32_t y) {
            float dx = float(x % 32) - 15.5f, dy = float(y) - 15.5f;
            return y < 32 && dx * dx + dy * dy < 144 ? kWhite : kClear;
        });
        Put(0xC522, 64, 64, [](uint32_t x, uint32_t y) {
            float dx = float(x % 32) - 15.5f, dy = float(y) - 15.5f, d = sqrtf(dx * dx + dy * dy);
            return y < 32 && d > 12 && d < 15 ? kWhite : kClear;
        });
        // The player arrow: a yellow wedge pointing up.
        Put(0x5D3B, 32, 32, [](uint32_t x, uint32_t y) {
            return y >= 4 && y < 28 && 2 * (x > 16 ? x - 16 : 16 - x) <= y ? 0xFFFFE000u : kClear;
        });
        Put(0x1B4D5, 64, 32, [](uint32_t x, uint32_t y) {
            return (x % 32) > 8 && (x % 32) < 24 && y > 8 && y < 24 ? 0xFFFF9000u : kClear;
        });
        Put(0x1B4D7, 32, 32, [](uint32_t, uint32_t) { return kClear; });
        // The buttons: a clear background, and 27 cells of 64 x 64 whose
        // discs are cyan for the idle buttons (0-3) and grey for the
        // unavailable ones (20-23).
        Put(0x3EAA8, 64, 64, [](uint32_t, uint32_t) { return kClear; });
        // A party member's icon: an orange square.
        Put(0xC600, 32, 32, [](uint32_t x, uint32_t y) {
            return x >= 6 && x < 26 && y >= 6 && y < 26 ? 0xFFFF8000u : kClear;
        });
        // The ping's icon a white disc, its ring a white circle.
        Put(0xC524, 32, 32, [](uint32_t x, uint32_t y) {
            float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            return dx * dx + dy * dy < 100 ? kWhite : kClear;
        });
        Put(0xC049, 64, 64, [](uint32_t x, uint32_t y) {
            float dx = float(x) - 31.5f, dy = float(y) - 31.5f, d = sqrtf(dx * dx + dy * dy);
            return d > 26 && d < 31 ? kWhite : kClear;
        });
        Put(0x3EAA9, 256, 512, [](uint32_t x, uint32_t y) {
            uint32_t cell = y / 64 * 4 + x / 64;
            float dx = float(x % 64) - 31.5f, dy = float(y % 64) - 31.5f;
            if (dx * dx + dy * dy > 400)
                return kClear;
            return cell < 4 ? 0xFF00E0E0u : cell >= 20 && cell < 24 ? 0xFF808080u : 0xFFFF00FFu;
        });
    }
    void MakeCompass() {
        compass = FrCreate(parent, 0, kCompassChildId, CompassFrameProc, 0, L"Compass");
        FrSetRect(compass, {300, 150}, {400, 440});
    }
    // The compass's centre on screen: the square is the frame's top 400 x 400.
    static constexpr uint32_t kCx = 500, kCy = 390;
    void DrawAll();
};

TEST_F(CompassOnScreen, GroundDotsAndArrowTurnWithTheCamera) { DrawAll(); }

// Pings add their colour over the ground, drawings show as lines of their
// owner's colour; both are counted in pixels before and after they come.
TEST_F(CompassOnScreen, PingsAndDrawingsShow) {
    g_world.fixed = 1;
    MakeCompass();
    Draw("CompassOnScreenPing");
    auto count = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, const std::function<bool(uint32_t)>& is) {
        uint32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += is(At(uint32_t(x), uint32_t(y))) ? 1 : 0;
        return n;
    };
    // The ring's red added to the brown or green ground: red saturated,
    // green kept, which no fixture art shows by itself.
    auto ringish = [](uint32_t c) { return Red(c) > 230 && Green(c) >= 80 && Green(c) <= 200 && (c & 0xFF) < 90; };
    auto white = [](uint32_t c) { return Red(c) > 180 && Green(c) > 180 && (c & 0xFF) > 180; };
    const int32_t cx = kCx, cy = kCy;
    const uint32_t ringBefore = count(cx - 160, cy - 160, cx + 160, cy + 160, ringish);
    const uint32_t lineBefore = count(cx - 110, cy - 75, cx - 10, cy - 30, white);
    // A red ping 20 grid points east; a drawing of agent 77's in the
    // south-west, away from the dots.
    const int32_t ping[3] = {128 + 20, 128, int32_t(0xFFFF2020u)};
    FrBroadcast(kChCliEventCompassPing.code, uintptr_t(ping), 0);
    const int32_t points[8] = {128 - 30, 128 - 10, 128 - 20, 128 - 10, 128 - 10, 128 - 12, 128 - 5, 128 - 20};
    ChCliCompassPathEvent path = {77, 4, 4, points};
    FrBroadcast(kChCliEventCompassPath.code, uintptr_t(&path), 0);
    for (uint32_t i = 0; i < 10; ++i) {
        g_world.now += 50;
        Draw("CompassOnScreenPing", 0.05f);
    }
    EXPECT_GT(count(cx - 160, cy - 160, cx + 160, cy + 160, ringish), ringBefore + 200) << "the ping's ring";
    EXPECT_GT(count(cx - 110, cy - 75, cx - 10, cy - 30, white), lineBefore + 40) << "the drawing's line";
}

void CompassOnScreen::DrawAll() {
    MakeCompass();
    // Looking north: west green, east brown, the white band just north.
    g_world.look = {0, 1, -0.3f};
    Draw("CompassOnScreenNorth");
    Draw("CompassOnScreenNorth");
    EXPECT_TRUE(Near(kGreen & 0xFFFFFF, At(kCx - 60, kCy - 30), 24)) << std::hex << At(kCx - 60, kCy - 30);
    EXPECT_TRUE(Near(kBrown & 0xFFFFFF, At(kCx + 60, kCy - 30), 24)) << std::hex << At(kCx + 60, kCy - 30);
    // The band's rows 96-111 lie 17 to 32 texels north: 59 to 111 pixels up.
    EXPECT_TRUE(Near(kWhite & 0xFFFFFF, At(kCx - 60, kCy + 85), 24)) << std::hex << At(kCx - 60, kCy + 85);
    // The red agent 2000 units east: 2000 x 0.40625 / 4500 of 400 pixels.
    EXPECT_GT(Red(At(kCx + 72, kCy)), 200u) << std::hex << At(kCx + 72, kCy);
    EXPECT_LT(Green(At(kCx + 72, kCy)), 100u) << std::hex << At(kCx + 72, kCy);
    // Its icon at alpha 158 (2000 units out) over the green ground.
    EXPECT_TRUE(Near(0xAA8C0C, At(kCx - 72, kCy), 12)) << "the member's icon " << std::hex << At(kCx - 72, kCy);
    // Looking east: the compass turns, east is up and the band, north, lies
    // to the left.
    g_world.look = {1, 0, -0.3f};
    Draw("CompassOnScreenEast");
    EXPECT_TRUE(Near(kBrown & 0xFFFFFF, At(kCx + 30, kCy + 60), 24)) << std::hex << At(kCx + 30, kCy + 60);
    EXPECT_TRUE(Near(kGreen & 0xFFFFFF, At(kCx + 30, kCy - 60), 24)) << std::hex << At(kCx + 30, kCy - 60);
    EXPECT_GT(Red(At(kCx, kCy + 72)), 200u) << std::hex << At(kCx, kCy + 72);
    EXPECT_TRUE(Near(kWhite & 0xFFFFFF, At(kCx - 85, kCy - 60), 24)) << std::hex << At(kCx - 85, kCy - 60);
    // The fixed orientation keeps north up and shows the arrow at the player.
    g_world.fixed = 1;
    Draw("CompassOnScreen");
    EXPECT_TRUE(Near(kGreen & 0xFFFFFF, At(kCx - 60, kCy - 30), 24)) << std::hex << At(kCx - 60, kCy - 30);
    EXPECT_TRUE(Near(kBrown & 0xFFFFFF, At(kCx + 60, kCy - 30), 24)) << std::hex << At(kCx + 60, kCy - 30);
    EXPECT_GT(Red(At(kCx + 2, kCy + 2)), 200u) << std::hex << At(kCx + 2, kCy + 2);
    EXPECT_GT(Green(At(kCx + 2, kCy + 2)), 180u) << "the yellow arrow" << std::hex << At(kCx + 2, kCy + 2);
    // The buttons along the bottom: 64 x 1.5625 cells from x = 53 x 1.5625,
    // half a cell apart; three heroes' flags, the fourth unavailable.
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t x = 300 + uint32_t((53 + 32 * i + 32) * 1.5625f), y = 150 + uint32_t(31 * 1.5625f);
        uint32_t want = i < 3 ? 0x00E0E0u : 0x808080u;
        EXPECT_TRUE(Near(want, At(x, y), 24)) << i << " " << std::hex << At(x, y);
    }
    // Beyond the disc (radius 0.40625 of 400 = 162.5) nothing of the map.
    EXPECT_FALSE(Near(kGreen & 0xFFFFFF, At(kCx - 175, kCy), 24));
    FrDestroy(compass);
    compass = 0;
}

}  // namespace
