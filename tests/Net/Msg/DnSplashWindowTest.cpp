/*
 * Drives the splash windows with made-up poll figures and millisecond times, as their owner would
 * each frame. Update returns 1 while the window runs and 0 once it has ended. The progress window
 * holds back new figures for 200 ms unless the bar is full, and switches to a failure page on
 * phase 5. The install dialog's choices depend on its two flags, and it answers with the picked
 * choice or 3 when closed. The installer window moves from its welcome page only after timing
 * conditions on the server's answer and its own opening hold.
 */
#include "DnLocal.h"
#include "InInstall.h"
#include "TestMachineLock.h"
#include "../../Base/os/InTestInit.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {
Dn::CPoll Poll(uint32_t phase, uint32_t percent, uint32_t bytes, uint32_t rate, int32_t remaining) {
    Dn::CPoll poll = {};
    poll.phase = phase;
    poll.percent = percent;
    // Units are on a 4096 scale: 45% gives 45 * 4096 / 100 = 1843.
    poll.units = percent * 4096 / 100;
    poll.bytes = bytes;
    poll.rate = rate;
    poll.remaining = remaining;
    // key mixes every field into one number. A remaining of -1 wraps to 0xFFFFFFFF in the sum.
    poll.key = percent * 7 + phase * 0x400000 + bytes + rate + uint32_t(remaining);
    return poll;
}
}  // namespace

TEST(DnSplashWindow, ProgressWindowShowsTheFigureAtMostEvery200Ms) {
    DnSplashWindow* window = DnProgressWindowCreate();
    ASSERT_EQ(1u, window->Update(1, Poll(0, 0, 0, 0, -1), 1000));
    EXPECT_TRUE(window->Ready());
    EXPECT_STREQ("Connecting to Brimvale", window->FindById(3)->Text());
    // A remaining of -1 leaves the remaining-files line empty.
    EXPECT_STREQ("", window->FindById(4)->Text());

    EXPECT_EQ(1u, window->Update(2, Poll(2, 45, 2048000, 10240, 1), 1250));
    // The rate appears divided by 1024: 10240 shows as 10KB/sec. A count of 1 takes "file" and
    // other counts take "files".
    EXPECT_STREQ("Downloading 2.0MB (10KB/sec)", window->FindById(3)->Text());
    EXPECT_STREQ("1 file remaining", window->FindById(4)->Text());
    EXPECT_EQ(45u, window->FindById(2)->Word());
    // Within 200 ms a new figure waits...
    window->Update(2, Poll(2, 46, 500000, 2048, 3), 1300);
    EXPECT_EQ(45u, window->FindById(2)->Word());
    // ...unless the bar is full.
    window->Update(3, Poll(3, 100, 500000, 2048, 3), 1310);
    EXPECT_EQ(100u, window->FindById(2)->Word());
    EXPECT_STREQ("Decompressing", window->FindById(3)->Text());
    EXPECT_STREQ("3 files remaining", window->FindById(4)->Text());
    // 1600 is more than 200 ms after 1310, so this figure shows.
    window->Update(2, Poll(2, 50, 1024, 0, 0), 1600);
    EXPECT_STREQ("Downloading 1KB (0KB/sec)", window->FindById(3)->Text());
    EXPECT_STREQ("0 files remaining", window->FindById(4)->Text());

    // No file server: the connect-failure page, whose "OK" ends the run.
    EXPECT_EQ(1u, window->Update(4, Poll(5, 50, 0, 0, -1), 2000));
    EXPECT_FALSE(window->Ready());
    EXPECT_EQ(nullptr, window->FindById(3));
    DnCtl* ok = window->FindById(6);
    ASSERT_NE(nullptr, ok);
    // The press lands 2 pixels inside the button's top-left corner, so both press and release fall
    // within it.
    OsInputRecord press = {kOsInputButtonDown, ok->rect.left + 2, ok->rect.top + 2, 0, 0, {0}};
    window->HandleInput(press);
    press.type = kOsInputButtonUp;
    window->HandleInput(press);
    EXPECT_EQ(0u, window->Update(4, Poll(5, 50, 0, 0, -1), 2100));
    delete window;
}

