/*
 * Shows speech bubbles whose tail points at an agent. Setup makes a hidden text child that only
 * decodes the record's text, and starts the closing timer when the record gives a duration. When
 * the child reports its decoded text, OnText stores it as raw and cleans a copy into shown. Unless
 * a duration was given, OnText starts the timer from that text's reading time, then unhides the
 * bubble. The timer fades the frame out and destroys it, and a filter-level broadcast cleans raw
 * again.
 */
#include "AtLocal.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GmApi.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include <cmath>
#include <cwchar>
#include "UiArt.h"

// Speech bubbles: a short text in a bubble whose tail points at the agent,
// shown for a time from the text's length (or the sender's), then faded.

namespace {

// Id of the text child, looked up again in OnText and in child notifications.
constexpr int32_t kTextChild = 3;
constexpr uint32_t kTextStyle = 0x100001;  // hidden, tinted: only decodes
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kWidthCap = 256;
// Texts longer than 31 characters are cut to 28 characters followed by "...", 31 in all.
constexpr uint32_t kShortCut = 28, kShortLimit = 31;

const wchar_t kBubbleTexture[] = {0x3799, 0x0102, 0};
// Shared by every bubble, made on first paint and released in AtMonologShutdown.
HGrMaterial s_bubble = nullptr;

// A failed load leaves s_bubble null, so the next paint tries again.
HGrMaterial BubbleMaterial() {
    if (s_bubble)
        return s_bubble;
    HGrTexture texture = GrTextureLoad(kBubbleTexture, 48);
    if (!texture)
        return nullptr;
    const uint32_t op = 7, stage = 402;
    s_bubble = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    return s_bubble;
}

CAtMonolog* BubbleOf(HFrame frame) { return static_cast<CAtMonolog*>(AtGetLabel(frame)); }

// Copies the terminator too, so Data() is always a terminated string.
void CopyText(Array<wchar_t>* to, const wchar_t* text) {
    to->Clear();
    to->AddRange(text, uint32_t(wcslen(text)) + 1);
}

// Always starts again from raw, so cleaning at a new filter level never compounds earlier cuts. An
// empty raw gives an empty shown text.
void Clean(CAtMonolog* bubble) {
    CopyText(&bubble->shown, bubble->raw.Count() ? bubble->raw.Data() : L"");
    AtMonologCleanText(bubble->shown.Data(), bubble->shown.Count(), AtGetServices()->filterLevel(),
                       bubble->flags & kAtShorten);
}

void Setup(CAtMonolog* bubble, const AtMonologRecord* r) {
    ASSERT(r);
    HFrame frame = bubble->frame;
    bubble->agent = r->agent;
    if (r->shorten)
        bubble->flags |= kAtShorten;
    // A given duration wins: 2500 ms sets a 2.5 s timer, and kAtMarker stops OnText from replacing
    // it.
    if (r->durationMs) {
        FrTimerSet(frame, 0, float(r->durationMs) * 0.001f);
        bubble->flags |= kAtMarker;
    }
    HFrame text = FrCreate(frame, kTextStyle, kTextChild, CtlTextProc, 0, nullptr);
    if (r->text)
        CtlTextSetText(text, r->text);
    FrSend(text, kCtlTextSetTint, &kWhite);
    FrRegisterBroadcast(frame, kUiEvtChatFilterLevel);
    FrEnable(frame, 0);
    // Stays hidden until the decoded text arrives.
    bubble->flags |= kAtAboveHead | kAtHidden;
}

void OnText(CAtMonolog* bubble) {
    HFrame text = FrGetChild(bubble->frame, kTextChild);
    ASSERT(text);
    CtlTextGetDisplayText(text, &bubble->raw);
    Clean(bubble);
    if (!(bubble->flags & kAtMarker))
        FrTimerSet(bubble->frame, 0, GmApiTextReadTime(bubble->shown.Data()));
    // From now on, filter-level broadcasts re-clean the text.
    bubble->textArrived = 1;
    AtLabelSetHidden(bubble, false);
    // Drops built content so the next paint uses the new text.
    FrClearContent(bubble->frame);
}

void Paint(HFrame frame, CAtMonolog* bubble, const FrPaintInfo* paint) {
    // Bubble and text are both drawn on the background layer only.
    if (!(paint->layers & 0x01))
        return;
    // The bubble covers the whole frame (its bottom band, the inset of 10,
    // holds the tail); the text is laid out in the client inside the insets.
    const FrRect r = UiArtFrameRect(frame, paint->own);
    AtGlyphVertex vertices[24];
    uint16_t indices[90];
    AtMonologMesh(r, AtMonologTail(bubble, r), vertices, indices);
    HGrMaterial material = BubbleMaterial();
    if (material) {
        // A fresh model is built on every paint; the geoset and model handles are closed right
        // after use.
        HGrGeoset geoset = GrGeosetCreate(24, 0x101, vertices, 90, indices, 0);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(geoset);
        if (model) {
            // Frame alpha goes into the top byte: an alpha of 0.5 gives 127, so the colour is
            // 0x7FFFFFFF.
            uint32_t alpha = uint32_t(floorf(FrGetAlpha(frame) * 255));
            GrModelSetColor(model, (alpha << 24) | 0xFFFFFFu);
            GrTransformIdentity(kGrTransformWorld);
            GrModelSetTransform(model, 0);
            FrAddModels(frame, 1, &model, 0);
            HandleClose(model);
        }
    }
    if (bubble->shown.Count() && bubble->shown[0]) {
        FrRect at = UiArtClientRect(frame, paint->own);
        FrAddText(frame, bubble->shown.Data(), -1, &at, 0, -1, 0, kWhite, nullptr, nullptr, 6);
    }
}

// Finds the next character c from at; null when none.
wchar_t* Find(wchar_t* at, wchar_t c) { return wcschr(at, c); }

}  // namespace

