#pragma once
#include <cstdint>

// Writing Direct3D shader model 1.1 programs as token arrays: an opcode
// token, then a destination and source register tokens per instruction.
// Shared by the terrain's, the sky's and the water's programs, and the
// footprints' shader form.

namespace MapShader {

enum : uint32_t {  // register types
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kTexture = 3,
    kRastOut = 4,
    kAttrOut = 5,
    kTexCrdOut = 6,
};

enum : uint32_t {  // opcodes
    kMov = 1,
    kAdd = 2,
    kMad = 4,
    kMul = 5,
    kRsq = 7,
    kDp3 = 8,
    kDp4 = 9,
    kMin = 10,
    kMax = 11,
    kLrp = 18,
    kDcl = 31,
    kTex = 66,
    kTexBem = 67,
    kTexM3x3Pad = 73,
    kTexM3x3VSpec = 77,
    kEnd = 0xFFFF,
    kFog = 0xF000,  // the graphics layer's fog instruction: mode word, destination
};

constexpr uint32_t kPixelVersion = 0xFFFF0101;
constexpr uint32_t kVertexVersion = 0xFFFE0101;

// Declarations of vertex inputs (usage in the low bits, usage index 16 up).
constexpr uint32_t kDclPosition = 0x80000000u, kDclColour = 0x8000000Au, kDclTexCoord = 0x80000005u;

// Swizzles (x in the low two bits).
constexpr uint32_t kXyzw = 0xE4, kXxxx = 0x00, kYyyy = 0x55, kZzzz = 0xAA, kWwww = 0xFF;
constexpr uint32_t kYzxw = 0xC9, kZxyw = 0xD2, kYxyy = 0x51, kZxww = 0xF2;
// Source modifiers.
constexpr uint32_t kNeg = 1, kBx2 = 4, kInvert = 6;
// Write masks.
constexpr uint32_t kX = 1, kY = 2, kZ = 4, kW = 8, kXy = 3, kXyz = 7, kAll = 0xF;

constexpr uint32_t Reg(uint32_t type, uint32_t n) {
    return 0x80000000u | (type & 7) << 28 | (type >> 3 & 3) << 11 | n;
}
constexpr uint32_t D(uint32_t type, uint32_t n, uint32_t mask = kAll) { return Reg(type, n) | mask << 16; }
constexpr uint32_t S(uint32_t type, uint32_t n, uint32_t swizzle = kXyzw, uint32_t modifier = 0) {
    return Reg(type, n) | swizzle << 16 | modifier << 24;
}

constexpr uint32_t R(uint32_t n, uint32_t swizzle = kXyzw, uint32_t modifier = 0) {
    return S(kTemp, n, swizzle, modifier);
}
constexpr uint32_t Rd(uint32_t n, uint32_t mask = kAll) { return D(kTemp, n, mask); }
constexpr uint32_t C(uint32_t n, uint32_t swizzle = kXyzw, uint32_t modifier = 0) {
    return S(kConst, n, swizzle, modifier);
}
constexpr uint32_t V(uint32_t n, uint32_t swizzle = kXyzw, uint32_t modifier = 0) {
    return S(kInput, n, swizzle, modifier);
}
constexpr uint32_t T(uint32_t n, uint32_t swizzle = kXyzw, uint32_t modifier = 0) {
    return S(kTexture, n, swizzle, modifier);
}
constexpr uint32_t Td(uint32_t n, uint32_t mask = kAll) { return D(kTexture, n, mask); }
constexpr uint32_t OPos(uint32_t mask) { return D(kRastOut, 0, mask); }
constexpr uint32_t OFog() { return D(kRastOut, 1, kX); }
constexpr uint32_t OD(uint32_t n, uint32_t mask = kAll) { return D(kAttrOut, n, mask); }
constexpr uint32_t OT(uint32_t n, uint32_t mask = kAll) { return D(kTexCrdOut, n, mask); }

}  // namespace MapShader
