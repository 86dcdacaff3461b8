#include "ExeArchive.h"
#include "ExeArchiveAlloc.h"
#include "ExeArchiveFormat.h"
#include "Crc.h"
#include "Log.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace ExeArchive;

namespace {

using Bytes = std::vector<uint8_t>;

// A file back end in memory. Writes land in the image at once and every
// request is recorded in order; flush and notify complete when the test
// pumps, as a worker would after the caller left the file lock. Crash
// images are rebuilt from a base image and a prefix of the record.
struct FakeDisk {
    struct Op {
        uint32_t kind;  // 0 flush, 2 notify, 3 write
        uint64_t offset;
        Bytes bytes;
    };
    Bytes image;
    std::vector<Op> record;
    std::deque<uint32_t> completions;
    ExeArchiveObject* archive = nullptr;
    int failFlushAt = -1;   // the flush of this number completes with a failure
    int refuseWriteAt = -1; // the write of this number cannot be queued
    int flushes = 0, writes = 0;

    static FakeDisk* Of(void* owner) { return static_cast<FakeDisk*>(owner); }
    void Apply(uint64_t offset, const void* bytes, uint32_t size) {
        if (image.size() < offset + size)
            image.resize(size_t(offset + size));
        memcpy(image.data() + offset, bytes, size);
    }
    ExeArchiveCallbacks Callbacks(bool writable) {
        ExeArchiveCallbacks c{};
        c.owner = this;
        c.read = [](void* o, uint64_t offset, uint32_t size, void* destination) {
            Bytes* out = static_cast<Bytes*>(destination);
            out->assign(size, 0);
            FakeDisk* d = Of(o);
            for (uint32_t i = 0; i < size && offset + i < d->image.size(); ++i)
                (*out)[i] = d->image[size_t(offset + i)];
            return true;
        };
        c.readSync = [](void* o, uint64_t offset, void* bytes, uint32_t size) {
            FakeDisk* d = Of(o);
            if (offset >= d->image.size())
                return 0u;
            uint32_t n = uint32_t(std::min<uint64_t>(size, d->image.size() - offset));
            memcpy(bytes, d->image.data() + offset, n);
            return n;
        };
        if (!writable)
            return c;
        c.flush = [](void* o) {
            FakeDisk* d = Of(o);
            d->record.push_back({0, 0, {}});
            d->completions.push_back(d->flushes++ == d->failFlushAt ? 0x100 : 0);
            return true;
        };
        c.notify = [](void* o) {
            FakeDisk* d = Of(o);
            d->record.push_back({2, 0, {}});
            d->completions.push_back(2);
            return true;
        };
        c.write = [](void* o, uint64_t offset, const void* bytes, uint32_t size) {
            FakeDisk* d = Of(o);
            if (d->writes++ == d->refuseWriteAt)
                return false;
            const uint8_t* p = static_cast<const uint8_t*>(bytes);
            d->record.push_back({3, offset, Bytes(p, p + size)});
            d->Apply(offset, bytes, size);
            return true;
        };
        c.writeSync = [](void* o, uint64_t offset, const void* bytes, uint32_t size) {
            FakeDisk* d = Of(o);
            const uint8_t* p = static_cast<const uint8_t*>(bytes);
            d->record.push_back({3, offset, Bytes(p, p + size)});
            d->Apply(offset, bytes, size);
            return true;
        };
        return c;
    }
    ExeArchiveObject* Open(bool writable, bool create = true, ExeArchiveProgressProc progress = nullptr,
                           void* user = nullptr) {
        archive = ExeArchiveOpen(create, Callbacks(writable), image.size(), progress, user);
        return archive;
    }
    void Pump() {
        while (!completions.empty()) {
            uint32_t c = completions.front();
            completions.pop_front();
            ExeArchiveIoComplete(archive, c & 0xff, !(c & 0x100));
        }
    }
    void Close() {
        Pump();
        uint64_t end = ExeArchiveClose(archive);
        archive = nullptr;
        image.resize(size_t(end));  // the file layer sets the end of file
    }
};

Bytes Pattern(uint32_t seed, uint32_t size) {
    Bytes b(size);
    for (auto& x : b) {
        seed = seed * 1664525u + 1013904223u;
        x = uint8_t(seed >> 24);
    }
    return b;
}

uint32_t Write(ExeArchiveObject* a, uint32_t id, uint8_t stream, const Bytes& b, uint32_t trailer = 0) {
    return ExeArchiveWrite(a, id, stream, b.data(), uint32_t(b.size()), trailer);
}

// What an archive holds: (id, stream) -> bytes for the lowest and highest id
// of every file, each stream checked against its CRC.
using Contents = std::map<std::pair<uint32_t, uint32_t>, Bytes>;
Contents Read(ExeArchiveObject* a) {
    Contents out;
    Array<ExeArchiveStreamRecord> records;
    ExeArchiveEnumerate(a, &records);
    for (const auto& r : records) {
        for (uint32_t id : {r.lowestId, r.highestId}) {
            uint32_t entry = ExeArchiveFind(a, id, r.stream);
            EXPECT_NE(0u, entry);
            Bytes b;
            uint32_t crc = 0;
            EXPECT_TRUE(ExeArchiveRead(a, entry, &b, &crc));
            EXPECT_EQ(crc, CrcCompute(0, b.data(), uint32_t(b.size())));
            out[{id, r.stream}] = b;
        }
    }
    return out;
}

uint32_t Generation(ExeArchiveObject* a) {
    ExeArchiveState s;
    ExeArchiveGetState(a, &s);
    return s.generation;
}

// A hand-made archive image, written the way the format lays it out, for
// the cases that the archive itself never writes.
struct ImageBuilder {
    uint32_t blockSize = 512;
    uint32_t generation = 1;
    std::vector<MftEntry> entries = std::vector<MftEntry>(16);
    std::vector<DirectoryRecord> directory;
    Bytes image = Bytes(512 * 64, 0);

