/*
 * Implements the data side of the list control. CtlListProc routes each frame message either to
 * the row and cell operations here or to the view side's paint, layout and input handlers. Each
 * list keeps one ListRecord, created on the create message and reached later through the frame's
 * user data word. When a cell's text is added or changed, its source words are sent for decoding.
 * The decoded text comes back later as a text-decoded message, is matched to its cell by slot
 * number, and is appended after the source in the same buffer. Each row change keeps the selected
 * index, hover and scroll range in step, then asks for a new measure and a repaint.
 */
#include "CtlList.h"
#include "CtlDump.h"
#include "CtlListLocal.h"
#include "CtlDef.h"
#include "CtlScroll.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrLayout.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Mem.h"
#include "Str.h"
#include <cstring>
#include <new>

// Cell texts are stored as wchar_t but handed to the decoder as uint16_t words, so both types must
// have the same size.
static_assert(sizeof(wchar_t) == sizeof(uint16_t), "cell texts are encoded texts' words");

namespace CtlListImpl {

namespace {

// One counter for every list: a slot names one pending decode.
uint32_t s_slot;

// Reads the record that Create stored in the user data word and asserts that it is set, so it
// cannot be used before Create or after Destroy clears the word.
ListRecord* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<ListRecord*>(*m->userData);
}

// Counts characters up to the terminating 0, leaving the 0 out; callers add 1 so that the
// terminator is copied too.
uint32_t TextLength(const wchar_t* text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Each request gets a fresh slot so that Decoded can match a reply to exactly one cell. A cell
// that is decoded again takes a new slot, so a reply for its old slot matches no cell.
void SendDecode(ListRecord* list, Cell* cell) {
    cell->slot = ++s_slot;
    // The text may arrive before this returns: the cell is complete here.
    FrDecodeText(list->frame, reinterpret_cast<const uint16_t*>(cell->text.Data()), cell->slot);
}

// Replaces the buffer with the source text and its 0, and marks the display text as absent. For a
// 3-character source the buffer holds 4 words, and Decoded later appends the display text at index
// 4.
void SetSource(Cell* cell, const wchar_t* text) {
    cell->text.Clear();
    cell->text.AddRange(text, TextLength(text) + 1);
    cell->display = -1;
}

// Builds a cell in one zeroed allocation sized for the record, its image indices and its data.
// Images or data whose flag is absent get no room at all. For 2 images and 10 bytes the size is
// sizeof(Cell) + 8 + 10: the images start just past the record and the data right after them.
Cell* NewCell(const CtlListCell& d) {
    const uint32_t images = (d.flags & kCtlListCellImages) ? d.imageCount : 0;
    const uint32_t bytes = (d.flags & kCtlListCellData) ? d.dataSize : 0;
    ASSERT_AS(!images || d.images, kSource);
    ASSERT_AS(!bytes || d.data, kSource);
    ASSERT_AS(!(d.flags & kCtlListCellText) || d.text, kSource);
    ASSERT_AS(images <= 0x100000 && bytes <= 0x1000000, kSource);
    const uint32_t size = uint32_t(sizeof(Cell)) + images * 4 + bytes;
    auto* cell = new (MEM_ALLOC(size, kMemZero)) Cell;
    // The insert flag only positions a new row, so it is left out of the parts the cell records as
    // present.
    cell->content = d.flags & ~kCtlListCellInsert;
    cell->images = reinterpret_cast<uint32_t*>(cell + 1);
    cell->data = reinterpret_cast<uint8_t*>(cell->images + images);
    cell->imageCount = images;
    cell->dataSize = bytes;
    if (images)
        memcpy(cell->images, d.images, images * 4);
    if (bytes)
        memcpy(cell->data, d.data, bytes);
    if (d.flags & kCtlListCellValue)
        cell->value = d.value;
    if (d.flags & kCtlListCellTag)
        cell->tag = d.tag;
    if (d.flags & kCtlListCellColour) {
        cell->colour = d.colour;
        cell->align = d.align;
    }
    if (d.flags & kCtlListCellText)
        SetSource(cell, d.text);
    return cell;
}

// The drawn models are released first, then the arrays are destroyed, then the single allocation
// is freed.
void FreeCell(Cell* cell) {
    DropModels(cell);
    cell->~Cell();
    MemFree(cell);
}

// Announced first: the parent may still read the row's cells.
void FreeRow(ListRecord* list, uint32_t index) {
    FrNotify(list->frame, kCtlListNotifyRemoving, index);
    // The row stays in rows here; each caller removes its slot afterwards.
    Row* row = list->rows[index];
    for (Cell* cell : *row)
        FreeCell(cell);
    row->~Row();
    MemFree(row);
}

// Any change to the rows makes the hover indices stale, so both go back to -1.
void ResetHover(ListRecord* list) {
    list->hoverColumn = -1;
    list->hoverRow = -1;
}

// Takes one descriptor per column. The row goes at the end unless the first descriptor has the
// insert flag and a row inside the current range. Each descriptor is written back with the row and
// column it landed at.
void AddRow(ListRecord* list, CtlListCell* cells) {
    ASSERT_AS(cells, kSource);
    const uint32_t count = list->RowCount();
    uint32_t at = count;
    if ((cells[0].flags & kCtlListCellInsert) && cells[0].row >= 0 && uint32_t(cells[0].row) < count)
        at = uint32_t(cells[0].row);
    // A data row may not go above the header. The empty-list case lets Create insert the header
    // itself at row 0.
    ASSERT_AS(at >= list->Header() || !count, kSource);
    auto* row = new (MEM_ALLOC(sizeof(Row), 0)) Row(64);
    for (uint32_t c = 0; c < list->Columns(); ++c) {
        row->Add(NewCell(cells[c]));
        cells[c].row = int32_t(at);
        cells[c].column = int32_t(c);
    }
    list->rows.Insert(at, row);
    ResetHover(list);
    // A selection at or below the insertion point follows its row: inserting at 3 with row 3
    // selected moves the selection to 4. A selection of -1 is never changed.
    if (list->selected >= int32_t(at))
        ++list->selected;
    // Decodes are sent only once the row is in rows, since a reply that arrives during the call
    // must be able to find its cell.
    for (Cell* cell : *row)
        if (cell->content & kCtlListCellText)
            SendDecode(list, cell);
    Remeasure(list);
    Redraw(list);
    SendRange(list);
    if (list->style & kCtlListBottomUp)
        ScrollTo(list, int32_t(list->firstRow), true);
}

// Who is selected once row n (selected) is gone.
int32_t SuccessorOf(const ListRecord* list, int32_t n) {
    // Row n is already removed, so n now names the row that followed it. That row is preferred,
    // then the nearest selectable row above, then the nearest below. With rows 0 to 4 left, n = 2
    // and row 2 not selectable, row 1 is tried next.
    const int32_t count = int32_t(list->RowCount());
    if (n < count && Selectable(list, n))
        return n;
    for (int32_t r = n - 1; r >= 0; --r)
        if (Selectable(list, r))
            return r;
    for (int32_t r = n + 1; r < count; ++r)
        if (Selectable(list, r))
            return r;
    return -1;
}

void RemoveRow(ListRecord* list, int32_t index) {
    // -1 stands for the selected row. An index outside the list, or -1 with nothing selected, does
    // nothing.
    if (index == -1)
        index = list->selected;
    if (index < 0 || uint32_t(index) >= list->RowCount())
        return;
    ASSERT_AS(uint32_t(index) >= list->Header(), kSource);
    FreeRow(list, uint32_t(index));
    list->rows.RemoveRange(uint32_t(index), 1);
    ResetHover(list);
    // A selection below the removed row moves up by one. If the removed row was selected, the
    // selection passes to SuccessorOf's row with a notification, or the parent is told -1 when no
    // row is selectable.
    const int32_t s = list->selected;
    if (s > index) {
        list->selected = s - 1;
    } else if (s == index) {
        list->selected = -1;
        const int32_t next = SuccessorOf(list, index);
        if (next >= 0)
            Select(list, next, true);
        else
            FrNotify(list->frame, kCtlListNotifySelected, intptr_t(-1));
    }
    SendRange(list);
    ScrollTo(list, int32_t(list->firstRow));
    // The rows of the last paint that are left: a hit test before the next
    // paint must not reach past the end.
    const uint32_t left = list->RowCount() > list->firstRow ? list->RowCount() - list->firstRow : 0;
    if (list->shownRows > left)
        list->shownRows = left;
    Remeasure(list);
    Redraw(list);
}

void Clear(ListRecord* list) {
    // Frees data rows from the last one down, so each removal notice names an index that is still
    // valid when it is sent. The header row stays.
    const uint32_t keep = list->Header();
    while (list->RowCount() > keep) {
        const uint32_t last = list->RowCount() - 1;
        FreeRow(list, last);
        list->rows.RemoveRange(last, 1);
    }
    list->selected = -1;
    ResetHover(list);
    // With shownRows at 0, a hit test before the next paint reaches no row.
    list->shownRows = 0;
    list->firstRow = 0;
    SendRange(list);
    Remeasure(list);
    Redraw(list);
}

// Zeroing the cache clears both kDrawn and kMeasured for the cell.
void ForgetCell(Cell* cell) { cell->cache = 0; }

// A row of -1 means every row, header included. A column of -1 means every column when there are
// at least two, and column 0 in a single-column list. For example, {2, -1} with three columns
// forgets the three cells of row 2. Only a redraw is asked for.
void Forget(ListRecord* list, const CtlListPlace* place) {
    ASSERT_AS(place, kSource);
    const uint32_t rows = list->RowCount(), columns = list->Columns();
    ASSERT_AS(place->row >= -1 && (place->row == -1 || uint32_t(place->row) < rows), kSource);
    ASSERT_AS(place->column >= -1 && (place->column == -1 || uint32_t(place->column) < columns), kSource);
    const uint32_t r0 = place->row < 0 ? 0 : uint32_t(place->row);
    const uint32_t r1 = place->row < 0 ? rows : r0 + 1;
    if (columns >= 2 && place->column == -1) {
        for (uint32_t r = r0; r < r1; ++r)
            for (uint32_t c = 0; c < columns; ++c)
                ForgetCell(list->At(r, c));
    } else {
        const uint32_t c = place->column < 0 ? 0 : uint32_t(place->column);
        for (uint32_t r = r0; r < r1; ++r)
            ForgetCell(list->At(r, c));
    }
    Redraw(list);
}

// A single-column list ignores the given column, so callers may pass any value there; otherwise
// the column must be in range.
uint32_t ColumnOf(const ListRecord* list, int32_t column) {
    if (list->Columns() == 1)
        return 0;
    ASSERT_AS(column >= 0 && uint32_t(column) < list->Columns(), kSource);
    return uint32_t(column);
}

// Every part the descriptor names must match. The cell's own count of
// images and size of data may be smaller than the descriptor's: such a
// cell cannot match, and nothing is read past its end.
bool Matches(const Cell* cell, const CtlListCell& d) {
    // Text is compared with the decoded display text, not the source, so a cell whose decode has
    // not come back never matches by text.
    if (d.flags & kCtlListCellText) {
        const wchar_t* display = cell->Display();
        if (!display || !d.text || StrCompareW(display, d.text) != 0)
            return false;
    }
    if ((d.flags & kCtlListCellValue) && cell->value != d.value)
        return false;
    if (d.flags & kCtlListCellImages) {
        if (cell->imageCount < d.imageCount)
            return false;
        if (d.imageCount && (!d.images || memcmp(cell->images, d.images, d.imageCount * 4) != 0))
            return false;
    }
    if (d.flags & kCtlListCellData) {
        if (cell->dataSize < d.dataSize)
            return false;
        if (d.dataSize && (!d.data || memcmp(cell->data, d.data, d.dataSize) != 0))
            return false;
    }
    if ((d.flags & kCtlListCellTag) && cell->tag != d.tag)
        return false;
    if ((d.flags & kCtlListCellColour) && (cell->colour != d.colour || cell->align != d.align))
        return false;
    return true;
}

// Searches the given column from the first data row down and stores the first match in d->row, or
// -1. The header row is never searched.
void Find(const ListRecord* list, CtlListCell* d) {
    ASSERT_AS(d, kSource);
    const uint32_t c = ColumnOf(list, d->column);
    d->row = -1;
    for (uint32_t r = list->Header(); r < list->RowCount(); ++r)
        if (Matches(list->At(r, c), *d)) {
            d->row = int32_t(r);
            return;
        }
}

// Fills only the parts d names. A row out of range, or -1 with nothing selected, leaves d
// untouched. Text is the display text cut to textCapacity, or an empty text before decoding.
// Images and data copy the smaller of the two counts: a 4-image buffer and a 6-image cell copy 4
// and set imageCount to 4. dataSize is left as given.
void GetCell(const ListRecord* list, CtlListCell* d) {
    ASSERT_AS(d, kSource);
    const int32_t row = d->row == -1 ? list->selected : d->row;
    if (row < 0 || uint32_t(row) >= list->RowCount())
        return;
    const Cell* cell = list->At(uint32_t(row), ColumnOf(list, d->column));
    if (d->flags & kCtlListCellText) {
        ASSERT_AS(d->text && d->textCapacity, kSource);
        const wchar_t* display = cell->Display();
        StrCopyW(d->text, display ? display : L"", d->textCapacity);
    }
    if (d->flags & kCtlListCellValue)
        d->value = cell->value;
    if (d->flags & kCtlListCellImages) {
        ASSERT_AS(d->images, kSource);
        const uint32_t n = d->imageCount < cell->imageCount ? d->imageCount : cell->imageCount;
        memcpy(d->images, cell->images, n * 4);
        d->imageCount = n;
    }
    if (d->flags & kCtlListCellData) {
        ASSERT_AS(d->data, kSource);
        const uint32_t n = d->dataSize < cell->dataSize ? d->dataSize : cell->dataSize;
        memcpy(d->data, cell->data, n);
    }
    if (d->flags & kCtlListCellTag)
        d->tag = cell->tag;
    if (d->flags & kCtlListCellColour) {
        d->colour = cell->colour;
        d->align = cell->align;
    }
}

// Overwrites the named parts in place. Images and data cannot grow past what the cell was created
// with, and a shorter copy leaves the remaining entries as they were. Named flags are added to
// content and never removed.
void SetCell(ListRecord* list, const CtlListCell* d) {
    ASSERT_AS(d, kSource);
    ASSERT_AS(d->row >= 0 && uint32_t(d->row) < list->RowCount(), kSource);
    Cell* cell = list->At(uint32_t(d->row), ColumnOf(list, d->column));
    ASSERT_AS(cell, kSource);
    if (d->flags & kCtlListCellImages) {
        ASSERT_AS(d->images && d->imageCount <= cell->imageCount, kSource);
        memcpy(cell->images, d->images, d->imageCount * 4);
    }
    if (d->flags & kCtlListCellData) {
        ASSERT_AS(d->data && d->dataSize <= cell->dataSize, kSource);
        memcpy(cell->data, d->data, d->dataSize);
    }
    if (d->flags & kCtlListCellValue)
        cell->value = d->value;
    if (d->flags & kCtlListCellTag)
        cell->tag = d->tag;
    if (d->flags & kCtlListCellColour) {
        cell->colour = d->colour;
        cell->align = d->align;
    }
    cell->content |= d->flags & ~kCtlListCellInsert;
    // Any change drops the cell's drawn and measured state. Only a new text remeasures the list,
    // because the decode it starts remeasures again when its reply arrives.
    cell->cache = 0;
    if (d->flags & kCtlListCellText) {
        ASSERT_AS(d->text, kSource);
        SetSource(cell, d->text);
        SendDecode(list, cell);
        Remeasure(list);
    }
    Redraw(list);
}

// Moves a data row by removing it and then inserting it, so to is its index in the final order.
// The selection follows the row it was on: moving 2 to 5 lowers a selection at 3, 4 or 5 by one,
// and moving 5 to 2 raises a selection at 2, 3 or 4 by one.
void MoveRow(ListRecord* list, const CtlListMove* move) {
    ASSERT_AS(move, kSource);
    const int32_t count = int32_t(list->RowCount()), h = int32_t(list->Header());
    ASSERT_AS(move->from >= h && move->from < count && move->to >= h && move->to < count, kSource);
    const int32_t from = move->from, to = move->to;
    if (from != to) {
        Row* row = list->rows[uint32_t(from)];
        list->rows.RemoveRange(uint32_t(from), 1);
        list->rows.Insert(uint32_t(to), row);
        int32_t& s = list->selected;
        if (s == from)
            s = to;
        else if (from < to && s > from && s <= to)
            --s;
        else if (to < from && s >= to && s < from)
            ++s;
    }
    ResetHover(list);
    Redraw(list);
}

void Activate(ListRecord* list, const CtlListActivation* a, FrNotice<const CtlListActivation*> notification) {
    ASSERT_AS(a, kSource);
    // -1 resolves to the selected row. Nothing is sent for a row out of range. Otherwise the point
    // is converted into the parent's coordinates and a copy carrying the caller's word is sent.
    const int32_t row = a->row == -1 ? list->selected : a->row;
    if (row < 0 || uint32_t(row) >= list->RowCount())
        return;
    const Vec2 p = ToParent(list, {a->x, a->y});
    CtlListActivation out = {row, a->word, p.x, p.y};
    FrNotify(list->frame, notification, &out);
}

// The list holds its own duplicate of the handle and closes the previous one; 0 leaves the list
// without images. Only the drawn flag is cleared, so cells repaint with the new images but are not
// remeasured.
void SetImageList(ListRecord* list, HFrameImageList images) {
    HandleCloseIfSet(list->images);
    list->images = images ? HandleDuplicate(images) : nullptr;
    for (Row* row : list->rows)
        for (Cell* cell : *row)
            cell->cache &= ~kDrawn;
    Redraw(list);
}

// Finds the text cell waiting on this slot and appends the display text after the source's 0, so
// display becomes the source length plus 1. A reply whose slot no cell holds is dropped. The scan
// stops at the first match, since each slot is given to one request.
void Decoded(ListRecord* list, const FrDecodedText* decoded) {
    ASSERT_AS(decoded && decoded->text, kSource);
    for (Row* row : list->rows)
        for (Cell* cell : *row) {
            if (cell->slot != decoded->slot || !(cell->content & kCtlListCellText))
                continue;
            // SetSource and Redecode both reset display to -1 before a new request, so a cell
            // waiting on a slot has no display text yet.
            ASSERT_AS(cell->display < 0, kSource);
            cell->display = int32_t(cell->text.Count());
            cell->text.AddRange(decoded->text, TextLength(decoded->text) + 1);
            cell->cache = 0;
            Remeasure(list);
            Redraw(list);
            return;
        }
}

// Runs on the language broadcast. Each text cell cuts its buffer back to the source and its 0,
// then sends a new decode; until the reply comes back, Display returns null.
void Redecode(ListRecord* list) {
    for (Row* row : list->rows)
        for (Cell* cell : *row) {
            if (!(cell->content & kCtlListCellText) || cell->text.Empty())
                continue;
            if (cell->display >= 0) {
                cell->text.SetCount(uint32_t(cell->display));
                cell->display = -1;
            }
            cell->cache = 0;
            SendDecode(list, cell);
        }
    Remeasure(list);
    Redraw(list);
}

// Stores the record in the user data word before anything else, since the header row and all later
// messages reach it through Object. Widths are fractions of the list's width: the given ones cover
// every column but the last, which gets what is left of 1. For three columns, {0.25, 0.5} gives
// {0.25, 0.5, 0.25}.
void Create(const FrMessage* m, uintptr_t w) {
    const auto* record = (w ? FrCreateData<const CtlListCreate*>(w) : nullptr);
    auto* list = new (MEM_ALLOC(sizeof(ListRecord), 0)) ListRecord;
    list->frame = m->frame;
    list->style = m->style;
    list->ops = MakeOps(m->style);
    *m->userData = reinterpret_cast<uintptr_t>(list);
    if (record) {
        ASSERT_AS(record->columns > 0, kSource);
        ASSERT_AS(record->columns == 1 || record->widths, kSource);
        float left = 1.0f;
        for (uint32_t c = 0; c + 1 < record->columns; ++c) {
            const float f = record->widths[c];
            // Each fraction must fit in what the earlier columns left, so the last column's share
            // stays at or above zero apart from rounding.
            ASSERT_AS(f > -1.1920929e-7f && f <= left, kSource);
            list->widths.Add(f);
            left -= f;
        }
        list->widths.Add(left);
    } else {
        list->widths.Add(1.0f);
    }
    FrMouseSetFlags(m->frame, kFrMouseMiddle | kFrMouseWheel, 0);
    FrRegisterBroadcast(m->frame, kFrCodeLanguage);
    const bool always = (m->style & kCtlListBarAlways) != 0;
    // The scroll bar is created as child kBarChild, hidden unless the always-shown style is set.
    FrCreate(m->frame, always ? 0u : uint32_t(kFrStyleHidden), kBarChild, CtlScrollProc, 0, nullptr);
    FrLayoutAddItem(m->frame, kBarChild, (m->style & kCtlListBarLeft) ? 0x900 : 0xA00, -1);
    // The header row is built from the caller's descriptors, which are changed in place. Each is
    // forced to insert at row 0, and its value gets the no-select bit; a descriptor that named no
    // value gets 1.
    if (m->style & kCtlListHeader) {
        ASSERT_AS(record && record->header, kSource);
        ASSERT_AS(!(m->style & kCtlListBottomUp), kSource);
        for (uint32_t c = 0; c < list->Columns(); ++c) {
            CtlListCell& d = record->header[c];
            if (!(d.flags & kCtlListCellValue)) {
                d.flags |= kCtlListCellValue;
                d.value = 1;
            }
            d.flags |= kCtlListCellInsert;
            d.row = 0;
            d.value |= kCtlListValueNoSelect;
        }
        AddRow(list, record->header);
    }
}

void Destroy(const FrMessage* m) {
    // Frees every row, header included, announcing each one to the parent by index. It then
    // releases the image list handle, the cell ops and the record, and clears the user data word
    // so Object asserts on any later message.
    ListRecord* list = Object(m);
    for (uint32_t r = 0; r < list->RowCount(); ++r)
        FreeRow(list, r);
    list->rows.Clear();
    HandleCloseIfSet(list->images);
    delete list->ops;
    list->~ListRecord();
    MemFree(list);
    *m->userData = 0;
}

// The answer word of a code that answers through wparam.
template <class T, class L>
T* OutArg(FrCode<T*, L> code, uintptr_t w) {
    // The code writes its answer through the wparam pointer, so that pointer must be present.
    ASSERT_AS(w, kSource);
    return FrWParam(code, w);
}

}  // namespace

bool Selectable(const ListRecord* list, int32_t row) {
    // A row is selectable when it exists and its column-0 cell lacks the no-select bit. The header
    // row always has that bit, set by Create.
    if (row < 0 || uint32_t(row) >= list->RowCount())
        return false;
    return !(list->At(uint32_t(row), 0)->value & kCtlListValueNoSelect);
}

void Select(ListRecord* list, int32_t row, bool notify) {
    // With the no-selection style nothing happens, not even the notification. A change clears the
    // drawn flag on the cells of both the old and the new selected rows so that both repaint. An
    // unselectable row selects nothing. When notify is set, the parent hears the current selection
    // even if it did not change.
    if (list->style & kCtlListNoSelection)
        return;
    if (row != list->selected) {
        if (list->selected >= 0 && uint32_t(list->selected) < list->RowCount())
            for (Cell* cell : *list->rows[uint32_t(list->selected)])
                cell->cache &= ~kDrawn;
        if (!Selectable(list, row))
            row = -1;
        list->selected = row;
        if (row >= 0) {
            ScrollIntoView(list, row);
            for (Cell* cell : *list->rows[uint32_t(row)])
                cell->cache &= ~kDrawn;
        }
        Redraw(list);
    }
    if (notify)
        FrNotify(list->frame, kCtlListNotifySelected, intptr_t(list->selected));
}

void Redraw(const ListRecord* list) { FrClearContent(list->frame); }

void Remeasure(const ListRecord* list) {
    FrInvalidateSize(list->frame);
    FrRequestLayout(list->frame);
}

// Maps a point from the list into its parent's coordinates, which is what notifications carry.
Vec2 ToParent(const ListRecord* list, Vec2 point) {
    Vec2 out = point;
    FrScreenToFrame(&out, list->frame, point, FrGetParent(list->frame));
    return out;
}

}  // namespace CtlListImpl

