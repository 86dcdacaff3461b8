/*
 * Runs a scroll bar frame through a CtlScrollBar object kept in the frame's user data; create time
 * picks the vertical base class or the horizontal subclass by style. The base class lays the bar
 * out along y, and the subclass overrides only the axis-bound pieces, so Measure, HitTest and
 * PositionAt serve both. Geometry is recomputed from the last painted size and the skin size the
 * frame reports, at each paint, press, move and repeat. Presses, held-repeat timers, keys and the
 * eased animation never set the position themselves. They send step or go-to notifications to the
 * parent, and the position changes only through the set codes, which clamp it.
 */
#include "CtlScroll.h"
#include "CtlDump.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GrBuild.h"
#include "Mem.h"
#include "RtlMath.h"
#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr const char* kSource = "CtlScroll";
constexpr uint32_t kTrackLayer = 4;
constexpr uint32_t kThumbLayer = 5;
constexpr uint32_t kTrackLayerMask = 1u << kTrackLayer;
constexpr uint32_t kThumbLayerMask = 1u << kThumbLayer;
constexpr uint32_t kSolidMaterialFlags = 992;
// Length of an eased scroll in seconds; Ease reaches its end exactly at this t.
constexpr float kAnimationSeconds = 0.25f;
// Delay before the first repeat of a held arrow or page area; kNextRepeat is the delay between
// later repeats, both in seconds.
constexpr float kFirstRepeat = 0.5f;
constexpr float kNextRepeat = 0.1f;
constexpr uint32_t kRepeatTimer = 0;

// Box kinds that AnswerBox knows; any other kind is left to the default handler.
enum : uint32_t {
    kBoxForward = 1,
    kBoxBack = 2,
    kBoxTrack = 3,
    kBoxThumb = 4,
};

// delta is the number of positions the whole animation moves; t is the seconds run so far, capped
// at kAnimationSeconds.
struct Animation {
    int32_t delta;
    float t;
};

// Everything the drawing and the hit test need, worked out from one size.
struct Geometry {
    float length;      // L: along the axis
    float thickness;   // T
    float arrowEnd;    // a: slot 8
    float trackStart;  // s: slot 9 of a
    float thumb;       // n
    float step;        // track units per position
    float lead;        // the thumb's leading edge
};

// The vertical bar; the horizontal one overrides the axis-bound slots.
class CtlScrollBar {
public:
    CtlScrollBar() = default;
    CtlScrollBar(const CtlScrollBar&) = delete;
    CtlScrollBar& operator=(const CtlScrollBar&) = delete;
    virtual ~CtlScrollBar() { FreeAnimation(); }
    // Vertical layout: the forward arrow is at the top from 0 to a, and the back arrow runs from s
    // to the bottom. Offset 0 puts the thumb's leading edge at s, the bottom of the track.
    virtual FrRect ForwardArrow(const Geometry& g) const { return {0, 0, g.thickness, g.arrowEnd}; }
    virtual FrRect BackArrow(const Geometry& g) const { return {0, g.trackStart, g.thickness, g.length}; }
    virtual FrRect Band(const Geometry& g, float lower, float upper) const { return {0, lower, g.thickness, upper}; }
    // True when u lies further toward the backward end than v.
    virtual bool Beyond(float u, float v) const { return u > v; }
    // Capped at half the bar so the two arrows never overlap. L = 200 with a 12-unit arrow gives a
    // = 12 and s = 188; L = 20 gives a = s = 10 and no track.
    virtual float ArrowExtent(float length, float arrow) const { return std::min(length / 2, arrow); }
    float Opposite(float length, float x) const { return length - x; }
    virtual float MoveForward(float u, float d) const { return u - d; }
    virtual float Lead(const Geometry& g, float offset) const {
        // While the thumb is dragged, its leading edge follows mouse + grab, held between a + n
        // and s so the thumb stays inside the track. Otherwise it sits offset steps up from s.
        if (pressed == kCtlScrollPartThumb)
            return std::min(g.trackStart, std::max(mouse + grab, g.arrowEnd + g.thumb));
        return g.trackStart - g.step * offset;
    }
    // Distance of m from the track's start toward the forward end.
    virtual float FromStart(const Geometry& g, float m) const { return g.trackStart - m; }
    virtual float Along(float x, float y) const { return y; }
    // Length and Thickness read the size stored at the last paint.
    virtual float Length() const { return height; }
    virtual float Thickness() const { return width; }
    // The two forward-arrow hit: beyond the forward arrow's inner edge.
    virtual bool PastForward(float m, float a) const { return m < a; }
    virtual Vec2 Measured(float thickness, float length) const { return {thickness, length}; }
    virtual float Available(const FrMeasureRecord* r) const { return r->availableHeight; }

