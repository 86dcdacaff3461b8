/*
 * Splits, joins, compares and resolves Windows wide paths, and wraps the system's folder, file
 * search and disk calls around them. PathSplit and PathMake form the core: a path is split into
 * drive, folder, name and extension parts of at most kPathPartMax characters and rebuilt from
 * them, as SetDirToProgram, JoinFound and PathFindFiles do. Both separators are accepted on input,
 * and Append writes '\' for each '/'. Several functions that fill a caller's buffer leave it empty
 * on failure and log the system error at level 2. PathGetFullPathFrom changes the process's
 * current folder while it runs.
 */
#include "OsPath.h"
#include "OsAnsi.h"
#include "OsStr.h"
#include "EdError.h"
#include "Log.h"
#include "Path.h"
#include "Str.h"

using OsPath::CFindEntry;

static bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

static bool IsDriveLetter(const wchar_t* path) {
    // OR-ing 0x20 folds an ASCII capital to lower case, so "C:" and "c:" both pass; an empty path
    // fails the range test, so path[1] is not read past the terminator.
    wchar_t c = path[0] | 0x20;
    return c >= L'a' && c <= L'z' && path[1] == L':';
}

// Copies [begin, end) cut to kPathPartMax - 1 characters.
static void CopyPart(wchar_t* out, const wchar_t* begin, const wchar_t* end) {
    // A null output means the caller does not want this part.
    if (!out)
        return;
    // A longer part is cut without notice: 300 characters keep their first 255 plus the
    // terminator.
    uint32_t length = uint32_t(end - begin);
    if (length > kPathPartMax - 1)
        length = kPathPartMax - 1;
    MemCopy(out, begin, length * sizeof(wchar_t));
    out[length] = 0;
}

// True when p points into [begin, end], terminator included; PathSplit uses it to check that no
// output overlaps the input.
static bool Inside(const wchar_t* p, const wchar_t* begin, const wchar_t* end) {
    return p && p >= begin && p <= end;
}

void PathSplit(const wchar_t* path, wchar_t* drive, wchar_t* folder, wchar_t* name, wchar_t* extension) {
    ASSERT(path);
    const wchar_t* end = path + StrLenW(path);
    ASSERT(!Inside(drive, path, end) && !Inside(folder, path, end));
    ASSERT(!Inside(name, path, end) && !Inside(extension, path, end));

    const wchar_t* p = path;
    // The drive is "X:" or, for a UNC path, the two separators and the server name up to the next
    // separator: "\\srv\share\a.txt" gives the drive "\\srv".
    if (IsDriveLetter(p)) {
        p += 2;
    } else if (IsSeparator(p[0]) && IsSeparator(p[1])) {
        p += 2;
        while (*p && !IsSeparator(*p))
            ++p;
    }
    CopyPart(drive, path, p);

    const wchar_t* lastSeparator = nullptr;
    const wchar_t* lastDot = nullptr;
    // One pass after the drive records the last separator and the last dot.
    for (const wchar_t* q = p; q < end; ++q) {
        if (IsSeparator(*q))
            lastSeparator = q;
        else if (*q == L'.')
            lastDot = q;
    }
    const wchar_t* fileName = lastSeparator ? lastSeparator + 1 : p;
    // A dot inside a folder name is no extension: "C:\a.b\c" gives the name "c" and an empty
    // extension.
    if (lastDot && lastDot < fileName)
        lastDot = nullptr;
    // The folder runs from after the drive up to and including the last separator, and is empty
    // when no separator follows the drive.
    CopyPart(folder, p, fileName);
    CopyPart(name, fileName, lastDot ? lastDot : end);
    CopyPart(extension, lastDot ? lastDot : end, end);
}

// Appends text with every '/' turned into '\'; false when it did not fit.
static void Append(wchar_t* out, uint32_t* length, uint32_t capacity, const wchar_t* text) {
    // The loop stops one short of capacity so the terminator always fits; any text beyond that is
    // dropped.
    for (; *text && *length + 1 < capacity; ++text)
        out[(*length)++] = *text == L'/' ? L'\\' : *text;
    out[*length] = 0;
}

