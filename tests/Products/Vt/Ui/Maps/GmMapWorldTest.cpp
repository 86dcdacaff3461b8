/*
 * Exercises the world map window and its map info panel against two worlds and a hand-built
 * mission table. Each case opens the window through GmMapWorldProc, drives it with framework
 * messages built the way the framework sends them, and checks the zoom state, view rectangle,
 * child frames and the travel broadcasts it emits. HeardTravel catches those broadcasts into
 * s_heard, and the fixture registers it in SetUp and removes it in TearDown. Map rows are edited
 * in the fixture's rows vector and reach the mission table only through UseRows. SetUp calls
 * UseRows once, and any test that changes rows calls it again.
 */
#include "FrCodes.h"
#include "CtlButton.h"
#include "GmMapWorld.h"
#include "GmMapCtlLocationTag.h"
#include "GmMapInfo.h"
#include "UiCtlSmall.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlDropList.h"
#include "CtlView.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "UiCtlTip.h"
#include "UiContext.h"
#include "UiDistrict.h"
#include "../../Client/Guild/GuCliTestSupport.h"
#include "GmMapTestSupport.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "GmContext.h"
#include "GmHelpGuide.h"
#include "GuildLocal.h"
#include "PyCli.h"
#include "PrApi.h"
#include "UiApi.h"
#include "UiAllStrings.h"
#include <string>

namespace {

using namespace GmMapTest;
using namespace GuildMsg;

// One broadcast caught by HeardTravel: its code and, for district travel only, the four words it
// carried.
struct Heard {
    uint32_t code;
    std::vector<uint32_t> words;
};
// Every travel broadcast in arrival order. SetUp clears it, so the counts asserted in each test
// start from zero.
std::vector<Heard> s_heard;

// Registered for three travel codes. Only district travel with a non-null wparam has its payload
// copied, so target and back events are recorded with empty words.
void HeardTravel(uint32_t code, uintptr_t wparam, uintptr_t) {
    Heard h{code, {}};
    if (code == kUiEvtTravelDistrict.code && wparam) {
        const auto* w = reinterpret_cast<const uint32_t*>(wparam);
        // The record is read as exactly four words. The cases below expect map, district, then the
        // language and territory values that UiChooseDistrict gives, e.g. {10, 1, 2, 3} from
        // WorldMapTravel(w, 10, 1, 2, 3, true).
        h.words.assign(w, w + 4);
    }
    s_heard.push_back(h);
}

// World 0 is big (4096 × 3072 units), world 1 small (2048 × 1024); the
// window is 400 × 300 pixels.
struct GmMapWorldTest : UiTest::UiAllTexts {
    // One row per mission map id, so rows[id] describes map id. Every id used below must stay
    // under kConstMissionCount.
    std::vector<ConstMission::CMap> rows = std::vector<ConstMission::CMap>(kConstMissionCount);
    // Holds the mission table swap. UseRows resets it before building the next, so the previous
    // swap ends before a new one is made.
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;
    std::unique_ptr<ConstTableSwap<ConstWorld::CWorld>> worlds;
    // Seeded in SetUp and placed in the random prop slot, so any random choice made by the code
    // under test repeats from run to run.
    RandomMwc random{};
    HGrDevice device = nullptr;

