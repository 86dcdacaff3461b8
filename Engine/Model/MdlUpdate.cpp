/*
 * Runs the per-frame model work. ModelAdvanceTime moves the global model time, the material-set
 * clock and the cache sweep, in units of 1e-5 s. A stack of views holds the camera position and
 * the facing and upright matrices that ModelViewChanged derives. ModelUpdateAnimation takes one
 * instance through its distance limit, impostor drawing and level of detail. When flags call for
 * it, it then runs ModelAnimate, which moves sounds, fades in newly ready materials, poses, steps
 * effects and children, and appends graphics models to the render list.
 */
#include "EdError.h"
#include "GrTransform.h"
#include "Log.h"
#include "MdlAnim.h"
#include "MdlCluster.h"
#include "MdlDetail.h"
#include "MdlFrame.h"
#include "MdlImpostor.h"
#include "SndApi.h"
#include <cmath>
#include <cstring>
#include <limits>

// The frame's work on models: the global model time, the camera every
// model faces, and the update of one instance (level of detail, load
// fade-in, pose, effects, sounds, children, the render list).

namespace {

constexpr uint32_t kStatePosed = 0x2000000;
constexpr uint32_t kStateImpostor = 0x8000000;
constexpr uint32_t kStateSounds = 0x400000;
constexpr uint32_t kStateAnimated = 0x40000;
constexpr uint32_t kStateGeosetsHidden = 0x100000;
constexpr uint32_t kStateEmittersAlive = 0x10000000;
constexpr uint32_t kStateMaterialAnims = 0x80000000;
constexpr uint32_t kStateUntilDone = 0x80000;
constexpr uint32_t kCreationFullDetail = 0x10;
constexpr uint32_t kSecondReady = 0x20, kSecondFading = 0x10, kSecondEmittersHidden = 0x40,
                   kSecondGeosetsHidden = 0x80, kSecondLevels = 0x07;
constexpr uint32_t kMaxViews = 9;
// Sweep interval: 999999 units, just under 10 seconds.
constexpr int32_t kSweepUnits = 999999;
constexpr int32_t kFadeUnits = 40000;  // the load fade-in: 0.4 s

// Stack of views; TopView creates the first record on demand, so it always returns one.
Array<ModelView> s_views{2};
int32_t s_sweep = 0;
void (*s_preloadTick)() = ModelPreloadTick;

ModelView& TopView() {
    if (s_views.Empty())
        *s_views.Add(ModelView{}) = ModelView{};
    return s_views.Last();
}

// Seconds to units of 1e-5 s: 0.016 s gives 1600.
int32_t Units(float seconds) { return int32_t((long long)(seconds * 100000.0f)); }


// Without orientation, the point is scaled and moved: position (10,0,0), scale 2 and local (1,1,0)
// give (12,2,0).
void WorldPoint(const ModelInstance* m, const float local[3], float out[3]) {
    if (m->flags & kMdlOriented) {
        float r[3][4];
        ModelBuildMatrix(Vec3{m->position[0], m->position[1], m->position[2]},
                         Vec3{m->forward[0], m->forward[1], m->forward[2]}, Vec3{m->up[0], m->up[1], m->up[2]},
                         m->scale, r[0], r[1], r[2]);
        for (int i = 0; i < 3; ++i)
            out[i] = r[i][0] * local[0] + r[i][1] * local[1] + r[i][2] * local[2] + r[i][3];
    } else {
        for (int i = 0; i < 3; ++i)
            out[i] = m->position[i] + local[i] * m->scale;
    }
}

// Moves the sounds; closes those that ended, keeping the order of the rest.
void MoveSounds(ModelInstance* m, Array<ModelSound>* sounds) {
    // The index advances only when the sound is kept, since a removal shifts the next one into
    // place.
    for (uint32_t i = 0; i < sounds->Count();) {
        ModelSound& s = (*sounds)[i];
        if (!SndIsActive(s.sound)) {
            HandleCloseIfSet(s.sound);
            sounds->RemoveAt(i);
            continue;
        }
        float world[3];
        WorldPoint(m, s.local, world);
        SndSetPosition(s.sound, world);
        ++i;
    }
}

void ShowParts(HGrModel model, uint32_t first, uint32_t count, uint32_t value) {
    for (uint32_t p = first; p < first + count; ++p)
        GrModelSetPartFlag(model, p, value);
}

// Bit 16 of a geoset's head[0] marks it far.
bool FarGeoset(const ModelGeometry* g, uint32_t p) { return (g->geosets[p].head[0] >> 16) & 1; }

// Geoset parts as the level wants them: far ones only for levels 1 and 2.
void ShowGeosets(ModelInstance* m) {
    const ModelGeometry* g = m->geometry;
    const uint32_t level = m->flags2 & kSecondLevels;
    for (uint32_t p = 0; p < g->geosets.Count(); ++p)
        GrModelSetPartFlag(m->grModel, p, (level == 4 && FarGeoset(g, p)) ? 0u : 1u);
}

void AppendOwn(ModelInstance* m, Array<HGrModel>* list) {
    // The main model is listed only with nonzero alpha; the second model is listed whenever it
    // exists.
    if (m->alpha != 0 && m->grModel)
        list->Add(m->grModel);
    if (m->grModel2)
        list->Add(m->grModel2);
}

void SetTransformZero(ModelInstance* m) {
    if (m->grModel)
        GrModelSetTransform(m->grModel, 0);
    if (m->grModel2)
        GrModelSetTransform(m->grModel2, 0);
}

}  // namespace

