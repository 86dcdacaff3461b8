/*
 * Simulates cloth particles by Verlet integration at the fixed step kGrClothStep. The particles
 * are relaxed against distance constraints and bone-placed colliders, while pinned particles
 * follow their bones. GrClothCreate builds the full particle set, and the setters add colliders,
 * constraints, a low-detail set and blend weights; GrClothSetDetail swaps between the two sets.
 * GrClothStep runs at most one step per call, keeps current and previous positions, stores bounds
 * in the root bone's frame and recomputes normals. OutputVertices blends previous and current
 * state by the leftover time and writes vertices through palette[0] times the inverse of the
 * interpolated root; with s_enabled at 0, counts are zero and steps do nothing.
 */
#include "GrClothLocal.h"
#include "EdError.h"
#include "GrModelLocal.h"
#include "Log.h"
#include "Prop.h"
#include <algorithm>
#include <cmath>
#include <cstring>

static constexpr uint32_t kGeometryKey = HandleKey('g', 'r', 'g', 'm');

// Set by the game's view code; a plain word read on the drawing thread.
static uint32_t s_enabled = 1;

void GrClothEnable(uint32_t value) { s_enabled = value; }

uint32_t GrClothIsEnabled() { return s_enabled; }

namespace {

using GrCloth::Collider;
using GrCloth::Constraint;
using GrCloth::ParticleSet;

Vec3 Apply(const GrXform& m, Vec3 p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// Like Apply without the translation column, for axes and normals.
Vec3 Turn(const GrXform& m, Vec3 p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z, m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z,
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z};
}

Vec3 Translation(const GrXform& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

Vec3 Lerp(Vec3 a, Vec3 b, float t) { return Vec3Add(a, Vec3Scale(Vec3Sub(b, a), t)); }

// Writers per (texture sets, negated normal): position, normal, then the
// vertex's texture pairs. A table built by the compiler, so that nothing
// has to register it at start-up.
using Writer = uint8_t* (*)(uint8_t* out, Vec3 position, Vec3 normal, const float* tex);

template <uint32_t kSets, bool kNegate>
uint8_t* WriteVertex(uint8_t* out, Vec3 position, Vec3 normal, const float* tex) {
    if (kNegate)
        normal = Vec3Scale(normal, -1.0f);
    memcpy(out, &position, 12);
    memcpy(out + 12, &normal, 12);
    memcpy(out + 24, tex, kSets * 8);
    return out + 24 + kSets * 8;
}

constexpr Writer kWriters[4][2] = {
    {WriteVertex<1, false>, WriteVertex<1, true>},
    {WriteVertex<2, false>, WriteVertex<2, true>},
    {WriteVertex<3, false>, WriteVertex<3, true>},
    {WriteVertex<4, false>, WriteVertex<4, true>},
};

void SortConstraints(Array<Constraint>* list) {
    // Ordered by first particle, then by second. Relax applies the constraints in this order, each
    // one seeing the corrections made before it.
    std::sort(list->begin(), list->end(),
              [](const Constraint& l, const Constraint& r) { return l.a != r.a ? l.a < r.a : l.b < r.b; });
}

void ScaleRestLengths(CIGrCloth* c, float factor) {
    // Called on the first step and whenever the root's scale changes, so rest lengths track that
    // scale.
    for (ParticleSet& set : c->sets)
        for (Constraint& k : set.constraints)
            k.rest *= factor;
}

// The estimated square root's reciprocal, refined once.
float RefinedRsqrt(float x) {
    float g = MathRsqrtEstimate(x);
    // With an exact g the factor is 1.47 - 0.47 = 1, which leaves g unchanged.
    return g * (1.47f - 0.47f * x * g * g);
}

void Relax(CIGrCloth* c, ParticleSet& set, GrModel* model) {
    for (const Constraint& k : set.constraints) {
        Vec3 d = Vec3Sub(set.positions[k.b], set.positions[k.a]);
        float r = k.rest;
        float s = Vec3Dot(d, d) + r * r;
        // s / 2r estimates |d| without a square root, so f is roughly half the stretch over the
        // length. Example: r = 1 and d = (2, 0, 0) give s = 5 and f = 0.5 * 1.5 * 0.4 = 0.3. Each
        // end moves 0.6 and the distance drops to 0.8. At |d| = r, f is 0.
        float f = 0.5f * (s * MathRcpEstimate(2 * r) - r) * std::min(1.0f, 2 * r * MathRcpEstimate(s));
        Vec3AddAssign(set.positions[k.a], Vec3Scale(d, f));
        Vec3SubAssign(set.positions[k.b], Vec3Scale(d, f));
    }
    for (const Collider& collider : c->colliders) {
        const GrXform& bone = *GrModelGetPaletteRecord(model, collider.bone);
        Vec3 centre = Apply(bone, collider.centre);
        Vec3 axis = Vec3Normalize(Turn(bone, collider.axis));
        float r = collider.radius * GrMatrixScale(&bone);
        float r2 = r * r;
        // Colliders never push the pinned particles.
        for (uint32_t i = c->pinnedCount; i < set.count; ++i) {
            Vec3& p = set.positions[i];
            Vec3 q = Vec3Sub(p, centre);
            if (collider.kind == kGrClothSphere) {
                float e = Vec3Dot(q, q);
                // (e + r²) / 2r again estimates |q|, pushing the particle out to about r. Example:
                // r = 1 and q = (0.5, 0, 0) give e = 0.25 and a scale of 1.6, so q becomes (0.8,
                // 0, 0).
                if (e < r2)
                    p = Vec3Add(centre, Vec3Scale(q, r / ((e + r2) / (2 * r) + 1e-8f)));
            } else if (collider.kind == kGrClothPlane) {
                float cn = Vec3Dot(centre, axis), pn = Vec3Dot(p, axis);
                // A particle below the plane through the centre, with axis as its normal, is moved
                // along the axis onto that plane.
                if (pn < cn)
                    p = Vec3Add(p, Vec3Scale(axis, cn - pn));
            } else {
                // The remaining kind is a cylinder running from the centre along the axis, open
                // ahead. Particles behind the centre are skipped; the rest are pushed out from the
                // axis to about r.
                float o = Vec3Dot(q, axis);
                if (o < 0)
                    continue;
                Vec3 side = Vec3Sub(q, Vec3Scale(axis, o));
                float e = Vec3Dot(side, side);
                if (e < r2)
                    p = Vec3Add(Vec3Add(centre, Vec3Scale(axis, o)), Vec3Scale(side, r / ((e + r2) / (2 * r) + 1e-8f)));
            }
        }
    }
    // Pins are reset after every pass, so the next iteration's constraints pull free particles
    // toward them.
    for (uint32_t i = 0; i < c->pinnedCount && i < set.count; ++i)
        set.positions[i] = set.pinnedWorld[i];
}

// The bones must exist before anything moves: a model that lost bones
// since the description was read would make the step read past them.
bool BonesFit(const CIGrCloth* c, GrModel* model, uint32_t recordCount) {
    // Pinned bones index the part's records, while collider bones index the model's palette map.
    for (uint32_t bone : c->pinnedBones)
        if (bone >= recordCount) {
            LogPrintfA(2, "GrClothStep(): pinned bone %u beyond the part's %u records", bone, recordCount);
            return false;
        }
    for (const Collider& collider : c->colliders)
        if (collider.bone >= model->palette.map.count) {
            LogPrintfA(2, "GrClothStep(): collider bone %u beyond the model's %u palette entries", collider.bone,
                       model->palette.map.count);
            return false;
        }
    return true;
}

void StoreBounds(CIGrCloth* c, const ParticleSet& set) {
    // An empty set leaves the stored bounds as they were.
    if (!set.count)
        return;
    Vec3 lo = set.positions[0], hi = lo;
    for (uint32_t i = 1; i < set.count; ++i) {
        const Vec3& p = set.positions[i];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const GrXform& m = c->rootMatrix;
    // Bones come from animation data: a root stretched unevenly has no
    // frame to express the box in, so the cloth goes without bounds.
    if (m.flags & kGrXformNonUniform) {
        LogPrintfA(2, "GrClothStep(): the root bone is not uniformly scaled");
        GrDynGeometryClearBounds(c);
        return;
    }
    float divisor = 1;
    // divisor is row 0's squared length, which is s² for a uniform scale s.
    if (m.flags & kGrXformScaled)
        divisor = m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2];
    Vec3 corners[2] = {lo, hi};
    for (Vec3& corner : corners) {
        Vec3 d = Vec3Sub(corner, Translation(m));
        // Multiplying by the transpose of sR gives s R⁻¹ d, and dividing by s² leaves R⁻¹ d / s,
        // the offset in the root's frame. Example: pure scale 2 and offset (4, 0, 0) give (8, 0,
        // 0), which divided by 4 is (2, 0, 0).
        corner = Vec3Scale({m.m[0][0] * d.x + m.m[1][0] * d.y + m.m[2][0] * d.z,
                            m.m[0][1] * d.x + m.m[1][1] * d.y + m.m[2][1] * d.z,
                            m.m[0][2] * d.x + m.m[1][2] * d.y + m.m[2][2] * d.z},
                           1.0f / divisor);
    }
    GrDynGeometrySetBounds(c, corners[0], corners[1]);
}

void ComputeNormals(CIGrCloth* c, const ParticleSet& set) {
    // Swapping keeps the last step's normals for OutputVertices to blend from.
    std::swap(c->normals.data, c->prevNormals.data);
    std::swap(c->normals.count, c->prevNormals.count);
    std::swap(c->normals.capacity, c->prevNormals.capacity);
    c->normals.Resize(set.count);
    for (Vec3& n : c->normals)
        n = {0, 0, 0};
    const Array<uint16_t>& list = c->indexLists[c->activeSet];
    // Double-sided lists end with the mirrored back triangles, which would count each face twice,
    // so only the front half is summed.
    uint32_t front = c->doubleSided ? list.count / 2 : list.count;
    for (uint32_t k = 0; k + 2 < front; k += 3) {
        uint16_t i0 = list[k], i1 = list[k + 1], i2 = list[k + 2];
        // Unnormalised cross products weight each face by twice its area.
        Vec3 n = Vec3Cross(Vec3Sub(set.positions[i1], set.positions[i0]), Vec3Sub(set.positions[i2], set.positions[i0]));
        Vec3AddAssign(c->normals[i0], n);
        Vec3AddAssign(c->normals[i1], n);
        Vec3AddAssign(c->normals[i2], n);
    }
    if (c->flags & kGrClothNormalize)
        for (Vec3& n : c->normals) {
            float x = Vec3Dot(n, n);
            // Zero-length normals stay zero.
            if (x > 0)
                n = Vec3Scale(n, RefinedRsqrt(x));
        }
    // After the first step or a detail switch the previous normals do not match the count. Copying
    // the new ones makes the first blend constant.
    if (c->prevNormals.count != set.count) {
        c->prevNormals.Resize(set.count);
        memcpy(c->prevNormals.data, c->normals.data, set.count * sizeof(Vec3));
    }
}

}  // namespace

CIGrCloth* GrClothFromHandle(HGrCloth cloth) {
    CIGrDynGeometry* object = GrDynGeometryFromHandle(cloth);
    ASSERT(!strcmp(HandleGetTypeName(cloth), "HGrCloth"));
    return static_cast<CIGrCloth*>(object);
}

HGrCloth GrClothCreate(uint32_t texSets, uint32_t vertexCount, const float* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t pinnedCount, const uint32_t* pinnedBones,
                       uint32_t groupCount, const uint32_t* matrixCounts, uint32_t matrixIndexCount,
                       const uint32_t* matrixIndices, uint32_t flags) {
    if (!PropIsInteractive())
        AssertFail("PropIsInteractive()", __FILE__, __LINE__);
    ASSERT(vertices || !vertexCount);
    ASSERT(indices || !indexCount);
    // At most 0x8000 vertices keeps the back copies, offset by vertexCount, within 16-bit indices:
    // the highest is 2 * 0x8000 - 1 = 65535. texSets 1 to 4 matches the rows of kWriters.
    if (texSets < 1 || texSets > 4 || !vertexCount || vertexCount > 0x8000u) {
        LogPrintfA(2, "GrClothCreate(): %u texture sets and %u vertices do not fit", texSets, vertexCount);
        return nullptr;
    }
    // The root bone is the first pinned bone, so a cloth needs one.
    if (!pinnedCount || pinnedCount > vertexCount) {
        LogPrintfA(2, "GrClothCreate(): pinned count %u of %u vertices", pinnedCount, vertexCount);
        return nullptr;
    }
    // A groupCount of 0 counts as one group. Without matrixCounts each group gets one matrix and
    // the index-count check is skipped.
    uint32_t groups = groupCount ? groupCount : 1;
    uint64_t sum = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t n = matrixCounts ? matrixCounts[g] : 1;
        if (!n || n > 4) {
            LogPrintfA(2, "GrClothCreate(): group %u has %u matrices", g, n);
            return nullptr;
        }
        sum += n;
    }
    ASSERT(matrixIndices || !matrixIndexCount);
    if (matrixCounts && sum > matrixIndexCount) {
        LogPrintfA(2, "GrClothCreate(): groups need %u matrix indices, %u given", uint32_t(sum), matrixIndexCount);
        return nullptr;
    }
    auto* c = new CIGrCloth(groupCount, matrixCounts, matrixIndexCount, matrixIndices);
    c->flags = flags;
    c->doubleSided = flags & kGrClothDoubleSided;
    c->texSets = texSets;
    // One texture set gives 0x105, the format GrBuild uses. Three sets give 0x705 and a stride of
    // 48 bytes.
    c->format = 0x05 | (((1u << texSets) - 1) << 8);
    c->stride = 24 + 8 * texSets;
    c->pinnedCount = pinnedCount;
    c->vertexCounts[0] = vertexCount;
    ParticleSet& set = c->sets[0];
    set.count = vertexCount;
    set.positions.Make(vertexCount);
    set.previous.Make(vertexCount);
    c->bindPositions.Make(vertexCount);
    c->texCoords.Make(vertexCount * texSets * 2);
    const float* v = vertices;
    // Each input vertex is three position floats followed by 2 * texSets texture floats, so two
    // sets take seven floats.
    for (uint32_t i = 0; i < vertexCount; ++i) {
        Vec3 p = {v[0], v[1], v[2]};
        set.positions[i] = set.previous[i] = c->bindPositions[i] = p;
        memcpy(&c->texCoords[i * texSets * 2], v + 3, texSets * 8);
        v += 3 + 2 * texSets;
    }
    // A triangle naming a vertex out of range is dropped, and a trailing incomplete triple is
    // ignored.
    for (uint32_t k = 0; k + 2 < indexCount; k += 3) {
        if (indices[k] >= vertexCount || indices[k + 1] >= vertexCount || indices[k + 2] >= vertexCount) {
            LogPrintfA(2, "GrClothCreate(): triangle %u names a vertex beyond %u", k / 3, vertexCount);
            continue;
        }
        c->indexLists[0].AddRange(indices + k, 3);
    }
    if (c->doubleSided) {
        uint32_t front = c->indexLists[0].count;
        // Back triangles reverse the winding and point at the second vertex copy, which
        // OutputVertices writes after the first.
        for (uint32_t k = 0; k < front; k += 3) {
            uint16_t back[3] = {uint16_t(c->indexLists[0][k + 2] + vertexCount),
                                uint16_t(c->indexLists[0][k + 1] + vertexCount),
                                uint16_t(c->indexLists[0][k] + vertexCount)};
            c->indexLists[0].AddRange(back, 3);
        }
    }
    // The pinned particles are the first pinnedCount vertices.
    set.pinnedRest.AddRange(set.positions.data, pinnedCount);
    set.pinnedWorld.AddRange(set.positions.data, pinnedCount);
    // With blending every vertex has a bone; otherwise the pinned ones.
    uint32_t bones = flags & kGrClothBlend ? vertexCount : pinnedCount;
    c->pinnedBones.Make(bones);
    for (uint32_t i = 0; i < bones; ++i)
        c->pinnedBones[i] = pinnedBones ? pinnedBones[i] : 0;
    return HandleCreate(c, "HGrCloth", kGeometryKey, nullptr, nullptr);
}

