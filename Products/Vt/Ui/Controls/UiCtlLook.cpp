#include "UiCtlLook.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlPage.h"
#include "CtlScroll.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Handle.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"

namespace {

constexpr const char* kSource = "UiCtlLook";

// Content files. Nine-grids are 64 by 64 textures with 32-unit corners
// unless said otherwise.
enum : uint32_t {
    kTexDropClosed = 134713,  // 256 by 64, corners 128 by 32, like the two below
    kTexDropOpen = 134715,
    kTexDropDisabled = 300838,
    kTexHover = 134700,       // 32 by 32, added over what is below
    kTexDropDown = 134714,
    kTexPageBody = 134720,
    kTexTabChecked = 134721,
    kTexTab = 134722,
    kTexRadioPressed = 134698,
    kTexRadioHover = 134696,
    kTexRadioMark = 157942,   // 64 by 64: the mark is the 32 by 32 cell at (32, 0)
    kTexArrows = 134723,      // 64 by 16: four 16 by 16 arrows; the second of each pair is for horizontal bars
    kTexArrowsH = 134724,
    kTexTrack = 134725,       // 16 by 16
    kTexTrackH = 134726,
    kTexThumb = 134727,       // 32 by 32, corners 16
    kTexThumbH = 134728,
    kTexExpand = 193142,      // 32 by 32: four 16 by 16 images
};
constexpr FrTexels kGridSize = {64, 64};
constexpr float kCorners[4] = {32, 32, 32, 32};
constexpr FrTexels kDropSize = {256, 64};
constexpr float kDropCorners[4] = {128, 32, 128, 32};
constexpr FrTexels kHoverSize = {32, 32};
constexpr FrTexels kTrackSize = {16, 16};
constexpr FrTexels kThumbSize = {32, 32};
constexpr float kThumbCorners[4] = {16, 16, 16, 16};

constexpr uint32_t kStageOp = 7;
// The hover highlight doubles what is below times its colour (mid-grey
// leaves it as it was). Stage operations from 13 up also sort the material
// after the nine-grids': the graphics layer orders models of one sort order
// by their shader and texture-set ids, not by when they were added, so
// only the sort order keeps the highlight over the background.
constexpr uint32_t kStageOpHighlight = 14;
constexpr uint32_t kHighlightFlags = 0x100000;  // the texture as it is, without the default stage flags
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kTextWhite = 0xFFFFFFFFu;

struct TextureName {
    wchar_t name[3];
};
TextureName NameOf(uint32_t fileId) {
    TextureName t;
    FileIdToName(fileId, t.name);
    return t;
}

void Grid(HFrame frame, const FrRect& rect, const float corners[4], uint32_t fileId, FrTexels size, uint32_t layer,
          HHandle* out) {
    FrAddNineGrid(frame, rect, corners, NameOf(fileId).name, size, kStageOp, 0, layer, out);
}

// Frame-space layers draw from the client rect's lower-left corner: the
// frame rect there starts at minus the insets.
FrRect FrameRectInContent(HFrame frame, float width, float height) {
    float insets[4];
    FrGetInsets(insets, frame);
    return {-insets[0], -insets[1], width - insets[0], height - insets[1]};
}

// A box request's rect is the frame's own; its layer draws from the client
// rect's corner.
FrRect RequestRectInContent(HFrame frame, const FrRect& q) {
    float insets[4];
    FrGetInsets(insets, frame);
    return {q.x0 - insets[0], q.y0 - insets[1], q.x1 - insets[0], q.y1 - insets[1]};
}

void SetInsets(uintptr_t l, float x0, float y0, float x1, float y1) {
    auto* insets = FrLParam(kFrCodeInsets, l);
    insets[0] = x0;
    insets[1] = y0;
    insets[2] = x1;
    insets[3] = y1;
}

void DrawText(HFrame frame, const FrTextRequest* request, uint32_t effects, uint32_t colour) {
    FrAddText(frame, request->text, request->length, &request->rect, request->align, -1, request->effects | effects,
              colour, request->output, request->models, kTextLayer);
}

// Image lists of the scroll bar and the expand button: one per look and
// process, made at the look's first use and freed when its last frame is
// gone.
HFrameImageList s_arrows[2];
bool s_arrowsMade;
HFrameImageList s_expand;
bool s_expandMade;

HFrameImageList MakeList(uint32_t fileId, FrTexels page, uint32_t count) {
    return FrImageListCreateFromTexture(IMG_FORMAT_ARGB_8888, 0, 0, {16, 16}, {page.x, page.y}, NameOf(fileId).name,
                                        count);
}

}  // namespace

