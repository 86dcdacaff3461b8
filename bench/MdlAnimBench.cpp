#include "Bench.h"
#include "Crc.h"
#include "ExeTime.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrFvf.h"
#include "GrGeoset.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrTransform.h"
#include "MdlAnim.h"
#include "MdlFileWriter.h"
#include "Prop.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glm.hpp>
#include <gtc/quaternion.hpp>
#include <memory>
#include <vector>

// Posing 1,000 instances of a 60-bone skeleton with position, rotation and
// scale tracks, with and without a blend slot, beside the same sampling
// (binary search, linear and normalised-linear blend, matrix build and the
// parent chain) written with GLM (Debian's libglm-dev), which keeps every
// instance's matrices as the pose does. Both print a CRC-32 of the
// matrices' values: the same on both sides when they did the same job.

namespace {

constexpr uint32_t kBones = 60;
constexpr uint32_t kInstances = 1000;
constexpr uint32_t kKeys = 16;
constexpr int32_t kStep = 10000;

// Bone b is the child of bone b - 1, except that every sixth bone goes five
// levels back up: ten chains of six, each starting one level deeper.
uint32_t LevelsOf(uint32_t b) { return b && b % 6 == 0 ? 5 : 0; }

MdlModelData Skeleton() {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.sequences = {{0, 1, 0, kStep * (kKeys - 1)}, {0, 2, 0, kStep * (kKeys - 1)}};
    for (uint32_t b = 0; b < kBones; ++b) {
        MdlBoneTrack t;
        t.pivot[0] = float(b % 6);
        t.flags = LevelsOf(b);
        std::vector<float> pos, scale;
        for (uint32_t k = 0; k < kKeys; ++k) {
            const float a = 0.1f * float(k + b);
            t.positions.times.push_back(k * kStep);
            t.scales.times.push_back(k * kStep);
            t.rotationTimes.push_back(k * kStep);
            pos.insert(pos.end(), {std::sin(a), std::cos(a), 0.5f * a});
            scale.insert(scale.end(), {1.0f + 0.1f * std::sin(a), 1.0f, 1.0f});
            const float h = 0.5f * a;
            t.rotations.insert(t.rotations.end(), {0.0f, 0.0f, std::sin(h), std::cos(h)});
        }
        t.positions.values.resize(4 * pos.size());
        memcpy(t.positions.values.data(), pos.data(), t.positions.values.size());
        t.scales.values.resize(4 * scale.size());
        memcpy(t.scales.values.data(), scale.data(), t.scales.values.size());
        d.tracks.push_back(t);
    }
    return d;
}

// The GLM side keeps the same keys in its own arrays.
struct GlmTrack {
    std::vector<int32_t> times;
    std::vector<glm::vec3> pos, scale;
    std::vector<glm::quat> rot;
    glm::vec3 pivot;
    uint32_t levels;
};

uint32_t GlmFind(const std::vector<int32_t>& times, int32_t t, float* w) {
    const uint32_t n = uint32_t(times.size());
    if (t <= times[0]) {
        *w = 0;
        return 0;
    }
    if (t >= times[n - 1]) {
        *w = 1;
        return n - 2;
    }
    uint32_t lo = 0, span = n - 1, hi = span;
    do {
        const uint32_t mid = lo + span / 2;
        (t < times[mid] ? hi : lo) = mid;
        span = hi - lo;
    } while (span >= 2);
    *w = float(t - times[lo]) / float(times[lo + 1] - times[lo]);
    return lo;
}

// The pose's own arithmetic in GLM's types: the same linear blend a + w (b
// - a), the normalised blend divided by its length (GLM's normalize
// multiplies by a reciprocal, and its dot product sums in another order),
// and the same rotation matrix, whose rows are the ones GLM's mat4_cast
// gives the conjugate, so that both sides build the same matrices.
glm::vec3 GlmLerp(glm::vec3 a, glm::vec3 b, float w) { return a + w * (b - a); }

glm::quat GlmBlend(glm::quat a, glm::quat b, float w) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float s = dot >= 0 ? 1.0f : -1.0f;
    const glm::quat q = a * (1 - w) + b * (w * s);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return length > 0 ? q / length : glm::quat(1, 0, 0, 0);
}

