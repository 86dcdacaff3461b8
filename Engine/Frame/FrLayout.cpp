/*
 * Places a frame's children by its ordered list of dock items, and works out the size those items
 * need. Each placed item records its child id, rect and region flags in a FrDockPass and grows one
 * of nine anchor-region rects; later items find an earlier entry by child id, or take the last
 * one, as their reference. FrDockArrangeAll runs the items with arrange true and sets each child's
 * position and size; FrDockMeasureAll runs them without moving children, sums the region rects row
 * by row and column by column, then lets each item widen the result. FrLayoutAddItem adds items,
 * and FrLayoutOnFrameDestroy frees them. Both passes stop as soon as the frame's handle is no
 * longer valid.
 */
#include "FrLayout.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "FrText.h"
#include "EdError.h"
#include "Mem.h"
#include <algorithm>
#include <new>

// A child with either style is never placed while measuring, and while arranging it is measured
// against 1 x 1 instead of the space the item offers.
constexpr uint32_t kChildNoPlace = kFrStyleWindow | kFrStyleOverlay;

// One arrange or measure pass over a frame's items. Regions are the 3 x 3
// anchor points of the area: index mod 3 the column (0 centre, 1 left,
// 2 right), index div 3 the row (0 bottom, 1 middle, 2 top).
struct FrDockPass {
    float width;
    float height;
    FrRect regions[9];
    // The three arrays grow together, one entry per recorded item in placing order, so one index
    // names an entry in all three; FindEntry searches ids, while Rect and Flags read the others.
    Array<int32_t> ids{64};
    Array<FrRect> rects{64};
    Array<uint32_t> regionFlags{64};

    FrDockPass(Vec2 size) : width(size.x), height(size.y) {
        for (uint32_t i = 0; i < 9; ++i) {
            uint32_t column = i % 3, row = i / 3;
            float x = column == 0 ? width * 0.5f : column == 1 ? 0.0f : width;
            float y = row == 0 ? 0.0f : row == 1 ? height * 0.5f : height;
            // Each region starts as a zero-size rect on its anchor point, so Counts is false until
            // an item grows it; with a 100 x 60 area, region 5 (column 2, row 1) starts at (100,
            // 30).
            regions[i] = {x, y, x, y};
        }
    }
    const FrRect& Rect(int32_t entry) const {
        ASSERT(entry >= 0 && uint32_t(entry) < rects.Count());
        return rects[uint32_t(entry)];
    }
    uint32_t Flags(int32_t entry) const {
        ASSERT(entry >= 0 && uint32_t(entry) < regionFlags.Count());
        return regionFlags[uint32_t(entry)];
    }
};

namespace {

uint32_t RegionOf(uint32_t flags) {
    // Bottom wins over top and left over right when both are set, and no flag on an axis means the
    // middle row or centre column: top with right gives row 2, column 2, region 8.
    uint32_t row = flags & kFrItemBottom ? 0 : flags & kFrItemTop ? 2 : 1;
    uint32_t column = flags & kFrItemLeft ? 1 : flags & kFrItemRight ? 2 : 0;
    return row * 3 + column;
}

// A rect needs positive width and height to count; a zero-size region is treated as empty.
bool Counts(const FrRect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// A side region's width; a centre column's counts from the middle out.
float RegionWidth(const FrDockPass& pass, uint32_t region) {
    const FrRect& r = pass.regions[region];
    if (!Counts(r))
        return 0.0f;
    // The centre column is measured from the middle out to its farther side and doubled so it
    // stays centred: width 100, x0 40, x1 70 gives max(10, 20) * 2 = 40.
    if (region % 3 == 0)
        return 2.0f * std::max(pass.width * 0.5f - r.x0, r.x1 - pass.width * 0.5f);
    return r.x1 - r.x0;
}

float RegionHeight(const FrDockPass& pass, uint32_t region) {
    const FrRect& r = pass.regions[region];
    if (!Counts(r))
        return 0.0f;
    // As in RegionWidth, the middle row's height is taken from the centre out on its farther side
    // and doubled.
    if (region / 3 == 1)
        return 2.0f * std::max(pass.height * 0.5f - r.y0, r.y1 - pass.height * 0.5f);
    return r.y1 - r.y0;
}

// A row or column of three regions: a, the centre, b.
float Span(const FrDockPass& pass, const uint32_t (&regions)[3], bool widths, float gap) {
    float size[3];
    uint32_t n = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        size[i] = widths ? RegionWidth(pass, regions[i]) : RegionHeight(pass, regions[i]);
        if (Counts(pass.regions[regions[i]]))
            ++n;
    }
    if (!n)
        return 0.0f;
    // Only regions that count add a gap between them.
    float gaps = float(n - 1) * gap;
    // With a centre region the larger side is mirrored on both sides: centre 40, sides 10 and 30,
    // gap 12 gives 40 + 60 + 24 = 124.
    if (Counts(pass.regions[regions[1]]))
        return size[1] + 2.0f * std::max(size[0], size[2]) + gaps;
    return size[0] + size[2] + gaps;
}

// The entry an item is placed against: -1 the last one, else by child id
// from the last to the first. -1 when there is none.
int32_t FindEntry(const FrDockPass& pass, int32_t reference) {
    int32_t count = int32_t(pass.ids.Count());
    // -1 yields the last entry, which is -1 when nothing has been recorded yet.
    if (reference == -1)
        return count - 1;
    // The search runs from the last entry, so a child id recorded twice resolves to its latest
    // placement.
    for (int32_t i = count; i-- > 0;)
        if (pass.ids[uint32_t(i)] == reference)
            return i;
    return -1;
}

}  // namespace

