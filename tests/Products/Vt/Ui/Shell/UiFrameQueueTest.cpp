/*
 * Tests for the frame queue, which keeps pop-up children in prioritised queues and shows one child
 * at a time across every queue. PopupProc records each control code a pop-up receives in s_heard
 * and answers the queue's may-hide question with s_mayHide. OnShowBroadcast records every show
 * broadcast in s_broadcasts. SetUp clears all three globals and registers the listener. TearDown
 * checks that no queue and no shown child is left, so each test must destroy every queue it makes.
 */
#include "FrCodes.h"
#include "UiFrameTest.h"
#include "UiFrameQueue.h"
#include "UiFrameQueueLocal.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One record per control code a pop-up received, kept with its frame so CodesOf can filter by
// sender.
struct Heard {
    HFrame frame;
    uint32_t code;
};

std::vector<Heard> s_heard;         // codes from 70 the pop-ups received
std::vector<uintptr_t> s_broadcasts; // wparams of kUiEvtFrameQueueShow
uint32_t s_mayHide = 1;             // the pop-ups' answer to code 71

// Records codes at or above kFrFirstControlCode. It answers two queries itself and passes every
// message on to FrDefProc.
uintptr_t PopupProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        s_heard.push_back({m->frame, m->code});
    // For the may-hide query, l points to a uint32_t answer. The queue presets it to 1, and the
    // proc overwrites it with the test's chosen answer.
    if (m->code == kUiFrameQueueChildMayHide.code) {
        EXPECT_EQ(1u, *reinterpret_cast<uint32_t*>(l));  // preset
        *reinterpret_cast<uint32_t*>(l) = s_mayHide;
    }
    // For a measure, w points to a FrMeasureRecord, and every pop-up reports a fixed 100 by 50
    // size.
    if (m->code == kFrCodeMeasure.code)
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = {100, 50};
    return FrDefProc(m, w, l);
}

// The wparam is 1 when a child is shown and 0 when it is hidden, as the broadcast tests expect.
void OnShowBroadcast(uint32_t, uintptr_t wparam, uintptr_t) { s_broadcasts.push_back(wparam); }

class UiFrameQueue : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        s_heard.clear();
        s_broadcasts.clear();
        s_mayHide = 1;
        FrRegisterBroadcast(OnShowBroadcast, kUiEvtFrameQueueShow.code);
    }
    // Unregisters before the base teardown, then checks that the queue list is empty and nothing
    // is shown.
    void TearDown() override {
        FrUnregisterBroadcast(OnShowBroadcast, kUiEvtFrameQueueShow.code);
        UiFrameTest::TearDown();
        EXPECT_EQ(0u, UiFrameQueueAt(0)) << "every queue leaves with its frame";
        EXPECT_EQ(0u, UiFrameQueueGetShown());
    }
    // The create record passes the priority to UiFrameQueueProc. The id tells apart queues made in
    // one test.
    static HFrame Queue(int32_t priority, uint32_t style = 0, int32_t id = 1) {
        UiFrameQueueCreateRecord record = {priority};
        return FrCreate(0, style, id, UiFrameQueueProc, uintptr_t(&record), nullptr);
    }
    // A param of uintptr_t(-1) makes the child outside the queue; the default 0 enqueues it at
    // once.
    static HFrame Popup(HFrame queue, int32_t id, uintptr_t param = 0) {
        return UiFrameQueueCreateChild(queue, 0, id, PopupProc, param);
    }
    static uintptr_t Tell(HFrame child, FrNotice<> kind) { return FrNotify(child, kind); }
    // The codes a frame received, as "70 72 ...".
    static std::string CodesOf(HFrame frame) {
        std::string text;
        for (const Heard& h : s_heard)
            if (h.frame == frame)
                text += (text.empty() ? "" : " ") + std::to_string(h.code);
        return text;
    }
    // A queued child holds its stamp in user data, and -1 marks one outside the queue.
    static bool Queued(HFrame child) { return FrGetUserData(child) != uintptr_t(-1); }
};

