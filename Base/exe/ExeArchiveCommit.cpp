/*
 * Runs the archive's two-step commit, its open and create, and its repair. Commit writes the
 * directory and a new table, then asks for a flush (state 1). When that flush completes,
 * IoComplete writes the header tail naming the new table and flushes again (state 2). When that
 * completes, the allocator releases the ranges held back for the commit. Any refused write or
 * flush sets failed, which stops every later write, header included. Open checks the header and
 * the table it names; an unusable table or a repair request sends it through Repair, which can
 * scan the file for the newest valid table copy and then drops every file whose stream fails its
 * CRC.
 */
#include "ExeArchiveLocal.h"
#include "Crc.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include <cstring>
#include <initializer_list>
#include <new>

using namespace ExeArchive;

// Repair's unit of reading: the scan reads the file in pieces of this size, windows of adjacent
// streams are at most this long, and longer streams are verified piece by piece through the same
// buffer.
constexpr uint32_t kRepairPiece = 0x100000;

// Only the first failure is logged; later calls just keep the flag set.
static void Fail(ExeArchiveObject* a) {
    if (!a->failed)
        LogPrintfA(2, "ExeArchiveIoComplete(): a write or flush of the archive failed; "
                      "the last committed state stays on disk and nothing more is committed");
    a->failed = true;
}

// A refusal marks the archive failed, so callers may ignore the result and test a->failed
// afterwards, as Commit does after its writes.
bool ArchiveWrite(ExeArchiveObject* a, uint64_t offset, const void* bytes, uint32_t size) {
    if (a->callbacks.write(a->callbacks.owner, offset, bytes, size))
        return true;
    Fail(a);
    return false;
}

// Header bytes 16 to 31: the place of the table and the flags. After a
// failure nothing is written: the header in memory may name a table that
// never reached the disk whole.
static void WriteHeaderTail(ExeArchiveObject* a) {
    // headerCrc covers only bytes 0 to 11, so rewriting bytes 16 to 31 never invalidates it.
    if (!a->failed)
        ArchiveWrite(a, 16, reinterpret_cast<const uint8_t*>(&a->header) + 16, 16);
}

void ArchiveMarkModified(ExeArchiveObject* a) {
    a->modified = true;
    if (a->state)
        return;  // the header on disk still has bit 0 set
    // The modifying flag reaches the disk before any change does; IoComplete clears it only once a
    // commit completes with no change pending.
    a->header.flags |= kHeaderModifying;
    WriteHeaderTail(a);
}

// The new directory and table go to the places ArchiveStoreBytes leaves in entries 2 and 3; the
// header is not touched here, so until IoComplete writes it the disk still names the previous
// table.
static void Commit(ExeArchiveObject* a) {
    ASSERT(a->writable && a->modified && a->state == 0 && (a->header.flags & kHeaderModifying));
    if (a->failed)
        return;
    a->modified = false;
    // Ranges freed from here on stay on P. They are released only at the end of the commit after
    // this one, so the blocks of the table the header still names are not reused while this commit
    // is in flight.
    ExeArchiveAllocBeginCommit(&a->alloc);
    uint32_t directorySize = a->slots.Count() * uint32_t(sizeof(DirectoryRecord));
    // The CRC is taken over the slot array exactly as stored, with trailer 0, which is what
    // ExeArchiveCheckDirectory demands on open.
    ArchiveStoreBytes(a, kEntryDirectory, directorySize, 0, CrcCompute(0, a->slots.Data(), directorySize));
    if (directorySize)
        ArchiveWrite(a, a->entries[kEntryDirectory].offset, a->slots.Data(), directorySize);
    uint32_t n = a->entries.Count();
    // Entry 0 holds the descriptor, so the new generation and count are part of the bytes written
    // below and of the table CRC.
    ArchiveSetDescriptor(a, ExeArchiveNextGeneration(ArchiveGetGeneration(a)), n);
    // Entry 3 is placed first with CRC 0, because its offset must be set before the CRC is taken.
    // The table CRC skips entry 3, so filling in its crc afterwards does not change the result.
    ArchiveStoreBytes(a, kEntryMft, n * kEntrySize, 0, 0);
    a->entries[kEntryMft].crc = ExeArchiveMftCrc(a->entries.Data(), n);
    a->header.mftOffset = a->entries[kEntryMft].offset;
    a->header.mftSize = n * kEntrySize;
    ArchiveWrite(a, a->header.mftOffset, a->entries.Data(), n * kEntrySize);
    if (a->failed)
        return;  // state stays 0; the commit's ranges stay reserved
    // IoComplete acts on kind 0 only in state 1, so the state is set before the flush is
    // requested.
    a->state = 1;
    if (!a->callbacks.flush(a->callbacks.owner)) {
        Fail(a);
        // Flush refused: back to idle; failed keeps any later commit from starting.
        a->state = 0;
    }
}

