#include "FrCodes.h"
#include "GmViewCodes.h"
#include "GmMapWindow.h"
#include "GmMapLayers.h"
#include <cmath>
#include "GmMapTestSupport.h"
#include "GmContext.h"
#include "GmHelpGuide.h"
#include "UiAllStrings.h"
#include "FrApi.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrCache.h"
#include "GrDevice.h"
#include "PyCli.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "FrBroadcast.h"
#include "FrTip.h"
#include "MsCliLocal.h"
#include "CtlTextMl.h"
#include "UiTestNames.h"
#include <map>
#include <string>
#include <vector>

namespace {

using namespace GmMapTest;

// The game as the agents layer sees it: agents by view filter, each at a
// game position, with a colour and a name.
struct FakeAgent {
    uint32_t mask;  // the first group whose filter lists it
    float x, y;
    uint32_t colour;
};
std::map<uint32_t, FakeAgent> s_agents;
uint32_t s_player = 0, s_observed = 0;
std::vector<std::vector<uint32_t>> s_chosen;
std::vector<std::string> s_sent;

const MapAgentServices kFakeAgents = {
    [](uint32_t mask, Array<uint32_t>* out) {
        for (const auto& [id, a] : s_agents)
            if (a.mask == mask)
                out->Add(id);
    },
    [](uint32_t agent, float out[2]) {
        auto it = s_agents.find(agent);
        out[0] = it == s_agents.end() ? INFINITY : it->second.x;
        out[1] = it == s_agents.end() ? INFINITY : it->second.y;
    },
    [](uint32_t agent) { return s_agents.at(agent).colour; },
    [] { return s_player; },
    // Encoded, as the character client hands names out.
    [](uint32_t agent) { return agent == 4 || s_agents.count(agent) ? UiTestEncodedName(L"Someone") : nullptr; },
    [] { return s_observed; },
};

void HeardChoice(uint32_t, uintptr_t wparam, uintptr_t) {
    const auto* w = reinterpret_cast<const uint32_t*>(wparam);
    s_chosen.push_back({w[0], w[1]});
}

void Outlet(uint32_t id, uint32_t size, const void* fields) {
    std::string line = std::to_string(id);
    for (uint32_t at = 0; at + 4 <= size; at += 4) {
        uint32_t word;
        memcpy(&word, static_cast<const uint8_t*>(fields) + at, 4);
        line += " " + std::to_string(word);
    }
    s_sent.push_back(line);
}

// The map window over world 0 of 2048 × 1024 units; the current map, map
// 5, lies at (600, 300)-(900, 500) there, the window is 400 × 300 pixels.
struct GmMapWindowTest : UiTest::UiAllTexts {
    std::vector<ConstMission::CMap> rows = std::vector<ConstMission::CMap>(16);
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;
    std::unique_ptr<ConstTableSwap<ConstWorld::CWorld>> worlds;
    HGrDevice device = nullptr;