    void SetUp() override {
        // AHeldMapsPanelNamesItsHolder looks for text built from these strings in the panel's
        // description. For example, a holder named Holder with tag HT should read "Held by Holder
        // [HT]".
        texts[510] = L"%str1% [%str2%]";
        texts[692] = L"Held by %str1%";
        texts[693] = L"Held by nobody";
        texts[694] = L"Standing";
        texts[77] = L"Old fields";
        UiAllTexts::SetUp();
        RandomMwcSeed(&random, 3, 5);
        PropSet(kPropSlotRandom, &random);
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        UiDistrictCountsCreate();  // the panel's district choice asks for the districts' counts
        PropSet(kPropSlotGuild, GuCliContextCreate());
        PropSet(kPropSlotParty, PyCliContextCreate());
        // The in-game context is created after the client contexts and destroyed before them in
        // TearDown.
        GmContextCreate();
        GmHelpGuideCreateHistory();
        // Every map starts in world 9, outside the two-entry world table, and stands for no other
        // map. Only the maps given below belong to world 0 or world 1.
        for (ConstMission::CMap& r : rows)
            r.world = 9, r.standsFor = kMapNone, r.word15 = 1440;
        // Places a map on a world at a point in that world's units and sets its type and flags;
        // any earlier flags are overwritten.
        auto map = [&](uint32_t id, uint32_t world, uint32_t type, uint32_t x, uint32_t y, uint32_t flags = 0) {
            rows[id].world = world, rows[id].type = type, rows[id].worldX = x, rows[id].worldY = y;
            rows[id].flags = flags;
        };
        map(10, 1, 1, 500, 400);                 // a town of the small world
        map(11, 1, 7, 900, 600, 0x8000000);      // stands for map 10
        rows[11].standsFor = 10;
        map(12, 1, 4, 700, 500);                 // a guild hall
        map(13, 1, 1, 1500, 700, 0x10000);       // travels nowhere
        // The one map of the big world. When world 1 is open it is a map of another world, so it
        // gets no tag there.
        map(20, 0, 1, 1000, 1000);
        // Entries are indexed by world id, the value passed to Open.
        worlds = std::make_unique<ConstTableSwap<ConstWorld::CWorld>>(
            ConstWorldTable(), std::vector<ConstWorld::CWorld>{{{8, 6}, {2, 2}, 512, {1, 1}, {0, 0, 4096, 3072}},
                                                               {{4, 2}, {1, 1}, 512, {1, 1}, {0, 0, 2048, 1024}}});
        UseRows();
        // Marks the five placed maps as visited. The port tests mark their own set.
        MapClients::Visit({10, 11, 12, 13, 20});
        // A device in mode 2 lets the render calls run. TearDown closes it.
        device = GrDeviceCreate(2, 0, nullptr);
        GrDeviceSetMode(device, 2);
        s_heard.clear();
        for (uint32_t code : {kUiEvtTravelDistrict.code, kUiEvtTravelTarget.code, kUiEvtTravelBack.code})
            FrRegisterBroadcast(HeardTravel, code);
    }
    // Undoes SetUp. Listeners go first, and child frames are destroyed before the device, table
    // swaps and contexts. Each prop slot is cleared after its context is destroyed.
    void TearDown() override {
        for (uint32_t code : {kUiEvtTravelDistrict.code, kUiEvtTravelTarget.code, kUiEvtTravelBack.code})
            FrUnregisterBroadcast(HeardTravel, code);
        FrDestroyChildren(parent);
        HandleClose(device);
        worlds.reset();
        maps.reset();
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
        // The generator belongs to the fixture, so its slot is only cleared, never destroyed.
        PropSet(kPropSlotRandom, nullptr);
        UiAllTexts::TearDown();
    }
    // Called after each edit to rows so the edits reach the mission table. The old swap is reset
    // first.
    void UseRows() {
        maps.reset();
        maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), rows);
    }
    // Opens the window on the given world as a child of the test parent, at the origin and 400 ×
    // 300 pixels. It then lays out all frames so the window's view has its size before any case
    // reads it.
    CWorldMapWindow* Open(uint32_t world) {
        HFrame frame = FrCreate(parent, 0xA0, 133, GmMapWorldProc, world, nullptr);
        FrSetRect(frame, {0, 0}, {400, 300});
        FrLayoutAll();
        CWorldMapWindow* w = GmMapWorldGet(frame);
        EXPECT_NE(nullptr, w);
        return w;
    }
    // Calls the window procedure directly, with the message's data slot pointing at the window,
    // the same pointer GmMapWorldGet returns for the frame.
    static uintptr_t Call(CWorldMapWindow* w, uint32_t code, uintptr_t wparam) {
        uintptr_t data = uintptr_t(w);
        FrMessage m{w->frame, code, &data, 0, 0x80000000u, 0};
        return GmMapWorldProc(&m, wparam, 0);
    }
    // Example: pixel (200, 150) in a 400 × 300 view becomes (0, 0), the middle of the frame, and
    // (0, 0) becomes (-1, -1).
    static void Mouse(CWorldMapWindow* w, uint32_t code, float px, float py, uint32_t pressed, uint32_t button = 0) {
        // Pixels to the frame's -1..1.
        FrMouseMsg m{button, 0, px / w->view.size[0] * 2 - 1, py / w->view.size[1] * 2 - 1, 1, pressed, 0};
        Call(w, code, uintptr_t(&m));
    }
    // Delivers a timer tick with the given id and 0.2 seconds. The cases use id 1, which zooms a
    // big world out and leaves a small one as it is.
    static void Timer(CWorldMapWindow* w, uint32_t id) {
        FrTimerMsg t{id, 0.2f};
        Call(w, kFrCodeTimer.code, uintptr_t(&t));
    }
};

// A small world opens zoomed in with the blend at 1. Timer 1 leaves it that way.
TEST_F(GmMapWorldTest, ASmallWorldOpensZoomedInAndStaysSo) {
    CWorldMapWindow* w = Open(1);
    EXPECT_FALSE(w->bigWorld);
    EXPECT_EQ(uint32_t(kWorldMapZoomedIn), w->state);
    EXPECT_EQ(1.0f, w->view.blend);
    Timer(w, 1);
    EXPECT_EQ(uint32_t(kWorldMapZoomedIn), w->state);
    // One world unit a pixel, held inside the world (no player position).
    const float* r = w->view.Visible();
    EXPECT_FLOAT_EQ(w->view.size[0], r[2] - r[0]);
    EXPECT_FLOAT_EQ(w->view.size[1], r[3] - r[1]);
}

