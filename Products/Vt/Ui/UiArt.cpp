/*
 * Draws shared interface art: a highlight nine-grid chosen by flag and status, and a band built
 * from two ends and a stretched middle. It also skins window buttons, small buttons and panels.
 * Each button skin shares one image list per process, made on the first use of its kind and freed
 * on its last frame; a box request then draws one cell, chosen from the button's style or state.
 * The rect helpers convert between a frame's own rectangle and its client area using the frame's
 * insets.
 */
#include "UiArt.h"
#include "CtlButton.h"
#include "File.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "ImgFmt.h"
#include <algorithm>

namespace {

// Returned by value so NameOf(id).name can be passed inline; the temporary lives until the end of
// the call's full expression.
struct TextureName {
    wchar_t name[16];
};
TextureName NameOf(uint32_t fileId) {
    TextureName t{};
    FileIdToName(fileId, t.name);
    return t;
}

constexpr FrTexels kHighlightSize = {32, 32};
constexpr float kHighlightCorners[4] = {kUiArtHighlightCorner, kUiArtHighlightCorner, kUiArtHighlightCorner,
                                        kUiArtHighlightCorner};

// The buttons' image lists: one each per process, made with the first
// button of the kind and freed with the last.
HFrameImageList s_windowButtons = nullptr;
HFrameImageList s_smallButtons = nullptr;

// Does nothing when the list already exists.
void MakeList(HFrameImageList* list, uint32_t fileId, ImgSize cell, ImgSize texture, uint32_t images) {
    if (*list)
        return;
    *list = FrImageListCreateFromTexture(IMG_FORMAT_ARGB_8888, 0, 0, cell, texture, NameOf(fileId).name, images);
}

void FreeList(HFrameImageList* list) {
    // Reset to null so the next first use makes the list again.
    HandleCloseIfSet(*list);
    *list = nullptr;
}

// The background request of a button skin: the list's image over the
// frame; false for other requests.
bool DrawImage(const FrMessage* m, const FrBoxRequest* request, HFrameImageList list, uint32_t image) {
    // Kind 0 is the background; other kinds fall through to FrDefProc. With no list nothing is
    // drawn, but true is still returned, so the default background is skipped.
    if (request->kind != 0)
        return false;
    if (list)
        FrAddImageListImage(m->frame, request->rect, list, image, request->layer, request->model);
    return true;
}

uint32_t ButtonWord(HFrame frame, uint32_t code) {
    uint32_t word = 0;
    // The answer is written through the lparam pointer; the word stays 0 when the button does not
    // answer.
    FrSendMessage(frame, code, 0, uintptr_t(&word));
    return word;
}

}  // namespace

// Gives 0 when neither is set, which makes UiArtDrawHighlight draw nothing.
uint32_t UiArtHighlightFileId(uint32_t flag, uint32_t status) {
    if (flag && status)
        return kUiArtHighlightBoth;
    if (flag)
        return kUiArtHighlightFlag;
    if (status)
        return kUiArtHighlightStatus;
    return 0;
}

FrRect UiArtHighlightRect(const FrRect& r) {
    const float g = kUiArtHighlightGrow;
    // Grows every side by kUiArtHighlightGrow: with a grow of 4, {10, 10, 50, 30} becomes {6, 6,
    // 54, 34}.
    return {r.x0 - g, r.y0 - g, r.x1 + g, r.y1 + g};
}

UiArtBandSlices UiArtBandMeasure(float width) {
    // Narrower than the two ends side by side: each end takes half and the
    // texture shrinks with it.
    if (width < 2 * kUiArtBandEnd)
        return {width / 2, 0, width / (2 * kUiArtBandEnd)};
    // With ends of 16, a width of 20 gives ends of 10, no middle and a scale of 0.625; a width of
    // 100 gives ends of 16, a middle of 68 and a scale of 1.
    return {kUiArtBandEnd, width - 2 * kUiArtBandEnd, 1.0f};
}

uint32_t UiWindowButtonImage(uint32_t style, bool hovered) {
    // The images come in pairs, the hovered one odd: minimise uses 4 and 5, restore 2 and 3, the
    // others 0 and 1.
    uint32_t image = style & kUiWindowButtonMinimise ? 5 : style & kUiWindowButtonRestore ? 3 : 1;
    return hovered ? image : image - 1;
}

uint32_t UiSmallButtonImage(bool enabled, bool pressedOrChecked, bool hovered) {
    // Disabled shows 2 whatever the other states; pressed, checked or hovered shows 1.
    if (!enabled)
        return 2;
    return pressedOrChecked || hovered ? 1 : 0;
}

FrRect UiArtFrameRect(HFrame frame, const FrRect& own) {
    float in[4];
    FrGetInsets(in, frame);
    // Moves the rectangle by the left and bottom insets and keeps its size.
    return {own.x0 - in[0], own.y0 - in[1], own.x1 - in[0], own.y1 - in[1]};
}

