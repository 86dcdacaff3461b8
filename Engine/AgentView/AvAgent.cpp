/*
 * Keeps a displayed view of one agent in step with the agent engine's display world and drives its
 * model, selection marker, label and floating texts. Update turns the view toward the agent's
 * facing at a rate that eases off, follows its position and ground altitude, repositions the model
 * and marker, and tracks nearness to the camera focus. Flag changes go through AvViewSetFlags,
 * which compares the old and new flags to decide whether a label is shown, changed or hidden.
 * Ground altitude is cached per queried point on the view. Visibility and text posting both depend
 * on the distance to the camera.
 */
#include "AvAgent.h"
#include "AvManager.h"
#include "AvUtil.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "FrPayload.h"
#include "GrModel.h"
#include "Log.h"
#include "Map.h"
#include "TextApi.h"
#include <cmath>

namespace {

// The turn rate is 20 / pi times the remaining angle per second, so half a turn starts at 20
// rad/s; it never drops below 5 rad/s.
constexpr float kPi = 3.14159265f;
constexpr float kOneDegree = 0.017453292f;
constexpr float kTurnGain = 6.3661976f;  // 20 / pi per second
constexpr float kTurnMinRate = 5.0f;     // rad/s
// 1500 units squared: the view counts as near the focus within this distance.
constexpr float kNearFocusSq = 2250000.0f;  // 1500 units
// Between these two distances the view fades out linearly; beyond the second it is invisible.
constexpr float kFadeStart = 4750.0f;
constexpr float kFadeEnd = 5000.0f;
// Any of these flags shows a label regardless of distance or filters.
constexpr uint32_t kLabelStrong = kAvFlagHover | kAvFlagSelected | kAvFlagMarked | kAvFlagHighlighted | kAvFlagFilterA;

// A zero facing becomes (1,0), so angles and the model basis stay defined.
Vec2 FacingOf(AgentId agent) {
    float f[2];
    AgGetAgentFacing(f, agent);
    if (f[0] == 0 && f[1] == 0)
        return {1, 0};
    return {f[0], f[1]};
}

MapPlanePos PlanePos(float x, float y, uint32_t plane) { return {x, y, plane, nullptr}; }

}  // namespace

// ---- Construction ---------------------------------------------------------

IAgentView::IAgentView(AgentId agent, uint32_t type)
    : attachments(0), agentId(agent), groundAltitude(0), facingAngle(0), facing{1, 0}, flags(0), plane(0),
      model(nullptr), groundNormal{0, 0, -1}, visibility(255), opacity(255),
      altitudeQuery{INFINITY, INFINITY, 0xFFFFFFFFu, 0}, position{0, 0, 0}, modelCount(0), modelFirst(0),
      scale(1.0f), selectionMarker(nullptr), typeCode(type), velocity{0, 0, 0}, basisForward{1, 0, 0},
      basisUp{0, 0, -1} {
    // The back pointer lets the partition's entries lead to their view.
    partitionTag.view = this;
    ListLinkConstruct(&typeLink, kAvTypeLinkOffset);
    ListLinkConstruct(&cycleLink, kAvCycleLinkOffset);
    for (Bounds& b : bounds)
        b = {0, 0};
    // A view made for agent 0 keeps the default place and facing without asking the engine.
    if (agent) {
        AgPos p;
        AgGetAgentPlane(&p, agent);
        position = {p.x, p.y, 0};
        plane = p.plane;
        float v[2];
        AgGetAgentVelocity(v, agent);
        velocity = {v[0], v[1], 0};
        facing = FacingOf(agent);
        facingAngle = std::atan2(facing.y, facing.x);
    }
    basisForward = {facing.x, facing.y, 0};
    // Views made while the manager hides all views start hidden.
    if (AvManagerIsActive() && !AvViewsShown())
        flags |= kAvFlagHidden;
}

// Closes the view's handles and announces the label's removal if it was shown, so the label
// display drops it.
IAgentView::~IAgentView() {
    // The manager takes a view out of its cycle before it is destroyed.
    ASSERT(!ListLinkIsLinked(&cycleLink));
    HandleCloseIfSet(model);
    model = nullptr;
    HandleCloseIfSet(selectionMarker);
    selectionMarker = nullptr;
    if (AvLabelShown(flags))
        FrBroadcast(kAvEventLabelHidden, agentId);
    ListUnlink(&typeLink);
    ListUnlinkAll(&attachments);
}

// ---- Base operations ------------------------------------------------------

