/*
 * Tests the compass canvas, its markers and its AI buttons against CompassFixture's fake world
 * g_world. Build puts player 5 at the origin, makes the compass and paints it at 200 x 220, with
 * the centre at (100, 120). After that, mouse messages, broadcast client events and At move the
 * canvas forward by the world clock g_world.now. Local clicks and drags become pings and drawings
 * that a countdown flushes to g_world.drawings in grid units of 96 world units. Received paths and
 * pings appear, fade and expire by the clock. Marker tests check alpha, rim placement, revealed
 * cells and icon cells; button tests check images, hover, tips, availability and hit testing on
 * the ring.
 */
#include "CompassTestSupport.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "LogLines.h"
#include "FrTip.h"
#include "PyCli.h"

namespace {

using namespace CompassTest;

// About 55.38 world units per pixel, so a click 10 pixels from the centre lands 553.8 units away.
constexpr float kPerPixel = 11076.923f / 200;  // world units per pixel of a 200 wide compass

struct CompassCanvas : CompassFixture {
    void Build() {
        g_world.player = 5;
        g_world.positions[5] = {0, 0};
        g_world.fixed = 1;
        Make();
        // The paint gives the compass its 200 x 220 size; the pixel-to-world conversions used by
        // the mouse tests depend on it.
        FrPaintInfo paint = {0, 200, 220, {0, 0, 200, 220}, {0, 0, 200, 220}, {0, 0}};
        Deliver(kFrCodePaint.code, uintptr_t(&paint));
    }
    CCompassCanvas* Canvas() { return Object()->canvas; }
    void Mouse(uint32_t code, float x, float y) {
        FrMouseMsg m = {0, 0, x, y, 1, 1, 0};
        Deliver(code, uintptr_t(&m));
    }
    // Sets the clock, then runs one 16 ms frame so the flushes, fades and expiries due by then
    // take place.
    void At(uint32_t ms) {
        g_world.now = ms;
        Step(0.016f);
    }
    uint32_t DrawingCount() { return Canvas()->drawings.Count(); }
};

// A click without a move: a red ping here and one point for the others.
TEST_F(CompassCanvas, ClickMakesALocalPingAndOneGridPoint) {
    Build();
    // 10 pixels right and 5 down from the centre (100, 120).
    Mouse(kFrCodeMouseDown.code, 100 + 10, 120 + 5);
    Mouse(kFrCodeMouseUp.code, 100 + 10, 120 + 5);
    ASSERT_EQ(1u, Canvas()->pings.Count());
    EXPECT_EQ(uint32_t(CCompassCanvas::kRed), Canvas()->pings[0].colour);
    EXPECT_NEAR(10 * kPerPixel, Canvas()->pings[0].x, 0.1f);
    EXPECT_NEAR(5 * kPerPixel, Canvas()->pings[0].y, 0.1f);
    // A click that does not move is turned into a ping, and the drawing it began is removed.
    EXPECT_EQ(0u, DrawingCount()) << "the click's drawing is gone";
    At(1100);
    ASSERT_EQ(1u, g_world.drawings.size());
    EXPECT_EQ(7u, g_world.drawings[0].id) << "own ids start at 7";
    // The sent point is in grid units: 553.8 / 96 = 5.77 rounds to 6, and 276.9 / 96 = 2.88 rounds
    // to 3.
    EXPECT_EQ((std::vector<int32_t>{MathRoundI(10 * kPerPixel / 96), MathRoundI(5 * kPerPixel / 96)}),
              g_world.drawings[0].xy);
}

// A drag: the start, a point every 25 ms, the end, in one message; no new
// drawing until they went out.
TEST_F(CompassCanvas, DragSendsAPointEvery25ms) {
    Build();
    Mouse(kFrCodeMouseDown.code, 100, 120);
    const struct {
        uint32_t ms;
        float x;
    } kMoves[] = {{1010, 101}, {1026, 102}, {1040, 103}, {1052, 104}, {1078, 106}, {1090, 107}};
    // A point is kept once 25 ms have passed since the last kept one: 1010 is dropped, 1026 kept,
    // 1040 dropped, 1052 and 1078 kept, 1090 dropped.
    for (const auto& m : kMoves) {
        g_world.now = m.ms;
        Mouse(kFrCodeMouseMove.code, m.x, 120);
    }
    g_world.now = 1100;
    Mouse(kFrCodeMouseUp.code, 109, 120);
    ASSERT_NE(nullptr, Canvas()->Find(0, 7));
    // The start at 100, the points at 102, 104 and 106, and the end at 109 make 5 points.
    EXPECT_EQ(5u, Canvas()->Find(0, 7)->points.Count());
    // Pressed again before the flush: no new drawing.
    Mouse(kFrCodeMouseDown.code, 150, 150);
    Mouse(kFrCodeMouseUp.code, 150, 150);
    // A press before the flush neither starts a drawing nor, on release, makes a ping.
    EXPECT_EQ(1u, DrawingCount());
    EXPECT_TRUE(Canvas()->pings.Empty());
    At(1110);
    ASSERT_EQ(1u, g_world.drawings.size());
    std::vector<int32_t> want;
    for (float x : {100.0f, 102.0f, 104.0f, 106.0f, 109.0f})
        want.insert(want.end(), {MathRoundI((x - 100) * kPerPixel / 96), 0});
    EXPECT_EQ(want, g_world.drawings[0].xy);
    Mouse(kFrCodeMouseDown.code, 150, 150);
    EXPECT_EQ(2u, DrawingCount()) << "after the flush a new drawing starts";
    EXPECT_EQ(6u, Canvas()->currentId);
}

// A received drawing shows a point every 25 ms, fades and goes 5 s after
// it came.
TEST_F(CompassCanvas, ReceivedPointsAppearOneBy25msAndFade) {
    Build();
    int32_t points[20];
    for (int i = 0; i < 10; ++i)
        points[2 * i] = i, points[2 * i + 1] = -i;
    ChCliCompassPathEvent e = {77, 3, 10, points};
    FrBroadcast(kChCliEventCompassPath.code, uintptr_t(&e), 0);
    const CCompassCanvas::Drawing* d = Canvas()->Find(77, 3);
    ASSERT_NE(nullptr, d);
    EXPECT_FLOAT_EQ(9 * 96.0f, d->points[9].x);
    static const struct {
        uint32_t ms;
        uint32_t point;
        float alpha;
    } kCases[] = {
        {1100, 3, 1 - 0.02f * 0.02f}, {1100, 4, 0}, {1120, 4, 0.8f}, {1120, 5, 0}, {1240, 9, 0.6f},
        {1250, 9, 1 - (0.2f * 0.25f) * (0.2f * 0.25f)}, {4000, 0, 0.64f}, {4000, 9, 0.64f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms, point " << c.point);
        At(c.ms);
        d = Canvas()->Find(77, 3);
        ASSERT_NE(nullptr, d);
        EXPECT_NEAR(c.alpha, d->points[c.point].alpha, 1e-3f);
    }
    At(6000);
    ASSERT_NE(nullptr, Canvas()->Find(77, 3)) << "5 s exactly: still there";
    // Expiry is strictly after 5000 ms from arrival: 6000 keeps the drawing and 6001 removes it.
    At(6001);
    EXPECT_EQ(nullptr, Canvas()->Find(77, 3));
}

// Each drawing of n points is a curve of 8n - 6 vertices; a lone point
// draws nothing.
TEST_F(CompassCanvas, DrawingsBecomeCurves) {
    Build();
    int32_t points[20] = {};
    for (int i = 0; i < 10; ++i)
        points[2 * i] = i;
    ChCliCompassPathEvent e = {77, 3, 10, points};
    FrBroadcast(kChCliEventCompassPath.code, uintptr_t(&e), 0);
    At(1016);
    // Ten points give 8 × 10 − 6 = 74 vertices.
    EXPECT_EQ(74u, Canvas()->lineVertices);
    int32_t two[4] = {0, 0, 5, 5};
    ChCliCompassPathEvent f = {78, 1, 2, two};
    FrBroadcast(kChCliEventCompassPath.code, uintptr_t(&f), 0);
    At(1032);
    // Two points add 8 × 2 − 6 = 10 vertices.
    EXPECT_EQ(74u + 10u, Canvas()->lineVertices);
    At(7000);
    // By 7000 both drawings are more than 5 s old and are gone, so no vertices remain.
    EXPECT_EQ(0u, Canvas()->lineVertices);
}

TEST_F(CompassCanvas, OnePointMessagesAndPingsArePings) {
    Build();
    int32_t point[2] = {10, 20};
    ChCliCompassPathEvent e = {77, 4, 1, point};
    FrBroadcast(kChCliEventCompassPath.code, uintptr_t(&e), 0);
    ASSERT_EQ(1u, Canvas()->pings.Count());
    // A path of one point becomes a ping instead of a drawing; 10 grid units are 960 world units.
    EXPECT_FLOAT_EQ(960, Canvas()->pings[0].x);
    EXPECT_EQ(0u, DrawingCount());
    for (int i = 0; i < 8; ++i) {
        const int32_t ping[3] = {i, i, int32_t(0xFF00FF00u)};
        FrBroadcast(kChCliEventCompassPing.code, uintptr_t(ping), 0);
    }
    // With the path's ping already present, broadcasts 0 through 6 fill the eight places and i = 7
    // is dropped, so the last ping is i = 6 at 576.
    EXPECT_EQ(8u, Canvas()->pings.Count()) << "the ninth is dropped while eight live";
    EXPECT_FLOAT_EQ(6 * 96.0f, Canvas()->pings[7].x);
    EXPECT_EQ(0xFF00FF00u, Canvas()->pings[7].colour);
    At(4100);
    // Every ping was made at 1000; by 4100 more than 3 s have passed and all are gone.
    EXPECT_TRUE(Canvas()->pings.Empty()) << "pings live 3 s";
}

TEST_F(CompassCanvas, AgentPingGoesWithTheAgentsView) {
    Build();
    g_world.positions[40] = {300, 400};
    // The call-out names agent 40 in its second word; the ping follows that agent's position on
    // each step.
    const uint32_t callOut[3] = {0, 40, 0};
    FrBroadcast(kPyCliEventTarget.code, uintptr_t(callOut), 0);
    ASSERT_EQ(1u, Canvas()->pings.Count());
    At(1016);
    EXPECT_FLOAT_EQ(300, Canvas()->pings[0].x);
    // Once the agent has no position, the next step removes its ping.
    g_world.positions.erase(40);
    At(1032);
    EXPECT_TRUE(Canvas()->pings.Empty());
}

TEST_F(CompassCanvas, CountdownOverrunSendsAndKeepsTheRest) {
    Build();
    At(1016);
    // The countdown falls with the clock and reaches 10 by 1256.
    EXPECT_EQ(250u, Canvas()->countdown);
    At(1256);
    EXPECT_EQ(10u, Canvas()->countdown);
    Mouse(kFrCodeMouseDown.code, 100, 120);
    Mouse(kFrCodeMouseUp.code, 100, 120);
    At(1272);
    EXPECT_EQ(1u, g_world.drawings.size());
    // The next 16 ms run the countdown past zero, so the pending drawing is sent and the countdown
    // restarts at 240, not 250, keeping the overrun.
    EXPECT_EQ(240u, Canvas()->countdown);
}

// More than 16 points between two flushes go in several messages.
TEST_F(CompassCanvas, LongDrawingsAreSplitIntoMessagesOf16) {
    Build();
    Mouse(kFrCodeMouseDown.code, 100, 120);
    for (uint32_t i = 1; i <= 19; ++i) {
        // The moves are 26 ms apart, so each is kept: the start, 19 points and the end make 21
        // points.
        g_world.now = 1000 + 26 * i;
        Mouse(kFrCodeMouseMove.code, 100 + float(i), 120);
    }
    Mouse(kFrCodeMouseUp.code, 130, 120);
    At(g_world.now + 1);
    ASSERT_EQ(2u, g_world.drawings.size());
    // The first message holds 16 points and the second 5, two ints each; both carry the same
    // drawing id.
    EXPECT_EQ(32u, g_world.drawings[0].xy.size());
    EXPECT_EQ(10u, g_world.drawings[1].xy.size());
    EXPECT_EQ(g_world.drawings[0].id, g_world.drawings[1].id);
}

TEST_F(CompassCanvas, PathReplacesTheLastOne) {
    Build();
    const float first[2][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}};
    CompassPath path = {2, first};
    FrSend(compass, kCompassShowPath, &path);
    const float second[3][4] = {{5, 6, 0, 0}, {7, 8, 0, 0}, {9, 10, 0, 0}};
    path = {3, second};
    FrSend(compass, kCompassShowPath, &path);
    // A shown path lives under id 0xFFFFFFFF in both parts, so a second path replaces the first
    // instead of adding to it.
    const CCompassCanvas::Drawing* d = Canvas()->Find(0xFFFFFFFF, 0xFFFFFFFF);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(3u, d->points.Count());
    EXPECT_EQ(uint32_t(CCompassCanvas::kYellow), d->colour);
    EXPECT_EQ(1u, DrawingCount());
}

// The character client's flag events set and remove the flags on the
// compass and in the world.
TEST_F(CompassCanvas, FlagEventsPlaceAndRemoveTheWorldFlags) {
    // The second hero, agent 41, owns flag 2, which the move-to event below addresses.
    g_world.heroes = {Hero(1, 40), Hero(2, 41)};
    Build();
    float at[2] = {300, -400};
    uint32_t hero[5] = {41, 0, 0, 0, 0};
    // The event carries the agent in word 0 and the position as two floats in words 1 and 2.
    memcpy(&hero[1], at, 8);
    FrBroadcast(kChCliEventHeroMoveTo.code, uintptr_t(hero), 0);
    ASSERT_EQ(1u, g_world.worldFlags.count(2));
    EXPECT_FLOAT_EQ(-400, g_world.worldFlags[2].y);
    EXPECT_TRUE(Canvas()->flags[2].shown);
    // Placing a flag records one sound in the world.
    EXPECT_EQ(std::vector<uint32_t>{0xC522}, g_world.sounds);
    uint32_t all[4] = {0, 0, 0, 0};
    memcpy(all, at, 8);
    // Agent 0 in the map focus event addresses flag 0, the flag for all heroes.
    FrBroadcast(kChCliEventMapFocus.code, uintptr_t(all), 0);
    EXPECT_EQ(1u, g_world.worldFlags.count(0));
    // An infinite position removes both the world flag and the compass flag.
    const float none[2] = {kInf, kInf};
    memcpy(&hero[1], none, 8);
    FrBroadcast(kChCliEventHeroMoveTo.code, uintptr_t(hero), 0);
    EXPECT_EQ(0u, g_world.worldFlags.count(2));
    EXPECT_FALSE(Canvas()->flags[2].shown);
    // A word set in the event keeps the flag even without a position.
    hero[4] = 0;
    hero[3] = 1;
    FrBroadcast(kChCliEventHeroMoveTo.code, uintptr_t(hero), 0);
    EXPECT_TRUE(Canvas()->flags[2].shown);
}

// ---- Markers -------------------------------------------------------------------

struct CompassMarkers : CompassCanvas {
    // Gives the marker entry for an agent straight from the marker object; an agent without an
    // entry gets a new default one from the map.
    const CCompassMarker::Entry& EntryOf(AgentId agent) { return Object()->markers->entries[agent]; }
};

TEST_F(CompassMarkers, AlphaByDistanceAndOnTheRim) {
    static const struct {
        AgentId agent;
        float x;
        uint32_t alpha;
        float rimX;
    } kCases[] = {{20, 10000, 191, 200 * (0.40625f + 0.5f)}, {21, 3000, 158, 0}, {22, 4000, 172, 0}, {23, 0, 0, 0}};
    for (const auto& c : kCases)
        g_world.infos.push_back(Info(c.agent, c.x, 0));
    Build();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.agent);
        EXPECT_EQ(c.alpha, EntryOf(c.agent).alpha);
        if (c.rimX)
            EXPECT_NEAR(c.rimX, EntryOf(c.agent).x, 0.01f);
    }
    Object()->markers->Highlight(23);
    Step(0.016f);
    // A highlighted marker is fully opaque after the next step, whatever its distance.
    EXPECT_EQ(255u, EntryOf(23).alpha);
}

