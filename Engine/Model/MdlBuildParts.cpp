/*
 * Makes an instance's effect parts from the geometry's packed records: cloud emitters with their
 * shapes and size and colour keys, cloth pieces copied into aligned arrays, lightning bolts with
 * their start and end points, and streak groups with their trails. Each builder walks its records
 * in order and adds every handle both to the instance's own list, for release, and to the caller's
 * part list. Parts therefore come as all clouds, then cloth, then bolts, then streak groups. The
 * first refusal logs the model's name and stops the chain, so the later builders never run.
 */
#include "MdlBuildLocal.h"
#include "GrCloth.h"
#include "GrCloud.h"
#include "GrDevice.h"
#include "GrLightning.h"
#include "GrStreak.h"
#include "Log.h"
#include "MdlChunkLocal.h"
#include "MdlDecompBloat.h"
#include <cstring>

// The effect parts of an instance: cloud emitters, cloth, lightning and
// streaks, made from the geometry's part records for every instance.

namespace {

constexpr uint32_t kMaxPath = 260;
constexpr float kSecondsPerTick = 0.00001f;

// Words are indexed, so word k sits at byte 4k: kEmitLifetime 12 is byte 48 of an emitter.
uint32_t Word(const uint8_t* record, uint32_t index) { return MdlGet32(record + 4 * index); }
float Real(const uint8_t* record, uint32_t index) { return MdlGetF32(record + 4 * index); }
Vec3 Vector(const uint8_t* record, uint32_t index) {
    return Vec3{Real(record, index), Real(record, index + 1), Real(record, index + 2)};
}

// Returns false so that a builder can return this call directly.
bool Refused(const ModelInstance* m, const char* what) {
    wchar_t shown[kMaxPath];
    ModelDisplayName(m->geometry->name ? m->geometry->name : L"", shown, kMaxPath);
    LogPrintfA(2, "MdlBuildInstance(): the graphics layer refused a %s of '%S'", what, shown);
    return false;
}

// A keyed track {key, n, n times, n values}: its times in seconds.
void TrackTimes(const uint8_t* track, Array<float>* seconds) {
    const uint32_t n = MdlGet32(track + 4);
    seconds->Make(n);
    for (uint32_t k = 0; k < n; ++k)
        (*seconds)[k] = float(int32_t(MdlGet32(track + 8 + 4 * k))) * kSecondsPerTick;
}

// The colour track of a material whose flag word (the second word) has its
// first bit, with its RGBA values as ARGB words; false when it has none.
bool MaterialColours(const ModelInstance* m, uint32_t material, Array<float>* times, Array<uint32_t>* colours) {
    const ModelGeometry* g = m->geometry;
    uint32_t flags = 0, track = 0;
    // A material index picks from set A first, then set B; an index beyond both leaves flags 0,
    // which yields false.
    if (material < g->materialsA.Count()) {
        flags = g->materialsA[material].second;
        track = g->materialsA[material].animIndex;
    } else if (material - g->materialsA.Count() < g->materialsB.Count()) {
        flags = g->materialsB[material - g->materialsA.Count()].second;
        track = g->materialsB[material - g->materialsA.Count()].animIndex;
    }
    // animIndex is 1-based into the data's colour tracks: 0 means none, and an index past the last
    // track is rejected.
    if (!(flags & 1) || !track || track > m->data->colours.Count())
        return false;
    const uint8_t* t = m->data->colours[track - 1];
    const uint32_t n = MdlGet32(t + 4);
    if (!n)
        return false;
    TrackTimes(t, times);
    colours->Make(n);
    const uint8_t* rgba = t + 8 + 4 * n;
    // The values follow the n times; record bytes 10, 20, 30, 40 become 0x280A141E.
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* c = rgba + 4 * k;
        (*colours)[k] = uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    return true;
}

// A bone word that is negative as a signed value, such as 0xFFFFFFFF, means the default bone.
uint32_t Bone(const ModelGeometry* g, uint32_t bone) { return int32_t(bone) < 0 ? MdlDefaultBone(g) : bone; }

uint32_t EmitterShape(uint32_t code) {
    // Codes 0 to 4 map in table order to ring, line, model vertices, ball and box; any other code
    // is traced and becomes a ball.
    static const uint32_t kShapes[] = {kGrCloudRing, kGrCloudLine, kGrCloudModelVertices, kGrCloudBall, kGrCloudBox};
    if (code < std::size(kShapes))
        return kShapes[code];
    DebugTrace(__FILE__, __LINE__, L"Model: Unknown emitter shape %u", code);
    return kGrCloudBall;
}

uint32_t EndpointShape(uint32_t code) {
    // Up to kGrLightningBall, the record's code is used as the graphics layer's own; a larger code
    // is traced and becomes a disc.
    if (code <= kGrLightningBall)
        return code;
    DebugTrace(__FILE__, __LINE__, L"Model: Unknown endpoint shape %u", code);
    return kGrLightningDisc;
}

bool BuildClouds(ModelInstance* m, Array<HHandle>* parts) {
    const ModelGeometry* g = m->geometry;
    const ModelData* d = m->data;
    const uint8_t* block = g->emitterBytes.Data();
    // Shapes sit after all the 88-byte emitter records, 80 bytes each. This counter runs across
    // emitters, so each emitter takes the next kEmitShapeCount of them; with 3 emitters, shape 0
    // starts at byte 264.
    uint32_t shape = 0;
    for (uint32_t e = 0; e < g->emitterCount; ++e) {
        const uint8_t* r = block + 88 * e;
        const float lifetime[2] = {Real(r, kEmitLifetime), Real(r, kEmitLifetime + 1)};
        // The loader checked the source words: a geoset of the geometry.
        const bool sourced = Word(r, kEmitSources) != 0;
        // Without sources, the cloud gets no geoset and a weight of 0.
        HHandle source = sourced ? g->levelGeosets[0][Word(r, kEmitSourceGeoset)] : nullptr;
        HGrCloud cloud = GrCloudCreate(Bone(g, Word(r, kEmitBone)), Vector(r, kEmitForce), Real(r, kEmitSize),
                                       Vector(r, kEmitAcceleration), Real(r, kEmitDrag), lifetime,
                                       sourced ? Real(r, kEmitSourceWeight) : 0.0f, source, Word(r, kEmitFlags));
        if (!cloud)
            return Refused(m, "cloud emitter");
        // The cloud is stored before its keys and shapes, so a refusal on a later emitter still
        // closes it.
        m->emitters.Add({1, cloud});
        parts->Add(cloud);

        // Key 0 means no size track. A key that matches no track is logged, throttled, and a track
        // with no keys sets nothing; in both cases the record's size stays.
        if (const uint32_t key = Word(r, kEmitScaleKey)) {
            const uint32_t track = MdlFindKeyedTrack(d->scales, key);
            if (!track) {
                wchar_t shown[kMaxPath];
                ModelDisplayName(g->name ? g->name : L"", shown, kMaxPath);
                LogReportThrottled(2, __FILE__, __LINE__, "%S: missing cloud scale anim", shown);
            } else if (const uint32_t n = MdlGet32(d->scales[track - 1] + 4)) {
                Array<float> times, sizes;
                TrackTimes(d->scales[track - 1], &times);
                sizes.Make(n);
                // The n sizes follow the n times and are copied as raw 4-byte floats.
                memcpy(sizes.Data(), d->scales[track - 1] + 8 + 4 * n, 4 * n);
                GrCloudSetSizeKeys(cloud, n, times.Data(), sizes.Data());
            }
        }
        Array<float> times;
        Array<uint32_t> colours;
        if (MaterialColours(m, Word(r, kEmitMaterial), &times, &colours))
            GrCloudSetColorKeys(cloud, colours.Count(), times.Data(), colours.Data());

        for (uint32_t k = 0; k < Word(r, kEmitShapeCount); ++k, ++shape) {
            const uint8_t* s = block + 88 * g->emitterCount + 80 * shape;
            const float size[2] = {Real(s, kShapeSize), Real(s, kShapeSize + 1)};
            const float path[2] = {Real(s, kShapePathSpeed), Real(s, kShapePathSpeed + 1)};
            const float outward[2] = {Real(s, kShapeOutwardSpeed), Real(s, kShapeOutwardSpeed + 1)};
            const float random[2] = {Real(s, kShapeRandomSpeed), Real(s, kShapeRandomSpeed + 1)};
            const float mass[2] = {Real(s, kShapeMass), Real(s, kShapeMass + 1)};
            // A shape the cloud refuses is logged there; the emitter keeps
            // its other shapes.
            GrCloudAddEmitter(cloud, EmitterShape(Word(s, kShapeCode)), Real(s, kShapeInterval), size,
                              Vector(s, kShapeVelocity), path, outward, random, mass);
        }
    }
    return true;
}

// The arrays of a working cloth piece, copied out of the packed block so
// that every element is aligned.
struct ClothArrays {
    // values holds v words for a blended piece and one word per locked vertex otherwise; colliders
    // stay as bytes and are read as words later.
    Array<uint32_t> g, h, values;
    Array<float> vertices, weights, rest, simRest, bindWeights;
    Array<uint16_t> indices, springs, simSprings, simIndices, bindVertices;
    Array<uint8_t> colliders;
};

template <typename T>
const uint8_t* Copy(const uint8_t* p, uint64_t count, Array<T>* out) {
    out->Make(uint32_t(count));
    if (count)
        memcpy(out->Data(), p, size_t(count) * sizeof(T));
    return p + count * sizeof(T);
}

bool BuildCloth(ModelInstance* m, Array<HHandle>* parts) {
    // Read once per build: without bit 0x100 of device setting 19, every piece gets
    // kGrClothNormalize.
    const uint32_t features = GrDeviceGetCurrentSetting(nullptr, 19);
    for (const uint8_t* head : m->geometry->cloth) {
        // Head layout: 32-bit counts at bytes 0 and 4, flags at 12, texture sets at 19, then 16-
        // and 32-bit counts from byte 20 up to 45; the arrays begin at byte 46.
        const uint32_t pieceFlags = head[kClothFlags], texSets = head[19], v = MdlGet16(head + 20);
        const uint32_t i = MdlGet32(head + 22), locked = MdlGet32(head + 26), r = MdlGet32(head + 30);
        const uint32_t f = MdlGet16(head + 34), s = MdlGet16(head + 36), q = MdlGet16(head + 38);
        const uint32_t simVertices = MdlGet16(head + 40), j = MdlGet32(head + 42);
        const bool simulated = !(pieceFlags & 0x02);
        // Only a simulated piece carries bind data, three entries per vertex beyond the simulation
        // mesh. For example, v 100 and simVertices 40 give 60 bound vertices, so 180 weights and
        // 180 indices.
        const uint32_t bound = simulated ? v - simVertices : 0;
        ClothArrays a;
        // The loader walked the piece with the same sizes.
        const uint8_t* p = head + 46;
        p = Copy(p, MdlGet32(head), &a.g);
        p = Copy(p, MdlGet32(head + 4), &a.h);
        p = Copy(p, (pieceFlags & 0x40) ? v : locked, &a.values);
        // Each vertex has three position floats plus two per texture set, so 2 sets give 7 floats
        // a vertex.
        p = Copy(p, uint64_t(v) * (3 + 2 * texSets), &a.vertices);
        p = Copy(p, i, &a.indices);
        p = Copy(p, 36ull * r, &a.colliders);
        p = Copy(p, f, &a.weights);
        p = Copy(p, 2ull * s, &a.springs);
        p = Copy(p, s, &a.rest);
        p = Copy(p, 2ull * q, &a.simSprings);
        p = Copy(p, q, &a.simRest);
        p = Copy(p, j, &a.simIndices);
        p = Copy(p, 3ull * bound, &a.bindWeights);
        Copy(p, 3ull * bound, &a.bindVertices);

        uint32_t flags = 0;
        if (pieceFlags & 0x01)
            flags |= kGrClothDoubleSided;
        if (!(features & 0x100))
            flags |= kGrClothNormalize;
        if (pieceFlags & 0x40)
            flags |= kGrClothBlend;
        HGrCloth cloth = GrClothCreate(texSets, v, a.vertices.Data(), i, a.indices.Data(), locked, a.values.Data(),
                                       a.g.Count(), a.g.Data(), a.h.Count(), a.h.Data(), flags);
        if (!cloth)
            return Refused(m, "cloth piece");
        m->cloths.Add(cloth);
        parts->Add(cloth);
        // Constraint set 0 holds the s springs of the full mesh. Set 1, the q springs of the
        // simulation mesh, is added only for a simulated piece, after its low-detail mesh.
        GrClothSetConstraints(cloth, 0, s, a.springs.Data(), a.rest.Data());
        if (simulated) {
            GrClothSetLowDetail(cloth, simVertices, j, a.simIndices.Data(), a.bindWeights.Data(),
                                a.bindVertices.Data());
            GrClothSetConstraints(cloth, 1, q, a.simSprings.Data(), a.simRest.Data());
        }
        for (uint32_t k = 0; k < r; ++k) {
            // Each 36-byte collider is two words, 3-float vectors at words 2 and 5, and a float at
            // word 8.
            const uint8_t* c = a.colliders.Data() + 36 * k;
            GrClothAddCollider(cloth, Word(c, 0), Word(c, 1), Vector(c, 2), Vector(c, 5), Real(c, 8));
        }
        // The loader checked that the weights cover the unlocked vertices.
        if ((pieceFlags & 0x40) && f)
            GrClothSetBlendWeights(cloth, f, a.weights.Data());
    }
    return true;
}

bool BuildLightning(ModelInstance* m, Array<HHandle>* parts) {
    const ModelGeometry* g = m->geometry;
    const uint8_t* bolts = g->lightning.Data();
    // Starts follow all the bolts and ends follow all the starts. Both pointers advance across
    // bolts, so each bolt takes the next of them; 2 bolts and 3 starts put the ends at byte 96 +
    // 72 = 168.
    const uint8_t* starts = bolts + 48 * g->boltCount;
    const uint8_t* ends = starts + 24 * g->startCount;
    for (uint32_t b = 0; b < g->boltCount; ++b) {
        const uint8_t* r = bolts + 48 * b;
        const float lifetime[2] = {Real(r, kBoltLifetime), Real(r, kBoltLifetime + 1)};
        // Every bolt hangs on the geometry's default bone, and only flag bit 0x4 selects
        // kGrLightningPhase.
        HGrLightning bolt =
            GrLightningCreate(MdlDefaultBone(g), lifetime, (Word(r, kBoltFlags) & 0x4) ? uint32_t(kGrLightningPhase) : 0u,
                              Real(r, kBoltRejag), Word(r, kBoltSegments), Real(r, kBoltScroll),
                              Real(r, kBoltTextureLength), Real(r, kBoltWidth), Real(r, kBoltJag));
        if (!bolt)
            return Refused(m, "lightning bolt");
        m->bolts.Add(bolt);
        parts->Add(bolt);
        for (uint32_t k = 0; k < Word(r, kBoltStarts); ++k, starts += 24) {
            const float range[2] = {Real(starts, kStartRange), Real(starts, kStartRange + 1)};
            // Sources are placed at (-100, 0, 0) and, below, targets at (100, 0, 0).
            GrLightningAddSource(bolt, EndpointShape(Word(starts, kStartShape)), Real(starts, kStartPeriod), range,
                                 Vec3{-100.0f, 0.0f, 0.0f}, Word(starts, kStartTargets));
        }
        for (uint32_t k = 0; k < Word(r, kBoltEnds); ++k, ends += 16) {
            const float range[2] = {Real(ends, kEndRange), Real(ends, kEndRange + 1)};
            GrLightningAddTarget(bolt, EndpointShape(Word(ends, kEndShape)), range, Vec3{100.0f, 0.0f, 0.0f});
        }
        Array<float> times;
        Array<uint32_t> colours;
        if (MaterialColours(m, Word(r, kBoltMaterial), &times, &colours))
            GrLightningSetColorKeys(bolt, colours.Count(), times.Data(), colours.Data());
    }
    return true;
}

bool BuildStreaks(ModelInstance* m, Array<HHandle>* parts) {
    const ModelGeometry* g = m->geometry;
    const uint8_t* groups = g->streaks.Data();
    // first is where this build's groups start in m->streaks, so a record's group index, counted
    // within the geometry, maps to m->streaks[first + group].
    const uint32_t first = m->streaks.Count();
    for (uint32_t k = 0; k < g->streakGroups; ++k) {
        HGrStreak streak = GrStreakCreate(Bone(g, Word(groups + 16 * k, kGroupBone)));
        if (!streak)
            return Refused(m, "streak group");
        m->streaks.Add(streak);
        parts->Add(streak);
    }
    // Trail records follow all the 16-byte groups: with 2 groups, the first record is at byte 32.
    const uint8_t* records = groups + 16 * g->streakGroups;
    for (uint32_t k = 0; k < g->streakRecords; ++k) {
        // Only the low three flag bits are passed, and a negative result refuses the build.
        const uint8_t* r = records + 84 * k;
        // The loader checked that the record names one of the groups.
        if (GrStreakAddTrail(m->streaks[first + Word(r, kStreakGroup)], Word(r, kStreakFlags) & 7,
                             Real(r, kStreakDuration), Real(r, kStreakInterval), Real(r, kStreakTextureScale)) < 0)
            return Refused(m, "streak");
        ModelStreakEntry entry{};
        // Each trail gets one table entry, in record order; its track is 1-based, and 0 when the
        // key matches none.
        entry.colourTrack = MdlFindKeyedTrack(m->data->colours, Word(r, kStreakColourKey));
        m->streakTable.Add(entry);
    }
    return true;
}

}  // namespace

bool MdlBuildEffectParts(ModelInstance* m, Array<HHandle>* parts) {
    ASSERT(m && parts);
    return BuildClouds(m, parts) && BuildCloth(m, parts) && BuildLightning(m, parts) && BuildStreaks(m, parts);
}
