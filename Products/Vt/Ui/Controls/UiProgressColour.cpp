/*
 * Runs two skins as frame procedures based on CtlProgressProc. For each draw request, a skin
 * closes its old models for the layers named in the mask, builds new ones with the UiProgress
 * helpers, and stands them upright when the rect is tall. Each bar's state (Colour or Tint) is
 * allocated on create, held through the frame's user-data word and freed on destroy. Textures that
 * all bars of a skin share sit in file statics, opened on first use and closed on the last frame.
 * Animation runs on the time-step broadcast: the coloured bar recomputes model alphas from a
 * cross-fade and a flash timer, and the tinted bar recomputes model colours from two fades.
 */
#include "CtlProgress.h"
#include "FrCodes.h"
#include "UiProgressLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GrModel.h"
#include "Mem.h"
#include "RtlMath.h"
#include <new>

// The coloured bar (four colours that cross-fade, two flashes, a frame and
// a text) and the tinted bar (fill and frame colours that fade, pips).

namespace {

// There is one kept array for each content layer 0 to 9, matching the bits of the draw request's
// layer mask.
constexpr uint32_t kLayerCount = 10;
constexpr uint32_t kBarLayer = 4, kPreviousLayer = 5, kTextLayer = 6, kFrameLayer = 8, kFlashLayer = 9;
// These are the bits of kBarLayer and kPreviousLayer; both bar layers are cleared together
// whenever the colour or its fade changes.
constexpr uint32_t kBarLayers = 0x30;

// Text on a bar: one line centred both ways, white-grey, font 21.
constexpr uint32_t kTextAlign = kFrAlignCentre | kFrAlignMiddle | kFrAlignOneLine;
constexpr int32_t kTextStyle = 21;
constexpr uint32_t kTextColour = 0xFFF0F0F0u;
// Text is drawn only when the bar is at least this fraction of the font height.
constexpr float kTextMinimum = 0.85f;

// Frames, flashes and highlights lie over the bar, blended by their alpha.
constexpr uint32_t kGridStageOp = 7, kGridFlags = 26;
constexpr uint32_t kFlashStageOp = 4;

// The number of seconds the previous colour takes to fade out after a colour change.
constexpr float kCrossFade = 0.3f;
// A flash rises over 0.2 s and falls over 1 s, 1.2 s in all.
constexpr float kFlashRise = 0.2f, kFlashFall = 1.0f;
// flashState 0 and 1 each pick a flash file; 2 means no flash.
constexpr uint32_t kFlashIdle = 2;

// The four colour rows are read from this file id and the three after it.
constexpr uint32_t kColourFirstFile = 205419;
constexpr uint32_t kColourFrameFile = 205424;
constexpr uint32_t kFlashFiles[2] = {205423, 205425};

// The value is clamped to 0..1 before scaling, so 1.2 gives 255 and -0.1 gives 0.
uint8_t Byte(float unit) {
    float v = unit < 0 ? 0 : unit > 1 ? 255.0f : unit * 255.0f;
    return uint8_t(MathRoundU(v));
}

// Models added this way are kept so that ColourAlphas can reach them; null models are skipped.
void AddKept(HFrame frame, HGrModel model, uint32_t layer, Array<HGrModel>* kept) {
    if (!model)
        return;
    FrAddModels(frame, 1, &model, layer);
    kept->Add(model);
}

// ---- coloured bar ----

UiProgressBarRow s_colourRows[kUiProgressColourCount] = {};

// Each coloured bar's state. previousModel and flashModel sit outside kept because their alpha is
// computed differently from the rest. crossFade counts the fade down in seconds, and flashTime
// counts the flash up.
struct Colour {
    HFrame frame = 0;
    Array<HGrModel> kept[kLayerCount];
    float opacity = 1;
    float crossFade = 0;
    uint32_t previous = kUiProgressColourNone;
    HGrModel previousModel = nullptr;
    uint32_t colour = kUiProgressColourNone;
    float flashTime = 0;
    HGrModel flashModel = nullptr;
    float flashAlpha = 0;
    uint32_t flashState = kFlashIdle;
};

void ColourAlphas(Colour* c) {
    // Every kept model takes the bar's own opacity; the previous bar and the flash also multiply
    // in their fade.
    uint8_t all = Byte(c->opacity);
    for (auto& layer : c->kept)
        for (uint32_t i = 0; i < layer.Count(); ++i)
            GrModelSetAlpha(layer[i], all);
    if (c->previousModel)
        GrModelSetAlpha(c->previousModel, Byte((1 - UiProgressSmoothStep(c->crossFade, kCrossFade)) * c->opacity));
    if (c->flashModel)
        GrModelSetAlpha(c->flashModel, Byte(c->flashAlpha * c->opacity));
}

// Colour 4 (none), or a colour whose texture did not load, falls back to the split model.
HGrModel ColourBar(uint32_t colour, const FrRect& r, const CtlProgressDraw* d) {
    if (colour < kUiProgressColourCount && s_colourRows[colour].image)
        return UiProgressBarModel(r, s_colourRows[colour], d->value, d->maximum);
    return UiProgressSplitModel(r, d->value, d->maximum);
}

void ColourDraw(const FrMessage* m, Colour* c, const CtlProgressDraw* d) {
    ASSERT(d);
    // Only layers named in the mask are rebuilt. The kept models of those layers are closed first,
    // and other layers keep theirs.
    const uint32_t mask = d->layers;
    for (uint32_t n = 0; n < kLayerCount; ++n)
        if (mask & 1u << n)
            UiProgressDropAll(&c->kept[n]);
    const bool vertical = UiProgressIsVertical(d->own);
    // A tall bar is built lying down and turned upright at the end, so the bar, frame and flash
    // share one horizontal layout.
    const FrRect r = vertical ? UiProgressLayDown(d->own) : d->own;
    // This draw's models that need standing up. They are not closed here, because kept or the
    // model fields own them.
    Array<HGrModel> made;
    if (mask & 1u << kBarLayer) {
        HGrModel model = ColourBar(c->colour, r, d);
        AddKept(m->frame, model, kBarLayer, &c->kept[kBarLayer]);
        made.Add(model);
    }
    if (mask & 1u << kPreviousLayer) {
        UiProgressDrop(&c->previousModel);
        // The previous colour is drawn under the new one only while a cross-fade runs.
        if (c->crossFade > 0) {
            c->previousModel = ColourBar(c->previous, r, d);
            FrAddModels(m->frame, 1, &c->previousModel, kPreviousLayer);
            made.Add(c->previousModel);
        }
    }
    // Text is skipped on tall bars and on bars lower than 0.85 of the font height.
    if ((mask & 1u << kTextLayer) && d->text && !vertical &&
        d->own.y1 - d->own.y0 >= kTextMinimum * FrGetFontHeight(m->frame)) {
        // The text box is inset by one unit at the top and bottom.
        FrRect text = {r.x0, r.y0 + 1, r.x1, r.y1 - 1};
        FrAddText(m->frame, d->text, -1, &text, kTextAlign, kTextStyle, kFrTextShadowSoft, kTextColour, nullptr,
                  &c->kept[kTextLayer], kTextLayer);
    }
    if (mask & 1u << kFrameLayer) {
        UiProgressFileName name = UiProgressFile(kColourFrameFile);
        HGrModel model = nullptr;
        // The frame's nine-grid reaches past the bar: 3 units to the left and above, 4 to the
        // right, 2 below.
        FrAddNineGridDefault(m->frame, {r.x0 - 3, r.y0 - 3, r.x1 + 4, r.y1 + 2}, name.text, {32, 32}, kGridStageOp,
                             kGridFlags, kFrameLayer, &model);
        if (model) {
            c->kept[kFrameLayer].Add(model);
            made.Add(model);
        }
    }
    if (mask & 1u << kFlashLayer) {
        UiProgressDrop(&c->flashModel);
        // The flash is rebuilt only while flashState names one of the two flash files.
        if (c->flashState < kFlashIdle) {
            UiProgressFileName name = UiProgressFile(kFlashFiles[c->flashState]);
            FrAddNineGridDefault(m->frame, {r.x0 - 3, r.y0 - 3, r.x1 + 4, r.y1 + 2}, name.text, {32, 32},
                                 kFlashStageOp, kGridFlags, kFlashLayer, &c->flashModel);
            if (c->flashModel)
                made.Add(c->flashModel);
        }
    }
    if (vertical)
        for (uint32_t i = 0; i < made.Count(); ++i)
            UiProgressStandUp(made[i]);
    // New models apply the current opacity and fades at once, so a redraw does not flash at full
    // alpha.
    ColourAlphas(c);
}

// Called with the smoothed seconds of each time-step broadcast.
void ColourStep(const FrMessage* m, Colour* c, float seconds) {
    bool changed = false;
    if (c->crossFade > 0) {
        // Counts down without going below 0; for example, 0.1 s left and a step of 0.25 gives 0.
        c->crossFade = c->crossFade > seconds ? c->crossFade - seconds : 0;
        // When the fade ends, both bar layers are cleared; a later draw of the previous layer then
        // adds nothing, because crossFade is 0.
        if (c->crossFade == 0)
            FrClearContentLayers(m->frame, kBarLayers);
        changed = true;
    }
    if (c->flashState < kFlashIdle) {
        c->flashTime += seconds;
        // Rise: a = 0.2 - t, so b = t / 0.2 and the alpha climbs from 0 to 1; at t = 0.1 it is
        // 0.5.
        if (c->flashTime < kFlashRise) {
            c->flashAlpha = UiProgressSmoothStep(kFlashRise - c->flashTime, kFlashRise);
        } else if (c->flashTime >= kFlashRise + kFlashFall) {
            // After 1.2 s the flash ends and its layer is cleared.
            c->flashState = kFlashIdle;
            c->flashAlpha = 0;
            FrClearContentLayers(m->frame, 1u << kFlashLayer);
        } else {
            // Fall: a = t - 0.2 over 1 s, so the alpha drops from 1 at t = 0.2 to 0 at t = 1.2.
            c->flashAlpha = UiProgressSmoothStep(c->flashTime - kFlashRise, kFlashFall);
        }
        changed = true;
    }
    if (changed)
        ColourAlphas(c);
}

void ColourSet(const FrMessage* m, Colour* c, uint32_t colour) {
    ASSERT(colour <= kUiProgressColourNone);
    // Setting the same colour again leaves any running fade as it is.
    if (colour == c->colour)
        return;
    c->previous = c->colour < kUiProgressColourCount ? c->colour : kUiProgressColourNone;
    c->colour = colour;
    // A change from or to none switches at once; only a change between two real colours fades. For
    // example, 1 to 2 fades for 0.3 s, but none to 2 does not.
    if (c->previous == kUiProgressColourNone || c->colour == kUiProgressColourNone) {
        c->crossFade = 0;
    } else {
        c->crossFade = kCrossFade;
        // The bar registers for time steps here, when a fade starts, not at create.
        FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
    }
    // Clearing both bar layers drops the old bar, so the new colour (and, during a fade, the
    // previous one) is drawn afresh.
    FrClearContentLayers(m->frame, kBarLayers);
}

void ColourFlash(const FrMessage* m, Colour* c, uint32_t state) {
    // A new flash restarts from alpha 0 even if one is running, and may switch between the two
    // flash files.
    c->flashState = state;
    c->flashTime = 0;
    c->flashAlpha = 0;
    FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
    // Clears the flash layer so the flash model is rebuilt for the new state.
    FrClearContentLayers(m->frame, 1u << kFlashLayer);
}

void ColourRowsOpen() {
    for (uint32_t i = 0; i < kUiProgressColourCount; ++i) {
        // The rows must be closed before they are opened again.
        ASSERT(!s_colourRows[i].image);
        // Each row is 256 by 16 texels, with its fill edge in columns 180 to 186.
        s_colourRows[i] = UiProgressRowFromFile(kColourFirstFile + i, 7, 0, 256, 16, 180, 186);
    }
}

void ColourRowsClose() {
    for (auto& row : s_colourRows)
        UiProgressRowClose(&row);
}

// The bar takes the whole available width and a height two units above the font height.
void MeasureBar(const FrMessage* m, uintptr_t w) {
    auto* record = FrWParam(kFrCodeMeasure, w);
    *record->size = {record->availableWidth, FrGetFontHeight(m->frame) + 2};
}

// ---- tinted bar ----

UiProgressBarRow s_tintFill = {}, s_tintBack = {};
constexpr uint32_t kTintFillFile = 198581, kTintBackFile = 198582, kTintFrameFile = 198583;
// The number of seconds a tint fade takes.
constexpr float kTintFade = 0.5f;
// The stage of the tinted rows takes the model's colour, as text does.
constexpr uint32_t kTintedStage = 410;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// One colour fade: time counts down from kTintFade to 0 while the shown colour moves from from to
// to.
struct Fade {
    float time = 0;
    uint32_t from = kWhite;
    uint32_t to = kWhite;
};

// Each of the four bytes is blended on its own and floored. Example: a byte fading from 0 to 255
// with 0.25 s left gives b 0.5 and step 0.5, so 127.5 floors to 127.
uint32_t FadeColour(const Fade& f) {
    // A finished fade shows its target colour.
    if (f.time <= 0)
        return f.to;
    float s = UiProgressSmoothStep(f.time, kTintFade);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float a = float(f.from >> shift & 0xff), b = float(f.to >> shift & 0xff);
        out |= uint32_t(MathFloorI(a + (b - a) * s)) << shift;
    }
    return out;
}