// A marker in a cell not yet revealed is hidden and cannot be found,
// unless it is always visible.
TEST_F(CompassMarkers, UnrevealedCellsHideMarkers) {
    // The map is 64 grid cells of 96 units on each side, placed at (0, 0) in the world, and the
    // reveal grid is two cells wide.
    g_world.mapRect[2] = g_world.mapRect[3] = 64 * 96.0f;
    uint32_t place[4] = {0, 0, 64, 64};
    memcpy(maps[1].altRect, place, sizeof place);
    UseMaps();
    g_world.gridWidth = 2;
    g_world.grid = {0x1};  // cell (0, 0) only
    g_world.infos = {Info(30, 1000, 6000), Info(31, 4000, 6000), Info(32, 4000, 6000, 0, 3), Info(33, 1000, 6000, 0, 1)};
    Build();
    EXPECT_EQ(1u, EntryOf(30).visible);
    EXPECT_EQ(0u, EntryOf(31).visible);
    EXPECT_EQ(1u, EntryOf(32).visible) << "always visible";
    EXPECT_EQ(0u, EntryOf(33).visible) << "not for the compass";
    g_world.positions[5] = {4000, 6000};
    Step(0.016f);
    // Markers 31 and 32 share that spot, but hidden 31 cannot be found, so 32 is the nearest.
    EXPECT_EQ(32u, Object()->markers->NearestToWorld({4000, 6000}));
    // Bit 1 reveals the second cell, and the explored event makes marker 31 visible.
    g_world.grid = {0x3};
    FrBroadcast(kChCliEventExplored);
    EXPECT_EQ(1u, EntryOf(31).visible);
    // Every marker shows where the map reveals them all.
    g_world.revealAll = 1;
    g_world.grid = {0};
    FrBroadcast(kChCliEventExplored);
    EXPECT_EQ(1u, EntryOf(30).visible);
}

