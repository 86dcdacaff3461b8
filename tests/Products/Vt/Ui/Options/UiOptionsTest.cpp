#include "FrCodes.h"
#include "UiOptionsKeys.h"
#include "UiOptionsTestSupport.h"
#include "CtlButton.h"
#include "CtlPage.h"
#include "CtlSlider.h"
#include "CtlView.h"
#include "CtlFrameList.h"
#include "FrLocal.h"
#include "FrNonclient.h"
#include "FrTip.h"
#include "PrApi.h"

using namespace UiOptionsTest;

namespace {

// Window preferences and number preferences the tests read.
enum : uint32_t {
    kPlacementGame = 69,
    kPlacementPregame = 70,
    kPrVolBackground = 24,
    kPrVolDialog = 25,
    kPrVolEffect = 26,
    kPrVolMusic = 27,
    kPrVolUi = 28,
    kPrSoundQuality = 19,
    kPrVolMaster = 39,
};

struct Options : UiOptionsFixture {
    static HFrame Open(uint32_t style) { return FrCreate(0, style, 0, UiOptionsProc, 0, L"Options"); }
    static HFrame Pages(HFrame window) { return FrGetChild(window, kUiOptionsChildPages); }
    static int32_t CurrentTab(HFrame window) {
        int32_t tab = -1;
        FrSend(Pages(window), kCtlPageGetCurrent, {}, &tab);
        return tab;
    }
    static bool TabEnabled(HFrame window, int32_t tab) {
        uint32_t enabled = 0;
        FrSend(Pages(window), kCtlPageIsTabEnabled, uint32_t(tab), &enabled);
        return enabled;
    }
    // The player clicks a tab: the page control tells the window.
    static void Click(HFrame window, int32_t tab) {
        FrSend(Pages(window), kCtlPageSelect, uint32_t(tab));
        FrNotify(Pages(window), kCtlPageNotifySelected, uint32_t(tab));
    }
    // A framework code straight to the window's own procedure (the bottom
    // of its chain).
    static uintptr_t Send(HFrame f, uint32_t code, uintptr_t w, uintptr_t l) {
        FrHandler& entry = FrGetRecord(f)->chain.handlers[0];
        FrMessage m = {f, code, &entry.userData, FrGetRecord(f)->style, entry.flags, 0};
        return UiOptionsProc(&m, w, l);
    }
};

}  // namespace

// A tab shows content only where it has some; before the game the key
// bindings and customisation have none.
TEST_F(Options, TabsWithoutContentAreDisabled) {
    static const struct {
        uint32_t style;
        bool keysAndCustomisation;  // whether tabs 3 and 4 may have content
    } kCases[] = {{0x1020, false}, {0x20, true}, {0x2020, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style);
        HFrame window = Open(c.style);
        for (int32_t tab = 0; tab < kUiOptionsTabCount; ++tab) {
            SCOPED_TRACE(tab);
            bool hasContent = UiOptionsGetTabContent(tab) != nullptr;
            if (tab >= kUiOptionsTabKeys && !c.keysAndCustomisation)
                hasContent = false;
            EXPECT_EQ(hasContent, TabEnabled(window, tab));
        }
        EXPECT_TRUE(TabEnabled(window, kUiOptionsTabSound));
        EXPECT_EQ(c.keysAndCustomisation, TabEnabled(window, kUiOptionsTabKeys));
        FrDestroy(window);
    }
}

// The sound tab's page scrolls: a view whose frame list holds the content.
TEST_F(Options, ScrolledTabHoldsItsContentInAList) {
    HFrame window = Open(0x1020);
    HFrame page = 0;
    FrSend(Pages(window), kCtlPageGetFrame, kUiOptionsTabSound, &page);
    ASSERT_TRUE(page);
    HFrame list = CtlViewGetContent(page);
    ASSERT_TRUE(list);
    HFrame content = CtlFrameListGetItem(list, 0);
    ASSERT_TRUE(content);
    EXPECT_TRUE(FrHasHandler(content, UiOptionsSoundProc));
    FrDestroy(window);
}

