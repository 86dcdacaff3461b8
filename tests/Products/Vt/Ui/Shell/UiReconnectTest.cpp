/*
 * Tests the reconnect dialog built by UiReconnectDialogProc, driving it with timed frame
 * broadcasts and reading its children back. A countdown keeps the Yes child disabled and shows a
 * timer text that changes only on whole seconds. When the countdown runs out, the timer child is
 * removed and Yes is enabled. The fixture shares its sets vector with TimerWatch through s_sets,
 * from SetUp until TearDown, so tests can count how often the timer's text was set. Dialog builds
 * the dialog and Step advances time, and each of them ticks the text cache after its work.
 */
#include "UiReconnect.h"
#include "UiAllStrings.h"
#include "UiFrameTest.h"
#include "UiRootLocal.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrTime.h"
#include "FrLocal.h"
#include <string>
#include <vector>

namespace {

using namespace UiTest;

// Every text the timer was given after its creation.
std::vector<std::wstring>* s_sets = nullptr;

// Fills an array with the frame's shown text and copies it up to its terminator, then frees the
// array; an empty array gives an empty string.
std::wstring Display(HFrame text) {
    Array<wchar_t> shown;
    FrSend(text, kCtlTextGetDisplay, {}, &shown);
    std::wstring out = shown.Count() ? std::wstring(&shown[0]) : std::wstring();
    shown.Free();
    return out;
}

// Appends one entry for each set-encoded message, so the vector's size counts the sets. Every
// message still goes on to the default handler.
uintptr_t TimerWatch(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlTextSetEncoded.code && s_sets)
        s_sets->push_back(std::to_wstring(s_sets->size()));
    return FrDefProc(m, w, l);
}

class UiReconnect : public UiAllTexts {
protected:
    std::vector<std::wstring> sets;
    void SetUp() override {
        texts = {{1130, L"%str1%:%str2%"}, {47343, L"Lost"}};
        UiAllTexts::SetUp();
        // Pointed here only after the base setup, and cleared before the base teardown, so
        // TimerWatch never writes into a vector that is gone.
        s_sets = &sets;
    }
    void TearDown() override {
        s_sets = nullptr;
        UiAllTexts::TearDown();
    }
    HFrame Dialog(uint32_t countdown) {
        // The record lives on this stack frame and is passed to creation by its address.
        UiReconnectRecord record = {countdown, TextEncodeString(47343)};
        HFrame d = FrCreate(parent, 0x20, 9, UiReconnectDialogProc, uintptr_t(&record), nullptr);
        TextCacheTick(32);
        return d;
    }
    static void Step(float seconds) {
        // The same number of seconds fills both time fields of the step.
        FrTimeStepRecord step = {seconds, seconds, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
        TextCacheTick(32);
    }
};

TEST_F(UiReconnect, CountdownHoldsYesForThreeSeconds) {
    HFrame d = Dialog(1);
    HFrame yes = FrGetChild(d, kUiReconnectYes);
    HFrame timer = FrGetChild(d, kUiReconnectTimer);
    ASSERT_TRUE(timer);
    FrAddHandler(timer, TimerWatch, 0);
    EXPECT_FALSE(FrIsEnabled(yes));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(d, kUiReconnectNo)));
    EXPECT_EQ(L"00:03", Display(timer));
    // Steps of a quarter second: the text changes on the whole seconds only.
    struct Expect {
        int step;  // after this many steps
        const wchar_t* shown;
        size_t sets;
    };
    // Four quarter-second steps make one second: after steps 1 to 3 the text still shows 00:03
    // with no sets, and step 4 brings 00:02 and the first set.
    static const Expect kExpect[] = {
        {1, L"00:03", 0}, {3, L"00:03", 0}, {4, L"00:02", 1}, {7, L"00:02", 1}, {8, L"00:01", 2}, {11, L"00:01", 2},
    };
    int done = 0;
    for (const Expect& e : kExpect) {
        SCOPED_TRACE(e.step);
        for (; done < e.step; ++done)
            Step(0.25f);
        EXPECT_EQ(e.shown, Display(timer));
        EXPECT_EQ(e.sets, sets.size());
        EXPECT_FALSE(FrIsEnabled(yes));
    }
    // The twelfth step completes the third second, so the timer is gone and Yes becomes enabled.
    Step(0.25f);
    EXPECT_FALSE(FrGetChild(d, kUiReconnectTimer));
    EXPECT_TRUE(FrIsEnabled(yes));
    // Later steps change nothing.
    Step(5.0f);
    EXPECT_TRUE(FrIsEnabled(yes));
    EXPECT_FALSE(FrGetChild(d, kUiReconnectTimer));
}

TEST_F(UiReconnect, OneLongStepEndsTheCountdown) {
    HFrame d = Dialog(1);
    // A single step longer than the whole countdown also finishes it.
    Step(3.5f);
    EXPECT_FALSE(FrGetChild(d, kUiReconnectTimer));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(d, kUiReconnectYes)));
}

TEST_F(UiReconnect, WithoutCountdownYesIsReady) {
    HFrame d = Dialog(0);
    EXPECT_TRUE(FrIsEnabled(FrGetChild(d, kUiReconnectYes)));
    EXPECT_FALSE(FrGetChild(d, kUiReconnectTimer));
    EXPECT_TRUE(FrGetRecord(d)->style & 0x10);
    static const int32_t kChildren[] = {kUiReconnectIcon, kUiReconnectMessage, kUiReconnectYes, kUiReconnectNo};
    for (int32_t id : kChildren) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(FrGetChild(d, id));
    }
    EXPECT_EQ(L"Lost", Display(FrGetChild(d, kUiReconnectMessage)));
}

TEST_F(UiReconnect, AnswersGoToTheParentAndTheDialogStays) {
    static const struct {
        int32_t child;
        uint32_t notification, heard;
    } kCases[] = {{kUiReconnectYes, 6, 6}, {kUiReconnectNo, 6, 7}, {kUiReconnectYes, 8, 0}, {kUiReconnectNo, 7, 0}};
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << "child " << c.child << " notification " << c.notification);
        HFrame d = Dialog(0);
        notes.clear();
        FrNotifyParent(FrGetChild(d, c.child), c.notification, 0, 0);
        std::vector<uint32_t> heard;
        for (const Note& n : notes)
            if (n.frame == d && n.code >= 6)
                heard.push_back(n.code);
        EXPECT_EQ(c.heard ? std::vector<uint32_t>{c.heard} : std::vector<uint32_t>{}, heard);
        EXPECT_TRUE(FrIsValid(d));
        FrDestroy(d);
    }
}

TEST_F(UiReconnect, ScreenManagerRecordMakesTheDialog) {
    UiReconnectData data = {1, 47343};
    HFrame d = FrCreate(parent, 0, 9, UiReconnectScreenProc, uintptr_t(&data), nullptr);
    TextCacheTick(32);
    EXPECT_TRUE(FrHasHandler(d, UiReconnectDialogProc));
    EXPECT_TRUE(FrGetChild(d, kUiReconnectTimer));
    EXPECT_EQ(L"Lost", Display(FrGetChild(d, kUiReconnectMessage)));
}

using UiReconnectDeathTest = UiFrameTest;

TEST_F(UiReconnectDeathTest, CreationRecordIsRequired) {
    // The death message must name the dialog's source and 114.
    EXPECT_DEATH(FrCreate(0, 0x20, 9, UiReconnectDialogProc, 0, nullptr), "UiReconnect.*114");
}

}  // namespace
