/*
 * Flies projectile models along ballistic arcs. AvProjLaunch validates its inputs, takes a pooled
 * record, creates the model and has SolveArc choose a constant horizontal speed and a height path
 * t*(gravity*t + vz) that meets the target at the flight time, steepened where ground samples from
 * the groundLine hook rise above it. Each frame AvProjUpdate, run as the views' draw step, places
 * every active projectile on its arc and appends duplicated model handles. Past the flight time it
 * plays the impact sound and moves the record to the free list, which only AvProjShutdown frees.
 */
#include "AvProj.h"
#include "AvGhost.h"
#include "AvApi.h"
#include "AvChar.h"
#include "File.h"
#include "EdError.h"
#include "List.h"
#include "Log.h"
#include "Map.h"
#include "MdlCluster.h"
#include "MdlFrame.h"
#include "Mem.h"
#include <cmath>

// One flight record, reused through the free list; gravity is the coefficient of t squared in the
// height, so the vertical acceleration is twice it.
struct AvProjectile {
    HModel model;
    Vec3 start;
    Vec3 target;
    float flightTime;
    Vec3 velocity;
    uint32_t projFlags;
    float elapsed;
    float gravity;
    uint32_t streakKind;
    ListLink link;  // in the active or the free list
};

namespace {

// The starting t-squared coefficient; SolveArc raises it to clear the ground, at most to
// kGravityMax.
constexpr float kGravity = 720.0f;
constexpr float kGravityMax = 7200.0f;
constexpr float kClimbMax = 5000.0f;
// Both range limits are compared against the squared horizontal distance: 5000 squared is
// 25,000,000 and 12 squared is 144.
constexpr float kRangeMaxSq = 25000000.0f;  // 5000 units
constexpr float kRangeMinSq = 144.0f;       // 12 units
// Below this flight time the arc is too short to be seen to rise: the
// ground along it is not looked at.
constexpr float kShortFlight = 0.25f;
// A frame that comes this long after the landing is a late frame (the game
// was away): the impact is long past and makes no sound.
constexpr float kImpactLateness = 1.0f;

constexpr int32_t kLinkOffset = int32_t(offsetof(AvProjectile, link));

AvProjHooks s_hooks = {MapQueryLine, nullptr, nullptr};
List s_active(kLinkOffset);  // in launch order
List s_free(kLinkOffset);
// Scratch buffer for SolveArc, cleared at the start of each solve.
Array<Vec3> s_samples(32);

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The arc that leaves start and meets target after flightTime, raised over
// the ground between them. Samples become (distance from start, 0, height
// relative to start); heights grow downwards as z does.
bool SolveArc(AvProjectile* p) {
    ASSERT(p->start.x != p->target.x || p->start.y != p->target.y || p->start.z != p->target.z);
    s_samples.Clear();
    const float a[2] = {p->start.x, p->start.y};
    const float b[2] = {p->target.x, p->target.y};
    s_hooks.groundLine(a, b, &s_samples);
    const uint32_t n = s_samples.Count();
    if (!n)
        return false;
    for (Vec3& s : s_samples) {
        const float dx = s.x - p->start.x, dy = s.y - p->start.y;
        s = {std::sqrt(dx * dx + dy * dy), 0, s.z - p->start.z};
    }
    Vec3& last = s_samples[n - 1];
    // The end height is the higher one (smaller z) of the target and the last ground sample.
    last.z = std::fmin(p->target.z - p->start.z, last.z);
    const float T = p->flightTime;
    const float Z = last.z, D = last.x;
    // c is the horizontal speed, 100 for T 1 and D 100; a zero c gives no arc.
    const float c = D / T;
    if (c == 0)
        return false;
    float g = kGravity;
    // This vz makes T*(g*T + vz) equal Z for any g, so the end point holds each time g is raised.
    float vz = Z / T - g * T;
    if (T > kShortFlight) {
        for (uint32_t i = 1; i + 1 < n; ++i) {
            const float d = s_samples[i].x, h = s_samples[i].z;
            const float t = d / c;
            const float divisor = (d - T * c) * d * T;
            // The arc passes below the ground here: the steepest arc through
            // this sample and the end.
            if (h < t * (g * t + vz) && divisor != 0) {
                // g is solved so that the arc passes through (d, h) and still ends at Z; with T 1,
                // D 100, Z 0 and ground h -200 at d 50, the arc at -180 lies below it and g
                // becomes ((-200*100)*100)/((50-100)*50) = 800.
                g = std::fmin(((h * c * T - Z * d) * c) / divisor, kGravityMax);
                vz = Z / T - g * T;
            }
        }
    }
    s_samples.Clear();
    const float angle = std::atan2(p->target.y - p->start.y, p->target.x - p->start.x);
    p->velocity = {c * std::cos(angle), c * std::sin(angle), vz};
    p->gravity = g;
    return (p->velocity.x != 0 || p->velocity.y != 0) && std::fabs(g) <= kGravityMax && std::fabs(vz) <= kClimbMax;
}

Vec3 PointAt(const AvProjectile* p, float t) {
    return {p->start.x + p->velocity.x * t, p->start.y + p->velocity.y * t,
            p->start.z + t * (p->gravity * t + p->velocity.z)};
}

Vec3 Normalised(Vec3 v) {
    const float length = std::sqrt(Vec3Dot(v, v));
    return length > 0 ? Vec3Scale(v, 1.0f / length) : v;
}

// Turned along the path: forward is the arc's tangent, up lies in the
// vertical plane through it.
void Place(AvProjectile* p, float t) {
    // The tangent is the derivative of the position: horizontal speed unchanged, vertical
    // 2*gravity*t + vz.
    Vec3 forward = Normalised({p->velocity.x, p->velocity.y, 2 * p->gravity * t + p->velocity.z});
    if (p->projFlags & kAvProjBackwards)
        forward = Vec3Scale(forward, -1.0f);
    ASSERT(Finite(forward));
    if (forward.x == 0 && forward.y == 0 && forward.z == 0) {
        LogPrintfA(2, "Projectile forward: (%g,%g,%g)", forward.x, forward.y, forward.z);
        forward = {0.57735f, 0.57735f, 0.57735f};
    }
    // Perpendicular to forward within the vertical plane through it; its z is never positive, so
    // it faces up as z grows downwards.
    const Vec3 up = Normalised({forward.x * forward.z, forward.y * forward.z,
                                -(forward.x * forward.x + forward.y * forward.y)});
    const Vec3 side = Normalised(Vec3Cross(forward, up));
    ASSERT(Finite(up) && Finite(side));
    if (side.y == 0 && forward.y == 0 && up.y == 0)
        LogPrintfA(2, "Projectile forward: (%g,%g,%g)", forward.x, forward.y, forward.z);
    ModelSetPositionEx(p->model, PointAt(p, t), forward, up);
}

// The model handle is closed, but the record stays allocated for the next launch.
void Release(AvProjectile* p) {
    ListUnlink(&p->link);
    HandleCloseIfSet(p->model);
    p->model = nullptr;
    ListInsert(&s_free, p, kListBefore, nullptr);
}

void DrawStep(float dt, Array<HHandle>* list) { AvProjUpdate(dt, list); }

const bool s_plugged = (AvProjPlugIn(), true);

}  // namespace

