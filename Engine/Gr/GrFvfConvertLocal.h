#pragma once
#include "GrFvfConvert.h"
#include <bit>
#include <cstring>

// One vertex of any conversion. The generic routine calls it with formats
// known only at run time; every registered converter calls it with
// constant formats, so the compiler folds the branches away and the two
// cannot differ by a byte: the arithmetic is one and the same code.

namespace GrFvfLocal {

// The stride as a constant expression, for the converters' fixed strides.
constexpr uint32_t Stride(GrFvf code) {
    return 12 * std::popcount(code & (GR_FVF_POSITION | GR_FVF_NORMAL | 0x70)) +
           4 * std::popcount(code & (GR_FVF_MATRIX_INDEX | GR_FVF_COLOR)) + 8 * std::popcount(code & 0xFF00);
}

inline Vec3 Load3(const uint8_t* p) {
    Vec3 v;
    memcpy(&v, p, 12);
    return v;
}

inline void Store3(uint8_t* p, Vec3 v) { memcpy(p, &v, 12); }

inline Vec3 Point(const GrXform* t, Vec3 p) {
    const float(*m)[4] = t->m;
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

inline Vec3 Direction(const GrXform* t, Vec3 d) {
    const float(*m)[4] = t->m;
    return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
            m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
}

// A vector component: copied, or turned by the record when there is one.
__attribute__((always_inline)) inline void Vector(uint8_t* d, const uint8_t* s, const GrXform* t) {
    if (t)
        Store3(d, Direction(t, Load3(s)));
    else
        memcpy(d, s, 12);
}

// transform: the effective transform (already decided by the caller).
__attribute__((always_inline)) inline void ConvertVertex(uint8_t* d, const uint8_t* s, GrFvf dst, GrFvf src,
                                                        uint32_t transform, const GrXform* transforms) {
    const GrXform* t = nullptr;
    if (transform) {
        uint32_t index = 0;
        if (src & GR_FVF_MATRIX_INDEX)
            index = s[(src & GR_FVF_POSITION) ? 12 : 0];  // the low byte picks the record
        t = &transforms[index];
    }

    if (dst & GR_FVF_POSITION) {
        if (!(src & GR_FVF_POSITION))
            memset(d, 0, 12);
        else if (t)
            Store3(d, Point(t, Load3(s)));
        else
            memcpy(d, s, 12);
        d += 12;
    }
    if (src & GR_FVF_POSITION)
        s += 12;

    if (dst & GR_FVF_MATRIX_INDEX) {
        if (src & GR_FVF_MATRIX_INDEX)
            memcpy(d, s, 4);
        else
            memset(d, 0, 4);
        d += 4;
    }
    if (src & GR_FVF_MATRIX_INDEX)
        s += 4;

    const uint8_t* normal = nullptr;
    if (src & GR_FVF_NORMAL)
        normal = s;
    if (dst & GR_FVF_NORMAL) {
        if (normal)
            Vector(d, s, t);
        else
            memset(d, 0, 12);
        d += 12;
    }
    if (src & GR_FVF_NORMAL)
        s += 12;

    if (dst & GR_FVF_COLOR) {
        if (src & GR_FVF_COLOR)
            memcpy(d, s, 4);
        else
            memset(d, 0, 4);
        d += 4;
    }
    if (src & GR_FVF_COLOR)
        s += 4;

    const uint8_t* tangent = nullptr;
    if (src & GR_FVF_TANGENT)
        tangent = s;
    if (dst & GR_FVF_TANGENT) {
        if (tangent)
            Vector(d, s, t);
        else
            memset(d, 0, 12);
        d += 12;
    }
    if (src & GR_FVF_TANGENT)
        s += 12;

    const uint8_t* binormal = nullptr;
    if (src & GR_FVF_BINORMAL)
        binormal = s;
    if (dst & GR_FVF_BINORMAL) {
        if (binormal)
            Vector(d, s, t);
        else
            memset(d, 0, 12);
        d += 12;
    }
    if (src & GR_FVF_BINORMAL)
        s += 12;

    if (dst & GR_FVF_PACKED_FRAME) {
        if (src & GR_FVF_PACKED_FRAME) {
            memcpy(d, s, 12);  // packed words are not turned
        } else if (normal && tangent && binormal) {
            Vec3 n = Load3(normal), u = Load3(tangent), b = Load3(binormal);
            if (t) {
                n = Direction(t, n);
                u = Direction(t, u);
                b = Direction(t, b);
            }
            uint32_t words[3] = {GrFvfPackUnit(n), GrFvfPackUnit(u), GrFvfPackUnit(b)};
            memcpy(d, words, 12);
        } else {
            memset(d, 0, 12);
        }
        d += 12;
    }
    if (src & GR_FVF_PACKED_FRAME)
        s += 12;

    for (uint32_t set = 0; set < 8; ++set) {
        GrFvf bit = GrFvfTexcoord(set);
        if (dst & bit) {
            if (src & bit)
                memcpy(d, s, 8);
            else
                memset(d, 0, 8);
            d += 8;
        }
        if (src & bit)
            s += 8;
    }
}

}  // namespace GrFvfLocal
