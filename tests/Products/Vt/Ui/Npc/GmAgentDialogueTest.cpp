#include "AtFixture.h"
#include "ChCli.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "GmAgentDialogue.h"
#include "GmViewLocal.h"
#include "LogLines.h"
#include "UiFrameQueue.h"
#include "UiFrameTest.h"
#include <string>
#include <vector>

// Balloons in a stand-in game view's two dialogue queues, on the label
// texts; the clock, the sound and the portrait are doubles.
namespace {

using CtlTest::kLeft;
using CtlTest::kLeftBit;

// The clock double returns this value in milliseconds; tests raise it to place one balloon's
// arrival after another's.
uint32_t s_nowMs = 0;
// Counts plays of file 175322 only; any other file adds false, which is 0.
uint32_t s_sounds = 0;
// Only when set does Portrait make a child; otherwise it returns 0 and balloons have no portrait.
bool s_portraits = false;

using Words = std::u16string;
// Copies a zero-terminated 16-bit string; a null pointer fails the loop test at once and gives an
// empty string.
Words WordsOf(const uint16_t* text) {
    Words out;
    for (; text && *text; ++text)
        out.push_back(char16_t(*text));
    return out;
}

// Texts travel encoded: compared word for word with the encoding of what
// the test said.
struct ChatLine {
    // Channel 11 is what the tests expect for agent lines.
    uint32_t channel;
    Words message, speaker;
    // shown is the event's reserved field: the tests read 1 when a balloon was made and 0 when its
    // queue was hidden.
    uint32_t agent, shown;
};
std::vector<ChatLine> s_lines;

// The portrait stand-in: a plain child 2 the layout places.
HFrame Portrait(HFrame balloon, uint32_t) {
    // Child id kGmBalloonChildPortrait is where the layout and the tests look for the portrait.
    return s_portraits ? FrCreate(balloon, 0x300, kGmBalloonChildPortrait, FrDefProc, 0, nullptr) : 0;
}
// The order is clock, sound, portrait, as GmAgentDialogueServices is filled.
const GmAgentDialogueServices kDoubles = {[] { return s_nowMs; }, [](uint32_t file) { s_sounds += file == 175322; },
                                          Portrait};

uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // A true result means the view handled the event, so the default handler is skipped.
    if (GmViewOnEvent(m->frame, m->code, w))
        return 0;
    return FrDefProc(m, w, l);
}

// Hears the chat lines the balloons and the view write.
uintptr_t ChatProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kChCliEventAgentLine.code) {
        auto* e = reinterpret_cast<const ChCliAgentLineEvent*>(w);
        // The tag field is read as 16-bit text for the speaker's name.
        s_lines.push_back({e->channel, WordsOf(e->text), WordsOf(reinterpret_cast<const uint16_t*>(e->tag)),
                           e->agent, e->reserved});
        return 0;
    }
    return FrDefProc(m, w, l);
}

class GmBalloon : public AtLabels {
protected:
    HFrame view = 0, chat = 0, queue1 = 0, queue2 = 0;
    GmViewServices services{};