// Icon cells go in order to the markers shown for the compass, 16 to a
// sheet; a marker not for the compass gets none.
TEST_F(CompassMarkers, IconCellsInOrder) {
    g_world.infos = {Info(30, 100, 0), Info(31, 200, 0, 0, 0), Info(32, 300, 0), Info(33, 400, 0)};
    g_world.infos[0].valueB = 0xC600;
    g_world.infos[2].valueB = 0xC601;
    g_world.infos[3].valueB = 0xFFFFFFFFu;
    LogLines log;
    Build();
    // Cells count from 1 in marker order; 31 is not for the compass and keeps 0, so 32 takes cell
    // 2.
    EXPECT_EQ(1u, EntryOf(30).cell);
    EXPECT_EQ(0u, EntryOf(31).cell);
    EXPECT_EQ(2u, EntryOf(32).cell);
    EXPECT_EQ(1u, Object()->markers->sheets.Count());
    EXPECT_EQ(1, log.Count(L"CCompassMarker::AddOrUpdate(): agent 33's icon file 4294967295 is no file id", 2));
    // An update redraws the icon in the same cell.
    g_world.infos[0].x = 150;
    FrBroadcast(kChCliEventMarker.code, 30, 0);
    EXPECT_EQ(1u, EntryOf(30).cell);
    // Re-adding marker 30 keeps cell 1, and the next free cell stays at 4.
    EXPECT_EQ(4u, Object()->markers->nextCell);
}

