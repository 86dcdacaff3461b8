/*
 * Multi-line edit: CtlEditMultiData overrides the base edit's paint, hit test, keys, wheel and
 * scroll-bar notifications. Each Paint lays out the whole display text with no height limit and
 * picks the first visible line. That line comes from a pending scroll-bar request or from the
 * previous visible start, held to the last full page. Paint then stores character ranges for the
 * visible span, the line and page above and below, the caret's page and line and its neighbours,
 * plus the drawn lines in shown. Keys, the wheel and the bar only switch visible to one of those
 * stored ranges and invalidate, and the next Paint turns that range back into a first line.
 */
#include "CtlEdit.h"
#include "CtlScroll.h"
#include "CtlEditLocal.h"
#include "EdError.h"
#include "FrContent.h"
#include "FrLayout.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Mem.h"
#include <algorithm>
#include <new>

// The multi-line edit: the text wraps inside the edit, a scroll bar on the
// right scrolls by whole lines, and the line keys and the wheel act on
// lines. The ranges are found at every paint; keys and the scroll bar
// between paints use the last ones.

void CtlEditTyped(CtlEditData* data, uint32_t character);
uint32_t CtlEditNearestBoundary(CtlEditData* data, const wchar_t* display, uint32_t length, float x);
void CtlEditPlaceImeWindows(CtlEditData* data);
void CtlEditPublishSelection(CtlEditData* data);