void GrClothAddCollider(HGrCloth cloth, uint32_t kind, uint32_t bone, Vec3 centre, Vec3 axis, float radius) {
    CIGrCloth* c = GrClothFromHandle(cloth);
    if (kind > kGrClothSphere) {
        LogPrintfA(2, "GrClothAddCollider(): unknown collider kind %u", kind);
        return;
    }
    // The bone is not checked here; BonesFit checks it on each step.
    c->colliders.Add({kind, bone, centre, axis, radius});
}

void GrClothSetConstraints(HGrCloth cloth, uint32_t setIndex, uint32_t count, const uint16_t* pairs,
                           const float* rest) {
    CIGrCloth* c = GrClothFromHandle(cloth);
    ASSERT((pairs && rest) || !count);
    // Only set 0, or set 1 once GrClothSetLowDetail has made it, may take constraints. Each call
    // replaces the earlier list.
    if (setIndex > 1 || setIndex >= c->setCount) {
        LogPrintfA(2, "GrClothSetConstraints(): no particle set %u", setIndex);
        return;
    }
    ParticleSet& set = c->sets[setIndex];
    set.constraints.Clear();
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t a = pairs[2 * k], b = pairs[2 * k + 1];
        // A rest length of 0 makes the correction NaN, which would spread
        // to every particle in a few steps.
        if (a >= set.count || b >= set.count || !(rest[k] > 0)) {
            LogPrintfA(2, "GrClothSetConstraints(): constraint %u (%u, %u) dropped", k, a, b);
            continue;
        }
        set.constraints.Add({a, b, rest[k]});
    }
    SortConstraints(&set.constraints);
}

