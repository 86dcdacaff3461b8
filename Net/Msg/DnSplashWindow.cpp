/*
 * Builds the windows that the start-up download loop drives. Each splash window's Update receives
 * the download state (4 shows a failure page), a progress poll and the current milliseconds,
 * rebuilds its controls whenever its page changes, and returns 0 once the user closed it or it is
 * no longer open, which tells the loop to stop. Ready tells the loop when it may write the fetched
 * executable. The install dialog is separate: it is created, then run by pumping messages until a
 * choice sets its result, and the run deletes it.
 */
#include "DnLocal.h"
#include "ConstText.h"
#include "EdError.h"
#include "InFolder.h"
#include "InInstall.h"
#include "OsStr.h"
#include "Str.h"
#include <cstring>

// The windows of the start-up download: the progress window, the
// installer, and the dialog for a copy that runs from another folder.

static const uint32_t kWhite = 0xFFFFFFFFu;
static const uint32_t kBlack = 0xFF000000u;
static const uint32_t kFace = 0xFFD4D0C8u;
static const uint32_t kBarFill = 0xFF3060A0u;

// The bar id serves both the percent bar and the plain welcome bar. The shimmer gets its id only
// after it is added, because DnShimmer takes none.
enum : uint32_t { kIdBar = 2, kIdStatus = 3, kIdFiles = 4, kIdShimmer = 5 };
// The installer's close command must differ from 2 and 3, which its folder page uses for its two
// buttons.
enum : uint32_t { kCommandConnectFailed = 6, kCommandInstallerClose = 4 };

// A failure page: the message in a framed panel and "OK".
static void ShowFailure(DnDlg* dialog, uint32_t text, uint32_t command) {
    // Removing every control first lets a failure page replace whichever page was showing.
    dialog->RemoveControls();
    const DnImage& background = DnImageBackground();
    dialog->AddControls({DnImageCtl({0, 0, kDnWindowWidth, kDnWindowHeight}, &background),
                         DnFill({40, 60, 472, 290}, 0xFFF0F0F0u), DnOutline({40, 60, 472, 290}, 0xFF404040u),
                         DnLabel(0, {56, 76, 456, 280}, kBlack, kOsDrawWrap | kDnTextMedium, ConstTxtEmbGet(text)),
                         DnButton(command, {216, 306, 296, 330}, kFace, kBlack, kOsDrawCentre | kOsDrawMiddle,
                                  ConstTxtEmbGet(13))});
}