namespace {

constexpr const char* kSource = "CtlEdit";
// The scroll bar's child id. The input-method windows use 1 and 2, and the Caps Lock warning uses
// 3.
constexpr int32_t kBarChild = 0;
// Taller than any text: the layout is not limited in lines.
constexpr float kEndless = 1.0e7f;

// Key codes tested by KeyCommand. Any other code goes to the base edit.
enum : uint32_t {
    kKeyEnter = 20,
    kKeyEnd = 23,
    kKeyHome = 24,
    kKeyPageDown = 26,
    kKeyPageUp = 27,
    kKeyDown = 28,
    kKeyUp = 31,
    kKeyPadEnter = 105,
};
constexpr uint32_t kModCtrl = 0x2, kModShift = 0x4;

// Character indices into the display text. A line's end reaches the next line's start.
struct Range {
    uint32_t start;
    uint32_t end;
};

// A laid-out line: its characters and where it was drawn.
struct Line {
    uint32_t start;
    // Characters the layout reports as visible on the line. Only these are measured for x
    // positions and hit tests.
    uint32_t visible;
    uint32_t end;  // up to the next line's first character
    float y0;
    float y1;
};

uint32_t WideLength(const wchar_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Width of the first count characters set on one line in a rect kEndless wide. A count of 0 gives
// 0 without a call.
float PrefixWidth(HFrame frame, const wchar_t* text, uint32_t count, float fontHeight) {
    if (!count)
        return 0.0f;
    Vec2 size = {0, 0};
    const FrRect rect = {0, 0, kEndless, fontHeight};
    FrMeasureText(&size, frame, text, int32_t(count), &rect, kFrAlignOneLine, -1, 0, nullptr);
    return size.x;
}

// The ranges below survive between paints: keys, the wheel and the scroll bar read them, and Paint
// rewrites them.
class CtlEditMultiData : public CtlEditData {
public:
    using CtlEditData::CtlEditData;
    bool HitTest(Vec2 point) override;
    void SetText(const wchar_t* newText) override;
    void Paint(const FrPaintInfo* paint) override;
    void AfterCreation() override;
    void KeyCommand(const FrKeyMsg* key) override;
    void MouseWheel(const FrMouseMsg* mouse) override;
    void ChildNotify(const FrNotifyRecord* record) override;

    Range visible = {0, 0};
    Range lineUp = {0, 0};
    Range lineDown = {0, 0};
    Range pageUp = {0, 0};
    Range pageDown = {0, 0};
    Range caretPage = {0, 0};
    Range caretLine = {0, 0};
    Range previousLine = {0, 0};
    Range nextLine = {0, 0};
    // -1 means no request. A scroll-bar GoTo sets a line number, and the next Paint uses it once
    // as the first line.
    int32_t requestedLine = -1;
    // The x, from the text rect's left edge, that Up and Down aim for, so a run of them keeps its
    // column across short lines.
    float desiredX = 0;
    // When nonzero, the next Paint sets desiredX from the drawn caret and clears this flag.
    uint32_t rememberX = 0;
    // Text area of the last paint, used by HitTest and End.
    FrRect textRect = {0, 0, 0, 0};

private:
    // Does nothing when the range is already the visible one, so repeated scroll messages cause no
    // repaint.
    void ScrollTo(const Range& range) {
        if (range.start != visible.start || range.end != visible.end) {
            visible = range;
            FrClearContent(frame);
            FrInvalidateSize(frame);
        }
    }
    // Both ends are inclusive, so a caret just after the last visible character counts as visible.
    bool CaretVisible() const { return caret >= visible.start && caret <= visible.end; }
    // The boundary nearest to the desired x within a line.
    uint32_t InLine(const Range& line) {
        Array<wchar_t> stars(128);
        const wchar_t* display = DisplayText(&stars);
        const uint32_t n = WideLength(display);
        const uint32_t start = std::min(line.start, n);
        // The range is cut to the display length first, so a range kept from an earlier paint
        // cannot index past a shorter text.
        uint32_t length = std::min(line.end, n) - start;
        // The break that ends a line is not a place in it.
        while (length && (display[start + length - 1] == L'\n' || display[start + length - 1] == L' '))
            --length;
        return start + CtlEditNearestBoundary(this, display + start, length, desiredX);
    }

    // The visible lines of the last paint, with their drawn y edges.
    Array<Line> shown{16};
    // Whether the caret's line was the first or the last of all lines at the last paint. Up and
    // Down stop moving lines there.
    bool caretOnFirstLine = true;
    bool caretOnLastLine = true;
};

}  // namespace

CtlEditData* CtlEditCreateMulti(HFrame frame, uint32_t style);

CtlEditData* CtlEditCreateMulti(HFrame frame, uint32_t style) {
    return new (MEM_ALLOC(sizeof(CtlEditMultiData), 0)) CtlEditMultiData(frame, style);
}

namespace {

// Asks the owner for the parts. With a scroll-bar proc the bar is created as child 0 and added to
// the layout. With kCtlEditNoScrollBar the bar still exists but stays hidden, and Paint checks
// that before reserving its width.
void CtlEditMultiData::AfterCreation() {
    CtlEditImeParts parts = CtlEditImeDefaultParts();
    FrSend(frame, kCtlEditImeParts, &parts);
    if (parts.scrollBar) {
        HFrame bar = FrCreate(frame, 0, kBarChild, parts.scrollBar, 0, nullptr);
        if (style & kCtlEditNoScrollBar)
            FrShow(bar, 0);
        FrLayoutAddItem(frame, kBarChild, 0xA00, -1);
    }
    FrMouseSetFlags(frame, 32, 0);
    FrSetScrollOffset(frame, {0, 0});
}

// Every stored range and the column return to zero before the base sets the text, so no range from
// the old text is used before the next paint.
void CtlEditMultiData::SetText(const wchar_t* newText) {
    caret = anchor = 0;
    visible = lineUp = lineDown = pageUp = pageDown = caretPage = caretLine = previousLine = nextLine = {0, 0};
    requestedLine = -1;
    desiredX = 0;
    CtlEditData::SetText(newText);
}

void CtlEditMultiData::Paint(const FrPaintInfo* paint) {
    const Vec2 client = CtlEditClientSize(frame, paint);
    const float w = client.x, h = client.y;
    clientWidth = w;
    const float f = FrGetFontHeight(frame);
    // In input-method mode the text starts 1.2 font heights in, which leaves room for the mode
    // indicator.
    const float indent = imeMode ? 1.2f * f : 0.0f;
    FrRect t = {std::min(indent, w), 0, w, h};
    HFrame bar = FrGetChild(frame, kBarChild);
    // A shown bar takes its measured width plus a quarter font height off the right side. x1 never
    // falls below x0.
    if (bar && FrIsShown(bar)) {
        Vec2 size = {0, 0};
        FrGetMeasuredSize(&size, bar);
        t.x1 = std::max(t.x0, t.x1 - size.x - f / 4);
    }
    textRect = t;
    Array<wchar_t> stars(128);
    const wchar_t* display = DisplayText(&stars);
    const uint32_t length = WideLength(display);

    // Every line, from the top down.
    Array<FrTextLine> laid(64);
    // The text is laid out in a rect kEndless tall that ends at y 0, so every line fits. The lines
    // are later shifted so the first visible one reaches the top of t.
    const FrRect layoutRect = {t.x0, -kEndless, t.x1, 0};
    FrTextOutput out = {kFrTextWantLines, nullptr, nullptr, &laid, nullptr};
    Vec2 ignored = {0, 0};
    if (length)
        FrMeasureText(&ignored, frame, display, -1, &layoutRect, 0, -1, 0, &out);
    Array<Line> lines(64);
    for (const FrTextLine& l : laid) {
        const uint32_t start = uint32_t(l.first - display);
        lines.Add({start, l.visible, start + l.consumed, l.box.y0, l.box.y1});
    }
    // An empty text gets one empty line, one font height tall, so the caret has a place.
    if (lines.Empty())
        lines.Add({0, 0, 0, -f, 0});
    // The last line always runs to the text's end, so a caret at the end belongs to it.
    lines.Last().end = length;
    const uint32_t n = lines.Count();
    auto fits = [&](uint32_t from, uint32_t to) { return lines[from].y1 - lines[to].y0 <= t.y1 - t.y0; };
    auto range = [&](uint32_t i) { return Range{lines[i].start, lines[i].end}; };
    // The last line whose start is at or before index, found by a linear walk from the top.
    auto lineOf = [&](uint32_t index) {
        uint32_t i = 0;
        while (i + 1 < n && lines[i + 1].start <= index)
            ++i;
        return i;
    };

    uint32_t first = 0, last = n - 1;
    // When all lines fit, the bar's page covers all n lines, every range is the whole text, and
    // any pending GoTo is dropped.
    if (fits(0, n - 1)) {
        if (bar) {
            const CtlScrollRange span = {0, int32_t(n - 1)};
            FrSend(bar, kCtlScrollSetPage, n);
            FrSend(bar, kCtlScrollSetRange, &span);
        }
        visible = lineUp = lineDown = pageUp = pageDown = caretPage = {0, length};
        requestedLine = -1;
    } else {
        uint32_t lastPage = n - 1;
        while (lastPage > 0 && fits(lastPage - 1, n - 1))
            --lastPage;
        if (requestedLine >= 0) {
            first = uint32_t(requestedLine);
            requestedLine = -1;
        } else {
            first = lineOf(visible.start);
        }
        first = std::min(first, lastPage);
        if (bar) {
            const CtlScrollRange span = {0, int32_t(lastPage)};
            FrSend(bar, kCtlScrollSetPage, 1u);
            FrSend(bar, kCtlScrollSetRange, &span);
            FrSend(bar, kCtlScrollSetPos, int32_t(first));
        }
        last = first;
        while (last + 1 < n && fits(first, last + 1))
            ++last;
        visible = {lines[first].start, lines[last].end};
        lineUp = range(first ? first - 1 : 0);
        lineDown = range(std::min(first + 1, n - 1));
        // pageUp starts at the highest line whose page still reaches the line just above first, so
        // Page Up shows that line in the bottom row.
        uint32_t above = first;
        while (above > 0 && fits(above - 1, first ? first - 1 : 0))
            --above;
        pageUp = range(above);
        pageDown = range(std::min(last + 1, n - 1));
        // caretPage is the page whose bottom row is the caret's line. Keys use it to bring an
        // off-screen caret into view.
        const uint32_t c = lineOf(caret);
        uint32_t top = c;
        while (top > 0 && fits(top - 1, c))
            --top;
        caretPage = range(top);
    }
    // A caret outside the visible lines is treated as on the last visible line, so Up, Down, Home
    // and End act on a line that is on screen.
    uint32_t c = lineOf(caret);
    if (c < first || c > last)
        c = last;
    caretLine = range(c);
    previousLine = range(c ? c - 1 : 0);
    nextLine = range(std::min(c + 1, n - 1));
    caretOnFirstLine = c == 0;
    caretOnLastLine = c == n - 1;

    // The visible lines are drawn from the top of the text rect.
    const float shift = t.y1 - lines[first].y1;
    shown.Clear();
    for (uint32_t i = first; i <= last; ++i)
        shown.Add({lines[i].start, lines[i].visible, lines[i].end, lines[i].y0 + shift, lines[i].y1 + shift});
    // x of a character index within a drawn line. The index is cut to the line's visible
    // characters, so a trailing break maps to the line's drawn end.
    auto xIn = [&](const Line& line, uint32_t index) {
        return t.x0 + PrefixWidth(frame, display + line.start, std::min(index, line.start + line.visible) - line.start, f);
    };

    // Only the visible span of the text is sent for drawing.
    if ((paint->layers & (1u << 6)) && length && visible.end > visible.start)
        FrSendTextRequest(frame, kCtlEditTextRequest.code, display + visible.start, int32_t(visible.end - visible.start), &t,
                          0, 0, 0, nullptr, nullptr);
    const uint32_t low = std::min(caret, anchor), high = std::max(caret, anchor);
    // During a composition with an input-method cursor, the selection is drawn on layer 7 instead
    // of 8.
    const uint32_t selectionLayer = composing && imeCursor ? 7 : 8;
    if (low != high && (paint->layers & (1u << selectionLayer))) {
        for (const Line& line : shown) {
            // The selection box is split per line into the part that overlaps each shown line.
            const uint32_t a = std::max(low, line.start), b = std::min(high, line.end);
            if (a >= b)
                continue;
            const FrRect rect = {xIn(line, a), line.y0, xIn(line, b), line.y1};
            FrSendBoxRequest(frame, 13, 0, &rect, selectionLayer, nullptr);
        }
    }
    const bool caretShown = !readOnly && caret == anchor;
    float caretX = t.x0;
    float caretTop = t.y1;
    // Only the line matching caretLine by start draws the caret. If that line is not shown, caretX
    // and caretTop keep the text rect's left edge and top, and still feed imeAnchor and desiredX.
    for (const Line& line : shown) {
        if (line.start == caretLine.start) {
            caretX = xIn(line, caret);
            caretTop = line.y1;
            if (caretShown && CaretVisible() && (paint->layers & (1u << 7))) {
                const FrRect rect = {caretX - 1, line.y0, caretX + 1, line.y1};
                FrSendBoxRequest(frame, 1, 0, &rect, 7, nullptr);
            }
        }
    }
    if (imeMode) {
        if (paint->layers & (1u << 9)) {
            const float side = std::max(16.0f * FrGetUiScale(), f);
            const FrRect rect = {paint->clip.x0, paint->clip.y1 - side, paint->clip.x0 + side, paint->clip.y1};
            FrSendBoxRequest(frame, 12, 0, &rect, 9, nullptr);
        }
        // The input-method windows are placed from this point, one font height below the caret
        // line's top.
        imeAnchor = {caretX, caretTop - f + t.y0};
        CtlEditPlaceImeWindows(this);
    }
    if (rememberX) {
        rememberX = 0;
        desiredX = caretX - t.x0;
    }
}

// Walks shown from the top. A point below every shown line moves nothing and returns false. x is
// taken from the text rect's left edge, and rememberX makes the next paint record the new column.
bool CtlEditMultiData::HitTest(Vec2 point) {
    Array<wchar_t> stars(128);
    const wchar_t* display = DisplayText(&stars);
    for (const Line& line : shown) {
        if (line.y0 >= point.y)
            continue;
        // The first line from the top whose lower edge is below the point.
        const uint32_t to = line.start + CtlEditNearestBoundary(this, display + line.start, line.visible,
                                                                point.x - textRect.x0);
        rememberX = 1;
        const bool moved = to != caret;
        caret = to;
        return moved;
    }
    return false;
}

void CtlEditMultiData::KeyCommand(const FrKeyMsg* key) {
    const bool ctrl = key->modifiers & kModCtrl, shift = key->modifiers & kModShift;
    const HFrame self = frame;
    switch (key->code) {
    // The frame may no longer be valid after typing, so it is checked before the Enter
    // notification.
    case kKeyEnter:
    case kKeyPadEnter:
        CtlEditTyped(this, L'\n');
        if (FrIsValid(self))
            FrNotify(self, kCtlEditNotifyEnter);
        return;
    case kKeyEnd:
        // End aims later Up and Down moves at the right edge. Ctrl+End is handled by the base
        // edit.
        desiredX = textRect.x1 - textRect.x0;
        if (ctrl) {
            CtlEditData::KeyCommand(key);
            return;
        }
        // Before the break that ends a wrapped line, else at the text's end.
        caret = caretLine.end < Length() && caretLine.end > caretLine.start ? caretLine.end - 1 : caretLine.end;
        break;
    case kKeyHome:
        desiredX = 0;
        if (ctrl) {
            CtlEditData::KeyCommand(key);
            return;
        }
        caret = caretLine.start;
        break;
    case kKeyPageDown:
        // Does nothing at the text's end. Otherwise the caret and the view jump to the next page's
        // first line.
        if (caret >= Length())
            return;
        caret = pageDown.start;
        ScrollTo(pageDown);
        break;
    case kKeyPageUp:
        if (caret == 0)
            return;
        caret = pageUp.start;
        ScrollTo(pageUp);
        break;
    case kKeyDown:
        // On the last line Down moves within the caret's own line toward desiredX. If the caret
        // then leaves the view, the view moves one line when the caret lies in lineDown, and
        // otherwise to the caret's page.
        if (caretOnLastLine && caret == Length())
            return;
        caret = InLine(caretOnLastLine ? caretLine : nextLine);
        if (!CaretVisible())
            ScrollTo(caret >= lineDown.start && caret <= lineDown.end ? lineDown : caretPage);
        break;
    case kKeyUp:
        if (caretOnFirstLine && caret == 0)
            return;
        caret = InLine(caretOnFirstLine ? caretLine : previousLine);
        if (!CaretVisible())
            ScrollTo(caret >= lineUp.start && caret <= lineUp.end ? lineUp : caretPage);
        break;
    default:
        // The base edit may destroy the frame. Afterwards an on-screen caret gets its column
        // recorded at the next paint, and an off-screen one scrolls to caretPage.
        CtlEditData::KeyCommand(key);
        if (!FrIsValid(self))
            return;
        if (CaretVisible())
            rememberX = 1;
        else
            ScrollTo(caretPage);
        return;
    }
    // With Shift held the anchor stays, so these keys extend the selection.
    if (!shift)
        anchor = caret;
    FrClearContent(frame);
    FrInvalidateSize(frame);
    CtlEditPublishSelection(this);
}

void CtlEditMultiData::MouseWheel(const FrMouseMsg* mouse) {
    // A negative button value scrolls down one line; any other value scrolls up one line.
    ScrollTo(int32_t(mouse->button) < 0 ? lineDown : lineUp);
}

void CtlEditMultiData::ChildNotify(const FrNotifyRecord* record) {
    if (record->childId != kBarChild)
        return;
    switch (record->code) {
    case kCtlScrollLineForward.code: ScrollTo(lineDown); break;
    case kCtlScrollLineBack.code: ScrollTo(lineUp); break;
    case kCtlScrollPageForward.code: ScrollTo(pageDown); break;
    case kCtlScrollPageBack.code: ScrollTo(pageUp); break;
    case kCtlScrollGoTo.code: {
        const int32_t line = FrWParam(kCtlScrollGoTo, record);
        ASSERT_AS(line >= 0, kSource);
        // The line is only stored here. The next paint applies it and holds it to lastPage.
        requestedLine = line;
        FrClearContent(frame);
        FrInvalidateSize(frame);
        break;
    }
    default:
        break;
    }
}

}  // namespace