// In the game the options window's key tab has the bindings; before the
// game it stays disabled.
TEST_F(Options, KeysTabInTheGameOnly) {
    static const struct {
        uint32_t style;
        bool enabled;
    } kCases[] = {{0x1020, false}, {0x20, true}, {0x2020, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame window = FrCreate(0, c.style, 0, UiOptionsProc, 0, L"Options");
        HFrame pages = FrGetChild(window, kUiOptionsChildPages);
        uint32_t enabled = 0;
        FrSend(pages, kCtlPageIsTabEnabled, kUiOptionsTabKeys, &enabled);
        EXPECT_EQ(c.enabled, enabled != 0);
        HFrame page = 0;
        FrSend(pages, kCtlPageGetFrame, kUiOptionsTabKeys, &page);
        EXPECT_EQ(c.enabled, page && FrHasHandler(page, UiOptionsKeysProc));
        FrDestroy(window);
    }
}

// The header runs along the window's top edge, the tabs fill the rest below.
TEST_F(Options, HeaderAlongTheTopAndTheTabsBelow) {
    HFrame window = Open(0x1020);
    FrSetRect(window, {100, 100}, {600, 500});
    FrLayoutAll();
    const FrRect header = FrGetRecord(FrGetChild(window, kUiOptionsChildHeader))->rect.frame;
    const FrRect pages = FrGetRecord(Pages(window))->rect.frame;
    EXPECT_GE(header.y0, pages.y1) << "the header above the tabs";
    EXPECT_GE(header.y1, header.y0);
    FrDestroy(window);
}

// The chosen tab comes back on the next opening; the customisation opening
// shows tab 4 and leaves the remembered tab alone. Every change is
// broadcast, 1 for the customisation tab.
TEST_F(Options, ReopeningShowsTheLastChosenTab) {
    HFrame window = Open(0x20);
    customising.clear();
    Click(window, kUiOptionsTabSound);
    EXPECT_EQ(std::vector<uintptr_t>{0}, customising);
    EXPECT_EQ(kUiOptionsTabSound, UiOptionsGetLastTab());
    FrDestroy(window);

    customising.clear();
    window = Open(0x20);
    EXPECT_EQ(kUiOptionsTabSound, CurrentTab(window));
    EXPECT_EQ(std::vector<uintptr_t>{0}, customising);
    FrDestroy(window);

    customising.clear();
    window = Open(0x2020);
    EXPECT_EQ(kUiOptionsTabCustomise, CurrentTab(window));
    EXPECT_EQ(std::vector<uintptr_t>{1}, customising);
    // A click in the customisation opening is not remembered either.
    Click(window, kUiOptionsTabGeneral);
    EXPECT_EQ(kUiOptionsTabSound, UiOptionsGetLastTab());
    FrDestroy(window);
}

// The end of a move or resize stores the window by its edges, in the
// preference of its state; the shown bit of the stored record stays.
TEST_F(Options, MoveEndStoresThePlacementByEdges) {
    static const struct {
        uint32_t style;
        uint32_t code;
        uint32_t index;
        bool shownBefore;
        uint32_t flags;
    } kCases[] = {
        {0x1020, kFrCodeNcMoveEnd.code, kPlacementPregame, false, 12},
        {0x1020, kFrCodeNcSizeEnd.code, kPlacementPregame, true, 13},
        {0x20, kFrCodeNcMoveEnd.code, kPlacementGame, true, 13},
        {0x2020, kFrCodeNcSizeEnd.code, kPlacementGame, false, 12},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style << " code " << std::dec << c.code);
        PrResetWindowPlacement(kPlacementPregame);
        PrResetWindowPlacement(kPlacementGame);
        PrSetWindowShown(c.index, c.shownBefore);
        HFrame window = Open(c.style);
        FrSetRect(window, {100, 200}, {500, 400});
        Draw(16);
        Send(window, c.code, 0, 0);
        PrWindowPlacement stored = {};
        PrGetWindowPlacement(c.index, &stored);
        EXPECT_EQ(c.flags, stored.flags);
        EXPECT_EQ(100, stored.left);
        EXPECT_EQ(200, stored.bottom);
        EXPECT_EQ(600, stored.right);
        EXPECT_EQ(600, stored.top);
        FrDestroy(window);
    }
}