void ModelSetPreloadTick(void (*tick)()) { s_preloadTick = tick ? tick : ModelPreloadTick; }

void ModelFaceCamera(uint32_t upright) {
    const ModelView& v = TopView();
    const float(*m)[4] = upright ? v.upright : v.facing;
    GrTransformMultiply(kGrTransformWorld, m[0], m[1], m[2]);
}

void ModelAdvanceTime(float seconds) {
    // Impostors tick with the time before this advance.
    ImpostorTick(ModelGetGlobalTime());
    const int32_t units = Units(seconds);
    // 0.5 s adds 50000 units to the global time, the sweep counter and the material-set clock.
    ModelSetGlobalTime(ModelTimeAdd(ModelGetGlobalTime(), units));
    s_preloadTick();
    s_sweep = ModelTimeAdd(s_sweep, units);
    if (s_sweep > kSweepUnits) {
        s_sweep = 0;
        ModelCacheSweep();
    }
    MdlMaterialSetAdvanceClock(uint32_t(units));
}

void ModelViewChanged(float x, float y, float z, float b, float c, float d) {
    ModelView& v = TopView();
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    // With no horizontal part, the camera looks straight up or down and the horizontal axis below
    // would have zero length, so the old matrices are kept; the position is already stored.
    if (-b == 0.0f && -c == 0.0f) {
        DebugTrace(__FILE__, __LINE__, L"ModelViewChanged: vertical camera detected, not updating view");
        return;
    }
    Vec3 D = {-b, -c, -d};
    const float len = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
    if (len != 0.0f)
        D = Vec3Scale(D, 1.0f / len);
    // (r, s) is the unit horizontal axis across the view: b=0, c=-1 gives (1, 0).
    float r = -c, s = b;
    const float len2 = std::sqrt(r * r + s * s);
    if (len2 != 0.0f) {
        r /= len2;
        s /= len2;
    }
    // Rows of 3x4 matrices with no translation; the third column is the cross product of the first
    // two, (r, s, 0) and D.
    const float facing[3][4] = {
        {r, D.x, D.z * s, 0}, {s, D.y, -(D.z * r), 0}, {0, D.z, r * D.y - s * D.x, 0}};
    // A turn about the vertical axis only, so the model stays upright.
    const float upright[3][4] = {{r, -s, 0, 0}, {s, r, 0, 0}, {0, 0, 1.0f, 0}};
    memcpy(v.facing, facing, sizeof facing);
    memcpy(v.upright, upright, sizeof upright);
}

