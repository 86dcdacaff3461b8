#include "FrRect.h"
#include "FrFont.h"
#include "FrLocal.h"
#include "EdError.h"
#include "GrTransform.h"
#include <cmath>

// The screen in layout units, the UI scale, pixel snapping, conversions
// between frames, projections and docking. All arithmetic is single
// precision, as the layout's own.

namespace {

Vec2 s_screen = {0, 0};  // the root frame's size in layout units
float s_scale = 1.0f;    // layout units per pixel
uint32_t s_pixels[2];    // the last pixel size, for change detection

// The small-window shrink keeps a design of this many units on the screen.
constexpr float kDesignWidth = 792.0f;
constexpr float kDesignHeight = 536.0f;
// Below this diagonal (1280 pixels, squared) the layout is drawn at 0.9.
constexpr uint64_t kSmallDiagonalSquared = 0x190000;

float SnapDown(float v, float s) { return std::floor(v / s + 0.01f) * s; }
float SnapUp(float v, float s) { return std::ceil(v / s - 0.01f) * s; }
float SnapNearest(float v, float s) { return std::nearbyint(v / s) * s; }

Vec2 Corner(const FrRect& r) { return {r.x0, r.y0}; }

void DrawTransforms(const FrFrame* frame, const FrRect& clip) {
    float s = s_scale;
    float rect[4] = {SnapDown(clip.x0, s), SnapDown(clip.y0, s), SnapUp(clip.x1, s), SnapUp(clip.y1, s)};
    GrTransformIdentity(kGrTransformProjection);
    // An empty clip rect draws nothing; the identity spares a division by 0.
    if (rect[2] > rect[0] && rect[3] > rect[1])
        GrTransformOrtho(kGrTransformProjection, rect, 1.0f);
    GrTransformIdentity(kGrTransformView);
    const FrRect& c = frame->rect.client;
    GrTransformTranslate(kGrTransformView, {SnapNearest(c.x0, s), SnapNearest(c.y0, s), 0});
}

struct Docked {
    float x, y, w, h;
};

// The height's size bits are the width's, moved up.
constexpr uint32_t kHeightBitsShift = 3;
static_assert(kFrDockHeightFixed == kFrDockWidthFixed << kHeightBitsShift &&
              kFrDockHeightAtMost == kFrDockWidthAtMost << kHeightBitsShift &&
              kFrDockHeightAtLeast == kFrDockWidthAtLeast << kHeightBitsShift);

// One side of the frame: the container's whole extent, the given size, or
// the measured one, bounded by the given where the bits ask. bits are the
// side's size bits as the width's.
float DockExtent(bool full, uint32_t bits, float container, float given, float measured) {
    if (full)
        return container;
    if (bits & kFrDockWidthFixed)
        return given;
    if (bits & kFrDockWidthAtMost)
        return std::fmin(given, measured);
    if (bits & kFrDockWidthAtLeast)
        return std::fmax(given, measured);
    return measured;
}

// Where the frame goes in the container, and the cut of the container.
Docked DockCompute(HFrame handle, uint32_t f, FrRect* c, const FrDockSize* given) {
    ASSERT(handle && c);
    ASSERT(c->x0 <= c->x1 && c->y0 <= c->y1);
    FrDockSize r = given ? *given : FrDockSize{};
    ASSERT(r.flags < 64);
    float cw = c->x1 - c->x0, ch = c->y1 - c->y0;
    Vec2 available = {r.flags & kFrDockWidthFixed ? r.width : cw, r.flags & kFrDockHeightFixed ? r.height : ch};
    bool widthDecided = (f & kFrDockFullWidth) || (r.flags & kFrDockWidthFixed);
    bool heightDecided = (f & kFrDockFullHeight) || (r.flags & kFrDockHeightFixed);
    Vec2 m = {0, 0};
    if (!widthDecided || !heightDecided)
        FrMeasure(&m, handle, available);

    Docked d;
    d.w = DockExtent(f & kFrDockFullWidth, r.flags, cw, r.width, m.x);
    d.h = DockExtent(f & kFrDockFullHeight, r.flags >> kHeightBitsShift, ch, r.height, m.y);

    if (f & (kFrDockLeft | kFrDockFullWidth))
        d.x = c->x0;
    else if (f & kFrDockRight)
        d.x = c->x1 - d.w;
    else if (f & kFrDockCentre)
        d.x = c->x0 + (cw - d.w) / 2;
    else
        AssertFail("No horizontal placement flags were specified.", __FILE__, __LINE__);
    if (f & (kFrDockBottom | kFrDockFullHeight))
        d.y = c->y0;
    else if (f & kFrDockTop)
        d.y = c->y1 - d.h;
    else if (f & kFrDockCentre)
        d.y = c->y0 + (ch - d.h) / 2;
    else
        AssertFail("No vertical placement flags were specified.", __FILE__, __LINE__);
    return d;
}

void DockCut(uint32_t f, FrRect* c, const Docked& d) {
    if (f & kFrDockCutWidth) {
        if (f & kFrDockFullWidth)
            c->x0 = c->x1 = (c->x0 + c->x1) / 2;
        else
            FrRectInset(f & (kFrDockLeft | kFrDockRight), c, d.w);
    }
    if (f & kFrDockCutHeight) {
        if (f & kFrDockFullHeight)
            c->y0 = c->y1 = (c->y0 + c->y1) / 2;
        else
            FrRectInset(f & (kFrDockBottom | kFrDockTop), c, d.h);
    }
}

void DockReport(FrDockSize* size, const Docked& d) {
    if (!size)
        return;
    size->x = d.x;
    size->y = d.y;
    size->outWidth = d.w;
    size->outHeight = d.h;
}

}  // namespace