    uint32_t AddFile(uint32_t id, uint64_t offset, const Bytes& bytes) {
        uint32_t index = uint32_t(entries.size());
        entries.push_back(MftEntry{offset, uint32_t(bytes.size()), 0, kEntryInUse | kEntryHead, 0, 0,
                                   CrcCompute(0, bytes.data(), uint32_t(bytes.size()))});
        memcpy(image.data() + offset, bytes.data(), bytes.size());
        if (id)
            directory.push_back({id, index});
        return index;
    }
    // Lays out the directory at dirOffset and the table at mftOffset; the
    // header names the table when pointHeader.
    void Finish(uint64_t dirOffset, uint64_t mftOffset, bool pointHeader = true, uint32_t flags = 0) {
        uint32_t n = uint32_t(entries.size());
        MftDescriptor d{kMftMagic, generation, 0, n, 0};
        memcpy(&entries[0], &d, sizeof(d));
        entries[1] = MftEntry{0, 32, 0, 3, 0, 0, 0};
        uint32_t dirSize = uint32_t(directory.size() * 8);
        entries[2] = MftEntry{dirSize ? dirOffset : 0, dirSize, 0, 3, 0, 0,
                              CrcCompute(0, directory.data(), dirSize)};
        entries[3] = MftEntry{mftOffset, n * 24, 0, 3, 0, 0, 0};
        entries[3].crc = ExeArchiveMftCrc(entries.data(), n);
        if (image.size() < mftOffset + n * 24)
            image.resize(size_t(mftOffset + n * 24));
        memcpy(image.data() + dirOffset, directory.data(), dirSize);
        memcpy(image.data() + mftOffset, entries.data(), n * 24);
        if (pointHeader) {
            ArchiveHeader h{kHeaderMagic, 32, blockSize, 0, mftOffset, n * 24, flags};
            h.headerCrc = CrcCompute(0, &h, 12);
            memcpy(image.data(), &h, 32);
        }
    }
};

}  // namespace

// ---- Format ----

TEST(ExeArchive, HeaderChecks) {
    // The magic read as one little-endian value is "3BV" 0x1A.
    EXPECT_EQ(0, memcmp(&kHeaderMagic, "3BV\x1A", 4));
    EXPECT_EQ(0, memcmp(&kMftMagic, "Mft\x1A", 4));
    static const struct { uint32_t blockSize; bool valid; } kBlocks[] = {
        {0, false}, {3, false}, {0x20000, false}, {1, true}, {512, true}, {0x10000, true}, {0x18000, false},
    };
    for (const auto& c : kBlocks) {
        SCOPED_TRACE(c.blockSize);
        ArchiveHeader h{kHeaderMagic, 32, c.blockSize, 0, 0, 0, 0};
        h.headerCrc = ExeArchiveHeaderCrc(h);
        EXPECT_EQ(c.valid, ExeArchiveCheckHeader(h, 32));
    }
    ArchiveHeader h{kHeaderMagic, 40, 512, 0, 0, 0, 0};
    h.headerCrc = ExeArchiveHeaderCrc(h);
    EXPECT_TRUE(ExeArchiveCheckHeader(h, 32));
    EXPECT_FALSE(ExeArchiveCheckHeader(h, 31));  // a 31-byte file
    h.headerSize = 31;
    h.headerCrc = ExeArchiveHeaderCrc(h);
    EXPECT_FALSE(ExeArchiveCheckHeader(h, 32));
    h.headerSize = 32;
    EXPECT_FALSE(ExeArchiveCheckHeader(h, 32));  // stale CRC

    // A 31-byte file is refused before any table is read: read-only it does
    // not open, writable it becomes a new archive.
    FakeDisk disk;
    ArchiveHeader good{kHeaderMagic, 32, 512, 0, 0, 0, 0};
    good.headerCrc = ExeArchiveHeaderCrc(good);
    disk.image.assign(reinterpret_cast<uint8_t*>(&good), reinterpret_cast<uint8_t*>(&good) + 31);
    EXPECT_EQ(nullptr, disk.Open(false));
    ASSERT_TRUE(disk.Open(true));
    disk.Pump();
    EXPECT_EQ(1u, Generation(disk.archive));
    disk.Close();
}

TEST(ExeArchive, GenerationsWrapPastZero) {
    EXPECT_EQ(1u, ExeArchiveNextGeneration(0xFFFFFFFF));
    EXPECT_EQ(8u, ExeArchiveNextGeneration(7));
    EXPECT_TRUE(ExeArchiveGenerationIsNewer(1, 0xFFFFFFFF));
    EXPECT_FALSE(ExeArchiveGenerationIsNewer(0xFFFFFFFF, 1));
    EXPECT_TRUE(ExeArchiveGenerationIsNewer(9, 7));
    EXPECT_FALSE(ExeArchiveGenerationIsNewer(7, 7));
}

TEST(ExeArchive, TablePlaceAndHead) {
    static const struct { uint64_t size; bool valid; } kSizes[] = {
        {384, true}, {360, false}, {385, false}, {408, true}, {400, false}, {0, false},
    };
    for (const auto& c : kSizes) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.valid, ExeArchiveCheckMftPlace(512, c.size, 4096));
    }
    EXPECT_FALSE(ExeArchiveCheckMftPlace(4096 - 383, 384, 4096));  // past the end

    // A 16-entry table with no files is valid; entry 3 does not enter its CRC.
    ImageBuilder b;
    b.Finish(0, 512);
    uint64_t used = 0;
    EXPECT_TRUE(ExeArchiveCheckMft(b.entries.data(), 16, 512, 512, b.image.size(), &used, nullptr, nullptr));
    EXPECT_EQ(1024u, used);
    uint32_t crc = ExeArchiveMftCrc(b.entries.data(), 16);
    b.entries[3].offset = 99, b.entries[3].size = 7, b.entries[3].crc = 1;
    EXPECT_EQ(crc, ExeArchiveMftCrc(b.entries.data(), 16));
    b.entries[5].stream = 1;
    EXPECT_NE(crc, ExeArchiveMftCrc(b.entries.data(), 16));
}

