/*
 * Keeps the installer's process-wide context, which InInit sets once and every text and key
 * accessor asserts on: copied texts, the title, a 16-byte guid and the product's registry key.
 * Install records are read under the current user and then all users, and install values are
 * written back only where a record exists. Text and shell calls are routed through wide functions
 * or ANSI conversions, depending on OsAnsiMode. InRequireAdmin decides whether to set a restart
 * flag, and InRelaunchElevated consumes that flag to start the program again elevated.
 */
#include "InInstall.h"
#include "InLocal.h"
#include "OsAnsi.h"
#include "OsCmd.h"
#include "OsPatch.h"
#include "OsPath.h"
#include "OsReg.h"
#include "OsStr.h"
#include "OsSystemInfo.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Path.h"
#include "Str.h"
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

// Set once by InInit on the main thread, read-only afterwards.
namespace {
struct Context {
    bool ready = false;
    // Owned copies, so the caller's text array need not outlive InInit.
    char* texts[kInTextCount] = {};
    wchar_t title[kPathMax] = {};
    uint8_t guid[16] = {};
    // Registry path under which the Path, CD, Territory and chapter values live in both scopes.
    wchar_t productKey[kPathMax] = {};
};
Context s_in;
bool s_restart;
InMessageBoxProc s_messageBox;
}  // namespace

void InInit(const char* const texts[kInTextCount], const uint8_t guid[16]) {
    // May run only once; the texts array must hold kInTextCount non-null entries.
    ASSERT(!s_in.ready && texts && guid);
    for (uint32_t i = 0; i < kInTextCount; ++i) {
        ASSERT(texts[i]);
        s_in.texts[i] = StrDupA(texts[i]);
    }
    OsAnsiToWide(s_in.title, texts[kInTextTitle], kPathMax);
    MemCopy(s_in.guid, guid, 16);
    StrPrintfW(s_in.productKey, kPathMax, L"Software\\Brimvale\\%s", PathGetProductName());
    s_in.ready = true;
}

const char* InGetText(uint32_t index) {
    ASSERT(s_in.ready && index < kInTextCount);
    return s_in.texts[index];
}

void InGetTextW(uint32_t index, uint32_t capacity, wchar_t* out) {
    ASSERT(out && capacity);
    OsAnsiToWide(out, InGetText(index), int32_t(capacity));
}

const wchar_t* InProductKey() {
    ASSERT(s_in.ready);
    return s_in.productKey;
}

const uint8_t* InGetGuid() {
    ASSERT(s_in.ready);
    return s_in.guid;
}

// --- Message boxes ---------------------------------------------------------------

void InSetMessageBoxProc(InMessageBoxProc proc) {
    // A null proc restores the built-in message box.
    s_messageBox = proc;
}

int InMessageBox(void* owner, const wchar_t* text, const wchar_t* caption, uint32_t flags) {
    if (s_messageBox)
        return s_messageBox(owner, text, caption, flags);
    // In ANSI mode text and caption are converted to narrow text, cut to 1024 and 256 bytes.
    if (OsAnsiMode()) {
        char narrowText[1024], narrowCaption[256];
        OsWideToAnsi(narrowText, text, sizeof(narrowText));
        OsWideToAnsi(narrowCaption, caption, sizeof(narrowCaption));
        return MessageBoxA(static_cast<HWND>(owner), narrowText, narrowCaption, flags);
    }
    return MessageBoxW(static_cast<HWND>(owner), text, caption, flags);
}

static void ShowText(uint32_t index, uint32_t icon) {
    wchar_t text[1024];
    InGetTextW(index, 1024, text);
    // No owner window; the caption is always the product title.
    InMessageBox(nullptr, text, s_in.title, icon);
}

// --- Registry values -------------------------------------------------------------

static HRegKey Root(uint32_t scope) {
    return scope == In::kAllUsers ? OsRegRootLocalMachine() : OsRegRootCurrentUser();
}

// Current user comes first, so its values win wherever both scopes hold one.
static const uint32_t kScopes[] = {In::kCurrentUser, In::kAllUsers};  // the order of reading