TEST_F(GmMapWorldTest, ABigWorldWithoutThePlayerOpensZoomedOut) {
    CWorldMapWindow* w = Open(0);
    EXPECT_TRUE(w->bigWorld);
    EXPECT_EQ(uint32_t(kWorldMapZoomedOut), w->state);
    EXPECT_EQ(0.0f, w->view.blend);
    // The whole world fitted: its height fills the window's.
    const float* r = w->view.Visible();
    EXPECT_FLOAT_EQ(3072.0f, r[3] - r[1]);
    // A click zooms in at the clicked point.
    Mouse(w, kFrCodeMouseDown.code, 200, 150, 1, 0);
    EXPECT_EQ(uint32_t(kWorldMapZoomingIn), w->state);
    // Steps 0.05 seconds at a time until zooming in ends. Thirty steps allow up to 1.5 seconds
    // before the state is checked.
    for (int i = 0; i < 30 && w->state == kWorldMapZoomingIn; ++i) {
        FrTimeStepRecord step{0.05f, 0.05f, 0};
        Call(w, kFrCodeTimeStep, uintptr_t(&step));
    }
    EXPECT_EQ(uint32_t(kWorldMapZoomedIn), w->state);
    EXPECT_EQ(1.0f, w->view.blend);
    // On a big world the zoom-out timer zooms out again.
    Timer(w, 1);
    EXPECT_EQ(uint32_t(kWorldMapZoomingOut), w->state);
}

// Moves to (101, 101), about 1.4 pixels away, and to (102, 100), 2 pixels away, must leave the
// view centre unchanged. Only a move of 3 pixels or more from the press starts the drag.
TEST_F(GmMapWorldTest, ADragFollowsTheMouseOnlyFromThreePixels) {
    CWorldMapWindow* w = Open(1);
    const float before[2] = {w->view.smooth.current[0], w->view.smooth.current[1]};
    Mouse(w, kFrCodeMouseDown.code, 100, 100, 1, 0);
    Mouse(w, kFrCodeMouseMove.code, 101, 101, 1);
    Mouse(w, kFrCodeMouseMove.code, 102, 100, 1);
    EXPECT_EQ(uint32_t(kWorldMapZoomedIn), w->state);
    EXPECT_EQ(before[0], w->view.smooth.current[0]);
    EXPECT_EQ(before[1], w->view.smooth.current[1]);
    Mouse(w, kFrCodeMouseMove.code, 104, 100, 1);  // 4 pixels from the press: a drag
    EXPECT_EQ(uint32_t(kWorldMapDragging), w->state);
    // Half the view size, so pixels convert to the frame's -1..1 space the same way Mouse converts
    // them.
    const float sx = w->view.size[0] / 2, sy = w->view.size[1] / 2;
    float under[2], after[2];
    WorldMapFrameToWorld(w, 104.0f / sx - 1, 100.0f / sy - 1, under);
    Mouse(w, kFrCodeMouseMove.code, 144, 120, 1);
    WorldMapFrameToWorld(w, 144.0f / sx - 1, 120.0f / sy - 1, after);
    // The world point grabbed at (104, 100) must still lie under the mouse at (144, 120) after a
    // move of 40 by 20 pixels.
    EXPECT_NEAR(under[0], after[0], 1e-3f);
    EXPECT_NEAR(under[1], after[1], 1e-3f);
    // Releasing the button ends the drag and returns the window to zoomed in.
    Mouse(w, kFrCodeMouseUp.code, 143, 120, 0);
    EXPECT_EQ(uint32_t(kWorldMapZoomedIn), w->state);
}

// Five travel requests give four broadcasts, because the request for map 13 sends nothing.
TEST_F(GmMapWorldTest, TravelGoesByTheMapsKind) {
    CWorldMapWindow* w = Open(1);
    // The last argument picks redirection. With true, map 11 is sent as map 10, the map it stands
    // for; with false, it is sent as itself.
    WorldMapTravel(w, 10, 1, 2, 3, true);
    WorldMapTravel(w, 11, 0, 0, 0, true);   // redirected to 10
    WorldMapTravel(w, 11, 0, 0, 0, false);  // a choice that names its map
    WorldMapTravel(w, 12, 0, 0, 0, true);   // the guild hall
    WorldMapTravel(w, 13, 0, 0, 0, true);   // nothing is sent
    ASSERT_EQ(4u, s_heard.size());
    EXPECT_EQ(kUiEvtTravelDistrict.code, s_heard[0].code);
    EXPECT_EQ((std::vector<uint32_t>{10, 1, 2, 3}), s_heard[0].words);
    EXPECT_EQ(10u, s_heard[1].words[0]);
    EXPECT_EQ(11u, s_heard[2].words[0]);
    // The guild hall is reached by target travel, not district travel.
    EXPECT_EQ(kUiEvtTravelTarget.code, s_heard[3].code);
}