TEST_F(UiFrameQueue, HigherPriorityShowsFirst) {
    // The blocker takes the screen first, so the later pop-ups have to wait however high their
    // priority.
    HFrame blocker = Popup(Queue(0, 0, 9), 1);
    HFrame low = Queue(1, 0, 1), high = Queue(5, 0, 2);
    HFrame a = Popup(low, 1);   // queued earlier, lower priority
    HFrame b = Popup(high, 1);
    EXPECT_EQ(blocker, UiFrameQueueGetShown());
    EXPECT_FALSE(FrIsShown(a));
    EXPECT_FALSE(FrIsShown(b));

    // Once the blocker goes, the priority-5 queue wins although its child was queued after the
    // priority-1 one. Each child hears code 70 only when it is shown.
    Tell(blocker, kUiFrameQueueDequeueHide);
    EXPECT_EQ(b, UiFrameQueueGetShown());
    EXPECT_TRUE(FrIsShown(b));
    EXPECT_FALSE(FrIsShown(a));
    EXPECT_EQ("70", CodesOf(b));
    EXPECT_EQ("", CodesOf(a));

    Tell(b, kUiFrameQueueDequeueHide);
    EXPECT_EQ(a, UiFrameQueueGetShown());
    EXPECT_TRUE(FrIsShown(a));
    EXPECT_FALSE(FrIsShown(b));
    EXPECT_EQ("70", CodesOf(a));
    FrDestroy(FrGetParent(blocker));
    FrDestroy(low);
    FrDestroy(high);
}

// Priorities compete as their complements compared unsigned: the negative
// ones first (from -1 down), then the others from the highest down.
TEST_F(UiFrameQueue, NegativePriorityGoesBeforeEveryOther) {
    static const int32_t kPriorities[] = {0, 100, -1, 5, INT32_MIN, INT32_MAX};
    // Ranking by the complement, smallest first: -1 gives 0, INT32_MIN gives 0x7FFFFFFF, INT32_MAX
    // gives 0x80000000, then 100, 5 and 0 give 0xFFFFFF9B, 0xFFFFFFFA and 0xFFFFFFFF.
    static const int32_t kShown[] = {-1, INT32_MIN, INT32_MAX, 100, 5, 0};
    HFrame blockerQueue = Queue(0, 0, 99);
    HFrame blocker = Popup(blockerQueue, 1);
    std::vector<HFrame> queues, popups;
    for (int32_t priority : kPriorities) {
        queues.push_back(Queue(priority, 0, int32_t(queues.size()) + 1));
        popups.push_back(Popup(queues.back(), 1));
    }
    // The blocker leaves only after all six are queued, so priority alone sets the order.
    Tell(blocker, kUiFrameQueueDequeueHide);
    for (int32_t priority : kShown) {
        SCOPED_TRACE(priority);
        size_t i = 0;
        while (kPriorities[i] != priority)
            ++i;
        ASSERT_EQ(popups[i], UiFrameQueueGetShown());
        Tell(popups[i], kUiFrameQueueDequeueHide);
    }
    EXPECT_EQ(0u, UiFrameQueueGetShown());
    FrDestroy(blockerQueue);
    for (HFrame q : queues)
        FrDestroy(q);
}

TEST_F(UiFrameQueue, NewQueueGoesBeforeOlderOfItsPriority) {
    // By complement, -5 gives 4 and comes before 7, which comes before both 3s. The newer of the
    // two 3s comes first.
    HFrame older = Queue(3, 0, 1), other = Queue(7, 0, 2), newer = Queue(3, 0, 3), lowest = Queue(-5, 0, 4);
    EXPECT_EQ(lowest, UiFrameQueueAt(0));
    EXPECT_EQ(other, UiFrameQueueAt(1));
    EXPECT_EQ(newer, UiFrameQueueAt(2));
    EXPECT_EQ(older, UiFrameQueueAt(3));
    EXPECT_EQ(0u, UiFrameQueueAt(4));
    // Removing a queue shifts the ones after it up by one index.
    FrDestroy(other);
    EXPECT_EQ(newer, UiFrameQueueAt(1));
    for (HFrame q : {older, newer, lowest})
        FrDestroy(q);
}