// The drive is taken as it is; the folder gets a trailing '\' when it has
// none; one leading separator of the name is dropped (the folder ends in
// one); the extension gets its '.' when missing.
void PathMake(wchar_t* out, uint32_t capacity, const wchar_t* drive, const wchar_t* folder, const wchar_t* name,
              const wchar_t* extension) {
    ASSERT(out && capacity);
    // Assembled apart from out, which may be one of the parts.
    wchar_t whole[4 * kPathPartMax + 4];
    uint32_t length = 0;
    whole[0] = 0;
    if (drive && *drive) {
        // The drive must not end in a separator, because the folder supplies it.
        ASSERT(!IsSeparator(drive[StrLenW(drive) - 1]));
        Append(whole, &length, sizeof(whole) / sizeof(whole[0]), drive);
    }
    if (folder && *folder) {
        Append(whole, &length, sizeof(whole) / sizeof(whole[0]), folder);
        // Example: drive "C:", folder "\dir", name "f" and extension "txt" give "C:\dir\f.txt".
        if (!IsSeparator(folder[StrLenW(folder) - 1]))
            Append(whole, &length, sizeof(whole) / sizeof(whole[0]), L"\\");
    }
    // Skipping one separator keeps "\dir\" followed by "\f" from doubling it.
    if (name && *name)
        Append(whole, &length, sizeof(whole) / sizeof(whole[0]), name + (IsSeparator(*name) ? 1 : 0));
    if (extension && *extension) {
        if (*extension != L'.')
            Append(whole, &length, sizeof(whole) / sizeof(whole[0]), L".");
        Append(whole, &length, sizeof(whole) / sizeof(whole[0]), extension);
    }
    // The result is cut to capacity; whole has room for four full parts plus the added separator
    // and dot.
    StrCopyW(out, whole, capacity);
}

uint32_t PathCommonPrefix(const wchar_t* a, const wchar_t* b) {
    ASSERT(a && b);
    uint32_t last = 0;  // end of the last component both share
    // Characters are compared case-folded, and each position where both paths end a component
    // together is recorded.
    for (uint32_t i = 0;; ++i) {
        wchar_t ca = a[i], cb = b[i];
        bool endA = !ca || IsSeparator(ca);
        bool endB = !cb || IsSeparator(cb);
        if (endA && endB) {
            // Within a run of separators only the first one records a boundary.
            if (i && !IsSeparator(a[i - 1]))
                last = i;
            // Example: "C:\x\y" and "C:\x\z" record 2 and 4, then stop at the 'y'/'z' mismatch,
            // giving 4, the end of "C:\x".
            if (!ca || !cb)
                break;
            continue;
        }
        // A component that ends in one path only stops the walk: "C:\ab" and "C:\abc" share only
        // "C:".
        if (endA || endB || CharLowerW(ca) != CharLowerW(cb))
            break;
    }
    // Returning 3 keeps the root separator in the shared part, so "C:\x" and "C:\y" share "C:\"
    // and the relative path is built from the root.
    if (last == 2 && a[1] == L':' && IsSeparator(a[2]) && IsSeparator(b[2]))
        return 3;
    return last;
}

bool PathRelative(wchar_t* out, bool fromAbsolute, const wchar_t* from, bool toAbsolute, const wchar_t* to,
                  uint32_t capacity) {
    ASSERT(out && from && to && capacity);
    wchar_t fromFull[kPathMax], toFull[kPathMax];
    if (!fromAbsolute) {
        // Relative inputs are first resolved against the current folder.
        if (!PathGetFullPath(fromFull, from, kPathMax))
            return (out[0] = 0, false);
        from = fromFull;
    }
    if (!toAbsolute) {
        if (!PathGetFullPath(toFull, to, kPathMax))
            return (out[0] = 0, false);
        to = toFull;
    }
    uint32_t common = PathCommonPrefix(from, to);
    // Nothing shared, as with two different drives, means no relative path exists.
    if (!common) {
        out[0] = 0;
        return false;
    }
    wchar_t whole[4 * kPathMax];
    uint32_t length = 0;
    whole[0] = 0;
    const uint32_t room = sizeof(whole) / sizeof(whole[0]);
    // Each component of from left after the shared part becomes one "..": from "C:\x\y" to
    // "C:\x\z\f" shares 4 characters, "y" gives "..", and "\z\f" is added to give "..\z\f".
    for (const wchar_t* p = from + common; *p;) {
        while (IsSeparator(*p))
            ++p;
        if (!*p)
            break;
        while (*p && !IsSeparator(*p))
            ++p;
        while (IsSeparator(*p))
            ++p;
        Append(whole, &length, room, *p ? L"..\\" : L"..");
    }
    const wchar_t* rest = to + common;
    if (length) {
        // A separator is added only when rest lacks one: with a shared "C:\", from "C:\x" to
        // "C:\y" gives "..\y".
        if (*rest && !IsSeparator(*rest))
            Append(whole, &length, room, L"\\");
    } else {
        // Without any ".." the leading separators of rest are dropped so that the result stays
        // relative.
        while (IsSeparator(*rest))
            ++rest;
    }
    Append(whole, &length, room, rest);
    // Equal paths leave nothing to write and give ".".
    StrCopyW(out, length ? whole : L".", capacity);
    return true;
}

