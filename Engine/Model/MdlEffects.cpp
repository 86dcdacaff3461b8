/*
 * Sets per-frame effect state on a ModelInstance from the tracks of the playing sequence's data,
 * which MainSource picks. Visibility switches run action lists through ApplyList and ApplyAction,
 * which write the part flags, lights, emitter active bits and link-location visibility that
 * ModelStepEmitters then reads to enable each shape. Cloth steps use the wind kept by
 * ModelSetWind.
 */
#include "EdError.h"
#include "GrCloth.h"
#include "GrCloud.h"
#include "MdlAnim.h"
#include "MdlChunkLocal.h"
#include "MdlFrame.h"
#include <cmath>

// Part colours, visibility tracks, emitters and cloth: four of the effects
// an update runs after the pose (MdlEffectSteps.cpp has the others). Every
// record index they use was checked when the model was read or built, so
// these steps trust them; what they cannot trust (a part past the graphics
// model) is skipped.

namespace {

// ModelApplyColours runs only while either bit is set; each pass clears the stale bit and keeps
// the tracks bit, so track colours are resampled every pass.
constexpr uint32_t kStateColoursStale = 0x20000000;
constexpr uint32_t kStateColourTracks = 0x40000000;
constexpr uint32_t kCreationTint = 0x1000;
constexpr uint32_t kMaterialMainTime = 0x04;
constexpr int32_t kEmitterStepUnits = 500;  // emitters are simulated at most every 5 ms
// kSecondLevels masks a level from 0 to 7 in flags2; kSecondFar keeps whether the last cloth step
// saw a far level (2 or 4).
constexpr uint32_t kSecondFar = 0x08, kSecondLevels = 0x07;
// Cloth piece head (bytes).
constexpr uint32_t kClothCoefficient = 13;  // f32
constexpr uint32_t kClothIterations = 17;   // u8, 1 to 31
constexpr uint32_t kClothMaxIterations = 31;

Vec3 s_wind = {0, 0, 0};

// Emitter records (88 bytes) and their shapes (80 bytes) in the geometry.
constexpr uint32_t kEmitterSize = 88, kShapeSize = 80, kShapeLocationByte = 16;
constexpr uint32_t kNoLocation = 0xFFFFFFFF;

// Shape records follow all the emitter records, so the location byte of shape s sits at 88 *
// emitterCount + 80 * s + 16: with 2 emitters, shape 1 reads byte 272.
uint32_t ShapeLocation(const ModelGeometry* g, uint32_t shape) {
    return g->emitterBytes.Data()[kEmitterSize * g->emitterCount + kShapeSize * shape + kShapeLocationByte];
}

uint8_t Byte(float v) {
    const float x = v * 255.0f;
    return x <= 0 ? 0 : x >= 255 ? 255 : uint8_t(x);
}

// The playing sequence's data comes through ModelSequenceSource; the instance's own data is used
// when the main slot's row is negative or past the table.
const ModelData* MainSource(const ModelInstance* m) {
    const int32_t row = m->mainSlot.sequence;
    if (row < 0 || uint32_t(row) >= m->data->sequences.Count())
        return m->data;
    return ModelSequenceSource(m, m->data->sequences[uint32_t(row)]);
}

// Indices run through materialsA, then materialsB: with 3 A entries, material 5 reads
// materialsB[2]. Past both tables, flags and track stay 0, and track 0 means no colour track.
void MaterialTrack(const ModelGeometry* g, uint32_t material, uint32_t* flags, uint32_t* track) {
    *flags = 0;
    *track = 0;
    if (material < g->materialsA.Count()) {
        *flags = g->materialsA[material].second;
        *track = g->materialsA[material].animIndex;
    } else if (material - g->materialsA.Count() < g->materialsB.Count()) {
        *flags = g->materialsB[material - g->materialsA.Count()].second;
        *track = g->materialsB[material - g->materialsA.Count()].animIndex;
    }
}

// Each index is checked against what the instance holds, and an out-of-range one is skipped; types
// 0 and 5 act alike.
void ApplyAction(ModelInstance* m, uint32_t type, uint32_t index, uint32_t value) {
    const MdlPartCounts parts = MdlGetPartCounts(m->geometry);
    switch (type) {
    case 0:
    case 5:
        if (index < parts.geosets) {
            GrModelSetPartFlag(m->grModel, index, value);
            if ((m->flags & 0x400) && m->grModel2)
                GrModelSetPartFlag(m->grModel2, index, value);
        }
        break;
    case 1:
        if (index < m->lights.Count()) {
            if (value)
                GrLightEnable(m->lights[index]);
            else
                GrLightDisable(m->lights[index]);
        }
        break;
    case 2:
        if (index < m->emitters.Count())
            m->emitters[index].active = value;
        break;
    case 3:
        if (index < m->linkLocations.Count())
            m->linkLocations[index].visible = value;
        break;
    case 4:
        if (index < parts.cloths) {
            // Parts run geosets, then emitters, then cloths: with 4 geosets and 2 emitters, cloth
            // 1 is part 7.
            const uint32_t part = parts.geosets + parts.emitters + index;
            GrModelSetPartFlag(m->grModel, part, value);
            if ((m->flags & 0x400) && m->grModel2)
                GrModelSetPartFlag(m->grModel2, part, value);
        }
        break;
    default:
        break;  // refused by the reader
    }
}

void ApplyList(ModelInstance* m, uint32_t list, uint32_t value) {
    const ModelGeometry* g = m->geometry;
    if (list >= g->visibility.Count())
        return;
    const uint8_t* p = g->visibility[list];
    const uint32_t n = MdlGet32(p);
    for (uint32_t k = 0; k < n; ++k)
        ApplyAction(m, MdlGet32(p + 4 + 8 * k), MdlGet32(p + 8 + 8 * k), value);
}

}  // namespace

