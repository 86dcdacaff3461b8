/*
 * Keeps the art for the book views and provides the shared controls they are built from. BkArtLoad
 * replaces the single global set with materials for every table image whose kinds mask includes
 * the book kind. BkArtGet hands out duplicates of those materials, which callers close. The same
 * code also defines text controls with a fixed font, a scrolling view whose bars are skinned from
 * book textures, and left and right page-edge strips whose mirroring is shared per side. It also
 * defines a picture frame that loads a texture by file id or UI id, optionally greyed.
 */
#include "BkArt.h"
#include "BkContext.h"
#include "Cps.h"
#include "CtlImage.h"
#include "CtlScroll.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "Mem.h"
#include "UiCtlInstance.h"
#include <iterator>
#include <new>

namespace {

struct ArtImage {
    uint32_t width;
    uint32_t height;
    uint32_t kinds;  // bit (1 << kind) for each kind that uses it
    uint32_t fileId;
};
// Each entry gives the texture size in texels, a kinds mask and a file id. A mask of 0x3 is loaded
// for kinds 0 and 1, and 0x8 only for kind 3.
constexpr ArtImage kArt[] = {
    {256, 512, 0x2, 332762}, {128, 512, 0x2, 329763}, {64, 64, 0x2, 335309},   {256, 512, 0x1, 329742},
    {256, 512, 0x1, 329744}, {128, 128, 0x1, 329765}, {256, 512, 0x3, 329746}, {512, 512, 0x8, 329768},
    {128, 512, 0x1, 332766}, {128, 512, 0x1, 332768}, {64, 64, 0x1, 332770},
};
// Keeps the table in step with kBkArtCount, which sizes the loaded set and bounds every index
// check.
static_assert(std::size(kArt) == kBkArtCount);

// Texture flags and the combine of the book materials: one texture,
// blended over what lies below.
constexpr uint32_t kTextureFlags = 0x30;
constexpr uint32_t kGreyTextureFlags = 0x70;
constexpr uint32_t kStageOp = 7;
constexpr uint32_t kStageFlags = 402;
constexpr uint32_t kMaterialFlags = 0x3E0;

// The current set: one material per image, null where not loaded.
struct BookArtSet {
    // Indexed like kArt. A null entry is an image the current kind does not use or that failed to
    // load.
    HHandle images[kBkArtCount];
};
// At most one set exists at a time, because loading a kind frees the previous set first.
BookArtSet* s_set = nullptr;

struct FileName {
    wchar_t text[4];
};
// Returns the name by value, so callers can pass .text straight from the temporary, which lives
// until the end of the full expression.
FileName NameOf(uint32_t id) {
    FileName n = {};
    FileIdToName(id, n.text);
    return n;
}

// Takes over the texture handle and closes it once the material is made, so callers must not close
// it again.
HHandle MaterialOf(HHandle texture) {
    const uint32_t op = kStageOp, stage = kStageFlags;
    HHandle material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, kMaterialFlags, 0);
    HandleClose(texture);
    return material;
}

// A quad over the rect, flipped left to right when mirrored.
void AddQuad(HFrame frame, const FrRect& rect, HHandle material, uint32_t mirrored, uint32_t layer) {
    // Mirroring sets the texture origin to 1 and its size to -1, so u runs from 1 down to 0 across
    // the rect.
    const Vec2 origin = {mirrored ? 1.0f : 0.0f, 0};
    const Vec2 size = {mirrored ? -1.0f : 1.0f, 1};
    FrAddModel(frame, rect, material, size, origin, layer, nullptr);
}

}  // namespace

void BkArtLoad(uint32_t kind) {
    ASSERT(kind < kBookKindCount);
    // Freeing first releases every handle of the previous kind before any of the new kind are
    // loaded.
    BkArtFree();
    // The set is zero-allocated, so images the kind skips or fails to load stay null and
    // BkArtIsLoaded reports them as absent.
    s_set = new (MEM_ALLOC(sizeof(BookArtSet), kMemZero)) BookArtSet;
    for (uint32_t i = 0; i < kBkArtCount; ++i)
        if (kArt[i].kinds & (1u << kind))
            s_set->images[i] = BkArtMakeMaterial(NameOf(kArt[i].fileId).text);
}

void BkArtFree() {
    if (!s_set)
        return;
    // HandleCloseIfSet skips the null entries.
    for (HHandle& image : s_set->images)
        HandleCloseIfSet(image);
    MemFree(s_set);
    s_set = nullptr;
}

HHandle BkArtGet(uint32_t index) {
    ASSERT(s_set);
    ASSERT(index < kBkArtCount);
    ASSERT(s_set->images[index]);
    // Each call returns a new handle that the caller closes, as BkArtDrawCorner and the edge
    // strips do, while the set keeps its own.
    return HandleDuplicate(s_set->images[index]);
}

uint32_t BkArtIsLoaded(uint32_t index) {
    // Unlike BkArtGet, this check does not assert, so callers can test an image before drawing it.
    return s_set && index < kBkArtCount && s_set->images[index] ? 1 : 0;
}