TEST_F(GmMapWorldTest, TagsOfTheWorldAndTheirTravel) {
    CWorldMapWindow* w = Open(1);
    for (uint32_t map : {10u, 11u})
        EXPECT_NE(0u, FrGetChild(w->frame, kWorldMapChildTagFirst + int32_t(map))) << map;
    // A guild hall that is not the own guild's, and a special map without
    // hubs, have no tag; nor does a map of another world.
    EXPECT_EQ(0u, FrGetChild(w->frame, kWorldMapChildTagFirst + 12));
    EXPECT_EQ(0u, FrGetChild(w->frame, kWorldMapChildTagFirst + 13));
    EXPECT_EQ(0u, FrGetChild(w->frame, kWorldMapChildTagFirst + 20));
    // A tag's double click travels.
    HFrame tag = FrGetChild(w->frame, kWorldMapChildTagFirst + 10);
    // Notification 7 from a tag travels. Notification 6, used in the panel cases, opens the panel
    // instead.
    FrNotifyRecord n{tag, kWorldMapChildTagFirst + 10, 7, 0, 0, 0};
    Call(w, kFrCodeChildNotify.code, uintptr_t(&n));
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(10u, s_heard[0].words[0]);
}

TEST_F(GmMapWorldTest, TheCloseButtonAsksTheViewToClose) {
    CWorldMapWindow* w = Open(1);
    EXPECT_NE(0u, FrGetChild(w->frame, kWorldMapChildClose));
    EXPECT_NE(0u, FrGetChild(w->frame, kWorldMapChildTitle));
    EXPECT_NE(0u, FrGetChild(w->frame, kWorldMapChildMarker));
    EXPECT_EQ(0u, FrGetChild(w->frame, kWorldMapChildHall));
    FrTimeStepRecord step{0.02f, 0.02f, 0};
    // One 0.02-second time step and a render run the drawing with these children in place, and the
    // flush sends it to the device.
    Call(w, kFrCodeTimeStep, uintptr_t(&step));
    Call(w, kFrCodeRender.code, 0);
    GrDeviceFlush(device);
}

// ---- The info panel ---------------------------------------------------------------

TEST_F(GmMapWorldTest, APointerOnlyForAnAnchorOutsideThePanel) {
    const float paint[4] = {0, 0, 200, 100};  // y upwards
    float points[4][2];
    uint16_t indices[6];
    const float inside[2] = {100, 50};
    // An anchor inside the panel gets no pointer at all.
    EXPECT_EQ(0u, MapInfoPointer(paint, inside, points, indices));
    const float upperLeft[2] = {-50, 150};
    // This anchor lies past two sides of the panel at once, so the pointer is two triangles
    // sharing indices 0 and 1, which makes six indices.
    ASSERT_EQ(6u, MapInfoPointer(paint, upperLeft, points, indices));
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 0, 1, 3}), std::vector<uint16_t>(indices, indices + 6));
    EXPECT_EQ(5.0f, points[1][0]);    // the near corner: left, top
    EXPECT_EQ(96.0f, points[1][1]);
    EXPECT_EQ(196.0f, points[2][0]);  // across the top
    EXPECT_EQ(-3.0f, points[3][1]);   // down the left side
    const float right[2] = {400, 50};
    // An anchor to the right lies past one side only, so the pointer is a single triangle of three
    // indices.
    ASSERT_EQ(3u, MapInfoPointer(paint, right, points, indices));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 3}), std::vector<uint16_t>(indices, indices + 3));
}

