#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "FrCodes.h"
#include "UiAllStrings.h"
#include "UiShellRecorder.h"
#include "DlgMsg.h"
#include "EvtBareContext.h"
#include "FrCache.h"
#include "FrForm.h"
#include "PrApi.h"
#include "ScratchArchive.h"
#include "UiArt.h"
#include "UiContext.h"
#include "UiCtlDialog.h"
#include "UiApi.h"
#include "LdFrame.h"
#include "LdFrameLocal.h"
#include "MsCli.h"
#include "GrDeviceLocal.h"
#include <cstring>
#include <algorithm>

// The root frame and the screen manager drawn on Wine's Direct3D: the
// window buttons by window mode, the whole UI hidden and shown by key
// action 72, the web-address confirmation and the leave-game dialog. The
// shell's services are the recorder's, with the real window buttons and
// dialogs; the screens are the recorder's doubles, which draw nothing.
// Each picture is saved as "UiRootOnScreen-<name>.png" to be looked at.
namespace {

using namespace CtlTest;

constexpr uint32_t kButtonColour = 0xE08020;
constexpr int32_t kButtonSide = 21;
// The buttons in a row at the top right of the screen, exit outermost.
constexpr int32_t kButtonX[3] = {1000, 977, 954};

// The frame's rect on the screen, y upward: its place in its parent's
// client area from that area's corner. (The frame's own client corner
// lies inside its insets, a dialog's panel border.)
FrRect RectOf(HFrame frame) {
    Vec2 at{}, size{}, low{};
    FrGetPlacementInfo(frame, &at, &size, nullptr, nullptr);
    FrScreenToFrame(&low, FrGetParent(frame), at, 0);
    return {low.x, low.y, low.x + size.x, low.y + size.y};
}

// The product dialog's panel art, one colour all over, as the root's
// dialogs draw it behind their text and buttons.
constexpr uint32_t kPanelArt = 134710;
constexpr uint32_t kPanelColour = 0x2060A0;

class UiRootScreen : public CtlScreenOn<UiTest::UiAllTexts> {
protected:
    ScratchArchive archive{L"UiRootOnScreen"};
    HFrame root = 0;
    EvtContext* events = nullptr;  // the root hooks events and sets timers