void ModelPushView() {
    const ModelView top = TopView();
    ASSERT(s_views.Count() < kMaxViews);  // a push without its pop
    s_views.Add(top);
}

void ModelPopView() {
    // Makes sure the first record exists before the count is checked.
    TopView();
    ASSERT(s_views.Count() > 1);  // the first record is never popped
    s_views.Pop();
}

const ModelView* ModelGetView() { return &TopView(); }

void ModelChooseDetail(ModelInstance* m, uint32_t flags) {
    if (!(m->flags & kMdlBuilt))
        return;
    const ModelGeometry* g = m->geometry;
    if (!(flags & kModelUpdateKeepDetail)) {
        const ModelView& v = TopView();
        float d2 = 0;
        for (int i = 0; i < 3; ++i)
            d2 += (m->position[i] - v.position[i]) * (m->position[i] - v.position[i]);
        const float* b = m->data->bounds[0];
        const float size = std::fmax(2 * b[0], b[1] - b[2]);
        // The squared distance, scaled by 72 over the model size, picks the level: below 250000 is
        // 1, below 1562500 is 2, otherwise 4. A distance of 100 (d2 = 10000) with size 2 gives
        // 360000, so level 2.
        const float scaled = d2 * 72.0f / size;
        uint32_t level = scaled < 250000.0f ? 1 : scaled < 1562500.0f ? 2 : 4;
        // Full detail, set globally or by creation flag, forces level 1.
        if (ModelIsFullDetail() || (m->flags & kCreationFullDetail))
            level = 1;
        if (level != (m->flags2 & kSecondLevels)) {
            m->flags2 = (m->flags2 & ~kSecondLevels) | level;
            if (!(m->flags2 & kSecondGeosetsHidden))
                ShowGeosets(m);
            const Array<HGrGeoset>& geosets = g->levelGeosets[level == 1 ? 0 : level == 2 ? 1 : 2];
            // The level's geosets replace the current ones only when there is one non-null handle
            // for each geoset; otherwise the model keeps what it has.
            bool complete = geosets.Count() == g->geosets.Count() && geosets.Count() > 0;
            for (HGrGeoset s : geosets)
                complete = complete && s;
            if (complete)
                GrModelSetGeometry(m->grModel, geosets.Count(), geosets.Data());
            // Marked dirty so ModelAnimate runs on it.
            m->flags |= kMdlDirty;
        }
    }
    // Geosets stay hidden while the instance's state bit is set.
    const uint32_t hide = flags | ((m->flags & kStateGeosetsHidden) ? kModelUpdateHideGeosets : 0u);
    const MdlPartCounts parts = MdlGetPartCounts(g);
    if (hide & kModelUpdateHideEmitters) {
        ShowParts(m->grModel, parts.geosets, parts.emitters, 0);
        m->flags2 |= kSecondEmittersHidden;
    } else if (m->flags2 & kSecondEmittersHidden) {
        ShowParts(m->grModel, parts.geosets, parts.emitters, 1);
        m->flags2 &= ~kSecondEmittersHidden;
    }
    if (hide & kModelUpdateHideGeosets) {
        ShowParts(m->grModel, 0, parts.geosets, 0);
        m->flags2 |= kSecondGeosetsHidden;
        return;
    }
    if (m->flags2 & kSecondGeosetsHidden) {
        // Shown as the level wants them: far geosets stay hidden at level 4.
        ShowGeosets(m);
        m->flags2 &= ~kSecondGeosetsHidden;
    }
}

