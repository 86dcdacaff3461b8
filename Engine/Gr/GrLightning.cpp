/*
 * Animates lightning bolts and turns them into dynamic geometry for drawing. Creation and the
 * setters check descriptions, logging and refusing bad ones. GrLightningUpdate ages and retires
 * bolts, takes the bounds from the live bolts' end points, re-jags on a timer and lets each
 * enabled source fire at its period through Fire, which picks a target and a points buffer. Each
 * bolt's points hold one pair of side offsets per point, filled by midpoint displacement in
 * GrLightningJag. OutputVertices reads those offsets, the bolt's age and the colour table to build
 * one viewer-facing ribbon per bolt. Buffers of expired bolts wait in a free list for reuse and
 * are freed only by the destructor.
 */
#include "GrLightningLocal.h"
#include "EdError.h"
#include "GrCloudLocal.h"
#include "Log.h"
#include "Prop.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Access key of the handles GrLightningCreate makes; they resolve through GrDynGeometryFromHandle.
static constexpr uint32_t kGeometryKey = HandleKey('g', 'r', 'g', 'm');
// Past this a single bolt would outgrow the 16-bit indices of a draw.
static constexpr uint32_t kMaxSegments = 1000;

namespace {

// A random offset from a source or target point. The disc lies in the local x-y plane and ignores
// the direction. The hemisphere keeps to the side of the direction, which Fire points at the other
// end of the bolt.
Vec3 ShapeOffset(uint32_t shape, float min, float range, Vec3 direction) {
    if (shape == kGrLightningDisc) {
        float angle = GrRandomUniform(0, 6.2831855f);
        float radius = GrRandomUniform(min, range);
        return {radius * std::cos(angle), radius * std::sin(angle), 0};
    }
    if (shape == kGrLightningHemisphere)
        return GrRandomVectorOnSide(min, range, direction);
    return GrRandomVector(min, range);
}

// Midpoint displacement over point indices i..j. g is the share of the whole bolt this span
// covers, so the jag shrinks as spans halve. Example, segments 3 (last 4): 0..4 sets point 2 with
// g 4/3, then 0..2 sets 1 and 2..4 sets 3, each with g 2/3. Spans of length 1 stop, so every
// interior point is set.
void Fill(const CIGrLightning* l, float* points, uint32_t i, uint32_t j) {
    if (j - i < 2)
        return;
    uint32_t m = i + (j - i) / 2;
    float g = float(j - i) / float(l->segments);
    // The first draw goes to the second component.
    float second = GrRandomUniform(-1, 2);
    float first = GrRandomUniform(-1, 2);
    points[2 * m] = 0.5f * (points[2 * i] + points[2 * j]) + l->jagAmplitude * g * first;
    points[2 * m + 1] = 0.5f * (points[2 * i + 1] + points[2 * j + 1]) + l->jagAmplitude * g * second;
    Fill(l, points, i, m);
    Fill(l, points, m, j);
}

// Keeps only the bits of existing sources or targets. Example: count 3 gives mask & 7. At 32 or
// more the whole mask is kept, since 1u << 32 is undefined.
uint32_t EnabledBits(uint32_t mask, uint32_t count) { return count >= 32 ? mask : mask & ((1u << count) - 1); }

// Picks uniformly among the allowed and enabled targets: k is drawn below the count of candidate
// bits and the k lowest set bits are cleared. Example: candidates 0b1011, k 2, leaves 0b1000, so
// target 3.
void Fire(CIGrLightning* l, uint32_t sourceIndex, uint32_t enabledTargets) {
    const GrLightningSource& source = l->sources[sourceIndex];
    uint32_t candidates = enabledTargets & source.targetMask;
    // No target to draw from: no bolt, and no rand() spent on one.
    if (!candidates)
        return;
    uint32_t k = uint32_t(rand()) % uint32_t(__builtin_popcount(candidates));
    uint32_t bits = candidates;
    for (uint32_t n = 0; n < k; ++n)
        bits &= bits - 1;
    uint32_t targetIndex = MathLowestSetBit(bits);
    const GrLightningTarget& target = l->targets[targetIndex];
    Vec3 d = Vec3Sub(target.position, source.position);
    // Each end's offset faces the other end: the start's faces toward the target (d) and the end's
    // faces back toward the source (-d).
    GrLightningBolt bolt;
    bolt.end = Vec3Add(target.position, ShapeOffset(target.shape, target.shapeMin, target.shapeRange,
                                                    Vec3Scale(d, -1.0f)));
    bolt.start = Vec3Add(source.position, ShapeOffset(source.shape, source.shapeMin, source.shapeRange, d));
    bolt.age = 0;
    bolt.lifetime = GrRandomUniform(l->lifeMin, l->lifeMax - l->lifeMin);
    bolt.source = sourceIndex;
    bolt.target = targetIndex;
    // A buffer holds segments + 2 points (both ends and the interior), two floats each. All bolts
    // of one lightning share the segment count, so recycled buffers always fit.
    if (l->freePoints.count) {
        bolt.points = l->freePoints.Last();
        l->freePoints.SetCount(l->freePoints.count - 1);
    } else {
        bolt.points = new float[2 * (l->segments + 2)];
    }
    bolt.phase = 0;
    GrLightningJag(l, &bolt);
    l->bolts.Add(bolt);
}

// The negated comparison also refuses a range holding a NaN.
bool ValidShape(const char* function, uint32_t shape, const float range[2]) {
    if (shape > kGrLightningBall) {
        LogPrintfA(2, "%s: unknown shape %u", function, shape);
        return false;
    }
    if (!(range[0] <= range[1])) {
        LogPrintfA(2, "%s: reversed range (%g, %g)", function, double(range[0]), double(range[1]));
        return false;
    }
    return true;
}

}  // namespace

