#include "BkTestSupport.h"
#include "BkButton.h"
#include "BkPage.h"
#include "BkToc.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlTextButton.h"
#include "CtlView.h"
#include "FrMouse.h"
#include <gtest/gtest.h>

// The contents: which pages each half lists, when a half shows the cover
// and caption, and what a row shows: its icon by the page's state, its
// title, and the number and dot leader that the cipher book and a long
// title leave out.

namespace {

using namespace BkTest;

class BkToc : public BkWindows {
protected:
    void SetUp() override {
        texts[77031] = L"The Caption";
        texts[70001] = L"Found";
        texts[70002] = L"Lost";
        texts[70003] = L"Short";
        texts[70004] = L"A title far too long for the narrow line of the contents, it goes on and on";
        BkWindows::SetUp();
        // 0: 9 pages with a cover and caption; 1: no pages; 2: a cipher
        // book of 3 pages; 3: 4 pages without cover or caption.
        Books({{0, 0, 77031, 339651, Pages(9, 500)},
               {0, 0, 77031, 339651, {}},
               {1, 0, kBookNoText, 0, Pages(3, 600)},
               {0, 0, kBookNoText, 0, Pages(4, 700)}});
        BkArtLoad(kBookKindTurn);
    }
    void OpenBook(uint32_t bookId, uint32_t kind, uint32_t mask) {
        BookItem(kBookItem, bookId, mask);
        Context(kBookItem, bookId, kind, uint32_t(pageTables[bookId].size()) + 1, mask);
    }
    HFrame Half(uint32_t first, uint32_t end, uint32_t side, int32_t id = 2) {
        HFrame half = FrCreate(parent, 0, id, BkTocProc, 0, nullptr);
        FrSetRect(half, {100.0f + 256 * side, 100}, {256, 450});
        const BkTocRange range = {first, end, side};
        FrSend(half, kBkTocShow, &range);
        FrLayoutAll();
        Arrive();
        FrLayoutAll();
        return half;
    }
    static HFrame List(HFrame half) { return CtlViewGetContent(FrGetChild(half, kBkTocList)); }
    static std::vector<int32_t> Listed(HFrame half) {
        std::vector<int32_t> pages;
        for (int32_t id = 0; id < 40; ++id)
            if (CtlFrameListGetItem(List(half), id))
                pages.push_back(id);
        return pages;
    }
    HFrame Row(uint32_t page, float width = 220) {
        HFrame row = FrCreate(parent, 0, 2, BkTocEntryProc, 0, nullptr);
        FrSetRect(row, {100, 100}, {width, 30});
        FrSend(row, kBkTocEntryShow, page);
        FrLayoutAll();
        Arrive();
        FrRequestLayout(row);
        FrLayoutAll();
        return row;
    }
    static std::wstring Title(HFrame row) {
        wchar_t text[128] = {};
        CtlTextBtnGetText(FrGetChild(row, kBkTocEntryTitle), text, 128);
        return text;
    }
};

// Through the spread: the halves' ranges clamp to the page count.
TEST_F(BkToc, NinePagesFillTheLeftHalf) {
    OpenBook(0, kBookKindTurn, 0);
    HFrame spread = FrCreate(parent, 0, 2, BkSpreadProc, 0, nullptr);
    FrSetRect(spread, {100, 100}, {512, 450});
    FrSend(spread, kBkSpreadShow, 0);
    FrLayoutAll();
    Arrive();
    HFrame left = FrGetChild(FrGetChild(spread, kBkSpreadTocLeft), 0);
    HFrame right = FrGetChild(FrGetChild(spread, kBkSpreadTocRight), 0);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}), Listed(left));
    EXPECT_FALSE(FrIsShown(FrGetChild(left, kBkTocCover)));
    EXPECT_FALSE(FrIsShown(FrGetChild(left, kBkTocCaption)));
    EXPECT_TRUE(Listed(right).empty());
    EXPECT_FALSE(FrIsShown(FrGetChild(right, kBkTocList)));
    EXPECT_TRUE(FrIsShown(FrGetChild(right, kBkTocCover)));
    EXPECT_TRUE(FrIsShown(FrGetChild(right, kBkTocCaption)));
    EXPECT_EQ(L"The Caption", Shown(FrGetChild(right, kBkTocCaption)));
    EXPECT_EQ(L"Book of Ages", Shown(FrGetChild(left, kBkTocName)));
}

TEST_F(BkToc, BookWithoutPagesShowsCoverAndCaptionTwice) {
    OpenBook(1, kBookKindTurn, 0);
    HFrame spread = FrCreate(parent, 0, 2, BkSpreadProc, 0, nullptr);
    FrSetRect(spread, {100, 100}, {512, 450});
    FrSend(spread, kBkSpreadShow, 0);
    FrLayoutAll();
    Arrive();
    for (int32_t host : {kBkSpreadTocLeft, kBkSpreadTocRight}) {
        SCOPED_TRACE(host);
        HFrame half = FrGetChild(FrGetChild(spread, host), 0);
        EXPECT_TRUE(Listed(half).empty());
        EXPECT_FALSE(FrIsShown(FrGetChild(half, kBkTocList)));
        EXPECT_TRUE(FrIsShown(FrGetChild(half, kBkTocCover)));
        EXPECT_TRUE(FrIsShown(FrGetChild(half, kBkTocCaption)));
    }
    // Without a cover and caption an empty half shows neither.
    OpenBook(3, kBookKindTurn, 0);
    HFrame half = Half(5, 5, 1, 3);
    EXPECT_FALSE(FrIsShown(FrGetChild(half, kBkTocCover)));
    EXPECT_FALSE(FrIsShown(FrGetChild(half, kBkTocCaption)));
}

