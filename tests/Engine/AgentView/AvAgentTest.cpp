/*
 * Tests of the agent view against the agent engine. Each test builds a view through the fixture's
 * View helper, or an AvTestView directly, then changes agent state, view flags, the focus point or
 * the camera and checks what the view derives: its facing turn, near-focus flag, fade, label
 * events, ground altitude and posted floating texts. Events are read back from AvEvents::heard,
 * which each test clears before the step it checks. AvAgentModel gives the views real model files
 * and shuts every view down before the files are counted. The death test checks that destroying a
 * view still linked into a target cycle asserts.
 */
#include "AvModelSupport.h"
#include "AvTestSupport.h"
#include "LogWatch.h"
#include "Map.h"
#include <cmath>

namespace {

// Used only to build the 3 pi / 2 target of the wrap case.
constexpr float kPi = 3.14159265f;
// The label text; the label events are expected to carry this same pointer, not a copy of its
// characters.
const uint16_t kName[] = {0x0100, 0};

class AvAgent : public AvTest {};

// Turns an angle into the unit vector (cos, sin), so angle 0 faces (1, 0).
void Face(AgentId agent, float angle) {
    const float d[2] = {std::cos(angle), std::sin(angle)};
    AgSetAgentFacing(agent, d, 1);
}

}  // namespace

// An all-zero facing has no direction; the view falls back to +x with angle 0.
TEST_F(AvAgent, AZeroFacingShowsAlongX) {
    AgCreateInfo info = Standing(7, 0, 0);
    info.facing[0] = 0;
    info.facing[1] = 0;
    ASSERT_TRUE(AgCreateAgent(&info));
    AvTestView view(7, kAvTypeGadget);
    EXPECT_EQ(1.0f, view.facing.x);
    EXPECT_EQ(0.0f, view.facing.y);
    EXPECT_EQ(0.0f, view.facingAngle);
}

TEST_F(AvAgent, TurnsTowardTheAgentsFacing) {
    static const struct {
        const char* name;
        float target;  // radians from +x, where the view starts
        float dt;
        float expected;
        uint32_t flag;
    } kCases[] = {
        // Under one degree: at once, whatever the time.
        {"small", 0.017f, 0.0001f, 0.017f, kAvFlagTurnedUp},
        {"small down", -0.017f, 0.0001f, -0.017f, kAvFlagTurnedDown},
        // 20/pi x the remaining angle per second: 2 rad at 12.73 rad/s.
        {"large", 2.0f, 0.05f, 2.0f * 6.3661976f * 0.05f, kAvFlagTurnedUp},
        // Never slower than 5 rad/s: 0.5 rad would turn at 3.18.
        {"slow floor", 0.5f, 0.02f, 5.0f * 0.02f, kAvFlagTurnedUp},
        {"slow floor down", -0.5f, 0.02f, -5.0f * 0.02f, kAvFlagTurnedDown},
        // Never past the target.
        {"no overshoot", 0.5f, 1.0f, 0.5f, kAvFlagTurnedUp},
        // The shorter way round: from 0 to 3 pi / 2 is -pi / 2.
        {"wraps", 1.5f * kPi, 0.01f, -(kPi / 2) * 6.3661976f * 0.01f, kAvFlagTurnedDown},
    };
    AvTestView* view = View(7, 0, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from angle 0 on both the agent and the view, so no turn left over from
        // the case before changes its result.
        Face(7, 0);
        view->facing = {1, 0};
        view->facingAngle = 0;
        Face(7, c.target);
        // Example, "large": 2 rad remaining x 6.366 x 0.05 s turns 0.637 rad; "slow floor": 0.5 x
        // 6.366 = 3.18 rad/s is under 5, so 5 x 0.02 = 0.1 rad is turned.
        view->Update(c.dt);
        EXPECT_NEAR(c.expected, view->facingAngle, 1e-4f);
        EXPECT_NEAR(std::cos(c.expected), view->facing.x, 1e-4f);
        // The flag gives the direction of the turn, so the down cases, the wrap among them, must
        // show TurnedDown alone.
        EXPECT_EQ(c.flag, view->flags & (kAvFlagTurnedUp | kAvFlagTurnedDown));
    }
    // Facing reached: the turn flags go.
    float f[2];
    // The last case leaves the agent facing 0.5 rad; putting the view exactly there leaves nothing
    // to turn.
    AgGetAgentFacing(f, 7);
    view->facing = {f[0], f[1]};
    view->Update(0.1f);
    EXPECT_EQ(0u, view->flags & (kAvFlagTurnedUp | kAvFlagTurnedDown));
}

