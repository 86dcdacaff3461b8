#include "GmSocialTestSupport.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "EncodedWords.h"
#include "FrLocal.h"
#include "GmCharAction.h"
#include "UiArt.h"
#include <string>
#include <vector>

// The name button with its list of actions on a character.
namespace {

using namespace GmSocialTest;

class GmCharAction : public GmTextControls {
protected:
    HFrame button = 0;

    float x = 100;

    // Each button at a place of its own: no press reads as the second
    // click of the one before.
    HFrame Make(uint32_t mask, const wchar_t* name = L"Ada Stone") {
        GmCharActionCreate create = {mask, name};
        button = Control(GmCharActionProc, 0, uintptr_t(&create), x, 120);
        FrSetRect(button, {x, 350}, {120, 40});
        x += 150;
        FrLayoutAll();
        return button;
    }
    HFrame List() const { return GmCharActionGetList(button); }
    std::vector<int32_t> EntryIds() const {
        std::vector<int32_t> ids;
        if (HFrame list = List())
            for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
                ids.push_back(FrGetChildId(f));
        return ids;
    }
    // The middle of an entry, on the screen.
    Vec2 EntryMiddle(int32_t action) const {
        HFrame entry = CtlFrameListGetItem(List(), action);
        Vec2 size = {0, 0};
        FrGetPlacementInfo(entry, nullptr, &size, nullptr, nullptr);
        return OnScreen(entry, {size.x / 2, size.y / 2});
    }
    std::vector<uintptr_t> Chosen() const {
        std::vector<uintptr_t> out;
        for (const Note& n : NotesWith(kGmCharActionNotifyChosen.code))
            out.push_back(n.wparam);
        return out;
    }
    void Press() {
        Down(kLeft, OnScreen(button, {4, 2}), kLeftBit);
        FrLayoutAll();
    }
};

// Which entries the mask offers, in ascending order, each with its text
// and the name as argument 7.
TEST_F(GmCharAction, MaskDecidesTheEntries) {
    static const struct {
        const char* what;
        uint32_t mask;
        std::vector<int32_t> ids;
    } kCases[] = {
        {"none", 0, {}},
        {"only bits above 5", 0xFFC0, {}},
        {"online friend", 0x2D, {0, 2, 3, 5}},
        {"ignored", 0x32, {1, 4, 5}},
        {"bits above 5 ignored", 0xFC1, {0}},
        {"all", 0x3F, {0, 1, 2, 3, 4, 5}},
    };
    static const uint32_t kTexts[] = {443, 439, 440, 441, 442, 445};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Make(c.mask);
        Press();
        Up(kLeft, OnScreen(button, {4, 2}), 0);
        EXPECT_EQ(c.ids, EntryIds());
        EXPECT_EQ(!c.ids.empty(), List() != 0);
        for (int32_t id : c.ids) {
            HFrame text = FrGetChild(CtlFrameListGetItem(List(), id), 0);
            EXPECT_EQ(WordsOf(TextEncodeStringArgs(kTexts[id], 7, L"Ada Stone", 0)), SourceOf(text)) << "entry " << id;
        }
        EXPECT_TRUE(Chosen().empty());
        FrDestroy(button);
    }
}

// Press on the name, drag onto an entry and release: one gesture chooses.
TEST_F(GmCharAction, PressDragReleaseChooses) {
    Make(0x2D);
    Press();
    ASSERT_TRUE(List());
    Move(EntryMiddle(3), kLeftBit);
    Up(kLeft, EntryMiddle(3), 0);
    EXPECT_EQ(std::vector<uintptr_t>{3}, Chosen());
    EXPECT_FALSE(List());
}

// A lit entry's highlight goes round the whole row, grown by the art's
// margin: drawn from the client's corner, it is placed back by the row's
// insets (1 left, 0 below).
TEST_F(GmCharAction, LitEntryHighlightsTheWholeRow) {
    Make(0x2D);
    Press();
    ASSERT_TRUE(List());
    HFrame entry = CtlFrameListGetItem(List(), 3);
    ASSERT_TRUE(entry);
    FrSend(entry, kGmCharActionEntrySetLit, 1u);
    FrLayoutAll();
    Paint();
    const FrRect& frame = FrGetRecord(entry)->rect.frame;
    ASSERT_EQ(1u, Layer(entry, 5).Count());
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(Layer(entry, 5)[0]), false);
    const float g = kUiArtHighlightGrow;
    EXPECT_FLOAT_EQ(-1 - g, r.x0);
    EXPECT_FLOAT_EQ(0 - g, r.y0);
    EXPECT_NEAR(frame.x1 - frame.x0 - 1 + g, r.x1, 1);
    EXPECT_NEAR(frame.y1 - frame.y0 + g, r.y1, 1);
}

// A plain click opens the list; a click on an entry chooses and closes it;
// the next click opens it again and another click on the name closes it.
TEST_F(GmCharAction, ClickOpensAndClickOnEntryChooses) {
    Make(0x32);
    Click(OnScreen(button, {4, 2}));
    FrLayoutAll();
    ASSERT_TRUE(List());
    Click(EntryMiddle(4));
    EXPECT_EQ(std::vector<uintptr_t>{4}, Chosen());
    EXPECT_FALSE(List());
    Click(OnScreen(button, {4, 2}));
    EXPECT_TRUE(List());
    Click(OnScreen(button, {4, 2}));
    EXPECT_FALSE(List());
    EXPECT_EQ(std::vector<uintptr_t>{4}, Chosen());
}

// Releasing where no entry is (the list's own edge between and around the
// entries) chooses nothing and leaves the list open; so does a release
// before the pointer moved far enough to start a drag.
TEST_F(GmCharAction, ReleaseOverTheGapChoosesNothing) {
    Make(0x3F);
    Press();
    ASSERT_TRUE(List());
    HFrame first = CtlFrameListGetItem(List(), 0);
    Vec2 at = {0, 0}, size = {0, 0};
    FrGetPlacementInfo(first, &at, &size, nullptr, nullptr);
    // Just above the first entry: its top edge is not its own.
    Vec2 gap = OnScreen(List(), {at.x + size.x / 2, at.y + size.y});
    EXPECT_EQ(kGmCharActionNone, GmCharActionHitTest(button, at.x + size.x / 2, at.y + size.y));
    EXPECT_EQ(0u, GmCharActionHitTest(button, at.x, at.y));
    Move(gap, kLeftBit);
    Up(kLeft, gap, 0);
    EXPECT_TRUE(Chosen().empty());
    EXPECT_TRUE(List());

    // A move of less than 4 units is no drag: the release chooses nothing.
    FrDestroy(button);
    Make(0x3F);
    Press();
    Move(OnScreen(button, {6, 3}), kLeftBit);
    Up(kLeft, OnScreen(button, {6, 3}), 0);
    EXPECT_TRUE(Chosen().empty());
    EXPECT_TRUE(List());
}

TEST_F(GmCharAction, NoListMeansNoHit) {
    Make(0x3F);
    EXPECT_EQ(kGmCharActionNone, GmCharActionHitTest(button, 1, 1));
}

}  // namespace
