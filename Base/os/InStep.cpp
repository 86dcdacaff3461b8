/*
 * Defines the reversible steps an install is made of (folders, files, the executable, shortcuts,
 * internet links, registry values, file sweeps and the game explorer's record) and builds them
 * into an ordered list for one target. InApplySteps walks the list forwards, letting the first
 * step that names a scope decide between all users and the current user, and on a failure that
 * stops the install hands the list to InRemoveSteps, which walks backwards from that step. The
 * uninstall builds the same list with no bytes and only removes it, with its file sweeps at the
 * front so they run last. The shortcut steps get COM from ole32 bound by name on first use, and a
 * running executable that cannot be deleted is left to a hidden batch that deletes it once the
 * program has exited.
 */
#include "InLocal.h"
#include "InInstall.h"
#include "OsAnsi.h"
#include "OsPath.h"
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
#include <intshcut.h>
#include <initializer_list>

using In::CStep;

// --- COM, bound by name on first use -----------------------------------------

// The shell reads a shortcut it has just been told about (its icon, its
// target) and holds the file open meanwhile; a delete in that moment fails
// with a sharing violation, so it is tried again for a bounded time.
static void InDeleteLink(const wchar_t* path) {
    // 50 attempts with 20 ms between them bound the wait to about one second before the link is
    // given up on.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OsDeleteFile(path))
            return;
        DWORD error = GetLastError();
        // Only a file that is held open is worth waiting for; any other error, such as a missing
        // file, ends the attempts at once.
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
            return;
        Sleep(20);
    }
    LogPrintfW(2, L"InRemoveSteps(): %s stays in use", path);
}

