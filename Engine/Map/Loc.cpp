/*
 * Loads a map's location lists and converts them between forms. LocImport checks a header, then
 * reads tagged sub-chunks, each a 16-bit count followed by raw LocEntry records appended to
 * lists[tag], until the end tag. LocBloat turns the stripped form, which stores packed entries
 * with coded value and angle, into the bloated form that LocImport reads. The kind hooks attach
 * the resulting record to a MapRecord's locations and release it again.
 */
#include "Loc.h"
#include "Log.h"
#include "MapLocal.h"
#include "Mem.h"
#include "Str.h"
#include "MsChunk.h"

constexpr uint32_t kTagEnd = 255;
// The stored codes' units: the value code in 65535/65536, the angle code
// in π/128 radians.
constexpr float kValueStep = 0.99998474f;
// For example, value code 65535 gives about 65534.0, and angle code 128 gives π.
constexpr float kAngleStep = 0.024543693f;

LocRecord* LocCreate() {
    return new LocRecord;
}

void LocDestroy(LocRecord* record) {
    ASSERT(record);
    delete record;
}

// The chunk must hold at least a full header, with the signature in the first word and zero in the
// second. The reason for any failure is logged.
static bool HeaderIsValid(uint32_t size, const uint8_t* data, const char* caller) {
    uint32_t words[2];
    if (size < kLocHeaderSize || !data) {
        LogPrintfA(2, "%s: chunk of %u bytes", caller, size);
        return false;
    }
    MemCopy(words, data, sizeof(words));
    if (words[0] != kLocSignature || words[1] != 0) {
        LogPrintfA(2, "%s: header %#x %#x", caller, words[0], words[1]);
        return false;
    }
    return true;
}

// Any malformed sub-chunk, or running out of data before the end tag, discards the whole record
// and returns null.
LocRecord* LocImport(uint32_t size, const uint8_t* data) {
    if (!HeaderIsValid(size, data, "LocImport()"))
        return nullptr;
    const uint8_t* cursor = data + kLocHeaderSize;
    const uint8_t* end = data + size;
    LocRecord* record = LocCreate();
    for (;;) {
        uint32_t tag = 0;
        uint32_t payload = 0;
        if (!MsChunkReadHeader(kMapFormBloated, &cursor, end, &tag, &payload)) {
            LogPrintfA(2, "LocImport(): sub-chunk runs past the chunk");
            break;
        }
        if (tag == kTagEnd)
            return record;
        if (tag >= kLocListCount) {
            LogPrintfA(2, "LocImport(): unknown tag %u", tag);
            break;
        }
        // The entries must lie inside their sub-chunk, which lies inside
        // the chunk.
        uint16_t count = 0;
        if (payload >= 2)
            MemCopy(&count, cursor, 2);
        // payload - 2 is reached only when payload is at least 2, so it cannot wrap. Three entries
        // need 2 + 3 × sizeof(LocEntry) bytes.
        if (payload < 2 || uint32_t(count) * sizeof(LocEntry) > payload - 2) {
            LogPrintfA(2, "LocImport(): list %u does not fit its %u bytes", tag, payload);
            break;
        }
        if (count)
            MemCopy(record->lists[tag].Grow(count), cursor + 2, count * sizeof(LocEntry));
        cursor += payload;
    }
    // Lists filled before the failure are freed with the record.
    LocDestroy(record);
    return nullptr;
}

// Returns 1 once the end tag is written, and 0 on failure. On failure out is cut back to its count
// on entry, so a partial chunk never remains.
uint32_t LocBloat(uint32_t size, const uint8_t* data, Array<uint8_t>* out) {
    ASSERT(out);
    const uint32_t kept = out->Count();
    if (size < kLocHeaderSize || !data) {
        LogPrintfA(2, "LocBloat(): chunk of %u bytes", size);
        return 0;
    }
    out->AddRange(data, kLocHeaderSize);
    const uint8_t* cursor = data + kLocHeaderSize;
    const uint8_t* end = data + size;
    for (;;) {
        uint32_t tag = 0;
        if (!MsChunkReadHeader(kMapFormStripped, &cursor, end, &tag, nullptr)) {
            LogPrintfA(2, "LocBloat(): no end");
            break;
        }
        if (tag >= kLocListCount && tag != kTagEnd) {
            LogPrintfA(2, "LocBloat(): unknown tag %u", tag);
            break;
        }
        uint32_t sizePos = 0;
        MsChunkBegin(kMapFormBloated, tag, 0, &sizePos, out);
        if (tag == kTagEnd)
            return 1;
        uint16_t count = 0;
        if (end - cursor >= 2)
            MemCopy(&count, cursor, 2);
        // Every stripped entry of the list must fit in what remains of the chunk before any entry
        // is read.
        if (end - cursor < 2 || uint32_t(count) * kLocStrippedEntrySize > uint32_t(end - cursor - 2)) {
            LogPrintfA(2, "LocBloat(): list %u runs past the chunk", tag);
            break;
        }
        MemCopy(out->Grow(2), &count, 2);
        cursor += 2;
        for (uint32_t i = 0; i < count; ++i, cursor += kLocStrippedEntrySize) {
            float xy[2];
            uint16_t valueCode;
            MemCopy(xy, cursor, sizeof(xy));
            MemCopy(&valueCode, cursor + 9, 2);
            // Stripped layout: x and y floats at bytes 0 to 7, the angle code at byte 8, the value
            // code at bytes 9 and 10.
            const LocEntry entry = {xy[0], xy[1], float(valueCode) * kValueStep, float(cursor[8]) * kAngleStep};
            MemCopy(out->Grow(sizeof(entry)), &entry, sizeof(entry));
        }
        MsChunkEnd(kMapFormBloated, sizePos, out);
    }
    out->SetCount(kept);
    return 0;
}

static LocRecord* Record(MapRecord* map) {
    return static_cast<LocRecord*>(map->locations);
}

uint32_t LocKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->locations);
    map->locations = LocCreate();
    return 1;
}

void LocKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map && map->locations);
    LocDestroy(Record(map));
    map->locations = nullptr;
}

uint32_t LocKindImport(uint32_t form, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                       const wchar_t*, MsProgress*, MapRecord* map) {
    // Only the bloated form is accepted. A failed parse leaves locations null and returns 0.
    ASSERT(map && !map->locations && form == kMapFormBloated);
    map->locations = LocImport(size, data);
    return map->locations ? 1 : 0;
}

uint32_t LocKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data, const wchar_t*,
                      MapBloatState*, MsProgress*, Array<uint8_t>* out) {
    // Other target forms need no conversion and succeed without output.
    if (targetForm != kMapFormBloated)
        return 1;
    if (context == kMapContextServer) {
        ASSERT(!"Only servers can bloat server maps");
        return 0;
    }
    return LocBloat(size, data, out);
}