bool PathIsRelative(const wchar_t* path) {
    ASSERT(path);
    if (!*path)
        return true;
    // A leading separator or "X:" counts as absolute, so "\dir" and "C:dir" both do.
    return !IsSeparator(path[0]) && !IsDriveLetter(path);
}

const wchar_t* PathGetFileName(const wchar_t* path) {
    ASSERT(path);
    if (IsSeparator(path[0]) && IsSeparator(path[1]))
        path += 2;
    // The name starts after the last separator and points into path; a path ending in a separator
    // gives an empty name.
    const wchar_t* name = path;
    for (; *path; ++path)
        if (IsSeparator(*path))
            name = path + 1;
    return name;
}

const wchar_t* PathGetExtension(const wchar_t* path) {
    const wchar_t* name = PathGetFileName(path);
    // Only the file name is searched, so "a.tar.gz" gives ".gz" and "dir.x\f" gives the end of
    // "f".
    const wchar_t* dot = StrRChrW(name, L'.');
    return dot ? dot : name + StrLenW(name);
}

bool PathGetFullPath(wchar_t* out, const wchar_t* path, uint32_t capacity) {
    ASSERT(out && path && capacity);
    wchar_t full[kPathMax];
    // An empty path is refused without a system call; a result that does not fit kPathMax or
    // capacity fails rather than being cut.
    DWORD length = *path ? OsGetFullPathName(path, kPathMax, full, nullptr) : 0;
    if (!length || length >= kPathMax || length >= capacity) {
        out[0] = 0;
        return false;
    }
    StrCopyW(out, full, capacity);
    return true;
}

bool PathGetFullPathFrom(wchar_t* out, const wchar_t* path, uint32_t capacity, const wchar_t* base) {
    ASSERT(out && path && base && capacity);
    if (!PathIsRelative(path) || !*path)
        return PathGetFullPath(out, path, capacity);
    wchar_t saved[kPathMax];
    // The current folder is saved before it is changed and set back after resolving, whether that
    // succeeded or not; a saved path that does not fit fails before anything changes.
    DWORD savedLength = OsGetCurrentDirectory(kPathMax, saved);
    if (!savedLength || savedLength >= kPathMax || !OsSetCurrentDirectory(base)) {
        out[0] = 0;
        return false;
    }
    bool result = PathGetFullPath(out, path, capacity);
    OsSetCurrentDirectory(saved);
    return result;
}

void GetModuleName(void* module, wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    out[0] = 0;
    wchar_t name[kPathMax];
    // The module's file name is read into a local buffer, then made absolute into out; a failure
    // in either step leaves out empty and logs the error code.
    DWORD length = OsGetModuleFileName(static_cast<HMODULE>(module), name, kPathMax);
    if (!length || length >= kPathMax) {
        LogPrintfA(2, "GetModuleName() failed %#x", unsigned(GetLastError()));
        return;
    }
    length = OsGetFullPathName(name, capacity, out, nullptr);
    if (!length || length >= capacity) {
        LogPrintfA(2, "GetFullPathName() failed %#x", unsigned(GetLastError()));
        out[0] = 0;
    }
}

void GetProgramPath(wchar_t* out, uint32_t capacity) {
    GetModuleName(nullptr, out, capacity);
}

void GetDir(wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    DWORD length = OsGetCurrentDirectory(capacity, out);
    if (!length || length >= capacity) {
        LogPrintfA(2, "GetDir() failed %#x", unsigned(GetLastError()));
        out[0] = 0;
    }
}

uint32_t GetTempDir(wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    DWORD length = OsGetTempPath(capacity, out);
    // On failure the fallback "C:\temp\" is written but 0 is returned, so callers can tell it from
    // the system's answer, whose length is returned otherwise.
    if (!length || length >= capacity) {
        StrCopyW(out, L"C:\\temp\\", capacity);
        return 0;
    }
    return length;
}

