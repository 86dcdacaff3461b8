/*
 * Tests a page history in which each page has a next link and a back link, with current holding
 * the shown page or -1 for none. Init sizes the links and clears them to -1, and InitAt also sets
 * the current page. Going next records the way back on the page reached, and going back leaves
 * every link as it is. Misuse ends the process with code 1.
 */
#include "UiInterfaceState.h"
#include <gtest/gtest.h>
#include <functional>

TEST(UiInterfaceState, InitialisedWithoutLinksOrCurrentPage) {
    UiInterfaceState state;
    UiInterfaceStateInit(&state, 24);
    EXPECT_EQ(-1, state.current);
    ASSERT_EQ(24u, state.links.Count());
    for (int32_t page = 0; page < 24; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(-1, UiInterfaceStateGetNext(&state, page));
        EXPECT_EQ(-1, UiInterfaceStateGetBack(&state, page));
    }
    // A second initialisation starts over.
    UiInterfaceStateInitAt(&state, 24, 3);
    // This sets a link and a current page so that the following Init is seen to clear both of
    // them.
    UiInterfaceStateSetCurrentNext(&state, 4);
    UiInterfaceStateInit(&state, 10);
    EXPECT_EQ(-1, state.current);
    EXPECT_EQ(10u, state.links.Count());
    EXPECT_EQ(-1, UiInterfaceStateGetNext(&state, 3));
}

