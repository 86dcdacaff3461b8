#pragma once
#include <cstdint>
#include "Array.h"

// The content archive object: the header, the MFT, the directory of file
// ids and the block allocator of one open "Vt.dat", with commit, open and
// repair. It does no I/O itself: the file layer owns the disk file, hands it
// these callbacks and calls every function below under its one lock. The
// archive never waits: a commit advances in ExeArchiveIoComplete.
//
// Crash safety: changes go to new blocks only; a commit writes the directory
// and a new MFT, flushes, rewrites header bytes 16 to 31 to point at the new
// MFT, flushes again and only then lets the old blocks be reused. A crash or
// a failed write leaves the header pointing at the last complete table.

struct ExeArchiveObject;

struct ExeArchiveCallbacks {
    void* owner;  // the file layer's object, first argument of every callback
    // Asynchronous: completes (ExeArchiveIoComplete kind 0) once everything
    // queued before it is on the disk. False when it could not be queued.
    bool (*flush)(void* owner);
    // Asynchronous read of size bytes at offset into the file layer's data
    // buffer (opaque here).
    bool (*read)(void* owner, uint64_t offset, uint32_t size, void* destination);
    // Synchronous; answers the bytes read (the archive zeroes the rest).
    uint32_t (*readSync)(void* owner, uint64_t offset, void* bytes, uint32_t size);
    // Asynchronous: completes (kind 2) after every request queued before it.
    bool (*notify)(void* owner);
    // Asynchronous, in queue order. The bytes are valid only during the call
    // unless they are the buffer of the stream being written: the file layer
    // copies everything else.
    bool (*write)(void* owner, uint64_t offset, const void* bytes, uint32_t size);
    bool (*writeSync)(void* owner, uint64_t offset, const void* bytes, uint32_t size);
};
// A read-only archive passes null flush, notify, write and writeSync.

using ExeArchiveProgressProc = void (*)(void* user, uint32_t step, uint32_t total);

// Opens the archive in a file of fileLength bytes; a header that fails its
// checks (or a repair that finds nothing) creates a new, empty archive over
// the file when createAllowed (and writable), else answers null. Runs
// synchronously on the calling thread; progress may be null.
ExeArchiveObject* ExeArchiveOpen(bool createAllowed, const ExeArchiveCallbacks& callbacks, uint64_t fileLength,
                                 ExeArchiveProgressProc progress, void* user);
// Frees the tables; answers the used end, the length the file layer cuts the
// file to when the archive was changed.
uint64_t ExeArchiveClose(ExeArchiveObject* archive);

// 0 when the id or the stream is absent.
uint32_t ExeArchiveFind(ExeArchiveObject* archive, uint32_t id, uint8_t stream);
uint32_t ExeArchiveGetInfo(ExeArchiveObject* archive, uint32_t id, uint8_t stream, uint32_t* size,
                           uint32_t* trailerLength);
// Starts the read of the entry's stored bytes; *crc gets the entry's CRC.
bool ExeArchiveRead(ExeArchiveObject* archive, uint32_t entry, void* destination, uint32_t* crc);
// Stores the stream (trailer bytes at the end of bytes); answers its entry.
uint32_t ExeArchiveWrite(ExeArchiveObject* archive, uint32_t id, uint8_t stream, const void* bytes, uint32_t size,
                         uint32_t trailerLength);
bool ExeArchiveDelete(ExeArchiveObject* archive, uint32_t id);
// newId names the content of existingId; false when existingId is absent.
bool ExeArchiveAlias(ExeArchiveObject* archive, uint32_t newId, uint32_t existingId);
bool ExeArchiveGetIdRange(ExeArchiveObject* archive, uint32_t id, uint32_t* lowest, uint32_t* highest);
// Any call commits at once when a change is pending and no commit runs.
void ExeArchiveSetAutoCommit(ExeArchiveObject* archive, bool on);
void ExeArchiveRequestRepair(ExeArchiveObject* archive);
// kind 0 flush, 2 notify. succeeded is false when the request, or any write
// queued before it, failed (the file layer carries write errors on the file
// object): the commit then writes no header, keeps the last complete table
// on disk and refuses every later commit.
void ExeArchiveIoComplete(ExeArchiveObject* archive, uint32_t kind, bool succeeded);

// One stored stream, as enumerated for copies between archives.
struct ExeArchiveStreamRecord {
    uint64_t offset;
    uint32_t byteCount;     // stored size plus trailer length
    uint8_t stream;
    uint8_t flags;          // 0
    uint16_t reserved;      // 0
    uint32_t lowestId;
    uint32_t highestId;
};
static_assert(sizeof(ExeArchiveStreamRecord) == 24);
void ExeArchiveEnumerate(ExeArchiveObject* archive, Array<ExeArchiveStreamRecord>* records);

struct ExeArchiveState {
    uint32_t generation;    // of the table in memory
    uint32_t commitState;   // 0 idle, 1 tables written and flushing, 2 header written
    bool modified;          // M: changed since the last commit began
    bool autoCommit;        // A
    bool failed;            // a write or flush failed: no further commits
    uint32_t headerFlags;   // in memory
    uint32_t blockSize;
    uint64_t usedEnd;
    uint64_t mftOffset;
    uint32_t mftSize;
    uint32_t entryCount;    // MFT entries
    uint32_t slotCount;     // directory slots
    uint32_t freeRanges;
    uint32_t commits;       // completed since open
};
void ExeArchiveGetState(ExeArchiveObject* archive, ExeArchiveState* state);
