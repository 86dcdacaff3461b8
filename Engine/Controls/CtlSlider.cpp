/*
 * Runs a slider frame from a Slider record that Create stores in the message's user data: the
 * range, a fractional position from 0 to 1, and the layout sizes cached by the last paint. Mouse,
 * key and timer messages all move the position through SetPosition. SetPosition clamps the
 * position, shifts the painted thumb model by a translation, and notifies the parent when the
 * rounded integer value changes. A press beside the thumb sets a target that StepTowardsTarget
 * approaches one value at a time, re-armed by the repeat timer. Hit tests and thumb moves read
 * sizes that only Paint fills.
 */
#include "CtlSlider.h"
#include "CtlDump.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GrBuild.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Handle.h"
#include "Mem.h"
#include "RtlMath.h"
#include <new>

namespace {

constexpr const char* kSource = "CtlSlider";
constexpr uint32_t kTrackLayer = 4;
constexpr uint32_t kThumbLayer = 5;
constexpr uint32_t kTrackColour = 0xffc8c8c8u;
constexpr uint32_t kThumbColour = 0xff808080u;
// One timer id drives the stepping towards a press beside the thumb; kFirstRepeat is the delay
// before the first repeat, and later ones use one value's share of the range.
constexpr uint32_t kRepeatTimer = 0;
constexpr float kFirstRepeat = 0.25f;

enum : uint32_t {
    kKeyDown = 28,
    kKeyLeft = 29,
    kKeyRight = 30,
    kKeyUp = 31,
};

struct Slider {
    uint32_t state = 0;  // bit 0: dragging
    // Along the track, the distance from the thumb's centre to where a drag grabbed it, so the
    // thumb keeps that offset under the pointer.
    float grip = 0;
    HFrame frame = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    float position = 0;
    float target = 0;
    float thumbWidth = 0;
    float thumbHeight = 0;
    // How far the thumb's corner can travel in each direction: the painted size minus the thumb's
    // size, filled by Paint.
    float travelX = 0;
    float travelY = 0;
    float across = 0;  // the painted size across the track
    HHandle thumb = 0;
    bool vertical = false;

    // An empty range (as before a window gives one) stands still at the
    // minimum rather than dividing by zero.
    float Span() const { return float(maximum) - float(minimum); }
    // With minimum 10, maximum 20 and position 0.34, Span 10 times 0.34 gives 3.4, rounded to 3,
    // so the value is 13; PositionOf maps 13 back to 0.3.
    int32_t ValueOf(float at) const {
        if (Span() <= 0)
            return minimum;
        return int32_t(MathRoundU(Span() * at)) + minimum;
    }
    float PositionOf(int32_t value) const { return Span() <= 0 ? 0.0f : float(value - minimum) / Span(); }
    float Travel() const { return vertical ? travelY : travelX; }
    float Extent() const { return vertical ? thumbHeight : thumbWidth; }
};

Slider* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<Slider*>(*m->userData);
}

void AskMetrics(HFrame frame, CtlSliderMetrics* metrics) {
    *metrics = {4.0f, 16.0f, 8.0f};
    FrSend(frame, kCtlSliderMetrics, metrics);
}

// The thumb snaps to the integer value, not the raw fraction: with travel 100, range 10..20 and
// position 0.34, the value 13 gives an offset of 3 * 100 / 10 = 30. The translation is built in
// the world transform and then applied to the thumb model.
void MoveThumb(Slider* s) {
    float offset = s->Span() <= 0 ? 0.0f : float(s->ValueOf(s->position) - s->minimum) * s->Travel() / s->Span();
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, s->vertical ? Vec3{0, offset, 0} : Vec3{offset, 0, 0});
    GrModelSetTransform(s->thumb, 0);
}

