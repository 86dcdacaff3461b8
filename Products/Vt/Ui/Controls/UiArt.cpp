#include "UiArt.h"
#include "CtlButton.h"
#include "File.h"
#include "Array.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "ImgFmt.h"
#include "Log.h"
#include <algorithm>

namespace {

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

void MakeList(HFrameImageList* list, uint32_t fileId, ImgSize cell, ImgSize texture, uint32_t images) {
    if (*list)
        return;
    *list = FrImageListCreateFromTexture(IMG_FORMAT_ARGB_8888, 0, 0, cell, texture, NameOf(fileId).name, images);
}

void FreeList(HFrameImageList* list) {
    HandleCloseIfSet(*list);
    *list = nullptr;
}

// The background request of a button skin: the list's image over the
// frame; false for other requests.
bool DrawImage(const FrMessage* m, const FrBoxRequest* request, HFrameImageList list, uint32_t image) {
    if (request->kind != 0)
        return false;
    if (list)
        FrAddImageListImage(m->frame, request->rect, list, image, request->layer, request->model);
    return true;
}

// Two triangles over the cell whose lower-left point is a, in rows of
// `stride` points: the same six-index pattern as every flat quad.
void PutCell(uint16_t* out, uint32_t a, uint32_t stride) {
    const uint32_t c[6] = {a, a + stride, a + 1, a + 1, a + stride, a + stride + 1};
    for (uint32_t k = 0; k < 6; ++k)
        out[k] = uint16_t(c[k]);
}

}  // namespace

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
    return {r.x0 - g, r.y0 - g, r.x1 + g, r.y1 + g};
}

UiArtBandSlices UiArtBandMeasure(float width) {
    // Narrower than the two ends side by side: each end takes half and the
    // texture shrinks with it.
    if (width < 2 * kUiArtBandEnd)
        return {width / 2, 0, width / (2 * kUiArtBandEnd)};
    return {kUiArtBandEnd, width - 2 * kUiArtBandEnd, 1.0f};
}

uint32_t UiWindowButtonImage(uint32_t style, bool hovered) {
    uint32_t image = style & kUiWindowButtonMinimise ? 5 : style & kUiWindowButtonRestore ? 3 : 1;
    return hovered ? image : image - 1;
}

uint32_t UiSmallButtonImage(bool enabled, bool pressedOrChecked, bool hovered) {
    if (!enabled)
        return 2;
    return pressedOrChecked || hovered ? 1 : 0;
}

FrRect UiArtFrameRect(HFrame frame, const FrRect& own) {
    float in[4];
    FrGetInsets(in, frame);
    return {own.x0 - in[0], own.y0 - in[1], own.x1 - in[0], own.y1 - in[1]};
}

FrRect UiArtClientRect(HFrame frame, const FrRect& own) {
    float in[4];
    FrGetInsets(in, frame);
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
    case kFrCodeFirstUse.code:
        MakeList(&s_windowButtons, kUiWindowButtonFileId, {21, 21}, {128, 32}, 6);
        return 0;
    case kFrCodeLastFrame.code:
        FreeList(&s_windowButtons);
        return 0;
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlBtnProc;
        return 0;
    case kFrCodeBoxRequest.code:
        if (DrawImage(m, FrWParam(kFrCodeBoxRequest, w), s_windowButtons,
                      UiWindowButtonImage(m->style, FrIsMouseOver(m->frame) != 0)))
            return 0;
        break;
    default: break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiSmallButtonSkinProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        MakeList(&s_smallButtons, kUiSmallButtonFileId, {32, 16}, {64, 32}, 3);
        return 0;
    case kFrCodeLastFrame.code:
        FreeList(&s_smallButtons);
        return 0;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {32, 16};
        return 0;
    case kFrCodeBoxRequest.code: {
        const bool down = FrAsk(m->frame, kCtlBtnGetPressed) || FrAsk(m->frame, kCtlBtnGetChecked);
        const uint32_t image =
            UiSmallButtonImage(FrIsEnabled(m->frame) != 0, down, FrIsMouseOver(m->frame) != 0);
        if (DrawImage(m, FrWParam(kFrCodeBoxRequest, w), s_smallButtons, image))
            return 0;
        break;
    }
    default: break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiPanelSkinProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeInsets.code) {
        // Record order x0, y0, x1, y1 with y growing upward: bottom before top.
        float* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 8, insets[1] = 10, insets[2] = 16, insets[3] = 14;
        return 0;
    }
    if (m->code == kFrCodePaint.code) {
        auto* paint = FrWParam(kFrCodePaint, w);
        // The panel covers the whole frame, but the frame's layers are
        // drawn from its client rect's lower-left corner: the frame rect
        // starts there at minus the insets. Drawn at the paint record's
        // own rect it would stand off by the insets, its lower edge
        // through the controls along the client's bottom.
        if (paint->layers & 1) {
            float insets[4];
            FrGetInsets(insets, m->frame);
            const FrRect r = {-insets[0], -insets[1], paint->own.x1 - insets[0], paint->own.y1 - insets[1]};
            FrAddNineGridDefault(m->frame, r, NameOf(kUiPanelSkinFileId).name, {128, 128}, kUiArtHighlightDrawKind, 0,
                                 0, nullptr);
        }
    }
    return FrDefProc(m, w, l);
}