namespace {

class CProgressWindow : public DnSplashWindow {
public:
    uint32_t Update(uint32_t state, const Dn::CPoll& poll, uint32_t now) override {
        if (closed || !IsOpen())
            return 0;
        // Controls are built on the first Update rather than in the constructor. The status and
        // file-count labels share one rectangle: the count is right-aligned, so both texts read as
        // one line above the bar.
        if (page == kNone) {
            DnWindowInit(this);
            AddControls({DnLogoCtl(),
                         DnLabel(kIdStatus, {28, 234, 484, 254}, kWhite, kDnTextBold, ConstTxtEmbGet(14)),
                         DnLabel(kIdFiles, {28, 234, 484, 254}, kWhite, kDnTextBold | kOsDrawRight, ""),
                         DnPercentBar(kIdBar, {28, 254, 484, 278}, kWhite, kBarFill, kWhite, 0)});
            page = kRunning;
            lastMs = now;
            // Resetting the key to ~0u lets the first poll through at once, without waiting 200
            // ms.
            lastKey = ~0u;
        }
        // The failure page is shown only from the running page, so it is built once and later
        // updates leave it alone.
        if (page == kRunning && state == 4) {
            ShowFailure(this, 8, kCommandConnectFailed);
            page = kFailed;
        }
        // Redraws only when the packed key changed, and then at most every 200 ms unless the
        // figure reached 100 or this is the first poll. For example, lastMs 1000 and now 1150 with
        // a new key at 40 percent is skipped; at 1200 it shows. The signed difference keeps the
        // test right across a wrap of the millisecond counter.
        if (page == kRunning && poll.key != lastKey &&
            (int32_t(now - lastMs) >= 200 || poll.percent >= 100 || lastKey == ~0u)) {
            lastKey = poll.key;
            lastMs = now;
            SetWord(kIdBar, poll.percent);
            char text[128];
            DnSplashStatusText(poll.phase, poll.bytes, poll.rate, text, sizeof text);
            SetText(kIdStatus, text);
            DnSplashFilesText(poll.remaining, text, sizeof text);
            SetText(kIdFiles, text);
        }
        RedrawIfDirty();
        return closed || !IsOpen() ? 0 : 1;
    }
    // The loop writes the executable only while this returns true, so nothing is written once the
    // failure page is up.
    bool Ready() const override { return page == kRunning; }
    void ControlCommand(uint32_t id) override {
        // Only the failure page's OK closes the window; the next Update then returns 0.
        if (id == kCommandConnectFailed)
            closed = true;
    }

private:
    enum { kNone, kRunning, kFailed } page = kNone;
    uint32_t lastMs = 0;
    uint32_t lastKey = ~0u;
};

// The installer: a welcome page with a moving bar while the server is
// found, then the folder (when none is installed) and the installing page.
class CInstallerWindow : public DnSplashWindow {
public:
    // Starts from the folder the caller passes in; the browse button may replace it later.
    explicit CInstallerWindow(const wchar_t* current) { StrCopyW(folder, current, kPathMaxChars); }
    uint32_t Update(uint32_t state, const Dn::CPoll& poll, uint32_t now) override {
        if (closed || !IsOpen())
            return 0;
        if (page == kNone) {
            ShowWelcome(now);
        }
        // Unlike the progress window, this one can fail from any page, but only once.
        if (state == 4 && page != kFailed) {
            ShowFailure(this, 8, kCommandInstallerClose);
            page = kFailed;
        }
        if (page == kWelcome) {
            // A decelerating approach toward the end, and after the server
            // answered a shimmer moving at half the elapsed milliseconds.
            position += (4096 - position) / 32;
            // The step rounds down to zero once the bar is within 31 units of 4096, so it settles
            // near 4065 and never looks complete. From 0 it goes to 128, then 252.
            SetWord(kIdBar, position);
            // Both states 2 and 3 count as connected.
            bool connected = state == 2 || state == 3;
            if (connected && !connectedSince)
                connectedSince = now | 1;
            if (!connected)
                connectedSince = 0;
            if (connectedSince)
                SetWord(kIdShimmer, (now - pageMs) / 2);
            // The page moves on only after 500 ms of steady connection and at least 750 ms on the
            // welcome page. The signed differences survive a counter wrap.
            if (connectedSince && int32_t(now - connectedSince) >= 500 && int32_t(now - pageMs) >= 750) {
                wchar_t installed[kPathMaxChars] = {};
                InGetInstallPath(kPathMaxChars, installed);
                // If an installed path is reported, the folder page is skipped. Folder() still
                // returns the folder held in this window.
                if (installed[0])
                    ShowInstalling();
                else
                    ShowFolder();
            }
        } else if (page == kInstalling) {
            // Only the installing page follows the real download percentage.
            SetWord(kIdBar, poll.percent);
        }
        RedrawIfDirty();
        return closed || !IsOpen() ? 0 : 1;
    }
    // Reaching the installing page, directly or through the folder page, is what lets the loop
    // write the executable.
    bool Ready() const override { return page == kInstalling; }
    // Never null: the buffer is a member, filled in the constructor.
    const wchar_t* Folder() const override { return folder; }
    void ShowInstallFailure() override {
        // The loop calls this when writing the executable failed, so the installer shows it and
        // then waits for close.
        ShowFailure(this, 9, kCommandInstallerClose);
        page = kFailed;
    }
    void ControlCommand(uint32_t id) override {
        switch (id) {
        case 2: {
            // Rebuilding the folder page afterwards makes the label show the path just chosen.
            InFolderBrowse(kPathMaxChars, folder);  // keeps the folder when cancelled
            ShowFolder();
            break;
        }
        case 3:
            // The window handle is passed so that any prompt from the check has this window as its
            // parent. A rejected folder keeps the user on the folder page.
            if (InFolderValidate(OsWindowGetHandle(this), kPathMaxChars, folder))
                ShowInstalling();
            else
                ShowFolder();
            break;
        case kCommandInstallerClose:
            closed = true;
            break;
        }
    }

private:
    // All the wide folder buffers use this size. ShowFolder's narrow copy is twice as large to
    // leave room for multibyte characters.
    static constexpr uint32_t kPathMaxChars = 260;
    void ShowWelcome(uint32_t now) {
        RemoveControls();
        DnWindowInit(this);
        AddControls({DnLogoCtl(), DnLabel(0, {28, 234, 484, 254}, kWhite, kDnTextBold, ConstTxtEmbGet(15)),
                     DnBar(kIdBar, {28, 258, 484, 266}, kBarFill, 0),
                     DnShimmer({28, 258, 484, 266}, 0xFF101010u, 0xFF606060u, 0xFF000000u, 0xFFFFFFFFu)});
        // The shimmer was added last, so Last() finds it. The id lets SetWord(kIdShimmer) move it.
        if (DnCtl* shimmer = controls.Last())
            shimmer->id = kIdShimmer;
        page = kWelcome;
        pageMs = now;
    }
    void ShowFolder() {
        RemoveControls();
        DnWindowInit(this);
        char narrow[kPathMaxChars * 2];
        OsWideToAnsi(narrow, folder, sizeof narrow);
        AddControls({DnLogoCtl(), DnLabel(0, {28, 200, 484, 220}, kWhite, kDnTextBold, ConstTxtEmbGet(0)),
                     DnLabel(0, {28, 224, 484, 244}, kWhite, 0, narrow),
                     DnButton(2, {300, 300, 390, 324}, kFace, kBlack, kOsDrawCentre | kOsDrawMiddle, ConstTxtEmbGet(12)),
                     DnButton(3, {400, 300, 484, 324}, kFace, kBlack, kOsDrawCentre | kOsDrawMiddle, ConstTxtEmbGet(13))});
        page = kFolder;
    }
    void ShowInstalling() {
        RemoveControls();
        DnWindowInit(this);
        AddControls({DnLogoCtl(), DnLabel(0, {28, 234, 484, 254}, kWhite, kDnTextBold, ConstTxtEmbGet(16)),
                     DnPercentBar(kIdBar, {28, 254, 484, 278}, kWhite, kBarFill, kWhite, 0)});
        page = kInstalling;
    }

