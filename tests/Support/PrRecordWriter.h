#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

// Builds preference record blobs (little-endian) for tests, part by part, so
// that a test knows where each record starts and ends.
namespace PrBlob {

using Bytes = std::vector<uint8_t>;

inline void PutU8(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v));
}

inline void PutU16(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}

inline Bytes Version(uint32_t version) {
    Bytes b;
    PutU16(&b, version);
    return b;
}

// A record of the layouts without a length: the tag, then the payload.
inline Bytes Bare(uint8_t tag, const Bytes& payload) {
    Bytes b{tag};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A record of the current layout: tag, u16 length, payload.
inline Bytes Sized(uint8_t tag, const Bytes& payload) {
    Bytes b{tag};
    PutU16(&b, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// n bytes of a bit set: bit i is bit i % 8 of byte i / 8.
inline Bytes BitSet(uint32_t n, std::initializer_list<uint32_t> ids) {
    Bytes b(n);
    for (uint32_t id : ids)
        b[id / 8] |= uint8_t(1u << (id % 8));
    return b;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

}  // namespace PrBlob