// Both end offsets are pinned to zero so the ribbon meets its source and target points exactly.
// The phase is rand() scaled by 32767.
void GrLightningJag(CIGrLightning* l, GrLightningBolt* bolt) {
    uint32_t last = l->segments + 1;
    bolt->points[0] = bolt->points[1] = 0;
    bolt->points[2 * last] = bolt->points[2 * last + 1] = 0;
    Fill(l, bolt->points, 0, last);
    bolt->phase = float(rand()) / 32767.0f;
}

CIGrLightning::~CIGrLightning() {
    for (GrLightningBolt& bolt : bolts)
        delete[] bolt.points;
    for (float* points : freePoints)
        delete[] points;
}

// Resolves as dynamic geometry, then asserts the handle really is lightning.
CIGrLightning* GrLightningFromHandle(HGrLightning lightning) {
    CIGrDynGeometry* object = GrDynGeometryFromHandle(lightning);
    ASSERT(!strcmp(HandleGetTypeName(lightning), "HGrLightning"));
    return static_cast<CIGrLightning*>(object);
}

HGrLightning GrLightningCreate(uint32_t matrixIndex, const float lifetime[2], uint32_t flags, float rejagRate,
                               uint32_t segments, float scrollRate, float textureLength, float width,
                               float jagAmplitude) {
    if (!PropIsInteractive())
        AssertFail("PropIsInteractive()", __FILE__, __LINE__);
    ASSERT(lifetime);
    // Written negated so that a NaN bound is refused too.
    if (!(lifetime[0] <= lifetime[1])) {
        LogPrintfA(2, "GrLightningCreate(): reversed lifetime (%g, %g)", double(lifetime[0]), double(lifetime[1]));
        return nullptr;
    }
    // At least one interior point is needed, because OutputVertices builds its first and last
    // triangles from point 1 and point s.
    if (!segments || segments > kMaxSegments) {
        LogPrintfA(2, "GrLightningCreate(): %u segments", segments);
        return nullptr;
    }
    auto* l = new CIGrLightning(matrixIndex);
    l->lifeMin = lifetime[0];
    l->lifeMax = lifetime[1];
    l->flags = flags;
    l->rejagRate = rejagRate;
    // The timer starts a full re-jag period away; a rate of 0 or less turns re-jagging off.
    l->rejagTimer = rejagRate > 0 ? 1.0f / rejagRate : 0;
    l->segments = segments;
    l->scrollRate = scrollRate;
    l->textureLength = textureLength;
    l->width = width;
    l->jagAmplitude = jagAmplitude;
    // Opaque white: a one-entry table, read at index 0 until GrLightningSetColorKeys sets keys.
    l->colorTable.Add(0xFFFFFFFFu);
    return HandleCreate(l, "HGrLightning", kGeometryKey, nullptr, nullptr);
}

