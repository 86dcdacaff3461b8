#include "Crc.h"
#include "EdError.h"
#include <array>

// Built by the compiler: no start-up order to get wrong, and any
// thread may call CrcCompute without a lock.
static constexpr auto kTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        t[i] = c;
    }
    return t;
}();

static inline uint32_t CrcStep(uint32_t crc, uint8_t byte) {
    return kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

uint32_t CrcCompute(uint32_t crc, const void* bytes, uint32_t length) {
    ASSERT(bytes || !length);  // only our own caller can get this wrong
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    crc = ~crc;
    // Eight bytes per pass keep the loop overhead off the table lookups.
    for (; length >= 8; length -= 8, p += 8) {
        crc = CrcStep(crc, p[0]);
        crc = CrcStep(crc, p[1]);
        crc = CrcStep(crc, p[2]);
        crc = CrcStep(crc, p[3]);
        crc = CrcStep(crc, p[4]);
        crc = CrcStep(crc, p[5]);
        crc = CrcStep(crc, p[6]);
        crc = CrcStep(crc, p[7]);
    }
    for (; length; --length)
        crc = CrcStep(crc, *p++);
    return ~crc;
}
