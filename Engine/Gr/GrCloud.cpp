/*
 * Runs particle clouds. Each emitter spawns particles along a curve from its last position to its
 * current transform, offset by its shape. Every particle then moves under force, acceleration and
 * drag, is clipped against planes, and is dropped when its lifetime ends. GrCloudCreate builds a
 * CIGrCloud behind a handle, and GrCloudAddEmitter and the Set functions configure it.
 * GrCloudUpdate ages, moves and spawns once per step and refreshes the bounds. OutputVertices then
 * writes view-facing quads, flat quads or triangles, with colour and size looked up by age in
 * tables read at tableRate entries per second.
 */
#include "GrCloudLocal.h"
#include "EdError.h"
#include "GrFvfConvert.h"
#include "GrGeosetLocal.h"
#include "GrModelLocal.h"
#include "GrTransform.h"
#include "Log.h"
#include "Prop.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The access key under which cloud handles are created and source geometry is looked up.
static constexpr uint32_t kGeometryKey = HandleKey('g', 'r', 'g', 'm');

// Points on a circle of radius 0.5, clockwise by 22.5 degrees; entry 14's
// x is 0.353554 where the others have 0.353553.
static const float kRotations[16][2] = {
    {0.5f, 0.0f},        {0.46194f, -0.191342f},  {0.353553f, -0.353553f}, {0.191342f, -0.46194f},
    {0.0f, -0.5f},       {-0.191342f, -0.46194f}, {-0.353553f, -0.353553f}, {-0.46194f, -0.191342f},
    {-0.5f, 0.0f},       {-0.46194f, 0.191342f},  {-0.353553f, 0.353553f}, {-0.191342f, 0.46194f},
    {0.0f, 0.5f},        {0.191342f, 0.46194f},   {0.353554f, 0.353553f},  {0.46194f, 0.191342f},
};

// A value from min to min + range, from rand() divided by 32767; e.g. min 2, range 3 and rand()
// 16383 give about 3.5.
float GrRandomUniform(float min, float range) { return min + range * float(rand()) / 32767.0f; }

// With min 0 returns a point inside the ball of radius range, found by rejection sampling from the
// enclosing cube. Otherwise it takes a direction from inside the unit ball, scales it to about
// unit length, then scales it to a length drawn from min to min + range.
Vec3 GrRandomVector(float min, float range) {
    if (min == 0) {
        if (range == 0)
            return {0, 0, 0};
        for (;;) {
            Vec3 v;
            v.x = GrRandomUniform(-range, 2 * range);
            v.y = GrRandomUniform(-range, 2 * range);
            v.z = GrRandomUniform(-range, 2 * range);
            if (Vec3Dot(v, v) <= range * range)
                return v;
        }
    }
    for (;;) {
        Vec3 v;
        v.x = GrRandomUniform(-1, 2);
        v.y = GrRandomUniform(-1, 2);
        v.z = GrRandomUniform(-1, 2);
        float e = Vec3Dot(v, v);
        // A zero vector has no direction, and points outside the unit ball would favour the cube's
        // corners, so both are drawn again.
        if (e == 0 || e > 1)
            continue;
        v = Vec3Scale(v, 1.0f / MathSqrtEstimate(e));
        return Vec3Scale(v, GrRandomUniform(min, range));
    }
}

// Flips the random vector when it points against side, so its dot product with side is never
// negative.
Vec3 GrRandomVectorOnSide(float min, float range, Vec3 side) {
    Vec3 v = GrRandomVector(min, range);
    return Vec3Dot(v, side) < 0 ? Vec3Scale(v, -1.0f) : v;
}

// One entry per sixtieth of a second of the longest life, plus one, capped at limit; e.g. maxLife
// 2.5 gives 150 + 1 = 151 entries.
uint32_t GrEffectTableSize(float maxLife, uint32_t limit) {
    float n = std::floor(maxLife * 60) + 1;
    return n >= float(limit) ? limit : uint32_t(n);
}

// Samples the keyed colours every 1/rate seconds. Before the first key and after the last, the end
// colour holds. Between keys each of the four bytes is interpolated on its own and truncated. The
// search for j assumes the times ascend.
void GrEffectColorTable(Array<uint32_t>* table, uint32_t entries, float rate, uint32_t count, const float* times,
                        const uint32_t* colours) {
    ASSERT(count && times && colours && entries);
    table->Resize(entries);
    // A rate of 0 makes every entry sample t = 0.
    float step = rate > 0 ? 1.0f / rate : 0;
    float t = 0;
    for (uint32_t k = 0; k < entries; ++k, t += step) {
        uint32_t colour;
        if (t <= times[0]) {
            colour = colours[0];
        } else if (t >= times[count - 1]) {
            colour = colours[count - 1];
        } else {
            uint32_t j = 0;
            while (j + 1 < count && times[j + 1] <= t)
                ++j;
            // f is the position between the bracketing keys; e.g. keys at 0 and 1 with a byte
            // going from 0 to 200 give 50 at t = 0.25.
            float f = (t - times[j]) / (times[j + 1] - times[j]);
            colour = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                float a = float((colours[j] >> shift) & 0xFF), b = float((colours[j + 1] >> shift) & 0xFF);
                colour |= uint32_t(a + (b - a) * f) << shift;
            }
        }
        (*table)[k] = colour;
    }
}

