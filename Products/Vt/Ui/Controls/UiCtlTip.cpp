/*
 * Paint and layout looks that frames add to their handler chains: the tooltip, the hint, the title
 * text, the panel painter and the fading window. The tooltip and the hint keep a background colour
 * in the frame's user data and draw a border nine-grid and an optional close box. The close box's
 * image lists are made on a look's first use and freed with its last frame. CommonCode gives both
 * of these looks the colour message, the close box's hit test and its redraw on a state change.
 * Panel looks pick their texture from the chain entry's flags, and the fade panel listens to hover
 * broadcasts to fade its window in and out.
 */
#include "UiCtlTip.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "GrModel.h"
#include "Handle.h"

namespace {

// Content files. Nine-grids are 64 by 64 textures with 32-unit corners
// unless said otherwise.
enum : uint32_t {
    kTexTipBorderClear = 143005,  // a tooltip without background colour
    kTexTipBorder = 284000,
    kTexCloseBox = 134733,        // 64 by 16: normal, hot, hot and pressed
    kTexHintCloseA = 151818,      // 32 by 16: normal, hot
    kTexHintCloseB = 151820,
    kTexTitle = 164469,           // 512 by 32
    kTexPanelOnTop = 144524,
    kTexPanelThin = 156340,
    kTexPanelA = 134696,
    kTexPanelB = 134697,
    kTexPanelC = 191395,
    kTexPanel = 134698,
    kTexHintA = 151817,
    kTexHintB = 151819,
    kTexHint = 344369,
};
constexpr FrTexels kGridSize = {64, 64};
constexpr float kCorners[4] = {32, 32, 32, 32};
constexpr float kThinCorners[4] = {4, 4, 4, 4};
constexpr FrTexels kTitleSize = {512, 32};
constexpr float kTitleCorners[4] = {512, 32, 512, 32};

// Nine-grids blend over what lies below by their textures' alpha.
constexpr uint32_t kStageOp = 7;
constexpr uint32_t kTintFaint = 0x80FFFFFFu;
constexpr float kCloseBoxSide = 16;

struct TextureName {
    wchar_t name[3];
};
TextureName NameOf(uint32_t fileId) {
    TextureName t;
    FileIdToName(fileId, t.name);
    return t;
}

// Strips the framework's kFrHandlerCreated bit, so that the look bits can be tested on their own.
uint32_t Flags(const FrMessage* m) { return m->flags & ~kFrHandlerCreated; }

// Frame-space layers draw from the client rect's lower-left corner: the
// frame rect there starts at minus the insets.
FrRect FrameRectInContent(HFrame frame, float width, float height) {
    float insets[4];
    FrGetInsets(insets, frame);
    // Example: insets 7, 9, 7, 9 and a 100 by 50 frame give the rect -7, -9 to 93, 41, so art
    // drawn there covers the insets too.
    return {-insets[0], -insets[1], width - insets[0], height - insets[1]};
}

void AddGrid(HFrame frame, const FrRect& rect, const float corners[4], uint32_t fileId, FrTexels size,
             uint32_t layer, uint32_t tint) {
    // A model is requested only when a tint is given; the tint is set on it and its handle is
    // closed again at once. A zero tint keeps the texture's own colours.
    HGrModel model = nullptr;
    FrAddNineGrid(frame, rect, corners, NameOf(fileId).name, size, kStageOp, 0, layer, tint ? &model : nullptr);
    if (model) {
        GrModelSetColor(model, tint);
        HandleClose(model);
    }
}

// One close-box list per look, made when the look is first used and freed
// when its last frame is gone.
struct CloseBoxList {
    HFrameImageList list;
    bool made;
};

void MakeList(CloseBoxList& l, const char* source, uint32_t line, uint32_t fileId, uint32_t width,
              uint32_t count) {
    // A second MakeList without a FreeList in between fails an assertion with the caller's source
    // and line.
    if (l.made)
        AssertFail("", source, line);
    l.made = true;
    // Cells are 16 by 16, cut from a texture width by 16 units: with width 64 and count 4 that is
    // four cells side by side.
    l.list = FrImageListCreateFromTexture(IMG_FORMAT_ARGB_8888, 0, 0, {16, 16}, {width, 16}, NameOf(fileId).name,
                                          count);
}

void FreeList(CloseBoxList& l) {
    HandleCloseIfSet(l.list);
    // Resetting the record clears made, so the next first use can build the list again.
    l = {};
}

bool Inside(const FrHitRecord* hit, const FrRect& r) {
    // Half-open test: a point on the right or top edge lies outside.
    return hit->x >= r.x0 && hit->x < r.x1 && hit->y >= r.y0 && hit->y < r.y1;
}

// The close-box square of a frame of width w and height h, its far corner
// right units from the right edge and top units from the top.
FrRect CloseBox(float w, float h, float right, float top) {
    // Example: w 200, h 100, right 4, top 4 give the square from 180, 80 to 196, 96.
    return {w - right - kCloseBoxSide, h - top - kCloseBoxSide, w - right, h - top};
}

// What the tooltip and the hint share: the colour word, the close box's
// hit test and its redraw when its state changes.
bool CommonCode(const FrMessage* m, uintptr_t w, float right, float top) {
    switch (m->code) {
    case kUiTipSetColour.code:
        // The colour is stored in the frame's user data. Content is cleared only when the colour
        // differs, so resending the same colour costs no redraw.
        if (const uint32_t colour = FrWParam(kUiTipSetColour, w); *m->userData != colour) {
            *m->userData = colour;
            FrClearContent(m->frame);
        }
        return true;
    case kFrCodeHitFrame.code: {
        auto* hit = FrWParam(kFrCodeHitFrame, w);
        // Only frames with kUiTipCloseBox hit-test a close box. A hit reports kFrNcClose and ends
        // the handling; a miss lets the default hit test run.
        if ((Flags(m) & kUiTipCloseBox) && Inside(hit, CloseBox(hit->width, hit->height, right, top))) {
            *hit->result = kFrNcClose;
            return true;
        }
        return false;
    }
    case kFrCodeNcState.code:
        // Only layer 2, where the close box is drawn, is rebuilt when the pressed or hot state of
        // the close box changes. Returning false lets the default handler see the change too.
        if (FrWParam(kFrCodeNcState, w)->changed & (1u << kFrNcClose))
            FrClearContentLayers(m->frame, 1u << 2);
        return false;
    default:
        return false;
    }
}

constexpr const char* kTipSource = "UiCtlTip";
CloseBoxList s_tipClose;

void PaintTip(const FrMessage* m, const FrPaintInfo* paint) {
    const uint32_t colour = uint32_t(*m->userData);
    const FrRect r = FrameRectInContent(m->frame, paint->width, paint->height);
    // The solid quad is drawn only when the colour's alpha byte is non-zero, 2 units inside the
    // border rect.
    if ((paint->layers & 0x1) && (colour >> 24)) {
        HGrMaterial solid = GrBuildSolidMaterial(colour, 992, 0);
        ASSERT_AS(solid, kTipSource);
        FrAddModel(m->frame, {r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2}, solid, {1, 1}, {0, 0}, 0, nullptr);
        HandleClose(solid);
    }
    // The border texture depends on whether a background quad exists: the clear variant is used
    // when alpha is 0.
    if (paint->layers & 0x2)
        AddGrid(m->frame, r, kCorners, (colour >> 24) ? kTexTipBorder : kTexTipBorderClear, kGridSize, 1, 0);
    if ((paint->layers & 0x4) && (Flags(m) & kUiTipCloseBox)) {
        const uint32_t pressed = paint->nonclient[0], hot = paint->nonclient[1];
        // Image 0 is normal, 1 while the mouse is over the box, and 2 while it is over it and
        // pressed; pressed alone shows 0.
        const uint32_t image = hot == kFrNcClose ? (pressed == kFrNcClose ? 2 : 1) : 0;
        const FrRect box = CloseBox(paint->width, paint->height, 4, 4);
        // The box is computed in frame units from the top-right corner and shifted by the rect's
        // origin into content space.
        FrAddImageListImage(m->frame, {box.x0 + r.x0, box.y0 + r.y0, box.x1 + r.x0, box.y1 + r.y0},
                            s_tipClose.list, image, 2, nullptr);
    }
}

constexpr const char* kHintSource = "UiCtlHint";
CloseBoxList s_hintCloseA, s_hintCloseB, s_hintClose;

void PaintHint(const FrMessage* m, const FrPaintInfo* paint) {
    const uint32_t flags = Flags(m);
    const FrRect r = FrameRectInContent(m->frame, paint->width, paint->height);
    // Look A wins over look B when both bits are set; with neither bit set the plain hint border
    // is used.
    const uint32_t border = (flags & kUiHintLookA) ? kTexHintA : (flags & kUiHintLookB) ? kTexHintB : kTexHint;
    if (paint->layers & 0x2)
        AddGrid(m->frame, r, kCorners, border, kGridSize, 1, 0);
    if ((paint->layers & 0x4) && (flags & kUiTipCloseBox)) {
        const HFrameImageList list = (flags & kUiHintLookA)   ? s_hintCloseA.list
                                     : (flags & kUiHintLookB) ? s_hintCloseB.list
                                                              : s_hintClose.list;
        const uint32_t pressed = paint->nonclient[0], hot = paint->nonclient[1];
        // Hint close boxes use only images 0 and 1: hot or pressed shows 1.
        const uint32_t image = (hot == kFrNcClose || pressed == kFrNcClose) ? 1 : 0;
        // The offsets 2 and 10 match the ones the hint passes to CommonCode, so the drawn box and
        // the hit box coincide.
        const FrRect box = CloseBox(paint->width, paint->height, 2, 10);
        FrAddImageListImage(m->frame, {box.x0 + r.x0, box.y0 + r.y0, box.x1 + r.x0, box.y1 + r.y0}, list, image, 2,
                            nullptr);
    }
}

void PaintPanel(const FrMessage* m, const FrPaintInfo* paint) {
    const uint32_t flags = Flags(m);
    const uint32_t tint = (flags & kUiPanelFaint) ? kTintFaint : 0;
    const FrRect r = FrameRectInContent(m->frame, paint->width, paint->height);
    // The on-top look draws only into layer 9 (bit 0x200), whatever the other look bits are.
    if (flags & kUiPanelOnTop) {
        if (paint->layers & 0x200)
            AddGrid(m->frame, r, kCorners, kTexPanelOnTop, kGridSize, 9, tint);
        return;
    }
    if (!(paint->layers & 0x1))
        return;
    // Thin wins over looks A, B and C and uses 4-unit corners.
    if (flags & kUiPanelThin) {
        AddGrid(m->frame, r, kThinCorners, kTexPanelThin, kGridSize, 0, tint);
        return;
    }
    const uint32_t texture = (flags & kUiPanelLookA)   ? kTexPanelA
                             : (flags & kUiPanelLookB) ? kTexPanelB
                             : (flags & kUiPanelLookC) ? kTexPanelC
                                                       : kTexPanel;
    AddGrid(m->frame, r, kCorners, texture, kGridSize, 0, tint);
}

}  // namespace

