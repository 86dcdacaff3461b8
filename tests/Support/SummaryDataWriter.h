#pragma once
// Character summary data as the account service stores it, written byte by
// byte so that a test's expected fields never come from the encoder it
// tests. Versions 4 to 6 share a header of 37 bytes: version (u16), map
// (u16), location code (u32), appearance (u32), guild key (4 x u32), the
// packed word (u32), the item count (u8) and four reserved bytes; items
// follow, 5 bytes each in version 6 and 4 bytes (no variant) before.
#include <cstdint>
#include <vector>

struct SummaryData {
    std::vector<uint8_t> bytes;

    SummaryData& Put(uint32_t at, uint32_t width, uint32_t value) {
        if (bytes.size() < at + width)
            bytes.resize(at + width);
        for (uint32_t i = 0; i < width; ++i)
            bytes[at + i] = uint8_t(value >> 8 * i);
        return *this;
    }
    // An item at the end: id, colour and, when variant >= 0, the variant byte.
    SummaryData& Item(uint32_t id, uint32_t colour, int variant = -1) {
        const uint32_t at = uint32_t(bytes.size());
        Put(at, 2, id);
        Put(at + 2, 2, colour);
        if (variant >= 0)
            bytes.push_back(uint8_t(variant));
        return *this;
    }
};

inline SummaryData SummaryHeader(uint32_t version, uint32_t map, uint32_t location, uint32_t appearance,
                                 uint32_t guild0, uint32_t packed, uint32_t count) {
    SummaryData d;
    d.bytes.assign(37, 0);
    d.Put(0, 2, version).Put(2, 2, map).Put(4, 4, location).Put(8, 4, appearance).Put(12, 4, guild0);
    d.Put(28, 4, packed);
    d.bytes[32] = uint8_t(count);
    return d;
}

// The packed word's fields.
inline uint32_t SummaryPacked(uint32_t chapter, uint32_t level, uint32_t kind, uint32_t secondary, uint32_t flag) {
    return chapter | level << 4 | kind << 9 | secondary << 10 | flag << 14;
}
