/*
 * Drives the options graphics tab and its advanced dialog through a fixture whose graphics
 * services are doubles. s_state holds the map, shadow, post-processing and display-mode values
 * those services report and keep, and s_calls records the service calls in order. Each test builds
 * the tab with Make and acts on its children the way the player would: it selects a row or sets a
 * check, then notifies the parent. It then reads back the per-mode device settings, the
 * preferences and the double's state. The device starts full screen at 1024 x 768, and tests that
 * make several tabs destroy each one before making the next.
 */
#include "UiOptionsTestSupport.h"
#include "UiCountdown.h"
#include "ConstText.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "DlgMsg.h"
#include "EncodedWords.h"
#include "FrLocal.h"
#include "GrDevice.h"
#include "Param.h"
#include "PrApi.h"

using UiGraphicsTest::s_calls;
using UiGraphicsTest::s_state;

namespace {

// kFull and kWindow are the device mode indices passed to GrDeviceSetMode and to the per-mode
// settings; the rest are the preference slots the tab writes, read back through PrGetEnum,
// PrGetFlag and PrGetNumber.
enum : uint32_t {
    kFull = 0,
    kWindow = 2,
    kPrEnumMultiSample = 1,
    kPrEnumReflections = 2,
    kPrEnumShaderQuality = 3,
    kPrEnumShadowQuality = 4,
    kPrEnumTerrainQuality = 5,
    kPrEnumUiScale = 6,
    kPrEnumFpsLimit = 7,
    kPrFlagPostProcess = 44,
    kPrFlagWindowed = 46,
    kPrFlagVerticalSync = 65,
    kPrFlagNoLod = 84,
    kPrNumberFullscreenGamma = 8,
    kPrNumberRefresh = 13,
    kPrNumberTextureLod = 22,
    kPrNumberTexFilterMode = 23,
    kPrNumberScreenBorderless = 38,
};

// The list is unsorted, holds 1280 x 960 at two rates, and has two modes to leave out (640 x 480,
// and 1600 x 1200 at 16 bits). The list built from it is therefore the three window lines, then
// 1024 x 768 at row 3 and 1280 x 960 at row 4.
const std::vector<UiDisplayMode> kModes = {
    {1280, 960, 32, 75}, {1024, 768, 32, 60}, {1280, 960, 32, 60}, {640, 480, 32, 60}, {1600, 1200, 16, 60},
};

// What the count-down box is told to show.
std::vector<Words> s_shown;
// Added after UiCountdownProc on the box. It copies each text the box is asked to show and passes
// every message on to FrDefProc, so the box still acts on the message.
uintptr_t ShownSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kDlgMsgSetText.code)
        s_shown.push_back(WordsOf(reinterpret_cast<const uint16_t*>(w)));
    return FrDefProc(m, w, l);
}

// tab is 0 whenever no tab is alive, which TearDown relies on to destroy only a tab left over by a
// failed check.
struct GraphicsTab : UiOptionsFixture {
    HFrame tab = 0;
    void SetUp() override {
        // Labels for the resolution, refresh and multisample rows, put in place before the base
        // SetUp runs.
        s_fixtureTexts = {{1351, L"Window"}, {78864, L"Borderless"}, {100267, L"Full window"}, {1352, L"%str1%"},
                   {1354, L"%num1% Hz"}, {1355, L"Default"}, {1360, L"None"}, {1361, L"2x"}, {1362, L"4x"},
                   {1363, L"8x"}, {100268, L"16x"}};
        UiOptionsFixture::SetUp();
        s_state.modes = kModes;
        // The device runs full screen at 1024 x 768, 60 Hz.
        Set(kFull, 10, 1024);
        Set(kFull, 11, 768);
        Set(kFull, 8, 60);
        // Setting 19 holds capability bits. Per the multisample cases, these two bits offer the 2x
        // and 8x rows, and both modes get the same bits.
        Set(kFull, 19, 0x400 | 0x1000);
        Set(kWindow, 19, 0x400 | 0x1000);
        // Set last, so the tab finds the device in full screen when it is made.
        GrDeviceSetMode(device, kFull);
    }
    // Destroys a tab that is still alive before the base TearDown, then empties the texts so the
    // next fixture starts without them.
    void TearDown() override {
        if (tab && FrIsValid(tab))
            FrDestroy(tab);
        UiOptionsFixture::TearDown();
        s_fixtureTexts.clear();
    }
    void Set(uint32_t mode, uint32_t setting, uint32_t value) { GrDeviceSetSetting(device, mode, setting, value); }
    uint32_t Get(uint32_t mode, uint32_t setting) { return GrDeviceGetSetting(device, mode, setting); }
    // The tab is made without a parent and drawn once, so it has run a frame before the tests read
    // its children.
    void Make() {
        tab = FrCreate(0, 0x300, 0, UiOptionsGraphicsProc, 0, nullptr);
        Draw(16);
    }
    HFrame Child(int32_t id) const { return FrGetChild(tab, id); }
    // Reads a drop list's row texts after a text-cache tick and a draw, so rows still waiting on
    // their texts get filled. Each text is cut to 63 characters by the 64-wide buffer.
    std::vector<std::wstring> Texts(int32_t id) {
        TextCacheTick(32);
        Draw(16);
        std::vector<std::wstring> texts;
        uint32_t count = 0;
        FrSend(Child(id), kCtlDropListGetCount, &count);
        for (uint32_t i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            CtlDropListGetItemText(Child(id), i, 64, text);
            texts.push_back(text);
        }
        return texts;
    }
    // Returns -1 when the list has no selection, as in MultisampleWithoutItsRowStays.
    int32_t Selection(int32_t id) const {
        int32_t index = -1;
        FrSend(Child(id), kCtlDropListGetSelection, &index);
        return index;
    }
    int32_t Slider(HFrame slider) const {
        int32_t value = -1;
        FrSend(slider, kCtlSliderGetValue, &value);
        return value;
    }
    // The player picks an item: the list selects it and tells its parent.
    static void Choose(HFrame list, int32_t index) {
        FrSend(list, kCtlDropListSelect, uint32_t(index));
        FrNotify(list, kCtlDropListNotifyChosen, uint32_t(index));
    }
    void Choose(int32_t id, int32_t index) { Choose(Child(id), index); }
};

}  // namespace

