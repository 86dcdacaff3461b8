/*
 * Implements two progress skins over CtlProgressProc, each keeping its object in the handler
 * entry's user word. The pulse skin clones two models from a shared white quad made on first use,
 * sizes them on layout and on part drops, and on each time step moves a spring value that blends
 * the fill towards white. The meter skin builds eighteen shared bar rows on first use (ten from
 * files, eight tinted copies of one texture) and builds up to five content layers on each draw
 * request. Changing kind, tint, cap, pips or highlight clears only the layers it affects, so the
 * next draw request rebuilds them; a row change also starts a short fade of the previous row.
 */
#include "CtlProgress.h"
#include "FrCodes.h"
#include "UiProgressLocal.h"
#include "ConstColor.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GrBuild.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Mem.h"
#include "RtlMath.h"
#include <cmath>
#include <new>

// The pulse bar (a thin pixel-exact bar that brightens and relaxes back on
// a critically damped spring) and the meter (ten kinds of fill, team
// tints, a cap marker, text, pips and highlight frames).

namespace {

// Content layer numbers; the meter's draw request tests bit 1 << layer of its mask for each one.
constexpr uint32_t kBarLayer = 4, kSecondLayer = 5, kFrameLayer = 6, kTextLayer = 8, kHighlightLayer = 9;
// The two bar layers together, 1 << 4 | 1 << 5 = 0x30, cleared whenever the row or the fade
// changes.
constexpr uint32_t kBarLayers = 0x30;
// Frames, flashes and highlights lie over the bar, blended by their alpha.
constexpr uint32_t kGridStageOp = 7, kGridFlags = 26;

// ---- pulse bar ----

// A unit quad of a white texture that every pulse bar clones twice.
HGrModel s_pulseQuad = nullptr;
constexpr uint32_t kPulseStageOp = 7, kPulseStageFlags = 26;

// Per-frame pulse bar state, allocated on create and freed on destroy. pulse is 1 right after a
// pulse and relaxes towards target on the spring; velocity is the spring's rate.
struct Pulse {
    HFrame frame = 0;
    // Spring time constant in seconds: omega = 2 / 0.5 = 4.
    float smoothTime = 0.5f;
    float pulse = 0;
    float target = 0;
    float velocity = 0;
    // Last opacity given by kFrCodeAlpha; PulseRecolour applies its square.
    float opacity = 1;
    HGrModel back = nullptr;
    HGrModel fill = nullptr;
    // Only the low 24 bits are blended; the alpha byte comes from opacity instead.
    uint32_t colour = 0xFFFFFFFFu;
    // Zero until the first kFrCodeLaidOut, which keeps PulsePlace from sizing the models before
    // layout.
    float width = 0, height = 0;
};

// The back gets black at the faded alpha; the fill gets the same alpha with each colour byte moved
// towards 255 by pulse. With opacity 0.5, alpha is round(0.25 * 255) = 64; a byte of 64 at pulse
// 0.5 becomes 64 + 191 * 0.5 = 159.5 before rounding.
void PulseRecolour(Pulse* p) {
    uint32_t alpha = MathRoundU(p->opacity * p->opacity * 255.0f);
    GrModelSetColor(p->back, alpha << 24);
    uint32_t fill = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        float b = float(p->colour >> shift & 0xff);
        fill |= MathRoundU(b + (255.0f - b) * p->pulse) << shift;
    }
    GrModelSetColor(p->fill, fill);
}

// Scales the unit quad to width by height and moves it to (x0, y0) through the world transform,
// which the model takes; the world is reset to identity afterwards so later transform calls start
// from identity.
void Stretch(HGrModel model, float x0, float y0, float width, float height) {
    const float row0[4] = {width, 0, 0, x0};
    const float row1[4] = {0, height, 0, y0};
    const float row2[4] = {0, 0, 1, 0};
    GrTransformIdentity(kGrTransformWorld);
    GrTransformMultiply(kGrTransformWorld, row0, row1, row2);
    GrModelSetTransform(model, 0);
    GrTransformIdentity(kGrTransformWorld);
}

