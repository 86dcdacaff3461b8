/*
 * Benchmarks opening, writing with commit, and repair scanning of an ExeArchive kept in a real
 * file, with BenchDisk supplying the archive's callbacks. Writes land in the file at once, while
 * flush and notify only queue a completion kind that Pump later hands to ExeArchiveIoComplete;
 * Create and Close each pump, so a writable archive gets its completions. FillArchive builds the
 * file that the open and repair benchmarks read back through read-only callbacks. Beside the
 * archive's figures run yardsticks of plain file writes or reads.
 */
#include "Bench.h"
#include "Crc.h"
#include "ExeArchive.h"
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

// The archive over a disk file of the C runtime: writes and reads go
// straight to the file, flushes and notifies complete when the benchmark
// pumps, as the workers would complete them.

namespace {

// length is the highest end offset written so far; archive must be set before Pump, which delivers
// every queued completion to it.
struct BenchDisk {
    FILE* file = nullptr;
    uint64_t length = 0;
    std::deque<uint32_t> completions;
    ExeArchiveObject* archive = nullptr;
    bool dropWrites = false;

    static BenchDisk* Of(void* owner) { return static_cast<BenchDisk*>(owner); }
    static bool Put(void* o, uint64_t offset, const void* bytes, uint32_t size) {
        BenchDisk* d = Of(o);
        // With dropWrites the bytes go only to BenchKeep: the file and length stay unchanged,
        // leaving the archive's own work in the figure.
        if (d->dropWrites) {
            BenchKeep(bytes);
            return true;
        }
        _fseeki64(d->file, int64_t(offset), SEEK_SET);
        fwrite(bytes, 1, size, d->file);
        if (offset + size > d->length)
            d->length = offset + size;
        return true;
    }
    ExeArchiveCallbacks Callbacks(bool writable) {
        ExeArchiveCallbacks c{};
        c.owner = this;
        c.readSync = [](void* o, uint64_t offset, void* bytes, uint32_t size) {
            BenchDisk* d = Of(o);
            _fseeki64(d->file, int64_t(offset), SEEK_SET);
            return uint32_t(fread(bytes, 1, size, d->file));
        };
        c.read = [](void*, uint64_t, uint32_t, void*) { return true; };
        // Read-only callbacks leave flush, notify and both writes value-initialized, giving the
        // archive no way to change the file, so every open in a benchmark sees the same bytes.
        if (!writable)
            return c;
        c.flush = [](void* o) {
            fflush(Of(o)->file);
            Of(o)->completions.push_back(0);
            return true;
        };
        c.notify = [](void* o) {
            Of(o)->completions.push_back(2);
            return true;
        };
        // Both write paths are Put, so a write is done when the call returns; only flush and
        // notify complete later, through Pump.
        c.write = Put;
        c.writeSync = Put;
        return c;
    }
    void Pump() {
        // The queue is checked again after each completion and popped before delivering, so
        // completions queued while ExeArchiveIoComplete runs go out in the same pump.
        while (!completions.empty()) {
            uint32_t kind = completions.front();
            completions.pop_front();
            ExeArchiveIoComplete(archive, kind, true);
        }
    }
    void Create(const char* path) {
        file = fopen(path, "w+b");
        length = 0;
        // A new archive starts at length 0 on a truncated file; the pump then delivers whatever
        // flush or notify the open queued.
        archive = ExeArchiveOpen(true, Callbacks(true), 0, nullptr, nullptr);
        Pump();
    }
    void Close() {
        // Pending completions reach the archive before it closes, and the file is closed only
        // after the archive.
        Pump();
        ExeArchiveClose(archive);
        archive = nullptr;
        fclose(file);
        file = nullptr;
    }
};

const char* kPath = "ExeArchiveBench.dat";

void FillArchive(uint32_t files, uint32_t size) {
    BenchDisk disk;
    disk.Create(kPath);
    std::vector<uint8_t> bytes(size, 0x5A);
    ExeArchiveSetAutoCommit(disk.archive, false);
    // Ids step by 7919, so file 2 is 15838; the first 4 bytes of each file hold i and the rest
    // stay 0x5A, so no two files have the same bytes.
    for (uint32_t i = 1; i <= files; ++i) {
        memcpy(bytes.data(), &i, 4);
        ExeArchiveWrite(disk.archive, i * 7919u, 0, bytes.data(), size, 0);
    }
    ExeArchiveSetAutoCommit(disk.archive, true);
    disk.Close();
}

}  // namespace

BENCH(ExeArchiveOpen) {
    FillArchive(50000, 32);
    BenchDisk disk;
    disk.file = fopen(kPath, "rb");
    _fseeki64(disk.file, 0, SEEK_END);
    uint64_t length = uint64_t(_ftelli64(disk.file));
    BenchRun("open an archive of 50,000 entries", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            ExeArchiveObject* a = ExeArchiveOpen(false, disk.Callbacks(false), length, nullptr, nullptr);
            BenchKeep(a);
            ExeArchiveClose(a);
        }
    });
    fclose(disk.file);
    remove(kPath);
}