// While a commit is in flight, nothing happens here. The change stays modified, and IoComplete
// commits it when the current commit completes.
void ArchiveCommitIfIdle(ExeArchiveObject* a) {
    if (a->state == 0 && a->autoCommit && a->modified && !a->failed)
        Commit(a);
}

void ExeArchiveSetAutoCommit(ExeArchiveObject* a, bool on) {
    ASSERT(a->writable);
    a->autoCommit = on;
    // The test ignores on, so turning auto-commit off still commits a change that is already
    // pending.
    if (a->modified && a->state == 0 && !a->failed)
        Commit(a);
}

void ExeArchiveRequestRepair(ExeArchiveObject* a) {
    a->header.flags |= kHeaderRepair;
    // During a commit the flag is not written here. It rides in header.flags and goes out with the
    // header tail that IoComplete writes.
    if (a->writable && a->state == 0)
        WriteHeaderTail(a);
}

// Completions of any other kind, or in any other state, only record a failure.
void ExeArchiveIoComplete(ExeArchiveObject* a, uint32_t kind, bool succeeded) {
    if (!succeeded)
        Fail(a);
    if (kind == 0 && a->state == 1) {
        if (a->failed) {
            a->state = 0;  // no header: the disk keeps the last complete table
            return;
        }
        // The header tail goes out only after the table's flush succeeded, so a header on disk
        // never names a table that is not wholly there.
        WriteHeaderTail(a);
        a->state = 2;
        if (!a->failed && !a->callbacks.flush(a->callbacks.owner))
            Fail(a);
        // A refused notify counts as a failure too. Returning to idle without EndCommit keeps this
        // commit's ranges reserved.
        if (a->failed || !a->callbacks.notify(a->callbacks.owner)) {
            Fail(a);
            a->state = 0;
        }
    } else if (kind == 2 && a->state == 2) {
        a->state = 0;
        if (a->failed)
            return;  // which header reached the disk is unknown: keep both tables
        // Only now is the new header on disk, so the ranges on R are no longer referred to by the
        // last complete table and may be reused.
        ExeArchiveAllocEndCommit(&a->alloc);
        ++a->commits;
        // Changes made while the commit was in flight are committed at once only with auto-commit
        // on. Otherwise they stay pending and the modifying flag stays set.
        if (a->modified) {
            if (a->autoCommit)
                Commit(a);
        } else {
            a->header.flags &= ~kHeaderModifying;
            WriteHeaderTail(a);
        }
    }
}

// ---- Open ----

static void ReadSync(ExeArchiveObject* a, uint64_t offset, void* bytes, uint32_t size) {
    // Unread bytes are zero, so a short read fails the checks that follow.
    uint32_t got = a->callbacks.readSync(a->callbacks.owner, offset, bytes, size);
    if (got < size)
        memset(static_cast<uint8_t*>(bytes) + got, 0, size - got);
}

