#include "GrFvf.h"
#include "EdError.h"
#include <bit>

// The stride is needed per draw and per conversion: four lookups, no loop.
// Each table holds the summed sizes of every combination of its bits.
static constexpr uint8_t kLowSizes[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};  // bits 0-3
static constexpr uint8_t kVectorSizes[8] = {0, 12, 12, 24, 12, 24, 24, 36};  // bits 4-6, 12 bytes each
static constexpr auto kTexcoordSizes = [] {  // one nibble of texture sets, 8 bytes each
    struct {
        uint8_t v[16];
    } t{};
    for (uint32_t i = 0; i < 16; ++i)
        t.v[i] = uint8_t(8 * std::popcount(i));
    return t;
}();
static_assert(kLowSizes[0xF] == 12 + 4 + 12 + 4);
static_assert(kTexcoordSizes.v[0xF] == 32);

uint32_t GrFvfStride(GrFvf code) {
    return kLowSizes[code & 0xF] + kVectorSizes[(code >> 4) & 0x7] + kTexcoordSizes.v[(code >> 8) & 0xF] +
           kTexcoordSizes.v[(code >> 12) & 0xF];
}

uint32_t GrFvfOffset(GrFvf code, GrFvf component) {
    ASSERT(std::has_single_bit(component));
    return GrFvfStride(code & (component - 1));
}

void GrFvfMake(uint32_t withNormals, uint32_t textureSetCount, uint32_t matrixCount, GrFvf* code, uint32_t* stride) {
    ASSERT(textureSetCount <= 8 && code && stride);
    GrFvf fvf = GR_FVF_POSITION | (((1u << textureSetCount) - 1) << 8);
    if (withNormals)
        fvf |= GR_FVF_NORMAL;
    if (matrixCount > 1)
        fvf |= GR_FVF_MATRIX_INDEX;
    *code = fvf;
    *stride = GrFvfStride(fvf);
}

// v x (0.5 - 2^-21) + 1.5 lies in [1, 2) for v in [-1, 1], where the top
// eight mantissa bits are floor((v / 2 + 0.5) x 256). With a factor of
// exactly 0.5, v = 1 would reach 2.0 and wrap to byte 0.
static uint32_t PackComponent(float v) {
    float f = v * 0.49999952f + 1.5f;
    return (std::bit_cast<uint32_t>(f) >> 15) & 0xFF;
}

uint32_t GrFvfPackUnit(Vec3 unit) {
    return PackComponent(unit.x) << 16 | PackComponent(unit.y) << 8 | PackComponent(unit.z);
}
