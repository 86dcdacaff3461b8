#pragma once
// Model files built by the tests: the inverse of the model codecs, and the
// shipped and working chunks laid out field by field, so that a test states
// every byte a converter or reader meets (and can damage any of them).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct MdlBytes {
    std::vector<uint8_t> bytes;

    uint32_t Size() const { return uint32_t(bytes.size()); }
    MdlBytes& U8(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    MdlBytes& U16(uint32_t v) {
        U8(v);
        return U8(v >> 8);
    }
    MdlBytes& U32(uint32_t v) {
        U16(v);
        return U16(v >> 16);
    }
    MdlBytes& F32(float f) {
        uint32_t v;
        memcpy(&v, &f, 4);
        return U32(v);
    }
    MdlBytes& Raw(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }
    MdlBytes& Add(const MdlBytes& other) { return Raw(other.bytes.data(), other.bytes.size()); }
    MdlBytes& Zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // NUL-terminated strings.
    MdlBytes& Narrow(const char* s) { return Raw(s, strlen(s) + 1); }
    MdlBytes& Wide(const wchar_t* s) {
        for (; *s; ++s)
            U16(uint16_t(*s));
        return U16(0);
    }
    void Put32At(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = uint8_t(v >> (8 * i));
    }
};

// ---- Codes ----

// value as a change of the prediction a + (a - b): six bits with the sign
// (0x40 = add) in the first byte, then seven bits a byte, five in a fifth.
inline void MdlPutDeltaDelta(MdlBytes* out, uint32_t value, uint32_t a, uint32_t b) {
    uint32_t predicted = a + (a - b);
    bool add = value >= predicted;
    uint32_t d = add ? value - predicted : predicted - value;
    uint32_t first = (d & 0x3F) | (add ? 0x40 : 0);
    d >>= 6;
    if (!d) {
        out->U8(first);
        return;
    }
    out->U8(first | 0x80);
    for (int level = 0; level < 3; ++level) {
        uint32_t byte = d & 0x7F;
        d >>= 7;
        if (!d) {
            out->U8(byte);
            return;
        }
        out->U8(byte | 0x80);
    }
    out->U8(d);  // bits 27-31
}

// value as the shorter signed change of previous (0x40 = subtract).
inline void MdlPutSignedDelta(MdlBytes* out, uint16_t value, uint16_t previous) {
    uint32_t up = uint16_t(value - previous);
    bool subtract = up > 0x8000;
    uint32_t c = subtract ? 0x10000 - up : up;
    uint32_t first = (c & 0x3F) | (subtract ? 0x40 : 0);
    c >>= 6;
    if (!c) {
        out->U8(first);
        return;
    }
    out->U8(first | 0x80);
    uint32_t second = c & 0x7F;
    c >>= 7;
    if (!c) {
        out->U8(second);
        return;
    }
    out->U8(second | 0x80);
    out->U8(c);
}

inline void MdlPutKeyTimes(MdlBytes* out, const std::vector<uint32_t>& times) {
    uint32_t a = 0, b = 0;
    for (uint32_t t : times) {
        MdlPutDeltaDelta(out, t, a, b);
        b = a;
        a = t;
    }
}

// The times, then three angle codes per key (x, y, z), each a change of the
// same code of the key before.
inline void MdlPutRotationKeys(MdlBytes* out, const std::vector<uint32_t>& times,
                               const std::vector<uint16_t>& codes) {
    MdlPutKeyTimes(out, times);
    uint16_t previous[3] = {0, 0, 0};
    for (size_t i = 0; i < codes.size(); ++i) {
        MdlPutSignedDelta(out, codes[i], previous[i % 3]);
        previous[i % 3] = codes[i];
    }
}

// A unit vector as two u16: x over 0..65535, y over 0..32767 with the sign
// of z in bit 15.
inline void MdlPackNormal(const float v[3], uint16_t* p, uint16_t* q) {
    *p = uint16_t(lround((v[0] + 1) * 65535.0 / 2));
    *q = uint16_t(lround((v[1] + 1) * 32767.0 / 2) | (v[2] < 0 ? 0x8000 : 0));
}

// Texture coordinate components (u and v of every vertex, set after set)
// as the run lists of their integer parts and the u16 fractions.
struct MdlTexCoords {
    std::vector<uint16_t> uRuns, vRuns;
    std::vector<int16_t> uInts, vInts;
    std::vector<uint16_t> fractions;  // u, v per vertex, set after set
};
inline void MdlAddRun(std::vector<uint16_t>* runs, std::vector<int16_t>* ints, int16_t value) {
    if (!ints->empty() && ints->back() == value && runs->back() < 0xFFFF) {
        ++runs->back();
        return;
    }
    runs->push_back(1);
    ints->push_back(value);
}
// uv holds u, v pairs; each component is split into floor and fraction.
inline MdlTexCoords MdlEncodeTexCoords(const std::vector<float>& uv) {
    MdlTexCoords t;
    for (size_t i = 0; i < uv.size(); ++i) {
        double whole = floor(uv[i]);
        uint16_t fraction = uint16_t(lround((uv[i] - whole) * 65535.0));
        if (i % 2 == 0)
            MdlAddRun(&t.uRuns, &t.uInts, int16_t(whole));
        else
            MdlAddRun(&t.vRuns, &t.vInts, int16_t(whole));
        t.fractions.push_back(fraction);
    }
    return t;
}