// Sizes both models in whole UI pixels from the control's value and maximum. With scale 2 and
// width 100.6, w = 50 * 2 = 100; the fill has 100 - 4 = 96 inside a one-pixel rim, so half full
// gives 48.
void PulsePlace(Pulse* p) {
    if (p->width == 0 || p->height == 0)
        return;
    float s = FrGetUiScale();
    float w = MathRoundF(p->width / s) * s, h = MathRoundF(p->height / s) * s;
    uint32_t value = 0, maximum = 0;
    FrSend(p->frame, kCtlProgressGetValue, {}, &value);
    FrSend(p->frame, kCtlProgressGetMaximum, {}, &maximum);
    // A maximum of 0 shows an empty fill rather than dividing by zero.
    float fraction = maximum ? float(double(value) / double(maximum)) : 0.0f;
    float inner = w - 2 * s;
    float fill = MathRoundF(fraction * inner / s) * s;
    // An empty bar keeps a sliver of 0.001 pixels scaled by s, so the fill never gets zero width.
    if (fill < 0.001f * s)
        fill = 0.001f * s;
    Stretch(p->back, 0, 0, w, h);
    Stretch(p->fill, s, s, fill, h - 2 * s);
}

// One step of a critically damped spring towards the target.
void PulseStep(Pulse* p, float dt) {
    // With smoothTime 0.5 and dt 0.1: omega 4, x 0.4, k = 1 / 1.4907 ≈ 0.671, the cubic series for
    // e^-x. From pulse 1, target 0, velocity 0: temp 0.4, pulse becomes 1.4 * 0.671 ≈ 0.939 and
    // velocity -1.6 * 0.671 ≈ -1.073.
    float omega = 2.0f / p->smoothTime;
    float x = omega * dt;
    float k = 1.0f / (1.0f + x + 0.5f * x * x + x * x * x / 6.0f);
    float c = p->pulse - p->target;
    float temp = (p->velocity + omega * c) * dt;
    p->pulse = p->target + (c + temp) * k;
    p->velocity = (p->velocity - omega * temp) * k;
}

// Builds the shared quad on first use; the ASSERT holds that kFrCodeLastFrame dropped any earlier
// one. The local texture and material handles are closed once the quad is made.
void PulseOpen() {
    ASSERT(!s_pulseQuad);
    HGrTexture white = GrBuildSolidTextureDefault(0xFFFFFFFFu);
    const int32_t coordSet = 0;
    HGrMaterial material = GrMaterialCreate(1, &white, &kPulseStageOp, &kPulseStageFlags, &coordSet, nullptr,
                                            0x3e0, 0);
    ASSERT(material);
    HandleClose(white);
    s_pulseQuad = GrBuildQuadModel(0, 0, 1, 1, 1, 0, material);
    HandleClose(material);
}

HGrModel PulseClone() {
    HGrModel model = GrModelClone(s_pulseQuad);
    GrModelSetUserTag(model, kFrModelTag);
    GrModelSetLayer(model, kFrModelLayer);
    return model;
}

// ---- meter ----

constexpr uint32_t kMeterRows = 18;
// One past the last row, so MeterBar's row < kMeterRows test sends it to the split model.
constexpr uint32_t kRowNone = 18;
constexpr uint32_t kCapRow = 7;
constexpr uint32_t kCapNone = 0xFFFFFFFFu;
constexpr uint32_t kTintFile = 205435;
constexpr uint32_t kTintLoadFlags = 112;
// Seconds the previous row takes to fade out after a row change.
constexpr float kMeterFade = 0.2f;
constexpr uint8_t kDimmedAlpha = 60;
// Indexed by the two highlight bits: 1, 2, or 3 for both; index 0 is not read because a zero
// highlight draws nothing.
constexpr uint32_t kHighlightFiles[4] = {0, 205439, 205440, 205441};

