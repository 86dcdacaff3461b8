/*
 * Turns the account and character stores into the tagged record blobs the servers keep, and
 * applies such blobs back; it also loads and saves the local rows in the profile's Prefs section.
 * PrWriteRecords writes a version, then the records f, K (account only), s, v and w, taken from
 * PrStoreGet and the PrConst table walks, and hands the bytes to the account or character service.
 * PrReadRecords refuses newer versions and runs older ones through PrUpgrade first. ReadAll then
 * passes each record to a reader, which applies values through the internal setters with notify
 * off, only to rows of the same store. PrLoadLocal and PrSaveLocal go by row name, not id.
 */
#include "BitIo.h"
#include "ConstKey.h"
#include "EdError.h"
#include "File.h"
#include "Handle.h"
#include "Log.h"
#include "Param.h"
#include "PrLocal.h"
#include "PrUpgrade.h"
#include "Profile.h"
#include "RtlMath.h"
#include "Str.h"
#include <cstring>

// Account and character blobs: a u16 version, then records {u8 tag, u16
// length, payload}, little-endian. Bit sets are a u8 byte count and that
// many bytes; bit i (bit i % 8 of byte i / 8) stands for the preference
// with id i.

namespace {

// The one profile section that every local row is read from and written to.
const wchar_t kSection[] = L"Prefs";
// Set by PrSetLocalPath and kept as the given pointer, not as a copy.
const wchar_t* s_localPath;  // null: the archive's file 3

// Stored flag bits of a placement entry, in the order of the placement's.
const uint32_t kEntryBits[][2] = {
    {0x01, kPrPlacementShown}, {0x02, kPrPlacementLeft}, {0x04, kPrPlacementBottom},
    {0x08, kPrPlacementRight}, {0x10, kPrPlacementTop},
};
// Entry bits beside the five flag bits, set when that axis's pair is stored in bytes rather than
// 16-bit words. kPrPlacementLayoutDefault has no entry bit, so a placement read back never carries
// it.
enum : uint32_t { kEntryCompactX = 0x20, kEntryCompactY = 0x40 };

// ---- writing

void PutU8(Array<uint8_t>* out, uint32_t value) { out->Add(uint8_t(value)); }

// Low byte first, like every u16 in the blob.
void PutU16(Array<uint8_t>* out, uint32_t value) {
    PutU8(out, value & 0xFF);
    PutU8(out, (value >> 8) & 0xFF);
}

// Sized in whole 32-bit words, enough for the highest id.
uint32_t SetBytesFor(uint32_t highestId) { return 4 * (highestId / 32 + 1); }

// Writes n, then n zeroed bytes with one bit set per id. Every id must be below 8 * n, which
// SetBytesFor of the highest id guarantees. The n <= 255 assert limits ids to 2015: 4 * (2015 / 32
// + 1) is 252. Example: ids 3 and 9 with n 4 write 04 08 02 00 00.
void PutBitSet(Array<uint8_t>* out, uint32_t n, const uint32_t* ids, uint32_t count) {
    ASSERT(n <= 255);
    PutU8(out, n);
    uint8_t* bytes = out->Grow(n);
    memset(bytes, 0, n);
    for (uint32_t i = 0; i < count; ++i)
        bytes[ids[i] / 8] |= uint8_t(1u << (ids[i] % 8));
}

// Writes the tag and a zero length that EndRecord patches. Returns the offset just after the
// length, where the payload starts.
uint32_t BeginRecord(Array<uint8_t>* out, uint8_t tag) {
    PutU8(out, tag);
    PutU16(out, 0);
    return out->Count();
}

// Patches the payload length, low byte first, into the two bytes before start; a payload over
// 65535 bytes asserts.
void EndRecord(Array<uint8_t>* out, uint32_t start) {
    uint32_t length = out->Count() - start;
    ASSERT(length <= 0xFFFF);
    (*out)[start - 2] = uint8_t(length);
    (*out)[start - 1] = uint8_t(length >> 8);
}

// Writes two sets of the same size. The first holds the ids of every flag row of the store, so a
// reader knows which flags the blob covers even when they are off; the second holds the ids of
// those that are set. A store without flag rows writes a single 0. Example: the character rows'
// highest id is 58, which gives 4 * (58 / 32 + 1) = 8 bytes per set.
void WriteFlags(Array<uint8_t>* out, uint32_t store) {
    const PrefStore* s = PrStoreGet();
    uint32_t ids[kPrFlagCount], values[kPrFlagCount], count = 0, valueCount = 0, highest = 0;
    PrFlagDef row;
    for (uint32_t i = 0; PrConstNextFlag(store, &i, &row); ++i) {
        ids[count++] = row.id;
        if (s->flags[i])
            values[valueCount++] = row.id;
        highest = row.id > highest ? row.id : highest;
    }
    if (!count) {
        PutU8(out, 0);
        return;
    }
    uint32_t n = SetBytesFor(highest);
    PutBitSet(out, n, ids, count);
    uint8_t* bytes = out->Grow(n);
    memset(bytes, 0, n);
    for (uint32_t i = 0; i < valueCount; ++i)
        bytes[values[i] / 8] |= uint8_t(1u << (values[i] % 8));
}

// Only the slots that differ from the default map.
void WriteKeys(Array<uint8_t>* out) {
    // Written as a u16 count, then a u16 slot and u16 code per pair; a map equal to the defaults
    // writes only a count of 0. Only the wide 'K' form is written; ReadKeys also accepts the
    // narrow 'k'.
    const uint32_t* map = PrStoreGet()->keyMap;
    const uint32_t* defaults = ConstKeyGetDefaultMap();
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < kPrKeyMapCount; ++slot)
        count += map[slot] != defaults[slot];
    PutU16(out, count);
    for (uint32_t slot = 0; slot < kPrKeyMapCount; ++slot) {
        if (map[slot] == defaults[slot])
            continue;
        ASSERT(map[slot] <= 0xFFFF);
        PutU16(out, slot);
        PutU16(out, map[slot]);
    }
}

