#pragma once
#include <cstdint>
#include "Array.h"

// Wide paths of at most 260 characters including the terminator. '\' and '/'
// are both separators on input; '\' is written.
constexpr uint32_t kPathMax = 260;
// Each part PathSplit gives, terminator included.
constexpr uint32_t kPathPartMax = 256;

namespace OsPath {

enum : uint32_t {
    kFile = 1,
    kFolder = 2,
    kHidden = 4,
    kSystem = 8,
    kRecurse = 0x10,  // PathFindFiles: descend into sub-folders
};

// One match of PathFindFiles.
struct CFindEntry {
    uint32_t kind;       // kFile or kFolder, plus kHidden and kSystem
    uint32_t reserved;
    uint64_t size;
    uint64_t writeTime;  // file time, UTC
    wchar_t path[kPathMax];  // the pattern's folder joined with the name
};

// PathCreateDirectory flags and results.
enum : uint32_t {
    kCreateSkipServer = 1,   // skip the leading separators and the first component (a UNC server)
    kCreateReportExists = 2, // an existing folder gives kCreatedExists
    kCreateWin32Error = 4,   // answer the system's error code instead of the codes below
    kCreateFileName = 8,     // the path names a file: create its folder
};
enum : uint32_t {
    kCreatedOk = 0,
    kCreateFailed = 1,
    kCreateAccessDenied = 2,
    kCreateIsFile = 3,
    kCreatedExists = 4,
};

// PathRemoveDirectory flags.
enum : uint32_t {
    kRemoveParents = 1,   // then each parent in turn while removal succeeds
    kRemoveFileName = 8,  // the path names a file: remove its folder
};

}  // namespace OsPath

// Module file names made absolute; empty (and a line at level 2) on failure.
// module is the system's module handle, null for the program.
void GetModuleName(void* module, wchar_t* out, uint32_t capacity);
void GetProgramPath(wchar_t* out, uint32_t capacity);

// out may be the path itself. False, with out empty, when the path is empty,
// the system fails or the result does not fit.
bool PathGetFullPath(wchar_t* out, const wchar_t* path, uint32_t capacity);
// Resolves a relative path against base. Switches the process's current
// folder for the while, so it is not for threads that rely on it.
bool PathGetFullPathFrom(wchar_t* out, const wchar_t* path, uint32_t capacity, const wchar_t* base);

// Each output may be null and holds kPathPartMax characters; none may be the
// input. The drive is "X:" or the "\\server" of a UNC path; the folder runs up
// to and including the last separator; the extension from the last '.'
// after it; the name is the rest.
void PathSplit(const wchar_t* path, wchar_t* drive, wchar_t* folder, wchar_t* name, wchar_t* extension);
// Any part may be null; out may be one of them. See OsPath.cpp for the joins.
void PathMake(wchar_t* out, uint32_t capacity, const wchar_t* drive, const wchar_t* folder,
              const wchar_t* name, const wchar_t* extension);
// The path of to as seen from the folder from. A flag of false has that path
// made absolute first. False when the two share no prefix.
bool PathRelative(wchar_t* out, bool fromAbsolute, const wchar_t* from, bool toAbsolute, const wchar_t* to,
                  uint32_t capacity);
// Characters the two paths share, whole components only, case-insensitive.
// 3 when only "X:" matches, so that the root folder stays.
uint32_t PathCommonPrefix(const wchar_t* a, const wchar_t* b);
bool PathIsRelative(const wchar_t* path);
const wchar_t* PathGetFileName(const wchar_t* path);
const wchar_t* PathGetExtension(const wchar_t* path);  // at the '.', or the end

void GetDir(wchar_t* out, uint32_t capacity);  // current folder; "" on failure
uint32_t GetTempDir(wchar_t* out, uint32_t capacity);  // "C:\temp\" and 0 on failure
void GetPersonalDir(wchar_t* out, uint32_t capacity);  // documents; "" on failure
bool SetDir(const wchar_t* path);
bool SetDirToProgram();
// A file (not a folder) is at the path.
bool OsFileExists(const wchar_t* path);

// Appends the matches of pattern to entries; flags are OsPath kinds (kFile,
// kFolder, kHidden, kSystem) and kRecurse, which a "**" in the pattern also
// implies. "." and ".." are never listed.
void PathFindFiles(Array<OsPath::CFindEntry>* entries, const wchar_t* pattern, uint32_t flags);
// Numbered files ("vt001.jpg"): the number a name carries is the decimal
// reading of the three characters before its extension (1000 when it has
// none). The next number for a new file among those matching pattern
// (e.g. "vt???.txt") in folder is one past the highest taken, else the
// lowest free one from 1; 0 when all 1..max are taken. Number 0 never
// names a file.
uint32_t PathNumberOf(const wchar_t* path);
uint32_t PathNextNumber(const wchar_t* folder, const wchar_t* pattern, uint32_t max);
uint32_t PathCreateDirectory(const wchar_t* path, uint32_t flags);
bool PathRemoveDirectory(const wchar_t* path, uint32_t flags);
bool PathIsExistingFile(const wchar_t* path);
// Bytes this user may still write on the folder's volume; 0 on failure.
uint64_t OsGetDiskFreeSpace(const wchar_t* folder);  // exists and is not a folder
bool PathDeleteFile(const wchar_t* path);
