/*
 * Lays out, paints, hit-tests and handles input for a list control made of rows of cells, with an
 * optional header row and a child scroll bar. Cells are measured and drawn through a CellOps
 * chosen by MakeOps: PlainOps builds text, separator and image models itself, while OwnerOps hands
 * both jobs to the parent through notifications. Arrange sizes the cell area and the bar and works
 * out how many rows make a page. Paint then counts the rows that fit, places them and records each
 * cell's origin, which HitTest, Locate and the input handlers read afterwards. Each cell caches
 * its measured size and its built models behind the kMeasured and kDrawn flags, which ClearCaches
 * wipes whenever the size or the font changes.
 */
#include "CtlList.h"
#include "CtlListLocal.h"
#include "CtlScroll.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrLayout.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Log.h"
#include <cmath>
#include <cstdio>

namespace CtlListImpl {

namespace {

// Used as the width or height of a measuring rectangle when no limit is given, so that text
// measures as if the room were unbounded.
constexpr float kEndless = 1.0e6f;
constexpr uint32_t kSeparatorColour = 0xFF000000u;
constexpr uint32_t kSolidMaterialFlags = 992;
// Key codes that Key compares against: down and right move the selection forward, left and up move
// it back.
constexpr uint32_t kKeyDown = 28, kKeyLeft = 29, kKeyRight = 30, kKeyUp = 31;

// Running total of the models PlainOps::Draw has built. It is only ever increased here and is read
// through CtlListBuiltModelCount.
uint32_t s_built;

// The list frame's scroll bar child, which every position, page and range message goes to.
HFrame Bar(const ListRecord* list) { return FrGetChild(list->frame, kBarChild); }

// A cell whose value carries kCtlListValueOneLine is laid out with the one-line alignment flag;
// any other cell gets no extra flag.
uint32_t Format(const Cell* cell) { return (cell->value & kCtlListValueOneLine) ? uint32_t(kFrAlignOneLine) : 0u; }

// The list draws and measures its cells itself.
class PlainOps : public CellOps {
public:
    // A non-empty models array means the cell's earlier models are still valid, because Paint
    // empties it whenever kDrawn is clear. Those models are re-added to the frame unchanged and
    // nothing is rebuilt.
    void Draw(ListRecord* list, int32_t column, int32_t row, const FrRect& rect, Vec2, Array<HHandle>* models) override {
        HFrame frame = list->frame;
        if (!models->Empty()) {
            FrAddModels(frame, models->Count(), models->Data(), kContentLayer);
            return;
        }
        // Remembered so that only newly built models are added to s_built at the end.
        const uint32_t before = models->Count();
        Cell* cell = list->At(uint32_t(row), uint32_t(column));
        const wchar_t* display = cell->Display();
        // A cell with no display text draws as a separator: a quad one unit tall, from one to two
        // units above the cell's y0 and as wide as the cell.
        if (!display) {
            HGrMaterial black = GrBuildSolidMaterial(kSeparatorColour, kSolidMaterialFlags, 0);
            ASSERT_AS(black, kSource);
            HHandle model = nullptr;
            FrAddModel(frame, {rect.x0, rect.y0 + 1, rect.x1, rect.y0 + 2}, black, {1, 1}, {0, 0}, kContentLayer,
                       &model);
            HandleClose(black);
            if (model)
                models->Add(model);
        } else {
            const float font = FrGetFontHeight(frame);
            // The text starts after one font-height square per image and is clamped to the cell's
            // right edge. For example, with a font height of 16 and two images, the text starts at
            // x0 + 32.
            const FrRect text = {std::min(rect.x1, rect.x0 + cell->imageCount * font), rect.y0, rect.x1, rect.y1};
            // A cell with its own colour is drawn directly in that colour. Any other cell goes
            // through a text request whose code picks the style: the selected row wins over
            // kCtlListValueNoSelect, and the selectable style is the fallback.
            if (cell->content & kCtlListCellColour) {
                FrAddText(frame, display, -1, &text, cell->align | Format(cell), -1, 0, cell->colour, nullptr, models,
                          kContentLayer);
            } else {
                uint32_t code = kCtlListTextSelectable.code;
                if (row == list->selected)
                    code = kCtlListTextSelected.code;
                else if (cell->value & kCtlListValueNoSelect)
                    code = kCtlListTextNoSelect.code;
                FrSendTextRequest(frame, code, display, -1, &text, Format(cell), 0, 0, nullptr, models);
            }
            // The images sit left to right as squares one font-height wide, aligned to the bottom
            // of the cell. The loop stops at the first image that would cross the right edge, and
            // it is skipped entirely when the list has no image list.
            for (uint32_t i = 0; i < cell->imageCount && list->images; ++i) {
                const float x0 = rect.x0 + float(i) * font;
                if (x0 + font > rect.x1)
                    break;
                HHandle model = nullptr;
                FrAddImageListImage(frame, {x0, rect.y1 - font, x0 + font, rect.y1}, list->images, cell->images[i],
                                    kContentLayer, &model);
                if (model)
                    models->Add(model);
            }
        }
        s_built += models->Count() - before;
    }
    // The reported width includes the image indent, and the height is at least one font height. A
    // separator measures 0 wide and 3 tall. When available.x is zero or negative, the text
    // measures without a width limit.
    void Measure(ListRecord* list, Vec2* size, int32_t column, int32_t row, Vec2 available) override {
        const Cell* cell = list->At(uint32_t(row), uint32_t(column));
        const wchar_t* display = cell->Display();
        if (!display) {
            *size = {0, 3};
            return;
        }
        const float font = FrGetFontHeight(list->frame);
        const float indent = float(cell->imageCount) * font;
        const float width = available.x > 0 ? std::max(0.0f, available.x - indent) : kEndless;
        // The rectangle runs from -kEndless up to 0, so the measured height is never limited.
        const FrRect rect = {0, -kEndless, width, 0};
        Vec2 text = {0, 0};
        FrMeasureText(&text, list->frame, display, -1, &rect, Format(cell), -1, 0, nullptr);
        *size = {text.x + indent, std::max(text.y, font)};
    }
};

// The parent draws and measures the cells.
class OwnerOps : public CellOps {
public:
    // The parent is asked to fill the models only when none are cached. Whatever it adds, or
    // whatever was already cached, is then put on the content layer.
    void Draw(ListRecord* list, int32_t column, int32_t row, const FrRect& rect, Vec2 origin,
              Array<HHandle>* models) override {
        if (models->Empty()) {
            CtlListDrawCell note = {row, column, rect, origin.x, origin.y, models};
            FrNotify(list->frame, kCtlListNotifyDrawCell, &note);
        }
        if (!models->Empty())
            FrAddModels(list->frame, models->Count(), models->Data(), kContentLayer);
    }
    void Measure(ListRecord* list, Vec2* size, int32_t column, int32_t row, Vec2 available) override {
        *size = {0, 0};
        CtlListMeasureCell note = {row, column, available.x, available.y, size};
        FrNotify(list->frame, kCtlListNotifyMeasureCell, &note);
    }
};

// widths holds each column's share of areaWidth, so the column's width in pixels is this value
// times areaWidth.
float Fraction(const ListRecord* list, uint32_t column) { return list->widths[column]; }

// Measures any cell not yet flagged kMeasured and caches its size, then gives every cell in the
// row the tallest cell's height. Every row except row 0 also gets the gap in its pitch. For
// example, cells 12 and 18 tall with a gap of 2 both become 18 tall with a pitch of 20.
float RowHeightWith(ListRecord* list, uint32_t row, float gap) {
    Row& cells = *list->rows[row];
    float height = 0;
    for (uint32_t c = 0; c < cells.Count(); ++c) {
        Cell* cell = cells[c];
        if (!(cell->cache & kMeasured)) {
            Vec2 size = {0, 0};
            list->ops->Measure(list, &size, int32_t(c), int32_t(row),
                               {Fraction(list, c) * list->areaWidth, list->areaHeight});
            cell->width = size.x;
            cell->height = size.y;
            cell->cache |= kMeasured;
        }
        height = std::max(height, cell->height);
    }
    for (Cell* cell : cells) {
        cell->height = height;
        cell->pitch = row ? height + gap : height;
    }
    return height;
}

// Index in rows of the first data row shown: with a header, firstRow counts from row 1.
int32_t FirstData(const ListRecord* list) { return int32_t(list->firstRow + list->Header()); }

// Counts the rows that fit, filling upward from the last row after the header's height is taken.
// The result is at least 1, and it is sent to the bar only when it changed or the bar disagrees.
// Example: area 100, header 20, rows 25 and no gap gives 95 after three rows; a fourth would reach
// 120, so the page is 3.
void PageRows(ListRecord* list, const CtlListMetrics& m) {
    const int32_t header = int32_t(list->Header());
    float sum = header && list->RowCount() ? RowHeightWith(list, 0, m.rowGap) : 0;
    uint32_t count = 0;
    for (int32_t r = int32_t(list->RowCount()) - 1; r >= header; --r) {
        sum += RowHeightWith(list, uint32_t(r), m.rowGap) + (r != FirstData(list) ? m.rowGap : 0);
        if (sum > list->areaHeight + 0.00001f)
            break;
        ++count;
    }
    const uint32_t page = std::max(1u, count);
    if (page != list->pageRows || FrAsk(Bar(list), kCtlScrollGetPage) != page) {
        list->pageRows = page;
        FrSend(Bar(list), kCtlScrollSetPage, page);
    }
}

uint32_t CountShown(ListRecord* list, const CtlListMetrics& m) {
    const uint32_t rows = list->RowCount();
    if (!rows)
        return 0;
    float sum = 0;
    uint32_t shown = 0;
    if (list->Header()) {
        sum = RowHeightWith(list, 0, m.rowGap);
        if (sum > list->areaHeight + 0.25f)
            return 0;
        shown = 1;
    }
    for (uint32_t r = uint32_t(FirstData(list)); r < rows; ++r) {
        const float step = RowHeightWith(list, r, m.rowGap) + (int32_t(r) != FirstData(list) ? m.rowGap : 0);
        if (sum + step > list->areaHeight + 0.25f)
            break;
        sum += step;
        ++shown;
    }
    return shown;
}

// Bottom-up lists report the position counted from the other end. Example: 50 rows, a page of 10
// and firstRow 5 give 35.
void SendPosition(const ListRecord* list) {
    int32_t position = int32_t(list->firstRow);
    if (list->style & kCtlListBottomUp)
        position = std::max(0, int32_t(list->RowCount()) - int32_t(list->pageRows) - position);
    FrSend(Bar(list), kCtlScrollSetPos, position);
}

bool InRow(const ListRecord* list, uint32_t row) {
    // The drawn rows: the header and the shown data rows.
    if (row < list->Header())
        return list->shownRows > 0;
    return int32_t(row) >= FirstData(list) && row < list->firstRow + list->shownRows;
}

// With the world transform set to a translation by the cell's origin, each of the cell's models
// has its transform set. The push and pop keep the caller's world transform intact.
void TranslateModels(Cell* cell) {
    if (cell->models.Empty())
        return;
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {cell->x, cell->y, 0});
    for (HHandle model : cell->models)
        GrModelSetTransform(model, 0);
    GrTransformPop(kGrTransformWorld, 1);
}

// Builds a comma-separated list of child ids from the list frame up through its parents, stopping
// when fewer than 16 bytes of the buffer remain. It then logs the list and fails an assertion.
void FieldOutOfBounds(const ListRecord* list) {
    char ids[256] = "";
    size_t used = 0;
    for (HFrame f = list->frame; f && used + 16 < sizeof ids; f = FrGetParent(f))
        used += size_t(snprintf(ids + used, sizeof ids - used, ",%d", int(FrGetChildId(f))));
    LogPrintfA(2, "Field out of bounds %s", ids);
    AssertFail("Field out of bounds", __FILE__, __LINE__);
}

bool CellSelectable(const ListRecord* list, int32_t row, int32_t column) {
    return Selectable(list, row) && !(list->At(uint32_t(row), uint32_t(column))->value & kCtlListValueNoSelect);
}

// The cell under the point and the point relative to it; -1, -1 when none.
void Locate(const ListRecord* list, Vec2 p, int32_t* column, int32_t* row, Vec2* relative) {
    HitTest(list, p, column, row);
    *relative = {0, 0};
    // The relative point is filled in only when a cell was hit; otherwise it stays 0,0.
    if (*row >= 0) {
        const Cell* cell = list->At(uint32_t(*row), uint32_t(*column));
        *relative = {p.x - cell->x, p.y - cell->y};
    }
}

// Does nothing when the pointer is still over the same cell. Otherwise it sends Leave for the old
// cell and then Enter for the new one, each with the point in parent coordinates and relative to
// the cell.
void Hover(ListRecord* list, Vec2 p, int32_t column, int32_t row) {
    if (column == list->hoverColumn && row == list->hoverRow)
        return;
    const int32_t oldColumn = list->hoverColumn, oldRow = list->hoverRow;
    list->hoverColumn = column;
    list->hoverRow = row;
    const Vec2 parent = ToParent(list, p);
    // The old row is checked against the current row count because rows may have been removed
    // since it was stored.
    if (oldRow >= 0 && uint32_t(oldRow) < list->RowCount()) {
        const Cell* cell = list->At(uint32_t(oldRow), uint32_t(oldColumn));
        CtlListHover note = {oldRow, oldColumn, cell->tag, parent.x, parent.y, p.x - cell->x, p.y - cell->y};
        FrNotify(list->frame, kCtlListNotifyLeave, &note);
    }
    if (row >= 0) {
        const Cell* cell = list->At(uint32_t(row), uint32_t(column));
        CtlListHover note = {row, column, cell->tag, parent.x, parent.y, p.x - cell->x, p.y - cell->y};
        FrNotify(list->frame, kCtlListNotifyEnter, &note);
    }
}

// Searches forward from the row after the selection, or backward from the row before it, for the
// next selectable row. With no selection, forward starts at row 0 and backward starts at the last
// row. When nothing is found, or the key is any other, the selection stays as it is.
void Key(ListRecord* list, uint32_t key) {
    const int32_t rows = int32_t(list->RowCount());
    int32_t found = -1;
    if (key == kKeyDown || key == kKeyRight) {
        for (int32_t r = list->selected + 1; r < rows && found < 0; ++r)
            if (Selectable(list, r))
                found = r;
    } else if (key == kKeyLeft || key == kKeyUp) {
        const int32_t from = list->selected < 0 ? rows - 1 : list->selected - 1;
        for (int32_t r = from; r >= 0 && found < 0; --r)
            if (Selectable(list, r))
                found = r;
    } else {
        return;
    }
    if (found >= 0)
        Select(list, found, true);
}

// Selects the clicked cell when it is selectable. A double click with button 0 sends DoubleClick;
// otherwise a first press sends Press with the cell's tag, the relative point and the cell's size.
void ButtonDown(ListRecord* list, const FrMouseMsg* mouse) {
    int32_t column, row;
    Vec2 relative;
    const Vec2 p = {mouse->x, mouse->y};
    Locate(list, p, &column, &row, &relative);
    if (row < 0 || !CellSelectable(list, row, column))
        return;
    Select(list, row, true);
    // Select runs before these notifications, so the frame and the row are checked again and the
    // method returns if either is gone.
    if (!FrIsValid(list->frame) || uint32_t(row) >= list->RowCount())
        return;
    const Vec2 parent = ToParent(list, p);
    if (mouse->button == 0 && mouse->doubleClick) {
        CtlListClick note = {row, column, parent.x, parent.y};
        FrNotify(list->frame, kCtlListNotifyDoubleClick, &note);
    } else if (mouse->pressed == 1) {
        const Cell* cell = list->At(uint32_t(row), uint32_t(column));
        CtlListPress note = {row,        column,      cell->tag,       parent.x,        parent.y, relative.x,
                             relative.y, Fraction(list, uint32_t(column)) * list->areaWidth, cell->height,
                             mouse->pressed, mouse->modifiers};
        FrNotify(list->frame, kCtlListNotifyPress, &note);
    }
}

// Sends an activation for the selected row on the release of button 0 or button 2, always naming
// column 0. Nothing is sent when no row is selected or for any other button.
void ButtonUp(ListRecord* list, const FrMouseMsg* mouse) {
    if (list->selected < 0)
        return;
    CtlListActivation a = {list->selected, 0, mouse->x, mouse->y};
    if (mouse->button == 0)
        FrSend(list->frame, kCtlListActivate, &a);
    else if (mouse->button == 2)
        FrSend(list->frame, kCtlListActivate2, &a);
}

// Maps the drag message code to the matching list notification, with DragOver as the default. The
// tag comes from column 0 of the row, or is 0 off any row, and the parent's answer is returned.
uintptr_t Drag(ListRecord* list, uint32_t code, const FrDragMsg* drag) {
    int32_t column, row;
    Vec2 relative;
    const Vec2 p = {drag->x, drag->y};
    Locate(list, p, &column, &row, &relative);
    const Vec2 parent = ToParent(list, p);
    CtlListDrag note = {row, row >= 0 ? list->At(uint32_t(row), 0)->tag : 0u, parent.x, parent.y, relative.x,
                        relative.y};
    FrNotice<const CtlListDrag*> notification = kCtlListNotifyDragOver;
    if (code == kFrCodeDragEnd.code)
        notification = kCtlListNotifyDragEnd;
    else if (code == kFrCodeDragUpdate.code)
        notification = kCtlListNotifyDragAnswer;
    else if (code == kFrCodeDrop.code)
        notification = kCtlListNotifyDrop;
    return FrNotify(list->frame, notification, &note);
}

void BarNotified(ListRecord* list, const FrNotifyRecord* r) {
    // Only messages from this list's own bar, with codes in the range from line forward to go-to,
    // are handled.
    if (r->frame != Bar(list) || r->code < kCtlScrollLineForward.code || r->code > kCtlScrollGoTo.code)
        return;
    // Bottom-up lists scroll the other way, so s flips the sign of every step.
    const int32_t s = (list->style & kCtlListBottomUp) ? -1 : 1;
    const int32_t first = int32_t(list->firstRow), shown = int32_t(list->shownRows);
    switch (r->code) {
    case kCtlScrollLineForward.code:
        ScrollTo(list, first + s);
        break;
    case kCtlScrollLineBack.code:
        ScrollTo(list, first - s);
        break;
    case kCtlScrollPageForward.code:
        ScrollTo(list, first + s * (shown - 1));
        break;
    case kCtlScrollPageBack.code:
        ScrollTo(list, first - s * (shown + 1));
        break;
    default: {
        // The bar's position is converted back for bottom-up lists, the reverse of SendPosition.
        // Example: 50 rows, 10 shown and a value of 35 give firstRow 5.
        const int32_t value = FrWParam(kCtlScrollGoTo, r);
        ScrollTo(list, (list->style & kCtlListBottomUp) ? int32_t(list->RowCount()) - shown - value : value);
        break;
    }
    }
}

}  // namespace