TEST(UiInterfaceState, ValidPagesAreBelowTheCountUnsigned) {
    UiInterfaceState state;
    UiInterfaceStateInit(&state, 10);
    static const struct {
        int32_t page;
        uint32_t valid;
    } kCases[] = {{0, 1}, {9, 1}, {10, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    // The check compares the page as unsigned, so -1 becomes 4294967295 and INT32_MIN becomes
    // 2147483648, both of them not below a count of 10.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(c.valid, UiInterfaceStateIsValid(&state, c.page));
    }
}

TEST(UiInterfaceState, StepForwardRecordsTheWayBack) {
    UiInterfaceState state;
    UiInterfaceStateInitAt(&state, 10, 2);
    EXPECT_EQ(2, state.current);
    EXPECT_EQ(-1, UiInterfaceStateCurrentBack(&state));
    UiInterfaceStateSetCurrentNext(&state, 3);
    EXPECT_EQ(3, UiInterfaceStateCurrentNext(&state));
    EXPECT_EQ(3, UiInterfaceStateGoNext(&state));
    EXPECT_EQ(3, state.current);
    EXPECT_EQ(2, UiInterfaceStateGetBack(&state, 3));
    EXPECT_EQ(2, UiInterfaceStateCurrentBack(&state));
    // Going back moves to 2 but does not clear 2's next link or 3's back link.
    EXPECT_EQ(2, UiInterfaceStateGoBack(&state));
    EXPECT_EQ(2, state.current);
    // Stepping back leaves the links as they were.
    EXPECT_EQ(3, UiInterfaceStateCurrentNext(&state));
    EXPECT_EQ(2, UiInterfaceStateGetBack(&state, 3));
}

// Back follows the path taken, not the next links set since.
TEST(UiInterfaceState, BackFollowsThePathTaken) {
    UiInterfaceState state;
    UiInterfaceStateInitAt(&state, 10, 2);
    UiInterfaceStateSetCurrentNext(&state, 3);
    UiInterfaceStateGoNext(&state);
    UiInterfaceStateSetCurrentNext(&state, 5);
    EXPECT_EQ(5, UiInterfaceStateGoNext(&state));
    UiInterfaceStateSetCurrentNext(&state, 7);
    // Next and back links set after a page was reached do not change the way back: 5 still returns
    // to 3 and then 2.
    UiInterfaceStateSetBack(&state, 7, 1);
    EXPECT_EQ(3, UiInterfaceStateGoBack(&state));
    EXPECT_EQ(2, UiInterfaceStateGoBack(&state));
    EXPECT_EQ(-1, UiInterfaceStateCurrentBack(&state));
    EXPECT_EQ(7, UiInterfaceStateGetNext(&state, 5));

    // A different way forward from 2 this time: 2 -> 4 -> 5, back to 4.
    UiInterfaceStateSetCurrentNext(&state, 4);
    UiInterfaceStateGoNext(&state);
    UiInterfaceStateSetCurrentNext(&state, 5);
    UiInterfaceStateGoNext(&state);
    // Reaching 5 from 4 overwrote 5's back link, which was 3 before.
    EXPECT_EQ(4, UiInterfaceStateGoBack(&state));
}

TEST(UiInterfaceState, ReplaceCurrentTakesItsPlaceInTheChain) {
    UiInterfaceState state;
    UiInterfaceStateInitAt(&state, 10, 2);
    UiInterfaceStateSetCurrentNext(&state, 3);
    UiInterfaceStateGoNext(&state);
    UiInterfaceStateSetCurrentNext(&state, 8);

    // Replacing the current page with itself returns 0 and changes no links.
    EXPECT_EQ(0u, UiInterfaceStateReplaceCurrent(&state, 3));
    EXPECT_EQ(3, state.current);
    EXPECT_EQ(3, UiInterfaceStateGetNext(&state, 2));
    EXPECT_EQ(2, UiInterfaceStateGetBack(&state, 3));

    // With 6 in 3's place, 2's next link points to 6 and 6's back link points to 2, and the call
    // returns 1.
    EXPECT_EQ(1u, UiInterfaceStateReplaceCurrent(&state, 6));
    EXPECT_EQ(6, state.current);
    EXPECT_EQ(6, UiInterfaceStateGetNext(&state, 2));
    EXPECT_EQ(2, UiInterfaceStateGetBack(&state, 6));
    // The page left keeps its own links.
    EXPECT_EQ(8, UiInterfaceStateGetNext(&state, 3));
    EXPECT_EQ(2, UiInterfaceStateGetBack(&state, 3));
    EXPECT_EQ(2, UiInterfaceStateGoBack(&state));
    EXPECT_EQ(6, UiInterfaceStateCurrentNext(&state));

    // On the first page there is no page before it to relink.
    UiInterfaceStateInitAt(&state, 10, 0);
    // It still returns 1; with no page before 0, page 0's next link stays -1 and the new page has
    // no back link.
    EXPECT_EQ(1u, UiInterfaceStateReplaceCurrent(&state, 1));
    EXPECT_EQ(1, state.current);
    EXPECT_EQ(-1, UiInterfaceStateCurrentBack(&state));
    EXPECT_EQ(-1, UiInterfaceStateGetNext(&state, 0));
}

// Each misuse dies once, naming the record.
TEST(UiInterfaceStateDeathTest, MisuseIsFatal) {
    // A std::function holds the cases because one lambda runs more than one statement. Each case
    // gets its own fresh state of 10 pages at page 2 inside the dying statement.
    static const struct {
        const char* what;
        std::function<void(UiInterfaceState*)> misuse;
    } kCases[] = {
        {"page past the count", [](UiInterfaceState* s) { UiInterfaceStateSetCurrent(s, 10); }},
        {"negative page", [](UiInterfaceState* s) { UiInterfaceStateGetNext(s, -1); }},
        {"next to itself", [](UiInterfaceState* s) { UiInterfaceStateSetNext(s, 4, 4); }},
        {"back to itself", [](UiInterfaceState* s) { UiInterfaceStateSetBack(s, 4, 4); }},
        {"forward along -1", [](UiInterfaceState* s) { UiInterfaceStateGoNext(s); }},
        {"back along -1", [](UiInterfaceState* s) { UiInterfaceStateGoBack(s); }},
        {"link without a current page", [](UiInterfaceState* s) {
             // current is written directly because no call that the test makes leaves a state with
             // a page count but no current page.
             s->current = -1;
             UiInterfaceStateSetCurrentNext(s, 1);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh state at page 2 has no next or back link, so going along either one follows -1
        // and must die.
        EXPECT_EXIT(
            {
                UiInterfaceState state;
                UiInterfaceStateInitAt(&state, 10, 2);
                c.misuse(&state);
            },
            testing::ExitedWithCode(1), "UiInterfaceState");
    }
}