// Only a record placed by its edges (flags 12 or 13) moves a new window.
TEST_F(Options, StoredPlacementAppliesOnlyByEdges) {
    static const struct {
        uint32_t flags;
        bool applied;
    } kCases[] = {{12, true}, {13, true}, {0x2, false}, {0x3C, false}, {0x4, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        const PrWindowPlacement record = {c.flags, 40, 60, 440, 360};
        PrSetWindowPlacement(kPlacementPregame, &record);
        HFrame window = Open(0x1020);
        Draw(16);
        Vec2 position{}, size{};
        FrGetPlacementInfo(window, &position, &size, nullptr, nullptr);
        if (c.applied) {
            EXPECT_EQ(40, position.x);
            EXPECT_EQ(60, position.y);
            EXPECT_EQ(400, size.x);
            EXPECT_EQ(300, size.y);
        } else {
            EXPECT_FALSE(position.x == 40 && position.y == 60 && size.x == 400 && size.y == 300);
        }
        FrDestroy(window);
    }
}

namespace {

struct SoundTab : UiOptionsFixture {
    HFrame tab = 0;
    void Make() { tab = FrCreate(0, 0x300, 0, UiOptionsSoundProc, 0, nullptr); }
    void TearDown() override {
        if (tab)
            FrDestroy(tab);
        UiOptionsFixture::TearDown();
    }
    HFrame Child(int32_t id) const { return FrGetChild(tab, id); }
    int32_t Slider(int32_t id) const {
        int32_t value = -1;
        FrSend(Child(id), kCtlSliderGetValue, &value);
        return value;
    }
    bool Checked(int32_t id) const {
        uint32_t checked = 0;
        FrSend(Child(id), kCtlBtnGetChecked, {}, &checked);
        return checked;
    }
    bool Enabled(int32_t id) const { return FrIsEnabled(Child(id)); }
    // A child tells the tab what the player did.
    void Notify(int32_t id, uint32_t code, uintptr_t value = 0) { FrNotifyParent(Child(id), code, value, 0); }
};

}  // namespace

// Each volume slider acts at once on its category and keeps its preference.
TEST_F(SoundTab, VolumeSlidersWriteAtOnce) {
    Make();
    static const struct {
        int32_t slider;
        uint32_t value;
        const char* call;
        uint32_t pref;
    } kCases[] = {
        {2, 0, "SndSetMasterVolume 0", kPrVolMaster},
        {2, 73, "SndSetMasterVolume 73", kPrVolMaster},
        {4, 41, "SndSetCategoryVolume 3 41", kPrVolMusic},
        {6, 12, "SndSetCategoryVolume 0 12", kPrVolBackground},
        {8, 99, "SndSetCategoryVolume 1 99", kPrVolEffect},
        {10, 5, "SndSetCategoryVolume 4 5", kPrVolDialog},
        {12, 64, "SndSetCategoryVolume 2 64", kPrVolUi},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.call);
        s_calls.clear();
        Notify(c.slider, kCtlSliderNotifyChanged.code, c.value);
        EXPECT_EQ(std::vector<std::string>{c.call}, s_calls);
        EXPECT_EQ(c.value, PrGetNumber(c.pref));
    }
    // The release of a slider does not set anything.
    s_calls.clear();
    Notify(2, kCtlSliderNotifyReleased.code, 50);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(73u, PrGetNumber(kPrVolMaster));
}

