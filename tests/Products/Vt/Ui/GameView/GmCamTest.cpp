/*
 * Exercises the game camera through the GmCamDouble services: how mode requests pick a mode and
 * build or keep a controller, the checks on a produced view, the rig's clamp and rate easing, zoom
 * and first person, the fly keys, watched players, and the validation of settings. Each test
 * starts from GmCamFixture, so the camera is freshly initialised and the double's records are
 * empty. Tests drive the camera only through GmCam calls and by writing D's records. They read
 * results back through GmCamGetRig, GmCamGetShared, GmCamGetMode, GmCamGetController and the view
 * handed to GmCamUpdate.
 */
#include "GmCamDouble.h"
#include "GmViewLocal.h"
#include "LogWatch.h"
#include <cmath>
#include <vector>

namespace {

using D = GmCamDouble;

// ---- The view's follow event ----------------------------------------------------

// The agent views tell the view whom to follow with the agent id as the
// event's value (the view once read it as a pointer, and crashed on the
// first controlled character).
TEST_F(GmCamFixture, TheFollowEventCarriesTheAgentId) {
    Place(7, 0, 0);
    // The event's value is the agent id itself; the call returns true when the view handled the
    // event.
    EXPECT_TRUE(GmViewOnEvent(0, kAvEventControlledAgent.code, 7));
    EXPECT_EQ(7u, GmCamGetFollowedAgent());
}

// ---- Modes and the controller ------------------------------------------------

TEST_F(GmCamFixture, TheHighestSetRequestPicksTheMode) {
    // The pairs in the table rank the requests as 2, 8, 7, 0, 1, 10, 6, 3, 4, with each one
    // beating those after it. Requests 5 and 9 alone give mode 0 and never outrank another
    // request. Requests 0 to 4 give mode r + 1, requests 6, 7 and 8 give their own number, and
    // request 10 gives mode 9.
    static const struct {
        std::vector<uint32_t> requests;
        uint32_t mode;
    } kCases[] = {
        {{}, 0},        {{0, 2}, 3},    {{5}, 0},        {{9}, 0},       {{5, 9}, 0},   {{0}, 1},
        {{1}, 2},       {{2}, 3},       {{3}, 4},        {{4}, 5},       {{6}, 6},      {{7}, 7},
        {{8}, 8},       {{10}, 9},      {{8, 7, 2}, 3},  {{7, 8}, 8},    {{0, 7}, 7},   {{1, 0}, 1},
        {{10, 1}, 2},   {{6, 10}, 9},   {{3, 6}, 6},     {{4, 3}, 4},    {{4, 9}, 5},   {{5, 3}, 4},
    };
    Place(1, 0, 0);
    // A followed agent with a view lets the modes that need one build their controllers.
    GmCamFollowAgent(1);
    for (const auto& c : kCases) {
        std::string trace;
        for (uint32_t r : c.requests)
            trace += std::to_string(r) + " ";
        SCOPED_TRACE("requests " + trace);
        // Every request is cleared first, so no flag leaks from one case into the next.
        for (uint32_t r = 0; r < kGmCamRequestCount; ++r)
            GmCamSetModeRequest(r, 0);
        for (uint32_t r : c.requests)
            GmCamSetModeRequest(r, 1);
        EXPECT_EQ(c.mode, GmCamGetMode());
        // A request reads back as set even when another request wins the mode.
        for (uint32_t r : c.requests)
            EXPECT_EQ(1u, GmCamGetModeRequest(r));
    }
}

// The orbit keeps its state while a request below it comes and goes: once
// stopped by input it stays stopped, where a new orbit would turn again.
TEST_F(GmCamFixture, ARequestThatKeepsTheModeKeepsTheController) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    // Request 1 gives mode 2, the orbit.
    GmCamSetModeRequest(1, 1);
    Run(0.1f);
    GmCamRotateInput(kGmCamInputRotate, 10, 0);
    float stopped = GmCamGetRig()->desiredYaw;
    // Request 3 ranks below 1, and request 5 never wins, so the mode stays 2 throughout and the
    // stopped orbit controller is kept.
    GmCamSetModeRequest(3, 1);
    GmCamSetModeRequest(3, 0);
    GmCamSetModeRequest(5, 1);
    EXPECT_EQ(2u, GmCamGetMode());
    Run(1.0f);
    EXPECT_EQ(stopped, GmCamGetRig()->desiredYaw);

    // A change of mode and back does build a new one, which orbits again.
    GmCamSetModeRequest(0, 1);
    GmCamSetModeRequest(0, 0);
    EXPECT_EQ(2u, GmCamGetMode());
    Run(1.0f);
    EXPECT_NE(stopped, GmCamGetRig()->desiredYaw);
}

