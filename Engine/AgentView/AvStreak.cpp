/*
 * Each CStreak keeps a CPU copy of its ribbon: six vertices per slot, a live flag per slot and a
 * stack of freed slots that new segments reuse. Once a frame, AvStreakDrawAll walks the running
 * list. For each streak, Advance fades every live slot and emits the segments now due, Upload
 * copies all slots into the dynamic vertex set, and the graphics model is handed to the caller. A
 * streak that Advance reports done goes through Finish, which unlinks it and drops the list's
 * reference. AvStreakPlugIn wires the draw and shutdown steps and fills the attack and projectile
 * hooks.
 */
#include "AvStreak.h"
#include "AvApi.h"
#include "AvChar.h"
#include "AvGhost.h"
#include "AvProj.h"
#include "AvUtil.h"
#include "ConstEffect.h"
#include "EdError.h"
#include "GrBuild.h"
#include "GrDyn.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "List.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kVertexFormat = 265;  // position, colour, one texture set
constexpr uint32_t kTypes = kConstStreakCount;
constexpr float kHueStep = 0.06283186f;

class CStreak final : public CRefObject {
public:
    // Closes each handle taken at creation, skipping any left null.
    ~CStreak() override {
        HandleCloseIfSet(source);
        HandleCloseIfSet(grModel);
        HandleCloseIfSet(vertexSet);
        HandleCloseIfSet(material);
        HandleCloseIfSet(texture);
    }

