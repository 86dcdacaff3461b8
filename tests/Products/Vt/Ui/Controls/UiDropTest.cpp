/*
 * Tests the drop menu: a button that opens a list carrying the product tooltip look, entries added
 * while the list is open, choosing an entry, disabling, entry layout and colours, and the button's
 * measured size. Two spy procedures record into file-scope vectors that SetUp clears: ButtonLook
 * records the box requests the button makes, and Icon records lit messages and answers its measure
 * with a fixed 16 x 16. The fixture creates the menu with the drop-button procedure in its create
 * record. Its helpers open and fill the list, then find entries by child order.
 */
#include "../../../../Engine/Controls/CtlTestText.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "UiDrop.h"
#include "UiCtlTip.h"
#include <algorithm>
#include <vector>

namespace {

using namespace CtlTest;

// Box requests the button asked of its look: {kind, state, layer}.
struct BoxAsked {
    uint32_t kind, state, layer;
};
// Cleared by SetUp and by BackgroundKind, so each read covers one paint.
std::vector<BoxAsked> s_boxes;

// Box requests are recorded and answered with 0 here instead of going on to FrDefProc; every other
// code goes on to FrDefProc.
uintptr_t ButtonLook(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeBoxRequest.code) {
        auto* r = reinterpret_cast<const FrBoxRequest*>(w);
        s_boxes.push_back({r->kind, r->state, r->layer});
        return 0;
    }
    return FrDefProc(m, w, l);
}

// The icons' code 70 in order.
std::vector<std::pair<HFrame, uintptr_t>> s_lit;

// Lit messages are recorded and then still passed on; measure is answered with 16 x 16 and goes no
// further.
uintptr_t Icon(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiDropMenuIconLit.code)
        s_lit.push_back({m->frame, w});
    if (m->code == kFrCodeMeasure.code) {
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = {16, 16};
        return 0;
    }
    return FrDefProc(m, w, l);
}

class UiDrop : public CtlTextControls {
protected:
    HFrame menu = 0;
    // Passed by address as the menu's create data; it is a fixture member, so it lives as long as
    // the menu.
    UiDropMenuCreate create = {UiCtlDropButtonProc, 0};
    UiDropMenuItem items[3] = {};

    void SetUp() override {
        CtlTextControls::SetUp();
        s_boxes.clear();
        s_lit.clear();
        menu = Control(UiCtlDropMenuProc, 0, uintptr_t(&create), 100, 24);
        FrSetRect(menu, {100, 350}, {24, 24});
        FrLayoutAll();
        // ButtonLook is added to the button that the menu made, after layout.
        FrAddHandler(Button(), ButtonLook, 0);
        // Only item 0 has an icon procedure; item 2 is the one OpenAndFill adds as disabled.
        items[0] = {11, nullptr, Icon, 0, reinterpret_cast<const uint16_t*>(TestStrings::Encoded(L"Bag"))};
        items[1] = {22, nullptr, nullptr, 0, reinterpret_cast<const uint16_t*>(TestStrings::Encoded(L"Storage"))};
        items[2] = {33, nullptr, nullptr, 0, reinterpret_cast<const uint16_t*>(TestStrings::Encoded(L"Sold out"))};
    }
    HFrame Button() const {
        HFrame button = 0;
        FrSend(menu, kUiDropMenuGetButton, {}, &button);
        return button;
    }
    // Child 1 of the menu is the open list; it is 0 while the list is closed, and the tests rely
    // on that.
    HFrame List() const { return FrGetChild(menu, 1); }
    static Vec2 OnScreen(HFrame f, Vec2 p) {
        Vec2 out = {0, 0};
        FrScreenToFrame(&out, f, p, 0);
        return out;
    }
    // The centre of the 24 x 24 button.
    void ClickButton() { Click(OnScreen(Button(), {12, 12})); }
    // Opens the list and fills it as a parent does on notification 6.
    void OpenAndFill() {
        ClickButton();
        // An ASSERT failure here returns only from this helper, and the calling test carries on.
        ASSERT_TRUE(List());
        FrSend(menu, kUiDropMenuAdd, &items[0]);
        FrSend(menu, kUiDropMenuAdd, &items[1]);
        // The separator is a child of the list too, so Entry(2) is the separator and Entry(3) the
        // disabled item.
        FrSend(menu, kUiDropMenuAddSeparator, nullptr);
        FrSend(menu, kUiDropMenuAddDisabled, &items[2]);
        Arrive();
        FrLayoutAll();
    }
    // Walks the list's children in order, counting the separator; it returns 0 once n runs past
    // the last child.
    HFrame Entry(uint32_t n) const {
        HFrame f = FrGetChildByOrder(List(), kFrFirstChild, 0);
        while (f && n--)
            f = FrGetChildByOrder(List(), kFrNextChild, f);
        return f;
    }
    // The kinds of the button's background box (layer 0) at its last paint.
    uint32_t BackgroundKind() {
        // Clearing the button's content makes the next paint ask for its boxes afresh, so s_boxes
        // reflects this paint alone.
        s_boxes.clear();
        FrClearContent(Button());
        Paint();
        // Kind 0 is the framework's own request for the background.
        uint32_t kind = 0;
        // The last nonzero kind asked for on layer 0 wins.
        for (const BoxAsked& b : s_boxes)
            if (b.layer == 0 && b.kind)
                kind = b.kind;
        return kind;
    }
    static uint32_t TextColour(HFrame entry) {
        uint32_t colour = 0;
        // The entry's text is its child 1.
        FrSend(FrGetChild(entry, 1), kCtlTextGetColour, {}, &colour);
        return colour;
    }
};

