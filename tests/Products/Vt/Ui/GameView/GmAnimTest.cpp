#include "GmSocialTestSupport.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "GmAnim.h"
#include "GmViewDev.h"
#include "GmViewLocal.h"
#include "PrLocal.h"
#include <string>

// The animation monitor as the game view makes it and the agent views'
// reports reach it.
namespace {

using namespace GmSocialTest;

// A stand-in game view: the developer events, nothing else.
uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (GmViewOnDevEvent(m->frame, m->code, w))
        return 0;
    return FrDefProc(m, w, l);
}

class GmAnim : public GmTextControls {
protected:
    HFrame view = 0;

    void SetUp() override {
        GmTextControls::SetUp();
        // The monitor's close box asks whether the player turned closing off.
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        view = FrCreate(parent, 0, 6, ViewProc, 0, nullptr);
        FrSetRect(view, {0, 0}, {1000, 700});
        FrRegisterBroadcast(view, kGmAnimEvtReport.code);
    }
    void TearDown() override {
        FrDestroy(view);
        GmTextControls::TearDown();
        PrResetForTest();
    }
    HFrame Monitor() const { return FrGetChild(view, 0); }
    static void Report(uint32_t agent, const wchar_t* animation, const wchar_t* name = L"Gwen") {
        const GmAnimReport report = {agent, TextEncodeStringArgs(8, 7, name, 0),
                                     TextEncodeStringArgs(8, 7, L"Idle", 0), TextEncodeStringArgs(8, 7, animation, 0)};
        FrBroadcast(kGmAnimEvtReport, &report);
        FrLayoutAll();
    }
    static void Gone(uint32_t agent) {
        FrBroadcast(kGmAnimEvtGone.code, agent, 0);
        FrLayoutAll();
    }
    Words AnimationOf(uint32_t agent) const {
        return SourceOf(FrGetChild(GmAnimGetRow(Monitor(), agent), kGmAnimRowAnimation), 70);
    }
};

// The first report makes the monitor with one row and shows it; another
// report of the same agent only refreshes that row.
TEST_F(GmAnim, FirstReportMakesAndShowsTheMonitor) {
    EXPECT_FALSE(Monitor());
    Report(7, L"Walk");
    ASSERT_TRUE(Monitor());
    EXPECT_TRUE(FrIsShown(Monitor()));
    HFrame row = GmAnimGetRow(Monitor(), 7);
    ASSERT_TRUE(row);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(4, 1, 7u, 0)), SourceOf(FrGetChild(row, kGmAnimRowAgent), 70));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, L"Gwen", 0)),
              SourceOf(FrGetChild(row, kGmAnimRowName), kCtlTextMlGetSource.code));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, L"Walk", 0)), AnimationOf(7));
    HFrame monitor = Monitor();
    Report(7, L"Run");
    EXPECT_EQ(monitor, Monitor());
    EXPECT_EQ(row, GmAnimGetRow(Monitor(), 7));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, L"Run", 0)), AnimationOf(7));
}

// The last agent going hides the monitor; a new agent shows it again, but
// a report of an agent it lists does not undo the player's closing.
TEST_F(GmAnim, ShowsWhileItHasRows) {
    Report(7, L"Walk");
    Report(9, L"Sit");
    Gone(7);
    EXPECT_FALSE(GmAnimGetRow(Monitor(), 7));
    EXPECT_TRUE(FrIsShown(Monitor()));
    Gone(8);  // never listed
    EXPECT_TRUE(FrIsShown(Monitor()));
    Gone(9);
    EXPECT_FALSE(FrIsShown(Monitor()));
    Report(9, L"Stand");
    EXPECT_TRUE(FrIsShown(Monitor()));

    EXPECT_EQ(0, FrClose(Monitor()));  // closing only hides
    ASSERT_TRUE(FrIsValid(Monitor()));
    EXPECT_FALSE(FrIsShown(Monitor()));
    Report(9, L"Wave");
    EXPECT_FALSE(FrIsShown(Monitor()));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, L"Wave", 0)), AnimationOf(9));
    Report(10, L"Jump");
    EXPECT_TRUE(FrIsShown(Monitor()));
}

// A row keeps the tallest height it has had.
TEST_F(GmAnim, RowNeverGetsShorter) {
    Report(7, L"Walk");
    HFrame row = GmAnimGetRow(Monitor(), 7);
    Vec2 one = {0, 0};
    FrMeasure(&one, row, {400, 0});
    ASSERT_GT(one.y, 0.0f);
    // A name long enough to wrap in its column makes the row taller...
    Report(7, L"Walk", L"Gwen of the very long name that wraps over several lines of its narrow column");
    for (int i = 0; i < 3; ++i)
        TextCacheTick(16);
    Vec2 tall = {0, 0};
    FrMeasure(&tall, row, {400, 0});
    EXPECT_GT(tall.y, one.y);
    // ...and a short one again leaves it as tall.
    Report(7, L"Walk");
    for (int i = 0; i < 3; ++i)
        TextCacheTick(16);
    Vec2 after = {0, 0};
    FrMeasure(&after, row, {400, 0});
    EXPECT_EQ(tall.y, after.y);
}

}  // namespace