// Only the right half has the corner mark, and the right-hand paper.
TEST_F(BkToc, RightHalfCornerMark) {
    OpenBook(3, kBookKindTurn, 0);
    HFrame left = Half(1, 5, 0, 2);
    HFrame right = Half(5, 5, 1, 3);
    Paint();
    EXPECT_TRUE(Layer(left, 1).Empty());
    EXPECT_EQ(1u, Layer(right, 1).Count());
    EXPECT_FALSE(Layer(left, 0).Empty());
    EXPECT_FALSE(Layer(right, 0).Empty());
}

// A row's icon: collected, held or neither.
TEST_F(BkToc, RowIconByPageState) {
    PageTexts(3, 0, 70001, 70002);
    static const struct {
        const char* name;
        uint32_t kind, book, mask;
        bool held;
        uint32_t cell;  // image drawn, 15 none
        bool enabled;
        const wchar_t* title;
    } kCases[] = {
        {"collected", kBookKindTurn, 3, 0x1, false, 9, false, L"Found"},
        {"not collected, not held", kBookKindTurn, 3, 0x0, false, 15, false, L"Lost"},
        {"not collected, held", kBookKindTurn, 3, 0x0, true, 12, true, L"Lost"},
        {"cipher, held", kBookKindCipher, 2, 0x0, true, 6, true, L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        OpenBook(c.book, c.kind, c.mask);
        if (c.held)
            HeldPage(60, c.book == 2 ? 600 : 700, 0);
        HFrame row = Row(1);
        HFrame icon = FrGetChild(row, kBkTocEntryIcon);
        EXPECT_EQ(c.enabled, FrIsEnabled(icon) != 0);
        EXPECT_EQ(c.enabled ? uint32_t(kFrMouseLeft | kFrMouseHover) : 0u, FrMouseGetFlags(icon));
        Paint();
        if (c.cell == 15) {
            EXPECT_TRUE(Layer(icon, 0).Empty());
        } else {
            ASSERT_EQ(1u, Layer(icon, 0).Count());
            const FrRect uv = CtlTest::Bounds(CtlTest::Corners(Layer(icon, 0)[0]), true);
            const float u = (uv.x0 + uv.x1) / 2, v = (uv.y0 + uv.y1) / 2;
            EXPECT_EQ(c.cell, uint32_t(v * 2) * 8 + uint32_t(u * 8));
        }
        EXPECT_EQ(c.title, Title(row));
        // The icon and the title tell the list apart.
        notes.clear();
        FrNotifyParent(icon, kCtlBtnNotifyClicked.code, 0, 0);
        FrNotifyParent(FrGetChild(row, kBkTocEntryTitle), kCtlTextBtnNotifyClicked.code, 0, 0);
        EXPECT_EQ("6 7", NoteCodes());
        FrDestroy(row);
        if (c.held)
            ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, 60}).Data(), nullptr);
    }
}

// The dots fill the line between a short title and the number; a title
// that leaves no room drops them, never the number. The cipher book shows
// neither.
TEST_F(BkToc, DotLeaderAndNumber) {
    PageTexts(3, 0, 70003);
    PageTexts(3, 1, 70004);
    PageTexts(2, 0, 70003);
    static const struct {
        const char* name;
        uint32_t book, kind, page;
        bool dots, number;
    } kCases[] = {
        {"short title", 3, kBookKindTurn, 1, true, true},
        {"long title", 3, kBookKindTurn, 2, false, true},
        {"cipher book", 2, kBookKindCipher, 1, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        OpenBook(c.book, c.kind, 0x3);
        HFrame row = Row(c.page);
        HFrame number = FrGetChild(row, kBkTocEntryNumber), dots = FrGetChild(row, kBkTocEntryDots);
        EXPECT_EQ(c.number, FrIsShown(number) != 0);
        EXPECT_EQ(c.dots, FrIsShown(dots) != 0);
        if (c.number) {
            EXPECT_EQ(std::to_wstring(c.page), Shown(number));
            // The number keeps its place at the right end.
            FrPlacement p;
            FrGetPlacement(number, &p);
            EXPECT_NEAR(220, p.e3, 0.01f);
        }
        if (c.dots) {
            // Between the title and the number.
            FrPlacement t, d, n;
            FrGetPlacement(FrGetChild(row, kBkTocEntryTitle), &t);
            FrGetPlacement(dots, &d);
            FrGetPlacement(number, &n);
            EXPECT_LE(t.e3, d.e1);
            EXPECT_LE(d.e3, n.e1);
        }
        FrDestroy(row);
    }
}

// A row's notification reaches the half's parent with the page.
TEST_F(BkToc, RowNotificationsCarryThePage) {
    OpenBook(3, kBookKindTurn, 0);
    HFrame half = Half(1, 5, 0);
    HFrame row = CtlFrameListGetItem(List(half), 3);
    ASSERT_TRUE(row);
    notes.clear();
    FrNotifyParent(row, kBkTocEntryNotifyIcon.code, 0, 0);
    FrNotifyParent(row, kBkTocEntryNotifyTitle.code, 0, 0);
    ASSERT_EQ("6 7", NoteCodes());
    EXPECT_EQ(3u, notes[notes.size() - 2].wparam);
    EXPECT_EQ(3u, notes.back().wparam);
}

}  // namespace
