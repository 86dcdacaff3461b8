#include "Crc.h"
#include "EdError.h"
#include <array>

// Built by the compiler: no start-up order to get wrong, and any thread may
// call CrcCompute without a lock. Table 0 is the byte table of the
// polynomial; table k advances a byte's remainder through k more zero
// bytes, so that eight bytes fold in with eight independent lookups.
static constexpr auto kTables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        t[0][i] = c;
    }
    for (uint32_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}();

static inline uint32_t CrcLoad(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t CrcCompute(uint32_t crc, const void* bytes, uint32_t length) {
    ASSERT(bytes || !length);  // only our own caller can get this wrong
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    crc = ~crc;
    for (; length >= 8; length -= 8, p += 8) {
        uint32_t low = crc ^ CrcLoad(p);
        uint32_t high = CrcLoad(p + 4);
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
              kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^
              kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
              kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
    }
    for (; length; --length)
        crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
