#pragma once
#include "ExeBackEnd.h"
#include <cstdint>

// The executive's disk-file entry points, each through its slot of the
// back-end table, and the records they share with the back end. Reads,
// writes and flushes answer a request id for IoRequestWait; the argument
// checks are assertions (only our own callers can get them wrong).

namespace IoFile {

enum : uint32_t {  // request kinds, as the notify procedure receives them
    kFlush = 0,
    kRead = 1,
    kNotify = 2,
    kWrite = 3,
};

enum : uint32_t {  // open flags
    kOpenCreate = 1,    // create when missing, and never fall back to read-only
    kOpenMustExist = 4, // overrides kOpenCreate's creation
    kOpenReadOnly = 8,  // not together with kOpenCreate
};

enum : uint32_t {  // read and write flags
    kTransferNotify = 1,  // queued: call the notify procedure when done
    kTransferSync = 2,    // at once on the calling thread: no lock, no notify, returns 0
};

constexpr uint32_t kSizeUnchanged = 0xffffffffu;  // both halves: leave the size

// What the notify procedure receives. result is the request's ExeIoError:
// a read that could not read, a write that wrote less than asked or failed
// and a flush that failed all say so here (the unread part of a read's
// buffer is zeroed). Reading past the end is not an error.
struct CRequestInfo {
    uint32_t user;        // the caller's value
    uint32_t id;          // the request id, stored just before the notification
    uint32_t result;      // ExeIoError, 0 on success
    uint32_t offsetLow;   // read, write
    uint32_t offsetHigh;
    void* buffer;         // read, write
    uint32_t length;      // read, write: bytes asked
    uint32_t sizeLow;     // flush: new end of file, kSizeUnchanged in both for none
    uint32_t sizeHigh;
};

}  // namespace IoFile

// path must already be absolute and normalised (as PathGetFullPath gives
// it); starts the workers on first use.
W9xFileObject* IoFileOpen(const wchar_t* path, IoFileNotifyProc notify, uint32_t* error, uint32_t flags,
                          void* context, uint64_t* size, uint64_t* fileTime);
void IoFileClose(W9xFileObject* file, uint32_t sizeLow, uint32_t sizeHigh);
uint32_t IoFileRead(W9xFileObject* file, void* buffer, uint32_t offsetLow, uint32_t offsetHigh, uint32_t length,
                    uint32_t flags, uint32_t user);
uint32_t IoFileWrite(W9xFileObject* file, const void* buffer, uint32_t offsetLow, uint32_t offsetHigh,
                     uint32_t length, uint32_t flags, uint32_t user);
uint32_t IoFileFlush(W9xFileObject* file, uint32_t notify, uint32_t sizeLow, uint32_t sizeHigh, uint32_t user);
uint32_t IoFileNotify(W9xFileObject* file, uint32_t notify, uint32_t user);
// 1 once the request has completed (or no request has the id), 0 after the time-out.
uint32_t IoRequestWait(uint32_t id, uint32_t timeoutMs);
// True when the system deleted the file.
bool IoFileDelete(const wchar_t* path);
