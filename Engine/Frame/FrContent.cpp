/*
 * Keeps each frame's drawable models in numbered layers, repaints frames whose layers were marked
 * invalid, and runs the alpha fades, the modal dimmer and the caret blink. Marking layers invalid
 * queues the frame on a first-in-first-out repaint list. FrContentUpdate drains that list: it
 * releases the invalid layers and sends the box request and paint codes, and the handlers refill
 * the layers through FrContentAddModels, which accepts only layers being painted at that moment.
 * The same update then steps fades, destroys frames whose fade asked for it, toggles the caret and
 * advances the dimmers. Adding or releasing models resets the cache's steps so the draw program is
 * rebuilt.
 */
#include "FrContent.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "EdError.h"
#include "FrModel.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Log.h"
#include "RtlMath.h"
#include <cstddef>

namespace {

// Both offsets are measured from the start of FrFrame, so the lists hand back frame pointers
// rather than pointers into FrContent.
constexpr int32_t kRepaintOffset = int32_t(offsetof(FrFrame, content) + offsetof(FrContent, repaintLink));
constexpr int32_t kFadeOffset = int32_t(offsetof(FrFrame, content) + offsetof(FrContent, fadeLink));

// Frames wait here for a repaint, first in first out; fades run in the
// fade list; frames whose fade asked for it are destroyed from the last.
List s_repaint(kRepaintOffset);
List s_fades(kFadeOffset);
// This list uses the same link as s_fades, so a frame can sit in only one of the two at a time.
List s_destroyAfterFade(kFadeOffset);
// The layers that may receive models now: 0 outside a repaint.
uint32_t s_painting;

// The focused frame whose caret layer (7) blinks, or null; its phase and
// the seconds since the last toggle.
constexpr uint32_t kCaretLayer = 7;
constexpr float kCaretToggleSeconds = 0.5f;
FrFrame* s_caretFrame;
bool s_caretShown;
float s_caretTimer;

}  // namespace

// The screen dimmed behind a modal frame, drawn first in its layer 0. It
// darkens to 80 % over its first quarter second.
struct FrDimmer {
    // Seconds since creation; it stops advancing once the dimmer has left the dimmer list.
    float elapsed;
    HGrModel model;  // null until layer 0 is painted
    ListLink link;   // in the dimmer list while it still animates
};