// Rows 0 to 9 come from files and rows 10 to 17 are the team-tinted rows; all meters share them
// between first use and last frame.
UiProgressBarRow s_meterRows[kMeterRows] = {};

// Row 3 reads file 205429; row 9 and above read 205436.
uint32_t MeterFile(uint32_t row) { return row < 9 ? 205426 + row : 205436; }

void MeterOpen() {
    for (uint32_t row = 0; row < 10; ++row) {
        ASSERT(!s_meterRows[row].image);
        s_meterRows[row] = UiProgressRowFromFile(MeterFile(row), 7, 0, 16, 16, 5, 4);
    }
    UiProgressFileName name = UiProgressFile(kTintFile);
    HGrTexture source = GrTextureLoad(name.text, kTintLoadFlags);
    // A failed load leaves rows 10 to 17 empty and a failed clone leaves just that row empty;
    // MeterBar then uses the split model for them.
    for (uint32_t i = 0; i < 8; ++i) {
        if (!source)
            break;
        HGrTexture copy = GrTextureClone(source);
        if (!copy)
            continue;
        // Team 0 has no tint of its own: the first row shows the last team's.
        const ConstColor::CTint* tint = ConstColorTeamTint(i ? i : 7);
        GrTextureAdjustColor(copy, tint->t[0], tint->t[1], tint->t[2], tint->t[3], tint->t[4]);
        const uint32_t op = 7, flags = 0x12;
        const int32_t coordSet = 0;
        HGrMaterial material = GrMaterialCreate(1, &copy, &op, &flags, &coordSet, nullptr, 0x3e0, 0);
        HandleClose(copy);
        // Same 16 by 16 size and 5 and 4 edges as the file rows, with the whole texture as source.
        s_meterRows[10 + i] = {material, 0, 0, 1, 1, 16, 16, 5, 4};
    }
    if (source)
        HandleClose(source);
    UiProgressPipsAcquire();
}

// Closes all eighteen rows, tinted ones included, and returns the pips hold taken in MeterOpen.
void MeterClose() {
    for (auto& row : s_meterRows)
        UiProgressRowClose(&row);
    UiProgressPipsRelease();
}

// Per-frame meter state. Kind 9 with no tint maps to kRowNone, so a new meter draws the split
// model until a kind is set. fade counts down from kMeterFade while previousRow fades out over the
// new row.
struct Meter {
    HFrame frame = 0;
    float fade = 0;
    uint32_t previousRow = kRowNone;
    HGrModel fadeModel = nullptr;
    uint32_t row = kRowNone;
    uint32_t cap = kCapNone;
    int32_t pips = 0;
    uint32_t kind = 9;
    uint32_t tint = kUiProgressMeterTintNone;
    // Widest text measured so far; it only grows, so the pips keep their place as the text
    // changes.
    float widestText = 0;
    uint32_t highlight = 0;
};

// A row with no image, never loaded or kRowNone, gets the split model instead.
HGrModel MeterBar(uint32_t row, const FrRect& r, uint32_t value, uint32_t maximum) {
    if (row < kMeterRows && s_meterRows[row].image)
        return UiProgressBarModel(r, s_meterRows[row], value, maximum);
    return UiProgressSplitModel(r, value, maximum);
}

// Opacity of the outgoing row: 255 times one minus UiProgressSmoothStep of the time left against
// kMeterFade.
uint8_t FadeAlpha(const Meter* t) {
    return uint8_t(MathRoundU((1 - UiProgressSmoothStep(t->fade, kMeterFade)) * 255.0f));
}