    void SetUp() override {
        texts[823] = L"Announcement";
        AtLabels::SetUp();
        s_nowMs = 0;
        s_sounds = 0;
        s_portraits = false;
        s_lines.clear();
        // Installed before the view exists so the first speech event already uses the doubles.
        GmAgentDialogueSetServices(&kDoubles);
        // Copies the view's services, silences caption and shortcut, and installs the copy; it is
        // a member so it stays alive until TearDown clears it.
        services = *GmViewGetServices();
        services.setCaption = [](HFrame, uint32_t) {};
        services.setShortcut = [](HFrame, uint32_t) {};
        GmViewSetServices(&services);
        view = FrCreate(parent, 0, 6, ViewProc, 0, nullptr);
        FrSetRect(view, {0, 0}, {1280, 800});
        GmViewRegisterEvents(view);
        // Both queues take the same record by address, so they share priority 3.
        const UiFrameQueueCreateRecord priority = {3};
        // Child ids 92 and 93 are the queues Say picks between: side 1 uses 92, any other side 93.
        queue1 = FrCreate(view, 0, 92, UiFrameQueueProc, uintptr_t(&priority), L"NpcDialogue1");
        queue2 = FrCreate(view, 0, 93, UiFrameQueueProc, uintptr_t(&priority), L"NpcDialogue2");
        for (HFrame q : {queue1, queue2})
            FrSetRect(q, {300, 300}, {600, 200});
        chat = FrCreate(parent, 0, 7, ChatProc, 0, nullptr);
        // Without this registration ChatProc would never see the broadcast lines.
        FrRegisterBroadcast(chat, kChCliEventAgentLine.code);
    }
    void TearDown() override {
        // Frames go first, while the view services are still installed; the services are cleared
        // after.
        FrDestroyChildren(parent);
        for (uint32_t id : {92u, 93u})
            GmViewSetChildHidden(0, id, 1, kGmHidePlacement);
        GmViewSetServices(nullptr);
        GmAgentDialogueSetServices(nullptr);
        AtLabels::TearDown();
    }
    // A line as the character client broadcasts it; answers the balloon.
    HFrame Say(uint32_t agent, const std::wstring& text, uint32_t ms = 0, uint32_t side = 1) {
        // Speaker and text go out as encoded literals, the form the balloon decodes.
        const ChCliSpeechEvent e = {agent, reinterpret_cast<const wchar_t*>(Literal(L"Speaker")),
                                    reinterpret_cast<const wchar_t*>(Literal(text.c_str())), ms, side};
        FrBroadcast(kChCliEventSpeech.code, uintptr_t(&e), 0);
        // Decode runs before layout so the balloon's texts are in place when it is measured.
        Decode();
        FrLayoutAll();
        // The balloon's child id is the agent id; 0 comes back when no balloon was made.
        return FrGetChild(side == 1 ? queue1 : queue2, int32_t(agent));
    }
    // The queue shows one frame at a time, so comparing with it tells which balloon is up.
    static bool Showing(HFrame balloon) { return UiFrameQueueGetShown() == balloon; }
    static Words Said(const wchar_t* text) { return WordsOf(Literal(text)); }
};

}  // namespace

// 40 characters: 0.075 x 40 + 1 = 4 s of reading, a 5 s timer when nothing
// else waits, then a 1 s fade out before the next one shows.
TEST_F(GmBalloon, ReadingTimeSetsTheTimer) {
    HFrame a = Say(21, std::wstring(40, L'a'));
    ASSERT_TRUE(a);
    EXPECT_TRUE(Showing(a));
    // 4.95 s is just inside the 5 s timer.
    FrTimerRun(4.95f);
    EXPECT_TRUE(Showing(a)) << "still on screen just before 5 s";
    // 0.1 s more reaches 5.05 s, past the timer.
    FrTimerRun(0.1f);
    EXPECT_FALSE(Showing(a)) << "the queue was told it is done";
    EXPECT_EQ(1u, s_sounds);
    ASSERT_EQ(1u, s_lines.size());
    EXPECT_EQ(11u, s_lines[0].channel);
    EXPECT_EQ(Said(std::wstring(40, L'a').c_str()), s_lines[0].message);
    EXPECT_EQ(Said(L"Speaker"), s_lines[0].speaker);
    EXPECT_EQ(21u, s_lines[0].agent);
    // 1 here because this line did get a balloon.
    EXPECT_EQ(1u, s_lines[0].shown);
}

// Shown while another already waits: a time over 4 s runs 4 s.
TEST_F(GmBalloon, AnotherWaitingCapsTheTimeAtFourSeconds) {
    HFrame a = Say(21, L"short", 2000);
    HFrame b = Say(22, L"long", 10000);
    HFrame c = Say(23, L"third", 2000);
    EXPECT_TRUE(Showing(a));
    // a was shown with nothing waiting, so its 2 s runs 3 s; its display is under 4 s, so the
    // later arrivals do not cut it short.
    FrTimerRun(3.05f);  // a's 2 + 1 s, untouched by the others arriving
    ASSERT_TRUE(Showing(b));
    // b's 10 s is capped at 4 s because c waits: at 3.95 s b is still shown and at 4.05 s c is.
    FrTimerRun(3.95f);
    EXPECT_TRUE(Showing(b));
    FrTimerRun(0.1f);
    EXPECT_TRUE(Showing(c));
}