// Reads and checks the table at (offset, size) and, when it has files, its
// directory.
static bool ReadTables(ExeArchiveObject* a, uint64_t offset, uint64_t size, LoadedTables* t) {
    // The place check bounds size by the file before anything is allocated, and its 32-bit limit
    // lets count and the byte counts below fit in uint32_t.
    if (!ExeArchiveCheckMftPlace(offset, size, a->fileLength))
        return false;
    uint32_t count = uint32_t(size / kEntrySize);
    // The 16 head entries are read and checked first, so a bad descriptor is rejected after a
    // small, bounded read.
    t->entries.Make(kFirstFileEntry);
    ReadSync(a, offset, t->entries.Data(), kFirstFileEntry * kEntrySize);
    if (!ExeArchiveCheckMftHead(t->entries.Data(), offset, uint32_t(size)))
        return false;
    if (count > kFirstFileEntry) {
        t->entries.Make(count);
        ReadSync(a, offset + kFirstFileEntry * kEntrySize, t->entries.Data() + kFirstFileEntry,
                 (count - kFirstFileEntry) * kEntrySize);
    }
    // CheckMft yields one extent for each entry with a size, never more than count, so count slots
    // are enough.
    t->extents.Make(count);
    uint64_t usedEnd;
    uint32_t extentCount;
    if (!ExeArchiveCheckMft(t->entries.Data(), count, offset, a->header.blockSize, a->fileLength, &usedEnd,
                            t->extents.Data(), &extentCount))
        return false;
    t->extents.SetCount(extentCount);
    MftDescriptor d;
    memcpy(&d, t->entries.Data(), sizeof(d));
    t->generation = d.generation;
    // The repair scan reuses one LoadedTables for every candidate, so an earlier candidate's
    // directory must not survive here.
    t->directory.Clear();
    bool hasFiles = false;
    for (uint32_t i = kFirstFileEntry; i < count && !hasFiles; ++i)
        hasFiles = t->entries[i].flags & kEntryInUse;
    if (!hasFiles)
        return true;  // the directory is empty whatever entry 2 holds
    const MftEntry& dir = t->entries[kEntryDirectory];
    // These are the size checks of ExeArchiveCheckDirectory, done before the allocation and the
    // read so a bad size never drives them.
    if (dir.trailerLength || !dir.size || dir.size % sizeof(DirectoryRecord))
        return false;
    t->directory.Make(dir.size / uint32_t(sizeof(DirectoryRecord)));
    ReadSync(a, dir.offset, t->directory.Data(), dir.size);
    return ExeArchiveCheckDirectory(dir, t->directory.Data(), count);
}

static void Progress(ExeArchiveObject* a, uint32_t step, uint32_t total) {
    if (a->progress)
        a->progress(a->user, step, total);
}

// Streams stored one after another are verified from one read: the buffer
// takes the stream of entry first (at most a piece long) and the streams
// of the entries after it that follow it within one piece, up to the first
// that does not. Answers the length read, from *start.
static uint32_t LoadWindow(ExeArchiveObject* a, uint32_t first, uint8_t* buffer, uint64_t* start) {
    // Caps the work per window: at most 4096 following entries are looked at, used or not.
    constexpr uint32_t kLookAhead = 4096;  // entries, whatever their use
    const MftEntry& e = a->entries[first];
    uint64_t end = e.offset + e.size;
    uint32_t last = a->entries.Count() - first > kLookAhead ? first + kLookAhead : a->entries.Count();
    for (uint32_t j = first + 1; j < last; ++j) {
        const MftEntry& f = a->entries[j];
        if (!(f.flags & kEntryInUse) || !f.size)
            continue;
        // For example, with the first stream at 0x1000 (0x200 bytes) and the next at 0x1200 (0x300
        // bytes), end becomes 0x1500 and one read of 0x500 bytes covers both. A stream before the
        // first, outside the file, or past one piece from the start ends the window.
        if (f.offset < e.offset || f.offset > a->fileLength || f.size > a->fileLength - f.offset ||
            f.offset + f.size - e.offset > kRepairPiece)
            break;
        end = f.offset + f.size > end ? f.offset + f.size : end;
    }
    *start = e.offset;
    ReadSync(a, e.offset, buffer, uint32_t(end - e.offset));
    return uint32_t(end - e.offset);
}