uintptr_t UiCtlTipProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        MakeList(s_tipClose, kTipSource, 53, kTexCloseBox, 64, 4);
        return 0;
    case kFrCodeLastFrame.code:
        FreeList(s_tipClose);
        return 0;
    case kFrCodePaint.code:
        PaintTip(m, FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 7;
        insets[1] = 9;
        insets[2] = 7;
        // The top inset grows from 9 to 20 with a close box, which leaves room for the 16-unit
        // square 4 units from the top.
        insets[3] = (Flags(m) & kUiTipCloseBox) ? 20 : 9;
        return 0;
    }
    default:
        if (CommonCode(m, w, 4, 4))
            return 0;
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlHintProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        // The plain hint's close box is the tooltip's texture in a list
        // of its own, so that neither look depends on the other's use.
        MakeList(s_hintCloseA, kHintSource, 54, kTexHintCloseA, 32, 2);
        MakeList(s_hintCloseB, kHintSource, 55, kTexHintCloseB, 32, 2);
        MakeList(s_hintClose, kHintSource, 55, kTexCloseBox, 64, 4);
        return 0;
    case kFrCodeLastFrame.code:
        FreeList(s_hintCloseA);
        FreeList(s_hintCloseB);
        FreeList(s_hintClose);
        return 0;
    case kFrCodePaint.code:
        PaintHint(m, FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 10;
        insets[1] = 12;
        insets[2] = 10;
        // With a close box the top inset is 26, because the box lies 10 units from the top and is
        // 16 high.
        insets[3] = (Flags(m) & kUiTipCloseBox) ? 26 : 12;
        return 0;
    }
    default:
        if (CommonCode(m, w, 2, 10))
            return 0;
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlTitleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlTextProc;
        return 0;
    case kFrCodeCreate.code: {
        // Handlers are created from the bottom: the text below exists by
        // now, and the look's settings go over its defaults.
        const uint32_t white = 0xFFFFFFFFu;
        FrSend(m->frame, kCtlTextSetColour, &white);
        FrSend(m->frame, kCtlTextSetEffects, 16);
        FrSetFont(m->frame, 8);
        break;
    }
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        // The title strip goes into layer 2 as a nine-grid whose corner sizes equal the 512 by 32
        // texture.
        if (paint->layers & 0x4)
            AddGrid(m->frame, FrameRectInContent(m->frame, paint->width, paint->height), kTitleCorners, kTexTitle,
                    kTitleSize, 2, 0);
        break;
    }
    case kFrCodeInsets.code: {
        // The default insets are computed first and then overwritten: 12 at the sides and 8 above
        // and below.
        uintptr_t result = FrDefProc(m, w, l);
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 12;
        insets[1] = 8;
        insets[2] = 12;
        insets[3] = 8;
        return result;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePaint.code:
        PaintPanel(m, FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeInsets.code: {
        const uint32_t flags = Flags(m);
        // The on-top look gives no insets of its own, so the default handler answers.
        if (flags & kUiPanelOnTop)
            break;
        static const float kThin[4] = {4, 9, 4, 10}, kPlain[4] = {6, 4, 6, 4};
        auto* insets = FrLParam(kFrCodeInsets, l);
        for (int i = 0; i < 4; ++i)
            insets[i] = ((flags & kUiPanelThin) ? kThin : kPlain)[i];
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiFrameBorderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The top-layer look belongs to the floating panels alone.
    ASSERT(!(Flags(m) & kUiPanelOnTop));
    return UiCtlPanelProc(m, w, l);
}

uintptr_t UiCtlFadePanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    constexpr float kDim = 0.6f, kFull = 1.0f, kSeconds = 0.2f;
    switch (m->code) {
    case kFrCodeCreate.code:
        // The window starts at 0.6 alpha; hover broadcasts, not its own mouse messages, drive the
        // fades.
        FrSetAlpha(m->frame, kDim);
        FrRegisterBroadcast(m->frame, kFrCodeHoverChanged);
        break;
    case kFrCodeHoverChanged: {
        // The hover moved from the second frame to the first: only a move
        // across the window's edge changes its opacity.
        const bool entered = FrIsDescendant(m->frame, HFrame(w)), left = FrIsDescendant(m->frame, HFrame(l));
        // Example: the hover moves from a child of this window (l) to a frame outside it (w), so
        // left is true and entered is false, and the window fades from 1.0 to 0.6 over 0.2
        // seconds. A move within the window changes nothing.
        if (entered && !left)
            FrFade(m->frame, kDim, kFull, kSeconds, 0);
        else if (left && !entered)
            FrFade(m->frame, kFull, kDim, kSeconds, 0);
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
