/*
 * Tests the name plate label: its width cap, the description line shown only for text, and the
 * framed box drawn without focus. It also covers updates, the dark box chosen by priority, fading
 * with camera distance, the never-fade preference and the marker bit. The last tests check the
 * laid-out lines and the game view's handling of label events. The AtNames fixture builds an
 * AtNameRecord with the box on and priority −6 by default. Plate places the agent, makes the plate
 * with style 256 and decodes its text.
 */
#include "AtFixture.h"
#include "CtlTextMl.h"
#include "FrContent.h"
#include "GmViewLocal.h"
#include <string>

using namespace AtTest;

namespace {

class AtNames : public AtLabels {
protected:
    // A null description stays null, an empty one becomes kEmpty (a lone zero word) and any other
    // text becomes a literal, so the plate can tell an absent description from an empty one.
    AtNameRecord Record(uint32_t agent, const wchar_t* name, const wchar_t* description = nullptr,
                        int32_t priority = -6) {
        AtNameRecord r{};
        r.agent = agent;
        r.box = 1;
        r.name = Literal(name);
        r.priority = priority;
        // The array is static so the pointer stays valid after the record is returned.
        static const uint16_t kEmpty[] = {0};
        r.description = !description ? nullptr : *description ? Literal(description) : kEmpty;
        return r;
    }
    HFrame Plate(const AtNameRecord& r) {
        PutAgent(r.agent, 640, 300);
        HFrame plate = Make(AtNameProc, kAtChildName, r.agent, &r, 256);
        Decode();
        return plate;
    }
    static Vec2 Measured(HFrame frame, Vec2 available = {0, 0}) {
        Vec2 size{};
        FrMeasure(&size, frame, available);
        return size;
    }
};

}  // namespace

TEST_F(AtNames, WidthIsCappedAt400) {
    std::wstring longName;
    for (int i = 0; i < 60; ++i)
        longName += L"Warrior ";
    // Sixty copies of "Warrior " make 480 characters, far more than fits in 400.
    AtNameRecord r = Record(1, longName.c_str());
    HFrame plate = Plate(r);
    Vec2 size = Measured(plate);
    // The cap is 400 for the name plus 2, the same margin the short-name case shows.
    EXPECT_LE(size.x, 402.0f);
    EXPECT_GT(size.x, 300.0f);  // it did use the room
    EXPECT_LE(Measured(FrGetChild(plate, 0), {400, 0}).x, 400.0f);
    // A short name is as wide as it needs.
    AtNameRecord s = Record(2, L"Eve");
    // Made directly, so agent 2 is never placed with PutAgent.
    HFrame small = Make(AtNameProc, kAtChildName, 2, &s, 256);
    Decode();
    EXPECT_FLOAT_EQ(Measured(FrGetChild(small, 0)).x + 2, Measured(small).x);
}

// Both a null and an empty description hide the second child.
TEST_F(AtNames, DescriptionLineShowsOnlyWithText) {
    static const struct {
        const wchar_t* description;
        bool shown;
    } kCases[] = {{nullptr, false}, {L"", false}, {L"Level 20 Ranger", true}};
    uint32_t agent = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(agent);
        AtNameRecord r = Record(agent, L"Cynn", c.description);
        HFrame plate = Plate(r);
        HFrame name = FrGetChild(plate, 0), line = FrGetChild(plate, 1);
        ASSERT_TRUE(name && line);
        EXPECT_EQ(c.shown, bool(FrIsShown(line)));
        float nameHeight = Measured(name, {400, 0}).y;
        // With the line shown, the height is name + line + 5 + 1; without it, name + 1.
        if (c.shown)
            EXPECT_FLOAT_EQ(nameHeight + Measured(line, {400, 0}).y + 5 + 1, Measured(plate).y);
        else
            EXPECT_FLOAT_EQ(nameHeight + 1, Measured(plate).y);
        ++agent;
    }
}

// A plate with its description line stands in a frame that shows without
// the keyboard focus: it is drawn, not kept back as a caret is.
TEST_F(AtNames, FramedBoxShowsWithoutTheFocus) {
    AtNameRecord r = Record(1, L"Cynn", L"Level 20 Ranger");
    HFrame plate = Plate(r);
    ASSERT_TRUE(FrIsShown(FrGetChild(plate, 1)));
    // Where the placing of the labels would put it.
    FrSetRect(plate, {100, 100}, {200, 40});
    FrShow(plate, 1);
    FrLayoutAll();
    Paint();
    // Counting over all content layers, exactly one model with one enabled part must result.
    uint32_t models = 0, shown = 0;
    for (uint32_t layer = 0; layer < kFrContentLayers; ++layer)
        for (HHandle model : Layer(plate, layer)) {
            ++models;
            for (const GrModelPart& part : GrModelFromHandle(model)->parts)
                shown += part.enabled != 0;
        }
    EXPECT_EQ(1u, models);
    EXPECT_EQ(1u, shown);
}

