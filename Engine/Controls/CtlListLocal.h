/*
 * Declares the records shared by the list's data side and view side. A ListRecord owns its rows,
 * each row holds one cell pointer per column, and each cell is a single allocation with its image
 * indices and data placed after it. The column count is the length of the width fractions, fixed
 * at creation, so every row must hold that many cells. Drawing and measuring go through a CellOps
 * object chosen from the style. Cells keep their sizes and built models between paints, tracked by
 * the cache flags.
 */
#pragma once
#include "CtlList.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrRect.h"

// The list's records, shared by its data side (CtlList.cpp) and its view
// side (CtlListView.cpp).
namespace CtlListImpl {

constexpr const char* kSource = "CtlList";
// The scroll bar's child id, used when Create makes the bar and whenever a handler is added to it.
constexpr int32_t kBarChild = 0;
constexpr uint32_t kContentLayer = 6;
constexpr uint32_t kSelectionLayer = 4;

// Cache flags of a cell.
enum : uint32_t {
    // Cleared when the selection, the image list or the cell's content changes; zeroing the cache
    // clears it along with kMeasured.
    kDrawn = 0x1,
    kMeasured = 0x2,
};

// One allocation: the record, then imageCount u32 indices, then the data.
struct Cell {
    float x;
    float y;
    float width;
    float height;
    float pitch;
    uint32_t cache;
    Array<HHandle> models{64};
    uint32_t value;
    uint32_t tag;
    uint32_t colour;
    uint32_t align;
    uint32_t content;
    // The decode request this cell last sent; Decoded matches replies against it.
    uint32_t slot;
    Array<wchar_t> text{128};  // source, 0, then the display text and its 0
    // Index in text where the display text starts, or -1 until the decode reply arrives.
    int32_t display = -1;
    uint32_t dataSize;
    uint8_t* data;
    uint32_t imageCount;
    uint32_t* images;

    const wchar_t* Display() const { return display < 0 ? nullptr : text.Data() + display; }
};

using Row = Array<Cell*>;

struct ListRecord;

// The cell operations, in slot order; the owner-drawn kind hands them to
// the parent.
class CellOps {
public:
    virtual void Draw(ListRecord* list, int32_t column, int32_t row, const FrRect& rect, Vec2 origin,
                      Array<HHandle>* models) = 0;
    virtual void Measure(ListRecord* list, Vec2* size, int32_t column, int32_t row, Vec2 available) = 0;
    virtual ~CellOps() = default;
};

struct ListRecord {
    CellOps* ops;
    float lastWidth = 0;
    float lastHeight = 0;
    float areaWidth = 0;
    float areaHeight = 0;
    HFrameImageList images = nullptr;
    uint32_t pageRows = 1;
    uint32_t firstRow = 0;
    Array<Row*> rows{16};
    float barRoom = 0;
    // -1 means no selection. Insertions, removals and moves keep this index on the same row.
    int32_t selected = -1;
    int32_t hoverColumn = -1;
    int32_t hoverRow = -1;
    // Rows shown by the last paint. RemoveRow and Clear shrink it so that hit tests stay within
    // the rows that remain.
    uint32_t shownRows = 0;
    Array<float> widths{64};
    HFrame frame = 0;
    uint32_t style = 0;

    uint32_t Columns() const { return widths.Count(); }
    uint32_t RowCount() const { return rows.Count(); }
    uint32_t Header() const { return (style & kCtlListHeader) ? 1 : 0; }
    // Rows other than the header; 0 for an empty list.
    uint32_t DataRows() const { return RowCount() - (Header() && RowCount() ? 1 : 0); }
    // Does no range checks; callers bound the row and column first.
    Cell* At(uint32_t row, uint32_t column) const { return (*rows[row])[column]; }
};

// CtlListView.cpp
void Metrics(const ListRecord* list, CtlListMetrics* metrics);
void ScrollTo(ListRecord* list, int32_t first, bool force = false);
void ScrollIntoView(ListRecord* list, int32_t row);
void SendRange(const ListRecord* list);
void Arrange(ListRecord* list, const FrLaidOutRecord* record);
void MeasureList(ListRecord* list, const FrMeasureRecord* record);
void Paint(ListRecord* list, const FrPaintInfo* paint);
void HitTest(const ListRecord* list, Vec2 point, int32_t* column, int32_t* row);
void DropModels(Cell* cell);
void ClearCaches(ListRecord* list);
CellOps* MakeOps(uint32_t style);
uintptr_t ViewInput(const FrMessage* m, ListRecord* list, uintptr_t w, uintptr_t l, bool* handled);

// CtlList.cpp
bool Selectable(const ListRecord* list, int32_t row);
void Select(ListRecord* list, int32_t row, bool notify);
void Redraw(const ListRecord* list);
void Remeasure(const ListRecord* list);
Vec2 ToParent(const ListRecord* list, Vec2 point);

}  // namespace CtlListImpl