TEST_F(AvAgent, NearTheFocusIsStrictlyWithin1500Units) {
    static const struct {
        float x;
        // 1500 itself is not near, so the test is a strict less-than on the distance.
        bool near;
    } kCases[] = {{1499, true}, {1500, false}, {1501, false}, {0, true}};
    AvTestView* view = View(7, 0, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        // The view stands at the ground's altitude: the focus takes it too.
        AvSetFocusPoint({-c.x, 0, view->position.z});
        view->Update(0.01f);
        EXPECT_EQ(c.near, (view->flags & kAvFlagNearFocus) != 0);
    }
}

TEST_F(AvAgent, FadesWithTheCamerasDistance) {
    static const struct {
        float distance;
        uint8_t visibility;
        bool pickable;
    } kCases[] = {
        {1000, 255, true}, {4750, 255, true}, {4875, 127, true},  // 255 - round(125 x 255 x 0.004)
        {4999, 1, true},   {5000, 0, false}, {5001, 0, false},
    };
    AvTestView* view = View(7, 0, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        AvCameraSet({view->position.x - c.distance, view->position.y, view->position.z},
                    {view->position.x, view->position.y, view->position.z});
        AvViewUpdateVisibility(view);
        EXPECT_EQ(c.visibility, view->visibility);
        float t = 100000;
        // The ray runs along +x toward the view; it hits at every visibility above 0 and misses
        // from 5000 on, where the view is faded out.
        EXPECT_EQ(c.pickable, view->HitTestRay({-100, 0, view->position.z - 10}, {1, 0, 0}, &t));
    }
}

TEST_F(AvAgent, LabelEventsFollowTheLabelRule) {
    AvTestView* view = View(7, 0, 0);
    view->label = kName;
    static const struct {
        const char* name;
        uint32_t set, clear;
        std::vector<uint32_t> codes;
        int32_t style;
    } kSteps[] = {
        {"not shown to faint", kAvFlagNearFocus | kAvFlagFilterB, 0, {kAvEventLabelShown.code}, -6},
        {"faint to strong", kAvFlagHighlighted, 0, {kAvEventLabelChanged.code}, -6},
        {"strong to selected", kAvFlagSelected, 0, {kAvEventLabelChanged.code}, -4},
        {"nothing changes", kAvFlagFilterB, 0, {}, 0},
        {"strong to faint", 0, kAvFlagSelected | kAvFlagHighlighted, {kAvEventLabelChanged.code}, -6},
        {"shown to not shown", 0, kAvFlagNearFocus, {kAvEventLabelHidden.code}, 0},
        {"suppressed stays hidden", kAvFlagLabelSuppressed | kAvFlagNearFocus, 0, {}, 0},
    };
    // The flags are never reset between steps, so each step starts from the flags the step before
    // left.
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.name);
        AvEvents::heard.clear();
        if (s.set)
            AvViewSetFlags(view, s.set, true);
        if (s.clear)
            AvViewSetFlags(view, s.clear, false);
        EXPECT_EQ(s.codes, AvEvents::Codes());
        // A hidden event is checked only by its code; style and text are compared only for the
        // shown and changed events.
        if (!AvEvents::heard.empty() && s.codes[0] != kAvEventLabelHidden.code) {
            EXPECT_EQ(7u, AvEvents::heard[0].agent);
            EXPECT_EQ(s.style, AvEvents::heard[0].label.style);
            EXPECT_EQ(kName, AvEvents::heard[0].label.text);
        }
    }
}

TEST_F(AvAgent, AFaintLabelTakesTheFaintColourAndIsNotVisible) {
    AvTestView* view = View(7, 0, 0);
    view->label = kName;
    AvViewSetFlags(view, kAvFlagNearFocus | kAvFlagFilterB, true);
    ASSERT_EQ(1u, AvEvents::heard.size());
    EXPECT_EQ(0x8000FF00u, AvEvents::heard[0].label.colour);
    EXPECT_EQ(0u, AvEvents::heard[0].label.visible);
    // Marking turns the faint label into a visible one in the full colour, sent as a second event
    // with its own style.
    AvViewSetMarked(view, true);  // marked: visible in the full colour
    ASSERT_EQ(2u, AvEvents::heard.size());
    EXPECT_EQ(0xFF00FF00u, AvEvents::heard[1].label.colour);
    EXPECT_EQ(1u, AvEvents::heard[1].label.visibleAgain);
    EXPECT_EQ(-5, AvEvents::heard[1].label.style);
}