// Within one priority the child queued earliest wins, whichever queue it is in.
TEST_F(UiFrameQueue, EqualPrioritiesShowInQueueingOrder) {
    // Priority 9 outranks 3, so the blocker holds the screen while the three children are queued.
    HFrame blocker = Popup(Queue(9, 0, 9), 1);
    HFrame older = Queue(3, 0, 1), newer = Queue(3, 0, 2);
    HFrame first = Popup(older, 1), second = Popup(newer, 1), third = Popup(older, 2);
    Tell(blocker, kUiFrameQueueDequeueHide);
    EXPECT_EQ(first, UiFrameQueueGetShown());
    Tell(first, kUiFrameQueueDequeueHide);
    EXPECT_EQ(second, UiFrameQueueGetShown());
    Tell(second, kUiFrameQueueDequeueHide);
    EXPECT_EQ(third, UiFrameQueueGetShown());
    Tell(third, kUiFrameQueueDequeueHide);
    FrDestroy(FrGetParent(blocker));
    FrDestroy(older);
    FrDestroy(newer);
}

TEST_F(UiFrameQueue, SecondChildWaitsAndTheShownOneHearsOfIt) {
    HFrame queue = Queue(0);
    HFrame a = Popup(queue, 1);
    EXPECT_EQ(a, UiFrameQueueGetShown());
    EXPECT_EQ("70", CodesOf(a));
    HFrame b = Popup(queue, 2);
    EXPECT_EQ(a, UiFrameQueueGetShown());
    // Code 72 tells the shown child that another one has joined behind it.
    EXPECT_EQ("70 72", CodesOf(a));
    EXPECT_EQ("", CodesOf(b));
    EXPECT_FALSE(FrIsShown(b));
    // Only a has a child queued after it, so b answers 0.
    EXPECT_EQ(1u, Tell(a, kUiFrameQueueHasLater));
    EXPECT_EQ(0u, Tell(b, kUiFrameQueueHasLater));

    Tell(a, kUiFrameQueueDequeue);  // without hiding: a stays on screen
    EXPECT_EQ(b, UiFrameQueueGetShown());
    EXPECT_TRUE(FrIsShown(a));
    EXPECT_TRUE(FrIsShown(b));
    EXPECT_FALSE(Queued(a));
    EXPECT_EQ("70", CodesOf(b));
    // Two shows with no hide between them, because a was dequeued without being hidden.
    EXPECT_EQ((std::vector<uintptr_t>{1, 1}), s_broadcasts);
    FrDestroy(queue);
}

TEST_F(UiFrameQueue, UnqueuedChildWaitsForItsEnqueue) {
    HFrame queue = Queue(0);
    // An unqueued child is neither shown nor broadcast until it is enqueued.
    HFrame a = Popup(queue, 1, uintptr_t(-1));
    EXPECT_FALSE(FrIsShown(a));
    EXPECT_FALSE(Queued(a));
    EXPECT_EQ(0u, UiFrameQueueGetShown());
    EXPECT_TRUE(s_broadcasts.empty());

    Tell(a, kUiFrameQueueEnqueue);
    EXPECT_EQ(a, UiFrameQueueGetShown());
    EXPECT_TRUE(FrIsShown(a));
    EXPECT_TRUE(Queued(a));
    EXPECT_EQ("70", CodesOf(a));
    // A second enqueue of the shown child changes nothing.
    uintptr_t stamp = FrGetUserData(a);
    Tell(a, kUiFrameQueueEnqueue);
    // The stamp is unchanged, so the child was not queued a second time.
    EXPECT_EQ(stamp, FrGetUserData(a));
    EXPECT_EQ("70", CodesOf(a));
    FrDestroy(queue);
}

