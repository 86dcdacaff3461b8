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
#include <emmintrin.h>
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

// The same with the weight still to divide, w = num / den, so that a caller
// sampling several tracks can do the divisions together.
struct Span {
    uint32_t lo, hi;
    float num, den;
};

// The search below from the key the last search found, *last, when t still
// falls between it and the next; *last becomes the key found.
MDL_HOT Span FindSpan(const uint8_t* times, uint32_t n, int32_t t, uint16_t* last) {
    ASSERT(n >= 1);
    if (n == 1 || t <= TimeAt(times, 0))
        return {0, n == 1 ? 0u : 1u, 0.0f, 1.0f};
    if (t >= TimeAt(times, n - 1))
        return {n - 2, n - 1, 1.0f, 1.0f};
    uint32_t lo = *last;
    // The keys around t are the only pair with times[lo] <= t < times[lo +
    // 1], so the remembered pair, when it still holds, is the one a search
    // would find.
    if (!(lo + 1 < n && TimeAt(times, lo) <= t && t < TimeAt(times, lo + 1))) {
        lo = 0;
        uint32_t span = n - 1, hi = span;
        do {
            // Selects, not branches: which half the time falls in is as
            // good as random to the processor.
            const uint32_t mid = lo + span / 2;
            const uint32_t before = 0u - uint32_t(t < TimeAt(times, mid));
            hi = (mid & before) | (hi & ~before);
            lo = (lo & before) | (mid & ~before);
            span = hi - lo;
        } while (span >= 2);
        *last = uint16_t(lo);  // the reader keeps key counts within 16 bits
    }
    const int32_t a = TimeAt(times, lo), b = TimeAt(times, lo + 1);
    ASSERT(a < b);  // the reader refuses falling times, and t lies between
    // The weight is (t - a) / (b - a) rounded once to float. Keys less than
    // 2^24 apart divide exactly so in float (both differences are exact
    // there, and a quotient of integers below 2^29 is never close enough
    // to a float's rounding midpoint for a double quotient to round
    // otherwise); farther keys divide in double, where they are exact, and
    // the quotient divided by one stays as it is.
    const int64_t gap = int64_t(b) - a;
    if (gap < (int64_t(1) << 24))
        return {lo, lo + 1, float(int32_t(int64_t(t) - a)), float(int32_t(gap))};
    return {lo, lo + 1, float((double(t) - double(a)) / double(gap)), 1.0f};
}

MDL_HOT Pick Find(const uint8_t* times, uint32_t n, int32_t t) {
    uint16_t last = 0xFFFF;  // past any track's last key: the full search
    const Span s = FindSpan(times, n, t, &last);
    return {s.lo, s.hi, s.num / s.den};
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

// ---- Four bones at a time ----

// The pose samples the bones and builds their own matrices four at a time,
// one bone in each lane of the processor's four-float registers. Every lane
// takes the steps of the one-bone code above in their order (the same
// products, sums, square root and division), so each value is rounded as
// that code rounds it; a kind of key a bone lacks enters as a key whose
// blend leaves the default exactly (zero, the identity, one).

MDL_HOT __m128 Load3(const uint8_t* p) {
    float z;
    memcpy(&z, p + 8, 4);
    return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))), _mm_set_ss(z));
}

MDL_HOT __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

MDL_HOT __m128 Lanes(const int32_t* bits) { return _mm_loadu_ps(reinterpret_cast<const float*>(bits)); }

// Lane l of each register is bone l of the group.
struct Four3 {
    __m128 x, y, z;
};
struct Four4 {
    __m128 x, y, z, w;
};

MDL_HOT Four3 Columns3(const __m128 v[4]) {
    __m128 a = v[0], b = v[1], c = v[2], d = v[3];
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return {a, b, c};
}

MDL_HOT Four4 Columns4(const __m128 v[4]) {
    __m128 a = v[0], b = v[1], c = v[2], d = v[3];
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return {a, b, c, d};
}

