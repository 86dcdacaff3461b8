/*
 * Packs rectangles into one page texture per sheet using a binary free-space tree, and hands each
 * packed rectangle out as a sub-texture view on the page's data. An allocation searches the tree
 * through GrTexPackerAlloc, writes pixels into the page when it has them, and links an entry that
 * ties the view to its node. When the view goes, its destroy callback passes the entry to
 * GrTexSheetReleaseEntry, which returns the node, merges free siblings and keeps the entry for
 * reuse. Destroying a sheet detaches the entries still out, so their later release only frees the
 * entry. The page texture is made on first need.
 */
#include "GrTexSheet.h"
#include <algorithm>
#include "Array.h"
#include "EdError.h"
#include "GrTexLocal.h"
#include "Prop.h"

static constexpr uint32_t kSheetKey = HandleKey('g', 'r', 't', 's');

// Entries allocated and not yet deleted, over all sheets, whether handed out or kept in a sheet's
// recycled list.
static uint32_t s_liveEntries = 0;

// --- the packer ---

namespace {

uint32_t Width(const GrTexPackerNode* n) { return n->right - n->left; }
uint32_t Height(const GrTexPackerNode* n) { return n->bottom - n->top; }
uint32_t Area(const GrTexPackerNode* n) { return Width(n) * Height(n); }

void Check(const GrTexPackerNode* node) { ASSERT(node->check == kGrTexPackerCheck); }

// The pool is chained through parent. Whether the node is reused or new, every field is reset, so
// it starts as a free leaf with no children.
GrTexPackerNode* NewNode(GrTexPacker* p, GrTexPackerNode* parent, uint32_t l, uint32_t t, uint32_t r, uint32_t b) {
    GrTexPackerNode* node = p->pool;
    if (node) {
        Check(node);
        p->pool = node->parent;
    } else {
        node = new GrTexPackerNode;
    }
    *node = {kGrTexPackerCheck, parent, nullptr, nullptr, 0, l, t, r, b};
    return node;
}

// Pooled nodes keep their check word, so Check still passes when NewNode takes them back.
void ToPool(GrTexPacker* p, GrTexPackerNode* node) {
    Check(node);
    node->parent = p->pool;
    node->first = node->second = nullptr;
    p->pool = node;
}

// The zeroed check word lets Check catch a pointer to this node while its memory still holds the
// cleared value.
void FreeNode(GrTexPackerNode* node) {
    Check(node);
    node->check = 0;
    delete node;
}

void FreeTree(GrTexPackerNode* node) {
    if (!node)
        return;
    FreeTree(node->first);
    FreeTree(node->second);
    FreeNode(node);
}

// Depth-first search for a free leaf of exactly w x h, splitting larger leaves on the way. At an
// inner node the child whose height already equals h is tried first, which keeps pieces of one
// height in the same row. A leaf that is too large is cut in two, and the search continues in the
// first part, which has the requested width or height; repeated cuts end in an exact fit. A dry
// run still cuts and only leaves the found leaf unmarked.
GrTexPackerNode* Search(GrTexPacker* p, GrTexPackerNode* node, uint32_t w, uint32_t h, bool dryRun) {
    Check(node);
    if (node->first) {
        GrTexPackerNode* a = node->first;
        GrTexPackerNode* b = node->second;
        if (Height(a) != h)
            std::swap(a, b);
        if (GrTexPackerNode* found = Search(p, a, w, h, dryRun))
            return found;
        return Search(p, b, w, h, dryRun);
    }
    if (node->used || Width(node) < w || Height(node) < h)
        return nullptr;
    if (Width(node) == w && Height(node) == h) {
        if (!dryRun)
            node->used = 1;
        return node;
    }
    const bool isFirst = node->parent && node->parent->first == node;
    // A leaf of height h, or a first child of another width, is cut across its width; any other
    // leaf is cut across its height. Example: on a 256 x 256 root, 32 x 16 first cuts a 256 x 16
    // row and a 256 x 240 rest. The row, a first child of height 16, is then cut into 32 x 16 and
    // 224 x 16, and the 32 x 16 leaf is the exact fit.
    if (Height(node) == h || (isFirst && Width(node) != w)) {
        node->first = NewNode(p, node, node->left, node->top, node->left + w, node->bottom);
        node->second = NewNode(p, node, node->left + w, node->top, node->right, node->bottom);
    } else {
        node->first = NewNode(p, node, node->left, node->top, node->right, node->top + h);
        node->second = NewNode(p, node, node->left, node->top + h, node->right, node->bottom);
    }
    return Search(p, node->first, w, h, dryRun);
}

}  // namespace

void GrTexPackerInit(GrTexPacker* p, ImgSize size) {
    ASSERT(size.width && size.height);
    *p = {};
    p->root = NewNode(p, nullptr, 0, 0, size.width, size.height);
    p->totalArea = p->freeArea = Area(p->root);
}

