#include "BkTestSupport.h"
#include "BkButton.h"
#include "BkPage.h"
#include "BkToc.h"
#include "BkTurn.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "FrMouse.h"
#include "FrRect.h"
#include <gtest/gtest.h>

// The spreads of the page-turn book: which pages a spread holds, where a
// turn puts the revealed pages and the shading strips, and what the left
// and right pages show.

namespace {

using namespace BkTest;
using CtlTest::Bounds;
using CtlTest::Corners;

class BkPages : public BkWindows {
protected:
    BkPages() {
        texts[70001] = L"The First Page";
        texts[70002] = L"Locked Page";
        texts[70003] = L"Words of the page";
        texts[70004] = L"Second";
        texts[70005] = L"Second, locked";
    }
    // Book 0: 4 pages of types 500 to 503, page 2 with a picture, pages 1
    // and 2 removable, the use request offered; book 1: 12 pages.
    void SetUp() override {
        BkWindows::SetUp();
        std::vector<ConstItem::CBagEntry> pages = Pages(4, 500);
        pages[0].words[2] = kBookPageRemovable;
        pages[1].words[2] = kBookPageRemovable | kBookPageSmall;
        pages[1].words[3] = 281702;
        Books({{0, kBookFlagUse, 77031, 339651, pages}, {0, 0, kBookNoText, 0, Pages(12)}});
        BkArtLoad(kBookKindTurn);
    }
    // The open book as the window keeps it.
    void OpenBook(uint32_t bookId, uint32_t mask, uint32_t flags = 0) {
        BookItem(kBookItem, bookId, mask);
        const uint32_t entries = uint32_t(pageTables[bookId].size());
        Context(kBookItem, bookId, kBookKindTurn, entries + 1, mask, flags);
    }
    // The page-turn view of the open book, opened on its contents.
    HFrame TurnView() {
        HFrame view = FrCreate(parent, 0, 2, BkTurnProc, 0, nullptr);
        FrSetRect(view, {100, 100}, {512, 450});
        FrSend(view, kBkOpen);
        FrLayoutAll();
        return view;
    }
    HFrame Spread(int32_t shown) {
        HFrame spread = FrCreate(parent, 0, 2, BkSpreadProc, 0, nullptr);
        FrSetRect(spread, {100, 100}, {512, 450});
        FrSend(spread, kBkSpreadShow, shown);
        FrLayoutAll();
        return spread;
    }
    static HFrame Page(HFrame spread, int32_t host) { return FrGetChild(FrGetChild(spread, host), 0); }
    // The pages a contents half lists.
    static std::vector<int32_t> Listed(HFrame half) {
        std::vector<int32_t> pages;
        HFrame list = CtlViewGetContent(FrGetChild(half, kBkTocList));
        for (int32_t id = 0; id < 40; ++id)
            if (CtlFrameListGetItem(list, id))
                pages.push_back(id);
        return pages;
    }
    static void Turn(HFrame spread, float p, uint32_t onTop, uint32_t direction) {
        const BkTurnLayout t = {p, onTop, direction};
        FrSend(spread, kBkSpreadTurn, &t);
        FrLayoutAll();
    }
};

TEST_F(BkPages, ContentsHalvesOfASmallBook) {
    OpenBook(0, 0);
    HFrame spread = Spread(0);
    EXPECT_EQ(0, FrGetChild(spread, kBkSpreadLeft));
    HFrame left = Page(spread, kBkSpreadTocLeft), right = Page(spread, kBkSpreadTocRight);
    ASSERT_TRUE(left && right);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), Listed(left));
    EXPECT_TRUE(Listed(right).empty());
    // A page spread takes the contents halves away, and back.
    FrSend(spread, kBkSpreadShow, 2);
    EXPECT_EQ(0, FrGetChild(spread, kBkSpreadTocLeft));
    EXPECT_EQ(0, FrGetChild(spread, kBkSpreadTocRight));
    ASSERT_TRUE(Page(spread, kBkSpreadLeft) && Page(spread, kBkSpreadRight));
    FrSend(spread, kBkSpreadShow, -1);
    for (int32_t id : {kBkSpreadLeft, kBkSpreadRight, kBkSpreadTocLeft, kBkSpreadTocRight})
        EXPECT_EQ(0, FrGetChild(spread, id)) << id;
    EXPECT_TRUE(FrGetChild(spread, kBkSpreadEdgeLeft) && FrGetChild(spread, kBkSpreadEdgeRight));
}

