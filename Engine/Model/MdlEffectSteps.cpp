#include "EdError.h"
#include "GrLight.h"
#include "GrLightning.h"
#include "GrModelLocal.h"
#include "GrStreak.h"
#include "GrTransform.h"
#include "Log.h"
#include "MdlAnim.h"
#include "MdlBuildLocal.h"
#include "MdlChunkLocal.h"
#include "MdlFrame.h"
#include <cstring>

// The effects an update runs after the emitters and cloth: material
// animations, lightning, streaks and animated lights. Slot 2 holds the
// instance's world matrix while they run. Record indices were checked by
// the reader and at instance build; what a frame cannot trust (a location
// or palette entry the instance does not have) is skipped, never asserted.

namespace {

constexpr uint32_t kBindingMainTime = 0x01;  // record flag: the track follows the sequence
constexpr uint32_t kBindingScalar = 0x02;
constexpr uint32_t kBindingBytes = 0x04;
constexpr uint32_t kMaxTargets = 32;  // a bolt takes no more

uint32_t Word(const uint8_t* record, uint32_t index) { return MdlGet32(record + 4 * index); }
float Real(const uint8_t* record, uint32_t index) { return MdlGetF32(record + 4 * index); }

uint32_t PaletteCount(HGrModel model) { return model ? GrModelFromHandle(model)->palette.map.Count() : 0; }

// A keyed track {key, n, times, values} of the table by its 1-based index,
// or null when the index names none or the track has no keys.
const uint8_t* Keyed(const Array<const uint8_t*>& tracks, uint32_t index, uint32_t* n) {
    if (!index || index > tracks.Count())
        return nullptr;
    const uint8_t* t = tracks[index - 1];
    *n = MdlGet32(t + 4);
    return *n ? t : nullptr;
}

uint32_t PointShape(uint32_t code) {
    if (code <= kGrLightningBall)
        return code;
    DebugTrace(__FILE__, __LINE__, L"Model: Unknown endpoint shape %u", code);
    return kGrLightningDisc;
}

// Where a link location was put by the last pose; the instance's own place
// for a location the model data does not have.
Vec3 LocationPoint(const ModelInstance* m, uint32_t location) {
    const float* p = location < m->linkLocations.Count() ? m->linkLocations[location].position : m->position;
    return Vec3{p[0], p[1], p[2]};
}

bool LocationShown(const ModelInstance* m, uint32_t location) {
    return location >= m->linkLocations.Count() || m->linkLocations[location].visible;
}

// A world point in the model's own space (slot 2's inverse).
Vec3 ModelSpace(const float world[4]) {
    Vec3 p = {world[0], world[1], world[2]};
    GrTransformPoints(kGrTransformWorld, 1, 1, &p);
    return p;
}

uint32_t Argb(const ModelColour& c) {
    return uint32_t(c.b[0]) | uint32_t(c.b[1]) << 8 | uint32_t(c.b[2]) << 16 | uint32_t(c.b[3]) << 24;
}

}  // namespace

int32_t ModelTrackTime(const uint8_t* times, uint32_t n, bool mainSlot, int32_t mainTime) {
    if (mainSlot)
        return mainTime;
    const int32_t span = int32_t(MdlGet32(times + 4 * (n - 1)) - MdlGet32(times));
    if (span <= 0)
        return 0;
    return int32_t(uint32_t(ModelGetGlobalTime()) % uint32_t(span));
}

