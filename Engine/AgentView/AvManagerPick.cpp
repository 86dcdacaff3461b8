/*
 * Picks the agent view under a screen point and drives keyboard target cycling, both over the
 * manager's shared state s_av. AvPick casts a ray from the near to the far plane, cut short by
 * terrain, rebuilds the hover list and chooses the nearest weighted ray hit, falling back to a hit
 * on the view's gathered models. The cycle keeps a current target and a list of views already
 * visited, linked through cycleLink. Next and Previous prefer unvisited views by score before
 * walking the list again, while Left and Right choose by projected screen x. Every cycle call
 * first refreshes the player's place, and a changed mask resets the cycle.
 */
#include "AvManagerLocal.h"
#include "AvUtil.h"
#include "EdError.h"
#include "GrTransform.h"
#include "Map.h"
#include <cmath>

// Picking under the mouse and cycling targets for the keyboard.

namespace {

// The farthest a pick reaches along the ray when the terrain is not hit first.
constexpr float kPickReach = 5000.0f;
constexpr float kWeightDistance = 200.0f;  // a unit of filter weight counts as this much farther
// A hovered view keeps its flag within the wider margin, but a new one needs the narrower one, so
// hover holds steady at the edge.
constexpr float kHoverKeep = 0.125f;
constexpr float kHoverEnter = 0.025f;
// Model hits scoring at or below this are ignored.
constexpr float kModelPickMin = 20.0f;
// Cycle score terms: distance plus 750 per unit of filter weight plus this factor per radian off
// the facing; views scoring above 4500 never pass.
constexpr float kCycleWeight = 750.0f;
constexpr float kCycleAngle = 3.1830988f;  // per radian off the player's facing
constexpr float kCycleLimit = 4500.0f;
constexpr float kPi = 3.14159265f;

}  // namespace