// Returns a mask of the scopes that hold a non-empty Path, with path taken from the first one.
// With both recorded, the mask has both bits and path comes from the current user.
uint32_t InFindInstall(wchar_t* path, uint32_t capacity) {
    ASSERT(path && capacity);
    path[0] = 0;
    uint32_t found = 0;
    for (uint32_t scope : kScopes) {
        HRegKey key = OsRegOpenKey(Root(scope), InProductKey(), KEY_READ);
        wchar_t value[kPathMax];
        OsRegGetString(key, L"Path", kPathMax, value);
        OsRegCloseKey(key);
        if (!value[0])
            continue;
        if (!found)
            StrCopyW(path, value, capacity);
        found |= scope;
    }
    return found;
}

void InGetInstallPath(uint32_t capacity, wchar_t* out) {
    wchar_t path[kPathMax];
    // out is empty both when no install is recorded and when its path cannot be made absolute.
    if (!InFindInstall(path, kPathMax) || !PathGetFullPath(out, path, capacity))
        out[0] = 0;
}

void InGetCdValue(wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    out[0] = 0;
    for (uint32_t scope : kScopes) {
        HRegKey key = OsRegOpenKey(Root(scope), InProductKey(), KEY_READ);
        OsRegGetString(key, L"CD", capacity, out);
        OsRegCloseKey(key);
        // Returns at the first scope with a non-empty CD value; out stays empty if neither has
        // one.
        if (out[0])
            return;
    }
}

// Values that belong to the install are written where it was recorded.
template <class Write>
static void WriteInstallScopes(Write write) {
    wchar_t path[kPathMax];
    // With no recorded install, found is 0 and nothing is written.
    uint32_t found = InFindInstall(path, kPathMax);
    for (uint32_t scope : kScopes) {
        if (!(found & scope))
            continue;
        HRegKey key = OsRegOpenKey(Root(scope), InProductKey(), KEY_ALL_ACCESS);
        if (key) {
            write(key);
            OsRegCloseKey(key);
        }
    }
}

void InSetChapter(uint32_t chapter) {
    wchar_t name[32];
    // Chapter 3, for example, is recorded as value "Chapter 3" set to "1".
    StrPrintfW(name, 32, L"%s %d", L"Chapter", int(chapter));
    WriteInstallScopes([&](HRegKey key) { OsRegSetString(key, name, L"1"); });
}

int32_t InGetTerritory() {
    for (uint32_t scope : kScopes) {
        HRegKey key = OsRegOpenKey(Root(scope), InProductKey(), KEY_READ);
        uint32_t value = 0;
        bool found = OsRegGetDword(key, L"Territory", &value);
        OsRegCloseKey(key);
        if (found)
            return int32_t(value);
    }
    // -1 means neither scope holds a Territory value.
    return -1;
}

void InSetTerritory(int32_t value) {
    // Negative values are stored as their 32-bit pattern and come back unchanged through
    // InGetTerritory's cast.
    WriteInstallScopes([&](HRegKey key) { OsRegSetDword(key, L"Territory", uint32_t(value)); });
}

// --- Folders and the shell ---------------------------------------------------------

int InGetSpecialFolder(uint32_t folder, uint32_t capacity, wchar_t* out) {
    ASSERT(out && capacity);
    out[0] = 0;
    bool ansi = OsAnsiMode();
    // Tries SHGetFolderPath from shfolder.dll first, in the narrow or wide form that matches the
    // mode; the library is freed before any fallback.
    if (HMODULE module = LoadLibraryA("shfolder.dll")) {
        bool done = false;
        if (ansi) {
            using Proc = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, char*);
            auto proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, "SHGetFolderPathA")));
            char path[MAX_PATH];
            if (proc && SUCCEEDED(proc(nullptr, int(folder), nullptr, 0, path))) {
                OsAnsiToWide(out, path, int32_t(capacity));
                done = true;
            }
        } else {
            using Proc = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, wchar_t*);
            auto proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, "SHGetFolderPathW")));
            wchar_t path[MAX_PATH];
            if (proc && SUCCEEDED(proc(nullptr, int(folder), nullptr, 0, path))) {
                StrCopyW(out, path, capacity);
                done = true;
            }
        }
        FreeLibrary(module);
        if (done && out[0])
            return 1;
    }
    LPITEMIDLIST list = nullptr;
    // The fallback takes a plain folder id, so the create flag is masked off first.
    if (FAILED(SHGetSpecialFolderLocation(nullptr, int(folder & ~uint32_t(CSIDL_FLAG_CREATE)), &list)) || !list)
        return 0;
    char path[MAX_PATH];
    bool ok = SHGetPathFromIDListA(list, path) != FALSE;
    ILFree(list);
    if (!ok)
        return 0;
    OsAnsiToWide(out, path, int32_t(capacity));
    // Returns 1 only with a non-empty path; an empty result counts as failure.
    return out[0] ? 1 : 0;
}