namespace {

// Drops the emitter's model reference and part list and zeroes them, so the emitter can be
// released again or refilled by GrCloudSetEmitterSource.
void ReleaseEmitter(GrCloudEmitter* e) {
    if (e->model)
        e->model->Release();
    e->model = nullptr;
    delete[] e->parts;
    e->parts = nullptr;
    e->partCount = 0;
}

// The translation column of a row-major 3x4 transform.
Vec3 Translation(const GrXform& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

Vec3 Apply(const GrXform& m, Vec3 p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// Axis-aligned bounds; the first Extend takes its point as both corners.
struct Box {
    Vec3 lo{}, hi{};
    bool empty = true;
    void Extend(Vec3 p) {
        if (empty) {
            lo = hi = p;
            empty = false;
            return;
        }
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

// Step 2 and the planes of one particle; false when it is to be removed.
bool Move(CIGrCloud* c, GrCloudParticle* p, float t) {
    // The start of the step is kept because a plane crossing interpolates between start and end.
    Vec3 oldPosition = p->position, oldVelocity = p->velocity;
    // Drag pulls against velocity; e.g. drag 0.5 with velocity (2,0,0) takes (1,0,0) off the
    // acceleration.
    Vec3 a = Vec3Sub(p->acceleration, Vec3Scale(p->velocity, c->drag));
    Vec3 dv = Vec3Scale(a, t);
    // Position advances by the mean of the old and new velocities over t, which is exact for
    // constant acceleration.
    p->position = Vec3Add(p->position, Vec3Scale(Vec3Add(p->velocity, Vec3Scale(dv, 0.5f)), t));
    p->velocity = Vec3Add(p->velocity, dv);
    for (const GrCloudPlane& plane : c->planes) {
        float before = Vec3Dot(plane.normal, oldPosition) + plane.d;
        float after = Vec3Dot(plane.normal, p->position) + plane.d;
        // Only a crossing from the front (before > 0) to on or behind the plane (after <= 0) is
        // handled; particles already behind are left alone.
        if (!(after <= 0 && before > 0))
            continue;
        if (plane.mode == kGrCloudKill)
            return false;
        // f is the fraction of the step at which the particle meets the plane; e.g. before 0.3 and
        // after -0.1 give 0.75.
        float f = before / (before - after);
        p->position = Vec3Add(Vec3Scale(oldPosition, 1 - f), Vec3Scale(p->position, f));
        p->velocity = Vec3Add(Vec3Scale(oldVelocity, 1 - f), Vec3Scale(p->velocity, f));
        const Vec3 n = plane.normal;
        // A sliding particle loses its speed into the plane as well: kept,
        // it would carry the particle through the plane it slides on.
        if (plane.mode == kGrCloudSlide || Vec3Dot(n, Vec3Add(p->position, p->velocity)) + plane.d > 0) {
            // For the other modes the normal parts are removed as well when position plus velocity
            // already lies in front of the plane. oldVelocity changes alongside, so later planes
            // interpolate from the altered motion.
            p->velocity = Vec3Sub(p->velocity, Vec3Scale(n, Vec3Dot(p->velocity, n)));
            oldVelocity = Vec3Sub(oldVelocity, Vec3Scale(n, Vec3Dot(oldVelocity, n)));
            p->acceleration = Vec3Sub(p->acceleration, Vec3Scale(n, Vec3Dot(p->acceleration, n)));
        }
        // Stop zeroes all motion and skips friction and the rest of the step, which leaves the
        // particle at the contact point.
        if (plane.mode == kGrCloudStop) {
            p->acceleration = p->velocity = oldVelocity = {0, 0, 0};
            continue;
        }
        if (plane.mode == kGrCloudBounce) {
            p->velocity = Vec3Sub(p->velocity, Vec3Scale(n, 2 * Vec3Dot(p->velocity, n)));
            oldVelocity = Vec3Sub(oldVelocity, Vec3Scale(n, 2 * Vec3Dot(oldVelocity, n)));
        }
        // Friction scales both velocities by 1 - friction; e.g. friction 0.25 keeps three
        // quarters.
        p->velocity = Vec3Scale(p->velocity, 1 - plane.friction);
        oldVelocity = Vec3Scale(oldVelocity, 1 - plane.friction);
        // For the rest of the step, (1 - f) * t, the particle moves from the contact point at its
        // new velocity.
        p->position = Vec3Add(p->position, Vec3Scale(p->velocity, (1 - f) * t));
    }
    return true;
}

// Ages the particle by t and drops it once its age passes its lifetime, before it would move.
bool Age(CIGrCloud* c, GrCloudParticle* p, float t) {
    p->age += t;
    if (p->age > p->lifetime)
        return false;
    return Move(c, p, t);
}

// The vertices of one source part, as positions and normals (format 5).
struct SourceVertices {
    Array<float> data;  // 6 per vertex
    uint32_t count = 0;
};

// Picks one of the emitter's parts at random and converts that part's geoset vertices, through the
// part's transforms, to positions and normals. count stays 0 when there is no model or part, the
// part is out of range, or its geometry is not a geoset with vertices.
void FetchSource(const GrCloudEmitter& e, SourceVertices* out) {
    out->count = 0;
    if (!e.model || !e.partCount)
        return;
    uint32_t part = e.parts[uint32_t(rand()) % e.partCount];
    if (part >= e.model->parts.count) {
        LogPrintfA(2, "GrCloudUpdate(): source part %u beyond the model's %u", part, e.model->parts.count);
        return;
    }
    auto* object = static_cast<CIGrIdObject*>(GrModelGetPartGeometry(e.model, part));
    if (!object || object->type != kGrIdGeoset)
        return;
    uint32_t recordCount;
    const GrXform* records;
    GrModelGetPartTransforms(e.model, part, &recordCount, &records);
    const GrGeosetData* data = static_cast<GrGeoset*>(object)->data;
    if (!data || !data->vertexCount)
        return;
    out->data.Resize(6 * data->vertexCount);
    GrFvfConvertVertices(out->data.data, 5, data->vertices.data, data->format, data->vertexCount, records);
    out->count = data->vertexCount;
}

// A cubic in s from 0 to 1: At is p0 + b s + c s² + e s³, and Tangent is its derivative.
struct Path {
    Vec3 p0, b, c, e;
    Vec3 At(float s) const { return Vec3Add(p0, Vec3Add(Vec3Scale(b, s), Vec3Add(Vec3Scale(c, s * s), Vec3Scale(e, s * s * s)))); }
    Vec3 Tangent(float s) const {
        return Vec3Add(b, Vec3Add(Vec3Scale(c, 2 * s), Vec3Scale(e, 3 * s * s)));
    }
};

// Builds one particle at point s of the path. The first two rows of the emitter matrix, a and b,
// serve as the shape's axes. Rings and lines use a random radius or length from the shape range.
// Any type not named below gets a random vector.
void SpawnOne(CIGrCloud* c, const GrCloudEmitter& em, const Path& path, float s, float dt,
              const SourceVertices& source, GrCloudParticle* p) {
    Vec3 at = path.At(s);
    const Vec3 a = {em.matrix.m[0][0], em.matrix.m[0][1], em.matrix.m[0][2]};
    const Vec3 b = {em.matrix.m[1][0], em.matrix.m[1][1], em.matrix.m[1][2]};
    // With a zero shape minimum and range, ring, line and model-vertex emitters add no random
    // offset.
    const bool noShape = em.shapeMin == 0 && em.shapeRange == 0;
    Vec3 offset = {0, 0, 0};
    switch (em.type) {
    case kGrCloudRing: {
        float angle = GrRandomUniform(0, 6.2831855f);
        if (!noShape) {
            float r = GrRandomUniform(em.shapeMin, em.shapeRange);
            offset = Vec3Add(Vec3Scale(b, std::sin(angle) * r), Vec3Scale(a, std::cos(angle) * r));
        }
        break;
    }
    case kGrCloudLine:
        if (!noShape)
            offset = Vec3Scale(a, GrRandomUniform(em.shapeMin, em.shapeRange));
        break;
    case kGrCloudModelVertices:
        if (source.count) {
            uint32_t v = uint32_t(rand()) % source.count;
            const float* f = &source.data[6 * v];
            Vec3 position = {f[0], f[1], f[2]}, normal = {f[3], f[4], f[5]};
            // The vertex replaces the path point.
            offset = Vec3Sub(position, at);
            if (!noShape)
                offset = Vec3Add(offset, GrRandomVectorOnSide(em.shapeMin, em.shapeRange, normal));
        }
        break;
    case kGrCloudBox: {
        float x = GrRandomUniform(-1, 2), y = GrRandomUniform(-1, 2);
        // The x offset spans ±(shapeMin + shapeRange) along a, and the y offset spans ±shapeMin
        // along b.
        offset = Vec3Add(Vec3Scale(a, x * (em.shapeMin + em.shapeRange)), Vec3Scale(b, y * em.shapeMin));
        break;
    }
    default:
        offset = GrRandomVector(em.shapeMin, em.shapeRange);
        break;
    }
    p->position = Vec3Add(at, offset);
    p->velocity = em.baseVelocity;
    // Tangent(s) / dt is the emitter's own velocity at s, so the path factor scales it; e.g. a
    // factor 0.5 gives half the emitter's speed.
    if (em.pathMin != 0 || em.pathRange != 0)
        p->velocity = Vec3Add(p->velocity,
                              Vec3Scale(path.Tangent(s), GrRandomUniform(em.pathMin, em.pathRange) / dt));
    if (em.outwardMin != 0 || em.outwardRange != 0)
        p->velocity = Vec3Add(p->velocity, Vec3Scale(offset, GrRandomUniform(em.outwardMin, em.outwardRange)));
    if (em.randomMin != 0 || em.randomRange != 0)
        p->velocity = Vec3Add(p->velocity, GrRandomVector(em.randomMin, em.randomRange));
    // Mass is positive because GrCloudAddEmitter refuses a minimum at or below 0. Force is divided
    // by mass and the cloud's acceleration is added, so heavier particles feel the force less.
    p->inverseMass = 1.0f / GrRandomUniform(em.massMin, em.massRange);
    p->acceleration = Vec3Add(Vec3Scale(c->force, p->inverseMass), c->acceleration);
    p->age = 0;
    p->lifetime = GrRandomUniform(c->lifeMin, c->lifeRange);
    // Picks one of the sixteen kRotations entries that flat quads use.
    p->rotation = uint32_t(rand()) & 15;
}

// Emits every particle due for this emitter in the step. Each one is placed on the path at the
// moment it would have been born, then aged by the time since, so it starts where it would be now.
void Spawn(CIGrCloud* c, GrCloudEmitter* em, float dt, Box* box) {
    // When nothing is due the time is banked, and the emitter's position and velocity are left
    // unchanged.
    if (em->accumulator + dt < em->interval) {
        em->accumulator += dt;
        return;
    }
    Vec3 p0 = em->position, p1 = Translation(em->matrix);
    Vec3 d = Vec3Sub(p1, p0);
    // The step's displacement over dt; it becomes the start tangent of the next path.
    Vec3 newVelocity = Vec3Scale(d, 1.0f / dt);
    // A cubic from the last position to the current one, with start tangent the last velocity
    // times dt and end tangent the displacement d. E.g. a still emitter with d = (1,0,0) gives c =
    // (2,0,0), e = (-1,0,0) and At(0.5) = (0.375,0,0).
    Path path;
    path.p0 = p0;
    path.b = Vec3Scale(em->velocity, dt);
    path.c = Vec3Sub(Vec3Sub(Vec3Scale(d, 3), Vec3Scale(path.b, 2)), d);
    path.e = Vec3Add(Vec3Add(Vec3Scale(d, -2), path.b), d);
    SourceVertices source;
    if (em->type == kGrCloudModelVertices)
        FetchSource(*em, &source);
    float maxLife = c->lifeMin + c->lifeRange;
    em->accumulator += dt;
    // Particles that would already be dead are never made.
    if (em->accumulator > maxLife)
        em->accumulator -= MathRoundF((em->accumulator - maxLife) / em->interval) * em->interval;
    while (em->accumulator >= em->interval) {
        em->accumulator -= em->interval;
        GrCloudParticle particle;
        // After the subtraction, accumulator is how long ago the particle was born, so (dt -
        // accumulator) / dt is its point on the path; e.g. dt 0.1 with 0.03 left gives s = 0.7.
        SpawnOne(c, *em, path, (dt - em->accumulator) / dt, dt, source, &particle);
        // Aging by that remainder moves the particle to where it is now; one that dies or meets a
        // kill plane at once is not kept.
        if (!Age(c, &particle, em->accumulator))
            continue;
        c->particles.Add(particle);
        box->Extend(particle.position);
    }
    em->position = p1;
    em->velocity = newVelocity;
}

// A min/max pair is accepted unless it is reversed; equal ends give a zero range.
bool ValidRange(const float pair[2]) { return pair[0] <= pair[1]; }

}  // namespace

// Releases each emitter's model and parts, the source reference taken in GrCloudCreate, and the
// texture frames.
CIGrCloud::~CIGrCloud() {
    for (GrCloudEmitter& e : emitters)
        ReleaseEmitter(&e);
    if (source)
        source->Release();
    if (frames)
        delete frames;
}

// Checks the type name, so a handle of another dynamic geometry type is not cast to a cloud.
CIGrCloud* GrCloudFromHandle(HGrCloud cloud) {
    CIGrDynGeometry* object = GrDynGeometryFromHandle(cloud);
    ASSERT(!strcmp(HandleGetTypeName(cloud), "HGrCloud"));
    return static_cast<CIGrCloud*>(object);
}

HGrCloud GrCloudCreate(uint32_t matrixIndex, Vec3 force, float size, Vec3 acceleration, float drag,
                       const float lifetime[2], float sourceWeight, HHandle source, uint32_t flags) {
    if (!PropIsInteractive())
        AssertFail("PropIsInteractive()", __FILE__, __LINE__);
    ASSERT(lifetime);
    // The negated comparisons also refuse NaN.
    if (!(lifetime[0] > 0) || !(lifetime[0] <= lifetime[1])) {
        LogPrintfA(2, "GrCloudCreate(): lifetime (%g, %g) refused", double(lifetime[0]), double(lifetime[1]));
        return nullptr;
    }
    if (sourceWeight != 0 && !source) {
        LogPrintfA(2, "GrCloudCreate(): a source weight without a source");
        return nullptr;
    }
    auto* c = new CIGrCloud(matrixIndex);
    c->force = force;
    c->size = size;
    c->acceleration = acceleration;
    c->drag = drag;
    c->lifeMin = lifetime[0];
    c->lifeRange = lifetime[1] - lifetime[0];
    if (source) {
        c->source = HandleGetObject(source, kGeometryKey);
        c->source->AddRef();
        // Stored as 0 to 32767 fixed point; e.g. a weight of 0.25 becomes 8192.
        c->sourceWeight = uint32_t(MathRoundI(sourceWeight * 32767));
    }
    // Flat clouds always draw as quads.
    c->flags = flags & kGrCloudFlat ? flags | kGrCloudQuads : flags;
    // A single white entry lets OutputVertices index the colour table before any keys are set.
    c->colorTable.Add(0xFFFFFFFFu);
    return HandleCreate(c, "HGrCloud", kGeometryKey, nullptr, nullptr);
}

// Returns the new emitter's index, or -1 when the type is unknown, the interval or minimum mass is
// not above 0, or any range is reversed.
int32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t type, float interval, const float shape[2], Vec3 baseVelocity,
                          const float pathSpeed[2], const float outwardSpeed[2], const float randomSpeed[2],
                          const float mass[2]) {
    CIGrCloud* c = GrCloudFromHandle(cloud);
    ASSERT(shape && pathSpeed && outwardSpeed && randomSpeed && mass);
    if (type > kGrCloudBall) {
        LogPrintfA(2, "GrCloudAddEmitter(): unknown emitter type %u", type);
        return -1;
    }
    if (!(interval > 0) || !(mass[0] > 0)) {
        LogPrintfA(2, "GrCloudAddEmitter(): interval %g or mass %g not above 0", double(interval), double(mass[0]));
        return -1;
    }
    if (!ValidRange(shape) || !ValidRange(pathSpeed) || !ValidRange(outwardSpeed) || !ValidRange(randomSpeed) ||
        !ValidRange(mass)) {
        LogPrintfA(2, "GrCloudAddEmitter(): a reversed range");
        return -1;
    }
    GrCloudEmitter* e = c->emitters.Grow(1);
    // Zeroing leaves model, parts, position and velocity empty until the source and transform are
    // set.
    memset(static_cast<void*>(e), 0, sizeof *e);
    e->type = type;
    // Because accumulator starts at interval, the first update with the emitter enabled spawns at
    // once.
    e->accumulator = interval;
    e->interval = interval;
    e->shapeMin = shape[0], e->shapeRange = shape[1] - shape[0];
    e->baseVelocity = baseVelocity;
    e->pathMin = pathSpeed[0], e->pathRange = pathSpeed[1] - pathSpeed[0];
    e->outwardMin = outwardSpeed[0], e->outwardRange = outwardSpeed[1] - outwardSpeed[0];
    e->randomMin = randomSpeed[0], e->randomRange = randomSpeed[1] - randomSpeed[0];
    e->massMin = mass[0], e->massRange = mass[1] - mass[0];
    GrMatrixIdentity(&e->matrix);
    // Reserves room for the particles alive now plus, per emitter, how many its interval keeps
    // alive over the longest life, capped at 128 each; e.g. maxLife 1 and interval 0.25 give 5.
    float maxLife = c->lifeMin + c->lifeRange;
    uint32_t room = c->particles.count;
    for (const GrCloudEmitter& each : c->emitters) {
        float n = std::trunc(maxLife / each.interval) + 1;
        room += n >= 128 ? 128 : uint32_t(n);
    }
    if (room > c->particles.capacity)
        c->particles.SetCapacity(room);
    return int32_t(c->emitters.count - 1);
}

// Replaces the emitter's source model and its copied part list; an out-of-range emitter is
// ignored. Only model-vertex emitters read them.
void GrCloudSetEmitterSource(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t count, const uint32_t* parts) {
    CIGrCloud* c = GrCloudFromHandle(cloud);
    ASSERT(emitter != 0xFFFFFFFFu && (parts || !count));
    if (emitter >= c->emitters.count)
        return;
    GrCloudEmitter* e = &c->emitters[emitter];
    ReleaseEmitter(e);
    if (model) {
        e->model = GrModelFromHandle(model);
        e->model->AddRef();
    }
    if (count) {
        e->parts = new uint32_t[count];
        memcpy(e->parts, parts, count * sizeof(uint32_t));
        e->partCount = count;
    }
}

// Takes the emitter's matrix from the current world transform. Until the first update the position
// moves with it, so the first path does not sweep from the zeroed position.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter) {
    CIGrCloud* c = GrCloudFromHandle(cloud);
    if (emitter >= c->emitters.count)
        return;
    GrCloudEmitter* e = &c->emitters[emitter];
    e->matrix = *GrTransformGetCurrent(kGrTransformWorld);
    if (!c->updated)
        e->position = Translation(e->matrix);
}

// One key with no size table gives a one-entry table and rate 0, so every particle gets that
// colour. When a size table exists, even one colour fills a full table of matching length. E.g. a
// longest life of 2 gives 121 entries at rate 60.
void GrCloudSetColorKeys(HGrCloud cloud, uint32_t count, const float* times, const uint32_t* colours) {
    CIGrCloud* c = GrCloudFromHandle(cloud);
    ASSERT(count && times && colours);
    if (count == 1 && c->sizeTable.Empty()) {
        c->colorTable.Resize(1);
        c->colorTable[0] = colours[0];
        c->tableRate = 0;
        return;
    }
    float maxLife = c->lifeMin + c->lifeRange;
    uint32_t n = GrEffectTableSize(maxLife, 256);
    c->tableRate = float(n - 1) / maxLife;
    GrEffectColorTable(&c->colorTable, n, c->tableRate, count, times, colours);
}

// One key frees the table and fixes the size. Otherwise sizes are sampled like colours, linearly
// between keys, and the colour table is widened to the same length with its first colour so that
// both share tableRate.
void GrCloudSetSizeKeys(HGrCloud cloud, uint32_t count, const float* times, const float* sizes) {
    CIGrCloud* c = GrCloudFromHandle(cloud);
    ASSERT(count && times && sizes);
    if (count == 1) {
        c->sizeTable.Free();
        c->size = sizes[0];
        return;
    }
    float maxLife = c->lifeMin + c->lifeRange;
    uint32_t n = GrEffectTableSize(maxLife, 256);
    c->tableRate = float(n - 1) / maxLife;
    c->sizeTable.Resize(n);
    float step = c->tableRate > 0 ? 1.0f / c->tableRate : 0;
    float t = 0;
    for (uint32_t k = 0; k < n; ++k, t += step) {
        float value;
        if (t <= times[0]) {
            value = sizes[0];
        } else if (t >= times[count - 1]) {
            value = sizes[count - 1];
        } else {
            uint32_t j = 0;
            while (j + 1 < count && times[j + 1] <= t)
                ++j;
            value = sizes[j] + (sizes[j + 1] - sizes[j]) * (t - times[j]) / (times[j + 1] - times[j]);
        }
        c->sizeTable[k] = value;
    }
    if (c->colorTable.count != n) {
        uint32_t first = c->colorTable[0];
        c->colorTable.Resize(n);
        for (uint32_t& entry : c->colorTable)
            entry = first;
    }
    // The largest key becomes size, which GrCloudUpdate uses to grow the bounds.
    c->size = *std::max_element(sizes, sizes + count);
}

// Cuts the texture into cells and stores four corner coordinates per frame, starting at firstCell
// and going row by row. E.g. 4 columns, 2 rows and cell 5 give left 0.25, top 0.5. Setting frames
// turns quads on.
void GrCloudSetTextureFrames(HGrCloud cloud, uint32_t columns, uint32_t rows, uint32_t firstCell, uint32_t frameCount,
                             float framesPerSecond) {
    CIGrCloud* c = GrCloudFromHandle(cloud);
    if (!columns || !rows || !frameCount) {
        LogPrintfA(2, "GrCloudSetTextureFrames(): %u x %u cells, %u frames refused", columns, rows, frameCount);
        return;
    }
    c->flags |= kGrCloudQuads;
    if (!c->frames)
        c->frames = new GrCloudFrames;
    GrCloudFrames* f = c->frames;
    f->columns = columns;
    f->rows = rows;
    f->firstCell = firstCell;
    f->count = frameCount;
    f->fps = framesPerSecond;
    f->coords.Resize(8 * frameCount);
    float w = 1.0f / float(columns), h = 1.0f / float(rows);
    for (uint32_t i = 0; i < frameCount; ++i) {
        uint32_t cell = firstCell + i;
        float left = float(cell % columns) / float(columns), top = float(cell / columns) / float(rows);
        const float corners[8] = {left, top, left + w, top, left + w, top + h, left, top + h};
        memcpy(&f->coords[8 * i], corners, sizeof corners);
    }
}

// Checks every mode before changing anything, so an unknown mode keeps the previous planes. Each
// plane is stored as normal, offset d, mode and friction factor, and a point p is in front when
// normal·p + d > 0.
void GrCloudSetPlanes(HGrCloud cloud, uint32_t count, const float (*planes)[4], const uint32_t* modes,
                      const float* factors) {
    CIGrCloud* c = GrCloudFromHandle(cloud);
    ASSERT((planes && modes && factors) || !count);
    for (uint32_t i = 0; i < count; ++i)
        if (modes[i] > kGrCloudKill) {
            LogPrintfA(2, "GrCloudSetPlanes(): unknown plane mode %u", modes[i]);
            return;
        }
    c->planes.Resize(count);
    for (uint32_t i = 0; i < count; ++i)
        c->planes[i] = {{planes[i][0], planes[i][1], planes[i][2]}, planes[i][3], modes[i], factors[i]};
}

// Marks the cloud updated, ages and moves every particle, spawns from enabled emitters, and sets
// the bounds to the box grown by 1.5 times size. Returns 1 while any particle lives.
uint32_t GrCloudUpdate(HGrCloud cloud, uint32_t, float dt, uint32_t flagCount, const uint32_t* enable) {
    CIGrCloud* c = GrCloudFromHandle(cloud);
    ASSERT(enable || !flagCount);
    c->updated = 1;
    // A zero step changes nothing but still reports whether particles remain.
    if (dt == 0)
        return c->particles.count ? 1 : 0;
    Box box;
    if (c->particles.count)
        box.Extend(c->particles[0].position);
    // Walking backwards lets a dead particle be replaced by the last one, which has already been
    // visited, so nothing is skipped.
    for (uint32_t i = c->particles.count; i-- > 0;) {
        if (!Age(c, &c->particles[i], dt)) {
            c->particles[i] = c->particles.Last();
            c->particles.SetCount(c->particles.count - 1);
            continue;
        }
        box.Extend(c->particles[i].position);
    }
    // Only the first flagCount emitters can spawn, each gated by its enable entry.
    for (uint32_t e = std::min(flagCount, c->emitters.count); e-- > 0;)
        if (enable[e])
            Spawn(c, &c->emitters[e], dt, &box);
    // Bounds are cleared instead when there are no particles or any corner is not finite or lies a
    // million units or more from the origin.
    const float kLimit = 1000000.0f;
    bool inside = c->particles.count && !box.empty;
    for (float v : {box.lo.x, box.lo.y, box.lo.z, box.hi.x, box.hi.y, box.hi.z})
        inside = inside && std::isfinite(v) && v > -kLimit && v < kLimit;
    if (inside) {
        Vec3 grow = Vec3SetAll(1.5f * c->size);
        GrDynGeometrySetBounds(c, Vec3Sub(box.lo, grow), Vec3Add(box.hi, grow));
    } else {
        GrDynGeometryClearBounds(c);
    }
    return c->particles.count ? 1 : 0;
}

// Releases and removes every emitter, then returns the longest remaining life among the particles,
// or 0 when none remain.
float GrCloudStopEmitters(HGrCloud cloud) {
    CIGrCloud* c = GrCloudFromHandle(cloud);
    for (GrCloudEmitter& e : c->emitters)
        ReleaseEmitter(&e);
    c->emitters.Clear();
    float longest = 0;
    for (const GrCloudParticle& p : c->particles)
        longest = std::max(longest, p.lifetime - p.age);
    return longest;
}

// Writes each particle either as four vertices and six indices forming two triangles, when quads
// are on, or as three vertices forming one triangle around it.
void CIGrCloud::OutputVertices(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount,
                               uint16_t* indices, const GrXform* palette, const GrXform* view,
                               uint32_t* preTransformed, uint32_t extra) {
    ASSERT(format == 265);
    ASSERT(vertexCount == GetVertexCount() && indexCount == GetIndexCount());
    ASSERT(palette && view && preTransformed && (vertices || !vertexCount));
    *preTransformed = 1;
    const GrXform& world = palette[0];
    if (extra & 0xE0000) {
        // Back to front by the view's depth row, taken into the cloud's frame.
        const float* z = view->m[2];
        std::sort(particles.begin(), particles.end(), [&](const GrCloudParticle& l, const GrCloudParticle& r) {
            Vec3 a = Apply(world, l.position), b = Apply(world, r.position);
            return z[0] * a.x + z[1] * a.y + z[2] * a.z > z[0] * b.x + z[1] * b.y + z[2] * b.z;
        });
    }
    ASSERT((view->flags & (kGrXformScaled | kGrXformNonUniform)) != (kGrXformScaled | kGrXformNonUniform));
    Vec3 right = {view->m[0][0], view->m[0][1], view->m[0][2]};
    Vec3 up = {view->m[1][0], view->m[1][1], view->m[1][2]};
    // With a uniform scale L, dividing by L squared leaves right and up with length 1/L.
    if (view->flags & kGrXformScaled) {
        float s = Vec3Dot(right, right);
        right = Vec3Scale(right, 1.0f / s);
        up = Vec3Scale(up, 1.0f / s);
    }
    // h is the length of the world matrix's first row, so particle sizes follow the cloud's scale.
    float h = std::sqrt(world.m[0][0] * world.m[0][0] + world.m[0][1] * world.m[0][1] +
                        world.m[0][2] * world.m[0][2]);
    struct Vertex {
        Vec3 position;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    auto* out = static_cast<Vertex*>(vertices);
    const bool quads = flags & kGrCloudQuads;
    for (uint32_t i = 0; i < particles.count; ++i) {
        const GrCloudParticle& p = particles[i];
        // Age times tableRate, rounded and clamped to the last entry, picks the entry; e.g. age
        // 0.5 at rate 60 gives entry 30. A one-entry table always gives entry 0.
        uint32_t colour = colorTable[std::min(uint32_t(MathRoundI(p.age * tableRate)), colorTable.count - 1)];
        // That bit halves each of the four colour bytes.
        if (extra & 0x2000)
            colour = (colour >> 1) & 0x7F7F7F7Fu;
        float s = sizeTable.Empty() ? size
                                    : sizeTable[std::min(uint32_t(MathRoundI(p.age * tableRate)), sizeTable.count - 1)];
        float k = s * h;
        Vec3 centre = Apply(world, p.position);
        if (quads) {
            Vec3 corners[4];
            if (flags & kGrCloudFlat) {
                // Flat quads lie in the x-y plane on four table points a quarter turn apart,
                // turned by the particle's rotation and scaled by k.
                for (uint32_t n = 0; n < 4; ++n) {
                    const float* r = kRotations[(p.rotation + 4 * n) & 15];
                    corners[n] = Vec3Add(centre, {k * r[0], k * r[1], 0});
                }
            } else {
                // Facing quads extend half of right and up either way from the centre, in the
                // order top-left, top-right, bottom-right, bottom-left.
                Vec3 hr = Vec3Scale(right, 0.5f), hu = Vec3Scale(up, 0.5f);
                corners[0] = Vec3Add(centre, Vec3Scale(Vec3Add(Vec3Scale(hr, -1), hu), k));
                corners[1] = Vec3Add(centre, Vec3Scale(Vec3Add(hr, hu), k));
                corners[2] = Vec3Add(centre, Vec3Scale(Vec3Sub(hr, hu), k));
                corners[3] = Vec3Add(centre, Vec3Scale(Vec3Sub(Vec3Scale(hr, -1), hu), k));
            }
            static const float kPlain[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            const float* uv = kPlain;
            if (frames) {
                // The frame is the rounded age times fps plus firstCell, modulo count; e.g. age
                // 0.5, fps 10, firstCell 0 and 4 frames give frame 1.
                uint32_t frame = (uint32_t(MathRoundI(p.age * frames->fps)) + frames->firstCell) % frames->count;
                uv = &frames->coords[8 * frame];
            }
            for (uint32_t n = 0; n < 4; ++n)
                out[4 * i + n] = {corners[n], colour, uv[2 * n], uv[2 * n + 1]};
            // The triangles are (0,1,3) and (3,1,2) from the quad's first vertex, whose index must
            // fit in 16 bits.
            uint16_t v = uint16_t(4 * i);
            const uint16_t list[6] = {v, uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 3), uint16_t(v + 1),
                                      uint16_t(v + 2)};
            memcpy(indices + 6 * i, list, sizeof list);
        } else {
            // The triangle's apex lies 1.5k up and its base 0.5k down, spanning ±k along right.
            // Its texture coordinates reach outside 0..1 so that the unit square lies inside the
            // triangle.
            out[3 * i] = {Vec3Add(centre, Vec3Scale(up, 1.5f * k)), colour, 0.5f, -1};
            out[3 * i + 1] = {Vec3Add(centre, Vec3Scale(Vec3Sub(right, Vec3Scale(up, 0.5f)), k)), colour, 1.5f, 1};
            out[3 * i + 2] = {Vec3Add(centre, Vec3Scale(Vec3Sub(Vec3Scale(right, -1), Vec3Scale(up, 0.5f)), k)),
                              colour, -0.5f, 1};
        }
    }
}
