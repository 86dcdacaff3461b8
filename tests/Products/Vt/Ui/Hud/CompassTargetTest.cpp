/*
 * Tests the compass's target layer. The fixture builds the compass around player 5 and paints it
 * once at 200 x 220. Each test fills the shared g_world (positions, colours, dot classes, quest
 * state) before MakeAround, because that first paint reads it. Later changes show only after a
 * Step, as the fixed-orientation and selection tests show. Quest events go out through
 * FrBroadcast. The checks then read the layer's dots, arrow, ring and quest marker fields
 * directly.
 */
#include "CompassTestSupport.h"

#include "FrCodes.h"
namespace {

using namespace CompassTest;

constexpr uint32_t kAllies = 0x1F808;  // a class of normal dots
// Dots of this class take image column 0 and have each colour channel halved with alpha kept:
// 0xFF80C0E0 becomes 0xFF406070.
constexpr uint32_t kDimmed = 0xFC0008;
constexpr uint32_t kSecond = 0x1F8D0;  // dots of the second image

struct CompassTarget : CompassFixture {
    // The 200 x 220 paint puts the 200 square under 20 pixels of extra height, so its centre is
    // (100, 120). Arrow and rim positions below include that 20; dot positions do not.
    void MakeAround(Vec2 player) {
        g_world.player = 5;
        g_world.positions[5] = player;
        Make();
        FrPaintInfo paint = {0, 200, 220, {0, 0, 200, 220}, {0, 0, 200, 220}, {0, 0}};
        Deliver(kFrCodePaint.code, uintptr_t(&paint));
    }
    CCompassTarget* Target() { return Object()->targets; }
    // Linear search; a null result is how the tests assert that an agent has no dot.
    const CCompassTarget::Dot* DotOf(AgentId agent) {
        for (const CCompassTarget::Dot& d : Target()->dots)
            if (d.agent == agent)
                return &d;
        return nullptr;
    }
    void Event(uint32_t code, const void* payload) { FrBroadcast(code, uintptr_t(payload), 0); }
};

// Dots are drawn only inside the disc: an agent 4600 units away has none.
TEST_F(CompassTarget, DotsOnlyWithinTheRange) {
    static const struct {
        Vec2 at;
        bool dot;
    } kCases[] = {{{4400, 0}, true}, {{0, -4499}, true}, {{4600, 0}, false}, {{-3300, 3300}, false}, {{0, 0}, true}};
    g_world.fixed = 1;
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        g_world.positions[10 + i] = kCases[i].at;
        g_world.byMask[kAllies].push_back(10 + i);
    }
    MakeAround({0, 0});
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        const CCompassTarget::Dot* d = DotOf(10 + i);
        ASSERT_EQ(kCases[i].dot, d != nullptr);
        if (!d)
            continue;
        // The compass is 200 wide; north is up with the fixed orientation.
        EXPECT_NEAR(200 * (kCases[i].at.x * kCompassUnit + 0.5f), d->x, 0.01f);
        EXPECT_NEAR(200 * (kCases[i].at.y * kCompassUnit + 0.5f), d->y, 0.01f);
    }
}

TEST_F(CompassTarget, DotClassesPickTheirLook) {
    g_world.positions[20] = {100, 0};
    g_world.positions[21] = {200, 0};
    g_world.colours[20] = 0xFF80C0E0u;
    g_world.colours[21] = 0xFF80C0E0u;
    g_world.byMask[kDimmed] = {20};
    g_world.byMask[kSecond] = {21};
    MakeAround({0, 0});
    ASSERT_TRUE(DotOf(20) && DotOf(21));
    EXPECT_EQ(0xFF406070u, DotOf(20)->colour);
    EXPECT_EQ(0.0f, DotOf(20)->column);
    EXPECT_EQ(0xFF80C0E0u, DotOf(21)->colour);
    // Column 0.5 selects the second half of the dot image.
    EXPECT_EQ(0.5f, DotOf(21)->column);
}

// With the fixed orientation the arrow stands for the player: no own dot.
TEST_F(CompassTarget, FixedOrientationShowsTheArrowInPlaceOfTheOwnDot) {
    g_world.byMask[kAllies] = {5};
    g_world.look = {1, 0, 0};
    MakeAround({300, 400});
    EXPECT_NE(nullptr, DotOf(5));
    EXPECT_FALSE(Target()->arrowShown);
    g_world.fixed = 1;
    // Switching to the fixed orientation takes effect on the next Step. The own dot goes, and the
    // arrow sits at the square's centre (100, 120) wherever the player stands. The heading follows
    // the look vector (1, 0).
    Step(0.016f);
    EXPECT_EQ(nullptr, DotOf(5));
    EXPECT_TRUE(Target()->arrowShown);
    EXPECT_NEAR(100, Target()->arrowAt.x, 0.01f);
    EXPECT_NEAR(120, Target()->arrowAt.y, 0.01f);
    EXPECT_FLOAT_EQ(1, Target()->heading[0]);
}

// The selected agent's dot gets the ring; on observer maps the player's.
TEST_F(CompassTarget, HighlightRingOnTheHighlightedDot) {
    g_world.byMask[kAllies] = {5, 30};
    g_world.positions[30] = {100, 100};
    g_world.selected = 30;
    MakeAround({0, 0});
    EXPECT_EQ(30u, Target()->highlighted);
    EXPECT_TRUE(Target()->ringShown);
    // Agent 31 has no dot, so no ring shows. With mapEntry set, the player's dot is highlighted
    // instead of the selection.
    g_world.selected = 31;  // no dot
    Step(0.016f);
    EXPECT_FALSE(Target()->ringShown);
    g_world.mapEntry = 1;
    Step(0.016f);
    EXPECT_EQ(5u, Target()->highlighted);
    EXPECT_TRUE(Target()->ringShown);
}