Vec2 FrScreenSize() { return s_screen; }

void FrSetScreenSize(uint32_t w, uint32_t h) {
    float width = float(w), height = float(h);
    float d = FrFontGetScale();
    if (w < 792 || h < 536) {
        float m = std::fmin(width / kDesignWidth, height / kDesignHeight);
        if (m > 0) {
            width = width / m;
            height = height / m;
        }
    } else if (uint64_t(w) * w + uint64_t(h) * h < kSmallDiagonalSquared) {
        d = d * 0.9f;
    }
    s_scale = 1.0f / d;
    s_screen = {width / d, height / d};
    if (w != s_pixels[0] || h != s_pixels[1]) {
        s_pixels[0] = w;
        s_pixels[1] = h;
        FrBroadcastFramework(kFrCodeScreenSize, 0, 0);
    }
}

void FrScreenSizeReapply() { FrSetScreenSize(s_pixels[0], s_pixels[1]); }

float FrGetUiScale() { return s_scale; }

void FrGetScreenSize(Vec2* size) {
    ASSERT(size);
    *size = s_screen;
}

float FrScaleRound(float value) { return SnapUp(value, s_scale); }

void FrSnapPoint(Vec2* out, Vec2 point) {
    ASSERT(out);
    *out = {SnapNearest(point.x, s_scale), SnapNearest(point.y, s_scale)};
}

void FrScreenToFrame(Vec2* out, HFrame from, Vec2 point, HFrame to) {
    ASSERT(out);
    const FrFrame* a = FrGetRecordOrRoot(from);
    const FrFrame* b = FrGetRecordOrRoot(to);
    ASSERT(a != b);
    Vec2 aCorner = Corner(a->rect.client), bCorner = Corner(b->rect.client);
    *out = {point.x + aCorner.x - bCorner.x, point.y + aCorner.y - bCorner.y};
}

void FrFromViewCoords(Vec2* out, HFrame frame, Vec2 point) {
    ASSERT(out);
    const FrRect& c = FrGetRecord(frame)->rect.client;
    *out = {(point.x + 1) / 2 * (c.x1 - c.x0), (point.y + 1) / 2 * (c.y1 - c.y0)};
}

void FrSetViewProjection(HFrame frame, uint32_t fovKind, float fov, float distance) {
    const FrRect& clip = FrGetRecord(frame)->rect.clip;
    ASSERT(fovKind <= 2 && fov > 0 && distance > 0);
    GrTransformIdentity(kGrTransformProjection);
    float w = clip.x1 - clip.x0, h = clip.y1 - clip.y0;
    if (!(w > 0 && h > 0))
        return;
    // The given angle is the kind-0 measure of a 4:3 picture, whatever the
    // kind asked for.
    if (fovKind != 0)
        fov = GrTransformConvertFov(0, fovKind, fov, 1.3333334f);
    GrTransformPerspective(kGrTransformProjection, fovKind, fov, distance, w / h);
}

void FrSetDrawTransforms(HFrame frame) {
    const FrFrame* record = FrGetRecord(frame);
    DrawTransforms(record, record->rect.clip);
}

void FrSetDrawTransformsParentClip(HFrame frame) {
    const FrFrame* record = FrGetRecord(frame);
    DrawTransforms(record, FrRectParentClip(record));
}

void FrRectInset(uint32_t edges, FrRect* rect, float amount) {
    ASSERT(rect);
    ASSERT(edges & (kFrDockBottom | kFrDockLeft | kFrDockRight | kFrDockTop));
    if (edges & kFrDockBottom)
        rect->y0 = std::fmin(rect->y0 + amount, rect->y1);
    if (edges & kFrDockLeft)
        rect->x0 = std::fmin(rect->x0 + amount, rect->x1);
    if (edges & kFrDockRight)
        rect->x1 = std::fmax(rect->x1 - amount, rect->x0);
    if (edges & kFrDockTop)
        rect->y1 = std::fmax(rect->y1 - amount, rect->y0);
}

void FrRectInsetAccumulate(uint32_t edges, FrRect* rect, float amount, Vec2* size) {
    ASSERT(rect && size);
    FrRect old = *rect;
    FrRectInset(edges, rect, amount);
    size->x += (rect->x0 - old.x0) + (old.x1 - rect->x1);
    size->y += (rect->y0 - old.y0) + (old.y1 - rect->y1);
}

void FrDock(HFrame frame, uint32_t flags, FrRect* container, FrDockSize* size) {
    Docked d = DockCompute(frame, flags, container, size);
    // Measuring may have cost the frame its life.
    if (FrIsValid(frame))
        FrSetRect(frame, {d.x, d.y}, {d.w, d.h});
    DockCut(flags, container, d);
    DockReport(size, d);
}

void FrDockMeasure(HFrame frame, uint32_t flags, FrRect* container, Vec2* total, FrDockSize* size) {
    ASSERT(total);
    Docked d = DockCompute(frame, flags, container, size);
    DockCut(flags, container, d);
    total->x = flags & kFrDockCutWidth ? total->x + d.w : std::fmax(total->x, d.w);
    total->y = flags & kFrDockCutHeight ? total->y + d.h : std::fmax(total->y, d.h);
    DockReport(size, d);
}
