#include "MdlAnim.h"
#include "EdError.h"
#include "GrLight.h"
#include "GrMatrix.h"
#include "GrModelLocal.h"
#include "GrTransform.h"
#include "MdlChunkLocal.h"
#include "MdlFrame.h"
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

// Sampling key-frame tracks and posing a skeleton into the graphics model.
// The pose composes the bones' matrices in a stack of its own with the
// matrix arithmetic of transform slot 2 (so every matrix is the one the
// slot would hold, bit for bit), starting from the slot's current matrix.
// A bone whose light, links or camera facing reads or changes slot 2 is
// posed through the slot, loaded with the matrix composed so far: a bone's
// matrix is built locally and multiplied in once, and the slot's record
// pool holds a few records per such bone.

namespace {

// The link and camera code of the module unless a caller puts its own.
constexpr ModelPoseHooks kOwnHooks = {ModelPlaceLinks, ModelFaceCamera};
ModelPoseHooks s_hooks = kOwnHooks;
int32_t s_globalTime = 0;

// Bone flag word bits.
constexpr uint32_t kBoneLevels = 0xFF;
constexpr uint32_t kBoneLight = 0x4000000;
constexpr uint32_t kBoneNotHanded = 0x10000000;
constexpr uint32_t kBoneFacing = 0x40000000;
constexpr uint32_t kBoneUpright = 0x80000000;
// Texture transform flag word bits.
constexpr uint32_t kTexGlobalTime = 0x8000000;
constexpr uint32_t kTexCentred = 0x20000000;
// A light record (28 bytes): its type byte first (0 a point light placed by
// its volume, any other placed by its vector as a directional one), and
// the vector or the volume's centre as three floats at +16.
constexpr uint32_t kLightRecordSize = 28;
constexpr uint32_t kLightVectorOffset = 16;
// The deepest skeleton the reader takes, its root level and the slot's
// matrix below it.
constexpr uint32_t kPoseDepth = 30;

// The samplers and the bone steps are forced inline: the pose runs them
// for every track of every bone, where calls cost more than the arithmetic.
#define MDL_HOT [[gnu::always_inline]] inline

MDL_HOT int32_t TimeAt(const uint8_t* times, uint32_t i) {
    int32_t t;
    memcpy(&t, times + 4 * i, 4);
    return t;
}

float FloatAt(const uint8_t* p) {
    float f;
    memcpy(&f, p, 4);
    return f;
}

// The two keys around t and the weight of the second: the first key before
// the track, the last after it, the later key across equal times.
struct Pick {
    uint32_t lo, hi;
    float w;
};

MDL_HOT Pick Find(const uint8_t* times, uint32_t n, int32_t t) {
    ASSERT(n >= 1);
    if (n == 1 || t <= TimeAt(times, 0))
        return {0, n == 1 ? 0u : 1u, 0.0f};
    if (t >= TimeAt(times, n - 1))
        return {n - 2, n - 1, 1.0f};
    uint32_t lo = 0, span = n - 1, hi = span;
    do {
        // Selects, not branches: which half the time falls in is as good
        // as random to the processor.
        const uint32_t mid = lo + span / 2;
        const uint32_t before = 0u - uint32_t(t < TimeAt(times, mid));
        hi = (mid & before) | (hi & ~before);
        lo = (lo & before) | (mid & ~before);
        span = hi - lo;
    } while (span >= 2);
    const int32_t a = TimeAt(times, lo), b = TimeAt(times, lo + 1);
    ASSERT(a <= b);  // the reader refuses falling times
    if (a == b)
        return {lo, lo + 1, 1.0f};
    // The weight is (t - a) / (b - a) rounded once to float. Keys less than
    // 2^24 apart divide exactly so in float (both differences are exact
    // there, and a quotient of integers below 2^29 is never close enough
    // to a float's rounding midpoint for a double quotient to round
    // otherwise); farther keys divide in double, where they are exact.
    const int64_t gap = int64_t(b) - a;
    if (gap < (int64_t(1) << 24))
        return {lo, lo + 1, float(int32_t(int64_t(t) - a)) / float(int32_t(gap))};
    return {lo, lo + 1, float((double(t) - double(a)) / double(gap))};
}

MDL_HOT float Lerp(float a, float b, float w) { return a + w * (b - a); }

MDL_HOT void FloatsAt(const uint8_t* values, uint32_t index, uint32_t count, float* out) {
    memcpy(out, values + 4 * count * index, 4 * count);
}

template <uint32_t N>
MDL_HOT void SampleFloatsAt(const void* track, uint32_t n, Pick p, float* out) {
    const uint8_t* values = static_cast<const uint8_t*>(track) + 4 * n;
    float a[N], b[N];
    FloatsAt(values, p.lo, N, a);
    FloatsAt(values, p.hi, N, b);
    for (uint32_t i = 0; i < N; ++i)
        out[i] = Lerp(a[i], b[i], p.w);
}

template <uint32_t N>
MDL_HOT void SampleFloats(const void* track, uint32_t n, int32_t t, float* out) {
    SampleFloatsAt<N>(track, n, Find(static_cast<const uint8_t*>(track), n, t), out);
}

template <uint32_t N>
void SampleBytes(const void* track, uint32_t n, int32_t t, uint8_t* out) {
    const uint8_t* times = static_cast<const uint8_t*>(track);
    const uint8_t* values = times + 4 * n;
    Pick p = Find(times, n, t);
    for (uint32_t i = 0; i < N; ++i)
        out[i] = uint8_t(int32_t(Lerp(float(values[N * p.lo + i]), float(values[N * p.hi + i]), p.w)));
}

MDL_HOT ModelQuat QuatBlend(ModelQuat q0, ModelQuat q1, float w) {
    const float dot = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    const float s = dot >= 0 ? 1.0f : -1.0f;
    const float a = 1 - w, b = w * s;
    ModelQuat q = {q0.x * a + q1.x * b, q0.y * a + q1.y * b, q0.z * a + q1.z * b, q0.w * a + q1.w * b};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0))
        return {0, 0, 0, 1};  // zero keys in a file: no rotation rather than a division by zero
    // Four divisions at once, each rounded as it would be alone.
    ModelQuat r;
    _mm_storeu_ps(&r.x, _mm_div_ps(_mm_setr_ps(q.x, q.y, q.z, q.w), _mm_set1_ps(length)));
    return r;
}

