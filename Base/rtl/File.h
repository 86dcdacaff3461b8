#pragma once
#include <cstdint>

// File ids. A content file is named by a nonzero 32-bit id; in any path
// argument an id is written as two wide characters of 0x100 or more (and a
// third for a stream 1 to 255), so one set of operations serves disk paths
// and archive content. Every other string is an ordinary path.

constexpr uint32_t kFileIdMax = 65280u * 65280u;  // the largest id that has a name

// out holds at least 3 characters; id 1 to kFileIdMax.
void FileIdToName(uint32_t id, wchar_t* out);
// out holds at least 4 characters; stream 0 writes no stream character.
void FileIdStreamToName(uint32_t id, uint32_t stream, wchar_t* out);
// 0 for an ordinary path (or null).
uint32_t FileNameToId(const wchar_t* name);
// stream may be null; it receives 0 for an ordinary path.
uint32_t FileNameToIdStream(const wchar_t* name, uint32_t* stream);

// The file interface: one set of operations over disk files (by path) and
// archive content (by id name, or by id). Handles are valid on any thread;
// the executive file layer's lock serialises the work.

#include "Handle.h"

struct ExeFileObject;

using HFile = HHandle;
using HArchive = HHandle;
constexpr uint32_t kFileAccess = HandleKey('f', 'i', 'l', 'e');

enum : uint32_t {  // open flags
    kFileRead = 1,       // load the whole content
    kFileWrite = 2,
    kFileExact = 4,      // disk writes give the file exactly the written size at once
    kFileShareRead = 8,  // open read-only even while another process holds the file
};

enum : uint32_t {  // error codes of the opens, beside the file layer's 2 to 6
    kFileErrorNoPath = 1,     // no path, or an id name with no default archive
    kFileErrorNoEntry = 2,    // the archive has no such stream
    kFileErrorBadPath = 3,    // the path cannot be made absolute
};

using FileProgressProc = void (*)(uint32_t step, uint32_t total);

// error may be null; it receives 0 on success.
HFile FileOpen(const wchar_t* path, uint32_t flags, uint32_t* error);
// Stream 0 of id in the default archive.
HFile FileOpenId(uint32_t id, uint32_t flags, uint32_t* error);
// archive 0 is the default archive. The flags' read and write bits must be
// allowed by the archive's own.
HFile FileOpenArchiveId(HArchive archive, uint32_t id, uint32_t stream, uint32_t flags, uint32_t* error);
// path is a disk path; progress (may be null) reports a long open or repair.
HArchive FileArchiveOpen(const wchar_t* path, uint32_t flags, uint32_t* error, FileProgressProc progress);
// Not from an event handler (a thread with a current property set). The
// default is cleared when its handle object is destroyed.
void FileArchiveSetDefault(HArchive archive);
bool FileArchiveHasDefault();
// Whether the archive (0: the default) was opened for writing, so that a
// write open of its entries is allowed; false without a default archive.
bool FileArchiveCanWrite(HArchive archive);

bool FileIsReady(HFile file);
// The whole (decompressed) content, followed by two zero bytes; waits for
// the load. Freed with FileFreeData before the handle is closed.
const void* FileReadAll(HFile file, uint32_t* size);
// The content as wide text beginning with U+FEFF; length in bytes.
const wchar_t* FileReadText(HFile file, uint32_t* length);
void FileFreeData(HFile file, const void* bytes);
// Replaces the whole content. The write goes to the disk in the
// background; FileWaitWrites tells whether it got there.
void FileWrite(HFile file, const void* bytes, uint32_t size);
// Waits until the writes queued for the file so far have completed. 0 when
// every write since the open reached the disk, else the file layer's error
// code of the first that did not. Not from a thread that completes file
// requests.
uint32_t FileWaitWrites(HFile file);

// The disk file's last-write time at open (the archive's, for an entry).
uint64_t FileGetTime(HHandle handle);
ExeFileObject* FileGetExeFile(HHandle handle);
struct ExeArchiveFile;
// The executive archive behind an archive handle (0: the default archive),
// for the modules that work on the file layer directly; it lives as long as
// the handle.
ExeArchiveFile* FileArchiveGetExe(HArchive archive);

// Whether entries of the archive (0: the default) may be opened with
// kFileWrite; false when there is no default archive.
bool FileArchiveIsWritable(HArchive archive);
bool FileExistsId(HArchive archive, uint32_t id, uint32_t stream);
bool FileExistsName(HArchive archive, const wchar_t* name);
bool FileDeleteId(HArchive archive, uint32_t id);
// An id name removes that id from the default archive (its stream is
// ignored); any other path deletes the disk file.
bool FileDelete(const wchar_t* path, uint32_t* error);
bool FileGetIdRange(HArchive archive, uint32_t id, uint32_t* lowest, uint32_t* highest);
void FileArchiveSetAutoCommit(HArchive archive, bool on);
// Archive state values (archive 0: the default). kFileArchiveCheck, after a
// corrupt content file was deleted, has the archive checked and repaired at
// its next open so that what it lost is fetched again; a read-only archive
// ignores it.
enum : uint32_t { kFileArchiveCheck = 1 };
void FileArchiveSetFlag(HArchive archive, uint32_t value);