void MeterDraw(const FrMessage* m, Meter* t, const CtlProgressDraw* d) {
    ASSERT(d);
    const uint32_t mask = d->layers;
    const bool vertical = UiProgressIsVertical(d->own);
    const FrRect r = vertical ? UiProgressLayDown(d->own) : d->own;
    // Every model added in this draw, so the vertical turn and dimming reach all of them; their
    // handles are closed at the end, while fadeModel is kept.
    Array<HGrModel> made;
    auto add = [&](HGrModel model, uint32_t layer) {
        if (!model)
            return;
        FrAddModels(m->frame, 1, &model, layer);
        made.Add(model);
    };
    if (mask & 1u << kBarLayer)
        add(MeterBar(t->row, r, d->value, d->maximum), kBarLayer);
    bool fadeDrawn = false;
    // The second layer shows either the cap marker or the fading previous row, and a cap below the
    // maximum takes precedence. The old fade model is dropped first because each draw makes a new
    // one.
    if (mask & 1u << kSecondLayer) {
        UiProgressDrop(&t->fadeModel);
        if (t->cap != kCapNone && t->cap < d->maximum) {
            add(MeterBar(kCapRow, r, t->cap, d->maximum), kSecondLayer);
        } else if (t->fade > 0) {
            // Kept in the object rather than in made, so the time step can lower its alpha between
            // draws.
            t->fadeModel = MeterBar(t->previousRow, r, d->value, d->maximum);
            FrAddModels(m->frame, 1, &t->fadeModel, kSecondLayer);
            fadeDrawn = true;
        }
    }
    if (mask & 1u << kFrameLayer) {
        HGrModel model = nullptr;
        // The wide frame reaches 7 past each end and 2 above and below on a 32 grid; the plain
        // frame reaches 2 on every side, matching the 2-unit insets.
        if (m->style & kUiProgressMeterWideFrame) {
            UiProgressFileName name = UiProgressFile(205437);
            FrAddNineGridDefault(m->frame, {r.x0 - 7, r.y0 - 2, r.x1 + 7, r.y1 + 2}, name.text, {32, 32}, kGridStageOp,
                                 kGridFlags, kFrameLayer, &model);
        } else {
            UiProgressFileName name = UiProgressFile(205438);
            FrAddNineGridDefault(m->frame, {r.x0 - 2, r.y0 - 2, r.x1 + 2, r.y1 + 2}, name.text, {16, 16}, kGridStageOp,
                                 kGridFlags, kFrameLayer, &model);
        }
        if (model)
            made.Add(model);
    }
    if (mask & 1u << kTextLayer) {
        const bool anyText = m->style & kUiProgressMeterAnyText;
        bool drawn = false;
        // Text is drawn with the any-text style, or on a horizontal bar at least 0.85 of a font
        // height tall: with a font of 20, a 17-unit bar qualifies and a 16-unit one does not.
        if (d->text && (anyText || (!vertical && d->own.y1 - d->own.y0 >= 0.85f * FrGetFontHeight(m->frame)))) {
            FrRect box = {r.x0, r.y0 + 1, r.x1, r.y1 - 1};
            // Widening the box 5000 each way lets a one-line text longer than the bar stay centred
            // over it instead of being cut.
            if (anyText) {
                box.x0 -= 5000;
                box.x1 += 5000;
            }
            FrRect bounds = {};
            FrTextOutput output = {kFrTextWantBounds, &bounds, nullptr, nullptr, nullptr};
            FrAddText(m->frame, d->text, -1, &box, kFrAlignCentre | kFrAlignMiddle | kFrAlignOneLine, 21,
                      kFrTextShadow, 0xFFF0F0F0u, &output, &made, kTextLayer);
            if (bounds.x1 > bounds.x0 && bounds.x1 - bounds.x0 > t->widestText)
                t->widestText = bounds.x1 - bounds.x0;
            drawn = true;
        }
        // Pips are placed against the widest text seen, or against 0 when no text was drawn this
        // time.
        if (t->pips)
            UiProgressPips(m->frame, kTextLayer, r, t->pips, FrGetFontHeight(m->frame), drawn ? t->widestText : 0,
                           &made);
    }
    if ((mask & 1u << kHighlightLayer) && t->highlight) {
        UiProgressFileName name = UiProgressFile(kHighlightFiles[t->highlight & 3]);
        HGrModel model = nullptr;
        FrAddNineGridDefault(m->frame, {r.x0 - 2, r.y0 - 2, r.x1 + 2, r.y1 + 2}, name.text, {16, 16}, kGridStageOp,
                             kGridFlags, kHighlightLayer, &model);
        if (model)
            made.Add(model);
    }
    // Turned after all layers are built; the fade model is turned separately because it is not in
    // made.
    if (vertical) {
        for (uint32_t i = 0; i < made.Count(); ++i)
            UiProgressStandUp(made[i]);
        if (fadeDrawn)
            UiProgressStandUp(t->fadeModel);
    }
    if (fadeDrawn)
        GrModelSetAlpha(t->fadeModel, FadeAlpha(t));
    // Dimming runs last, so its alpha of 60 replaces the fade alpha.
    if (m->style & kUiProgressMeterDimmed) {
        for (uint32_t i = 0; i < made.Count(); ++i)
            GrModelSetAlpha(made[i], kDimmedAlpha);
        if (fadeDrawn)
            GrModelSetAlpha(t->fadeModel, kDimmedAlpha);
    }
    UiProgressDropAll(&made);
}

