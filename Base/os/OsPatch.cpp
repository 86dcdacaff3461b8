/*
 * Replaces the program with a new image across two processes serialised by a named mutex.
 * OsPatchStart writes the image next to the program under a .tmp or numbered name, starts it with
 * the current arguments and keeps the mutex, so any other process's OsPatchLock waits until the
 * starter ends. Run as such a copy, OsPatchFinish writes its own bytes over the .exe, starts it
 * and keeps the mutex; run as the .exe, it empties the .tmp, deletes leftover numbered files and
 * releases. Command lines are logged with passwords masked.
 */
#include "OsPatch.h"
#include "OsPatchLocal.h"
#include "OsAnsi.h"
#include "OsCmd.h"
#include "OsPath.h"
#include "OsStr.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Path.h"
#include "Str.h"
#include <windows.h>

// Held from OsPatchLock to OsPatchUnlock, or to the end of the process.
static HANDLE s_mutex;

void OsPatchLock() {
    static const char kName[] = "BV-Mutex-OsPatch";
    // With initial ownership requested, a newly created mutex is owned at once; when the name
    // already exists ownership is not granted, hence the wait.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kName);
    ASSERT(mutex);
    // A normal wait leaves this handle owning the mutex; only the abandoned case enters the loop.
    if (GetLastError() == ERROR_ALREADY_EXISTS && WaitForSingleObject(mutex, INFINITE) == WAIT_ABANDONED) {
        // The previous owner ended without releasing it: start from a fresh
        // mutex once every old handle is gone.
        for (;;) {
            CloseHandle(mutex);
            mutex = CreateMutexA(nullptr, TRUE, kName);
            ASSERT(mutex);
            // ERROR_ALREADY_EXISTS means some handle still keeps the old mutex alive, so this one
            // is closed and the creation retried every 100 ms until it makes, and owns, a new one.
            if (GetLastError() != ERROR_ALREADY_EXISTS)
                break;
            Sleep(100);
        }
    }
    s_mutex = mutex;
}

void OsPatchUnlock() {
    ASSERT(s_mutex);
    // ReleaseMutex fails when the calling thread does not own the mutex, so the unlock must come
    // from the thread that locked.
    BOOL released = ReleaseMutex(s_mutex);
    ASSERT(released);
    CloseHandle(s_mutex);
    s_mutex = nullptr;
}

static void NumberedName(wchar_t* out, const wchar_t* path, uint32_t n) {
    wchar_t extension[8];
    // For example n = 7 gives ".007"; eight wide characters hold any three-digit number and its
    // terminator.
    StrPrintfW(extension, 8, L".%03u", n);
    PathSetExtension(out, path, extension, kPathMax);
}

// A file that cannot be opened for writing is moved aside once (it may be a
// running program, which can be renamed but not written); sharing
// violations are then retried while retryMs lasts.
static HANDLE OsPatchOpen(const wchar_t* path, bool write, uint32_t retryMs) {
    // Reads start as though already moved aside, so only a write ever renames a file.
    bool movedAside = !write;
    for (;;) {
        // Writing opens or creates the file with no sharing; reading shares with other readers and
        // needs the file to exist.
        HANDLE file = write ? OsCreateFile(path, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL)
                            : OsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        DWORD error = GetLastError();
        if (!movedAside) {
            movedAside = true;
            wchar_t aside[kPathMax];
            // Names .000 to .099 are tried, each cleared of a stale file first, stopping at the
            // first rename that works; the open is then retried either way, and on a vacated path
            // it creates a new empty file.
            for (uint32_t i = 0; i < 100; ++i) {
                NumberedName(aside, path, i);
                OsDeleteFile(aside);
                if (OsMoveFile(path, aside))
                    break;
            }
            continue;
        }
        // Only sharing violations are retried, in steps of at most 50 ms: retryMs 2000 allows
        // about 40 more attempts; 0 means none.
        if (error != ERROR_SHARING_VIOLATION || !retryMs)
            return INVALID_HANDLE_VALUE;
        uint32_t wait = retryMs < 50 ? retryMs : 50;
        Sleep(wait);
        retryMs -= wait;
    }
}

bool OsPatchWrite(const wchar_t* path, const void* data, uint32_t size, uint32_t retryMs) {
    ASSERT(path && (data || !size));
    DWORD attributes = OsGetFileAttributes(path);
    // The read-only attribute is cleared first, because a read-only file cannot be opened for
    // writing.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        OsSetFileAttributes(path, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    HANDLE file = OsPatchOpen(path, true, retryMs);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t done = 0; done < size && ok;) {
        // Writes go in pieces of at most 64 KiB: 150000 bytes become 65536, 65536 and 18928.
        DWORD piece = size - done < 0x10000 ? size - done : 0x10000;
        DWORD written = 0;
        if (!WriteFile(file, bytes + done, piece, &written, nullptr) || written != piece) {
            LogPrintfA(2, "OsPatch: write failed [%u]", unsigned(GetLastError()));
            ok = false;
        }
        done += piece;
    }
    // OPEN_ALWAYS keeps the old length, so the file is cut at the pointer after the last byte
    // written; with size 0 the file ends up empty.
    if (!SetEndOfFile(file))
        ok = false;
    // A failed close is only logged and does not change the result.
    if (!CloseHandle(file))
        LogPrintfA(2, "OsPatch: close failed [%u]", unsigned(GetLastError()));
    return ok;
}

