#include "CrAppearance.h"
#include "CrRootTestSupport.h"
#include "CtlSlider.h"
#include "FrTimer.h"
#include "GmDollCodes.h"
#include "InvCodes.h"
#include <algorithm>

namespace {

using namespace CrTest;

class CrAppearance : public CrRootTest {
protected:
    HFrame Group() const { return Child(kCharCreateAppearance); }
    HFrame Pick(int32_t id) const { return FrGetChild(Group(), id); }
    HFrame Option(int32_t pick, uint32_t i) const { return FrGetChild(Pick(pick), kCrPickFirstOption + int32_t(i)); }
    uint32_t WordOf(int32_t pick, uint32_t i) const {
        uint32_t word = 0;
        FrSend(Option(pick, i), kCrOptionGetWord, {}, &word);
        return word;
    }
    uint32_t Shown(int32_t pick) const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < kCrPickMaxOptions; ++i)
            n += FrIsShown(Option(pick, i)) ? 1 : 0;
        return n;
    }
    void Key(int32_t pick, uint32_t action) {
        FrKeyMsg key = {action, 0, 0};
        FrSendToFrame(FrGetRecord(Pick(pick)), kFrCodeKeyDown.code, uintptr_t(&key), 0);
    }
    void Activate(int32_t pick) {
        for (int32_t id : {kCrPickHairStyle, kCrPickHairColour, kCrPickFace, kCrPickSkin})
            FrSend(Pick(id), kCrPickSetActive, id == pick ? 1 : 0);
    }
    uint32_t Index(uint32_t field) const {
        const CCrContext* c = Context();
        return CrAppearanceValueToIndex(field, CrContextGetField(c, field), c->set, c->sex, c->profession);
    }
};

INSTANTIATE_TEST_SUITE_P(Starts, CrAppearance, testing::Values(kStartBelowHalf, kStartBelowWrap));

TEST(CrAppearancePick, ArrowKeysWrap) {
    static const struct {
        uint32_t action, current, count, next;
    } kCases[] = {
        {kCrPickKeyRight, 5, 6, 0}, {kCrPickKeyRight, 2, 6, 3}, {kCrPickKeyLeft, 0, 6, 5},
        {kCrPickKeyLeft, 4, 6, 3},  {kCrPickKeyDown, 1, 6, 5},  {kCrPickKeyDown, 2, 6, 2},
        {kCrPickKeyDown, 5, 6, 1},  {kCrPickKeyUp, 1, 6, 5},    {kCrPickKeyUp, 2, 6, 2},
        {kCrPickKeyUp, 5, 6, 1},    {kCrPickKeyUp, 0, 6, 4},    {kCrPickKeyUp, 3, 16, 15},
        {kCrPickKeyDown, 13, 16, 1}, {kCrPickKeyRight, 0, 1, 0}, {kCrPickKeyUp, 0, 1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " from " << c.current << " of " << c.count);
        EXPECT_EQ(c.next, CrAppearancePickKeyTarget(c.action, c.current, c.count));
    }
}

TEST(CrAppearancePick, OptionsSitFourToARowFromTheTop) {
    static const struct {
        uint32_t option;
        float x, y;
    } kCases[] = {{0, 8, 500 - 73 - 23}, {3, 8 + 219, 500 - 73 - 23}, {4, 8, 500 - 146 - 23}, {9, 8 + 73, 500 - 219 - 23}};
    for (const auto& c : kCases) {
        float x = 0, y = 0;
        CrAppearancePickOptionPos(c.option, 500, &x, &y);
        EXPECT_EQ(c.x, x) << c.option;
        EXPECT_EQ(c.y, y) << c.option;
    }
}

TEST_P(CrAppearance, AFieldWithoutOptionsShowsNoneAndIgnoresTheArrows) {
    s_faces[0] = s_faces[1] = s_faces[2] = 0;
    Open();
    GoTo(kCrPageAppearance);
    Activate(kCrPickFace);
    EXPECT_EQ(0u, Shown(kCrPickFace));
    const uint32_t before = CrContextGetAppearance(Context());
    s_heard.clear();
    for (uint32_t action : {kCrPickKeyDown, kCrPickKeyLeft, kCrPickKeyRight, kCrPickKeyUp})
        Key(kCrPickFace, action);
    EXPECT_EQ(before, CrContextGetAppearance(Context()));
    EXPECT_FALSE(HeardCode(kCrEvtField.code));
    // Its picker asks for no room for rows.
    Vec2 size = {};
    FrMeasure(&size, Pick(kCrPickFace), {1000, 1000});
    EXPECT_EQ(27.0f, size.y);
}

