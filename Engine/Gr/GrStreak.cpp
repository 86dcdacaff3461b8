/*
 * Records and draws streak trails. Each update ages a trail's samples: it fades them and moves
 * each by its velocity, and drops the oldest while its successor is fading out. It then adds the
 * samples due since the last update, at positions blended from the last three segments, and ends
 * with a head sample at the current segment. Samples sit in a per-trail ring. Every update
 * rebuilds the trail's box and keeps the streak's liveSamples total for the vertex count, and
 * GrStreakUpdateBounds folds the boxes into the object's bounds. OutputVertices turns each sample
 * into two vertices and each neighbouring pair into a quad.
 */
#include "GrStreakLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Prop.h"
#include <algorithm>
#include <cmath>
#include <cstring>

static constexpr uint32_t kGeometryKey = HandleKey('g', 'r', 'g', 'm');
// A trail of more samples than this would outgrow the 16-bit indices.
static constexpr float kMaxSamples = 16000;

namespace {

// The first point after a reset sets both corners.
void Extend(GrStreakTrail* t, Vec3 p) {
    if (t->boxEmpty) {
        t->boxMin = t->boxMax = p;
        t->boxEmpty = false;
        return;
    }
    t->boxMin = {std::min(t->boxMin.x, p.x), std::min(t->boxMin.y, p.y), std::min(t->boxMin.z, p.z)};
    t->boxMax = {std::max(t->boxMax.x, p.x), std::max(t->boxMax.y, p.y), std::max(t->boxMax.z, p.z)};
}

// The ring is never written past: when full, the oldest sample makes room.
void Append(GrStreakTrail* t, const GrStreakSample& sample) {
    // A full ring drops its oldest sample; the new one then goes in the slot after the newest.
    if (t->live == t->capacity) {
        t->oldest = (t->oldest + 1) % t->capacity;
        --t->live;
    }
    t->samples[(t->oldest + t->live) % t->capacity] = sample;
    ++t->live;
    Extend(t, sample.a);
    Extend(t, sample.b);
}

// Weights now, previous and older so that the weights always sum to 1. n of 1 gives shape 0.5 and
// weights 1, 0, 0, which is the segment now; n of 0 gives weights 0, 1, 0, which is the previous
// segment.
Vec3 Blend(float n, float s, Vec3 now, Vec3 previous, Vec3 older) {
    return Vec3Add(Vec3Add(Vec3Scale(now, 0.5f * n + s), Vec3Scale(previous, 1 - 2 * s)),
                   Vec3Scale(older, s - 0.5f * n));
}

GrStreakTrail* TrailOf(CIGrStreak* s, uint32_t index, const char* function) {
    if (index >= s->trails.count) {
        // A bad index logs at level 2, and the caller then does nothing.
        LogPrintfA(2, "%s: no trail %u of %u", function, index, s->trails.count);
        return nullptr;
    }
    return s->trails[index];
}

}  // namespace

CIGrStreak::~CIGrStreak() {
    for (GrStreakTrail* t : trails) {
        delete[] t->samples;
        delete t;
    }
}

CIGrStreak* GrStreakFromHandle(HGrStreak streak) {
    CIGrDynGeometry* object = GrDynGeometryFromHandle(streak);
    // A dynamic-geometry handle of any other type fails this assert.
    ASSERT(!strcmp(HandleGetTypeName(streak), "HGrStreak"));
    return static_cast<CIGrStreak*>(object);
}

HGrStreak GrStreakCreate(uint32_t matrixIndex) {
    if (!PropIsInteractive())
        AssertFail("PropIsInteractive()", __FILE__, __LINE__);
    return HandleCreate(new CIGrStreak(matrixIndex), "HGrStreak", kGeometryKey, nullptr, nullptr);
}

