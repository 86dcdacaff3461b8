#include "W9xFile.h"
#include "EdError.h"
#include "ExeIo.h"
#include "Log.h"
#include "Mem.h"
#include "OsAnsi.h"
#include "OsLock.h"
#include "W9xThread.h"
#include <windows.h>
#include <atomic>

using namespace IoFile;

// One heap block per queued request; info is what the notify procedure sees.
struct W9xFileRequest {
    uint32_t kind;
    uint32_t notify;  // 0 or 1
    CRequestInfo info;
};

struct W9xFileObject : W9xRequestOwner {
    OsLock lock;  // one request of this file at a time, in queue order
    HANDLE handle = INVALID_HANDLE_VALUE;
    IoFileNotifyProc notify = nullptr;
    void* context = nullptr;  // the caller's word; the notify procedure gets its address

    // Requests queued whose transfer has not run yet, and whether the
    // creator has let go: the system handle closes as soon as both say the
    // file is done with, under the lock, so that the file can be opened
    // again (even without sharing) the moment the last request is seen to
    // complete or the close returns. Left to the last release, the handle
    // would outlive both for a moment.
    std::atomic<uint32_t> unfinished{0};
    bool closed = false;

    W9xFileObject() { OsLockInit(&lock); }
    ~W9xFileObject() override {
        CloseSystemHandle();
        OsLockDelete(&lock);
    }
    void CloseSystemHandle() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    void Run(void* data, OsLock* queueLock, uint32_t id) override;
    void Complete(void* data) override { MemFree(data); }
};

static bool IsAllOnes(uint32_t low, uint32_t high) {
    return low == kSizeUnchanged && high == kSizeUnchanged;
}

// Positions the file pointer; false with the system's error set.
static bool Seek(HANDLE handle, uint32_t low, uint32_t high) {
    LONG high32 = LONG(high);
    SetLastError(0);
    DWORD result = SetFilePointer(handle, LONG(low), &high32, FILE_BEGIN);
    return !(result == INVALID_SET_FILE_POINTER && GetLastError() != 0);
}

// The mapped error of the call that just failed; a failure the system gives
// no code for still counts as one.
static uint32_t FailedIo() {
    uint32_t result = ExeIoMapLastError();
    return result ? result : 3;
}

static uint32_t SetSize(HANDLE handle, uint32_t low, uint32_t high) {
    if (!Seek(handle, low, high) || !SetEndOfFile(handle))
        return FailedIo();
    return 0;
}

// A read that fails or ends early leaves zeros in the rest of the buffer, so
// that a caller never sees stale bytes; a failure also comes back as the
// error, because zeros in place of data would otherwise pass for content.
static uint32_t ReadAt(HANDLE handle, void* buffer, uint32_t low, uint32_t high, uint32_t length) {
    uint32_t result = 0;
    DWORD done = 0;
    if (!Seek(handle, low, high) || !ReadFile(handle, buffer, length, &done, nullptr)) {
        result = FailedIo();
        done = 0;
    }
    if (done < length)
        memset(static_cast<uint8_t*>(buffer) + done, 0, length - done);
    return result;
}

// Every failure to write all bytes comes back as an error, a full disk
// included: the caller decides what lost data means, and a worker thread
// must not end the process behind everybody's back.
static uint32_t WriteAt(HANDLE handle, const void* buffer, uint32_t low, uint32_t high, uint32_t length) {
    if (!Seek(handle, low, high))
        return FailedIo();
    DWORD done = 0;
    if (WriteFile(handle, buffer, length, &done, nullptr))
        return done == length ? 0 : 3;
    // Some systems report ERROR_NOACCESS after writing everything from a
    // buffer that straddles a guard page: the bytes are on disk.
    if (GetLastError() == ERROR_NOACCESS && done == length)
        return 0;
    return FailedIo();
}

void W9xFileObject::Run(void* data, OsLock* queueLock, uint32_t id) {
    auto* request = static_cast<W9xFileRequest*>(data);
    CRequestInfo& info = request->info;
    // Taking our own lock before leaving the queue's keeps this file's
    // requests in queue order across the two workers.
    OsLockEnter(&lock);
    OsLockLeave(queueLock);
    switch (request->kind) {
    case kFlush:
        info.result = 0;
        if (!IsAllOnes(info.sizeLow, info.sizeHigh))
            info.result = SetSize(handle, info.sizeLow, info.sizeHigh);
        if (!FlushFileBuffers(handle) && !info.result)
            info.result = FailedIo();
        break;
    case kRead:
        info.result = ReadAt(handle, info.buffer, info.offsetLow, info.offsetHigh, info.length);
        break;
    case kWrite:
        info.result = WriteAt(handle, info.buffer, info.offsetLow, info.offsetHigh, info.length);
        break;
    case kNotify:
        break;
    default:
        ASSERT(false);
    }
    if (--unfinished == 0 && closed)
        CloseSystemHandle();
    OsLockLeave(&lock);
    if (request->notify) {
        info.id = id;
        notify(this, request->kind, &info, &context);
    }
}

