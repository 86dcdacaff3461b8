/*
 * Implements two input-method windows. The reading window copies up to twenty packed strings into
 * per-slot arrays and measures them as a row or a column. It paints each string by sending itself
 * a text request, and draws its background and selected-row box through box requests. The
 * candidate window makes its children on creation from a parts table that the kCtlImeCodeParts
 * handler may adjust. Each contents message then shows, fills and numbers up to ten rows, picks
 * page buttons or a scroll bar, updates a position label and moves the highlight. Child
 * notifications become commands on the current edit control's input-method operations.
 */
#include "CtlIme.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlEditLocal.h"
#include "CtlScroll.h"
#include "CtlText.h"
#include "CtlTextSelectable.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "Handle.h"
#include "Mem.h"
#include "Str.h"
#include <algorithm>
#include <new>

// The public list records are checked to have the same size as the engine's reading and candidate
// event records.
static_assert(sizeof(CtlImeReadingList) == sizeof(FrImeReadingMsg), "the reading event's record");
static_assert(sizeof(CtlImeCandList) == sizeof(FrImeListMsg), "the candidate event's record");

namespace {

constexpr const char* kReadingSource = "CtlImeReading";
constexpr const char* kCandSource = "CtlImeCand";
// kMaxReading bounds the stored reading strings, and kMaxRows bounds the candidate rows made and
// filled. A selected value of kNoSelection hides paging and turns off row selection. Text is drawn
// only on layer 6.
constexpr uint32_t kMaxReading = 20;
constexpr uint32_t kMaxRows = 10;
constexpr uint32_t kNoSelection = 0xFFFFFFFFu;
constexpr uint32_t kTextLayer = 6;

// Builds a solid material on each call and adds it over rect with the whole texture, then closes
// this reference without keeping the model.
void FlatQuad(HFrame frame, const FrRect& rect, uint32_t colour, uint32_t layer) {
    HGrMaterial material = GrBuildSolidMaterial(colour, 0, 0);
    ASSERT(material);
    FrAddModel(frame, rect, material, {1, 1}, {0, 0}, layer, nullptr);
    HandleClose(material);
}

// Counts characters up to the terminator; s must not be null.
uint32_t WideLength(const wchar_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// ---- the reading window -------------------------------------------------

struct CtlImeReadingData {
    // horizontal non-zero lays the strings in a row. count never exceeds kMaxReading. selected is
    // compared only in the vertical layout.
    uint32_t horizontal = 0;
    uint32_t count = 0;
    uint32_t selected = 0;
    Array<wchar_t> strings[kMaxReading]{
        Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128),
        Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128),
        Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128),
        Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128), Array<wchar_t>(128)};

    // Stores an empty terminated string in every slot, so Data() is valid before any contents
    // arrive.
    CtlImeReadingData() {
        for (Array<wchar_t>& s : strings)
            s.Add(0);
    }
};

CtlImeReadingData* Reading(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kReadingSource);
    return reinterpret_cast<CtlImeReadingData*>(*m->userData);
}

// Returns the measured size. When asked for, bounds receives where the text lands inside rect with
// the given alignment, which paint then uses as the drawing rectangle.
Vec2 MeasureString(HFrame frame, const wchar_t* text, const FrRect& rect, uint32_t align, FrRect* bounds) {
    Vec2 size = {0, 0};
    FrTextOutput out = {kFrTextWantBounds, bounds, nullptr, nullptr, nullptr};
    FrMeasureText(&size, frame, text, -1, &rect, align, -1, 0, bounds ? &out : nullptr);
    return size;
}