TEST_F(AvAgent, TheGroundQueryKeepsItsLastAnswerWhenItFails) {
    AvTestView* view = View(7, 100, 100);
    const AgPos cached = {150, 150, 0, 0};
    // The answer is the map's altitude at the point, sampled over a quarter of the pick radius,
    // less 1.
    const float ground = AvViewGetGroundAltitude(view, cached, nullptr);
    ASSERT_EQ(0u, view->flags & kAvFlagGroundFailed);
    EXPECT_EQ(MapGetAltitude({150, 150, 0, nullptr}, view->PickRadius() * 0.25f) - 1.0f, ground);
    const Vec3 normal = view->groundNormal;
    static const AgPos kFailing[] = {
        {400, 400, 0, 0},  // while no map is current
        {150, 150, 3, 0},  // a plane the map does not have
    };
    for (const AgPos& p : kFailing) {
        SCOPED_TRACE(p.plane);
        if (!p.plane)
            MapSetCurrent(nullptr);
        Vec3 kept{};
        // On failure the last answer comes back unchanged, the failed flag is set and the caller's
        // vector receives the normal kept from the last success.
        EXPECT_EQ(ground, AvViewGetGroundAltitude(view, p, &kept));
        EXPECT_NE(0u, view->flags & kAvFlagGroundFailed);
        EXPECT_EQ(normal.z, kept.z);
        // The first case cleared the current map; reloading it lets the second case fail only on
        // its unknown plane.
        LoadMap();
    }
}

TEST_F(AvAgent, AfterAFailureOnlyAPointOnAPlaneIsAskedAgain) {
    // The map logs every point off its rectangle it is asked about: the
    // log tells whether the view asked.
    static const struct {
        uint32_t plane;
        bool asked;
    } kCases[] = {{0, false}, {3, true}};
    AvTestView* view = View(7, 100, 100);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.plane);
        // The last answer came for this point, and a later query failed.
        view->altitudeQuery = {5000, 5000, c.plane, 0};
        view->flags |= kAvFlagGroundFailed;
        LogWatch log;
        AvViewGetGroundAltitude(view, {5000, 5000, c.plane, 0}, nullptr);
        // Plane 0 is not asked again after a failure, while a point on plane 3 is, and the map
        // logs that query.
        EXPECT_EQ(c.asked ? 1 : 0, log.Count(L"MapQueryAltitude() invalid params"));
    }
}

TEST_F(AvAgent, DestroyingAViewWithAShownLabelHidesIt) {
    AvTestView* view = View(7, 0, 0);
    view->label = kName;
    AvViewSetHighlighted(view, true);
    AvEvents::heard.clear();
    // Removing the view must send a hidden event for its label, shown here by the highlight.
    AvManagerRemoveView(view);
    EXPECT_EQ(std::vector<uint32_t>{kAvEventLabelHidden.code}, AvEvents::Codes());
    EXPECT_EQ(7u, AvEvents::heard[0].agent);
}

TEST_F(AvAgent, FloatingTextsNeedShownViewsNearTheCameraAndOpacity) {
    static const uint16_t kText[] = {0x0101, 0};
    static const struct {
        const char* name;
        float distance;
        uint8_t opacity;
        bool hidden;
        bool sent;
    } kCases[] = {
        {"sent", 100, 255, false, true},        {"far", 5001, 255, false, false},
        {"transparent", 100, 1, false, false}, {"opacity 2", 100, 2, false, true},
        {"views hidden", 100, 255, true, false},
    };
    AvTestView* view = View(7, 0, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AvCameraSet({view->position.x - c.distance, view->position.y, view->position.z}, view->position);
        AvViewSetOpacity(view, c.opacity);
        // The hide bracket covers all three posts, so each of them must be held back while views
        // are hidden.
        if (c.hidden)
            AvHideBegin();
        AvEvents::heard.clear();
        AvViewPostText(view, 3, kText, 0xFFFFFFFF, 1, 2);
        AvViewPostCombat(view, 2, 9, 40);
        AvViewPostBubble(view, kText, 0xFF, 12, 1);
        if (c.hidden)
            AvHideEnd();
        const std::vector<uint32_t> all = {kAvEventPostText.code, kAvEventPostCombat.code, kAvEventPostBubble.code};
        EXPECT_EQ(c.sent ? all : std::vector<uint32_t>{}, AvEvents::Codes());
    }
}

namespace {
std::vector<AvFloatEvent> s_numbers;
// wparam points to the event's record; the record is copied here for the checks after the post
// returns.
void HearNumber(uint32_t, uintptr_t wparam, uintptr_t) { s_numbers.push_back(*reinterpret_cast<const AvFloatEvent*>(wparam)); }
}  // namespace