    void FreeAnimation() {
        if (animation) {
            MemFree(animation);
            animation = nullptr;
        }
    }
    int32_t Clamp(int32_t p) const { return CtlScrollClamp(p, page, rangeMin, rangeMax); }
    bool Reversed() const { return (style & kCtlScrollReversed) != 0; }
    // The thumb's distance in positions from the track's start.
    float Offset() const {
        // Not reversed, range 0..99 with page 10: position 90 gives offset 90. Reversed, it gives
        // 0. A position below the range counts as offset 0.
        int32_t o = Reversed() ? rangeMax - page + 1 - position : position - rangeMin;
        return float(std::max(o, 0));
    }
    Geometry Measure(Vec2 skin) const;
    // Not const: a thumb hit stores grab.
    uint32_t HitTest(const Geometry& g, float m);
    int32_t PositionAt(const Geometry& g, float m) const;

    // The part under the left press, held until the button is released.
    uint32_t pressed = kCtlScrollPartNone;
    HFrame frame = 0;
    uint32_t style = 0;
    float width = 0;
    float height = 0;
    // Last pointer coordinate along the axis; StepPressed hit-tests it on each repeat.
    float mouse = 0;
    int32_t page = 0;
    int32_t position = 0;
    int32_t rangeMin = 0;
    int32_t rangeMax = 0;
    uint32_t axis = 1;
    // Present only while an animation runs; freed on a new press, on completion and in the
    // destructor.
    Animation* animation = nullptr;
    // Distance from the thumb's leading edge to the point where it was pressed.
    float grab = 0;
};

class CtlScrollBarH : public CtlScrollBar {
public:
    // Horizontal layout: the back arrow is at the left up to s, and the forward arrow runs from a
    // to the right end. Offset 0 puts the thumb at the left, and it extends rightward.
    FrRect ForwardArrow(const Geometry& g) const override { return {g.arrowEnd, 0, g.length, g.thickness}; }
    FrRect BackArrow(const Geometry& g) const override { return {0, 0, g.trackStart, g.thickness}; }
    FrRect Band(const Geometry& g, float lower, float upper) const override { return {lower, 0, upper, g.thickness}; }
    bool Beyond(float u, float v) const override { return u < v; }
    // L = 200 with a 12-unit arrow gives a = max(100, 188) = 188 and s = 12, so here a is the
    // track's right-hand edge.
    float ArrowExtent(float length, float arrow) const override { return std::max(length / 2, length - arrow); }
    float MoveForward(float u, float d) const override { return u + d; }
    float Lead(const Geometry& g, float offset) const override {
        if (pressed == kCtlScrollPartThumb)
            return std::max(g.trackStart, std::min(mouse - grab, g.arrowEnd - g.thumb));
        return g.trackStart + g.step * offset;
    }
    float FromStart(const Geometry& g, float m) const override { return m - g.trackStart; }
    float Along(float x, float) const override { return x; }
    float Length() const override { return width; }
    float Thickness() const override { return height; }
    bool PastForward(float m, float a) const override { return m > a; }
    Vec2 Measured(float thickness, float length) const override { return {length, thickness}; }
    float Available(const FrMeasureRecord* r) const override { return r->availableWidth; }
};

