#include "FrContent.h"
#include "FrLocal.h"
#include "EdError.h"
#include "GrModel.h"
#include "Log.h"
#include "RtlMath.h"
#include <cstddef>

namespace {

constexpr int32_t kRepaintOffset = int32_t(offsetof(FrFrame, content) + offsetof(FrContentPart, repaintLink));
constexpr int32_t kFadeOffset = int32_t(offsetof(FrFrame, content) + offsetof(FrContentPart, fadeLink));

// Frames wait here for a repaint, first in first out; fades run in the
// fade list; frames whose fade asked for it are destroyed from the last.
List s_repaint(kRepaintOffset);
List s_fades(kFadeOffset);
List s_destroyAfterFade(kFadeOffset);
// The layers that may receive models now: 0 outside a repaint.
uint32_t s_painting;

FrFrame* Parent(const FrFrame* frame) {
    return frame->relations.parent ? FrFrameOfRelations(frame->relations.parent) : nullptr;
}

bool Shown(const FrFrame* frame) {
    for (; frame; frame = Parent(frame))
        if (FrStateTest(frame, kFrStateNotDrawable))
            return false;
    return true;
}

void ReleaseLayers(FrFrame* frame, uint32_t mask) {
    for (uint32_t n = 0; n < kFrContentLayers; ++n) {
        Array<HHandle>& layer = frame->content.layers[n];
        if (!(mask & 1u << n) || !layer.Count())
            continue;
        FrCacheInvalidate();
        for (uint32_t i = layer.Count(); i-- > 0;)
            HandleClose(layer[i]);
        layer.SetCount(0);
    }
}

void MarkInvalid(FrFrame* frame, uint32_t mask) {
    ASSERT(mask);
    frame->content.invalid |= mask;
    ListInsert(&s_repaint, frame, kListBefore, nullptr);
}

void InvalidateTree(FrFrame* frame) {
    for (auto* child = ListFirstAs<FrRelations>(&frame->relations.children); child;
         child = ListNextAs(&frame->relations.children, child))
        if (child->parent)
            InvalidateTree(FrFrameOfRelations(child));
    MarkInvalid(frame, kFrAllLayers);
}

FrRect Intersect(const FrRect& a, const FrRect& b) {
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
}

void Repaint(FrFrame* frame) {
    FrContentPart& c = frame->content;
    const FrRect& r = frame->rect.frame;
    ASSERT(r.x1 >= r.x0 && r.y1 >= r.y0);
    FrRect v = Intersect(r, frame->rect.clip);
    FrPaintInfo info = {c.invalid, r.x1 - r.x0, r.y1 - r.y0, {0, 0, r.x1 - r.x0, r.y1 - r.y0},
                        {v.x0 - r.x0, v.y0 - r.y0, v.x1 - r.x0, v.y1 - r.y0}, {0, 0}};
    if (!Shown(frame) || !(info.clip.x1 > info.clip.x0) || !(info.clip.y1 > info.clip.y0)) {
        // Nothing of it shows: showing it again repaints it.
        ReleaseLayers(frame, kFrAllLayers);
        return;
    }
    ReleaseLayers(frame, c.invalid);
    s_painting = c.invalid;
    c.invalid = 0;
    HFrame handle = frame->chain.handle;
    if (s_painting & 1) {
        FrBoxRequest box = {0, 0, info.clip, 0, nullptr};
        FrSendToFrame(frame, kFrCodeBoxRequest, uintptr_t(&box), 0);
    }
    if (FrIsValid(handle))
        FrSendToFrame(frame, kFrCodePaint, uintptr_t(&info), 0);
    s_painting = 0;
}

void ApplyAlpha(FrFrame* frame, float a) {
    uint32_t byte = MathRoundU(255.0f * a);
    bool transparent = byte == 0;
    if (transparent != (FrStateTest(frame, kFrStateTransparent) != 0)) {
        uint32_t flag = kFrStateTransparent;
        FrStateUpdate(frame, transparent ? flag : 0, transparent ? 0 : flag, 0);
    }
    if (FrStateTest(frame, kFrStateOwnAlpha)) {
        HFrame handle = frame->chain.handle;
        FrSendToFrame(frame, kFrCodeAlpha, uintptr_t(&a), 0);
        if (!FrIsValid(handle))
            return;
    } else {
        for (auto& layer : frame->content.layers)
            for (uint32_t i = 0; i < layer.Count(); ++i)
                GrModelSetAlpha(layer[i], uint8_t(byte));
    }
    for (auto* child = ListFirstAs<FrRelations>(&frame->relations.children); child;
         child = ListNextAs(&frame->relations.children, child)) {
        if (!child->parent)
            continue;
        FrFrame* f = FrFrameOfRelations(child);
        if (!(f->style & (kFrStyleWindow | kFrStyleOverlay)))
            ApplyAlpha(f, a * f->content.alpha);
    }
}

float EffectiveAlpha(const FrFrame* frame) {
    float a = 1.0f;
    for (; frame; frame = Parent(frame)) {
        a *= frame->content.alpha;
        if (frame->style & (kFrStyleWindow | kFrStyleOverlay))
            break;
    }
    return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

float FadeElapsed(const FrContentPart& c) {
    if (c.fadeDuration > 0.0f && c.fadeEnd != c.fadeStart)
        return c.fadeDuration * (c.alpha - c.fadeStart) / (c.fadeEnd - c.fadeStart);
    return c.fadeDuration;
}

// True while the fade runs.
bool FadeStep(FrFrame* frame, float seconds) {
    FrContentPart& c = frame->content;
    c.fadeElapsed += seconds;
    if (c.fadeDuration > 0.0f) {
        float x = c.fadeElapsed / c.fadeDuration;
        c.alpha = c.fadeStart + (x < 1.0f ? x : 1.0f) * (c.fadeEnd - c.fadeStart);
    } else {
        c.alpha = c.fadeEnd;
    }
    ApplyAlpha(frame, EffectiveAlpha(frame));
    return c.fadeElapsed < c.fadeDuration;
}

}  // namespace

void FrContentOnFrameCreate(FrFrame* frame) {
    FrContentPart& c = frame->content;
    c.alpha = 1.0f;
    ListLinkConstruct(&c.fadeLink, kFadeOffset);
    ListLinkConstruct(&c.repaintLink, kRepaintOffset);
    MarkInvalid(frame, kFrAllLayers);
}

void FrContentOnSetUp(FrFrame*) {}

void FrContentOnStateChange(FrFrame* frame, uint32_t state, uint32_t changed) {
    if (!(changed & kFrStateNotDrawable))
        return;
    bool now = state & kFrStateNotDrawable;
    bool before = (state ^ changed) & kFrStateNotDrawable;
    if (now != before)
        InvalidateTree(frame);
}

void FrContentOnFrameDestroy(FrFrame* frame) {
    ReleaseLayers(frame, kFrAllLayers);
    for (auto& layer : frame->content.layers)
        layer.Free();
    ListUnlink(&frame->content.fadeLink);
    ListUnlink(&frame->content.repaintLink);
}

void FrContentRepaintAll(FrFrame* frame) { MarkInvalid(frame, kFrAllLayers); }

// Models follow their frame's transforms once the content builders attach
// them; until then a move repaints nothing.
void FrContentAttachTransforms(FrFrame*) {}

void FrContentUpdate(float t) {
    // A handler that invalidates its own frame at every paint would keep
    // this loop going for ever: each frame is repainted at most twice per
    // update, and what it invalidates after that waits for the next draw.
    Array<FrFrame*> again;
    Array<FrFrame*> seen;
    while (FrFrame* frame = ListFirstAs<FrFrame>(&s_repaint)) {
        ListUnlink(&frame->content.repaintLink);
        uint32_t times = 0;
        for (FrFrame* f : seen)
            times += f == frame;
        if (times >= 2) {
            again.Add(frame);
            continue;
        }
        seen.Add(frame);
        HFrame handle = frame->chain.handle;
        Repaint(frame);
        if (FrIsValid(handle) && FrGetRecord(handle) == frame && frame->content.invalid && times == 0)
            LogPrintfW(1, L"Frame: Cyclical model invalidation detected (layers:%u)", frame->content.invalid);
    }
    for (FrFrame* frame : again)
        ListInsert(&s_repaint, frame, kListBefore, nullptr);
    while (FrFrame* frame = ListFirstAs<FrFrame>(&s_destroyAfterFade)) {
        ListUnlink(&frame->content.fadeLink);
        FrDestroy(frame->chain.handle);
    }
    for (FrFrame* frame = ListFirstAs<FrFrame>(&s_fades); frame;) {
        FrFrame* next = ListNextAs(&s_fades, frame);
        if (!FadeStep(frame, t)) {
            // Giving the focus comes with keyboard routing.
            if (frame->content.fadeFlags & kFrFadeDestroy)
                ListInsert(&s_destroyAfterFade, frame, kListBefore, nullptr);
            else
                ListUnlink(&frame->content.fadeLink);
        }
        frame = next;
    }
}

// The content models' texture cache comes with the model builders.
void FrFlushTextureCache() {}

void FrAddModels(HFrame frame, uint32_t count, const HHandle* models, uint32_t layer) {
    FrFrame* f = FrGetRecord(frame);
    ASSERT(layer < kFrContentLayers);
    ASSERT(s_painting & 1u << layer);
    ASSERT(count && models);
    Array<HHandle>& to = f->content.layers[layer];
    uint32_t first = to.Count();
    for (uint32_t i = 0; i < count; ++i)
        to.Add(HandleDuplicate(models[i]));
    if (!FrStateTest(f, kFrStateOwnAlpha)) {
        uint32_t byte = MathRoundU(255.0f * EffectiveAlpha(f));
        if (byte != 255)
            for (uint32_t i = first; i < to.Count(); ++i)
                GrModelSetAlpha(to[i], uint8_t(byte));
    }
    FrCacheInvalidate();
}

uint32_t FrGetLayerModelCount(HFrame frame, uint32_t layer) {
    ASSERT(layer < kFrContentLayers);
    return FrGetRecord(frame)->content.layers[layer].Count();
}

void FrClearContent(HFrame frame) { MarkInvalid(FrGetRecord(frame), kFrAllLayers); }

void FrClearContentLayers(HFrame frame, uint32_t mask) {
    ASSERT(mask && !(mask & ~kFrAllLayers));
    MarkInvalid(FrGetRecord(frame), mask);
}

void FrSetAlpha(HFrame frame, float alpha) {
    FrFrame* f = FrGetRecord(frame);
    ASSERT(alpha >= 0.0f && alpha <= 1.0f);
    FrContentPart& c = f->content;
    if (c.alpha == alpha)
        return;
    c.alpha = alpha;
    if (ListLinkIsLinked(&c.fadeLink))
        c.fadeElapsed = FadeElapsed(c);
    ApplyAlpha(f, EffectiveAlpha(f));
}

float FrGetAlpha(HFrame frame) { return FrGetRecord(frame)->content.alpha; }

float FrGetEffectiveAlpha(HFrame frame) {
    return frame && FrIsValid(frame) ? EffectiveAlpha(FrGetRecord(frame)) : 1.0f;
}

void FrFade(HFrame frame, float start, float end, float seconds, uint32_t flags) {
    FrFrame* f = FrGetRecord(frame);
    ASSERT(seconds >= 0.0f && start >= 0.0f && start <= 1.0f && end >= 0.0f && end <= 1.0f);
    FrContentPart& c = f->content;
    if (flags & kFrFadeFromStart)
        c.alpha = start;
    c.fadeFlags = flags;
    c.fadeEnd = end;
    c.fadeDuration = seconds;
    c.fadeStart = start;
    c.fadeElapsed = FadeElapsed(c);
    ListInsert(&s_fades, f, kListBefore, nullptr);
}