    enum { kNone, kWelcome, kFolder, kInstalling, kFailed } page = kNone;
    wchar_t folder[kPathMaxChars];
    uint32_t position = 0;
    uint32_t pageMs = 0;
    uint32_t connectedSince = 0;
};

// flagA drops the first choice and moves the other two up by 24 pixels. flagB selects the texts of
// the third label and of the first choice. Choices 1 to 3 map to results 0 to 2.
class CInstallDialog : public DnDlg {
public:
    CInstallDialog(const char* folder, uint32_t flagA, uint32_t flagB)
        : DnDlg("Veltrane", kDnWindowWidth, kDnWindowHeight, 1) {
        DnWindowInit(this);
        const uint32_t kChoice = 0xFFE0E0E0u, kFocus = 0xFFFFD040u;
        AddControls({DnLogoCtl(), DnLabel(0, {28, 190, 484, 210}, kWhite, 0, ConstTxtEmbGet(0)),
                     DnLabel(0, {28, 212, 484, 232}, kWhite, kDnTextBold, folder),
                     DnLabel(0, {28, 244, 484, 264}, kWhite, kDnTextBold,
                             ConstTxtEmbGet(!flagA && flagB ? 2 : 1))});
        int32_t top = 270;
        if (!flagA) {
            AddControls({DnChoice(1, {40, top, 484, top + 20}, kChoice, kFocus, 0, ConstTxtEmbGet(flagB ? 6 : 3))});
            top += 24;
        }
        AddControls({DnChoice(2, {40, top, 484, top + 20}, kChoice, kFocus, 0, ConstTxtEmbGet(4)),
                     DnChoice(3, {40, top + 24, 484, top + 44}, kChoice, kFocus, 0, ConstTxtEmbGet(5))});
    }
    void ControlCommand(uint32_t id) override {
        if (id >= 1 && id <= 3)
            result = id - 1;
    }
    // 3 means no choice yet; DnInstallDialogRun waits while it stays 3.
    uint32_t result = 3;
};

}  // namespace

// The caller owns the window; the splash code deletes it through DnCloseSplash.
DnSplashWindow* DnProgressWindowCreate() { return new CProgressWindow; }
DnSplashWindow* DnInstallerWindowCreate(const wchar_t* folder) { return new CInstallerWindow(folder); }

DnDlg* DnInstallDialogCreate(const char* folder, uint32_t flagA, uint32_t flagB) {
    ASSERT(folder);
    return new CInstallDialog(folder, flagA, flagB);
}

// Accepts only dialogs from DnInstallDialogCreate, because of the static_cast. It stops on a
// choice, when the window closes, or when pumping returns 0, and returns 3 if no choice was made.
// It deletes the dialog, so the pointer is dead afterwards.
uint32_t DnInstallDialogRun(DnDlg* dialog) {
    auto* self = static_cast<CInstallDialog*>(dialog);
    while (self->result == 3 && self->IsOpen() && OsWindowPumpMessages(1)) {
    }
    uint32_t result = self->result;
    delete self;
    return result;
}

uint32_t DnInstallDialog(const char* folder, uint32_t flagA, uint32_t flagB) {
    return DnInstallDialogRun(DnInstallDialogCreate(folder, flagA, flagB));
}