void AtMonologShutdown() {
    if (s_bubble)
        HandleClose(s_bubble);
    s_bubble = nullptr;
}

// Edits text in place. Link groups lose their target: "see [Sword;x] now" becomes "see [Sword]
// now", and the scan resumes after the kept text. The first group with an empty text or empty
// target, or with no later ';' or ']', ends the link pass. Every "<p>" is then removed and the
// service filter applies the level.
void AtMonologCleanText(wchar_t* text, uint32_t capacity, uint32_t level, uint32_t shorten) {
    ASSERT(text);
    // Link groups "[text;target]" keep "[text]".
    for (wchar_t* at = text;;) {
        wchar_t* open = Find(at, L'[');
        if (!open)
            break;
        wchar_t* semi = Find(open + 1, L';');
        if (!semi || semi == open + 1)
            break;
        wchar_t* close = Find(semi + 1, L']');
        if (!close || close == semi + 1)
            break;
        wmemmove(semi, close, wcslen(close) + 1);
        at = semi + 1;
    }
    // Paragraph tags.
    for (wchar_t* tag; (tag = wcsstr(text, L"<p>"));)
        wmemmove(tag, tag + 3, wcslen(tag + 3) + 1);
    AtGetServices()->filterText(text, level);
    if (shorten && wcslen(text) > kShortLimit) {
        ASSERT(capacity > kShortLimit);
        // Writes "..." and the terminator at index 28, leaving 31 characters.
        wcscpy(text + kShortCut, L"...");
    }
    ASSERT(wcslen(text) < capacity);
}

// Returns the tail's x offset inside r. The anchor's distance from the label position is clamped
// to 0..label width, then moved back 4 to centre the 8-wide tail. The result is kept between 4 and
// r's width less 12. Example: an anchor 50 in, with r 200 wide, gives 46.
float AtMonologTail(const CAtLabel* bubble, const FrRect& r) {
    float width = bubble->rect.x1 - bubble->rect.x0;
    float a = fmaxf(fminf(bubble->anchor.x - bubble->position.x, width), 0);
    return fmaxf(fminf(r.x1 - r.x0 - 12, a - 4), 4);
}

