/*
 * Tests the frame list control and its selecting variant: item order (sorted insertion, stable
 * full sort, single-item re-sort, moves, finds over all items or only shown ones), stacking and
 * measuring, and the notifications that reach the parent. SetUp wraps the existing s_behaviour[6]
 * hook so that codes 70 and 71 received by frames are appended to itemCodes. It also hooks
 * s_behaviour[3] so the parent records child notifications into heard. List creates each list
 * under that parent, and Add gives each item its measured size. s_key feeds the compare functions
 * and is emptied in SetUp so keys never carry over between tests.
 */
#include "CtlFrameList.h"
#include "CtlTestFrames.h"
#include "CtlTextSelectable.h"
#include "FrCodes.h"
#include <map>
#include <string>
#include <vector>

// Lists at (100, 100), 200 x 300, under a parent Q that writes down their
// notifications. Items are X frames measuring as the test says.
namespace {

using namespace CtlTest;

// Only ids whose key a test sets appear here; every other item sorts by its id.
std::map<int32_t, int32_t> s_key;  // item id -> sort key (the id when absent)

int32_t KeyOf(HFrame f) {
    int32_t id = FrGetChildId(f);
    auto it = s_key.find(id);
    return it == s_key.end() ? id : it->second;
}
// A result of 1 means a belongs after b, which gives ascending keys. Equal keys return 0 both
// ways, which is what lets the stable-sort test keep the order items were added in.
int ByKey(HFrame a, HFrame b) { return KeyOf(a) > KeyOf(b) ? 1 : 0; }
int ByKeyDescending(HFrame a, HFrame b) { return KeyOf(a) < KeyOf(b) ? 1 : 0; }

// One child notification as the parent saw it; note is filled only for kCtlFrameListNotifyItem and
// stays zeroed otherwise.
struct Heard {
    uint32_t code;
    uintptr_t wparam;
    CtlFrameListNote note;
};

class CtlFrameList : public CtlFrames {
protected:
    HFrame parent = 0;
    std::vector<Heard> heard;

    void SetUp() override {
        CtlFrames::SetUp();
        s_key.clear();
        // The previous hook is captured by value and called first, so its measuring behaviour is
        // kept and the recording is only added on top.
        auto measure = s_behaviour[6].hook;
        s_behaviour[6].hook = [this, measure](const FrMessage* m, uintptr_t w, uintptr_t l) {
            measure(m, w, l);
            if (m->code == 70 || m->code == 71)
                itemCodes += (itemCodes.empty() ? "" : " ") + std::to_string(m->code) + ":" +
                             std::to_string(FrGetChildId(m->frame));
        };
        parent = Make(0, {0, 0, 1280, 960}, 0, Q, 1);
        s_behaviour[3].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != kFrCodeChildNotify.code)
                return;
            auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
            // Codes up to kFrNotifyPressed are dropped, so heard holds only the list's own codes,
            // such as 7 and 8 in the selection tests.
            if (r->code <= kFrNotifyPressed.code)
                return;
            Heard h = {r->code, r->wparam, {}};
            if (r->code == kCtlFrameListNotifyItem.code)
                h.note = *FrWParam(kCtlFrameListNotifyItem, r);
            heard.push_back(h);
        };
    }
    // Laying out at once gives the list its rect, (100, 100) at 200 x 300, before any item is
    // added.
    HFrame List(uint32_t style, FrProc proc = CtlFrameListProc) {
        HFrame list = FrCreate(parent, style, 5, proc, 0, nullptr);
        FrSetRect(list, {100, 100}, {200, 300});
        FrLayoutAll();
        return list;
    }
    HFrame Add(HFrame list, int32_t id, Vec2 size = {50, 20}) {
        s_measure[0] = size;  // the first measuring may come before the handle is known
        HFrame f = CtlFrameListAddItem(list, id, {0, X, 0});
        // Once the handle is known the size is keyed by frame, and FrInvalidateSize makes the next
        // layout measure the item again.
        s_measure[f] = size;
        FrInvalidateSize(f);
        return f;
    }
    // Walks from kCtlFrameListFirst and then kCtlFrameListAfter the last id found, stopping when
    // no frame comes back. For example, items moved into 2 3 1 4 give "2 3 1 4". With shown set,
    // hidden items are skipped.
    static std::string Order(HFrame list, bool shown = false) {
        std::string text;
        HFrame f = 0;
        int32_t id = 0;
        for (uint32_t rel = kCtlFrameListFirst;; rel = kCtlFrameListAfter) {
            if (shown)
                CtlFrameListFindShownItem(list, rel, id, &f, &id);
            else
                CtlFrameListFindItem(list, rel, id, &f, &id);
            if (!f)
                return text;
            text += (text.empty() ? "" : " ") + std::to_string(id);
        }
    }
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> out;
        for (const Heard& h : heard)
            out.push_back(h.code);
        return out;
    }
    // The codes 70 and 71 the item frames got since the last clear, as "71:2 70:2 ...".
    std::string itemCodes;
    std::string ItemCodes() const { return itemCodes; }
};
using CtlFrameListDeathTest = CtlFrameList;

