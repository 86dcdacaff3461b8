/*
 * Runs a progress bar frame. A Progress record hangs off the frame's user data from create to
 * destroy. Setting the value, maximum or percentage only drops cached content layers. The next
 * paint formats the value text when a value style is set, then sends a draw request to the frame
 * itself; the default answer here builds the bar box and the text. A rate set through code 73
 * makes each time step move the value until it reaches 0 or the maximum, where it stops and
 * notifies the parent. Captions are stored encoded and decoded by the framework, which answers
 * with a text-decoded message, again after each language change.
 */
#include "CtlProgress.h"
#include "CtlDump.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Handle.h"
#include "Mem.h"
#include "RtlMath.h"
#include "RtlRect.h"
#include "Str.h"
#include <cstring>
#include <new>

namespace {

constexpr const char* kSource = "CtlProgress";
// The filled bar and the text live in separate content layers, so a caption change rebuilds only
// the text and a value change under a caption rebuilds only the bar.
constexpr uint32_t kBarLayer = 4;
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kValueStyles = kCtlProgressPercent | kCtlProgressRatio;
// MathFloorU's largest argument.
constexpr float kMostUnits = 4194303.0f;

struct Progress {
    HFrame frame = 0;
    uint32_t value = 0;
    uint32_t maximum = 100;
    // Units per second; the sign gives the direction, toward the maximum when positive and toward
    // 0 when negative.
    float rate = 0;
    // Seconds of time steps not yet turned into whole units.
    float carry = 0;
    Array<uint16_t> caption{128};  // the encoded caption and its 0, or empty
    Array<wchar_t> display{128};   // the decoded caption or the value text, with its 0
};

Progress* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<Progress*>(*m->userData);
}

// Code 7 drops bar and text, code 3 only the bar. Under a value style the text follows the value,
// while a caption does not.
void Invalidate(const FrMessage* m) {
    FrSend(m->frame, kCtlProgressDropParts, (m->style & kValueStyles) ? 7 : 3);
}

void SetDisplay(Progress* p, const wchar_t* text) {
    p->display.Clear();
    uint32_t n = 0;
    while (text[n])
        ++n;
    p->display.AddRange(text, n);
    p->display.Add(0);
}

// Count minus the terminator; an array never filled has length 0.
uint32_t TextLength(const Array<wchar_t>& text) { return text.Empty() ? 0 : text.Count() - 1; }

void FormatValue(const FrMessage* m, Progress* p) {
    wchar_t buffer[64];
    if (m->style & kCtlProgressPercent) {
        // A maximum of 0 reads as nothing done; 64 bits keep large values whole.
        uint32_t percent = p->maximum ? uint32_t(uint64_t(p->value) * 100 / p->maximum) : 0;
        StrPrintfW(buffer, 64, L"%u%%", percent);
    } else {
        StrPrintfW(buffer, 64, L"%u / %u", p->value, p->maximum);
    }
    SetDisplay(p, buffer);
}

// The value text is rebuilt at every paint rather than at each set, so several sets between paints
// cost one format.
void Paint(const FrMessage* m, Progress* p, const FrPaintInfo* paint) {
    if (m->style & kValueStyles)
        FormatValue(m, p);
    CtlProgressDraw draw = {paint->layers, paint->own, paint->clip, p->value, p->maximum,
                            TextLength(p->display) >= 2 ? p->display.Data() : nullptr};
    // Sent to the frame's own handler chain, so a handler above this one can answer it
    // differently; otherwise Draw below answers.
    FrSend(m->frame, kCtlProgressDrawRequest, &draw);
}