void IAgentView::GetHighlight(uint32_t, AvHighlight* out) {
    ASSERT(out);
    *out = {0, 2};
}

void IAgentView::GetLabel(AvLabelRecord* main, AvLabelRecord* second) {
    if (main)
        *main = {};
    if (second)
        *second = {};
}

void IAgentView::Flush() {}

void IAgentView::OnTrigger(CTrigger*) {}

// A view matches when it carries any bit of mask; the base view gives no weight.
bool IAgentView::MatchesFilter(uint32_t mask, float* weight) {
    if (weight)
        *weight = 0;
    return (mask & flags) != 0;
}

bool IAgentView::HitTestRay(Vec3 origin, Vec3 direction, float* distance) {
    ASSERT(distance);
    if (!visibility)
        return false;
    // Up is -z here, so the pick cylinder spans from PickHeight above the view down to its
    // position.
    return AvRayHitsCylinder({position.x, position.y}, origin, PickRadius(), position.z - PickHeight(), position.z,
                             direction, distance);
}

namespace {

// The model's axes from the facing and, when asked, the ground normal:
// with full alignment up is the normal; otherwise only the normal's part
// along the facing tilts it, so the model pitches but never rolls.
void ComputeBasis(IAgentView* v) {
    const Vec2 f = v->facing;
    Vec3 forward{f.x, f.y, 0};
    Vec3 up{0, 0, -1};
    // The model's own animation flags can ask for tilting even without the ground-align flag.
    const bool modelAligns = v->model && (ModelGetAnimFlags(v->model) & 0x8);
    if (modelAligns || (v->flags & kAvFlagAlignGround)) {
        const Vec3 n = v->groundNormal;
        if (v->flags & kAvFlagAlignGround) {
            up = n;
        } else {
            // Without full alignment, up keeps only the normal's part along the facing, and z is
            // chosen so up has length 1: for facing (1,0) and normal (0.6, 0.3, -0.74), up = (0.6,
            // 0, -0.8).
            const float ff = f.x * f.x + f.y * f.y;
            const float fn = f.x * n.x + f.y * n.y;
            up.x = fn * f.x / ff;
            up.y = fn * f.y / ff;
            up.z = -std::sqrt(std::fmax(0.0f, 1 - up.x * up.x - up.y * up.y));
        }
        // Forward is perpendicular to up in both cases: with the up above it is (0.8, 0, 0.6).
        // Normalising keeps it of unit length when the facing is not.
        forward = {-f.x * up.z, -f.y * up.z, f.x * up.x + f.y * up.y};
        const float length = std::sqrt(Vec3Dot(forward, forward));
        if (length > 0)
            forward = Vec3Scale(forward, 1.0f / length);
    }
    v->basisForward = forward;
    v->basisUp = up;
}

}  // namespace

// The basis is recomputed on every placement, so facing and ground changes reach the model.
void AvViewPlaceModel(IAgentView* view) {
    ASSERT(view);
    if (!view->model)
        return;
    ComputeBasis(view);
    ModelSetPositionEx(view->model, view->position, view->basisForward, view->basisUp);
}