// The length byte counts the terminator, so a string keeps at most 254
// characters here.
void WriteStrings(Array<uint8_t>* out, uint32_t store) {
    // No ids: one entry per string row of the store, in table order, so ReadStrings must walk the
    // same rows in the same order. Example: a 300-character text writes a length byte of 255, then
    // 254 units and a 0 unit.
    PrStringDef row;
    for (uint32_t i = 0; PrConstNextString(store, &i, &row); ++i) {
        const wchar_t* text = PrStoreGet()->strings[i];
        uint32_t length = StrLenW(text);
        if (length > 254)
            length = 254;
        PutU8(out, length + 1);
        for (uint32_t k = 0; k < length; ++k)
            PutU16(out, uint16_t(text[k]));
        PutU16(out, 0);
    }
}

// Sorts rows by id (insertion: at most a hundred rows), since the values
// follow their set in id order.
void SortById(uint32_t* ids, uint32_t* indexes, uint32_t count) {
    // Insertion sort that moves ids and indexes together, so each index stays with its id.
    for (uint32_t i = 1; i < count; ++i)
        for (uint32_t k = i; k > 0 && ids[k - 1] > ids[k]; --k) {
            uint32_t id = ids[k], index = indexes[k];
            ids[k] = ids[k - 1];
            indexes[k] = indexes[k - 1];
            ids[k - 1] = id;
            indexes[k - 1] = index;
        }
}

// The set of ids written, sorted with their indexes; false when it is
// empty, which a single 0 byte stands for and nothing follows.
bool PutIdSet(Array<uint8_t>* out, uint32_t* ids, uint32_t* indexes, uint32_t count) {
    if (!count) {
        PutU8(out, 0);
        return false;
    }
    SortById(ids, indexes, count);
    PutBitSet(out, SetBytesFor(ids[count - 1]), ids, count);
    return true;
}