TEST_F(AtNames, UpdateWithoutDescriptionHidesTheLineAndShrinks) {
    AtNameRecord r = Record(1, L"Cynn", L"Level 20 Elementalist");
    HFrame plate = Plate(r);
    float tall = Measured(plate).y;
    // The update drops the description, sets priority −2, turns clickable on and the box off.
    AtNameRecord update = Record(1, L"Cynn", nullptr, -2);
    update.clickable = 1;
    update.box = 0;
    FrSendMessage(plate, kAtEvtNameUpdate.code, uintptr_t(&update), 0);
    Decode();
    EXPECT_FALSE(FrIsShown(FrGetChild(plate, 1)));
    EXPECT_LT(Measured(plate).y, tall);
    uint32_t flags = Label<CAtLabel>(plate)->flags;
    // Without kAtBox the plate keeps the dark box, chosen by priority −2, and adds kAtClickable.
    EXPECT_EQ(kAtDarkBox | kAtClickable, flags & (kAtDarkBox | kAtClickable | kAtBox));
    EXPECT_EQ(-2, FrGetPriority(plate));
    // An update for another agent's plate is not this plate's.
    AtNameRecord other = Record(2, L"Somebody", L"else", -6);
    FrSendMessage(plate, kAtEvtNameUpdate.code, uintptr_t(&other), 0);
    // The priority stays −2 because the plate ignores a record for agent 2.
    EXPECT_EQ(-2, FrGetPriority(plate));
}

TEST_F(AtNames, PriorityChoosesTheDarkBox) {
    static const struct {
        int32_t priority;
        bool dark;
    } kCases[] = {{-6, false}, {-3, false}, {-2, true}, {0, true}};
    uint32_t agent = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.priority);
        AtNameRecord r = Record(agent++, L"Koss", nullptr, c.priority);
        HFrame plate = Plate(r);
        EXPECT_EQ(c.dark, bool(Label<CAtLabel>(plate)->flags & kAtDarkBox));
        EXPECT_EQ(c.priority, FrGetPriority(plate));
    }
}

TEST_F(AtNames, OpacityFadesWithTheCameraDistance) {
    static const struct {
        float distance;
        float opacity;
    } kCases[] = {{0, 1}, {1000, 1}, {2000, 0.83125f}, {3000, 0.55f}, {5000, 0.55f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        AtNameRecord r = Record(1, L"Alesia");
        HFrame plate = Plate(r);
        // The eye is moved c.distance along y from agent 1.
        s_eye[0] = s_agents[1].p[0], s_eye[1] = s_agents[1].p[1] + c.distance, s_eye[2] = s_agents[1].p[2];
        FrTimeStepRecord step = {0.016f, 0.016f, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
        EXPECT_NEAR(c.opacity, FrGetAlpha(plate), 1e-5);
        // Each case destroys its plate because the next one is made for the same agent.
        FrDestroy(plate);
    }
}

TEST_F(AtNames, NeverFadePreferenceMakesPlatesOpaqueAtOnce) {
    AtNameRecord r = Record(1, L"Alesia");
    HFrame plate = Plate(r);
    s_eye[0] = s_agents[1].p[0], s_eye[1] = s_agents[1].p[1] + 2000, s_eye[2] = s_agents[1].p[2];
    FrTimeStepRecord step = {0.016f, 0.016f, 0};
    FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    ASSERT_NEAR(0.83125f, FrGetAlpha(plate), 1e-5);

    // Preference flag 60 on, announced as {60, 1}, makes the plate opaque at once and through the
    // next time step.
    s_flagPrefs[60] = 1;
    uint32_t change[2] = {60, 1};
    FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(change), 0);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(plate));
    FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(plate));

    // Another flag changes nothing; switching it off fades again.
    s_flagPrefs[60] = 0;
    // The flag is already off in s_flagPrefs, but an event for flag 59 leaves the plate opaque.
    // Only the {60, 0} event brings the fade back, right away.
    uint32_t otherFlag[2] = {59, 1};
    FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(otherFlag), 0);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(plate));
    change[1] = 0;
    FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(change), 0);
    EXPECT_NEAR(0.83125f, FrGetAlpha(plate), 1e-5);
}