// Builds the table with the given file entries (index 16 up), then checks it.
static bool CheckTable(const std::vector<MftEntry>& files, uint64_t fileLength = 512 * 64) {
    ImageBuilder b;
    for (const auto& e : files)
        b.entries.push_back(e);
    b.Finish(0, 512 * 40);
    uint64_t used;
    return ExeArchiveCheckMft(b.entries.data(), uint32_t(b.entries.size()), 512 * 40, 512, fileLength, &used,
                              nullptr, nullptr);
}

TEST(ExeArchive, TableExtentsAndChains) {
    const uint8_t H = kEntryInUse | kEntryHead, M = kEntryInUse;
    static const struct {
        const char* what;
        std::vector<MftEntry> files;
        bool valid;
    } kCases[] = {
        {"two 100-byte entries at 512 and 1024", {{512, 100, 0, H, 0, 0, 0}, {1024, 100, 0, H, 0, 0, 0}}, true},
        {"600 bytes at 512 own up to 1536", {{512, 600, 0, H, 0, 0, 0}, {1024, 100, 0, H, 0, 0, 0}}, false},
        {"offset not block-aligned", {{600, 100, 0, H, 0, 0, 0}}, false},
        {"past the file end", {{512 * 63, 600, 0, H, 0, 0, 0}}, false},
        {"size 0 at offset 0 owns nothing", {{0, 0, 0, H, 0, 0, 0}, {512, 1, 0, H, 0, 0, 0}}, true},
        {"inside the header's block", {{0, 1, 0, H, 0, 0, 0}}, false},
        {"trailer longer than the bytes", {{512, 4, 8, H, 0, 0, 0}}, false},
        {"chain head, 17, 18", {{512, 1, 0, H, 0, 17, 0}, {1024, 1, 0, M, 1, 18, 0}, {1536, 1, 0, M, 2, 0, 0}}, true},
        {"last link back to the second", {{512, 1, 0, H, 0, 17, 0}, {1024, 1, 0, M, 1, 18, 0}, {1536, 1, 0, M, 2, 17, 0}}, false},
        {"members in a circle without head", {{512, 1, 0, M, 0, 17, 0}, {1024, 1, 0, M, 1, 16, 0}}, false},
        {"link to a reserved entry", {{512, 1, 0, H, 0, 3, 0}}, false},
        {"link past the table", {{512, 1, 0, H, 0, 99, 0}}, false},
        {"link to a free entry", {{512, 1, 0, H, 0, 17, 0}, {0, 0, 0, 0, 0, 0, 0}}, false},
        {"member no chain reaches", {{512, 1, 0, H, 0, 0, 0}, {1024, 1, 0, M, 1, 0, 0}}, false},
        {"stream twice in a chain", {{512, 1, 0, H, 4, 17, 0}, {1024, 1, 0, M, 4, 0, 0}}, false},
        {"free entry not zero", {{512, 1, 0, 0, 0, 0, 0}}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // CRCs of stored bytes are not the table's concern.
        EXPECT_EQ(c.valid, CheckTable(c.files));
    }
}

TEST(ExeArchive, AttributeTrailers) {
    auto rec = [](uint16_t size, uint16_t type, uint32_t value, uint32_t payload) {
        Bytes b(4 + payload, 0);
        memcpy(b.data(), &size, 2);
        memcpy(b.data() + 2, &type, 2);
        memcpy(b.data() + 4, &value, std::min<uint32_t>(payload, 4));
        return b;
    };
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    static const uint32_t kBad = 0xFFFFFFFF;
    const struct {
        const char* what;
        Bytes trailer;
        uint32_t length;  // kBad: corrupt
    } kCases[] = {
        {"none", {}, 0},
        {"uncompressed length 5000", rec(8, 0x8001, 5000, 4), 5000},
        {"length 0 is raw", rec(8, 0x8001, 0, 4), 0},
        {"type 0x8002", rec(8, 0x8002, 1, 4), kBad},
        {"skipped type 5 then 0x8001", cat(rec(6, 0x0005, 0xFFFF, 2), rec(8, 0x8001, 77, 4)), 77},
        {"0x8001 of size 6", rec(6, 0x8001, 1, 2), kBad},
        {"record of size 0 below 0x8000", rec(0, 0x0005, 0, 0), kBad},
        {"record of size 2", cat(rec(2, 0x0005, 0, 0), Bytes(2, 0)), kBad},
        {"record runs past the end", rec(12, 0x0005, 0, 4), kBad},
        {"two bytes left over", cat(rec(8, 0x8001, 9, 4), Bytes(2, 0)), kBad},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        uint32_t length = 123;
        bool ok = ExeArchiveParseTrailer(c.trailer.data(), uint32_t(c.trailer.size()), &length);
        EXPECT_EQ(c.length != kBad, ok);
        if (ok) {
            EXPECT_EQ(c.length, length);
        }
    }
}

// ---- Allocator ----

TEST(ExeArchive, AllocatorBestFit) {
    ArchiveBlockAllocator alloc;
    ExeArchiveAllocInit(&alloc, 512);
    alloc.usedEnd = 8192;
    for (FreeRange r : {FreeRange{4096, 1024}, FreeRange{2048, 1024}, FreeRange{512, 1536}}) {
        BTreeInsert(&alloc.bySize, &r);
        BTreeInsert(&alloc.byOffset, &r);
    }
    EXPECT_EQ(2048u, ExeArchiveAllocTake(&alloc, 700));
    EXPECT_EQ(4096u, ExeArchiveAllocTake(&alloc, 300));
    EXPECT_EQ(512u, ExeArchiveAllocTake(&alloc, 1100));
    EXPECT_EQ(4608u, ExeArchiveAllocTake(&alloc, 1));  // the 512 bytes left at 4608
    EXPECT_EQ(8192u, ExeArchiveAllocTake(&alloc, 1));  // nothing free: the used end grows
    EXPECT_EQ(8704u, alloc.usedEnd);
    ExeArchiveAllocDestroy(&alloc);
}

TEST(ExeArchive, AllocatorReusesOnlyAfterACommit) {
    ArchiveBlockAllocator alloc;
    ExeArchiveAllocInit(&alloc, 512);
    EXPECT_EQ(0u, ExeArchiveAllocTake(&alloc, 100));
    EXPECT_EQ(512u, ExeArchiveAllocTake(&alloc, 100));
    EXPECT_EQ(1024u, ExeArchiveAllocTake(&alloc, 100));
    ExeArchiveAllocFree(&alloc, 0, 100);
    EXPECT_EQ(1536u, ExeArchiveAllocTake(&alloc, 1));  // freed, not committed
    ExeArchiveAllocBeginCommit(&alloc);
    ExeArchiveAllocFree(&alloc, 512, 100);              // freed while the commit runs
    EXPECT_EQ(2048u, ExeArchiveAllocTake(&alloc, 1));
    ExeArchiveAllocEndCommit(&alloc);
    EXPECT_EQ(0u, ExeArchiveAllocTake(&alloc, 1));      // the first free is reusable now
    EXPECT_EQ(2560u, ExeArchiveAllocTake(&alloc, 1));   // the second waits for the next commit
    ExeArchiveAllocBeginCommit(&alloc);
    ExeArchiveAllocEndCommit(&alloc);
    EXPECT_EQ(512u, ExeArchiveAllocTake(&alloc, 1));

    // Freeing the range at the used end lowers it, and again past the
    // highest free range that then ends there.
    ExeArchiveAllocFree(&alloc, 2048, 1);
    ExeArchiveAllocFree(&alloc, 2560, 1);
    ExeArchiveAllocBeginCommit(&alloc);
    ExeArchiveAllocEndCommit(&alloc);
    EXPECT_EQ(2048u, alloc.usedEnd);
    EXPECT_EQ(0u, ExeArchiveAllocFreeRangeCount(&alloc));
    ExeArchiveAllocFree(&alloc, 1024, 1);
    ExeArchiveAllocFree(&alloc, 1536, 1);
    ExeArchiveAllocBeginCommit(&alloc);
    ExeArchiveAllocEndCommit(&alloc);
    EXPECT_EQ(1024u, alloc.usedEnd);
    ExeArchiveAllocDestroy(&alloc);
}

TEST(ExeArchiveDeathTest, AllocatorDoubleFree) {
    EXPECT_EXIT(
        {
            ArchiveBlockAllocator alloc;
            ExeArchiveAllocInit(&alloc, 512);
            ExeArchiveAllocTake(&alloc, 512);
            ExeArchiveAllocTake(&alloc, 512);
            ExeArchiveAllocTake(&alloc, 512);
            ExeArchiveAllocFree(&alloc, 512, 512);
            ExeArchiveAllocFree(&alloc, 512, 512);
            ExeArchiveAllocBeginCommit(&alloc);
            ExeArchiveAllocEndCommit(&alloc);
        },
        testing::ExitedWithCode(1), "/ExeArchiveAlloc\\.cpp\\(\\d+\\)");
}

// ---- Tables and operations ----

namespace {
struct Archive : testing::Test {
    FakeDisk disk;
    ExeArchiveObject* a = nullptr;
    void SetUp() override {
        a = disk.Open(true);
        ASSERT_TRUE(a);
        disk.Pump();
    }
    void TearDown() override {
        if (disk.archive)
            disk.Close();
    }
    ExeArchiveState State() {
        ExeArchiveState s;
        ExeArchiveGetState(a, &s);
        return s;
    }
    void Reopen(bool writable = true) {
        disk.Close();
        a = disk.Open(writable, false);
        ASSERT_TRUE(a);
    }
};
}  // namespace

TEST_F(Archive, CreatedLayout) {
    // The first commit: an empty directory, a 16-entry table of generation 1
    // in the block after the header, then the header's place and flags.
    ExeArchiveState s = State();
    EXPECT_EQ(1u, s.generation);
    EXPECT_EQ(512u, s.mftOffset);
    EXPECT_EQ(384u, s.mftSize);
    EXPECT_EQ(0u, s.headerFlags);
    ArchiveHeader h;
    memcpy(&h, disk.image.data(), 32);
    EXPECT_EQ(kHeaderMagic, h.magic);
    EXPECT_EQ(512u, h.blockSize);
    EXPECT_EQ(CrcCompute(0, disk.image.data(), 12), h.headerCrc);
    EXPECT_EQ(512u, h.mftOffset);
    EXPECT_EQ(384u, h.mftSize);
    EXPECT_EQ(0u, h.flags);
    Reopen(false);
    EXPECT_EQ(1u, Generation(a));
    EXPECT_TRUE(Read(a).empty());
}

TEST_F(Archive, StreamsChainsAliasesAndDirectory) {
    Bytes b0 = Pattern(1, 100), b1 = Pattern(2, 700), b2 = Pattern(3, 5);
    uint32_t head = Write(a, 7, 0, b0);
    uint32_t e1 = Write(a, 7, 1, b1);
    uint32_t e2 = Write(a, 7, 2, b2, 4);
    EXPECT_EQ(head, ExeArchiveFind(a, 7, 0));
    EXPECT_EQ(0u, ExeArchiveFind(a, 7, 3));
    EXPECT_EQ(0u, ExeArchiveFind(a, 8, 0));
    uint32_t size, trailer;
    EXPECT_EQ(e2, ExeArchiveGetInfo(a, 7, 2, &size, &trailer));
    EXPECT_EQ(5u, size);
    EXPECT_EQ(4u, trailer);
    // A new chain entry goes right after the head: head(0), 2, 1.
    Array<ExeArchiveStreamRecord> records;
    ExeArchiveEnumerate(a, &records);
    ASSERT_EQ(3u, records.Count());
    EXPECT_EQ(0, records[0].stream);
    EXPECT_EQ(2, records[1].stream);
    EXPECT_EQ(1, records[2].stream);
    EXPECT_EQ(9u, records[1].byteCount);  // stored size plus trailer length
    EXPECT_EQ(e1, ExeArchiveFind(a, 7, 1));

    // Size 0: an entry at offset 0 with CRC 0, nothing written.
    size_t before = disk.record.size();
    disk.Pump();
    uint32_t empty = Write(a, 9, 0, Bytes());
    EXPECT_NE(0u, empty);
    for (size_t i = before; i < disk.record.size(); ++i)
        EXPECT_FALSE(disk.record[i].kind == 3 && disk.record[i].offset >= 1024 && disk.record[i].bytes.empty());
    Bytes got;
    uint32_t crc = 1;
    EXPECT_TRUE(ExeArchiveRead(a, empty, &got, &crc));
    EXPECT_EQ(0u, crc);
    EXPECT_TRUE(got.empty());

    // Aliases share content; the range is the lowest and highest id.
    EXPECT_FALSE(ExeArchiveAlias(a, 20, 21));
    EXPECT_TRUE(ExeArchiveAlias(a, 3, 7));
    EXPECT_TRUE(ExeArchiveAlias(a, 0x90000000, 7));
    EXPECT_EQ(e1, ExeArchiveFind(a, 3, 1));
    uint32_t lo, hi;
    EXPECT_TRUE(ExeArchiveGetIdRange(a, 7, &lo, &hi));
    EXPECT_EQ(3u, lo);
    EXPECT_EQ(0x90000000u, hi);
    EXPECT_FALSE(ExeArchiveGetIdRange(a, 8, &lo, &hi));
    // Aliasing an id that named other content frees that content.
    EXPECT_TRUE(ExeArchiveAlias(a, 9, 7));
    EXPECT_EQ(head, ExeArchiveFind(a, 9, 0));
    // Deleting one of several ids keeps the content; the last one frees it.
    EXPECT_TRUE(ExeArchiveDelete(a, 7));
    EXPECT_FALSE(ExeArchiveDelete(a, 7));
    EXPECT_EQ(e1, ExeArchiveFind(a, 3, 1));
    disk.Pump();
    Reopen();
    Contents c = Read(a);
    EXPECT_EQ(b1, (c[{3, 1}]));
    EXPECT_EQ(b1, (c[{0x90000000, 1}]));
    EXPECT_NE(0u, ExeArchiveFind(a, 9, 0));
    EXPECT_TRUE(ExeArchiveDelete(a, 3));
    EXPECT_TRUE(ExeArchiveDelete(a, 9));
    EXPECT_TRUE(ExeArchiveDelete(a, 0x90000000));
    EXPECT_EQ(0u, ExeArchiveFind(a, 0x90000000, 0));
    disk.Pump();
    // Freeing the chain head(16), 18, 17: the head goes onto the free stack,
    // then each last entry shrinks the table by one.
    EXPECT_EQ(17u, State().entryCount);
    EXPECT_EQ(16u, Write(a, 30, 0, Pattern(1, 1)));
}

TEST_F(Archive, DirectorySlots) {
    for (uint32_t id = 1; id <= 3; ++id)
        Write(a, id, 0, Pattern(id, 10));
    EXPECT_EQ(3u, State().slotCount);
    ExeArchiveDelete(a, 3);  // the last slot: the array shrinks
    EXPECT_EQ(2u, State().slotCount);
    ExeArchiveDelete(a, 1);  // any other: a free slot that the next id takes
    EXPECT_EQ(2u, State().slotCount);
    Write(a, 4, 0, Pattern(4, 10));
    EXPECT_EQ(2u, State().slotCount);
    disk.Pump();
    Reopen(false);
    Contents c = Read(a);
    EXPECT_EQ(2u, c.size());
    EXPECT_EQ(Pattern(4, 10), (c[{4, 0}]));
    EXPECT_EQ(Pattern(2, 10), (c[{2, 0}]));
}

TEST_F(Archive, ManyIdsSurviveReopen) {
    ExeArchiveSetAutoCommit(a, false);
    for (uint32_t id = 1; id <= 3000; ++id)
        Write(a, id * 2654435761u | 1, uint8_t(id % 3), Pattern(id, id % 40));
    ExeArchiveSetAutoCommit(a, true);
    disk.Pump();
    Reopen(false);
    for (uint32_t id = 1; id <= 3000; ++id) {
        uint32_t size, trailer;
        ASSERT_NE(0u, ExeArchiveGetInfo(a, id * 2654435761u | 1, uint8_t(id % 3), &size, &trailer)) << id;
        EXPECT_EQ(id % 40, size);
    }
}

TEST_F(Archive, FreedRangeWaitsForTheNextCommit) {
    Write(a, 1, 0, Pattern(1, 1000));  // commits at once: state 1
    ASSERT_EQ(1u, State().commitState);
    uint64_t deleted = ExeArchiveFind(a, 1, 0) ? disk.record[disk.record.size() - 4].offset : 0;
    EXPECT_EQ(1024u, deleted);
    // Deleted while that commit runs: new streams go past the used end.
    ExeArchiveDelete(a, 1);
    ExeArchiveState before = State();
    for (uint32_t id = 2; id < 6; ++id) {
        Write(a, id, 0, Pattern(id, 1000));
        EXPECT_EQ(before.usedEnd + (id - 2) * 1024, disk.record.back().offset);
    }
    // The commit after it has completed: the range is free (merged with the
    // first table's block before it).
    disk.Pump();
    EXPECT_EQ(0u, State().commitState);
    Write(a, 9, 0, Pattern(9, 1536));
    EXPECT_EQ(512u, disk.record[disk.record.size() - 4].offset);
}

TEST_F(Archive, CommitWritesInOrder) {
    size_t start = disk.record.size();
    Write(a, 5, 0, Pattern(5, 600));
    disk.Pump();
    std::vector<std::tuple<uint32_t, uint64_t, uint32_t>> seen;  // kind, offset, size
    for (size_t i = start; i < disk.record.size(); ++i)
        seen.push_back({disk.record[i].kind, disk.record[i].offset, uint32_t(disk.record[i].bytes.size())});
    ExeArchiveState s = State();
    ASSERT_EQ(9u, seen.size());
    // Mark modified: header bytes 16 to 31, flags bit 0 set.
    EXPECT_EQ(std::make_tuple(3u, uint64_t(16), 16u), seen[0]);
    EXPECT_EQ(1u, disk.record[start].bytes[12]);
    EXPECT_EQ(3u, std::get<0>(seen[1]));  // the stream
    EXPECT_EQ(600u, std::get<2>(seen[1]));
    EXPECT_EQ(8u, std::get<2>(seen[2]));                                                         // directory
    EXPECT_EQ(std::make_tuple(3u, s.mftOffset, 17u * 24), seen[3]);                              // table
    EXPECT_EQ(0u, std::get<0>(seen[4]));                                                         // flush
    EXPECT_EQ(std::make_tuple(3u, uint64_t(16), 16u), seen[5]);  // header names the new table
    EXPECT_EQ(1u, disk.record[start + 5].bytes[12]);
    EXPECT_EQ(0u, std::get<0>(seen[6]));                         // flush
    EXPECT_EQ(2u, std::get<0>(seen[7]));                         // notify
    EXPECT_EQ(std::make_tuple(3u, uint64_t(16), 16u), seen[8]);  // nothing pending: bit 0 cleared
    EXPECT_EQ(0u, disk.record[start + 8].bytes[12]);
    EXPECT_EQ(0u, s.headerFlags);
    EXPECT_EQ(2u, s.generation);
}

static size_t CountKind(const FakeDisk& d, uint32_t kind, size_t from = 0) {
    size_t n = 0;
    for (size_t i = from; i < d.record.size(); ++i)
        n += d.record[i].kind == kind;
    return n;
}

TEST_F(Archive, AutoCommit) {
    ExeArchiveSetAutoCommit(a, false);  // nothing pending: no commit
    EXPECT_EQ(0u, State().commitState);
    size_t start = disk.record.size();
    for (uint32_t i = 0; i < 100; ++i)
        Write(a, 1 + i, 0, Pattern(i, 50));
    EXPECT_EQ(0u, CountKind(disk, 0, start));
    ExeArchiveSetAutoCommit(a, false);  // off again, yet it commits at once
    EXPECT_EQ(1u, CountKind(disk, 0, start));
    // Completion starts no new commit while auto-commit is off.
    Write(a, 500, 0, Pattern(9, 9));
    disk.Pump();
    EXPECT_EQ(2u, CountKind(disk, 0, start));
    EXPECT_TRUE(State().modified);
    EXPECT_EQ(1u, State().headerFlags & 1);
    ExeArchiveSetAutoCommit(a, true);
    disk.Pump();
    EXPECT_FALSE(State().modified);
    EXPECT_EQ(0u, State().headerFlags);

    // With auto-commit on, changes made while a commit runs make a second
    // commit right after it, with no header write clearing bit 0 between.
    start = disk.record.size();
    Write(a, 600, 0, Pattern(1, 10));
    Write(a, 601, 0, Pattern(2, 10));
    EXPECT_EQ(1u, State().commitState);
    disk.Pump();
    EXPECT_EQ(4u, CountKind(disk, 0, start));
    int cleared = 0;
    for (size_t i = start; i < disk.record.size(); ++i) {
        if (disk.record[i].kind == 3 && disk.record[i].offset == 16)
            cleared += disk.record[i].bytes[12] == 0;
    }
    EXPECT_EQ(1, cleared);
    EXPECT_EQ(0, disk.record.back().bytes[12]);
}

// A failed flush or write: no header after it, no further commit, and the
// disk reopens to the last committed state.
TEST_F(Archive, FailedFlushKeepsTheLastCommit) {
    Write(a, 1, 0, Pattern(1, 300));
    disk.Pump();
    Contents committed = Read(a);
    for (int failAt : {0, 1}) {
        SCOPED_TRACE(failAt);
        Bytes image = disk.image;
        FakeDisk d;
        d.image = image;
        ExeArchiveObject* b = d.Open(true, false);
        ASSERT_TRUE(b);
        d.failFlushAt = failAt;  // the tables' flush, or the header's
        Write(b, 2, 0, Pattern(2, 300));
        ExeArchiveDelete(b, 1);
        size_t before = d.record.size();
        d.Pump();
        ExeArchiveState s;
        ExeArchiveGetState(b, &s);
        EXPECT_TRUE(s.failed);
        EXPECT_EQ(0u, s.commitState);
        size_t headerWrites = 0;
        for (size_t i = before; i < d.record.size(); ++i)
            headerWrites += d.record[i].kind == 3 && d.record[i].offset == 16;
        EXPECT_EQ(failAt == 0 ? 0u : 1u, headerWrites);  // after the tables' flush failed, no header
        size_t flushes = CountKind(d, 0);
        Write(b, 3, 0, Pattern(3, 300));
        ExeArchiveSetAutoCommit(b, true);
        d.Pump();
        EXPECT_EQ(flushes, CountKind(d, 0));  // refused
        d.Close();
        // Whatever reached the disk, it opens to a complete state without repair.
        LogWatch log;
        ExeArchiveObject* c = d.Open(false, false);
        ASSERT_TRUE(c);
        EXPECT_EQ(0, log.Count(L"Repairing"));
        Contents got = Read(c);
        if (failAt == 0) {
            EXPECT_EQ(committed, got);
        }
        d.Close();
    }
    // A write that cannot be queued stops the commit before its flush.
    FakeDisk d;
    d.image = disk.image;
    ExeArchiveObject* b = d.Open(true, false);
    ASSERT_TRUE(b);
    d.refuseWriteAt = 1;  // the stream after the mark-modified header write
    Write(b, 9, 0, Pattern(9, 100));
    d.Pump();
    ExeArchiveState s;
    ExeArchiveGetState(b, &s);
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(0u, CountKind(d, 0));
    d.Close();
    ASSERT_TRUE(d.Open(false, false));
    EXPECT_EQ(committed, Read(d.archive));
    d.Close();
}

// ---- Open and repair ----

namespace {
struct ProgressLog {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    static void Proc(void* user, uint32_t step, uint32_t total) {
        static_cast<ProgressLog*>(user)->calls.push_back({step, total});
    }
};
}  // namespace

TEST(ExeArchiveOpen, ScanKeepsTheNewestTable) {
    static const struct {
        uint32_t first, second, expected;
    } kCases[] = {{9, 7, 9}, {7, 9, 9}, {0xFFFFFFFF, 1, 1}, {1, 0xFFFFFFFF, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.first);
        ImageBuilder b;
        uint32_t file = b.AddFile(5, 512 * 10, Pattern(5, 700));
        (void)file;
        b.generation = c.first;
        b.Finish(512 * 4, 512 * 2, false);
        b.generation = c.second;
        b.Finish(512 * 5, 512 * 6, false);
        // A decoy descriptor whose count x 24 wraps to 384 in 32 bits.
        MftDescriptor decoy{kMftMagic, 0x7FFFFFFF, 0, 536870928u, 0};
        memcpy(b.image.data() + 512 * 20, &decoy, sizeof(decoy));
        // The header names no table: the scan must find them.
        ArchiveHeader h{kHeaderMagic, 32, 512, 0, 0, 0, 0};
        h.headerCrc = CrcCompute(0, &h, 12);
        memcpy(b.image.data(), &h, 32);
        FakeDisk disk;
        disk.image = b.image;
        LogWatch log;
        ProgressLog progress;
        ASSERT_TRUE(disk.Open(false, false, ProgressLog::Proc, &progress));
        EXPECT_EQ(1, log.Count(L"Repairing corrupt archive"));
        EXPECT_EQ(c.expected, Generation(disk.archive));
        EXPECT_EQ(Pattern(5, 700), (Read(disk.archive)[{5, 0}]));
        // One scan step for the one megabyte, then ten verify steps.
        ASSERT_FALSE(progress.calls.empty());
        EXPECT_EQ(std::make_pair(0u, 11u), progress.calls.front());
        EXPECT_EQ(std::make_pair(11u, 11u), progress.calls.back());
        EXPECT_EQ(12u, progress.calls.size());
        disk.Close();
    }
}

TEST(ExeArchiveOpen, HeaderTableIsUsedWhenValid) {
    // A newer table lies in the file, but the header names a valid older one.
    ImageBuilder b;
    b.AddFile(5, 512 * 10, Pattern(5, 100));
    b.generation = 9;
    b.Finish(512 * 4, 512 * 6, false);
    b.generation = 7;
    b.AddFile(6, 512 * 12, Pattern(6, 100));
    b.Finish(512 * 5, 512 * 2, true);
    FakeDisk disk;
    disk.image = b.image;
    LogWatch log;
    ASSERT_TRUE(disk.Open(false, false));
    EXPECT_EQ(7u, Generation(disk.archive));
    EXPECT_EQ(0, log.Count(L"Repairing"));
    EXPECT_EQ(2u, Read(disk.archive).size());  // files 5 and 6
    disk.Close();
}

TEST(ExeArchiveOpen, EmptyAndHeaderlessFiles) {
    FakeDisk disk;  // 0 bytes
    EXPECT_EQ(nullptr, disk.Open(false, true));
    EXPECT_EQ(nullptr, disk.Open(true, false));
    ASSERT_TRUE(disk.Open(true, true));
    disk.Close();
    EXPECT_EQ(1024u, disk.image.size());  // cut to the used end
    // A valid header naming no table and nothing to find: the repair fails.
    ArchiveHeader h{kHeaderMagic, 32, 512, 0, 0, 0, 0};
    h.headerCrc = CrcCompute(0, &h, 12);
    disk.image.assign(2048, 0);
    memcpy(disk.image.data(), &h, 32);
    LogWatch log;
    EXPECT_EQ(nullptr, disk.Open(false, false));
    EXPECT_EQ(1, log.Count(L"Repairing corrupt archive"));
    ASSERT_TRUE(disk.Open(true, true));
    disk.Pump();
    EXPECT_EQ(1u, Generation(disk.archive));
    disk.Close();
}

TEST(ExeArchiveOpen, ReconcilesDirectoryAndTable) {
    ImageBuilder b;
    uint32_t kept = b.AddFile(5, 512 * 10, Pattern(5, 100));
    b.AddFile(0, 512 * 11, Pattern(6, 100));      // entry 17: a head no id names
    b.directory.push_back({8, 40});               // names an index past the table
    b.directory.push_back({9, 0x80000010});       // ignored: bit 31
    b.directory.push_back({10, kept});            // an alias
    b.Finish(512 * 4, 512 * 2);
    FakeDisk disk;
    disk.image = b.image;
    LogWatch log;
    ASSERT_TRUE(disk.Open(true, false));
    EXPECT_EQ(1, log.Count(L"Entry 40 exists in directory but not mft"));
    EXPECT_EQ(1, log.Count(L"Entry 17 exists in mft but not directory"));
    EXPECT_EQ(0, log.Count(L"Repairing"));
    EXPECT_EQ(0u, ExeArchiveFind(disk.archive, 8, 0));
    EXPECT_EQ(0u, ExeArchiveFind(disk.archive, 9, 0));
    EXPECT_EQ(kept, ExeArchiveFind(disk.archive, 10, 0));
    Write(disk.archive, 11, 0, Pattern(7, 10));
    disk.Close();
    ASSERT_TRUE(disk.Open(false, false));
    Contents c = Read(disk.archive);
    EXPECT_EQ(3u, c.size());  // 5 and its alias 10, and 11
    EXPECT_EQ(Pattern(5, 100), (c[{10, 0}]));
    disk.Close();
}

TEST(ExeArchiveOpen, RepairDropsADamagedFileWhole) {
    FakeDisk disk;
    ExeArchiveObject* a = disk.Open(true);
    ASSERT_TRUE(a);
    Write(a, 1, 0, Pattern(1, 2000));
    Write(a, 1, 1, Pattern(2, 300));
    Write(a, 2, 0, Pattern(3, 300));
    Write(a, 2, 4, Pattern(4, 40));
    ExeArchiveAlias(a, 3, 2);
    Write(a, 4, 0, Pattern(5, 10));
    disk.Pump();
    uint32_t size, trailer;
    uint32_t damaged = ExeArchiveGetInfo(a, 2, 4, &size, &trailer);
    ASSERT_NE(0u, damaged);
    ExeArchiveRequestRepair(a);
    disk.Pump();
    disk.Close();
    // Damage one byte of file 2's second stream.
    {
        ASSERT_TRUE(disk.Open(false, false));
        Bytes b;
        uint32_t crc;
        ExeArchiveRead(disk.archive, ExeArchiveFind(disk.archive, 2, 4), &b, &crc);
        disk.Close();
    }
    // Find the stream's bytes in the image by content and flip one.
    Bytes needle = Pattern(4, 40);
    auto at = std::search(disk.image.begin(), disk.image.end(), needle.begin(), needle.end());
    ASSERT_NE(disk.image.end(), at);
    at[7] ^= 0x40;
    LogWatch log;
    ProgressLog progress;
    ASSERT_TRUE(disk.Open(true, false, ProgressLog::Proc, &progress));
    EXPECT_EQ(1, log.Count(L"Repairing corrupt archive"));
    // Verification only: max(ceil(L / 1 MB), 10) steps and no scan.
    ASSERT_EQ(11u, progress.calls.size());
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(std::make_pair(i, 10u), progress.calls[i]);
    disk.Pump();
    disk.Close();
    ASSERT_TRUE(disk.Open(false, false));
    EXPECT_EQ(0u, ExeArchiveFind(disk.archive, 2, 0));
    EXPECT_EQ(0u, ExeArchiveFind(disk.archive, 3, 0));
    Contents c = Read(disk.archive);
    EXPECT_EQ(3u, c.size());
    EXPECT_EQ(Pattern(1, 2000), (c[{1, 0}]));
    EXPECT_EQ(Pattern(2, 300), (c[{1, 1}]));
    EXPECT_EQ(Pattern(5, 10), (c[{4, 0}]));
    ExeArchiveState s;
    ExeArchiveGetState(disk.archive, &s);
    EXPECT_EQ(0u, s.headerFlags);
    disk.Close();
}

// ---- Crash consistency ----

// Every cut point of a few commits, the mark-modified writes included,
// reopens to the state before or after the commit it interrupts: the image
// is the base plus every request before the cut, and also the base plus
// everything up to the last flush before the cut and only the last write
// after it (a disk that reordered the unflushed writes).
TEST(ExeArchiveCrash, EveryCutReopensBeforeOrAfter) {
    FakeDisk disk;
    ExeArchiveObject* a = disk.Open(true);
    ASSERT_TRUE(a);
    for (uint32_t id = 1; id <= 4; ++id)
        Write(a, id, 0, Pattern(id, 300 + id * 100));
    disk.Pump();
    disk.Close();
    const Bytes base = disk.image;
    ASSERT_TRUE(disk.Open(true, false));
    a = disk.archive;
    disk.record.clear();
    ExeArchiveSetAutoCommit(a, false);

    std::vector<Contents> states{Read(a)};
    std::vector<size_t> batchOf;  // per recorded request: the commit it belongs to
    auto batch = [&](auto&& changes) {
        changes();
        ExeArchiveSetAutoCommit(a, false);
        disk.Pump();
        batchOf.resize(disk.record.size(), states.size());
        states.push_back(Read(a));
    };
    batch([&] {
        Write(a, 10, 0, Pattern(10, 900));
        Write(a, 10, 1, Pattern(11, 100));
        Write(a, 10, 2, Bytes());
        ExeArchiveDelete(a, 2);
    });
    batch([&] {
        ExeArchiveAlias(a, 11, 10);
        Write(a, 1, 0, Pattern(12, 3000));  // replaces file 1's stream
        Write(a, 1, 5, Pattern(13, 50));
    });
    batch([&] {
        ExeArchiveDelete(a, 10);  // 11 keeps the content
        Write(a, 12, 0, Pattern(14, 700));
        ExeArchiveDelete(a, 3);
    });
    batch([&] { ExeArchiveAlias(a, 4, 1); });  // 4's old content goes
    ExeArchiveSetAutoCommit(a, true);
    disk.Pump();
    const auto record = disk.record;
    disk.Close();
    ASSERT_EQ(5u, states.size());
    // Four commits of nine or more requests each: the walk below is no
    // handful of trivial cuts.
    EXPECT_GE(record.size(), 36u);
    EXPECT_EQ(Pattern(12, 3000), (states[2][{1, 0}]));
    EXPECT_EQ(Pattern(13, 50), (states[4][{4, 5}]));
    EXPECT_EQ(0u, states[4].count({3, 0}));

    auto check = [&](const Bytes& image, size_t batchIndex, const char* model) {
        FakeDisk d;
        d.image = image;
        LogWatch log;
        ExeArchiveObject* b = d.Open(false, false);
        ASSERT_TRUE(b) << model;
        EXPECT_EQ(0, log.Count(L"Repairing")) << model;
        Contents got = Read(b);
        EXPECT_TRUE(got == states[batchIndex - 1] || got == states[batchIndex]) << model;
        d.Close();
    };
    size_t lastFlush = 0;  // requests before it are on the disk
    Bytes flushed = base;
    for (size_t cut = 0; cut <= record.size(); ++cut) {
        SCOPED_TRACE(cut);
        size_t batchIndex = cut < record.size() ? batchOf[cut] : states.size() - 1;
        FakeDisk all;
        all.image = base;
        for (size_t i = 0; i < cut; ++i) {
            if (record[i].kind == 3)
                all.Apply(record[i].offset, record[i].bytes.data(), uint32_t(record[i].bytes.size()));
        }
        check(all.image, batchIndex, "prefix");
        if (cut && record[cut - 1].kind == 3 && cut - 1 > lastFlush) {
            FakeDisk some;
            some.image = flushed;
            some.Apply(record[cut - 1].offset, record[cut - 1].bytes.data(), uint32_t(record[cut - 1].bytes.size()));
            check(some.image, batchIndex, "last write only");
        }
        if (cut < record.size() && record[cut].kind == 0) {
            lastFlush = cut;
            flushed = all.image;
        }
    }
}
