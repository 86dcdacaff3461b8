/*
 * Wraps the back-end table's disk-file slots: each entry point checks its arguments with
 * assertions, then forwards them unchanged. Only the open starts the executive and insists on a
 * full, normalised path. Flush, notify and wait pass their arguments unchecked, and delete goes to
 * the path layer instead of the back end.
 */
#include "ExeIoFile.h"
#include "EdError.h"
#include "ExeIo.h"
#include "OsPath.h"
#include "Str.h"

W9xFileObject* IoFileOpen(const wchar_t* path, IoFileNotifyProc notify, uint32_t* error, uint32_t flags,
                          void* context, uint64_t* size, uint64_t* fileTime) {
    ASSERT(path && notify && error);
    // One file, one spelling: the open-file table compares paths as given,
    // so a relative or unnormalised path here is a bug in the caller.
    wchar_t full[260];
    ASSERT(PathGetFullPath(full, path, 260));
    // The case-insensitive compare lets the given path differ from its expansion only in letter
    // case; anything else the expansion changes fails the assertion.
    ASSERT(!StrCompareNoCaseW(full, path));
    // Runs before the back end is used, so its workers exist; the first call in the process also
    // registers the exit clean-up.
    ExeIoStart();
    return ExeIoGetBackEndOps()->fileOpen(path, notify, error, flags, context, size, fileTime);
}

void IoFileClose(W9xFileObject* file, uint32_t sizeLow, uint32_t sizeHigh) {
    ASSERT(file);
    ExeIoGetBackEndOps()->fileClose(file, sizeLow, sizeHigh);
}

uint32_t IoFileRead(W9xFileObject* file, void* buffer, uint32_t offsetLow, uint32_t offsetHigh, uint32_t length,
                    uint32_t flags, uint32_t user) {
    ASSERT(file && buffer && length);
    return ExeIoGetBackEndOps()->fileRead(file, buffer, offsetLow, offsetHigh, length, flags, user);
}

uint32_t IoFileWrite(W9xFileObject* file, const void* buffer, uint32_t offsetLow, uint32_t offsetHigh,
                     uint32_t length, uint32_t flags, uint32_t user) {
    ASSERT(file && buffer && length);
    return ExeIoGetBackEndOps()->fileWrite(file, buffer, offsetLow, offsetHigh, length, flags, user);
}

uint32_t IoFileFlush(W9xFileObject* file, uint32_t notify, uint32_t sizeLow, uint32_t sizeHigh, uint32_t user) {
    return ExeIoGetBackEndOps()->fileFlush(file, notify, sizeLow, sizeHigh, user);
}

uint32_t IoFileNotify(W9xFileObject* file, uint32_t notify, uint32_t user) {
    return ExeIoGetBackEndOps()->fileNotify(file, notify, user);
}

uint32_t IoRequestWait(uint32_t id, uint32_t timeoutMs) {
    return ExeIoGetBackEndOps()->waitRequest(id, timeoutMs);
}

bool IoFileDelete(const wchar_t* path) {
    ASSERT(path);
    return PathDeleteFile(path);
}