// Each tinted bar's state. The fill and frame models are kept so their colours can change on each
// step; everything else drawn is closed once added.
struct Tint {
    HFrame frame = 0;
    int32_t pips = 0;
    HGrModel frameModel = nullptr;
    Fade frameFade;
    HGrModel fillModel = nullptr;
    Fade fillFade;
};

void TintColours(Tint* t) {
    if (t->frameModel)
        GrModelSetColor(t->frameModel, FadeColour(t->frameFade));
    if (t->fillModel)
        GrModelSetColor(t->fillModel, FadeColour(t->fillFade));
}

// The layers are used as follows: kBarLayer holds the coloured fill, kPreviousLayer an uncoloured
// back bar, kTextLayer the pips and kFrameLayer the frame.
void TintDraw(const FrMessage* m, Tint* t, const CtlProgressDraw* d) {
    ASSERT(d);
    const uint32_t mask = d->layers;
    const bool vertical = UiProgressIsVertical(d->own);
    const FrRect r = vertical ? UiProgressLayDown(d->own) : d->own;
    Array<HGrModel> made;  // this draw's models; only the fill and frame are kept
    if (mask & 1u << kBarLayer) {
        // The fill model is replaced only when its layer is in the mask.
        UiProgressDrop(&t->fillModel);
        t->fillModel = s_tintFill.image ? UiProgressBarModel(r, s_tintFill, d->value, d->maximum)
                                        : UiProgressSplitModel(r, d->value, d->maximum);
        FrAddModels(m->frame, 1, &t->fillModel, kBarLayer);
    }
    if (mask & 1u << kPreviousLayer) {
        HGrModel model = s_tintBack.image ? UiProgressBarModel(r, s_tintBack, d->value, d->maximum)
                                          : UiProgressSplitModel(r, d->value, d->maximum);
        FrAddModels(m->frame, 1, &model, kPreviousLayer);
        made.Add(model);
    }
    // Pips are drawn in the text layer at the font height with no gap, so the middle clearance is
    // three pip widths.
    if ((mask & 1u << kTextLayer) && t->pips)
        UiProgressPips(m->frame, kTextLayer, r, t->pips, FrGetFontHeight(m->frame), 0, &made);
    if (mask & 1u << kFrameLayer) {
        UiProgressDrop(&t->frameModel);
        UiProgressFileName name = UiProgressFile(kTintFrameFile);
        FrAddNineGridDefault(m->frame, {r.x0 - 3, r.y0 - 3, r.x1 + 3, r.y1 + 3}, name.text, {16, 16}, kGridStageOp,
                             kGridFlags, kFrameLayer, &t->frameModel);
    }
    // Only models made in this draw are stood up; a fill or frame left from an earlier draw is
    // already upright.
    if (vertical) {
        for (uint32_t i = 0; i < made.Count(); ++i)
            UiProgressStandUp(made[i]);
        if (mask & 1u << kBarLayer)
            UiProgressStandUp(t->fillModel);
        if (mask & 1u << kFrameLayer)
            UiProgressStandUp(t->frameModel);
    }
    // The back bar and the pips are closed here, after being added to their layers.
    UiProgressDropAll(&made);
    // The rebuilt fill and frame take the fades' current colours at once.
    TintColours(t);
}