void GrClothSetLowDetail(HGrCloth cloth, uint32_t particleCount, uint32_t indexCount, const uint16_t* indices,
                         const float* weights, const uint16_t* reconstruction) {
    CIGrCloth* c = GrClothFromHandle(cloth);
    ASSERT(indices || !indexCount);
    uint32_t full = c->sets[0].count;
    // The low set can be made only once, and no smaller than the pinned count. Removed particles
    // need both weights and reconstruction indices. The low set is the first particleCount
    // particles of the full set.
    if (c->setCount != 1 || particleCount < c->pinnedCount || particleCount > full ||
        (particleCount < full && (!weights || !reconstruction))) {
        LogPrintfA(2, "GrClothSetLowDetail(): %u particles of %u (%u pinned) refused", particleCount, full,
                   c->pinnedCount);
        return;
    }
    ParticleSet& low = c->sets[1];
    low.count = particleCount;
    low.positions.Make(particleCount);
    low.previous.Make(particleCount);
    memcpy(low.positions.data, c->sets[0].positions.data, particleCount * sizeof(Vec3));
    memcpy(low.previous.data, c->sets[0].previous.data, particleCount * sizeof(Vec3));
    low.pinnedRest.AddRange(c->sets[0].pinnedRest.data, c->pinnedCount);
    low.pinnedWorld.AddRange(c->sets[0].pinnedWorld.data, c->pinnedCount);
    c->vertexCounts[1] = particleCount;
    for (uint32_t k = 0; k + 2 < indexCount; k += 3) {
        if (indices[k] >= particleCount || indices[k + 1] >= particleCount || indices[k + 2] >= particleCount) {
            LogPrintfA(2, "GrClothSetLowDetail(): triangle %u names a particle beyond %u", k / 3, particleCount);
            continue;
        }
        c->indexLists[1].AddRange(indices + k, 3);
    }
    if (c->doubleSided) {
        uint32_t front = c->indexLists[1].count;
        for (uint32_t k = 0; k < front; k += 3) {
            uint16_t back[3] = {uint16_t(c->indexLists[1][k + 2] + particleCount),
                                uint16_t(c->indexLists[1][k + 1] + particleCount),
                                uint16_t(c->indexLists[1][k] + particleCount)};
            c->indexLists[1].AddRange(back, 3);
        }
    }
    // One record per removed particle. With 100 full and 60 kept particles, record j rebuilds
    // particle 60 + j from three kept ones.
    for (uint32_t j = 0; j < full - particleCount; ++j) {
        GrCloth::Reconstruction r;
        for (int k = 0; k < 3; ++k) {
            r.weights[k] = weights[3 * j + k];
            r.indices[k] = reconstruction[3 * j + k];
            // A bad index rebuilds the particle on particle 0 rather than
            // reading past the set.
            if (r.indices[k] >= particleCount) {
                LogPrintfA(2, "GrClothSetLowDetail(): reconstruction %u names particle %u beyond %u", j,
                           r.indices[k], particleCount);
                r.indices[k] = 0;
                r.weights[k] = 0;
            }
        }
        c->reconstruction.Add(r);
    }
    // A setCount of 2 lets GrClothSetDetail choose the low set.
    c->setCount = 2;
}