// Values follow the id set in ascending id order, matching the order in which ReadNumbers walks
// the set bits. Each code comes from PrGetNumberCode, and ReadNumbers turns it back with
// PrNumberFromCode.
void WriteNumbers(Array<uint8_t>* out, uint32_t store) {
    uint32_t ids[kPrNumberCount], indexes[kPrNumberCount], count = 0;
    PrNumberDef row;
    for (uint32_t i = 0; PrConstNextNumber(store, &i, &row); ++i) {
        ids[count] = row.id;
        indexes[count++] = i;
    }
    if (!PutIdSet(out, ids, indexes, count))
        return;
    BitWriter writer;
    BitWriterConstruct(&writer);
    BitWriterInit(&writer, out);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = PrGetNumberCode(indexes[i]);
        // A 2-bit width w, then the code in 4 << w bits: under 8 takes 4 bits, under 128 takes 8,
        // under 32768 takes 16, and anything else 32. Example: codes 5, 100 and 70000 take 6, 10
        // and 34 bits, 50 bits in all.
        uint32_t w = code < 8 ? 0 : code < 128 ? 1 : code < 32768 ? 2 : 3;
        BitWriterWrite(&writer, 2, w);
        BitWriterWrite(&writer, 4u << w, code);
    }
    BitWriterFlush(&writer);
}

// Compact keeps each value's low byte, otherwise its low 16 bits; ReadPair reads a back as signed
// and b as unsigned.
void PutPair(Array<uint8_t>* out, int32_t a, int32_t b, bool compact) {
    if (compact) {
        PutU8(out, uint32_t(a) & 0xFF);
        PutU8(out, uint32_t(b) & 0xFF);
    } else {
        PutU16(out, uint32_t(a) & 0xFFFF);
        PutU16(out, uint32_t(b) & 0xFFFF);
    }
}

// A pair is one edge and the distance to the other, or for a centred axis
// the two edges' sum; a negative distance is stored as 0.
void MakePair(bool first, bool second, int32_t low, int32_t high, int32_t* a, int32_t* b) {
    // Example: with a left anchor, edges 10 and 110 give (10, 100); centred, edges -50 and 50 give
    // (-50, 0).
    if (first) {
        *a = low;
        *b = high - low;
    } else if (second) {
        *a = high;
        *b = low - high;
    } else {
        *a = low;
        *b = high + low;
    }
    // The test looks only at b's low 16 bits, the part that is stored.
    if (int16_t(*b) < 0)
        *b = 0;
}

// Compact when b is below 255 and a, taken as a signed 16-bit value, lies within -126..126, so
// both fit ReadPair's byte form. Example: (10, 100) takes 2 bytes; (200, 100) takes 4.
bool IsCompact(int32_t a, int32_t b) {
    int32_t signedA = int16_t(a);
    return uint16_t(b) < 255 && (signedA < 0 ? -signedA : signedA) < 127;
}

// A shown window at its form's layout is left out: the default says it all.
void WriteWindows(Array<uint8_t>* out, uint32_t store) {
    // Hidden windows and windows with a layout of their own are written as an entry byte and two
    // pairs, in sorted id order to match ReadWindows' walk. Each edge is rounded with MathRoundI
    // first.
    const PrefStore* s = PrStoreGet();
    uint32_t ids[kPrWindowCount], indexes[kPrWindowCount], count = 0;
    PrWindowDef row;
    for (uint32_t i = 0; PrConstNextWindow(store, &i, &row); ++i) {
        uint32_t flags = s->windows[i].flags;
        if ((flags & kPrPlacementShown) && (flags & kPrPlacementLayoutDefault))
            continue;
        ids[count] = row.id;
        indexes[count++] = i;
    }
    if (!PutIdSet(out, ids, indexes, count))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const PrWindowPlacement& p = s->windows[indexes[i]];
        int32_t left = MathRoundI(p.left), bottom = MathRoundI(p.bottom);
        int32_t right = MathRoundI(p.right), top = MathRoundI(p.top);
        int32_t ha, hb, va, vb;
        MakePair(p.flags & kPrPlacementLeft, p.flags & kPrPlacementRight, left, right, &ha, &hb);
        MakePair(p.flags & kPrPlacementBottom, p.flags & kPrPlacementTop, bottom, top, &va, &vb);
        uint32_t entry = 0;
        for (const auto& bits : kEntryBits)
            if (p.flags & bits[1])
                entry |= bits[0];
        bool compactX = IsCompact(ha, hb), compactY = IsCompact(va, vb);
        entry |= (compactX ? uint32_t(kEntryCompactX) : 0u) | (compactY ? uint32_t(kEntryCompactY) : 0u);
        PutU8(out, entry);
        PutPair(out, ha, hb, compactX);
        PutPair(out, va, vb, compactY);
    }
}