    void SetUp() override {
        UiAllTexts::SetUp();
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        PropSet(kPropSlotGuild, GuCliContextCreate());
        PropSet(kPropSlotParty, PyCliContextCreate());
        // The map zoom lives in the in-game context, whose end frees the
        // help guide's history with it.
        GmContextCreate();
        GmHelpGuideCreateHistory();
        for (ConstMission::CMap& r : rows)
            r.world = 9, r.standsFor = kMapNone;
        rows[5].world = 0;
        const uint32_t rect[4] = {600, 300, 900, 500};
        memcpy(rows[5].rect, rect, sizeof rect);
        rows[6] = rows[5];
        const uint32_t far[4] = {5000, 5000, 5100, 5080};  // off the world's picture
        memcpy(rows[6].rect, far, sizeof far);
        maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), rows);
        ConstWorld::CWorld world{{4, 2}, {1, 1}, 512, {1, 1}, {0, 0, 2048, 1024}};
        worlds = std::make_unique<ConstTableSwap<ConstWorld::CWorld>>(ConstWorldTable(),
                                                                      std::vector<ConstWorld::CWorld>{world});
        MapClients::SetMap(5, 1);
        device = GrDeviceCreate(2, 0, nullptr);
        GrDeviceSetMode(device, 2);
        s_agents.clear();
        s_player = s_observed = 0;
        s_chosen.clear();
        s_sent.clear();
        *MapAgentGetServices() = kFakeAgents;
        FrRegisterBroadcast(HeardChoice, kGmEvtSelect.code);
        ChCliAttach(Outlet);
    }
    // The frame point (-1..1) over a map-view point.
    static FrMouseMsg Over(CMapWindowFrame* w, const float at[2], uint32_t doubleClick = 0) {
        const CMapCamera* c = w->camera;
        const float zoom = c->Zoom();
        const float x = (at[0] - c->smooth.current[0]) / (c->frameSize[0] / zoom * 0.5f);
        const float y = (c->smooth.current[1] - at[1]) / (c->frameSize[1] / zoom * 0.5f);
        return FrMouseMsg{0, doubleClick, x, y, 1, 1, 0};
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        *MapAgentGetServices() = MapAgentRealServices();
        FrUnregisterBroadcast(HeardChoice, kGmEvtSelect.code);
        ChCliDetach();
        HandleClose(device);
        worlds.reset();
        maps.reset();
        GmContextDestroy();
        PyCliContextDestroy(static_cast<PyCliContext*>(PropGet(kPropSlotParty)));
        PropSet(kPropSlotParty, nullptr);
        GuCliContextDestroy(static_cast<GuCliContext*>(PropGet(kPropSlotGuild)));
        PropSet(kPropSlotGuild, nullptr);
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        UiAllTexts::TearDown();
    }
    CMapWindowFrame* Open(uint32_t style = 0) {
        HFrame frame = FrCreate(parent, style, 2, MapWindow, 0, nullptr);
        FrSetRect(frame, {100, 100}, {400, 300});
        FrLayoutAll();
        CMapWindowFrame* w = MapWindowGet(frame);
        EXPECT_NE(nullptr, w);
        return w;
    }
    static FrMouseMsg Mouse(float x, float y, uint32_t pressed, uint32_t button = 0) {
        return FrMouseMsg{button, 0, x, y, 1, pressed, 0};
    }
    // Framework codes reach the procedure as the framework calls it.
    static uintptr_t Call(CMapWindowFrame* w, uint32_t code, uintptr_t wparam) {
        uintptr_t data = uintptr_t(w);
        FrMessage m{w->frame, code, &data, 0, 0x80000000u, 0};
        return MapWindow(&m, wparam, 0);
    }
    static void Send(CMapWindowFrame* w, uint32_t code, FrMouseMsg mouse) { Call(w, code, uintptr_t(&mouse)); }
    static float Zoom() { return GmGetContext()->worldMapZoom; }
};

TEST_F(GmMapWindowTest, TheWorldLayerAndTheCaption) {
    CMapWindowFrame* w = Open();
    ASSERT_EQ(2u, w->layers.Count());  // the world, the markers
    auto* world = dynamic_cast<CMapLayerWorld*>(w->layers[0]);
    ASSERT_NE(nullptr, world);
    EXPECT_TRUE(world->View().IsCreated());
    EXPECT_EQ(0u, w->camera->world);
    EXPECT_EQ((std::vector<uint32_t>{600, 300, 900, 500}), std::vector<uint32_t>(w->camera->mapRect, w->camera->mapRect + 4));
    // The world's picture overlaps the map: it bounds the camera.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 2048, 1024}), std::vector<uint32_t>(w->camera->bounds, w->camera->bounds + 4));
    EXPECT_EQ(1u, w->camera->IsFreeStanding());
    EXPECT_EQ(400.0f, w->camera->frameSize[0]);
}

TEST_F(GmMapWindowTest, WheelAndDragZoomStayInRange) {
    CMapWindowFrame* w = Open();
    MapWindowSetZoom(w, 2);
    Send(w, kFrCodeMouseWheel.code, Mouse(0, 0, 0, 120));
    EXPECT_NEAR(2.5f, Zoom(), 1e-5f);  // 1/240 a unit
    Send(w, kFrCodeMouseWheel.code, Mouse(0, 0, 0, 1));
    EXPECT_NEAR(2.5f + 1.0f / 240, Zoom(), 1e-6f);
    Send(w, kFrCodeMouseWheel.code, Mouse(0, 0, 0, 100000));
    EXPECT_EQ(3.5f, Zoom());
    Send(w, kFrCodeMouseWheel.code, Mouse(0, 0, 0, uint32_t(-100000)));
    EXPECT_EQ(1.0f, Zoom());

    // A second-button drag over the whole height: half a zoom step.
    MapWindowSetZoom(w, 2);
    w->dragging = true;
    w->lastMouse[0] = 0, w->lastMouse[1] = -1;
    Send(w, kFrCodeMouseMove.code, Mouse(0, 1, 0x2));
    EXPECT_NEAR(2.5f, Zoom(), 1e-5f);
    for (int i = 0; i < 10; ++i) {
        w->lastMouse[1] = -1;
        Send(w, kFrCodeMouseMove.code, Mouse(0, 1, 0x2));
    }
    EXPECT_EQ(3.5f, Zoom());
}