uint32_t ModelAnimate(ModelInstance* m, int32_t units, Array<HGrModel>* list, uint32_t flags) {
    // Sounds move only while the bit is set; it is cleared, and set again only if any sound
    // survives.
    if (m->flags & kStateSounds) {
        m->flags &= ~kStateSounds;
        MoveSounds(m, &m->sounds);
        MoveSounds(m, &m->ambientSounds);
        if (!m->sounds.Empty() || !m->ambientSounds.Empty())
            m->flags |= kStateSounds;
    }
    // Unbuilt models, or ones neither dirty nor animated, are listed with a zero transform and not
    // posed.
    if (!(m->flags & kMdlBuilt) || !(m->flags & (kMdlDirty | kStateAnimated))) {
        if (list) {
            SetTransformZero(m);
            AppendOwn(m, list);
        }
        return m->flags;
    }
    // Dirty is cleared only by a pass that renders; a pass without a list leaves it for the next
    // one.
    if (list)
        m->flags &= ~kMdlDirty;
    const float w = ModelAdvanceSequences(m, units);
    if ((m->flags & kStateUntilDone) && !(m->flags & kMdlDirty)) {
        if (ModelStopEmittersOf(m, 1) == 0.0f)
            return m->flags;  // the parent unlinks it
        m->flags |= kMdlDirty;
    }
    if (!list)
        return m->flags;

    const int32_t now = ModelGetGlobalTime();
    if (!(m->flags2 & kSecondReady)) {
        if (MdlMaterialsReady(m)) {
            m->flags2 |= kSecondReady;
            m->readyTime = now;
        } else {
            // Asked again next frame: a model left clean would never be.
            m->flags2 |= kSecondFading;
            m->flags |= kMdlDirty;
        }
        m->flags |= 0x20;
    }
    // The ready bit says readyTime was taken: a time of 0 is as good as any.
    if ((m->flags2 & kSecondReady) && (m->flags2 & kSecondFading)) {
        // The fade scales target alpha by since / 40000: target 255 and 20000 units since ready
        // gives 127.
        double g = m->targetAlpha / 255.0;
        const int32_t since = ModelTimeAdd(now, -m->readyTime);
        if (since < kFadeUnits)
            g *= double(since) * 0.000025;
        else
            m->flags2 &= ~kSecondFading;
        ModelMarkAlpha(m, uint32_t((long long)(g * 255.0)), 1);
    } else if (m->alpha != m->targetAlpha && (!m->impostor || ImpostorGetBlend(m->impostor) == -1)) {
        ModelMarkAlpha(m, m->targetAlpha, 1);
    }
    // Models are listed only once their materials are ready.
    if (!(flags & kModelUpdateNoAppend) && (m->flags2 & kSecondReady))
        AppendOwn(m, list);

    ModelPose(m, w);
    m->flags |= kStatePosed;
    ModelApplyColours(m);
    if (m->flags & kStateMaterialAnims)
        ModelApplyMaterialAnims(m);
    ModelApplyVisibility(m);
    uint32_t alive = 0;
    ModelStepEmitters(m, units, &alive);
    m->flags = alive ? (m->flags | kStateEmittersAlive) : (m->flags & ~kStateEmittersAlive);
    // Back to seconds for the cloth, lightning and streak steps.
    const float step = float(units) * 0.00001f;
    ModelStepCloth(m, step, !(flags & kModelUpdateKeepDetail));
    ModelStepLightning(m, step);
    ModelStepStreaks(m, step);
    ModelApplyLightTracks(m);
    ModelUpdateChildren(m, units, list, flags);
    return m->flags;
}

void ModelSetDistanceLimit(HModel model, float distance) {
    ModelInstance* m = ModelFromHandle(model);
    // Callers derive the limit from content (view ranges of maps and model
    // files): a value that is no distance keeps the one set before.
    if (!(distance >= 0)) {
        LogPrintfA(2, "ModelSetDistanceLimit(): '%S' refused distance %f", m->name.Empty() ? L"" : m->name.Data(),
                   double(distance));
        return;
    }
    m->distanceLimit = distance;
}

