/*
 * Tests a card selector frame driven through framework messages. The fixture builds a kW x kH
 * selector under the test parent, adds cards whose enabled bits come from a mask, and drives it
 * with key actions, clicks, 1/50 s draw-update broadcasts and messages such as preselect, disable,
 * restart and clear. During each test, sound playback goes to RecordSound so the file ids played
 * can be compared; TearDown restores it. Notes() filters the notifications the base fixture
 * collects down to the selector's own codes 6 and up. The later tests check material reference
 * counts and the one frame model the cards share, and the death tests expect exit code 1 on
 * misuse.
 */
#include "FrCodes.h"
#include "UiCardSelect.h"
#include "UiCardFrame.h"
#include "GrGeoset.h"
#include "GrModelLocal.h"
#include "UiCtlTestLook.h"
#include "UiLocal.h"
#include "File.h"
#include "GrBuild.h"
#include "GrMatLocal.h"
#include "Handle.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "FrTime.h"
#include <string>

namespace {

using namespace UiTest;

// Creation record, passed by address. Its last field is the slot count: the four-slot test relies
// on 4, and FewerThanTwoSlots shows that 1 makes creation exit.
const UiCardSelectorCreate kPage = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};
// At() maps the selector's -1..1 coordinates onto this size.
constexpr float kW = 1024, kH = 768;

// The sounds played, by content file id.
std::vector<uint32_t> s_sounds;
// Stands in for sndPlay and records the content file id of each name. It returns no handle, so no
// sound object is made; the second argument is ignored.
HHandle RecordSound(const wchar_t* name, uint32_t) {
    s_sounds.push_back(FileNameToId(name));
    return nullptr;
}

class UiCardSelect : public UiLooks {
protected:
    // The selector of the current test. Selected, State, Action and Notes all read it, so
    // Selector() must run first, and each call to Selector() replaces it.
    HFrame selector = 0;

    void SetUp() override {
        UiLooks::SetUp();
        // s_sounds is file-static, so it is cleared here or one test's sounds would show up in the
        // next.
        s_sounds.clear();
        UiGetServices()->sndPlay = RecordSound;
    }
    void TearDown() override {
        // Puts back the real service so RecordSound does not outlive the test.
        UiGetServices()->sndPlay = UiRealServices().sndPlay;
        UiLooks::TearDown();
    }

    // A selector of kW x kH at (100, 20) of the parent with cards enabled by
    // the mask's bits.
    HFrame Selector(uint32_t count, uint32_t enabledMask, const UiCardSelectorCreate& create = kPage) {
        // The creation record goes in by address as the create parameter; kPage is the default.
        selector = FrCreate(parent, 0, 2, UiCardSelectorProc, uintptr_t(&create), nullptr);
        FrSetRect(selector, {100, 20}, {kW, kH});
        FrLayoutAll();
        for (uint32_t i = 0; i < count; ++i) {
            // Bit i of the mask enables card i. For example, 0xB (binary 1011) enables cards 0, 1
            // and 3 and leaves card 2 greyed. Each card is added with no material.
            UiCardAddRecord add = {(enabledMask >> i) & 1u, nullptr};
            FrSend(selector, kUiCardAdd, &add);
        }
        // Clears the notifications raised while cards were added, so Notes() reports only what the
        // test itself causes.
        notes.clear();
        return selector;
    }
    static void Frame(float seconds) {
        float t = seconds;
        // Broadcasts one draw update; the elapsed seconds travel as the address of a local float.
        FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
    }
    // Frames of 1/50 s for the seconds.
    static void Run(float seconds) {
        // The frame count is rounded to the nearest whole: Run(0.1f) is 5 frames, Run(0.42f) is 21
        // (21.5 truncated) and Run(2) is 100.
        for (int n = 0; n < int(seconds * 50 + 0.5f); ++n)
            Frame(0.02f);
    }
    int32_t Selected() const {
        // -2 cannot be a real answer (-1 means none), so a message left unanswered fails the
        // comparison instead of passing as "no selection".
        int32_t index = -2;
        FrSend(selector, kUiCardGetSelected, {}, &index);
        return index;
    }
    UiCardState State(uint32_t i) const {
        UiCardState s = {};
        // A failed query is reported, but the zeroed state is still returned so the caller's
        // checks can run.
        EXPECT_TRUE(UiCardGetState(selector, i, &s));
        return s;
    }
    void Action(uint32_t action) {
        FrKeyMsg key = {action, 0, 0};
        // Sends the key-down straight to the selector's record. In these tests actions 30 and 31
        // step forward and 28 and 29 step back, wrapping at either end.
        FrSendToFrame(FrGetRecord(selector), kFrCodeKeyDown.code, uintptr_t(&key), 0);
    }
    // A point of the selector's -1..1 coordinates on the screen.
    static Vec2 At(float x, float y) {
        // x = -1 maps to 100 and x = 1 to 100 + kW; y is offset by 80 + 20. For example, At(0.45,
        // 0) is (842.4, 484).
        return {100 + (x + 1) * 0.5f * kW, 80 + 20 + (y + 1) * 0.5f * kH};
    }
    // The notifications from the selector as "7:0,1 8:1,0": code, wparam, lparam.
    std::string Notes() const {
        std::string text;
        for (const Note& n : notes) {
            // Keeps only codes 6 and up from this selector. In these tests, 6 is a highlight
            // change (on/off, card), 7 a selection (0, card) and 8 a click on a greyed card (card,
            // 0).
            if (n.code < 6 || n.frame != selector)
                continue;
            if (!text.empty())
                text += ' ';
            text += std::to_string(n.code) + ":" + std::to_string(n.wparam) + "," + std::to_string(n.lparam);
        }
        return text;
    }
};