TEST_F(GmMapWindowTest, TheInsetKeepsZoomOneAndTheMapsMiddle) {
    GmGetContext()->worldMapZoom = 2;
    CMapWindowFrame* w = Open(kMapWindowInsetStyle);
    EXPECT_EQ(0u, w->camera->IsFreeStanding());
    EXPECT_EQ(1.0f, w->camera->Zoom());
    Send(w, kFrCodeMouseWheel.code, Mouse(0, 0, 0, 240));
    EXPECT_EQ(2.0f, Zoom());
    EXPECT_EQ(1.0f, w->camera->Zoom());
    const float elsewhere[2] = {0, 0};
    w->camera->SetCentre(elsewhere, true);
    EXPECT_EQ(750.0f, w->camera->smooth.current[0]);
    EXPECT_EQ(400.0f, w->camera->smooth.current[1]);
}

TEST_F(GmMapWindowTest, ALargerWorldScrollsToItsBoundsOnly) {
    CMapWindowFrame* w = Open();
    MapWindowSetZoom(w, 1);
    const float far[2] = {-500, 5000};
    w->camera->SetCentre(far, true);
    EXPECT_EQ(200.0f, w->camera->smooth.current[0]);   // 0 + 400/2
    EXPECT_EQ(874.0f, w->camera->smooth.current[1]);   // 1024 - 300/2
    MapWindowSetZoom(w, 2);  // a smaller visible area reaches further
    const float corner[2] = {5000, -5000};
    w->camera->SetCentre(corner, true);
    EXPECT_EQ(1948.0f, w->camera->smooth.current[0]);
    EXPECT_EQ(75.0f, w->camera->smooth.current[1]);
}

TEST_F(GmMapWindowTest, ASmallerMapIsCentred) {
    MapClients::SetMap(6, 1);  // off the world's picture: the map bounds itself
    CMapWindowFrame* w = Open();
    EXPECT_EQ((std::vector<uint32_t>{5000, 5000, 5100, 5080}), std::vector<uint32_t>(w->camera->bounds, w->camera->bounds + 4));
    const float p[2] = {5001, 5001};
    w->camera->SetCentre(p, true);
    EXPECT_EQ(5050.0f, w->camera->smooth.current[0]);
    EXPECT_EQ(5040.0f, w->camera->smooth.current[1]);
}

TEST_F(GmMapWindowTest, AFirstButtonDragKeepsThePointUnderTheMouse) {
    CMapWindowFrame* w = Open();
    MapWindowSetZoom(w, 2);
    const float middle[2] = {1000, 500};
    w->camera->SetCentre(middle, true);
    Send(w, kFrCodeMouseDown.code, Mouse(-0.5f, 0.25f, 0x1));
    ASSERT_TRUE(w->dragging);
    float before[2], after[2];
    w->camera->FrameToMap(-0.5f, 0.25f, before);
    Send(w, kFrCodeMouseMove.code, Mouse(0.3f, -0.4f, 0x1));
    w->camera->FrameToMap(0.3f, -0.4f, after);
    EXPECT_NEAR(before[0], after[0], 1e-3f);
    EXPECT_NEAR(before[1], after[1], 1e-3f);
    Send(w, kFrCodeMouseUp.code, Mouse(0.3f, -0.4f, 0));
    EXPECT_FALSE(w->dragging);
}

TEST_F(GmMapWindowTest, TheCentreApproachesItsTargetSmoothly) {
    MapSmooth s{1.0f, {0, 0}, {100, -50}, {0, 0}};
    float last = 0;
    for (int i = 0; i < 10; ++i) {
        MapSmoothStep(&s, 0.1f);
        EXPECT_GT(s.current[0], last);     // always on its way, never past it
        EXPECT_LT(s.current[0], 100.0f);
        last = s.current[0];
    }
    for (int i = 0; i < 200; ++i)
        MapSmoothStep(&s, 0.1f);
    EXPECT_NEAR(100.0f, s.current[0], 0.01f);
    EXPECT_NEAR(-50.0f, s.current[1], 0.01f);
}