struct FrLayoutItem {
    virtual ~FrLayoutItem() = default;
    virtual void AdjustMeasure(const FrDockPass&, Vec2*) {}
    virtual void Place(FrDockPass* pass, FrFrame* frame, bool arrange) = 0;
    virtual bool IsForChild(int32_t) const { return false; }
};

namespace {

struct FrDockItem final : FrLayoutItem {
    int32_t childId;
    uint32_t flags;
    int32_t reference;
    // Pair A is the size, the maximum, the minimum or the offset, depending on the flags; pair B
    // is a maximum only with both kFrItemMaxSize and kFrItemMinSize.
    Vec2 a = {0, 0};
    Vec2 b = {0, 0};

    FrDockItem(int32_t id, uint32_t f, int32_t ref) : childId(id), flags(f), reference(ref) {}

    bool IsForChild(int32_t id) const override { return id == childId; }

    // The reference rect, its edges named by 0x1, 0x2, 0x4 and 0x8 widened
    // to the reference's column or row of regions with 0x10.
    FrRect ReferenceRect(const FrDockPass& pass, int32_t entry) const {
        // Without a reference entry, the rect is zero-size at the origin.
        if (entry < 0)
            return {0, 0, 0, 0};
        FrRect r = pass.Rect(entry);
        if (!(flags & kFrItemWholeRegion))
            return r;
        uint32_t region = RegionOf(pass.Flags(entry));
        uint32_t column = region % 3, row = region / 3;
        if (flags & (kFrItemRightOf | kFrItemLeftOf)) {
            // The reference's column is spanned over all three rows; a left column then reaches 0
            // and a right column the full width.
            float l = pass.regions[column].x0, right = pass.regions[column].x1;
            for (uint32_t i = 1; i < 3; ++i) {
                l = std::min(l, pass.regions[i * 3 + column].x0);
                right = std::max(right, pass.regions[i * 3 + column].x1);
            }
            if (column == 1)
                l = 0.0f;
            if (column == 2)
                right = pass.width;
            if (flags & kFrItemRightOf)
                r.x1 = right;
            if (flags & kFrItemLeftOf)
                r.x0 = l;
        }
        if (flags & (kFrItemAbove | kFrItemBelow)) {
            float bottom = pass.regions[row * 3].y0, top = pass.regions[row * 3].y1;
            for (uint32_t i = 1; i < 3; ++i) {
                bottom = std::min(bottom, pass.regions[row * 3 + i].y0);
                top = std::max(top, pass.regions[row * 3 + i].y1);
            }
            if (row == 0)
                bottom = 0.0f;
            if (row == 2)
                top = pass.height;
            if (flags & kFrItemAbove)
                r.y1 = top;
            if (flags & kFrItemBelow)
                r.y0 = bottom;
        }
        return r;
    }

