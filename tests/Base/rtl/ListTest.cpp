/*
 * Tests an intrusive doubly linked ring in which each Item holds a ListLink at the offset the List
 * is built with. The head acts as a pseudo-element whose address with bit 0 set ends forward
 * walks, so First, Next and Last return null there. The fixture's Values walks both ways to check
 * the ring. The tests cover insert positions, unlinking without the list, moving ranges between
 * lists, and misuse that asserts.
 */
#include "List.h"
#include <gtest/gtest.h>
#include <vector>

namespace {
struct Item {
    int value;
    ListLink link;
};

struct Lists : testing::Test {
    List list{LIST_OFFSET(Item, link)};
    Item items[6]{};
    void SetUp() override {
        for (int i = 0; i < 6; ++i)
            items[i].value = i;
    }
    // Returns the forward order after checking that the backward walk, prepended, gives the same
    // sequence, so a broken prev pointer fails any test that calls it.
    std::vector<int> Values(const List* l) {
        std::vector<int> v;
        for (Item* e = ListFirstAs<Item>(l); e; e = ListNextAs(l, e))
            v.push_back(e->value);
        // Walking backwards must give the same ring.
        std::vector<int> back;
        for (Item* e = ListLastAs<Item>(l); e; e = ListPrevAs(l, e))
            back.insert(back.begin(), e->value);
        EXPECT_EQ(v, back);
        return v;
    }
};
}  // namespace

TEST_F(Lists, EmptyListAndEndMarker) {
    EXPECT_EQ(nullptr, ListFirst(&list));
    EXPECT_EQ(nullptr, ListLast(&list));
    // The end marker is the head's pseudo-element with bit 0 set.
    uintptr_t pseudo = reinterpret_cast<uintptr_t>(&list.head) - LIST_OFFSET(Item, link);
    EXPECT_EQ(pseudo | 1, list.head.next);
    EXPECT_EQ(&list.head, list.head.prev);
    // Before with no reference puts the item at the back; as the only element, its next is the end
    // marker and ListNext gives null.
    ListInsert(&list, &items[0], kListBefore, nullptr);
    EXPECT_EQ(pseudo | 1, items[0].link.next);
    EXPECT_EQ(nullptr, ListNext(&list, &items[0]));
    // The offset can be read back from the link alone.
    EXPECT_EQ(LIST_OFFSET(Item, link), ListLinkOffset(&items[0].link));
}

// A null reference stands for the ends: before it is the back, and after it is the front.
TEST_F(Lists, InsertPositions) {
    ListInsert(&list, &items[1], kListBefore, nullptr);  // back: 1
    ListInsert(&list, &items[0], kListAfter, nullptr);   // front: 0 1
    ListInsert(&list, &items[3], kListAfter, &items[1]); // 0 1 3
    ListInsert(&list, &items[2], kListBefore, &items[3]);// 0 1 2 3
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Values(&list));
    // Re-inserting a linked element moves it.
    ListInsert(&list, &items[0], kListBefore, nullptr);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), Values(&list));
    ListInsert(&list, &items[3], kListAfter, nullptr);
    EXPECT_EQ((std::vector<int>{3, 1, 2, 0}), Values(&list));
}

TEST_F(Lists, UnlinkWithoutHead) {
    for (int i = 0; i < 4; ++i)
        ListInsert(&list, &items[i], kListBefore, nullptr);
    ListUnlink(&items[3].link);   // last
    ListUnlink(&items[1].link);   // middle
    ListUnlink(&items[1].link);   // again: a self-linked link changes nothing
    EXPECT_EQ((std::vector<int>{0, 2}), Values(&list));
    ListUnlink(&items[0].link);
    ListUnlink(&items[2].link);
    EXPECT_EQ(nullptr, ListFirst(&list));
    EXPECT_EQ(&list.head, list.head.prev);
    // A zeroed, never linked element can be unlinked and inserted.
    ListUnlink(&items[5].link);
    ListInsert(&list, &items[5], kListAfter, nullptr);
    EXPECT_EQ((std::vector<int>{5}), Values(&list));
}

TEST_F(Lists, UnlinkAllSelfLinks) {
    for (int i = 0; i < 3; ++i)
        ListInsert(&list, &items[i], kListBefore, nullptr);
    ListUnlinkAll(&list);
    EXPECT_EQ(nullptr, ListFirst(&list));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(ListLinkIsLinked(&items[i].link));
        // Unlinking all leaves each link self-linked, its next being the element's own address
        // with bit 0 set, the same marker form as the head's.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&items[i]) | 1, items[i].link.next);
    }
    // The list can be re-initialised once empty.
    ListInit(&list, LIST_OFFSET(Item, link));
}

TEST_F(Lists, MoveRange) {
    List other{LIST_OFFSET(Item, link)};
    for (int i = 0; i < 5; ++i)
        ListInsert(&list, &items[i], kListBefore, nullptr);
    ListInsert(&other, &items[5], kListBefore, nullptr);
    // Strictly between 0 and 4: 1 2 3, before 5.
    ListMoveRange(&other, &list, &items[0], &items[4], kListBefore, &items[5]);
    EXPECT_EQ((std::vector<int>{0, 4}), Values(&list));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 5}), Values(&other));
    // Everything up to 5, to the front of the first list.
    ListMoveRange(&list, &other, nullptr, &items[5], kListAfter, nullptr);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 4}), Values(&list));
    EXPECT_EQ((std::vector<int>{5}), Values(&other));
    // An empty range does nothing.
    ListMoveRange(&other, &list, &items[3], &items[0], kListAfter, nullptr);
    EXPECT_EQ((std::vector<int>{5}), Values(&other));
}

// Each case asserts in List.h: no offset set, direction 3, an item used as its own reference, a
// reference linked through another offset, a reference in no list, and re-initialising a list that
// is not empty.
TEST(ListDeathTest, Misuse) {
    struct Two { ListLink a; ListLink b; };
    EXPECT_EXIT({ List l; Two t{}; ListInsert(&l, &t, kListAfter, nullptr); },
                testing::ExitedWithCode(1), "List.h");  // offset not set
    EXPECT_EXIT({ List l(0); Two t{}; ListInsert(&l, &t, 3, nullptr); },
                testing::ExitedWithCode(1), "List.h");
    EXPECT_EXIT({ List l(0); Two t{}; ListInsert(&l, &t, kListAfter, &t); },
                testing::ExitedWithCode(1), "List.h");
    auto foreignReference = [] {
        List l(0), m(LIST_OFFSET(Two, b));
        Two x{}, y{};
        ListInsert(&m, &x, kListAfter, nullptr);
        ListInsert(&l, &y, kListAfter, &x);  // x is linked through another offset
    };
    EXPECT_EXIT(foreignReference(), testing::ExitedWithCode(1), "List.h");
    auto unlinkedReference = [] {
        List l(0);
        Two x{}, y{};
        ListLinkConstruct(&x.a, 0);  // self-linked: in no list
        ListInsert(&l, &y, kListAfter, &x);
    };
    EXPECT_EXIT(unlinkedReference(), testing::ExitedWithCode(1), "List.h");
    EXPECT_EXIT({ List l(0); Two t{}; ListInsert(&l, &t, kListAfter, nullptr); ListInit(&l, 0); },
                testing::ExitedWithCode(1), "List.h");
}
