#include "BkTestSupport.h"
#include "FrCodes.h"
#include "ItCli.h"
#include "LogLines.h"
#include <gtest/gtest.h>

// The book window: which view it makes for a book and what that view is
// told, when it closes, the three item requests, and the book data from
// items and the server that it refuses.

namespace {

using namespace BkTest;

class BkMainWindow : public BkWindows {
protected:
    void SetUp() override {
        BkWindows::SetUp();
        services.views[0] = RecordingView<0>;
        services.views[1] = RecordingView<1>;
        services.views[2] = RecordingView<2>;
        services.views[3] = RecordingView<3>;
        // 0: a page-turn book of 4 pages, the use request offered; 1: a
        // gallery; 2: no book; 3: a page-turn book of 2 pages.
        Books({{0, kBookFlagUse, 77031, 339651, Pages(4, 500, kBookPageRemovable)},
               {2, 0, kBookNoText, 0, Pages(3)},
               {kBookKindNone, 0, kBookNoText, 0, {}},
               {0, 0, kBookNoText, 0, Pages(2)}});
    }
    // The kinds and codes the views got, as "k:c ...", and forget them.
    static std::string TakeViewCodes() {
        std::string text;
        for (const ViewCall& c : s_viewCalls) {
            if (!text.empty())
                text += ' ';
            text += std::to_string(c.kind) + ":" + std::to_string(c.code);
        }
        s_viewCalls.clear();
        return text;
    }
    static void Broadcast(uint32_t code, std::vector<uint32_t> words) {
        FrBroadcast(code, uintptr_t(words.data()), 0);
    }
};

TEST_F(BkMainWindow, OpeningTheShownBookClosesAndReopensAlike) {
    BookItem(kBookItem, 0, 0x1);
    HFrame window = Window();
    Open(window, kBookItem, 332785);
    EXPECT_EQ("0:9 0:70", TakeViewCodes());
    EXPECT_EQ(std::vector<uint32_t>{332785}, s_sounds);
    const BookContext* book = BkContextGet();
    EXPECT_EQ(kBookItem, book->itemId);
    EXPECT_EQ(0u, book->bookId);
    EXPECT_EQ(kBookFlagUse, book->flags);
    EXPECT_EQ(339651u, book->coverImage);
    EXPECT_EQ(77031u, book->captionText);
    EXPECT_EQ(0u, book->kind);
    EXPECT_EQ(5u, book->pageCount);
    EXPECT_EQ(0x1u, book->collectedMask);

    // The same book again: the window closes, without a sound.
    Open(window, kBookItem, 332789);
    EXPECT_FALSE(FrIsValid(window));
    EXPECT_EQ("0:11", TakeViewCodes());
    EXPECT_EQ(nullptr, BkContextFind());
    EXPECT_EQ(std::vector<uint32_t>{332785}, s_sounds);

    // And again: a new window opens it with the same kind of view.
    window = Window();
    Open(window, kBookItem);
    EXPECT_EQ("0:9 0:70", TakeViewCodes());
    EXPECT_EQ(kBookItem, BkContextGet()->itemId);
}

TEST_F(BkMainWindow, AnotherBookKeepsOrReplacesTheView) {
    BookItem(kBookItem, 0, 0);
    BookItem(kOtherBook, 3, 0);
    BookItem(42, 1, 0);
    HFrame window = Window();
    Open(window, kBookItem);
    HFrame view = FrGetChild(window, 0);
    TakeViewCodes();
    // Same kind: the view stays and hears of the new book.
    Open(window, kOtherBook);
    EXPECT_EQ(view, FrGetChild(window, 0));
    EXPECT_EQ("0:70", TakeViewCodes());
    EXPECT_EQ(3u, BkContextGet()->pageCount);
    // Another kind: a new view in its place.
    Open(window, 42);
    EXPECT_EQ("0:11 2:9 2:70", TakeViewCodes());
    EXPECT_EQ(2u, BkContextGet()->kind);
}

TEST_F(BkMainWindow, ItemEventsRefreshOrCloseTheOpenBookOnly) {
    BookItem(kBookItem, 0, 0x1);
    BookItem(kOtherBook, 0, 0);
    HFrame window = Window();
    Open(window, kBookItem);
    TakeViewCodes();
    s_sounds.clear();

    Broadcast(kItCliEventItemChanged.code, {kOtherBook});
    EXPECT_EQ("", TakeViewCodes());
    // The book took a page in: the server's update refreshes it with code
    // 71, no sound, the new mask.
    Update(kBookItem, kBookType, {Mod(kModBook, 0), Mod(kModMask, 0x5)});
    EXPECT_EQ("0:71", TakeViewCodes());
    EXPECT_TRUE(s_sounds.empty());
    EXPECT_EQ(0x5u, BkContextGet()->collectedMask);

    Broadcast(kItCliEventItemPlaced.code, {kInv, 60, 0, 3});
    EXPECT_EQ("0:72", TakeViewCodes());
    Broadcast(kItCliEventItemRemoved.code, {kInv, kOtherBook, 0, 4});
    EXPECT_EQ("0:72", TakeViewCodes());
    Broadcast(kItCliEventItemRemoved.code, {kInv, kBookItem, 0, 19});
    EXPECT_FALSE(FrIsValid(window));
}

TEST_F(BkMainWindow, TheServerClosesTheBookWithOrWithoutASound) {
    BookItem(kBookItem, 0, 0);
    for (uint32_t sound : {0u, 332791u}) {
        SCOPED_TRACE(sound);
        s_sounds.clear();
        HFrame window = Window();
        Open(window, kBookItem);
        Broadcast(kItCliEventBookClosed.code, {sound});
        EXPECT_FALSE(FrIsValid(window));
        EXPECT_EQ(sound ? std::vector<uint32_t>{sound} : std::vector<uint32_t>{}, s_sounds);
    }
}

TEST_F(BkMainWindow, PageZeroIsCollectedWhateverTheMask) {
    BookItem(kBookItem, 0, 0);
    HFrame window = Window();
    Open(window, kBookItem);
    ASSERT_TRUE(FrIsValid(window));
    EXPECT_EQ(1u, BkUtilIsPageCollected(0));
    for (int32_t page = 1; page <= 4; ++page)
        EXPECT_EQ(0u, BkUtilIsPageCollected(page)) << page;
}

TEST_F(BkMainWindow, ViewNotificationsBecomeTheBookRequests) {
    BookItem(kBookItem, 0, 0x2);
    HeldPage(61, 502, 0);  // page 3's item
    HFrame window = Window();
    Open(window, kBookItem);
    HFrame view = FrGetChild(window, 0);
    s_sent.clear();
    FrNotify(view, kBkNotifyUse);
    FrNotify(view, kBkNotifyInsert, 3);
    FrNotify(view, kBkNotifyInsert, 4);  // no such page held: nothing
    FrNotify(view, kBkNotifyRemove, 2);
    const std::vector<Sent> want = {{0x6B, {kBookItem}}, {0x6C, {kBookItem, 61, 2}},
                                    {0x6D, {kBookItem, 1, 0, 0xFFFFFFFFu}}};
    EXPECT_EQ(want, s_sent);
    FrNotify(view, kBkNotifyClose);
    EXPECT_FALSE(FrIsValid(window));
}

TEST_F(BkMainWindow, CloseKeyFollowsThePreference) {
    BookItem(kBookItem, 0, 0);
    HFrame window = Window();
    Open(window, kBookItem);
    // The preference turns the key off and on again.
    PrSetFlag(69, 1);
    Broadcast(kPrEvtFlagChanged.code, {69, 1});
    KeyDown(kFrKeyEscape);
    KeyUp(kFrKeyEscape);
    EXPECT_TRUE(FrIsValid(window));
    PrSetFlag(69, 0);
    Broadcast(kPrEvtFlagChanged.code, {69, 0});
    KeyDown(kFrKeyEscape);
    EXPECT_FALSE(FrIsValid(window));
    KeyUp(kFrKeyEscape);
}

// Book data comes from the item and the server: what does not name a
// book with pages to match is refused with a log line, the window closes
// and no view is made.
TEST_F(BkMainWindow, BadBookDataIsRefused) {
    static const struct {
        const char* name;
        std::vector<uint32_t> mods;
        const wchar_t* line;
    } kCases[] = {
        {"no book modifier", {Mod(kModMask, 0)}, L"has no modifier 647"},
        {"book id past the table", {Mod(kModBook, 32), Mod(kModMask, 0)}, L"names book 32, which has no row"},
        {"book id at the modifier's limit", {Mod(kModBook, 0x3FFFF)}, L"which has no row"},
        {"a row without a book", {Mod(kModBook, 2)}, L"whose row holds no book"},
        {"more pages collected than there are", {Mod(kModBook, 3), Mod(kModMask, 0xF)}, L"marks 4 pages collected"},
        {"a page past the book collected", {Mod(kModBook, 3), Mod(kModMask, 0x4)},
         L"marks page 3 collected, past book 3's 2"},
        {"the modifier's last bit collected", {Mod(kModBook, 3), Mod(kModMask, 0x20001)},
         L"marks page 18 collected, past book 3's 2"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_viewCalls.clear();
        Item(kBookItem, kBookType, 0, c.mods);
        HFrame window = Window();
        LogLines log;
        Open(window, kBookItem);
        EXPECT_FALSE(FrIsValid(window));
        EXPECT_TRUE(s_viewCalls.empty());
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_EQ(1, log.Count(L"BkMainOpen()", 2));
    }
    // An item the client does not hold.
    HFrame window = Window();
    LogLines log;
    Open(window, 99);
    EXPECT_FALSE(FrIsValid(window));
    EXPECT_EQ(1, log.Count(L"BkMainOpen(): item 99 is not known", 2));
}

// An open book whose item turns bad closes without taking the bad data in.
TEST_F(BkMainWindow, BadDataForTheOpenBookLeavesTheContext) {
    BookItem(kBookItem, 3, 0x1);
    HFrame window = Window();
    Open(window, kBookItem);
    s_viewCalls.clear();
    LogLines log;
    Update(kBookItem, kBookType, {Mod(kModBook, 3), Mod(kModMask, 0xF)});
    EXPECT_FALSE(FrIsValid(window));
    ASSERT_FALSE(s_viewCalls.empty());
    EXPECT_EQ(uint32_t(kFrCodeDestroy.code), s_viewCalls[0].code);
    EXPECT_EQ(0x1u, s_viewCalls[0].book.collectedMask);  // as it was while the view lived
    EXPECT_EQ(1, log.Count(L"marks 4 pages collected of book 3's 3", 2));
}

// Page numbers the window's own views pass are theirs to get right.
class BkMainDeathTest : public testing::Test {
protected:
    void TearDown() override { BkContextDestroy(); }
};

TEST_F(BkMainDeathTest, PageSlotOfTheContentsPage) {
    BkContextCreate()->pageCount = 3;
    EXPECT_DEATH(BkMainPageSlot(0), "BkMain.cpp");
}

TEST_F(BkMainDeathTest, PageSlotPastTheLastPage) {
    BkContextCreate()->pageCount = 3;
    EXPECT_DEATH(BkMainPageSlot(3), "BkMain.cpp");
}

TEST_F(BkMainDeathTest, SecondContext) {
    BkContextCreate();
    EXPECT_DEATH(BkContextCreate(), "BkContext.cpp");
}

TEST_F(BkMainDeathTest, ViewOfKindNone) {
    EXPECT_DEATH(BkMainGetViewProc(kBookKindNone), "BkMain.cpp");
}

TEST(BkMainPageSlot, PagesOneToTheLast) {
    BkContextCreate()->pageCount = 4;
    for (int32_t page = 1; page < 4; ++page)
        EXPECT_EQ(uint32_t(page - 1), BkMainPageSlot(page));
    BkContextDestroy();
}

}  // namespace
