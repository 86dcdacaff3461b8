/*
 * Drives the card page as a frame under the test parent, with its two chapter sets supplied
 * through `kChapters` from values that `Page` sets before creating it. Sounds are recorded instead
 * of played. The tests check the page's children, which cards are enabled and preselected, the
 * codes the page sends its parent for Back, Next and a double click, the fade of a greyed card's
 * restriction text while it is hovered, and the replay of the flip-in when the page is shown
 * again.
 */
#include "FrCodes.h"
#include "UiCardPage.h"
#include "UiCardSelect.h"
#include "UiCtlButton.h"
#include "UiCtlTip.h"
#include "UiLooksAllTexts.h"
#include "UiLocal.h"
#include "File.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "FrText.h"
#include "FrTime.h"
#include <string>

namespace {

using namespace UiTest;

uint32_t s_first, s_second;
std::vector<uint32_t> s_sounds;
// Records each sound's id in play order and plays nothing.
HHandle RecordSound(const wchar_t* name, uint32_t) {
    s_sounds.push_back(FileNameToId(name));
    return nullptr;
}
const UiCardPageChapters kChapters = {[] { return s_first; }, [] { return s_second; }};

constexpr float kW = 1024, kH = 768;

class UiCardPage : public UiLooksAllTexts {
protected:
    HFrame page = 0;

