/*
 * Packs fixed-size image cells into page textures and hands them out as materials for frame
 * models. Each slot maps to a page index and a cell position within that page. Each of up to two
 * rows keeps its own pages in its own format, and a page's material stacks the textures of every
 * row at that page index. Blits create pages on demand and drop that page's cached material, which
 * FrImageListGetImage builds again on the next request. A slot may carry overlays, cells of other
 * lists held by handle, which FrAddImageListImage draws over the slot in the same content layer.
 */
#include "FrImgList.h"
#include "FrLocal.h"
#include "EdError.h"
#include "FrModel.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include <cstring>

namespace {

constexpr char kTypeName[] = "HFrameImageList";
// Row 0 is set at creation; FrImageListAppend adds row 1, and both share the slot layout.
constexpr uint32_t kMaxRows = 2;
// Bounds the cell size in FrImageListCreate, whose pages are the cell rounded up to powers of two.
constexpr uint32_t kLargestPage = 512;
// Pages are written by blits and never reduced, with one level.
constexpr uint32_t kPageFlags = 0x70;
// The overlay layers form an inclusive range, so the count is last minus first plus one.
constexpr uint32_t kOverlayCount = kFrImageListLastOverlayLayer - kFrImageListFirstOverlayLayer + 1;

// Gives 1 for 0 or 1, 64 for 40 and 32 for 32.
uint32_t PowerOfTwoAtLeast(uint32_t v) {
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

}  // namespace

// The handle layer's count is the list's reference word.
class FrImgList : public CRefObject {
public:
    // Closes every page of every row, every page material and every overlay handle this list took
    // in FrImageListSetOverlay.
    ~FrImgList() override {
        for (auto& row : pages) {
            for (HGrTexture texture : row)
                HandleCloseIfSet(texture);
            row.Free();
        }
        for (HGrMaterial material : materials)
            HandleCloseIfSet(material);
        materials.Free();
        freed.Free();
        for (Overlays& o : overlays)
            for (HFrameImageList source : o.list)
                HandleCloseIfSet(source);
        overlays.Free();
    }

    // Cells of other lists drawn over a slot, by slot; each holds a handle
    // on its list.
    struct Overlays {
        // Null entries mean no overlay in that layer; cell is only meaningful where list is set.
        HFrameImageList list[kOverlayCount];
        uint32_t cell[kOverlayCount];
    };
    Array<Overlays> overlays{64};

    // Rows in use; format, stageOp, textureFlags and pages are valid only below this count.
    uint32_t rows = 1;
    uint32_t format[kMaxRows] = {};
    uint32_t stageOp[kMaxRows] = {};
    uint32_t textureFlags[kMaxRows] = {};
    // pages[row][index] is null until something is blitted into that page of that row.
    Array<HGrTexture> pages[kMaxRows]{Array<HGrTexture>(64), Array<HGrTexture>(64)};
    Array<HGrMaterial> materials{64};
    ImgSize cell = {};
    ImgSize page = {};
    // Slots below nextSlot were handed out; freed holds the returned ones, reused last in, first
    // out.
    uint32_t nextSlot = 0;
    Array<uint32_t> freed{64};
    uint32_t materialFlags = 0;
    uint32_t materialExtra = 0;

    // With a 128x64 page and 32x32 cells: 4 columns by 2 rows, 8 cells per page. Slot 13 is then
    // on page 1 at in-page index 5, column 1, row 1, so CellOf gives (32, 32).
    uint32_t PerPage() const { return (page.width / cell.width) * (page.height / cell.height); }
    uint32_t PageOf(uint32_t slot) const { return slot / PerPage(); }
    ImgPoint CellOf(uint32_t slot) const {
        uint32_t inPage = slot % PerPage(), columns = page.width / cell.width;
        return {(inPage % columns) * cell.width, (inPage / columns) * cell.height};
    }

    // A slot is valid when it was handed out and is not on the freed list; the check walks the
    // whole freed list.
    void Validate(uint32_t slot) const {
        ASSERT(slot < nextSlot);
        for (uint32_t f : freed)
            ASSERT(f != slot);
    }

    // Null when the row has no page there yet.
    HGrTexture Page(uint32_t row, uint32_t index) const {
        const Array<HGrTexture>& a = pages[row];
        return index < a.Count() ? a[index] : nullptr;
    }

    // Grows the row's page array with nulls up to index, then creates an empty page of the row's
    // format at the list's page size.
    HGrTexture PageOnDemand(uint32_t row, uint32_t index) {
        ASSERT(row < rows);
        if (HGrTexture texture = Page(row, index))
            return texture;
        Array<HGrTexture>& a = pages[row];
        while (a.Count() <= index)
            a.Add(nullptr);
        a[index] = GrTextureCreateEmpty(format[row], page, 0, kPageFlags);
        ASSERT(a[index]);
        // The page's material is made again with the new texture.
        if (index < materials.Count() && materials[index]) {
            HandleClose(materials[index]);
            materials[index] = nullptr;
        }
        return a[index];
    }