void IAgentView::Update(float dt) {
    // Turn towards the agent's facing.
    bool turned = false;
    const Vec2 target = FacingOf(agentId);
    // When the facing already matches, the turn flags are cleared.
    if (target.x == facing.x && target.y == facing.y) {
        flags &= ~(kAvFlagTurnedUp | kAvFlagTurnedDown);
    } else {
        float d = std::atan2(target.y, target.x) - facingAngle;
        AvWrapAngle(&d);
        // Within one degree the view snaps to the facing exactly.
        if (std::fabs(d) < kOneDegree) {
            facing = target;
            facingAngle = std::atan2(target.y, target.x);
        } else {
            // The rate falls with the remaining angle but never below 5 rad/s: for d = pi/2 it is
            // 10 rad/s, so a 0.05 s frame turns 0.5 rad. The step is cut to d, so it never
            // overshoots.
            float rate = d * kTurnGain;
            if (std::fabs(rate) < kTurnMinRate)
                rate = d > 0 ? kTurnMinRate : -kTurnMinRate;
            float step = rate * dt;
            if (std::fabs(step) > std::fabs(d))
                step = d;
            facingAngle += step;
            AvWrapAngle(&facingAngle);
            facing = {std::cos(facingAngle), std::sin(facingAngle)};
        }
        // The turn direction is flagged on every frame the facing differs, negative or zero angles
        // counting as down.
        flags = (flags & ~(kAvFlagTurnedUp | kAvFlagTurnedDown)) | (d <= 0 ? kAvFlagTurnedDown : kAvFlagTurnedUp);
        turned = true;
    }

    // Follow the agent's position.
    bool moved = false;
    AgPos p;
    AgGetAgentPlane(&p, agentId);
    const bool samePoint = p.x == position.x && p.y == position.y;
    const bool still = velocity.x == 0 && velocity.y == 0 && velocity.z == 0;
    // Only an agent on plane 0 can skip the update; on any other plane the altitude is asked
    // again, so a failed ground query is retried.
    if (samePoint && still && p.plane == 0) {
        // Nothing moves.
    } else {
        if (samePoint) {
            velocity = {0, 0, 0};
        } else {
            float v[2];
            AgGetAgentVelocity(v, agentId);
            // Halving with the previous value smooths the displayed velocity over frames.
            velocity.x = (v[0] + velocity.x) / 2;
            velocity.y = (v[1] + velocity.y) / 2;
        }
        plane = p.plane;
        position.x = p.x;
        position.y = p.y;
        position.z = AvViewGetGroundAltitude(this, p, nullptr);
        moved = true;
    }

    if ((turned || moved) && model)
        AvViewPlaceModel(this);

    const Vec3 focus = AvGetFocusPoint();
    const Vec3 d = Vec3Sub(position, focus);
    const bool near = Vec3Dot(d, d) < kNearFocusSq;
    // The flag is set only when nearness changes, so the label is not recomputed every frame.
    if (near != ((flags & kAvFlagNearFocus) != 0))
        AvViewSetFlags(this, kAvFlagNearFocus, near);

    // The marker follows the view's place and facing every frame.
    if (selectionMarker) {
        const float direction[2] = {facing.x, facing.y};
        MapOverlaySetPosition(selectionMarker, PlanePos(position.x, position.y, plane), direction);
    }
}

// ---- Labels ---------------------------------------------------------------

bool AvLabelShown(uint32_t f) {
    // Hidden views never show labels, and strong flags always do. Otherwise a label needs the view
    // near the focus, passing filter B and not suppressed.
    if (f & kAvFlagHidden)
        return false;
    if (f & kLabelStrong)
        return true;
    return !(f & kAvFlagLabelSuppressed) && (f & kAvFlagNearFocus) && (f & kAvFlagFilterB);
}

// Faint labels are those shown only by nearness and filter.
bool AvLabelFaint(uint32_t f) { return AvLabelShown(f) && !(f & kLabelStrong); }

// Selected outranks marked when choosing the style.
int32_t AvLabelStyle(uint32_t f) {
    if (f & kAvFlagSelected)
        return -4;
    if (f & kAvFlagMarked)
        return -5;
    return -6;
}

void AvViewSetFlags(IAgentView* view, uint32_t bits, bool on) {
    ASSERT(view);
    const uint32_t old = view->flags;
    view->flags = on ? old | bits : old & ~bits;
    // Labels are told only of real changes.
    if (view->flags != old)
        AvViewNotifyLabel(view, old, view->flags, false);
}

void AvViewNotifyLabel(IAgentView* view, uint32_t oldFlags, uint32_t newFlags, bool force) {
    ASSERT(view);
    const bool shownOld = AvLabelShown(oldFlags);
    const bool shownNew = AvLabelShown(newFlags);
    const bool faintOld = AvLabelFaint(oldFlags);
    const bool faintNew = AvLabelFaint(newFlags);
    // A label going away is announced alone, without its text.
    if (shownOld && !shownNew) {
        FrBroadcast(kAvEventLabelHidden, view->agentId);
        return;
    }
    // Unless forced, nothing is sent when style, shown state and faintness all stay the same.
    if (!force && AvLabelStyle(oldFlags) == AvLabelStyle(newFlags) && shownOld == shownNew && faintOld == faintNew)
        return;
    if (!shownNew)
        return;
    const bool selected = (newFlags & kAvFlagSelected) != 0;
    const bool marked = (newFlags & kAvFlagMarked) != 0;
    AvLabelRecord main{}, second{};
    // The second label is asked for only when the view is selected.
    view->GetLabel(&main, selected ? &second : nullptr);
    // A view without main text broadcasts nothing, even when its flags make a label due.
    if (!main.text)
        return;
    // A faint label is sent hidden unless it is always visible or the view is marked; marking also
    // keeps the full colour.
    const uint32_t visible = main.alwaysVisible || !faintNew || marked ? 1 : 0;
    AvLabelEvent e{};
    e.agent = view->agentId;
    e.visible = visible;
    e.visibleAgain = visible;
    e.text = main.text;
    e.style = AvLabelStyle(newFlags);
    e.colour = faintNew && !marked ? main.faintColour : main.colour;
    e.extra = main.extra;
    e.selected = selected ? 0x100 : 0;
    e.secondText = second.text;
    e.secondColour = second.colour;
    e.secondExtra = second.extra;
    // A newly shown label is announced as shown; an existing one as changed.
    FrBroadcast(shownOld != shownNew ? kAvEventLabelShown : kAvEventLabelChanged, &e);
}