TEST_F(GmMapWindowTest, ADrawBeforeAndAfterUpdates) {
    CMapWindowFrame* w = Open();
    const float dt = 0.02f;
    Call(w, kFrCodeDrawUpdate, uintptr_t(&dt));
    auto* world = dynamic_cast<CMapLayerWorld*>(w->layers[0]);
    uint32_t columns = 0, rows = 0;
    world->View().GetSpan(&columns, &rows);
    // 400 × 300 pixels at zoom 1: one tile and a part, plus one.
    EXPECT_EQ(2u, columns);
    EXPECT_EQ(2u, rows);
    Call(w, kFrCodeRender.code, 0);
    EXPECT_FALSE(world->View().LastDrawn().Empty());
    GrDeviceFlush(device);
}

TEST_F(GmMapWindowTest, AWalkingPlayerIsFollowedAfterTheDragPause) {
    CMapWindowFrame* w = Open();
    MapWindowSetZoom(w, 1);
    float p[2] = {600, 400};
    MapWindowStep(w, p, 0.1f);
    p[0] += 5;
    MapWindowStep(w, p, 0.1f);  // walking: the target is the player
    EXPECT_EQ(605.0f, w->camera->smooth.target[0]);
    EXPECT_EQ(400.0f, w->camera->smooth.target[1]);
    EXPECT_NE(605.0f, w->camera->smooth.current[0]);  // the centre follows smoothly
    // A drag while walking pauses the following for a second.
    w->dragging = true;
    p[0] += 5;
    MapWindowStep(w, p, 0.1f);
    EXPECT_FLOAT_EQ(1.0f, w->followPause);
    w->dragging = false;
    const float held[2] = {1000, 600};
    w->camera->SetCentre(held, true);
    for (int i = 0; i < 9; ++i) {
        p[0] += 5;
        MapWindowStep(w, p, 0.1f);
    }
    EXPECT_EQ(1000.0f, w->camera->smooth.target[0]);  // still paused
    p[0] += 5;
    MapWindowStep(w, p, 0.1f);
    p[0] += 5;
    MapWindowStep(w, p, 0.1f);
    EXPECT_EQ(p[0], w->camera->smooth.target[0]);
    // A player standing still is not followed.
    w->camera->SetCentre(held, true);
    MapWindowStep(w, p, 0.1f);
    EXPECT_EQ(1000.0f, w->camera->smooth.target[0]);
}

// ---- Layers ------------------------------------------------------------------------

TEST_F(GmMapWindowTest, IconSlotSixteenStartsASecondSheet) {
    EXPECT_EQ(0u, MapIconSlotCell(15).sheet);
    EXPECT_EQ(96u, MapIconSlotCell(15).x);
    EXPECT_EQ(96u, MapIconSlotCell(15).y);
    EXPECT_EQ(1u, MapIconSlotCell(16).sheet);
    EXPECT_EQ(0u, MapIconSlotCell(16).x);
    EXPECT_EQ(32u, MapIconSlotCell(6).y);
    for (uint32_t n = 1; n <= 16; ++n)
        ASSERT_TRUE(ChCliRecvMarker(n, 100.0f * n, 50, 0, 0, 0, 0, L""));
    CMapWindowFrame* w = Open();
    CMapLayerMarkers markers(w->camera);
    EXPECT_EQ(16u, markers.SlotCount());
    EXPECT_EQ(1u, markers.SheetCount());
    ASSERT_TRUE(ChCliRecvMarker(17, 5, 5, 0, 0, 0, 0, L""));
    markers.UiEvent(0x1000008F, 17);
    EXPECT_EQ(2u, markers.SheetCount());
    EXPECT_EQ(16u, markers.Find(17)->slot);
    markers.Update(0);
    // A marker the server removed is hidden, its slot kept.
    ASSERT_TRUE(ChCliRecvMarkerRemove(3));
    markers.UiEvent(0x1000008F, 3);
    EXPECT_FALSE(markers.Find(3)->shown);
}