using UiDropDeathTest = UiDrop;

// The closed button's background kind is 2 and the open one's is 1; each open sends exactly one
// opened notification.
TEST_F(UiDrop, ButtonOpensTheListAndTheSecondClickClosesIt) {
    EXPECT_EQ(2u, BackgroundKind());
    ClickButton();
    ASSERT_TRUE(List());
    EXPECT_TRUE(FrHasHandler(List(), UiCtlTipProc)) << "the product's tooltip look";
    EXPECT_EQ(1u, NotesWith(kUiDropMenuNotifyOpened.code).size());
    EXPECT_EQ(1u, BackgroundKind());  // the open look
    FrSend(menu, kUiDropMenuAdd, &items[1]);
    // The click on the button while the list is open closes it, and the
    // same click does not open it again.
    ClickButton();
    EXPECT_FALSE(List());
    EXPECT_EQ(1u, NotesWith(kUiDropMenuNotifyOpened.code).size());
    EXPECT_EQ(2u, BackgroundKind());
    // After the next frame update the button opens it again.
    FrTimeStepRecord step = {0.016f, 0.016f, 0};
    FrBroadcastFramework(kFrCodeDrawStart, uintptr_t(&step), 0);
    ClickButton();
    EXPECT_TRUE(List());
    EXPECT_EQ(2u, NotesWith(kUiDropMenuNotifyOpened.code).size());
}

TEST_F(UiDrop, ChoosingAnEntryTellsItsValueAndCloses) {
    OpenAndFill();
    // Entry 1 first, then entry 0; the list is reopened whenever the previous choice closed it.
    for (uint32_t n : {1u, 0u}) {
        SCOPED_TRACE(n);
        if (!List())
            OpenAndFill();
        HFrame entry = Entry(n);
        ASSERT_TRUE(entry);
        // An entry's user data is its item's value, which the chosen notification then carries in
        // wparam.
        EXPECT_EQ(items[n].value, FrGetUserData(entry));
        // Notes are cleared so the single chosen note counted is this click's.
        notes.clear();
        Click(OnScreen(entry, {5, 5}));
        std::vector<Note> chosen = NotesWith(kUiDropMenuNotifyChosen.code);
        ASSERT_EQ(1u, chosen.size());
        EXPECT_EQ(items[n].value, chosen[0].wparam);
        EXPECT_FALSE(List());
        FrTimeStepRecord step = {0.016f, 0.016f, 0};
        FrBroadcastFramework(kFrCodeDrawStart, uintptr_t(&step), 0);
    }
    // A disabled entry cannot be chosen.
    OpenAndFill();
    notes.clear();
    // Entry 3 is the disabled item, because the separator takes index 2.
    Click(OnScreen(Entry(3), {5, 5}));
    EXPECT_TRUE(NotesWith(kUiDropMenuNotifyChosen.code).empty());
}

TEST_F(UiDrop, DisablingTheMenuDestroysTheList) {
    OpenAndFill();
    // Disabling destroys the list and disables the button as well; enabling again restores only
    // the button, not the list.
    FrEnable(menu, 0);
    EXPECT_FALSE(List());
    EXPECT_FALSE(FrIsEnabled(Button()));
    FrEnable(menu, 1);
    EXPECT_TRUE(FrIsEnabled(Button()));
}

TEST_F(UiDrop, EntriesShowIconAndTextInset) {
    OpenAndFill();
    HFrame withIcon = Entry(0), textOnly = Entry(1);
    ASSERT_TRUE(withIcon && textOnly);
    // Text only: no icon child, the text 2 units in.
    EXPECT_FALSE(FrGetChild(textOnly, 0));
    ASSERT_TRUE(FrGetChild(textOnly, 1));
    // The text starts at 2 on its own; with an icon it starts at 22, which is 2 in, plus the
    // 16-unit icon, plus the gap of 4.
    EXPECT_FLOAT_EQ(2, Placed(FrGetChild(textOnly, 1)).x0);
    // An icon at the left, then a gap of 4 before the text.
    ASSERT_TRUE(FrGetChild(withIcon, 0));
    EXPECT_FLOAT_EQ(2, Placed(FrGetChild(withIcon, 0)).x0);
    EXPECT_FLOAT_EQ(22, Placed(FrGetChild(withIcon, 1)).x0);
    float insets[4] = {};
    FrGetInsets(insets, textOnly);
    EXPECT_EQ(0.0f, insets[0]);
    EXPECT_EQ(2.0f, insets[1]);
    EXPECT_EQ(0.0f, insets[2]);
    EXPECT_EQ(2.0f, insets[3]);
}