MDL_HOT void QuatMatrix(ModelQuat q, Vec3 p, float r[3][4]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    r[0][0] = 1 - 2 * y * y - 2 * z * z;
    r[0][1] = 2 * x * y + 2 * z * w;
    r[0][2] = 2 * x * z - 2 * y * w;
    r[0][3] = p.x;
    r[1][0] = 2 * x * y - 2 * z * w;
    r[1][1] = 1 - 2 * x * x - 2 * z * z;
    r[1][2] = 2 * y * z + 2 * x * w;
    r[1][3] = p.y;
    r[2][0] = 2 * x * z + 2 * y * w;
    r[2][1] = 2 * y * z - 2 * x * w;
    r[2][2] = 1 - 2 * x * x - 2 * y * y;
    r[2][3] = p.z;
}

MDL_HOT void SampleQuatAt(const void* track, uint32_t n, Pick p, ModelQuat* out) {
    const uint8_t* values = static_cast<const uint8_t*>(track) + 4 * n;
    ModelQuat a, b;
    memcpy(&a, values + 16 * p.lo, 16);
    memcpy(&b, values + 16 * p.hi, 16);
    *out = QuatBlend(a, b, p.w);
}

MDL_HOT void SampleQuat(const void* track, uint32_t n, int32_t t, ModelQuat* out) {
    SampleQuatAt(track, n, Find(static_cast<const uint8_t*>(track), n, t), out);
}

MDL_HOT void SampleVec3At(const void* track, uint32_t n, Pick p, Vec3* out) {
    float f[3];
    SampleFloatsAt<3>(track, n, p, f);
    *out = {f[0], f[1], f[2]};
}

MDL_HOT void SampleVec3(const void* track, uint32_t n, int32_t t, Vec3* out) {
    float f[3];
    SampleFloats<3>(track, n, t, f);
    *out = {f[0], f[1], f[2]};
}

// ---- Bone track sets ----

