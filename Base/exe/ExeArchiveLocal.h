#pragma once
#include "ExeArchive.h"
#include "ExeArchiveAlloc.h"
#include "ExeArchiveFormat.h"
#include "Pool.h"

// The archive object behind ExeArchive.h, shared by its tables
// (ExeArchive.cpp) and its commit, open and repair (ExeArchiveCommit.cpp).

namespace ExeArchive {

// One file id of the directory: in a hash bucket by id and in the list of
// the ids that name its head.
struct IdNode {
    uint32_t id;
    uint32_t slot;          // position in the directory's slot array
    uint32_t head;          // MFT index
    IdNode* nextInBucket;
    IdNode* prevSameHead;
    IdNode* nextSameHead;
};

// A table read from the file and checked, not yet in use.
struct LoadedTables {
    Array<MftEntry> entries;
    Array<DirectoryRecord> directory;
    Array<Extent> extents;
    uint32_t generation = 0;
};

}  // namespace ExeArchive

struct ExeArchiveObject {
    ExeArchiveCallbacks callbacks{};
    bool writable = false;
    uint64_t fileLength = 0;
    ExeArchiveProgressProc progress = nullptr;
    void* user = nullptr;

    ExeArchive::ArchiveHeader header{};
    Array<ExeArchive::MftEntry> entries;        // entry 0 holds the descriptor's bytes
    Array<uint32_t> freeEntries;                // stack, most recently freed last
    Array<ExeArchive::DirectoryRecord> slots;   // exactly as stored
    Array<uint32_t> freeSlots;                  // stack
    Array<ExeArchive::IdNode*> buckets;         // power of two in number
    uint32_t idCount = 0;
    Pool nodePool;
    Array<ExeArchive::IdNode*> headIds;         // by head index: first id naming it
    ExeArchive::ArchiveBlockAllocator alloc;

    bool modified = false;      // M
    uint32_t state = 0;         // S: 0 idle, 1 tables flushing, 2 header flushing
    bool autoCommit = true;     // A
    bool failed = false;        // a write or flush failed: the disk keeps the last complete table
    uint32_t commits = 0;
};

// Tables (ExeArchive.cpp).
void ArchiveClearTables(ExeArchiveObject* a, uint32_t blockSize);
// Takes the checked tables over (they are left empty) and reconciles the
// directory with the MFT.
void ArchiveInstallTables(ExeArchiveObject* a, ExeArchive::LoadedTables* tables);
void ArchiveStoreBytes(ExeArchiveObject* a, uint32_t index, uint32_t size, uint32_t trailerLength, uint32_t crc);
void ArchiveFreeChain(ExeArchiveObject* a, uint32_t head);
// Removes every id naming head.
void ArchiveRemoveHeadIds(ExeArchiveObject* a, uint32_t head);
uint32_t ArchiveGetGeneration(const ExeArchiveObject* a);
void ArchiveSetDescriptor(ExeArchiveObject* a, uint32_t generation, uint32_t count);

// Commit (ExeArchiveCommit.cpp).
void ArchiveMarkModified(ExeArchiveObject* a);
// Commits when idle, auto-commit is on and a change is pending.
void ArchiveCommitIfIdle(ExeArchiveObject* a);
// Queues a write; a refusal puts the archive in its failed state.
bool ArchiveWrite(ExeArchiveObject* a, uint64_t offset, const void* bytes, uint32_t size);