    void Place(FrDockPass* pass, FrFrame* frame, bool arrange) override {
        HFrame childHandle = FrGetChild(frame->chain.handle, childId);
        FrFrame* child = childHandle ? FrGetRecord(childHandle) : nullptr;
        // While measuring, such a child records no entry, so a later item's reference -1 falls on
        // the item before this one.
        if (!arrange && child && (child->style & kChildNoPlace))
            return;
        const float W = pass->width, H = pass->height;
        Vec2 o = flags & kFrItemOffset ? a : Vec2{0, 0};
        float g = flags & kFrItemFontGap ? FrFontGetHeight(0) : 0.0f;
        int32_t entry = FindEntry(*pass, reference);
        FrRect ref = ReferenceRect(*pass, entry);
        const float l = ref.x0, bo = ref.y0, r = ref.x1, t = ref.y1;
        bool sideways = flags & (kFrItemRightOf | kFrItemLeftOf);
        bool upDown = flags & (kFrItemAbove | kFrItemBelow);
        float w = 0, h = 0;
        // A missing child, or a hidden one under kFrItemSkipHidden, keeps w and h at 0 but is
        // still recorded at its position.
        if (child && !((flags & kFrItemSkipHidden) && FrStateTest(child, kFrStateNotDrawable))) {
            // A plain item takes pair A as its size; 0 on an axis leaves that axis to measuring.
            if (!(flags & (kFrItemMaxSize | kFrItemMinSize | kFrItemOffset))) {
                w = a.x;
                h = a.y;
            }
            float cw, ch;
            if (child->style & kChildNoPlace) {
                cw = ch = 1.0f;
            } else {
                // cw is the width free on the item's side: right of a reference whose right edge
                // is 120 in a 200-wide area, with gap 10 and no offset, gives 70.
                if (flags & kFrItemArea)
                    cw = W;
                else if (flags & kFrItemRightOf)
                    cw = W - r - o.x - g;
                else if (flags & kFrItemLeftOf)
                    cw = o.x + l - g;
                else if (flags & kFrItemLeft)
                    cw = W - l - o.x;
                else if (flags & kFrItemCentre)
                    cw = 2.0f * std::min(o.x + (l + r) * 0.5f, W - (l + r) * 0.5f - o.x);
                else if (flags & kFrItemRight)
                    cw = o.x + r;
                else
                    cw = W;
                if (flags & kFrItemArea)
                    ch = H;
                else if (flags & kFrItemAbove)
                    ch = H - t - o.y - g;
                else if (flags & kFrItemBelow)
                    ch = o.y + bo - g;
                else if (flags & kFrItemBottom)
                    ch = H - bo - o.y;
                else if (flags & kFrItemCentre)
                    ch = 2.0f * std::min(o.y + (bo + t) * 0.5f, H - (bo + t) * 0.5f - o.y);
                else if (flags & kFrItemTop)
                    ch = o.y + t;
                else
                    ch = H;
                cw = std::min(cw, W);
                ch = std::min(ch, H);
            }
            if (arrange && (flags & kFrItemFillWidth))
                w = cw;
            if (arrange && (flags & kFrItemFillHeight))
                h = ch;
            // A limit of 0 on an axis leaves that axis unlimited.
            if (flags & kFrItemMaxSize) {
                Vec2 limit = flags & kFrItemMinSize ? b : a;
                if (limit.x != 0)
                    cw = std::min(cw, limit.x);
                if (limit.y != 0)
                    ch = std::min(ch, limit.y);
            }
            if (flags & kFrItemLimitToRef) {
                if (sideways)
                    ch = std::min(ch, t - bo);
                if (upDown)
                    cw = std::min(cw, r - l);
            }
            // The minimum raises the space offered before measuring, and again the measured size
            // at the next minimum step.
            if (flags & kFrItemMinSize) {
                cw = std::max(cw, a.x);
                ch = std::max(ch, a.y);
            }
            if (flags & kFrItemAtLeastRef) {
                if (sideways)
                    ch = std::max(ch, t - bo);
                if (upDown)
                    cw = std::max(cw, r - l);
            }
            if (flags & kFrItemSameSize) {
                if (sideways)
                    h = t - bo;
                if (upDown)
                    w = r - l;
            }
            // Only the axes still at 0 are measured; an axis already fixed is passed as the given
            // extent.
            if (w == 0 || h == 0) {
                HFrame handle = frame->chain.handle;
                Vec2 measured;
                FrMeasure(&measured, childHandle, {w != 0 ? w : cw, h != 0 ? h : ch});
                // A measuring procedure may take the frame or the child with it.
                if (!FrIsValid(handle))
                    return;
                if (!FrIsValid(childHandle))
                    child = nullptr;
                // The child may be gone, yet its measured size is still used for this item's rect.
                if (w == 0)
                    w = measured.x;
                if (h == 0)
                    h = measured.y;
                if (child)
                    child->style |= kFrStyleLayoutParent | kFrStyleMeasureParent;
            }
            if (flags & kFrItemMinSize) {
                w = std::max(w, a.x);
                h = std::max(h, a.y);
            }
            if (flags & kFrItemAtLeastRef) {
                if (sideways)
                    h = std::max(h, t - bo);
                if (upDown)
                    w = std::max(w, r - l);
            }
            // The child keeps its recorded rect, but its entry reports 0 on that axis to the
            // region growth and the totals.
            if (!arrange && (flags & kFrItemMeasureNoWidth))
                w = 0;
            if (!arrange && (flags & kFrItemMeasureNoHeight))
                h = 0;
            w = std::max(w, 0.0f);
            h = std::max(h, 0.0f);
        }
        // An item placed against a reference lands in the reference's region; an item with no
        // reference lands in region 0, the centre of the middle row.
        uint32_t region = flags & kFrItemArea ? flags : entry >= 0 ? pass->Flags(entry) : 0;
        float x, y;
        // The low flag places at 0, the high flag at the far end, and neither centres: space 150
        // gives 75.
        auto fromRegion = [](uint32_t f, float space, uint32_t low, uint32_t high) {
            if (f & low)
                return 0.0f;
            return f & high ? space : space * 0.5f;
        };
        if (flags & kFrItemArea)
            x = fromRegion(flags, W - w, kFrItemLeft, kFrItemRight);
        else if (flags & kFrItemRightOf)
            x = r + g;
        else if (flags & kFrItemLeftOf)
            x = l - w - g;
        else if (flags & kFrItemLeft)
            x = l;
        else if (flags & kFrItemCentre)
            x = (l + r) * 0.5f - w * 0.5f;
        else if (flags & kFrItemRight)
            x = r - w;
        else
            x = fromRegion(region, W - w, kFrItemLeft, kFrItemRight);
        if (flags & kFrItemArea)
            y = fromRegion(flags, H - h, kFrItemBottom, kFrItemTop);
        else if (flags & kFrItemAbove)
            y = t + g;
        else if (flags & kFrItemBelow)
            y = bo - h - g;
        else if (flags & kFrItemBottom)
            y = bo;
        else if (flags & kFrItemCentre)
            y = (bo + t) * 0.5f - h * 0.5f;
        else if (flags & kFrItemTop)
            y = t - h;
        else
            y = fromRegion(region, H - h, kFrItemBottom, kFrItemTop);
        x += o.x;
        y += o.y;
        // Non-window children are kept inside the area: W 200, w 50 and x 180 give x 150.
        if (child && !(child->style & kFrStyleWindow)) {
            x = std::max(std::min(x, W - w), 0.0f);
            y = std::max(std::min(y, H - h), 0.0f);
        }
        // The region rect grows to cover the item's rect, even one of zero size.
        FrRect& grown = pass->regions[RegionOf(region)];
        grown = {std::min(grown.x0, x), std::min(grown.y0, y), std::max(grown.x1, x + w), std::max(grown.y1, y + h)};
        pass->ids.Add(childId);
        pass->rects.Add(FrRect{x, y, x + w, y + h});
        pass->regionFlags.Add(region);
        if (arrange && child) {
            FrSetPosition(childHandle, {x, y});
            // Setting the position can end the child, so the size is set only while its handle is
            // still valid.
            if (FrIsValid(childHandle))
                FrSetSize(childHandle, {w, h});
        }
    }

