#pragma once
#include <cstdint>

// The bytes of the content archive file "Vt.dat". All integers are
// little-endian; every stored item starts on a block boundary and owns whole
// blocks. The file is outside input: every reader here checks and answers
// false, none asserts on what the file holds.
namespace ExeArchive {

constexpr uint32_t kHeaderMagic = 0x1A564233;  // "3BV" 0x1A
constexpr uint32_t kMftMagic = 0x1A74664D;     // "Mft" 0x1A
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kCreateBlockSize = 512;
constexpr uint32_t kMaxBlockSize = 0x10000;
constexpr uint32_t kEntrySize = 24;
constexpr uint32_t kFirstFileEntry = 16;       // entries 1 to 15 are reserved
constexpr uint32_t kEntryHeader = 1;
constexpr uint32_t kEntryDirectory = 2;
constexpr uint32_t kEntryMft = 3;

constexpr uint32_t kHeaderModifying = 1;       // header flags: modification in progress
constexpr uint32_t kHeaderRepair = 2;          // header flags: repair requested at the next open

constexpr uint8_t kEntryInUse = 1;
constexpr uint8_t kEntryHead = 2;

constexpr uint16_t kAttrUncompressedLength = 0x8001;

struct ArchiveHeader {
    uint32_t magic;
    uint32_t headerSize;
    uint32_t blockSize;
    uint32_t headerCrc;     // of bytes 0 to 11
    uint64_t mftOffset;     // bytes 16 to 31 are the only ones rewritten
    uint32_t mftSize;
    uint32_t flags;
};
static_assert(sizeof(ArchiveHeader) == 32);

struct MftDescriptor {
    uint32_t magic;
    uint32_t generation;
    uint32_t reserved;      // 0
    uint32_t entryCount;
    uint64_t reserved2;
};
static_assert(sizeof(MftDescriptor) == 24);

struct MftEntry {
    uint64_t offset;
    uint32_t size;          // trailer included
    uint16_t trailerLength;
    uint8_t flags;
    uint8_t stream;
    uint32_t next;
    uint32_t crc;
};
static_assert(sizeof(MftEntry) == 24);

struct DirectoryRecord {
    uint32_t fileId;        // 0: a free slot
    uint32_t head;          // MFT index; 0 or bit 31 set: ignored
};
static_assert(sizeof(DirectoryRecord) == 8);

struct StreamAttribute {
    uint16_t size;          // header included
    uint16_t type;
};
static_assert(sizeof(StreamAttribute) == 4);

// One stored item of a table, for the allocator's rebuild.
struct Extent {
    uint64_t offset;
    uint32_t size;
};

}  // namespace ExeArchive

// The header at offset 0 of a file of fileLength bytes: magic, header size
// of at least 32, block size a power of two up to 0x10000, header CRC.
bool ExeArchiveCheckHeader(const ExeArchive::ArchiveHeader& header, uint64_t fileLength);
uint32_t ExeArchiveHeaderCrc(const ExeArchive::ArchiveHeader& header);

// a is newer than b when their difference, read as signed, is positive.
bool ExeArchiveGenerationIsNewer(uint32_t a, uint32_t b);
// After 0xFFFFFFFF comes 1: a stored table never has generation 0.
uint32_t ExeArchiveNextGeneration(uint32_t generation);

// CRC-32 of every entry but entry 3, which holds the table's own place and CRC.
uint32_t ExeArchiveMftCrc(const ExeArchive::MftEntry* entries, uint32_t count);

// The first checks of a table at (offset, size), before anything is read:
// size a multiple of 24 with at least 16 entries, within the file.
bool ExeArchiveCheckMftPlace(uint64_t offset, uint64_t size, uint64_t fileLength);
// The checks on the first 16 entries: descriptor and entries 1 to 3.
bool ExeArchiveCheckMftHead(const ExeArchive::MftEntry* entries, uint64_t offset, uint32_t size);
// Every check of a whole table read from (offset, count x 24) of a file of
// fileLength bytes with the given block size: head, CRC, block alignment,
// chains (each non-head member reached from exactly one entry, no circle, no
// stream twice in a chain, free entries all zero) and extents that neither
// overlap as whole blocks nor run past the file. On success, *usedEnd is the
// block-rounded end of the last extent and, when extents is not null, it
// receives every extent sorted by offset (count entries at most; *extentCount
// is set).
bool ExeArchiveCheckMft(const ExeArchive::MftEntry* entries, uint32_t count, uint64_t offset, uint32_t blockSize,
                        uint64_t fileLength, uint64_t* usedEnd, ExeArchive::Extent* extents, uint32_t* extentCount);

// The directory bytes of entry 2 against an MFT of count entries: size a
// nonzero multiple of 8, trailer 0, CRC, and no usable file id twice.
bool ExeArchiveCheckDirectory(const ExeArchive::MftEntry& entry, const void* bytes, uint32_t entryCount);

// True when the record names a head that the directory uses.
inline bool ExeArchiveDirectoryRecordUsable(const ExeArchive::DirectoryRecord& record) {
    return record.fileId && record.head && !(record.head & 0x80000000u);
}

// The attribute trailer at the end of a stored stream. Records below type
// 0x8000 are skipped by their size; records shorter than their own 4-byte
// header are corrupt (a size of 0 could never be passed). A 0x8001 record of
// size 8 gives the uncompressed length (0: raw); any other type with bit 15
// set is corrupt, and so are records that do not end exactly at the end.
bool ExeArchiveParseTrailer(const void* trailer, uint32_t length, uint32_t* uncompressedLength);
