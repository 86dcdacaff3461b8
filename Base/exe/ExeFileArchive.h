#pragma once
#include "Array.h"
#include "ExeArchive.h"
#include "ExeFile.h"
#include <cstdint>

// Archive files: file objects of the file layer whose disk file holds a
// content archive. Streams of content files are lent out as shared records
// with whole-stream buffers: every handle of one stored stream shares one
// load, one CRC check and one decompression. Everything runs under the file
// layer's lock; any thread may call.

struct ExeArchiveFile;

// Entry open flags (as the file layer's): read loads the stream, write
// allows ExeFileArchiveWrite.
enum : uint32_t { kExeArchiveEntryRead = 1, kExeArchiveEntryWrite = 2 };
// ExeFileArchiveWrite flags.
enum : uint32_t { kExeArchiveStoreRaw = 1 };

// The largest uncompressed length an entry's trailer may claim. Content
// files are far smaller; a larger claim is a damaged trailer, not a reason
// to allocate.
constexpr uint32_t kExeArchiveMaxUncompressed = 0x10000000;  // 256 MB

// Error 6 when the file holds no usable archive (and cannot be made one),
// or the file layer's open error. An archive open elsewhere is shared.
ExeArchiveFile* ExeFileArchiveOpen(const wchar_t* path, uint32_t flags, uint32_t* error,
                                   ExeArchiveProgressProc progress, void* user);
void ExeFileArchiveAddRef(ExeArchiveFile* file);
void ExeFileArchiveRelease(ExeArchiveFile* file);
ExeFileObject* ExeFileArchiveObjectOf(ExeArchiveFile* file);
bool ExeFileArchiveIsWritable(ExeArchiveFile* file);

// Tokens are per handle: 0 when the handle holds no stream record, else the
// record it holds (opaque). OpenEntry needs *token 0. Without read or write
// it answers whether the stream exists; write alone answers true and loads
// nothing; read starts the load and fails for a missing stream unless write
// is asked too.
bool ExeFileArchiveOpenEntry(ExeArchiveFile* file, uint32_t id, uint32_t stream, uint32_t flags, uintptr_t* token);
// Releases what the token holds; *token becomes 0.
void ExeFileArchiveCloseEntry(ExeArchiveFile* file, uint32_t id, uint32_t stream, uintptr_t* token);
// True when the stream's bytes can be had without waiting.
bool ExeFileArchiveIsReady(ExeArchiveFile* file, uint32_t id, uint32_t stream);
// The decompressed bytes, locked until ExeFileFreeData; waits for the load.
// A corrupt stream gives length 0 (logged; a writable archive is repaired
// at its next open).
const void* ExeFileArchiveGetData(ExeArchiveFile* file, uint32_t id, uint32_t stream, uint32_t* length);
// Stores the whole stream, compressed unless flags say raw or compression
// saves fewer than 8 bytes. The handle's token then holds the record.
void ExeFileArchiveWrite(ExeArchiveFile* file, uint32_t id, uint32_t stream, const void* bytes, uint32_t size,
                         uint32_t flags, uintptr_t* token);
// Stores a stream already in its stored form: size bytes whose last
// trailer bytes are its attribute trailer. No handle may have it open.
void ExeFileArchiveWriteStored(ExeArchiveFile* file, uint32_t id, uint32_t stream, const void* bytes, uint32_t size,
                               uint32_t trailer);
// The archive's tables and commit state, for diagnostics and tests.
void ExeFileArchiveGetState(ExeArchiveFile* file, ExeArchiveState* state);
bool ExeFileArchiveExists(ExeArchiveFile* file, uint32_t id, uint32_t stream);
// False on a read-only archive, or when the id is absent.
bool ExeFileArchiveDelete(ExeArchiveFile* file, uint32_t id);
bool ExeFileArchiveAlias(ExeArchiveFile* file, uint32_t newId, uint32_t existingId);
bool ExeFileArchiveGetIdRange(ExeArchiveFile* file, uint32_t id, uint32_t* lowest, uint32_t* highest);
void ExeFileArchiveSetAutoCommit(ExeArchiveFile* file, bool on);
// The archive is checked and repaired at its next open; nothing on a
// read-only archive.
void ExeFileArchiveRequestCheck(ExeArchiveFile* file);
void ExeFileArchiveEnumerate(ExeArchiveFile* file, Array<ExeArchiveStreamRecord>* records);

// Returns 0 to cancel the copy after the current stream.
using ExeArchiveCopyProgress = uint32_t (*)(void* user, uint64_t done, uint64_t total);

// Copies into destination the files of source (sourceList, its enumeration;
// reordered here) that destination lacks. A file is staged under its
// highest id | 0x80000000 and then named by its lowest and highest ids in
// place of the destination's old content; a file the destination holds in
// part is copied whole. destination must be writable.
void ExeFileArchiveCopy(ExeArchiveFile* source, ExeArchiveFile* destination,
                        Array<ExeArchiveStreamRecord>* sourceList, ExeArchiveCopyProgress progress, void* user,
                        bool* cancelled);