TEST_F(GmCamFixture, WatchModesWithNothingToWatchHaveNoController) {
    for (uint32_t request : {7u, 8u}) {
        SCOPED_TRACE(request);
        GmCamResetRequests();
        // Requests 7 and 8 without a followed agent build nothing.
        GmCamSetModeRequest(request, 1);
        EXPECT_EQ(nullptr, GmCamGetController());
        GmCamView view{{5, 5, 5}, {6, 6, 6}, 2};
        GmCamUpdate(0.1f, &view);
        // The sentinel eye and field of view come back untouched: no controller writes no view.
        EXPECT_EQ(5.0f, view.eye[0]);
        EXPECT_EQ(2.0f, view.fov);
    }
}

// Without a view the follow camera is built without hearing of the buffs:
// the framing buff then does not narrow its distance limits.
TEST_F(GmCamFixture, WithoutAViewTheFollowCameraMissesTheBuffs) {
    // Removal elsewhere uses the third field as the buff's id; this test uses 40.
    GmCamAddBuff({2504, 1, 40});
    GmCamFollowAgent(1);  // no view yet
    ASSERT_NE(nullptr, GmCamGetController());
    Place(1, 0, 0);
    ASSERT_TRUE(Run(0.1f));
    // Without the buff reported, the follow camera keeps its default limits of 25 to 900.
    EXPECT_EQ(25.0f, GmCamGetRig()->minDistance);
    EXPECT_EQ(900.0f, GmCamGetRig()->maxDistance);

    GmCamFollowAgent(1);  // with the view: the buff is reported
    ASSERT_TRUE(Run(0.1f));
    // Once rebuilt with a view, the buff narrows the limits to 400 to 550.
    EXPECT_EQ(400.0f, GmCamGetRig()->minDistance);
    EXPECT_EQ(550.0f, GmCamGetRig()->maxDistance);
}

// ---- The view ------------------------------------------------------------------

// Places eye and target outright through the cinematic camera.
static void Direct(const float eye[3], const float target[3]) {
    for (int k = 0; k < 3; ++k)
        D::cineEye[k] = eye[k], D::cineTarget[k] = target[k];
    // Flags of 0 keep the cinematic running; AFinishedCinematicClearsItsRequest shows that flag 1
    // ends it.
    D::cineFlags = 0;
}

TEST_F(GmCamFixture, AnEyeStraightAboveTheTargetKeepsThePreviousView) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    // Request 0 selects the cinematic, so the view is taken from D's cinematic eye and target.
    GmCamSetModeRequest(0, 1);
    const float eye[3] = {100, 0, -300}, target[3] = {0, 0, -50};
    Direct(eye, target);
    GmCamView view{};
    GmCamUpdate(0.1f, &view);
    EXPECT_EQ(100.0f, view.eye[0]);

    const float above[3] = {0, 0, -500}, below[3] = {0, 0, 0};
    // Negative z is up here, so the eye stands 500 straight over the target with no horizontal
    // offset.
    Direct(above, below);
    GmCamUpdate(0.1f, &view);
    for (int k = 0; k < 3; ++k) {
        // The degenerate view is refused and the previous eye and target stay; GmCamGetView also
        // reports the kept view.
        EXPECT_EQ(eye[k], view.eye[k]);
        EXPECT_EQ(target[k], view.target[k]);
    }
    float e[3], t[3], fov;
    GmCamGetView(e, t, &fov);
    EXPECT_EQ(100.0f, e[0]);
}