// Zeroes the metrics and lets the list frame's handler for kCtlListMetrics fill them in.
void Metrics(const ListRecord* list, CtlListMetrics* metrics) {
    *metrics = {};
    FrSend(list->frame, kCtlListMetrics, {}, metrics);
}

// Clamps first to between 0 and the rows, less a page and the header. Example: 50 rows, a header
// and a page of 10 give at most 39. When firstRow changes, shownRows is cleared so that hit tests
// find nothing until the next Paint, and the position is always sent.
void ScrollTo(ListRecord* list, int32_t first, bool force) {
    const int32_t largest = std::max(0, int32_t(list->RowCount()) - int32_t(list->pageRows) - int32_t(list->Header()));
    first = std::max(0, std::min(first, largest));
    if (uint32_t(first) != list->firstRow) {
        list->firstRow = uint32_t(first);
        list->shownRows = 0;
        Redraw(list);
        force = true;
    }
    if (force)
        SendPosition(list);
}

// A row above the first shown data row comes in at the top, one below the
// last at the bottom. The header row is always in view.
void ScrollIntoView(ListRecord* list, int32_t row) {
    const int32_t header = int32_t(list->Header());
    // The shown data rows exclude the header. Example: a header and shownRows 6 leave 5 data rows;
    // with firstRow 10, row 17 is data row 16, which is at least 15, so the list scrolls to 12.
    const int32_t shownData = int32_t(list->shownRows) - header;
    if (!list->shownRows || row < header || shownData <= 0)
        return;
    const int32_t data = row - header;
    const int32_t first = int32_t(list->firstRow);
    if (data < first)
        ScrollTo(list, data);
    else if (data >= first + shownData)
        ScrollTo(list, data + 1 - shownData);
}