int32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, const float range[2],
                             Vec3 position, uint32_t targetMask) {
    CIGrLightning* l = GrLightningFromHandle(lightning);
    ASSERT(range);
    if (!ValidShape("GrLightningAddSource()", shape, range))
        return -1;
    // A period of 0 would make the firing loop in GrLightningUpdate never end.
    period = std::max(period, 0.01f);
    GrLightningSource source = {position, shape, range[0], range[1] - range[0], 0, period, targetMask};
    // A random starting phase keeps sources with equal periods from firing in step.
    source.phase = GrRandomUniform(0, period);
    l->sources.Add(source);
    return int32_t(l->sources.count - 1);
}

int32_t GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const float range[2], Vec3 position) {
    CIGrLightning* l = GrLightningFromHandle(lightning);
    ASSERT(range);
    // Targets are chosen through 32-bit masks, so a 33rd could never be picked.
    if (l->targets.count >= 32) {
        LogPrintfA(2, "GrLightningAddTarget(): a 33rd target");
        return -1;
    }
    if (!ValidShape("GrLightningAddTarget()", shape, range))
        return -1;
    l->targets.Add({position, shape, range[0], range[1] - range[0]});
    return int32_t(l->targets.count - 1);
}

void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period, const float range[2],
                          Vec3 position, uint32_t targetMask) {
    CIGrLightning* l = GrLightningFromHandle(lightning);
    ASSERT(range);
    if (index >= l->sources.count) {
        LogPrintfA(2, "GrLightningSetSource(): no source %u of %u", index, l->sources.count);
        return;
    }
    if (!ValidShape("GrLightningSetSource()", shape, range))
        return;
    GrLightningSource& source = l->sources[index];
    Vec3 move = Vec3Sub(position, source.position);
    source.position = position;
    source.shape = shape;
    source.shapeMin = range[0];
    source.shapeRange = range[1] - range[0];
    // A period of 0 would fire without end; raised as when added.
    source.period = period > 0 ? period : 0.01f;
    source.targetMask = targetMask;
    // Live bolts shift by the same move, keeping the random offset they were fired with.
    for (GrLightningBolt& bolt : l->bolts)
        if (bolt.source == index)
            bolt.start = Vec3Add(bolt.start, move);
}

void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, const float range[2],
                          Vec3 position) {
    CIGrLightning* l = GrLightningFromHandle(lightning);
    ASSERT(range);
    if (index >= l->targets.count) {
        LogPrintfA(2, "GrLightningSetTarget(): no target %u of %u", index, l->targets.count);
        return;
    }
    if (!ValidShape("GrLightningSetTarget()", shape, range))
        return;
    GrLightningTarget& target = l->targets[index];
    Vec3 move = Vec3Sub(position, target.position);
    target = {position, shape, range[0], range[1] - range[0]};
    for (GrLightningBolt& bolt : l->bolts)
        if (bolt.target == index)
            bolt.end = Vec3Add(bolt.end, move);
}