int InShellExecute(SHELLEXECUTEINFOW* request) {
    ASSERT(request && request->lpVerb && (request->fMask & SEE_MASK_UNICODE));
    // The request must be marked Unicode; in ANSI mode a narrow copy is built, since the assert
    // shows both layouts have the same size.
    if (!OsAnsiMode())
        return ShellExecuteExW(request);
    SHELLEXECUTEINFOA narrow;
    static_assert(sizeof(narrow) == sizeof(*request));
    MemCopy(&narrow, request, sizeof(narrow));
    narrow.fMask &= ~uint32_t(SEE_MASK_UNICODE);
    char verb[64], file[2 * kPathMax], folder[2 * kPathMax];
    OsWideToAnsi(verb, request->lpVerb, sizeof(verb));
    narrow.lpVerb = verb;
    if (request->lpFile) {
        OsWideToAnsi(file, request->lpFile, sizeof(file));
        narrow.lpFile = file;
    }
    if (request->lpDirectory) {
        OsWideToAnsi(folder, request->lpDirectory, sizeof(folder));
        narrow.lpDirectory = folder;
    }
    int result = ShellExecuteExA(&narrow);
    // Only these two outputs are copied back to the caller's request.
    request->hInstApp = narrow.hInstApp;
    request->hProcess = narrow.hProcess;
    return result;
}

void InGetDocumentsDir(wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    wchar_t folder[kPathMax];
    // Below system version 6.0, or when the documents folder is unknown, the program's own folder
    // is used; otherwise the title is joined under documents.
    if (!OsSystemVersionAtLeast(6, 0) || !InGetSpecialFolder(CSIDL_PERSONAL, kPathMax, folder)) {
        PathGetProgramDir(out, capacity);
        return;
    }
    PathJoin(out, folder, s_in.title, capacity);
}

// --- Rights and the elevated restart ---------------------------------------------------

bool InIsWindows8OrLater(uint32_t major, uint32_t minor) {
    // Version 6.2 or higher: 6.1 gives false, 6.2 and 10.0 give true.
    return major > 6 || (major == 6 && minor >= 2);
}

static bool IsAdministrator() {
    // Versions below 6.0, and systems where the library cannot be loaded, are treated as
    // administrator.
    if (!OsSystemVersionAtLeast(6, 0))
        return true;
    HMODULE advapi = LoadLibraryA("Advapi32.dll");
    if (!advapi)
        advapi = LoadLibraryA("Advapi.dll");
    if (!advapi)
        return true;
    using AllocProc = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                    DWORD, DWORD, PSID*);
    using CheckProc = BOOL(WINAPI*)(HANDLE, PSID, PBOOL);
    using FreeProc = PVOID(WINAPI*)(PSID);
    auto alloc = reinterpret_cast<AllocProc>(
        reinterpret_cast<void*>(GetProcAddress(advapi, "AllocateAndInitializeSid")));
    auto check = reinterpret_cast<CheckProc>(reinterpret_cast<void*>(GetProcAddress(advapi, "CheckTokenMembership")));
    auto freeSid = reinterpret_cast<FreeProc>(reinterpret_cast<void*>(GetProcAddress(advapi, "FreeSid")));
    bool admin = false;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID group = nullptr;
    // Builds the identifier of the built-in Administrators group; a failure leaves admin false.
    if (!alloc || !alloc(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &group)) {
        LogPrintfA(2, "AllocateAndInitializeSid failed: %#x", unsigned(GetLastError()));
    } else {
        BOOL member = FALSE;
        if (!check || !check(nullptr, group, &member))
            LogPrintfA(2, "Failed to check if member of the Administrators group: %#x", unsigned(GetLastError()));
        // A failed membership check leaves member FALSE, so the process is then treated as not an
        // administrator.
        admin = member != FALSE;
        if (freeSid)
            freeSid(group);
    }
    FreeLibrary(advapi);
    return admin;
}