void Draw(const FrMessage* m, const CtlProgressDraw* draw) {
    ASSERT_AS(draw, kSource);
    const FrRect& r = draw->own;
    ASSERT_AS(r.x0 <= r.x1 && r.y0 <= r.y1, kSource);
    const float corners[4] = {r.x0, r.y0, r.x1, r.y1};
    int vertical = RectIsTallerThanWide(corners);
    if (draw->layers & (1u << kBarLayer)) {
        // A maximum of 0 draws an empty bar.
        float fraction = draw->maximum ? float(draw->value) / float(draw->maximum) : 0.0f;
        // A vertical bar is laid out lying down and stood up again, so that
        // it fills from its lower edge.
        FrRect work = vertical ? FrRect{r.y0, -r.x1, r.y1, -r.x0} : r;
        // For a vertical rect {0, 0, 10, 40} at fraction 0.5, work is {0, -10, 40, 0} and filled
        // is {0, -10, 20, 0}. The quarter turn maps that back to x 0..10, y 0..20.
        FrRect filled = {work.x0, work.y0, work.x0 + (work.x1 - work.x0) * fraction, work.y1};
        HHandle model = 0;
        FrSendBoxRequest(m->frame, 1, 0, &filled, kBarLayer, &model);
        // A model comes back only when an answer built one; the handle is closed here after its
        // transform is set.
        if (model) {
            if (vertical) {
                // A quarter turn counter-clockwise, (x, y) -> (-y, x): the
                // inverse of the lying-down layout above.
                static const float kRow0[4] = {0, -1, 0, 0};
                static const float kRow1[4] = {1, 0, 0, 0};
                static const float kRow2[4] = {0, 0, 1, 0};
                GrTransformIdentity(kGrTransformWorld);
                GrTransformMultiply(kGrTransformWorld, kRow0, kRow1, kRow2);
                GrModelSetTransform(model, 0);
            }
            HandleClose(model);
        }
    }
    // Text is skipped on vertical bars and on bars lower than 0.85 font heights; with a 20-unit
    // font, a 16-unit bar shows none.
    if ((draw->layers & (1u << kTextLayer)) && draw->text && !vertical &&
        r.y1 - r.y0 >= 0.85f * FrGetFontHeight(m->frame))
        FrSendTextRequest(m->frame, kCtlProgressTextRequest.code, draw->text, -1, &r, 21, 16, 0, nullptr, nullptr);
}

void TimeStep(const FrMessage* m, Progress* p, const FrTimeStepRecord* step) {
    if (p->rate == 0)
        return;
    // A value above the maximum, left after the maximum was lowered, stops the run at once.
    if (p->value <= p->maximum) {
        float speed = p->rate < 0 ? -p->rate : p->rate;
        p->carry += step->smoothed;
        // A long stall hands one huge step: the bar then simply reaches its end.
        float product = p->carry * speed;
        // At rate 30 with 0.05 s steps: carry 0.05 gives product 1.5 and one unit, leaving carry
        // 0.05 - 1/30 ≈ 0.0167. The next step gives 0.0667 and two units.
        uint32_t units = MathFloorU(product < kMostUnits ? product : kMostUnits);
        if (!units)
            return;
        // Only the time the whole units used is removed, so the leftover fraction carries into the
        // next step.
        p->carry -= float(units) / speed;
        if (p->rate > 0)
            p->value += units < p->maximum - p->value ? units : p->maximum - p->value;
        else
            p->value -= units < p->value ? units : p->value;
        Invalidate(m);
        // Still between the ends, so the run goes on. Reaching either end falls through to stop
        // and notify once.
        if (p->value != 0 && p->value != p->maximum)
            return;
    }
    p->rate = 0;
    FrNotify(m->frame, kCtlProgressNotifyStopped);
}

void SetCaption(const FrMessage* m, Progress* p, const uint16_t* encoded) {
    if (!encoded) {
        p->caption.Clear();
        p->display.Clear();
        FrSend(m->frame, kCtlProgressDropParts, 4);
        return;
    }
    // The value text owns the display text under a value style.
    ASSERT_AS(!(m->style & kValueStyles), kSource);
    uint32_t n = 0;
    while (encoded[n])
        ++n;
    // An unchanged caption is neither stored nor decoded again. The stored count includes the
    // terminator, hence n + 1; the comparison covers 2 bytes per word.
    if (p->caption.Count() == n + 1 && memcmp(p->caption.Data(), encoded, n * 2) == 0)
        return;
    p->caption.Clear();
    p->caption.AddRange(encoded, n + 1);
    // The decoded result arrives later as kFrCodeTextDecoded, which fills display and clears the
    // text layer.
    FrDecodeText(m->frame, p->caption.Data(), 0);
}

void Create(const FrMessage* m) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    // Placement new on MEM_ALLOC memory, so Destroy runs the destructor and calls MemFree rather
    // than using delete.
    auto* p = new (MEM_ALLOC(sizeof(Progress), 0)) Progress;
    p->frame = m->frame;
    *m->userData = reinterpret_cast<uintptr_t>(p);
    FrMouseSetFlags(m->frame, 0, 0xffffffffu);
    // Language broadcasts let a stored caption be decoded again in the new language.
    FrRegisterBroadcast(m->frame, kFrCodeLanguage);
}