struct TrackSet {
    uint32_t np, nr, ns;
    const uint8_t *pos, *rot, *scale;
};

MDL_HOT TrackSet SetOf(const IMdl::CTrack& track) {
    const uint8_t* k = track.keys;
    TrackSet s;
    s.np = MdlGet16(k);
    s.nr = MdlGet16(k + 2);
    s.ns = MdlGet16(k + 4);
    s.pos = k + 6;
    s.rot = s.pos + 16 * s.np;
    s.scale = s.rot + 20 * s.nr;
    return s;
}

MDL_HOT Vec3 PivotOf(const IMdl::CTrack& track) {
    float f[3];
    memcpy(f, track.head, 12);
    return {f[0], f[1], f[2]};
}

void MultiplyRows(const float rows[3][4]) { GrTransformMultiply(kGrTransformWorld, rows[0], rows[1], rows[2]); }

// A bone's own matrix, (R, p) with the scale, before it is multiplied in;
// a facing bone has its rotation replaced by the camera's in the slot, and
// its scale multiplied in after that.
struct BoneMatrix {
    float rows[3][4];
    uint32_t flags;
    bool facing, scaled;
    Vec3 s;
};

MDL_HOT BoneMatrix MakeBone(uint32_t flags, bool rotated, ModelQuat q, Vec3 p, bool scaled, Vec3 s) {
    BoneMatrix b;
    b.flags = flags;
    if (rotated)
        QuatMatrix(q, p, b.rows);
    else
        QuatMatrix({0, 0, 0, 1}, p, b.rows);
    b.facing = (flags & (kBoneFacing | kBoneUpright)) != 0;
    b.scaled = scaled;
    b.s = s;
    if (scaled && !b.facing)
        for (auto& row : b.rows) {
            row[0] *= s.x;
            row[1] *= s.y;
            row[2] *= s.z;
        }
    return b;
}

// Onto slot 2.
void ApplyBone(const BoneMatrix& b) {
    MultiplyRows(b.rows);
    if (!b.facing)
        return;
    GrTransformStrip(kGrTransformWorld, 2);
    if (s_hooks.faceCamera)
        s_hooks.faceCamera((b.flags & kBoneFacing) ? 0u : 1u);
    if (b.scaled) {
        const float d[3][4] = {{b.s.x, 0, 0, 0}, {0, b.s.y, 0, 0}, {0, 0, b.s.z, 0}};
        MultiplyRows(d);
    }
}

// Onto a matrix of the pose's own stack, as GrTransformMultiply does onto
// the slot; never for a facing bone.
MDL_HOT void ApplyBone(const BoneMatrix& b, GrXform* current) {
    ASSERT(!b.facing);
    GrMatrixProduct(current, current->m, b.rows, current->flags | kGrXformRotated);
}

// A bone's three tracks sampled at t: one key search serves all three
// when the reader found their times the same.
struct BoneKeys {
    Vec3 p, s;
    ModelQuat q;
};

MDL_HOT BoneKeys SampleBone(const IMdl::CTrack& track, const TrackSet& set, int32_t t, Vec3 p, Vec3 s) {
    BoneKeys k = {p, s, {0, 0, 0, 1}};
    if (track.keys && track.sameTimes == track.keys) {
        const Pick pick = Find(set.pos, set.np, t);
        SampleVec3At(set.pos, set.np, pick, &k.p);
        SampleQuatAt(set.rot, set.nr, pick, &k.q);
        SampleVec3At(set.scale, set.ns, pick, &k.s);
        return k;
    }
    if (set.np)
        SampleVec3(set.pos, set.np, t, &k.p);
    if (set.nr)
        SampleQuat(set.rot, set.nr, t, &k.q);
    if (set.ns)
        SampleVec3(set.scale, set.ns, t, &k.s);
    return k;
}

MDL_HOT BoneMatrix BoneTransform(const IMdl::CTrack& bone, const IMdl::CTrack& track, int32_t t) {
    const TrackSet set = SetOf(track);
    // A track without keys of a kind leaves the value given.
    const BoneKeys k = SampleBone(track, set, t, Vec3{0, 0, 0}, Vec3{1, 1, 1});
    Vec3 p = PivotOf(bone);
    if (set.np)
        p = Vec3Add(p, k.p);
    return MakeBone(bone.head[3], set.nr != 0, k.q, p, set.ns != 0, k.s);
}