MDL_HOT __m128 Lerp4(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(a, _mm_mul_ps(w, _mm_sub_ps(b, a))); }

MDL_HOT Four3 Lerp4(const Four3& a, const Four3& b, __m128 w) {
    return {Lerp4(a.x, b.x, w), Lerp4(a.y, b.y, w), Lerp4(a.z, b.z, w)};
}

MDL_HOT __m128 Sum4(__m128 a, __m128 b, __m128 c, __m128 d) {
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(a, b), c), d);
}

MDL_HOT Four4 QuatBlend4(const Four4& q0, const Four4& q1, __m128 w) {
    const __m128 dot = Sum4(_mm_mul_ps(q0.x, q1.x), _mm_mul_ps(q0.y, q1.y), _mm_mul_ps(q0.z, q1.z),
                            _mm_mul_ps(q0.w, q1.w));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 s = Select(_mm_cmpge_ps(dot, _mm_setzero_ps()), one, _mm_set1_ps(-1.0f));
    const __m128 a = _mm_sub_ps(one, w), b = _mm_mul_ps(w, s);
    auto mix = [&](__m128 u, __m128 v) { return _mm_add_ps(_mm_mul_ps(u, a), _mm_mul_ps(v, b)); };
    const Four4 q = {mix(q0.x, q1.x), mix(q0.y, q1.y), mix(q0.z, q1.z), mix(q0.w, q1.w)};
    const __m128 length =
        _mm_sqrt_ps(Sum4(_mm_mul_ps(q.x, q.x), _mm_mul_ps(q.y, q.y), _mm_mul_ps(q.z, q.z), _mm_mul_ps(q.w, q.w)));
    // Zero keys in a file give no rotation rather than a division by zero.
    const __m128 ok = _mm_cmpgt_ps(length, _mm_setzero_ps());
    const __m128 d = Select(ok, length, one);
    return {_mm_and_ps(ok, _mm_div_ps(q.x, d)), _mm_and_ps(ok, _mm_div_ps(q.y, d)),
            _mm_and_ps(ok, _mm_div_ps(q.z, d)), Select(ok, _mm_div_ps(q.w, d), one)};
}

// The keys of a group of four bones around their times, as stored: lane
// l's position, rotation and scale keys, and the weights between them.
struct GroupKeys {
    __m128 pa[4], pb[4], qa[4], qb[4], sa[4], sb[4];
    float pn[4], pd[4], qn[4], qd[4], sn[4], sd[4];  // the weights, numerators over denominators
    int32_t hasP[4], hasR[4], hasS[4];             // all bits set where the bone has keys of the kind
};

// last: the bone's remembered keys, position, rotation and scale.
MDL_HOT void GatherLane(GroupKeys* g, uint32_t l, const IMdl::CTrack& track, int32_t t, uint16_t* last) {
    const TrackSet set = SetOf(track);
    Span pp = {0, 0, 0.0f, 1.0f}, pr = pp, ps = pp;
    if (track.keys && track.sameTimes == track.keys) {
        pp = pr = ps = FindSpan(set.pos, set.np, t, &last[0]);
    } else {
        if (set.np)
            pp = FindSpan(set.pos, set.np, t, &last[0]);
        if (set.nr)
            pr = FindSpan(set.rot, set.nr, t, &last[1]);
        if (set.ns)
            ps = FindSpan(set.scale, set.ns, t, &last[2]);
    }
    g->hasP[l] = set.np ? -1 : 0;
    g->hasR[l] = set.nr ? -1 : 0;
    g->hasS[l] = set.ns ? -1 : 0;
    g->pn[l] = pp.num;
    g->pd[l] = pp.den;
    g->qn[l] = pr.num;
    g->qd[l] = pr.den;
    g->sn[l] = ps.num;
    g->sd[l] = ps.den;
    if (set.np) {
        const uint8_t* v = set.pos + 4 * set.np;
        g->pa[l] = Load3(v + 12 * pp.lo);
        g->pb[l] = Load3(v + 12 * pp.hi);
    } else {
        g->pa[l] = g->pb[l] = _mm_setzero_ps();
    }
    if (set.nr) {
        const uint8_t* v = set.rot + 4 * set.nr;
        g->qa[l] = _mm_loadu_ps(reinterpret_cast<const float*>(v + 16 * pr.lo));
        g->qb[l] = _mm_loadu_ps(reinterpret_cast<const float*>(v + 16 * pr.hi));
    } else {
        g->qa[l] = g->qb[l] = _mm_setr_ps(0, 0, 0, 1);
    }
    if (set.ns) {
        const uint8_t* v = set.scale + 4 * set.ns;
        g->sa[l] = Load3(v + 12 * ps.lo);
        g->sb[l] = Load3(v + 12 * ps.hi);
    } else {
        g->sa[l] = g->sb[l] = _mm_setr_ps(1, 1, 1, 0);
    }
}