TEST_P(CrAppearance, ArrowsMoveTheActivePickersChoiceAndWrap) {
    Open();
    GoTo(kCrPageAppearance);
    Activate(kCrPickHairColour);
    EXPECT_EQ(6u, Shown(kCrPickHairColour));
    CrContextSetField(Context(), kCrFieldHairColour, 5);
    Key(kCrPickHairColour, kCrPickKeyRight);
    EXPECT_EQ(0u, Index(kCrFieldHairColour)) << "right on the last goes to the first";
    Key(kCrPickHairColour, kCrPickKeyRight);
    Key(kCrPickHairColour, kCrPickKeyUp);
    EXPECT_EQ(5u, Index(kCrFieldHairColour)) << "up on the top row goes to its column's last row";
    // An inactive picker takes no keys.
    const uint32_t skin = Index(kCrFieldSkin);
    Key(kCrPickSkin, kCrPickKeyRight);
    EXPECT_EQ(skin, Index(kCrFieldSkin));
    // A click picks too.
    FrNotifyParent(Option(kCrPickHairColour, 2), kGmDollNotifyPressed.code, 0, 0);
    EXPECT_EQ(2u, Index(kCrFieldHairColour));
}

// The mouse over a picker's own frames (the frame layer's hover broadcast
// names the top-most frame under it: the backdrop, the label or a head)
// makes that picker the active one, which takes the arrow keys, and every
// other picker inactive; the mouse off the pickers leaves none active.
TEST_P(CrAppearance, TheMouseOverAPickersFramesMakesItActive) {
    Open();
    GoTo(kCrPageAppearance);
    FrLayoutAll();
    const auto hover = [&](HFrame under) { FrSendToFrame(FrGetRecord(Group()), kFrCodeHoverChanged, uintptr_t(under), 0); };
    const auto movesWithTheKey = [&](int32_t pick, uint32_t field) {
        const uint32_t before = Index(field);
        Key(pick, kCrPickKeyRight);
        return Index(field) != before;
    };
    const struct {
        const char* what;
        int32_t child;  // of the skin picker; -1 the picker itself
    } kCases[] = {{"its backdrop", kCrPickBackground}, {"its label", kCrPickLabel}, {"a head", kCrPickFirstOption + 1},
                  {"the picker", -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        hover(c.child < 0 ? Pick(kCrPickSkin) : FrGetChild(Pick(kCrPickSkin), c.child));
        EXPECT_TRUE(movesWithTheKey(kCrPickSkin, kCrFieldSkin));
        EXPECT_FALSE(movesWithTheKey(kCrPickHairColour, kCrFieldHairColour));
    }
    hover(Group());
    EXPECT_FALSE(movesWithTheKey(kCrPickSkin, kCrFieldSkin));
}

// The window closing under the pointer takes the page down part by part: the
// pointer may leave a picker after its heads and backdrop are gone, which
// leaves the picker inactive and touches nothing that is gone.
TEST_P(CrAppearance, ThePointerLeavingAPickerWhosePartsAreGoneIsNoFault) {
    Open();
    GoTo(kCrPageAppearance);
    FrLayoutAll();
    const auto hover = [&](HFrame under) { FrSendToFrame(FrGetRecord(Group()), kFrCodeHoverChanged, uintptr_t(under), 0); };
    hover(Pick(kCrPickSkin));
    FrDestroyChildren(Pick(kCrPickSkin));
    hover(Group());
    const uint32_t before = Index(kCrFieldSkin);
    Key(kCrPickSkin, kCrPickKeyRight);
    EXPECT_EQ(before, Index(kCrFieldSkin));
}

TEST_P(CrAppearance, SexRebuildsEveryHeadAtOnceAndAFaceRebuildsTheHairOnePerTick) {
    Open();
    GoTo(kCrPageAppearance);
    Activate(kCrPickHairStyle);
    const uint32_t n = 5;  // hair styles
    const uint32_t sex = Context()->sex;
    CrContextSetSex(Context(), 1 - sex);
    for (uint32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(1 - sex, CrAppearanceGetField(WordOf(kCrPickHairStyle, i), kCrFieldSex));
        EXPECT_EQ(CrAppearanceIndexToValue(kCrFieldHairStyle, i, Context()->set, Context()->sex, Context()->profession),
                  CrAppearanceGetField(WordOf(kCrPickHairStyle, i), kCrFieldHairStyle));
        EXPECT_EQ(uint32_t(-1), CrAppearanceGetField(WordOf(kCrPickHairStyle, i), kCrFieldBodyScale));
    }
    const uint32_t face = CrContextGetField(Context(), kCrFieldFace);
    const uint32_t next = (Index(kCrFieldFace) + 1) % 2;
    CrContextSetField(Context(), kCrFieldFace, next);
    const uint32_t newFace = CrContextGetField(Context(), kCrFieldFace);
    ASSERT_NE(face, newFace);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(face, CrAppearanceGetField(WordOf(kCrPickHairStyle, i), kCrFieldFace)) << "not yet " << i;
    for (uint32_t tick = 0; tick < n; ++tick) {
        SCOPED_TRACE(tick);
        FrTimerRun(0.04f);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(i <= tick ? newFace : face, CrAppearanceGetField(WordOf(kCrPickHairStyle, i), kCrFieldFace))
                << "head " << i;
    }
}

TEST_P(CrAppearance, BodyScaleMovesInWholeStepsOfTheCurrentEntryOnly) {
    Open();
    GoTo(kCrPageBody);
    HFrame slider = FrGetChild(Child(kCharCreateBodyScale), kCrBodySlider);
    ASSERT_TRUE(slider);
    CCrContext* c = Context();
    const uint32_t current = c->set * 22 + c->sex * 11 + c->profession;
    uint32_t others[kCrDefaultCount];
    std::copy(c->defaults, c->defaults + kCrDefaultCount, others);
    for (int32_t v = -8; v <= 7; ++v) {
        SCOPED_TRACE(v);
        FrNotify(slider, kCtlSliderNotifyChanged, uint32_t(v));
        EXPECT_EQ(uint32_t(v), CrContextGetField(c, kCrFieldBodyScale));
        for (uint32_t e = 0; e < kCrDefaultCount; ++e)
            if (e != current)
                EXPECT_EQ(others[e], c->defaults[e]) << "entry " << e;
    }
    // The slider follows the entry that becomes current.
    CrContextSetSex(c, 1 - c->sex);
    int32_t shown = 99;
    FrSend(slider, kCtlSliderGetValue, &shown);
    EXPECT_EQ(int32_t(CrContextGetField(c, kCrFieldBodyScale)), shown);
}

}  // namespace