void GrClothSetBlendWeights(HGrCloth cloth, uint32_t count, const float* weights) {
    CIGrCloth* c = GrClothFromHandle(cloth);
    ASSERT(weights || !count);
    // One weight is needed for each free particle.
    if (count != c->sets[0].count - c->pinnedCount) {
        LogPrintfA(2, "GrClothSetBlendWeights(): %u weights for %u free particles", count,
                   c->sets[0].count - c->pinnedCount);
        return;
    }
    c->blendWeights.Make(count);
    memcpy(c->blendWeights.data, weights, count * sizeof(float));
    c->flags |= kGrClothBlend;
    // Every vertex needs a bone now; the free ones without one follow the root.
    uint32_t old = c->pinnedBones.count;
    if (old < c->sets[0].count) {
        c->pinnedBones.Resize(c->sets[0].count);
        for (uint32_t i = old; i < c->sets[0].count; ++i)
            c->pinnedBones[i] = c->pinnedBones[0];
    }
}

void GrClothSetDetail(HGrCloth cloth, uint32_t setIndex) {
    CIGrCloth* c = GrClothFromHandle(cloth);
    // Clamping to setCount - 1 keeps the index on a set that exists.
    uint32_t next = std::min(setIndex, c->setCount - 1);
    if (next == c->activeSet)
        return;
    ParticleSet& full = c->sets[0];
    ParticleSet& low = c->sets[1];
    uint32_t kept = low.count;
    if (next == 0) {
        // The kept particles carry over; the removed ones are rebuilt from them.
        memcpy(full.positions.data, low.positions.data, kept * sizeof(Vec3));
        memcpy(full.previous.data, low.previous.data, kept * sizeof(Vec3));
        for (uint32_t j = 0; j < c->reconstruction.count; ++j) {
            const GrCloth::Reconstruction& r = c->reconstruction[j];
            Vec3 p = {0, 0, 0}, q = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                // Both current and previous positions are rebuilt, so the rebuilt particles keep
                // the velocity implied by their neighbours.
                p = Vec3Add(p, Vec3Scale(low.positions[r.indices[k]], r.weights[k]));
                q = Vec3Add(q, Vec3Scale(low.previous[r.indices[k]], r.weights[k]));
            }
            full.positions[kept + j] = p;
            full.previous[kept + j] = q;
        }
    } else {
        memcpy(low.positions.data, full.positions.data, kept * sizeof(Vec3));
        memcpy(low.previous.data, full.previous.data, kept * sizeof(Vec3));
    }
    c->activeSet = next;
    // With the normals cleared, OutputVertices writes (0, 0, 1) until the next step's
    // ComputeNormals refills both arrays.
    c->normals.Clear();
    c->prevNormals.Clear();
}

