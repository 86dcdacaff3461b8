/*
 * Splits a path into drive, folder, name and extension with PathSplit (through Parts). It then
 * reassembles just the wanted parts with PathMake, where a null part is left out. Also returns the
 * program's fixed name strings and build number.
 */
#include "Path.h"
#include "EdError.h"
#include "OsPath.h"

namespace {

// The four parts of a path, each at most kPathPartMax characters.
struct Parts {
    wchar_t drive[kPathPartMax];
    wchar_t folder[kPathPartMax];
    wchar_t name[kPathPartMax];
    wchar_t extension[kPathPartMax];
    // The path is split into these buffers before PathMake writes out. So out may be the same
    // buffer as path.
    explicit Parts(const wchar_t* path) { PathSplit(path, drive, folder, name, extension); }
};

}  // namespace

void PathGetProgramDir(wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    // The program path goes into a local kPathMax buffer first, so the caller's capacity limits
    // only the directory.
    wchar_t program[kPathMax];
    GetProgramPath(program, kPathMax);
    PathGetDirectory(out, program, capacity);
}

void PathJoin(wchar_t* out, const wchar_t* folder, const wchar_t* name, uint32_t capacity) {
    ASSERT(out && folder && name && capacity);
    // PathMake assembles apart from out, so out may be either input.
    PathMake(out, capacity, nullptr, folder, name, nullptr);
}

void PathGetDirectory(wchar_t* out, const wchar_t* path, uint32_t capacity) {
    ASSERT(out && path && capacity);
    Parts parts(path);
    PathMake(out, capacity, parts.drive, parts.folder, nullptr, nullptr);
}

void PathRemoveExtension(wchar_t* out, const wchar_t* path, uint32_t capacity) {
    ASSERT(out && path && capacity);
    Parts parts(path);
    PathMake(out, capacity, parts.drive, parts.folder, parts.name, nullptr);
}

void PathSetExtension(wchar_t* out, const wchar_t* path, const wchar_t* extension, uint32_t capacity) {
    // The extension is passed to PathMake unsplit, so out must not be its buffer, unlike path.
    ASSERT(out && path && extension && capacity && out != extension);
    Parts parts(path);
    PathMake(out, capacity, parts.drive, parts.folder, parts.name, extension);
}

void PathSetDefaultExtension(wchar_t* out, const wchar_t* path, const wchar_t* extension, uint32_t capacity) {
    ASSERT(out && path && extension && capacity && out != extension);
    Parts parts(path);
    // Example: "a.txt" with ".log" gives "a.txt", while "a" gives "a.log".
    PathMake(out, capacity, parts.drive, parts.folder, parts.name, parts.extension[0] ? parts.extension : extension);
}

void PathCopyFileName(wchar_t* out, const wchar_t* path, uint32_t capacity) {
    ASSERT(out && path && capacity);
    Parts parts(path);
    // Drive and folder are null, so only the name and extension remain. For example, "C:\d\f.txt"
    // gives "f.txt".
    PathMake(out, capacity, nullptr, nullptr, parts.name, parts.extension);
}

const wchar_t* PathGetProductAbbrev() {
    return L"Vt";
}

const wchar_t* PathGetProductName() {
    return L"Veltrane";
}

const wchar_t* PathGetServiceId() {
    return L"vt1";
}

uint32_t GetBuildId() {
    return 36882;
}