const wchar_t* OsPatchArguments(const wchar_t* commandLine) {
    ASSERT(commandLine);
    const wchar_t* p = commandLine;
    // The program name is skipped, quoted or not: for "C:\a b\x.exe" -u n the result points at "
    // -u n"; an unclosed quote gives the empty end.
    if (*p == L'"') {
        const wchar_t* close = StrChrW(p + 1, L'"');
        p = close ? close + 1 : p + StrLenW(p);
    }
    // The leading blank is kept, so the arguments can be appended straight after a quoted program
    // name.
    const wchar_t* blank = StrChrW(p, L' ');
    return blank ? blank : p + StrLenW(p);
}

static bool IsArgumentBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0x1a;
}

// Tokens are runs without blanks, a double quote protecting blanks up to the
// next one. A switch token that names "password" (alone or after combined
// flags) hides what follows the name, or the next token when nothing does.
void OsPatchMaskPassword(const wchar_t* text, Array<wchar_t>* out) {
    ASSERT(text && out);
    static const wchar_t kName[] = L"password";
    static const wchar_t kMask[] = L"***";
    out->Clear();
    bool maskNext = false;
    const wchar_t* p = text;
    while (*p) {
        // Blanks are copied as they are, so the output keeps the text's spacing.
        if (IsArgumentBlank(*p)) {
            out->Add(*p++);
            continue;
        }
        const wchar_t* begin = p;
        bool quoted = false;
        // A quote toggles protection, so "a b" stays one token with its quotes.
        for (; *p && (quoted || !IsArgumentBlank(*p)); ++p) {
            if (*p == L'"')
                quoted = !quoted;
        }
        // The token after a bare password switch is replaced whole by ***, quotes included.
        if (maskNext) {
            maskNext = false;
            out->AddRange(kMask, 3);
            continue;
        }
        const wchar_t* name = nullptr;
        if (*begin == L'-' || *begin == L'/') {
            // The search starts after the switch sign and keeps the eight-character compare within
            // the token, case-insensitively: -Password matches at once, -xpassword one character
            // later.
            for (const wchar_t* q = begin + 1; q + 8 <= p && !name; ++q) {
                if (StrCompareNoCaseW(q, kName, 8) == 0)
                    name = q;
            }
        }
        if (!name) {
            out->AddRange(begin, uint32_t(p - begin));
            continue;
        }
        const wchar_t* value = name + 8;
        // One = or : after the name stays visible: -password=secret becomes -password=***, while
        // /password secret becomes /password ***.
        if (value < p && (*value == L'=' || *value == L':'))
            ++value;
        out->AddRange(begin, uint32_t(value - begin));
        if (value < p)
            out->AddRange(kMask, 3);
        else
            maskNext = true;
    }
    // The output is terminated so that its data can be logged as a string.
    out->Add(0);
}