// ---- Buttons -------------------------------------------------------------------

struct CompassButtons : CompassCanvas {
    CCompassAIControl* Buttons() { return Object()->buttons; }
    // A point of the 200 x 200 button square at radius r, cosine c, below
    // (dy < 0) or above the centre.
    static Vec2 Ring(float r, float c, bool below = true) {
        float dx = r * c, dy = r * sqrtf(1 - c * c);
        return {200 * (0.5f + dx), 200 * (0.5f + (below ? -dy : dy))};
    }
};

TEST_F(CompassButtons, ImagesByAvailabilityAndState) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41, 5, 5)};
    Build();
    ASSERT_NE(nullptr, Buttons());
    // Idle images of buttons 0 to 3 with only the second hero's flag placed at (5, 5).
    static const uint32_t kIdle[4] = {0, 1, 10, 23};
    for (uint32_t b = 0; b < 4; ++b)
        EXPECT_EQ(kIdle[b], Buttons()->ImageOf(b)) << b;
    Buttons()->Hover(Ring(0.42f, -0.1f));
    EXPECT_EQ(5u, Buttons()->ImageOf(1));
    Buttons()->Hover(Ring(0.42f, 0.2f));
    // Cosine 0.2 hits button 2, the placed flag's button, and its image combines the hover and the
    // placement.
    EXPECT_EQ(14u, Buttons()->ImageOf(2)) << "hovered and placed";
    Object()->armed = 0;
    // Setting armed to 0 changes button 0's image even though it is not hovered.
    EXPECT_EQ(16u, Buttons()->ImageOf(0)) << "armed";
    // An unavailable button never takes the hover.
    Buttons()->Hover(Ring(0.42f, -0.1f));
    Buttons()->Hover(Ring(0.42f, 0.45f));
    // Cosine 0.45 lands on unavailable button 3, so button 1 stays hovered and button 3 keeps its
    // image 23.
    EXPECT_EQ(1u, Buttons()->hovered);
    EXPECT_EQ(23u, Buttons()->ImageOf(3));
}