using UiCardSelectDeathTest = UiCardSelect;

// Each case builds a fresh selector, optionally preselects a card and sends one action. Mask 0xB
// from card 1 with action 30 skips greyed card 2 to land on 3; from card 3 it wraps to 0. With
// nothing preselected and mask 0x6, action 31 lands on the first enabled card (1) and action 29 on
// the last (2). With only card 1 enabled, keys stay on 1 but still notify.
TEST_F(UiCardSelect, KeysSkipDisabledCardsAndWrap) {
    static const struct {
        uint32_t count, enabled;
        int32_t start;  // preselected, -1 none
        uint32_t action;
        int32_t selected;
    } kCases[] = {
        {4, 0xF, 0, 30, 1},  {4, 0xF, 3, 31, 0},  {4, 0xF, 0, 28, 3},  {4, 0xF, 2, 29, 1},
        {4, 0xB, 1, 30, 3},  {4, 0xB, 3, 30, 0},  {4, 0xB, 0, 29, 3},  {4, 0x9, 0, 28, 3},
        {4, 0xF, -1, 30, 0}, {4, 0xF, -1, 28, 3}, {4, 0x6, -1, 31, 1}, {4, 0x6, -1, 29, 2},
        {2, 0x2, 1, 30, 1},  {2, 0x2, 1, 28, 1},  {3, 0x4, 0, 30, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.count << " cards, enabled " << c.enabled << ", from " << c.start
                                        << ", action " << c.action);
        Selector(c.count, c.enabled);
        if (c.start >= 0)
            FrSend(selector, kUiCardPreselect, uint32_t(c.start));
        Action(c.action);
        EXPECT_EQ(c.selected, Selected());
        // Exactly one selection notification is expected, carrying the new index in lparam.
        EXPECT_EQ("7:0," + std::to_string(c.selected), Notes());
        EXPECT_TRUE(State(uint32_t(c.selected)).flags & kUiCardSelected);
        // Destroyed so the next case starts from a new selector.
        FrDestroy(selector);
    }
}

// With every card greyed, no key moves the choice or notifies, whether nothing or the greyed card
// 1 was preselected.
TEST_F(UiCardSelect, KeysChangeNothingWithoutAnEnabledCard) {
    for (int32_t start : {-1, 1}) {
        SCOPED_TRACE(start);
        Selector(3, 0);
        if (start >= 0)
            FrSend(selector, kUiCardPreselect, uint32_t(start));
        for (uint32_t action : {28u, 29u, 30u, 31u})
            Action(action);
        EXPECT_EQ(start, Selected());
        EXPECT_EQ("", Notes());
        FrDestroy(selector);
    }
}