TEST_F(UiFrameQueue, IsShownAnswersOnlyForTheShownChild) {
    HFrame queue = Queue(0);
    HFrame shown = Popup(queue, 1), waiting = Popup(queue, 2), unqueued = Popup(queue, 3, uintptr_t(-1));
    static const struct {
        const char* which;
        int index;
        uintptr_t answer;
    } kCases[] = {{"shown", 0, 1}, {"waiting", 1, 0}, {"unqueued", 2, 0}};
    const HFrame children[] = {shown, waiting, unqueued};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.which);
        EXPECT_EQ(c.answer, Tell(children[c.index], kUiFrameQueueIsShown));
    }
    FrDestroy(queue);
}

TEST_F(UiFrameQueue, HideOnlyKeepsThePlace) {
    HFrame queue = Queue(0);
    HFrame a = Popup(queue, 1), b = Popup(queue, 2);
    // Hide takes a off the screen but keeps it as the shown child, so b stays hidden. IsShown
    // still answers 1 for a, and only a 0 broadcast follows.
    Tell(a, kUiFrameQueueHide);
    EXPECT_FALSE(FrIsShown(a));
    EXPECT_EQ(a, UiFrameQueueGetShown());
    EXPECT_TRUE(Queued(a));
    EXPECT_FALSE(FrIsShown(b));
    EXPECT_EQ(1u, Tell(a, kUiFrameQueueIsShown));
    EXPECT_EQ((std::vector<uintptr_t>{1, 0}), s_broadcasts);
    FrDestroy(queue);
}

TEST_F(UiFrameQueue, BroadcastsEveryShowAndHide) {
    HFrame queue = Queue(0);
    HFrame a = Popup(queue, 1), b = Popup(queue, 2);
    // Each hide broadcasts 0, and each following show broadcasts 1.
    Tell(a, kUiFrameQueueDequeueHide);  // 0 for a, 1 for b
    Tell(b, kUiFrameQueueDequeueHide);  // 0 for b, nothing left
    EXPECT_EQ((std::vector<uintptr_t>{1, 0, 1, 0}), s_broadcasts);
    EXPECT_EQ(0u, UiFrameQueueGetShown());
    FrDestroy(queue);
}

TEST_F(UiFrameQueue, StampsSkipMinusOneAndRestartAtZero) {
    HFrame queue = Queue(0);
    // A queue made with no other queue alive resets the stamp count to 0, and each new child gets
    // the next count.
    EXPECT_EQ(0u, UiFrameQueueGetStamp());  // the first queue starts the count
    HFrame first = Popup(queue, 1);
    EXPECT_EQ(1u, FrGetUserData(first));
    UiFrameQueueSetStamp(0xFFFFFFFDu);
    // From 0xFFFFFFFD the count goes to 0xFFFFFFFE, skips 0xFFFFFFFF and wraps to 0, then 1.
    static const uintptr_t kStamps[] = {0xFFFFFFFEu, 0, 1};
    int32_t id = 2;
    for (uintptr_t stamp : kStamps) {
        SCOPED_TRACE(stamp);
        HFrame child = Popup(queue, id++);
        EXPECT_EQ(stamp, FrGetUserData(child));
    }
    // A queue made while another exists keeps the count.
    HFrame second = Queue(0, 0, 2);
    EXPECT_EQ(1u, UiFrameQueueGetStamp());
    FrDestroy(second);
    FrDestroy(queue);
    // This queue is again the only one, so the count resets. Its handle is found by its default
    // id, 1.
    Queue(0);
    EXPECT_EQ(0u, UiFrameQueueGetStamp());
    FrDestroy(FrGetChild(0, 1));
}