void SendRange(const ListRecord* list) {
    // The bar ranges over the data row indices, down to 0..0 for an empty list.
    const CtlScrollRange range = {0, std::max(0, int32_t(list->DataRows()) - 1)};
    FrSend(Bar(list), kCtlScrollSetRange, &range);
}

// Clears kMeasured and kDrawn on every cell, so the next layout remeasures each one and the next
// Paint drops and rebuilds its models.
void ClearCaches(ListRecord* list) {
    for (Row* row : list->rows)
        for (Cell* cell : *row)
            cell->cache = 0;
}

// Works out the cell area from the client size minus the column gaps and insets, takes out room
// for the bar, and recounts the page. Caches are cleared when the client size or the area changes.
// The scroll position is always clamped again and resent, and the list is redrawn if anything
// changed.
void Arrange(ListRecord* list, const FrLaidOutRecord* record) {
    const float w = record->clientWidth, h = record->clientHeight;
    const float oldWidth = list->areaWidth, oldHeight = list->areaHeight;
    bool changed = false;
    if (w != list->lastWidth || h != list->lastHeight) {
        ClearCaches(list);
        changed = true;
    }
    list->lastWidth = w;
    list->lastHeight = h;
    CtlListMetrics m;
    Metrics(list, &m);
    list->areaWidth = std::max(0.0f, w - float(list->Columns()) * m.columnGap - m.insetLeft - m.insetRight);
    list->areaHeight = std::max(0.0f, h - m.insetBottom - m.insetTop);
    // The room the bar took last time is kept while the page is measured,
    // so that the rows measure at the width they will have.
    const float room = list->barRoom;
    list->areaWidth = std::max(0.0f, list->areaWidth - room);
    if (list->areaWidth != oldWidth || list->areaHeight != oldHeight) {
        ClearCaches(list);
        changed = true;
    }
    PageRows(list, m);
    HFrame bar = Bar(list);
    // The bar shows when the style asks for it always, or when the bar reports that it is needed.
    const bool show = (list->style & kCtlListBarAlways) || CtlScrollIsNeeded(bar);
    FrShow(bar, show ? 1 : 0);
    float newRoom = 0;
    if (show) {
        Vec2 size = {0, 0};
        FrMeasure(&size, bar, {w, h});
        // The bar's room is its measured width plus a quarter of the font height. For example, a
        // 12-wide bar with a font height of 16 takes 16.
        newRoom = size.x + 0.25f * FrGetFontHeight(list->frame);
    }
    if (newRoom != room) {
        list->barRoom = newRoom;
        // The old room is added back and the new room taken away, so the area matches the bar's
        // actual state; then the page is counted again.
        list->areaWidth = std::max(0.0f, list->areaWidth + room - newRoom);
        ClearCaches(list);
        changed = true;
        PageRows(list, m);
    }
    ScrollTo(list, int32_t(list->firstRow), true);
    if (changed)
        Redraw(list);
}