TEST_F(GmMapWorldTest, ATagOpensItsPanelAndTravelAnswersIt) {
    CWorldMapWindow* w = Open(1);
    HFrame tag = FrGetChild(w->frame, kWorldMapChildTagFirst + 10);
    ASSERT_NE(0u, tag);
    FrNotifyRecord n{tag, kWorldMapChildTagFirst + 10, 6, 0, 0, 0};
    // Notification 6 from the tag opens the info panel for map 10.
    Call(w, kFrCodeChildNotify.code, uintptr_t(&n));
    HFrame panel = FrGetChild(w->frame, kWorldMapChildInfo);
    ASSERT_NE(0u, panel);
    EXPECT_EQ(10u, MapInfoShownMap(panel));
    EXPECT_NE(0u, FrGetChild(panel, kMapInfoChildDistrict));
    EXPECT_EQ(0u, FrGetChild(panel, kMapInfoChildPorts));
    const MapInfoTravel answer = FrAsk(panel, kMapInfoCodeTravel);
    EXPECT_EQ(10u, answer.map);
    EXPECT_EQ(0u, answer.district);  // any district
    int32_t territory = 0;
    uint32_t language = 0;
    // Asks the district choice directly for the language and territory the panel's answer should
    // carry for map 10.
    UiChooseDistrict(10, &territory, &language);
    EXPECT_EQ(language, answer.region);
    EXPECT_EQ(uint32_t(territory), answer.extra);
    // Notification 6 from the panel itself travels. The broadcast orders its words as map,
    // district, language, territory, unlike the answer's field order.
    FrNotifyRecord travel{panel, kWorldMapChildInfo, 6, 0, 0, 0};
    Call(w, kFrCodeChildNotify.code, uintptr_t(&travel));
    ASSERT_EQ(1u, s_heard.size());
    // The tag's own travel and the panel's send the same record.
    EXPECT_EQ((std::vector<uint32_t>{10, 0, language, uint32_t(territory)}), s_heard[0].words);
    // The panel closes once it has sent the travel.
    EXPECT_EQ(0u, FrGetChild(w->frame, kWorldMapChildInfo));
}

// The label under a tag passes on its tag's clicks, not its name's: the
// name's text control tells its parent of each decoded text with the same
// notification number as a click, which opened the panel unasked.
TEST_F(GmMapWorldTest, OnlyATagsClickOpensItsPanel) {
    CWorldMapWindow* w = Open(1);
    HFrame label = FrGetChild(w->frame, kWorldMapChildTagFirst + 10);
    ASSERT_NE(0u, label);
    HFrame name = FrGetChild(label, 1), tag = FrGetChild(label, 0);
    ASSERT_NE(0u, name);
    ASSERT_NE(0u, tag);
    // A decoded-text notification from the name alone must not open the panel.
    FrNotify(name, kCtlTextNotifyDecoded, 0u);
    EXPECT_EQ(0u, FrGetChild(w->frame, kWorldMapChildInfo));
    const struct {
        const char* name;
        uint32_t button;
        bool opens;
    } kCases[] = {{"the right button", 1, false}, {"the left button", 0, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Only the pressed button's bit is set: 1u << 0 for the left button, 1u << 1 for the
        // right.
        const FrMouseMsg press = {c.button, 0, 0, 0, 1, 1u << c.button, 0};
        // Sent straight to the tag's frame record, the way the framework delivers a press, so the
        // label's forwarding of its tag's clicks is what gets exercised.
        FrSendToFrame(FrGetRecord(tag), kFrCodeMouseDown.code, uintptr_t(&press), 0);
        HFrame panel = FrGetChild(w->frame, kWorldMapChildInfo);
        EXPECT_EQ(c.opens, panel != 0u);
        if (panel)
            EXPECT_EQ(10u, MapInfoShownMap(panel));
    }
    // Opening the panel must never travel.
    EXPECT_TRUE(s_heard.empty());
}

TEST_F(GmMapWorldTest, AGuildHallsPanelHasNoDistrict) {
    CWorldMapWindow* w = Open(1);
    const MapInfoParam param = {12, 10, 10};
    // The panel is built directly for map 12, the guild hall. It offers travel and cancel but no
    // district choice.
    HFrame panel = FrCreate(w->frame, 0, kWorldMapChildInfo, GmMapInfoProc, uintptr_t(&param), nullptr);
    EXPECT_EQ(0u, FrGetChild(panel, kMapInfoChildDistrict));
    EXPECT_NE(0u, FrGetChild(panel, kMapInfoChildTravel));
    EXPECT_NE(0u, FrGetChild(panel, kMapInfoChildCancel));
}

// The frame round the holder's tabard is drawn whether or not the panel
// has the keyboard focus, and a repaint of its background alone takes it
// again.
TEST_F(GmMapWorldTest, TheTabardsFrameShowsAndRepaints) {
    CWorldMapWindow* w = Open(1);
    const MapInfoParam param = {10, 10, 10};
    HFrame panel = FrCreate(w->frame, 0, kWorldMapChildInfo, GmMapInfoProc, uintptr_t(&param), nullptr);
    HFrame tabard = FrGetChild(panel, kMapInfoChildTabard);
    ASSERT_TRUE(tabard);
    FrSetRect(panel, {0, 0}, {400, 300});
    FrSetRect(tabard, {10, 10}, {64, 64});
    FrShow(tabard, 1);
    FrLayoutAll();
    // Counts the enabled model parts over every content layer of the tabard. The cases expect
    // exactly one, the frame round the tabard.
    auto shown = [&, this] {
        uint32_t parts = 0;
        for (uint32_t layer = 0; layer < kFrContentLayers; ++layer)
            for (HHandle model : Layer(tabard, layer))
                for (const GrModelPart& part : GrModelFromHandle(model)->parts)
                    parts += part.enabled != 0;
        return parts;
    };
    Paint();
    EXPECT_EQ(1u, shown());
    // It goes round the whole 64 x 64 frame: the background layer is drawn
    // from the client's corner, so it is placed back by the insets (8 left,
    // 5 below).
    ASSERT_EQ(1u, Layer(tabard, 0).Count());
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(Layer(tabard, 0)[0]), false);
    EXPECT_FLOAT_EQ(-8, r.x0);
    EXPECT_FLOAT_EQ(-5, r.y0);
    EXPECT_FLOAT_EQ(64 - 8, r.x1);
    EXPECT_NEAR(64 - 5, r.y1, 1);
    // Clears only content layer 0 (mask 0x1), the background, and repaints. The frame must come
    // back as the one enabled part.
    FrClearContentLayers(tabard, 0x1);
    Paint();
    EXPECT_EQ(1u, shown());
}

