/*
 * Fills ImgAlpha4Table from a compile-time loop and checks both constant alpha tables against
 * their formulas with assertions.
 */
#include "ImgAlpha.h"
#include "EdError.h"

// Built by the compiler: readable from any static initialiser.
static constexpr auto BuildAlpha4() {
    struct {
        uint32_t v[16];
    } t{};
    for (uint32_t k = 0; k < 16; ++k)
        t.v[k] = (17 * k) << 24;
    return t;
}
static constexpr auto kAlpha4 = BuildAlpha4();
const uint32_t ImgAlpha4Table[16] = {
    kAlpha4.v[0],  kAlpha4.v[1],  kAlpha4.v[2],  kAlpha4.v[3],  kAlpha4.v[4],  kAlpha4.v[5],
    kAlpha4.v[6],  kAlpha4.v[7],  kAlpha4.v[8],  kAlpha4.v[9],  kAlpha4.v[10], kAlpha4.v[11],
    kAlpha4.v[12], kAlpha4.v[13], kAlpha4.v[14], kAlpha4.v[15],
};

void ImgAlphaCheckBlend(const ImgBlendTables& table) {
    for (uint32_t v = 0; v < 256; ++v) {
        for (uint32_t level = 0; level < 8; ++level) {
            // Rounded level v / 15: level 7, v 255 gives (1785 + 8) / 15 = 119.
            uint32_t low = (level * v + 8) / 15;
            ASSERT(table.entry[level][v] == low);
            // Each mirrored pair sums to v exactly, so level 8 at 255 must be 136.
            ASSERT(table.entry[15 - level][v] == v - low);
        }
    }
}

void ImgAlphaCheck4(const uint32_t table[16]) {
    for (uint32_t k = 0; k < 16; ++k)
        ASSERT(table[k] == (17 * k) << 24);
}

void ImgAlphaCheck() {
    ImgAlphaCheckBlend(ImgBlendTable);
    ImgAlphaCheck4(ImgAlpha4Table);
}