// When another arrives: shown 4 s or more ends at once; 1.5 s of 10 s
// ends 2.5 s later.
TEST_F(GmBalloon, ArrivalMakesTheShownBalloonYield) {
    static const struct {
        uint32_t shownMs;
        float left;
    } kCases[] = {{4000, 0}, {6000, 0}, {1500, 2.5f}, {3000, 1.0f}};
    // A fresh agent id for every balloon keeps the child ids from clashing across cases.
    uint32_t agent = 30;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shownMs);
        // The clock is reset each case so the shown time is measured from the same start.
        s_nowMs = 100000;
        HFrame a = Say(agent++, L"long", 10000);
        ASSERT_TRUE(Showing(a));
        s_nowMs += c.shownMs;
        HFrame b = Say(agent++, L"next", 2000);
        if (c.left == 0) {
            EXPECT_TRUE(Showing(b)) << "ended at once";
        } else {
            FrTimerRun(c.left - 0.05f);
            EXPECT_TRUE(Showing(a));
            FrTimerRun(0.1f);
            EXPECT_TRUE(Showing(b));
        }
        // Empties queue1 so the next case's first balloon is shown at once.
        FrDestroyChildren(queue1);
        Decode();
    }
}

TEST_F(GmBalloon, SideChoosesTheQueueAndThePortraitEdge) {
    s_portraits = true;
    HFrame left = Say(21, L"left", 2000, 1);
    // Side 0 goes to the second queue and puts the portrait on the right edge.
    HFrame right = Say(22, L"right", 2000, 0);
    ASSERT_TRUE(left);
    ASSERT_TRUE(right);
    EXPECT_EQ(queue1, FrGetParent(left));
    EXPECT_EQ(queue2, FrGetParent(right));
    FrLayoutAll();
    for (HFrame balloon : {left, right}) {
        HFrame portrait = FrGetChild(balloon, kGmBalloonChildPortrait);
        ASSERT_TRUE(portrait);
        Vec2 at{}, size{}, within{};
        FrGetPlacementInfo(portrait, &at, &size, &within, nullptr);
        // The portrait is a 70 by 70 square.
        EXPECT_FLOAT_EQ(70.0f, size.x);
        EXPECT_FLOAT_EQ(70.0f, size.y);
        EXPECT_FLOAT_EQ(within.y, at.y + size.y) << "against the top edge";
        if (balloon == left)
            EXPECT_FLOAT_EQ(0.0f, at.x);
        else
            EXPECT_FLOAT_EQ(within.x, at.x + size.x);
        // The texts sit beside the portrait, 4 units away.
        Vec2 textAt{}, textSize{};
        // 74 is the 70-unit portrait plus the 4-unit gap.
        FrGetPlacementInfo(FrGetChild(balloon, kGmBalloonChildSpeaker), &textAt, &textSize, nullptr, nullptr);
        if (balloon == left)
            EXPECT_FLOAT_EQ(74.0f, textAt.x);
        else
            EXPECT_FLOAT_EQ(within.x - 74.0f, textAt.x + textSize.x);
    }
}