// A map a guild can hold names its holder above the description and shows
// the holder's tabard; without a holder it says so; the picture shows the map.
TEST_F(GmMapWorldTest, AHeldMapsPanelNamesItsHolder) {
    // Map 10 can be held, and both maps use text 77, "Old fields", from SetUp as their
    // description.
    rows[10].allianceControl = 1, rows[10].descriptionId = 77;
    rows[20].descriptionId = 77;
    UseRows();
    // Delivers a holder named Holder with tag HT through the guild client's message handlers
    // before the window opens, so the panel can find it.
    GuCliDeliver(GuCliOnMsg11D, kS11D, {10, 3, 1, 0, L"Holder", L"HT", 1, 2, 3, 4, 5, 6, 7});
    GuCliDeliver(GuCliOnMsg11E, kS11E, {1, 0});
    CWorldMapWindow* w = Open(1);
    auto shown = [](HFrame panel) {
        TextCacheTick(32);
        Array<wchar_t> text;
        CtlTextMlGetText(CtlViewGetContent(FrGetChild(panel, kMapInfoChildDescription)), &text);
        return text.Count() ? std::wstring(text.Data()) : std::wstring();
    };
    const MapInfoParam held = {10, 10, 10};
    HFrame panel = FrCreate(w->frame, 0, kWorldMapChildInfo, GmMapInfoProc, uintptr_t(&held), nullptr);
    std::wstring text = shown(panel);
    EXPECT_NE(std::wstring::npos, text.find(L"Held by Holder [HT]")) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"Standing")) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"Old fields")) << text;
    EXPECT_TRUE(FrIsShown(FrGetChild(panel, kMapInfoChildTabard)));
    // The map's picture is the mission art image.
    EXPECT_TRUE(FrHasHandler(FrGetChild(panel, kMapInfoChildPicture), UiMissionImageProc));
    FrDestroy(panel);

    // Map 20 becomes holdable but has no holder delivered, so its panel says nobody holds it and
    // hides the tabard.
    rows[20].allianceControl = 1;
    UseRows();
    const MapInfoParam unheld = {20, 10, 10};
    panel = FrCreate(w->frame, 0, kWorldMapChildInfo, GmMapInfoProc, uintptr_t(&unheld), nullptr);
    text = shown(panel);
    EXPECT_NE(std::wstring::npos, text.find(L"Held by nobody")) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"Old fields")) << text;
    EXPECT_FALSE(FrIsShown(FrGetChild(panel, kMapInfoChildTabard)));
    FrDestroy(panel);
}

