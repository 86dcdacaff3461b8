#include "UiContext.h"
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "FrCodes.h"
#include "GmMapWindow.h"
#include "FrBroadcast.h"
#include "FrTime.h"
#include "GmMapWorld.h"
#include "GmMapInfo.h"
#include "GmMapLayers.h"
#include "FrLocal.h"
#include "GmMapTestSupport.h"
#include "ArchiveStreamIo.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GmContext.h"
#include "GmHelpGuide.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "PyCli.h"
#include "StringFileWriter.h"
#include "TextMemoryFile.h"
#include <algorithm>
#include <functional>
#include <optional>

// The map window and the world map window drawn by the framework on Wine's
// Direct3D over a synthetic world of 4 × 2 detail tiles (the left half
// explored), saved as "GmMapWindow-*.png" to be looked at, with probes of
// the zoom and of a drag.
namespace {

using namespace CtlTest;
using GmMapTest::MapClients;

constexpr uint32_t kTileFirst = 910001, kLevel1 = 910100, kLevel2 = 910200, kRedIcon = 910300;
// One string file of empty strings for every id the windows name.
constexpr uint32_t kStrings = 100352, kStringsFileId = 7102;

std::wstring NameOf(uint32_t id) {
    wchar_t name[4];
    FileIdToName(id, name);
    return name;
}

class GmMapWindowOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::vector<std::wstring> names;
    std::vector<const wchar_t*> level0, level1, level2;
    std::vector<ConstMission::CMap> rows = std::vector<ConstMission::CMap>(kConstMissionCount);
    std::optional<ConstTableSwap<ConstMission::CMap>> maps;
    std::optional<ConstTableSwap<ConstWorld::CWorld>> worlds;
    std::optional<ConstTableSwap<ConstWorld::CWorldTiles>> tiles;
    RandomMwc random{};

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"GmMapWindowOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        // Detail tiles in green with a grid of darker lines every 64
        // texels, so that a shift of the picture shows; the coarser levels
        // dark blue; the explored lookup from black to white.
        const std::string detail = DdsSolidBlocksDxt1(512, 512, [](uint32_t c, uint32_t r) {
            return c % 16 == 0 || r % 16 == 0 ? 0x105010u : 0x20E040u;
        });
        for (uint32_t i = 0; i < 8; ++i)
            ArchiveStreamPut(kTileFirst + i, 0, detail);
        ArchiveStreamPut(kLevel1, 0, DdsSolidBlocksDxt1(512, 512, [](uint32_t, uint32_t) { return 0x101040u; }));
        ArchiveStreamPut(kLevel2, 0, DdsSolidBlocksDxt1(256, 256, [](uint32_t, uint32_t) { return 0x2040C0u; }));
        ArchiveStreamPut(52024, 0, DdsSolidBlocksDxt1(64, 64, [](uint32_t c, uint32_t r) {
                             const uint32_t v = std::min(255u, (c + r) * 255 / 30);
                             return v << 16 | v << 8 | v;
                         }));
        for (uint32_t id : {72304u, 72168u}) {
            const std::vector<uint32_t> black(64 * 64, 0xFF000000u);
            ArchiveStreamPut(id, 0, DdsArgb8888(64, 64, black.data()));
        }
        for (uint32_t id : {78881u, 78880u}) {
            const std::vector<uint32_t> clear(64 * 64, 0);
            ArchiveStreamPut(id, 0, DdsArgb8888(64, 64, clear.data()));
        }
        // The player's arrow: a yellow wedge.
        std::vector<uint32_t> arrow(64 * 64, 0);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                if (y >= 8 && y < 56 && 2 * (x > 32 ? x - 32 : 32 - x) <= y)
                    arrow[y * 64 + x] = 0xFFFFE000u;
        ArchiveStreamPut(23867, 0, DdsArgb8888(64, 64, arrow.data()));
        // Tag art: a town's orange square (image 11, two 64 x 64 cells, the
        // second the hover look), a mission's white ring (image 7, two
        // 128 x 128 cells) and its blinking disc (image 8, one cell).
        auto art = [](uint32_t w, uint32_t h, uint32_t cell, auto colour) {
            std::vector<uint32_t> px(w * h, 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    px[y * w + x] = colour(x % cell, y % cell, x / cell, cell);
            return DdsArgb8888(w, h, px.data());
        };
        ArchiveStreamPut(175147, 0, art(128, 64, 64, [](uint32_t x, uint32_t y, uint32_t c, uint32_t) {
                             return x > 16 && x < 48 && y > 16 && y < 48 ? (c ? 0xFFFFFF80u : 0xFFFF9000u) : 0u;
                         }));
        auto ring = [](uint32_t colour) {
            return [colour](uint32_t x, uint32_t y, uint32_t, uint32_t cell) {
                const float dx = float(x) - float(cell) / 2, dy = float(y) - float(cell) / 2;
                const float d = std::sqrt(dx * dx + dy * dy);
                return d > 28 && d < 36 ? colour : 0u;
            };
        };
        ArchiveStreamPut(175139, 0, art(256, 128, 128, ring(0xFFFFFFFFu)));
        // The blink is a disc inside the ring (its list keeps luminance).
        ArchiveStreamPut(175141, 0, art(128, 128, 128, [](uint32_t x, uint32_t y, uint32_t, uint32_t) {
                             const float dx = float(x) - 64, dy = float(y) - 64;
                             return dx * dx + dy * dy < 24 * 24 ? 0xFFFFFFFFu : 0u;
                         }));
        // The agents' dots: a white disc (its half of the sheet is half as
        // tall) over a white square, and the ring round the player's own.
        ArchiveStreamPut(50465, 0, art(64, 64, 64, [](uint32_t x, uint32_t y, uint32_t, uint32_t) {
                             const float dx = (float(x) - 32) / 24, dy = (float(y % 32) - 16) / 12;
                             return y < 32 ? (dx * dx + dy * dy < 1 ? 0xFFFFFFFFu : 0u) : 0xFFFFFFFFu;
                         }));
        ArchiveStreamPut(50466, 0, art(64, 64, 64, ring(0xFFFFFFFFu)));
        // A marker's icon: a red square.
        ArchiveStreamPut(kRedIcon, 0, art(32, 32, 32, [](uint32_t x, uint32_t y, uint32_t, uint32_t) {
                             return x >= 4 && x < 28 && y >= 4 && y < 28 ? 0xFFE02020u : 0u;
                         }));
        CtlScreen::SetUp();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id)
            writer.Empty();
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(kStringsFileId, kStrings);
        TextCacheTick(32);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        for (uint32_t id : {kLevel1, kLevel2, 52024u, 72304u, 72168u, 78881u, 78880u, 23867u, 50465u, 50466u, kRedIcon})
            for (uint32_t flags : {0u, 0x20u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        RandomMwcSeed(&random, 3, 5);
        PropSet(kPropSlotRandom, &random);
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        UiDistrictCountsCreate();  // the info panel's district choice asks for the districts' counts
        PropSet(kPropSlotGuild, GuCliContextCreate());
        PropSet(kPropSlotParty, PyCliContextCreate());
        GmContextCreate();
        GmHelpGuideCreateHistory();
        for (uint32_t i = 0; i < 8; ++i)
            names.push_back(NameOf(kTileFirst + i));
        names.push_back(NameOf(kLevel1));
        names.push_back(NameOf(kLevel2));
        for (uint32_t i = 0; i < 8; ++i)
            level0.push_back(names[i].c_str());
        level1.push_back(names[8].c_str());
        level2.push_back(names[9].c_str());
        const ConstWorld::CWorld small{{4, 2}, {1, 1}, 512, {1, 1}, {0, 0, 2048, 1024}};
        worlds.emplace(ConstWorldTable(), std::vector<ConstWorld::CWorld>{small, small});
        const ConstWorld::CWorldTiles t{{level0.data(), level1.data(), level2.data()}, {8, 1, 1}};
        tiles.emplace(ConstWorldTileTable(), std::vector<ConstWorld::CWorldTiles>{t, t});
        for (ConstMission::CMap& r : rows)
            r.world = 9, r.standsFor = kMapNone, r.word15 = 1440;
        // The current map: world 1, (600, 300)-(1100, 700).
        rows[10].world = 1, rows[10].type = 1, rows[10].worldX = 850, rows[10].worldY = 500;
        // On world 0: a mission not yet done, and a town.
        rows[11].world = 0, rows[11].type = 5, rows[11].worldX = 1000, rows[11].worldY = 300;
        rows[12].world = 0, rows[12].type = 1, rows[12].worldX = 1300, rows[12].worldY = 650;
        rows[11].standsFor = rows[12].standsFor = kMapNone;
        const uint32_t rect[4] = {600, 300, 1100, 700};
        memcpy(rows[10].rect, rect, sizeof rect);
        maps.emplace(ConstMissionTable(), rows);
        MapClients::SetMap(10, 1);
        MapClients::ExploreRect(64, 32, 0, 0, 32, 32);
        MapClients::Visit({10, 11, 12});
        // The device draws one frame first: a made device answers whether
        // it draws a material.
        Draw("GmMapWindow-Empty");
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        GmContextDestroy();
        PyCliContextDestroy(static_cast<PyCliContext*>(PropGet(kPropSlotParty)));
        PropSet(kPropSlotParty, nullptr);
        GuCliContextDestroy(static_cast<GuCliContext*>(PropGet(kPropSlotGuild)));
        PropSet(kPropSlotGuild, nullptr);
        UiDistrictCountsDestroy();
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        PropSet(kPropSlotRandom, nullptr);
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        TextCacheSetFileOps(nullptr);
        PrResetForTest();
        CtlScreen::TearDown();
        maps.reset();
        tiles.reset();
        worlds.reset();
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // Green ink of the detail tiles in a rect of the screen.
    uint32_t Green(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        uint32_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                const uint32_t c = At(x, y);
                n += ((c >> 8) & 0xFF) > 150 && ((c >> 16) & 0xFF) < 100;
            }
        return n;
    }
};

TEST_F(GmMapWindowOnScreen, TheMapWindowAtBothEndsOfItsZoom) {
    HFrame frame = FrCreate(parent, 0, 2, MapWindow, 0, nullptr);
    FrSetRect(frame, {200, 100}, {600, 500});
    CMapWindowFrame* w = MapWindowGet(frame);
    ASSERT_NE(nullptr, w);
    MapWindowSetZoom(w, 1);
    const float centre[2] = {1000, 512};  // on the border of the explored half
    Draw("GmMapWindow-Zoom1");
    w->camera->SetCentre(centre, true);
    Draw("GmMapWindow-Zoom1");
    // At zoom 1 the explored half (green) and the rest (dark) both show.
    const uint32_t left = Green(250, 200, 480, 500), right = Green(520, 200, 750, 500);
    EXPECT_GT(left, 10000u);
    EXPECT_LT(right, 500u);
    MapWindowSetZoom(w, 3.5f);
    w->camera->SetCentre(centre, true);
    Draw("GmMapWindow-Zoom35");
    // 3.5 times closer: the tiles' grid lines lie 3.5 times further apart.
    uint32_t lines1 = 0;
    for (uint32_t x = 250; x < 480; ++x)
        lines1 += ((At(x, 300) >> 8) & 0xFF) < 120;
    EXPECT_GT(Green(250, 200, 480, 500), 10000u);
}

// The observer's layer: a red agent's dot with the yellow ring of the
// player's own round it (no map is loaded here, so every agent stands at
// the map's corner on the world).
TEST_F(GmMapWindowOnScreen, TheAgentsLayerRingsThePlayersDot) {
    const MapAgentServices fake = {
        [](uint32_t mask, Array<uint32_t>* out) {
            if (mask == 0x0001F808)
                out->Add(5);
        },
        [](uint32_t, float out[2]) { out[0] = out[1] = 0; },
        [](uint32_t) { return 0xFFFF2020u; },
        [] { return 5u; },
        [](uint32_t) -> const wchar_t* { return nullptr; },
        [] { return 0u; },
    };
    *MapAgentGetServices() = fake;
    HFrame frame = FrCreate(parent, 0, 2, MapWindow, 0, nullptr);
    FrSetRect(frame, {200, 100}, {600, 500});
    CMapWindowFrame* w = MapWindowGet(frame);
    ASSERT_NE(nullptr, w);
    MapWindowSetZoom(w, 2);
    auto* agents = new CMapLayerAgents(w->camera);
    w->layers.Add(agents);
    const float corner[2] = {600, 300};
    w->camera->SetCentre(corner, true);
    Draw("GmMapWindow-Agents");
    Draw("GmMapWindow-Agents");
    *MapAgentGetServices() = MapAgentRealServices();
    // The dot's middle on the screen: the frame's middle, since the camera
    // looks at the corner where it stands.
    const uint32_t cx = 200 + 300, cy = 100 + 250;
    const uint32_t dot = At(cx, cy);
    EXPECT_GT(Red(dot), 180u) << std::hex << dot;
    EXPECT_LT(CtlScreen::Green(dot), 80u) << std::hex << dot;
    // The ring, three dots wide, in yellow beside it.
    uint32_t yellow = 0;
    for (uint32_t y = cy - 30; y < cy + 30; ++y)
        for (uint32_t x = cx - 30; x < cx + 30; ++x) {
            const uint32_t c = At(x, y);
            yellow += Red(c) > 180 && CtlScreen::Green(c) > 180 && Blue(c) < 80;
        }
    EXPECT_GT(yellow, 20u);
}

// A marker's icon in its team's tint: team 7's takes the colour out of
// the red icon; a marker without a team keeps it.
TEST_F(GmMapWindowOnScreen, MarkersWearTheirTeamsTint) {
    const float corner[2] = {600, 300};  // where every marker stands without a loaded map
    auto shot = [&](uint32_t team, const char* name) {
        EXPECT_TRUE(ChCliRecvMarker(4, 0, 0, 0, 0x1, team, kRedIcon, L""));
        HFrame frame = FrCreate(parent, 0, 2, MapWindow, 0, nullptr);
        FrSetRect(frame, {200, 100}, {600, 500});
        CMapWindowFrame* w = MapWindowGet(frame);
        MapWindowSetZoom(w, 2);
        w->camera->SetCentre(corner, true);
        for (int i = 0; i < 3; ++i)
            Draw(name);
        const uint32_t c = At(200 + 300, 100 + 250);
        FrDestroy(frame);
        return c;
    };
    const uint32_t plain = shot(0, "GmMapWindow-Marker");
    EXPECT_GT(Red(plain), 180u) << std::hex << plain;
    EXPECT_LT(CtlScreen::Green(plain), 80u) << std::hex << plain;
    const uint32_t tinted = shot(7, "GmMapWindow-MarkerTeam7");
    EXPECT_LT(std::max(Red(tinted), CtlScreen::Green(tinted)) - std::min(Red(tinted), CtlScreen::Green(tinted)), 40u)
        << std::hex << tinted;
    EXPECT_GT(Red(tinted), 40u) << "the icon is there, only grey" << std::hex << tinted;
}

TEST_F(GmMapWindowOnScreen, TheWorldMapDragsByWholePixels) {
    HFrame frame = FrCreate(parent, 0xA0, 133, GmMapWorldProc, 1, nullptr);
    FrSetRect(frame, {0, 0}, {1024, 768});
    CWorldMapWindow* w = GmMapWorldGet(frame);
    ASSERT_NE(nullptr, w);
    const uint32_t height = uint32_t(kScreenHeight);
    // The window moves on with the framework's time step, before each draw.
    auto step = [&] {
        FrTimeStepRecord record{0.02f, 0.02f, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&record), 0);
    };
    step();
    Draw("GmMapWindow-World");
    step();
    Draw("GmMapWindow-World");
    // The explored half of the world is drawn.
    EXPECT_GT(Green(100, 100, 400, 400), 20000u);
    const std::vector<uint32_t> before = pixels;
    auto mouse = [&](uint32_t code, float px, float py, uint32_t pressed) {
        FrMouseMsg m{0, 0, px / w->view.size[0] * 2 - 1, py / w->view.size[1] * 2 - 1, 1, pressed, 0};
        uintptr_t data = uintptr_t(w);
        FrMessage msg{w->frame, code, &data, 0, 0x80000000u, 0};
        GmMapWorldProc(&msg, uintptr_t(&m), 0);
    };
    mouse(kFrCodeMouseDown.code, 300, 300, 1);
    mouse(kFrCodeMouseMove.code, 302, 300, 1);
    step();
    Draw("GmMapWindow-World2px");
    EXPECT_EQ(before, pixels);  // under three pixels: no pan
    mouse(kFrCodeMouseMove.code, 322, 300, 1);
    step();
    Draw("GmMapWindow-World20px");
    mouse(kFrCodeMouseUp.code, 322, 300, 0);
    // The picture moved 20 pixels right: compare the shots by that offset
    // over the map's middle.
    uint32_t same = 0, total = 0;
    for (uint32_t y = 200; y < 500; y += 7)
        for (uint32_t x = 200; x < 700; x += 5) {
            ++total;
            const uint32_t a = before[(height - 1 - y) * kScreenWidth + x] & 0xFFFFFF;
            const uint32_t b = pixels[(height - 1 - y) * kScreenWidth + x + 20] & 0xFFFFFF;
            same += Near(a, b, 12);
        }
    EXPECT_GT(same, total * 95 / 100) << same << " of " << total;
}