TEST_F(GmCamFixture, TheCharacterFadesAsTheEyeComesClose) {
    Place(1, 0, 0);
    // The followed agent is also the controlled character, the one whose fade and hiding are
    // reported.
    D::controlled = 1;
    GmCamFollowAgent(1);
    GmCamSetModeRequest(0, 1);
    // The table fits a fade across 55 to 65: 59 gives (59 - 55) / (65 - 55) = 0.4 of 255, which is
    // 102. At 55 or closer the character goes to 0 and is hidden, and at 65 or further it is fully
    // shown. A step that changes nothing, such as 52 while already hidden, makes no calls.
    static const struct {
        float distance;
        std::vector<std::pair<AgentId, uint32_t>> opacity;
        std::vector<uint32_t> hidden;
    } kCases[] = {
        {59, {{1, 102}}, {0}},
        {50, {{1, 0}}, {1}},
        {52, {}, {}},  // still hidden: nothing changes
        {70, {{1, 255}}, {0}},
        {55, {{1, 0}}, {1}},
        {65, {{1, 255}}, {0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        D::opacity.clear();
        D::hidden.clear();
        const float eye[3] = {c.distance, 0, -100}, target[3] = {0, 0, -100};
        Direct(eye, target);
        GmCamView view{};
        GmCamUpdate(0.1f, &view);
        EXPECT_EQ(c.opacity, D::opacity);
        EXPECT_EQ(c.hidden, D::hidden);
    }
}

TEST_F(GmCamFixture, TheFramingBuffHoldsTheFade) {
    Place(1, 0, 0);
    D::controlled = 1;
    GmCamFollowAgent(1);
    GmCamSetModeRequest(0, 1);
    // The buff's id is 9, which GmCamRemoveBuff takes back below.
    GmCamAddBuff({2504, 0, 9});
    const float eye[3] = {50, 0, -100}, target[3] = {0, 0, -100};
    Direct(eye, target);
    GmCamView view{};
    GmCamUpdate(0.1f, &view);
    // At 50 the character would fade and hide, but with the buff no opacity call is made.
    EXPECT_TRUE(D::opacity.empty());
    EXPECT_EQ(50.0f, view.eye[0]);  // the view itself is produced
    EXPECT_EQ(2504u, GmCamRemoveBuff(9));
    GmCamUpdate(0.1f, &view);
    // Once the buff is removed, the next update fades the character at 50 to 0.
    EXPECT_EQ((std::vector<std::pair<AgentId, uint32_t>>{{1, 0}}), D::opacity);
}

TEST_F(GmCamFixture, BuffsComeBackOutByTheirIds) {
    // Removal returns the skill stored under the id, and kGmCamNoSkill for an id never added or
    // already removed.
    EXPECT_EQ(kGmCamNoSkill, GmCamRemoveBuff(77));
    GmCamAddBuff({3401, 5, 77});
    GmCamAddBuff({100, 6, 78});
    EXPECT_EQ(kGmCamNoSkill, GmCamRemoveBuff(79));
    EXPECT_EQ(3401u, GmCamRemoveBuff(77));
    EXPECT_EQ(kGmCamNoSkill, GmCamRemoveBuff(77));
    EXPECT_EQ(100u, GmCamRemoveBuff(78));
}

// Skills of the pair arenas frame the character with its partner there only.
TEST_F(GmCamFixture, PairSkillsRaiseTheirRequestOnTheirMaps) {
    // On maps 686 to 688, skills 2310, 2327, 2401, 2408 and 2410 raise request 10, which gives
    // mode 9. Skills 2409 and 2328, and maps 685 and 689, raise nothing. Each case adds the skill
    // under buff id 1 and removes it again, so the request must drop together with the buff.
    static const struct {
        uint32_t map, skill, raised;
    } kCases[] = {
        {686, 2310, 1}, {687, 2327, 1}, {688, 2401, 1}, {688, 2408, 1}, {686, 2410, 1},
        {686, 2409, 0}, {686, 2328, 0}, {685, 2310, 0}, {689, 2410, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "map " << c.map << " skill " << c.skill);
        D::mapId = c.map;
        GmCamAddBuff({c.skill, 0, 1});
        EXPECT_EQ(c.raised, GmCamGetModeRequest(10));
        EXPECT_EQ(c.raised ? 9u : 0u, GmCamGetMode());
        EXPECT_EQ(c.skill, GmCamRemoveBuff(1));
        EXPECT_EQ(0u, GmCamGetModeRequest(10));
    }
}

// ---- The rig -------------------------------------------------------------------

TEST_F(GmCamFixture, TheTargetStaysTwentyAboveThePlane) {
    CGmCamRig rig;
    GmCamRigInit(&rig, 1.0f);
    // Ground checks off, so only the plane clamp moves the target.
    rig.flags = kGmRigNoGround;
    static const struct {
        float z, expected;
    } kCases[] = {{-5, -20}, {10, -20}, {-20, -20}, {-21, -21}, {-300, -300}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.z);
        // The rig is reset for each case, so no smoothing carries over from the previous one.
        GmCamRigReset(&rig, 1.0f);
        const float target[3] = {0, 0, c.z}, facing[2] = {1, 0};
        GmCamRigUpdate(&rig, 1.0f, 6.0f, target, facing, 1.0f);
        EXPECT_EQ(c.expected, rig.target.current[2]);
    }
}

TEST_F(GmCamFixture, TheRateReturnsToSixGradually) {
    CGmCamRig rig;
    GmCamRigInit(&rig, 1.0f);
    rig.flags = kGmRigNoGround;
    const float target[3] = {0, 0, -100}, facing[2] = {1, 0};
    // A requested rate below six is taken at once.
    GmCamRigUpdate(&rig, 0.25f, 0.2f, target, facing, 1.0f);
    EXPECT_FLOAT_EQ(0.2f, rig.lastRate);
    float expected = 0.2f;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        GmCamRigUpdate(&rig, 0.25f, 6.0f, target, facing, 1.0f);
        // Each frame closes dt of the remaining gap: 0.2 + 0.25 × 5.8 = 1.65, then 1.65 + 0.25 ×
        // 4.35 = 2.7375, and so on.
        expected += 0.25f * (6.0f - expected);
        EXPECT_FLOAT_EQ(expected, rig.lastRate);
        EXPECT_LT(rig.lastRate, 6.0f);
    }
    // A frame longer than a second takes the whole difference.
    GmCamRigUpdate(&rig, 1.5f, 6.0f, target, facing, 1.0f);
    EXPECT_FLOAT_EQ(6.0f, rig.lastRate);
}