void GetPersonalDir(wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    wchar_t folder[kPathMax];
    if (!OsGetPersonalFolder(folder, kPathMax)) {
        LogPrintfA(2, "GetPersonalDir() failed %#x", unsigned(GetLastError()));
        out[0] = 0;
        return;
    }
    StrCopyW(out, folder, capacity);
}

bool SetDir(const wchar_t* path) {
    ASSERT(path);
    return OsSetCurrentDirectory(path) != FALSE;
}

bool OsFileExists(const wchar_t* path) {
    ASSERT(path);
    DWORD attributes = OsGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SetDirToProgram() {
    wchar_t program[kPathMax];
    GetProgramPath(program, kPathMax);
    if (!program[0])
        return false;
    wchar_t drive[kPathPartMax], folder[kPathPartMax];
    // The program's file name is dropped and drive and folder are rebuilt into the same buffer:
    // "C:\app\run.exe" becomes "C:\app\".
    PathSplit(program, drive, folder, nullptr, nullptr);
    PathMake(program, kPathMax, drive, folder, nullptr, nullptr);
    return SetDir(program);
}

static bool IsDotEntry(const wchar_t* name) {
    // Matches exactly "." and ".."; names such as ".git" pass.
    return name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2]));
}

// Hidden and system entries need their own flags.
static bool PassesAttributes(DWORD attributes, uint32_t flags) {
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & OsPath::kHidden))
        return false;
    return !(attributes & FILE_ATTRIBUTE_SYSTEM) || (flags & OsPath::kSystem);
}

// The pattern's folder joined with a name; false when it does not fit a
// path (a cut path would name something else).
static bool JoinFound(wchar_t* out, const wchar_t* drive, const wchar_t* folder, const wchar_t* name) {
    // One character of extra room lets a path too long for kPathMax show up as kPathMax characters
    // and be refused rather than stored cut.
    wchar_t whole[kPathMax + 1];
    PathMake(whole, kPathMax + 1, drive, folder, name, nullptr);
    if (StrLenW(whole) >= kPathMax)
        return false;
    StrCopyW(out, whole, kPathMax);
    return true;
}

void PathFindFiles(Array<CFindEntry>* entries, const wchar_t* pattern, uint32_t flags) {
    ASSERT(entries && pattern);
    if (entries->step < 64)
        entries->step = 64;
    wchar_t drive[kPathPartMax], folder[kPathPartMax], name[kPathPartMax], extension[kPathPartMax];
    // Drive and folder are joined with each found name; name and extension repeat the pattern in
    // sub-folders.
    PathSplit(pattern, drive, folder, name, extension);

    WIN32_FIND_DATAW data;
    HANDLE find = OsFindFirstFile(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A pattern that matches nothing, or a folder that does not exist, is no error; other
        // errors are logged, and the error code is set again afterwards so the caller still sees
        // it.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            LogPrintfW(2, L"PathFindFiles(%s) failed %#x", pattern, unsigned(error));
            SetLastError(error);
        }
    } else {
        do {
            if (IsDotEntry(data.cFileName) || !PassesAttributes(data.dwFileAttributes, flags))
                continue;
            bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // The entry's kind must be among the flags, so kFile alone lists no folders.
            if (!(flags & (isFolder ? OsPath::kFolder : OsPath::kFile)))
                continue;
            CFindEntry entry;
            // A path too long for kPathMax is skipped.
            if (!JoinFound(entry.path, drive, folder, data.cFileName))
                continue;
            entry.kind = isFolder ? OsPath::kFolder : OsPath::kFile;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
                entry.kind |= OsPath::kHidden;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM)
                entry.kind |= OsPath::kSystem;
            entry.reserved = 0;
            // The two 32-bit halves are joined into one 64-bit size and one 64-bit file time.
            entry.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            entry.writeTime = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
            entries->Add(entry);
        } while (OsFindNextFile(find, &data));
        FindClose(find);
    }

    // Without kRecurse or "**" in the pattern the search ends here.
    if (!(flags & OsPath::kRecurse) && !StrFindW(pattern, L"**"))
        return;
    wchar_t all[kPathMax];
    if (!JoinFound(all, drive, folder, L"*"))
        return;
    // A second search lists every entry of the folder, since the pattern itself need not match
    // folder names.
    find = OsFindFirstFile(all, &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    wchar_t fileName[2 * kPathPartMax];
    // Each sub-folder is searched with the same name and extension under the same flags, so a
    // folder's own matches come before those of its sub-folders.
    PathMake(fileName, 2 * kPathPartMax, nullptr, nullptr, name, extension);
    do {
        // Only sub-folders passing the hidden and system flags are entered; one whose path does
        // not fit kPathMax is skipped.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotEntry(data.cFileName) ||
            !PassesAttributes(data.dwFileAttributes, flags))
            continue;
        wchar_t sub[kPathMax], subPattern[kPathMax];
        if (JoinFound(sub, drive, folder, data.cFileName) && JoinFound(subPattern, nullptr, sub, fileName))
            PathFindFiles(entries, subPattern, flags);
    } while (OsFindNextFile(find, &data));
    FindClose(find);
}

