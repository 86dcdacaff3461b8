/*
 * Draws a dialog's frame and answers for it, using the look flags of its own chain entry. LookOf
 * turns either resize flag into the caption look, and Create also writes that flag into the entry.
 * Paint builds only the layers the paint record asks for: a single background nine-grid, or a
 * caption strip over a body with an optional solid fill, plus the caption text and the close-box
 * image. Insets and HitPart use the same look and the same CloseBoxCorner, so the clickable parts
 * line up with what is drawn. The entry's user-data word holds the body colour set by
 * kUiDlgSetColour. One close-box image list serves every dialog from the first use until the last
 * frame.
 */
#include "UiCtlDialog.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "GrModel.h"
#include "Handle.h"
#include "PrApi.h"
#include "UiCtlButton.h"
#include "UiCtlLook.h"

namespace {

constexpr const char* kSource = "UiCtlDialog";

// The preference that keeps the close key from closing windows.
constexpr uint32_t kPrFlagWindowCloseDisabled = 69;
constexpr uint32_t kCloseKey = 9;

// Content files. Body nine-grids are 256 by 256 textures with 128-unit
// corners; the caption strip is 256 by 64 with corners of 128 by 32.
enum : uint32_t {
    kTexBackground = 134710,
    kTexBodyBothEdges = 134711,
    kTexBodyFixed = 134712,
    kTexCaption = 134731,
    kTexCloseBox = 134733,
    kTexBodyColoured = 158484,
    kTexBodyRightEdge = 293020,
    kTexBodyBottomEdge = 293021,
};
constexpr FrTexels kBodySize = {256, 256};
constexpr FrTexels kCaptionSize = {256, 64};
constexpr float kBodyCorners[4] = {128, 128, 128, 128};
constexpr float kCaptionCorners[4] = {128, 32, 128, 32};

// The nine-grids blend over what lies below by their textures' alpha.
constexpr uint32_t kStageOp = 7;

constexpr uint32_t kTintDimmed = 0x50FFFFFFu;  // (255, 255, 255, 80)
constexpr uint32_t kCaptionColour = 0xFFDCDCDCu;
constexpr uint32_t kCaptionCapacity = 64;  // characters shown of the caption text
constexpr float kCaptionHeight = 32;
constexpr float kCloseBoxSide = 16;
// The hit-test corner that resizes, at the bottom right.
constexpr float kGripWidth = 28, kGripHeight = 24;

enum : uint32_t {
    kLayerBody = 0,
    kLayerFrame = 1,
    kLayerCloseBox = 2,
    kLayerCaption = 3,
};

// The close box's three images (normal, hot, hot and pressed), one list
// for every dialog: made at the procedure's first use, freed when the last
// frame is gone.
HFrameImageList s_closeBox;
bool s_closeBoxMade;

struct TextureName {
    wchar_t name[3];
};
TextureName NameOf(uint32_t fileId) {
    TextureName t;
    FileIdToName(fileId, t.name);
    return t;
}

// Clears kFrHandlerCreated and adds the caption flag when either resize flag is set. For example,
// flags 0x08 (resize X) give 0x48.
uint32_t LookOf(uint32_t flags) {
    flags &= ~kFrHandlerCreated;
    if (flags & (kUiDlgResizeX | kUiDlgResizeY))
        flags |= kUiDlgCaption;
    return flags;
}

// The close box square's far corner in a frame of width w and height h.
Vec2 CloseBoxCorner(uint32_t look, float w, float h) {
    // With the caption look the corner sits 8 units in from the right and 2 below the top. Without
    // it, the corner is 10 in and 2 above the top edge, so the box stands out above the frame.
    return (look & kUiDlgCaption) ? Vec2{w - 8, h - 2} : Vec2{w - 10, h + 2};
}

void MakeCloseBox() {
    // This must run only once between last frames; a second call without FreeCloseBox asserts.
    if (s_closeBoxMade)
        AssertFail("", kSource, 137);
    s_closeBoxMade = true;
    // Cuts 16 by 16 cells from a 64 by 16 strip. Paint picks image 0, 1 or 2.
    s_closeBox = FrImageListCreateFromTexture(IMG_FORMAT_ARGB_8888, 0, 0, {16, 16}, {64, 16},
                                              NameOf(kTexCloseBox).name, 4);
}

void FreeCloseBox() {
    HandleCloseIfSet(s_closeBox);
    s_closeBox = nullptr;
    s_closeBoxMade = false;
}

void UpdateCloseKey(HFrame frame, uint32_t look) {
    // The key is registered only for a close-box look without kUiDlgNoCloseKey, and only while the
    // preference is off. Create and every flag-changed broadcast re-run this, so toggling the
    // preference takes effect in open dialogs.
    bool closes = (look & kUiDlgCloseBox) && !(look & kUiDlgNoCloseKey) && !PrGetFlag(kPrFlagWindowCloseDisabled);
    if (closes)
        FrKeyRegister(frame, kCloseKey, 0);
    else
        FrKeyUnregister(frame, kCloseKey, 0);
}

void AddNineGrid(HFrame frame, const FrRect& rect, const float corners[4], uint32_t fileId, FrTexels size,
                 uint32_t tint) {
    // A model is asked for only when there is a tint. A tint of 0 leaves the nine-grid's colour as
    // drawn, and the handle returned here is closed once coloured.
    HGrModel model = nullptr;
    FrAddNineGrid(frame, rect, corners, NameOf(fileId).name, size, kStageOp, 0, kLayerFrame, tint ? &model : nullptr);
    if (model) {
        GrModelSetColor(model, tint);
        HandleClose(model);
    }
}

// Fixed-size dialogs always use the fixed body. Resizable ones with a visible colour use the
// coloured body; otherwise the edge art follows the resizing edges: X only gives the right edge, Y
// only the bottom edge, and both give both edges.
uint32_t BodyTexture(uint32_t look, uint32_t colour) {
    if (!(look & (kUiDlgResizeX | kUiDlgResizeY)))
        return kTexBodyFixed;
    if (colour >> 24)
        return kTexBodyColoured;
    if (!(look & kUiDlgResizeY))
        return kTexBodyRightEdge;
    return (look & kUiDlgResizeX) ? kTexBodyBothEdges : kTexBodyBottomEdge;
}

// "caption  [shortcut]" when there is a shortcut text, cut to the capacity.
void CaptionText(HFrame frame, wchar_t (&out)[kCaptionCapacity + 1]) {
    // n never passes the capacity, so the terminator always fits at out[64]. For example, caption
    // "Options" with shortcut "F10" gives "Options  [F10]". A caption of 64 or more characters
    // leaves no room for the shortcut.
    uint32_t n = 0;
    auto append = [&](const wchar_t* s) {
        for (; s && *s && n < kCaptionCapacity; ++s)
            out[n++] = *s;
    };
    append(FrGetCaption(frame));
    const wchar_t* shortcut = FrGetCaptionShortcut(frame);
    if (shortcut && *shortcut) {
        append(L"  [");
        append(shortcut);
        append(L"]");
    }
    out[n] = 0;
}

// The paint record gives the frame's rect from the frame's own corner, but
// frame-space layers are drawn from the client rect's lower-left corner:
// the frame rect there starts at minus the insets.
FrRect FrameRectInContent(HFrame frame, float width, float height) {
    // For example, insets of 14 and 16 with a frame 300 by 200 give {-14, -16, 286, 184}.
    float insets[4];
    FrGetInsets(insets, frame);
    return {-insets[0], -insets[1], width - insets[0], height - insets[1]};
}

void Paint(const FrMessage* m, const FrPaintInfo* paint) {
    const uint32_t look = LookOf(m->flags);
    const uint32_t colour = uint32_t(*m->userData);
    const FrRect r = FrameRectInContent(m->frame, paint->width, paint->height);
    // The art overhangs the frame rect by 3 units at each side, 5 below and 12 above.
    const FrRect e = {r.x0 - 3, r.y0 - 5, r.x1 + 3, r.y1 + 12};
    const uint32_t parts = paint->layers;
    if (!(look & kUiDlgCaption)) {
        if (parts & (1u << kLayerFrame))
            AddNineGrid(m->frame, e, kBodyCorners, kTexBackground, kBodySize, (look & kUiDlgDimmed) ? kTintDimmed : 0);
    } else {
        // The caption strip is the top 32 units of the overhanging rect, and the body is
        // everything below it.
        const FrRect strip = {e.x0, e.y1 - kCaptionHeight, e.x1, e.y1};
        const FrRect body = {e.x0, e.y0, e.x1, e.y1 - kCaptionHeight};
        if (parts & (1u << kLayerFrame))
            AddNineGrid(m->frame, strip, kCaptionCorners, kTexCaption, kCaptionSize, 0);
        // The fill is drawn only when the colour's alpha byte is not 0. It is inset 10 at the
        // sides and 14 at the bottom, and reaches up to the strip.
        if ((parts & (1u << kLayerBody)) && (colour >> 24)) {
            // A material is built for each paint and closed once added.
            HGrMaterial solid = GrBuildSolidMaterial(colour, 992, 0);
            ASSERT_AS(solid, kSource);
            const FrRect fill = {body.x0 + 10, body.y0 + 14, body.x1 - 10, body.y1};
            FrAddModel(m->frame, fill, solid, {1, 1}, {0, 0}, kLayerBody, nullptr);
            HandleClose(solid);
        }
        if (parts & (1u << kLayerFrame))
            AddNineGrid(m->frame, body, kBodyCorners, BodyTexture(look, colour), kBodySize, 0);
        if (parts & (1u << kLayerCaption)) {
            wchar_t text[kCaptionCapacity + 1];
            CaptionText(m->frame, text);
            // The text stops 28 units short of the right edge when a close box is there, and 16
            // short otherwise.
            const float right = (look & kUiDlgCloseBox) ? r.x1 - 28 : r.x1 - 16;
            const FrRect where = {r.x0 + 16, r.y1 - 20, right, r.y1};
            if (text[0])
                FrAddText(m->frame, text, -1, &where, kFrAlignOneLine | kFrAlignMiddle, 1, 0x40, kCaptionColour,
                          nullptr, nullptr, kLayerCaption);
        }
    }
    if ((parts & (1u << kLayerCloseBox)) && (look & kUiDlgCloseBox)) {
        const uint32_t pressed = paint->nonclient[0], hot = paint->nonclient[1];
        // Image 0 is normal, 1 while the pointer is over the close part, and 2 when the close part
        // is also the one pressed.
        const uint32_t image = hot == kFrNcClose ? (pressed == kFrNcClose ? 2 : 1) : 0;
        const Vec2 corner = CloseBoxCorner(look, r.x1, r.y1);
        const FrRect box = {corner.x - kCloseBoxSide, corner.y - kCloseBoxSide, corner.x, corner.y};
        FrAddImageListImage(m->frame, box, s_closeBox, image, kLayerCloseBox, nullptr);
    }
}

// Index 3 is the top: the caption look adds 20 for its bar. For example, a caption dialog gets 14,
// 16, 14, 30. A close box without a caption sets the top to 16, even with small insets.
void Insets(uint32_t look, float* insets) {
    const bool small = look & kUiDlgSmallInsets;
    insets[0] = small ? 9 : 14;
    insets[1] = small ? 10 : 16;
    insets[2] = small ? 9 : 14;
    insets[3] = small ? 3 : 10;
    if (look & kUiDlgCaption)
        insets[3] += 20;
    else if (look & kUiDlgCloseBox)
        insets[3] = 16;
}

// The part under the point, or 0 to leave the answer to the framework.
int32_t HitPart(uint32_t look, const FrHitRecord* hit) {
    // The order of checks decides overlaps: the resize grip wins over the close box, and the close
    // box wins over the title strip.
    const float x = hit->x, y = hit->y, w = hit->width, h = hit->height;
    const uint32_t resize = look & (kUiDlgResizeX | kUiDlgResizeY);
    // The grip is the bottom-right 28 by 24. It reports the right edge, the bottom edge or the
    // corner, to match the resize flags.
    if (resize && x >= w - kGripWidth && x < w && y >= 0 && y < kGripHeight)
        return resize == kUiDlgResizeX ? kFrNcRight : resize == kUiDlgResizeY ? kFrNcBottom : kFrNcBottomRight;
    if (look & kUiDlgCloseBox) {
        const Vec2 c = CloseBoxCorner(look, w, h);
        if (x >= c.x - kCloseBoxSide && x < c.x && y >= c.y - kCloseBoxSide && y < c.y)
            return kFrNcClose;
    }
    // The title is the top 20 units across the whole width.
    if ((look & kUiDlgCaption) && x >= 0 && x < w && y >= h - 20 && y < h)
        return kFrNcTitle;
    return 0;
}

}  // namespace