// Where the turn puts the revealed spread's pages: x, width, the right
// page's scroll, which strips show and their opacity.
TEST_F(BkPages, TurnLayout) {
    OpenBook(1, 0);
    static const struct {
        const char* name;
        float p;
        uint32_t onTop, direction;
        bool lShown, rShown;
        float lx, lw, rx, rw, scroll;
        bool e1, e2;
    } kCases[] = {
        {"on top", 300, 1, kBkTurnForward, true, true, 0.5f, 256, 256, 256, 0, false, false},
        {"forward, p 300", 300, 0, kBkTurnForward, true, true, 300.5f, 106, 406, 106, -150, true, true},
        {"forward, p 500", 500, 0, kBkTurnForward, false, false, 0, 0, 0, 0, 0, false, false},
        {"forward, p 490", 490, 0, kBkTurnForward, true, true, 490.5f, 11, 501, 11, -245, true, true},
        {"backward, p 200", 200, 0, kBkTurnBackward, true, true, 0.5f, 100, 100, 100, -156, true, true},
        {"backward, p 16", 16, 0, kBkTurnBackward, false, false, 0, 0, 0, 0, 0, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame spread = Spread(3);
        HFrame l = FrGetChild(spread, kBkSpreadLeft), r = FrGetChild(spread, kBkSpreadRight);
        Turn(spread, c.p, c.onTop, c.direction);
        EXPECT_EQ(c.lShown, FrIsShown(l) != 0);
        EXPECT_EQ(c.rShown, FrIsShown(r) != 0);
        if (c.lShown) {
            FrPlacement p;
            FrGetPlacement(l, &p);
            EXPECT_FLOAT_EQ(c.lx, p.e1);
            EXPECT_FLOAT_EQ(c.lx + c.lw, p.e3);
        }
        if (c.rShown) {
            FrPlacement p;
            FrGetPlacement(r, &p);
            EXPECT_FLOAT_EQ(c.rx, p.e1);
            EXPECT_FLOAT_EQ(c.rx + c.rw, p.e3);
        }
        // The backward turn swaps the strips' roles.
        const bool backward = c.direction == kBkTurnBackward;
        HFrame e1 = FrGetChild(spread, backward ? kBkSpreadEdgeRight : kBkSpreadEdgeLeft);
        HFrame e2 = FrGetChild(spread, backward ? kBkSpreadEdgeLeft : kBkSpreadEdgeRight);
        EXPECT_EQ(c.e1, FrIsShown(e1) != 0);
        EXPECT_EQ(c.e2, FrIsShown(e2) != 0);
        if (c.e1 && c.e2) {
            EXPECT_FLOAT_EQ(BkSpreadEdgeAlpha(c.p), FrGetAlpha(e1));
            EXPECT_EQ(backward ? 0u : 1u, BkPageEdgeGetMirror(0));
            FrPlacement p1, p2;
            FrGetPlacement(e1, &p1);
            FrGetPlacement(e2, &p2);
            const float w1 = std::min(c.lw, 128.0f), w2 = std::min(c.rw, 128.0f);
            EXPECT_FLOAT_EQ(c.rx - w1 + 0.5f, p1.e1);
            EXPECT_FLOAT_EQ(c.rx - 0.5f, p2.e1);
            EXPECT_FLOAT_EQ(w2, p2.e3 - p2.e1);
        }
        FrDestroy(spread);
    }
}

TEST(BkSpreadEdge, OpaqueInTheMiddleFadingToTheEnds) {
    static const struct {
        float p, alpha;
    } kCases[] = {{0, 0},    {20, 0},    {36, 0.25f}, {52, 0.5f}, {84, 1},  {256, 1},
                  {428, 1},  {444, 0.75f}, {460, 0.5f}, {492, 0}, {512, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.p);
        EXPECT_FLOAT_EQ(c.alpha, BkSpreadEdgeAlpha(c.p));
    }
}

// The spread turns its pages' notifications into the view's.
TEST_F(BkPages, SpreadNotifications) {
    OpenBook(0, 0x1);
    HFrame spread = Spread(1);
    HFrame left = Page(spread, kBkSpreadLeft), right = Page(spread, kBkSpreadRight);
    FrNotifyParent(right, kBkRightNotifyInsert.code, 1, 0);
    FrNotifyParent(left, kBkLeftNotifyUse.code, 0, 0);
    FrNotifyParent(left, kBkLeftNotifyRemove.code, 0, 0);
    FrSend(spread, kBkSpreadShow, 0);
    HFrame toc = Page(spread, kBkSpreadTocLeft);
    FrNotifyParent(toc, kBkTocNotifyInsert.code, 3, 0);
    FrNotifyParent(toc, kBkTocNotifyGoTo.code, 4, 0);
    std::vector<std::pair<uint32_t, uintptr_t>> got;
    for (const CtlTest::Note& n : notes)
        if (n.frame == spread && n.code > 5)
            got.push_back({n.code, n.wparam});
    const std::vector<std::pair<uint32_t, uintptr_t>> want = {{kBkSpreadNotifyInsert.code, 1}, {kBkSpreadNotifyUse.code, 0},
                                                               {kBkSpreadNotifyRemove.code, 0}, {kBkSpreadNotifyTocInsert.code, 3},
                                                               {kBkSpreadNotifyGoTo.code, 4}};
    EXPECT_EQ(want, got);
}

TEST_F(BkPages, RightPageCornerMarkButOnTheLastPage) {
    OpenBook(0, 0xF);
    for (int32_t page : {1, 3, 4}) {
        SCOPED_TRACE(page);
        HFrame right = FrCreate(parent, 0, 2, BkRightPageProc, 0, nullptr);
        FrSetRect(right, {100, 100}, {256, 450});
        FrSend(right, kBkPageShow, page);
        FrLayoutAll();
        Paint();
        if (page == 4) {
            EXPECT_TRUE(Layer(right, 1).Empty());
        } else {
            ASSERT_EQ(1u, Layer(right, 1).Count());
            // Near the bottom-right corner.
            const FrRect r = Bounds(Corners(Layer(right, 1)[0]), false);
            float insets[4];
            FrGetInsets(insets, right);
            EXPECT_FLOAT_EQ(256 - insets[0], r.x1);  // the frame's own corner, from the client's
            EXPECT_FLOAT_EQ(2 - insets[1], r.y0);
            EXPECT_FLOAT_EQ(66 - insets[1], r.y1);
            EXPECT_FLOAT_EQ(r.x1 - 64, r.x0);
        }
        EXPECT_FALSE(Layer(right, 0).Empty());  // the paper
        FrDestroy(right);
    }
}

// Remove for collected removable pages only; use where the book offers it,
// enabled only in an outpost or town; the picture of a collected page.
TEST_F(BkPages, LeftPageButtonsAndPicture) {
    static const struct {
        const char* name;
        uint32_t mask, flags, mission;
        int32_t page;
        bool remove, use, useEnabled, picture;
    } kCases[] = {
        {"collected, removable, town", 0x1, kBookFlagUse, 0, 1, true, true, true, false},
        {"not collected, removable", 0x0, kBookFlagUse, 0, 1, false, true, true, false},
        {"collected, picture, mission", 0x2, kBookFlagUse, 1, 2, true, true, false, true},
        {"collected, not removable", 0x4, kBookFlagUse, 0, 3, false, true, true, false},
        {"no use offered", 0x1, 0, 0, 1, true, false, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        OpenBook(0, c.mask, c.flags);
        s_missionMap = c.mission;
        HFrame left = FrCreate(parent, 0, 2, BkLeftPageProc, 0, nullptr);
        FrSetRect(left, {100, 100}, {256, 450});
        FrSend(left, kBkPageShow, c.page);
        FrLayoutAll();
        EXPECT_EQ(c.remove, FrIsShown(FrGetChild(left, kBkLeftRemove)) != 0);
        HFrame use = FrGetChild(left, kBkLeftUse);
        EXPECT_EQ(c.use, FrIsShown(use) != 0);
        EXPECT_EQ(c.useEnabled, FrIsEnabled(use) != 0);
        EXPECT_EQ(c.picture, FrIsShown(FrGetChild(left, kBkLeftPicture)) != 0);
        EXPECT_EQ(L"Book of Ages", Shown(FrGetChild(left, kBkLeftName)));
        // The paper without a picture is the left plain paper: the page
        // margins follow the side only through the paper's style.
        Paint();
        EXPECT_FALSE(Layer(left, 0).Empty());
        ASSERT_EQ(1u, Layer(left, 1).Count());  // the mirrored corner mark
        const std::vector<CtlTest::Corner> corner = Corners(Layer(left, 1)[0]);
        const auto leftmost = std::min_element(corner.begin(), corner.end(), [](auto& a, auto& b) { return a.x < b.x; });
        float insets[4];
        FrGetInsets(insets, left);
        EXPECT_FLOAT_EQ(-4 - insets[0], leftmost->x);
        EXPECT_FLOAT_EQ(1, leftmost->u);
        // The remove and use buttons ask the spread.
        notes.clear();
        FrNotifyParent(FrGetChild(left, kBkLeftRemove), kCtlBtnNotifyClicked.code, 0, 0);
        FrNotifyParent(FrGetChild(left, kBkLeftUse), kCtlBtnNotifyClicked.code, 0, 0);
        EXPECT_EQ("8 7", NoteCodes());
        FrDestroy(left);
    }
}

TEST(BkPagePaper, ImageByKindStyleAndSide) {
    static const struct {
        uint32_t kind, style, side, image;
    } kCases[] = {
        {0, kBkPaperPlain, 0, kBkArtLeftPicture}, {0, kBkPaperPlain, 1, kBkArtLeftPlain},
        {0, kBkPaperRight, 0, kBkArtRightPaper},  {0, kBkPaperRight, 1, kBkArtRightPaper},
        {1, kBkPaperPlain, 0, kBkArtCipherPaper}, {1, kBkPaperRight, 1, kBkArtCipherPaper},
        {0, kBkPaperNone, 0, kBkArtCount},        {1, kBkPaperNone, 1, kBkArtCount},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.style << " " << c.side);
        EXPECT_EQ(c.image, BkPagePaperImage(c.kind, c.style, c.side));
    }
}

// A missing page shows its notice, and the insert button only while the
// player holds the page's item; a collected one its title and text.
TEST_F(BkPages, RightPageMissingOrCollected) {
    PageTexts(0, 0, 70001, 70002, 70003);
    PageTexts(0, 1, 70004, 70005);
    static const struct {
        const char* name;
        uint32_t mask;
        int32_t page;
        bool held;
        const wchar_t* title;
        bool body;
    } kCases[] = {
        {"collected with a body", 0x1, 1, false, L"The First Page", true},
        {"collected without a body", 0x2, 2, false, L"Second", false},
        {"missing, held", 0x0, 1, true, L"Locked Page", false},
        {"missing, not held", 0x0, 2, false, L"Second, locked", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        OpenBook(0, c.mask);
        if (c.held)
            HeldPage(60, 500, 0);
        HFrame right = FrCreate(parent, 0, 2, BkRightPageProc, 0, nullptr);
        FrSetRect(right, {100, 100}, {256, 450});
        FrSend(right, kBkPageShow, c.page);
        FrLayoutAll();
        Arrive();
        const bool missing = !((c.mask >> (c.page - 1)) & 1);
        EXPECT_EQ(c.held, FrIsShown(FrGetChild(right, kBkRightInsert)) != 0);
        EXPECT_EQ(c.held, FrIsShown(FrGetChild(right, kBkRightHeldNote)) != 0);
        EXPECT_EQ(missing, FrIsShown(FrGetChild(right, kBkRightMissingNote)) != 0);
        EXPECT_EQ(missing, FrIsShown(FrGetChild(right, kBkRightMissingImage)) != 0);
        EXPECT_EQ(!missing, FrIsShown(FrGetChild(right, kBkRightDivider)) != 0);
        EXPECT_EQ(c.body, FrIsShown(FrGetChild(right, kBkRightBody)) != 0);
        EXPECT_EQ(!missing, FrIsShown(FrGetChild(right, kBkRightTitle)) != 0);
        EXPECT_EQ(c.title, Shown(FrGetChild(right, kBkRightTitle)));
        EXPECT_EQ(std::to_wstring(c.page), Shown(FrGetChild(right, kBkRightNumber)));
        if (c.held) {
            notes.clear();
            FrNotifyParent(FrGetChild(right, kBkRightInsert), kCtlBtnNotifyClicked.code, 0, 0);
            ASSERT_EQ(1u, NotesWith(6).size());
            EXPECT_EQ(uintptr_t(c.page), NotesWith(6)[0].wparam);
            ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, 60}).Data(), nullptr);
        }
        FrDestroy(right);
    }
}

}  // namespace