TEST_F(UiCardSelect, PreselectNeitherNotifiesNorMarks) {
    Selector(2, 0x3);
    EXPECT_EQ(-1, Selected());
    // Preselect without a wparam picks card 0.
    FrSend(selector, kUiCardPreselect);
    EXPECT_EQ(0, Selected());
    EXPECT_EQ("", Notes());
    EXPECT_FALSE(State(0).flags & kUiCardSelected);
    // Highlighted once shown, so it grows to 1.1 and not to 1.2.
    Run(2);
    EXPECT_TRUE(State(0).flags & kUiCardHighlighted);
    EXPECT_NEAR(1.1f, State(0).scale, 0.001f);
    EXPECT_NEAR(1.0f, State(1).scale, 0.001f);
    // The highlight notification comes only once the card has been shown by the frames run above.
    EXPECT_EQ("6:1,0", Notes());
    // A choice by key marks the card and it grows to 1.2.
    notes.clear();
    Action(30);
    EXPECT_EQ(1, Selected());
    Run(2);
    EXPECT_TRUE(State(1).flags & kUiCardSelected);
    EXPECT_FALSE(State(0).flags & kUiCardSelected);
    EXPECT_NEAR(1.2f, State(1).scale, 0.001f);
    EXPECT_NEAR(1.0f, State(0).scale, 0.001f);
    // The order is the selection, then the old card's highlight going off and the new card's
    // coming on.
    EXPECT_EQ("7:0,1 6:0,0 6:1,1", Notes());
}

// Disabling the preselected card moves the choice to the next enabled card, wrapping: 0x7 minus
// card 2 wraps to 0. With 0x4, card 2 is the only enabled card, so it stays chosen once disabled.
TEST_F(UiCardSelect, DisablingTheSelectedCardSelectsTheNextEnabled) {
    static const struct {
        uint32_t enabled;
        uint32_t disable;
        int32_t selected;
    } kCases[] = {{0xF, 1, 2}, {0xB, 1, 3}, {0x7, 2, 0}, {0x5, 2, 0}, {0x4, 2, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " disable " << c.disable);
        Selector(4, c.enabled);
        FrSend(selector, kUiCardPreselect, c.disable);
        FrSend(selector, kUiCardDisable, c.disable);
        EXPECT_EQ(c.selected, Selected());
        EXPECT_FALSE(State(c.disable).flags & kUiCardEnabled);
        FrDestroy(selector);
    }
    // Disabling another card leaves the choice alone; enabling restores it.
    Selector(3, 0x7);
    FrSend(selector, kUiCardPreselect);
    FrSend(selector, kUiCardDisable, 2);
    EXPECT_EQ(0, Selected());
    // Neither the disable nor the choice left in place notifies.
    EXPECT_EQ("", Notes());
    FrSend(selector, kUiCardEnable, 2);
    EXPECT_TRUE(State(2).flags & kUiCardEnabled);
}

// 7 is preset so an unanswered query shows. Both of two cards are on screen. With eight cards in
// four slots, cards 2 to 5 are on screen and 0, 1, 6 and 7 are not.
TEST_F(UiCardSelect, OnScreenAnswerFollowsThePath) {
    static const struct {
        uint32_t count;
        uint32_t index;
        uint32_t onScreen;
    } kCases[] = {{2, 0, 1}, {2, 1, 1}, {8, 0, 0}, {8, 1, 0}, {8, 2, 1}, {8, 5, 1}, {8, 6, 0}, {8, 7, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.count << " cards, card " << c.index);
        Selector(c.count, 0xFF);
        uint32_t answer = 7;
        FrSend(selector, kUiCardIsOnScreen, c.index, &answer);
        EXPECT_EQ(c.onScreen, answer);
        FrDestroy(selector);
    }
}

// Both rounds expect the same timing; the second follows the restart at the end of the first.
TEST_F(UiCardSelect, CardsFlipInHalfASecondApartAndAgainOnRestart) {
    Selector(2, 0x3);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Two frames before the clock runs.
        Frame(0.02f);
        Frame(0.02f);
        EXPECT_FALSE(State(0).flags & kUiCardAppeared);
        // Five more frames: card 0 has appeared and begun flipping, while card 1 is still
        // unflipped.
        Run(0.1f);
        EXPECT_TRUE(State(0).flags & kUiCardAppeared);
        EXPECT_FALSE(State(1).flags & kUiCardAppeared);
        EXPECT_GT(State(0).flip, 0.0f);
        EXPECT_EQ(0.0f, State(1).flip);
        // 21 more frames, about half a second, bring card 1 in.
        Run(0.42f);
        EXPECT_TRUE(State(1).flags & kUiCardAppeared);
        Run(2);
        EXPECT_NEAR(1.0f, State(0).flip, 0.001f);
        EXPECT_NEAR(1.0f, State(1).flip, 0.001f);
        EXPECT_TRUE(State(1).flags & kUiCardShown);
        // Restart zeroes every flip and clears the appeared and shown flags, so the second round
        // starts as the first did.
        FrSend(selector, kUiCardRestart);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(0.0f, State(i).flip);
            EXPECT_FALSE(State(i).flags & (kUiCardAppeared | kUiCardShown));
        }
    }
}

