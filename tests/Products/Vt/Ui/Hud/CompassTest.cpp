#include "GmViewInput.h"
#include "GmViewLocal.h"
#include "CompassTestSupport.h"
#include "ChCli.h"
#include "LogLines.h"
#include "Prop.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrTimer.h"
#include "FrTip.h"

namespace {

using namespace CompassTest;

struct Compass : CompassFixture {
    // The layout as the framework asks for it, without drawing: no layer
    // is rebuilt.
    void Build(float w, float h) {
        FrPaintInfo paint = {0, w, h, {0, 0, w, h}, {0, 0, w, h}, {0, 0}};
        Deliver(kFrCodePaint.code, uintptr_t(&paint));
    }
    void Key(uint32_t mode) { FrSend(compass, kCompassKeyCommand, uint32_t(mode)); }
    void TimerFires() {
        FrTimerMsg timer = {0, 0.2f};
        Deliver(kFrCodeTimer.code, uintptr_t(&timer));
    }
    void Drop(Vec2 at, uint32_t inputFlags = 0) {
        uint32_t answer = 1;
        FrDragMsg msg = {at.x, at.y, 0, nullptr, uintptr_t(answer), 0, inputFlags};
        Deliver(kFrCodeDrop.code, uintptr_t(&msg));
    }
    // Arms the mode by its key command and the double-press timer.
    void ArmByKey(uint32_t mode) {
        Key(mode);
        TimerFires();
        ASSERT_EQ(mode, Armed());
    }
};

TEST_F(Compass, MeasureKeepsTheHeightATenthAboveTheWidth) {
    static const struct {
        float w, h, outW, outH;
    } kCases[] = {{100, 100, 90.909f, 100}, {100, 200, 100, 110}, {100, 110, 100, 110}};
    Make();
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Vec2 size{};
        FrMeasureRecord record = {c.w, c.h, &size};
        Deliver(kFrCodeMeasure.code, uintptr_t(&record));
        EXPECT_NEAR(c.outW, size.x, 0.001f);
        EXPECT_NEAR(c.outH, size.y, 0.001f);
    }
}

// The compass square sits at the top of the frame; the buttons take the
// square's side.
TEST_F(Compass, BuildPlacesTheSquareAtTheTopAndSizesTheButtons) {
    static const struct {
        float w, h;
        FrRect rect;
        float buttons;
    } kCases[] = {{100, 110, {0, 10, 100, 110}, 100}, {100, 120, {0, 20, 109.0909f, 120}, 100}};
    g_world.heroes = {Hero(1, 40)};
    Make();
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Build(c.w, c.h);
        CCompass* o = Object();
        ASSERT_TRUE(o->map && o->targets && o->markers && o->canvas && o->rose && o->buttons);
        for (const FrRect* r : {&o->map->rect, &o->targets->rect, &o->markers->rect, &o->canvas->rect, &o->rose->rect}) {
            EXPECT_NEAR(c.rect.x0, r->x0, 0.001f);
            EXPECT_NEAR(c.rect.y0, r->y0, 0.001f);
            EXPECT_NEAR(c.rect.x1, r->x1, 0.001f);
            EXPECT_NEAR(c.rect.y1, r->y1, 0.001f);
        }
        EXPECT_FLOAT_EQ(c.buttons, o->buttons->w);
        EXPECT_FLOAT_EQ(c.buttons, o->buttons->h);
    }
}

// No buttons in a town, nor without heroes or a party the player commands.
// With the buttons the flags' models in the world are asked for ahead, once
// however often the compass is built again.
TEST_F(Compass, ButtonsOnlyWhereThePlayerCommandsHeroes) {
    static const struct {
        uint32_t missionMap, heroes, bit7, henchmen;
        bool buttons;
    } kCases[] = {{0, 2, 1, 3, false}, {1, 0, 0, 3, false}, {1, 1, 0, 0, true},
                  {1, 0, 1, 2, true},  {1, 0, 1, 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.missionMap << " " << c.heroes << " " << c.bit7 << " " << c.henchmen);
        g_world.missionMap = c.missionMap;
        g_world.heroes.clear();
        for (uint32_t i = 0; i < c.heroes; ++i)
            g_world.heroes.push_back(Hero(i + 1, 40 + i));
        g_world.partyBit7 = c.bit7, g_world.henchmen = c.henchmen;
        g_world.flagReadAheads = 0;
        Make();
        Build(200, 220);
        EXPECT_EQ(c.buttons, Object()->buttons != nullptr);
        Build(200, 220);
        EXPECT_EQ(c.buttons ? 1u : 0u, g_world.flagReadAheads);
        FrDestroy(compass);
        compass = 0;
    }
}