// Sizes below 800 x 600 or under 24 bits are left out; the window lines
// come first, then the sizes; each size offers its rates after the default.
TEST_F(GraphicsTab, ResolutionListFromTheAdaptersModes) {
    // In the first case every mode is dropped for its own reason: 640 x 480 is too small, 1024 x
    // 768 has 16 bits, and 799 x 600 is one pixel too narrow. Only the three window lines remain.
    static const struct {
        const char* name;
        std::vector<UiDisplayMode> modes;
        std::vector<std::wstring> texts;
    } kCases[] = {
        {"only modes left out", {{640, 480, 32, 60}, {1024, 768, 16, 60}, {799, 600, 32, 60}},
         {L"Window", L"Borderless", L"Full window"}},
        {"sizes sorted", kModes, {L"Window", L"Borderless", L"Full window", L"1024 x 768", L"1280 x 960"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_state.modes = c.modes;
        // Each case builds a fresh tab, so the list comes from that case's modes.
        Make();
        EXPECT_EQ(c.texts, Texts(kUiGraphicsChildResolution));
        FrDestroy(tab);
        tab = 0;
    }
    s_state.modes = kModes;
    Make();
    // The device's own size is chosen, and its rate.
    EXPECT_EQ(3, Selection(kUiGraphicsChildResolution));
    EXPECT_EQ((std::vector<std::wstring>{L"Default", L"60 Hz"}), Texts(kUiGraphicsChildRefresh));
    EXPECT_EQ(1, Selection(kUiGraphicsChildRefresh));
    // Row 4, 1280 x 960, has modes at 75 and 60 Hz, which come sorted upward after Default.
    Choose(kUiGraphicsChildResolution, 4);
    EXPECT_EQ((std::vector<std::wstring>{L"Default", L"60 Hz", L"75 Hz"}), Texts(kUiGraphicsChildRefresh));
    EXPECT_TRUE(FrIsEnabled(Child(kUiGraphicsChildRefresh)));
    // Row 1 is a window line, which has no rates: only Default remains and the list is disabled.
    Choose(kUiGraphicsChildResolution, 1);
    EXPECT_EQ(std::vector<std::wstring>{L"Default"}, Texts(kUiGraphicsChildRefresh));
    EXPECT_FALSE(FrIsEnabled(Child(kUiGraphicsChildRefresh)));
}

// A row whose capability bit the device lacks is not offered; the device's
// value is selected, and a full-screen lock disables the list.
TEST_F(GraphicsTab, MultisampleRowsTheDeviceCanDo) {
    // caps feeds setting 19 of the full-screen mode, current feeds setting 5, and locked feeds
    // setting 2.
    static const struct {
        uint32_t caps;
        uint32_t current;
        bool locked;
        std::vector<std::wstring> texts;
        int32_t selected;
    } kCases[] = {
        {0, 0, false, {L"None"}, 0},
        {0x400 | 0x1000, 3, false, {L"None", L"2x", L"8x"}, 2},
        {0x3C00, 4, true, {L"None", L"2x", L"4x", L"8x", L"16x"}, 4},
    };
    // With no capability bits only None is offered. With 0x400 | 0x1000, the current value 3 is
    // the 8x row at index 2. With 0x3C00 every row is offered, value 4 sits at index 4, and the
    // lock disables the list.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caps);
        Set(kFull, 19, c.caps);
        Set(kFull, 5, c.current);
        Set(kFull, 2, c.locked);
        Make();
        EXPECT_EQ(c.texts, Texts(kUiGraphicsChildMultisample));
        EXPECT_EQ(c.selected, Selection(kUiGraphicsChildMultisample));
        EXPECT_EQ(!c.locked, FrIsEnabled(Child(kUiGraphicsChildMultisample)));
        FrDestroy(tab);
        tab = 0;
    }
}

TEST_F(GraphicsTab, QualitySliderFromTheSettings) {
    // Each case sets the owners the slider reads and expects its position. Post-processing lifts
    // the lowest settings to position 2, and reflections 3 with shadow 4 reach position 3 even at
    // terrain 1. Terrain 0 and 4, outside the levels, still give positions 0 and 2.
    static const struct {
        uint32_t terrain, reflections, shadow;
        bool post;
        int32_t position;
    } kCases[] = {
        {1, 0, 1, false, 0}, {2, 1, 2, false, 1}, {3, 2, 3, false, 2}, {1, 0, 1, true, 2}, {3, 3, 4, true, 3},
        {1, 3, 4, false, 3},
        // Saved preferences outside the levels' terrain qualities.
        {0, 0, 1, false, 0}, {4, 2, 3, false, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.terrain << " " << c.reflections << " " << c.shadow << " " << c.post);
        s_state.map[2] = c.terrain;
        s_state.map[1] = c.reflections;
        s_state.shadow = c.shadow;
        s_state.postOn = c.post;
        Make();
        EXPECT_EQ(c.position, Slider(Child(kUiGraphicsChildQuality)));
        FrDestroy(tab);
        tab = 0;
    }
}

// Each level's values reach their owners and their preferences.
TEST_F(GraphicsTab, QualityLevelSetsEveryOwner) {
    // Row q holds what slider position q writes. lod is 1 only at the lowest level, and the filter
    // and the player-resolution flag are set only at the top level.
    static const struct {
        uint32_t terrain, reflections, shader, filter, shadow, lod;
        bool post, playerResolution;
    } kLevels[] = {
        {1, 0, 1, 0, 1, 1, false, false},
        {2, 1, 2, 0, 2, 0, false, false},
        {3, 2, 3, 0, 3, 0, true, false},
        {3, 3, 3, 1, 4, 0, true, true},
    };
    Make();
    // The levels are visited out of order, so most values change from one level to the next and
    // must really be written to pass.
    for (int32_t q : {3, 0, 2, 1}) {
        SCOPED_TRACE(q);
        const auto& l = kLevels[q];
        // Cleared for each level, so the last recorded call belongs to this level's change.
        s_calls.clear();
        FrNotify(Child(kUiGraphicsChildQuality), kCtlSliderNotifyChanged, uint32_t(q));
        EXPECT_EQ(l.terrain, s_state.map[2]);
        EXPECT_EQ(int32_t(l.terrain), PrGetEnum(kPrEnumTerrainQuality));
        EXPECT_EQ(l.reflections, s_state.map[1]);
        EXPECT_EQ(int32_t(l.reflections), PrGetEnum(kPrEnumReflections));
        // Shader, filter and lod go to settings 9, 12 and 13 of both modes, whichever mode is
        // current.
        for (uint32_t mode : {kFull, kWindow}) {
            EXPECT_EQ(l.shader, Get(mode, 9));
            EXPECT_EQ(l.filter, Get(mode, 12));
            EXPECT_EQ(l.lod, Get(mode, 13));
        }
        EXPECT_EQ(int32_t(l.shader), PrGetEnum(kPrEnumShaderQuality));
        EXPECT_EQ(l.filter, PrGetNumber(kPrNumberTexFilterMode));
        EXPECT_EQ(l.lod, PrGetNumber(kPrNumberTextureLod));
        EXPECT_EQ(l.shadow, s_state.shadow);
        EXPECT_EQ(int32_t(l.shadow), PrGetEnum(kPrEnumShadowQuality));
        EXPECT_EQ(l.post, s_state.postOn);
        EXPECT_EQ(uint32_t(l.post), PrGetFlag(kPrFlagPostProcess));
        EXPECT_EQ(uint32_t(l.playerResolution), PrGetFlag(kPrFlagPlayerResolution));
        EXPECT_EQ("MapRefresh", s_calls.back());
    }
}

// A new full-screen size waits 15 seconds for the player: kept, it stays;
// cancelled or left to run out, the previous size comes back.
TEST_F(GraphicsTab, NewFullScreenSizeIsConfirmedOrReverted) {
    static const struct {
        const char* name;
        uint32_t answer;  // 0: the count-down runs out
        bool kept;
        bool closed;  // the options go while the count-down runs: not confirmed
    } kCases[] = {{"kept", kDlgMsgNotifyButton6.code, true, false},
                  {"cancelled", kDlgMsgNotifyButton4.code, false, false},
                  {"ran out", 0, false, false},
                  {"closed unanswered", 0, false, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, since the kept case leaves the device at 1280 x 960.
        Set(kFull, 10, 1024);
        Set(kFull, 11, 768);
        Make();
        s_calls.clear();
        Choose(kUiGraphicsChildResolution, 4);
        // The new size is applied before the player is asked, with a single Apply call.
        EXPECT_EQ(1280u, Get(kFull, 10));
        EXPECT_EQ(960u, Get(kFull, 11));
        EXPECT_EQ(std::vector<std::string>{"Apply"}, s_calls);
        HFrame box = Child(kUiGraphicsChildCountdown);
        ASSERT_TRUE(box);
        EXPECT_TRUE(FrHasHandler(box, UiCountdownProc));
        s_shown.clear();
        // The spy goes on only once the box exists, so it catches the texts the box is told from
        // the next draw on.
        FrAddHandler(box, ShownSpy, 0);
        Draw(16);
        // All fifteen seconds at once, with the question.
        ASSERT_EQ(1u, s_shown.size());
        // Text 1416 is built with the question text 1373 as its string and 15 as its number.
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(1416, 10, TextEncodeString(1373), 1, 15, 0)), s_shown[0]);
        if (c.closed) {
            // One second passes and then the tab goes. The size is still restored, and a second
            // service call is recorded for the way back.
            Draw(1000);
            FrDestroy(tab);
            tab = 0;
            EXPECT_EQ(1024u, Get(kFull, 10));
            EXPECT_EQ(768u, Get(kFull, 11));
            EXPECT_EQ(2u, uint32_t(s_calls.size()));
            continue;
        }
        if (c.answer) {
            FrNotifyParent(box, c.answer, 0, 0);
        } else {
            // Fourteen seconds leave the box alive at the new size; the fifteenth ends it, either
            // destroyed or being destroyed.
            for (int second = 1; second < 15; ++second)
                Draw(1000);
            EXPECT_TRUE(FrIsValid(box) && !FrIsDestroying(box));
            EXPECT_EQ(1280u, Get(kFull, 10));
            Draw(1000);
            EXPECT_FALSE(FrIsValid(box) && !FrIsDestroying(box));
        }
        // When kept, the device stays at 1280 x 960 on row 4 with one call. Otherwise it returns
        // to 1024 x 768 on row 3 with a second call. The list's user data follows the row of the
        // accepted size.
        EXPECT_EQ(c.kept ? 1280u : 1024u, Get(kFull, 10));
        EXPECT_EQ(c.kept ? 960u : 768u, Get(kFull, 11));
        EXPECT_EQ(c.kept ? 4 : 3, Selection(kUiGraphicsChildResolution));
        EXPECT_EQ(c.kept ? 4u : 3u, FrGetUserData(Child(kUiGraphicsChildResolution)));
        EXPECT_EQ(c.kept ? 1u : 2u, uint32_t(s_calls.size()));
        FrDestroy(tab);
        tab = 0;
    }
}