static bool BeyondDistanceLimit(const ModelInstance* m) {
    // An infinite limit skips the distance test; otherwise squared distances are compared.
    if (m->distanceLimit == std::numeric_limits<float>::infinity())
        return false;
    const ModelView& v = TopView();
    float d2 = 0;
    for (int i = 0; i < 3; ++i)
        d2 += (m->position[i] - v.position[i]) * (m->position[i] - v.position[i]);
    return d2 > m->distanceLimit * m->distanceLimit;
}

uint32_t ModelUpdateAnimation(HModel model, Array<HGrModel>* list, float seconds, uint32_t flags) {
    ModelInstance* m = ModelFromHandle(model);
    if (BeyondDistanceLimit(m))
        return m->flags;
    const int32_t units = Units(seconds);
    if ((m->flags & kStateImpostor) && ImpostorsEnabled()) {
        if (ModelNoImpostorsActive()) {
            if (m->alpha != m->targetAlpha)
                ModelMarkAlpha(m, m->targetAlpha, 1);
        } else {
            const ModelView& v = TopView();
            float dx = m->position[0] - v.position[0], dy = m->position[1] - v.position[1];
            // dx, dy become the unit horizontal direction from camera to model, used to turn the
            // impostor quad.
            const float inv = MathRsqrtEstimate(dx * dx + dy * dy);
            dx *= inv;
            dy *= inv;
            uint32_t used = 0;
            const uint32_t r = ImpostorUpdate(m->impostor, Vec3{v.position[0], v.position[1], v.position[2]},
                                              m->impostorDistSq, ModelGetGlobalTime(), flags, &used);
            const int32_t blend = ImpostorGetBlend(m->impostor);
            // An impostor in use with blend 0 leaves the full model drawn at its target alpha.
            if (used && blend == 0) {
                if (m->alpha != m->targetAlpha)
                    ModelMarkAlpha(m, m->targetAlpha, 1);
            } else if (r && ((m->flags2 & kSecondReady) || MdlMaterialsReady(m))) {
                if (!list)
                    return r;
                HGrModel quad = ImpostorGetQuad(m->impostor);
                ASSERT(quad);
                list->Add(quad);
                ImpostorPlaceQuad(m->impostor, v.facing, Vec2{dx, dy}, m->scale);
                if (flags & kModelUpdateImpostorOnly)
                    return r;
                uint32_t takenOver = 0;
                // The impostor may take the whole alpha, leaving the model out of this frame;
                // otherwise the model gets what is left.
                const uint32_t left = ImpostorSetAlpha(m->impostor, m->targetAlpha, &takenOver);
                if (takenOver)
                    return r;
                ModelMarkAlpha(m, left, 1);
            }
        }
    }
    ModelChooseDetail(m, flags);
    if (m->flags >= kMdlDirty) {
        if (!list)
            return ModelAnimate(m, units, list, flags);
        // The world transform is reset for ModelLoadWorld and restored afterwards, so the caller's
        // transform survives.
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        ModelLoadWorld(m);
        SetTransformZero(m);
        const uint32_t state = ModelAnimate(m, units, list, flags);
        GrTransformPop(kGrTransformWorld, 1);
        return state;
    }
    if (list)
        ModelAppendStatic(m, list);
    return m->flags;
}

void ModelSetSoundParam(HModel model, uint32_t key, uint32_t value) {
    ModelInstance* m = ModelFromHandle(model);
    Array<ModelSoundParam>& params = m->soundParams;
    // Parameters are kept sorted by key, and this is a lower-bound search. With keys 2, 5, 9, a
    // new key 6 stops at index 2 and is inserted before 9.
    uint32_t lo = 0, hi = params.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (params[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < params.Count() && params[lo].key == key) {
        // An unchanged value sends no events.
        if (params[lo].value == value)
            return;
        params[lo].value = value;
    } else {
        params.Insert(lo, ModelSoundParam{key, value});
    }
    // Every playing sound, ordinary and ambient, gets the new value.
    for (ModelSound& s : m->sounds)
        SndScriptEvent(s.sound, key, int32_t(value));
    for (ModelSound& s : m->ambientSounds)
        SndScriptEvent(s.sound, key, int32_t(value));
}