// The controls show the sound system's state when the tab is made.
TEST_F(SoundTab, ShowsTheSoundSystemsState) {
    static const struct {
        bool focus, can3d, on3d, canEax, eax, stereo;
        bool background, enabled3d, checked3d, enabledEax, checkedEax;
    } kCases[] = {
        {true, true, true, true, true, false, false, true, true, true, true},
        {false, true, true, false, true, true, true, true, true, false, true},
        {true, false, true, true, true, false, false, false, false, true, true},
        {true, true, false, true, true, false, false, true, false, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.focus << c.can3d << c.on3d << c.canEax << c.eax);
        s_sound.globalFocus = c.focus;
        s_sound.canHardware3d = c.can3d;
        s_sound.hardware3d = c.on3d;
        s_sound.canEax = c.canEax;
        s_sound.eax = c.eax;
        s_sound.optimizeStereo = c.stereo;
        s_sound.quality = 3;
        PrSetNumber(kPrVolMaster, 37);
        Make();
        EXPECT_EQ(37, Slider(2));
        // The categories 3, 0, 1, 4 and 2 of the double.
        EXPECT_EQ((std::vector<int32_t>{80, 50, 60, 90, 70}),
                  (std::vector<int32_t>{Slider(4), Slider(6), Slider(8), Slider(10), Slider(12)}));
        EXPECT_EQ(c.background, Checked(13));
        EXPECT_EQ(3, Slider(17));
        EXPECT_EQ(c.enabled3d, Enabled(20));
        EXPECT_EQ(c.checked3d, Checked(20));
        EXPECT_EQ(c.enabledEax, Enabled(21));
        EXPECT_EQ(c.checkedEax, Checked(21));
        EXPECT_EQ(c.stereo, Checked(18));
        FrDestroy(tab);
        tab = 0;
    }
}

// The background box means the opposite of the focus rule.
TEST_F(SoundTab, BackgroundPlayIsTheOppositeOfGlobalFocus) {
    Make();
    static const struct {
        uint32_t code;
        const char* call;
        uint32_t flag;
    } kCases[] = {{kCtlBtnNotifyChecked.code, "SndSetGlobalFocus 0", 0}, {kCtlBtnNotifyUnchecked.code, "SndSetGlobalFocus 1", 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.call);
        s_calls.clear();
        Notify(13, c.code);
        EXPECT_EQ(std::vector<std::string>{c.call}, s_calls);
        EXPECT_EQ(c.flag, PrGetFlag(55));
    }
}

// The boxes and the quality slider reach the sound system and their
// preferences.
TEST_F(SoundTab, BoxesAndQualityKeepTheirPreferences) {
    Make();
    static const struct {
        int32_t child;
        uint32_t code;
        uintptr_t value;
        const char* call;
        uint32_t flag;  // 0: the quality number
        uint32_t stored;
    } kCases[] = {
        {18, kCtlBtnNotifyChecked.code, 0, "SndSetOptimizeStereo 1", 78, 1},
        {18, kCtlBtnNotifyUnchecked.code, 0, "SndSetOptimizeStereo 0", 78, 0},
        {21, kCtlBtnNotifyUnchecked.code, 0, "SndSetEax 0", 54, 0},
        {21, kCtlBtnNotifyChecked.code, 0, "SndSetEax 1", 54, 1},
        {20, kCtlBtnNotifyChecked.code, 0, "SndSetHardware3d 1", 56, 1},
        {17, kCtlSliderNotifyChanged.code, 4, "SndSetQuality 4", 0, 4},
        {17, kCtlSliderNotifyChanged.code, 1, "SndSetQuality 1", 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.call);
        s_calls.clear();
        Notify(c.child, c.code, c.value);
        EXPECT_EQ(std::vector<std::string>{c.call}, s_calls);
        EXPECT_EQ(c.stored, c.flag ? PrGetFlag(c.flag) : PrGetNumber(kPrSoundQuality));
    }
}