// ---- First person and the follow modes ----------------------------------------------

TEST_F(GmCamFixture, ZoomingAllTheWayInEntersFirstPersonAndThreeStepsOutLeaveIt) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    ASSERT_TRUE(Run(0.1f));
    // Three steps in from 400 leave 400 - 3 × 93.75 = 118.75, which is still not first person.
    for (int step = 0; step < 3; ++step)
        GmCamZoomSteps(1);
    EXPECT_EQ(0u, GmCamGetShared()->firstPerson);
    GmCamZoomSteps(1);  // 400 - 4 x 93.75 = 25
    EXPECT_EQ(25.0f, GmCamGetRig()->desiredDistance);
    EXPECT_EQ(1u, GmCamGetShared()->firstPerson);
    Run(0.1f);
    // In first person the distance limits shrink to 1 to 2.
    EXPECT_EQ(1.0f, GmCamGetRig()->minDistance);
    EXPECT_EQ(2.0f, GmCamGetRig()->maxDistance);
    GmCamZoomSteps(1);  // closer is ignored
    // A further step in is ignored, so no zoom-out is counted either.
    EXPECT_EQ(0.0f, GmCamGetShared()->zoomOut);

    for (int step = 0; step < 3; ++step)
        GmCamZoomSteps(-1);
    Run(0.05f);
    // Three steps out leave first person and restore the 25 to 900 limits; the desired distance
    // stays at 25.
    EXPECT_EQ(0u, GmCamGetShared()->firstPerson);
    EXPECT_EQ(25.0f, GmCamGetRig()->minDistance);
    EXPECT_EQ(900.0f, GmCamGetRig()->maxDistance);
    EXPECT_EQ(25.0f, GmCamGetRig()->desiredDistance);
}

TEST_F(GmCamFixture, OneStepOutOfFirstPersonDecaysInTwoSeconds) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    Run(0.1f);
    for (int step = 0; step < 4; ++step)
        GmCamZoomSteps(1);
    ASSERT_EQ(1u, GmCamGetShared()->firstPerson);
    GmCamZoomSteps(-1);
    // One step out counts as 1 and decays by 0.5 a second: 1, then 0.5 after one second, then 0
    // after two, with a floor at 0.
    EXPECT_EQ(1.0f, GmCamGetShared()->zoomOut);
    Run(1.0f);
    EXPECT_NEAR(0.5f, GmCamGetShared()->zoomOut, 1e-4f);
    Run(1.0f);
    EXPECT_NEAR(0.0f, GmCamGetShared()->zoomOut, 1e-4f);
    EXPECT_EQ(1u, GmCamGetShared()->firstPerson);
    Run(0.2f);
    EXPECT_EQ(0.0f, GmCamGetShared()->zoomOut);  // never below nothing
    // Two more steps now stay below the three that leave.
    GmCamZoomSteps(-1);
    GmCamZoomSteps(-1);
    Run(0.1f);
    EXPECT_EQ(1u, GmCamGetShared()->firstPerson);
}

// A snapshot of the rig's desired values, used to compare before and after input.
struct Desired {
    float yaw, pitch, distance;
};
static Desired DesiredNow() {
    const CGmCamRig* rig = GmCamGetRig();
    return {rig->desiredYaw, rig->desiredPitch, rig->desiredDistance};
}

TEST_F(GmCamFixture, TheFocusCameraIgnoresRotationWhileItHasAFocus) {
    Place(1, 0, 0);
    Place(2, 300, 300);
    GmCamFollowAgent(1);
    // Request 4 gives mode 5, the focus camera.
    GmCamSetModeRequest(4, 1);
    Run(0.1f);
    for (uint32_t withFocus : {1u, 0u}) {
        SCOPED_TRACE(withFocus);
        // Toggling the same agent twice first sets the focus and then clears it.
        if (withFocus)
            GmCamToggleFocus(2);
        else
            GmCamToggleFocus(2);  // the focus agent again: cleared
        Desired before = DesiredNow();
        GmCamRotateInput(kGmCamInputRotate, 100, 50);
        Desired after = DesiredNow();
        if (withFocus) {
            EXPECT_EQ(before.yaw, after.yaw);
            EXPECT_EQ(before.pitch, after.pitch);
        } else {
            // Without a focus, input of 100 by 50 turns the yaw by -8° (0.13962634) and the pitch
            // by -4° (0.06981317).
            EXPECT_NEAR(before.yaw - 0.13962634f, after.yaw, 1e-5f);
            EXPECT_NEAR(before.pitch - 0.06981317f, after.pitch, 1e-5f);
        }
    }
}

