/*
 * Keeps one local content archive open for the whole process, counting every open against its
 * closes, and shows a repair window with a bar while the archive layer repairs the file during an
 * open. DnArchiveOpen retries a failed open, grants every user access to the file and makes the
 * archive the default; DnArchiveClose acts only when the count returns to zero.
 * DnArchiveImportDiscs needs the archive already open: it copies each installation disc's archive
 * into it in order, checking each disc's CDROM.ini and prompting for the right disc until it
 * matches or the window closes. The hooks in s_hooks can replace the sleep, the archive path, the
 * disc prompt and the source folder.
 */
#include "DnLocal.h"
#include "ConstText.h"
#include "EdError.h"
#include "ExeFileArchive.h"
#include "File.h"
#include "InInstall.h"
#include "Log.h"
#include "OsPath.h"
#include "OsQuery.h"
#include "OsThread.h"
#include "ExeTime.h"
#include "Path.h"
#include "Profile.h"
#include "Str.h"
#include <cstring>

enum : uint32_t { kOpenAttempts = 10, kOpenRetryMs = 500 };

// s_exeArchive is taken from this handle and is valid only while it is open; s_openCount counts
// every DnArchiveOpen call, including calls with open zero, calls made while already open and
// calls that failed, so each one needs its own DnArchiveClose.
static HArchive s_archive;
static ExeArchiveFile* s_exeArchive;
static uint32_t s_openCount;

static DnHooks s_hooks;
DnHooks* DnGetHooks() { return &s_hooks; }

// With the hook set, the retry and prompt loops wait through it instead of really sleeping.
static void Sleep(uint32_t ms) {
    if (s_hooks.sleep)
        s_hooks.sleep(ms);
    else
        OsSleep(ms);
}

// ---- The repair window ----

namespace {
class CRepairDlg : public DnDlg {
public:
    CRepairDlg() : DnDlg("Veltrane", kDnWindowWidth, kDnWindowHeight, 0) {
        DnWindowInit(this);
        AddControls({DnLogoCtl(), DnLabel(0, {28, 234, 484, 254}, 0xFFFFFFFFu, kDnTextBold, ConstTxtEmbGet(7)),
                     DnBar(1, {28, 258, 484, 262}, 0xFFFFFFFFu, 0)});
    }
};
}  // namespace

static CRepairDlg* s_repair;

// The progress callback given to FileArchiveOpen. The first call with step below total creates the
// window and the call with step reaching total destroys it; a final call with no window does
// nothing. The bar is in 4096ths, using a 64-bit product so step * 4096 cannot overflow: step 3 of
// 8 gives 3 * 4096 / 8 = 1536, three eighths full. A total of zero shows a full bar just before
// the window goes.
void DnArchiveProgress(uint32_t step, uint32_t total) {
    if (step < total && !s_repair)
        s_repair = new CRepairDlg;
    if (!s_repair)
        return;
    s_repair->SetWord(1, total ? uint32_t(uint64_t(step) * 4096 / total) : 4096);
    s_repair->RedrawIfDirty();
    if (step >= total) {
        delete s_repair;
        s_repair = nullptr;
    }
}

bool DnArchiveRepairShown() { return s_repair != nullptr; }

// ---- Open and close ----

static void ArchivePath(wchar_t* path, uint32_t capacity) {
    // A hooked path is used as given; otherwise the archive is the product abbreviation plus
    // ".dat" in the program's folder.
    if (s_hooks.archivePath) {
        StrCopyW(path, s_hooks.archivePath, capacity);
        return;
    }
    wchar_t name[32];
    StrPrintfW(name, 32, L"%s.dat", PathGetProductAbbrev());
    PathGetProgramDir(path, capacity);
    PathJoin(path, path, name, capacity);
}

// The count rises before anything else, so a call that returns 0 still counts an open. With open
// zero, or with the archive already open, nothing else happens and the result is 1.
uint32_t DnArchiveOpen(uint32_t open) {
    ++s_openCount;
    if (s_archive || !open)
        return 1;
    wchar_t path[kPathMax];
    ArchivePath(path, kPathMax);
    for (uint32_t attempt = 1;; ++attempt) {
        uint32_t error = 0;
        s_archive = FileArchiveOpen(path, kFileRead | kFileWrite, &error, DnArchiveProgress);
        if (s_archive)
            break;
        // Another program may hold it for a moment (a virus scanner); a
        // folder the user may not write needs the elevated restart.
        LogPrintfW(2, L"DnArchiveOpen(): %s does not open (error %u, attempt %u)", path, error, attempt);
        // The administrator check runs only after the first failure: when it returns false the
        // open gives up at once. Otherwise up to 10 attempts follow, with nine 500 ms waits (4.5 s
        // in all) before the error window that names the path.
        if (attempt == 1 && !InRequireAdmin())
            return 0;
        if (attempt == kOpenAttempts) {
            char text[1024];
            StrPrintfA(text, sizeof text, ConstTxtEmbGet(10), path);
            DnErrorShow(text);
            return 0;
        }
        Sleep(kOpenRetryMs);
    }
    // Every user's client writes the archive; the grant keeps what the file
    // inherits and adds no right to change its security.
    OsFileGrantEveryone(path);
    // The shell archive is fetched from the same handle, and both pointers are cleared together on
    // the last close.
    FileArchiveSetDefault(s_archive);
    s_exeArchive = FileArchiveGetExe(s_archive);
    return 1;
}