// The hovered button's tooltip: what the flag does, the hero's name.
TEST_F(CompassButtons, TooltipsOfTheHoveredButton) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41, 5, 5)};
    Build();
    static const struct {
        float c;
        uint32_t bit7;
        uint32_t text;
        const wchar_t* name;
    } kCases[] = {{-0.4f, 0, 0xC53F, L""}, {-0.1f, 0, 0xC540, L"Hero"}, {0.2f, 0, 0xCA1D, L""},
                  {-0.4f, 1, 0xCA36, L""}, {0.75f, 0, 0x18, L""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.c);
        g_world.partyBit7 = c.bit7;
        g_world.textTips.clear();
        // Leaving the ring and updating takes down any tip, so each case starts with none shown.
        Buttons()->Leave();
        Buttons()->UpdateTip();
        EXPECT_FALSE(FrHasTip(compass));
        Buttons()->Hover(Ring(0.42f, c.c));
        Buttons()->UpdateTip();
        ASSERT_EQ(1u, g_world.textTips.size());
        EXPECT_EQ(c.text, g_world.textTips[0].first);
        EXPECT_EQ(std::wstring(c.name), g_world.textTips[0].second);
        Buttons()->UpdateTip();
        EXPECT_EQ(1u, g_world.textTips.size()) << "a tip that stays up is not built again";
    }
}