// ---- reading

struct Cursor {
    // Each read checks what is left first and, on failure, leaves the cursor where it was, so a
    // short blob ends parsing instead of reading past its end.
    const uint8_t* at;
    const uint8_t* end;
    uint32_t Left() const { return uint32_t(end - at); }
    bool U8(uint32_t* v) {
        if (Left() < 1)
            return false;
        *v = *at++;
        return true;
    }
    bool U16(uint32_t* v) {
        if (Left() < 2)
            return false;
        *v = uint32_t(at[0]) | uint32_t(at[1]) << 8;
        at += 2;
        return true;
    }
    bool Bytes(uint32_t n, const uint8_t** v) {
        if (Left() < n)
            return false;
        *v = at;
        at += n;
        return true;
    }
};

// Bits beyond the set's n bytes read as 0.
bool BitOf(const uint8_t* set, uint32_t n, uint32_t bit) {
    return bit / 8 < n && (set[bit / 8] >> (bit % 8) & 1);
}

// Mask and value sets share one size, n. Only ids in the mask whose row belongs to this store are
// applied. Flags missing from the mask, ids without a row and rows of the other store keep their
// values. An n of 0 means no flags and no further bytes.
bool ReadFlags(Cursor* c, uint32_t store) {
    uint32_t n;
    const uint8_t *mask, *values;
    if (!c->U8(&n))
        return false;
    if (!n)
        return true;
    if (!c->Bytes(n, &mask) || !c->Bytes(n, &values))
        return false;
    for (uint32_t id = 0; id < 8 * n; ++id) {
        if (!BitOf(mask, n, id))
            continue;
        uint32_t index;
        PrFlagDef row;
        if (PrConstFlagById(id, &index, &row) && row.store == store)
            PrFlagSetInternal(index, BitOf(values, n, id) ? 1 : 0, false);
    }
    return true;
}

// Key codes come from the server: a code that names no key is dropped.
bool KeyCodeIsKnown(uint32_t code) {
    return code < kConstKeyMapCount || (code >= kConstKeyButtonFirst && code <= kConstKeyButtonLast);
}

// Overlays the blob's pairs on a copy of the current map. A slot past the map ends the record as a
// failure; an unknown code only skips its pair. Either way the pairs read so far are applied, and
// only for the account store.
bool ReadKeys(Cursor* c, uint32_t store, bool wide) {
    uint32_t map[kPrKeyMapCount];
    memcpy(map, PrStoreGet()->keyMap, sizeof map);
    uint32_t count = 0;
    bool ok = wide ? c->U16(&count) : c->U8(&count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t slot, code;
        ok = wide ? c->U16(&slot) && c->U16(&code) : c->U8(&slot) && c->U8(&code);
        if (!ok)
            break;
        if (slot >= kPrKeyMapCount) {
            LogPrintfA(2, "PrReadRecords(): key slot %u out of range", slot);
            ok = false;
            break;
        }
        if (!KeyCodeIsKnown(code)) {
            LogPrintfA(2, "PrReadRecords(): key code %u of slot %u names no key", code, slot);
            continue;
        }
        map[slot] = code;
    }
    if (store == PR_STORE_ACCOUNT)
        PrKeyMapSetInternal(map, false);
    return ok;
}

// Walks the store's string rows in the same order as WriteStrings. A length byte of 0 keeps the
// current text. At most 255 units plus the added 0 fit text's kPrStringCapacity.
bool ReadStrings(Cursor* c, uint32_t store) {
    PrStringDef row;
    for (uint32_t i = 0; PrConstNextString(store, &i, &row); ++i) {
        uint32_t length;
        const uint8_t* units;
        if (!c->U8(&length) || !c->Bytes(2 * length, &units))
            return false;
        if (!length)
            continue;
        // A text without its terminator ends at the record's last unit.
        wchar_t text[kPrStringCapacity];
        for (uint32_t k = 0; k < length; ++k)
            text[k] = wchar_t(units[2 * k] | units[2 * k + 1] << 8);
        text[length] = 0;
        PrStringSetInternal(i, text, false);
    }
    return true;
}