MDL_HOT BoneMatrix BlendedBoneTransform(const IMdl::CTrack& bone, const IMdl::CTrack& track1, int32_t t1,
                                        const IMdl::CTrack& track2, int32_t t2, float w) {
    const TrackSet a = SetOf(track1), b = SetOf(track2);
    const BoneKeys k1 = SampleBone(track1, a, t1, Vec3{0, 0, 0}, Vec3{1, 1, 1});
    const BoneKeys k2 = SampleBone(track2, b, t2, Vec3{0, 0, 0}, Vec3{1, 1, 1});
    Vec3 p = PivotOf(bone);
    if (a.np)
        p = Vec3Add(p, Vec3Scale(k1.p, 1 - w));
    if (b.np)
        p = Vec3Add(p, Vec3Scale(k2.p, w));
    const bool rotated = a.nr || b.nr;
    return MakeBone(bone.head[3], rotated, rotated ? QuatBlend(k1.q, k2.q, w) : k1.q, p, a.ns || b.ns,
                    Vec3Add(Vec3Scale(k1.s, 1 - w), Vec3Scale(k2.s, w)));
}

void PlaceLight(ModelInstance* m, uint32_t index) {
    const ModelGeometry* g = m->geometry;
    if (index >= m->lights.Count() || index >= g->lightCount || !m->lights[index])
        return;
    const uint8_t* record = g->lights.Data() + kLightRecordSize * index;
    const uint8_t* v = record + kLightVectorOffset;
    if (record[0] != 0)
        GrLightSetVector(m->lights[index], Vec3{FloatAt(v), FloatAt(v + 4), FloatAt(v + 8)}, 1);
    else
        GrLightSetVolume(m->lights[index], Vec3{FloatAt(v), FloatAt(v + 4), FloatAt(v + 8)}, 1);
}

struct TexTracks {
    uint32_t n1, n2;
    const uint8_t *offsets, *scales;
};

TexTracks TexTracksOf(const uint8_t* keys) {
    TexTracks t;
    t.n1 = MdlGet16(keys);
    t.n2 = MdlGet16(keys + 2);
    t.offsets = keys + 4;
    t.scales = t.offsets + 16 * t.n1;
    return t;
}

void SampleTex(const TexTracks& k, int32_t t, Vec3* offset, Vec3* scale) {
    *offset = {0, 0, 0};
    *scale = {1, 1, 1};
    if (k.n1)
        ModelTrackSample(k.offsets, k.n1, t, offset);
    if (k.n2)
        ModelTrackSample(k.scales, k.n2, t, scale);
}

int32_t LastTime(const uint8_t* track, uint32_t n) { return n ? TimeAt(track, n - 1) : 0; }

void TextureTransforms(ModelInstance* m, float w) {
    const ModelData* d = m->data;
    const int32_t tM = m->mainSlot.time, tB = m->blendSlot.time;
    for (uint32_t i = 0; i < d->transformCount; ++i) {
        const uint8_t* head = d->transformBytes.Data() + 20 * i;
        const uint32_t flags = MdlGet32(head + 12);
        const TexTracks k = TexTracksOf(d->transformKeys[i]);
        Vec3 offset, scale;
        if (flags & kTexGlobalTime) {
            int32_t length = LastTime(k.offsets, k.n1);
            const int32_t other = LastTime(k.scales, k.n2);
            if (other > length)
                length = other;
            int32_t t = 0;
            if (length > 0) {
                t = s_globalTime % length;
                if (t < 0)
                    t += length;
            }
            SampleTex(k, t, &offset, &scale);
        } else if (w != 0) {
            Vec3 o2, s2;
            SampleTex(k, tM, &offset, &scale);
            SampleTex(k, tB, &o2, &s2);
            offset = Vec3Add(Vec3Scale(offset, 1 - w), Vec3Scale(o2, w));
            scale = Vec3Add(Vec3Scale(scale, 1 - w), Vec3Scale(s2, w));
        } else {
            SampleTex(k, tM, &offset, &scale);
        }
        GrTransformPush(kGrTransformTexture);
        GrTransformIdentity(kGrTransformTexture);
        const Vec3 base = {FloatAt(head), FloatAt(head + 4), FloatAt(head + 8)};
        GrTransformTranslate(kGrTransformTexture, Vec3Add(base, offset));
        if (k.n2)
            GrTransformScale3(kGrTransformTexture, scale);
        GrTransformTranslate(kGrTransformTexture, Vec3{-0.5f, -0.5f, 0.0f});
        if (flags & kTexCentred) {
            GrTransformTranslate(kGrTransformTexture, Vec3{0.5f, 0.5f, 0.0f});
            GrTransformScale3(kGrTransformTexture, Vec3{0.5f, -0.5f, 1.0f});
        }
        GrModelSetTextureTransform(m->grModel, i);
        GrTransformPop(kGrTransformTexture, 1);
    }
}