// The compare is set before any item arrives, so each insertion must land in place: adding 3, 1, 2
// gives "1 2 3".
TEST_F(CtlFrameList, SortedInsertionPutsEachItemInPlace) {
    static const struct {
        std::vector<int32_t> ids;
        const char* order;
    } kCases[] = {
        {{3, 1, 2}, "1 2 3"},
        {{5, 3, 9, 1, 7, 2}, "1 2 3 5 7 9"},
        {{1, 2, 3}, "1 2 3"},
        {{4, 3, 2, 1}, "1 2 3 4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.order);
        HFrame list = List(0);
        FrSend(list, kCtlFrameListSetCompare, ByKey);
        for (int32_t id : c.ids)
            Add(list, id);
        EXPECT_EQ(c.order, Order(list));
        FrDestroy(list);
    }
}

// Keys 1, 2, 1, 2, 1 for ids 10, 21, 11, 20, 12: the full sort keeps the
// ids of one key in the order they were added.
TEST_F(CtlFrameList, FullSortIsStableAndCode84OnlyActsOnAChange) {
    // Keys 1, 2, 1, 2, 1: sorting by key gives 10 11 12 (key 1) then 21 20 (key 2), each group in
    // the order it was added.
    s_key = {{10, 1}, {21, 2}, {11, 1}, {20, 2}, {12, 1}};
    HFrame list = List(0);
    for (int32_t id : {10, 21, 11, 20, 12})
        Add(list, id);
    EXPECT_EQ("10 21 11 20 12", Order(list));
    FrSend(list, kCtlFrameListSetCompare, ByKey);
    EXPECT_EQ("10 11 12 21 20", Order(list));
    // The same procedure again: nothing is sorted, even with new keys.
    s_key[10] = 9;
    FrSend(list, kCtlFrameListSetCompare, ByKey);
    EXPECT_EQ("10 11 12 21 20", Order(list));
    // Re-sorting one item moves it past the greater keys.
    FrSend(list, kCtlFrameListSortItem, 10);
    // The key of 10 is now 9, the greatest, so re-sorting that one item moves it to the end while
    // the others keep their places.
    EXPECT_EQ("11 12 21 20 10", Order(list));
    s_key[20] = 0;
    // Key 0 is below every other key, so 20 moves to the front.
    FrSend(list, kCtlFrameListSortItem, 20);
    EXPECT_EQ("20 11 12 21 10", Order(list));
    // Without a procedure the order stays, and code 80 does nothing.
    FrSend(list, kCtlFrameListSetCompare, nullptr);
    EXPECT_EQ("20 11 12 21 10", Order(list));
    s_key[20] = 50;
    // No procedure is set, so the full sort leaves the order even though 20's key changed to 50.
    FrSend(list, kCtlFrameListSort);
    EXPECT_EQ("20 11 12 21 10", Order(list));
    FrSend(list, kCtlFrameListSetCompare, ByKeyDescending);
    // Descending keys are 20 (50), 10 (9), 21 (2), then 11 and 12 (both 1), which stay in their
    // existing order.
    EXPECT_EQ("20 10 21 11 12", Order(list));
}

TEST_F(CtlFrameList, MoveAndFind) {
    HFrame list = List(0);
    for (int32_t id : {1, 2, 3, 4})
        Add(list, id);
    // Trace from 1 2 3 4: moving 1 after 3 gives 2 3 1 4; moving 4 before 2 gives 4 2 3 1; 3 to
    // the front gives 3 4 2 1; 3 to the back gives 4 2 1 3.
    CtlFrameListMoveItem(list, 1, kCtlFrameListAfter, 3);
    EXPECT_EQ("2 3 1 4", Order(list));
    CtlFrameListMoveItem(list, 4, kCtlFrameListBefore, 2);
    EXPECT_EQ("4 2 3 1", Order(list));
    CtlFrameListMoveItem(list, 3, kCtlFrameListFirst, 0);
    EXPECT_EQ("3 4 2 1", Order(list));
    CtlFrameListMoveItem(list, 3, kCtlFrameListLast, 0);
    EXPECT_EQ("4 2 1 3", Order(list));
    // With 4 and 1 hidden, the shown order is 2 3.
    CtlFrameListShowItem(list, 4, 0);
    CtlFrameListShowItem(list, 1, 0);
    EXPECT_EQ("2 3", Order(list, true));
    static const struct {
        uint32_t relation;
        int32_t from;
        bool shown;
        int32_t want;
    } kFinds[] = {
        {kCtlFrameListAfter, 2, false, 1}, {kCtlFrameListAfter, 2, true, 3},  {kCtlFrameListBefore, 3, false, 1},
        {kCtlFrameListBefore, 3, true, 2}, {kCtlFrameListFirst, 0, false, 4}, {kCtlFrameListFirst, 0, true, 2},
        {kCtlFrameListLast, 0, true, 3},   {kCtlFrameListAfter, 3, false, 0}, {kCtlFrameListAfter, 99, false, 0},
        {kCtlFrameListBefore, 2, true, 0},
    };
    // frame starts at 1 and id at -1, so each check proves that both outputs are written, and set
    // to 0 when nothing is found. Examples: after 3 over all items is past the end; after 99 is an
    // unknown id; before 2 among shown items is before the first shown item.
    for (const auto& f : kFinds) {
        SCOPED_TRACE(testing::Message() << f.relation << " from " << f.from << (f.shown ? " shown" : ""));
        HFrame frame = 1;
        int32_t id = -1;
        if (f.shown)
            CtlFrameListFindShownItem(list, f.relation, f.from, &frame, &id);
        else
            CtlFrameListFindItem(list, f.relation, f.from, &frame, &id);
        EXPECT_EQ(f.want, id);
        EXPECT_EQ(f.want ? CtlFrameListGetItem(list, f.want) : 0u, frame);
    }
    // A list holding items is not empty, and the hidden item 4 reports 0 from
    // kCtlFrameListIsShown.
    EXPECT_EQ(0u, FrAsk(list, kCtlFrameListIsEmpty));
    EXPECT_EQ(0u, FrAsk(list, kCtlFrameListIsShown, 4));
    EXPECT_EQ(1u, FrAsk(list, kCtlFrameListIsShown, 2));
    FrSend(list, kCtlFrameListRemove, 2);
    EXPECT_EQ(0u, CtlFrameListGetItem(list, 2));
    FrSend(list, kCtlFrameListClear);
    EXPECT_EQ(1u, FrAsk(list, kCtlFrameListIsEmpty));
}

// Items 20, 30 and 40 high stack from the top (300) down at full width.
TEST_F(CtlFrameList, StacksShownItemsFromTheTopAtFullWidth) {
    static const struct {
        uint32_t style;
        // Without kCtlFrameListKeepHidden, the hidden 30-high item gives up its space and item 3
        // rises to 240..280. With kCtlFrameListKeepHidden it stays at 210..250.
        FrRect third;  // after the second item is hidden
    } kCases[] = {
        {0, {0, 240, 200, 280}},
        {kCtlFrameListKeepHidden, {0, 210, 200, 250}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame list = List(c.style);
        HFrame one = Add(list, 1, {50, 20});
        Add(list, 2, {120, 30});
        HFrame three = Add(list, 3, {80, 40});
        FrLayoutAll();
        // Each item takes the full list width of 200 whatever width it measured. The stack runs
        // down from 300: item 1 is at 280..300, and item 3 is at 300 - 20 - 30 - 40 = 210 to 250.
        ExpectRect({0, 280, 200, 300}, Placed(one));
        ExpectRect({0, 210, 200, 250}, Placed(three));
        FrRect r;
        CtlFrameListGetItemRect(list, 1, &r);
        // The item rect is offset by the list's origin (100, 100): 280..300 becomes 380..400.
        ExpectRect({100, 380, 300, 400}, r);
        CtlFrameListShowItem(list, 2, 0);
        FrLayoutAll();
        ExpectRect(c.third, Placed(three));
        // Showing item 2 again puts item 3 back at 210..250 under both styles.
        CtlFrameListShowItem(list, 2, 1);
        FrLayoutAll();
        ExpectRect({0, 210, 200, 250}, Placed(three));
        FrDestroy(list);
    }
}

// Item 4, which is 500 wide, is hidden. With the default style the list measures the available
// width of 300. kCtlFrameListWidestItem gives 120, the widest shown item. The height is 20 + 30 +
// 40 = 90, plus the hidden item's 25 under kCtlFrameListKeepHidden.
TEST_F(CtlFrameList, MeasuresTheAvailableWidthOrTheWidestItem) {
    static const struct {
        uint32_t style;
        Vec2 want;
    } kCases[] = {
        {0, {300, 90}},
        {kCtlFrameListWidestItem, {120, 90}},
        {kCtlFrameListKeepHidden, {300, 90}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame list = List(c.style);
        Add(list, 1, {50, 20});
        Add(list, 2, {120, 30});
        Add(list, 3, {80, 40});
        Add(list, 4, {500, 25});
        CtlFrameListShowItem(list, 4, 0);
        Vec2 size;
        FrMeasure(&size, list, {300, 0});
        EXPECT_FLOAT_EQ(c.want.x, size.x);
        EXPECT_FLOAT_EQ(c.want.y + ((c.style & kCtlFrameListKeepHidden) ? 25 : 0), size.y);
        FrDestroy(list);
    }
}

// Both handlers wrap an item's notification for the parent, carrying the item's frame, its child
// id and the item's own code and parameters (9, 11, 22).
TEST_F(CtlFrameList, ItemNotificationsReachTheParentAsCodeSix) {
    for (FrProc proc : {CtlFrameListProc, CtlFrameListSelectProc}) {
        HFrame list = List(0, proc);
        HFrame item = Add(list, 7);
        heard.clear();
        FrNotifyParent(item, 9, 11, 22);
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ(uint32_t(kCtlFrameListNotifyItem.code), heard[0].code);
        EXPECT_EQ(item, heard[0].note.frame);
        EXPECT_EQ(7, heard[0].note.childId);
        EXPECT_EQ(9u, heard[0].note.code);
        EXPECT_EQ(11u, heard[0].note.wparam);
        EXPECT_EQ(22u, heard[0].note.lparam);
        FrDestroy(list);
    }
}

// The handlers are added over an X frame. With the plain list handler, neither message leaves a
// recorded X call at code 70 or above. With the selecting handler, both reach X.
TEST_F(CtlFrameList, ListPassesNothingOnAndSelectionPassesTheRest) {
    HFrame f = FrCreate(parent, 0, 6, X, 0, nullptr);
    FrAddHandler(f, CtlFrameListProc, 0);
    s_calls.clear();
    FrSendMessage(f, 200, 0, 0);
    FrAsk(f, kCtlFrameListIsEmpty);
    EXPECT_EQ("", FrTest::Codes([](const Call& c) { return c.code >= 70; }));
    HFrame g = FrCreate(parent, 0, 7, X, 0, nullptr);
    FrAddHandler(g, CtlFrameListSelectProc, 0);
    s_calls.clear();
    FrSendMessage(g, 200, 0, 0);
    FrSend(g, kCtlFrameListSortItem, 3);
    EXPECT_EQ("X200 X81", FrTest::Codes([](const Call& c) { return c.code >= 70; }));
}

// Only the first item added is selected: one note 8 with wparam 4, and only item 4 receives code
// 71.
TEST_F(CtlFrameList, FirstItemIsSelectedWithTheStyleAndLaterOnesAreNot) {
    HFrame list = List(kCtlFrameListSelectFirst, CtlFrameListSelectProc);
    heard.clear();
    Add(list, 4);
    Add(list, 5);
    EXPECT_EQ(std::vector<uint32_t>{8}, Codes());
    EXPECT_EQ(4u, heard[0].wparam);
    int32_t id = 0;
    EXPECT_EQ(1, CtlFrameListGetSelection(list, &id));
    EXPECT_EQ(4, id);
    EXPECT_EQ("71:4", ItemCodes());
    // Without the style nothing is selected.
    HFrame plain = FrCreate(parent, 0, 6, CtlFrameListSelectProc, 0, nullptr);
    CtlFrameListAddItem(plain, 1, {0, X, 0});
    EXPECT_EQ(0, CtlFrameListGetSelection(plain, &id));
}

// Removing the selected item sends it 70 and, with kCtlFrameListSelectNext, selects the next shown
// item, or the shown item before it when none follows. Without the style the selection is simply
// cleared.
TEST_F(CtlFrameList, SelectionMovesOrClearsWhenTheSelectedItemGoes) {
    static const struct {
        uint32_t style;
        int32_t removed;
        const char* items;      // codes 70 and 71 to the items after the removal
        std::vector<uint32_t> notes;
        int32_t selected;       // 0 none
    } kCases[] = {
        {kCtlFrameListSelectNext, 2, "70:2 71:4", {7, 8}, 4},  // 3 is hidden
        {kCtlFrameListSelectNext, 4, "70:4 71:2", {7, 8}, 2},  // the last: the one before
        {0, 2, "70:2", {7}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.style << " remove " << c.removed);
        HFrame list = List(c.style, CtlFrameListSelectProc);
        for (int32_t id : {1, 2, 3, 4})
            Add(list, id);
        CtlFrameListShowItem(list, 3, 0);
        // The item to remove is selected, and the records are cleared, before the removal so that
        // only the removal's codes are compared.
        FrSend(list, kCtlFrameListSelect, c.removed);
        heard.clear();
        itemCodes.clear();
        FrSend(list, kCtlFrameListRemove, c.removed);
        EXPECT_EQ(c.items, ItemCodes());
        EXPECT_EQ(c.notes, Codes());
        // The first note from a removal carries the removed id.
        EXPECT_EQ(uintptr_t(c.removed), heard[0].wparam);
        int32_t id = -1;
        EXPECT_EQ(c.selected != 0, CtlFrameListGetSelection(list, &id) == 1);
        if (c.selected) {
            EXPECT_EQ(c.selected, id);
        }
        EXPECT_EQ(0u, CtlFrameListGetItem(list, c.removed));
        FrDestroy(list);
    }
}

TEST_F(CtlFrameList, SelectingByCodeOrByTheItemsOwnNotification) {
    HFrame list = List(0, CtlFrameListSelectProc);
    for (int32_t id : {1, 2, 3})
        Add(list, id);
    heard.clear();
    itemCodes.clear();
    FrSend(list, kCtlFrameListSelect, 2);
    // Selecting the already selected item sends no code to it and no note to the parent.
    FrSend(list, kCtlFrameListSelect, 2);  // already selected: nothing
    EXPECT_EQ("71:2", ItemCodes());
    EXPECT_EQ(std::vector<uint32_t>{8}, Codes());
    // An item's notification 7 selects it and goes no further.
    FrNotifyParent(CtlFrameListGetItem(list, 3), kCtlRowNotifyWantSelect.code, 0, 0);
    EXPECT_EQ("71:2 70:2 71:3", ItemCodes());
    EXPECT_EQ((std::vector<uint32_t>{8, 7, 8}), Codes());
    FrSend(list, kCtlFrameListClearSelection);
    // Clearing the selection sends 70 to item 3, and afterwards nothing is selected.
    EXPECT_EQ("71:2 70:2 71:3 70:3", ItemCodes());
    int32_t id;
    EXPECT_EQ(0, CtlFrameListGetSelection(list, &id));
    // Hiding the selected item moves the selection first (here: clears it).
    FrSend(list, kCtlFrameListSelect, 1);
    heard.clear();
    CtlFrameListShowItem(list, 1, 0);
    // This list has no kCtlFrameListSelectNext, so hiding item 1 yields only note 7 and no new
    // selection.
    EXPECT_EQ(std::vector<uint32_t>{7}, Codes());
}

// Each call exits with code 1 and a message containing "CtlFrameList": removing or selecting the
// unknown id 9, finding with relation 4, and moving item 1 with relation 0 against id 9.
TEST_F(CtlFrameListDeathTest, MissingItemsAndBadRelationsAssert) {
    HFrame list = List(0, CtlFrameListSelectProc);
    Add(list, 1);
    EXPECT_EXIT(FrSend(list, kCtlFrameListRemove, 9), testing::ExitedWithCode(1), "CtlFrameList");
    EXPECT_EXIT(CtlFrameListFindItem(list, 4, 1, nullptr, nullptr), testing::ExitedWithCode(1), "CtlFrameList");
    EXPECT_EXIT(CtlFrameListMoveItem(list, 1, 0, 9), testing::ExitedWithCode(1), "CtlFrameList");
    EXPECT_EXIT(FrSend(list, kCtlFrameListSelect, 9), testing::ExitedWithCode(1), "CtlFrameList");
}

}  // namespace
