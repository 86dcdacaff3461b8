#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "../../../../Engine/Map/MapFrameOpsKeeper.h"
#include "UiAllStrings.h"
#include "UiRootLocal.h"
#include "LdFrame.h"
#include "LdFrameLocal.h"
#include "Map.h"
#include "MapData.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include <cstring>

// The loading screen over the view being left, on Wine's Direct3D: the
// default map (flat white ground, nothing above it) seen from its south
// edge is drawn once off-screen when the screen opens, and the screen's
// background shows that picture. The download and display answers are
// stand-ins; the snapshot is the client's own. The pictures are saved as
// "LdFrameOnScreen-<name>.png" to be looked at.
namespace {

using namespace CtlTest;

const LdFrameServices kServices = [] {
    LdFrameServices s = LdFrameRealServices();
    s.dnRequestBaseManifest = [] {};
    s.dnListStart = [](uint32_t, uint32_t) {};
    s.dnListStop = [] {};
    s.dnPumpNoSend = [] {};
    s.dnGetStatus = [](uint32_t* p, uint32_t* b, uint32_t* st, uint32_t* by, uint32_t* r, int32_t* f) {
        *p = *b = *st = *by = *r = 0;
        *f = -1;
    };
    s.deviceGetSetting = [](uint32_t, uint32_t) { return 0u; };
    s.deviceSetSetting = [](uint32_t, uint32_t, uint32_t) {};
    s.serverAddress = [](uint8_t out[24]) { memset(out, 0, 24); };
    s.missionArtKind = [](uint32_t) { return 3u; };
    s.missionNameText = [](uint32_t) { return 0u; };
    return s;
}();

class LdFrameOnScreen : public CtlScreenOn<UiTest::UiAllTexts> {
protected:
    MapFrameOpsKeeper keeper;
    LdFrameServices saved{};
    HFrame screen = 0;

    void SetUp() override {
        CtlScreenOn::SetUp();
        saved = *LdFrameGetServices();
        *LdFrameGetServices() = kServices;
    }
    void TearDown() override {
        if (screen)
            FrDestroy(screen);
        MapSetCurrent(nullptr);
        *LdFrameGetServices() = saved;
        CtlScreenOn::TearDown();
    }
    // The default map, current, its terrain in its own white texture, the
    // camera on the south edge looking north along the ground, the
    // terrain's work done.
    void LoadMap() {
        MapVisSetHeightSource(nullptr);
        MapVisSetRowCulling(nullptr);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const MapSize size = {6144, 6144};
        MapRecord* map = MapCreateDefault(kMapContextClient, &size, &progress);
        ASSERT_TRUE(map && map->terrain);
        MapSetCurrent(map);
        *MapFrameGetOps() = {};
        TrnRegisterFrameOps();
        TrnSetTextureMode(map->terrain, 3);
        const float* rect = map->params.rect;
        const float cx = 0.5f * (rect[0] + rect[2]), cy = 0.5f * (rect[1] + rect[3]);
        static const float kUp[3] = {0, 0, -1};
        const float eye[3] = {cx, rect[1] + 200, -700}, target[3] = {cx, cy, -100};
        for (uint32_t k = 0; k < 20 && (k == 0 || map->terrain->update.queue.total); ++k)
            MapUpdateFrame(eye, target, 0.05f, kUp, nullptr);
        ASSERT_EQ(0u, map->terrain->update.queue.total);
    }
    void Open(uint32_t mission, uint32_t snapshot) {
        UiLoadingData data = {{mission, snapshot, 0}};
        screen = FrCreate(parent, kFrStyleFillParent, 0, LdFrameProc, uintptr_t(&data), nullptr);
    }
    // Pixels of the background's band between the bar and the logo (rows
    // from..to, layout y upward) brighter than 200 in every channel.
    uint32_t WhiteIn(uint32_t from, uint32_t to) const {
        uint32_t count = 0;
        for (uint32_t y = from; y < to; ++y)
            for (uint32_t x = 0; x < kScreenWidth; ++x)
                count += Red(At(x, y)) > 200 && Green(At(x, y)) > 200 && Blue(At(x, y)) > 200;
        return count;
    }
};

}  // namespace

// The device here can read back (capability 0x80000): with the snapshot
// flag the ground fills the lower half of the background and the sky above
// stays dark; without the flag, or for mission 855, the mission's art
// (which this archive lacks) leaves the background dark.
TEST_F(LdFrameOnScreen, BackgroundIsThePictureOfTheViewBeingLeft) {
    ASSERT_TRUE(GrDeviceGetCurrentSetting(nullptr, 19) & kLdFrameSnapshotCap);
    ASSERT_NO_FATAL_FAILURE(LoadMap());
    static const struct {
        uint32_t mission, snapshot;
        bool view;
        const char* name;
    } kCases[] = {
        {5, 1, true, "LdFrameOnScreen-View"},
        {5, 0, false, "LdFrameOnScreen-NoFlag"},
        {855, 1, false, "LdFrameOnScreen-Mission855"},
    };
    for (auto c : kCases) {
        SCOPED_TRACE(c.name);
        Open(c.mission, c.snapshot);
        Draw(c.name);
        // Below the horizon (a third of the way down) and above it, the
        // bottom band and the bar at the top left out.
        const uint32_t ground = WhiteIn(150, 330), sky = WhiteIn(500, 700);
        if (c.view) {
            EXPECT_GT(ground, 150000u) << "the white ground";
        } else {
            EXPECT_EQ(0u, ground);
        }
        EXPECT_EQ(0u, sky) << "nothing above the ground";
        FrDestroy(screen);
        screen = 0;
    }
}

// Entering from the pre-game scene there is no map: the snapshot flag
// leaves the mission's art, and nothing is drawn off-screen.
TEST_F(LdFrameOnScreen, WithoutAMapTheFlagLeavesTheArt) {
    ASSERT_FALSE(MapIsLoaded());
    Open(5, 1);
    Draw("LdFrameOnScreen-NoMap");
    EXPECT_EQ(0u, WhiteIn(150, 330));
    EXPECT_EQ(screen, LdFrameGetCurrent());
}