void Destroy(const FrMessage* m) {
    Progress* p = Object(m);
    p->~Progress();
    MemFree(p);
    *m->userData = 0;
}

}  // namespace

uintptr_t CtlProgressProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodeCreate.code:
        Create(m);
        break;
    case kFrCodeDestroy.code:
        Destroy(m);
        break;
    case kFrCodePaint.code:
        Paint(m, Object(m), FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeMeasure.code: {
        auto* record = FrWParam(kFrCodeMeasure, w);
        *record->size = {record->availableWidth, 1.5f * FrGetFontHeight(m->frame)};
        break;
    }
    case kFrCodeFontChanged.code:
        Invalidate(m);
        FrClearContentLayers(m->frame, 1u << kTextLayer);
        FrInvalidateSize(m->frame);
        break;
    case kFrCodeTextDecoded.code: {
        Progress* p = Object(m);
        SetDisplay(p, FrWParam(kFrCodeTextDecoded, w)->text);
        FrClearContentLayers(m->frame, 1u << kTextLayer);
        break;
    }
    case kFrCodeTimeStep:
        TimeStep(m, Object(m), FrWParam(kFrEvtTimeStep, w));
        break;
    case kFrCodeLanguage: {
        Progress* p = Object(m);
        // A value text needs nothing here because each paint rebuilds it.
        if (!p->caption.Empty())
            FrDecodeText(m->frame, p->caption.Data(), 0);
        break;
    }
    case kCtlProgressGetValue.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlProgressGetValue, l) = Object(m)->value;
        break;
    case kCtlProgressGetMaximum.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlProgressGetMaximum, l) = Object(m)->maximum;
        break;
    case kCtlProgressSetValue.code: {
        Progress* p = Object(m);
        // The value is not clamped to the maximum here; only a real change drops the layers.
        if (p->value != FrWParam(kCtlProgressSetValue, w)) {
            p->value = FrWParam(kCtlProgressSetValue, w);
            Invalidate(m);
        }
        break;
    }
    case kCtlProgressSetRate.code: {
        ASSERT_AS(w, kSource);
        Progress* p = Object(m);
        float rate = *FrWParam(kCtlProgressSetRate, w);
        // Carry is reset so time gathered under an earlier rate does not leak into the new one.
        // The time-step broadcast is registered again on every change, including a change to 0,
        // which TimeStep then ignores.
        if (rate != p->rate) {
            p->rate = rate;
            p->carry = 0;
            FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
        }
        break;
    }
    case kCtlProgressSetMaximum.code: {
        Progress* p = Object(m);
        if (p->maximum != FrWParam(kCtlProgressSetMaximum, w)) {
            p->maximum = FrWParam(kCtlProgressSetMaximum, w);
            Invalidate(m);
        }
        break;
    }
    case kCtlProgressSetPercent.code: {
        Progress* p = Object(m);
        // Percent of the maximum in 64 bits: 37 with maximum 200 gives 74; 150 gives a value above
        // the maximum.
        auto value = uint32_t(uint64_t(FrWParam(kCtlProgressSetPercent, w)) * p->maximum / 100);
        if (p->value != value) {
            p->value = value;
            Invalidate(m);
        }
        break;
    }
    case kCtlProgressSetCaption.code:
        SetCaption(m, Object(m), FrWParam(kCtlProgressSetCaption, w).words);
        break;
    case kCtlProgressTextRequest.code:
        FrDrawTextRequest(m->frame, FrWParam(kCtlProgressTextRequest, w));
        break;
    case kCtlProgressDrawRequest.code:
        Draw(m, FrWParam(kCtlProgressDrawRequest, w));
        break;
    case kCtlProgressDropParts.code: {
        // Bits 0 and 1 both map to the bar layer and bit 2 to the text layer; 0 clears nothing.
        uint32_t mask = 0;
        if (w & 3)
            mask |= 1u << kBarLayer;
        if (w & 4)
            mask |= 1u << kTextLayer;
        if (mask)
            FrClearContentLayers(m->frame, mask);
        break;
    }
    default:
        break;
    }
    // Every message, handled or not, also goes on to FrDefProc.
    return FrDefProc(m, w, l);
}

static const bool s_progressDescribed = FrDumpDescribe(CtlProgressProc, "CtlProgress", false, nullptr);