// Width serves as thickness and height as arrow length; a handler that leaves either at 0 selects
// the defaults.
Vec2 AskSkin(HFrame frame) {
    CtlScrollSkin skin = {0, 0};
    FrSend(frame, kCtlScrollSkinSize, &skin);
    return {skin.width, skin.height};
}

Geometry CtlScrollBar::Measure(Vec2 skin) const {
    Geometry g = {};
    g.length = Length();
    g.thickness = Thickness();
    // Without a skin arrow length, arrows are square, as long as the bar is thick.
    float arrow = skin.y != 0 ? skin.y : g.thickness;
    g.arrowEnd = ArrowExtent(g.length, arrow);
    g.trackStart = Opposite(g.length, g.arrowEnd);
    // s lies above a for the vertical bar and below it for the horizontal one, hence the absolute
    // value.
    float track = std::fabs(g.trackStart - g.arrowEnd);
    // Counted in 64 bits so a range spanning all of int32 does not overflow.
    int64_t range = int64_t(rangeMax) - rangeMin + 1;
    if (page < range) {
        // Range 0..99 with page 10 and track 176: 17.6 is raised to 32, and step = (176 - 32) / 90
        // = 1.6.
        g.thumb = float(page) / float(range) * track;
        if (g.thumb < 32)
            g.thumb = std::min(track / 2, 32.0f);
        g.step = (track - g.thumb) / float(range - page);
    } else {
        // A page covering the whole range fills the track and leaves the thumb nowhere to move.
        g.thumb = track;
        g.step = 0;
    }
    g.lead = Lead(g, Offset());
    return g;
}

uint32_t CtlScrollBar::HitTest(const Geometry& g, float m) {
    if (m < 0 || m > g.length)
        return kCtlScrollPartNone;
    // The arrows are tested first, then the track on either side of the thumb; whatever remains is
    // the thumb.
    if (Beyond(m, g.trackStart))
        return kCtlScrollPartBack;
    if (PastForward(m, g.arrowEnd))
        return kCtlScrollPartForward;
    if (Beyond(m, g.lead))
        return kCtlScrollPartPageBack;
    // The point lies past the thumb's trailing edge toward the forward end.
    if (Beyond(MoveForward(g.lead, g.thumb), m))
        return kCtlScrollPartPageForward;
    grab = std::fabs(g.lead - m);
    return kCtlScrollPartThumb;
}

int32_t CtlScrollBar::PositionAt(const Geometry& g, float m) const {
    // FromStart minus grab is where the leading edge would be, in track units. Horizontal with s =
    // 12, step 1.6 and grab 5, m = 50 gives (38 - 5) / 1.6 = 20.6, so offset 21. A zero step keeps
    // offset 0.
    int32_t offset = g.step == 0 ? 0 : MathRoundI((FromStart(g, m) - grab) / g.step);
    // Inverse of Offset, then clamped into the allowed positions.
    int32_t p = Reversed() ? rangeMax - page + 1 - offset : rangeMin + offset;
    return Clamp(p);
}

CtlScrollBar* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<CtlScrollBar*>(*m->userData);
}

bool IsEmpty(const FrRect& r) { return !(r.x1 > r.x0 && r.y1 > r.y0); }

void RequestBox(HFrame frame, uint32_t kind, const FrRect& rect, uint32_t layer) {
    if (!IsEmpty(rect))
        FrSendBoxRequest(frame, kind, 0, &rect, layer, nullptr);
}