static bool AccountControlOn() {
    if (!OsSystemVersionAtLeast(6, 0))
        return false;
    static const char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
    if (error != ERROR_SUCCESS) {
        LogPrintfA(0, "Failed to open registry key (%u): %s", unsigned(error), kKey);
        return false;
    }
    DWORD value = 0, size = sizeof(value), type = 0;
    error = RegQueryValueExA(key, "EnableLUA", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) {
        LogPrintfA(0, "Failed to read registry value(%u): %s", unsigned(error), "EnableLUA");
        return false;
    }
    // Account control counts as on only for a nonzero DWORD; any failure to read it counts as off.
    return type == REG_DWORD && value != 0;
}

int InRequireAdminWith(bool admin, bool accountControl, uint32_t major, uint32_t minor, const wchar_t* program) {
    ASSERT(program);
    if (admin)
        return 1;
    // A non-administrator is marked for an elevated restart when account control is on or the
    // system is 6.2 or later, and the program is an .exe. Otherwise the error text is shown. Both
    // paths return 0.
    if ((accountControl || InIsWindows8OrLater(major, minor)) &&
        StrCompareNoCaseW(PathGetExtension(program), L".exe") == 0)
        s_restart = true;
    else
        ShowText(kInTextError, MB_OK | MB_ICONERROR);
    return 0;
}

int InRequireAdmin() {
    if (IsAdministrator())
        return 1;
    uint32_t major, minor;
    OsSystemVersion(&major, &minor);
    wchar_t program[kPathMax];
    GetProgramPath(program, kPathMax);
    return InRequireAdminWith(false, AccountControlOn(), major, minor, program);
}

bool InRestartPending() {
    return s_restart;
}

void InClearRestart() {
    s_restart = false;
}

const wchar_t* InCommandArguments(const wchar_t* commandLine) {
    ASSERT(commandLine);
    const wchar_t* cursor = commandLine;
    // Skips the first token, the program name, leaving the cursor just after it.
    StrTokenW(&cursor, nullptr, 0, L" \t\r\n\x1A\"");
    while (*cursor == L' ' || *cursor == L'\t' || *cursor == L'\r' || *cursor == L'\n' || *cursor == 0x1a)
        ++cursor;
    return cursor;
}

void InRelaunchElevated() {
    if (!s_restart)
        return;
    // The flag is cleared before launching, so each request starts at most one elevated attempt.
    s_restart = false;
    wchar_t program[kPathMax];
    GetProgramPath(program, kPathMax);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_UNICODE;
    request.lpVerb = L"runas";
    request.lpFile = program;
    // The new process gets the same arguments this one was started with.
    request.lpParameters = InCommandArguments(OsCmdGetCommandLine());
    request.nShow = SW_SHOWNORMAL;
    if (!InShellExecute(&request))
        LogPrintfA(2, "InRelaunchElevated(): the elevated start failed [%u]", unsigned(GetLastError()));
}

// --- Install and uninstall -----------------------------------------------------------

int InInstallExecutable(const void* bytes, uint32_t size, const wchar_t* target, bool patchArgument) {
    ASSERT(bytes && size && target);
    wchar_t self[kPathMax], full[kPathMax], file[kPathMax];
    GetProgramPath(self, kPathMax);
    if (!PathGetFullPath(full, target, kPathMax)) {
        LogPrintfW(2, L"InInstallExecutable(): bad target '%s'", target);
        return 0;
    }
    // When the target is the running program itself, the new bytes go to a .tmp file beside it
    // instead of the target.
    if (StrCompareNoCaseW(full, self) == 0)
        PathSetExtension(file, full, L".tmp", kPathMax);
    else
        StrCopyW(file, full, kPathMax);
    InStepList steps(64);
    InBuildSteps(&steps, full, file, bytes, size);
    if (!InApplySteps(&steps, nullptr))
        return 0;
    // Reached only after every step applied; a failed step returns 0 without starting the patch.
    OsPatchStart(bytes, size, file, patchArgument);
    return 1;
}

void InUninstall() {
    wchar_t path[kPathMax];
    uint32_t scope = InFindInstall(path, kPathMax);
    if (!scope)
        return;
    // Found in both: the current user's record was read first.
    if (scope == (In::kAllUsers | In::kCurrentUser))
        scope = In::kCurrentUser;
    InStepList steps(64);
    InBuildSteps(&steps, path, path, nullptr, 0);
    // Removes the install's steps for that single scope, then deletes the product key under both
    // roots.
    InRemoveSteps(&steps, steps.Count(), scope);
    for (uint32_t root : kScopes)
        OsRegDeleteKey(Root(root), InProductKey());
    ShowText(kInTextUninstalled, MB_OK | MB_ICONINFORMATION);
}