int32_t GrStreakAddTrail(HGrStreak streak, uint32_t flags, float duration, float interval, float textureScale) {
    CIGrStreak* s = GrStreakFromHandle(streak);
    // The negated comparisons refuse NaN as well. The ratio bound keeps the ring small enough for
    // 16-bit indices.
    if (!(duration > 0) || !(interval > 0) || !(duration / interval < kMaxSamples)) {
        LogPrintfA(2, "GrStreakAddTrail(): duration %g and interval %g refused", double(duration), double(interval));
        return -1;
    }
    auto* t = new GrStreakTrail;
    t->flags = flags;
    t->duration = duration;
    t->interval = interval;
    t->textureScale = textureScale;
    // Room for every sample one duration holds, plus three: duration 0.5 and interval 0.25 give 5.
    t->capacity = MathCeilU(duration / interval) + 3;
    t->samples = new GrStreakSample[t->capacity];
    s->trails.Add(t);
    return int32_t(s->trails.count - 1);
}

void GrStreakUpdateTrail(HGrStreak streak, uint32_t index, float dt, Vec3 a, Vec3 velocityA, Vec3 b,
                         Vec3 velocityB) {
    CIGrStreak* s = GrStreakFromHandle(streak);
    GrStreakTrail* t = TrailOf(s, index, "GrStreakUpdateTrail()");
    if (!t)
        return;
    // The trail's count is taken out here and added back at the end, so liveSamples stays the sum
    // over all trails.
    s->liveSamples -= t->live;
    t->boxEmpty = true;
    // On the first update the history starts at the current segment, so the first samples do not
    // blend from zero vectors.
    if (t->first) {
        t->olderA = t->previousA = a;
        t->olderB = t->previousB = b;
        t->first = 0;
    }
    // Drops the newest sample, which is the head appended by the last update, so that this
    // update's samples replace it. A lone sample stays and ages.
    if (t->live > 1)
        --t->live;  // the head sample of the last update
    if (t->flags & kGrStreakByDistance) {
        Vec3 moved = Vec3Sub(a, t->previousA);
        dt = std::sqrt(Vec3Dot(moved, moved));
    }
    float q = dt / t->duration;
    // Only the oldest sample can be removed. It drops while the next one would fade to 0 in this
    // step, so the tail keeps one sample that has faded out.
    for (uint32_t k = 0; k < t->live;) {
        GrStreakSample& sample = t->At(k);
        if (k + 1 == t->live || t->At(k + 1).fade > q || k > 0) {
            sample.fade = std::max(0.0f, sample.fade - q);
            sample.a = Vec3Add(sample.a, Vec3Scale(sample.velocityA, dt));
            sample.b = Vec3Add(sample.b, Vec3Scale(sample.velocityB, dt));
            Extend(t, sample.a);
            Extend(t, sample.b);
            ++k;
        } else {
            t->oldest = (t->oldest + 1) % t->capacity;
            --t->live;
        }
    }
    t->accumulator += dt;
    // A long step is cut back by a rounded number of whole intervals. For example, accumulator 1.5
    // with duration 1 and interval 0.25 becomes 1.
    if (t->accumulator > t->duration)
        t->accumulator -= MathRoundF((t->accumulator - t->duration) / t->interval) * t->interval;
    // Each due interval drops one sample, and the dt > 0 condition guards the division. With
    // accumulator 0, dt 0.25 and interval 0.125, two samples fall, at n 0.5 and at n 1; the second
    // lies at the segment now.
    while (t->accumulator >= t->interval && dt > 0) {
        t->accumulator -= t->interval;
        t->total += t->interval;
        float n = (dt - t->accumulator) / dt;
        float shape = 0.75f * n * n - 0.25f * n * n * n;
        GrStreakSample sample;
        sample.a = Blend(n, shape, a, t->previousA, t->olderA);
        sample.b = Blend(n, shape, b, t->previousB, t->olderB);
        sample.velocityA = velocityA;
        sample.velocityB = velocityB;
        // A sample that fell earlier in the step has already aged and drifted for the accumulator
        // that remains.
        sample.fade = 1 - t->accumulator / t->duration;
        sample.stamp = t->total;
        sample.a = Vec3Add(sample.a, Vec3Scale(velocityA, t->accumulator));
        sample.b = Vec3Add(sample.b, Vec3Scale(velocityB, t->accumulator));
        Append(t, sample);
    }
    t->olderA = t->previousA;
    t->olderB = t->previousB;
    t->previousA = a;
    t->previousB = b;
    // The head sample sits at the current segment with fade 1, stamped at the trail's running
    // measure.
    Append(t, {a, b, velocityA, velocityB, 1, t->total + t->accumulator});
    s->liveSamples += t->live;
}