static void DropFileName(wchar_t* path) {
    // The path is cut at the start of its last component, keeping the separator: "C:\d\f.txt"
    // becomes "C:\d\".
    wchar_t* name = const_cast<wchar_t*>(PathGetFileName(path));
    *name = 0;
}

uint32_t PathCreateDirectory(const wchar_t* path, uint32_t flags) {
    ASSERT(path);
    wchar_t full[kPathMax];
    if (!PathGetFullPath(full, path, kPathMax))
        return (flags & OsPath::kCreateWin32Error) ? uint32_t(GetLastError()) : OsPath::kCreateFailed;
    if (flags & OsPath::kCreateFileName)
        DropFileName(full);

    wchar_t* p = full;
    if (flags & OsPath::kCreateSkipServer) {
        while (IsSeparator(*p))
            ++p;
        while (*p && !IsSeparator(*p))
            ++p;
    }
    // Every prefix ending at a separator, then the whole path; only the
    // last answer counts, the earlier ones mostly report existing folders.
    BOOL created = FALSE;
    DWORD error = 0;
    // Example: "C:\a\b" tries "C:", "C:\a", then "C:\a\b"; a trailing separator adds no further
    // attempt.
    for (;; ++p) {
        if (*p && !IsSeparator(*p))
            continue;
        wchar_t saved = *p;
        *p = 0;
        if (p > full && !IsSeparator(p[-1])) {
            created = OsCreateDirectory(full);
            error = created ? 0 : GetLastError();
        }
        *p = saved;
        if (!saved)
            break;
    }
    // A whole path that already existed arrives here with ERROR_ALREADY_EXISTS and is sorted out
    // below.
    if (created)
        return OsPath::kCreatedOk;

    // The attributes tell an existing folder from a file of the same name.
    DWORD attributes = OsGetFileAttributes(full);
    bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (flags & OsPath::kCreateWin32Error) {
        // With kCreateWin32Error an existing folder counts as success (0), unless
        // kCreateReportExists asks for ERROR_ALREADY_EXISTS.
        if (error == ERROR_ALREADY_EXISTS && isFolder && !(flags & OsPath::kCreateReportExists))
            return 0;
        return error;
    }
    if (error == ERROR_ACCESS_DENIED)
        return OsPath::kCreateAccessDenied;
    // Any other error, or an existing name whose attributes cannot be read, is a plain failure.
    if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES)
        return OsPath::kCreateFailed;
    if (isFolder)
        return (flags & OsPath::kCreateReportExists) ? OsPath::kCreatedExists : OsPath::kCreatedOk;
    return OsPath::kCreateIsFile;
}

bool PathRemoveDirectory(const wchar_t* path, uint32_t flags) {
    ASSERT(path);
    wchar_t folder[kPathMax];
    StrCopyW(folder, path, kPathMax);
    if (flags & OsPath::kRemoveFileName)
        DropFileName(folder);
    // A trailing separator would make the parent walk stop at once.
    for (uint32_t length = StrLenW(folder); length > 1 && IsSeparator(folder[length - 1]);)
        folder[--length] = 0;
    // Only the named folder's removal decides the result; once it is gone, true is returned
    // whatever becomes of its parents.
    bool removed = OsRemoveDirectory(folder) != FALSE;
    if (!removed || !(flags & OsPath::kRemoveParents))
        return removed;
    for (;;) {
        // Each pass cuts off the last component and removes the parent: "C:\a\b\c" removes c, then
        // b, then a while each is empty; the walk stops at the first parent that is missing, not a
        // folder, a reparse point or not removable, or once no separator is left.
        wchar_t* name = const_cast<wchar_t*>(PathGetFileName(folder));
        if (name == folder)
            break;
        name[-1] = 0;  // the separator before the removed folder's name
        DWORD attributes = OsGetFileAttributes(folder);
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !OsRemoveDirectory(folder))
            break;
    }
    return true;
}