TEST_F(CompassTarget, QuestEventsOfAnotherQuestAreIgnoredWhileOneIsActive) {
    MakeAround({0, 0});
    g_world.questActive = true;
    g_world.quest = 7;
    ChCliQuestEvent other = {8, 1000, 0, 0, 0, 1, 0};
    // Quest 8 differs from the active quest 7, so no marker is set; kInf in questPosition means no
    // marker.
    Event(0x10000149, &other);
    EXPECT_EQ(kInf, Target()->questPosition.x);
    EXPECT_TRUE(g_world.sounds.empty());
    ChCliQuestEvent active = {7, 1000, 500, 0, 0, 1, 0};
    // Setting the active quest's marker creates an effect child and plays sound 0x1DF4E.
    Event(0x1000014C, &active);
    EXPECT_EQ(7, Target()->quest);
    EXPECT_FLOAT_EQ(1000, Target()->questPosition.x);
    EXPECT_NE(0u, FrGetChild(compass, 0)) << "a newly set marker plays its effect";
    EXPECT_EQ(std::vector<uint32_t>{0x1DF4E}, g_world.sounds);
    // Without an active quest any quest's marker shows.
    g_world.questActive = false;
    Event(0x1000014F, &other);
    EXPECT_EQ(8, Target()->quest);
    // Removing another quest leaves it; removing this one hides it.
    const uint32_t removed7 = 7, removed8 = 8;
    Event(0x1000014D, &removed7);
    EXPECT_FLOAT_EQ(1000, Target()->questPosition.x);
    Event(0x1000014D, &removed8);
    EXPECT_EQ(kInf, Target()->questPosition.x);
    EXPECT_EQ(0u, FrGetChild(compass, 0));
    // Once the marker is removed, neither of these two events brings it back.
    Event(0x1000014E, &active);
    Event(0x1000014B, nullptr);
    EXPECT_EQ(kInf, Target()->questPosition.x);
}

// A marker already known when the compass is created shows without the effect child or the sound.
TEST_F(CompassTarget, ActiveQuestShownAtCreationWithoutEffect) {
    g_world.questActive = true;
    g_world.quest = 3;
    g_world.questMarker = {-200, 50, {0, 0}};
    MakeAround({0, 0});
    EXPECT_EQ(3, Target()->quest);
    EXPECT_FLOAT_EQ(-200, Target()->questPosition.x);
    EXPECT_EQ(0u, FrGetChild(compass, 0));
    EXPECT_TRUE(g_world.sounds.empty());
}

// Inside the disc the marker spins and pulses about 1; outside, the rim
// arrow points to the quest without spinning and pulses 1.4 to 1.6.
TEST_F(CompassTarget, QuestMarkerSpinsInsideAndPointsFromTheRim) {
    g_world.fixed = 1;
    MakeAround({0, 0});
    ChCliQuestEvent near = {1, 2000, 0, 0, 0, 1, 0};
    Event(0x10000149, &near);
    Step(0.5f);
    EXPECT_FALSE(Target()->questOnRim);
    float spin = Target()->spin;
    // The spin starts at 2π and falls by π/8 per second: after 0.5 s it is 6.0868. The pulse is
    // sin(8 x spin) x 0.2 + 1, so it stays between 0.8 and 1.2.
    EXPECT_NEAR(6.2831855f - 0.5f * 0.3926991f, spin, 1e-4f);
    EXPECT_NEAR(spin, Target()->questAngle, 1e-4f) << "pointing east plus the spin";
    EXPECT_NEAR(sinf(spin * 8) * 0.2f + 1, Target()->questPulse, 1e-4f);
    EXPECT_EQ(255u, Target()->questAlpha);
    EXPECT_NEAR(200 * (2000 * kCompassUnit + 0.5f), Target()->questDrawn.x, 0.01f);

    // 6000 units north is past the 4500-unit disc, so the marker moves to the rim. There it points
    // at π/2, and its y is 200 x 0.90625 + 20 = 201.25.
    ChCliQuestEvent far = {1, 0, 6000, 0, 0, 1, 0};
    Event(0x10000149, &far);
    float angles[3], pulses[3];
    for (int i = 0; i < 3; ++i) {
        Step(0.37f);
        EXPECT_TRUE(Target()->questOnRim);
        angles[i] = Target()->questAngle;
        pulses[i] = Target()->questPulse;
        EXPECT_GE(pulses[i], 1.4f);
        EXPECT_LE(pulses[i], 1.6f);
    }
    EXPECT_FLOAT_EQ(angles[0], angles[2]) << "the rim arrow does not spin";
    EXPECT_NEAR(1.5707964f, angles[1], 1e-5f) << "it points north";
    EXPECT_NE(pulses[0], pulses[1]);
    // On the rim: 0.40625 of the compass above the centre.
    EXPECT_NEAR(100, Target()->questDrawn.x, 0.01f);
    EXPECT_NEAR(200 * (0.40625f + 0.5f) + 20, Target()->questDrawn.y, 0.01f);
}

// Near the centre the marker fades out.
TEST_F(CompassTarget, QuestMarkerFadesAtTheCentre) {
    g_world.fixed = 1;
    MakeAround({0, 0});
    ChCliQuestEvent close = {1, 500, 0, 0, 0, 1, 0};
    Event(0x10000149, &close);
    Step(0.016f);
    // Worked case: 500 units is 0.0451 of the compass, and 0.0451 x 2510.7693 floors to an alpha
    // of 113.
    EXPECT_EQ(MathFloorU(500 * kCompassUnit * 2510.7693f), Target()->questAlpha);
}

}  // namespace
