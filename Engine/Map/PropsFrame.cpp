/*
 * Runs the props' per-frame work in two calls. PropsSetView takes the camera and collects two prop
 * lists, visible and second, from the partition cells the vis masks let through. PropsAnimate then
 * either runs the main pass, which makes models on first sight, advances them, gathers their parts
 * and fades props whose parts cross the eye-to-target line, or runs the alternate pass, which
 * animates the second list. The fade test reads the eye, direction and distance PropsSetView
 * stores, so the view must be set before the main pass. A static initializer hooks both calls into
 * the map frame's ops.
 */
#include "AgentView.h"
#include "Log.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "MapVis.h"
#include "PropsLocal.h"
#include "RtlMath.h"
#include <cmath>

// The props' frame: the view picks the props of the cells the camera can
// see, the animation step makes and moves their models, and props that
// stand between the camera and its target fade out.

// Neighbouring props animate at slightly different speeds so that the
// same models do not move in step.
static const float kSpeedFactors[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};

// Stores the eye, the eye-to-target vector, its length and its unit direction; when eye and target
// coincide, the direction is zero.
void PropsSetView(PropsContext* context, const float eye[3], const float target[3], float range) {
    ASSERT(context && eye && target);
    for (uint32_t k = 0; k < 3; ++k) {
        context->eye[k] = eye[k];
        context->toTarget[k] = target[k] - eye[k];
    }
    const float* d = context->toTarget;
    context->distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (uint32_t k = 0; k < 3; ++k)
        context->direction[k] = context->distance > 0 ? d[k] / context->distance : 0;
    CPartition* partition = &context->partition;
    // The range comes from the environment's data: below 0 reaches no
    // further than the eye's cell (and fmin passes over a NaN).
    const float reach = std::fmax(0.0f, std::fmin(range, context->viewRangeLimit));
    // The query reach in whole cells, rounded up: with an inverseSide of 1/1536, a reach of 4000
    // gives ceil(2.60) = 3.
    partition->cellRadius = MathCeilU(partition->inverseSide * reach);
    context->visible.Clear();
    context->second.Clear();
    const uint32_t level = partition->levelDifference;
    // The masks are taken at the partition's level difference, and each level halves the side in
    // blocks.
    const uint32_t side = kMapVisBlocks >> level;
    const AvMaskSet first = {MapVisGetLevel(0, level, nullptr), MapVisRowWords(level), side};
    const AvMaskSet second = {MapVisGetLevel(1, level, nullptr), MapVisRowWords(level), side};
    PartitionMaskedViewQuery(partition, eye, first, second);
    // One stamp for both lists, each kept in its own field of the entry.
    const int32_t stamp = int32_t(++partition->collectStamp);
    // Bit 0 of a cell's marks feeds the visible list and bit 1 the second list.
    for (IPartition::Cell* cell : partition->result) {
        for (auto* tag = ListFirstAs<IPartition::Tag>(&cell->tags); tag;
             tag = ListNextAs<IPartition::Tag>(&cell->tags, tag)) {
            auto* prop = static_cast<IProps::Prop*>(tag->object);
            // A prop tagged in several cells joins each list at most once, since after the first
            // time its stamp equals this call's.
            if ((cell->marks & 1) && prop->entry.stamp != stamp) {
                prop->entry.stamp = stamp;
                context->visible.Add(prop);
            }
            if ((cell->marks & 2) && prop->entry.stamp2 != stamp) {
                prop->entry.stamp2 = stamp;
                context->second.Add(prop);
            }
        }
    }
    // Props in the always list join both lists unconditionally, with no stamp check.
    for (IProps::Prop* prop : context->always) {
        context->visible.Add(prop);
        context->second.Add(prop);
    }
}

// Whether the prop hides the target from the eye this frame.
static bool Blocks(const PropsContext* context, const IProps::Prop* prop) {
    const PropModelRecord* record = prop->modelRecord;
    // No fade when fading is off, when bit 1 of the model's bounds flags is set, or when its top
    // is not above 36 (a NaN top included).
    if (context->fadeDisabled || (record->boundsFlags & 2) || !(record->top > 36.0f))
        return false;
    const float* u = context->direction;
    const float lengthSq = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    // A direction far from unit length, such as the zero direction of a coinciding eye and target,
    // is logged and asserted.
    if (!(lengthSq >= 0.8f && lengthSq <= 1.2f)) {
        const float* e = context->eye;
        LogPrintfA(2, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", double(u[0]), double(u[1]), double(u[2]),
                   double(e[0]), double(e[1]), double(e[2]), double(context->distance));
        AssertFail("Props::UpdateOpacity", __FILE__, __LINE__);
    }
    // A cheap 2D test runs first, the eye-to-target segment against the prop's circle in x and y;
    // only a crossing goes on to the per-part test.
    const float circle[3] = {prop->position[0], prop->position[1], record->radius};
    float t0 = 0, t1 = 0;
    if (!MathSegmentCircle2(circle, context->eye, context->toTarget, &t0, &t1))
        return false;
    for (uint32_t i = 0; i < prop->partCount; ++i) {
        // Each part is tested along the unit direction only as far as the target.
        float distance = context->distance;
        if (PropsGetModelOps()->intersectPart(context->parts[prop->firstPart + i], context->eye, u, &distance))
            return true;
    }
    return false;
}