void GrClothStep(HGrCloth cloth, uint32_t iterations, float elapsed, HGrModel modelHandle, uint32_t part,
                 Vec3 acceleration, float dragTime) {
    CIGrCloth* c = GrClothFromHandle(cloth);
    if (!s_enabled)
        return;
    // A near-zero elapsed time runs nothing, except on the first step.
    if (elapsed < 1e-8f && !c->firstStep)
        return;
    c->timeLeft -= elapsed;
    if (c->timeLeft > 0)
        return;
    c->timeLeft += kGrClothStep;
    // At most one step runs per call, and the rest of a longer gap is dropped. Example: timeLeft
    // 0.3 steps and elapsed 2.5 steps give -2.2, then -1.2 after the addition, which is clamped to
    // 0.
    if (c->timeLeft < 0)
        c->timeLeft = 0;
    const float dt = kGrClothStep;
    // Keeps the division by dragTime below finite.
    if (dragTime == 0)
        dragTime = 1e-8f;
    GrModel* model = GrModelFromHandle(modelHandle);
    c->modelTag = model->tag;
    uint32_t recordCount;
    const GrXform* bones;
    GrModelGetPartTransforms(model, part, &recordCount, &bones);
    if (!BonesFit(c, model, recordCount))
        return;
    const GrXform& root = bones[c->pinnedBones[0]];
    ParticleSet& set = c->sets[c->activeSet];
    bool reset = false;
    // The first step moves the particles from their creation coordinates into the world through
    // the root, and scales rest lengths by the root's scale.
    if (c->firstStep) {
        c->rootMatrix = c->prevRootMatrix = root;
        c->scale = GrMatrixScale(&root);
        if (c->scale != 1)
            ScaleRestLengths(c, c->scale);
        for (uint32_t i = 0; i < set.count; ++i)
            set.positions[i] = set.previous[i] = Apply(root, set.positions[i]);
        c->firstStep = 0;
        reset = true;
    }
    Vec3 delta = Vec3Sub(Translation(root), Translation(c->rootMatrix));
    // 1600 is 40 squared: when the root jumps more than 40 units, every particle is carried along
    // rather than dragged.
    if (Vec3Dot(delta, delta) > 1600) {
        for (uint32_t i = 0; i < set.count; ++i) {
            Vec3AddAssign(set.positions[i], delta);
            Vec3AddAssign(set.previous[i], delta);
        }
        reset = true;
    }
    // After a reset both root matrices are the current one, so OutputVertices does not interpolate
    // across the jump.
    c->prevRootMatrix = reset ? root : c->rootMatrix;
    c->rootMatrix = root;
    float newScale = GrMatrixScale(&root);
    if (std::fabs(newScale - c->scale) > 1e-8f) {
        ScaleRestLengths(c, newScale / c->scale);
        c->scale = newScale;
    }
    // Root motion becomes an opposing acceleration, delta / dt / dragTime; a smaller dragTime
    // gives a stronger push.
    if (!reset && Vec3Dot(delta, delta) > 1e-16f)
        Vec3AddAssign(acceleration, Vec3Scale(delta, -1.0f / dt / dragTime));
    Vec3 push = Vec3Scale(acceleration, dt * dt);
    for (uint32_t i = 0; i < set.count; ++i)
        set.previous[i] = Vec3Add(Vec3Sub(Vec3Scale(set.positions[i], 2), set.previous[i]), push);
    std::swap(set.positions.data, set.previous.data);
    // Pinned targets follow each pinned particle's own bone.
    for (uint32_t i = 0; i < c->pinnedCount && i < set.count; ++i)
        set.pinnedWorld[i] = Apply(bones[c->pinnedBones[i]], set.pinnedRest[i]);
    for (uint32_t k = 0; k < iterations; ++k)
        Relax(c, set, model);
    if (reset)
        memcpy(set.previous.data, set.positions.data, set.count * sizeof(Vec3));
    StoreBounds(c, set);
    ComputeNormals(c, set);
}

