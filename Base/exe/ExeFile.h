#pragma once
#include <cstdint>

// The executive's files: one table of open files by path, whole-file data
// buffers lent to callers, asynchronous loads, writes in order through one
// queue per file, and a throttle on the bytes in flight. Any thread may call;
// everything here runs under one lock that is released only around waits.

struct ExeFileObject;                  // a disk file or an archive
struct ExeDiskFile;                    // a disk file

enum : uint32_t {  // ExeFileOpen flags
    kExeFileRead = 1,       // load the whole file
    kExeFileWrite = 2,      // create when missing; never fall back to read-only
    kExeFileExact = 4,      // for ExeFileWrite; kept by the caller's handle
    kExeFileShareRead = 8,  // open read-only, even while another process holds the file
};

enum : uint32_t {  // error codes beyond ExeIoError's
    kExeFileBadPath = 3,
    kExeFileArchiveUnusable = 6,
};

// path is absolute and normalised. Opening an open path gives the same
// object with one more reference. error receives 0, or the ExeIoError (and
// 5 when the path is open as an archive) when the result is null, or the
// status 4 or 5 of a file that could only be opened for reading.
ExeDiskFile* ExeFileOpen(const wchar_t* path, uint32_t flags, uint32_t* error);
void ExeFileRelease(ExeDiskFile* file);
// True when its data is not being read.
bool ExeFileIsReady(ExeDiskFile* file);
// The whole file, locked until ExeFileFreeData; waits for the load. Bytes
// are followed by two zero bytes. A load that failed gives length 0.
const void* ExeFileGetData(ExeDiskFile* file, uint32_t* length);
void ExeFileFreeData(const void* bytes);
// Replaces the content with a copy of bytes; written in the background, in
// order with earlier writes. Exact: the file on disk takes exactly this size
// now; otherwise a larger file is cut only when it is closed.
void ExeFileWrite(ExeDiskFile* file, const void* bytes, uint32_t size, bool exact);
// A disk file as the object that the operations of every file take.
ExeFileObject* ExeFileObjectOf(ExeDiskFile* file);
// The last-write time the system gave at open (100 ns since 1601).
uint64_t ExeFileGetTime(ExeFileObject* file);
// The first failed write or flush of the file (an ExeIoError), 0 when all
// went well so far. Data that did not reach the disk is reported here.
uint32_t ExeFileGetWriteError(ExeFileObject* file);
// Waits until every write and size change queued for the file so far has
// completed, then answers as ExeFileGetWriteError. Not from a thread that
// completes the file layer's requests.
uint32_t ExeFileWaitWrites(ExeFileObject* file);
// True when deleted; error 5 when the path is open here, 4 when the system
// refused.
bool ExeFileDelete(const wchar_t* path, uint32_t* error);
// Text of a loaded file as UTF-16 beginning with U+FEFF: kept as it is,
// byte-swapped from big-endian, or converted from the ANSI code page. bytes
// are locked bytes (ExeFileGetData); they are unlocked and the result is
// locked in their place, with its length in bytes, terminated by a zero unit.
const wchar_t* ExeFileToWideText(const void* bytes, uint32_t length, uint32_t* newLength);
// Callers wait before each open, load and write while this many bytes or
// more are in flight; 0 waits never.
void ExeFileSetThrottle(uint32_t limit);