// Only the close that brings the count to zero acts, turning auto-commit on whatever
// DnArchiveSetAutoCommit last set; a close with no open outstanding is caught by the assert.
void DnArchiveClose() {
    ASSERT(s_openCount > 0);
    if (--s_openCount || !s_archive)
        return;
    FileArchiveSetAutoCommit(s_archive, true);
    HandleClose(s_archive);  // closing the handle also ends it as the default
    s_archive = 0;
    s_exeArchive = nullptr;
}

void DnArchiveSetAutoCommit(uint32_t on) {
    ASSERT(s_archive && s_openCount);
    FileArchiveSetAutoCommit(s_archive, on != 0);
}

ExeArchiveFile* DnArchiveGet() {
    ASSERT(s_exeArchive);
    return s_exeArchive;
}

// ---- Disc import ----

namespace {
// One window with two layouts: the import progress (a label, the percent bar with id 2 and a note)
// and the disc prompt (a label and the "OK" button with id 1). The import loop sets before,
// discBytes and total before each copy, and CopyProgress reads them; total starts at 1.
class CImportDlg : public DnDlg {
public:
    CImportDlg() : DnDlg("Veltrane", kDnWindowWidth, kDnWindowHeight, 1) { ShowImport(); }
    void ShowImport() {
        RemoveControls();
        DnWindowInit(this);
        AddControls({DnLogoCtl(), DnLabel(0, {28, 210, 484, 230}, 0xFFFFFFFFu, kDnTextBold, ConstTxtEmbGet(24)),
                     DnPercentBar(2, {28, 234, 484, 258}, 0xFFFFFFFFu, 0xFF3060A0u, 0xFFFFFFFFu, 0),
                     DnLabel(0, {28, 270, 484, 330}, 0xFFFFFFFFu, kOsDrawWrap, ConstTxtEmbGet(26))});
        RedrawIfDirty();
    }
    // Waits for "OK" (1) or the window's end (0).
    uint32_t Prompt(uint32_t disc) {
        // With the hook set, its answer is returned and the window keeps the import layout.
        if (s_hooks.promptDisc)
            return s_hooks.promptDisc(disc);
        char text[256];
        StrPrintfA(text, sizeof text, ConstTxtEmbGet(25), disc);
        RemoveControls();
        DnWindowInit(this);
        AddControls({DnLogoCtl(), DnLabel(0, {28, 210, 484, 250}, 0xFFFFFFFFu, kDnTextBold | kOsDrawCentre, text),
                     DnButton(1, {216, 270, 296, 294}, 0xFFD4D0C8u, 0xFF000000u, kOsDrawCentre | kOsDrawMiddle,
                              ConstTxtEmbGet(13))});
        // Cleared so that an earlier click cannot skip this prompt. The loop pumps messages every
        // 10 ms; if the pump returns zero while the window is still open, the prompt counts as
        // "OK".
        retry = false;
        while (!retry && IsOpen() && OsWindowPumpMessages(0))
            Sleep(10);
        if (!IsOpen())
            return 0;
        ShowImport();
        return 1;
    }
    // Latches a click on id 1 until the next prompt clears it.
    void ControlCommand(uint32_t id) override { retry = retry || id == 1; }
    bool retry = false;
    uint64_t before = 0;
    uint64_t discBytes = 0;
    uint64_t total = 1;
    uint32_t lastMs = 0;
    bool anyProgress = false;
};

// Percent of all discs: this disc's share of done bytes plus the discs
// before it, shown at most every 500 ms.
uint32_t CopyProgress(void* user, uint64_t done, uint64_t size) {
    // Calls within 500 ms of the last shown update are skipped unless the copy has reached size;
    // the signed difference keeps this right when the millisecond counter wraps. Example: discs of
    // 600 and 400 bytes out of 1000, with the second disc half copied: 0.5 * 400 / 1000 + 600 /
    // 1000 gives 80%. The result is whether the window is still open.
    auto* window = static_cast<CImportDlg*>(user);
    uint32_t now = ExeTimeGetMs();
    if (window->anyProgress && int32_t(now - window->lastMs) < 500 && done < size)
        return window->IsOpen() ? 1 : 0;
    window->anyProgress = true;
    window->lastMs = now;
    double fraction = size ? double(done) / double(size) : 1.0;
    double percent = (fraction * double(window->discBytes) / double(window->total) +
                      double(window->before) / double(window->total)) * 100.0;
    window->SetWord(2, percent >= 100.0 ? 100u : uint32_t(percent));
    OsWindowPumpMessages(0);
    window->RedrawIfDirty();
    return window->IsOpen() ? 1 : 0;
}
}  // namespace

