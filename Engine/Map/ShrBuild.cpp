#include "RtlMath.h"
#include "ShrLocal.h"
#include <cmath>

constexpr float kWidthPerTexel = 0.85714287f;   // the strip is 6/7 of the texture's height wide
constexpr float kLengthPerTexel = 1.1666666f;   // and repeats every 7/6 of its width

static bool Outside(ShrPoint p, const float rect[4]) {
    return p.x < rect[0] || p.y < rect[1] || p.x >= rect[2] || p.y >= rect[3];
}

// The sum of the left perpendiculars of the edges around point i, made
// unit length (zero stays zero). Open chains skip edges past their ends.
static ShrPoint Normal(const ShrChain* chain, int32_t i) {
    const int32_t n = int32_t(chain->points.Count());
    const ShrPoint* p = chain->points.Data();
    const int32_t c = chain->closed && n < 8 ? 1 : 2;
    float sum[2] = {0, 0};
    for (int32_t j = i - c; j <= i + c - 1; ++j) {
        int32_t a = j, b = j + 1;
        if (chain->closed) {
            a = ((a % n) + n) % n;
            b = ((b % n) + n) % n;
        } else if (a < 0 || b > n - 1) {
            continue;
        }
        sum[0] -= p[b].y - p[a].y;
        sum[1] += p[b].x - p[a].x;
    }
    MathVec2Normalize(sum, sum);
    return {sum[0], sum[1]};
}

static void AddPair(const ShrChain* chain, int32_t i, float width, float u, bool clearShore,
                    Array<ShrVertex>* vertices) {
    const ShrPoint p = chain->points[uint32_t(i)];
    const ShrPoint normal = Normal(chain, i);
    const float shoreZ = chain->height - 1;
    const uint8_t alpha = uint8_t(std::floor(chain->opacity * 255));
    ShrVertex* v = vertices->Grow(2);
    v[0] = {p.x + normal.x * width, p.y + normal.y * width, shoreZ * 0.5f, {255, 255, 255, 0}, u, 1};
    v[1] = {p.x, p.y, shoreZ, {255, 255, 255, uint8_t(clearShore ? 0 : alpha)}, u, 0};
}

bool ShrBuildStrip(const ShrChain* chain, const float rect[4], Array<ShrVertex>* vertices,
                   Array<uint16_t>* indices) {
    ASSERT(chain && rect && vertices && indices);
    const int32_t n = int32_t(chain->points.Count());
    ASSERT(n >= 2 && chain->textureWidth && chain->textureHeight);
    const float width = float(chain->textureHeight) * kWidthPerTexel;
    const int32_t last = chain->closed ? n - 1 : n - 2;
    const ShrPoint* p = chain->points.Data();
    Array<uint32_t> quads(16);  // the first vertex of each quad
    float u = 0;
    for (int32_t i = 0; i <= last; ++i) {
        if (Outside(p[i], rect))
            continue;
        const int32_t next = i + 1 < n ? i + 1 : 0;
        const uint32_t j = vertices->Count();
        // Indices are 16 bits: a strip stops where its vertices would pass
        // them, closing the quad it had begun.
        if (j + 6 > 0x10000) {
            if (!quads.Empty() && quads.Last() + 2 == j)
                AddPair(chain, i, width, u, false, vertices);
            break;
        }
        AddPair(chain, i, width, u, !chain->closed && i == 0, vertices);
        const float dx = p[next].x - p[i].x, dy = p[next].y - p[i].y;
        u += MathSqrtEstimate(dx * dx + dy * dy) * kLengthPerTexel / float(chain->textureWidth);
        const uint16_t quad[6] = {uint16_t(j), uint16_t(j + 3), uint16_t(j + 1),
                                  uint16_t(j), uint16_t(j + 2), uint16_t(j + 3)};
        indices->AddRange(quad, 6);
        quads.Add(j);
        // Close the quad: the strip runs one point past the chunk's edge.
        if (i == last || Outside(p[next], rect))
            AddPair(chain, next, width, u, !chain->closed && next == n - 1, vertices);
    }
    // Where the outer row folds over at a sharp bend, the outer corners of
    // the quad change places.
    for (uint32_t j : quads) {
        ShrVertex* v = vertices->Data() + j;
        const Vec3 outerA = {v[0].x, v[0].y, v[0].z}, outerB = {v[2].x, v[2].y, v[2].z},
                   shoreB = {v[3].x, v[3].y, v[3].z};
        float cross[3];
        const Vec3 c = Vec3Cross(Vec3Sub(shoreB, outerB), Vec3Sub(outerA, outerB));
        const float raw[3] = {c.x, c.y, c.z};
        MathVec3Normalize(cross, raw);
        if (cross[2] >= 0) {
            const ShrVertex t = v[0];
            v[0] = v[2];
            v[2] = t;
        }
    }
    return !vertices->Empty();
}

void ShrWave(double phase, float* offset, float* alpha) {
    ASSERT(offset && alpha);
    constexpr double kPi = 3.14159265358979323846;
    if (phase < 0.5) {
        *offset = float(std::sin(phase * kPi) * 1.0625 - 1);
        *alpha = float(0.4 * std::pow(2 * phase, 8) + 0.5);
    } else {
        *offset = float(std::cos((phase - 0.5) * kPi / 2) * 1.0625 - 1);
        *alpha = float(std::cos((phase - 0.5) * kPi) * 0.9);
    }
}

void ShrPhases(double time, float period, double* a, double* b) {
    ASSERT(a && b);
    if (period == 0) {
        *a = *b = 0.5;
        return;
    }
    const double p = period;
    *a = std::fmod(time / p, 1.0);
    *b = std::fmod((time + p / 2) / p, 1.0);
}