void ReadingPaint(const FrMessage* m, CtlImeReadingData* data, const FrPaintInfo* paint) {
    if (!(paint->layers & (1u << kTextLayer)))
        return;
    // Drawn from the client's corner: laid out in the client's size, so the
    // insets border the strings instead of lifting them.
    float in[4];
    FrGetInsets(in, m->frame);
    const float w = std::max(0.0f, paint->width - in[0] - in[2]), h = std::max(0.0f, paint->height - in[1] - in[3]);
    // Each string starts 3 units after the previous one's right edge, centred vertically in the
    // client.
    if (data->horizontal) {
        float x = 0;
        for (uint32_t i = 0; i < data->count; ++i) {
            FrRect bounds;
            MeasureString(m->frame, data->strings[i].Data(), {x, 0, w, h}, kFrAlignOneLine | kFrAlignMiddle, &bounds);
            // The text goes back to this frame as a request and is drawn by the
            // kCtlImeCodeTextRequest case.
            FrSendTextRequest(m->frame, kCtlImeCodeTextRequest.code, data->strings[i].Data(), -1, &bounds,
                              kFrAlignOneLine | kFrAlignMiddle, 0, 0, nullptr, nullptr);
            x = bounds.x1 + 3;
        }
        return;
    }
    // Vertically, each next string is measured in a rect ending 2 short of the previous string's
    // y0. The selected string also gets a kind-1 box across the full client width.
    float y = h;
    for (uint32_t i = 0; i < data->count; ++i) {
        FrRect bounds;
        MeasureString(m->frame, data->strings[i].Data(), {0, 0, w, y}, kFrAlignOneLine, &bounds);
        FrSendTextRequest(m->frame, kCtlImeCodeTextRequest.code, data->strings[i].Data(), -1, &bounds, kFrAlignOneLine, 0, 0,
                          nullptr, nullptr);
        if (i == data->selected) {
            const FrRect row = {0, bounds.y0, w, bounds.y1};
            FrSendBoxRequest(m->frame, 1, 0, &row, 4, nullptr);
        }
        y = bounds.y0 - 2;
    }
}

// Measures each string in a very large rect so nothing wraps. Vertically it reserves at least four
// font-height rows. Example: two strings 10 high with font 12 give 20 + 2 * 12 + 6 = 50; five or
// more rows instead add 2 per gap.
void ReadingMeasure(const FrMessage* m, CtlImeReadingData* data, const FrMeasureRecord* record) {
    const float f = FrGetFontHeight(m->frame);
    const FrRect wide = {0, 0, 1e6f, 1e4f};
    Vec2 total = {0, 0};
    for (uint32_t i = 0; i < data->count; ++i) {
        const Vec2 s = MeasureString(m->frame, data->strings[i].Data(), wide, kFrAlignOneLine, nullptr);
        if (data->horizontal) {
            total.x += s.x;
            total.y = std::max(total.y, s.y);
        } else {
            total.x = std::max(total.x, s.x);
            total.y += s.y;
        }
    }
    if (data->horizontal) {
        // Adds the same 3-unit gaps paint uses; the count test keeps the unsigned subtraction from
        // wrapping when there are no strings.
        total.x += 3.0f * float(data->count ? data->count - 1 : 0);
        total.y = std::max(total.y, f);
    } else {
        total.x = std::max(total.x, f);
        // Room for four rows however few there are.
        if (data->count < 4)
            total.y += float(4 - data->count) * f + 6;
        else
            total.y += 2.0f * float(data->count - 1);
    }
    *record->size = total;
}

// Strings arrive packed, each followed by a 0, and a null pointer leaves every counted slot empty.
// A count over 20 is cut to 20, and a selected value past the count boxes no row.
void ReadingContents(const FrMessage* m, CtlImeReadingData* data, const CtlImeReadingList* list) {
    ASSERT_AS(list, kReadingSource);
    data->horizontal = list->horizontal;
    data->count = std::min(list->count, kMaxReading);
    data->selected = list->selected;
    const wchar_t* next = list->strings;
    for (uint32_t i = 0; i < data->count; ++i) {
        const uint32_t n = next ? WideLength(next) : 0;
        data->strings[i].Clear();
        if (n)
            data->strings[i].AddRange(next, n);
        data->strings[i].Add(0);
        if (next)
            next += n + 1;
    }
    // Both content and size change with the strings.
    FrClearContent(m->frame);
    FrInvalidateSize(m->frame);
}

}  // namespace