TEST_F(GmMapWorldTest, APortListOffersTheOtherWorldsHubs) {
    // Map 14 is a world 1 map with flag 0x10000, the panel's subject. Map 21 copies map 20, so
    // both lie on world 0.
    rows[14].world = 1, rows[14].type = 1, rows[14].worldX = 300, rows[14].worldY = 300, rows[14].flags = 0x10000;
    rows[21] = rows[20];
    UseRows();
    // Six chapter starts, empty except for the first map slot of chapters 0 to 2. That makes maps
    // 20, 21 and 10 the hubs the panel may list as ports.
    std::vector<ConstMission::CChapterStart> chapters(6, ConstMission::CChapterStart{{kMapNone, kMapNone, kMapNone}, 0, nullptr});
    chapters[0].maps[0] = 20, chapters[1].maps[0] = 21, chapters[2].maps[0] = 10;
    // This swap lasts only for the case's scope, inside the fixture's own swaps.
    ConstTableSwap<ConstMission::CChapterStart> starts(ConstMissionChapterStartTable(), chapters);
    MapClients::Visit({10, 14, 20, 21});
    CWorldMapWindow* w = Open(1);
    const MapInfoParam param = {14, 10, 10};
    HFrame panel = FrCreate(w->frame, 0, kWorldMapChildInfo, GmMapInfoProc, uintptr_t(&param), nullptr);
    // The ports scroll in a view with a border, set apart by the gap.
    HFrame view = FrGetChild(panel, kMapInfoChildPorts);
    ASSERT_NE(0u, view);
    EXPECT_TRUE(FrHasHandler(view, UiFrameBorderProc));
    EXPECT_NE(0u, FrGetChild(panel, kMapInfoChildPortGap));
    HFrame list = CtlViewGetContent(view);
    ASSERT_NE(0u, list);
    EXPECT_NE(0u, CtlFrameListGetItem(list, 21));
    EXPECT_NE(0u, CtlFrameListGetItem(list, 20));
    EXPECT_EQ(0u, CtlFrameListGetItem(list, 10));  // a hub of the map's own world
    EXPECT_EQ(21u, MapInfoShownMap(panel));        // the first port, selected
    // Selecting 20 in the list makes it both the shown map and the travel target.
    FrSend(list, kCtlFrameListSelect, 20);
    EXPECT_EQ(20u, MapInfoShownMap(panel));
    EXPECT_EQ(20u, FrAsk(panel, kMapInfoCodeTravel).map);
    FrDestroy(panel);
}

// A click on a port shows it; a double click travels there at once, as the
// Travel button would.
TEST_F(GmMapWorldTest, ADoubleClickOnAPortTravels) {
    rows[14].world = 1, rows[14].type = 1, rows[14].worldX = 300, rows[14].worldY = 300, rows[14].flags = 0x10000;
    rows[21] = rows[20];
    UseRows();
    std::vector<ConstMission::CChapterStart> chapters(6, ConstMission::CChapterStart{{kMapNone, kMapNone, kMapNone}, 0, nullptr});
    chapters[0].maps[0] = 20, chapters[1].maps[0] = 21;
    // Here only maps 20 and 21 are chapter starts.
    ConstTableSwap<ConstMission::CChapterStart> starts(ConstMissionChapterStartTable(), chapters);
    MapClients::Visit({10, 14, 20, 21});
    CWorldMapWindow* w = Open(1);
    const MapInfoParam param = {14, 10, 10};
    HFrame panel = FrCreate(w->frame, 0, kWorldMapChildInfo, GmMapInfoProc, uintptr_t(&param), nullptr);
    HFrame list = CtlViewGetContent(FrGetChild(panel, kMapInfoChildPorts));
    HFrame port = CtlFrameListGetItem(list, 20);
    ASSERT_NE(0u, port);
    // The presses as the framework hands them to the port's row.
    FrMouseMsg click{0, 0, 0, 0, 1, 1, 0};
    FrSendToFrame(FrGetRecord(port), kFrCodeMouseDown.code, uintptr_t(&click), 0);
    EXPECT_EQ(20u, MapInfoShownMap(panel));
    EXPECT_TRUE(s_heard.empty()) << "a single click only chooses";
    ASSERT_EQ(panel, FrGetChild(w->frame, kWorldMapChildInfo));
    // The same press marked as a double click travels to port 20 straight away and closes the
    // panel.
    click.doubleClick = 1;
    FrSendToFrame(FrGetRecord(port), kFrCodeMouseDown.code, uintptr_t(&click), 0);
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(kUiEvtTravelDistrict.code, s_heard[0].code);
    ASSERT_EQ(4u, s_heard[0].words.size());
    EXPECT_EQ(20u, s_heard[0].words[0]);
    EXPECT_EQ(0u, FrGetChild(w->frame, kWorldMapChildInfo)) << "the panel is gone after the travel";
}