// A floating number's record as the labels read it: the kind in word 1,
// the other agent in word 8 and the number in word 9; a skill's shows the
// skill's icon (word 6) in mode 1 (word 7).
TEST_F(AvAgent, FloatingNumbersCarryKindOtherAgentAndNumber) {
    AvTestView* view = View(7, 0, 0);
    AvCameraSet({view->position.x - 100, view->position.y, view->position.z}, view->position);
    AvViewSetOpacity(view, 255);
    // Registered for the combat event's code, which the skill post is expected to send too;
    // unregistered at the end so later tests hear nothing.
    FrRegisterBroadcast(HearNumber, kAvEventPostCombat.code);
    static const struct {
        const char* name;
        uint32_t skill;  // 0: a plain number
        int32_t number;
        uint32_t other, kind;
        uint32_t icon, mode;
    } kCases[] = {
        {"damage", 0, -25, 9, 0, 0, 0},
        {"a number of kind 1", 0, 40, 7, 1, 0, 0},
        {"a skill's damage", 900000, -12, 9, 0, 900000, 1},
        {"a skill's number of kind 2", 900000, 3, 4, 2, 900000, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_numbers.clear();
        if (c.skill)
            AvViewPostSkill(view, c.skill, uint32_t(c.number), c.other, c.kind);
        else
            AvViewPostCombat(view, uint32_t(c.number), c.other, c.kind);
        ASSERT_EQ(1u, s_numbers.size());
        const AvFloatEvent& e = s_numbers[0];
        EXPECT_EQ(7u, e.agent);
        EXPECT_EQ(c.kind, e.word1);
        // words[k] is word k + 3 of the record, so words[3] is word 6 (the icon) and words[6] is
        // word 9 (the number).
        EXPECT_EQ(c.icon, e.words[3]);
        EXPECT_EQ(c.mode, e.words[4]);
        EXPECT_EQ(c.other, e.words[5]);
        EXPECT_EQ(c.number, int32_t(e.words[6]));
    }
    FrUnregisterBroadcast(HearNumber, kAvEventPostCombat.code);
    s_numbers.clear();
}

namespace {

// Views over real models: every view goes before what the models left is
// counted.
class AvAgentModel : public AvTest {
protected:
    AvModelFiles files;

    void SetUp() override {
        AvTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvAgentModel"));
    }
    void TearDown() override {
        // Views go first, so the models they held are released before files.End counts what is
        // left.
        AvManagerShutdown();
        files.End();
        AvTest::TearDown();
    }
    // A view of the agent standing at (x, y) showing a model of its own.
    AvTestView* ModelView(AgentId id, float x, float y) {
        AvTestView* view = View(id, x, y);
        MdlModelData data;
        // One bone track and one long sequence are enough for the model to be built and keep
        // texture ids.
        data.flags = kMdlDataTracks;
        data.tracks = {MdlBoneTrack()};
        data.sequences = {{0, 1, 0, 100000}};
        // Each agent gets its own file, view7.mdl or view8.mdl, so the two views never share a
        // model.
        HModel model = files.Create((L"view" + std::to_wstring(id) + L".mdl").c_str(), data);
        EXPECT_TRUE(model && ModelIsLoaded(model));  // built: only a built model keeps texture ids
        AvViewSetModel(view, model);
        // The test's own handle is closed; the model is read later through view->model.
        HandleCloseIfSet(model);
        return view;
    }
};

}  // namespace

TEST_F(AvAgentModel, SelectionOutlinesEveryModelButTheControlledAgents) {
    static const struct {
        const char* name;
        AgentId controlled, selected;
        bool outlined;
    } kCases[] = {
        {"the controlled agent's own view", 7, 7, false},
        {"another agent's view", 7, 8, true},
        {"control moved on", 8, 7, true},
        {"control moved on, its new view", 8, 8, false},
    };
    ModelView(7, 0, 0);
    ModelView(8, 200, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Control is set before each selection, so whether the outline applies is decided at
        // selection time.
        AvSetControlledAgent(c.controlled);
        IAgentView* view = AvGetView(c.selected);
        ASSERT_TRUE(view && view->model);
        AvViewSetSelected(view, true);
        EXPECT_NE(0u, view->flags & kAvFlagSelected);
        // Texture id 5 is looked for on the model: present while a view other than the controlled
        // agent's is selected.
        EXPECT_EQ(c.outlined, AvModelFiles::HasTextureId(view->model, 5));
        AvViewSetSelected(view, false);
        EXPECT_EQ(0u, view->flags & kAvFlagSelected);
        // Deselecting takes the outline off again, so the next case starts from an unmarked model.
        EXPECT_FALSE(AvModelFiles::HasTextureId(view->model, 5));
    }
}

TEST(AvAgentDeathTest, DestroyingAViewStillInTheTargetCycleAsserts) {
    // The expected output must name AvAgent.cpp, the source whose check fires when a linked view
    // is destroyed.
    EXPECT_DEATH(
        {
            AvTestView view(0, kAvTypeGadget);
            List cycle(kAvCycleLinkOffset);
            ListInsert(&cycle, &view, kListBefore, nullptr);
            // Leaving the scope destroys the view while it is linked.
        },
        "AvAgent\\.cpp");
}