TEST_F(GmCamFixture, TheFixedCameraIgnoresRotationAndZoom) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    // Request 6 gives mode 6.
    GmCamSetModeRequest(6, 1);
    Run(0.1f);
    Desired before = DesiredNow();
    GmCamRotateInput(kGmCamInputRotate, 100, 50);
    GmCamRotateInput(kGmCamInputDragZoom, 0, 0.5f);
    GmCamZoomSteps(2);
    GmCamZoomSteps(-3);
    Desired after = DesiredNow();
    EXPECT_EQ(before.yaw, after.yaw);
    EXPECT_EQ(before.pitch, after.pitch);
    EXPECT_EQ(before.distance, after.distance);
}

// After a minute without orders or events, and never zoomed, the zoom
// camera closes in to 275 at 5 units a second.
TEST_F(GmCamFixture, TheZoomCameraClosesInWhenLeftAlone) {
    static const struct {
        const char* name;
        void (*before)();
        uint32_t closes;
    } kCases[] = {
        {"left alone", [] {}, 1},
        {"rotated", [] { GmCamRotateInput(kGmCamInputRotate, 40, 10); }, 1},
        {"zoomed", [] { GmCamZoomSteps(-1); }, 0},
        {"drag-zoomed", [] { GmCamRotateInput(kGmCamInputDragZoom, 0, -0.01f); }, 0},
        {"an order", [] { GmCamNoteInteract(); }, 0},
        {"an event", [] { GmCamNoteEvent(); }, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The camera is initialised again for each case, so the idle timer and the zoom history
        // start fresh.
        GmCamInit();
        Place(1, 0, 0);
        // The saved distance is set before the follow, so the zoom camera starts at 900, as the
        // assertion checks.
        GmCamGetRig()->savedDistance = 900.0f;
        GmCamFollowAgent(1);
        // Request 3 gives mode 4, the zoom camera.
        GmCamSetModeRequest(3, 1);
        c.before();
        float start = GmCamGetRig()->desiredDistance;
        ASSERT_EQ(900.0f, start);
        Run(2.0f);
        if (c.closes) {
            // After 2 s at 5 units a second: 900 - 5 × 2 = 890.
            EXPECT_NEAR(890.0f, GmCamGetRig()->desiredDistance, 0.01f);
            // 200 s more would cover 1000 units, but the distance stops at 275.
            Run(200.0f, 0.5f);
            EXPECT_EQ(275.0f, GmCamGetRig()->desiredDistance);
        } else {
            EXPECT_EQ(900.0f, GmCamGetRig()->desiredDistance);
        }
    }
}

// ---- Special modes --------------------------------------------------------------------

TEST_F(GmCamFixture, AnyInputStopsTheOrbitForTheRestOfTheMode) {
    static const struct {
        const char* name;
        void (*input)();
    } kCases[] = {
        {"rotation", [] { GmCamRotateInput(kGmCamInputRotate, 10, 0); }},
        {"zoom", [] { GmCamZoomSteps(1); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh camera, so the orbit has not already been stopped by the
        // previous case.
        GmCamInit();
        Place(1, 0, 0);
        GmCamFollowAgent(1);
        GmCamSetModeRequest(1, 1);
        Run(0.1f);
        float before = GmCamGetRig()->desiredYaw;
        Run(1.0f, 0.1f);
        // The orbit turns 0.04 radians in one second.
        EXPECT_NEAR(0.04f, fabsf(GmCamGetRig()->desiredYaw - before), 1e-4f);
        c.input();
        float stopped = GmCamGetRig()->desiredYaw;
        Run(1.0f, 0.1f);
        EXPECT_EQ(stopped, GmCamGetRig()->desiredYaw);
        // The input also frees the pitch.
        EXPECT_EQ(1u, GmCamGetRig()->freePitch);
    }
}

TEST_F(GmCamFixture, TheObserverDoesNotTurnByItselfForTwoSecondsAfterInput) {
    Place(1, 0, 0);
    Place(2, 1500, 0);  // a far group off to the east pulls the look that way
    // Kind 5 marks agent 2 as one the observer's look leans towards.
    D::agents[2].kind = 5;
    GmCamFollowAgent(1);
    // Request 8 gives mode 8, the observer.
    GmCamSetModeRequest(8, 1);
    ASSERT_NE(nullptr, GmCamGetController());
    Run(1.0f);
    GmCamRotateInput(kGmCamInputRotate, 300, 0);
    float held = GmCamGetRig()->desiredYaw;
    Run(1.9f);
    // 1.9 s after the input the held yaw has not moved; after 3 s more it has.
    EXPECT_EQ(held, GmCamGetRig()->desiredYaw);
    Run(3.0f);
    EXPECT_NE(held, GmCamGetRig()->desiredYaw);
}

TEST_F(GmCamFixture, TheFlyCameraSpeedsUpAndSlowsDown) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    Run(0.1f);
    // Request 2 gives mode 3, the fly camera.
    GmCamSetModeRequest(2, 1);
    GmCamFlySpeeds speeds{};
    ASSERT_TRUE(GmCamGetFlySpeeds(&speeds));
    EXPECT_EQ(50.0f, speeds.move);
    uint32_t handled = 0;
    // Key 87 is forward (bit 0x01 in FlyKeysSetTheirBitsAndClearTheirOpposites).
    GmCamFlyKeyDown(87, &handled);
    EXPECT_EQ(1u, handled);
    Run(1.0f, 0.1f);
    GmCamGetFlySpeeds(&speeds);
    // Held for 1 s the move speed reaches about 1800, and after 3 s more it is capped at 5000.
    EXPECT_NEAR(1800.0f, speeds.move, 0.05f);
    EXPECT_EQ(50.0f, speeds.turn);
    Run(3.0f, 0.1f);
    GmCamGetFlySpeeds(&speeds);
    EXPECT_EQ(5000.0f, speeds.move);
    GmCamFlyKeyUp(87, &handled);
    Run(1.0f, 0.1f);
    GmCamGetFlySpeeds(&speeds);
    // Released, it drops to about 1500 after 1 s and to its resting 50 after another; the turn
    // speed stays 50 throughout.
    EXPECT_NEAR(1500.0f, speeds.move, 0.05f);
    Run(1.0f, 0.1f);
    GmCamGetFlySpeeds(&speeds);
    EXPECT_EQ(50.0f, speeds.move);
}

TEST_F(GmCamFixture, FlyScaleStepsCancelOut) {
    uint32_t handled = 0;
    // Key 8 scales up and key 7 scales down; three of each bring flyScale back to 1 within 1e-6.
    for (int i = 0; i < 3; ++i)
        GmCamFlyKeyDown(8, &handled);
    EXPECT_GT(GmCamGetShared()->flyScale, 2.3f);
    for (int i = 0; i < 3; ++i)
        GmCamFlyKeyDown(7, &handled);
    EXPECT_NEAR(1.0f, GmCamGetShared()->flyScale, 1e-6f);
}

TEST_F(GmCamFixture, FlyKeysSetTheirBitsAndClearTheirOpposites) {
    static const struct {
        // Each key sets its bit on down, clears its opposite, and clears its own bit on up. Key 0
        // sets 0x40 yet reports itself unhandled.
        uint32_t key, set, opposite, handled;
    } kCases[] = {
        {87, 0x01, 0x02, 1},  {83, 0x02, 0x01, 1},    {65, 0x04, 0x08, 1},    {68, 0x08, 0x04, 1},
        {27, 0x10, 0x20, 1},  {26, 0x20, 0x10, 1},    {0, 0x40, 0, 0},        {81, 0x80, 0x100, 1},
        {69, 0x100, 0x80, 1}, {50, 0x200, 0x400, 1},  {90, 0x400, 0x200, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        GmCamGetShared()->flyKeys = c.opposite;
        uint32_t handled = 7;
        GmCamFlyKeyDown(c.key, &handled);
        EXPECT_EQ(c.handled, handled);
        EXPECT_EQ(c.set, GmCamGetShared()->flyKeys);
        handled = 7;
        GmCamFlyKeyUp(c.key, &handled);
        EXPECT_EQ(c.handled, handled);
        EXPECT_EQ(0u, GmCamGetShared()->flyKeys);
    }
    // Codes above 90 are not the fly camera's, nor are the others.
    for (uint32_t key : {91u, 200u, 1u, 88u}) {
        SCOPED_TRACE(key);
        GmCamGetShared()->flyKeys = 0x3;
        uint32_t handled = 7;
        GmCamFlyKeyDown(key, &handled);
        EXPECT_EQ(0u, handled);
        GmCamFlyKeyUp(key, &handled);
        EXPECT_EQ(0u, handled);
        EXPECT_EQ(0x3u, GmCamGetShared()->flyKeys);
        EXPECT_EQ(1.0f, GmCamGetShared()->flyScale);
    }
}

TEST_F(GmCamFixture, ThePrintKeyShowsThePositionOncePerPress) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    Run(0.1f);
    GmCamSetModeRequest(2, 1);
    uint32_t handled = 0;
    // Key 0 is the print key; held for three frames, it prints a single line.
    GmCamFlyKeyDown(0, &handled);
    Run(0.3f, 0.1f);
    ASSERT_EQ(1u, D::lines.size());
    EXPECT_EQ(0u, D::lines[0].find(L"TargetPos: ("));
    // The line reports the field of view in degrees, 75 here.
    EXPECT_NE(std::wstring::npos, D::lines[0].find(L"Fov: (75)"));
    GmCamFlyKeyUp(0, &handled);
    Run(0.1f);
    // Releasing and pressing again prints a second line.
    GmCamFlyKeyDown(0, &handled);
    Run(0.1f);
    EXPECT_EQ(2u, D::lines.size());
}

TEST_F(GmCamFixture, AFinishedCinematicClearsItsRequest) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    GmCamSetModeRequest(3, 1);
    // Request 0 outranks 3, so the cinematic runs.
    GmCamSetModeRequest(0, 1);
    const float eye[3] = {100, 0, -300}, target[3] = {0, 0, -50};
    Direct(eye, target);
    GmCamView view{};
    GmCamUpdate(0.1f, &view);
    EXPECT_EQ(1u, GmCamGetModeRequest(0));
    // Flag 1 marks the cinematic finished, so its request is cleared and the mode falls back to 4,
    // the one request 3 gives.
    D::cineFlags = 1;
    GmCamUpdate(0.1f, &view);
    EXPECT_EQ(0u, GmCamGetModeRequest(0));
    EXPECT_EQ(4u, GmCamGetMode());
    EXPECT_EQ(100.0f, view.eye[0]);  // its last view is still shown
}

// ---- Watching a player ---------------------------------------------------------------

TEST_F(GmCamFixture, AWatchedPlayerWithoutARecordGetsNoCamera) {
    static const struct {
        uint32_t request;
    } kCases[] = {{7}, {8}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.request);
        GmCamResetRequests();
        GmCamSetModeRequest(c.request, 1);
        LogWatch log;
        // Player 12 has no record yet, so the camera logs the miss and builds no controller.
        GmCamWatchPlayer(12);
        EXPECT_EQ(1, log.Count(L"GmCamWatchPlayer(): watched player 12 is not known"));
        EXPECT_EQ(nullptr, GmCamGetController());
        GmCamView view{{5, 5, 5}, {6, 6, 6}, 2};
        GmCamUpdate(0.1f, &view);
        EXPECT_EQ(5.0f, view.eye[0]);
        EXPECT_EQ(6.0f, view.target[2]);
        EXPECT_EQ(2.0f, view.fov);

        // With its record the player is watched from afar.
        D::players[12] = {400.0f, -200.0f};
        GmCamWatchPlayer(12);
        ASSERT_NE(nullptr, GmCamGetController());
        GmCamUpdate(0.1f, &view);
        EXPECT_NE(5.0f, view.eye[0]);
        EXPECT_NEAR(400.0f, GmCamGetRig()->target.goal[0], 1.0f);
        // A later rebuild after the record went is refused the same way.
        D::players.clear();
        // Lowering and raising the request again forces a rebuild, which is refused now that the
        // record is gone.
        GmCamSetModeRequest(c.request, 0);
        GmCamSetModeRequest(c.request, 1);
        EXPECT_EQ(nullptr, GmCamGetController());
    }
}