TEST_F(Compass, RotationFollowsTheCameraUnlessFixed) {
    Make();
    Build(200, 220);
    g_world.look = {1, 0, -0.5f};
    Step(0.016f);
    EXPECT_FLOAT_EQ(1, Object()->rotation[0]);
    EXPECT_FLOAT_EQ(0, Object()->rotation[1]);
    // Straight down: less than 0.0316 on the ground leaves the last heading.
    g_world.look = {0.01f, 0.02f, -1};
    Step(0.016f);
    EXPECT_FLOAT_EQ(1, Object()->heading[0]);
    EXPECT_FLOAT_EQ(0, Object()->heading[1]);
    EXPECT_FLOAT_EQ(1, Object()->rotation[0]);
    g_world.fixed = 1;
    g_world.look = {-3, -4, 0};
    Step(0.016f);
    EXPECT_FLOAT_EQ(0, Object()->rotation[0]);
    EXPECT_FLOAT_EQ(1, Object()->rotation[1]);
    EXPECT_FLOAT_EQ(-0.6f, Object()->heading[0]);
    EXPECT_FLOAT_EQ(-0.8f, Object()->heading[1]);
}

// On observer maps the centre follows the player on a spring; elsewhere it
// jumps.
TEST_F(Compass, CentreFollowsThePlayer) {
    g_world.player = 5;
    g_world.positions[5] = {1000, -2000};
    Make();
    Build(200, 220);
    EXPECT_FLOAT_EQ(1000, Object()->centre[0]);
    EXPECT_FLOAT_EQ(-2000, Object()->centre[1]);
    g_world.mapEntry = 1;
    g_world.positions[5] = {2000, -2000};
    Step(0.1f);
    // x = 0.4: k = 1 / (1 + x + x^2/2 + x^3/6), centre = target + (change + temp) k.
    double x = 0.4, k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    double change = -1000, temp = (4 * change) * 0.1;
    EXPECT_NEAR(2000 + (change + temp) * k, Object()->centre[0], 0.01);
    EXPECT_FLOAT_EQ(-2000, Object()->centre[1]);
    // Without a view the followed agent's info record gives the target.
    g_world.player = 0;
    g_world.follow = 9;
    g_world.mapEntry = 0;
    g_world.infos = {Info(9, -500, 700)};
    Step(0.1f);
    EXPECT_FLOAT_EQ(-500, Object()->centre[0]);
    EXPECT_FLOAT_EQ(700, Object()->centre[1]);
}

TEST_F(Compass, KeyCommandArmsAfterTheDoublePressTimeAndAgainDisarms) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41)};
    Make();
    Build(200, 220);
    Key(2);
    EXPECT_EQ(kCompassModeNone, Armed()) << "armed before the double-press time ran out";
    TimerFires();
    EXPECT_EQ(2u, Armed());
    Step(0.016f);
    EXPECT_TRUE(FrIsDragging()) << "arming from nothing starts the flag's drag";
    Key(2);
    TimerFires();
    EXPECT_EQ(kCompassModeNone, Armed());
    EXPECT_FALSE(FrIsDragging());
    EXPECT_TRUE(g_world.sent.empty());
}

TEST_F(Compass, KeyCommandPressedTwiceClearsAPlacedFlag) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41, 300, 400)};
    Make();
    Build(200, 220);
    Key(2);
    Key(2);
    EXPECT_EQ(kCompassModeNone, Armed());
    ASSERT_EQ(1u, g_world.sent.size());
    EXPECT_EQ(30u, g_world.sent[0].message);
    EXPECT_EQ(41u, g_world.sent[0].agent);
    EXPECT_EQ(kInf, g_world.sent[0].point.x);
    EXPECT_EQ(kInf, g_world.sent[0].point.y);
    EXPECT_EQ(0u, g_world.sent[0].point.plane);
    // A flag not placed: the double press clears nothing and arms nothing.
    g_world.sent.clear();
    Key(1);
    Key(1);
    EXPECT_TRUE(g_world.sent.empty());
    EXPECT_EQ(kCompassModeNone, Armed());
}