uint32_t GrLightningUpdate(HGrLightning lightning, uint32_t sourceMask, float dt, uint32_t targetMask) {
    CIGrLightning* l = GrLightningFromHandle(lightning);
    // Capping the step bounds how many periods one call can fire after a stall.
    dt = std::min(dt, 1.0f);
    Vec3 lo{}, hi{};
    for (uint32_t i = 0; i < l->bolts.count;) {
        GrLightningBolt& bolt = l->bolts[i];
        bolt.age += dt;
        // An expired bolt is swapped with the last one and dropped, so bolt order is not kept. i
        // stays put so the moved bolt is looked at next. Its buffer goes to the free list.
        if (bolt.age > bolt.lifetime) {
            l->freePoints.Add(bolt.points);
            bolt = l->bolts.Last();
            l->bolts.SetCount(l->bolts.count - 1);
            continue;
        }
        // The first survivor seeds the box even when earlier bolts at index 0 were removed. The
        // box covers end points only, not jag or width.
        if (!i)
            lo = hi = bolt.start;
        for (Vec3 p : {bolt.start, bolt.end}) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        ++i;
    }
    if (l->bolts.count)
        GrDynGeometrySetBounds(l, lo, hi);
    l->rejagTimer -= dt;
    // When the timer runs out, every live bolt gets a fresh jag and the texture shifts by a new
    // random offset.
    if (l->rejagTimer <= 0 && l->rejagRate > 0) {
        l->textureOffset = GrRandomUniform(-1, 2);
        l->rejagTimer = 1.0f / l->rejagRate;
        for (GrLightningBolt& bolt : l->bolts)
            GrLightningJag(l, &bolt);
    }
    uint32_t sources = EnabledBits(sourceMask, l->sources.count);
    uint32_t targets = EnabledBits(targetMask, l->targets.count);
    // Counts down from the highest source index below 32; higher sources are never updated. Each
    // period that passes fires one bolt. Example: period 0.3, phase 0.25, dt 0.4 gives 0.65, so
    // two bolts fire and 0.05 is left. With no enabled target the periods pass with no bolt.
    for (uint32_t s = std::min(l->sources.count, 32u); s-- > 0;) {
        if (!(sources & (1u << s)))
            continue;
        GrLightningSource* source = &l->sources[s];
        source->phase += dt;
        while (source->phase > source->period) {
            source->phase -= source->period;
            if (targets)
                Fire(l, s, targets);
            source = &l->sources[s];
        }
    }
    // Counts the bolts fired in this call too.
    return l->bolts.count ? 1 : 0;
}

void GrLightningSetColorKeys(HGrLightning lightning, uint32_t count, const float* times, const uint32_t* colours) {
    CIGrLightning* l = GrLightningFromHandle(lightning);
    ASSERT(count && times && colours);
    // One colour: a one-entry table and rate 0, so every age reads entry 0.
    if (count == 1) {
        l->colorTable.Resize(1);
        l->colorTable[0] = colours[0];
        l->tableRate = 0;
        return;
    }
    uint32_t n = GrEffectTableSize(l->lifeMax, 16);
    // Maps age to a table index so that age lifeMax reaches the last of n entries. Example: n 33
    // and lifeMax 2 give rate 16, so age 0.5 reads entry 8. A lifeMax of 0 gives rate 0.
    l->tableRate = l->lifeMax > 0 ? float(n - 1) / l->lifeMax : 0;
    GrEffectColorTable(&l->colorTable, n, l->tableRate, count, times, colours);
}