// The server may name an agent to follow before its view comes: the watch
// and observe cameras wait for the view instead of failing, then move to it.
TEST_F(GmCamFixture, AFollowedAgentWithoutAViewYetIsWaitedFor) {
    for (uint32_t request : {7u, 8u}) {
        SCOPED_TRACE(request);
        GmCamResetRequests();
        GmCamSetModeRequest(request, 1);
        // Agent 30 has no record yet, but a controller is still built.
        GmCamFollowAgent(30);
        ASSERT_NE(nullptr, GmCamGetController());
        GmCamView view{{5, 5, 5}, {6, 6, 6}, 2};
        GmCamUpdate(0.1f, &view);
        EXPECT_EQ(5.0f, view.eye[0]) << "no view of the agent yet: the last view stays";
        Place(30, 800, 600);
        // 200 updates of 0.1 s give the target 20 s to settle near x = 800.
        for (int i = 0; i < 200; ++i)
            GmCamUpdate(0.1f, &view);
        // The observer's target leans towards the groups about the agent.
        EXPECT_NEAR(800.0f, GmCamGetRig()->target.goal[0], 50.0f);
        EXPECT_NE(5.0f, view.eye[0]);
        // The agent is erased so the next request's case again starts without a view.
        GmCamDouble::agents.erase(30);
    }
}