TEST_F(UiCardSelect, ClicksSelectEnabledCardsAndReportGreyedOnes) {
    Selector(2, 0x1);  // card 1 greyed
    Run(1);
    // The two cards lie left and right of the middle.
    Click(At(0.45f, 0));
    EXPECT_EQ(-1, Selected());
    // A greyed card selects nothing and reports code 8 with its index in wparam.
    EXPECT_EQ("8:1,0", Notes());
    notes.clear();
    Click(At(-0.45f, 0));
    EXPECT_EQ(0, Selected());
    // Only the first note, the selection, is compared; any notes after it are not checked.
    EXPECT_EQ("7:0,0", Notes().substr(0, 5));
    // Outside every card nothing happens.
    notes.clear();
    Click(At(0, 0.9f));
    EXPECT_EQ(0, Selected());
    EXPECT_EQ("", Notes());
}

// Two cards fit the four slots, so holding the mouse at the edge for 2 s leaves the scroll at 0
// and every card on screen.
TEST_F(UiCardSelect, TwoCardsInFourSlotsNeverScroll) {
    Selector(2, 0x3);
    // The mouse at the far left edge would scroll a longer row.
    Move(At(-0.99f, 0));
    Run(2);
    EXPECT_EQ(0.0f, UiCardGetScroll(selector));
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t answer = 0;
        FrSend(selector, kUiCardIsOnScreen, i, &answer);
        EXPECT_EQ(1u, answer) << i;
    }
}

TEST_F(UiCardSelect, TextArrivesDecoded) {
    Selector(2, 0x3);
    // Encoded text for card 1. Arrive() then lets it be delivered, and card 0's text stays empty.
    UiCardTextRecord text = {1, 0, reinterpret_cast<const uint16_t*>(Encoded(L"Player versus player"))};
    FrSend(selector, kUiCardSetText, &text);
    Arrive();
    EXPECT_EQ(std::wstring(L"Player versus player"), State(1).text);
    EXPECT_EQ(std::wstring(L""), State(0).text);
}

TEST_F(UiCardSelect, SoundsOfFlipHighlightAndChoice) {
    // Content file ids as RecordSound stores them, compared as given.
    constexpr uint32_t kFlip = 175326, kHighlight = 175324, kSelect = 175330;
    Selector(2, 0x3);
    FrSend(selector, kUiCardPreselect);
    // Each card flips in with its sound; the highlight that comes with the
    // flip-in is silent.
    Run(2);
    EXPECT_EQ((std::vector<uint32_t>{kFlip, kFlip}), s_sounds);
    s_sounds.clear();
    Action(30);
    Run(0.1f);
    // The choice, then the highlight leaving one card and coming to the other.
    EXPECT_EQ((std::vector<uint32_t>{kSelect, kHighlight, kHighlight}), s_sounds);
    s_sounds.clear();
    FrSend(selector, kUiCardRestart);
    Run(2);
    // The restart flips the cards in again with the same sounds.
    EXPECT_EQ((std::vector<uint32_t>{kFlip, kFlip}), s_sounds);
}

TEST_F(UiCardSelect, CardsKeepTheirOwnMaterialReferences) {
    Selector(0, 0);
    HHandle first = GrBuildSolidMaterial(0xFF800000u, 0, 0), second = GrBuildSolidMaterial(0xFF008000u, 0, 0);
    // Baselines are taken after both test materials exist, so the counts below are relative to
    // them.
    const uint32_t handles = HandleLiveCount(), materials = GrMaterialLiveCount();
    UiCardAddRecord add = {1, first};
    FrSend(selector, kUiCardAdd, &add);
    // Two cards are added with the same material.
    FrSend(selector, kUiCardAdd, &add);
    // The caller's handles may go at once: the cards hold their own.
    HandleClose(first);
    UiCardMaterialRecord replace = {1, second};
    FrSend(selector, kUiCardSetMaterial, &replace);
    HandleClose(second);
    // The cards' faces and the frame they share.
    EXPECT_EQ(materials + 1, GrMaterialLiveCount());
    // Clearing the cards lets go of them all, faces and frame included;
    // the selector lives on.
    FrSend(selector, kUiCardClear);
    // Minus 2 from a baseline that included both test materials: their handles are closed, the
    // cards let go of them, and the frame's material (the +1 above) goes too.
    EXPECT_EQ(materials - 2, GrMaterialLiveCount());
    EXPECT_EQ(handles - 2, HandleLiveCount());
    // Clearing also drops the choice.
    EXPECT_EQ(-1, Selected());
}

