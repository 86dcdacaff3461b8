/*
 * Drawing and measuring for the single-line edit. Paint gets the display text and asks
 * GetCaretInfo which span to highlight and where the caret and scroll target lie. It then updates
 * the horizontal scroll with CtlEditScroll and sends text, highlight, caret, input-method
 * indicator and highlight or clause boxes, each on its layer. CtlEditBox answers those box
 * requests with solid-colour models. CtlEditNearestBoundary and CtlEditClientSize also serve the
 * multi-line edit. The Caps Lock warning is a child text frame faded in and out, and
 * CtlEditArrange places it along with the input-method windows.
 */
#include "CtlEdit.h"
#include "CtlEditLocal.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "Handle.h"
#include <algorithm>
#include <cmath>
#include <limits>

// How the single-line edit draws: text, selection, caret, highlights and
// clauses, the scroll that keeps the caret in view, its box colours and
// the Caps Lock warning of password edits.

namespace {

constexpr const char* kSource = "CtlEdit";
constexpr uint32_t kCapsLockChild = 3;
constexpr float kFadeSeconds = 0.15f;
// Scroll moves in steps of 80 units; the factor 0.0125 used below is 1/80.
constexpr float kScrollStep = 80.0f;

// Box kinds sent from here. Kinds 3 to 11 come from highlight values plus 2 and from clause
// attributes plus 5.
enum : uint32_t {
    kBoxBackground = 0,
    kBoxCaret = 1,
    kBoxForbidden = 2,
    kBoxIndicator = 12,
    kBoxSelection = 13,
};

uint32_t WideLength(const wchar_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

uint32_t Bit(uint32_t layer) { return 1u << layer; }

// Width of the first count characters on one line.
float PrefixWidth(HFrame frame, const wchar_t* text, uint32_t count, float fontHeight) {
    if (!count)
        return 0.0f;
    Vec2 size = {0, 0};
    const FrRect rect = {0, 0, std::numeric_limits<float>::infinity(), fontHeight};
    FrMeasureText(&size, frame, text, int32_t(count), &rect, kFrAlignOneLine, -1, 0, nullptr);
    return size.x;
}

// Which part of the text shows as highlighted and where the caret goes.
struct CaretInfo {
    uint32_t caretIndex;
    uint32_t scrollTarget;
    uint32_t h0;
    uint32_t h1;
    uint32_t highlightLayer;
    bool caretShown;
};

// By default the caret sits at the data caret and the highlight spans caret to anchor on layer 8.
// A focused placeholder is highlighted whole with the caret at 0. A composition with an
// input-method cursor highlights anchor to caret on layer 7 and hides the caret. Otherwise the
// highlight covers clauses with attribute 1 or 3, from the first one's start to the last one's
// end. Example: clauses (0,2,0), (2,5,1), (5,7,3) give 2 to 7.
CaretInfo GetCaretInfo(const CtlEditData* data, uint32_t displayLength) {
    CaretInfo info = {data->caret, data->caret, data->caret, data->anchor, 8,
                      !data->readOnly && data->caret == data->anchor};
    if (data->PlaceholderShowing() && FrGetFocus() == data->frame) {
        info.caretIndex = info.scrollTarget = 0;
        info.h0 = displayLength;
        info.h1 = 0;
        return info;
    }
    if (!data->composing)
        return info;
    if (data->imeCursor) {
        info.h0 = data->anchor;
        info.h1 = data->caret;
        info.caretIndex = data->anchor;
        info.scrollTarget = data->caret;
        info.highlightLayer = 7;
        info.caretShown = false;
        return info;
    }
    bool found = false;
    for (const CtlEditClause& c : data->clauses) {
        if (c.attribute != 1 && c.attribute != 3)
            continue;
        if (!found)
            info.h0 = c.start;
        info.h1 = c.end;
        found = true;
    }
    if (found) {
        info.caretIndex = info.h0;
        info.scrollTarget = info.h1;
    }
    return info;
}

}  // namespace

// The scroll offset S that keeps the scroll target and then the caret in
// view, in steps of 80 units. The leftward step of the scroll target
// rounds down and the caret's up, so that the caret is never left
// outside; the two rightward steps both round up.
float CtlEditScroll(float scroll, float width, float indent, float textWidth, float targetX, float caretX) {
    // When the text fits after the indent, the scroll is simply the indent. Example: width 200,
    // indent 0, text 500, scroll 0, target at 250: m is 250, ceil(50 * 0.0125) is 1, so the scroll
    // becomes -80.
    if (width - indent > textWidth)
        return indent;
    float m = targetX + scroll;
    if (m > width)
        scroll -= std::ceil((m - width) * 0.0125f) * kScrollStep;
    else if (indent - m > 0)
        scroll += std::floor((indent - m) * 0.0125f) * kScrollStep;
    m = caretX + scroll;
    if (m > width)
        scroll -= std::ceil((m - width) * 0.0125f) * kScrollStep;
    else if (indent - m > 0)
        scroll += std::ceil((indent - m) * 0.0125f) * kScrollStep;
    // The result is held between width - textWidth, where the text's end meets the right edge, and
    // indent, where its start meets the indent.
    scroll = std::max(scroll, width - textWidth);
    return std::min(scroll, indent);
}

// The boundary in the first length characters of display nearest to x:
// n characters fit, n + 1 when its end is nearer (ties keep n).
uint32_t CtlEditNearestBoundary(CtlEditData* data, const wchar_t* display, uint32_t length, float x) {
    uint32_t n = 0;
    Vec2 size = {0, 0};
    const float f = FrGetFontHeight(data->frame);
    const FrRect rect = {0, 0, x, f};
    FrTextOutput out = {kFrTextWantConsumed, nullptr, &n, nullptr, nullptr};
    FrMeasureText(&size, data->frame, display, int32_t(length), &rect, kFrAlignOneLine, -1, 0, &out);
    // Example: characters 10 wide and x 24 fit two characters; the third ends at 30, which is 6
    // past x against 4 short, so the result is 2. With x 26 the result is 3.
    if (n >= length)
        return length;
    const float fit = PrefixWidth(data->frame, display, n, f);
    const float more = PrefixWidth(data->frame, display, n + 1, f);
    return more - x < x - fit ? n + 1 : n;
}

Vec2 CtlEditClientSize(HFrame frame, const FrPaintInfo* paint) {
    float in[4];
    FrGetInsets(in, frame);
    // in[0] and in[2] come off the width, in[1] and in[3] off the height, each axis held at 0 or
    // more.
    return {std::max(0.0f, paint->width - in[0] - in[2]), std::max(0.0f, paint->height - in[1] - in[3])};
}

void CtlEditData::Paint(const FrPaintInfo* paint) {
    const Vec2 client = CtlEditClientSize(frame, paint);
    const float w = client.x, h = client.y;
    clientWidth = w;
    Array<wchar_t> stars(128);
    const wchar_t* display = DisplayText(&stars);
    const uint32_t n = WideLength(display);
    const float f = FrGetFontHeight(frame);
    const float indent = imeMode ? 1.2f * f : 0.0f;
    const CaretInfo info = GetCaretInfo(this, n);
    auto x = [&](uint32_t i) { return PrefixWidth(frame, display, std::min(i, n), f); };
    const float textWidth = x(n);
    scroll = CtlEditScroll(scroll, w, indent, textWidth, x(info.scrollTarget), x(info.caretIndex));
    const float s = scroll;

    if ((paint->layers & Bit(6)) && n) {
        const FrRect rect = {s, 0, w, h};
        FrSendTextRequest(frame, kCtlEditTextRequest.code, display, -1, &rect, kFrAlignOneLine | kFrAlignMiddle, 0, 0,
                          nullptr, nullptr);
    }
    if (info.h0 != info.h1 && (paint->layers & Bit(info.highlightLayer))) {
        const uint32_t low = std::min(info.h0, info.h1), high = std::max(info.h0, info.h1);
        // The highlight box is clipped to the client's width.
        const FrRect rect = {std::max(0.0f, s + x(low)), 0, std::min(w, s + x(high)), h};
        FrSendBoxRequest(frame, kBoxSelection, 0, &rect, info.highlightLayer, nullptr);
    }
    // The caret and the input-method anchor both use h0's x.
    const float caretX = s + x(info.h0);
    if (info.caretShown && (paint->layers & Bit(7))) {
        const float u = FrGetUiScale();
        // The caret is 2 UI units wide and is moved inward by one unit when it would cross either
        // client edge.
        FrRect rect = {caretX - u, 0, caretX + u, h};
        if (rect.x0 < 0) {
            rect.x0 += u;
            rect.x1 += u;
        } else if (rect.x1 > w) {
            rect.x0 -= u;
            rect.x1 -= u;
        }
        FrSendBoxRequest(frame, kBoxCaret, 0, &rect, 7, nullptr);
    }
    if (imeMode) {
        if (paint->layers & Bit(9)) {
            const float side = std::max(16.0f * FrGetUiScale(), f);
            const float x0 = paint->clip.x0;
            // The indicator is a square at least 16 UI units wide, centred vertically at the
            // clip's left edge.
            const FrRect rect = {x0 + 1, h / 2 - side / 2, x0 + 1 + side, h / 2 + side / 2};
            FrSendBoxRequest(frame, kBoxIndicator, 0, &rect, 9, nullptr);
        }
        imeAnchor = {caretX, 0};
    }
    if (paint->layers & Bit(4)) {
        // Highlight values and clauses, one line: boxes over their characters,
        // one unit taller than the line on either side.
        auto box = [&](uint32_t kind, uint32_t from, uint32_t to, float inset) {
            const FrRect rect = {s + x(from) + inset, -1, s + x(to) - inset, h + 1};
            FrSendBoxRequest(frame, kind, 0, &rect, 4, nullptr);
        };
        // Runs of equal nonzero highlight values become one box of kind value + 2, and values past
        // the text are ignored. Example: values 0,1,1,2 give kind 3 over 1 to 3 and kind 4 over 3
        // to 4. Clauses then get kind attribute + 5, inset by one unit.
        const uint32_t values = std::min(highlight.Count(), n);
        for (uint32_t i = 0; i < values;) {
            uint32_t j = i + 1;
            while (j < values && highlight[j] == highlight[i])
                ++j;
            if (highlight[i])
                box(highlight[i] + 2, i, j, 0.0f);
            i = j;
        }
        for (const CtlEditClause& c : clauses)
            box(c.attribute + 5, c.start, c.end, 1.0f);
    }
}

void CtlEditBox(CtlEditData* data, const FrBoxRequest* request) {
    ASSERT_AS(request, kSource);
    ASSERT_AS(request->kind != kBoxForbidden, kSource);
    uint32_t colour = 0;
    FrRect rect = request->rect;
    // Kinds without a colour draw nothing. Each drawn box becomes a solid material added as a
    // model on the request's layer, and the material handle is closed after the model is added.
    switch (request->kind) {
    case kBoxBackground: {
        colour = (FrGetFocus() == data->frame && !data->readOnly) ? 0xFF555555u : 0xFF464646u;
        // The request is in the frame's own coordinates, its layer drawn
        // from the client's corner: moved back by the insets, the box lies
        // under the text instead of the insets above and right of it.
        float in[4];
        FrGetInsets(in, data->frame);
        rect = {rect.x0 - in[0] + 1, rect.y0 - in[1] + 1, rect.x1 - in[0] - 1, rect.y1 - in[1] - 1};
        break;
    }
    case kBoxCaret: colour = 0xFFF0F0F0u; break;
    case 3: colour = 0x80FA3232u; break;
    case 5: colour = 0x80C8C832u; break;
    case 6: colour = 0xFF64C864u; break;
    case 7: colour = 0x8064C864u; break;
    case 8: colour = 0xFF32C8C8u; break;
    case 9: colour = 0x80FA3232u; break;
    case 10: colour = 0x4032C8C8u; break;
    case 11: colour = 0x40C8C832u; break;
    case kBoxSelection: colour = 0x60A096DCu; break;
    default:
        return;
    }
    HGrMaterial material = GrBuildSolidMaterial(colour, 992, 0);
    ASSERT_AS(material, kSource);
    FrAddModel(data->frame, rect, material, {1, 1}, {0, 0}, request->layer, request->model);
    HandleClose(material);
}

void CtlEditMeasure(CtlEditData* data, const FrMeasureRecord* record) {
    Array<wchar_t> stars(128);
    const wchar_t* display = data->DisplayText(&stars);
    // An empty display measures as a square one font height on each side.
    if (!display[0]) {
        const float f = FrGetFontHeight(data->frame);
        *record->size = {f, f};
        return;
    }
    const FrRect rect = {0, 0, record->availableWidth, record->availableHeight};
    FrMeasureText(record->size, data->frame, display, -1, &rect, kFrAlignOneLine, -1, 0, nullptr);
}

namespace {

int SystemCapsLock() { return FrIsKeyDownNow(5); }
int (*s_capsLock)() = SystemCapsLock;

}  // namespace

// A null function restores the key-state source; any other function replaces it.
void CtlEditSetCapsLockSource(int (*isOn)()) { s_capsLock = isOn ? isOn : SystemCapsLock; }

bool CtlEditCapsLockOn() { return s_capsLock() != 0; }

void CtlEditShowCapsLock(CtlEditData* data, bool show) {
    // Only password edits show the warning. Hiding fades it out and destroys it. Showing creates
    // it once, at alpha 0 and only if the owner answers kCtlEditCapsLockText with text, then fades
    // it in.
    if (!(data->style & kCtlEditPassword))
        return;
    HFrame warning = FrGetChild(data->frame, kCapsLockChild);
    if (!show) {
        if (warning)
            FrFade(warning, 1.0f, 0.0f, kFadeSeconds, kFrFadeDestroy);
        return;
    }
    if (!warning) {
        CtlEditCapsLockRecord record = {};
        FrSend(data->frame, kCtlEditCapsLockText, &record);
        if (!record.text)
            return;
        warning = FrCreate(data->frame, 0x120, kCapsLockChild, CtlTextProc, uintptr_t(record.text), nullptr);
        if (record.handler)
            FrAddHandler(warning, record.handler, 0);
        FrSetAlpha(warning, 0.0f);
    }
    FrFade(warning, 0.0f, 1.0f, kFadeSeconds, 0);
}

void CtlEditPlaceImeWindows(CtlEditData* data);

void CtlEditArrange(CtlEditData* data, const FrLaidOutRecord* record) {
    data->clientWidth = std::max(0.0f, record->clientWidth);
    if (HFrame warning = FrGetChild(data->frame, kCapsLockChild)) {
        Vec2 size = {0, 0};
        // The warning is measured at width 200 and set 16 units in from the frame's right edge, at
        // y equal to the frame height minus its own height.
        FrMeasure(&size, warning, {200, 0});
        const float width = record->frame.x1 - record->frame.x0, height = record->frame.y1 - record->frame.y0;
        FrSetRect(warning, {width - size.x - 16, height - size.y}, size);
    }
    CtlEditPlaceImeWindows(data);
}