uint32_t DnArchiveImportDiscs() {
    wchar_t source[kPathMax] = {};
    if (s_hooks.sourceFolder)
        StrCopyW(source, s_hooks.sourceFolder, kPathMax);
    else
        InGetCdValue(source, kPathMax);
    // With no source folder there is nothing to import, and that counts as success.
    if (!source[0])
        return 1;
    CImportDlg window;
    uint32_t disc = 1, count = 0, chapter = 0;
    uint64_t before = 0, total = 0;
    bool cancelled = false;
    wchar_t ini[kPathMax];
    // The disc description lies in the folder above the source folder.
    PathJoin(ini, source, L"..\\CDROM.ini", kPathMax);
    while (!cancelled) {
        uint32_t discBytes = 0;
        for (;;) {
            HProfile profile = ProfileCreate();
            bool loaded = ProfileLoadFile(profile, ini);
            uint32_t bytes = 0, all = 0, number = 0, discs = 0, set = 0;
            if (loaded) {
                bytes = ProfileGetUint(profile, L"CDROM", L"Bytes", 1, 0);
                all = ProfileGetUint(profile, L"CDROM", L"Bytes", 1, 1);
                number = ProfileGetUint(profile, L"CDROM", L"Disc", 1, 0);
                discs = ProfileGetUint(profile, L"CDROM", L"Disc", 1, 1);
                set = ProfileGetUint(profile, L"CDROM", L"Chapter", 0, 0);
                // The first description read with non-zero values sets total, count and chapter;
                // each later disc is checked against them.
                total = total ? total : all;
                count = count ? count : discs;
                chapter = chapter ? chapter : set;
            }
            HandleClose(profile);
            // A description that cannot be right (no total, no discs, bytes
            // that reach the total before the last disc) is a wrong disc,
            // like one of another set: ask for the right one.
            bool right = loaded && number == disc && set == chapter && total && count && disc <= count &&
                         before < total && (disc == count || before + bytes < total);
            if (right) {
                discBytes = bytes;
                break;
            }
            if (loaded)
                LogPrintfA(2, "DnArchiveImportDiscs(): disc %u of %u, chapter %u does not continue disc %u", number,
                           discs, set, disc);
            if (!window.Prompt(disc)) {
                cancelled = true;
                break;
            }
        }
        if (cancelled)
            break;
        wchar_t name[32], path[kPathMax];
        // Disc 1 is "<abbrev>.dat" and disc n is "<abbrev>n.dat", beside the source folder.
        if (disc == 1)
            StrPrintfW(name, 32, L"%s.dat", PathGetProductAbbrev());
        else
            StrPrintfW(name, 32, L"%s%u.dat", PathGetProductAbbrev(), disc);
        PathJoin(path, source, name, kPathMax);
        ExeArchiveFile* disk = nullptr;
        for (;;) {
            uint32_t error = 0;
            disk = ExeFileArchiveOpen(path, kFileRead, &error, nullptr, nullptr);
            if (disk)
                break;
            LogPrintfW(2, L"DnArchiveImportDiscs(): %s does not open (error %u)", path, error);
            if (!window.Prompt(disc)) {
                cancelled = true;
                break;
            }
        }
        if (cancelled)
            break;
        window.before = before;
        window.discBytes = discBytes;
        window.total = total;
        Array<ExeArchiveStreamRecord> records{64};
        ExeFileArchiveEnumerate(disk, &records);
        ExeFileArchiveCopy(disk, DnArchiveGet(), &records, CopyProgress, &window, &cancelled);
        ExeFileArchiveRelease(disk);
        // A window closed during the copy ends the import as a cancel, whatever the copy reported.
        if (!window.IsOpen())
            cancelled = true;
        if (cancelled)
            break;
        if (disc == count) {
            // The chapter is recorded only after the last disc has been copied in full.
            InSetChapter(chapter);
            break;
        }
        // before accumulates the bytes of the copied discs, which are the discs' share in
        // CopyProgress.
        before += discBytes;
        ++disc;
    }
    // The window is closed on every path; the result is 0 only for a cancel.
    window.Close();
    return cancelled ? 0 : 1;
}