    // Widens the need so that an item placed against the area beside its
    // reference keeps both in one row (or column).
    void AdjustMeasure(const FrDockPass& pass, Vec2* size) override {
        // Only items against the whole area that also sit beside, above or below a reference widen
        // the need.
        if (!(flags & kFrItemArea) || !(flags & (kFrItemAbove | kFrItemRightOf | kFrItemLeftOf | kFrItemBelow)))
            return;
        int32_t own = FindEntry(pass, childId);
        if (own < 0)
            return;
        // This item's own entry is already recorded, so -1 means the entry just before it.
        int32_t ref = reference == -1 ? own - 1 : FindEntry(pass, reference);
        if (ref < 0)
            return;
        uint32_t ownRegion = RegionOf(pass.Flags(own)), refRegion = RegionOf(pass.Flags(ref));
        float gap = FrFontGetHeight(0);
        if (flags & (kFrItemRightOf | kFrItemLeftOf)) {
            float ownW = RegionWidth(pass, ownRegion), refW = RegionWidth(pass, refRegion);
            // A centre-column region is doubled against its neighbour: own 40, reference 30 and
            // gap 12 give 2 * (30 + 12) + 40 = 124.
            float need = ownRegion % 3 == 0   ? 2.0f * (refW + gap) + ownW
                         : refRegion % 3 == 0 ? 2.0f * (ownW + gap) + refW
                                              : ownW + refW + gap;
            size->x = std::max(size->x, need);
        }
        if (flags & (kFrItemAbove | kFrItemBelow)) {
            float ownH = RegionHeight(pass, ownRegion), refH = RegionHeight(pass, refRegion);
            float need = ownRegion / 3 == 1   ? 2.0f * (refH + gap) + ownH
                         : refRegion / 3 == 1 ? 2.0f * (ownH + gap) + refH
                                              : ownH + refH + gap;
            size->y = std::max(size->y, need);
        }
    }
};

}  // namespace