TEST_F(GmMapWindowTest, MarkersShowWhereExploredOrInLocalMode) {
    CMapWindowFrame* w = Open();
    const float p[2] = {100, 100};
    // No grid: everything counts as explored.
    EXPECT_TRUE(MapMarkerVisible(w->camera, 0, p));
    // A grid with nothing explored, and one whose size reaches past its words.
    MapClients::SetExplored(2048 / 32, 1024 / 32, std::vector<uint32_t>(64, 0));
    EXPECT_FALSE(MapMarkerVisible(w->camera, 0, p));
    EXPECT_TRUE(MapMarkerVisible(w->camera, 0x1, p));  // always shown
    w->camera->localMode = true;
    EXPECT_TRUE(MapMarkerVisible(w->camera, 0, p));
    w->camera->localMode = false;
    MapClients::SetExplored(64, 100000, {0xFFFFFFFF});
    EXPECT_TRUE(MapExploredAt(10, 10));
    EXPECT_FALSE(MapExploredAt(10, 90000));  // past the words held
    EXPECT_FALSE(MapExploredAt(-5, 10));
    EXPECT_FALSE(MapExploredAt(5000, 10));   // past the width
}

TEST_F(GmMapWindowTest, FlagsHideWithoutAPositionAndLightUpNearAMarker) {
    CMapWindowFrame* w = Open();
    CMapLayerFlags flags(w->camera);
    const float none[2] = {INFINITY, INFINITY}, at[2] = {1000, 1000};
    flags.UiEvent(0x1000009F, uintptr_t(none));
    flags.Update(0);
    EXPECT_EQ(0u, flags.Look(0));
    EXPECT_EQ(0u, flags.Look(1));  // no hero
    flags.UiEvent(0x1000009F, uintptr_t(at));
    flags.Update(0);
    EXPECT_EQ(1u, flags.Look(0));
    ASSERT_TRUE(ChCliRecvMarker(4, 1000 + 383, 1000, 0, 0, 0, 0, L""));
    flags.Update(0);
    EXPECT_EQ(2u, flags.Look(0));
    ASSERT_TRUE(ChCliRecvMarker(4, 1000 + 385, 1000, 0, 0, 0, 0, L""));
    flags.Update(0);
    EXPECT_EQ(1u, flags.Look(0));
    // A marker the player cannot see lights nothing up.
    ASSERT_TRUE(ChCliRecvMarker(4, 1000, 1000, 0, 0, 0, 0, L""));
    MapClients::SetExplored(64, 32, std::vector<uint32_t>(64, 0));
    flags.Update(0);
    EXPECT_EQ(1u, flags.Look(0));
}

// Dots in their kinds' looks: dimmed or the picture's second half, and the
// player's own ringed in yellow only while it has a dot.
TEST_F(GmMapWindowTest, AgentDotsByKindWithThePlayersRing) {
    s_agents[11] = {0x00FC0008, 10, 10, 0xFFFF0000u};  // a dimmed kind
    s_agents[12] = {0x0001F8D0, 10, 10, 0xFF00FF00u};  // the second picture
    s_agents[13] = {0x0001F808, 10, 10, 0xFFA0FF00u};
    s_agents[14] = {0x0001F808, INFINITY, INFINITY, 0xFF00FF00u};  // no place: no dot
    s_player = 13;
    CMapWindowFrame* w = Open();
    CMapLayerAgents agents(w->camera);
    ASSERT_EQ(3u, agents.Dots().Count());
    std::map<uint32_t, CMapLayerAgents::Dot> dots;
    for (const CMapLayerAgents::Dot& d : agents.Dots())
        dots[d.agent] = d;
    EXPECT_EQ(0xFF7F0000u, dots[11].colour);
    EXPECT_EQ(0x1u, dots[11].style);
    EXPECT_EQ(0xFF00FF00u, dots[12].colour);
    EXPECT_EQ(0x2u, dots[12].style);
    EXPECT_EQ(0xFFA0FF00u, dots[13].colour);
    EXPECT_EQ(0xFFFFFF00u, agents.RingColour());
    s_player = 14;
    agents.Update(0);
    EXPECT_EQ(0u, agents.RingColour());
}