// The bit reader starts where the set ends, but the cursor does not move with it. bits therefore
// counts what was consumed, and afterwards the cursor moves by that count rounded up to whole
// bytes. Example: 50 bits move it 7 bytes.
bool ReadNumbers(Cursor* c, uint32_t store) {
    uint32_t n;
    const uint8_t* set;
    if (!c->U8(&n))
        return false;
    if (!n)
        return true;
    if (!c->Bytes(n, &set))
        return false;
    BitReader reader;
    BitReaderConstruct(&reader);
    BitReaderInit(&reader, c->at, c->Left());
    uint32_t bits = 0;
    for (uint32_t id = 0; id < 8 * n; ++id) {
        if (!BitOf(set, n, id))
            continue;
        // A value is decoded even when its id has no row in this store, which keeps the bit stream
        // aligned for the ids after it.
        uint32_t w = BitReaderRead(&reader, 2);
        uint32_t code = BitReaderRead(&reader, 4u << w);
        bits += 2 + (4u << w);
        // A read past the data ends the record as a failure. Values applied before it stay.
        if (reader.error)
            return false;
        uint32_t index;
        PrNumberDef row;
        if (PrConstNumberById(id, &index, &row) && row.store == store)
            PrNumberSetInternal(index, PrNumberFromCode(index, code), false);
    }
    c->at += (bits + 7) / 8;
    return true;
}

// Compact pairs take one byte each, with a sign-extended from 8 bits; wide pairs take two, with a
// sign-extended from 16 bits. b is unsigned in both forms.
bool ReadPair(Cursor* c, bool compact, float* a, float* b) {
    uint32_t x, y;
    if (compact) {
        if (!c->U8(&x) || !c->U8(&y))
            return false;
        *a = float(int8_t(x));
    } else {
        if (!c->U16(&x) || !c->U16(&y))
            return false;
        *a = float(int16_t(x));
    }
    *b = float(y);
    return true;
}

// Reverses MakePair. With a left anchor, (10, 100) gives edges 10 and 110; centred, (-50, 0) gives
// -50 and 50.
void Unpair(bool first, bool second, float a, float b, float* low, float* high) {
    if (first) {
        *low = a;
        *high = a + b;
    } else if (second) {
        *high = a;
        *low = a + b;
    } else {
        *low = a;
        *high = b - a;
    }
}

// The entry and both pairs are parsed before the id is looked up, so an unknown id or another
// store's window only skips its bytes. The placement gets only the flags that kEntryBits names;
// the compact bits are dropped.
bool ReadWindows(Cursor* c, uint32_t store) {
    uint32_t n;
    const uint8_t* set;
    if (!c->U8(&n))
        return false;
    if (!n)
        return true;
    if (!c->Bytes(n, &set))
        return false;
    for (uint32_t id = 0; id < 8 * n; ++id) {
        if (!BitOf(set, n, id))
            continue;
        uint32_t entry;
        float ha, hb, va, vb;
        if (!c->U8(&entry) || !ReadPair(c, entry & kEntryCompactX, &ha, &hb) ||
            !ReadPair(c, entry & kEntryCompactY, &va, &vb))
            return false;
        PrWindowPlacement p = {};
        for (const auto& bits : kEntryBits)
            if (entry & bits[0])
                p.flags |= bits[1];
        Unpair(p.flags & kPrPlacementLeft, p.flags & kPrPlacementRight, ha, hb, &p.left, &p.right);
        Unpair(p.flags & kPrPlacementBottom, p.flags & kPrPlacementTop, va, vb, &p.bottom, &p.top);
        uint32_t index;
        PrWindowDef row;
        if (PrConstWindowById(id, &index, &row) && row.store == store)
            PrWindowSetInternal(index, &p, false);
    }
    return true;
}

// Windows whose layout changed in a version are laid out afresh when an
// account record of the version before arrives. The numbers are window rows
// (the indexes callers use), not record ids.
const struct {
    // version is the blob's own version, before any upgrade. Example: an account blob of version 4
    // lays out window rows 18 and 56 afresh after its records are applied.
    uint32_t version;
    uint32_t windows[2];
    uint32_t count;
} kVersionResets[] = {{4, {18, 56}, 2}, {5, {7}, 1}, {6, {73}, 1}, {7, {55}, 1}};