TEST(DnSplashWindow, InstallDialogOffersItsChoicesByFlags) {
    static const struct {
        uint32_t flagA, flagB;
        const char* heading;
        const char* first;  // null: no first choice
    } kCases[] = {
        {0, 0, "What would you like to do?", "> Run Veltrane from its current location"},
        {0, 1, "Internet Cafe Setup", "> Patch Veltrane"},
        {1, 0, "What would you like to do?", nullptr},
        {1, 1, "What would you like to do?", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flagA << c.flagB);
        DnDlg* dialog = DnInstallDialogCreate("C:\\Games\\Veltrane", c.flagA, c.flagB);
        bool heading = false;
        for (DnCtl* control : dialog->controls)
            heading = heading || std::string(control->Text()) == c.heading;
        EXPECT_TRUE(heading);
        DnCtl* first = dialog->FindById(1);
        EXPECT_EQ(c.first != nullptr, first != nullptr);
        if (first && c.first) {
            EXPECT_STREQ(c.first, first->Text());
        }
        EXPECT_STREQ("> Reinstall Veltrane to its current location", dialog->FindById(2)->Text());
        EXPECT_STREQ("> Uninstall Veltrane", dialog->FindById(3)->Text());
        // Keyboard: the focus starts on the first choice; Enter picks it.
        DnCtl* focused = dialog->FindByFlags(kDnCtlFocused, kDnCtlFocused);
        ASSERT_NE(nullptr, focused);
        // Choice ids start at 1, so the answer is the focused id minus 1. Without a first choice,
        // focus starts on id 2 and the answer is 1.
        uint32_t expected = focused->id - 1;
        // Key 20 down and then up clicks the focused control, as in the dialog tests.
        OsInputRecord key = {kOsInputKeyDown, 0, 0, 20, 0, {0}};
        dialog->HandleInput(key);
        key.type = kOsInputKeyUp;
        dialog->HandleInput(key);
        EXPECT_EQ(expected, DnInstallDialogRun(dialog));
    }
    // Closing the window answers 3.
    DnDlg* dialog = DnInstallDialogCreate("C:\\Games", 0, 0);
    // WM_CLOSE goes to the dialog's native window, not through HandleInput.
    SendMessageA(static_cast<HWND>(OsWindowGetHandle(dialog)), WM_CLOSE, 0, 0);
    EXPECT_EQ(3u, DnInstallDialogRun(dialog));
}

// The installer's welcome page goes on once the server has answered for
// 500 ms, and no sooner than 750 ms after it opened; without an installed
// copy the folder page comes next.
TEST(DnSplashWindow, InstallerWaitsForTheServerThenAsksForTheFolder) {
    // Taken around reading the install path, whose registry key other test processes write.
    TestMachineLock lock(L"VtTestInstallRegistry");
    InTestInit();
    wchar_t installed[260] = {};
    // An empty result means no installed copy, which decides the branch at the end.
    InGetInstallPath(260, installed);
    DnSplashWindow* window = DnInstallerWindowCreate(L"C:\\Games");
    Dn::CPoll poll = {};
    auto onFolderPage = [&] { return window->FindById(2) && window->FindById(3); };
    ASSERT_EQ(1u, window->Update(1, poll, 10000));
    EXPECT_FALSE(window->Ready());
    // From 10100: at 10590 the server has answered for only 490 ms, and at 10700 the window has
    // been open only 700 ms. At 10760 both limits are passed.
    window->Update(2, poll, 10100);  // connected from here
    window->Update(2, poll, 10590);
    EXPECT_FALSE(onFolderPage());
    window->Update(2, poll, 10700);  // 600 ms connected, 700 ms open
    EXPECT_FALSE(onFolderPage());
    window->Update(2, poll, 10760);
    if (installed[0]) {
        EXPECT_TRUE(window->Ready());  // an installed copy: straight to installing
    } else {
        EXPECT_TRUE(onFolderPage());
        EXPECT_STREQ("Change...", window->FindById(2)->Text());
        EXPECT_FALSE(window->Ready());
    }
    // The folder passed at creation is kept, whichever page follows.
    EXPECT_STREQ(L"C:\\Games", window->Folder());
    // The install-failure page, whose "OK" closes the window.
    window->ShowInstallFailure();
    EXPECT_FALSE(window->Ready());
    bool message = false;
    for (DnCtl* control : window->controls)
        message = message || std::string(control->Text()).rfind("Unable To Install", 0) == 0;
    EXPECT_TRUE(message);
    // Id 4 is the failure page's "OK", after which Update returns 0.
    window->ControlCommand(4);
    EXPECT_EQ(0u, window->Update(2, poll, 11000));
    delete window;
}
