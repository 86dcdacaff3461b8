/*
 * Tests two small look controls and checks both through recorded side effects. The web link button
 * maps an index through a table to an address it requests on click and to a caption text. The
 * hider is a check box that, once checked, hides the interface after a quiet second and a
 * ten-second count-down. A broadcast handler records requested URLs, and a handler on the
 * control's chain records the encoded captions it is given. Tick drives the fake clock and the
 * frame timers, and Input goes through the event system so the hider's hooks see it as real input.
 */
#include "UiCtlLook.h"
#include "UiCtlButton.h"
#include "UiApi.h"
#include "UiLooksAllTexts.h"
#include "CtlButton.h"
#include "CtlTextButton.h"
#include "EvtApi.h"
#include "EvtLocal.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrLocal.h"
#include "FrTimer.h"
#include "TextApi.h"
#include "Url.h"
#include <string>
#include <vector>

namespace {

using namespace UiTest;

// URLs from kUiEvtRequestUrl broadcasts, in arrival order; each C string in w is copied into a
// std::string at once.
std::vector<std::string> s_urls;
void OnUrl(uint32_t, uintptr_t w, uintptr_t) { s_urls.push_back(reinterpret_cast<const char*>(w)); }

// The encoded captions a button is given, as they pass its chain.
std::vector<std::u16string> s_captions;
// Records only a set-encoded message whose matching button procedure is on the same frame, so a
// web link (text button) and a hider (button) are both covered. FrDefProc is then called, so the
// caption still reaches the control.
uintptr_t CaptionRecorder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if ((m->code == kCtlTextBtnSetEncoded.code && FrHasHandler(m->frame, CtlTextBtnProc)) ||
        (m->code == kCtlBtnSetEncoded.code && FrHasHandler(m->frame, CtlBtnProc)))
        s_captions.push_back(reinterpret_cast<const char16_t*>(w));
    return FrDefProc(m, w, l);
}

// Copies the zero-terminated 16-bit units into a std::u16string so captions can be compared by
// value.
std::u16string Words(const uint16_t* encoded) { return reinterpret_cast<const char16_t*>(encoded); }

class UiCtlLookSmall : public UiLooksAllTexts {
protected:
    // The statics outlive each test, so they are cleared here, after the base fixture is set up.
    void SetUp() override {
        UiLooksAllTexts::SetUp();
        s_urls.clear();
        s_captions.clear();
        FrRegisterBroadcast(OnUrl, kUiEvtRequestUrl.code);
    }
    // Unregisters in the reverse order of SetUp, before the base fixture goes away.
    void TearDown() override {
        FrUnregisterBroadcast(OnUrl, kUiEvtRequestUrl.code);
        UiLooksAllTexts::TearDown();
    }
    // One frame of a fake clock: the time step, then the frame timers.
    static void Tick(uint32_t ms) {
        Step(ms);
        // The timers take seconds, so 250 ms becomes 0.25.
        FrTimerRun(float(ms) * 0.001f);
    }
    // Input as the event system hands it to its hooks and the framework.
    void Input(uint32_t kind) {
        // A key press is always followed by its release, so no key stays held between calls.
        if (kind == kEvtKeyDown) {
            EvtKeyInfo key = {20, 0, 0};
            EvtSend(context, kind, sizeof key, &key, false, false);
            EvtKeyInfo up = {20, 0x4000, 0};
            EvtSend(context, kEvtKeyUp, sizeof up, &up, false, false);
            return;
        }
        // Press and move differ only in the first field; both land at 0.9, 0.9.
        EvtMouseInfo mouse = {kind == kEvtMouseDown ? 2u : 5u, 0, 0.9f, 0.9f, 0, 0};
        EvtSend(context, kind, sizeof mouse, &mouse, false, false);
        // A press is paired with its release so no button is left down for later input.
        if (kind == kEvtMouseDown) {
            EvtSend(context, kEvtMouseUp, sizeof mouse, &mouse, false, false);
        }
    }
    HFrame Hider() {
        HFrame f = Control(UiCtlHiderProc, 0, 0, 100, 200, 5);
        // The recorder joins the hider's chain so the count-down captions the hider sets are seen.
        FrAddHandler(f, CaptionRecorder, 0);
        return f;
    }
    // Ticks of 250 ms until the interface hides, at most limit seconds:
    // the seconds that passed, or -1.
    static float SecondsUntilHidden(float limit) {
        // With limit 30 there are at most 120 ticks; a hide seen after the 44th tick returns 44 ×
        // 0.25 = 11.0.
        for (int n = 1; n <= int(limit * 4); ++n) {
            Tick(250);
            if (!FrIsUiShown())
                return float(n) * 0.25f;
        }
        return -1;
    }
    static std::u16string TimeLeft(const wchar_t* minutes, const wchar_t* seconds) {
        // Builds the expected count-down caption on the same encoded base text as the plain
        // caption, with minutes and seconds appended as arguments.
        return Words(TextEncodeAppendArgs(TextEncodeString(50513), 1130, 7, minutes, 7, seconds, 0));
    }
};