// Loops until the data is used up. Left() is at least 1 inside the loop, so the tag byte needs no
// check. The length is used only to skip unknown tags, while known records are read by their own
// layout. Any failure stops the whole blob and keeps what was already applied.
bool ReadAll(Cursor* c, uint32_t store) {
    while (c->Left()) {
        uint32_t tag = *c->at++;
        uint32_t length;
        if (!c->U16(&length)) {
            LogPrintfA(2, "PrReadRecords(): record '%c' has no length", int(tag));
            return false;
        }
        bool ok;
        switch (tag) {
        case 'f': ok = ReadFlags(c, store); break;
        case 'K': ok = ReadKeys(c, store, true); break;
        case 'k': ok = ReadKeys(c, store, false); break;
        case 's': ok = ReadStrings(c, store); break;
        case 'v': ok = ReadNumbers(c, store); break;
        case 'w': ok = ReadWindows(c, store); break;
        default: {
            const uint8_t* skipped;
            ok = c->Bytes(length, &skipped);
        }
        }
        if (!ok) {
            LogPrintfA(2, "PrReadRecords(): record '%c' runs past the data", int(tag));
            return false;
        }
    }
    return true;
}

// Without a set path, writes the name of file id 3 into the caller's buffer and keeps its first
// two characters.
const wchar_t* LocalPath(wchar_t* idName) {
    if (s_localPath)
        return s_localPath;
    FileIdToName(3, idName);
    idName[2] = 0;
    return idName;
}

}  // namespace

// Stores the pointer only, so the text must stay alive for as long as the profile is loaded or
// saved through it.
void PrSetLocalPath(const wchar_t* path) { s_localPath = path; }

// Account and character only. Each record is framed by BeginRecord and EndRecord. The order f, K,
// s, v, w is what the readers meet, although ReadAll takes records in any order.
void PrWriteRecords(uint32_t store) {
    ASSERT(store == PR_STORE_ACCOUNT || store == PR_STORE_CHARACTER);
    Array<uint8_t> out(256);
    PutU16(&out, store == PR_STORE_ACCOUNT ? kPrAccountVersion : kPrCharacterVersion);
    uint32_t start = BeginRecord(&out, 'f');
    WriteFlags(&out, store);
    EndRecord(&out, start);
    if (store == PR_STORE_ACCOUNT) {
        start = BeginRecord(&out, 'K');
        WriteKeys(&out);
        EndRecord(&out, start);
    }
    start = BeginRecord(&out, 's');
    WriteStrings(&out, store);
    EndRecord(&out, start);
    start = BeginRecord(&out, 'v');
    WriteNumbers(&out, store);
    EndRecord(&out, start);
    start = BeginRecord(&out, 'w');
    WriteWindows(&out, store);
    EndRecord(&out, start);
    if (store == PR_STORE_ACCOUNT)
        PrGetServices()->account(out.Count(), out.Data());
    else
        PrGetServices()->character(out.Count(), out.Data());
}

// An account blob older than kPrAccountVersion goes through PrUpgradeAccount first, and nothing is
// applied unless the upgrade reaches the current version. A current blob is parsed as it is,
// starting after its 2-byte version.
void PrReadRecords(uint32_t store, uint32_t size, const void* data) {
    ASSERT(store == PR_STORE_ACCOUNT || store == PR_STORE_CHARACTER);
    if (!data || size < 2)
        return;
    auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t version = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
    uint32_t current = store == PR_STORE_ACCOUNT ? kPrAccountVersion : kPrCharacterVersion;
    if (version > current) {
        LogPrintfA(2, "PrReadRecords(): version %u is newer than %u", version, current);
        return;
    }
    Array<uint8_t> upgraded(256);
    if (version < current) {
        uint32_t reached = store == PR_STORE_ACCOUNT ? PrUpgradeAccount(version, size, data, &upgraded)
                                                     : PrUpgradeCharacter(version, size, data, &upgraded);
        if (reached != current)
            return;
        bytes = upgraded.Data();
        // From here on bytes point into upgraded, which stays in scope while the cursor reads.
        size = upgraded.Count();
        if (size < 2)
            return;
    }
    Cursor cursor = {bytes + 2, bytes + size};
    // Window resets follow only an account blob that was read in full, and are keyed on the
    // version the blob came in with.
    if (!ReadAll(&cursor, store) || store != PR_STORE_ACCOUNT)
        return;
    for (const auto& reset : kVersionResets)
        if (reset.version == version)
            for (uint32_t i = 0; i < reset.count; ++i)
                PrWindowResetInternal(reset.windows[i], false);
}