TEST_F(AtNames, MarkerFollowsTheCharactersTopFlagBit) {
    PutAgent(1, 640, 300);
    // The top flag bit is set before the plate is made, so the marker is on from creation.
    s_agents[1].flags = 0x80000000u;
    AtNameRecord r = Record(1, L"Marked");
    HFrame plate = Make(AtNameProc, kAtChildName, 1, &r, 256);
    EXPECT_TRUE(Label<CAtLabel>(plate)->flags & kAtMarker);
    // The plate follows the top bit of the message's second word: 0 clears the marker and
    // 0x80000010 sets it again.
    const uint32_t cleared[3] = {1, 0, 0x80000000u};
    FrSendMessage(plate, kAvEventCharState.code, uintptr_t(cleared), 0);
    EXPECT_FALSE(Label<CAtLabel>(plate)->flags & kAtMarker);
    const uint32_t set[3] = {1, 0x80000010u, 0x80000000u};
    FrSendMessage(plate, kAvEventCharState.code, uintptr_t(set), 0);
    EXPECT_TRUE(Label<CAtLabel>(plate)->flags & kAtMarker);
}

TEST_F(AtNames, LaidOutLinesStackNameOverDescription) {
    AtNameRecord r = Record(1, L"Orion", L"Level 20 Necromancer");
    HFrame plate = Plate(r);
    Vec2 size = Measured(plate);
    FrSetRect(plate, {100, 100}, size);
    FrLayoutAll();
    HFrame name = FrGetChild(plate, 0), line = FrGetChild(plate, 1);
    Vec2 namePos{}, nameSize{}, linePos{}, lineSize{};
    FrGetPlacementInfo(name, &namePos, &nameSize, nullptr, nullptr);
    FrGetPlacementInfo(line, &linePos, &lineSize, nullptr, nullptr);
    // The line sits at (1, 1) with the width less 2. The name sits 1 from the far edge, with 5
    // between the two as the heights count them.
    EXPECT_FLOAT_EQ(1, namePos.x);
    EXPECT_FLOAT_EQ(size.y - nameSize.y - 1, namePos.y);
    EXPECT_FLOAT_EQ(1, linePos.x);
    EXPECT_FLOAT_EQ(1, linePos.y);
    EXPECT_FLOAT_EQ(size.x - 2, lineSize.x);
    EXPECT_FLOAT_EQ(size.y - nameSize.y - 1 - 5, lineSize.y);
}

// The view's rule for plates: made on their event, told of changes and of
// the marker, ended with every plate of the agent (which the agent views
// send as the event's word itself).
TEST_F(AtNames, ViewMakesUpdatesAndEndsPlates) {
    PutAgent(5, 640, 300);
    AtNameRecord r = Record(5, L"Gwen");
    // The handler returns true for label events it takes. The shown event makes child kAtChildName
    // + 5 with style 256.
    ASSERT_TRUE(GmViewOnLabelEvent(parent, kAvEventLabelShown.code, uintptr_t(&r)));
    HFrame plate = FrGetChild(parent, int32_t(kAtChildName + 5));
    ASSERT_TRUE(plate);
    EXPECT_EQ(256u, FrTestStyle(plate, 256));
    r.priority = -2;
    GmViewOnLabelEvent(parent, kAvEventLabelChanged.code, uintptr_t(&r));
    EXPECT_EQ(-2, FrGetPriority(plate));
    const uint32_t positive[3] = {5, 0x10, 0x80000000u}, negative[3] = {5, 0x80000000u, 0x80000000u};
    GmViewOnLabelEvent(parent, kAvEventCharState.code, uintptr_t(positive));
    EXPECT_FALSE(Label<CAtLabel>(plate)->flags & kAtMarker);  // only a negative word is passed on
    GmViewOnLabelEvent(parent, kAvEventCharState.code, uintptr_t(negative));
    EXPECT_TRUE(Label<CAtLabel>(plate)->flags & kAtMarker);
    // A second shown event for the same agent is followed by a hidden event whose word is the
    // agent, 5, which leaves no plate.
    GmViewOnLabelEvent(parent, kAvEventLabelShown.code, uintptr_t(&r));
    GmViewOnLabelEvent(parent, kAvEventLabelHidden.code, 5);
    EXPECT_FALSE(FrGetChild(parent, int32_t(kAtChildName + 5)));
    // A code that is not a label event is refused.
    EXPECT_FALSE(GmViewOnLabelEvent(parent, kCiCliEventBegin.code, 0));
}