UiArtBandGeometry UiArtBandBuild(const FrRect& rect) {
    const UiArtBandSlices s = UiArtBandMeasure(rect.x1 - rect.x0);
    // Pixel-exact edges, as every other frame model has them; the band's
    // bottom is the rectangle's (y grows upward).
    const float xs[4] = {FrScaleRound(rect.x0), FrScaleRound(rect.x0 + s.endWidth),
                         FrScaleRound(rect.x1 - s.endWidth), FrScaleRound(rect.x1)};
    const float y0 = FrScaleRound(rect.y0), y1 = FrScaleRound(rect.y0 + kUiArtBandHeight);
    const float inset = 1.0f / 256;
    const float us[4] = {inset, 0.5f, 0.5f, 1 - inset};
    UiArtBandGeometry g{};
    for (uint32_t i = 0; i < 4; ++i) {
        g.vertices[i] = {xs[i], y0, 0, us[i], 1 - inset};
        g.vertices[4 + i] = {xs[i], y1, 0, us[i], inset};
    }
    for (uint32_t q = 0; q < 3; ++q)
        PutCell(g.indices + 6 * q, q, 4);
    return g;
}

void UiArtDrawBand(HFrame frame, const FrRect& rect, uint32_t layer) {
    if (!(rect.x1 - rect.x0 > 0))
        return;
    HGrMaterial material = FrModelGetTextureMaterial(NameOf(kUiArtBandFileId).name, kUiArtHighlightDrawKind, 0);
    if (!material)
        return;
    UiArtBandGeometry g = UiArtBandBuild(rect);
    HGrGeoset geoset =
        GrGeosetCreate(kUiArtBandVertexCount, kUiArtVertexFormat, g.vertices, kUiArtBandIndexCount, g.indices, 0);
    HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseIfSet(geoset);
    HandleClose(material);
    if (!model) {
        LogPrintfA(2, "UiArtDrawBand(): the device refused the band's geometry");
        return;
    }
    GrModelSetUserTag(model, kFrModelTag);
    GrModelSetLayer(model, kFrModelLayer);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    FrAddModels(frame, 1, &model, layer);
    HandleClose(model);
}

HGrGeoset UiArtBuildShape(Vec2 origin, uint32_t count, const Vec2* sizes, const Vec2* offsets) {
    // Indices are 16-bit: three rows of count + 1 points must fit.
    ASSERT(count >= 1 && 3 * (count + 1) <= 0x10000u && sizes && offsets);
    const uint32_t stride = count + 1;
    Array<UiArtVertex> vertices;
    Array<uint16_t> indices;
    vertices.Resize(3 * stride);
    indices.Resize(12 * count);
    for (uint32_t i = 0; i < stride; ++i) {
        const float x = origin.x + sizes[i].x;
        const float u = float(i) / float(count);
        vertices[i] = {x, origin.y, 0, u, 1};
        vertices[stride + i] = {x, origin.y + sizes[i].y, 0, u, 0.5f};
        vertices[2 * stride + i] = {x + offsets[i].x, origin.y + offsets[i].y, 0, u, 0};
    }
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t i = 0; i < count; ++i)
            PutCell(&indices[6 * (row * count + i)], row * stride + i, stride);
    return GrGeosetCreate(3 * stride, kUiArtVertexFormat, vertices.Data(), 12 * count, indices.Data(), 0);
}