void ModelSetWind(Vec3 wind) { s_wind = wind; }
Vec3 ModelGetWind() { return s_wind; }

void ModelApplyColours(ModelInstance* m) {
    if (m->flags & kCreationTint)
        return;
    if (!(m->flags & (kStateColoursStale | kStateColourTracks)))
        return;
    const bool stale = (m->flags & kStateColoursStale) != 0;
    m->flags &= ~kStateColoursStale;
    const float* c = m->params[3];
    // Red, green and blue go to bits 16, 8 and 0, and alpha goes to bit 24: params[3] = {1, 0.5,
    // 0} with alpha 200 gives 0xC8FF7F00.
    const uint32_t base = uint32_t(Byte(c[2])) | uint32_t(Byte(c[1])) << 8 | uint32_t(Byte(c[0])) << 16 |
                          (m->alpha & 0xFF) << 24;
    const float alphaScale = float(m->alpha) * (1.0f / 255.0f);
    const ModelData* source = MainSource(m);
    const ModelGeometry* g = m->geometry;
    const MdlPartCounts parts = MdlGetPartCounts(g);
    for (uint32_t p = 0; p < parts.Total(); ++p) {
        const bool effect = p >= parts.geosets && (p < parts.geosets + parts.emitters ||
                                                  p >= parts.geosets + parts.emitters + parts.cloths);
        if (p >= parts.geosets + parts.emitters + parts.cloths + parts.bolts)
            break;  // streak parts carry their own colours
        uint32_t flags, track;
        MaterialTrack(g, MdlPartMaterial(g, p), &flags, &track);
        // A part whose material has a colour track is resampled on every pass, unless it is an
        // emitter or bolt part whose material has flag 1; other parts take the base tint only when
        // it is stale.
        if (track && !(effect && (flags & 1))) {
            uint32_t colour;
            // A track past the table, or one without keys, gives white at the instance's alpha.
            if (track <= source->colours.Count() && MdlGet32(source->colours[track - 1] + 4)) {
                const uint8_t* t = source->colours[track - 1];
                const uint32_t n = MdlGet32(t + 4);
                const int32_t time = ModelTrackTime(t + 8, n, (flags & kMaterialMainTime) != 0, m->mainSlot.time);
                ModelColour out;
                ModelTrackSample(t + 8, n, time, &out, alphaScale);
                colour = uint32_t(out.b[0]) | uint32_t(out.b[1]) << 8 | uint32_t(out.b[2]) << 16 |
                         uint32_t(out.b[3]) << 24;
            } else {
                colour = 0x00FFFFFFu | uint32_t(uint8_t(255.0f * alphaScale)) << 24;
            }
            GrModelSetPartColor(m->grModel, p, colour);
        } else if (stale) {
            GrModelSetPartColor(m->grModel, p, base);
        }
    }
}

void ModelApplyVisibility(ModelInstance* m) {
    const ModelData* source = MainSource(m);
    // Each followed track owns one bit of visibleTracks, so only 32 fit; masking the group to 0–31
    // keeps it naming one of those bits.
    const uint32_t tracks = source->visibility.Count() < 32 ? source->visibility.Count() : 32;
    for (uint32_t i = 0; i < tracks; ++i) {
        const uint8_t* t = source->visibility[i];
        const uint32_t group = MdlGet32(t) & 31;
        const uint32_t n = MdlGet32(t + 4);
        const uint32_t fallback = MdlGet32(t + 8);
        uint32_t state = fallback;
        if (n >= 2) {
            // The last switch at or before the time; before the second the
            // track is in its first state.
            uint32_t last = 0;
            // Keys 1 onward hold switch times: with times 100 and 200, time 150 gives last 1 and
            // state 1, while time 250 or time 50 gives state 0.
            for (uint32_t k = 1; k < n; ++k)
                if (int32_t(MdlGet32(t + 12 + 4 * k)) <= m->mainSlot.time)
                    last = k;
            state = last & 1;
        }
        const uint32_t bit = 1u << i;
        // A track depends on the track of its group being on; a track that
        // is its own group would otherwise lock itself off for good once
        // it was switched off.
        const bool groupOff = group != i && !(m->visibleTracks & (1u << group));
        // A track is on when its state differs from its fallback and its group is on; a group with
        // a higher index is read as the last pass left it. The list runs only on a change.
        if (groupOff || state == fallback) {
            if (m->visibleTracks & bit) {
                m->visibleTracks &= ~bit;
                ApplyList(m, i, 0);
            }
        } else if (!(m->visibleTracks & bit)) {
            m->visibleTracks |= bit;
            ApplyList(m, i, 1);
        }
    }
}