// Measures every cell afresh without using the caches, adding the widths across each row and
// taking the tallest cell. Rows are added until the next would pass the available height, which
// counts as unbounded when it is zero or negative. The result includes the insets and column gaps.
void MeasureList(ListRecord* list, const FrMeasureRecord* record) {
    CtlListMetrics m;
    Metrics(list, &m);
    const uint32_t columns = list->Columns();
    const float gaps = float(columns - 1) * m.columnGap;
    const float innerWidth = std::max(0.0f, record->availableWidth - m.insetLeft - m.insetRight - gaps);
    const float innerHeight =
        record->availableHeight > 0 ? record->availableHeight - m.insetBottom - m.insetTop : kEndless;
    Vec2 out = {0, 0};
    for (uint32_t r = 0; r < list->RowCount(); ++r) {
        float width = 0, height = 0;
        for (uint32_t c = 0; c < columns; ++c) {
            Vec2 size = {0, 0};
            list->ops->Measure(list, &size, int32_t(c), int32_t(r), {Fraction(list, c) * innerWidth, innerHeight});
            width += size.x;
            height = std::max(height, size.y);
        }
        const float step = height + (int32_t(r) != FirstData(list) ? m.rowGap : 0);
        if (out.y + step > innerHeight + 0.00001f)
            break;
        out.x = std::max(out.x, width);
        out.y += step;
    }
    *record->size = {out.x + m.insetLeft + m.insetRight + gaps, out.y + m.insetBottom + m.insetTop};
}