// ---- Selection, marking, highlight ----------------------------------------

void AvViewShowMarker(IAgentView* view, uint32_t emphasis) {
    ASSERT(view);
    // With views hidden or no ring plugin, no marker is made and the old one stays.
    if (!AvViewsShown())
        return;
    auto create = AvGetPlugins().selectCreateRing;
    if (!create)
        return;
    AvHighlight h{};
    view->GetHighlight(emphasis, &h);
    // Any earlier marker is closed first, so each view holds at most one.
    HandleCloseIfSet(view->selectionMarker);
    view->selectionMarker = create(h.ringKind, view->PickRadius());
    if (!view->selectionMarker)
        return;
    const float direction[2] = {view->facing.x, view->facing.y};
    MapOverlaySetPosition(view->selectionMarker, PlanePos(view->position.x, view->position.y, view->plane),
                          direction);
    // The colour word's bytes are reordered with the top byte last: 0x80FF4020 gives {0xFF, 0x40,
    // 0x20, 0x80}.
    const uint8_t colour[4] = {uint8_t(h.colour >> 16), uint8_t(h.colour >> 8), uint8_t(h.colour),
                               uint8_t(h.colour >> 24)};
    MapOverlaySetColor(view->selectionMarker, colour);
}

void AvViewRemoveMarker(IAgentView* view) {
    ASSERT(view);
    HandleCloseIfSet(view->selectionMarker);
    view->selectionMarker = nullptr;
}

void AvViewSetSelected(IAgentView* view, bool on) {
    ASSERT(view);
    // The controlled agent's own view never takes the outline.
    if (view->model && view->agentId != AvGetControlledAgent()) {
        if (on)
            ModelAddTextureId(view->model, 5);
        else
            ModelRemoveTextureId(view->model, 5);
    }
    // A marked view keeps its stronger marker; selection only adds or removes the plain one.
    if (!(view->flags & kAvFlagMarked)) {
        if (on)
            AvViewShowMarker(view, 0);
        else
            AvViewRemoveMarker(view);
    }
    // The flag changes last, so the label update sees the marker already in place.
    AvViewSetFlags(view, kAvFlagSelected, on);
}

void AvViewSetMarked(IAgentView* view, bool on) {
    ASSERT(view);
    // Marking replaces any selection marker with the emphasis-1 one.
    if (on) {
        AvViewRemoveMarker(view);
        AvViewShowMarker(view, 1);
        AvViewSetFlags(view, kAvFlagMarked, true);
    } else {
        AvViewSetFlags(view, kAvFlagMarked, false);
        AvViewRemoveMarker(view);
        // When the mark goes, a selected view gets its plain marker back.
        if (view->flags & kAvFlagSelected)
            AvViewShowMarker(view, 0);
    }
}

void AvViewSetHighlighted(IAgentView* view, bool on) { AvViewSetFlags(view, kAvFlagHighlighted, on); }

// ---- Model, scale, ground -------------------------------------------------

void AvViewSetModel(IAgentView* view, HModel model) {
    ASSERT(view);
    HandleCloseIfSet(view->model);
    // The view holds its own duplicate of the handle and closes it on replacement or destruction.
    view->model = model ? HandleDuplicate(model) : nullptr;
    if (!view->model)
        return;
    // The three bounds are scaled by the view's current scale into a radius and a height.
    for (uint32_t i = 0; i < 3; ++i) {
        float radius, a, b;
        ModelGetBoundsInfo(view->model, i, &radius, &a, &b);
        view->bounds[i] = {radius * view->scale, (a - b) * view->scale};
    }
    // The cached query's last field is passed as the point's reserved word, so an unchanged place
    // reuses the cached altitude.
    const AgPos p{view->position.x, view->position.y, view->plane, view->altitudeQuery.fourth};
    view->position.z = AvViewGetGroundAltitude(view, p, nullptr);
    AvViewPlaceModel(view);
    // A partly faded view passes its current alpha to the new model.
    if (view->visibility != 255)
        ModelSetAlpha(view->model, view->visibility);
}