// A refused change goes back to the last accepted one with a message; when
// even that is refused, the stand-alone alert says so and the game quits.
TEST_F(GraphicsTab, RefusedChangeIsUndone) {
    // refusals tells the double how many Apply calls to refuse. The double is reset on each pass
    // before it is given the modes again.
    for (uint32_t refusals : {1u, 2u}) {
        SCOPED_TRACE(refusals);
        UiGraphicsTest::Reset();
        s_state.modes = kModes;
        Make();
        s_state.refusals = refusals;
        // With one refusal, the new size fails and the way back to 1024 x 768 succeeds. With two,
        // the way back fails too, and the tab shows the alert and asks to quit.
        Choose(kUiGraphicsChildResolution, 4);
        EXPECT_EQ(1024u, Get(kFull, 10));
        EXPECT_EQ(3, Selection(kUiGraphicsChildResolution));
        // A refused size asks nothing: there is no count-down, only a message box.
        EXPECT_FALSE(Child(kUiGraphicsChildCountdown));
        HFrame box = Child(kUiGraphicsChildMessage);
        ASSERT_TRUE(box);
        EXPECT_EQ(0x88020u, FrTestStyle(box, 0x88020));
        if (refusals == 1) {
            EXPECT_EQ((std::vector<std::string>{"Apply", "Apply"}), s_calls);
            EXPECT_TRUE(UiGraphicsTest::s_alerts.empty());
        } else {
            EXPECT_EQ((std::vector<std::string>{"Apply", "Apply", "RequestQuit"}), s_calls);
            EXPECT_EQ(std::vector<std::string>{ConstTxtEmbGet(60)}, UiGraphicsTest::s_alerts);
        }
        FrDestroy(tab);
        tab = 0;
    }
}