using namespace CtlListImpl;

uintptr_t CtlListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Each case either returns its own answer or falls through to FrDefProc at the end. Destroy
    // frees the record before FrDefProc handles that message, and the text requests return 0
    // without calling the default.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodeCreate.code:
        Create(m, w);
        break;
    case kFrCodeCreated.code: {
        // A window may supply a bar handler in the metrics; it is added on top of the scroll bar
        // once the children exist.
        CtlListMetrics metrics;
        Metrics(Object(m), &metrics);
        if (metrics.barProc)
            FrAddHandler(FrGetChild(m->frame, kBarChild), metrics.barProc, 0);
        break;
    }
    case kFrCodeDestroy.code:
        Destroy(m);
        return FrDefProc(m, w, l);
    case kFrCodePaint.code:
        Paint(Object(m), FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeLaidOut.code:
        Arrange(Object(m), FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        MeasureList(Object(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kFrCodeTextDecoded.code:
        Decoded(Object(m), FrWParam(kFrCodeTextDecoded, w));
        break;
    // Arrives because Create registered the list for the language broadcast.
    case kFrCodeLanguage:
        Redecode(Object(m));
        break;
    case kCtlListAddRow.code:
        AddRow(Object(m), FrWParam(kCtlListAddRow, w));
        break;
    case kCtlListClear.code:
        Clear(Object(m));
        break;
    case kCtlListRemoveRow.code:
        RemoveRow(Object(m), FrWParam(kCtlListRemoveRow, w));
        break;
    case kCtlListForget.code:
        Forget(Object(m), FrWParam(kCtlListForget, w));
        break;
    case kCtlListFind.code:
        Find(Object(m), FrWParam(kCtlListFind, w));
        break;
    case kCtlListHitTest.code: {
        auto* hit = OutArg(kCtlListHitTest, w);
        HitTest(Object(m), {hit->x, hit->y}, &hit->column, &hit->row);
        break;
    }
    case kCtlListGetCell.code:
        GetCell(Object(m), FrWParam(kCtlListGetCell, w));
        break;
    case kCtlListGetRowCount.code:
        *OutArg(kCtlListGetRowCount, w) = Object(m)->RowCount();
        break;
    case kCtlListGetFirstRow.code:
        *OutArg(kCtlListGetFirstRow, w) = Object(m)->firstRow;
        break;
    case kCtlListGetSelection.code:
        *OutArg(kCtlListGetSelection, w) = Object(m)->selected;
        break;
    case kCtlListActivate.code:
        Activate(Object(m), FrWParam(kCtlListActivate, w), kCtlListNotifyActivate);
        break;
    case kCtlListActivate2.code:
        Activate(Object(m), FrWParam(kCtlListActivate2, w), kCtlListNotifyActivate2);
        break;
    case kCtlListMoveRow.code:
        MoveRow(Object(m), FrWParam(kCtlListMoveRow, w));
        break;
    case kCtlListSetImageList.code:
        SetImageList(Object(m), FrWParam(kCtlListSetImageList, w));
        break;
    case kCtlListSetCell.code:
        SetCell(Object(m), FrWParam(kCtlListSetCell, w));
        break;
    case kCtlListScrollTo.code: {
        ListRecord* list = Object(m);
        ASSERT_AS(w < list->RowCount(), kSource);
        // The given row counts the header, so in a list with a header, row 3 is passed to ScrollTo
        // as 2.
        ScrollTo(list, FrWParam(kCtlListScrollTo, w) - int32_t(list->Header()));
        break;
    }
    case kCtlListAddBarHandler.code:
        FrAddHandler(FrGetChild(m->frame, kBarChild), FrWParam(kCtlListAddBarHandler, w), 0);
        break;
    case kCtlListSelect.code: {
        ListRecord* list = Object(m);
        const int32_t row = FrWParam(kCtlListSelect, w);
        // -1 clears the selection; no notification is sent.
        ASSERT_AS(row >= -1 && row < int32_t(list->RowCount()), kSource);
        Select(list, row, false);
        break;
    }
    // All three text request codes go to the same draw-text request.
    case kCtlListTextSelectable.code:
    case kCtlListTextNoSelect.code:
    case kCtlListTextSelected.code:
        FrDrawTextRequest(m->frame, FrWParam(kCtlListTextSelected, w));
        return 0;
    case kFrCodeKeyDown.code:
    case kFrCodeMouseDown.code:
    case kFrCodeMouseOver.code:
    case kFrCodeDragEnd.code:
    case kFrCodeDragUpdate.code:
    case kFrCodeDrop.code:
    case kFrCodeDragOver.code:
    case kFrCodeMouseMove.code:
    case kFrCodeMouseUp.code:
    case kFrCodeMouseWheel.code:
    case kFrCodeChildNotify.code:
    // Input, drag and font messages go to the view side. When it reports the message unhandled,
    // the default handler runs.
    case kFrCodeFontChanged.code: {
        bool handled = false;
        uintptr_t answer = ViewInput(m, Object(m), w, l, &handled);
        if (handled)
            return answer;
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// Registers the procedure with the dump describer during static initialisation.
static const bool s_listDescribed = FrDumpDescribe(CtlListProc, "CtlList", false, nullptr);