// A click on a dot chooses its agent (a double click as mode 3) and keeps
// the map from recentring on the player's next move; a click beside the
// dots is not the layer's.
TEST_F(GmMapWindowTest, AClickOnADotChoosesItsAgent) {
    s_agents[21] = {0x0005F900, 10, 10, 0xFF00FF00u};
    CMapWindowFrame* w = Open();
    CMapLayerAgents agents(w->camera);
    ASSERT_EQ(1u, agents.Dots().Count());
    const float* at = agents.Dots()[0].at;
    FrMouseMsg m = Over(w, at);
    EXPECT_EQ(1u, agents.MouseDown(&m));
    m = Over(w, at, 1);
    EXPECT_EQ(1u, agents.MouseDown(&m));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{6, 21}, {3, 21}}), s_chosen);
    const float beside[2] = {at[0] + 8, at[1]};
    m = Over(w, beside);
    EXPECT_EQ(0u, agents.MouseDown(&m));
    // The follow event after a click leaves the map; the next recentres it.
    w->camera->lastPlayer[0] = 1000, w->camera->lastPlayer[1] = 700;
    const float before[2] = {w->camera->smooth.target[0], w->camera->smooth.target[1]};
    agents.UiEvent(kAvEventControlledAgent.code, 0);
    EXPECT_EQ(before[0], w->camera->smooth.target[0]);
    agents.UiEvent(kAvEventControlledAgent.code, 0);
    EXPECT_NE(before[0], w->camera->smooth.target[0]);
}

// Hovering a marker names its agent; with the map entry flag a click on it
// asks to observe that agent, and the observed agent wears a ring.
TEST_F(GmMapWindowTest, MarkersNameTheirAgentAndAreObservedOnAClick) {
    ASSERT_TRUE(ChCliRecvMarker(4, 100, 50, 0, 0, 0, 0, L""));
    CMapWindowFrame* w = Open();
    CMapLayerMarkers markers(w->camera);
    const float game[2] = {100, 50};
    float at[2];
    GmMapGamePosToWorld(w->camera->mapRect, game, at);
    FrMouseMsg m = Over(w, at);
    markers.MouseMove(&m);
    EXPECT_EQ(4u, markers.TipAgent());
    ASSERT_TRUE(FrHasTip(w->frame));
    // The tip holds the agent's encoded name as it stands.
    FrShowTip(w->frame);
    const HFrame tip = FrGetChild(0, -1);
    ASSERT_NE(0u, tip);
    Array<wchar_t> text;
    CtlTextMlGetSource(FrGetChild(tip, 0), &text);
    EXPECT_EQ(std::wstring(UiTestEncodedName(L"Someone")), std::wstring(text.Count() ? text.Data() : L""));
    text.Free();
    FrShowTip(0);
    const float far[2] = {at[0] + 100, at[1] + 100};
    FrMouseMsg away = Over(w, far);
    markers.MouseMove(&away);
    EXPECT_EQ(0u, markers.TipAgent());
    EXPECT_FALSE(FrHasTip(w->frame));
    EXPECT_EQ(0u, markers.MouseDown(&m)) << "only with the map entry flag";
    MapClients::SetMap(5, 1, true);
    EXPECT_EQ(1u, markers.MouseDown(&m));
    EXPECT_EQ(std::vector<std::string>{"73 4"}, s_sent);
    EXPECT_EQ(nullptr, markers.ObservedRing());
    s_observed = 21;
    s_agents[21] = {0, 100, 50, 0xFF00FF00u};
    markers.Update(0);
    EXPECT_NE(nullptr, markers.ObservedRing());
}

// The agents layer belongs to the map entry flag's map; with the server's
// switch the developers' click sends the point and starts no drag.
TEST_F(GmMapWindowTest, TheAgentsLayerAndThePositionClick) {
    CMapWindowFrame* w = Open();
    auto agentsLayers = [](CMapWindowFrame* window) {
        uint32_t n = 0;
        for (CMapLayer* layer : window->layers)
            n += dynamic_cast<CMapLayerAgents*>(layer) != nullptr;
        return n;
    };
    EXPECT_EQ(0u, agentsLayers(w));
    FrMouseMsg m = Mouse(0.5f, 0.5f, 1);
    m.modifiers = 0x6;
    static_cast<MsCli::CContext*>(PropGet(kPropSlotMission))->stateFlags |= MsCli::kStateFlag4;
    Send(w, kFrCodeMouseDown.code, m);
    EXPECT_FALSE(w->dragging) << "the position click is all a click does";
    m.modifiers = 0x2;
    Send(w, kFrCodeMouseDown.code, m);
    EXPECT_TRUE(w->dragging);
    Send(w, kFrCodeMouseUp.code, m);
    FrDestroy(w->frame);
    MapClients::SetMap(5, 1, true);
    CMapWindowFrame* observer = Open();
    EXPECT_EQ(1u, agentsLayers(observer));
}

}  // namespace
