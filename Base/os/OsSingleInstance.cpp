#include "OsSingleInstance.h"
#include "OsLocal.h"
#include "OsStr.h"
#include "EdError.h"
#include "Log.h"
#include "Str.h"
#include <windows.h>
#include <sddl.h>

namespace {

struct Search {
    const wchar_t* title;
    bool found;
};

}  // namespace

// Our own windows: class "Brimvale..." with the title we are looking for.
static BOOL CALLBACK ActivateMatch(HWND window, LPARAM param) {
    Search* search = reinterpret_cast<Search*>(param);
    wchar_t text[256];
    if (!GetClassNameW(window, text, 256) || StrCompareW(text, L"Brimvale", 8) != 0)
        return TRUE;
    // Reads the stored title; it sends nothing to the other process.
    if (!GetWindowTextW(window, text, 256))
        text[0] = 0;
    if (StrCompareW(text, search->title, 255) != 0)
        return TRUE;
    HWND popup = GetLastActivePopup(window);
    if (popup)
        window = popup;
    if (IsWindowVisible(window)) {
        SetForegroundWindow(window);
        // Asynchronous, so that a first copy that has stopped answering
        // cannot hold this one up.
        ShowWindowAsync(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    }
    search->found = true;
    return FALSE;
}

using CreateMutexExProc = HANDLE(WINAPI*)(SECURITY_ATTRIBUTES*, const char*, DWORD, DWORD);

// Systems before Vista lack it; they get the plain creation.
static CreateMutexExProc CreateMutexExEntry() {
    static const auto proc = reinterpret_cast<CreateMutexExProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateMutexExA")));
    return proc;
}

// Creation without a null access list: any process that could open the name
// could otherwise take the mutex over. The users of the session may only
// wait on it, which is all a second copy does; the name lives in the
// session's own namespace. The handle asks for waiting only, too: a plain
// CreateMutexA opening the first copy's mutex asks for full access, which
// that list refuses.
static HANDLE CreateInstanceMutex(const char* name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;0x00100000;;;AU)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    HANDLE mutex;
    if (CreateMutexExProc createEx = CreateMutexExEntry())
        mutex = createEx(descriptor ? &attributes : nullptr, name, CREATE_MUTEX_INITIAL_OWNER, SYNCHRONIZE);
    else
        mutex = CreateMutexA(descriptor ? &attributes : nullptr, TRUE, name);
    DWORD error = GetLastError();
    if (descriptor)
        LocalFree(descriptor);
    SetLastError(error);
    return mutex;
}

bool SingleInstanceCheckFor(const wchar_t* title, bool* timedOut, uint32_t timeoutMs) {
    ASSERT(title && timedOut);
    *timedOut = false;
    char name[256];
    char narrowTitle[256];
    OsWideToAnsi(narrowTitle, title, sizeof(narrowTitle));
    StrPrintfA(name, sizeof(name), "BV-Mutex-Window-%s", narrowTitle);

    HANDLE mutex = CreateInstanceMutex(name);
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;  // the first copy; the handle stays open for the whole run
    if (!mutex) {
        LogPrintfA(2, "CreateMutexA() failed with GetLastError() %x", unsigned(GetLastError()));
        // An elevated first copy's mutex refuses everything but waiting.
        mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
        if (!mutex) {
            LogPrintfA(2, "OpenMutexA() failed with GetLastError() %x", unsigned(GetLastError()));
            *timedOut = true;
            return true;
        }
    }

    DWORD start = GetTickCount();
    for (;;) {
        Search search = {title, false};
        EnumWindows(ActivateMatch, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            CloseHandle(mutex);
            return true;
        }
        DWORD wait = WaitForSingleObject(mutex, 250);
        // The other copy ended: abandoned when it died holding the mutex,
        // signalled when it let it go. Either way this copy is now the one,
        // and keeps the mutex.
        if (wait == WAIT_ABANDONED || wait == WAIT_OBJECT_0)
            return false;
        if (GetTickCount() - start >= timeoutMs)
            break;
    }
    CloseHandle(mutex);
    *timedOut = true;
    return true;
}

bool SingleInstanceCheck(const wchar_t* title, bool* timedOut) {
    return SingleInstanceCheckFor(title, timedOut, 60000);
}