// Turning hardware 3-D sound off takes the environmental effects with it;
// turning it on again offers them only where the device has them.
TEST_F(SoundTab, HardwareSoundOffUnchecksAndDisablesEffects) {
    for (bool canEax : {true, false}) {
        SCOPED_TRACE(canEax);
        s_sound.canEax = canEax;
        s_sound.hardware3d = true;
        s_sound.eax = true;
        Make();
        EXPECT_EQ(canEax, Enabled(21));
        Notify(20, kCtlBtnNotifyUnchecked.code);
        EXPECT_FALSE(Enabled(21));
        EXPECT_FALSE(Checked(21));
        EXPECT_EQ(0u, PrGetFlag(56));
        Notify(20, kCtlBtnNotifyChecked.code);
        EXPECT_EQ(canEax, Enabled(21));
        EXPECT_FALSE(Checked(21));
        FrDestroy(tab);
        tab = 0;
    }
}

// Defaults: the sound system resets, and its new values become the
// preferences and the controls.
TEST_F(SoundTab, DefaultsCopyTheSoundSystemsValues) {
    PrSetNumber(kPrVolMaster, 20);
    Make();
    s_calls.clear();
    Notify(22, kCtlBtnNotifyClicked.code);
    EXPECT_EQ(std::vector<std::string>{"SndResetDefaults"}, s_calls);
    EXPECT_EQ(100u, PrGetNumber(kPrVolMaster));
    static const struct {
        uint32_t pref;
        uint32_t value;
        int32_t slider;
    } kCases[] = {
        {kPrVolBackground, 30, 6}, {kPrVolEffect, 40, 8}, {kPrVolUi, 45, 12}, {kPrVolMusic, 55, 4},
        {kPrVolDialog, 65, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pref);
        EXPECT_EQ(c.value, PrGetNumber(c.pref));
        EXPECT_EQ(int32_t(c.value), Slider(c.slider));
    }
    EXPECT_EQ(100, Slider(2));
    EXPECT_EQ(3u, PrGetNumber(kPrSoundQuality));
    EXPECT_EQ(3, Slider(17));
    EXPECT_EQ(1u, PrGetFlag(78));
    EXPECT_EQ(0u, PrGetFlag(56));
    EXPECT_EQ(0u, PrGetFlag(54));
    EXPECT_EQ(0u, PrGetFlag(55));
    EXPECT_TRUE(Checked(13));
    EXPECT_TRUE(Checked(18));
}

TEST(UiOptionsSound, OutputTextOfEachDeviceKind) {
    static const struct {
        uint32_t kind;
        uint32_t text;
    } kCases[] = {{0, 83471}, {1, 83472}, {2, 83473}, {3, 83474}, {4, 83475}, {5, 83471}, {0xFFFFFFFF, 83471}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.text, UiOptionsOutputTextFor(c.kind));
    }
}

TEST(UiOptionsSound, MusicStreamIconOfEachState) {
    static const struct {
        uint32_t state;
        int32_t cell;
        uint32_t tip;
    } kCases[] = {{0, -1, 0}, {1, 1, 481}, {2, 3, 482}, {3, 0, 483}, {4, -1, 0}, {0x80000000u, -1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.state);
        UiOptionsSongIcon icon = UiOptionsSongIconFor(c.state);
        EXPECT_EQ(c.cell, icon.cell);
        EXPECT_EQ(c.tip, icon.tipTextId);
    }
}

// The music-stream icon carries its tooltip only in a state it shows.
TEST_F(SoundTab, MusicStreamIconTipFollowsTheState) {
    for (uint32_t state : {0u, 1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(state);
        s_sound.musicState = state;
        Make();
        EXPECT_EQ(state >= 1 && state <= 3, bool(FrHasTip(Child(23))));
        FrDestroy(tab);
        tab = 0;
    }
}