void Paint(const FrMessage* m, CtlScrollBar* bar, const FrPaintInfo* paint) {
    // The size stored here is what every later Measure uses, including the ones for presses, moves
    // and repeats.
    bar->width = paint->width;
    bar->height = paint->height;
    Geometry g = bar->Measure(AskSkin(m->frame));
    bool arrowsOnly = (m->style & kCtlScrollArrowsOnly) != 0;
    if ((paint->layers & kThumbLayerMask) && !arrowsOnly) {
        // For the vertical bar the trailing edge lies above the leading one, so the band takes the
        // smaller value as its lower bound.
        float trail = bar->MoveForward(g.lead, g.thumb);
        RequestBox(m->frame, kBoxThumb, bar->Band(g, std::min(g.lead, trail), std::max(g.lead, trail)), kThumbLayer);
    }
    // The track layer also holds both arrows; the arrows-only style draws just the arrows.
    if (paint->layers & kTrackLayerMask) {
        if (!arrowsOnly)
            RequestBox(m->frame, kBoxTrack,
                       bar->Band(g, std::min(g.arrowEnd, g.trackStart), std::max(g.arrowEnd, g.trackStart)),
                       kTrackLayer);
        RequestBox(m->frame, kBoxBack, bar->BackArrow(g), kTrackLayer);
        RequestBox(m->frame, kBoxForward, bar->ForwardArrow(g), kTrackLayer);
    }
}

uintptr_t AnswerBox(const FrMessage* m, const FrBoxRequest* request) {
    ASSERT_AS(request, kSource);
    uint32_t colour;
    switch (request->kind) {
    case kBoxForward:
    case kBoxBack:
        colour = 0xff606060u;
        break;
    case kBoxTrack:
        colour = 0xffc8c8c8u;
        break;
    case kBoxThumb:
        colour = 0xff808080u;
        break;
    default:
        return 0;
    }
    // A material is built for each answer and closed once FrAddModel has taken it.
    HGrMaterial material = GrBuildSolidMaterial(colour, kSolidMaterialFlags, 0);
    ASSERT_AS(material, kSource);
    FrAddModel(m->frame, request->rect, material, {1, 1}, {0, 0}, request->layer, request->model);
    HandleClose(material);
    return 1;
}

void Notify(const CtlScrollBar* bar, FrNotice<> step) { FrNotify(bar->frame, step); }
void NotifyGoTo(const CtlScrollBar* bar, int32_t position) { FrNotify(bar->frame, kCtlScrollGoTo, position); }

// One repeat of a held arrow or page area, while the mouse is still on it.
void StepPressed(CtlScrollBar* bar) {
    // Both tables are indexed by the pressed part's value; the reversed table swaps forward and
    // back.
    static const FrNotice<> kForward[] = {{0}, kCtlScrollLineForward, kCtlScrollLineBack, kCtlScrollPageForward,
                                          kCtlScrollPageBack};
    static const FrNotice<> kReversed[] = {{0}, kCtlScrollLineBack, kCtlScrollLineForward, kCtlScrollPageBack,
                                           kCtlScrollPageForward};
    uint32_t part = bar->pressed;
    ASSERT_AS(part >= kCtlScrollPartForward && part <= kCtlScrollPartPageBack, kSource);
    Geometry g = bar->Measure(AskSkin(bar->frame));
    // HitTest overwrites grab when the thumb lies under the pointer, so grab is saved and restored
    // around it.
    float grab = bar->grab;
    uint32_t under = bar->HitTest(g, bar->mouse);
    bar->grab = grab;
    // Repeats only while the pointer stays over the pressed part. Holding a page area therefore
    // stops stepping once the thumb arrives under the pointer.
    if (under == part)
        Notify(bar, bar->Reversed() ? kReversed[part] : kForward[part]);
}