namespace {

// The page-turn view: it opens on the contents, and its children's
// notifications become the window's requests or turns.
TEST_F(BkPages, TurnViewOpensOnTheContentsAndPassesRequestsOn) {
    OpenBook(1, 0);
    HFrame view = TurnView();
    BookTurnState* book = BkTurnGetState(view);
    ASSERT_TRUE(book);
    EXPECT_EQ(0, book->current);
    EXPECT_EQ(13u, book->spreadCount);
    // The first step gives the current spread the slot not holding the
    // revealed one (none): spread frame 1.
    HFrame top = FrGetChild(view, 1);
    EXPECT_TRUE(FrGetChild(top, kBkSpreadTocLeft));  // spread 0 on top
    EXPECT_FALSE(FrGetChild(FrGetChild(view, 0), kBkSpreadTocLeft));
    EXPECT_EQ(-1, FrGetPriority(top));

    notes.clear();
    FrNotifyParent(FrGetChild(view, 2), kCtlBtnNotifyClicked.code, 0, 0);  // the close button
    FrNotify(top, kBkSpreadNotifyUse);
    FrNotify(top, kBkSpreadNotifyTocInsert, 4);
    FrNotify(top, kBkSpreadNotifyInsert, 5);
    std::vector<std::pair<uint32_t, uintptr_t>> got;
    for (const CtlTest::Note& n : notes)
        if (n.frame == view && n.code > 5)
            got.push_back({n.code, n.wparam});
    const std::vector<std::pair<uint32_t, uintptr_t>> want = {
        {kBkNotifyClose.code, 0}, {kBkNotifyUse.code, 0}, {kBkNotifyInsert.code, 4}, {kBkNotifyInsert.code, 5}};
    EXPECT_EQ(want, got);
    // A contents title turns to its page; the contents button back.
    FrNotify(top, kBkSpreadNotifyGoTo, 6);
    EXPECT_EQ(6, book->targetSpread);
    EXPECT_EQ(3, book->current);  // at most three turns animated
    BkBookGoTo(book, 6, 1);
    FrNotifyParent(FrGetChild(view, 3), kCtlBtnNotifyClicked.code, 0, 0);
    EXPECT_EQ(0, book->targetSpread);
    EXPECT_EQ(3, book->current);
}

// An item update that shortens the open book under a later spread takes
// the view to the last spread the book still has.
TEST_F(BkPages, AShorterBookUnderALaterSpreadGoesToItsLast) {
    OpenBook(1, 0);
    HFrame view = TurnView();
    BookTurnState* book = BkTurnGetState(view);
    ASSERT_TRUE(book);
    BkBookGoTo(book, 12, 1);
    const float none = 0;
    FrSend(view, kBkTurnStep, &none);
    ASSERT_EQ(12, book->current);
    OpenBook(0, 0);  // four pages: spreads 0 to 4
    FrSend(view, kBkChanged);
    FrLayoutAll();
    EXPECT_EQ(5u, book->spreadCount);
    EXPECT_EQ(4, book->current);
    EXPECT_EQ(4, book->targetSpread);
    // The same book again changes nothing.
    FrSend(view, kBkChanged);
    EXPECT_EQ(4, book->current);
    FrDestroy(view);
}

}  // namespace