static bool Repair(ExeArchiveObject* a, bool mftUsable, LoadedTables* t) {
    // Progress runs over scan steps, one per piece and only when the named table is unusable, plus
    // at least 10 verify steps. For example, a file of 2.5 pieces with an unusable table gives
    // pieces 3, scan 3, verify 10, total 13.
    uint64_t pieces = (a->fileLength + kRepairPiece - 1) / kRepairPiece;
    uint32_t scanSteps = mftUsable ? 0 : uint32_t(pieces);
    uint32_t verifySteps = pieces > 10 ? uint32_t(pieces) : 10;
    uint32_t total = scanSteps + verifySteps;
    uint8_t* buffer = static_cast<uint8_t*>(MEM_ALLOC(kRepairPiece, 0));
    bool ok = true;
    if (!mftUsable) {
        // Every block-aligned position may hold a copy of a table: keep the
        // newest that passes every check.
        bool found = false;
        uint64_t keptOffset = 0, keptSize = 0;
        uint32_t keptGeneration = 0;
        uint32_t block = a->header.blockSize;
        for (uint32_t step = 0; step < scanSteps; ++step) {
            Progress(a, step, total);
            uint64_t at = uint64_t(step) * kRepairPiece;
            uint32_t length = uint32_t(a->fileLength - at < kRepairPiece ? a->fileLength - at : kRepairPiece);
            ReadSync(a, at, buffer, length);
            for (uint32_t p = 0; p + kEntrySize <= length; p += block) {
                MftDescriptor d;
                memcpy(&d, buffer + p, sizeof(d));
                // Cheap descriptor checks first, so ReadTables runs only on likely copies.
                if (d.magic != kMftMagic || d.reserved != 0 || d.entryCount < kFirstFileEntry)
                    continue;
                // The count comes from the file: its size in 64 bits,
                // bounded by the file before anything is allocated.
                uint64_t size = uint64_t(d.entryCount) * kEntrySize;
                if (size > a->fileLength - (at + p))
                    continue;
                // ReadTables overwrites t for each candidate, which is why the winner is read
                // again once the scan ends.
                if (!ReadTables(a, at + p, size, t))
                    continue;
                // The comparison wraps: generation 1 beats 0xFFFFFFFF, since 1 - 0xFFFFFFFF is 2
                // as a signed number.
                if (!found || ExeArchiveGenerationIsNewer(t->generation, keptGeneration)) {
                    found = true;
                    keptOffset = at + p, keptSize = size, keptGeneration = t->generation;
                }
            }
        }
        ok = found && ReadTables(a, keptOffset, keptSize, t);
    }
    if (ok) {
        ArchiveInstallTables(a, t);
        // Verify every stored stream by its CRC; a damaged file goes whole.
        uint32_t count = a->entries.Count();
        // previous maps each chain member to its only predecessor; CheckMft allows no second one,
        // so walking it back from a damaged member reaches the chain's head.
        Array<uint32_t> previous;
        previous.Make(count);
        memset(previous.Data(), 0, count * sizeof(uint32_t));
        for (uint32_t i = kFirstFileEntry; i < count; ++i) {
            if ((a->entries[i].flags & kEntryInUse) && a->entries[i].next)
                previous[a->entries[i].next] = i;
        }
        uint32_t done = 0;
        uint64_t windowStart = 0;  // the file's bytes that buffer holds
        uint32_t windowLength = 0;
        for (uint32_t i = kFirstFileEntry; i < count && i < a->entries.Count(); ++i) {
            // Spreads the verify steps over the entries in 1/65536 units. With count 100 and 10
            // steps, step d is reported once i reaches about 10·d; since i starts at 16, steps 0
            // and 1 are reported together.
            while (done < verifySteps &&
                   uint64_t(i) * 65536 / count >= uint64_t(done) * 65536 / verifySteps) {
                Progress(a, scanSteps + done, total);
                ++done;
            }
            const MftEntry& e = a->entries[i];
            if (!(e.flags & kEntryInUse))
                continue;
            uint32_t crc = 0;
            // An empty stream, or one that does not lie within the file, is checked as CRC 0.
            if (e.size && e.offset <= a->fileLength && e.size <= a->fileLength - e.offset) {
                if (e.size <= kRepairPiece) {
                    // The buffer is read again only when this stream is not wholly inside the
                    // window it already holds.
                    if (e.offset < windowStart || e.offset + e.size > windowStart + windowLength)
                        windowLength = LoadWindow(a, i, buffer, &windowStart);
                    crc = CrcCompute(0, buffer + (e.offset - windowStart), e.size);
                } else {
                    // The piece loop overwrites the buffer, so the window is marked empty.
                    windowLength = 0;
                    for (uint32_t at = 0; at < e.size;) {
                        uint32_t piece = e.size - at < kRepairPiece ? e.size - at : kRepairPiece;
                        ReadSync(a, e.offset + at, buffer, piece);
                        crc = CrcCompute(crc, buffer, piece);
                        at += piece;
                    }
                }
            }
            if (crc == e.crc)
                continue;
            // A damaged member condemns its whole file: the walk goes back to the head, then its
            // ids are removed and its chain freed.
            uint32_t head = i;
            while (!(a->entries[head].flags & kEntryHead) && previous[head])
                head = previous[head];
            ArchiveRemoveHeadIds(a, head);
            ArchiveFreeChain(a, head);
        }
        // Reports any steps the entry loop did not reach, then the final total.
        while (done < verifySteps) {
            Progress(a, scanSteps + done, total);
            ++done;
        }
        Progress(a, total, total);
    }
    MemFree(buffer);
    return ok;
}

