/*
 * Lets the installer pick, check and browse for the folder it installs into. InFolderCheck creates
 * any missing folders of a path, notes the outermost one it made and proves the folder is writable
 * with a delete-on-close probe file. RemoveCreated then takes back only those new folders.
 * InFolderTry, InFolderDefault and InFolderValidate build on that pair. The browse dialog is built
 * in memory from CTemplate, fills its shell tree one level at a time as items expand, and runs
 * InFolderValidate before it accepts the typed path.
 */
#include "InFolder.h"
#include "InInstall.h"
#include "InLocal.h"
#include "OsAnsi.h"
#include "OsPath.h"
#include "OsReg.h"
#include "OsStr.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Path.h"
#include "Str.h"
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <initializer_list>

// Free-space query used by InFolderValidate; InFolderSetFreeSpaceProc can replace it, and passing
// null restores the system query.
static InFreeSpaceProc s_freeSpace = OsGetDiskFreeSpace;

void InFolderSetFreeSpaceProc(InFreeSpaceProc proc) {
    s_freeSpace = proc ? proc : OsGetDiskFreeSpace;
}

static void InstallFolderName(wchar_t* out) {
    // Every candidate folder gets this install text joined to it; the assert requires the text to
    // be non-empty.
    InGetTextW(kInTextDefaultRoot, kPathMax, out);
    ASSERT(out[0]);
}

