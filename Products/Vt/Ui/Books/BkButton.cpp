/*
 * Two button classes that let the control library's button handle clicking and draw their own art.
 * Each class shares its image lists across all its frames: they are made on the class's first use
 * and closed with its last frame. At paint time, BkButtonState gives a state (0 to 2). The icon
 * button draws row times 3 plus that state from a 32-pixel grid, unless an override state is set.
 * The corner button draws the close list or the contents list, chosen by its style.
 */
#include "BkButton.h"
#include "BkArt.h"
#include "CtlButton.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "UiCtlInstance.h"

namespace {

constexpr uint32_t kIconFile = 329741;
constexpr uint32_t kCloseFile = 329767;
constexpr uint32_t kContentsFile = 332772;
// Arguments passed unchanged to the image-list maker.
constexpr uint32_t kStageOp = 7;
constexpr uint32_t kTextureFlags = 0x12;
constexpr uint32_t kNoImage = 15;

// Shared by every button of a class: made when the class's first frame is
// created, closed when its last one goes.
HFrameImageList s_icons = nullptr;
HFrameImageList s_close = nullptr;
HFrameImageList s_contents = nullptr;

// Makes an image list of count cells, each cell in size, laid out on a texture page of size page.
HFrameImageList MakeList(uint32_t fileId, ImgSize page, ImgSize cell, uint32_t count) {
    wchar_t name[4] = {};
    FileIdToName(fileId, name);
    return FrImageListCreateFromTexture(0, kStageOp, kTextureFlags, cell, page, name, count);
}

// Resetting to null lets the ASSERT in the next first-use case pass when the class is used again.
void CloseList(HFrameImageList* list) {
    HandleCloseIfSet(*list);
    *list = nullptr;
}

class CBookIconButton : public UiClassWindow {
public:
    // kBkIconStateAuto means the live BkButtonState is drawn; kBkIconSetState sets any other
    // value, which is drawn in its place.
    uint32_t stateOverride = kBkIconStateAuto;
    // Starts on row 5, which maps to image 15, so a new icon draws nothing until kBkIconSetRow
    // sets a row.
    uint32_t row = kBkIconRowNone;
};

void PaintIcon(const FrMessage* m, const FrPaintInfo* paint) {
    if (!(paint->layers & 1))
        return;
    const CBookIconButton* b = UiCtlInstanceGetObject<CBookIconButton>(m);
    const uint32_t state = b->stateOverride != kBkIconStateAuto ? b->stateOverride : BkButtonState(m->frame);
    const uint32_t index = BkIconImageIndex(b->row, state);
    if (index == kNoImage)
        return;
    const FrRect r = BkArtFrameRect(m->frame, paint);
    // Widens the rect by 5 on the near sides and 6 on the far sides, so a 22-wide frame shows a
    // 33-wide image.
    FrAddImageListImage(m->frame, {r.x0 - 5, r.y0 - 5, r.x1 + 6, r.y1 + 6}, s_icons, index, 0, nullptr);
}

void PaintCorner(const FrMessage* m, const FrPaintInfo* paint) {
    if (!(paint->layers & 1))
        return;
    HFrameImageList list = (m->style & kBkCornerClose) ? s_close : s_contents;
    // The corner lists hold the three states in order, so the state is the image index directly.
    FrAddImageListImage(m->frame, BkArtFrameRect(m->frame, paint), list, BkButtonState(m->frame), 0, nullptr);
}

}  // namespace

uint32_t BkButtonState(HFrame button) {
    uint32_t pressed = 0;
    FrSend(button, kCtlBtnGetPressed, {}, &pressed);
    // A disabled button and a pressed button both draw as state 2.
    if (!FrIsEnabled(button) || pressed)
        return 2;
    return FrIsMouseOver(button) ? 1 : 0;
}

uint32_t BkIconImageIndex(uint32_t row, uint32_t state) {
    // Example: row 4 in state 2 gives image 14; row 5 in any state gives 15 or more, which is
    // clamped to 15 and skipped at paint.
    const uint32_t index = row * 3 + state;
    return index < kNoImage ? index : kNoImage;
}

uintptr_t BkIconButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlBtnProc;
        return 0;
    case kFrCodeFirstUse.code:
        ASSERT(!s_icons);
        s_icons = MakeList(kIconFile, {256, 64}, {32, 32}, 15);
        return 0;
    case kFrCodeLastFrame.code:
        CloseList(&s_icons);
        return 0;
    case kFrCodeBoxRequest.code:
    case kFrCodeInsets.code:
        return 0;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {22, 22};
        return 0;
    case kFrCodePaint.code:
        PaintIcon(m, FrWParam(kFrCodePaint, w));
        // Breaks instead of returning, so the base procedure also handles paint after the image is
        // added.
        break;
    case kFrCodeEnable.code:
    case kFrCodeMouseOver.code:
        FrClearContent(m->frame);
        // Clearing content makes the next paint pick up the new state.
        break;
    case kBkIconSetState.code:
        UiCtlInstanceGetObject<CBookIconButton>(m)->stateOverride = FrWParam(kBkIconSetState, w);
        FrClearContent(m->frame);
        return 0;
    case kBkIconSetRow.code:
        UiCtlInstanceGetObject<CBookIconButton>(m)->row = FrWParam(kBkIconSetRow, w);
        FrClearContent(m->frame);
        return 0;
    default:
        break;
    }
    // The icon button keeps a CBookIconButton per frame; the corner button has no per-frame object
    // and ends in FrDefProc.
    return UiCtlInstance<CBookIconButton>(m, w, l);
}

uintptr_t BkCornerButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlBtnProc;
        return 0;
    case kFrCodeFirstUse.code:
        ASSERT(!s_close);
        s_close = MakeList(kCloseFile, {64, 128}, {64, 36}, 3);
        ASSERT(!s_contents);
        s_contents = MakeList(kContentsFile, {64, 128}, {64, 36}, 3);
        return 0;
    case kFrCodeLastFrame.code:
        CloseList(&s_close);
        CloseList(&s_contents);
        return 0;
    case kFrCodeBoxRequest.code:
    case kFrCodeInsets.code:
        return 0;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {64, 36};
        return 0;
    case kFrCodePaint.code:
        PaintCorner(m, FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeEnable.code:
    case kFrCodeMouseOver.code:
        FrClearContent(m->frame);
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