    // The texture flags always get 0x180 added to the caller's value.
    void SetRow(uint32_t row, uint32_t f, uint32_t op, uint32_t flags) {
        format[row] = f;
        stageOp[row] = op;
        textureFlags[row] = flags | 0x180;
    }
};

namespace {

// A null handle yields null, which every public call treats as doing nothing; a handle of another
// type fails the assert.
FrImgList* ListOf(HFrameImageList list) {
    if (!list)
        return nullptr;
    ASSERT(strcmp(HandleGetTypeName(list), kTypeName) == 0);
    return static_cast<FrImgList*>(HandleGetObject(list, 0));
}

HFrameImageList Wrap(FrImgList* list) {
    HFrameImageList handle = HandleCreate(list, kTypeName, 0, nullptr, nullptr);
    ASSERT(handle);
    return handle;
}

// Bit 1 of the blit flags picks the row to write; bit 0 goes on to GrTextureBlt.
uint32_t RowOf(uint32_t flags) { return (flags >> 1) & 1; }

// A rect of the source into the slot's cell, through the row's page.
void BlitInto(FrImgList* l, uint32_t slot, ImgPoint offset, HGrTexture source, const int32_t rect[4],
              uint32_t sourceLevel, uint32_t flags) {
    l->Validate(slot);
    ASSERT(source && rect);
    HGrTexture page = l->PageOnDemand(RowOf(flags), l->PageOf(slot));
    ImgPoint at = l->CellOf(slot);
    GrTextureBlt(page, {at.x + offset.x, at.y + offset.y}, source, rect, sourceLevel, flags & 1);
}

}  // namespace

// The page is the cell rounded up to powers of two, so every page holds exactly one cell; a 40x20
// cell gets a 64x32 page.
HFrameImageList FrImageListCreate(uint32_t format, uint32_t stageOp, uint32_t textureFlags, ImgSize cell) {
    // A cell larger than the largest page would be written past its page.
    ASSERT(cell.width && cell.height && cell.width <= kLargestPage && cell.height <= kLargestPage);
    auto* l = new FrImgList;
    l->SetRow(0, format, stageOp, textureFlags);
    l->cell = cell;
    l->page = {PowerOfTwoAtLeast(cell.width), PowerOfTwoAtLeast(cell.height)};
    return Wrap(l);
}

// Wraps a loaded texture as page 0 of row 0 and treats the first count slots as already handed
// out. Returns null when the texture does not load.
HFrameImageList FrImageListCreateFromTexture(uint32_t format, uint32_t stageOp, uint32_t textureFlags, ImgSize cell,
                                             ImgSize page, const wchar_t* name, uint32_t count) {
    ASSERT(name);
    ASSERT(cell.width && cell.height);
    ASSERT(page.width >= cell.width && page.height >= cell.height);
    HGrTexture texture = GrTextureLoad(name, kPageFlags);
    if (!texture)
        return nullptr;
    auto* l = new FrImgList;
    l->SetRow(0, format, stageOp, textureFlags);
    l->cell = cell;
    l->page = page;
    l->pages[0].Add(texture);
    l->nextSlot = count;
    return Wrap(l);
}

// Rows added after slots were written get their pages only as later blits reach them.
void FrImageListAppend(HFrameImageList list, uint32_t format, uint32_t stageOp, uint32_t textureFlags) {
    FrImgList* l = ListOf(list);
    if (!l)
        return;
    ASSERT(l->rows < kMaxRows);
    l->SetRow(l->rows++, format, stageOp, textureFlags);
}

void FrImageListSetMaterialFlags(HFrameImageList list, uint32_t flags, uint32_t extra) {
    if (FrImgList* l = ListOf(list)) {
        l->materialFlags = flags;
        l->materialExtra = extra;
    }
}

void FrImageListGetSize(Vec2* size, HFrameImageList list) {
    ASSERT(size);
    FrImgList* l = ListOf(list);
    *size = l ? Vec2{float(l->cell.width), float(l->cell.height)} : Vec2{0, 0};
}

// A null list gives 0, the same value as the first real slot.
uint32_t FrImageListAllocSlot(HFrameImageList list) {
    FrImgList* l = ListOf(list);
    if (!l)
        return 0;
    if (l->freed.Count())
        return l->freed.Pop();
    return l->nextSlot++;
}

// The page pixels stay; only the slot number is returned and the slot's overlay handles are
// closed.
void FrImageListFreeSlot(HFrameImageList list, uint32_t slot) {
    FrImgList* l = ListOf(list);
    if (!l)
        return;
    l->Validate(slot);
    l->freed.Add(slot);
    if (slot < l->overlays.Count()) {
        for (HFrameImageList& source : l->overlays[slot].list) {
            HandleCloseIfSet(source);
            source = nullptr;
        }
    }
}

// Grows the overlay array with empty entries up to the slot and replaces the layer's previous
// source, closing its handle. A null source clears the layer. A list is never made its own
// overlay, so it never holds a handle on itself.
void FrImageListSetOverlay(HFrameImageList list, uint32_t slot, uint32_t layer, HFrameImageList source,
                           uint32_t sourceSlot) {
    FrImgList* l = ListOf(list);
    if (!l)
        return;
    l->Validate(slot);
    ASSERT(layer >= kFrImageListFirstOverlayLayer && layer <= kFrImageListLastOverlayLayer);
    ASSERT(source != list);
    if (FrImgList* s = ListOf(source))
        s->Validate(sourceSlot);
    while (l->overlays.Count() <= slot)
        l->overlays.Add({});
    FrImgList::Overlays& o = l->overlays[slot];
    uint32_t i = layer - kFrImageListFirstOverlayLayer;
    HandleCloseIfSet(o.list[i]);
    o.list[i] = source ? HandleDuplicate(source) : nullptr;
    o.cell[i] = sourceSlot;
}

// The returned handle is the list's own, not a duplicate, so the caller must not close it.
HFrameImageList FrImageListGetOverlay(HFrameImageList list, uint32_t slot, uint32_t layer, uint32_t* sourceSlot) {
    ASSERT(sourceSlot);
    *sourceSlot = 0;
    FrImgList* l = ListOf(list);
    if (!l)
        return nullptr;
    ASSERT(layer >= kFrImageListFirstOverlayLayer && layer <= kFrImageListLastOverlayLayer);
    if (slot >= l->overlays.Count())
        return nullptr;
    const FrImgList::Overlays& o = l->overlays[slot];
    uint32_t i = layer - kFrImageListFirstOverlayLayer;
    if (o.list[i])
        *sourceSlot = o.cell[i];
    return o.list[i];
}

void FrImageListSetImage(HFrameImageList list, uint32_t slot, HHandle source, ImgPoint position, uint32_t sourceLevel,
                         uint32_t flags) {
    FrImgList* l = ListOf(list);
    if (!l)
        return;
    // Takes a cell-sized rect starting at position in the source, for example (64, 0) to (96, 32)
    // for a 32x32 cell.
    const int32_t rect[4] = {int32_t(position.x), int32_t(position.y), int32_t(position.x + l->cell.width),
                             int32_t(position.y + l->cell.height)};
    BlitInto(l, slot, {0, 0}, source, rect, sourceLevel, flags);
}

void FrImageListSetImageRect(HFrameImageList list, uint32_t slot, ImgPoint offset, HHandle source,
                             const int32_t rect[4], uint32_t sourceLevel, uint32_t flags) {
    if (FrImgList* l = ListOf(list))
        BlitInto(l, slot, offset, source, rect, sourceLevel, flags);
}

// Copies only row 0 of the source slot; the destination row still comes from bit 1 of flags.
void FrImageListCopyImage(HFrameImageList list, uint32_t slot, HFrameImageList source, uint32_t sourceSlot,
                          uint32_t flags) {
    FrImgList* l = ListOf(list);
    if (!l)
        return;
    FrImgList* s = ListOf(source);
    ASSERT(s);
    ASSERT(s->cell.width == l->cell.width && s->cell.height == l->cell.height);
    s->Validate(sourceSlot);
    // A source slot never written has nothing to give.
    HGrTexture from = s->Page(0, s->PageOf(sourceSlot));
    if (!from)
        return;
    ImgPoint at = s->CellOf(sourceSlot);
    const int32_t rect[4] = {int32_t(at.x), int32_t(at.y), int32_t(at.x + s->cell.width),
                             int32_t(at.y + s->cell.height)};
    BlitInto(l, slot, {0, 0}, from, rect, 0, flags);
}

// Builds the page's material on first use and returns a duplicate the caller closes. The UV rect
// is inset by half a texel on each side; a 40-pixel cell at x 0 on a 64-pixel page gives an origin
// of 0.5/64 and a size of 39/64.
HHandle FrImageListGetImage(HFrameImageList list, uint32_t slot, Vec2* uvSize, Vec2* uvOrigin) {
    ASSERT(uvSize && uvOrigin);
    FrImgList* l = ListOf(list);
    if (!l) {
        *uvSize = *uvOrigin = {0, 0};
        return nullptr;
    }
    l->Validate(slot);
    float pw = float(l->page.width), ph = float(l->page.height);
    float hu = 0.5f / pw, hv = 0.5f / ph;
    *uvSize = {float(l->cell.width) / pw - 2 * hu, float(l->cell.height) / ph - 2 * hv};
    uint32_t p = l->PageOf(slot);
    ImgPoint at = l->CellOf(slot);
    *uvOrigin = {float(at.x) / pw + hu, float(at.y) / ph + hv};
    while (l->materials.Count() <= p)
        l->materials.Add(nullptr);
    // Rows without a page at this index are left out, so a material may stack fewer textures than
    // there are rows.
    if (!l->materials[p]) {
        HGrTexture textures[kMaxRows];
        uint32_t ops[kMaxRows], flags[kMaxRows], count = 0;
        for (uint32_t row = 0; row < l->rows; ++row)
            if (HGrTexture t = l->Page(row, p)) {
                textures[count] = t;
                ops[count] = l->stageOp[row];
                flags[count] = l->textureFlags[row];
                ++count;
            }
        // A page nothing was written to has no material: nothing to draw.
        if (!count)
            return nullptr;
        l->materials[p] = GrMaterialCreate(count, textures, ops, flags, nullptr, nullptr, l->materialFlags | 0x3e0,
                                           l->materialExtra);
        ASSERT(l->materials[p]);
    }
    return HandleDuplicate(l->materials[p]);
}

// Returns a new ARGB texture holding the slot's cell from every row, which the caller closes; it
// stays empty when no row has a page there.
HHandle FrImageListGetCell(HFrameImageList list, uint32_t slot, Vec2* uvSize, Vec2* uvOrigin) {
    ASSERT(uvSize && uvOrigin);
    FrImgList* l = ListOf(list);
    if (!l) {
        *uvSize = *uvOrigin = {0, 0};
        return nullptr;
    }
    l->Validate(slot);
    ImgSize size = {PowerOfTwoAtLeast(l->cell.width), PowerOfTwoAtLeast(l->cell.height)};
    float w = float(size.width), h = float(size.height);
    *uvOrigin = {0.5f / w, 0.5f / h};
    *uvSize = {float(l->cell.width - 1) / w, float(l->cell.height - 1) / h};
    HGrTexture result = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, size, 0, kPageFlags);
    HGrTexture scratch = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, size, 0, kPageFlags);
    ASSERT(result && scratch);
    uint32_t p = l->PageOf(slot);
    ImgPoint at = l->CellOf(slot);
    const int32_t rect[4] = {int32_t(at.x), int32_t(at.y), int32_t(at.x + l->cell.width),
                             int32_t(at.y + l->cell.height)};
    bool first = true;
    // Each row's cell is first blitted to the scratch texture's origin, then drawn onto the
    // result; the first row passes 0 and later rows pass 1.
    for (uint32_t row = 0; row < l->rows; ++row) {
        HGrTexture page = l->Page(row, p);
        if (!page)
            continue;
        GrTextureBlt(scratch, {0, 0}, page, rect, 0, 0);
        GrTextureBltFull(result, {0, 0}, scratch, first ? 0 : 1);
        first = false;
    }
    HandleClose(scratch);
    return result;
}