    void SetUp() override {
        texts.insert({{68604, L"Open this address in your browser?"},
                      {68605, L"Always ask"},
                      {23, L"Yes"},
                      {24, L"No"},
                      {1145, L"Leave the game?"},
                      {25, L"Quit"},
                      {26, L"Cancel"},
                      {58772, L"Character select"},
                      {87737, L"Go on with the server's request?"}});
        CtlScreenOn::SetUp();
        if (!PropGet(kPropSlotEventContext)) {
            events = EvtContextRecordAlloc();
            PropSet(kPropSlotEventContext, events);
        }
        using namespace UiShellTest;
        s_lines.clear();
        s_answers = {};
        s_settings = {};
        s_texts.clear();
        s_nextGraph = 0;
        UiShellServices services = Recorder();
        services.procs.windowButton = UiWindowButtonProc;
        services.procs.dialog = UiCtlMsgBoxProc;
        services.frShowUi = [](int show) { FrShowUi(show); };
        *UiShellGetServices() = services;
        UiContextCreate();
        FrRegisterBroadcast(AnswerQueries, kUiEvtCharCreateOpen.code);
        FrRegisterBroadcast(AnswerQueries, kUiEvtDisconnectTaken.code);
        archive.PutReadyTexture(kUiWindowButtonFileId, 128, 32,
                                [](uint32_t, uint32_t) { return 0xFF000000u | kButtonColour; });
        archive.PutReadyTexture(kPanelArt, 256, 256, [](uint32_t, uint32_t) { return 0xFF000000u | kPanelColour; });
        RegisterRootForm();
    }
    void TearDown() override {
        if (root)
            FrDestroy(root);
        root = 0;
        // The frame layer's hide count outlives the test.
        while (!FrIsUiShown())
            FrShowUi(1);
        FrUnregisterBroadcast(UiShellTest::AnswerQueries, kUiEvtCharCreateOpen.code);
        FrUnregisterBroadcast(UiShellTest::AnswerQueries, kUiEvtDisconnectTaken.code);
        archive.ReleaseTextures();
        UiContextDestroy();
        *UiShellGetServices() = UiShellRealServices();
        if (events) {
            PropSet(kPropSlotEventContext, nullptr);
            EvtContextRecordFree(events);
            events = nullptr;
        }
        CtlScreenOn::TearDown();
    }
    // The root's form, as the game's form file would give it: the screen
    // manager over the whole screen, the buttons at the top right.
    void RegisterRootForm() {
        constexpr uint32_t kRT = kFrFormRight | kFrFormTop;
        static const FrFormTableRecord kRoot[] = {
            {kUiRootChildGame, 0, 0, 1024, 768, kFrFormLeft | kFrFormRight | kFrFormTop | kFrFormBottom, 0, 0},
            {kUiRootChildExit, kButtonX[0], 2, kButtonSide, kButtonSide, kRT, 0, 0},
            {kUiRootChildRestore, kButtonX[1], 2, kButtonSide, kButtonSide, kRT, 0, 0},
            {kUiRootChildMinimize, kButtonX[2], 2, kButtonSide, kButtonSide, kRT, 0, 0},
        };
        const int32_t size[2] = {1024, 768};
        HFrame scratch = FrCreate(parent, 0, 99, FrDefProc, 0, nullptr);
        FrSetLayoutTable(scratch, L"UiRoot", size, std::size(kRoot), kRoot);
        FrDestroy(scratch);
    }
    // The root over the whole screen in the window mode the device reports.
    void MakeRoot(uint32_t mode, uint32_t borderless) {
        UiShellTest::s_answers.mode = mode;
        UiShellTest::s_answers.borderless = borderless;
        root = FrCreate(0, 0, 0, UiRootProc, 0, L"Root");
        FrSetRect(root, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
        FrLayoutAll();
    }
    // Pixels of a colour in a rect of the screen given from its top-left
    // corner, y downward as the form gives it.
    uint32_t CountTopDown(int32_t x0, int32_t y0, int32_t width, int32_t height, uint32_t colour) const {
        uint32_t n = 0;
        for (int32_t y = y0; y < y0 + height; ++y)
            for (int32_t x = x0; x < x0 + width; ++x)
                n += Near(colour, At(uint32_t(x), kScreenHeight - 1 - uint32_t(y)), 24);
        return n;
    }
    // The panel behind a dialog of the frame rect box: one run of the
    // panel's colour along a row in the frame's bottom border and one down
    // a column in its left border (outside the client area, where the text
    // and buttons are), each reaching past the frame by the panel's rim: 3
    // at either side, 5 below and 12 above.
    void ExpectPanelAround(const FrRect& box) const {
        const auto row = Runs(false, uint32_t(box.y0) + 4, 0, kScreenWidth, kPanelColour);
        ASSERT_EQ(1u, row.size()) << "no panel, or a broken one, along the dialog's bottom border";
        EXPECT_NEAR(box.x0 - 3, float(row[0].first), 1.0f);
        EXPECT_NEAR(box.x1 + 3, float(row[0].second), 1.0f);
        const auto column = Runs(true, uint32_t(box.x0) + 4, 0, kScreenHeight, kPanelColour);
        ASSERT_EQ(1u, column.size()) << "no panel, or a broken one, down the dialog's left border";
        EXPECT_NEAR(box.y0 - 5, float(column[0].first), 1.0f);
        EXPECT_NEAR(box.y1 + 12, float(column[0].second), 1.0f);
    }
    uint32_t ButtonPixels(uint32_t i) const {
        return CountTopDown(kButtonX[i], 2, kButtonSide, kButtonSide, kButtonColour);
    }
};

// Full screen and borderless windows show the three buttons at the top
// right; a window with a border has its own and shows none.
TEST_F(UiRootScreen, WindowButtonsFollowTheWindowMode) {
    static const struct {
        const char* name;
        uint32_t mode, borderless;
        bool shown;
    } kCases[] = {
        {"Borderless", kUiModeWindowed, 1, true},
        {"Windowed", kUiModeWindowed, 0, false},
        {"FullScreen", kUiModeFullscreen, 0, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeRoot(c.mode, c.borderless);
        Draw((std::string("UiRootOnScreen-Buttons") + c.name).c_str());
        for (uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.shown, FrIsShown(FrGetChild(root, kUiRootChildExit + int32_t(i))) != 0);
            if (c.shown)
                EXPECT_GT(ButtonPixels(i), uint32_t(kButtonSide * kButtonSide / 2));
            else
                EXPECT_EQ(0u, ButtonPixels(i));
        }
        FrDestroy(root);
        root = 0;
    }
}

// Key action 72 (Ctrl+Shift) hides every frame of the UI, the root's
// buttons and the other windows alike; a second press shows them again.
TEST_F(UiRootScreen, KeyActionSeventyTwoHidesAndShowsTheUi) {
    MakeRoot(kUiModeWindowed, 1);
    // Another window of the UI in the middle of the screen, in the same art.
    HFrame other = FrCreate(parent, 0x20000, 7, UiWindowButtonProc, 0, nullptr);
    FrSetRect(other, {480, 360}, {64, 32});
    FrLayoutAll();
    for (uint32_t press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        if (press)
            UiRootOnKeyDown(root, 72, 6);
        const bool hidden = press == 1;
        Draw(hidden ? "UiRootOnScreen-UiHidden" : "UiRootOnScreen-UiShown");
        EXPECT_EQ(hidden, FrIsUiShown() == 0);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(hidden, ButtonPixels(i) == 0) << i;
        EXPECT_EQ(hidden, CountTopDown(480, 768 - 392, 64, 32, kButtonColour) == 0) << "the other window";
    }
}

// A dialog of the root: centred on the screen, with the given children of
// the message box shown.
void ExpectCentredDialog(HFrame dialog, std::initializer_list<int32_t> children) {
    ASSERT_TRUE(dialog);
    const FrRect box = RectOf(dialog);
    EXPECT_GT(box.x1 - box.x0, 100.0f);
    EXPECT_NEAR(kScreenWidth / 2.0f, (box.x0 + box.x1) / 2, 1.0f);
    EXPECT_NEAR(kScreenHeight / 2.0f, (box.y0 + box.y1) / 2, 1.0f);
    for (int32_t id : children) {
        SCOPED_TRACE(id);
        HFrame child = FrGetChild(dialog, id);
        ASSERT_TRUE(child);
        EXPECT_TRUE(FrIsShown(child));
    }
}

// A web address while the warning preference is on: the confirmation with
// its text, the check box and the two buttons, in the middle of the screen.
TEST_F(UiRootScreen, TheWebAddressConfirmation) {
    MakeRoot(kUiModeWindowed, 1);
    PrSetFlag(67, 1);  // "WarnOnUrlLaunchGeneric"
    FrBroadcast(kUiEvtRequestUrl.code, uintptr_t("https://example.com/news"), 0);
    HFrame dialog = FrGetChild(root, kUiRootChildUrl);
    FrLayoutAll();
    Draw("UiRootOnScreen-UrlConfirm");
    ExpectCentredDialog(dialog, {kDlgMsgChildText, kDlgMsgChildCheck, kDlgMsgChildButton2, kDlgMsgChildButton5});
    const FrRect box = RectOf(dialog);
    EXPECT_GT(Ink(uint32_t(box.x0), uint32_t(box.y0), uint32_t(box.x1), uint32_t(box.y1), 60), 200u)
        << "the dialog is drawn";
    ExpectPanelAround(box);
    EXPECT_TRUE(UiShellTest::s_lines.end() ==
                std::find_if(UiShellTest::s_lines.begin(), UiShellTest::s_lines.end(),
                             [](const std::string& l) { return l.rfind("UrlOpen", 0) == 0; }))
        << "nothing opens before the player answers";
}

// A server's confirmation request: its question and the two buttons on
// the panel, in the middle of the screen.
TEST_F(UiRootScreen, TheConfirmationOfARequest) {
    MakeRoot(kUiModeWindowed, 1);
    FrBroadcast(kEvtConfirm.code, 5, 0);
    HFrame dialog = FrGetChild(root, kUiRootChildConfirm);
    FrLayoutAll();
    Draw("UiRootOnScreen-Confirm");
    ExpectCentredDialog(dialog, {kDlgMsgChildText, kDlgMsgChildButton2, kDlgMsgChildButton5});
    const FrRect box = RectOf(dialog);
    EXPECT_GT(Ink(uint32_t(box.x0), uint32_t(box.y0), uint32_t(box.x1), uint32_t(box.y1), 60), 200u);
    ExpectPanelAround(box);
}

// The leave-game key in the game (screen state 8): the question with three
// buttons, the extra one going back to character select.
TEST_F(UiRootScreen, TheLeaveGameDialogInTheGame) {
    MakeRoot(kUiModeWindowed, 1);
    HFrame game = FrGetChild(root, kUiRootChildGame);
    FrDestroyChildren(game);
    UiGameCreateChild(game, kUiGameChildView, 128, UiShellGetServices()->procs.gameView, 0, -1);
    ASSERT_EQ(uint32_t(kUiStateGame), UiGetScreenState());
    FrBroadcast(kUiEvtLeaveGame.code, 0, 0);
    HFrame dialog = FrGetChild(root, kUiRootChildLeave);
    FrLayoutAll();
    Draw("UiRootOnScreen-LeaveGame");
    ExpectCentredDialog(dialog, {kDlgMsgChildText, kDlgMsgChildButton2, kDlgMsgChildButton4, kDlgMsgChildButton6});
    const FrRect box = RectOf(dialog);
    EXPECT_GT(Ink(uint32_t(box.x0), uint32_t(box.y0), uint32_t(box.x1), uint32_t(box.y1), 60), 200u);
    ExpectPanelAround(box);
}

// The pre-game double, made visible: the recorder's double with a panel
// of the window buttons' art over its middle.
uintptr_t VisiblePregame(const FrMessage* m, uintptr_t w, uintptr_t l) {
    const uintptr_t r = UiShellTest::ScreenProc<4>(m, w, l);
    if (m->code == kFrCodeCreate.code) {
        HFrame panel = FrCreate(m->frame, 0x20000, 1, UiWindowButtonProc, 0, nullptr);
        FrSetRect(panel, {312, 284}, {400, 200});
    }
    return r;
}

constexpr uint32_t kLoadingArtColour = 0x3060C0;

// The loading screen's questions, answered for a mission of loading-art
// kind 3 with nothing downloading.
const LdFrameServices kLoadingServices = {
    [] {},
    [](uint32_t, uint32_t) {},
    [] {},
    [] {},
    [](uint32_t* p, uint32_t* b, uint32_t* s, uint32_t* by, uint32_t* r, int32_t* f) {
        *p = *b = *s = *by = *r = 0;
        *f = -1;
    },
    [](uint32_t, uint32_t) { return 0u; },
    [](uint32_t, uint32_t, uint32_t) {},
    [](uint8_t out[24]) { memset(out, 0, 24); },
    [](uint32_t) { return 3u; },
    [](uint32_t) { return 0u; },
    [] { return 100000u; },
};

// The screen manager on a map's load start: the pre-game scene goes and
// the loading screen covers the screen with the mission's art, the only
// screen left.
TEST_F(UiRootScreen, FromThePregameSceneToTheLoadingScreen) {
    UiShellGetServices()->procs.pregame = VisiblePregame;
    UiShellGetServices()->procs.loading = LdFrameProc;
    const LdFrameServices saved = *LdFrameGetServices();
    *LdFrameGetServices() = kLoadingServices;
    archive.PutReadyTexture(LdFrameArtForKind(3), 256, 256,
                            [](uint32_t, uint32_t) { return 0xFF000000u | kLoadingArtColour; });
    MakeRoot(kUiModeWindowed, 0);
    HFrame game = FrGetChild(root, kUiRootChildGame);
    ASSERT_TRUE(FrGetChild(game, kUiGameChildPregame));
    Draw("UiRootOnScreen-Pregame");
    EXPECT_GT(CountTopDown(312, 768 - 484, 400, 200, kButtonColour), 60000u) << "the pre-game double";
    EXPECT_EQ(0u, CountTopDown(0, 0, 1024, 768, kLoadingArtColour));

    MsCliConnectStartEvent start = {33, 0, 2};
    FrBroadcast(kMsCliEventConnectStart.code, uintptr_t(&start), 0);
    FrLayoutAll();
    Draw("UiRootOnScreen-Loading");
    EXPECT_EQ(uint32_t(kUiStateLoading), UiGetScreenState());
    EXPECT_FALSE(FrGetChild(game, kUiGameChildPregame));
    HFrame loading = FrGetChild(game, kUiGameChildLoading);
    ASSERT_TRUE(loading);
    uint32_t screens = 0;
    for (HFrame child = FrGetChildByOrder(game, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(game, kFrNextChild, child))
        ++screens;
    EXPECT_EQ(1u, screens) << "no other screen left behind";
    EXPECT_EQ(0u, CountTopDown(312, 768 - 484, 400, 200, kButtonColour));
    EXPECT_GT(CountTopDown(0, 0, 1024, 500, kLoadingArtColour), 400000u) << "the mission's art";
    FrDestroy(root);
    root = 0;
    *LdFrameGetServices() = saved;
}

BOOL CALLBACK SendTab(HWND window, LPARAM) {
    SendMessageW(window, WM_CHAR, VK_TAB, 0);
    return TRUE;
}

// Key action 41 (Shift) shows the performance graphs over the picture,
// the "Network Traffic" graph among them, with the bytes in and out the
// message layer counts. The graphs are the device's overlay, drawn at the
// end of the frame: this picture is read back after it, unpresented.
TEST_F(UiRootScreen, KeyActionFortyOneShowsTheNetworkTrafficGraph) {
    UiShellServices* s = UiShellGetServices();
    const UiShellServices& real = UiShellRealServices();
    s->grDeviceShowGraphs = real.grDeviceShowGraphs;
    s->grPerfGraphCreate = real.grPerfGraphCreate;
    s->grPerfGraphSetValues = real.grPerfGraphSetValues;
    s->handleClose = real.handleClose;
    UiShellTest::s_answers.perfIn = 1500;
    UiShellTest::s_answers.perfOut = 500;
    MakeRoot(kUiModeWindowed, 0);
    auto shoot = [&](const char* name) {
        FrLayoutAll();
        const uint32_t black = 0xff000000u;
        GrDeviceClear(device, 3, &black);
        FrCacheDraw(0.02f);
        GrDeviceFlush(device);
        GrDeviceResolve(device)->skipPresent = 1;
        GrDeviceEndFrame(device);
        pixels.assign(kScreenWidth * kScreenHeight, 0);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kScreenWidth, kScreenHeight}, pixels.data()));
        GrDeviceEndFrame(device);
        std::vector<uint32_t> opaque = pixels;
        for (uint32_t& p : opaque)
            p |= 0xff000000u;
        EXPECT_TRUE(TestWritePng(std::string(name) + ".png", kScreenWidth, kScreenHeight, opaque));
    };
    // Bytes in drawn in 0xCDCD00, bytes out in 0x00CDCD.
    auto graphPixels = [&](uint32_t colour) { return CountTopDown(0, 0, 1024, 768, colour); };
    shoot("UiRootOnScreen-NoGraphs");
    EXPECT_EQ(0u, graphPixels(0xCDCD00) + graphPixels(0x00CDCD));

    UiRootOnKeyDown(root, 41, 4);
    UiRootUpdateGraphs(nullptr, nullptr);
    shoot("UiRootOnScreen-GraphsShown");
    // The overlay opens on the device's own frame-time graph; Tab in the
    // device's window turns to the next one.
    EnumThreadWindows(GetCurrentThreadId(), SendTab, 0);
    for (uint32_t second = 0; second < 40; ++second) {
        UiRootUpdateGraphs(nullptr, nullptr);
        shoot("UiRootOnScreen-NetworkTraffic");
    }
    // The graph spans 0 to 2000 over rows 154 to 614 of the picture: 1500
    // bytes in sit on row 269, 500 bytes out on row 499.
    EXPECT_GT(CountTopDown(5, 267, 60, 5, 0xCDCD00), 40u) << "bytes in at 1500";
    EXPECT_GT(CountTopDown(5, 497, 60, 5, 0x00CDCD), 40u) << "bytes out at 500";
    UiRootOnKeyDown(root, 41, 4);
    shoot("UiRootOnScreen-GraphsHidden");
    EXPECT_EQ(0u, graphPixels(0xCDCD00) + graphPixels(0x00CDCD));
}

}  // namespace
