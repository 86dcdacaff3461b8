#include "BkTestSupport.h"
#include "CtlButton.h"
#include "InvSlot.h"
#include "BkGallery.h"
#include "CtlFrameList.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "GrTex.h"
#include "FrLocal.h"
#include "FrCursor.h"
#include "FrTip.h"
#include <gtest/gtest.h>

// The gallery's grid of thumbnails, what it takes by drag and what may be
// dragged out of it, its closing, and the picture book's one page.

namespace {

using namespace BkTest;
using CtlTest::kLeft;
using CtlTest::kLeftBit;

// A frame that takes dragged pages.
uintptr_t TakesPages(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeDragOver.code) {
        auto* drag = FrWParam(kFrCodeDragOver, w);
        if (FrDragIs(kInvDragBookPage, drag))
            FrDragAnswer(drag, 1);
        return 0;
    }
    if (m->code == kFrCodeCreate.code)
        FrMouseSetFlags(m->frame, kFrMouseDropTarget, 0);
    return FrDefProc(m, w, l);
}

class BkGallery : public BkWindows {
protected:
    void SetUp() override {
        texts[70001] = L"Words under the picture";
        BkWindows::SetUp();
        // 0: a gallery of 4 pages, types 500 to 503, page 1 removable;
        // 1: a picture book of one page.
        std::vector<ConstItem::CBagEntry> pages = Pages(4, 500, 0, 281702);
        pages[0].words[2] = kBookPageRemovable;
        Books({{kBookKindGallery, 0, kBookNoText, 0, pages}, {kBookKindPicture, 0, kBookNoText, 0, Pages(1)}});
    }
    HFrame OpenGallery(uint32_t mask) {
        BookItem(kBookItem, 0, mask);
        Context(kBookItem, 0, kBookKindGallery, 5, mask);
        HFrame gallery = FrCreate(parent, 0, 2, BkGalleryProc, 0, nullptr);
        FrSetRect(gallery, {100, 100}, {256, 256});
        FrSend(gallery, kBkOpen);
        FrLayoutAll();
        return gallery;
    }
    static HFrame List(HFrame gallery) { return FrGetChild(FrGetChild(gallery, kBkGalleryList), 0); }
    static Vec2 OnScreen(HFrame f, Vec2 p) {
        Vec2 out = {0, 0};
        FrScreenToFrame(&out, f, p, 0);
        return out;
    }
};

TEST_F(BkGallery, FourPagesInRowsOfThree) {
    HFrame gallery = OpenGallery(0);
    HFrame list = List(gallery);
    Vec2 size = {0, 0};
    FrMeasure(&size, list, {0, 0});
    EXPECT_EQ(192.0f, size.x);  // 3 thumbnails wide
    EXPECT_EQ(128.0f, size.y);  // 2 high
    FrPlacement listAt;
    FrGetPlacement(FrGetChild(gallery, kBkGalleryList), &listAt);
    const float top = listAt.e4 - listAt.e2;
    static const struct {
        int32_t page;
        float x, y;
    } kCases[] = {{1, 0, 64}, {2, 64, 64}, {3, 128, 64}, {4, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.page);
        HFrame thumb = CtlFrameListGetItem(list, c.page);
        ASSERT_TRUE(thumb);
        FrPlacement p;
        FrGetPlacement(thumb, &p);
        EXPECT_FLOAT_EQ(c.x, p.e1);
        EXPECT_FLOAT_EQ(c.y + (top - 128), p.e2);
    }
}

// Only a collected page that may be taken out is dragged, as kind 1 with
// the book and the page's slot.
TEST_F(BkGallery, OnlyRemovableCollectedPagesDrag) {
    static const struct {
        const char* name;
        uint32_t mask;
        int32_t page;
        bool drags;
    } kCases[] = {
        {"collected, removable", 0x1, 1, true},
        {"collected, not removable", 0x2, 2, false},
        {"removable, not collected", 0x2, 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame gallery = OpenGallery(c.mask);
        HFrame thumb = CtlFrameListGetItem(List(gallery), c.page);
        ASSERT_TRUE(thumb);
        const Vec2 p = OnScreen(thumb, {32, 32});
        Down(kLeft, p, kLeftBit);
        Move({p.x + 2, p.y}, kLeftBit);  // under 3 units: not yet
        EXPECT_FALSE(FrIsDragging());
        Move({p.x + 10, p.y + 10}, kLeftBit);
        EXPECT_EQ(c.drags, FrIsDragging() != 0);
        FrDragCancel();
        Up(kLeft, {p.x + 10, p.y + 10}, 0);
        FrDestroy(gallery);
        BkContextDestroy();
    }
}

// An item dropped on the gallery goes in when it is one of its pages not
// yet collected.
TEST_F(BkGallery, DroppedPageItemsAreInserted) {
    HeldPage(61, 502, 0);  // page 3
    HeldPage(62, 500, 1);  // page 1, collected
    HeldPage(63, 900, 2);  // no page of this book
    HFrame gallery = OpenGallery(0x1);
    HFrame source = FrCreate(parent, 0, 9, FrTest::X, 0, nullptr);
    FrSetRect(source, {600, 100}, {50, 50});
    FrLayoutAll();
    const Vec2 over = OnScreen(gallery, {20, 20});
    for (uint32_t item : {63u, 62u, 61u}) {
        SCOPED_TRACE(item);
        FrDragBegin(source, 0, 0, kInvDragItem, item);
        Move(over, kLeftBit);
        Up(kLeft, over, 0);
    }
    std::vector<std::pair<uint32_t, uintptr_t>> got;
    for (const CtlTest::Note& n : notes)
        if (n.frame == gallery && n.code > 5)
            got.push_back({n.code, n.wparam});
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{kBkNotifyInsert.code, 3}}), got);
}