Vec2 BkArtGetSize(uint32_t index) {
    ASSERT(index < kBkArtCount);
    // Sizes come from the table, so they are known even when the image is not loaded.
    return {float(kArt[index].width), float(kArt[index].height)};
}

HHandle BkArtMakeMaterial(const wchar_t* name) {
    HHandle texture = GrTextureLoad(name, kTextureFlags);
    // A texture that fails to load gives null instead of a material.
    return texture ? MaterialOf(texture) : nullptr;
}

FrRect BkArtFrameRect(HFrame frame, const FrPaintInfo* paint) {
    float insets[4];
    FrGetInsets(insets, frame);
    // Shifts the rect by the insets so it covers the whole frame, in content coordinates. With
    // insets 10 and 5 and a 200 by 100 paint, it spans -10,-5 to 190,95.
    return {-insets[0], -insets[1], paint->width - insets[0], paint->height - insets[1]};
}

void BkArtDrawCorner(HFrame frame, uint32_t mirrored, const FrRect& rect) {
    HHandle corner = BkArtGet(kBkArtCorner);
    // The corner is a 64-unit square placed 2 units below the top. It sits flush with the right
    // edge, or when mirrored starts 4 units left of the left edge.
    const FrRect at = mirrored ? FrRect{rect.x0 - 4, rect.y0 + 2, rect.x0 + 60, rect.y0 + 66}
                               : FrRect{rect.x1 - 64, rect.y0 + 2, rect.x1, rect.y0 + 66};
    AddQuad(frame, at, corner, mirrored, 1);
    HandleClose(corner);
}

// ---- text

namespace {

uintptr_t TextWithFont(const FrMessage* m, uintptr_t w, uintptr_t l, FrProc base, uint32_t font) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = base;
        return 0;
    case kFrCodeCreate.code: {
        // The base control is created first and the font applied afterwards, so the font lands on
        // a finished control.
        uintptr_t result = FrDefProc(m, w, l);
        FrSetFont(m->frame, font);
        return result;
    }
    default:
        return FrDefProc(m, w, l);
    }
}

}  // namespace

uintptr_t BkTextProc12(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return TextWithFont(m, w, l, CtlTextProc, 12);
}

uintptr_t BkTextProc13(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return TextWithFont(m, w, l, CtlTextProc, 13);
}

uintptr_t BkTextProc14(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return TextWithFont(m, w, l, CtlTextProc, 14);
}

uintptr_t BkMarkupProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code) {
        uintptr_t result = TextWithFont(m, w, l, CtlTextMlProc, 12);
        // After the shared create, every mouse flag is cleared on the markup frame, as the
        // attribute tip does for its text.
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        return result;
    }
    return TextWithFont(m, w, l, CtlTextMlProc, 12);
}

// ---- the scrolling view and its bars

namespace {

constexpr uint32_t kArrowsFile = 329770;
constexpr uint32_t kThumbFile = 329771;
constexpr uint32_t kTrackFile = 329772;
constexpr FrTexels kBarTexels = {16, 16};
HFrameImageList s_arrows = nullptr;

// Box requests come in frame coordinates; the layers are drawn in the
// content's.
FrRect InContent(HFrame frame, const FrRect& q) {
    float insets[4];
    FrGetInsets(insets, frame);
    return {q.x0 - insets[0], q.y0 - insets[1], q.x1 - insets[0], q.y1 - insets[1]};
}

}  // namespace

uintptr_t BkViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlViewProc;
        return 0;
    // The view asks for its bar proc through this message, and the answer here is always
    // BkScrollBarProc.
    case kCtlViewAskBarProc.code:
        *FrLParam(kCtlViewAskBarProc, l) = BkScrollBarProc;
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