uintptr_t UiCtlDialogProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        MakeCloseBox();
        return 0;
    case kFrCodeLastFrame.code:
        FreeCloseBox();
        return 0;
    case kFrCodeCreate.code: {
        uint32_t flags = m->flags & ~kFrHandlerCreated;
        // Storing the caption flag in the entry makes later messages' flags carry it. The break
        // lets the default procedure finish creation.
        if ((flags & (kUiDlgResizeX | kUiDlgResizeY)) && !(flags & kUiDlgCaption))
            FrSetHandlerFlags(m->frame, UiCtlDialogProc, kUiDlgCaption, 0);
        // Preference broadcasts reach this frame only after it registers for them.
        FrRegisterBroadcast(m->frame, kPrEvtFlagChanged.code);
        UpdateCloseKey(m->frame, LookOf(flags));
        break;
    }
    case kPrEvtFlagChanged.code:
        if (FrWParam(kPrEvtFlagChanged, w)->index == kPrFlagWindowCloseDisabled)
            UpdateCloseKey(m->frame, LookOf(m->flags));
        break;
    case kFrCodePaint.code:
        Paint(m, FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeInsets.code:
        Insets(LookOf(m->flags), FrLParam(kFrCodeInsets, l));
        return 0;
    case kFrCodeHitFrame.code: {
        auto* hit = FrWParam(kFrCodeHitFrame, w);
        // A part of 0 leaves the hit test to the framework.
        if (int32_t part = HitPart(LookOf(m->flags), hit)) {
            *hit->result = part;
            return 0;
        }
        break;
    }
    case kFrCodeKeyDown.code:
        if (FrWParam(kFrCodeKeyDown, w)->code == kCloseKey) {
            FrClose(m->frame);
            // The dialog may be gone: what is left of the message passes on
            // only to a frame that still exists.
            return FrIsValid(m->frame) ? FrDefProc(m, w, l) : 0;
        }
        break;
    case kFrCodeNcState.code:
        // Only the close-box layer is cleared, and only when the close part's nonclient state
        // changed, so the rest of the frame is not rebuilt.
        if (FrWParam(kFrCodeNcState, w)->changed & (1u << kFrNcClose))
            FrClearContentLayers(m->frame, 1u << kLayerCloseBox);
        break;
    case kFrCodeNcMoveEnd.code:
    case kFrCodeNcSizeEnd.code:
        // The broadcast goes out once, at the end of a move or resize, not for each step.
        if (!(m->flags & kUiDlgNoMoveBroadcast))
            FrBroadcast(kUiEvtDialogMoved, m->frame);
        break;
    case kUiDlgSetColour.code:
        // Content is cleared only when the colour really changes. A colour whose alpha is 0
        // removes the fill.
        if (const uint32_t colour = FrWParam(kUiDlgSetColour, w); *m->userData != colour) {
            *m->userData = colour;
            FrClearContent(m->frame);
        }
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlMsgBoxProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The class is the library's message box. The ask-procs answer makes its buttons and text use
    // the product's procedures.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = DlgMsgProc;
        return 0;
    case kDlgMsgAskProcs.code: {
        auto* procs = FrLParam(kDlgMsgAskProcs, l);
        procs->button = UiCtlButtonProc;
        procs->text = UiCtlScrollViewProc;
        return 0;
    }
    default:
        return FrDefProc(m, w, l);
    }
}

// The class is the library's view. The bar query gets the product's scroll-bar procedure.
uintptr_t UiCtlScrollViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlViewProc;
        return 0;
    case kCtlViewAskBarProc.code:
        *FrLParam(kCtlViewAskBarProc, l) = UiCtlScrollProc;
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}