// Closes each model handle the cell owns and empties its list.
void DropModels(Cell* cell) {
    for (HHandle model : cell->models)
        HandleClose(model);
    cell->models.Clear();
}

// Recounts the shown rows and drops the models of rows that are not drawn. It then places the
// header and the visible data rows, recording each cell's snapped origin even when the content
// layer is not being painted, so that HitTest stays accurate. Last, it draws a selection box over
// the selected row if that row is drawn.
void Paint(ListRecord* list, const FrPaintInfo* paint) {
    CtlListMetrics m;
    Metrics(list, &m);
    ASSERT_AS(std::fabs(paint->height - (list->areaHeight + m.insetBottom + m.insetTop)) <= 0.001f, kSource);
    list->shownRows = CountShown(list, m);
    const uint32_t rows = list->RowCount();
    for (uint32_t r = 0; r < rows; ++r)
        if (!InRow(list, r))
            for (Cell* cell : *list->rows[r])
                DropModels(cell);
    const bool cells = (paint->layers & (1u << kContentLayer)) != 0;
    const bool selection = (paint->layers & (1u << kSelectionLayer)) != 0;
    if (!list->shownRows)
        return;
    const bool bottomUp = (list->style & kCtlListBottomUp) != 0;
    const float x0 = m.insetLeft + ((list->style & kCtlListBarLeft) ? list->barRoom : 0);
    float offset = 0;
    auto place = [&](uint32_t r) {
        const float h = RowHeightWith(list, r, m.rowGap);
        if (int32_t(r) != FirstData(list) && r >= list->Header())
            offset += m.rowGap;
        // Bottom-up rows stack upward from insetBottom. Otherwise they stack downward from the
        // top. Example: with areaHeight 100 and insetBottom 4, a first row 20 tall gets y = 84.
        const float y = bottomUp ? m.insetBottom + offset : list->areaHeight - offset - h + m.insetBottom;
        offset += h;
        float x = x0;
        Row& row = *list->rows[r];
        for (uint32_t c = 0; c < row.Count(); ++c) {
            Cell* cell = row[c];
            Vec2 origin = {x, y};
            FrSnapPoint(&origin, {x, y});
            cell->x = origin.x;
            cell->y = origin.y;
            const float width = Fraction(list, c) * list->areaWidth;
            x += width + m.columnGap;
            if (!cells)
                continue;
            // A cell whose kDrawn flag was cleared has stale models, so they are dropped and Draw
            // rebuilds them.
            if (!(cell->cache & kDrawn))
                DropModels(cell);
            list->ops->Draw(list, int32_t(c), int32_t(r), {0, 0, width, h}, origin, &cell->models);
            cell->cache |= kDrawn;
            TranslateModels(cell);
        }
    };
    if (list->Header())
        place(0);
    for (uint32_t r = uint32_t(FirstData(list)); r < list->firstRow + list->shownRows && r < rows; ++r)
        place(r);
    if (selection && list->selected >= 0 && InRow(list, uint32_t(list->selected))) {
        const Cell* cell = list->At(uint32_t(list->selected), 0);
        // The selection box spans the whole area width and the height of the selected row's first
        // cell.
        const FrRect rect = {cell->x, cell->y, cell->x + list->areaWidth, cell->y + cell->height};
        FrSendBoxRequest(list->frame, 1, 0, &rect, kSelectionLayer, nullptr);
    }
}

