/*
 * Checks and helpers for the archive's stored bytes: header, generations, table CRC, table checks,
 * directory check and trailer parsing. Open and repair use the table checks in increasing depth:
 * ExeArchiveCheckMftPlace before anything is read, ExeArchiveCheckMftHead on the first 16 entries,
 * then ExeArchiveCheckMft on the whole table. Each answers false on bad input rather than
 * asserting.
 */
#include "ExeArchiveFormat.h"
#include "Array.h"
#include "Crc.h"
#include <algorithm>
#include <cstring>

using namespace ExeArchive;

uint32_t ExeArchiveHeaderCrc(const ArchiveHeader& header) {
    // Covers magic, header size and block size only. The CRC field and the rewritten tail are
    // outside it.
    return CrcCompute(0, &header, 12);
}

bool ExeArchiveCheckHeader(const ArchiveHeader& header, uint64_t fileLength) {
    if (fileLength < kHeaderSize)
        return false;
    uint32_t block = header.blockSize;
    // block & (block - 1) is zero only for a power of two: 512 passes, while 768 gives 768 & 767 =
    // 512 and fails.
    return header.magic == kHeaderMagic && header.headerSize >= kHeaderSize && block && !(block & (block - 1)) &&
           block <= kMaxBlockSize && header.headerCrc == ExeArchiveHeaderCrc(header);
}

bool ExeArchiveGenerationIsNewer(uint32_t a, uint32_t b) {
    // Equal generations are not newer; a = 1, b = 0xFFFFFFFF gives a difference of 2, so 1 is
    // newer.
    return int32_t(a - b) > 0;
}

uint32_t ExeArchiveNextGeneration(uint32_t generation) {
    return generation == 0xffffffffu ? 1 : generation + 1;
}

uint32_t ExeArchiveMftCrc(const MftEntry* entries, uint32_t count) {
    // Two spans skip entry 3: entries 0 to 2, then entries 4 to count - 1. This needs count of at
    // least 4, which the table checks guarantee before calling.
    uint32_t crc = CrcCompute(0, entries, kEntryMft * kEntrySize);
    return CrcCompute(crc, entries + kEntryMft + 1, (count - kEntryMft - 1) * kEntrySize);
}

bool ExeArchiveCheckMftPlace(uint64_t offset, uint64_t size, uint64_t fileLength) {
    // offset is tested against the file before fileLength - offset is taken, so the subtraction
    // cannot wrap.
    return size % kEntrySize == 0 && size / kEntrySize >= kFirstFileEntry && size <= 0xffffffffu &&
           offset <= fileLength && size <= fileLength - offset;
}

static bool IsReserved(const MftEntry& e) {
    return e.trailerLength == 0 && e.flags == (kEntryInUse | kEntryHead) && e.stream == 0 && e.next == 0;
}

bool ExeArchiveCheckMftHead(const MftEntry* entries, uint64_t offset, uint32_t size) {
    MftDescriptor d;
    memcpy(&d, entries, sizeof(d));
    // The count is multiplied in 64 bits, so a huge entryCount cannot wrap around to match size.
    if (d.magic != kMftMagic || d.reserved != 0 || uint64_t(d.entryCount) * kEntrySize != size)
        return false;
    const MftEntry& header = entries[kEntryHeader];
    const MftEntry& table = entries[kEntryMft];
    return IsReserved(header) && IsReserved(entries[kEntryDirectory]) && IsReserved(table) && header.offset == 0 &&
           header.size == kHeaderSize && table.offset == offset && table.size == size;
}

static bool IsZero(const MftEntry& e) {
    return !e.offset && !e.size && !e.trailerLength && !e.flags && !e.stream && !e.next && !e.crc;
}

