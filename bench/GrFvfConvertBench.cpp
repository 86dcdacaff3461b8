/*
 * RandomVertices builds the same seeded input for each format, and Records holds four matching
 * transforms in both the Gr and the GLM layout. Pair times ConvertFvf against GrFvfConvertGeneric
 * on the same input and output buffers, counting output bytes. The main benchmark adds the
 * equal-format copy against memcpy, and hand-written GLM loops for the two transforming
 * conversions.
 */
#include "Bench.h"
#include "GrFvfConvert.h"
#include <cstring>
#include <ext/matrix_transform.hpp>
#include <glm.hpp>
#include <random>
#include <vector>

// Vertex conversion on 100,000 vertices: the equal-format copy beside
// memcpy, registered converters beside the generic routine on the same
// triples, and the transforming paths beside the same work written with
// GLM (Debian's libglm-dev).

namespace {

constexpr uint32_t kCount = 100000;

// The seed is fixed at 7, so every run converts identical data. Each 4-byte field gets a float in
// [−1, 1), and any bytes past the last whole field stay zero.
std::vector<uint8_t> RandomVertices(GrFvf format) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    uint32_t stride = GrFvfStride(format);
    std::vector<uint8_t> v(size_t(kCount) * stride);
    for (uint32_t i = 0; i < kCount; ++i) {
        uint8_t* at = &v[size_t(i) * stride];
        for (uint32_t f = 0; f < stride / 4; ++f) {
            float x = unit(random);
            memcpy(at + 4 * f, &x, 4);
        }
        // With a matrix index, bytes 12 to 15 are overwritten with i % 4, so every index selects
        // one of the four records.
        if (format & GR_FVF_MATRIX_INDEX) {
            uint32_t index = i % 4;
            memcpy(at + 12, &index, 4);
        }
    }
    return v;
}

// GLM matrices are column-major, so glm[k][c][r] lands in row r, column c of the Gr record. The
// translation therefore ends up in column 3 of the three rows.
struct Records {
    GrXform gr[4];
    glm::mat4 glm[4];
    Records() {
        for (int k = 0; k < 4; ++k) {
            glm[k] = glm::translate(glm::mat4(1), glm::vec3(k, 2 * k, -k)) *
                     glm::rotate(glm::mat4(1), 0.3f + k, glm::normalize(glm::vec3(1, k, 2)));
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    gr[k].m[r][c] = glm[k][c][r];
            gr[k].flags = kGrXformRotated;
        }
    }
};

// Both runs read the same input and overwrite the same output, so neither has a cache advantage
// from fresh buffers.
void Pair(const char* fastLabel, const char* genericLabel, GrFvf destination, GrFvf source, uint32_t transform,
          const GrXform* records) {
    std::vector<uint8_t> in = RandomVertices(source);
    std::vector<uint8_t> out(size_t(kCount) * GrFvfStride(destination));
    // The rate is reported in destination bytes, 100,000 × the destination stride.
    uint64_t bytes = out.size();
    BenchRun(fastLabel, bytes, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            ConvertFvf(out.data(), 0, destination, in.data(), source, kCount, records, transform);
            BenchKeep(out.data());
        }
    });
    BenchRun(genericLabel, bytes, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            GrFvfConvertGeneric(out.data(), destination, in.data(), source, kCount, records, transform);
            BenchKeep(out.data());
        }
    });
}

}  // namespace

BENCH(GrFvfConvert) {
    Records records;
    {
        std::vector<uint8_t> in = RandomVertices(0x105);
        std::vector<uint8_t> out(in.size());
        BenchRun("ConvertFvf 0x105 -> 0x105, 100,000 vertices", in.size(), [&](uint64_t n) {
            for (uint64_t i = 0; i < n; ++i) {
                ConvertFvf(out.data(), 0, 0x105, in.data(), 0x105, kCount, nullptr, 0);
                BenchKeep(out.data());
            }
        });
        BenchRun("memcpy of the same bytes", in.size(), [&](uint64_t n) {
            for (uint64_t i = 0; i < n; ++i) {
                memcpy(out.data(), in.data(), in.size());
                BenchKeep(out.data());
            }
        });
    }
    Pair("fast path 3: 0x7 -> 0x5, by index", "generic 0x7 -> 0x5, by index", 0x5, 0x7, 1, records.gr);
    Pair("fast path 6: 0x105 -> 0x105, transformed", "generic 0x105 -> 0x105, transformed", 0x105, 0x105, 1,
         records.gr);
    // Without a transform, the records pointer is null.
    Pair("fast path 35: 0x135 -> 0x141", "generic 0x135 -> 0x141", 0x141, 0x135, 0, nullptr);

    // The transforming paths written with GLM.
    {
        std::vector<uint8_t> in = RandomVertices(0x7);
        // There are 24 output bytes a vertex, a position and a normal, against 28 input bytes that
        // also carry the index.
        std::vector<uint8_t> out(size_t(kCount) * 24);
        BenchRun("GLM: 0x7 -> 0x5, by index", out.size(), [&](uint64_t n) {
            for (uint64_t i = 0; i < n; ++i) {
                for (uint32_t v = 0; v < kCount; ++v) {
                    const uint8_t* s = &in[size_t(v) * 28];
                    glm::vec3 p, nrm;
                    uint32_t index;
                    memcpy(&p, s, 12);
                    memcpy(&index, s + 12, 4);
                    memcpy(&nrm, s + 16, 12);
                    // RandomVertices keeps indices in 0 to 3, so the masked index stays inside the
                    // four records.
                    const glm::mat4& m = records.glm[index & 0xFF];
                    // The position goes through the full matrix with w = 1, so translation
                    // applies. The normal goes through the upper 3 × 3 only.
                    glm::vec3 q = glm::vec3(m * glm::vec4(p, 1)), r = glm::mat3(m) * nrm;
                    memcpy(&out[size_t(v) * 24], &q, 12);
                    memcpy(&out[size_t(v) * 24 + 12], &r, 12);
                }
                BenchKeep(out.data());
            }
        });
    }
    {
        std::vector<uint8_t> in = RandomVertices(0x105);
        std::vector<uint8_t> out(in.size());
        BenchRun("GLM: 0x105 -> 0x105, transformed", out.size(), [&](uint64_t n) {
            // Record 0 transforms the whole buffer, so no lookup happens per vertex.
            const glm::mat4& m = records.glm[0];
            for (uint64_t i = 0; i < n; ++i) {
                for (uint32_t v = 0; v < kCount; ++v) {
                    const uint8_t* s = &in[size_t(v) * 32];
                    uint8_t* d = &out[size_t(v) * 32];
                    glm::vec3 p, nrm;
                    memcpy(&p, s, 12);
                    memcpy(&nrm, s + 12, 12);
                    glm::vec3 q = glm::vec3(m * glm::vec4(p, 1)), r = glm::mat3(m) * nrm;
                    memcpy(d, &q, 12);
                    memcpy(d + 12, &r, 12);
                    // The last 8 bytes of each 32-byte vertex are copied unchanged.
                    memcpy(d + 24, s + 24, 8);
                }
                BenchKeep(out.data());
            }
        });
    }
}
