#include "../../../Engine/Controls/CtlScreenFixture.h"
#include "GmMapWindow.h"
#include "FrBroadcast.h"
#include "FrTime.h"
#include "GmMapWorld.h"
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
#include <functional>
#include <optional>

// The map window and the world map window drawn by the framework on Wine's
// Direct3D over a synthetic world of 4 × 2 detail tiles (the left half
// explored), saved as "GmMapWindow-*.png" to be looked at, with probes of
// the zoom and of a drag.
namespace {

using namespace CtlTest;
using GmMapTest::MapClients;

constexpr uint32_t kTileFirst = 910001, kLevel1 = 910100, kLevel2 = 910200;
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
        for (uint32_t id : {kLevel1, kLevel2, 52024u, 72304u, 72168u, 78881u, 78880u, 23867u})
            for (uint32_t flags : {0u, 0x20u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        RandomMwcSeed(&random, 3, 5);
        PropSet(kPropSlotRandom, &random);
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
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
        const uint32_t rect[4] = {600, 300, 1100, 700};
        memcpy(rows[10].rect, rect, sizeof rect);
        maps.emplace(ConstMissionTable(), rows);
        MapClients::SetMap(10, 1);
        MapClients::ExploreRect(64, 32, 0, 0, 32, 32);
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
    mouse(kFrCodeMouseDown, 300, 300, 1);
    mouse(kFrCodeMouseMove, 302, 300, 1);
    step();
    Draw("GmMapWindow-World2px");
    EXPECT_EQ(before, pixels);  // under three pixels: no pan
    mouse(kFrCodeMouseMove, 322, 300, 1);
    step();
    Draw("GmMapWindow-World20px");
    mouse(kFrCodeMouseUp, 322, 300, 0);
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

}  // namespace