// Builds a 6 by 4 grid: 24 vertices and 90 indices, for 15 quads of two triangles each. Columns
// mark the edges, the 4-unit borders and the 8-wide tail at t. Rows mark the edges, a 4-unit
// border and the 10-unit band at r.y0 that holds the tail. The UVs are cut the same way, so the
// borders and tail keep their size while the middle stretches.
void AtMonologMesh(const FrRect& r, float t, AtGlyphVertex* v, uint16_t* indices) {
    const float xs[6] = {r.x0, r.x0 + 4, r.x0 + t, r.x0 + t + 8, r.x1 - 4, r.x1};
    const float us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
    const float ys[4] = {r.y1, r.y1 - 4, r.y0 + 10, r.y0};
    const float vs[4] = {0, 0.0625f, 0.84375f, 1};
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t col = 0; col < 6; ++col)
            v[row * 6 + col] = {xs[col], ys[row], 0, us[col], vs[row]};
    uint32_t n = 0;
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t col = 0; col < 5; ++col) {
            uint16_t a = uint16_t(row * 6 + col), b = uint16_t(a + 1), c = uint16_t(a + 6), d = uint16_t(a + 7);
            const uint16_t quad[6] = {a, b, c, c, b, d};
            for (uint16_t i : quad)
                indices[n++] = i;
        }
}

// Wraps the shown text at the available width (never more than 256), with unbounded height when
// none is given. Then 2 is added each way, so an empty text measures 2 by 2.
void CAtMonolog::Measure(Vec2* size, Vec2 available) {
    *size = {};
    if (shown.Count() && shown[0]) {
        float width = available.x > 0 ? fminf(available.x, kWidthCap) : kWidthCap;
        FrRect r = {0, 0, width, available.y > 0 ? available.y : 100000.0f};
        FrMeasureText(size, frame, shown.Data(), -1, &r, 0, -1, 0, nullptr);
    }
    size->x += 2, size->y += 2;
}

uintptr_t AtMonologProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame frame = message->frame;
    CAtMonolog* bubble = frame ? BubbleOf(frame) : nullptr;
    switch (message->code) {
    // Created hidden; OnText shows it once text arrives.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, wparam)->style |= kFrStyleHidden;
        return 0;
    case kFrCodeCreate.code: {
        auto* label = new CAtMonolog(frame);
        AtAttach(frame, label);
        Setup(label, FrCreateData<const AtMonologRecord*>(wparam));
        return 0;
    }
    case kFrCodeDestroy.code:
        if (bubble) {
            FrSetUserData(frame, 0);
            delete bubble;
        }
        return 0;
    case kFrCodePaint.code:
        if (bubble)
            Paint(frame, bubble, FrWParam(kFrCodePaint, wparam));
        return 0;
    case kFrCodeInsets.code: {
        float* insets = FrLParam(kFrCodeInsets, lparam);
        // The 10 matches the tail band that AtMonologMesh reserves, keeping the text clear of the
        // tail.
        insets[0] = 4, insets[1] = 10, insets[2] = 4, insets[3] = 4;
        return 0;
    }
    case kFrCodeChildNotify.code: {
        auto* notify = FrWParam(kFrCodeChildNotify, wparam);
        if (bubble && notify->childId == kTextChild && notify->code == kCtlTextNotifyDecoded.code)
            OnText(bubble);
        return 0;
    }
    case kFrCodeMeasure.code:
        if (bubble) {
            auto* measure = FrWParam(kFrCodeMeasure, wparam);
            bubble->Measure(measure->size, {measure->availableWidth, measure->availableHeight});
        }
        return 0;
    case kFrCodeTimer.code:
        // Only timer 0 is handled: it fades the frame and destroys it at the end of the fade.
        if (FrWParam(kFrCodeTimer, wparam)->id == 0)
            FrFade(frame, 1.0f, 0.0f, 1.0f, kFrFadeDestroy);
        return 0;
    case kUiEvtChatFilterLevel.code:
        // Ignored until text has arrived, since there is nothing to clean before then.
        if (bubble && bubble->textArrived) {
            Clean(bubble);
            FrClearContent(frame);
        }
        return 0;
    default:
        return AtBaseProc(message, wparam, lparam);
    }
}