void ModelMaterialAnimValues(const ModelInstance* m, uint32_t record, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const ModelGeometry* g = m->geometry;
    const ModelData* d = m->data;
    if (record >= g->bindings.Count())
        return;
    const IMdl::CBinding& b = g->bindings[record];
    const bool scalar = (b.second & kBindingScalar) != 0, bytes = (b.second & kBindingBytes) != 0;
    const Array<const uint8_t*>& table = scalar ? (bytes ? d->bytes : d->floats) : (bytes ? d->colours : d->fours);
    uint32_t n = 0;
    const uint8_t* t = Keyed(table, b.zero, &n);
    if (!t)
        return;
    const int32_t time = ModelTrackTime(t + 8, n, (b.second & kBindingMainTime) != 0, m->mainSlot.time);
    if (scalar && bytes) {
        uint8_t v = 0;
        ModelTrackSample(t + 8, n, time, &v);
        out[0] = out[1] = out[2] = out[3] = float(v) / 255.0f;
    } else if (scalar) {
        float v = 0;
        ModelTrackSample(t + 8, n, time, &v);
        out[0] = out[1] = out[2] = out[3] = v;
    } else if (bytes) {
        // Colours are stored blue, green, red, alpha: the values run red,
        // green, blue, alpha.
        ModelColour c;
        ModelTrackSample(t + 8, n, time, &c, 1.0f);
        static const uint32_t kOrder[4] = {2, 1, 0, 3};
        for (uint32_t i = 0; i < 4; ++i)
            out[i] = float(c.b[kOrder[i]]) / 255.0f;
    } else {
        ModelFour v;
        ModelTrackSample(t + 8, n, time, &v);
        memcpy(out, v.v, sizeof v.v);
    }
}

void ModelApplyMaterialAnims(ModelInstance* m) {
    const MdlMaterialSet* set = m->opaqueSet;
    if (!set || !m->grModel)
        return;
    const ModelGeometry* g = m->geometry;
    const uint32_t parts = MdlGetPartCounts(g).Total();
    for (uint32_t p = 0; p < parts; ++p) {
        const uint32_t material = MdlPartMaterial(g, p);
        if (material >= set->count)
            continue;
        for (uint32_t i = set->bindingFirst[material]; i < set->bindingEnd[material]; ++i) {
            const uint32_t record = set->bindings[i];
            if (record >= g->bindings.Count())
                continue;
            float values[4];
            ModelMaterialAnimValues(m, record, values);
            uint32_t bits[4];
            memcpy(bits, values, sizeof bits);
            GrModelSetPartConstant(m->grModel, p, g->bindings[record].constId, bits);
        }
    }
}

void ModelStepLightning(ModelInstance* m, float seconds) {
    const ModelGeometry* g = m->geometry;
    if (m->bolts.Count() != g->boltCount)
        return;  // a build the graphics layer refused
    const uint8_t* starts = g->lightning.Data() + 48 * g->boltCount;
    const uint8_t* ends = starts + 24 * g->startCount;
    const Vec3 from = ModelSpace(m->params[1]), to = ModelSpace(m->params[2]);
    for (uint32_t b = 0; b < g->boltCount; ++b) {
        const uint8_t* r = g->lightning.Data() + 48 * b;
        const uint32_t flags = Word(r, kBoltFlags);
        HGrLightning bolt = m->bolts[b];
        ASSERT(bolt);
        // The build added only the points the bolt took: a reversed range
        // (and a target past the 32nd) was refused there, so the bolt's own
        // numbering skips them.
        uint32_t startMask = 0, endMask = 0, source = 0, target = 0;
        for (uint32_t k = 0; k < Word(r, kBoltStarts); ++k, starts += 24) {
            const float range[2] = {Real(starts, kStartRange), Real(starts, kStartRange + 1)};
            if (!(range[0] <= range[1]))
                continue;
            const uint32_t location = Word(starts, kStartLocation);
            const Vec3 at = (flags & kBoltParamPoints) ? from : LocationPoint(m, location);
            if (source < 32 && LocationShown(m, location))
                startMask |= 1u << source;
            GrLightningSetSource(bolt, source++, PointShape(Word(starts, kStartShape)), Real(starts, kStartPeriod),
                                 range, at, Word(starts, kStartTargets));
        }
        for (uint32_t k = 0; k < Word(r, kBoltEnds); ++k, ends += 16) {
            const float range[2] = {Real(ends, kEndRange), Real(ends, kEndRange + 1)};
            if (!(range[0] <= range[1]) || target >= kMaxTargets)
                continue;
            const uint32_t location = Word(ends, kEndLocation);
            Vec3 at = LocationPoint(m, location);
            if (flags & kBoltParamPoints)
                at = to;
            else if (flags & kBoltEndHeight)
                at.z = m->params[2][2];
            if (LocationShown(m, location))
                endMask |= 1u << target;
            GrLightningSetTarget(bolt, target++, PointShape(Word(ends, kEndShape)), range, at);
        }
        GrLightningUpdate(bolt, startMask, seconds, endMask);
    }
}