glm::mat4 GlmRotation(glm::quat q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    glm::mat4 m(1.0f);  // m[column][row]
    m[0][0] = 1 - 2 * y * y - 2 * z * z;
    m[1][0] = 2 * x * y + 2 * z * w;
    m[2][0] = 2 * x * z - 2 * y * w;
    m[0][1] = 2 * x * y - 2 * z * w;
    m[1][1] = 1 - 2 * x * x - 2 * z * z;
    m[2][1] = 2 * y * z + 2 * x * w;
    m[0][2] = 2 * x * z + 2 * y * w;
    m[1][2] = 2 * y * z - 2 * x * w;
    m[2][2] = 1 - 2 * x * x - 2 * y * y;
    return m;
}

void GlmSample(const GlmTrack& t, int32_t time, glm::vec3* p, glm::quat* q, glm::vec3* s) {
    float w;
    const uint32_t k = GlmFind(t.times, time, &w);
    *p = GlmLerp(t.pos[k], t.pos[k + 1], w);
    *q = GlmBlend(t.rot[k], t.rot[k + 1], w);
    *s = GlmLerp(t.scale[k], t.scale[k + 1], w);
}

// One instance's matrices into out, a bone after another.
uint32_t GlmPose(const std::vector<GlmTrack>& tracks, int32_t tM, int32_t tB, float w, glm::mat4* out) {
    glm::mat4 stack[32];
    uint32_t top = 0;
    glm::mat4 current(1.0f);
    stack[0] = current;
    for (uint32_t b = 0; b < tracks.size(); ++b) {
        const GlmTrack& t = tracks[b];
        // As the transform slot unwinds: push, drop the levels, take the top.
        stack[++top] = current;
        top -= t.levels;
        current = stack[top];
        glm::vec3 p, s;
        glm::quat q;
        GlmSample(t, tM, &p, &q, &s);
        glm::vec3 at = t.pivot + p;
        if (w != 0) {
            glm::vec3 p2, s2;
            glm::quat q2;
            GlmSample(t, tB, &p2, &q2, &s2);
            at = t.pivot + p * (1 - w) + p2 * w;
            q = GlmBlend(q, q2, w);
            s = glm::mix(s, s2, w);
        }
        glm::mat4 local = GlmRotation(q);
        local[3] = glm::vec4(at, 1.0f);
        local = glm::scale(local, s);
        current = glm::translate(current * local, -t.pivot);
        out[b] = current;
    }
    return top;
}

// A CRC-32 of the matrices' values, row by row, with each zero counted as
// +0: the two sides' matrix products may give a zero different signs.
uint32_t ValuesCrc(uint32_t crc, const float rows[3][4]) {
    float values[12];
    for (uint32_t k = 0; k < 12; ++k)
        values[k] = rows[k / 4][k % 4] + 0.0f;
    return CrcCompute(crc, values, sizeof values);
}

}  // namespace