// Returns -1, -1 unless the point lies in a drawn cell. A row's hit box is its pitch tall, so the
// gap space counts toward a row. The header is tested before the data rows.
void HitTest(const ListRecord* list, Vec2 p, int32_t* column, int32_t* row) {
    *column = -1;
    *row = -1;
    if (list->shownRows > list->RowCount())
        FieldOutOfBounds(list);
    if (!list->shownRows)
        return;
    auto test = [&](uint32_t r) {
        const Row& cells = *list->rows[r];
        for (uint32_t c = 0; c < cells.Count(); ++c) {
            const Cell* cell = cells[c];
            const float width = Fraction(list, c) * list->areaWidth;
            if (p.x >= cell->x && p.x < cell->x + width && p.y >= cell->y && p.y < cell->y + cell->pitch) {
                *column = int32_t(c);
                *row = int32_t(r);
                return true;
            }
        }
        return false;
    };
    if (list->Header() && test(0))
        return;
    for (uint32_t r = uint32_t(FirstData(list)); r < list->firstRow + list->shownRows && r < list->RowCount(); ++r)
        if (test(r))
            return;
}

// Returns a new object picked by the style: OwnerOps when the owner-drawn style is set, otherwise
// PlainOps.
CellOps* MakeOps(uint32_t style) {
    if (style & kCtlListOwnerDrawn)
        return new OwnerOps;
    return new PlainOps;
}