void AvViewSetScale(IAgentView* view, float s, bool applyToModel) {
    ASSERT(view);
    // A scale of 0 is treated as 1.
    if (s == 0)
        s = 1.0f;
    // The bounds are rescaled by the ratio: going from 1 to 2 doubles each radius and height.
    const float factor = s / view->scale;
    for (IAgentView::Bounds& b : view->bounds) {
        b.radius *= factor;
        b.height *= factor;
    }
    view->scale = s;
    if (applyToModel && view->model)
        ModelSetScale(view->model, s);
}

void AvViewSetGroundAlign(IAgentView* view, bool on) {
    ASSERT(view);
    // Nothing changes when the flag already has this state.
    if (((view->flags & kAvFlagAlignGround) != 0) == on)
        return;
    AvViewSetFlags(view, kAvFlagAlignGround, on);
    Vec3 normal;
    const AgPos p{view->position.x, view->position.y, view->plane, view->altitudeQuery.fourth};
    // This refreshes the ground normal before the model is placed with the new alignment.
    AvViewGetGroundAltitude(view, p, &normal);
    AvViewPlaceModel(view);
}

void AvViewSetOpacity(IAgentView* view, uint8_t value) {
    ASSERT(view);
    // The value takes effect at the next AvViewUpdateVisibility.
    view->opacity = value;
}

void AvViewSetTranslucent(IAgentView* view, bool on) {
    ASSERT(view);
    // Translucency matters only in cinematic mode, where it keeps the opacity limit.
    view->flags = on ? view->flags | kAvFlagTranslucent : view->flags & ~kAvFlagTranslucent;
}

void AvViewReleaseModel(IAgentView* view) {
    ASSERT(view);
    ASSERT(view->model);
    // The manager releases the model later instead of closing it here.
    AvManagerDeferRelease(view->model);
    view->model = nullptr;
}

float AvViewGetGroundAltitude(IAgentView* view, const AgPos& point, Vec3* normal) {
    ASSERT(view);
    IAgentView::AltitudeQuery& q = view->altitudeQuery;
    // The altitude is cached by x, y and plane.
    const bool samePoint = point.x == q.x && point.y == q.y && point.plane == q.plane;
    // On a plane other than 0, a failed query is tried again even at the same point.
    const bool retry = point.plane != 0 && (view->flags & kAvFlagGroundFailed);
    if (!samePoint || retry) {
        float altitude = 0;
        float n[3] = {0, 0, -1};
        const bool ok = MapIsLoaded() &&
                        MapQueryAltitude(PlanePos(point.x, point.y, point.plane), &altitude, view->PickRadius() * 0.25f, n);
        if (ok) {
            q = {point.x, point.y, point.plane, point.reserved};
            view->groundNormal = {n[0], n[1], n[2]};
            // The view sits one unit toward -z, the up side, from the map's altitude.
            view->groundAltitude = altitude - 1.0f;
            view->flags &= ~kAvFlagGroundFailed;
        } else {
            // On failure the old altitude and normal stay, and the cached point is left as it was,
            // so a different point is asked again next time.
            view->flags |= kAvFlagGroundFailed;
        }
    }
    if (normal)
        *normal = view->groundNormal;
    return view->groundAltitude;
}

void AvViewGetAttachPoint(IAgentView* view, uint32_t linkKey, Vec3* point) {
    ASSERT(view && point);
    // The model's link point is used only while the model is drawn; otherwise the point lies
    // halfway up the pick height.
    if ((view->flags & kAvFlagModelDrawn) && view->model && AvUtilGetLinkPoint(view->model, linkKey, point))
        return;
    *point = {view->position.x, view->position.y, view->position.z - view->PickHeight() / 2};
}

void AvViewGetMotion(IAgentView* view, Vec3* motion) {
    ASSERT(view && motion);
    // The vertical part is ten times the offset from the ground altitude: an offset of 2 gives 20.
    // It is written into the view's own velocity.
    view->velocity.z = (view->position.z - view->groundAltitude) * 10;
    *motion = view->velocity;
}