// The list is as wide as its widest entry inside the list's own border, so
// the entries get the whole width their texts need.
TEST_F(UiDrop, TheListFitsItsWidestEntryInsideItsBorder) {
    OpenAndFill();
    float widest = 0;
    // Indexes 0, 1 and 3 skip the separator at 2.
    for (uint32_t n : {0u, 1u, 3u}) {
        Vec2 entry = {0, 0};
        FrMeasure(&entry, Entry(n), {0, 0});
        widest = std::max(widest, entry.x);
    }
    float insets[4] = {};
    FrGetInsets(insets, List());
    ASSERT_GT(insets[0] + insets[2], 0.0f) << "the tooltip look has a border";
    EXPECT_FLOAT_EQ(widest + insets[0] + insets[2], Placed(List()).x1 - Placed(List()).x0);
    EXPECT_FLOAT_EQ(widest, Placed(Entry(1)).x1 - Placed(Entry(1)).x0) << "each entry gets that width";
}

// Text is 0xFFF0F0F0 at rest and 0xFFB8EAFF when hovered; the disabled entry stays 0xFFA0A0A0 even
// under the mouse. The icon's last lit message is 1 only while its entry is hovered.
TEST_F(UiDrop, EntryColoursFollowTheMouseAndTheEnableState) {
    OpenAndFill();
    HFrame icon = FrGetChild(Entry(0), 0);
    const struct {
        const char* name;
        uint32_t entry;
        bool over;
        uint32_t colour;
        uintptr_t lit;
    } kCases[] = {
        {"plain", 0, false, 0xFFF0F0F0u, 0},
        {"hovered", 0, true, 0xFFB8EAFFu, 1},
        {"hovered text only", 1, true, 0xFFB8EAFFu, 0},
        {"disabled", 3, false, 0xFFA0A0A0u, 0},
        {"disabled under the mouse", 3, true, 0xFFA0A0A0u, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The point {1200, 850} lies off every entry.
        Move(c.over ? OnScreen(Entry(c.entry), {5, 5}) : Vec2{1200, 850});
        EXPECT_EQ(c.colour, TextColour(Entry(c.entry)));
        // The product art's highlight frame lies under an enabled entry
        // while the mouse is over it.
        Paint();
        EXPECT_EQ(c.over && c.entry != 3 ? 1u : 0u, Layer(Entry(c.entry), 0).Count());
        // Only entry 0 has an icon, so lit messages are checked for it alone.
        if (c.entry == 0) {
            ASSERT_FALSE(s_lit.empty());
            EXPECT_EQ(icon, s_lit.back().first);
            EXPECT_EQ(c.lit, s_lit.back().second);
        }
    }
}

TEST_F(UiDrop, EmptyingRefillsAndTheImageReachesTheButton) {
    // Closed, emptying does nothing.
    FrSend(menu, kUiDropMenuEmpty);
    EXPECT_TRUE(NotesWith(kUiDropMenuNotifyOpened.code).empty());
    OpenAndFill();
    ASSERT_TRUE(Entry(0));
    FrSend(menu, kUiDropMenuEmpty);
    EXPECT_TRUE(List());
    EXPECT_FALSE(Entry(0));
    // Emptying an open list keeps it open and removes its entries, and sends a second opened
    // notification, presumably for the refill.
    EXPECT_EQ(2u, NotesWith(kUiDropMenuNotifyOpened.code).size());
    // The image word is the state of the button's image box.
    FrSend(menu, kUiDropMenuSetImage, 9);
    s_boxes.clear();
    Paint();
    bool seen = false;
    for (const BoxAsked& b : s_boxes)
        if (b.layer == 1) {
            EXPECT_EQ(4u, b.kind);  // open
            EXPECT_EQ(9u, b.state);
            seen = true;
        }
    EXPECT_TRUE(seen);
}

// The side is the smaller of the available width, height and 24: {100, 30} gives 24, {20, 40}
// gives 20, {30, 18} gives 18.
TEST_F(UiDrop, ButtonMeasuresASquareOfAtMost24) {
    const struct {
        Vec2 available;
        float side;
    } kCases[] = {{{100, 30}, 24}, {{20, 40}, 20}, {{30, 18}, 18}, {{16, 16}, 16}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.available.x << " x " << c.available.y);
        Vec2 size = {0, 0};
        FrMeasure(&size, Button(), c.available);
        EXPECT_FLOAT_EQ(c.side, size.x);
        EXPECT_FLOAT_EQ(c.side, size.y);
    }
}

// Adding an entry while the list is closed must abort with a message naming UiDrop.cpp.
TEST_F(UiDropDeathTest, AddingAnEntryWhileClosedIsTheCallersError) {
    EXPECT_DEATH(FrSend(menu, kUiDropMenuAdd, &items[1]), "UiDrop\\.cpp");
}

}  // namespace