bool OsPatchRun(const wchar_t* executable, bool withImage) {
    ASSERT(executable);
    const wchar_t* arguments = OsPatchArguments(OsCmdGetCommandLine());
    const wchar_t* image = withImage ? L" -image" : L"";
    // The 16 extra characters cover the two quotes, " -image" and the terminator.
    uint32_t capacity = StrLenW(executable) + StrLenW(arguments) + 16;
    Array<wchar_t> command;
    command.Make(capacity);
    StrPrintfW(command.Data(), capacity, L"\"%s\"%s%s", executable, arguments, image);

    // Two narrow bytes per wide character leave room for double-byte code pages.
    uint32_t narrowSize = capacity * 2;
    char* narrow = static_cast<char*>(MEM_ALLOC(narrowSize, 0));
    OsWideToAnsi(narrow, command.Data(), int32_t(narrowSize));
    BOOL started;
    PROCESS_INFORMATION process{};
    // In OsAnsiMode both the file name and the command line go through the narrow call; otherwise
    // the wide strings are used unchanged.
    if (OsAnsiMode()) {
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        char file[kPathMax * 2];
        OsWideToAnsi(file, executable, sizeof(file));
        started = CreateProcessA(file, narrow, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    } else {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        started = CreateProcessW(executable, command.Data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process);
    }
    bool ok = started != FALSE;
    if (ok) {
        // Both handles are closed at once: the started program is neither waited for nor tracked.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        // The arguments may carry the account's password.
        Array<wchar_t> shown;
        OsPatchMaskPassword(command.Data(), &shown);
        LogPrintfA(2, "CreateProcess(%S) failed [%u]", shown.Data(), unsigned(GetLastError()));
        // WinExec is tried with the narrow command as a second way to start; it returns a value
        // above 31 on success.
        UINT result = WinExec(narrow, SW_SHOW);
        ok = result >= 32;
        if (!ok)
            LogPrintfA(2, "WinExec(%S) failed [%u, %u]", shown.Data(), result, unsigned(GetLastError()));
    }
    MemFree(narrow);
    return ok;
}

static bool IsExistingFolder(const wchar_t* path) {
    DWORD attributes = OsGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void OsPatchStart(const void* image, uint32_t size, const wchar_t* target, bool withImage) {
    ASSERT(image || !size);
    OsPatchLock();
    wchar_t base[kPathMax];
    // A missing or empty target, or one naming an existing folder, means the program's own path.
    if (!target || !*target || IsExistingFolder(target))
        GetProgramPath(base, kPathMax);
    else
        StrCopyW(base, target, kPathMax);
    wchar_t path[kPathMax];
    StrCopyW(path, base, kPathMax);
    if (size) {
        // The first name is the base with .tmp, e.g. C:\g\game.exe gives C:\g\game.tmp.
        PathSetExtension(path, base, L".tmp", kPathMax);
        for (uint32_t tried = 1;; ++tried) {
            if (OsPatchWrite(path, image, size, 0))
                break;
            // A file that exists is held by someone: the next name may do.
            if (!PathIsExistingFile(path) || tried >= 1000) {
                char message[kPathMax * 2 + 40];
                StrPrintfA(message, sizeof(message), "Unable to write patch file '%S'", path);
                AssertFail(message, __FILE__, __LINE__);
            }
            // Try 1 moves on to .000, try 2 to .001, and so on through .998.
            NumberedName(path, base, tried - 1);
        }
    }
    // With size 0 nothing is written and the base itself is started.
    if (!OsPatchRun(path, withImage)) {
        char message[kPathMax * 2 + 40];
        StrPrintfA(message, sizeof(message), "Unable to execute patch file '%S'", path);
        AssertFail(message, __FILE__, __LINE__);
    }
}

bool OsPatchIsCopy(const wchar_t* path) {
    ASSERT(path);
    const wchar_t* extension = PathGetExtension(path);
    // A copy has a .tmp extension or a dot and three digits (game.007) and a sibling .exe that
    // exists, e.g. game.exe.
    bool numbered = extension[0] == L'.' && StrLenW(extension) == 4;
    for (uint32_t i = 1; numbered && i < 4; ++i)
        numbered = extension[i] >= L'0' && extension[i] <= L'9';
    if (!numbered && StrCompareNoCaseW(extension, L".tmp") != 0)
        return false;
    wchar_t executable[kPathMax];
    PathSetExtension(executable, path, L".exe", kPathMax);
    return PathIsExistingFile(executable);
}

// Reads the whole file; the caller frees the bytes.
static void* ReadWhole(const wchar_t* path, uint32_t* size) {
    HANDLE file = OsPatchOpen(path, false, 0);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    void* bytes = nullptr;
    // A file of 4 GiB or more (high word set) or close to 2 GiB is not read; otherwise it is read
    // in a single call.
    if (low != INVALID_FILE_SIZE && !high && low < 0x7ffffff0u) {
        bytes = MEM_ALLOC(low ? low : 1, 0);
        DWORD read = 0;
        if (!ReadFile(file, bytes, low, &read, nullptr) || read != low) {
            MemFree(bytes);
            bytes = nullptr;
        }
        *size = low;
    }
    CloseHandle(file);
    return bytes;
}

bool OsPatchFinish() {
    OsPatchLock();
    wchar_t self[kPathMax];
    GetProgramPath(self, kPathMax);
    wchar_t other[kPathMax];
    if (!OsPatchIsCopy(self)) {
        PathSetExtension(other, self, L".tmp", kPathMax);
        // Writing no bytes leaves the .tmp empty, creating it if absent.
        OsPatchWrite(other, nullptr, 0, 0);
        // Numbered files from .000 onward are deleted, including any that OsPatchOpen moved aside,
        // until the first name that cannot be deleted, such as one that does not exist.
        for (uint32_t i = 0; i < 100; ++i) {
            NumberedName(other, self, i);
            if (!OsDeleteFile(other))
                break;
        }
        OsPatchUnlock();
        return true;
    }
    PathSetExtension(other, self, L".exe", kPathMax);
    uint32_t size = 0;
    void* bytes = ReadWhole(self, &size);
    // The old program may still be ending: its file is retried a while.
    bool replaced = bytes && OsPatchWrite(other, bytes, size, 2000) && OsPatchRun(other, false);
    MemFree(bytes);
    // After a successful replacement the mutex stays held until this process ends, and false is
    // returned.
    if (replaced)
        return false;
    LogPrintfW(2, L"OsPatchFinish(): could not replace '%s'", other);
    OsPatchUnlock();
    return true;
}