void FrLayoutAddItem(HFrame handle, int32_t childId, uint32_t flags, int32_t reference) {
    FrFrame* frame = FrGetRecord(handle);
    // A frame's first item is always placed against the whole area.
    if (!frame->layoutItems.Count())
        flags |= kFrItemArea;
    // The item is built by placement new in a MEM_ALLOC block, so FrLayoutOnFrameDestroy calls its
    // destructor and then MemFree on it.
    void* block = MEM_ALLOC(sizeof(FrDockItem), 0);
    frame->layoutItems.Add(new (block) FrDockItem(childId, flags, reference));
    FrInvalidateSize(handle);
    // Invalidating the size can end the frame; the layout is queued only while the handle is still
    // valid.
    if (FrIsValid(handle))
        FrRectQueue(frame, false);
}

void FrLayoutOnFrameDestroy(FrFrame* frame) {
    // Items are destroyed from the last to the first before the array itself is freed.
    for (uint32_t i = frame->layoutItems.Count(); i-- > 0;) {
        FrLayoutItem* item = frame->layoutItems[i];
        item->~FrLayoutItem();
        MemFree(item);
    }
    frame->layoutItems.Free();
}

void FrDockArrangeAll(FrFrame* frame, Vec2 clientSize) {
    if (!frame->layoutItems.Count())
        return;
    HFrame handle = frame->chain.handle;
    FrDockPass pass(clientSize);
    for (uint32_t i = 0; i < frame->layoutItems.Count(); ++i) {
        frame->layoutItems[i]->Place(&pass, frame, true);
        // When a child's procedure ends the frame, the remaining items are not placed.
        if (!FrIsValid(handle))
            return;
    }
}

Vec2 FrDockMeasureAll(FrFrame* frame, Vec2 available) {
    if (!frame->layoutItems.Count())
        return {0, 0};
    HFrame handle = frame->chain.handle;
    FrDockPass pass(available);
    for (uint32_t i = 0; i < frame->layoutItems.Count(); ++i) {
        frame->layoutItems[i]->Place(&pass, frame, false);
        if (!FrIsValid(handle))
            return {0, 0};
    }
    float gap = FrFontGetHeight(0);
    // Each triple lists one side, the centre, then the other side, as Span takes them: rows left,
    // centre, right; columns bottom, middle, top.
    static const uint32_t kRows[3][3] = {{1, 0, 2}, {4, 3, 5}, {7, 6, 8}};
    static const uint32_t kColumns[3][3] = {{1, 4, 7}, {0, 3, 6}, {2, 5, 8}};
    Vec2 size = {0, 0};
    for (const auto& row : kRows)
        size.x = std::max(size.x, Span(pass, row, true, gap));
    for (const auto& column : kColumns)
        size.y = std::max(size.y, Span(pass, column, false, gap));
    // The items adjust the total only after every item is recorded, since each needs its own entry
    // and its reference's entry in the pass.
    for (uint32_t i = 0; i < frame->layoutItems.Count(); ++i)
        frame->layoutItems[i]->AdjustMeasure(pass, &size);
    return size;
}