// Pages travel as the bag slots' drags carry them, both ways: a page item
// dragged from a real bag slot onto the gallery goes in, and a collected
// page dragged from its thumbnail onto an empty bag slot reaches that
// slot's parent as the book and the page's slot.
TEST_F(BkGallery, PagesTravelBetweenBagSlotsAndTheGallery) {
    HeldPage(61, 502, 0);  // page 3
    HFrame gallery = OpenGallery(0x1);
    HFrame from = BagSlot(20, 61, {600, 100});
    HFrame to = BagSlot(21, 0, {600, 300});
    std::vector<InvBookPage> pages;
    Hear(to, kInvSlotNotifyBookPage, &pages);
    DragMouse(OnScreen(from, {24, 24}), OnScreen(gallery, {20, 20}));
    std::vector<uintptr_t> inserted;
    for (const CtlTest::Note& n : notes)
        if (n.frame == gallery && n.code == kBkNotifyInsert.code)
            inserted.push_back(n.wparam);
    EXPECT_EQ(std::vector<uintptr_t>{3}, inserted);

    HFrame thumb = CtlFrameListGetItem(List(gallery), 1);
    ASSERT_TRUE(thumb);
    DragMouse(OnScreen(thumb, {32, 32}), OnScreen(to, {24, 24}));
    ASSERT_EQ(1u, pages.size());
    EXPECT_EQ(kBookItem, pages[0].book);
    EXPECT_EQ(0u, pages[0].page);
}

// A thumbnail's tooltip: a collected page's title; for a page not yet
// collected whose item the player holds, that item; otherwise none.
TEST_F(BkGallery, ThumbnailTipsByPageState) {
    PageTexts(0, 0, 70001);   // page 1's title
    HeldPage(61, 502, 0);     // page 3's item in the bag
    HFrame gallery = OpenGallery(0x1);
    static const struct {
        int32_t page;
        bool tip;
    } kCases[] = {{1, true}, {2, false}, {3, true}, {4, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.page);
        HFrame thumb = CtlFrameListGetItem(List(gallery), c.page);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(c.tip, FrHasTip(thumb) != 0);
    }
}

// Dragging a page out, the thumbnail's cursor tells whether the place
// under it takes the page: the refusing cursor (a named one) over nothing
// that answers, the accepting one over a frame that takes pages.
TEST_F(BkGallery, DragCursorTellsWhetherThePageIsTaken) {
    HFrame gallery = OpenGallery(0x1);
    HFrame thumb = CtlFrameListGetItem(List(gallery), 1);
    ASSERT_TRUE(thumb);
    HFrame taker = FrCreate(parent, 0, 9, TakesPages, 0, nullptr);
    FrSetRect(taker, {700, 100}, {80, 80});
    FrLayoutAll();
    const Vec2 p = OnScreen(thumb, {32, 32});
    Down(kLeft, p, kLeftBit);
    Move({p.x + 10, p.y + 10}, kLeftBit);
    ASSERT_TRUE(FrIsDragging());
    auto cursorData = [&] {
        const FrCursorImage* image = FrGetRecord(thumb)->cursor.image;
        return image && image->texture ? GrTextureGetDataId(image->texture) : 0u;
    };
    Move({600, 600}, kLeftBit);  // over nothing that takes it
    const uint32_t refused = cursorData();
    EXPECT_NE(0u, refused);
    Move(OnScreen(taker, {40, 40}), kLeftBit);
    const uint32_t accepted = cursorData();
    EXPECT_NE(0u, accepted);
    EXPECT_NE(refused, accepted) << "another cursor over a frame that takes the page";
    Move({600, 600}, kLeftBit);
    EXPECT_NE(accepted, cursorData()) << "and the refusing one again";
    FrDragCancel();
    Up(kLeft, OnScreen(taker, {40, 40}), 0);
}

// Closing the dialog closes the book window around it.
TEST_F(BkGallery, ClosingTheDialogClosesTheBook) {
    BookItem(kBookItem, 0, 0);
    HFrame window = Window();
    Open(window, kBookItem);
    HFrame view = FrGetChild(window, 0);
    ASSERT_TRUE(view && FrHasHandler(view, BkGalleryProc));
    FrClose(view);
    EXPECT_FALSE(FrIsValid(window));
}

// Whatever is collected, the picture book shows page 1.
TEST_F(BkGallery, PictureBookShowsPageOne) {
    PageTexts(1, 0, 0, 0, 70001);
    for (uint32_t mask : {0u, 1u}) {
        SCOPED_TRACE(mask);
        Item(kBookItem, kBookType, 0, {Mod(kModBook, 1), Mod(kModMask, mask)});
        HFrame window = Window();
        Open(window, kBookItem);
        HFrame view = FrGetChild(window, 0);
        ASSERT_TRUE(view && FrHasHandler(view, BkPictureProc));
        HFrame text = FrGetChild(FrGetChild(view, kBkPictureArt), kBkPictureText);
        EXPECT_TRUE(FrIsShown(text));
        Arrive();
        Array<wchar_t> shown;
        CtlTextMlGetText(CtlViewGetContent(text), &shown);
        EXPECT_EQ(std::wstring(L"Words under the picture"), std::wstring(shown.Data()));
        // Its close button closes the book.
        FrNotifyParent(FrGetChild(view, kBkPictureClose), kCtlBtnNotifyClicked.code, 0, 0);
        EXPECT_FALSE(FrIsValid(window));
    }
}

}  // namespace