static bool Create(ExeArchiveObject* a) {
    if (!a->writable)
        return false;
    // A new header: 512-byte blocks, no table yet, and the modifying flag set.
    a->header = ArchiveHeader{kHeaderMagic, kHeaderSize, kCreateBlockSize, 0, 0, 0, kHeaderModifying};
    a->header.headerCrc = ExeArchiveHeaderCrc(a->header);
    ArchiveClearTables(a, kCreateBlockSize);
    a->entries.Make(kFirstFileEntry);
    memset(a->entries.Data(), 0, kFirstFileEntry * kEntrySize);
    // Generation 0 here; Commit advances it, so the first stored table has generation 1.
    ArchiveSetDescriptor(a, 0, kFirstFileEntry);
    for (uint32_t i : {kEntryHeader, kEntryMft, kEntryDirectory})
        a->entries[i].flags = kEntryInUse | kEntryHead;
    ArchiveStoreBytes(a, kEntryHeader, kHeaderSize, 0, 0);
    // The whole 32-byte header is written only here; every later write rewrites bytes 16 to 31.
    if (!a->callbacks.writeSync(a->callbacks.owner, 0, &a->header, kHeaderSize)) {
        LogPrintfA(2, "ExeArchiveOpen(): the new archive's header could not be written");
        return false;
    }
    a->modified = true;
    Commit(a);
    return !a->failed;
}

ExeArchiveObject* ExeArchiveOpen(bool createAllowed, const ExeArchiveCallbacks& callbacks, uint64_t fileLength,
                                 ExeArchiveProgressProc progress, void* user) {
    ASSERT(callbacks.readSync && callbacks.read);
    void* memory = MEM_ALLOC(sizeof(ExeArchiveObject), 0);
    ExeArchiveObject* a = new (memory) ExeArchiveObject;
    a->callbacks = callbacks;
    // Without all four write callbacks the archive is read-only. Nothing is then committed, and a
    // repair changes only the tables in memory.
    a->writable = callbacks.write && callbacks.writeSync && callbacks.flush && callbacks.notify;
    a->fileLength = fileLength;
    a->progress = progress;
    a->user = user;
    ExeArchiveAllocInit(&a->alloc, kCreateBlockSize);

    bool opened = false;
    if (fileLength >= kHeaderSize) {
        ReadSync(a, 0, &a->header, kHeaderSize);
        if (ExeArchiveCheckHeader(a->header, fileLength)) {
            bool repair = a->header.flags & kHeaderRepair;
            // Flags are dropped in memory, so a pending repair request is consumed and the next
            // header tail written no longer carries it.
            a->header.flags = 0;
            LoadedTables t;
            // A header with no table size sends the open straight to a repair scan.
            bool usable = a->header.mftSize && ReadTables(a, a->header.mftOffset, a->header.mftSize, &t);
            if (usable && !repair) {
                ArchiveInstallTables(a, &t);
                opened = true;
            } else {
                LogPrintfA(1, "Repairing corrupt archive");
                opened = Repair(a, usable, &t);
                // The repaired state is committed at once. ArchiveMarkModified writes a tail whose
                // flags hold only the modifying bit, which clears the repair request on disk.
                if (opened && a->writable) {
                    ArchiveMarkModified(a);
                    Commit(a);
                }
            }
        }
    }
    if (!opened && createAllowed)
        opened = Create(a);
    if (!opened) {
        ExeArchiveClose(a);
        return nullptr;
    }
    return a;
}

uint64_t ExeArchiveClose(ExeArchiveObject* a) {
    // Read before the allocator is destroyed; it is the file length the archive's blocks need.
    uint64_t usedEnd = a->alloc.usedEnd;
    ArchiveClearTables(a, kCreateBlockSize);
    ExeArchiveAllocDestroy(&a->alloc);
    a->~ExeArchiveObject();
    MemFree(a);
    return usedEnd;
}