TEST_F(Compass, KeyCommandsIgnoredForFlagsNotAvailable) {
    g_world.heroes = {Hero(1, 40)};
    Make();
    Build(200, 220);
    Key(3);
    TimerFires();
    EXPECT_EQ(kCompassModeNone, Armed());
    // In a town there are no buttons, and so no key commands.
    g_world.missionMap = 0;
    FrDestroy(compass);
    Make();
    Build(200, 220);
    Key(1);
    TimerFires();
    EXPECT_EQ(kCompassModeNone, Armed());
}

// A drop on a party member's marker places the flag where the member
// stands, from its info record, whatever point the drop had.
TEST_F(Compass, DropOnAMarkerSendsTheMembersPosition) {
    static const struct {
        uint32_t mode;
        uint32_t message;
        AgentId agent;
    } kCases[] = {{1, 30, 40}, {3, 30, 42}, {0, 31, 0}, {kCompassModeNone, 0, 0}};
    g_world.heroes = {Hero(1, 40), Hero(2, 41), Hero(3, 42)};
    g_world.player = 5;
    g_world.positions[5] = {0, 0};
    g_world.fixed = 1;
    g_world.infos = {Info(50, 1000, 500, 3)};
    Make();
    Build(200, 220);
    // (1000, 500) is 0.0903, 0.0451 of the compass from its centre.
    const Vec2 marker = {200 * (1000 * kCompassUnit + 0.5f), 200 * (500 * kCompassUnit + 0.5f) + 20};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        g_world.sent.clear();
        if (c.mode != kCompassModeNone)
            ArmByKey(c.mode);
        Drop({marker.x + 3, marker.y - 2});
        EXPECT_EQ(kCompassModeNone, Armed());
        if (!c.message) {
            EXPECT_TRUE(g_world.sent.empty());
            continue;
        }
        ASSERT_EQ(1u, g_world.sent.size());
        EXPECT_EQ(c.message, g_world.sent[0].message);
        EXPECT_EQ(c.agent, g_world.sent[0].agent);
        EXPECT_FLOAT_EQ(1000, g_world.sent[0].point.x);
        EXPECT_FLOAT_EQ(500, g_world.sent[0].point.y);
        EXPECT_EQ(3u, g_world.sent[0].point.plane);
    }
}

// Off the markers the drop point becomes a world point around the player
// (not the smoothed centre), turned by the compass's rotation.
TEST_F(Compass, DropOffTheMarkersPlacesTheFlagAtThePoint) {
    static const struct {
        uint32_t fixed;
        Vec3 look;
        Vec2 at;
        Vec2 world;
    } kCases[] = {
        {1, {0, 1, 0}, {150, 120}, {0.25f * 11076.923f + 100, 200}},
        {1, {0, 1, 0}, {100, 170}, {100, 0.25f * 11076.923f + 200}},
        {0, {1, 0, 0}, {100, 170}, {0.25f * 11076.923f + 100, 200}},
        {0, {0, -2, 0}, {150, 120}, {-0.25f * 11076.923f + 100, 200}},
    };
    g_world.heroes = {Hero(1, 40)};
    g_world.player = 5;
    g_world.positions[5] = {100, 200};
    Make();
    Build(200, 220);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y << " fixed " << c.fixed);
        g_world.fixed = c.fixed, g_world.look = c.look;
        g_world.sent.clear();
        ArmByKey(0);
        Drop(c.at);
        EXPECT_EQ(kCompassModeNone, Armed());
        ASSERT_EQ(1u, g_world.sent.size());
        EXPECT_EQ(31u, g_world.sent[0].message);
        EXPECT_NEAR(c.world.x, g_world.sent[0].point.x, 0.05f);
        EXPECT_NEAR(c.world.y, g_world.sent[0].point.y, 0.05f);
        EXPECT_EQ(0u, g_world.sent[0].point.plane);
    }
}