// A lane past the last bone samples nothing.
MDL_HOT void EmptyLane(GroupKeys* g, uint32_t l) {
    g->hasP[l] = g->hasR[l] = g->hasS[l] = 0;
    g->pn[l] = g->qn[l] = g->sn[l] = 0;
    g->pd[l] = g->qd[l] = g->sd[l] = 1;
    g->pa[l] = g->pb[l] = _mm_setzero_ps();
    g->qa[l] = g->qb[l] = _mm_setr_ps(0, 0, 0, 1);
    g->sa[l] = g->sb[l] = _mm_setr_ps(1, 1, 1, 0);
}

// The keys sampled: position, rotation and scale of four bones.
struct Sampled4 {
    Four3 p, s;
    Four4 q;
};

MDL_HOT __m128 Weights(const float* num, const float* den) {
    return _mm_div_ps(_mm_loadu_ps(num), _mm_loadu_ps(den));
}

MDL_HOT Sampled4 SampleGroup(const GroupKeys& g) {
    return {Lerp4(Columns3(g.pa), Columns3(g.pb), Weights(g.pn, g.pd)),
            Lerp4(Columns3(g.sa), Columns3(g.sb), Weights(g.sn, g.sd)),
            QuatBlend4(Columns4(g.qa), Columns4(g.qb), Weights(g.qn, g.qd))};
}

// Rows as QuatMatrix builds them, columns scaled as MakeBone scales them,
// stored lane by lane: element (i, j) of lane l at out[4 * (4 * i + j) + l].
MDL_HOT void BuildGroup(const Four4& q, const Four3& p, const Four3& s, float* out) {
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 x2 = _mm_mul_ps(two, q.x), y2 = _mm_mul_ps(two, q.y), z2 = _mm_mul_ps(two, q.z);
    auto sum = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
    auto diff = [](__m128 a, __m128 b) { return _mm_sub_ps(a, b); };
    auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
    const __m128 rows[12] = {
        mul(diff(diff(one, mul(y2, q.y)), mul(z2, q.z)), s.x),
        mul(sum(mul(x2, q.y), mul(z2, q.w)), s.y),
        mul(diff(mul(x2, q.z), mul(y2, q.w)), s.z),
        p.x,
        mul(diff(mul(x2, q.y), mul(z2, q.w)), s.x),
        mul(diff(diff(one, mul(x2, q.x)), mul(z2, q.z)), s.y),
        mul(sum(mul(y2, q.z), mul(x2, q.w)), s.z),
        p.y,
        mul(sum(mul(x2, q.z), mul(y2, q.w)), s.x),
        mul(diff(mul(y2, q.z), mul(x2, q.w)), s.y),
        mul(diff(diff(one, mul(x2, q.x)), mul(y2, q.y)), s.z),
        p.z,
    };
    for (uint32_t k = 0; k < 12; ++k)
        _mm_storeu_ps(out + 4 * k, rows[k]);
}