IAgentView* AvPick(uint32_t mask, Vec2 screen) {
    ASSERT(s_av.active);
    Vec3 nearPoint, farPoint;
    GrTransformScreenToWorld(&nearPoint, 0, screen.x, screen.y);
    GrTransformScreenToWorld(&farPoint, 1, screen.x, screen.y);
    Vec3 d = Vec3Sub(farPoint, nearPoint);
    const float length = std::sqrt(Vec3Dot(d, d));
    // Also catches a NaN length, since the comparison is then false.
    if (!(length > 0))
        return nullptr;
    d = Vec3Scale(d, 1.0f / length);
    if (d.x == 0 && d.y == 0)
        return nullptr;  // straight down: no cylinder can be entered from its side

    float reach = kPickReach;
    if (MapIsLoaded()) {
        const float o[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
        const float dir[3] = {d.x, d.y, d.z};
        float hit = reach;
        // A terrain hit shortens the reach, so views behind the ground are not picked.
        if (MapIntersectTerrain(o, dir, &hit) && hit < reach)
            reach = hit;
    }
    float best = reach;
    float bestByModel = reach;

    // Nothing between the camera and the player is picked.
    float minimum = 500.0f;
    // Example: the player 1000 away gives a minimum of 900, so a hit scoring 850 is skipped; with
    // no controlled view, hits scoring 500 or less are skipped.
    if (IAgentView* player = AvGetView(s_av.controlled)) {
        const Vec3 p = Vec3Sub(player->position, nearPoint);
        minimum = 0.9f * std::sqrt(Vec3Dot(p, p));
    }

    const bool shown = AvViewsShown();
    // Previously hovered views lose the flag unless still stamped, matching, shown and within the
    // keep margin; the list is then rebuilt in the table loop below.
    for (IAgentView* v : s_av.hover) {
        float w;
        const bool keep = AvViewStamped(v) && v->MatchesFilter(mask, &w) && shown &&
                          AvViewHitTestHover(v, nearPoint, d, reach, kHoverKeep);
        if (!keep)
            AvViewSetFlags(v, kAvFlagHover, false);
    }
    s_av.hover.Clear();

    IAgentView* pick = nullptr;
    IAgentView* modelPick = nullptr;
    for (uint32_t id = 0; id < s_av.table.Count(); ++id) {
        IAgentView* v = s_av.table[id];
        float w = 0;
        if (!v || !AvViewStamped(v) || !v->MatchesFilter(mask, &w))
            continue;
        if (shown) {
            // Views that kept the flag rejoin the list; others join only within the narrower enter
            // margin.
            if (v->flags & kAvFlagHover) {
                s_av.hover.Add(v);
            } else if (AvViewHitTestHover(v, nearPoint, d, reach, kHoverEnter)) {
                s_av.hover.Add(v);
                AvViewSetFlags(v, kAvFlagHover, true);
            }
        }
        float distance = best;
        if (v->HitTestRay(nearPoint, d, &distance)) {
            // Example: a hit at 300 with weight 1 scores 500, capped at the reach; with <= a later
            // view wins a tie.
            const float s = std::fmin(w * kWeightDistance + distance, reach);
            if (s > minimum && s <= best) {
                pick = v;
                best = s;
            }
        }
        // Model hits are tried only while no ray hit has been found, using the view's run of
        // modelFirst to modelFirst plus modelCount in frameModels, stopping at its end.
        if (!pick) {
            for (uint32_t k = 0; k < v->modelCount; ++k) {
                const uint32_t index = v->modelFirst + k;
                if (index >= s_av.frameModels.Count())
                    break;
                float hit = bestByModel;
                if (!AvViewHitTestModel(v, s_av.frameModels[index], nearPoint, d, &hit))
                    continue;
                const float s = std::fmin(w * kWeightDistance + hit, reach);
                if (s > kModelPickMin && s <= bestByModel) {
                    modelPick = v;
                    bestByModel = s;
                }
            }
        }
    }
    // A ray hit always wins over a model hit.
    return pick ? pick : modelPick;
}

// ---- Target cycle ---------------------------------------------------------

namespace {

AvTargetCycle& C() { return s_av.cycle; }

// Unlinks every visited view and clears the current target.
void ResetCycle(uint32_t mask) {
    C().current = nullptr;
    C().mask = mask;
    while (IAgentView* v = ListFirstAs<IAgentView>(&C().cycled))
        ListUnlink(&v->cycleLink);
}

// The player's place from the controlled agent's view; false without one.
bool RefreshPlayer(uint32_t mask) {
    if (mask != C().mask)
        ResetCycle(mask);
    IAgentView* player = AvGetView(s_av.controlled);
    if (!player)
        return false;
    C().playerX = player->position.x;
    C().playerY = player->position.y;
    float a = player->facingAngle;
    // Facing is brought into 0 to 2 pi before Score compares it with atan2.
    if (a < 0)
        a += 2 * kPi;
    C().playerAngle = a;
    return true;
}

// The view's score for the cycle, or false when it does not pass.
bool Score(IAgentView* v, float* score) {
    float w = 0;
    if (!v->MatchesFilter(C().mask, &w))
        return false;
    const float dx = v->position.x - C().playerX;
    const float dy = v->position.y - C().playerY;
    // The difference is folded into 0 to pi. Example: facing 0, a view at dx equal to dy with
    // distance 1000 and weight 1 gets 0.785 radians, scoring 1000 + 750 + 2.5 = 1752.5, which
    // passes.
    float a = std::atan2(dy, dx) - C().playerAngle;
    a = std::fmod(std::fabs(a), 2 * kPi);
    if (a > kPi)
        a = 2 * kPi - a;
    *score = std::sqrt(dx * dx + dy * dy) + w * kCycleWeight + a * kCycleAngle;
    return *score <= kCycleLimit;
}

bool Passes(IAgentView* v) {
    float s;
    return Score(v, &s);
}

bool InCycle(const IAgentView* v) { return ListLinkIsLinked(&v->cycleLink); }

// Among passing views not yet cycled: the lowest (or highest) score, a
// later view winning a tie.
IAgentView* BestOutside(bool lowest) {
    IAgentView* found = nullptr;
    float bestScore = 0;
    for (uint32_t id = 0; id < s_av.table.Count(); ++id) {
        IAgentView* v = s_av.table[id];
        float s;
        if (!v || InCycle(v) || !Score(v, &s))
            continue;
        // Forward steps take the lowest score, backward steps the highest.
        if (!found || (lowest ? s <= bestScore : s >= bestScore)) {
            found = v;
            bestScore = s;
        }
    }
    return found;
}

// Walks from start (excluded) in the direction, dropping members that no
// longer pass; the first that passes, or null.
IAgentView* WalkFrom(IAgentView* start, bool forward) {
    // A null start begins at the list's first member going forward or its last going backward;
    // members that no longer pass are unlinked as they are walked.
    List* list = &C().cycled;
    IAgentView* v = start ? (forward ? ListNextAs<IAgentView>(list, start) : ListPrevAs<IAgentView>(list, start))
                          : (forward ? ListFirstAs<IAgentView>(list) : ListLastAs<IAgentView>(list));
    while (v) {
        IAgentView* next = forward ? ListNextAs<IAgentView>(list, v) : ListPrevAs<IAgentView>(list, v);
        if (Passes(v))
            return v;
        ListUnlink(&v->cycleLink);
        v = next;
    }
    return nullptr;
}

// Order: continue through the list from the current target, else take the best unvisited view,
// else walk the list again from its end; with no current target that last step answers null.
IAgentView* Step(bool forward) {
    List* list = &C().cycled;
    if (C().current && InCycle(C().current)) {
        if (IAgentView* v = WalkFrom(C().current, forward))
            return C().current = v;
    }
    if (IAgentView* v = BestOutside(forward)) {
        ListInsert(list, v, forward ? kListBefore : kListAfter, nullptr);
        return C().current = v;
    }
    if (!C().current || ListEmpty(list))
        return C().current = nullptr;
    IAgentView* v = WalkFrom(nullptr, forward);
    if (!v)
        return C().current = nullptr;
    ListInsert(list, v, forward ? kListBefore : kListAfter, nullptr);
    return C().current = v;
}

// Screen x over depth of a view, or false when it is behind the camera or
// off the screen.
bool Project(const IAgentView* v, float* x) {
    Vec3 p = v->position;
    GrTransformPoints(kGrTransformView, 0, 1, &p);
    float h[1][4] = {{p.x, p.y, p.z, 1}};
    GrTransformProject(1, h);
    const float depth = h[0][3];
    if (!(depth > 0))
        return false;
    const float sx = h[0][0] / depth;
    const float sy = h[0][1] / depth;
    if (sx < -1 || sx > 1 || sy < -1 || sy > 1)
        return false;
    *x = sx;
    return true;
}

// Picks the view whose screen x lies nearest beyond the current one in the direction; with none,
// it wraps to the view farthest the other way. Example: direction 1 and the current at 0.2 choose
// a view at 0.5 over one at 0.9, and with nothing to the right, one at -0.6 over one at 0.1. A gap
// of exactly 0 counts as the other side; with no candidate, the current target stays.
IAgentView* Sideways(float direction) {
    float c = 0;
    IAgentView* current = C().current;
    // Without a current target, or when it is behind the camera, the search starts from the screen
    // centre.
    if (current) {
        Vec3 p = current->position;
        GrTransformPoints(kGrTransformView, 0, 1, &p);
        float h[1][4] = {{p.x, p.y, p.z, 1}};
        GrTransformProject(1, h);
        if (h[0][3] > 0)
            c = h[0][0] / h[0][3];
    }
    IAgentView* nearest = nullptr;
    float nearestGap = 0;
    IAgentView* farthest = nullptr;
    float farthestGap = 0;
    for (uint32_t id = 0; id < s_av.table.Count(); ++id) {
        IAgentView* v = s_av.table[id];
        float x;
        if (!v || v == current || !Passes(v) || !Project(v, &x))
            continue;
        const float gap = (x - c) * direction;
        if (gap > 0) {
            if (!nearest || gap < nearestGap) {
                nearest = v;
                nearestGap = gap;
            }
        } else if (!farthest || -gap > farthestGap) {
            farthest = v;
            farthestGap = -gap;
        }
    }
    IAgentView* chosen = nearest ? nearest : farthest;
    if (!chosen)
        return current;
    ListInsert(&C().cycled, chosen, kListBefore, nullptr);
    return C().current = chosen;
}

}  // namespace

// Always starts a fresh cycle; strict < lets the earliest view in table order win a tie.
IAgentView* AvTargetNearest(uint32_t mask) {
    ResetCycle(mask);
    if (!RefreshPlayer(mask))
        return nullptr;
    IAgentView* found = nullptr;
    float bestScore = kCycleLimit;
    for (uint32_t id = 0; id < s_av.table.Count(); ++id) {
        IAgentView* v = s_av.table[id];
        float s;
        if (v && Score(v, &s) && s < bestScore) {
            found = v;
            bestScore = s;
        }
    }
    if (found)
        ListInsert(&C().cycled, found, kListBefore, nullptr);
    return C().current = found;
}

// Without a controlled view these answer null and leave the cycle as it was, unless the mask
// changed.
IAgentView* AvTargetNext(uint32_t mask) { return RefreshPlayer(mask) ? Step(true) : nullptr; }
IAgentView* AvTargetPrevious(uint32_t mask) { return RefreshPlayer(mask) ? Step(false) : nullptr; }
IAgentView* AvTargetRight(uint32_t mask) { return RefreshPlayer(mask) ? Sideways(1) : nullptr; }
IAgentView* AvTargetLeft(uint32_t mask) { return RefreshPlayer(mask) ? Sideways(-1) : nullptr; }
void AvTargetReset() { ResetCycle(0); }
IAgentView* AvTargetCurrent() { return C().current; }

// Appends without clearing out.
void AvTargetListCycled(Array<IAgentView*>* out) {
    ASSERT(out);
    for (IAgentView* v = ListFirstAs<IAgentView>(&C().cycled); v; v = ListNextAs<IAgentView>(&C().cycled, v))
        out->Add(v);
}

// The view must be in the cycle. When it is current, the new target is the first passing member
// after it, else before it, else null; members that fail are not unlinked here.
void AvCycleRemove(IAgentView* view) {
    ASSERT(InCycle(view));
    if (C().current == view) {
        IAgentView* next = nullptr;
        List* list = &C().cycled;
        for (IAgentView* v = ListNextAs<IAgentView>(list, view); v && !next; v = ListNextAs<IAgentView>(list, v))
            if (Passes(v))
                next = v;
        for (IAgentView* v = ListPrevAs<IAgentView>(list, view); v && !next; v = ListPrevAs<IAgentView>(list, v))
            if (Passes(v))
                next = v;
        C().current = next;
    }
    ListUnlink(&view->cycleLink);
}