TEST_F(GmCamFixture, AFieldOfViewOfNoneIsRefused) {
    // 60 degrees is stored as 1.0471976 radians; each refused value below leaves it unchanged and
    // logs one line.
    GmCamSetFov(60.0f);
    for (float degrees : {0.0f, -10.0f, 180.0f, NAN}) {
        SCOPED_TRACE(degrees);
        LogWatch log;
        GmCamSetFov(degrees);
        EXPECT_EQ(1, log.Count(L"GmCamSetFov(): "));
        EXPECT_NEAR(1.0471976f, GmCamGetShared()->fov, 1e-6f);
    }
}

TEST_F(GmCamFixture, RotationSpeedHasAFloor) {
    // A speed of 0 is raised to the floor of 0.001; 1.5 is kept as given.
    GmCamSetRotationSpeed(0.0f);
    EXPECT_EQ(0.001f, GmCamGetShared()->rotationSpeed);
    GmCamSetRotationSpeed(1.5f);
    EXPECT_EQ(1.5f, GmCamGetShared()->rotationSpeed);
}

// The script's camera comes from the server: a field of view of none is
// refused for the frame, and the finished flag still ends the cinematic.
TEST_F(GmCamFixture, ACinematicCameraWithoutAFieldOfViewShowsNothing) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    GmCamSetModeRequest(0, 1);
    const float eye[3] = {100, 0, -300}, target[3] = {0, 0, -50};
    Direct(eye, target);
    // A cinematic field of view of 0 makes the frame's view refused, so the sentinel view stays.
    D::cineFov = 0;
    LogWatch log;
    GmCamView view{{5, 5, 5}, {6, 6, 6}, 2};
    GmCamUpdate(0.1f, &view);
    EXPECT_EQ(1, log.Count(L"GmCamUpdate(): the cinematic's camera has no field of view"));
    EXPECT_EQ(5.0f, view.eye[0]);
    EXPECT_EQ(2.0f, view.fov);
    EXPECT_EQ(1u, GmCamGetModeRequest(0));
    // The finished flag still clears request 0 even while the view is refused.
    D::cineFlags = 1;
    GmCamUpdate(0.1f, &view);
    EXPECT_EQ(0u, GmCamGetModeRequest(0));
    EXPECT_EQ(2.0f, view.fov);
}

