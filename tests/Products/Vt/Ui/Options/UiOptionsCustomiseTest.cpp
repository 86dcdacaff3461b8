#include "UiCustomiseTestSupport.h"
#include "CtlButton.h"
#include "CtlPage.h"
#include "CtlView.h"
#include "PrApi.h"

namespace {

// Three windows of the stand-in view; the second is always shown.
enum : uint32_t { kPrefA = 3, kPrefB = 4, kPrefC = 7 };
enum : int32_t { kDefaults = 0, kRevert = 1, kPanelView = 5 };

struct Customise : CustomiseFixture {
    HFrame options = 0;
    std::vector<uint32_t> ended;
    static inline Customise* s_self = nullptr;
    static void OnEnded(uint32_t code, uintptr_t, uintptr_t) { s_self->ended.push_back(code); }

    void SetUp() override {
        CustomiseFixture::SetUp();
        s_self = this;
        FrRegisterBroadcast(OnEnded, kUiEvtCustomiseEnded.code);
    }
    void TearDown() override {
        if (options)
            FrDestroy(options);
        FrUnregisterBroadcast(OnEnded, kUiEvtCustomiseEnded.code);
        s_self = nullptr;
        CustomiseFixture::TearDown();
    }
    static constexpr FrRect kRects[] = {{40, 40, 240, 140}, {300, 40, 500, 90}, {900, 600, 1100, 800}};
    void AddThree() {
        AddWindows({{11, 0, kPrefA, kRects[0], nullptr},
                    {12, 1, kPrefB, kRects[1], nullptr},
                    {13, 0, kPrefC, kRects[2], nullptr}});
    }
    // Every window back at its rect and stored there.
    void PlaceAll() {
        for (size_t i = 0; i < prefs.size(); ++i) {
            const FrRect& r = kRects[i];
            FrSetRect(Window(i), {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
            StoreAsPlaced(prefs[i], Window(i));
        }
        Settle();
    }
    void Open() {
        options = FrCreate(0, kUiOptionsCustomise, 0, UiOptionsProc, 0, L"Options");
        Settle();
    }
    HFrame Tab() const {
        HFrame page = 0;
        FrSend(FrGetChild(options, kUiOptionsChildPages), kCtlPageGetFrame, kUiOptionsTabCustomise, &page);
        return page;
    }
    HFrame Box(uint32_t pref) const {
        return FrGetChild(CtlViewGetContent(FrGetChild(Tab(), kPanelView)), int32_t(pref));
    }
    bool Enabled(int32_t child) const { return FrIsEnabled(FrGetChild(Tab(), child)); }
    void Click(int32_t child) { FrSend(FrGetChild(Tab(), child), kCtlBtnClick); }
    static bool Checked(HFrame box) {
        uint32_t checked = 0;
        FrSend(box, kCtlBtnGetChecked, {}, &checked);
        return checked;
    }
    // The player moves a window one unit to the right with its handle.
    void MoveRight(size_t i) {
        ASSERT_TRUE(FrSetFocus(Handle(i)));
        Key(30);
        Settle();
    }
};

}  // namespace

// Defaults starts enabled only when some window is away from its default,
// revert always disabled; moving a window enables both.
TEST_F(Customise, OpeningStateAndTheFirstMove) {
    AddThree();
    static const struct {
        bool allDefault;
    } kCases[] = {{true}, {false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.allDefault);
        PlaceAll();
        if (c.allDefault)
            for (uint32_t pref : prefs)
                PrResetWindowPlacement(pref);
        Open();
        EXPECT_EQ(!c.allDefault, Enabled(kDefaults));
        EXPECT_FALSE(Enabled(kRevert));
        MoveRight(2);
        EXPECT_TRUE(Enabled(kDefaults));
        EXPECT_TRUE(Enabled(kRevert));
        FrDestroy(options);
        options = 0;
    }
}

// Defaults resets every window, last to first; revert then brings back the
// places of the moment the tab opened.
TEST_F(Customise, RevertAfterDefaultsRestoresTheOpeningPlaces) {
    AddThree();
    Open();
    std::vector<PrWindowPlacement> opened;
    for (uint32_t pref : prefs)
        opened.push_back(Stored(pref));
    MoveRight(0);

    PrTest::s_broadcasts.clear();
    Click(kDefaults);
    std::vector<uint32_t> order;
    for (const auto& b : PrTest::s_broadcasts)
        if (b.code == kPrEvtWindowChanged.code)
            order.push_back(b.index);
    EXPECT_EQ((std::vector<uint32_t>{kPrefC, kPrefB, kPrefA}), order);
    for (uint32_t pref : prefs)
        EXPECT_TRUE(PrIsWindowPlacementDefault(pref)) << pref;
    EXPECT_FALSE(Enabled(kDefaults));
    EXPECT_TRUE(Enabled(kRevert));

    Click(kRevert);
    for (size_t i = 0; i < prefs.size(); ++i) {
        PrWindowPlacement now = Stored(prefs[i]);
        EXPECT_TRUE(PrWindowPlacementEqual(&opened[i], &now)) << prefs[i];
    }
    EXPECT_FALSE(Enabled(kRevert));
    EXPECT_TRUE(Enabled(kDefaults));
    Settle();
    EXPECT_NEAR(40, RectOf(Window(0)).x0, 0.01f);
}

// Every window gets a handle; only those without flag bit 0 a check box,
// which shows and hides the window and follows its stored shown bit.
TEST_F(Customise, CheckBoxesShowAndHideTheWindows) {
    AddThree();
    Open();
    for (size_t i = 0; i < prefs.size(); ++i) {
        SCOPED_TRACE(prefs[i]);
        EXPECT_TRUE(FrHasHandler(Handle(i), UiCtlPlaceProc));
        EXPECT_TRUE(FrIsShown(Handle(i)));
        EXPECT_EQ(prefs[i] != kPrefB, Box(prefs[i]) != 0);
    }
    HFrame box = Box(kPrefC);
    ASSERT_TRUE(box);
    EXPECT_TRUE(Checked(box));
    FrSend(box, kCtlBtnClick);
    EXPECT_FALSE(PrIsWindowShown(kPrefC));
    EXPECT_FALSE(FrIsShown(Window(2)));
    FrSend(box, kCtlBtnClick);
    EXPECT_TRUE(PrIsWindowShown(kPrefC));
    EXPECT_TRUE(FrIsShown(Window(2)));
    // Hidden elsewhere: the box follows.
    PrSetWindowShown(kPrefA, 0);
    EXPECT_FALSE(Checked(Box(kPrefA)));
    EXPECT_TRUE(Checked(Box(kPrefC)));
}

// A window hidden when the tab opens still gets its handle over it.
TEST_F(Customise, HiddenWindowsAreOutlinedWhereTheyStand) {
    AddThree();
    PrSetWindowShown(kPrefC, 0);
    Settle();
    ASSERT_FALSE(FrIsShown(Window(2)));
    Open();
    const FrRect r = RectOf(Handle(2));
    EXPECT_NEAR(kRects[2].x0, r.x0, 0.01f);
    EXPECT_NEAR(kRects[2].y1, r.y1, 0.01f);
    EXPECT_FALSE(Checked(Box(kPrefC)));
}

// Closing ends customisation: the handles go, the windows stay. Without an
// in-game view nothing is collected and nothing made.
TEST_F(Customise, ClosingEndsCustomisation) {
    AddThree();
    Open();
    FrDestroy(options);
    options = 0;
    EXPECT_EQ(std::vector<uint32_t>{kUiEvtCustomiseEnded.code}, ended);
    for (size_t i = 0; i < prefs.size(); ++i) {
        EXPECT_FALSE(FrGetChild(view, int32_t(kFirstFree + i)));
        EXPECT_TRUE(Window(i));
    }

    FrUnregisterBroadcast(Collect, kUiEvtCollectWindows.code);
    Open();
    EXPECT_FALSE(FrGetChild(view, int32_t(kFirstFree)));
    EXPECT_FALSE(FrGetChildByOrder(CtlViewGetContent(FrGetChild(Tab(), kPanelView)), kFrFirstChild, 0));
    EXPECT_FALSE(Enabled(kDefaults));
    EXPECT_FALSE(Enabled(kRevert));
}
