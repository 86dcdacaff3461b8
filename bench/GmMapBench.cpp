/*
 * Both benchmarks install a property context as the thread's slots before touching map code and
 * clear the slots before destroying it. The border benchmark seeds 168 points split between two
 * sides, then times rebuilding both sides' region models. The view benchmark first sets up a
 * scratch archive, a Direct3D device and the character, mission and guild client contexts. It then
 * writes one shared DXT1 tile under every detail-tile name in view, marks the whole world
 * explored, and times full frames. Teardown runs in the reverse order of setup.
 */
#include "Bench.h"
#include "ChCli.h"
#include "ChCliLocal.h"
#include "ConstWorld.h"
#include "DdsFileWriter.h"
#include "ExeTime.h"
#include "File.h"
#include "GmMapFrontier.h"
#include "GmMapView.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GuCli.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "Prop.h"
#include "Random.h"
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <string>

// The world map's two heavy steps: tracing the contested world's border
// with every map held, and one frame of the tile view with the detail tiles
// of a full screen. GmMapConvert.py composes as many 512 × 512 tiles into
// one picture with ImageMagick beside it.

BENCH(WorldMapFrontier) {
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    // The contested world's 168 maps over its 6144 × 4608 units, the two
    // sides holding the west and the east with a ragged border between.
    GmMapFrontier frontier;
    frontier.SetInfluence(20.0f, 500, 1000, 0);
    frontier.SetAlphaRamp(0.17f, 0.18f);
    RandomMinStd random;
    RandomSetSeed(&random, 17);
    for (uint32_t map = 0; map < 168; ++map) {
        // The positions come from a generator with a fixed seed of 17, so every run traces the
        // same layout.
        const float x = 200 + float(RandomNextRange(&random, 0, 5700)), y = 200 + float(RandomNextRange(&random, 0, 4200));
        // The side is chosen by a sine-bent line around x = 3072, half of the 6144 width. For
        // example, x = 3000 and y = 1100 give sin(1.571) ≈ 1, so 3000 + 600 = 3600 ≥ 3072 and the
        // point is on side 1.
        const uint32_t side = x + 600 * std::sin(y / 700) < 3072 ? 0 : 1;
        const float point[2] = {x, -y};
        frontier.SetPoint(map, side, point);
    }
    float cell = 25;
    BenchRun("world map border: both sides' ribbons over 168 held maps", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            // A change of the cell size by more than 0.01 makes both dirty.
            cell = cell == 25 ? 25.02f : 25;
            frontier.SetCellSize(cell);
            for (uint32_t owner : {0u, 1u})
                if (HGrModel model = frontier.GetRegionModel(owner))
                    HandleClose(model);
        }
    });
    // These counts are from the last timed iteration's cell size.
    printf("  ribbon vertices: side 0 %u, side 1 %u\n", frontier.RegionVertexCount(0), frontier.RegionVertexCount(1));
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}

BENCH(WorldMapView) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"VtWorldMapBench.dat";
    // The scratch file is deleted first so every run starts from an empty archive. It is deleted
    // again at the end.
    DeleteFileW(path.c_str());
    HArchive archive = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
    if (!archive) {
        printf("  no scratch archive at %ls\n", path.c_str());
        return;
    }
    FileArchiveSetDefault(archive);
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    HGrDevice device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
    // Without a device, only what was set up so far is undone, in reverse order.
    if (!device) {
        printf("  no Direct3D device\n");
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        HandleClose(archive);
        return;
    }
    GrDeviceSetMode(device, 2);
    GrDeviceSetSetting(device, 2, 10, 1024);
    GrDeviceSetSetting(device, 2, 11, 768);
    const uint32_t black = 0xFF000000u;
    GrDeviceClear(device, 3, &black);
    GrDeviceFlush(device);
    GrDeviceEndFrame(device);
    // Each context is destroyed at the end before its slot is reset to null.
    PropSet(kPropSlotCharacter, ChCliContextCreate());
    PropSet(kPropSlotMission, MsCliContextCreate());
    PropSet(kPropSlotGuild, GuCliContextCreate());

    // World 0 at two units a pixel: 2048 × 1536 units, 5 × 4 detail tiles
    // in view, every one of them explored and on file.
    const uint32_t world = 0, columns = 5, rows = 4;
    // One tile is shared by all 20 names. Each block's colour comes from its column and row: block
    // (2, 3) gives 16 << 16 | 24 << 8 | 0x40.
    const std::string tile = DdsSolidBlocksDxt1(512, 512, [](uint32_t c, uint32_t r) { return (c * 8) << 16 | (r * 8) << 8 | 0x40; });
    uint32_t onFile = 0;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
            if (const wchar_t* name = ConstWorldMapTile(world, {x, y}, 0)) {
                HFile file = FileOpen(name, kFileWrite, nullptr);
                if (!file)
                    continue;
                FileWrite(file, tile.data(), uint32_t(tile.size()));
                HandleClose(file);
                ++onFile;
            }
    ChCliContext* c = ChCliContextGet();
    const uint32_t width = ConstWorldGet(world)->level0.columns * 16, height = ConstWorldGet(world)->level0.rows * 16;
    // Every added word is all ones, 32 bits each, so width × height / 32 words set every bit.
    // Integer division drops any remainder.
    for (uint32_t i = 0; i < width * height / 32; ++i)
        c->explored.Add(0xFFFFFFFFu);
    c->exploredWidth = width;
    c->exploredHeight = height;

    {
        GmMapView view;
        view.Create(world, true);
        view.SetOpacity(1);
        view.SetDetailBlend(1);
        const float none[2] = {kMapNoPosition, kMapNoPosition}, sign[2] = {1000, 700};
        view.SetQuestMarkers(1, none, sign);
        auto frame = [&](float dt) {
            view.SetViewRect(0, 0, 2048, 1536);
            view.ExtendFrame(0, 0, 2048, 1536);
            view.Update(dt);
            GrDeviceClear(device, 3, &black);
            view.Draw();
            view.DrawMarker();
            GrDeviceFlush(device);
            GrDeviceEndFrame(device);
        };
        // Two untimed frames with a long step run first, so the timed frames start from a view
        // that has already been updated twice.
        frame(0.5f);
        frame(0.5f);
        printf("  %u of the %u tiles in view on file\n", onFile, columns * rows);
        BenchRun("world map view: a frame of 20 detail tiles on Direct3D 9", 0, [&](uint64_t n) {
            for (uint64_t i = 0; i < n; ++i)
                frame(0.016f);
        });
        view.Destroy();
    }

    GuCliContextDestroy(static_cast<GuCliContext*>(PropGet(kPropSlotGuild)));
    PropSet(kPropSlotGuild, nullptr);
    MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
    PropSet(kPropSlotMission, nullptr);
    ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
    PropSet(kPropSlotCharacter, nullptr);
    HandleClose(device);
    MSG quit;
    // Any WM_QUIT left in this thread's queue is removed, so later code on the thread never sees
    // it.
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    HandleClose(archive);
    DeleteFileW(path.c_str());
}