void CIGrLightning::OutputVertices(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount,
                                   uint16_t* indices, const GrXform* palette, const GrXform* view,
                                   uint32_t* preTransformed, uint32_t extra) {
    ASSERT(format == 265);
    ASSERT(vertexCount == GetVertexCount() && indexCount == GetIndexCount());
    ASSERT(palette && view && preTransformed && (vertices || !vertexCount));
    *preTransformed = 0;
    // The viewer: the camera's position in the world (the view is rigid),
    // then taken into the lightning's frame.
    const GrXform& v = *view;
    // For a rigid view [R | t], the camera sits at -Rᵀt in the world.
    Vec3 eye = {-(v.m[0][0] * v.m[0][3] + v.m[1][0] * v.m[1][3] + v.m[2][0] * v.m[2][3]),
                -(v.m[0][1] * v.m[0][3] + v.m[1][1] * v.m[1][3] + v.m[2][1] * v.m[2][3]),
                -(v.m[0][2] * v.m[0][3] + v.m[1][2] * v.m[1][3] + v.m[2][2] * v.m[2][3])};
    const GrXform& w = palette[0];
    ASSERT((w.flags & (kGrXformScaled | kGrXformNonUniform)) != (kGrXformScaled | kGrXformNonUniform));
    Vec3 d = {eye.x - w.m[0][3], eye.y - w.m[1][3], eye.z - w.m[2][3]};
    // Takes the eye into the lightning's frame by the transposed matrix. With a uniform scale s
    // that matrix is s·R, so dividing by the squared length of its first row, s², gives the true
    // inverse.
    Vec3 viewer = {w.m[0][0] * d.x + w.m[1][0] * d.y + w.m[2][0] * d.z,
                   w.m[0][1] * d.x + w.m[1][1] * d.y + w.m[2][1] * d.z,
                   w.m[0][2] * d.x + w.m[1][2] * d.y + w.m[2][2] * d.z};
    if (w.flags & kGrXformScaled)
        viewer = Vec3Scale(viewer, 1.0f / (w.m[0][0] * w.m[0][0] + w.m[0][1] * w.m[0][1] + w.m[0][2] * w.m[0][2]));
    struct Vertex {
        Vec3 position;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    auto* out = static_cast<Vertex*>(vertices);
    const uint32_t s = segments;
    uint32_t base = 0;
    for (const GrLightningBolt& bolt : bolts) {
        Vec3 axis = Vec3Sub(bolt.end, bolt.start);
        float length = std::sqrt(Vec3Dot(axis, axis));
        // side is perpendicular to both the bolt and the line to the viewer, so the ribbon faces
        // the camera. Vertices sit at ±side, so the ribbon is twice width across. A zero-length
        // bolt falls back to +z.
        Vec3 u = length > 0 ? Vec3Scale(axis, 1.0f / length) : Vec3{0, 0, 1};
        Vec3 side = Vec3Cross(u, Vec3Sub(viewer, bolt.start));
        float sideLength = std::sqrt(Vec3Dot(side, side));
        side = sideLength > 0 ? Vec3Scale(side, width / sideLength) : Vec3{0, 0, 0};
        // a and b lie across the bolt. The jag offsets are fractions of the bolt's length, taken
        // along b (first float) and a (second float).
        Vec3 a = {u.y, -u.x, 0};
        Vec3 b = Vec3Cross(u, a);
        // The scroll term runs from 0 toward -1 and wraps every 1/scrollRate seconds of the bolt's
        // age.
        float t = scrollRate != 0 ? -std::fmod(bolt.age, 1.0f / scrollRate) * scrollRate : 0;
        t += textureOffset;
        if (flags & kGrLightningPhase)
            t += bolt.phase;
        // Texture coordinate step per segment: the segment's length in texture lengths.
        float dt = (length / float(s + 1)) / textureLength;
        // The index is the rounded age times the table rate, clamped to the last entry when the
        // age passes lifeMax.
        uint32_t colour =
            colorTable[std::min(uint32_t(MathRoundI(bolt.age * tableRate)), colorTable.count - 1)];
        // Halves each byte of the colour. The mask clears the bit each byte would take from the
        // byte above.
        if (extra & 0x2000)
            colour = (colour >> 1) & 0x7F7F7F7Fu;
        // Per bolt: vertex 0 is the start tip, point i gives vertices 2i-1 (v 0) and 2i (v 1), and
        // vertex 2s+1 is the end tip. That makes 2(s+1) vertices per bolt.
        Vertex* o = out + base;
        *o++ = {bolt.start, colour, t, 0.5f};
        for (uint32_t i = 1; i <= s; ++i) {
            t += dt;
            Vec3 c = Vec3Add(bolt.start, Vec3Scale(u, length * float(i) / float(s + 1)));
            c = Vec3Add(c, Vec3Scale(Vec3Add(Vec3Scale(a, bolt.points[2 * i + 1]), Vec3Scale(b, bolt.points[2 * i])),
                                     length));
            *o++ = {Vec3Add(c, side), colour, t, 0};
            *o++ = {Vec3Sub(c, side), colour, t, 1};
        }
        *o++ = {bolt.end, colour, t + dt, 0.5f};
        // base / (2(s+1)) is the bolt's number. Each bolt takes 6s indices: one tip triangle at
        // each end plus two triangles per gap between points. Example, s 2: (0,2,1), (1,2,3),
        // (2,4,3), (3,4,5).
        uint16_t* x = indices + 6 * s * (base / (2 * (s + 1)));
        auto put = [&](uint32_t i0, uint32_t i1, uint32_t i2) {
            *x++ = uint16_t(base + i0);
            *x++ = uint16_t(base + i1);
            *x++ = uint16_t(base + i2);
        };
        put(0, 2, 1);
        for (uint32_t k = 0; k + 2 <= s; ++k) {
            uint32_t m = 2 * k + 1;
            put(m, m + 1, m + 2);
            put(m + 1, m + 3, m + 2);
        }
        put(2 * s - 1, 2 * s, 2 * s + 1);
        base += 2 * (s + 1);
    }
    ASSERT(base == vertexCount);
}