// A window line needs no confirmation: the mode, the border and their
// preferences change at once.
TEST_F(GraphicsTab, WindowChoiceAppliesAtOnce) {
    Make();
    // Row 1 is the borderless window line. Setting 16 of the window mode and both preferences go
    // to 1 with no count-down, and row 1 becomes the accepted row in the user data.
    Choose(kUiGraphicsChildResolution, 1);
    EXPECT_EQ(uint32_t(kWindow), GrDeviceGetMode(device));
    EXPECT_EQ(1u, Get(kWindow, 16));
    EXPECT_EQ(1u, PrGetNumber(kPrNumberScreenBorderless));
    EXPECT_EQ(1u, PrGetFlag(kPrFlagWindowed));
    EXPECT_FALSE(Child(kUiGraphicsChildCountdown));
    EXPECT_EQ(1u, FrGetUserData(Child(kUiGraphicsChildResolution)));
    // Back to full screen at the same size still asks.
    Choose(kUiGraphicsChildResolution, 3);
    EXPECT_EQ(uint32_t(kFull), GrDeviceGetMode(device));
    EXPECT_EQ(0u, PrGetFlag(kPrFlagWindowed));
    EXPECT_TRUE(Child(kUiGraphicsChildCountdown));
}

// Multisampling goes to both modes unless full screen is locked, and to
// its preference.
TEST_F(GraphicsTab, MultisampleChoiceReachesTheModes) {
    // The lock is set after the tab is made, so it is read when the choice is applied, not when
    // the list was filled.
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        Set(kFull, 2, 0);
        Set(kFull, 5, 0);
        Set(kWindow, 5, 0);
        GrDeviceSetMode(device, kWindow);
        Make();
        Set(kFull, 2, locked);
        Choose(kUiGraphicsChildMultisample, 2);  // 8x, value 3
        EXPECT_EQ(3u, Get(kWindow, 5));
        // A locked full screen keeps its 0, while the window mode and the preference take 3.
        EXPECT_EQ(locked ? 0u : 3u, Get(kFull, 5));
        EXPECT_EQ(3, PrGetEnum(kPrEnumMultiSample));
        FrDestroy(tab);
        tab = 0;
    }
}

