#include "BkTestSupport.h"
#include "CtlButton.h"
#include "InvSlot.h"
#include "BkCipher.h"
#include "BkGallery.h"
#include "BkToc.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrTime.h"
#include <gtest/gtest.h>

// The cipher book: what it takes by drag, the fold after an insert or a
// removal and when the paper opens again, and the held page item's slot.

namespace {

using namespace BkTest;
using CtlTest::kLeft;
using CtlTest::kLeftBit;

std::vector<uintptr_t> s_answers;  // the drag answers the source heard

class BkCipher : public BkWindows {
protected:
    HFrame view = 0;
    HFrame source = 0;

    void SetUp() override {
        BkWindows::SetUp();
        // A cipher book of 3 pages, types 600 to 602, each with a picture.
        Books({{kBookKindCipher, 0, kBookNoText, 0, Pages(3, 600, 0, 281702)}});
        s_answers.clear();
        auto measure = FrTest::s_behaviour[6].hook;
        FrTest::s_behaviour[6].hook = [measure](const FrMessage* m, uintptr_t w, uintptr_t l) {
            measure(m, w, l);
            if (m->code == kFrCodeDragUpdate.code)
                s_answers.push_back(reinterpret_cast<const FrDragMsg*>(w)->answer);
        };
        source = FrCreate(parent, 0, 9, FrTest::X, 0, nullptr);
        FrSetRect(source, {900, 100}, {50, 50});
    }
    void Open(uint32_t mask) {
        BookItem(kBookItem, 0, mask);
        Context(kBookItem, 0, kBookKindCipher, 4, mask);
        view = FrCreate(parent, 0, 2, BkCipherProc, 0, nullptr);
        FrSetRect(view, {100, 100}, {512, 490});
        FrSend(view, kBkOpen);
        FrLayoutAll();
    }
    BkCipherState State() const {
        BkCipherState s{};
        FrSend(view, kBkCipherGetState, {}, &s);
        return s;
    }
    static Vec2 OnScreen(HFrame f, Vec2 p) {
        Vec2 out = {0, 0};
        FrScreenToFrame(&out, f, p, 0);
        return out;
    }
    // An item dragged from the source onto the view; the answer it got.
    uintptr_t DragOn(uint32_t item) {
        s_answers.clear();
        FrDragBegin(source, 0, 0, kInvDragItem, item);
        const Vec2 over = OnScreen(view, {100, 100});
        Move(over, kLeftBit);
        Up(kLeft, over, 0);
        return s_answers.empty() ? 0 : s_answers.back();
    }
    HFrame Toc() const { return FrGetChild(FrGetChild(view, kBkCipherToc), 0); }
    std::vector<int32_t> Listed() const {
        std::vector<int32_t> pages;
        HFrame list = CtlViewGetContent(FrGetChild(Toc(), kBkCipherTocList));
        for (int32_t id = 0; id < 10; ++id)
            if (CtlFrameListGetItem(list, id))
                pages.push_back(id);
        return pages;
    }
    static void Steps(float seconds) {
        for (float t = 0; t < seconds; t += 0.05f) {
            FrTimeStepRecord step = {0.05f, 0.05f, 0};
            FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
        }
    }
    // The book item as the server updates it, and the window's refresh.
    void Collected(uint32_t mask) {
        Update(kBookItem, kBookType, {Mod(kModBook, 0), Mod(kModMask, mask)});
        BkContextGet()->collectedMask = mask;
        FrSend(view, kBkChanged);
    }
};

// Only a page item of this book, while no page is in it, is taken; the
// contents then list the item's page.
TEST_F(BkCipher, DropsTakeOnlyThisBooksPagesIntoAnEmptyBook) {
    HeldPage(61, 601, 0);  // page 2
    HeldPage(62, 900, 1);  // no page of this book
    Open(0);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(0u, DragOn(62));
    EXPECT_EQ(-1, State().held);
    EXPECT_EQ(3u, DragOn(61));
    EXPECT_EQ(61, State().held);
    EXPECT_EQ(std::vector<int32_t>{2}, Listed());
    // The same item again is not taken twice.
    EXPECT_EQ(0u, DragOn(61));
    FrDestroy(view);
    BkContextDestroy();
    // With a page in the book nothing is taken.
    HeldPage(63, 600, 2);
    Open(0x2);
    EXPECT_EQ(0u, DragOn(63));
    EXPECT_EQ(-1, State().held);
}

// Removing the page folds the paper with the button disabled; it opens
// on the contents once the book shows no page, and a book that never
// updates keeps it folded.
TEST_F(BkCipher, RemovingFoldsUntilTheBookShowsIt) {
    Open(0x2);
    EXPECT_EQ(2u, State().page);
    HFrame pageHost = FrGetChild(view, kBkCipherPage);
    EXPECT_TRUE(FrIsShown(pageHost));
    EXPECT_FALSE(FrIsShown(FrGetChild(view, kBkCipherToc)));
    HFrame page = FrGetChild(pageHost, 0);
    s_sent.clear();
    FrNotifyParent(FrGetChild(page, kBkCipherPageRemove), kCtlBtnNotifyClicked.code, 0, 0);
    EXPECT_EQ((std::vector<Sent>{}), s_sent);  // the window sends it: here only the notification
    ASSERT_FALSE(NotesWith(kBkNotifyRemove.code).empty());
    EXPECT_EQ(2u, NotesWith(kBkNotifyRemove.code).back().wparam);
    EXPECT_EQ(0u, State().open);
    EXPECT_EQ(0.0f, State().foldTarget);
    EXPECT_FALSE(FrIsEnabled(FrGetChild(page, kBkCipherPageRemove)));
    // No update yet: folded it stays.
    Steps(5);
    EXPECT_EQ(0u, State().open);
    EXPECT_LT(State().fold, 0.1f);
    EXPECT_FALSE(FrIsEnabled(FrGetChild(page, kBkCipherPageRemove)));
    // The book shows the page gone: the contents open.
    Collected(0);
    Steps(0.1f);
    EXPECT_EQ(1u, State().open);
    EXPECT_EQ(1.0f, State().foldTarget);
    EXPECT_TRUE(FrIsShown(FrGetChild(view, kBkCipherToc)));
    EXPECT_FALSE(FrIsShown(pageHost));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(page, kBkCipherPageRemove)));
}