// ---- The option views ----

#include "FrContent.h"
#include "GmDoll.h"
#include "InvCodes.h"

namespace {

// Each head is a doll view framed as its field wants it: the face picker's
// heads at preset 4, the hair pickers' at 5, the skin picker's at 3, none
// turnable, showing the word the picker gave it.
TEST_P(CrAppearance, EachHeadIsADollViewFramedForItsField) {
    Open();
    GoTo(kCrPageAppearance);
    Activate(kCrPickFace);
    static const struct {
        int32_t pick;
        uint32_t preset;
    } kCases[] = {{kCrPickFace, 4}, {kCrPickHairStyle, 5}, {kCrPickHairColour, 5}, {kCrPickSkin, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pick);
        GmDollView view = {};
        ASSERT_EQ(1u, GmDollGetView(Option(c.pick, 0), &view));
        EXPECT_EQ(c.preset, view.preset);
        EXPECT_EQ(0u, view.rotationAllowed);
        EXPECT_EQ(0xFFFFFFF0u, view.partMask);
    }
    GmDollView face = {};
    ASSERT_EQ(1u, GmDollGetView(Option(kCrPickFace, 1), &face));
    EXPECT_EQ(WordOf(kCrPickFace, 1), face.appearance);
    EXPECT_NE(0u, face.appearance);
}

// A press on a head's doll view picks its option; the mouse over a head
// grows it by springs to 78.2 units, moved down and left by 5.1 so that it
// stays centred on its cell, and leaving shrinks it back.
TEST_P(CrAppearance, APressPicksAndTheMouseGrowsAHead) {
    Open();
    GoTo(kCrPageAppearance);
    Activate(kCrPickFace);
    FrLayoutAll();
    ASSERT_EQ(0u, Index(kCrFieldFace));
    HFrame head = Option(kCrPickFace, 1);
    FrNotify(head, kGmDollNotifyPressed);
    EXPECT_EQ(1u, Index(kCrFieldFace));
    head = Option(kCrPickFace, 0);  // no longer selected
    const FrRect before = FrGetRecord(head)->rect.frame;
    EXPECT_NEAR(68.0f, before.x1 - before.x0, 0.01f);
    FrSendToFrame(FrGetRecord(head), kFrCodeMouseOver.code, 1, 0);
    for (int i = 0; i < 60; ++i) {
        FrTimeStepRecord step = {0.05f, 0.05f, 0};
        FrSendToFrame(FrGetRecord(head), kFrCodeTimeStep, uintptr_t(&step), 0);
        FrLayoutAll();
    }
    const FrRect grown = FrGetRecord(head)->rect.frame;
    EXPECT_NEAR(78.2f, grown.x1 - grown.x0, 0.5f);
    EXPECT_NEAR(before.x0 - 5.1f, grown.x0, 0.5f);
    FrSendToFrame(FrGetRecord(head), kFrCodeMouseOver.code, 0, 0);
    for (int i = 0; i < 60; ++i) {
        FrTimeStepRecord step = {0.05f, 0.05f, 0};
        FrSendToFrame(FrGetRecord(head), kFrCodeTimeStep, uintptr_t(&step), 0);
        FrLayoutAll();
    }
    const FrRect back = FrGetRecord(head)->rect.frame;
    EXPECT_NEAR(68.0f, back.x1 - back.x0, 0.5f);
    EXPECT_NEAR(before.x0, back.x0, 0.5f);
}

// A fade that turns back midway goes on from the alpha the head has, and
// ends at its target.
TEST_P(CrAppearance, AHeadsFadeTurnsBackWithoutAJump) {
    Open();
    GoTo(kCrPageAppearance);
    HFrame head = Option(kCrPickHairStyle, 0);
    FrSetAlpha(head, 0);
    const float in[3] = {0, 1.0f, 0.5f};
    FrSend(head, kCrOptionFade, in);
    FrTimerRun(0.25f);
    const float half = FrGetAlpha(head);
    EXPECT_GT(half, 0.2f);
    EXPECT_LT(half, 0.8f);
    const float out[3] = {1.0f, 0, 0.5f};
    FrSend(head, kCrOptionFade, out);
    FrTimerRun(1.0f / 60.0f);
    EXPECT_NEAR(half, FrGetAlpha(head), 0.1f) << "no jump";
    for (int i = 0; i < 60; ++i)
        FrTimerRun(1.0f / 60.0f);
    EXPECT_EQ(0.0f, FrGetAlpha(head));
}

}  // namespace