namespace {

// Entry points stay null when ole32 cannot be loaded or lacks one; the steps then fail to apply or
// skip their removal instead of calling through null.
struct Ole {
    HRESULT(WINAPI* initialize)(void*) = nullptr;
    void(WINAPI* uninitialize)() = nullptr;
    HRESULT(WINAPI* create)(REFCLSID, IUnknown*, DWORD, REFIID, void**) = nullptr;
};

// Goes through void* because GetProcAddress returns a function pointer type unrelated to F.
template <typename F>
void Bind(F* f, HMODULE module, const char* name) {
    *f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Ole& GetOle() {
    // Built once, by the first caller. The module is never freed, so the bound pointers stay valid
    // for the life of the process.
    static const Ole ole = [] {
        Ole o;
        if (HMODULE module = LoadLibraryA("ole32.dll")) {
            Bind(&o.initialize, module, "CoInitialize");
            Bind(&o.uninitialize, module, "CoUninitialize");
            Bind(&o.create, module, "CoCreateInstance");
        }
        return o;
    }();
    return ole;
}

// One COM initialisation for the life of a step that uses COM objects.
class CComScope {
public:
    // CoInitialize also counts an already-initialised thread as success (S_FALSE), so the
    // destructor's CoUninitialize balances exactly the calls that succeeded.
    CComScope() { m_ok = GetOle().initialize && SUCCEEDED(GetOle().initialize(nullptr)); }
    ~CComScope() {
        if (m_ok)
            GetOle().uninitialize();
    }
    template <class T>
    T* Create(const GUID& clsid, const GUID& iid) {
        void* object = nullptr;
        // A missing CoCreateInstance counts as a failed creation, so callers only have to test for
        // null.
        if (!GetOle().create || FAILED(GetOle().create(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object)))
            return nullptr;
        return static_cast<T*>(object);
    }

private:
    // Whether the destructor owes a CoUninitialize.
    bool m_ok;
};

// Class and interface ids handed to CComScope::Create; each interface id has to match the
// interface the result is cast to.
const GUID kClsidShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kIidShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kIidPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kClsidInternetShortcut = {0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
const GUID kIidUrlA = {0xFBF23B80, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
const GUID kClsidGameExplorer = {0x9A5EA990, 0x3034, 0x4D6F, {0x91, 0x28, 0x01, 0xF3, 0xC6, 0x10, 0x22, 0xBC}};
const GUID kIidGameExplorer = {0xE7B2FB72, 0xD728, 0x49B3, {0xA5, 0xF2, 0x18, 0xEB, 0xF5, 0xF1, 0x34, 0x9E}};

// The game explorer's interface up to the one call used.
struct IGameExplorerCalls : IUnknown {
    // Slots follow IUnknown's in declaration order, so RemoveGame must stay the second method for
    // the call below to reach the right entry.
    virtual HRESULT STDMETHODCALLTYPE AddGame(wchar_t*, wchar_t*, int, GUID*) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGame(GUID instance) = 0;
};

// Set only through InFailRegistryRoot; CStepReg::Apply refuses any step whose root equals it.
HRegKey s_failRoot;

// Longer texts are cut at 2 * kPathMax characters; the value name follows the key after '|', as in
// "Software\Brimvale|Path".
void SetWhat(CStep* step, const wchar_t* a, const wchar_t* b = nullptr) {
    StrCopyW(step->what, a, 2 * kPathMax);
    if (b) {
        StrCatW(step->what, L"|", 2 * kPathMax);
        StrCatW(step->what, b, 2 * kPathMax);
    }
}

// --- Steps ---------------------------------------------------------------------

class CStepCreateDir : public CStep {
public:
    CStepCreateDir(const wchar_t* path, uint32_t kind, bool keep)
        : CStep(keep ? In::InStepKeepDir : In::InStepCreateDir, kind) {
        SetWhat(this, path);
    }
    // Any result other than kCreatedOk fails the step.
    bool Apply() override { return PathCreateDirectory(what, 0) == OsPath::kCreatedOk; }
    void Remove() override {
        if (type == In::InStepKeepDir)
            return;
        // A folder that is gone, or a junction or link standing at that path, is left alone, so
        // removal never reaches through it into another tree.
        DWORD attributes = OsGetFileAttributes(what);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        PathRemoveDirectory(what, OsPath::kRemoveParents);
    }
};

// A zero size succeeds without calling WriteFile; otherwise a short write counts as failure.
bool WriteAll(HANDLE file, const void* bytes, uint32_t size) {
    DWORD written = 0;
    return !size || (WriteFile(file, bytes, size, &written, nullptr) && written == size);
}

class CStepWriteFile : public CStep {
public:
    CStepWriteFile(const wchar_t* path, const void* bytes, uint32_t size, uint32_t kind)
        : CStep(In::InStepWriteFile, kind), m_size(size) {
        SetWhat(this, path);
        // The step keeps its own copy, so the caller's buffer may go before the list does; a zero
        // size creates or empties the file and holds no memory.
        m_bytes = size ? MEM_ALLOC_COPY(bytes, size, 0) : nullptr;
    }
    ~CStepWriteFile() override { MemFree(m_bytes); }
    bool Apply() override {
        // CREATE_ALWAYS replaces an existing file, and a share mode of 0 keeps others out while it
        // is written.
        HANDLE file = OsCreateFile(what, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        bool ok = WriteAll(file, m_bytes, m_size);
        return CloseHandle(file) && ok;
    }
    void Remove() override { OsDeleteFile(what); }

private:
    void* m_bytes;
    uint32_t m_size;
};

// False when the full path cannot be made; the comparison ignores case.
bool IsRunningProgram(const wchar_t* path) {
    wchar_t self[kPathMax], full[kPathMax];
    GetProgramPath(self, kPathMax);
    return PathGetFullPath(full, path, kPathMax) && StrCompareNoCaseW(full, self) == 0;
}

// Nothing is scheduled when the batch cannot be written.
void ScheduleSelfDelete(const wchar_t* executable) {
    wchar_t temp[kPathMax], batch[kPathMax];
    GetTempDir(temp, kPathMax);
    PathJoin(batch, temp, L"_uninvt$.bat", kPathMax);
    if (!InWriteSelfDeleteBatch(executable, batch))
        return;
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_UNICODE | SEE_MASK_NOCLOSEPROCESS;
    request.lpVerb = L"open";
    request.lpFile = batch;
    request.lpDirectory = temp;
    // Hidden, and below every other process in priority, so the batch's retry loop costs little
    // while it waits for the executable to exit.
    request.nShow = SW_HIDE;
    if (InShellExecute(&request) && request.hProcess) {
        SetPriorityClass(request.hProcess, IDLE_PRIORITY_CLASS);
        CloseHandle(request.hProcess);
    }
}

// The executable keeps the security its folder passes on. Writable for
// every user it would let any of them plant code that the next elevated
// run executes.
class CStepWriteExe : public CStep {
public:
    // The bytes are not copied; they stay the caller's.
    CStepWriteExe(const wchar_t* path, const void* bytes, uint32_t size, uint32_t kind)
        : CStep(In::InStepWriteExe, kind), m_bytes(bytes), m_size(size) {
        SetWhat(this, path);
    }
    bool Apply() override {
        // OPEN_ALWAYS reuses an existing file, so the executable keeps the security it already has
        // rather than getting a new file's.
        HANDLE file = OsCreateFile(what, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
        if (file == INVALID_HANDLE_VALUE) {
            // A running program can be renamed, not written.
            wchar_t aside[kPathMax];
            // Tries asides .000 to .099, for example Client.exe becoming Client.000; a stale aside
            // from an earlier run is deleted first, and the first move that succeeds ends the
            // loop.
            for (uint32_t i = 0; i < 100; ++i) {
                wchar_t extension[8];
                StrPrintfW(extension, 8, L".%03u", i);
                PathSetExtension(aside, what, extension, kPathMax);
                OsDeleteFile(aside);
                if (OsMoveFile(what, aside))
                    break;
            }
            // Tried again even when every rename failed; only this second failure fails the step.
            file = OsCreateFile(what, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
            if (file == INVALID_HANDLE_VALUE)
                return false;
        }
        // The file was opened, not truncated, so SetEndOfFile cuts off the old tail: writing 800
        // KB over a 900 KB file leaves 800 KB. The flush puts the bytes on disk before the step
        // reports success.
        bool ok = WriteAll(file, m_bytes, m_size) && SetEndOfFile(file) && FlushFileBuffers(file);
        return CloseHandle(file) && ok;
    }
    void Remove() override {
        // The self-delete is only arranged when the delete failed and the file is this very
        // program; any other failure is left as it is.
        if (!OsDeleteFile(what) && IsRunningProgram(what))
            ScheduleSelfDelete(what);
    }

private:
    const void* m_bytes;  // the caller's, alive while the list is
    uint32_t m_size;
};

class CStepShellLink : public CStep {
public:
    CStepShellLink(const wchar_t* folder, const wchar_t* name, const wchar_t* target, const wchar_t* arguments,
                   uint32_t kind)
        : CStep(In::InStepShellLink, kind) {
        StrCopyW(m_folder, folder, kPathMax);
        wchar_t file[kPathMax];
        PathJoin(file, folder, name, kPathMax);
        StrCatW(file, L".lnk", kPathMax);
        SetWhat(this, file);
        // The link is made through the ANSI interface, so target and arguments are converted once
        // here; a null arguments pointer becomes an empty text.
        OsWideToAnsi(m_target, target, sizeof(m_target));
        OsWideToAnsi(m_arguments, arguments ? arguments : L"", sizeof(m_arguments));
    }
    bool Apply() override {
        auto* link = m_com.Create<IShellLinkA>(kClsidShellLink, kIidShellLinkA);
        if (!link)
            return false;
        // Empty arguments skip SetArguments altogether.
        bool ok = SUCCEEDED(link->SetPath(m_target)) && (!*m_arguments || SUCCEEDED(link->SetArguments(m_arguments)));
        IPersistFile* file = nullptr;
        ok = ok && SUCCEEDED(link->QueryInterface(kIidPersistFile, reinterpret_cast<void**>(&file)));
        if (ok) {
            // IPersistFile takes the wide path; TRUE makes the saved file the object's current
            // file.
            ok = SUCCEEDED(file->Save(what, TRUE));
            file->Release();
        }
        link->Release();
        // Only steps with kNotifyShell (kinds 13 and 14) tell the shell; it is told about the
        // folder, not the link file.
        if (ok && (kind & In::kNotifyShell))
            SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, m_folder, nullptr);
        return ok;
    }
    void Remove() override { InDeleteLink(what); }

private:
    CComScope m_com;
    wchar_t m_folder[kPathMax];
    char m_target[2 * kPathMax];
    char m_arguments[2 * kPathMax];
};

class CStepUrlLink : public CStep {
public:
    CStepUrlLink(const wchar_t* folder, const wchar_t* name, const char* url, uint32_t kind)
        : CStep(In::InStepUrlLink, kind) {
        wchar_t file[kPathMax];
        PathJoin(file, folder, name, kPathMax);
        StrCatW(file, L".url", kPathMax);
        SetWhat(this, file);
        // URLs longer than the 1024-byte buffer are cut.
        StrCopyA(m_url, url, sizeof(m_url));
    }
    bool Apply() override {
        auto* link = m_com.Create<IUniformResourceLocatorA>(kClsidInternetShortcut, kIidUrlA);
        if (!link)
            return false;
        bool ok = SUCCEEDED(link->SetURL(m_url, 0));
        IPersistFile* file = nullptr;
        ok = ok && SUCCEEDED(link->QueryInterface(kIidPersistFile, reinterpret_cast<void**>(&file)));
        if (ok) {
            ok = SUCCEEDED(file->Save(what, TRUE));
            file->Release();
        }
        link->Release();
        return ok;
    }
    void Remove() override { InDeleteLink(what); }

private:
    CComScope m_com;
    char m_url[1024];
};

class CStepReg : public CStep {
public:
    CStepReg(HRegKey root, const wchar_t* subkey, const wchar_t* name, const wchar_t* text, uint32_t value,
             uint32_t kind)
        : CStep(text ? In::InStepRegString : In::InStepRegDword, kind), m_root(root), m_value(value) {
        SetWhat(this, subkey, name);
        StrCopyW(m_subkey, subkey, kPathMax);
        StrCopyW(m_name, name, 64);
        StrCopyW(m_text, text ? text : L"", 2 * kPathMax);
    }
    bool Apply() override {
        // Lets tests, which run as administrator, see the all-users failure a user without rights
        // would meet.
        if (m_root == s_failRoot)
            return false;
        HRegKey key = OsRegCreateKey(m_root, m_subkey, KEY_ALL_ACCESS);
        if (!key)
            return false;
        // Records that the key could be opened, so that Remove deletes a value only for a step
        // that got this far; a step that failed here is still removed when rollback starts at it.
        m_opened = true;
        // An empty value name only makes sure the key exists, as for "Software\Brimvale".
        if (*m_name) {
            if (type == In::InStepRegString)
                OsRegSetString(key, m_name, m_text);
            else
                OsRegSetDword(key, m_name, m_value);
        }
        OsRegCloseKey(key);
        return true;
    }
    void Remove() override {
        // The value is deleted first, so that the key itself can go afterwards.
        if (m_opened && *m_name) {
            HRegKey key = OsRegOpenKey(m_root, m_subkey, KEY_ALL_ACCESS);
            OsRegDeleteValue(key, m_name);
            OsRegCloseKey(key);
        }
        OsRegDeleteKey(m_root, m_subkey);
    }

private:
    HRegKey m_root;
    wchar_t m_subkey[kPathMax];
    wchar_t m_name[64];
    wchar_t m_text[2 * kPathMax];
    uint32_t m_value;
    bool m_opened = false;
};

class CStepDeleteFiles : public CStep {
public:
    // Kind 0 carries no scope bit, so no scope excludes it.
    explicit CStepDeleteFiles(const wchar_t* pattern) : CStep(In::InStepDeleteFiles, 0) { SetWhat(this, pattern); }
    bool Apply() override { return true; }
    void Remove() override {
        Array<OsPath::CFindEntry> entries;
        // Hidden and system files are matched as well as plain ones; the pattern may also be a
        // single file name.
        PathFindFiles(&entries, what, OsPath::kFile | OsPath::kHidden | OsPath::kSystem);
        for (const OsPath::CFindEntry& entry : entries)
            OsDeleteFile(entry.path);
    }
};

class CStepGameExplorer : public CStep {
public:
    CStepGameExplorer(const uint8_t guid[16], const wchar_t* executable, uint32_t kind)
        : CStep(In::InStepGameExplorer, kind) {
        SetWhat(this, executable);
        MemCopy(&m_guid, guid, 16);
    }
    // These steps are only removed: Apply has nothing to do and always succeeds.
    bool Apply() override { return true; }
    void Remove() override {
        if (!IsRegistered())
            return;
        auto* explorer = m_com.Create<IGameExplorerCalls>(kClsidGameExplorer, kIidGameExplorer);
        if (!explorer)
            return;
        explorer->RemoveGame(m_guid);
        explorer->Release();
    }

private:
    // The game explorer keeps one key per game, named by its GUID, under
    // "Games" (all users) or under the user's SID. Asking it to remove a
    // game it does not know is pointless, and not every implementation
    // survives the request.
    bool IsRegistered() const {
        // The GUID in the registry's braced form, digits in upper case, so it can be compared with
        // key names.
        wchar_t guid[40];
        StrPrintfW(guid, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(m_guid.Data1),
                   m_guid.Data2, m_guid.Data3, m_guid.Data4[0], m_guid.Data4[1], m_guid.Data4[2], m_guid.Data4[3],
                   m_guid.Data4[4], m_guid.Data4[5], m_guid.Data4[6], m_guid.Data4[7]);
        HKEY games = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX", 0,
                          KEY_READ, &games) != ERROR_SUCCESS)
            return false;
        bool found = false;
        wchar_t name[256];
        // Stops on the first scope that holds the GUID's key or when enumeration ends; a name
        // longer than 256 characters also ends the loop.
        for (DWORD i = 0; !found; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(games, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            HKEY game = nullptr;
            wchar_t path[320];
            // Each subkey name is one scope's folder, so the probe is "<scope>\{GUID}".
            StrPrintfW(path, 320, L"%s\\%s", name, guid);
            if (RegOpenKeyExW(games, path, 0, KEY_READ, &game) == ERROR_SUCCESS) {
                RegCloseKey(game);
                found = true;
            }
        }
        RegCloseKey(games);
        return found;
    }

    CComScope m_com;
    GUID m_guid;
};

}  // namespace

// A null root restores normal behaviour for registry steps.
void InFailRegistryRoot(HRegKey root) {
    s_failRoot = root;
}

// --- Building ------------------------------------------------------------------

static void Add(InStepList* steps, CStep* step) {
    steps->Add(step);
}

static void AddRegString(InStepList* steps, const wchar_t* subkey, const wchar_t* name, const wchar_t* text,
                         uint32_t scopes) {
    // The all-users step always comes before the current-user step, so the scope rule in
    // InApplySteps sees the all-users attempt first.
    if (scopes & In::kAllUsers)
        Add(steps, new CStepReg(OsRegRootLocalMachine(), subkey, name, text, 0, In::kAllUsers));
    if (scopes & In::kCurrentUser)
        Add(steps, new CStepReg(OsRegRootCurrentUser(), subkey, name, text, 0, In::kCurrentUser));
}

static void Title(wchar_t* out, uint32_t capacity) {
    InGetTextW(kInTextTitle, capacity, out);
}

static void Join(wchar_t* out, const wchar_t* folder, const wchar_t* name) {
    PathJoin(out, folder, name, kPathMax);
}

static void AddUrlLinks(InStepList* steps, const wchar_t* folder, uint32_t kind) {
    for (uint32_t i = 0; i < 2; ++i) {
        wchar_t name[kPathMax];
        // Texts 9 and 10 name the links and texts 11 and 12 give their URLs, paired by offset i,
        // so the enum must keep these pairs next to each other.
        InGetTextW(kInTextWebName + i, kPathMax, name);
        Add(steps, new CStepUrlLink(folder, name, InGetText(kInTextWebUrl + i), kind));
    }
}

// The Media Center's description of the program: ANSI, CR LF lines.
static void MediaCenterText(Array<char>* out, const char* title, const wchar_t* run) {
    char runAnsi[2 * kPathMax];
    OsWideToAnsi(runAnsi, run, sizeof(runAnsi));
    // Every line ends in CR LF and quotes the values; the title goes in as ANSI text unchanged.
    StrAppendPrintfA(out, "<application\r\n");
    StrAppendPrintfA(out, "\tTitle = \"%s\"\r\n\tID = \"\"\r\n\tRun = \"%s\"\r\n\tBGColor = \"RGB(0,0,0)\" \r\n", title,
                     runAnsi);
    StrAppendPrintfA(out, "\tName = \"%s\"\r\n\tCompanyName = \"Brimvale\"\r\n", title);
    StrAppendPrintfA(out, "\tStartImage = \"%s.jpg\" \r\n\tThumbnailImage = \"%s.jpg\" \r\n", title, title);
    StrAppendPrintfA(out, "\tSharedViewport = \"\"\r\n\tNowPlayingDirective = \"\"\r\n>\r\n");
    StrAppendPrintfA(out, "    <capabilitiesRequired\r\n        directX=\"True\"\r\n        audio=\"False\"\r\n"
                          "        video=\"False\"\r\n        intensiveRendering=\"True\"\r\n"
                          "        console=\"False\"\r\n    />\r\n</application>\r\n");
}

static void InAddGameExplorerSteps(InStepList* steps, const wchar_t* target) {
    const uint8_t* g = InGetGuid();
    GUID guid;
    MemCopy(&guid, g, 16);
    wchar_t guidText[40];
    StrPrintfW(guidText, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(guid.Data1),
               guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
               guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    // Game explorer records and the location of Media Center programs both depend on Windows 6.0
    // or later.
    bool vista = OsSystemVersionAtLeast(6, 0);
    // Kind 13 is kNotifyShell | kOptional | kAllUsers and 14 the same with kCurrentUser, so each
    // root's steps fall under the scope rule and may fail without stopping the install.
    static const struct {
        uint32_t folder;
        uint32_t kind;
    } kRoots[] = {{CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, 13}, {CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, 14}};
    for (const auto& root : kRoots) {
        wchar_t base[kPathMax];
        if (!InGetSpecialFolder(root.folder, kPathMax, base))
            continue;
        wchar_t folder[kPathMax];
        StrPrintfW(folder, kPathMax, L"%s\\Microsoft\\Windows\\GameExplorer\\%s", base, guidText);
        // The GameExplorer remover exists only on 6.0 or later; the task folders and links below
        // are made on every system.
        if (vista)
            Add(steps, new CStepGameExplorer(g, target, root.kind));
        wchar_t tasks[kPathMax];
        // The path ends in a backslash, so joining "Play" gives "...\PlayTasks\0\Play.lnk".
        StrPrintfW(tasks, kPathMax, L"%s\\PlayTasks\\0\\", folder);
        Add(steps, new CStepCreateDir(tasks, root.kind, false));
        Add(steps, new CStepShellLink(tasks, L"Play", target, nullptr, root.kind));
        // Task 0 is the web link and task 1 the support link, taken from the same text pairs as
        // AddUrlLinks.
        for (uint32_t i = 0; i < 2; ++i) {
            StrPrintfW(tasks, kPathMax, L"%s\\SupportTasks\\%u\\", folder, i);
            Add(steps, new CStepCreateDir(tasks, root.kind, false));
            wchar_t name[kPathMax];
            InGetTextW(kInTextWebName + i, kPathMax, name);
            Add(steps, new CStepUrlLink(tasks, name, InGetText(kInTextWebUrl + i), root.kind));
        }
    }

    wchar_t title[kPathMax], targetFolder[kPathMax];
    Title(title, kPathMax);
    PathGetDirectory(targetFolder, target, kPathMax);
    // Made only on a Media Center system; kind 5 is kOptional | kAllUsers, so these steps may fail
    // and are skipped when the current user's scope was chosen.
    if (GetSystemMetrics(SM_MEDIACENTER)) {
        wchar_t base[kPathMax], folder[kPathMax];
        bool found = vista ? InGetSpecialFolder(CSIDL_COMMON_APPDATA, kPathMax, base)
                           : InGetSpecialFolder(CSIDL_COMMON_STARTMENU, kPathMax, base);
        if (found) {
            StrPrintfW(folder, kPathMax,
                       vista ? L"%s\\Media Center Programs" : L"%s\\Programs\\Accessories\\Media Center\\Media Center Programs",
                       base);
            Add(steps, new CStepCreateDir(folder, 5, false));
            // The link lies beside the executable and passes "-mce"; the .mcl file's Run line
            // points at it.
            Add(steps, new CStepShellLink(targetFolder, title, target, L"-mce", 5));
            wchar_t run[kPathMax], file[kPathMax];
            Join(run, targetFolder, title);
            StrCatW(run, L".lnk", kPathMax);
            Array<char> text;
            MediaCenterText(&text, InGetText(kInTextTitle), run);
            StrPrintfW(file, kPathMax, L"%s\\%s.mcl", folder, title);
            // The last element of the array is taken as the terminator and is not written; an
            // empty array writes an empty file.
            Add(steps, new CStepWriteFile(file, text.Data(), text.Count() ? text.Count() - 1 : 0, 5));
            // The tile picture is content supplied with the game; the list
            // that holds these steps only ever removes them.
            StrPrintfW(file, kPathMax, L"%s\\%s.jpg", folder, title);
            Add(steps, new CStepWriteFile(file, nullptr, 0, 5));
        }
    }

    if (!vista) {
        wchar_t key[kPathMax], folder[kPathMax];
        StrCopyW(folder, targetFolder, kPathMax);
        uint32_t length = StrLenW(folder);
        // Cuts one trailing backslash but keeps a drive root: "C:\Games\" becomes "C:\Games",
        // while "C:\" stays as it is.
        if (length > 3 && folder[length - 1] == L'\\')
            folder[length - 1] = 0;
        StrPrintfW(key, kPathMax, L"%s\\%s",
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade", guidText);
        // Both values go under the GUID's key, in one tree for all users and one for the current
        // user; each pair carries its scope, so only the chosen one is applied.
        Add(steps, new CStepReg(OsRegRootLocalMachine(), key, L"GDFBinaryPath", target, 0, In::kAllUsers));
        Add(steps, new CStepReg(OsRegRootLocalMachine(), key, L"GameInstallPath", folder, 0, In::kAllUsers));
        StrPrintfW(key, kPathMax, L"%s\\%s",
                   L"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade",
                   guidText);
        Add(steps, new CStepReg(OsRegRootCurrentUser(), key, L"GDFBinaryPath", target, 0, In::kCurrentUser));
        Add(steps, new CStepReg(OsRegRootCurrentUser(), key, L"GameInstallPath", folder, 0, In::kCurrentUser));
    }
}

// The files the client itself leaves beside its executable; nothing else of
// the folder is the uninstall's to delete.
static const wchar_t* const kOwnLogs[] = {L"Brimvale.log", L"MemLeak.log", L"MemErr.log", L"NetworkDiag.log",
                                          L"AvError.log", L"Crash.dmp"};

// The steps are kept in the order they are to be applied; removal walks them backwards.
void InBuildSteps(InStepList* steps, const wchar_t* target, const wchar_t* file, const void* bytes, uint32_t size) {
    ASSERT(steps && target && file && (bytes || !size));
    wchar_t folder[kPathMax], title[kPathMax], self[kPathMax];
    PathGetDirectory(folder, target, kPathMax);
    Title(title, kPathMax);
    GetProgramPath(self, kPathMax);

    // Kind 0 has no scope, so the folder and the executable are needed in either scope and a
    // failure of either stops the install.
    Add(steps, new CStepCreateDir(folder, 0, false));
    Add(steps, new CStepWriteExe(file, bytes, size, 0));
    // Creates the vendor key with no value, so that removing the product key and then this key
    // clears both.
    AddRegString(steps, L"Software\\Brimvale", L"", L"", In::kAllUsers | In::kCurrentUser);
    AddRegString(steps, InProductKey(), L"Path", target, In::kAllUsers | In::kCurrentUser);
    // Src records where the installing program itself ran from.
    AddRegString(steps, InProductKey(), L"Src", self, In::kAllUsers | In::kCurrentUser);
    // With a zero size, as in the uninstall list, the game explorer's and Media Center's steps are
    // added so that they can be removed.
    if (!size)
        InAddGameExplorerSteps(steps, target);

    // On the 9x family the old folder ids are used; a row whose old id is 0 is skipped there.
    bool ansi = OsAnsiMode();
    static const struct {
        uint32_t nt, old;  // folder ids; 0: no row on the 9x family
        uint32_t kind, flags;
    } kShortcuts[] = {
        {CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, CSIDL_PROGRAMS, 5, 3},
        {CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, 0, 6, 3},
        {CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, CSIDL_DESKTOPDIRECTORY, 13, 0},
        {CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, 0, 14, 0},
    };
    // Kinds 5 and 6 are kOptional with one scope each, 13 and 14 add kNotifyShell. Flags bit 2
    // puts the shortcuts in a folder named by the title, and bit 1 adds the web and support links.
    for (const auto& row : kShortcuts) {
        uint32_t id = ansi ? row.old : row.nt;
        wchar_t links[kPathMax];
        if (!id || !InGetSpecialFolder(id, kPathMax, links))
            continue;
        if (row.flags & 2)
            Join(links, links, title);
        // Made as keep folders, so removal never deletes a Programs or Desktop folder, only the
        // links in it.
        Add(steps, new CStepCreateDir(links, row.kind, true));
        Add(steps, new CStepShellLink(links, title, target, nullptr, row.kind));
        if (row.flags & 1)
            AddUrlLinks(steps, links, row.kind);
    }

    wchar_t uninstallKey[kPathMax], command[2 * kPathMax];
    StrPrintfW(uninstallKey, kPathMax, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s",
               PathGetProductName());
    // For a target of C:\Games\Client.exe the command is "C:\Games\Client.exe" -uninstall, quoted
    // so that spaces in the path survive.
    StrPrintfW(command, 2 * kPathMax, L"\"%s\" -uninstall", target);
    // Each scope gets its own three steps, all-users first; the scope rule applies only the chosen
    // set.
    for (uint32_t scope : {uint32_t(In::kAllUsers), uint32_t(In::kCurrentUser)}) {
        AddRegString(steps, uninstallKey, L"", L"", scope);
        AddRegString(steps, uninstallKey, L"DisplayName", title, scope);
        AddRegString(steps, uninstallKey, L"UninstallString", command, scope);
    }

    if (!bytes) {
        // Put in front, so that they are removed last.
        InStepList front;
        wchar_t pattern[kPathMax];
        PathSetExtension(pattern, target, L".dat", kPathMax);
        Add(&front, new CStepDeleteFiles(pattern));
        PathSetExtension(pattern, target, L".tmp", kPathMax);
        Add(&front, new CStepDeleteFiles(pattern));
        for (const wchar_t* log : kOwnLogs) {
            Join(pattern, folder, log);
            Add(&front, new CStepDeleteFiles(pattern));
        }
        // Inserting at index 0 from the last entry backwards keeps the front list's order ahead of
        // the other steps.
        for (uint32_t i = front.Count(); i-- > 0;)
            steps->Insert(0, front[i]);
    }
}

// --- Applying and removing -----------------------------------------------------

static bool Excluded(uint32_t scope, uint32_t kind) {
    // Scope 0 excludes nothing; scope kAllUsers excludes current-user steps and kCurrentUser
    // excludes all-users steps, while kind 0 is excluded by neither.
    return ((scope & In::kAllUsers) && (kind & In::kCurrentUser)) ||
           ((scope & In::kCurrentUser) && (kind & In::kAllUsers));
}

void InRemoveSteps(InStepList* steps, uint32_t start, uint32_t scope) {
    ASSERT(steps);
    // On an empty list start wraps around to the largest value, start + 1 wraps to 0, and the loop
    // below does not run.
    if (start >= steps->Count())
        start = steps->Count() - 1;
    // With 5 steps and start 9, start becomes 4 and steps 4 down to 0 are removed; the step at
    // start is removed too, so a failed step undoes whatever it did before failing.
    for (uint32_t i = start + 1; i-- > 0 && steps->Count();) {
        CStep* step = (*steps)[i];
        if (!Excluded(scope, step->kind))
            step->Remove();
    }
    // The list owns its steps: they are deleted here whether or not they were removed.
    for (CStep* step : *steps)
        delete step;
    steps->Free();
}

bool InApplySteps(InStepList* steps, uint32_t* scopeOut) {
    ASSERT(steps);
    uint32_t scope = 0;
    // Count() stands for "none failed"; otherwise it holds the index of the step that stopped the
    // install.
    uint32_t failed = steps->Count();
    for (uint32_t i = 0; i < steps->Count(); ++i) {
        CStep* step = (*steps)[i];
        uint32_t scopeBits = step->kind & (In::kAllUsers | In::kCurrentUser);
        // A step of the scope not chosen is skipped without an attempt and without a log line.
        if (Excluded(scope, step->kind))
            continue;
        if (step->Apply()) {
            scope |= scopeBits;
            continue;
        }
        LogPrintfW(2, L"InApplySteps(): step %u failed: %s", unsigned(step->type), step->what);
        // The first scoped step to fail while no scope is chosen yet switches to the other scope:
        // an all-users registry step that fails for lack of rights leaves the current user's step
        // to be applied. The failed step is then excluded, so rollback leaves it alone.
        if (scopeBits && !scope) {
            scope = scopeBits == In::kAllUsers ? In::kCurrentUser : In::kAllUsers;
            continue;
        }
        // An optional step failing in the chosen scope, or with no scope, is passed over.
        if (step->kind & In::kOptional)
            continue;
        failed = i;
        break;
    }
    if (scopeOut)
        *scopeOut = scope;
    bool ok = failed == steps->Count();
    if (ok) {
        for (CStep* step : *steps)
            delete step;
        steps->Free();
    } else {
        // Rolls back from the failed step under the scope chosen so far; the list is destroyed
        // either way.
        InRemoveSteps(steps, failed, scope);
    }
    return ok;
}

// --- Self-delete batch ---------------------------------------------------------

// cmd expands %NAME% even inside quotes: every '%' of a path is doubled.
static void AppendEscaped(Array<char>* out, const wchar_t* path) {
    // Paths are written in the ANSI code page, cut at 2 * kPathMax bytes.
    char ansi[2 * kPathMax];
    OsWideToAnsi(ansi, path, sizeof(ansi));
    // The array must end with its terminator, which is dropped here and put back at the end, so
    // calls can follow one another: C:\100%\x.exe becomes C:\100%%\x.exe.
    out->SetCount(out->Count() - 1);  // the terminator
    for (const char* p = ansi; *p; ++p) {
        out->Add(*p);
        if (*p == '%')
            out->Add('%');
    }
    out->Add(0);
}

// The batch deletes the executable, loops back while the file still exists, removes the folder,
// then deletes the batch itself.
bool InWriteSelfDeleteBatch(const wchar_t* executable, const wchar_t* batchPath) {
    ASSERT(executable && batchPath);
    wchar_t folder[kPathMax];
    PathGetDirectory(folder, executable, kPathMax);
    uint32_t length = StrLenW(folder);
    // Trims one trailing separator except on a drive root, so "C:\Games\" becomes "C:\Games" while
    // "C:\" stays as it is.
    if (length > 3 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/'))
        folder[length - 1] = 0;
    Array<char> text;
    // Starts with the terminator that literal and AppendEscaped each drop before appending.
    text.Add(0);
    auto literal = [&](const char* s) {
        text.SetCount(text.Count() - 1);
        text.AddRange(s, StrLenA(s));
        text.Add(0);
    };
    // cmd's rmdir without /s removes only an empty folder, so other files left in the folder keep
    // it in place.
    literal(":l\r\ndel \"");
    AppendEscaped(&text, executable);
    literal("\"\r\nif exist \"");
    AppendEscaped(&text, executable);
    literal("\" goto l\r\nrmdir \"");
    AppendEscaped(&text, folder);
    literal("\"\r\ndel \"");
    AppendEscaped(&text, batchPath);
    literal("\"\r\n");
    HANDLE file = OsCreateFile(batchPath, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        LogPrintfW(2, L"InWriteSelfDeleteBatch(): cannot write '%s'", batchPath);
        return false;
    }
    // The terminator is left out of the file.
    bool ok = WriteAll(file, text.Data(), text.Count() - 1);
    return CloseHandle(file) && ok;
}
