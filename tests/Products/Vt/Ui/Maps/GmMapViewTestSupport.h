#pragma once
#include "GmMapView.h"
#include "GmMapHelpers.h"
#include "ChCli.h"
#include "ChCliLocal.h"
#include "ConstTableSwap.h"
#include "ConstWorld.h"
#include "DdsFileWriter.h"
#include "GrDevice.h"
#include "GrModelLocal.h"
#include "MdlArchiveTest.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "GuCli.h"
#include "GuCliLocal.h"
#include "TestWait.h"
#include <memory>
#include <string>
#include <vector>

// A small world of synthetic tiles in a scratch archive: world 0 is 4 × 2
// detail tiles (2048 × 1024 units) with one level-1 and one level-2 tile;
// every detail tile but (3, 1) has a file. Detail tiles are bright green,
// the coarser levels dark blue, and the explored-lookup texture runs from
// black (nothing explored) to white (all) along its diagonal. The
// character, map and guild clients are in the test's property set, and a
// null graphics device takes what is drawn.
namespace GmMapTest {

constexpr uint32_t kTileFileFirst = 900001;  // + x + 4 · y
constexpr uint32_t kLevel1File = 900100, kLevel2File = 900200, kLookupFile = 52024;
constexpr uint32_t kWorldColumns = 4, kWorldRows = 2;
constexpr uint32_t kGridWidth = kWorldColumns * 16, kGridHeight = kWorldRows * 16;

inline std::wstring NameOf(uint32_t id) {
    wchar_t name[4];
    FileIdToName(id, name);
    return name;
}

class MapTileWorld : public MdlArchiveTest {
protected:
    HGrDevice device = nullptr;
    std::vector<std::wstring> names;
    std::vector<const wchar_t*> level0, level1, level2;
    std::unique_ptr<ConstTableSwap<ConstWorld::CWorld>> worlds;
    std::unique_ptr<ConstTableSwap<ConstWorld::CWorldTiles>> tiles;

    MapTileWorld() : MdlArchiveTest(L"GmMapTiles") {}
    // A null device unless the test draws on the screen.
    virtual HGrDevice OpenDevice() {
        HGrDevice d = GrDeviceCreate(2, 0, nullptr);
        if (d)
            GrDeviceSetMode(d, 2);
        return d;
    }
    virtual void CloseDevice(HGrDevice d) { HandleClose(d); }

    void SetUp() override {
        MdlArchiveTest::SetUp();
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        PropSet(kPropSlotGuild, GuCliContextCreate());
        names.reserve(16);
        for (uint32_t i = 0; i < kWorldColumns * kWorldRows; ++i)
            names.push_back(NameOf(kTileFileFirst + i));
        names.push_back(NameOf(kLevel1File));
        names.push_back(NameOf(kLevel2File));
        for (uint32_t i = 0; i < kWorldColumns * kWorldRows; ++i)
            level0.push_back(i == 7 ? nullptr : names[i].c_str());
        level1.push_back(names[8].c_str());
        level2.push_back(names[9].c_str());
        ConstWorld::CWorld world{{kWorldColumns, kWorldRows}, {1, 1}, 512, {1, 1}, {0, 0, 2048, 1024}};
        worlds = std::make_unique<ConstTableSwap<ConstWorld::CWorld>>(ConstWorldTable(),
                                                                      std::vector<ConstWorld::CWorld>{world});
        ConstWorld::CWorldTiles t{{level0.data(), level1.data(), level2.data()}, {8, 1, 1}};
        tiles = std::make_unique<ConstTableSwap<ConstWorld::CWorldTiles>>(ConstWorldTileTable(),
                                                                          std::vector<ConstWorld::CWorldTiles>{t});
        const std::string detail = DdsSolidBlocksDxt1(512, 512, [](uint32_t, uint32_t) { return 0x20E040u; });
        for (uint32_t i = 0; i < 7; ++i)
            Put(kTileFileFirst + i, 0, detail);
        Put(kLevel1File, 0, DdsSolidBlocksDxt1(512, 512, [](uint32_t, uint32_t) { return 0x101040u; }));
        Put(kLevel2File, 0, DdsSolidBlocksDxt1(256, 256, [](uint32_t, uint32_t) { return 0x2040C0u; }));
        Put(kLookupFile, 0, DdsSolidBlocksDxt1(64, 64, [](uint32_t c, uint32_t r) {
                const uint32_t v = std::min(255u, (c + r) * 255 / 30);
                return v << 16 | v << 8 | v;
            }));
        device = OpenDevice();
        ASSERT_TRUE(device);
    }
    void TearDown() override {
        if (device)
            CloseDevice(device);
        tiles.reset();
        worlds.reset();
        GuCliContextDestroy(static_cast<GuCliContext*>(PropGet(kPropSlotGuild)));
        PropSet(kPropSlotGuild, nullptr);
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        MdlArchiveTest::TearDown();
    }

    static void ExploreRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        ChCliContext* c = ChCliContextGet();
        c->explored.Clear();
        for (uint32_t i = 0; i < kGridWidth * kGridHeight / 32; ++i)
            c->explored.Add(0);
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                c->explored.data[(y * kGridWidth + x) / 32] |= 1u << (y * kGridWidth + x) % 32;
        c->exploredWidth = kGridWidth;
        c->exploredHeight = kGridHeight;
    }
    // The alpha byte a model part was last coloured with.
    static uint32_t AlphaOf(HGrModel model) { return GrModelFromHandle(model)->parts[0].colour[3]; }
    // Waits for the tile's read, as a later frame would find it.
    static bool ReadDone(const MapTile* tile) {
        return tile && tile->file && TestWaitUntil([tile] { return FileIsReady(tile->file); });
    }
};

}  // namespace GmMapTest