    void SetUp() override {
        UiLooksAllTexts::SetUp();
        UiCardPageSetChapterSource(&kChapters);
        s_sounds.clear();
        UiGetServices()->sndPlay = RecordSound;
    }
    // Restores the real sound service and clears the chapter source before the base teardown
    // removes the frames.
    void TearDown() override {
        UiGetServices()->sndPlay = UiRealServices().sndPlay;
        UiCardPageSetChapterSource(nullptr);
        UiLooksAllTexts::TearDown();
    }
    HFrame Page(uint32_t first, uint32_t second) {
        s_first = first;
        s_second = second;
        page = FrCreate(parent, 0, 2, UiCardPageProc, 0, nullptr);
        FrSetRect(page, {100, 20}, {kW, kH});
        FrLayoutAll();
        // Clearing the notes here means `Notes` reports only what happens after creation and
        // layout.
        notes.clear();
        return page;
    }
    HFrame Selector() const { return FrGetChild(page, kUiCardPageSelector); }
    int32_t Selected() const {
        // -2 tells an unanswered message apart from the -1 that means no card is selected.
        int32_t index = -2;
        FrSend(Selector(), kUiCardGetSelected, {}, &index);
        return index;
    }
    UiCardState Card(uint32_t i) const {
        UiCardState s = {};
        EXPECT_TRUE(UiCardGetState(Selector(), i, &s));
        return s;
    }
    static void Run(float seconds) {
        // The loop runs seconds × 50 steps of 0.02 s, rounded: 0.1 s gives 5 steps and 2 s gives
        // 100.
        for (int n = 0; n < int(seconds * 50 + 0.5f); ++n) {
            float t = 0.02f;
            FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
        }
    }
    // Maps page coordinates from -1 to 1 onto the screen. For example, (-0.45, 0) lands at (381.6,
    // 484) over the first card.
    static Vec2 At(float x, float y) { return {100 + (x + 1) * 0.5f * kW, 80 + 20 + (y + 1) * 0.5f * kH}; }
    // The page's notifications to its parent as "6:0 7:1": code and wparam.
    std::string Notes() const {
        std::string text;
        for (const Note& n : notes) {
            // Skips codes below 6 and anything sent by frames other than the page.
            if (n.code < 6 || n.frame != page)
                continue;
            if (!text.empty())
                text += ' ';
            text += std::to_string(n.code) + ":" + std::to_string(n.wparam);
        }
        return text;
    }
};

TEST_F(UiCardPage, ChildrenOfThePage) {
    Page(1, 1);
    static const struct {
        int32_t id;
        FrProc proc;
        int32_t priority;
    } kChildren[] = {
        {kUiCardPageTitle, UiCtlTitleProc, 1},
        {kUiCardPageSelector, UiCardSelectorProc, -1},
        {kUiCardPageBack, UiCtlButtonProc, 0},
        {kUiCardPageNext, UiCtlButtonProc, 0},
    };
    for (const auto& c : kChildren) {
        SCOPED_TRACE(c.id);
        HFrame child = FrGetChild(page, c.id);
        ASSERT_TRUE(child);
        EXPECT_TRUE(FrHasHandler(child, c.proc));
        EXPECT_EQ(c.priority, FrGetPriority(child));
    }
    EXPECT_EQ(9u, FrGetFont(Selector()));
    EXPECT_TRUE(FrTestStyle(FrGetChild(page, kUiCardPageBack), 0x22000) == 0x22000);
    EXPECT_TRUE(FrTestStyle(FrGetChild(page, kUiCardPageNext), 0x24000) == 0x24000);
    // The restriction texts come only when needed.
    EXPECT_FALSE(FrGetChild(page, kUiCardPagePvmRestriction));
    EXPECT_FALSE(FrGetChild(page, kUiCardPagePvpRestriction));
}

// A non-zero chapter set enables its card, and the first enabled card is preselected; with neither
// enabled, nothing is selected.
TEST_F(UiCardPage, CardsByChapterSets) {
    static const struct {
        uint32_t first, second;
        bool enabled0, enabled1;
        int32_t selected;
    } kCases[] = {
        {0x1, 0x2, true, true, 0},
        {0x0, 0x2, false, true, 1},
        {0x4, 0x0, true, false, 0},
        {0x0, 0x0, false, false, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
        Page(c.first, c.second);
        EXPECT_EQ(c.enabled0, (Card(0).flags & kUiCardEnabled) != 0);
        EXPECT_EQ(c.enabled1, (Card(1).flags & kUiCardEnabled) != 0);
        EXPECT_EQ(c.selected, Selected());
        // Preselected: neither a choice told to the parent nor the mark.
        EXPECT_EQ("", Notes());
        for (uint32_t i = 0; i < 2; ++i)
            EXPECT_FALSE(Card(i).flags & kUiCardSelected);
        FrDestroy(page);
    }
}

TEST_F(UiCardPage, BackAndNext) {
    Page(1, 1);
    Run(1);
    // "Next" goes on with the selected card.
    FrSend(FrGetChild(page, kUiCardPageNext), kCtlBtnClick);
    EXPECT_EQ("7:0", Notes());
    notes.clear();
    // Key 30 moves the choice to the second card, so Next then reports 7:1.
    FrKeyMsg key = {30, 0, 0};
    FrSendToFrame(FrGetRecord(Selector()), kFrCodeKeyDown.code, uintptr_t(&key), 0);
    FrSend(FrGetChild(page, kUiCardPageNext), kCtlBtnClick);
    // A plain choice in the selector is not yet the page's answer.
    EXPECT_EQ("7:1", Notes());
    notes.clear();
    // A double click on a card is.
    Down(kLeft, At(-0.45f, 0), kLeftBit, 1);
    Up(kLeft, At(-0.45f, 0), 0);
    EXPECT_EQ("7:0", Notes());
    notes.clear();
    // "Back" goes back, and the page stops taking input.
    s_sounds.clear();
    FrSend(FrGetChild(page, kUiCardPageBack), kCtlBtnClick);
    EXPECT_EQ("6:0", Notes());
    // Back plays exactly one sound, identified by its file id.
    EXPECT_EQ((std::vector<uint32_t>{175328}), s_sounds);
    EXPECT_FALSE(FrIsEnabled(page));
}

TEST_F(UiCardPage, RestrictionTextFadesWhileTheGreyedCardIsHovered) {
    // An empty first set greys the first card, the one hovered below.
    Page(0, 1);
    Run(1);
    // Hover the greyed first card.
    Move(At(-0.45f, 0));
    Run(0.1f);
    HFrame text = FrGetChild(page, kUiCardPagePvmRestriction);
    ASSERT_TRUE(text);
    EXPECT_TRUE(FrHasHandler(text, CtlTextProc));
    EXPECT_TRUE(FrHasHandler(text, UiCtlTipProc));
    const FrContent& content = FrGetRecord(text)->content;
    // Fades in over half a second, from 0 to 1.
    EXPECT_FLOAT_EQ(0.5f, content.fadeDuration);
    EXPECT_FLOAT_EQ(0.0f, content.fadeStart);
    EXPECT_FLOAT_EQ(1.0f, content.fadeEnd);
    // Away from it, it fades out.
    Move(At(0, 0.95f));
    Run(0.1f);
    // Leaving the card reverses the fade, from 1 to 0.
    EXPECT_FLOAT_EQ(1.0f, FrGetRecord(text)->content.fadeStart);
    EXPECT_FLOAT_EQ(0.0f, FrGetRecord(text)->content.fadeEnd);
    // The enabled card has nothing to explain.
    Move(At(0.45f, 0));
    Run(0.1f);
    EXPECT_FALSE(FrGetChild(page, kUiCardPagePvpRestriction));
}

TEST_F(UiCardPage, ShowingThePageAgainReplaysTheFlipIn) {
    Page(1, 1);
    Run(2);
    ASSERT_NEAR(1.0f, Card(1).flip, 0.001f);
    FrShow(page, 0);
    FrShow(page, 1);
    // Hiding and showing the page resets both flips to 0, and they run again from the start.
    EXPECT_EQ(0.0f, Card(0).flip);
    EXPECT_EQ(0.0f, Card(1).flip);
    Run(2);
    EXPECT_NEAR(1.0f, Card(0).flip, 0.001f);
}

}  // namespace