// A value out of range in the file is clamped by the setters; a position
// past its list selects the first entry.
void PrLoadLocal() {
    // The reset parameter skips the file and leaves the defaults. Each row's current value is the
    // fallback for a missing name, so a partial file changes only the rows it holds.
    if (ParamGetFlag(kParamPrefResetLocal))
        return;
    PrefStore* s = PrStoreGet();
    wchar_t idName[4];
    HProfile profile = ProfileCreate();
    if (!ProfileLoadFile(profile, LocalPath(idName))) {
        HandleClose(profile);
        return;
    }
    uint32_t i;
    PrFlagDef flag;
    // Flags go to the file and come back as 0 or 1.
    for (i = 0; PrConstNextFlag(PR_STORE_LOCAL, &i, &flag); ++i)
        PrFlagSetInternal(i, ProfileGetUint(profile, kSection, flag.name, s->flags[i] ? 1 : 0, 0), false);
    PrEnumDef enumeration;
    // The file holds positions, not values. A position past the list selects the first entry.
    for (i = 0; PrConstNextEnum(PR_STORE_LOCAL, &i, &enumeration); ++i) {
        uint32_t position = ProfileGetUint(profile, kSection, enumeration.name, s->enumPositions[i], 0);
        PrEnumSetPositionInternal(i, position < enumeration.valueCount ? position : 0, false);
    }
    PrNumberDef number;
    for (i = 0; PrConstNextNumber(PR_STORE_LOCAL, &i, &number); ++i) {
        uint32_t code = ProfileGetUint(profile, kSection, number.name, PrGetNumberCode(i), 0);
        PrNumberSetInternal(i, PrNumberFromCode(i, code), false);
    }
    PrStringDef string;
    for (i = 0; PrConstNextString(PR_STORE_LOCAL, &i, &string); ++i) {
        // The default handed to the profile is a copy, not the store's own buffer that the setter
        // writes.
        wchar_t current[kPrStringCapacity];
        StrCopyW(current, s->strings[i], kPrStringCapacity);
        PrStringSetInternal(i, ProfileGetString(profile, kSection, string.name, current, 0), false);
    }
    HandleClose(profile);
}

// Writes every local row into a new profile, under the same section and names that PrLoadLocal
// reads, then saves it to the same path. A failed write is only logged. Any non-zero flag is saved
// as 1.
void PrSaveLocal() {
    const PrefStore* s = PrStoreGet();
    HProfile profile = ProfileCreate();
    uint32_t i;
    PrFlagDef flag;
    for (i = 0; PrConstNextFlag(PR_STORE_LOCAL, &i, &flag); ++i)
        ProfileSetUint(profile, kSection, flag.name, s->flags[i] ? 1 : 0, 0);
    PrEnumDef enumeration;
    for (i = 0; PrConstNextEnum(PR_STORE_LOCAL, &i, &enumeration); ++i)
        ProfileSetUint(profile, kSection, enumeration.name, s->enumPositions[i], 0);
    PrNumberDef number;
    for (i = 0; PrConstNextNumber(PR_STORE_LOCAL, &i, &number); ++i)
        ProfileSetUint(profile, kSection, number.name, s->numbers[i], 0);
    PrStringDef string;
    for (i = 0; PrConstNextString(PR_STORE_LOCAL, &i, &string); ++i)
        ProfileSetString(profile, kSection, string.name, s->strings[i], 0);
    wchar_t idName[4];
    if (!ProfileSaveFile(profile, LocalPath(idName)))
        LogPrintfA(2, "Failed to write preferences file to archive.");
    HandleClose(profile);
}