static void UpdateOpacity(const PropsContext* context, IProps::Prop* prop, float dt) {
    const float before = prop->opacity;
    if (Blocks(context, prop)) {
        // While the prop blocks, the delay drains first, and then opacity falls 2 per second to a
        // floor of 0.2.
        if (prop->fadeDelay != 0)
            prop->fadeDelay = std::fmax(0.0f, prop->fadeDelay - dt);
        else
            prop->opacity = std::fmax(0.2f, prop->opacity - 2 * dt);
    } else if (prop->fadeDelay < 0.5f) {
        prop->fadeDelay = std::fmin(0.5f, prop->fadeDelay + dt);
    } else {
        prop->opacity += 4 * dt;
        if (prop->opacity >= 1.0f) {
            prop->opacity = 1.0f;
            prop->fadeDelay = kPropsInitialDelay;
        }
    }
    // The model is told only of changes, on a 0 to 255 scale: 0.2 gives 51.
    if (prop->opacity != before)
        PropsGetModelOps()->setDetail(prop->model, MathRoundU(prop->opacity * 255.0f));
}

static void VisibleStep(PropsContext* context, float dt, uint32_t key, Array<HGrModel>* list,
                        Array<HGrModel>* second) {
    const PropsModelOps* ops = PropsGetModelOps();
    ++context->frame;
    // parts is rebuilt on every call, and each prop's firstPart and partCount index into it;
    // Blocks reads those parts, so UpdateOpacity must follow animate.
    context->parts.Clear();
    for (uint32_t i = 0; i < context->visible.Count(); ++i) {
        IProps::Prop* prop = context->visible[i];
        if (!prop->model)
            PropsCreateModel(context, prop);
        // A prop whose model cannot be made is left out of this frame.
        if (!prop->model)
            continue;
        // The factor cycles with both the key and the prop's place in the list, so props next to
        // each other in the list get different speeds.
        const float factor = kSpeedFactors[(key % 7 + i) % 7];
        const uint32_t first = context->parts.Count();
        prop->firstPart = first;
        // A prop already animated for this key, for example by the alternate pass, is not advanced
        // again.
        ops->animate(prop->model, key == prop->animationKey ? 0.0f : dt * factor, 0, &context->parts);
        prop->partCount = context->parts.Count() - first;
        prop->animationKey = key;
        prop->frameStamp = context->frame;
        UpdateOpacity(context, prop, dt);
        for (uint32_t k = 0; k < prop->partCount; ++k) {
            list->Add(context->parts[first + k]);
            // The parts of props that use the shared texture also go to the second list.
            if (second && (prop->flags & kPropSharedTexture))
                second->Add(context->parts[first + k]);
        }
    }
}

static void SecondStep(PropsContext* context, float dt, uint32_t key, Array<HGrModel>* list) {
    const PropsModelOps* ops = PropsGetModelOps();
    for (IProps::Prop* prop : context->second) {
        if (!prop->model)
            PropsCreateModel(context, prop);
        if (!prop->model)
            continue;
        // The alternate pass uses mode 2 and no speed factor, and it appends straight to list
        // without recording parts or updating opacity.
        ops->animate(prop->model, key == prop->animationKey ? 0.0f : dt, 2, list);
        prop->animationKey = key;
    }
}

void PropsAnimate(PropsContext* context, uint32_t alternate, float timeStep, uint32_t key, Array<HGrModel>* list,
                  Array<HGrModel>* second) {
    ASSERT(context && list);
    const PropsModelOps* ops = PropsGetModelOps();
    const HGrTexture shared = ops->sharedTexture();
    // A new shared texture is set into slot 5 of every made model whose prop uses the shared
    // texture.
    if (shared != context->shared) {
        context->shared = shared;
        for (IProps::Prop* prop : context->props) {
            if (prop->model && (prop->flags & kPropSharedTexture))
                ops->setSlotTexture(prop->model, 5, shared);
        }
    }
    if (alternate)
        SecondStep(context, timeStep, key, list);
    else
        VisibleStep(context, timeStep, key, list, second);
}

// ---- The map's frame ----

static void FrameSetView(MapRecord* map, const float eye[3], const float target[3], float distance) {
    // Forwards to the props only when the map has a context.
    if (map->props)
        PropsSetView(static_cast<PropsContext*>(map->props), eye, target, distance);
}

static void FrameAnimate(MapRecord* map, uint32_t reflection, float timeStep, uint32_t frame, Array<HGrModel>* list,
                         Array<HGrModel>* second) {
    if (map->props)
        PropsAnimate(static_cast<PropsContext*>(map->props), reflection, timeStep, frame, list, second);
}

// Runs during static initialization: the comma expression installs both hooks in the map frame's
// ops and yields true.
static const bool s_frameOpsRegistered =
    (MapFrameGetOps()->propsSetView = FrameSetView, MapFrameGetOps()->propsAnimate = FrameAnimate, true);