// With bit 0 of the drop's input flags, a drop off the buttons clears every
// placed flag.
TEST_F(Compass, DropWithInputBit0ClearsEveryFlag) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41), Hero(3, 42, -10, 20)};
    g_world.allFlag[0] = 5, g_world.allFlag[1] = 6;
    Make();
    Build(200, 220);
    ArmByKey(1);
    Drop({100, 170}, 1);
    EXPECT_EQ(kCompassModeNone, Armed());
    ASSERT_EQ(2u, g_world.sent.size());
    EXPECT_EQ(31u, g_world.sent[0].message);
    EXPECT_EQ(kInf, g_world.sent[0].point.x);
    EXPECT_EQ(30u, g_world.sent[1].message);
    EXPECT_EQ(42u, g_world.sent[1].agent);
    EXPECT_EQ(kInf, g_world.sent[1].point.y);
}

// A plain drag dropped on the game view places the armed flag where the
// drop's ray meets the world: the game view's drop handler hands the
// compass (its child 13) the drop's point as a click.
TEST_F(Compass, ADropOnTheGameViewPlacesTheArmedFlagAtItsPoint) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41)};
    HFrame view = FrCreate(0, 0, 1, FrDefProc, 0, nullptr);
    compass = FrCreate(view, 0, kCompassChildId, CompassFrameProc, 0, L"Compass");
    ASSERT_NE(0u, compass);
    FrSetSize(compass, {200, 220});
    Build(200, 220);
    ArmByKey(2);
    g_world.rayHits = true;
    g_world.rayPoint = {70, 80, 4};
    FrDragMsg drop = {};
    drop.x = 0.25f, drop.y = 0.75f;
    drop.type = 0;
    GmViewDrop(view, &drop);
    ASSERT_EQ(1u, g_world.rays.size());
    EXPECT_FLOAT_EQ(0.25f, g_world.rays[0].x);
    EXPECT_FLOAT_EQ(0.75f, g_world.rays[0].y);
    ASSERT_EQ(1u, g_world.sent.size());
    EXPECT_EQ(41u, g_world.sent[0].agent);
    EXPECT_EQ(kCompassModeNone, Armed());
    FrDestroy(view);
    compass = 0;
}

// The 3-D view's clicks and the world map's points while a flag is armed.
TEST_F(Compass, ClicksInTheWorldPlaceTheArmedFlag) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41)};
    Make();
    Build(200, 220);
    FrMouseMsg click = {0, 0, 0.25f, 0.75f, 1, 0, 0};
    uint32_t out = 7;
    FrSend(compass, kCompassPlaceAtScreen, &click, &out);
    EXPECT_EQ(0u, out) << "nothing armed";
    ArmByKey(2);
    g_world.rayHits = false;
    FrSend(compass, kCompassPlaceAtScreen, &click, &out);
    EXPECT_EQ(1u, out);
    EXPECT_TRUE(g_world.sent.empty()) << "a ray that meets nothing places nothing";
    EXPECT_EQ(kCompassModeNone, Armed());
    ArmByKey(2);
    g_world.rayHits = true;
    g_world.rayPoint = {70, 80, 4};
    FrSend(compass, kCompassPlaceAtScreen, &click, &out);
    ASSERT_EQ(1u, g_world.sent.size());
    EXPECT_EQ(41u, g_world.sent[0].agent);
    EXPECT_EQ(4u, g_world.sent[0].point.plane);
    ArmByKey(0);
    const float point[2] = {-30, 90};
    FrSend(compass, kCompassPlaceAtWorld, point);
    ASSERT_EQ(2u, g_world.sent.size());
    EXPECT_EQ(31u, g_world.sent[1].message);
    EXPECT_FLOAT_EQ(-30, g_world.sent[1].point.x);
    EXPECT_FLOAT_EQ(90, g_world.sent[1].point.y);
    EXPECT_EQ(kCompassModeNone, Armed());
}