void GrTexPackerFree(GrTexPacker* p) {
    FreeTree(p->root);
    while (GrTexPackerNode* node = p->pool) {
        p->pool = node->parent;
        FreeNode(node);
    }
    *p = {};
}

GrTexPackerNode* GrTexPackerAlloc(GrTexPacker* p, ImgSize size, bool dryRun) {
    // The area test only rejects early: free area can be enough while no single leaf is. The
    // 64-bit product keeps large sizes from wrapping, and a zero side never allocates.
    if (!size.width || !size.height || uint64_t(p->freeArea) < uint64_t(size.width) * size.height)
        return nullptr;
    GrTexPackerNode* node = Search(p, p->root, size.width, size.height, dryRun);
    // The leaf is an exact fit, so its area is the requested area.
    if (node && !dryRun)
        p->freeArea -= Area(node);
    return node;
}

void GrTexPackerRelease(GrTexPacker* p, GrTexPackerNode* node) {
    Check(node);
    if (node->used) {
        // The clamp keeps freeArea from going past the whole page.
        p->freeArea = std::min(p->freeArea + Area(node), Area(p->root));
        node->used = 0;
    }
    // Climbs while a node and its sibling are both free leaves, returning the pair to the pool so
    // that their parent is one free leaf again. The first sibling that is used or split stops the
    // climb. This is also what undoes the splits of a dry run.
    while (GrTexPackerNode* parent = node->parent) {
        Check(parent);
        GrTexPackerNode* sibling = parent->first == node ? parent->second : parent->first;
        Check(sibling);
        if (node->first || node->used || sibling->first || sibling->used)
            break;
        ToPool(p, parent->first);
        ToPool(p, parent->second);
        parent->first = parent->second = nullptr;
        node = parent;
    }
}

// --- sheets ---

struct GrTexSheetEntry {
    GrTexSheetEntry* prev;
    GrTexSheetEntry* next;
    // The packed leaf; null once the entry is released or its sheet is gone.
    GrTexPackerNode* node;
    GrTexSheet* sheet;  // null once the sheet is gone
};

class GrTexSheet : public CRefObject {
public:
    GrTexSheet(ImgSize size, uint32_t f, uint32_t fmt) : flags(f), format(fmt) { GrTexPackerInit(&packer, size); }
    ~GrTexSheet() override;

    // Doubly linked through prev and next, newest at the head.
    GrTexSheetEntry* entries = nullptr;  // handed out
    uint32_t flags;
    uint32_t format;
    GrTexPacker packer;
    // Released entries waiting for HandOut to reuse them; they are deleted only with the sheet.
    Array<GrTexSheetEntry*> recycled{64};
    GrTextureView* page = nullptr;  // one reference
};

namespace {

// The page has the packer's root size and the sheet's flags plus writable, and it is not a primary
// view.
void EnsurePage(GrTexSheet* sheet) {
    if (!sheet->page)
        sheet->page = IGrTextureCreateBlank(sheet->format, {Width(sheet->packer.root), Height(sheet->packer.root)},
                                            sheet->flags | kGrTexWritable);
}

// With no sheet there is no list head to update, so only neighbours are relinked. The destructor
// has already cleared the links of detached entries, so for those this does nothing.
void Unlink(GrTexSheet* sheet, GrTexSheetEntry* e) {
    if (sheet)
        (e->prev ? e->prev->next : sheet->entries) = e->next;
    else if (e->prev)
        e->prev->next = e->next;
    if (e->next)
        e->next->prev = e->prev;
    e->prev = e->next = nullptr;
}

// The view's destroy callback; userData is the entry that HandOut set.
void OnViewGone(GrTextureView*, void* userData) { GrTexSheetReleaseEntry(static_cast<GrTexSheetEntry*>(userData)); }

// The sub-texture of a packed node: a new view on the page whose end gives
// the rectangle back.
GrTextureView* HandOut(GrTexSheet* sheet, GrTexPackerNode* node) {
    GrTexSheetEntry* e;
    if (sheet->recycled.Count()) {
        e = sheet->recycled[sheet->recycled.Count() - 1];
        sheet->recycled.SetCount(sheet->recycled.Count() - 1);
    } else {
        e = new GrTexSheetEntry;
        ++s_liveEntries;
    }
    e->node = node;
    e->sheet = sheet;
    e->prev = nullptr;
    e->next = sheet->entries;
    if (sheet->entries)
        sheet->entries->prev = e;
    sheet->entries = e;
    // The view shares the page's data, so the sub-texture spans the whole page, and the caller
    // uses the rectangle to select its part.
    GrTextureView* view = GrTexViewCreate(sheet->page->data, false);
    GrTexViewSetCallback(view, OnViewGone, e);
    return view;
}

ImgRect RectOf(const GrTexPackerNode* node) { return {node->left, node->top, node->right, node->bottom}; }

GrTexSheet* SheetOf(HGrTextureSheet handle) {
    auto* sheet = static_cast<GrTexSheet*>(HandleGetObject(handle, kSheetKey));
    ASSERT(sheet);
    return sheet;
}

}  // namespace

