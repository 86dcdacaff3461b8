/*
 * Converts a kind's Dependencies chunk to and from the in-memory name list. Reading checks the
 * size, signature and version. It then copies each NUL-ended UTF-16 name into the list a byte pair
 * at a time, and undoes every append from this chunk when a name fails the length check. Writing
 * uses kMapPathSignature and the version, then each name low byte first.
 */
#include "MapPath.h"
#include "MapData.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"

uint32_t MapPathCheckName(const wchar_t* name, uint32_t* length) {
    ASSERT(name);
    uint32_t n = StrLenW(name);
    if (length)
        *length = n;
    // An empty name (n = 0) fails here too; the length is stored before the check, so the caller
    // gets it either way.
    if (n >= 1 && n <= kMapPathMaxName)
        return 1;
    wchar_t shown[16];
    LogPrintfW(2, L"MapPath: Invalid filename '%s'", MapDisplayName(name, shown));
    return 0;
}

uint32_t MapPathRead(uint32_t size, const uint8_t* data, Array<wchar_t>* list) {
    ASSERT(size && data && list);
    if (size < 5) {
        LogPrintfA(2, "MapPath: Invalid size");
        return 0;
    }
    uint32_t signature;
    MemCopy(&signature, data, 4);
    if (signature != kMapPathSignature && signature != kMapPathSignatureOld) {
        LogPrintfA(2, "MapPath: Invalid signature (expected %x, found %x)", kMapPathSignature, signature);
        return 0;
    }
    if (data[4] != kMapPathVersion) {
        LogPrintfA(2, "MapPath: Invalid version (found %u, expected %u)", data[4], kMapPathVersion);
        return 0;
    }
    // The count before this chunk's names is restored on any failure, so names appended by earlier
    // reads stay and this chunk's go.
    const uint32_t kept = list->Count();
    const uint8_t* p = data + 5;
    const uint8_t* end = data + size;
    for (;;) {
        // The whole name with its NUL must lie inside the chunk; the names
        // sit at odd offsets, so they are copied unit by unit.
        const uint8_t* q = p;
        while (end - q >= 2 && (q[0] | q[1]))
            q += 2;
        if (end - q < 2)
            break;
        uint32_t start = list->Count();
        // Example: after the header the bytes 41 00 00 00 stop q two bytes on, giving units = 2,
        // which is 'A' and its NUL.
        uint32_t units = uint32_t(q - p) / 2 + 1;
        wchar_t* name = list->Grow(units);
        for (uint32_t i = 0; i < units; ++i)
            name[i] = wchar_t(p[2 * i] | p[2 * i + 1] << 8);
        if (!MapPathCheckName(list->Data() + start, nullptr)) {
            list->SetCount(kept);
            return 0;
        }
        p = q + 2;
    }
    return 1;
}

void MapPathWrite(const wchar_t* list, Array<uint8_t>* out) {
    ASSERT(list && out);
    uint32_t signature = kMapPathSignature;
    MemCopy(out->Grow(4), &signature, 4);
    out->Add(uint8_t(kMapPathVersion));
    // Walks the double-NUL list; the final empty name ends the loop and is not written, so the
    // chunk ends with the last name's NUL.
    for (const wchar_t* name = list; *name; name += StrLenW(name) + 1) {
        uint32_t length = 0;
        ASSERT(MapPathCheckName(name, &length));
        uint8_t* bytes = out->Grow(2 * (length + 1));
        for (uint32_t i = 0; i <= length; ++i) {
            bytes[2 * i] = uint8_t(name[i]);
            bytes[2 * i + 1] = uint8_t(uint32_t(name[i]) >> 8);
        }
    }
}