// Inserting: a listed page clicked folds the paper and asks for the page;
// the page shows once the book has it.
TEST_F(BkCipher, InsertingFoldsUntilTheBookHasThePage) {
    HeldPage(61, 600, 0);
    Open(0);
    DragOn(61);
    ASSERT_EQ(std::vector<int32_t>{1}, Listed());
    notes.clear();
    FrNotifyParent(Toc(), kBkCipherNotifyGoTo.code, 1, 0);
    ASSERT_EQ(1u, NotesWith(kBkNotifyInsert.code).size());
    EXPECT_EQ(1u, NotesWith(kBkNotifyInsert.code)[0].wparam);
    EXPECT_EQ(0u, State().open);
    EXPECT_FALSE(FrIsEnabled(FrGetChild(view, kBkCipherToc)));
    Steps(5);
    EXPECT_EQ(0u, State().open);  // the mask still says no page
    Collected(0x1);
    Steps(0.1f);
    EXPECT_EQ(1u, State().open);
    EXPECT_TRUE(FrIsShown(FrGetChild(view, kBkCipherPage)));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(view, kBkCipherToc)));
}

// The held item leaving the bags, or taken from the slot by a drop
// elsewhere, is let go and the list empties.
TEST_F(BkCipher, HeldItemLetGo) {
    HeldPage(61, 600, 0);
    Open(0);
    DragOn(61);
    ASSERT_EQ(61, State().held);
    const uint32_t removed[4] = {kInv, 61, 0, 0};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(removed), 0);
    EXPECT_EQ(-1, State().held);
    EXPECT_TRUE(Listed().empty());

    DragOn(61);
    ASSERT_EQ(61, State().held);
    HFrame slot = FrGetChild(Toc(), kBkCipherTocSlot);
    // A taker beside the book.
    HFrame taker = FrCreate(parent, 0, 8, FrTest::Y, 0, nullptr);
    FrSetRect(taker, {800, 300}, {100, 100});
    FrMouseSetFlags(taker, kFrMouseDropTarget, 0);
    auto hook = FrTest::s_behaviour[7].hook;
    FrTest::s_behaviour[7].hook = [hook](const FrMessage* m, uintptr_t w, uintptr_t l) {
        if (hook)
            hook(m, w, l);
        if (m->code == kFrCodeDragOver.code)
            FrDragAnswer(FrWParam(kFrCodeDragOver, w), 2);
    };
    FrLayoutAll();
    const Vec2 from = OnScreen(slot, {32, 32});
    Down(kLeft, from, kLeftBit);
    Move({from.x + 20, from.y}, kLeftBit);
    ASSERT_TRUE(FrIsDragging());
    const Vec2 to = OnScreen(taker, {50, 50});
    Move(to, kLeftBit);
    Up(kLeft, to, 0);
    EXPECT_EQ(-1, State().held);
}

// The held item travels as the bag slots' item drags carry it, both ways:
// pressed and dragged from a real bag slot into the book, and from the
// book's slot onto another bag slot, which hears the item itself.
TEST_F(BkCipher, HeldItemTravelsBetweenBagSlotsAndTheBook) {
    HeldPage(61, 600, 0);
    Open(0);
    HFrame from = BagSlot(20, 61, {800, 100});
    HFrame to = BagSlot(21, 0, {800, 300});
    std::vector<InvSlotDrop> drops;
    Hear(to, kInvSlotNotifyDrop, &drops);
    DragMouse(OnScreen(from, {24, 24}), OnScreen(view, {100, 100}));
    EXPECT_FALSE(FrIsDragging());
    ASSERT_EQ(61, State().held);
    EXPECT_EQ(std::vector<int32_t>{1}, Listed());

    HFrame slot = FrGetChild(Toc(), kBkCipherTocSlot);
    DragMouse(OnScreen(slot, {32, 32}), OnScreen(to, {24, 24}));
    ASSERT_EQ(1u, drops.size());
    EXPECT_EQ(61u, drops[0].item);
    EXPECT_EQ(0u, drops[0].split);
    EXPECT_EQ(-1, State().held);
}

}  // namespace