AvProjHooks& AvProjGetHooks() { return s_hooks; }

void AvProjResetHooks() { s_hooks = {MapQueryLine, nullptr, nullptr}; }

void AvProjPlugIn() {
    (void)s_plugged;
    AvSetDrawStep(kAvDrawProjectiles, DrawStep);
    AvSetShutdownStep(kAvShutdownProjectiles, AvProjShutdown);
}

AvProjectile* AvProjLaunch(const wchar_t* file, Vec3 start, Vec3 target, float flightTime, uint32_t projFlags) {
    ASSERT(file);
    if (!(flightTime > 0) || !std::isfinite(flightTime) || !Finite(start) || !Finite(target))
        return nullptr;
    const float dx = target.x - start.x, dy = target.y - start.y;
    const float rangeSq = dx * dx + dy * dy;
    if (rangeSq > kRangeMaxSq || rangeSq < kRangeMinSq)
        return nullptr;
    if (!ModelPreload(file))
        return nullptr;
    // A free record is reused first; a new zeroed one is allocated only when the pool is empty.
    auto* p = ListFirstAs<AvProjectile>(&s_free);
    if (p)
        ListUnlink(&p->link);
    else
        p = static_cast<AvProjectile*>(MemAlloc(sizeof(AvProjectile), kMemZero, "AvProj.cpp", __LINE__));
    ListLinkConstruct(&p->link, kLinkOffset);
    // The model exists before SolveArc so that a failed solve goes through Release, which closes
    // it and returns the record to the pool.
    p->model = ModelCreate(file, start, kModelNoImpostor, nullptr);
    p->start = start;
    p->target = target;
    p->flightTime = flightTime;
    p->projFlags = projFlags;
    p->elapsed = 0;
    p->streakKind = 0;
    if (!SolveArc(p)) {
        Release(p);
        return nullptr;
    }
    ModelPlaySequenceId(p->model, kAvProjFlightSequence, kModelPlayCut | kModelPlayClamp);
    ListInsert(&s_active, p, kListBefore, nullptr);
    return p;
}

