#pragma once
#include "ExeIoFile.h"
#include <cstdint>

// The Win32 disk files of the executive: positioned reads, writes and
// flushes that run as requests on the worker threads, each file's requests
// one at a time and in the order they were queued. The executive reaches
// these through its back-end operations table, never directly.

// The notify procedure (IoFileNotifyProc) is called on a worker with no
// lock held, while the request still counts as running (waiting for its id
// does not return 1 yet). info is an IoFile::CRequestInfo; context is the
// address of the word given at open.

// error (ExeIoError) is 0 on success, or 4 or 5 when the file could only be
// opened for reading (flags without kOpenCreate), which it then is. size and
// fileTime may be null.
W9xFileObject* W9xFileOpen(const wchar_t* path, IoFileNotifyProc notify, uint32_t* error, uint32_t flags,
                           void* context, uint64_t* size, uint64_t* fileTime);
// CreateFileW with exactly these values; error always receives the mapped
// error of that call, also on success.
W9xFileObject* W9xFileOpenEx(const wchar_t* path, IoFileNotifyProc notify, uint32_t* error, uint32_t access,
                             uint32_t disposition, uint32_t share, uint32_t attributes, void* context,
                             uint64_t* size, uint64_t* fileTime);
// Sets the size unless it is all ones, then drops the creator's reference:
// the handle closes at once, or when the last queued request of the file
// has run, before that request notifies or counts as completed.
void W9xFileClose(W9xFileObject* file, uint32_t sizeLow, uint32_t sizeHigh);
// Request id, or 0 for a synchronous transfer (kTransferSync).
uint32_t W9xFileRead(W9xFileObject* file, void* buffer, uint32_t offsetLow, uint32_t offsetHigh,
                     uint32_t length, uint32_t flags, uint32_t user);
uint32_t W9xFileWrite(W9xFileObject* file, const void* buffer, uint32_t offsetLow, uint32_t offsetHigh,
                      uint32_t length, uint32_t flags, uint32_t user);
// Sets the size first unless both halves are all ones, then flushes to disk.
uint32_t W9xFileFlush(W9xFileObject* file, uint32_t notify, uint32_t sizeLow, uint32_t sizeHigh, uint32_t user);
// Does nothing but notify, after every request queued before it.
uint32_t W9xFileNotify(W9xFileObject* file, uint32_t notify, uint32_t user);
// At once on the calling thread.
void W9xFileSetTime(W9xFileObject* file, uint64_t fileTime);