uintptr_t BkScrollBarProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlScrollProc;
        return 0;
    case kFrCodeFirstUse.code:
        ASSERT(!s_arrows);
        // Four arrow images sit in one 64 by 16 strip, and box kinds 1 and 2 below each pick an
        // idle or pressed image from it.
        s_arrows = FrImageListCreateFromTexture(0, kStageOp, 0x12, {16, 16}, {64, 16}, NameOf(kArrowsFile).text, 4);
        return 0;
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_arrows);
        s_arrows = nullptr;
        return 0;
    case kCtlScrollSkinSize.code:
        *FrWParam(kCtlScrollSkinSize, w) = {16, 16};
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        const FrRect r = InContent(m->frame, request->rect);
        uint32_t pressed = 0;
        // pressed names the box being held. Kinds 1 and 2 compare it to choose images 3 and 2
        // instead of 1 and 0.
        FrSend(m->frame, kCtlScrollGetPressed, {}, &pressed);
        switch (request->kind) {
        case 1:
            FrAddImageListImage(m->frame, r, s_arrows, pressed == 1 ? 3 : 1, request->layer, request->model);
            return 0;
        case 2:
            FrAddImageListImage(m->frame, r, s_arrows, pressed == 2 ? 2 : 0, request->layer, request->model);
            return 0;
        case 3:
            // Kind 3 draws the thumb texture and kind 4 draws the track as a nine-grid, both from
            // 16-texel sources.
            FrAddTexture(m->frame, r, NameOf(kThumbFile).text, kBarTexels, {0, 0}, kBarTexels, kStageOp, 0,
                         request->layer, request->model);
            return 0;
        case 4:
            FrAddNineGridDefault(m->frame, r, NameOf(kTrackFile).text, kBarTexels, kStageOp, 0, request->layer,
                                 request->model);
            return 0;
        // Other kinds fall through to the default handler.
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// ---- page-edge strips

namespace {

// There is one mirror flag per side, shared by every strip of that side rather than kept per
// frame.
uint32_t s_edgeMirror[2] = {};

uintptr_t Edge(const FrMessage* m, uintptr_t w, uintptr_t l, uint32_t right) {
    switch (m->code) {
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        // Only layer bit 1 draws the shade, over the whole frame and flipped by the side's flag.
        if (paint->layers & 1) {
            HHandle image = BkArtGet(right ? kBkArtShadeRight : kBkArtShadeLeft);
            AddQuad(m->frame, BkArtFrameRect(m->frame, paint), image, s_edgeMirror[right], 0);
            HandleClose(image);
        }
        break;
    }
    case kBkEdgeSetMirror.code:
        // Content is cleared only when the flag changes, so the next paint rebuilds the quad with
        // the new flip, and setting the same value does nothing.
        if (s_edgeMirror[right] != FrWParam(kBkEdgeSetMirror, w)) {
            FrClearContent(m->frame);
            s_edgeMirror[right] = FrWParam(kBkEdgeSetMirror, w);
        }
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

}  // namespace

uintptr_t BkPageEdgeLeftProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return Edge(m, w, l, 0);
}

uintptr_t BkPageEdgeRightProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return Edge(m, w, l, 1);
}

uint32_t BkPageEdgeGetMirror(uint32_t right) {
    ASSERT(right < 2);
    return s_edgeMirror[right];
}

// ---- the page picture

void BkImageGetSize(uint32_t sizeKind, Vec2* size, Vec2* uvSize) {
    ASSERT(size && uvSize);
    switch (sizeKind) {
    case 0:
        *size = {64, 64};
        *uvSize = {1, 1};
        break;
    case 1:
        // The large pictures fill 240 by 330 texels of a 256 by 512 texture.
        *size = {240, 330};
        *uvSize = {0.9375f, 0.64453125f};
        break;
    // Any other size kind gives zero size and zero uv.
    default:
        *size = {0, 0};
        *uvSize = {0, 0};
        break;
    }
}

namespace {

class CBookImageFrame : public UiClassWindow {
public:
    HFrame image = 0;

    void OnCreate(const uintptr_t*) override {
        // The only child is the image control, docked over the whole client area.
        image = FrCreate(frame, 0x380, 0, CtlImgProc, 0, nullptr);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(image, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        // The frame measures as the image control's own docked size.
        FrDockMeasure(image, kFrDockLeft | kFrDockTop, &rect, &total, nullptr);
        *m->size = total;
    }
    void Show(const BkImageRecord& r) {
        wchar_t name[4] = {};
        // A zero id, or one above kFileIdMax, leaves the name empty, and an empty name loads no
        // texture on the file path.
        if (r.imageId && r.imageId <= kFileIdMax)
            FileIdToName(r.imageId, name);
        HHandle texture = nullptr;
        if (r.isFile)
            texture = name[0] ? GrTextureLoad(name, r.grey ? kGreyTextureFlags : kTextureFlags) : nullptr;
        else
            texture = LoadUiTexture(r.imageId, 0x20000000, 0, 0);
        if (texture && r.grey)
            GrTextureAdjustColor(texture, 0, 1.0f, 0, 0.3f, 0.8f);
        // MaterialOf closes the texture, so only the material handle remains here, and it is
        // closed after being sent.
        HHandle material = texture ? MaterialOf(texture) : nullptr;
        CtlImgImage shown = {material, {0, 0}, {0, 0}, {0, 0}};
        // The size kind sets the drawn size and the share of the texture shown.
        BkImageGetSize(r.sizeKind, &shown.imageSize, &shown.uvSize);
        FrSend(image, kCtlImgSetImage, &shown);
        HandleCloseIfSet(material);
    }
};

}  // namespace

uintptr_t BkImageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kBkImageSet.code) {
        ASSERT(w);
        // Set-image is handled before the instance dispatch. It calls Show on the frame's object
        // with the record from w, which must not be null.
        UiCtlInstanceGetObject<CBookImageFrame>(m)->Show(*FrWParam(kBkImageSet, w));
        return 0;
    }
    return UiCtlInstance<CBookImageFrame>(m, w, l);
}