TEST_F(CompassButtons, NothingAvailableInATown) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41)};
    g_world.partyBit7 = 1, g_world.henchmen = 2;
    Make();
    // Buttons built by hand, so availability follows g_world at each call.
    CCompassAIControl buttons(compass, 200, 200);
    g_world.missionMap = 0;
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_FALSE(buttons.Available(b)) << b;
        // With no mission map every button is unavailable and shows image 20 + b.
        EXPECT_EQ(20 + b, buttons.ImageOf(b)) << b;
    }
    g_world.missionMap = 1;
    g_world.heroes.clear();
    // In a mission with no heroes, button 0 stays available through the two henchmen.
    EXPECT_TRUE(buttons.Available(0)) << "the leader's henchmen";
    EXPECT_FALSE(buttons.Available(1));
}

// With only flag 5 placed the clear button looks idle, yet clears it.
TEST_F(CompassButtons, ClearButtonClearsFlagsItDoesNotShow) {
    for (uint32_t i = 0; i < 5; ++i)
        g_world.heroes.push_back(Hero(i + 1, 40 + i, i == 4 ? 7.0f : kInf, i == 4 ? 8.0f : kInf));
    Build();
    EXPECT_EQ(26u, Buttons()->ClearImage());
    Vec2 clear = Ring(0.42f, 0.75f);
    bool onClear = false, unavailable = false;
    // Hit finds no button but reports the clear button through onClear.
    EXPECT_EQ(kCompassModeNone, Buttons()->Hit(clear, &onClear, &unavailable));
    EXPECT_TRUE(onClear);
    Mouse(kFrCodeMouseUp.code, clear.x, clear.y);
    ASSERT_EQ(1u, g_world.sent.size());
    EXPECT_EQ(44u, g_world.sent[0].agent);
    // Releasing over the clear button sends an infinite position to agent 44, even though the idle
    // image shows nothing to clear.
    EXPECT_EQ(kInf, g_world.sent[0].point.x);
}

TEST_F(CompassButtons, RingPointsBelowTheCentreOnly) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41)};
    Build();
    bool onClear, unavailable;
    // At radius 0.4 below the centre, cosine 0 hits button 1 and -0.4 hits button 0; the same
    // point above the centre, or radius 0.3, hits nothing.
    EXPECT_EQ(1u, Buttons()->Hit(Ring(0.4f, 0), &onClear, &unavailable));
    EXPECT_EQ(kCompassModeNone, Buttons()->Hit(Ring(0.4f, 0, false), &onClear, &unavailable));
    EXPECT_EQ(0u, Buttons()->Hit(Ring(0.4f, -0.4f), &onClear, &unavailable));
    EXPECT_EQ(kCompassModeNone, Buttons()->Hit(Ring(0.3f, 0), &onClear, &unavailable)) << "inside the ring";
    // RingTest accepts the ring below the centre only, even at cosine 0.9.
    EXPECT_TRUE(Buttons()->RingTest(Ring(0.4f, 0.9f)));
    EXPECT_FALSE(Buttons()->RingTest(Ring(0.4f, 0.9f, false)));
}

}  // namespace