uint32_t CIGrCloth::GetVertexCount() {
    if (!s_enabled)
        return 0;
    // Doubled for the back copies of double-sided cloth.
    return sets[activeSet].count * (doubleSided ? 2 : 1);
}

uint32_t CIGrCloth::GetIndexCount() {
    if (!s_enabled)
        return 0;
    return indexLists[activeSet].count;
}

void CIGrCloth::OutputVertices(uint32_t vertexCount, void* vertices, GrFvf outFormat, uint32_t indexCount,
                               uint16_t* outIndices, const GrXform* palette, const GrXform*, uint32_t* preTransformed,
                               uint32_t) {
    ASSERT(outFormat == format);
    ASSERT(indexCount == GetIndexCount() && vertexCount == GetVertexCount());
    ASSERT(palette && preTransformed && (vertices || !vertexCount));
    *preTransformed = 1;
    if (!vertexCount)
        return;
    const ParticleSet& set = sets[activeSet];
    // t is the fraction of the current step already elapsed. Right after a step timeLeft equals
    // the step, so t is 0; a timeLeft of 0.25 steps gives t = 0.75.
    float t = 1 - timeLeft / kGrClothStep;
    GrXform root;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            root.m[r][k] = prevRootMatrix.m[r][k] + t * (rootMatrix.m[r][k] - prevRootMatrix.m[r][k]);
    root.flags = rootMatrix.flags | prevRootMatrix.flags;
    // The root is interpolated element by element, not as a rotation, then inverted; its flags
    // combine both matrices' flags.
    GrMatrixInvert(&root);
    GrXform m;
    // m takes the world-space particles out of the interpolated root's frame and places them by
    // palette[0].
    GrMatrixMultiply(&m, &palette[0], &root);
    bool haveNormals = normals.count == set.count && prevNormals.count == set.count;
    auto* out = static_cast<uint8_t*>(vertices);
    uint8_t* start = out;
    Writer front = kWriters[texSets - 1][0];
    for (uint32_t i = 0; i < set.count; ++i) {
        Vec3 p;
        if (i < pinnedCount) {
            // Pinned vertices are skinned bind positions, not simulated ones.
            p = Apply(palette[pinnedBones[i]], bindPositions[i]);
        } else {
            p = Apply(m, Lerp(set.previous[i], set.positions[i], t));
            if ((flags & kGrClothBlend) && i < pinnedBones.count && i - pinnedCount < blendWeights.count) {
                Vec3 skinned = Apply(palette[pinnedBones[i]], bindPositions[i]);
                // A weight of 0 keeps the simulated position, 1 gives the skinned one, and 0.5
                // lands halfway.
                p = Vec3Add(p, Vec3Scale(Vec3Sub(skinned, p), blendWeights[i - pinnedCount]));
            }
        }
        Vec3 n = {0, 0, 1};
        if (haveNormals)
            n = Turn(m, activeSet == 0 ? Lerp(prevNormals[i], normals[i], t) : normals[i]);
        out = front(out, p, n, &texCoords[i * texSets * 2]);
    }
    if (doubleSided) {
        size_t half = size_t(out - start);
        Writer back = kWriters[texSets - 1][1];
        for (uint32_t i = 0; i < set.count; ++i) {
            Vec3 p, n;
            // Back vertices reread each front vertex's position and normal by stride; the back
            // writer negates the normal.
            memcpy(&p, start + i * stride, 12);
            memcpy(&n, start + i * stride + 12, 12);
            out = back(out, p, n, &texCoords[i * texSets * 2]);
        }
        ASSERT(size_t(out - start) == 2 * half);
    }
    if (indexCount) {
        ASSERT(outIndices);
        // indexCount * 2 bytes, the 16-bit indices copied unchanged.
        memcpy(outIndices, indexLists[activeSet].data, indexCount * 2);
    }
}