TEST_F(GmBalloon, DoubleClickRemovesSingleClickDoesNothing) {
    HFrame a = Say(21, L"click me", 2000);
    ASSERT_TRUE(Showing(a));
    const FrRect r = FrGetRecord(a)->rect.frame;
    const Vec2 inside = {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
    // A single click on the next lines leaves the balloon; the same press marked as a double click
    // removes it.
    FrSetAlpha(a, 1.0f);  // where its fade-in ends: an unseen frame takes no clicks
    FrLayoutAll();
    Move(inside);
    Down(kLeft, inside, kLeftBit);
    Up(kLeft, inside, 0);
    EXPECT_TRUE(FrIsValid(a));
    Down(kLeft, inside, kLeftBit, 1);
    Up(kLeft, inside, 0);
    EXPECT_FALSE(FrIsValid(a));
    static const struct {
        uint32_t button, dbl;
        bool over, removes;
    } kRule[] = {{0, 1, true, true}, {0, 0, true, false}, {1, 1, true, false}, {0, 1, false, false}};
    for (const auto& c : kRule) {
        SCOPED_TRACE(testing::Message() << c.button << " " << c.dbl << " " << c.over);
        EXPECT_EQ(c.removes, GmAgentDialogueIsDismissClick(c.button, c.dbl, c.over));
    }
}

// A hidden queue makes no balloon; the chat still gets the line, as not
// shown.
TEST_F(GmBalloon, SuppressedQueueKeepsOnlyTheChatLine) {
    // Hides queue 92, the queue that side 1 uses.
    GmViewSetChildHidden(view, 92, 0, kGmHidePlacement);
    EXPECT_FALSE(Say(21, L"unseen", 2000, 1));
    EXPECT_EQ(0u, FrGetChildByOrder(queue1, kFrFirstChild, 0));
    ASSERT_EQ(1u, s_lines.size());
    EXPECT_EQ(11u, s_lines[0].channel);
    EXPECT_EQ(Said(L"unseen"), s_lines[0].message);
    EXPECT_EQ(Said(L"Speaker"), s_lines[0].speaker);
    EXPECT_EQ(21u, s_lines[0].agent);
    // 0 because no balloon was shown, and no sound played either.
    EXPECT_EQ(0u, s_lines[0].shown);
    EXPECT_EQ(0u, s_sounds);
}

TEST_F(GmBalloon, LineThatDoesNotDecodeIsRefused) {
    // Collects log output so the refusal can be counted.
    LogLines log;
    const uint16_t broken[] = {0x7, 0};  // an argument code with no string before it
    const ChCliSpeechEvent e = {21, reinterpret_cast<const wchar_t*>(Literal(L"Speaker")),
                                reinterpret_cast<const wchar_t*>(broken), 0, 1};
    FrBroadcast(kChCliEventSpeech.code, uintptr_t(&e), 0);
    // A line that fails to decode makes neither a balloon nor a chat line.
    EXPECT_EQ(0u, FrGetChildByOrder(queue1, kFrFirstChild, 0));
    EXPECT_TRUE(s_lines.empty());
    EXPECT_EQ(1, log.Count(L"GmViewOnEvent(): a line of agent 21 that does not decode", 2));
}

TEST(GmBalloonTiming, ShowAndYieldSeconds) {
    static const struct {
        float display;
        bool waits;
        float timer;
    } kShow[] = {{4.0f, false, 5.0f}, {10.0f, false, 11.0f}, {10.0f, true, 4.0f}, {3.0f, true, 4.0f}, {4.0f, true, 5.0f}};
    for (const auto& c : kShow) {
        SCOPED_TRACE(testing::Message() << c.display << " " << c.waits);
        EXPECT_FLOAT_EQ(c.timer, GmAgentDialogueShowSeconds(c.display, c.waits));
    }
    EXPECT_FLOAT_EQ(2.5f, GmAgentDialogueYieldSeconds(10.0f, 1.5f));
    EXPECT_FLOAT_EQ(0.0f, GmAgentDialogueYieldSeconds(10.0f, 4.0f));
    // A negative result leaves the shown balloon on its own timer.
    EXPECT_LT(GmAgentDialogueYieldSeconds(3.0f, 1.0f), 0.0f) << "a short time runs on";
}

// The view closes and reopens the window: the newest text replaces the old.
TEST_F(GmBalloon, SecondAnnouncementReopensWithTheNewText) {
    const std::wstring first = L"Gates open at dawn", second = L"Gates stay shut";
    FrBroadcast(kChCliEventAccountNotice.code, uintptr_t(Literal(first.c_str())), 0);
    // The announcement window is registry child kGmViewChildRegistryFirst + 7 of the view.
    HFrame one = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 7));
    ASSERT_TRUE(one);
    FrBroadcast(kChCliEventAccountNotice.code, uintptr_t(Literal(second.c_str())), 0);
    HFrame two = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 7));
    ASSERT_TRUE(two);
    // The second notice destroys the first window instead of editing it.
    EXPECT_FALSE(FrIsValid(one));
    Decode();
    Array<wchar_t> text;
    // Child 0 of the window is a view whose content holds the announcement text.
    CtlTextMlGetText(CtlViewGetContent(FrGetChild(two, 0)), &text);
    EXPECT_EQ(second, std::wstring(text.Data()));
}

using GmBalloonDeathTest = UiFrameTest;

TEST_F(GmBalloonDeathTest, AnnouncementWithoutText) {
    // With no text record in the create data, creation aborts with a message naming
    // GmAnnouncement.
    EXPECT_DEATH(FrCreate(0, 0x20, 25, GmAnnouncementProc, 0, nullptr), "GmAnnouncement");
}