MDL_HOT Four3 Pivots(const IMdl::CTrack* const bones[4]) {
    __m128 v[4];
    for (uint32_t l = 0; l < 4; ++l)
        v[l] = bones[l] ? Load3(reinterpret_cast<const uint8_t*>(bones[l]->head)) : _mm_setzero_ps();
    return Columns3(v);
}

MDL_HOT Four3 Select3(__m128 mask, const Four3& a, const Four3& b) {
    return {Select(mask, a.x, b.x), Select(mask, a.y, b.y), Select(mask, a.z, b.z)};
}

// The main slot's matrices of a group: bones[l] null past the last bone.
// last: the group's remembered keys, six per bone.
MDL_HOT void PoseGroup(const IMdl::CTrack* const bones[4], const IMdl::CTrack* const tracks[4], int32_t t,
                       uint16_t* last, float* out) {
    GroupKeys g;
    for (uint32_t l = 0; l < 4; ++l)
        if (bones[l])
            GatherLane(&g, l, *tracks[l], t, last + 6 * l);
        else
            EmptyLane(&g, l);
    const Sampled4 k = SampleGroup(g);
    const Four3 pivot = Pivots(bones);
    const __m128 hasP = Lanes(g.hasP);
    const Four3 p = Select3(hasP, {_mm_add_ps(pivot.x, k.p.x), _mm_add_ps(pivot.y, k.p.y), _mm_add_ps(pivot.z, k.p.z)},
                            pivot);
    BuildGroup(k.q, p, k.s, out);
}

// The same blended with the blend slot's tracks2 at t2 by w, as
// BlendedBoneTransform blends one bone.
MDL_HOT void BlendGroup(const IMdl::CTrack* const bones[4], const IMdl::CTrack* const tracks1[4], int32_t t1,
                        const IMdl::CTrack* const tracks2[4], int32_t t2, float w, uint16_t* last, float* out) {
    GroupKeys g1, g2;
    for (uint32_t l = 0; l < 4; ++l) {
        if (bones[l]) {
            GatherLane(&g1, l, *tracks1[l], t1, last + 6 * l);
            GatherLane(&g2, l, *tracks2[l], t2, last + 6 * l + 3);
        } else {
            EmptyLane(&g1, l);
            EmptyLane(&g2, l);
        }
    }
    const Sampled4 k1 = SampleGroup(g1), k2 = SampleGroup(g2);
    const __m128 wv = _mm_set1_ps(w), rest = _mm_set1_ps(1 - w), one = _mm_set1_ps(1.0f);
    Four3 p = Pivots(bones);
    const __m128 has1 = Lanes(g1.hasP), has2 = Lanes(g2.hasP);
    p = Select3(has1,
                {_mm_add_ps(p.x, _mm_mul_ps(k1.p.x, rest)), _mm_add_ps(p.y, _mm_mul_ps(k1.p.y, rest)),
                 _mm_add_ps(p.z, _mm_mul_ps(k1.p.z, rest))},
                p);
    p = Select3(has2,
                {_mm_add_ps(p.x, _mm_mul_ps(k2.p.x, wv)), _mm_add_ps(p.y, _mm_mul_ps(k2.p.y, wv)),
                 _mm_add_ps(p.z, _mm_mul_ps(k2.p.z, wv))},
                p);
    const __m128 rotated = _mm_or_ps(Lanes(g1.hasR), Lanes(g2.hasR));
    const Four4 blended = QuatBlend4(k1.q, k2.q, wv);
    const Four4 q = {_mm_and_ps(rotated, blended.x), _mm_and_ps(rotated, blended.y), _mm_and_ps(rotated, blended.z),
                     Select(rotated, blended.w, one)};
    const __m128 scaled = _mm_or_ps(Lanes(g1.hasS), Lanes(g2.hasS));
    auto mixS = [&](__m128 a, __m128 b) {
        return Select(scaled, _mm_add_ps(_mm_mul_ps(a, rest), _mm_mul_ps(b, wv)), one);
    };
    BuildGroup(q, p, {mixS(k1.s.x, k2.s.x), mixS(k1.s.y, k2.s.y), mixS(k1.s.z, k2.s.z)}, out);
}

