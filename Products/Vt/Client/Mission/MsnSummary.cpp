/*
 * Converts character summary records between their packed little-endian bytes and CRecord.
 * MsnSummaryEncode always writes version 6. MsnSummaryDecode rejects versions above 6 and hands an
 * older record to DataUpgradeRun with kSteps, whose entry at index v is the step from version v to
 * v+1. Each step appends its result, zero-filled by Append, to the output array. The upgraded
 * bytes are then checked and unpacked in the same way as a version-6 record.
 */
#include "MsnSummary.h"
#include "DataUpgrade.h"
#include "EdError.h"
#include "Log.h"
#include "Str.h"

// Versions 4 to 6 share the header: version, W, X, Y, V1-V4 at 12, the
// packed word at 28, the entry count at 32 and a reserved word at 33.
// Version 3 has V1-V4 at 16, the count at 32 and no packed or reserved word.
enum : uint32_t {
    // Byte offsets into the header; the version itself takes bytes 0 and 1.
    kOffsetW = 2,
    kOffsetX = 4,
    kOffsetY = 8,
    kOffsetV = 12,
    kOffsetV3 = 16,
    kOffsetPacked = 28,
    kOffsetCount = 32,
    kOffsetReserved = 33,
    // Version 3 entries begin where later versions keep the reserved word.
    kOffsetEntries3 = 33,
};

// Little-endian, built from the highest byte down. For example, bytes 0x34 0x12 with width 2 give
// 0x1234.
static uint32_t Read(const uint8_t* bytes, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = width; i--;)
        value = value << 8 | bytes[i];
    return value;
}

static void Write(uint8_t* bytes, uint32_t width, uint32_t value) {
    for (uint32_t i = 0; i < width; ++i, value >>= 8)
        bytes[i] = uint8_t(value);
}

// Zeroing matters: bytes that no step writes, such as the reserved word and the new c byte of each
// entry, come out as 0.
static uint8_t* Append(Array<uint8_t>* out, uint32_t size) {
    uint8_t* bytes = out->Grow(size);
    MemZero(bytes, size);
    return bytes;
}

// Every step is handed what the account service sent: it checks that the
// header and the entries it reads are there before reading them. A failed
// step is logged once, by MsnSummaryDecode.
static bool HasEntries(uint32_t size, const uint8_t* in, uint32_t header, uint32_t entrySize) {
    // The size test comes first, so the count byte is only read once the header is known to be
    // there.
    return size >= header && size - header >= in[kOffsetCount] * entrySize;
}

static int32_t Upgrade3To4(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    auto* in = static_cast<const uint8_t*>(data);
    // The size test above 36 comes before reading the count byte. A count of 6 or more is refused,
    // since kEntryMax is 5.
    if (size <= 36 || in[kOffsetCount] >= 6 || !HasEntries(size, in, kOffsetEntries3, 4))
        return 0;
    uint32_t n = in[kOffsetCount];
    uint8_t* o = Append(out, MsnSummary::kHeaderSize + 4 * n);
    Write(o, 2, 4);
    MemCopy(o + kOffsetW, in + kOffsetW, kOffsetV - kOffsetW);
    MemCopy(o + kOffsetV, in + kOffsetV3, 16);
    // The new packed word carries only p, set from bits 20-23 of Y: 2 for the values 7 and 8,
    // otherwise 1. The other packed fields stay 0.
    uint32_t yKind = Read(in + kOffsetY, 4) >> 20 & 0xF;
    Write(o + kOffsetPacked, 4, yKind == 7 || yKind == 8 ? 2 : 1);
    o[kOffsetCount] = uint8_t(n);
    MemCopy(o + MsnSummary::kHeaderSize, in + kOffsetEntries3, 4 * n);
    return 1;
}

static int32_t Upgrade4To5(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    auto* in = static_cast<const uint8_t*>(data);
    if (!HasEntries(size, in, MsnSummary::kHeaderSize, 4))
        return 0;
    uint32_t n = in[kOffsetCount];
    uint8_t* o = Append(out, MsnSummary::kHeaderSize + 4 * n);
    MemCopy(o, in, MsnSummary::kHeaderSize + 4 * n);
    Write(o, 2, 5);
    // Bits 0-13 keep p, q, r and s, and bit 14 sets t to 1 for every upgraded version-4 record.
    uint32_t packed = Read(in + kOffsetPacked, 4) & 0x3FFF;  // P to S
    Write(o + kOffsetPacked, 4, packed | 1u << 14);
    return 1;
}

static int32_t Upgrade5To6(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    auto* in = static_cast<const uint8_t*>(data);
    if (!HasEntries(size, in, MsnSummary::kHeaderSize, 4))
        return 0;
    uint32_t n = in[kOffsetCount];
    // Only the output uses 5-byte entries; the input is checked and read at 4 bytes per entry.
    uint8_t* o = Append(out, MsnSummary::kHeaderSize + MsnSummary::kEntrySize * n);
    MemCopy(o, in, MsnSummary::kHeaderSize);
    Write(o, 2, 6);
    Write(o + kOffsetPacked, 4, Read(in + kOffsetPacked, 4) & 0x7FFF);  // P to T
    for (uint32_t i = 0; i < n; ++i)
        MemCopy(o + MsnSummary::kHeaderSize + 5 * i, in + MsnSummary::kHeaderSize + 4 * i, 4);  // c = 0
    return 1;
}