// Only the base cell's model goes to out; the overlay models are added without returning them.
// Each overlay uses its source list's own UV rect for its cell.
void FrAddImageListImage(HFrame frame, const FrRect& rect, HFrameImageList list, uint32_t slot, uint32_t layer,
                         HHandle* out) {
    FrGetRecord(frame);
    ASSERT(layer < kFrContentLayers);
    if (out)
        *out = nullptr;
    Vec2 uvSize, uvOrigin;
    HGrMaterial material = FrImageListGetImage(list, slot, &uvSize, &uvOrigin);
    if (material) {
        FrAddModel(frame, rect, material, uvSize, uvOrigin, layer, out);
        HandleClose(material);
    }
    // The overlays go over the cell in layer order, into the same content
    // layer of the frame.
    for (uint32_t overlay = kFrImageListFirstOverlayLayer; overlay <= kFrImageListLastOverlayLayer; ++overlay) {
        uint32_t cell = 0;
        HFrameImageList source = FrImageListGetOverlay(list, slot, overlay, &cell);
        if (!source)
            continue;
        HGrMaterial over = FrImageListGetImage(source, cell, &uvSize, &uvOrigin);
        if (!over)
            continue;
        FrAddModel(frame, rect, over, uvSize, uvOrigin, layer, nullptr);
        HandleClose(over);
    }
}