uintptr_t UiCtlDropListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDropListProc;
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        if (request->kind != 0)
            break;
        const uint32_t texture = !FrIsEnabled(m->frame)       ? kTexDropDisabled
                                 : CtlDropListIsOpen(m->frame) ? kTexDropOpen
                                                               : kTexDropClosed;
        const FrRect r = RequestRectInContent(m->frame, request->rect);
        Grid(m->frame, r, kDropCorners, texture, kDropSize, request->layer, request->model);
        if (FrIsMouseOver(m->frame))
            FrAddTexture(m->frame, {r.x0 + 3, r.y0 + 3, r.x1 - 3, r.y1 - 3}, NameOf(kTexHover).name, kHoverSize,
                         {0, 0}, kHoverSize, kStageOpHighlight, kHighlightFlags, request->layer, nullptr);
        return 0;
    }
    case kFrCodeInsets.code:
        SetInsets(l, 14, 9, 36, 11);
        return 0;
    case kCtlDropListPlacement.code:
        *FrLParam(kCtlDropListPlacement, l) = {UiCtlDropDownProc, 4, -4, 5, -5};
        return 0;
    case kCtlDropListTextRequest.code:
        DrawText(m->frame, FrWParam(kCtlDropListTextRequest, w), 0x10,
                 FrIsEnabled(m->frame) ? kTextWhite : kUiTextDisabled);
        return 0;
    case kFrCodeEnable.code:
    case kFrCodeMouseOver.code:
        FrClearContent(m->frame);
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlDropDownProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlListProc;
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        if (request->kind != 0)
            break;
        Grid(m->frame, RequestRectInContent(m->frame, request->rect), kCorners, kTexDropDown, kGridSize,
             request->layer, request->model);
        return 0;
    }
    // No insets of its own: the library's list lays its rows out in the
    // whole frame, inside the list metrics' margins, which the list look
    // answers.
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlPageProc;
        return 0;
    case kFrCodeInsets.code:
        SetInsets(l, 0, 0, 0, 0);
        return 0;
    case kCtlPageMetrics.code: {
        auto* metrics = FrLParam(kCtlPageMetrics, l);
        // A single page without a tab row has none of the row's metrics.
        *metrics = w ? CtlPageMetrics{} : CtlPageMetrics{UiCtlPageBodyProc, UiCtlPageTabProc, 8, 0, -2, 26, 0};
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlPageBodyProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 0x1)
            Grid(m->frame, FrameRectInContent(m->frame, paint->width, paint->height), kCorners, kTexPageBody,
                 kGridSize, 0, nullptr);
        break;
    }
    case kFrCodeInsets.code:
        SetInsets(l, 8, 8, 8, 12);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlPageTabProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 0x1)
            Grid(m->frame, FrameRectInContent(m->frame, paint->width, paint->height), kCorners,
                 FrAsk(m->frame, kCtlBtnGetChecked) ? kTexTabChecked : kTexTab, kGridSize, 0, nullptr);
        break;
    }
    case kFrCodeBoxRequest.code:
        // The tab's whole look is its nine-grid: the button's boxes stay undrawn.
        return 0;
    case kFrCodeInsets.code:
        if (FrAsk(m->frame, kCtlBtnGetChecked))
            SetInsets(l, 16, 4, 16, 12);
        else
            SetInsets(l, 16, 2, 16, 14);
        return 0;
    case kCtlBtnDrawText.code:
        DrawText(m->frame, FrWParam(kCtlBtnDrawText, w), 0x40,
                 FrIsEnabled(m->frame) ? kTextWhite : kUiTextDisabled);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlRadioTabProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlButtonProc;
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        if (request->kind == 0) {
            const FrRect r = RequestRectInContent(m->frame, request->rect);
            if (FrAsk(m->frame, kCtlBtnGetPressed))
                Grid(m->frame, r, kCorners, kTexRadioPressed, kGridSize, request->layer, request->model);
            else if (FrIsMouseOver(m->frame))
                Grid(m->frame, r, kCorners, kTexRadioHover, kGridSize, request->layer, request->model);
            return 0;
        }
        if (request->kind == 1) {
            if (FrAsk(m->frame, kCtlBtnGetChecked))
                FrAddTexture(m->frame, request->rect, NameOf(kTexRadioMark).name, {64, 64}, {32, 0}, {32, 32},
                             kStageOp, 0, 4, request->model);
            return 0;
        }
        break;
    }
    case kFrCodeInsets.code:
        if (FrAsk(m->frame, kCtlBtnGetPressed))
            SetInsets(l, 12, 8, 8, 12);
        else
            SetInsets(l, 10, 10, 10, 10);
        return 0;
    case kCtlBtnBoxMetrics.code:
        *FrLParam(kCtlBtnBoxMetrics, l) = {32, 32, 8};
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlScrollProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        if (s_arrowsMade)
            AssertFail("", kSource, 60);
        s_arrowsMade = true;
        s_arrows[0] = MakeList(kTexArrows, {64, 16}, 4);
        s_arrows[1] = MakeList(kTexArrowsH, {64, 16}, 4);
        return 0;
    case kFrCodeLastFrame.code:
        for (HFrameImageList& list : s_arrows) {
            HandleCloseIfSet(list);
            list = nullptr;
        }
        s_arrowsMade = false;
        return 0;
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlScrollProc;
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        const uint32_t second = (m->style & kCtlScrollHorizontal) ? 1 : 0;
        const FrRect r = RequestRectInContent(m->frame, request->rect);
        uint32_t pressed = 0;
        FrSend(m->frame, kCtlScrollGetPressed, {}, &pressed);
        switch (request->kind) {
        case kCtlScrollPartForward:
            FrAddImageListImage(m->frame, r, s_arrows[second], pressed == kCtlScrollPartForward ? 3 : 1,
                                request->layer, request->model);
            return 0;
        case kCtlScrollPartBack:
            FrAddImageListImage(m->frame, r, s_arrows[second], pressed == kCtlScrollPartBack ? 2 : 0,
                                request->layer, request->model);
            return 0;
        case 3:
            FrAddTexture(m->frame, r, NameOf(second ? kTexTrackH : kTexTrack).name, kTrackSize, {0, 0}, kTrackSize,
                         kStageOp, 0, request->layer, request->model);
            return 0;
        case 4:
            Grid(m->frame, r, kThumbCorners, second ? kTexThumbH : kTexThumb, kThumbSize, request->layer,
                 request->model);
            return 0;
        default:
            break;
        }
        break;
    }
    case kCtlScrollSkinSize.code:
        *FrWParam(kCtlScrollSkinSize, w) = {16, 16};
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlExpandProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        if (s_expandMade)
            AssertFail("", kSource, 84);
        s_expandMade = true;
        s_expand = MakeList(kTexExpand, {32, 32}, 4);
        return 0;
    case kFrCodeLastFrame.code:
        if (!s_expandMade)
            AssertFail("", kSource, 102);
        HandleCloseIfSet(s_expand);
        s_expand = nullptr;
        s_expandMade = false;
        return 0;
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->style |= kCtlBtnCheckBox | kCtlBtnClickOnPress;
        *record->base = UiCtlButtonProc;
        return 0;
    }
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        if (request->kind == 0) {
            const uint32_t image = (FrAsk(m->frame, kCtlBtnGetChecked) ? 2 : 0) + (FrIsMouseOver(m->frame) ? 1 : 0);
            FrAddImageListImage(m->frame, RequestRectInContent(m->frame, request->rect), s_expand, image,
                                request->layer, request->model);
        }
        // The box is the whole button: no check mark besides it.
        return 0;
    }
    case kFrCodeInsets.code:
        SetInsets(l, 0, 0, 0, 0);
        return 0;
    case kFrCodeMouseOver.code:
        FrClearContent(m->frame);
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