TEST_F(Compass, FlagPlacedAnswersFromTheClient) {
    g_world.heroes = {Hero(1, 40), Hero(2, 41, kInf, 5)};
    g_world.allFlag[0] = 1;
    Make();
    static const struct {
        uint32_t flag, placed;
    } kCases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {9, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flag);
        uint32_t out = 7;
        FrSend(compass, kCompassIsFlagPlaced, uint32_t(c.flag), &out);
        EXPECT_EQ(c.placed, out);
    }
}

TEST_F(Compass, ClearAllClearsEveryFlagAndDisarms) {
    g_world.heroes = {Hero(1, 40, 1, 2)};
    Make();
    Build(200, 220);
    ArmByKey(0);
    FrSend(compass, kCompassClearAll);
    EXPECT_EQ(kCompassModeNone, Armed());
    ASSERT_EQ(1u, g_world.sent.size());
    EXPECT_EQ(40u, g_world.sent[0].agent);
    EXPECT_EQ(kInf, g_world.sent[0].point.x);
}

// The drag of the armed flag ends without a taker: nothing stays armed.
TEST_F(Compass, DragEndedWithoutATakerDisarms) {
    g_world.heroes = {Hero(1, 40)};
    Make();
    Build(200, 220);
    ArmByKey(1);
    FrDragMsg taken = {0, 0, 0, nullptr, 3, 0, 0};
    Deliver(kFrCodeDragEnd.code, uintptr_t(&taken));
    EXPECT_EQ(1u, Armed());
    FrDragMsg refused = {0, 0, 0, nullptr, 0, 0, 0};
    Deliver(kFrCodeDragEnd.code, uintptr_t(&refused));
    EXPECT_EQ(kCompassModeNone, Armed());
}

TEST_F(Compass, FlagEventsOfAgentsBeyondTheFirstSevenHeroesAreIgnored) {
    for (uint32_t i = 0; i < 8; ++i)
        g_world.heroes.push_back(Hero(i + 1, 40 + i));
    Make();
    Build(200, 220);
    const uint32_t seventh[5] = {46, 0x447a0000 /* 1000 */, 0x447a0000, 0, 0};
    const uint32_t eighth[5] = {47, 0x447a0000, 0x447a0000, 0, 0};
    FrBroadcast(kChCliEventHeroMoveTo.code, uintptr_t(eighth), 0);
    for (const auto& slot : Object()->canvas->flags)
        EXPECT_FALSE(slot.shown);
    FrBroadcast(kChCliEventHeroMoveTo.code, uintptr_t(seventh), 0);
    EXPECT_TRUE(Object()->canvas->flags[7].shown);
    EXPECT_FLOAT_EQ(1000, Object()->canvas->flags[7].x);
}

// Dragging a flag over a party member names it; off the markers the name
// goes.
TEST_F(Compass, DragOverAMarkerShowsItsName) {
    g_world.heroes = {Hero(1, 40)};
    g_world.player = 5;
    g_world.positions[5] = {0, 0};
    g_world.fixed = 1;
    g_world.infos = {Info(50, 1000, 500), Info(51, -1000, 0)};
    g_world.infos[0].label = L"Ally";
    Make();
    Build(200, 220);
    const Vec2 marker = {200 * (1000 * kCompassUnit + 0.5f), 200 * (500 * kCompassUnit + 0.5f) + 20};
    uint32_t accepted = 0;
    FrDragMsg over = {marker.x, marker.y, 0, nullptr, uintptr_t(&accepted), 0, 0};
    Deliver(kFrCodeDragOver.code, uintptr_t(&over));
    EXPECT_EQ(1u, accepted);
    EXPECT_EQ(50u, Object()->hoveredMarker);
    EXPECT_EQ(50u, Object()->markers->highlighted);
    EXPECT_EQ(std::vector<std::wstring>{L"Ally"}, g_world.tips);
    EXPECT_TRUE(FrHasTip(compass));
    Deliver(kFrCodeDragOver.code, uintptr_t(&over));
    EXPECT_EQ(1u, g_world.tips.size()) << "the same marker keeps its tip";
    // A marker without a name shows none.
    const Vec2 nameless = {200 * (-1000 * kCompassUnit + 0.5f), 200 * 0.5f + 20};
    FrDragMsg overNameless = {nameless.x, nameless.y, 0, nullptr, uintptr_t(&accepted), 0, 0};
    Deliver(kFrCodeDragOver.code, uintptr_t(&overNameless));
    EXPECT_EQ(51u, Object()->hoveredMarker);
    EXPECT_EQ(1u, g_world.tips.size());
    FrDragMsg away = {100, 120, 0, nullptr, uintptr_t(&accepted), 0, 0};
    Deliver(kFrCodeDragOver.code, uintptr_t(&away));
    EXPECT_EQ(0u, Object()->hoveredMarker);
    EXPECT_FALSE(FrHasTip(compass));
}