// A saved value the device cannot do selects no row and stays through a
// display change.
TEST_F(GraphicsTab, MultisampleWithoutItsRowStays) {
    // With only bit 0x400 offered, the saved value 2 has no row.
    Set(kFull, 19, 0x400);
    Set(kFull, 5, 2);
    Set(kWindow, 5, 2);
    Make();
    EXPECT_EQ(-1, Selection(kUiGraphicsChildMultisample));
    // Switching to a window line rewrites neither mode's multisample value.
    Choose(kUiGraphicsChildResolution, 1);
    EXPECT_EQ(uint32_t(kWindow), GrDeviceGetMode(device));
    EXPECT_EQ(2u, Get(kWindow, 5));
    EXPECT_EQ(2u, Get(kFull, 5));
}

// While the count-down runs, the advanced dialog's report does not make
// the unconfirmed size the one to go back to.
TEST_F(GraphicsTab, AskingKeepsThePreviousChoice) {
    Make();
    Choose(kUiGraphicsChildResolution, 4);
    ASSERT_TRUE(Child(kUiGraphicsChildCountdown));
    FrNotify(Child(kUiGraphicsChildAdvancedButton), kCtlBtnNotifyClicked);
    // The gamma change reports back to the tab during the count-down. The accepted row stays 3, so
    // the time-out below still reverts to 1024 x 768.
    FrNotify(FrGetChild(Child(kUiGraphicsChildAdvanced), kUiAdvancedChildGamma), kCtlSliderNotifyChanged, 500);
    EXPECT_EQ(3u, FrGetUserData(Child(kUiGraphicsChildResolution)));
    FrNotify(Child(kUiGraphicsChildCountdown), kUiCountdownTimedOut);
    EXPECT_EQ(1024u, Get(kFull, 10));
    EXPECT_EQ(3, Selection(kUiGraphicsChildResolution));
}