BENCH(ExeArchiveWriteCommit) {
    std::vector<uint8_t> bytes(200, 0x33);
    BenchRun("write and commit 10,000 files of 200 bytes", 0, [&](uint64_t n) {
        for (uint64_t round = 0; round < n; ++round) {
            BenchDisk disk;
            // Every round starts a fresh archive, since Create truncates the file, so no round
            // sees the previous round's entries.
            disk.Create(kPath);
            ExeArchiveSetAutoCommit(disk.archive, false);
            for (uint32_t i = 1; i <= 10000; ++i)
                ExeArchiveWrite(disk.archive, i, 0, bytes.data(), uint32_t(bytes.size()), 0);
            ExeArchiveSetAutoCommit(disk.archive, true);
            disk.Close();
        }
    });
    // The yardstick: the same 10,000 pieces through the same disk, each at
    // its own block as the archive places them, and one flush.
    BenchRun("write the same 10,000 x 200 bytes, one flush", 0, [&](uint64_t n) {
        for (uint64_t round = 0; round < n; ++round) {
            BenchDisk disk;
            disk.file = fopen(kPath, "w+b");
            for (uint32_t i = 0; i < 10000; ++i)
                BenchDisk::Put(&disk, 512 + uint64_t(i) * 512, bytes.data(), uint32_t(bytes.size()));
            fflush(disk.file);
            fclose(disk.file);
        }
    });
    BenchRun("write the same 10,000 x 200 bytes back to back", 0, [&](uint64_t n) {
        for (uint64_t round = 0; round < n; ++round) {
            FILE* f = fopen(kPath, "w+b");
            for (uint32_t i = 0; i < 10000; ++i)
                fwrite(bytes.data(), 1, bytes.size(), f);
            fflush(f);
            fclose(f);
        }
    });
    // The archive's own share: the same writes and commit to a disk that
    // takes the bytes and drops them.
    BenchRun("write and commit 10,000 files, bytes dropped", 0, [&](uint64_t n) {
        for (uint64_t round = 0; round < n; ++round) {
            BenchDisk disk;
            // Set before Create so even the open's writes are dropped; readSync still reads the
            // real file, which Create has just truncated.
            disk.dropWrites = true;
            disk.Create(kPath);
            ExeArchiveSetAutoCommit(disk.archive, false);
            for (uint32_t i = 1; i <= 10000; ++i)
                ExeArchiveWrite(disk.archive, i, 0, bytes.data(), uint32_t(bytes.size()), 0);
            ExeArchiveSetAutoCommit(disk.archive, true);
            disk.Close();
        }
    });
    remove(kPath);
}

BENCH(ExeArchiveRepairScan) {
    // 2048 files of 16384 bytes make 33,554,432 bytes of contents.
    FillArchive(2048, 16384);  // about 32 MB
    // First with the table intact and a repair requested (flags word, bit
    // 1): the open verifies every stream without scanning.
    {
        FILE* f = fopen(kPath, "r+b");
        uint32_t repair = 2;
        _fseeki64(f, 28, SEEK_SET);
        fwrite(&repair, 1, 4, f);
        _fseeki64(f, 0, SEEK_END);
        uint64_t length = uint64_t(_ftelli64(f));
        fclose(f);
        BenchDisk disk;
        disk.file = fopen(kPath, "rb");
        BenchRun("requested repair: verify only (MB of file)", length, [&](uint64_t n) {
            for (uint64_t i = 0; i < n; ++i) {
                ExeArchiveObject* a = ExeArchiveOpen(false, disk.Callbacks(false), length, nullptr, nullptr);
                BenchKeep(a);
                if (a)
                    ExeArchiveClose(a);
            }
        });
        fclose(disk.file);
    }
    // The header names no table: the open scans the whole file, then
    // verifies every stream.
    FILE* f = fopen(kPath, "r+b");
    // Zeroing bytes 16 to 27 leaves the flags word at 28 as the block above wrote it, so the
    // repair request still stands.
    uint8_t zero[12] = {};
    _fseeki64(f, 16, SEEK_SET);
    fwrite(zero, 1, 12, f);
    _fseeki64(f, 0, SEEK_END);
    uint64_t length = uint64_t(_ftelli64(f));
    fclose(f);
    BenchDisk disk;
    disk.file = fopen(kPath, "rb");
    BenchRun("repair scan and verify (MB of file)", length, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            ExeArchiveObject* a = ExeArchiveOpen(false, disk.Callbacks(false), length, nullptr, nullptr);
            BenchKeep(a);
            if (a)
                ExeArchiveClose(a);
        }
    });
    std::vector<uint8_t> buffer(0x100000);
    BenchRun("plain sequential read, 1 MB pieces, with CRC", length, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t crc = 0;
            // The same read-only handle is rewound each pass and read until fread returns 0; each
            // piece's actual size goes to CrcCompute, so a short last piece is summed exactly.
            _fseeki64(disk.file, 0, SEEK_SET);
            while (size_t got = fread(buffer.data(), 1, buffer.size(), disk.file))
                crc = CrcCompute(crc, buffer.data(), uint32_t(got));
            BenchKeep(&crc);
        }
    });
    fclose(disk.file);
    remove(kPath);
}