// The real camera service reads the game view's camera of its last frame
// update, from the eye to the target.
TEST(CompassRealServices, LookRunsFromTheViewsEyeToItsTarget) {
    CompassSetServices(nullptr);
    GmViewState* state = GmViewGetState();
    const GmCamView saved = state->cam;
    state->cam = GmCamView{{1, 2, 3}, {4, 0, -3}, 0.8f};
    const Vec3 look = CompassGetServices()->lookVector();
    state->cam = saved;
    EXPECT_EQ(3.0f, look.x);
    EXPECT_EQ(-2.0f, look.y);
    EXPECT_EQ(-6.0f, look.z);
}

using CompassDeathTest = Compass;

TEST_F(CompassDeathTest, KeyCommandAboveEightAsserts) {
    g_world.heroes = {Hero(1, 40)};
    Make();
    Build(200, 220);
    EXPECT_EXIT(Key(9), testing::ExitedWithCode(1), "Compass\\.cpp");
}

TEST_F(CompassDeathTest, HeroNumberPastSevenAsserts) {
    g_world.heroes = {Hero(1, 40)};
    EXPECT_EXIT(CompassIntGetHeroAgent(8), testing::ExitedWithCode(1), "Compass\\.cpp");
}

// The hero buttons follow the character client's heroes; the server may
// dismiss a hero (0x75) after the player armed its button. The flag placed
// then goes to no one, the compass says so once and is disarmed.
struct CompassHeroes : Compass {
    ChCliContext* character = nullptr;
    CompassServices services = kDouble;
    void SetUp() override {
        Compass::SetUp();
        character = ChCliContextCreate();
        PropSet(kPropSlotCharacter, character);
        services.nextHero = ChCliNextHero;
        services.heroCount = ChCliGetHeroCount;
        CompassSetServices(&services);
    }
    void TearDown() override {
        CompassSetServices(&kDouble);
        PropSet(kPropSlotCharacter, nullptr);
        ChCliContextDestroy(character);
        Compass::TearDown();
    }
};

TEST_F(CompassHeroes, AFlagForAHeroDismissedSinceArmingGoesToNoOne) {
    g_world.missionMap = 1;
    g_world.rayHits = true;
    g_world.rayPoint = {70, 80, 4};
    ASSERT_TRUE(ChCliRecvHeroActivate(3, 40, 0, 0));
    ASSERT_TRUE(ChCliRecvHeroActivate(5, 41, 0, 0));
    Make();
    Build(200, 220);
    FrMouseMsg click = {0, 0, 0.25f, 0.75f, 1, 0, 0};
    uint32_t out = 7;
    ArmByKey(2);
    FrSend(compass, kCompassPlaceAtScreen, &click, &out);
    ASSERT_EQ(1u, g_world.sent.size()) << "the second hero's flag while both are there";
    EXPECT_EQ(41u, g_world.sent[0].agent);
    ArmByKey(2);
    ASSERT_TRUE(ChCliRecvHeroDeactivate(41));
    LogLines log;
    FrSend(compass, kCompassPlaceAtScreen, &click, &out);
    EXPECT_EQ(1u, out);
    EXPECT_EQ(1u, g_world.sent.size()) << "no flag after the hero went";
    EXPECT_EQ(1, log.Count(L"CompassIntGetHeroAgent(): the player has no hero 2", 2));
    EXPECT_EQ(kCompassModeNone, Armed());
    EXPECT_EQ(40u, CompassIntGetHeroAgent(1)) << "the hero that stays";
}

}  // namespace