    // Seconds since creation, summed from each frame's elapsed time; rate times this gives the
    // number of segments due.
    float time = 0;
    const ConstStreak::CStreak* type = nullptr;
    // The alpha given to the new edge of each segment: the type's starting alpha.
    uint8_t alpha = 0;
    // Segments per second: the type's segment count over the duration.
    float rate = 0;
    HHandle vertexSet = nullptr;
    // Alpha units lost per second, so a full-alpha segment fades out over the type's fade seconds.
    float fadeRate = 0;
    float fadeTime = 0;
    HGrModel grModel = nullptr;
    HHandle material = nullptr;
    HGrTexture texture = nullptr;
    // The sample before the last and the last sample of both link points. Both pairs start at the
    // creation points, and the curve runs through them.
    Vec3 twoBack[2]{};
    Vec3 previous[2]{};
    // The slot of the newest segment, whose far edge the next segment starts from; -1 before the
    // first segment and once it has faded.
    int32_t lastSegment = -1;
    // The bounds start inverted so the first Extend sets them. They only grow, so faded segments
    // still count in the bounds.
    Vec3 boundsMin{INFINITY, INFINITY, INFINITY};
    Vec3 boundsMax{-INFINITY, -INFINITY, -INFINITY};
    uint32_t emitted = 0;
    HModel source = nullptr;
    ListLink link;
    Array<AvStreakVertex> vertices{96};  // six per slot
    Array<uint8_t> live{16};             // per slot: its segment has not faded
    Array<uint32_t> freeSlots{16};       // the last freed first
    // Cleared by Finish, so a handle that outlives the list's reference can tell that the streak
    // ended.
    bool running = true;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The running list links through this member; offsetof on a class with virtual members draws the
// warning silenced here.
constexpr int32_t kStreakLink = int32_t(offsetof(CStreak, link));
#pragma GCC diagnostic pop

// Every streak on this list holds one reference, taken in AvStreakCreate and released by Finish.
List s_running{kStreakLink};

CStreak* Of(HStreak h) {
    ASSERT(h);
    return static_cast<CStreak*>(HandleGetObject(h, 0));
}

uint8_t AlphaOf(const AvStreakVertex& v) { return uint8_t(v.colour >> 24); }
// Clamps the alpha to 0-255 and sets the colour to white: -5 gives alpha 0, and 300 gives 255.
uint32_t WithAlpha(int32_t alpha) { return uint32_t(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFF; }

void Extend(CStreak* s, Vec3 p) {
    s->boundsMin = {std::min(s->boundsMin.x, p.x), std::min(s->boundsMin.y, p.y), std::min(s->boundsMin.z, p.z)};
    s->boundsMax = {std::max(s->boundsMax.x, p.x), std::max(s->boundsMax.y, p.y), std::max(s->boundsMax.z, p.z)};
}

// The point at fraction t of the curve through the two samples before and
// the new one (t = 1 is the new point itself).
Vec3 Curve(Vec3 p0, Vec3 p1, Vec3 p2, float t) {
    // The weights sum to 1 for every t. At t = 0 the curve gives p1, and the formula at t = 1
    // gives p0, which the early return hands back exactly. At t = 0.5 the weights are 0.40625,
    // 0.6875 and -0.09375.
    if (t >= 1)
        return p0;
    const float t2 = t * t, t3 = t2 * t;
    const float w0 = 0.5f * t + 0.75f * t2 - 0.25f * t3;
    const float w1 = 1 - 1.5f * t2 + 0.5f * t3;
    const float w2 = 0.75f * t2 - 0.25f * t3 - 0.5f * t;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y, w0 * p0.z + w1 * p1.z + w2 * p2.z};
}

uint32_t TakeSlot(CStreak* s) {
    if (!s->freeSlots.Empty())
        return s->freeSlots.Pop();
    // With no free slot, a slot is appended with a live flag and six vertices. Slots are never
    // removed, so the slot count only grows.
    const uint32_t slot = s->live.Count();
    s->live.Add(0);
    s->vertices.Grow(6);
    return slot;
}

// One segment at fraction t, from the last segment's new edge (or the
// previous sample at full alpha) to the curve's point.
void Emit(CStreak* s, const Vec3 now[2], float t) {
    Vec3 from[2] = {s->previous[0], s->previous[1]};
    int32_t fromAlpha[2] = {s->alpha, s->alpha};
    // Continuing from the newest segment's far edge, at whatever alpha it has faded to, leaves no
    // gap between consecutive segments.
    if (s->lastSegment >= 0) {
        const AvStreakVertex* last = &s->vertices[uint32_t(s->lastSegment) * 6];
        // The new edge: point 0 at vertex 2, point 1 at vertex 5.
        from[0] = {last[2].x, last[2].y, last[2].z};
        from[1] = {last[5].x, last[5].y, last[5].z};
        fromAlpha[0] = AlphaOf(last[2]);
        fromAlpha[1] = AlphaOf(last[5]);
    }
    Vec3 to[2];
    int32_t toAlpha[2];
    for (uint32_t e = 0; e < 2; ++e) {
        to[e] = Curve(now[e], s->previous[e], s->twoBack[e], t);
        // The alpha rises linearly from the start edge to the streak's alpha: from 150 towards 200
        // at t = 0.5 gives 175.
        toAlpha[e] = int32_t(std::lround(t * float(s->alpha - fromAlpha[e]) + float(fromAlpha[e])));
        Extend(s, to[e]);
    }
    // u advances 0.1 per emitted segment along the ribbon; v is 1 on point 0's edge and 0 on point
    // 1's edge.
    const float u0 = 0.1f * float(s->emitted), u1 = u0 + 0.1f;
    // The start edge was copied out of last before this call, because TakeSlot may grow vertices;
    // v is taken only afterwards.
    const uint32_t slot = TakeSlot(s);
    AvStreakVertex* v = &s->vertices[slot * 6];
    const auto vertex = [](Vec3 p, int32_t alpha, float u, float vv) {
        return AvStreakVertex{p.x, p.y, p.z, WithAlpha(alpha), u, vv};
    };
    // (previous 1, previous 0, new 0) and (previous 1, new 0, new 1).
    v[0] = vertex(from[1], fromAlpha[1], u0, 0);
    v[1] = vertex(from[0], fromAlpha[0], u0, 1);
    v[2] = vertex(to[0], toAlpha[0], u1, 1);
    v[3] = vertex(from[1], fromAlpha[1], u0, 0);
    v[4] = vertex(to[0], toAlpha[0], u1, 1);
    v[5] = vertex(to[1], toAlpha[1], u1, 0);
    s->live[slot] = 1;
    s->lastSegment = int32_t(slot);
    ++s->emitted;
}

// False once the streak is done.
bool Advance(CStreak* s, float e) {
    // done stays true only if no slot is still visible, something has already been emitted, and
    // nothing is due this frame.
    bool done = true;
    // The alpha lost this frame, rounded: 0.016 s at 510 per second takes 8, and a step below half
    // a unit takes nothing.
    const int32_t drop = int32_t(std::lround(e * s->fadeRate));
    for (uint32_t slot = 0; slot < s->live.Count(); ++slot) {
        if (!s->live[slot])
            continue;
        AvStreakVertex* v = &s->vertices[slot * 6];
        for (uint32_t i = 0; i < 6; ++i)
            v[i].colour = WithAlpha(int32_t(AlphaOf(v[i])) - drop);
        // A slot is freed once both vertices of its new edge reach 0, and it goes onto the free
        // stack for reuse.
        if (AlphaOf(v[2]) == 0 && AlphaOf(v[5]) == 0) {
            s->live[slot] = 0;
            s->freeSlots.Add(slot);
            // With the newest segment gone, the next segment starts from the previous sample at
            // full alpha.
            if (s->lastSegment == int32_t(slot))
                s->lastSegment = -1;
        } else {
            done = false;
        }
    }
    // Before the first segment there are no slots, yet the streak is not done.
    if (s->emitted == 0)
        done = false;
    ASSERT(e >= 0 && s->rate >= 0);
    s->time += e;
    // Segments due so far, capped at the type's count: 24 per second after 0.1 s gives 2.4,
    // floored to 2.
    const uint32_t target = uint32_t(std::floor(std::min(s->rate * s->time, float(s->type->segments))));
    if (s->emitted < target) {
        Vec3 now[2];
        // A model that no longer has the points, or hides them, ends it.
        if (!AvUtilGetLinkPoints(s->source, kAvStreakLinkKey, 2, now) || std::isinf(now[1].x))
            return false;
        // Emitting keeps the streak alive this frame even if every older slot has faded.
        done = false;
        if (s->emitted == 0) {
            Extend(s, now[0]);
            Extend(s, now[1]);
        }
        // The frame's due segments split the curve from the previous sample to now evenly: k = 3
        // emits at t = 1/3, 2/3 and 1.
        const uint32_t k = target - s->emitted;
        for (uint32_t i = 1; i <= k; ++i)
            Emit(s, now, float(i) / float(k));
        // The samples shift only after the segments are emitted, since Emit reads previous and
        // twoBack.
        s->twoBack[0] = s->previous[0];
        s->twoBack[1] = s->previous[1];
        s->previous[0] = now[0];
        s->previous[1] = now[1];
    }
    return !done;
}

// Copies every slot, free ones included, and draws them as a plain triangle list with indices 0 to
// n-1; faded slots are drawn at alpha 0.
void Upload(CStreak* s) {
    const uint32_t n = s->vertices.Count();
    if (!n)
        return;
    void* out = GrDynasetLockVertices(s->vertexSet, n);
    memcpy(out, s->vertices.Data(), n * sizeof(AvStreakVertex));
    GrDynasetUnlockVertices(s->vertexSet, s->boundsMin, s->boundsMax);
    uint16_t* indices = GrDynasetLockIndices(s->vertexSet, n);
    for (uint32_t i = 0; i < n; ++i)
        indices[i] = uint16_t(i);
    GrDynasetUnlockIndices(s->vertexSet);
}

// running is cleared before the release, because s may be gone after Release when no handle holds
// it.
void Finish(CStreak* s) {
    s->running = false;
    ListUnlinkElement(&s_running, s);
    s->Release();
}

}  // namespace