void KeyDown(CtlScrollBar* bar, const FrKeyMsg* key) {
    static const struct {
        uint32_t key;
        FrNotice<> forward;
        FrNotice<> reversed;
    } kKeys[] = {
        {26, kCtlScrollPageForward, kCtlScrollPageBack}, {27, kCtlScrollPageBack, kCtlScrollPageForward},
        {28, kCtlScrollLineForward, kCtlScrollLineBack}, {30, kCtlScrollLineForward, kCtlScrollLineBack},
        {29, kCtlScrollLineBack, kCtlScrollLineForward}, {31, kCtlScrollLineBack, kCtlScrollLineForward},
    };
    // Keys not in the table do nothing here.
    for (const auto& k : kKeys)
        if (k.key == key->code) {
            Notify(bar, bar->Reversed() ? k.reversed : k.forward);
            return;
        }
}

void ButtonDown(const FrMessage* m, CtlScrollBar* bar, const FrMouseMsg* mouse) {
    if (mouse->pressed != kFrMouseLeft)
        return;
    // A new press stops any running animation.
    bar->FreeAnimation();
    // A repeat still pending from an earlier press must not step the new part.
    FrTimerKill(m->frame, kRepeatTimer);
    bar->mouse = bar->Along(mouse->x, mouse->y);
    Geometry g = bar->Measure(AskSkin(m->frame));
    bar->pressed = bar->HitTest(g, bar->mouse);
    // Whole content is dropped so the pressed look is redrawn.
    FrClearContent(m->frame);
    // A thumb press only records grab; an arrow or page area steps at once and starts the repeat
    // timer.
    if (bar->pressed >= kCtlScrollPartForward && bar->pressed <= kCtlScrollPartPageBack) {
        StepPressed(bar);
        FrTimerSet(m->frame, kRepeatTimer, kFirstRepeat);
    }
}

void MouseMove(const FrMessage* m, CtlScrollBar* bar, const FrMouseMsg* mouse) {
    if (!(mouse->pressed & kFrMouseLeft))
        return;
    float along = bar->Along(mouse->x, mouse->y);
    // When the thumb is not being dragged, only the pointer is recorded, for StepPressed's hit
    // test.
    if (bar->pressed != kCtlScrollPartThumb) {
        bar->mouse = along;
        return;
    }
    Geometry g = bar->Measure(AskSkin(m->frame));
    // Both positions come from the same geometry, so only a change in the rounded position
    // notifies.
    int32_t before = bar->PositionAt(g, bar->mouse);
    bar->mouse = along;
    int32_t after = bar->PositionAt(g, bar->mouse);
    if (after != before)
        NotifyGoTo(bar, after);
    // The thumb is redrawn on every move because, while dragging, its edge follows the mouse even
    // when the position does not change.
    FrClearContentLayers(m->frame, kThumbLayerMask);
}

void ButtonUp(const FrMessage* m, CtlScrollBar* bar, const FrMouseMsg* mouse) {
    // Only the release of button 0 ends the press.
    if (mouse->button != 0)
        return;
    bar->pressed = kCtlScrollPartNone;
    FrClearContent(m->frame);
    FrTimerKill(m->frame, kRepeatTimer);
}

void MeasureBar(const FrMessage* m, CtlScrollBar* bar, const FrMeasureRecord* record) {
    Vec2 skin = AskSkin(m->frame);
    float thickness = skin.x != 0 ? skin.x : 12.0f;
    // The default length fits two arrows: 24, or twice the skin arrow, e.g. 20 for a 10-unit
    // arrow.
    float length = skin.y != 0 ? 2 * skin.y : 24.0f;
    if (!(m->style & kCtlScrollArrowsOnly))
        length = std::max(length, bar->Available(record));
    *record->size = bar->Measured(thickness, length);
}

float Ease(float x) {
    // Gives 0 at x = 0, 0.75 at 0.125 and 1 at 0.25, with zero slope at the end, so the scroll
    // slows into place.
    float u = 1 - 4 * x;
    return 1 - u * u;
}

