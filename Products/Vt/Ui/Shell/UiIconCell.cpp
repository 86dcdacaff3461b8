/*
 * Composes the cells of icon image lists through the service table. A skill cell gets the
 * unknown-skill texture, the skill's cached icon or nothing, then frame and mark overlays from the
 * shared sheet; a texture cell gets a named texture and the frame. A dimmed cell's image is then
 * read back, desaturated and written again. The sheet and the unknown-skill texture are module
 * state, made on first need and closed by UiIconExit, which also empties the four caches.
 */
#include "UiIcon.h"
#include "UiIconLocal.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "File.h"
#include "Log.h"

namespace {

constexpr uint32_t kOverlaySheetFile = 104946;
constexpr uint32_t kUnknownSkillFile = 122685;
constexpr ImgSize kCell = {kUiIconCellSize, kUiIconCellSize};
constexpr ImgSize kOverlayPage = {256, 128};
constexpr uint32_t kOverlayCount = 5;
constexpr uint32_t kIconLoadFlags = 80;
// A skill's icon sits inside the cell's frame of 4 units.
constexpr uint32_t kIconInset = 4;
// Bit 2 of the skill record's flag byte marks the skills whose cell wears
// the third overlay.
constexpr uint32_t kSkillFlagOverlay = 0x4;

enum : uint32_t {
    kLayerFrame = 2,
    kLayerMark = 3,
};

// Made either by UiIconCreateOverlaySheet or by the first Overlay call; UiIconExit nulls it so
// that it can be made again.
HFrameImageList s_sheet;
// Stays null when the load fails, so the next unknown-skill cell tries the load again.
HGrTexture s_unknown;

UiIconServices& S() { return *UiIconGetServices(); }

// The sheet is made with the first cell that wears it, unless made before.
void Overlay(HFrameImageList list, uint32_t cell, uint32_t layer, uint32_t overlay) {
    if (!s_sheet)
        UiIconCreateOverlaySheet();
    S().frImageListSetOverlay(list, cell, layer, s_sheet, overlay);
}

void CopyInto(HFrameImageList list, uint32_t cell, HGrTexture texture, uint32_t inset) {
    // The source rectangle starts at the texture's origin and is the cell less the inset on both
    // sides: with inset 4 a 48 x 48 image lands at (4, 4), inside the frame; with inset 0 it
    // covers all 56 x 56.
    const int32_t rect[4] = {0, 0, int32_t(kCell.width - 2 * inset), int32_t(kCell.height - 2 * inset)};
    S().frImageListSetImageRect(list, cell, {inset, inset}, texture, rect, 0, 0);
}

}  // namespace

void UiIconCreateOverlaySheet() {
    ASSERT(!s_sheet);
    wchar_t name[4];
    FileIdToName(kOverlaySheetFile, name);
    s_sheet = S().frImageListCreateFromTexture(0, 7, 18, kCell, kOverlayPage, name, kOverlayCount);
}

HFrameImageList UiIconGetOverlaySheet() { return s_sheet; }

HFrameImageList UiIconCreateImageList(uint32_t imageCount, uint32_t flags) {
    bool alpha = flags & 1;
    HFrameImageList list = alpha ? S().frImageListCreate(15, 7, 18, kCell) : S().frImageListCreate(21, 0, 0x100000, kCell);
    S().frImageListAppend(list, 0, 7, alpha ? 18 : 0);
    // One slot per image makes cells 0 to imageCount - 1; an imageCount of 0 leaves the list with
    // no cells.
    for (uint32_t i = 0; i < imageCount; ++i)
        S().frImageListAllocSlot(list);
    return list;
}

void UiIconSetSkillCell(HFrameImageList list, uint32_t cell, uint32_t skill, uint32_t flags) {
    // The unknown-skill flag wins: the skill number is then ignored, even when it has a row.
    if (flags & kUiIconCellUnknownSkill) {
        if (!s_unknown) {
            wchar_t name[4];
            FileIdToName(kUnknownSkillFile, name);
            s_unknown = S().grTextureLoad(name, 0);
        }
        if (s_unknown)
            CopyInto(list, cell, s_unknown, 0);
        Overlay(list, cell, kLayerFrame, 0);
    } else if (skill && skill < ConstSkillTable().Count()) {
        // The cache keeps this reference, so unlike the loaded textures below it is not closed
        // here.
        if (HGrTexture icon = UiIconCacheGet(UiIconSkillCache(), skill))
            CopyInto(list, cell, icon, kIconInset);
        Overlay(list, cell, kLayerFrame, 0);
        if (ConstSkillGet(skill)->flags & kSkillFlagOverlay)
            Overlay(list, cell, kLayerMark, 2);
    } else {
        if (skill)
            LogPrintfA(2, "UiIconSetSkillCell(): skill %u has no row", skill);
        Overlay(list, cell, kLayerFrame, 1);
    }
    // Marks 4 and 3 go on the same layer as the skill flag's overlay 2, applied in the order 2, 4,
    // 3.
    if (flags & kUiIconCellMark4)
        Overlay(list, cell, kLayerMark, 4);
    if (flags & kUiIconCellMark3)
        Overlay(list, cell, kLayerMark, 3);
    // Reads back the texture the cell holds, lowers its saturation to 0.25, writes it back over
    // the whole cell and closes the handle that was read.
    if (flags & kUiIconCellDimmed) {
        Vec2 uvSize, uvOrigin;
        HGrTexture current = S().frImageListGetCell(list, cell, &uvSize, &uvOrigin);
        if (current) {
            S().grTextureAdjustColor(current, 0, 1.0f, 0, 0.25f, 1.0f);
            CopyInto(list, cell, current, 0);
            S().handleClose(current);
        }
    }
}

void UiIconSetTextureCell(HFrameImageList list, uint32_t cell, const wchar_t* name) {
    ASSERT(name && *name);
    // When the load fails, the cell's image is left as it was, but the frame is still laid on it.
    HGrTexture texture = S().grTextureLoad(name, kIconLoadFlags);
    if (texture) {
        CopyInto(list, cell, texture, 0);
        S().handleClose(texture);
    }
    Overlay(list, cell, kLayerFrame, 0);
}

// The caches are emptied before the sheet and the texture are closed; the pointers are nulled so
// that a later UiIconCreateOverlaySheet does not assert.
void UiIconExit() {
    UiIconCacheClear(UiIconItemCache());
    UiIconCacheClear(UiIconPvpItemCache());
    UiIconCacheClear(UiIconPvpUpgradeCache());
    UiIconCacheClear(UiIconSkillCache());
    if (s_sheet) {
        S().handleClose(s_sheet);
        s_sheet = nullptr;
    }
    if (s_unknown) {
        S().handleClose(s_unknown);
        s_unknown = nullptr;
    }
}