uintptr_t CtlImeReadingProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Kind 0 is the background and kind 1 the selected row's box, each drawn as a flat quad on the
    // requested layer; other kinds draw nothing here.
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        if (request->kind == 0) {
            // The background request is in the frame's own coordinates and
            // layer 0 is drawn from the client's corner: moved back by the
            // insets, it covers the window.
            float in[4];
            FrGetInsets(in, m->frame);
            const FrRect& r = request->rect;
            FlatQuad(m->frame, {r.x0 - in[0], r.y0 - in[1], r.x1 - in[0], r.y1 - in[1]}, 0x80000000u, request->layer);
        } else if (request->kind == 1) {
            FlatQuad(m->frame, request->rect, 0xC8C83232u, request->layer);
        }
        break;
    }
    // The reading window takes CtlDefControlProc as its base procedure.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodePaint.code:
        ReadingPaint(m, Reading(m), FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeCreate.code: {
        ASSERT_AS(m->userData && !*m->userData, kReadingSource);
        *m->userData = reinterpret_cast<uintptr_t>(new (MEM_ALLOC(sizeof(CtlImeReadingData), 0)) CtlImeReadingData);
        break;
    }
    case kFrCodeDestroy.code: {
        CtlImeReadingData* data = Reading(m);
        data->~CtlImeReadingData();
        MemFree(data);
        *m->userData = 0;
        break;
    }
    // Fixed insets of 3 on the horizontal sides and 2 on the vertical ones, which paint subtracts
    // to get its client size.
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        ASSERT_AS(insets, kReadingSource);
        insets[0] = 3;
        insets[1] = 2;
        insets[2] = 3;
        insets[3] = 2;
        break;
    }
    case kFrCodeMeasure.code:
        ReadingMeasure(m, Reading(m), FrWParam(kFrCodeMeasure, w));
        break;
    // A font change alters every measured string, so both content and size are redone.
    case kFrCodeFontChanged.code:
        FrClearContent(m->frame);
        FrInvalidateSize(m->frame);
        break;
    case kCtlImeReadingContents.code:
        ReadingContents(m, Reading(m), FrWParam(kCtlImeReadingContents, w));
        break;
    // Draws the text requests this window sends itself during paint.
    case kCtlImeCodeTextRequest.code:
        FrDrawTextRequest(m->frame, FrWParam(kCtlImeCodeTextRequest, w));
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// ---- the candidate window -----------------------------------------------

namespace {

// Child ids: the two page buttons, rows 2 to 11, then the scroll bar and the label. Notification
// handling and layout find children only by these ids.
enum : int32_t {
    kNextChild = 0,
    kPreviousChild = 1,
    kFirstRowChild = 2,
    kScrollBarChild = 13,
    kLabelChild = 14,
};

// Mirrors the last contents message. pageStart turns row ids into candidate indices, and
// highlighted is the row currently selected, or -1 for none.
struct CtlImeCandData {
    HFrame frame = 0;
    uint32_t pageStart = 0;
    int32_t highlighted = -1;
    uint32_t vertical = 0;
    uint32_t pageSize = 0;  // the scroll bar's page
    uint32_t total = 0;
};

CtlImeCandData* Cand(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kCandSource);
    return reinterpret_cast<CtlImeCandData*>(*m->userData);
}

// The page buttons: buttons whose captions are ">" and "<", set once the
// button has made its data.
uintptr_t PageButton(const FrMessage* m, uintptr_t w, uintptr_t l, const wchar_t* caption) {
    // The button procedure handles every message first, and its answer is returned unchanged.
    const uintptr_t answer = CtlBtnProc(m, w, l);
    if (m->code == kFrCodeCreated.code)
        CtlBtnSetPlainText(m->frame, caption);
    return answer;
}

uintptr_t NextPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return PageButton(m, w, l, L">"); }
uintptr_t PreviousPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return PageButton(m, w, l, L"<"); }

// Fills defaults (the page, row, scroll bar and text procedures plus six sizes), then lets the
// kCtlImeCodeParts handler change them. It is called afresh for creation, contents, measure and
// layout.
CtlImeCandParts Parts(HFrame frame) {
    CtlImeCandParts parts = {NextPageProc, PreviousPageProc, CtlImeCandRowProc, CtlScrollProc, CtlTextProc, 2.0f,
                             0.0f,         6.0f,             16.0f,             60.0f,         24.0f};
    FrSend(frame, kCtlImeCodeParts, &parts);
    return parts;
}

// Parts may give no procedure for a child, so these helpers skip a missing child.
void Show(HFrame child, bool show) {
    if (child)
        FrShow(child, show ? 1 : 0);
}

void Enable(HFrame child, bool enable) {
    if (child)
        FrEnable(child, enable ? 1 : 0);
}