// The scale list offers a choice only on a screen above 800 x 600.
TEST_F(GraphicsTab, UiScale) {
    static const struct {
        uint32_t width, height;
        bool enabled;
    } kCases[] = {{1024, 768, true}, {800, 600, false}, {801, 600, false}, {801, 601, true}};
    // The list is enabled only when both sides exceed 800 x 600, so 801 x 600 stays off. uiScale 1
    // selects row 2 in every case.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Set(kFull, 10, c.width);
        Set(kFull, 11, c.height);
        s_state.uiScale = 1;
        Make();
        EXPECT_EQ(2, Selection(kUiGraphicsChildScale));
        EXPECT_EQ(c.enabled, FrIsEnabled(Child(kUiGraphicsChildScale)));
        FrDestroy(tab);
        tab = 0;
    }
    Make();
    // Row 0 stores -1, just as row 2 stood for 1: each row's value is one below its index.
    Choose(kUiGraphicsChildScale, 0);
    EXPECT_EQ(-1, s_state.uiScale);
    EXPECT_EQ(-1, PrGetEnum(kPrEnumUiScale));
    // A new screen size checks the list again.
    Set(kFull, 10, 800);
    Set(kFull, 11, 600);
    // The broadcast makes the tab check the screen size again, and 800 x 600 turns the list off.
    FrBroadcastFramework(kFrCodeScreenSize, 0, 0);
    EXPECT_FALSE(FrIsEnabled(Child(kUiGraphicsChildScale)));
}

namespace {

// Adds the advanced dialog, opened through the tab's button. Its controls are children of the
// dialog and are read with At.
struct Advanced : GraphicsTab {
    HFrame dialog = 0;
    void Open() {
        Make();
        FrNotify(Child(kUiGraphicsChildAdvancedButton), kCtlBtnNotifyClicked);
        dialog = Child(kUiGraphicsChildAdvanced);
        ASSERT_TRUE(dialog);
        Draw(16);
    }
    HFrame At(int32_t id) const { return FrGetChild(dialog, id); }
    // Reads the value behind each row: kCtlDropListGetValue takes the row index in first and
    // returns the value in second.
    std::vector<uint32_t> Values(int32_t id) const {
        uint32_t count = 0;
        FrSend(At(id), kCtlDropListGetCount, &count);
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < count; ++i) {
            FrCodePair pair = {i, 0};
            FrSend(At(id), kCtlDropListGetValue, &pair);
            values.push_back(uint32_t(pair.second));
        }
        return values;
    }
    uint32_t Value(int32_t id) const {
        int32_t index = -1;
        FrSend(At(id), kCtlDropListGetSelection, &index);
        // 0xFFFFFFFF stands for no selection, so Values is never indexed with -1.
        return index < 0 ? 0xFFFFFFFFu : Values(id)[uint32_t(index)];
    }
    bool Checked(int32_t id) const {
        uint32_t on = 0;
        FrSend(At(id), kCtlBtnGetChecked, {}, &on);
        return on;
    }
    // Chooses every row that holds value and does nothing when no row does, so a missing value
    // shows only in the checks that follow.
    void ChooseValue(int32_t id, uint32_t value) {
        std::vector<uint32_t> values = Values(id);
        for (uint32_t i = 0; i < values.size(); ++i)
            if (values[i] == value)
                Choose(At(id), int32_t(i));
    }
    // Sets the box first, then notifies the parent with the checked or unchecked code, as a click
    // would.
    void Tick(int32_t id, bool on) {
        FrSend(At(id), kCtlBtnSetChecked, on);
        FrNotifyParent(At(id), on ? kCtlBtnNotifyChecked.code : kCtlBtnNotifyUnchecked.code, 0, 0);
    }
    // Moves the slider, then notifies with the same position; the dialog acts on the notification.
    void SetGamma(int32_t position) {
        FrSend(At(kUiAdvancedChildGamma), kCtlSliderSetValue, uint32_t(position));
        FrNotify(At(kUiAdvancedChildGamma), kCtlSliderNotifyChanged, uint32_t(position));
    }
};

}  // namespace