static W9xFileObject* FinishOpen(HANDLE handle, IoFileNotifyProc notify, uint32_t* error, void* context,
                                 uint64_t* size, uint64_t* fileTime, bool always) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *error = 2;
        CloseHandle(handle);
        return nullptr;
    }
    if (size || always) {
        DWORD high = 0;
        SetLastError(0);
        DWORD low = GetFileSize(handle, &high);
        if (low == INVALID_FILE_SIZE && GetLastError() != 0) {
            *error = ExeIoMapLastError();
            CloseHandle(handle);
            return nullptr;
        }
        if (size)
            *size = uint64_t(high) << 32 | low;
    }
    if (fileTime || always) {
        FILETIME written{};
        GetFileTime(handle, nullptr, nullptr, &written);
        if (fileTime)
            *fileTime = uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime;
    }
    auto* file = new W9xFileObject;
    file->handle = handle;
    file->notify = notify;
    file->context = context;
    return file;
}

W9xFileObject* W9xFileOpen(const wchar_t* path, IoFileNotifyProc notify, uint32_t* error, uint32_t flags,
                           void* context, uint64_t* size, uint64_t* fileTime) {
    ASSERT(!((flags & kOpenCreate) && (flags & kOpenReadOnly)));
    DWORD disposition = (flags & kOpenCreate) && !(flags & kOpenMustExist) ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (!(flags & kOpenReadOnly)) {
        handle = OsCreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, disposition, 0);
        *error = ExeIoMapLastError();
        if (handle != INVALID_HANDLE_VALUE)
            *error = 0;
    } else {
        *error = 5;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        if (flags & kOpenCreate)
            return nullptr;
        // Read-only fallback: the error word keeps why read-write failed
        // (or 5 when it was not tried), telling the caller what it got.
        handle = OsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = ExeIoMapLastError();
            return nullptr;
        }
    }
    return FinishOpen(handle, notify, error, context, size, fileTime, false);
}

W9xFileObject* W9xFileOpenEx(const wchar_t* path, IoFileNotifyProc notify, uint32_t* error, uint32_t access,
                             uint32_t disposition, uint32_t share, uint32_t attributes, void* context,
                             uint64_t* size, uint64_t* fileTime) {
    HANDLE handle = OsCreateFile(path, access, share, disposition, attributes);
    *error = ExeIoMapLastError();
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return FinishOpen(handle, notify, error, context, size, fileTime, true);
}

void W9xFileClose(W9xFileObject* file, uint32_t sizeLow, uint32_t sizeHigh) {
    ASSERT(file);
    OsLockEnter(&file->lock);
    ASSERT(!file->closed);
    if (!IsAllOnes(sizeLow, sizeHigh))
        SetSize(file->handle, sizeLow, sizeHigh);
    file->closed = true;
    if (file->unfinished == 0)
        file->CloseSystemHandle();
    OsLockLeave(&file->lock);
    W9xRequestOwnerRelease(file);
}

static uint32_t Queue(W9xFileObject* file, uint32_t kind, uint32_t notify, const CRequestInfo& info) {
    auto* request = static_cast<W9xFileRequest*>(MEM_ALLOC(sizeof(W9xFileRequest), 0));
    request->kind = kind;
    request->notify = notify & 1;
    request->info = info;
    ++file->unfinished;
    return W9xQueueRequest(file, request);
}

uint32_t W9xFileRead(W9xFileObject* file, void* buffer, uint32_t offsetLow, uint32_t offsetHigh,
                     uint32_t length, uint32_t flags, uint32_t user) {
    ASSERT(file && buffer);
    // A synchronous transfer answers no request id to carry its error: the
    // log keeps it from passing unseen.
    if (flags & kTransferSync) {
        if (uint32_t result = ReadAt(file->handle, buffer, offsetLow, offsetHigh, length))
            LogPrintfA(2, "W9xFileRead(): synchronous read failed (%u)", result);
        return 0;
    }
    CRequestInfo info{user, 0, 0, offsetLow, offsetHigh, buffer, length, 0, 0};
    return Queue(file, kRead, flags & kTransferNotify, info);
}

uint32_t W9xFileWrite(W9xFileObject* file, const void* buffer, uint32_t offsetLow, uint32_t offsetHigh,
                      uint32_t length, uint32_t flags, uint32_t user) {
    ASSERT(file && buffer);
    if (flags & kTransferSync) {
        if (uint32_t result = WriteAt(file->handle, buffer, offsetLow, offsetHigh, length))
            LogPrintfA(2, "W9xFileWrite(): synchronous write failed (%u)", result);
        return 0;
    }
    CRequestInfo info{user, 0, 0, offsetLow, offsetHigh, const_cast<void*>(buffer), length, 0, 0};
    return Queue(file, kWrite, flags & kTransferNotify, info);
}

uint32_t W9xFileFlush(W9xFileObject* file, uint32_t notify, uint32_t sizeLow, uint32_t sizeHigh, uint32_t user) {
    ASSERT(file);
    CRequestInfo info{user, 0, 0, 0, 0, nullptr, 0, sizeLow, sizeHigh};
    return Queue(file, kFlush, notify, info);
}

uint32_t W9xFileNotify(W9xFileObject* file, uint32_t notify, uint32_t user) {
    ASSERT(file);
    CRequestInfo info{user, 0, 0, 0, 0, nullptr, 0, 0, 0};
    return Queue(file, kNotify, notify, info);
}

void W9xFileSetTime(W9xFileObject* file, uint64_t fileTime) {
    ASSERT(file);
    FILETIME written{DWORD(fileTime), DWORD(fileTime >> 32)};
    SetFileTime(file->handle, nullptr, nullptr, &written);
}