GrTexSheet::~GrTexSheet() {
    if (page)
        page->Release();
    // Recycled entries belong to no view, so they can be deleted here.
    for (uint32_t i = 0; i < recycled.Count(); ++i) {
        delete recycled[i];
        --s_liveEntries;
    }
    // Sub-textures still out keep their view and the page's data; their
    // entries are freed when they go.
    while (GrTexSheetEntry* e = entries) {
        entries = e->next;
        e->prev = e->next = nullptr;
        e->sheet = nullptr;
        e->node = nullptr;
    }
    // The packer goes last; detached entries no longer point at its nodes.
    GrTexPackerFree(&packer);
}

GrTexSheet* GrTexSheetCreate(ImgSize size, uint32_t format, uint32_t flags) {
    ASSERT(format < kGrTexNoFormat);
    auto* sheet = new GrTexSheet(size, flags, format);
    // This reference is the one GrTexSheetDestroy releases.
    sheet->AddRef();
    return sheet;
}

void GrTexSheetDestroy(GrTexSheet* sheet) {
    if (sheet)
        sheet->Release();
}

GrTextureView* GrTexSheetAllocImage(GrTexSheet* sheet, ImgSize size, ImgBuffer image, uint32_t format,
                                    ImgSize imageSize, uint32_t levels, ImgRect* rect) {
    ASSERT(sheet && image && rect && levels);
    GrTexPackerNode* node = GrTexPackerAlloc(&sheet->packer, size, false);
    if (!node)
        return nullptr;
    *rect = RectOf(node);
    EnsurePage(sheet);
    // The pixels go in before the view exists, at the node's top-left corner.
    IGrTextureWriteRect(sheet->page->data, {node->left, node->top}, image, format, imageSize, size, levels);
    GrTextureView* view = HandOut(sheet, node);
    view->AddRef();
    return view;
}

void GrTexSheetReleaseEntry(GrTexSheetEntry* e) {
    ASSERT(e);
    GrTexSheet* sheet = e->sheet;
    Unlink(sheet, e);
    // An entry whose sheet is gone is deleted outright, and its rectangle is never returned.
    if (!sheet) {
        delete e;
        --s_liveEntries;
        return;
    }
    GrTexPackerRelease(&sheet->packer, e->node);
    e->node = nullptr;
    sheet->recycled.Add(e);
}

uint32_t GrTexSheetFreeArea(const GrTexSheet* sheet) { return sheet->packer.freeArea; }
uint32_t GrTexSheetLiveEntries() { return s_liveEntries; }

HGrTextureSheet GrTextureSheetCreate(ImgSize size) {
    ASSERT(PropIsInteractive());
    // 0x10110 is kGrTexTarget, kGrTexGivenLevels and kGrTexFullDetail; EnsurePage adds
    // kGrTexWritable. No AddRef is taken here, unlike GrTexSheetCreate.
    auto* sheet = new GrTexSheet(size, 0x10110, IMG_FORMAT_ARGB_8888);
    return HandleCreate(sheet, "HGrTextureSheet", kSheetKey, nullptr, nullptr);
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet handle, ImgSize size, ImgRect* rect) {
    ASSERT(PropIsInteractive() && rect);
    GrTexSheet* sheet = SheetOf(handle);
    GrTexPackerNode* node = GrTexPackerAlloc(&sheet->packer, size, false);
    if (!node)
        return nullptr;
    *rect = RectOf(node);
    EnsurePage(sheet);
    // Unlike GrTexSheetAllocImage, nothing is written into the rectangle, and the new handle takes
    // the view.
    return GrTexHandleCreate(HandOut(sheet, node));
}

uint32_t GrTextureSheetCanFit(HGrTextureSheet handle, ImgSize size) {
    GrTexPacker* p = &SheetOf(handle)->packer;
    const uint64_t area = uint64_t(size.width) * size.height;
    if (p->freeArea < area)
        return 0;
    // So large a piece is not worth a search: the answer is a guess.
    if (area * 4 >= p->totalArea)
        return 1;
    // The release merges the dry run's splits back. Nothing was marked used, so freeArea is
    // unchanged.
    GrTexPackerNode* node = GrTexPackerAlloc(p, size, true);
    if (!node)
        return 0;
    GrTexPackerRelease(p, node);
    return 1;
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet handle) {
    ASSERT(PropIsInteractive());
    GrTexSheet* sheet = SheetOf(handle);
    EnsurePage(sheet);
    // Each call makes a new handle on the page's view.
    return GrTexHandleCreate(sheet->page);
}

// Only a sheet with zero free area is full. A sheet whose free space is scattered is not full even
// when nothing more fits.
uint32_t GrTextureSheetIsFull(HGrTextureSheet handle) { return SheetOf(handle)->packer.freeArea == 0; }