bool PathIsExistingFile(const wchar_t* path) {
    ASSERT(path);
    DWORD attributes = OsGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathDeleteFile(const wchar_t* path) {
    ASSERT(path);
    return OsDeleteFile(path) != FALSE;
}

uint64_t OsGetDiskFreeSpace(const wchar_t* folder) {
    ASSERT(folder);
    wchar_t root[kPathMax];
    // At most kPathMax - 1 characters are copied, which leaves room for the added "\".
    StrCopyW(root, folder, kPathMax - 1);
    uint32_t length = StrLenW(root);
    // A folder without a trailing separator gets one, so "C:" becomes "C:\".
    if (!length || !IsSeparator(root[length - 1]))
        StrCatW(root, L"\\", kPathMax);
    char ansi[kPathMax];
    // In ANSI mode the narrow calls are made with the converted path.
    bool narrow = OsAnsiMode();
    if (narrow)
        OsWideToAnsi(ansi, root, kPathMax);

    // The Ex functions came with later Windows 95 releases: looked up, not linked.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    ULARGE_INTEGER available, total, free;
    if (narrow) {
        using Proc = BOOL(WINAPI*)(const char*, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*);
        auto proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
        if (proc && proc(ansi, &available, &total, &free))
            return available.QuadPart < free.QuadPart ? available.QuadPart : free.QuadPart;
    } else {
        using Proc = BOOL(WINAPI*)(const wchar_t*, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*);
        auto proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExW")));
        if (proc && proc(root, &available, &total, &free))
            return available.QuadPart < free.QuadPart ? available.QuadPart : free.QuadPart;
    }
    // Without the Ex function, or when it fails, free space comes from the cluster counts: 8
    // sectors of 512 bytes and 1000 free clusters give 4096000 bytes, with the product computed in
    // 64 bits.
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    BOOL done = narrow ? GetDiskFreeSpaceA(ansi, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)
                       : GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters);
    if (!done)
        return 0;
    return uint64_t(sectorsPerCluster) * bytesPerSector * freeClusters;
}

uint32_t PathNumberOf(const wchar_t* path) {
    ASSERT(path);
    const wchar_t* name = PathGetFileName(path);
    const wchar_t* extension = PathGetExtension(name);
    // The part of the name before the extension needs at least three characters: "vt001.jpg" reads
    // "001" as 1, and "ab.txt" gives 1000.
    if (extension - name < 3)
        return 1000;
    return StrToUintW(extension - 3, nullptr, 10);
}

uint32_t PathNextNumber(const wchar_t* folder, const wchar_t* pattern, uint32_t max) {
    ASSERT(folder && pattern && max);
    // Slot 0 is preset as taken so 0 is never chosen; numbers above max, such as the 1000 of a
    // name without one, are ignored.
    Array<bool> taken(max + 1);
    taken.Resize(max + 1);
    for (uint32_t n = 0; n <= max; ++n)
        taken[n] = n == 0;
    wchar_t search[kPathMax];
    PathJoin(search, folder, pattern, kPathMax);
    Array<CFindEntry> found(16);
    PathFindFiles(&found, search, OsPath::kFile);
    uint32_t highest = 0;
    for (const CFindEntry& e : found) {
        const uint32_t n = PathNumberOf(e.path);
        if (n <= max) {
            taken[n] = true;
            highest = n > highest ? n : highest;
        }
    }
    found.Free();
    // In the usual case the answer is one past the highest even when lower numbers are free: files
    // 2 and 5 with max 999 give 6.
    if (highest < max) {
        taken.Free();
        return highest + 1;
    }
    // Only when max itself is taken is the lowest gap from 1 used; when 1 to max are all taken, 0
    // is answered.
    uint32_t free = 0;
    for (uint32_t n = 1; n <= max && !free; ++n)
        if (!taken[n])
            free = n;
    taken.Free();
    return free;
}