namespace {

constexpr float kDimmerSeconds = 0.25f;
List s_dimmers(int32_t(offsetof(FrDimmer, link)));
// Opaque black, shared by every living dimmer.
HGrMaterial s_dimmerMaterial;
// Number of living dimmers: the first one creates the shared material and the last one destroys
// it.
uint32_t s_dimmerCount;

FrFrame* Parent(const FrFrame* frame) {
    return frame->relations.parent ? FrFrameOfRelations(frame->relations.parent) : nullptr;
}

// A frame shows only if neither it nor any of its ancestors has kFrStateNotDrawable.
bool Shown(const FrFrame* frame) {
    for (; frame; frame = Parent(frame))
        if (FrStateTest(frame, kFrStateNotDrawable))
            return false;
    return true;
}

// Closes the models of each layer selected by mask, from last to first, and keeps the layer's
// storage; the cache steps are reset only when some layer actually held models.
void FrContentReleaseLayers(FrFrame* frame, uint32_t mask) {
    for (uint32_t n = 0; n < kFrContentLayers; ++n) {
        FrContentLayer& layer = frame->content.layers[n];
        if (!(mask & 1u << n) || !layer.Count())
            continue;
        FrCacheResetSteps();
        for (uint32_t i = layer.Count(); i-- > 0;)
            HandleClose(layer[i]);
        layer.SetCount(0);
    }
}

// Invalid bits accumulate across calls until FrContentRepaint clears them.
void FrContentMarkInvalid(FrFrame* frame, uint32_t mask) {
    ASSERT(mask);
    frame->content.invalid |= mask;
    ListInsert(&s_repaint, frame, kListBefore, nullptr);
}

// Children are marked before their parent; only children whose relations record a parent are
// followed.
void FrContentInvalidateTree(FrFrame* frame) {
    for (auto* child = ListFirstAs<FrRelations>(&frame->relations.children); child;
         child = ListNextAs(&frame->relations.children, child))
        if (child->parent)
            FrContentInvalidateTree(FrFrameOfRelations(child));
    FrContentMarkInvalid(frame, kFrAllLayers);
}

// The result may be empty or inverted when a and b do not overlap, so callers check that x1 > x0
// and y1 > y0.
FrRect Intersect(const FrRect& a, const FrRect& b) {
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
}

// Models of the frame-space layers follow the frame's rect within the
// viewport its parent gives it; the client-space layers its own clip rect
// and client rect (which moves with the scroll offset).
void FrContentUpdateTransforms(FrFrame* frame, uint32_t mask) {
    // Views are the device's: without one nothing is drawn.
    if (!GrDeviceExists())
        return;
    FrContent& c = frame->content;
    HFrame handle = frame->chain.handle;
    // A layer is reattached only if its bit is in both the current space and the requested mask.
    for (uint32_t space : {kFrFrameSpaceLayers, kFrClientSpaceLayers}) {
        if (!(mask & space))
            continue;
        if (space == kFrFrameSpaceLayers)
            FrSetDrawTransformsParentClip(handle);
        else
            FrSetDrawTransforms(handle);
        for (uint32_t n = 0; n < c.layerCount; ++n)
            if (space & mask & 1u << n)
                GrModelsAttachCurrentView(c.layers[n].Count(), c.layers[n].Data());
    }
}

// Does nothing when the frame has fewer than eight layers, since it then has no caret layer.
void ShowCaretModels(FrFrame* frame, bool shown) {
    FrContent& c = frame->content;
    if (kCaretLayer >= c.layerCount)
        return;
    FrContentLayer& layer = c.layers[kCaretLayer];
    for (uint32_t i = 0; i < layer.Count(); ++i)
        GrModelSetPartsFlag(layer[i], shown ? 1 : 0);
}

// x falls from 1 at elapsed 0 to 0 at 0.25 s and is clamped there, so the alpha eases in: 0 at the
// start, about 38 at 0.125 s (x = 0.5) and 51 from 0.25 s on.
uint8_t DimmerAlpha(float elapsed) {
    float x = 4.0f * (kDimmerSeconds - elapsed);
    if (x < 0.0f)
        x = 0.0f;
    return uint8_t(MathRoundU(255.0f * (0.2f - 0.2f * x * x)));
}

void FrContentCreateDimmer(FrFrame* frame) {
    if (!s_dimmerCount++) {
        HGrTexture black = GrBuildSolidTexture(0xff000000u, 0);
        const uint32_t op = 7, stageFlags = 0x12;
        const int32_t coordSet = 0;
        s_dimmerMaterial = GrMaterialCreate(1, &black, &op, &stageFlags, &coordSet, nullptr, 0x3e0, 10);
        HandleClose(black);
        ASSERT(s_dimmerMaterial);
    }
    // The model stays null until the frame's layer 0 is painted, so a new dimmer draws nothing
    // before then.
    auto* dimmer = new FrDimmer{0.0f, nullptr, {}};
    ListLinkConstruct(&dimmer->link, int32_t(offsetof(FrDimmer, link)));
    ListInsert(&s_dimmers, dimmer, kListBefore, nullptr);
    frame->content.dimmer = dimmer;
}

void DimmerDestroy(FrFrame* frame) {
    FrDimmer* dimmer = frame->content.dimmer;
    if (!dimmer)
        return;
    frame->content.dimmer = nullptr;
    // The draw program may still refer to the old model, so the steps are reset before it is
    // closed.
    if (dimmer->model) {
        FrCacheResetSteps();
        HandleClose(dimmer->model);
    }
    ListUnlink(&dimmer->link);
    delete dimmer;
    if (!--s_dimmerCount) {
        HandleClose(s_dimmerMaterial);
        s_dimmerMaterial = nullptr;
    }
}

// A quad over the whole screen in the root's client space, at the alpha
// its animation has reached: a repaint does not start it again.
void FrDimmerRebuild(FrDimmer* dimmer) {
    if (dimmer->model) {
        FrCacheResetSteps();
        HandleClose(dimmer->model);
    }
    FrFrame* root = FrGetRoot();
    const FrRect& r = root->rect.frame;
    const FrRect& clip = root->rect.clip;
    // The root's frame rect clipped to its clip rect, then moved so the frame's origin is 0,0:
    // frame {0,0,800,600} with clip {0,0,800,500} gives {0,0,800,500}.
    FrRect v = {(r.x0 > clip.x0 ? r.x0 : clip.x0) - r.x0, (r.y0 > clip.y0 ? r.y0 : clip.y0) - r.y0,
                (r.x1 < clip.x1 ? r.x1 : clip.x1) - r.x0, (r.y1 < clip.y1 ? r.y1 : clip.y1) - r.y0};
    dimmer->model = FrModelBuildQuad(v, {0, 0}, {1, 1}, s_dimmerMaterial);
    if (GrDeviceExists()) {
        FrSetDrawTransforms(root->chain.handle);
        GrModelAttachCurrentView(dimmer->model);
    }
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(dimmer->model, 0);
    GrModelSetAlpha(dimmer->model, DimmerAlpha(dimmer->elapsed));
}

void FrDimmerStep(FrDimmer* dimmer, float seconds) {
    dimmer->elapsed += seconds;
    if (dimmer->model)
        GrModelSetAlpha(dimmer->model, DimmerAlpha(dimmer->elapsed));
    // Once the animation is over the dimmer is no longer stepped, and its model keeps the final
    // alpha.
    if (dimmer->elapsed >= kDimmerSeconds)
        ListUnlink(&dimmer->link);
}

// True when the frame was painted; a frame that does not show is left with
// its invalid layers, which showing it again repaints.
bool FrContentRepaint(FrFrame* frame) {
    FrContent& c = frame->content;
    const FrRect& r = frame->rect.frame;
    ASSERT(r.x1 >= r.x0 && r.y1 >= r.y0);
    FrRect v = Intersect(r, frame->rect.clip);
    // The paint record holds the invalid mask, the size, the whole frame rect and the visible part
    // relative to the frame origin: frame {100,50,300,150} with clip {0,0,250,400} gives size 200
    // x 100 and visible part {0,0,150,100}.
    FrPaintInfo info = {c.invalid, r.x1 - r.x0, r.y1 - r.y0, {0, 0, r.x1 - r.x0, r.y1 - r.y0},
                        {v.x0 - r.x0, v.y0 - r.y0, v.x1 - r.x0, v.y1 - r.y0}, {0, 0}};
    FrNonclientGetState(frame, info.nonclient);
    if (!Shown(frame) || !(info.clip.x1 > info.clip.x0) || !(info.clip.y1 > info.clip.y0)) {
        // Nothing of it shows: showing it again repaints it.
        FrContentReleaseLayers(frame, kFrAllLayers);
        return false;
    }
    FrContentReleaseLayers(frame, c.invalid);
    // Handlers may add models only to the layers released here; whatever they invalidate during
    // the paint sets fresh bits and queues the frame again.
    s_painting = c.invalid;
    c.invalid = 0;
    HFrame handle = frame->chain.handle;
    uint32_t painted = s_painting;
    if (painted & 1) {
        // The dimmer is rebuilt before the box request, and FrContentGatherLayer always places its
        // model ahead of layer 0's own models.
        if (c.dimmer)
            FrDimmerRebuild(c.dimmer);
        FrBoxRequest box = {0, 0, info.clip, 0, nullptr};
        FrSendToFrame(frame, kFrCodeBoxRequest.code, uintptr_t(&box), 0);
    }
    // Each send may destroy the frame, so before every later step the handle is checked again,
    // along with whether it still resolves to this record.
    if (FrIsValid(handle))
        FrSendToFrame(frame, kFrCodePaint.code, uintptr_t(&info), 0);
    if (FrIsValid(handle) && FrGetRecord(handle) == frame)
        FrContentUpdateTransforms(frame, painted);
    s_painting = 0;
    return true;
}

void FrContentApplyAlpha(FrFrame* frame, float a) {
    uint32_t byte = MathRoundU(255.0f * a);
    bool transparent = byte == 0;
    if (transparent != (FrStateTest(frame, kFrStateTransparent) != 0)) {
        uint32_t flag = kFrStateTransparent;
        FrStateUpdate(frame, transparent ? flag : 0, transparent ? 0 : flag, 0);
    }
    if (FrStateTest(frame, kFrStateOwnAlpha)) {
        HFrame handle = frame->chain.handle;
        FrSendToFrame(frame, kFrCodeAlpha.code, uintptr_t(&a), 0);
        // If the handler destroyed the frame, its children are not visited.
        if (!FrIsValid(handle))
            return;
    } else {
        for (uint32_t n = 0; n < frame->content.layerCount; ++n)
            for (uint32_t i = 0; i < frame->content.layers[n].Count(); ++i)
                GrModelSetAlpha(frame->content.layers[n][i], uint8_t(byte));
    }
    for (auto* child = ListFirstAs<FrRelations>(&frame->relations.children); child;
         child = ListNextAs(&frame->relations.children, child)) {
        if (!child->parent)
            continue;
        FrFrame* f = FrFrameOfRelations(child);
        if (!(f->style & (kFrStyleWindow | kFrStyleOverlay)))
            FrContentApplyAlpha(f, a * f->content.alpha);
    }
}

// Multiplies the alphas up to and including the first window or overlay on the way to the root,
// then clamps the product to 0..1.
float EffectiveAlpha(const FrFrame* frame) {
    float a = 1.0f;
    for (; frame; frame = Parent(frame)) {
        a *= frame->content.alpha;
        if (frame->style & (kFrStyleWindow | kFrStyleOverlay))
            break;
    }
    return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

// Inverts FrContentFadeStep's line to find the time at which the fade would reach the current
// alpha: start 0, end 1, duration 2 and alpha 0.25 give 0.5 s. With no duration, or with start
// equal to end, it returns the duration, so the fade ends at its next step.
float FrContentFadeElapsed(const FrContent& c) {
    if (c.fadeDuration > 0.0f && c.fadeEnd != c.fadeStart)
        return c.fadeDuration * (c.alpha - c.fadeStart) / (c.fadeEnd - c.fadeStart);
    return c.fadeDuration;
}

// True while the fade runs.
bool FrContentFadeStep(FrFrame* frame, float seconds) {
    FrContent& c = frame->content;
    c.fadeElapsed += seconds;
    // x is clamped at 1 so the alpha lands exactly on fadeEnd.
    if (c.fadeDuration > 0.0f) {
        float x = c.fadeElapsed / c.fadeDuration;
        c.alpha = c.fadeStart + (x < 1.0f ? x : 1.0f) * (c.fadeEnd - c.fadeStart);
    } else {
        c.alpha = c.fadeEnd;
    }
    FrContentApplyAlpha(frame, EffectiveAlpha(frame));
    return c.fadeElapsed < c.fadeDuration;
}

// A running fade goes on along its line from the new alpha.
void FrContentSetAlpha(FrFrame* frame, float alpha) {
    ASSERT(alpha >= 0.0f && alpha <= 1.0f);
    FrContent& c = frame->content;
    if (c.alpha == alpha)
        return;
    c.alpha = alpha;
    if (ListLinkIsLinked(&c.fadeLink))
        c.fadeElapsed = FrContentFadeElapsed(c);
    FrContentApplyAlpha(frame, EffectiveAlpha(frame));
}

void FrContentFade(FrFrame* frame, float start, float end, float seconds, uint32_t flags) {
    ASSERT(seconds >= 0.0f && start >= 0.0f && start <= 1.0f && end >= 0.0f && end <= 1.0f);
    FrContent& c = frame->content;
    // Without kFrFadeFromStart the alpha is kept, and only the remaining part of the line is run:
    // alpha 0.5 with a fade from 0 to 1 over 1 s starts at 0.5 s elapsed. The alpha is first
    // applied at the next update.
    if (flags & kFrFadeFromStart)
        c.alpha = start;
    c.fadeFlags = flags;
    c.fadeEnd = end;
    c.fadeDuration = seconds;
    c.fadeStart = start;
    c.fadeElapsed = FrContentFadeElapsed(c);
    ListInsert(&s_fades, frame, kListBefore, nullptr);
}

}  // namespace

// A new frame starts opaque, with no layers, and is queued for a full repaint.
void FrContentInit(FrFrame* frame) {
    FrContent& c = frame->content;
    c.alpha = 1.0f;
    c.dimmer = nullptr;
    c.layerCount = 0;
    ListLinkConstruct(&c.fadeLink, kFadeOffset);
    ListLinkConstruct(&c.repaintLink, kRepaintOffset);
    FrContentMarkInvalid(frame, kFrAllLayers);
}

void FrContentOnSetUp(FrFrame* frame) {
    // Only modal frames get a dimmer.
    if (frame->style & kFrStyleModal)
        FrContentCreateDimmer(frame);
}

void FrContentOnStateChange(FrFrame* frame, uint32_t state, uint32_t changed) {
    // The caret phase restarts shown with a fresh timer; the frame gaining focus becomes the caret
    // frame, and any loss of focus clears it.
    if (changed & kFrStateFocus) {
        bool gained = state & kFrStateFocus;
        ShowCaretModels(frame, gained);
        s_caretShown = true;
        s_caretTimer = 0.0f;
        s_caretFrame = gained ? frame : nullptr;
    }
    if (!(changed & kFrStateNotDrawable))
        return;
    bool now = state & kFrStateNotDrawable;
    // The earlier state is recovered by flipping the changed bits. Only a real change of
    // drawability repaints the subtree, because a hidden frame's layers were released.
    bool before = (state ^ changed) & kFrStateNotDrawable;
    if (now != before)
        FrContentInvalidateTree(frame);
}

// Releases everything the frame owns and leaves both lists, so that no later update visits a
// destroyed frame.
void FrContentDestroy(FrFrame* frame) {
    FrContentReleaseLayers(frame, kFrAllLayers);
    DimmerDestroy(frame);
    if (s_caretFrame == frame)
        s_caretFrame = nullptr;
    for (auto& layer : frame->content.layers)
        layer.Free();
    ListUnlink(&frame->content.fadeLink);
    ListUnlink(&frame->content.repaintLink);
}

void FrContentInvalidate(FrFrame* frame, uint32_t reason, uint32_t mask) {
    // Reason 4 clears just the given layers; odd reasons move the existing models; reasons 0 and 2
    // repaint all layers.
    ASSERT(reason <= 4);
    if (reason == 4)
        FrContentMarkInvalid(frame, mask);
    else if (reason & 1)
        // A frame that moves takes its content along without a repaint.
        FrContentUpdateTransforms(frame, kFrAllLayers);
    else
        FrContentMarkInvalid(frame, kFrAllLayers);
}

void FrContentRepaintAll(FrFrame* frame) { FrContentInvalidate(frame, 0, kFrAllLayers); }

void FrContentAttachTransforms(FrFrame* frame) { FrContentInvalidate(frame, 1, kFrAllLayers); }

// take hands the handles over to the layer; otherwise each one is duplicated. New models get the
// effective alpha unless the frame handles its own alpha, and a full 255 needs no call.
void FrContentAddModels(FrFrame* frame, uint32_t count, const HHandle* models, uint32_t layer, bool take) {
    ASSERT(layer < kFrContentLayers);
    ASSERT(s_painting & 1u << layer);
    ASSERT(count && models);
    FrContent& c = frame->content;
    if (c.layerCount <= layer)
        c.layerCount = layer + 1;
    FrContentLayer& to = c.layers[layer];
    uint32_t first = to.Count();
    for (uint32_t i = 0; i < count; ++i)
        to.Add(take ? models[i] : HandleDuplicate(models[i]));
    if (!FrStateTest(frame, kFrStateOwnAlpha)) {
        uint32_t byte = MathRoundU(255.0f * EffectiveAlpha(frame));
        if (byte != 255)
            for (uint32_t i = first; i < to.Count(); ++i)
                GrModelSetAlpha(to[i], uint8_t(byte));
    }
    FrCacheResetSteps();
    // The caret shows only on the focus frame, in its shown phase.
    if (layer == kCaretLayer && !(frame == s_caretFrame && s_caretShown))
        for (uint32_t i = first; i < to.Count(); ++i)
            GrModelSetPartsFlag(to[i], 0);
}

// Returns 1 when the layer index lies within the frame's layers, even if that layer is empty, or
// when the dimmer's model was added; otherwise it returns 0.
int FrContentGatherLayer(FrFrame* frame, uint32_t layer, Array<HHandle>* models) {
    FrContent& c = frame->content;
    bool dimmed = layer == 0 && c.dimmer && c.dimmer->model;
    if (dimmed)
        models->Add(c.dimmer->model);
    if (layer >= c.layerCount)
        return dimmed ? 1 : 0;
    for (uint32_t i = 0; i < c.layers[layer].Count(); ++i)
        models->Add(c.layers[layer][i]);
    return 1;
}

void FrContentUpdate(float t) {
    // A handler that invalidates its own frame at every paint would keep
    // this loop going for ever: each frame is repainted at most twice per
    // update, and what it invalidates after that waits for the next draw.
    Array<FrFrame*> again;
    Array<FrFrame*> seen;
    while (FrFrame* frame = ListFirstAs<FrFrame>(&s_repaint)) {
        ListUnlink(&frame->content.repaintLink);
        uint32_t times = 0;
        // Counts this frame's paints during the current update; a third request is set aside and
        // queued again only after the loop, so the loop still ends.
        for (FrFrame* f : seen)
            times += f == frame;
        if (times >= 2) {
            again.Add(frame);
            continue;
        }
        seen.Add(frame);
        HFrame handle = frame->chain.handle;
        // Only a paint whose handlers invalidated the frame again is cyclical:
        // a hidden frame keeps its invalid layers without being painted.
        bool painted = FrContentRepaint(frame);
        // The warning is logged only after the first paint in an update, so a cycling frame logs
        // once per update.
        if (painted && FrIsValid(handle) && FrGetRecord(handle) == frame && frame->content.invalid && times == 0)
            LogPrintfW(1, L"Frame: Cyclical model invalidation detected (layers:%u)", frame->content.invalid);
    }
    for (FrFrame* frame : again)
        ListInsert(&s_repaint, frame, kListBefore, nullptr);
    while (FrFrame* frame = ListFirstAs<FrFrame>(&s_destroyAfterFade)) {
        // The frame is unlinked before it is destroyed, so the loop always moves on to the next
        // entry.
        ListUnlink(&frame->content.fadeLink);
        FrDestroy(frame->chain.handle);
    }
    s_caretTimer += t;
    // The caret toggles once more than 0.5 s have passed, and the leftover time is dropped; the
    // phase flips even when no frame has the caret.
    if (s_caretTimer > kCaretToggleSeconds) {
        if (s_caretFrame)
            ShowCaretModels(s_caretFrame, !s_caretShown);
        s_caretShown = !s_caretShown;
        s_caretTimer = 0.0f;
    }
    for (FrFrame* frame = ListFirstAs<FrFrame>(&s_fades); frame;) {
        // The next frame is read before stepping, because a finished fade takes the frame out of
        // s_fades.
        FrFrame* next = ListNextAs(&s_fades, frame);
        if (!FrContentFadeStep(frame, t)) {
            HFrame handle = frame->chain.handle;
            if (frame->content.fadeFlags & kFrFadeFocus)
                FrKeySetFocus(frame);
            // Taking the focus may have cost the frame (or the next one) its life.
            if (!FrIsValid(handle) || FrGetRecord(handle) != frame) {
                frame = next;
                continue;
            }
            if (frame->content.fadeFlags & kFrFadeDestroy)
                ListInsert(&s_destroyAfterFade, frame, kListBefore, nullptr);
            else
                ListUnlink(&frame->content.fadeLink);
        }
        frame = next;
    }
    for (FrDimmer* dimmer = ListFirstAs<FrDimmer>(&s_dimmers); dimmer;) {
        // The next dimmer is read first, because a finished dimmer unlinks itself while it is
        // stepped.
        FrDimmer* next = ListNextAs(&s_dimmers, dimmer);
        FrDimmerStep(dimmer, t);
        dimmer = next;
    }
}

void FrAddModels(HFrame frame, uint32_t count, const HHandle* models, uint32_t layer) {
    FrContentAddModels(FrGetRecord(frame), count, models, layer, false);
}

// Layers that were never painted report zero models.
uint32_t FrGetLayerModelCount(HFrame frame, uint32_t layer) {
    ASSERT(layer < kFrContentLayers);
    return FrGetRecord(frame)->content.layers[layer].Count();
}

void FrClearContent(HFrame frame) { FrContentInvalidate(FrGetRecord(frame), 4, kFrAllLayers); }

void FrClearContentLayers(HFrame frame, uint32_t mask) {
    ASSERT(mask && !(mask & ~kFrAllLayers));
    FrContentInvalidate(FrGetRecord(frame), 4, mask);
}

void FrSetAlpha(HFrame frame, float alpha) {
    FrContentSetAlpha(FrGetRecord(frame), alpha);
}

float FrGetAlpha(HFrame frame) { return FrGetRecord(frame)->content.alpha; }

float FrGetEffectiveAlpha(HFrame frame) {
    // A null or invalid handle reads as fully opaque.
    return frame && FrIsValid(frame) ? EffectiveAlpha(FrGetRecord(frame)) : 1.0f;
}

void FrFade(HFrame frame, float start, float end, float seconds, uint32_t flags) {
    FrContentFade(FrGetRecord(frame), start, end, seconds, flags);
}