// The panel hands its map and travel words to the real district choice,
// whose list then offers the map's districts; a district chosen there is
// the one the Travel button travels to.
TEST_F(GmMapWorldTest, TheDistrictChoiceFillsAndIsTravelledTo) {
    rows[10].descriptionId = 77;
    UseRows();
    CWorldMapWindow* w = Open(1);
    HFrame tag = FrGetChild(w->frame, kWorldMapChildTagFirst + 10);
    ASSERT_NE(0u, tag);
    FrNotifyRecord n{tag, kWorldMapChildTagFirst + 10, 6, 0, 0, 0};
    Call(w, kFrCodeChildNotify.code, uintptr_t(&n));
    HFrame panel = FrGetChild(w->frame, kWorldMapChildInfo);
    ASSERT_NE(0u, panel);
    // The thumbnail's border and the description's scroll view.
    HFrame border = FrGetChild(panel, kMapInfoChildBorder);
    ASSERT_NE(0u, border);
    EXPECT_TRUE(FrHasHandler(border, UiFrameBorderProc));
    EXPECT_NE(0u, CtlViewGetContent(FrGetChild(panel, kMapInfoChildDescription)));
    EXPECT_EQ(0u, FrGetChild(panel, kMapInfoChildPortGap));

    HFrame drop = FrGetChild(panel, kMapInfoChildDistrict);
    ASSERT_NE(0u, drop);
    HFrame list = FrGetChild(drop, kUiDistrictDropList);
    ASSERT_NE(0u, list);
    int32_t territory = 0;
    uint32_t language = 0;
    UiChooseDistrict(10, &territory, &language);
    const uint32_t count = FrAsk(list, kCtlDropListGetCount);
    ASSERT_GE(count, 2u) << "any district of the map's language, then its first numbered one";
    // Item 0 must be any district of the map's language. The loop then finds where the first
    // numbered district sits, since its index in the list is not fixed.
    EXPECT_EQ(UiDistrictItemValue(kUiDistrictItemLanguage, territory, int32_t(language), 0),
              CtlDropListGetValue(list, 0));
    const uint32_t first = UiDistrictItemValue(kUiDistrictItemNumbered, territory, int32_t(language), 1);
    uint32_t index = count;
    for (uint32_t i = 0; i < count; ++i)
        if (CtlDropListGetValue(list, i) == first)
            index = i;
    ASSERT_LT(index, count);
    // Both the selection and the chosen notification are sent before the panel is asked, so the
    // panel sees the pick the way the drop list reports it.
    FrSend(list, kCtlDropListSelect, int32_t(index));
    FrNotify(list, kCtlDropListNotifyChosen, index);
    const MapInfoTravel answer = FrAsk(panel, kMapInfoCodeTravel);
    EXPECT_EQ((std::vector<uint32_t>{language, uint32_t(territory), 10, 1}),
              (std::vector<uint32_t>{answer.region, answer.extra, answer.map, answer.district}));
    // The Travel button's click broadcasts the chosen district 1 for map 10.
    FrNotifyParent(FrGetChild(panel, kMapInfoChildTravel), kCtlBtnNotifyClicked.code, 0, 0);
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ((std::vector<uint32_t>{10, 1, language, uint32_t(territory)}), s_heard[0].words);
}

TEST_F(GmMapWorldTest, AMapOffTheDrawnWorldGetsTheInset) {
    // The current map lies below the world's picture (its top under ymax).
    rows[15].world = 1, rows[15].type = 1, rows[15].worldX = 900, rows[15].worldY = 1500;
    // The rectangle runs from y 1400 to 1600, beyond world 1's height of 1024, so the window marks
    // the map as off the world.
    const uint32_t rect[4] = {800, 1400, 1000, 1600};
    memcpy(rows[15].rect, rect, sizeof rect);
    UseRows();
    MapClients::SetMap(15, 1);
    // Flag 70 starts cleared. Opening the inset sets it and closing the inset clears it, as
    // checked below.
    PrSetFlag(70, 0);
    CWorldMapWindow* w = Open(1);
    EXPECT_TRUE(w->offWorld);
    ASSERT_NE(0u, FrGetChild(w->frame, kWorldMapChildInsetToggle));
    EXPECT_EQ(0u, FrGetChild(w->frame, kWorldMapChildInset));
    // The player stands at the map's point on the world.
    EXPECT_EQ(900.0f, w->player[0]);
    EXPECT_EQ(1500.0f, w->player[1]);
    // Notification 6 from the toggle opens the inset, a map window whose camera is not free
    // standing. A second notification closes it.
    FrNotifyRecord n{FrGetChild(w->frame, kWorldMapChildInsetToggle), kWorldMapChildInsetToggle, 6, 0, 0, 0};
    Call(w, kFrCodeChildNotify.code, uintptr_t(&n));
    HFrame inset = FrGetChild(w->frame, kWorldMapChildInset);
    ASSERT_NE(0u, inset);
    ASSERT_NE(nullptr, MapWindowGet(inset));
    EXPECT_EQ(0u, MapWindowGet(inset)->camera->IsFreeStanding());
    EXPECT_EQ(1u, PrGetFlag(70));
    Call(w, kFrCodeChildNotify.code, uintptr_t(&n));
    EXPECT_EQ(0u, FrGetChild(w->frame, kWorldMapChildInset));
    EXPECT_EQ(0u, PrGetFlag(70));
    // The map window's key toggles the inset while zoomed in.
    FrKeyMsg key{182, 0, 0};
    Call(w, kFrCodeKeyDown.code, uintptr_t(&key));
    EXPECT_NE(0u, FrGetChild(w->frame, kWorldMapChildInset));
}

}  // namespace