void SetPosition(Slider* s, float x, bool notify) {
    if (x < 0)
        x = 0;
    if (x > 1)
        x = 1;
    if (s->Span() <= 0)
        x = 0;
    if (x == s->position)
        return;
    int32_t old = s->ValueOf(s->position);
    s->position = x;
    // With a thumb model the move is a translation only; without one, clearing the thumb layer
    // makes the next paint build the thumb and place it.
    if (s->thumb)
        MoveThumb(s);
    else
        FrClearContentLayers(s->frame, 1u << kThumbLayer);
    int32_t value = s->ValueOf(x);
    // The parent hears only of a change in the rounded value, so small drags within one value stay
    // silent.
    if (notify && value != old)
        FrNotify(s->frame, kCtlSliderNotifyChanged, value);
}

// One value step towards the target; true when the thumb moved.
bool StepTowardsTarget(Slider* s) {
    if (s->Span() <= 0)
        return false;
    // A step is one value's share of the range. With range 10 the step is 0.1; from 0.3 towards a
    // target of 0.34 the candidate 0.4 would leave the thumb 0.06 away instead of 0.04, so nothing
    // moves and false stops the repeat.
    float step = 1.0f / s->Span();
    float candidate = s->position + (s->target > s->position ? step : -step);
    float before = s->target - s->position;
    float after = s->target - candidate;
    if (before < 0)
        before = -before;
    if (after < 0)
        after = -after;
    if (!(after < before))
        return false;
    SetPosition(s, candidate, true);
    return true;
}

float Along(const Slider* s, const FrMouseMsg* mouse) { return s->vertical ? mouse->y : mouse->x; }

// The position whose thumb is centred on the coordinate along the track.
float PositionAt(const Slider* s, float along) {
    if (s->Travel() <= 0)
        return 0;
    // Centres the thumb on the pointer: with travel 100 and a thumb extent of 8, a coordinate of
    // 54 gives (54 - 4) / 100 = 0.5; results outside 0..1 are clamped.
    float x = (along - s->Extent() / 2) / s->Travel();
    return x < 0 ? 0 : x > 1 ? 1 : x;
}

void Paint(const FrMessage* m, Slider* s, const FrPaintInfo* paint) {
    // The sizes cached here are what hit tests, PositionAt and MoveThumb read until the next
    // paint; the thumb box is laid at the track's start and MoveThumb translates it into place.
    CtlSliderMetrics metrics;
    AskMetrics(m->frame, &metrics);
    float w = paint->width, h = paint->height;
    s->thumbWidth = metrics.thumbWidth;
    s->thumbHeight = metrics.thumbHeight;
    s->travelX = w - metrics.thumbWidth;
    s->travelY = h - metrics.thumbHeight;
    s->across = s->vertical ? w : h;
    if (paint->layers & (1u << kThumbLayer)) {
        HandleCloseIfSet(s->thumb);
        s->thumb = 0;
        FrRect rect = s->vertical ? FrRect{w / 2 - s->thumbWidth / 2, 0, w / 2 + s->thumbWidth / 2, s->thumbHeight}
                                  : FrRect{0, h / 2 - s->thumbHeight / 2, s->thumbWidth, h / 2 + s->thumbHeight / 2};
        FrSendBoxRequest(m->frame, 2, 0, &rect, kThumbLayer, &s->thumb);
        if (s->thumb)
            MoveThumb(s);
    }
    if (paint->layers & (1u << kTrackLayer)) {
        float t = metrics.trackThickness;
        FrRect rect = s->vertical ? FrRect{w / 2 - t / 2, 0, w / 2 + t / 2, h} : FrRect{0, h / 2 - t / 2, w, h / 2 + t / 2};
        FrSendBoxRequest(m->frame, 1, 0, &rect, kTrackLayer, nullptr);
    }
}

// true when answered.
bool BoxRequest(const FrMessage* m, const FrBoxRequest* request) {
    // Kind 1 is the track and kind 2 the thumb, which takes the track's colour while the frame is
    // disabled; other kinds return false so the default procedure handles them.
    uint32_t colour;
    if (request->kind == 1)
        colour = kTrackColour;
    else if (request->kind == 2)
        colour = FrIsEnabled(m->frame) ? kThumbColour : kTrackColour;
    else
        return false;
    HGrMaterial material = GrBuildSolidMaterial(colour, 992, 0);
    ASSERT_AS(material, kSource);
    FrAddModel(m->frame, request->rect, material, {1, 1}, {0, 0}, request->layer, request->model);
    HandleClose(material);
    return true;
}

