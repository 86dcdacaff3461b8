#pragma once
#include "ExeFile.h"
#include "Hash.h"
#include <atomic>
#include <cstdint>

// The file layer's objects, shared with the archive files built on it. Every
// function here expects the file-layer lock held (ExeFileLock) unless it
// says otherwise.

struct W9xFileObject;

void ExeFileLock();
void ExeFileUnlock();
// Under the lock: waits while the throttle says so, leaving the lock meanwhile.
void ExeFileThrottleWait();

// A whole-file buffer: one allocation of this header and the bytes, followed
// by two zero bytes. The creator holds the first reference; each started
// request, each lock and each write-queue entry one more.
struct alignas(8) ExeFileData {
    std::atomic<int32_t> refs;
    int32_t locks;
    uint32_t error;        // 1: the read failed or the check did not match; length is then 0
    uint32_t expectedCrc;  // checked after a read; 0 for none
    uint32_t trailer;      // bytes at the end that are not content (archive entries)
    uint32_t request;      // back-end request of the operation in progress
    ExeFileObject* owner;  // referenced while a request runs
    uint32_t length;
    uint32_t state;        // kExeDataIdle, kExeDataReading, kExeDataWriting
};
enum : uint32_t { kExeDataIdle = 0, kExeDataReading = 1, kExeDataWriting = 2 };

// bytes null: zeros; kExeFileDataUnset: left as the heap gives them, for a
// buffer that a read fills whole.
inline const void* const kExeFileDataUnset = reinterpret_cast<const void*>(uintptr_t(1));
ExeFileData* ExeFileDataCreate(const void* bytes, uint32_t length);
uint8_t* ExeFileDataBytes(ExeFileData* data);
ExeFileData* ExeFileDataOf(const void* bytes);
void ExeFileDataAddRef(ExeFileData* data);
void ExeFileDataRelease(ExeFileData* data);
// Waits (leaving the lock) while the buffer is being read.
uint8_t* ExeFileDataLock(ExeFileData* data, uint32_t* length, uint32_t* trailer, uint32_t* error);
void ExeFileDataUnlock(ExeFileData* data);
// The buffer must be idle. A read fills all of it from offset; a write sends
// size bytes from its byte first. user 1 names the owner as the requester,
// whose OnRequestDone then runs on completion.
void ExeFileDataStartRead(ExeFileData* data, ExeFileObject* owner, uint64_t offset);
void ExeFileDataStartWrite(ExeFileData* data, ExeFileObject* owner, uint64_t offset, uint32_t size,
                           bool namesOwner, uint32_t first = 0);

enum : uint32_t { kExeFileKindDisk = 0, kExeFileKindArchive = 1 };

// Base of the disk file and the archive. Destroyed (under the lock) when the
// last reference goes: each caller's handle, a nonzero busy count and a
// non-empty write queue hold one each.
struct ExeFileObject {
    virtual ~ExeFileObject();  // closes the back-end file, leaves the table
    // A request that named this object as its requester completed; result is
    // its ExeIoError.
    virtual void OnRequestDone(uint32_t kind, uint32_t result) = 0;

    HashLink link{};
    wchar_t* path = nullptr;  // own copy
    uint32_t pathHash = 0;
    std::atomic<int32_t> refs{1};
    W9xFileObject* backEnd = nullptr;
    uint32_t status = 0;  // 0, or the error of the read-only fallback open
    uint32_t kind = 0;
    uint64_t fileTime = 0;
    uint64_t size = 0;    // at open
    uint32_t busy = 0;    // requests outstanding
    uint32_t transfers = 0;  // buffer reads and writes in flight, counted or not in busy
    uint32_t writeError = 0;
};

void ExeFileObjectAddRef(ExeFileObject* file);
void ExeFileObjectRelease(ExeFileObject* file);
void ExeFileBusyAdd(ExeFileObject* file);
void ExeFileBusyDrop(ExeFileObject* file);

// Finds or opens path as kind, creating the object with create() when the
// path is new. Flags are the layer's (kExeFileWrite, kExeFileShareRead).
ExeFileObject* ExeFileOpenObject(const wchar_t* path, uint32_t kind, uint32_t flags, uint32_t* error,
                                 ExeFileObject* (*create)());

// Waits (leaving the lock) until no request of the file is outstanding:
// neither a counted one (busy) nor a buffer's read or write, such as the
// header write that an archive's notify completion starts. Requests started
// by others after the return are not waited for.
void ExeFileWaitIdle(ExeFileObject* file);

// The back end's notify procedure for every file of the layer.
void ExeFileOnRequestDone(W9xFileObject* file, uint32_t kind, void* info, void* context);

// For tests: the bytes in flight, and a way to hold some; how many times an
// open has found the throttle's limit reached (each check counts, under the
// layer's lock, so a rise after a change saw the change).
uint64_t ExeFileGetBytesInFlight();
void ExeFileAddBytesInFlight(int64_t delta);
uint32_t ExeFileGetThrottleWaits();
