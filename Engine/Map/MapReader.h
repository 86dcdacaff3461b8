#pragma once
#include "Str.h"
#include <cstdint>

// Little-endian fields read from [p, end). The reads themselves check
// nothing: a caller asks Has() for a whole record or table before reading
// it, so a short payload is refused once, up front.
struct MapReader {
    const uint8_t* p;
    const uint8_t* end;

    uint32_t Left() const { return uint32_t(end - p); }
    bool Has(uint64_t bytes) const { return uint64_t(end - p) >= bytes; }
    uint8_t U8() { return *p++; }
    uint16_t U16() {
        uint16_t v;
        MemCopy(&v, p, 2);
        p += 2;
        return v;
    }
    uint32_t U32() {
        uint32_t v;
        MemCopy(&v, p, 4);
        p += 4;
        return v;
    }
    float F32() {
        float v;
        MemCopy(&v, p, 4);
        p += 4;
        return v;
    }
};