// The pose's running matrix, held by columns: column j of a product is
// built from the left matrix's columns and the right one's elements in
// the order of GrMatrixProduct's sums, so every element is rounded as that
// product rounds it.
struct Columns {
    __m128 c[4];
    uint32_t flags;
};

MDL_HOT Columns ColumnsOf(const GrXform& x) {
    __m128 r0 = _mm_loadu_ps(x.m[0]), r1 = _mm_loadu_ps(x.m[1]), r2 = _mm_loadu_ps(x.m[2]),
           r3 = _mm_setr_ps(0, 0, 0, 1);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {{r0, r1, r2, r3}, x.flags};
}

MDL_HOT GrXform XformOf(const Columns& m) {
    __m128 r0 = m.c[0], r1 = m.c[1], r2 = m.c[2], r3 = m.c[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    GrXform x;
    _mm_storeu_ps(x.m[0], r0);
    _mm_storeu_ps(x.m[1], r1);
    _mm_storeu_ps(x.m[2], r2);
    x.flags = m.flags;
    return x;
}

// m = m x b, b's element (i, j) at b[stride * (4 * i + j)]; a bone's
// matrix turns the running one (never a facing bone's, which goes through
// the slot).
MDL_HOT void Compose(Columns* m, const float* b, uint32_t stride) {
    auto e = [&](uint32_t i, uint32_t j) { return _mm_set1_ps(b[stride * (4 * i + j)]); };
    const __m128 c0 = m->c[0], c1 = m->c[1], c2 = m->c[2];
    for (uint32_t j = 0; j < 4; ++j) {
        const __m128 v =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, e(0, j)), _mm_mul_ps(c1, e(1, j))), _mm_mul_ps(c2, e(2, j)));
        m->c[j] = j == 3 ? _mm_add_ps(v, m->c[3]) : v;
    }
    m->flags |= kGrXformRotated;
}

// Translate by -pivot, then m: as GrMatrixTranslateLocal with the pivot
// scaled by -1.
MDL_HOT void TakePivot(Columns* m, const IMdl::CTrack& bone) {
    const __m128 v = _mm_mul_ps(Load3(reinterpret_cast<const uint8_t*>(bone.head)), _mm_set1_ps(-1.0f));
    const __m128 x = _mm_shuffle_ps(v, v, 0x00), y = _mm_shuffle_ps(v, v, 0x55), z = _mm_shuffle_ps(v, v, 0xAA);
    m->c[3] = _mm_add_ps(m->c[3], _mm_add_ps(_mm_add_ps(_mm_mul_ps(m->c[0], x), _mm_mul_ps(m->c[1], y)),
                                             _mm_mul_ps(m->c[2], z)));
}