static bool IsFolder(const wchar_t* path) {
    DWORD attributes = OsGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Creates every missing folder of an absolute path, noting the outermost
// one it made.
static uint32_t CreateFolders(wchar_t* path, wchar_t* created) {
    // Walks the path once and creates each prefix that ends at a separator or at the end. For
    // "C:\a\b" it checks "C:\a" at index 4 and then "C:\a\b" at the end. created is filled only
    // while still empty, so it keeps the outermost new folder. Returns the first creation error,
    // after restoring the separator it cut at.
    uint32_t length = StrLenW(path);
    // The root ("C:\" or "\\server\share\") is never created.
    uint32_t start = 0;
    // For a UNC path "\\srv\sh\a" the loop stops after the second separator past the leading pair,
    // so start is 9 and creation begins at "a".
    if (length >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        uint32_t separators = 0;
        for (start = 2; start < length && separators < 2; ++start)
            separators += IsSeparator(path[start]);
    } else if (length >= 3 && path[1] == L':') {
        start = 3;
    }
    for (uint32_t i = start; i <= length; ++i) {
        if (i < length && !IsSeparator(path[i]))
            continue;
        // Skips runs of separators such as "a\\b", and a leading separator, so no empty or
        // duplicate prefix is created.
        if (i == 0 || IsSeparator(path[i - 1]))
            continue;
        wchar_t saved = path[i];
        path[i] = 0;
        uint32_t error = 0;
        if (!IsFolder(path)) {
            if (OsCreateDirectory(path)) {
                if (created && !created[0])
                    StrCopyW(created, path, kPathMax);
            } else {
                error = GetLastError();
                // A failure that leaves no last error still has to return nonzero, or the caller
                // would read it as success.
                if (!error)
                    error = ERROR_PATH_NOT_FOUND;
            }
        }
        path[i] = saved;
        if (error)
            return error;
    }
    return 0;
}

uint32_t InFolderCheck(uint32_t capacity, wchar_t* path, wchar_t* created) {
    ASSERT(path && capacity);
    // Cleared before any early return, so callers can always pass created to RemoveCreated.
    if (created)
        created[0] = 0;
    if (!path[0])
        return ERROR_PATH_NOT_FOUND;
    wchar_t full[kPathMax];
    if (!PathGetFullPath(full, path, kPathMax)) {
        uint32_t error = GetLastError();
        return error ? error : ERROR_PATH_NOT_FOUND;
    }
    // On a failure part way through, created still names the folders already made, so the caller
    // can remove them.
    uint32_t error = CreateFolders(full, created);
    if (error)
        return error;
    wchar_t probe[kPathMax];
    PathJoin(probe, full, L"_temp$.dat", kPathMax);
    // The probe is opened with delete-on-close, so closing the handle removes it and a writable
    // folder is left unchanged.
    HANDLE file = OsCreateFile(probe, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    // path is overwritten only on success; a failing check leaves the caller's text as it was.
    StrCopyW(path, full, capacity);
    return 0;
}

// Removes the checked folder and its parents up to the outermost one the
// check created; folders the user had stay, as does anything not empty.
static void RemoveCreated(const wchar_t* path, const wchar_t* created) {
    // An empty created means the check made nothing, so nothing is removed.
    if (!created[0])
        return;
    wchar_t folder[kPathMax];
    if (!PathGetFullPath(folder, path, kPathMax))
        return;
    uint32_t createdLength = StrLenW(created);
    for (;;) {
        uint32_t length = StrLenW(folder);
        // Trailing separators are dropped so the lengths compare equal to created and
        // PathGetFileName finds the last name.
        while (length > 1 && IsSeparator(folder[length - 1]))
            folder[--length] = 0;
        // Stops when the walk goes above created, when a removal fails (for example because the
        // folder is not empty), or right after removing created itself. With created "C:\a" and
        // folder "C:\a\b\X" it removes X, then b, then a.
        if (length < createdLength || !OsRemoveDirectory(folder) || length == createdLength)
            return;
        wchar_t* name = const_cast<wchar_t*>(PathGetFileName(folder));
        if (name == folder)
            return;
        // Cutting at the separator before the last name moves the walk up to the parent folder.
        name[-1] = 0;
    }
}

bool InFolderTry(uint32_t capacity, wchar_t* path) {
    ASSERT(path && capacity);
    wchar_t name[kPathMax], created[kPathMax];
    InstallFolderName(name);
    // The join happens in place, so on return path holds the candidate with the name added, made
    // absolute when the check passed.
    PathJoin(path, path, name, capacity);
    bool ok = InFolderCheck(capacity, path, created) == 0;
    // Only the check's own new folders are removed, so a successful try leaves the disk as it
    // found it.
    RemoveCreated(path, created);
    return ok;
}

void InFolderDefault(uint32_t capacity, wchar_t* out) {
    ASSERT(out && capacity);
    wchar_t path[kPathMax];
    InGetInstallPath(kPathMax, path);
    // A recorded install wins; the result is the folder part of its recorded path.
    if (path[0]) {
        PathGetDirectory(out, path, capacity);
        return;
    }
    GetProgramPath(path, kPathMax);
    const wchar_t* program = PathGetFileName(path);
    // When the running program is not one of these two file names, its own folder is the default.
    if (StrCompareW(program, L"VtSetup.exe") != 0 && StrCompareW(program, L"VtSetupFull.exe") != 0) {
        PathGetProgramDir(out, capacity);
        return;
    }
    // Tries program files first and documents second; the first that passes InFolderTry has
    // already had the install name joined to it.
    for (uint32_t folder : {uint32_t(CSIDL_PROGRAM_FILES), uint32_t(CSIDL_PERSONAL)}) {
        if (InGetSpecialFolder(folder, kPathMax, path) && InFolderTry(kPathMax, path)) {
            StrCopyW(out, path, capacity);
            return;
        }
    }
    HRegKey key = OsRegOpenKey(OsRegRootLocalMachine(), L"Software\\Microsoft\\Windows\\CurrentVersion", KEY_READ);
    OsRegGetString(key, L"ProgramFilesDir", kPathMax, path);
    OsRegCloseKey(key);
    if (path[0] && InFolderTry(kPathMax, path)) {
        StrCopyW(out, path, capacity);
        return;
    }
    // Last resort, used without any check: the install name under the C drive root.
    wchar_t name[kPathMax];
    InstallFolderName(name);
    PathJoin(out, L"C:\\", name, capacity);
}

bool InFolderHasSpace(uint64_t freeBytes, bool family9x, uint32_t* needMb, uint32_t* freeMb) {
    // Counts in millions of bytes, not binary megabytes. For example 5,000,000,000 free bytes
    // gives 5000, which meets the 3600 needed; on the 9x family 2000 is needed.
    uint64_t free = freeBytes / 1000000;
    *needMb = family9x ? 2000 : 3600;
    *freeMb = free > 0xffffffffu ? 0xffffffffu : uint32_t(free);
    return free >= *needMb;
}

int InFolderValidate(void* owner, uint32_t capacity, const wchar_t* path) {
    ASSERT(path);
    wchar_t folder[kPathMax], created[kPathMax], message[1024];
    // Checks a local copy because the check rewrites its buffer, and the caller's path is const.
    StrCopyW(folder, path, kPathMax);
    message[0] = 0;
    uint32_t error = InFolderCheck(kPathMax, folder, created);
    if (error) {
        wchar_t system[512];
        if (!OsFormatSystemMessage(error, system, 512))
            system[0] = 0;
        // The narrow product text goes through %S; text 4 is used when the folder path was not
        // found, and text 5 for any other error.
        StrPrintfW(message, 1024, L"%S %s (%u)", InGetText(error == ERROR_PATH_NOT_FOUND ? 4 : 5), system, error);
    } else {
        uint32_t need, free;
        if (!InFolderHasSpace(s_freeSpace(folder), OsAnsiMode(), &need, &free)) {
            char text[1024];
            // The disk-space text is a narrow format string, so it is formatted narrow and then
            // widened.
            StrPrintfA(text, sizeof(text), InGetText(kInTextDiskSpace), need, free);
            OsAnsiToWide(message, text, 1024);
        }
    }
    // Runs on both outcomes, so validating never leaves newly created folders behind.
    RemoveCreated(folder, created);
    if (!message[0])
        return 1;
    LogPrintfW(2, L"InFolderValidate(): '%s': %s", path, message);
    wchar_t caption[256];
    InGetTextW(kInTextInvalidFolder, 256, caption);
    InMessageBox(owner, message, caption, MB_OK | MB_ICONERROR);
    return 0;
}

// --- The folder dialog ------------------------------------------------------------

namespace {

// Interface id passed to BindToObject when FillItem binds a tree item to its shell folder.
const GUID kIidShellFolder = {0x000214E6, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

enum : int {
    kIdLocationLabel = 101,
    kIdFoldersLabel = 102,
    kIdPath = 103,
    kIdTree = 104,
};

// Per-dialog state reached through DWLP_USER. font and desktop are acquired in InitDialog and
// released in WM_DESTROY.
struct Dialog {
    // Size of the caller's path buffer, used when the chosen folder is copied back on OK.
    uint32_t capacity = 0;
    wchar_t* path = nullptr;  // in: the initial path; out: the choice
    // The starting path, shown again whenever the selected item has no file-system path.
    wchar_t initial[kPathMax] = {};
    HFONT font = nullptr;
    IShellFolder* desktop = nullptr;
};

// Each tree item owns its absolute item id.
struct ItemData {
    // The absolute id is freed together with the ItemData when the tree sends TVN_DELETEITEM.
    LPITEMIDLIST id;
};

// A dialog template in memory: header, then each control, every part
// aligned to 4 bytes.
class CTemplate {
public:
    // count must equal the number of Control calls that follow, since the dialog manager reads
    // exactly that many items.
    void Header(DWORD style, short cx, short cy, uint16_t count) {
        DLGTEMPLATE t{};
        t.style = style;
        t.cdit = count;
        t.cx = cx;
        t.cy = cy;
        Bytes(&t, sizeof(t));
        Word(0);  // no menu
        Word(0);  // the dialog class
        Word(0);  // no title yet
    }
    void Control(DWORD style, short x, short y, short cx, short cy, uint16_t id, const wchar_t* className,
                 uint16_t atom) {
        // Each item template must start on a 4-byte boundary, so padding is added before each
        // control.
        Align();
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = id;
        Bytes(&item, sizeof(item));
        // A class given by name is written as a null-terminated string; otherwise 0xffff followed
        // by the atom marks a predefined class.
        if (className) {
            for (const wchar_t* p = className; *p; ++p)
                Word(uint16_t(*p));
            Word(0);
        } else {
            Word(0xffff);
            Word(atom);
        }
        Word(0);  // no text
        Word(0);  // no creation data
    }
    // The pointer stays valid only while no further bytes are added, since adding can move the
    // buffer.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_bytes.Data()); }

private:
    void Bytes(const void* p, uint32_t n) { m_bytes.AddRange(static_cast<const uint8_t*>(p), n); }
    void Word(uint16_t w) { Bytes(&w, 2); }
    void Align() {
        while (m_bytes.Count() & 3)
            m_bytes.Add(0);
    }
    Array<uint8_t> m_bytes{512};
};

const CTemplate& BrowseTemplate() {
    static CTemplate b;
    // The template is built once, on first use; later calls return the same bytes.
    static const bool built = [] {
        // The 6 here matches the six Control calls below.
        b.Header(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 260, 210, 6);
        b.Control(SS_LEFT, 7, 7, 246, 10, kIdLocationLabel, nullptr, 0x0082);
        b.Control(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 19, 246, 13, kIdPath, nullptr, 0x0081);
        b.Control(SS_LEFT, 7, 38, 246, 10, kIdFoldersLabel, nullptr, 0x0082);
        b.Control(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 50,
                  246, 132, kIdTree, L"SysTreeView32", 0);
        b.Control(BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 189, 50, 14, IDOK, nullptr, 0x0080);
        b.Control(BS_PUSHBUTTON | WS_TABSTOP, 203, 189, 50, 14, IDCANCEL, nullptr, 0x0080);
        return true;
    }();
    (void)built;
    return b;
}

void SetTextOf(HWND window, int id, uint32_t text) {
    wchar_t buffer[512];
    InGetTextW(text, 512, buffer);
    // An id of 0 targets the dialog window itself, which sets its caption.
    OsSetWindowText(id ? GetDlgItem(window, id) : window, buffer);
}

HTREEITEM InsertItem(HWND tree, HTREEITEM parent, LPITEMIDLIST id) {
    SHFILEINFOW info{};
    // Display name and small system-icon index. The icon index fits the system image list that
    // InitDialog gives the tree.
    SHGetFileInfoW(reinterpret_cast<const wchar_t*>(id), 0, &info, sizeof(info),
                   SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    // The new tree item takes ownership of id; it is freed on TVN_DELETEITEM.
    auto* data = new ItemData{id};
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = info.szDisplayName;
    insert.item.iImage = info.iIcon;
    insert.item.iSelectedImage = info.iIcon;
    insert.item.cChildren = 1;  // known when it is first expanded
    insert.item.lParam = reinterpret_cast<LPARAM>(data);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Drives and network places whose media the shell would have to touch are
// left out (description ids 5 to 17); ids 8, 11 and 12 stay.
bool IsRemovableKind(DWORD description) {
    return description >= 5 && description <= 17 && description != 8 && description != 11 && description != 12;
}

// The ids are absolute, so the desktop folder can compare any two items. The short cast turns the
// code in the low word into a signed ordering.
int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM folder) {
    auto* desktop = reinterpret_cast<IShellFolder*>(folder);
    HRESULT result = desktop->CompareIDs(0, reinterpret_cast<ItemData*>(a)->id, reinterpret_cast<ItemData*>(b)->id);
    return short(HRESULT_CODE(result));
}

void FillItem(Dialog* dialog, HWND tree, HTREEITEM item) {
    TVITEMW info{};
    info.mask = TVIF_PARAM;
    info.hItem = item;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    auto* data = reinterpret_cast<ItemData*>(info.lParam);
    IShellFolder* folder = nullptr;
    // An empty id is the desktop itself, so the desktop gets another reference instead of a bind;
    // the Release below then stays balanced.
    if (data->id->mkid.cb == 0) {
        folder = dialog->desktop;
        folder->AddRef();
    } else if (FAILED(dialog->desktop->BindToObject(data->id, nullptr, kIidShellFolder,
                                                    reinterpret_cast<void**>(&folder)))) {
        folder = nullptr;
    }
    uint32_t added = 0;
    IEnumIDList* children = nullptr;
    if (folder && folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &children) == S_OK && children) {
        LPITEMIDLIST child = nullptr;
        while (children->Next(1, &child, nullptr) == S_OK) {
            SFGAOF attributes = SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HIDDEN | SFGAO_REMOVABLE;
            LPCITEMIDLIST constChild = child;
            // Keeps file-system folders and folders that contain them, and drops hidden or
            // removable ones.
            bool keep = SUCCEEDED(folder->GetAttributesOf(1, &constChild, &attributes)) &&
                        (attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)) &&
                        !(attributes & (SFGAO_HIDDEN | SFGAO_REMOVABLE));
            SHDESCRIPTIONID description{};
            if (keep && SUCCEEDED(SHGetDataFromIDListW(folder, child, SHGDFIL_DESCRIPTIONID, &description,
                                                       sizeof(description))))
                keep = !IsRemovableKind(description.dwDescriptionId);
            if (keep) {
                // The child id is relative to folder, so it is joined to the parent's absolute id;
                // the joined copy goes to the new item and the child is freed below.
                InsertItem(tree, item, ILCombine(data->id, child));
                ++added;
            }
            ILFree(child);
        }
        children->Release();
    }
    if (folder)
        folder->Release();
    // Sorting happens once after all inserts. With no kept children the item loses its expand
    // button, set because InsertItem assumes children.
    if (added) {
        TVSORTCB sort{item, CompareItems, reinterpret_cast<LPARAM>(dialog->desktop)};
        SendMessageW(tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
    } else {
        info.mask = TVIF_CHILDREN;
        info.cChildren = 0;
        SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void InitDialog(HWND window, Dialog* dialog) {
    // Stored first, because BrowseProc finds the state only through DWLP_USER; messages before
    // this see null.
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    SetTextOf(window, 0, kInTextPrompt);
    SetTextOf(window, IDOK, kInTextOk);
    SetTextOf(window, IDCANCEL, kInTextCancel);
    SetTextOf(window, kIdLocationLabel, kInTextLocation);
    SetTextOf(window, kIdFoldersLabel, kInTextFolders);
    // In ANSI mode no font is created, and the stock GUI font is used instead.
    dialog->font = OsAnsiMode() ? nullptr
                                : CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                              VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg");
    HGDIOBJ font = dialog->font ? static_cast<HGDIOBJ>(dialog->font) : GetStockObject(DEFAULT_GUI_FONT);
    for (int id : {int(kIdPath), int(kIdLocationLabel), int(kIdFoldersLabel), IDOK, IDCANCEL})
        SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    OsSetWindowText(GetDlgItem(window, kIdPath), dialog->initial);

    HWND tree = GetDlgItem(window, kIdTree);
    SHFILEINFOW info{};
    // Any path query with SHGFI_SYSICONINDEX returns the system small image list, which matches
    // the icon indices InsertItem stores.
    auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (images)
        SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    if (FAILED(SHGetDesktopFolder(&dialog->desktop)))
        dialog->desktop = nullptr;
    LPITEMIDLIST root = nullptr;
    // Only the desktop root is inserted; deeper levels are filled when they are first expanded.
    if (dialog->desktop && SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &root)) && root)
        InsertItem(tree, TVI_ROOT, root);
}

void ShowSelection(HWND window, Dialog* dialog, const NMTREEVIEWW* change) {
    auto* data = reinterpret_cast<ItemData*>(change->itemNew.lParam);
    wchar_t path[MAX_PATH];
    // A selected folder shows its path with the install name joined; items without a file-system
    // path restore the initial text.
    if (data && SHGetPathFromIDListW(data->id, path) && path[0]) {
        wchar_t name[kPathMax], shown[kPathMax];
        InstallFolderName(name);
        PathJoin(shown, path, name, kPathMax);
        OsSetWindowText(GetDlgItem(window, kIdPath), shown);
    } else {
        OsSetWindowText(GetDlgItem(window, kIdPath), dialog->initial);
    }
}

INT_PTR CALLBACK BrowseProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(window, reinterpret_cast<Dialog*>(lparam));
        return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (!dialog || header->idFrom != kIdTree)
            break;
        auto* change = reinterpret_cast<const NMTREEVIEWW*>(lparam);
        if (header->code == TVN_ITEMEXPANDINGW && (change->action & TVE_EXPAND)) {
            HWND tree = header->hwndFrom;
            // Fills the item only when it has no children yet, so each folder is enumerated once,
            // on its first expansion.
            if (!SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(change->itemNew.hItem)))
                FillItem(dialog, tree, change->itemNew.hItem);
        } else if (header->code == TVN_SELCHANGEDW) {
            ShowSelection(window, dialog, change);
        } else if (header->code == TVN_DELETEITEMW) {
            auto* data = reinterpret_cast<ItemData*>(change->itemOld.lParam);
            if (data) {
                // The tree owns each item's ItemData and id, and frees them here as the item goes.
                ILFree(data->id);
                delete data;
            }
        }
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK && dialog) {
            wchar_t text[kPathMax];
            OsGetWindowText(GetDlgItem(window, kIdPath), text, kPathMax);
            // A rejected path leaves the dialog open, since InFolderValidate has already shown the
            // reason.
            if (InFolderValidate(window, kPathMax, text)) {
                wchar_t full[kPathMax];
                // If the path cannot be made absolute, the text is kept as typed.
                if (!PathGetFullPath(full, text, kPathMax))
                    StrCopyW(full, text, kPathMax);
                StrCopyW(dialog->path, full, dialog->capacity);
                EndDialog(window, 1);
            }
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(window, 0);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        if (dialog) {
            // The items go first: deleting them frees their ids.
            SendDlgItemMessageW(window, kIdTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
            if (dialog->font)
                DeleteObject(dialog->font);
            if (dialog->desktop)
                dialog->desktop->Release();
            // Cleared so that a second destroy message cannot release them twice.
            dialog->font = nullptr;
            dialog->desktop = nullptr;
        }
        break;
    }
    return FALSE;
}

void InitCommonControlsOnce() {
    // Runs once per process: registers the tree view class before the template creates a
    // SysTreeView32 control. The entry point is looked up at run time rather than linked.
    static const bool done = [] {
        HMODULE module = LoadLibraryA("comctl32.dll");
        using Proc = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        auto init = module ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControlsEx")))
                           : nullptr;
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TREEVIEW_CLASSES};
        return init && init(&controls);
    }();
    (void)done;
}

}  // namespace

int InFolderBrowse(uint32_t capacity, wchar_t* path) {
    ASSERT(path && capacity);
    InitCommonControlsOnce();
    Dialog dialog;
    dialog.capacity = capacity;
    dialog.path = path;
    // Keeps the starting path so ShowSelection can restore it; path itself is written only when OK
    // is accepted.
    StrCopyW(dialog.initial, path, kPathMax);
    INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), BrowseTemplate().Get(), GetActiveWindow(),
                                             BrowseProc, reinterpret_cast<LPARAM>(&dialog));
    ASSERT(result != -1);
    // Returns 1 only for EndDialog(window, 1) after a valid OK. Cancel gives 0, and a failed
    // dialog creation (-1) also gives 0.
    return result == 1 ? 1 : 0;
}