// Runs on the created message, after the frame exists. Each child starts hidden until contents
// decide what shows. A null procedure leaves that child unmade, which every later lookup
// tolerates.
void CandCreated(const FrMessage* m) {
    ASSERT_AS(m->userData && !*m->userData, kCandSource);
    auto* data = new (MEM_ALLOC(sizeof(CtlImeCandData), 0)) CtlImeCandData;
    data->frame = m->frame;
    *m->userData = reinterpret_cast<uintptr_t>(data);
    const CtlImeCandParts parts = Parts(m->frame);
    auto make = [&](FrProc proc, int32_t id, uint32_t style) {
        if (!proc)
            return;
        HFrame child = FrCreate(m->frame, style, id, proc, 0, nullptr);
        FrShow(child, 0);
    };
    make(parts.nextPage, kNextChild, 0x20000);
    make(parts.previousPage, kPreviousChild, 0x20000);
    for (int32_t r = 0; r < int32_t(kMaxRows); ++r)
        make(parts.row, kFirstRowChild + r, 0x4300);
    make(parts.scrollBar, kScrollBarChild, 0);
    make(parts.label, kLabelChild, 0x90000);
}

void CandContents(const FrMessage* m, CtlImeCandData* data, const CtlImeCandList* list) {
    ASSERT_AS(list, kCandSource);
    const HFrame self = m->frame;
    // Reported by the input method: more than ten rows are cut, not trusted.
    const uint32_t pageSize = std::min(list->pageSize, kMaxRows);
    const uint32_t onPage = std::min(list->onPage, kMaxRows);
    const bool known = list->selected != kNoSelection;
    const bool vertical = list->vertical != 0;
    const CtlImeCandParts parts = Parts(self);
    const float numberWidth = vertical ? parts.numberWidthVertical : parts.numberWidthHorizontal;
    const wchar_t* next = list->strings;
    // Rows past pageSize are hidden, and shown rows past onPage are disabled and blank. Each shown
    // row's digit is (firstRow + r) mod 10, so firstRow 1 numbers ten rows 1 to 9 and then 0.
    for (uint32_t r = 0; r < kMaxRows; ++r) {
        HFrame row = FrGetChild(self, kFirstRowChild + int32_t(r));
        if (!row)
            continue;
        const bool shown = r < pageSize;
        FrShow(row, shown ? 1 : 0);
        if (!shown)
            continue;
        FrEnable(row, r < onPage ? 1 : 0);
        FrSend(row, kCtlRowSetSelectable, known ? 1u : 0u);
        CtlTextSelectableSetNumber(row, int32_t((list->firstRow + r) % 10), numberWidth);
        // Strings are consumed only for enabled rows; a null pointer blanks them all.
        if (r < onPage && next) {
            FrSend(row, kCtlRowSetPlain, next);
            next += WideLength(next) + 1;
        } else {
            FrSend(row, kCtlRowSetPlain, nullptr);
        }
    }
    // Buttons page a horizontal list and the scroll bar a vertical one, and either shows only
    // while a candidate is selected.
    const bool buttons = known && !vertical;
    Show(FrGetChild(self, kNextChild), buttons);
    Show(FrGetChild(self, kPreviousChild), buttons);
    if (buttons) {
        // The 64-bit sum cannot wrap. Example: pageStart 10, onPage 10 and total 25 give 20 < 25,
        // so next stays enabled.
        Enable(FrGetChild(self, kNextChild), uint64_t(list->pageStart) + onPage < list->total);
        Enable(FrGetChild(self, kPreviousChild), list->pageStart > 0);
    }
    HFrame bar = FrGetChild(self, kScrollBarChild);
    Show(bar, known && vertical);
    data->total = list->total;
    data->pageSize = pageSize;
    if (bar && known && vertical) {
        // The range runs 0 to total - 1, held at 0 for an empty list, with the bar's position set
        // to the page start.
        const CtlScrollRange range = {0, int32_t(std::max<int64_t>(int64_t(list->total) - 1, 0))};
        FrSend(bar, kCtlScrollSetRange, &range);
        FrSend(bar, kCtlScrollSetPage, pageSize);
        FrSend(bar, kCtlScrollSetPos, int32_t(list->pageStart));
    }
    if (HFrame label = FrGetChild(self, kLabelChild)) {
        Show(label, !vertical);
        wchar_t text[32];
        // Shows selected/total when known, otherwise the page number out of the page count rounded
        // up. Example: pageStart 20, pageSize 10 and total 25 give 3/3; pageSize 0 shows 1/1 to
        // avoid dividing by zero.
        if (known)
            StrPrintfW(text, 32, L"%u/%u", list->selected + 1, list->total);
        else if (pageSize)
            StrPrintfW(text, 32, L"%u/%u", list->pageStart / pageSize + 1, (list->total + pageSize - 1) / pageSize);
        else
            StrPrintfW(text, 32, L"%u/%u", 1u, 1u);
        CtlTextSetPlainText(label, text);
    }
    int32_t highlight = -1;
    // The >= test comes first, so selected - pageStart cannot wrap; only a selection on the shown
    // page is highlighted.
    if (known && list->selected >= list->pageStart && list->selected - list->pageStart < onPage)
        highlight = int32_t(list->selected - list->pageStart);
    // Rows are touched only when the highlighted row changes, and each send checks the row's own
    // state, so a row that is not selectable is never selected.
    if (highlight != data->highlighted) {
        if (data->highlighted >= 0) {
            HFrame old = FrGetChild(self, kFirstRowChild + data->highlighted);
            if (old && FrAsk(old, kCtlRowGetSelected))
                FrSend(old, kCtlRowDeselect);
        }
        if (highlight >= 0) {
            HFrame now = FrGetChild(self, kFirstRowChild + highlight);
            if (now && !FrAsk(now, kCtlRowGetSelected) && FrAsk(now, kCtlRowGetSelectable))
                FrSend(now, kCtlRowSelect);
        }
        data->highlighted = highlight;
    }
    // A change of orientation moves the children, so layout is requested before the stored
    // orientation is overwritten.
    if (data->vertical != list->vertical)
        FrRequestLayout(self);
    data->pageStart = list->pageStart;
    data->vertical = list->vertical;
    FrInvalidateSize(self);
}