TEST_F(GmCamFixture, LookingBehindShowsTheMirroredEyeUnlessFlying) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    GmCamSetModeRequest(0, 1);
    const float eye[3] = {100, 40, -300}, target[3] = {0, 0, -50};
    Direct(eye, target);
    GmCamView view{};
    GmCamUpdate(0.1f, &view);
    // The mirrored eye reflects the eye's horizontal offset through the target: (100, 40) becomes
    // (-100, -40) at the same z.
    GmCamSetLookBehind(1);
    float look[3];
    GmCamGetLookVector(look, 1);
    // Target minus mirrored eye: (0 + 100, 0 + 40, -50 + 300) = (100, 40, 250).
    EXPECT_FLOAT_EQ(100.0f, look[0]);  // from (-100, -40, -300) to the target
    EXPECT_FLOAT_EQ(40.0f, look[1]);
    EXPECT_FLOAT_EQ(250.0f, look[2]);
    // With 0 the vector runs from the real eye: target minus eye gives -100 in x.
    GmCamGetLookVector(look, 0);
    EXPECT_FLOAT_EQ(-100.0f, look[0]);
    GmCamSetLookBehind(0);
    // With request 2 the fly camera runs, and looking behind has no effect there.
    GmCamSetModeRequest(2, 1);
    GmCamSetLookBehind(1);
    GmCamGetLookVector(look, 1);
    EXPECT_FLOAT_EQ(-100.0f, look[0]);
}

// The double's random numbers are all 0.75: every random offset is a
// quarter of the amplitude.
TEST_F(GmCamFixture, ShakesMoveEyeAndTargetTogetherUntilTheirTimeIsUp) {
    Place(1, 0, 0);
    GmCamFollowAgent(1);
    GmCamSetModeRequest(0, 1);
    const float eye[3] = {100, 0, -300}, target[3] = {0, 0, -50};
    Direct(eye, target);
    static const struct {
        const char* name;
        void (*start)();
    } kCases[] = {
        {"random", [] { GmCamShake(8.0f, 0.5f); }},
        {"smooth", [] { GmCamShakeSmooth(8.0f, 0.1f, 0.5f); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.start();
        GmCamView view{};
        // The amplitude of 8 with the double's 0.75 gives an offset of 2 on every axis, added to
        // both eye and target.
        GmCamUpdate(0.2f, &view);
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(eye[k] + 2.0f, view.eye[k]);
            EXPECT_FLOAT_EQ(target[k] + 2.0f, view.target[k]);
        }
        // 0.2 s plus 0.3 s uses up the 0.5 s duration, so the view is back on the cinematic's eye.
        GmCamUpdate(0.3f, &view);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(eye[k], view.eye[k]);
    }
}

// Requests run from 0 to 10; request 11 asserts, and the death message names GmCam.cpp.
TEST(GmCamDeathTest, RequestsPastTenAssert) { EXPECT_DEATH(GmCamSetModeRequest(11, 1), "GmCam.cpp"); }

}  // namespace