HStreak AvStreakCreate(uint32_t type, HModel model, float duration, uint32_t flags) {
    ASSERT(type < kTypes && duration < 60);
    const ConstStreak::CStreak* row = ConstStreakGet(type);
    Vec3 points[2];
    if (!model || !(duration > 0) || !row->segments || !(row->fadeSeconds > 0) ||
        !AvUtilGetLinkPoints(model, kAvStreakLinkKey, 2, points) || std::isinf(points[1].x))
        return nullptr;
    auto* s = new CStreak;
    ListLinkConstruct(&s->link, kStreakLink);
    s->type = row;
    s->alpha = row->alpha;
    s->rate = float(row->segments) / duration;
    s->fadeTime = row->fadeSeconds;
    s->fadeRate = float(row->alpha) / row->fadeSeconds;
    // The streak keeps its own model handle, closed by the destructor, so the caller may close
    // theirs.
    s->source = HandleDuplicate(model);
    s->twoBack[0] = s->previous[0] = points[0];
    s->twoBack[1] = s->previous[1] = points[1];
    if (row->textureFileId) {
        wchar_t name[260];
        AvModelFileName(row->textureFileId, name);
        s->texture = GrTextureLoad(name, 64);
    } else {
        s->texture = GrBuildSolidTexture(0xFFC04040u, 64);
    }
    const auto shift = [](uint8_t b) { return float(int8_t(b)); };
    // Hue bytes from 128 up count as signed and are shifted up by 100: 200 becomes -56 + 100 = 44
    // steps, while 10 stays 10.
    const float hue = float(row->hue >= 128 ? int32_t(int8_t(row->hue)) + 100 : row->hue) * kHueStep;
    // The saturation and value bytes are signed percentages: 20 scales by 1.2, and 236 (that is,
    // -20) scales by 0.8.
    GrTextureAdjustColor(s->texture, 0.0f, 1.0f, hue, 1 + shift(row->saturation) * 0.01f,
                         1 + shift(row->value) * 0.01f);
    const uint32_t op = 7, stageFlags = 66;
    s->material = GrMaterialCreate(1, &s->texture, &op, &stageFlags, nullptr, nullptr, 194, 0);
    s->vertexSet = GrDynasetCreate(kVertexFormat, 0);
    HHandle geometry = s->vertexSet;
    HHandle material = s->material;
    s->grModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrModelSetLayer(s->grModel, 2);
    s->AddRef();  // the running list's
    ListInsert(&s_running, s, kListBefore, nullptr);
    // When unowned, only the running list's reference keeps the streak alive, and AvStreakDrawAll
    // ends it.
    if (flags & kAvStreakUnowned)
        return nullptr;
    return HandleCreate(s, "HStreak", 0, nullptr, nullptr);
}