TEST_F(UiFrameQueue, CloseRequest) {
    // A hidden child is destroyed without being asked.
    HFrame queue = Queue(0);
    HFrame a = Popup(queue, 1), b = Popup(queue, 2);
    // The wparam is the id of the child to close. b is hidden, so it is destroyed without being
    // asked.
    FrSend(queue, kUiFrameQueueClose, 2);
    EXPECT_FALSE(FrIsValid(b));
    EXPECT_EQ(a, UiFrameQueueGetShown());

    // A shown child out of the queue is not the queue's to close.
    Tell(a, kUiFrameQueueDequeue);
    s_heard.clear();
    // a is out of the queue, so the close neither asks it nor destroys it.
    FrSend(queue, kUiFrameQueueClose, 1);
    EXPECT_TRUE(FrIsValid(a));
    EXPECT_TRUE(FrIsShown(a));
    EXPECT_EQ("", CodesOf(a));
    FrDestroy(queue);

    // A shown and queued child is asked, and leaves the queue whatever it
    // answers; it leaves the screen only when it agrees.
    static const struct {
        uint32_t answer;
        bool stillVisible;
    } kCases[] = {{1, false}, {0, true}, {7, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.answer);
        queue = Queue(0);
        a = Popup(queue, 1);
        b = Popup(queue, 2);
        s_heard.clear();
        s_mayHide = c.answer;
        FrSend(queue, kUiFrameQueueClose, 1);
        // Code 71 is the may-hide question. PopupProc has already checked that it was preset to 1.
        EXPECT_EQ("71", CodesOf(a));
        EXPECT_TRUE(FrIsValid(a));
        EXPECT_FALSE(Queued(a));
        EXPECT_EQ(c.stillVisible, FrIsShown(a) != 0);
        EXPECT_EQ(b, UiFrameQueueGetShown());
        EXPECT_TRUE(FrIsShown(b));
        FrDestroy(queue);
    }
}

TEST_F(UiFrameQueue, DestroyedChildLeavesTheQueue) {
    HFrame queue = Queue(0);
    HFrame a = Popup(queue, 1), b = Popup(queue, 2);
    FrDestroy(a);
    // Destroying the shown child puts the next queued child on screen, and the queue stays.
    EXPECT_EQ(b, UiFrameQueueGetShown());
    EXPECT_TRUE(FrIsValid(queue));
    EXPECT_EQ(b, FrSend(queue, kUiFrameQueueGetChild, 2));
    // DestroyAll removes every child but keeps the queue itself.
    FrSend(queue, kUiFrameQueueDestroyAll);
    EXPECT_FALSE(FrIsValid(b));
    EXPECT_TRUE(FrIsValid(queue));
    EXPECT_EQ(0u, UiFrameQueueGetShown());
    FrDestroy(queue);
}

TEST_F(UiFrameQueue, SelfDestroyingQueueGoesWithItsLastChild) {
    // With this style the queue destroys itself with its last child and leaves the queue list.
    HFrame queue = Queue(0, kUiFrameQueueStyleSelfDestroy);
    HFrame a = Popup(queue, 1), b = Popup(queue, 2);
    FrDestroy(a);
    EXPECT_TRUE(FrIsValid(queue));
    FrDestroy(b);
    EXPECT_FALSE(FrIsValid(queue));
    EXPECT_EQ(0u, UiFrameQueueAt(0));
}

// The shown child goes with its queue; another queue's pop-up takes its place.
TEST_F(UiFrameQueue, DestroyedQueueHandsOverTheScreen) {
    // Priority 5 outranks 0, so a is shown first.
    HFrame first = Queue(5, 0, 1), second = Queue(0, 0, 2);
    HFrame a = Popup(first, 1), b = Popup(second, 1);
    EXPECT_EQ(a, UiFrameQueueGetShown());
    FrDestroy(first);
    EXPECT_EQ(b, UiFrameQueueGetShown());
    EXPECT_TRUE(FrIsShown(b));
    FrDestroy(second);
}

}  // namespace