uint32_t PaletteCount(HGrModel model) { return model ? GrModelFromHandle(model)->palette.map.Count() : 0; }

}  // namespace

void ModelTrackSample(const void* track, uint32_t n, int32_t t, Vec3* out) { SampleVec3(track, n, t, out); }

void ModelTrackSample(const void* track, uint32_t n, int32_t t, ModelQuat* out) { SampleQuat(track, n, t, out); }

void ModelTrackSample(const void* track, uint32_t n, int32_t t, float* out) { SampleFloats<1>(track, n, t, out); }

void ModelTrackSample(const void* track, uint32_t n, int32_t t, ModelFour* out) {
    SampleFloats<4>(track, n, t, out->v);
}

void ModelTrackSample(const void* track, uint32_t n, int32_t t, ModelColour* out, float alphaScale) {
    SampleBytes<4>(track, n, t, out->b);
    out->b[3] = uint8_t(int32_t(float(out->b[3]) * alphaScale));
}

void ModelTrackSample(const void* track, uint32_t n, int32_t t, ModelLightColour* out) {
    SampleBytes<3>(track, n, t, out->b);
}

void ModelTrackSample(const void* track, uint32_t n, int32_t t, uint8_t* out) { SampleBytes<1>(track, n, t, out); }

ModelQuat ModelQuatBlend(ModelQuat q0, ModelQuat q1, float w) { return QuatBlend(q0, q1, w); }

void ModelQuatMatrix(ModelQuat q, Vec3 p, float r[3][4]) { QuatMatrix(q, p, r); }

void ModelQuatBlendMatrix(ModelQuat q0, ModelQuat q1, float w, float rows[3][4]) {
    ModelQuatMatrix(ModelQuatBlend(q0, q1, w), Vec3{0, 0, 0}, rows);
}

void ModelSetPoseHooks(const ModelPoseHooks* hooks) { s_hooks = hooks ? *hooks : kOwnHooks; }

int32_t ModelGetGlobalTime() { return s_globalTime; }
void ModelSetGlobalTime(int32_t time) { s_globalTime = time; }