// Activating a row chooses the candidate at pageStart plus the row's offset, then closes the list.
// The page buttons press next (1) or previous (0), and scroll actions compute a new page start.
void CandNotify(CtlImeCandData* data, const FrNotifyRecord* record) {
    const CtlEditImeOps& ops = CtlEditImeOpsNow();
    const int32_t id = record->childId;
    if (id >= kFirstRowChild && id < kFirstRowChild + int32_t(kMaxRows)) {
        if (record->code == kCtlRowNotifyActivated.code) {
            ops.command(kCtlImeChooseCandidate, data->pageStart + uint32_t(id - kFirstRowChild));
            ops.command(kCtlImeCloseCandidates, 0);
        }
        return;
    }
    if ((id == kNextChild || id == kPreviousChild) && record->code == kCtlBtnNotifyClicked.code) {
        ops.pressPage(id == kNextChild ? 1 : 0);
        return;
    }
    if (id != kScrollBarChild)
        return;
    // Page moves step by page - 1, leaving one row of overlap: start 10 with page 5 gives 14
    // forward or 6 back. Signed 64-bit values keep a move below 0 negative.
    const int64_t start = data->pageStart, page = data->pageSize;
    int64_t position;
    switch (record->code) {
    case kCtlScrollLineForward.code: position = start + 1; break;
    case kCtlScrollLineBack.code: position = start - 1; break;
    case kCtlScrollPageForward.code: position = start + page - 1; break;
    case kCtlScrollPageBack.code: position = start - page + 1; break;
    case kCtlScrollGoTo.code: position = FrWParam(kCtlScrollGoTo, record); break;
    default: return;
    }
    // The bar clamps the position to its range; the page turns to where it went.
    FrSend(record->frame, kCtlScrollSetPos, int32_t(position));
    ops.command(kCtlImeTurnPage, uint32_t(FrAsk(record->frame, kCtlScrollGetPos)));
}