BENCH(ModelPose) {
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    GrDeviceSetMode(device, 2);

    MdlModelData source = Skeleton();
    MdlBytes bytes = MdlWorkingData(source);
    ModelData data;
    ModelReadData(&data, bytes.bytes.data(), bytes.Size());
    ModelGeometry geometry;

    // One part whose palette has an entry per bone.
    const GrFvf format = GR_FVF_POSITION | GR_FVF_MATRIX_INDEX;
    std::vector<uint8_t> vertices(3 * GrFvfStride(format), 0);
    uint16_t indices[3] = {0, 1, 2};
    std::vector<uint32_t> counts(kBones, 1), palette(kBones);
    for (uint32_t b = 0; b < kBones; ++b)
        palette[b] = b;
    HGrGeoset geoset = GrGeosetCreateEx(3, format, vertices.data(), 3, indices, kBones, counts.data(), kBones,
                                        palette.data(), 0);
    HGrMaterial material = GrBuildSolidMaterialDefault(0xFFFFFFFF);
    std::vector<std::unique_ptr<ModelInstance>> instances;
    const float at[3] = {0, 0, 0};
    for (uint32_t i = 0; i < kInstances; ++i) {
        auto m = std::make_unique<ModelInstance>(&geometry, &data, at, 0x20);
        m->grModel = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        m->mainSlot = {0, int32_t(i * 97 % (kStep * (kKeys - 1))), 0};
        m->blendSlot = {0, int32_t(i * 31 % (kStep * (kKeys - 1))), 1};
        instances.push_back(std::move(m));
    }
    auto pose = [](ModelInstance* m, float w) {
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        ModelLoadWorld(m);
        ModelPose(m, w);
        GrTransformPop(kGrTransformWorld, 1);
    };
    std::vector<GlmTrack> tracks(kBones);
    for (uint32_t b = 0; b < kBones; ++b) {
        const MdlBoneTrack& t = source.tracks[b];
        GlmTrack& g = tracks[b];
        g.pivot = glm::vec3(t.pivot[0], t.pivot[1], t.pivot[2]);
        g.levels = t.flags & 0xFF;
        const float* p = reinterpret_cast<const float*>(t.positions.values.data());
        const float* s = reinterpret_cast<const float*>(t.scales.values.data());
        for (uint32_t k = 0; k < kKeys; ++k) {
            g.times.push_back(int32_t(t.positions.times[k]));
            g.pos.emplace_back(p[3 * k], p[3 * k + 1], p[3 * k + 2]);
            g.scale.emplace_back(s[3 * k], s[3 * k + 1], s[3 * k + 2]);
            g.rot.emplace_back(t.rotations[4 * k + 3], t.rotations[4 * k], t.rotations[4 * k + 1],
                               t.rotations[4 * k + 2]);
        }
    }
    // Every instance's matrices kept, as the pose keeps them in each
    // graphics model.
    std::vector<glm::mat4> out(size_t(kBones) * kInstances);
    for (float w : {0.0f, 0.5f}) {
        auto poseAll = [&](uint64_t n) {
            for (uint64_t k = 0; k < n; k += kBones) {
                const uint32_t i = uint32_t((k / kBones) % kInstances);
                glm::mat4* mine = &out[size_t(i) * kBones];
                BenchKeep(&mine[GlmPose(tracks, int32_t(i * 97 % (kStep * (kKeys - 1))),
                                        int32_t(i * 31 % (kStep * (kKeys - 1))), w, mine) % kBones]);
            }
        };
        BenchRunTogether({{w == 0 ? "pose, main slot (bones)" : "pose, with a blend slot (bones)", 0,
                           [&](uint64_t n) {
                               for (uint64_t k = 0; k < n; k += kBones)
                                   pose(instances[(k / kBones) % kInstances].get(), w);
                           }},
                          {w == 0 ? "GLM, main slot (bones)" : "GLM, with a blend slot (bones)", 0, poseAll}});
        // Every instance posed once more: a faster pose must hand over the
        // same matrices, bit for bit, and GLM's side the same values.
        uint32_t crc = 0, values = 0, glmValues = 0;
        for (auto& m : instances) {
            pose(m.get(), w);
            const Array<GrXform>& records = GrModelFromHandle(m->grModel)->palette.records;
            crc = CrcCompute(crc, &records[0], records.Count() * uint32_t(sizeof(GrXform)));
            for (uint32_t b = 0; b < kBones; ++b)
                values = ValuesCrc(values, records[b].m);
        }
        poseAll(uint64_t(kBones) * kInstances);
        for (const glm::mat4& m : out) {
            float rows[3][4];
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    rows[r][c] = m[c][r];
            glmValues = ValuesCrc(glmValues, rows);
        }
        printf("  (matrices' CRC-32 %08x, their values' %08x, GLM's values' %08x)\n", crc, values, glmValues);
    }

    instances.clear();
    HandleClose(material);
    HandleClose(geoset);
    ModelDataDestroy(&data);
    HandleClose(device);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}