// Every card shows the one frame: its own model of the shared geometry and
// material, made with the first card and let go with the last, whichever
// selector holds them.
TEST_F(UiCardSelect, CardsShareOneFrame) {
    Selector(2, 0x1);
    HFrame first = selector;
    const uint32_t materials = GrMaterialLiveCount();
    UiCardState a = State(0), b = State(1);
    // Stops here, because the model lookups below need both frames.
    ASSERT_TRUE(a.frame && b.frame);
    EXPECT_NE(a.frame, b.frame);
    // One user for each card.
    EXPECT_EQ(2u, UiCardFrameUsers());
    GrModel* models[2] = {GrModelFromHandle(a.frame), GrModelFromHandle(b.frame)};
    for (GrModel* model : models) {
        // Each card model has one part, whose geoset and texture set are the first card's.
        ASSERT_EQ(1u, model->parts.count);
        const GrModelPart& part = model->parts[0];
        EXPECT_EQ(models[0]->parts[0].geoset, part.geoset);
        EXPECT_EQ(models[0]->parts[0].textureSetId, part.textureSetId);
        const GrGeosetData* data = part.geoset->data;
        EXPECT_EQ(kUiCardFrameVertices, data->vertexCount);
        EXPECT_EQ(kUiCardFrameIndices, GrGeosetGetIndexCount(part.geoset));
        EXPECT_EQ(263u, data->format);
        EXPECT_EQ(36u, data->stride);
        EXPECT_EQ(4u, GrGeosetGetActiveGroupCount(part.geoset));
        EXPECT_EQ(4u, GrGeosetGetMatrixLimit(part.geoset));
        // The frame's texture with the glow image made here.
        uint32_t count = 0;
        const uint32_t* ids = nullptr;
        // The texture set holds two ids: the frame texture loaded by file id and a second,
        // distinct image.
        DdiMaterialGetTextureIds(part.textureSetId, &count, &ids);
        ASSERT_EQ(2u, count);
        wchar_t name[3];
        FileIdToName(kUiCardFrameTexture, name);
        // The texture is loaded by name only to compare data ids; the handle is closed right
        // after.
        HGrTexture frameTexture = GrTextureLoad(name, 0);
        EXPECT_EQ(GrTexViewGetDataId(GrTexViewFromHandle(frameTexture)), ids[0]);
        HandleClose(frameTexture);
        EXPECT_NE(ids[0], ids[1]);
    }
    // A second selector's cards take the same frame.
    Selector(1, 0x1);
    EXPECT_EQ(3u, UiCardFrameUsers());
    EXPECT_EQ(GrModelFromHandle(State(0).frame)->parts[0].geoset, models[0]->parts[0].geoset);
    // Destroying the second selector drops only its card's use.
    FrDestroy(selector);
    EXPECT_EQ(2u, UiCardFrameUsers());
    FrSend(first, kUiCardClear);
    EXPECT_EQ(0u, UiCardFrameUsers());
    // With no users left, the frame's own material is released.
    EXPECT_EQ(materials - 1, GrMaterialLiveCount()) << "the frame's";
    // A new card makes it anew.
    UiCardAddRecord add = {1, nullptr};
    FrSend(first, kUiCardAdd, &add);
    // Points selector back at the first one so State() reads it.
    selector = first;
    EXPECT_TRUE(State(0).frame);
    EXPECT_EQ(1u, UiCardFrameUsers());
}

TEST_F(UiCardSelectDeathTest, FrameReleasedWithoutHolders) {
    // A second release of the same frame model ends the process with code 1 and a message carrying
    // the source tag.
    EXPECT_EXIT(
        {
            HHandle model = UiCardFrameAcquire();
            UiCardFrameRelease(model);
            UiCardFrameRelease(model);
        },
        testing::ExitedWithCode(1), "UiCardSelect\\(696\\)");
}

TEST_F(UiCardSelectDeathTest, FewerThanTwoSlots) {
    static const UiCardSelectorCreate kOneSlot = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 1};
    // A slot count of 1 ends the process during creation.
    EXPECT_EXIT(FrCreate(parent, 0, 2, UiCardSelectorProc, uintptr_t(&kOneSlot), nullptr), testing::ExitedWithCode(1),
                "UiCardSelect\\(1176\\)");
}

}  // namespace