// Sends the frame's input messages to the handlers above. handled is set only when a drag
// notification gets a nonzero answer, which is then returned; every other message returns 0.
uintptr_t ViewInput(const FrMessage* m, ListRecord* list, uintptr_t w, uintptr_t, bool* handled) {
    *handled = false;
    switch (m->code) {
    case kFrCodeKeyDown.code:
        Key(list, FrWParam(kFrCodeKeyDown, w)->code);
        break;
    case kFrCodeMouseDown.code:
        ButtonDown(list, FrWParam(kFrCodeMouseDown, w));
        break;
    case kFrCodeMouseUp.code:
        ButtonUp(list, FrWParam(kFrCodeMouseUp, w));
        break;
    case kFrCodeMouseMove.code: {
        auto* mouse = FrWParam(kFrCodeMouseMove, w);
        // A move with a button held leaves the hover unchanged.
        if (mouse->pressed)
            break;
        int32_t column, row;
        HitTest(list, {mouse->x, mouse->y}, &column, &row);
        Hover(list, {mouse->x, mouse->y}, column, row);
        break;
    }
    case kFrCodeMouseOver.code:
        // When w is 0 and a cell is hovered, the hover is cleared, with the Leave notification
        // placed at that cell's origin.
        if (w == 0 && list->hoverRow >= 0) {
            const Cell* cell = list->At(uint32_t(list->hoverRow), uint32_t(list->hoverColumn));
            Hover(list, {cell->x, cell->y}, -1, -1);
        }
        break;
    case kFrCodeMouseWheel.code: {
        const int32_t amount = int32_t(FrWParam(kFrCodeMouseWheel, w)->button);
        // A positive wheel amount scrolls back one row and a non-positive one scrolls forward one
        // row. Both are reversed for bottom-up lists.
        int32_t step = amount > 0 ? -1 : 1;
        if (list->style & kCtlListBottomUp)
            step = -step;
        ScrollTo(list, int32_t(list->firstRow) + step);
        break;
    }
    case kFrCodeDragEnd.code:
    case kFrCodeDragUpdate.code:
    case kFrCodeDrop.code:
    case kFrCodeDragOver.code: {
        const uintptr_t answer = Drag(list, m->code, FrWParam(kFrCodeDragOver, w));
        if (answer) {
            *handled = true;
            return answer;
        }
        break;
    }
    case kFrCodeChildNotify.code:
        BarNotified(list, FrWParam(kFrCodeChildNotify, w));
        break;
    case kFrCodeFontChanged.code:
        // A font change invalidates every cached size and model, so the caches are cleared and
        // layout, redraw and a size check are all requested.
        ClearCaches(list);
        FrRequestLayout(list->frame);
        Redraw(list);
        FrInvalidateSize(list->frame);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace CtlListImpl

// Reports the running count of models built by PlainOps::Draw.
uint32_t CtlListBuiltModelCount() { return CtlListImpl::s_built; }