void Measure(Slider* s, const FrMeasureRecord* record, HFrame frame) {
    CtlSliderMetrics metrics;
    AskMetrics(frame, &metrics);
    // The thickness across is the larger of track and thumb, and the length along is half that per
    // value: a horizontal bar with thickness 4, thumb height 16 and range 10 measures 80 by 16,
    // and an empty range measures 0 along.
    float thumb = s->vertical ? metrics.thumbWidth : metrics.thumbHeight;
    float across = metrics.trackThickness > thumb ? metrics.trackThickness : thumb;
    float along = across * s->Span() / 2;
    *record->size = s->vertical ? Vec2{across, along} : Vec2{along, across};
}

void MouseDown(const FrMessage* m, Slider* s, const FrMouseMsg* mouse) {
    if (mouse->button != 0)
        return;
    FrNotify(m->frame, kCtlSliderNotifyPressed);
    float along = Along(s, mouse);
    float across = s->vertical ? mouse->x : mouse->y;
    float start = s->position * s->Travel();
    float thickness = s->vertical ? s->thumbWidth : s->thumbHeight;
    // Across the track the thumb is drawn centred: a slider laid out wider
    // than its thumb must grab where the thumb shows.
    float side = (s->across - thickness) / 2;
    // The thumb is hit when the press lies inside its painted box both along and across the track.
    if (along >= start && along <= start + s->Extent() && across >= side && across <= side + thickness) {
        s->state |= 1;
        // PositionAt of the press minus the grip gives back the thumb's own start, so grabbing the
        // thumb does not make it jump.
        s->grip = along - (start + s->Extent() / 2);
        SetPosition(s, PositionAt(s, along - s->grip), true);
        return;
    }
    s->target = PositionAt(s, along);
    if (StepTowardsTarget(s))
        FrTimerSet(m->frame, kRepeatTimer, kFirstRepeat);
}

void MouseUp(const FrMessage* m, Slider* s, const FrMouseMsg* mouse) {
    if (mouse->button != 0)
        return;
    // Ending a drag snaps the fraction to the exact one of the value under the pointer, without a
    // changed notice; in both cases the released notice that follows carries the value.
    if (s->state & 1) {
        int32_t value = s->ValueOf(PositionAt(s, Along(s, mouse) - s->grip));
        SetPosition(s, s->PositionOf(value), false);
        s->state &= ~1u;
    } else {
        FrTimerKill(m->frame, kRepeatTimer);
    }
    FrNotify(m->frame, kCtlSliderNotifyReleased, s->ValueOf(s->position));
}

void Key(Slider* s, const FrKeyMsg* key) {
    // Down and Right step up by one value, Left and Up step down; at an end of the range the key
    // does nothing.
    int32_t delta;
    if (key->code == kKeyDown || key->code == kKeyRight)
        delta = 1;
    else if (key->code == kKeyLeft || key->code == kKeyUp)
        delta = -1;
    else
        return;
    int32_t value = s->ValueOf(s->position);
    if ((delta > 0 && value >= s->maximum) || (delta < 0 && value <= s->minimum))
        return;
    SetPosition(s, s->PositionOf(value + delta), true);
}

void Create(const FrMessage* m, uintptr_t w) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    auto* s = new (MEM_ALLOC(sizeof(Slider), 0)) Slider;
    s->frame = m->frame;
    s->vertical = (m->style & kCtlSliderVertical) != 0;
    // Create data is optional: without a range both ends stay 0 and the slider stands still until
    // code 70.
    auto* range = FrCreateData<const CtlSliderRange*>(w);
    if (range) {
        s->minimum = range->minimum;
        s->maximum = range->maximum;
    }
    *m->userData = reinterpret_cast<uintptr_t>(s);
}