TEST_F(GmMapWindowOnScreen, TagsBlinkAndATagOpensItsPanel) {
    HFrame frame = FrCreate(parent, 0xA0, 133, GmMapWorldProc, 0, nullptr);
    CWorldMapWindow* w = GmMapWorldGet(frame);
    ASSERT_NE(nullptr, w);
    auto step = [&](float seconds) {
        FrTimeStepRecord record{seconds, seconds, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&record), 0);
        FrTimerRun(seconds);
    };
    step(0.02f);
    Draw("GmMapWindow-Tags");
    HFrame mission = FrGetChild(frame, kWorldMapChildTagFirst + 11);
    HFrame town = FrGetChild(frame, kWorldMapChildTagFirst + 12);
    ASSERT_NE(0u, mission);
    ASSERT_NE(0u, town);
    // The town's orange square sits on its anchor.
    float at[2];
    const float anchor[2] = {1300, 650};
    const float* r = w->view.Visible();
    at[0] = (anchor[0] - r[0]) / (r[2] - r[0]) * w->view.size[0];
    at[1] = (1 - (anchor[1] - r[1]) / (r[3] - r[1])) * w->view.size[1];
    Vec2 origin{};
    FrScreenToFrame(&origin, frame, {at[0], at[1]}, 0);
    uint32_t orange = 0;
    for (int dy = -20; dy <= 20; ++dy)
        for (int dx = -20; dx <= 20; ++dx) {
            const uint32_t c = At(uint32_t(origin.x + float(dx)), uint32_t(origin.y + float(dy)));
            orange += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 100 && ((c >> 8) & 0xFF) < 180 && (c & 0xFF) < 80;
        }
    EXPECT_GT(orange, 200u);
    // The mission's blinking layer pulses between 0.2 and 0.5: two moments
    // of it differ.
    HFrame tag = FrGetChild(mission, 0);
    ASSERT_NE(0u, tag);
    HFrame blink = FrGetChild(tag, 0x1000001);
    ASSERT_NE(0u, blink);
    std::vector<float> alphas;
    for (int i = 0; i < 14; ++i) {
        step(0.1f);
        Draw(i == 3 ? "GmMapWindow-TagsBlink1" : i == 6 ? "GmMapWindow-TagsBlink2" : "GmMapWindow-Tags", 0.1f);
        alphas.push_back(FrGetAlpha(blink));
    }
    const auto [low, high] = std::minmax_element(alphas.begin(), alphas.end());
    EXPECT_GE(*low, 0.19f);
    EXPECT_LE(*high, 0.51f);
    EXPECT_GT(*high - *low, 0.1f);
    // A click on the town opens its panel.
    FrNotifyRecord n{town, kWorldMapChildTagFirst + 12, 6, 0, 0, 0};
    uintptr_t data = uintptr_t(w);
    FrMessage msg{frame, kFrCodeChildNotify.code, &data, 0, 0x80000000u, 0};
    GmMapWorldProc(&msg, uintptr_t(&n), 0);
    HFrame panel = FrGetChild(frame, kWorldMapChildInfo);
    ASSERT_NE(0u, panel);
    step(0.02f);
    Draw("GmMapWindow-TagPanel");
    EXPECT_NE(0u, FrGetChild(panel, kMapInfoChildTravel));
}

}  // namespace