FrRect UiArtClientRect(HFrame frame, const FrRect& own) {
    float in[4];
    FrGetInsets(in, frame);
    // The client area starts at the origin. Its size is the own size less the insets on both sides
    // of each axis, never below 0: with the panel's insets, 100 wide gives 76.
    return {0, 0, std::max(0.0f, own.x1 - own.x0 - in[0] - in[2]), std::max(0.0f, own.y1 - own.y0 - in[1] - in[3])};
}

void UiArtDrawHighlight(HFrame frame, const FrRect& rect, uint32_t layer, uint32_t flag, uint32_t status) {
    const uint32_t art = UiArtHighlightFileId(flag, status);
    if (!art)
        return;
    FrAddNineGrid(frame, UiArtHighlightRect(rect), kHighlightCorners, NameOf(art).name, kHighlightSize,
                  kUiArtHighlightDrawKind, 0, layer, nullptr);
}

uintptr_t UiWindowButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse:
        // Six 21 by 21 cells cut from a 128 by 32 texture.
        MakeList(&s_windowButtons, kUiWindowButtonFileId, {21, 21}, {128, 32}, 6);
        return 0;
    case kFrCodeLastFrame:
        FreeList(&s_windowButtons);
        return 0;
    case kFrCodePreCreate:
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlBtnProc;
        return 0;
    case kFrCodeBoxRequest:
        if (DrawImage(m, reinterpret_cast<const FrBoxRequest*>(w), s_windowButtons,
                      UiWindowButtonImage(m->style, FrIsMouseOver(m->frame) != 0)))
            return 0;
        break;
    default: break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiSmallButtonSkinProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse:
        // Three 32 by 16 cells from a 64 by 32 texture: normal, down or hovered, and disabled.
        MakeList(&s_smallButtons, kUiSmallButtonFileId, {32, 16}, {64, 32}, 3);
        return 0;
    case kFrCodeLastFrame:
        FreeList(&s_smallButtons);
        return 0;
    case kFrCodeMeasure:
        *reinterpret_cast<FrMeasureRecord*>(w)->size = {32, 16};
        return 0;
    case kFrCodeBoxRequest: {
        const bool down = ButtonWord(m->frame, kCtlBtnGetPressed) || ButtonWord(m->frame, kCtlBtnGetChecked);
        const uint32_t image =
            UiSmallButtonImage(FrIsEnabled(m->frame) != 0, down, FrIsMouseOver(m->frame) != 0);
        if (DrawImage(m, reinterpret_cast<const FrBoxRequest*>(w), s_smallButtons, image))
            return 0;
        break;
    }
    default: break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiPanelSkinProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeInsets) {
        // Record order x0, y0, x1, y1 with y growing upward: bottom before top.
        float* insets = reinterpret_cast<float*>(l);
        insets[0] = 8, insets[1] = 10, insets[2] = 16, insets[3] = 14;
        return 0;
    }
    if (m->code == kFrCodePaint) {
        auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
        // The skin's nine-grid goes on the lowest paint layer only.
        if (paint->layers & 1)
            FrAddNineGridDefault(m->frame, paint->own, NameOf(kUiPanelSkinFileId).name, {128, 128},
                                 kUiArtHighlightDrawKind, 0, 0, nullptr);
    }
    return FrDefProc(m, w, l);
}

void UiArtDrawBand(HFrame frame, const FrRect& rect, uint32_t layer) {
    const float width = rect.x1 - rect.x0;
    // Also stops a NaN width.
    if (!(width > 0))
        return;
    HGrMaterial material = FrModelGetTextureMaterial(NameOf(kUiArtBandFileId).name, kUiArtHighlightDrawKind, 0);
    if (!material)
        return;
    const UiArtBandSlices s = UiArtBandMeasure(width);
    // The band's bottom is the rectangle's (y grows upward).
    const float y0 = rect.y0, y1 = rect.y0 + kUiArtBandHeight;
    // Pulls the texture coordinates in by 1/256 from the texture's edges.
    const float inset = 1.0f / 256;
    const float v0 = inset, vSize = 1 - 2 * inset;
    const float x1 = rect.x0 + s.endWidth, x2 = rect.x1 - s.endWidth;
    // The left end samples the texture's left half; the middle stretches the single column at u
    // 0.5; the right end samples the right half.
    FrAddModel(frame, {rect.x0, y0, x1, y1}, material, {0.5f - inset, vSize}, {inset, v0}, layer, nullptr);
    if (s.middleWidth > 0)
        FrAddModel(frame, {x1, y0, x2, y1}, material, {0, vSize}, {0.5f, v0}, layer, nullptr);
    FrAddModel(frame, {x2, y0, rect.x1, y1}, material, {0.5f - inset, vSize}, {0.5f, v0}, layer, nullptr);
    // Each band takes its own material handle and closes it once its models are added.
    HandleClose(material);
}