// Places shown side children right to left from the client's right edge, in the order label, next,
// previous, scroll bar, each at full height with its gap after it. x1 ends at the left edge of the
// space they took. Rows then fill the space to its left: horizontal rows go left to right, and
// vertical rows stack from y = h by their heights, each x1 wide.
void CandArrange(const FrMessage* m, CtlImeCandData* data, const FrLaidOutRecord* record) {
    const CtlImeCandParts parts = Parts(m->frame);
    const float w = record->clientWidth, h = record->clientHeight;
    float x1 = w;
    const struct {
        int32_t id;
        float gap;
    } kSide[] = {{kLabelChild, parts.gapAfterLabel}, {kNextChild, 0.0f}, {kPreviousChild, parts.gapAfterPrevious},
                 {kScrollBarChild, parts.gapAfterScrollBar}};
    for (const auto& side : kSide) {
        HFrame child = FrGetChild(m->frame, side.id);
        if (!child || !FrIsShown(child))
            continue;
        Vec2 size = {0, 0};
        FrMeasure(&size, child, {std::max(0.0f, x1), h});
        FrSetRect(child, {x1 - size.x, 0}, {size.x, h});
        // Clamped so that a crowded frame gives later children zero width to measure in rather
        // than a negative one.
        x1 = std::max(0.0f, x1 - size.x - side.gap);
    }
    float x = 0, y = h;
    for (uint32_t r = 0; r < kMaxRows; ++r) {
        HFrame row = FrGetChild(m->frame, kFirstRowChild + int32_t(r));
        if (!row || !FrIsShown(row))
            continue;
        Vec2 size = {0, 0};
        if (data->vertical) {
            FrMeasure(&size, row, {x1, y});
            FrSetRect(row, {0, y - size.y}, {x1, size.y});
            y = std::max(0.0f, y - size.y);
        } else {
            FrMeasure(&size, row, {x1 - x, h});
            FrSetRect(row, {x, 0}, {size.x, h});
            x = std::min(x1, x + size.x);
        }
    }
}

// Sums the shown rows along the list's axis, with vertical lists starting from a minimum width. It
// then adds each shown side child's width plus its gap, measured in the width still left. Example:
// horizontal rows 40 and 50 wide plus a 30-wide label with gap g give 90 + g + 30.
void CandMeasure(const FrMessage* m, CtlImeCandData* data, const FrMeasureRecord* record) {
    const CtlImeCandParts parts = Parts(m->frame);
    const float a = record->availableWidth;
    Vec2 total = {data->vertical ? parts.minimumWidthVertical : 0.0f, 0};
    for (uint32_t r = 0; r < kMaxRows; ++r) {
        HFrame row = FrGetChild(m->frame, kFirstRowChild + int32_t(r));
        if (!row || !FrIsShown(row))
            continue;
        Vec2 size = {0, 0};
        FrMeasure(&size, row, {a, 0});
        if (data->vertical) {
            total.x = std::max(total.x, size.x);
            total.y += size.y;
        } else {
            total.x += size.x;
            total.y = std::max(total.y, size.y);
        }
    }
    const struct {
        int32_t id;
        float gap;
    } kSide[] = {{kLabelChild, parts.gapAfterLabel}, {kNextChild, 0.0f}, {kPreviousChild, parts.gapAfterPrevious},
                 {kScrollBarChild, parts.gapAfterScrollBar}};
    for (const auto& side : kSide) {
        HFrame child = FrGetChild(m->frame, side.id);
        if (!child || !FrIsShown(child))
            continue;
        Vec2 size = {0, 0};
        FrMeasure(&size, child, {std::max(0.0f, a - total.x), record->availableHeight});
        total.x += side.gap + size.x;
    }
    *record->size = total;
}

}  // namespace

uintptr_t CtlImeCandProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        // The window itself draws only a flat quad over the clip, on layer 0.
        if (paint->layers & 1u)
            FlatQuad(m->frame, paint->clip, 0x80000000u, 0);
        break;
    }
    // Children are made on created, not on create, so the frame exists when they are made.
    case kFrCodeCreated.code:
        CandCreated(m);
        break;
    case kFrCodeDestroy.code:
        // Destroy checks the slot instead of asserting, so a frame without a record goes straight
        // to default handling.
        if (m->userData && *m->userData) {
            CtlImeCandData* data = Cand(m);
            data->~CtlImeCandData();
            MemFree(data);
            *m->userData = 0;
        }
        break;
    case kFrCodeChildNotify.code:
        CandNotify(Cand(m), FrWParam(kFrCodeChildNotify, w));
        break;
    case kFrCodeLaidOut.code:
        CandArrange(m, Cand(m), FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        CandMeasure(m, Cand(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kCtlImeCandContents.code:
        CandContents(m, Cand(m), FrWParam(kCtlImeCandContents, w));
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// A row builds on the selectable text control, and its number request is centred by adding centre
// alignment to a copy, leaving the sender's request unchanged.
uintptr_t CtlImeCandRowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlTextSelectableProc;
    } else if (m->code == kCtlRowNumberRequest.code) {
        FrTextRequest centred = *FrWParam(kCtlRowNumberRequest, w);
        centred.align |= kFrAlignCentre;
        return FrDefProc(m, uintptr_t(&centred), l);
    }
    return FrDefProc(m, w, l);
}