bool AvStreakDrawAll(Array<HHandle>* list, float dt) {
    ASSERT(list);
    const uint32_t first = list->Count();
    // next is read before Advance, because Finish unlinks s and may destroy it.
    for (auto* s = ListFirstAs<CStreak>(&s_running); s;) {
        auto* next = ListNextAs(&s_running, s);
        if (Advance(s, dt)) {
            Upload(s);
            // The list gets its own reference to the graphics model.
            list->Add(HandleDuplicate(s->grModel));
        } else {
            Finish(s);
        }
        s = next;
    }
    // Only the models added by this call are attached to the current view; entries already in list
    // are left alone.
    const uint32_t added = list->Count() - first;
    if (added)
        GrModelsAttachCurrentView(added, list->Data() + first);
    return added > 0;
}

void AvStreakShutdown() {
    // Each Finish unlinks the head, so the loop ends with the list empty; streaks with open
    // handles live on until those handles close.
    while (auto* s = ListFirstAs<CStreak>(&s_running))
        Finish(s);
}

uint32_t AvStreakRunningCount() {
    uint32_t n = 0;
    for (auto* s = ListFirstAs<CStreak>(&s_running); s; s = ListNextAs(&s_running, s))
        ++n;
    return n;
}

AvStreakState AvStreakGetState(HStreak streak) {
    const CStreak* s = Of(streak);
    uint32_t alive = 0;
    // Sums the live flags, giving the number of slots whose segment is still visible.
    for (uint8_t l : s->live)
        alive += l;
    return {s->emitted, s->live.Count(), alive, s->running};
}

const AvStreakVertex* AvStreakGetSlot(HStreak streak, uint32_t slot) {
    const CStreak* s = Of(streak);
    ASSERT(slot < s->live.Count());
    return &s->vertices[slot * 6];
}

// ---- Place among the views' modules ------------------------------------------------

namespace {

void DrawStreaks(float dt, Array<HHandle>* list) { AvStreakDrawAll(list, dt); }

// The weapon's streak of an attack: on the view's model, unowned.
void AttackStreak(AvCharView* v, uint32_t kind, float seconds) {
    // These checks return quietly where AvStreakCreate would assert on the type or duration.
    if (v->model && kind < kTypes && seconds > 0 && seconds < 60)
        AvStreakCreate(kind, v->model, seconds, kAvStreakUnowned);
}

// A projectile's trail for the rest of its flight, unowned. A flight of a
// minute or more draws no trail: the segments would be spread too thin.
void ProjectileStreak(HModel model, uint32_t kind, float seconds) {
    if (model && kind < kTypes && seconds > 0 && seconds < 60)
        AvStreakCreate(kind, model, seconds, kAvStreakUnowned);
}

}  // namespace

// Hooks that are already set are kept; only empty ones get the streak functions.
void AvStreakPlugIn() {
    AvSetDrawStep(kAvDrawStreaks, DrawStreaks);
    AvSetShutdownStep(kAvShutdownStreaks, AvStreakShutdown);
    AvCharPlugins& p = AvCharGetPlugins();
    if (!p.attackStreak)
        p.attackStreak = AttackStreak;
    AvProjHooks& proj = AvProjGetHooks();
    if (!proj.startStreak)
        proj.startStreak = ProjectileStreak;
}