// The fade runs only when both the old and the new row exist and the meter is not dimmed; it then
// asks for time steps. Both bar layers are cleared so the next draw builds the new row and the
// fade.
void MeterChooseRow(const FrMessage* m, Meter* t) {
    t->previousRow = t->row;
    t->row = UiProgressMeterRow(t->kind, t->tint);
    if (t->previousRow == kRowNone || t->row == kRowNone || (m->style & kUiProgressMeterDimmed)) {
        t->fade = 0;
    } else {
        t->fade = kMeterFade;
        FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
    }
    FrClearContentLayers(m->frame, kBarLayers);
}

// Sets or clears one highlight bit; the highlight layer is redrawn only when the bits actually
// change.
void MeterFlag(const FrMessage* m, Meter* t, uint32_t bit, uintptr_t on) {
    uint32_t bits = on ? t->highlight | bit : t->highlight & ~bit;
    if (bits == t->highlight)
        return;
    t->highlight = bits;
    FrClearContentLayers(m->frame, 1u << kHighlightLayer);
}

}  // namespace

// Untinted kinds 0 to 6 keep their number, kinds 7 and 8 move to rows 8 and 9, and others give
// kRowNone. A tint applies only to kind 5, so tint 3 gives row 13; any other kind with a tint
// gives kRowNone.
uint32_t UiProgressMeterRow(uint32_t kind, uint32_t tint) {
    if (tint == kUiProgressMeterTintNone) {
        // Row 7 is the cap's: kinds 7 and 8 sit one row further on.
        if (kind <= 6)
            return kind;
        if (kind == 7)
            return 8;
        if (kind == 8)
            return 9;
        return kRowNone;
    }
    ASSERT(tint < kUiProgressMeterTintNone);
    return kind == 5 ? 10 + tint : kRowNone;
}