// Entries 0 to 2 are null, so no step leads up from versions below 3.
static const DataUpgradeStep kSteps[MsnSummary::kVersion] = {
    nullptr, nullptr, nullptr, Upgrade3To4, Upgrade4To5, Upgrade5To6,
};

void MsnSummaryEncode(const MsnSummary::CRecord* record, Array<uint8_t>* out) {
    // The entry count must fit both the single count byte and the five-slot arrays.
    ASSERT(record && out && record->n <= MsnSummary::kEntryMax);
    uint8_t* o = Append(out, MsnSummary::kHeaderSize + MsnSummary::kEntrySize * record->n);
    Write(o, 2, MsnSummary::kVersion);
    Write(o + kOffsetW, 2, record->w);
    Write(o + kOffsetX, 4, record->x);
    Write(o + kOffsetY, 4, record->y);
    for (uint32_t i = 0; i < 4; ++i)
        Write(o + kOffsetV + 4 * i, 4, record->v[i]);
    // Each field is masked to its width before it is shifted. For example, p=3, q=5, r=1, s=2 and
    // t=1 give 3+80+512+2048+16384 = 19027.
    Write(o + kOffsetPacked, 4,
          (record->p & 0xF) | (record->q & 0x1F) << 4 | (record->r & 1) << 9 | (record->s & 0xF) << 10 |
              (record->t & 1) << 14);
    o[kOffsetCount] = uint8_t(record->n);
    for (uint32_t i = 0; i < record->n; ++i) {
        uint8_t* e = o + MsnSummary::kHeaderSize + MsnSummary::kEntrySize * i;
        Write(e, 2, record->a[i]);
        Write(e + 2, 2, record->b[i]);
        e[4] = uint8_t(record->c[i]);
    }
}

bool MsnSummaryDecode(uint32_t size, const void* bytes, MsnSummary::CRecord* record, uint32_t* status) {
    ASSERT(record && (bytes || !size));
    // The record is cleared first, so every failure path leaves it zeroed.
    MemZero(record, sizeof *record);
    if (status)
        *status = 0;
    // Two bytes are needed to read the version; below that, status stays 0.
    if (size <= 1) {
        LogPrintfA(2, "MsnSummaryDecode(): a record of %u bytes", size);
        return false;
    }
    auto* in = static_cast<const uint8_t*>(bytes);
    uint32_t version = Read(in, 2);
    if (version > MsnSummary::kVersion) {
        LogPrintfA(2, "MsnSummaryDecode(): unknown version %u", version);
        return false;
    }
    Array<uint8_t> upgraded{256};
    if (version < MsnSummary::kVersion) {
        version = DataUpgradeRun(size, bytes, version, MsnSummary::kVersion, kSteps, nullptr, &upgraded);
        if (status)
            *status = version;
        // A step that refuses its input stops the run early, and the version reached is reported
        // through status.
        if (version != MsnSummary::kVersion) {
            LogPrintfA(2, "MsnSummaryDecode(): the record stops at version %u", version);
            return false;
        }
        in = upgraded.data;
        size = upgraded.count;
    } else if (status) {
        *status = version;
    }
    // This check also covers records already at version 6, which skipped the upgrade steps.
    if (size < MsnSummary::kHeaderSize || in[kOffsetCount] > MsnSummary::kEntryMax ||
        size - MsnSummary::kHeaderSize < in[kOffsetCount] * MsnSummary::kEntrySize) {
        LogPrintfA(2, "MsnSummaryDecode(): %u bytes do not hold the record", size);
        return false;
    }
    uint32_t packed = Read(in + kOffsetPacked, 4);
    // Fields are unpacked into a local record and copied out only on success.
    MsnSummary::CRecord r{};
    r.y = Read(in + kOffsetY, 4);
    r.p = packed & 0xF;
    for (uint32_t i = 0; i < 4; ++i)
        r.v[i] = Read(in + kOffsetV + 4 * i, 4);
    r.n = in[kOffsetCount];
    for (uint32_t i = 0; i < r.n; ++i) {
        const uint8_t* e = in + MsnSummary::kHeaderSize + MsnSummary::kEntrySize * i;
        r.a[i] = Read(e, 2);
        r.b[i] = Read(e + 2, 2);
        r.c[i] = e[4];
    }
    r.q = packed >> 4 & 0x1F;
    r.w = Read(in + kOffsetW, 2);
    r.x = Read(in + kOffsetX, 4);
    r.r = packed >> 9 & 1;
    r.s = packed >> 10 & 0xF;
    r.t = packed >> 14 & 1;
    *record = r;
    return true;
}