// ---- The body scale page's placement ----

namespace {

// The slider and its marker stand over the height the scene's character
// spans on the screen (rows of the root, which covers it), the label above
// them;
// a move of the character by less than a tenth keeps them where they are,
// and a span the scene cannot tell puts them back over the whole page.
TEST_P(CrAppearance, TheBodySliderStandsBesideTheCharacter) {
    Open();
    GoTo(kCrPageBody);
    HFrame page = Child(kCharCreateBodyScale);
    FrSetRect(page, {0, 0}, {400, 800});
    FrLayoutAll();
    HFrame slider = FrGetChild(page, kCrBodySlider), marker = FrGetChild(page, kCrBodyMarker);
    HFrame label = FrGetChild(page, kCrBodyLabel);
    auto frame = [&] {
        float seconds = 0.02f;
        FrSendToFrame(FrGetRecord(page), kFrCodeDrawUpdate, uintptr_t(&seconds), 0);
        FrLayoutAll();
    };
    const FrRect whole = FrGetRecord(slider)->rect.frame;
    static const struct {
        float bottom, top;
        float y0, y1;  // the slider's rows
    } kCases[] = {
        {-0.5f, 0.5f, 200, 600},   // placed
        {-0.45f, 0.55f, 200, 600}, // moved by less than a tenth: stays
        {-0.8f, 0.2f, 80, 480},    // placed again
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bottom);
        s_span[0] = c.bottom, s_span[1] = c.top;
        frame();
        const FrRect r = FrGetRecord(slider)->rect.frame, m = FrGetRecord(marker)->rect.frame;
        const float base = FrGetRecord(root)->rect.frame.y0;
        EXPECT_NEAR(c.y0, r.y0 - base, 0.5f);
        EXPECT_NEAR(c.y1, r.y1 - base, 0.5f);
        EXPECT_NEAR(r.y0, m.y0, 0.5f) << "the marker beside the slider";
        EXPECT_NEAR(r.y1, m.y1, 0.5f);
        EXPECT_NEAR(r.x1, m.x0, 0.5f);
        EXPECT_NEAR(r.y1, FrGetRecord(label)->rect.frame.y0, 0.5f) << "the label above";
    }
    s_span[0] = s_span[1] = 0;
    frame();
    const FrRect back = FrGetRecord(slider)->rect.frame;
    EXPECT_NEAR(whole.y0, back.y0, 0.5f);
    EXPECT_NEAR(whole.y1, back.y1, 0.5f);
}

}  // namespace