// Cases that break also pass the message on to FrDefProc; cases that return answer it alone.
uintptr_t UiProgressPulseProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlProgressProc;
        return 0;
    case kFrCodeFirstUse.code:
        PulseOpen();
        return 0;
    case kFrCodeLastFrame.code:
        // The quad is closed with the last frame and built again at the next first use.
        UiProgressDrop(&s_pulseQuad);
        return 0;
    case kFrCodeCreate.code: {
        ASSERT(m->userData && !*m->userData);
        auto* p = new (MEM_ALLOC(sizeof(Pulse), 0)) Pulse;
        p->frame = m->frame;
        p->back = PulseClone();
        p->fill = PulseClone();
        *m->userData = reinterpret_cast<uintptr_t>(p);
        FrSetOwnAlpha(m->frame, 1);
        PulseRecolour(p);
        break;  // placed once laid out
    }
    case kFrCodeDestroy.code: {
        auto* p = UiProgressObject<Pulse>(m);
        ASSERT(p->back && p->fill);
        UiProgressDrop(&p->back);
        UiProgressDrop(&p->fill);
        p->~Pulse();
        MemFree(p);
        *m->userData = 0;
        break;
    }
    case kFrCodeInsets.code:
        UiProgressSetInsets(FrLParam(kFrCodeInsets, l), 0, 0, 0, 0);
        return 0;
    case kFrCodeBoxRequest.code:
        return 0;  // the back model is the background
    case kFrCodeAlpha.code: {
        auto* p = UiProgressObject<Pulse>(m);
        float opacity = *FrWParam(kFrCodeAlpha, w);
        if (opacity != p->opacity) {
            p->opacity = opacity;
            PulseRecolour(p);
        }
        return 0;
    }
    case kFrCodeLaidOut.code: {
        auto* p = UiProgressObject<Pulse>(m);
        const FrRect& r = FrWParam(kFrCodeLaidOut, w)->frame;
        p->width = r.x1 - r.x0;
        p->height = r.y1 - r.y0;
        PulsePlace(p);
        break;
    }
    case kFrCodeMeasure.code: {
        auto* record = FrWParam(kFrCodeMeasure, w);
        *record->size = {record->availableWidth, 3 * FrGetUiScale()};
        return 0;
    }
    case kFrCodeTimeStep: {
        auto* p = UiProgressObject<Pulse>(m);
        // The smoothed step is the dt the spring advances by, and the fill is recoloured on each
        // step.
        PulseStep(p, FrWParam(kFrEvtTimeStep, w)->smoothed);
        PulseRecolour(p);
        break;
    }
    case kCtlProgressDrawRequest.code: {
        auto* p = UiProgressObject<Pulse>(m);
        auto* d = FrWParam(kCtlProgressDrawRequest, w);
        // Bit 1 puts the back on content layer 0 and bit 2 puts the fill on layer 1.
        if (d->layers & 1)
            FrAddModels(m->frame, 1, &p->back, 0);
        if (d->layers & 2)
            FrAddModels(m->frame, 1, &p->fill, 1);
        return 0;
    }
    case kCtlProgressDropParts.code:
        // Either low bit of a part drop resizes the models to the current value.
        if (w & 3)
            PulsePlace(UiProgressObject<Pulse>(m));
        return 0;
    case kUiProgressPulse.code: {
        auto* p = UiProgressObject<Pulse>(m);
        // A pulse jumps the fill straight to white, and the time steps then relax it.
        p->pulse = 1;
        PulseRecolour(p);
        FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
        return 0;
    }
    case kUiProgressPulseColour.code: {
        auto* p = UiProgressObject<Pulse>(m);
        const uint32_t colour = FrWParam(kUiProgressPulseColour, w);
        if (colour != p->colour) {
            p->colour = colour;
            PulseRecolour(p);
        }
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiProgressMeterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlProgressProc;
        return 0;
    case kFrCodeFirstUse.code:
        MeterOpen();
        return 0;
    case kFrCodeLastFrame.code:
        MeterClose();
        return 0;
    case kFrCodeCreate.code: {
        ASSERT(m->userData && !*m->userData);
        auto* t = new (MEM_ALLOC(sizeof(Meter), 0)) Meter;
        t->frame = m->frame;
        t->row = UiProgressMeterRow(t->kind, t->tint);
        *m->userData = reinterpret_cast<uintptr_t>(t);
        break;
    }
    case kFrCodeDestroy.code: {
        auto* t = UiProgressObject<Meter>(m);
        // Only fadeModel is held across draws; the shared rows outlive the frame.
        UiProgressDrop(&t->fadeModel);
        t->~Meter();
        MemFree(t);
        *m->userData = 0;
        break;
    }
    case kFrCodeInsets.code:
        // With the wide frame, FrDefProc answers the insets instead.
        if (m->style & kUiProgressMeterWideFrame)
            break;
        UiProgressSetInsets(FrLParam(kFrCodeInsets, l), 2, 2, 2, 2);
        return 0;
    case kFrCodeMeasure.code: {
        auto* record = FrWParam(kFrCodeMeasure, w);
        *record->size = {record->availableWidth, FrGetFontHeight(m->frame) + 2};
        return 0;
    }
    case kFrCodeTimeStep: {
        auto* t = UiProgressObject<Meter>(m);
        float seconds = FrWParam(kFrEvtTimeStep, w)->smoothed;
        // A step of 0.05 takes fade from 0.2 to 0.15, and a step larger than what is left ends it
        // at 0. At 0 both bar layers are cleared, so the next draw no longer makes a fade model.
        if (t->fade > 0) {
            t->fade = t->fade > seconds ? t->fade - seconds : 0;
            if (t->fade > 0 && t->fadeModel)
                GrModelSetAlpha(t->fadeModel, FadeAlpha(t));
            if (t->fade == 0)
                FrClearContentLayers(m->frame, kBarLayers);
        }
        break;
    }
    case kCtlProgressDrawRequest.code:
        MeterDraw(m, UiProgressObject<Meter>(m), FrWParam(kCtlProgressDrawRequest, w));
        return 0;
    case kCtlProgressDropParts.code: {
        // Bit 2 clears both bar layers, bit 1 only the main bar, and bit 4 adds the text layer: w
        // = 5 clears 0x10 | 0x100.
        uint32_t layers = (w & 2) ? kBarLayers : (w & 1) ? 1u << kBarLayer : 0;
        if (w & 4)
            layers |= 1u << kTextLayer;
        if (layers)
            FrClearContentLayers(m->frame, layers);
        return 0;
    }
    case kUiProgressMeterHighlight0.code:
        MeterFlag(m, UiProgressObject<Meter>(m), 1, FrWParam(kUiProgressMeterHighlight0, w));
        return 0;
    case kUiProgressMeterHighlight1.code:
        MeterFlag(m, UiProgressObject<Meter>(m), 2, FrWParam(kUiProgressMeterHighlight1, w));
        return 0;
    case kUiProgressMeterCap.code: {
        auto* t = UiProgressObject<Meter>(m);
        const int32_t given = FrWParam(kUiProgressMeterCap, w);
        // A negative cap means none; a change redraws only the second layer.
        uint32_t cap = given < 0 ? kCapNone : uint32_t(given);
        if (cap != t->cap) {
            t->cap = cap;
            FrClearContentLayers(m->frame, 1u << kSecondLayer);
        }
        return 0;
    }
    case kUiProgressMeterPips.code: {
        auto* t = UiProgressObject<Meter>(m);
        const int32_t pips = FrWParam(kUiProgressMeterPips, w);
        if (pips != t->pips) {
            t->pips = pips;
            FrClearContentLayers(m->frame, 1u << kTextLayer);
        }
        return 0;
    }
    case kUiProgressMeterKind.code: {
        const uint32_t kind = FrWParam(kUiProgressMeterKind, w);
        // A changed kind or tint picks a new row and may start the fade.
        ASSERT(kind < kUiProgressMeterKindCount);
        auto* t = UiProgressObject<Meter>(m);
        if (kind != t->kind) {
            t->kind = kind;
            MeterChooseRow(m, t);
        }
        return 0;
    }
    case kUiProgressMeterTint.code: {
        const uint32_t tint = FrWParam(kUiProgressMeterTint, w);
        ASSERT(tint <= kUiProgressMeterTintNone);
        auto* t = UiProgressObject<Meter>(m);
        if (tint != t->tint) {
            t->tint = tint;
            MeterChooseRow(m, t);
        }
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