bool ExeArchiveCheckMft(const MftEntry* entries, uint32_t count, uint64_t offset, uint32_t blockSize,
                        uint64_t fileLength, uint64_t* usedEnd, Extent* extents, uint32_t* extentCount) {
    if (count < kFirstFileEntry || !ExeArchiveCheckMftHead(entries, offset, count * kEntrySize))
        return false;
    if (ExeArchiveMftCrc(entries, count) != entries[kEntryMft].crc)
        return false;
    for (uint32_t i = 1; i < count; ++i) {
        const MftEntry& e = entries[i];
        // From entry 1, so the reserved entries' places are checked as well; offset is bounded
        // before the subtraction.
        if (e.size && (e.offset % blockSize || e.offset > fileLength || e.size > fileLength - e.offset))
            return false;
        // Whole blocks of the largest size must still fit in 32 bits.
        if (e.trailerLength > e.size || e.size > 0xffff0000u)
            return false;
    }
    // Chains: freeing a chain walks it, so a member shared by two chains or a
    // link to a free entry would later corrupt the tables. Every member is
    // reached from exactly one entry, a head from none.
    Array<uint32_t> reached;
    reached.Make(count);
    memset(reached.Data(), 0, count * sizeof(uint32_t));
    for (uint32_t i = kFirstFileEntry; i < count; ++i) {
        const MftEntry& e = entries[i];
        if (!(e.flags & kEntryInUse)) {
            if (!IsZero(e))
                return false;
            continue;
        }
        if (e.flags & ~(kEntryInUse | kEntryHead))
            return false;
        if (e.next) {
            if (e.next < kFirstFileEntry || e.next >= count || e.next == i)
                return false;
            const MftEntry& n = entries[e.next];
            // reached[e.next]++ answers the count before this link, so a second predecessor, or a
            // link to a head or a free entry, is rejected.
            if (!(n.flags & kEntryInUse) || (n.flags & kEntryHead) || reached[e.next]++)
                return false;
        }
    }
    // With one predecessor each, chains cannot merge; what remains is a
    // circle of members with no head, which two cursors find.
    for (uint32_t i = kFirstFileEntry; i < count; ++i) {
        if (!(entries[i].flags & kEntryInUse))
            continue;
        if (!(entries[i].flags & kEntryHead) && !reached[i])
            return false;  // a member that no chain reaches
        // Fast moves two links and slow moves one; they can meet only inside a circle. A chain
        // that ends reaches next 0 and stops the loop.
        uint32_t slow = i, fast = i;
        for (;;) {
            fast = entries[fast].next;
            if (!fast)
                break;
            fast = entries[fast].next;
            if (!fast)
                break;
            slow = entries[slow].next;
            if (fast == slow)
                return false;
        }
        if (entries[i].flags & kEntryHead) {
            // A 256-bit set of the stream numbers seen in this chain; a repeat, or more than 256
            // links, fails.
            uint32_t seen[8] = {};
            for (uint32_t j = i, links = 0; j; j = entries[j].next, ++links) {
                uint32_t s = entries[j].stream;
                if (seen[s / 32] & (1u << (s % 32)) || links > 256)
                    return false;
                seen[s / 32] |= 1u << (s % 32);
            }
        }
    }
    // Extents in offset order, each owning whole blocks.
    Array<Extent> sorted;
    for (uint32_t i = 1; i < count; ++i) {
        if (entries[i].size)
            sorted.Add(Extent{entries[i].offset, entries[i].size});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Extent& a, const Extent& b) { return a.offset < b.offset; });
    uint64_t end = 0;
    for (const Extent& x : sorted) {
        if (x.offset < end)
            return false;
        // Ends are rounded up to whole blocks, so extents sharing a block fail. With 512-byte
        // blocks, an extent at 1024 of 100 bytes ends at 1536, and one starting at 1100 is
        // rejected.
        end = (x.offset + x.size + blockSize - 1) / blockSize * blockSize;
    }
    *usedEnd = end;
    if (extents) {
        // At most count - 1 extents exist, within the count that callers provide room for.
        memcpy(extents, sorted.Data(), sorted.Count() * sizeof(Extent));
        *extentCount = sorted.Count();
    }
    return true;
}

bool ExeArchiveCheckDirectory(const MftEntry& entry, const void* bytes, uint32_t entryCount) {
    (void)entryCount;
    if (entry.trailerLength || !entry.size || entry.size % sizeof(DirectoryRecord))
        return false;
    if (CrcCompute(0, bytes, entry.size) != entry.crc)
        return false;
    uint32_t n = entry.size / sizeof(DirectoryRecord);
    const DirectoryRecord* records = static_cast<const DirectoryRecord*>(bytes);
    Array<uint32_t> ids;
    for (uint32_t i = 0; i < n; ++i) {
        // Only usable records count; free or ignored slots may repeat an id.
        if (ExeArchiveDirectoryRecordUsable(records[i]))
            ids.Add(records[i].fileId);
    }
    // After sorting, equal ids are neighbours, so one pass finds any duplicate.
    std::sort(ids.begin(), ids.end());
    for (uint32_t i = 1; i < ids.Count(); ++i) {
        if (ids[i] == ids[i - 1])
            return false;
    }
    return true;
}

bool ExeArchiveParseTrailer(const void* trailer, uint32_t length, uint32_t* uncompressedLength) {
    const uint8_t* p = static_cast<const uint8_t*>(trailer);
    *uncompressedLength = 0;
    uint32_t at = 0;
    // Every record is at least 4 bytes long, so the walk always advances. A record running past
    // length fails, so true means the records end exactly at length.
    while (at < length) {
        if (length - at < sizeof(StreamAttribute))
            return false;
        StreamAttribute a;
        memcpy(&a, p + at, sizeof(a));
        if (a.size < sizeof(StreamAttribute) || a.size > length - at)
            return false;
        if (a.type == kAttrUncompressedLength) {
            if (a.size != 8)
                return false;
            // The length is the 4 bytes after the record's own header.
            memcpy(uncompressedLength, p + at + 4, 4);
        } else if (a.type & 0x8000) {
            return false;
        }
        at += a.size;
    }
    return true;
}