void TimeStep(const FrMessage* m, CtlScrollBar* bar, const FrTimeStepRecord* step) {
    Animation* a = bar->animation;
    if (!a) {
        FrUnregisterBroadcast(m->frame, kFrCodeTimeStep);
        return;
    }
    float before = a->t;
    // With delta 10 and steps to t = 0.0625 and then 0.25: 4.375 rounds to 4, then 10 - 4 = 6, for
    // 10 in all.
    a->t = std::min(a->t + step->smoothed, kAnimationSeconds);
    // Differences of the rounded path, so that the moves add up to the delta.
    int32_t move = MathRoundI(float(a->delta) * Ease(a->t)) - MathRoundI(float(a->delta) * Ease(before));
    bool done = a->t >= kAnimationSeconds;
    // Freed on the last step; the next time step finds no animation and unregisters the broadcast.
    if (done)
        bar->FreeAnimation();
    // The move is relative to the current position and clamped into range.
    NotifyGoTo(bar, bar->Clamp(bar->position + move));
}

void Animate(const FrMessage* m, CtlScrollBar* bar, int32_t delta) {
    if (!bar->animation)
        bar->animation = static_cast<Animation*>(MEM_ALLOC(sizeof(Animation), 0));
    *bar->animation = {delta, 0};
    FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
}

void EnsureVisible(CtlScrollBar* bar, const CtlScrollSpan* span) {
    ASSERT_AS(span && span->last >= span->first, kSource);
    int64_t a = span->first, c = span->last, p = bar->position, g = bar->page;
    // Nothing to do when the span lies inside the window, or when the window lies inside the span.
    if ((a < p) == (p + g < c))
        return;
    // Position 10 with page 5: span 20..22 gives 22 - 5 = 17, while span 20..40, longer than the
    // page, gives 20.
    int64_t target = (a < p) != (g < c - a) ? a : c - g;
    NotifyGoTo(bar, bar->Clamp(int32_t(target)));
}

void Create(const FrMessage* m) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    CtlScrollBar* bar;
    // Both classes use the same allocation and teardown, because Destroy runs the virtual
    // destructor and then MemFree.
    if (m->style & kCtlScrollHorizontal)
        bar = new (MEM_ALLOC(sizeof(CtlScrollBarH), 0)) CtlScrollBarH;
    else
        bar = new (MEM_ALLOC(sizeof(CtlScrollBar), 0)) CtlScrollBar;
    bar->frame = m->frame;
    bar->style = m->style;
    bar->axis = (m->style & kCtlScrollHorizontal) ? 0 : 1;
    *m->userData = reinterpret_cast<uintptr_t>(bar);
}

void Destroy(const FrMessage* m) {
    CtlScrollBar* bar = Object(m);
    bar->~CtlScrollBar();
    MemFree(bar);
    *m->userData = 0;
}

template <class W>
W* OutWord(FrCode<FrNone, W*> code, uintptr_t lparam) {
    ASSERT_AS(lparam, kSource);
    return FrLParam(code, lparam);
}

}  // namespace

// Range 0..99 with page 10 holds positions to 0..90; a page covering the whole range pins the
// position to min. The count is taken in 64 bits so max - min + 1 cannot overflow.
int32_t CtlScrollClamp(int32_t p, int32_t page, int32_t min, int32_t max) {
    if (int64_t(page) >= int64_t(max) - min + 1)
        return min;
    return std::max(min, std::min(p, max - page + 1));
}