// Below 500 gathered units nothing is simulated and the emitters count as alive; at or above 500,
// the whole sum runs as one step.
float ModelStepEmitters(ModelInstance* m, int32_t units, uint32_t* alive) {
    m->emitAccum = ModelTimeAdd(m->emitAccum, units);
    if (m->emitAccum < kEmitterStepUnits) {
        *alive = 1;
        return 0.0f;
    }
    // One unit is 10 microseconds: 730 units make a 0.0073-second step.
    const float seconds = float(m->emitAccum) * 0.00001f;
    m->emitAccum = 0;
    *alive = 0;
    const ModelGeometry* g = m->geometry;
    Array<uint32_t> enable;
    // shape counts across all emitters because their shape records lie back to back in emitter
    // order; each emitter's count is the u32 at byte 80 of its record.
    uint32_t shape = 0;
    for (uint32_t e = 0; e < m->emitters.Count(); ++e) {
        uint32_t shapes = 0;
        if (e < g->emitterCount)
            shapes = MdlGet32(g->emitterBytes.Data() + kEmitterSize * e + 80);
        enable.Make(shapes);
        for (uint32_t k = 0; k < shapes; ++k, ++shape) {
            // A shape hangs on the link location its key byte names.
            const uint32_t location = shape < g->shapeCount ? ShapeLocation(g, shape) : kNoLocation;
            const bool shown = location >= m->linkLocations.Count() || m->linkLocations[location].visible;
            enable[k] = (m->emitters[e].active && shown) ? 1u : 0u;
        }
        if (GrCloudUpdate(m->emitters[e].cloud, 0, seconds, shapes, enable.Data()))
            *alive = 1;
    }
    return seconds;
}

// Wind is divided by k, and 980 * k is added on z: wind {10, 0, 0} with k 2 gives {5, 0, 1960}.
Vec3 ModelClothAcceleration(Vec3 wind, float k) { return {wind.x / k, wind.y / k, wind.z / k + 980.0f * k}; }

void ModelStepCloth(ModelInstance* m, float seconds, uint32_t allowFarSwitch) {
    const ModelGeometry* g = m->geometry;
    if (m->cloths.Empty() || m->cloths.Count() != g->cloth.Count())
        return;
    // Levels 2 and 4 count as far; when allowFarSwitch is nonzero, GrClothSetDetail is called only
    // where this differs from the far bit left by the last step.
    const uint32_t level = m->flags2 & kSecondLevels;
    const bool farLevel = level == 2 || level == 4;
    const MdlPartCounts parts = MdlGetPartCounts(g);
    for (uint32_t i = 0; i < m->cloths.Count(); ++i) {
        const uint8_t* piece = g->cloth[i];
        const uint32_t iterations = piece[kClothIterations];
        const float k = MdlGetF32(piece + kClothCoefficient);
        if (iterations < 1 || iterations > kClothMaxIterations || k == 0.0f || !std::isfinite(k))
            continue;  // refused by the reader
        if (allowFarSwitch && farLevel != ((m->flags2 & kSecondFar) != 0))
            GrClothSetDetail(m->cloths[i], farLevel ? 1 : 0);
        GrClothStep(m->cloths[i], iterations, seconds, m->grModel, parts.geosets + parts.emitters + i,
                    ModelClothAcceleration(s_wind, k), k);
    }
    m->flags2 = farLevel ? (m->flags2 | kSecondFar) : (m->flags2 & ~kSecondFar);
}

// Recurses into every model hung on the link locations and returns the largest value any
// GrCloudStopEmitters gave; children get hide 0, so flag 0x100000 is set only on the top instance.
float ModelStopEmittersOf(ModelInstance* m, uint32_t hide) {
    if (hide)
        m->flags |= 0x100000;
    float longest = 0.0f;
    for (ModelEmitter& e : m->emitters)
        longest = std::fmax(longest, GrCloudStopEmitters(e.cloud));
    for (ModelLinkLocation& l : m->linkLocations) {
        if (!l.children)
            continue;
        for (HHandle child : *l.children)
            longest = std::fmax(longest, ModelStopEmittersOf(ModelFromHandle(child), 0));
    }
    return longest;
}

float ModelStopEmitters(HModel model, uint32_t hide) { return ModelStopEmittersOf(ModelFromHandle(model), hide); }