bool AvViewHitTestHover(const IAgentView* view, Vec3 o, Vec3 d, float maxDistance, float tolerance) {
    ASSERT(view);
    const float dd = d.x * d.x + d.y * d.y;
    ASSERT(dd != 0);
    const Vec3 p = view->position;
    // t is the ray parameter of the view's closest horizontal approach, in multiples of d.
    const float t = ((p.x - o.x) * d.x + (p.y - o.y) * d.y) / dd;
    if (t > maxDistance)
        return false;
    // The tolerance grows with t, so farther views are easier to hit.
    const float g = t * tolerance;
    if (std::fabs(d.x * (p.y - o.y) - d.y * (p.x - o.x)) / dd > view->PickRadius() + g)
        return false;
    const float z = o.z + t * d.z;
    // The ray's height at t must lie within the pick height, widened by the tolerance.
    return z >= p.z - view->PickHeight() - g && z <= p.z + g;
}

bool AvViewHitTestModel(const IAgentView* view, HGrModel model, Vec3 origin, Vec3 direction, float* distance) {
    ASSERT(view && distance);
    // Invisible or undrawn views cannot be hit.
    if (!view->visibility || !(view->flags & kAvFlagModelDrawn))
        return false;
    return GrModelIntersect(model, origin, direction, 0.01f, distance, 0) != 0;
}

void AvViewUpdateVisibility(IAgentView* view) {
    ASSERT(view);
    const float dist = AvCameraDistance(view->position);
    uint8_t value;
    if (dist > kFadeEnd) {
        value = 0;
    } else {
        float limit = view->opacity;
        // In cinematic mode views show fully unless marked translucent.
        if (AvTestMode(kAvModeCinematic) && !(view->flags & kAvFlagTranslucent))
            limit = 255;
        if (dist > kFadeStart) {
            // The fade is linear over 250 units (0.004 = 1 / 250): with limit 255 at distance
            // 4875, 255 - round(127.5) = 127.
            const float faded = limit - std::round((dist - kFadeStart) * limit * 0.004f);
            value = uint8_t(std::fmax(0.0f, faded));
        } else {
            value = uint8_t(limit);
        }
    }
    // The model's alpha is set only when the value changes.
    if (value == view->visibility)
        return;
    view->visibility = value;
    if (view->model)
        ModelSetAlpha(view->model, value);
}

// ---- Floating texts -------------------------------------------------------

namespace {

// Texts are posted only for shown views within fade range whose opacity is at least 2.
bool CanPost(const IAgentView* view) {
    return AvViewsShown() && AvCameraDistance(view->position) <= kFadeEnd && view->opacity >= 2;
}

}  // namespace

void AvViewPostText(IAgentView* view, uint32_t kind, const uint16_t* text, uint32_t colour, uint32_t a, uint32_t b) {
    ASSERT(view);
    ASSERT(text);
    if (!CanPost(view))
        return;
    AvFloatEvent e{view->agentId, kind, text, {colour, a, b}};
    FrBroadcast(kAvEventPostText, &e);
}

void AvViewPostCombat(IAgentView* view, uint32_t number, AgentId other, uint32_t kind) {
    ASSERT(view);
    if (!CanPost(view))
        return;
    AvFloatEvent e{view->agentId, kind, nullptr, {0, 0, 0, 0, 0, other, number, 0}};
    FrBroadcast(kAvEventPostCombat, &e);
}

void AvViewPostSkill(IAgentView* view, uint32_t skill, uint32_t number, AgentId other, uint32_t kind) {
    ASSERT(view);
    if (!CanPost(view))
        return;
    // The skill comes from the server: one without a row is shown unnamed.
    const uint16_t* name = nullptr;
    if (skill < ConstSkillTable().Count())
        name = TextEncodeString(ConstSkillGet(skill)->nameId);
    else
        LogPrintfA(2, "AvViewPostSkill(): skill %u has no row", skill);
    // The status value selects 2 or 1 in the event's fifth word.
    AvFloatEvent e{view->agentId, kind, name, {0, 7, 0, skill, AvGetStatusValue() ? 2u : 1u, other, number, 0}};
    FrBroadcast(kAvEventPostCombat, &e);
}

void AvViewPostBubble(IAgentView* view, const uint16_t* text, uint32_t colour, uint32_t size, uint32_t kind) {
    ASSERT(view);
    if (!CanPost(view))
        return;
    AvFloatEvent e{view->agentId, kind, text, {colour, size, 0, 0, 0, 0, 0, 0}};
    FrBroadcast(kAvEventPostBubble, &e);
}
