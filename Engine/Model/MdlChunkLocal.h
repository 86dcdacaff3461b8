#pragma once
#include "Array.h"
#include <cstdint>
#include <cstring>

// Bounds-checked reading of model chunks and appending of working chunks,
// shared by the bloat's conversions and the loader's readers. Counts come
// from files: every size is worked out in 64 bits and compared with what is
// left, so no product or sum can wrap past the check.
struct MdlCursor {
    const uint8_t* p;
    const uint8_t* end;

    MdlCursor(const void* data, uint32_t size)
        : p(static_cast<const uint8_t*>(data)), end(static_cast<const uint8_t*>(data) + size) {}
    uint64_t Left() const { return uint64_t(end - p); }
    bool Has(uint64_t n) const { return n <= Left(); }
    // The next n bytes, or null (cursor unchanged) when fewer are left.
    const uint8_t* Take(uint64_t n) {
        if (!Has(n))
            return nullptr;
        const uint8_t* at = p;
        p += n;
        return at;
    }
    bool U8(uint32_t* v) {
        const uint8_t* at = Take(1);
        if (at)
            *v = *at;
        return at != nullptr;
    }
    bool U16(uint32_t* v) {
        const uint8_t* at = Take(2);
        if (at)
            *v = uint32_t(at[0]) | uint32_t(at[1]) << 8;
        return at != nullptr;
    }
    bool U32(uint32_t* v) {
        const uint8_t* at = Take(4);
        if (at)
            memcpy(v, at, 4);
        return at != nullptr;
    }
};

inline uint32_t MdlGet16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t MdlGet32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline float MdlGetF32(const uint8_t* p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}
inline void MdlSet32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
inline void MdlSet16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Room for n more bytes, growing by half at least: a working chunk built
// from many large pieces then moves a few times, not once per piece.
inline void MdlReserve(Array<uint8_t>* out, uint64_t n) {
    uint64_t needed = uint64_t(out->count) + n;
    if (needed <= out->capacity || needed >= 0x7fffffffu)
        return;  // an impossible size is left to the growth that asserts on it
    uint64_t grown = uint64_t(out->capacity) + out->capacity / 2;
    out->SetCapacity(uint32_t(grown > needed && grown < 0x7fffffffu ? grown : needed));
}

inline void MdlPutBytes(Array<uint8_t>* out, const void* data, uint32_t n) {
    if (n)
        memcpy(out->Grow(n), data, n);
}
inline void MdlPut32(Array<uint8_t>* out, uint32_t v) { MdlPutBytes(out, &v, 4); }
inline void MdlPut16(Array<uint8_t>* out, uint32_t v) {
    uint16_t w = uint16_t(v);
    MdlPutBytes(out, &w, 2);
}
inline void MdlPut8(Array<uint8_t>* out, uint32_t v) { *out->Grow(1) = uint8_t(v); }

// The stage codes of model files to the graphics layer's numbering, shared
// by the geometry reader and the effect file. An unknown operation becomes
// 0 and goes to the debug trace; flags the table does not know are dropped.
uint32_t MdlTranslateTextureOp(uint32_t value);
uint32_t MdlTranslateStageFlags(uint32_t flags);