void Destroy(const FrMessage* m) {
    Slider* s = Object(m);
    // The user data is cleared after freeing, so Object's assertion catches any later use.
    HandleCloseIfSet(s->thumb);
    s->~Slider();
    MemFree(s);
    *m->userData = 0;
}

}  // namespace

uintptr_t CtlSliderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodeCreate.code:
        Create(m, w);
        break;
    case kFrCodeDestroy.code:
        Destroy(m);
        break;
    case kFrCodeBoxRequest.code:
        if (BoxRequest(m, FrWParam(kFrCodeBoxRequest, w)))
            return 0;
        break;
    case kFrCodePaint.code:
        Paint(m, Object(m), FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeKeyDown.code:
        Key(Object(m), FrWParam(kFrCodeKeyDown, w));
        break;
    case kFrCodeMouseDown.code:
        MouseDown(m, Object(m), FrWParam(kFrCodeMouseDown, w));
        break;
    case kFrCodeMouseMove.code: {
        Slider* s = Object(m);
        auto* mouse = FrWParam(kFrCodeMouseMove, w);
        // While dragging, the thumb follows the pointer minus the grip; with only the left button
        // held beside it, the target moves with the pointer so the repeating steps follow it.
        if (s->state & 1)
            SetPosition(s, PositionAt(s, Along(s, mouse) - s->grip), true);
        else if (mouse->pressed & 1)
            s->target = PositionAt(s, Along(s, mouse));
        break;
    }
    case kFrCodeMouseUp.code:
        MouseUp(m, Object(m), FrWParam(kFrCodeMouseUp, w));
        break;
    case kFrCodeMeasure.code:
        Measure(Object(m), FrWParam(kFrCodeMeasure, w), m->frame);
        break;
    case kFrCodeFontChanged.code:
        FrInvalidateSize(m->frame);
        break;
    case kFrCodeTimer.code: {
        Slider* s = Object(m);
        // Each repeat re-arms with one value's share of the range as the delay, so a range of 10
        // steps every 0.1; a step that does not move is not followed by a new FrTimerSet.
        if (FrWParam(kFrCodeTimer, w)->id == kRepeatTimer && StepTowardsTarget(s))
            FrTimerSet(m->frame, kRepeatTimer, 1.0f / s->Span());
        break;
    }
    case kCtlSliderSetRange.code: {
        ASSERT_AS(w, kSource);
        Slider* s = Object(m);
        auto* range = FrWParam(kCtlSliderSetRange, w);
        s->minimum = range->minimum;
        s->maximum = range->maximum;
        // The fraction is kept, so the value it stands for follows the new range; the thumb layer
        // is rebuilt, and the size is invalidated because Measure depends on the range.
        FrClearContentLayers(m->frame, 1u << kThumbLayer);
        FrInvalidateSize(m->frame);
        break;
    }
    case kCtlSliderSetValue.code: {
        Slider* s = Object(m);
        auto value = FrWParam(kCtlSliderSetValue, w);
        // Setting the value moves the thumb without a changed notice; a value outside
        // minimum..maximum trips the assertion.
        ASSERT_AS(value >= s->minimum && value <= s->maximum, kSource);
        SetPosition(s, s->PositionOf(value), false);
        break;
    }
    case kCtlSliderGetValue.code: {
        ASSERT_AS(w, kSource);
        Slider* s = Object(m);
        *FrWParam(kCtlSliderGetValue, w) = s->ValueOf(s->position);
        break;
    }
    case kCtlSliderMetrics.code:
        // The defaults are answered here and 0 returned without the default procedure; they match
        // what AskMetrics presets.
        ASSERT_AS(w, kSource);
        *FrWParam(kCtlSliderMetrics, w) = {4.0f, 16.0f, 8.0f};
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// Registers the procedure with the dump support during static initialisation; the bool only holds
// the call's result.
static const bool s_sliderDescribed = FrDumpDescribe(CtlSliderProc, "CtlSlider", false, nullptr);
