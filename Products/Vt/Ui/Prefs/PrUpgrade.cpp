#include "PrUpgradeLocal.h"
#include "EdError.h"
#include "Log.h"
#include "PrConst.h"

// Older layouts, little-endian, each after the u16 version. Up to account
// version 3 and character version 4 a record has no length: the tag is
// followed directly by its payload, so every reader below must know each
// payload's size, and a tag it does not know ends the step.
//
// Account: 1 'f' {u16 bits}, 'k' {u8 count, count x {u8 slot, u8 code}};
//          2 'f' {u16 mask, u16 values}, 'k';
//          3 'f' {u8 n, mask[n], values[n]}, 'k', 's' {u8 n, n UTF-16 units},
//            'w' {u8 n, mask[n], placement entries};
//          4 on: tag, u16 length, payload.
// Character: 2 u8 flags, then {slot, code} byte pairs to the end;
//            3 'f' {u16 bits}, 'k';
//            4 'f' {u16 mask, u16 values}, 'k', 'w' {u8 count, count x
//              {u8 window id, placement entry}};
//            5 on: tag, u16 length, payload.
// A placement entry: u8 stored flags, then a horizontal and a vertical pair,
// each 2 bytes when its compact bit is set (5 horizontal, 6 vertical), else 4.

namespace {

constexpr uint8_t kEntryShown = 0x01;
constexpr uint8_t kEntryCompactH = 0x20;
constexpr uint8_t kEntryCompactV = 0x40;

// Version 4 drops the shown bit that older records kept for the windows of
// these rows.
constexpr uint32_t kFirstReplacedWindow = 44;
constexpr uint32_t kLastReplacedWindow = 72;

const char* const kAccount = "PrUpgradeAccount";
const char* const kCharacter = "PrUpgradeCharacter";

// Reads within [at, end) only; every read reports whether the bytes were there.
struct CReader {
    const uint8_t* at;
    const uint8_t* end;