void AvProjSetStreak(AvProjectile* p, uint32_t kind) {
    ASSERT(p);
    ASSERT(kind < kAvProjStreakKinds);
    p->streakKind = kind;
}

void AvProjUpdate(float dt, Array<HHandle>* list) {
    ASSERT(list);
    for (auto* p = ListFirstAs<AvProjectile>(&s_active); p;) {
        // The next record is read first because Release moves this one onto the free list.
        auto* next = ListNextAs<AvProjectile>(&s_active, p);
        // elapsed is 0 only before the first update, which is when the streak starts.
        const bool first = p->elapsed == 0;
        p->elapsed += dt;
        if (p->elapsed <= p->flightTime) {
            Place(p, p->elapsed);
            const uint32_t from = list->Count();
            ModelUpdateAnimation(p->model, list, dt, 0);
            // Every model the animation update appended gets its own reference for the caller.
            for (uint32_t i = from; i < list->Count(); ++i)
                (*list)[i] = HandleDuplicate((*list)[i]);
            if (first && p->streakKind && s_hooks.startStreak)
                s_hooks.startStreak(p->model, p->streakKind, std::fmax(p->flightTime - p->elapsed, 0.0f));
        } else {
            // An impact more than one second late passes silently; the record is released either
            // way.
            if (p->elapsed - p->flightTime < kImpactLateness && s_hooks.impactSound)
                s_hooks.impactSound(p->model, PointAt(p, p->flightTime));
            Release(p);
        }
        p = next;
    }
}

void AvProjShutdown() {
    while (auto* p = ListFirstAs<AvProjectile>(&s_active))
        Release(p);
    while (auto* p = ListFirstAs<AvProjectile>(&s_free)) {
        ListUnlink(&p->link);
        MemFree(p);
    }
    s_samples.Free();
}

void AvProjLaunchShot(AvCharView*, const AvCharLaunch& launch) {
    if (!launch.file)
        return;
    // Like a ghost, a shot whose model file has not been read ahead is not
    // shown: making the model would wait for the file in the middle of a frame.
    wchar_t name[260];
    AvModelFileName(launch.file, name);
    if (!AvModelFilePreloaded(name))
        return;
    AvProjectile* p = AvProjLaunch(name, launch.origin, launch.target, launch.flightTime, 0);
    if (!p || !launch.streak)
        return;
    if (launch.streak >= kAvProjStreakKinds) {
        LogPrintfA(2, "AvProjLaunchShot(): streak kind %u is out of range", launch.streak);
        return;
    }
    AvProjSetStreak(p, launch.streak);
}

bool AvProjGetInfo(const AvProjectile* p, AvProjInfo* out) {
    ASSERT(out);
    // A record is read only while it is on the active list, so a pointer to an ended projectile
    // yields false.
    auto* q = ListFirstAs<AvProjectile>(&s_active);
    while (q && q != p)
        q = ListNextAs<AvProjectile>(&s_active, q);
    if (!q)
        return false;
    *out = {p->model, p->start, p->target, p->velocity, p->flightTime, p->elapsed, p->gravity, p->streakKind};
    return true;
}

uint32_t AvProjActiveCount() {
    uint32_t n = 0;
    for (auto* p = ListFirstAs<AvProjectile>(&s_active); p; p = ListNextAs<AvProjectile>(&s_active, p))
        ++n;
    return n;
}

Vec3 AvProjPointAt(const AvProjInfo& info, float t) {
    return {info.start.x + info.velocity.x * t, info.start.y + info.velocity.y * t,
            info.start.z + t * (info.gravity * t + info.velocity.z)};
}