uintptr_t CtlScrollProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeBoxRequest.code:
        // An answered box request returns 1 at once, without passing to FrDefProc.
        if (AnswerBox(m, FrWParam(kFrCodeBoxRequest, w)))
            return 1;
        break;
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodePaint.code:
        Paint(m, Object(m), FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeCreate.code:
        Create(m);
        break;
    case kFrCodeDestroy.code:
        Destroy(m);
        break;
    case kFrCodeKeyDown.code:
        KeyDown(Object(m), FrWParam(kFrCodeKeyDown, w));
        break;
    case kFrCodeMouseDown.code:
        ButtonDown(m, Object(m), FrWParam(kFrCodeMouseDown, w));
        break;
    case kFrCodeMouseMove.code:
        MouseMove(m, Object(m), FrWParam(kFrCodeMouseMove, w));
        break;
    case kFrCodeMouseUp.code:
        ButtonUp(m, Object(m), FrWParam(kFrCodeMouseUp, w));
        break;
    case kFrCodeMeasure.code:
        MeasureBar(m, Object(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kFrCodeTimer.code:
        if (FrWParam(kFrCodeTimer, w)->id == kRepeatTimer) {
            CtlScrollBar* bar = Object(m);
            // The timer is re-armed at the shorter delay only while a stepping part is still held;
            // ButtonUp kills it.
            if (bar->pressed >= kCtlScrollPartForward && bar->pressed <= kCtlScrollPartPageBack) {
                StepPressed(bar);
                FrTimerSet(m->frame, kRepeatTimer, kNextRepeat);
            }
        }
        break;
    case kFrCodeTimeStep:
        TimeStep(m, Object(m), FrWParam(kFrEvtTimeStep, w));
        break;
    case kCtlScrollGetPressed.code:
        *OutWord(kCtlScrollGetPressed, l) = Object(m)->pressed;
        break;
    case kCtlScrollGetPage.code:
        *OutWord(kCtlScrollGetPage, l) = uint32_t(Object(m)->page);
        break;
    case kCtlScrollGetPos.code:
        *OutWord(kCtlScrollGetPos, l) = Object(m)->position;
        break;
    case kCtlScrollGetRange.code: {
        FrCodePair* pair = FrWParam(kCtlScrollGetRange, w);
        ASSERT_AS(pair, kSource);
        // Sign-extended into pointer-sized words; CtlScrollIsNeeded narrows them back to int32.
        pair->first = uintptr_t(intptr_t(Object(m)->rangeMin));
        pair->second = uintptr_t(intptr_t(Object(m)->rangeMax));
        break;
    }
    case kCtlScrollAnimate.code:
        Animate(m, Object(m), FrWParam(kCtlScrollAnimate, w));
        break;
    case kCtlScrollEnsure.code:
        EnsureVisible(Object(m), FrWParam(kCtlScrollEnsure, w));
        break;
    case kCtlScrollSetPage.code: {
        CtlScrollBar* bar = Object(m);
        // Page is at least 1. Position is clamped again because the highest position is max - page
        // + 1.
        bar->page = std::max<int32_t>(1, FrWParam(kCtlScrollSetPage, w));
        bar->position = bar->Clamp(bar->position);
        FrClearContentLayers(m->frame, kThumbLayerMask);
        break;
    }
    case kCtlScrollSetPos.code: {
        CtlScrollBar* bar = Object(m);
        bar->position = bar->Clamp(FrWParam(kCtlScrollSetPos, w));
        FrClearContentLayers(m->frame, kThumbLayerMask);
        break;
    }
    case kCtlScrollSetRange.code: {
        auto* range = FrWParam(kCtlScrollSetRange, w);
        ASSERT_AS(range && range->max >= range->min, kSource);
        CtlScrollBar* bar = Object(m);
        bar->rangeMin = range->min;
        bar->rangeMax = range->max;
        bar->position = bar->Clamp(bar->position);
        FrClearContentLayers(m->frame, kThumbLayerMask);
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// Returns 1 when the page is smaller than the count of positions: range 0..99 with page 100 gives
// 0, and with page 99 gives 1.
int CtlScrollIsNeeded(HFrame bar) {
    const int32_t page = int32_t(FrAsk(bar, kCtlScrollGetPage));
    const FrCodePair range = FrAsk(bar, kCtlScrollGetRange);
    return int64_t(page) < int64_t(int32_t(range.second)) - int32_t(range.first) + 1 ? 1 : 0;
}

static const bool s_scrollDescribed = FrDumpDescribe(CtlScrollProc, "CtlScroll", false, nullptr);