    bool Done() const { return at == end; }
    bool Take(uint32_t n, const uint8_t** bytes) {
        if (uint32_t(end - at) < n)
            return false;
        *bytes = at;
        at += n;
        return true;
    }
    bool U8(uint8_t* value) {
        const uint8_t* b;
        if (!Take(1, &b))
            return false;
        *value = b[0];
        return true;
    }
    bool U16(uint16_t* value) {
        const uint8_t* b;
        if (!Take(2, &b))
            return false;
        *value = uint16_t(b[0] | b[1] << 8);
        return true;
    }
};

void PutU8(Array<uint8_t>* out, uint32_t value) {
    out->Add(uint8_t(value));
}

void PutU16(Array<uint8_t>* out, uint32_t value) {
    PutU8(out, value & 0xFF);
    PutU8(out, value >> 8);
}

void PutBytes(Array<uint8_t>* out, const uint8_t* bytes, uint32_t n) {
    if (n)
        out->AddRange(bytes, n);
}

bool EndsEarly(const char* function, uint32_t version, uint8_t tag) {
    LogPrintfA(2, "%s(): a record '%c' of version %u ends early", function, tag, version);
    return false;
}

bool UnknownTag(const char* function, uint32_t version, uint8_t tag) {
    LogPrintfA(2, "%s(): version %u has no record tagged 0x%02x", function, version, tag);
    return false;
}

// Checks the version field and writes the next version's.
bool Begin(const char* function, uint32_t version, uint32_t size, const void* data, CReader* reader,
           Array<uint8_t>* out) {
    ASSERT(data || !size);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    *reader = {bytes, bytes + size};
    uint16_t field = 0;
    if (!reader->U16(&field) || field != version) {
        LogPrintfA(2, "%s(): a record of version %u was expected", function, version);
        return false;
    }
    PutU16(out, version + 1);
    return true;
}

// The older key record {u8 count, count pairs}: its bytes with the count.
bool TakeKeys(CReader* reader, const uint8_t** keys, uint32_t* length) {
    uint8_t count = 0;
    const uint8_t* pairs;
    *keys = reader->at;
    if (!reader->U8(&count) || !reader->Take(2u * count, &pairs))
        return false;
    *length = 1 + 2u * count;
    return true;
}

bool CopyKeys(CReader* reader, Array<uint8_t>* out) {
    const uint8_t* keys;
    uint32_t length = 0;
    if (!TakeKeys(reader, &keys, &length))
        return false;
    PutBytes(out, keys, length);
    return true;
}

// One placement entry: its bytes.
bool TakeEntry(CReader* reader, const uint8_t** entry, uint32_t* length) {
    const uint8_t* start = reader->at;
    uint8_t flags = 0;
    const uint8_t* pairs;
    if (!reader->U8(&flags))
        return false;
    uint32_t pairBytes = ((flags & kEntryCompactH) ? 2 : 4) + ((flags & kEntryCompactV) ? 2 : 4);
    if (!reader->Take(pairBytes, &pairs))
        return false;
    *entry = start;
    *length = uint32_t(reader->at - start);
    return true;
}

int32_t StepA1(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    CReader reader;
    if (!Begin(kAccount, 1, size, data, &reader, out))
        return 0;
    while (!reader.Done()) {
        uint8_t tag = 0;
        reader.U8(&tag);
        if (tag == 'f') {
            uint16_t bits = 0;
            if (!reader.U16(&bits))
                return EndsEarly(kAccount, 1, tag);
            // Flag ids 3, 4 and 5 keep their bits; id 6 was stored the other
            // way round.
            PutU8(out, 'f');
            PutU16(out, 0x0078);
            PutU16(out, (~bits & 0x40) | (bits & 0x38));
        } else if (tag == 'k') {
            PutU8(out, 'k');
            if (!CopyKeys(&reader, out))
                return EndsEarly(kAccount, 1, tag);
        } else {
            return UnknownTag(kAccount, 1, tag);
        }
    }
    return 1;
}

int32_t StepA2(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    CReader reader;
    if (!Begin(kAccount, 2, size, data, &reader, out))
        return 0;
    while (!reader.Done()) {
        uint8_t tag = 0;
        reader.U8(&tag);
        if (tag == 'f') {
            uint16_t mask = 0;
            uint16_t values = 0;
            if (!reader.U16(&mask) || !reader.U16(&values))
                return EndsEarly(kAccount, 2, tag);
            PutU8(out, 'f');
            PutU8(out, 2);
            PutU16(out, mask);
            PutU16(out, values);
        } else if (tag == 'k') {
            PutU8(out, 'k');
            if (!CopyKeys(&reader, out))
                return EndsEarly(kAccount, 2, tag);
        } else {
            return UnknownTag(kAccount, 2, tag);
        }
    }
    return 1;
}

// The 'w' payload of version 3: n, the bit set of window ids, then one
// entry per id in ascending order.
bool CopyWindows(CReader* reader, Array<uint8_t>* out) {
    uint8_t n = 0;
    const uint8_t* mask;
    if (!reader->U8(&n) || !reader->Take(n, &mask))
        return false;
    PutU8(out, n);
    PutBytes(out, mask, n);
    for (uint32_t id = 0; id < 8u * n; ++id) {
        if (!(mask[id / 8] & (1u << (id % 8))))
            continue;
        const uint8_t* entry;
        uint32_t length = 0;
        if (!TakeEntry(reader, &entry, &length))
            return false;
        uint32_t at = out->Count();
        PutBytes(out, entry, length);
        uint32_t row = 0;
        if (PrConstWindowById(id, &row, nullptr) && row >= kFirstReplacedWindow && row <= kLastReplacedWindow)
            (*out)[at] &= uint8_t(~kEntryShown);
    }
    return true;
}

int32_t StepA3(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    CReader reader;
    if (!Begin(kAccount, 3, size, data, &reader, out))
        return 0;
    while (!reader.Done()) {
        uint8_t tag = 0;
        reader.U8(&tag);
        PutU8(out, tag);
        uint32_t lengthAt = out->Count();
        PutU16(out, 0);
        bool complete = false;
        if (tag == 'f') {
            uint8_t n = 0;
            const uint8_t* sets;
            complete = reader.U8(&n) && reader.Take(2u * n, &sets);
            if (complete) {
                PutU8(out, n);
                PutBytes(out, sets, 2u * n);
            }
        } else if (tag == 'k') {
            complete = CopyKeys(&reader, out);
        } else if (tag == 's') {
            uint8_t n = 0;
            const uint8_t* units;
            complete = reader.U8(&n) && reader.Take(2u * n, &units);
            if (complete) {
                PutU8(out, n);
                PutBytes(out, units, 2u * n);
            }
        } else if (tag == 'w') {
            complete = CopyWindows(&reader, out);
        } else {
            return UnknownTag(kAccount, 3, tag);
        }
        if (!complete)
            return EndsEarly(kAccount, 3, tag);
        // No payload of version 3 comes near 64 KB: a window set of 255
        // bytes holds at most 2,040 entries of at most 9 bytes.
        uint32_t length = out->Count() - lengthAt - 2;
        ASSERT(length <= 0xFFFF);
        (*out)[lengthAt] = uint8_t(length);
        (*out)[lengthAt + 1] = uint8_t(length >> 8);
    }
    return 1;
}

// From version 4 on the layout stayed; the later versions only mark
// windows whose layout changed, which the reader resets by version.
template <uint32_t From>
int32_t StepBump(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    CReader reader;
    if (!Begin(kAccount, From, size, data, &reader, out))
        return 0;
    PutBytes(out, reader.at, uint32_t(reader.end - reader.at));
    return 1;
}

int32_t StepC2(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    CReader reader;
    if (!Begin(kCharacter, 2, size, data, &reader, out))
        return 0;
    uint8_t flags = 0;
    if (!reader.U8(&flags))
        return EndsEarly(kCharacter, 2, 'f');
    // The byte's bits 0-2 are bits 3-5 of the later flag sets.
    PutU8(out, 'f');
    PutU16(out, (flags & 0x07) << 3);
    // Pairs run to the end; a byte left over is no pair.
    uint32_t count = uint32_t(reader.end - reader.at) / 2;
    if (count > 0xFF) {
        LogPrintfA(2, "%s(): %u key pairs do not fit a record of version 3", kCharacter, count);
        return 0;
    }
    if (count) {
        PutU8(out, 'k');
        PutU8(out, count);
        PutBytes(out, reader.at, 2 * count);
    }
    return 1;
}

int32_t StepC3(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    CReader reader;
    if (!Begin(kCharacter, 3, size, data, &reader, out))
        return 0;
    while (!reader.Done()) {
        uint8_t tag = 0;
        reader.U8(&tag);
        if (tag == 'f') {
            uint16_t bits = 0;
            if (!reader.U16(&bits))
                return EndsEarly(kCharacter, 3, tag);
            // Every flag that was set is present, with the value 1; the
            // clear ones are absent and keep their defaults.
            PutU8(out, 'f');
            PutU16(out, bits);
            PutU16(out, bits);
        } else if (tag == 'k') {
            PutU8(out, 'k');
            if (!CopyKeys(&reader, out))
                return EndsEarly(kCharacter, 3, tag);
        } else {
            return UnknownTag(kCharacter, 3, tag);
        }
    }
    return 1;
}

int32_t StepC4(uint32_t size, const void* data, void*, Array<uint8_t>* out) {
    CReader reader;
    if (!Begin(kCharacter, 4, size, data, &reader, out))
        return 0;
    while (!reader.Done()) {
        uint8_t tag = 0;
        reader.U8(&tag);
        if (tag == 'f') {
            uint16_t mask = 0;
            uint16_t values = 0;
            if (!reader.U16(&mask) || !reader.U16(&values))
                return EndsEarly(kCharacter, 4, tag);
            PutU8(out, 'f');
            PutU16(out, 5);
            PutU8(out, 2);
            PutU16(out, mask);
            PutU16(out, values);
        } else if (tag == 'k') {
            // Key maps and window placements are no longer kept per
            // character: read past them.
            const uint8_t* keys;
            uint32_t length = 0;
            if (!TakeKeys(&reader, &keys, &length))
                return EndsEarly(kCharacter, 4, tag);
        } else if (tag == 'w') {
            uint8_t count = 0;
            if (!reader.U8(&count))
                return EndsEarly(kCharacter, 4, tag);
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t id = 0;
                const uint8_t* entry;
                uint32_t length = 0;
                if (!reader.U8(&id) || !TakeEntry(&reader, &entry, &length))
                    return EndsEarly(kCharacter, 4, tag);
            }
        } else {
            return UnknownTag(kCharacter, 4, tag);
        }
    }
    return 1;
}

}  // namespace

const DataUpgradeStep kPrAccountSteps[kPrAccountVersion] = {
    nullptr, StepA1, StepA2, StepA3, StepBump<4>, StepBump<5>, StepBump<6>, StepBump<7>,
};

const DataUpgradeStep kPrCharacterSteps[kPrCharacterVersion] = {
    nullptr, nullptr, StepC2, StepC3, StepC4,
};

uint32_t PrUpgradeAccount(uint32_t version, uint32_t size, const void* data, Array<uint8_t>* out) {
    return DataUpgradeRun(size, data, version, kPrAccountVersion, kPrAccountSteps, nullptr, out);
}

uint32_t PrUpgradeCharacter(uint32_t version, uint32_t size, const void* data, Array<uint8_t>* out) {
    return DataUpgradeRun(size, data, version, kPrCharacterVersion, kPrCharacterSteps, nullptr, out);
}