using UiCtlLookSmallDeathTest = UiCtlLookSmall;

// Walks all 26 table entries, from index 0 to 25, and compares both ids of each.
TEST(UiCtlLookSmallLinks, TableOfLinks) {
    static const UiWebLink kLinks[] = {
        {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
        {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
        {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
        {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
    };
    for (uint32_t i = 0; i < std::size(kLinks); ++i) {
        SCOPED_TRACE(i);
        const UiWebLink got = UiWebLinkGet(i);
        EXPECT_EQ(kLinks[i].addressId, got.addressId);
        EXPECT_EQ(kLinks[i].textId, got.textId);
    }
}

// Created with index 7, the link uses table entry {33, 89069}, so the first click must request the
// URL built for address 33. The cases are the first, a middle and the last entry.
TEST_F(UiCtlLookSmall, WebLinkOpensItsAddressAndChangesWithCode81) {
    HFrame f = Control(UiCtlWebLinkButtonProc, 0, 7);
    EXPECT_TRUE(FrHasHandler(f, CtlTextBtnProc));
    FrAddHandler(f, CaptionRecorder, 0);
    Click({150, 480});
    char address[256];
    UrlBuild(33, sizeof address, address);
    EXPECT_EQ((std::vector<std::string>{address}), s_urls);
    static const struct {
        uint32_t index, address, text;
    } kCases[] = {{0, 26, 40153}, {12, 8, 31412}, {25, 51, 87523}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        s_urls.clear();
        s_captions.clear();
        FrSend(f, kUiWebLinkSetIndex, c.index);
        // Asserted, so the caption is never read from an empty vector.
        ASSERT_EQ(1u, s_captions.size());
        EXPECT_EQ(Words(TextEncodeString(c.text)), s_captions[0]);
        Click({150, 480});
        UrlBuild(c.address, sizeof address, address);
        EXPECT_EQ((std::vector<std::string>{address}), s_urls);
    }
}

TEST_F(UiCtlLookSmallDeathTest, WebLinkIndexPastTheTable) {
    // 26 is one past the last index, and the process must exit with code 1 and a message naming
    // UiCtlWebLink.
    EXPECT_EXIT(Control(UiCtlWebLinkButtonProc, 0, 26), testing::ExitedWithCode(1), "UiCtlWebLink\\(70\\)");
}

TEST_F(UiCtlLookSmallDeathTest, WebLinkSetToAnIndexPastTheTable) {
    HFrame f = Control(UiCtlWebLinkButtonProc, 0, 3);
    EXPECT_EXIT(FrSend(f, kUiWebLinkSetIndex, 26), testing::ExitedWithCode(1), "UiCtlWebLink\\(88\\)");
}

// Both ways of checking must give the same 11 seconds: one quiet second, then ten of count-down.
TEST_F(UiCtlLookSmall, HiderHidesAfterOneQuietSecondAndTenOfCountDown) {
    static const struct {
        const char* what;
        bool byClick;
    } kCases[] = {{"checked by a click", true}, {"checked by code 71", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame f = Hider();
        EXPECT_TRUE(FrTestStyle(f, kCtlBtnCheckBox));
        if (c.byClick)
            Click({150, 480});
        else
            FrSend(f, kCtlBtnSetChecked, 1);
        EXPECT_EQ(11.0f, SecondsUntilHidden(30));
        // Any input shows the interface again.
        Input(kEvtMouseMove);
        EXPECT_TRUE(FrIsUiShown());
        EXPECT_EQ(11.0f, SecondsUntilHidden(30));
        Input(kEvtKeyDown);
        EXPECT_TRUE(FrIsUiShown());
        FrDestroy(f);
        EXPECT_TRUE(FrIsUiShown());
    }
}

// Four ticks make the quiet second, and the count-down then starts at 00:10. The next new whole
// second comes after four more ticks and shows 00:09.
TEST_F(UiCtlLookSmall, HiderCaptionCountsDown) {
    HFrame f = Hider();
    FrSend(f, kCtlBtnSetChecked, 1);
    // Cleared after the check, so only captions driven by the timer are counted.
    s_captions.clear();
    for (int n = 0; n < 4; ++n)
        Tick(250);
    ASSERT_EQ(1u, s_captions.size());
    EXPECT_EQ(TimeLeft(L"00", L"10"), s_captions.back());
    // One caption for each new whole second.
    for (int n = 0; n < 3; ++n)
        Tick(250);
    EXPECT_EQ(1u, s_captions.size());
    Tick(250);
    ASSERT_EQ(2u, s_captions.size());
    EXPECT_EQ(TimeLeft(L"00", L"09"), s_captions.back());
    // Input ends the count-down: the caption is the plain one again.
    Input(kEvtMouseDown);
    ASSERT_EQ(3u, s_captions.size());
    EXPECT_EQ(Words(TextEncodeString(50513)), s_captions.back());
    FrDestroy(f);
}

// 160 ticks make 40 seconds. Movement comes after every twentieth tick (n = 19, 39, …), that is
// every 5 seconds, which is always shorter than the 11 needed to hide.
TEST_F(UiCtlLookSmall, HiderNeverHidesWhileTheMouseKeepsMoving) {
    HFrame f = Hider();
    FrSend(f, kCtlBtnSetChecked, 1);
    // Input during the quiet second and during the count-down alike.
    for (int n = 0; n < 40 * 4; ++n) {
        Tick(250);
        if (n % 20 == 19)
            Input(kEvtMouseMove);
        ASSERT_TRUE(FrIsUiShown()) << n;
    }
    // Left alone it hides, eleven seconds after the last movement.
    Input(kEvtMouseMove);
    EXPECT_EQ(11.0f, SecondsUntilHidden(30));
    FrDestroy(f);
}

// Twenty ticks, or five seconds, leave the hider inside its count-down when it is unchecked.
TEST_F(UiCtlLookSmall, UncheckedHiderNeitherHidesNorListens) {
    HFrame f = Hider();
    FrSend(f, kCtlBtnSetChecked, 1);
    for (int n = 0; n < 20; ++n)
        Tick(250);
    FrSend(f, kCtlBtnSetChecked, 0);
    EXPECT_EQ(-1.0f, SecondsUntilHidden(30));
    Input(kEvtMouseMove);
    EXPECT_EQ(-1.0f, SecondsUntilHidden(30));
    // A hider created but never checked hides nothing either.
    FrDestroy(f);
    f = Hider();
    EXPECT_EQ(-1.0f, SecondsUntilHidden(30));
    FrDestroy(f);
}

TEST_F(UiCtlLookSmall, DestroyingTheHiddenHiderShowsTheInterface) {
    HFrame f = Hider();
    FrSend(f, kCtlBtnSetChecked, 1);
    ASSERT_EQ(11.0f, SecondsUntilHidden(30));
    FrDestroy(f);
    EXPECT_TRUE(FrIsUiShown());
    // Nothing is hooked any more: input reaches no hider.
    Input(kEvtMouseMove);
    EXPECT_TRUE(FrIsUiShown());
}

// Creating a second hider destroys the first, as FrIsValid shows.
TEST_F(UiCtlLookSmall, OnlyOneHiderAtATime) {
    HFrame first = Hider();
    FrSend(first, kCtlBtnSetChecked, 1);
    ASSERT_EQ(11.0f, SecondsUntilHidden(30));
    HFrame second = Hider();
    EXPECT_FALSE(FrIsValid(first));
    EXPECT_TRUE(FrIsValid(second));
    // The first one's going showed the interface and dropped its hooks.
    EXPECT_TRUE(FrIsUiShown());
    FrSend(second, kCtlBtnSetChecked, 1);
    EXPECT_EQ(11.0f, SecondsUntilHidden(30));
    FrDestroy(second);
    EXPECT_TRUE(FrIsUiShown());
}

// A timer set on the hider with an id other than its own must make the timer run exit with code 1,
// naming UiCtlHider.
TEST_F(UiCtlLookSmallDeathTest, HiderTimerOtherThanItsOwn) {
    HFrame f = Control(UiCtlHiderProc, 0);
    FrTimerSet(f, 2, 0);
    EXPECT_EXIT(FrTimerRun(0.1f), testing::ExitedWithCode(1), "UiCtlHider\\(266\\)");
}

}  // namespace