MDL_HOT void Store(GrModel* model, uint32_t index, const Columns& m) {
    GrModelStoreColumns(model, index, m.c, m.flags);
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
    Columns stack[kPoseDepth];
    uint32_t top = 0;
    Columns current = ColumnsOf(*GrTransformGetCurrent(kGrTransformWorld));
    stack[0] = current;

    // The bones' own matrices are built a batch ahead of composing them, a
    // group of four at a time: no bone's sampling waits on another's. A
    // bone posed through slot 2 takes the one-bone code's matrix, which
    // also carries its facing and scale.
    constexpr uint32_t kBatch = 16;
    constexpr uint32_t kThroughSlot = kBoneFacing | kBoneUpright | kBoneLight | 0x1F00;
    float built[kBatch * 12];
    BoneMatrix single[kBatch];
    const uint32_t count = d->tracks.Count();
    if (m->poseKeys.Count() != 6 * count) {
        m->poseKeys.Resize(6 * count);
        memset(m->poseKeys.Data(), 0, m->poseKeys.Count() * sizeof(uint16_t));
    }
    uint32_t k = 0, light = 0, link = 0, shapes = 0, streaks = 0, slot = 0;
    for (uint32_t j = 0; j < count; ++j) {
        if (j % kBatch == 0) {
            const uint32_t end = count - j < kBatch ? count : j + kBatch;
            for (uint32_t g = j; g < end; g += 4) {
                const IMdl::CTrack* bones[4] = {};
                const IMdl::CTrack* main[4] = {};
                const IMdl::CTrack* blend[4] = {};
                for (uint32_t l = 0; l < 4 && g + l < end; ++l) {
                    bones[l] = &d->tracks[g + l];
                    main[l] = &mainSource->tracks[g + l];
                    blend[l] = blendSource ? &blendSource->tracks[g + l] : nullptr;
                }
                float* out = built + 12 * (g - j);
                uint16_t* last = m->poseKeys.Data() + 6 * g;
                if (w != 0)
                    BlendGroup(bones, main, tM, blend, tB, w, last, out);
                else
                    PoseGroup(bones, main, tM, last, out);
            }
            for (uint32_t b = j; b < end; ++b)
                if (d->tracks[b].head[3] & kThroughSlot)
                    single[b - j] = w != 0 ? BlendedBoneTransform(d->tracks[b], mainSource->tracks[b], tM,
                                                                  blendSource->tracks[b], tB, w)
                                           : BoneTransform(d->tracks[b], mainSource->tracks[b], tM);
        }
        const IMdl::CTrack& bone = d->tracks[j];
        const uint32_t flags = bone.head[3];
        const uint32_t levels = flags & kBoneLevels;
        ASSERT(top + 1 < kPoseDepth && levels <= top + 1);
        stack[++top] = current;
        if (levels) {
            top -= levels;
            current = stack[top];
        }

        const uint32_t links = (flags >> 8) & 0x1F;
        const bool throughSlot = (flags & kThroughSlot) != 0;
        if (throughSlot) {
            const GrXform x = XformOf(current);
            GrTransformPush(kGrTransformWorld);
            GrTransformSet(kGrTransformWorld, &x);
        }
        auto apply = [&](const BoneMatrix& b) {
            if (throughSlot)
                ApplyBone(b);
            else
                Compose(&current, b.rows[0], 1);
        };
        if (slot < m->deformers.Count() && m->deformers[slot].bone == int32_t(j)) {
            for (; slot < m->deformers.Count() && m->deformers[slot].bone == int32_t(j); ++slot) {
                const ModelSequenceSlot& s = m->deformers[slot];
                const ModelData* source = ModelSequenceSource(m, d->sequences[uint32_t(s.sequence)]);
                apply(BlendedBoneTransform(bone, mainSource->tracks[j], tM, source->tracks[j], s.time, s.weight));
            }
        } else if (throughSlot) {
            apply(single[j % kBatch]);
        } else {
            // Lane l of group g: element (i, j) at 4 * (4 * i + j) + l.
            const uint32_t at = j % kBatch;
            Compose(&current, built + 12 * (at & ~3u) + (at & 3u), 4);
        }

        if (throughSlot) {
            if (flags & kBoneLight)
                PlaceLight(m, light++);
            if (links) {
                if (s_hooks.placeLinks)
                    s_hooks.placeLinks(m, j, link, links, &shapes, &streaks);
                link += links;
            }
            current = ColumnsOf(*GrTransformGetCurrent(kGrTransformWorld));
            GrTransformPop(kGrTransformWorld, 1);
        }
        TakePivot(&current, bone);
        if (!(flags & kBoneNotHanded)) {
            // A skeleton with more bones than the parts use hands over only
            // what the graphics model has room for.
            if (k < handed)
                Store(model, k, current);
            if (k < handed2)
                Store(model2, k, current);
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