void GrStreakSetTrailColor(HGrStreak streak, uint32_t index, uint32_t colour) {
    CIGrStreak* s = GrStreakFromHandle(streak);
    if (GrStreakTrail* t = TrailOf(s, index, "GrStreakSetTrailColor()"))
        t->colour = colour;
}

void GrStreakUpdateBounds(HGrStreak streak) {
    CIGrStreak* s = GrStreakFromHandle(streak);
    bool empty = true;
    Vec3 lo{}, hi{};
    for (const GrStreakTrail* t : s->trails) {
        if (t->boxEmpty)
            continue;
        if (empty) {
            lo = t->boxMin, hi = t->boxMax;
            empty = false;
            continue;
        }
        lo = {std::min(lo.x, t->boxMin.x), std::min(lo.y, t->boxMin.y), std::min(lo.z, t->boxMin.z)};
        hi = {std::max(hi.x, t->boxMax.x), std::max(hi.y, t->boxMax.y), std::max(hi.z, t->boxMax.z)};
    }
    // When no trail holds samples, the object's bounds are cleared.
    if (empty)
        GrDynGeometryClearBounds(s);
    else
        GrDynGeometrySetBounds(s, lo, hi);
}

uint32_t CIGrStreak::GetIndexCount() {
    uint32_t n = 0;
    for (const GrStreakTrail* t : trails)
        if (t->live)
            n += 6 * (t->live - 1);
    return n;
}

void CIGrStreak::OutputVertices(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount,
                                uint16_t* indices, const GrXform*, const GrXform*, uint32_t* preTransformed,
                                uint32_t extra) {
    ASSERT(format == 265);
    ASSERT(vertexCount == 2 * liveSamples && indexCount == GetIndexCount());
    ASSERT(preTransformed && (vertices || !vertexCount) && (indices || !indexCount));
    *preTransformed = 0;
    struct Vertex {
        Vec3 position;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    auto* out = static_cast<Vertex*>(vertices);
    uint32_t base = 0;
    for (GrStreakTrail* t : trails) {
        float head = t->total + t->accumulator;
        for (uint32_t k = 0; k < t->live; ++k) {
            const GrStreakSample& sample = t->At(k);
            uint32_t alpha = t->colour >> 24;
            if (!(t->flags & kGrStreakNoFade))
                alpha = uint32_t(std::floor(float(alpha) * sample.fade));
            uint32_t colour = (t->colour & 0x00FFFFFFu) | (std::min(alpha, 255u) << 24);
            if (extra & 0x2000)
                colour = (colour >> 1) & 0x7F7F7F7Fu;
            // When anchored, u grows with the stamp. Otherwise the head has u 1, and a sample one
            // duration older has u 1 - textureScale.
            float u = t->flags & kGrStreakAnchored
                          ? t->textureScale * sample.stamp / t->duration
                          : 1 + t->textureScale * (sample.stamp - head) / t->duration;
            out[base + 2 * k] = {sample.a, colour, u, 0};
            out[base + 2 * k + 1] = {sample.b, colour, u, 1};
        }
        for (uint32_t k = 0; k + 1 < t->live; ++k) {
            uint16_t e = uint16_t(base + 2 * k);
            // Two triangles per pair of samples, using this sample's vertices e (a) and e+1 (b)
            // and the next sample's vertices e+2 and e+3.
            const uint16_t quad[6] = {e, uint16_t(e + 2), uint16_t(e + 3), e, uint16_t(e + 3), uint16_t(e + 1)};
            memcpy(indices, quad, sizeof quad);
            indices += 6;
        }
        base += 2 * t->live;
    }
    ASSERT(base == vertexCount);
}