void ModelPose(ModelInstance* m, float w) {
    ASSERT(m && m->grModel);
    const ModelData* d = m->data;
    ASSERT(m->mainSlot.sequence >= 0 && uint32_t(m->mainSlot.sequence) < d->sequences.Count());
    const ModelData* mainSource = ModelSequenceSource(m, d->sequences[uint32_t(m->mainSlot.sequence)]);
    const ModelData* blendSource = nullptr;
    if (w != 0) {
        ASSERT(m->blendSlot.sequence >= 0 && uint32_t(m->blendSlot.sequence) < d->sequences.Count());
        blendSource = ModelSequenceSource(m, d->sequences[uint32_t(m->blendSlot.sequence)]);
    }
    const int32_t tM = m->mainSlot.time, tB = m->blendSlot.time;
    const uint32_t handed = PaletteCount(m->grModel);
    const uint32_t handed2 = (m->flags & 0x400) ? PaletteCount(m->grModel2) : 0;

    GrModel* model = m->grModel ? GrModelFromHandle(m->grModel) : nullptr;
    GrModel* model2 = handed2 ? GrModelFromHandle(m->grModel2) : nullptr;

    // The pose's own stack of slot 2: entry 0 is the slot's matrix, and a
    // bone pushes, unwinds its level count and takes the top. The reader
    // keeps every skeleton within the slot's depth.
    GrXform stack[kPoseDepth];
    uint32_t top = 0;
    stack[0] = *GrTransformGetCurrent(kGrTransformWorld);
    GrXform current = stack[0];

    // The bones' own matrices are sampled a batch ahead of composing them:
    // no bone's sampling waits on another's, so the processor overlaps the
    // square roots and divisions of one bone with the next bone's.
    constexpr uint32_t kBatch = 16;
    BoneMatrix sampled[kBatch];
    uint32_t k = 0, light = 0, link = 0, shapes = 0, streaks = 0, slot = 0;
    for (uint32_t j = 0; j < d->tracks.Count(); ++j) {
        if (j % kBatch == 0) {
            const uint32_t end = d->tracks.Count() - j < kBatch ? d->tracks.Count() : j + kBatch;
            for (uint32_t b = j; b < end; ++b)
                sampled[b - j] = w != 0 ? BlendedBoneTransform(d->tracks[b], mainSource->tracks[b], tM,
                                                               blendSource->tracks[b], tB, w)
                                        : BoneTransform(d->tracks[b], mainSource->tracks[b], tM);
        }
        const IMdl::CTrack& bone = d->tracks[j];
        const uint32_t flags = bone.head[3];
        const uint32_t levels = flags & kBoneLevels;
        ASSERT(top + 1 < kPoseDepth && levels <= top + 1);
        stack[++top] = current;
        top -= levels;
        current = stack[top];

        const uint32_t links = (flags >> 8) & 0x1F;
        const bool throughSlot = (flags & (kBoneFacing | kBoneUpright | kBoneLight)) || links;
        if (throughSlot) {
            GrTransformPush(kGrTransformWorld);
            GrTransformSet(kGrTransformWorld, &current);
        }
        auto apply = [&](const BoneMatrix& b) {
            if (throughSlot)
                ApplyBone(b);
            else
                ApplyBone(b, &current);
        };
        if (slot < m->deformers.Count() && m->deformers[slot].bone == int32_t(j)) {
            for (; slot < m->deformers.Count() && m->deformers[slot].bone == int32_t(j); ++slot) {
                const ModelSequenceSlot& s = m->deformers[slot];
                const ModelData* source = ModelSequenceSource(m, d->sequences[uint32_t(s.sequence)]);
                apply(BlendedBoneTransform(bone, mainSource->tracks[j], tM, source->tracks[j], s.time, s.weight));
            }
        } else {
            apply(sampled[j % kBatch]);
        }

        if (throughSlot) {
            if (flags & kBoneLight)
                PlaceLight(m, light++);
            if (links) {
                if (s_hooks.placeLinks)
                    s_hooks.placeLinks(m, j, link, links, &shapes, &streaks);
                link += links;
            }
            current = *GrTransformGetCurrent(kGrTransformWorld);
            GrTransformPop(kGrTransformWorld, 1);
        }
        GrMatrixTranslateLocal(&current, &current, Vec3Scale(PivotOf(bone), -1.0f));
        if (!(flags & kBoneNotHanded)) {
            // A skeleton with more bones than the parts use hands over only
            // what the graphics model has room for.
            if (k < handed)
                GrModelStoreTransform(model, k, &current);
            if (k < handed2)
                GrModelStoreTransform(model2, k, &current);
            ++k;
        }
    }
    TextureTransforms(m, w);
}

void ModelLoadWorld(const ModelInstance* m) {
    ASSERT(m);
    if (m->flags & kMdlOriented) {
        float r0[4], r1[4], r2[4];
        ModelBuildMatrix(Vec3{m->position[0], m->position[1], m->position[2]},
                         Vec3{m->forward[0], m->forward[1], m->forward[2]}, Vec3{m->up[0], m->up[1], m->up[2]}, 1.0f,
                         r0, r1, r2);
        GrTransformMultiply(kGrTransformWorld, r0, r1, r2);
    } else {
        GrTransformTranslate(kGrTransformWorld, Vec3{m->position[0], m->position[1], m->position[2]});
    }
    if (m->scale != 1.0f)
        GrTransformScale(kGrTransformWorld, m->scale);
}
