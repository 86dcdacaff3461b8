/*
 * Checks the connection indicator with a recorder in place of its download services. The test sets
 * the remainder and busy values, the recorder logs each start and stop call as a string, and the
 * rate, ping and block callbacks return fixed values. SetUp saves the services in force, swaps in
 * the recorder, grants the loading-indicator permission and then creates the frame. TearDown
 * destroys the frame, toggles the permission and puts the saved services back. Time passes through
 * broadcast time-step messages, and "lit" means the indicator's first child is shown.
 */
#include "UiConnIndicator.h"
#include "UiAllStrings.h"
#include "FrLocal.h"
#include "FrTime.h"
#include "FrTip.h"
#include <string>
#include <vector>

namespace {

struct Download {
    static inline uint32_t remainder, busy;
    static inline std::vector<std::string> calls;
    static const UiConnIndicatorServices& Services() {
        // The entries run: remainder, busy, start(list, priority), stop, current and average rate,
        // a fixed 60, and a 24-byte block filled with zeros.
        static const UiConnIndicatorServices kRecorder = {
            [] { return remainder; },
            [] { return busy; },
            [](uint32_t list, uint32_t priority) {
                calls.push_back("start " + std::to_string(list) + " " + std::to_string(priority));
            },
            [] { calls.push_back("stop"); },
            [](uint32_t* current, uint32_t* average) { *current = 300, *average = 200; },
            [] { return 60u; },
            [](uint8_t out[24]) { memset(out, 0, 24); },
        };
        return kRecorder;
    }
};

class UiConnIndicatorTest : public UiTest::UiAllTexts {
protected:
    UiConnIndicatorServices saved{};
    HFrame indicator = 0;

    void SetUp() override {
        texts = {{47357, L"%num1% fps"}, {47339, L"ping %num1%"}, {47336, L"%num1% KB"}};
        UiAllTexts::SetUp();
        // These statics outlive a test, so each SetUp clears them before the recorder is
        // installed.
        Download::remainder = Download::busy = 0;
        Download::calls.clear();
        saved = *UiConnIndicatorGetServices();
        *UiConnIndicatorGetServices() = Download::Services();
        UiSetLoadingIndicator(1);
        indicator = FrCreate(parent, 0, 3, UiConnIndicatorProc, 0, L"DnStat");
    }
    void TearDown() override {
        FrDestroy(indicator);
        UiSetLoadingIndicator(0);  // a list still running stops with it
        // Granted again so the permission is left as SetUp set it.
        UiSetLoadingIndicator(1);
        *UiConnIndicatorGetServices() = saved;
        UiAllTexts::TearDown();
    }
    static void Step(float seconds) {
        FrTimeStepRecord step = {seconds, seconds, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    }
    bool Lit() const { return FrIsShown(FrGetChild(indicator, 0)) != 0; }
};

// A busy download starts the indicator's list and shows it; it stays up
// three seconds after the remainder last changed, then goes and stops the
// list.
TEST_F(UiConnIndicatorTest, ShowsWhileTheDownloadRunsAndThreeSecondsAfter) {
    EXPECT_TRUE(FrHasTip(indicator)) << "the frame rate and ping from the start";
    Step(0.1f);
    EXPECT_FALSE(Lit());
    EXPECT_TRUE(Download::calls.empty());
    Download::busy = 1;
    Download::remainder = 500000;
    Step(0.1f);
    EXPECT_TRUE(Lit());
    EXPECT_EQ((std::vector<std::string>{"start 0 0"}), Download::calls);
    Download::busy = 0;
    Download::remainder = 200000;
    // The remainder changed at this step, so timing restarts here: after 2.9 s it is still under
    // three seconds, and 0.2 s more makes 3.1 s, which hides it and logs the stop.
    Step(2.0f);
    EXPECT_TRUE(Lit()) << "the remainder changed";
    Step(2.9f);
    EXPECT_TRUE(Lit());
    Step(0.2f);
    EXPECT_FALSE(Lit()) << "three seconds without a change";
    EXPECT_EQ((std::vector<std::string>{"start 0 0", "stop"}), Download::calls);
}

// While the loading screen is up the indicator may not show: taking the
// permission stops the running list at once.
TEST_F(UiConnIndicatorTest, TakingThePermissionStopsTheList) {
    Download::busy = 1;
    Download::remainder = 1000;
    Step(0.1f);
    ASSERT_TRUE(Lit());
    UiSetLoadingIndicator(0);
    EXPECT_EQ((std::vector<std::string>{"start 0 0", "stop"}), Download::calls);
    Step(0.1f);
    EXPECT_FALSE(Lit());
    // A hidden indicator whose list already stopped must not log another stop on later steps.
    EXPECT_EQ(2u, Download::calls.size()) << "no second stop";
}

}  // namespace