// A new fade starts from the colour shown now, so a change during a fade goes on without a jump.
void TintStart(Fade* f, uint32_t colour) {
    f->from = FadeColour(*f);
    f->to = colour;
    f->time = kTintFade;
}

}  // namespace

uintptr_t UiProgressColourProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlProgressProc;
        return 0;
    // The four shared colour rows are opened when kFrCodeFirstUse arrives and closed on
    // kFrCodeLastFrame.
    case kFrCodeFirstUse.code:
        ColourRowsOpen();
        return 0;
    case kFrCodeLastFrame.code:
        ColourRowsClose();
        return 0;
    case kFrCodeCreate.code: {
        ASSERT(m->userData && !*m->userData);
        // The state is built in place in MEM_ALLOC memory, so destroy calls the destructor and
        // MemFree by hand.
        auto* c = new (MEM_ALLOC(sizeof(Colour), 0)) Colour;
        c->frame = m->frame;
        *m->userData = reinterpret_cast<uintptr_t>(c);
        FrSetOwnAlpha(m->frame, 1);
        break;
    }
    // Every model the state holds is closed before the state is freed, and the user-data word is
    // then zeroed.
    case kFrCodeDestroy.code: {
        auto* c = UiProgressObject<Colour>(m);
        for (auto& layer : c->kept)
            UiProgressDropAll(&layer);
        UiProgressDrop(&c->previousModel);
        UiProgressDrop(&c->flashModel);
        c->~Colour();
        MemFree(c);
        *m->userData = 0;
        break;
    }
    case kFrCodeInsets.code:
        // The insets are 4 left and right, 2 top and bottom.
        UiProgressSetInsets(FrLParam(kFrCodeInsets, l), 4, 2, 4, 2);
        return 0;
    case kFrCodeAlpha.code: {
        auto* c = UiProgressObject<Colour>(m);
        float opacity = *FrWParam(kFrCodeAlpha, w);
        // Alphas are applied again only when the opacity actually changes.
        if (opacity != c->opacity) {
            c->opacity = opacity;
            ColourAlphas(c);
        }
        return 0;
    }
    case kFrCodeMeasure.code:
        MeasureBar(m, w);
        return 0;
    case kFrCodeTimeStep:
        ColourStep(m, UiProgressObject<Colour>(m), FrWParam(kFrEvtTimeStep, w)->smoothed);
        break;
    case kCtlProgressDrawRequest.code:
        ColourDraw(m, UiProgressObject<Colour>(m), FrWParam(kCtlProgressDrawRequest, w));
        return 0;
    case kCtlProgressDropParts.code:
        // Bits 0 and 1 of wparam clear both bar layers; bit 2 clears the text layer.
        if (w & 3)
            FrClearContentLayers(m->frame, kBarLayers);
        if (w & 4)
            FrClearContentLayers(m->frame, 1u << kTextLayer);
        return 0;
    case kUiProgressColourFlash0.code:
    case kUiProgressColourFlash1.code:
        // Code 80 gives flash state 0, and 81 gives state 1.
        ColourFlash(m, UiProgressObject<Colour>(m), m->code - kUiProgressColourFlash0.code);
        return 0;
    case kUiProgressColourSet.code:
        ColourSet(m, UiProgressObject<Colour>(m), FrWParam(kUiProgressColourSet, w));
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiProgressTintProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlProgressProc;
        return 0;
    // Both tinted rows use the tinted stage, so models built from them take the model's colour.
    // Each is 16 by 16 with edge columns given as 6 and 5, read as 5..6. The pip list is acquired
    // here and released on the last frame.
    case kFrCodeFirstUse.code:
        ASSERT(!s_tintFill.image && !s_tintBack.image);
        s_tintFill = UiProgressRowFromFile(kTintFillFile, 7, kTintedStage, 16, 16, 6, 5);
        s_tintBack = UiProgressRowFromFile(kTintBackFile, 7, kTintedStage, 16, 16, 6, 5);
        UiProgressPipsAcquire();
        return 0;
    case kFrCodeLastFrame.code:
        UiProgressRowClose(&s_tintFill);
        UiProgressRowClose(&s_tintBack);
        UiProgressPipsRelease();
        return 0;
    case kFrCodeCreate.code: {
        ASSERT(m->userData && !*m->userData);
        auto* t = new (MEM_ALLOC(sizeof(Tint), 0)) Tint;
        t->frame = m->frame;
        *m->userData = reinterpret_cast<uintptr_t>(t);
        // The bar registers for time steps for its whole life, unlike the coloured bar, which
        // registers only when a fade or flash starts.
        FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
        break;
    }
    case kFrCodeDestroy.code: {
        auto* t = UiProgressObject<Tint>(m);
        UiProgressDrop(&t->fillModel);
        UiProgressDrop(&t->frameModel);
        t->~Tint();
        MemFree(t);
        *m->userData = 0;
        break;
    }
    case kFrCodeInsets.code:
        // The insets are 2 on every side.
        UiProgressSetInsets(FrLParam(kFrCodeInsets, l), 2, 2, 2, 2);
        return 0;
    case kFrCodeMeasure.code:
        MeasureBar(m, w);
        return 0;
    case kFrCodeTimeStep: {
        auto* t = UiProgressObject<Tint>(m);
        float seconds = FrWParam(kFrEvtTimeStep, w)->smoothed;
        // Both fades count down on every step, clamped at 0, and the colours are set again even
        // when neither fade is running.
        for (Fade* f : {&t->frameFade, &t->fillFade})
            f->time = f->time > seconds ? f->time - seconds : 0;
        TintColours(t);
        break;
    }
    case kCtlProgressDrawRequest.code:
        TintDraw(m, UiProgressObject<Tint>(m), FrWParam(kCtlProgressDrawRequest, w));
        return 0;
    case kCtlProgressDropParts.code:
        if (w & 3)
            FrClearContentLayers(m->frame, kBarLayers);
        return 0;
    case kUiProgressTintFrame.code:
    case kUiProgressTintFill.code: {
        auto* t = UiProgressObject<Tint>(m);
        // The message code picks which fade starts; for either code, wparam is the target colour.
        TintStart(m->code == kUiProgressTintFrame.code ? &t->frameFade : &t->fillFade, FrWParam(kUiProgressTintFill, w));
        TintColours(t);
        return 0;
    }
    case kUiProgressTintPips.code: {
        auto* t = UiProgressObject<Tint>(m);
        const int32_t pips = FrWParam(kUiProgressTintPips, w);
        // The text layer is cleared only when the pip count changes, so the pips are drawn again
        // with the new count.
        if (pips != t->pips) {
            t->pips = pips;
            FrClearContentLayers(m->frame, 1u << kTextLayer);
        }
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