TEST_F(Advanced, ListsHoldTheirValues) {
    Open();
    // The texture list runs downward from value 2 to 0; the others run upward.
    static const struct {
        int32_t id;
        std::vector<uint32_t> values;
    } kCases[] = {
        {kUiAdvancedChildTerrain, {1, 2, 3}},    {kUiAdvancedChildReflections, {0, 1, 2, 3}},
        {kUiAdvancedChildTexture, {2, 1, 0}},    {kUiAdvancedChildShadow, {0, 1, 2, 3, 4}},
        {kUiAdvancedChildShader, {1, 2, 3}},     {kUiAdvancedChildFpsLimit, {0, 1, 2, 3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.values, Values(c.id));
    }
    // The lists show the owners' values: terrain 3 and reflections 2 of the
    // map, shadow 3, shader 3 (the device's start).
    EXPECT_EQ(3u, Value(kUiAdvancedChildTerrain));
    EXPECT_EQ(2u, Value(kUiAdvancedChildReflections));
    EXPECT_EQ(3u, Value(kUiAdvancedChildShadow));
    EXPECT_EQ(3u, Value(kUiAdvancedChildShader));
    // Children 1 to 7 are the labels, all drawn in 0xFFB8EAFF.
    for (int32_t id = 1; id <= 7; ++id) {
        SCOPED_TRACE(id);
        uint32_t colour = 0;
        FrSend(At(id), kCtlTextGetColour, {}, &colour);
        EXPECT_EQ(0xFFB8EAFFu, colour);
    }
}

// Each control acts at once on its owner and its preference, and the tab
// hears of it.
TEST_F(Advanced, EachControlAppliesItsSetting) {
    Open();
    ChooseValue(kUiAdvancedChildTerrain, 1);
    EXPECT_EQ(1u, s_state.map[2]);
    EXPECT_EQ(1, PrGetEnum(kPrEnumTerrainQuality));
    // The tab read its slider again: terrain 1 without post-processing.
    EXPECT_EQ(0, Slider(Child(kUiGraphicsChildQuality)));
    ChooseValue(kUiAdvancedChildReflections, 3);
    EXPECT_EQ(3u, s_state.map[1]);
    EXPECT_EQ(3, PrGetEnum(kPrEnumReflections));
    // Shadow 4 with reflections 3 reads as level 3 on the tab, even at terrain 1.
    ChooseValue(kUiAdvancedChildShadow, 4);
    EXPECT_EQ(4u, s_state.shadow);
    EXPECT_EQ(4, PrGetEnum(kPrEnumShadowQuality));
    EXPECT_EQ(3, Slider(Child(kUiGraphicsChildQuality)));
    ChooseValue(kUiAdvancedChildShader, 1);
    EXPECT_EQ(1u, Get(kFull, 9));
    EXPECT_EQ(1u, Get(kWindow, 9));
    EXPECT_EQ(1, PrGetEnum(kPrEnumShaderQuality));
    ChooseValue(kUiAdvancedChildTexture, 0);
    EXPECT_EQ(0u, Get(kFull, 13));
    EXPECT_EQ(0u, PrGetNumber(kPrNumberTextureLod));
    s_calls.clear();
    // Choosing value 2 in the list shows up as a limit of 0 in the first call recorded.
    ChooseValue(kUiAdvancedChildFpsLimit, 2);
    EXPECT_EQ(2, PrGetEnum(kPrEnumFpsLimit));
    EXPECT_EQ("SetFrameRateLimit 0", s_calls.front());
    Tick(kUiAdvancedChildForceFiltering, true);
    EXPECT_EQ(1u, Get(kWindow, 12));
    EXPECT_EQ(1u, PrGetNumber(kPrNumberTexFilterMode));
    Tick(kUiAdvancedChildVsync, true);
    EXPECT_EQ(1u, Get(kFull, 15));
    EXPECT_EQ(1u, PrGetFlag(kPrFlagVerticalSync));
    Tick(kUiAdvancedChildNoLod, true);
    EXPECT_EQ(1u, s_state.map[3]);
    EXPECT_EQ(1u, PrGetFlag(kPrFlagNoLod));
    Tick(kUiAdvancedChildPlayerResolution, true);
    EXPECT_EQ(1u, PrGetFlag(kPrFlagPlayerResolution));
    Tick(kUiAdvancedChildPostProcess, true);
    EXPECT_TRUE(s_state.postOn);
    EXPECT_EQ(1u, PrGetFlag(kPrFlagPostProcess));
    // Without the device's support the box does nothing.
    s_state.postCanRun = false;
    Tick(kUiAdvancedChildPostProcess, false);
    EXPECT_TRUE(s_state.postOn);
    EXPECT_EQ(1u, PrGetFlag(kPrFlagPostProcess));
}

// The slider spans gamma 0.5 to 3.5, in single precision and floored.
TEST_F(Advanced, GammaBothWays) {
    Open();
    static const struct {
        int32_t slider;
        uint32_t stored;
    } kStores[] = {{0, 32768}, {166, 65404}, {167, 65601}, {1000, 229376}};
    // The slider's 0 to 1000 span maps gamma 0.5 to 3.5 onto a stored value of gamma times 65536.
    // For example, 166 gives 0.5 + 166 x 0.003 = 0.998, which is 65404.9 and floors to 65404; 167
    // gives 1.001, or 65601; 0 and 1000 give 32768 and 229376.
    for (const auto& c : kStores) {
        SCOPED_TRACE(c.slider);
        SetGamma(c.slider);
        EXPECT_EQ(c.stored, Get(kFull, 4));
        EXPECT_EQ(c.stored, PrGetNumber(kPrNumberFullscreenGamma));
    }
    FrDestroy(dialog);
    static const struct {
        uint32_t stored;
        int32_t slider;
    } kShows[] = {{65536, 166}, {65404, 165}, {0, 166}};
    for (const auto& c : kShows) {
        SCOPED_TRACE(c.stored);
        Set(kFull, 4, c.stored);
        // Each pass opens a new dialog, so the slider is read from the newly stored value.
        FrNotify(Child(kUiGraphicsChildAdvancedButton), kCtlBtnNotifyClicked);
        dialog = Child(kUiGraphicsChildAdvanced);
        EXPECT_EQ(c.slider, Slider(At(kUiAdvancedChildGamma)));
        FrDestroy(dialog);
    }
}

TEST_F(Advanced, FpsSwitchDisablesTheLimitList) {
    // The -fps switch on the command line disables the limit list. The line is cleared after the
    // loop so later tests do not see the switch.
    for (const wchar_t* line : {L"-fps 30", L""}) {
        SCOPED_TRACE(line[0] ? "with the switch" : "without");
        ParamParseText(line);
        Open();
        EXPECT_EQ(!line[0], FrIsEnabled(At(kUiAdvancedChildFpsLimit)) != 0);
        // Open makes a new tab on each pass, so the old one goes first.
        FrDestroy(tab);
        tab = 0;
    }
    ParamParseText(L"");
}

// Auto-detect takes the recommended values and applies every setting, also
// those whose controls did not change.
TEST_F(Advanced, AutoDetectAppliesEverything) {
    // The dialog opens with no-lod and vsync checked; the device is then changed behind it.
    PrSetFlag(kPrFlagNoLod, 1);
    PrSetFlag(kPrFlagPlayerResolution, 1);
    Set(kFull, 15, 1);
    Open();
    EXPECT_TRUE(Checked(kUiAdvancedChildNoLod));
    EXPECT_TRUE(Checked(kUiAdvancedChildVsync));
    // Behind the dialog's back the device drifts from what it shows.
    Set(kFull, 15, 0);
    Set(kFull, 9, 1);
    Set(kWindow, 9, 1);
    Set(kFull, 4, 100000);
    s_state.recommended[0] = 1;  // force filtering
    s_state.recommended[1] = 1;  // post-processing
    s_state.recommended[2] = 3;  // reflections
    s_state.recommended[3] = 4;  // shadow
    s_state.recommended[4] = 3;  // terrain
    s_state.recommended[5] = 2;  // texture
    s_calls.clear();
    FrNotify(At(kUiAdvancedChildAutoDetect), kCtlBtnNotifyClicked);
    // Auto-detect puts gamma back at 166, stored as 65404, and rewrites vsync and the shader to
    // what the dialog shows, even though those controls did not move. The texture, filter,
    // post-processing, reflection, shadow and terrain values come from recommended.
    EXPECT_EQ(166, Slider(At(kUiAdvancedChildGamma)));
    EXPECT_EQ(65404u, Get(kFull, 4));
    EXPECT_EQ(1u, Get(kFull, 15));
    EXPECT_EQ(1u, PrGetFlag(kPrFlagVerticalSync));
    EXPECT_EQ(3u, Get(kFull, 9));
    EXPECT_EQ(3u, Get(kWindow, 9));
    EXPECT_EQ(2u, Get(kFull, 13));
    EXPECT_EQ(2u, PrGetNumber(kPrNumberTextureLod));
    EXPECT_EQ(1u, Get(kFull, 12));
    EXPECT_TRUE(s_state.postOn);
    EXPECT_EQ(3u, s_state.map[1]);
    EXPECT_EQ(3u, s_state.map[2]);
    EXPECT_EQ(0u, s_state.map[3]);
    EXPECT_EQ(4u, s_state.shadow);
    // No-lod and player resolution are cleared by auto-detect in the map, the preferences and the
    // boxes.
    EXPECT_EQ(0u, PrGetFlag(kPrFlagNoLod));
    EXPECT_EQ(0u, PrGetFlag(kPrFlagPlayerResolution));
    EXPECT_FALSE(Checked(kUiAdvancedChildNoLod));
    EXPECT_FALSE(Checked(kUiAdvancedChildPlayerResolution));
    // The tab heard 6 and reads level 3 from the new settings.
    EXPECT_EQ(3, Slider(Child(kUiGraphicsChildQuality)));
}

// A level chosen on the tab shows in the open dialog.
TEST_F(Advanced, TabLevelRefreshesTheDialog) {
    Open();
    // Position 0 writes terrain 1, reflections 0, shadow 1, shader 1 and lod 1. The open dialog's
    // lists show these at once, texture included, with post-processing unchecked.
    FrNotify(Child(kUiGraphicsChildQuality), kCtlSliderNotifyChanged, 0);
    EXPECT_EQ(1u, Value(kUiAdvancedChildTerrain));
    EXPECT_EQ(0u, Value(kUiAdvancedChildReflections));
    EXPECT_EQ(1u, Value(kUiAdvancedChildShadow));
    EXPECT_EQ(1u, Value(kUiAdvancedChildShader));
    EXPECT_EQ(1u, Value(kUiAdvancedChildTexture));
    EXPECT_FALSE(Checked(kUiAdvancedChildPostProcess));
}