void ModelStepStreaks(ModelInstance* m, float seconds) {
    const ModelGeometry* g = m->geometry;
    if (m->streaks.Count() != g->streakGroups || m->streakTable.Count() != g->streakRecords || !m->grModel)
        return;
    const uint8_t* groups = g->streaks.Data();
    const uint8_t* records = groups + 16 * g->streakGroups;
    const uint32_t palette = PaletteCount(m->grModel);
    const float alphaScale = float(m->alpha) / 255.0f;
    Array<uint32_t> trails;  // per group: the trails seen so far
    trails.Make(g->streakGroups);
    for (uint32_t& t : trails)
        t = 0;
    for (uint32_t k = 0; k < g->streakRecords; ++k) {
        const uint8_t* r = records + 84 * k;
        const uint32_t group = Word(r, kStreakGroup);
        const uint32_t trail = trails[group]++;
        const int32_t bone = int32_t(Word(groups + 16 * group, kGroupBone));
        const uint32_t entry = bone < 0 ? MdlDefaultBone(g) : uint32_t(bone);
        const uint32_t a = Word(r, kStreakLocationA), b = Word(r, kStreakLocationB);
        if (entry < palette && a < m->linkLocations.Count() && b < m->linkLocations.Count()) {
            // The trail lives in its group's bone space.
            GrTransformPush(kGrTransformWorld);
            GrModelLoadTransform(m->grModel, entry);
            Vec3 ends[2] = {LocationPoint(m, a), LocationPoint(m, b)};
            const float* e = m->streakTable[k].ends;
            Vec3 drift[2] = {{e[0], e[1], e[2]}, {e[3], e[4], e[5]}};
            GrTransformPoints(kGrTransformWorld, 1, 2, ends);
            GrTransformVectors(kGrTransformWorld, 1, 2, drift);
            GrTransformPop(kGrTransformWorld, 1);
            GrStreakUpdateTrail(m->streaks[group], trail, seconds, ends[0], drift[0], ends[1], drift[1]);
        }
        uint32_t n = 0;
        if (const uint8_t* t = Keyed(m->data->colours, m->streakTable[k].colourTrack, &n)) {
            const int32_t time =
                ModelTrackTime(t + 8, n, (Word(r, kStreakFlags) & kStreakMainTime) != 0, m->mainSlot.time);
            ModelColour c;
            ModelTrackSample(t + 8, n, time, &c, alphaScale);
            GrStreakSetTrailColor(m->streaks[group], trail, Argb(c));
        }
    }
    for (HHandle streak : m->streaks)
        GrStreakUpdateBounds(streak);
}

void ModelApplyLightTracks(ModelInstance* m) {
    const ModelGeometry* g = m->geometry;
    if (m->lights.Count() != g->lightCount)
        return;
    for (const uint8_t* head : g->lightAnims) {
        // The reader refused an index outside 1 to the light count.
        const uint32_t index = Word(head, kLightAnimLight);
        if (index < 1 || index > g->lightCount)
            continue;
        const uint8_t* light = g->lights.Data() + 28 * (index - 1);
        uint8_t colour[3];
        memcpy(colour, light + kLightColour, 3);
        float intensity = MdlGetF32(light + kLightIntensity);
        float range = MdlGetF32(light + kLightRange);
        const int32_t time = m->mainSlot.time;
        const uint8_t* p = head + kLightAnimHead;
        static const uint32_t kValueSize[4] = {3, 4, 4, 4};
        for (uint32_t track = 0; track < 4; ++track) {
            const uint32_t n = Word(head, kLightAnimKeys + track);
            if (n && track == 0) {
                ModelLightColour c;
                ModelTrackSample(p, n, time, &c);
                memcpy(colour, c.b, 3);
            } else if (n && track == 1) {
                ModelTrackSample(p, n, time, &intensity);
            } else if (n && track == 2) {
                ModelTrackSample(p, n, time, &range);
            }
            p += n * (4 + kValueSize[track]);
        }
        HGrLight handle = m->lights[index - 1];
        GrLightSetColor2(handle, colour, intensity);
        if (range != 0.0f && MdlGet32(light + kLightType) != 1)  // a directional light lights all
            GrLightSetRange(handle, 0.0f, range);
    }
}
